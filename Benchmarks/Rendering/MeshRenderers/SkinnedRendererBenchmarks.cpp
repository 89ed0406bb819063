// The skin matrices of one skinned renderer with a 64-bone chain-and-branch rig: through the
// manager's bone record (one local-matrix product per flattened entry, no object lookups) and,
// as the peer, through the bone Transforms one by one (the path a renderer without a record
// takes: an instance-ID lookup and a local-to-world walk per bone). The record path must be the
// faster one (the suite prints the ratio of the pair).
//
// A 60-bone character under 18 ancestors and its top (80 record entries with world space): its bone
// matrices by the record against the Transforms one by one, and its skin matrices by the record
// against an Eigen loop over the same local poses (world = parent x T x R x S per entry, then
// root x world x bind pose per bone).

#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <cmath>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRendererManager.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Times how one renderer's bone and skin matrices are computed, with the manager's record built or
// dropped, and against an Eigen loop. Each fixture builds a hierarchy, a mesh that carries only
// bind poses, and a renderer joining the two. Before the timing, a run puts the record into the
// state it needs and checks that this took effect, or skips itself with an error. The timed loops
// move no bone, so they repeat the same products over fixed poses.
constexpr int kBones = 64;

// The body and all bones hang under the root, so destroying the root and the mesh clears the whole
// rig. The other pointers are borrowed from that hierarchy.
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
            // The first of each eight bones goes under the rig, the rest under the bone made just
            // before. Bone 0 takes the rig branch, so back() is never asked of an empty list.
            morix::Transform* parent = i % 8 == 0 ? root->QueryTransform() : bones.back()->QueryTransform();
            bone->QueryTransform()->SetParent(parent, morix::kSetParentKeepLocalPose);
            // The quaternion holds sin(0.1) and cos(0.1), a turn of 0.2 radians about z. Turns add
            // up along a chain, so its eighth bone stands at 1.6 radians to the rig.
            bone->QueryTransform()->SetLocalPositionRotationScale(morix::Vector3f(0.1f, 0.2f, 0.0f),
                                                                  morix::Quaternionf(0.0f, 0.0f, 0.0998f, 0.995f), morix::Vector3f(1, 1, 1));
            bones.push_back(bone);
            list.push_back(morix::PPtr<morix::Transform>(bone->QueryTransform()));
            // Entry i belongs to bone i of the list. No vertex is skinned with these matrices, so
            // they don't have to undo the rig's rest pose.
            bindPoses[size_t(i)].SetTranslate(morix::Vector3f(-0.1f * float(i), 0.0f, 0.0f));
        }
        mesh = static_cast<morix::Mesh*>(morix::ProduceObject(&morix::Mesh::s_TypeRecord, &morix::Mesh::s_TypeRecord, 0,
                                                              morix::kMemBaseObject, morix::CreationMode::kRegister));
        // The bind poses go in before the renderer receives the mesh, one for each bone in the
        // list.
        mesh->SetBindposes(bindPoses.data(), kBones);
        renderer = body->QueryComponent<morix::SkinnedMeshRenderer>();
        renderer->SetMeshAndBones(mesh, list);
        renderer->SetLocalAABB(morix::AABB(morix::Vector3f(0, 0, 0), morix::Vector3f(1, 1, 1)));
    }

    ~SkinnedRig()
    {
        morix::DestroyObjectImmediate(root);
        morix::DestroyObjectImmediate(mesh);
    }
    SkinnedRig(const SkinnedRig&) = delete;
    SkinnedRig& operator=(const SkinnedRig&) = delete;

    morix::GameObject* root = nullptr;
    morix::GameObject* body = nullptr;
    std::vector<morix::GameObject*> bones;
    morix::Mesh* mesh = nullptr;
    morix::SkinnedMeshRenderer* renderer = nullptr;
};

SkinnedRig& Rig() { return morix::bench::RowFixture<SkinnedRig>(); }

