// Screen capture over a spy device whose read-back fills a known picture: requests, the file
// (read back by pypng), super-size interleaving with the cameras' sub-pixel shifts, what the
// capture changes and puts back, and the screenshot thread's one-at-a-time writes.
#include "Modules/ScreenCapture/ScreenCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SpyGfxDevice.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// What one read-back saw of the cameras and the sampling state.
struct ReadBack
{
    // One matrix per camera, in the order of the device's camera list.
    std::vector<Matrix4x4f> projections;
    int32_t minimumAniso = 0;
    int32_t maximumAniso = 0;
    float mipBias = 0.0f;
};

// The back buffer is pixel (x, y) = (x, y, 16 + read-back index, 200); CaptureScreenshot
// fails while told to.
class ReadBackDevice : public test::SpyGfxDevice
{
public:
    bool CaptureScreenshot(const RectInt& rect, uint8_t* rgba32) override
    {
        test::SpyGfxDevice::CaptureScreenshot(rect, rgba32);
        // A failing read-back leaves before anything is recorded, so the list counts successful
        // ones only.
        if (fail)
            return false;
        // The reference stays valid because nothing else is appended before the function returns.
        ReadBack& seen = readBacks.emplace_back();
        for (Camera* camera : cameras)
            seen.projections.push_back(camera->GetProjectionMatrix());
        // Read during the call, when the state the frame was rendered with is still in force;
        // after the capture it has been put back.
        Texture::GetGlobalAnisotropicFilteringLimits(seen.minimumAniso, seen.maximumAniso);
        if (watchedTexture != nullptr)
            seen.mipBias = watchedTexture->GetSettings().mipBias;
        for (int32_t y = 0; y < rect.height; ++y)
        {
            for (int32_t x = 0; x < rect.width; ++x)
            {
                // Rows are packed without padding, four bytes per pixel.
                uint8_t* pixel = rgba32 + (static_cast<size_t>(y) * rect.width + x) * 4;
                pixel[0] = static_cast<uint8_t>(x);
                pixel[1] = static_cast<uint8_t>(y);
                // The entry for this read-back is already in the list, hence the - 1: the first
                // gives 16, the fourth 19. The byte wraps from index 240 on, which a capture of
                // super size 16 with its 256 read-backs reaches, so the value tells read-backs
                // apart only in smaller captures.
                pixel[2] = static_cast<uint8_t>(16 + readBacks.size() - 1);
                pixel[3] = 200;
            }
        }
        return true;
    }
    void SetSRGBWrite(bool enabled) override { sRGBWrite = enabled; }
    bool GetSRGBWrite() override { return sRGBWrite; }

    bool fail = false;
    bool sRGBWrite = true;
    std::vector<Camera*> cameras;
    // While null, the recorded mip bias stays 0.
    Texture* watchedTexture = nullptr;
    std::vector<ReadBack> readBacks;
};

// The files the screenshot thread would write, as the paths and sizes it was given.
struct WrittenFile
{
    std::string path;
    int32_t width;
    int32_t height;
    TextureFormat format;
};
// The writers run on the screenshot thread, so their appends to the shared lists are locked. The
// tests read the lists after joining that thread.
std::mutex s_WrittenMutex;
std::vector<WrittenFile> s_Written;
bool RecordFile(const ImageBuffer& image, const String& path)
{
    std::lock_guard<std::mutex> lock(s_WrittenMutex);
    // Path and sizes are copied because the request belongs to the thread, not to this list.
    s_Written.push_back({path.c_str(), image.GetWidth(), image.GetHeight(), image.GetFormat()});
    return true;
}

int s_Renders = 0;
void CountRender(int displayIndex)
{
    EXPECT_EQ(displayIndex, 0);
    ++s_Renders;
}
bool s_RenderingEnabled = true;
bool RenderingEnabled() { return s_RenderingEnabled; }
const ModuleFrameSlots kTestFrame = {.IsFrameRenderingEnabled = &RenderingEnabled, .RenderDisplay = &CountRender};

