#pragma once
// Threads other than the main thread attach to the managed runtime before they call managed
// code (an audio thread running a script filter, a loading thread reading a managed stream)
// and detach on every way out, as a scope. Under the latest runtime attachments are counted
// per thread: the runtime attach happens at the first open attachment and the detach at
// the last close. Under the legacy runtime a thread without a current domain is attached
// once and never detached. The main thread never attaches: the runtime made it its main
// thread at the boot.
//
// Any thread. The attached-thread list is guarded by one recursive mutex, held across the
// runtime's attach and detach calls.

#include <cstdint>

#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
// The domain is the one the caller saved when it set up its callback.
void AttachThreadToScripting(MonoDomain* domain);
// An unbalanced detach (no open attachment on this thread) does nothing.
void DetachThreadFromScripting();

// Attaches the calling thread to the root domain for its lifetime when it is not the main
// thread and the runtime is up (a loading thread resolving a script class); nothing otherwise.
class ScopedScriptingThreadAttachment
{
public:
    ScopedScriptingThreadAttachment();
    ~ScopedScriptingThreadAttachment();
    ScopedScriptingThreadAttachment(const ScopedScriptingThreadAttachment&) = delete;
    ScopedScriptingThreadAttachment& operator=(const ScopedScriptingThreadAttachment&) = delete;

private:
    bool m_Attached;
};

// The latest runtime's list, for diagnostics and tests: the threads with open attachments,
// and the calling thread's count (0 when it has no entry).
int32_t GetAttachedScriptingThreadCount();
int32_t GetScriptingAttachmentCountOfCurrentThread();

// The runtime's GC handles behind ManagedObjectHandle (Runtime/Objects/Scripting): kind 1 a
// weak handle that tracks resurrection, any other a strong pinned one.
int32_t NewManagedObjectHandle(void* managedObject, ManagedObjectHandle::Kind kind);
void FreeManagedObjectHandle(int32_t handle);
MonoObject* GetManagedObjectFromHandle(int32_t handle);
} // namespace morix
