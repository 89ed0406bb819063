/*
 * Turns the probe data carried by a render node into a lighting mode, harmonics and a baked
 * occlusion value. Both samplers branch on whether the node is bound to one probe. If it is, its
 * tetrahedron field is read as a probe index; otherwise that field is a cell, and the stored
 * weights are repacked for the context to interpolate.
 */
#include "Runtime/Rendering/Lighting/LightProbeSampling.h"

#include <algorithm>

#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Rendering/Lighting/ObjectLightmaps.h"
#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"

namespace morix
{
namespace
{
// The node keeps five floats: the first four become the blend weights and weights[4] becomes
// searchValue.
ProbeInterpolation InterpolationOf(const RenderNodeProbeBlend& blend)
{
    ProbeInterpolation result;
    for (int i = 0; i < 4; ++i)
        result.weights[i] = blend.weights[i];
    result.searchValue = blend.weights[4];
    result.tetrahedron = blend.tetrahedron;
    return result;
}

// Nodes built with the probes not interpolated carry one probe's index in place of a cell.
bool BoundToOneProbe(const RenderNode& node) { return node.renderData.GetProbesNotInterpolated(); }

} // namespace

int32_t GetNodeLightingMode(const ProbeSamplingContext& probes, const RenderNode& node)
{
    const uint16_t* lightmaps = node.renderData.lightmapIndex;
    // Either slot being set settles the mode, so a lightmapped node never reaches the probe tests
    // below.
    if (IsLightmapIndexSet(lightmaps[1]) || IsLightmapIndexSet(lightmaps[0]))
        return kNodeLightingNone;
    const bool hasCells = (probes.flags & kProbeContextHasTetrahedra) != 0;
    const bool blendsProbes = node.renderData.GetLightProbeUsage() != 0 && hasCells;
    // A bound node needs no cells, so a set with probes but no tetrahedra still gives it mode 6.
    const bool ownProbe = BoundToOneProbe(node) && probes.HasLightProbes();
    return blendsProbes || ownProbe ? kNodeLightingProbes : kNodeLightingAmbient;
}

bool AddNodeProbeSH(const ProbeSamplingContext& probes, const RenderNode& node, ProbeSHFlags shFlags, float sh[27])
{
    if (!probes.HasLightProbes())
        return false;
    SphericalHarmonicsL2 sampled;
    if (BoundToOneProbe(node))
        probes.GetProbeSH(node.lightProbeBlend.tetrahedron, shFlags, sampled);
    else
    {
        if (node.lightProbeBlend.tetrahedron < 0)
            return false;
        probes.InterpolateSH(InterpolationOf(node.lightProbeBlend), shFlags, sampled);
    }
    // Adds to sh, so the caller must initialise it; the false returns above leave it untouched.
    for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
        sh[k] += sampled.sh[k];
    return true;
}

float GetNodeProbeOcclusion(const ProbeSamplingContext& probes, const RenderNode& node, int32_t channel, float bias)
{
    if (channel < 0 || channel > 3)
        return 1.0f;
    float mask[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (BoundToOneProbe(node))
    {
        probes.GetProbeOcclusionMask(node.lightProbeBlend.tetrahedron, mask);
        return std::clamp(mask[channel], 0.0f, 1.0f);
    }
    probes.InterpolateOcclusionMask(InterpolationOf(node.lightProbeBlend), mask);
    // Bias applies to blended nodes only: a blend of 0.9 with bias 0.2 clamps to 1.
    return std::clamp(mask[channel] + bias, 0.0f, 1.0f);
}
} // namespace morix
