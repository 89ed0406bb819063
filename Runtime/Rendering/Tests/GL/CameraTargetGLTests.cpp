// Cameras that draw into render textures on the OpenGL device (llvmpipe): the manager renders
// the off-screen cameras, and a render loop of the test's own does what a camera's render does
// first, bind its target with its viewport (Camera::ApplyTargetAndViewport), then clears the
// camera's rectangle to the camera's background. The texture is read back through its own
// framebuffer and compared with the rectangle worked out from the viewport by hand; the back
// buffer must keep its own clear colour.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GfxBackends/opengles/Targets/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/RenderLoopCallback.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Tools/TestSupport/GL/GLDeviceWindowTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Paints a texture and the back buffer in different flat colours, lets the camera manager run one
// camera through ClearingRenderLoop, and counts the pixels that are not as expected. The fixture
// opens a 64 x 64 device, installs its own screen object as the screen manager, and keeps the
// cameras and textures it makes until TearDown. A test fills its surfaces first, then sets up the
// camera and renders, and reads back last. The loop's camera count tells a camera that was not
// rendered from one that drew in the wrong place.
constexpr int kWindowSize = 64;
constexpr GLenum kReadRGBA = 0x1908, kReadUnsignedByte = 0x1401;

struct Pixel
{
    uint8_t r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

// Rounds to the nearest byte, as an 8-bit target stores the colour: 0.2 gives 51 and 0.4 gives
// 102. Channels must lie in 0..1, since a float outside the byte's range has no defined
// conversion.
Pixel Stored(const ColorRGBA& color)
{
    auto byte = [](float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); };
    return Pixel{byte(color.r), byte(color.g), byte(color.b), byte(color.a)};
}

// Binds the camera's target and clears its rectangle to its background.
class ClearingRenderLoop : public RenderLoopCallback
{
public:
    void Render(Camera& camera, CameraRenderFlags, CullResults&) override
    {
        ++cameras;
        camera.ApplyTargetAndViewport();
        GfxDevice& device = *CurrentGfxDevice();
        // An OpenGL clear ignores the viewport and obeys only the scissor, so without this the
        // whole target would take the background. The viewport is read after the camera has
        // applied its own.
        device.SetScissorRect(device.GetViewport());
        device.Clear(kGfxClearAll, camera.GetBackgroundColor(), 1.0f, 0);
        // A scissor left on would also crop later clears, such as those of Fill.
        device.DisableScissor();
    }
    int cameras = 0;
};

class CameraTargetGLTest : public test::GLDeviceWindowTest
{
protected:
    void SetUp() override
    {
        test::GLTest::SetUp();
        // A fatal assertion inside the base SetUp returns only from that function, so it has to be
        // asked for here before the device is used.
        if (HasFatalFailure())
            return;
        OpenMainLevelDevice(kWindowSize, "camera targets");
        if (HasFatalFailure())
            return;
        // The map and the pool may already exist. The flags record which ones this fixture made,
        // so that TearDown destroys only those.
        m_OwnsSurfaceMap = RenderTextureSurfaceMap::Instance() == nullptr;
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Create();
        m_OwnsPool = TempRenderTexturePool::Instance() == nullptr;
        if (m_OwnsPool)
            TempRenderTexturePool::CreateInstance();
        m_SavedScreen = ScreenManagerInstance();
        screen.width = kWindowSize;
        screen.height = kWindowSize;
        SetScreenManagerInstance(&screen);
    }

    void TearDown() override
    {
        // Cameras go before the textures they may still target, and both go before the pool, the
        // surface map and the device.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediate(gameObject);
        m_GameObjects.clear();
        for (RenderTexture* texture : m_Textures)
            Object::Delete(texture);
        m_Textures.clear();
        if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
            pool->DestroyAll();
        if (m_OwnsPool)
            TempRenderTexturePool::Destroy();
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Destroy();
        SetScreenManagerInstance(m_SavedScreen);
        CloseMainLevelDevice();
        test::GLTest::TearDown();
    }

