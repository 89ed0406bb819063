#pragma once
// Canvas (class 223): turns a subtree of RectTransforms into drawable UI. A canvas with no
// canvas among its transform ancestors is a root; one below another canvas is nested and
// draws as part of its parent unless it overrides sorting, in which case it sits in the root
// list (keeping its parent for mode, camera, display and scale). The root decides how the
// tree is drawn: overlay in display pixels (0), in front of one camera (1), or in the world (2).
//
// While active and enabled a canvas is in the canvas manager's root list or in exactly one
// parent's nested list; it keeps that place current from three sources: re-parenting (the
// hierarchy-change callback), "OnCanvasHierarchyChanged" (a canvas above was enabled,
// disabled or is going) and the consistency check.
//
// Stored form, version 3, after Behaviour's fields: "m_RenderMode", "m_Camera",
// "m_PlaneDistance", "m_PixelPerfect", "m_ReceivesEvents", "m_OverrideSorting",
// "m_OverridePixelPerfect", "m_SortingBucketNormalizedSize",
// "m_AdditionalShaderChannelsFlag", align, "m_SortingLayerID", "m_SortingOrder" (SInt16),
// "m_TargetDisplay" (SInt8), no final align. Read through a stored tree of version 2 or lower,
// the shader channel flags become 25.
//
// Hostile values are kept as stored but read safely: a render mode outside 0..2 counts as
// world, a non-finite bucket size as 0 and a non-finite plane distance as 100.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"
#include "Modules/UI/Batching/RenderElement.h"
#include "Modules/UI/Canvas/CanvasInstructionList.h"

namespace morix
{
class RectTransform;
class Transform;

enum CanvasRenderMode : int32_t
{
    kRenderModeOverlay = 0,
    kRenderModeCamera = 1,
    kRenderModeWorld = 2,
};

class Canvas final : public Behaviour
{
public:
    static constexpr int32_t kClassID = 223;
    static constexpr int32_t kClassVersion = 3;
    // The channel flags old data reads as: second texture coordinate, normal and tangent.
    static constexpr int32_t kLegacyShaderChannels = 25;

    explicit Canvas(MemoryLabel label);
    ~Canvas() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void CleanupClass();
    // The handles of the three transform systems (-1 when registration failed).
    static int32_t GetTransformChangeSystem() { return s_ChangeSystem; }
    static int32_t GetSiblingOrderSystem() { return s_SiblingSystem; }
    static int32_t GetHierarchySystem() { return s_HierarchySystem; }

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;
    void WillDestroyComponent() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Releases the batch data and sets the canvas dirty.
    void ResetBatches();

    // ---- Structure
    void UpdateParentCanvas();
    void OnCanvasHierarchyChanged();
    static void OnTransformHierarchyChanged(const TransformHierarchyHandle* handles, uint32_t count);
    void AddNestedCanvas(Canvas* child);
    void RemoveNestedCanvas(Canvas* child);
    void UpdateCanvasMatrix();
    void OnOverrideSortingChanged();
    // Both dirty bits.
    void SetDirty() { m_InstructionList.SetDirty(kCanvasDirtyAll); }
    void SetHierarchyBoundsDirty();
    const MinMaxAABB& GetHierarchyBounds();
    const MinMaxAABB& GetSortingCanvasBounds();

    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    const dynamic_array<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    Canvas* GetRootCanvas();
    const Canvas* GetRootCanvas() const;
    // The nearest canvas from this one up that overrides sorting, else the root.
    Canvas* GetSortingCanvas();
    const Canvas* GetSortingCanvas() const;
    // The nearest canvas from this one up that overrides pixel perfection, else the root.
    Canvas* GetPixelPerfectCanvas();
    bool IsActiveAndEnabled() const;
    bool IsGameObjectDestroying() const { return m_GameObjectDestroying; }

    // ---- Frame update
    // Rect (when asked), matrices, inherited alpha, the renderers' transform changes, the
    // hierarchy order, the dirty renderers and the batches; then the nested canvases in order.
    void UpdateBatches(bool updateRect);
    // The canvas matrices of every canvas whose transform moved, when this one did.
    void SyncCanvasMatrices();
    // The groups' alpha from this canvas up to its parent canvas, times the parent's.
    float GetInheritedAlpha();
    // The inherited alpha of the last update.
    float GetLastInheritedAlpha() const { return m_InheritedAlpha; }
    // The minimum sort cell: the rectangle's larger side times the bucket size, at least 1 (120
    // without a RectTransform).
    int32_t GetSortingGridSize() const;
    // ---- Drawing (Rendering/CanvasRendering.cpp draws the batches)
    // The size of the display the canvas draws on.
    Vector2f GetOwnDisplaySize() const;
    // The renderers of this frame that draw this canvas's buffers.
    CanvasRendererList& GetIntermediateRenderers() { return m_IntermediateRenderers; }

    // Rebuilds the instruction list in hierarchy order when its order is dirty.
    void UpdateHierarchyOrder();
    // Numbers the slots' absolute depths, nested canvases in their places, from running on.
    void AssignInstructionIndices(int32_t& running);

    // ---- Placement of a root canvas
    void UpdateCanvasRectTransform(bool alignWithCamera);
    void AlignWithCamera();
    static Vector2f GetDisplaySize(int32_t displayIndex);
    Rectf GetPixelRect() const;
    RectTransform* GetRectTransform() const;

