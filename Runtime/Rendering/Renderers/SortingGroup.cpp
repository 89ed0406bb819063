/*
 * Gives the renderers and nested groups below an active sorting group consecutive draw positions,
 * so that they sort as one unit. Property setters, activation changes and hierarchy callbacks only
 * mark a group through Refresh or SetNeedsSort, which queues it in the manager; the frame callback
 * runs the manager, and Update does the sorting. A sort starts at the outermost active group,
 * first writes each active group's index into its direct members, then orders every level by
 * sorting key and numbers it depth first. The group ids on renderers therefore mean the direct
 * group between the two passes and the outermost group afterwards.
 */
#include "Runtime/Rendering/Renderers/SortingGroup.h"

#include <utility>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
namespace
{
// Dispatch system ids shared by all groups; -1 means not registered, which SetTransformInterest
// tests before using them.
constinit int32_t s_ParentChangedSystem = -1;
constinit int32_t s_ChildrenChangedSystem = -1;

constexpr const char kInvalidLayerMessage[] =
    "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).";

// Yields null for an element without a transform, a game object or a sorting group, so both change
// callbacks can skip it.
SortingGroup* GroupOfHandle(const TransformHierarchyHandle& handle)
{
    Transform* transform = handle.hierarchy->transforms[handle.index];
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->QueryComponent<SortingGroup>() : nullptr;
}

// A new parent can put the group under another outer group or under none, so its membership is
// worked out again by Refresh instead of only asking for a sort.
void OnGroupParentChanged(const TransformHierarchyHandle* handles, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (SortingGroup* group = GroupOfHandle(handles[i]))
            group->Refresh();
}

// Changed children leave the group's own place in the hierarchy as it was, so a new sort is
// enough: SortHierarchy hands out the ids again before it numbers anything.
void OnGroupChildrenChanged(const TransformHierarchyHandle* handles, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (SortingGroup* group = GroupOfHandle(handles[i]))
            group->SetNeedsSort(true);
}

void SortingGroupsFrameUpdate()
{
    if (SortingGroupManager* manager = GetSortingGroupManagerPtr())
        manager->Update();
}

void SetFrameCallback(PlayerLoopCallback callback)
{
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
        frame->SetFrameCallback(kPlayerLoopSortingGroupsFrameUpdate, callback);
}

// Null for an object without a transform, for a root, and for a parent transform without a game
// object; upward searches end there.
GameObject* ParentObject(const GameObject& gameObject)
{
    const Transform* transform = gameObject.QueryTransform();
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    return parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
}

void SetRendererGroupIDs(GameObject& gameObject, uint32_t id)
{
    for (int c = 0; c < gameObject.GetComponentCount(); ++c)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(c);
        if (component == nullptr || !component->IsDerivedFrom(&Renderer::s_TypeRecord))
            continue;
        Renderer& renderer = *static_cast<Renderer*>(component);
        for (int32_t entry = 0; entry < renderer.GetSortingGroupSlotCount(); ++entry)
            renderer.SetSortingGroupID(id, entry);
    }
}

// Hands the id to everything that belongs directly to one group. Recursion stops at an active
// nested group, so the order in which SortHierarchy propagates several groups does not matter.
void PropagateBelow(const Transform& transform, uint32_t id)
{
    for (uint32_t c = 0; c < transform.GetChildCount(); ++c)
    {
        const Transform* child = transform.GetChild(c);
        GameObject* gameObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        SortingGroup* nested = gameObject->QueryComponent<SortingGroup>();
        if (nested != nullptr && nested->IsActiveAndRegistered())
        {
            // The nested group itself is the member here; what lies below it keeps the nested
            // group's own index. An inactive group does not stop the walk, and its renderers count
            // as members of the group above.
            nested->SetSortingGroupID(id);
            continue;
        }
        SetRendererGroupIDs(*gameObject, id);
        PropagateBelow(*child, id);
    }
}

