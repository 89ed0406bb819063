#include "Runtime/GraphicsAssets/Shaders/ShaderConstruction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedPass.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderBuildTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ScopedShaderBuildDevice;
using test::ScopedShaderCaps;

// Passes are reference counted, so a test gives up its reference with Release instead of deleting
// the object.
struct PassReleaser
{
    void operator()(ShaderPass* pass) const
    {
        if (pass != nullptr)
            pass->Release();
    }
};
using PassPointer = std::unique_ptr<ShaderPass, PassReleaser>;

// Property ids are looked up by name at run time, so the tests compare against this result and not
// against fixed numbers.
int32_t IdOf(const char* name)
{
    FastPropertyName property;
    property.SetName(name);
    return property.GetId();
}

// Stores a constant next to the property name on purpose. The built value must come out as 0, so a
// 7 in a result would mean that the constant of a bound value had leaked through.
SerializedShaderFloatValue Bound(const char* property, float constant = 7.0f)
{
    SerializedShaderFloatValue value(constant);
    value.name.SetName(property);
    return value;
}

// Has no property name; in the built state its name id is -1.
SerializedShaderFloatValue Constant(float constant) { return SerializedShaderFloatValue(constant); }

// The names come out in ascending id order, which is why expected lists with more than one id are
// sorted before they are compared.
std::vector<int32_t> Names(UsedPropertyNames& used) { return std::vector<int32_t>(used.names.begin(), used.names.end()); }

TEST(ShaderPassStateBuild, ValuesArePairsOfConstantOrProperty)
{
    ScopedShaderBuildDevice scoped;
    SerializedShaderState serialized;
    serialized.zTest = Bound("_ZTest");
    serialized.culling = Constant(1.0f);
    serialized.stencilOpFront.comp = Bound("_StencilComp");
    serialized.rtBlend[0].srcBlend = Bound("_SrcBlend");
    serialized.rtBlend[0].destBlend = Constant(10.0f);
    serialized.gpuProgramID = 42;
    ShaderPassState state;
    UsedPropertyNames used;
    BuildPassState(serialized, state, used);
    // Bound values drop their stored 7 and keep the name; constants keep their number and have
    // name id -1. Exactly one of the two halves carries information.
    EXPECT_EQ(state.values.zTest.val, 0.0f);
    EXPECT_EQ(state.values.zTest.name.GetId(), IdOf("_ZTest"));
    EXPECT_EQ(state.values.culling.val, 1.0f);
    EXPECT_EQ(state.values.culling.name.GetId(), -1);
    EXPECT_EQ(state.values.stencilOpFront.comp.val, 0.0f);
    EXPECT_EQ(state.values.stencilOpFront.comp.name.GetId(), IdOf("_StencilComp"));
    EXPECT_EQ(state.values.rtBlend[0].srcBlend.name.GetId(), IdOf("_SrcBlend"));
    EXPECT_EQ(state.values.rtBlend[0].destBlend.val, 10.0f);
    EXPECT_EQ(state.programId, 42);
    // The three bound values above are still resolved by name. They are just not reported among
    // the properties the pass reads.
    EXPECT_TRUE(Names(used).empty()) << "state values other than the stencil reference are not recorded as read";
    // The device states for the global properties are the pass's first entry.
    ASSERT_EQ(state.GetRenderStateEntries().size(), 1u);
    // The entry is built from the same values: the constant culling value 1.0 arrives as cull mode
    // 1.
    EXPECT_EQ(state.GetRenderStateEntries()[0].raster->sourceState.cullMode, 1);
}

