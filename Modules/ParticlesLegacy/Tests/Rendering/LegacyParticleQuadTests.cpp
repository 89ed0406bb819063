// The quads of legacy particles against the NumPy reference (all six modes, perspective and
// orthographic cameras with velocity, world and local particles, texture sheets with cycles:
// positions and normals within 2e-5 relative, colours and texture coordinates exactly), a
// deliberately wrong reference that must not match, and the shapes' rules one case at a time.

#include "Modules/ParticlesLegacy/Rendering/LegacyParticleQuads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/ParticlesLegacy/Rendering/ParticleRenderer.h"
#include "Modules/ParticlesLegacy/Tests/LegacyParticleTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct QuadCase
{
    LegacyParticleRenderData data;
    std::vector<Particle> particles;
    int32_t xTile = 1;
    int32_t yTile = 1;
    float cycles = 1.0f;
};

std::string MatrixJson(const Matrix4x4f& m)
{
    std::string text = "[";
    for (int i = 0; i < 16; ++i)
        text += (i ? "," : "") + test::FloatText(m[i]);
    return text + "]";
}

std::string CaseJson(const QuadCase& c)
{
    const LegacyParticleRenderData& d = c.data;
    std::ostringstream json;
    json << "{\"mode\":" << d.renderMode << ",\"worldToCamera\":" << MatrixJson(d.worldToCamera)
         << ",\"emitterMatrix\":" << MatrixJson(d.emitterMatrix) << ",\"cameraVelocity\":" << test::VectorJson(d.cameraVelocity)
         << ",\"cameraRotation\":[" << test::FloatText(d.cameraRotation.x) << "," << test::FloatText(d.cameraRotation.y) << ","
         << test::FloatText(d.cameraRotation.z) << "," << test::FloatText(d.cameraRotation.w) << "],\"slope\":" << test::FloatText(d.maxSizeSlope)
         << ",\"base\":" << test::FloatText(d.maxSizeBase) << ",\"cameraVelocityScale\":" << test::FloatText(d.cameraVelocityScale)
         << ",\"velocityScale\":" << test::FloatText(d.velocityScale) << ",\"lengthScale\":" << test::FloatText(d.lengthScale)
         << ",\"useWorldSpace\":" << (d.useWorldSpace ? "true" : "false") << ",\"tiles\":[" << c.xTile << "," << c.yTile
         << "],\"cycles\":" << test::FloatText(c.cycles) << ",\"particles\":[";
    for (size_t i = 0; i < c.particles.size(); ++i)
    {
        const Particle& p = c.particles[i];
        json << (i ? "," : "") << "[" << test::FloatText(p.position.x) << "," << test::FloatText(p.position.y) << "," << test::FloatText(p.position.z)
             << "," << test::FloatText(p.velocity.x) << "," << test::FloatText(p.velocity.y) << "," << test::FloatText(p.velocity.z) << ","
             << test::FloatText(p.size) << "," << test::FloatText(p.rotation) << "," << test::FloatText(p.angularVelocity) << ","
             << test::FloatText(p.energy) << "," << test::FloatText(p.startEnergy) << "," << int(p.color.r) << "," << int(p.color.g) << ","
             << int(p.color.b) << "," << int(p.color.a) << "]";
    }
    json << "]}";
    return json.str();
}

// The reference's vertices of every case, by case.
std::vector<std::vector<std::string>> RunQuadReference(const std::vector<QuadCase>& cases, const char* option = "")
{
    std::string json = "{\"cases\":[";
    for (size_t i = 0; i < cases.size(); ++i)
        json += (i ? "," : "") + CaseJson(cases[i]);
    json += "]}";
    const std::vector<std::string> lines = test::RunLegacyModel("LegacyQuadReference.py", option, json);
    std::vector<std::vector<std::string>> result;
    for (const std::string& line : lines)
    {
        if (line.rfind("case ", 0) == 0)
            result.emplace_back();
        else if (!result.empty())
            result.back().push_back(line);
        else
            ADD_FAILURE() << line;
    }
    return result;
}

