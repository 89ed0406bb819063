#include "Runtime/Assets/AsyncOperation.h"

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
AsyncOperation::AsyncOperation(MemoryLabel label) : m_ReferenceCount(1), m_Label(label) {}

AsyncOperation::~AsyncOperation() { ClearCompletionCallback(); }

void AsyncOperation::Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }

void AsyncOperation::Release()
{
    const int32_t previous = m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel);
    if (previous > 1)
        return;
    if (previous < 1)
    {
        // Undo: the record is gone already or was never counted; freeing it again would be worse.
        m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
        MORIX_LOG_ERROR("AsyncOperation released more often than it was retained");
        return;
    }
    MORIX_DELETE(this, m_Label);
}

void AsyncOperation::SetCompletionCallback(CompletionCallback callback, CompletionCleanup cleanup, void* userData,
                                           InstanceID targetInstanceID)
{
    ClearCompletionCallback();
    m_Callback = callback;
    m_Cleanup = cleanup;
    m_UserData = userData;
    m_TargetInstanceID = targetInstanceID;
}

void AsyncOperation::InvokeCompletionCallback()
{
    CompletionCallback callback = m_Callback;
    CompletionCleanup cleanup = m_Cleanup;
    void* userData = m_UserData;
    const InstanceID target = m_TargetInstanceID;
    // Forgotten first, so a callback that completes or re-arms the operation sees a clean record.
    m_Callback = nullptr;
    m_Cleanup = nullptr;
    m_UserData = nullptr;
    m_TargetInstanceID = 0;
    if (callback != nullptr && (target == 0 || FindInInstanceIDMap(target, false) != nullptr))
        callback(this, userData);
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::ClearCompletionCallback()
{
    CompletionCleanup cleanup = m_Cleanup;
    void* userData = m_UserData;
    m_Callback = nullptr;
    m_Cleanup = nullptr;
    m_UserData = nullptr;
    m_TargetInstanceID = 0;
    if (cleanup != nullptr)
        cleanup(userData);
}
} // namespace morix
