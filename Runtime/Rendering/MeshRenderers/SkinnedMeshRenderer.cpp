/*
 * Keeps a skinned renderer's mesh, bones, bounds, blend shape weights, animator binding and device
 * buffers in step with SkinnedMeshRendererManager. Setters that change what is skinned, and mesh
 * messages, invalidate the manager's record. Bone matrices come from the manager and feed the
 * bounds. Binding to an animator maps the mesh's bone hashes to skeleton indices, and pose job
 * data is filled from those. The pose job fence and the pending device write must be completed
 * before the memory they use goes away. A frame callback lets the manager prepare the renderers.
 */
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"
#include "Runtime/GraphicsAssets/Mesh/MeshMessages.h"
#include "Runtime/GraphicsAssets/Skinning/AnimatorPoseJobData.h"
#include "Runtime/Rendering/MeshRenderers/BlendShapeWeightBinding.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRendererManager.h"
#include "Runtime/Rendering/MeshRenderers/SkinningBoneBuffer.h"
#include "Runtime/Rendering/Renderers/RendererReferenceFields.h"

namespace morix
{
namespace
{
// The event an animator raises on itself when it releases its bindings: the renderer drops its
// binding. An animator being destroyed drops it too, so that no pointer to it is kept.
constexpr ObjectEventKind kAnimatorReleasedBindingsEvent = static_cast<ObjectEventKind>(3);
// Weights at or below this, negative ones included, count as inactive when
// GetActiveBlendShapeCount looks for the last shape in use.
constexpr float kActiveBlendShapeWeight = 0.0001f;
constexpr uint32_t kComputeFeatureBit = kShaderRequireCompute;

// The skinning's frame position, through the player's door when there is one.
void SetSkinnedMeshFrameCallback(PlayerLoopCallback callback)
{
    // Without the interface or its slot nothing is installed, and the skinning then gets no frame
    // call from here.
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
        frame->SetFrameCallback(kPlayerLoopSkinnedMeshUpdate, callback);
}

// Null for the zero ID, for one that does not resolve and for an object that is not a Mesh.
Mesh* ResolveSkinnedMeshAsset(InstanceID id)
{
    if (id == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(&Mesh::s_TypeRecord) ? static_cast<Mesh*>(object) : nullptr;
}

// The same rule for bones: an ID that names anything but a Transform gives null.
Transform* ResolveBoneTransform(InstanceID id)
{
    if (id == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(Transform::GetStaticTypeRecord()) ? static_cast<Transform*>(object) : nullptr;
}

SkinnedMeshRendererManager* Manager() { return SkinnedMeshRendererManager::Get(); }

void HandleSkinnedMeshModified(Object* receiver, int, const MessageData&) { static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshModified(); }
void HandleSkinnedMeshDeleted(Object* receiver, int, const MessageData&) { static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted(); }

// The user data is the renderer that registered itself. Removal has to name the same function and
// the same pointer, as ClearAnimatorBinding and the destructor do.
void OnAnimatorEvent(void* userData, Object*, ObjectEventKind kind)
{
    if (kind == kAnimatorReleasedBindingsEvent || kind == kObjectEventDestroyed)
        static_cast<SkinnedMeshRenderer*>(userData)->ClearAnimatorBinding();
}

// Centre through the rotation and moved; extent through the absolute rotation.
AABB TransformAABBByTR(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix4x4f tr;
    tr.SetTR(position, rotation);
    return TransformAABB(box, tr);
}

// The exact counterpart of TransformAABBByTR for position and rotation, but boxes stay
// axis-aligned, so a rotated box that goes there and back can come out larger.
AABB InverseTransformAABBByTR(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix4x4f inverse;
    inverse.SetTRInverse(position, rotation);
    return TransformAABB(box, inverse);
}

AABB AABBFromMinMax(const Vector3f& minimum, const Vector3f& maximum) { return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f); }

// A minimum of plus infinity, or a maximum of minus infinity, on all three axes marks a bone that
// has no box of its own.
bool IsNoBoneMin(const Vector3f& v)
{
    const float inf = std::numeric_limits<float>::infinity();
    return v.x == inf && v.y == inf && v.z == inf;
}
bool IsNoBoneMax(const Vector3f& v)
{
    const float inf = -std::numeric_limits<float>::infinity();
    return v.x == inf && v.y == inf && v.z == inf;
}

// Found by name, since this code sees Animator only as an incomplete type. Null when no such type
// is registered, and BindToAnimator then finds no animator.
const TypeRecord* AnimatorType() { return FindTypeByName("Animator"); }

// "m_AABB": the two vectors of the box are stored as vector fields.
struct StoredBounds
{
    static const char* GetTypeString() { return "AABB"; }
    Vector3f center;
    Vector3f extent;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(center, "m_Center", kMetaFlagVectorField);
        transfer.Transfer(extent, "m_Extent", kMetaFlagVectorField);
    }
};
} // namespace

SkinnedMeshRenderer::SkinnedMeshRenderer(MemoryLabel label)
    : Renderer(kRendererSkinnedMesh, label), m_Bones(kMemDynamicArray), m_SkeletonIndices(kMemDynamicArray), m_BlendShapeWeights(label),
      m_MeshUser(this)
{
    m_RenderData.SetSkinned(true);
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // The pose job is given a pointer into the skeleton index array, which goes away with this
    // object, so the job must end first.
    SyncJobGroup(m_PoseJobFence);
    // An object deleted without its clean-up (a store tearing down) must not leave its slot or
    // its scene node behind: the manager's jobs and culling would read freed memory.
    if (IsInScene())
        RemoveFromScene();
    if (m_ManagerSlot >= 0)
        RemoveFromManager();
    if (m_CachedMesh != nullptr && m_MeshUser.IsLinked())
        m_CachedMesh->RemoveUser(m_MeshUser);
    // The animator would call back into freed memory when it releases its bindings.
    if (m_Animator != nullptr)
        Object::RemoveEventCallback(reinterpret_cast<Object*>(m_Animator), &OnAnimatorEvent, this);
}

template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality", kMetaFlagNotAnimatable);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen");
    transfer.Transfer(m_SkinnedMotionVectors, "m_SkinnedMotionVectors");
    // The flags before this take less than a full unit in the stream. The alignment points and the
    // field order are part of the stored form, so moving one makes existing data read wrongly.
    transfer.Align();
    MeshReference mesh{m_Mesh};
    transfer.Transfer(mesh, "m_Mesh");
    m_Mesh = mesh.instanceID;
    transfer.Transfer(m_Bones, "m_Bones", kMetaFlagHiddenPart);
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Align();
    // The root bone is kept as an ID and only wrapped in a typed reference for the transfer, then
    // copied back.
    PPtr<Transform> root = PPtr<Transform>::FromInstanceID(m_RootBone);
    transfer.Transfer(root, "m_RootBone");
    m_RootBone = root.GetInstanceID();
    StoredBounds bounds{m_AABB.GetCenter(), m_AABB.GetExtent()};
    transfer.Transfer(bounds, "m_AABB");
    // Only reading rebuilds the box; when writing, the member is the source and stays untouched.
    if (transfer.IsReading())
        m_AABB = AABB(bounds.center, bounds.extent);
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", kMetaFlagHiddenPart);
    transfer.Align();
}

