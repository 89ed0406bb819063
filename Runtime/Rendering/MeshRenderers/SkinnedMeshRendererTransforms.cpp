// The skinned renderer type's part of the renderer transform sync: the per-frame queue of
// renderers whose transform records are recomputed although their own transforms did not
// move, the job body over the changed transforms, and the main-thread finish that updates the
// renderers the jobs could not (no clean record) and the queued rest.
#include "Foundation/Math/SymmetricEigen.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRendererManager.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "Foundation/Jobs/JobBatcher.h"
#include "Foundation/Jobs/JobRanges.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/GraphicsAssets/Skinning/AnimatorPoseJobData.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"

namespace morix
{
namespace
{
// The job data of one update: the shared header, then the processed-slot bits (one word per 32
// slots, set atomically by the jobs), the deferred renderers and their count.
struct SkinnedTransformJobData : TransformJobData
{
    uint32_t* processed = nullptr;
    // Filled from index 0 by the jobs in no fixed order. Entries at or past deferredCount are
    // never initialised, so only the first deferredCount may be read.
    SkinnedMeshRenderer** deferred = nullptr;
    std::atomic<int32_t> deferredCount{0};
    int32_t deferredCapacity = 0;
    // The slot count taken when the data was made. The jobs ignore slots at or past it, because
    // the bit array has no word reserved for them.
    int32_t slotCount = 0;
    // Decides whether the processed array exists at all: when false, processed stays null and must
    // not be touched.
    bool hasForcedUpdates = false;
    // A one-renderer update may write the entry before the array (a renderer outside the scene).
    bool ownEntry = false;
};

// Packs header, deferred list and slot bits into a single allocation, so one free releases all
// three. Returns null when the allocation fails, and the callers pass that null on.
SkinnedTransformJobData* MakeJobData(RenderableScene& scene, MemoryLabel label, int32_t deferredCapacity, int32_t slotCount, bool forced)
{
    // Rounds up to whole words: 32 slots need 1 word, 33 need 2. Without forced updates nobody
    // asks which slots were handled, so no words are reserved.
    const size_t words = forced ? (size_t(slotCount) + 31) / 32 : 0;
    // Rounding the header up to 16 bytes (72 would become 80) keeps the pointer array behind it
    // aligned. The 4-byte words come last because any pointer-aligned end suits them too.
    const size_t header = (sizeof(SkinnedTransformJobData) + 15) & ~size_t(15);
    const size_t deferredBytes = size_t(deferredCapacity) * sizeof(SkinnedMeshRenderer*);
    const size_t total = header + deferredBytes + words * sizeof(uint32_t);
    auto* block = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(label, total, 16));
    if (block == nullptr)
        return nullptr;
    auto* data = new (block) SkinnedTransformJobData();
    data->sceneBounds = scene.GetBoundsData();
    data->frameIndex = -1;
    data->deferred = reinterpret_cast<SkinnedMeshRenderer**>(block + header);
    data->deferredCapacity = deferredCapacity;
    data->slotCount = slotCount;
    data->hasForcedUpdates = forced;
    if (forced)
    {
        data->processed = reinterpret_cast<uint32_t*>(block + header + deferredBytes);
        // The block is raw memory, so the bits must start at zero: a stray set bit would make the
        // finish step believe that slot was already updated and skip it.
        std::fill(data->processed, data->processed + words, 0u);
    }
    return data;
}

// Returns where the renderer's world box goes in the scene's array, or null when it has no entry
// there. With ownEntry set a negative handle is let through, so handle -1 yields the element just
// before sceneBounds.
AABB* SceneEntryOf(SkinnedMeshRenderer& renderer, AABB* sceneBounds, bool ownEntry)
{
    const int32_t handle = renderer.GetSceneHandle();
    if (sceneBounds == nullptr || (handle < 0 && !ownEntry))
        return nullptr;
    return sceneBounds + handle;
}

// Centre through the matrix, extent through its absolute 3x3.
AABB TransformBox(const Vector3f& center, const Vector3f& extent, const Matrix4x4f& m)
{
    // Taking absolute values gives the tightest axis-aligned box around the transformed one. A 90
    // degree turn about z maps extent (1, 2, 3) to (2, 1, 3); signed terms could cancel and leave
    // a box that is too small.
    Vector3f e;
    for (int row = 0; row < 3; ++row)
        e[row] = std::fabs(m.Get(row, 0)) * extent.x + std::fabs(m.Get(row, 1)) * extent.y + std::fabs(m.Get(row, 2)) * extent.z;
    return AABB(m.MultiplyPoint3(center), e);
}

// Builds a matrix from the element's world position and rotation alone, so scale anywhere in its
// parent chain is left out.
Matrix4x4f WorldNoScale(const TransformHierarchy& hierarchy, int32_t element)
{
    Vector3f position;
    Quaternionf rotation;
    hierarchy.GetWorldPositionAndRotation(element, position, rotation);
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    return matrix;
}

} // namespace

