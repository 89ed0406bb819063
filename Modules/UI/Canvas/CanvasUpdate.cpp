// The canvas's frame update: matrices, inherited alpha, the renderers' pending transform changes,
// the instruction list rebuilt in hierarchy order when its order is dirty, the dirty renderers
// synced, then the batches; nested canvases after their parent's own work.

#include "Modules/UI/Canvas/Canvas.h"

#include <algorithm>
#include <cmath>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Modules/UI/Batching/CanvasJobs.h"
#include "Modules/UI/Canvas/CanvasGroup.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Modules/UI/Canvas/UIHelpers.h"
#include "Modules/UI/Canvas/UIManagedCallbacks.h"

namespace morix
{
namespace
{
// Turns a changed-transform handle into the canvas on the same game object. A missing hierarchy,
// transform, game object or canvas gives null, so callers test the result before using it.
Canvas* CanvasOf(const TransformHierarchyHandle& handle)
{
    Transform* transform = handle.hierarchy != nullptr ? handle.hierarchy->transforms[handle.index] : nullptr;
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->QueryComponent<Canvas>() : nullptr;
}

// Reads the system's bit in the element's change mask without collecting anything. A negative
// system must be refused before the shift, because shifting by a negative count is undefined.
bool HasPendingChange(const Transform& transform, int32_t system)
{
    const TransformHierarchy* hierarchy = transform.GetHierarchy();
    if (hierarchy == nullptr || system < 0)
        return false;
    return (hierarchy->elementChanged[transform.GetElementIndex()] & (uint64_t(1) << system)) != 0;
}
} // namespace

// The steps feed one another: the alpha is stored before ScheduleBatches reads it, and the order
// is rebuilt before the batch test because the rebuild itself raises kCanvasDirtyBatches. Moving
// the rebuild below the test would delay its batches to the next update.
void Canvas::UpdateBatches(bool updateRect)
{
    // The jobs were given a raw pointer into the instruction array, so they must finish before any
    // later step rewrites or reallocates it.
    WaitForCanvasBatchJobs(m_BatchData);
    if (updateRect)
        UpdateCanvasRectTransform(true);
    SyncCanvasMatrices();
    m_InheritedAlpha = GetInheritedAlpha();
    CanvasRenderer::SyncTransformChanges();
    UpdateHierarchyOrder();
    if (CanvasManager* manager = GetCanvasManager())
        manager->SyncDirtyRenderers(this);
    if (m_InstructionList.IsDirty(kCanvasDirtyBatches))
    {
        ScheduleBatches();
        // Only the batch bit is dropped; the other dirty bits stay for whoever handles them.
        m_InstructionList.dirtyFlags = static_cast<uint16_t>(m_InstructionList.dirtyFlags & ~kCanvasDirtyBatches);
        SetHierarchyBoundsDirty();
    }
    // A nested canvas's update may change the nested list (scripts are not called, but a
    // renderer's canvas search may re-parent): by position.
    for (size_t i = 0; i < m_NestedCanvases.size(); ++i)
        m_NestedCanvases[i]->UpdateBatches(updateRect);
}

// The longer side of the rectangle times the normalized bucket size, as a whole number of at least
// 1. A 1920 x 1080 rectangle with a bucket size of 0.25 gives 480; without a rect transform the
// answer is 120.
int32_t Canvas::GetSortingGridSize() const
{
    RectTransform* rect = GetRectTransform();
    if (rect == nullptr)
        return 120;
    const Rectf& area = rect->GetRect();
    const float side = std::fabs(std::max(area.width, area.height)) * GetSortingBucketNormalizedSize();
    // The largest float below 2^31 bounds the cast; a NaN side takes 1.
    const int32_t size = side > 0.0f ? static_cast<int32_t>(std::min(side, 2147483520.0f)) : 0;
    // An empty rectangle, or a side that truncates to 0, still gets a grid cell of size 1.
    return std::max(size, 1);
}

void Canvas::ScheduleBatches()
{
    CanvasJobSetup setup;
    setup.screenSpace = GetRenderMode() != kRenderModeWorld;
    setup.sortingBucketSize = GetSortingBucketNormalizedSize();
    setup.minimumCellSize = GetSortingGridSize();
    setup.channelFlags = static_cast<uint32_t>(m_AdditionalShaderChannelsFlag);
    setup.name = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : "";
    // A fully transparent canvas is scheduled with no instructions rather than skipped, so the
    // batch data still goes through the scheduler and does not keep the previous visible result by
    // omission.
    const uint32_t count = m_InheritedAlpha > 0.0f ? static_cast<uint32_t>(m_InstructionList.instructions.size()) : 0u;
    ScheduleCanvasBatchJobs(m_BatchData, count, m_InstructionList.instructions.data(), m_InstructionList.totalVertexCount,
                            m_InstructionList.totalIndexCount, setup, m_InheritedAlpha);
}

void Canvas::SyncCanvasMatrices()
{
    // This canvas's own bit is the cheap gate, so a canvas that did not move collects nothing.
    Transform* own = TransformOfComponent(*this);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (own == nullptr || dispatch == nullptr || !HasPendingChange(*own, s_ChangeSystem))
        return;
    dynamic_array<TransformHierarchyHandle> handles(kMemTempAlloc);
    dispatch->GetChangedTransforms(s_ChangeSystem, handles);
    // The collection is for the whole system, not for this canvas, so every canvas it returns gets
    // its matrix updated here.
    for (const TransformHierarchyHandle& handle : handles)
        if (Canvas* canvas = CanvasOf(handle))
            canvas->UpdateCanvasMatrix();
}

// Recurses up the parent canvases for their alpha instead of reading a stored value. The group
// walk for this canvas is given the parent's transform as its stop, since the groups further up
// are covered by the parent's own call.
float Canvas::GetInheritedAlpha()
{
    const float inherited = m_ParentCanvas != nullptr ? m_ParentCanvas->GetInheritedAlpha() : 1.0f;
    const Transform* stop = m_ParentCanvas != nullptr ? TransformOfComponent(*m_ParentCanvas) : nullptr;
    return ComputeCanvasGroupAlpha(TransformOfComponent(*this), stop, inherited);
}

void Canvas::UpdateHierarchyOrder()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    // Sibling moves are handled before this canvas's own order bit is tested, because a moved
    // nested canvas may mark this very canvas as its parent. A root canvas has no parent list to
    // reorder and is passed over.
    if (dispatch != nullptr && IsTransformSystemPending(*dispatch, s_SiblingSystem))
    {
        dynamic_array<TransformHierarchyHandle> handles(kMemTempAlloc);
        dispatch->GetChangedTransforms(s_SiblingSystem, handles);
        for (const TransformHierarchyHandle& handle : handles)
            if (Canvas* moved = CanvasOf(handle); moved != nullptr && moved->m_ParentCanvas != nullptr)
                moved->m_ParentCanvas->m_InstructionList.SetDirty(kCanvasDirtyOrder);
    }
    if (!m_InstructionList.IsDirty(kCanvasDirtyOrder))
        return;
    m_InstructionList.Clear();
    // -1 means not yet placed. CollectInstructions tests for it, so a nested canvas with several
    // renderers gets a single placeholder.
    for (Canvas* nested : m_NestedCanvases)
        nested->m_NestedOrder = -1.0f;
    int32_t counter = 0;
    if (Transform* own = TransformOfComponent(*this))
        CollectInstructions(*own, counter);
    // Sorted only after the walk, which gives the nested orders the comparison reads.
    std::stable_sort(m_NestedCanvases.begin(), m_NestedCanvases.end(), &NestedCanvasLess);
    int32_t running = 0;
    // Numbering restarts at 0 from the sorting canvas, not from here: an instruction added in this
    // canvas shifts the depth of everything that follows it in the whole tree.
    GetSortingCanvas()->AssignInstructionIndices(running);
    // Trades the order bit for the batch bit, which makes UpdateBatches schedule new batches in
    // the same update.
    m_InstructionList.dirtyFlags = static_cast<uint16_t>((m_InstructionList.dirtyFlags & ~kCanvasDirtyOrder) | kCanvasDirtyBatches);
}

