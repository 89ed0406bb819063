// Shadow map set-up without a device: map sizes and their limits, cascade splits, the cube
// faces' and the spot light's matrices against values worked out by hand, the directional
// fit's snapping and depth range, caster batches, the caster sort key and the shadow keyword
// rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/Drawing/ForwardDrawState.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Shadows/ShadowCasterDrawing.h"
#include "Runtime/Rendering/Shadows/ShadowMapJob.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Both hardware limits stand at 16384, above the largest size expected in these tests (8192), so
// video memory and the overrides a test makes itself decide the outcome.
GraphicsCapabilities MakeCaps(float videoMemoryMB)
{
    GraphicsCapabilities caps;
    caps.videoMemoryMB = videoMemoryMB;
    caps.maxRenderTextureSize = 16384;
    caps.maxCubemapSize = 16384;
    return caps;
}

// One row of the size table. A custom of -1 means that no custom size is set, and shift halves the
// computed size once per step.
struct SizeCase
{
    const char* what;
    LightType type;
    float viewWidth;
    float viewHeight;
    // Fractions of the viewport covered by the light. The directional rows leave it at zero and
    // still expect full-size maps, so only local lights are measured by it.
    Vector2f rect;
    int32_t shift;
    int32_t custom;
    float videoMemoryMB;
    int32_t expected;
};

TEST(ShadowMapSize, FollowsTheLightTypeTheScreenShiftAndTheLimits)
{
    // The 2200-wide rows are where a cap alone sets the result: 2200 x 3.8 = 8360, so even halved
    // the map would be at least 4096, yet 256 MB allows 2048. The tiny viewport gives int(4 x 3.8)
    // = 15, which the floor lifts to 32. The area light row stays at 128 although it asks for a
    // custom 4000.
    const SizeCase cases[] = {
        // int(1000 x 3.8) = 3800 -> 4096.
        {"directional, 256 MB, shift 0", LightType::Directional, 1000, 600, {0, 0}, 0, -1, 256, 4096},
        {"directional, 256 MB, shift 1: the small-memory cap", LightType::Directional, 1000, 600, {0, 0}, 1, -1, 256, 2048},
        {"directional, 256 MB, shift 1 of a larger screen", LightType::Directional, 2200, 600, {0, 0}, 1, -1, 256, 2048},
        {"directional, 512 MB, shift 0 of a larger screen", LightType::Directional, 2200, 600, {0, 0}, 0, -1, 512, 4096},
        {"directional, tiny viewport: the 32 floor", LightType::Directional, 4, 4, {0, 0}, 0, -1, 512, 32},
        {"custom 1000 regardless of the shift", LightType::Directional, 1000, 600, {0, 0}, 3, 1000, 256, 1024},
        {"custom above the hardware limit: the limit, no memory cap", LightType::Spot, 100, 100, {1, 1}, 0, 20000, 256, 8192},
        // max(0.25 x 600, 0.5 x 800) = 400, twice for spot lights -> 800 -> 1024.
        {"spot, shift 0", LightType::Spot, 800, 600, {0.5f, 0.25f}, 0, -1, 256, 1024},
        {"spot, shift 2", LightType::Spot, 800, 600, {0.5f, 0.25f}, 2, -1, 256, 256},
        {"point, small memory cap", LightType::Point, 800, 600, {1, 1}, 0, -1, 256, 512},
        {"point, large memory cap", LightType::Point, 3000, 600, {1, 1}, 0, -1, 512, 1024},
        {"point with an empty rectangle: the 16 floor", LightType::Point, 800, 600, {0, 0}, 0, -1, 512, 16},
        {"area lights", LightType::Area, 800, 600, {1, 1}, 0, 4000, 512, 128},
    };
    for (const SizeCase& c : cases)
    {
        // A fresh record for each row, so no view size carries over from the row before.
        ShadowCullData data;
        data.viewWidth = c.viewWidth;
        data.viewHeight = c.viewHeight;
        EXPECT_EQ(CalculateShadowMapSize(data, c.type, c.rect, c.shift, c.custom, MakeCaps(c.videoMemoryMB)), c.expected) << c.what;
    }
}

// Reads the limits directly, without the rounding and shifting that CalculateShadowMapSize adds.
// The arguments are the light type, the custom size (-1 for none), the shift and the capabilities.
TEST(ShadowMapSize, LimitTable)
{
    EXPECT_EQ(GetShadowMapSizeLimit(LightType::Directional, -1, 0, MakeCaps(256)), 4096);
    EXPECT_EQ(GetShadowMapSizeLimit(LightType::Directional, -1, 1, MakeCaps(256)), 2048);
    // 480 MB is the first amount that counts as large memory: 479 still gets the small point limit
    // of 512, while 480 lifts the shifted directional limit from 2048 to 4096.
    EXPECT_EQ(GetShadowMapSizeLimit(LightType::Directional, -1, 1, MakeCaps(480)), 4096);
    EXPECT_EQ(GetShadowMapSizeLimit(LightType::Point, -1, 0, MakeCaps(479)), 512);
    EXPECT_EQ(GetShadowMapSizeLimit(LightType::Spot, -1, 0, MakeCaps(480)), 2048);
    // With a custom size the memory caps no longer apply, so a spot light on 256 MB gets 8192 here
    // even though the size asked for is just 512.
    EXPECT_EQ(GetShadowMapSizeLimit(LightType::Spot, 512, 0, MakeCaps(256)), 8192);
    GraphicsCapabilities small = MakeCaps(1024);
    // The cube limit is set below what 1024 MB would allow a point light, so it must win. The area
    // light below keeps 8192 with the same record, as its map is not bound by the cube limit.
    small.maxCubemapSize = 256;
    EXPECT_EQ(GetShadowMapSizeLimit(LightType::Point, -1, 0, small), 256);
    EXPECT_EQ(GetShadowMapSizeLimit(LightType::Area, -1, 0, small), 8192);
}

