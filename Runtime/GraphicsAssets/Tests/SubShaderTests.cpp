/*
 * Checks how shader passes turn their tags into light mode codes and flags, how a subshader
 * condenses its passes into a summary, and how it drops passes the device cannot run. Most tests
 * describe passes, build them with MakeTestPass, add them to a SubShader, run ComputePassSummary
 * or RemoveUnsupportedPasses, and then read the getters. The category mask and queue mean nothing
 * until ComputePassSummary has run. Passes are reference counted, so a test releases those it
 * holds itself and leaves the others to their subshader. Removal also depends on global device
 * capabilities, which its fixture saves and restores.
 */
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRuntimeTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MakeTestPass;
using test::MakeTestSubShader;
using test::TestPassDesc;

// One light mode tag value with the code and render path it must give; a null value stands for a
// pass without the tag.
struct LightModeCase
{
    const char* value;
    int32_t lightMode;
    ShaderRenderPath path;
};

TEST(ShaderPassLightMode, ComesFromTheTableIgnoringCaseWithUnknownValuesNeverExecuted)
{
    // Spelling may differ in case, so "vertexlm" still gives 2. A missing tag gives 0, the same as
    // "Always", while the unknown "Custom" gives 13, the same as "NeverExecuted", rather than
    // falling back to 0.
    const LightModeCase cases[] = {
        {nullptr, 0, kShaderRenderPathNone},
        {"Always", 0, kShaderRenderPathNone},
        {"Vertex", 1, kShaderRenderPathVertexLit},
        {"vertexlm", 2, kShaderRenderPathVertexLitLightmaps},
        {"VertexLMRGBM", 3, kShaderRenderPathVertexLitLightmaps},
        {"forwardbase", 4, kShaderRenderPathForward},
        {"ForwardAdd", 5, kShaderRenderPathForward},
        {"PrepassBase", 6, kShaderRenderPathLegacyDeferred},
        {"PREPASSFINAL", 7, kShaderRenderPathLegacyDeferred},
        {"ShadowCaster", 8, kShaderRenderPathNone},
        {"ShadowCollector", 9, kShaderRenderPathNone},
        {"Deferred", 10, kShaderRenderPathDeferred},
        {"Meta", 11, kShaderRenderPathNone},
        {"MotionVectors", 12, kShaderRenderPathMotionVectors},
        {"NeverExecuted", 13, kShaderRenderPathNone},
        {"SRPDefaultUnlit", 14, kShaderRenderPathNone},
        {"Custom", 13, kShaderRenderPathNone},
    };
    for (const LightModeCase& c : cases)
    {
        TestPassDesc passDesc;
        passDesc.lightMode = c.value;
        ShaderPass* pass = MakeTestPass(passDesc);
        EXPECT_EQ(pass->GetLightMode(), c.lightMode) << (c.value ? c.value : "(no tag)");
        // The path is looked up from the pass's own code, so renumbering the light modes without
        // updating the path lookup fails here.
        EXPECT_EQ(GetLightModeRenderPath(pass->GetLightMode()), c.path) << (c.value ? c.value : "(no tag)");
        pass->Release();
    }
}

TEST(ShaderPassLightMode, FlagsComeFromTheUpperCasedOptionTexts)
{
    TestPassDesc passDesc;
    passDesc.lightMode = "ForwardBase";
    // The option is found in lower case and between other words, and the results of both tags are
    // combined into one flag value.
    passDesc.tags = {{"RequireOptions", "x softvegetation y"}, {"PassFlags", "OnlyDirectional"}};
    ShaderPass* both = MakeTestPass(passDesc);
    EXPECT_EQ(both->GetFlags(), kShaderPassFlagSoftVegetation | kShaderPassFlagOnlyDirectional);
    // Part of an option text is not enough: "Directional" lacks the "Only" and sets no flag.
    passDesc.tags = {{"PassFlags", "Directional"}};
    ShaderPass* none = MakeTestPass(passDesc);
    EXPECT_EQ(none->GetFlags(), 0);
    both->Release();
    none->Release();
}

// Light modes of the passes to add, in order, with the summary expected from them. The list must
// not be empty, because its first entry labels a failure.
struct MaskCase
{
    std::vector<const char*> lightModes;
    uint32_t mask;
    bool litPath;
};

