/*
 * Keeps a UI canvas in its place among other canvases, sizes and positions it for its display or
 * camera, and holds the settings that decide drawing order. Messages and transform callbacks lead
 * to UpdateParentCanvas, which finds the nearest usable canvas above and moves this one between
 * the manager's root list and that parent's nested list. The test "no parent, or overrides
 * sorting" tells which of the two lists holds an active canvas, so parent pointer, flag and lists
 * have to change together. Many property calls walk up the parent chain to the root and act there.
 * Changes that affect drawing mark the instruction list dirty, and those that affect size also
 * broadcast a dimensions message.
 */
#include "Modules/UI/Canvas/Canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformMessages.h"
#include "Runtime/Platform/Linux/Displays.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Canvas/CanvasMessages.h"
#include "Modules/UI/Canvas/UIHelpers.h"

namespace morix
{
namespace
{
// Lower bound for the scale factor and the reference pixels per unit. The root's size is divided
// by the scale factor, so zero must not get through the setter.
constexpr float kMinimumScaleFactor = 0.0001f;
constexpr float kDefaultPlaneDistance = 100.0f;
constexpr float kDefaultBucketSize = 0.1f;
constexpr float kPi = 3.14159265358979323846f;

// The cast relies on InitializeClass registering this handler for the Canvas type record.
void HandleCanvasHierarchyChanged(Object* component, int, const MessageData&) { static_cast<Canvas*>(component)->OnCanvasHierarchyChanged(); }

// Exact comparison by component. A quaternion and its negation are the same rotation but count as
// different here, which costs a redundant write and nothing more.
bool SameQuaternion(const Quaternionf& a, const Quaternionf& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536 and
// turn the highest order into a low one.
int16_t ClampToInt16(int32_t value)
{
    return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}
} // namespace

// -1 means not registered. CleanupClass puts the three handles back to it.
int32_t Canvas::s_ChangeSystem = -1;
int32_t Canvas::s_SiblingSystem = -1;
int32_t Canvas::s_HierarchySystem = -1;

MORIX_IMPLEMENT_TYPE_RECORD(Canvas);

// With no parent set, a new canvas counts as a root until UpdateParentCanvas finds a canvas above
// it.
Canvas::Canvas(MemoryLabel label)
    : Behaviour(label), m_RenderMode(kRenderModeWorld), m_PlaneDistance(kDefaultPlaneDistance), m_PixelPerfect(false), m_ReceivesEvents(true),
      m_OverrideSorting(false), m_OverridePixelPerfect(false), m_SortingBucketNormalizedSize(0.0f), m_AdditionalShaderChannelsFlag(0),
      m_SortingLayerID(0), m_SortingOrder(0), m_TargetDisplay(0), m_ScaleFactor(1.0f), m_ReferencePixelsPerUnit(100.0f), m_ParentCanvas(nullptr),
      m_NestedCanvases(label), m_NestedOrder(0.0f), m_InheritedAlpha(1.0f), m_HierarchyBounds(EmptyUIBounds()), m_HierarchyBoundsDirty(true),
      m_GameObjectDestroying(false), m_TransformInterest(false), m_CachedPlaneDistance(kDefaultPlaneDistance), m_CachedPixelPerfect(false),
      m_CachedOverrideSorting(false), m_CachedSortingBucketSize(0.0f), m_CachedSortingLayerValue(0)
{
    // The list borrows the address of a job held in the batch data. It is set in the body because
    // m_BatchData is declared, and so constructed, after the list.
    m_InstructionList.buildJob = &m_BatchData.buildJob;
}

// A canvas freed without its clean-up (a loader dropping its objects) still leaves no list, no
// parent or child and no renderer pointing at it.
Canvas::~Canvas()
{
    if (CanvasManager* manager = GetCanvasManager())
    {
        // Taken out of the root list before that list is copied, so the walk below does not start
        // from the canvas being destroyed.
        manager->RemoveCanvas(this);
        manager->DropDirtySet(this);
        dynamic_array<Canvas*> pending(manager->GetCanvases(), kMemTempAlloc);
        // Depth-first walk over the canvases reachable from the roots, with an explicit stack
        // instead of recursion.
        while (!pending.empty())
        {
            Canvas* canvas = pending.back();
            pending.pop_back();
            // The entry is erased before the children are pushed, so this canvas is not pushed and
            // walked as a child of its parent.
            if (auto found = std::find(canvas->m_NestedCanvases.begin(), canvas->m_NestedCanvases.end(), this);
                found != canvas->m_NestedCanvases.end())
                canvas->m_NestedCanvases.erase(found);
            if (canvas->m_ParentCanvas == this)
                canvas->m_ParentCanvas = nullptr;
            for (Canvas* child : canvas->m_NestedCanvases)
                pending.push_back(child);
        }
    }
    // The batch data goes first (its chain waited for); the list must not wait on it after.
    ReleaseBatchData();
    m_InstructionList.buildJob = nullptr;
}

// The order of these calls is the stored layout, so a field moved or added here changes the format
// and needs a matching version step.
template<class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera", kMetaFlagNotAnimatable | kMetaFlagHiddenPart);
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
    transfer.Transfer(m_AdditionalShaderChannelsFlag, "m_AdditionalShaderChannelsFlag");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kMetaFlagNotAnimatable | kMetaFlagHiddenPart);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kMetaFlagHiddenPart);
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kMetaFlagHiddenPart);
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        // Runs after the field was read, so it replaces whatever the old data held: a version 2
        // canvas ends with 25, a version 3 one keeps its stored flags.
        if (transfer.IsStoredVersionAtMost(2))
            m_AdditionalShaderChannelsFlag = kLegacyShaderChannels;
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Canvas);

