// Screenshots on the OpenGL device over Mesa's llvmpipe. The scene is one white rectangle on
// black whose right edge lies at x = 10.4 pixels, drawn by the test's display hook through an
// orthographic camera's current projection (the one a super-sized capture shifts). Expected
// pictures are the edge's analytic coverage at the sample points: a plain capture samples at
// pixel centres; read-back (i, j) of super size s sees every pixel moved by (0.5 - j / s,
// 0.5 - i / s), so pixel c of it samples the scene at c + j / s. Tolerance 0: every pixel is
// fully in or out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Modules/ScreenCapture/ScreenCapture.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/GL/GLDeviceWindowTest.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/GL/GLTestProgram.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kSize = 64;
// No sample point falls on 10.4. The nearest are 10.5 for a plain capture, 10.0 and 10.5 for super
// size 2, and 10.333 and 10.667 for super size 3, so rounding has room and tolerance 0 can hold.
constexpr float kEdge = 10.4f;
// Half the view height. 64 units then span 64 pixels, so one camera unit is one pixel, and pixel x
// lies at x - 32 in camera space.
constexpr float kOrthographicSize = kSize / 2.0f;
constexpr uint32_t kDepthTest = 0x0B71, kBlend = 0x0BE2, kCullFace = 0x0B44, kArrayBuffer = 0x8892, kStaticDraw = 0x88E4, kFloat = 0x1406,
                   kTriangles = 0x0004;

class ScreenCaptureGLTest;
// RenderDisplay is a plain function pointer without a context argument, so it reaches the running
// fixture through this pointer.
ScreenCaptureGLTest* s_Test = nullptr;

class ScreenCaptureGLTest : public test::GLDeviceWindowTest
{
protected:
    void SetUp() override
    {
        test::GLTest::SetUp();
        // A fatal failure inside a called function returns from that function alone, so it has to
        // be asked for here before the device is used.
        if (HasFatalFailure())
            return;
        OpenMainLevelDevice(kSize, "screen capture");
        if (HasFatalFailure())
            return;
        // The capture takes its size from the screen manager, so the test puts in one of the
        // window's size and keeps the earlier one for TearDown.
        m_SavedScreen = ScreenManagerInstance();
        screen.width = kSize;
        screen.height = kSize;
        SetScreenManagerInstance(&screen);
        m_SavedFrame = GetFrameSlotsInterface();
        SetFrameSlotsInterface(&m_Frame);
        s_Test = this;

        m_CameraObject = CreateGameObject("capture camera", "Transform", "Camera", nullptr);
        camera = m_CameraObject->QueryComponent<Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(kOrthographicSize);
        BuildProgram();
    }
    void TearDown() override
    {
        s_Test = nullptr;
        // Joined while the fixture, and with it the temporary folder the file goes to, still
        // exists.
        ScreenCapture::WaitForCaptureThread();
        // googletest runs TearDown after a failed SetUp too, so the program and the camera may be
        // missing. The GL objects go before the device is closed, since deleting them needs its
        // context.
        if (m_Program != 0)
        {
            gl().DeleteProgram(m_Program);
            gl().DeleteBuffers(1, &m_Buffer);
            gl().DeleteVertexArrays(1, &m_VertexArray);
        }
        if (m_CameraObject != nullptr)
            DestroyObjectImmediate(m_CameraObject);
        SetFrameSlotsInterface(m_SavedFrame);
        SetScreenManagerInstance(m_SavedScreen);
        CloseMainLevelDevice();
        test::GLTest::TearDown();
    }

