#pragma once
// The engine thread. Every engine thread runs its body through Thread::EntryPoint, which
// gives the thread its own temporary allocator before the body and takes it back after.
// A Thread is started once, runs until its entry function returns, and is joined before
// it is destroyed or started again.
//
// Start, Join, RequestQuit, ChangePriority and the setters belong to the owning thread.
// IsQuitRequested is polled by the thread's own loop; IsRunning may be read by any thread.
// CurrentId, EqualIds and SleepSeconds may be called from any thread.

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace morix
{
using ThreadId = pthread_t;

class Thread;

struct PlatformThread
{
    pthread_t handle = 0;
    int32_t basePriority = 0;
    uint32_t processorMask = 0;

    void Create(Thread* thread, size_t stackSize, uint32_t processorMask);
    // False only when the caller is the thread itself: the join is then refused (logged as
    // the deadlock it would be), the handle kept, and the owner can still join it later.
    bool Join(const Thread* thread);
    void UpdatePriority(const Thread* thread);
    // Linux records the mask and never applies it.
    void ApplyProcessorMask(uint32_t mask);

    // Moves the running thread to the priority its class asks for.
    void ApplyPriority(const Thread* thread, bool atCreation);
    // The scheduler priority a priority class asks for, given the policy's range and the
    // thread's current priority. At creation class 2 leaves the thread as it is; a later
    // change to class 2 returns it to the base priority.
    static int TargetPriority(int32_t priorityClass, int32_t basePriority, int currentPriority, int minimum, int maximum, bool atCreation);
};

class Thread
{
public:
    using EntryFunction = void* (*)(void* userData);

    // Priority classes: 0 and 3 minimum, 1 halfway to the base, 2 unchanged, 4 and 5 maximum.
    enum PriorityClass : int32_t
    {
        kLowPriority = 0,
        kBelowNormalPriority = 1,
        kNormalPriority = 2,
        kHighPriority = 4,
        kRealtimePriority = 5,
    };

    static constexpr size_t kDefaultTemporaryAllocatorSize = 64 * 1024;

    Thread() = default;
    ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // A stack size of 0 means the system default. When the system refuses to create the
    // thread the failure is logged and the Thread stays idle (not running).
    void Start(EntryFunction entry, void* userData, size_t stackSize = 0, uint32_t processorMask = 0);
    // Waits for the entry function to return. With requestQuit the quit flag is set first,
    // but only while the thread still runs. Joining a Thread never started does nothing.
    void Join(bool requestQuit = false);
    void RequestQuit();
    void ChangePriority(PriorityClass priorityClass);

    bool IsRunning() const { return m_Running.load() != 0; }
    bool IsQuitRequested() const { return m_QuitRequested.load() != 0; }
    PriorityClass GetPriority() const { return m_Priority; }
    size_t GetTemporaryAllocatorSize() const { return m_TemporaryAllocatorSize; }
    void SetTemporaryAllocatorSize(size_t size) { m_TemporaryAllocatorSize = size; }
    const char* GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name; }
    const PlatformThread& GetPlatformThread() const { return m_Platform; }
    // The entry function's result; read it after Join.
    void* GetResult() const { return m_Result; }

    static ThreadId CurrentId() { return pthread_self(); }
    static bool EqualIds(ThreadId a, ThreadId b) { return pthread_equal(a, b) != 0; }
    // Microsecond resolution; 0 yields once. Negative times are floored to whole seconds
    // and then rejected by the system, so they return at once.
    static void SleepSeconds(double seconds);
    // The interval SleepSeconds hands to nanosleep.
    static timespec SleepInterval(double seconds);

private:
    static void* EntryPoint(void* argument);
    friend struct PlatformThread;

    PlatformThread m_Platform;
    void* m_UserData = nullptr;
    EntryFunction m_Entry = nullptr;
    // Written by one side and polled by the other; every store is sequentially consistent,
    // which is the full fence after the store.
    std::atomic<uint8_t> m_Running{0};
    std::atomic<uint8_t> m_QuitRequested{0};
    PriorityClass m_Priority = kNormalPriority;
    size_t m_TemporaryAllocatorSize = kDefaultTemporaryAllocatorSize;
    const char* m_Name = nullptr;
    void* m_Result = nullptr;
};

// The engine's own kinds of thread, started by the job system and the services built on
// it: the thread name given to each worker, the profiler group, the size of each worker's
// temporary allocator and the priority class set on the workers.
struct EngineThreadKind
{
    const char* threadName;
    const char* profilerGroupName;
    size_t temporaryAllocatorSize;
    Thread::PriorityClass priorityClass;
};

enum EngineThreadKindId : int32_t
{
    kThreadKindJobWorker = 0,
    kThreadKindBackgroundWorker,
    kThreadKindNavMeshBuilder,
    kThreadKindCloudJobScheduler,
    kThreadKindCount
};

inline constexpr EngineThreadKind kEngineThreadKinds[kThreadKindCount] = {
    {"Worker Thread", "Morix Job System", 0x40000, Thread::kNormalPriority},
    {"BackgroundWorker", "BackgroundWorker", 0x8000, Thread::kLowPriority},
    {"Worker Thread", "NavMesh Builder", 64 * 1024, Thread::kBelowNormalPriority},
    {"Worker Thread", "CloudJobScheduler", 0x8000, Thread::kBelowNormalPriority},
};
} // namespace morix
