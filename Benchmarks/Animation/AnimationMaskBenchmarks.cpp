// The avatar mask's skeleton mask of 500 transform paths beside zlib's crc32 over the same
// strings into a plain array of pairs (the hashing is the work; the mask adds its temporary
// pairs and the blob copy), and an override controller's effective clip list of 1,000 clips
// with 100 overrides, its caches cleared every time, beside a std::unordered_map lookup loop
// over the same ids.

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Assets/AnimatorOverrideController.h"
#include "Modules/Animation/Assets/AvatarMask.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Tests/Fixtures/ControllerObjects.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times two lookups of the animation assets beside bare loops that do the core of the same work.
// The mask rows hash one list of paths, which MaskPaths makes afresh with the same contents for
// each caller. The override rows share one setup, in which the controller objects and the peer's
// hash map are filled from the same pairs of IDs, so both sides resolve the same overrides. The
// setup is built before the timed loops, and the Morix override row checks its counts before it
// starts.
constexpr int kPathCount = 500;
constexpr int kClipCount = 1000;
constexpr int kOverrideCount = 100;

// The bone number makes each path unique, while the limb number repeats every 20. Index 37, for
// example, gives Hips/Spine/Chest/Limb17/Bone37.
std::vector<std::string> MaskPaths()
{
    std::vector<std::string> paths;
    for (int i = 0; i < kPathCount; ++i)
        paths.push_back("Hips/Spine/Chest/Limb" + std::to_string(i % 20) + "/Bone" + std::to_string(i));
    return paths;
}

// The transform count is set before the paths and weights, which are then stored by index. The
// mask is made once and kept.
AvatarMask& GetMask()
{
    static AvatarMask* mask = [] {
        AvatarMask* made = static_cast<AvatarMask*>(ProduceObjectOfClass<AvatarMask>(kMemBaseObject, CreationMode::kRegister));
        const std::vector<std::string> paths = MaskPaths();
        made->SetTransformCount(kPathCount);
        for (int i = 0; i < kPathCount; ++i)
        {
            made->SetTransformPath(i, String(paths[size_t(i)].c_str()));
            made->SetTransformWeight(i, 1.0f);
        }
        return made;
    }();
    return *mask;
}

void BM_SkeletonMaskOf500PathsMorix(benchmark::State& state)
{
    AvatarMask& mask = GetMask();
    HeapBlobAllocator allocator(kMemTempAlloc);
    for (auto _ : state)
    {
        // Each mask is freed with the allocator that made it, inside the loop, so the timing
        // covers allocation and release as well as the hashing.
        SkeletonMask* skeleton = mask.GetSkeletonMask(allocator);
        benchmark::DoNotOptimize(skeleton);
        SkeletonMaskFree(skeleton, allocator);
    }
    state.SetItemsProcessed(state.iterations() * kPathCount);
}

void BM_SkeletonMaskOf500PathsPeer(benchmark::State& state)
{
    // Strings and result pairs are ready before the loop, so this side times the hashing and the
    // stores without allocating. The constant 1.0 is the weight that GetMask gives each transform.
    const std::vector<std::string> paths = MaskPaths();
    std::vector<std::pair<uint32_t, float>> pairs(paths.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < paths.size(); ++i)
            pairs[i] = {uint32_t(crc32(0, reinterpret_cast<const Bytef*>(paths[i].data()), uInt(paths[i].size()))), 1.0f};
        benchmark::DoNotOptimize(pairs.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPathCount);
}

struct OverrideSetup
{
    // Every object the row made, destroyed when it ends.
    std::vector<Object*> objects;
    // Holds 1100 IDs while the setup is being built, and the 1000 original clips once it is done.
    std::vector<InstanceID> clipIDs;
    // The peer's copy of the overrides, from original to replacement, filled in step with the
    // calls to SetClip.
    std::unordered_map<InstanceID, InstanceID> overrides;
    // Also listed in objects, which is what destroys it, so it must not be destroyed through this
    // pointer as well.
    AnimatorOverrideController* over = nullptr;
};

// An object of the class with a run-time instance ID, as scripts make them.
template<class T>
T* Make()
{
    T* made = static_cast<T*>(ProduceObjectOfClass<T>(kMemBaseObject, CreationMode::kRegister));
    // The ID is assigned before the object is handed out, because the setup reads it at once for
    // the clip table and the map.
    Object::AssignNewInstanceID(made);
    return made;
}

