#pragma once
// Planes and the four-at-a-time plane layout of the culling tests.
//
// A plane is a normal and a distance; the signed distance of p is normal.p + distance, and a
// point with a negative signed distance lies behind (outside) the plane. Normals point into
// the volume the planes bound and are not normalised here. Plane arrays are contiguous
// (16 bytes per plane). Plain values and pure functions: any thread.

#include <cstdint>

#include "Foundation/Math/Vector3.h"

namespace morix
{
struct Plane
{
    Vector3f normal;
    float distance = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(const Vector3f& inNormal, float inDistance) : normal(inNormal), distance(inDistance) {}
    constexpr Plane(float a, float b, float c, float d) : normal(a, b, c), distance(d) {}

    constexpr float GetDistanceToPoint(const Vector3f& point) const { return Dot(normal, point) + distance; }
};
static_assert(sizeof(Plane) == 16, "plane arrays are 16 bytes per plane");

// Four planes slot by slot: one SIMD register each for the normal x, y, z and the distance.
struct alignas(16) PlanesSoA
{
    float normalX[4];
    float normalY[4];
    float normalZ[4];
    float distance[4];
};
static_assert(sizeof(PlanesSoA) == 64, "one block is four registers");

// Number of PlanesSoA blocks a set of planeCount planes occupies.
constexpr int GetPlanesSoABlockCount(int planeCount) { return planeCount <= 0 ? 0 : (planeCount + 3) / 4; }

// Packs planeCount planes into GetPlanesSoABlockCount(planeCount) blocks; slots past the
// last plane repeat it. Returns the padded slot count (((planeCount - 1) & ~3) + 4), or 0
// when planeCount <= 0 or the arrays are missing (logged).
int PlanesToSoA(const Plane* planes, int planeCount, PlanesSoA* out);
// The same; the last argument is accepted and ignored.
int PlanesToSoA(const Plane* planes, int planeCount, PlanesSoA* out, int ignored);

// Among the planes the point lies behind, the negated signed distance of the one it lies
// least behind; 0 when it lies behind none or planeCount <= 0.
float GetSmallestPlaneViolation(const Vector3f& point, const Plane* planes, int planeCount);
} // namespace morix