// Inverts an affine matrix without failing on flat or zero scale. The 3x3 part is inverted
// directly when well conditioned and by pseudo-inverse otherwise, and the translation follows from
// that result. The two arguments must be different objects, because out is cleared before the
// translation is read from matrix.
void InvertAffineSafe(const Matrix4x4f& matrix, Matrix4x4f& out)
{
    double a[3][3];
    double meanSquare = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            a[r][c] = matrix.Get(r, c);
            meanSquare += a[r][c] * a[r][c];
        }
    // The sum of squares over three is 1 for a pure rotation and 4 for a uniform scale of 2, so
    // its root serves as the typical scale of the matrix.
    meanSquare /= 3.0;
    out.SetZero();
    // A matrix this close to zero has no usable inverse. The caller gets all zeros, including the
    // bottom-right element.
    if (meanSquare < 1e-30)
        return;
    const double scale = 1.0 / std::sqrt(meanSquare);
    double inverse[3][3];
    const double det = (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                        a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]));
    // Normalising the determinant makes the test independent of size: a uniform scale of 0.001 has
    // determinant 1e-9, yet the scaled value is 1, so it still takes the exact inverse.
    if (std::fabs(det * scale * scale * scale) > 1e-6)
    {
        inverse[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
        inverse[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
        inverse[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
        inverse[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
        inverse[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
        inverse[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
        inverse[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
        inverse[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
        inverse[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    }
    else
    {
        // Pseudo-inverse: with A^T A = V S^2 V^T, A+ = V S^-2 V^T A^T, singular values of the
        // normalised matrix below 1e-6 dropped.
        double ata[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                ata[r][c] = 0.0;
                for (int k = 0; k < 3; ++k)
                    ata[r][c] += a[k][r] * a[k][c] * scale * scale;
            }
        double v[3][3];
        // From here on the code reads the eigenvalues from the diagonal of ata and the
        // eigenvectors from the columns of v.
        SymmetricEigen3(ata, v);
        double middle[3][3] = {};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k)
                {
                    const double sigmaSquared = ata[k][k];
                    // Dropping tiny singular values avoids dividing by almost zero. For scale (1,
                    // 1, 0) the third term is skipped and the result is (1, 1, 0), so the
                    // collapsed axis maps to zero rather than infinity.
                    if (std::sqrt(std::fabs(sigmaSquared)) >= 1e-6)
                        middle[r][c] += v[r][k] * v[c][k] / sigmaSquared;
                }
        // A+ = middle * (scale^2) * A^T, the scale applied to both factors of A^T A.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                inverse[r][c] = 0.0;
                for (int k = 0; k < 3; ++k)
                    inverse[r][c] += middle[r][k] * a[c][k] * scale * scale;
            }
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.Get(r, c) = static_cast<float>(inverse[r][c]);
    for (int r = 0; r < 3; ++r)
    {
        // The inverse translation is the negated original translation taken through the inverted
        // 3x3, so scale 2 at x = 10 gives -5.
        double t = 0.0;
        for (int k = 0; k < 3; ++k)
            t -= inverse[r][k] * matrix.Get(k, 3);
        out.Get(r, 3) = static_cast<float>(t);
    }
    out.Get(3, 3) = 1.0f;
}

// Merges the standing update requests into this frame's set. m_NeedsUpdate is only read here, so a
// renderer stays requested in later frames until its bit is cleared elsewhere.
void SkinnedMeshRendererManager::BeginFrameUpdate(RenderableScene&, int32_t)
{
    SkinnedMeshRendererManager* manager = Get();
    if (manager == nullptr || manager->m_NeedsUpdateCount == 0)
        return;
    const int32_t words = (manager->m_Slots.GetCount() + 31) / 32;
    for (int32_t w = 0; w < words; ++w)
    {
        // Only bits that are not yet in the frame set count as added, which keeps the counter
        // right when this runs twice. With requests 0110 and frame set 0010, added is 0100 and the
        // count grows by 1.
        const uint32_t added = manager->m_NeedsUpdate[w] & ~manager->m_UpdateThisFrame[w];
        manager->m_UpdateThisFrame[w] |= added;
        manager->m_UpdateThisFrameCount += std::popcount(added);
    }
}

TransformJobData* SkinnedMeshRendererManager::CreateTransformJobData(RenderableScene& scene, MemoryLabel label)
{
    SkinnedMeshRendererManager* manager = Get();
    if (manager == nullptr)
        return CreateDefaultTransformJobData(scene, label);
    // Has to run before the dirty count is read: the records still dirty afterwards are the ones
    // the jobs will defer, and their number sizes the deferred list.
    manager->RebuildDirtyRecords();
    return MakeJobData(scene, label, std::max(manager->m_RecordDirtyCount, 0), manager->m_Slots.GetCount(),
                       manager->m_UpdateThisFrameCount != 0);
}

TransformJobData* SkinnedMeshRendererManager::CreateSingleTransformJobData(RenderableScene& scene, RendererCore& core, MemoryLabel label)
{
    SkinnedMeshRendererManager* manager = Get();
    if (manager == nullptr)
        return CreateDefaultTransformJobData(scene, label);
    if (core.GetRendererType() == kRendererSkinnedMesh)
    {
        auto& renderer = static_cast<SkinnedMeshRenderer&>(*Renderer::FromCore(&core));
        const int32_t slot = renderer.GetManagerSlot();
        // Rebuilding here lets the job use the fast record path. A renderer with a dirty AABB is
        // left alone, and if its record is dirty it goes through the deferred list to the main
        // thread.
        if (slot >= 0 && manager->IsRecordDirty(slot) && !renderer.GetDirtyAABB())
            manager->RebuildRecord(slot);
    }
    // One renderer needs at most one deferred entry, and zero slots with no forced updates means
    // no processed bits are kept.
    SkinnedTransformJobData* data = MakeJobData(scene, label, 1, 0, false);
    if (data != nullptr)
        data->ownEntry = true;
    return data;
}

// Updates the skinned renderer behind each changed transform. A clean record lets the work happen
// right here on the job; otherwise the renderer is put on the deferred list for
// FinishTransformJobs. Transforms without a skinned renderer are skipped.
void SkinnedMeshRendererManager::TransformChangedJob(TransformJobData& base, const TransformHierarchyHandle* handles, const uint64_t*,
                                                     uint32_t count)
{
    SkinnedMeshRendererManager* manager = Get();
    if (manager == nullptr)
        return;
    auto& data = static_cast<SkinnedTransformJobData&>(base);
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = handles[i].hierarchy->transforms[handles[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        SkinnedMeshRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<SkinnedMeshRenderer>() : nullptr;
        if (renderer == nullptr)
            continue;
        const int32_t slot = renderer->GetManagerSlot();
        const SkinnedBoneRecord* record = manager->GetCleanRecord(slot);
        if (record == nullptr)
        {
            // The atomic add hands each job its own index, so two jobs never write the same entry.
            // An index past the capacity is given back and nothing is stored.
            const int32_t at = data.deferredCount.fetch_add(1, std::memory_order_relaxed);
            if (at < data.deferredCapacity)
                data.deferred[at] = renderer;
            else
                data.deferredCount.fetch_sub(1, std::memory_order_relaxed);
        }
        else
        {
            // Must be a copy taken before the update, which overwrites worldMatrix; AdvanceFrame
            // needs the old value as the previous frame's matrix.
            const Matrix4x4f before = renderer->GetRenderData().worldMatrix;
            UpdateRendererTransform(*renderer, *record, SceneEntryOf(*renderer, data.sceneBounds, data.ownEntry));
            AdvanceFrame(*renderer, before, data.frameIndex);
        }
        // Deferred renderers are marked as well, since the finish step handles them from its own
        // list and would otherwise update them twice. The write is atomic because 32 slots share a
        // word: slot 37 is bit 5 of word 1, and another job may be setting bit 6.
        if (data.hasForcedUpdates && slot >= 0 && slot < data.slotCount)
            std::atomic_ref<uint32_t>(data.processed[uint32_t(slot) >> 5]).fetch_or(1u << (uint32_t(slot) & 31u), std::memory_order_relaxed);
    }
}

// Completes the update and releases the job data. All jobs must be done by now, because the
// processed bits are read with plain loads and the deferred list is taken as final.
void SkinnedMeshRendererManager::FinishTransformJobs(TransformJobData* base, MemoryLabel label)
{
    auto* data = static_cast<SkinnedTransformJobData*>(base);
    SkinnedMeshRendererManager* manager = Get();
    if (data == nullptr)
        return;
    if (manager != nullptr)
    {
        const int32_t deferred = std::min(data->deferredCount.load(std::memory_order_relaxed), data->deferredCapacity);
        manager->UpdateRenderersOnMainThread(data->deferred, deferred, data->sceneBounds, data->frameIndex, data->ownEntry);
        if (data->hasForcedUpdates)
        {
            // The smaller of the two counts keeps the loop inside both the job's bits and the
            // manager's current slots.
            const int32_t slots = std::min(data->slotCount, manager->m_Slots.GetCount());
            const size_t words = (size_t(slots) + 31) / 32;
            dynamic_array<uint32_t> forced(kMemTempAlloc);
            forced.resize_uninitialized(words);
            for (size_t w = 0; w < words; ++w)
            {
                // Leaves the requested renderers that no job reached. The result goes into a local
                // array, so the frame set can be emptied before those renderers are updated.
                forced[w] = manager->m_UpdateThisFrame[w] & ~data->processed[w];
                manager->m_UpdateThisFrame[w] = 0;
            }
            manager->m_UpdateThisFrameCount = 0;
            manager->UpdateForcedRenderers(forced.data(), slots, data->sceneBounds, data->frameIndex);
        }
    }
    // The object was built by placement new, so its destructor is called by hand. The deferred
    // list and the bits live in the same block and are gone after the free.
    data->~SkinnedTransformJobData();
    MORIX_FREE(label, data);
}

namespace
{
struct ForcedUpdateJobData
{
    SkinnedMeshRenderer* const* renderers = nullptr;
    uint64_t count = 0;
    AABB* sceneBounds = nullptr;
    int32_t frameIndex = -1;
};

// Updates one range of queued renderers through their records. It is given only renderers whose
// dirty bit was clear, and still skips one that has no clean record.
void ForcedUpdateJob(void* userData)
{
    const ForcedUpdateJobData& job = *static_cast<const ForcedUpdateJobData*>(userData);
    SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get();
    for (uint64_t i = 0; i < job.count; ++i)
    {
        SkinnedMeshRenderer& renderer = *job.renderers[i];
        const SkinnedBoneRecord* record = manager->GetCleanRecord(renderer.GetManagerSlot());
        if (record == nullptr)
            continue;
        const Matrix4x4f before = renderer.GetRenderData().worldMatrix;
        SkinnedMeshRendererManager::UpdateRendererTransform(renderer, *record, SceneEntryOf(renderer, job.sceneBounds, false));
        SkinnedMeshRendererManager::AdvanceFrame(renderer, before, job.frameIndex);
    }
}
} // namespace

// Splits the set slots by the state of their records: clean ones go to jobs, dirty ones stay on
// the calling thread. Returns only after all the jobs have finished.
void SkinnedMeshRendererManager::UpdateForcedRenderers(const uint32_t* slots, int32_t slotCount, AABB* sceneBounds, int32_t frame)
{
    dynamic_array<SkinnedMeshRenderer*> mainThread(kMemTempAlloc);
    dynamic_array<SkinnedMeshRenderer*> jobs(kMemTempAlloc);
    for (int32_t slot = 0; slot < slotCount; ++slot)
    {
        if (!TestBit(slots, slot) || m_Renderers[slot] == nullptr)
            continue;
        (TestBit(m_RecordDirty, slot) ? mainThread : jobs).push_back(m_Renderers[slot]);
    }
    if (jobs.empty() || !JobQueueExists())
    {
        // Without workers the clean ones run here too, through their records.
        if (!jobs.empty())
        {
            ForcedUpdateJobData all{jobs.data(), jobs.size(), sceneBounds, frame};
            ForcedUpdateJob(&all);
        }
        UpdateRenderersOnMainThread(mainThread.data(), static_cast<int32_t>(mainThread.size()), sceneBounds, frame, false);
        return;
    }
    JobRange ranges[kMaxJobRanges];
    const uint32_t rangeCount = SplitWorkIntoJobRanges(ranges, static_cast<int32_t>(jobs.size()), 1);
    // The jobs point into these local arrays and into the jobs list, which is why the function
    // must not return before the sync loop at its end.
    ForcedUpdateJobData jobData[kMaxJobRanges];
    JobGroupHandle handles[kMaxJobRanges];
    JobBatcher batcher;
    batcher.Init(JobBatcher::kFlagNone, JobBatcher::kNeverFlush);
    for (uint32_t r = 0; r < rangeCount; ++r)
    {
        jobData[r] = ForcedUpdateJobData{jobs.data() + ranges[r].start, ranges[r].count, sceneBounds, frame};
        batcher.AddOrRunHere(handles[r], &ForcedUpdateJob, &jobData[r]);
    }
    // Flushing before the main-thread pass lets the workers run while this thread updates the
    // dirty renderers. The two lists share no renderer, so neither side writes the other's render
    // data.
    batcher.Flush();
    UpdateRenderersOnMainThread(mainThread.data(), static_cast<int32_t>(mainThread.size()), sceneBounds, frame, false);
    for (uint32_t r = rangeCount; r-- > 0;)
        SyncJobGroup(handles[r]);
}

// The slower path for renderers without a clean record: the renderer works out its own transform
// info, and the resulting world box is then copied to the scene.
void SkinnedMeshRendererManager::UpdateRenderersOnMainThread(SkinnedMeshRenderer* const* renderers, int32_t count, AABB* sceneBounds,
                                                             int32_t frame, bool ownEntry)
{
    for (int32_t i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer& renderer = *renderers[i];
        const Matrix4x4f before = renderer.GetRenderData().worldMatrix;
        renderer.UpdateTransformInfo();
        AdvanceFrame(renderer, before, frame);
        if (AABB* entry = SceneEntryOf(renderer, sceneBounds, ownEntry))
            *entry = renderer.GetRenderData().worldAABB;
    }
}

// Moves the renderer's motion history on by one frame, at most once per frame number. A second
// update in the same frame returns early, so the previous matrix is kept and the skinned buffers
// are not swapped back.
void SkinnedMeshRendererManager::AdvanceFrame(SkinnedMeshRenderer& renderer, const Matrix4x4f& matrixBefore, int32_t frame)
{
    if (renderer.GetSyncFrame() == frame)
        return;
    RendererRenderData& data = renderer.GetRenderData();
    // A sync frame of -1 means there is no earlier frame to compare with. Using the current matrix
    // as the previous one then gives zero motion instead of a jump from a stale matrix.
    data.previousWorldMatrix = renderer.GetSyncFrame() == -1 ? data.worldMatrix : matrixBefore;
    if (renderer.GetSkinnedMotionVectors())
        renderer.SwapSkinnedBuffers();
    renderer.SetSyncFrame(frame);
}

// Recomputes world matrix, scale kind and both boxes from a clean record, without calling the
// renderer's own UpdateTransformInfo. It writes only to this renderer and its scene entry, so
// different renderers can be handled in parallel. The pose data behind an animator record gets its
// output pointer set here, so one record must not be updated by two threads at once.
void SkinnedMeshRendererManager::UpdateRendererTransform(SkinnedMeshRenderer& renderer, const SkinnedBoneRecord& record, AABB* sceneEntry)
{
    const TransformHierarchy& hierarchy = *record.hierarchy;
    const int32_t r = record.rootBoneIndex;
    const int32_t kind = hierarchy.GetCombinedScaleKind(r);
    Matrix4x4f full;
    hierarchy.GetLocalToWorldMatrix(r, full);
    RendererRenderData& info = renderer.GetRenderData();
    Matrix4x4f scaleOnly = Matrix4x4f::Identity();
    if (!record.dropRootScale && kind != 0)
    {
        info.worldMatrix = full;
        info.transformType = kind;
    }
    else
    {
        // Here the world matrix carries no scale, either because there is none or because the
        // record drops it. Of the scale kind only the odd-negative bit is kept.
        info.worldMatrix = WorldNoScale(hierarchy, r);
        info.transformType = kind & kScaleKindOddNegative;
        if (kind != 0)
        {
            Matrix4x4f inverse;
            InvertAffineSafe(info.worldMatrix, inverse);
            // Taking the unscaled matrix back out of the full one leaves just the scale part. With
            // a root scale of 2 it is a scale of 2, so a local box of extent 1 becomes 2 and still
            // matches the unscaled world matrix.
            scaleOnly = inverse * full;
        }
    }
    info.worldMatrix.SetRow(3, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));

    bool boundsFromBones = false;
    if (record.useBoneBounds)
    {
        const float inf = std::numeric_limits<float>::infinity();
        // Starting inverted makes the first bone box replace both corners, with no special case
        // for it.
        Vector3f minimum(inf, inf, inf);
        Vector3f maximum(-inf, -inf, -inf);
        const int32_t entries = std::max(record.transformCount, 1);
        dynamic_array<Matrix4x4f> heap(kMemTempAlloc);
        // Up to 31 matrices fit on the stack, which spares most small skeletons a heap allocation;
        // from 32 on the temporary array is used.
        alignas(16) Matrix4x4f stack[31];
        Matrix4x4f* scratch = stack;
        if (entries > 31)
        {
            heap.resize_uninitialized(size_t(entries));
            scratch = heap.data();
        }
        scratch[0] = Matrix4x4f::Identity();
        bool evaluated = true;
        if (record.fromAnimator)
        {
            const AnimationModuleInterface* animation = GetAnimationInterface();
            if (record.animatorPose != nullptr && animation != nullptr && animation->AnimatorPoseJob != nullptr && entries > 1)
            {
                // Animator output starts at entry 1, leaving the identity in entry 0 for bounds
                // that refer to it. That is also why a record with a single entry has nothing to
                // evaluate.
                record.animatorPose->SetOutput(scratch + 1);
                animation->AnimatorPoseJob(record.animatorPose);
            }
            else
                evaluated = false;
        }
        else
            EvaluateRecord(record, Matrix4x4f::Identity(), scratch);
        if (evaluated)
        {
            for (int32_t k = 0; k < record.boneBoundsCount; ++k)
            {
                // Each bound is six floats, centre then extent, so bound 2 starts at float 12. Its
                // matrix is looked up through boneBoundsEntries, as bounds and matrices need not
                // be in the same order.
                const float* box = record.boneBounds + size_t(k) * 6;
                const AABB moved = TransformBox(Vector3f(box[0], box[1], box[2]), Vector3f(box[3], box[4], box[5]),
                                                scratch[record.boneBoundsEntries[k]]);
                minimum = Min(minimum, moved.GetMin());
                maximum = Max(maximum, moved.GetMax());
            }
        }
        // No kept bone bound leaves the box inverted, whose centre would be NaN in the bounds
        // culling reads: such a record takes its local box like one without bone bounds.
        boundsFromBones = minimum.x <= maximum.x && minimum.y <= maximum.y && minimum.z <= maximum.z;
        if (boundsFromBones)
        {
            info.worldAABB = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
            Matrix4x4f inverseFull;
            InvertAffineSafe(full, inverseFull);
            // The translation is cleared because the centre is made relative to the root position
            // just below. For scale 2 at x = 10, a world centre of 11 with extent 2 becomes local
            // centre 0.5 with extent 1.
            inverseFull.SetColumn(3, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
            const Vector3f local = info.worldAABB.GetCenter() - full.GetPosition();
            info.localAABB = TransformBox(local, info.worldAABB.GetExtent(), inverseFull);
        }
    }
    if (!boundsFromBones)
    {
        // The world box always uses the full matrix, so it includes the scale even when
        // worldMatrix does not. The local box gets that scale through scaleOnly, which is the
        // identity when worldMatrix already holds it.
        info.worldAABB = TransformBox(record.localAABB.GetCenter(), record.localAABB.GetExtent(), full);
        info.localAABB = TransformBox(record.localAABB.GetCenter(), record.localAABB.GetExtent(), scaleOnly);
    }
    if (sceneEntry != nullptr)
        *sceneEntry = info.worldAABB;
}
} // namespace morix