// Clips 0 to 999 go into the controller's table and clips 1000 to 1099 serve as replacements.
// Objects are listed in order of dependence, clips, controller, then override controller, and the
// clean-up depends on that when it walks the list backwards.
OverrideSetup& GetOverrideSetup()
{
    OverrideSetup* setup = bench::RowValue([] {
        OverrideSetup* made = new OverrideSetup;
        for (int i = 0; i < kClipCount + kOverrideCount; ++i)
        {
            made->objects.push_back(Make<AnimationClip>());
            made->clipIDs.push_back(made->objects.back()->GetInstanceID());
        }
        AnimatorController* controller = Make<AnimatorController>();
        made->objects.push_back(controller);
        test::StoredTables tables;
        tables.clips.assign(made->clipIDs.begin(), made->clipIDs.begin() + kClipCount);
        test::ReadObject(*controller, test::ControllerObjectBytes("Base", test::EmptyPair(), tables));
        controller->AwakeFromLoad(kAwakeModeLoadedFromFile);
        made->over = Make<AnimatorOverrideController>();
        made->objects.push_back(made->over);
        made->over->AwakeFromLoad(kAwakeModeClone);
        // The base controller is set before the overrides, whose originals are clips from its
        // table.
        made->over->SetAnimatorController(controller->GetInstanceID());
        // Every tenth clip overridden by a clip of its own.
        for (int k = 0; k < kOverrideCount; ++k)
        {
            // For k = 3 this overrides clip 30 with clip 1003, and the last step, k = 99,
            // overrides clip 990 with clip 1099.
            const InstanceID original = made->clipIDs[size_t(k * 10)];
            const InstanceID replacement = made->clipIDs[size_t(kClipCount + k)];
            made->over->SetClip(original, replacement, true);
            made->overrides[original] = replacement;
        }
        // Drops the replacements from the ID list so that the peer loops over the 1000 originals.
        // It has to follow the loop above, which reads IDs past 1000. The clips themselves stay in
        // objects and are destroyed with the rest.
        made->clipIDs.resize(kClipCount);
        return made;
    }, [](OverrideSetup* made) {
        // The override controller first, then what it refers to.
        for (auto object = made->objects.rbegin(); object != made->objects.rend(); ++object)
            DestroyObjectImmediate(*object);
        delete made;
    });
    return *setup;
}

void BM_OverrideEffectiveClipsMorix(benchmark::State& state)
{
    OverrideSetup& setup = GetOverrideSetup();
    // A setup that failed to load would give a fast but meaningless row, so the counts must be
    // 1000 clips and 100 overrides before anything is timed.
    if (setup.over->GetAnimationClips().size() != size_t(kClipCount) || setup.over->GetClips().size() != size_t(kOverrideCount))
    {
        state.SkipWithError(("the override controller answers " + std::to_string(setup.over->GetAnimationClips().size()) + " clips, " +
                             std::to_string(setup.over->GetClips().size()) + " overrides")
                                .c_str());
        return;
    }
    for (auto _ : state)
    {
        setup.over->ClearCaches();
        AnimationClipList clips = setup.over->GetAnimationClips();
        benchmark::DoNotOptimize(clips.data());
    }
    state.SetItemsProcessed(state.iterations() * kClipCount);
}

void BM_OverrideEffectiveClipsPeer(benchmark::State& state)
{
    OverrideSetup& setup = GetOverrideSetup();
    for (auto _ : state)
    {
        // The result list is allocated in each pass, so its cost is part of the peer's time.
        std::vector<InstanceID> clips(setup.clipIDs.size());
        for (size_t i = 0; i < setup.clipIDs.size(); ++i)
        {
            const auto found = setup.overrides.find(setup.clipIDs[i]);
            // A clip without an override stands for itself. Clip 30 is found and gives clip 1003,
            // while clip 31 is missing from the map and keeps its own ID, as 900 of the 1000 do.
            clips[i] = found != setup.overrides.end() ? found->second : setup.clipIDs[i];
        }
        benchmark::DoNotOptimize(clips.data());
    }
    state.SetItemsProcessed(state.iterations() * kClipCount);
}
} // namespace

// Both rows of a pair keep the same name before the slash, which is what marks them as belonging
// together.
BENCHMARK(BM_SkeletonMaskOf500PathsMorix)->Name("BM_SkeletonMaskOf500Paths/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkeletonMaskOf500PathsPeer)->Name("BM_SkeletonMaskOf500Paths/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverrideEffectiveClipsMorix)->Name("BM_OverrideEffectiveClips/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverrideEffectiveClipsPeer)->Name("BM_OverrideEffectiveClips/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
