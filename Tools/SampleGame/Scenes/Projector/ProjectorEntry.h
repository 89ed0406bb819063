#pragma once
// A listed scene's projector ("projector").
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// An orthographic projector looking along its +z (rotation) that paints a solid colour on the
// renderers in its square: half-size size, its aspect, near and far planes.
struct ListedProjector final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kProjector;

    Vector3f position;
    Quaternionf rotation;
    float size = 1.0f;
    float aspect = 1.0f;
    float nearClip = 0.1f;
    float farClip = 10.0f;
    ColorRGBA color;
};
} // namespace morix