// Walks depth first: a renderer's main instruction goes before its children's and its pop
// instruction after them. For a renderer A with a pop instruction and a child B, the order is A,
// B, A's pop.
void Canvas::CollectInstructions(Transform& transform, int32_t& counter)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    CanvasRenderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<CanvasRenderer>() : nullptr;
    if (renderer != nullptr && !gameObject->IsActiveInHierarchy())
        renderer = nullptr;
    bool attached = false;
    if (renderer != nullptr)
    {
        Canvas* rendererCanvas = static_cast<Canvas*>(gameObject->FindComponentInParents(&Canvas::s_TypeRecord));
        if (rendererCanvas == this)
        {
            renderer->AttachToCanvas(this, false);
            attached = true;
        }
        else
        {
            // A renderer of a canvas below: that canvas draws in its place, and its subtree is its own.
            Canvas* below = rendererCanvas;
            // Climbs to the canvas directly under this one. With N nested here and M nested in N,
            // a renderer of M leads from M to N, and N takes the place. A null canvas falls
            // through to the return.
            while (below != nullptr && below->m_ParentCanvas != nullptr && below->m_ParentCanvas != this)
                below = below->m_ParentCanvas;
            // Only a canvas of the nested list takes a place here; an override-sorting one draws
            // from the root list.
            if (below != nullptr && below->m_NestedOrder == -1.0f &&
                std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), below) != m_NestedCanvases.end())
            {
                AppendNestedPlaceholder(*below);
                // Places count up from 0 in the order the walk meets the canvases.
                below->m_NestedOrder = static_cast<float>(counter++);
            }
            return;
        }
    }
    for (uint32_t i = 0; i < transform.GetChildCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            CollectInstructions(*child, counter);
    // Must stay after the child loop, so that the pop instruction closes over all that the
    // children added.
    if (attached && renderer->GetHasPopInstruction() && gameObject->IsActiveInHierarchy())
        renderer->AttachToCanvas(this, true);
}

