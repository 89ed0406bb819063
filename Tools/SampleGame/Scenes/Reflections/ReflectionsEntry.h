#pragma once
// A listed scene's reflection probes and mirror sphere ("reflections").
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// Realtime reflection probes around a mirror sphere: a room of six walls, the box of half-size
// roomHalfSize about the origin seen from inside, each one white texel times its colour (in the
// order +x, -x, +y, -y, +z, -z) on a layer only the probes capture; one or two probes refreshed
// on awake, each at its position with its box; the sphere between them, of the game's mirror
// shader, which reflects the view about its normal into the probes' cubes and blends the two.
struct ListedReflectionProbe
{
    Vector3f position;
    Vector3f boxSize;
    int32_t resolution = 64;
    // The probe captures every layer but the sphere's, not the room's layer alone.
    bool seesScene = false;
    // How far from the probe its own renders draw shadows.
    float shadowDistance = 100.0f;
    // "refreshMode": "onAwake" (the default: once, when the scene wakes), "everyFrame" or
    // "viaScripting", stored as the probe's refresh mode.
    int32_t refreshMode = 0;
};

struct ListedReflections final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kReflections;

    float roomHalfSize = 4.0f;
    int32_t layer = 9;
    ColorRGBA walls[6];
    Vector3f spherePosition;
    float sphereRadius = 1.0f;
    int32_t sphereLayer = 0;
    std::vector<ListedReflectionProbe> probes;
};
} // namespace morix
