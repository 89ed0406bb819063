// A skinned mesh drawn by the built-in forward path on the OpenGL device (llvmpipe, 64 x 64)
// after its bones moved: a ribbon of eight quads whose left part follows one bone and right part
// the other, blended across the middle, drawn unlit through RenderCameras. The renderer is
// skinned at node building on the job workers into its own vertex buffer, mapped through the
// device's geometry jobs. The reference (Tests/Fixtures/SkinnedRibbonReference.py) skins the
// vertices itself with NumPy from the bones' poses and ray-casts the triangles at pixel
// centres; pixels whose centres lie on an edge are left to the rasterizer. Tolerance 0.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

Quaternionf TurnZ(float degrees)
{
    const float half = degrees * 3.14159265358979f / 360.0f;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

class SkinnedMeshGLTest : public test::GLSceneTest
{
protected:
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectImmediate(*it);
        m_Objects.clear();
        test::GLSceneTest::TearDown();
    }

    GameObject& MakeNode(const char* name, Transform* parent, const Vector3f& position, const char* component = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", component, nullptr);
        m_Objects.push_back(gameObject);
        if (parent != nullptr)
            gameObject->QueryTransform()->SetParent(parent, kSetParentKeepLocalPose);
        gameObject->QueryTransform()->SetLocalPosition(position);
        return *gameObject;
    }

    std::vector<GameObject*> m_Objects;
};