// The downcast relies on the type record passed to the search, so T must be the type that its
// s_TypeRecord describes. A null object leaves the output untouched.
template<class T>
void CollectInSubtree(GameObject* gameObject, dynamic_array<T*>& output)
{
    if (gameObject == nullptr)
        return;
    dynamic_array<Component*> found(kMemTempAlloc);
    gameObject->CollectComponentsInHierarchy(&T::s_TypeRecord, found);
    output.reserve(found.size());
    for (Component* component : found)
        output.push_back(static_cast<T*>(component));
}

// The introspective quicksort of the members (see the header).
constexpr ptrdiff_t kInsertionLimit = 32;
constexpr ptrdiff_t kMedianOfThreeLimit = 66;

// The strict comparison leaves equal keys in their order here, but the partition swaps that come
// before it on larger ranges do not, so callers cannot rely on the order of equal keys.
void InsertionSort(SortingGroupMember* first, SortingGroupMember* last)
{
    for (SortingGroupMember* i = first + 1; i < last; ++i)
    {
        const SortingGroupMember value = *i;
        SortingGroupMember* j = i;
        while (j > first && value.key < (j - 1)->key)
        {
            *j = *(j - 1);
            --j;
        }
        *j = value;
    }
}

// Restores the max-heap below root, assuming both child subtrees are heaps already. The value is
// held aside while larger children move up, and is written once where it fits.
void SiftDown(SortingGroupMember* heap, ptrdiff_t root, ptrdiff_t count)
{
    const SortingGroupMember value = heap[root];
    for (ptrdiff_t child = 2 * root + 1; child < count; child = 2 * root + 1)
    {
        if (child + 1 < count && heap[child].key < heap[child + 1].key)
            ++child;
        if (!(value.key < heap[child].key))
            break;
        heap[root] = heap[child];
        root = child;
    }
    heap[root] = value;
}

void HeapSort(SortingGroupMember* first, SortingGroupMember* last)
{
    const ptrdiff_t count = last - first;
    // Starts at the last element that has a child: with 32 elements that is 15, whose only child
    // is 31.
    for (ptrdiff_t i = count / 2 - 1; i >= 0; --i)
        SiftDown(first, i, count);
    for (ptrdiff_t end = count - 1; end > 0; --end)
    {
        // The largest key goes to the end of the range, and the heap shrinks by one so that it
        // stays there.
        std::swap(first[0], first[end]);
        SiftDown(first, 0, end);
    }
}

// For 5, 9, 7 the first test holds, 9 < 7 fails and 5 < 7 holds, so the result is 7.
uint32_t MedianOfThree(uint32_t a, uint32_t b, uint32_t c)
{
    if (a < b)
        return b < c ? b : (a < c ? c : a);
    return a < c ? a : (b < c ? c : b);
}

// The result is always a key present in the range, so the partition's equal band has at least one
// element and each round of IntroSort shrinks its range.
uint32_t ChoosePivot(const SortingGroupMember* first, const SortingGroupMember* last)
{
    const ptrdiff_t n = last - first;
    const SortingGroupMember* middle = first + n / 2;
    const SortingGroupMember* back = last - 1;
    if (n < kMedianOfThreeLimit)
        return MedianOfThree(first->key, middle->key, back->key);
    // Nine samples spread over the range. With n = 66, s is 8 and the indices are 0, 8, 16, then
    // 25, 33, 41, then 49, 57, 65, all inside the range.
    const ptrdiff_t s = (n - 1) / 8;
    return MedianOfThree(MedianOfThree(first->key, first[s].key, first[2 * s].key),
                         MedianOfThree(middle[-s].key, middle->key, middle[s].key),
                         MedianOfThree(back[-2 * s].key, back[-s].key, back->key));
}