    // The camera belongs to its game object, which the fixture destroys in TearDown; the reference
    // is good until then.
    Camera& MakeCamera(const char* name, const ColorRGBA& background)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "Camera", nullptr);
        m_GameObjects.push_back(gameObject);
        Camera& camera = *gameObject->QueryComponent<Camera>();
        camera.SetBackgroundColor(background);
        camera.SetClearFlags(kCameraClearSolidColor);
        return camera;
    }

    RenderTexture* MakeRenderTexture(int32_t width, int32_t height)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(ProduceObject(
            RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Textures.push_back(texture);
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }

    // Fills a texture (or the back buffer, for null) with one colour.
    void Fill(RenderTexture* texture, const ColorRGBA& color)
    {
        // The surface stays active after the fill, so filling the texture and then null leaves the
        // back buffer active when the cameras render.
        RenderTexture::SetActive(texture);
        m_Device->Clear(kGfxClearAll, color, 1.0f, 0);
    }

    // A surface's pixels through its own framebuffer, bottom row first.
    std::vector<Pixel> ReadSurface(RenderSurfaceHandle surface)
    {
        FramebufferManagerGLES& manager = *m_Device->GetFramebufferManager();
        GLApi& api = m_Device->GetGLApi();
        const GLObjectHandle framebuffer = manager.GetColorFramebuffer(static_cast<SurfaceGLES*>(surface));
        // The previous read framebuffer is noted so that reading a surface does not change what
        // later reads see.
        const GLObjectHandle before = api.GetBoundFramebuffer(kGLReadFramebuffer);
        api.BindFramebuffer(kGLReadFramebuffer, framebuffer);
        // The filler 1, 2, 3, 4 matches none of the tests' colours, so a read that writes nothing
        // shows up as mismatches. Rows of four-byte pixels need no padding at OpenGL's default
        // pack alignment of four.
        std::vector<Pixel> pixels(size_t(surface->width) * size_t(surface->height), Pixel{1, 2, 3, 4});
        api.gl.glReadPixels(0, 0, surface->width, surface->height, kReadRGBA, kReadUnsignedByte, pixels.data());
        api.BindFramebuffer(kGLReadFramebuffer, before);
        // The binding was changed through the API and not through the manager, so the manager's
        // binding state is reset once the old framebuffer is back.
        manager.ResetBindingState();
        return pixels;
    }

    std::vector<Pixel> ReadBackBuffer()
    {
        std::vector<Pixel> pixels(size_t(kWindowSize) * kWindowSize, Pixel{1, 2, 3, 4});
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, kWindowSize, kWindowSize, reinterpret_cast<uint8_t*>(pixels.data())));
        return pixels;
    }

    // The pixels that differ from the expected image: `inside` within [x0, x1) x [y0, y1), else
    // `outside`.
    static int Mismatches(const std::vector<Pixel>& pixels, int width, int x0, int y0, int x1, int y1, Pixel inside, Pixel outside)
    {
        int wrong = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            // The index runs along rows from the bottom: with width 64, index 100 is column 36 of
            // row 1. An empty rectangle (0, 0, 0, 0) holds no pixel, so the whole image must then
            // equal `outside`.
            const int x = int(i) % width;
            const int y = int(i) / width;
            const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
            wrong += pixels[i] == (in ? inside : outside) ? 0 : 1;
        }
        return wrong;
    }

    // SetUp registers this object's address as the screen manager, so it must live until TearDown
    // puts the saved one back.
    test::SizedScreen screen;
    ClearingRenderLoop loop;

private:
    ScreenManager* m_SavedScreen = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<RenderTexture*> m_Textures;
    bool m_OwnsSurfaceMap = false;
    bool m_OwnsPool = false;
};

