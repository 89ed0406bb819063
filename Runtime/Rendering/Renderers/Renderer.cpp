/*
 * Ties a renderer component to its node in the global scene and keeps the two in step.
 * RefreshSceneMembership decides whether the renderer belongs there, and AddToScene and
 * RemoveFromScene carry that out together with transform sync, LOD data and the per-object
 * renderer count. m_RenderData holds the renderer's own values; the node holds copies of some of
 * them for culling, so a setter that changes a copied value while the renderer is in the scene
 * writes both. Bounds and matrices are brought up to date on demand through RendererTransformSync.
 * Class start-up registers the message handlers, the hierarchy listener and the lightmap index
 * callbacks, and shutdown removes the listener and the callbacks.
 */
#include "Runtime/Rendering/Renderers/Renderer.h"

#include <cmath>
#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/LightingData/EnlightenSceneMapping.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererCountMap.h"
#include "Runtime/Rendering/Renderers/RendererReferenceFields.h"
#include "Runtime/Rendering/Renderers/RendererSortingGroups.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Runtime/Rendering/Renderers/RenderingMessages.h"

namespace morix
{
namespace
{
// Instance ID of the hidden transform made by PostInitializeClass, 0 while there is none. An ID is
// kept instead of a pointer, so GetIdentityTransform finds nothing once the object is gone.
constinit InstanceID s_IdentityTransform = 0;
// Handle from the hierarchy change dispatch, -1 while not registered.
// SetTransformParentingInterest does nothing while it is -1.
constinit int32_t s_ParentingSystem = -1;
constexpr HideFlags kIdentityTransformHideFlags = static_cast<HideFlags>(125);

bool HandlesWillRenderObject(const GameObject* gameObject)
{
    if (gameObject == nullptr)
        return false;
    // The supported messages are a 32-bit mask. The range test keeps the shift below 32, since
    // shifting by a negative amount or by 32 and more is undefined.
    const int32_t index = kOnWillRenderObjectMessage.messageIndex;
    return index >= 0 && index < 32 && (gameObject->GetSupportedMessages() & (1u << index)) != 0;
}

// Turns the parent-change notification for one transform on or off. A missing object, transform,
// hierarchy or registration makes it a no-op, so callers need not test for them.
void SetTransformParentingInterest(GameObject* gameObject, bool on)
{
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr || transform->GetHierarchy() == nullptr || s_ParentingSystem == -1)
        return;
    TransformHierarchyChangeDispatch::SetSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(), s_ParentingSystem, on);
}

// A new parent can put a renderer under a different sorting group, so the group kept by each
// renderer on the moved objects is cleared. Interest is switched on only for objects owning at
// least one renderer in the scene, see AddToScene.
void OnParentingChanged(const TransformHierarchyHandle* handles, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = handles[i].hierarchy->transforms[handles[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        for (int c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(c);
            if (component != nullptr && component->IsDerivedFrom(&Renderer::s_TypeRecord))
                static_cast<Renderer*>(component)->ClearSortingGroup();
        }
    }
}

// Culling reads the layer from the node, so the copy there must follow the object. A renderer
// outside the scene needs nothing, because AddRenderer takes the layer when the node is made.
void HandleLayersChanged(Object* receiver, int, const MessageData&)
{
    Renderer& renderer = *static_cast<Renderer*>(receiver);
    if (renderer.IsInScene())
        GetRenderableScene().GetNode(renderer.GetSceneHandle()).layer = renderer.GetLayer();
}

// Same copying for the scene culling mask. A renderer added later gets its mask at the end of
// AddToScene.
void HandleCullSceneChanged(Object* receiver, int, const MessageData&)
{
    Renderer& renderer = *static_cast<Renderer*>(receiver);
    if (renderer.IsInScene() && renderer.GetGameObjectPtr() != nullptr)
        GetRenderableScene().GetNode(renderer.GetSceneHandle()).sceneCullingMask = renderer.GetGameObject().GetSceneCullingMask();
}

// Groups the two batch numbers under one nested serialized field. In m_RenderData they are plain
// separate members, so Transfer copies them in and out of this struct.
struct StaticBatchInfoField
{
    static constexpr const char* kTypeName = "StaticBatchInfo";
    uint16_t firstSubMesh = 0;
    uint16_t subMeshCount = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSubMesh, "firstSubMesh");
        transfer.Transfer(subMeshCount, "subMeshCount");
    }
};
} // namespace

Renderer::Renderer(RendererType type, MemoryLabel label) : Component(label), RendererCore(type), m_Materials(label)
{
    // Defaults for a renderer that is not loaded from data. Transfer sets all six again when it
    // reads.
    m_RenderData.SetShadowCastingMode(kShadowCastingOn);
    m_RenderData.SetReceiveShadows(true);
    m_RenderData.SetMotionVectorMode(1);
    m_RenderData.SetReflectionProbeUsage(1);
    m_RenderData.SetLightProbeUsage(1);
    m_RenderData.SetDynamicOccludee(true);
}