TEST(ShaderPassStateBuild, OtherRenderTargetsBlendOnlyWithSeparateBlending)
{
    ScopedShaderBuildDevice scoped;
    // Targets 3 and 7 are set in both rounds. Without separate blending their stored values are
    // ignored and the defaults remain, a source blend of 1 and a colour mask of 15. With it,
    // target 3 takes 5 and target 7 becomes bound, so its constant half is 0.
    for (bool separate : {false, true})
    {
        SerializedShaderState serialized;
        serialized.rtSeparateBlend = separate;
        serialized.rtBlend[3].srcBlend = Constant(5.0f);
        serialized.rtBlend[7].colMask = Bound("_Mask7");
        ShaderPassState state;
        UsedPropertyNames used;
        BuildPassState(serialized, state, used);
        EXPECT_EQ(state.values.rtSeparateBlend, separate ? 1 : 0);
        EXPECT_EQ(state.values.rtBlend[3].srcBlend.val, separate ? 5.0f : 1.0f) << separate;
        EXPECT_EQ(state.values.rtBlend[7].colMask.name.GetId(), separate ? IdOf("_Mask7") : -1) << separate;
        EXPECT_EQ(state.values.rtBlend[7].colMask.val, separate ? 0.0f : 15.0f) << separate;
    }
}

TEST(ShaderPassStateBuild, UnitOffsetsOfAShadowCasterBecomeZero)
{
    ScopedShaderBuildDevice scoped;
    struct Case
    {
        const char* lightMode;
        SerializedShaderFloatValue factor;
        SerializedShaderFloatValue units;
        float factorAfter;
        float unitsAfter;
    };
    // The reset needs all three conditions: a shadow caster light mode in either spelling, a
    // constant factor of 1 and constant units of 1. With units of 2 both numbers stay. In the two
    // bound rows the 0 is the empty constant half of the bound value, and the other value keeps
    // its 1, which shows that no reset took place.
    const Case cases[] = {
        {"SHADOWCASTER", Constant(1.0f), Constant(1.0f), 0.0f, 0.0f},
        {"ShadowCaster", Constant(1.0f), Constant(1.0f), 0.0f, 0.0f},
        {"SHADOWCASTER", Constant(1.0f), Constant(2.0f), 1.0f, 2.0f},
        {"SHADOWCASTER", Bound("_Factor"), Constant(1.0f), 0.0f, 1.0f},
        {"SHADOWCASTER", Constant(1.0f), Bound("_Units"), 1.0f, 0.0f},
        {"FORWARDBASE", Constant(1.0f), Constant(1.0f), 1.0f, 1.0f},
        {nullptr, Constant(1.0f), Constant(1.0f), 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SerializedShaderState serialized;
        // Without a light mode the tag is left out altogether, so the last row tests a missing tag
        // and not an odd value.
        if (c.lightMode != nullptr)
            serialized.m_Tags.tags[kShaderTagLightMode] = ShaderTagToID(c.lightMode);
        serialized.offsetFactor = c.factor;
        serialized.offsetUnits = c.units;
        ShaderPassState state;
        UsedPropertyNames used;
        BuildPassState(serialized, state, used);
        // For a bound value this prints the stored 7, which tells the bound rows apart in a
        // failure message.
        const std::string what = std::string(c.lightMode != nullptr ? c.lightMode : "none") + " " + std::to_string(c.factor.val) + "/" +
                                 std::to_string(c.units.val);
        EXPECT_EQ(state.values.offsetFactor.val, c.factorAfter) << what;
        EXPECT_EQ(state.values.offsetUnits.val, c.unitsAfter) << what;
    }
}

TEST(ShaderPassStateBuild, OnlyABoundOrdinaryStencilReferenceIsRecordedAsRead)
{
    ScopedShaderBuildDevice scoped;
    struct Case
    {
        SerializedShaderFloatValue stencilRef;
        bool recorded;
    };
    // "_Time" has a built-in id, so it is bound like any other name but not recorded. The constant
    // has no name to record.
    const Case cases[] = {{Bound("_StencilRef"), true}, {Bound("_Time"), false}, {Constant(3.0f), false}};
    for (const Case& c : cases)
    {
        // Guards the table itself: each reference must be unbound, the one ordinary name, or built
        // in. A row of another sort would make the expectation below meaningless.
        ASSERT_TRUE(c.stencilRef.name.GetId() == -1 || c.stencilRef.name.GetId() == IdOf("_StencilRef") ||
                    FastPropertyName::IsBuiltinId(c.stencilRef.name.GetId()));
        SerializedShaderState serialized;
        serialized.stencilRef = c.stencilRef;
        ShaderPassState state;
        UsedPropertyNames used;
        BuildPassState(serialized, state, used);
        EXPECT_EQ(Names(used), c.recorded ? std::vector<int32_t>{IdOf("_StencilRef")} : std::vector<int32_t>{})
            << c.stencilRef.name.GetId();
    }
}

// A pass with a vertex and a fragment stage; each variant's code is its keyword names.
SerializedPass TwoStagePass(const std::vector<std::string>& vertexKeywords, const std::vector<std::string>& fragmentKeywords)
{
    // Both stages get their variants in the order given, and the two orders may differ, so a test
    // can check that stages are matched by keywords and not by position.
    SerializedPass pass;
    pass.m_State.m_Name = "Main";
    // One bit per stage marks which program slots are filled; the other stages stay out of the
    // build.
    pass.m_ProgramMask = (1u << kShaderStageVertex) | (1u << kShaderStageFragment);
    auto fill = [](SerializedProgram& program, const std::vector<std::string>& variants, const char* stage) {
        for (const std::string& keywords : variants)
        {
            SerializedSubProgram& record = program.m_SubPrograms.emplace_back();
            record.m_GpuProgramType = 2;
            record.m_KeywordSet.SetFromString(keywords.c_str());
            // The keyword set RED_ON in the fragment stage gives the code "Fragment:RED_ON". This
            // text is what a test names when the device is to refuse exactly one variant of one
            // stage.
            const std::string code = std::string(stage) + ":" + keywords;
            record.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()), reinterpret_cast<const uint8_t*>(code.data()) + code.size());
            // Each variant reads one vector named after its stage, such as "_VertexValue", so that
            // the pass's used properties show which stages contributed.
            VectorParameter& value = record.m_VectorParams.emplace_back();
            value.m_Name = FormatString("_%sValue", stage);
            value.m_Dim = 4;
        }
    };
    fill(pass.m_Programs[kShaderStageVertex], vertexKeywords, "Vertex");
    fill(pass.m_Programs[kShaderStageFragment], fragmentKeywords, "Fragment");
    return pass;
}

