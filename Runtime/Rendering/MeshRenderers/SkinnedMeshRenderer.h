#pragma once
// SkinnedMeshRenderer (class 137, renderer type 2): draws a Mesh deformed by bone Transforms
// and blend shapes. It keeps which mesh and bones it uses, how many bones may influence a
// vertex ("m_Quality"), its bounds relative to its actual root bone ("m_AABB") and its
// blend-shape weights; it registers with the one SkinnedMeshRendererManager while it is in the
// renderable scene, which tracks visibility and bounds and drives the per-frame skinning.
//
// Once a frame every renderer that is visible or updates off screen gets its stream 0 skinned
// into a device vertex buffer of its own: on the job workers through the device's mapped
// geometry-job writes (CPU), or on the device (GPU, when the settings, the capabilities and the
// renderer allow it). Its render node draws the mesh with that buffer in place of stream 0; a
// node is built only after the renderer's pending write completed.
//
// The renderer's world matrix is its actual root bone's position and rotation (its scale lives
// in the skinned vertices and the bounds), except for a mesh without bone weights, which is
// drawn with the root's full matrix.
//
// Threads: main thread only. Skinning jobs receive records (SkinningRecord), never the
// renderer; the manager's bounds jobs read the manager's records and this renderer's transform
// record while the main thread waits.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
class Animator;
class GfxDevice;
class JobBatcher;
class Transform;
struct AnimatorPoseJobData;
struct AnimatorPoseSource;
struct GeometryJobData;
struct GpuSkinningData;
struct SkinningRecord;
class SkinningBoneBuffer;

// Flags of SkinnedMeshRenderer::PrepareSkinning.
enum SkinningPrepareFlags : uint32_t
{
    kSkinningPrepareNone = 0,
    // The caller supplies the output: the skinned vertex buffer is neither made nor changed.
    kSkinningPrepareNoVertexBuffer = 1,
    // Output into the renderer's CPU array for the cloth solver.
    kSkinningPrepareClothVertices = 2,
    // GPU skinning may be chosen.
    kSkinningPrepareAllowGpu = 8,
};
MORIX_ENUM_FLAGS(SkinningPrepareFlags);


// The root's pose as the cloth reads it, prepared with the frame's cloth skinning.
struct ClothTransformInfo
{
    Matrix4x4f worldToLocalNoScale;
    Quaternionf rotation;
    Vector3f lossyScale;
    Vector3f position;
    // The length of the renderer's local bounds' extents at the preparation.
    float boundsRadius = 0.0f;
};

class SkinnedMeshRenderer : public Renderer
{
public:
    explicit SkinnedMeshRenderer(MemoryLabel label);
    ~SkinnedMeshRenderer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Object and component operations.
    void CleanupBeforeDestroy() override { MainThreadCleanup(); }
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Reset() override;
    void Deactivate(DeactivateOperation reason) override;

    // RendererCore operations.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override { return AddAsRenderNode(queue, args); }
    void BecameVisible() override;
    void BecameInvisible() override;
    // The previous-frame step of the transform sync for renderers that did not move.
    void ResetPreviousMatrix() override { UpdatePreviousFrameData(); }

    // Scene membership registers with the manager.
    void OnAddedToScene() override { AddToManager(); }
    void OnRemovedFromScene() override { RemoveFromManager(); }
    void AddToManager();
    void RemoveFromManager();

    // Mesh and bones.
    Mesh* GetMesh() const;
    void SetMesh(Mesh* mesh);
    void SetMeshAndBones(Mesh* mesh, const dynamic_array<PPtr<Transform>>& bones);
    void SetBones(const dynamic_array<PPtr<Transform>>& bones);
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    InstanceID GetMeshID() const { return m_Mesh; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Transform* GetRootBone() const;
    void SetRootBone(Transform* bone);
    InstanceID GetRootBoneID() const { return m_RootBone; }
    // The "m_RootBone" transform when set and loaded (no load is started), else the rendering
    // transform: skinning and bounds are relative to it.
    Transform* GetActualRootBone() const;
    void UpdateCachedMesh();
    void OnMeshDeleted();
    void OnMeshModified();

    // Settings.
    int32_t GetQualityField() const { return m_Quality; }
    void SetQuality(int32_t quality) { m_Quality = quality; }
    // "m_Quality", or the current quality level's bones per vertex when it is 0.
    int32_t GetQuality() const;
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool value);
    bool GetSkinnedMotionVectors() const { return m_SkinnedMotionVectors; }
    void SetSkinnedMotionVectors(bool value);

