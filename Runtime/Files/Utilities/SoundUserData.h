#pragma once
// The reference-counted base of the records the sound layer attaches to its library objects
// (sounds, channels, DSP units), so that whoever holds one may be the last to let it go. A
// record starts with one holder; every further holder calls Retain, and every holder lets go
// with Release: the call that takes the count from 1 to 0 destroys the record and frees it
// under the label it was made with.
//
//     SoundUserData* data = MORIX_NEW(SoundUserDataGeneric<SoundChannel>, kMemAudio, kMemAudio, &channel);
//     data->Retain();                 // a second holder
//     SoundUserData::Release(data);   // each holder, once; data is null afterwards
//
// Threads: the count changes atomically, so holders on any thread may retain and release.

#include <atomic>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class SoundUserData
{
public:
    explicit SoundUserData(MemoryLabel label) : m_Label(label) {}
    SoundUserData(const SoundUserData&) = delete;
    SoundUserData& operator=(const SoundUserData&) = delete;

    // The object the record wraps.
    virtual void* GetData() const = 0;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Lets the holder's reference go and clears the holder; null does nothing.
    static void Release(SoundUserData*& holder);

    MemoryLabel GetMemoryLabel() const { return m_Label; }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

protected:
    // Only Release destroys a record.
    virtual ~SoundUserData();

private:
    MemoryLabel m_Label;
    std::atomic<int32_t> m_RefCount{1};
};

// A record wrapping a pointer to a T (not owned).
template<class T>
class SoundUserDataGeneric final : public SoundUserData
{
public:
    SoundUserDataGeneric(MemoryLabel label, T* data) : SoundUserData(label), m_Data(data) {}

    void* GetData() const override { return m_Data; }
    T* GetTypedData() const { return m_Data; }

private:
    T* m_Data;
};
} // namespace morix