// Lists the variants in the order the set holds them, so comparisons check order as well as
// content. A stage without a set gives an empty list.
std::vector<std::string> VariantKeywords(SubProgramSet* set)
{
    std::vector<std::string> result;
    if (set == nullptr)
        return result;
    for (size_t i = 0; i < set->GetVariantCount(); ++i)
    {
        String names(kMemTempAlloc);
        set->GetVariant(i)->GetKeywords().ToString(names);
        result.push_back(names.c_str());
    }
    return result;
}

TEST(ShaderNormalPassBuild, OnlyEachStagesFirstVariantGetsItsProgramAndUnsupportedSetsLeaveEveryStage)
{
    ScopedShaderBuildDevice scoped(GfxDeviceRenderer::OpenGLCore);
    ScopedShaderCaps caps;
    caps.AllowGLSLTypes();
    // The device cannot run the first fragment variant (RED_ON).
    scoped.device.rejects.push_back(test::RejectedProgram{"Fragment:RED_ON", ShaderKeywordSet(), true});
    // RED_ON is second in the vertex stage and first in the fragment stage. Refusing the fragment
    // variant must remove the vertex variant with the same keywords, not the one at the same
    // position.
    SerializedPass serialized = TwoStagePass({"", "RED_ON", "BLUE_ON"}, {"RED_ON", "", "BLUE_ON"});
    PassPointer pass(BuildNormalPass(serialized, nullptr));
    ASSERT_NE(pass, nullptr);
    // Three variants per stage are stored, but one program for each stage is created. The refused
    // fragment variant does not add to the count.
    EXPECT_EQ(scoped.device.created.load(), 2) << "one device program per stage";
    const ShaderPassState& state = pass->GetState();
    EXPECT_FALSE(state.IsUnsupported());
    EXPECT_EQ(VariantKeywords(state.GetStageProgramSet(kShaderStageVertex)), (std::vector<std::string>{"", "BLUE_ON"}))
        << "the set the fragment stage could not run is gone from the vertex stage too";
    EXPECT_EQ(VariantKeywords(state.GetStageProgramSet(kShaderStageFragment)), (std::vector<std::string>{"", "BLUE_ON"}));
    EXPECT_EQ(state.GetStageProgramSet(kShaderStageGeometry), nullptr);
    EXPECT_EQ(state.GetStageProgramSet(kShaderStageVertex)->GetVariant(0)->GetGpuProgram() != nullptr, true);
    EXPECT_EQ(state.GetStageProgramSet(kShaderStageVertex)->GetVariant(1)->GetGpuProgram(), nullptr) << "made on first use";
    EXPECT_EQ(state.GetStageProgramSet(kShaderStageVertex)->GetRefCount(), 1) << "the pass holds the only reference";
    // Several variants of a stage name the same property, yet its id is expected once. Sorting is
    // needed because the order of the two ids depends on how they were assigned.
    std::vector<int32_t> expected = {IdOf("_VertexValue"), IdOf("_FragmentValue")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(pass->GetUsedProperties()), expected);
}

