/*
 * Keeps the engine's list of rendering extensions and passes events and queries to their
 * callbacks. The list lives between a start-up entry and its clean-up, and the free functions do
 * nothing or answer 0 while it is null. Registration appends under PluginRegistryMutex and then
 * publishes the new count; walks go by index, copying one entry at a time so that no lock is held
 * during a callback. Events run directly or are handed to a graphics device, while query answers
 * are merged into one value.
 */
#include "Runtime/GfxDevice/Plugins/RenderingExtensionPlugins.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/Plugins/PluginListEntry.h"

namespace morix
{
namespace
{
RenderingExtensionList* s_RenderingExtensions = nullptr;

void CreateRenderingExtensionList(void*)
{
    MutexLock lock(PluginRegistryMutex());
    // Keeps an existing list, so a repeated initialisation does not lose its entries.
    if (s_RenderingExtensions == nullptr)
        s_RenderingExtensions = MORIX_NEW(RenderingExtensionList, kMemDynamicArray, kMemDynamicArray);
}

void DestroyRenderingExtensionList(void*)
{
    MutexLock lock(PluginRegistryMutex());
    MORIX_DELETE(s_RenderingExtensions, kMemDynamicArray);
    s_RenderingExtensions = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RenderingExtensionListEntry(&CreateRenderingExtensionList, &DestroyRenderingExtensionList,
                                                                  kRuntimeInitializeOrderRegistries);
} // namespace

RenderingExtensionList::RenderingExtensionList(MemoryLabel label) : m_Entries(label) {}

void RenderingExtensionList::Register(void* plugin, RenderingExtEventFunction eventCallback, RenderingExtQueryFunction queryCallback)
{
    // An entry with neither callback could never be called, yet it would raise the count and
    // defeat the early exits that test for zero.
    if (eventCallback == nullptr && queryCallback == nullptr)
        return;
    MutexLock lock(PluginRegistryMutex());
    m_Entries.push_back(RenderingExtensionEntry{plugin, eventCallback, queryCallback});
    // Stored after the append, with release order to match the acquire load in GetCount. A reader
    // that sees the new count can therefore expect the entry to be there.
    m_Count.store(m_Entries.size(), std::memory_order_release);
}

bool RenderingExtensionList::GetEntry(size_t index, RenderingExtensionEntry& out) const { return CopyPluginListEntry(m_Entries, GetCount(), index, out); }

// The walks read each entry under the lock and call it without: a plug-in may load another.
void RenderingExtensionList::SendEvent(int32_t eventCode, void* data) const
{
    RenderingExtensionEntry entry;
    // GetEntry rereads the count at each step, so an entry appended by a callback is reached in
    // the same walk: with two entries, one added during the call at index 0 is visited at index 2.
    for (size_t i = 0; GetEntry(i, entry); ++i)
    {
        if (entry.eventCallback != nullptr)
            entry.eventCallback(eventCode, data);
    }
}

void RenderingExtensionList::IssueEventOnDevice(GfxDevice& device, void* data) const
{
    RenderingExtensionEntry entry;
    for (size_t i = 0; GetEntry(i, entry); ++i)
    {
        // Passes the function and data to the device instead of calling here, so data must stay
        // valid until the device has run the event.
        if (entry.eventCallback != nullptr)
            device.IssuePluginEventAndData(entry.eventCallback, kRenderingExtEventOnDevice, 0, data);
    }
}

uint32_t RenderingExtensionList::Query(uint32_t query, RenderingExtQueryMode mode) const
{
    // Rejects an unknown mode before any plug-in is asked, so such a call has no side effects.
    if (mode != kRenderingExtQueryModeInvertedOr && mode != kRenderingExtQueryModeOr && mode != kRenderingExtQueryModeAskAll)
        return 0;
    // Without this exit the inverted mode would turn an empty list's 0 into 1.
    if (GetCount() == 0)
        return 0;
    uint32_t answers = 0;
    RenderingExtensionEntry entry;
    for (size_t i = 0; GetEntry(i, entry); ++i)
    {
        if (entry.queryCallback != nullptr)
            answers |= entry.queryCallback(query);
    }
    // Tested after the loop because the calls themselves are the purpose of this mode; the answers
    // are discarded.
    if (mode == kRenderingExtQueryModeAskAll)
        return 0;
    // Only bit 0 flips: answers 4 and 1 merge to 5, which gives 4 in the inverted mode and 5 in
    // the plain OR mode.
    return mode == kRenderingExtQueryModeInvertedOr ? answers ^ 1u : answers;
}

RenderingExtensionList* GetRenderingExtensionList() { return s_RenderingExtensions; }

void RegisterRenderingExtension(void* plugin, RenderingExtEventFunction eventCallback, RenderingExtQueryFunction queryCallback)
{
    if (RenderingExtensionList* list = s_RenderingExtensions)
        list->Register(plugin, eventCallback, queryCallback);
}

void SendRenderingExtEvent(int32_t eventCode, void* data)
{
    if (const RenderingExtensionList* list = s_RenderingExtensions)
        list->SendEvent(eventCode, data);
}

void IssueRenderingExtEventOnDevice(void* data)
{
    const RenderingExtensionList* list = s_RenderingExtensions;
    // The count is tested before the current device is looked up, so a call without plug-ins costs
    // one atomic load.
    if (list == nullptr || list->GetCount() == 0)
        return;
    if (GfxDevice* device = CurrentGfxDevice())
        list->IssueEventOnDevice(*device, data);
}

uint32_t QueryRenderingExtensions(uint32_t query, RenderingExtQueryMode mode)
{
    const RenderingExtensionList* list = s_RenderingExtensions;
    return list != nullptr ? list->Query(query, mode) : 0;
}

size_t GetRenderingExtensionCount()
{
    const RenderingExtensionList* list = s_RenderingExtensions;
    return list != nullptr ? list->GetCount() : 0;
}
} // namespace morix