// ---- Life cycle.

void SkinnedMeshRenderer::Reset()
{
    Renderer::Reset();
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->InvalidateRecord(*this);
    // Zero is not a bone count: it makes GetQuality ask the current quality level.
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_SkinnedMotionVectors = true;
    m_AABB = AABB();
    // The manager mirrors "m_UpdateWhenOffscreen"; a registered renderer must not stay marked.
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->RefreshRendererFlags(*this);
}

void SkinnedMeshRenderer::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    CreateDeviceResources();
    UpdateSceneRegistration(awakeMode);
    UpdateCachedMesh();
    // Loading may have changed the offscreen flag behind the manager's back, so its mirrored flags
    // are taken again.
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->RefreshRendererFlags(*this);
    // The previous-frame vertices belong to the state before this load, so they are dropped. The
    // current buffer stays.
    if (m_PreviousSkinnedVertexBuffer != nullptr)
    {
        if (GfxDevice* device = CurrentGfxDevice())
            device->DeleteBuffer(m_PreviousSkinnedVertexBuffer);
        m_PreviousSkinnedVertexBuffer = nullptr;
    }
}

void SkinnedMeshRenderer::Deactivate(DeactivateOperation reason)
{
    // A running cloth job may be skinning this renderer.
    if (const ClothModuleInterface* cloth = GetClothInterface(); m_Cloth != nullptr && cloth != nullptr && cloth->WaitForClothJob != nullptr)
        cloth->WaitForClothJob();
    Renderer::Deactivate(reason);
    // Clearing the binding also waits for the pose job and stops listening to the animator. The
    // getters bind again on demand.
    ClearAnimatorBinding();
}

void SkinnedMeshRenderer::MainThreadCleanup()
{
    if (const ClothModuleInterface* cloth = GetClothInterface(); m_Cloth != nullptr && cloth != nullptr && cloth->WaitForClothJob != nullptr)
        cloth->WaitForClothJob();
    // The order matters here: cloth work has been waited for, and the pending write is ended,
    // before any buffer either could be filling is deleted.
    ReleaseClothSkinning();
    CompletePendingWrite();
    if (m_CachedMesh != nullptr && m_MeshUser.IsLinked())
        m_CachedMesh->RemoveUser(m_MeshUser);
    ClearAnimatorBinding();
    GfxDevice* device = CurrentGfxDevice();
    // Without a device the handles can only be forgotten; they are cleared below in either case,
    // so a second run finds nothing to delete.
    if (device != nullptr)
    {
        if (m_GpuSkinningObject != nullptr)
            device->DeleteGpuSkinningData(m_GpuSkinningObject);
        if (m_SkinnedVertexBuffer != nullptr)
            device->DeleteBuffer(m_SkinnedVertexBuffer);
        if (m_PreviousSkinnedVertexBuffer != nullptr)
            device->DeleteBuffer(m_PreviousSkinnedVertexBuffer);
    }
    m_GpuSkinningObject = nullptr;
    m_SkinnedVertexBuffer = nullptr;
    m_PreviousSkinnedVertexBuffer = nullptr;
    ReleaseBoneMatrixBuffer();
    Renderer::CleanupBeforeDestroy();
}

