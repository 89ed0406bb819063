#pragma once
// The two managed float arrays that script audio callbacks borrow instead of allocating: the
// clip array (4096 samples) for clips whose samples a script makes, and the filter array (the
// output's DSP buffer length times the larger of its output and maximum input channel counts)
// for "OnAudioFilterRead" filters. Before an array is lent its managed length is set to the
// number of samples asked for, so the script sees an array of exactly that length.
//
// The audio manager owns the one object (GetAudioManager().GetScriptSampleArrays()), makes it
// on first use and decides when the arrays are made again (a new output format) and given back
// (the output's shutdown).
//
// Threads: callbacks on the mixer thread hold the matching lock (FilterLock, ClipLock) around
// GetFilterArray or GetClipArray and the whole use of the array; Allocate and Release run on
// the main thread and take both locks, filter lock first. While audio is disabled Allocate and
// Release do nothing.

#include <cstdint>

#include "Foundation/Threads/Mutex.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class ScriptSampleArrays
{
public:
    static constexpr int32_t kClipCapacity = 4096;

    // Both handles empty, both capacities 0, then Allocate.
    ScriptSampleArrays();
    // Destroys the clip lock, then the filter lock; the arrays are given back before (Release).
    ~ScriptSampleArrays();
    ScriptSampleArrays(const ScriptSampleArrays&) = delete;
    ScriptSampleArrays& operator=(const ScriptSampleArrays&) = delete;

    // Gives back the arrays held, then makes both for the audio manager's current output
    // format. No array is made while the scripting runtime has no domain.
    void Allocate();
    // Each array held gets its full length back, then its handle is freed.
    void Release();

    // The array with its managed length set to the count, clamped to 0..capacity (a longer
    // block would let the script run past the array: the caller processes the shorter one);
    // null while no array is held.
    MonoArray* GetClipArray(int32_t count) { return Lend(m_ClipArray, m_ClipCapacity, count); }
    MonoArray* GetFilterArray(int32_t count) { return Lend(m_FilterArray, m_FilterCapacity, count); }

    Mutex& FilterLock() { return m_FilterLock; }
    Mutex& ClipLock() { return m_ClipLock; }
    int32_t GetClipCapacity() const { return m_ClipCapacity; }
    int32_t GetFilterCapacity() const { return m_FilterCapacity; }

private:
    static MonoArray* Lend(const ManagedObjectHandle& handle, int32_t capacity, int32_t count);
    void ReleaseHeld();

    ManagedObjectHandle m_ClipArray;
    int32_t m_ClipCapacity = 0;
    ManagedObjectHandle m_FilterArray;
    int32_t m_FilterCapacity = 0;
    Mutex m_FilterLock;
    Mutex m_ClipLock;
};
} // namespace morix