// Three ways: [first, lower) below the pivot, [lower, upper) equal, [upper, last) above.
void PartitionThreeWays(SortingGroupMember* first, SortingGroupMember* last, uint32_t pivot, SortingGroupMember*& lower,
                        SortingGroupMember*& upper)
{
    SortingGroupMember* less = first;
    SortingGroupMember* at = first;
    SortingGroupMember* greater = last;
    while (at < greater)
    {
        // The element swapped in from the front is already known to equal the pivot, so the scan
        // moves on; the one swapped in from the back has not been examined, so the scan stays on
        // it.
        if (at->key < pivot)
            std::swap(*less++, *at++);
        else if (pivot < at->key)
            std::swap(*at, *--greater);
        else
            ++at;
    }
    lower = less;
    upper = greater;
}

// Quicksort with two fallbacks: insertion sort for short ranges, and heap sort once the budget
// runs out, which bounds the work when the pivots split badly.
void IntroSort(SortingGroupMember* first, SortingGroupMember* last, ptrdiff_t budget)
{
    for (;;)
    {
        const ptrdiff_t n = last - first;
        if (n < kInsertionLimit)
        {
            InsertionSort(first, last);
            return;
        }
        if (budget < 1)
        {
            HeapSort(first, last);
            return;
        }
        SortingGroupMember* lower = nullptr;
        SortingGroupMember* upper = nullptr;
        PartitionThreeWays(first, last, ChoosePivot(first, last), lower, upper);
        // Each round keeps about three quarters of the budget: 100 becomes 25 + 50 = 75, then 18 +
        // 37 = 55. Integer division takes it to 0 in the end.
        budget = budget / 4 + budget / 2;
        const ptrdiff_t left = lower - first;
        const ptrdiff_t right = last - upper;
        // Only the smaller side recurses, with its own length as a fresh budget, while the larger
        // side continues in this loop; the recursion depth thus stays logarithmic.
        if (left < right)
        {
            IntroSort(first, lower, left);
            first = upper;
        }
        else
        {
            IntroSort(upper, last, right);
            last = lower;
        }
    }
}
} // namespace

// Sorts by ascending key; a null array and counts of 0 or 1 return unchanged.
void SortSortingGroupMembers(SortingGroupMember* members, size_t count)
{
    if (members != nullptr && count > 1)
        IntroSort(members, members + count, static_cast<ptrdiff_t>(count));
}

// Callers pass the parent of their own object. A group that is inactive or equal to skip does not
// end the search, since an active one may sit higher up.
SortingGroup* FindActiveSortingGroupAbove(GameObject* gameObject, const SortingGroup* skip)
{
    while (gameObject != nullptr)
    {
        auto* group = static_cast<SortingGroup*>(gameObject->FindComponentInParents(&SortingGroup::s_TypeRecord));
        if (group == nullptr)
            return nullptr;
        if (group != skip && group->IsActiveAndRegistered())
            return group;
        // Continues from the parent of the rejected group's object, so that the same group is not
        // found again.
        gameObject = group->GetGameObjectPtr() != nullptr ? ParentObject(group->GetGameObject()) : nullptr;
    }
    return nullptr;
}

// The list node is embedded in the group and points back to it, so the destructor must unlink it
// before the memory goes away.
SortingGroup::SortingGroup(MemoryLabel label) : Behaviour(label) { m_DirtyNode.group = this; }

SortingGroup::~SortingGroup() { m_DirtyNode.Unlink(); }

template<class TransferFunction>
void SortingGroup::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kMetaFlagNotAnimatable | kMetaFlagHiddenPart);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", kMetaFlagHiddenPart);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kMetaFlagHiddenPart);
    transfer.Align();
}

// Leaves the manager and the dirty list before the base class clean-up, so that neither still
// refers to a group being destroyed.
void SortingGroup::CleanupBeforeDestroy()
{
    if (IsRegistered())
        if (SortingGroupManager* manager = GetSortingGroupManagerPtr())
            manager->Remove(*this);
    m_DirtyNode.Unlink();
    Behaviour::CleanupBeforeDestroy();
}