void SkinnedMeshRenderer::ReleaseBoneMatrixBuffer()
{
    if (m_BoneMatrixBuffer == nullptr)
        return;
    // Release gives back what the buffer object holds before the object itself is deleted under
    // the label it was created with.
    m_BoneMatrixBuffer->Release();
    MORIX_DELETE(m_BoneMatrixBuffer, kMemGfxDevice);
    m_BoneMatrixBuffer = nullptr;
}

// Creates only what is missing, so it can run on every load. The bone matrix buffer exists only
// where the device reports compute support; UseGpuSkinning accepts either object.
void SkinnedMeshRenderer::CreateDeviceResources()
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    if (m_GpuSkinningObject == nullptr)
        m_GpuSkinningObject = device->CreateGpuSkinningData();
    if (m_BoneMatrixBuffer == nullptr && (GraphicsCapabilitiesInstance().shaderCaps & kComputeFeatureBit) != 0)
        m_BoneMatrixBuffer = MORIX_NEW(SkinningBoneBuffer, kMemGfxDevice);
}

// Drops the device objects but keeps the mesh link, the bones and the animator binding, so
// CreateDeviceResources can set up its part again later. The pending write is ended first because
// it targets one of these buffers.
void SkinnedMeshRenderer::ReleaseDeviceResources()
{
    CompletePendingWrite();
    GfxDevice* device = CurrentGfxDevice();
    if (device != nullptr)
    {
        if (m_SkinnedVertexBuffer != nullptr)
            device->DeleteBuffer(m_SkinnedVertexBuffer);
        if (m_PreviousSkinnedVertexBuffer != nullptr)
            device->DeleteBuffer(m_PreviousSkinnedVertexBuffer);
        if (m_GpuSkinningObject != nullptr)
            device->DeleteGpuSkinningData(m_GpuSkinningObject);
    }
    m_SkinnedVertexBuffer = nullptr;
    m_PreviousSkinnedVertexBuffer = nullptr;
    m_GpuSkinningObject = nullptr;
    ReleaseBoneMatrixBuffer();
}

// Zero means that no write is open, which makes repeated calls harmless. The ID is cleared even
// without a device, since there is then nothing left to end it on.
void SkinnedMeshRenderer::CompletePendingWrite()
{
    if (m_PendingDeviceWrite == 0)
        return;
    if (GfxDevice* device = CurrentGfxDevice())
        device->EndGeometryJob(m_PendingDeviceWrite);
    m_PendingDeviceWrite = 0;
}

void CompleteSkinnedUsersPendingWrites(Mesh& mesh)
{
    // The user list holds plain mesh renderers as well, so the type is tested before the cast.
    for (const MeshUserNode* node = mesh.GetFirstUser(); node != nullptr; node = node->next)
        if (node->user != nullptr && node->user->IsDerivedFrom(&SkinnedMeshRenderer::s_TypeRecord))
            static_cast<SkinnedMeshRenderer*>(node->user)->CompletePendingWrite();
}

void SkinnedMeshRenderer::AddToManager()
{
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->Register(*this);
}

void SkinnedMeshRenderer::RemoveFromManager()
{
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->Unregister(*this);
    // Cleared even when there is no manager, because the destructor takes a slot of 0 or more as
    // still registered.
    m_ManagerSlot = -1;
}

void SkinnedMeshRenderer::BecameVisible()
{
    Renderer::BecameVisible();
    m_NeedsSkinning = true;
    // With either of these the box depends on bones or on another transform, which may have moved
    // while the renderer was out of view.
    if (m_UpdateWhenOffscreen || m_RootBone != 0)
        MarkBoundsDirty();
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->SetVisible(*this, true);
}

void SkinnedMeshRenderer::BecameInvisible()
{
    Renderer::BecameInvisible();
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->SetVisible(*this, false);
}

// Has to run before the new frame's matrix is written; afterwards both matrices would hold the
// same value and the motion would be lost. The vertex buffers trade places only if skinned motion
// vectors are on.
void SkinnedMeshRenderer::UpdatePreviousFrameData()
{
    m_RenderData.previousWorldMatrix = m_RenderData.worldMatrix;
    if (m_SkinnedMotionVectors)
        SwapSkinnedBuffers();
}

void SkinnedMeshRenderer::SwapSkinnedBuffers()
{
    // Runs in the bounds jobs too: no device call. A write still pending goes on into what is now
    // the previous buffer; the next submission and the node build complete it by its id.
    std::swap(m_SkinnedVertexBuffer, m_PreviousSkinnedVertexBuffer);
}

// ---- Mesh, bones and settings.

