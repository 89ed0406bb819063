#pragma once
// The base of small records shared by counted handles: a virtual destructor, the memory label
// the record was allocated under and an atomic count that starts at 1 (the creator's
// reference). Every further holder calls Retain; every holder lets go with Release, and the call
// that takes the count to 0 destroys the record and frees it under its own label.
//
//     Record* record = MORIX_NEW(Record, kMemAudio, kMemAudio);  // count 1
//     record->Retain();                                          // a handle, count 2
//     record->Release();                                         // count 1
//
// Threads: the count changes atomically, so holders on any thread may retain and release; the
// thread that brings it to 0 destroys the record.

#include <atomic>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class RefCountedObject
{
public:
    explicit RefCountedObject(MemoryLabel label) : m_Label(label) {}
    virtual ~RefCountedObject() = default;
    RefCountedObject(const RefCountedObject&) = delete;
    RefCountedObject& operator=(const RefCountedObject&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one destroys and frees the record. True when it did.
    bool Release();

    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemoryLabel GetMemoryLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
    std::atomic<int32_t> m_RefCount{1};
};
} // namespace morix
