// A C# OnGUI drawn for real on the OpenGL device (llvmpipe, 320 x 240 back buffer) after the
// cameras' clear: a box, a label, a toggle and a window in the built-in skin's styles, loaded from
// the built-in resources as the player loads them, against the NumPy model of the skin's textures
// nine-sliced at the script's rects; then a recorded click and a drag of the window's title move
// the pixels with them (Tests/Fixtures/GUIScriptPictureChecks.h).
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/IMGUI/Tests/Fixtures/GUIScriptPictureChecks.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;
using test::GUIScriptPictureScene;

class GUIScriptPictureGLTest : public test::GLSceneTest
{
protected:
    GUIScriptPictureGLTest() : GLSceneTest(GUIScriptPictureScene::kWidth, GUIScriptPictureScene::kHeight) {}
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        CreatePredefinedVertexLayouts();
        m_OwnsTextureIdMap = GetTextureIdMap() == nullptr;
        CreateTextureIdMap();
        scene.Prepare([this](ShaderAssetDesc& asset) { return &Keep(test::LoadStoredShader(asset)); }, m_Folder.Path());
        MakeCamera(Vector3f(0, 0, -10), Quaternionf(0, 0, 0, 1), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    }
    void TearDown() override
    {
        scene.Release();
        DestroyMadeGameObjects();
        if (m_OwnsTextureIdMap)
            DestroyTextureIdMap();
        GLSceneTest::TearDown();
    }
    GLTestImage DrawFrame()
    {
        RenderCameras(GetCameraManager(), 0, nullptr);
        GUIScriptPictureScene::Repaint();
        if (m_Device->IsInsideFrame())
            m_Device->EndFrame();
        GLTestImage image(Width(), Height());
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, Width(), Height(), image.Bytes().data()));
        return image;
    }

    test::TempFolder m_Folder;
    GUIScriptPictureScene scene;
    bool m_OwnsTextureIdMap = false;
};

TEST_F(GUIScriptPictureGLTest, TheSkinnedControlsMatchTheModelAndTheWindowFollowsADrag)
{
    test::CheckScriptedGUIPicture(scene, [this] { return DrawFrame(); });
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
