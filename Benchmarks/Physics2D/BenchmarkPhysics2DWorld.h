#pragma once
// The 2D physics world a benchmark scene builds in. The benchmark program starts the layers but
// not the engine's module list, so the scene makes the module's world object where there is none
// (and drops it again with the scene), starts a fresh world with the scene's gravity, and at its
// end destroys the game objects it listed and leaves an empty world without gravity behind.
// Main thread only.

#include <vector>

#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
class GameObject;
class Physics2DWorld;
} // namespace morix

namespace morix::bench
{
class Physics2DWorldScene
{
public:
    explicit Physics2DWorldScene(const Vector2f& gravity);
    ~Physics2DWorldScene();
    Physics2DWorldScene(const Physics2DWorldScene&) = delete;
    Physics2DWorldScene& operator=(const Physics2DWorldScene&) = delete;

    Physics2DWorld* world = nullptr;

protected:
    // A game object with a transform at the position, destroyed with the scene.
    GameObject* MakeGameObject(const char* name, const Vector3f& position);
    // Destroys the listed game objects now, in the order they were listed (for a scene whose
    // own clean-up must follow them).
    void DestroyGameObjects();

    std::vector<GameObject*> m_GameObjects;

private:
    bool m_MadeWorldObject = false;
};
} // namespace morix::bench