// Drops the reference on the property block and the material list, but does not touch the scene.
// The node must already be gone by then, which Deactivate sees to.
Renderer::~Renderer()
{
    ReleasePropertyBlock();
    m_Materials.clear();
    m_Materials.shrink_to_fit();
}

// A RendererCore can exist without a Renderer around it, and casting such a core down would be
// undefined. The enclosed test must therefore come before the cast; null and bare cores both give
// null.
Renderer* Renderer::FromCore(RendererCore* core)
{
    return core != nullptr && core->IsEnclosedByRenderer() ? static_cast<Renderer*>(core) : nullptr;
}

const Renderer* Renderer::FromCore(const RendererCore* core)
{
    return core != nullptr && core->IsEnclosedByRenderer() ? static_cast<const Renderer*>(core) : nullptr;
}

// One function serves reading, writing and remapping of references. The order of the calls, the
// field names and the Align calls together form the serialized layout, so moving or renaming one
// changes the format.
template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kMetaFlagHiddenPart);

    // Bit fields pass through a one-byte temporary and keep only their width when read.
    uint8_t castShadows = static_cast<uint8_t>(m_RenderData.GetShadowCastingMode());
    uint8_t receiveShadows = m_RenderData.GetReceiveShadows() ? 1 : 0;
    uint8_t dynamicOccludee = m_RenderData.GetDynamicOccludee() ? 1 : 0;
    uint8_t motionVectors = static_cast<uint8_t>(m_RenderData.GetMotionVectorMode());
    uint8_t lightProbeUsage = static_cast<uint8_t>(m_RenderData.GetLightProbeUsage());
    uint8_t reflectionProbeUsage = static_cast<uint8_t>(m_RenderData.GetReflectionProbeUsage());
    transfer.Transfer(castShadows, "m_CastShadows");
    transfer.Transfer(receiveShadows, "m_ReceiveShadows", kMetaFlagEnabledToggle);
    transfer.Transfer(dynamicOccludee, "m_DynamicOccludee", kMetaFlagEnabledToggle);
    transfer.Transfer(motionVectors, "m_MotionVectors");
    transfer.Transfer(lightProbeUsage, "m_LightProbeUsage");
    transfer.Transfer(reflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Align();
    if (transfer.IsReading())
    {
        // Only the low bits that fit the field are taken: a stored byte of 6 becomes 6 & 3 = 2,
        // and cannot spill into neighbouring bits.
        m_RenderData.SetShadowCastingMode(static_cast<ShadowCastingMode>(castShadows & 3u));
        m_RenderData.SetReceiveShadows((receiveShadows & 1u) != 0);
        m_RenderData.SetDynamicOccludee((dynamicOccludee & 1u) != 0);
        m_RenderData.SetMotionVectorMode(motionVectors & 3u);
        m_RenderData.SetLightProbeUsage(lightProbeUsage & 3u);
        m_RenderData.SetReflectionProbeUsage(reflectionProbeUsage & 3u);
    }

    constexpr TransferMetaFlags kHiddenNotAnimatable = kMetaFlagNotAnimatable | kMetaFlagHiddenPart;
    transfer.Transfer(m_RenderData.lightmapIndex[kLightmapStatic], "m_LightmapIndex", kHiddenNotAnimatable);
    transfer.Transfer(m_RenderData.lightmapIndex[kLightmapDynamic], "m_LightmapIndexDynamic", kHiddenNotAnimatable);
    transfer.Transfer(m_RenderData.lightmapST[kLightmapStatic], "m_LightmapTilingOffset", kHiddenNotAnimatable | kMetaFlagVectorField);
    transfer.Transfer(m_RenderData.lightmapST[kLightmapDynamic], "m_LightmapTilingOffsetDynamic",
                      kHiddenNotAnimatable | kMetaFlagVectorField);

    // Materials are held as bare instance IDs but serialized as references, so they pass through a
    // temporary array. It is filled beforehand except when reading, where the data decides the
    // size.
    dynamic_array<MaterialReference> materials(kMemTempAlloc);
    if (!transfer.IsReading())
    {
        materials.resize_initialized(m_Materials.size(), MaterialReference{});
        for (size_t i = 0; i < m_Materials.size(); ++i)
            materials[i].instanceID = m_Materials[i];
    }
    transfer.Transfer(materials, "m_Materials");
    transfer.Align();
    if (transfer.IsReading())
    {
        m_Materials.resize_initialized(materials.size(), 0);
        for (size_t i = 0; i < materials.size(); ++i)
            m_Materials[i] = materials[i].instanceID;
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // A remap pass is not a reading pass, yet it changes the IDs in the temporary. Without
        // this copy the renderer would go on naming the old materials. The sizes match because the
        // temporary was filled from m_Materials.
        for (size_t i = 0; i < m_Materials.size(); ++i)
            m_Materials[i] = materials[i].instanceID;
    }

    // Copied back in every mode; when writing, this stores the same values again.
    StaticBatchInfoField batch{m_RenderData.staticBatchFirstSubMesh, m_RenderData.staticBatchSubMeshCount};
    transfer.Transfer(batch, "m_StaticBatchInfo", kMetaFlagHiddenPart);
    m_RenderData.staticBatchFirstSubMesh = batch.firstSubMesh;
    m_RenderData.staticBatchSubMeshCount = batch.subMeshCount;

    // The three IDs are wrapped as typed references for the transfer and taken back
    // unconditionally, so both reading and remapping reach the members.
    PPtr<Transform> batchRoot = PPtr<Transform>::FromInstanceID(m_StaticBatchRoot);
    transfer.Transfer(batchRoot, "m_StaticBatchRoot", kMetaFlagHiddenPart);
    m_StaticBatchRoot = batchRoot.GetInstanceID();
    PPtr<Transform> probeAnchor = PPtr<Transform>::FromInstanceID(m_ProbeAnchor);
    transfer.Transfer(probeAnchor, "m_ProbeAnchor");
    m_ProbeAnchor = probeAnchor.GetInstanceID();
    PPtr<GameObject> volumeOverride = PPtr<GameObject>::FromInstanceID(m_ProbeVolumeOverride);
    transfer.Transfer(volumeOverride, "m_LightProbeVolumeOverride");
    m_ProbeVolumeOverride = volumeOverride.GetInstanceID();
    transfer.Align();

    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHiddenNotAnimatable);
    transfer.Transfer(m_SortingLayerValue, "m_SortingLayer", kMetaFlagHiddenPart);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kMetaFlagHiddenPart);
    transfer.Align();
}

