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

#include "Runtime/Foundation/Strings/String.h"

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
    kVfsSkipHiddenFiles = 0x2,
    kVfsSkipHiddenFolders = 0x4,
    kVfsSkipVisibleFiles = 0x8,
    kVfsSkipVisibleFolders = 0x10,
    kVfsSkipHiddenAndBackupItems = 0x20, // '.' names, "cvs" in any case, names ending in '~'
    kVfsSkipTemporaryFiles = 0x40,       // files ending in ".tmp" in any case
};

// The base of everything an entry's open-file operations go to; every handler is its own
// stream.
class VfsStream
{
public:
    virtual ~VfsStream();
};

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
    virtual const char* Name();
    virtual bool IsDirectory(VfsEntry& entry) = 0;
    virtual bool Delete(VfsEntry& entry, bool recursive) = 0;
    // Appends the folder's items to the list (their items too when recursive).
    virtual bool Enumerate(VfsEntry& folder, VfsDirectoryList& list, bool recursive, uint32_t filterFlags) = 0;
    virtual bool Exists(VfsEntry& entry) = 0;
    // True when the handler's paths are files of the local disk.
    virtual bool IsLocal(const char* path);
};
} // namespace morix
