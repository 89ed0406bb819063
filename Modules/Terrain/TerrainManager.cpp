#include "Modules/Terrain/TerrainManager.h"

#include <algorithm>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
TerrainManager* s_TerrainManager = nullptr;
} // namespace

void TerrainManager::AddTerrain(Terrain& terrain)
{
    if (!Contains(terrain))
        m_Terrains.push_back(&terrain);
}

void TerrainManager::RemoveTerrain(Terrain& terrain)
{
    auto it = std::find(m_Terrains.begin(), m_Terrains.end(), &terrain);
    if (it != m_Terrains.end())
        m_Terrains.erase(it);
}

bool TerrainManager::Contains(const Terrain& terrain) const
{
    return std::find(m_Terrains.begin(), m_Terrains.end(), &terrain) != m_Terrains.end();
}

TerrainManager* GetTerrainManager() { return s_TerrainManager; }

void CreateTerrainManager()
{
    if (s_TerrainManager == nullptr)
        s_TerrainManager = MORIX_NEW(TerrainManager, kMemTerrain);
}

void DestroyTerrainManager()
{
    if (s_TerrainManager != nullptr)
        MORIX_DELETE(s_TerrainManager, kMemTerrain);
    s_TerrainManager = nullptr;
}
} // namespace morix