// Loaded data can hold a batch count larger than its material list, so the clamp is applied again
// here.
void Renderer::CheckConsistency()
{
    Component::CheckConsistency();
    ClampStaticBatchSubMeshCount();
}

// Leaves exactly one slot: a longer list is cut to its first entry and an empty one gets a slot
// with ID 0. In the scene the renderer is marked dirty even if the size was already right.
void Renderer::EnsureOneMaterialSlot()
{
    if (m_Materials.size() != 1)
        m_Materials.resize_initialized(1, 0);
    ClampStaticBatchSubMeshCount();
    if (IsInScene())
        GetRendererTransformSync().MarkRendererDirty(*this);
}

void Renderer::SupportedMessagesDidChange(uint32_t mask)
{
    (void)mask;
    // The mask argument is not used; the flag is worked out afresh from the mask the GameObject
    // holds.
    UpdateNodeFlagsFromMessages();
}

void Renderer::UpdateNodeFlagsFromMessages()
{
    if (IsInScene())
        GetRenderableScene().GetNode(m_SceneHandle).SetFlagBits(kSceneNodeWillRenderObject, HandlesWillRenderObject(m_GameObject));
}

void Renderer::Deactivate(DeactivateOperation reason)
{
    (void)reason;
    if (!IsInScene())
    {
        // Not being in the scene does not mean unknown to it: an add made during iteration is
        // still queued with a pointer to this renderer. Forgetting it keeps ApplyPendingChanges
        // from reaching a renderer that may be gone.
        if (RenderableScene* scene = GetRenderableScenePtr())
            scene->ForgetPendingRenderer(this);
    }
    else
        RemoveFromScene();
}

void Renderer::SetEnabled(bool value)
{
    m_Enabled = value;
    RefreshSceneMembership();
}

// A second switch beside m_Enabled. Both must be on, and the object active, for the renderer to
// have a node.
void Renderer::SetRenderable(bool renderable)
{
    m_Renderable = renderable;
    RefreshSceneMembership();
}

// The visible bit is set before the event and the message, so their receivers already see the new
// state. RemoveFromScene later reads this bit to decide whether BecameInvisible is due.
void Renderer::BecameVisible()
{
    m_RenderData.SetVisible(true);
    Object::InvokeEvent(this, kObjectEventBecameVisible);
    SendMessage(kOnBecameVisibleMessage, MessageData{});
}

// Mirrors BecameVisible with the notifications in opposite order: here the message goes out first
// and the event last.
void Renderer::BecameInvisible()
{
    m_RenderData.SetVisible(false);
    SendMessage(kOnBecameInvisibleMessage, MessageData{});
    Object::InvokeEvent(this, kObjectEventBecameInvisible);
}

int32_t Renderer::GetLayer() const { return m_GameObject != nullptr ? static_cast<int32_t>(m_GameObject->GetLayer()) : 0; }

// Maps a material slot to a submesh of the batched mesh. Slots past the batch's count share its
// last submesh. With first 4 and count 3, slot 1 gives 5 and slot 7 gives 2 + 4 = 6. With count 0
// nothing is clamped and only the first submesh is added.
int32_t Renderer::GetSubMeshForMaterial(int32_t index) const
{
    const int32_t count = m_RenderData.staticBatchSubMeshCount;
    return (count != 0 && index >= count ? count - 1 : index) + m_RenderData.staticBatchFirstSubMesh;
}

