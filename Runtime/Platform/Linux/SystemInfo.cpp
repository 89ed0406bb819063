/*
 * Gathers facts about the machine and the user from system calls, files under /proc, environment
 * variables and the lsb_release program. ReadKeyValueLines is the shared parser: FirstValue uses
 * it for the processor facts, DistributionFromLsbReleaseOutput for the distribution. Parsing is
 * kept in functions that take a path or text, and thin wrappers give them the real source. The
 * host name and kernel release are kept in one mutex-guarded record, the language in an atomic of
 * its own.
 */
#include "Runtime/Platform/Linux/SystemInfo.h"

#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/ProcessLauncher.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
namespace
{
constexpr uint64_t kBytesPerMB = 1048576;
constexpr size_t kHostNameBufferSize = 8192;
constexpr const char kCpuInfoPath[] = "/proc/cpuinfo";
constexpr const char kLsbReleasePath[] = "/usr/bin/lsb_release";

// clang-format off
struct LanguageCode
{
    const char* code;
    int32_t number;
};
// Two codes may share a number: "he" and "iw" give 17, "id" and "in" 20, "hr" and "sr" 31. Numbers
// 40 and 41 have no code here, so "zh" gives 6 whichever script the locale names.
constexpr LanguageCode kLanguageCodes[] = {
    {"af", 0}, {"ar", 1}, {"eu", 2}, {"be", 3}, {"bg", 4}, {"ca", 5}, {"zh", 6}, {"cs", 7}, {"da", 8}, {"nl", 9},
    {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16}, {"he", 17}, {"iw", 17},
    {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23}, {"lv", 24}, {"lt", 25},
    {"no", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"hr", 31}, {"sr", 31}, {"sk", 32}, {"sl", 33},
    {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39},
};
// clang-format on

// The kept values; written once under the lock, never freed.
struct KeptFacts
{
    Mutex mutex;
    char* hostName = nullptr;
    // Kept apart from the pointer because the buffer stays allocated after a failed gethostname,
    // when it does not yet hold a name.
    bool hostNameKnown = false;
    char* kernelRelease = nullptr;
};

KeptFacts& GetKeptFacts()
{
    // Placement new into static storage means no destructor runs at exit, so the mutex and the
    // returned pointers stay usable for code that runs late.
    alignas(KeptFacts) static unsigned char storage[sizeof(KeptFacts)];
    static KeptFacts* facts = new (storage) KeptFacts();
    return *facts;
}

// -1 means not computed yet. An unknown language is kept as 42 and is not computed again.
std::atomic<int32_t> s_SystemLanguage{-1};

const String& TrimSet()
{
    static const String set(" \t");
    return set;
}

// Parses the whole file and returns the first match, so where several processors are listed the
// first one answers.
String FirstValue(const char* path, const char* key)
{
    std::ifstream input(path);
    if (!input)
        return String();
    dynamic_array<KeyValuePair> pairs;
    ReadKeyValueLines(input, pairs);
    for (const KeyValuePair& pair : pairs)
        if (pair.key == key)
            return pair.value;
    return String();
}
} // namespace

uint64_t GetUsedRAMMB()
{
    struct sysinfo info;
    if (sysinfo(&info) != 0)
    {
        PostLogMessageFormat(kLogModeInfo, 0, MORIX_SOURCE_FILE, __LINE__, "Could not retrieve amount of used RAM, using 0MB. (%s)",
                             std::strerror(errno));
        return 0;
    }
    // Widening to 64 bits before the multiplication keeps the product from overflowing where long
    // has 32 bits. With a unit of 1, 16 GiB total and 4 GiB free give 12288. Memory the kernel
    // uses as page cache is not free, so it counts as used.
    return (static_cast<uint64_t>(info.totalram) - info.freeram) * info.mem_unit / kBytesPerMB;
}

