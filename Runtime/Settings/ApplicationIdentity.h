#pragma once
// What the application can say about its identity on this platform: it has no store
// identity and no advertising identifier. The application info answers with fixed values
// and the version from the player settings; the advertising-identifier manager accepts
// requests, but no identifier ever arrives, so the callbacks stay queued until shutdown.
//
// Both objects are made by start-up entries (order 0) and freed at clean-up. Main thread,
// except the native callback queue, which is guarded.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"

namespace morix
{
class alignas(16) ApplicationInfo
{
public:
    ApplicationInfo();

    // A copy of the player settings' bundle version; empty while they are not loaded.
    String GetVersion() const;
    String GetIdentifier() const { return String(kMemString); }
    String GetInstallerName() const { return String(kMemString); }
    int32_t GetInstallMode() const { return m_InstallMode; }
    int32_t GetSandboxType() const { return m_SandboxType; }

private:
    String m_Identifier;
    String m_InstallerName;
    String m_Version;
    int32_t m_InstallMode;
    int32_t m_SandboxType;
};

using AdvertisingIdentifierCallback = void (*)(const String& identifier, bool trackingEnabled, const String& error);

class alignas(16) AdvertisingIdentifierManager
{
public:
    AdvertisingIdentifierManager();
    ~AdvertisingIdentifierManager();

    // Keeps a strong handle on the script callback and answers false: no identifier comes.
    bool RequestAdvertisingIdentifierAsync(void* scriptCallback);
    // The cloud services' form; false as well, and never called.
    bool RegisterNativeCallback(AdvertisingIdentifierCallback callback);

    int32_t GetState() const { return m_State; }
    size_t GetQueuedScriptCallbackCount() const { return m_ScriptCallbacks.size(); }
    size_t GetQueuedNativeCallbackCount() const;

private:
    String m_Identifier;
    String m_Error;
    int32_t m_State;
    dynamic_array<ManagedObjectHandle> m_ScriptCallbacks;
    dynamic_array<AdvertisingIdentifierCallback> m_NativeCallbacks;
    mutable Mutex m_NativeCallbacksMutex;
};

// Null before start-up made them and after clean-up.
ApplicationInfo* GetApplicationInfo();
AdvertisingIdentifierManager* GetAdvertisingIdentifierManager();
} // namespace morix
