/*
 * Builds random inputs for node culling, fakes the occlusion side of it and computes the expected
 * lists by brute force. RandomCullScene::Build fills nodes, bounds and parameters that point into
 * them; a test culls with those parameters and compares a source's list with
 * reference::VisibleList. FakeOcclusionRuntime reroutes the occlusion calls to functions that
 * reach the live instance through s_Current, so it must outlive the culling that uses it. The fake
 * and the reference share IsHiddenByOccluders and the same stride over the query jobs, so their
 * lists can be compared index by index.
 */
#pragma once
// Test support for the culling jobs: a main job queue of a chosen worker count, an occlusion
// runtime stand-in that records its calls, random node sources with their parameters, and a
// plain reference of the node test sequence written apart from the engine's (one plane at a
// time, one rule at a time) to compare the jobs' lists with.
//
// The stand-in hides every box whose centre lies above kHiddenAboveY; its camera query makes
// job k of n list the static objects i with i % n == k that are not hidden, ascending, and
// the merge appends the later jobs' objects in job order. Main thread only, except the
// stand-in's operations, which the jobs call (they lock).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"
#include "Runtime/Rendering/OcclusionModule/OcclusionCulling.h"
#include "Runtime/Rendering/Renderers/LODSetVisibility.h"
#include "Runtime/Rendering/Renderers/NodeSource.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix::test
{
// With the default type (that of one-frame renderers) no code takes it for a Renderer
// component. Another type sorts it into that type's after-cull array; such a core must not
// reach code that sends messages to its component or moves its scene handle.
struct TestRendererCore : RendererCore
{
    explicit TestRendererCore(RendererType type = kRendererIntermediate) : RendererCore(type) {}
};

// Counts the visibility notifications it receives.
struct CountingRendererCore : TestRendererCore
{
    void BecameVisible() override { ++becameVisible; }
    void BecameInvisible() override { ++becameInvisible; }
    // Plain counters without a lock, so the notifications must not arrive from two threads at
    // once.
    int becameVisible = 0;
    int becameInvisible = 0;
};

// Build draws y centres from -60 to 60, so about one random box in twelve is hidden.
constexpr float kHiddenAboveY = 50.0f;

// The extent plays no part: a box centred at y = 50 is seen, one at 50.1 is hidden however far it
// reaches down.
inline bool IsHiddenByOccluders(const AABB& box) { return box.m_Center.y > kHiddenAboveY; }

// One instance at a time: the interface takes plain function pointers that carry no instance, so
// they all go through s_Current.
class FakeOcclusionRuntime
{
public:
    struct Visibility
    {
        int32_t* objects = nullptr;
        int32_t size = 0;
        int32_t capacity = 0;
        // Set when CreateVisibility got no storage; DestroyVisibility expects its freeObjects
        // argument to agree.
        bool ownsObjects = false;
    };
    struct Query
    {
        int32_t jobIndex;
        int32_t jobCount;
    };

    FakeOcclusionRuntime()
    {
        // Set before the interface is installed, since its functions dereference it without a
        // check.
        s_Current = this;
        m_Interface.GetStaticObjectCount = [](const OcclusionBakedData*) { return s_Current->staticCount; };
        m_Interface.CreateVisibility = &CreateVisibility;
        m_Interface.DestroyVisibility = &DestroyVisibility;
        // The visibility's own address passes as an opaque buffer; the box test below ignores it,
        // so it is never read as an OcclusionBuffer.
        m_Interface.GetOcclusionBuffer = [](const OcclusionVisibility* visibility) {
            return reinterpret_cast<const OcclusionBuffer*>(visibility);
        };
        m_Interface.QueryCameraVisibility = &QueryCameraVisibility;
        m_Interface.CombineVisibilities = &CombineVisibilities;
        m_Interface.CullIndexedBoundsWithOcclusion = [](const AABB* bounds, const OcclusionBuffer*, VisibleIndexList& list) {
            // Compacts the list in place and keeps its order. kept never passes i, so no index is
            // overwritten before it is read: {4, 7, 9} with box 7 hidden becomes {4, 9} with size
            // 2.
            int32_t kept = 0;
            for (int32_t i = 0; i < list.size; ++i)
            {
                if (!IsHiddenByOccluders(bounds[list.indices[i]]))
                    list.indices[kept++] = list.indices[i];
            }
            list.size = kept;
        };
        m_Saved = GetOcclusionCullingInterface();
        SetOcclusionCullingInterface(&m_Interface);
    }
    ~FakeOcclusionRuntime()
    {
        // The visibilities must be gone by now, because DestroyVisibility still counts through
        // s_Current.
        SetOcclusionCullingInterface(m_Saved);
        s_Current = nullptr;
    }
    FakeOcclusionRuntime(const FakeOcclusionRuntime&) = delete;
    FakeOcclusionRuntime& operator=(const FakeOcclusionRuntime&) = delete;

    const OcclusionBakedData* Data() const { return &m_Data; }
    // A copy in the order the calls arrived, which need not be job order.
    std::vector<Query> Queries() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Queries;
    }
    // Created less destroyed, so a count above zero after the culling has let go of its results
    // means a leak.
    int32_t LiveVisibilities() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Live;
    }

    // Borrowed, and read by the query jobs: set both before culling and leave them alone until it
    // ends, as staticCount also sizes the lists.
    const AABB* staticBounds = nullptr;
    int32_t staticCount = 0;
    // A query part that reports failure; -1 none.
    int32_t failingJob = -1;

