/*
 * Parses version text by passing one cursor through a chain of small steps. Each step accepts the
 * end of the text without moving, so a short version such as "2.1" still runs through the whole
 * chain: its revision and build stay 0 and its release type becomes final. The first step that
 * fails logs and ends the chain, which leaves the release type at alpha if it was not reached.
 */
#include "Runtime/Files/Utilities/EngineVersion.h"

#include <initializer_list>

#include "Foundation/Logging/Log.h"
#include "Foundation/Utilities/BuildInformation.h"

namespace morix
{
namespace
{
constexpr int32_t kMaxVersionNumber = 2147483647;

void ReportInvalid(const char* expectation, char found)
{
    MORIX_LOG_ERROR("Invalid version provided - %s or end of string expected, got %c", expectation, found);
}

// The longest run of digits at the position into value (untouched without digits); false
// after an error.
bool ParseNumber(const char*& position, int32_t& value)
{
    if (*position == '\0')
        return true;
    if (*position < '0' || *position > '9')
    {
        ReportInvalid("number digit(0 - 9)", *position);
        return false;
    }
    // Collected locally, so a number that fails halfway leaves the caller's field unchanged.
    int32_t number = 0;
    for (; *position >= '0' && *position <= '9'; ++position)
    {
        const int32_t digit = *position - '0';
        // Tests before multiplying, as signed overflow is undefined. After 214748364 a 7 passes
        // (2147483640 / 10 = 214748364), but an 8 fails, its limit being 214748363.
        if (number > (kMaxVersionNumber - digit) / 10)
        {
            ReportInvalid("number digit(0 - 9)", *position);
            return false;
        }
        number = number * 10 + digit;
    }
    value = number;
    return true;
}

bool ParseSeparator(const char*& position)
{
    if (*position == '.')
    {
        ++position;
        return true;
    }
    if (*position == '\0')
        return true;
    ReportInvalid("separator (.)", *position);
    return false;
}

// kStop and kError both end the parse, but kStop has stored a type and logged nothing.
enum class ReleaseParse
{
    kContinue,
    kStop,
    kError,
};

ReleaseParse ParseReleaseType(const char*& position, EngineReleaseType& type)
{
    const char letter = *position >= 'A' && *position <= 'Z' ? static_cast<char>(*position - 'A' + 'a') : *position;
    switch (letter)
    {
        case '\0': type = kEngineReleaseFinal; return ReleaseParse::kContinue;
        case 'a': type = kEngineReleaseAlpha; break;
        case 'b': type = kEngineReleaseBeta; break;
        case 'f': type = kEngineReleaseFinal; break;
        case 'p': type = kEngineReleasePatch; break;
        case 'x': type = kEngineReleaseExperimental; return ReleaseParse::kStop;
        default: ReportInvalid("release type(a|b|f|p|x)", *position); return ReleaseParse::kError;
    }
    ++position;
    return ReleaseParse::kContinue;
}
} // namespace

bool EngineVersion::operator==(const EngineVersion& other) const
{
    return m_Major == other.m_Major && m_Minor == other.m_Minor && m_Revision == other.m_Revision && m_ReleaseType == other.m_ReleaseType &&
           m_Build == other.m_Build;
}

bool EngineVersion::operator<(const EngineVersion& other) const
{
    const int32_t mine[] = {m_Major, m_Minor, m_Revision, m_ReleaseType, m_Build};
    const int32_t theirs[] = {other.m_Major, other.m_Minor, other.m_Revision, other.m_ReleaseType, other.m_Build};
    // 1.0.0f9 sorts before 1.0.0p1: the types differ (2 < 3), so the builds are not compared.
    for (int i = 0; i < 5; ++i)
    {
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i];
    }
    return false;
}

void ParseEngineVersion(EngineVersion& result, const char* text)
{
    // Clears what a reused result held, since the steps leave fields they do not reach untouched.
    result = EngineVersion();
    const char* position = text != nullptr ? text : "";
    if (!ParseNumber(position, result.m_Major))
        return;
    for (int32_t* field : {&result.m_Minor, &result.m_Revision})
    {
        if (!ParseSeparator(position) || !ParseNumber(position, *field))
            return;
    }
    if (ParseReleaseType(position, result.m_ReleaseType) != ReleaseParse::kContinue)
        return;
    // Nothing follows, so the outcome is not needed; a failure leaves the build at 0.
    ParseNumber(position, result.m_Build);
}

EngineVersion ParseEngineVersion(const char* text)
{
    EngineVersion version;
    ParseEngineVersion(version, text);
    return version;
}

const EngineVersion& GetEngineVersion()
{
    // A local static is initialized on first use, so static initializers elsewhere may call this
    // in any order.
    static const EngineVersion s_Version = ParseEngineVersion(GetEngineVersionString());
    return s_Version;
}

namespace
{
[[maybe_unused]] const EngineVersion& s_VersionAtLoad = GetEngineVersion();
} // namespace
} // namespace morix
