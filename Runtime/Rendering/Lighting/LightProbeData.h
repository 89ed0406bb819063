#pragma once
// What light probe sampling reads of a light probe set: the probes' tetrahedralisation, their
// baked and realtime coefficients and their per-light occlusion, as plain arrays. The light
// probe asset class provides it through LightProbeDataSource (an up-call record it installs
// at start-up); without one no set has probes, and sampling falls back to the ambient probe.
//
// Threads: the record is installed on the main thread; a set's arrays are read on any thread
// while it does not change (the main thread changes sets only between frames).

#include <cstdint>

#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct Vector3f;

// Four probe indices; a negative fourth index is an outer cell, blended from the first three.
struct ProbeTetrahedron
{
    int32_t indices[4] = {0, 0, 0, -1};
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
    // Locates the position starting from the previous tetrahedron; false when it cannot.
    bool (*findTetrahedron)(const LightProbeData& data, const Vector3f& position, int32_t previous, ProbeInterpolation& result) = nullptr;
};

void SetLightProbeDataSource(const LightProbeDataSource* source);
const LightProbeDataSource* GetLightProbeDataSource();

// Null for a null object or without a source.
const LightProbeData* GetLightProbeData(Object* lightProbes);
} // namespace morix
