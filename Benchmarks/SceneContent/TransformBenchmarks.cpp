// Transform change dispatch beside its peers. The scene is 100,000 transforms in 1,000
// hierarchies of 100 (a root, 9 branches, 10 leaves per branch); each frame 10% of the
// leaves move. The engine path writes them through the hierarchy storage, and a system
// registered with the dispatcher computes the world matrices of just the changed elements in
// its batch callback, from the storage arrays and the matrices it stored for their parents.
// The peer keeps the same tree as plain nodes and recomputes all 100,000 world matrices
// recursively, as an engine without change tracking must. Both use the same small affine
// math below, and each run checks that the engine's stored matrices match the recursion.
//
// Thread counts: one thread runs the pass on the calling thread (no job queue); n threads
// are a job queue of n - 1 workers plus the waiting main thread, which helps.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"

#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using morix::Quaternionf;
using morix::TransformChangeDispatch;
using morix::TransformHierarchy;
using morix::TransformHierarchyHandle;
using morix::TransformTRS;
using morix::Vector3f;
using morix::Vector4f;

constexpr int kHierarchies = 1000;
constexpr int kBranches = 9;
constexpr int kLeavesPerBranch = 10;
constexpr int kTransformsPerHierarchy = 1 + kBranches * (1 + kLeavesPerBranch);
static_assert(kTransformsPerHierarchy == 100, "100 transforms per hierarchy");

// Column-major 3x4 affine matrix: three basis columns and the translation.
struct Affine
{
    float m[12];
};

Affine LocalMatrix(const Vector4f& p, const Vector4f& q, const Vector4f& s)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Affine a;
    a.m[0] = (1.0f - 2.0f * (y * y + z * z)) * s.x;
    a.m[1] = 2.0f * (x * y + w * z) * s.x;
    a.m[2] = 2.0f * (x * z - w * y) * s.x;
    a.m[3] = 2.0f * (x * y - w * z) * s.y;
    a.m[4] = (1.0f - 2.0f * (x * x + z * z)) * s.y;
    a.m[5] = 2.0f * (y * z + w * x) * s.y;
    a.m[6] = 2.0f * (x * z + w * y) * s.z;
    a.m[7] = 2.0f * (y * z - w * x) * s.z;
    a.m[8] = (1.0f - 2.0f * (x * x + y * y)) * s.z;
    a.m[9] = p.x;
    a.m[10] = p.y;
    a.m[11] = p.z;
    return a;
}

Affine Multiply(const Affine& a, const Affine& b)
{
    Affine r;
    for (int column = 0; column < 4; ++column)
    {
        const float bx = b.m[column * 3], by = b.m[column * 3 + 1], bz = b.m[column * 3 + 2];
        for (int row = 0; row < 3; ++row)
            r.m[column * 3 + row] = a.m[row] * bx + a.m[3 + row] * by + a.m[6 + row] * bz + (column == 3 ? a.m[9 + row] : 0.0f);
    }
    return r;
}

const Affine kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};

Affine LocalMatrix(const TransformTRS& trs) { return LocalMatrix(trs.position, trs.rotation, trs.scale); }

// The transforms the storage points to: here they only hold their world matrix.
struct SceneNode
{
    std::vector<SceneNode*> children;
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
    TransformHierarchy* hierarchy = nullptr;
    int32_t element = -1;
    Affine world;
};

SceneNode* AsNode(morix::Transform* transform) { return reinterpret_cast<SceneNode*>(transform); }
morix::Transform* AsTransform(SceneNode* node) { return reinterpret_cast<morix::Transform*>(node); }

morix::TransformTreeAccess SceneAccess()
{
    morix::TransformTreeAccess access;
    access.getChildCount = [](void*, morix::Transform* t) { return static_cast<uint32_t>(AsNode(t)->children.size()); };
    access.getChild = [](void*, morix::Transform* t, uint32_t i) { return AsTransform(AsNode(t)->children[i]); };
    access.getCurrentElement = [](void*, morix::Transform*) { return TransformHierarchyHandle{}; };
    access.initializeNewElement = [](void*, morix::Transform* t, TransformHierarchy& h, uint32_t e) {
        h.SetLocalTRS(static_cast<int32_t>(e), AsNode(t)->position, AsNode(t)->rotation, AsNode(t)->scale);
    };
    access.bindElement = [](void*, morix::Transform* t, TransformHierarchy& h, uint32_t e) {
        AsNode(t)->hierarchy = &h;
        AsNode(t)->element = static_cast<int32_t>(e);
    };
    return access;
}

