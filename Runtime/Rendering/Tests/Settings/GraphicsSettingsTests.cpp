// The graphics settings: the stored form (type tree, bytes written out by hand, older files
// and odd bit sets), the built-in shader table and its material creation, the platform defines,
// the light flags and the pipeline asset clean-up.
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderBlob.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRuntimeTestSupport.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::NodeRow;

// Kept outside the fixture because the light change list is given a plain function pointer, which
// can carry no object with it. SetUp zeroes both counts, so no test sees the calls of an earlier
// one.
int s_LightRefreshes = 0;
int s_PipelineCleanups = 0;

// Gives each test a freshly reset settings object and counts two side effects: refreshes of the
// lights, heard through the change list, and pipeline clean-ups, heard through the scripting
// hooks. Both are process-wide, so TearDown has to undo what SetUp installed or later tests would
// call into a fixture that is gone.
class GraphicsSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_LightRefreshes = 0;
        s_PipelineCleanups = 0;
        GetLightSettingsChangeList().Register(&CountLightRefresh);
        m_Scripting.cleanupRenderPipeline = [] { ++s_PipelineCleanups; };
        // Read before the next line replaces the hooks, since TearDown puts this pointer back.
        m_PreviousScripting = GetGraphicsSettingsScriptingHooks();
        SetGraphicsSettingsScriptingHooks(&m_Scripting);
        m_Settings = Make();
    }
    void TearDown() override
    {
        // m_Scripting dies with the fixture, so the global pointer must stop referring to it here.
        SetGraphicsSettingsScriptingHooks(m_PreviousScripting);
        GetLightSettingsChangeList().Unregister(&CountLightRefresh);
    }

    // Also used by the tests that read stored data, which need a second object in the default
    // state beside m_Settings. Reset runs here so that a later check compares against known
    // defaults, such as both light flags being off.
    GraphicsSettings* Make()
    {
        GraphicsSettings* settings = m_Managers.Make<GraphicsSettings>();
        settings->Reset();
        return settings;
    }

    static void CountLightRefresh() { ++s_LightRefreshes; }
    GraphicsSettingsScriptingHooks m_Scripting;
    const GraphicsSettingsScriptingHooks* m_PreviousScripting = nullptr;
    // Holds the objects the tests get from Make. Tests delete by hand only what they create in
    // another way, such as the shaders and the material in the material test.
    test::MadeManagers m_Managers;
    GraphicsSettings* m_Settings = nullptr;
};

