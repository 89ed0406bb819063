// A world canvas drawn for real on the Vulkan device (lavapipe under the validation layer)
// through a frame as the player runs it (the canvas steps, the display's cameras), handed to a
// perspective camera on the shared Vulkan scene fixture, with the built-in "UI/Default" shader's
// Vulkan program: an opaque and a half transparent quad held to the same NumPy rasterisation as
// the OpenGL picture (Tests/Fixtures/canvas_draw_model.py, projected by the camera), every pixel
// further than one pixel from a quad's edge within 2 of 255 per channel.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Rendering/CanvasRendering.h"
#include "Modules/UI/Renderer/CanvasRenderer.h"
#include "Modules/UI/Tests/Fixtures/CanvasPictureCompare.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/BuiltinShaders/UIShaders.h"
#include "Tools/TestSupport/Vulkan/VulkanSceneFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;

class WorldCanvasVulkanTest : public test::VulkanSceneTest
{
protected:
    void SetUp() override
    {
        VulkanSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        m_OwnsPool = TempRenderTexturePool::Instance() == nullptr;
        if (m_OwnsPool)
            TempRenderTexturePool::CreateInstance();
        ShaderAssetDesc asset = MakeUIDefaultShaderAsset();
        Shader* shader = LoadStoredShader(asset);
        ASSERT_NE(shader, nullptr);
        m_Material = &KeepAsset(Material::CreateWithShader(shader, kHideFlagNone));
    }
    void TearDown() override
    {
        DestroyMadeGameObjects();
        if (m_OwnsPool && TempRenderTexturePool::Instance() != nullptr)
            TempRenderTexturePool::Destroy();
        VulkanSceneTest::TearDown();
    }

    // A renderer under the canvas drawing the quad (x0, y0, x1, y1 in canvas units) with the
    // white texture and the UI material.
    void AddQuad(Canvas& canvas, const float (&corners)[4], const ColorRGBA& color)
    {
        Mesh& mesh =
            KeepAsset(static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister)));
        test::AddCanvasQuad(canvas, mesh, *m_Material, corners[0], corners[1], corners[2], corners[3], color);
    }

    // One frame as the player runs it: the canvas steps of positions 23, 79 and 93, the display's
    // cameras, then its overlay canvases; the colour target read back.
    GLTestImage DrawFrame()
    {
        UpdateRootCanvasRects();
        AlignCameraCanvases();
        WillRenderCanvases();
        EmitCanvasesToOffscreenCameras();
        EmitCanvasesToOnscreenCameras();
        return RenderAndReadBack();
    }

    Material* m_Material = nullptr;
    bool m_OwnsPool = false;
};

TEST_F(WorldCanvasVulkanTest, AWorldCanvasIsDrawnByAPerspectiveCameraWhereTheModelProjectsIt)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, -10), Quaternionf(0, 0, 0, 1), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    camera.SetFieldOfView(60.0f);
    camera.SetNearClipPlane(0.3f);
    camera.SetFarClipPlane(100.0f);
    GameObject& canvasObject = Keep(CreateGameObject("world", "RectTransform", "Canvas", static_cast<const char*>(nullptr)));
    Canvas& canvas = *canvasObject.QueryComponent<Canvas>();
    canvas.SetRenderMode(kRenderModeWorld);
    Transform& placed = *canvasObject.QueryTransform();
    placed.SetPosition(Vector3f(0.5f, -0.25f, 2.0f));
    placed.SetLocalScale(Vector3f(0.05f, 0.05f, 0.05f));
    struct Quad
    {
        float corners[4];
        ColorRGBA color;
    };
    const Quad quads[] = {
        {{-60.0f, -40.0f, 30.0f, 50.0f}, ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f)},
        {{0.0f, -70.0f, 70.0f, 10.0f}, ColorRGBA(0.0f, 0.0f, 1.0f, 0.5f)},
    };
    std::ostringstream description;
    description << "size 64 64\nbackground 0 0 0\nperspective 60 0.3 100 0 0 -10\nplacement 0.5 -0.25 2 0.05\n";
    for (const Quad& quad : quads)
    {
        AddQuad(canvas, quad.corners, quad.color);
        description << "quad " << quad.corners[0] << " " << quad.corners[1] << " " << quad.corners[2] << " " << quad.corners[3] << " "
                    << quad.color.r << " " << quad.color.g << " " << quad.color.b << " " << quad.color.a << "\n";
    }
    ASSERT_FALSE(HasFatalFailure());

    const GLTestImage image = DrawFrame();
    GLTestImage reference;
    ASSERT_TRUE(RunSceneReference(MORIX_UI_TEST_MODELS "/Fixtures/canvas_draw_model.py", description.str(), reference));
    int compared = 0;
    EXPECT_EQ(test::CanvasPictureMismatches(image, reference, compared), 0);
    EXPECT_GT(compared, 64 * 64 / 2);
    int lit = 0;
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x)
            lit += image.At(x, y).r > 100 ? 1 : 0;
    EXPECT_GT(lit, 100) << "the canvas is on screen";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