void Renderer::UpdateSceneRegistration(AwakeFromLoadMode awakeMode)
{
    Component::AwakeFromLoad(awakeMode);
    RefreshSceneMembership();
    UpdateSortingKey();
    // Transfer writes shadow mode and occludee straight into m_RenderData without telling the
    // node. A renderer that was already in the scene does not pass through AddToScene again, so
    // the node's copies are renewed here.
    if (IsInScene())
    {
        RenderableSceneNode& node = GetRenderableScene().GetNode(m_SceneHandle);
        node.SetShadowCastingMode(static_cast<ShadowCastingMode>(m_RenderData.GetShadowCastingMode()));
        node.dynamicOccludee = m_RenderData.GetDynamicOccludee() ? 1 : 0;
    }
}

// The one place that decides membership. It compares the wanted state with the present one and
// acts only on a difference, so calling it repeatedly while nothing changed does no harm. During
// scene iteration an add is merely queued and IsInScene stays false until the queue is applied.
void Renderer::RefreshSceneMembership()
{
    const bool belongs = m_Enabled && m_Renderable && m_GameObject != nullptr && m_GameObject->IsActiveInHierarchy();
    if (belongs)
    {
        if (!IsInScene())
            AddToScene();
    }
    else if (IsInScene())
        RemoveFromScene();
}

// Does the work of UpdateSceneRegistration without the base class's awake step, for a renderer
// that is already loaded.
void Renderer::RefreshSceneNode()
{
    RefreshSceneMembership();
    UpdateSortingKey();
    if (IsInScene())
    {
        RenderableSceneNode& node = GetRenderableScene().GetNode(m_SceneHandle);
        node.SetShadowCastingMode(static_cast<ShadowCastingMode>(m_RenderData.GetShadowCastingMode()));
        node.dynamicOccludee = m_RenderData.GetDynamicOccludee() ? 1 : 0;
    }
}

void Renderer::AddToScene()
{
    RenderableScene* scene = GetRenderableScenePtr();
    if (scene == nullptr)
        return;
    m_SceneHandle = scene->AddRenderer(this);
    // The scene is being iterated and has queued the add. None of the steps below may run yet, as
    // there is no node; ApplyPendingChanges evaluates the renderer again and they run then.
    if (m_SceneHandle == -1)
        return;
    {
        RenderableSceneNode& node = scene->GetNode(m_SceneHandle);
        node.SetFlagBits(kSceneNodeWillRenderObject, HandlesWillRenderObject(m_GameObject));
        node.SetShadowCastingMode(static_cast<ShadowCastingMode>(m_RenderData.GetShadowCastingMode()));
        node.dynamicOccludee = m_RenderData.GetDynamicOccludee() ? 1 : 0;
    }
    UpdateLODGroupInScene();
    // Clears a frame number left from an earlier stay in the scene, which UpdatePreviousTransforms
    // could otherwise take for a match.
    m_SyncFrame = -1;
    if (RendererTransformSync* sync = GetRendererTransformSyncPtr())
        sync->OnRendererAdded(*this);
    // Renderers are counted per GameObject, because parent-change interest belongs to the
    // transform they share. With two renderers on one object the count goes 1, 2 and only the
    // first switches interest on; on removal it goes 1, 0 and only the last switches it off.
    const InstanceID owner = m_GameObject != nullptr ? m_GameObject->GetInstanceID() : 0;
    if (RendererCountMap::Increment(owner) == 1)
        SetTransformParentingInterest(m_GameObject, true);
    OnAddedToScene();
    // Membership is tested and the node looked up again after OnAddedToScene, so the write does
    // not rely on the state from before that call.
    if (IsInScene() && m_GameObject != nullptr)
        scene->GetNode(m_SceneHandle).sceneCullingMask = m_GameObject->GetSceneCullingMask();
}

void Renderer::RemoveFromScene()
{
    // Transform sync is told first, while m_SceneHandle still names the node.
    if (RendererTransformSync* sync = GetRendererTransformSyncPtr())
        sync->OnRendererRemoved(*this);
    const bool wasVisible = m_RenderData.GetVisible();
    const int32_t handle = m_SceneHandle;
    if (RenderableScene* scene = GetRenderableScenePtr(); scene != nullptr && handle != -1)
        scene->RemoveNode(handle);
    // The handle is cleared before BecameInvisible, so code run by its message and event finds the
    // renderer already out of the scene. The visible bit was read earlier for the same decision. A
    // renderer that had no node sends nothing.
    m_SceneHandle = -1;
    if (wasVisible && handle != -1)
        BecameInvisible();
    const InstanceID owner = m_GameObject != nullptr ? m_GameObject->GetInstanceID() : 0;
    if (RendererCountMap::Decrement(owner) == 0)
        SetTransformParentingInterest(m_GameObject, false);
    OnRemovedFromScene();
}