private:
    static OcclusionVisibility* CreateVisibility(const OcclusionBakedData*, int32_t* storage, MemoryLabel label)
    {
        Visibility* visibility = new Visibility;
        visibility->capacity = s_Current->staticCount;
        visibility->objects = storage;
        visibility->ownsObjects = storage == nullptr;
        // Room for all static objects, although one job lists just its share, because the merge
        // appends the others' objects to the first list. With no static objects the pointer stays
        // null.
        if (storage == nullptr && s_Current->staticCount > 0)
            visibility->objects = static_cast<int32_t*>(MORIX_MALLOC(label, sizeof(int32_t) * static_cast<size_t>(s_Current->staticCount)));
        std::lock_guard<std::mutex> lock(s_Current->m_Mutex);
        ++s_Current->m_Live;
        return reinterpret_cast<OcclusionVisibility*>(visibility);
    }
    static void DestroyVisibility(OcclusionVisibility* handle, bool freeObjects, MemoryLabel label)
    {
        Visibility* visibility = reinterpret_cast<Visibility*>(handle);
        if (visibility == nullptr)
            return;
        // Catches a caller that would free storage it lent, or leak a list allocated here.
        EXPECT_EQ(freeObjects, visibility->ownsObjects);
        if (freeObjects && visibility->objects != nullptr)
            MORIX_FREE(label, visibility->objects);
        delete visibility;
        std::lock_guard<std::mutex> lock(s_Current->m_Mutex);
        --s_Current->m_Live;
    }
    static bool QueryCameraVisibility(OcclusionVisibility* handle, const NodeCullParameters&, int32_t, int32_t jobIndex, int32_t jobCount)
    {
        Visibility* visibility = reinterpret_cast<Visibility*>(handle);
        FakeOcclusionRuntime& self = *s_Current;
        {
            // Recorded before the failure check, so a failing part shows up in Queries() too. The
            // lock covers just the shared record; each part then writes to the visibility it was
            // handed.
            std::lock_guard<std::mutex> lock(self.m_Mutex);
            self.m_Queries.push_back(Query{jobIndex, jobCount});
        }
        // True means failure here, and the list is left as it was.
        if (jobIndex == self.failingJob)
            return true;
        visibility->size = 0;
        // With 7 objects and 3 jobs, job 1 looks at 1 and 4, and job 0 at 0, 3 and 6. The shares
        // never overlap, so together they fit into one list of staticCount entries.
        for (int32_t i = jobIndex; i < self.staticCount; i += jobCount)
        {
            if (!IsHiddenByOccluders(self.staticBounds[i]))
                visibility->objects[visibility->size++] = i;
        }
        return false;
    }
    static void CombineVisibilities(SceneCullOutput& output, const OcclusionBakedData*, OcclusionVisibility* const* handles, int32_t count)
    {
        Visibility* first = reinterpret_cast<Visibility*>(handles[0]);
        // Starts at 1 because the first list stays in place as the head of the result: 5 visible
        // objects from 2 jobs end up as 0, 2, 4, 1, 3.
        for (int32_t k = 1; k < count; ++k)
        {
            const Visibility* other = reinterpret_cast<const Visibility*>(handles[k]);
            for (int32_t i = 0; i < other->size; ++i)
                first->objects[first->size++] = other->objects[i];
        }
        // Just the size is written, so the indices reach the output only if the first visibility
        // was created over that list's storage.
        output.lists[static_cast<int>(NodeSourceKind::Static)].size = first->size;
    }

    static inline FakeOcclusionRuntime* s_Current = nullptr;
    // Holds a reference of its own, so the references the scene and the results take and
    // drop never free it.
    OcclusionBakedData m_Data;
    OcclusionCullingInterface m_Interface;
    const OcclusionCullingInterface* m_Saved = nullptr;
    mutable std::mutex m_Mutex;
    std::vector<Query> m_Queries;
    int32_t m_Live = 0;
};

