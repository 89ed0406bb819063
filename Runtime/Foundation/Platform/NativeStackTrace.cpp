#include "Runtime/Foundation/Platform/NativeStackTrace.h"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>

#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
__attribute__((noinline)) void GetNativeStackTrace(String& out, int framesToSkip)
{
    out.clear();
    if (framesToSkip < 0)
        framesToSkip = 0;
    if (framesToSkip > kMaxNativeStackFrames)
        framesToSkip = kMaxNativeStackFrames;

    // Room for this function's own frame, a possible interposed backtrace (sanitizers
    // wrap it), the frames to skip and the frames kept.
    constexpr int kCaptureLimit = 4 + 2 * kMaxNativeStackFrames;
    void* frames[kCaptureLimit];
    const int captured = backtrace(frames, kCaptureLimit);

    // The caller's frame is the one holding our return address.
    void* const returnAddress = __builtin_return_address(0);
    int callerFrame = 1;
    for (int i = 0; i < captured && i < 4; ++i)
    {
        if (frames[i] == returnAddress)
        {
            callerFrame = i;
            break;
        }
    }
    const int first = callerFrame + framesToSkip;
    if (captured <= first)
        return;
    const int count = captured - first < kMaxNativeStackFrames ? captured - first : kMaxNativeStackFrames;

    // glibc allocates the symbol table with its own malloc; it is given back with free.
    char** symbols = backtrace_symbols(frames + first, count);
    for (int i = 0; i < count; ++i)
    {
        if (symbols != nullptr)
            out.AppendCString(symbols[i]);
        else
        {
            char address[32];
            std::snprintf(address, sizeof address, "[%p]", frames[first + i]);
            out.AppendCString(address);
        }
        out.push_back('\n');
    }
    std::free(symbols);
}
} // namespace morix
