/*
 * Checks the facts the player reports about its machine: language, processor, distribution,
 * kernel, memory and host. The parsing functions are fed fixed text or temporary files, so their
 * edge cases do not depend on the machine. The functions that ask the machine itself are then
 * compared with the answers of the system's own tools and calls. Answers cached for the life of
 * the process are tried in a child process.
 */
#include "Runtime/Platform/Linux/SystemInfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Platform/ProcessorCount.h"
#include "Tools/TestSupport/ChildProcess.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedEnvironment.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Returns what the command writes to standard output. A pipe that cannot be opened gives an empty
// string, the same as a command that prints nothing.
std::string RunCommand(const char* command)
{
    FILE* pipe = popen(command, "r");
    std::string output;
    char chunk[256];
    size_t got;
    // Read in chunks of up to 256 bytes and appended by length, so the output may be longer than
    // the buffer.
    while (pipe != nullptr && (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
    if (pipe != nullptr)
        pclose(pipe);
    return output;
}

// The three locale variables set or removed while it lives.
class LocaleEnvironment : public test::ScopedEnvironment
{
public:
    // The parameters stand in the order in which the lookup tries the variables: LC_MESSAGES, then
    // LC_ALL, then LANG. The usual locale rules put LC_ALL first.
    LocaleEnvironment(std::optional<std::string> messages, std::optional<std::string> all, std::optional<std::string> lang)
        : ScopedEnvironment({{"LC_MESSAGES", messages}, {"LC_ALL", all}, {"LANG", lang}})
    {
    }
};

// Runs the code lookup and the code-to-language table together: the variable that wins gives its
// first two characters, and these are looked up.
TEST(SystemInfo, LanguageComesFromTheFirstLocaleVariablePresent)
{
    using std::nullopt;
    struct Case
    {
        std::optional<std::string> messages, all, lang;
        // The expected two-letter code, which is en when no variable is set or the value is
        // shorter than two characters.
        const char* code;
        int32_t language;
    };
    // Two characters are cut without further checks: C.UTF-8 gives "C.", which the table does not
    // know, so the answer is 42. C alone is too short and falls back to en. Case matters, as EN
    // gives 42 and en gives 10. The older codes iw and in are known too.
    const Case cases[] = {
        {nullopt, nullopt, "C", "en", 10},           {nullopt, nullopt, "C.UTF-8", "C.", 42},
        {"", nullopt, "de_DE.UTF-8", "en", 10}, // present but empty: that one is used
        {nullopt, nullopt, "de_DE.UTF-8", "de", 15}, {nullopt, "fr_FR", "de_DE.UTF-8", "fr", 14},
        {"ja_JP", "fr_FR", "de_DE", "ja", 22},       {nullopt, nullopt, "pt_BR.UTF-8", "pt", 28},
        {nullopt, nullopt, "nb_NO.UTF-8", "nb", 42}, {nullopt, nullopt, "EN_US", "EN", 42},
        {nullopt, nullopt, "iw_IL", "iw", 17},       {nullopt, nullopt, "in_ID", "in", 20},
        {nullopt, nullopt, "sr_RS", "sr", 31},       {nullopt, nullopt, nullopt, "en", 10},
        {nullopt, nullopt, "x", "en", 10},
    };
    for (const Case& c : cases)
    {
        LocaleEnvironment environment(c.messages, c.all, c.lang);
        // Reads the environment on each call, which is why one process can go through all the
        // rows. GetSystemLanguage below keeps its first answer.
        const String code = GetLocaleLanguageCode();
        EXPECT_STREQ(code.c_str(), c.code) << c.lang.value_or("(unset)");
        EXPECT_EQ(SystemLanguageFromCode(code), c.language) << c.code;
    }
    // Computed once: a later change of the environment is not seen.
    EXPECT_TRUE(test::InChildProcess([] {
        // The cached language would outlast this test and might already be set by an earlier one,
        // so a child process is used.
        LocaleEnvironment german(std::nullopt, std::nullopt, "de_DE.UTF-8");
        const int32_t first = GetSystemLanguage();
        LocaleEnvironment french(std::nullopt, std::nullopt, "fr_FR.UTF-8");
        return first == 15 && GetSystemLanguage() == 15;
    }));
}

// The split is at the first colon, so a:b:c gives the key a and the value b:c. A line without a
// colon or with nothing at all after it is dropped, but one with only blanks after the colon
// stays, with an empty value.
TEST(SystemInfo, KeyValueLinesAreTrimmedAndKeepTheirOrder)
{
    std::istringstream input("model name\t: Some CPU @ 2.40GHz \n"
                             "no colon here\n"
                             "empty:\n"
                             "spaces:   \n"
                             " cpu MHz :2893.204\n"
                             "a:b:c\n"
                             "last: without line feed");
    dynamic_array<KeyValuePair> pairs;
    ReadKeyValueLines(input, pairs);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"model name", "Some CPU @ 2.40GHz"}, {"spaces", ""}, {"cpu MHz", "2893.204"}, {"a", "b:c"}, {"last", "without line feed"}};
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(pairs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_STREQ(pairs[i].key.c_str(), expected[i].first.c_str());
        EXPECT_STREQ(pairs[i].value.c_str(), expected[i].second.c_str());
    }
}

