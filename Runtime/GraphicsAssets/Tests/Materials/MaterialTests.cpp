/*
 * Tests the life of a material's shared record: building it from shader defaults and saved values,
 * lending it to nodes by reference count, and giving the material a private copy when it changes
 * while a node still holds the old one. Flags on the record say whether its properties are built
 * and its state keys are stale, and acquiring it brings both up to date. Each test that acquires a
 * record releases it, since the count decides both when a change copies and when the record is
 * freed. Other tests cover shader destruction, instance copies and the default materials, which
 * use global lists and manager slots that the tests put back.
 */
#include "Runtime/GraphicsAssets/Materials/Material.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MaterialTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MakeMaterial;
using test::MakeMaterialTestShader;
using test::MaterialPointer;
using test::PropertyId;
using test::ShaderPointer;

std::string Text(const String& text) { return std::string(text.c_str(), text.length()); }

// Looks the name up as a float only, so a property stored under another kind also gives -1. No
// test here stores -1, which keeps the result distinct from a real value.
float StoredFloat(const SharedMaterialData& data, const char* name)
{
    const int32_t index = data.properties.FindEntry(PropertyId(name), kShaderPropertyFloat);
    return index >= 0 ? data.properties.GetFloatAt(index) : -1.0f;
}

class MaterialTest : public testing::Test
{
protected:
    ShaderPointer m_Shader = MakeMaterialTestShader();
    MaterialPointer m_Material = MakeMaterial(m_Shader.get());
    // Asks the material again on each call because a change can replace the record. A reference
    // kept from before a setter may belong to a node's old record.
    SharedMaterialData& Data() { return *m_Material->GetSharedData(); }
};

TEST(MaterialClass, IsClass21DerivedFromNamedObject)
{
    const TypeRecord* type = FindTypeByName("Material");
    ASSERT_NE(type, nullptr);
    // Compares addresses: looking the class up by name must lead to the one record the class
    // itself uses, not to an equal one.
    EXPECT_EQ(type, Material::GetStaticTypeRecord());
    EXPECT_EQ(type->classID, 21);
    EXPECT_EQ(type->base, NamedObject::GetStaticTypeRecord());
}

TEST_F(MaterialTest, BuildsTheShaderDefaultsOverlaidWithSavedValuesAndCompletesTheSavedMaps)
{
    SharedMaterialData& data = Data();
    EXPECT_TRUE(data.HasFlag(kPropertiesValid));
    EXPECT_EQ(data.shader, m_Shader.get());
    EXPECT_EQ(data.ownerMaterial, m_Material->GetInstanceID());
    EXPECT_EQ(StoredFloat(data, "_Glossiness"), 0.5f);
    MorixPropertySheet& saved = m_Material->GetSavedProperties();
    // No test code saved these values. The build adds an entry for each property the shader
    // declares, so the saved 0.5 and the colour come from the shader's defaults.
    EXPECT_EQ(saved.m_Floats.count(PropertyId("_Glossiness")), 1u);
    EXPECT_EQ(saved.m_Colors.count(PropertyId("_Color")), 1u);
    // The texture's companions are the texture's: no saved colour for "_MainTex_ST".
    EXPECT_EQ(saved.m_Colors.count(PropertyId("_MainTex_ST")), 0u);
    ASSERT_EQ(saved.m_TexEnvs.count(PropertyId("_MainTex")), 1u);
    EXPECT_EQ(saved.m_TexEnvs.at(PropertyId("_MainTex")).m_Scale.x, 1.0f);

    // A saved value overrides the default at the next build; an entry the shader lacks stays
    // saved but never reaches the store, and one saved under another kind is not applied.
    saved.m_Floats[PropertyId("_Glossiness")] = 0.75f;
    saved.m_Floats[PropertyId("_NotDeclared")] = 3.0f;
    saved.m_Floats[PropertyId("_MainTex")] = 9.0f;
    // Editing the map directly leaves the built store as it was, so the build has to be asked for
    // before the store can be checked.
    m_Material->BuildProperties();
    EXPECT_EQ(StoredFloat(Data(), "_Glossiness"), 0.75f);
    EXPECT_FALSE(Data().properties.HasProperty(PropertyId("_NotDeclared")));
    EXPECT_EQ(Data().properties.FindEntry(PropertyId("_MainTex"), kShaderPropertyFloat), -1);
    EXPECT_EQ(saved.m_Floats.count(PropertyId("_NotDeclared")), 1u);
}

