// WebCamTexture against the in-process capture device: the camera list (capabilities, equal
// card names, device nodes past a gap), the negotiation (size written back, the busy retry,
// the RGB32 fall-back, fewer buffers, a shrunk size, a padded row), the frames converted against
// a NumPy model of the YUYV conversion, short frames given back unshown, and stop and play
// again. A kernel device is not needed: no test here touches one.
#include "Runtime/GraphicsAssets/Textures/WebCamTexture.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Tests/Fixtures/VideoTextureTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TestCaptureDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A file that cannot be opened gives an empty vector, not an error. The callers' checks on the
// number of frames then catch a tool that wrote nothing.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The stream is a temporary that is closed at the end of the statement, so the file is complete
// before another program is started to read it.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Frames of ffmpeg's testsrc2 in the pixel format ("yuyv422" or "bgra"), each padded to rows
// of the stride.
std::vector<std::vector<uint8_t>> TestSourceFrames(const test::TempFolder& folder, int width, int height, const char* pixelFormat,
                                                   size_t bytesPerPixel, size_t stride, int count)
{
    // The pixel format is part of the name, which keeps the two kinds of frames apart. A second
    // run with the same format overwrites the file.
    const std::string path = folder.Join(std::string("frames.") + pixelFormat);
    // The command's output is not looked at. If ffmpeg fails, fewer frames come back, and the
    // tests notice that by count.
    test::CommandOutput("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
                        ":rate=30 -frames:v " + std::to_string(count) + " -pix_fmt " + pixelFormat + " -f rawvideo -y '" + path + "' 2>&1");
    const std::vector<uint8_t> bytes = ReadAll(path);
    const size_t row = static_cast<size_t>(width) * bytesPerPixel;
    const size_t frame = row * static_cast<size_t>(height);
    std::vector<std::vector<uint8_t>> frames;
    // Takes whole frames only and ignores a cut-off tail. One 640 x 480 YUYV frame is 640 * 2 *
    // 480 = 614400 bytes.
    for (size_t at = 0; at + frame <= bytes.size(); at += frame)
    {
        // The filler is not zero, so a conversion that read padding as pixels would show a wrong
        // picture. With 320 pixels and a stride of 704, each row has 640 bytes of picture and 64
        // of filler.
        std::vector<uint8_t> padded(stride * static_cast<size_t>(height), 0xA5);
        for (int y = 0; y < height; ++y)
            std::memcpy(padded.data() + stride * static_cast<size_t>(y), bytes.data() + at + row * static_cast<size_t>(y), row);
        frames.push_back(std::move(padded));
    }
    return frames;
}

// The NumPy model's pictures of the frames, one ARGB32 buffer each.
std::vector<std::vector<uint8_t>> ModelPictures(const test::TempFolder& folder, const std::vector<std::vector<uint8_t>>& frames, int width,
                                                int height, size_t stride)
{
    // The model reads all frames from one file, one after another with their padding, and is given
    // the stride to find the rows.
    std::vector<uint8_t> all;
    for (const std::vector<uint8_t>& frame : frames)
        all.insert(all.end(), frame.begin(), frame.end());
    WriteAll(folder.Join("model.yuyv"), all);
    test::RunPythonFixture(
        MORIX_YUYV_PICTURE_REFERENCE,
        {folder.Join("model.yuyv"), std::to_string(width), std::to_string(height), std::to_string(stride), folder.Join("model.argb")}, "");
    const std::vector<uint8_t> bytes = ReadAll(folder.Join("model.argb"));
    // The model's pictures have 4 bytes per pixel and no row padding, whatever the stride of the
    // input was.
    const size_t picture = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
    std::vector<std::vector<uint8_t>> pictures;
    for (size_t at = 0; at + picture <= bytes.size(); at += picture)
        pictures.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + picture));
    return pictures;
}