// A point light's cube format by the device's capabilities: the depth cube map only with native
// shadow cube maps (the 2D shadow-map format says nothing of cube maps), the 8-bit encoded one
// where the device asks for it, else the first float format supported.
TEST(PointShadowMapFormat, FollowsTheCubeCapabilitiesThenTheFloatFormats)
{
    struct Case
    {
        const char* what;
        bool nativeCube;
        bool encodedCube;
        // The formats marked as supported. Their order in a row means nothing, because each one
        // only sets its own flag.
        std::vector<int32_t> supported;
        int32_t expected;
    };
    // The fourth row supports a float cube format and still expects none: once the device asks for
    // encoded cube maps there is no falling back to the float formats. The fifth row lists its
    // formats out of order, to show that the preference belongs to the chooser and not to the
    // list.
    const Case cases[] = {
        {"native shadow cube maps", true, false, {}, kShadowFormatShadowmap},
        {"native cube maps before encoded ones", true, true, {kShadowFormatARGB32}, kShadowFormatShadowmap},
        {"encoded cube maps", false, true, {kShadowFormatARGB32, kShadowFormatRFloatCube}, kShadowFormatARGB32},
        {"encoded cube maps without their format", false, true, {kShadowFormatRFloatCube}, kShadowFormatNone},
        {"float red first", false, false, {kShadowFormatRHalfCube, kShadowFormatRGHalfCube, kShadowFormatRFloatCube},
         kShadowFormatRFloatCube},
        {"then half red-green", false, false, {kShadowFormatRHalfCube, kShadowFormatRGHalfCube}, kShadowFormatRGHalfCube},
        {"then half red", false, false, {kShadowFormatRHalfCube}, kShadowFormatRHalfCube},
        {"none of them", false, false, {kShadowFormatARGB32}, kShadowFormatNone},
    };
    for (const Case& c : cases)
    {
        GraphicsCapabilities caps;
        // Set in each row, including those that expect another format or none, so a chooser that
        // took either flag as proof of native shadow cube maps would fail.
        caps.hasNativeShadowMap = true;
        caps.hasDepthCubeRenderTextures = true;
        caps.hasNativeShadowCubeMap = c.nativeCube;
        caps.hasEncodedShadowCubeMap = c.encodedCube;
        for (const int32_t format : c.supported)
            caps.supportsRenderTextureFormat[format] = true;
        EXPECT_EQ(ChoosePointShadowMapFormat(caps), c.expected) << c.what;
    }
    // A fresh record has neither cube capability.
    const GraphicsCapabilities fresh;
    EXPECT_FALSE(fresh.hasNativeShadowCubeMap);
    EXPECT_FALSE(fresh.hasEncodedShadowCubeMap);
}

// A split distance is near + fraction x (shadowDistance - near). Near 0.5 and distance 100.5 make
// that range exactly 100, so the fraction 0.25 lands at 0.25 x 100 + 0.5 = 25.5.
TEST(ShadowCascadeSplits, CountsDistancesAndTails)
{
    // Five entries hold the bounds of four cascades: cascade i runs from entry i to entry i + 1.
    // All five are written even when fewer cascades are in use.
    float distances[5];
    float fractions[5];
    ShadowCascadeSplitInputs four;
    four.tierCascades = true;
    four.qualityCascades = 4;
    four.fourSplit = Vector3f(0.1f, 0.25f, 0.5f);
    four.nearPlane = 0.5f;
    four.shadowDistance = 100.5f;
    ASSERT_EQ(ComputeShadowCascadeSplits(four, distances, fractions), 4);
    const float expectedDistances[5] = {0.5f, 10.5f, 25.5f, 50.5f, 100.5f};
    const float expectedFractions[5] = {0.0f, 0.1f, 0.25f, 0.5f, 1.0f};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(distances[i], expectedDistances[i]) << i;
        EXPECT_FLOAT_EQ(fractions[i], expectedFractions[i]) << i;
    }

    ShadowCascadeSplitInputs two = four;
    two.qualityCascades = 2;
    two.twoSplit = 0.3f;
    ASSERT_EQ(ComputeShadowCascadeSplits(two, distances, fractions), 2);
    EXPECT_FLOAT_EQ(distances[1], 0.3f * 100.0f + 0.5f);
    EXPECT_FLOAT_EQ(distances[2], 100.5f);
    // Entries past the last cascade grow by 1% each instead of repeating the end: 100.5, then
    // 101.505, then about 102.52. The unused cascades thus keep increasing bounds that start
    // beyond the shadow distance.
    EXPECT_FLOAT_EQ(distances[3], 100.5f * 1.01f);
    EXPECT_FLOAT_EQ(distances[4], 100.5f * 1.01f * 1.01f);
    EXPECT_FLOAT_EQ(fractions[3], 1.01f);

    struct OneCase
    {
        const char* what;
        bool directional;
        bool orthographic;
        bool tier;
    };
    // Each row breaks one condition for having several cascades and keeps the others. The quality
    // setting copied from the first case still asks for four, so the count of 1 comes from that
    // condition alone.
    for (const OneCase& c : {OneCase{"an orthographic camera", true, true, true}, OneCase{"cascades off for the tier", true, false, false},
                             OneCase{"a spot light", false, false, true}})
    {
        ShadowCascadeSplitInputs one = four;
        one.directional = c.directional;
        one.orthographic = c.orthographic;
        one.tierCascades = c.tier;
        EXPECT_EQ(ComputeShadowCascadeSplits(one, distances, fractions), 1) << c.what;
        EXPECT_FLOAT_EQ(distances[0], 0.5f) << c.what;
        EXPECT_FLOAT_EQ(distances[1], 100.5f) << c.what;
        // With one cascade the tail already begins at entry 2, one place earlier than in the
        // two-cascade case.
        EXPECT_FLOAT_EQ(distances[2], 100.5f * 1.01f) << c.what;
        EXPECT_FLOAT_EQ(fractions[1], 1.0f) << c.what;
    }
}