class LegacyQuadTest : public test::LegacyParticleTest
{
protected:
    // The frames a renderer builds from the tiles, and the whole sheet's frame count.
    std::vector<Vector4f> FramesOf(int32_t x, int32_t y)
    {
        ParticleRenderer& renderer = *MakeObject("sheet", "ParticleRenderer").QueryComponent<ParticleRenderer>();
        renderer.SetUVAnimationXTile(x);
        renderer.SetUVAnimationYTile(y);
        return std::vector<Vector4f>(renderer.GetUVFrames(), renderer.GetUVFrames() + renderer.GetUVFrameCount());
    }

    std::vector<LegacyParticleVertex> Generate(QuadCase& c, bool expectWritten = true)
    {
        std::vector<Vector4f> frames = FramesOf(c.xTile, c.yTile);
        c.data.particleCount = int32_t(c.particles.size());
        c.data.uvFrameCount = int32_t(frames.size());
        c.data.totalFrames = int32_t(float(frames.size()) * c.cycles);
        std::vector<LegacyParticleVertex> vertices(4 * c.particles.size() + 1);
        // A marker past the end: the routine writes exactly four vertices per particle.
        vertices.back().uv = Vector2f(-7.0f, -7.0f);
        EXPECT_EQ(GenerateLegacyParticleQuads(vertices.data(), c.data, c.particles.data(), frames.empty() ? nullptr : frames.data()),
                  expectWritten);
        EXPECT_EQ(vertices.back().uv.x, -7.0f);
        vertices.pop_back();
        return vertices;
    }
};

// Within 2e-5 relative (a floor of 2e-5 absolute) for positions and normals, exactly otherwise.
void ExpectVerticesMatch(const std::vector<LegacyParticleVertex>& vertices, const std::vector<std::string>& lines)
{
    ASSERT_EQ(lines.size(), vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        std::istringstream values(lines[i]);
        float f[6];
        int color[4];
        float uv[2];
        for (float& v : f)
            values >> v;
        for (int& c : color)
            values >> c;
        values >> uv[0] >> uv[1];
        ASSERT_FALSE(values.fail()) << lines[i];
        const LegacyParticleVertex& v = vertices[i];
        const float actual[6] = {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z};
        for (int k = 0; k < 6; ++k)
            ASSERT_NEAR(actual[k], f[k], 2e-5f * std::fmax(1.0f, std::fabs(f[k]))) << "vertex " << i << " value " << k;
        ASSERT_EQ((std::vector<int>{v.color.r, v.color.g, v.color.b, v.color.a}), (std::vector<int>{color[0], color[1], color[2], color[3]}))
            << "vertex " << i;
        ASSERT_EQ(v.uv.x, uv[0]) << "vertex " << i;
        ASSERT_EQ(v.uv.y, uv[1]) << "vertex " << i;
    }
}

Quaternionf UnitQuaternion(float x, float y, float z, float w)
{
    const float n = std::sqrt(x * x + y * y + z * z + w * w);
    return Quaternionf(x / n, y / n, z / n, w / n);
}

// A camera at a place, turned; it looks along its transform's +z, which is view space's -z.
Matrix4x4f WorldToCamera(const Vector3f& position, const Quaternionf& rotation)
{
    Matrix4x4f m;
    m.SetTRInverse(position, rotation);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    return flip * m;
}

