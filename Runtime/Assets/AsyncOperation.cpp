#include "Runtime/Assets/AsyncOperation.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
AsyncOperation::AsyncOperation(MemoryLabel label) : m_ReferenceCount(1), m_Label(label) {}

AsyncOperation::~AsyncOperation()
{
    ClearCompletionCallback();
    ReleaseScriptObject();
}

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

void AsyncOperation::SetCompletionCallback(CompletionCallback callback, Object* target, void* userData, CompletionCleanup cleanup)
{
    // The clean-up of a replaced callback still runs, so its user data is not lost.
    ClearCompletionCallback();
    m_Callback = callback;
    m_Cleanup = cleanup;
    m_UserData = userData;
    m_TargetInstanceID = target != nullptr ? target->GetInstanceID() : 0;
}

void AsyncOperation::InvokeCompletionCallback()
{
    if (m_Callback != nullptr)
    {
        CompletionCallback callback = m_Callback;
        CompletionCleanup cleanup = m_Cleanup;
        void* userData = m_UserData;
        const InstanceID target = m_TargetInstanceID;
        // Forgotten first, so a callback that re-arms the operation sees a clean record.
        m_Callback = nullptr;
        m_Cleanup = nullptr;
        m_UserData = nullptr;
        m_TargetInstanceID = 0;
        if (target != 0)
        {
            Object* object = FindInInstanceIDMap(target, false);
            if (object == nullptr)
                object = LoadObjectByInstanceID(target);
            if (object != nullptr)
                callback(object, userData);
        }
        if (cleanup != nullptr)
            cleanup(userData);
    }

    void* scriptObject = GetScriptObject();
    if (scriptObject == nullptr)
        return;
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    if (hooks != nullptr && hooks->invokeCompletionEvent != nullptr)
        hooks->invokeCompletionEvent(scriptObject);
    // From here on the script object lives only as long as scripts hold it.
    ReleaseScriptObject();
}

void AsyncOperation::ClearCompletionCallback()
{
    CompletionCleanup cleanup = m_Cleanup;
    void* userData = m_UserData;
    const bool hadCallback = m_Callback != nullptr;
    m_Callback = nullptr;
    m_Cleanup = nullptr;
    m_UserData = nullptr;
    m_TargetInstanceID = 0;
    if (hadCallback && cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::SetScriptObject(void* scriptObject)
{
    ReleaseScriptObject();
    ManagedObjectHandle::AcquireStrong(m_ScriptObject, scriptObject);
}

void AsyncOperation::ReleaseScriptObject()
{
    if (m_ScriptObject.HasHandle())
        ManagedObjectHandle::Release(m_ScriptObject);
}
} // namespace morix
