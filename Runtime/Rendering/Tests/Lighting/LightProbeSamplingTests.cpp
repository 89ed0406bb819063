// How render nodes take their light from a hand-made probe set: the lighting mode of a node by
// its lightmaps, probe usage and the set; the blend a node build locates (and the renderer's
// cell kept for the next search); the harmonics and occlusion the forward light blocks read,
// for a node that blends its cell and for one bound to a single probe; and the forward light
// block of a probe-lit node built from the pass's probe set.
#include "Runtime/Rendering/Lighting/LightProbeSampling.h"

#include <gtest/gtest.h>

#include <vector>

#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Rendering/Lighting/ForwardLights.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/LightingData/LightProbeData.h"
#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Probe p's coefficient k is p + 1 at k, 0 elsewhere but for k + 9 and k + 18 (its green and
// blue), so each blend says which probes went in with which weights.
SphericalHarmonicsL2 ProbeSH(int probe, float scale = 1.0f)
{
    SphericalHarmonicsL2 sh;
    for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
        sh.sh[k] = scale * static_cast<float>((probe + 1) * (k + 1));
    return sh;
}

// The corner tetrahedron of probes (1, 0, 0), (0, 1, 0), (0, 0, 1), (0, 0, 0): its matrix is the
// identity, so a point's first three weights are its coordinates.
class NodeProbes : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Positions = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
        Tetrahedron& cell = m_Cell;
        cell.indices[0] = 0, cell.indices[1] = 1, cell.indices[2] = 2, cell.indices[3] = 3;
        for (int r = 0; r < 3; ++r)
            cell.matrix[3 * r + r] = 1.0f;
        for (int p = 0; p < 4; ++p)
        {
            m_Baked[p] = ProbeSH(p);
            m_Realtime[p] = ProbeSH(p, -10.0f);
            m_Occlusion[p].m_ProbeOcclusionLightIndex[0] = 5;
            m_Occlusion[p].m_Occlusion[0] = 0.1f * float(p + 1);
            m_Occlusion[p].m_OcclusionMaskChannel[0] = 2;
        }
        m_Data.positions = m_Positions.data();
        m_Data.positionCount = 4;
        m_Data.tetrahedra = &m_Cell;
        m_Data.tetrahedronCount = 1;
        m_Data.bakedCoefficients = m_Baked;
        m_Data.bakedCount = 4;
        m_Data.realtimeCoefficients = m_Realtime;
        m_Data.realtimeCount = 4;
        m_Data.occlusion = m_Occlusion;
        m_Data.occlusionCount = 4;
        m_Data.probeCount = 4;

        m_Probes.ambient = ProbeSH(7);
        m_Probes.realtimeProbeWeight = 0.5f;
        m_Probes.probeData = &m_Data;
        m_Probes.set = m_Data;
        m_Probes.flags = kProbeContextHasPositions | kProbeContextHasTetrahedra;

        m_Node.renderData.SetLightProbeUsage(1);
    }

    std::vector<Vector3f> m_Positions;
    Tetrahedron m_Cell;
    SphericalHarmonicsL2 m_Baked[4];
    SphericalHarmonicsL2 m_Realtime[4];
    ProbeOcclusionRecord m_Occlusion[4];
    LightProbeSetView m_Data;
    ProbeSamplingContext m_Probes;
    RenderNode m_Node;
};