uint32_t NextRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

float RandomFloat(uint32_t& state, float low, float high)
{
    return low + (high - low) * static_cast<float>(NextRandom(state) % 10000) / 10000.0f;
}

// The scene on both sides: node storage, the engine's hierarchies, the world-matrix system
// and the 10% of leaves that move each frame.
class TransformScene
{
public:
    TransformScene()
    {
        TransformChangeDispatch::CreateInstance();
        m_Dispatch = morix::GetTransformChangeDispatchPtr();
        m_HasChanged =
            m_Dispatch->RegisterSystem(morix::kTransformChangePosition | morix::kTransformChangeRotation | morix::kTransformChangeScale);
        m_SavedUnqueued = m_Dispatch->GetUnqueuedSystems();
        m_Dispatch->SetUnqueuedSystems(uint64_t(1) << m_HasChanged);
        m_SystemIndex =
            m_Dispatch->RegisterSystem(morix::kTransformChangePosition | morix::kTransformChangeRotation | morix::kTransformChangeScale);

        uint32_t random = 2024;
        m_Nodes.resize(static_cast<size_t>(kHierarchies) * kTransformsPerHierarchy);
        size_t next = 0;
        const auto makeNode = [&]() {
            SceneNode& node = m_Nodes[next++];
            node.position = Vector3f(RandomFloat(random, -5, 5), RandomFloat(random, -5, 5), RandomFloat(random, -5, 5));
            Quaternionf q(RandomFloat(random, -1, 1), RandomFloat(random, -1, 1), RandomFloat(random, -1, 1), RandomFloat(random, 0.1f, 1));
            node.rotation = morix::NormalizeTransformRotation(q);
            const float s = RandomFloat(random, 0.5f, 2.0f);
            node.scale = Vector3f(s, s, s);
            return &node;
        };
        const morix::TransformTreeAccess access = SceneAccess();
        for (int h = 0; h < kHierarchies; ++h)
        {
            SceneNode* root = makeNode();
            m_Roots.push_back(root);
            for (int b = 0; b < kBranches; ++b)
            {
                SceneNode* branch = makeNode();
                root->children.push_back(branch);
                for (int l = 0; l < kLeavesPerBranch; ++l)
                {
                    SceneNode* leaf = makeNode();
                    branch->children.push_back(leaf);
                    m_Leaves.push_back(leaf);
                }
            }
            TransformHierarchy* hierarchy =
                TransformHierarchy::BuildForTree(AsTransform(root), morix::kMemTransform, uint64_t(1) << m_HasChanged, access);
            for (int32_t e = 0; e < kTransformsPerHierarchy; ++e)
                m_Dispatch->SetSystemInterested(*hierarchy, e, m_SystemIndex, true);
            m_System.Insert(hierarchy, static_cast<uint32_t>(h) * kTransformsPerHierarchy);
            m_Hierarchies.push_back(hierarchy);
        }
        m_Worlds.resize(m_Nodes.size(), kIdentity);
        m_System.worlds = m_Worlds.data();
        for (SceneNode* leaf : m_Leaves)
        {
            if (NextRandom(random) % 10 == 0)
            {
                m_Moving.push_back(leaf);
                m_MovingHandles.push_back(TransformHierarchyHandle{leaf->hierarchy, static_cast<uint32_t>(leaf->element)});
                m_BaseHeights.push_back(leaf->position.y);
            }
        }
        // The system starts with every world matrix, walked in depth-first order; the first pass
        // consumes the build's state, so every frame starts from a quiet scene.
        for (TransformHierarchy* hierarchy : m_Hierarchies)
        {
            const uint32_t slotBase = m_System.SlotBase(hierarchy);
            for (int32_t e = 0; e != -1; e = hierarchy->nextIndices[e])
            {
                const int32_t parent = hierarchy->parentIndices[e];
                const Affine local = LocalMatrix(hierarchy->localTRS[e]);
                m_Worlds[slotBase + static_cast<uint32_t>(e)] =
                    parent >= 0 ? Multiply(m_Worlds[slotBase + static_cast<uint32_t>(parent)], local) : local;
            }
        }
        m_Dispatch->ForEachChangedHierarchy(~uint64_t(0), nullptr, nullptr, nullptr);
    }

