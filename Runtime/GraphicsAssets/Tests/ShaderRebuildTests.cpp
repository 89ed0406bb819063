// Whole shaders built from parsed forms made in memory: the runtime form's shape, use-passes,
// fallbacks, dependencies, cycles, and the rebuild with its texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/LastScriptSetPass.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderConstruction.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderBuildTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ScopedShaderBuildDevice;

// Runtime forms keep property names as interned ids, so expected names are interned the same way
// before comparing.
int32_t IdOf(const char* name)
{
    FastPropertyName property;
    property.SetName(name);
    return property.GetId();
}

// A normal pass with a vertex and a fragment variant reading "_<name>Value".
SerializedPass NormalPass(const char* name, const char* lightMode = nullptr)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = name;
    if (lightMode != nullptr)
        pass.m_State.m_Tags.tags[kShaderTagLightMode] = ShaderTagToID(lightMode);
    // Both bits are needed for a usable pass. The test of an unusable shader clears the fragment
    // bit, and the pass is then removed even though its fragment record is still there.
    pass.m_ProgramMask = (1u << kShaderStageVertex) | (1u << kShaderStageFragment);
    for (int stage : {kShaderStageVertex, kShaderStageFragment})
    {
        SerializedSubProgram& record = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        record.m_GpuProgramType = 2;
        VectorParameter& value = record.m_VectorParams.emplace_back();
        // Both stages read the same name, so a pass called "Base" should list "_BaseValue" once
        // among its used properties, not twice.
        value.m_Name = FormatString("_%sValue", name);
        value.m_Dim = 4;
    }
    return pass;
}

// The name is the lending shader's name, a slash and the pass name, for example "Lib/Passes/P".
SerializedPass UsePass(const char* useName)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassUse;
    pass.m_UseName = useName;
    return pass;
}

// Copies the passes into the form, so the caller's list is not needed afterwards.
SerializedSubShader SubShaderOf(int32_t lod, std::vector<SerializedPass> passes)
{
    SerializedSubShader subShader;
    subShader.m_LOD = lod;
    for (SerializedPass& pass : passes)
        subShader.m_Passes.push_back(pass);
    return subShader;
}

// Shaders made in memory and deleted with the test; baked ones find each other through their
// dependency lists.
class ShaderRebuild : public testing::Test
{
protected:
    ~ShaderRebuild() override
    {
        // Deletes the newest shader first. This body runs before the members are destroyed, so
        // m_Device still exists while the shaders go.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            Object::Delete(*it);
    }

