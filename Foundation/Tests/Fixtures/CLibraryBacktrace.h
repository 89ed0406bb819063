#pragma once

#include <dlfcn.h>

namespace morix::test
{
// The C library's own backtrace(3), for test threads that collect their callers and then end.
// Test programs also link libunwind, which exports a backtrace of the same name: libunwind's
// walk leaves a per-thread cache whose destructor runs as the thread ends, after
// ThreadSanitizer has already let go of the thread, and faults there. The C library's walk keeps
// no per-thread state. Any thread may call this.
inline int CLibraryBacktrace(void** frames, int capacity)
{
    using Walk = int (*)(void**, int);
    static const Walk walk = [] {
        void* library = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return library != nullptr ? reinterpret_cast<Walk>(dlsym(library, "backtrace")) : nullptr;
    }();
    return walk != nullptr ? walk(frames, capacity) : 0;
}
} // namespace morix::test
