// The device objects the null device counts by kind: each kind's creation and release, the
// calls that must not count (a second upload of one texture, a release of what was never
// made, the back buffer), and the text a leak check prints.
#include "Runtime/GfxDevice/Base/GfxDeviceObjectCounts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One row of the table: make builds an object on the device it is given and returns a closure that
// holds that device by reference and the object by value, so the closure must run while the device
// is alive.
struct KindCase
{
    const char* name;
    GfxDeviceObjectKind kind;
    // Makes one object and answers the call that releases it.
    std::function<std::function<void()>(GfxDevice&)> make;
};

// Each row gets a device of its own, so the totals at the end are exact: one created, one
// released. Live counts are compared with a snapshot taken before the object was made, so the
// other kinds need not start at zero.
TEST(GfxDeviceObjectCounts, TheNullDeviceCountsEachKindFromCreationToRelease)
{
    const KindCase cases[] = {
        {"program", GfxDeviceObjectKind::Program,
         [](GfxDevice& device) {
             GpuProgramCreateInfo info;
             const uint8_t code[4] = {1, 2, 3, 4};
             GpuProgram* program = device.CreateGpuProgram(kGpuProgramTypeSPIRV, code, sizeof(code), info);
             return std::function<void()>([&device, program] { device.DestroyGpuProgram(program); });
         }},
        {"buffer", GfxDeviceObjectKind::Buffer,
         [](GfxDevice& device) {
             GfxBufferDesc desc;
             desc.size = 64;
             GfxBuffer* buffer = device.CreateBuffer(desc, nullptr);
             return std::function<void()>([&device, buffer] { device.DeleteBuffer(buffer); });
         }},
        {"texture", GfxDeviceObjectKind::Texture,
         [](GfxDevice& device) {
             // Creating the id alone counts nothing; the upload is what makes the texture, so both
             // calls are needed for the count to rise by one.
             const TextureID id = device.CreateTextureID();
             device.UploadTexture2D(id, GfxTextureUpload());
             return std::function<void()>([&device, id] { device.DeleteTexture(id); });
         }},
        {"cube texture", GfxDeviceObjectKind::Texture,
         [](GfxDevice& device) {
             const TextureID id = device.CreateTextureID();
             device.UploadTextureCube(id, GfxTextureUpload());
             return std::function<void()>([&device, id] { device.DeleteTexture(id); });
         }},
        {"color target", GfxDeviceObjectKind::RenderTarget,
         [](GfxDevice& device) {
             RenderSurfaceHandle surface = device.CreateRenderColorSurface(device.CreateTextureID(), 8, 8, 1, 1, kTexDim2D, 0, kSurfaceFlagsNone);
             return std::function<void()>([&device, surface] { device.DestroyRenderSurface(surface); });
         }},
        {"depth target", GfxDeviceObjectKind::RenderTarget,
         [](GfxDevice& device) {
             RenderSurfaceHandle surface = device.CreateRenderDepthSurface(device.CreateTextureID(), 8, 8, 1, 1, kTexDim2D, 0, kSurfaceFlagsNone);
             return std::function<void()>([&device, surface] { device.DestroyRenderSurface(surface); });
         }},
    };
    for (const KindCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        NullGfxDevice device;
        const GfxDeviceObjectSnapshot before = device.GetObjectCounts().Snapshot();
        std::function<void()> release = c.make(device);
        GfxDeviceObjectSnapshot made = device.GetObjectCounts().Snapshot();
        EXPECT_EQ(made[c.kind], before[c.kind] + 1);
        // Puts the tested kind back to its earlier value, so that the comparison below fails only
        // when some other kind has moved.
        made.live[static_cast<int>(c.kind)] = before[c.kind];
        EXPECT_TRUE(made == before) << "another kind moved: " << made.Difference(before).c_str();
        release();
        EXPECT_TRUE(device.GetObjectCounts().Snapshot() == before) << device.GetObjectCounts().Snapshot().Difference(before).c_str();
        // Totals are not lowered by a release, unlike the live count: after one round the live
        // count is back at its start while both totals stand at 1.
        EXPECT_EQ(device.GetObjectCounts().Created(c.kind), 1);
        EXPECT_EQ(device.GetObjectCounts().Released(c.kind), 1);
    }
}

TEST(GfxDeviceObjectCounts, ReuploadsUnknownReleasesAndTheBackBufferDoNotCount)
{
    NullGfxDevice device;
    const TextureID id = device.CreateTextureID();
    device.UploadTexture2D(id, GfxTextureUpload());
    // A second upload and a sub-rectangle upload to the same id reuse the counted texture, so the
    // live count is still 1 after three calls.
    device.UploadTexture2D(id, GfxTextureUpload());
    device.UploadTextureSubData2D(id, GfxTextureUpload(), RectInt(0, 0, 1, 1));
    EXPECT_EQ(device.GetObjectCounts().Live(GfxDeviceObjectKind::Texture), 1);
    device.DeleteTexture(id);
    // Only the first delete finds a counted texture; the repeat and the fresh id that was never
    // uploaded change nothing, hence one release in total below.
    device.DeleteTexture(id);
    device.DeleteTexture(device.CreateTextureID());
    // An upload to id 0 is not counted either, so the live count stays 0.
    device.UploadTexture2D(0, GfxTextureUpload());
    EXPECT_EQ(device.GetObjectCounts().Live(GfxDeviceObjectKind::Texture), 0);
    EXPECT_EQ(device.GetObjectCounts().Released(GfxDeviceObjectKind::Texture), 1);

    device.DestroyGpuProgram(nullptr);
    device.DeleteBuffer(nullptr);
    device.DestroyRenderSurface(nullptr);
    // The back buffer's surface is not among the counted targets, so handing it to the release
    // call must not take the render target count below zero.
    device.DestroyRenderSurface(device.GetBackBufferColorSurface());
    const GfxDeviceObjectSnapshot after = device.GetObjectCounts().Snapshot();
    for (int kind = 0; kind < kGfxDeviceObjectKindCount; ++kind)
        EXPECT_EQ(after.live[kind], 0) << GfxDeviceObjectKindName(static_cast<GfxDeviceObjectKind>(kind));
}

// A leak check names the kind and both counts; the quit line names every kind.
TEST(GfxDeviceObjectCounts, TheTextsNameTheKindsAndTheirCounts)
{
    GfxDeviceObjectCounts counts;
    counts.NoteCreated(GfxDeviceObjectKind::Buffer, 3);
    counts.NoteCreated(GfxDeviceObjectKind::Sampler);
    const GfxDeviceObjectSnapshot before = counts.Snapshot();
    counts.NoteCreated(GfxDeviceObjectKind::Buffer);
    counts.NoteReleased(GfxDeviceObjectKind::Sampler);
    const GfxDeviceObjectSnapshot after = counts.Snapshot();
    // Difference lists only the kinds that changed: 3 buffers plus 1 give 4, and the one sampler
    // is released to 0. Two equal snapshots give an empty text, while Format also prints the kinds
    // at zero.
    EXPECT_STREQ(after.Difference(before).c_str(), "buffers 3 -> 4 (+1), samplers 1 -> 0 (-1)");
    EXPECT_STREQ(before.Difference(before).c_str(), "");
    EXPECT_STREQ(after.Format().c_str(), "programs 0, buffers 4, textures 0, render targets 0, samplers 0, fences 0");
    // Counts outside the kinds, and negative amounts, change nothing.
    counts.NoteCreated(GfxDeviceObjectKind::Count);
    counts.NoteReleased(GfxDeviceObjectKind::Buffer, -5);
    EXPECT_TRUE(counts.Snapshot() == after);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