void SortingGroup::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    // Modes other than default, clone and animated write do not mark the group here.
    if (awakeMode == kAwakeModeDefault || (awakeMode & (kAwakeModeClone | kAwakeModeAnimatedWrite)) != 0)
        Refresh();
}

void SortingGroup::ResetDefaults()
{
    Behaviour::ResetDefaults();
    m_SortingLayerID = 0;
    m_SortingLayer = 0;
    m_SortingOrder = 0;
    Refresh();
}

// Disables the group first, so that the Refresh after it treats the group as inactive and releases
// its members. A group already disabled, or one without a game object, has nothing to release
// here.
void SortingGroup::WillDestroyComponent()
{
    if (GetEnabled() && GetGameObjectPtr() != nullptr)
    {
        Behaviour::SetEnabled(false);
        Refresh();
    }
}

void SortingGroup::Update()
{
    // An outer group's sort may already have cleared the flag in the same pass; then the group
    // just leaves the dirty list.
    if (m_NeedsSort)
        SortHierarchy();
    m_DirtyNode.Unlink();
}

// Turns both dispatch systems on or off for this transform's element; without a transform or
// hierarchy nothing happens.
void SortingGroup::SetTransformInterest(bool on)
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    if (transform == nullptr || transform->GetHierarchy() == nullptr)
        return;
    for (int32_t system : {s_ParentChangedSystem, s_ChildrenChangedSystem})
        if (system != -1)
            TransformHierarchyChangeDispatch::SetSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(), system, on);
}

// Registration comes first because SetNeedsSort, reached through Refresh, queues only registered
// groups.
void SortingGroup::AddToManager()
{
    if (SortingGroupManager* manager = GetSortingGroupManagerPtr())
        manager->Add(*this);
    Refresh();
    SetTransformInterest(true);
}

// Refresh must run before Remove, because it finds the nested groups that belonged here by
// comparing their ids with m_Index. The last Unlink drops a dirty entry left by an earlier mark.
void SortingGroup::RemoveFromManager()
{
    SetTransformInterest(false);
    Refresh();
    if (SortingGroupManager* manager = GetSortingGroupManagerPtr())
        manager->Remove(*this);
    m_DirtyNode.Unlink();
}

// Stores the layer's sort value, not its id. Id 0 passes without a check, even when there is no
// tag manager; any other id that cannot be confirmed is logged and changes nothing.
void SortingGroup::SetSortingLayerID(int32_t id)
{
    TagManager* tags = GetTagManager();
    const uint32_t uniqueID = static_cast<uint32_t>(id);
    if (uniqueID != 0 && (tags == nullptr || !tags->IsSortingLayerIDValid(uniqueID)))
    {
        MORIX_LOG_ERROR("%s", kInvalidLayerMessage);
        return;
    }
    m_SortingLayer = static_cast<int16_t>(tags != nullptr ? tags->GetSortingLayerValueFromID(uniqueID) : 0);
    Refresh();
}

void SortingGroup::SetSortingLayerName(const String& name)
{
    TagManager* tags = GetTagManager();
    SetSortingLayerID(tags != nullptr ? static_cast<int32_t>(tags->GetSortingLayerIDFromName(name)) : 0);
}

// Looked up from the stored layer value at each call; m_SortingLayerID is not read.
int32_t SortingGroup::GetSortingLayerID() const
{
    TagManager* tags = GetTagManager();
    return tags != nullptr ? static_cast<int32_t>(tags->GetSortingLayerIDFromValue(m_SortingLayer)) : 0;
}

String SortingGroup::GetSortingLayerName() const
{
    TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->GetSortingLayerNameFromValue(m_SortingLayer) : String("<unknown layer>");
}

