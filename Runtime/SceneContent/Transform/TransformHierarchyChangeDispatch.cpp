#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
namespace
{
TransformHierarchyChangeDispatch* s_HierarchyDispatch = nullptr;

void CreateHierarchyDispatch(void*) { TransformHierarchyChangeDispatch::CreateInstance(); }
void DestroyHierarchyDispatch(void*) { TransformHierarchyChangeDispatch::DestroyInstance(); }

RegisterRuntimeInitializeAndCleanup s_HierarchyDispatchEntry(CreateHierarchyDispatch, DestroyHierarchyDispatch,
                                                             kRuntimeInitializeOrderDispatchers);

bool IsValidElement(const TransformHierarchy& hierarchy, int32_t element)
{
    return element >= 0 && static_cast<uint32_t>(element) < hierarchy.capacity;
}

// Handles of one dispatch: on the stack for small walks, else one temporary block.
class HandleBuffer
{
public:
    explicit HandleBuffer(uint32_t count)
    {
        if (count >= TransformHierarchyChangeDispatch::kStackHandleLimit)
        {
            m_Heap = static_cast<TransformHierarchyHandle*>(
                MORIX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(TransformHierarchyHandle) * count, alignof(TransformHierarchyHandle)));
        }
    }
    ~HandleBuffer()
    {
        if (m_Heap != nullptr)
            MORIX_FREE(kMemTempAlloc, m_Heap);
    }
    HandleBuffer(const HandleBuffer&) = delete;
    HandleBuffer& operator=(const HandleBuffer&) = delete;

    TransformHierarchyHandle* Get() { return m_Heap != nullptr ? m_Heap : m_Stack; }
    bool IsUsable(uint32_t count) const { return count < TransformHierarchyChangeDispatch::kStackHandleLimit || m_Heap != nullptr; }

private:
    TransformHierarchyHandle m_Stack[TransformHierarchyChangeDispatch::kStackHandleLimit - 1];
    TransformHierarchyHandle* m_Heap = nullptr;
};
} // namespace

void TransformHierarchyChangeDispatch::CreateInstance()
{
    if (s_HierarchyDispatch != nullptr)
        return;
    s_HierarchyDispatch = MORIX_NEW(TransformHierarchyChangeDispatch, kMemDefault);
}

void TransformHierarchyChangeDispatch::DestroyInstance()
{
    MORIX_DELETE(s_HierarchyDispatch, kMemDefault);
    s_HierarchyDispatch = nullptr;
}

TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatchPtr() { return s_HierarchyDispatch; }
TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch() { return *s_HierarchyDispatch; }

int32_t TransformHierarchyChangeDispatch::RegisterSystem(HierarchyChangeKind kinds, Callback callback)
{
    // The used bit, not the kinds, tells a taken entry: a system registered with kinds 0
    // keeps its entry, so a later registration can never share it.
    for (int32_t index = 0; index < kMaxSystems; ++index)
    {
        const uint32_t bit = 1u << index;
        if ((m_UsedSystems & bit) != 0)
            continue;
        m_Systems[index].kinds = kinds;
        m_Systems[index].callback = callback;
        m_UsedSystems |= bit;
        return index;
    }
    MORIX_LOG_ERROR("TransformHierarchyChangeDispatch only supports up to %d systems", kMaxSystems);
    return -1;
}

void TransformHierarchyChangeDispatch::UnregisterSystem(int32_t& systemIndex)
{
    if (systemIndex == -1)
        return;
    if (systemIndex < 0 || systemIndex >= kMaxSystems)
    {
        MORIX_LOG_ERROR("TransformHierarchyChangeDispatch has no system %d to unregister", systemIndex);
        systemIndex = -1;
        return;
    }
    m_UsedSystems &= ~(1u << systemIndex);
    m_Systems[systemIndex] = SystemEntry();
    systemIndex = -1;
}

void TransformHierarchyChangeDispatch::SetSystemInterested(TransformHierarchy& hierarchy, int32_t element, int32_t system, bool on)
{
    if (!IsValidElement(hierarchy, element) || system < 0 || system >= kMaxSystems)
    {
        MORIX_LOG_ERROR("Hierarchy change interest of system %d in element %d is out of range", system, element);
        return;
    }
    const uint32_t bit = 1u << system;
    if (on)
        hierarchy.hierarchyInterest[element] |= bit;
    else
        hierarchy.hierarchyInterest[element] &= ~bit;
}