// ---- Class set-up

void Canvas::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(&Canvas::s_TypeRecord, kOnCanvasHierarchyChanged, &HandleCanvasHierarchyChanged, nullptr);
    CreateCanvasManager();
    // A dispatcher that is full has logged; the canvas then works without those notifications.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        // Sibling order is registered apart from movement, so the two kinds of change can be told
        // from each other by handle.
        s_ChangeSystem = dispatch->RegisterSystem(kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
        s_SiblingSystem = dispatch->RegisterSystem(kTransformChangeSiblingOrder);
    }
    // Unlike the two systems above, this one takes a callback, which gets the moved transforms in
    // batches.
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        s_HierarchySystem = hierarchy->RegisterSystem(kHierarchyChangeParentChanged, &Canvas::OnTransformHierarchyChanged);
}

void Canvas::CleanupClass()
{
    DestroyCanvasManager();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(s_ChangeSystem);
        dispatch->UnregisterSystem(s_SiblingSystem);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        hierarchy->UnregisterSystem(s_HierarchySystem);
    // With the hierarchy handle at -1, SetTransformInterest skips its hierarchy part.
    s_ChangeSystem = s_SiblingSystem = s_HierarchySystem = -1;
}

// ---- Life cycle

bool Canvas::IsActiveAndEnabled() const { return IsAddedToManager(); }

// Turns the three transform notifications on or off for this canvas. The flag makes a repeated
// call with the same value do nothing, and without a transform the flag stays as it was.
void Canvas::SetTransformInterest(bool on)
{
    Transform* transform = TransformOfComponent(*this);
    if (transform == nullptr || m_TransformInterest == on)
        return;
    m_TransformInterest = on;
    transform->SetSystemInterested(s_ChangeSystem, on);
    transform->SetSystemInterested(s_SiblingSystem, on);
    // Interest in parent changes is recorded per hierarchy element, so it needs both a registered
    // system and a transform that has a hierarchy.
    if (s_HierarchySystem >= 0 && transform->GetHierarchy() != nullptr)
        TransformHierarchyChangeDispatch::SetSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(), s_HierarchySystem, on);
}

void Canvas::BroadcastHierarchyChanged()
{
    if (Transform* transform = TransformOfComponent(*this))
        transform->BroadcastMessage(kOnCanvasHierarchyChanged, MessageData{});
}

void Canvas::SendDimensionsChanged()
{
    if (Transform* transform = TransformOfComponent(*this))
        transform->BroadcastMessage(kOnRectTransformDimensionsChange, MessageData{});
}

// Puts the canvas in the root list first, with no parent. If the search for a parent then finds
// none, UpdateParentCanvas returns early and the canvas is already where it belongs. If it finds
// one, the canvas is moved from there.
void Canvas::AddToManager()
{
    SetTransformInterest(true);
    if (CanvasManager* manager = GetCanvasManager())
        manager->AddCanvas(this);
    // Cleared before the broadcast, because canvases below skip a candidate that has this flag set
    // when they look for their parent.
    m_GameObjectDestroying = false;
    BroadcastHierarchyChanged();
    UpdateCanvasMatrix();
    SetDirty();
    // Read after the broadcast, since its handlers may have changed the parent.
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->SetDirty();
}

void Canvas::RemoveFromManager()
{
    // The same test that chose the list on the way in: a root or a canvas that overrides sorting
    // is held by the manager, the others by their parent.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (CanvasManager* manager = GetCanvasManager())
            manager->RemoveCanvas(this);
    }
    else
    {
        m_ParentCanvas->RemoveNestedCanvas(this);
    }
    BroadcastHierarchyChanged();
    // A parent pointer left here would break the next AddToManager: the search would find the same
    // parent, UpdateParentCanvas would return early, and the canvas would stay in the root list
    // instead of the nested one.
    m_ParentCanvas = nullptr;
    m_InstructionList.Destroy();
    SetTransformInterest(false);
}

void Canvas::WillDestroyComponent()
{
    // Set before the broadcast, so that canvases below look past this one and attach to the next
    // usable canvas above.
    m_GameObjectDestroying = true;
    BroadcastHierarchyChanged();
}