QuadCase RandomCase(std::mt19937& random, ParticleRenderMode mode, bool worldSpace, bool orthographic, int32_t xTile, int32_t yTile, float cycles)
{
    std::uniform_real_distribution<float> spread(-4.0f, 4.0f), unit(0.0f, 1.0f), angle(-3.0f, 3.0f);
    QuadCase c;
    c.xTile = xTile;
    c.yTile = yTile;
    c.cycles = cycles;
    LegacyParticleRenderData& d = c.data;
    d.renderMode = mode;
    d.useWorldSpace = worldSpace;
    const Quaternionf cameraRotation = UnitQuaternion(spread(random) * 0.1f, spread(random) * 0.1f, spread(random) * 0.1f, 1.0f);
    d.cameraRotation = cameraRotation;
    d.worldToCamera = WorldToCamera(Vector3f(spread(random), spread(random), -25.0f), cameraRotation);
    d.emitterMatrix.SetTR(Vector3f(spread(random), spread(random), spread(random)),
                          UnitQuaternion(spread(random), spread(random), spread(random), spread(random)));
    d.cameraVelocity = Vector3f(spread(random), spread(random), spread(random));
    d.cameraVelocityScale = 0.3f;
    d.velocityScale = 0.05f;
    d.lengthScale = 1.5f;
    // Perspective: a limit that shrinks toward the camera; orthographic: a fixed limit.
    d.maxSizeSlope = orthographic ? 0.0f : -0.04f;
    d.maxSizeBase = orthographic ? 0.9f : 0.0f;
    for (int i = 0; i < 40; ++i)
    {
        Particle p{};
        p.position = Vector3f(spread(random), spread(random), spread(random));
        p.velocity = Vector3f(spread(random), spread(random), spread(random)) * (i % 7 == 0 ? 0.0f : 1.0f);
        p.size = 0.2f + 1.5f * unit(random);
        p.rotation = angle(random);
        p.angularVelocity = angle(random);
        p.startEnergy = 0.5f + 2.0f * unit(random);
        p.energy = p.startEnergy * (i % 9 == 0 ? 1.0f : unit(random));
        p.color = ColorRGBA32(uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random()));
        c.particles.push_back(p);
    }
    return c;
}

TEST_F(LegacyQuadTest, EveryModeMatchesTheReference)
{
    std::mt19937 random(20270101u);
    std::vector<QuadCase> cases;
    struct Sheet
    {
        int32_t x, y;
        float cycles;
    };
    const Sheet sheets[] = {{1, 1, 1.0f}, {4, 2, 1.0f}, {3, 3, 2.5f}, {2, 5, 0.0f}};
    int sheet = 0;
    // Mode 7 is outside the table and draws as billboards.
    for (const int32_t value : {0, 1, 2, 3, 4, 5, 7})
        for (const bool worldSpace : {true, false})
            for (const bool orthographic : {false, true})
            {
                const Sheet& s = sheets[sheet++ % 4];
                cases.push_back(RandomCase(random, ParticleRenderMode(value), worldSpace, orthographic, s.x, s.y, s.cycles));
            }
    std::vector<std::vector<LegacyParticleVertex>> generated;
    for (QuadCase& c : cases)
        generated.push_back(Generate(c));
    const std::vector<std::vector<std::string>> expected = RunQuadReference(cases);
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE("mode " + std::to_string(cases[i].data.renderMode) + (cases[i].data.useWorldSpace ? " world" : " local") +
                     (cases[i].data.maxSizeSlope == 0.0f ? " orthographic" : " perspective"));
        ExpectVerticesMatch(generated[i], expected[i]);
    }
}

TEST_F(LegacyQuadTest, AReferenceWithTheVerticalCrossReversedDoesNotMatch)
{
    // Vertical quads of an unturned emitter before a camera looking along +z: the reversed
    // product turns the quads' width around, swapping left and right corners.
    QuadCase c;
    c.data.renderMode = kParticleRenderVerticalBillboard;
    c.data.worldToCamera = WorldToCamera(Vector3f(0.0f, 0.0f, -10.0f), Quaternionf::identity());
    c.data.cameraRotation = Quaternionf::identity();
    c.data.emitterMatrix.SetIdentity();
    c.data.maxSizeBase = 100.0f;
    Particle p{};
    p.position = Vector3f(1.0f, 2.0f, 0.0f);
    p.size = 2.0f;
    p.energy = p.startEnergy = 1.0f;
    p.color = ColorRGBA32(10, 20, 30, 40);
    c.particles.push_back(p);
    const std::vector<LegacyParticleVertex> vertices = Generate(c);
    const std::vector<std::vector<std::string>> right = RunQuadReference({c});
    ASSERT_EQ(right.size(), 1u);
    ExpectVerticesMatch(vertices, right[0]);
    const std::vector<std::vector<std::string>> wrong = RunQuadReference({c}, "--reverse-vertical-cross");
    ASSERT_EQ(wrong.size(), 1u);
    ASSERT_EQ(wrong[0].size(), 4u);
    float x = 0.0f;
    std::istringstream(wrong[0][0]) >> x;
    EXPECT_GT(std::fabs(x - vertices[0].position.x), 1.0f) << "the wrong model must be caught";
}

