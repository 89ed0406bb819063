#pragma once
// The "Terrain" module: its registration (the module interface made at engine initialisation and
// removed at clean-up) and the creation of terrain game objects.
//
// Main thread.

namespace morix
{
class GameObject;
class TerrainData;

void RegisterTerrainModule();
void CreateTerrainInterface();
void DestroyTerrainInterface();

// A game object "Terrain" that uses the terrain data, given a terrain collider when the terrain
// physics module is present.
GameObject* CreateTerrainGameObject(TerrainData* terrainData);
} // namespace morix
