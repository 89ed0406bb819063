/*
 * Serves the Linux disk to the virtual file system through POSIX calls. Attach corrects the letter
 * case of an entry's path against the disk; later operations hand that path to the system or use
 * the descriptor in the record that Open hangs on the entry and Close frees. Opening, transfers
 * and moves leave a translated system error in the entry. Listing, deletion and lock probing walk
 * folders through child entries given this same handler. The folder name cache, the home folder
 * and the kept user and data folders are shared between threads, each group under its own mutex.
 */
#include "Runtime/Files/LocalFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Files/DataFolderLayout.h"
#include "Runtime/Files/DateTime.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace morix
{
namespace
{
bool NameBeginsWithDot(const char* name) { return name[0] == '.'; }

// What the listing filter flags drop.
bool IsFilteredOut(const char* name, bool isDirectory, VfsListingFilter flags)
{
    // A leading dot is what counts as hidden. Each flag below drops one kind of item by itself, so
    // setting both file flags leaves a listing of folders alone.
    const bool hidden = NameBeginsWithDot(name);
    if (!isDirectory && hidden && (flags & kVfsSkipHiddenFiles) != 0)
        return true;
    if (!isDirectory && !hidden && (flags & kVfsSkipVisibleFiles) != 0)
        return true;
    if (isDirectory && hidden && (flags & kVfsSkipHiddenFolders) != 0)
        return true;
    if (isDirectory && !hidden && (flags & kVfsSkipVisibleFolders) != 0)
        return true;
    if ((flags & kVfsSkipHiddenAndBackupItems) != 0 && IsHiddenOrBackupName(name, std::strlen(name)))
        return true;
    if ((flags & kVfsSkipTemporaryFiles) != 0 && !isDirectory && IsTemporaryFileName(name, std::strlen(name)))
        return true;
    return false;
}

// What an open entry's file state points to.
struct LocalFileRecord
{
    // Holds -1 after a failed open. The record exists even then and has to be given back through
    // Close.
    int32_t descriptor;
};

// The entry stores its file state as an integer; zero means no record and reads here as a null
// pointer.
LocalFileRecord* RecordOf(const VfsEntry& entry) { return reinterpret_cast<LocalFileRecord*>(entry.GetFileState()); }

// Folds A to Z only. Bytes of multi-byte UTF-8 characters pass unchanged, so accented letters have
// to match exactly.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(const char* a, const char* b, size_t length)
{
    // Reads length bytes from both texts without looking for a terminator, so the caller must have
    // compared the lengths first, as FindInNames does.
    for (size_t i = 0; i < length; ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

// Whether the folder holds the component spelled exactly as asked (a link counts itself, as
// the folder's listing shows it): one status query instead of a scan of the folder.
bool HasExactName(const String& folder, const char* component, size_t length)
{
    String path(kMemTempAlloc);
    // An empty folder leaves the component relative to the process's working directory.
    if (!folder.empty())
    {
        path.Append(folder);
        // The root already ends in its separator: "usr" under "/" gives "/usr", not "//usr".
        if (path[path.length() - 1] != '/')
            path.push_back('/');
    }
    path.Append(component, length);
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// Names of a few folders as last read, so that asking for names a folder does not hold (the
// resource companions of every asset file, most of them absent) costs one status query of the
// folder rather than a scan of it. A listing is used while the folder's change time is the one
// it was read under; it is kept only when that time lay well before the reading, so that a
// change later in the same tick of the file system's clock cannot hide behind an equal time.
// The change time, unlike the modification time, cannot be set back by a program. Fixed
// storage: no allocation outlives the memory system, and a larger folder is simply not kept.
class FolderListingCache
{
public:
    static constexpr size_t kFolderCount = 4;
    // Counts bytes including each name's terminator. A thousand names of 15 characters take 16,000
    // bytes and fit; 1,100 of them take 17,600 and the folder is not kept.
    static constexpr size_t kNamesCapacity = 16384;
    // Two seconds. A folder changed 1.5 seconds before Store is not kept, one changed 3 seconds
    // before is.
    static constexpr int64_t kSettledNanoseconds = 2'000'000'000;

    // -1 when the folder is not kept under that status, else whether the name was found.
    int Find(const String& folder, const struct stat& status, const char* component, size_t length, String& found)
    {
        // Held through the name search as well: another thread's Store could otherwise overwrite
        // the names while they are compared.
        MutexLock lock(m_Mutex);
        for (Listing& listing : m_Listings)
        {
            // Length zero marks an unused slot. Store refuses an empty folder path, so no real
            // listing can look like one.
            if (listing.folderLength == 0 || listing.folderLength != folder.length() ||
                std::memcmp(listing.folder, folder.c_str(), folder.length()) != 0)
                continue;
            // Device and inode catch another folder put in place under the same path. The search
            // can stop here, because Store keeps at most one slot per path.
            if (listing.device != status.st_dev || listing.inode != status.st_ino || listing.changed != ChangeTime(status))
                return -1;
            listing.lastUse = ++m_Clock;
            return FindInNames(listing.names, listing.namesLength, component, length, found) ? 1 : 0;
        }
        return -1;
    }
    // Keeps the names under the status taken before they were read. Callers must have checked that
    // the folder stayed the same during the reading; this method checks only sizes and the age of
    // the change.
    void Store(const String& folder, const struct stat& status, const char* names, size_t namesLength)
    {
        timespec now;
        // A change time ahead of the clock gives a negative age, which also fails the test, so a
        // folder stamped in the future is not kept.
        if (folder.empty() || folder.length() >= sizeof(Listing::folder) || namesLength > kNamesCapacity ||
            clock_gettime(CLOCK_REALTIME, &now) != 0 || Nanoseconds(now) - ChangeTime(status) < kSettledNanoseconds)
            return;
        MutexLock lock(m_Mutex);
        // Chooses the slot that already holds this folder, else the one used longest ago. Unused
        // slots carry use stamp 0 and so fill up first: with stamps 5, 2, 0, 0 the third slot is
        // taken.
        Listing* slot = &m_Listings[0];
        for (Listing& listing : m_Listings)
        {
            if (listing.folderLength == folder.length() && std::memcmp(listing.folder, folder.c_str(), folder.length()) == 0)
            {
                slot = &listing;
                break;
            }
            if (listing.lastUse < slot->lastUse)
                slot = &listing;
        }
        // The path is stored without a terminator; Find and Store compare it by length and bytes.
        slot->folderLength = folder.length();
        std::memcpy(slot->folder, folder.c_str(), folder.length());
        slot->device = status.st_dev;
        slot->inode = status.st_ino;
        slot->changed = ChangeTime(status);
        std::memcpy(slot->names, names, namesLength);
        slot->namesLength = namesLength;
        slot->lastUse = ++m_Clock;
    }

    // The names are NUL-terminated, one after another in directory order: the exact spelling,
    // else the first that matches ignoring ASCII case.
    static bool FindInNames(const char* names, size_t namesLength, const char* component, size_t length, String& found)
    {
        bool matched = false;
        for (size_t at = 0; at < namesLength;)
        {
            const char* name = names + at;
            // The search for the terminator is bounded by the bytes left. Stepping one past it
            // reaches the next name: ".", ".." and "Data" start at 0, 2 and 5, and the scan ends
            // at 10.
            const size_t nameLength = strnlen(name, namesLength - at);
            at += nameLength + 1;
            if (nameLength != length || !EqualIgnoringAsciiCase(name, component, length))
                continue;
            if (std::memcmp(name, component, length) == 0)
            {
                found.AssignChars(name, length);
                return true;
            }
            // A match that differs in case is only provisional: the scan goes on, and an exact
            // spelling later in the list replaces it. Without any match the caller's string is
            // left as it was.
            if (!matched)
            {
                found.AssignChars(name, length);
                matched = true;
            }
        }
        return matched;
    }

private:
    struct Listing
    {
        char folder[VfsEntry::kMaxPathLength + 1];
        size_t folderLength;
        dev_t device;
        ino_t inode;
        int64_t changed;
        char names[kNamesCapacity];
        size_t namesLength;
        uint64_t lastUse;
    };
    // Nanoseconds since 1970 fit a signed 64-bit integer until the year 2262.
    static int64_t Nanoseconds(const timespec& time) { return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }
    static int64_t ChangeTime(const struct stat& status) { return Nanoseconds(status.st_ctim); }

    Mutex m_Mutex;
    // Zeroed at the start, which marks all slots unused. The four slots take roughly 70 KB of
    // static storage.
    Listing m_Listings[kFolderCount] = {};
    // A use counter rather than a time; each hit and each store takes the next number, so stamps
    // order the slots by last use.
    uint64_t m_Clock = 0;
};

// Made on first use and never destroyed: paths may be resolved from static destructors and
// from threads that outlive main.
FolderListingCache& GetFolderListingCache()
{
    alignas(FolderListingCache) static unsigned char storage[sizeof(FolderListingCache)];
    // The language lets one thread run this initialisation while others wait. Placement into raw
    // storage registers no destructor, which is what keeps the cache usable during exit.
    static FolderListingCache* cache = new (storage) FolderListingCache();
    return *cache;
}

// The folder's name for a component: spelled exactly as asked when the folder holds that
// name, so that of "Data" and "data" each stays itself; otherwise the first name in
// directory order that matches ignoring ASCII case. False when the folder cannot be read
// or holds no such name.
bool FindNameOnDisk(const String& resolvedFolder, const char* component, size_t length, String& found)
{
    // The cheapest question comes first: a correctly spelled name costs one status query and
    // touches neither the cache nor the folder's listing.
    if (HasExactName(resolvedFolder, component, length))
    {
        found.AssignChars(component, length);
        return true;
    }
    // An empty folder stands for the working directory. Store does not keep that one, since the
    // folder it means changes with the working directory.
    const char* folderPath = resolvedFolder.empty() ? "." : resolvedFolder.c_str();
    FolderListingCache& cache = GetFolderListingCache();
    struct stat before;
    // Taken before the folder is opened, so that a change during the reading shows as a difference
    // from the second status below.
    const bool haveStatus = stat(folderPath, &before) == 0 && S_ISDIR(before.st_mode);
    if (haveStatus)
    {
        // Zero is a full answer too: the kept listing proves the name absent and saves the scan.
        // Only -1 leads on to reading the folder.
        if (const int cached = cache.Find(resolvedFolder, before, component, length, found); cached >= 0)
            return cached == 1;
    }
    DIR* directory = opendir(folderPath);
    if (directory == nullptr)
        return false;
    dynamic_array<char> names(kMemTempAlloc);
    // Each name is added with its terminator, the layout FindInNames walks.
    while (const dirent* record = readdir(directory))
        names.insert(names.end(), record->d_name, record->d_name + std::strlen(record->d_name) + 1);
    closedir(directory);
    // Kept only when the folder did not change while it was read.
    struct stat after;
    if (haveStatus && stat(folderPath, &after) == 0 && after.st_ino == before.st_ino && after.st_dev == before.st_dev &&
        after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec)
        cache.Store(resolvedFolder, before, names.data(), names.size());
    // The fresh names are searched whether or not they were kept.
    return FolderListingCache::FindInNames(names.data(), names.size(), component, length, found);
}

// The process's umask still cuts the 0666 permissions of a newly made file. Close-on-exec keeps
// child programs from inheriting the descriptor.
int OpenRetryingInterrupts(const char* path, int flags)
{
    int descriptor;
    do
        descriptor = open(path, flags | O_CLOEXEC, 0666);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// Only a signal leads to another try. With LOCK_NB a lock held elsewhere fails with EWOULDBLOCK,
// which goes straight back to the caller.
int FlockRetryingInterrupts(int descriptor, int operation)
{
    int result;
    do
        result = flock(descriptor, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

// The user folders and the data folder, kept for the life of the process. Never destroyed:
// they may be asked for during shutdown, after static destructors began to run.
struct KeptFolders
{
    // Guards every member below; GetDataFolder and SetDataFolder take it as well as the user
    // folder getters.
    Mutex mutex;
    String cacheFolder;
    String userDataFolder;
    String userConfigFolder;
    // The data folder once found or set; an empty folder found is kept too.
    String dataFolder;
    bool dataFolderKnown = false;
};

KeptFolders& GetKeptFolders()
{
    alignas(KeptFolders) static unsigned char storage[sizeof(KeptFolders)];
    static KeptFolders* folders = new (storage) KeptFolders();
    return *folders;
}

// An empty result (no home folder) is computed again on the next call.
String KeptUserFolder(String KeptFolders::*member, const char* variable, const char* defaultFolder)
{
    KeptFolders& folders = GetKeptFolders();
    // Held while the environment is read. GetXdgUserFolder asks for no kept folder itself, so it
    // does not come back to this mutex.
    MutexLock lock(folders.mutex);
    String& kept = folders.*member;
    // Once a folder is kept, later changes to the environment variables have no effect on it.
    if (kept.empty())
        kept = LocalFileSystem::GetXdgUserFolder(variable, defaultFolder, true);
    return kept;
}
} // namespace

LocalFileSystem::LocalFileSystem() = default;

LocalFileSystem::~LocalFileSystem() = default;

// Lossy on purpose of a small code set: EPERM and EACCES both become access denied, and a full
// disk (ENOSPC) comes out as "other".
VfsErrorCode LocalFileSystem::ErrorCodeFromSystemError(int systemError)
{
    switch (systemError)
    {
        case 0: return kVfsErrorNone;
        case EPERM: return kVfsErrorAccessDenied;
        case ENOENT: return kVfsErrorNotFound;
        case EACCES: return kVfsErrorAccessDenied;
        case EXDEV: return kVfsErrorDifferentDevices;
        default: return kVfsErrorOther;
    }
}

// Gives -1 both without a record and after a failed open, so callers need only test for a negative
// value.
int LocalFileSystem::Descriptor(const VfsEntry& entry)
{
    const LocalFileRecord* record = RecordOf(entry);
    return record != nullptr ? record->descriptor : -1;
}

// Stores its outcome in the entry even when it fails: a record holding -1, this handler and the
// error code. Close is therefore due after a failed open too, or the record leaks. The open flags
// have no effect here.
bool LocalFileSystem::Open(VfsEntry& entry, VfsOpenMode mode, VfsOpenFlags)
{
    int flags;
    switch (mode)
    {
        // clang-format off
        case kVfsOpenWrite: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
        case kVfsOpenReadWrite: flags = O_RDWR; break;
        case kVfsOpenAppend: flags = O_WRONLY | O_CREAT | O_APPEND; break;
        // Any other mode opens for reading, which can neither create nor truncate a file.
        default: flags = O_RDONLY; break;
            // clang-format on
    }
    int descriptor;
    do
        descriptor = open(entry.GetPath(), flags | O_CLOEXEC, 0666);
    while (descriptor < 0 && errno == EINTR);
    // Read-write creates the file only when it is missing: a file that exists but could not
    // be opened (locked, unreadable) must not be truncated by a second try.
    if (descriptor < 0 && mode == kVfsOpenReadWrite && errno == ENOENT)
    {
        do
            descriptor = open(entry.GetPath(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        while (descriptor < 0 && errno == EINTR);
    }
    // Saved at once, because the seek, the allocation and the close below may overwrite errno.
    const int openError = descriptor < 0 ? errno : 0;
    // O_APPEND already sends each write to the end; the seek makes Position report the end before
    // the first write as well.
    if (descriptor >= 0 && mode == kVfsOpenAppend)
        lseek(descriptor, 0, SEEK_END);

    LocalFileRecord* record = RecordOf(entry);
    // An entry opened again reuses its record. The earlier descriptor is closed first, so it does
    // not leak when its number is overwritten.
    if (record == nullptr)
    {
        record = MORIX_NEW(LocalFileRecord, kMemFile);
        entry.SetFileState(reinterpret_cast<uintptr_t>(record));
    }
    else if (record->descriptor >= 0)
        close(record->descriptor);
    record->descriptor = descriptor;
    entry.SetHandlerAndStream(this, this);
    entry.SetError(ErrorCodeFromSystemError(openError));
    return descriptor >= 0;
}

// Moves the entry's file position instead of reading beside it: a following Read goes on after
// these bytes, and threads sharing one open entry would disturb each other.
bool LocalFileSystem::ReadAt(VfsEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    // The system's offset is signed: a larger position would turn negative in the cast.
    if (position > static_cast<uint64_t>(INT64_MAX) || !Seek(entry, static_cast<int64_t>(position), kVfsSeekStart))
    {
        if (bytesRead != nullptr)
            *bytesRead = 0;
        return false;
    }
    return Read(entry, size, buffer, bytesRead);
}

// True means at least one byte arrived, and it may be fewer than asked. At the end of the file the
// result is false with a count of 0 and no error recorded. A 10-byte file read through an 8-byte
// buffer gives 8 and true, 2 and true, then 0 and false.
bool LocalFileSystem::Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    const int descriptor = Descriptor(entry);
    if (descriptor < 0)
        return false;
    ssize_t count;
    do
        count = read(descriptor, buffer, static_cast<size_t>(size));
    while (count < 0 && errno == EINTR);
    if (count < 0)
    {
        entry.SetError(ErrorCodeFromSystemError(errno));
        return false;
    }
    if (bytesRead != nullptr)
        *bytesRead = static_cast<uint64_t>(count);
    return count > 0;
}

// Seeks and then writes, so the position moves as in ReadAt. On an entry opened for appending the
// system writes at the end whatever position was sought.
bool LocalFileSystem::WriteAt(VfsEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    if (position > static_cast<uint64_t>(INT64_MAX) || !Seek(entry, static_cast<int64_t>(position), kVfsSeekStart))
    {
        if (bytesWritten != nullptr)
            *bytesWritten = 0;
        return false;
    }
    return Write(entry, size, data, bytesWritten);
}

// Success can mean a short write: the caller has to compare the count with the size and send the
// rest, as CopyFile does. Unlike Read, a count of zero is still true.
bool LocalFileSystem::Write(VfsEntry& entry, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    const int descriptor = Descriptor(entry);
    if (descriptor < 0)
        return false;
    ssize_t count;
    do
        count = write(descriptor, data, static_cast<size_t>(size));
    while (count < 0 && errno == EINTR);
    if (count < 0)
    {
        entry.SetError(ErrorCodeFromSystemError(errno));
        return false;
    }
    if (bytesWritten != nullptr)
        *bytesWritten = static_cast<uint64_t>(count);
    return true;
}

// The record is freed and the state zeroed before the system is asked to close, so the entry
// counts as closed even when this returns false, and a second call finds nothing and returns true.
bool LocalFileSystem::Close(VfsEntry& entry)
{
    LocalFileRecord* record = RecordOf(entry);
    if (record == nullptr)
        return true;
    const int descriptor = record->descriptor;
    MORIX_DELETE(record, kMemFile);
    entry.SetFileState(0);
    // Nothing was opened, so there is nothing to close, and no new error is set over that of the
    // failed open.
    if (descriptor < 0)
        return true;
    // A close interrupted by a signal has still released the descriptor on Linux: no retry.
    if (close(descriptor) != 0 && errno != EINTR)
    {
        entry.SetError(ErrorCodeFromSystemError(errno));
        return false;
    }
    entry.SetError(kVfsErrorNone);
    return true;
}

// Without an open file this is false. A target beyond the end is accepted; writing there leaves a
// gap that reads as zeros.
bool LocalFileSystem::Seek(VfsEntry& entry, int64_t offset, VfsSeekOrigin origin)
{
    const int descriptor = Descriptor(entry);
    if (descriptor < 0)
        return false;
    const int whence = origin == kVfsSeekCurrent ? SEEK_CUR : origin == kVfsSeekEnd ? SEEK_END : SEEK_SET;
    return lseek(descriptor, offset, whence) >= 0;
}

// Gives 0 without an open file, and -1 when the descriptor cannot seek, as with a pipe.
int64_t LocalFileSystem::Position(VfsEntry& entry)
{
    const int descriptor = Descriptor(entry);
    if (descriptor < 0)
        return 0;
    return lseek(descriptor, 0, SEEK_CUR);
}

// Works on the path, so the entry need not be open, but the file must exist. A longer length adds
// zero bytes; the position of an open descriptor stays where it was.
bool LocalFileSystem::SetLength(VfsEntry& entry, uint64_t length)
{
    if (length > static_cast<uint64_t>(INT64_MAX))
        return false;
    int result;
    do
        result = truncate(entry.GetPath(), static_cast<off_t>(length));
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// Asks by path and follows links. Zero stands for an empty file and for one whose status cannot be
// read, so it does not prove that the file exists.
uint64_t LocalFileSystem::Size(VfsEntry& entry)
{
    struct stat status;
    return stat(entry.GetPath(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// Makes one level only and fails when the parent is missing or something already has the name. The
// umask applies to 0755.
bool LocalFileSystem::CreateDirectory(VfsEntry& entry) { return mkdir(entry.GetPath(), 0755) == 0; }

// Claims any path it is asked about, so it can answer for those that no mounted handler serves.
bool LocalFileSystem::HandlesPath(const char*) { return true; }

// The path must not be null. "/a/b" stays as it is, "~/saves" with home folder "/home/user"
// becomes "/home/user/saves", and "a.txt" is joined to the virtual file system's current folder,
// not the process's working directory.
String LocalFileSystem::ToLocalPath(const char* path)
{
    if (IsAbsolutePath(path))
        return String(path);
    if (path[0] == '~')
    {
        String result = GetHomeFolder();
        result.AppendCString(path + 1);
        return result;
    }
    const VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    const String current = fileSystem != nullptr ? fileSystem->GetCurrentDirectory() : String();
    return JoinPaths(current, String(path));
}

bool LocalFileSystem::IsAbsolutePath(const char* path) { return path[0] == '/'; }

void LocalFileSystem::Attach(VfsEntry& entry)
{
    entry.SetHandlerAndStream(this, this);
    const String resolved = ResolvePathCase(entry.GetPath());
    // Resolution swaps names for others of equal length and drops doubled separators, so it does
    // not lengthen a path; the limit guards the entry's fixed buffer, with room left for the
    // terminator.
    const size_t length = resolved.length() < VfsEntry::kMaxPathLength ? resolved.length() : VfsEntry::kMaxPathLength;
    char* path = entry.GetMutablePath();
    std::memcpy(path, resolved.c_str(), length);
    path[length] = '\0';
}

// Leaves an open file alone: the descriptor and its record are released by Close, which has to
// come first.
void LocalFileSystem::Detach(VfsEntry&) {}

const char* LocalFileSystem::Name() { return "Local"; }

// Follows links, so a link to a folder counts as a folder. Code that must not go through the link
// has to ask IsSymbolicLink as well, as Delete does.
bool LocalFileSystem::IsDirectory(VfsEntry& entry)
{
    struct stat status;
    return stat(entry.GetPath(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool LocalFileSystem::IsSymbolicLink(VfsEntry& entry)
{
    struct stat status;
    return lstat(entry.GetPath(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A link to a folder is removed itself and its target's contents stay, whatever recursive says. A
// real folder without recursive goes only when it is empty.
bool LocalFileSystem::Delete(VfsEntry& entry, bool recursive)
{
    if (IsDirectory(entry))
    {
        const bool isLink = IsSymbolicLink(entry);
        if (recursive && !isLink)
        {
            VfsDirectoryList items(kMemFile);
            // Lists everything, hidden items included, because one item left over makes rmdir
            // fail. One level is enough: each subfolder is listed in its own call.
            Enumerate(entry, items, false, kVfsListAll);
            for (uint64_t i = 0; i < items.GetCount(); ++i)
            {
                VfsEntry item;
                item.SetWithHandler(items[i].path, this);
                // The result is not looked at here. An item that could not be deleted keeps its
                // folder from being empty, so the failure shows in rmdir below.
                Delete(item, true);
                item.Detach();
            }
        }
        if (!isLink)
            return rmdir(entry.GetPath()) == 0;
    }
    return unlink(entry.GetPath()) == 0;
}

// Appends to the list without clearing it, each folder ahead of its contents. On false, the items
// gathered so far stay in the list.
bool LocalFileSystem::Enumerate(VfsEntry& folder, VfsDirectoryList& list, bool recursive, VfsListingFilter filterFlags)
{
    DIR* directory = opendir(folder.GetPath());
    if (directory == nullptr)
        return false;
    String prefix(folder.GetPath(), kMemFile);
    if (prefix.empty() || prefix[prefix.length() - 1] != '/')
        prefix.push_back('/');
    bool listed = true;
    while (const dirent* record = readdir(directory))
    {
        const char* name = record->d_name;
        // With these two entries a recursive listing would go back into the same folder and its
        // parent.
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        String itemPath(prefix);
        itemPath.AppendCString(name);
        // A cut item path would name another file: such an item is counted with an empty
        // path, which no operation can act on by mistake.
        const bool pathFits = itemPath.length() <= VfsEntry::kMaxPathLength;
        if (!pathFits)
            MORIX_LOG_ERROR("LocalFileSystem: listed item of %zu characters in %s is longer than a path entry holds", itemPath.length(),
                            folder.GetPath());
        struct stat status;
        // Follows links: the kind and the time are those of the target, while isLink below comes
        // from a separate query. A link whose target is missing is listed as a file with a default
        // time.
        const bool haveStatus = stat(itemPath.c_str(), &status) == 0;
        const bool isDirectory = haveStatus && S_ISDIR(status.st_mode);
        // Comes before the descent, so a dropped folder hides everything below it from a recursive
        // listing too.
        if (filterFlags != 0 && IsFilteredOut(name, isDirectory, filterFlags))
            continue;
        VfsDirectoryItem* item = list.Append();
        if (item == nullptr)
        {
            listed = false;
            break;
        }
        if (pathFits)
            std::snprintf(item->path, sizeof(item->path), "%s", itemPath.c_str());
        item->lastWriteTime = haveStatus ? DateTime::FromUnixSeconds(status.st_mtime) : DateTime();
        item->isDirectory = isDirectory;
        struct stat linkStatus;
        item->isLink = lstat(itemPath.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode);
        item->isHidden = NameBeginsWithDot(name);
        if (recursive && isDirectory && pathFits)
        {
            // The child writes into the same list with the same filter, which gives a depth-first
            // order.
            VfsEntry child;
            child.SetWithHandler(itemPath.c_str(), this);
            const bool nested = Enumerate(child, list, true, filterFlags);
            child.Detach();
            // One subfolder that cannot be read ends the whole listing with false.
            if (!nested)
            {
                listed = false;
                break;
            }
        }
    }
    closedir(directory);
    return listed;
}

// Follows links, so a link whose target is missing does not exist here although IsSymbolicLink
// answers true for it.
bool LocalFileSystem::Exists(VfsEntry& entry) { return access(entry.GetPath(), F_OK) == 0; }

bool LocalFileSystem::IsLocal(const char*) { return true; }

// HOME is preferred; the user database is asked only when it is unset or empty. The first
// non-empty answer is kept, while an empty one is looked for again on the next call.
String LocalFileSystem::GetHomeFolder()
{
    MutexLock lock(m_HomeFolderMutex);
    if (!m_HomeFolder.empty())
        return m_HomeFolder;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        m_HomeFolder = home;
    else
    {
        passwd record;
        passwd* found = nullptr;
        char buffer[4096];
        // A zero result alone does not mean success: it is also returned when the user has no
        // record, with found left null. The strings of the record lie in the local buffer and end
        // with this block.
        if (getpwuid_r(getuid(), &record, buffer, sizeof(buffer), &found) == 0 && found != nullptr && found->pw_dir != nullptr)
            m_HomeFolder = found->pw_dir;
    }
    return m_HomeFolder;
}
namespace
{
// The length of the longest leading run of whole components that exists as spelled, with no
// doubled separator in it and not just the root; 0 when there is none. Such a run has every
// component spelled as on disk, so the component walk would keep it as it stands.
size_t ExactPrefixLength(const char* path)
{
    size_t length = std::strlen(path);
    // A doubled separator ends the candidate, because the component walk collapses it: for "/a//b"
    // only "/a" is tried here.
    if (const char* doubled = std::strstr(path, "//"))
        length = static_cast<size_t>(doubled - path);
    String candidate(path, length);
    struct stat status;
    // Drops one component from the end per failed query. With "/home/user" on disk,
    // "/home/User/x.txt" is tried at lengths 16 and 10, and "/home" then exists, so the result is
    // 5.
    while (length > 0)
    {
        // A trailing separator goes first, since lstat on "link/" would look through the link
        // instead of at it.
        if (candidate[length - 1] == '/')
        {
            candidate.resize(--length);
            continue;
        }
        if (lstat(candidate.c_str(), &status) == 0)
            return length;
        size_t slash = length;
        while (slash > 0 && candidate[slash - 1] != '/')
            --slash;
        // No separator left, or only the root's.
        if (slash <= 1)
            return 0;
        // Cuts the separator along with the component, so a returned length does not end in one.
        length = slash - 1;
        candidate.resize(length);
    }
    return 0;
}
} // namespace

// Corrects names from left to right, each looked up in the folder as corrected so far. With
// "/home/user" on disk, "/home/User/x.txt" starts from "/home", turns "User" into "user" and then
// looks for "x.txt" there. A null or empty path gives an empty result.
String LocalFileSystem::ResolvePathCase(const char* path)
{
    String result;
    if (path == nullptr || path[0] == '\0')
        return result;
    const char* cursor = path;
    // Tells whether a separator is due before the next name. It stays true after a lone root,
    // whose "/" already serves as one.
    bool firstComponent = true;
    // The part that exists as spelled is kept in one lookup rather than one per component.
    if (const size_t exact = ExactPrefixLength(path); exact > 0)
    {
        result.AssignChars(path, exact);
        cursor = path + exact;
        firstComponent = false;
    }
    else if (*cursor == '/')
        result.push_back('/');
    while (*cursor == '/')
        ++cursor;
    String name;
    while (*cursor != '\0')
    {
        const char* end = cursor;
        while (*end != '\0' && *end != '/')
            ++end;
        const bool found = FindNameOnDisk(result, cursor, static_cast<size_t>(end - cursor), name);
        if (!firstComponent)
            result.push_back('/');
        firstComponent = false;
        if (!found)
        {
            // From the first missing name on, the rest is kept as the caller spelled it, so a file
            // about to be created gets the requested name under a corrected folder.
            result.AppendCString(cursor);
            break;
        }
        result.Append(name);
        cursor = end;
        while (*cursor == '/')
            ++cursor;
    }
    return result;
}

// Takes both kinds of separator and ignores trailing ones: "/a/b/" gives "/a" and "x\y\z" gives
// "x/y". A single name such as "a" has no parent: false, with the output untouched.
bool LocalFileSystem::GetParentPath(const char* path, String& parent)
{
    if (path == nullptr)
        return false;
    size_t length = std::strlen(path);
    auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
    while (length > 0 && isSeparator(path[length - 1]))
        --length;
    size_t slash = length;
    while (slash > 0 && !isSeparator(path[slash - 1]))
        --slash;
    if (slash == 0)
        return false;
    // Built in a local string first, so path may point into the text of parent itself.
    String result(path, slash - 1);
    ConvertBackslashesToSlashes(result.GetMutableData());
    parent = result;
    return true;
}

const char* LocalFileSystem::GetFileName(VfsEntry& entry) { return FileNameOfPath(entry.GetPath()); }

bool LocalFileSystem::HasAttributeFlag4(VfsEntry&) { return false; }

// Looks only at the owner's write bit: 0444 is read-only, 0644 is not. Whether the calling user
// may write is not asked, and a missing path gives false.
bool LocalFileSystem::IsReadOnly(VfsEntry& entry)
{
    struct stat status;
    return lstat(entry.GetPath(), &status) == 0 && (status.st_mode & S_IWUSR) == 0;
}

// Whole seconds, of the target when the path is a link. A missing file gives a default DateTime.
DateTime LocalFileSystem::GetLastWriteTime(VfsEntry& entry)
{
    struct stat status;
    return stat(entry.GetPath(), &status) == 0 ? DateTime::FromUnixSeconds(status.st_mtime) : DateTime();
}

// Finds out by trying to take the lock. A file that cannot be opened for reading counts as locked,
// a missing one does not, and a folder is locked when anything below it is.
bool LocalFileSystem::IsLocked(VfsEntry& entry)
{
    struct stat status;
    if (stat(entry.GetPath(), &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode))
    {
        VfsDirectoryList items(kMemFile);
        Enumerate(entry, items, false, kVfsListAll);
        for (uint64_t i = 0; i < items.GetCount(); ++i)
        {
            VfsEntry item;
            item.SetWithHandler(items[i].path, this);
            // Calls itself for each item, so subfolders are searched although the listing covers
            // one level.
            const bool locked = IsLocked(item);
            item.Detach();
            if (locked)
                return true;
        }
        return false;
    }
    VfsEntry probe(entry);
    bool locked = true;
    if (Open(probe, kVfsOpenRead, kVfsOpenFlagsNone))
    {
        const int descriptor = Descriptor(probe);
        // Such a lock belongs to one opening of the file, so this fresh descriptor also meets
        // locks that this process holds through another. Programs that do not use flock go
        // unnoticed.
        const bool taken = FlockRetryingInterrupts(descriptor, LOCK_EX | LOCK_NB) == 0;
        if (taken)
            FlockRetryingInterrupts(descriptor, LOCK_UN);
        locked = !taken;
    }
    // Needed after a failed open as well, to free the record it left.
    Close(probe);
    probe.Detach();
    return locked;
}

// Accepts any flags and leaves the file unchanged.
bool LocalFileSystem::SetAttributes(VfsEntry&, uint32_t, uint32_t) { return true; }

bool LocalFileSystem::CreateFile(VfsEntry& entry)
{
    // The opening below truncates: without this test an existing file would be emptied.
    if (Exists(entry))
        return false;
    const int descriptor = OpenRetryingInterrupts(entry.GetPath(), O_WRONLY | O_CREAT | O_TRUNC);
    if (descriptor < 0)
        return false;
    close(descriptor);
    return true;
}

// Recursive removal goes through Delete with its recursive argument.
bool LocalFileSystem::DeleteRecursively(VfsEntry&) { return false; }

// Each component of the path must exist; otherwise this is false and the result entry is left
// alone.
bool LocalFileSystem::GetRealPath(VfsEntry& entry, VfsEntry& result)
{
    char canonical[PATH_MAX];
    if (realpath(entry.GetPath(), canonical) == nullptr)
        return false;
    result.Set(canonical);
    return true;
}

// Locks through the entry's own descriptor, opening the file read-write, and making it if missing,
// when none is open. The lock lasts as long as that descriptor, so the entry must stay open while
// the lock is needed.
bool LocalFileSystem::Lock(VfsEntry& entry, VfsLockMode mode)
{
    if (mode == kVfsUnlock)
    {
        const int descriptor = Descriptor(entry);
        if (descriptor < 0 || FlockRetryingInterrupts(descriptor, LOCK_UN) != 0)
            return false;
        // Unlocking also closes the file: the entry has to be opened again before further reading
        // or writing.
        return Close(entry);
    }
    if (mode != kVfsLockShared && mode != kVfsLockExclusive)
    {
        MORIX_LOG_ERROR("LocalFileSystem::Lock: unknown lock mode %d for %s", mode, entry.GetPath());
        return false;
    }
    // A failed open still leaves a descriptor record: Close gives it back, so that a refused
    // lock leaves nothing behind in the entry.
    if (Descriptor(entry) < 0 && !Open(entry, kVfsOpenReadWrite, kVfsOpenEngineFile))
    {
        // Carried across Close so that the caller sees why the file could not be opened.
        const int32_t openError = entry.GetError();
        Close(entry);
        entry.SetError(openError);
        return false;
    }
    // Does not wait: a lock held elsewhere is refused at once. On a descriptor that already holds
    // a lock, the call changes its kind.
    const int operation = (mode == kVfsLockShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (FlockRetryingInterrupts(Descriptor(entry), operation) == 0)
        return true;
    // A refusal closes the file even if the caller had opened it before asking for the lock.
    Close(entry);
    return false;
}

// Not a full round trip: 0664 becomes 0444 when set, and 0644 when cleared, as only the owner gets
// the write bit back.
bool LocalFileSystem::SetReadOnly(VfsEntry& entry, bool readOnly)
{
    // The bits are those of the file chmod changes: a link's own bits (always 0777) would
    // make a private target readable by everyone.
    struct stat status;
    if (stat(entry.GetPath(), &status) != 0)
        return false;
    // Cuts off the file type bits but keeps the set-id and sticky bits, which chmod would
    // otherwise clear.
    mode_t permissions = status.st_mode & 07777;
    if (readOnly)
        permissions &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        permissions |= S_IWUSR;
    return chmod(entry.GetPath(), permissions) == 0;
}

bool LocalFileSystem::CopyFile(VfsEntry& source, VfsEntry& destination)
{
    // Opening the destination truncates it: copying a file onto itself would empty it.
    struct stat sourceStatus;
    struct stat destinationStatus;
    // Device and inode identify the file itself, so hard links, symbolic links and different
    // spellings of one path are caught. A destination that does not exist yet passes.
    if (stat(source.GetPath(), &sourceStatus) == 0 && stat(destination.GetPath(), &destinationStatus) == 0 &&
        sourceStatus.st_dev == destinationStatus.st_dev && sourceStatus.st_ino == destinationStatus.st_ino)
    {
        MORIX_LOG_ERROR("LocalFileSystem::CopyFile: %s and %s are the same file", source.GetPath(), destination.GetPath());
        source.SetError(kVfsErrorOther);
        return false;
    }
    VfsFile input;
    VfsFile output;
    if (!input.Open(source, kVfsOpenRead, kVfsOpenFlagsNone))
    {
        // The file object works on its own entry; the code is carried over so that the caller
        // finds it in the entry it passed.
        source.SetError(input.GetEntry().GetError());
        return false;
    }
    if (!output.Open(destination, kVfsOpenWrite, kVfsOpenFlagsNone))
    {
        destination.SetError(output.GetEntry().GetError());
        return false;
    }
    const uint64_t size = input.Size();
    // Opening for writing has already made or emptied the destination, so an empty source needs
    // only the close.
    if (size == 0)
        return output.Close();

    constexpr uint64_t kBufferSize = 65536;
    // A small file gets a buffer of its own size. One of 70,000 bytes takes two rounds, of 65,536
    // and 4,464.
    const uint64_t bufferSize = size < kBufferSize ? size : kBufferSize;
    char* buffer = static_cast<char*>(MORIX_MALLOC(kMemTempAlloc, static_cast<size_t>(bufferSize)));
    if (buffer == nullptr)
        return false;
    uint64_t total = 0;
    bool writeFailed = false;
    while (!writeFailed)
    {
        uint64_t bytesRead = 0;
        // False at the end of the file and on a read error alike; the comparison of total with
        // size at the end tells a full copy from a cut one.
        if (!input.Read(bufferSize, buffer, &bytesRead))
            break;
        // A short write is continued: every byte read reaches the destination or the copy
        // fails.
        for (uint64_t done = 0; done < bytesRead;)
        {
            uint64_t written = 0;
            // A write that succeeds with zero bytes counts as a failure, since the loop would
            // otherwise not advance.
            if (!output.Write(bytesRead - done, buffer + done, &written) || written == 0)
            {
                writeFailed = true;
                break;
            }
            done += written;
            total += written;
        }
        // Spares the extra read that would only report the end of the file.
        if (total == size)
            break;
    }
    MORIX_FREE(kMemTempAlloc, buffer);
    if (writeFailed)
    {
        destination.SetError(output.GetEntry().GetError());
        return false;
    }
    // The close is part of the result, as some file systems report a failed write only then. A
    // source that ended early leaves total below size and gives false; the partial destination is
    // not deleted here.
    return output.Close() && total == size;
}

// An existing destination file is replaced in one step. Rename cannot cross file systems: EXDEV
// then reaches the source entry as the "different devices" code, which tells the caller that a
// copy is needed instead.
bool LocalFileSystem::MoveFile(VfsEntry& source, VfsEntry& destination)
{
    const String from = ToLocalPath(source.GetPath());
    const String to = ToLocalPath(destination.GetPath());
    const bool moved = rename(from.c_str(), to.c_str()) == 0;
    source.SetError(moved ? kVfsErrorNone : ErrorCodeFromSystemError(errno));
    return moved;
}

// With the flag set the answer is false and the disk is not asked.
bool LocalFileSystem::ExistsUnlessFlag(VfsEntry& entry, bool flag) { return !flag && Exists(entry); }

// Null times set both the access and the modification time to now. A missing file is not created.
bool LocalFileSystem::Touch(VfsEntry& entry) { return utimensat(AT_FDCWD, entry.GetPath(), nullptr, 0) == 0; }

String LocalFileSystem::GetApplicationPath() { return String(VirtualFileSystem::GetApplicationPathBuffer()); }

String LocalFileSystem::GetApplicationFolder() { return ParentPath(GetApplicationPath()); }

// Follows the data folder, so SetDataFolder changes this answer too.
String LocalFileSystem::GetManagedFolder() { return JoinPaths(GetDataFolder(), String("Managed")); }

String LocalFileSystem::GetDataFolder()
{
    KeptFolders& folders = GetKeptFolders();
    {
        MutexLock lock(folders.mutex);
        if (folders.dataFolderKnown)
            return folders.dataFolder;
    }
    // Searched outside the lock: the search asks the file system. The first answer kept wins.
    const String found = FindDataFolder(GetApplicationPath());
    MutexLock lock(folders.mutex);
    // Checked again because another thread, or SetDataFolder, may have filled in the folder during
    // the search; that value stays and this one is dropped.
    if (!folders.dataFolderKnown)
    {
        folders.dataFolder = found;
        folders.dataFolderKnown = true;
    }
    return folders.dataFolder;
}

// Null forgets the folder, so the next GetDataFolder searches again. An empty string is different:
// it is kept as the known answer.
void LocalFileSystem::SetDataFolder(const char* folder)
{
    KeptFolders& folders = GetKeptFolders();
    MutexLock lock(folders.mutex);
    folders.dataFolder = folder != nullptr ? folder : "";
    folders.dataFolderKnown = folder != nullptr;
}

String LocalFileSystem::GetExecutablePath() { return GetApplicationPath(); }

// With XDG_CACHE_HOME set to "/tmp/c" this is "/tmp/c/morix3d"; unset, with HOME "/home/user", it
// is "/home/user/.cache/morix3d". The two getters below work alike.
String LocalFileSystem::GetCacheFolder() { return KeptUserFolder(&KeptFolders::cacheFolder, "XDG_CACHE_HOME", ".cache"); }

String LocalFileSystem::GetUserDataFolder() { return KeptUserFolder(&KeptFolders::userDataFolder, "XDG_DATA_HOME", ".local/share"); }

String LocalFileSystem::GetUserConfigFolder() { return KeptUserFolder(&KeptFolders::userConfigFolder, "XDG_CONFIG_HOME", ".config"); }

String LocalFileSystem::GetPlatformFolder() { return String(); }

int64_t LocalFileSystem::PlatformQuery() { return 0; }

// The path goes to the system as given, without ToLocalPath. On failure freeBytes keeps its
// earlier value.
bool LocalFileSystem::GetFreeSpace(const char* path, uint64_t& freeBytes)
{
    if (path == nullptr)
    {
        MORIX_LOG_ERROR("LocalFileSystem::GetFreeSpace: null path");
        return false;
    }
    struct statvfs statistics;
    if (statvfs(path, &statistics) != 0)
    {
        LogPrintf("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    // Counts the blocks open to ordinary users, leaving out those reserved for root. Both factors
    // are widened before multiplying: 1,000 blocks of 4,096 bytes give 4,096,000.
    freeBytes = static_cast<uint64_t>(statistics.f_bavail) * static_cast<uint64_t>(statistics.f_frsize);
    return true;
}

// When the variable is set, the product folder is added whatever addProductFolder says; the
// argument governs only the fallback below HOME.
String LocalFileSystem::GetXdgUserFolder(const char* variable, const char* defaultFolder, bool addProductFolder)
{
    const String productFolder("morix3d");
    // An empty value counts as unset, as for every XDG variable.
    const char* value = variable != nullptr ? std::getenv(variable) : nullptr;
    if (value != nullptr && value[0] != '\0')
        return JoinPaths(String(value), productFolder);
    const char* home = std::getenv("HOME");
    // The user database is not asked here, unlike in GetHomeFolder. The empty result makes
    // KeptUserFolder try again on its next call.
    if (home == nullptr || home[0] == '\0')
    {
        MORIX_LOG_ERROR("Can't get home directory!");
        return String();
    }
    String folder = JoinPaths(String(home), String(defaultFolder != nullptr ? defaultFolder : ""));
    if (addProductFolder)
        folder = JoinPaths(folder, productFolder);
    return folder;
}
} // namespace morix