    void BuildProgram()
    {
        // GLSL ES has no default float precision in fragment shaders, so the ES header has to
        // state one.
        const std::string version = Level().es ? "#version 300 es\nprecision mediump float;\n" : "#version 330 core\n";
        m_Program = test::LinkGLTestProgram(gl(),
                                            version + "uniform mat4 u_Projection;\nin vec3 a_Position;\n"
                                                      "void main() { gl_Position = u_Projection * vec4(a_Position, 1.0); }\n",
                                            version + "out vec4 o_Color;\nvoid main() { o_Color = vec4(1.0); }\n", {{0, "a_Position"}});
        EXPECT_NE(m_Program, 0u);
        // The rectangle in camera space (the camera looks down -z): from far left to the edge.
        const float left = -2.0f * kOrthographicSize;
        // 10.4 - 32 = -21.6 units. Divided by the half width 32 this is -0.675 in clip space,
        // which the 64 pixel viewport puts back at (1 - 0.675) * 32 = 10.4.
        const float right = kEdge - kOrthographicSize;
        // Twice the half height, so a projection shifted by half a pixel still finds the rectangle
        // beyond the upper and lower borders.
        const float top = 2.0f * kOrthographicSize;
        const float z = -10.0f;
        const float vertices[] = {left, -top, z, right, -top, z, right, top, z, left, -top, z, right, top, z, left, top, z};
        gl().GenVertexArrays(1, &m_VertexArray);
        gl().BindVertexArray(m_VertexArray);
        gl().GenBuffers(1, &m_Buffer);
        gl().BindBuffer(kArrayBuffer, m_Buffer);
        gl().BufferData(kArrayBuffer, sizeof(vertices), vertices, kStaticDraw);
        // Attribute 0 is the location a_Position was bound to when the program was linked.
        gl().VertexAttribPointer(0, 3, kFloat, 0, 0, nullptr);
        gl().EnableVertexAttribArray(0);
    }

public:
    // The scene through the camera's projection as it is now, into the back buffer.
    void DrawScene()
    {
        // Counts the test's own draws as well as those the capture asks for.
        ++renders;
        gl().BindFramebuffer(test::gl::kFramebuffer, 0);
        gl().Viewport(0, 0, kSize, kSize);
        // The state is set in full because other code may have changed it between two draws. A
        // scissor left on would also cut the clear.
        gl().Disable(kDepthTest);
        gl().Disable(kBlend);
        gl().Disable(kCullFace);
        gl().Disable(test::gl::kScissorTest);
        gl().ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl().Clear(test::gl::kColorBufferBit);
        gl().UseProgram(m_Program);
        // Fetched anew for each draw: a super-sized capture changes it between its renders, and a
        // kept copy would draw the same picture every time.
        const Matrix4x4f& projection = camera->GetProjectionMatrix();
        gl().UniformMatrix4fv(gl().GetUniformLocation(m_Program, "u_Projection"), 1, 0, &projection.m_Data[0]);
        gl().BindVertexArray(m_VertexArray);
        gl().DrawArrays(kTriangles, 0, 6);
        gl().Finish();
    }

protected:
    static void RenderDisplay(int) { s_Test->DrawScene(); }
    static bool RenderingEnabled() { return true; }

    // White where the sample at x (in pixels of the scene) lies left of the edge.
    static test::GLTestImage Expected(int width, int height, int superSize)
    {
        test::GLTestImage image(width, height, test::GLTestColor{0, 0, 0, 255});
        for (int x = 0; x < width; ++x)
        {
            const int c = x / superSize;
            const int j = x % superSize;
            // Super size 1 needs its own case: j is then 0 and the formula would give the pixel's
            // left border, not its centre. Plain, x = 9 samples 9.5 (white) and x = 10 samples
            // 10.5 (black). At super size 2, x = 20 samples 10.0 (white) and x = 21 samples 10.5
            // (black).
            const float sample = superSize < 2 ? c + 0.5f : c + static_cast<float>(j) / superSize;
            if (sample < kEdge)
                image.Fill(x, 0, 1, height, test::GLTestColor{255, 255, 255, 255});
        }
        return image;
    }

    test::SizedScreen screen;
    Camera* camera = nullptr;
    int renders = 0;
    test::TempFolder folder;

private:
    ModuleFrameSlots m_Frame = {.IsFrameRenderingEnabled = &RenderingEnabled, .RenderDisplay = &RenderDisplay};
    const ModuleFrameSlots* m_SavedFrame = nullptr;
    ScreenManager* m_SavedScreen = nullptr;
    GameObject* m_CameraObject = nullptr;
    uint32_t m_Program = 0;
    uint32_t m_Buffer = 0;
    uint32_t m_VertexArray = 0;
};