TEST(PointShadowFaces, ViewsLookAlongEachAxisWithTheirUpAndRightRows)
{
    // Offset d from the light at (1, 2, 3); face f's view gives (r.d, u.d, b.d), worked out by
    // hand from the face table, and the face looks along -b.
    const Vector3f light(1.0f, 2.0f, 3.0f);
    // Three different magnitudes, so a swapped pair of axes shows up as well as a wrong sign.
    const Vector3f d(2.0f, 1.0f, 0.5f);
    struct FaceCase
    {
        Vector3f view;
        Vector3f direction;
    };
    // The first face looks along +x, so its back row is -x and gives -2. Its up row is -y and
    // gives -1, its right row is -z and gives -0.5. The four side faces have -y as up; the +y and
    // -y faces use +z and -z.
    const FaceCase faces[6] = {
        {{-0.5f, -1.0f, -2.0f}, {1, 0, 0}}, {{0.5f, -1.0f, 2.0f}, {-1, 0, 0}}, {{2.0f, 0.5f, -1.0f}, {0, 1, 0}},
        {{2.0f, -0.5f, 1.0f}, {0, -1, 0}},  {{2.0f, -1.0f, -0.5f}, {0, 0, 1}}, {{-2.0f, -1.0f, 0.5f}, {0, 0, -1}},
    };
    for (int f = 0; f < 6; ++f)
    {
        Matrix4x4f view;
        Matrix4x4f projection;
        Vector3f direction;
        CalculatePointShadowFace(f, light, 0.2f, 10.1f, view, projection, direction);
        // The light's position is added to the offset, so the expected values come out only if the
        // view also moves the light to the origin.
        const Vector3f got = view.MultiplyPoint3(light + d);
        EXPECT_NEAR(got.x, faces[f].view.x, 1e-5f) << f;
        EXPECT_NEAR(got.y, faces[f].view.y, 1e-5f) << f;
        EXPECT_NEAR(got.z, faces[f].view.z, 1e-5f) << f;
        EXPECT_EQ(direction, faces[f].direction) << f;
        // 90 degrees, aspect 1: cot 45 = 1 on x and y; near and far planes at depths 0.2, 10.1.
        EXPECT_NEAR(projection.Get(0, 0), 1.0f, 1e-5f);
        EXPECT_NEAR(projection.Get(1, 1), 1.0f, 1e-5f);
        Vector3f nearPoint;
        // View space looks down -z, so a depth of 0.2 is the point z = -0.2. The projection
        // follows the OpenGL convention: near goes to -1 and far to 1 after the divide by w.
        ASSERT_TRUE(projection.PerspectiveMultiplyPoint3(Vector3f(0.0f, 0.0f, -0.2f), nearPoint));
        EXPECT_NEAR(nearPoint.z, -1.0f, 1e-4f);
        Vector3f farPoint;
        ASSERT_TRUE(projection.PerspectiveMultiplyPoint3(Vector3f(0.0f, 0.0f, -10.1f), farPoint));
        EXPECT_NEAR(farPoint.z, 1.0f, 1e-4f);
    }
    // The near plane is max(min(1% of the range, 0.1), the light's own near). Range 5 gives 0.05,
    // so the light's 0.2 wins; range 50 gives 0.5, cut to 0.1; range 3 gives 0.03, which beats
    // 0.01.
    EXPECT_FLOAT_EQ(GetLocalShadowNearPlane(5.0f, 0.2f), 0.2f);
    EXPECT_FLOAT_EQ(GetLocalShadowNearPlane(50.0f, 0.05f), 0.1f);
    EXPECT_FLOAT_EQ(GetLocalShadowNearPlane(3.0f, 0.01f), 0.03f);
}