// Both rows make the same CalculateSkinMatrices call. Only the record's state, set up before the
// loop, decides which path is measured.
void SkinMatrices(benchmark::State& state, bool withRecord)
{
    SkinnedRig& rig = Rig();
    morix::SkinnedMeshRendererManager* manager = morix::SkinnedMeshRendererManager::Get();
    // A negative slot means the renderer has no place in the manager, so there is no record to ask
    // for.
    if (manager == nullptr || rig.renderer->GetManagerSlot() < 0)
    {
        state.SkipWithError("no skinned renderer manager");
        return;
    }
    if (withRecord)
        manager->RebuildDirtyRecords();
    else
        manager->InvalidateRecord(*rig.renderer);
    // Fails in both directions: a record run that has no clean record, and a Transform run that
    // still has one. Without this check a row could time the other row's path under its own name.
    if ((manager->GetCleanRecord(rig.renderer->GetManagerSlot()) != nullptr) != withRecord)
    {
        state.SkipWithError("the record is not in the state the run needs");
        return;
    }
    alignas(16) morix::Matrix4x4f out[kBones];
    // An identity root still goes through the call as a matrix argument, and both rows pass the
    // same one.
    const morix::Matrix4x4f root = morix::Matrix4x4f::Identity();
    for (auto _ : state)
    {
        // The returned value is kept alive here, and the clobber after it makes the compiler treat
        // the matrices in out as read.
        benchmark::DoNotOptimize(manager->CalculateSkinMatrices(*rig.renderer, root, rig.mesh->GetBindposes().data(), out, kBones));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones);
}

// A multiple of six, so the bones fill ten whole chains.
constexpr int kCharacterBones = 60;
constexpr int kCharacterAncestors = 18;

// Ancestors in one chain under the top, then the bones in chains of six under the last one.
struct Character
{
    // Builds the same character twice, as engine Transforms and as flat lists for the Eigen peer.
    // Both sides must gain their nodes in the same order, which is why every node but the top goes
    // through the add helper.
    Character()
    {
        top = morix::CreateGameObject("Character", "Transform", nullptr);
        body = morix::CreateGameObject("Body", "Transform", "SkinnedMeshRenderer", nullptr);
        body->QueryTransform()->SetParent(top->QueryTransform(), morix::kSetParentKeepLocalPose);
        morix::Transform* parent = top->QueryTransform();
        // Makes one Transform and appends the same pose to the peer's lists, so the new node's
        // index is the list size minus one afterwards. The parent is passed twice, as a Transform
        // and as an index, and the two must mean the same node.
        const auto add = [&](morix::Transform* under, int32_t parentNode, float turn) {
            morix::GameObject* node = morix::CreateGameObject("Node", "Transform", nullptr);
            node->QueryTransform()->SetParent(under, morix::kSetParentKeepLocalPose);
            const float half = turn * 0.5f;
            const morix::Vector3f p(0.05f, 0.1f, 0.02f), s(1.0f, 1.01f, 0.99f);
            // The axis (0, 0.6, 0.8) has length 1, since 0.36 + 0.64 = 1, so the quaternion is a
            // unit one for any turn.
            const morix::Quaternionf q(0.0f, std::sin(half) * 0.6f, std::sin(half) * 0.8f, std::cos(half));
            node->QueryTransform()->SetLocalPositionRotationScale(p, q, s);
            objects.push_back(node);
            parents.push_back(parentNode);
            positions.emplace_back(p.x, p.y, p.z);
            // Eigen's constructor takes w first, while the engine's quaternion was given x, y, z,
            // w. Passing them in the same order would turn the node differently.
            rotations.emplace_back(q.w, q.x, q.y, q.z);
            scales.emplace_back(s.x, s.y, s.z);
            return node->QueryTransform();
        };
        // The top, at its identity pose, is node 0 of the peer's list.
        positions.emplace_back(0.0f, 0.0f, 0.0f);
        rotations.emplace_back(1.0f, 0.0f, 0.0f, 0.0f);
        scales.emplace_back(1.0f, 1.0f, 1.0f);
        // Marks the one node without a parent. The peer then takes its local matrix as its world
        // matrix.
        parents.push_back(-1);
        int32_t parentNode = 0;
        for (int i = 0; i < kCharacterAncestors; ++i)
        {
            parent = add(parent, parentNode, 0.05f);
            // The first ancestor becomes node 1 and the last node 18.
            parentNode = int32_t(parents.size()) - 1;
        }
        // Remembered beside hips because both name the same node, one for each side. Every new
        // chain of bones goes back to this pair.
        const int32_t lastAncestor = parentNode;
        morix::Transform* const hips = parent;
        morix::dynamic_array<morix::PPtr<morix::Transform>> list(morix::kMemTempAlloc);
        std::vector<morix::Matrix4x4f> bindPoses(kCharacterBones, morix::Matrix4x4f::Identity());
        morix::Transform* under = hips;
        for (int b = 0; b < kCharacterBones; ++b)
        {
            // Bone 0 is node 19 under node 18, and bone 5 is node 24 under node 23. Bone 6 then
            // starts a new chain as node 25, under node 18 again.
            if (b % 6 == 0)
            {
                under = hips;
                parentNode = lastAncestor;
            }
            under = add(under, parentNode, 0.2f);
            parentNode = int32_t(parents.size()) - 1;
            // Maps a bone to its node, here always 19 + b, so the peer can pick the bones out of a
            // list that also holds the top and the ancestors.
            boneNodes.push_back(parentNode);
            list.push_back(morix::PPtr<morix::Transform>(under));
            bindPoses[size_t(b)].SetTranslate(morix::Vector3f(-0.05f * float(b), -0.1f, 0.0f));
            // The same bind pose for the peer: the translation stands in the fourth column, at (0,
            // 3) and (1, 3).
            bindEigen.push_back(Eigen::Matrix4f::Identity());
            bindEigen.back()(0, 3) = -0.05f * float(b);
            bindEigen.back()(1, 3) = -0.1f;
        }
        mesh = static_cast<morix::Mesh*>(morix::ProduceObject(&morix::Mesh::s_TypeRecord, &morix::Mesh::s_TypeRecord, 0,
                                                              morix::kMemBaseObject, morix::CreationMode::kRegister));
        mesh->SetBindposes(bindPoses.data(), kCharacterBones);
        renderer = body->QueryComponent<morix::SkinnedMeshRenderer>();
        renderer->SetMeshAndBones(mesh, list);
        renderer->SetLocalAABB(morix::AABB(morix::Vector3f(0, 0, 0), morix::Vector3f(1, 1, 1)));
    }

