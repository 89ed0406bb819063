#pragma once
// Renderer (class 25, abstract): the base component of everything that draws. It keeps its own
// "m_Enabled" (it is a Component, not a Behaviour), embeds the RendererCore that culling and
// node building see, owns the saved settings (materials, lightmaps, probe usage, shadow and
// motion-vector modes, sorting, static-batch range) and keeps the renderable scene in step:
// the renderer owns a scene node exactly while it is enabled, renderable and its game object
// is active in the hierarchy, and every change of one of the three refreshes membership.
// Setters store the field and touch the node only while the renderer is in the scene.
//
// Threads: main thread only. Render nodes copy what they need, so node jobs never read the
// fields written here between frames.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Strings/String.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"

namespace morix
{
class Renderer;
struct EnlightenRendererInformation;
class Material;
class Transform;

// The LOD group a renderer is listed in, as the renderer sees it (the LOD groups sit above the
// renderers): the group links itself (Renderer::SetLODGroup) when it registers its renderers,
// gives the renderer its LOD index and level mask when the renderer enters the scene, and
// hears from the renderer before the renderer is destroyed.
class RendererLODGroupLink
{
public:
    virtual void GetLODGroupIndexAndMask(const Renderer& renderer, int32_t& outIndex, uint8_t& outMask) const = 0;
    virtual void RemoveRenderer(Renderer& renderer) = 0;

protected:
    ~RendererLODGroupLink() = default;
};

class Renderer : public Component, public RendererCore
{
public:
    Renderer(RendererType type, MemoryLabel label);
    // Pure: only the concrete renderer classes are made.
    ~Renderer() override = 0;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The enclosing Renderer of a core of types 1 to 10; null otherwise.
    static Renderer* FromCore(RendererCore* core);
    static const Renderer* FromCore(const RendererCore* core);

    // Object and Component operations.
    void CleanupBeforeDestroy() override { RemoveFromLODGroup(); }
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override { UpdateSceneRegistration(awakeMode); }
    void CheckConsistency() override;
    // The second reset hook: exactly one (empty) material slot.
    void ResetDefaults() override { EnsureOneMaterialSlot(); }
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(DeactivateOperation reason) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool value) override;

    // RendererCore operations.
    void BecameVisible() override;
    void BecameInvisible() override;
    int32_t GetLayer() const override;
    int32_t GetMaterialCount() const override { return static_cast<int32_t>(m_Materials.size()); }
    int32_t GetMaterialID(int32_t index) const override { return m_Materials[static_cast<size_t>(index)]; }
    int32_t GetSubMeshForMaterial(int32_t index) const override;

    // Hooks of the subclasses.
    virtual void OnAddedToScene() {}
    virtual void OnRemovedFromScene() {}
    virtual void SetRenderable(bool renderable);
    virtual void UpdateSortingKey();

    // Scene membership.
    void UpdateSceneRegistration(AwakeFromLoadMode awakeMode);
    void RefreshSceneMembership();
    // RefreshSceneMembership, then the sorting key and the node's shadow and occludee copies.
    void RefreshSceneNode();
    bool IsInScene() const { return m_SceneHandle != -1; }
    int32_t GetSceneHandle() const { return m_SceneHandle; }
    // For prefetching ahead of GetSceneHandle in long passes.
    const int32_t* GetSceneHandleAddress() const { return &m_SceneHandle; }
    // The scene moved this renderer's node (removal by swap).
    void SetSceneHandleInternal(int32_t handle) { m_SceneHandle = handle; }
    bool IsVisibleInScene() const { return m_RenderData.GetVisible() && m_SceneHandle != -1; }
    bool GetRenderable() const { return m_Renderable; }

    // Materials.
    void SetMaterialCount(int32_t count);
    void SetMaterialID(int32_t index, InstanceID instanceID) { m_Materials[static_cast<size_t>(index)] = instanceID; }
    void SetMaterialArray(const dynamic_array<InstanceID>& ids);
    const dynamic_array<InstanceID>& GetMaterialArray() const { return m_Materials; }
    void ClampStaticBatchSubMeshCount();
    void EnsureOneMaterialSlot();
    // This renderer's own copy of the slot's material (made on first use and stored in the
    // slot, growing the array when index is past it); an empty slot copies the default.
    Material* GetInstantiatedMaterial(int32_t index, bool allowInEditMode);

