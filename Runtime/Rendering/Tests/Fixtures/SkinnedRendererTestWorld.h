#pragma once
// A world for skinned renderer tests: bone game objects with a local pose, skinned renderers
// under a parent, bone lists, a two-bone strip mesh and the one skinned renderer manager. Every
// game object made here is destroyed in TearDown, children before their parents. Main thread.

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRendererManager.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Runtime/Rendering/Tests/Fixtures/SkinnedTestSupport.h"

namespace morix::test
{
// An engine matrix in Eigen, double precision.
inline Eigen::Matrix4d ToEigen(const Matrix4x4f& m)
{
    Eigen::Matrix4d out;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            out(row, column) = m.Get(row, column);
    return out;
}

// T x R x S of a local pose, Eigen's own quaternion and products.
inline Eigen::Matrix4d LocalTRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s = Vector3f(1, 1, 1))
{
    const Eigen::Affine3d local = Eigen::Translation3d(p.x, p.y, p.z) * Eigen::Quaterniond(q.w, q.x, q.y, q.z).normalized() *
                                  Eigen::Scaling(double(s.x), double(s.y), double(s.z));
    return local.matrix();
}

// Within 1e-5 of the reference, relative to its largest element when that is above 1.
inline testing::AssertionResult NearMatrix(const Matrix4x4f& actual, const Eigen::Matrix4d& expected)
{
    const double tolerance = 1e-5 * std::max(1.0, expected.cwiseAbs().maxCoeff());
    const Eigen::Matrix4d difference = ToEigen(actual) - expected;
    if (difference.cwiseAbs().maxCoeff() <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "off by " << difference.cwiseAbs().maxCoeff() << "\nactual\n"
                                       << ToEigen(actual) << "\nexpected\n"
                                       << expected;
}

class SkinnedRendererTestWorld : public RendererTestWorld
{
protected:
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectImmediate(*it);
        m_Objects.clear();
        RendererTestWorld::TearDown();
    }

    GameObject& MakeNode(const char* name, Transform* parent, const Vector3f& position, const Quaternionf& rotation = Quaternionf(0, 0, 0, 1),
                         const Vector3f& scale = Vector3f(1, 1, 1))
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(gameObject);
        Transform& transform = *gameObject->QueryTransform();
        if (parent != nullptr)
            transform.SetParent(parent, kSetParentKeepLocalPose);
        transform.SetLocalPositionRotationScale(position, rotation, scale);
        return *gameObject;
    }

    SkinnedMeshRenderer& MakeSkinned(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "SkinnedMeshRenderer", nullptr);
        m_Objects.push_back(gameObject);
        if (parent != nullptr)
            gameObject->QueryTransform()->SetParent(parent, kSetParentKeepLocalPose);
        return *gameObject->QueryComponent<SkinnedMeshRenderer>();
    }

    static dynamic_array<PPtr<Transform>> Bones(std::initializer_list<Transform*> bones)
    {
        dynamic_array<PPtr<Transform>> list(kMemTempAlloc);
        for (Transform* bone : bones)
            list.push_back(PPtr<Transform>(bone));
        return list;
    }

    // A strip of four vertices along x (0, 1, 2, 3) at y = 0 with normals +z, two triangles;
    // vertices 0 and 1 follow bone 0, vertex 2 is shared half and half, vertex 3 follows bone 1.
    // Bone 0 was bound at the origin, bone 1 at (2, 0, 0).
    Mesh& MakeTwoBoneMesh()
    {
        Mesh& mesh = MakeMesh(AABB(Vector3f(1.5f, 0.0f, 0.0f), Vector3f(1.5f, 0.5f, 0.0f)));
        FillStripMesh(mesh);
        Matrix4x4f bindPoses[2];
        bindPoses[0].SetIdentity();
        bindPoses[1].SetTranslate(Vector3f(-2.0f, 0.0f, 0.0f));
        mesh.SetBindposes(bindPoses, 2);
        BoneWeights4 weights[4];
        weights[0].weight[0] = 1.0f;
        weights[1].weight[0] = 1.0f;
        weights[2].weight[0] = 0.5f;
        weights[2].weight[1] = 0.5f;
        weights[2].boneIndex[1] = 1;
        weights[3].weight[0] = 1.0f;
        weights[3].boneIndex[0] = 1;
        EXPECT_TRUE(mesh.SetBoneWeights(weights, 4));
        return mesh;
    }

    // The two-bone strip with that many unnamed blend-shape channels.
    Mesh& MakeTwoBoneMeshWithChannels(size_t channels)
    {
        Mesh& mesh = MakeTwoBoneMesh();
        BlendShapeData shapes;
        shapes.channels.resize(channels);
        mesh.SetBlendShapeData(shapes);
        return mesh;
    }

    static SkinnedMeshRendererManager& Manager()
    {
        SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get();
        EXPECT_NE(manager, nullptr) << "the class initialisation makes the manager";
        return *manager;
    }

    std::vector<GameObject*> m_Objects;
};
} // namespace morix::test
