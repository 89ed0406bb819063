#pragma once
// The player preferences: the one store of the run (made by a start-up entry, empty and clean,
// destroyed by its clean-up) that scripts and the engine keep small settings in, and its
// exchange with the file "prefs" in the per-product preferences folder.
//
// Sync reads the file while the store is unchanged and writes the whole store once it has
// changed, so the start-up Sync reads the file and the shutdown Sync writes it back after any
// change; a change made before the store first read its file is merged with the file when it
// is first written (see PlayerPrefsStore::Sync).
//
// The platform's global settings file ("global.prefs", same form) goes through a temporary
// store made for each access.
//
// Threads: main thread; the store has no lock.

#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
class PlayerPrefsStore;

class PlayerPrefs
{
public:
    // The sets always succeed.
    static bool SetInt(const String& key, int32_t value);
    static bool SetFloat(const String& key, float value);
    static bool SetString(const String& key, const String& value);
    static int32_t GetInt(const String& key, int32_t defaultValue = 0);
    static float GetFloat(const String& key, float defaultValue = 0.0f);
    static String GetString(const String& key, const String& defaultValue = String());
    static bool HasKey(const String& key);
    static void DeleteKey(const String& key);
    static void DeleteAll();
    // Without a preferences folder: "Unable to synchronize player prefs\n" through LogPrintf,
    // and nothing read or written.
    static void Sync();

    // The store itself; null outside the run (before the start-up entries and after their
    // clean-up).
    static PlayerPrefsStore* GetStore();
};

// The start-up entry's pair: the run's store made empty and clean, and destroyed.
void InitializePlayerPrefs();
void CleanupPlayerPrefs();

// One string entry of a global settings file: read it (the default when the file or the
// entry is absent), or set it and write the file back.
String GetGlobalSettingsString(const String& path, const String& key, const String& defaultValue);
bool SetGlobalSettingsString(const String& path, const String& key, const String& value);
} // namespace morix