TEST(SubShaderSummary, CategoryMaskFollowsThePassesAndAnAlwaysPassAloneGivesFive)
{
    // Each render path has one bit, and bits are merged, so two forward passes still give 0x4.
    // "Always" counts only when no other pass sets a bit: alone or beside a shadow caster it gives
    // 0x1 | 0x4 = 0x5, but next to "Deferred" the mask stays 0x10. The lit path flag is not
    // implied by a set bit, as "VertexLM" and "Deferred" show.
    const MaskCase cases[] = {
        {{"Vertex"}, 0x1, true},
        {{"VertexLM"}, 0x2, false},
        {{"ForwardBase", "ForwardAdd"}, 0x4, true},
        {{"PrepassBase"}, 0x8, true},
        {{"Deferred"}, 0x10, false},
        {{"MotionVectors"}, 0x20, false},
        {{"Always"}, 0x5, false},
        {{"Always", "ShadowCaster"}, 0x5, false},
        {{"ShadowCaster", "Meta"}, 0x0, false},
        {{"Always", "Deferred"}, 0x10, false},
    };
    for (const MaskCase& c : cases)
    {
        SubShader subShader;
        for (const char* lightMode : c.lightModes)
        {
            TestPassDesc passDesc;
            passDesc.lightMode = lightMode;
            // The subshader is left holding the new pass, so unlike the loose passes above it is
            // not released here.
            subShader.AddPass(MakeTestPass(passDesc));
        }
        subShader.ComputePassSummary(nullptr);
        EXPECT_EQ(subShader.GetCategoryMask(), c.mask) << c.lightModes[0];
        EXPECT_EQ(subShader.HasLitPathPasses(), c.litPath) << c.lightModes[0];
    }
}

TEST(SubShaderSummary, ReadsForwardFlagsShadowCastingAndItsOwnQueue)
{
    TestPassDesc base{.lightMode = "ForwardBase", .tags = {{"PassFlags", "ONLYDIRECTIONAL"}}};
    // The value is arbitrary: having the tag on the forward add pass is enough to ask for shadows.
    TestPassDesc add{.lightMode = "ForwardAdd", .tags = {{"ShadowSupport", "whatever"}}};
    TestPassDesc caster{.lightMode = "ShadowCaster"};
    // The caster is added third, hence index 2 below. A queue may be a name plus an offset:
    // "Transparent+1" is 3000 + 1 = 3001.
    SubShader* subShader = MakeTestSubShader(100, {base, add, caster}, {{"Queue", "Transparent+1"}, {"ForceNoShadowCasting", "True"}});
    subShader->ComputePassSummary(nullptr);
    EXPECT_TRUE(subShader->HasForwardAddPass());
    EXPECT_TRUE(subShader->HasOnlyDirectionalForwardBase());
    EXPECT_TRUE(subShader->ForwardAddWantsShadows());
    // The tag wins over the presence of a caster pass, which still keeps its index.
    EXPECT_FALSE(subShader->CastsShadows());
    EXPECT_EQ(subShader->GetShadowCasterPassIndex(), 2);
    EXPECT_EQ(subShader->GetQueue(), 3001);
    MORIX_DELETE(subShader, kMemShader);
}

TEST(SubShaderSummary, AnUnknownQueueIsLoggedWithTheShaderAndLeavesNone)
{
    // Declared first, so it is destroyed last, after the shader and subshader have been deleted by
    // hand.
    test::ErrorShaderEnvironment environment;
    Shader* shader = test::MakeTestShader("Custom/Foo", nullptr);
    SubShader* subShader = MakeTestSubShader(0, {TestPassDesc{}}, {{"Queue", "Foo"}});
    test::LogCapture log;
    subShader->ComputePassSummary(shader);
    EXPECT_EQ(subShader->GetQueue(), -1);
    // The log may hold other records, so the message is searched for. Without this flag a missing
    // message would skip the checks in the loop and go unnoticed.
    bool found = false;
    for (const test::CapturedRecord& record : log.Records())
        if (record.message == "Shader Custom/Foo uses undefined Queue: 'Foo'")
        {
            found = true;
            EXPECT_EQ(record.instanceID, shader->GetInstanceID());
            EXPECT_EQ(record.type, kLogTypeError);
        }
    EXPECT_TRUE(found);
    log.Clear();
    // With no shader to name, the message says "Unknown" and still quotes the queue text.
    subShader->ComputePassSummary(nullptr);
    EXPECT_TRUE(log.Contains("Shader Unknown uses undefined Queue: 'Foo'"));
    MORIX_DELETE(subShader, kMemShader);
    Object::Delete(shader);
}

// Grab passes run where render textures do; the capability is put back afterwards.
class SubShaderRemovalTest : public testing::Test
{
protected:
    // The capability is global to the test program. TearDown also runs when an ASSERT ends a test
    // early, so a changed value does not leak into later tests.
    void SetUp() override
    {
        m_SavedRenderTextures = GraphicsCapabilitiesInstance().npotRenderTextureSupport;
        GraphicsCapabilitiesInstance().npotRenderTextureSupport = 1;
    }
    void TearDown() override { GraphicsCapabilitiesInstance().npotRenderTextureSupport = m_SavedRenderTextures; }

