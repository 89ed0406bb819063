#pragma once
// How renderers take their light from the probe set: a node's lighting mode, the probe blend
// each node carries (located once per node build, at its anchor's position or its bounds'
// centre, starting from the cell its renderer was found in last, ProbeSamplingContext.h), and
// the probe lighting and baked occlusion the forward light blocks read.
//
// Lighting modes: 0 none of the probes (lightmapped nodes), 1 the pass's ambient probe, 6 the
// baked and realtime coefficients of the probes around the node. Nodes that blend probes get 6
// when the set has cells, else 1.
//
// Threads: any thread while the probe set does not change.

#include <cstdint>

namespace morix
{
enum ProbeSHFlags : uint32_t;
struct ProbeSamplingContext;
struct RenderNode;
struct RenderNodeProbeBlend;
struct Vector3f;

enum NodeLightingMode : int32_t
{
    kNodeLightingNone = 0,
    kNodeLightingAmbient = 1,
    kNodeLightingProbesBaked = 2,
    kNodeLightingProbesRealtime = 4,
    kNodeLightingProbes = 6,
};

int32_t GetNodeLightingMode(const ProbeSamplingContext& probes, const RenderNode& node);

// The node's probe harmonics of the coefficient kinds in shFlags (kProbeSHBaked,
// kProbeSHRealtime) added to sh: its own probe's when it is bound to one, else the blend of
// its cell; false when the set has none.
bool AddNodeProbeSH(const ProbeSamplingContext& probes, const RenderNode& node, ProbeSHFlags shFlags, float sh[27]);
// The baked occlusion of the shadow-mask channel at the node: its own probe's, else the
// blend of its cell plus bias, in 0..1; 1 where no probe records it.
float GetNodeProbeOcclusion(const ProbeSamplingContext& probes, const RenderNode& node, int32_t channel, float bias);
} // namespace morix