// Node sources made at random, with the parameters that cull them.
struct RandomCullScene
{
    std::vector<RenderableSceneNode> nodes[kNodeSourceCount];
    std::vector<AABB> bounds[kNodeSourceCount];
    std::vector<uint8_t> lodMasks[2];
    LODSetVisibility lodSets[2];
    // Shared by all nodes that have a renderer, so the nodes are valid only as long as this scene.
    TestRendererCore renderer;
    NodeCullParameters parameters;

    // Fills everything from the generator. The parameters keep pointers into this object's vectors
    // and lodSets, so the scene must not be copied, moved or resized between Build and the
    // culling.
    void Build(std::mt19937& random, const int32_t (&counts)[kNodeSourceCount])
    {
        std::uniform_int_distribution<int> percent(0, 99);
        // The ranges overshoot the box planes below (40 to each side, z from 1 to 120), so boxes
        // fall inside, outside and across them; sizes near 0 give almost pointlike boxes.
        std::uniform_real_distribution<float> across(-60.0f, 60.0f);
        std::uniform_real_distribution<float> depth(-10.0f, 150.0f);
        std::uniform_real_distribution<float> size(0.0f, 5.0f);
        // The first value passes both scene masks chosen below, 0x1 and 0x3 pass only the one with
        // the lowest bit set, and 0 passes neither.
        const uint64_t sceneMasks[] = {0x8000000000000000ull, 0x1, 0x3, 0};
        for (int i = 0; i < 2; ++i)
        {
            // Four masks make groups 1 to 3 usable, as group 0 means no group; group 4, which is
            // also drawn below, falls just past the end.
            lodMasks[i].resize(4);
            for (uint8_t& mask : lodMasks[i])
                mask = static_cast<uint8_t>(random() & 0xFF);
            lodSets[i] = LODSetVisibility{lodMasks[i].data(), nullptr, lodMasks[i].size()};
        }
        for (int source = 0; source < kNodeSourceCount; ++source)
        {
            nodes[source].assign(static_cast<size_t>(counts[source]), RenderableSceneNode());
            bounds[source].resize(static_cast<size_t>(counts[source]));
            for (int32_t i = 0; i < counts[source]; ++i)
            {
                RenderableSceneNode& node = nodes[source][static_cast<size_t>(i)];
                node.renderer = percent(random) < 5 ? nullptr : &renderer;
                node.layer = static_cast<int32_t>(random() % 32);
                node.sceneCullingMask = percent(random) < 80 ? sceneMasks[0] : sceneMasks[random() % 4];
                node.SetFlagBits(kSceneNodeRemovalPending, percent(random) < 5);
                node.SetFlagBits(kSceneNodeWillRenderObject, percent(random) < 10);
                node.SetShadowCastingMode(static_cast<ShadowCastingMode>(random() % 4));
                if (percent(random) < 30)
                {
                    node.lodDataSetIndex = static_cast<uint16_t>(random() % 3); // set 2 does not exist
                    node.SetLODGroupIndex(1 + static_cast<uint32_t>(random() % 4));
                    node.lodMask = static_cast<uint8_t>(1u << (random() % 8));
                }
                node.dynamicOccludee = static_cast<uint16_t>(percent(random) < 70 ? 1 : 0);
                bounds[source][static_cast<size_t>(i)] =
                    AABB(Vector3f(across(random), across(random), depth(random)), Vector3f(size(random), size(random), size(random)));
            }
        }

        parameters = NodeCullParameters();
        const Plane box[6] = {
            Plane(1.0f, 0.0f, 0.0f, 40.0f),  Plane(-1.0f, 0.0f, 0.0f, 40.0f), Plane(0.0f, 1.0f, 0.0f, 40.0f),
            Plane(0.0f, -1.0f, 0.0f, 40.0f), Plane(0.0f, 0.0f, 1.0f, -1.0f),  Plane(0.0f, 0.0f, -1.0f, 120.0f),
        };
        Plane planes[10];
        // From 1 to 10 planes, so counts below, at and above the six of the box all occur.
        const int planeCount = 1 + static_cast<int>(random() % 10);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int k = 0; k < planeCount; ++k)
        {
            if (k < 6)
            {
                planes[k] = box[(k + 5) % 6]; // the far plane first, so one plane still has one
            }
            else
            {
                // Extra planes lie 60 from the origin and face it, so they cut off just the outer
                // parts of the scene. The z axis stands in when the random vector is too short to
                // normalize.
                const Vector3f normal = NormalizeSafe(Vector3f(unit(random), unit(random), unit(random)), Vector3f::zAxis);
                planes[k] = Plane(normal, 60.0f);
            }
        }
        LodCameraParameters lod;
        // Or-ing two draws sets each bit with a chance of three in four, so most layers stay
        // visible.
        parameters.Init(lod, static_cast<uint32_t>(random()) | static_cast<uint32_t>(random()), planes, planeCount);
        parameters.sceneMask = percent(random) < 70 ? 0x8000000000000000ull : 0x8000000000000001ull;
        parameters.layerCullMode = static_cast<LayerCullMode>(random() % 3);
        std::uniform_real_distribution<float> distance(0.0f, 130.0f);
        // About a fifth of the layers get 0, which the spherical mode treats as no limit.
        for (float& layerDistance : parameters.layerCullDistances)
            layerDistance = percent(random) < 20 ? 0.0f : distance(random);
        parameters.sphericalCenter = Vector3f(across(random) * 0.1f, 0.0f, 0.0f);
        parameters.lodVisibility = lodSets;
        parameters.lodSetCount = 2;
        // Comes after the vectors have their final sizes, as a later resize could move their
        // storage.
        for (int source = 0; source < kNodeSourceCount; ++source)
            parameters.sources[source] = NodeSource{bounds[source].data(), nodes[source].data(), counts[source]};
    }
};

