#pragma once
// MORIX_SOURCE_FILE: the calling source file's path inside the tree ("Runtime/Assets/X.cpp"),
// the name log records carry, so that a log line does not depend on where the tree or the
// build folder lies. The compiler's __FILE__ may be absolute or relative to the build folder
// (the compiler cache rewrites paths): the tree's root is the part of this header's own path
// before "Foundation/Logging/SourceFile.h", spelt the way the same compile spells it.
// A path outside that root is cut at its first top-level folder of the tree, else kept whole.
//
// Evaluated while compiling: no cost at the call.

#include <cstddef>

namespace morix::source_file
{
inline constexpr char kThisHeaderInTree[] = "Foundation/Logging/SourceFile.h";
// This header's path as this compile spells it; of internal linkage, as it may differ
// between compiles.
static constexpr char kThisHeaderPath[] = __FILE__;
inline constexpr const char* kTopLevelFolders[] = {"Foundation/", "PlatformLayers/", "Runtime/",    "Modules/",
                                                   "Player/",     "Tools/",          "Benchmarks/", "Managed/"};

constexpr size_t Length(const char* text)
{
    size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

constexpr bool StartsWith(const char* text, const char* prefix)
{
    for (size_t i = 0; prefix[i] != '\0'; ++i)
        if (text[i] != prefix[i])
            return false;
    return true;
}

// The length of the root before this header's path in the tree; 0 when the header's own path
// does not end that way (then only the folder search applies).
constexpr size_t RootLength(const char* headerPath)
{
    const size_t length = Length(headerPath);
    const size_t tail = Length(kThisHeaderInTree);
    if (length < tail || !StartsWith(headerPath + (length - tail), kThisHeaderInTree))
        return 0;
    return length - tail;
}

constexpr const char* InTree(const char* file, const char* headerPath)
{
    const size_t root = RootLength(headerPath);
    bool underRoot = root > 0;
    for (size_t i = 0; underRoot && i < root; ++i)
        underRoot = file[i] == headerPath[i];
    if (underRoot)
        return file + root;
    for (size_t i = 0; file[i] != '\0'; ++i)
    {
        if (i > 0 && file[i - 1] != '/')
            continue;
        for (const char* folder : kTopLevelFolders)
            if (StartsWith(file + i, folder))
                return file + i;
    }
    return file;
}
// The macro's form: never left to run time.
consteval const char* InTreeWhileCompiling(const char* file, const char* headerPath) { return InTree(file, headerPath); }
} // namespace morix::source_file

#define MORIX_SOURCE_FILE (::morix::source_file::InTreeWhileCompiling(__FILE__, ::morix::source_file::kThisHeaderPath))
