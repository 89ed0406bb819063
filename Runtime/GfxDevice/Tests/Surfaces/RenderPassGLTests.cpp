// The base device's render-pass emulation drawing for real: a device of this test backs each
// colour surface with a GL texture in a framebuffer object, binds it for SetRenderTargetsImpl
// and clears with glClear; the pass itself (checks, actions, targets, the clear) is the base's.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Tools/TestSupport/GL/GLTestContext.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The base record must stay the first member: the device casts a RenderSurfaceHandle straight to
// this struct, and that works only while both share one address.
struct FramebufferSurface
{
    RenderSurfaceBase base;
    uint32_t texture;
    uint32_t framebuffer;
};

class FramebufferTargetDevice final : public NullGfxDevice
{
public:
    explicit FramebufferTargetDevice(const test::GLTestFunctions& gl) : m_GL(gl) {}

    // The cast in the platform calls needs room behind the base record for the two GL names, so
    // the size reported is that of the whole struct.
    size_t GetRenderSurfaceRecordSize() override { return sizeof(FramebufferSurface); }
    bool CreateColorSurfacePlatform(RenderSurfaceHandle surface, uint32_t) override
    {
        FramebufferSurface* record = reinterpret_cast<FramebufferSurface*>(surface);
        m_GL.GenTextures(1, &record->texture);
        m_GL.BindTexture(test::gl::kTexture2D, record->texture);
        m_GL.TexParameteri(test::gl::kTexture2D, test::gl::kTextureMinFilter, test::gl::kNearest);
        m_GL.TexParameteri(test::gl::kTexture2D, test::gl::kTextureMagFilter, test::gl::kNearest);
        m_GL.TexImage2D(test::gl::kTexture2D, 0, static_cast<int32_t>(test::gl::kRGBA), surface->width, surface->height, 0, test::gl::kRGBA,
                        test::gl::kUnsignedByte, nullptr);
        m_GL.GenFramebuffers(1, &record->framebuffer);
        m_GL.BindFramebuffer(test::gl::kFramebuffer, record->framebuffer);
        m_GL.FramebufferTexture2D(test::gl::kFramebuffer, test::gl::kColorAttachment0, test::gl::kTexture2D, record->texture, 0);
        // Completeness is read while the framebuffer is still bound, because the check applies to
        // the current binding. The result is the return value, and the test looks for a failure as
        // kSurfaceCreateFailed in the surface's flags.
        const bool complete = m_GL.CheckFramebufferStatus(test::gl::kFramebuffer) == test::gl::kFramebufferComplete;
        m_GL.BindFramebuffer(test::gl::kFramebuffer, 0);
        return complete;
    }
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle surface) override
    {
        FramebufferSurface* record = reinterpret_cast<FramebufferSurface*>(surface);
        // A record with colorSurface 0 is no colour surface and got no GL names from
        // CreateColorSurfacePlatform, so there is nothing to delete.
        if (record->base.colorSurface == 0)
            return;
        m_GL.DeleteFramebuffers(1, &record->framebuffer);
        m_GL.DeleteTextures(1, &record->texture);
    }
    void SetRenderTargetsImpl(const RenderTargetsDesc& setup) override
    {
        NullGfxDevice::SetRenderTargetsImpl(setup);
        const FramebufferSurface* color = setup.colorCount > 0 ? reinterpret_cast<const FramebufferSurface*>(setup.colors[0]) : nullptr;
        // With no colour target, or a null one in slot 0, framebuffer 0 is bound and the viewport
        // stays as it was. Only slot 0 is looked at, so further colour targets are not drawn to.
        m_GL.BindFramebuffer(test::gl::kFramebuffer, color != nullptr ? color->framebuffer : 0);
        if (color != nullptr)
            m_GL.Viewport(0, 0, color->base.width, color->base.height);
        ++bindCount;
    }
    void Clear(GfxClearFlags flags, const ColorRGBA& color, float, uint32_t) override
    {
        // The framebuffers here have a colour attachment only, so a clear without the colour flag
        // does nothing, and the depth and stencil values go unused.
        if ((flags & kGfxClearColor) == 0)
            return;
        m_GL.ClearColor(color.r, color.g, color.b, color.a);
        m_GL.Clear(test::gl::kColorBufferBit);
    }

    int bindCount = 0;

private:
    // Held by reference, so the function table must outlive the device.
    const test::GLTestFunctions& m_GL;
};

class RenderPassGLTest : public test::GLTest
{
};

TEST_F(RenderPassGLTest, AnEmulatedOneSubPassPassClearsItsAttachment)
{
    FramebufferTargetDevice device(gl());
    RenderSurfaceHandle surface =
        device.CreateRenderColorSurface(device.CreateTextureID(), 64, 64, 1, 1, kTexDim2D, kRTFormatARGB32, kSurfaceFlagsNone);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->flags & kSurfaceCreateFailed, 0u) << "the framebuffer is incomplete";

    RenderPassSetup pass;
    pass.attachments.push_back(
        RenderPassAttachmentSetup::Color(surface, kLoadActionClear, kStoreActionKeep, ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f)));
    pass.subPasses.emplace_back().colors.push_back(0);
    device.BeginRenderPass(pass);
    device.EndRenderPass();
    // One sub-pass means one bind at the start of the pass; a second would mean that ending the
    // pass rebinds targets. It also shows that the surface's framebuffer is still the bound one
    // for the comparison below.
    EXPECT_EQ(device.bindCount, 1);

    // 0.25, 0.5, 0.75 and 1.0 stored as 8 bits: round(value x 255).
    const test::GLTestImage expected(64, 64, test::GLTestColor{64, 128, 191, 255});
    EXPECT_TRUE(test::FramebufferMatches(gl(), expected, 0));
    // Ending the pass leaves the surface's framebuffer bound, so the test returns to framebuffer 0
    // before the surface and its GL names are destroyed.
    gl().BindFramebuffer(test::gl::kFramebuffer, 0);
    device.DestroyRenderSurface(surface);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