TEST_F(MaterialTest, ChangeWhileANodeHoldsTheRecordLeavesTheNodesRecordUnchanged)
{
    SharedMaterialData* node = m_Material->AcquireSharedData();
    ASSERT_EQ(node, &Data());
    // One reference is the material's own, the other the node's.
    EXPECT_EQ(node->GetRefCount(), 2);

    // Two holders exist, so the setter must copy before it writes. The node keeps 0.5 in the old
    // record, the material gets 0.125 in a new one, and each record is left with a single holder.
    m_Material->SetFloat(FastPropertyName::FromId(PropertyId("_Glossiness")), 0.125f);

    EXPECT_NE(&Data(), node);
    EXPECT_EQ(Data().GetRefCount(), 1);
    EXPECT_EQ(node->GetRefCount(), 1);
    EXPECT_EQ(StoredFloat(*node, "_Glossiness"), 0.5f);
    EXPECT_EQ(StoredFloat(Data(), "_Glossiness"), 0.125f);
    node->Release();

    // A sole holder changes in place.
    SharedMaterialData* before = &Data();
    m_Material->SetFloat(FastPropertyName::FromId(PropertyId("_Glossiness")), 0.25f);
    // The same address shows that no copy was made. Copying on each write would still give correct
    // values but would cost an allocation per setter call.
    EXPECT_EQ(&Data(), before);
}

TEST_F(MaterialTest, RecordOutlivesItsMaterialUntilTheLastNodeOnAnyThreadDropsIt)
{
    constexpr int kThreads = 8;
    std::vector<SharedMaterialData*> held;
    for (int i = 0; i < kThreads; ++i)
        held.push_back(m_Material->AcquireSharedData());
    SharedMaterialData* record = held[0];
    // Eight node references plus the material's own make nine; destroying the material takes it
    // back to eight.
    EXPECT_EQ(record->GetRefCount(), kThreads + 1);
    // The material goes first: its record is marked unbuilt and stays with the nodes.
    m_Material.reset();
    EXPECT_FALSE(record->HasFlag(kPropertiesValid));
    EXPECT_EQ(record->GetRefCount(), kThreads);

    std::vector<std::thread> threads;
    // Each thread drops one reference, and whichever comes last frees the record. The order is not
    // fixed, so the count has to be atomic, and nothing may touch the record after the threads are
    // joined.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&held, i] { held[static_cast<size_t>(i)]->Release(); });
    for (std::thread& thread : threads)
        thread.join();
    // The sanitizers report a missed or a doubled free of the record and its store.
}

TEST_F(MaterialTest, TryAcquireRefusesUnbuiltOrDirtyRecordsAndNeverBuilds)
{
    // Enabling a keyword marks the state keys as stale, which is the first of the two reasons to
    // refuse.
    m_Material->EnableKeyword(String("MATERIAL_TRY"));
    EXPECT_EQ(m_Material->TryAcquireSharedData(), nullptr) << "keys are dirty";
    // The ordinary acquire recomputes the keys and clears the flag. That is why the try directly
    // after it succeeds on the same material.
    SharedMaterialData* acquired = m_Material->AcquireSharedData();
    EXPECT_FALSE(acquired->HasFlag(kStateKeysDirty));
    acquired->Release();
    SharedMaterialData* tried = m_Material->TryAcquireSharedData();
    ASSERT_NE(tried, nullptr);
    tried->Release();
    m_Material->ClearProperties();
    EXPECT_EQ(m_Material->TryAcquireSharedData(), nullptr);
    // Looks at the flag after the refusal, since a try that quietly built the store would have set
    // it again.
    EXPECT_FALSE(Data().HasFlag(kPropertiesValid));
}

