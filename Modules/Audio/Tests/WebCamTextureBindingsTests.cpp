// The scripting surface of MorixEngine.WebCamTexture from C#, over the in-process capture
// device: the device list as WebCamDevice structs, a texture made and played by a script, its
// pixels read four ways against the frame buffer, the pixel calls' three errors and the null
// results, and calls on a destroyed texture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Textures/WebCamTexture.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"
#include "Modules/Audio/Tests/AudioSourceTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TestCaptureDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class WebCamTextureBindingsTest : public test::AudioSourceTest
{
protected:
    // The camera list outlives a single test, so it is forgotten here and again in TearDown.
    // Without the first call a test could see cameras left by earlier code, and without the second
    // this fixture's cameras would reach the next test.
    void SetUp() override
    {
        test::AudioSourceTest::SetUp();
        RegisterWebCamTextureBindings();
        WebCamTexture::ForgetCamerasForTests();
    }
    void TearDown() override
    {
        WebCamTexture::ForgetCamerasForTests();
        test::AudioSourceTest::TearDown();
    }
    // Calls a static method of the script class that takes one string and returns one. A method
    // that isn't found fails the test and gives "(none)", and a null result gives "(null)". An
    // exception that escapes the script is a failure too, so scripts that provoke errors must
    // catch them and return them as text.
    std::string Run(const char* method, const std::string& argument = "")
    {
        MonoImage* image = test::BootManager().GetAssemblyImage(test::kAudioTestScriptsSlot);
        MonoClass* klass = image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, "Morix.AudioTests", "WebCamScripts") : nullptr;
        MonoMethod* function = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, method, 1) : nullptr;
        EXPECT_NE(function, nullptr) << method;
        if (function == nullptr)
            return "(none)";
        void* arguments[] = {NewManagedString(argument.c_str())};
        MonoObject* exception = nullptr;
        MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(function, nullptr, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method << " threw";
        return result != nullptr ? test::ToStdString(reinterpret_cast<MonoString*>(result)) : "(null)";
    }
    // The running camera texture the scripts made.
    static WebCamTexture* ScriptsTexture()
    {
        // The exact type record is compared before the cast, because the list holds video textures
        // of other kinds as well. The running test skips a camera texture that was made but isn't
        // playing.
        for (size_t i = 0; i < BaseVideoTexture::GetVideoTextureCount(); ++i)
            if (BaseVideoTexture* texture = BaseVideoTexture::GetVideoTexture(i);
                texture->GetTypeRecord() == WebCamTexture::GetStaticTypeRecord())
                if (static_cast<WebCamTexture*>(texture)->IsRunning())
                    return static_cast<WebCamTexture*>(texture);
        return nullptr;
    }

    // As members, these two are destroyed only after TearDown has run, so the capture device is
    // still there while the camera list is forgotten.
    test::ScopedScriptingManager scripting;
    test::TestCaptureDevice capture;
};

TEST_F(WebCamTextureBindingsTest, WithoutCamerasScriptsSeeAnEmptyListAndNoCameraAvailable)
{
    // The empty list adds no line of its own before the default camera's text.
    EXPECT_EQ(Run("Devices"), "default no camera available.");
}

TEST_F(WebCamTextureBindingsTest, ScriptsListOpenAndReadACamera)
{
    // Both cameras report the same name on purpose: the script must still get two different lines
    // for them.
    capture.AddCamera("video0", "Desk Cam");
    capture.AddCamera("video1", "Desk Cam");
    test::CaptureCamera& camera = capture.Camera("video0");
    // A frame of distinct pixels: Y rising along each row, the chroma of each pair from its row.
    std::vector<uint8_t> frame(320 * 240 * 2);
    // Every value fits a byte: the largest is 60 + 159 = 219. A row is 320 * 2 = 640 bytes, and
    // four bytes carry two neighbouring pixels.
    for (size_t row = 0; row < 240; ++row)
        for (size_t pair = 0; pair < 160; ++pair)
        {
            uint8_t* group = frame.data() + row * 640 + pair * 4;
            group[0] = static_cast<uint8_t>(60 + pair);
            group[1] = static_cast<uint8_t>(110 + row / 12);
            group[2] = static_cast<uint8_t>(90 + pair / 2);
            group[3] = static_cast<uint8_t>(150 - row / 12);
        }
    camera.frames = {frame};
    EXPECT_EQ(Run("Devices"), "Desk Cam 1\nDesk Cam 1 1\ndefault Desk Cam");

    test::LogCapture log;
    // The two idle lines are read before the camera plays: a pixel is all zeros and the array has
    // 256 entries, not the 320 * 240 = 76800 found once a frame has arrived.
    EXPECT_EQ(Run("Open", "Desk Cam"), "idle pixel 0 0 0 0\nidle pixels32 256\nfps 15.5\nplaying True\nsize 320 240\nname Desk Cam\n"
                                       "rotation 0 mirrored False");
    EXPECT_TRUE(log.Contains("Cannot get pixels when webcam is not running"));
    WebCamTexture* texture = ScriptsTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(capture.timePerFrameDenominator, 15u) << "the script's rate truncated, at play";

    // Capture supplies the frame and the update then brings it into the texture. Both must come
    // before the script reads, which expects "updated True".
    ASSERT_TRUE(capture.Capture());
    BaseVideoTexture::UpdateVideoTextures();
    // Pixel (x, y) of scripts is the buffer's row y (rows bottom-up), bytes A R G B.
    const int x = 37, y = 201;
    // For x = 37 and y = 201 the offset is (201 * 320 + 37) * 4 = 257428 bytes.
    const uint8_t* argb = reinterpret_cast<const uint8_t*>(texture->GetImageBuffer()) + (static_cast<size_t>(y) * 320 + x) * 4;
    const uint8_t* next = argb + 4;
    // Reorders the buffer's A R G B bytes into the R G B A order in which the scripts print a
    // colour.
    const auto text = [](const uint8_t* p) {
        return std::to_string(p[1]) + " " + std::to_string(p[2]) + " " + std::to_string(p[3]) + " " + std::to_string(p[0]);
    };
    ASSERT_NE(text(argb), text(next)) << "neighbours differ, so an off-by-one read shows";
    // Emptied so that the length message checked below can only come from the calls that follow.
    log.Clear();
    EXPECT_EQ(Run("Pixels", std::to_string(x) + " " + std::to_string(y)), "updated True\npixel " + text(argb) + "\nblock " + text(argb) +
                                                                              ", " + text(next) + "\npixels32 76800 " + text(argb) +
                                                                              "\ninto given True\nwrong length True\noverflow True");
    EXPECT_TRUE(log.Contains("Input color array length needs to match width * height, but 5 != 320 * 240"));

    const std::string nullReference = "exception System.NullReferenceException []";
    // After the destroy, three separate calls must each raise the exception; the script catches
    // them and returns one line for each.
    EXPECT_EQ(Run("StopAndDestroy"), "stopped False\n" + nullReference + "\n" + nullReference + "\n" + nullReference);
    // Destroying the texture must also have closed the device it was playing from.
    EXPECT_EQ(capture.OpenDescriptors(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