// Holds one light and one job built on it. Tests change m_Light after MakeJob and expect the
// projections to follow, so the light has to stay alive and unchanged until
// CalculateShadowProjections has run.
class ShadowProjectionTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Light = LightRenderData::Create(kMemTempAlloc); }
    void TearDown() override
    {
        // The job goes first, as it was built on the light and its caster points at m_CasterBox.
        m_Job.reset();
        m_Light->Release();
    }

    // Builds a job that is ready for projection apart from its range, size and split settings.
    // Each call destroys the previous job, so a reference from an earlier call must not be used
    // afterwards.
    ShadowMapJob& MakeJob(LightType type, const Vector3f& position, const Quaternionf& rotation)
    {
        m_Light->type = type;
        // Both matrices come from the same position and rotation and must stay each other's
        // inverse. They are set before GetForward is read for the job's direction.
        m_Light->localToWorld.SetTR(position, rotation);
        m_Light->worldToLocal.SetTRInverse(position, rotation);
        m_Job = std::make_unique<ShadowMapJob>(*m_Light);
        m_Job->lightType = type;
        m_Job->position = position;
        m_Job->direction = m_Light->GetForward();
        // One caster keeps the job off the path that resets the matrices when there is nothing to
        // draw. Tests of that path clear the list again.
        m_Job->casters.push_back(ShadowCaster{&m_CasterBox, 0, 1, 0, 1});
        return *m_Job;
    }

    LightRenderData* m_Light = nullptr;
    std::unique_ptr<ShadowMapJob> m_Job;
    AABB m_CasterBox{Vector3f(0, 1, 0), Vector3f(1, 1, 1)};
};

TEST_F(ShadowProjectionTest, ASpotLightsWorldToShadowMapsItsAxisToTheMapCentre)
{
    // Pointing straight down from (1, 6, -2), cot(half angle) = 2, range 8, shadow near 0.2.
    ShadowMapJob& job = MakeJob(LightType::Spot, Vector3f(1, 6, -2), Quaternionf(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)));
    // The rotation given above is a quarter turn about x, which takes the light's forward axis
    // from +z to -y.
    m_Light->spotCotangent = 2.0f;
    job.range = 8.0f;
    job.shadowNearPlane = 0.2f;
    CalculateShadowProjections(job);
    const auto project = [&](const Vector3f& p) {
        const Vector4f s = job.worldToShadow[0] * Vector4f(p.x, p.y, p.z, 1.0f);
        return Vector3f(s.x / s.w, s.y / s.w, s.z / s.w);
    };
    // Four units down the axis: the centre; the window depth of a GL perspective with n = 0.2
    // and f = 8 at distance 4 is f / (f - n) - f n / ((f - n) 4).
    const Vector3f centre = project(Vector3f(1, 2, -2));
    // The z expected below is 1.02564 - 0.05128 = 0.97436. Half the distance to the far plane
    // already uses up most of the depth range, as a perspective depth does.
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.z, 8.0f / 7.8f - 8.0f * 0.2f / (7.8f * 4.0f), 1e-5f);
    // Half a unit sideways at four units down: tan = 0.125, times the cotangent 2 -> 0.25 of
    // the half-width, so 0.5 +- 0.125 in texture space.
    const Vector3f side = project(Vector3f(1.5f, 2, -2));
    // The sideways step follows one map axis only, so one of the two differences is zero. Adding
    // their absolute values leaves the test independent of which axis it is and of its direction.
    EXPECT_NEAR(std::fabs(side.x - 0.5f) + std::fabs(side.y - 0.5f), 0.125f, 1e-5f);
}

// On a reversed-depth device the lookup's depth runs from 1 at the near plane to 0 at the far
// one, as the map is written, while the map position stays.
TEST_F(ShadowProjectionTest, ASpotLightsReversedLookupDepthFallsFromOneAtNearToZeroAtFar)
{
    ShadowMapJob& job = MakeJob(LightType::Spot, Vector3f(1, 6, -2), Quaternionf(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)));
    m_Light->spotCotangent = 2.0f;
    job.range = 8.0f;
    job.shadowNearPlane = 0.2f;
    job.reversedDepth = true;
    CalculateShadowProjections(job);
    // At distance 4 the depth is 0.2 x 4 / (4 x 7.8) = 0.02564, which is 1 minus the 0.97436 of
    // the test above.
    for (float distance : {0.2f, 4.0f, 8.0f})
    {
        const Vector4f s = job.worldToShadow[0] * Vector4f(1.5f, 6.0f - distance, -2.0f, 1.0f);
        // n (f - e) / (e (f - n)): 1 at e = n, 0 at e = f.
        EXPECT_NEAR(s.z / s.w, 0.2f * (8.0f - distance) / (distance * 7.8f), 1e-5f) << distance;
        // The offset from the centre is 0.125 at distance 4 and 2.5 at the near plane. The second
        // lies far outside the map, but the matrix does not clip, so the formula still holds
        // there.
        EXPECT_NEAR(std::fabs(s.x / s.w - 0.5f) + std::fabs(s.y / s.w - 0.5f), 0.5f * 2.0f * 0.5f / distance, 1e-5f) << distance;
    }
}

TEST_F(ShadowProjectionTest, PointLightFacesUseTheLocalNearAndTheWidenedRange)
{
    ShadowMapJob& job = MakeJob(LightType::Point, Vector3f(0, 3, 0), Quaternionf(0, 0, 0, 1));
    job.range = 10.0f;
    job.shadowNearPlane = 0.05f;
    CalculateShadowProjections(job);
    // Near max(min(0.1, 0.1), 0.05) = 0.1 maps to -1, far 1.01 x 10 to +1.
    Vector3f nearPoint;
    // Here the planes are derived from the job's range and near setting, whereas the
    // PointShadowFaces test passes them in. A far plane at the bare range of 10 would put this far
    // point beyond 1.
    ASSERT_TRUE(job.faceProjections[3].PerspectiveMultiplyPoint3(Vector3f(0, 0, -0.1f), nearPoint));
    EXPECT_NEAR(nearPoint.z, -1.0f, 1e-4f);
    Vector3f farPoint;
    ASSERT_TRUE(job.faceProjections[3].PerspectiveMultiplyPoint3(Vector3f(0, 0, -10.1f), farPoint));
    EXPECT_NEAR(farPoint.z, 1.0f, 1e-4f);
    EXPECT_EQ(job.faceDirections[3], Vector3f(0, -1, 0));
}