// What each operation does to the record beyond unsharing it.
struct InvalidationCase
{
    const char* operation;
    std::function<void(Material&, Material& other)> run;
    // This and the next two fields are checked on a record that only the material holds, where the
    // change happens in place and its effects can be read directly.
    bool dropsPassCache;
    bool setsStateKeysDirty;
    bool clearsPropertiesValid;
    // Whether the material must move to a new record when a node holds the old one. It is false
    // only for the operations that just ask.
    bool unshares;
};

TEST_F(MaterialTest, OperationsInvalidateExactlyWhatTheyMust)
{
    const FastPropertyName gloss = FastPropertyName::FromId(PropertyId("_Glossiness"));
    const FastPropertyName color = FastPropertyName::FromId(PropertyId("_Color"));
    const FastPropertyName texture = FastPropertyName::FromId(PropertyId("_MainTex"));
    // Writing values drops the cached passes but leaves the state keys alone; changing keywords
    // does the reverse. ClearProperties is the only row that marks the record unbuilt, and
    // CopyPropertiesFromMaterial drops passes and also dirties the keys. Tags, pass switches and
    // instancing do neither, yet they still unshare, because they write to the record. A new
    // operation on the material belongs in this table.
    const std::vector<InvalidationCase> cases = {
        {"SetFloat", [&](Material& m, Material&) { m.SetFloat(gloss, 2.0f); }, true, false, false, true},
        {"SetColor", [&](Material& m, Material&) { m.SetColor(color, ColorRGBA(0.1f, 0.2f, 0.3f, 1.0f)); }, true, false, false, true},
        {"SetVector", [&](Material& m, Material&) { m.SetVector(color, Vector4f(1, 2, 3, 4)); }, true, false, false, true},
        {"SetMatrix", [&](Material& m, Material&) { m.SetMatrix(gloss, Matrix4x4f::identity); }, true, false, false, true},
        {"SetBuffer", [&](Material& m, Material&) { m.SetBuffer(gloss, 7); }, true, false, false, true},
        {"SetTexture", [&](Material& m, Material&) { m.SetTexture(texture, nullptr); }, true, false, false, true},
        {"SetTextureScaleOffset", [&](Material& m, Material&) { m.SetTextureScaleOffset(texture, Vector2f(2, 2), Vector2f(0, 0)); },
         true, false, false, true},
        {"ClearProperties", [](Material& m, Material&) { m.ClearProperties(); }, true, false, true, true},
        {"CopyPropertiesFromMaterial", [](Material& m, Material& other) { m.CopyPropertiesFromMaterial(other); }, true, true, false, true},
        {"ResetShaderInAllMaterials", [](Material&, Material&) { Material::ResetShaderInAllMaterials(nullptr); }, true, false, false, true},
        {"EnableKeyword", [](Material& m, Material&) { m.EnableKeyword(String("INVALIDATION_ON")); }, false, true, false, true},
        {"SetKeywords", [](Material& m, Material&) { m.SetKeywordsFromText(String("INVALIDATION_A INVALIDATION_B")); }, false, true, false,
         true},
        {"RefreshKeywordText", [](Material& m, Material&) { m.RefreshKeywordText(); }, false, true, false, true},
        {"SetOverrideTag", [](Material& m, Material&) { m.SetOverrideTag(String("RenderType"), String("Opaque")); }, false, false, false,
         true},
        {"SetShaderPassEnabled", [](Material& m, Material&) { m.SetShaderPassEnabled(ShaderTagToID("Always"), false); }, false, false,
         false, true},
        {"SetEnableInstancing", [](Material& m, Material&) { m.SetEnableInstancing(true); }, false, false, false, true},
        {"CopySettingsFrom", [](Material& m, Material& other) { m.CopySettingsFrom(other); }, false, false, false, true},
        {"RefreshKeywordSet", [](Material& m, Material&) { m.RefreshKeywordSet(); }, false, false, false, true},
        {"IsKeywordEnabled", [](Material& m, Material&) { (void)m.IsKeywordEnabled(String("INVALIDATION_ASK")); }, false, false, false,
         false},
        {"GetFloat", [&](Material& m, Material&) { (void)m.GetFloat(gloss); }, false, false, false, false},
    };
    MaterialPointer other = MakeMaterial(m_Shader.get());
    test::ScopedTestDevice<test::RecordingPassTestDevice> device;
    ShaderPassContext context(kMemShader);
    for (const InvalidationCase& c : cases)
    {
        // Held by the material alone: the record changes in place and shows what the
        // operation drops.
        MaterialPointer material = MakeMaterial(m_Shader.get());
        // Fills the pass cache with one entry. Without it the check for a dropped cache would pass
        // even if the operation dropped nothing.
        material->SetPassOfSubShader(0, context, 0, true);
        SharedMaterialData* before = material->GetSharedData();
        ASSERT_EQ(before->GetCachedPasses().size(), 1u) << c.operation;
        // Cleared by hand so that a flag found set afterwards can only come from the operation.
        before->SetFlag(kStateKeysDirty, false);
        c.run(*material, *other);
        SharedMaterialData& data = *material->GetSharedData();
        // Holds for the unsharing rows too: with a single holder there is nobody to protect, so
        // the record stays where it is.
        EXPECT_EQ(&data, before) << c.operation;
        EXPECT_EQ(data.GetCachedPasses().empty(), c.dropsPassCache) << c.operation;
        EXPECT_EQ(data.HasFlag(kStateKeysDirty), c.setsStateKeysDirty) << c.operation;
        EXPECT_EQ(!data.HasFlag(kPropertiesValid), c.clearsPropertiesValid) << c.operation;

        // Held by a node as well: the change goes to a private copy, the node's record stays.
        MaterialPointer shared = MakeMaterial(m_Shader.get());
        shared->SetPassOfSubShader(0, context, 0, true);
        SharedMaterialData* node = shared->AcquireSharedData();
        c.run(*shared, *other);
        EXPECT_EQ(shared->GetSharedData() != node, c.unshares) << c.operation;
        // The node may still be drawing from its record, so its cached pass and built values must
        // survive whatever the material did.
        EXPECT_EQ(node->GetCachedPasses().size(), 1u) << c.operation;
        EXPECT_TRUE(node->HasFlag(kPropertiesValid)) << c.operation;
        if (c.unshares)
        {
            // After a split each side holds its own record once. For the asking rows both still
            // share one record, so these counts do not apply to them.
            EXPECT_EQ(shared->GetSharedData()->GetRefCount(), 1) << c.operation;
            EXPECT_EQ(node->GetRefCount(), 1) << c.operation;
        }
        node->Release();
    }
}

