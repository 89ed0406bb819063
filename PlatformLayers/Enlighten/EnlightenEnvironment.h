#pragma once
// The environment the solver lights systems and probes with: a cube of six faces (+X, -X, +Y,
// -Y, +Z, -Z) of n x n linear RGBA float texels, rows top first. A texel's direction follows
// the usual cube-map convention; its solid angle is (2 / n)^2 / (1 + s^2 + t^2)^(3/2) at its
// face coordinates (s, t) in (-1, 1).

#include "PlatformLayers/Enlighten/GeoCore.h"

#include <cstdint>

namespace Enlighten
{
constexpr int kEnvironmentResolution = 8;
constexpr int kEnvironmentFloats = 6 * kEnvironmentResolution * kEnvironmentResolution * 4; // 1,536

void CubeTexelDirection(int face, int x, int y, int resolution, float direction[3], float& solidAngle);

// The nine real SH basis functions of bands 0 to 2 at a unit direction.
void EvaluateSh9(const float direction[3], float basis[9]);

struct Environment
{
    bool present = false;
    int resolution = 0;
    // Per texel: direction (3), solid angle, colour (3).
    Geo::GeoVector<float> texels;
    float sh[3][9] = {}; // radiance projected on the SH basis, per channel

    void Set(int cubeResolution, const float* rgba);
    void Clear();
    // Cosine-weighted irradiance over the hemisphere of a unit normal.
    void Irradiance(const float normal[3], float out[3]) const;
};
} // namespace Enlighten