TEST_F(ShadowProjectionTest, NoCasterLeavesTheMatricesAtTheirResetValue)
{
    ShadowMapJob& job = MakeJob(LightType::Spot, Vector3f(0, 3, 0), Quaternionf(0, 0, 0, 1));
    job.casters.clear();
    // A value unlike the reset one, so the comparison proves that the matrices are written even
    // without casters and not merely left alone.
    job.worldToShadow[0] = Matrix4x4f::identity;
    CalculateShadowProjections(job);
    Matrix4x4f reset;
    reset.SetZero();
    // Zero apart from the last element, the matrix sends any point to (0, 0, 0, 1): w stays 1, so
    // the divide by w remains defined.
    reset.Get(3, 3) = 1.0f;
    EXPECT_EQ(job.worldToShadow[0], reset);
}

TEST_F(ShadowProjectionTest, ADirectionalFitSnapsToTexelsAndCoversTheCasters)
{
    // A camera at (0.37, 5, -8.21) looking along +z, 60 degrees, near 0.3, far 50; the light
    // points down and forward.
    const Quaternionf lightRotation = Normalize(Quaternionf(0.5f, 0.1f, 0.0f, 0.85f));
    ShadowMapJob& job = MakeJob(LightType::Directional, Vector3f(0, 10, 0), lightRotation);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 50.0f);
    Matrix4x4f worldToCamera;
    // Cameras look down -z: flip z after the move.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    Matrix4x4f move;
    move.SetTranslate(Vector3f(-0.37f, -5.0f, 8.21f));
    // The right-hand matrix acts first: the point is moved relative to the camera and then
    // mirrored in z.
    worldToCamera = flip * move;
    // The full inverse is needed because a perspective matrix has a last row other than (0, 0, 0,
    // 1).
    ASSERT_TRUE((projection * worldToCamera).InvertFull(job.cullData.clipToWorld));
    // These repeat the planes given to SetPerspective and have to agree with clipToWorld. The
    // shadow distance of 20 is shorter than the far plane of 50, so the fit concerns only the
    // front part of the view.
    job.cullData.projectionNear = 0.3f;
    job.cullData.projectionFar = 50.0f;
    job.cullData.shadowDistance = 20.0f;
    job.cullData.nearClip = 0.3f;
    job.width = job.height = 512;
    job.cascadeCount = 1;
    // The fractions 0 and 1 give the single cascade the whole shadow distance.
    job.splitFractions[0] = 0.0f;
    job.splitFractions[1] = 1.0f;
    job.nearPlaneOffset = 2.0f;
    job.casterBounds = MinMaxAABB(Vector3f(-1, 0, -1), Vector3f(1, 2, 1));
    job.receiverBounds = MinMaxAABB(Vector3f(-10, -0.1f, -10), Vector3f(10, 0.1f, 10));
    CalculateShadowProjections(job);
    ASSERT_EQ(job.producedCascades, 1);
    const ShadowCascade& cascade = job.cascades[0];
    ASSERT_TRUE(cascade.valid);

    // The eye lies on whole texels along the light's right and up axes.
    const Vector3f eye = cascade.lightToWorld.GetPosition();
    const Vector3f right = Normalize(m_Light->localToWorld.GetAxisX());
    const Vector3f up = Normalize(m_Light->localToWorld.GetAxisY());
    const double rx = std::fmod(double(Dot(right, eye)), double(cascade.texelWidth));
    const double uy = std::fmod(double(Dot(up, eye)), double(cascade.texelHeight));
    // The remainder may come out just below a full texel when rounding leaves the eye slightly
    // short of a multiple. Taking the smaller distance to either end treats 0.9999 of a texel like
    // 0.0001. The absolute values are needed because fmod keeps the sign of its first argument.
    EXPECT_LT(std::min(std::fabs(rx), std::fabs(cascade.texelWidth) - std::fabs(rx)), 1e-3 * cascade.texelWidth);
    EXPECT_LT(std::min(std::fabs(uy), std::fabs(cascade.texelHeight) - std::fabs(uy)), 1e-3 * cascade.texelHeight);
    // Depth range: (z / 2) x 0.1 - offset x 10 and (z / 2) x 2.3 for the same z.
    const float halfDepth = cascade.depthFar / 2.3f;
    // Dividing depthFar by 2.3 recovers z / 2. If that were 10, the near depth would be 1 - 20 =
    // -19, behind the eye, which an orthographic range permits.
    EXPECT_NEAR(cascade.depthNear, halfDepth * 0.1f - 20.0f, 1e-3f);

    // Points the camera sees within the shadow distance, on the receivers and on the
    // casters, land inside the map and its depth range.
    for (const Vector3f& point : {Vector3f(0, 0, 5), Vector3f(-2, 0, 2), Vector3f(0, 2, 0), Vector3f(0.9f, 1.9f, 0.9f)})
    {
        const Vector4f s = job.worldToShadow[0] * Vector4f(point.x, point.y, point.z, 1.0f);
        EXPECT_GT(s.x / s.w, 0.0f) << point.x << " " << point.y << " " << point.z;
        EXPECT_LT(s.x / s.w, 1.0f) << point.x << " " << point.y << " " << point.z;
        EXPECT_GT(s.y / s.w, 0.0f) << point.x << " " << point.y << " " << point.z;
        EXPECT_LT(s.y / s.w, 1.0f) << point.x << " " << point.y << " " << point.z;
        EXPECT_GT(s.z / s.w, 0.0f) << point.x << " " << point.y << " " << point.z;
        EXPECT_LT(s.z / s.w, 1.0f) << point.x << " " << point.y << " " << point.z;
    }
    // The caster's top lies nearer the light than the receiver point it shades.
    const Vector3f top(0, 2, 0);
    // Walks along the light until the height has dropped by 2, onto the plane y = 0. With a
    // forward y of -0.5 that takes 4 units. The light must point downwards for the length to be
    // positive.
    const Vector3f below = top + m_Light->GetForward() * (2.0f / -m_Light->GetForward().y);
    const Vector4f a = job.worldToShadow[0] * Vector4f(top.x, top.y, top.z, 1.0f);
    const Vector4f b = job.worldToShadow[0] * Vector4f(below.x, below.y, below.z, 1.0f);
    // Both points lie on one light ray, so they share a map position and differ only in depth. The
    // projection is orthographic, so w is 1 and no divide is needed.
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_LT(a.z, b.z);
}