// Fixture that puts a video-capable graphics device and an in-process capture device around each
// test. Tests add cameras to the capture device, make textures with Make, and move frames along by
// hand: Capture fills a buffer, Update fetches it. Textures are owned here and deleted in
// TearDown.
class WebCamTextureTest : public test::TextureTest
{
protected:
    void SetUp() override
    {
        test::TextureTest::SetUp();
        // The base class has set up its own device by now, so the replacement has to come after
        // its SetUp.
        SetMainGfxDevice(&video);
        SetBackendGfxDevice(&video);
        // The camera list outlives a single texture. Without this a test could see the cameras of
        // the one before.
        WebCamTexture::ForgetCamerasForTests();
    }
    void TearDown() override
    {
        // The textures go first, while the video device is still installed and the capture device
        // still exists. Only then is the base class's device put back for its own TearDown.
        for (WebCamTexture* texture : m_Made)
            Object::Delete(texture);
        m_Made.clear();
        WebCamTexture::ForgetCamerasForTests();
        SetMainGfxDevice(&device);
        SetBackendGfxDevice(&device);
        test::TextureTest::TearDown();
    }
    // Makes a registered texture by the object system's steps: produce, reset, awake, then the
    // request. An empty name picks the default camera, and 0 x 0 leaves the size to the device.
    WebCamTexture* Make(const char* name, int32_t width, int32_t height)
    {
        auto* texture = static_cast<WebCamTexture*>(ProduceObject(
            WebCamTexture::GetStaticTypeRecord(), WebCamTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        texture->Reset();
        texture->AwakeFromLoad(kAwakeModeClone);
        texture->SetRequestedWidth(width);
        texture->SetRequestedHeight(height);
        texture->SetDeviceName(name[0] != '\0' ? String(name) : texture->GetDefaultDeviceName());
        m_Made.push_back(texture);
        return texture;
    }
    // Copies the picture the texture holds now, at the accepted size and not the requested one.
    // The texture must be open, since the image buffer is null after Stop.
    static std::vector<uint8_t> Picture(const WebCamTexture& texture)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(texture.GetImageBuffer());
        return std::vector<uint8_t>(bytes, bytes + static_cast<size_t>(texture.GetDataWidth()) * texture.GetDataHeight() * 4u);
    }
    // Passing true looks for the devices again, which is needed after cameras were added.
    static std::vector<std::string> Names(bool refresh)
    {
        std::vector<std::string> names;
        for (const WebCamDeviceEntry& entry : WebCamTexture::GetDeviceList(refresh))
            names.emplace_back(entry.name.c_str());
        return names;
    }

    test::VideoTextureDevice video;
    test::TestCaptureDevice capture;
    test::TempFolder folder;
    std::vector<WebCamTexture*> m_Made;
};

TEST_F(WebCamTextureTest, WithoutCamerasTheListIsEmptyAndTheNameSaysSo)
{
    EXPECT_TRUE(Names(true).empty());
    EXPECT_EQ(std::string(WebCamTexture::GetFirstDeviceName().c_str()), "no camera available.");
    // With no camera the default name matches no device, so Play must leave the texture neither
    // running nor playing.
    WebCamTexture* texture = Make("", 0, 0);
    texture->Play();
    EXPECT_FALSE(texture->IsRunning());
    EXPECT_FALSE(texture->IsPlaying());
}

TEST_F(WebCamTextureTest, TheListHoldsStreamingCamerasInPathOrderWithEqualNamesCounted)
{
    // The cameras are added out of order on purpose: video5 comes before video3, and video7 before
    // video6. The list must follow the paths, not the order of adding.
    capture.AddCamera("video2", "Desk Cam");
    capture.AddCamera("video5", "Desk Cam"); // past a gap: video3 and video4 do not exist
    capture.AddCamera("video3", "Grabber").streaming = false;
    capture.AddCamera("video4", "Broken").queryFails = true;
    capture.AddCamera("video7", "Desk Cam");
    capture.AddCamera("video6", "Side Cam");
    test::LogCapture log;
    // A taken name gets a counter. video5 meets "Desk Cam" and becomes "Desk Cam 1"; video7 meets
    // both of these in turn and ends as "Desk Cam 1 2". video3 and video4 are left out.
    EXPECT_EQ(Names(true), (std::vector<std::string>{"Desk Cam", "Desk Cam 1", "Side Cam", "Desk Cam 1 2"}));
    EXPECT_TRUE(log.Contains("Camera 2: Desk Cam (/dev/video2)"));
    // The log shows the node's number and the plain card name, not the name with its counter.
    EXPECT_TRUE(log.Contains("Camera 5: Desk Cam (/dev/video5)"));
    EXPECT_FALSE(log.Contains("Grabber")) << "no streaming, not listed";
    EXPECT_TRUE(log.Contains("Error querying /dev/video4: "));
    EXPECT_EQ(capture.OpenDescriptors(), 0) << "every probe closes its device";
    EXPECT_EQ(std::string(WebCamTexture::GetFirstDeviceName().c_str()), "Desk Cam");

    // The plain card name opens the first; a listed name with its counter opens its own camera.
    WebCamTexture* first = Make("Desk Cam", 320, 240);
    WebCamTexture* second = Make("Desk Cam 1", 320, 240);
    first->Play();
    second->Play();
    EXPECT_TRUE(first->IsPlaying());
    EXPECT_TRUE(second->IsPlaying());
    // Two open descriptors after both calls show that the second name did not lead back to the
    // first camera.
    EXPECT_EQ(capture.OpenDescriptors(), 2);
    WebCamTexture* unknown = Make("No Such Cam", 320, 240);
    unknown->Play();
    EXPECT_FALSE(unknown->IsRunning());
}

TEST_F(WebCamTextureTest, YUYVFramesConvertAsTheModelAndEachNewFrameIsShown)
{
    test::CaptureCamera& camera = capture.AddCamera("video0", "Test Camera");
    camera.frames = TestSourceFrames(folder, 640, 480, "yuyv422", 2, 640 * 2, 3);
    ASSERT_EQ(camera.frames.size(), 3u);
    const std::vector<std::vector<uint8_t>> model = ModelPictures(folder, camera.frames, 640, 480, 640 * 2);
    ASSERT_EQ(model.size(), 3u);
    // If the frames were equal, a texture stuck on its first picture would pass the comparisons
    // below.
    ASSERT_NE(model[0], model[1]) << "testsrc2 moves";

    WebCamTexture* texture = Make("", 0, 0);
    EXPECT_EQ(std::string(texture->GetDeviceName().c_str()), "Test Camera");
    // Not a whole number, so that the test sees how the rate is cut: 24.9 becomes 24, where
    // rounding would give 25.
    texture->SetRequestedFPS(24.9f);
    texture->Play();
    ASSERT_TRUE(texture->IsPlaying());
    EXPECT_EQ(texture->GetRequestedWidth(), 640) << "0 x 0 takes the device's size";
    EXPECT_EQ(texture->GetRequestedHeight(), 480);
    EXPECT_EQ(capture.timePerFrameDenominator, 24u) << "1 / the truncated rate";
    EXPECT_EQ(texture->GetPixelFormat(), uint32_t(V4L2_PIX_FMT_YUYV));
    EXPECT_EQ(texture->GetMappedBufferCount(), 8u);
    EXPECT_EQ(capture.MappedBuffers(), 8);

    // Started after Play, so it holds only what the updates log, which should be nothing.
    test::LogCapture log;
    // Play may have uploaded something already, so the checks compare with this count and not with
    // 0.
    const size_t uploads = video.subUploads.size();
    // Cleared by hand, so that a true flag afterwards could only come from this Update.
    texture->SetDidUpdateThisFrame(false);
    texture->Update();
    EXPECT_FALSE(texture->DidUpdateThisFrame()) << "no frame yet: the device answers EAGAIN";
    EXPECT_EQ(video.subUploads.size(), uploads);
    for (size_t i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(capture.Capture());
        texture->Update();
        ASSERT_EQ(texture->GetDataWidth(), 640);
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would try to print pictures of 640 * 480
        // * 4 = 1228800 bytes on a failure.
        EXPECT_TRUE(Picture(*texture) == model[i]) << "frame " << i;
        EXPECT_TRUE(texture->DidUpdateThisFrame());
    }
    EXPECT_EQ(video.subUploads.size(), uploads + 3);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();

    // Twenty more frames: the buffers keep going back to the driver.
    for (int i = 0; i < 20; ++i)
    {
        // With 8 buffers mapped, Capture runs out of free ones within these 20 rounds unless
        // Update hands each buffer back.
        ASSERT_TRUE(capture.Capture()) << i;
        texture->Update();
    }

    texture->Pause();
    EXPECT_FALSE(texture->IsPlaying());
    EXPECT_TRUE(texture->IsRunning()) << "pause keeps the device streaming";
    texture->Stop();
    EXPECT_FALSE(texture->IsRunning());
    // Stop must give up everything the opening took: the descriptor, the mapped buffers and the
    // image buffer.
    EXPECT_EQ(capture.OpenDescriptors(), 0);
    EXPECT_EQ(capture.MappedBuffers(), 0);
    EXPECT_EQ(texture->GetImageBuffer(), nullptr);
    // Remembered so that the second Play can be shown to set the format anew instead of using the
    // old result.
    const int negotiations = capture.setFormatCalls;
    texture->Play();
    EXPECT_TRUE(texture->IsPlaying());
    EXPECT_GT(capture.setFormatCalls, negotiations) << "play after stop negotiates again";
    ASSERT_TRUE(capture.Capture());
    texture->Update();
    EXPECT_TRUE(Picture(*texture) == model[0]) << "a new opening starts the stream again";
}

TEST_F(WebCamTextureTest, AcceptedFormatSizesTheTextureAndEveryCopy)
{
    // Each case has the size asked for, the driver's largest size (0 sets no limit), extra bytes
    // per row, and the size that must be accepted.
    struct Case
    {
        const char* what;
        int32_t requestedWidth, requestedHeight;
        int32_t largestWidth, largestHeight;
        uint32_t rowPadding;
        int32_t width, height;
    };
    const Case cases[] = {
        {"as asked", 320, 240, 0, 0, 0, 320, 240},
        {"a driver shrinking 1280 x 720", 1280, 720, 640, 480, 0, 640, 480},
        {"rows with padding", 320, 240, 0, 0, 64, 320, 240},
        {"an odd width made even by the driver", 321, 240, 0, 0, 0, 320, 240},
    };
    for (const Case& c : cases)
    {
        // Every case has a capture device of its own that hides the fixture's graphics device of
        // the same name. The camera list is forgotten next, so the camera of the previous case is
        // not found again.
        test::TestCaptureDevice device;
        WebCamTexture::ForgetCamerasForTests();
        test::CaptureCamera& camera = device.AddCamera("video0", "Test Camera");
        camera.largestWidth = c.largestWidth;
        camera.largestHeight = c.largestHeight;
        camera.rowPadding = c.rowPadding;
        // The stride follows the accepted width: for the padded case 320 * 2 + 64 = 704 bytes per
        // row.
        const size_t stride = static_cast<size_t>(c.width) * 2 + c.rowPadding;
        // The source frames have the accepted size too, since that is what the driver delivers.
        // For 1280 x 720 they are 640 x 480.
        camera.frames = TestSourceFrames(folder, c.width, c.height, "yuyv422", 2, stride, 1);
        const std::vector<std::vector<uint8_t>> model = ModelPictures(folder, camera.frames, c.width, c.height, stride);
        ASSERT_EQ(model.size(), 1u) << c.what;
        WebCamTexture* texture = Make("Test Camera", c.requestedWidth, c.requestedHeight);
        texture->Play();
        ASSERT_TRUE(texture->IsPlaying()) << c.what;
        EXPECT_EQ(texture->GetRequestedWidth(), c.requestedWidth) << "the request stays as asked: " << c.what;
        EXPECT_EQ(texture->GetDataWidth(), c.width) << c.what;
        EXPECT_EQ(texture->GetDataHeight(), c.height) << c.what;
        ASSERT_TRUE(device.Capture());
        texture->Update();
        EXPECT_TRUE(Picture(*texture) == model[0]) << c.what;
        // Needed before the end of the loop body: the texture lives until TearDown, but this
        // case's capture device does not.
        texture->Stop();
    }
}

TEST_F(WebCamTextureTest, ADeviceWithoutYUYVGivesItsRGB32FramesUnconverted)
{
    test::CaptureCamera& camera = capture.AddCamera("video0", "Test Camera");
    camera.yuyv = false;
    // The frames are made as bgra with 4 bytes per pixel, and the picture must equal them byte for
    // byte, so no model is needed here.
    camera.frames = TestSourceFrames(folder, 320, 240, "bgra", 4, 320 * 4, 2);
    ASSERT_EQ(camera.frames.size(), 2u);
    test::LogCapture log;
    WebCamTexture* texture = Make("Test Camera", 320, 240);
    texture->Play();
    ASSERT_TRUE(texture->IsPlaying());
    EXPECT_TRUE(log.Contains("YUYV unavailable - falling back to RGB32"));
    EXPECT_EQ(texture->GetPixelFormat(), uint32_t(V4L2_PIX_FMT_RGB32));
    for (const std::vector<uint8_t>& frame : camera.frames)
    {
        ASSERT_TRUE(capture.Capture());
        texture->Update();
        EXPECT_TRUE(Picture(*texture) == frame);
    }
}

// Each negotiation refusal with its message; the texture stays closed and a later Play tries
// again.
TEST_F(WebCamTextureTest, ARefusedNegotiationLeavesTheTextureClosedWithItsMessage)
{
    // Each case changes one property of an otherwise working camera. The lambdas capture nothing,
    // which lets them convert to the plain function pointer.
    struct Case
    {
        const char* what;
        void (*configure)(test::CaptureCamera&);
        const char* message;
    };
    const Case cases[] = {
        {"no format it can show", [](test::CaptureCamera& c) { c.yuyv = c.rgb32 = false; }, "No usable formats available!"},
        {"no memory-mapped buffers", [](test::CaptureCamera& c) { c.memoryMapping = false; }, "Device doesn't support mmapped buffers"},
        {"busy for good", [](test::CaptureCamera& c) { c.busyTries = 1000000; }, "Unable to set resolution 320 x 240 for Test Camera"},
    };
    for (const Case& c : cases)
    {
        test::TestCaptureDevice device;
        WebCamTexture::ForgetCamerasForTests();
        test::CaptureCamera& camera = device.AddCamera("video0", "Test Camera");
        c.configure(camera);
        test::LogCapture log;
        WebCamTexture* texture = Make("Test Camera", 320, 240);
        texture->Play();
        EXPECT_FALSE(texture->IsRunning()) << c.what;
        EXPECT_FALSE(texture->IsPlaying()) << c.what;
        EXPECT_TRUE(log.Contains(c.message)) << c.what;
        // The device was opened for the negotiation, so a refusal at any step has to close it
        // again.
        EXPECT_EQ(device.OpenDescriptors(), 0) << c.what;
        // There is nothing to check after this call; it only has to return on a texture that never
        // opened.
        texture->Update();
    }
}

TEST_F(WebCamTextureTest, ABusyDeviceIsAskedAgainUntilItTakesTheFormat)
{
    capture.AddCamera("video0", "Test Camera").busyTries = 5;
    WebCamTexture* texture = Make("Test Camera", 320, 240);
    texture->Play();
    EXPECT_TRUE(texture->IsPlaying());
    // Five busy answers and the accepted try make 6 calls for the size, and the pixel format takes
    // one more, 7 in all.
    EXPECT_EQ(capture.setFormatCalls, 6 + 1) << "five busy answers, the size, then the pixel format";
}

TEST_F(WebCamTextureTest, FewerBuffersAreUsedWithTheirWarnings)
{
    test::CaptureCamera& camera = capture.AddCamera("video0", "Test Camera");
    // The texture asks for 8 buffers and the driver grants 4. That is a reason to warn, not to
    // give up, so Play must still succeed.
    camera.grantedBuffers = 4;
    camera.frames = TestSourceFrames(folder, 320, 240, "yuyv422", 2, 320 * 2, 1);
    test::LogCapture log;
    WebCamTexture* texture = Make("Test Camera", 320, 240);
    texture->Play();
    ASSERT_TRUE(texture->IsPlaying());
    EXPECT_TRUE(log.Contains("Got 4 buffers instead of expected 8, continuing..."));
    EXPECT_TRUE(log.Contains("Error querying buffer status: "));
    EXPECT_TRUE(log.Contains("Only able to queue 4 buffers, continuing..."));
    EXPECT_EQ(texture->GetMappedBufferCount(), 4u);
    for (int i = 0; i < 10; ++i)
    {
        // Ten frames through 4 buffers work only if each buffer goes back to the driver after its
        // frame was shown.
        ASSERT_TRUE(capture.Capture()) << i;
        // Cleared in each round, or the flag from the first frame would hide later ones that were
        // not shown.
        texture->SetDidUpdateThisFrame(false);
        texture->Update();
        EXPECT_TRUE(texture->DidUpdateThisFrame()) << i;
    }
}

TEST_F(WebCamTextureTest, ShortFramesGoBackUnshownAndCaptureGoesOn)
{
    test::CaptureCamera& camera = capture.AddCamera("video0", "Test Camera");
    camera.shortFrames = true;
    camera.frames = TestSourceFrames(folder, 320, 240, "yuyv422", 2, 320 * 2, 1);
    WebCamTexture* texture = Make("Test Camera", 320, 240);
    texture->Play();
    ASSERT_TRUE(texture->IsPlaying());
    // Taken after Play, when the image buffer exists, and before the first frame. It is the
    // picture that must still be there at the end.
    const std::vector<uint8_t> black = Picture(*texture);
    for (int i = 0; i < 20; ++i)
    {
        // A short frame must be skipped without keeping its buffer: if the buffers stayed with the
        // texture, Capture would find none free well before round 20.
        ASSERT_TRUE(capture.Capture()) << "a buffer was given back: " << i;
        texture->SetDidUpdateThisFrame(false);
        texture->Update();
        EXPECT_FALSE(texture->DidUpdateThisFrame()) << i;
    }
    EXPECT_TRUE(Picture(*texture) == black);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
