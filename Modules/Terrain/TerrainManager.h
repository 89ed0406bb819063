#pragma once
// TerrainManager: the enabled Terrain components in order of addition (each once), which the
// per-camera terrain pass walks and the module's operations answer from. One instance exists
// between the module's initialisation and its clean-up (GetTerrainManager).
//
// Main thread.

#include <cstddef>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class Terrain;

class TerrainManager
{
public:
    TerrainManager() = default;
    TerrainManager(const TerrainManager&) = delete;
    TerrainManager& operator=(const TerrainManager&) = delete;

    // A terrain already listed is not added again; one not listed is not removed.
    void AddTerrain(Terrain& terrain);
    void RemoveTerrain(Terrain& terrain);
    bool Contains(const Terrain& terrain) const;
    const dynamic_array<Terrain*>& GetTerrains() const { return m_Terrains; }
    // The first terrain, or null for an empty list.
    Terrain* GetFirstTerrain() const { return m_Terrains.empty() ? nullptr : m_Terrains[0]; }

private:
    dynamic_array<Terrain*> m_Terrains{kMemRenderer};
};

// The module's manager (null outside the module's lifetime).
TerrainManager* GetTerrainManager();
void CreateTerrainManager();
void DestroyTerrainManager();
} // namespace morix
