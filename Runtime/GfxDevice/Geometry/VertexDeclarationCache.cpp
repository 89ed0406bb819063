#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"

#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"

namespace morix
{
VertexDeclaration* VertexDeclarationCache::Get(const VertexDeclarationKey& key)
{
    // The main map changes only at merge points, when no reader runs.
    Map::const_iterator found = m_Main.find(key);
    if (found != m_Main.end())
        return found->second;
    MutexLock lock(m_Mutex);
    Map::const_iterator pending = m_Pending.find(key);
    if (pending != m_Pending.end())
        return pending->second;
    VertexDeclaration* declaration = CreateDeclaration(key);
    m_Pending.emplace(key, declaration);
    return declaration;
}

void VertexDeclarationCache::MergePending()
{
    MutexLock lock(m_Mutex);
    // A key the main map already has keeps the main map's declaration.
    for (const Map::value_type& entry : m_Pending)
        m_Main.emplace(entry.first, entry.second);
    m_Pending.clear();
}

void VertexDeclarationCache::Clear()
{
    MergePending();
    // The mesh layouts keep the declarations they were handed: none of these may be handed out
    // again once destroyed (a device made later at the same address would otherwise draw
    // through freed records). Their next request asks the device current then.
    if (!m_Main.empty())
    {
        if (MeshVertexFormatManager* manager = GetMeshVertexFormatManager())
            manager->ClearDeclarations();
    }
    for (const Map::value_type& entry : m_Main)
        DestroyDeclaration(entry.second);
    m_Main.clear();
}

size_t VertexDeclarationCache::GetPendingCount()
{
    MutexLock lock(m_Mutex);
    return m_Pending.size();
}
} // namespace morix
