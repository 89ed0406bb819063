#pragma once
// SortingGroup (class 210): makes the renderers of its game object and of all its descendants
// sort as one unit. Every renderer entry below the outermost active group carries that group's
// index as its sorting-group ID and a position inside it: the members of a group (its renderers'
// entries and its nested groups) are ordered by sorting key, and a nested group takes one
// position followed directly by those of its own members. The manager (SortingGroupManager.h)
// sorts queued hierarchies once a frame.
//
// A group is active when enabled and added to its manager, registered while it has an index;
// only groups that are both take part as groups.
//
// Threads: main thread only.

#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"
#include "Runtime/Rendering/Renderers/SortingGroupManager.h"

namespace morix
{
class GameObject;
class Renderer;

// More renderers and groups than this under one root group are not sorted.
inline constexpr int32_t kSortingGroupMemberLimit = 4095;

class SortingGroup : public Behaviour
{
public:
    explicit SortingGroup(MemoryLabel label);
    ~SortingGroup() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void ResetDefaults() override;
    void WillDestroyComponent() override;
    // Only the manager's pass calls it: sorts when queued for it, then leaves the dirty list.
    void Update() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The layer by unique ID (invalid IDs log and change nothing) or by name (unknown: the
    // default layer); the stored ID field is never rewritten.
    void SetSortingLayerID(int32_t id);
    void SetSortingLayerName(const String& name);
    int32_t GetSortingLayerID() const;
    String GetSortingLayerName() const;
    // Keeps the low 16 bits; nothing happens when they equal the stored order.
    void SetSortingOrder(int32_t order);
    int32_t GetSortingOrder() const { return m_SortingOrder; }
    int32_t GetSortingLayerValue() const { return m_SortingLayer; }
    uint32_t GetSortingKey() const;

    uint32_t GetSortingGroupID() const { return m_SortingGroupID; }
    uint32_t GetSortingGroupOrder() const { return m_SortingGroupOrder; }
    uint32_t GetIndex() const { return m_Index; }
    bool GetNeedsSort() const { return m_NeedsSort; }
    bool IsRegistered() const { return m_Index != kSortingGroupNone; }
    bool IsActiveAndRegistered() const { return GetEnabled() && IsAddedToManager() && IsRegistered(); }

    void Refresh();
    void SetNeedsSort(bool needsSort);
    void PropagateGroupID(uint32_t id);
    void SortHierarchy();

    // The manager's side.
    void SetIndex(uint32_t index) { m_Index = index; }
    void SetSortingGroupID(uint32_t id) { m_SortingGroupID = id & kSortingGroupNone; }
    SortingGroupDirtyNode& GetDirtyNode() { return m_DirtyNode; }

    static void InitializeClass();
    static void CleanupClass();

private:
    uint32_t AssignSortingOrders(uint32_t firstPosition, uint32_t rootID, uint32_t levelID, const dynamic_array<Renderer*>& renderers,
                                 const dynamic_array<SortingGroup*>& groups);
    void SetTransformInterest(bool on);

    int32_t m_SortingLayerID = 0;
    int16_t m_SortingLayer = 0;
    int16_t m_SortingOrder = 0;
    bool m_NeedsSort = false;
    uint32_t m_SortingGroupID = kSortingGroupNone;
    uint32_t m_SortingGroupOrder = 0;
    uint32_t m_Index = kSortingGroupNone;
    SortingGroupDirtyNode m_DirtyNode;
};

// One member of a level's sort: a renderer's entry (entry >= 0) or a nested group (entry -1).
struct SortingGroupMember
{
    void* object = nullptr;
    uint32_t key = 0;
    int32_t entry = 0;
};
// The members by key, ascending and unsigned, with the engine's introspective quicksort: runs
// below 32 by insertion (equal keys keep their order), larger ones partitioned three ways around
// a median (of three below 66 members, else of three medians), the smaller side by recursion and
// the larger in the loop, heap sort once the budget falls below 1. With many equal keys the
// order differs from a stable sort's, and scripts see it.
void SortSortingGroupMembers(SortingGroupMember* members, size_t count);

// The nearest active, registered group at or above the game object; null when none.
SortingGroup* FindActiveSortingGroupAbove(GameObject* gameObject, const SortingGroup* skip = nullptr);

// Class 210, "SortingGroup". Main thread, before type indices are assigned.
void RegisterClass_SortingGroup();
} // namespace morix