    // Turns the remaining passes into text, in pass order, so a whole list compares in one step. A
    // grab pass reads "grab" whatever its light mode; a forward add pass reads "5".
    static std::vector<std::string> LightModesOf(const SubShader& subShader)
    {
        std::vector<std::string> names;
        for (ShaderPass* pass : subShader.GetPasses())
            names.push_back(pass->GetKind() == kShaderPassGrab ? "grab" : std::to_string(pass->GetLightMode()));
        return names;
    }

    int32_t m_SavedRenderTextures = 0;
};

// Passes to add and the state expected after removal. Kept can list passes even when usable is
// false, because a fatal pass leaves the list as it was.
struct RemovalCase
{
    const char* name;
    std::vector<TestPassDesc> passes;
    bool usable;
    std::vector<std::string> kept;
    // Console text expected (empty: none).
    std::string message;
};

TEST_F(SubShaderRemovalTest, DropsWhatTheDeviceCannotRunByTheGroupingRules)
{
    const TestPassDesc noFragmentNoTag{.fragment = false, .name = "P0"};
    const TestPassDesc badBase{.lightMode = "ForwardBase", .vertex = false, .name = "Base"};
    const TestPassDesc add{.lightMode = "ForwardAdd"};
    const TestPassDesc caster{.lightMode = "ShadowCaster"};
    const TestPassDesc badVertex{.lightMode = "Vertex", .fragment = false, .name = "V"};
    const TestPassDesc grab{.kind = kShaderPassGrab};
    const TestPassDesc unresolved{.lightMode = "Deferred", .kind = kShaderPassUnresolvedUse};
    const TestPassDesc deferred{.lightMode = "Deferred"};
    const TestPassDesc always{.lightMode = "Always"};
    // An unsupported pass that has no light mode or is vertex lit makes the whole subshader
    // unusable, even when a good pass comes before it. A bad forward base instead takes the
    // forward add along under a single warning, and the shadow caster, code 8, stays. A grab pass
    // left alone goes too, which empties the list. An unresolved use-pass gives no warning but
    // still removes the other "Deferred" pass.
    const RemovalCase cases[] = {
        {"no light mode, no fragment", {noFragmentNoTag, add}, false, {"0", "5"},
         "WARNING: Shader Unsupported: 'Test/Sub' - Pass 'P0' has no fragment shader\n"},
        {"forward base takes forward add", {badBase, add, caster}, true, {"8"},
         "WARNING: Shader Unsupported: 'Test/Sub' - Pass 'Base' has no vertex shader\n"},
        {"vertex lit is fatal", {add, badVertex}, false, {"5", "1"},
         "WARNING: Shader Unsupported: 'Test/Sub' - Pass 'V' has no fragment shader\n"},
        {"a lone grab pass goes", {grab, badBase}, false, {},
         "WARNING: Shader Unsupported: 'Test/Sub' - Pass 'Base' has no vertex shader\nWARNING: Shader Unsupported: 'Test/Sub' - All passes removed\n"},
        {"unresolved use-pass silently, its light mode swept", {unresolved, deferred, always}, true, {"0"}, ""},
        {"all supported", {always, add, grab}, true, {"0", "5", "grab"}, ""},
    };
    for (const RemovalCase& c : cases)
    {
        SubShader subShader;
        for (const TestPassDesc& passDesc : c.passes)
            subShader.AddPass(MakeTestPass(passDesc));
        subShader.SetShadowCasterPassIndex(2);
        // Capturing starts after the passes are built, so the text covers the removal and not the
        // setup.
        test::ConsoleCapture console(true);
        EXPECT_EQ(subShader.RemoveUnsupportedPasses("Test/Sub"), c.usable) << c.name;
        EXPECT_EQ(console.Text(), c.message) << c.name;
        EXPECT_EQ(LightModesOf(subShader), c.kept) << c.name;
        EXPECT_EQ(subShader.GetPassCount(), static_cast<int32_t>(subShader.GetPasses().size())) << c.name;
    }
}

