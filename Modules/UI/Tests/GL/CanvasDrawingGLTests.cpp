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

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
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
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Modules/UI/Rendering/CanvasRendering.h"
#include "Modules/UI/Tests/Fixtures/CanvasPictureCompare.h"
#include "Modules/UI/Tests/Fixtures/WorldCanvasScene.h"
#include "Tools/BuiltinShaders/UIShaders.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;

using test::CanvasQuadDesc;

CanvasQuadDesc Quad(float x0, float y0, float x1, float y1, const ColorRGBA& color) { return CanvasQuadDesc{x0, y0, x1, y1, color}; }

CanvasQuadDesc ClippedQuad(float x0, float y0, float x1, float y1, const ColorRGBA& color, const Rectf& clip)
{
    return CanvasQuadDesc{x0, y0, x1, y1, color, true, clip};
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
    void AddQuad(Canvas& canvas, const CanvasQuadDesc& quad)
    {
        test::AddCanvasQuad(canvas, MakeEmptyMesh(), *m_Material, quad.x0, quad.y0, quad.x1, quad.y1, quad.color,
                            quad.clipped ? &quad.clip : nullptr);
    }
    // One frame as the player runs it: the canvas steps of positions 23, 79 and 93, the display's
    // cameras, then its overlay canvases.
    GLTestImage DrawFrame()
    {
        test::RunCanvasFrameSteps();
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
    const std::vector<CanvasQuadDesc> quads = {
        Quad(-24.0f, -20.0f, 8.0f, 12.0f, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f)),
        Quad(-4.0f, -8.0f, 22.0f, 26.0f, ColorRGBA(0.0f, 0.0f, 1.0f, 0.5f)),
        ClippedQuad(-28.0f, 14.0f, 6.0f, 30.0f, ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f), Rectf(-16.0f, 10.0f, 14.0f, 30.0f)),
    };
    for (const CanvasQuadDesc& quad : quads)
        AddQuad(canvas, quad);
    ASSERT_FALSE(HasFatalFailure());

    const GLTestImage image = DrawFrame();
    GLTestImage reference;
    ASSERT_TRUE(RunSceneReference("canvas_draw_model.py", "size 64 64\nbackground 0 0 0\noverlay\n" + test::CanvasQuadLines(quads), reference));
    int compared = 0;
    EXPECT_EQ(Mismatches(image, reference, compared), 0);
    EXPECT_GT(compared, 64 * 64 / 2);
    // The control: the clipped quad's cut-away part stays black.
    const test::GLTestColor cut = image.At(32 - 24, 32 + 22);
    EXPECT_LE(cut.g, 2) << "the clip rectangle cut the green quad";
}

TEST_F(CanvasDrawingGLTest, AWorldCanvasIsDrawnByAPerspectiveCameraWhereTheModelProjectsIt)
{
    test::SetUpWorldCanvasCamera(MakeCamera(Vector3f(0, 0, -10), Quaternionf(0, 0, 0, 1), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)));
    Canvas& canvas = MakeCanvas("world");
    test::PlaceWorldCanvas(canvas);
    for (const CanvasQuadDesc& quad : test::WorldCanvasQuads())
        AddQuad(canvas, quad);
    ASSERT_FALSE(HasFatalFailure());

    const GLTestImage image = DrawFrame();
    GLTestImage reference;
    ASSERT_TRUE(RunSceneReference("canvas_draw_model.py", test::WorldCanvasDescription(), reference));
    test::ExpectWorldCanvasPicture(image, reference);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
