#pragma once
// ProbeSamplingContext: the view of the current light probes that a pass fills once (Init, main
// thread) and its jobs read: the ambient probe of the render settings, the realtime probe
// weight, and the probe set's tetrahedra, baked and realtime coefficients and occlusion
// records. Positions are located with FindTetrahedron into a ProbeInterpolation, which callers
// keep between frames (the previous tetrahedron is where the search starts), and blended with
// the Interpolate* operations. Without probes the interpolation finds nothing and
// InterpolateSHOrAmbient answers the ambient probe.
//
// Threads: Init on the main thread, or on a job thread while the main thread changes nothing
// (it never loads); everything else on any thread while nothing changes.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Rendering/LightingData/LightProbeData.h"

namespace morix
{
class LightmapSettings;
struct Vector3f;

enum ProbeContextFlags : uint8_t
{
    kProbeContextHasPositions = 1 << 0,
    kProbeContextHasTetrahedra = 1 << 1,
};

// Which coefficients a blend takes.
enum ProbeSHFlags : uint32_t
{
    kProbeSHBaked = 1 << 1,
    kProbeSHRealtime = 1 << 2,
    kProbeSHAll = kProbeSHBaked | kProbeSHRealtime,
};

struct ProbeSamplingContext
{
    SphericalHarmonicsL2 ambient;
    float realtimeProbeWeight = 1.0f;
    // The arrays sampled, the set's view as Init copies it (an array without storage counts 0).
    LightProbeSetView set;
    uint8_t flags = 0;
    // The set the arrays belong to, for the tetrahedron search.
    const LightProbeSetView* probeData = nullptr;

    // From the current lightmap settings and the render settings' ambient probe.
    void Init();
    // From the given settings (or none) and ambient probe.
    void Init(LightmapSettings* lightmapSettings, const SphericalHarmonicsL2& ambientProbe);
    // From a probe set's view (null or without probes: none), the realtime probe weight and
    // the ambient probe.
    void Init(const LightProbeSetView* probes, float realtimeWeight, const SphericalHarmonicsL2& ambientProbe);

    bool HasLightProbes() const { return (flags & kProbeContextHasPositions) != 0; }

    // True with the result filled when probes exist; else the index becomes -1.
    bool FindTetrahedron(const Vector3f& position, int32_t previous, ProbeInterpolation& result) const;

    void InterpolateSH(const ProbeInterpolation& result, ProbeSHFlags shFlags, SphericalHarmonicsL2& out) const;
    // The ambient probe when there are no tetrahedra.
    void InterpolateSHOrAmbient(const ProbeInterpolation& result, ProbeSHFlags shFlags, SphericalHarmonicsL2& out) const;
    void GetProbeSH(int32_t probe, ProbeSHFlags shFlags, SphericalHarmonicsL2& out) const;

    // 1 unless the baked-light index is 0 or more, records exist and the tetrahedron is valid.
    float InterpolateLightOcclusionByIndex(const ProbeInterpolation& result, int32_t bakedLightIndex) const;
    float GetProbeLightOcclusionByIndex(int32_t probe, int32_t bakedLightIndex) const;

    // (1, 1, 1, 1) without records; else each slot's occlusion added to its channel.
    void GetProbeOcclusionMask(int32_t probe, float out[4]) const;
    // All 1 without records or tetrahedron; else writes only the channels that got a share.
    void InterpolateOcclusionMask(const ProbeInterpolation& result, float inOut[4]) const;

private:
    // The tetrahedron's probes (3 for an outer cell), or 0 for an index outside.
    int32_t TetrahedronProbes(int32_t tetrahedron, const int32_t*& indices) const;
};

// The light-probe blend a render node carries, written by SampleNodeProbeBlend.
struct RenderNodeProbeBlend
{
    float weights[5] = {};
    int32_t tetrahedron = -1;
    uint32_t extra = 0;
};
static_assert(sizeof(RenderNodeProbeBlend) == 28);

// Locates the position among the probes from lastTetrahedron (then the cell found) into the
// node's blend: four weights, the search's value, the cell (-1 without probes).
void SampleNodeProbeBlend(const ProbeSamplingContext& probes, const Vector3f& position, int32_t& lastTetrahedron,
                          RenderNodeProbeBlend& blend);
} // namespace morix
