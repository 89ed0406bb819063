#pragma once
// SkinnedMeshRendererManager: the one registry of skinned mesh renderers in the renderable
// scene. Each renderer holds a numbered slot (an IndexTable: freed slots are reused last freed
// first); per slot the manager keeps counted bit sets (record dirty, visible, update when off
// screen, needs update, update this frame) and may cache a SkinnedBoneRecord: the flattened
// part of the transform hierarchy in which the renderer's bones live, so that job code can
// compute bone matrices and bounds from the hierarchy's local values without touching
// Transforms or the object registry.
//
// A record exists exactly while its slot's dirty bit is clear. It is dropped when the
// hierarchy under its key transform or its renderer's transform changes structurally
// (TransformHierarchyChangeDispatch) or when a renderer input changes (InvalidateRecord), and
// rebuilt on the main thread before the next bounds update. Invariant: the needs-update bit of
// a slot is set exactly when its visible or update-when-off-screen bit is, or the renderer's
// "m_RootBone" is set.
//
// The manager also computes bone and skin matrices (three ways: the record, the animator, the
// bone Transforms one by one), updates the skinned renderers' transform records for the
// renderer transform sync (renderer type 2), and gathers each frame the renderers to skin.
//
// Threads: every operation on the main thread, except TransformChangedJob and the forced
// update jobs, which run on job workers while the main thread waits and changes nothing.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IndexTable.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"

namespace morix
{
class GameObject;
class RenderableScene;
class SkinnedMeshRenderer;
class Transform;
struct AnimatorPoseJobData;
struct TransformHierarchy;

// One block: the header and its arrays.
struct SkinnedBoneRecord
{
    uint8_t fromAnimator = 0;
    // The drawn matrix keeps only the root bone's rotation and position.
    uint8_t dropRootScale = 0;
    uint8_t anyBoneFound = 0;
    // Bounds come from the per-bone bounds (update off screen, skinned mesh).
    uint8_t useBoneBounds = 0;
    // The game object of the key transform: the lowest common ancestor of root bone and bones.
    InstanceID keyInstanceID = 0;
    TransformHierarchy* hierarchy = nullptr;
    int32_t rendererIndex = 0;
    int32_t rootBoneIndex = 0;
    // Entries of the flattened list, entry 0 (world space) included.
    int32_t transformCount = 0;
    int32_t boneCount = 0;
    int32_t boneBoundsCount = 0;
    int32_t* parentEntries = nullptr;
    int32_t* transformIndices = nullptr;
    int32_t* boneToEntry = nullptr;
    int32_t* boneBoundsEntries = nullptr;
    // Centre x, y, z and extent x, y, z per kept bone bound, in the bone's bind space.
    float* boneBounds = nullptr;
    AABB localAABB;
    AnimatorPoseJobData* animatorPose = nullptr;
};

class SkinnedMeshRendererManager
{
public:
    static constexpr int kBucketCount = kIndexTableBucketCount;

    // The one manager (label "Default"); Initialize also registers the skinned type's
    // callbacks with the renderer transform sync and its two hierarchy-change systems.
    static void Initialize();
    static void Cleanup();
    static SkinnedMeshRendererManager* Get();

    SkinnedMeshRendererManager();
    ~SkinnedMeshRendererManager();
    SkinnedMeshRendererManager(const SkinnedMeshRendererManager&) = delete;
    SkinnedMeshRendererManager& operator=(const SkinnedMeshRendererManager&) = delete;

    // Registration and flags; all do nothing for an unregistered renderer.
    void Register(SkinnedMeshRenderer& renderer);
    void Unregister(SkinnedMeshRenderer& renderer);
    void SetVisible(SkinnedMeshRenderer& renderer, bool visible);
    void SetUpdateWhenOffscreen(SkinnedMeshRenderer& renderer, bool value);
    void RefreshRendererFlags(SkinnedMeshRenderer& renderer);
    void OnRootBoneChanged(SkinnedMeshRenderer& renderer);
    void RefreshNeedsUpdate(SkinnedMeshRenderer& renderer);
    void InvalidateRecord(SkinnedMeshRenderer& renderer);
    void SetLocalAABB(SkinnedMeshRenderer& renderer, const AABB& bounds);
    int32_t GetVisibleCount() const { return m_VisibleCount; }
    // Whether any renderer is visible or updates off screen: what PrepareSkinnedRenderers would
    // gather from.
    bool HasRenderersToPrepare() const { return m_VisibleCount > 0 || m_UpdateWhenOffscreenCount > 0; }

    // The renderers visible or updating off screen whose cloth presence matches (no cloth when
    // withoutCloth) go to the skinning; out, when given, receives them (left alone when none).
    void PrepareSkinnedRenderers(bool withoutCloth, dynamic_array<SkinnedMeshRenderer*>* out);
    // Appends the renderers visible or updating off screen that have a cloth; prepares nothing.
    void CollectClothRenderers(dynamic_array<SkinnedMeshRenderer*>& out) const;

    // Records.
    void RebuildRecord(int32_t slot);
    void RebuildDirtyRecords();
    void InsertRecord(int32_t slot, SkinnedBoneRecord* record);
    void RemoveRecord(int32_t slot);
    void RemoveRecordsForKey(GameObject& key);

