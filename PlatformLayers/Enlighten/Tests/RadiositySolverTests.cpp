/*
 * Tests the solver and the light functions directly, with no manager or threads. The scene test
 * loads a patch scene, checks its records, builds the material buffers, and follows the data
 * through input lighting, bounces, both texture formats and probes. Each stage is compared with a
 * NumPy solution before the next one uses it, so the first failure points at the stage that went
 * wrong. The light tests convert one light at a time and add it to single surface points whose
 * expected value can be worked out by hand.
 */
#include "PlatformLayers/Enlighten/RadiositySolver.h"

#include "PlatformLayers/Enlighten/EnlightenMaterials.h"
#include "PlatformLayers/Enlighten/Tests/Fixtures/PatchSceneFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace MORIX_TEST_LOCAL
{
using namespace PatchSceneFixture;

// Kit memory for the material objects of a system, freed at the end.
struct MaterialObjects
{
    // The three memory blocks are what gets freed. The typed pointers below them refer to the
    // objects created in those blocks and are not freed on their own.
    void* workspaceMemory = nullptr;
    void* albedoMemory = nullptr;
    void* emissiveMemory = nullptr;
    Enlighten::DynamicMaterialWorkspace* workspace = nullptr;
    Enlighten::AlbedoBuffer* albedo = nullptr;
    Enlighten::EmissiveBuffer* emissive = nullptr;

    // Each object is sized from the scene's records, given its block, created in it and then
    // filled from the scene's textures. The fill comes last because it needs both the workspace
    // and the target buffer. Albedo texels take 4 bytes and emission texels 8, which gives the two
    // pitches.
    explicit MaterialObjects(LoadedScene& s)
    {
        workspaceMemory = GEO_ALIGNED_MALLOC(Enlighten::CalcDynamicMaterialWorkspaceSize(&s.records.material), 16, "workspace");
        albedoMemory = GEO_ALIGNED_MALLOC(Enlighten::CalcAlbedoBufferSize(&s.records.workspace), 16, "albedo");
        emissiveMemory = GEO_ALIGNED_MALLOC(Enlighten::CalcEmissiveBufferSize(&s.records.workspace), 16, "emissive");
        workspace = Enlighten::CreateDynamicMaterialWorkspace(&s.records.material, workspaceMemory);
        albedo = Enlighten::CreateAlbedoBuffer(&s.records.workspace, albedoMemory);
        emissive = Enlighten::CreateEmissiveBuffer(&s.records.workspace, emissiveMemory);
        int32_t w = s.system.width, h = s.system.height;
        Enlighten::InitialiseAlbedoBufferFromTexture(workspace, &s.records.material, {s.albedoTexture.data(), w, h, w * 4}, 1, albedo);
        Enlighten::InitialiseEmissiveBufferFromTexture(workspace, &s.records.material, {s.emissionTexture.data(), w, h, w * 8}, 1,
                                                       emissive);
    }
    ~MaterialObjects()
    {
        GEO_ALIGNED_FREE(workspaceMemory, "workspace");
        GEO_ALIGNED_FREE(albedoMemory, "albedo");
        GEO_ALIGNED_FREE(emissiveMemory, "emissive");
    }
};

TEST(GIDataWriter, FormFactorOfParallelUnitSquaresMatchesTheClosedForm)
{
    LoadedScene s("parallel_squares");
    ASSERT_TRUE(s.ok);
    // Two clusters give a 2 x 2 matrix: entries 1 and 2 are the factors between the squares, and
    // entry 0 is a square's factor to itself, which is zero because a flat square cannot see
    // itself. The tolerance is a thousandth of the value, about 0.0002.
    ASSERT_EQ(s.system.clusterCount, 2);
    // Two unit squares facing each other at distance 1: 0.19982 in closed form.
    EXPECT_NEAR(s.system.formFactors[1], 0.19982f, 0.19982f * 1e-3f);
    EXPECT_NEAR(s.system.formFactors[2], 0.19982f, 0.19982f * 1e-3f);
    EXPECT_EQ(s.system.formFactors[0], 0.0f);
}

class SolvedScene : public testing::TestWithParam<const char*>
{
};

TEST_P(SolvedScene, ConvergedOutputMatchesTheNumPySolution)
{
    LoadedScene s(GetParam());
    ASSERT_TRUE(s.ok);
    int32_t n = s.system.clusterCount;
    int probes = int(s.scene.probes.size());
    Reference reference = SolveWithNumPy(s.path, n, probes);
    ASSERT_TRUE(reference.ok) << "reference_solve.py failed";
    // The form factors are compared first, since a wrong one would spoil all later results and
    // hide its own cause.
    for (size_t i = 0; i < reference.formFactors.size(); ++i)
        ASSERT_NEAR(s.system.formFactors[i], reference.formFactors[i], 1e-6f + 1e-4f * reference.formFactors[i]) << i;

    ASSERT_TRUE(Enlighten::CheckInputWorkspace(&s.records.workspace));
    ASSERT_TRUE(Enlighten::CheckVisibility(s.records.visibility, n));
    ASSERT_TRUE(Enlighten::CheckRadSystemCore(&s.records.core));
    ASSERT_TRUE(Enlighten::CheckMaterialData(&s.records.material, n));

    // Built only after the record checks have passed, because the constructor takes its memory
    // sizes from those records. It is declared before the solver, so the buffers the solver is
    // pointed at outlive it.
    MaterialObjects materials(s);
    Enlighten::SystemSolver solver;
    solver.Bind(&s.records.workspace, s.records.visibility);
    solver.SetAlbedo(Enlighten::GetAlbedoColours(materials.albedo));
    solver.SetEmission(Enlighten::GetEmissiveColours(materials.emissive));
    Geo::GeoVector<Enlighten::SolverLight> lights(s.lights->records.size());
    for (size_t i = 0; i < lights.size(); ++i)
        ASSERT_TRUE(Enlighten::ConvertLight(s.lights->records[i], lights[i]));
    // A scene without a sky leaves the environment as constructed. The same object lights the
    // input here and the probes at the end.
    Enlighten::Environment environment;
    if (!s.sky.empty())
        environment.Set(Enlighten::kEnvironmentResolution, s.sky.data());
    solver.ComputeInput(lights, environment);
    for (int32_t i = 0; i < 3 * n; ++i)
        ASSERT_NEAR(solver.GetInputLighting()[i], reference.inputLighting[i], 1e-5f + 1e-4f * std::fabs(reference.inputLighting[i])) << i;

    int bounces = 0;
    // Bounce is the first operand, so every test of the condition runs one. The limit ends a solve
    // that does not settle after 5001 bounces; the comparison below then fails instead of the test
    // hanging.
    while (solver.Bounce(s.scene.bounceScale) > 1e-7f && bounces < 5000)
        ++bounces;
    solver.Bounce(s.scene.bounceScale);
    for (int32_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(solver.GetRadiosity(c)[i], reference.radiosity[3 * i + c], 1e-5f + 1e-4f * reference.radiosity[3 * i + c]) << i;

    // Both output formats, decoded, against the reference within its quantisation.
    int32_t w = s.system.width, h = s.system.height;
    Geo::GeoVector<uint8_t> rgb9e5(size_t(w) * h * 4), rgbm(size_t(w) * h * 4);
    // The first block of the core holds one cluster index per texel, and a negative index marks a
    // texel that belongs to no cluster.
    const int32_t* texelMap = static_cast<const int32_t*>(s.records.core.m_Blocks[0].m_Data);
    solver.WriteIrradiance(rgb9e5.data(), w * 4, w, h, texelMap, Enlighten::TextureFormatCode::Rgb9e5, s.scene.outputScale);
    solver.WriteIrradiance(rgbm.data(), w * 4, w, h, texelMap, Enlighten::TextureFormatCode::Rgba8, s.scene.outputScale);
    int written = 0;
    for (int32_t t = 0; t < w * h; ++t)
    {
        int32_t cluster = texelMap[t];
        uint32_t packed;
        memcpy(&packed, &rgb9e5[4 * t], 4);
        float shared[3], multiplied[3];
        Enlighten::DecodeRgb9e5(packed, shared);
        Enlighten::DecodeRgbm(&rgbm[4 * t], multiplied);
        if (cluster < 0)
        {
            // The low 27 bits are the three mantissas, so a texel without a cluster must be black
            // whatever its exponent bits are.
            EXPECT_EQ(packed & 0x7ffffffu, 0u);
            continue;
        }
        ++written;
        const float* expected = &reference.output[3 * cluster];
        // RGB9e5 shares one exponent, set by the largest channel, so the error of a dim channel
        // depends on the brightest one. With a largest value of 1.0 the mantissa is 256 and the
        // step 1/256, and rounding is off by at most half a step, 1/512.
        float largest = std::max(expected[0], std::max(expected[1], expected[2]));
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_TRUE(Close(shared[c], expected[c], largest / 512.0f))
                << "RGB9e5 texel " << t << " channel " << c << ": " << shared[c] << " against " << expected[c];
            // RGBM decodes as a product of two bytes, so its error also grows with the largest
            // channel. For a largest value of 1.0 the tolerance is 1/255 + 5/65025, about 0.004;
            // the fixed part, in units of 1 / (255 * 255), keeps nearly black texels from failing.
            EXPECT_TRUE(Close(multiplied[c], expected[c], largest / 255.0f + 5.0f / 65025.0f))
                << "RGBM texel " << t << " channel " << c << ": " << multiplied[c] << " against " << expected[c];
        }
    }
    // Each cluster covers a square of texels. Two clusters of 4 x 4 texels would give 32; fewer or
    // more means that the map has lost texels or given some to the wrong owner.
    EXPECT_EQ(written, n * s.scene.texelsPerCluster * s.scene.texelsPerCluster);

    if (probes > 0)
    {
        ASSERT_TRUE(Enlighten::CheckRadProbeSetCore(&s.records.probes));
        // Filled with NAN so that a value the evaluation leaves unwritten fails the comparison,
        // since NAN is near nothing.
        Geo::GeoVector<float> output(size_t(probes) * 27, NAN);
        // The probes ask for radiosity by system GUID and cluster count. The callback answers only
        // for this scene's system with the matching count, and hands out the solver's own arrays,
        // one per colour channel, without copying them.
        Enlighten::EvaluateProbes(&s.records.probes, environment, output.data(),
                                  [&](const Geo::GeoGuid& guid, int32_t count, const float** radiosity) {
                                      if (guid != s.system.guid || count != n)
                                          return false;
                                      for (int c = 0; c < 3; ++c)
                                          radiosity[c] = solver.GetRadiosity(c);
                                      return true;
                                  });
        for (size_t i = 0; i < output.size(); ++i)
            EXPECT_NEAR(output[i], reference.probes[i], 1e-5f + 1e-3f * std::fabs(reference.probes[i])) << "probe value " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(PatchScenes, SolvedScene, testing::Values("parallel_squares", "closed_box", "open_floor"));

// With a white light, and a surface that faces it, colour and cosine are both 1, so the irradiance
// is the falloff value itself.
TEST(EnlightenLights, FalloffTableValuesComeBackAtTheSampleDistances)
{
    Enlighten::InputLightFalloffTable table = EngineFalloffTable();
    Enlighten::PointLight point{};
    point.m_Head = {Enlighten::LightType::Point};
    point.m_Colour[0] = point.m_Colour[1] = point.m_Colour[2] = 1.0f;
    point.m_Range = 4.0f;
    point.m_Falloff = &table;
    Enlighten::SolverLight light;
    ASSERT_TRUE(Enlighten::ConvertLight({{1, 2}, &point, {0, 1}, {0, 1}}, light));
    const float normal[3] = {0, 0, 1};
    for (int i = 0; i < 16; ++i)
    {
        // A surface straight below the light, facing it, at distance s[i] x range.
        float distance = Enlighten::InputLightFalloffTable::g_TableSampleIndices[i] * point.m_Range;
        float position[3] = {0, 0, -distance};
        float irradiance[3] = {0, 0, 0};
        Enlighten::AddDirectLight(light, position, normal, irradiance);
        EXPECT_NEAR(irradiance[1], i == 15 ? 1.0f : table.m_Values[i], 1e-6f) << "sample " << i;
    }
    // Half way between samples 8 (0.25) and 9 (0.2182179): the mean of their values.
    float position[3] = {0, 0, -point.m_Range * (0.25f + 0.2182179f) / 2};
    float irradiance[3] = {0, 0, 0};
    Enlighten::AddDirectLight(light, position, normal, irradiance);
    EXPECT_NEAR(irradiance[0], (table.m_Values[8] + table.m_Values[9]) / 2, 1e-5f);
}

TEST(EnlightenLights, SpotGivesItsColourInsideTheConeAndNothingPastItsEdge)
{
    // A table of ones takes distance out of the result, so only the angle to the axis can change
    // it.
    Enlighten::InputLightFalloffTable flat;
    for (float& v : flat.m_Values)
        v = 1.0f;
    Enlighten::SpotLight spot{};
    spot.m_Head = {Enlighten::LightType::Spot};
    spot.m_Direction[2] = -1.0f; // shining down
    spot.m_Colour[0] = spot.m_Colour[1] = spot.m_Colour[2] = 2.0f;
    spot.m_Range = 100.0f;
    // This is 90 degrees in radians, for the full angle, so the light ends 45 degrees from its
    // axis. The cone angle is a full angle as well: 2 * atan(0.71875) is 71.4 degrees, or 35.7 to
    // each side.
    spot.m_SpotAngle = 90.0f / 360.0f * 2.0f * 3.1415927f;
    spot.m_ConeAngle = float(2.0 * std::atan(std::tan(3.141592653589793 / 4) * 0.71875)); // about 1.2464
    spot.m_Falloff = &flat;
    Enlighten::SolverLight light;
    ASSERT_TRUE(Enlighten::ConvertLight({{3, 4}, &spot, {0, 1}, {0, 1}}, light));
    // A negative expected value is a marker, not a factor: it asks only for a result strictly
    // between nothing and the full colour of 2.
    struct Case
    {
        float angleDegrees; // from the axis
        float expected;     // relative to the colour
    } cases[] = {
        {0.0f, 1.0f},   {35.0f, 1.0f}, // inside half the cone angle (35.7 degrees)
        {44.0f, -1.0f},                // between the cone and the edge: a part
        {45.5f, 0.0f},                 // past half the spot angle
        {80.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // Points on a sphere around the light; the surface faces the light.
        float a = c.angleDegrees * 3.1415927f / 180.0f;
        // Angle 0 is the point (0, 0, -1), straight down the axis. Points lie at distance 1, so
        // the negated position is already a unit normal, and the cosine at the surface stays 1 for
        // every angle.
        float position[3] = {std::sin(a), 0.0f, -std::cos(a)};
        float normal[3] = {-position[0], -position[1], -position[2]};
        float irradiance[3] = {0, 0, 0};
        Enlighten::AddDirectLight(light, position, normal, irradiance);
        if (c.expected < 0.0f)
        {
            EXPECT_GT(irradiance[0], 0.0f) << c.angleDegrees;
            EXPECT_LT(irradiance[0], 2.0f) << c.angleDegrees;
        }
        else
            EXPECT_NEAR(irradiance[0], 2.0f * c.expected, 1e-5f) << c.angleDegrees;
    }
}

TEST(EnlightenLights, DirectionalLightFollowsTheCosineAndIgnoresSurfacesFacingAway)
{
    Enlighten::DirectionalLight sun{};
    sun.m_Head = {Enlighten::LightType::Directional};
    sun.m_Direction[1] = -2.0f; // not unit: the kit normalises
    sun.m_Colour[0] = 3.0f;
    Enlighten::SolverLight light;
    ASSERT_TRUE(Enlighten::ConvertLight({{5, 6}, &sun, {0, 1}, {0, 1}}, light));
    float position[3] = {0, 0, 0};
    // The light falls straight down, so the cosines are 1, 0.5 and -1. The red value of 3 becomes
    // 3 and 1.5, and the surface facing away gets exactly zero, not -3. Had the direction of
    // length 2 been used as given, the first result would be 6.
    float up[3] = {0, 1, 0}, tilted[3] = {0, 0.5f, 0.8660254f}, down[3] = {0, -1, 0};
    float a[3] = {}, b[3] = {}, c[3] = {};
    Enlighten::AddDirectLight(light, position, up, a);
    Enlighten::AddDirectLight(light, position, tilted, b);
    Enlighten::AddDirectLight(light, position, down, c);
    EXPECT_NEAR(a[0], 3.0f, 1e-6f);
    EXPECT_NEAR(b[0], 1.5f, 1e-6f);
    EXPECT_EQ(c[0], 0.0f);
}
} // namespace MORIX_TEST_LOCAL