// A negative count is taken as 0. New slots hold ID 0, and an unchanged count returns early
// without marking the renderer dirty.
void Renderer::SetMaterialCount(int32_t count)
{
    if (count < 0)
        count = 0;
    if (static_cast<size_t>(count) == m_Materials.size())
        return;
    m_Materials.resize_initialized(static_cast<size_t>(count), 0);
    ClampStaticBatchSubMeshCount();
    if (IsInScene())
        GetRendererTransformSync().MarkRendererDirty(*this);
}

// The argument may be the renderer's own list, already edited in place. The copy is then skipped,
// but the batch count must still be clamped to the new size.
void Renderer::SetMaterialArray(const dynamic_array<InstanceID>& ids)
{
    if (&ids != &m_Materials)
        m_Materials = ids;
    ClampStaticBatchSubMeshCount();
}

// Gives the renderer its own instance of a slot's material and puts the instance into the slot, so
// later calls start from it. A slot that is out of range, or whose ID does not resolve to a
// Material, is passed on as null. The edit mode argument has no effect.
Material* Renderer::GetInstantiatedMaterial(int32_t index, bool allowInEditMode)
{
    (void)allowInEditMode;
    Material* slotMaterial = nullptr;
    if (index >= 0 && index < GetMaterialCount())
    {
        Object* object = DereferenceInstanceID(m_Materials[static_cast<size_t>(index)]);
        slotMaterial = object != nullptr && object->IsDerivedFrom(&Material::s_TypeRecord) ? static_cast<Material*>(object) : nullptr;
    }
    Material* result = Material::GetInstantiatedMaterial(slotMaterial, this, false);
    // A negative index still returns a material but stores it nowhere. An index past the end grows
    // the list: index 3 with one slot gives four slots, and slots 1 and 2 hold ID 0.
    if (result != slotMaterial && index >= 0)
    {
        if (index >= GetMaterialCount())
            SetMaterialCount(index + 1);
        m_Materials[static_cast<size_t>(index)] = result != nullptr ? result->GetInstanceID() : 0;
    }
    return result;
}

// Keeps the batch from claiming more submeshes than there are materials: a count of 5 with 3
// materials becomes 3, while a smaller count stays. Code that resizes m_Materials calls this
// afterwards.
void Renderer::ClampStaticBatchSubMeshCount()
{
    const uint16_t materials = static_cast<uint16_t>(m_Materials.size());
    if (m_RenderData.staticBatchSubMeshCount > materials)
        m_RenderData.staticBatchSubMeshCount = materials;
}

// Both values are cut to 16 bits, so callers must stay within 65535. The count is not compared
// with the materials here.
void Renderer::SetStaticBatchInfo(uint32_t firstSubMesh, uint32_t subMeshCount)
{
    m_RenderData.staticBatchFirstSubMesh = static_cast<uint16_t>(firstSubMesh);
    m_RenderData.staticBatchSubMeshCount = static_cast<uint16_t>(subMeshCount);
}

void Renderer::ClearStaticBatchInfo()
{
    m_RenderData.staticBatchFirstSubMesh = 0;
    m_RenderData.staticBatchSubMeshCount = 0;
    // With the count at 0 GetRenderingTransform switches from the batch root to the object's own
    // transform, so the matrix and bounds must be computed anew. m_StaticBatchRoot keeps its value
    // but is ignored from now on.
    if (IsInScene())
        GetRendererTransformSync().MarkRendererDirty(*this);
}

// Picks the transform the mesh is drawn with. Unbatched renderers use their own. Batched ones use
// the batch root, or the shared identity transform when the root is unset, gone or not a
// Transform. The result can be null, which the matrix getters answer with identity.
Transform* Renderer::GetRenderingTransform() const
{
    if (m_RenderData.staticBatchSubMeshCount == 0)
        return m_GameObject != nullptr ? m_GameObject->QueryTransform() : nullptr;
    if (m_StaticBatchRoot != 0)
    {
        Object* root = FindInInstanceIDMap(m_StaticBatchRoot, false);
        if (root != nullptr && root->IsDerivedFrom(&Transform::s_TypeRecord))
            return static_cast<Transform*>(root);
    }
    return GetIdentityTransform();
}

Matrix4x4f Renderer::GetLocalToWorldMatrix() const
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    if (Transform* transform = GetRenderingTransform())
        matrix = transform->GetLocalToWorldMatrix();
    return matrix;
}

Matrix4x4f Renderer::GetWorldToLocalMatrix() const
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    if (Transform* transform = GetRenderingTransform())
        matrix = transform->GetWorldToLocalMatrix();
    return matrix;
}

// Skips the write when all four components compare equal. The comparison is exact, so a NaN
// component counts as a change every time. Masking with 1 confines the index to the static and
// dynamic entries.
void Renderer::SetLightmapSTChecked(const Vector4f& scaleOffset, int32_t which)
{
    const Vector4f& stored = m_RenderData.lightmapST[which & 1];
    if (stored.x == scaleOffset.x && stored.y == scaleOffset.y && stored.z == scaleOffset.z && stored.w == scaleOffset.w)
        return;
    SetLightmapST(scaleOffset, which);
}

