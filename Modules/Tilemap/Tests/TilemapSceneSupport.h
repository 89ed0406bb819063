#pragma once
// A scene for tilemap tests: game objects made and destroyed with the test, a tilemap with a
// recorder of its messages beside it, and plain objects whose instance IDs stand for tile
// assets and sprites (live objects without scripts: every tile script call on them gives false).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Tilemap/Tilemap.h"

namespace morix::test
{
// What the recorder heard: "changed <code>", "pre <x> <y> <z> 0x<mask>", "post ...".
extern std::vector<std::string> gHeard;
const TypeRecord* TilemapMessageRecorderType();

class TilemapSceneTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* object = FindInInstanceIDMap(m_Objects[i], true))
                DestroyObjectImmediate(object);
        gHeard.clear();
    }

    GameObject& Node(const char* name, GameObject* parent = nullptr, const char* component = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", component, static_cast<const char*>(nullptr));
        m_Objects.push_back(gameObject->GetInstanceID());
        if (parent != nullptr)
            gameObject->QueryTransform()->SetParent(parent->QueryTransform(), kSetParentKeepLocalPose);
        return *gameObject;
    }

    // A tilemap with a message recorder beside it, under the parent.
    Tilemap& MakeTilemap(GameObject* parent = nullptr)
    {
        GameObject& node = Node("tilemap", parent, "Tilemap");
        AddComponent(node, TilemapMessageRecorderType());
        gHeard.clear();
        return *node.QueryComponent<Tilemap>();
    }

    // An object whose instance ID stands for a tile asset or a sprite.
    InstanceID Asset(const char* name) { return Node(name).GetInstanceID(); }

    std::vector<InstanceID> m_Objects;
};
} // namespace morix::test
