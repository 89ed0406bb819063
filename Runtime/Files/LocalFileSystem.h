#pragma once
// The handler of the local disk: entry paths are operating-system paths. It is the
// default handler of the virtual file system and serves every path no mounted handler
// claims. Attaching an entry rewrites its path's letter case to the names found on disk,
// so data laid out with another letter case is still found on a case-sensitive disk; this
// costs one status query per path component spelled as on disk, and a directory scan for
// each other one (a few folders' names are kept while the folder's change time stands, so a
// name a settled folder lacks costs a status query of the folder instead).
//
// Any thread: the handler works on its entries and the operating system only; the
// home-folder cache and the kept user folders are guarded.

#include <cstdint>

#include "Foundation/Threads/Mutex.h"
#include "Runtime/Files/VfsHandlerOverrides.h"

namespace morix
{
class LocalFileSystem final : public VfsHandler
{
public:
    LocalFileSystem();
    ~LocalFileSystem() override;

    // The entry code of a system error number (errno).
    static VfsErrorCode ErrorCodeFromSystemError(int systemError);

    // The path with each component spelled as the disk spells it: every component is
    // looked up in the folder resolved so far (the working directory for a relative path);
    // runs of '/' become one and trailing '/' are dropped. From the first component that is
    // not found (or whose folder cannot be read) on, the rest is kept as given. A name
    // spelled exactly as asked wins over other spellings; otherwise the first name in
    // directory order that matches ignoring ASCII case.
    static String ResolvePathCase(const char* path);

    // Open-file operations. The file state is a heap record holding the descriptor, made by
    // Open also when the open fails (descriptor -1) and freed by Close. Read: one read of up
    // to size bytes; at the end of the file false with 0 bytes. Write: one write, the count
    // may be short. Seek from the end: end + offset. SetLength works on the entry's path, not
    // its descriptor.
    MORIX_VFS_OPEN_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
    MORIX_VFS_STREAM_ACCESS_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)

    // Paths. ToLocalPath: '/' paths unchanged, a leading '~' replaced by the home folder,
    // anything else joined to the virtual file system's current directory. Attach rewrites
    // the entry's path with ResolvePathCase. Delete: a folder's items go first when
    // recursive; a symbolic link is removed itself, never what it points to. Exists: links
    // followed.
    MORIX_VFS_PATH_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)

    // Nodes. GetParentPath: backslashes count as '/'; trailing separators are ignored. False
    // for a path without a '/' and for one made of separators only; "/a" gives an empty
    // parent and true. GetFileName: after the last '/', else after the last backslash, else
    // the whole path. IsSymbolicLink: the path itself, links not followed. IsLocked: a file
    // another descriptor holds locked (or that cannot be opened for reading); for a folder,
    // any file below it. SetAttributes: accepted and ignored. DeleteRecursively declines:
    // recursive deletion is Delete(entry, true). GetRealPath: the result entry is bound to the
    // canonical absolute path. Lock: an advisory whole-file lock (VfsLockMode), never waiting;
    // shared or exclusive opens the file read-write first when it is not open (creating it
    // when missing) and closes it again when the lock cannot be had; unlocking closes the
    // file. CopyFile: every byte is written (short writes are continued); the destination is
    // created or truncated.
    MORIX_VFS_NODE_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
    // The path itself readable and its owner-write bit clear.
    bool IsReadOnly(VfsEntry& entry) override;
    // Read-only clears the write bits of owner, group and others; writable sets the
    // owner's.
    bool SetReadOnly(VfsEntry& entry, bool readOnly) override;
    // One rename; the source entry holds the error code (kVfsErrorDifferentDevices across
    // devices, so the caller can copy instead).
    bool MoveFile(VfsEntry& source, VfsEntry& destination) override;
    bool IsLocal(const char* path) override;

    // Platform folders.
    // As stored by VirtualFileSystem::SetApplicationPath.
    virtual String GetApplicationPath();
    virtual String GetApplicationFolder();
    // The data folder joined with "Managed".
    virtual String GetManagedFolder();
    // The folder start-up names with SetDataFolder; until then the application folder
    // joined with "Data".
    virtual String GetDataFolder();
    virtual String GetExecutablePath();
    // "XDG_CACHE_HOME" or ~/.cache, with "morix3d".
    virtual String GetCacheFolder();
    // "XDG_DATA_HOME" or ~/.local/share, with "morix3d".
    virtual String GetUserDataFolder();
    // "XDG_CONFIG_HOME" or ~/.config, with "morix3d".
    virtual String GetUserConfigFolder();
    virtual String GetPlatformFolder();
    virtual int64_t PlatformQuery();
    // Bytes available to unprivileged users on the path's file system; false (and the
    // output unchanged) when its statistics cannot be read.
    virtual bool GetFreeSpace(const char* path, uint64_t& freeBytes);

    // Start-up, main thread: the player data folder it has found.
    static void SetDataFolder(const char* folder);

    // The user-folder rule: the variable's value joined with "morix3d" when it is set;
    // else the home folder ("HOME") joined with the default folder, and with "morix3d"
    // when addProductFolder is set; empty (logged) when "HOME" is unset too.
    static String GetXdgUserFolder(const char* variable, const char* defaultFolder, bool addProductFolder);

    // "HOME", else the password database's entry of the user; empty when neither has one.
    String GetHomeFolder();

private:
    // The descriptor of the entry's open file; -1 without one.
    static int Descriptor(const VfsEntry& entry);

    Mutex m_HomeFolderMutex;
    String m_HomeFolder;
};
} // namespace morix