// The renderer's value is stored even outside the scene, where AddToScene copies it to the node
// later. Inside it the node must change at once, since culling reads that copy.
void Renderer::SetShadowCastingMode(ShadowCastingMode mode)
{
    m_RenderData.SetShadowCastingMode(mode);
    if (IsInScene())
        GetRenderableScene().GetNode(m_SceneHandle).SetShadowCastingMode(mode);
}

void Renderer::SetDynamicOccludee(bool on)
{
    m_RenderData.SetDynamicOccludee(on);
    if (IsInScene())
        GetRenderableScene().GetNode(m_SceneHandle).dynamicOccludee = on ? 1 : 0;
}

// A valid probe anchor wins; otherwise the centre of the world bounds is used.
Vector3f Renderer::GetLightProbeSamplePosition()
{
    if (m_ProbeAnchor != 0)
    {
        Object* anchor = DereferenceInstanceID(m_ProbeAnchor);
        if (anchor != nullptr && anchor->IsDerivedFrom(&Transform::s_TypeRecord))
            return static_cast<Transform*>(anchor)->GetPosition();
    }
    // The cached bounds may lag behind the transform, so they are synced before being read.
    SyncTransformInfo();
    const AABB& bounds = m_RenderData.worldAABB;
    const Vector3f& c = bounds.GetCenter();
    const Vector3f& e = bounds.GetExtent();
    // Extents are tested as well as the centre: bounds with an infinite size have no usable middle
    // even if the centre looks finite. The origin is returned instead.
    for (float value : {c.x, c.y, c.z, e.x, e.y, e.z})
    {
        if (!std::isfinite(value))
            return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return c;
}

// Packs layer and order into one unsigned number that sorts by layer first. Adding 0x8000 moves
// the signed 16-bit range to 0..65535, so negative values sort below positive ones. Layer 0 with
// order 0 gives 0x80008000, order -1 gives 0x80007FFF, and layer 1 with the lowest order, -32768,
// gives 0x80010000, still above everything in layer 0.
uint32_t Renderer::ComputeSortingKey(int32_t layerValue, int32_t order)
{
    return (static_cast<uint32_t>(layerValue + 0x8000) << 16) | (static_cast<uint32_t>(order + 0x8000) & 0xFFFFu);
}

void Renderer::UpdateSortingKey()
{
    m_RenderData.sortingKey = ComputeSortingKey(m_SortingLayerValue, m_SortingOrder);
    // A renderer inside a sorting group also affects the group's ordering, so the group is
    // refreshed after the key changes.
    if (GetSortingGroupID(0) != kSortingGroupNone)
        RefreshSortingGroup();
}

// Takes a unique ID but stores the layer's value, which is what the sorting key is built from. An
// unknown ID, or a missing tag manager, logs an error and leaves the old layer in place.
void Renderer::SetSortingLayerID(int32_t id)
{
    TagManager* tags = GetTagManager();
    if (tags == nullptr || !tags->IsSortingLayerIDValid(static_cast<uint32_t>(id)))
    {
        MORIX_LOG_ERROR("%s", "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).");
        return;
    }
    m_SortingLayerValue = static_cast<int16_t>(tags->GetSortingLayerValueFromID(static_cast<uint32_t>(id)));
    UpdateSortingKey();
}

void Renderer::SetSortingLayerName(const String& name)
{
    TagManager* tags = GetTagManager();
    // Without a tag manager this passes 0, which SetSortingLayerID rejects with its error message.
    SetSortingLayerID(tags != nullptr ? static_cast<int32_t>(tags->GetSortingLayerIDFromName(name)) : 0);
}

// Looked up from the stored layer value each time, not read from m_SortingLayerID; 0 without a tag
// manager.
int32_t Renderer::GetSortingLayerID() const
{
    TagManager* tags = GetTagManager();
    return tags != nullptr ? static_cast<int32_t>(tags->GetSortingLayerIDFromValue(m_SortingLayerValue)) : 0;
}

String Renderer::GetSortingLayerName() const
{
    TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->GetSortingLayerNameFromValue(m_SortingLayerValue) : String();
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    UpdateSortingKey();
}

// Copy on write. Other holders of a reference go on reading the old contents, so a shared block is
// replaced by a private copy before anyone may change it. The local is a reference to the member
// pointer, so assigning it updates m_RenderData. The returned block is valid until it is released
// or replaced.
ShaderPropertyStore& Renderer::GetWritablePropertyBlock()
{
    ShaderPropertyStore*& block = m_RenderData.propertyBlock;
    if (block == nullptr)
        block = ShaderPropertyStore::Create(GetMemoryLabel());
    else if (block->GetRefCount() != 1)
    {
        ShaderPropertyStore* copy = ShaderPropertyStore::CopyConstruct(block->GetLabel(), *block);
        // Gives up only this renderer's reference; the copy is made first, while the old block is
        // certain to exist.
        block->Release();
        block = copy;
    }
    return *block;
}

void Renderer::SetPropertyBlock(const ShaderPropertyStore& source)
{
    ShaderPropertyStore* block = m_RenderData.propertyBlock;
    // Equal content and layout hashes count as the same block, which saves the copy and the
    // possible split from other holders. Passing the renderer's own block is also a no-op.
    if (block == &source || (block != nullptr && block->GetContentHash() == source.GetContentHash() && block->GetLayoutHash() == source.GetLayoutHash()))
        return;
    GetWritablePropertyBlock().CopyFrom(source);
}

void Renderer::ReleasePropertyBlock()
{
    ShaderPropertyStore* block = m_RenderData.propertyBlock;
    // The member is cleared before the release, so it does not point at a block that may just have
    // been freed.
    m_RenderData.propertyBlock = nullptr;
    if (block != nullptr)
        block->Release();
}

void Renderer::MarkBoundsDirty()
{
    if (IsInScene())
    {
        if (RendererTransformSync* sync = GetRendererTransformSyncPtr())
            sync->MarkRendererDirty(*this);
    }
}

// Brings the cached matrices and bounds up to date for this one renderer. Before start-up or after
// clean-up the sync object or the scene is missing, and the cached values stay as they are.
void Renderer::SyncTransformInfo()
{
    RendererTransformSync* sync = GetRendererTransformSyncPtr();
    RenderableScene* scene = GetRenderableScenePtr();
    if (sync != nullptr && scene != nullptr)
        sync->SyncRenderer(*this, *scene);
}

// Returns a reference into the renderer, so its contents change with later syncs; the two bounds
// getters below return copies.
const RendererRenderData& Renderer::GetTransformInfo()
{
    SyncTransformInfo();
    return m_RenderData;
}

AABB Renderer::GetWorldAABB()
{
    SyncTransformInfo();
    return m_RenderData.worldAABB;
}

AABB Renderer::GetLocalAABB()
{
    SyncTransformInfo();
    return m_RenderData.localAABB;
}

void Renderer::GetLODGroupInfo(int32_t& outIndex, uint8_t& outMask) const
{
    if (m_LODGroup != nullptr)
    {
        m_LODGroup->GetLODGroupIndexAndMask(*this, outIndex, outMask);
        return;
    }
    outIndex = -1;
    outMask = 0;
}

// The node's group index is unsigned, so a renderer without a group cannot store -1. It gets index
// 0 together with mask 0, and the mask must be cleared with it.
void Renderer::UpdateLODGroupInScene()
{
    if (!IsInScene())
        return;
    RenderableSceneNode& node = GetRenderableScene().GetNode(m_SceneHandle);
    int32_t index = -1;
    uint8_t mask = 0;
    GetLODGroupInfo(index, mask);
    node.lodDataSetIndex = 0;
    node.SetLODGroupIndex(index < 0 ? 0u : static_cast<uint32_t>(index));
    node.lodMask = index < 0 ? 0 : mask;
}

void Renderer::RemoveFromLODGroup()
{
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveRenderer(*this);
    m_LODGroup = nullptr;
}

namespace
{
// Adds the offset to an index below the reserved ones.
void OffsetLightmapIndex(Renderer& renderer, int32_t which, int32_t offset)
{
    uint16_t& index = renderer.GetRenderData().lightmapIndex[which];
    // An index of 2 with an offset of 5 becomes 7. Values from the first reserved one upward stay
    // as they are, because they do not number a lightmap in the list.
    if (offset != 0 && index < kFirstReservedLightmapIndex)
        index = static_cast<uint16_t>(index + offset);
}

// Moves an index at or past the shift's first index by its delta.
void ShiftLightmapIndex(Renderer& renderer, int32_t which, int64_t shift)
{
    if (shift == kNoLightmapShift)
        return;
    // The shift packs two signed 32-bit numbers: the first affected index in the low half and the
    // delta in the high half. With first 4 and delta -2, index 5 becomes 3 and index 3 stays. The
    // unsigned steps keep the sign of each half from leaking into the other.
    const int32_t first = static_cast<int32_t>(static_cast<uint32_t>(shift));
    const int32_t delta = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(shift) >> 32));
    uint16_t& index = renderer.GetRenderData().lightmapIndex[which];
    if (index >= kFirstReservedLightmapIndex || index < first)
        return;
    index = static_cast<uint16_t>(index + delta);
}