// The tree is what readers match stored fields against, so a changed name, type or position here
// changes the stored form. A deliberate change has to be made in this table, in the version number
// and in the hand-written bytes of the next test together.
TEST_F(GraphicsSettingsTest, TheTypeTreeFollowsTheFieldTable)
{
    TypeTree tree;
    test::BuildObjectTypeTree(*m_Settings, tree);
    EXPECT_STREQ(tree.Root().TypeName(), "GraphicsSettings");
    EXPECT_EQ(tree.Root().Node().version, 12);
    std::vector<NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<std::pair<std::string, std::string>> fields;
    // Depth 0 is the object itself and depth 1 its direct fields. Deeper rows are looked at
    // separately through the subtree helper below.
    for (const NodeRow& row : rows)
        if (row.depth == 1)
            fields.emplace_back(row.name, row.type);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"m_Deferred", "BuiltinShaderSettings"},
        {"m_DeferredReflections", "BuiltinShaderSettings"},
        {"m_ScreenSpaceShadows", "BuiltinShaderSettings"},
        {"m_LegacyDeferred", "BuiltinShaderSettings"},
        {"m_DepthNormals", "BuiltinShaderSettings"},
        {"m_MotionVectors", "BuiltinShaderSettings"},
        {"m_LightHalo", "BuiltinShaderSettings"},
        {"m_LensFlare", "BuiltinShaderSettings"},
        {"m_AlwaysIncludedShaders", "vector"},
        {"m_PreloadedShaders", "vector"},
        {"m_SpritesDefaultMaterial", "PPtr<Material>"},
        {"m_CustomRenderPipeline", "PPtr<MonoBehaviour>"},
        {"m_TransparencySortMode", "int"},
        {"m_TransparencySortAxis", "Vector3f"},
        {"m_TierSettings_Tier1", "TierGraphicsSettings"},
        {"m_TierSettings_Tier2", "TierGraphicsSettings"},
        {"m_TierSettings_Tier3", "TierGraphicsSettings"},
        {"m_ShaderDefinesPerShaderCompiler", "vector"},
        {"m_LightsUseLinearIntensity", "bool"},
        {"m_LightsUseColorTemperature", "bool"},
    };
    EXPECT_EQ(fields, expected);

    // An entry, a list element, a tier and a define set in full.
    auto subtree = [&](const char* name) {
        // Lists what lies under the first row with the given name, each line holding the depth
        // relative to that row, the name and the type. Rows are in depth-first order, so the
        // subtree ends at the first row that is no deeper than its start; for m_Deferred that is
        // the row of m_DeferredReflections.
        std::vector<std::string> out;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            if (rows[i].name != name)
                continue;
            for (size_t j = i + 1; j < rows.size() && rows[j].depth > rows[i].depth; ++j)
                out.push_back(std::to_string(rows[j].depth - rows[i].depth) + " " + rows[j].name + " " + rows[j].type);
            break;
        }
        return out;
    };
    EXPECT_EQ(subtree("m_Deferred"), (std::vector<std::string>{"1 m_Mode int", "1 m_Shader PPtr<Shader>", "2 m_FileID int", "2 m_PathID SInt64"}));
    EXPECT_EQ(subtree("m_PreloadedShaders"), (std::vector<std::string>{"1 Array Array", "2 size int", "2 data PPtr<ShaderVariantCollection>",
                                                                        "3 m_FileID int", "3 m_PathID SInt64"}));
    EXPECT_EQ(subtree("m_TierSettings_Tier2"),
              (std::vector<std::string>{"1 renderingPath int", "1 hdrMode int", "1 realtimeGICPUUsage int", "1 useCascadedShadowMaps bool",
                                        "1 prefer32BitShadowMaps bool", "1 enableLPPV bool", "1 useHDR bool"}));
    EXPECT_EQ(subtree("defines_Tier3"), (std::vector<std::string>{"1 Array Array", "2 size int", "2 data unsigned int"}));
    // Index 2 is the element row: a vector flattens to Array, then size, then data, and the fields
    // of the element follow.
    EXPECT_EQ(subtree("m_ShaderDefinesPerShaderCompiler")[2], "2 data PlatformShaderDefines");
}

