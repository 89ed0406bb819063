#pragma once
// The start of every fuzz target and seed writer: the engine comes up as the player does,
// through the pair of the highest layer the program links (initializeLayers, e.g.
// InitializeFilesLayer), with two differences. Its command line is "-systemallocator" alone,
// so every block comes from the sanitizer's heap with red zones of its own (a pooled heap
// would hide an overrun inside its pool), and the console stays quiet, because hostile
// inputs log an error on nearly every run and printing them would cost more than the read
// itself. Errors still pass through the whole log dispatch.

#include <cstdarg>

#include "Runtime/Foundation/Logging/Log.h"

namespace morix::fuzz
{
using LayerInitialization = void (*)(int argc, const char* const* argv);

inline bool SwallowConsoleText(ConsoleKind, const char*, va_list) { return false; }

inline void StartEngine(int argc, char** argv, bool quietConsole, LayerInitialization initializeLayers)
{
    if (quietConsole)
        SetConsoleHook(&SwallowConsoleText);
    // The engine keeps the vector, so it lives as long as the process.
    static const char* engineArguments[] = {argc > 0 ? argv[0] : "fuzz", "-systemallocator"};
    initializeLayers(2, engineArguments);
    SetAllStackTraceTypes(kStackTraceNone);
}
} // namespace morix::fuzz
