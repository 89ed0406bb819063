#include "Runtime/Settings/PlayerPrefs.h"

#include <map>

#include "Runtime/Foundation/Memory/LabelledAllocator.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
namespace
{
struct Preference
{
    enum Kind
    {
        kInt,
        kFloat,
        kString,
    };
    Kind kind = kInt;
    int intValue = 0;
    float floatValue = 0.0f;
    String stringValue;
};

// Keys ordered byte by byte as unsigned values.
using PreferenceMap = std::map<String, Preference, std::less<String>, LabelledAllocator<std::pair<const String, Preference>, kMemManager>>;

PreferenceMap* s_Preferences = nullptr;

PreferenceMap& Preferences()
{
    if (s_Preferences == nullptr)
        s_Preferences = MORIX_NEW(PreferenceMap, kMemManager);
    return *s_Preferences;
}

const Preference* Find(const String& key, Preference::Kind kind)
{
    const auto found = Preferences().find(key);
    if (found == Preferences().end() || found->second.kind != kind)
        return nullptr;
    return &found->second;
}

void DestroyPreferences(void*)
{
    MORIX_DELETE(s_Preferences, kMemManager);
    s_Preferences = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_PreferencesEntry(nullptr, DestroyPreferences, kRuntimeInitializeOrderDefault);
} // namespace

bool PlayerPrefs::SetInt(const String& key, int value)
{
    Preference& preference = Preferences()[key];
    preference = Preference();
    preference.intValue = value;
    return true;
}

int PlayerPrefs::GetInt(const String& key, int defaultValue)
{
    const Preference* preference = Find(key, Preference::kInt);
    return preference != nullptr ? preference->intValue : defaultValue;
}

bool PlayerPrefs::SetFloat(const String& key, float value)
{
    Preference& preference = Preferences()[key];
    preference = Preference();
    preference.kind = Preference::kFloat;
    preference.floatValue = value;
    return true;
}

float PlayerPrefs::GetFloat(const String& key, float defaultValue)
{
    const Preference* preference = Find(key, Preference::kFloat);
    return preference != nullptr ? preference->floatValue : defaultValue;
}

bool PlayerPrefs::SetString(const String& key, const String& value)
{
    Preference& preference = Preferences()[key];
    preference = Preference();
    preference.kind = Preference::kString;
    preference.stringValue = value;
    return true;
}

String PlayerPrefs::GetString(const String& key, const String& defaultValue)
{
    const Preference* preference = Find(key, Preference::kString);
    return preference != nullptr ? preference->stringValue : defaultValue;
}

bool PlayerPrefs::HasKey(const String& key) { return Preferences().count(key) != 0; }
void PlayerPrefs::DeleteKey(const String& key) { Preferences().erase(key); }
void PlayerPrefs::DeleteAll() { Preferences().clear(); }
} // namespace morix