TEST_F(CameraTargetGLTest, AnOffscreenCameraDrawsItsRectangleIntoItsTargetTexture)
{
    const ColorRGBA kept(0.0f, 0.0f, 1.0f, 1.0f);
    const ColorRGBA screenColor(0.0f, 1.0f, 0.0f, 1.0f);
    const ColorRGBA background(1.0f, 0.2f, 0.4f, 1.0f);
    RenderTexture* texture = MakeRenderTexture(64, 32);
    Fill(texture, kept);
    Fill(nullptr, screenColor);

    Camera& camera = MakeCamera("Offscreen", background);
    // The fractions apply to the target's size: x from 0.5 * 64 = 32, height 0.5 * 32 = 16.
    // Measured against the 64 x 64 screen the height would come out as 32, which the non-square
    // texture reveals.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 0.5f));
    camera.SetTargetTexture(texture);
    // Exactly one camera must be listed, or the loop's count below would say nothing about this
    // one.
    ASSERT_EQ(GetCameraManager().GetOffscreenCameras().size(), 1u);
    RenderOffscreenCameras(GetCameraManager(), &loop);
    ASSERT_EQ(loop.cameras, 1);

    // Columns 32..63 and rows 0..15 of the 64 x 32 texture.
    ASSERT_NE(texture->GetColorSurfaceHandle(), nullptr);
    const std::vector<Pixel> pixels = ReadSurface(texture->GetColorSurfaceHandle());
    EXPECT_EQ(Mismatches(pixels, 64, 32, 0, 64, 16, Stored(background), Stored(kept)), 0);
    const std::vector<Pixel> screenPixels = ReadBackBuffer();
    EXPECT_EQ(Mismatches(screenPixels, kWindowSize, 0, 0, 0, 0, Pixel{}, Stored(screenColor)), 0) << "the back buffer is not drawn into";
}

TEST_F(CameraTargetGLTest, ScriptSetBuffersAreDrawnIntoAndTheBackBufferAfterTheirRelease)
{
    const ColorRGBA kept(0.0f, 0.0f, 1.0f, 1.0f);
    const ColorRGBA screenColor(0.0f, 1.0f, 0.0f, 1.0f);
    const ColorRGBA background(0.8f, 0.6f, 0.0f, 1.0f);
    RenderTexture* texture = MakeRenderTexture(32, 32);
    Fill(texture, kept);
    Fill(nullptr, screenColor);

    Camera& camera = MakeCamera("Buffers", background);
    // The surface handles are taken after Fill has made the texture active, and are passed
    // together with the texture they belong to.
    const CameraTargetBuffer color{texture->GetColorSurfaceHandle(), texture};
    ASSERT_TRUE(camera.SetTargetBuffers(1, &color, {texture->GetDepthSurfaceHandle(), texture}));
    // On the 32 x 32 texture this is columns 0..15 and rows 8..23: 0.25 * 32 = 8, and 8 + 0.5 * 32
    // = 24 is the first row outside.
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.25f, 0.5f, 0.5f));
    RenderCameras(GetCameraManager(), 0, nullptr, &loop);
    ASSERT_EQ(loop.cameras, 1);
    ASSERT_NE(texture->GetColorSurfaceHandle(), nullptr);
    EXPECT_EQ(Mismatches(ReadSurface(texture->GetColorSurfaceHandle()), 32, 0, 8, 16, 24, Stored(background), Stored(kept)), 0);
    EXPECT_EQ(Mismatches(ReadBackBuffer(), kWindowSize, 0, 0, 0, 0, Pixel{}, Stored(screenColor)), 0);

    // The texture's surfaces go: the camera falls back to the screen.
    texture->Release();
    RenderCameras(GetCameraManager(), 0, nullptr, &loop);
    // The count runs on from the first render, so 2 means one more call.
    ASSERT_EQ(loop.cameras, 2);
    // The same fractions now apply to the 64 x 64 screen: columns 0..31 and rows 0.25 * 64 = 16 up
    // to 47. The rest still has the colour filled in at the start, as the first render left the
    // back buffer alone.
    EXPECT_EQ(Mismatches(ReadBackBuffer(), kWindowSize, 0, 16, 32, 48, Stored(background), Stored(screenColor)), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
