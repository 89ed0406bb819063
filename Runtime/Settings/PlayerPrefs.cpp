/*
 * Keeps the one run-wide preference store behind static calls that also work while no store
 * exists. The start-up entry creates the store and the clean-up entry destroys it; in between,
 * each call forwards to it. Sync alone connects the run's store with disk, while the two
 * global-settings functions use short-lived stores of their own and never touch the shared one.
 */
#include "Runtime/Settings/PlayerPrefs.h"

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Settings/PlayerPrefsStore.h"

namespace morix
{
namespace
{
PlayerPrefsStore* s_Store = nullptr;

RegisterRuntimeInitializeAndCleanup s_StoreEntry([](void*) { InitializePlayerPrefs(); }, [](void*) { CleanupPlayerPrefs(); },
                                                 kRuntimeInitializeOrderDefault);
} // namespace

void InitializePlayerPrefs()
{
    // The null test makes a repeated call harmless: it keeps the existing store with its values.
    if (s_Store == nullptr)
        s_Store = MORIX_NEW(PlayerPrefsStore, kMemDefault);
}

void CleanupPlayerPrefs()
{
    MORIX_DELETE(s_Store, kMemDefault);
    // Clearing the pointer turns later calls back to their defaults and lets InitializePlayerPrefs
    // make a new store.
    s_Store = nullptr;
}

PlayerPrefsStore* PlayerPrefs::GetStore() { return s_Store; }

// Outside the run there is no store: sets change nothing, gets answer the default.
bool PlayerPrefs::SetInt(const String& key, int32_t value)
{
    if (s_Store != nullptr)
        s_Store->SetInt(key, value);
    return true;
}

bool PlayerPrefs::SetFloat(const String& key, float value)
{
    if (s_Store != nullptr)
        s_Store->SetFloat(key, value);
    return true;
}

bool PlayerPrefs::SetString(const String& key, const String& value)
{
    if (s_Store != nullptr)
        s_Store->SetString(key, value);
    return true;
}

int32_t PlayerPrefs::GetInt(const String& key, int32_t defaultValue)
{
    return s_Store != nullptr ? s_Store->GetInt(key, defaultValue) : defaultValue;
}

float PlayerPrefs::GetFloat(const String& key, float defaultValue)
{
    return s_Store != nullptr ? s_Store->GetFloat(key, defaultValue) : defaultValue;
}

String PlayerPrefs::GetString(const String& key, const String& defaultValue)
{
    // Pointer and length are passed together, so the length does not depend on a NUL in the
    // default text.
    return s_Store != nullptr ? s_Store->GetString(key, defaultValue) : String(defaultValue.c_str(), defaultValue.length());
}

bool PlayerPrefs::HasKey(const String& key) { return s_Store != nullptr && s_Store->HasKey(key); }

void PlayerPrefs::DeleteKey(const String& key)
{
    if (s_Store != nullptr)
        s_Store->DeleteKey(key);
}

void PlayerPrefs::DeleteAll()
{
    if (s_Store != nullptr)
        s_Store->DeleteAll();
}

void PlayerPrefs::Sync()
{
    const String folder = GetPreferencesFolder();
    // The folder is tested before joining, so no path relative to nothing is ever built.
    if (folder.empty())
    {
        LogPrintf("Unable to synchronize player prefs\n");
        return;
    }
    if (s_Store != nullptr)
        s_Store->Sync(JoinPaths(folder, String("prefs")));
}

String GetGlobalSettingsString(const String& path, const String& key, const String& defaultValue)
{
    PlayerPrefsStore store;
    // The result can be ignored: a failed read leaves the fresh store empty, and the lookup then
    // answers the default.
    store.ReadFile(path);
    return store.GetString(key, defaultValue);
}

bool SetGlobalSettingsString(const String& path, const String& key, const String& value)
{
    PlayerPrefsStore store;
    // WriteFile writes the whole store, so the other entries of the file must be read first or
    // they would be lost.
    store.ReadFile(path);
    store.SetString(key, value);
    return store.WriteFile(path);
}
} // namespace morix