    Shader* MakeShader(const char* name, std::vector<SerializedSubShader> subShaders, const char* fallback = "")
    {
        Shader* shader = static_cast<Shader*>(
            ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        // Noted at once so that the fixture deletes the shader whatever the test does with it.
        // Tests must not delete these shaders themselves.
        m_Made.push_back(shader);
        SerializedShader& parsed = *shader->GetParsedForm();
        parsed.m_Name = name;
        parsed.m_FallbackName = fallback;
        for (SerializedSubShader& subShader : subShaders)
            parsed.m_SubShaders.push_back(subShader);
        // A baked shader finds others in its dependency list. A test that wants look-up by name
        // sets this back to false.
        shader->SetBaked(true);
        // As a loaded shader is when the main thread wakes it.
        shader->DropErrorRuntime();
        return shader;
    }
    // Every made shader can find every other by name.
    void KnowEachOther()
    {
        // Call this after the last MakeShader and before the first EnsureRuntime, as a shader not
        // yet in the list cannot be found. A shader also gets itself as a dependency, which the
        // self-reference tests need. A repeated call appends the same entries again.
        for (Shader* shader : m_Made)
            for (Shader* other : m_Made)
                shader->GetDependencies().push_back(PPtr<Shader>(other));
    }
    static std::vector<int32_t> LODs(const Shader& shader)
    {
        std::vector<int32_t> lods;
        // A shader on the shared error runtime gives an empty list, so that runtime's own
        // sub-shaders are never mistaken for the test's.
        if (!shader.HasUsableRuntime())
            return lods;
        for (const SubShader* subShader : shader.GetRuntime()->GetSubShaders())
            lods.push_back(subShader->GetLOD());
        return lods;
    }

    // Declared before m_Made and needed by the builds, so it is constructed first and destroyed
    // last.
    ScopedShaderBuildDevice m_Device;
    std::vector<Shader*> m_Made;
};

TEST_F(ShaderRebuild, TheRuntimeFormHasTheShadersDefaultsSubShadersPassesAndPrograms)
{
    test::ScopedShaderCaps caps;
    // Grab passes need render textures.
    caps->npotRenderTextureSupport = 1;
    Shader* shader = MakeShader("Test/Shape", {});
    SerializedShader& parsed = *shader->GetParsedForm();
    // A shader that names itself as fallback. The build drops the name without a message, and the
    // runtime's fallback name ends up empty.
    parsed.m_FallbackName = "Test/Shape";
    parsed.m_CustomEditorName = "ShapeEditor";
    struct Property
    {
        const char* name;
        int32_t type;
        uint32_t flags;
    };
    // Covers which kinds count as colours: a colour does so without a flag, while vectors and
    // ranges need the gamma flag. The last entry has a type the build does not know and must leave
    // no default behind.
    for (const Property& property : {Property{"_Tint", kSerializedPropertyColor, 0}, Property{"_Offset", kSerializedPropertyVector, 0},
                                     Property{"_GammaOffset", kSerializedPropertyVector, kSerializedPropertyGamma},
                                     Property{"_Scale", kSerializedPropertyFloat, 0},
                                     Property{"_GammaRange", kSerializedPropertyRange, kSerializedPropertyGamma},
                                     Property{"_MainTex", kSerializedPropertyTexture, 0}, Property{"_Unknown", 5, 0}})
    {
        SerializedProperty& stored = parsed.m_PropInfo.m_Props.emplace_back();
        stored.m_Name = property.name;
        stored.m_Type = property.type;
        stored.m_Flags = property.flags;
        stored.m_DefValue[0] = 0.25f;
        stored.m_DefValue[3] = 1.0f;
        stored.m_DefTexture.m_DefaultName = "white";
        stored.m_DefTexture.m_TexDim = kSerializedTextureDimensionCube;
    }
    SerializedPass grab;
    grab.m_Type = kSerializedPassGrab;
    grab.m_Name = "GRAB";
    grab.m_TextureName = "_Grabbed";
    SerializedPass ignored;
    // A kind the build does not know. Four passes go in and three come out, so "Add" moves from
    // index 3 to index 2.
    ignored.m_Type = 7;
    parsed.m_SubShaders.push_back(SubShaderOf(300, {NormalPass("Base", "FORWARDBASE"), grab, ignored, NormalPass("Add", "FORWARDADD")}));
    parsed.m_SubShaders.push_back(SubShaderOf(100, {NormalPass("Lit", "Vertex")}));
    parsed.m_SubShaders[0].m_Tags.tags[kShaderTagRenderType] = ShaderTagToID("Opaque");
    for (auto [from, to] : {std::pair{"Helper", "Test/Shape"}, std::pair{"Other", "Test/Shape"}})
    {
        SerializedShaderDependency& dependency = parsed.m_Dependencies.emplace_back();
        dependency.from = from;
        dependency.to = to;
    }
    // The shader is the only one made, so it becomes its own dependency; that is how "Test/Shape"
    // is found for the two entries above.
    KnowEachOther();

    test::ConsoleCapture console(true);
    shader->EnsureRuntime();
    EXPECT_EQ(console.Text(), "") << "no fallback of its own name, and the dependency is found";
    ASSERT_TRUE(shader->HasUsableRuntime());
    EXPECT_TRUE(shader->OwnsRuntime());
    // Building uses up the parsed form. From here on the runtime is the only description of the
    // shader, and a rebuild needs a form read again.
    EXPECT_EQ(shader->GetParsedForm(), nullptr);
    const ShaderRuntime& runtime = *shader->GetRuntime();
    EXPECT_STREQ(runtime.GetName().c_str(), "Test/Shape");
    EXPECT_STREQ(runtime.GetCustomEditorName().c_str(), "ShapeEditor");
    EXPECT_TRUE(runtime.GetFallbackName().empty());
    ASSERT_EQ(runtime.GetDependencies().size(), 2u);
    EXPECT_STREQ(runtime.GetDependencies()[1].dependencyName.c_str(), "Other");

    ASSERT_EQ(runtime.GetSubShaderCount(), 2);
    const SubShader& forward = runtime.GetSubShader(0);
    EXPECT_EQ(forward.GetLOD(), 300);
    EXPECT_EQ(forward.FindTagValue(kShaderTagRenderType), ShaderTagToID("Opaque"));
    ASSERT_EQ(forward.GetPassCount(), 3) << "the pass of an unknown kind is left out";
    EXPECT_EQ(forward.GetPass(0)->GetKind(), kShaderPassNormal);
    EXPECT_EQ(forward.GetPass(1)->GetKind(), kShaderPassGrab);
    EXPECT_EQ(forward.GetPass(1)->GetGrabTextureName().GetId(), IdOf("_Grabbed"));
    EXPECT_STREQ(forward.GetPass(2)->GetName().c_str(), "Add");
    const ShaderPassState& base = forward.GetPass(0)->GetState();
    // Goes over all stage slots, so a program set created for a stage outside the mask would be
    // caught too.
    for (int stage = 0; stage < kShaderStageSlotCount; ++stage)
    {
        SubProgramSet* set = base.GetStageProgramSet(stage);
        const bool present = stage == kShaderStageVertex || stage == kShaderStageFragment;
        ASSERT_EQ(set != nullptr, present) << stage;
        if (set != nullptr)
        {
            EXPECT_EQ(set->GetVariantCount(), 1u);
            EXPECT_EQ(set->GetStageIndex(), stage);
        }
    }
    // Each pass records what its own programs read.
    EXPECT_EQ(std::vector<int32_t>(forward.GetPass(0)->GetUsedProperties().names.begin(), forward.GetPass(0)->GetUsedProperties().names.end()),
              std::vector<int32_t>{IdOf("_BaseValue")});
    EXPECT_EQ(std::vector<int32_t>(forward.GetPass(2)->GetUsedProperties().names.begin(), forward.GetPass(2)->GetUsedProperties().names.end()),
              std::vector<int32_t>{IdOf("_AddValue")});
    EXPECT_EQ(runtime.GetSubShader(1).GetPassCount(), 1);

    const ShaderPropertyStore* defaults = runtime.GetDefaultProperties();
    ASSERT_NE(defaults, nullptr);
    struct Expected
    {
        const char* name;
        ShaderPropertyKind kind;
        bool color;
    };
    // Ranges are stored as plain floats, so _GammaRange is looked up with the float kind.
    for (const Expected& expected : {Expected{"_Tint", kShaderPropertyVector, true}, Expected{"_Offset", kShaderPropertyVector, false},
                                     Expected{"_GammaOffset", kShaderPropertyVector, true}, Expected{"_Scale", kShaderPropertyFloat, false},
                                     Expected{"_GammaRange", kShaderPropertyFloat, true}})
    {
        // FindEntry matches name and kind together and returns a negative index when there is
        // none, hence the check before the index is used.
        const int32_t index = defaults->FindEntry(IdOf(expected.name), expected.kind);
        ASSERT_GE(index, 0) << expected.name;
        EXPECT_EQ(defaults->IsColorAt(index), expected.color) << expected.name;
    }
    EXPECT_EQ(defaults->GetFloatAt(defaults->FindEntry(IdOf("_Scale"), kShaderPropertyFloat)), 0.25f);
    const int32_t texture = defaults->FindEntry(IdOf("_MainTex"), kShaderPropertyTexture);
    ASSERT_GE(texture, 0);
    const TextureBinding& binding = defaults->GetTextureValueAtOffset(defaults->GetValueOffsetAt(texture)).binding;
    EXPECT_EQ(binding.acceptedDimension, kSerializedTextureDimensionCube);
    EXPECT_EQ(binding.defaultNameId, IdOf("white"));
    // Looked up as both kinds, since an unknown type could have been stored under either.
    EXPECT_LT(defaults->FindEntry(IdOf("_Unknown"), kShaderPropertyFloat), 0);
    EXPECT_LT(defaults->FindEntry(IdOf("_Unknown"), kShaderPropertyVector), 0);
}

TEST_F(ShaderRebuild, UsePassesSplitAtTheLastSlashAndTakeNamedPassesOfTheFirstSubShader)
{
    // P occurs twice in the first sub-shader, and R only in the second, which use-passes do not
    // search.
    Shader* lender = MakeShader("Lib/Passes", {SubShaderOf(200, {NormalPass("P"), NormalPass("Q"), NormalPass("P")}),
                                               SubShaderOf(100, {NormalPass("R")})});
    struct Case
    {
        const char* useName;
        int passesTaken;
    };
    // "Lib/Passes/P" splits into the shader "Lib/Passes" and the pass "P", and takes both passes
    // of that name. Pass names are case-sensitive, so "p" finds none. A missing slash, an empty
    // shader name and an empty pass name also take nothing.
    const Case cases[] = {
        {"Lib/Passes/P", 2}, {"Lib/Passes/Q", 1}, {"Lib/Passes/R", 0}, {"Lib/Passes/p", 0}, {"P", 0},
        {"/P", 0},           {"Lib/Passes/", 0},  {"Lib/Missing/P", 0}, {"Lib/Passes/Missing", 0},
    };
    for (const Case& c : cases)
    {
        // The sub-shader with the use-pass goes when it takes nothing; the second one stays.
        Shader* shader = MakeShader(FormatString("Test/Uses %s", c.useName).c_str(),
                                    {SubShaderOf(300, {NormalPass("Own"), UsePass(c.useName)}), SubShaderOf(100, {NormalPass("Fallback")})});
        // Repeated each round because the shader just made has to learn of the lender. Older
        // shaders collect duplicate entries.
        KnowEachOther();
        shader->EnsureRuntime();
        ASSERT_TRUE(shader->HasUsableRuntime()) << c.useName;
        const ShaderRuntime& runtime = *shader->GetRuntime();
        if (c.passesTaken == 0)
        {
            // The whole LOD 300 sub-shader is gone, its own usable pass included: a sub-shader
            // that lacks a pass it asked for is not kept in part.
            EXPECT_EQ(LODs(*shader), std::vector<int32_t>{100}) << c.useName;
            continue;
        }
        ASSERT_EQ(LODs(*shader), (std::vector<int32_t>{300, 100})) << c.useName;
        const SubShader& user = runtime.GetSubShader(0);
        ASSERT_EQ(user.GetPassCount(), 1 + c.passesTaken) << c.useName;
        // The test never wakes the lender. Its runtime exists because building the user built it
        // first.
        const SubShader& lent = lender->GetRuntime()->GetSubShader(0);
        // The passes are the lender's own, shared.
        EXPECT_EQ(user.GetPass(1), lent.GetPass(c.useName[11] == 'P' ? 0 : 1)) << c.useName;
        // The lender and the borrower each hold a reference, so the pass outlives whichever of
        // them goes first.
        EXPECT_GE(user.GetPass(1)->GetRefCount(), 2) << c.useName;
    }
}

TEST_F(ShaderRebuild, AFallbackChainIsFlattenedInOrderAndMissingNamesArePrinted)
{
    // Wakes only the head of the chain later on. Third ends up with {100}, Second puts its own 200
    // in front of that, and First puts 300 in front of Second's finished list.
    Shader* first = MakeShader("Chain/First", {SubShaderOf(300, {NormalPass("A")})}, "Chain/Second");
    Shader* second = MakeShader("Chain/Second", {SubShaderOf(200, {NormalPass("B")})}, "Chain/Third");
    Shader* third = MakeShader("Chain/Third", {SubShaderOf(100, {NormalPass("C")})}, "Chain/Missing");
    SerializedShaderDependency& dependency = third->GetParsedForm()->m_Dependencies.emplace_back();
    dependency.from = "Helper";
    dependency.to = "Chain/Nowhere";
    KnowEachOther();

    test::ConsoleCapture console(true);
    // The first one woken builds the others it names first.
    first->EnsureRuntime();
    EXPECT_EQ(LODs(*first), (std::vector<int32_t>{300, 200, 100}));
    EXPECT_EQ(LODs(*second), (std::vector<int32_t>{200, 100}));
    EXPECT_EQ(LODs(*third), (std::vector<int32_t>{100}));
    // Both messages come from Third, the fallback before the dependency, and appear once although
    // three shaders contain its sub-shaders. Neither problem stops the build.
    EXPECT_EQ(console.Text(), "Shader 'Chain/Third': fallback shader 'Chain/Missing' not found\n"
                              "Shader 'Chain/Third': dependency 'Helper' shader 'Chain/Nowhere' not found\n");
    // Already built: waking them again builds nothing.
    console.Take();
    second->EnsureRuntime();
    third->EnsureRuntime();
    EXPECT_EQ(console.Text(), "");
}

TEST_F(ShaderRebuild, CyclesOfFallbacksAndUsePassesEnd)
{
    // Waking A starts a build of B, which in turn asks for A while A is still under construction.
    // The build must end there and not recurse.
    Shader* a = MakeShader("Cycle/A", {SubShaderOf(300, {NormalPass("A")})}, "Cycle/B");
    Shader* b = MakeShader("Cycle/B", {SubShaderOf(200, {NormalPass("B")})}, "Cycle/A");
    Shader* self = MakeShader("Cycle/Self", {SubShaderOf(300, {UsePass("Cycle/Self/Own")}), SubShaderOf(100, {NormalPass("Own")})});
    KnowEachOther();

    test::ConsoleCapture console(true);
    a->EnsureRuntime();
    // B was built inside A's build and met A without a form.
    EXPECT_EQ(console.Take(), "Shader 'Cycle/B': failed to set fallback shader 'Cycle/A'\n");
    EXPECT_EQ(LODs(*a), (std::vector<int32_t>{300, 200}));
    EXPECT_EQ(LODs(*b), (std::vector<int32_t>{200}));
    self->EnsureRuntime();
    // The use-pass takes nothing, so the LOD 300 sub-shader is dropped and the ordinary one at LOD
    // 100 is left.
    EXPECT_EQ(LODs(*self), (std::vector<int32_t>{100})) << "a shader lends no pass to itself while it is built";
    EXPECT_EQ(console.Text(), "");
}

TEST_F(ShaderRebuild, UnbakedShadersFindOthersByNameAndRecordThem)
{
    // The mapper is a global manager, so the one in place is remembered and put back at the end.
    ScriptMapper* previous = ScriptMapperInstance();
    ScriptMapper* mapper = static_cast<ScriptMapper*>(
        ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    SetGameManagerByIndex(kManagerSlotScriptMapper, mapper);
    Shader* fallback = MakeShader("Named/Fallback", {SubShaderOf(100, {NormalPass("F")})});
    Shader* shader = MakeShader("Named/User", {SubShaderOf(300, {NormalPass("U")})}, "Named/Fallback");
    // Not added to the mapper and named by no shader, so after the build nothing but a leftover
    // entry could keep it in the list.
    Shader* stale = MakeShader("Named/Stale", {});
    mapper->AddShader(fallback);
    mapper->AddShader(shader);
    // Undoes what MakeShader set. KnowEachOther is not called in this test, so the mapper is the
    // only way to find the fallback.
    shader->SetBaked(false);
    // Left from an earlier build: emptied first, then refilled by the look-ups.
    shader->GetDependencies().push_back(PPtr<Shader>(stale));
    shader->EnsureRuntime();
    EXPECT_EQ(LODs(*shader), (std::vector<int32_t>{300, 100}));
    // Exactly one entry shows both halves: the stale shader was removed and the one found by name
    // was recorded.
    ASSERT_EQ(shader->GetDependencies().size(), 1u);
    EXPECT_EQ(shader->GetDependencies()[0].GetInstanceID(), fallback->GetInstanceID());
    // The old manager goes back before the new one is deleted, so the slot never holds a deleted
    // object.
    SetGameManagerByIndex(kManagerSlotScriptMapper, previous);
    Object::Delete(mapper);
}

TEST_F(ShaderRebuild, AShaderWithNothingUsableIsReportedAndTakesTheSharedErrorRuntime)
{
    struct Case
    {
        bool silent;
        const char* printed;
    };
    // The silent flag suppresses only the error about unsuitable sub-shaders. The warning about
    // the removed pass and the one about the default shader are printed either way.
    const Case cases[] = {
        {false, "ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"
                "WARNING: Shader Unsupported: 'Test/Unusable' - Setting to default shader.\n"},
        {true, "WARNING: Shader Unsupported: 'Test/Unusable' - Setting to default shader.\n"},
    };
    for (const Case& c : cases)
    {
        // Its only pass has a vertex stage and nothing else.
        SerializedPass pass = NormalPass("Broken");
        // The mask decides which stages a pass has, so clearing this bit is enough to make the
        // pass unusable.
        pass.m_ProgramMask = 1u << kShaderStageVertex;
        Shader* shader = MakeShader("Test/Unusable", {SubShaderOf(100, {pass})});
        shader->GetParsedForm()->m_DisableNoSubshadersMessage = c.silent;
        test::ConsoleCapture console(true);
        shader->EnsureRuntime();
        const std::string text = console.Text();
        const std::string removal = "WARNING: Shader Unsupported: 'Test/Unusable' - Pass 'Broken' has no fragment shader\n";
        // Must be an ASSERT: substr below throws when the text is shorter than the prefix being
        // skipped.
        ASSERT_EQ(text.substr(0, removal.size()), removal) << c.silent;
        EXPECT_EQ(text.substr(removal.size()), c.printed) << c.silent;
        EXPECT_FALSE(shader->HasUsableRuntime());
        EXPECT_EQ(shader->GetRuntime(), GetSharedErrorRuntime());
        // The error runtime is shared between shaders, so a shader that merely borrows it must not
        // count as its owner and free it.
        EXPECT_FALSE(shader->OwnsRuntime());
        EXPECT_EQ(shader->GetParsedForm(), nullptr);
        EXPECT_TRUE(shader->GetBlob().empty());
        // A failed build counts as done, so the shader does not ask to be built again.
        EXPECT_FALSE(shader->NeedsRebuild());
    }
}

// Stands in for the real builder and returns a new runtime without sub-shaders, a result that
// EnsureRuntime has to replace. It ignores its inputs, so the parsed form's content plays no part.
ShaderRuntime* BuildWithoutSubShaders(const SerializedShader&, dynamic_array<PPtr<Shader>>&, bool, Shader*)
{
    return MORIX_NEW(ShaderRuntime, kMemShader);
}

TEST_F(ShaderRebuild, ARuntimeWithoutSubShadersIsReplacedWithItsTexts)
{
    struct Case
    {
        std::string name;
        std::string error;
    };
    // Long enough to overflow the error text. The words before the name take 24 characters, so 231
    // of the 300 letters fit in the 255 and the closing quote is lost. The console line is not
    // shortened and holds the full name.
    const std::string longName(300, 'n');
    const Case cases[] = {
        {"Test/Empty", "No valid subshaders in 'Test/Empty'.shader"},
        // The error is formatted into 255 characters at most.
        {longName, ("No valid subshaders in '" + longName).substr(0, 255)},
    };
    // The builder is set globally, so every shader built until the reset at the end of the test
    // uses it.
    SetShaderRuntimeBuilder(&BuildWithoutSubShaders);
    for (const Case& c : cases)
    {
        Shader* shader = MakeShader(c.name.c_str(), {});
        test::ConsoleCapture console(true);
        test::LogCapture log;
        shader->EnsureRuntime();
        EXPECT_EQ(console.Text(), "ERROR: Shader " + c.name + " - Has No SubShaders - Setting to default shader.\n");
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, c.error);
        EXPECT_EQ(log.Records()[0].type, kLogTypeError);
        EXPECT_EQ(log.Records()[0].instanceID, shader->GetInstanceID());
        EXPECT_EQ(shader->GetRuntime(), GetSharedErrorRuntime());
        EXPECT_FALSE(shader->OwnsRuntime());
    }
    // Passing null takes the replacement builder out again, so later tests do not build empty
    // runtimes.
    SetShaderRuntimeBuilder(nullptr);
}

TEST_F(ShaderRebuild, RebuildingForgetsTheScriptSetPassAndTheAwakeOperationsDecideWhenToBuild)
{
    Shader* shader = MakeShader("Test/Rebuilt", {SubShaderOf(100, {NormalPass("P")})});
    shader->EnsureRuntime();
    ASSERT_TRUE(shader->HasUsableRuntime());
    const ShaderRuntime* first = shader->GetRuntime();

    // Owning a runtime and not asked to rebuild: nothing happens, on either thread's awake.
    shader->AwakeOnLoadingThread();
    EXPECT_FALSE(shader->NeedsRebuild());
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    // The same pointer shows that neither awake replaced the runtime.
    EXPECT_EQ(shader->GetRuntime(), first);

    // A new read brings a parsed form; a rebuild asked for replaces the form and the recorded
    // script-set pass of this shader turns to -1.
    ASSERT_EQ(shader->GetParsedForm(), nullptr);
    // Writes the shader out and reads it back into the same object. The form is then given a name
    // and a sub-shader by hand, with LOD 200 in place of 100 so that the rebuilt runtime can be
    // told from the old one.
    test::ReadObjectBytes(test::WriteObjectBytes(*shader), *shader);
    ASSERT_NE(shader->GetParsedForm(), nullptr);
    shader->GetParsedForm()->m_Name = "Test/Rebuilt";
    shader->GetParsedForm()->m_SubShaders.push_back(SubShaderOf(200, {NormalPass("P")}));
    // Records this shader as the last one a script set, with a result other than -1, so that the
    // change made by the rebuild is visible.
    RecordLastScriptSetPass(shader->GetInstanceID(), 5);
    // Needed because the shader still owns a runtime; without the request AwakeFromLoad would
    // leave it alone, as shown above.
    shader->SetNeedsRebuild(true);
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(GetLastScriptSetPass().result, -1);
    EXPECT_EQ(LODs(*shader), std::vector<int32_t>{200});
    EXPECT_FALSE(shader->NeedsRebuild());
    // The record outlives the test, so it is set to zeros and no longer names a shader that is
    // about to be deleted.
    RecordLastScriptSetPass(0, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
