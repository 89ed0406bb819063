#pragma once
// The engine's questions about files and folders, asked through the virtual file system
// rather than the operating system, so that paths under mounted handlers (memory,
// archives) are answered by those handlers. Each call resolves the path through the mount
// table (a relative path is joined to the file system's current folder) and asks the one
// handler that serves the result.
//
// A resolved path longer than a path entry holds (1039 characters) is refused with a
// logged error and a false answer, never cut: a cut path could name another file.
// Otherwise nothing is logged here: missing paths and refusals come back as false.
//
// Any thread; the functions keep no state.

#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
// The path as the mount table resolves it; empty (logged) without a virtual file system.
String ResolveFileSystemPath(const String& path);
bool DirectoryExists(const String& path);
// False for a directory.
bool FileExists(const String& path);
// Whether a mounted handler serves the path as given or it is absolute; nothing is looked
// up on disk.
bool IsServedPath(const String& path);
// True when the handler lists nothing for the path, so a missing folder or a file counts
// as empty. A refused (over-long) path is not known to be empty: false.
bool IsDirectoryEmpty(const String& path);
bool DeletePath(const String& path);
bool DeletePathRecursive(const String& path);
} // namespace morix
