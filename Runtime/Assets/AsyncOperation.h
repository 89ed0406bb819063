#pragma once
// AsyncOperation: the reference-counted record of a task that finishes after the call that
// started it (scene loads and unloads, resources loads, the unused-asset collection, and
// later bundle requests). The creator holds the first reference; the loading queue and
// anyone else who keeps the operation take their own, and the last Release deletes it under
// the label it was made with.
//
// One completion callback may be attached, bound to a target object: at completion it is
// called with that object when the object still exists (found in the instance-ID map, else
// loaded), and its clean-up runs either way. A callback stored without a target is never
// called; only its clean-up runs. Replacing a callback runs the clean-up of the old one.
//
// Scripts see the operation through a managed "AsyncOperation" object that the binding
// which starts the task makes (SetScriptObject): the operation holds it through a strong
// handle until it completes, so the script object outlives every script reference while the
// task runs. Completion raises the object's completion event ("InvokeCompletionEvent") and
// frees the handle; the script object's finalizer then drops the script side's reference.
//
// Threads: Retain and Release on any thread; the callback, the script object and the rest
// on the main thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace morix
{
class AsyncOperation
{
public:
    using CompletionCallback = void (*)(Object* target, void* userData);
    using CompletionCleanup = void (*)(void* userData);

    explicit AsyncOperation(MemoryLabel label);
    // Runs the clean-up of a callback that never ran and frees the script object's handle.
    virtual ~AsyncOperation();
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    void Retain();
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }
    MemoryLabel GetMemoryLabel() const { return m_Label; }

    virtual bool IsDone() const = 0;
    virtual float GetProgress() const = 0;
    virtual int32_t GetPriority() const { return 0; }
    virtual void SetPriority(int32_t priority) { (void)priority; }
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool allow) { (void)allow; }

    // Stores the callback bound to the target (its instance ID is kept; none for null),
    // running the clean-up of the callback it replaces. Callers that must not replace one
    // test HasCompletionCallback first.
    void SetCompletionCallback(CompletionCallback callback, Object* target, void* userData, CompletionCleanup cleanup);
    bool HasCompletionCallback() const { return m_Callback != nullptr; }
    // Completion: the callback (when its target still exists), its clean-up, then the script
    // object's completion event, after which the script object's handle is freed. A second
    // call does nothing.
    void InvokeCompletionCallback();
    // Runs the clean-up without the callback and forgets both.
    void ClearCompletionCallback();

    // Takes a strong handle on the script object (null takes none). The binding that makes
    // the script object calls it once.
    void SetScriptObject(void* scriptObject);
    // Frees the handle when one is held.
    void ReleaseScriptObject();
    // The script object while the handle is held, else null.
    void* GetScriptObject() const { return ManagedObjectHandle::GetScriptObject(m_ScriptObject); }

private:
    std::atomic<int32_t> m_ReferenceCount;
    MemoryLabel m_Label;
    CompletionCallback m_Callback = nullptr;
    CompletionCleanup m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    InstanceID m_TargetInstanceID = 0;
    ManagedObjectHandle m_ScriptObject;
};
} // namespace morix
