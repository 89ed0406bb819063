// A world canvas drawn for real on the Vulkan device (lavapipe under the validation layer)
// through a frame as the player runs it (the canvas steps, the display's cameras), handed to a
// perspective camera on the shared Vulkan scene fixture, with the built-in "UI/Default" shader's
// Vulkan program: the scene of Tests/Fixtures/WorldCanvasScene.h (an opaque and a half
// transparent quad), held to the same NumPy rasterisation as the OpenGL picture
// (Tests/Fixtures/canvas_draw_model.py, projected by the camera), every pixel further than one
// pixel from a quad's edge within 2 of 255 per channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Modules/UI/Rendering/CanvasRendering.h"
#include "Modules/UI/Tests/Fixtures/CanvasPictureCompare.h"
#include "Modules/UI/Tests/Fixtures/WorldCanvasScene.h"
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

    // A renderer under the canvas drawing the quad with the white texture and the UI material.
    void AddQuad(Canvas& canvas, const test::CanvasQuadDesc& quad)
    {
        Mesh& mesh =
            KeepAsset(static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister)));
        test::AddCanvasQuad(canvas, mesh, *m_Material, quad.x0, quad.y0, quad.x1, quad.y1, quad.color, quad.clipped ? &quad.clip : nullptr);
    }

    // One frame as the player runs it: the canvas steps, the display's cameras, then its overlay
    // canvases; the colour target read back.
    GLTestImage DrawFrame()
    {
        test::RunCanvasFrameSteps();
        return RenderAndReadBack();
    }

    Material* m_Material = nullptr;
    bool m_OwnsPool = false;
};

TEST_F(WorldCanvasVulkanTest, AWorldCanvasIsDrawnByAPerspectiveCameraWhereTheModelProjectsIt)
{
    test::SetUpWorldCanvasCamera(MakeCamera(Vector3f(0, 0, -10), Quaternionf(0, 0, 0, 1), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)));
    GameObject& canvasObject = Keep(CreateGameObject("world", "RectTransform", "Canvas", static_cast<const char*>(nullptr)));
    Canvas& canvas = *canvasObject.QueryComponent<Canvas>();
    test::PlaceWorldCanvas(canvas);
    for (const test::CanvasQuadDesc& quad : test::WorldCanvasQuads())
        AddQuad(canvas, quad);
    ASSERT_FALSE(HasFatalFailure());

    const GLTestImage image = DrawFrame();
    GLTestImage reference;
    ASSERT_TRUE(RunSceneReference(MORIX_UI_TEST_MODELS "/Fixtures/canvas_draw_model.py", test::WorldCanvasDescription(), reference));
    test::ExpectWorldCanvasPicture(image, reference);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