uint64_t GetUsedPhysicalMemoryMB()
{
    const long physical = sysconf(_SC_PHYS_PAGES);
    const long available = sysconf(_SC_AVPHYS_PAGES);
    // This also catches the -1 that sysconf returns on failure.
    if (available <= 0)
        return 0;
    // The comparison keeps the difference positive before the cast. With 4194304 pages, 1048576 of
    // them available, and 4096 bytes a page, the result is 12288.
    if (available < physical)
        return static_cast<uint64_t>(physical - available) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) / kBytesPerMB;
    return static_cast<uint64_t>(GetPhysicalMemoryMB());
}

int GetExecutableSizeMB()
{
    struct stat status;
    if (stat("/proc/self/exe", &status) != 0)
        return 0;
    // The division drops the remainder, so 2.9 MiB gives 2.
    return static_cast<int>(static_cast<uint64_t>(status.st_size) / kBytesPerMB);
}

const char* GetHostName()
{
    KeptFacts& facts = GetKeptFacts();
    MutexLock lock(facts.mutex);
    if (facts.hostNameKnown)
        return facts.hostName;
    // A buffer left by an earlier failed call is used again.
    if (facts.hostName == nullptr)
        facts.hostName = static_cast<char*>(MORIX_MALLOC(kMemPermanent, kHostNameBufferSize));
    if (facts.hostName == nullptr)
        return "";
    if (gethostname(facts.hostName, kHostNameBufferSize) != 0)
    {
        MORIX_LOG_ERROR("Error getting hostname: %s", std::strerror(errno));
        return "";
    }
    // gethostname may leave out the terminator when it cuts a long name short.
    facts.hostName[kHostNameBufferSize - 1] = '\0';
    // From here on the buffer is not written again, so callers can read the returned pointer
    // without the lock.
    facts.hostNameKnown = true;
    return facts.hostName;
}

const char* GetDeviceModel() { return "PC"; }

const char* GetOperatingSystemName() { return "Linux"; }

const char* GetKernelRelease()
{
    KeptFacts& facts = GetKeptFacts();
    MutexLock lock(facts.mutex);
    if (facts.kernelRelease != nullptr)
        return facts.kernelRelease;
    struct utsname names;
    if (uname(&names) != 0)
        return nullptr;
    const size_t length = std::strlen(names.release);
    // The uname record lives on the stack, so the text is copied, terminator included, into
    // permanent memory. If the allocation fails the result is null and the next call tries again.
    facts.kernelRelease = static_cast<char*>(MORIX_MALLOC(kMemPermanent, length + 1));
    if (facts.kernelRelease != nullptr)
        std::memcpy(facts.kernelRelease, names.release, length + 1);
    return facts.kernelRelease;
}

uint32_t KernelVersionNumberFromRelease(const char* release)
{
    const char* firstDot = std::strchr(release, '.');
    const String majorText = firstDot != nullptr ? String(release, static_cast<size_t>(firstDot - release)) : String(release);
    String minorText;
    if (firstDot != nullptr)
    {
        const char* secondDot = std::strchr(firstDot + 1, '.');
        minorText = secondDot != nullptr ? String(firstDot + 1, static_cast<size_t>(secondDot - firstDot - 1)) : String(firstDot + 1);
    }
    // strtol stops at the first character that is not part of the number, so "6.8-rc1" gives 608.
    // Without a dot the minor text is empty and counts as 0: "6" gives 600.
    const long major = std::strtol(majorText.c_str(), nullptr, 10);
    const long minor = std::strtol(minorText.c_str(), nullptr, 10);
    return static_cast<uint32_t>(major * 100 + minor);
}

uint32_t GetKernelVersionNumber()
{
    struct utsname names;
    if (uname(&names) != 0)
        return 0xFFFFFFFFu;
    return KernelVersionNumberFromRelease(names.release);
}

String DistributionFromLsbReleaseOutput(const String& output)
{
    std::istringstream input(std::string(output.c_str(), output.length()));
    dynamic_array<KeyValuePair> pairs;
    ReadKeyValueLines(input, pairs);
    String identifier;
    String release;
    for (const KeyValuePair& pair : pairs)
    {
        if (pair.key == "Distributor ID")
            identifier = pair.value;
        else if (pair.key == "Release")
            release = pair.value;
    }
    // The two lines may come in either order: "Release: 12" and "Distributor ID: Foo" give "Foo
    // 12". The space is added even when a field was not found.
    String distribution(identifier);
    distribution.push_back(' ');
    distribution.Append(release);
    return distribution;
}

