// The GUI's clip material, rounded-rectangle material and the style painter's rect drawn for
// real on the Vulkan device (lavapipe under the validation layer) on the shared Vulkan scene
// fixture (64 x 64), in a repaint pass after a camera's clear, against the same NumPy model of
// the clip mapping as the OpenGL picture (the cases in Tests/Fixtures/GUIClipPicture.h): a clip
// rect inside the screen keeps exactly the pixels the model keeps; an empty rect (the scale of
// 1e30) keeps none, and so does a truly infinite scale handed to the device's matrix (not a
// number at the vertices must count as outside).
#include <gtest/gtest.h>

#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Tools/TestSupport/Vulkan/VulkanSceneFixture.h"
#include "Modules/IMGUI/Tests/Fixtures/GUIClipPicture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestImage;

class GUIClipVulkanTest : public test::VulkanSceneTest
{
protected:
    void SetUp() override
    {
        VulkanSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        scene.Install([this](ShaderAssetDesc& asset) { return LoadStoredShader(asset); });
    }
    void TearDown() override
    {
        scene.Remove();
        DestroyMadeGameObjects();
        VulkanSceneTest::TearDown();
    }

    test::GUIClipPictureScene scene;
};

TEST_F(GUIClipVulkanTest, TheClipAndRoundedRectMaterialsAndThePainterShowExactlyTheClipRect)
{
    MakeCamera(Vector3f(0, 0, -5), Quaternionf(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1));
    test::CheckClippedGUIQuads(
        Width(), Height(),
        [this] {
            RenderCameras(GetCameraManager(), 0, nullptr, nullptr);
            // The last camera may have left another target bound.
            RenderTargetsDesc targets;
            targets.colors[0] = m_Color;
            targets.colorCount = 1;
            targets.depth = m_Depth;
            m_Gfx->SetRenderTargets(targets);
        },
        [this] { return ReadBack(); }, [this](const GLTestImage& actual, const GLTestImage& expected) { return Matches(actual, expected, 1); });
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
