#pragma once
// Small helpers the canvas components share: the transform of a component's game object, the
// empty box (minimum +infinity, maximum -infinity) their bounds start from, and whether a
// transform system has changes pending (each canvas asks every frame; most frames none has).

#include <limits>

#include "Foundation/Math/AABB.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"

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

// A registered system (0 or more) with change bits pending; collecting none costs a walk of
// every queued hierarchy.
inline bool IsTransformSystemPending(const TransformChangeDispatch& dispatch, int32_t system)
{
    return system >= 0 && system < 64 && (dispatch.GetPendingSystems() & (uint64_t(1) << system)) != 0;
}
} // namespace morix