    ~Character()
    {
        morix::DestroyObjectImmediate(top);
        morix::DestroyObjectImmediate(mesh);
    }
    Character(const Character&) = delete;
    Character& operator=(const Character&) = delete;

    morix::GameObject* top = nullptr;
    morix::GameObject* body = nullptr;
    std::vector<morix::GameObject*> objects;
    // A parent is always added before its children, so its index is lower and the peer can walk
    // the list once from front to back. Entry i here, in positions, in rotations and in scales
    // describes the same node.
    std::vector<int32_t> parents;
    std::vector<Eigen::Vector3f> positions;
    // Eigen's fixed-size vectorizable types need aligned storage, which the allocator provides
    // inside a vector. The bind matrices below need it for the same reason.
    std::vector<Eigen::Quaternionf, Eigen::aligned_allocator<Eigen::Quaternionf>> rotations;
    std::vector<Eigen::Vector3f> scales;
    std::vector<int32_t> boneNodes;
    std::vector<Eigen::Matrix4f, Eigen::aligned_allocator<Eigen::Matrix4f>> bindEigen;
    morix::Mesh* mesh = nullptr;
    morix::SkinnedMeshRenderer* renderer = nullptr;
};

Character& TheCharacter() { return morix::bench::RowFixture<Character>(); }

// The record in the state the run needs (built, or dropped), else the run is skipped.
morix::SkinnedMeshRendererManager* CharacterManager(benchmark::State& state, bool withRecord)
{
    Character& character = TheCharacter();
    morix::SkinnedMeshRendererManager* manager = morix::SkinnedMeshRendererManager::Get();
    if (manager == nullptr || character.renderer->GetManagerSlot() < 0)
    {
        state.SkipWithError("no skinned renderer manager");
        return nullptr;
    }
    if (withRecord)
        manager->RebuildDirtyRecords();
    else
        manager->InvalidateRecord(*character.renderer);
    const morix::SkinnedBoneRecord* record = manager->GetCleanRecord(character.renderer->GetManagerSlot());
    // Beyond being present or absent as asked, a record must hold 18 + 60 + 2 = 80 entries: the
    // ancestors, the bones, the top and the world-space entry. Another count would mean the rig is
    // not the one the rows describe.
    if ((record != nullptr) != withRecord || (record != nullptr && record->transformCount != kCharacterAncestors + kCharacterBones + 2))
    {
        state.SkipWithError("the record is not in the state the run needs");
        return nullptr;
    }
    return manager;
}

