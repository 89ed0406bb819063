#pragma once
// The prefabs the builder lists in the network manager's asset map (--network-prefab): each a
// root game object with a Transform and a NetworkView, stored in the managers' assets beside
// the game's scripts, under a GUID of its position in the list, so Network.Instantiate can
// name it on every peer.
//
// Threads: main thread only.

#include <cstddef>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"

namespace morix
{
class AssetFileWriter;
class GameObject;
struct BuilderOptions;

// Words 0x4E455450, 0, 0, position + 1: distinct for each listed prefab and ordered as listed.
GUID NetworkPrefabGUID(size_t position);

struct NetworkPrefabs
{
    std::vector<GameObject*> roots;
    dynamic_array<AssetToPrefabEntry> table;
};
// The listed prefabs, stored and mapped for the writer of the managers' file that names them.
NetworkPrefabs StoreNetworkPrefabs(const BuilderOptions& options, AssetFileWriter& managers);
void DeleteNetworkPrefabs(NetworkPrefabs& prefabs);
} // namespace morix
