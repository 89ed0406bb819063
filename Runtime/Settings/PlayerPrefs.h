#pragma once
// The in-memory player preferences: integers, floats and strings by key. A set replaces
// whatever the key held; a get answers the default for a missing key or a key of another
// type. The preferences file (reading at start-up, writing on Sync) is not kept here yet: the
// store lives for the process.
//
// Threads: main thread.

#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
class PlayerPrefs
{
public:
    static bool SetInt(const String& key, int value);
    static int GetInt(const String& key, int defaultValue = 0);
    static bool SetFloat(const String& key, float value);
    static float GetFloat(const String& key, float defaultValue = 0.0f);
    static bool SetString(const String& key, const String& value);
    static String GetString(const String& key, const String& defaultValue = String());
    static bool HasKey(const String& key);
    static void DeleteKey(const String& key);
    static void DeleteAll();
};
} // namespace morix
