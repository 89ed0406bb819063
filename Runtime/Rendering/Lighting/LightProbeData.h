#pragma once
// What light probe sampling reads of a light probe set: the probes' positions and
// tetrahedralisation (inner tetrahedra, and open outer cells that extend the hull's triangles
// along per-probe hull rays), their baked and realtime coefficients and their per-light
// occlusion, as plain arrays. The light probe asset class provides it through
// LightProbeDataSource (an up-call record it installs at start-up); without one no set has
// probes, and sampling falls back to the ambient probe.
//
// FindTetrahedronWeights walks the cells from a hint (the cell found for the same renderer
// before) to the one holding a position and gives its weights. Every index it follows is
// checked against the arrays it was given: a set whose indices point outside ends the walk
// with no cell.
//
// Threads: the record is installed on the main thread; a set's arrays are read on any thread
// while it does not change (the main thread changes sets only between frames).

#include <cstdint>

#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct Vector3f;

// Four probe indices; a negative fourth index is an outer cell, blended from the first three
// (-1: its ray parameter solves a cubic, other negatives a quadratic). Neighbour i is the cell
// across the face opposite vertex i; an outer cell's fourth is the inner tetrahedron sharing
// its hull triangle. The 3 x 4 matrix is held column by column (row r, column c at 3c + r): an
// inner tetrahedron's left 3 x 3 block maps the offset from probe indices[3] to the first three
// weights; an outer cell's maps (x, y, z, 1) to the coefficients (a, b, c) of the polynomial in
// the ray parameter.
struct ProbeTetrahedron
{
    int32_t indices[4] = {0, 0, 0, -1};
    int32_t neighbors[4] = {0, 0, 0, 0};
    float matrix[12] = {};

    float Element(int row, int column) const { return matrix[3 * column + row]; }
};

// Up to four baked lights that a probe sees, their occlusion (1 unoccluded) and the
// shadow-mask channel each writes (-1 none).
struct ProbeOcclusionRecord
{
    int32_t lightIndex[4] = {-1, -1, -1, -1};
    float occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int8_t channel[4] = {-1, -1, -1, -1};
};

// Where a position lies among the probes: barycentric weights, the value the search keeps
// beside them, and the tetrahedron (-1 none). Kept between frames: the previous tetrahedron
// is where the next search starts.
struct ProbeInterpolation
{
    float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float searchValue = 0.0f;
    int32_t tetrahedron = -1;

    void Reset(int32_t index)
    {
        tetrahedron = index;
        for (float& weight : weights)
            weight = 0.0f;
    }
};

struct LightProbeData
{
    const Vector3f* positions = nullptr;
    int32_t positionCount = 0;
    // By probe index; covers every probe on the hull.
    const Vector3f* hullRays = nullptr;
    int32_t hullRayCount = 0;
    const ProbeTetrahedron* tetrahedra = nullptr;
    int32_t tetrahedronCount = 0;
    const SphericalHarmonicsL2* bakedCoefficients = nullptr;
    int32_t bakedCount = 0;
    const ProbeOcclusionRecord* occlusion = nullptr;
    int32_t occlusionCount = 0;
    const SphericalHarmonicsL2* realtimeCoefficients = nullptr;
    int32_t realtimeCount = 0;
    int32_t probeCount = 0;
};

struct LightProbeDataSource
{
    // The set's data, or null when the object is no light probe set.
    const LightProbeData* (*getData)(Object* lightProbes) = nullptr;
    // Locates the position starting from the previous tetrahedron; false when it cannot. Null:
    // FindTetrahedronWeights over the set's own cells.
    bool (*findTetrahedron)(const LightProbeData& data, const Vector3f& position, int32_t previous, ProbeInterpolation& result) = nullptr;
};

void SetLightProbeDataSource(const LightProbeDataSource* source);
const LightProbeDataSource* GetLightProbeDataSource();

// Null for a null object or without a source.
const LightProbeData* GetLightProbeData(Object* lightProbes);

// The walk: tetrahedron is the hint on input (out of range starts at cell 0) and the cell whose
// weights were written on output; rayParameter gets an outer cell's value. Without cells
// nothing is written but the hint's reset to 0. False (tetrahedron -1) when the set's indices
// lead outside its arrays.
bool FindTetrahedronWeights(const LightProbeData& data, const Vector3f& position, int32_t& tetrahedron, float weights[4],
                            float& rayParameter);
} // namespace morix