TEST(SystemInfo, ProcessorFactsComeFromTheFirstMatchingLine)
{
    test::TempFolder folder;
    const std::string info = folder.Join("cpuinfo");
    // The second processor has different values, so taking the last match instead of the first
    // would be noticed.
    std::ofstream(info) << "processor\t: 0\nmodel name\t: First Model\ncpu MHz\t\t: 2893.204\n"
                           "processor\t: 1\nmodel name\t: Second Model\ncpu MHz\t\t: 1000.000\nCPU MHz: 5\n";
    // The fraction is dropped: 2893.204 becomes 2893.
    EXPECT_EQ(ReadProcessorFrequencyMHz(info.c_str()), 2893);
    EXPECT_STREQ(ReadProcessorModelName(info.c_str()).c_str(), "First Model");
    const std::string bare = folder.Join("bare");
    std::ofstream(bare) << "processor: 0\n";
    // A file without the line and a file that does not exist both give 0, so callers cannot tell
    // these cases apart.
    EXPECT_EQ(ReadProcessorFrequencyMHz(bare.c_str()), 0);
    EXPECT_TRUE(ReadProcessorModelName(bare.c_str()).empty());
    EXPECT_EQ(ReadProcessorFrequencyMHz(folder.Join("missing").c_str()), 0);

    // The machine's own file.
    EXPECT_FALSE(GetProcessorModelName().empty());
}

TEST(SystemInfo, OperatingSystemDescriptionFromItsParts)
{
    struct Case
    {
        const char* release;
        const char* machine;
        const char* expected;
    };
    // Only major and minor are taken from the release: 5.15.0-91-generic becomes 5.15. A release
    // without a minor part is written as 6.000.
    const Case cases[] = {
        {"5.15.0-91-generic", "x86_64", "Linux 5.15 Ubuntu 22.04 64bit"},
        {"6", "x86_64", "Linux 6.000 Ubuntu 22.04 64bit"},
        {"4.4.0", "aarch64", "Linux 4.4 Ubuntu 22.04 32bit"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FormatOperatingSystemDescription("Linux", c.release, c.machine, String("Ubuntu 22.04")).c_str(), c.expected);
    EXPECT_STREQ(DistributionFromLsbReleaseOutput(String("Distributor ID:\tDebian\nRelease:\t12\n")).c_str(), "Debian 12");
    // With neither field found, only the space that joins the two remains.
    EXPECT_STREQ(DistributionFromLsbReleaseOutput(String("Nothing: here\n")).c_str(), " ");

    // The number is major times 100 plus minor: 5 * 100 + 15 = 515 and 4 * 100 + 4 = 404. A
    // missing minor counts as 0, so 6 gives 600.
    EXPECT_EQ(KernelVersionNumberFromRelease("5.15.0-91"), 515u);
    EXPECT_EQ(KernelVersionNumberFromRelease("4.4.0"), 404u);
    EXPECT_EQ(KernelVersionNumberFromRelease("6"), 600u);
}

// The machine's answers against the system's own tools.
TEST(SystemInfo, MachineAnswersMatchTheSystemTools)
{
    const std::string lsb = RunCommand("lsb_release -i -r");
    std::istringstream lines(lsb);
    std::string line, id, release;
    while (std::getline(lines, line))
    {
        // 15 is the length of "Distributor ID:", so the search for the value begins right after
        // the colon. The 8 below does the same for "Release:".
        if (line.rfind("Distributor ID:", 0) == 0)
            id = line.substr(line.find_first_not_of(" \t", 15));
        if (line.rfind("Release:", 0) == 0)
            release = line.substr(line.find_first_not_of(" \t", 8));
    }
    // Without lsb_release there is nothing to compare with. The test stops here and prints what
    // the command returned.
    ASSERT_FALSE(id.empty()) << lsb;
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    const std::string description = GetOperatingSystemDescription().c_str();
    EXPECT_NE(description.find(" " + id + " " + release + " 64bit"), std::string::npos) << description;
    // The description has to begin with the system name that uname reports.
    EXPECT_EQ(description.rfind(std::string(names.sysname) + " ", 0), 0u) << description;
    EXPECT_STREQ(GetDistributionDescription().c_str(), (id + " " + release).c_str());

    char host[256] = {};
    // The buffer is zeroed and larger than a Linux host name can be, so the result is terminated.
    gethostname(host, sizeof host);
    EXPECT_STREQ(GetHostName(), host);
    EXPECT_STREQ(GetKernelRelease(), names.release);
    EXPECT_EQ(GetKernelVersionNumber(), KernelVersionNumberFromRelease(names.release));
    EXPECT_STREQ(GetDeviceModel(), "PC");
    EXPECT_STREQ(GetOperatingSystemName(), "Linux");
    // Memory differs between machines, so only wide bounds are checked here and on the next lines.
    EXPECT_GE(GetPhysicalMemoryMB(), 64);
    EXPECT_GT(GetUsedRAMMB(), 0u);
    EXPECT_LE(GetUsedPhysicalMemoryMB(), static_cast<uint64_t>(GetPhysicalMemoryMB()));
    EXPECT_GE(OnlineProcessorCount(), 1);
    // The count may be lower than the number of processors online, but never higher.
    EXPECT_LE(OnlineProcessorCount(), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GT(GetExecutableSizeMB(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
