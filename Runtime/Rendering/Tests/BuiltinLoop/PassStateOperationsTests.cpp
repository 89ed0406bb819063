// Shared pass state: the mirroring sign, the lightmap scale-offsets and probe coefficients a
// pass sends only on a change, the lightmap matrix and the harmonics constants.
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"

#include <gtest/gtest.h>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Drawing/LODFadeTracker.h"
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives the pass-state helpers against a device with no GPU behind it and reads the results back
// from the device's built-in parameter values. The fixture tests follow one pattern: a cache or
// tracker is started, fed nodes or fades, then checked through those values, the changed flag or
// the batcher's pending properties. Flushing the pending properties between steps ties a later one
// to the latest call. The stencil tests use a device of their own, which keeps the state objects
// it is handed.
class PassStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMainGfxDevice(&device);
        batcher.Init(queue, true, false);
    }
    // The device is a member and dies with the fixture, so the global pointer has to be cleared
    // first.
    void TearDown() override { SetMainGfxDevice(nullptr); }

    BuiltinShaderParamValues& Values() { return device.GetBuiltinParamValues(); }
    // Takes a plain integer so that a test can step through neighbouring vectors, as in
    // kBuiltinVectorSHAr + i. The cast checks no range.
    Vector4f Vector(int32_t index) { return Values().GetVector(static_cast<BuiltinShaderVector>(index)); }
    // Slot 0 is the static lightmap, slot 1 the dynamic one. Their scale-offsets differ in every
    // component, and neither is the identity (1, 1, 0, 0), so swapped slots or a missed write show
    // up.
    static RenderNode Node(uint16_t staticIndex, uint16_t dynamicIndex, uint16_t staticBatchCount = 0)
    {
        RenderNode node;
        node.renderData.lightmapIndex[0] = staticIndex;
        node.renderData.lightmapIndex[1] = dynamicIndex;
        node.renderData.staticBatchSubMeshCount = staticBatchCount;
        node.renderData.lightmapST[0] = Vector4f(0.5f, 0.25f, 0.125f, 0.75f);
        node.renderData.lightmapST[1] = Vector4f(2, 3, 4, 5);
        return node;
    }

    NullGfxDevice device;
    RenderNodeQueue queue{kMemTempAlloc};
    // Declared after the queue it is initialised with, so it is destroyed before that queue.
    RenderNodeBatcher batcher;
};

TEST_F(PassStateTest, WorldTransformSignIsExactlyPlusOrMinusOne)
{
    // Starts w at 0.3, which is neither result: scaling the old value or copying its sign would
    // fail the exact comparisons.
    Values().GetWritableVector(static_cast<BuiltinShaderVector>(kBuiltinVectorWorldTransformParams)) = Vector4f(0, 0, 0, 0.3f);
    // Cleared after the setup write, so that the flag tested below can only come from
    // SetWorldTransformSign.
    Values().changed = false;
    SetWorldTransformSign(device, false);
    EXPECT_EQ(Vector(kBuiltinVectorWorldTransformParams).w, 1.0f);
    EXPECT_TRUE(Values().changed);
    SetWorldTransformSign(device, true);
    EXPECT_EQ(Vector(kBuiltinVectorWorldTransformParams).w, -1.0f);
}