// The renderers a scene merged into the current lightmap settings brought.
void OffsetMergedRendererLightmaps(const InstanceID* loadedObjects, size_t count, int32_t lightmapOffset, int32_t atlasOffset)
{
    for (size_t i = 0; i < count; ++i)
    {
        Object* object = FindInInstanceIDMap(loadedObjects[i], false);
        // The list holds every kind of loaded object, so IDs that no longer resolve and objects
        // that are not renderers are passed over.
        if (object == nullptr || !object->IsDerivedFrom(Renderer::GetStaticTypeRecord()))
            continue;
        Renderer& renderer = static_cast<Renderer&>(*object);
        OffsetLightmapIndex(renderer, kLightmapStatic, lightmapOffset);
        OffsetLightmapIndex(renderer, kLightmapDynamic, atlasOffset);
    }
}

void ShiftSceneRendererLightmaps(int64_t staticShift, int64_t realtimeShift)
{
    dynamic_array<Object*> renderers(kMemTempAlloc);
    CollectSceneRenderers(renderers);
    // No type test is needed before the cast, since the collection asks for the Renderer type
    // only.
    for (Object* object : renderers)
    {
        Renderer& renderer = static_cast<Renderer&>(*object);
        ShiftLightmapIndex(renderer, kLightmapStatic, staticShift);
        ShiftLightmapIndex(renderer, kLightmapDynamic, realtimeShift);
    }
}
} // namespace