TEST_F(NodeProbes, TheLightingModeFollowsTheLightmapsTheUsageAndTheSet)
{
    const ProbeSamplingContext none;
    ProbeSamplingContext positionsOnly = m_Probes;
    positionsOnly.flags = kProbeContextHasPositions;
    const struct
    {
        const char* what;
        uint16_t staticLightmap;
        uint16_t dynamicLightmap;
        uint32_t usage;
        bool boundToProbe;
        const ProbeSamplingContext* probes;
        int32_t mode;
    } cases[] = {
        {"blends probes", 0xFFFF, 0xFFFF, 1, false, &m_Probes, kNodeLightingProbes},
        {"blends probes, lightmap index 0xFFFE", 0xFFFE, 0xFFFE, 1, false, &m_Probes, kNodeLightingProbes},
        {"without a probe set", 0xFFFF, 0xFFFF, 1, false, &none, kNodeLightingAmbient},
        {"a set without cells", 0xFFFF, 0xFFFF, 1, false, &positionsOnly, kNodeLightingAmbient},
        {"probes off", 0xFFFF, 0xFFFF, 0, false, &m_Probes, kNodeLightingAmbient},
        {"probes off, bound to one probe", 0xFFFF, 0xFFFF, 0, true, &positionsOnly, kNodeLightingProbes},
        {"statically lightmapped", 3, 0xFFFF, 1, false, &m_Probes, kNodeLightingNone},
        {"realtime lightmapped", 0xFFFF, 2, 1, false, &m_Probes, kNodeLightingNone},
    };
    for (const auto& c : cases)
    {
        m_Node.renderData.lightmapIndex[0] = c.staticLightmap;
        m_Node.renderData.lightmapIndex[1] = c.dynamicLightmap;
        m_Node.renderData.SetLightProbeUsage(c.usage);
        m_Node.renderData.SetProbesNotInterpolated(c.boundToProbe);
        EXPECT_EQ(GetNodeLightingMode(*c.probes, m_Node), c.mode) << c.what;
    }
}