// Writes the expected bytes by hand and uses them four ways: a direct read, a write that must give
// the same bytes, a read through a type tree, and a walk over the references. Distinct numbers
// from 21 to 26 mark the references, so a swapped field shows up as a wrong ID.
TEST_F(GraphicsSettingsTest, TheBinaryFormIsTheFieldTableInOrder)
{
    // The first number of each reference comes back as the instance ID in the checks below. Two of
    // the eight shader entries differ from the rest: the third has mode 0 and the fourth has
    // shader 21, which pins the stored order.
    test::HandWrittenBytes bytes;
    // Stored order: deferred, reflections, screen-space shadows, legacy deferred, ...
    for (int stored = 0; stored < 8; ++stored)
        bytes.Int32(stored == 2 ? 0 : 1).Reference(stored == 3 ? 21 : 0, 0);
    // Each list is its element count followed by the references: two shaders that are always
    // included, then one preloaded collection.
    bytes.Int32(2).Reference(22, 0).Reference(23, 0).Align();
    bytes.Int32(1).Reference(24, 0).Align();
    bytes.Reference(25, 0).Reference(26, 0);
    bytes.Int32(3).Float(0.0f).Float(1.0f).Float(0.0f);
    // Per tier: rendering path, HDR mode, GI usage, then four one-byte flags. The path is the tier
    // index plus 1, and the third flag, enableLPPV, is set in the last tier alone, so tiers read
    // in the wrong order are noticed.
    for (int tier = 0; tier < 3; ++tier)
        bytes.Int32(tier + 1).Int32(2).Int32(50).UInt8(1).UInt8(0).UInt8(tier == 2 ? 1 : 0).UInt8(1).Align();
    bytes.Int32(1).Int32(17);
    // Each of the three define sets is a word count and its words. The words differ per tier, and
    // 0x80000000 uses the top bit, which must survive without being treated as a sign.
    bytes.Int32(1).UInt32(0x1u).Align().Int32(1).UInt32(0x20u).Align().Int32(1).UInt32(0x80000000u).Align();
    bytes.Align();
    // Two flag bytes and then padding. The padding is part of the comparison when the object is
    // written back.
    bytes.UInt8(1).UInt8(0).Align();

    GraphicsSettings* read = Make();
    // The number of bytes consumed must be the whole input, so a field that is skipped or read
    // twice fails here even when the values after it look plausible.
    ASSERT_EQ(test::ReadObjectBytes(bytes.ToArray(), *read), bytes.Size());
    // The order on disk is not the order of the type constants. Screen-space shadows come third in
    // the file and legacy deferred fourth, while their constants run the other way round, so the
    // array cannot be transferred by a plain loop over the types.
    EXPECT_EQ(read->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Mode, 0) << "third stored is type 3";
    EXPECT_EQ(read->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferredLighting).m_Shader, 21) << "fourth stored is type 2";
    EXPECT_EQ(read->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections).m_Mode, 1);
    EXPECT_EQ(read->GetAlwaysIncludedShaders().size(), 2u);
    EXPECT_EQ(read->GetPreloadedShaders()[0], 24);
    EXPECT_EQ(read->GetDefaultSpriteMaterial(), 25);
    EXPECT_EQ(read->GetRenderPipeline(), 26);
    EXPECT_EQ(read->GetTransparencySortMode(), 3);
    EXPECT_EQ(read->GetTransparencySortAxis().y, 1.0f);
    EXPECT_EQ(read->GetTierSettings(1).renderingPath, 2);
    EXPECT_EQ(read->GetTierSettings(2).realtimeGICPUUsage, 50);
    EXPECT_TRUE(read->GetTierSettings(2).enableLPPV);
    EXPECT_FALSE(read->GetTierSettings(0).enableLPPV);
    ASSERT_EQ(read->GetShaderDefinesPerShaderCompiler().size(), 1u);
    EXPECT_EQ(read->GetShaderDefinesPerShaderCompiler()[0].shaderPlatform, 17);
    EXPECT_EQ(read->GetShaderDefinesPerShaderCompiler()[0].defines[1], 0x20u);
    EXPECT_EQ(read->GetShaderDefinesPerShaderCompiler()[0].defines[2], 0x80000000u);
    EXPECT_TRUE(read->GetLightsUseLinearIntensity());
    EXPECT_FALSE(read->GetLightsUseColorTemperature());
    // The linear intensity flag goes from off to on and refreshes once. Colour temperature is
    // stored as off, equals the default and adds nothing.
    EXPECT_EQ(s_LightRefreshes, 1) << "the changed flag refreshes the lights";

    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*read);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes.Get());

    // Reads the same bytes again, this time guided by a type tree, which matches fields to the
    // stored layout instead of assuming it. An all-ones result stands for a failed read. Writing
    // the object once more shows that both ways of reading end in the same state.
    TypeTree tree;
    test::BuildObjectTypeTree(*read, tree);
    GraphicsSettings* tolerant = Make();
    EXPECT_NE(test::ReadObjectWithStoredTree(tree, written, *tolerant), ~uint64_t(0));
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*tolerant);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), bytes.Get());

    // The remap visits the eight shaders in stored order, the two lists, the sprite material
    // and the pipeline.
    test::RecordingRemap remapper;
    // Visits references without reading or writing bytes. Thirteen visits are expected: eight
    // shader entries, of which only the fourth is set, then 22 and 23, 24, the sprite material 25
    // and the pipeline 26. Empty references are visited too.
    PPtrRemapTransfer remap(kTransferOptionNone, remapper, false);
    read->VirtualTransfer(remap);
    std::vector<InstanceID> visited;
    for (const auto& visit : remapper.visits)
        visited.push_back(visit.first);
    EXPECT_EQ(visited, (std::vector<InstanceID>{0, 0, 0, 21, 0, 0, 0, 0, 22, 23, 24, 25, 26}));
}

// An older file: the light flags and one define list, with a define set of any word count.
struct StoredGraphicsSettings
{
    int version = 12;
    bool linearIntensity = true;
    bool colorTemperature = true;
    std::vector<uint32_t> tier2Words = {0x4u};

