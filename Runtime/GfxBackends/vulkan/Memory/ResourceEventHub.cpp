/*
 * Keeps one list of listeners per event kind and calls the matching handler of each listener when
 * an event is announced. Registration stores the kind set in the listener, and unregistration
 * reads it back to know which lists to search. The notify methods are generated from
 * ResourceEvents.inc, one per entry, and share the mutex with the list changes.
 */
#include "Runtime/GfxBackends/vulkan/Memory/ResourceEventHub.h"

#include <bit>

namespace morix
{
namespace
{
// A kind is a single bit and its position is the list index: 0x01 gives 0, 0x40 gives 6.
int ListIndexOf(uint32_t kindBit) { return std::countr_zero(kindBit); }
} // namespace

ResourceEventHub::ResourceEventHub()
{
    // The last list (buffer views) is a plain array's; the others are the device's.
    for (int index = 0; index < kResourceEventKindCount - 1; ++index)
        m_Lists[index].SetLabel(kMemGfxDevice);
    m_Lists[kResourceEventKindCount - 1].SetLabel(kMemDynamicArray);
}

void ResourceEventHub::Register(ResourceEventListener& listener, uint32_t kinds)
{
    MutexLock lock(m_Mutex);
    // Bits without a list are cut off: with seven kinds the mask is 0x7F, so 0x85 becomes 0x05 and
    // the listener joins lists 0 and 2. The set is overwritten, so a listener has to be
    // unregistered before it registers with other kinds.
    listener.m_Kinds = kinds & ((uint32_t(1) << kResourceEventKindCount) - 1);
    for (int index = 0; index < kResourceEventKindCount; ++index)
    {
        if ((listener.m_Kinds & (uint32_t(1) << index)) != 0)
            m_Lists[index].push_back(&listener);
    }
}

void ResourceEventHub::Unregister(ResourceEventListener& listener)
{
    MutexLock lock(m_Mutex);
    for (int index = 0; index < kResourceEventKindCount; ++index)
    {
        if ((listener.m_Kinds & (uint32_t(1) << index)) == 0)
            continue;
        dynamic_array<ResourceEventListener*>& list = m_Lists[index];
        for (size_t position = 0; position < list.size(); ++position)
        {
            if (list[position] == &listener)
            {
                // Fills the gap with the last entry instead of shifting: taking A out of [A, B, C]
                // leaves [C, B].
                list[position] = list.back();
                list.pop_back();
                break;
            }
        }
    }
}

size_t ResourceEventHub::GetListenerCount(ResourceEventKind kind)
{
    MutexLock lock(m_Mutex);
    return m_Lists[ListIndexOf(kind)].size();
}

// The mutex is held for the whole loop, so Unregister on another thread returns only after a
// running notification has ended, and the listener is not called from then on.
#define MORIX_RESOURCE_EVENT(bit, name, Type, argument)                                                                                    \
    void ResourceEventHub::Notify##name(Type argument)                                                                                     \
    {                                                                                                                                      \
        MutexLock lock(m_Mutex);                                                                                                           \
        for (ResourceEventListener * listener : m_Lists[ListIndexOf(bit)])                                                                 \
            listener->On##name(argument);                                                                                                  \
    }
#define MORIX_RESOURCE_EVENT_WITHOUT_HANDLE(bit, name)                                                                                     \
    void ResourceEventHub::Notify##name()                                                                                                  \
    {                                                                                                                                      \
        MutexLock lock(m_Mutex);                                                                                                           \
        for (ResourceEventListener * listener : m_Lists[ListIndexOf(bit)])                                                                 \
            listener->On##name();                                                                                                          \
    }
#include "Runtime/GfxBackends/vulkan/Memory/ResourceEvents.inc"
#undef MORIX_RESOURCE_EVENT_WITHOUT_HANDLE
#undef MORIX_RESOURCE_EVENT

// Built on the first call; C++ makes that initialisation thread-safe.
ResourceEventHub& GetResourceEventHub()
{
    static ResourceEventHub s_Hub;
    return s_Hub;
}
} // namespace morix
