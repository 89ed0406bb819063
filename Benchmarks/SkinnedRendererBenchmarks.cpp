// The skin matrices of one skinned renderer with a 64-bone chain-and-branch rig: through the
// manager's bone record (one local-matrix product per flattened entry, no object lookups) and,
// as the peer, through the bone Transforms one by one (the path a renderer without a record
// takes: an instance-ID lookup and a local-to-world walk per bone). The record path must be the
// faster one (the suite prints the ratio of the pair).

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRendererManager.h"

namespace
{
constexpr int kBones = 64;

struct SkinnedRig
{
    SkinnedRig()
    {
        root = morix::CreateGameObject("Rig", "Transform", nullptr);
        body = morix::CreateGameObject("Body", "Transform", "SkinnedMeshRenderer", nullptr);
        body->QueryTransform()->SetParent(root->QueryTransform(), morix::kSetParentKeepLocalPose);
        morix::dynamic_array<morix::PPtr<morix::Transform>> list(morix::kMemTempAlloc);
        std::vector<morix::Matrix4x4f> bindPoses(kBones, morix::Matrix4x4f::Identity());
        for (int i = 0; i < kBones; ++i)
        {
            // Chains of eight bones under the rig, each bone turned a little against its parent.
            morix::GameObject* bone = morix::CreateGameObject("Bone", "Transform", nullptr);
            morix::Transform* parent = i % 8 == 0 ? root->QueryTransform() : bones.back()->QueryTransform();
            bone->QueryTransform()->SetParent(parent, morix::kSetParentKeepLocalPose);
            bone->QueryTransform()->SetLocalPositionRotationScale(morix::Vector3f(0.1f, 0.2f, 0.0f),
                                                                  morix::Quaternionf(0.0f, 0.0f, 0.0998f, 0.995f), morix::Vector3f(1, 1, 1));
            bones.push_back(bone);
            list.push_back(morix::PPtr<morix::Transform>(bone->QueryTransform()));
            bindPoses[size_t(i)].SetTranslate(morix::Vector3f(-0.1f * float(i), 0.0f, 0.0f));
        }
        mesh = static_cast<morix::Mesh*>(morix::ProduceObject(&morix::Mesh::s_TypeRecord, &morix::Mesh::s_TypeRecord, 0,
                                                              morix::kMemBaseObject, morix::CreationMode::kRegister));
        mesh->SetBindposes(bindPoses.data(), kBones);
        renderer = body->QueryComponent<morix::SkinnedMeshRenderer>();
        renderer->SetMeshAndBones(mesh, list);
        renderer->SetLocalAABB(morix::AABB(morix::Vector3f(0, 0, 0), morix::Vector3f(1, 1, 1)));
    }

    morix::GameObject* root = nullptr;
    morix::GameObject* body = nullptr;
    std::vector<morix::GameObject*> bones;
    morix::Mesh* mesh = nullptr;
    morix::SkinnedMeshRenderer* renderer = nullptr;
};

SkinnedRig& Rig()
{
    static SkinnedRig* rig = new SkinnedRig();
    return *rig;
}

void SkinMatrices(benchmark::State& state, bool withRecord)
{
    SkinnedRig& rig = Rig();
    morix::SkinnedMeshRendererManager* manager = morix::SkinnedMeshRendererManager::Get();
    if (manager == nullptr || rig.renderer->GetManagerSlot() < 0)
    {
        state.SkipWithError("no skinned renderer manager");
        return;
    }
    if (withRecord)
        manager->RebuildDirtyRecords();
    else
        manager->InvalidateRecord(*rig.renderer);
    if ((manager->GetCleanRecord(rig.renderer->GetManagerSlot()) != nullptr) != withRecord)
    {
        state.SkipWithError("the record is not in the state the run needs");
        return;
    }
    alignas(16) morix::Matrix4x4f out[kBones];
    const morix::Matrix4x4f root = morix::Matrix4x4f::Identity();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(manager->CalculateSkinMatrices(*rig.renderer, root, rig.mesh->GetBindposes().data(), out, kBones));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}

void SkinMatricesRecord(benchmark::State& state) { SkinMatrices(state, true); }
void SkinMatricesTransformsPeer(benchmark::State& state) { SkinMatrices(state, false); }
} // namespace

BENCHMARK(SkinMatricesTransformsPeer)->Name("SkinnedRendererSkinMatrices64Bones/Peer");
BENCHMARK(SkinMatricesRecord)->Name("SkinnedRendererSkinMatrices64Bones/Morix");