TEST_F(PassStateTest, LightmapScaleOffsetsAreSentOnlyWhenTheyChange)
{
    LightmapSTCache cache;
    // Start itself writes the identity, scale 1 and offset 0, to both vectors. That is the state
    // the later calls are compared with.
    cache.Start(batcher, Values());
    EXPECT_EQ(Vector(kBuiltinVectorLightmapST), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(Vector(kBuiltinVectorDynamicLightmapST), Vector4f(1, 1, 0, 0));

    // Two unlightmapped nodes in a row: nothing is sent.
    Values().changed = false;
    // 0xFFFF and 0xFFFE both mean no lightmap. The second call swaps them, so each slot sees both
    // values.
    cache.Apply(Node(0xFFFF, 0xFFFE));
    cache.Apply(Node(0xFFFE, 0xFFFF));
    EXPECT_FALSE(Values().changed);
    EXPECT_FALSE(batcher.HasPendingProperties());

    // Only a dynamic lightmap still counts as lightmapped.
    cache.Apply(Node(0xFFFF, 3));
    // The static index is 0xFFFF here, yet its scale-offset is sent too: one lightmapped slot is
    // enough for both vectors to come from the node.
    EXPECT_EQ(Vector(kBuiltinVectorLightmapST), Vector4f(0.5f, 0.25f, 0.125f, 0.75f));
    EXPECT_EQ(Vector(kBuiltinVectorDynamicLightmapST), Vector4f(2, 3, 4, 5));
    const ShaderPropertyStore& pending = batcher.GetPendingProperties();
    // An entry index of 0 is a valid find, hence the comparison with 0 and not a test for
    // non-zero.
    EXPECT_GE(pending.FindEntry(FastPropertyName::MakeBuiltinVectorId(kBuiltinVectorLightmapST), kShaderPropertyVector), 0);
    EXPECT_GE(pending.FindEntry(FastPropertyName::MakeBuiltinVectorId(kBuiltinVectorDynamicLightmapST), kShaderPropertyVector), 0);

    // A static-batched node with a lightmap goes back to the identity, once.
    batcher.ApplyPendingProperties();
    // The batch count of 4 overrides the valid lightmap index 2.
    cache.Apply(Node(2, 0xFFFF, 4));
    EXPECT_EQ(Vector(kBuiltinVectorLightmapST), Vector4f(1, 1, 0, 0));
    EXPECT_TRUE(batcher.HasPendingProperties());
    batcher.ApplyPendingProperties();
    // An unlightmapped node also resolves to the identity, which the static-batched node has just
    // sent, so nothing becomes pending.
    cache.Apply(Node(0xFFFF, 0xFFFF));
    EXPECT_FALSE(batcher.HasPendingProperties());
}

TEST_F(PassStateTest, LightmapMatrixHoldsTheStaticScaleOffset)
{
    SetLightmapMatrixFromNode(Node(1, 0xFFFF), Values());
    // A reference into the device's values, so the loop below sees each new matrix without
    // fetching it again.
    const Matrix4x4f& matrix = Values().GetMatrix(static_cast<BuiltinShaderMatrix>(kBuiltinMatrixLightmap));
    // The scale sits on the diagonal and the offset in the fourth column: u becomes 0.5u + 0.125
    // and v becomes 0.25v + 0.75, so (1, 1) maps to (0.625, 1).
    EXPECT_EQ(matrix.Get(0, 0), 0.5f);
    EXPECT_EQ(matrix.Get(1, 1), 0.25f);
    EXPECT_EQ(matrix.Get(0, 3), 0.125f);
    EXPECT_EQ(matrix.Get(1, 3), 0.75f);
    EXPECT_EQ(matrix.Get(2, 2), 1.0f);
    // Two ways to the identity: no lightmap in either slot, or a static-batched node despite its
    // lightmap 1. The first follows the scaled matrix above, so the old terms must be overwritten.
    for (const RenderNode& node : {Node(0xFFFF, 0xFFFE), Node(1, 0xFFFF, 2)})
    {
        SetLightmapMatrixFromNode(node, Values());
        Matrix4x4f identity;
        identity.SetIdentity();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(matrix[i], identity[i]);
    }
}

TEST_F(PassStateTest, ProbeCoefficientsAreSentOnAModeOrValueChange)
{
    ShaderKeywordSet keywords;
    SphericalHarmonicsL2 defaults;
    SphericalHarmonicsL2 ambient;
    ambient.sh[0] = 0.5f; // the red constant term: SHAr.w
    SphericalHarmonicsL2 node;
    // Differs from the ambient 0.5, so sending the wrong probe would be noticed.
    node.sh[0] = 0.25f;
    ProbeStateCache cache;
    cache.Start(batcher, keywords, defaults);

    cache.Apply(kNodeLightingAmbient, ambient, node);
    EXPECT_TRUE(keywords.IsEnabled(kShaderKeywordLightprobeSH));
    Vector4f expected[7];
    // The expected vectors come from the probe's own conversion, so this checks which probe is
    // sent and where it lands, not the conversion formula.
    ambient.GetShaderConstants(expected);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Vector(kBuiltinVectorSHAr + i), expected[i]) << i;
    // One entry for each of the seven vectors and nothing else.
    EXPECT_EQ(batcher.GetPendingProperties().GetEntryCount(), 7);

    // Mode 1 again with the same ambient probe: nothing more.
    batcher.ApplyPendingProperties();
    cache.Apply(kNodeLightingAmbient, ambient, node);
    EXPECT_FALSE(batcher.HasPendingProperties());

    // Same coefficients in another mode are sent; nodes without probes get the defaults
    // without the keyword.
    cache.Apply(kNodeLightingProbes, ambient, ambient);
    EXPECT_TRUE(batcher.HasPendingProperties());
    batcher.ApplyPendingProperties();
    cache.Apply(kNodeLightingNone, ambient, node);
    EXPECT_FALSE(keywords.IsEnabled(kShaderKeywordLightprobeSH));
    EXPECT_EQ(Vector(kBuiltinVectorSHAr), Vector4f(0, 0, 0, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST_F(PassStateTest, LODFadeIsQuantisedAndSentOnAChange)
{
    LODFadeTracker tracker;
    // Filled with 9s so that the zeros below prove that Begin writes the vector.
    Values().GetWritableVector(static_cast<BuiltinShaderVector>(kBuiltinVectorLODFade)) = Vector4f(9, 9, 9, 9);
    tracker.Begin(batcher, Values());
    EXPECT_EQ(Vector(kBuiltinVectorLODFade), Vector4f(0, 0, 0, 0));
    Values().changed = false;
    // Equals the fade Begin has set, so no write is expected.
    tracker.Update(0.0f);
    EXPECT_FALSE(Values().changed);
    struct Row
    {
        float fade;
        Vector4f expected;
    };
    // x is the fade without its sign, y the same value rounded down to sixteenths: 0.3 * 16 = 4.8
    // gives 4/16. A fade of 1 would give 16/16 and is held at 15/16, while 0.99 * 16 = 15.84
    // reaches 15 by rounding alone. The last two rows share y but not x, so the second must still
    // be sent.
    const Row rows[] = {
        {0.5f, Vector4f(0.5f, 0.5f, 0, 0)},
        {-0.3f, Vector4f(0.3f, 4.0f / 16.0f, 0, 0)},
        {1.0f, Vector4f(1.0f, 15.0f / 16.0f, 0, 0)}, // capped
        {0.99f, Vector4f(0.99f, 15.0f / 16.0f, 0, 0)},
    };
    for (const Row& row : rows)
    {
        tracker.Update(row.fade);
        EXPECT_EQ(Vector(kBuiltinVectorLODFade), row.expected) << row.fade;
    }

    ShaderKeywordSet keywords;
    LODFadeTracker::SetKeywords(keywords, 1);
    EXPECT_TRUE(keywords.IsEnabled(kShaderKeywordLodFadeCrossfade));
    EXPECT_FALSE(keywords.IsEnabled(kShaderKeywordLodFadePercentage));
    // The same keyword set is reused, so each call must also switch off what the previous one
    // enabled.
    LODFadeTracker::SetKeywords(keywords, -1);
    EXPECT_FALSE(keywords.IsEnabled(kShaderKeywordLodFadeCrossfade));
    EXPECT_TRUE(keywords.IsEnabled(kShaderKeywordLodFadePercentage));
    LODFadeTracker::SetKeywords(keywords, 0);
    EXPECT_TRUE(keywords.IsEmpty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Keeps the description of each state object it makes.
class StencilStateDevice : public NullGfxDevice
{
public:
    // Each Create function fills one member and returns its address. A second call for the same
    // kind overwrites the first description, and the pointers last only as long as the device.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        m_Blend.sourceState = state;
        return &m_Blend;
    }
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override
    {
        m_Depth.sourceState = state;
        return &m_Depth;
    }
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        m_Stencil.sourceState = state;
        return &m_Stencil;
    }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override
    {
        m_Raster.sourceState = state;
        return &m_Raster;
    }
    void SetBlendState(const DeviceBlendState* state) override { blend = state; }
    void SetDepthState(const DeviceDepthState* state) override { depth = state; }
    void SetRasterState(const DeviceRasterState* state) override { raster = state; }
    void SetStencilState(const DeviceStencilState* state, int reference) override
    {
        stencil = state;
        stencilReference = reference;
    }
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
    // Starts at a value no test expects, so a reference that was never set is noticed.
    int stencilReference = -1;

private:
    DeviceBlendState m_Blend;
    DeviceDepthState m_Depth;
    DeviceStencilState m_Stencil;
    DeviceRasterState m_Raster;
};

TEST(VolumeStencilPrepassTest, StatesMaskColourTestBothFacesAndInvertTheVolumeBitOnDepthFail)
{
    struct Row
    {
        uint8_t testMask;
        uint8_t referenceBits;
        uint8_t compare;
        uint8_t readMask;
        int32_t reference;
    };
    // A zero test mask compares always and reads all bits. Otherwise the mask becomes the read
    // mask and joins the reference: 0x60 | 0x01 = 0x61. Masked with 0x60, that passes wherever the
    // stencil lacks at least one of the two bits; the 0x01 takes no part in the comparison.
    const Row rows[] = {
        {0x00, 0x00, kGfxCompareAlways, 255, 0x00},
        {0x00, 0x03, kGfxCompareAlways, 255, 0x03},
        {0x60, 0x01, kGfxCompareNotEqual, 0x60, 0x61},
    };
    for (const Row& row : rows)
    {
        const VolumeStencilPrepassStates states = MakeVolumeStencilPrepassStates(row.testMask, row.referenceBits);
        SCOPED_TRACE(testing::Message() << "test mask " << int(row.testMask) << " reference bits " << int(row.referenceBits));
        EXPECT_EQ(states.blend.renderTargets[0].writeMask, 0);
        for (int target = 1; target < kGfxMaxRenderTargets; ++target)
            EXPECT_EQ(states.blend.renderTargets[target].writeMask, kGfxColorWriteAll) << target;
        EXPECT_NE(states.blend.separateRenderTargetBlend, 0);
        // Both faces must be drawn for the inversions to pair up. A surface in front of the volume
        // fails depth for both faces and the bit flips back; one inside fails only the far face
        // and the bit stays flipped; one behind fails neither.
        EXPECT_EQ(states.raster.cullMode, kGfxCullOff);
        EXPECT_EQ(states.depth.depthWrite, 0);
        EXPECT_EQ(states.depth.depthFunction, kGfxCompareLessEqual);
        EXPECT_EQ(states.stencil.enabled, 1);
        // Limits the inversion to one bit, leaving the other stencil bits as they were.
        EXPECT_EQ(states.stencil.writeMask, 0x10);
        EXPECT_EQ(states.stencil.readMask, row.readMask);
        for (const GfxStencilFaceState* face : {&states.stencil.front, &states.stencil.back})
        {
            EXPECT_EQ(face->compare, row.compare);
            EXPECT_EQ(face->depthFailOperation, 5);
            EXPECT_EQ(face->passOperation, kGfxStencilKeep);
            EXPECT_EQ(face->failOperation, kGfxStencilKeep);
        }
        EXPECT_EQ(states.stencilReference, row.reference);
    }
}

TEST(VolumeStencilPrepassTest, SettingTheStatesHandsTheDeviceItsObjectsAndTheReference)
{
    StencilStateDevice device;
    // A non-zero test mask selects the not-equal comparison, and 0x20 | 0x04 gives the reference
    // 0x24.
    const VolumeStencilPrepassStates states = MakeVolumeStencilPrepassStates(0x20, 0x04);
    SetVolumeStencilPrepassStates(device, states);
    // Assertions that stop the test, since the pointers are dereferenced below.
    ASSERT_NE(device.blend, nullptr);
    ASSERT_NE(device.depth, nullptr);
    ASSERT_NE(device.raster, nullptr);
    ASSERT_NE(device.stencil, nullptr);
    EXPECT_EQ(device.blend->sourceState.renderTargets[0].writeMask, 0);
    EXPECT_EQ(device.depth->sourceState.depthWrite, 0);
    EXPECT_EQ(device.raster->sourceState.cullMode, kGfxCullOff);
    EXPECT_EQ(device.stencil->sourceState.front.compare, kGfxCompareNotEqual);
    EXPECT_EQ(device.stencilReference, 0x24);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