// The same fit on a reversed-depth device: the same map positions, the lookup depth turned
// around (1 − the OpenGL-style value), and equal to the depth the device writes for the point
// while it draws the cascade, (far − e) / (far − near) of its orthographic range.
TEST_F(ShadowProjectionTest, AReversedDirectionalCascadeLooksUpTheDepthItsMapHolds)
{
    const Quaternionf lightRotation = Normalize(Quaternionf(0.5f, 0.1f, 0.0f, 0.85f));
    const Vector3f points[] = {Vector3f(0, 0, 5), Vector3f(-2, 0, 2), Vector3f(0, 2, 0), Vector3f(0.9f, 1.9f, 0.9f)};
    Vector4f forward[4];
    // The order matters: the false pass fills forward, and the true pass compares against it.
    for (bool reversed : {false, true})
    {
        ShadowMapJob& job = MakeJob(LightType::Directional, Vector3f(0, 10, 0), lightRotation);
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 50.0f);
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1, 1, -1));
        Matrix4x4f move;
        move.SetTranslate(Vector3f(-0.37f, -5.0f, 8.21f));
        ASSERT_TRUE((projection * (flip * move)).InvertFull(job.cullData.clipToWorld));
        job.cullData.projectionNear = 0.3f;
        job.cullData.projectionFar = 50.0f;
        job.cullData.shadowDistance = 20.0f;
        job.cullData.nearClip = 0.3f;
        job.width = job.height = 512;
        job.cascadeCount = 1;
        job.splitFractions[0] = 0.0f;
        job.splitFractions[1] = 1.0f;
        job.nearPlaneOffset = 2.0f;
        job.casterBounds = MinMaxAABB(Vector3f(-1, 0, -1), Vector3f(1, 2, 1));
        job.receiverBounds = MinMaxAABB(Vector3f(-10, -0.1f, -10), Vector3f(10, 0.1f, 10));
        job.reversedDepth = reversed;
        CalculateShadowProjections(job);
        const ShadowCascade& cascade = job.cascades[0];
        ASSERT_TRUE(cascade.valid);
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f& p = points[i];
            const Vector4f s = job.worldToShadow[0] * Vector4f(p.x, p.y, p.z, 1.0f);
            if (!reversed)
            {
                forward[i] = s;
                continue;
            }
            EXPECT_NEAR(s.x, forward[i].x, 1e-5f) << i;
            EXPECT_NEAR(s.y, forward[i].y, 1e-5f) << i;
            EXPECT_NEAR(s.z, 1.0f - forward[i].z, 1e-5f) << i;
            // The view looks down -z, so negating z gives the distance in front of the eye. The
            // formula below turns depthNear into 1 and depthFar into 0.
            const float e = -cascade.view.MultiplyPoint3(p).z;
            EXPECT_NEAR(s.z, (cascade.depthFar - e) / (cascade.depthFar - cascade.depthNear), 1e-5f) << i;
        }
        if (reversed)
        {
            // Nearer the light is greater: the caster's top over the receiver point it shades.
            const Vector3f top(0, 2, 0);
            const Vector3f below = top + m_Light->GetForward() * (2.0f / -m_Light->GetForward().y);
            // The opposite comparison to the OpenGL-style fit, where the caster's top has the
            // smaller depth.
            EXPECT_GT((job.worldToShadow[0] * Vector4f(top.x, top.y, top.z, 1.0f)).z,
                      (job.worldToShadow[0] * Vector4f(below.x, below.y, below.z, 1.0f)).z);
        }
    }
}

