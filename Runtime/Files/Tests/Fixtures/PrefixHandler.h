/*
 * Gives tests a handler whose answers are fixed in advance, so they can check what the file system
 * routes to it without touching a disk. Attaching makes the handler the entry's target. Deletes
 * and listings then succeed and leave their paths in public fields, while reads, writes and folder
 * creation are refused. The two scope classes change a VirtualFileSystem in their constructors and
 * undo that in their destructors, so the file system, and the handler of a mount, must outlive
 * them.
 */
#pragma once
// A handler that serves every path beginning with its root and records what it is asked,
// standing in for the memory and archive handlers in the mount-table tests.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace morix::test
{
class PrefixHandler : public VfsHandler
{
public:
    explicit PrefixHandler(std::string root, int listedItems = 0) : m_Root(std::move(root)), m_ListedItems(listedItems) {}

    // Compares bytes only, with no separator check: a root of "mem:/a" also takes "mem:/ab".
    bool HandlesPath(const char* path) override { return std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0; }
    String ToLocalPath(const char* path) override { return String(path); }
    bool IsAbsolutePath(const char* path) override { return HandlesPath(path); }
    void Attach(VfsEntry& entry) override
    {
        ++attached;
        // The handler is its own stream too, so no separate object has to be kept for an entry.
        entry.SetHandlerAndStream(this, this);
    }
    void Detach(VfsEntry&) override { ++detached; }
    const char* Name() override { return "Prefix"; }
    // There is no stored tree: a '~' anywhere in the path makes it a folder, so a test picks the
    // kind by the name it uses.
    bool IsDirectory(VfsEntry& entry) override { return std::strchr(entry.GetPath(), '~') != nullptr; }
    bool Delete(VfsEntry& entry, bool recursive) override
    {
        deleted.push_back(entry.GetPath());
        // Paths pile up over all deletes, but this flag tells only of the latest one.
        lastDeleteRecursive = recursive;
        return true;
    }
    bool Enumerate(VfsEntry& folder, VfsDirectoryList& list, bool, VfsListingFilter) override
    {
        listedFolders.push_back(folder.GetPath());
        // Appends blank items and ignores the recursion flag and the filter. With the default of 0
        // the listing succeeds and stays empty.
        for (int i = 0; i < m_ListedItems; ++i)
            list.Append();
        return true;
    }
    bool Exists(VfsEntry&) override { return true; }
    bool CreateDirectory(VfsEntry&) override { return false; }

    // It opens nothing: every open-file operation fails.
    bool Open(VfsEntry&, VfsOpenMode, VfsOpenFlags) override { return false; }
    bool ReadAt(VfsEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(VfsEntry&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(VfsEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(VfsEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(VfsEntry&) override { return true; }
    bool Seek(VfsEntry&, int64_t, VfsSeekOrigin) override { return false; }
    int64_t Position(VfsEntry&) override { return 0; }
    bool SetLength(VfsEntry&, uint64_t) override { return false; }
    uint64_t Size(VfsEntry&) override { return 0; }

    int attached = 0;
    int detached = 0;
    std::vector<std::string> deleted;
    std::vector<std::string> listedFolders;
    bool lastDeleteRecursive = false;

private:
    std::string m_Root;
    int m_ListedItems;
};

// Mounts a handler for the length of a scope.
class ScopedMount
{
public:
    ScopedMount(VirtualFileSystem& fileSystem, VfsHandler& handler) : m_FileSystem(fileSystem), m_Handler(handler)
    {
        m_FileSystem.Mount(&m_Handler);
    }
    ~ScopedMount() { m_FileSystem.Unmount(&m_Handler); }
    // A copy would unmount the same handler a second time.
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

private:
    VirtualFileSystem& m_FileSystem;
    VfsHandler& m_Handler;
};

// Sets the file system's current folder for the length of a scope.
class ScopedCurrentDirectory
{
public:
    // The setter's return value is kept and handed back to it in the destructor, so nested scopes
    // unwind in reverse order.
    ScopedCurrentDirectory(VirtualFileSystem& fileSystem, const char* path)
        : m_FileSystem(fileSystem)
        , m_Previous(fileSystem.SetCurrentDirectory(path))
    {
    }
    ~ScopedCurrentDirectory() { m_FileSystem.SetCurrentDirectory(m_Previous.c_str()); }
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

private:
    VirtualFileSystem& m_FileSystem;
    String m_Previous;
};
} // namespace morix::test
