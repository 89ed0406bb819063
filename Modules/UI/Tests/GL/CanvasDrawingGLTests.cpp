// Canvases drawn for real on the OpenGL device (llvmpipe, 64 x 64) through the frame's canvas
// steps with the built-in "UI/Default" shader: an overlay canvas drawn after the cameras (two
// overlapping quads, the upper one half transparent, and a third cut by its clip rectangle) and a
// world canvas handed to a perspective camera. Each picture is held to a NumPy rasterisation of
// the same quads made without the engine (Tests/Fixtures/canvas_draw_model.py): every pixel
// further than one pixel from a quad's edge within 2 of 255 per channel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Rendering/CanvasRendering.h"
#include "Modules/UI/Renderer/CanvasRenderer.h"
#include "Modules/UI/Tests/Fixtures/CanvasPictureCompare.h"
#include "Tools/BuiltinShaders/UIShaders.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;

struct QuadDesc
{
    float x0, y0, x1, y1;
    ColorRGBA color;
    bool clipped;
    Rectf clip;
};

QuadDesc Quad(float x0, float y0, float x1, float y1, const ColorRGBA& color)
{
    return QuadDesc{x0, y0, x1, y1, color, false, Rectf(0.0f, 0.0f, 0.0f, 0.0f)};
}

QuadDesc ClippedQuad(float x0, float y0, float x1, float y1, const ColorRGBA& color, const Rectf& clip)
{
    return QuadDesc{x0, y0, x1, y1, color, true, clip};
}

class CanvasDrawingGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        CreatePredefinedVertexLayouts();
        m_OwnsTextureIdMap = GetTextureIdMap() == nullptr;
        CreateTextureIdMap();
        m_MadeBuiltins = !AreBuiltinTexturesInitialized();
        InitializeBuiltinTextures();
        ShaderAssetDesc asset = MakeUIDefaultShaderAsset();
        Shader* shader = test::LoadStoredShader(asset);
        ASSERT_NE(shader, nullptr);
        Keep(shader);
        m_Material = Material::CreateWithShader(shader, kHideFlagNone);
        Keep(m_Material);
    }
    void TearDown() override
    {
        DestroyMadeGameObjects();
        if (m_MadeBuiltins)
            CleanupBuiltinTextures();
        if (m_OwnsTextureIdMap)
            DestroyTextureIdMap();
        GLSceneTest::TearDown();
    }

    Canvas& MakeCanvas(const char* name)
    {
        GameObject& object = Keep(CreateGameObject(name, "RectTransform", "Canvas", static_cast<const char*>(nullptr)));
        return *object.QueryComponent<Canvas>();
    }
    // A renderer under the canvas drawing the quad with the white texture and the UI material.
    void AddQuad(Canvas& canvas, const QuadDesc& quad)
    {
        test::AddCanvasQuad(canvas, MakeEmptyMesh(), *m_Material, quad.x0, quad.y0, quad.x1, quad.y1, quad.color,
                            quad.clipped ? &quad.clip : nullptr);
    }
    static std::string QuadLines(const std::vector<QuadDesc>& quads)
    {
        std::ostringstream text;
        for (const QuadDesc& quad : quads)
        {
            text << "quad " << quad.x0 << " " << quad.y0 << " " << quad.x1 << " " << quad.y1 << " " << quad.color.r << " " << quad.color.g
                 << " " << quad.color.b << " " << quad.color.a;
            if (quad.clipped)
                text << " " << quad.clip.x << " " << quad.clip.y << " " << quad.clip.x + quad.clip.width << " " << quad.clip.y + quad.clip.height;
            text << "\n";
        }
        return text.str();
    }
    // One frame as the player runs it: the canvas steps of positions 23, 79 and 93, the display's
    // cameras, then its overlay canvases.
    GLTestImage DrawFrame()
    {
        UpdateRootCanvasRects();
        AlignCameraCanvases();
        WillRenderCanvases();
        EmitCanvasesToOffscreenCameras();
        EmitCanvasesToOnscreenCameras();
        RenderCameras(GetCameraManager(), 0, nullptr);
        RenderOverlayCanvases(0);
        if (m_Device->IsInsideFrame())
            m_Device->EndFrame();
        GLTestImage image(Width(), Height());
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, Width(), Height(), image.Bytes().data()));
        return image;
    }
    static int Mismatches(const GLTestImage& image, const GLTestImage& reference, int& compared)
    {
        return test::CanvasPictureMismatches(image, reference, compared);
    }

    Material* m_Material = nullptr;
    bool m_OwnsTextureIdMap = false;
    bool m_MadeBuiltins = false;
};

