#include "Foundation/Logging/LogMessageOnce.h"

#include <cstring>
#include <new>

#include "Foundation/Containers/StringHashMap.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
namespace
{
// The key is one byte string: the instance ID and the mode flags, then the message's bytes.
using LoggedKeySet = StringHashMap<bool>;

LoggedKeySet* s_LoggedKeys = nullptr;

// Never destroyed: a static destructor may still log once.
Mutex& LoggedKeysMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

void CreateLoggedKeySet(void*)
{
    MutexLock lock(LoggedKeysMutex());
    if (s_LoggedKeys == nullptr)
        s_LoggedKeys = MORIX_NEW(LoggedKeySet, kMemUtility, kMemUtility);
}

void DestroyLoggedKeySet(void*)
{
    LoggedKeySet* keys;
    {
        MutexLock lock(LoggedKeysMutex());
        keys = s_LoggedKeys;
        s_LoggedKeys = nullptr;
    }
    if (keys != nullptr)
        MORIX_DELETE(keys, kMemUtility);
}

RegisterRuntimeInitializeAndCleanup s_LoggedKeySetRegistration(&CreateLoggedKeySet, &DestroyLoggedKeySet, kRuntimeInitializeOrderDefault);

// True when the key is new (and now in the set), or when no set exists.
bool InsertKey(const String& message, LogMode mode, int32_t instanceID)
{
    String key(kMemTempAlloc);
    key.Reserve(2 * sizeof(int32_t) + message.length());
    const int32_t modeWord = static_cast<int32_t>(mode);
    key.Append(reinterpret_cast<const char*>(&instanceID), sizeof instanceID);
    key.Append(reinterpret_cast<const char*>(&modeWord), sizeof modeWord);
    key.Append(message);

    MutexLock lock(LoggedKeysMutex());
    if (s_LoggedKeys == nullptr)
        return true;
    return s_LoggedKeys->insert(StringKeyView{key.c_str(), key.length()}, true).second;
}
} // namespace

void LogMessageOnce(const String& message, LogMode mode, int32_t instanceID)
{
    if (!InsertKey(message, mode, instanceID))
        return;
    PostLogMessage(message.c_str(), 0, "", 0, mode, instanceID, 0, 0);
}

void ClearLogMessageOnceSet()
{
    MutexLock lock(LoggedKeysMutex());
    if (s_LoggedKeys != nullptr)
        s_LoggedKeys->clear();
}
} // namespace morix
