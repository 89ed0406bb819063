#pragma once
// A listed scene's terrain ("terrain"): a heightmap given as a formula (a base, a ramp and
// Gaussian hills over the normalised terrain), two texture layers painted by height, cone trees
// of one prototype, a rectangle of waving grass, a wind zone, and the points its probe asks the
// terrain and its collider about.
//
// Threads: any; no shared state.

#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// A hill: height x exp(-d^2 / (2 radius^2)), d the normalised distance from its centre.
struct ListedTerrainHill
{
    Vector2f center;
    float radius = 0.1f;
    float height = 0.0f;
};

struct ListedTerrainTree
{
    float height = 1.0f;
    float radius = 0.5f;
    int32_t sides = 8;
    ColorRGBA color;
    ColorRGBA billboardColor;
    float distance = 2000.0f;
    float billboardDistance = 50.0f;
    float crossFade = 5.0f;
};

struct ListedTerrainGrass
{
    // Normalised (u0, v0, u1, v1).
    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t detailResolution = 128;
    int32_t patchSamples = 16;
    int32_t density = 1;
    ColorRGBA color;
    Vector2f width;
    Vector2f height;
    float distance = 80.0f;
    float wavingSpeed = 0.5f;
    float wavingAmount = 0.5f;
    float wavingStrength = 0.5f;
};

struct ListedTerrain final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kTerrain;

    // Whether the terrain's game object is active (a benchmark's copy of the scene has it not).
    bool enabled = true;
    Vector3f position;
    Vector3f size;
    int32_t resolution = 129;
    float pixelError = 1.0f;
    float base = 0.0f;
    Vector2f ramp;
    std::vector<ListedTerrainHill> hills;
    // The layers' colours (one or two).
    std::vector<ColorRGBA> layers;
    int32_t alphamapResolution = 32;
    float paintThreshold = 0.0f;
    float paintBand = 1.0f;
    ListedTerrainTree tree;
    // Normalised (x, z) of each tree.
    std::vector<Vector2f> trees;
    ListedTerrainGrass grass;
    bool hasWind = false;
    Quaternionf windRotation = Quaternionf::identity();
    float windMain = 1.0f;
    float windTurbulence = 0.0f;
    // World (x, z) points the probe samples, and the one its ray down hits the collider at.
    std::vector<Vector2f> probePoints;
    Vector2f probeRay;

    // The formula's normalised height at normalised (u, v), in double precision.
    double HeightAt(double u, double v) const;
};
} // namespace morix
