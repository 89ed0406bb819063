// The Skybox component (its stored form and the camera's choice of sky) and the two sky
// meshes: the box against its corner table written out here, the sphere against an
// independent construction (Tests/Fixtures/SkyboxSphereReference.py).
#include "Runtime/Rendering/Settings/Skybox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Runtime/Rendering/Settings/SkyboxGeometry.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(SkyboxGeometry, TheBoxFollowsTheCornerTable)
{
    // Per face: A, B, C, D; vertices A B C A C D with uv (0,1) (1,1) (1,0) (0,1) (1,0) (0,0).
    const float corners[6][4][3] = {
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},     {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},     {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    };
    const int order[6] = {0, 1, 2, 0, 2, 3};
    const float uvs[6][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 0}};
    test::HandWrittenBytes expected;
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 6; ++i)
        {
            const float* p = corners[face][order[i]];
            expected.Float(p[0]).Float(p[1]).Float(p[2]).UInt32(0xFFFFFFFFu).Float(uvs[i][0]).Float(uvs[i][1]);
        }
    SkyboxBoxVertex vertices[kSkyboxBoxVertexCount];
    BuildSkyboxBoxVertices(vertices);
    std::vector<uint8_t> bytes(sizeof(vertices));
    std::memcpy(bytes.data(), vertices, sizeof(vertices));
    EXPECT_EQ(bytes.size(), 36u * 24u);
    EXPECT_EQ(bytes, expected.Get());

    // Each face looks inward from its side: its outward axis is constant over its vertices.
    const int axis[6] = {2, 2, 0, 0, 1, 1};
    const float sign[6] = {1, -1, 1, -1, 1, -1};
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(vertices[face * 6 + i].position[axis[face]], sign[face]) << face;
}

TEST(SkyboxGeometry, TheSphereMatchesTheIndependentConstruction)
{
    dynamic_array<SkyboxSphereVertex> vertices(kMemTempAlloc);
    BuildSkyboxSphereVertices(vertices);
    ASSERT_EQ(vertices.size(), 5040u);

    const std::string script = std::string(MORIX_RENDERING_TEST_FIXTURES_DIR) + "/SkyboxSphereReference.py";
    std::istringstream reference(test::CommandOutput("/usr/bin/python3 '" + script + "'"));
    int triangles = 0;
    ASSERT_TRUE(reference >> triangles) << "the reference script did not run";
    EXPECT_EQ(triangles, 1680);
    int mismatches = 0;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        std::string x, y, z;
        ASSERT_TRUE(reference >> x >> y >> z) << i;
        const SkyboxSphereVertex& v = vertices[i];
        // Nine significant digits give a float back exactly.
        const bool same = v.position[0] == std::strtof(x.c_str(), nullptr) && v.position[1] == std::strtof(y.c_str(), nullptr) &&
                          v.position[2] == std::strtof(z.c_str(), nullptr);
        if (!same && ++mismatches <= 5)
            ADD_FAILURE() << "vertex " << i << ": " << v.position[0] << " " << v.position[1] << " " << v.position[2] << " against " << x << " "
                          << y << " " << z;
        EXPECT_EQ(v.color, 0xFFFFFFFFu);
        EXPECT_EQ(std::memcmp(v.uv, v.position, sizeof(v.uv)), 0) << "the texture coordinate is the position";
    }
    EXPECT_EQ(mismatches, 0);

    // One winding throughout: every triangle turns the same way seen from outside.
    int outward = 0, inward = 0;
    for (size_t i = 0; i < vertices.size(); i += 3)
    {
        const Vector3f a(vertices[i].position[0], vertices[i].position[1], vertices[i].position[2]);
        const Vector3f b(vertices[i + 1].position[0], vertices[i + 1].position[1], vertices[i + 1].position[2]);
        const Vector3f c(vertices[i + 2].position[0], vertices[i + 2].position[1], vertices[i + 2].position[2]);
        (Dot(Cross(b - a, c - a), a + b + c) > 0.0f ? outward : inward) += 1;
        EXPECT_NEAR(Magnitude(a), 1.0f, 1e-6f);
    }
    EXPECT_TRUE(outward == 0 || inward == 0) << outward << " outward, " << inward << " inward";
}

class SkyboxComponentTest : public test::CameraTestWorld
{
protected:
    void TearDown() override
    {
        if (GetManagerFromContext(kManagerSlotRenderSettings) != nullptr)
            SetGameManagerByIndex(kManagerSlotRenderSettings, nullptr);
        test::CameraTestWorld::TearDown();
    }
    test::MadeManagers m_Managers;
};

TEST_F(SkyboxComponentTest, TheStoredFormIsTheBehaviourThenTheMaterial)
{
    Camera& camera = MakeCamera("Sky camera");
    Skybox* skybox = static_cast<Skybox*>(AddComponent(camera.GetGameObject(), Skybox::GetStaticTypeRecord()));
    ASSERT_NE(skybox, nullptr);
    Material* material = m_Managers.Make<Material>();
    skybox->SetMaterial(material);
    test::HandWrittenBytes expected;
    expected.UInt8(1).Align().Reference(material->GetInstanceID(), 0);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*skybox, kTransferOptionNoComponentLinks);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());

    test::RecordingRemap remapper;
    PPtrRemapTransfer remap(kTransferOptionNoComponentLinks, remapper, false);
    skybox->VirtualTransfer(remap);
    ASSERT_FALSE(remapper.visits.empty());
    EXPECT_EQ(remapper.visits.back().first, material->GetInstanceID());
}

TEST_F(SkyboxComponentTest, ACameraPrefersItsEnabledSkyboxThenTheScenes)
{
    Camera& camera = MakeCamera("Sky camera");
    EXPECT_EQ(GetSkyboxMaterialForCamera(camera), nullptr) << "neither";

    RenderSettings* settings = m_Managers.Make<RenderSettings>();
    Material* sceneSky = m_Managers.Make<Material>();
    settings->SetSkyboxMaterial(sceneSky);
    SetGameManagerByIndex(kManagerSlotRenderSettings, settings);
    EXPECT_EQ(GetSkyboxMaterialForCamera(camera), sceneSky);

    Skybox* skybox = static_cast<Skybox*>(AddComponent(camera.GetGameObject(), Skybox::GetStaticTypeRecord()));
    ASSERT_NE(skybox, nullptr);
    EXPECT_EQ(GetSkyboxMaterialForCamera(camera), sceneSky) << "a skybox without a material";
    Material* ownSky = m_Managers.Make<Material>();
    skybox->SetMaterial(ownSky);
    EXPECT_EQ(GetSkyboxMaterialForCamera(camera), ownSky);
    skybox->SetEnabled(false);
    EXPECT_EQ(GetSkyboxMaterialForCamera(camera), sceneSky) << "a disabled skybox";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
