#include "Runtime/Files/VirtualFileSystem.h"

#include <cstring>

#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
VirtualFileSystem* g_VirtualFileSystem = nullptr;
char g_CurrentDirectory[VfsEntry::kPathBufferSize] = {};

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
    , m_Mounted(kMemFile)
{
    m_DefaultHandler = m_LocalHandler;
}

VirtualFileSystem::~VirtualFileSystem()
{
    MORIX_DELETE(m_LocalHandler, kMemFile);
}

VfsHandler* VirtualFileSystem::FindHandler(const char* path)
{
    path = OrEmpty(path, "VirtualFileSystem::FindHandler");
    ReadLockScope lock(m_MountLock);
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

String VirtualFileSystem::ResolvePath(const char* path)
{
    path = OrEmpty(path, "VirtualFileSystem::ResolvePath");
    VfsHandler* fallback = nullptr;
    {
        ReadLockScope lock(m_MountLock);
        for (size_t i = m_Mounted.size(); i > 0; --i)
        {
            VfsHandler* handler = m_Mounted[i - 1];
            if (handler->HandlesPath(path))
                return String(path);
            if (handler->IsLocal(path))
                return handler->ToLocalPath(path);
        }
        fallback = m_DefaultHandler;
    }
    return fallback->ToLocalPath(path);
}

bool VirtualFileSystem::IsHandledPath(const char* path)
{
    path = OrEmpty(path, "VirtualFileSystem::IsHandledPath");
    VfsHandler* fallback = nullptr;
    {
        ReadLockScope lock(m_MountLock);
        for (size_t i = m_Mounted.size(); i > 0; --i)
            if (m_Mounted[i - 1]->HandlesPath(path))
                return true;
        fallback = m_DefaultHandler;
    }
    return fallback->IsAbsolutePath(path);
}

bool VirtualFileSystem::DeletePath(const char* path, bool recursive)
{
    path = OrEmpty(path, "VirtualFileSystem::DeletePath");
    if (!VfsEntry::FitsPath(path))
    {
        MORIX_LOG_ERROR("VirtualFileSystem::DeletePath: refusing a path longer than %zu characters", VfsEntry::kMaxPathLength);
        return false;
    }
    VfsEntry entry(path);
    VfsHandler* handler = entry.GetHandler();
    const bool deleted = handler != nullptr && handler->Delete(entry, recursive);
    entry.Detach();
    return deleted;
}

bool VirtualFileSystem::EnumerateDirectory(const char* path, VfsDirectoryList& list, bool recursive, uint32_t filterFlags)
{
    path = OrEmpty(path, "VirtualFileSystem::EnumerateDirectory");
    if (!VfsEntry::FitsPath(path))
    {
        MORIX_LOG_ERROR("VirtualFileSystem::EnumerateDirectory: refusing a path longer than %zu characters", VfsEntry::kMaxPathLength);
        return false;
    }
    // Bound without the backslash conversion: the handler sees the path as given.
    VfsEntry entry;
    entry.SetWithHandler(path, FindHandler(path));
    VfsHandler* handler = entry.GetHandler();
    const bool listed = handler != nullptr && handler->Enumerate(entry, list, recursive, filterFlags);
    entry.Detach();
    return listed;
}

String VirtualFileSystem::GetCurrentDirectory() const { return String(g_CurrentDirectory); }

String VirtualFileSystem::SetCurrentDirectory(const char* path)
{
    path = OrEmpty(path, "VirtualFileSystem::SetCurrentDirectory");
    String previous(g_CurrentDirectory);
    const size_t length = strnlen(path, VfsEntry::kPathBufferSize);
    if (length > VfsEntry::kMaxPathLength)
    {
        MORIX_LOG_ERROR("VirtualFileSystem::SetCurrentDirectory: refusing a path longer than %zu characters", VfsEntry::kMaxPathLength);
        return previous;
    }
    std::memcpy(g_CurrentDirectory, path, length);
    g_CurrentDirectory[length] = '\0';
    return previous;
}

VirtualFileSystem* GetVirtualFileSystem() { return g_VirtualFileSystem; }

bool HasVirtualFileSystem() { return g_VirtualFileSystem != nullptr; }
} // namespace morix