void SortingGroup::SetSortingOrder(int32_t order)
{
    // Keeps the low 16 bits as a signed number: 40000 becomes -25536 and 65541 becomes 5.
    // Comparing after the narrowing avoids a refresh when the stored order would not change.
    const auto low = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(order) & 0xFFFFu));
    if (low == m_SortingOrder)
        return;
    m_SortingOrder = low;
    Refresh();
}

// Packed by the same function as the renderers' keys, so groups and renderers can be compared
// within one level.
uint32_t SortingGroup::GetSortingKey() const { return Renderer::ComputeSortingKey(m_SortingLayer, m_SortingOrder); }

// The flag is stored in any case, but only a registered group is queued. Clearing the flag does
// not unlink the node; Update does that.
void SortingGroup::SetNeedsSort(bool needsSort)
{
    m_NeedsSort = needsSort;
    if (!needsSort || !IsRegistered())
        return;
    if (SortingGroupManager* manager = GetSortingGroupManagerPtr())
        manager->MoveToFront(m_DirtyNode);
}

// Call this after any change to the group's activity, place or sorting values. An active group
// only asks for a sort; an inactive one must also give up the members it had.
void SortingGroup::Refresh()
{
    m_SortingGroupID = kSortingGroupNone;
    if (IsActiveAndRegistered())
    {
        SetNeedsSort(true);
        return;
    }
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // An active outer group takes over the members: its next sort writes new ids over the old
    // ones, so nothing is cleared here.
    if (SortingGroup* above = FindActiveSortingGroupAbove(ParentObject(*gameObject), this))
    {
        above->SetNeedsSort(true);
        return;
    }
    dynamic_array<SortingGroup*> groups(kMemTempAlloc);
    CollectInSubtree(gameObject, groups);
    for (SortingGroup* group : groups)
    {
        // With no active group above, the nested groups that were direct members become outermost
        // themselves. Groups deeper down carry another group's index and are reached by the sorts
        // queued here.
        if (group->m_SortingGroupID != m_Index)
            continue;
        group->m_SortingGroupID = kSortingGroupNone;
        group->SetNeedsSort(true);
    }
    PropagateGroupID(kSortingGroupNone);
}

void SortingGroup::PropagateGroupID(uint32_t id)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    SetRendererGroupIDs(*gameObject, id);
    if (const Transform* transform = gameObject->QueryTransform())
        PropagateBelow(*transform, id);
}

// Climbs to the outermost active group before doing anything, because positions run through the
// whole nest and one inner group cannot be numbered alone.
void SortingGroup::SortHierarchy()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    if (GameObject* parent = ParentObject(*gameObject))
        if (SortingGroup* outer = FindActiveSortingGroupAbove(parent))
        {
            outer->SortHierarchy();
            return;
        }
    dynamic_array<SortingGroup*> groups(kMemTempAlloc);
    CollectInSubtree(gameObject, groups);
    for (SortingGroup* group : groups)
    {
        if (!group->IsActiveAndRegistered())
            continue;
        // Needed before every numbering, since the previous one left the outermost index on all
        // renderers. If group 3 holds renderer r1 and group 7, and group 7 holds r2, then r1 and
        // group 7 get 3 and r2 gets 7.
        group->PropagateGroupID(group->m_Index);
        group->m_NeedsSort = false;
    }
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    CollectInSubtree(gameObject, renderers);
    // The flags are already cleared at this point, so a nest over the limit keeps its old
    // positions and is not tried again until something marks it.
    const size_t handled = renderers.size() + groups.size();
    if (handled > static_cast<size_t>(kSortingGroupMemberLimit))
    {
        MORIX_LOG_ERROR("Number of renderers and sorting groups handled (%d) is greater than the limit (%d), Sorting Group is disabled.",
                        static_cast<int>(handled), kSortingGroupMemberLimit);
        return;
    }
    AssignSortingOrders(1, IsActiveAndRegistered() ? m_Index : kSortingGroupNone, m_Index, renderers, groups);
}