    ~TransformScene()
    {
        for (TransformHierarchy* hierarchy : m_Hierarchies)
            TransformHierarchy::Destroy(hierarchy);
        m_Dispatch->UnregisterSystem(m_SystemIndex);
        m_Dispatch->UnregisterSystem(m_HasChanged);
        m_Dispatch->SetUnqueuedSystems(m_SavedUnqueued);
    }

    // One frame's writes through the storage: each moving leaf toggles its height. The
    // elements' lines are asked for a few writes ahead.
    void MoveLeavesThroughStorage(int frame)
    {
        constexpr size_t kAhead = 16;
        const float offset = (frame & 1) != 0 ? 0.25f : -0.25f;
        const size_t count = m_MovingHandles.size();
        for (size_t i = 0; i < count; ++i)
        {
            if (i + kAhead < count)
            {
                const TransformHierarchyHandle& ahead = m_MovingHandles[i + kAhead];
                __builtin_prefetch(&ahead.hierarchy->localTRS[ahead.index], 1);
                __builtin_prefetch(&ahead.hierarchy->elementInterest[ahead.index]);
                __builtin_prefetch(&ahead.hierarchy->elementChanged[ahead.index], 1);
                __builtin_prefetch(&ahead.hierarchy->subtreeSizes[ahead.index]);
            }
            TransformHierarchy& hierarchy = *m_MovingHandles[i].hierarchy;
            const int32_t element = static_cast<int32_t>(m_MovingHandles[i].index);
            const Vector4f& p = hierarchy.localTRS[element].position;
            if (hierarchy.SetLocalPosition(element, Vector3f(p.x, m_BaseHeights[i] + offset, p.z)))
                m_Dispatch->QueueHierarchy(hierarchy);
        }
    }

    // The system keeps the world matrix of every element it watches. It is told about every
    // element whose world can have moved (writes mark the whole subtree), so a stored matrix
    // of an unreported element is still right, and a reported element needs only its parent's
    // stored matrix and its own local one. A parent reported in the same pass comes first:
    // one job walks a whole hierarchy, in depth-first order.
    // Slots are found through a small open-addressing table keyed by the hierarchy.
    struct WorldSystem
    {
        static constexpr uint32_t kTableBits = 12;
        Affine* worlds = nullptr;
        const TransformHierarchy* keys[1u << kTableBits] = {};
        uint32_t slotBases[1u << kTableBits] = {};