// The node tests written out plainly, in the order the culling code must apply them.
namespace reference
{
// True when the node passes all tests that need no bounds. shadowsOnlyRule adds the rejection of
// shadow casting mode 3, which the occlusion path of VisibleList checks by itself.
inline bool Masks(const RenderableSceneNode& node, const NodeCullParameters& p, bool shadowsOnlyRule)
{
    if (shadowsOnlyRule && node.GetShadowCastingMode() == 3)
        return false;
    // The layer wraps at 32, so layer 35 would read bit 3.
    if (((p.cullingMask >> (node.layer % 32)) & 1u) == 0)
        return false;
    if ((node.sceneCullingMask & p.sceneMask) == 0)
        return false;
    if (node.renderer == nullptr)
        return false;
    if ((node.lodWord & (1u << 29)) != 0)
        return false;
    // The low 28 bits hold the group; a node with group 0 belongs to none and passes without a
    // look at the LOD sets.
    const uint32_t group = node.lodWord & 0x0FFFFFFFu;
    if (group == 0)
        return true;
    // Must come before the lookup below, since set index 2 from Build has no entry in
    // lodVisibility.
    if (node.lodDataSetIndex >= p.lodSetCount)
        return false;
    const LODSetVisibility& set = p.lodVisibility[node.lodDataSetIndex];
    // The count is checked before the mask is read. A group mask of 0b0110 shows a node with
    // lodMask 0b0100 and drops one with 0b1000.
    return group < set.count && (set.masks[group] & node.lodMask) != 0;
}

// Keeps a box unless it lies wholly behind some plane; with no planes everything passes.
inline bool Planes(const AABB& box, const NodeCullParameters& p)
{
    for (int k = 0; k < p.cullingPlaneCount; ++k)
    {
        const Plane& plane = p.cullingPlanes[k];
        const float centre = plane.normal.x * box.m_Center.x + plane.normal.y * box.m_Center.y + plane.normal.z * box.m_Center.z;
        const float reach = std::fabs(plane.normal.x) * box.m_Extent.x + std::fabs(plane.normal.y) * box.m_Extent.y +
                            std::fabs(plane.normal.z) * box.m_Extent.z;
        // For the plane (1, 0, 0) with distance 40, a box centred at x = -42 with extent 3 gives
        // -42 + 3 + 40 = 1 and stays; with extent 1 it gives -1 and goes. A box that just touches
        // the plane, at 0, stays.
        if (centre + reach + plane.distance < 0.0f)
            return false;
    }
    return true;
}

inline bool Distance(const RenderableSceneNode& node, const AABB& box, const NodeCullParameters& p)
{
    const float limit = p.layerCullDistances[node.layer % 32];
    if (p.layerCullMode == LayerCullMode::Planar)
    {
        // Reuses the plane test with plane 5's normal and the layer's limit as the distance, so
        // the box's extent counts. A limit of 0 is not exempt here, unlike in the spherical mode.
        NodeCullParameters single;
        single.cullingPlanes[0] = Plane(p.cullingPlanes[5].normal, limit);
        single.cullingPlaneCount = 1;
        return Planes(box, single);
    }
    if (p.layerCullMode == LayerCullMode::Spherical && limit != 0.0f)
    {
        // Measures to the box's centre and ignores its extent; a centre exactly at the limit still
        // passes.
        const Vector3f d = box.m_Center - p.sphericalCenter;
        return d.x * d.x + d.y * d.y + d.z * d.z <= limit * limit;
    }
    return true;
}

// The visible list of one source as the jobs must produce it.
inline std::vector<int32_t> VisibleList(const NodeCullParameters& p, int source, bool occlusion, int32_t queryJobs)
{
    const NodeSource& s = p.sources[source];
    std::vector<int32_t> out;
    if (occlusion && source == 0)
    {
        for (int32_t job = 0; job < queryJobs; ++job)
        {
            for (int32_t i = job; i < s.count; i += queryJobs)
            {
                if (!IsHiddenByOccluders(s.bounds[i]) && Masks(s.nodes[i], p, false) && Distance(s.nodes[i], s.bounds[i], p) &&
                    s.nodes[i].GetShadowCastingMode() != 3)
                    out.push_back(i);
            }
        }
        return out;
    }
    for (int32_t i = 0; i < s.count; ++i)
    {
        const RenderableSceneNode& node = s.nodes[i];
        const AABB& box = s.bounds[i];
        if (!Masks(node, p, true))
            continue;
        bool seen;
        // Without occlusion the planes decide. With it, nodes of source 1 that are not dynamic
        // occludees still go by the planes, and the rest go by the occlusion test alone, so a box
        // outside the planes can be listed.
        if (!occlusion)
            seen = Planes(box, p);
        else if (source == 1 && node.dynamicOccludee == 0)
            seen = Planes(box, p);
        else
            seen = !IsHiddenByOccluders(box);
        // The distance rule applies on top of either test, and the list stays ascending.
        if (seen && Distance(node, box, p))
            out.push_back(i);
    }
    return out;
}
} // namespace reference
} // namespace morix::test
