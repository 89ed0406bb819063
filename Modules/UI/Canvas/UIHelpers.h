#pragma once
// Small helpers the canvas components share: the transform of a component's game object and
// the empty box (minimum +infinity, maximum -infinity) their bounds start from.

#include <limits>

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"

namespace morix
{
constexpr float kUIInfinity = std::numeric_limits<float>::infinity();

inline MinMaxAABB EmptyUIBounds() { return MinMaxAABB(Vector3f(kUIInfinity, kUIInfinity, kUIInfinity), Vector3f(-kUIInfinity, -kUIInfinity, -kUIInfinity)); }

// Null while the component is detached or its game object has no transform.
inline Transform* TransformOfComponent(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
}
} // namespace morix
