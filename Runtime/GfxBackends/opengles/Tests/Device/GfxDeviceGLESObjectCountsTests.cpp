// The driver objects the OpenGL device counts on llvmpipe: each kind made through the device
// or its GLApi moves its count by one, and its release brings every count back.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceObjectCounts.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GfxBackends/opengles/Tests/GfxDeviceGLESFixture.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class GfxDeviceGLESObjectCountsTest : public test::GfxDeviceGLESFixture
{
protected:
    GfxDeviceObjectSnapshot Counts() { return m_Device->GetObjectCounts().Snapshot(); }

    // Makes one object, checks that its kind went up by one, releases it and checks that every
    // count is back.
    void CheckKind(const char* what, GfxDeviceObjectKind kind, const std::function<std::function<void()>()>& make)
    {
        SCOPED_TRACE(what);
        const GfxDeviceObjectSnapshot before = Counts();
        std::function<void()> release = make();
        EXPECT_EQ(Counts()[kind], before[kind] + 1) << Counts().Difference(before).c_str();
        release();
        EXPECT_TRUE(Counts() == before) << Counts().Difference(before).c_str();
    }
};

TEST_F(GfxDeviceGLESObjectCountsTest, EachKindMadeAndReleasedReturnsEveryCount)
{
    GfxDevice& device = *m_Device;
    const std::vector<uint8_t> texels(4 * 4 * 4, 200);
    CheckKind("texture", GfxDeviceObjectKind::Texture, [&] {
        const TextureID id = device.CreateTextureID();
        GfxTextureUpload upload;
        upload.data = texels.data();
        upload.dataSize = texels.size();
        upload.width = upload.height = 4;
        upload.depth = upload.mipCount = 1;
        upload.format = kFormatRGBA8_UNorm;
        device.UploadTexture2D(id, upload);
        // A second upload into the same texture reuses its object.
        device.UploadTexture2D(id, upload);
        return std::function<void()>([&device, id] { device.DeleteTexture(id); });
    });
    CheckKind("buffer", GfxDeviceObjectKind::Buffer, [&] {
        GfxBufferDesc desc;
        desc.size = 256;
        GfxBuffer* buffer = device.CreateBuffer(desc, nullptr);
        return std::function<void()>([&device, buffer] { device.DeleteBuffer(buffer); });
    });
    CheckKind("render target", GfxDeviceObjectKind::RenderTarget, [&] {
        RenderSurfaceHandle surface =
            device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, 1, kTexDim2D, 0, kSurfaceFlagsNone);
        return std::function<void()>([&device, surface] { device.DestroyRenderSurface(surface); });
    });
    if (Api().GetGLCapabilities().hasSamplerObjects)
    {
        CheckKind("sampler", GfxDeviceObjectKind::Sampler, [&] {
            GLuint sampler = Api().CreateSampler(1, 0, 0, 0, 1);
            return std::function<void()>([this, sampler]() mutable { Api().DeleteSampler(sampler); });
        });
    }
    // Fence syncs need OpenGL ES 3 or the core profile.
    if (!IsES2())
    {
        CheckKind("fence", GfxDeviceObjectKind::Fence, [&] {
            GLsync sync = Api().FenceSync();
            return std::function<void()>([this, sync] { Api().DeleteSync(sync); });
        });
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