TEST_F(MaterialTest, KeywordTextStaysSortedAndEnablingUnsharesEvenWithoutChange)
{
    // Enabled in the order Z, A, M to show that the text is sorted by name and does not follow the
    // order of the calls.
    m_Material->EnableKeyword(String("ZETA_ON"));
    m_Material->EnableKeyword(String("ALPHA_ON"));
    m_Material->EnableKeyword(String("MID_ON"));
    EXPECT_EQ(Text(m_Material->GetShaderKeywords()), "ALPHA_ON MID_ON ZETA_ON");
    m_Material->DisableKeyword(String("MID_ON"));
    EXPECT_EQ(Text(m_Material->GetShaderKeywords()), "ALPHA_ON ZETA_ON");

    // Acquiring also clears the stale-key flag left by the edits above, so the check below can
    // tell that enabling an already enabled keyword does not set it again.
    SharedMaterialData* node = m_Material->AcquireSharedData();
    m_Material->EnableKeyword(String("ALPHA_ON"));
    EXPECT_NE(m_Material->GetSharedData(), node) << "unshared although nothing changed";
    EXPECT_FALSE(m_Material->GetSharedData()->HasFlag(kStateKeysDirty));
    node->Release();

    node = m_Material->AcquireSharedData();
    const int before = GetShaderKeywordCount();
    // The lookup gives the name a place in the global keyword table even though the answer is no.
    // The count rises by one only while nothing else in the process has used this name.
    EXPECT_FALSE(m_Material->IsKeywordEnabled(String("NEVER_SEEN_BEFORE_KEYWORD")));
    EXPECT_EQ(GetShaderKeywordCount(), before + 1) << "the unknown name is registered";
    EXPECT_EQ(m_Material->GetSharedData(), node) << "asking neither unshares nor builds";
    node->Release();
}

