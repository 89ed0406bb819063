// The tree imposter atlas drawn for real on the OpenGL device (llvmpipe): a box-shaped mesh
// tree's strip, seen from a pitched and turned camera, against the orthographic silhouette a
// NumPy model computes (the box imposter scene of Fixtures/TerrainTreeScenes.h); then the refresh rule with
// the texture's storage in place: a turn of 0.05 degree leaves the texture, 0.2 degree draws the
// strips again; a pass that asks for soft vegetation draws only while the quality level has it;
// the camera-facing atlas refreshes at 45 degrees of yaw only; the strips see the scene's ambient
// and fog colours even when the device held others before the refresh.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Modules/Terrain/CameraFacingTreeRenderer.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/Tests/GL/TreeSceneGLFixture.h"
#include "Modules/Terrain/TreeDatabase.h"
#include "Modules/Terrain/TreeImposters.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class TreeImposterGLTest : public test::TreeSceneGLTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        UseTemporaryTargets();
    }
    void TearDown() override
    {
        if (m_Data != nullptr)
            DestroyObjectImmediate(m_Data);
        GLSceneTest::TearDown();
    }

    // A box of centre c and extent e: 8 corners, 12 triangles (normals unused by the unlit pass).
    Mesh& MakeBox(const Vector3f& c, const Vector3f& e)
    {
        std::vector<Vector3f> positions, normals;
        for (int i = 0; i < 8; ++i)
        {
            positions.push_back(Vector3f(c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y), c.z + ((i & 4) ? e.z : -e.z)));
            normals.push_back(Vector3f(0.0f, 1.0f, 0.0f));
        }
        return MakeMesh(positions, normals,
                        {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3});
    }

    TerrainData* m_Data = nullptr;
    test::TerrainDataSet m_Terrains;
};

TEST_F(TreeImposterGLTest, ABoxStripIsItsOrthographicSilhouette)
{
    ShaderAssetDesc unlit = test::MakeTreeTestShaderAsset("Test/ImposterUnlit", test::TreeTestProgram::kUnlitColour);
    test::BoxImposterScene scene;
    ASSERT_TRUE(test::BuildBoxImposterScene(*this, LoadSceneShader(unlit), m_Terrains, scene));
    TreeImposters imposters(scene.data->GetTreeDatabase());
    ASSERT_NE(imposters.GetTexture(), nullptr);
    const float angleX = 0.35f, angleY = 0.8f;
    imposters.UpdateImposters(angleX, angleY);
    ASSERT_TRUE(imposters.GetTexture()->IsCreated());
    test::ExpectBoxStrip(ReadSurface(imposters.GetTexture()->GetColorSurfaceHandle()), imposters, scene, angleX, angleY);

    // Storage in place: 0.05 degree leaves the texture alone, 0.2 degree draws again.
    const int32_t refreshes = imposters.GetRefreshCount();
    const float degree = 3.1415927f / 180.0f;
    EXPECT_FALSE(imposters.UpdateImposters(angleX + 0.05f * degree, angleY));
    EXPECT_EQ(imposters.GetRefreshCount(), refreshes);
    EXPECT_EQ(imposters.GetLastAngleX(), angleX);
    imposters.UpdateImposters(angleX, angleY - 0.05f * degree);
    EXPECT_EQ(imposters.GetRefreshCount(), refreshes) << "either angle";
    imposters.UpdateImposters(angleX, angleY + 0.2f * degree);
    EXPECT_EQ(imposters.GetRefreshCount(), refreshes + 1);
    EXPECT_EQ(imposters.GetLastAngleY(), angleY + 0.2f * degree);
    // A whole turn is no turn: the difference wraps.
    imposters.UpdateImposters(angleX + 2.0f * 3.1415927f, angleY + 0.2f * degree);
    EXPECT_EQ(imposters.GetRefreshCount(), refreshes + 1);

    // Rendering into the alternate target: 16 unchanged frames later the texture is the target
    // again and the caller is told so (it then points its material at the texture).
    RenderTexture* alternate = test::ProduceForTest<RenderTexture>();
    alternate->SetWidth(128);
    alternate->SetHeight(256);
    ASSERT_TRUE(alternate->Create());
    imposters.SetAlternateTarget(alternate); // the imposters own it from now on
    EXPECT_TRUE(imposters.SetImposterTarget(false));
    EXPECT_FALSE(imposters.SetImposterTarget(false)) << "unchanged";
    EXPECT_EQ(imposters.GetCamera()->GetTargetTexture(), alternate);
    const float x = angleX + 2.0f * 3.1415927f, y = angleY + 0.2f * degree;
    const int32_t before = imposters.GetUnchangedCount();
    int32_t frames = 0;
    while (imposters.GetUnchangedCount() <= TreeImposters::kUnchangedLimit && frames < 100)
    {
        EXPECT_FALSE(imposters.UpdateImposters(x, y));
        ++frames;
    }
    EXPECT_EQ(frames, TreeImposters::kUnchangedLimit + 1 - before);
    EXPECT_TRUE(imposters.UpdateImposters(x, y)) << "the target switched back";
    EXPECT_TRUE(imposters.GetTargetFlag());
    EXPECT_EQ(imposters.GetCamera()->GetTargetTexture(), imposters.GetTexture());
}

