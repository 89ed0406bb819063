#pragma once
// What the engine asks about the machine and the user: memory, the executable's size, the host
// name, the operating-system and processor descriptions and the system language. The processor
// count is OnlineProcessorCount (Foundation/Platform/ProcessorCount.h), the physical
// memory GetPhysicalMemoryMB (PhysicalMemory.h there) and the user folders are the file
// system's (LocalFileSystem::GetXdgUserFolder: GetUserConfigFolder and GetCacheFolder), each
// one rule.
//
// Kept once computed: the host name (after success), the kernel release (after uname
// succeeds) and the system language. Computed on every call: memory, the executable size, the
// kernel version number, the processor facts (read from "/proc/cpuinfo") and the description
// (which runs "/usr/bin/lsb_release --id --release" each time and waits for it).
//
// Threads: any thread; the kept values are guarded for their first use.

#include <cstdint>
#include <istream>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Platform/PhysicalMemory.h"
#include "Foundation/Strings/String.h"

namespace morix
{
struct KeyValuePair
{
    String key;
    String value;
};

// sysinfo's (total - free) times its unit, in MiB; 0, with a plain message, when it fails.
uint64_t GetUsedRAMMB();
// (physical - available pages) times the page size in MiB; 0 without available pages; the
// physical memory when the available pages are not below the physical ones.
uint64_t GetUsedPhysicalMemoryMB();
// The size of "/proc/self/exe" in MiB, 0 when it cannot be examined.
int GetExecutableSizeMB();

// The host name; "" (logged) when gethostname fails, and the next call tries again.
const char* GetHostName();
const char* GetDeviceModel();         // "PC"
const char* GetOperatingSystemName(); // "Linux"
// The kernel's release text, or null while uname fails.
const char* GetKernelRelease();
// Major times 100 plus minor of the release (5.15.0-91 gives 515); all bits set when uname fails.
uint32_t GetKernelVersionNumber();
uint32_t KernelVersionNumberFromRelease(const char* release);
// "<sysname> <major>.<minor> <distribution> <64bit|32bit>"; empty when uname fails.
String GetOperatingSystemDescription();
// The description from its parts (the release's parts beyond the second are not used; "000"
// stands in for missing ones).
String FormatOperatingSystemDescription(const char* systemName, const char* release, const char* machine, const String& distribution);
// "<Distributor ID> <Release>" from lsb_release's output; "unknown" when the program is
// missing, cannot start or does not end with status 0.
String GetDistributionDescription();
String DistributionFromLsbReleaseOutput(const String& output);

// The first "cpu MHz" value (whole megahertz) and the first "model name" value of the file;
// 0 and "" when it cannot be read or has no such line.
int GetProcessorFrequencyMHz();
String GetProcessorModelName();
int ReadProcessorFrequencyMHz(const char* cpuInfoPath);
String ReadProcessorModelName(const char* cpuInfoPath);

// Lines "key: value", both trimmed of spaces and tabs, in line order; a line without ':' or
// with nothing after it is skipped.
void ReadKeyValueLines(std::istream& input, dynamic_array<KeyValuePair>& pairs);

// The first present of "LC_MESSAGES", "LC_ALL" and "LANG" (present even when empty): its first
// two characters as they stand; "en" when none is present or the value is shorter than two.
String GetLocaleLanguageCode();
// The scripting API's language number of a two-letter code (exact, case-sensitive); 42 for
// any other text.
int32_t SystemLanguageFromCode(const String& code);
// The number of GetLocaleLanguageCode, computed once.
int32_t GetSystemLanguage();
constexpr int32_t kSystemLanguageUnknown = 42;
} // namespace morix