    // Mirrors one stored define entry but keeps each set as a growable array. That lets a test
    // store zero or two words, which the fixed sets of the real type cannot express. The type
    // names passed here go into the tree the reader compares with.
    struct Defines
    {
        static const char* GetTypeString() { return "PlatformShaderDefines"; }
        static constexpr bool kTriviallyRelocatable = true;
        int32_t platform = 9;
        dynamic_array<uint32_t> tier1{kMemTempAlloc};
        dynamic_array<uint32_t> tier2{kMemTempAlloc};
        dynamic_array<uint32_t> tier3{kMemTempAlloc};
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(platform, "shaderPlatform");
            transfer.TransferWithTypeString(tier1, "defines_Tier1", "fixed_bitset");
            transfer.TransferWithTypeString(tier2, "defines_Tier2", "fixed_bitset");
            transfer.TransferWithTypeString(tier3, "defines_Tier3", "fixed_bitset");
        }
    };
    dynamic_array<Defines> defines{kMemTempAlloc};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes first, as it belongs to the whole object and the reader chooses its
        // handling of old data by it. Fields left out of this layout keep the defaults of the
        // object being read.
        transfer.SetVersion(version);
        transfer.Transfer(defines, "m_ShaderDefinesPerShaderCompiler");
        transfer.Transfer(linearIntensity, "m_LightsUseLinearIntensity");
        transfer.Transfer(colorTemperature, "m_LightsUseColorTemperature");
        transfer.Align();
    }
};

// Stores small images in the reduced layout and reads each into a fresh object through its type
// tree. It covers two rules: the light flags count from version 11 on, and a define set is taken
// only when it has exactly the expected number of words.
TEST_F(GraphicsSettingsTest, OldFilesAndOddBitSets)
{
    struct Case
    {
        const char* what;
        int version;
        std::vector<uint32_t> tier2Words;
        bool expectedFlags;
        uint32_t expectedTier2;
        int expectedRefreshes;
    };
    // The stored flags are both true in each case. Version 10 ignores them, so both stay off with
    // no refresh; from version 11 both change from off to on, which gives two. With two words or
    // none for tier 2, the set keeps its default of 0 and neither word is used.
    const Case cases[] = {
        {"version 10 drops the light flags", 10, {0x4u}, false, 0x4u, 0},
        {"version 11 reads them", 11, {0x4u}, true, 0x4u, 2},
        {"two words leave the set alone", 12, {0x4u, 0x8u}, true, 0u, 2},
        {"no words leave the set alone", 12, {}, true, 0u, 2},
    };
    for (const Case& c : cases)
    {
        // Has to be cleared per case, because SetUp runs once for the whole table.
        s_LightRefreshes = 0;
        StoredGraphicsSettings stored;
        stored.version = c.version;
        StoredGraphicsSettings::Defines& entry = stored.defines.emplace_back();
        entry.tier1.push_back(0x1u);
        for (uint32_t word : c.tier2Words)
            entry.tier2.push_back(word);
        entry.tier3.push_back(0x3u);
        test::StoredLayoutImage image(stored, "GraphicsSettings");
        GraphicsSettings* read = Make();
        ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *read), ~uint64_t(0)) << c.what;
        EXPECT_EQ(read->GetLightsUseLinearIntensity(), c.expectedFlags) << c.what;
        EXPECT_EQ(read->GetLightsUseColorTemperature(), c.expectedFlags) << c.what;
        EXPECT_EQ(s_LightRefreshes, c.expectedRefreshes) << c.what;
        ASSERT_EQ(read->GetShaderDefinesPerShaderCompiler().size(), 1u) << c.what;
        const PlatformShaderDefines& defines = read->GetShaderDefinesPerShaderCompiler()[0];
        EXPECT_EQ(defines.shaderPlatform, 9) << c.what;
        EXPECT_EQ(defines.defines[0], 0x1u) << c.what;
        EXPECT_EQ(defines.defines[1], c.expectedTier2) << c.what;
        // The reader must step over all the words of an odd set, even though it does not use them.
        // Otherwise tier 3 would begin in the middle of tier 2's data.
        EXPECT_EQ(defines.defines[2], 0x3u) << c.what << ": the sets after an odd one still read";
    }
}

// The accessor returns a reference for any number, so it needs an entry to fall back on. Valid
// types are 0 to 7; 8 is the first one past the end, and -1 checks the lower bound.
TEST_F(GraphicsSettingsTest, BuiltinShaderTypesOutsideTheTableSelectDeferredShading)
{
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Shader = 77;
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Shader = 78;
    for (int32_t type : {9, 8, -1, 1000})
        EXPECT_EQ(m_Settings->GetBuiltinShaderSettings(type).m_Shader, 77) << type;
    // The last valid type must still reach its own entry and not the fallback, which would give
    // 77.
    EXPECT_EQ(m_Settings->GetBuiltinShaderSettings(7).m_Shader, 78);

    // Reset gives every mode 1 back and keeps the shader references.
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Mode = 0;
    m_Settings->Reset();
    EXPECT_EQ(m_Settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Mode, 1);
    EXPECT_EQ(m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Shader, 78);
}