TEST(ShaderNormalPassBuild, TheNullDeviceKeepsEveryVariant)
{
    ScopedShaderBuildDevice scoped(GfxDeviceRenderer::Null);
    // The same refusal as in the test before, to show that the null device does not act on it:
    // RED_ON stays in both stages, and each stage keeps its stored order.
    scoped.device.rejects.push_back(test::RejectedProgram{"Fragment:RED_ON", ShaderKeywordSet(), true});
    SerializedPass serialized = TwoStagePass({"", "RED_ON"}, {"RED_ON", ""});
    PassPointer pass(BuildNormalPass(serialized, nullptr));
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(VariantKeywords(pass->GetState().GetStageProgramSet(kShaderStageVertex)), (std::vector<std::string>{"", "RED_ON"}));
    EXPECT_EQ(VariantKeywords(pass->GetState().GetStageProgramSet(kShaderStageFragment)), (std::vector<std::string>{"RED_ON", ""}));
}

TEST(ShaderNormalPassBuild, AStageWithoutAUsableVariantMakesThePassUnsupported)
{
    ScopedShaderBuildDevice scoped(GfxDeviceRenderer::OpenGLCore);
    ScopedShaderCaps caps;
    caps.AllowGLSLTypes();
    caps->activeTier = 2;
    struct Case
    {
        const char* what;
        bool rejectFragment;
        int32_t fragmentTier;
    };
    // The two rows separate the causes. In the first the device refuses the code; in the second
    // nothing is refused, and tier 1 alone rules the variant out while the active tier is 2.
    const Case cases[] = {
        {"the only fragment variant cannot run", true, 3},
        {"the only fragment variant is for another tier", false, 1},
    };
    for (const Case& c : cases)
    {
        // The device outlives the loop, so a refusal left from the first row would otherwise
        // decide the second as well.
        scoped.device.rejects.clear();
        if (c.rejectFragment)
            scoped.device.rejects.push_back(test::RejectedProgram{"Fragment:", ShaderKeywordSet(), true});
        SerializedPass serialized = TwoStagePass({""}, {""});
        serialized.m_Programs[kShaderStageFragment].m_SubPrograms[0].m_ShaderHardwareTier = c.fragmentTier;
        PassPointer pass(BuildNormalPass(serialized, nullptr));
        ASSERT_NE(pass, nullptr) << c.what;
        // The pass is still built, unlike a dropped one, but marked unsupported. The failing stage
        // has no program set, while the vertex stage keeps its own.
        EXPECT_TRUE(pass->GetState().IsUnsupported()) << c.what;
        EXPECT_EQ(pass->GetState().GetStageProgramSet(kShaderStageFragment), nullptr) << c.what;
        EXPECT_NE(pass->GetState().GetStageProgramSet(kShaderStageVertex), nullptr) << c.what;
    }
}