    // Static batching.
    void SetStaticBatchInfo(uint32_t firstSubMesh, uint32_t subMeshCount);
    void ClearStaticBatchInfo();
    bool IsStaticBatched() const { return m_RenderData.staticBatchSubMeshCount != 0; }
    InstanceID GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(InstanceID root) { m_StaticBatchRoot = root; }
    // The game object's Transform unless static-batched; then the batch root (loaded objects
    // only), or the identity transform when the root is 0, unloaded or missing.
    Transform* GetRenderingTransform() const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;

    // Lightmaps (which: kLightmapStatic or kLightmapDynamic). The scale-offset is stored only
    // when it differs.
    void SetLightmapIndexChecked(int32_t value, int32_t which) { SetLightmapIndex(value, which); }
    void SetLightmapSTChecked(const Vector4f& scaleOffset, int32_t which);

    // Shadow, probe and motion-vector settings.
    void SetShadowCastingMode(ShadowCastingMode mode);
    uint32_t GetShadowCastingMode() const { return m_RenderData.GetShadowCastingMode(); }
    void SetDynamicOccludee(bool on);
    void SetMotionVectorGenerationMode(uint32_t mode) { m_RenderData.SetMotionVectorMode(mode); }
    void SetReceiveShadows(bool on) { m_RenderData.SetReceiveShadows(on); }
    void SetLightProbeUsage(uint32_t usage) { m_RenderData.SetLightProbeUsage(usage); }
    void SetReflectionProbeUsage(uint32_t usage) { m_RenderData.SetReflectionProbeUsage(usage); }
    // The anchor's world position; else the centre of the up-to-date world bounds, or the
    // origin when they are not finite.
    Vector3f GetLightProbeSamplePosition();

    // Sorting.
    void SetSortingLayerID(int32_t id);
    void SetSortingLayerName(const String& name);
    int32_t GetSortingLayerID() const;
    String GetSortingLayerName() const;
    void SetSortingOrder(int16_t order);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    int16_t GetSortingLayerValue() const { return m_SortingLayerValue; }
    // The key from a layer value and an order.
    static uint32_t ComputeSortingKey(int32_t layerValue, int32_t order);
    // After the sorting keys changed while an entry belongs to a group: the group of entry 0 (or
    // the nearest active group above) sorts again; without one every entry leaves its group.
    void RefreshSortingGroup();
    // Every sort entry's group set to none (the transform's parent changed).
    void ClearSortingGroup();

    // Property block (copy on write; the block is a reference-counted ShaderPropertyStore).
    ShaderPropertyStore& GetWritablePropertyBlock();
    void SetPropertyBlock(const ShaderPropertyStore& source);
    void ClearPropertyBlock() { ReleasePropertyBlock(); }
    void ReleasePropertyBlock();
    const ShaderPropertyStore* GetPropertyBlock() const { return m_RenderData.propertyBlock; }

    // Bounds and transform record, brought up to date through the transform sync first.
    void MarkBoundsDirty();
    void SyncTransformInfo();
    const RendererRenderData& GetTransformInfo();
    AABB GetWorldAABB();
    AABB GetLocalAABB();

    // LOD groups: the linked group's index and the mask of its LODs that list this renderer
    // (-1 and 0 without a group); RemoveFromLODGroup unlinks before destruction.
    void GetLODGroupInfo(int32_t& outIndex, uint8_t& outMask) const;
    void UpdateLODGroupInScene();
    void RemoveFromLODGroup();
    RendererLODGroupLink* GetLODGroup() const { return m_LODGroup; }
    // The group's side of linking; the group keeps its own list.
    void SetLODGroup(RendererLODGroupLink* group) { m_LODGroup = group; }

    static void InitializeClass();
    static void PostInitializeClass();
    static void ShutdownClass();
    // The hidden "InternalIdentityTransform"; null before post-initialisation.
    static Transform* GetIdentityTransform();

protected:
    void AddToScene();
    void RemoveFromScene();
    void UpdateNodeFlagsFromMessages();

    dynamic_array<InstanceID> m_Materials;
    int32_t m_SceneHandle = -1;
    InstanceID m_StaticBatchRoot = 0;
    RendererLODGroupLink* m_LODGroup = nullptr;
    bool m_Enabled = true;
    bool m_Renderable = true;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayerValue = 0;
};

// Appends every loaded renderer that belongs to a scene (not persistent, so no asset).
void CollectSceneRenderers(dynamic_array<Object*>& renderers);
// The renderer's (or null's) dynamic lightmap scale-offset within its realtime GI system: its
// own scale-offset counts only when it carries one.
Vector4f ComputeDynamicLightmapST(const RendererCore* renderer, const EnlightenRendererInformation& record);

// Class 25, "Renderer", abstract. Main thread, before type indices are assigned.
void RegisterClass_Renderer();
} // namespace morix
