/*
 * Takes a view of the current light-probe arrays and then answers position searches and weighted
 * blends of coefficients and occlusion from it. The Init overloads end in the last one, which
 * gives an array without storage a count of 0, so the later range checks also cover null arrays. A
 * caller runs FindTetrahedron first and hands its ProbeInterpolation to the Interpolate methods,
 * which turn the cell into probe indices through TetrahedronProbes. The arrays and the source view
 * are borrowed, so they must stay alive and unchanged while the context is read.
 */
#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Settings/AmbientProbeQuery.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
void ProbeSamplingContext::Init()
{
    // The active scene's probe as rendered; zero without render settings.
    SphericalHarmonicsL2 ambientProbe;
    GetAmbientProbeInto(GetRenderSettings(), ambientProbe);
    Init(GetLightmapSettings(), ambientProbe);
}

void ProbeSamplingContext::Init(LightmapSettings* lightmapSettings, const SphericalHarmonicsL2& ambientProbe)
{
    if (lightmapSettings == nullptr)
    {
        // With no settings the context holds no probes, so the weight of 1 scales nothing and
        // InterpolateSHOrAmbient answers the ambient probe.
        Init(nullptr, 1.0f, ambientProbe);
        return;
    }
    // Node builders fill contexts on job threads too: look the set up under the registry lock,
    // never loading it (the main thread loads it when the scene does).
    const InstanceID probesID = lightmapSettings->GetLightProbesID();
    // An ID of 0 skips the lookup and leaves data null, which the next overload takes as no
    // probes.
    const LightProbeSetView* data = probesID != 0 ? GetLightProbeSetView(FindInInstanceIDMap(probesID, true)) : nullptr;
    Init(data, lightmapSettings->GetSharedData().GetGISettings().m_IndirectOutputScale, ambientProbe);
}

void ProbeSamplingContext::Init(const LightProbeSetView* data, float realtimeWeight, const SphericalHarmonicsL2& ambientProbe)
{
    ambient = ambientProbe;
    realtimeProbeWeight = realtimeWeight;
    // Everything is cleared before data is looked at, so a second Init without probes keeps no
    // pointers or counts from the first.
    set = LightProbeSetView();
    flags = 0;
    probeData = nullptr;
    if (data != nullptr && data->probeCount > 0)
    {
        // Only the pointer is kept here: the search reads the source view through it, while the
        // blends read the copy in set.
        probeData = data;
        set = *data;
        // A count survives only with its array. A bakedCount of 8 with null coefficients becomes
        // 0, so the test probe < set.bakedCount fails for each index and the null array is not
        // read.
        set.tetrahedronCount = data->tetrahedra != nullptr ? data->tetrahedronCount : 0;
        set.bakedCount = data->bakedCoefficients != nullptr ? data->bakedCount : 0;
        set.occlusionCount = data->occlusion != nullptr ? data->occlusionCount : 0;
        set.realtimeCount = data->realtimeCoefficients != nullptr ? data->realtimeCount : 0;
        flags = kProbeContextHasPositions;
        if (data->tetrahedronCount > 0)
            flags |= kProbeContextHasTetrahedra;
    }
}

void SampleNodeProbeBlend(const ProbeSamplingContext& probes, const Vector3f& position, int32_t& lastTetrahedron,
                          RenderNodeProbeBlend& blend)
{
    ProbeInterpolation result;
    // The early exits of FindTetrahedron write only the cell index, so the whole result is reset
    // here before its weights are copied.
    if (!probes.FindTetrahedron(position, lastTetrahedron, result))
        result.Reset(-1);
    for (int i = 0; i < 4; ++i)
        blend.weights[i] = result.weights[i];
    blend.weights[4] = result.searchValue;
    blend.tetrahedron = result.tetrahedron;
    // The cell found becomes the start of the next search; after a failed search the caller's
    // earlier cell is not kept.
    lastTetrahedron = result.tetrahedron;
}

bool ProbeSamplingContext::FindTetrahedron(const Vector3f& position, int32_t previous, ProbeInterpolation& result) const
{
    if (probeData == nullptr || set.tetrahedronCount <= 0)
    {
        result.tetrahedron = -1;
        return false;
    }
    // The set's own walk needs its positions.
    if (probeData->positions == nullptr || probeData->positionCount <= 0)
    {
        result.tetrahedron = -1;
        return false;
    }
    int32_t cell = previous;
    // The search starts from cell and writes the cell it ends in back to it. It fills the result's
    // weights directly, so a failure resets the whole result rather than the index alone.
    if (!FindTetrahedronWeights(*probeData, position, cell, result.weights, result.searchValue))
    {
        result.Reset(-1);
        return false;
    }
    result.tetrahedron = cell;
    return true;
}

int32_t ProbeSamplingContext::TetrahedronProbes(int32_t tetrahedron, const int32_t*& indices) const
{
    // On a return of 0 indices is left unwritten; callers start it at null and loop by the count,
    // so they never read it.
    if (set.tetrahedra == nullptr || tetrahedron < 0 || tetrahedron >= set.tetrahedronCount)
        return 0;
    indices = set.tetrahedra[tetrahedron].indices;
    // A negative fourth index marks an outer cell: {4, 7, 9, -1} gives 3, so the blends use
    // neither the -1 nor the fourth weight.
    return indices[3] < 0 ? 3 : 4;
}