TEST_F(LegacyQuadTest, BillboardsOfTheIdentityCamera)
{
    struct Row
    {
        const char* name;
        float rotation;
        Vector3f corners[4];
    };
    const float h = 0.5f;
    const Row rows[] = {
        {"square", 0.0f, {Vector3f(-h, h, -10), Vector3f(h, h, -10), Vector3f(h, -h, -10), Vector3f(-h, -h, -10)}},
        // A quarter turn: a = -U s, b = R s, so P0 = c + (R + U) s.
        {"quarter turn", 1.5707964f, {Vector3f(h, h, -10), Vector3f(h, -h, -10), Vector3f(-h, -h, -10), Vector3f(-h, h, -10)}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        QuadCase c;
        c.data.worldToCamera.SetIdentity();
        c.data.maxSizeBase = 100.0f;
        Particle p{};
        p.position = Vector3f(0.0f, 0.0f, -10.0f);
        p.size = 1.0f;
        p.rotation = row.rotation;
        p.energy = p.startEnergy = 1.0f;
        p.color = ColorRGBA32(1, 2, 3, 4);
        c.particles.push_back(p);
        const std::vector<LegacyParticleVertex> v = Generate(c);
        const Vector2f uvs[4] = {Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 0)};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(v[k].position.x, row.corners[k].x, 1e-6f) << k;
            EXPECT_NEAR(v[k].position.y, row.corners[k].y, 1e-6f) << k;
            EXPECT_NEAR(v[k].position.z, row.corners[k].z, 1e-6f) << k;
            EXPECT_EQ(v[k].uv.x, uvs[k].x) << k;
            EXPECT_EQ(v[k].uv.y, uvs[k].y) << k;
            EXPECT_EQ(v[k].normal.z, 1.0f);
            EXPECT_EQ(v[k].color.b, 3);
        }
    }
}

