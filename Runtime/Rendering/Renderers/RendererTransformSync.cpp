/*
 * Carries transform changes into the render data of renderers. Each renderer type has an entry
 * with its callbacks and a system ID in the transform change dispatch, and types with the same
 * callbacks share one system. Adding a renderer sets its element's interest bit and marks it
 * changed; the pass before culling then hands the changed elements to the type's update callback.
 * SyncRenderer does the same work at once for a single renderer. Job data is made by a begin
 * callback, stamped with the frame counter, used by the update and released by the end callback.
 */
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"

#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
namespace
{
constinit RendererTransformSync* s_RendererTransformSync = nullptr;

void CreateRendererTransformSyncAtStartup(void*) { RendererTransformSync::Create(); }
void DestroyRendererTransformSyncAtCleanup(void*) { RendererTransformSync::Destroy(); }
const RegisterRuntimeInitializeAndCleanup s_RendererTransformSyncRegistration(&CreateRendererTransformSyncAtStartup,
                                                                              &DestroyRendererTransformSyncAtCleanup);

constexpr TransformChangeKind kRendererSyncKinds =
    kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale | kTransformChangeBounds;

// Travels through the dispatch's untyped user pointer, so that RunBatchUpdate can call the type's
// own update with the job data of this pass.
struct BatchUpdate
{
    RendererSyncUpdate update;
    TransformJobData* data;
};

void RunBatchUpdate(void* userData, uint32_t, const TransformHierarchyHandle* handles, const uint64_t* bits, uint32_t count)
{
    const BatchUpdate& batch = *static_cast<const BatchUpdate*>(userData);
    batch.update(*batch.data, handles, bits, count);
}

// Fails for a renderer without a game object, a transform or a hierarchy. Callers must then leave
// out alone, as it has not been written.
bool GetRendererElement(const Renderer& renderer, TransformHierarchyHandle& out)
{
    GameObject* gameObject = renderer.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr || transform->GetHierarchy() == nullptr)
        return false;
    out = transform->GetHierarchyHandle();
    return true;
}
} // namespace

void SyncRendererTransformsBeforeCulling()
{
    RendererTransformSync* sync = GetRendererTransformSyncPtr();
    RenderableScene* scene = GetRenderableScenePtr();
    if (sync == nullptr || scene == nullptr)
        return;
    // Hooks go first, so a transform change they queue can still be picked up by the pass that
    // follows.
    sync->RunPerFrameHooks(*scene);
    sync->UpdateChangedRenderers(*scene);
}

void RendererTransformSync::Create()
{
    if (s_RendererTransformSync == nullptr)
    {
        s_RendererTransformSync = MORIX_NEW(RendererTransformSync, kMemRenderer);
        s_RendererTransformSync->Init();
    }
}

void RendererTransformSync::Destroy()
{
    RendererTransformSync* sync = s_RendererTransformSync;
    if (sync == nullptr)
        return;
    // The systems have to be given back while the object still holds their IDs, so this comes
    // before the delete.
    sync->UnregisterAll();
    s_RendererTransformSync = nullptr;
    MORIX_DELETE(sync, kMemRenderer);
}

RendererTransformSync* GetRendererTransformSyncPtr() { return s_RendererTransformSync; }
RendererTransformSync& GetRendererTransformSync() { return *s_RendererTransformSync; }

void RendererTransformSync::Init()
{
    for (RendererTypeSyncEntry& entry : m_Entries)
        entry = RendererTypeSyncEntry{};
    m_CombinedInterestMask = 0;
    m_LastProcessedFrame = 0;
    m_FrameCounter = 0;
}

void RendererTransformSync::UnregisterAll()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    for (RendererTypeSyncEntry& entry : m_Entries)
    {
        // Entries that share a system carry the same ID. Only the owner unregisters it, which
        // keeps one ID from being released twice. If the dispatch is already gone, the entries are
        // just reset.
        if (entry.ownsSystem && dispatch != nullptr)
            dispatch->UnregisterSystem(entry.systemID);
        entry.systemID = -1;
        entry.ownsSystem = false;
    }
    m_CombinedInterestMask = dispatch != nullptr ? dispatch->GetCombinedInterestMask(kTransformChangeBounds) : 0;
}

