#include "Foundation/Threads/MainThread.h"

#include <atomic>

namespace morix
{
namespace
{
// Loggers on any thread compare against the id while start-up may still record it.
std::atomic<ThreadId> g_MainThreadId{ThreadId()};
std::atomic<bool> g_MainThreadRecorded{false};
} // namespace

void SetMainThreadId(ThreadId id)
{
    g_MainThreadId.store(id, std::memory_order_relaxed);
    g_MainThreadRecorded.store(true, std::memory_order_release);
}

void RecordCurrentThreadAsMainThread() { SetMainThreadId(Thread::CurrentId()); }

bool IsMainThreadRecorded() { return g_MainThreadRecorded.load(std::memory_order_acquire); }

ThreadId GetMainThreadId() { return g_MainThreadId.load(std::memory_order_acquire); }

bool CurrentThreadIsMainThread()
{
    if (!IsMainThreadRecorded())
        return false;
    return Thread::EqualIds(g_MainThreadId.load(std::memory_order_relaxed), Thread::CurrentId());
}
} // namespace morix