Mesh* SkinnedMeshRenderer::GetMesh() const { return ResolveSkinnedMeshAsset(m_Mesh); }

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    // The record still describes the old mesh at this point, so it is invalidated before the ID
    // and the cached pointer change.
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->InvalidateRecord(*this);
    m_Mesh = mesh != nullptr ? mesh->GetInstanceID() : 0;
    UpdateCachedMesh();
}

// Changes both with one invalidation, so no record is made from the new mesh with the old bones in
// between.
void SkinnedMeshRenderer::SetMeshAndBones(Mesh* mesh, const dynamic_array<PPtr<Transform>>& bones)
{
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->InvalidateRecord(*this);
    // The caller may pass this renderer's own array; assigning it from itself would read storage
    // that is being rewritten.
    if (&bones != &m_Bones)
        m_Bones.assign(bones.begin(), bones.end());
    m_Mesh = mesh != nullptr ? mesh->GetInstanceID() : 0;
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform>>& bones)
{
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->InvalidateRecord(*this);
    if (&bones != &m_Bones)
    {
        // Gives back the old capacity first, so a long list replaced by a short one does not keep
        // its memory.
        m_Bones.clear();
        m_Bones.shrink_to_fit();
        m_Bones.reserve(bones.size());
        m_Bones.assign(bones.begin(), bones.end());
    }
    // Explicit bones take the place of the animator's skeleton mapping. An empty list leaves an
    // existing binding alone.
    if (!m_Bones.empty())
        ClearAnimatorBinding();
}

Transform* SkinnedMeshRenderer::GetRootBone() const { return ResolveBoneTransform(m_RootBone); }

// The manager is told after the ID is stored, so it finds the new root when it looks.
void SkinnedMeshRenderer::SetRootBone(Transform* bone)
{
    m_RootBone = bone != nullptr ? bone->GetInstanceID() : 0;
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->OnRootBoneChanged(*this);
}

// The transform that bounds and matrices are relative to. Unlike GetRootBone it looks only in the
// instance map, and it falls back to the rendering transform when the bone is unset, not found or
// not a Transform.
Transform* SkinnedMeshRenderer::GetActualRootBone() const
{
    if (m_RootBone != 0)
    {
        Object* object = FindInInstanceIDMap(m_RootBone, false);
        if (object != nullptr && object->IsDerivedFrom(Transform::GetStaticTypeRecord()))
            return static_cast<Transform*>(object);
    }
    return GetRenderingTransform();
}

// Relinks the user node only if the resolved mesh differs, but the lines after the comparison run
// each time.
void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = ResolveSkinnedMeshAsset(m_Mesh);
    if (mesh != m_CachedMesh)
    {
        if (m_CachedMesh != nullptr && m_MeshUser.IsLinked())
            m_CachedMesh->RemoveUser(m_MeshUser);
        m_CachedMesh = mesh;
        MarkBoundsDirty();
        if (m_CachedMesh != nullptr)
            m_CachedMesh->AddUser(m_MeshUser, MeshUserPlacement::kFirst);
    }
    // The channel count is a copy that the blend shape methods use as their limit, so it has to
    // follow the mesh. The binding goes too, since its skeleton indices were mapped from the
    // mesh's bone hashes.
    m_MeshBlendShapeChannelCount = m_CachedMesh != nullptr ? static_cast<int32_t>(m_CachedMesh->GetBlendShapeData().channels.size()) : 0;
    ClearAnimatorBinding();
}

// Drops the cached mesh but keeps its ID. With the channel count at 0, each blend shape index is
// out of range until a mesh is cached again, while the stored weights remain.
void SkinnedMeshRenderer::OnMeshDeleted()
{
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->InvalidateRecord(*this);
    if (m_CachedMesh != nullptr && m_MeshUser.IsLinked())
        m_CachedMesh->RemoveUser(m_MeshUser);
    m_CachedMesh = nullptr;
    m_MeshBlendShapeChannelCount = 0;
}

// The mesh object is the same but its contents may not be, so the manager's record and the copied
// channel count are renewed.
void SkinnedMeshRenderer::OnMeshModified()
{
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->InvalidateRecord(*this);
    if (m_CachedMesh != nullptr)
        m_MeshBlendShapeChannelCount = static_cast<int32_t>(m_CachedMesh->GetBlendShapeData().channels.size());
}

// The renderer's own value wins when it is not 0; otherwise the quality level's bone weight count
// applies, and 4 when there are no settings.
int32_t SkinnedMeshRenderer::GetQuality() const
{
    if (m_Quality != 0)
        return m_Quality;
    const QualitySetting* level = GetQualitySettingsPtr() != nullptr ? GetCurrentQualityLevel() : nullptr;
    return level != nullptr ? level->blendWeights : 4;
}

// The manager keeps its own mark for this flag, so both have to change together.
void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool value)
{
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->SetUpdateWhenOffscreen(*this, value);
    m_UpdateWhenOffscreen = value;
}