// Without casters every point looks up depth 0 (OpenGL style) or 1 (reversed): the nearest value
// either way, which every comparison leaves lit.
TEST_F(ShadowProjectionTest, NoCasterOnAReversedDeviceLooksUpTheNearestDepth)
{
    ShadowMapJob& job = MakeJob(LightType::Spot, Vector3f(0, 3, 0), Quaternionf(0, 0, 0, 1));
    job.casters.clear();
    job.reversedDepth = true;
    CalculateShadowProjections(job);
    // All four matrices are checked although a spot light uses only the first, since the reset
    // covers the whole array.
    for (int k = 0; k < 4; ++k)
    {
        // An arbitrary point: x and y come out as 0 for it because the matrix keeps nothing of the
        // position.
        const Vector4f s = job.worldToShadow[k] * Vector4f(3.0f, -7.0f, 11.0f, 1.0f);
        EXPECT_EQ(s.x, 0.0f);
        EXPECT_EQ(s.y, 0.0f);
        EXPECT_EQ(s.z / s.w, 1.0f) << k;
    }
}

TEST_F(ShadowProjectionTest, EmptyCasterBoundsLeaveTheCascadeInvalid)
{
    // The job still lists a caster, so the fit does run. Only casterBounds stays as the job was
    // created, with nothing in it to fit.
    ShadowMapJob& job = MakeJob(LightType::Directional, Vector3f(0, 10, 0), Quaternionf(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)));
    job.width = job.height = 256;
    job.cascadeCount = 1;
    job.splitFractions[1] = 1.0f;
    CalculateShadowProjections(job);
    // The cascade is still counted as produced. Its valid flag is what tells the failure apart, so
    // code that reads a cascade has to check the flag and not just the count.
    ASSERT_EQ(job.producedCascades, 1);
    EXPECT_FALSE(job.cascades[0].valid);
}

TEST(ShadowCasterBatches, AtMostOnePer128CastersAndNoMoreThanSuggested)
{
    // One array serves all rows. The row with no casters follows one that leaves an entry behind
    // and expects an empty result, so each call has to replace the old contents.
    dynamic_array<int32_t> sizes(kMemTempAlloc);
    struct Case
    {
        int32_t casters;
        int32_t suggested;
        std::vector<int32_t> expected;
    };
    // The batch count is the smaller of the suggestion and casters / 128 rounded up: 129 casters
    // make 2 batches, 1000 would make 8 but are held to 3. The sizes differ by at most one, and
    // the larger batches come last, as in 333, 333, 334.
    const Case cases[] = {{300, 8, {100, 100, 100}}, {129, 8, {64, 65}}, {300, 1, {300}},
                          {128, 8, {128}},           {0, 8, {}},         {1000, 3, {333, 333, 334}}};
    for (const Case& c : cases)
    {
        SplitShadowCasterBatches(c.casters, c.suggested, sizes);
        EXPECT_EQ(std::vector<int32_t>(sizes.begin(), sizes.end()), c.expected) << c.casters << " casters, " << c.suggested << " suggested";
    }
}

// From the top, the key holds the flip in bit 63, 23 bits of the material's state key, 16 bits of
// the geometry key, 8 bits of sub-mesh, two zero bits and 14 bits of depth. Sorting therefore
// groups by state first and uses depth only among casters equal in all of that.
TEST(ShadowCasterSortKey, PacksFlipMaterialGroupSubMeshAndDepth)
{
    SharedMaterialData* material = SharedMaterialData::Create();
    // The top bit is set, so the key is negative as an int32_t. Widening it without a mask would
    // spill ones into the flip bit, which is checked to be 0 below.
    material->stateKey = static_cast<int32_t>(0xABCDEF12u);
    ShadowCasterPass pass;
    pass.material = material;
    // Wider than its 8-bit field, like the geometry key below: 0x1FF must be cut to 0xFF and
    // 0x12345 to 0x2345, without touching the neighbouring fields.
    pass.subMeshIndex = 0x1FF;
    RenderNode node;
    node.geometryKey = 0x12345;
    node.renderData.worldAABB = AABB(Vector3f(0.0f, 0.0f, 0.25f), Vector3f(1, 1, 1));
    // z / w of the centre under the identity: 0.25 -> 0.25 x 16383 truncated.
    const uint64_t plain = MakeShadowCasterSortKey(node, pass, Matrix4x4f::identity);
    EXPECT_EQ(plain >> 63, 0u);
    EXPECT_EQ((plain >> 40) & 0x7FFFFFu, 0xABCDEF12u & 0x7FFFFFu);
    EXPECT_EQ((plain >> 24) & 0xFFFFu, 0x2345u);
    EXPECT_EQ((plain >> 16) & 0xFFu, 0xFFu);
    EXPECT_EQ((plain >> 14) & 0x3u, 0u);
    // 0.25 x 16383 = 4095.75, truncated to 4095.
    EXPECT_EQ(plain & 0x3FFFu, uint64_t(0.25f * 16383.0f));

    node.renderData.transformType = kTransformMirroredBit;
    EXPECT_EQ(MakeShadowCasterSortKey(node, pass, Matrix4x4f::identity) >> 63, 1u);

    // Depth is clamped to 0..1.
    node.renderData.transformType = 0;
    node.renderData.worldAABB = AABB(Vector3f(0.0f, 0.0f, 7.0f), Vector3f(1, 1, 1));
    EXPECT_EQ(MakeShadowCasterSortKey(node, pass, Matrix4x4f::identity) & 0x3FFFu, 16383u);

    // A static-batched node sorts by its first sub-mesh, with no sub-mesh byte.
    node.renderData.staticBatchSubMeshCount = 3;
    node.renderData.staticBatchFirstSubMesh = 77;
    const uint64_t batched = MakeShadowCasterSortKey(node, pass, Matrix4x4f::identity);
    EXPECT_EQ((batched >> 16) & 0xFFu, 0u);
    EXPECT_EQ(batched & 0x3FFFu, 77u);
    material->Release();
}

