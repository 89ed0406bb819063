#pragma once
// The start of every fuzz target and seed writer: the engine comes up as the player does
// (command line, main thread, allocators, the virtual file system) with two differences.
// Its command line is "-systemallocator" alone, so every block comes from the sanitizer's
// heap with red zones of its own (a pooled heap would hide an overrun inside its pool), and
// the console stays quiet, because hostile inputs log an error on nearly every run and
// printing them would cost more than the read itself. Errors still pass through the whole
// log dispatch.

#include <cstdarg>

#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Threads/MainThread.h"

namespace morix::fuzz
{
inline bool SwallowConsoleText(ConsoleKind, const char*, va_list)
{
    return false;
}

inline void StartEngine(int argc, char** argv, bool quietConsole)
{
    if (quietConsole)
        SetConsoleHook(&SwallowConsoleText);
    // The engine keeps the vector, so it lives as long as the process.
    static const char* engineArguments[] = {argc > 0 ? argv[0] : "fuzz", "-systemallocator"};
    SetupCommandLine(2, engineArguments);
    RecordCurrentThreadAsMainThread();
    InitializeMemoryForMainThread();
    VirtualFileSystem::Create();
    SetAllStackTraceTypes(kStackTraceNone);
}
} // namespace morix::fuzz
