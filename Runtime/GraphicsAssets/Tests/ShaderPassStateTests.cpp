/*
 * Tests how the render state values of a shader pass, each a constant or the name of a property,
 * become the blend, raster, depth and stencil states of the device. The Resolve functions look a
 * bound name up in a sheet first and then in a store, then convert and clamp the number. Further
 * tests cover the built-in time vectors, blend support under different device capabilities, and
 * the collecting and hashing of the properties a pass depends on. Tests that need a device create
 * a scoped one, and the capabilities are global state that the blend support test changes and puts
 * back.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPassTestSupport.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::PropertyId;

// Sets just the name, so the value has to come from whichever property holder is passed when the
// state is resolved.
ShaderFloatValue Bound(const char* name)
{
    ShaderFloatValue value;
    value.name = FastPropertyName(name);
    return value;
}

ShaderFloatValue Constant(float value) { return ShaderFloatValue(value); }

TEST(ShaderPassState, ConstructionDefaultsGiveTheDefaultDeviceStates)
{
    ShaderPassState state;
    GfxBlendState blend;
    ResolveBlendState(state.values, nullptr, nullptr, blend);
    const GfxBlendState defaults;
    // Compares the complete object, so a field added to the blend state is covered here without a
    // check of its own.
    EXPECT_EQ(std::memcmp(&blend, &defaults, sizeof(blend)), 0);
    GfxRasterState raster;
    ResolveRasterState(state.values, nullptr, nullptr, raster);
    EXPECT_EQ(raster.cullMode, 0); // "culling" {0, -1}: off
    EXPECT_EQ(raster.depthClip, 1);
    GfxStencilState stencil;
    // The stencil state depends on the cull mode, so the raster state has to be resolved first.
    ResolveStencilState(state.values, nullptr, nullptr, static_cast<GfxCullMode>(raster.cullMode), stencil);
    EXPECT_EQ(stencil.enabled, 0);
    EXPECT_EQ(stencil.readMask, 255);
    EXPECT_EQ(stencil.writeMask, 255);
    EXPECT_EQ(stencil.front.compare, 8);
    EXPECT_EQ(state.stencilRef.val, 0.0f);
    EXPECT_FALSE(state.stencilRef.IsBound());
    EXPECT_EQ(state.programId, -1);
}

TEST(ShaderPassState, BlendValuesAreConvertedSaturatingAndClamped)
{
    struct Case
    {
        float value;
        int factor;
        int operation;
        int mask;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Fractions are cut off before clamping: 12.7 becomes 12, which is over the factor limit of 10
    // but within the limits of 35 for the operation and 15 for the mask. NaN and negative numbers
    // give 0, and 1e30 ends at the three upper limits.
    const Case cases[] = {
        {12.7f, 10, 12, 12}, {-3.0f, 0, 0, 0}, {255.0f, 10, 35, 15}, {5.9f, 5, 5, 5}, {nan, 0, 0, 0}, {1e30f, 10, 35, 15}, {-1e30f, 0, 0, 0},
    };
    ShaderPassStateValues values;
    // Three bindings receive the same number, so one value shows the different limit of each
    // field.
    values.rtBlend[0].srcBlend = Bound("_SrcBlend");
    values.rtBlend[0].blendOp = Bound("_BlendOp");
    values.rtBlend[0].colMask = Bound("_ColorMask");
    for (const Case& c : cases)
    {
        ShaderPropertyStore sheet(kMemShader);
        sheet.SetFloat(PropertyId("_SrcBlend"), kShaderPropertyFlagsNone, c.value);
        sheet.SetFloat(PropertyId("_BlendOp"), kShaderPropertyFlagsNone, c.value);
        sheet.SetFloat(PropertyId("_ColorMask"), kShaderPropertyFlagsNone, c.value);
        GfxBlendState blend;
        ResolveBlendState(values, &sheet, nullptr, blend);
        EXPECT_EQ(blend.renderTargets[0].sourceFactor, c.factor) << c.value;
        EXPECT_EQ(blend.renderTargets[0].operation, c.operation) << c.value;
        EXPECT_EQ(blend.renderTargets[0].writeMask, c.mask) << c.value;
    }
}

TEST(ShaderPassState, OnlyTheFirstTargetIsResolvedWithoutSeparateBlending)
{
    ShaderPassStateValues values;
    // All targets get the same values, so a target that still shows the defaults 1, 0 and 15 below
    // was not resolved.
    for (ShaderBlendTargetValues& target : values.rtBlend)
    {
        target.srcBlend = Constant(5);
        target.colMask = Constant(3);
    }
    GfxBlendState blend;
    ResolveBlendState(values, nullptr, nullptr, blend);
    EXPECT_EQ(blend.renderTargets[0].sourceFactor, 5);
    for (int i = 1; i < kGfxMaxRenderTargets; ++i)
    {
        EXPECT_EQ(blend.renderTargets[i].sourceFactor, 1) << i;
        EXPECT_EQ(blend.renderTargets[i].destinationFactor, 0) << i;
        EXPECT_EQ(blend.renderTargets[i].writeMask, 15) << i;
    }
    // With the flag set, the values already stored for the other targets take effect; nothing else
    // in the input changes.
    values.rtSeparateBlend = 1;
    ResolveBlendState(values, nullptr, nullptr, blend);
    EXPECT_EQ(blend.renderTargets[7].sourceFactor, 5);
    EXPECT_EQ(blend.renderTargets[7].writeMask, 3);
    EXPECT_EQ(blend.separateRenderTargetBlend, 1);
}

TEST(ShaderPassState, BoundValuesComeFromTheSheetBeforeTheStore)
{
    ShaderPassStateValues values;
    values.zTest = Bound("_ZTest");
    values.culling = Bound("_Cull");
    ShaderPropertyStore sheet(kMemShader);
    ShaderPropertyStore store(kMemShader);
    sheet.SetFloat(PropertyId("_ZTest"), kShaderPropertyFlagsNone, 3.0f);
    store.SetFloat(PropertyId("_ZTest"), kShaderPropertyFlagsNone, 6.0f);
    // The sheet has no "_Cull", so the lookup moves on to the store even though a sheet is given.
    // The 9 found there is clamped to 2.
    store.SetFloat(PropertyId("_Cull"), kShaderPropertyFlagsNone, 9.0f);
    GfxDepthState depth;
    ResolveDepthState(values, &sheet, &store, depth);
    EXPECT_EQ(depth.depthFunction, 3);
    // Without a sheet the same binding reads 6 from the store, where it read 3 from the sheet
    // before.
    ResolveDepthState(values, nullptr, &store, depth);
    EXPECT_EQ(depth.depthFunction, 6);
    GfxRasterState raster;
    ResolveRasterState(values, &sheet, &store, raster);
    EXPECT_EQ(raster.cullMode, 2);
    ResolveDepthState(values, nullptr, nullptr, depth);
    EXPECT_EQ(depth.depthFunction, 0); // a property nobody holds reads 0
}

TEST(ShaderPassState, DepthBiasAndStencilMasksSaturate)
{
    ShaderPassStateValues values;
    // 3e9 is above the largest int32_t, 2147483647. Converting such a float directly is undefined
    // behaviour in C++, so the value has to be limited first; the slope factor stays a float and
    // passes through unchanged.
    values.offsetUnits = Constant(3e9f);
    values.offsetFactor = Constant(-2.5f);
    values.zClip = Constant(7.0f);
    values.stencilReadMask = Constant(300.0f);
    values.stencilWriteMask = Constant(-5.0f);
    GfxRasterState raster;
    ResolveRasterState(values, nullptr, nullptr, raster);
    EXPECT_EQ(raster.depthBias, 2147483647);
    EXPECT_EQ(raster.slopeScaledDepthBias, -2.5f);
    EXPECT_EQ(raster.depthClip, 1);
    values.offsetUnits = Constant(std::numeric_limits<float>::quiet_NaN());
    ResolveRasterState(values, nullptr, nullptr, raster);
    EXPECT_EQ(raster.depthBias, 0);
    values.offsetUnits = Constant(-3e9f);
    ResolveRasterState(values, nullptr, nullptr, raster);
    // Written as a subtraction because 2147483648 does not fit an int, so the minimum cannot be
    // formed by negating a literal.
    EXPECT_EQ(raster.depthBias, int32_t(-2147483647 - 1));
    GfxStencilState stencil;
    ResolveStencilState(values, nullptr, nullptr, kGfxCullBack, stencil);
    EXPECT_EQ(stencil.readMask, 255);
    EXPECT_EQ(stencil.writeMask, 0);
    // Masks alone do not switch the stencil test on; that takes a non-default operation block.
    EXPECT_EQ(stencil.enabled, 0);
}

TEST(ShaderPassState, StencilFacesFollowTheCullMode)
{
    struct Case
    {
        GfxCullMode cull;
        int frontCompare;
        int backCompare;
    };
    // "stencilOp" compares with 3, "stencilOpFront" with 5, "stencilOpBack" with 6.
    const Case cases[] = {{kGfxCullOff, 3, 3}, {kGfxCullFront, 5, 3}, {kGfxCullBack, 3, 6}};
    ShaderPassStateValues values;
    values.stencilOp.comp = Constant(3);
    values.stencilOp.pass = Constant(9); // clamped to 7
    values.stencilOpFront.comp = Constant(5);
    values.stencilOpBack.comp = Constant(6);
    for (const Case& c : cases)
    {
        GfxStencilState stencil;
        ResolveStencilState(values, nullptr, nullptr, c.cull, stencil);
        EXPECT_EQ(stencil.enabled, 1) << c.cull;
        EXPECT_EQ(stencil.front.compare, c.frontCompare) << c.cull;
        EXPECT_EQ(stencil.back.compare, c.backCompare) << c.cull;
        // A front compare of 3 means the face took "stencilOp", whose pass value 9 was clamped to
        // 7. Otherwise it took "stencilOpFront", which leaves pass at 0.
        EXPECT_EQ(stencil.front.passOperation, c.frontCompare == 3 ? 7 : 0) << c.cull;
    }
    // With "stencilOp" at its defaults the faces take their own blocks; a block at its
    // defaults leaves its face disabled.
    ShaderPassStateValues frontOnly;
    // One changed field is enough to enable the stencil state, while the compare function of that
    // block keeps its default of 8.
    frontOnly.stencilOpFront.fail = Constant(2);
    GfxStencilState stencil;
    ResolveStencilState(frontOnly, nullptr, nullptr, kGfxCullBack, stencil);
    EXPECT_EQ(stencil.enabled, 1);
    EXPECT_EQ(stencil.front.failOperation, 2);
    EXPECT_EQ(stencil.front.compare, 8);
    EXPECT_EQ(stencil.back.compare, 8);
    EXPECT_EQ(stencil.back.failOperation, 0);
    // A bound value makes a block non-default even when the property reads the default.
    ShaderPassStateValues bound;
    bound.stencilOpBack.comp = Bound("_StencilComp");
    ShaderPropertyStore sheet(kMemShader);
    // 8 equals the default compare function, so the binding itself is the sole difference from a
    // default block.
    sheet.SetFloat(PropertyId("_StencilComp"), kShaderPropertyFlagsNone, 8.0f);
    ResolveStencilState(bound, &sheet, nullptr, kGfxCullBack, stencil);
    EXPECT_EQ(stencil.enabled, 1);
}

TEST(ShaderPassState, TimeBuiltinsOfTenSeconds)
{
    // SetBuiltinTimeParameters has no device argument; its results are read from this scoped
    // device, which must exist before the call.
    test::ScopedPassTestDevice scoped;
    SetBuiltinTimeParameters(10.0f);
    const BuiltinShaderParamValues& builtins = scoped.device.GetBuiltinParamValues();
    EXPECT_TRUE(builtins.changed);
    // The indices start invalid, and the assertions below end the test before a failed lookup
    // could index the vectors with -1.
    int32_t time = -1, pi = -1, sine = -1, delta = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("_Time", &time));
    ASSERT_TRUE(FindBuiltinVectorParam("_PiTime", &pi));
    ASSERT_TRUE(FindBuiltinVectorParam("_SinTime", &sine));
    ASSERT_TRUE(FindBuiltinVectorParam("morix_DeltaTime", &delta));
    // "_Time" holds t/20, t, 2t and 3t, so ten seconds give 0.5, 10, 20 and 30.
    EXPECT_FLOAT_EQ(builtins.vectors[time].x, 0.5f);
    EXPECT_EQ(builtins.vectors[time].y, 10.0f);
    EXPECT_EQ(builtins.vectors[time].z, 20.0f);
    EXPECT_EQ(builtins.vectors[time].w, 30.0f);
    // "_PiTime" wraps its multiples of the time at pi: 10 - 3 * 3.1415927 is about 0.5752. The
    // last component starts from 4t, hence the 40.
    EXPECT_EQ(builtins.vectors[pi].x, std::fmod(10.0f, 3.1415927f));
    EXPECT_NEAR(builtins.vectors[pi].x, 0.5752f, 1e-4f);
    EXPECT_EQ(builtins.vectors[pi].w, std::fmod(40.0f, 3.1415927f));
    // The first sine component uses t/8, which is 1.25 here.
    EXPECT_EQ(builtins.vectors[sine].x, std::sin(10.0f / 8.0f));
    // Without a clock the deltas are 0, clamped up to 0.005.
    EXPECT_EQ(builtins.vectors[delta].x, 0.005f);
    // The second component is the reciprocal of the first, taken after the clamp, so a delta of 0
    // cannot cause a division by zero.
    EXPECT_EQ(builtins.vectors[delta].y, 1.0f / 0.005f);
}

TEST(ShaderPassState, BlendSupportFollowsTheCapabilities)
{
    struct Case
    {
        int operation;
        int alphaOperation;
        bool minMax;
        bool logic;
        bool advanced;
        bool supported;
    };
    // Operation 0 needs no capability. 3 and 4 depend on min/max, 5 and 20 on logic operations,
    // and 25 on advanced blending. The alpha operation counts as well, and 25 must be used for
    // colour and alpha together: 25 with 0 is refused in either order even when the device has
    // advanced blending.
    const Case cases[] = {
        {0, 0, false, false, false, true},   {3, 0, false, true, false, false}, {0, 4, true, false, false, true},
        {5, 0, false, false, false, false},  {20, 0, false, true, false, true}, {25, 25, false, false, true, true},
        {25, 25, false, false, false, false}, {25, 0, false, false, true, false}, {0, 25, false, false, true, false},
    };
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // The capabilities are one global object reached by reference, so a copy is kept and written
    // back at the end for the tests that run later.
    const GraphicsCapabilities saved = caps;
    for (const Case& c : cases)
    {
        test::ScopedPassTestDevice scoped;
        caps.hasBlendMinMax = c.minMax;
        caps.hasBlendLogicOps = c.logic;
        caps.hasBlendAdvanced = c.advanced;
        ShaderPassState state;
        state.values.rtBlend[0].blendOp = Constant(float(c.operation));
        state.values.rtBlend[0].blendOpAlpha = Constant(float(c.alphaOperation));
        // The states are prepared for this device before support is asked for, and the assertion
        // ends the test if that does not succeed.
        ASSERT_EQ(state.PrepareStatesForKey(0, nullptr, nullptr), 1);
        EXPECT_EQ(state.IsBlendSupported(), c.supported) << c.operation << " " << c.alphaOperation;
    }
    {
        test::ScopedPassTestDevice scoped;
        ShaderPassState separate;
        separate.values.rtSeparateBlend = 1;
        separate.PrepareStatesForKey(0, nullptr, nullptr);
        // Changed after the states were prepared: the answer follows the capabilities at the time
        // of the question, so the same pass turns from unsupported to supported.
        caps.hasIndependentBlend = false;
        EXPECT_FALSE(separate.IsBlendSupported());
        caps.hasIndependentBlend = true;
        EXPECT_TRUE(separate.IsBlendSupported());
        // An explicit mark wins over the capabilities, which would still allow this pass.
        separate.SetUnsupported();
        EXPECT_FALSE(separate.IsBlendSupported());
    }
    caps = saved;
}

TEST(ShaderPassState, StatePropertiesHashOfTheListedValues)
{
    ShaderPropertyStore sheet(kMemShader);
    ShaderPropertyStore store(kMemShader);
    sheet.SetFloat(PropertyId("_A"), kShaderPropertyFlagsNone, 1.5f);
    store.SetFloat(PropertyId("_A"), kShaderPropertyFlagsNone, 9.0f);
    store.SetFloat(PropertyId("_B"), kShaderPropertyFlagsNone, -2.0f);
    dynamic_array<int32_t> ids;
    // An empty list gives exactly 0, not the hash of zero bytes.
    EXPECT_EQ(ComputeStatePropertiesHash(ids, &sheet, &store), 0u);
    ids.push_back(PropertyId("_A"));
    ids.push_back(PropertyId("_B"));
    ids.push_back(PropertyId("_Missing"));
    // The expected input is the raw floats in list order: "_A" from the sheet, which hides the
    // store's 9, "_B" from the store, and 0 for the property nobody holds. The ids themselves are
    // not hashed, so reordering the list changes the result.
    const float words[3] = {1.5f, -2.0f, 0.0f};
    EXPECT_EQ(ComputeStatePropertiesHash(ids, &sheet, &store), XXH32(words, sizeof(words), 0x8f37154bu));
}

TEST(ShaderPassState, StatePropertiesNotDeclaredByTheShaderResolveAtEachApplication)
{
    ShaderPropertyStore defaults(kMemShader);
    // This store stands for the properties the shader declares; a bound name found here does not
    // force resolving at each application.
    defaults.SetFloat(PropertyId("_SrcBlend"), kShaderPropertyFlagsNone, 1.0f);
    ShaderPassState declared;
    declared.values.rtBlend[0].srcBlend = Bound("_SrcBlend");
    declared.values.zTest = Bound("_Time"); // a built-in id is never collected
    dynamic_array<int32_t> ids;
    // The list already has this id, so collecting must not add it twice. The pass still records it
    // in its own list, which is why both sizes are 1.
    ids.push_back(PropertyId("_SrcBlend"));
    declared.CollectStateProperties(&defaults, ids);
    EXPECT_FALSE(declared.IsPerApply());
    ASSERT_EQ(declared.GetStatePropertyIds().size(), 1u);
    EXPECT_EQ(ids.size(), 1u);

    ShaderPassState undeclared;
    undeclared.values.stencilOpBack.zFail = Bound("_StencilZFail");
    // The same list is passed on, so ids gather over several passes: the new one is appended after
    // "_SrcBlend". As the defaults lack "_StencilZFail", the pass becomes per-apply.
    undeclared.CollectStateProperties(&defaults, ids);
    EXPECT_TRUE(undeclared.IsPerApply());
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1], PropertyId("_StencilZFail"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
