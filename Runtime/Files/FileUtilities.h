#pragma once
// The engine's questions about files and folders, asked through the virtual file system
// rather than the operating system, so that paths under mounted handlers (memory,
// archives) are answered by those handlers.
//
// Most utilities map the caller's path first (VirtualFileSystem::ToLocalPath: a path under
// a mounted handler stays as it is, a relative path is joined to the file system's current
// folder) and ask the one handler that serves the result. Those marked "unmapped" bind the
// caller's text as it stands.
//
// A path longer than a path entry holds (1039 characters) is refused with a logged error
// and a neutral answer, never cut: a cut path could name another file. Otherwise only
// CreateDirectory (a plain log line), MoveFileTo and the refusals below log; missing paths
// and refusals of the handlers come back as false.
//
// Any thread; the utilities keep no state. The current-directory and application-path
// setters change process-wide state and belong to start-up and shutdown.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Files/DateTime.h"

namespace morix
{
// Defined with the handler interface.
enum VfsListingFilter : uint32_t;

// A set of paths in unsigned byte order (a name sorts before the longer names it begins);
// inserting a path already present does nothing. One thread at a time.
class SortedPathSet
{
public:
    explicit SortedPathSet(MemoryLabel label = kMemDynamicArray) : m_Paths(label) {}

    // False when the path was present already.
    bool Insert(const String& path);
    bool Contains(const String& path) const;
    size_t size() const { return m_Paths.size(); }
    bool empty() const { return m_Paths.empty(); }
    const String& operator[](size_t index) const { return m_Paths[index]; }
    const String* begin() const { return m_Paths.begin(); }
    const String* end() const { return m_Paths.end(); }
    void clear() { m_Paths.clear(); }

private:
    // The position of the first path not below the given one.
    size_t LowerBound(const String& path) const;

    dynamic_array<String> m_Paths;
};

// How GetFolderContentsAtPath names the items it inserts.
enum FolderContentsNaming : int32_t
{
    kFolderContentsRelativeToCurrentDirectory = 0,
    kFolderContentsRelativeToBase = 1,
    kFolderContentsFullPath = 2,
};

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

// When something exists at the path: whether it is a folder. Else makes one folder; a
// failure writes "CreateDirectory '%s' failed: %s (current dir: %s)\n" as a plain line, with
// the mapped path, the system's reason (strerror) and the current directory.
bool CreateDirectory(const String& path);
// Makes the missing folders of the chain; false when a regular file is in the way or
// nothing could be made.
bool CreateDirectoryRecursive(const String& path);
// When something exists: whether it is a folder; else CreateDirectoryRecursive of the path
// as given (recursive) or one CreateDirectory step.
bool EnsureDirectoryExists(const char* path, bool recursive);
// When something exists: true for a file, false for a folder; else an empty file is made.
bool EnsureFileExists(const char* path);
// An empty file at the (unmapped) path, only when the mapped parent is an existing folder.
bool CreateFileInExistingFolder(const String& path);
// False for an empty path.
bool PathEntryExists(const String& path);
// 0 when the size cannot be read.
uint64_t GetFileLength(const String& path);
bool SetPathAttributeFlags(const String& path, uint32_t mask, uint32_t values);
bool HasPathAttributeFlag4(const String& path);
// Unmapped.
bool IsFileLocked(const String& path);
// Unmapped; a path that is not a folder is asked about through its folder part.
bool IsFolderReadOnly(const String& path);
// Unmapped.
bool IsSymbolicLinkPath(const String& path);
// Unmapped: the handler's real path of a symbolic link, else the path unchanged.
String ResolveSymbolicLink(const String& path);
// Unmapped; zero without a handler.
DateTime GetPathLastWriteTime(const String& path);
// Unmapped.
bool TouchPath(const String& path);
// False when nothing exists at the path.
bool DeletePathIfExists(const char* path, bool recursive);

// The whole file. On failure the text (array) is left empty with its storage freed, except
// when the file cannot be opened: then it is left as it was. Files over 2 GiB are read in
// several reads.
bool ReadTextFile(const String& path, String& text);
bool ReadFileToArray(const String& path, dynamic_array<uint8_t>& bytes);
// Creates or truncates the file and writes all of the bytes; false unless every byte was
// written and the file closed.
bool WriteBytesToFile(const void* data, uint64_t size, const String& path);
// Unmapped. True only when all size bytes at the position were read.
bool ReadFileRange(const String& path, void* buffer, uint64_t position, uint64_t size);

// Inserts the folder's items named by FolderContentsNaming: relative to the current
// directory (0) or to base (1) when the item lies inside it, else whole; the full path (2).
// Always true: a folder that cannot be listed adds nothing.
bool GetFolderContentsAtPath(const String& path, SortedPathSet& paths, int32_t naming, const String& base);
bool GetFolderContentsAtPathRecursive(const String& path, SortedPathSet& paths, int32_t naming, const String& base);
// The non-recursive listing with the handler's filter flags (VfsListingFilter).
bool GetFolderContentsAtPathFiltered(const String& path, VfsListingFilter filterFlags, SortedPathSet& paths, int32_t naming,
                                     const String& base);

// Moves a file, keeping an existing destination as a backup until the move has worked. A
// folder as source is refused with the error "Path %s is a directory".
bool MoveFileTo(const String& source, const String& destination);
// Moves a file or folder into an existing folder; refuses to move onto an existing folder
// unless the two paths differ only in letter case.
bool MoveFileOrDirectory(const String& source, const String& destination);
// The path after the current directory and its '/', letter case ignored; empty when the
// path lies outside it.
String GetPathRelativeToCurrentDirectory(const String& path);

String GetCurrentDirectory();
void SetCurrentDirectory(const String& path);
// The project folder, kept in a fixed buffer; empty until it is set (a player never sets
// it). A text longer than 1039 characters is refused (logged) and the folder kept.
String GetProjectFolder();
void SetProjectFolder(const String& path);
void ClearCurrentDirectory();
void SetApplicationPath(const String& path);

// The local handler's folders, through the virtual file system; empty without one.
String GetApplicationPath();
String GetApplicationFolder();
String GetDataFolder();
String GetManagedFolder();
String GetCacheFolder();
String GetUserDataFolder();
String GetUserConfigFolder();
} // namespace morix