// No geometry: the nested canvas's matrix into this canvas's space and its rectangle's corners.
void Canvas::AppendNestedPlaceholder(Canvas& nested)
{
    RenderInstruction placeholder;
    placeholder.nestedCanvas = true;
    // The size before the push is the position the placeholder will occupy. It is appended even
    // without a rect transform, so later instructions keep their positions.
    placeholder.index = static_cast<int32_t>(m_InstructionList.instructions.size());
    if (RectTransform* rect = nested.GetRectTransform())
    {
        MultiplyMatrices3x4(nested.m_InstructionList.worldToCanvas, rect->GetLocalToWorldMatrix(), placeholder.transform);
        const Rectf& area = rect->GetRect();
        MinMaxAABB box;
        TransformMinMaxBoundsByCorners(
            MinMaxAABB(Vector3f(area.x, area.y, 0), Vector3f(area.x + area.width, area.y + area.height, 0)), placeholder.transform, box);
        placeholder.canvasMin = box.m_Min;
        placeholder.canvasMax = box.m_Max;
        // The signs let one four-way comparison test overlap: two boxes overlap when one's packedA
        // is below the other's packedB in every component. A box from (10, 20) to (110, 70) packs
        // as (10, 20, -110, -70) and (110, 70, -10, -20).
        placeholder.packedA = Vector4f(box.m_Min.x, box.m_Min.y, -box.m_Max.x, -box.m_Max.y);
        placeholder.packedB = Vector4f(box.m_Max.x, box.m_Max.y, -box.m_Min.x, -box.m_Min.y);
    }
    m_InstructionList.instructions.push_back(placeholder);
}

// Slots and numbered nested canvases each take one position; a nested canvas is numbered where
// its placeholder stood (before the first slot past it), the rest after the last slot.
void Canvas::AssignInstructionIndices(int32_t& running)
{
    int32_t position = 0;
    size_t nextNested = 0;
    for (InstructionSlot* slot : m_InstructionList.backReferences)
    {
        if (slot != nullptr)
        {
            // A gap between the slot's index and the position is a placeholder. With slots at 0
            // and 2 and a nested canvas of three slots at 1, the first slot gets depth 0, the
            // nested ones 1 to 3 and the last 4.
            while (slot->instructionIndex > position && nextNested < m_NestedCanvases.size())
            {
                m_NestedCanvases[nextNested++]->AssignInstructionIndices(running);
                ++position;
            }
            slot->absoluteDepth = running++;
        }
        // A null slot still takes its position; otherwise the slots after it would seem to follow
        // a placeholder.
        ++position;
    }
    while (nextNested < m_NestedCanvases.size())
        m_NestedCanvases[nextNested++]->AssignInstructionIndices(running);
}

// Orders by sorting layer (skipped for overlay canvases), then sorting order, then place in the
// hierarchy.
bool NestedCanvasLess(const Canvas* a, const Canvas* b)
{
    if (a->GetRenderMode() != kRenderModeOverlay && a->GetCachedSortingLayerValue() != b->GetCachedSortingLayerValue())
        return a->GetCachedSortingLayerValue() < b->GetCachedSortingLayerValue();
    if (a->GetSortingOrder() != b->GetSortingOrder())
        return a->GetSortingOrder() < b->GetSortingOrder();
    const float orderA = a->GetNestedOrder();
    const float orderB = b->GetNestedOrder();
    // Unplaced canvases go last. Testing a first makes two unplaced ones equal, which the sort
    // requires, and being stable it keeps their relative order.
    if (orderA == -1.0f)
        return false;
    if (orderB == -1.0f)
        return true;
    return orderA < orderB;
}

void AlignCameraCanvases()
{
    CanvasManager* manager = GetCanvasManager();
    if (manager == nullptr)
        return;
    for (size_t i = 0; i < manager->GetCanvases().size(); ++i)
        if (Canvas* canvas = manager->GetCanvases()[i]; canvas->GetRenderMode() == kRenderModeCamera)
            canvas->AlignWithCamera();
}

void CanvasManager::WillRenderCanvases()
{
    // The scripts' event first: its handlers change what the canvases then draw.
    SendWillRenderCanvases();
    // By position: an update never adds root canvases, but stays safe if one goes.
    for (size_t i = 0; i < m_Canvases.size(); ++i)
        m_Canvases[i]->UpdateBatches(false);
}

void WillRenderCanvases()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->WillRenderCanvases();
}
} // namespace morix