TEST_F(MaterialTest, ShaderChangeResetsQueueDropsRenderTypeOverrideAndReparsesKeywords)
{
    m_Material->SetCustomRenderQueue(0);
    // Zero must not be mistaken for "no custom queue", which is -1.
    EXPECT_EQ(m_Material->GetRenderQueue(), 0) << "0 is a real queue";
    m_Material->SetOverrideTag(String("RenderType"), String("Transparent"));
    m_Material->SetOverrideTag(String("Other"), String("Kept"));
    m_Material->EnableKeyword(String("SHADER_CHANGE_ON"));
    ShaderPointer second = MakeMaterialTestShader({.name = "Test/Second"});

    // The queue of 0 goes back to -1, so the material follows the new shader again. Of the two
    // overrides, only RenderType is dropped, as it described the old shader's output; the other
    // one and the enabled keyword carry over.
    m_Material->SetShader(second.get());

    EXPECT_EQ(m_Material->GetCustomRenderQueue(), -1);
    EXPECT_EQ(m_Material->GetRenderQueue(), kDefaultRenderQueue);
    // Zero is the answer for a tag without an override.
    EXPECT_EQ(m_Material->FindOverrideTag(ShaderTagToID("RenderType")), 0);
    EXPECT_EQ(m_Material->FindOverrideTag(ShaderTagToID("Other")), ShaderTagToID("Kept"));
    EXPECT_TRUE(m_Material->IsKeywordEnabled(String("SHADER_CHANGE_ON")));
    EXPECT_EQ(Data().shader, second.get());
}

TEST_F(MaterialTest, OverrideTagsStaySortedAndAnEmptyValueRemovesTheOverride)
{
    m_Material->SetOverrideTag(String("TagB"), String("ValueB"));
    m_Material->SetOverrideTag(String("TagA"), String("ValueA"));
    m_Material->SetOverrideTag(String("TagB"), String("ValueC"));
    // A reference into the current record. It stays good for the checks that follow because
    // nothing changes the material in between.
    const dynamic_array<SharedMaterialData::TagPair>& tags = Data().stringTagMap;
    ASSERT_EQ(tags.size(), 2u);
    // The order is by tag ID and not by name, and it does not depend on which tag was set first.
    // Setting TagB a second time replaced its value, which is why there are two entries and not
    // three.
    EXPECT_LT(tags[0].tag, tags[1].tag);
    EXPECT_EQ(Text(m_Material->GetTag(String("TagB"), false, String("none"))), "ValueC");
    m_Material->SetOverrideTag(String("TagB"), String(""));
    EXPECT_EQ(Data().stringTagMap.size(), 1u);
    EXPECT_EQ(Text(m_Material->GetTag(String("TagB"), false, String("none"))), "none");
}

TEST_F(MaterialTest, EnablingAPassRemovesEveryCopyOfItsId)
{
    const int32_t pass = ShaderTagToID("ShadowCaster");
    // Pushed into the list directly, because the setter never adds an ID twice. The list reads
    // ShadowCaster, Always, ShadowCaster; enabling ShadowCaster must leave only Always, since a
    // single leftover copy would keep the pass disabled. Disabling it twice then adds one entry,
    // giving two.
    Data().disabledShaderPasses.push_back(pass);
    Data().disabledShaderPasses.push_back(ShaderTagToID("Always"));
    Data().disabledShaderPasses.push_back(pass);
    EXPECT_FALSE(m_Material->IsShaderPassEnabled(pass));
    m_Material->SetShaderPassEnabled(pass, true);
    EXPECT_TRUE(m_Material->IsShaderPassEnabled(pass));
    EXPECT_EQ(Data().disabledShaderPasses.size(), 1u);
    m_Material->SetShaderPassEnabled(pass, false);
    m_Material->SetShaderPassEnabled(pass, false);
    EXPECT_EQ(Data().disabledShaderPasses.size(), 2u) << "disabling appends once";
}