TEST_F(LegacyQuadTest, HorizontalAndVerticalQuadsFollowTheEmitterAxes)
{
    // Mode 4 in world space: spanned by world x and z whatever the camera does.
    QuadCase flat;
    flat.data.renderMode = kParticleRenderHorizontalBillboard;
    flat.data.worldToCamera = WorldToCamera(Vector3f(3.0f, 4.0f, 12.0f), UnitQuaternion(0.3f, -0.2f, 0.1f, 1.0f));
    flat.data.emitterMatrix.SetTR(Vector3f(5, 5, 5), UnitQuaternion(0.0f, 0.7071f, 0.0f, 0.7071f));
    flat.data.maxSizeBase = 100.0f;
    Particle p{};
    p.position = Vector3f(1.0f, 2.0f, 3.0f);
    p.size = 2.0f;
    p.energy = p.startEnergy = 1.0f;
    flat.particles.push_back(p);
    std::vector<LegacyParticleVertex> v = Generate(flat);
    const Vector3f flatCorners[4] = {Vector3f(0, 2, 4), Vector3f(2, 2, 4), Vector3f(2, 2, 2), Vector3f(0, 2, 2)};
    for (int k = 0; k < 4; ++k)
        EXPECT_LT(Magnitude(v[k].position - flatCorners[k]), 1e-5f) << k;

    // Mode 5 with local particles of an emitter turned a quarter about y and a camera looking
    // along world +z: spanned by world x and y, facing the camera.
    QuadCase upright;
    upright.data.renderMode = kParticleRenderVerticalBillboard;
    upright.data.useWorldSpace = false;
    upright.data.cameraRotation = Quaternionf::identity();
    upright.data.worldToCamera = WorldToCamera(Vector3f(0.0f, 0.0f, -20.0f), Quaternionf::identity());
    upright.data.emitterMatrix.SetTR(Vector3f(0, 0, 0), UnitQuaternion(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    upright.data.maxSizeBase = 100.0f;
    p.position = Vector3f(0.0f, 0.0f, 0.0f);
    upright.particles = {p};
    v = Generate(upright);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(v[k].position.z, 0.0f, 1e-5f) << k;
    EXPECT_NEAR(std::fabs(v[0].position.x), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(v[0].position.y), 1.0f, 1e-5f);
    EXPECT_NEAR(v[0].normal.z, -1.0f, 1e-6f) << "the normal points toward the camera";
}

TEST_F(LegacyQuadTest, SizeLimitFramesAndDepthOrder)
{
    // A perspective camera whose view is 20 units wide at depth 10 (2 * far at the far plane)
    // with a largest size of 0.25: a particle of size 8 at depth 10 is drawn with size 5.
    QuadCase limited;
    limited.data.worldToCamera.SetIdentity();
    const float far = 100.0f;
    limited.data.maxSizeSlope = -(2.0f * far * 0.25f) / far;
    Particle p{};
    p.position = Vector3f(0.0f, 0.0f, -10.0f);
    p.size = 8.0f;
    p.energy = 0.4f;
    p.startEnergy = 1.0f;
    limited.particles = {p};
    // 2 x 2 tiles, one cycle, 60 % of the life gone: frame trunc(0.6 * 4) = 2, the bottom left.
    limited.xTile = 2;
    limited.yTile = 2;
    std::vector<LegacyParticleVertex> v = Generate(limited);
    EXPECT_NEAR(v[1].position.x - v[0].position.x, 5.0f, 1e-5f);
    EXPECT_EQ(v[3].uv.x, 0.0f);
    EXPECT_EQ(v[3].uv.y, 0.0f);
    EXPECT_EQ(v[1].uv.x, 0.5f);
    EXPECT_EQ(v[1].uv.y, 0.5f);

    // A NaN life ratio shows frame 0 (the top left).
    limited.particles[0].energy = limited.particles[0].startEnergy = 0.0f;
    v = Generate(limited);
    EXPECT_EQ(v[3].uv.x, 0.0f);
    EXPECT_EQ(v[3].uv.y, 0.5f);

    // Sorted billboards draw the farthest particle first, whatever the camera's turn.
    for (const Quaternionf& turn : {Quaternionf::identity(), UnitQuaternion(0.0f, 1.0f, 0.0f, 0.0f), UnitQuaternion(0.4f, 0.3f, 0.0f, 0.8f)})
    {
        QuadCase sorted;
        sorted.data.renderMode = kParticleRenderSortedBillboard;
        sorted.data.worldToCamera = WorldToCamera(Vector3f(0, 0, 0), turn);
        sorted.data.maxSizeBase = 100.0f;
        const Vector3f forward = RotateVectorByQuat(turn, Vector3f(0, 0, 1));
        for (const float distance : {3.0f, 9.0f, 1.0f, 6.0f})
        {
            Particle q{};
            q.position = forward * distance;
            q.size = 0.1f;
            q.energy = q.startEnergy = 1.0f;
            q.color = ColorRGBA32(uint8_t(distance), 0, 0, 255);
            sorted.particles.push_back(q);
        }
        v = Generate(sorted);
        EXPECT_EQ((std::vector<int>{v[0].color.r, v[4].color.r, v[8].color.r, v[12].color.r}), (std::vector<int>{9, 6, 3, 1}));
    }
}

TEST_F(LegacyQuadTest, DegenerateStretchesAndCameras)
{
    // A particle at rest in the stretched mode: tail on head, a zero-width quad, no NaN.
    QuadCase rest;
    rest.data.renderMode = kParticleRenderStretched;
    rest.data.worldToCamera.SetIdentity();
    rest.data.maxSizeBase = 100.0f;
    rest.data.lengthScale = 2.0f;
    Particle p{};
    p.position = Vector3f(1.0f, 1.0f, -5.0f);
    p.size = 1.0f;
    p.energy = p.startEnergy = 1.0f;
    rest.particles = {p};
    std::vector<LegacyParticleVertex> v = Generate(rest);
    for (const LegacyParticleVertex& vertex : v)
        EXPECT_LT(Magnitude(vertex.position - p.position), 1e-6f);

    // Forward-stretched at rest: a zero-length quad whose side lies along view y.
    rest.data.renderMode = kParticleRenderForwardStretched;
    v = Generate(rest);
    EXPECT_NEAR(v[0].position.y - v[3].position.y, 1.0f, 1e-6f);
    EXPECT_NEAR(v[0].position.x, v[3].position.x, 1e-6f);

    // A camera matrix without an inverse draws nothing.
    QuadCase flat;
    flat.data.worldToCamera.SetZero();
    flat.particles = {p};
    v = Generate(flat, false);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
