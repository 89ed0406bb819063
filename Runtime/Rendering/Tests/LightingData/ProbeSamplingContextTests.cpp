// Light probe sampling over hand-made probe arrays: blends against barycentric weights the test
// computes itself, outer cells, realtime coefficients and their weight, occlusion by baked
// light and by shadow-mask channel, and how Init takes the probes from a set's view and from
// the lightmap settings.
#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"

#include <gtest/gtest.h>

#include <array>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Probe p's coefficient k is 100 p + k + 1 (realtime: its negative), so every sum says which
// probes and weights went in.
SphericalHarmonicsL2 ProbeSH(int probe, float sign = 1.0f)
{
    // Without the + 1, probe 0 would hold zero in coefficient 0, and a blend that dropped it would
    // still match there. Probe 2's coefficient 3 is 204, and -204 with a sign of -1.
    SphericalHarmonicsL2 sh;
    for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
        sh.sh[k] = sign * static_cast<float>(100 * probe + k + 1);
    return sh;
}

// Barycentric weights of p in the tetrahedron a, b, c, d by Cramer's rule on
// p - d = w0 (a - d) + w1 (b - d) + w2 (c - d).
std::array<float, 4> Barycentric(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d)
{
    // Each column is one edge from d and each row one axis, so swapping a column for p - d below
    // gives the numerator for that column's vertex.
    const double m[3][3] = {{a.x - d.x, b.x - d.x, c.x - d.x}, {a.y - d.y, b.y - d.y, c.y - d.y}, {a.z - d.z, b.z - d.z, c.z - d.z}};
    const double r[3] = {p.x - d.x, p.y - d.y, p.z - d.z};
    auto det = [](const double q[3][3]) {
        return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) - q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
               q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
    };
    // Six times the signed volume. Its sign cancels in the ratios, so the winding of the vertices
    // doesn't matter, but a flat tetrahedron gives zero and the division below then has no usable
    // result. The corners used in these tests give -24.
    const double whole = det(m);
    std::array<float, 4> w{};
    for (int column = 0; column < 3; ++column)
    {
        // A fresh matrix for each column: a replacement left over from the previous vertex would
        // spoil the next determinant.
        double replaced[3][3];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                replaced[row][col] = col == column ? r[row] : m[row][col];
        w[column] = static_cast<float>(det(replaced) / whole);
    }
    // Taken from the rule that the weights sum to one, which spares a fourth determinant. A point
    // outside the tetrahedron gets at least one negative weight.
    w[3] = 1.0f - w[0] - w[1] - w[2];
    return w;
}

// The context holds pointers into the fixture's own arrays, so a test can shrink a count or null a
// pointer in the set without rebuilding the data. Occlusion stays unset here; the test that needs
// it attaches records itself.
class ProbeSampling : public testing::Test
{
protected:
    void SetUp() override
    {
        // Realtime values are the exact negatives of the baked ones, so taking one array for the
        // other flips the sign of the result.
        for (int p = 0; p < 5; ++p)
        {
            m_Baked[p] = ProbeSH(p);
            m_Realtime[p] = ProbeSH(p, -1.0f);
        }
        // Tetrahedron 0 over probes 0-3; tetrahedron 1 an outer cell of probes 4, 1, 2.
        m_Tetrahedra[0].indices[0] = 0, m_Tetrahedra[0].indices[1] = 1, m_Tetrahedra[0].indices[2] = 2, m_Tetrahedra[0].indices[3] = 3;
        // The -1 marks the missing fourth probe. The cell shares probes 1 and 2 with tetrahedron 0
        // but starts at 4, so a blend of the wrong cell gives other sums.
        m_Tetrahedra[1].indices[0] = 4, m_Tetrahedra[1].indices[1] = 1, m_Tetrahedra[1].indices[2] = 2, m_Tetrahedra[1].indices[3] = -1;
        // No array holds a probe 9, so an ambient result (905 in coefficient 4) can't be mistaken
        // for a blend.
        m_Context.ambient = ProbeSH(9);
        // Neither 0 nor 1, so a blend that forgets the weight fails the comparison.
        m_Context.realtimeProbeWeight = 0.5f;
        m_Context.set.tetrahedra = m_Tetrahedra;
        m_Context.set.tetrahedronCount = 2;
        m_Context.set.bakedCoefficients = m_Baked;
        m_Context.set.bakedCount = 5;
        m_Context.set.realtimeCoefficients = m_Realtime;
        m_Context.set.realtimeCount = 5;
        // Set by hand because the tests on this fixture never call Init, which otherwise derives
        // the flags from the counts.
        m_Context.flags = kProbeContextHasPositions | kProbeContextHasTetrahedra;
    }

