#pragma once
// AsyncOperation: the reference-counted record of a task that finishes after the call that
// started it (scene loads and unloads, the unused-asset collection, and later bundle and
// resource requests). The creator holds the first reference; the loading queue and anyone
// else who keeps the operation take their own, and the last Release deletes it under the
// label it was made with. One completion callback may be attached; it runs once, when the
// task completes, unless its target object is gone by then (its clean-up runs either way).
//
// Threads: Retain and Release on any thread; the callback and the rest on the main thread.

#include <atomic>
#include <cstdint>

#include "Runtime/Foundation/Memory/MemoryLabel.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace morix
{
class AsyncOperation
{
public:
    using CompletionCallback = void (*)(AsyncOperation* operation, void* userData);
    using CompletionCleanup = void (*)(void* userData);

    explicit AsyncOperation(MemoryLabel label);
    // Runs the clean-up of a callback that never ran.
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

    // Replaces the callback (running the clean-up of the previous one). A non-zero target
    // ID makes the call depend on that object still existing at completion.
    void SetCompletionCallback(CompletionCallback callback, CompletionCleanup cleanup, void* userData, InstanceID targetInstanceID);
    // Runs the callback once (then its clean-up) and forgets it; nothing without one.
    void InvokeCompletionCallback();
    // Runs the clean-up without the callback and forgets both.
    void ClearCompletionCallback();
    bool HasCompletionCallback() const { return m_Callback != nullptr; }

private:
    std::atomic<int32_t> m_ReferenceCount;
    MemoryLabel m_Label;
    CompletionCallback m_Callback = nullptr;
    CompletionCleanup m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    InstanceID m_TargetInstanceID = 0;
};
} // namespace morix