void CollectSceneRenderers(dynamic_array<Object*>& renderers) { CollectSceneObjectsOfType(Renderer::GetStaticTypeRecord(), renderers); }

// Adds the renderer's own scale and offset to the record's when it has one; a null renderer gives
// the result of the record alone.
Vector4f ComputeDynamicLightmapST(const RendererCore* renderer, const EnlightenRendererInformation& record)
{
    if (renderer == nullptr || !renderer->HasOwnLightmapScaleOffset())
        return ComputeDynamicLightmapST(record, nullptr);
    return ComputeDynamicLightmapST(record, &renderer->GetOwnDynamicLightmapST());
}

// The count map is made first and destroyed last in ShutdownClass, because AddToScene and
// RemoveFromScene count in it.
void Renderer::InitializeClass()
{
    RendererCountMap::Create();
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(&Renderer::s_TypeRecord, kOnLayersChangedMessage, &HandleLayersChanged, nullptr);
    table.RegisterHandler(&Renderer::s_TypeRecord, kOnCullSceneChangedMessage, &HandleCullSceneChanged, nullptr);
    RegisterRendererAnimationBindings();
    // The test for -1 prevents a second registration if this runs again. Without a dispatch the
    // handle stays -1 and parent changes are not followed.
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr(); dispatch != nullptr && s_ParentingSystem == -1)
        s_ParentingSystem = dispatch->RegisterSystem(kHierarchyChangeParentChanged, &OnParentingChanged);
    LightmapIndexChangeLists& lightmaps = GetLightmapIndexChangeLists();
    lightmaps.sceneMerged.RegisterUnique(&OffsetMergedRendererLightmaps);
    lightmaps.sceneRemoved.RegisterUnique(&ShiftSceneRendererLightmaps);
}

// Makes the hidden object whose transform stands in for batches without a root. If creation fails
// the ID stays 0, and the matrix getters fall back to a plain identity matrix.
void Renderer::PostInitializeClass()
{
    GameObject* gameObject =
        CreateGameObjectWithHideFlags("InternalIdentityTransform", true, kIdentityTransformHideFlags, "Transform", nullptr);
    if (gameObject == nullptr)
        return;
    gameObject->SetHideFlags(kIdentityTransformHideFlags);
    if (Transform* transform = gameObject->QueryTransform())
        s_IdentityTransform = transform->GetInstanceID();
}

void Renderer::ShutdownClass()
{
    // The hidden holder of the identity transform goes with the class that made it.
    if (Transform* identity = GetIdentityTransform())
        DestroyObjectImmediate(&identity->GetGameObject(), true);
    s_IdentityTransform = 0;
    LightmapIndexChangeLists& lightmaps = GetLightmapIndexChangeLists();
    lightmaps.sceneRemoved.Unregister(&ShiftSceneRendererLightmaps);
    lightmaps.sceneMerged.Unregister(&OffsetMergedRendererLightmaps);
    UnregisterRendererAnimationBindings();
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->UnregisterSystem(s_ParentingSystem);
    // Back to the unregistered state, so a later InitializeClass can register again.
    s_ParentingSystem = -1;
    RendererCountMap::Destroy();
}

// Looks the object up by ID on each call and checks its type, so the result is null before
// start-up, after shutdown or once the object has been destroyed.
Transform* Renderer::GetIdentityTransform()
{
    if (s_IdentityTransform == 0)
        return nullptr;
    Object* object = FindInInstanceIDMap(s_IdentityTransform, false);
    return object != nullptr && object->IsDerivedFrom(&Transform::s_TypeRecord) ? static_cast<Transform*>(object) : nullptr;
}

MORIX_IMPLEMENT_TYPE_RECORD(Renderer);
MORIX_IMPLEMENT_OBJECT_TRANSFER(Renderer);

// Registered as abstract: only derived renderer types are instantiated, and they share the
// class-wide state set up by the three hooks.
void RegisterClass_Renderer()
{
    RegisterClass<Renderer>({.className = "Renderer",
                             .classID = 25,
                             .base = &Component::s_TypeRecord,
                             .flags = kClassAbstract,
                             .initializeClass = &Renderer::InitializeClass,
                             .postInitializeClass = &Renderer::PostInitializeClass,
                             .cleanupClass = &Renderer::ShutdownClass});
}
MORIX_REGISTER_CORE_CLASS(Renderer);
} // namespace morix
