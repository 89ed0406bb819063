#pragma once
// The "ArchiveRedirect" handler that owns the path space beginning with its prefix
// ("archive:/" for the process's instance). It serves no file itself: binding a path to it
// hands the entry on to the handler that really serves it. A path whose part after the
// prefix is a key of the redirect table is bound to the target path (and its handler);
// any other path goes to the handler's own ArchiveFileSystem, into which loaded archives
// are mounted, or to the local disk while there is none. Keys compare exactly.
//
// The handler mounts itself in the virtual file system with the first archive or
// redirect, and unmounts itself once it has no redirect left and its archive file system
// has no archive.
//
// Threads: mounting archives may happen on any thread (the archive file system has its
// own lock); the redirect table has no lock, so a caller that changes redirects while
// other threads bind "archive:/" paths brings a lock of its own. The process's instance is
// made by the first GetArchiveRedirectFileSystem, which must not race another call.

#include <cstdint>

#include "Foundation/Containers/StringHashMap.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Files/VfsHandlerOverrides.h"

namespace morix
{
class ArchiveFileSystem;
class ArchiveReader;

class ArchiveRedirectFileSystem final : public VfsHandler
{
public:
    // A target redirected back into this handler is followed again, at most this many
    // times; a longer chain (a cycle) binds the entry to nothing.
    static constexpr int kMaxRedirectHops = 16;

    ArchiveRedirectFileSystem(MemoryLabel label, const char* prefix);
    // Destroys the archive file system (releasing its readers) and the table. A handler
    // still mounted is taken out of the virtual file system first, so the mount table
    // never holds a handler that is gone.
    ~ArchiveRedirectFileSystem() override;
    ArchiveRedirectFileSystem(const ArchiveRedirectFileSystem&) = delete;
    ArchiveRedirectFileSystem& operator=(const ArchiveRedirectFileSystem&) = delete;

    // Adds an opened reader to the archive file system (made on first use); the caller
    // keeps its reference. A false result unmounts the handler when nothing else keeps it.
    bool MountArchive(ArchiveReader* reader);
    void UnmountArchive(ArchiveReader* reader);
    // The same for an archive file, opened and owned by the archive file system.
    bool MountArchiveFile(const char* archivePath);
    void UnmountArchiveFile(const char* archivePath);
    // The path (the prefix stripped) is bound to the target from now on; an existing
    // redirect of the same key is replaced.
    void AddRedirect(const char* path, const char* target);
    // Removes the key's redirect when there is one, then unmounts when unused.
    void RemoveRedirect(const char* path);
    void EnsureMounted();
    // Unmounts when mounted, without redirects, and with an archive file system that has no
    // archive; a handler that never had an archive file system stays mounted.
    void UnmountIfUnused();

    bool IsMounted() const { return m_Mounted; }
    const String& GetPrefix() const { return m_Prefix; }
    // Null before the first archive mount.
    ArchiveFileSystem* GetArchiveFileSystem() const { return m_ArchiveFileSystem; }
    size_t GetRedirectCount() const { return m_Redirects.size(); }

    // No entry stays bound to this handler, so its open-file operations answer false (0).
    MORIX_VFS_OPEN_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
    MORIX_VFS_STREAM_ACCESS_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
    // HandlesPath: the path begins with the prefix. ToLocalPath: a path under the prefix
    // unchanged; any other joined to the prefix. Attach hands the entry to the redirect
    // target's handler, else to the archive file system, else to the local handler.
    MORIX_VFS_PATH_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)

private:
    // The part of the path after the prefix and the '/' that follow it; the whole path
    // when it does not begin with the prefix.
    const char* StripPrefix(const char* path) const;
    void EnsureArchiveFileSystem();

    StringHashMap<String> m_Redirects;
    ArchiveFileSystem* m_ArchiveFileSystem;
    String m_Prefix;
    bool m_Mounted;
    MemoryLabel m_Label;
};

// The process's one instance (prefix "archive:/", label "File"), made on the first call
// and destroyed by the start-up registry's clean-up.
ArchiveRedirectFileSystem* GetArchiveRedirectFileSystem();
} // namespace morix