TEST_F(NodeProbes, ANodeBuildLocatesItsBlendAndKeepsTheCellForTheNextSearch)
{
    int32_t last = 12;
    SampleNodeProbeBlend(m_Probes, Vector3f(0.1f, 0.2f, 0.3f), last, m_Node.lightProbeBlend);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(m_Node.lightProbeBlend.tetrahedron, 0);
    const float expected[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(m_Node.lightProbeBlend.weights[i], expected[i], 1e-6f) << i;

    // Without a set: no cell, zero weights, and the renderer forgets its cell.
    const ProbeSamplingContext none;
    SampleNodeProbeBlend(none, Vector3f(0.1f, 0.2f, 0.3f), last, m_Node.lightProbeBlend);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(m_Node.lightProbeBlend.tetrahedron, -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m_Node.lightProbeBlend.weights[i], 0.0f) << i;
}

TEST_F(NodeProbes, ABlendingNodeTakesItsCellsCoefficientsOfTheAskedKinds)
{
    int32_t last = -1;
    const float w[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    SampleNodeProbeBlend(m_Probes, Vector3f(w[0], w[1], w[2]), last, m_Node.lightProbeBlend);
    const struct
    {
        ProbeSHFlags flags;
        float baked;
        float realtime;
    } kinds[] = {{kProbeSHBaked, 1.0f, 0.0f}, {kProbeSHRealtime, 0.0f, 0.5f}, {kProbeSHAll, 1.0f, 0.5f}};
    for (const auto& kind : kinds)
    {
        float sh[27];
        for (float& c : sh)
            c = 1.0f;
        ASSERT_TRUE(AddNodeProbeSH(m_Probes, m_Node, kind.flags, sh));
        for (int k = 0; k < 27; ++k)
        {
            double expected = 1.0;
            for (int p = 0; p < 4; ++p)
                expected += w[p] * (kind.baked * ProbeSH(p).sh[k] + kind.realtime * ProbeSH(p, -10.0f).sh[k]);
            EXPECT_NEAR(sh[k], expected, 1e-3) << "flags " << kind.flags << " coefficient " << k;
        }
    }
    // The shadow-mask channel 2 blends the probes' occlusion, plus the bias, held to 0..1;
    // channels no probe records stay unoccluded.
    const double blended = 0.1 * 0.1 + 0.2 * 0.2 + 0.3 * 0.3 + 0.4 * 0.4;
    EXPECT_NEAR(GetNodeProbeOcclusion(m_Probes, m_Node, 2, 0.0f), blended, 1e-6);
    EXPECT_NEAR(GetNodeProbeOcclusion(m_Probes, m_Node, 2, 0.25f), blended + 0.25, 1e-6);
    EXPECT_EQ(GetNodeProbeOcclusion(m_Probes, m_Node, 2, 2.0f), 1.0f);
    EXPECT_EQ(GetNodeProbeOcclusion(m_Probes, m_Node, 2, -2.0f), 0.0f);
    EXPECT_EQ(GetNodeProbeOcclusion(m_Probes, m_Node, 1, 0.0f), 1.0f);
    EXPECT_EQ(GetNodeProbeOcclusion(m_Probes, m_Node, 7, 0.0f), 1.0f);

    // A node that found no cell adds nothing.
    m_Node.lightProbeBlend.tetrahedron = -1;
    float untouched[27] = {};
    EXPECT_FALSE(AddNodeProbeSH(m_Probes, m_Node, kProbeSHAll, untouched));
    EXPECT_EQ(untouched[4], 0.0f);
}

TEST_F(NodeProbes, ANodeBoundToOneProbeTakesThatProbeAlone)
{
    m_Node.renderData.SetProbesNotInterpolated(true);
    m_Node.lightProbeBlend.tetrahedron = 2;
    float sh[27] = {};
    ASSERT_TRUE(AddNodeProbeSH(m_Probes, m_Node, kProbeSHAll, sh));
    for (int k = 0; k < 27; ++k)
        EXPECT_NEAR(sh[k], ProbeSH(2).sh[k] + 0.5f * ProbeSH(2, -10.0f).sh[k], 1e-3) << k;
    EXPECT_NEAR(GetNodeProbeOcclusion(m_Probes, m_Node, 2, 0.5f), 0.3f, 1e-6) << "its own record, no bias";
}

// The light block of a probe-lit node (SH mode 6) carries its probe harmonics and its lights'
// occlusion from the pass's probe set; mode 1 keeps the caller's ambient.
TEST_F(NodeProbes, AProbeLitNodesLightBlockCarriesItsProbeHarmonicsAndOcclusion)
{
    int32_t last = -1;
    const float w[4] = {0.4f, 0.3f, 0.2f, 0.1f};
    SampleNodeProbeBlend(m_Probes, Vector3f(w[0], w[1], w[2]), last, m_Node.lightProbeBlend);
    LightRenderData lightData(kMemDefault);
    lightData.type = LightType::Point;
    lightData.range = 10.0f;
    VisibleLightList lights(kMemDefault);
    lights.entries.resize(2);
    lights.entries[1].lightData = &lightData;
    lights.entries[1].lightType = static_cast<int32_t>(LightType::Point);
    lights.entries[1].occlusionMaskChannel = 2;
    const SortedLight sorted[1] = {{1, 1.0f}};

    for (int32_t mode : {kNodeLightingAmbient, kNodeLightingProbes})
    {
        ForwardLightsSettings settings;
        settings.flags = static_cast<uint8_t>(mode << kForwardLightsSHModeShift);
        settings.sh = &m_Probes.ambient;
        settings.probes = &m_Probes;
        dynamic_array<uint8_t> buffer(kMemDefault);
        const size_t offset = BuildForwardLightsBlock(buffer, sorted, 1, lights, m_Node, false, settings, 0.0f);
        const ForwardLightsBlock& block = GetForwardLightsBlock(buffer, offset);
        ASSERT_EQ(block.GetLightCount(), 1) << mode;
        for (int k = 0; k < 27; ++k)
        {
            double expected = m_Probes.ambient.sh[k];
            if (mode == kNodeLightingProbes)
            {
                expected = 0.0;
                for (int p = 0; p < 4; ++p)
                    expected += w[p] * (ProbeSH(p).sh[k] + 0.5f * ProbeSH(p, -10.0f).sh[k]);
            }
            EXPECT_NEAR(block.sh[k], expected, 1e-3) << "mode " << mode << " coefficient " << k;
        }
        const double occlusion = mode == kNodeLightingProbes ? 0.4 * 0.1 + 0.3 * 0.2 + 0.2 * 0.3 + 0.1 * 0.4 : 1.0;
        EXPECT_NEAR(block.GetOcclusion()[0], occlusion, 1e-6) << mode;
    }
    lights.entries.clear();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
