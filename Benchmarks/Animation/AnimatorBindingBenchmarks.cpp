// The animator binding paths against their plain forms (the suite prints the ratio of each
// pair):
// - the transform write-back of 10,000 entries (positions, rotations and scales of 1,000
//   transforms) against a loop calling the same setters with the same values;
// - the same write-back of 64 hierarchies in job iterations against the 64 run one after the
//   other on the main thread (the ratio is the speed-up of the workers);
// - the generic binding table of 50 clips of 200 curves against std::sort of the same bindings;
// - the avatar root search in a 500-transform hierarchy against one depth-first walk comparing
//   path hashes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"
#include "Modules/Animation/BindingTables/AvatarRootSearch.h"
#include "Modules/Animation/BindingTables/AvatarTransformBindings.h"
#include "Modules/Animation/BindingTables/GenericBindingTable.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Values/ValueArray.h"
#include "Benchmarks/Support/BenchmarkJobs.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kTransforms = 1000;
// A set over 1,000 transforms holds 3,000 entries, so one iteration of the write pair makes 10,000
// / 3,000 = 3 full passes and a partial one of 10,000 % 3,000 = 1,000 entries.
constexpr int kEntries = 10000;
constexpr int kHierarchies = 64;
// A job rig writes 3 x 400 = 1,200 entries, so the 64 hierarchies together write 76,800 in one
// benchmark iteration.
constexpr int kJobRigTransforms = 400;

// Binding paths and skeleton ids both come from this one function. The length leaves out the
// terminator, since hashing it too would give another value for the same name.
uint32_t Hash(const char* text) { return ComputeCrc32(text, std::strlen(text)); }

// WriteRig passes 1 for positions, 2 for rotations and 3 for scales, and counts three, four and
// three curves for them. The path is the hash of the transform's path below the animated root.
GenericBinding TransformBinding(uint32_t path, uint32_t property)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = property;
    binding.typeID = Transform::GetStaticTypeRecord()->classID;
    return binding;
}