// The canvas may go alone while canvases below still name it: each finds its canvas again
// (this one is skipped from now on), so no child keeps a pointer to a freed canvas.
void Canvas::CleanupBeforeDestroy()
{
    m_GameObjectDestroying = true;
    // A copy, because UpdateParentCanvas on a child calls RemoveNestedCanvas here and erases from
    // m_NestedCanvases during the loop.
    dynamic_array<Canvas*> children(m_NestedCanvases, kMemTempAlloc);
    // Children that override sorting are absent from the nested list but still point here as their
    // parent. They are gathered first and updated later, since updating them changes the root list
    // being walked.
    if (CanvasManager* manager = GetCanvasManager())
        for (Canvas* root : manager->GetCanvases())
            if (root->m_ParentCanvas == this)
                children.push_back(root);
    for (Canvas* child : children)
        child->UpdateParentCanvas();
    // Children that are not listed (disabled ones keep no parent, but be safe) forget this one.
    for (Canvas* child : m_NestedCanvases)
        child->m_ParentCanvas = nullptr;
    m_NestedCanvases.clear();
    if (CanvasManager* manager = GetCanvasManager())
    {
        manager->RemoveCanvas(this);
        manager->DropDirtySet(this);
    }
    m_InstructionList.Clear();
    ReleaseBatchData();
    Behaviour::CleanupBeforeDestroy();
}

void Canvas::ResetBatches()
{
    ReleaseBatchData();
    SetDirty();
}

void Canvas::ReleaseBatchData()
{
    // The renderers refer to the batch buffers, so they are told while the buffers still exist.
    m_IntermediateRenderers.NotifyBatchDataDestroyed();
    m_BatchData.Release();
}

// Brings runtime state in line with the stored fields after a load or a direct change of the data.
// The bits of the mode pick the steps: a mode of 0x10 alone runs just the comparison with the
// cached values, while 0x1 runs the three steps before it.
void Canvas::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    // A stored render mode naming none draws in world space: said once, since the canvas then
    // draws otherwise than its data asks.
    if ((awakeMode & kAwakeModeLoadedFromFile) == kAwakeModeLoadedFromFile &&
        (m_RenderMode < kRenderModeOverlay || m_RenderMode > kRenderModeWorld))
        LogMessageOnce(
            FormatString("Canvas '%s' has a render mode of %d, which names none: it is drawn in world space", GetName(), m_RenderMode),
            kLogModeWarning, GetInstanceID());
    SetDirty();
    const uint32_t mode = static_cast<uint32_t>(awakeMode);
    if (IsActiveAndEnabled() && (mode & 0x5u) != 0)
    {
        UpdateCanvasRectTransform(true);
        SendDimensionsChanged();
    }
    if ((mode & 0xDu) != 0)
        RefreshCachedSortingLayerValue();
    // The cached copies take the current values here, so a later pass through the comparison below
    // sees just what changed since.
    if ((mode & 0x3u) != 0)
    {
        m_CachedPlaneDistance = m_PlaneDistance;
        m_CachedSortingBucketSize = m_SortingBucketNormalizedSize;
        m_CachedOverrideSorting = m_OverrideSorting;
        m_CachedPixelPerfect = m_PixelPerfect;
    }
    // Here fields may have been written without their setters. Each cached copy is compared with
    // its field, and a difference triggers the work the setter would have done.
    if ((mode & 0x10u) != 0)
    {
        if (m_PlaneDistance != m_CachedPlaneDistance)
        {
            m_CachedPlaneDistance = m_PlaneDistance;
            // A nested canvas has its cached value updated but causes no sorting, as the root list
            // is what plane distance orders.
            if (IsRootCanvas())
            {
                if (CanvasManager* manager = GetCanvasManager())
                    manager->SortCanvases();
                SetDirty();
            }
        }
        if (m_PixelPerfect != m_CachedPixelPerfect)
        {
            m_CachedPixelPerfect = m_PixelPerfect;
            SendDimensionsChanged();
        }
        // OnOverrideSortingChanged updates the cached flag itself.
        if (m_OverrideSorting != m_CachedOverrideSorting)
            OnOverrideSortingChanged();
        if (m_SortingBucketNormalizedSize != m_CachedSortingBucketSize)
        {
            // A NaN clamps to 0, so it never reaches the grid size.
            const float bucket = m_SortingBucketNormalizedSize;
            m_SortingBucketNormalizedSize = bucket > 1.0f ? 1.0f : (bucket >= 0.0f ? bucket : 0.0f);
            // Compared again after clamping: a field of 1.5 with a cached 1 is clamped to 1 and
            // needs no rebuild, while 1.5 with a cached 0.2 becomes 1 and marks the canvas dirty.
            if (m_SortingBucketNormalizedSize != m_CachedSortingBucketSize)
            {
                m_CachedSortingBucketSize = m_SortingBucketNormalizedSize;
                SetDirty();
            }
        }
    }
}

