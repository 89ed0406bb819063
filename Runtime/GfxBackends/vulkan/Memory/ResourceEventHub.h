#pragma once
// The announcement board for destroyed Vulkan handles. Objects that keep handles others own
// (the descriptor-set caches name buffers, buffer views and image views) register a listener
// for those kinds; the owner of a handle announces its destruction just before the Vulkan
// destroy call, so listeners forget it before the value can be reused. The collection point
// (once per frame, first of the device's recycling) carries no handle.
//
// Listeners of one kind are told in list order: registration order, except that an
// unregistration moves the list's last listener into the gap.
//
// Threads: any. One mutex guards the seven lists and is held while listeners are told, so a
// listener must not register or unregister from inside a notification; lock order is the hub's
// mutex, then a listener's own.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
enum ResourceEventKind : uint32_t
{
#define MORIX_RESOURCE_EVENT(bit, name, Type, argument) kResourceEvent##name = bit,
#define MORIX_RESOURCE_EVENT_WITHOUT_HANDLE(bit, name) kResourceEvent##name = bit,
#include "Runtime/GfxBackends/vulkan/Memory/ResourceEvents.inc"
#undef MORIX_RESOURCE_EVENT_WITHOUT_HANDLE
#undef MORIX_RESOURCE_EVENT
};
constexpr int kResourceEventKindCount = 7;

class ResourceEventListener
{
public:
    virtual ~ResourceEventListener() = default;
#define MORIX_RESOURCE_EVENT(bit, name, Type, argument)                                                                                    \
    virtual void On##name(Type) {}
#define MORIX_RESOURCE_EVENT_WITHOUT_HANDLE(bit, name)                                                                                     \
    virtual void On##name() {}
#include "Runtime/GfxBackends/vulkan/Memory/ResourceEvents.inc"
#undef MORIX_RESOURCE_EVENT_WITHOUT_HANDLE
#undef MORIX_RESOURCE_EVENT

    uint32_t GetKinds() const { return m_Kinds; }

private:
    friend class ResourceEventHub;
    uint32_t m_Kinds = 0;
};

class ResourceEventHub
{
public:
    ResourceEventHub();
    ResourceEventHub(const ResourceEventHub&) = delete;
    ResourceEventHub& operator=(const ResourceEventHub&) = delete;

    // Appends the listener to the list of every kind in the set (bits above 0x40 are
    // ignored); the set becomes the listener's own.
    void Register(ResourceEventListener& listener, uint32_t kinds);
    // Takes the listener out of the lists of its kind set.
    void Unregister(ResourceEventListener& listener);

#define MORIX_RESOURCE_EVENT(bit, name, Type, argument) void Notify##name(Type argument);
#define MORIX_RESOURCE_EVENT_WITHOUT_HANDLE(bit, name) void Notify##name();
#include "Runtime/GfxBackends/vulkan/Memory/ResourceEvents.inc"
#undef MORIX_RESOURCE_EVENT_WITHOUT_HANDLE
#undef MORIX_RESOURCE_EVENT

    size_t GetListenerCount(ResourceEventKind kind);
    MemoryLabel GetListLabelForTesting(int index) const { return m_Lists[index].GetLabel(); }

private:
    // One list per kind, in the order of the kinds.
    dynamic_array<ResourceEventListener*> m_Lists[kResourceEventKindCount];
    Mutex m_Mutex;
};

// The process's hub.
ResourceEventHub& GetResourceEventHub();
} // namespace morix
