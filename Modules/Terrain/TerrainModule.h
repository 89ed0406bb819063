#pragma once
// The "Terrain" module: its registration (the bindings, then the TerrainManager made at engine
// initialisation and removed at clean-up; TerrainManager.h) and the creation of terrain game
// objects. Its four classes (SpeedTreeWindAsset, Terrain, TerrainData, Tree) join the type
// registry under the module name "Terrain" in that order.
//
// Main thread.

namespace morix
{
class GameObject;
class TerrainData;

void RegisterTerrainModule();

// An active game object "Terrain" with a Transform and a Terrain using the terrain data (may be
// null), given a terrain collider when the terrain physics module is present.
GameObject* CreateTerrainGameObject(TerrainData* terrainData);
} // namespace morix