void CharacterBoneMatrices(benchmark::State& state, bool withRecord)
{
    morix::SkinnedMeshRendererManager* manager = CharacterManager(state, withRecord);
    // A null manager means the run has already been marked as skipped, so the timed loop must not
    // start.
    if (manager == nullptr)
        return;
    Character& character = TheCharacter();
    alignas(16) morix::Matrix4x4f out[kCharacterBones];
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(manager->CalculateBoneMatrices(*character.renderer, out, kCharacterBones));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacterBones);
}

// The benchmark macro is given functions that take only the state, so these two fix the record
// flag for the shared body.
void CharacterBoneMatricesRecord(benchmark::State& state) { CharacterBoneMatrices(state, true); }
void CharacterBoneMatricesTransformsPeer(benchmark::State& state) { CharacterBoneMatrices(state, false); }

void CharacterSkinMatricesRecord(benchmark::State& state)
{
    morix::SkinnedMeshRendererManager* manager = CharacterManager(state, true);
    if (manager == nullptr)
        return;
    Character& character = TheCharacter();
    alignas(16) morix::Matrix4x4f out[kCharacterBones];
    // Identity, as in the Eigen peer, so both sides compute the same set of matrices.
    const morix::Matrix4x4f root = morix::Matrix4x4f::Identity();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(manager->CalculateSkinMatrices(*character.renderer, root, character.mesh->GetBindposes().data(), out, kCharacterBones));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacterBones);
}

// The same products in Eigen over the same local positions, rotations and scales: per entry
// world = parent x (T x R x S), then root x world x bind pose per bone.
void CharacterSkinMatricesEigenPeer(benchmark::State& state)
{
    Character& character = TheCharacter();
    // One top, 18 ancestors and 60 bones make 79 nodes. The record has one entry more, for world
    // space.
    const size_t count = character.positions.size();
    std::vector<Eigen::Matrix4f, Eigen::aligned_allocator<Eigen::Matrix4f>> world(count);
    std::vector<Eigen::Matrix4f, Eigen::aligned_allocator<Eigen::Matrix4f>> out(kCharacterBones);
    const Eigen::Matrix4f root = Eigen::Matrix4f::Identity();
    for (auto _ : state)
    {
        for (size_t i = 0; i < count; ++i)
        {
            // Applied from the right: scale first, then rotation, then translation. The local
            // matrix is made again on every pass, so its cost is part of the peer's time.
            const Eigen::Matrix4f local =
                (Eigen::Translation3f(character.positions[i]) * character.rotations[i] * Eigen::Scaling(character.scales[i])).matrix();
            // Both branches of the conditional need one type, so the product is turned into a
            // Matrix4f. The parent's world matrix is ready because its index is lower than i.
            world[i] = character.parents[i] < 0 ? local : Eigen::Matrix4f(world[size_t(character.parents[i])] * local);
        }
        // Runs after the whole hierarchy is done, and reads only the bones' nodes. The result can
        // be written without a temporary because out is no operand of the product.
        for (int b = 0; b < kCharacterBones; ++b)
            out[size_t(b)].noalias() = root * world[size_t(character.boneNodes[size_t(b)])] * character.bindEigen[size_t(b)];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacterBones);
}

void SkinMatricesRecord(benchmark::State& state) { SkinMatrices(state, true); }
void SkinMatricesTransformsPeer(benchmark::State& state) { SkinMatrices(state, false); }
} // namespace

// The two rows of a pair share the name before the slash and count one item per bone, so their
// rates compare directly.
BENCHMARK(SkinMatricesTransformsPeer)->Name("SkinnedRendererSkinMatrices64Bones/Peer");
BENCHMARK(SkinMatricesRecord)->Name("SkinnedRendererSkinMatrices64Bones/Morix");
BENCHMARK(CharacterBoneMatricesTransformsPeer)->Name("SkinnedRendererBoneMatrices60Bones/Peer");
BENCHMARK(CharacterBoneMatricesRecord)->Name("SkinnedRendererBoneMatrices60Bones/Morix");
BENCHMARK(CharacterSkinMatricesEigenPeer)->Name("SkinnedRendererSkinMatricesEigen60Bones/Peer");
BENCHMARK(CharacterSkinMatricesRecord)->Name("SkinnedRendererSkinMatricesEigen60Bones/Morix");
} // namespace MORIX_BENCHMARK_LOCAL
