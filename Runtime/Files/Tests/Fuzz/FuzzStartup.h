#pragma once
// The start of every fuzz target and seed writer: the engine comes up as the player does,
// through the pair of the highest layer the program links (initializeLayers, e.g.
// InitializeFilesLayer), with two differences. Its command line is "-systemallocator" alone,
// so every block comes from the sanitizer's heap with red zones of its own (a pooled heap
// would hide an overrun inside its pool), and the console stays quiet, because hostile
// inputs log an error on nearly every run and printing them would cost more than the read
// itself. Errors still pass through the whole log dispatch.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Files/FileUtilities.h"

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

// Writes <root>/<target>/<name>, making the target's folder; a failure is reported on the
// standard error.
inline bool SaveSeed(const String& root, const char* target, const char* name, const void* bytes, size_t size)
{
    const String folder = JoinPaths(root, String(target));
    if (!DirectoryExists(folder) && !CreateDirectoryRecursive(folder))
    {
        std::fprintf(stderr, "cannot make %s\n", folder.c_str());
        return false;
    }
    const String path = JoinPaths(folder, String(name));
    if (WriteBytesToFile(bytes, size, path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

// A seed of a target whose first byte selects what it does with the rest: the selector, then the
// body, as <root>/<target>/<name>-<selector>.
inline bool SaveSelectedSeed(const String& root, const char* target, const std::string& name, uint8_t selector,
                             const dynamic_array<uint8_t>& body)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.push_back(selector);
    bytes.insert(bytes.end(), body.begin(), body.end());
    const std::string seed = name + "-" + std::to_string(selector);
    return SaveSeed(root, target, seed.c_str(), bytes.data(), bytes.size());
}

// The whole of a seed writer ("<program> <corpus root>"): the engine up through
// initializeLayers, the seeds written, the layers cleaned up. 0 when every seed was written.
inline int RunSeedWriter(int argc, char** argv, LayerInitialization initializeLayers, void (*cleanupLayers)(),
                         bool (*writeSeeds)(const String& root))
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus root>\n", argc > 0 ? argv[0] : "seed-writer");
        return 2;
    }
    StartEngine(argc, argv, false, initializeLayers);
    const bool ok = writeSeeds(String(argv[1]));
    cleanupLayers();
    return ok ? 0 : 1;
}
} // namespace morix::fuzz