// Numbers one level and returns the next free position. In the example above, if r1 has the lower
// key, it gets 1, group 7 gets 2, r2 gets 3 with group id 3, and the result is 4.
uint32_t SortingGroup::AssignSortingOrders(uint32_t firstPosition, uint32_t rootID, uint32_t levelID,
                                           const dynamic_array<Renderer*>& renderers, const dynamic_array<SortingGroup*>& groups)
{
    // Members are gathered before any id is rewritten, because the loop below replaces the level's
    // id on renderers with the root's. Entry -1 marks a group; other values are renderer slots.
    dynamic_array<SortingGroupMember> members(kMemTempAlloc);
    for (Renderer* renderer : renderers)
        for (int32_t entry = 0; entry < renderer->GetSortingGroupSlotCount(); ++entry)
            if (renderer->GetSortingGroupID(entry) == levelID)
                members.push_back(SortingGroupMember{renderer, renderer->GetSortingKey(entry), entry});
    for (SortingGroup* group : groups)
        if (group->m_SortingGroupID == levelID)
            members.push_back(SortingGroupMember{group, group->GetSortingKey(), -1});
    SortSortingGroupMembers(members.data(), members.size());
    uint32_t position = firstPosition;
    for (const SortingGroupMember& member : members)
    {
        if (member.entry < 0)
        {
            auto* group = static_cast<SortingGroup*>(member.object);
            // Only the low 12 bits are stored, so 4095 is the highest position kept unchanged.
            group->m_SortingGroupOrder = position & 0xFFFu;
            // The group's contents follow directly after its own position, which keeps members of
            // the outer level from landing between them. If there is no root yet, this group
            // becomes the root for what lies below it.
            if (group->IsActiveAndRegistered())
                position = AssignSortingOrders(position + 1, rootID == kSortingGroupNone ? group->m_Index : rootID, group->m_Index,
                                               renderers, groups);
            else
                position += 1;
            group->m_NeedsSort = false;
            continue;
        }
        auto* renderer = static_cast<Renderer*>(member.object);
        renderer->SetSortingGroupID(rootID, member.entry);
        renderer->SetSortingGroupOrder(position, member.entry);
        position += 1;
    }
    return position;
}

// The -1 tests keep a repeated call from registering a system twice. Without a dispatch the ids
// stay -1, and groups then register no interest in hierarchy changes.
void SortingGroup::InitializeClass()
{
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        if (s_ParentChangedSystem == -1)
            s_ParentChangedSystem = dispatch->RegisterSystem(kHierarchyChangeParentChanged, &OnGroupParentChanged);
        if (s_ChildrenChangedSystem == -1)
            s_ChildrenChangedSystem = dispatch->RegisterSystem(kHierarchyChangeChildrenChanged, &OnGroupChildrenChanged);
    }
    SetFrameCallback(&SortingGroupsFrameUpdate);
}

void SortingGroup::CleanupClass()
{
    // The frame callback goes first, so that no update is started through it during the rest of
    // the clean-up. Resetting the ids to -1 lets InitializeClass register again.
    SetFrameCallback(nullptr);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(s_ParentChangedSystem);
        dispatch->UnregisterSystem(s_ChildrenChangedSystem);
    }
    s_ParentChangedSystem = -1;
    s_ChildrenChangedSystem = -1;
}

MORIX_IMPLEMENT_TYPE_RECORD(SortingGroup);
MORIX_IMPLEMENT_OBJECT_TRANSFER(SortingGroup);

void RegisterClass_SortingGroup()
{
    RegisterClass<SortingGroup>({.className = "SortingGroup",
                                 .classID = 210,
                                 .base = &Behaviour::s_TypeRecord,
                                 .initializeClass = &SortingGroup::InitializeClass,
                                 .cleanupClass = &SortingGroup::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(SortingGroup);
} // namespace morix