// The box's pass marked as needing soft vegetation: skipped while the quality level has it off,
// drawn once it is on (the angle moved, so the strips are drawn again).
TEST_F(TreeImposterGLTest, ASoftVegetationPassDrawsOnlyWithSoftVegetation)
{
    test::ScenePassDesc pass;
    pass.program = test::KitUnlitColorProgram(Level());
    pass.culling = 0;
    Shader& shader = MakeShader("Test/ImposterSoft", {pass});
    ASSERT_NE(shader.GetRuntime(), nullptr);
    shader.GetRuntime()->GetSubShader(0).GetPass(0)->SetFlags(kShaderPassFlagSoftVegetation);
    Material& material = MakeMaterial(shader, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    const Vector3f centre(0.0f, 0.5f, 0.0f), extent(0.25f, 0.5f, 0.25f);
    Mesh& box = MakeBox(centre, extent);
    box.SetBounds(AABB(centre, extent));
    GameObject& prefab = Keep(CreateGameObject("Box", "Transform", nullptr));
    static_cast<MeshFilter*>(AddComponentByName(prefab, "MeshFilter"))->SetSharedMesh(box.GetInstanceID());
    auto* renderer = static_cast<MeshRenderer*>(AddComponentByName(prefab, "MeshRenderer"));
    renderer->SetMaterialCount(1);
    renderer->SetMaterialID(0, material.GetInstanceID());
    m_Data = test::ProduceForTest<TerrainData>();
    m_Data->GetHeightmap().SetResolution(33);
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&prefab);
    m_Data->GetTreeDatabase().SetTreePrototypes(&prototype, 1);

    test::MadeManagers made;
    Object* previous = GetGameManagerByIndexUnchecked(kManagerSlotQualitySettings);
    QualitySettings* quality = made.Make<QualitySettings>();
    quality->Reset();
    SetGameManagerByIndex(kManagerSlotQualitySettings, quality);
    TreeImposters imposters(m_Data->GetTreeDatabase());
    const auto brightPixels = [&] {
        const test::GLTestImage image = ReadSurface(imposters.GetTexture()->GetColorSurfaceHandle());
        int bright = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                bright += image.At(x, y).r > 128;
        return bright;
    };
    for (const bool soft : {false, true})
    {
        SCOPED_TRACE(soft);
        quality->GetLevelsForWriting()[static_cast<size_t>(quality->GetQualityLevel())].softVegetation = soft ? 1 : 0;
        ASSERT_EQ(quality->GetCurrent().softVegetation, soft ? 1 : 0);
        imposters.UpdateImposters(0.1f, soft ? 0.5f : 0.2f);
        if (soft)
            EXPECT_GT(brightPixels(), 1000) << "drawn";
        else
            EXPECT_EQ(brightPixels(), 0) << "the pass is skipped";
    }
    SetGameManagerByIndex(kManagerSlotQualitySettings, previous);
}
// The camera-facing atlas follows the yaw only: turning the head by less than 45 degrees keeps
// it, pitch never refreshes it, 45 degrees or more (wrapped into (-pi, pi]) draws it again; its
// texture has mip-map bias 0.
TEST_F(TreeImposterGLTest, TheCameraFacingAtlasFollowsYawOnly)
{
    test::ScenePassDesc pass;
    pass.program = test::KitUnlitColorProgram(Level());
    pass.culling = 0;
    Shader& shader = MakeShader("Test/ImposterFacing", {pass});
    Material& material = MakeMaterial(shader, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    const Vector3f centre(0.0f, 0.5f, 0.0f), extent(0.25f, 0.5f, 0.25f);
    Mesh& box = MakeBox(centre, extent);
    box.SetBounds(AABB(centre, extent));
    GameObject& prefab = Keep(CreateGameObject("Box", "Transform", nullptr));
    static_cast<MeshFilter*>(AddComponentByName(prefab, "MeshFilter"))->SetSharedMesh(box.GetInstanceID());
    auto* renderer = static_cast<MeshRenderer*>(AddComponentByName(prefab, "MeshRenderer"));
    renderer->SetMaterialCount(1);
    renderer->SetMaterialID(0, material.GetInstanceID());
    m_Data = test::ProduceForTest<TerrainData>();
    m_Data->GetHeightmap().SetResolution(33);
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&prefab);
    m_Data->GetTreeDatabase().SetTreePrototypes(&prototype, 1);

    CameraFacingTreeImposter imposter(m_Data->GetTreeDatabase());
    EXPECT_EQ(imposter.GetTexture()->GetSettings().mipBias, 0.0f);
    EXPECT_TRUE(imposter.Update(0.2f, 0.1f)) << "no yaw stored yet";
    ASSERT_TRUE(imposter.GetTexture()->IsCreated());
    struct Row
    {
        float pitch, yaw;
        bool refresh;
    };
    for (const Row& row : {Row{0.2f, 0.1f + 0.7f, false}, Row{1.2f, 0.1f, false}, Row{-0.9f, 0.1f - 0.78f, false},
                           Row{0.2f, 0.1f + 0.79f, true}, Row{0.2f, 0.89f + 6.2831853f - 0.2f, false}, Row{0.0f, 0.89f - 0.8f, true}})
    {
        SCOPED_TRACE(row.yaw);
        const int32_t before = imposter.GetRefreshCount();
        EXPECT_EQ(imposter.Update(row.pitch, row.yaw), row.refresh);
        EXPECT_EQ(imposter.GetRefreshCount(), before + (row.refresh ? 1 : 0));
    }
    // The billboard axes turn with the yaw only: the camera's up stays world up.
    const Matrix4x4f& axes = imposter.GetCameraToWorld();
    EXPECT_NEAR(axes.Get(1, 1), 1.0f, 1e-5f);
    EXPECT_NEAR(axes.Get(0, 1), 0.0f, 1e-5f);
}
// A prototype whose pass shows the ambient sky colour in red and green and the fog colour in
// blue: the refresh applies the scene's render settings before it draws, so the strip shows
// them although the device's values were overwritten after the settings were made.
TEST_F(TreeImposterGLTest, TheStripsSeeTheSceneAmbientAndFog)
{
    test::ScenePassDesc pass;
    pass.program = test::KitVersionLine(Level()) + test::KitPositionVertexStage() +
                   "#ifdef FRAGMENT\nprecision highp float;\n"
                   "uniform vec4 morix_AmbientSky;\nuniform vec4 morix_FogColor;\nout vec4 SV_Target0;\n"
                   "void main()\n{\n    SV_Target0 = vec4(morix_AmbientSky.rg, morix_FogColor.b, 1.0);\n}\n#endif\n";
    pass.culling = 0;
    Shader& shader = MakeShader("Test/ImposterAmbientFog", {pass});
    Material& material = MakeMaterial(shader, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    const Vector3f centre(0.0f, 0.5f, 0.0f), extent(0.25f, 0.5f, 0.25f);
    Mesh& box = MakeBox(centre, extent);
    box.SetBounds(AABB(centre, extent));
    GameObject& prefab = Keep(CreateGameObject("Box", "Transform", nullptr));
    static_cast<MeshFilter*>(AddComponentByName(prefab, "MeshFilter"))->SetSharedMesh(box.GetInstanceID());
    auto* renderer = static_cast<MeshRenderer*>(AddComponentByName(prefab, "MeshRenderer"));
    renderer->SetMaterialCount(1);
    renderer->SetMaterialID(0, material.GetInstanceID());
    m_Data = test::ProduceForTest<TerrainData>();
    m_Data->GetHeightmap().SetResolution(33);
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&prefab);
    m_Data->GetTreeDatabase().SetTreePrototypes(&prototype, 1);

    // Byte-exact colours k / 255 (gamma space: no conversion).
    InstallFlatAmbient(ColorRGBA(102.0f / 255.0f, 51.0f / 255.0f, 0.0f, 1.0f));
    RenderSettings* settings = GetRenderSettings();
    ASSERT_NE(settings, nullptr);
    settings->SetFogColor(ColorRGBA(0.0f, 0.0f, 153.0f / 255.0f, 1.0f));
    // Another camera's values on the device.
    GfxDevice* device = CurrentOrMainGfxDevice();
    ASSERT_NE(device, nullptr);
    for (const char* name : {"morix_AmbientSky", "morix_FogColor"})
    {
        int32_t index = -1;
        ASSERT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        device->GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(index)) = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    }

    TreeImposters imposters(m_Data->GetTreeDatabase());
    imposters.UpdateImposters(0.0f, 0.0f);
    const test::GLTestImage image = ReadSurface(imposters.GetTexture()->GetColorSurfaceHandle());
    // The box fills the middle of its strip, seen from the side.
    const Rectf area = imposters.GetAreas()[0];
    const int x = static_cast<int>((area.x + 0.5f * area.width) * static_cast<float>(image.GetWidth()));
    const test::GLTestColor pixel = image.At(x, image.GetHeight() / 2);
    EXPECT_EQ(int(pixel.r), 102);
    EXPECT_EQ(int(pixel.g), 51);
    EXPECT_EQ(int(pixel.b), 153);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
