#pragma once
// Tells up to 31 engine systems, synchronously, that the structure around transforms they
// watch has changed: a new hierarchy was made for them, children were added, removed or
// reordered below them, they got a new parent, or they are being destroyed. Nothing is
// queued: re-parenting, building and destruction call the dispatcher at the moment of the
// change, and every registered system whose kinds match receives, in one call, the handles
// of the affected elements whose hierarchyInterest holds the system's bit (in walk order).
// Systems are called in the order of their entry indices, each at most once per dispatch.
//
// Threads: main thread only. Callbacks run inside the structural change and must not change
// the hierarchy they are called for.

#include <cstdint>

#include "Foundation/Utilities/EnumFlags.h"

#include "Runtime/SceneContent/Transform/TransformHierarchy.h"

namespace morix
{
enum HierarchyChangeKind : uint32_t
{
    kHierarchyChangeNone = 0,
    // Every element of a hierarchy that was built, rebuilt or replaced by a resized copy.
    kHierarchyChangeNewHierarchy = 1,
    // A parent that lost or gained a child or whose children were reordered, and its ancestors.
    kHierarchyChangeChildrenChanged = 2,
    // Every element of a subtree that got a new parent.
    kHierarchyChangeParentChanged = 4,
    // Every element of a subtree whose root transform is being destroyed.
    kHierarchyChangeDestroyed = 8,
};
MORIX_ENUM_FLAGS(HierarchyChangeKind);

class TransformHierarchyChangeDispatch
{
public:
    static constexpr int kMaxSystems = 31;
    // Dispatches of fewer handles than this collect them on the stack.
    static constexpr uint32_t kStackHandleLimit = 125;

    using Callback = void (*)(const TransformHierarchyHandle* handles, uint32_t count);

    struct SystemEntry
    {
        // HierarchyChangeKind bits the system is told about.
        HierarchyChangeKind kinds = kHierarchyChangeNone;
        Callback callback = nullptr;
    };

    TransformHierarchyChangeDispatch() = default;
    TransformHierarchyChangeDispatch(const TransformHierarchyChangeDispatch&) = delete;
    TransformHierarchyChangeDispatch& operator=(const TransformHierarchyChangeDispatch&) = delete;

    // The process's dispatcher, made and freed by its start-up registry entry; a program that
    // does not run the registry may call these itself (a second create does nothing).
    static void CreateInstance();
    static void DestroyInstance();

    // The lowest free entry 0..30 receives kinds and callback; -1 (logged) when all 31 are
    // taken. An entry registered with kinds 0 stays taken but is never called.
    int32_t RegisterSystem(HierarchyChangeKind kinds, Callback callback);
    // Frees the entry and sets the index to -1; -1 is a no-op.
    void UnregisterSystem(int32_t& systemIndex);

    // The system's bit in the element's hierarchyInterest.
    static void SetSystemInterested(TransformHierarchy& hierarchy, int32_t element, int32_t system, bool on);
    static bool IsSystemInterested(const TransformHierarchy& hierarchy, int32_t element, int32_t system);

    // Notifies for the subtreeSizes[element] elements of the depth-first chain from element.
    void DispatchSubtree(const TransformHierarchy& hierarchy, int32_t element, HierarchyChangeKind kind) const;
    // Notifies for the element and each ancestor up to the root, element first; an element of
    // -1 notifies nobody.
    void DispatchAncestors(const TransformHierarchy& hierarchy, int32_t element, HierarchyChangeKind kind) const;
    // The name the game-object code (cloning under a parent) uses for the same walk.
    void DispatchSelfAndParents(const TransformHierarchy& hierarchy, int32_t element, HierarchyChangeKind kind) const
    {
        DispatchAncestors(hierarchy, element, kind);
    }

    uint32_t GetUsedSystems() const { return m_UsedSystems; }
    const SystemEntry& GetSystem(int32_t index) const { return m_Systems[index]; }

private:
    // interested is the union of the walked elements' interest bits: only the systems in it
    // are walked again to collect their handles.
    template<class Next>
    void DispatchWalk(const TransformHierarchy& hierarchy, int32_t element, uint32_t count, uint32_t interested, HierarchyChangeKind kind,
                      Next next) const;

    uint32_t m_UsedSystems = 0;
    SystemEntry m_Systems[kMaxSystems] = {};
};

// Null before start-up and after clean-up.
TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatchPtr();
TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch();
} // namespace morix