    // Rebuilds the expected sum from ProbeSH instead of reading the fixture's arrays. The caller
    // passes realtimeScale with the context's weight already in it, and 0 for a part whose flag is
    // off.
    static void ExpectBlend(const SphericalHarmonicsL2& actual, const std::array<float, 4>& weights, const std::array<int, 4>& probes,
                            float bakedScale, float realtimeScale, const char* what)
    {
        for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
        {
            double expected = 0.0;
            for (int i = 0; i < 4; ++i)
            {
                // A negative index stands for a probe that must add nothing; the other weights are
                // not scaled up to make good for it.
                if (probes[i] < 0)
                    continue;
                expected += weights[i] * (bakedScale * ProbeSH(probes[i]).sh[k] + realtimeScale * ProbeSH(probes[i], -1.0f).sh[k]);
            }
            EXPECT_NEAR(actual.sh[k], expected, 1e-3) << what << " coefficient " << k;
        }
    }

    ProbeSamplingContext m_Context;
    Tetrahedron m_Tetrahedra[2];
    SphericalHarmonicsL2 m_Baked[5];
    SphericalHarmonicsL2 m_Realtime[5];
};

TEST_F(ProbeSampling, APointInsideBlendsTheFourProbesByItsBarycentricWeights)
{
    const Vector3f a(0, 0, 0), b(2, 0, 0), c(0, 3, 0), d(0, 0, 4);
    const Vector3f point(0.4f, 0.9f, 1.1f);
    // The weights come to 0.225, 0.2, 0.3 and 0.275. Baked coefficient 0 is then 0.225 * 1 + 0.2 *
    // 101 + 0.3 * 201 + 0.275 * 301 = 163.5, and with realtime at half weight it is 81.75.
    const std::array<float, 4> w = Barycentric(point, a, b, c, d);
    ProbeInterpolation where;
    where.tetrahedron = 0;
    for (int i = 0; i < 4; ++i)
        where.weights[i] = w[i];
    const struct
    {
        ProbeSHFlags flags;
        float baked;
        float realtime;
        const char* what;
    } cases[] = {
        {kProbeSHBaked, 1.0f, 0.0f, "baked"},
        {kProbeSHRealtime, 0.0f, 0.5f, "realtime only, times the weight"},
        {kProbeSHAll, 1.0f, 0.5f, "both"},
        {ProbeSHFlags{}, 0.0f, 0.0f, "neither"},
    };
    // Inside this loop c is the case and hides the vertex c. The last case has no flag set and
    // expects zeros, not the ambient probe.
    for (const auto& c : cases)
    {
        SphericalHarmonicsL2 sh;
        m_Context.InterpolateSH(where, c.flags, sh);
        ExpectBlend(sh, w, {0, 1, 2, 3}, c.baked, c.realtime, c.what);
    }
    // At a vertex the blend is that probe.
    SphericalHarmonicsL2 atB;
    // Here p - d equals the second edge, so replacing either other column leaves two equal columns
    // and a zero determinant. The weights are 0, 1, 0, 0 and coefficient 5 is probe 1's 106.
    const std::array<float, 4> vertex = Barycentric(b, a, b, c, d);
    EXPECT_NEAR(vertex[1], 1.0f, 1e-6);
    for (int i = 0; i < 4; ++i)
        where.weights[i] = vertex[i];
    m_Context.InterpolateSH(where, kProbeSHBaked, atB);
    EXPECT_NEAR(atB.sh[5], ProbeSH(1).sh[5], 1e-3);
}

TEST_F(ProbeSampling, AnOuterCellBlendsItsThreeProbes)
{
    ProbeInterpolation where;
    where.tetrahedron = 1;
    where.weights[0] = 0.5f, where.weights[1] = 0.3f, where.weights[2] = 0.2f, where.weights[3] = 7.0f;
    SphericalHarmonicsL2 sh;
    // The fourth weight is a deliberate 7: with an index of -1 it must not be read into the sum.
    // Coefficient 0 is 0.5 * 401 + 0.3 * 101 + 0.2 * 201 = 271.
    m_Context.InterpolateSH(where, kProbeSHBaked, sh);
    ExpectBlend(sh, {0.5f, 0.3f, 0.2f, 0.0f}, {4, 1, 2, -1}, 1.0f, 0.0f, "outer cell");
}

