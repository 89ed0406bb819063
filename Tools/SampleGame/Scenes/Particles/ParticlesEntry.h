#pragma once
// A listed scene's particles, line and trail ("particles"): a seeded burst of textured
// billboards fading over their lifetime, a line across the view and a trail behind a cube that
// circles from the frame count; optionally a trigger zone the particles pass through.
//
// Threads: any; no shared state.

#include <vector>

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// A key of a colour over a normalised time.
struct ListedColorKey
{
    float time = 0.0f;
    ColorRGBA color;
};

// A key of a value over a normalised time; linear between keys.
struct ListedValueKey
{
    float time = 0.0f;
    float value = 0.0f;
};

// The particle system: its place, seed and one burst of a sphere's surface, its start values,
// its colour over lifetime and its texture sheet of solid tiles (frame 0 the top left, row by
// row) played by the frame curve.
struct ListedParticleSystem
{
    Vector3f position;
    uint32_t seed = 0;
    int32_t burstCount = 0;
    float burstTime = 0.0f;
    float startLifetime = 1.0f;
    float startSpeed = 1.0f;
    float startSize = 1.0f;
    float shapeRadius = 1.0f;
    std::vector<ListedColorKey> colorOverLifetime;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    int32_t tileTexels = 4;
    std::vector<ColorRGBA> tileColors;
    std::vector<ListedValueKey> frameCurve;
};

// The line: its world points, widths and colours along it.
struct ListedParticlesLine
{
    std::vector<Vector3f> points;
    std::vector<ListedValueKey> widths;
    std::vector<ListedColorKey> colors;
};

// The trail behind a cube of the given size that circles the centre in the view plane (x, y),
// at startAngle + k x degreesPerFrame in the scene's k-th frame.
struct ListedParticlesTrail
{
    Vector3f center;
    float radius = 1.0f;
    float startAngle = 0.0f;
    float degreesPerFrame = 0.0f;
    float cubeSize = 0.2f;
    float time = 1.0f;
    float minVertexDistance = 0.1f;
    float width = 0.1f;
    std::vector<ListedColorKey> colors;
};

// The trigger zone: a box collider marked as a trigger, centred in the world with its size,
// listed in the system's trigger module, which reports the particles inside, entering and
// leaving it to the system's script.
struct ListedParticlesTrigger
{
    bool present = false;
    Vector3f center;
    Vector3f size;
};

struct ListedParticles final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kParticles;

    int32_t captureFramerate = 30;
    ListedParticleSystem system;
    ListedParticlesLine line;
    ListedParticlesTrail trail;
    ListedParticlesTrigger trigger;
};
} // namespace morix