TEST_F(SubShaderRemovalTest, TheShadowCasterIndexIsFoundAgainAfterARemoval)
{
    SubShader subShader;
    subShader.AddPass(MakeTestPass({.lightMode = "ForwardBase", .vertex = false}));
    subShader.AddPass(MakeTestPass({.lightMode = "ForwardAdd"}));
    subShader.AddPass(MakeTestPass({.lightMode = "Meta"}));
    subShader.AddPass(MakeTestPass({.lightMode = "ShadowCaster"}));
    // The caster starts at 3. The forward base goes and takes the forward add along, so "Meta"
    // moves to 0 and the caster to 1; an index left at 3 would point past the two remaining
    // passes.
    subShader.SetShadowCasterPassIndex(3);
    test::ConsoleCapture console(true);
    ASSERT_TRUE(subShader.RemoveUnsupportedPasses("S"));
    EXPECT_EQ(subShader.GetShadowCasterPassIndex(), 1);

    // Without a shadow caster before, none is looked for.
    SubShader other;
    // The caster ends up at 0, but its index was never set and so stays at -1.
    other.AddPass(MakeTestPass({.lightMode = "Deferred", .vertex = false}));
    other.AddPass(MakeTestPass({.lightMode = "ShadowCaster"}));
    ASSERT_TRUE(other.RemoveUnsupportedPasses("S"));
    EXPECT_EQ(other.GetShadowCasterPassIndex(), -1);
}

TEST_F(SubShaderRemovalTest, AGrabPassNeedsRenderTextures)
{
    GraphicsCapabilitiesInstance().npotRenderTextureSupport = 0;
    SubShader subShader;
    // The sweep goes by the grab pass's light mode, "Always". The forward base, code 4, does not
    // share it, so it stays and keeps the subshader usable.
    subShader.AddPass(MakeTestPass({.lightMode = "Always", .kind = kShaderPassGrab}));
    subShader.AddPass(MakeTestPass({.lightMode = "ForwardBase"}));
    test::ConsoleCapture console(true);
    EXPECT_TRUE(subShader.RemoveUnsupportedPasses("S"));
    EXPECT_EQ(LightModesOf(subShader), std::vector<std::string>{"4"}) << "the grab pass's light mode ALWAYS swept";
}

TEST(SubShaderCopies, ACloneSharesThePassesAndStartsItsSummaryAfresh)
{
    SubShader* source = MakeTestSubShader(300, {TestPassDesc{.lightMode = "ForwardBase"}, TestPassDesc{.lightMode = "ShadowCaster"}},
                                          {{"Queue", "Overlay"}, {"ForceNoShadowCasting", "true"}});
    source->ComputePassSummary(nullptr);
    SubShader* copy = SubShader::Clone(*source);
    ASSERT_EQ(copy->GetPassCount(), 2);
    // Both lists point at the same pass objects, so each subshader accounts for one of the two
    // references.
    EXPECT_EQ(copy->GetPass(0), source->GetPass(0));
    EXPECT_EQ(source->GetPass(0)->GetRefCount(), 2);
    EXPECT_EQ(copy->GetLOD(), 300);
    EXPECT_FALSE(copy->CastsShadows());
    EXPECT_EQ(copy->GetShadowCasterPassIndex(), 1);
    // Mask and queue are not carried over although the source had computed them, so a clone needs
    // its own ComputePassSummary before they are read. The LOD, the tags and the shadow caster
    // index do come across.
    EXPECT_EQ(copy->GetCategoryMask(), 0u);
    EXPECT_EQ(copy->GetQueue(), -1);
    // Tag names match without regard to case: "QUEUE" finds the tag given as "Queue".
    EXPECT_EQ(copy->FindTagValue(ShaderTagToID("QUEUE")), ShaderTagToID("Overlay"));
    // Deleting the source gives up only its own references, so the passes live on through the
    // copy.
    MORIX_DELETE(source, kMemShader);
    EXPECT_EQ(copy->GetPass(0)->GetRefCount(), 1);
    MORIX_DELETE(copy, kMemShader);
}

TEST(SubShaderCopies, CollectPassesByNameTakesExactNamesOnly)
{
    // The array holds plain pointers, so the creation references must be given back by the loop at
    // the end.
    dynamic_array<ShaderPass*> passes(kMemShader);
    passes.push_back(MakeTestPass({.name = "SHADOW"}));
    passes.push_back(MakeTestPass({.name = "SHADOWS"}));
    passes.push_back(MakeTestPass({.name = "shadow"}));
    passes.push_back(MakeTestPass({.name = "SHADOW"}));
    SubShader target;
    // "SHADOWS" and the lower case "shadow" are passed over, and both exact matches are taken in
    // array order, from indexes 0 and 3.
    CollectPassesByName(passes, "SHADOW", target);
    ASSERT_EQ(target.GetPassCount(), 2);
    EXPECT_EQ(target.GetPass(0), passes[0]);
    EXPECT_EQ(target.GetPass(1), passes[3]);
    // One reference is from creation and one belongs to target, so the loop below does not destroy
    // a pass target still uses.
    EXPECT_EQ(passes[0]->GetRefCount(), 2);
    for (ShaderPass* pass : passes)
        pass->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
