#pragma once
// A skinned mesh made from any bytes, prepared and deformed as the frame's skinning does: the
// vertex count, the bind poses (affine rows of any value), every vertex's position, normal, four
// weights and four bone indices (signed bytes, so negative and past the bind poses), the bones
// per vertex and blend-shape frames with their weights all come from the input. What must hold:
// with bind poses and a bone index outside them no record is made (the renderer says "Bone
// weights do not match bones."); otherwise one is, and the deformation writes that record's
// vertices into a buffer of exactly the vertex count times the stride (AddressSanitizer reports
// a write past it, UndefinedBehaviorSanitizer any undefined arithmetic). A failure aborts, so
// libFuzzer records the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Skinning/SkinnedMeshDeformation.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"

namespace morix::fuzz
{
inline void CheckSkinning(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "skinned mesh skinning fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline constexpr int kSkinningFuzzMaxBones = 4;

// Reads the input a byte at a time; past its end every byte reads 0.
class SkinningFuzzInput
{
public:
    SkinningFuzzInput(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    uint8_t Byte() { return m_At < m_Size ? m_Data[m_At++] : 0; }
    // A value in [-4, 4).
    float Small() { return (float(Byte()) - 128.0f) / 32.0f; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

// A renderer under a rig of kSkinningFuzzMaxBones bones, each moved and turned a little; made on
// first use and kept for the process.
struct SkinningFuzzRig
{
    SkinnedMeshRenderer* renderer = nullptr;
    Transform* bones[kSkinningFuzzMaxBones] = {};
};

inline SkinningFuzzRig& GetSkinningFuzzRig()
{
    static SkinningFuzzRig rig = [] {
        SkinningFuzzRig made;
        GameObject* root = CreateGameObject("Rig", "Transform", nullptr);
        for (int b = 0; b < kSkinningFuzzMaxBones; ++b)
        {
            GameObject* bone = CreateGameObject("Bone", "Transform", nullptr);
            made.bones[b] = bone->QueryTransform();
            made.bones[b]->SetParent(root->QueryTransform(), kSetParentKeepLocalPose);
            made.bones[b]->SetLocalPosition(Vector3f(0.5f * float(b), 0.25f, 0.0f));
            const float half = 0.2f * float(b);
            made.bones[b]->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
        }
        GameObject* body = CreateGameObject("Body", "Transform", "SkinnedMeshRenderer", nullptr);
        body->QueryTransform()->SetParent(root->QueryTransform(), kSetParentKeepLocalPose);
        made.renderer = body->QueryComponent<SkinnedMeshRenderer>();
        return made;
    }();
    CheckSkinning(rig.renderer != nullptr, "the renderer is made");
    return rig;
}

inline void CheckSkinningBytes(const uint8_t* data, size_t size)
{
    SkinningFuzzRig& rig = GetSkinningFuzzRig();
    SkinningFuzzInput in(data, size);
    const uint32_t vertexCount = 1 + in.Byte() % 24;
    const int32_t boneCount = in.Byte() % (kSkinningFuzzMaxBones + 1);
    const int32_t qualities[3] = {1, 2, 4};
    const int32_t quality = qualities[in.Byte() % 3];
    const uint32_t shapeCount = in.Byte() % 3;

    std::vector<Vector3f> positions(vertexCount), normals(vertexCount);
    std::vector<BoneWeights4> weights(vertexCount);
    bool badIndex = false;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        positions[v] = Vector3f(in.Small(), in.Small(), in.Small());
        normals[v] = Vector3f(in.Small(), in.Small(), in.Small());
        for (int k = 0; k < 4; ++k)
            weights[v].weight[k] = float(in.Byte()) / 255.0f;
        for (int k = 0; k < 4; ++k)
        {
            weights[v].boneIndex[k] = int8_t(in.Byte());
            badIndex |= weights[v].boneIndex[k] < 0 || weights[v].boneIndex[k] >= boneCount;
        }
    }
    std::vector<Matrix4x4f> bindPoses(size_t(boneCount), Matrix4x4f::Identity());
    for (Matrix4x4f& pose : bindPoses)
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                pose.Get(row, column) = in.Small();

    Mesh* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    mesh->ResizeVertices(vertexCount, kShaderChannelMaskVertex | kShaderChannelMaskNormal);
    mesh->SetVertices(positions.data(), vertexCount);
    mesh->SetNormals(normals.data(), vertexCount);
    mesh->SetSubMeshCount(1, false);
    std::vector<uint16_t> indices;
    for (uint32_t i = 0; i < 3 * ((vertexCount + 2) / 3); ++i)
        indices.push_back(uint16_t(i % vertexCount));
    CheckSkinning(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, true, 0), "the indices are taken");
    for (uint32_t s = 0; s < shapeCount; ++s)
    {
        std::vector<Vector3f> deltas(vertexCount);
        for (Vector3f& delta : deltas)
            delta = Vector3f(in.Small(), in.Small(), in.Small());
        const std::string name = "Shape" + std::to_string(s);
        mesh->AddBlendShapeFrame(name.c_str(), 100.0f, deltas.data(), vertexCount, nullptr, 0, nullptr, 0);
    }
    if (boneCount > 0)
        mesh->SetBindposes(bindPoses.data(), uint32_t(boneCount));
    CheckSkinning(mesh->SetBoneWeights(weights.data(), vertexCount), "the weights are taken");

    SkinnedMeshRenderer& renderer = *rig.renderer;
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    for (int32_t b = 0; b < boneCount; ++b)
        bones.push_back(PPtr<Transform>(rig.bones[b]));
    renderer.SetMeshAndBones(mesh, bones);
    renderer.SetQuality(quality);
    for (uint32_t s = 0; s < shapeCount; ++s)
        renderer.SetBlendShapeWeight(s, float(in.Byte()) * 0.5f);

    SkinningRecord* record = renderer.PrepareSkinning(kSkinningPrepareNoVertexBuffer, nullptr);
    if (boneCount > 0 && badIndex)
        CheckSkinning(record == nullptr, "bone indices outside the bind poses make no record");
    else
    {
        CheckSkinning(record != nullptr, "a mesh whose indices fit its bind poses makes a record");
        CheckSkinning(uint32_t(record->vertexCount) == vertexCount, "the record holds every vertex");
        // Exactly the vertices' bytes: a write past them is caught by AddressSanitizer.
        std::vector<uint8_t> output(size_t(record->outputStride) * vertexCount);
        record->outputVertices = output.data();
        DeformSkinnedMesh(*record);
    }
    SkinningRecord::Release(record);
    renderer.SetMesh(nullptr);
    Object::Delete(mesh);
}
} // namespace morix::fuzz