void ProbeSamplingContext::GetProbeSH(int32_t probe, ProbeSHFlags shFlags, SphericalHarmonicsL2& out) const
{
    // Zeroed first, so a probe out of range, or flags that select nothing, give zero coefficients
    // and not the ambient probe.
    out.SetZero();
    if ((shFlags & kProbeSHBaked) != 0 && probe >= 0 && probe < set.bakedCount)
        out = set.bakedCoefficients[probe];
    // Realtime is added on top of baked: with a realtime weight of 0.5 the result is baked + 0.5 *
    // realtime.
    if ((shFlags & kProbeSHRealtime) != 0 && probe >= 0 && probe < set.realtimeCount)
        out.AddWeighted(set.realtimeCoefficients[probe], realtimeProbeWeight);
}

void ProbeSamplingContext::InterpolateSH(const ProbeInterpolation& result, ProbeSHFlags shFlags, SphericalHarmonicsL2& out) const
{
    out.SetZero();
    const int32_t* indices = nullptr;
    const int32_t count = TetrahedronProbes(result.tetrahedron, indices);
    const bool baked = (shFlags & kProbeSHBaked) != 0;
    const bool realtime = (shFlags & kProbeSHRealtime) != 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t probe = indices[i];
        const float weight = result.weights[i];
        // Baked and realtime are tested apart because their counts can differ. A probe out of
        // range loses its share, and the other weights are not scaled up to make up for it.
        if (baked && probe >= 0 && probe < set.bakedCount)
            out.AddWeighted(set.bakedCoefficients[probe], weight);
        if (realtime && probe >= 0 && probe < set.realtimeCount)
            out.AddWeighted(set.realtimeCoefficients[probe], weight * realtimeProbeWeight);
    }
}

void ProbeSamplingContext::InterpolateSHOrAmbient(const ProbeInterpolation& result, ProbeSHFlags shFlags, SphericalHarmonicsL2& out) const
{
    // The choice depends on the set, not on the result: when tetrahedra exist but the result's
    // cell is -1, InterpolateSH gives zero rather than the ambient probe.
    if (set.tetrahedra == nullptr || set.tetrahedronCount <= 0)
    {
        out = ambient;
        return;
    }
    InterpolateSH(result, shFlags, out);
}

float ProbeSamplingContext::GetProbeLightOcclusionByIndex(int32_t probe, int32_t bakedLightIndex) const
{
    // Occlusion of 1 is the neutral answer, given when there is no record to ask and also when
    // none of the record's four slots names the light.
    if (bakedLightIndex < 0 || probe < 0 || probe >= set.occlusionCount)
        return 1.0f;
    const ProbeOcclusionRecord& record = set.occlusion[probe];
    for (int slot = 0; slot < 4; ++slot)
    {
        if (record.m_ProbeOcclusionLightIndex[slot] == bakedLightIndex)
            return record.m_Occlusion[slot];
    }
    return 1.0f;
}

float ProbeSamplingContext::InterpolateLightOcclusionByIndex(const ProbeInterpolation& result, int32_t bakedLightIndex) const
{
    const int32_t* indices = nullptr;
    const int32_t count = TetrahedronProbes(result.tetrahedron, indices);
    if (bakedLightIndex < 0 || set.occlusion == nullptr || count == 0)
        return 1.0f;
    float blended = 0.0f;
    // A probe without an entry for the light counts as 1. Weights 0.5, 0.25 and 0.25 with
    // occlusions 0.2, 1 and 1 blend to 0.6.
    for (int32_t i = 0; i < count; ++i)
        blended += result.weights[i] * GetProbeLightOcclusionByIndex(indices[i], bakedLightIndex);
    return blended;
}

void ProbeSamplingContext::GetProbeOcclusionMask(int32_t probe, float out[4]) const
{
    if (set.occlusion == nullptr)
    {
        for (int channel = 0; channel < 4; ++channel)
            out[channel] = 1.0f;
        return;
    }
    // Once records exist the base is 0, not 1: a channel that no slot names, or a probe out of
    // range, reads 0.
    for (int channel = 0; channel < 4; ++channel)
        out[channel] = 0.0f;
    if (probe < 0 || probe >= set.occlusionCount)
        return;
    const ProbeOcclusionRecord& record = set.occlusion[probe];
    for (int slot = 0; slot < 4; ++slot)
    {
        const int8_t channel = record.m_OcclusionMaskChannel[slot];
        // The range test guards the write into out, and two slots that name the same channel add
        // up.
        if (channel >= 0 && channel < 4)
            out[channel] += record.m_Occlusion[slot];
    }
}

void ProbeSamplingContext::InterpolateOcclusionMask(const ProbeInterpolation& result, float inOut[4]) const
{
    const int32_t* indices = nullptr;
    const int32_t count = TetrahedronProbes(result.tetrahedron, indices);
    if (set.occlusion == nullptr || count == 0)
    {
        for (int channel = 0; channel < 4; ++channel)
            inOut[channel] = 1.0f;
        return;
    }
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Tells a channel whose sum is 0 from one that no slot named. The latter keeps the caller's
    // value, so inOut must be filled before the call: if the records name only channel 2, only
    // inOut[2] changes.
    bool touched[4] = {false, false, false, false};
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t probe = indices[i];
        if (probe < 0 || probe >= set.occlusionCount)
            continue;
        const ProbeOcclusionRecord& record = set.occlusion[probe];
        for (int slot = 0; slot < 4; ++slot)
        {
            const int8_t channel = record.m_OcclusionMaskChannel[slot];
            if (channel < 0 || channel >= 4)
                continue;
            sum[channel] += result.weights[i] * record.m_Occlusion[slot];
            touched[channel] = true;
        }
    }
    for (int channel = 0; channel < 4; ++channel)
    {
        if (touched[channel])
            inOut[channel] = sum[channel];
    }
}
} // namespace morix
