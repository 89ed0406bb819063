// The Animator's binding against the binding call it is built on (the suite prints the ratio of
// the pair): Initialize of an Animator over a 30-transform hierarchy playing a two-state
// controller whose two clips animate the position and rotation of every transform (releasing
// what the previous pass built, the generic avatar constant of the hierarchy, the graph already
// made, the controller's binding set, the evaluation constant and the walk over the bound tree)
// against CreateAnimatorBindingSet with the controller's binding table on the same hierarchy
// alone, and its release.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Director/DirectorManager.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"
#include "Modules/Animation/BindingTables/GenericBindingTable.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Tests/Fixtures/AnimatorTestController.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kTransforms = 30;

AnimationClip* MakeTransformClip(const std::vector<uint32_t>& paths)
{
    auto* clip = static_cast<AnimationClip*>(ProduceObject(AnimationClip::GetStaticTypeRecord(), AnimationClip::GetStaticTypeRecord(), 0,
                                                           kMemBaseObject, CreationMode::kRegister));
    BlockBlobAllocator& blocks = clip->GetBlockAllocator();
    Clip* curves = CreateClip(blocks);
    curves->m_StreamedClip.curveCount = uint32_t(7 * paths.size());
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(curves, blocks);
    for (int32_t& entry : muscle->m_IndexArray)
        entry = -1;
    clip->SetMuscleClip(muscle, 4096);
    for (uint32_t path : paths)
        for (uint32_t property : {1u, 2u})
        {
            GenericBinding binding;
            binding.path = path;
            binding.attribute = property;
            binding.typeID = Transform::GetStaticTypeRecord()->classID;
            clip->GetBindingConstant().genericBindings.push_back(binding);
        }
    return clip;
}

// Root, then 29 transforms, each the child of the one three before it (a bushy tree), with
// the controller's two clips over all of them.
struct AnimatorRig
{
    AnimatorRig()
    {
        GameObject* rootObject = CreateGameObject("Root", "Transform", nullptr);
        transforms.push_back(rootObject->QueryTransform());
        std::vector<uint32_t> states = {0xFFFFFFFFu};
        std::vector<uint32_t> paths;
        char name[32];
        for (int i = 1; i < kTransforms; ++i)
        {
            std::snprintf(name, sizeof(name), "Bone%d", i);
            Transform* child = CreateGameObject(name, "Transform", nullptr)->QueryTransform();
            const int parent = i < 4 ? 0 : i - 3;
            child->SetParent(transforms[size_t(parent)], kSetParentKeepLocalPose);
            transforms.push_back(child);
            const uint32_t parentState = states[size_t(parent)];
            uint32_t state = parentState == 0xFFFFFFFFu ? 0xFFFFFFFFu : Crc32Update(parentState, "/", 1);
            state = Crc32Update(state, name, std::strlen(name));
            states.push_back(state);
            paths.push_back(~state);
        }
        clips[0] = MakeTransformClip(paths);
        clips[1] = MakeTransformClip(paths);
        controller = test::MakeTwoStateController(clips[0], clips[1]);
        animator = static_cast<Animator*>(AddComponentByName(*rootObject, "Animator"));
        animator->SetRuntimeAnimatorController(controller);
    }
    ~AnimatorRig()
    {
        DestroyGameObjectHierarchy(transforms[0]->GetGameObject());
        if (DirectorManager* manager = GetDirectorManager())
            manager->ProcessPendingCommands();
        Object::Delete(controller);
        Object::Delete(clips[0]);
        Object::Delete(clips[1]);
    }

    std::vector<Transform*> transforms;
    AnimationClip* clips[2] = {};
    AnimatorController* controller = nullptr;
    Animator* animator = nullptr;
};

void BindingSetPeer(benchmark::State& state)
{
    AnimatorRig rig;
    const GenericBindingTable* table = rig.controller->GetAnimationSetBindings();
    HeapBlobAllocator allocator(kMemAnimation);
    AvatarConstant avatar;
    int64_t bound = 0;
    for (auto _ : state)
    {
        AnimatorBindingSet* set = CreateAnimatorBindingSet(*table, *rig.transforms[0], avatar, true, allocator);
        bound += int64_t(set->transformCount);
        benchmark::DoNotOptimize(set);
        DestroyAnimatorBindingSet(set, allocator);
    }
    state.counters["entries"] = double(bound) / double(state.iterations());
}

void AnimatorInitialize(benchmark::State& state)
{
    AnimatorRig rig;
    int64_t bound = 0;
    for (auto _ : state)
    {
        rig.animator->Initialize();
        bound += int64_t(rig.animator->GetControllerBindingSet().set->transformCount);
    }
    state.counters["entries"] = double(bound) / double(state.iterations());
}
} // namespace

BENCHMARK(BindingSetPeer)->Name("AnimatorInitialize30/Peer");
BENCHMARK(AnimatorInitialize)->Name("AnimatorInitialize30/Morix");
} // namespace MORIX_BENCHMARK_LOCAL
