#include "Runtime/Files/Caching/CachingManager.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
CachingManager::CachingManager() : m_Caches(kMemCachingManager) {}

DownloadCache* CachingManager::FindCache(int32_t handle)
{
    if (handle == 0)
        return nullptr;
    for (DownloadCache& cache : m_Caches)
        if (cache.handle == handle)
            return &cache;
    return nullptr;
}

int32_t CachingManager::AddCache(const char* path)
{
    DownloadCache cache;
    cache.handle = m_NextHandle++;
    cache.path = String(path != nullptr ? path : "");
    m_Caches.push_back(cache);
    return cache.handle;
}

bool CachingManager::RemoveCache(int32_t handle)
{
    for (size_t i = 0; i < m_Caches.size(); ++i)
    {
        if (m_Caches[i].handle != handle)
            continue;
        m_Caches.erase(m_Caches.begin() + static_cast<ptrdiff_t>(i));
        return true;
    }
    return false;
}

CachingManager& GetCachingManager()
{
    static CachingManager* s_Manager = MORIX_NEW(CachingManager, kMemCachingManager);
    return *s_Manager;
}
} // namespace morix