TEST(ShaderNormalPassBuild, LightModeRulesForDeferredAndVertexLitPasses)
{
    ScopedShaderBuildDevice scoped;
    ScopedShaderCaps caps;
    struct Case
    {
        const char* what;
        const char* lightMode;
        bool lighting;
        bool deferredShading;
        bool built;
        const char* lightModeAfter;
    };
    // A deferred pass is dropped when the device lacks deferred shading, whatever the case of its
    // light mode. Lighting adds the "Vertex" light mode only where none is stored; "FORWARDBASE"
    // stays as it is.
    const Case cases[] = {
        {"deferred without deferred shading", "DEFERRED", false, false, false, nullptr},
        {"deferred in another case", "Deferred", false, false, false, nullptr},
        {"deferred with deferred shading", "DEFERRED", false, true, true, "DEFERRED"},
        {"lighting without a light mode", nullptr, true, false, true, "Vertex"},
        {"lighting keeps a light mode", "FORWARDBASE", true, false, true, "FORWARDBASE"},
        {"no lighting, no light mode", nullptr, false, false, true, nullptr},
    };
    for (const Case& c : cases)
    {
        caps->hasDeferredShading = c.deferredShading;
        SerializedPass serialized = TwoStagePass({""}, {""});
        if (c.lightMode != nullptr)
            serialized.m_State.m_Tags.tags[kShaderTagLightMode] = ShaderTagToID(c.lightMode);
        // The custom tag and the instancing flag are set in each row to show that they reach the
        // built pass whether or not the light mode is changed.
        serialized.m_State.m_Tags.tags[ShaderTagToID("Custom")] = ShaderTagToID("Value");
        serialized.m_State.lighting = c.lighting;
        serialized.m_HasInstancingVariant = true;
        // The counter runs on across the rows, so a dropped pass is checked against its value just
        // before the build and not against 0.
        const int createdBefore = scoped.device.created.load();
        PassPointer pass(BuildNormalPass(serialized, nullptr));
        // Stops the test on a mismatch, since the checks below dereference the pass.
        ASSERT_EQ(pass != nullptr, c.built) << c.what;
        if (!c.built)
        {
            EXPECT_EQ(scoped.device.created.load(), createdBefore) << c.what << ": nothing is made for a dropped pass";
            continue;
        }
        const ShaderPass::TagMap& tags = pass->GetTags();
        const auto lightMode = tags.find(kShaderTagLightMode);
        if (c.lightModeAfter == nullptr)
            EXPECT_EQ(lightMode, tags.end()) << c.what;
        else
        {
            ASSERT_NE(lightMode, tags.end()) << c.what;
            EXPECT_EQ(lightMode->second, ShaderTagToID(c.lightModeAfter)) << c.what;
        }
        EXPECT_EQ(tags.at(ShaderTagToID("Custom")), ShaderTagToID("Value")) << c.what;
        EXPECT_EQ(std::string(pass->GetName().c_str()), "Main") << c.what;
        EXPECT_TRUE(pass->HasInstancingVariant()) << c.what;
        EXPECT_EQ(pass->GetKind(), kShaderPassNormal);
    }
}

TEST(ShaderGrabPassBuild, NameTagsAndTextureComeFromTheStoredPass)
{
    // No device is set up here: a grab pass is built from its stored names and tags alone.
    for (const char* texture : {"_GrabTexture", ""})
    {
        SerializedPass serialized;
        serialized.m_Type = kSerializedPassGrab;
        serialized.m_Name = "GRAB";
        // A decoy. A normal pass takes its name from the state, as "Main" above, but a grab pass
        // must take the pass's own name and tags, so "StateName" may not appear in the result.
        serialized.m_State.m_Name = "StateName";
        serialized.m_TextureName = texture;
        serialized.m_Tags.tags[ShaderTagToID("GrabTag")] = ShaderTagToID("Yes");
        PassPointer pass(BuildGrabPass(serialized));
        ASSERT_NE(pass, nullptr);
        EXPECT_EQ(pass->GetKind(), kShaderPassGrab);
        EXPECT_EQ(std::string(pass->GetName().c_str()), "GRAB");
        EXPECT_EQ(pass->GetTags().at(ShaderTagToID("GrabTag")), ShaderTagToID("Yes"));
        EXPECT_EQ(pass->GetGrabTextureName().GetId(), *texture != 0 ? IdOf(texture) : -1) << texture;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