void Canvas::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // The order of the arguments matters. std::max returns its first argument when the comparison
    // fails, so a NaN scale becomes 0.001.
    m_ScaleFactor = std::max(0.001f, m_ScaleFactor);
    CanvasManager* manager = GetCanvasManager();
    // Checks where the canvas really is against its override flag and moves it if they disagree. A
    // canvas without a parent or one that is not active has nothing to reconcile.
    if (m_ParentCanvas != nullptr && manager != nullptr && IsActiveAndEnabled())
    {
        const bool nested = std::find(m_ParentCanvas->m_NestedCanvases.begin(), m_ParentCanvas->m_NestedCanvases.end(), this) !=
                            m_ParentCanvas->m_NestedCanvases.end();
        if (nested && m_OverrideSorting)
        {
            // The flag is on but the parent still lists the canvas, so it moves to the root list.
            // m_ParentCanvas stays, because mode, camera and scale still come from the parent
            // chain.
            m_ParentCanvas->RemoveNestedCanvas(this);
            manager->AddCanvas(this);
        }
        else if (!nested && !m_OverrideSorting)
        {
            manager->RemoveCanvas(this);
            m_ParentCanvas->AddNestedCanvas(this);
        }
    }
    SortRootsIfOverlay();
    // UpdateCanvasRectTransform can place a root only through a RectTransform, so a missing one is
    // added.
    if (GameObject* gameObject = GetGameObjectPtr(); gameObject != nullptr && gameObject->QueryComponent<RectTransform>() == nullptr)
        AddComponentByName(*gameObject, "RectTransform");
    SetDirty();
}

// ---- Structure

void Canvas::UpdateParentCanvas()
{
    Transform* own = TransformOfComponent(*this);
    Canvas* found = nullptr;
    // Starts at the parent transform, so a canvas cannot find itself. Transforms without a canvas
    // are passed over, and the nearest acceptable candidate wins.
    for (Transform* search = own != nullptr ? own->GetParent() : nullptr; search != nullptr;)
    {
        GameObject* gameObject = search->GetGameObjectPtr();
        Canvas* candidate = gameObject != nullptr ? gameObject->QueryComponent<Canvas>() : nullptr;
        if (candidate == nullptr)
        {
            search = search->GetParent();
            continue;
        }
        // A canvas component that is disabled on an active game object is still accepted as a
        // parent. One on an inactive object counts while it is still registered, and one being
        // destroyed is refused.
        if ((gameObject->IsActiveInHierarchy() || candidate->IsActiveAndEnabled()) && !candidate->m_GameObjectDestroying)
        {
            found = candidate;
            break;
        }
        search = search->GetParent();
    }
    // Nothing moved, so neither list is touched and no dirty flag is set. This keeps repeated
    // notifications cheap.
    if (found == m_ParentCanvas)
        return;
    // Done while the old parent is still set, because the dirty walk climbs m_ParentCanvas and has
    // to reach the ancestors that are losing this canvas.
    if (m_ParentCanvas != nullptr)
        SetHierarchyBoundsDirty();
    if (found != nullptr)
        found->SetHierarchyBoundsDirty();
    CanvasManager* manager = GetCanvasManager();
    // Leaves the list that the old parent implies, so this must come before the pointer changes.
    // For example, a plain root moved under P is removed from the manager here and added to P's
    // nested list below. One that overrides sorting is removed and added again to the root list,
    // with P as its parent.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->RemoveCanvas(this);
    }
    else
    {
        m_ParentCanvas->RemoveNestedCanvas(this);
    }
    m_ParentCanvas = found;
    if (found == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->AddCanvas(this);
    }
    else
    {
        found->AddNestedCanvas(this);
    }
}

void Canvas::OnCanvasHierarchyChanged()
{
    // Runs for a disabled canvas too, whereas the parent search and the matrix update are left to
    // active ones.
    if (CanvasManager* manager = GetCanvasManager())
        manager->SetAllOrderDirty();
    if (IsActiveAndEnabled())
    {
        UpdateParentCanvas();
        UpdateCanvasMatrix();
    }
}

// A handle can lack a hierarchy, a transform or a game object, and such entries are skipped. The
// search is cheap when the nearest canvas is the same as before.
void Canvas::OnTransformHierarchyChanged(const TransformHierarchyHandle* handles, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = handles[i].hierarchy != nullptr ? handles[i].hierarchy->transforms[handles[i].index] : nullptr;
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        for (int c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(c);
            // The type test comes before the casts, since the loop meets components of other
            // types.
            if (component != nullptr && component->IsDerivedFrom(&Canvas::s_TypeRecord) && static_cast<Canvas*>(component)->IsActiveAndEnabled())
                static_cast<Canvas*>(component)->UpdateParentCanvas();
        }
    }
}

void Canvas::AddNestedCanvas(Canvas* child)
{
    // Adding the same child twice leaves one entry, so it is not drawn or measured twice. The
    // order is marked dirty either way.
    if (std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), child) == m_NestedCanvases.end())
        m_NestedCanvases.push_back(child);
    m_InstructionList.SetDirty(kCanvasDirtyOrder);
}

void Canvas::RemoveNestedCanvas(Canvas* child)
{
    auto found = std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), child);
    if (found != m_NestedCanvases.end())
        m_NestedCanvases.erase(found);
    m_InstructionList.SetDirty(kCanvasDirtyOrder);
    if (CanvasManager* manager = GetCanvasManager())
        manager->DropDirtySet(child);
}

void Canvas::UpdateCanvasMatrix()
{
    // The matrix comes from the root's transform even for a nested canvas, so a whole tree shares
    // the root's space.
    if (Transform* transform = TransformOfComponent(*GetRootCanvas()))
        m_InstructionList.worldToCanvas = transform->GetWorldToLocalMatrix();
    SetDirty();
}