// Gives a renderer type its callbacks and a system in the dispatch. A type whose update, begin and
// end match those of a registered type joins that type's system instead of taking a new one.
void RendererTransformSync::RegisterRendererType(uint32_t type, RendererSyncUpdate update, RendererSyncBegin begin,
                                                 RendererSyncBeginSingle beginSingle, RendererSyncEnd end)
{
    if (type >= kRendererTypeCount)
    {
        MORIX_LOG_ERROR("Renderer type %u has no transform sync entry", type);
        return;
    }
    RendererTypeSyncEntry& entry = m_Entries[type];
    // A class initialised again after its clean-up keeps its entry (and its system) as it was.
    if (entry.systemID != -1 && entry.update == update && entry.begin == begin && entry.beginSingle == beginSingle && entry.end == end)
        return;
    entry.update = update;
    entry.begin = begin;
    entry.beginSingle = beginSingle;
    entry.end = end;
    for (uint32_t other = 0; other < kRendererTypeCount; ++other)
    {
        const RendererTypeSyncEntry& candidate = m_Entries[other];
        // beginSingle is left out of the comparison because SyncRenderer reads it from the type's
        // own entry, while the shared pass never calls it. If type 4 matches type 1 here, it takes
        // type 1's ID without owning it, and type 1's pass serves both.
        if (other != type && candidate.systemID != -1 && candidate.update == update && candidate.begin == begin && candidate.end == end)
        {
            entry.systemID = candidate.systemID;
            entry.ownsSystem = false;
            return;
        }
    }
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    entry.systemID = dispatch.RegisterSystem(kRendererSyncKinds);
    // A failed registration leaves -1 and no ownership, so the pass skips the type and never
    // shifts by -1.
    entry.ownsSystem = entry.systemID != -1;
    // The new system can add a bit to the mask that MarkRendererDirty works with, so the mask is
    // read again.
    m_CombinedInterestMask = dispatch.GetCombinedInterestMask(kTransformChangeBounds);
}

void RendererTransformSync::SetPerFrameHook(uint32_t type, RendererSyncPerFrameHook hook)
{
    if (type < kRendererTypeCount)
        m_Entries[type].perFrameHook = hook;
}

void RendererTransformSync::RunPerFrameHooks(RenderableScene& scene)
{
    for (const RendererTypeSyncEntry& entry : m_Entries)
    {
        if (entry.perFrameHook != nullptr)
            entry.perFrameHook(scene, m_FrameCounter);
    }
}

namespace
{
// The default job data only carries the pass to the updates, so it is made only for a pass
// that has a change queued for the type's system. Types with their own begin and end run
// them every pass: they do work of their own there.
bool UsesDefaultJobData(const RendererTypeSyncEntry& entry)
{
    // Both callbacks have to be the defaults. A type that replaces just one of them is treated as
    // custom and has its begin called on each pass.
    return entry.begin == &CreateDefaultTransformJobData && entry.end == &FreeDefaultTransformJobData;
}
} // namespace