    // ---- Properties (the scripting calls reach these)
    // The root's mode; camera counts as overlay unless the camera resolves; outside 0..2 is world.
    int32_t GetRenderMode() const;
    // Scripts may pass any number; one outside 0..2 is stored and counts as world.
    void SetRenderMode(int32_t value);
    int32_t GetStoredRenderMode() const { return m_RenderMode; }
    Camera* GetCamera() const;
    InstanceID GetCameraInstanceID() const;
    void SetCamera(Camera* camera);
    float GetScaleFactor() const;
    void SetScaleFactor(float value);
    float GetReferencePixelsPerUnit() const;
    void SetReferencePixelsPerUnit(float value);
    bool GetPixelPerfect() const;
    void SetPixelPerfect(bool value);
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    void SetOverridePixelPerfect(bool value);
    // The stored value, or 100 when it is not finite.
    float GetPlaneDistance() const;
    void SetPlaneDistance(float value);
    // Position in the root list; the list's size when absent.
    int32_t GetRenderOrder() const;
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    void SetOverrideSorting(bool value);
    int16_t GetSortingOrder() const;
    // Clamped into the 16-bit range.
    void SetSortingOrder(int32_t order);
    int16_t GetOwnSortingOrder() const { return m_SortingOrder; }
    int32_t GetSortingLayerID() const;
    void SetSortingLayerID(int32_t id);
    String GetSortingLayerName() const;
    void SetSortingLayerName(const String& name);
    int16_t GetCachedSortingLayerValue() const { return m_CachedSortingLayerValue; }
    int32_t GetTargetDisplay() const;
    void SetTargetDisplay(int32_t display);
    int32_t GetAdditionalShaderChannels() const { return m_AdditionalShaderChannelsFlag; }
    void SetAdditionalShaderChannels(int32_t channels);
    // The root's bucket size, 0 (or a non-finite value) read as 0.1.
    float GetSortingBucketNormalizedSize() const;
    void SetSortingBucketNormalizedSize(float value);
    // The stored bucket size, as the stored form holds it.
    float GetStoredSortingBucketSize() const { return m_SortingBucketNormalizedSize; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }
    void SetReceivesEvents(bool value) { m_ReceivesEvents = value; }
    float GetNestedOrder() const { return m_NestedOrder; }
    void SetNestedOrder(float order) { m_NestedOrder = order; }

    CanvasInstructionList& GetInstructionList() { return m_InstructionList; }
    const CanvasInstructionList& GetInstructionList() const { return m_InstructionList; }
    bool IsHierarchyBoundsDirty() const { return m_HierarchyBoundsDirty; }
    CanvasBatchOutput& GetBatchData() { return m_BatchData; }
    const CanvasBatchOutput& GetBatchData() const { return m_BatchData; }

private:
    // Tells this frame's batch renderers the buffers go, then releases the batch data.
    void ReleaseBatchData();
    void CollectInstructions(Transform& transform, int32_t& counter);
    void AppendNestedPlaceholder(Canvas& nested);
    void ScheduleBatches();
    void RefreshCachedSortingLayerValue();
    void SendDimensionsChanged();
    void BroadcastHierarchyChanged();
    void SetTransformInterest(bool on);
    void SortRootsIfOverlay();
    int32_t SafeStoredMode() const;
    bool HasResolvedCamera() const;

    // Stored.
    int32_t m_RenderMode;
    PPtr<Camera> m_Camera;
    float m_PlaneDistance;
    bool m_PixelPerfect;
    bool m_ReceivesEvents;
    bool m_OverrideSorting;
    bool m_OverridePixelPerfect;
    float m_SortingBucketNormalizedSize;
    int32_t m_AdditionalShaderChannelsFlag;
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int8_t m_TargetDisplay;

    // Runtime.
    float m_ScaleFactor;
    float m_ReferencePixelsPerUnit;
    Canvas* m_ParentCanvas;
    dynamic_array<Canvas*> m_NestedCanvases;
    float m_NestedOrder;
    float m_InheritedAlpha;
    CanvasInstructionList m_InstructionList;
    CanvasBatchOutput m_BatchData;
    CanvasRendererList m_IntermediateRenderers;
    MinMaxAABB m_HierarchyBounds;
    bool m_HierarchyBoundsDirty;
    bool m_GameObjectDestroying;
    bool m_TransformInterest;
    float m_CachedPlaneDistance;
    bool m_CachedPixelPerfect;
    bool m_CachedOverrideSorting;
    float m_CachedSortingBucketSize;
    int16_t m_CachedSortingLayerValue;

    static int32_t s_ChangeSystem;
    static int32_t s_SiblingSystem;
    static int32_t s_HierarchySystem;
};

// Whether a comes before b in the root list: overlay, camera, world; overlay by the sorting
// canvases' orders, camera by larger plane distance; then the smaller instance ID.
bool RootCanvasLess(const Canvas* a, const Canvas* b);
// Whether a comes before b among nested canvases: sorting layer (not on overlay canvases),
// sorting order, then the place in the parent's hierarchy walk (unplaced ones last).
bool NestedCanvasLess(const Canvas* a, const Canvas* b);

void RegisterClass_Canvas();
} // namespace morix