class ScreenCaptureTest : public test::CameraTestWorld
{
protected:
    void SetUp() override
    {
        test::CameraTestWorld::SetUp();
        // Width and height differ, so swapping them anywhere would show.
        screen.width = 6;
        screen.height = 4;
        SetMainGfxDevice(&device);
        SetBackendGfxDevice(&device);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        device.SetExpectOwnerThread(false);
        m_SavedFrame = GetFrameSlotsInterface();
        SetFrameSlotsInterface(&kTestFrame);
        s_Renders = 0;
        s_RenderingEnabled = true;
        // The records are globals and would otherwise carry over from the test before.
        s_Written.clear();
        // The limits apply to all textures, so they are kept here and put back in TearDown.
        Texture::GetGlobalAnisotropicFilteringLimits(m_MinimumAniso, m_MaximumAniso);
    }
    void TearDown() override
    {
        // First of all, since the thread may still be inside the test's file writer, which the
        // next line replaces.
        ScreenCapture::WaitForCaptureThread();
        ScreenCapture::SetFileWriterForTesting(nullptr);
        for (Texture2D* texture : m_Textures)
            Object::Delete(texture);
        Texture::SetGlobalAnisotropicFilteringLimits(m_MinimumAniso, m_MaximumAniso);
        SetFrameSlotsInterface(m_SavedFrame);
        // The device is a member of the fixture, so the global pointers to it are cleared before
        // it is destroyed.
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
        test::CameraTestWorld::TearDown();
    }
    // Makes a registered 8 x 8 texture and keeps it in m_Textures, so a test must not delete it
    // itself.
    Texture2D* MakeTexture(bool mipmaps)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, mipmaps ? kTexture2DCreateMipmaps : kTexture2DCreateNone, 1, -1, 0));
        m_Textures.push_back(texture);
        return texture;
    }

    ReadBackDevice device;
    test::TempFolder folder;