// Runs in three rounds: custom begins, then default begins and updates, then ends. All custom job
// data therefore exists before the first element is updated, and none is released until the last
// type is done.
void RendererTransformSync::UpdateChangedRenderers(RenderableScene& scene)
{
    TransformJobData* data[kRendererTypeCount] = {};
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
    {
        const RendererTypeSyncEntry& entry = m_Entries[type];
        // Types that share another's system are left out, since the owner's job data covers their
        // elements too.
        if (!entry.ownsSystem || entry.begin == nullptr || UsesDefaultJobData(entry))
            continue;
        data[type] = entry.begin(scene, kMemTempAlloc);
        if (data[type] != nullptr)
            data[type]->frameIndex = m_FrameCounter;
    }
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
    {
        const RendererTypeSyncEntry& entry = m_Entries[type];
        if (entry.update == nullptr || (data[type] == nullptr && !entry.ownsSystem))
            continue;
        // Reaching this line means that the entry owns its system, so the ID is a valid shift
        // count.
        const uint64_t system = uint64_t(1) << entry.systemID;
        // With an empty queue or no pending bit for this system there is nothing to visit, and the
        // allocation is saved.
        if (data[type] == nullptr && UsesDefaultJobData(entry) && dispatch.GetQueueSize() != 0 &&
            (dispatch.GetPendingSystems() & system) != 0)
        {
            data[type] = entry.begin(scene, kMemTempAlloc);
            if (data[type] != nullptr)
                data[type]->frameIndex = m_FrameCounter;
        }
        if (data[type] == nullptr)
            continue;
        BatchUpdate batch{entry.update, data[type]};
        // The batch lives on the stack and points to job data that is released below, so the walk
        // has to be finished with both when it returns.
        dispatch.ForEachChangedHierarchy(system, &RunBatchUpdate, &batch, nullptr);
    }
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
    {
        if (data[type] != nullptr && m_Entries[type].end != nullptr)
            m_Entries[type].end(data[type], kMemTempAlloc);
    }
    // Runs once per frame number, however often the pass is called. With last frame 7 and counter
    // 8, the scene is given 7 and the field becomes 8; a second pass at 8 skips this. The old
    // number has to be passed on before it is overwritten.
    if (m_LastProcessedFrame < m_FrameCounter)
    {
        // Renderers that did not move since the last processed frame stop carrying motion.
        scene.UpdatePreviousTransforms(m_LastProcessedFrame);
        m_LastProcessedFrame = m_FrameCounter;
    }
}

bool RendererTransformSync::IsRendererUpToDate(Renderer& renderer) const
{
    // The type field has six bits and could hold up to 63, so the remainder keeps the index inside
    // the table. Types 0 to 11 map to themselves.
    const RendererTypeSyncEntry& entry = m_Entries[renderer.GetRendererType() % kRendererTypeCount];
    TransformHierarchyHandle element;
    if (entry.systemID == -1 || !GetRendererElement(renderer, element))
        return false;
    const uint64_t bit = uint64_t(1) << entry.systemID;
    // A clear changed bit means something only if the system is interested in the element. Without
    // that interest the renderer counts as out of date.
    return (element.hierarchy->elementInterest[element.index] & bit) != 0 && (element.hierarchy->elementChanged[element.index] & bit) == 0;
}

// Updates one renderer immediately, without waiting for the pass. It does nothing if the renderer
// is up to date, has no hierarchy element, or its type lacks a beginSingle or update callback.
void RendererTransformSync::SyncRenderer(Renderer& renderer, RenderableScene& scene)
{
    const RendererTypeSyncEntry& entry = m_Entries[renderer.GetRendererType() % kRendererTypeCount];
    if (entry.systemID != -1 && IsRendererUpToDate(renderer))
        return;
    TransformHierarchyHandle element;
    if (entry.beginSingle == nullptr || entry.update == nullptr || !GetRendererElement(renderer, element))
        return;
    TransformJobData* data = entry.beginSingle(scene, renderer, kMemTempAlloc);
    if (data == nullptr)
        return;
    data->frameIndex = m_FrameCounter;
    // A renderer outside the scene has no bounds entry: the update writes into scratch.
    AABB scratch[2];
    // Pointing at the second element makes index -1, the handle of a renderer outside the scene,
    // land on scratch[0] instead of in front of the array.
    if (renderer.GetSceneHandle() == -1)
        data->sceneBounds = &scratch[1];
    // A type without a system can still be updated here; its update then sees a mask of 0.
    const uint64_t mask = entry.systemID != -1 ? uint64_t(1) << entry.systemID : 0;
    entry.update(*data, &element, &mask, 1);
    if (entry.end != nullptr)
        entry.end(data, kMemTempAlloc);
}

