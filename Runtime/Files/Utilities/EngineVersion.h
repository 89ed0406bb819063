#pragma once
// Version numbers such as the build's own "1.0.0f1": major, minor and revision, a release
// letter and a build number, parsed into five comparable fields. Versions order field by
// field in that sequence (release types alpha < beta < final < patch < experimental).
//
// Pure values and functions: any thread.

#include <cstdint>

namespace morix
{
// The release letter of a version; the numbers are stored.
enum EngineReleaseType : int32_t
{
    kEngineReleaseAlpha = 0,        // 'a'
    kEngineReleaseBeta = 1,         // 'b'
    kEngineReleaseFinal = 2,        // 'f', and a version that ends before its letter
    kEngineReleasePatch = 3,        // 'p'
    kEngineReleaseExperimental = 4, // 'x'
};

struct EngineVersion
{
    int32_t m_Major = 0;
    int32_t m_Minor = 0;
    int32_t m_Revision = 0;
    EngineReleaseType m_ReleaseType = kEngineReleaseAlpha;
    int32_t m_Build = 0;

    bool operator==(const EngineVersion& other) const;
    bool operator!=(const EngineVersion& other) const { return !(*this == other); }
    // The first differing field, compared as a signed number, decides.
    bool operator<(const EngineVersion& other) const;
    bool operator>(const EngineVersion& other) const { return other < *this; }
};
// Stored as is (20 bytes: the five fields as 32-bit integers in the order above) where a file
// must name the engine that wrote it, such as a pipeline cache header.
static_assert(sizeof(EngineVersion) == 20, "the stored version record is five 32-bit words");

// Parses major.minor.revision, a release letter (either case) and a build number; fields
// the text ends before are 0 (the release type final). Anything else where a separator, a
// release letter or a digit is expected logs "Invalid version provided - %s or end of
// string expected, got %c" and ends the parse: the fields parsed so far are kept, the rest
// are 0. 'x' ends the parse at once. A number beyond 2147483647 is such an error at the
// digit that would not fit. Characters after the build number are ignored; a null text
// reads as an empty one.
void ParseEngineVersion(EngineVersion& result, const char* text);
EngineVersion ParseEngineVersion(const char* text);

// The engine's own version (GetEngineVersionString), parsed at load, before main.
const EngineVersion& GetEngineVersion();
} // namespace morix