// Turning the vectors off frees the previous-frame buffer at once. Turning them on creates nothing
// here.
void SkinnedMeshRenderer::SetSkinnedMotionVectors(bool value)
{
    if (value == m_SkinnedMotionVectors)
        return;
    if (!value && m_PreviousSkinnedVertexBuffer != nullptr)
    {
        if (GfxDevice* device = CurrentGfxDevice())
            device->DeleteBuffer(m_PreviousSkinnedVertexBuffer);
        m_PreviousSkinnedVertexBuffer = nullptr;
    }
    m_SkinnedMotionVectors = value;
}

// The manager's record depends on whether there is cloth. Null takes the cloth away, and with it
// the bar on GPU skinning.
void SkinnedMeshRenderer::SetCloth(Component* cloth)
{
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->InvalidateRecord(*this);
    m_Cloth = cloth;
}

// ---- Blend shapes.

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    // The stored weights can be fewer than the mesh's channels, or more after a mesh change, so
    // the smaller count decides. With 5 channels and 3 stored weights, index 3 reads as 0.
    const uint32_t count = std::min(static_cast<uint32_t>(m_MeshBlendShapeChannelCount), static_cast<uint32_t>(m_BlendShapeWeights.size()));
    return index < count ? m_BlendShapeWeights[index] : 0.0f;
}

