// A realtime reflection probe refreshed on the OpenGL device (llvmpipe): six walls of six
// colours around the probe, one on each axis, drawn by an unlit pass with culling off; after the
// refresh each face of the probe's texture must hold its wall's colour at its centre (the ray
// through a face's centre meets only that face's wall), and the registry's data must point at
// that texture. The face copy and the cube passes run the engine's own shaders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Foundation/Math/Rotations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/ReflectionProbeCamera.h"
#include "Runtime/Rendering/Drawing/CubemapFiltering.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/Tests/GL/CubeTextureGLFixture.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/BuiltinShaders/CubeFilterShaders.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{

class ReflectionProbeGLTest : public test::CubeTextureGLTest
{
protected:
    void SetUp() override
    {
        CubeTextureGLTest::SetUp();
        if (HasFatalFailure())
            return;
        // The engine's own shaders of the camera's face copy and the probe's cube passes.
        LoadBuiltinShader(MakeBuiltinBlitShaderAsset(kBlitMaterialCopy));
        for (int32_t kind = 0; kind < kCubeFilterMaterialCount; ++kind)
            LoadBuiltinShader(MakeBuiltinCubeFilterShaderAsset(static_cast<CubeFilterMaterialKind>(kind)));
        MakeWallRoom(kProbePosition);
    }

    void TearDown() override
    {
        if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
            registry->ReleaseFreeContexts(true);
        CubeTextureGLTest::TearDown();
    }

    const Vector3f kProbePosition{1.0f, 2.0f, -3.0f};
};

TEST_F(ReflectionProbeGLTest, ARefreshedProbeHoldsEachWallOnItsFace)
{
    GameObject& gameObject = Keep(CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr));
    gameObject.QueryTransform()->SetPosition(kProbePosition);
    // Rotation plays no part in what the probe sees.
    gameObject.QueryTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.7f));
    ReflectionProbe& probe = *gameObject.QueryComponent<ReflectionProbe>();
    probe.SetResolution(kCubeSize);
    probe.SetHDR(false);
    probe.SetClearFlags(kCameraClearSolidColor);
    probe.SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
    probe.SetRefreshMode(kReflectionProbeRefreshViaScripting);
    probe.SetMode(kReflectionProbeModeRealtime);

    ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
    const int32_t id = probe.RenderProbe(kReflectionProbeTimeSliceNone, 0, false);
    registry.Update(&GetReflectionProbeCameraFunctions());
    ASSERT_TRUE(probe.IsFinishedRendering(id));
    RenderTexture* texture = probe.GetRealtimeTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDimension(), kTexDimCube);
    for (int face = 0; face < 6; ++face)
    {
        const std::vector<ColorRGBA32> texels = ReadFace(*texture, face);
        EXPECT_TRUE(Near(texels[(kCubeSize / 2) * kCubeSize + kCubeSize / 2], kWallColors[face])) << "face " << face;
    }
    registry.RebuildProbeData();
    ASSERT_GE(probe.GetDataIndex(), 0);
    EXPECT_EQ(registry.GetProbeData().data[static_cast<size_t>(probe.GetDataIndex())].textureID,
              static_cast<int32_t>(texture->GetTextureID()));
    Camera* camera = static_cast<Camera*>(FindInInstanceIDMap(registry.GetProbeCameraID(), true));
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->GetName(), "Reflection Probes Camera");
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_EQ(camera->GetCameraType(), 16);
    Keep(&camera->GetGameObject());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