TEST_F(MaterialTest, PassNamesAndLookupsReportBadIndicesAndMissingPasses)
{
    EXPECT_EQ(m_Material->GetPassCount(), 2);
    EXPECT_EQ(Text(m_Material->GetPassName(1)), "P1");
    EXPECT_EQ(m_Material->FindPass(String("P1")), 1);
    EXPECT_EQ(m_Material->FindPass(String("p1")), -1) << "case-sensitive";
    // The message quotes the material's name, so it needs a known one.
    m_Material->SetName("Mat");
    test::LogCapture log;
    EXPECT_EQ(Text(m_Material->GetPassName(-1)), "");
    EXPECT_EQ(Text(m_Material->GetPassName(2)), "");
    // The valid indices are 0 and 1, so -1 and 2 test both ends. Each bad call logs once and
    // returns an empty name.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Trying to access pass -1, but material 'Mat' has only 2 passes.",
                                                        "Trying to access pass 2, but material 'Mat' has only 2 passes."}));
}

TEST_F(MaterialTest, SetPassRefusesAPassOrSubShaderOutOfRange)
{
    test::ScopedTestDevice<test::PassTestDevice> device;
    ShaderPassContext context(kMemShader);
    // Counted before the bad calls, so that a refusal can be shown to stop before the device is
    // touched.
    const int64_t before = test::SetPassCalls(device.device);
    // The first argument is the pass and the third the sub-shader. Pass 2 is one past the end,
    // sub-shader 1 does not exist, and a negative pass must not slip through a check of the upper
    // bound alone.
    EXPECT_EQ(m_Material->SetPassOfSubShader(2, context, 0, false), -1);
    EXPECT_EQ(m_Material->SetPassOfSubShader(0, context, 1, false), -1);
    EXPECT_EQ(m_Material->SetPassOfSubShader(-1, context, 0, false), -1);
    EXPECT_EQ(test::SetPassCalls(device.device), before) << "nothing was applied";
    m_Material->SetPassOfSubShader(1, context, 0, false);
    // The valid call raises the count by one, which also proves that the counter used for the
    // refusals really counts.
    EXPECT_EQ(test::SetPassCalls(device.device), before + 1);
}

TEST_F(MaterialTest, InstanceCopyIsMadeOncePerOwnerWithAValidStore)
{
    m_Material->SetName("Base");
    // Set through the setter, so the value is both stored and saved, and the copy can be checked
    // for each.
    m_Material->SetFloat(FastPropertyName::FromId(PropertyId("_Glossiness")), 0.3f);
    m_Material->EnableKeyword(String("INSTANCE_ON"));
    MaterialPointer owner = MakeMaterial(m_Shader.get());

    Material* copy = Material::GetInstantiatedMaterial(m_Material.get(), owner.get(), true);
    ASSERT_NE(copy, nullptr);
    // The test takes ownership here, so the copy is deleted when the test ends.
    MaterialPointer owned(copy);
    EXPECT_NE(copy, m_Material.get());
    EXPECT_STREQ(copy->GetName(), "Base (Instance)");
    EXPECT_EQ(copy->GetInstanceOwner(), owner->GetInstanceID());
    EXPECT_EQ(copy->GetShader(), m_Shader.get());
    SharedMaterialData& data = *copy->GetSharedData();
    // The copy has a record of its own that is already built and names the copy as its owner.
    // Sharing the source's record would let one owner's edits reach everyone who uses the source.
    EXPECT_NE(&data, &Data());
    EXPECT_TRUE(data.HasFlag(kPropertiesValid));
    EXPECT_EQ(data.ownerMaterial, copy->GetInstanceID());
    EXPECT_EQ(StoredFloat(data, "_Glossiness"), 0.3f);
    EXPECT_TRUE(copy->IsKeywordEnabled(String("INSTANCE_ON")));
    EXPECT_EQ(copy->GetSavedProperties().m_Floats.at(PropertyId("_Glossiness")), 0.3f);

    test::LogCapture log;
    // The owner ID kept in the copy is what identifies it. Handing the copy back with the same
    // owner returns it as it is, so repeated calls do not pile up copies of copies.
    EXPECT_EQ(Material::GetInstantiatedMaterial(copy, owner.get(), false), copy) << "already that owner's copy";
    EXPECT_TRUE(log.Messages().empty());
}