void Canvas::OnOverrideSortingChanged()
{
    m_CachedOverrideSorting = m_OverrideSorting;
    CanvasManager* manager = GetCanvasManager();
    // m_OverrideSorting already holds the new value, so it names the list to move to. A root stays
    // in the root list whatever the flag says, and an inactive canvas is in neither list; both go
    // straight to the broadcast.
    if (m_ParentCanvas != nullptr && manager != nullptr && IsActiveAndEnabled())
    {
        if (m_OverrideSorting)
        {
            m_ParentCanvas->RemoveNestedCanvas(this);
            manager->AddCanvas(this);
        }
        else
        {
            m_ParentCanvas->AddNestedCanvas(this);
            manager->RemoveCanvas(this);
        }
    }
    BroadcastHierarchyChanged();
    UpdateCanvasMatrix();
}

void Canvas::SetHierarchyBoundsDirty()
{
    // The bounds of an ancestor include those of its nested canvases, so a change here makes the
    // cached bounds out of date up to the root.
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_HierarchyBoundsDirty = true;
}

// Computed on demand and cached until SetHierarchyBoundsDirty. The result is the union of the
// canvas's own batch bounds and, by recursion, those of its nested canvases: own x from -5 to 5
// with a child from -8 to 2 gives -8 to 5. Canvases that override sorting are not in the nested
// list and so are left out.
const MinMaxAABB& Canvas::GetHierarchyBounds()
{
    if (m_HierarchyBoundsDirty)
    {
        m_HierarchyBounds = MinMaxAABB(m_BatchData.boundsMin, m_BatchData.boundsMax);
        for (Canvas* nested : m_NestedCanvases)
        {
            const MinMaxAABB& bounds = nested->GetHierarchyBounds();
            m_HierarchyBounds.m_Min = Vector3f(std::min(m_HierarchyBounds.m_Min.x, bounds.m_Min.x), std::min(m_HierarchyBounds.m_Min.y, bounds.m_Min.y),
                                               std::min(m_HierarchyBounds.m_Min.z, bounds.m_Min.z));
            m_HierarchyBounds.m_Max = Vector3f(std::max(m_HierarchyBounds.m_Max.x, bounds.m_Max.x), std::max(m_HierarchyBounds.m_Max.y, bounds.m_Max.y),
                                               std::max(m_HierarchyBounds.m_Max.z, bounds.m_Max.z));
        }
        m_HierarchyBoundsDirty = false;
    }
    return m_HierarchyBounds;
}

const MinMaxAABB& Canvas::GetSortingCanvasBounds() { return GetSortingCanvas()->GetHierarchyBounds(); }

