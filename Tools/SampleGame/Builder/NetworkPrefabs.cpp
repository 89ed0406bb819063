/*
 * Builds each listed prefab in memory, stores it among the managers' assets, and returns the live
 * roots with the table that pairs them with their GUIDs. The table and the writer's mapping both
 * refer to those roots, so DeleteNetworkPrefabs belongs after the managers' file is written.
 */
#include "Tools/SampleGame/Builder/NetworkPrefabs.h"

#include <string>

#include "Runtime/SceneContent/GameManagers/GlobalGameManagers.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/SampleGame/Builder/BuilderOptions.h"
#include "Tools/SampleGame/Builder/BuilderSupport.h"

namespace morix
{
// Position 0 ends in word 1 and position 2 in word 3, so reordering the list changes which prefab
// a GUID names.
GUID NetworkPrefabGUID(size_t position) { return GUID(0x4E455450u, 0u, 0u, static_cast<uint32_t>(position + 1)); }

NetworkPrefabs StoreNetworkPrefabs(const BuilderOptions& options, AssetFileWriter& managers)
{
    NetworkPrefabs prefabs;
    for (size_t i = 0; i < options.networkPrefabs.size(); ++i)
    {
        const std::string& name = options.networkPrefabs[i];
        GameObject* root = Make<GameObject>();
        root->SetName(name.c_str());
        root->SetIsActiveInternal(true);
        // Attached before the view's Reset, which looks for a Transform to observe.
        root->AppendComponentPair(Make<Transform>());
        NetworkView* view = Make<NetworkView>();
        root->AppendComponentPair(view);
        // Observes the Transform, as a view added to a prefab does.
        view->Reset();
        prefabs.roots.push_back(root);
        const std::string what = "network prefab " + name;
        const int64_t pathID = StoreManagerAsset(*root, what.c_str());
        for (int c = 0; c < root->GetComponentCount(); ++c)
            StoreManagerAsset(*root->GetComponentPtrAtIndex(c), what.c_str());
        // Only the root's path ID is mapped, as the table names no component.
        managers.MapExternalReference(root->GetInstanceID(), kGlobalGameManagersAssetsFileName, pathID);
        AssetToPrefabEntry entry;
        entry.first = NetworkPrefabGUID(i);
        entry.second = root;
        prefabs.table.push_back(entry);
    }
    return prefabs;
}

void DeleteNetworkPrefabs(NetworkPrefabs& prefabs)
{
    for (GameObject* root : prefabs.roots)
        DeleteGameObject(root);
    // Both lists hold the deleted roots, so both are emptied; a second call then does nothing.
    prefabs.roots.clear();
    prefabs.table.clear();
}
} // namespace morix
