#pragma once
// The fixed facts the player states about its platform: the runtime platform (13,
// "LinuxPlayer") and the names of the others, the operating-system family (3), the absent
// battery and sensors, whether audio output exists, and the system languages' names and
// language codes. The live facts of the machine are SystemInfo.h's.
//
// Threads: any thread.

#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
enum RuntimePlatform : int32_t
{
    kRuntimePlatformLinuxPlayer = 13,
};
constexpr int32_t kOperatingSystemFamilyLinux = 3;

float GetBatteryLevel();
int32_t GetBatteryStatus();
RuntimePlatform GetRuntimePlatform();
String GetRuntimePlatformName();
// "Unknown" for a code without a name.
String RuntimePlatformToString(int32_t platform);
// Kept in a process-wide value that starts at -1 and is set on the first query.
int32_t GetOperatingSystemFamily();
bool SupportsAccelerometer();
bool SupportsLocationService();
bool SupportsVibration();
// False without the audio module's interface, without asking anything else.
bool SupportsAudio();

// Codes 0 to 41 have a name and a language code; 42 (and anything else) neither.
String SystemLanguageToCode(int32_t language);
String SystemLanguageName(int32_t language);
} // namespace morix