// Indexes at or past the mesh's channel count are logged and ignored, which without a mesh means
// all of them.
void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float weight)
{
    const uint32_t channels = static_cast<uint32_t>(m_MeshBlendShapeChannelCount);
    if (index >= channels)
    {
        MORIX_LOG_ERROR("Array index (%d) is out of bounds (size=%d)", static_cast<int32_t>(index), m_MeshBlendShapeChannelCount);
        return;
    }
    // Grows straight to the full channel count. With 10 channels, 2 stored weights and index 5,
    // the array gets 10 entries and the new ones start at 0.
    if (index >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize_initialized(channels, 0.0f);
    m_BlendShapeWeights[index] = weight;
}

// Gives the length of the leading part that has to be evaluated, not the number of active shapes.
// Weights 0, 50, 0, 0 give 2: the search from the end stops at index 1, and the inactive shape
// before it is still counted.
int32_t SkinnedMeshRenderer::GetActiveBlendShapeCount() const
{
    const int32_t count = std::min(m_MeshBlendShapeChannelCount, static_cast<int32_t>(m_BlendShapeWeights.size()));
    for (int32_t i = count - 1; i >= 0; --i)
    {
        if (m_BlendShapeWeights[size_t(i)] > kActiveBlendShapeWeight)
            return i + 1;
    }
    return 0;
}

// ---- Bounds.

AABB SkinnedMeshRenderer::GetLocalAABB()
{
    // With offscreen updates on, the box is taken from the transform data, where it can come from
    // the current bones; otherwise the stored box is the answer.
    if (m_UpdateWhenOffscreen)
        return GetTransformInfo().localAABB;
    return m_AABB;
}

// Clearing the dirty flag makes this box final: UpdateTransformInfo recomputes the stored box only
// while the flag is set.
void SkinnedMeshRenderer::SetLocalAABB(const AABB& bounds)
{
    m_AABB = bounds;
    m_DirtyAABB = false;
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->SetLocalAABB(*this, bounds);
}

int32_t SkinnedMeshRenderer::GetBindposeCount() const
{
    return m_CachedMesh != nullptr ? static_cast<int32_t>(m_CachedMesh->GetBindposes().size()) : 0;
}

AABB SkinnedMeshRenderer::GetMeshLocalAABB() const { return m_CachedMesh != nullptr ? m_CachedMesh->GetBounds() : AABB(); }

// Merges the boxes of the mesh's bones, each moved by its matrix. False means that the mesh does
// not fit the bone count or that no bone has a box; the output corners must not be used then.
bool SkinnedMeshRenderer::CalculateBoneBounds(const Matrix4x4f* matrices, int32_t count, Vector3f& outMin, Vector3f& outMax) const
{
    if (m_CachedMesh == nullptr || !m_CachedMesh->CheckBoneIndices(count))
        return false;
    const dynamic_array<MinMaxAABB>& bounds = m_CachedMesh->GetBoneBounds();
    if (bounds.size() < size_t(count))
        return false;
    const float inf = std::numeric_limits<float>::infinity();
    outMin = Vector3f(inf, inf, inf);
    outMax = Vector3f(-inf, -inf, -inf);
    for (int32_t i = 0; i < count; ++i)
    {
        const MinMaxAABB& box = bounds[size_t(i)];
        // Such a box has no finite centre: infinity plus minus infinity is NaN, which would spread
        // into the union.
        if (IsNoBoneMin(box.m_Min) || IsNoBoneMax(box.m_Max))
            continue;
        const AABB moved = TransformAABB(AABBFromMinMax(box.m_Min, box.m_Max), matrices[i]);
        outMin = Min(outMin, moved.GetMin());
        outMax = Max(outMax, moved.GetMax());
    }
    // Without a used bone the box stays inverted: no bounds rather than a NaN centre.
    return outMin.x <= outMax.x && outMin.y <= outMax.y && outMin.z <= outMax.z;
}

// The manager writes world matrices into the output, which are then multiplied in place. On false
// the output must not be used.
bool SkinnedMeshRenderer::CalculateBoneMatrices(const Matrix4x4f& premultiply, Matrix4x4f* out, int32_t count) const
{
    SkinnedMeshRendererManager* manager = Manager();
    if (manager == nullptr || !manager->CalculateBoneMatrices(*this, out, count))
        return false;
    for (int32_t i = 0; i < count; ++i)
        out[i] = premultiply * out[i];
    return true;
}

bool SkinnedMeshRenderer::CalculateSkinMatrices(const Matrix4x4f& root, Matrix4x4f* out, int32_t count) const
{
    SkinnedMeshRendererManager* manager = Manager();
    if (manager == nullptr)
        return false;
    // Null tells the manager that there are no bind poses, which covers both a missing mesh and
    // one without any.
    const Matrix4x4f* bindPoses = m_CachedMesh != nullptr && !m_CachedMesh->GetBindposes().empty() ? m_CachedMesh->GetBindposes().data() : nullptr;
    return manager->CalculateSkinMatrices(*this, root, bindPoses, out, count);
}

// The root's inverse matrix leaves out scale, so the box comes out in the root's position and
// rotation space with the bones' scaled sizes in it.
bool SkinnedMeshRenderer::CalculateRootRelativeBoneBounds(Vector3f& outMin, Vector3f& outMax) const
{
    const int32_t count = GetBindposeCount();
    Transform* root = GetActualRootBone();
    if (root == nullptr)
        return false;
    dynamic_array<Matrix4x4f> matrices(kMemTempAlloc);
    // At least one element is reserved, so the pointer passed on is valid even for a mesh without
    // bind poses.
    matrices.resize_uninitialized(size_t(std::max(count, 1)));
    if (!CalculateBoneMatrices(root->GetWorldToLocalMatrixNoScale(), matrices.data(), count))
        return false;
    return CalculateBoneBounds(matrices.data(), count, outMin, outMax);
}

// Sets the draw matrix and both boxes from the root bone. Only a mesh without bone weights,
// without cloth and under a scaled root is drawn with the full matrix; the rest use position and
// rotation alone, since their scale is already in the bones. Without a root the old values stay.
void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform* root = GetActualRootBone();
    if (root == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    root->GetPositionAndRotation(position, rotation);
    const int32_t kind = root->GetScaleKind();
    RendererRenderData& info = m_RenderData;
    const bool unskinnedMesh = m_CachedMesh != nullptr && m_CachedMesh->GetBoneWeights().empty();
    bool trOnly = false;
    if (unskinnedMesh && m_Cloth == nullptr && kind != 0)
    {
        info.worldMatrix = root->GetLocalToWorldMatrix();
        info.transformType = kind;
    }
    else
    {
        info.worldMatrix.SetTR(position, rotation);
        // The matrix has no scale in it, so only the mirroring bit is kept from the scale kind; a
        // mirrored root must still be known as such.
        info.transformType = kind & kScaleKindOddNegative;
        // Remembers that the root is scaled but the matrix is not, so the local box has to take up
        // the difference at the end.
        trOnly = kind != 0;
    }
    const bool bonesAllowed = !unskinnedMesh;

    // The live path: the world box is measured from the bones and the local box derived from it.
    // The stored box is neither read nor changed. If the bones give no result, the stored box
    // below takes over.
    if (bonesAllowed && m_UpdateWhenOffscreen)
    {
        const int32_t count = GetBindposeCount();
        dynamic_array<Matrix4x4f> matrices(kMemTempAlloc);
        matrices.resize_uninitialized(size_t(std::max(count, 1)));
        SkinnedMeshRendererManager* manager = Manager();
        Vector3f minimum, maximum;
        if (manager != nullptr && manager->CalculateBoneMatrices(*this, matrices.data(), count) &&
            CalculateBoneBounds(matrices.data(), count, minimum, maximum))
        {
            info.worldAABB = AABBFromMinMax(minimum, maximum);
            info.localAABB = InverseTransformAABBByTR(info.worldAABB, position, rotation);
            return;
        }
    }
    // The stored box is worked out once. SetLocalAABB clears the flag on success; when the bone
    // bounds fail, the flag stays set and the zero box is used, so the next update tries again.
    if (m_DirtyAABB)
    {
        if (bonesAllowed || m_CachedMesh == nullptr)
        {
            Vector3f minimum, maximum;
            if (CalculateRootRelativeBoneBounds(minimum, maximum))
                SetLocalAABB(AABBFromMinMax(minimum, maximum));
            else
                m_AABB = AABB();
        }
        else
            SetLocalAABB(m_CachedMesh->GetBounds());
    }
    info.localAABB = m_AABB;
    // Scale kind 0 means an unscaled root, so position and rotation give the whole transform.
    if (kind == 0)
        info.worldAABB = TransformAABBByTR(m_AABB, position, rotation);
    else
    {
        const Matrix4x4f full = root->GetLocalToWorldMatrix();
        info.worldAABB = TransformAABB(m_AABB, full);
        if (trOnly)
        {
            Matrix4x4f inverseTR;
            inverseTR.SetTRInverse(position, rotation);
            // Moves the scale from the matrix into the box, so that the draw matrix applied to the
            // local box matches the world box. With a root scaled by 2, a stored extent of 1
            // becomes a local extent of 2.
            info.localAABB = TransformAABB(m_AABB, inverseTR * full);
        }
    }
}

// ---- Animator binding.

void SkinnedMeshRenderer::ClearAnimatorBinding()
{
    // The skeleton indices are filled only after an animator has been stored, so without one there
    // is nothing to clear.
    if (m_Animator == nullptr)
        return;
    Object::RemoveEventCallback(reinterpret_cast<Object*>(m_Animator), &OnAnimatorEvent, this);
    // A running pose job may still read the index array, so it has to finish before the array is
    // freed.
    SyncJobGroup(m_PoseJobFence);
    m_SkeletonIndices.clear();
    m_SkeletonIndices.shrink_to_fit();
    m_Animator = nullptr;
    if (SkinnedMeshRendererManager* manager = Manager())
        manager->InvalidateRecord(*this);
}

// Starts from a clean state and stops at the first thing that is missing. An empty index array is
// the mark of an unfinished binding, so the getters try again on their next call.
void SkinnedMeshRenderer::BindToAnimator()
{
    ClearAnimatorBinding();
    if (m_CachedMesh == nullptr)
        return;
    const dynamic_array<uint32_t>& hashes = m_CachedMesh->GetBoneNameHashes();
    // Bones are matched by position: hash i belongs to bind pose i. With different counts the
    // indices could not line up.
    if (hashes.size() != m_CachedMesh->GetBindposes().size())
    {
        MORIX_LOG_ERROR_OBJECT(m_CachedMesh->GetInstanceID(), "Bones do not match bindpose.");
        return;
    }
    const TypeRecord* animatorType = AnimatorType();
    GameObject* gameObject = GetGameObjectPtr();
    Component* found = animatorType != nullptr && gameObject != nullptr ? gameObject->FindComponentInParents(animatorType) : nullptr;
    if (found == nullptr)
        return;
    // The found animator stays stored even when the binding stops below, so the renderer
    // watches it from now on: otherwise the pointer would outlive the animator.
    m_Animator = reinterpret_cast<Animator*>(found);
    Object::AddEventCallback(found, &OnAnimatorEvent, this);
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation == nullptr || animation->MapBoneHashes == nullptr)
        return;
    SyncJobGroup(m_PoseJobFence);
    // An animator on the renderer's own object makes the skeleton's first entry the root.
    if (found->GetGameObjectPtr() == gameObject)
        m_RootSkeletonIndex = 0;
    else
    {
        // Otherwise the root is looked up by the hash stored in the mesh. If that is 0, the hash
        // is the CRC32 of the transform path between the animator and this object.
        uint32_t rootHash = m_CachedMesh->GetRootBoneNameHash();
        if (rootHash == 0)
        {
            const Transform* animatorTransform = found->GetGameObjectPtr()->QueryTransform();
            const String path = CalculateTransformPath(gameObject->QueryTransform(), animatorTransform);
            rootHash = Crc32End(Crc32Update(Crc32Begin(), path.c_str(), path.size()));
        }
        if (rootHash == 0 || !animation->MapBoneHashes(*m_Animator, &rootHash, 1, &m_RootSkeletonIndex))
            return;
    }
    m_SkeletonIndices.resize_initialized(hashes.size(), 0);
    if (!animation->MapBoneHashes(*m_Animator, hashes.data(), static_cast<uint32_t>(hashes.size()), m_SkeletonIndices.data()))
    {
        // A failed mapping may have left part of the array written, so it is emptied to count as
        // not bound.
        m_SkeletonIndices.clear();
        m_SkeletonIndices.shrink_to_fit();
    }
}

