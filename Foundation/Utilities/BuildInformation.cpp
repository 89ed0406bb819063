/*
 * Builds the engine's version strings by joining string literals in the preprocessor, and works
 * out the build time and the revision number with constexpr functions. The macros at the top
 * supply the parts, and each may be set from outside. The getters at the end return literals with
 * static storage, so callers never free them, and no call has to come before another.
 */
#include "Foundation/Utilities/BuildInformation.h"

#include "Foundation/Strings/StringUtilities.h"

// The build may pass its own values; these stand in for a build made outside the
// release pipeline.
#ifndef MORIX_ENGINE_VERSION_MAJOR
#define MORIX_ENGINE_VERSION_MAJOR 1
#endif
#ifndef MORIX_ENGINE_VERSION_MINOR
#define MORIX_ENGINE_VERSION_MINOR 0
#endif
#ifndef MORIX_ENGINE_VERSION_PATCH
// Already a quoted literal, unlike the bare numbers of major and minor, because it is joined
// without MORIX_STRINGIFY.
#define MORIX_ENGINE_VERSION_PATCH "0f1"
#endif
#ifndef MORIX_SOURCE_REVISION
#define MORIX_SOURCE_REVISION "000000000000"
#endif

// Two steps are needed: # does not expand its argument, so using it directly would give the
// macro's name as text instead of its value.
#define MORIX_STRINGIFY_VALUE(x) #x
#define MORIX_STRINGIFY(x) MORIX_STRINGIFY_VALUE(x)

namespace morix
{
namespace
{
#define MORIX_ENGINE_VERSION                                                                                                               \
    MORIX_STRINGIFY(MORIX_ENGINE_VERSION_MAJOR) "." MORIX_STRINGIFY(MORIX_ENGINE_VERSION_MINOR) "." MORIX_ENGINE_VERSION_PATCH

#ifdef NDEBUG
#define MORIX_BUILD_KIND "release"
#else
#define MORIX_BUILD_KIND "development"
#endif

constexpr char kRevision[] = MORIX_SOURCE_REVISION;
// sizeof counts the terminating zero, so more than 6 means at least six characters, which
// RevisionNumber reads without a check of its own.
static_assert(sizeof(kRevision) > 6, "the revision has at least six hexadecimal digits");

constexpr uint32_t HexValue(char c) { return HexDigitValue(c) < 0 ? 0u : static_cast<uint32_t>(HexDigitValue(c)); }

constexpr uint32_t RevisionNumber()
{
    uint32_t value = 0;
    // The first digit ends up highest: "0012ab" gives 0x12AB, which is 4779.
    for (int i = 0; i < 6; ++i)
        value = value * 16 + HexValue(kRevision[i]);
    return value;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
constexpr int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // at the end of the counted year.
    year -= month <= 2;
    // Division truncates towards zero, so the 399 makes negative years round down: -1 gives era
    // -1, not 0.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1970-01-01 has era 4, year 369 and day 306 of the year, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// __DATE__ pads a day below 10 with a space, which has to count as 0.
constexpr unsigned Digit(char c) { return c == ' ' ? 0u : static_cast<unsigned>(c - '0'); }

// __DATE__ is "Mmm dd yyyy" and __TIME__ "hh:mm:ss", taken as UTC.
constexpr uint32_t CompileTime()
{
    constexpr const char* date = __DATE__;
    constexpr const char* time = __TIME__;
    constexpr const char* months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    unsigned month = 1;
    for (unsigned m = 0; m < 12; ++m)
        if (months[3 * m] == date[0] && months[3 * m + 1] == date[1] && months[3 * m + 2] == date[2])
            month = m + 1;
    const unsigned day = Digit(date[4]) * 10 + Digit(date[5]);
    const int64_t year = Digit(date[7]) * 1000 + Digit(date[8]) * 100 + Digit(date[9]) * 10 + Digit(date[10]);
    const int64_t seconds = DaysFromCivil(year, month, day) * 86400 + (Digit(time[0]) * 10 + Digit(time[1])) * 3600 +
                            (Digit(time[3]) * 10 + Digit(time[4])) * 60 + Digit(time[6]) * 10 + Digit(time[7]);
    return static_cast<uint32_t>(seconds);
}

#ifdef MORIX_BUILD_TIME
constexpr uint32_t kBuildTime = MORIX_BUILD_TIME;
#else
constexpr uint32_t kBuildTime = CompileTime();
#endif
} // namespace

const char* GetEngineVersionString() { return MORIX_ENGINE_VERSION " (" MORIX_SOURCE_REVISION ")"; }

const char* GetEngineVersionWithoutRevision() { return MORIX_ENGINE_VERSION; }

const char* GetEngineVersionWithRevision() { return MORIX_ENGINE_VERSION "_" MORIX_SOURCE_REVISION; }

const char* GetEngineVersionPath()
{
    // Patch and revision are left out, so builds that differ only in those share one path.
    return MORIX_STRINGIFY(MORIX_ENGINE_VERSION_MAJOR) "." MORIX_STRINGIFY(MORIX_ENGINE_VERSION_MINOR) "/linux/" MORIX_BUILD_KIND;
}

uint32_t GetBuildTime() { return kBuildTime; }

uint32_t GetBuildRevisionNumber() { return RevisionNumber(); }
} // namespace morix
