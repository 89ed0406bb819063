#pragma once
// The four script methods of a tile asset the tilemap calls: "RefreshTile", "GetTileData",
// "GetTileAnimationData" and "StartUp", each with the cell, the shared ITilemap instance (its
// first field set to the calling tilemap) and a third argument.
//
// Every call gives false, silently, for asset 0, a missing object, an object that is not a
// script component or has no script object, and a class without the method ("RefreshTile" is
// searched through every base; the other three stop before TileBase). An exception is logged
// as an error with the asset's instance ID and the call's prefix, and the call gives false.
//
// The ITilemap instance is made once by its static "CreateInstance" (null when absent) and
// forgotten by ForgetTilemapScriptInstance, which runs before the scripting domain unloads.
//
// Main thread only; the scripts may call back into the tilemap.

#include "Foundation/Math/VectorInt.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Modules/Tilemap/TileData.h"

namespace morix
{
class Tilemap;

bool CallRefreshTile(InstanceID asset, Tilemap& tilemap, const Vector3Int& cell);
// The native data out when it ran.
bool CallGetTileData(InstanceID asset, Tilemap& tilemap, const Vector3Int& cell, TileData& data);
// The method's own answer; the native data out when true.
bool CallGetTileAnimationData(InstanceID asset, Tilemap& tilemap, const Vector3Int& cell, TileAnimationFrames& data);
// With the spawned game object (0: null); its own answer is not used.
bool CallStartUp(InstanceID asset, Tilemap& tilemap, const Vector3Int& cell, InstanceID spawned);

// Drops the cached ITilemap instance; the next call makes a new one.
void ForgetTilemapScriptInstance();
// Registers the forgetting hook to run before the domain unloads (once).
void RegisterTilemapScriptHooks();
void UnregisterTilemapScriptHooks();
} // namespace morix
