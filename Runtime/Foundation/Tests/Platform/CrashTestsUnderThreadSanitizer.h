#pragma once
// The crash handler's report names the frames through libunwind, whose symbol lookup reads the
// ELF image and allocates while it does, and through the C++ demangler, which allocates too:
// calls ThreadSanitizer reports as unsafe inside a signal handler (and ends the process with
// its own status). The process is ending when they run, so the report keeps them; the tests
// that fault through the handler are left out of the ThreadSanitizer run, while the address
// sanitizer and plain builds run them. The walk outside a signal (PrintNativeStackTrace) is
// tested everywhere.

#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
#define MORIX_CRASH_TESTS_UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORIX_CRASH_TESTS_UNDER_THREAD_SANITIZER 1
#endif
#endif

#if defined(MORIX_CRASH_TESTS_UNDER_THREAD_SANITIZER)
#define MORIX_SKIP_CRASH_REPORT_UNDER_THREAD_SANITIZER()                                                                                   \
    GTEST_SKIP() << "the crash report allocates inside the signal handler (libunwind's symbol lookup, the demangler), which "              \
                    "ThreadSanitizer refuses"
#else
#define MORIX_SKIP_CRASH_REPORT_UNDER_THREAD_SANITIZER() static_cast<void>(0)
#endif
