#pragma once
// GfxDisplayList: a list of device commands captured between GfxDevice::BeginRecording and
// GfxDevice::EndRecording, kept by its holders and sent again for later draws with Replay.
// Which commands it holds and how a replay fills parameter values again (from the values it
// recorded, from a fresh lookup in the given property store, or from the device's built-in
// values) belongs to the device that made it.
//
// Reference counted: the device hands a new list out with one reference, which its first
// holder takes over; the holder that drops the last reference destroys it through its virtual
// destructor and frees it with the label it was made under.
//
// Threads: replayed on the thread that records draws; Retain and Release on any thread (the
// render thread keeps its own reference while a replay of the list is pending).

#include <atomic>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class ShaderPropertyStore;

struct GfxDisplayList
{
    explicit GfxDisplayList(MemoryLabel label) : m_Label(label) {}
    virtual ~GfxDisplayList() = default;
    GfxDisplayList(const GfxDisplayList&) = delete;
    GfxDisplayList& operator=(const GfxDisplayList&) = delete;

    // Sends the captured commands again for the current draw; properties (may be null) is the
    // store that parameters recorded as looked up are read from.
    virtual void Replay(const ShaderPropertyStore* properties) = 0;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
    std::atomic<int32_t> m_RefCount{1};
};

// The name pass caching knows the list by.
using RecordedCommandList = GfxDisplayList;
} // namespace morix