// An animator alone does not make a binding, so an empty index array also leads to another try.
// The result can be an animator without usable indices.
Animator* SkinnedMeshRenderer::GetAnimator()
{
    if (m_Animator == nullptr || m_SkeletonIndices.empty())
        BindToAnimator();
    return m_Animator;
}

const dynamic_array<uint16_t>& SkinnedMeshRenderer::GetSkeletonIndices()
{
    if (m_Animator == nullptr || m_SkeletonIndices.empty())
        BindToAnimator();
    return m_SkeletonIndices;
}

// Waits for the pose job but never binds, so the array may be empty.
const dynamic_array<uint16_t>& SkinnedMeshRenderer::GetSkeletonIndicesSynced()
{
    SyncJobGroup(m_PoseJobFence);
    return m_SkeletonIndices;
}

// On true the source borrows the skeleton index array, so the binding must not be cleared while it
// is in use, and it holds a reference to the mesh's shared data that the caller has to release. On
// false no reference was taken.
bool SkinnedMeshRenderer::MakeAnimatorPoseSource(AnimatorPoseSource& source)
{
    if (m_Animator == nullptr || m_SkeletonIndices.empty())
        BindToAnimator();
    if (m_SkeletonIndices.empty() || m_Animator == nullptr)
        return false;
    source.animator = m_Animator;
    source.skeletonIndices = m_SkeletonIndices.data();
    source.skeletonIndexCount = static_cast<uint32_t>(m_SkeletonIndices.size());
    source.rootIndex = m_RootSkeletonIndex;
    source.mesh = m_CachedMesh != nullptr ? m_CachedMesh->AcquireSharedData() : nullptr;
    // BindToAnimator made this pointer from a Component, so casting it back gives the same object;
    // Animator itself is incomplete here.
    const Component* animator = reinterpret_cast<const Component*>(m_Animator);
    if (const GameObject* owner = animator->GetGameObjectPtr(); owner != nullptr && owner->QueryTransform() != nullptr)
        source.animatorTransform = owner->QueryTransform()->GetHierarchyHandle();
    return true;
}