void RendererTransformSync::MarkRendererDirty(Renderer& renderer)
{
    TransformHierarchyHandle element;
    if (!GetRendererElement(renderer, element))
        return;
    TransformHierarchy& hierarchy = *element.hierarchy;
    // Takes in every bounds system interested in the element, not just the one of this renderer's
    // type. Interest 0b0110 with a combined mask of 0b0011 marks 0b0010. If no bit is left, the
    // hierarchy is not queued.
    const uint64_t bits = hierarchy.elementInterest[element.index] & m_CombinedInterestMask;
    if (bits == 0)
        return;
    hierarchy.SetElementChangedBits(static_cast<int32_t>(element.index), bits, true);
    GetTransformChangeDispatch().QueueHierarchy(hierarchy);
}

void RendererTransformSync::OnRendererAdded(Renderer& renderer)
{
    const RendererTypeSyncEntry& entry = m_Entries[renderer.GetRendererType() % kRendererTypeCount];
    TransformHierarchyHandle element;
    if (entry.systemID == -1 || !GetRendererElement(renderer, element))
        return;
    // Interest has to be set before the marking: MarkRendererDirty keeps only bits the element is
    // interested in, so in the reverse order a new element could be dropped and miss its first
    // update.
    GetTransformChangeDispatch().SetSystemInterested(*element.hierarchy, static_cast<int32_t>(element.index), entry.systemID, true);
    MarkRendererDirty(renderer);
}

void RendererTransformSync::OnRendererRemoved(Renderer& renderer)
{
    const RendererTypeSyncEntry& entry = m_Entries[renderer.GetRendererType() % kRendererTypeCount];
    TransformHierarchyHandle element;
    if (entry.systemID == -1 || !GetRendererElement(renderer, element))
        return;
    GetTransformChangeDispatch().SetSystemInterested(*element.hierarchy, static_cast<int32_t>(element.index), entry.systemID, false);
}

// Stores a new world matrix and moves the old one to the previous matrix at most once per frame.
// From sync frame -1, matrix A at frame 5 gives previous A and world A. B at frame 6 gives
// previous A and world B, and C later in frame 6 changes only world, so motion still spans the
// whole frame.
void RollPreviousMatrix(RendererCore& renderer, const Matrix4x4f& newWorldMatrix, int32_t contextFrame)
{
    RendererRenderData& data = renderer.GetRenderData();
    if (contextFrame != renderer.GetSyncFrame())
    {
        data.previousWorldMatrix = renderer.GetSyncFrame() == -1 ? newWorldMatrix : data.worldMatrix;
        renderer.SetSyncFrame(contextFrame);
    }
    data.worldMatrix = newWorldMatrix;
}

// Returns the axis-aligned box around the transformed box. The centre moves as a point, and each
// new half-size sums the old ones weighted by the absolute values of a matrix row, so negative
// entries cannot shrink it. A quarter turn about z takes extent (1, 2, 3) to (2, 1, 3). At 45
// degrees (1, 1, 1) grows to about (1.41, 1.41, 1).
AABB TransformAABB(const AABB& local, const Matrix4x4f& matrix)
{
    const Vector3f center = matrix.MultiplyPoint3(local.GetCenter());
    const Vector3f& e = local.GetExtent();
    Vector3f extent;
    for (int row = 0; row < 3; ++row)
    {
        extent[row] = std::fabs(matrix.Get(row, 0)) * e.x + std::fabs(matrix.Get(row, 1)) * e.y + std::fabs(matrix.Get(row, 2)) * e.z;
    }
    return AABB(center, extent);
}

TransformJobData* CreateDefaultTransformJobData(RenderableScene& scene, MemoryLabel label)
{
    TransformJobData* data = MORIX_NEW(TransformJobData, label);
    data->sceneBounds = scene.GetBoundsData();
    // A placeholder: both the pass and SyncRenderer overwrite it with the frame counter before the
    // update runs.
    data->frameIndex = -1;
    return data;
}

TransformJobData* CreateDefaultSingleTransformJobData(RenderableScene& scene, RendererCore&, MemoryLabel label)
{
    return CreateDefaultTransformJobData(scene, label);
}

// The label has to be the one the data was created with; the pass and SyncRenderer use
// kMemTempAlloc for both.
void FreeDefaultTransformJobData(TransformJobData* data, MemoryLabel label) { MORIX_DELETE(data, label); }
} // namespace morix