        static uint32_t Hash(const TransformHierarchy* hierarchy)
        {
            return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(hierarchy) >> 4) * 0x9E3779B97F4A7C15ull >> (64 - kTableBits));
        }
        void Insert(const TransformHierarchy* hierarchy, uint32_t slotBase)
        {
            uint32_t index = Hash(hierarchy);
            while (keys[index] != nullptr)
                index = (index + 1) & ((1u << kTableBits) - 1);
            keys[index] = hierarchy;
            slotBases[index] = slotBase;
        }
        uint32_t SlotBase(const TransformHierarchy* hierarchy) const
        {
            uint32_t index = Hash(hierarchy);
            while (keys[index] != hierarchy)
                index = (index + 1) & ((1u << kTableBits) - 1);
            return slotBases[index];
        }
    };

    static void ComputeChangedWorlds(void* userData, uint32_t, const TransformHierarchyHandle* handles, const uint64_t*, uint32_t count)
    {
        const WorldSystem& system = *static_cast<const WorldSystem*>(userData);
        uint32_t bases[TransformChangeDispatch::kBatchSize];
        // The batch's values and slots are scattered: ask for all of them before the math
        // needs the first.
        const TransformHierarchy* last = nullptr;
        uint32_t base = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            const TransformHierarchy& hierarchy = *handles[i].hierarchy;
            if (&hierarchy != last)
            {
                last = &hierarchy;
                base = system.SlotBase(&hierarchy);
            }
            bases[i] = base;
            __builtin_prefetch(&hierarchy.localTRS[handles[i].index]);
            __builtin_prefetch(&hierarchy.parentIndices[handles[i].index]);
            __builtin_prefetch(&system.worlds[base + handles[i].index], 1);
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            const int32_t parent = handles[i].hierarchy->parentIndices[handles[i].index];
            if (parent >= 0)
                __builtin_prefetch(&system.worlds[bases[i] + static_cast<uint32_t>(parent)]);
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            const TransformHierarchy& hierarchy = *handles[i].hierarchy;
            const int32_t element = static_cast<int32_t>(handles[i].index);
            const int32_t parent = hierarchy.parentIndices[element];
            const Affine local = LocalMatrix(hierarchy.localTRS[element]);
            system.worlds[bases[i] + static_cast<uint32_t>(element)] =
                parent >= 0 ? Multiply(system.worlds[bases[i] + static_cast<uint32_t>(parent)], local) : local;
        }
    }

    void DispatchChangedWorlds()
    {
        m_Dispatch->ForEachChangedHierarchy(uint64_t(1) << m_SystemIndex, &ComputeChangedWorlds, &m_System, nullptr);
    }

    const Affine& SystemWorld(const SceneNode& node) const
    {
        return m_Worlds[m_System.SlotBase(node.hierarchy) + static_cast<uint32_t>(node.element)];
    }

    TransformChangeDispatch& Dispatch() { return *m_Dispatch; }
    uint64_t SystemMask() const { return uint64_t(1) << m_SystemIndex; }
    const std::vector<SceneNode*>& Roots() const { return m_Roots; }
    const std::vector<SceneNode*>& Moving() const { return m_Moving; }
    const std::vector<SceneNode>& Nodes() const { return m_Nodes; }
    size_t TransformCount() const { return m_Nodes.size(); }

private:
    TransformChangeDispatch* m_Dispatch = nullptr;
    int32_t m_HasChanged = -1;
    int32_t m_SystemIndex = -1;
    uint64_t m_SavedUnqueued = 0;
    std::vector<SceneNode> m_Nodes;
    std::vector<SceneNode*> m_Roots;
    std::vector<SceneNode*> m_Leaves;
    std::vector<SceneNode*> m_Moving;
    std::vector<TransformHierarchyHandle> m_MovingHandles;
    std::vector<float> m_BaseHeights;
    std::vector<TransformHierarchy*> m_Hierarchies;
    WorldSystem m_System;
    std::vector<Affine> m_Worlds;
};

// The peer's full recursion over plain nodes.
void ComputeWorldRecursive(SceneNode* node, const Affine& parent)
{
    node->world = Multiply(parent, LocalMatrix(Vector4f(node->position, 0.0f),
                                               Vector4f(node->rotation.x, node->rotation.y, node->rotation.z, node->rotation.w),
                                               Vector4f(node->scale, 0.0f)));
    for (SceneNode* child : node->children)
        ComputeWorldRecursive(child, node->world);
}

// The engine path's stored matrices must be the peer's, for every transform.
bool WorldsAgree(TransformScene& scene)
{
    for (SceneNode* root : scene.Roots())
        ComputeWorldRecursive(root, kIdentity);
    for (const SceneNode& node : scene.Nodes())
    {
        const Affine& expected = node.world;
        const Affine& engine = scene.SystemWorld(node);
        for (int i = 0; i < 12; ++i)
        {
            if (std::fabs(expected.m[i] - engine.m[i]) > 1e-3f * (1.0f + std::fabs(expected.m[i])))
                return false;
        }
    }
    return true;
}

