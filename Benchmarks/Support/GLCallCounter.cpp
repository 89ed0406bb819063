// A library preloaded into a drawing program to count the GL calls of each frame: it stands in
// front of SDL_GL_GetProcAddress and hands out, for every entry point of the OpenGL back end's
// table (GLEntryPoints.inc), a function that counts the call and forwards it to the driver's.
// Each SDL_GL_SwapWindow ends a frame: the calls since the last one are written as one line to
// the file named by MORIX_GL_CALL_COUNT_FILE. The engine and a raw GL program counted this way
// are counted alike, whichever names they ask for. Entry points outside the table go uncounted.
// With MORIX_GL_CALL_NAMES_FILE set, the calls of each entry point over the run go there at exit.
// With MORIX_GL_MAKE_CURRENT_COUNT_FILE set, the SDL_GL_MakeCurrent calls of each frame (the
// context's moves between threads and its releases) go there a line a frame, as the GL calls do.
// With MORIX_GL_SWAP_TIME_FILE set, the time of each SDL_GL_SwapWindow (seconds of the monotonic
// clock) goes there a line a swap, to tell how fast a program presents.
// With MORIX_GL_CALL_TRACE_FILE set, the calls of frame MORIX_GL_CALL_TRACE_FRAME (the swaps
// before it counted from 0; 100 when unset) go there one a line, in order, with their number
// and enum arguments (pointers are left out), to tell which calls a frame repeats.

#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"

