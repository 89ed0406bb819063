/*
 * Creates a Vulkan device, calls its state setters and reads the outcome back from the device's
 * state record, without issuing a draw. The fixture owns the device and up to two colour targets,
 * and its teardown releases them in order. The first test follows state objects, bias, culling and
 * flags into the pipeline key and the values kept beside it. The second switches between a plain
 * and a flipped target to see the viewport and scissor recomputed. The last compares the constant
 * buffers' alignment with the physical device's limit.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanCapabilities.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The transform type's bit of a world matrix with an odd number of negative scale axes.
constexpr int kMirroringTransform = 1 << 2;

RectInt Rect(int x, int y, int width, int height)
{
    RectInt rect;
    rect.x = x;
    rect.y = y;
    rect.width = width;
    rect.height = height;
    return rect;
}

::testing::AssertionResult SameRect(const RectInt& actual, const RectInt& expected)
{
    if (actual.x == expected.x && actual.y == expected.y && actual.width == expected.width && actual.height == expected.height)
        return ::testing::AssertionSuccess();
    // Both rectangles go into the message, so a missed flip reads like "(0, 4, 16, 8) is not (0,
    // 20, 16, 8)".
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.width << ", " << actual.height
                                         << ") is not (" << expected.x << ", " << expected.y << ", " << expected.width << ", "
                                         << expected.height << ")";
}

// googletest builds a new fixture object for each test, so the device and its record start afresh
// and no test depends on state left by another.
class VulkanDeviceStateRecordTest : public test::VulkanTest
{
protected:
    void SetUp() override
    {
        test::VulkanTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the device would be created on a failed setup.
        if (HasFatalFailure())
            return;
        m_Device = static_cast<VulkanGfxDevice*>(CreateGfxDevice(GfxDeviceRenderer::Vulkan));
        ASSERT_NE(m_Device, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a fatal failure in SetUp, when there may be no device to
        // release.
        if (m_Device != nullptr)
        {
            // Rendering is finished before the surfaces go, and the surfaces go before the device
            // because the device is what destroys them.
            m_Device->FinishRendering();
            for (RenderSurfaceHandle target : m_Targets)
                if (target != nullptr)
                    m_Device->DestroyRenderSurface(target);
            MORIX_DELETE(static_cast<GfxDevice*>(m_Device), kMemGfxDevice);
        }
    }
    // The handle is stored in slot 0 or 1 for TearDown to destroy. Filling a slot twice would lose
    // the first surface, and a null result is left for the caller to assert on.
    RenderSurfaceHandle MakeTarget(int index, RenderSurfaceFlags flags)
    {
        m_Targets[index] = m_Device->CreateRenderColorSurface(0, kSize, kSize, 1, 1, kTexDim2D, 0, flags);
        return m_Targets[index];
    }
    void Target(RenderSurfaceHandle surface)
    {
        // Only the colour target is bound. The viewport and scissor are not set again here, which
        // lets the rectangle test see what a change of target alone does to them.
        RenderTargetsDesc setup;
        setup.colors[0] = surface;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
    }
    const PipelineState& State() { return m_Device->GetStateRecord().GetPipelineState(); }

    static constexpr int kSize = 32;
    VulkanGfxDevice* m_Device = nullptr;
    RenderSurfaceHandle m_Targets[2] = {};
};

TEST_F(VulkanDeviceStateRecordTest, TheRenderStateSettersReachTheRecordAndItsKey)
{
    GfxBlendState blend;
    GfxRasterState raster;
    raster.cullMode = kGfxCullFront;
    GfxDepthState depth;
    GfxStencilState stencil;
    const DeviceBlendState* blendState = m_Device->CreateBlendState(blend);
    const DeviceRasterState* rasterState = m_Device->CreateRasterState(raster);
    const DeviceDepthState* depthState = m_Device->CreateDepthState(depth);
    const DeviceStencilState* stencilState = m_Device->CreateStencilState(stencil);
    ASSERT_NE(blendState, nullptr);
    ASSERT_NE(rasterState, nullptr);

    m_Device->SetBlendState(blendState);
    m_Device->SetRasterState(rasterState);
    m_Device->SetDepthState(depthState);
    // The reference value is read back beside the key, not from it, unlike the four state
    // pointers, which are compared by identity.
    m_Device->SetStencilState(stencilState, 7);
    EXPECT_EQ(State().key.blendState, blendState);
    EXPECT_EQ(State().key.rasterState, rasterState);
    EXPECT_EQ(State().key.depthState, depthState);
    EXPECT_EQ(State().key.stencilState, stencilState);
    EXPECT_EQ(State().stencilReference, 7);

    m_Device->SetGlobalDepthBias(2.0f, 3.5f);
    EXPECT_EQ(State().key.depthBias, 2.0f);
    EXPECT_EQ(State().key.slopeDepthBias, 3.5f);
    m_Device->SetForcedCullMode(kGfxCullFront);
    EXPECT_EQ(State().key.cullOverride, int8_t(kGfxCullFront));

    m_Device->SetSRGBWrite(true);
    EXPECT_TRUE(m_Device->GetStateRecord().GetSRGBWrite());
    m_Device->SetSRGBWrite(false);
    EXPECT_FALSE(m_Device->GetStateRecord().GetSRGBWrite());

    // Each flag bit is set and cleared on its own; the base keeps its own copy of the flip.
    struct FlagCase
    {
        const char* name;
        void (*set)(GfxDevice&, bool);
        uint8_t bit;
    };
    const FlagCase flags[] = {
        {"invert culling", [](GfxDevice& d, bool on) { d.SetInvertCulling(on); }, kPipelineInvertCulling},
        {"invert projection", [](GfxDevice& d, bool on) { d.SetInvertProjectionMatrix(on); }, kPipelineInvertProjection},
        {"odd negative scale", [](GfxDevice& d, bool on) { d.SetOddNegativeScale(on); }, kPipelineSecondCullingInversion},
        // The world matrix's transform type: its mirror bit says so, its scale bits do not.
        {"mirroring world matrix",
         [](GfxDevice& d, bool on) {
             // The matrix is the identity both times, so the flag can only come from the type
             // argument. Switching off still passes a non-zero type, the non-uniform scale bit,
             // which must leave the flag clear.
             d.SetWorldMatrixAndType(Matrix4x4f::identity, on ? kMirroringTransform | kUniformScaleTransform : kNonUniformScaleTransform);
         },
         kPipelineSecondCullingInversion},
    };
    for (const FlagCase& c : flags)
    {
        // All cases fail on the same two lines, so the trace names the one at fault.
        SCOPED_TRACE(c.name);
        c.set(*m_Device, true);
        // Comparing the whole masked group, not just testing one bit, also shows that no other
        // front-face bit was set. This needs every case to end with its bit cleared, as the second
        // half of the loop checks.
        EXPECT_EQ(State().key.flags & kPipelineFrontFaceBits, c.bit);
        c.set(*m_Device, false);
        EXPECT_EQ(State().key.flags & kPipelineFrontFaceBits, 0);
    }
    m_Device->SetInvertProjectionMatrix(true);
    EXPECT_TRUE(m_Device->GetInvertProjectionMatrix());
    m_Device->SetInvertProjectionMatrix(false);

    // Wireframe only where the device enabled non-solid fill.
    m_Device->SetWireframe(true);
    // The expected value comes from the enabled features, so the test holds on devices with and
    // without non-solid fill.
    EXPECT_EQ(m_Device->GetStateRecord().GetWireframe(), Context()->enabledFeatures.fillModeNonSolid != VK_FALSE);
    m_Device->SetWireframe(false);
    EXPECT_FALSE(m_Device->GetStateRecord().GetWireframe());
}

TEST_F(VulkanDeviceStateRecordTest, TheRectanglesAreFlippedForAFlippedTargetAndNotAfterLeavingIt)
{
    RenderSurfaceHandle plain = MakeTarget(0, RenderSurfaceFlags(0));
    RenderSurfaceHandle flipped = MakeTarget(1, kSurfaceFlippedLikeBackBuffer);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(flipped, nullptr);

    Target(plain);
    EXPECT_EQ(State().setup.attachments.size(), 1u);
    ASSERT_FALSE(State().setup.attachments.empty());
    EXPECT_EQ(State().setup.attachments[0].surface, plain);
    // The rectangle lies off centre on purpose: with y 4 and height 8 it flips to 32 - 4 - 8 = 20.
    // One centred in the 32 rows, such as y 12 with height 8, would flip onto itself and prove
    // nothing.
    m_Device->SetViewport(Rect(0, 4, 16, 8));
    EXPECT_TRUE(SameRect(State().dynamicViewport, Rect(0, 4, 16, 8)));
    EXPECT_TRUE(SameRect(State().dynamicScissor, Rect(0, 4, 16, 8))) << "without scissoring the scissor follows the viewport";

    // The same rectangles on a target stored upside down: y becomes 32 - y - height.
    m_Device->SetScissorRect(Rect(2, 10, 4, 6));
    // Neither rectangle is set again after this bind, so the switch itself has to recompute both.
    // The scissor goes from y 10 to 32 - 10 - 6 = 16.
    Target(flipped);
    ASSERT_FALSE(State().setup.attachments.empty());
    EXPECT_EQ(State().setup.attachments[0].surface, flipped);
    EXPECT_TRUE(SameRect(State().dynamicViewport, Rect(0, 20, 16, 8)));
    EXPECT_TRUE(SameRect(State().dynamicScissor, Rect(2, 16, 4, 6)));
    EXPECT_TRUE(SameRect(m_Device->GetStateRecord().GetViewport(), Rect(0, 4, 16, 8))) << "the rectangle as asked is kept";

    // Back on the plain target nothing stays flipped.
    Target(plain);
    // The viewport returns from 20 to 4 and the scissor from 16 to 10, again with no setter called
    // in between.
    EXPECT_TRUE(SameRect(State().dynamicViewport, Rect(0, 4, 16, 8)));
    EXPECT_TRUE(SameRect(State().dynamicScissor, Rect(2, 10, 4, 6)));
    m_Device->DisableScissor();
    EXPECT_FALSE(m_Device->GetStateRecord().IsScissorEnabled());
    // With scissoring off, the scissor drops its own rectangle and takes the viewport's again.
    EXPECT_TRUE(SameRect(State().dynamicScissor, Rect(0, 4, 16, 8)));
}

TEST_F(VulkanDeviceStateRecordTest, TheConstantBuffersTakeTheDevicesUniformAlignment)
{
    const uint32_t alignment = static_cast<uint32_t>(GetVulkanPhysicalDeviceProperties().limits.minUniformBufferOffsetAlignment);
    // A reported limit of 0 is expected to become 1, which leaves offsets as they are; any other
    // limit, say 64, is taken unchanged.
    EXPECT_EQ(m_Device->GetStateRecord().GetConstantBuffers().GetAlignment(), alignment == 0 ? 1u : alignment);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