TEST_F(ProbeSampling, IndicesOutsideTheArraysGiveZeroOrTheAmbientProbe)
{
    ProbeInterpolation where;
    where.weights[0] = 1.0f;
    // Starts with non-zero values, so the zeros checked below prove that the call writes its
    // output even when it finds no tetrahedron.
    SphericalHarmonicsL2 sh = ProbeSH(3);
    // With two tetrahedra, 2 is the first index past the end, and -1 is what a failed search
    // leaves.
    for (int32_t tetrahedron : {-1, 2, 1000})
    {
        where.tetrahedron = tetrahedron;
        m_Context.InterpolateSH(where, kProbeSHAll, sh);
        for (float coefficient : sh.sh)
            EXPECT_EQ(coefficient, 0.0f) << tetrahedron;
    }
    // Fewer baked probes than the tetrahedron names: the missing one adds nothing.
    m_Context.set.bakedCount = 3;
    // Realtime is taken away while the flags still ask for both, so the baked half has to work
    // alone.
    m_Context.set.realtimeCoefficients = nullptr;
    m_Context.set.realtimeCount = 0;
    where.tetrahedron = 0;
    where.weights[0] = 0.25f, where.weights[1] = 0.25f, where.weights[2] = 0.25f, where.weights[3] = 0.25f;
    m_Context.InterpolateSH(where, kProbeSHAll, sh);
    ExpectBlend(sh, {0.25f, 0.25f, 0.25f, 0.0f}, {0, 1, 2, -1}, 1.0f, 0.0f, "probe 3 missing");

    // A missing probe is no reason to fall back: the cell exists, so the partial blend stands.
    // Coefficient 4 is 0.25 * (5 + 105 + 205) = 78.75, which a float holds exactly, hence the
    // exact comparison.
    m_Context.InterpolateSHOrAmbient(where, kProbeSHAll, sh);
    EXPECT_EQ(sh.sh[4], 0.25f * (ProbeSH(0).sh[4] + ProbeSH(1).sh[4] + ProbeSH(2).sh[4]));
    m_Context.set.tetrahedra = nullptr;
    m_Context.set.tetrahedronCount = 0;
    m_Context.InterpolateSHOrAmbient(where, kProbeSHAll, sh);
    EXPECT_EQ(sh.sh[4], ProbeSH(9).sh[4]) << "no tetrahedra: the ambient probe";

    // The array behind the pointer still has five entries, so only the check against bakedCount
    // can give zero here. Reading single probes needs no tetrahedra, which are gone by now.
    m_Context.GetProbeSH(4, kProbeSHBaked, sh);
    EXPECT_EQ(sh.sh[0], 0.0f) << "probe 4 is past the three baked ones";
    m_Context.GetProbeSH(1, kProbeSHBaked, sh);
    EXPECT_EQ(sh.sh[26], ProbeSH(1).sh[26]);
}

