/*
 * Keeps two managed float arrays alive through strong handles and changes their visible size by
 * rewriting the length word in the array header. Allocate reads the output format from FMOD, gives
 * back what is held and makes both arrays again. Lend sets the length for one borrower, and
 * GiveBack restores it before the handle is freed. All of them share that word, so a borrower has
 * to keep its lock until it is done with the array.
 */
#include "Modules/Audio/Public/ScriptSampleArrays.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Modules/Audio/Public/AudioManager.h"

namespace morix
{
namespace
{
// The element count of the array's header: scripts and the runtime's bounds checks read it.
std::atomic_ref<uint64_t> LengthWord(MonoArray* array)
{
    // The atomic access keeps the word from being read half written; the order between threads
    // comes from the locks.
    return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(reinterpret_cast<char*>(array) + kManagedArrayLengthOffset));
}

void MakeArray(ManagedObjectHandle& handle, MonoClass* singleClass, int32_t capacity)
{
    // With no class or no capacity the handle stays empty, and Lend then answers null.
    if (singleClass == nullptr || capacity <= 0)
        return;
    if (MonoArray* array = NewManagedArray(singleClass, sizeof(float), static_cast<uint64_t>(capacity)))
        ManagedObjectHandle::AcquireStrong(handle, array);
}

void GiveBack(ManagedObjectHandle& handle, int32_t capacity)
{
    if (!handle.HasHandle())
        return;
    // The runtime measures the object by its length: it must be the one it was made with
    // before the collector may free it.
    if (auto* array = static_cast<MonoArray*>(ManagedObjectHandle::GetScriptObject(handle)))
        LengthWord(array).store(static_cast<uint64_t>(capacity), std::memory_order_relaxed);
    ManagedObjectHandle::Release(handle);
}
} // namespace

ScriptSampleArrays::ScriptSampleArrays() { Allocate(); }

// The locks are the last members: the clip lock is destroyed first, then the filter lock.
ScriptSampleArrays::~ScriptSampleArrays() = default;

void ScriptSampleArrays::Allocate()
{
    AudioManager& audio = GetAudioManager();
    if (audio.IsAudioDisabled())
        return;
    MutexLock filterLock(m_FilterLock);
    MutexLock clipLock(m_ClipLock);
    uint32_t bufferLength = 0;
    int32_t bufferCount = 0;
    audio.GetFMODSystem()->getDSPBufferSize(&bufferLength, &bufferCount);
    int32_t sampleRate = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int32_t outputChannels = 0;
    int32_t maxInputChannels = 0;
    audio.GetFMODSystem()->getSoftwareFormat(&sampleRate, &format, &outputChannels, &maxInputChannels);
    // This has to come before the capacities are set below, because GiveBack restores each old
    // array with its old capacity.
    ReleaseHeld();
    const CorlibClassTable* classes = GetCorlibClassTable();
    MonoClass* singleClass = classes != nullptr ? classes->singleClass : nullptr;
    m_ClipCapacity = kClipCapacity;
    MakeArray(m_ClipArray, singleClass, m_ClipCapacity);
    // A buffer of 1024 with 2 output and 6 input channels gives 6144. The 0 in the list keeps a
    // negative count out of the unsigned cast.
    const uint64_t filterCapacity = static_cast<uint64_t>(bufferLength) * static_cast<uint64_t>(std::max({outputChannels, maxInputChannels, 0}));
    m_FilterCapacity = static_cast<int32_t>(std::min<uint64_t>(filterCapacity, INT32_MAX));
    MakeArray(m_FilterArray, singleClass, m_FilterCapacity);
}

void ScriptSampleArrays::Release()
{
    if (GetAudioManager().IsAudioDisabled())
        return;
    MutexLock filterLock(m_FilterLock);
    MutexLock clipLock(m_ClipLock);
    ReleaseHeld();
}

void ScriptSampleArrays::ReleaseHeld()
{
    GiveBack(m_ClipArray, m_ClipCapacity);
    GiveBack(m_FilterArray, m_FilterCapacity);
}

MonoArray* ScriptSampleArrays::Lend(const ManagedObjectHandle& handle, int32_t capacity, int32_t count)
{
    auto* array = static_cast<MonoArray*>(ManagedObjectHandle::GetScriptObject(handle));
    if (array == nullptr)
        return nullptr;
    // For the clip array a count of 5000 becomes 4096, and -1 becomes 0.
    const uint64_t length = static_cast<uint64_t>(std::clamp(count, 0, capacity));
    std::atomic_ref<uint64_t> word = LengthWord(array);
    // Blocks of an unchanged size leave the header unwritten.
    if (word.load(std::memory_order_relaxed) != length)
        word.store(length, std::memory_order_relaxed);
    return array;
}
} // namespace morix