// Selection looks for the shader platform of the running device in the list and remembers the sets
// of the first match. HasShaderDefine then answers from that choice, by tier and bit number.
TEST_F(GraphicsSettingsTest, PlatformDefinesTakeTheFirstEntryOfTheRunningPlatform)
{
    // The renderer kind is what the platform is derived from, so a null device with a fixed kind
    // is enough; no real graphics are needed.
    struct CoreProfileDevice : NullGfxDevice
    {
        CoreProfileDevice() { SetRendererKind(GfxDeviceRenderer::OpenGLCore); }
    } device;
    SetMainGfxDevice(&device);
    const int32_t platform = static_cast<int32_t>(GetShaderBlobPlatformForDevice(GfxDeviceRenderer::OpenGLCore));
    dynamic_array<PlatformShaderDefines> list(kMemTempAlloc);
    // The entries around the wanted one have all bits set. If the wrong platform or the second
    // match were taken, the checks that expect false below would turn true.
    list.push_back(PlatformShaderDefines{platform + 1, {~0u, ~0u, ~0u}});
    list.push_back(PlatformShaderDefines{platform, {0x1u, 0x20u, 0x0u}});
    list.push_back(PlatformShaderDefines{platform, {~0u, ~0u, ~0u}});
    EXPECT_FALSE(m_Settings->HasShaderDefine(1, 5)) << "nothing chosen yet";
    m_Settings->SetShaderDefinesPerShaderCompiler(list);
    m_Settings->SelectPlatformShaderDefines();
    // The device lives on this test's stack, so the global pointer is cleared as soon as the
    // selection is done. The checks that follow show that the choice does not depend on the device
    // any more.
    SetMainGfxDevice(nullptr);

    // Tier 1 holds 0x20, which is bit 5 alone, so define 5 is set and 4 is not. Tier 0 holds 0x1,
    // which is bit 0.
    EXPECT_TRUE(m_Settings->HasShaderDefine(1, 5));
    EXPECT_FALSE(m_Settings->HasShaderDefine(1, 4));
    EXPECT_TRUE(m_Settings->HasShaderDefine(0, 0));
    EXPECT_FALSE(m_Settings->HasShaderDefine(2, 5)) << "the first entry wins";
    // A tier past the last, a bit past the 32 of the word and a negative bit must all answer false
    // instead of indexing outside the sets.
    EXPECT_FALSE(m_Settings->HasShaderDefine(3, 0));
    EXPECT_FALSE(m_Settings->HasShaderDefine(1, 32));
    EXPECT_FALSE(m_Settings->HasShaderDefine(1, -1));

    // No entry for the platform keeps the choice.
    list.clear();
    // The new list has just an entry for another platform, with no bits set. Bit 5 staying on
    // shows that neither this entry nor an empty set replaced the earlier choice.
    list.push_back(PlatformShaderDefines{platform + 1, {0, 0, 0}});
    m_Settings->SetShaderDefinesPerShaderCompiler(list);
    m_Settings->SelectPlatformShaderDefines();
    EXPECT_TRUE(m_Settings->HasShaderDefine(1, 5));
}

// Follows one slot through the outcomes of CreateMaterialIfNeeded: no shader, too few passes, a
// new material, and a material reused for another shader. The slot is changed by the call, and it
// stays null whenever a requirement is not met.
TEST_F(GraphicsSettingsTest, MaterialsNeedEnoughPassesInTheActiveSubShader)
{
    using test::MakeTestRuntime;
    using test::MakeTestShader;
    using test::MakeTestSubShader;
    Shader* onePass = MakeTestShader("One", MakeTestRuntime("One", {MakeTestSubShader(0, {{}})}));
    Shader* twoPasses = MakeTestShader("Two", MakeTestRuntime("Two", {MakeTestSubShader(0, {{}, {}})}));
    BuiltinShaderSettings& deferred = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading);

    Material* slot = nullptr;
    deferred.CreateMaterialIfNeeded(slot, 2);
    EXPECT_EQ(slot, nullptr) << "no shader: nothing";

    deferred.m_Shader = onePass->GetInstanceID();
    {
        // The capture covers this one call, so the single record belongs to it. The record carries
        // the shader's instance ID, which ties the message to the asset at fault.
        test::LogCapture log;
        deferred.CreateMaterialIfNeeded(slot, 2);
        EXPECT_EQ(slot, nullptr);
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, "This custom render path shader needs to have at least 2 passes.");
        EXPECT_EQ(records[0].instanceID, onePass->GetInstanceID());
    }

    deferred.m_Shader = twoPasses->GetInstanceID();
    deferred.CreateMaterialIfNeeded(slot, 2);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetShader(), twoPasses);
    // The material is made by the engine and belongs to no scene, so it must be hidden and must
    // not be saved with one.
    EXPECT_EQ(slot->GetHideFlags(), kHideFlagsHiddenAndNotSaved);
    Material* made = slot;

    // A slot holding another shader's material is switched over, not replaced.
    BuiltinShaderSettings& halo = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo);
    halo.m_Shader = onePass->GetInstanceID();
    // One pass is enough for this request, so the shader refused above for two passes is accepted
    // here. The pointer must stay the same, as other code may still hold it.
    halo.CreateMaterialIfNeeded(slot, 1);
    EXPECT_EQ(slot, made);
    EXPECT_EQ(slot->GetShader(), onePass);

    // The material goes first, because it still refers to a shader.
    Object::Delete(made);
    Object::Delete(twoPasses);
    Object::Delete(onePass);
}