// Expects four bytes per pixel and keeps the row order; opaque puts 255 in place of the image's
// alpha.
test::GLTestImage FromImage(const ImageBuffer& image, bool opaque)
{
    test::GLTestImage result(image.GetWidth(), image.GetHeight());
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            const uint8_t* p = image.GetRow(y) + x * 4;
            result.Set(x, y, test::GLTestColor{p[0], p[1], p[2], opaque ? uint8_t(255) : p[3]});
        }
    return result;
}

TEST_F(ScreenCaptureGLTest, TheFileHoldsTheBackBufferWithoutAlphaTopRowFirst)
{
    DrawScene();
    const test::GLTestImage backBuffer = test::ReadGLTestPixels(gl(), 0, 0, kSize, kSize);
    // The scene is checked before the file, so a wrong drawing is not taken for a wrong capture.
    EXPECT_TRUE(test::ImagesMatch(backBuffer, Expected(kSize, kSize, 1), 0, "ScreenCaptureGL_scene"));

    const std::string path = folder.Join("shot.png");
    ScreenCapture::RequestScreenshot(path.c_str(), 0);
    ScreenCapture::FrameHook();
    // The file is complete only once the thread has been joined.
    ScreenCapture::WaitForCaptureThread();
    EXPECT_EQ(renders, 1) << "a plain capture renders nothing more";
    const std::string raw = folder.Join("shot.raw");
    const std::string header = test::CommandOutput("/usr/bin/python3 " MORIX_IMAGECODECS_TEST_FIXTURES "/read_png.py " + path + " " + raw);
    // Width and height, then PNG colour type 2 (RGB without alpha) and 8 bits per channel.
    ASSERT_EQ(header, "64 64 2 8\n");
    const std::string rows = test::TempFolder::ReadFile(raw);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kSize * kSize * 3));
    test::GLTestImage file(kSize, kSize);
    for (int fileRow = 0; fileRow < kSize; ++fileRow)
        for (int x = 0; x < kSize; ++x)
        {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(rows.data()) + (fileRow * kSize + x) * 3;
            // The file starts with the top row and the GL image with the bottom one, so file row 0
            // goes to y = 63.
            file.Set(x, kSize - 1 - fileRow, test::GLTestColor{p[0], p[1], p[2], 255});
        }
    test::GLTestImage opaqueBackBuffer = backBuffer;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            test::GLTestColor color = backBuffer.At(x, y);
            // The file has no alpha to compare with, so the expected picture gets the 255 that was
            // filled in above.
            color.a = 255;
            opaqueBackBuffer.Set(x, y, color);
        }
    EXPECT_TRUE(test::ImagesMatch(file, opaqueBackBuffer, 0, "ScreenCaptureGL_file"));
}

TEST_F(ScreenCaptureGLTest, SuperSizeTwoInterleavesFourShiftedRendersOfTheEdge)
{
    ImageBuffer image;
    ASSERT_TRUE(ScreenCapture::CaptureScreenToImage(2, image));
    EXPECT_EQ(renders, 4);
    ASSERT_EQ(image.GetWidth(), 2 * kSize);
    ASSERT_EQ(image.GetHeight(), 2 * kSize);
    // Alpha is compared too: the clear and the shader both write 1.0, so 255 is expected
    // everywhere.
    EXPECT_TRUE(test::ImagesMatch(FromImage(image, false), Expected(2 * kSize, 2 * kSize, 2), 0, "ScreenCaptureGL_super2"));
    image.Free();
    // The camera is back on its own projection.
    EXPECT_TRUE(camera->IsProjectionImplicit());
}

TEST_F(ScreenCaptureGLTest, SuperSizeThreeSamplesAtThirdsOfAPixel)
{
    ImageBuffer image;
    ASSERT_TRUE(ScreenCapture::CaptureScreenToImage(3, image));
    // One render for each of the 3 x 3 sub-pixel positions.
    EXPECT_EQ(renders, 9);
    // Column 31 (c = 10, j = 1) samples 10.333 and is the last white one; column 32 samples 10.667
    // and is black.
    EXPECT_TRUE(test::ImagesMatch(FromImage(image, false), Expected(3 * kSize, 3 * kSize, 3), 0, "ScreenCaptureGL_super3"));
    image.Free();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
