#pragma once
// The two prefabs of the network instantiation tests, built alike in every process that takes
// part, and what the tests read off the copies. Ship: root (view), child A (view) with grandchild
// A1 (view), child B (view), so that a breadth-first walk would give root, A, B, A1. Crate: no
// views.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Utilities/GUID.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkView.h"

namespace morix::test
{
constexpr GUID kShipAsset = GUID(0x80000000u, 1, 2, 3);
constexpr GUID kCrateAsset = GUID(7, 7, 7, 7);

struct NetworkPrefabs
{
    GameObject* ship = nullptr;
    GameObject* crate = nullptr;
    dynamic_array<AssetToPrefabEntry> table{kMemDynamicArray};
};

inline void AddNetworkView(GameObject& node)
{
    NetworkView* view = ProduceForTest<NetworkView>();
    node.AppendComponentPair(view);
    view->Reset();
}

inline NetworkPrefabs BuildNetworkPrefabs(GameObjectBuilder& builder)
{
    NetworkPrefabs prefabs;
    prefabs.ship = builder.MakeNode("Ship");
    GameObject* a = builder.MakeNode("A", prefabs.ship);
    GameObject* a1 = builder.MakeNode("A1", a);
    GameObject* b = builder.MakeNode("B", prefabs.ship);
    for (GameObject* node : {prefabs.ship, a, a1, b})
        AddNetworkView(*node);
    prefabs.crate = builder.MakeNode("Crate");
    prefabs.table.push_back({kShipAsset, PPtr<GameObject>(prefabs.ship)});
    prefabs.table.push_back({kCrateAsset, PPtr<GameObject>(prefabs.crate)});
    return prefabs;
}

// The view IDs of a hierarchy in view order, as texts.
inline std::vector<std::string> ViewIDsInOrder(GameObject& root)
{
    std::vector<std::string> ids;
    std::function<void(Transform&)> walk = [&](Transform& transform) {
        GameObject& gameObject = transform.GetGameObject();
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (Component* component = gameObject.GetComponentPtrAtIndex(i);
                component != nullptr && component->IsDerivedFrom(NetworkView::GetStaticTypeRecord()))
                ids.push_back(static_cast<NetworkView*>(component)->GetViewID().ToText().c_str());
        for (uint32_t child = 0; child < transform.GetChildCount(); ++child)
            walk(*transform.GetChild(child));
    };
    walk(*root.QueryTransform());
    return ids;
}

// The root game objects named so among the manager's listed views.
inline std::vector<GameObject*> ClonesOn(const NetworkManager* manager, const char* name = "Ship(Clone)")
{
    std::vector<GameObject*> roots;
    for (const dynamic_array<NetworkView*>* list : {&manager->GetSyncedViews(), &manager->GetOtherViews()})
        for (NetworkView* view : *list)
        {
            Transform* transform = view->GetGameObject().QueryTransform();
            while (transform->GetParent() != nullptr)
                transform = transform->GetParent();
            GameObject* root = transform->GetGameObjectPtr();
            if (std::string(root->GetName()) == name && std::find(roots.begin(), roots.end(), root) == roots.end())
                roots.push_back(root);
        }
    return roots;
}

// "NAME x y z | x y z w | ID, ID, ..." of a copy.
inline std::string DescribeClone(GameObject& root)
{
    const Vector3f position = root.QueryTransform()->GetPosition();
    const Quaternionf rotation = root.QueryTransform()->GetRotation();
    char pose[160];
    std::snprintf(pose, sizeof(pose), " %g %g %g | %.4f %.4f %.4f %.4f |", position.x, position.y, position.z, rotation.x, rotation.y,
                  rotation.z, rotation.w);
    std::string text = std::string(root.GetName()) + pose;
    for (const std::string& id : ViewIDsInOrder(root))
        text += " " + id + ",";
    return text;
}

// Every copy of the ship the manager lists, described and sorted.
inline std::vector<std::string> DescribeClones(const NetworkManager* manager)
{
    std::vector<std::string> lines;
    for (GameObject* root : ClonesOn(manager))
        lines.push_back(DescribeClone(*root));
    std::sort(lines.begin(), lines.end());
    return lines;
}
} // namespace morix::test