    // Blend shapes.
    float GetBlendShapeWeight(uint32_t index) const;
    void SetBlendShapeWeight(uint32_t index, float weight);
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }
    int32_t GetMeshBlendShapeChannelCount() const { return m_MeshBlendShapeChannelCount; }
    // 1 + the last weight above 0.0001 among the mesh's channels; 0 when none is.
    int32_t GetActiveBlendShapeCount() const;

    // Bounds.
    AABB GetLocalAABB();
    void SetLocalAABB(const AABB& bounds);
    const AABB& GetStoredAABB() const { return m_AABB; }
    bool GetDirtyAABB() const { return m_DirtyAABB; }
    int32_t GetBindposeCount() const;
    AABB GetMeshLocalAABB() const;
    // Per-bone mesh bounds taken through the matrices; false when the mesh's bone indices or
    // per-bone bounds do not cover count matrices, or when no bone holds a vertex.
    bool CalculateBoneBounds(const Matrix4x4f* matrices, int32_t count, Vector3f& outMin, Vector3f& outMax) const;
    bool CalculateRootRelativeBoneBounds(Vector3f& outMin, Vector3f& outMax) const;
    // The main-thread bounds and transform-record update (no manager record needed).
    void UpdateTransformInfo();

    // Matrices: the bone world matrices premultiplied by a matrix, and the skin matrices
    // (root x bone world x bind pose).
    bool CalculateBoneMatrices(const Matrix4x4f& premultiply, Matrix4x4f* out, int32_t count) const;
    bool CalculateSkinMatrices(const Matrix4x4f& root, Matrix4x4f* out, int32_t count) const;

    // Animator binding (used when "m_Bones" is empty).
    Animator* GetAnimator();
    const dynamic_array<uint16_t>& GetSkeletonIndices();
    // Waits for the pose job; the array unchanged, without binding.
    const dynamic_array<uint16_t>& GetSkeletonIndicesSynced();
    void SyncPoseJob() { SyncJobGroup(m_PoseJobFence); }
    void BindToAnimator();
    void ClearAnimatorBinding();
    bool FillAnimatorPoseJobData(AnimatorPoseJobData& data, int32_t boneCount, bool holdMesh, uint8_t flagA, uint8_t flagB);
    AnimatorPoseJobData* CreateAnimatorPoseJobData(Matrix4x4f* output, int32_t boneCount, bool holdMesh, uint8_t flagA);

    // Skinning.
    bool UseGpuSkinning() const;
    SkinningRecord* PrepareSkinning(SkinningPrepareFlags flags, JobBatcher* batcher);
    SkinningRecord* PrepareSkinningWithGpuSource(SkinningPrepareFlags flags, JobBatcher* batcher);
    // Makes the renderer's skinned vertex buffer fit the mesh for the path; false without one.
    bool EnsureSkinnedVertexBuffer(bool gpu);
    bool SkinImmediately();
    // The CPU record's device write is appended to entries (one per record) when it has one.
    void SubmitSkinningToDevice(SkinningRecord* record, bool lastGpuRecord, GfxDevice& device, GeometryJobData* entries,
                                uint32_t& entryCount);
    void CompletePendingWrite();
    // Writes the current skinned pose (relative to the renderer's own transform) into target.
    void BakeMesh(Mesh& target);
    // A record whose matrices carry the pose relative to the matrix, for callers that deform
    // the vertices they sample themselves; null without a mesh.
    SkinningRecord* CreateSkinningRecordForSampling(const Matrix4x4f& matrix);
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args);
    void UpdatePreviousFrameData();
    // Last frame's skinned buffer becomes this frame's target and the other way round; main thread, or
    // a bounds job while the main thread waits (no device call).
    void SwapSkinnedBuffers();

    // Device loss and recovery.
    void ReleaseDeviceResources();
    void CreateDeviceResources();

    // The per-frame skinning of one group of renderers (see the manager).
    static void UpdateSkinnedMeshes(bool withoutCloth, SkinnedMeshRenderer* const* renderers, int32_t count);
    static void UpdateAllSkinnedMeshes(bool withoutCloth, dynamic_array<SkinnedMeshRenderer*>* outRenderers);

    // Cloth attachment: a renderer with a cloth is never skinned on the device.
    void SetCloth(Component* cloth);
    Component* GetCloth() const { return m_Cloth; }

    // The cloth hand-over. Main thread (frame slot 77): CollectClothRenderers empties the list
    // and prepares every renderer due for skinning that has a cloth (the cloth checks its mesh
    // first), appending those prepared. The cloth job: SkinClothRenderers skins exactly the
    // prepared renderers into their CPU vertex arrays, hands each array to its cloth and keeps
    // only them in the list; it reads nothing but what the preparation made. Main thread
    // (slot 94): UploadClothRenderers copies each array into the renderer's vertex buffer and
    // takes the bounds from the simulated positions.
    static void CollectClothRenderers(dynamic_array<SkinnedMeshRenderer*>& out);
    static void SkinClothRenderers(dynamic_array<SkinnedMeshRenderer*>& list);
    static void UploadClothRenderers(const dynamic_array<SkinnedMeshRenderer*>& list);
    // Main thread; false when the renderer cannot be skinned this frame.
    bool PrepareClothSkinning();
    // Any thread, after PrepareClothSkinning.
    bool SkinForCloth();
    void HandSkinnedVerticesToCloth(bool readBack);
    void ReleaseClothSkinning();
    // Main thread.
    void ApplyClothResults();
    // The prepared pose, null when the renderer is not prepared this frame.
    const ClothTransformInfo* GetClothTransformInfo() const { return m_HasClothTransformInfo ? &m_ClothTransformInfo : nullptr; }
    const dynamic_array<uint8_t>& GetClothVertices() const { return m_ClothVertices; }

    // Manager bookkeeping.
    int32_t GetManagerSlot() const { return m_ManagerSlot; }
    void SetManagerSlot(int32_t slot) { m_ManagerSlot = slot; }
    bool GetNeedsSkinning() const { return m_NeedsSkinning; }
    GfxBuffer* GetSkinnedVertexBuffer() const { return m_SkinnedVertexBuffer; }
    GfxBuffer* GetPreviousSkinnedVertexBuffer() const { return m_PreviousSkinnedVertexBuffer; }
    uint32_t GetPendingDeviceWrite() const { return m_PendingDeviceWrite; }
    uint32_t GetSkinnedChannels() const { return m_SkinnedChannels; }

    static void InitializeClass();
    static void CleanupClass();

