#pragma once
// The profiler core: the one process-wide object that knows every participating thread and
// its buffer, switches profiling on and off, marks frame boundaries in every thread's stream,
// and owns the block pool (blocks of 16,384 bytes), the dispatcher with its worker thread and
// the file receiver.
//
// The player never calls Initialize: no core, buffer, dispatcher thread or profile file exists
// in it, and the scripting surface answers that profiling is not supported. Tests and tools
// drive it:
//
//     ProfilerCore::Initialize();                 // the calling thread is the main thread
//     ProfilerCore* core = ProfilerCore::Get();
//     core->SetOutputFile("profile.data");
//     core->SetEnabled(true);
//     ... core->WriteSample(marker.GetId(), kSampleBegin) ... core->NewFrame() ...
//     ProfilerCore::Shutdown();
//
// Memory pressure: when outstanding blocks push the pool past 16,777,216 bytes the frame is
// skipped ("Skipping profile frame. Receiver can not keep up with the amount of data sent"):
// profiling stops at once, and the next NewFrame drops what was pending and queued and enables
// profiling again. The pressure callback runs on whichever thread made the block, possibly in
// the middle of a write holding its buffer's spin lock, so it only stops and marks; the main
// thread's next NewFrame does the flushing.
//
// Threads: the sample writers act on the calling thread's buffer (any thread); NewFrame,
// SetEnabled, the output file and receiver changes belong to the main thread. The thread list
// is guarded by a ReadWriteLock taken for writing, before any buffer's spin lock.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/ReadWriteLock.h"
#include "Runtime/Diagnostics/Profiler/ProfilerBlockPool.h"
#include "Runtime/Diagnostics/Profiler/ProfilerDispatcher.h"

namespace morix
{
class ProfilerFileReceiver;
class ProfilerReceiver;
class ProfilerThreadBuffer;

class ProfilerCore
{
public:
    static constexpr uint32_t kBlockSize = 16384;
    static constexpr uint32_t kInitialBlockCount = 32;
    static constexpr int32_t kFreeBytesCap = 1048576;
    static constexpr int32_t kSoftLimit = 16777216;

    // A thread's per-frame callback: a thread with one closes its own blocks and writes its own
    // frames when it is called.
    using FrameCallback = void (*)(int32_t frameIndex, void* userData);

    struct ThreadInfo
    {
        uint64_t threadId;
        uint32_t flags;
        String groupName;
        String threadName;
    };

    explicit ProfilerCore(MemoryLabel label);
    ~ProfilerCore();
    ProfilerCore(const ProfilerCore&) = delete;
    ProfilerCore& operator=(const ProfilerCore&) = delete;

    // Makes the core (once), with the calling thread registered as "Main Thread".
    static void Initialize();
    static void Shutdown();
    static ProfilerCore* Get() { return s_Core.load(std::memory_order_acquire); }
    static bool IsEnabled() { return s_Enabled.load(std::memory_order_acquire) != nullptr; }

    void SetEnabled(bool enabled);
    // The calling thread's buffer: disabled = !enabled.
    void SetThreadEnabled(bool enabled);
    void SetGpuProfilingEnabled(bool enabled) { m_WantGpuSamples = enabled; }
    // The frame boundary; on the main thread only (others return at once).
    void NewFrame();

    void WriteThreadFrame(uint64_t time, uint32_t frameIndex);
    void WriteSample(uint32_t markerId, ProfilerRecordKind kind);
    void WriteSampleWithValue(uint32_t markerId, ProfilerRecordKind kind, uint32_t value);
    bool WriteSampleWithMetadata(uint32_t markerId, ProfilerRecordKind kind, uint8_t count);
    void WriteSampleFlagged(uint32_t markerId, ProfilerRecordKind kind);
    uint32_t NextSampleId();
    void WriteGCAlloc(uint32_t size);
    void BeginGpuSample(uint32_t tag);
    ProfilerThreadBuffer* GetCurrentThreadBuffer();

    // Registers the calling thread; with a callback its buffer is not shared.
    void InitializeThread(const char* groupName, const char* threadName, FrameCallback callback, void* userData);
    void CleanupThread();
    void ReleaseGpuResources();

    ProfilerThreadBuffer* GetOrCreateThreadBuffer();
    void FlushAllThreads();
    void DisableAndDrop();
    static void OnPoolPressure(bool overLimit, void* core);

    // A path that cannot be opened for writing logs "Failed to initialize profiler output data
    // file: %s" and answers false; an empty path ends file output and answers true.
    bool SetOutputFile(const char* path);
    // Without a file receiver: "No file name has been specified".
    void SetOutputFileEnabled(bool enabled);
    bool IsOutputFileEnabled() const;
    const String& GetOutputFileName() const { return m_OutputFileName; }

    void AddReceiver(ProfilerReceiver* receiver);
    void RemoveReceiver(ProfilerReceiver* receiver);
    void DestroyThreadBuffer(ProfilerThreadBuffer* buffer);
    void CopyThreadList(dynamic_array<ThreadInfo>& out);

    int32_t GetFrameIndex() const { return m_FrameIndex.load(std::memory_order_acquire); }
    uint64_t GetMainThreadId() const { return m_MainThreadId; }
    bool AreGpuSamplesActive() const { return m_GpuSamplesActive; }
    bool IsSkipPending() const { return m_SkipPending.load(std::memory_order_acquire) != 0; }
    ProfilerDispatcher& GetDispatcher() { return m_Dispatcher; }
    ProfilerBlockPool& GetPool() { return m_Pool; }
    ProfilerFileReceiver* GetFileReceiver() const { return m_FileReceiver; }

private:
    struct ThreadEntry
    {
        uint64_t threadId;
        ProfilerThreadBuffer* buffer;
        FrameCallback callback;
        void* userData;
        uint32_t flags;
        String groupName;
        String threadName;
    };

    bool IsMainThread() const;
    void DropPendingData();
    ThreadEntry* FindEntry(uint64_t threadId);
    void DestroyReceiver(ProfilerReceiver*& receiver);

    static std::atomic<ProfilerCore*> s_Core;
    static std::atomic<ProfilerCore*> s_Enabled;

    bool m_WantGpuSamples = false;
    bool m_GpuSamplesActive = false;
    std::atomic<int32_t> m_FrameIndex{-1};
    dynamic_array<ThreadEntry> m_Threads;
    ReadWriteLock m_ThreadListLock;
    ProfilerBlockPool m_Pool;
    ProfilerDispatcher m_Dispatcher;
    ProfilerReceiver* m_SecondReceiver = nullptr;
    String m_OutputFileName;
    ProfilerFileReceiver* m_FileReceiver = nullptr;
    uint64_t m_MainThreadId;
    std::atomic<uint8_t> m_SkipPending{0};
    MemoryLabel m_Label;
};

// A thread's id as the profiler records it.
uint64_t CurrentProfilerThreadId();
} // namespace morix
