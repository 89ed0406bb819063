/*
 * Keeps two process-wide objects, one for application information and one for advertising
 * identifier requests, which the registered startup and cleanup functions create and destroy. The
 * getters at the end hand out the bare pointers, so callers get null before startup has run and
 * again after cleanup. A request only queues its callback, sets the state to 1 and returns false.
 */
#include "Runtime/Settings/ApplicationIdentity.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace morix
{
namespace
{
ApplicationInfo* s_ApplicationInfo = nullptr;
AdvertisingIdentifierManager* s_AdvertisingIdentifierManager = nullptr;

void CreateApplicationIdentity(void*)
{
    // An instance that already exists is kept, so a repeated call neither leaks it nor invalidates
    // pointers handed out earlier.
    if (s_ApplicationInfo == nullptr)
        s_ApplicationInfo = MORIX_NEW(ApplicationInfo, kMemManager);
    if (s_AdvertisingIdentifierManager == nullptr)
        s_AdvertisingIdentifierManager = MORIX_NEW(AdvertisingIdentifierManager, kMemManager);
}

void DestroyApplicationIdentity(void*)
{
    // Reverse order of creation. Resetting each pointer makes the getters return null and lets a
    // later create call build new instances.
    MORIX_DELETE(s_AdvertisingIdentifierManager, kMemManager);
    s_AdvertisingIdentifierManager = nullptr;
    MORIX_DELETE(s_ApplicationInfo, kMemManager);
    s_ApplicationInfo = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ApplicationIdentityEntry(CreateApplicationIdentity, DestroyApplicationIdentity,
                                                               kRuntimeInitializeOrderDefault);
} // namespace

ApplicationInfo::ApplicationInfo()
    : m_Identifier(kMemString)
    , m_InstallerName(kMemString)
    , m_Version(kMemString)
    , m_InstallMode(0)
    , m_SandboxType(0)
{
}

String ApplicationInfo::GetVersion() const
{
    // Looked up on each call rather than taken from m_Version; without player settings the result
    // is an empty string.
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr ? settings->GetBundleVersion() : String(kMemString);
}

AdvertisingIdentifierManager::AdvertisingIdentifierManager()
    : m_Identifier(kMemString)
    , m_Error(kMemString)
    , m_State(0)
    , m_ScriptCallbacks(kMemDefault)
    , m_NativeCallbacks(kMemDefault)
{
}

AdvertisingIdentifierManager::~AdvertisingIdentifierManager()
{
    // Queued callbacks are never called on this platform; their handles go at shutdown.
    for (ManagedObjectHandle& handle : m_ScriptCallbacks)
        ManagedObjectHandle::Release(handle);
}

bool AdvertisingIdentifierManager::RequestAdvertisingIdentifierAsync(void* scriptCallback)
{
    ManagedObjectHandle handle;
    // The list takes over this strong handle: it is not released here but in the destructor.
    ManagedObjectHandle::AcquireStrong(handle, scriptCallback);
    m_ScriptCallbacks.push_back(handle);
    m_State = 1;
    return false;
}

bool AdvertisingIdentifierManager::RegisterNativeCallback(AdvertisingIdentifierCallback callback)
{
    // Guards the list against a concurrent count or registration. Duplicates are not filtered:
    // registering one callback twice gives a count of 2.
    MutexLock lock(m_NativeCallbacksMutex);
    m_NativeCallbacks.push_back(callback);
    m_State = 1;
    return false;
}

size_t AdvertisingIdentifierManager::GetQueuedNativeCallbackCount() const
{
    MutexLock lock(m_NativeCallbacksMutex);
    return m_NativeCallbacks.size();
}

ApplicationInfo* GetApplicationInfo() { return s_ApplicationInfo; }

AdvertisingIdentifierManager* GetAdvertisingIdentifierManager() { return s_AdvertisingIdentifierManager; }
} // namespace morix
