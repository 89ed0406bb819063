#pragma once
// The "Archive" handler: the nodes of mounted archives readable as ordinary, read-only
// files. Several archives mount into one instance; their directories merge into one map
// from full node path (the archive's node prefix followed by the node's path) to node, and
// a node of an archive mounted later hides one of the same full path from an earlier
// archive. Removing an archive erases the full path of each of its nodes from the map,
// whichever archive the entry then pointed to.
//
// A path is looked up after its handler prefix is stripped: the mount path, else the
// folder of the first mounted archive file it begins with, then one '/'. Keys compare
// exactly (case-sensitive, byte-wise). Nodes whose path could name something outside the
// archive's own tree (a ".." component, a leading '/', a backslash) are left out of the
// map with a logged error.
//
// Opening a node gives an ArchiveNodeStream in the entry's file state; it keeps its reader
// alive and its file open until closed, so reads go on after the archive is unmounted.
// Archives held in memory are mounted through a private memory file system whose files
// are named "memarchive%u", numbered from 0 in mount order.
//
// Any thread: one lock serialises mounting, unmounting, prefix tests, lookups, opening and
// listing; reads through open node streams take no handler lock, so many nodes of one
// archive are read in parallel. Destroy the handler only after every node opened through
// it is closed.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/StringHashMap.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/DataStreamHandler.h"
#include "Runtime/Files/VfsHandlerOverrides.h"

namespace morix
{
class ArchiveNodeStream;
class ArchiveReader;
class MemoryFileSystem;
class VfsDirectoryList;
struct ArchiveNodeMap;

// A node of a mounted archive and the reader that serves it.
struct ArchiveNodeLocation
{
    ArchiveReader* reader;
    const ArchiveNode* node;
};

class ArchiveFileSystem final : public DataStreamHandler
{
public:
    // One trailing '/' of the mount path is dropped.
    ArchiveFileSystem(MemoryLabel label, const char* mountPath);
    // Releases the readers it opened itself (file and memory archives); readers given to
    // AddArchive stay with whoever added them.
    ~ArchiveFileSystem() override;
    ArchiveFileSystem(const ArchiveFileSystem&) = delete;
    ArchiveFileSystem& operator=(const ArchiveFileSystem&) = delete;

    // Opens the archive file, loads its directory and enters its nodes under the node prefix
    // (null: none). False when it cannot be opened or its directory not read (the reader
    // logs) or the path is mounted already. The archive's file stays closed until a node is
    // opened.
    bool MountArchive(const char* archivePath, const char* nodePrefix);
    // True when the path was mounted. Node streams still open keep the reader alive.
    bool UnmountArchive(const char* archivePath);
    // Enters the nodes of an opened reader, with the node prefix the reader carries; the
    // caller keeps its reference. A reader mounted already has its nodes entered again and
    // is not listed twice. The directory is loaded first (the reader's file is opened for
    // that when needed); false for a null reader or one whose directory cannot be loaded,
    // and then nothing is entered.
    bool AddArchive(ArchiveReader* reader);
    // Takes the reader's nodes out; nothing when it is not mounted. The reader is not
    // released. True (false for a null reader).
    bool RemoveArchive(ArchiveReader* reader);
    // Mounts an archive held in memory as the memory file "memarchive%u"; with
    // takeOwnership the memory (allocated under "File") is the file's from then on, and it
    // is freed when the archive is unmounted, when the mount fails, or with the handler.
    // False when the archive cannot be opened, its directory cannot be loaded, or the
    // address is mounted already (then the memory stays the caller's).
    bool MountMemoryArchive(void* address, uint64_t size, bool takeOwnership);
    // True when the address was mounted; its memory file is deleted.
    bool UnmountMemoryArchive(const void* address);
    bool HasArchives();
    // The node of a path (handler prefix stripped, then an exact lookup), or {null, null}.
    // The pointers stay valid while that archive stays mounted: callers that may race an
    // unmount open the node instead.
    ArchiveNodeLocation FindNode(const char* path);
    // The rest of the path once the mount path or the folder of a mounted archive file, and
    // then one '/', are dropped: a position inside the path.
    const char* StripMountPrefix(const char* path);

    const String& GetMountPath() const { return m_MountPath; }
    // The private home of the memory archives' files; null before the first one.
    MemoryFileSystem* GetMemoryFileSystem() const { return m_MemoryFileSystem; }
    MemoryLabel GetMemoryLabel() const { return m_Label; }

    // Open: only mode 0 (read) opens; a path without a node fails with the error untouched.
    // Close: false when nothing is open. Size: the open node's size, else the size of the
    // path's node (0 when none).
    MORIX_VFS_OPEN_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
    // HandlesPath: the path begins with the mount path or with the folder of a mounted
    // archive. Enumerate: the nodes below the folder (handler prefix stripped), only its
    // direct children unless recursive. Item paths are the full node paths, behind the
    // archive's folder (or the mount path for an archive without one) when the folder was
    // given in a form this handler calls absolute. False when the map has nothing at or after
    // the folder. GetParentPath: the parent path, true when a node exists for it.
    // GetFileName: the entry's whole path. Every changing operation fails, leaving the error
    // as it was.
    MORIX_VFS_PATH_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
    MORIX_VFS_NODE_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
    MORIX_VFS_NODE_INFO_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)

private:
    static ArchiveNodeStream* NodeStreamOf(VfsEntry& entry);
    struct MemoryArchive
    {
        const void* address;
        uint32_t number;
        // Null while its mount is under way.
        ArchiveReader* reader;
    };

    // The following run under m_Mutex.
    const char* StripMountPrefixLocked(const char* path) const;
    bool FindNodeLocked(const char* path, ArchiveNodeLocation& location) const;
    bool HasPrefixLocked(const char* path) const;
    void AddArchiveLocked(ArchiveReader* reader, const char* ownPath);
    void RemoveArchiveLocked(ArchiveReader* reader);
    size_t FindMemoryArchive(const void* address) const;
    String MemoryArchiveName(uint32_t number) const;

    MemoryLabel m_Label;
    String m_MountPath;
    dynamic_array<ArchiveReader*> m_Readers;
    StringHashMap<ArchiveReader*> m_MountedPaths;
    dynamic_array<MemoryArchive> m_MemoryArchives;
    mutable Mutex m_Mutex;
    ArchiveNodeMap* m_NodeMap;
    MemoryFileSystem* m_MemoryFileSystem;
    uint32_t m_MemoryArchiveCounter;
};

// Lists, in directory order, the nodes of one directory whose path begins with the prefix,
// each as a file named by its path: with filter flag 8 none; with 0x20 those whose last
// component begins with '.', is "cvs" in any case or ends with '~' are left out; with
// 0x40 those ending with ".tmp" in any case. True unless the list could not grow.
bool ListArchiveNodes(const ArchiveDirectory& directory, const char* prefix, VfsDirectoryList& list, VfsListingFilter filterFlags);
// The node with exactly that path, or null.
const ArchiveNode* FindArchiveNodeByPath(const ArchiveDirectory& directory, const char* path);
} // namespace morix