// The materials a shader's destruction walks are the live ones, whichever were destroyed
// before it: the last made, two neighbours in between and the first made.
TEST_F(MaterialTest, DestroyingAShaderReachesEveryLiveMaterialAfterOthersWereDestroyed)
{
    ShaderPointer doomed = MakeMaterialTestShader({.name = "Test/DoomedAmongMany"});
    std::vector<MaterialPointer> materials;
    for (int i = 0; i < 7; ++i)
        materials.push_back(MakeMaterial(doomed.get()));
    // Leaves the materials at 1, 4 and 5. If removing one damaged the list of live materials, the
    // walk below would miss a survivor or reach a destroyed one.
    for (const int gone : {6, 3, 2, 0})
        materials[size_t(gone)].reset();
    doomed.reset();
    for (const MaterialPointer& material : materials)
    {
        if (material == nullptr)
            continue;
        ASSERT_NE(material->GetSharedData(), nullptr);
        EXPECT_EQ(material->GetSharedData()->shader, GetErrorShaderIfLoaded());
    }
    // A material on another shader must stay where it is.
    EXPECT_EQ(Data().shader, m_Shader.get());
}

TEST_F(MaterialTest, DestroyingAShaderMovesItsMaterialsOffItAndDropsEveryPassCache)
{
    test::ScopedTestDevice<test::RecordingPassTestDevice> device;
    ShaderPassContext context(kMemShader);
    ShaderPointer doomed = MakeMaterialTestShader({.name = "Test/Doomed"});
    MaterialPointer onDoomed = MakeMaterial(doomed.get());
    onDoomed->SetPassOfSubShader(0, context, 0, true);
    m_Material->SetPassOfSubShader(0, context, 0, true);
    // The node holds the record, with its cached pass, before the shader goes. This makes the
    // unsharing visible.
    SharedMaterialData* node = onDoomed->AcquireSharedData();

    doomed.reset();

    EXPECT_NE(onDoomed->GetSharedData(), node) << "unshared first";
    EXPECT_EQ(onDoomed->GetSharedData()->shader, GetErrorShaderIfLoaded());
    EXPECT_TRUE(onDoomed->GetSharedData()->GetCachedPasses().empty());
    EXPECT_TRUE(Data().GetCachedPasses().empty()) << "also materials of other shaders";
    EXPECT_EQ(Data().shader, m_Shader.get());
    // Each of the two materials cached a pass. Destroying the shader empties both materials'
    // caches, but the node's old record keeps its list until the node lets go, and the release
    // below then brings the count to 0.
    EXPECT_EQ(device.device.listsAlive, 1) << "only the node's record still holds a list";
    node->Release();
    EXPECT_EQ(device.device.listsAlive, 0);
}

TEST_F(MaterialTest, UnsharingMaterialsOfAShaderMarksTheirKeysDirty)
{
    ShaderPointer other = MakeMaterialTestShader({.name = "Test/Other"});
    MaterialPointer onOther = MakeMaterial(other.get());
    // Without a second holder the record would be changed in place and the address check could not
    // show any unsharing.
    SharedMaterialData* node = m_Material->AcquireSharedData();
    Material::UnshareMaterialsUsingShader(m_Shader.get());
    EXPECT_NE(m_Material->GetSharedData(), node);
    EXPECT_TRUE(Data().HasFlag(kStateKeysDirty));
    // The walk must match on the shader; marking all materials would force needless key work on
    // those that use another one.
    EXPECT_FALSE(onOther->GetSharedData()->HasFlag(kStateKeysDirty));
    node->Release();
}

void RecordNothing(void*) {}