// One row of inputs with the keywords expected to be on. The rows use 0, 1 and 2 for no, hard and
// soft shadows, and 0 and 1 for the close and stable fit.
struct KeywordCase
{
    const char* what;
    LightType type;
    int32_t shadowType;
    int32_t projection;
    bool screenSpace;
    bool softAllowed;
    bool depth, screen, cube, soft, splitSpheres;
};

TEST(ShadowKeywords, ExactlyOneSamplingKeywordAndTheSoftAndSphereRules)
{
    // Split spheres need a directional light, shadows and the stable fit together: the point row
    // has projection 1 and gets none, nor does the directional row without shadows. Soft needs
    // both type 2 and permission.
    const KeywordCase cases[] = {
        {"hard spot", LightType::Spot, 1, 0, false, true, true, false, false, false, false},
        {"soft spot with soft allowed", LightType::Spot, 2, 0, false, true, true, false, false, true, false},
        {"soft spot, soft not allowed", LightType::Spot, 2, 0, false, false, true, false, false, false, false},
        {"point", LightType::Point, 1, 1, false, true, false, false, true, false, false},
        {"directional, stable fit", LightType::Directional, 1, 1, false, true, true, false, false, false, true},
        {"directional, close fit", LightType::Directional, 1, 0, false, true, true, false, false, false, false},
        {"directional without shadows, stable fit", LightType::Directional, 0, 1, false, true, true, false, false, false, false},
        {"directional screen-space", LightType::Directional, 2, 1, true, true, false, true, false, true, true},
    };
    for (const KeywordCase& c : cases)
    {
        ShaderPassContext context(kMemTempAlloc);
        // Left on as if by an earlier light, so a row passes only if SetShadowKeywords also turns
        // off the sampling keywords it does not choose.
        context.keywords.Enable(kShaderKeywordShadowsScreen);
        context.keywords.Enable(kShaderKeywordShadowsCube);
        SetShadowKeywords(context, c.type, c.shadowType, c.projection, c.screenSpace, c.softAllowed);
        EXPECT_EQ(context.keywords.IsEnabled(kShaderKeywordShadowsDepth), c.depth) << c.what;
        EXPECT_EQ(context.keywords.IsEnabled(kShaderKeywordShadowsScreen), c.screen) << c.what;
        EXPECT_EQ(context.keywords.IsEnabled(kShaderKeywordShadowsCube), c.cube) << c.what;
        EXPECT_EQ(context.keywords.IsEnabled(kShaderKeywordShadowsSoft), c.soft) << c.what;
        EXPECT_EQ(context.keywords.IsEnabled(kShaderKeywordShadowsSplitSpheres), c.splitSpheres) << c.what;
        ClearShadowKeywords(context);
        // The loop relies on the shadow keywords having consecutive numbers from the depth keyword
        // to the single-cascade one. It also covers keywords that this test never turned on.
        for (int32_t k = kShaderKeywordShadowsDepth; k <= kShaderKeywordShadowsSingleCascade; ++k)
            EXPECT_FALSE(context.keywords.IsEnabled(k)) << c.what;
    }
}

TEST(ShadowKeywords, SingleCascadeBelowTwoCascades)
{
    Matrix4x4f matrices[4] = {Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity};
    const float splits[5] = {0.3f, 10, 20, 30, 40};
    const Vector4f spheres[4];
    // Two is the smallest count without the keyword. The matrices, splits and spheres are the same
    // in each case, so the count alone decides.
    for (const auto& [count, single] : {std::pair{1, true}, std::pair{2, false}, std::pair{4, false}})
    {
        ShaderPassContext context(kMemTempAlloc);
        SetCascadedShadowConstants(matrices, count, splits, spheres, context);
        EXPECT_EQ(context.keywords.IsEnabled(kShaderKeywordShadowsSingleCascade), single) << count;
    }
}

// The three masks share no bit: bits 0 to 5 for a point light, as many as a cube has faces, bits 6
// to 9 for a directional one, as many as there can be cascades, and bit 10 for a spot light.
TEST(ShadowLightEvents, PassMasksOfEachLightType)
{
    EXPECT_EQ(GetShadowLightPassMask(LightType::Point), 0x3F);
    EXPECT_EQ(GetShadowLightPassMask(LightType::Directional), 0x3C0);
    EXPECT_EQ(GetShadowLightPassMask(LightType::Spot), 0x400);
}

// Both conditions must hold: the quality value 2 is refused at distance 0, and the value 1 is
// refused at a distance that would otherwise do.
TEST(SoftShadows, AllowedOnlyForAllShadowsAndAPositiveDistance)
{
    EXPECT_TRUE(SoftShadowsAllowed(2, 10.0f));
    EXPECT_FALSE(SoftShadowsAllowed(1, 10.0f));
    EXPECT_FALSE(SoftShadowsAllowed(2, 0.0f));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