TEST_F(ProbeSampling, OcclusionBlendsTheMatchingLightAndDefaultsToUnoccluded)
{
    ProbeOcclusionRecord records[4];
    // Probe 0 sees light 7 at 0.2 and light 3 at 0.6; probe 1 light 7 at 0.8; probe 2 not at
    // all; probe 3 light 7 at 0.
    records[0].m_ProbeOcclusionLightIndex[0] = 3, records[0].m_Occlusion[0] = 0.6f, records[0].m_OcclusionMaskChannel[0] = 1;
    // Light 7 sits in slot 1, 2 or 0 depending on the record, so a lookup that trusted a fixed
    // slot instead of searching by light index would fail.
    records[0].m_ProbeOcclusionLightIndex[1] = 7, records[0].m_Occlusion[1] = 0.2f, records[0].m_OcclusionMaskChannel[1] = 0;
    records[1].m_ProbeOcclusionLightIndex[2] = 7, records[1].m_Occlusion[2] = 0.8f, records[1].m_OcclusionMaskChannel[2] = 0;
    // This slot counts when looked up by light, as full occlusion, but has no channel to write in
    // the mask.
    records[3].m_ProbeOcclusionLightIndex[0] = 7, records[3].m_Occlusion[0] = 0.0f, records[3].m_OcclusionMaskChannel[0] = -1;
    ProbeInterpolation where;
    where.tetrahedron = 0;
    where.weights[0] = 0.1f, where.weights[1] = 0.2f, where.weights[2] = 0.3f, where.weights[3] = 0.4f;

    EXPECT_EQ(m_Context.InterpolateLightOcclusionByIndex(where, 7), 1.0f) << "no records";
    // The nines show that without records the mask is overwritten with ones, not left alone.
    float mask[4] = {9, 9, 9, 9};
    m_Context.InterpolateOcclusionMask(where, mask);
    EXPECT_EQ(mask[0], 1.0f);
    m_Context.GetProbeOcclusionMask(0, mask);
    EXPECT_EQ(mask[3], 1.0f);

    m_Context.set.occlusion = records;
    m_Context.set.occlusionCount = 4;
    // Probe 2 has no entry for the light and counts as unoccluded with its whole weight: 0.02 +
    // 0.16 + 0.3 + 0 = 0.48.
    EXPECT_NEAR(m_Context.InterpolateLightOcclusionByIndex(where, 7), 0.1f * 0.2f + 0.2f * 0.8f + 0.3f * 1.0f + 0.4f * 0.0f, 1e-6);
    // Only probe 0 knows light 3, so the other three add their weights in full: 0.06 + 0.9 = 0.96.
    EXPECT_NEAR(m_Context.InterpolateLightOcclusionByIndex(where, 3), 0.1f * 0.6f + 0.9f, 1e-6);
    EXPECT_EQ(m_Context.InterpolateLightOcclusionByIndex(where, -1), 1.0f) << "a light without a baked index";
    where.tetrahedron = -1;
    EXPECT_EQ(m_Context.InterpolateLightOcclusionByIndex(where, 7), 1.0f) << "no tetrahedron";
    where.tetrahedron = 0;
    // A single probe's lookup returns the stored value with no weight applied, so it can be
    // compared exactly.
    EXPECT_EQ(m_Context.GetProbeLightOcclusionByIndex(0, 7), 0.2f);
    EXPECT_EQ(m_Context.GetProbeLightOcclusionByIndex(2, 7), 1.0f);

    // The mask: channel 0 from probes 0 and 1, channel 1 from probe 0; probe 3's slot has no
    // channel, so channels 2 and 3 keep what the caller had.
    float blended[4] = {5, 5, 5, 5};
    // Unlike the lookup by light, a probe without the channel adds nothing here instead of 1:
    // channel 0 is 0.02 + 0.16 = 0.18 and channel 1 is 0.06.
    m_Context.InterpolateOcclusionMask(where, blended);
    EXPECT_NEAR(blended[0], 0.1f * 0.2f + 0.2f * 0.8f, 1e-6);
    EXPECT_NEAR(blended[1], 0.1f * 0.6f, 1e-6);
    EXPECT_EQ(blended[2], 5.0f);
    EXPECT_EQ(blended[3], 5.0f);
    float single[4] = {5, 5, 5, 5};
    m_Context.GetProbeOcclusionMask(3, single);
    EXPECT_EQ(single[0], 0.0f) << "a channel of -1 is left out";
    // The array is reused without a reset, so these values also show that the call replaces what
    // the previous one left.
    m_Context.GetProbeOcclusionMask(0, single);
    EXPECT_EQ(single[0], 0.2f);
    EXPECT_EQ(single[1], 0.6f);
}

TEST(ProbeSamplingInit, TakesTheArraysOfTheSetView)
{
    Tetrahedron tetrahedron;
    SphericalHarmonicsL2 baked[4];
    LightProbeSetView data;
    data.tetrahedra = &tetrahedron;
    data.tetrahedronCount = 1;
    data.bakedCoefficients = baked;
    data.bakedCount = 4;
    data.probeCount = 4;
    const SphericalHarmonicsL2 ambient = ProbeSH(2);

    ProbeSamplingContext context;
    // Ambient light is stored even when there is no set, since it is what the sampling falls back
    // on.
    context.Init(nullptr, 1.0f, ambient);
    EXPECT_FALSE(context.HasLightProbes()) << "no set";
    EXPECT_EQ(context.ambient.sh[3], ambient.sh[3]);

    context.Init(&data, 2.5f, ambient);
    EXPECT_EQ(context.flags, kProbeContextHasPositions | kProbeContextHasTetrahedra);
    // Init keeps the view's pointers and copies no array, so the arrays must outlive the context.
    EXPECT_EQ(context.set.tetrahedra, &tetrahedron);
    EXPECT_EQ(context.set.bakedCoefficients, baked);
    EXPECT_EQ(context.set.occlusion, nullptr);
    EXPECT_EQ(context.realtimeProbeWeight, 2.5f);
    ProbeInterpolation where;
    where.tetrahedron = 5;
    // The stale 5 must be reset to -1 on failure; otherwise a caller that ignores the result would
    // blend some unrelated cell.
    EXPECT_FALSE(context.FindTetrahedron(Vector3f(0, 0, 0), 0, where)) << "a set without positions has no search";
    EXPECT_EQ(where.tetrahedron, -1);

    // The two flags follow separate counts: without tetrahedra the positions flag stays, because
    // probeCount is still 4.
    data.tetrahedronCount = 0;
    context.Init(&data, 1.0f, ambient);
    EXPECT_EQ(context.flags, kProbeContextHasPositions);
    // The view still points at the baked array, but with no probes Init must empty the set that
    // the earlier call filled in this same context.
    data.probeCount = 0;
    context.Init(&data, 1.0f, ambient);
    EXPECT_EQ(context.flags, 0);
    EXPECT_EQ(context.set.bakedCoefficients, nullptr);
}