TEST_F(SkinnedMeshGLTest, ARibbonFollowsItsTwoMovedBones)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    std::ostringstream scene;
    scene << std::setprecision(9);
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -3.0f), Quaternionf(0, 0, 0, 1), ColorRGBA(51.0f / 255.0f, 77.0f / 255.0f, 102.0f / 255.0f, 1.0f));
    camera.SetNearClipPlane(0.3f);
    camera.SetFarClipPlane(20.0f);
    scene << "size " << Width() << ' ' << Height() << "\ncamera 0 0 -3 " << camera.GetFieldOfView() << "\nbackground 51 77 102 255\n";
    const ColorRGBA color(230.0f / 255.0f, 153.0f / 255.0f, 26.0f / 255.0f, 1.0f);
    scene << "color " << color.r << ' ' << color.g << ' ' << color.b << '\n';

    // The ribbon: columns at x = -1.0 + 0.25 i, rows at y = -0.2 and 0.23; bone 1's weight rises
    // from 0 at x = -0.5 to 1 at x = 0.5.
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<uint16_t> indices;
    std::vector<BoneWeights4> weights;
    for (int i = 0; i <= 8; ++i)
        for (float y : {-0.2f, 0.23f})
        {
            const float x = -1.0f + 0.25f * float(i);
            positions.emplace_back(x, y, 0.0f);
            normals.emplace_back(0.0f, 0.0f, -1.0f);
            BoneWeights4 w;
            w.weight[1] = std::fmin(std::fmax((x + 0.5f) / 1.0f, 0.0f), 1.0f);
            w.weight[0] = 1.0f - w.weight[1];
            w.boneIndex[1] = 1;
            weights.push_back(w);
            scene << "vertex " << x << ' ' << y << " 0 " << w.weight[0] << ' ' << w.weight[1] << '\n';
        }
    for (uint16_t i = 0; i < 8; ++i)
    {
        const uint16_t a = uint16_t(2 * i), b = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
        for (uint16_t k : {a, b, c, b, d, c})
            indices.push_back(k);
        scene << "triangle " << a << ' ' << b << ' ' << c << "\ntriangle " << b << ' ' << d << ' ' << c << '\n';
    }
    Mesh& mesh = MakeMesh(positions, normals, indices);
    Matrix4x4f bindPoses[2];
    bindPoses[0].SetTranslate(Vector3f(0.5f, 0.0f, 0.0f));
    bindPoses[1].SetTranslate(Vector3f(-0.5f, 0.0f, 0.0f));
    mesh.SetBindposes(bindPoses, 2);
    ASSERT_TRUE(mesh.SetBoneWeights(weights.data(), uint32_t(weights.size())));

    test::ScenePassDesc pass;
    pass.program = test::KitUnlitColorProgram(Level());
    pass.culling = 0;
    Material& material = MakeMaterial(MakeShader("Test/SkinnedUnlit", {pass}), color);

    // The rig moved right and down; bone 0 raised, bone 1 turned 35 degrees about its pivot.
    GameObject& rig = MakeNode("Rig", nullptr, Vector3f(0.1f, -0.05f, 0.0f));
    GameObject& bone0 = MakeNode("Bone0", rig.QueryTransform(), Vector3f(-0.5f, 0.15f, 0.0f));
    GameObject& bone1 = MakeNode("Bone1", rig.QueryTransform(), Vector3f(0.5f, 0.0f, 0.0f));
    bone1.QueryTransform()->SetLocalRotation(TurnZ(35.0f));
    scene << "rig 0.1 -0.05 0\nbone -0.5 0 0 -0.5 0.15 0 0\nbone 0.5 0 0 0.5 0 0 35\n";
    GameObject& body = MakeNode("Body", rig.QueryTransform(), Vector3f(0.0f, 0.0f, 0.0f), "SkinnedMeshRenderer");
    SkinnedMeshRenderer& renderer = *body.QueryComponent<SkinnedMeshRenderer>();
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(bone0.QueryTransform()));
    bones.push_back(PPtr<Transform>(bone1.QueryTransform()));
    renderer.SetMeshAndBones(&mesh, bones);
    renderer.SetQuality(4);
    dynamic_array<InstanceID> materials(kMemTempAlloc);
    materials.push_back(material.GetInstanceID());
    renderer.SetMaterialArray(materials);

    GLTestImage expected;
    ASSERT_TRUE(RunSceneReference("SkinnedRibbonReference.py", scene.str(), expected));
    const GLTestImage actual = RenderAndReadBack();
    ASSERT_EQ(actual.GetWidth(), expected.GetWidth());
    int covered = 0;
    for (int y = 0; y < expected.GetHeight(); ++y)
        for (int x = 0; x < expected.GetWidth(); ++x)
        {
            GLTestColor want = expected.At(x, y);
            if (want.a == 0)
                want = actual.At(x, y);
            covered += want.r == test::GLTestUnorm8(color.r) && want.g == test::GLTestUnorm8(color.g) ? 1 : 0;
            expected.Set(x, y, GLTestColor{want.r, want.g, want.b, 255});
        }
    EXPECT_GT(covered, 100) << "the ribbon covers part of the picture";
    EXPECT_TRUE(Matches(actual, expected, 0));
    EXPECT_GE(renderer.GetManagerSlot(), 0);
    EXPECT_NE(renderer.GetSkinnedVertexBuffer(), nullptr) << "skinned into its own buffer";

    // The bones move again: the frame's skinning step (the player runs it before rendering)
    // skins the visible renderer with the new pose.
    bone1.QueryTransform()->SetLocalRotation(TurnZ(-50.0f));
    SkinnedMeshUpdateCallback();
    std::string moved = scene.str();
    moved.replace(moved.find("0.5 0 0 35"), std::string("0.5 0 0 35").size(), "0.5 0 0 -50");
    GLTestImage second;
    ASSERT_TRUE(RunSceneReference("SkinnedRibbonReference.py", moved, second));
    const GLTestImage again = RenderAndReadBack();
    for (int y = 0; y < second.GetHeight(); ++y)
        for (int x = 0; x < second.GetWidth(); ++x)
        {
            GLTestColor want = second.At(x, y);
            if (want.a == 0)
                want = again.At(x, y);
            second.Set(x, y, GLTestColor{want.r, want.g, want.b, 255});
        }
    EXPECT_TRUE(Matches(again, second, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
