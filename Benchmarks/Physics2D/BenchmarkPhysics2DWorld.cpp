/*
 * Swaps the global 2D physics world for a fresh one while a scene lives. The constructor rebuilds
 * the solver world inside the shared world object, derived scenes fill it with listed game
 * objects, and the destructor takes those down before the world.
 */
#include "Benchmarks/Physics2D/BenchmarkPhysics2DWorld.h"

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"

namespace morix::bench
{
Physics2DWorldScene::Physics2DWorldScene(const Vector2f& gravity)
{
    if (GetPhysics2DWorld() == nullptr)
    {
        CreatePhysics2DModuleWorld();
        m_MadeWorldObject = true;
    }
    world = GetPhysics2DWorld();
    world->DestroyWorld();
    world->CreateWorld(gravity);
}

Physics2DWorldScene::~Physics2DWorldScene()
{
    // The game objects go while the world they were built in still exists. If a derived destructor
    // has already made this call, the list is empty and nothing happens.
    DestroyGameObjects();
    world->DestroyWorld();
    world->CreateWorld(Vector2f(0.0f, 0.0f));
    if (m_MadeWorldObject)
        DestroyPhysics2DModuleWorld();
}

GameObject* Physics2DWorldScene::MakeGameObject(const char* name, const Vector3f& position)
{
    GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
    gameObject->QueryTransform()->SetPosition(position);
    m_GameObjects.push_back(gameObject);
    return gameObject;
}

void Physics2DWorldScene::DestroyGameObjects()
{
    for (GameObject* gameObject : m_GameObjects)
        DestroyObjectImmediate(gameObject);
    m_GameObjects.clear();
}
} // namespace morix::bench
