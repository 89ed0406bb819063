/*
 * Binds path strings to the handlers that serve them and forwards file work to those handlers. A
 * lookup walks the mount table from the newest entry to the oldest under the read lock and falls
 * back to a default handler, which is the local disk until player data is mounted as an archive.
 * Operations such as Delete then wrap the path in a VfsEntry, call its handler with the mount lock
 * released, and detach the entry before returning. One global instance, made by Create and ended
 * by Destroy, owns the built-in handlers, while the current directory and application path sit in
 * buffers outside it.
 */
#include "Runtime/Files/VirtualFileSystem.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/ChainFileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsHandler.h"

namespace morix
{
namespace
{
VirtualFileSystem* g_VirtualFileSystem = nullptr;
// Static storage starts zeroed, so both paths read as empty strings until their setters run.
char g_CurrentDirectory[VfsEntry::kPathBufferSize] = {};
char g_ApplicationPath[VfsEntry::kPathBufferSize] = {};

// Turns a null path into "" and logs the calling function's name, so the code after it can measure
// and compare the string without its own null check.
const char* OrEmpty(const char* path, const char* function)
{
    if (path == nullptr)
    {
        MORIX_LOG_ERROR("%s: null path taken as empty", function);
        return "";
    }
    return path;
}
} // namespace

VirtualFileSystem* VirtualFileSystem::Create()
{
    if (g_VirtualFileSystem == nullptr)
        g_VirtualFileSystem = MORIX_NEW(VirtualFileSystem, kMemFile);
    return g_VirtualFileSystem;
}

void VirtualFileSystem::Destroy()
{
    MORIX_DELETE(g_VirtualFileSystem, kMemFile);
    g_VirtualFileSystem = nullptr;
}

VirtualFileSystem::VirtualFileSystem()
    : m_DefaultHandler(nullptr)
    , m_LocalHandler(MORIX_NEW(LocalFileSystem, kMemFile))
    , m_PlayerDataArchive(nullptr)
    , m_PlayerDataChain(nullptr)
    , m_MemoryHandler(MORIX_NEW(MemoryFileSystem, kMemFile, "mem:/"))
    , m_Mounted(kMemFile)
    , m_MemoryUsers(0)
{
    // Set here rather than in the initialiser list because m_DefaultHandler is declared before
    // m_LocalHandler, and members are initialised in declaration order: the local handler does not
    // exist yet at that point.
    m_DefaultHandler = m_LocalHandler;
}

VirtualFileSystem::~VirtualFileSystem()
{
    // The archive handler first: its readers' files were opened through the chain and are
    // closed through it.
    MORIX_DELETE(m_PlayerDataArchive, kMemFile);
    MORIX_DELETE(m_PlayerDataChain, kMemFile);
    // Only handlers created by this class are deleted. Others in m_Mounted are borrowed pointers
    // and stay with whoever mounted them.
    MORIX_DELETE(m_MemoryHandler, kMemFile);
    MORIX_DELETE(m_LocalHandler, kMemFile);
}

bool VirtualFileSystem::MountPlayerData(const String& mountPoint, const String& archivePath)
{
    VfsEntry entry(archivePath.c_str());
    VfsHandler* handler = entry.GetHandler();
    // Checked before anything is installed, so a missing archive file leaves the default handler
    // as it was.
    if (handler == nullptr || !handler->Exists(entry))
    {
        entry.Detach();
        return false;
    }
    LogPrintf("Loading player data from %s\n", archivePath.c_str());

    ArchiveFileSystem* archive = nullptr;
    {
        // The write lock covers only the switch of the default handler, which FindHandler reads
        // under the read side. MountArchive is called after the release, because a path lookup
        // made while this lock was held would wait on it.
        WriteLockScope lock(m_MountLock);
        // Handler and chain are made on the first successful check only. A later call adds its
        // archive to the same handler, and its mountPoint is not used.
        if (m_PlayerDataArchive == nullptr)
        {
            m_PlayerDataArchive = MORIX_NEW(ArchiveFileSystem, kMemFile, kMemFile, mountPoint.c_str());
            m_PlayerDataChain = MORIX_NEW(ChainFileSystem, kMemFile);
            m_PlayerDataChain->AddHandler(m_LocalHandler);
            m_PlayerDataChain->AddHandler(m_PlayerDataArchive);
            m_DefaultHandler = m_PlayerDataChain;
        }
        archive = m_PlayerDataArchive;
    }

    const bool mounted = archive->MountArchive(archivePath.c_str(), nullptr);
    if (!mounted)
        LogPrintf("Failed to install Player data archive: %s!\n", archivePath.c_str());
    entry.Detach();
    return mounted;
}

VfsHandler* VirtualFileSystem::FindHandler(const char* path)
{
    path = OrEmpty(path, "VirtualFileSystem::FindHandler");
    ReadLockScope lock(m_MountLock);
    // Counts down from size() and indexes with i - 1 because size_t cannot go below zero: three
    // handlers are asked as 2, 1, 0, and an empty table skips the loop.
    for (size_t i = m_Mounted.size(); i > 0; --i)
        if (m_Mounted[i - 1]->HandlesPath(path))
            return m_Mounted[i - 1];
    return m_DefaultHandler;
}

bool VirtualFileSystem::Mount(VfsHandler* handler)
{
    if (handler == nullptr)
        return false;
    WriteLockScope lock(m_MountLock);
    // Refusing duplicates lets Unmount stop at its first match and know the handler is gone from
    // the table.
    for (VfsHandler* mounted : m_Mounted)
        if (mounted == handler)
            return false;
    m_Mounted.push_back(handler);
    return true;
}

bool VirtualFileSystem::Unmount(VfsHandler* handler)
{
    WriteLockScope lock(m_MountLock);
    for (size_t i = 0; i < m_Mounted.size(); ++i)
    {
        if (m_Mounted[i] == handler)
        {
            m_Mounted.erase(m_Mounted.begin() + i);
            return true;
        }
    }
    return false;
}

MemoryFileSystem* VirtualFileSystem::AcquireMemoryFileSystem()
{
    MutexLock guard(m_MemoryUsersMutex);
    // Tests the count before the increment: 0 becomes 1 and mounts, 1 becomes 2 and does not. The
    // mutex stays held through Mount, so the count and the table change together for other users.
    if (m_MemoryUsers++ <= 0)
        Mount(m_MemoryHandler);
    return m_MemoryHandler;
}

void VirtualFileSystem::ReleaseMemoryFileSystem()
{
    MutexLock guard(m_MemoryUsersMutex);
    // A release without a use would let the next acquire count from below zero and leave
    // the handler mounted after its last user.
    if (m_MemoryUsers <= 0)
    {
        MORIX_LOG_ERROR("VirtualFileSystem::ReleaseMemoryFileSystem: the memory file system has no user to release");
        return;
    }
    // Mirrors the acquire: going from 2 to 1 keeps the handler mounted, going from 1 to 0 unmounts
    // it.
    if (m_MemoryUsers-- == 1)
        Unmount(m_MemoryHandler);
}

String VirtualFileSystem::MountedLocalPath(const char* path, VfsHandler& fallback)
{
    {
        ReadLockScope lock(m_MountLock);
        for (size_t i = m_Mounted.size(); i > 0; --i)
        {
            VfsHandler* handler = m_Mounted[i - 1];
            // Both questions go to one handler before the next older one is asked, so a newer
            // handler's local mapping wins over an older handler's claim that the path is
            // absolute.
            if (handler->IsAbsolutePath(path))
                return String(path);
            if (handler->IsLocal(path))
                return handler->ToLocalPath(path);
        }
    }
    // Reached with the read lock already released, when no mounted handler claimed the path.
    return fallback.ToLocalPath(path);
}

String VirtualFileSystem::ToLocalPath(const char* path)
{
    return MountedLocalPath(OrEmpty(path, "VirtualFileSystem::ToLocalPath"), *m_LocalHandler);
}

String VirtualFileSystem::ResolveStreamingPath(const char* path)
{
    return MountedLocalPath(OrEmpty(path, "VirtualFileSystem::ResolveStreamingPath"), *m_DefaultHandler);
}

bool VirtualFileSystem::IsAbsolutePath(const char* path)
{
    path = OrEmpty(path, "VirtualFileSystem::IsAbsolutePath");
    {
        ReadLockScope lock(m_MountLock);
        // One yes settles the answer; a no only passes the question on to the next older handler.
        for (size_t i = m_Mounted.size(); i > 0; --i)
            if (m_Mounted[i - 1]->IsAbsolutePath(path))
                return true;
    }
    return m_LocalHandler->IsAbsolutePath(path);
}

bool VirtualFileSystem::Delete(const char* path, bool recursive)
{
    path = OrEmpty(path, "VirtualFileSystem::Delete");
    if (!VfsEntry::FitsPath(path))
    {
        MORIX_LOG_ERROR("VirtualFileSystem::Delete: refusing a path longer than %zu characters", VfsEntry::kMaxPathLength);
        return false;
    }
    VfsEntry entry(path);
    VfsHandler* handler = entry.GetHandler();
    // The result is kept in a variable so that Detach runs on success, on refusal and when there
    // is no handler.
    const bool deleted = handler != nullptr && handler->Delete(entry, recursive);
    entry.Detach();
    return deleted;
}

bool VirtualFileSystem::EnumerateDirectory(const char* path, VfsDirectoryList& list, bool recursive, VfsListingFilter filterFlags)
{
    path = OrEmpty(path, "VirtualFileSystem::EnumerateDirectory");
    if (!VfsEntry::FitsPath(path))
    {
        MORIX_LOG_ERROR("VirtualFileSystem::EnumerateDirectory: refusing a path longer than %zu characters", VfsEntry::kMaxPathLength);
        return false;
    }
    // Bound without the backslash conversion: the handler sees the path as given.
    VfsEntry entry;
    // FindHandler releases the mount lock before returning, so even a long recursive listing does
    // not hold up Mount or Unmount.
    entry.SetWithHandler(path, FindHandler(path));
    VfsHandler* handler = entry.GetHandler();
    const bool listed = handler != nullptr && handler->Enumerate(entry, list, recursive, filterFlags);
    entry.Detach();
    return listed;
}

// Returns a copy, so a later SetCurrentDirectory does not change the caller's string.
String VirtualFileSystem::GetCurrentDirectory() const { return String(g_CurrentDirectory); }

String VirtualFileSystem::SetCurrentDirectory(const char* path)
{
    path = OrEmpty(path, "VirtualFileSystem::SetCurrentDirectory");
    // Copied before the buffer is overwritten; taken later, it would hold the new directory.
    String previous(g_CurrentDirectory);
    // The scan stops at the buffer size, which is enough to tell that a path is too long without
    // reading all of it. A null path has become "" by now, giving length 0, which clears the
    // directory.
    const size_t length = strnlen(path, VfsEntry::kPathBufferSize);
    if (length > VfsEntry::kMaxPathLength)
    {
        MORIX_LOG_ERROR("VirtualFileSystem::SetCurrentDirectory: refusing a path longer than %zu characters", VfsEntry::kMaxPathLength);
        return previous;
    }
    std::memcpy(g_CurrentDirectory, path, length);
    // The copy leaves out the terminator, so it is written here: "/data" copies five bytes and
    // puts the zero at index 5.
    g_CurrentDirectory[length] = '\0';
    return previous;
}

void VirtualFileSystem::SetApplicationPath(const char* path)
{
    path = OrEmpty(path, "VirtualFileSystem::SetApplicationPath");
    const size_t length = strnlen(path, VfsEntry::kPathBufferSize);
    // A refused path leaves the stored one untouched, and the log is the only sign, since nothing
    // is returned.
    if (length > VfsEntry::kMaxPathLength)
    {
        MORIX_LOG_ERROR("VirtualFileSystem::SetApplicationPath: refusing a path longer than %zu characters", VfsEntry::kMaxPathLength);
        return;
    }
    std::memcpy(g_ApplicationPath, path, length);
    g_ApplicationPath[length] = '\0';
}

// Hands out the live buffer, not a copy: a later SetApplicationPath changes the text behind this
// pointer.
const char* VirtualFileSystem::GetApplicationPathBuffer() { return g_ApplicationPath; }

String VirtualFileSystem::GetApplicationPath() { return m_LocalHandler->GetApplicationPath(); }

String VirtualFileSystem::GetApplicationFolder() { return m_LocalHandler->GetApplicationFolder(); }

String VirtualFileSystem::GetManagedFolder() { return m_LocalHandler->GetManagedFolder(); }

String VirtualFileSystem::GetDataFolder() { return m_LocalHandler->GetDataFolder(); }

String VirtualFileSystem::GetExecutablePath() { return m_LocalHandler->GetExecutablePath(); }

String VirtualFileSystem::GetCacheFolder() { return m_LocalHandler->GetCacheFolder(); }

String VirtualFileSystem::GetUserDataFolder() { return m_LocalHandler->GetUserDataFolder(); }

String VirtualFileSystem::GetUserConfigFolder() { return m_LocalHandler->GetUserConfigFolder(); }

String VirtualFileSystem::GetPlatformFolder() { return m_LocalHandler->GetPlatformFolder(); }

int64_t VirtualFileSystem::PlatformQuery() { return m_LocalHandler->PlatformQuery(); }

// The path goes to the local handler as given, without the null replacement or the mount table
// lookup used above.
bool VirtualFileSystem::GetFreeSpace(const char* path, uint64_t& freeBytes) { return m_LocalHandler->GetFreeSpace(path, freeBytes); }

VirtualFileSystem* GetVirtualFileSystem() { return g_VirtualFileSystem; }

bool HasVirtualFileSystem() { return g_VirtualFileSystem != nullptr; }

String ResolveStreamingPath(const String& storedPath)
{
    VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    return fileSystem != nullptr ? fileSystem->ResolveStreamingPath(storedPath.c_str()) : storedPath;
}
} // namespace morix
