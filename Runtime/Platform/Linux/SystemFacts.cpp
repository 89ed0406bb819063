/*
 * Answers questions about the platform from constants and two tables. Platform names are found by
 * searching for their code, language names and codes by using the number as an index. Audio is the
 * exception: that answer is asked of the audio module's interface on each call.
 */
#include "Runtime/Platform/Linux/SystemFacts.h"

#include <atomic>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"

namespace morix
{
namespace
{
// Platform codes have gaps (2 is followed by 7), so the code is stored and searched for, and the
// order of the rows does not matter.
struct PlatformName
{
    int32_t code;
    const char* name;
};
// clang-format off
constexpr PlatformName kPlatformNames[] = {
    {0, "OSXEditor"}, {1, "OSXPlayer"}, {2, "WindowsPlayer"}, {7, "WindowsEditor"}, {8, "iPhonePlayer"},
    {11, "AndroidPlayer"}, {13, "LinuxPlayer"}, {16, "LinuxEditor"}, {17, "WebGL"}, {18, "MetroPlayerX86"},
    {19, "MetroPlayerX64"}, {20, "MetroPlayerARM"}, {23, "TizenPlayer"}, {30, "WiiUPlayer"}, {31, "tvOSPlayer"},
    {32, "SwitchPlayer"},
};

struct Language
{
    const char* name;
    const char* code;
};
// Indexed by the language number.
constexpr Language kLanguages[] = {
    {"Afrikaans", "af"}, {"Arabic", "ar"}, {"Basque", "eu"}, {"Belarusian", "be"}, {"Bulgarian", "bg"}, {"Catalan", "ca"},
    {"Chinese", "zh"}, {"Czech", "cs"}, {"Danish", "da"}, {"Dutch", "nl"}, {"English", "en"}, {"Estonian", "et"},
    {"Faroese", "fo"}, {"Finnish", "fi"}, {"French", "fr"}, {"German", "de"}, {"Greek", "el"}, {"Hebrew", "he"},
    {"Hungarian", "hu"}, {"Icelandic", "is"}, {"Indonesian", "id"}, {"Italian", "it"}, {"Japanese", "ja"}, {"Korean", "ko"},
    {"Latvian", "lv"}, {"Lithuanian", "lt"}, {"Norwegian", "no"}, {"Polish", "pl"}, {"Portuguese", "pt"}, {"Romanian", "ro"},
    {"Russian", "ru"}, {"SerboCroatian", "hr"}, {"Slovak", "sk"}, {"Slovenian", "sl"}, {"Spanish", "es"}, {"Swedish", "sv"},
    {"Thai", "th"}, {"Turkish", "tr"}, {"Ukrainian", "uk"}, {"Vietnamese", "vi"}, {"ChineseSimplified", "zh-hans"},
    {"ChineseTraditional", "zh-hant"},
};
// clang-format on
constexpr int32_t kLanguageCount = static_cast<int32_t>(sizeof(kLanguages) / sizeof(kLanguages[0]));

std::atomic<int32_t> s_OperatingSystemFamily{-1};

// Both ends are checked before indexing, so -1 and 42 give null instead of reading outside the
// table.
const Language* FindLanguage(int32_t language) { return language >= 0 && language < kLanguageCount ? &kLanguages[language] : nullptr; }
} // namespace

float GetBatteryLevel() { return -1.0f; }
int32_t GetBatteryStatus() { return 0; }
RuntimePlatform GetRuntimePlatform() { return kRuntimePlatformLinuxPlayer; }
String GetRuntimePlatformName() { return RuntimePlatformToString(GetRuntimePlatform()); }

String RuntimePlatformToString(int32_t platform)
{
    for (const PlatformName& entry : kPlatformNames)
    {
        if (entry.code == platform)
            return String(entry.name);
    }
    return String("Unknown");
}

int32_t GetOperatingSystemFamily()
{
    // Relaxed order is enough: no other data is published with the value, and threads that meet
    // here on the first call store the same constant.
    int32_t family = s_OperatingSystemFamily.load(std::memory_order_relaxed);
    if (family < 0)
    {
        family = kOperatingSystemFamilyLinux;
        s_OperatingSystemFamily.store(family, std::memory_order_relaxed);
    }
    return family;
}

bool SupportsAccelerometer() { return false; }
bool SupportsLocationService() { return false; }
bool SupportsVibration() { return false; }

bool SupportsAudio()
{
    const AudioModuleInterface* audio = GetAudioInterface();
    // The function pointer is tested before the call, so an interface that leaves it unset reads
    // as no audio.
    return audio != nullptr && audio->IsAudioOutputAvailable != nullptr && audio->IsAudioOutputAvailable();
}

String SystemLanguageToCode(int32_t language)
{
    const Language* found = FindLanguage(language);
    return String(found != nullptr ? found->code : "", kMemString);
}

String SystemLanguageName(int32_t language)
{
    const Language* found = FindLanguage(language);
    return String(found != nullptr ? found->name : "", kMemString);
}
} // namespace morix
