#pragma once
// The handler of the local disk: entry paths are operating-system paths. It is the
// default handler of the virtual file system and serves every path no mounted handler
// claims. Any thread: it keeps no state beyond the home-folder cache, which is guarded.

#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Foundation/Threads/Mutex.h"

namespace morix
{
class LocalFileSystem final : public VfsHandler
{
public:
    LocalFileSystem();
    ~LocalFileSystem() override;

    bool HandlesPath(const char* path) override;
    String ToLocalPath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void Attach(VfsEntry& entry) override;
    void Detach(VfsEntry& entry) override;
    const char* Name() override;
    bool IsDirectory(VfsEntry& entry) override;
    // A folder's items go first when recursive; a symbolic link is removed itself, never
    // what it points to.
    bool Delete(VfsEntry& entry, bool recursive) override;
    bool Enumerate(VfsEntry& folder, VfsDirectoryList& list, bool recursive, uint32_t filterFlags) override;
    bool Exists(VfsEntry& entry) override;
    bool IsLocal(const char* path) override;

    bool IsSymbolicLink(VfsEntry& entry);
    // "HOME", else the password database's entry of the user; empty when neither has one.
    String GetHomeFolder();

private:
    Mutex m_HomeFolderMutex;
    String m_HomeFolder;
};
} // namespace morix
