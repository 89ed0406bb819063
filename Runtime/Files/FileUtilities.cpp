/*
 * Offers path-based file operations on top of the virtual file system, so that callers need not
 * handle entries themselves. A path is usually bound to a short-lived entry: MappedEntry after
 * ToLocalPath has translated it, UnmappedEntry with the text as given. Both log and refuse when no
 * file system exists or the path is too long, which the functions test with IsValid. Whole-file
 * reads go through OpenWholeFile and ReadFully, folder listings through ListFolderInto into a
 * SortedPathSet. The only state kept here is the project folder, behind its own mutex.
 */
#include "Runtime/Files/FileUtilities.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace morix
{
namespace
{
// The name passed in is the public function's, so the log shows which call was made while no file
// system existed.
VirtualFileSystem* FileSystemFor(const char* function)
{
    VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    if (fileSystem == nullptr)
        MORIX_LOG_ERROR("%s: the virtual file system does not exist", function);
    return fileSystem;
}

// True means refused. An entry would cut a longer path and so name another file; the log shows the
// first 64 characters only.
bool RefuseIfTooLong(const String& path, const char* function)
{
    if (path.length() <= VfsEntry::kMaxPathLength)
        return false;
    MORIX_LOG_ERROR("%s: refusing a path of %zu characters (at most %zu): %.64s...", function, path.length(), VfsEntry::kMaxPathLength,
                    path.c_str());
    return true;
}

// The mapped path, or false (logged) when there is no file system or the path is longer
// than an entry holds.
bool ResolveForEntry(const String& path, const char* function, VirtualFileSystem*& fileSystem, String& resolved)
{
    fileSystem = FileSystemFor(function);
    if (fileSystem == nullptr)
        return false;
    resolved = fileSystem->ToLocalPath(path.c_str());
    return !RefuseIfTooLong(resolved, function);
}

// An entry bound to the mapped path, detached when it goes out of scope.
class MappedEntry
{
public:
    // The entry is bound only when the path resolved, so test IsValid before using Entry. Resolved
    // keeps the mapped text for messages.
    MappedEntry(const String& path, const char* function)
    {
        VirtualFileSystem* fileSystem = nullptr;
        m_Valid = ResolveForEntry(path, function, fileSystem, m_Resolved);
        if (m_Valid)
            m_Entry.Set(m_Resolved.c_str());
    }
    ~MappedEntry() { m_Entry.Detach(); }
    MappedEntry(const MappedEntry&) = delete;
    MappedEntry& operator=(const MappedEntry&) = delete;

    bool IsValid() const { return m_Valid; }
    VfsEntry& Entry() { return m_Entry; }
    const String& Resolved() const { return m_Resolved; }

private:
    VfsEntry m_Entry;
    String m_Resolved;
    bool m_Valid;
};

// An entry bound to the caller's text as it stands.
class UnmappedEntry
{
public:
    UnmappedEntry(const String& path, const char* function)
    {
        // A missing file system is reported first and alone, even for a path that is too long.
        m_Valid = FileSystemFor(function) != nullptr && !RefuseIfTooLong(path, function);
        if (m_Valid)
            m_Entry.Set(path.c_str());
    }
    ~UnmappedEntry() { m_Entry.Detach(); }
    UnmappedEntry(const UnmappedEntry&) = delete;
    UnmappedEntry& operator=(const UnmappedEntry&) = delete;

    bool IsValid() const { return m_Valid; }
    VfsEntry& Entry() { return m_Entry; }

private:
    VfsEntry m_Entry;
    bool m_Valid;
};

bool DeleteResolved(const String& path, bool recursive, const char* function)
{
    VirtualFileSystem* fileSystem = nullptr;
    String resolved;
    if (!ResolveForEntry(path, function, fileSystem, resolved))
        return false;
    return fileSystem->Delete(resolved.c_str(), recursive);
}

// The text before the last '/' (empty when there is none).
String FolderPart(const String& path)
{
    const char* text = path.c_str();
    const char* last = std::strrchr(text, '/');
    return last != nullptr ? String(text, static_cast<size_t>(last - text)) : String();
}

// The item path without the reference folder and the '/' after it, when the item lies
// inside that folder; otherwise (and for an empty reference) the whole path.
String NameRelativeTo(const char* itemPath, const String& reference)
{
    // With the reference "/a/b", "/a/b/c.txt" gives "c.txt" and "/a/b" itself gives an empty name.
    // Bytes are compared as they are, case included.
    const size_t length = reference.length();
    if (length == 0 || std::strncmp(itemPath, reference.c_str(), length) != 0)
        return String(itemPath);
    const char* rest = itemPath + length;
    // A reference that ends inside a component ("/a/b" for "/a/bc") is no folder of the item.
    if (*rest != '\0' && *rest != '/' && reference[length - 1] != '/')
        return String(itemPath);
    while (*rest == '/')
        ++rest;
    return String(rest);
}

// Only adds to the set, so several folders can be gathered in one; a name found twice is kept
// once. A path that cannot be resolved adds nothing and still answers true.
bool ListFolderInto(const String& path, bool recursive, VfsListingFilter filterFlags, SortedPathSet& paths, int32_t naming,
                    const String& base, const char* function)
{
    VirtualFileSystem* fileSystem = nullptr;
    String resolved;
    if (!ResolveForEntry(path, function, fileSystem, resolved))
        return true;
    VfsEntry entry(resolved.c_str());
    VfsDirectoryList items(kMemDynamicArray);
    fileSystem->EnumerateDirectory(entry.GetPath(), items, recursive, filterFlags);
    entry.Detach();

    // Any other naming value leaves the reference empty, which makes NameRelativeTo return whole
    // paths.
    String reference;
    if (naming == kFolderContentsRelativeToCurrentDirectory)
        reference = fileSystem->GetCurrentDirectory();
    else if (naming == kFolderContentsRelativeToBase)
        reference = base;
    for (uint64_t i = 0; i < items.GetCount(); ++i)
    {
        const char* itemPath = items[i].path;
        // An item whose path did not fit an entry is listed with an empty path.
        if (itemPath[0] == '\0')
            continue;
        paths.Insert(naming == kFolderContentsFullPath ? String(itemPath) : NameRelativeTo(itemPath, reference));
    }
    return true;
}

// Reads size bytes from the file's current position, continuing where a read delivers
// less (a single read of the local disk stops near 2 GiB). Returns the bytes read.
uint64_t ReadFully(VfsFile& file, uint8_t* buffer, uint64_t size)
{
    uint64_t total = 0;
    while (total < size)
    {
        uint64_t read = 0;
        // Zero bytes means the end of the file, and a count above the rest would make size - total
        // wrap. Unlike FileHandleCache::ReadFully, this leaves the bytes of a failed read out of
        // the total.
        if (!file.Read(size - total, buffer + total, &read) || read == 0 || read > size - total)
            break;
        total += read;
    }
    return total;
}

// Opens the mapped path for reading and reports its size; false when it cannot be opened
// or its length cannot be determined.
bool OpenWholeFile(const String& path, VfsFile& file, uint64_t& size, const char* function)
{
    MappedEntry mapped(path, function);
    if (!mapped.IsValid())
        return false;
    // The size is taken once, before opening: a file that shrinks afterwards makes the callers'
    // reads fall short and fail, and what is appended later is not read.
    size = mapped.Entry().Size();
    if (!file.Open(mapped.Entry(), kVfsOpenRead, kVfsOpenFlagsNone))
        return false;
    // UINT64_MAX is how Size reports a length it cannot determine; the file just opened must not
    // stay open then.
    if (size == UINT64_MAX)
    {
        file.Close();
        return false;
    }
    return true;
}

String FolderQuery(String (VirtualFileSystem::*query)(), const char* function)
{
    VirtualFileSystem* fileSystem = FileSystemFor(function);
    return fileSystem != nullptr ? (fileSystem->*query)() : String();
}

// Changes ASCII letters only and keeps the length, so an offset found in the lowered text also
// fits the original; GetPathRelativeToCurrentDirectory relies on that.
String Lowered(const String& text)
{
    String lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}
} // namespace

// The first index whose path is not less than the given one: in {a, c}, b gives 1 and d gives 2,
// the size.
size_t SortedPathSet::LowerBound(const String& path) const
{
    size_t low = 0;
    size_t high = m_Paths.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (String::Less(m_Paths[middle], path))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Keeps the set sorted and free of duplicates, which LowerBound needs. An insertion shifts the
// paths behind it, so its cost grows with the set.
bool SortedPathSet::Insert(const String& path)
{
    const size_t position = LowerBound(path);
    if (position < m_Paths.size() && m_Paths[position] == path)
        return false;
    m_Paths.insert(m_Paths.begin() + position, path);
    return true;
}

bool SortedPathSet::Contains(const String& path) const
{
    const size_t position = LowerBound(path);
    return position < m_Paths.size() && m_Paths[position] == path;
}

String ResolveFileSystemPath(const String& path)
{
    VirtualFileSystem* fileSystem = FileSystemFor("ResolveFileSystemPath");
    if (fileSystem == nullptr)
        return String();
    return fileSystem->ToLocalPath(path.c_str());
}

bool DirectoryExists(const String& path)
{
    MappedEntry mapped(path, "DirectoryExists");
    // A missing folder, a file at that path and an unusable path all answer false, so false alone
    // does not mean the name is free.
    return mapped.IsValid() && mapped.Entry().IsDirectory() && mapped.Entry().Exists();
}

bool FileExists(const String& path)
{
    MappedEntry mapped(path, "FileExists");
    return mapped.IsValid() && !mapped.Entry().IsDirectory() && mapped.Entry().Exists();
}

bool IsServedPath(const String& path)
{
    VirtualFileSystem* fileSystem = FileSystemFor("IsServedPath");
    return fileSystem != nullptr && fileSystem->IsAbsolutePath(path.c_str());
}

bool IsDirectoryEmpty(const String& path)
{
    VirtualFileSystem* fileSystem = nullptr;
    String resolved;
    if (!ResolveForEntry(path, "IsDirectoryEmpty", fileSystem, resolved))
        return false;
    VfsEntry entry(resolved.c_str());
    DirectoryListing listing(kMemDynamicArray);
    fileSystem->EnumerateDirectory(entry.GetPath(), listing, false, kVfsListAll);
    // Nothing listed counts as empty, whatever the reason; ask DirectoryExists first where a
    // missing folder must be told apart.
    const bool empty = listing.GetCount() == 0;
    listing.Clear();
    entry.Detach();
    return empty;
}

bool DeletePath(const String& path) { return DeleteResolved(path, false, "DeletePath"); }

bool DeletePathRecursive(const String& path) { return DeleteResolved(path, true, "DeletePathRecursive"); }

bool CreateDirectory(const String& path)
{
    MappedEntry mapped(path, "CreateDirectory");
    if (!mapped.IsValid())
        return false;
    VfsEntry& entry = mapped.Entry();
    // An existing folder is success, an existing file failure, both without a log line.
    if (entry.Exists())
        return entry.IsDirectory();
    // Cleared so that a value left by an earlier call is not taken for this one's reason.
    errno = 0;
    if (entry.CreateDirectory())
        return true;
    // The system's reason; only the read-only archive handlers refuse without one.
    const int error = errno != 0 ? errno : EROFS;
    // Another thread or process made the folder in between (two downloads making their
    // cache's "Temp" at once): the folder is there, as asked.
    if (error == EEXIST && entry.IsExistingDirectory())
        return true;
    VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    LogPrintf("CreateDirectory '%s' failed: %s (current dir: %s)\n", mapped.Resolved().c_str(), std::strerror(error),
              fileSystem->GetCurrentDirectory().c_str());
    return false;
}

bool CreateDirectoryRecursive(const String& path)
{
    if (path.empty())
        return CreateDirectory(path);
    if (DirectoryExists(path))
        return true;
    const String parent = ParentPath(path);
    // Climbs until a folder exists, then creates downwards: for a/b/c with only a present, the
    // inner call makes a/b and this one c.
    if (!DirectoryExists(parent))
    {
        // Nothing above the path can be made: the path is not there, so no success.
        if (parent.empty())
            return false;
        if (!CreateDirectoryRecursive(parent) || !DirectoryExists(parent))
            return false;
    }
    if (FileExists(path))
        return false;
    return CreateDirectory(path);
}

bool EnsureDirectoryExists(const char* path, bool recursive)
{
    const String text(path != nullptr ? path : "");
    MappedEntry mapped(text, "EnsureDirectoryExists");
    if (!mapped.IsValid())
        return false;
    VfsEntry& entry = mapped.Entry();
    if (entry.Exists())
        return entry.IsDirectory();
    // The plain case asks the entry directly, without the log line and the second look at a folder
    // made meanwhile that CreateDirectory has.
    return recursive ? CreateDirectoryRecursive(text) : entry.CreateDirectory();
}

bool EnsureFileExists(const char* path)
{
    MappedEntry mapped(String(path != nullptr ? path : ""), "EnsureFileExists");
    if (!mapped.IsValid())
        return false;
    VfsEntry& entry = mapped.Entry();
    if (entry.Exists())
        return !entry.IsDirectory();
    return entry.CreateFile();
}

// Creates no folders: the parent must be there already, and a missing one gives false without a
// log line.
bool CreateFileInExistingFolder(const String& path)
{
    VirtualFileSystem* fileSystem = nullptr;
    String resolved;
    if (!ResolveForEntry(path, "CreateFileInExistingFolder", fileSystem, resolved))
        return false;
    VfsEntry folder(ParentPath(resolved).c_str());
    const bool folderExists = folder.IsExistingDirectory();
    folder.Detach();
    if (!folderExists)
        return false;
    UnmappedEntry file(path, "CreateFileInExistingFolder");
    return file.IsValid() && file.Entry().CreateFile();
}

bool PathEntryExists(const String& path)
{
    // Refused before mapping, so an empty path never counts as whatever folder it might map to.
    if (path.empty())
        return false;
    MappedEntry mapped(path, "PathEntryExists");
    return mapped.IsValid() && mapped.Entry().Exists();
}

uint64_t GetFileLength(const String& path)
{
    MappedEntry mapped(path, "GetFileLength");
    // 0 stands for an unusable path as well as an empty file; a length that cannot be determined
    // comes back as UINT64_MAX.
    return mapped.IsValid() ? mapped.Entry().Size() : 0;
}

bool SetPathAttributeFlags(const String& path, uint32_t mask, uint32_t values)
{
    MappedEntry mapped(path, "SetPathAttributeFlags");
    return mapped.IsValid() && mapped.Entry().SetAttributes(mask, values);
}

bool HasPathAttributeFlag4(const String& path)
{
    MappedEntry mapped(path, "HasPathAttributeFlag4");
    return mapped.IsValid() && mapped.Entry().HasAttributeFlag4();
}

bool IsFileLocked(const String& path)
{
    UnmappedEntry unmapped(path, "IsFileLocked");
    return unmapped.IsValid() && unmapped.Entry().IsLocked();
}

bool IsFolderReadOnly(const String& path)
{
    if (path.empty())
        return false;
    UnmappedEntry unmapped(path, "IsFolderReadOnly");
    if (!unmapped.IsValid())
        return false;
    // A folder answers for itself. Anything else is judged by the text before its last slash:
    // /data/a.txt asks /data, while a.txt has no folder part and gives false.
    if (unmapped.Entry().IsDirectory())
        return unmapped.Entry().IsReadOnly();
    const String folder = FolderPart(path);
    if (folder.empty())
        return false;
    UnmappedEntry folderEntry(folder, "IsFolderReadOnly");
    return folderEntry.IsValid() && folderEntry.Entry().IsReadOnly();
}

bool IsSymbolicLinkPath(const String& path)
{
    UnmappedEntry unmapped(path, "IsSymbolicLinkPath");
    return unmapped.IsValid() && unmapped.Entry().IsSymbolicLink();
}

String ResolveSymbolicLink(const String& path)
{
    if (path.empty())
        return path;
    UnmappedEntry unmapped(path, "ResolveSymbolicLink");
    // Whatever is no link or cannot be resolved comes back unchanged, so the result alone does not
    // tell the cases apart.
    if (!unmapped.IsValid() || !unmapped.Entry().IsSymbolicLink())
        return path;
    VfsEntry real;
    const bool resolved = unmapped.Entry().GetRealPath(real);
    // Copied out before Detach, because the path text belongs to the entry.
    String result = resolved ? String(real.GetPath()) : path;
    real.Detach();
    return result;
}

DateTime GetPathLastWriteTime(const String& path)
{
    UnmappedEntry unmapped(path, "GetPathLastWriteTime");
    return unmapped.IsValid() ? unmapped.Entry().GetLastWriteTime() : DateTime();
}

bool TouchPath(const String& path)
{
    UnmappedEntry unmapped(path, "TouchPath");
    return unmapped.IsValid() && unmapped.Entry().Touch();
}

bool DeletePathIfExists(const char* path, bool recursive)
{
    MappedEntry mapped(String(path != nullptr ? path : ""), "DeletePathIfExists");
    // Nothing to delete is false too, so true means that a deletion took place.
    if (!mapped.IsValid() || !mapped.Entry().Exists())
        return false;
    return mapped.Entry().Delete(recursive);
}

// When the file cannot be opened, text keeps its old content; after a failed read it is emptied.
bool ReadTextFile(const String& path, String& text)
{
    VfsFile file;
    uint64_t size = 0;
    if (!OpenWholeFile(path, file, size, "ReadTextFile"))
        return false;
    // An empty file is a success that needs no read; the else branch below then clears the text.
    bool read = size == 0;
    if (size != 0 && size <= SIZE_MAX)
    {
        text.resize(static_cast<size_t>(size));
        // Reads only when the string really has the length asked for, so nothing is written past
        // its end.
        if (text.length() == size)
            read = ReadFully(file, reinterpret_cast<uint8_t*>(text.GetMutableData()), size) == size;
    }
    else
        text.resize(0);
    file.Close();
    if (!read)
    {
        // Swapping with an empty string of the same label hands the large buffer to the temporary,
        // which frees it.
        String empty(text.GetLabel());
        text.swap(empty);
    }
    return read;
}

bool ReadFileToArray(const String& path, dynamic_array<uint8_t>& bytes)
{
    VfsFile file;
    uint64_t size = 0;
    if (!OpenWholeFile(path, file, size, "ReadFileToArray"))
        return false;
    bool read = false;
    // The reservation tells whether the memory could be had, so a huge file fails here rather than
    // in the resize, which leaves the bytes unset because the read fills them.
    if (size <= SIZE_MAX && bytes.reserve(static_cast<size_t>(size)))
    {
        bytes.resize_uninitialized(static_cast<size_t>(size));
        read = bytes.size() == size && (size == 0 || ReadFully(file, bytes.data(), size) == size);
    }
    file.Close();
    if (!read)
    {
        dynamic_array<uint8_t> empty(bytes.GetLabel());
        bytes.swap(empty);
    }
    return read;
}

bool WriteBytesToFile(const void* data, uint64_t size, const String& path)
{
    MappedEntry mapped(path, "WriteBytesToFile");
    if (!mapped.IsValid())
        return false;
    // A null pointer is accepted with size 0: the file is then opened and closed without a write.
    if (data == nullptr && size != 0)
    {
        MORIX_LOG_ERROR("WriteBytesToFile: no data for %llu bytes", static_cast<unsigned long long>(size));
        return false;
    }
    VfsFile file;
    if (!file.Open(mapped.Entry(), kVfsOpenWrite, kVfsOpenFlagsNone))
        return false;
    // A short write is continued, so that a true answer means every byte is in the file.
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint64_t total = 0;
    bool written = true;
    while (total < size)
    {
        uint64_t count = 0;
        // A count of 0 would repeat forever, and one above the rest would make size - total wrap.
        if (!file.WriteAt(total, size - total, bytes + total, &count) || count == 0 || count > size - total)
        {
            written = false;
            break;
        }
        total += count;
    }
    // Closed even after a failed write. A delayed write error can surface at closing, so that
    // answer counts too.
    const bool closed = file.Close();
    return written && closed;
}

// True only for the full range: with 100 bytes in the file, 20 asked at position 90 give 10, then
// 0, and the answer is false with those 10 bytes already in the buffer.
bool ReadFileRange(const String& path, void* buffer, uint64_t position, uint64_t size)
{
    UnmappedEntry unmapped(path, "ReadFileRange");
    if (!unmapped.IsValid())
        return false;
    if (buffer == nullptr && size != 0)
    {
        MORIX_LOG_ERROR("ReadFileRange: no buffer for %llu bytes", static_cast<unsigned long long>(size));
        return false;
    }
    VfsFile file;
    if (!file.Open(unmapped.Entry(), kVfsOpenRead, kVfsOpenFlagsNone))
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    bool read = true;
    while (total < size)
    {
        uint64_t count = 0;
        // The first test catches a position near the top of the 64-bit range, where adding total
        // would wrap to the start of the file.
        if (position + total < position || !file.ReadAt(position + total, size - total, bytes + total, &count) || count == 0 ||
            count > size - total)
        {
            read = false;
            break;
        }
        total += count;
    }
    file.Close();
    return read;
}

bool GetFolderContentsAtPath(const String& path, SortedPathSet& paths, int32_t naming, const String& base)
{
    return ListFolderInto(path, false, kVfsListAll, paths, naming, base, "GetFolderContentsAtPath");
}

bool GetFolderContentsAtPathRecursive(const String& path, SortedPathSet& paths, int32_t naming, const String& base)
{
    return ListFolderInto(path, true, kVfsListAll, paths, naming, base, "GetFolderContentsAtPathRecursive");
}

bool GetFolderContentsAtPathFiltered(const String& path, VfsListingFilter filterFlags, SortedPathSet& paths, int32_t naming,
                                     const String& base)
{
    return ListFolderInto(path, false, filterFlags, paths, naming, base, "GetFolderContentsAtPathFiltered");
}

bool MoveFileTo(const String& source, const String& destination)
{
    MappedEntry from(source, "MoveFileTo");
    MappedEntry to(destination, "MoveFileTo");
    if (!from.IsValid() || !to.IsValid())
        return false;
    if (from.Entry().IsDirectory())
    {
        MORIX_LOG_ERROR("Path %s is a directory", from.Resolved().c_str());
        return false;
    }
    return from.Entry().MoveTo(to.Entry(), kVfsMoveReplaceWithBackup);
}

bool MoveFileOrDirectory(const String& source, const String& destination)
{
    if (source.empty() || destination.empty())
        return false;
    VirtualFileSystem* fileSystem = nullptr;
    String mappedDestination;
    if (!ResolveForEntry(destination, "MoveFileOrDirectory", fileSystem, mappedDestination))
        return false;
    // The target's folder must exist, as none is created here; a destination without a slash skips
    // the test.
    const String folder = FolderPart(mappedDestination);
    if (!folder.empty() && !DirectoryExists(folder))
        return false;
    // An existing folder blocks the move, unless the two names differ at most in ASCII case:
    // renaming Foo to foo on a disk that ignores case finds Foo itself as the destination.
    if (!(Lowered(source) == Lowered(destination)) && DirectoryExists(destination))
        return false;
    MappedEntry from(source, "MoveFileOrDirectory");
    if (!from.IsValid())
        return false;
    VfsEntry to(mappedDestination.c_str());
    const bool moved = from.Entry().MoveTo(to, kVfsMoveReplaceWithBackup);
    to.Detach();
    return moved;
}

// The comparison ignores ASCII case but the result keeps the caller's: with the current directory
// /Game, /game/Data/a.txt gives Data/a.txt. A path outside it, and the directory itself, give an
// empty string.
String GetPathRelativeToCurrentDirectory(const String& path)
{
    VirtualFileSystem* fileSystem = FileSystemFor("GetPathRelativeToCurrentDirectory");
    if (fileSystem == nullptr)
        return String();
    String folder = Lowered(fileSystem->GetCurrentDirectory());
    // The slash stops /game from matching /gamedata/a.txt.
    folder.push_back('/');
    const String lowered = Lowered(path);
    if (lowered.length() < folder.length() || std::memcmp(lowered.c_str(), folder.c_str(), folder.length()) != 0)
        return String();
    const char* rest = path.c_str() + folder.length();
    // Drops one doubled slash, as in /game//a.txt; a longer run is left as it is.
    if (rest[0] == '/' && rest[1] != '/')
        ++rest;
    return String(rest);
}

String GetCurrentDirectory()
{
    VirtualFileSystem* fileSystem = FileSystemFor("GetCurrentDirectory");
    return fileSystem != nullptr ? fileSystem->GetCurrentDirectory() : String();
}

void SetCurrentDirectory(const String& path)
{
    if (VirtualFileSystem* fileSystem = FileSystemFor("SetCurrentDirectory"))
        fileSystem->SetCurrentDirectory(path.c_str());
}

namespace
{
// Room for 1039 characters and the closing NUL.
constexpr size_t kProjectFolderCapacity = 1040;
struct ProjectFolder
{
    Mutex mutex;
    char text[kProjectFolderCapacity] = {};
};

// A local static is built once at the first call, even when threads race for it, so the project
// folder does not depend on the order in which globals are initialised.
ProjectFolder& GetProjectFolderState()
{
    static ProjectFolder folder;
    return folder;
}
} // namespace

String GetProjectFolder()
{
    ProjectFolder& folder = GetProjectFolderState();
    // The copy is made while the lock is held, so a caller never sees a half-written path.
    MutexLock lock(folder.mutex);
    return String(folder.text);
}

void SetProjectFolder(const String& path)
{
    // Refused rather than cut: the folder set before stays in place.
    if (path.length() >= kProjectFolderCapacity)
    {
        MORIX_LOG_ERROR("SetProjectFolder: the path of %zu characters is longer than %zu", path.length(), kProjectFolderCapacity - 1);
        return;
    }
    ProjectFolder& folder = GetProjectFolderState();
    MutexLock lock(folder.mutex);
    // The extra byte copies the NUL, which ends the text even when the old path was longer.
    std::memcpy(folder.text, path.c_str(), path.length() + 1);
}

void ClearCurrentDirectory()
{
    if (VirtualFileSystem* fileSystem = FileSystemFor("ClearCurrentDirectory"))
        fileSystem->SetCurrentDirectory("");
}

void SetApplicationPath(const String& path)
{
    if (VirtualFileSystem* fileSystem = FileSystemFor("SetApplicationPath"))
        fileSystem->SetApplicationPath(path.c_str());
}

String GetApplicationPath() { return FolderQuery(&VirtualFileSystem::GetApplicationPath, "GetApplicationPath"); }

String GetApplicationFolder() { return FolderQuery(&VirtualFileSystem::GetApplicationFolder, "GetApplicationFolder"); }

// An empty answer means either no file system, which is logged, or that no data folder was found.
String GetDataFolder() { return FolderQuery(&VirtualFileSystem::GetDataFolder, "GetDataFolder"); }

String GetManagedFolder() { return FolderQuery(&VirtualFileSystem::GetManagedFolder, "GetManagedFolder"); }

String GetCacheFolder() { return FolderQuery(&VirtualFileSystem::GetCacheFolder, "GetCacheFolder"); }

String GetUserDataFolder() { return FolderQuery(&VirtualFileSystem::GetUserDataFolder, "GetUserDataFolder"); }

String GetUserConfigFolder() { return FolderQuery(&VirtualFileSystem::GetUserConfigFolder, "GetUserConfigFolder"); }
} // namespace morix
