#pragma once
// The older name of a renderable scene node, kept for the camera-scoped node lists.

#include "Runtime/Rendering/Culling/RenderableSceneNode.h"

namespace morix
{
using SceneNode = RenderableSceneNode;
} // namespace morix