Canvas* Canvas::GetRootCanvas()
{
    Canvas* canvas = this;
    // Override sorting does not stop this walk, so a nested canvas in the root list still finds
    // the root it takes its mode and scale from.
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

const Canvas* Canvas::GetRootCanvas() const { return const_cast<Canvas*>(this)->GetRootCanvas(); }

Canvas* Canvas::GetSortingCanvas()
{
    Canvas* canvas = this;
    while (!canvas->m_OverrideSorting && canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

const Canvas* Canvas::GetSortingCanvas() const { return const_cast<Canvas*>(this)->GetSortingCanvas(); }

Canvas* Canvas::GetPixelPerfectCanvas()
{
    Canvas* canvas = this;
    while (!canvas->m_OverridePixelPerfect && canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

// ---- Placement

RectTransform* Canvas::GetRectTransform() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<RectTransform>() : nullptr;
}

Vector2f Canvas::GetDisplaySize(int32_t displayIndex)
{
    // Index 0, a negative index, one past the last display and one without a record fall through
    // to the main screen's size. With no screen manager the size is zero.
    if (displayIndex > 0 && displayIndex < DisplayCount())
    {
        if (const DisplayRecord* record = DisplayRecordAt(displayIndex))
            return Vector2f(static_cast<float>(record->renderingWidth), static_cast<float>(record->renderingHeight));
    }
    const ScreenManager* screen = ScreenManagerInstance();
    return screen != nullptr ? Vector2f(static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight())) : Vector2f(0.0f, 0.0f);
}

Vector2f Canvas::GetOwnDisplaySize() const { return GetDisplaySize(m_TargetDisplay); }

Rectf Canvas::GetPixelRect() const
{
    // GetRenderMode reports camera mode only when the root's camera resolves, which is why the
    // pointer is used without a null check here and in the placement code.
    if (GetRenderMode() == kRenderModeCamera)
        return GetCamera()->GetPixelRect();
    const Vector2f size = GetOwnDisplaySize();
    return Rectf(0.0f, 0.0f, size.x, size.y);
}

void Canvas::UpdateCanvasRectTransform(bool alignWithCamera)
{
    RectTransform* rect = GetRectTransform();
    // Drives a root that is not in world space; a world canvas keeps the placement its transform
    // has. The stored mode is tested rather than the effective one, so a camera canvas whose
    // camera is missing also gets in and is laid out as an overlay.
    if (SafeStoredMode() != kRenderModeWorld && m_ParentCanvas == nullptr && rect != nullptr)
    {
        // The setters compare within 10 units in the last place and write after folding in
        // outside moves; an unchanged canvas writes nothing.
        rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
        rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
        rect->SetPivot(Vector2f(0.5f, 0.5f));
        const int32_t mode = GetRenderMode();
        Vector2f size;
        float scale = m_ScaleFactor;
        Camera* camera = nullptr;
        if (mode == kRenderModeCamera)
        {
            camera = GetCamera();
            const Rectf pixels = camera->GetPixelRect();
            size = Vector2f(pixels.width, pixels.height);
            float t = 1.0f;
            // A camera view of zero height would divide by zero, so the units per pixel stay at 1.
            if (size.y != 0.0f)
            {
                // World height the camera sees at the canvas plane. An orthographic size is half
                // that height. In perspective it is twice the distance times the tangent of half
                // the field of view, converted from degrees to radians. With 60 degrees and a
                // distance of 100 this is about 115.47, so over 1080 pixels one pixel is about
                // 0.107 world units.
                const float extent = camera->GetOrthographic()
                                         ? 2.0f * camera->GetOrthographicSize()
                                         : 2.0f * GetPlaneDistance() * std::tan(camera->GetFieldOfView() * 0.5f / 360.0f * 2.0f * kPi);
                t = extent / size.y;
            }
            scale = t * m_ScaleFactor;
        }
        else
        {
            size = GetOwnDisplaySize();
        }
        // Size in canvas units, so that size times scale covers the display again: 1920 by 1080 at
        // a scale factor of 2 gives 960 by 540.
        rect->SetSizeDelta(Vector2f(size.x / m_ScaleFactor, size.y / m_ScaleFactor));
        if (mode == kRenderModeCamera)
        {
            const Vector3f scales(scale, scale, scale);
            if (rect->GetLocalScale() != scales)
                rect->SetLocalScaleForSystem(scales, 0);
            if (alignWithCamera)
                AlignWithCamera();
        }
        else
        {
            // The pivot is in the middle, so placing it at half the size makes the rectangle run
            // from the origin to the display's far corner. For 1920 by 1080 that is (960, 540, 0).
            const Vector3f centre(size.x * 0.5f, size.y * 0.5f, 0.0f);
            const Transform* parent = rect->GetParent();
            const Vector3f local = parent != nullptr ? parent->InverseTransformPoint(centre) : centre;
            const Vector2f anchored = rect->GetAnchoredPosition();
            const float dx = anchored.x - local.x;
            const float dy = anchored.y - local.y;
            // A squared distance, so offsets up to about 0.0001 units are ignored and rounding
            // alone does not cause a write.
            if (dx * dx + dy * dy > 9.999999e-9f)
                rect->SetAnchoredPosition(Vector2f(centre.x, centre.y));
            // Without a parent the local pose is the world pose: one already in place is left.
            const Vector3f scales(scale, scale, scale);
            const bool placed = parent == nullptr && rect->GetLocalPosition() == centre &&
                                SameQuaternion(rect->GetLocalRotation(), Quaternionf::identity()) && rect->GetLocalScale() == scales;
            // Must come before GetHierarchy, whose result is needed to write the world pose.
            rect->EnsureHierarchy();
            if (TransformHierarchy* hierarchy = rect->GetHierarchy(); hierarchy != nullptr && !placed)
                hierarchy->SetWorldPositionAndRotation(rect->GetElementIndex(), centre, Quaternionf::identity(), Matrix3x3f::FromScale(scales));
        }
        // Queued once, after the writes of either mode.
        rect->QueueChangeDispatch();
    }
    for (Canvas* nested : m_NestedCanvases)
        nested->UpdateCanvasRectTransform(true);
}

void Canvas::AlignWithCamera()
{
    if (!IsRootCanvas() || GetRenderMode() != kRenderModeCamera)
        return;
    RectTransform* rect = GetRectTransform();
    Camera* camera = GetCamera();
    Transform* cameraTransform = TransformOfComponent(*camera);
    if (rect == nullptr || cameraTransform == nullptr)
        return;
    // A camera somewhere below the canvas would move along with it, and the two would chase each
    // other. Such a canvas is left where it is.
    for (Transform* walk = cameraTransform; walk != nullptr; walk = walk->GetParent())
        if (walk == rect)
            return;
    const Quaternionf rotation = cameraTransform->GetRotation();
    // A point straight ahead of the camera at the plane distance. An unrotated camera at (0, 1,
    // -10) with a distance of 100 puts the canvas at (0, 1, 90).
    const Vector3f target = cameraTransform->GetPosition() + rotation * Vector3f(0.0f, 0.0f, GetPlaneDistance());
    if (rect->GetPosition() != target)
        rect->SetPositionWithoutQueue(target);
    if (!SameQuaternion(rect->GetRotation(), rotation))
        rect->SetRotationWithoutQueue(rotation);
    rect->QueueChangeDispatch();
}

// ---- Properties

int32_t Canvas::SafeStoredMode() const
{
    return m_RenderMode >= kRenderModeOverlay && m_RenderMode <= kRenderModeWorld ? m_RenderMode : int32_t(kRenderModeWorld);
}

// A reference can be set and still not resolve, so both tests are needed before camera mode is
// reported.
bool Canvas::HasResolvedCamera() const { return !m_Camera.IsNull() && m_Camera.Get() != nullptr; }

int32_t Canvas::GetRenderMode() const
{
    // The fallback to overlay is worked out on each call and the stored mode is untouched, so
    // camera mode returns as soon as the camera resolves.
    const Canvas* root = GetRootCanvas();
    const int32_t mode = root->SafeStoredMode();
    if (mode == kRenderModeCamera && !root->HasResolvedCamera())
        return kRenderModeOverlay;
    return mode;
}

void Canvas::SetRenderMode(int32_t value)
{
    Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == value)
        return;
    root->m_RenderMode = value;
    if (value == kRenderModeOverlay)
    {
        // An overlay canvas goes back to the "Default" layer. The field is written directly
        // because SetSortingLayerID refuses changes once the mode is overlay.
        const TagManager* tags = GetTagManager();
        root->m_SortingLayerID = tags != nullptr ? static_cast<int32_t>(tags->GetSortingLayerIDFromName(String("Default"))) : 0;
        root->RefreshCachedSortingLayerValue();
    }
    root->UpdateCanvasRectTransform(true);
}

Camera* Canvas::GetCamera() const { return GetRootCanvas()->m_Camera.Get(); }

InstanceID Canvas::GetCameraInstanceID() const { return GetRootCanvas()->m_Camera.GetInstanceID(); }

void Canvas::SetCamera(Camera* camera)
{
    Canvas* root = GetRootCanvas();
    const PPtr<Camera> handle(camera);
    if (root->m_Camera == handle)
        return;
    root->m_Camera = handle;
    // Tests the stored mode. Setting or clearing the camera may switch the effective mode between
    // camera and overlay, and the canvas has to be placed again in both directions.
    if (root->m_RenderMode == kRenderModeCamera)
    {
        root->UpdateCanvasRectTransform(true);
        root->SendDimensionsChanged();
    }
}

float Canvas::GetScaleFactor() const { return GetRootCanvas()->m_ScaleFactor; }

void Canvas::SetScaleFactor(float value)
{
    Canvas* root = GetRootCanvas();
    // A NaN would pass the minimum test and differ from the stored value, and would then spoil
    // size and scale, so it is ignored.
    if (std::isnan(value))
        return;
    if (value < kMinimumScaleFactor)
        value = kMinimumScaleFactor;
    if (value == root->m_ScaleFactor)
        return;
    root->m_ScaleFactor = value;
    root->UpdateCanvasRectTransform(true);
    root->SendDimensionsChanged();
}

float Canvas::GetReferencePixelsPerUnit() const { return GetRootCanvas()->m_ReferencePixelsPerUnit; }

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas* root = GetRootCanvas();
    // A NaN ends as the minimum here, since std::max keeps its first argument when the comparison
    // fails.
    value = std::max(kMinimumScaleFactor, value);
    if (value == root->m_ReferencePixelsPerUnit)
        return;
    root->m_ReferencePixelsPerUnit = value;
    // Placement does not use this value, so the rectangle is not recomputed and just the elements
    // below are told.
    root->SendDimensionsChanged();
}

bool Canvas::GetPixelPerfect() const { return const_cast<Canvas*>(this)->GetPixelPerfectCanvas()->m_PixelPerfect; }

void Canvas::SetPixelPerfect(bool value)
{
    if (value == m_PixelPerfect)
        return;
    m_PixelPerfect = value;
    // Keeps the cached copy in step, so that AwakeFromLoad does not report the same change again.
    m_CachedPixelPerfect = value;
    SendDimensionsChanged();
}

void Canvas::SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }

