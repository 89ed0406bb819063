#pragma once
// Whether a test may read a file of several gigabytes into memory here: not under the
// thread sanitizer (its shadow of such a buffer is too large) and only with enough free
// memory (three times the size: the buffer, the page cache and the sanitizer's share).

#include <unistd.h>

#include <cstdint>

namespace morix::test
{
inline const char* ReasonToSkipLargeRead(uint64_t bytes)
{
#if defined(__SANITIZE_THREAD__)
    (void)bytes;
    return "the thread sanitizer's shadow of a multi-gigabyte buffer is too large";
#else
    const uint64_t available = static_cast<uint64_t>(sysconf(_SC_AVPHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return available < 3 * bytes ? "not enough free memory for the read" : nullptr;
#endif
}
} // namespace morix::test

// Skips the calling test when the read cannot be afforded.
#define MORIX_SKIP_UNLESS_LARGE_READ_FITS(bytes)                                                                                           \
    do                                                                                                                                     \
    {                                                                                                                                      \
        if (const char* reason = ::morix::test::ReasonToSkipLargeRead(bytes))                                                              \
            GTEST_SKIP() << reason;                                                                                                        \
    } while (false)