String GetDistributionDescription()
{
    struct stat status;
    // Tested first so that no process is started for a program that is not there.
    if (stat(kLsbReleasePath, &status) != 0)
        return String("unknown");
    const char* argumentVector[] = {kLsbReleasePath, "--id", "--release", nullptr};
    String output;
    int waitStatus = 0;
    // The order of the tests matters: the wait status means something only after the program ran,
    // and WEXITSTATUS only after WIFEXITED.
    if (!RunProgramForOutput(kLsbReleasePath, argumentVector, output, waitStatus) || !WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0)
        return String("unknown");
    return DistributionFromLsbReleaseOutput(output);
}

String FormatOperatingSystemDescription(const char* systemName, const char* release, const char* machine, const String& distribution)
{
    dynamic_array<String> parts;
    SplitString(String(release), '.', parts);
    // Makes sure parts[0] and parts[1] exist below: a release of "6" is written as "6.000".
    while (parts.size() < 2)
        parts.push_back(String("000"));
    String description(systemName);
    description.push_back(' ');
    description.Append(parts[0]);
    description.push_back('.');
    description.Append(parts[1]);
    description.push_back(' ');
    description.Append(distribution);
    description.AppendCString(std::strcmp(machine, "x86_64") == 0 ? " 64bit" : " 32bit");
    return description;
}

String GetOperatingSystemDescription()
{
    struct utsname names;
    // Tested before the distribution is asked for, since that may start a program and wait for it.
    if (uname(&names) != 0)
        return String();
    return FormatOperatingSystemDescription(names.sysname, names.release, names.machine, GetDistributionDescription());
}

void ReadKeyValueLines(std::istream& input, dynamic_array<KeyValuePair>& pairs)
{
    std::string line;
    while (std::getline(input, line))
    {
        // The first colon splits the line, so "a: b:c" has the key "a" and the value "b:c".
        const size_t colon = line.find(':');
        // Only a colon at the very end of the line is skipped. "key: " passes, and its value is
        // empty after trimming.
        if (colon == std::string::npos || colon + 1 >= line.size())
            continue;
        KeyValuePair pair;
        pair.key = TrimCharacters(String(line.c_str(), colon), TrimSet());
        pair.value = TrimCharacters(String(line.c_str() + colon + 1, line.size() - colon - 1), TrimSet());
        pairs.push_back(pair);
    }
}

int ReadProcessorFrequencyMHz(const char* cpuInfoPath) { return ParseInt32(FirstValue(cpuInfoPath, "cpu MHz").c_str()); }

String ReadProcessorModelName(const char* cpuInfoPath) { return FirstValue(cpuInfoPath, "model name"); }

int GetProcessorFrequencyMHz() { return ReadProcessorFrequencyMHz(kCpuInfoPath); }

String GetProcessorModelName() { return ReadProcessorModelName(kCpuInfoPath); }

String GetLocaleLanguageCode()
{
    for (const char* name : {"LC_MESSAGES", "LC_ALL", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value == nullptr)
            continue;
        // "de_DE.UTF-8" gives "de", while "C" is too short and gives "en".
        return std::strlen(value) > 1 ? String(value, size_t{2}) : String("en");
    }
    return String("en");
}

int32_t SystemLanguageFromCode(const String& code)
{
    for (const LanguageCode& entry : kLanguageCodes)
        if (code == entry.code)
            return entry.number;
    return kSystemLanguageUnknown;
}

int32_t GetSystemLanguage()
{
    // No lock is taken: threads that arrive before the first store each work out the number
    // themselves.
    int32_t language = s_SystemLanguage.load(std::memory_order_acquire);
    if (language != -1)
        return language;
    language = SystemLanguageFromCode(GetLocaleLanguageCode());
    s_SystemLanguage.store(language, std::memory_order_release);
    return language;
}
} // namespace morix
