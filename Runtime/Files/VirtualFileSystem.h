#pragma once
// The one virtual file system: a mount table of handlers over the default handler. A path
// is served by the most recently mounted handler that claims it, else by the default
// handler (the local disk). Start-up creates it before any file is touched and shutdown
// destroys it; GetVirtualFileSystem answers null outside that span.
//
// Any thread may resolve paths and ask questions: the mount table is guarded by a
// reader-writer lock, whose read side the lookups take and whose write side Mount and
// Unmount take; no handler operation runs under it except the path questions the lookups
// ask. The current directory and the application path are plain buffers changed only at
// start-up and shutdown.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/ReadWriteLock.h"

namespace morix
{
class ArchiveFileSystem;
class ChainFileSystem;
class LocalFileSystem;
class MemoryFileSystem;
class VfsDirectoryList;
class VfsHandler;
// Defined with the handler interface.
enum VfsListingFilter : uint32_t;

class VirtualFileSystem
{
public:
    // Main thread. Create does nothing when the instance exists already.
    static VirtualFileSystem* Create();
    static void Destroy();

    // The newest mounted handler that claims the path, else the default handler.
    VfsHandler* FindHandler(const char* path);
    // False for a null handler or one already mounted.
    bool Mount(VfsHandler* handler);
    bool Unmount(VfsHandler* handler);

    // The memory handler ("mem:/"), mounted while it has users: the first Acquire mounts
    // it, the Release that gives back the last use unmounts it. Any thread.
    MemoryFileSystem* AcquireMemoryFileSystem();
    void ReleaseMemoryFileSystem();

    // A path that a mounted handler calls absolute comes back unchanged; one that a mounted
    // local handler maps is mapped by it; otherwise the local disk's mapping: '/' paths
    // unchanged, a leading '~' replaced by the home folder, anything else joined to the
    // current directory. Never fails.
    String ToLocalPath(const char* path);
    // The path the read service opens for a path stored with streamed data ("m_StreamData"):
    // unchanged when a mounted handler calls it absolute, a mounted local handler's mapping,
    // else the default handler's (the local disk, below the player-data archive when there is
    // one).
    String ResolveStreamingPath(const char* path);
    // True when a mounted handler calls the path absolute, else the local disk's answer (it
    // begins with '/'). Nothing is looked up on disk.
    bool IsAbsolutePath(const char* path);
    // False when no handler serves the path, the handler refuses, or the path is longer
    // than an entry holds (it is refused rather than cut, since a cut path names another
    // file).
    bool Delete(const char* path, bool recursive);
    // The names the file utilities still use.
    String ResolvePath(const char* path) { return ToLocalPath(path); }
    bool IsHandledPath(const char* path) { return IsAbsolutePath(path); }
    bool DeletePath(const char* path, bool recursive) { return Delete(path, recursive); }
    // Lists the folder into the list through the handler serving it; the local disk
    // answers false and lists nothing for a folder it cannot open.
    bool EnumerateDirectory(const char* path, VfsDirectoryList& list, bool recursive, VfsListingFilter filterFlags);

    String GetCurrentDirectory() const;
    // Returns the previous value. A path longer than 1039 characters is refused (logged)
    // and the current directory kept, since a cut folder would send relative paths
    // elsewhere.
    String SetCurrentDirectory(const char* path);
    // Start-up, once: the running executable's path. A path longer than 1039 characters is
    // refused (logged) rather than cut.
    void SetApplicationPath(const char* path);
    // The stored application path; empty until start-up stores it.
    static const char* GetApplicationPathBuffer();

    // The local handler's platform folders.
    String GetApplicationPath();
    String GetApplicationFolder();
    String GetManagedFolder();
    String GetDataFolder();
    String GetExecutablePath();
    String GetCacheFolder();
    String GetUserDataFolder();
    String GetUserConfigFolder();
    String GetPlatformFolder();
    int64_t PlatformQuery();
    bool GetFreeSpace(const char* path, uint64_t& freeBytes);
    // The bytes unprivileged users may still write on the disk holding the path.
    bool GetAvailableDiskSpace(const char* path, uint64_t& bytes) { return GetFreeSpace(path, bytes); }

    // Main thread, at start-up. When the archive file exists, the paths under the mount
    // point (the data folder) are looked up among the archive's nodes before the local
    // disk: the default handler becomes a chain of the local handler and the player-data
    // archive handler, made once and kept to the end, also when the archive cannot be
    // opened ("Failed to install Player data archive: %s!"). False when the file is
    // missing (nothing changes) or could not be mounted.
    bool MountPlayerData(const String& mountPoint, const String& archivePath);

    LocalFileSystem* GetLocalHandler() const { return m_LocalHandler; }
    VfsHandler* GetDefaultHandler() const { return m_DefaultHandler; }
    // Null until MountPlayerData found an archive file.
    ArchiveFileSystem* GetPlayerDataArchiveHandler() const { return m_PlayerDataArchive; }
    // The mount lock's status word (ReadWriteLock), so tests can tell a waiting mount.
    uint64_t GetMountLockStatusForTesting() const { return m_MountLock.GetStatusForTesting(); }

    // The process's instance comes from Create; these are public for the allocation only.
    VirtualFileSystem();
    ~VirtualFileSystem();
    VirtualFileSystem(const VirtualFileSystem&) = delete;
    VirtualFileSystem& operator=(const VirtualFileSystem&) = delete;

private:
    // The local path of a path some mounted handler owns (the newest first; an absolute path
    // as it is), else the fallback's.
    String MountedLocalPath(const char* path, VfsHandler& fallback);

    VfsHandler* m_DefaultHandler;
    LocalFileSystem* m_LocalHandler;
    ArchiveFileSystem* m_PlayerDataArchive;
    // The default handler once the player data is an archive: the local handler below the
    // archive handler.
    ChainFileSystem* m_PlayerDataChain;
    MemoryFileSystem* m_MemoryHandler;
    dynamic_array<VfsHandler*> m_Mounted;
    mutable ReadWriteLock m_MountLock;
    // Taken before the mount lock; recursive.
    Mutex m_MemoryUsersMutex;
    int32_t m_MemoryUsers;
};

VirtualFileSystem* GetVirtualFileSystem();
bool HasVirtualFileSystem();
// The file system's ResolveStreamingPath; the path unchanged without a file system.
String ResolveStreamingPath(const String& storedPath);
} // namespace morix