bool TransformHierarchyChangeDispatch::IsSystemInterested(const TransformHierarchy& hierarchy, int32_t element, int32_t system)
{
    if (!IsValidElement(hierarchy, element) || system < 0 || system >= kMaxSystems)
        return false;
    return (hierarchy.hierarchyInterest[element] & (1u << system)) != 0;
}

void TransformHierarchyChangeDispatch::DispatchSubtree(const TransformHierarchy& hierarchy, int32_t element, HierarchyChangeKind kind) const
{
    if (!IsValidElement(hierarchy, element))
    {
        MORIX_LOG_ERROR("Hierarchy change dispatch for element %d of a hierarchy of %u slots", element, hierarchy.capacity);
        return;
    }
    const uint32_t count = hierarchy.subtreeSizes[element];
    if (count == 0 || count > hierarchy.capacity)
        return;
    // The walk also stops at a chain end, so a broken size cannot run off the chain.
    uint32_t interested = 0;
    int32_t current = element;
    for (uint32_t step = 0; step < count && current != -1; ++step, current = hierarchy.nextIndices[current])
        interested |= hierarchy.hierarchyInterest[current];
    DispatchWalk(hierarchy, element, count, interested, kind, [&hierarchy](int32_t current) { return hierarchy.nextIndices[current]; });
}

void TransformHierarchyChangeDispatch::DispatchAncestors(const TransformHierarchy& hierarchy, int32_t element,
                                                         HierarchyChangeKind kind) const
{
    if (element == -1)
        return;
    if (!IsValidElement(hierarchy, element))
    {
        MORIX_LOG_ERROR("Hierarchy change dispatch for element %d of a hierarchy of %u slots", element, hierarchy.capacity);
        return;
    }
    // The chain to the root is at most as long as the hierarchy has slots; a longer one
    // would be a parent cycle.
    uint32_t count = 0;
    uint32_t interested = 0;
    for (int32_t current = element; current != -1 && count <= hierarchy.capacity; current = hierarchy.parentIndices[current])
    {
        interested |= hierarchy.hierarchyInterest[current];
        ++count;
    }
    if (count > hierarchy.capacity)
    {
        MORIX_LOG_ERROR("Hierarchy change dispatch met a parent cycle above element %d", element);
        return;
    }
    DispatchWalk(hierarchy, element, count, interested, kind, [&hierarchy](int32_t current) { return hierarchy.parentIndices[current]; });
}

// Calls every system whose kinds meet the kind with the elements of the walk from element
// (at most count steps, ending early at -1) that it declared interest in, in walk order.
template<class Next>
void TransformHierarchyChangeDispatch::DispatchWalk(const TransformHierarchy& hierarchy, int32_t element, uint32_t count, uint32_t interested,
                                                    HierarchyChangeKind kind, Next next) const
{
    // A system no walked element is interested in would collect nothing: neither its walk nor
    // the handle block is needed.
    uint32_t called = 0;
    for (int32_t index = 0; index < kMaxSystems; ++index)
    {
        const SystemEntry& entry = m_Systems[index];
        if ((interested & (1u << index)) != 0 && (entry.kinds & kind) != 0 && entry.callback != nullptr)
            called |= 1u << index;
    }
    if (called == 0)
        return;
    HandleBuffer buffer(count);
    if (!buffer.IsUsable(count))
        return;
    TransformHierarchyHandle* handles = buffer.Get();
    // Handles carry a mutable pointer: receivers read (and job code may later read) through them.
    TransformHierarchy* const handleHierarchy = const_cast<TransformHierarchy*>(&hierarchy);
    const uint32_t* interest = hierarchy.hierarchyInterest;
    for (int32_t index = 0; index < kMaxSystems; ++index)
    {
        const SystemEntry& entry = m_Systems[index];
        const uint32_t bit = 1u << index;
        // Still registered: an earlier system's callback may have unregistered it.
        if ((called & bit) == 0 || (entry.kinds & kind) == 0 || entry.callback == nullptr)
            continue;
        uint32_t collected = 0;
        int32_t current = element;
        for (uint32_t step = 0; step < count && current != -1; ++step)
        {
            if ((interest[current] & bit) != 0)
                handles[collected++] = TransformHierarchyHandle{handleHierarchy, static_cast<uint32_t>(current)};
            current = next(current);
        }
        if (collected != 0)
            entry.callback(handles, collected);
    }
}
} // namespace morix