namespace
{
using namespace morix;

enum EntryIndex
{
#define MORIX_GL_ENTRY(name, result, parameters) kEntry_##name,
#include "Runtime/GfxBackends/opengles/Api/GLEntryPoints.inc"
#undef MORIX_GL_ENTRY
    kEntryCount
};

const char* const kEntryNames[kEntryCount] = {
#define MORIX_GL_ENTRY(name, result, parameters) #name,
#include "Runtime/GfxBackends/opengles/Api/GLEntryPoints.inc"
#undef MORIX_GL_ENTRY
};

// The driver's functions: bank 0 under the table's own names, bank 1 under one suffixed name
// (an extension's, which the loader takes as a fallback into the same slot).
std::atomic<void*> s_Driver[2][kEntryCount];
std::atomic<unsigned long long> s_Calls{0};
std::atomic<unsigned long long> s_MakeCurrents{0};
// Calls per entry point over the whole run, written at exit to MORIX_GL_CALL_NAMES_FILE when set.
std::atomic<unsigned long long> s_EntryCalls[kEntryCount];

std::atomic<unsigned long long> s_Frame{0};
unsigned long long s_TraceFrame = 100;
FILE* s_TraceFile = nullptr;
std::mutex s_TraceMutex;

template<typename Argument>
void TraceArgument(FILE* file, Argument argument)
{
    if constexpr (std::is_floating_point_v<Argument>)
        fprintf(file, " %g", double(argument));
    else if constexpr (std::is_integral_v<Argument>)
        fprintf(file, " %lld", static_cast<long long>(argument));
}

template<typename... Arguments>
void TraceCall(int index, Arguments... arguments);

template <int Bank, int Index, typename Function>
struct Counted;
template <int Bank, int Index, typename Result, typename... Arguments>
struct Counted<Bank, Index, Result (*)(Arguments...)>
{
    static Result Call(Arguments... arguments)
    {
        s_Calls.fetch_add(1, std::memory_order_relaxed);
        s_EntryCalls[Index].fetch_add(1, std::memory_order_relaxed);
        if (s_TraceFile != nullptr && s_Frame.load(std::memory_order_relaxed) == s_TraceFrame)
            TraceCall(Index, arguments...);
        return reinterpret_cast<Result (*)(Arguments...)>(s_Driver[Bank][Index].load(std::memory_order_relaxed))(arguments...);
    }
};

void* const kCounted[2][kEntryCount] = {
    {
#define MORIX_GL_ENTRY(name, result, parameters) reinterpret_cast<void*>(&Counted<0, kEntry_##name, result(*) parameters>::Call),
#include "Runtime/GfxBackends/opengles/Api/GLEntryPoints.inc"
#undef MORIX_GL_ENTRY
    },
    {
#define MORIX_GL_ENTRY(name, result, parameters) reinterpret_cast<void*>(&Counted<1, kEntry_##name, result(*) parameters>::Call),
#include "Runtime/GfxBackends/opengles/Api/GLEntryPoints.inc"
#undef MORIX_GL_ENTRY
    },
};

const char* const kSuffixes[] = {"ARB", "EXT", "OES", "KHR", "IMG", "APPLE", "NV", "QCOM", "ANGLE"};

int FindEntry(const char* name, size_t length)
{
    for (int i = 0; i < kEntryCount; ++i)
        if (strlen(kEntryNames[i]) == length && memcmp(kEntryNames[i], name, length) == 0)
            return i;
    return -1;
}

template<typename... Arguments>
void TraceCall(int index, Arguments... arguments)
{
    const std::lock_guard<std::mutex> lock(s_TraceMutex);
    fputs(kEntryNames[index], s_TraceFile);
    (TraceArgument(s_TraceFile, arguments), ...);
    fputc('\n', s_TraceFile);
}

__attribute__((constructor)) void OpenTraceFile()
{
    const char* path = getenv("MORIX_GL_CALL_TRACE_FILE");
    if (path == nullptr)
        return;
    if (const char* frame = getenv("MORIX_GL_CALL_TRACE_FRAME"))
        s_TraceFrame = strtoull(frame, nullptr, 10);
    s_TraceFile = fopen(path, "we");
}

int s_File = -1;
int s_MakeCurrentFile = -1;
int s_SwapTimeFile = -1;
std::mutex s_FileMutex;

void OpenCountFile(int& file, const char* variable)
{
    if (file != -1)
        return;
    file = -2;
    if (const char* path = getenv(variable))
        file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// One line with the count; a file that cannot take it is closed for the rest of the run.
void WriteCountLine(int& file, unsigned long long count)
{
    if (file < 0)
        return;
    char line[32];
    const int size = snprintf(line, sizeof line, "%llu\n", count);
    if (write(file, line, static_cast<size_t>(size)) != size)
    {
        close(file);
        file = -2;
    }
}

void WriteSwapTimeLine(int& file)
{
    if (file < 0)
        return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[48];
    const int size = snprintf(line, sizeof line, "%lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    if (write(file, line, static_cast<size_t>(size)) != size)
    {
        close(file);
        file = -2;
    }
}

__attribute__((destructor)) void WriteEntryCalls()
{
    const char* path = getenv("MORIX_GL_CALL_NAMES_FILE");
    FILE* file = path != nullptr ? fopen(path, "w") : nullptr;
    if (file == nullptr)
        return;
    for (int i = 0; i < kEntryCount; ++i)
        if (const unsigned long long calls = s_EntryCalls[i].load())
            fprintf(file, "%llu %s\n", calls, kEntryNames[i]);
    fclose(file);
}
} // namespace

extern "C" void* SDL_GL_GetProcAddress(const char* name)
{
    using Lookup = void* (*)(const char*);
    static const Lookup driver = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress"));
    void* address = driver != nullptr ? driver(name) : nullptr;
    if (address == nullptr || name == nullptr)
        return address;
    const size_t length = strlen(name);
    int bank = 0;
    int entry = FindEntry(name, length);
    for (const char* suffix : kSuffixes)
    {
        const size_t suffixLength = strlen(suffix);
        if (entry >= 0 || length <= suffixLength || strcmp(name + length - suffixLength, suffix) != 0)
            continue;
        entry = FindEntry(name, length - suffixLength);
        bank = 1;
    }
    if (entry < 0)
        return address;
    void* expected = nullptr;
    // A second, different driver function for one bank's slot cannot share its counter.
    if (!s_Driver[bank][entry].compare_exchange_strong(expected, address) && expected != address)
        return address;
    return kCounted[bank][entry];
}

extern "C" void SDL_GL_SwapWindow(void* window)
{
    using Swap = void (*)(void*);
    static const Swap driver = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    {
        const std::lock_guard<std::mutex> lock(s_FileMutex);
        OpenCountFile(s_File, "MORIX_GL_CALL_COUNT_FILE");
        OpenCountFile(s_MakeCurrentFile, "MORIX_GL_MAKE_CURRENT_COUNT_FILE");
        WriteCountLine(s_File, s_Calls.exchange(0, std::memory_order_relaxed));
        WriteCountLine(s_MakeCurrentFile, s_MakeCurrents.exchange(0, std::memory_order_relaxed));
        OpenCountFile(s_SwapTimeFile, "MORIX_GL_SWAP_TIME_FILE");
        WriteSwapTimeLine(s_SwapTimeFile);
        if (s_TraceFile != nullptr && s_Frame.fetch_add(1, std::memory_order_relaxed) == s_TraceFrame)
        {
            const std::lock_guard<std::mutex> traceLock(s_TraceMutex);
            fflush(s_TraceFile);
        }
    }
    if (driver != nullptr)
        driver(window);
}

extern "C" int SDL_GL_MakeCurrent(void* window, void* context)
{
    using MakeCurrent = int (*)(void*, void*);
    static const MakeCurrent driver = reinterpret_cast<MakeCurrent>(dlsym(RTLD_NEXT, "SDL_GL_MakeCurrent"));
    s_MakeCurrents.fetch_add(1, std::memory_order_relaxed);
    return driver != nullptr ? driver(window, context) : -1;
}