TEST_F(CanvasDrawingGLTest, AnOverlayCanvasDrawsItsQuadsOverTheCamerasBlendedAndClippedAsTheModelDoes)
{
    MakeCamera(Vector3f(0, 0, -10), Quaternionf(0, 0, 0, 1), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    Canvas& canvas = MakeCanvas("overlay");
    canvas.SetRenderMode(kRenderModeOverlay);
    // Canvas space: the origin at the display's centre, one unit a pixel.
    const std::vector<QuadDesc> quads = {
        Quad(-24.0f, -20.0f, 8.0f, 12.0f, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f)),
        Quad(-4.0f, -8.0f, 22.0f, 26.0f, ColorRGBA(0.0f, 0.0f, 1.0f, 0.5f)),
        ClippedQuad(-28.0f, 14.0f, 6.0f, 30.0f, ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f), Rectf(-16.0f, 10.0f, 14.0f, 30.0f)),
    };
    for (const QuadDesc& quad : quads)
        AddQuad(canvas, quad);
    ASSERT_FALSE(HasFatalFailure());

    const GLTestImage image = DrawFrame();
    GLTestImage reference;
    ASSERT_TRUE(RunSceneReference("canvas_draw_model.py", "size 64 64\nbackground 0 0 0\noverlay\n" + QuadLines(quads), reference));
    int compared = 0;
    EXPECT_EQ(Mismatches(image, reference, compared), 0);
    EXPECT_GT(compared, 64 * 64 / 2);
    // The control: the clipped quad's cut-away part stays black.
    const test::GLTestColor cut = image.At(32 - 24, 32 + 22);
    EXPECT_LE(cut.g, 2) << "the clip rectangle cut the green quad";
}

TEST_F(CanvasDrawingGLTest, AWorldCanvasIsDrawnByAPerspectiveCameraWhereTheModelProjectsIt)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, -10), Quaternionf(0, 0, 0, 1), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    camera.SetFieldOfView(60.0f);
    camera.SetNearClipPlane(0.3f);
    camera.SetFarClipPlane(100.0f);
    Canvas& canvas = MakeCanvas("world");
    canvas.SetRenderMode(kRenderModeWorld);
    Transform& placed = *canvas.GetGameObject().QueryTransform();
    placed.SetPosition(Vector3f(0.5f, -0.25f, 2.0f));
    placed.SetLocalScale(Vector3f(0.05f, 0.05f, 0.05f));
    const std::vector<QuadDesc> quads = {
        Quad(-60.0f, -40.0f, 30.0f, 50.0f, ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f)),
        Quad(0.0f, -70.0f, 70.0f, 10.0f, ColorRGBA(0.0f, 0.0f, 1.0f, 0.5f)),
    };
    for (const QuadDesc& quad : quads)
        AddQuad(canvas, quad);
    ASSERT_FALSE(HasFatalFailure());

    const GLTestImage image = DrawFrame();
    GLTestImage reference;
    ASSERT_TRUE(RunSceneReference("canvas_draw_model.py",
                                  "size 64 64\nbackground 0 0 0\nperspective 60 0.3 100 0 0 -10\nplacement 0.5 -0.25 2 0.05\n" + QuadLines(quads),
                                  reference));
    int compared = 0;
    EXPECT_EQ(Mismatches(image, reference, compared), 0);
    EXPECT_GT(compared, 64 * 64 / 2);
    int lit = 0;
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x)
            lit += image.At(x, y).r > 100 ? 1 : 0;
    EXPECT_GT(lit, 100) << "the canvas is on screen";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
