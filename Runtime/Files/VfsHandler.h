#pragma once
// The interface every file-system handler answers (the local disk, memory, archives). A
// handler serves the paths its HandlesPath accepts; the VirtualFileSystem binds each path
// to the handler that serves it through a VfsEntry, and the entry forwards its questions
// to that handler.
//
// Handlers are called from any thread and guard their own data. HandlesPath,
// IsAbsolutePath, IsLocal and ToLocalPath run under the mount table's read lock and must
// not mount or unmount.

#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/Files/DateTime.h"

namespace morix
{
class VfsEntry;
class VfsDirectoryList;

// Stored in an entry by the operation that failed.
enum VfsErrorCode : int32_t
{
    kVfsErrorNone = 0,
    kVfsErrorNotFound = 1,
    kVfsErrorAccessDenied = 9,
    kVfsErrorDifferentDevices = 10,
    kVfsErrorOther = 14,
    kVfsErrorUnsupported = 15,
};

// Listing filter flags: a set bit drops what it names.
enum VfsListingFilter : uint32_t
{
    kVfsListAll = 0,
    kVfsSkipHiddenFiles = 0x2,
    kVfsSkipHiddenFolders = 0x4,
    kVfsSkipVisibleFiles = 0x8,
    kVfsSkipVisibleFolders = 0x10,
    kVfsSkipHiddenAndBackupItems = 0x20, // '.' names, "cvs" in any case, names ending in '~'
    kVfsSkipTemporaryFiles = 0x40,       // files ending in ".tmp" in any case
};
MORIX_ENUM_FLAGS(VfsListingFilter);

// Options of VfsEntry::CopyTo and VfsEntry::MoveTo.
enum VfsCopyMoveFlags : int32_t
{
    kVfsCopyMoveNone = 0,
    // The destination is deleted (recursively) before the copy.
    kVfsCopyReplace = 1,
    // A move without kVfsCopyReplace keeps an existing destination as a ".bak" backup until
    // the move has succeeded.
    kVfsMoveReplaceWithBackup = 2,
    // A file whose destination exists is not copied and counts as copied.
    kVfsCopyKeepExisting = 4,
};
MORIX_ENUM_FLAGS(VfsCopyMoveFlags);

// The part of a path after its last '/', else after its last backslash; the whole path when
// it has neither.
const char* FileNameOfPath(const char* path);

// What kVfsSkipHiddenAndBackupItems and kVfsSkipTemporaryFiles drop, for a path's last
// component (NUL-terminated, length bytes).
bool IsHiddenOrBackupName(const char* name, size_t length);
bool IsTemporaryFileName(const char* name, size_t length);
// The listing filters of the handlers that list nodes of their own (memory files, archive
// nodes): 0x8 drops every file and 0x10 every folder, hidden or not; 0x20 and 0x40 as above;
// 0 keeps everything.
bool PassesNodeListingFilter(const char* name, size_t length, bool isFolder, VfsListingFilter flags);

// Open modes of VfsHandler::Open.
enum VfsOpenMode : int32_t
{
    kVfsOpenRead = 0,
    kVfsOpenWrite = 1, // created, truncated
    kVfsOpenReadWrite = 2,
    kVfsOpenAppend = 3,
};

// Flags of VfsHandler::Open, handed on to the handler that opens the file; no handler of
// this engine reads them.
enum VfsOpenFlags : int32_t
{
    kVfsOpenFlagsNone = 0,
    // Set by the engine's reads of its own data files (a resource image) and by the open
    // LocalFileSystem::Lock makes of the file it locks.
    kVfsOpenEngineFile = 1,
};
MORIX_ENUM_FLAGS(VfsOpenFlags);

// Origins of VfsHandler::Seek.
enum VfsSeekOrigin : int32_t
{
    kVfsSeekStart = 1,
    kVfsSeekCurrent = 2,
    kVfsSeekEnd = 3,
};

// Modes of VfsHandler::Lock: advisory whole-file locks.
enum VfsLockMode : int32_t
{
    kVfsLockShared = 1,
    kVfsLockExclusive = 2,
    kVfsUnlock = 8,
};

// The two-word record of VfsHandler::GetExtendedInfo; no handler fills it.
struct VfsExtendedInfo
{
    uint64_t words[2];
};

// The 128-bit answer of VfsHandler::GetValue128; zero from every handler.
struct VfsValue128
{
    uint64_t low;
    uint64_t high;
};

// The open-file operations every handler (and the stream adapter over a DataStream)
// provides. The entry's file state word belongs to the stream from Open to Close. Counts
// out are optional (null when the caller does not want them). One thread at a time per
// open entry.
class VfsStream
{
public:
    virtual ~VfsStream();
    // On success the entry's file state holds the open file.
    virtual bool Open(VfsEntry& entry, VfsOpenMode mode, VfsOpenFlags flags) = 0;
    virtual bool ReadAt(VfsEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool WriteAt(VfsEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) = 0;
    virtual bool Write(VfsEntry& entry, uint64_t size, const void* data, uint64_t* bytesWritten) = 0;
    // True when nothing was open.
    virtual bool Close(VfsEntry& entry) = 0;
    virtual bool Seek(VfsEntry& entry, int64_t offset, VfsSeekOrigin origin) = 0;
    virtual int64_t Position(VfsEntry& entry) = 0;
    virtual bool SetLength(VfsEntry& entry, uint64_t length) = 0;
    // 0 when the size cannot be read.
    virtual uint64_t Size(VfsEntry& entry) = 0;
};

// The path operations. An operation a handler does not provide answers as the base does:
// "unsupported" stores kVfsErrorUnsupported in the entry and answers false.
class VfsHandler : public VfsStream
{
public:
    virtual bool HandlesPath(const char* path) = 0;
    // The path this handler maps the given one to; unchanged when it has no mapping.
    virtual String ToLocalPath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    // Sets the entry's handler and stream (and may rewrite its path).
    virtual void Attach(VfsEntry& entry) = 0;
    // Releases what Attach took.
    virtual void Detach(VfsEntry& entry) = 0;
    // "Local", "Memory", "Archive", "ArchiveRedirect", "Chain"; empty by default.
    virtual const char* Name();
    // True when the path has a parent; false by default.
    virtual bool GetParentPath(const char* path, String& parent);
    // The last component of the entry's path; null by default.
    virtual const char* GetFileName(VfsEntry& entry);
    virtual bool IsDirectory(VfsEntry& entry) = 0;
    virtual bool HasAttributeFlag4(VfsEntry& entry); // unsupported
    virtual bool IsSymbolicLink(VfsEntry& entry);    // unsupported
    virtual bool IsReadOnly(VfsEntry& entry);        // unsupported
    // Zero when the time cannot be read; by default error 15 and zero.
    virtual DateTime GetLastWriteTime(VfsEntry& entry);
    // The file is held by a lock elsewhere; unsupported by default.
    virtual bool IsLocked(VfsEntry& entry);
    virtual bool GetExtendedInfo(VfsEntry& entry, VfsExtendedInfo& info); // false
    // Flags under the mask take the values; false by default.
    virtual bool SetAttributes(VfsEntry& entry, uint32_t mask, uint32_t values);
    // False when the path exists; false by default.
    virtual bool CreateFile(VfsEntry& entry);
    virtual bool CreateDirectory(VfsEntry& entry) = 0;
    virtual bool Delete(VfsEntry& entry, bool recursive) = 0;
    // By default Delete(entry, true), answering true.
    virtual bool DeleteRecursively(VfsEntry& entry);
    virtual bool GetRealPath(VfsEntry& entry, VfsEntry& result); // unsupported
    // Unsupported by default.
    virtual bool Lock(VfsEntry& entry, VfsLockMode mode);
    virtual bool SetReadOnly(VfsEntry& entry, bool readOnly); // unsupported
    // Both entries belong to this handler. Unsupported by default.
    virtual bool CopyFile(VfsEntry& source, VfsEntry& destination);
    virtual bool MoveFile(VfsEntry& source, VfsEntry& destination);
    virtual VfsValue128 GetValue128(VfsEntry& entry);          // zero
    virtual bool ExistsUnlessFlag(VfsEntry& entry, bool flag); // unsupported
    // Appends the folder's items to the list (their items too when recursive).
    virtual bool Enumerate(VfsEntry& folder, VfsDirectoryList& list, bool recursive, VfsListingFilter filterFlags) = 0;
    // Access and modification times set to now; unsupported by default.
    virtual bool Touch(VfsEntry& entry);
    virtual bool Exists(VfsEntry& entry) = 0;
    virtual bool UnsupportedQuery(VfsEntry& entry); // unsupported
    // True when the handler's paths are files of the local disk.
    virtual bool IsLocal(const char* path);

protected:
    // The answer of an operation the handler does not provide.
    static bool Unsupported(VfsEntry& entry);
};
} // namespace morix