TEST(MaterialClassCallbacks, CleanupForgetsTheDefaultsAndAFullListRefusesTheRegistration)
{
    CallbackList<void()>& list = GetEngineCallbacks().engineInitializedGraphics;
    GetEngineCallbacks().engineInitializedGraphics.Invoke();
    ASSERT_NE(DefaultInternalMaterial(), nullptr);
    // The test takes over the material before CleanupClass clears the class's pointer to it, and
    // deletes it at the end.
    MaterialPointer internal(DefaultInternalMaterial());
    // The reference count for the whole test: one lower after cleanup, and the same again at the
    // end.
    const uint32_t registered = list.GetCount();

    Material::CleanupClass();
    EXPECT_EQ(list.GetCount(), registered - 1);
    EXPECT_EQ(DefaultInternalMaterial(), nullptr);

    // A full list refuses the class's registration and says so.
    std::vector<int> fillers(CallbackListBase::kSlotCount);
    uint32_t filled = 0;
    for (int& filler : fillers)
        filled += list.Register(&RecordNothing, &filler) ? 1 : 0;
    {
        test::LogCapture log;
        Material::InitializeClass();
        // The count stays at the limit, so the class's callback was refused and did not push out
        // another one.
        EXPECT_EQ(list.GetCount(), CallbackListBase::kSlotCount);
        EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    }
    for (int& filler : fillers)
        list.Unregister(&RecordNothing, &filler);
    // The registration above was refused, so the class is cleaned up and initialised again now
    // that slots are free. Later tests need its callback in the list.
    Material::CleanupClass();
    Material::InitializeClass();
    EXPECT_EQ(list.GetCount(), registered);
    (void)filled;
}

TEST(MaterialDefaults, StandardMaterialComesFromTheShaderOfThatNameAndIsCopiedForANullMaterial)
{
    ShaderPointer standard = MakeMaterialTestShader({.name = "Standard"});
    // Kept so that the global slot can be given back its earlier mapper at the end.
    ScriptMapper* previous = ScriptMapperInstance();
    ScriptMapper* mapper = static_cast<ScriptMapper*>(
        ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // The default material finds its shader by name through the installed mapper, so the test's
    // own mapper and its "Standard" shader must be in place before the first request.
    SetGameManagerByIndex(kManagerSlotScriptMapper, mapper);
    mapper->AddShader(standard.get());

    Material* material = GetStandardDefaultMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShader(), standard.get());
    EXPECT_EQ(material->GetHideFlags(), static_cast<HideFlags>(61));
    EXPECT_STREQ(material->GetName(), "Standard");
    EXPECT_EQ(GetStandardDefaultMaterial(), material) << "made once and kept";
    EXPECT_EQ(Material::GetDefaultMaterial(), material) << "no render pipeline gives one";

    EXPECT_EQ(Material::GetInstantiatedMaterial(nullptr, nullptr, true), material) << "no owner: the default is that owner's";
    MaterialPointer owner = MakeMaterial(standard.get());
    // With a real owner the default must not be handed out itself, or that owner's edits would
    // change it for everybody. The owner gets a copy, named after the default.
    MaterialPointer copy(Material::GetInstantiatedMaterial(nullptr, owner.get(), true));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), material);
    EXPECT_STREQ(copy->GetName(), "Standard (Instance)");

    // The default material goes while its shader and mapper still exist. The earlier mapper is
    // then put back before the test's own is deleted, so the slot never points at a deleted
    // object.
    Object::Delete(material);
    SetGameManagerByIndex(kManagerSlotScriptMapper, previous);
    Object::Delete(mapper);
}

TEST(MaterialDefaults, InternalMaterialIsMadeWhenGraphicsInitialisationCompletes)
{
    GetEngineCallbacks().engineInitializedGraphics.Invoke();
    Material* internal = DefaultInternalMaterial();
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(internal->GetHideFlags(), static_cast<HideFlags>(61));
    // An ID of 0 means that the internal material has no shader.
    EXPECT_EQ(internal->GetShaderID(), 0);
    // The callback can run more than once in a process, as this suite does itself, so a second run
    // must keep the existing material and not replace it.
    GetEngineCallbacks().engineInitializedGraphics.Invoke();
    EXPECT_EQ(DefaultInternalMaterial(), internal) << "made once";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