// RootCanvasLess compares these distances, and a NaN there would give the sort an inconsistent
// order.
float Canvas::GetPlaneDistance() const { return std::isfinite(m_PlaneDistance) ? m_PlaneDistance : kDefaultPlaneDistance; }

// Set on this canvas and not passed to the root, unlike the scale factor. A nested canvas stores
// the value without sorting or redrawing.
void Canvas::SetPlaneDistance(float value)
{
    if (value == m_PlaneDistance)
        return;
    m_PlaneDistance = value;
    m_CachedPlaneDistance = value;
    if (IsRootCanvas())
    {
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
        SetDirty();
    }
}

int32_t Canvas::GetRenderOrder() const
{
    const CanvasManager* manager = GetCanvasManager();
    return manager != nullptr ? manager->GetCanvasIndex(this) : 0;
}

void Canvas::SetOverrideSorting(bool value)
{
    // A root is in the root list already, so the flag would change nothing about its place.
    if (IsRootCanvas() || value == m_OverrideSorting)
        return;
    m_OverrideSorting = value;
    OnOverrideSortingChanged();
}

int16_t Canvas::GetSortingOrder() const { return GetSortingCanvas()->m_SortingOrder; }

void Canvas::SortRootsIfOverlay()
{
    // In the root list the sorting order counts between overlay canvases, so other modes need no
    // new sort.
    if (GetRenderMode() == kRenderModeOverlay)
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
}

