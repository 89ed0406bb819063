#pragma once
// The handles every layer passes around, declared once: the instance ID that names an object
// across the registry, files and scripts, and the classes most headers only point to. Include
// this instead of writing the declarations again; include the class's own header to use it.

#include <cstdint>

namespace morix
{
using InstanceID = int32_t;

struct TypeRecord;
class Object;
class GameObject;
class Component;
class Behaviour;
class Transform;
class RectTransform;
class Scene;
} // namespace morix