// Makes a registered clip whose streamed curve count is given by the caller, so it has to equal
// the sum of the curves of the bindings passed with it. The caller owns the clip and ends it with
// Object::Delete, as the rig destructors do.
AnimationClip* MakeClip(uint32_t streamed, const std::vector<GenericBinding>& bindings)
{
    auto* clip = static_cast<AnimationClip*>(
        ProduceObject(AnimationClip::GetStaticTypeRecord(), AnimationClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // The curves and the muscle constant are both placed in the clip's own block allocator, so the
    // rigs release neither of them separately.
    BlockBlobAllocator& blocks = clip->GetBlockAllocator();
    Clip* curves = CreateClip(blocks);
    curves->m_StreamedClip.curveCount = streamed;
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(curves, blocks);
    for (int32_t& entry : muscle->m_IndexArray)
        entry = -1;
    clip->SetMuscleClip(muscle, 4096);
    for (const GenericBinding& binding : bindings)
        clip->GetBindingConstant().genericBindings.push_back(binding);
    return clip;
}

// A root with `children` children named "N<i>", and a binding set over their positions,
// rotations and scales (entries cycling through the three), its values filled.
struct WriteRig
{
    // The hierarchy has to stand before the binding set is created, because the set is made
    // against the root and its entries point at the transforms. The table comes before the set for
    // the same reason: the set is built from it.
    WriteRig(int children, int entries) : allocator(kMemTempAlloc)
    {
        root = CreateGameObject("Root", "Transform", nullptr)->QueryTransform();
        std::vector<uint32_t> paths;
        char name[32];
        for (int i = 0; i < children; ++i)
        {
            std::snprintf(name, sizeof(name), "N%d", i);
            Transform* child = CreateGameObject(name, "Transform", nullptr)->QueryTransform();
            // The children hang directly below the root, so the path of a child is just its name
            // and Hash(name) is its binding path.
            child->SetParent(root, kSetParentKeepLocalPose);
            paths.push_back(Hash(name));
        }
        std::vector<GenericBinding> bindings;
        uint32_t curves = 0;
        for (int e = 0; e < entries; ++e)
        {
            // Entries run through all children for one property before the next property starts.
            // With 1,000 children, entry 2,500 gives 1 + (2 % 3) = 3, a scale, on child 2,500 %
            // 1,000 = 500.
            const uint32_t property = uint32_t(1 + (e / children) % 3);
            bindings.push_back(TransformBinding(paths[size_t(e % children)], property));
            // A rotation has four curves, the other two properties three. For 1,000 children and
            // 3,000 entries this adds up to 3,000 + 4,000 + 3,000 = 10,000 curves.
            curves += property == 2 ? 4u : 3u;
        }
        // Entries past three per child repeat a binding, which the table merges: the set then
        // holds 3 x children entries, written as many times as asked by repeating the pass.
        clip = MakeClip(curves, bindings);
        dynamic_array<AnimationClip*> clips(kMemTempAlloc);
        clips.push_back(clip);
        table = CreateGenericBindingTable(clips, allocator);
        AvatarConstant avatar;
        set = CreateAnimatorBindingSet(*table, *root, avatar, false, allocator);
        // The values live in the set's own store, and the benchmarks write straight from these
        // arrays without evaluating the clip.
        ValueArray& values = *set->valueStore->values;
        for (uint32_t i = 0; i < values.m_PositionValues.size(); ++i)
            values.m_PositionValues[i] = float3(float(i), 1, 2, 0);
        // The quaternion has unit length, as 0.6 x 0.6 + 0.8 x 0.8 = 1, so it is a valid rotation
        // as it stands.
        for (uint32_t i = 0; i < values.m_QuaternionValues.size(); ++i)
            values.m_QuaternionValues[i] = float4(0, 0.6f, 0, 0.8f);
        for (uint32_t i = 0; i < values.m_ScaleValues.size(); ++i)
            values.m_ScaleValues[i] = float3(2, 2, 2, 0);
    }
    // Takes things down in the reverse order of their use: the set points at transforms and was
    // built from the table, so it goes first. Destroying the root's hierarchy takes the children
    // along, while the clip is an object of its own.
    ~WriteRig()
    {
        DestroyAnimatorBindingSet(set, allocator);
        DestroyGenericBindingTable(table, allocator);
        DestroyGameObjectHierarchy(root->GetGameObject());
        Object::Delete(clip);
    }

    // Table and set are allocated from here and have to be handed back to this same allocator.
    HeapBlobAllocator allocator;
    Transform* root = nullptr;
    AnimationClip* clip = nullptr;
    GenericBindingTable* table = nullptr;
    AnimatorBindingSet* set = nullptr;
};

// Alternates two value sets so that every write changes the transform.
void Flip(ValueArray& values, float delta)
{
    // Moves the x of the positions and nothing else. The callers negate delta before each call,
    // starting from 1, so position slot 5 holds x = 4, 5, 4, 5 and so on, and the values never
    // drift however long the benchmark runs.
    for (float3& p : values.m_PositionValues)
        p.x += delta;
}

void WriteTransformsPeer(benchmark::State& state)
{
    WriteRig rig(kTransforms, 3 * kTransforms);
    ValueArray& values = *rig.set->valueStore->values;
    float delta = 1.0f;
    for (auto _ : state)
    {
        // The flip is inside the timed loop here and in the binding set benchmark, so its cost
        // falls on both sides of the ratio.
        Flip(values, delta = -delta);
        // The same setters over the same targets and slots, without the slot bookkeeping.
        for (int pass = 0; pass < kEntries / (3 * kTransforms) + 1; ++pass)
        {
            // The four passes take 3,000, 3,000, 3,000 and 1,000 entries, the same amounts as the
            // binding set benchmark.
            const int count = pass < kEntries / (3 * kTransforms) ? 3 * kTransforms : kEntries % (3 * kTransforms);
            // Each property type has its own value array, so each has its own counter: the n-th
            // position entry takes position slot n. The counters restart with the pass because the
            // entries do.
            int position = 0, rotation = 0, scale = 0;
            for (int i = 0; i < count; ++i)
            {
                const BoundProperty& entry = rig.set->transformEntries[i];
                Transform* target = static_cast<Transform*>(entry.target);
                // Kinds other than 1 and 3 fall to the rotation case, which relies on the set
                // holding nothing but positions, rotations and scales.
                switch (uint32_t(entry.kind))
                {
                    case 1: { const float3& p = values.m_PositionValues[size_t(position++)]; target->SetLocalPositionForSystem(Vector3f(p.x, p.y, p.z), 0); break; }
                    case 3: { const float3& s = values.m_ScaleValues[size_t(scale++)]; target->SetLocalScaleForSystem(Vector3f(s.x, s.y, s.z), 0); break; }
                    default: { const float4& q = values.m_QuaternionValues[size_t(rotation++)]; target->SetLocalRotationForSystem(Quaternionf(q.x, q.y, q.z, q.w), 0); break; }
                }
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}

void WriteTransformsThroughBindingSet(benchmark::State& state)
{
    WriteRig rig(kTransforms, 3 * kTransforms);
    ValueArray& values = *rig.set->valueStore->values;
    // 10,000 entries: three passes over the set's 3,000 and a partial fourth through a copy of
    // the set's record that holds only the first 1,000 entries.
    AnimatorBindingSet partial = *rig.set;
    // The count is changed on the copy alone, so the full passes through the rig's own set still
    // write 3,000 entries.
    partial.transformCount = kEntries % (3 * kTransforms);
    float delta = 1.0f;
    for (auto _ : state)
    {
        Flip(values, delta = -delta);
        for (int pass = 0; pass < kEntries / (3 * kTransforms); ++pass)
            AnimatorBindingSet::WriteTransformValues(*rig.set, values, nullptr, 0);
        AnimatorBindingSet::WriteTransformValues(partial, values, nullptr, 0);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}

// The rigs are held by pointer because a WriteRig owns raw pointers and frees them in its
// destructor; a copied rig would free the same set and table twice.
struct JobRigs
{
    std::vector<std::unique_ptr<WriteRig>> rigs;
    // Shared by all rigs and read by the jobs, so it may change only while no job is running.
    float delta = 1.0f;
};

// The rigs of the row that runs, kept over its runs.
JobRigs& SharedJobRigs()
{
    JobRigs* shared = bench::RowValue([] {
        auto* rigs = new JobRigs();
        // Building this means creating 64 x 401 = 25,664 game objects, far more work than the
        // writes being timed.
        for (int k = 0; k < kHierarchies; ++k)
            rigs->rigs.push_back(std::make_unique<WriteRig>(kJobRigTransforms, 3 * kJobRigTransforms));
        return rigs;
    }, [](JobRigs* rigs) { delete rigs; });
    return *shared;
}

// The body of one job iteration, also called directly by the one-thread benchmark so that both do
// the same work. An index touches its own rig and only reads the shared delta, which is what lets
// the iterations run at the same time.
void WriteOneRig(void* data, uint32_t index)
{
    JobRigs& rigs = *static_cast<JobRigs*>(data);
    WriteRig& rig = *rigs.rigs[index];
    ValueArray& values = *rig.set->valueStore->values;
    Flip(values, rigs.delta);
    AnimatorBindingSet::WriteTransformValues(*rig.set, values, nullptr, 0);
}

void WriteHierarchiesOnOneThread(benchmark::State& state)
{
    JobRigs& rigs = SharedJobRigs();
    for (auto _ : state)
    {
        // Negated once for the whole round, so the 64 rigs all move by the same amount.
        rigs.delta = -rigs.delta;
        for (uint32_t k = 0; k < kHierarchies; ++k)
            WriteOneRig(&rigs, k);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kHierarchies * 3 * kJobRigTransforms);
}

void WriteHierarchiesInJobs(benchmark::State& state)
{
    // Sets up the workers before the rigs are built and the timing starts.
    bench::UseJobWorkersForRow(8);
    JobRigs& rigs = SharedJobRigs();
    for (auto _ : state)
    {
        rigs.delta = -rigs.delta;
        JobGroupHandle jobs;
        jobs.SubmitIterations(&WriteOneRig, &rigs, kHierarchies, nullptr, kJobFlagStartAtOnce);
        // The wait belongs to the timed work, and it is also needed for correctness: the next
        // round negates delta, which jobs still running would be reading.
        SyncJobGroup(jobs);
    }
    // Reports the count the job system actually has, so that the speed-up can be judged against
    // it.
    state.counters["workers"] = double(GetJobWorkerCount());
    state.SetItemsProcessed(int64_t(state.iterations()) * kHierarchies * 3 * kJobRigTransforms);
}

// 50 clips of 200 one-curve float bindings each, drawn from 2,000 distinct properties.
struct TableRig
{
    // Clips share properties, so the table has repeats to merge. Clip 0 with b = 37 and clip 11
    // with b = 0 both give property 407, hence the same "Path19" (407 % 97) and the same
    // "m_Value407".
    TableRig()
    {
        for (int c = 0; c < 50; ++c)
        {
            std::vector<GenericBinding> bindings;
            for (int b = 0; b < 200; ++b)
            {
                GenericBinding binding;
                // 11 and 2,000 have no common factor, so the 200 properties within one clip are
                // distinct; repeats come only from other clips.
                const uint32_t property = uint32_t((c * 37 + b * 11) % 2000);
                binding.path = Hash(("Path" + std::to_string(property % 97)).c_str());
                binding.attribute = Hash(("m_Value" + std::to_string(property)).c_str());
                binding.typeID = 108;
                bindings.push_back(binding);
                all.push_back(binding);
            }
            // The bindings are one curve each, so the curve count equals the binding count.
            clips.push_back(MakeClip(200, bindings));
        }
    }
    ~TableRig()
    {
        for (AnimationClip* clip : clips)
            Object::Delete(clip);
    }
    dynamic_array<AnimationClip*> clips{kMemTempAlloc};
    // Keeps the repeats, 50 x 200 = 10,000 bindings in all; this is the sort's input and the item
    // count of both benchmarks.
    std::vector<GenericBinding> all;
};

void SortBindingsPeer(benchmark::State& state)
{
    TableRig rig;
    for (auto _ : state)
    {
        // std::sort works in place, so a fresh copy is needed per iteration; otherwise all but the
        // first would sort sorted input. The copy is part of the measured time.
        std::vector<GenericBinding> sorted = rig.all;
        std::sort(sorted.begin(), sorted.end(), [](const GenericBinding& a, const GenericBinding& b) {
            return CompareGenericBindingOrder(a, true, b, true);
        });
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rig.all.size()));
}

void CreateBindingTable(benchmark::State& state)
{
    TableRig rig;
    HeapBlobAllocator allocator(kMemTempAlloc);
    for (auto _ : state)
    {
        GenericBindingTable* table = CreateGenericBindingTable(rig.clips, allocator);
        benchmark::DoNotOptimize(table);
        // Freed inside the loop, so the time covers creation and release, and memory does not grow
        // with the iteration count.
        DestroyGenericBindingTable(table, allocator);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rig.all.size()));
}

// A 500-transform hierarchy: "Rig" holding a 5 x 99 tree of "B<i>" transforms below "Hips",
// and a skeleton of the same paths.
struct RootRig
{
    RootRig() : allocator(kMemTempAlloc)
    {
        root = CreateGameObject("Animator", "Transform", nullptr)->QueryTransform();
        Transform* rig = CreateGameObject("Rig", "Transform", nullptr)->QueryTransform();
        rig->SetParent(root, kSetParentKeepLocalPose);
        // Node 0 is "Rig" itself, with parent -1. The 5 x 99 = 495 bones follow, which makes 496
        // skeleton nodes with paths relative to "Rig", not to "Animator".
        std::vector<std::string> paths = {""};
        std::vector<int32_t> parents = {-1};
        std::vector<Transform*> nodes = {rig};
        for (int chain = 0; chain < 5; ++chain)
        {
            Transform* parent = rig;
            int32_t parentNode = 0;
            std::string path;
            for (int depth = 0; depth < 99; ++depth)
            {
                char name[32];
                std::snprintf(name, sizeof(name), "B%d_%d", chain, depth);
                Transform* child = CreateGameObject(name, "Transform", nullptr)->QueryTransform();
                child->SetParent(parent, kSetParentKeepLocalPose);
                // Builds the path from the names above it: depth 1 of chain 2 becomes "B2_0/B2_1".
                path = path.empty() ? name : path + "/" + name;
                paths.push_back(path);
                parents.push_back(parentNode);
                // The node just added becomes the parent of the next one. Chain 0 fills nodes 1 to
                // 99 and chain 1 starts at node 100 with parent 0 again, so a parent comes before
                // its children.
                parentNode = int32_t(paths.size()) - 1;
                parent = child;
            }
        }
        skeleton = SkeletonCreate(uint32_t(paths.size()), 0, allocator);
        for (size_t i = 0; i < paths.size(); ++i)
        {
            skeleton->m_Node[i].m_ParentId = parents[i];
            skeleton->m_ID[i] = Hash(paths[i].c_str());
            // A second copy of the ids, which the peer may sort without disturbing the skeleton's
            // node order.
            ids.push_back(skeleton->m_ID[i]);
        }
    }
    ~RootRig()
    {
        SkeletonFree(skeleton, allocator);
        DestroyGameObjectHierarchy(root->GetGameObject());
    }
    HeapBlobAllocator allocator;
    Transform* root = nullptr;
    Skeleton* skeleton = nullptr;
    std::vector<uint32_t> ids;
};

void WalkComparingHashesPeer(benchmark::State& state)
{
    RootRig rig;
    // binary_search needs sorted ids. Sorting once before the loop keeps it out of the measured
    // time.
    std::sort(rig.ids.begin(), rig.ids.end());
    for (auto _ : state)
    {
        dynamic_array<TransformPathEntry> walk(kMemTempAlloc);
        // Starts at "Rig", the only child of the root, so that the walked paths are relative to
        // the same node as the skeleton's.
        CollectTransformPaths(*rig.root->GetChild(0), 0xFFFFFFFFu, walk, nullptr, TransformPathLookup::kSkeletonIDs);
        int found = 0;
        for (const TransformPathEntry& entry : walk)
            found += std::binary_search(rig.ids.begin(), rig.ids.end(), entry.pathHash) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}

// The search is given the outer "Animator" transform, one level above the node that the skeleton's
// paths start from, whereas the peer is handed that node directly.
void FindAvatarRootInHierarchy(benchmark::State& state)
{
    RootRig rig;
    for (auto _ : state)
        benchmark::DoNotOptimize(FindAvatarRoot(*rig.skeleton, nullptr, 0, *rig.root, true));
}
} // namespace

BENCHMARK(WriteTransformsPeer)->Name("AnimatorWriteTransforms10000/Peer");
BENCHMARK(WriteTransformsThroughBindingSet)->Name("AnimatorWriteTransforms10000/Morix");
// Wall time is used for both rows of this pair, because the main thread's CPU time would leave out
// what the workers do.
BENCHMARK(WriteHierarchiesOnOneThread)->Name("AnimatorWriteTransformJobs64/Peer")->UseRealTime();
BENCHMARK(WriteHierarchiesInJobs)->Name("AnimatorWriteTransformJobs64/Morix")->UseRealTime();
BENCHMARK(SortBindingsPeer)->Name("GenericBindingTable50x200/Peer");
BENCHMARK(CreateBindingTable)->Name("GenericBindingTable50x200/Morix");
BENCHMARK(WalkComparingHashesPeer)->Name("FindAvatarRoot500/Peer");
BENCHMARK(FindAvatarRootInHierarchy)->Name("FindAvatarRoot500/Morix");
} // namespace MORIX_BENCHMARK_LOCAL
