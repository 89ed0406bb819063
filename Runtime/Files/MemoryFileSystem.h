#pragma once
// The "Memory" handler: files and folders kept in memory. The namespace is a flat map,
// ordered byte-wise, from a lower-cased path relative to the root to a node; a folder is
// a node without data, and parents are neither required nor made, so creating "x/y/z"
// leaves "x" and "x/y" absent. Listings show each path as first spelled.
//
// A path is claimed when the root (kept without its trailing '/', "mem:" for "mem:/")
// occurs anywhere in it; its key is the text after the first occurrence with leading '/'
// skipped, one trailing '/' removed, and ASCII letters lowered. The empty key is the root
// folder, which always exists and can be neither deleted nor moved.
//
// Open files are MemoryFileStreams over the node's MemoryFileData. One writer at a time:
// a write open refuses while another writer is open and keeps new readers out until it
// closes; readers that were open before go on reading and see the writer's bytes. A copy
// shares the data with its source until either is opened for writing, which clones it
// first, so the two stay independent.
//
// Any thread: every path operation runs under the handler's recursive lock; reads and
// writes through an open file take only the data's own lock, so several files (or one
// file through several streams) are read and written in parallel.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Files/DataStreamHandler.h"
#include "Runtime/Files/DateTime.h"
#include "Runtime/Files/VfsHandlerOverrides.h"

namespace morix
{
class MemoryFileData;
class MemoryFileStream;

// Open states of a node.
enum MemoryFileNodeState : int32_t
{
    kMemoryNodeOpenForReading = 1,
    kMemoryNodeOpenForWriting = 2,
    kMemoryNodeClosed = 8,
};

// One file or folder. Allocated under "File"; owned by the map.
struct MemoryFileNode
{
    // One counted reference; null for a folder.
    MemoryFileData* data;
    // Zero when made, carried over by a move, never set otherwise.
    DateTime lastWriteTime;
    int32_t state;
    // Changed only by SetAttributes; bit 4 answers HasAttributeFlag4.
    uint32_t attributeFlags;
    // The data is shared with another node by a copy and is cloned before this node is
    // written.
    bool shared;
    // The relative path as first spelled, only when it differs from the key.
    String displayName;
    // The map's key: the lower-cased relative path.
    String key;
};

class MemoryFileSystem : public DataStreamHandler
{
public:
    // One trailing '/' of the root is dropped ("mem:/" is kept as "mem:"); the root folder
    // node is made.
    explicit MemoryFileSystem(const char* root);
    ~MemoryFileSystem() override;
    MemoryFileSystem(const MemoryFileSystem&) = delete;
    MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

    // The path's node becomes a file over the caller's memory: owned (and freed under
    // "File") when takeOwnership is set, else borrowed and never grown or freed. A missing
    // node is made; its earlier data is given back. True.
    bool CreateFileFromBuffer(const char* path, void* buffer, uint64_t size, bool takeOwnership);
    // The node of the path's key, made when absent (a folder has no data, a file gets empty
    // chunked data); an existing node is returned unchanged whatever its kind. Callers
    // outside the handler must not keep the pointer past a change of the map.
    MemoryFileNode* GetOrCreateNode(const char* path, bool isFolder);
    // Null when the path has no node. The same caution as GetOrCreateNode.
    MemoryFileNode* FindNode(const char* path);
    // The file's bytes laid out contiguously and its size; the data stays locked (and
    // alive, even if the file is deleted meanwhile) until UnlockFile is given the same path
    // and pointer back. False for no node or a folder. Between the two calls the thread may
    // use the data but no other operation of this handler, which could wait on the data.
    bool LockFile(const char* path, void** bytes, uint64_t* size);
    // False (logged) when the path and pointer do not match a LockFile still held.
    bool UnlockFile(const char* path, void* bytes);
    // The reference count of the file's data; 0 for no node or a folder.
    int32_t GetDataReferenceCount(const char* path);
    // True when only the root folder is left.
    bool IsEmpty();
    // The key a path maps to.
    String MakeKey(const char* path) const;
    const String& GetRoot() const { return m_Root; }

    // Close always answers true; the node is closed again once no other stream or copy holds
    // its data. Delete: a folder with items below it is deleted only when recursive; streams
    // open on a deleted file go on over its detached data. CopyFile: the destination shares
    // the source's data; no bytes are copied until one of the two is opened for writing;
    // refused when either is open for writing. MoveFile: a folder moves with everything below
    // it, refused when any file below it is open for writing or the destination is an
    // existing folder. Enumerate: item paths are relative to the root (prefixed with the root
    // and '/' when the folder was given in that form), not to the listed folder.
    MORIX_VFS_OPEN_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
    MORIX_VFS_PATH_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
    MORIX_VFS_NODE_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
    MORIX_VFS_NODE_INFO_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
    bool MoveFile(VfsEntry& source, VfsEntry& destination) override;
    bool IsLocal(const char* path) override;

private:
    // Under m_Mutex. The index of the key's node, or of the place it would go.
    size_t LowerBound(const String& key) const;
    MemoryFileNode* FindNodeByKey(const String& key) const;
    MemoryFileNode* GetOrCreateNodeLocked(const char* path, bool isFolder);
    // Gives back the data, frees the node and takes it out of the map.
    void EraseNodeAt(size_t index);
    static void DestroyNode(MemoryFileNode* node);
    static MemoryFileStream* StreamOf(VfsEntry& entry);

    // A LockFile not yet undone. Kept apart from the map so that UnlockFile, called while
    // the data's lock is held, never waits on the handler's lock, which other threads hold
    // while they wait on the data's.
    struct LockedFile
    {
        MemoryFileData* data; // one counted reference
        void* bytes;
        String key;
    };

    // Sorted by key (String::Less).
    dynamic_array<MemoryFileNode*> m_Nodes;
    Mutex m_Mutex;
    String m_Root;
    // Taken alone, never together with another lock.
    dynamic_array<LockedFile> m_LockedFiles;
    Mutex m_LockedFilesMutex;
};
} // namespace morix