// Four probes at the corner of the unit cube, one cell.
void FillCornerSet(LightProbes& probes)
{
    LightProbeData data;
    // Probe 3 lies at the origin, so the edges to it are the axes and a point's first three
    // weights are simply its coordinates.
    const Vector3f positions[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    data.m_Positions.assign(positions, positions + 4);
    Tetrahedron cell;
    for (int i = 0; i < 4; ++i)
        cell.indices[i] = i, cell.neighbors[i] = 0;
    // The inverse of the edges to probe 3: the identity.
    cell.matrix[0] = cell.matrix[4] = cell.matrix[8] = 1.0f;
    data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
    probes.SetData(data);
    SphericalHarmonicsL2 baked[4];
    // The count matches the four positions. The values don't matter, as the test using this set
    // never reads a coefficient.
    probes.SetBakedCoefficients(baked, 4);
}

TEST(ProbeSamplingInit, TakesTheProbesAndTheWeightFromTheLightmapSettings)
{
    auto* settings = static_cast<LightmapSettings*>(
        ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    auto* probes = static_cast<LightProbes*>(
        ProduceObject(&LightProbes::s_TypeRecord, &LightProbes::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    auto* texture = static_cast<Texture2D*>(
        ProduceObject(&Texture2D::s_TypeRecord, &Texture2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    FillCornerSet(*probes);
    const SphericalHarmonicsL2 ambient = ProbeSH(2);

    ProbeSamplingContext context;
    context.Init(settings, ambient);
    EXPECT_FALSE(context.HasLightProbes()) << "no probes referenced";
    EXPECT_EQ(context.ambient.sh[3], ambient.sh[3]);
    EXPECT_EQ(context.realtimeProbeWeight, 1.0f);
    // The setter accepts an object of another type, so Init has to check the type before it uses
    // the reference as probes.
    settings->SetLightProbes(texture);
    context.Init(settings, ambient);
    EXPECT_FALSE(context.HasLightProbes()) << "an object that is no probe set";

    settings->SetLightProbes(probes);
    // Set before Init, which takes the realtime weight from this scale at the time of the call.
    settings->GetWritableGISettings().m_IndirectOutputScale = 2.5f;
    EXPECT_TRUE(settings->HasLightProbePositions());
    EXPECT_TRUE(settings->HasLightProbeTetrahedra());
    context.Init(settings, ambient);
    EXPECT_EQ(context.flags, kProbeContextHasPositions | kProbeContextHasTetrahedra);
    // The context refers to the view inside the probes object, so the object must stay alive while
    // the context samples.
    EXPECT_EQ(context.probeData, &probes->GetSetView());
    EXPECT_EQ(context.set.tetrahedra, probes->GetSetView().tetrahedra);
    EXPECT_EQ(context.realtimeProbeWeight, 2.5f);
    ProbeInterpolation where;
    // The point's weights are 0.1, 0.2, 0.3 and 0.4, all positive, so it lies inside the only
    // cell. The search works here because the context was given a real probe set with positions.
    EXPECT_TRUE(context.FindTetrahedron(Vector3f(0.1f, 0.2f, 0.3f), 0, where)) << "the set's own walk";
    EXPECT_EQ(where.tetrahedron, 0);

    // Init without arguments reads the current manager.
    SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);
    context.Init();
    EXPECT_TRUE(context.HasLightProbes());
    // The slot is emptied before the settings are deleted, so no later reader of the manager finds
    // a dead object. The next Init also has to drop the probes it took before.
    SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
    context.Init();
    EXPECT_FALSE(context.HasLightProbes());

    Object::Delete(texture);
    Object::Delete(probes);
    Object::Delete(settings);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