// With passOnly the main thread's writes are left out of the time, so that the thread
// counts compare the parallel pass alone.
void RunChangedWorldMatrices(benchmark::State& state, int threads, bool passOnly)
{
    morix::test::ScopedJobWorkers workers(threads - 1);
    TransformScene scene;
    int frame = 0;
    for (auto _ : state)
    {
        if (passOnly)
            state.PauseTiming();
        scene.MoveLeavesThroughStorage(++frame);
        if (passOnly)
            state.ResumeTiming();
        scene.DispatchChangedWorlds();
    }
    // Both sides must agree on the last frame's pose.
    for (SceneNode* leaf : scene.Moving())
        leaf->position.y = leaf->hierarchy->localTRS[leaf->element].position.y;
    if (!WorldsAgree(scene))
        state.SkipWithError("changed world matrices differ from the full recursion");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scene.TransformCount()));
    state.counters["changed"] = static_cast<double>(scene.Moving().size());
}

void BM_TransformChangedWorldMatricesMorix(benchmark::State& state) { RunChangedWorldMatrices(state, 1, false); }

void BM_TransformChangedWorldMatricesPeer(benchmark::State& state)
{
    TransformScene scene;
    const std::vector<SceneNode*>& moving = scene.Moving();
    std::vector<float> baseHeights;
    for (SceneNode* leaf : moving)
        baseHeights.push_back(leaf->position.y);
    int frame = 0;
    for (auto _ : state)
    {
        const float offset = (++frame & 1) != 0 ? 0.25f : -0.25f;
        for (size_t i = 0; i < moving.size(); ++i)
            moving[i]->position.y = baseHeights[i] + offset;
        for (SceneNode* root : scene.Roots())
            ComputeWorldRecursive(root, kIdentity);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scene.TransformCount()));
}

// The same engine path on 8 threads against 1 thread: the ratio is the scaling.
void BM_TransformDispatchScalingMorix(benchmark::State& state) { RunChangedWorldMatrices(state, 8, true); }
void BM_TransformDispatchScalingPeer(benchmark::State& state) { RunChangedWorldMatrices(state, 1, true); }

void BM_TransformDispatchThreads(benchmark::State& state) { RunChangedWorldMatrices(state, static_cast<int>(state.range(0)), true); }

void CountBatch(void* userData, uint32_t, const TransformHierarchyHandle*, const uint64_t*, uint32_t) { ++*static_cast<int*>(userData); }

// A pass with nothing changed returns before taking any memory.
void BM_TransformDispatchNothingChangedMorix(benchmark::State& state)
{
    morix::test::ScopedJobWorkers workers(7);
    TransformScene scene;
    int calls = 0;
    const auto onCompletion = [](void* userData) { ++*static_cast<int*>(userData); };
    for (auto _ : state)
        scene.Dispatch().ForEachChangedHierarchy(scene.SystemMask(), &CountBatch, &calls, onCompletion);
    benchmark::DoNotOptimize(calls);
    if (scene.Dispatch().GetQueueSize() != 0)
        state.SkipWithError("the quiet scene has queued hierarchies");
}

// The peer without a queue must look at every transform's dirty flag to learn the same.
void BM_TransformDispatchNothingChangedPeer(benchmark::State& state)
{
    std::vector<uint8_t> dirty(static_cast<size_t>(kHierarchies) * kTransformsPerHierarchy, 0);
    for (auto _ : state)
    {
        size_t found = 0;
        for (uint8_t flag : dirty)
            found += flag;
        benchmark::DoNotOptimize(found);
    }
}
} // namespace

BENCHMARK(BM_TransformChangedWorldMatricesMorix)->Name("TransformChangedWorldMatrices/Morix")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransformChangedWorldMatricesPeer)->Name("TransformChangedWorldMatrices/Peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransformDispatchScalingMorix)->Name("TransformDispatchScaling/Morix")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransformDispatchScalingPeer)->Name("TransformDispatchScaling/Peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TransformDispatchThreads)
    ->Name("TransformDispatchThreads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_TransformDispatchNothingChangedMorix)->Name("TransformDispatchNothingChanged/Morix")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_TransformDispatchNothingChangedPeer)->Name("TransformDispatchNothingChanged/Peer")->Unit(benchmark::kNanosecond);
} // namespace MORIX_BENCHMARK_LOCAL
