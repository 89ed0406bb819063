#pragma once
// The identity of the main thread, recorded by the runtime start-up and again by the
// engine initialisation. Until it is recorded no thread counts as the main thread.
// Recording belongs to the main thread during start-up; the queries are for any thread.

#include "Foundation/Threads/Thread.h"

namespace morix
{
void SetMainThreadId(ThreadId id);
void RecordCurrentThreadAsMainThread();
bool IsMainThreadRecorded();
ThreadId GetMainThreadId();
bool CurrentThreadIsMainThread();
} // namespace morix