bool SkinnedMeshRenderer::FillAnimatorPoseJobData(AnimatorPoseJobData& data, int32_t boneCount, bool holdMesh, uint8_t flagA, uint8_t flagB)
{
    AnimatorPoseSource source;
    // A failure at this point has acquired nothing, so there is no mesh reference to give back.
    if (!MakeAnimatorPoseSource(source))
        return false;
    const bool filled = morix::FillAnimatorPoseJobData(data, source, boneCount, holdMesh, flagA, flagB);
    // The acquired reference was only for the fill, which takes its own.
    ReleaseMeshSharedData(source.mesh);
    return filled;
}

AnimatorPoseJobData* SkinnedMeshRenderer::CreateAnimatorPoseJobData(Matrix4x4f* output, int32_t boneCount, bool holdMesh, uint8_t flagA)
{
    AnimatorPoseSource source;
    // Null is the answer for a renderer that could not be bound.
    if (!MakeAnimatorPoseSource(source))
        return nullptr;
    AnimatorPoseJobData* data = morix::CreateAnimatorPoseJobData(source, output, boneCount, holdMesh, flagA);
    ReleaseMeshSharedData(source.mesh);
    return data;
}

// Cloth rules out GPU skinning. After that it takes one of the two device objects, the player
// setting and the device's capability together.
bool SkinnedMeshRenderer::UseGpuSkinning() const
{
    if (m_Cloth != nullptr || (m_GpuSkinningObject == nullptr && m_BoneMatrixBuffer == nullptr))
        return false;
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr && settings->gpuSkinning && GraphicsCapabilitiesInstance().hasGPUSkinning;
}

// ---- Class.

int32_t GetVisibleSkinnedRendererCount()
{
    const SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get();
    return manager != nullptr ? manager->GetVisibleCount() : 0;
}

// The per-frame entry to skinning. A missing interface or slot counts as rendering being on; only
// an explicit no stops it.
void SkinnedMeshUpdateCallback()
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    if (frame != nullptr && frame->IsFrameRenderingEnabled != nullptr && !frame->IsFrameRenderingEnabled())
        return;
    // With nothing to skin the device is not asked: behind a render thread the question
    // borrows the device from it.
    SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get();
    if (manager == nullptr || !manager->HasRenderersToPrepare())
        return;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || !device->IsValidState())
        return;
    manager->PrepareSkinnedRenderers(true, nullptr);
}

// The frame callback is set last, so the manager already exists when the first call can arrive.
void SkinnedMeshRenderer::InitializeClass()
{
    SkinnedMeshRendererManager::Initialize();
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(&SkinnedMeshRenderer::s_TypeRecord, kOnDidModifyMeshMessage, &HandleSkinnedMeshModified, nullptr);
    table.RegisterHandler(&SkinnedMeshRenderer::s_TypeRecord, kOnDidModifyMeshDeleteMessage, &HandleSkinnedMeshDeleted, &Mesh::s_TypeRecord);
    RegisterBuiltinFieldRenames("SkinnedMeshRenderer");
    RegisterBlendShapeWeightBinding();
    SetSkinnedMeshFrameCallback(&SkinnedMeshUpdateCallback);
}

// Undoes the set-up in reverse: the frame callback goes first, so that no frame call reaches a
// manager that has been cleaned up.
void SkinnedMeshRenderer::CleanupClass()
{
    SetSkinnedMeshFrameCallback(nullptr);
    UnregisterBlendShapeWeightBinding();
    SkinnedMeshRendererManager::Cleanup();
}

MORIX_IMPLEMENT_TYPE_RECORD(SkinnedMeshRenderer);
MORIX_IMPLEMENT_OBJECT_TRANSFER(SkinnedMeshRenderer);

void RegisterClass_SkinnedMeshRenderer()
{
    RegisterClass<SkinnedMeshRenderer>({.className = "SkinnedMeshRenderer",
                                        .classID = 137,
                                        .base = &Renderer::s_TypeRecord,
                                        .initializeClass = &SkinnedMeshRenderer::InitializeClass,
                                        .cleanupClass = &SkinnedMeshRenderer::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(SkinnedMeshRenderer);
} // namespace morix