private:
    void MainThreadCleanup();
    void ReleaseBoneMatrixBuffer();
    // The binding as the pose job data takes it (binding first when needed), with a counted
    // mesh reference the caller drops; false without skeleton indices.
    bool MakeAnimatorPoseSource(AnimatorPoseSource& source);
    // Whether bones deform the mesh: it has bone weights and bones or skeleton indices.
    bool CanSkinWithBones();

    JobGroupHandle m_PoseJobFence;
    uint32_t m_PendingDeviceWrite = 0;
    InstanceID m_Mesh = 0;
    Mesh* m_CachedMesh = nullptr;
    dynamic_array<PPtr<Transform>> m_Bones;
    InstanceID m_RootBone = 0;
    dynamic_array<uint16_t> m_SkeletonIndices;
    uint16_t m_RootSkeletonIndex = 0;
    Animator* m_Animator = nullptr;
    int32_t m_MeshBlendShapeChannelCount = 0;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB;
    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_SkinnedMotionVectors = true;
    bool m_DirtyAABB = true;
    bool m_NeedsSkinning = false;
    GfxBuffer* m_SkinnedVertexBuffer = nullptr;
    GfxBuffer* m_PreviousSkinnedVertexBuffer = nullptr;
    uint32_t m_SkinnedChannels = 0;
    Component* m_Cloth = nullptr;
    // The cloth's CPU copy of the skinned stream and the frame's record that fills it.
    dynamic_array<uint8_t> m_ClothVertices{kMemVertexData};
    SkinningRecord* m_ClothRecord = nullptr;
    ClothTransformInfo m_ClothTransformInfo;
    int32_t m_ClothStride = 0;
    int32_t m_ClothNormalOffset = -1;
    int32_t m_ClothTangentOffset = -1;
    bool m_HasClothTransformInfo = false;
    GpuSkinningData* m_GpuSkinningObject = nullptr;
    // The bone matrices of the compute skinning path (made when the device can compute).
    SkinningBoneBuffer* m_BoneMatrixBuffer = nullptr;
    MeshUserNode m_MeshUser;
    int32_t m_ManagerSlot = -1;
};

// The renderers the manager holds as visible; 0 without a manager.
int32_t GetVisibleSkinnedRendererCount();

// The late per-frame skinning of every renderer without a cloth that is visible or updates off
// screen; nothing while frame rendering is off, the device cannot render or no manager exists.
// The class initialisation puts it into its frame position through the player's door
// (ModuleFrameSlots.h) and the class clean-up takes it out.
void SkinnedMeshUpdateCallback();

// Class 137, "SkinnedMeshRenderer". Main thread, before type indices are assigned.
void RegisterClass_SkinnedMeshRenderer();
// Completes the pending device write of every skinned renderer using the mesh, so that an edit
// of the mesh's per-object data (its blend shapes) cannot race a skinning job reading it.
void CompleteSkinnedUsersPendingWrites(Mesh& mesh);
} // namespace morix