// A refresh is tied to a changed value and not to the call, so setting a flag to what it already
// holds costs nothing. Both flags start off after Reset, which is why the first two calls count
// nothing.
TEST_F(GraphicsSettingsTest, LightFlagsRefreshTheLightsOnlyOnAChange)
{
    m_Settings->SetLightsUseLinearIntensity(false);
    m_Settings->SetLightsUseColorTemperature(false);
    EXPECT_EQ(s_LightRefreshes, 0);
    m_Settings->SetLightsUseLinearIntensity(true);
    EXPECT_EQ(s_LightRefreshes, 1);
    m_Settings->SetLightsUseLinearIntensity(true);
    EXPECT_EQ(s_LightRefreshes, 1);
    m_Settings->SetLightsUseColorTemperature(true);
    EXPECT_EQ(s_LightRefreshes, 2);
    EXPECT_TRUE(m_Settings->GetLightsUseLinearIntensity());
}

// The clean-up depends on the pipeline that was set before the call, not on the new one. It runs
// when the old reference leads to an existing object, even if the new reference is the same.
TEST_F(GraphicsSettingsTest, EverySetOfAPipelineCleansUpTheRunningOne)
{
    m_Settings->SetRenderPipeline(0);
    // A material serves as the asset, since the test needs just an object with a valid instance
    // ID.
    Material* asset = m_Managers.Make<Material>();
    m_Settings->SetRenderPipeline(asset->GetInstanceID());
    EXPECT_EQ(s_PipelineCleanups, 0) << "nothing ran before";
    m_Settings->SetRenderPipeline(asset->GetInstanceID());
    m_Settings->SetRenderPipeline(asset->GetInstanceID());
    EXPECT_EQ(s_PipelineCleanups, 2) << "the same asset again still cleans up";
    // No object has this ID. The call still cleans up, because the old reference leads to the
    // asset; the next call finds this dangling ID as the old one and therefore does nothing.
    m_Settings->SetRenderPipeline(123456789);
    EXPECT_EQ(s_PipelineCleanups, 3);
    m_Settings->SetRenderPipeline(0);
    EXPECT_EQ(s_PipelineCleanups, 3) << "a reference to nothing has nothing to clean up";
    EXPECT_EQ(m_Settings->GetRenderPipeline(), 0);
}

// With an empty slot the two accessors differ: GetLoadedGraphicsSettings gives null, while
// GetGraphicsSettings must return a reference and so answers with a fallback object.
TEST_F(GraphicsSettingsTest, TheSlotManagerIsTheOneAnswered)
{
    EXPECT_EQ(GetLoadedGraphicsSettings(), nullptr);
    GraphicsSettings& standIn = GetGraphicsSettings();
    EXPECT_NE(&standIn, m_Settings);
    SetGameManagerByIndex(kManagerSlotGraphicsSettings, m_Settings);
    EXPECT_EQ(&GetGraphicsSettings(), m_Settings);
    EXPECT_EQ(GetLoadedGraphicsSettings(), m_Settings);
    // The slot has to be emptied before the fixture goes, or it would keep pointing to m_Settings.
    // The fallback is the same object as before, so references taken earlier remain good.
    SetGameManagerByIndex(kManagerSlotGraphicsSettings, nullptr);
    EXPECT_EQ(&GetGraphicsSettings(), &standIn);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