    // Matrices (count matrices into out, 16-byte aligned); false when nothing could be
    // computed. Bone matrices are world matrices; skin matrices root x bone x bind pose.
    bool CalculateBoneMatrices(const SkinnedMeshRenderer& renderer, Matrix4x4f* out, int32_t count);
    bool CalculateSkinMatrices(const SkinnedMeshRenderer& renderer, const Matrix4x4f& root, const Matrix4x4f* bindPoses, Matrix4x4f* out,
                               int32_t count);

    // The renderer transform sync's callbacks of the skinned type.
    static void BeginFrameUpdate(RenderableScene& scene, int32_t frame);
    static TransformJobData* CreateTransformJobData(RenderableScene& scene, MemoryLabel label);
    static TransformJobData* CreateSingleTransformJobData(RenderableScene& scene, RendererCore& renderer, MemoryLabel label);
    static void TransformChangedJob(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t* bits, uint32_t count);
    static void FinishTransformJobs(TransformJobData* data, MemoryLabel label);
    // The job-safe update from a clean record.
    static void UpdateRendererTransform(SkinnedMeshRenderer& renderer, const SkinnedBoneRecord& record, AABB* sceneBoundsEntry);
    void UpdateRenderersOnMainThread(SkinnedMeshRenderer* const* renderers, int32_t count, AABB* sceneBounds, int32_t frame, bool ownEntry);
    void UpdateForcedRenderers(const uint32_t* slots, int32_t slotCount, AABB* sceneBounds, int32_t frame);
    // The previous-matrix roll of one update (and the skinned-buffer swap of a new frame).
    static void AdvanceFrame(SkinnedMeshRenderer& renderer, const Matrix4x4f& matrixBefore, int32_t frame);

    // Queries (tests and the callers above).
    bool IsRecordDirty(int32_t slot) const { return TestBit(m_RecordDirty, slot); }
    bool IsVisible(int32_t slot) const { return TestBit(m_Visible, slot); }
    bool IsUpdateWhenOffscreen(int32_t slot) const { return TestBit(m_UpdateWhenOffscreen, slot); }
    bool NeedsUpdate(int32_t slot) const { return TestBit(m_NeedsUpdate, slot); }
    bool IsUpdateThisFrame(int32_t slot) const { return TestBit(m_UpdateThisFrame, slot); }
    int32_t GetRecordDirtyCount() const { return m_RecordDirtyCount; }
    int32_t GetNeedsUpdateCount() const { return m_NeedsUpdateCount; }
    int32_t GetUpdateThisFrameCount() const { return m_UpdateThisFrameCount; }
    int32_t GetSlotCount() const { return m_Slots.GetCount(); }
    int32_t GetSlotCapacity() const { return m_Slots.GetCapacity(); }
    SkinnedMeshRenderer* GetRenderer(int32_t slot) const { return m_Renderers[slot]; }
    // Null unless the slot's record is clean.
    const SkinnedBoneRecord* GetCleanRecord(int32_t slot) const;
    int32_t GetRendererSystem() const { return m_RendererSystem; }
    int32_t GetKeySystem() const { return m_KeySystem; }

private:
    static bool TestBit(const uint32_t* words, int32_t slot)
    {
        return slot >= 0 && words != nullptr && (words[uint32_t(slot) >> 5] & (1u << (uint32_t(slot) & 31u))) != 0;
    }
    static void SetBit(uint32_t* words, int32_t& count, int32_t slot, bool on);
    bool BuildBoneRecord(int32_t slot);
    bool BuildAnimatorRecord(int32_t slot);
    void FillRecordHeader(SkinnedBoneRecord& record, SkinnedMeshRenderer& renderer, const Transform* key) const;
    void SetKeyInterest(InstanceID key, bool on);
    void SetRendererInterest(SkinnedMeshRenderer& renderer, bool on);
    static void OnRendererHierarchyChanged(const TransformHierarchyHandle* handles, uint32_t count);
    static void OnKeyHierarchyChanged(const TransformHierarchyHandle* handles, uint32_t count);
    // Evaluates the record's list from start into scratch (transformCount matrices).
    static void EvaluateRecord(const SkinnedBoneRecord& record, const Matrix4x4f& start, Matrix4x4f* scratch);

    SlotAllocator m_Slots;
    uint32_t* m_RecordDirty = nullptr;
    int32_t m_RecordDirtyCount = 0;
    uint32_t* m_Visible = nullptr;
    int32_t m_VisibleCount = 0;
    uint32_t* m_UpdateWhenOffscreen = nullptr;
    int32_t m_UpdateWhenOffscreenCount = 0;
    uint32_t* m_NeedsUpdate = nullptr;
    int32_t m_NeedsUpdateCount = 0;
    uint32_t* m_UpdateThisFrame = nullptr;
    int32_t m_UpdateThisFrameCount = 0;
    SkinnedMeshRenderer** m_Renderers = nullptr;
    SkinnedBoneRecord** m_Records = nullptr;
    int32_t* m_RecordNext = nullptr;
    int32_t m_RecordBuckets[kBucketCount];
    int32_t m_RendererSystem = -1;
    int32_t m_KeySystem = -1;
};

// The local matrix of a hierarchy element's position, rotation (taken as unit length) and scale.
void ComputeLocalTRSMatrix(const TransformHierarchy& hierarchy, int32_t element, Matrix4x4f& out);
// The affine inverse job code uses: zero for a vanishing 3x3, the adjugate for a regular one,
// else the pseudo-inverse of its singular value decomposition.
void InvertAffineSafe(const Matrix4x4f& matrix, Matrix4x4f& out);
} // namespace morix
