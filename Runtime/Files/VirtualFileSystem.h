#pragma once
// The one virtual file system: a mount table of handlers over the default handler. A path
// is served by the most recently mounted handler that claims it, else by the default
// handler (the local disk). Start-up creates it before any file is touched and shutdown
// destroys it; GetVirtualFileSystem answers null outside that span.
//
// Any thread may resolve paths and ask questions: the mount table is guarded by a
// reader-writer lock, whose read side the lookups take and whose write side Mount and
// Unmount take. The current directory is a plain buffer changed only at start-up and
// shutdown.

#include <cstdint>

#include "Runtime/Files/ReadWriteLock.h"
#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
class LocalFileSystem;
class VfsDirectoryList;
class VfsHandler;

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

    // A path that a mounted handler serves comes back unchanged; otherwise the default
    // handler's translation: '/' paths unchanged, a leading '~' replaced by the home
    // folder, anything else joined to the current directory. Never fails.
    String ResolvePath(const char* path);
    // True when a mounted handler serves the path or the default handler accepts it (the
    // local disk: it begins with '/'). Nothing is looked up on disk.
    bool IsHandledPath(const char* path);
    // False when no handler serves the path, the handler refuses, or the path is longer
    // than an entry holds (it is refused rather than cut).
    bool DeletePath(const char* path, bool recursive);
    // Lists the folder into the list through the handler serving it; the local disk
    // answers false and lists nothing for a folder it cannot open.
    bool EnumerateDirectory(const char* path, VfsDirectoryList& list, bool recursive, uint32_t filterFlags);

    String GetCurrentDirectory() const;
    // Returns the previous value. A path longer than 1039 characters is refused (logged)
    // and the current directory kept, since a cut folder would send relative paths
    // elsewhere.
    String SetCurrentDirectory(const char* path);

    LocalFileSystem* GetLocalHandler() const { return m_LocalHandler; }
    VfsHandler* GetDefaultHandler() const { return m_DefaultHandler; }

    // The process's instance comes from Create; these are public for the allocation only.
    VirtualFileSystem();
    ~VirtualFileSystem();
    VirtualFileSystem(const VirtualFileSystem&) = delete;
    VirtualFileSystem& operator=(const VirtualFileSystem&) = delete;

private:
    VfsHandler* m_DefaultHandler;
    LocalFileSystem* m_LocalHandler;
    dynamic_array<VfsHandler*> m_Mounted;
    mutable ReadWriteLock m_MountLock;
};

VirtualFileSystem* GetVirtualFileSystem();
bool HasVirtualFileSystem();
} // namespace morix