private:
    const ModuleFrameSlots* m_SavedFrame = nullptr;
    int32_t m_MinimumAniso = 0;
    int32_t m_MaximumAniso = 0;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(ScreenCaptureTest, ARequestedScreenshotIsAnRGBPngOfTheBackBufferTopRowFirst)
{
    const std::string path = folder.Join("shot.png");
    ScreenCapture::RequestScreenshot(path.c_str(), 1);
    EXPECT_TRUE(ScreenCapture::IsScreenshotRequested());
    // Taking the request clears it at once; the file may still be being written when the hook
    // returns.
    ScreenCapture::FrameHook();
    EXPECT_FALSE(ScreenCapture::IsScreenshotRequested());
    ScreenCapture::WaitForCaptureThread();
    EXPECT_EQ(s_Renders, 0) << "a plain capture reads the frame already rendered";

    const std::string raw = folder.Join("shot.raw");
    const std::string header = test::CommandOutput("/usr/bin/python3 " MORIX_IMAGECODECS_TEST_FIXTURES "/read_png.py " + path + " " + raw);
    ASSERT_EQ(header, "6 4 2 8\n");
    const std::string rows = test::TempFolder::ReadFile(raw);
    // Three bytes per pixel, 72 in all: an alpha channel would make it 96.
    ASSERT_EQ(rows.size(), 6u * 4u * 3u);
    int mismatches = 0;
    for (int fileRow = 0; fileRow < 4; ++fileRow)
    {
        for (int x = 0; x < 6; ++x)
        {
            // The device wrote x into red and y into green, so file row 0 must hold green 3 and
            // file row 3 green 0. Blue is 16 because this is the first read-back.
            const uint8_t* pixel = reinterpret_cast<const uint8_t*>(rows.data()) + (fileRow * 6 + x) * 3;
            // Back-buffer row 0 is the bottom of the picture.
            mismatches += pixel[0] != x || pixel[1] != 3 - fileRow || pixel[2] != 16;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(ScreenCaptureTest, TheSuperSizeOfAFileRequestIsClampedAndASecondRequestReplacesTheFirst)
{
    // The recorder keeps sizes only, so the largest case, 96 x 64 pixels, is not encoded or
    // stored.
    ScreenCapture::SetFileWriterForTesting(&RecordFile);
    struct Case
    {
        int32_t superSize;
        int32_t factor;
    };
    // Negative sizes, 0 and 1 all give the plain 6 x 4 picture, and 40 is cut to 16.
    for (const Case& c : {Case{-5, 1}, Case{0, 1}, Case{1, 1}, Case{3, 3}, Case{40, 16}})
    {
        SCOPED_TRACE(c.superSize);
        s_Written.clear();
        // Asks for super size 2, which no case below expects, so a size left over from the
        // replaced request would show as 12 x 8.
        ScreenCapture::RequestScreenshot("first.png", 2);
        ScreenCapture::RequestScreenshot("second.png", c.superSize);
        ScreenCapture::TakePendingScreenshot();
        // Finds nothing pending and must not write a second file, which the count below checks.
        ScreenCapture::TakePendingScreenshot();
        ScreenCapture::WaitForCaptureThread();
        ASSERT_EQ(s_Written.size(), 1u);
        // Searched for instead of compared, because the request resolves the path and may have put
        // a folder before the name.
        EXPECT_NE(s_Written[0].path.find("second.png"), std::string::npos);
        EXPECT_EQ(s_Written[0].path.find("first.png"), std::string::npos);
        EXPECT_EQ(s_Written[0].width, 6 * c.factor);
        EXPECT_EQ(s_Written[0].height, 4 * c.factor);
        // The file carries no alpha.
        EXPECT_EQ(s_Written[0].format, kTexFormatRGB24);
    }
}

TEST_F(ScreenCaptureTest, NothingIsTakenWhileFramesAreNotRendered)
{
    ScreenCapture::SetFileWriterForTesting(&RecordFile);
    s_RenderingEnabled = false;
    ScreenCapture::RequestScreenshot("idle.png", 0);
    ScreenCapture::FrameHook();
    // The hook leaves the request pending while rendering is off, and the next hook with rendering
    // on takes it.
    EXPECT_TRUE(ScreenCapture::IsScreenshotRequested());
    s_RenderingEnabled = true;
    ScreenCapture::FrameHook();
    ScreenCapture::WaitForCaptureThread();
    EXPECT_EQ(s_Written.size(), 1u);
}

TEST_F(ScreenCaptureTest, AFailedReadBackIsLoggedAndDropsTheRequest)
{
    ScreenCapture::SetFileWriterForTesting(&RecordFile);
    device.fail = true;
    test::LogCapture log;
    ScreenCapture::RequestScreenshot("lost.png", 1);
    ScreenCapture::TakePendingScreenshot();
    EXPECT_TRUE(log.Contains("Failed to capture screen shot"));
    // The request is gone although no picture was taken, so a broken read-back is not tried again
    // each frame.
    EXPECT_FALSE(ScreenCapture::IsScreenshotRequested());
    // Cleared, so that the message checked next can only come from the texture variant.
    log.Clear();
    EXPECT_EQ(ScreenCapture::CaptureScreenshotAsTexture(1), nullptr);
    EXPECT_TRUE(log.Contains("Failed to capture screen shot"));
    ScreenCapture::WaitForCaptureThread();
    EXPECT_TRUE(s_Written.empty());
}

// A file's missing folders are made, as the log file's are; a file that still cannot be stored
// is logged with its path and the system's reason, found out here with the same calls.
TEST_F(ScreenCaptureTest, MissingFoldersAreMadeAndAFileThatCannotBeStoredSaysWhy)
{
    // Three folder levels are missing, so making just the last one would not be enough.
    const std::string made = folder.Join("no/such/folder/shot.png");
    const std::string plainFile = folder.Join("plain");
    std::FILE* plain = std::fopen(plainFile.c_str(), "w");
    ASSERT_NE(plain, nullptr);
    std::fclose(plain);
    // procfs takes no new folders, even from root, so this case also fails where the tests run
    // with full rights.
    const std::string nowhere = "/proc/morix-no-such-folder";
    ASSERT_NE(::mkdir(nowhere.c_str(), 0777), 0);
    // Read straight after the failing call, before another library call can overwrite errno.
    const std::string cannotMake = std::strerror(errno);
    // The parent of this path is a plain file, so opening it fails without any folder being
    // missing.
    std::FILE* underFile = std::fopen((plainFile + "/shot.png").c_str(), "w");
    ASSERT_EQ(underFile, nullptr);
    const std::string cannotOpen = std::strerror(errno);
    struct Case
    {
        std::string path;
        std::string error; // empty: written
    };
    // The second case gets past the folder step and fails at the open, so its message has the
    // reason alone. The third fails while making the folder, and its message names that folder
    // too.
    const Case cases[] = {
        {made, ""},
        {plainFile + "/shot.png", "Failed to store screen shot (" + plainFile + "/shot.png): " + cannotOpen},
        {nowhere + "/shot.png",
         "Failed to store screen shot (" + nowhere + "/shot.png): the folder " + nowhere + " cannot be made: " + cannotMake},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // A new capture for each case, so a message from the case before cannot satisfy this one.
        test::LogCapture log;
        ScreenCapture::RequestScreenshot(c.path.c_str(), 1);
        ScreenCapture::TakePendingScreenshot();
        // Joined before the log and the file are looked at: the outcome of the write is not known
        // earlier.
        ScreenCapture::WaitForCaptureThread();
        if (c.error.empty())
        {
            EXPECT_FALSE(log.Contains("Failed to store screen shot"));
            std::FILE* written = std::fopen(c.path.c_str(), "rb");
            ASSERT_NE(written, nullptr);
            unsigned char signature[8] = {};
            EXPECT_EQ(std::fread(signature, 1, sizeof(signature), written), sizeof(signature));
            std::fclose(written);
            // Only the first four signature bytes are compared. The escape ends after 89, because
            // P is not a hexadecimal digit.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(signature), 4), "\x89PNG");
        }
        else
            EXPECT_TRUE(log.Contains(c.error));
    }
}

// Slow writes: each records when it began and ended.
std::atomic<int> s_Clock{0};
std::vector<std::pair<int, int>> s_WriteSpans;
bool SlowWrite(const ImageBuffer&, const String&)
{
    // Ticks give an order without relying on real time. Writes one after the other give pairs such
    // as (1, 2) and (3, 4); overlapping ones give (1, 3) and (2, 4), whose first end is not before
    // the second begin.
    const int begin = ++s_Clock;
    // Long enough for the second capture to begin while this write is still going on, if nothing
    // held it back.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const int end = ++s_Clock;
    std::lock_guard<std::mutex> lock(s_WrittenMutex);
    s_WriteSpans.emplace_back(begin, end);
    return true;
}

TEST_F(ScreenCaptureTest, ASecondCaptureWaitsForThePreviousFile)
{
    ScreenCapture::SetFileWriterForTesting(&SlowWrite);
    s_WriteSpans.clear();
    ScreenCapture::RequestScreenshot("one.png", 1);
    ScreenCapture::TakePendingScreenshot();
    ScreenCapture::RequestScreenshot("two.png", 1);
    // Has to wait here for the first write to end before it starts its own.
    ScreenCapture::TakePendingScreenshot();
    ScreenCapture::WaitForCaptureThread();
    ASSERT_EQ(s_WriteSpans.size(), 2u);
    EXPECT_LT(s_WriteSpans[0].second, s_WriteSpans[1].first) << "the writes overlapped";
}

TEST_F(ScreenCaptureTest, ASuperSizedCaptureInterleavesShiftedRendersAndPutsEverythingBack)
{
    Camera& perspective = MakeCamera("perspective");
    Camera& orthographic = MakeCamera("orthographic", 1.0f);
    orthographic.SetOrthographic(true);
    // Half the screen width, so this camera is 3 pixels wide and the other 6. The same sub-pixel
    // step is then a different clip-space shift for each, and using the screen's width for both
    // would fail.
    const Rectf viewport(0.0f, 0.0f, 0.5f, 1.0f);
    perspective.SetNormalizedViewportRect(viewport);
    device.cameras = {&perspective, &orthographic};
    Texture2D* mipmapped = MakeTexture(true);
    Texture2D* single = MakeTexture(false);
    // A bias other than 0 on a texture without mipmaps, so that resetting it to 0 afterwards would
    // be noticed.
    single->GetSettingsForWrite().mipBias = 0.25f;
    device.watchedTexture = mipmapped;
    const Matrix4x4f perspectiveBefore = perspective.GetProjectionMatrix();
    const Matrix4x4f orthographicBefore = orthographic.GetProjectionMatrix();
    // Neither value is the 16 of the capture, so both the change and the return to them can be
    // seen.
    Texture::SetGlobalAnisotropicFilteringLimits(1, 4);
    device.sRGBWrite = true;

    const int32_t s = 2;
    ImageBuffer image;
    ASSERT_TRUE(ScreenCapture::CaptureScreenToImage(s, image));
    ASSERT_EQ(image.GetWidth(), 12);
    ASSERT_EQ(image.GetHeight(), 8);
    EXPECT_EQ(image.GetFormat(), kTexFormatRGBA32);
    EXPECT_EQ(s_Renders, 4);
    ASSERT_EQ(device.readBacks.size(), 4u);

    // Read-back k = row i * s + column j lands on every (c s + j, r s + i).
    int mismatches = 0;
    for (int32_t y = 0; y < 8; ++y)
    {
        for (int32_t x = 0; x < 12; ++x)
        {
            const uint8_t* pixel = image.GetRow(y) + x * 4;
            // Pixel (5, 2) is source pixel (2, 1) of read-back 0 * 2 + 1 = 1, so it must be (2, 1,
            // 17, 200).
            const int k = (y % s) * s + (x % s);
            mismatches += pixel[0] != x / s || pixel[1] != y / s || pixel[2] != 16 + k || pixel[3] != 200;
        }
    }
    EXPECT_EQ(mismatches, 0);

    const Rectf perspectivePixels = perspective.GetPixelRect();
    const Rectf orthographicPixels = orthographic.GetPixelRect();
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        const int i = k / s;
        const int j = k % s;
        const ReadBack& seen = device.readBacks[k];
        // Clip space is 2 wide, so a pixel is 1 / (0.5 * width) of it. For j = 0 the shift is -0.5
        // / 1.5 = -0.333 here and -0.5 / 3 = -0.167 for the orthographic camera; for j = 1 it is 0
        // for both.
        const float dxPerspective = (static_cast<float>(j) / s - 0.5f) / (0.5f * perspectivePixels.width);
        const float dyPerspective = (static_cast<float>(i) / s - 0.5f) / (0.5f * perspectivePixels.height);
        const float dxOrthographic = (static_cast<float>(j) / s - 0.5f) / (0.5f * orthographicPixels.width);
        const float dyOrthographic = (static_cast<float>(i) / s - 0.5f) / (0.5f * orthographicPixels.height);
        // In a perspective projection w is -z. An offset added in the third column is multiplied
        // by z and divided by -z, so it moves the picture by -dx at every depth.
        EXPECT_FLOAT_EQ(seen.projections[0].Get(0, 2), perspectiveBefore.Get(0, 2) + dxPerspective);
        EXPECT_FLOAT_EQ(seen.projections[0].Get(1, 2), perspectiveBefore.Get(1, 2) + dyPerspective);
        EXPECT_FLOAT_EQ(seen.projections[0].Get(0, 3), perspectiveBefore.Get(0, 3));
        // Here w is 1 and the offset belongs in the fourth column. It is subtracted, so the
        // picture moves by -dx as it does for the perspective camera.
        EXPECT_FLOAT_EQ(seen.projections[1].Get(0, 3), orthographicBefore.Get(0, 3) - dxOrthographic);
        EXPECT_FLOAT_EQ(seen.projections[1].Get(1, 3), orthographicBefore.Get(1, 3) - dyOrthographic);
        EXPECT_FLOAT_EQ(seen.projections[1].Get(0, 2), orthographicBefore.Get(0, 2));
        EXPECT_EQ(seen.minimumAniso, 16);
        EXPECT_EQ(seen.maximumAniso, 16);
        // For super size 2 this is -1 - 1 = -2, on top of the texture's own bias of 0.
        EXPECT_FLOAT_EQ(seen.mipBias, -std::log2(2.0f) - 1.0f);
    }

    // All put back.
    int32_t minimum = 0;
    int32_t maximum = 0;
    Texture::GetGlobalAnisotropicFilteringLimits(minimum, maximum);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 4);
    EXPECT_FLOAT_EQ(mipmapped->GetSettings().mipBias, 0.0f);
    EXPECT_FLOAT_EQ(single->GetSettings().mipBias, 0.25f);
    // Equal matrices would not show this: a camera left with a matrix set by hand could hold the
    // same values and yet no longer follow its own settings.
    EXPECT_TRUE(perspective.IsProjectionImplicit());
    EXPECT_TRUE(orthographic.IsProjectionImplicit());
    EXPECT_EQ(perspective.GetNormalizedViewportRect(), viewport);
    EXPECT_EQ(perspective.GetProjectionMatrix(), perspectiveBefore);
    EXPECT_TRUE(device.sRGBWrite);
    image.Free();
}

TEST_F(ScreenCaptureTest, TheTextureVariantIsAnRGBA32TextureOfTheScreenNotYetUploaded)
{
    Texture2D* texture = ScreenCapture::CaptureScreenshotAsTexture(1);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_EQ(texture->GetDataWidth(), 6);
    EXPECT_EQ(texture->GetDataHeight(), 4);
    EXPECT_FALSE(texture->HasMipMap());
    EXPECT_FALSE(texture->IsUploaded());
    EXPECT_NE(texture->GetInstanceID(), 0);
    const uint8_t* texels = texture->GetImageData()->GetData();
    // Texel (5, 2) starts at byte (2 * 6 + 5) * 4 = 68. Its green is 2, so the rows keep the order
    // of the read-back, bottom row first, unlike those of the file.
    EXPECT_EQ(texels[(2 * 6 + 5) * 4 + 0], 5);
    EXPECT_EQ(texels[(2 * 6 + 5) * 4 + 1], 2);
    EXPECT_EQ(texels[(2 * 6 + 5) * 4 + 3], 200);
    // The texture belongs to the caller, and TearDown deletes only those from MakeTexture.
    Object::Delete(texture);

    // Above 16 the factor is 16.
    Texture2D* large = ScreenCapture::CaptureScreenshotAsTexture(40);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->GetDataWidth(), 6 * 16);
    Object::Delete(large);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
