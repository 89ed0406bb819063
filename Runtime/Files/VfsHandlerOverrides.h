#pragma once
// The groups of VfsStream and VfsHandler operations that handlers override together, as
// lists of (Return, Name, Params) rows, so that a handler declares a group in one line and a
// signature is spelled once beside the interface:
//
//     class MyFileSystem : public VfsHandler
//     {
//     public:
//         MORIX_VFS_OPEN_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
//         MORIX_VFS_PATH_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
//     };
//
// A handler's notes on how it answers an operation stand above the group lines.

#include "Runtime/Files/VfsHandler.h"

// clang-format off
// Declares one row as an override.
#define MORIX_VFS_DECLARE_OVERRIDE(Return, Name, Params) Return Name Params override;

// What every handler opens, closes and measures for itself.
#define MORIX_VFS_OPEN_OPERATIONS(Row) \
    Row(bool, Open, (VfsEntry& entry, VfsOpenMode mode, VfsOpenFlags flags)) \
    Row(bool, Close, (VfsEntry& entry)) \
    Row(uint64_t, Size, (VfsEntry& entry))

// The rest of an open file's operations (DataStreamHandler forwards them to a stream).
#define MORIX_VFS_STREAM_ACCESS_OPERATIONS(Row) \
    Row(bool, ReadAt, (VfsEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)) \
    Row(bool, Read, (VfsEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)) \
    Row(bool, WriteAt, (VfsEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten)) \
    Row(bool, Write, (VfsEntry& entry, uint64_t size, const void* data, uint64_t* bytesWritten)) \
    Row(bool, Seek, (VfsEntry& entry, int64_t offset, VfsSeekOrigin origin)) \
    Row(int64_t, Position, (VfsEntry& entry)) \
    Row(bool, SetLength, (VfsEntry& entry, uint64_t length))

// What every handler answers about the paths it serves.
#define MORIX_VFS_PATH_OPERATIONS(Row) \
    Row(bool, HandlesPath, (const char* path)) \
    Row(String, ToLocalPath, (const char* path)) \
    Row(bool, IsAbsolutePath, (const char* path)) \
    Row(void, Attach, (VfsEntry& entry)) \
    Row(void, Detach, (VfsEntry& entry)) \
    Row(const char*, Name, ()) \
    Row(bool, IsDirectory, (VfsEntry& entry)) \
    Row(bool, CreateDirectory, (VfsEntry& entry)) \
    Row(bool, Delete, (VfsEntry& entry, bool recursive)) \
    Row(bool, Enumerate, (VfsEntry& folder, VfsDirectoryList& list, bool recursive, VfsListingFilter filterFlags)) \
    Row(bool, Exists, (VfsEntry& entry))

// The node operations of the handlers that keep or reach real files and folders (the local
// disk, memory, archives, a chain of those).
#define MORIX_VFS_NODE_OPERATIONS(Row) \
    Row(bool, GetParentPath, (const char* path, String& parent)) \
    Row(const char*, GetFileName, (VfsEntry& entry)) \
    Row(bool, HasAttributeFlag4, (VfsEntry& entry)) \
    Row(bool, IsSymbolicLink, (VfsEntry& entry)) \
    Row(DateTime, GetLastWriteTime, (VfsEntry& entry)) \
    Row(bool, IsLocked, (VfsEntry& entry)) \
    Row(bool, SetAttributes, (VfsEntry& entry, uint32_t mask, uint32_t values)) \
    Row(bool, CreateFile, (VfsEntry& entry)) \
    Row(bool, DeleteRecursively, (VfsEntry& entry)) \
    Row(bool, GetRealPath, (VfsEntry& entry, VfsEntry& result)) \
    Row(bool, Lock, (VfsEntry& entry, VfsLockMode mode)) \
    Row(bool, CopyFile, (VfsEntry& source, VfsEntry& destination)) \
    Row(bool, ExistsUnlessFlag, (VfsEntry& entry, bool flag)) \
    Row(bool, Touch, (VfsEntry& entry))

// The extended info and 128-bit value, which the handlers that keep nodes of their own
// (memory, archives) answer and a chain forwards.
#define MORIX_VFS_NODE_INFO_OPERATIONS(Row) \
    Row(bool, GetExtendedInfo, (VfsEntry& entry, VfsExtendedInfo& info)) \
    Row(VfsValue128, GetValue128, (VfsEntry& entry))
// clang-format on