void Canvas::SetSortingOrder(int32_t order)
{
    // A nested canvas that does not override sorting takes its order from a canvas above, so a
    // value set here would not be seen.
    if (!IsRootCanvas() && !m_OverrideSorting)
        return;
    m_SortingOrder = ClampToInt16(order);
    SortRootsIfOverlay();
}

int32_t Canvas::GetSortingLayerID() const { return GetSortingCanvas()->m_SortingLayerID; }

void Canvas::SetSortingLayerID(int32_t id)
{
    if (GetRenderMode() == kRenderModeOverlay || (!IsRootCanvas() && !m_OverrideSorting))
        return;
    const TagManager* tags = GetTagManager();
    // An ID that names no layer, or a missing tag manager, falls back to layer 0 instead of being
    // stored.
    if (tags == nullptr || !tags->IsSortingLayerIDValid(static_cast<uint32_t>(id)))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    RefreshCachedSortingLayerValue();
}

String Canvas::GetSortingLayerName() const
{
    const TagManager* tags = GetTagManager();
    if (tags == nullptr)
        return m_SortingLayerID == 0 ? String("Default") : String();
    return tags->GetSortingLayerNameFromID(static_cast<uint32_t>(m_SortingLayerID));
}

void Canvas::SetSortingLayerName(const String& name)
{
    const TagManager* tags = GetTagManager();
    // Goes through the ID setter, so the same refusals apply: overlay canvases and nested ones
    // that do not override sorting ignore the call.
    SetSortingLayerID(tags != nullptr ? static_cast<int32_t>(tags->GetSortingLayerIDFromName(name)) : 0);
}

// Stores the layer's sort value next to its ID. Code that writes m_SortingLayerID has to call this
// afterwards, or the cached value belongs to the old layer.
void Canvas::RefreshCachedSortingLayerValue()
{
    const TagManager* tags = GetTagManager();
    m_CachedSortingLayerValue = ClampToInt16(tags != nullptr ? tags->GetSortingLayerValueFromID(static_cast<uint32_t>(m_SortingLayerID)) : 0);
}

int32_t Canvas::GetTargetDisplay() const { return GetRootCanvas()->m_TargetDisplay; }

void Canvas::SetTargetDisplay(int32_t display)
{
    if (!IsRootCanvas() || GetRenderMode() != kRenderModeOverlay)
        return;
    // Saturates to the 8-bit field: 200 becomes 127. A negative index is kept and later measured
    // as the main screen.
    m_TargetDisplay = static_cast<int8_t>(std::clamp<int32_t>(display, std::numeric_limits<int8_t>::min(), std::numeric_limits<int8_t>::max()));
}

void Canvas::SetAdditionalShaderChannels(int32_t channels)
{
    if (channels == m_AdditionalShaderChannelsFlag)
        return;
    m_AdditionalShaderChannelsFlag = channels;
    SetDirty();
}

float Canvas::GetSortingBucketNormalizedSize() const
{
    const float bucket = GetRootCanvas()->m_SortingBucketNormalizedSize;
    return bucket == 0.0f || !std::isfinite(bucket) ? kDefaultBucketSize : bucket;
}

void Canvas::SetSortingBucketNormalizedSize(float value)
{
    // NaN is refused first because it fails both comparisons of a clamp and would come out
    // unchanged.
    if (!IsRootCanvas() || std::isnan(value))
        return;
    value = std::clamp(value, 0.0f, 1.0f);
    if (value == m_SortingBucketNormalizedSize)
        return;
    m_SortingBucketNormalizedSize = value;
    m_CachedSortingBucketSize = value;
    SetDirty();
}

// Example order: an overlay canvas with order 1, an overlay with order 5, a camera canvas at
// distance 100, one at distance 10, then a world canvas. World canvases go straight to the
// instance ID.
bool RootCanvasLess(const Canvas* a, const Canvas* b)
{
    const int32_t ma = a->GetRenderMode();
    const int32_t mb = b->GetRenderMode();
    if (ma != mb)
        return ma < mb;
    if (ma == kRenderModeOverlay)
    {
        const int16_t oa = a->GetSortingOrder();
        const int16_t ob = b->GetSortingOrder();
        if (oa != ob)
            return oa < ob;
    }
    else if (ma == kRenderModeCamera)
    {
        // The distance is each canvas's own, so a nested canvas in the root list can sort apart
        // from its root.
        const float da = a->GetPlaneDistance();
        const float db = b->GetPlaneDistance();
        if (da != db)
            return da > db;
    }
    // The last tie-break gives canvases with equal settings a fixed order, so repeated sorts do
    // not swap them.
    return a->GetInstanceID() < b->GetInstanceID();
}

void RegisterClass_Canvas()
{
    // Hands the class system the two static hooks, which create and destroy the canvas manager and
    // the transform registrations.
    RegisterClass<Canvas>({.className = "Canvas",
                           .module = "UI",
                           .classID = Canvas::kClassID,
                           .base = &Behaviour::s_TypeRecord,
                           .initializeClass = &Canvas::InitializeClass,
                           .cleanupClass = &Canvas::CleanupClass});
}
} // namespace morix
