#pragma once
// Game objects made from code with one call that names their components, and the built-in
// primitive shapes.
//
// A new game object has no component until the first name is added, so it gets a Transform
// only when a named component is one or requires one. Names that cannot be added are logged
// as errors and the game object is returned without them.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"

namespace morix
{
// The primitive kinds the scripting API passes.
enum PrimitiveKind : int
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5,
    kPrimitiveKindCount = 6,
};

// Created, reset, named, awakened (mode 4) and activated, then the components added in order.
// The names end with a null name; the first may itself be null.
GameObject* CreateGameObject(const char* name, const char* firstComponentName, ...) __attribute__((sentinel));
// As CreateGameObject with the hide flags set before anything else (components added later
// take them), and activated only when asked.
GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, HideFlags hideFlags, const char* firstComponentName, ...)
    __attribute__((sentinel));

// A primitive named after its kind ("Sphere", "Capsule", ...); null for a kind outside 0 to 5,
// with nothing created.
GameObject* CreatePrimitive(PrimitiveKind kind);
// The same with the given name; null for a kind out of range.
GameObject* CreatePrimitiveNamed(const char* name, PrimitiveKind kind);
} // namespace morix
