// Shadow matrices of a scriptable cull of a real camera, with shadowed lights put in its
// visible-light list: the split table, refusals, cascades whose sphere holds their slice of
// the view (the slice computed here from the camera's own angles) and map it into clip space
// on a texel grid that a small camera move leaves in place, the spot near plane, and the cube
// faces against their axes and planes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableCulling.h"
#include "Runtime/Rendering/ScriptablePipeline/ShadowMatrices.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives the shadow matrix functions with lights built by hand, so each expected number can be
// worked out in the test. The fixture sets up one camera, its cull helper runs a real cull and
// then appends the lights with matching caster records, and the tests pass an index into that list
// to the directional, spot or point function. View, projection and split data come back through
// output arguments, which are checked by projecting known world points and by reading single
// matrix entries. Light indices in the tests count from 0, which relies on the world itself adding
// no visible light to the cull.
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// Owns the camera and the results of each cull made in a test. A test may cull more than once, as
// the texel grid test does, and each result stays alive until TearDown.
class ShadowMatricesTest : public test::RendererTestWorld
{
protected:
    void SetUp() override
    {
        // The base world has to exist before objects are created in it. The camera is both moved
        // and turned, so that a mistake between world, view and light space does not cancel out as
        // it could at the origin.
        RendererTestWorld::SetUp();
        m_CameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        m_CameraObject->QueryTransform()->SetPosition(Vector3f(2.0f, 3.0f, -10.0f));
        m_CameraObject->QueryTransform()->SetRotation(Normalize(Quaternionf(0.1f, 0.2f, 0.0f, 1.0f)));
        Camera& camera = *m_CameraObject->QueryComponent<Camera>();
        camera.SetFieldOfView(50.0f);
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(200.0f);
    }
    void TearDown() override
    {
        // Results go first, while the camera and world they were culled from still exist; the base
        // class takes the world down last.
        for (CullResults* results : m_Results)
            ReleaseCullResults(results);
        DestroyObjectImmediate(m_CameraObject);
        RendererTestWorld::TearDown();
    }

    // A cull with a shadow distance of 60 and the lights given, each with a caster record.
    CullResults& Cull(const std::vector<LightRenderData*>& lights, float shadowDistance = 60.0f)
    {
        ScriptableCullingParameters parameters;
        EXPECT_TRUE(GetCameraCullingParameters(*m_CameraObject->QueryComponent<Camera>(), false, parameters));
        parameters.cullingFlags = kScriptableCullShadowCasters;
        parameters.shadowDistance = shadowDistance;
        CullResults* results = ScriptableCull(ScriptableCullCallback(), parameters);
        EXPECT_NE(results, nullptr);
        m_Results.push_back(results);
        // The lists below are edited by hand, so the jobs of the cull must have finished with
        // them.
        results->WaitForAllJobs();
        for (LightRenderData* data : lights)
        {
            VisibleLight light;
            light.lightData = data;
            // The light and its caster record name each other by index. This is the index the
            // record will get, so it is read before the record is pushed, while the record's
            // lightIndex below is size minus one because the light is already in. For the first
            // light in empty lists both are 0.
            light.shadowedLightIndex = static_cast<int32_t>(results->shadowedLights.size());
            results->visibleLights.entries.push_back(light);
            ShadowedLightRecord record;
            record.lightIndex = static_cast<int32_t>(results->visibleLights.entries.size() - 1);
            // A box with volume in each axis, so that a directional request has casters to fit.
            // The empty box test overwrites it to reach the other path.
            record.casterBounds = MinMaxAABB(Vector3f(-20.0f, -2.0f, -5.0f), Vector3f(25.0f, 8.0f, 60.0f));
            results->shadowedLights.push_back(record);
        }
        return *results;
    }

    static LightRenderData* MakeLight(LightType type, const Vector3f& position, const Quaternionf& rotation)
    {
        LightRenderData* data = LightRenderData::Create(kMemTempJobAlloc);
        data->type = type;
        data->localToWorld.SetTR(position, rotation);
        // Both matrices must describe the same pose, so the inverse is derived here instead of
        // being left to each test.
        data->localToWorld.InvertAffine(data->worldToLocal);
        return data;
    }

    GameObject* m_CameraObject = nullptr;
    // Holds pointers, so the reference returned by Cull stays valid when a later cull makes this
    // vector grow.
    std::vector<CullResults*> m_Results;
};

// Takes a world point to normalised clip coordinates: view first, then projection, then the divide
// by w. An orthographic projection leaves w at 1, so the same helper serves directional and
// perspective lights.
Vector3f Clip(const Matrix4x4f& projection, const Matrix4x4f& view, const Vector3f& world)
{
    const Vector4f clip = projection * (view * Vector4f(world, 1.0f));
    return Vector3f(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w);
}

// The state a refused request must leave: both matrices exactly identity, no planes, and a sphere
// radius of minus infinity, which stands for no sphere. The sign is tested separately because
// isinf accepts either infinity.
void ExpectNoOutputs(const Matrix4x4f& view, const Matrix4x4f& projection, const ShadowSplitData& split)
{
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(view.m_Data[i], Matrix4x4f::identity.m_Data[i]);
        EXPECT_EQ(projection.m_Data[i], Matrix4x4f::identity.m_Data[i]);
    }
    EXPECT_EQ(split.cullingPlaneCount, 0);
    EXPECT_EQ(split.cullingSphere.x, 0.0f);
    EXPECT_TRUE(std::isinf(split.cullingSphere.w) && split.cullingSphere.w < 0.0f);
}

TEST(ShadowSplitTable, TwoSplitsOfAQuarterAndTheirTails)
{
    ShadowSplitTable table;
    ComputeShadowSplitTable(0.3f, 100.0f, 2, Vector3f(0.25f, 0.5f, 0.75f), table);
    // The first split ends at 0.3 + 0.25 * (100 - 0.3) = 25.225. With two splits the second ends
    // at the far distance, so the ratios 0.5 and 0.75 have no effect. Each entry after that is
    // 1.01 times the one before: 100, 101, 102.01.
    const float distances[5] = {0.3f, 25.225f, 100.0f, 101.0f, 102.01f};
    const float fractions[5] = {0.0f, 0.25f, 1.0f, 1.01f, 1.0201f};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(table.distances[i], distances[i], 1e-4f) << i;
        EXPECT_NEAR(table.fractions[i], fractions[i], 1e-6f) << i;
    }
}

TEST_F(ShadowMatricesTest, RefusedRequestsLeaveIdentityAndNoSphere)
{
    LightRenderData* sun = MakeLight(LightType::Directional, Vector3f(0, 0, 0), Normalize(Quaternionf(0.4f, 0.1f, 0.0f, 1.0f)));
    LightRenderData* spot = MakeLight(LightType::Spot, Vector3f(0, 5, 0), Quaternionf::identity());
    CullResults& results = Cull({sun, spot});
    // Its shadowedLightIndex is left at the default, unlike the lights added by Cull, which makes
    // it visible but without shadow data. It also brings the list to three lights, so index 3 is
    // the first one out of range.
    VisibleLight unshadowed;
    unshadowed.lightData = MakeLight(LightType::Point, Vector3f(0, 0, 0), Quaternionf::identity());
    results.visibleLights.entries.push_back(unshadowed); // light 2: no caster record

    Matrix4x4f view, projection;
    ShadowSplitData split;
    const Vector3f ratio(0.1f, 0.3f, 0.6f);
    struct Case
    {
        const char* name;
        int32_t light, split, count;
    };
    // Columns are name, light, split and count. Each limit is probed at its edge: a count of 5 is
    // one above the four cascades used elsewhere, split 2 of 2 is one past the last, and -1 is one
    // before the first.
    const Case directional[] = {{"five splits", 0, 0, 5},  {"split index = count", 0, 2, 2}, {"negative split", 0, -1, 2},
                                {"a spot light", 1, 0, 1}, {"light index = count", 3, 0, 1}, {"no caster record", 2, 0, 1}};
    for (const Case& c : directional)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ComputeDirectionalShadowMatricesAndCullingPrimitives(results, c.light, c.split, c.count, ratio, 1024, 0.0f, view,
                                                                          projection, split));
        // The outputs are shared by all cases and are not reset between them, so each refusal is
        // checked on the same variables.
        ExpectNoOutputs(view, projection, split);
    }
    EXPECT_FALSE(ComputeSpotShadowMatricesAndCullingPrimitives(results, 0, view, projection, split)) << "a directional light";
    ExpectNoOutputs(view, projection, split);
    // Light 2 is a point light and face 0 is valid, so the missing record is the ground left for
    // this refusal.
    EXPECT_FALSE(ComputePointShadowMatricesAndCullingPrimitives(results, 2, 0, 0.0f, view, projection, split)) << "no caster record";
    ExpectNoOutputs(view, projection, split);
}

TEST_F(ShadowMatricesTest, AnEmptyCasterBoxGivesTheFixedOrthographicProjection)
{
    CullResults& results = Cull({MakeLight(LightType::Directional, Vector3f(0, 0, 0), Quaternionf::identity())});
    // Replaces the box set by Cull with one that holds nothing, while the light and its record
    // stay valid. The request gets past the index checks and fails only for want of casters.
    results.shadowedLights[0].casterBounds = MakeEmptyMinMaxAABB();
    Matrix4x4f view, projection, expected;
    ShadowSplitData split;
    // The call still returns false, but unlike the refusals above it leaves a usable projection
    // behind instead of identity. The view stays identity and the sphere stays unset.
    EXPECT_FALSE(
        ComputeDirectionalShadowMatricesAndCullingPrimitives(results, 0, 0, 1, Vector3f(0, 0, 0), 512, 0.0f, view, projection, split));
    expected.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    // Compared exactly, without a tolerance, since the expected matrix is made from the same six
    // fixed bounds.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(projection.m_Data[i], expected.m_Data[i]);
        EXPECT_EQ(view.m_Data[i], Matrix4x4f::identity.m_Data[i]);
    }
    EXPECT_TRUE(std::isinf(split.cullingSphere.w));
}

// The eight world corners of the camera's view between two distances along its axis,
// from the camera's position, axes, field of view and aspect.
void ViewSliceCorners(const Transform& camera, float fieldOfView, float aspect, float d0, float d1, Vector3f out[8])
{
    const Matrix4x4f& toWorld = camera.GetLocalToWorldMatrix();
    const Vector3f position = camera.GetPosition();
    // Axes are normalised so that a scale on the transform cannot stretch the distances measured
    // along them.
    const Vector3f right = Normalize(toWorld.GetAxisX());
    const Vector3f up = Normalize(toWorld.GetAxisY());
    const Vector3f forward = Normalize(toWorld.GetAxisZ());
    const float tanHalf = std::tan(fieldOfView * 0.5f * kDegreesToRadians);
    // Signs for right and up, going round the rectangle. Corners 0 to 3 lie at d0 and 4 to 7 at
    // d1. With a field of view of 50 degrees the half height at distance 10 is 10 * tan(25) =
    // 4.66, and the half width is that times the aspect.
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int face = 0; face < 2; ++face)
    {
        const float d = face == 0 ? d0 : d1;
        for (int k = 0; k < 4; ++k)
            out[face * 4 + k] = position + forward * d + right * (signs[k][0] * d * tanHalf * aspect) + up * (signs[k][1] * d * tanHalf);
    }
}

TEST_F(ShadowMatricesTest, EachCascadesSphereHoldsItsSliceAndTheSliceLandsInClipSpace)
{
    CullResults& results = Cull({MakeLight(LightType::Directional, Vector3f(0, 10, 0), Normalize(Quaternionf(0.5f, 0.2f, 0.1f, 1.0f)))});
    // Field of view, aspect, near and shadow distance are read from the cull's own data, so the
    // slices below are built on the same inputs as the matrices.
    const ShadowCullData& data = *results.shadowCullData;
    const Vector3f ratio(0.067f, 0.2f, 0.467f);
    // Cascade k runs from entry k to entry k + 1, so cascade 1 covers 6.7 to 20 percent of the
    // range. The ends 0 and 1 are added because the ratio holds only the three inner borders.
    const float fractions[5] = {0.0f, ratio.x, ratio.y, ratio.z, 1.0f};
    // The stable fit stretches the shadow distance so that the spheres reach the far corner.
    const float tanHalf = std::tan(data.fieldOfView * 0.5f * kDegreesToRadians);
    // Length of the ray to a view corner per unit of depth. Together with q it gives the depth
    // where that ray leaves a sphere centred q * shadowDistance ahead with radius (1 - q) *
    // shadowDistance, a sphere that touches the shadow distance on the axis.
    const float t = std::sqrt(1.0f + tanHalf * tanHalf * (1.0f + data.aspect * data.aspect));
    const float q = 0.4f * std::clamp(1.0f - data.fieldOfView / 180.0f, 0.0f, 1.0f);
    // The positive root of that sphere and ray equation. At 50 degrees q is 0.4 * (1 - 50 / 180) =
    // 0.289; with an aspect of 1, t * t is 1.435 and the factor about 0.78, so a shadow distance
    // of 60 gives a range end near 46.8.
    const float stretched = data.shadowDistance * (q + std::sqrt(q * q + t * t * (1.0f - 2.0f * q))) / (t * t);
    float previousRadius = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        Matrix4x4f view, projection;
        ShadowSplitData split;
        ASSERT_TRUE(ComputeDirectionalShadowMatricesAndCullingPrimitives(results, 0, k, 4, ratio, 1024, 0.0f, view, projection, split));
        // A directional split is culled by its sphere alone, so no planes come with it.
        EXPECT_EQ(split.cullingPlaneCount, 0);
        const Vector3f centre(split.cullingSphere.x, split.cullingSphere.y, split.cullingSphere.z);
        const float radius = split.cullingSphere.w;
        // Starting from 0, this also requires the first radius to be positive, which rules out the
        // minus infinity of an unset sphere.
        EXPECT_GT(radius, previousRadius) << "later cascades cover more";
        previousRadius = radius;
        Vector3f corners[8];
        const float near = data.projectionNear;
        // The fractions apply to the range from the near distance to the adjusted end, not from
        // the camera position.
        ViewSliceCorners(*m_CameraObject->QueryTransform(), data.fieldOfView, data.aspect, near + fractions[k] * (stretched - near),
                         near + fractions[k + 1] * (stretched - near), corners);
        for (const Vector3f& corner : corners)
        {
            // Corners may lie right on the sphere, so a small relative and a small absolute slack
            // absorb rounding.
            EXPECT_LE(Magnitude(corner - centre), radius * 1.0001f + 1e-3f);
            const Vector3f clip = Clip(projection, view, corner);
            EXPECT_LE(std::fabs(clip.x), 1.0f);
            EXPECT_LE(std::fabs(clip.y), 1.0f);
            EXPECT_LE(std::fabs(clip.z), 1.0f);
        }
    }
}

TEST_F(ShadowMatricesTest, ASubTexelCameraMoveKeepsTheTexelGrid)
{
    const Quaternionf sunRotation = Normalize(Quaternionf(0.5f, 0.2f, 0.1f, 1.0f));
    const int32_t resolution = 512;
    // A fixed world point whose place within its texel is compared between the two runs.
    const Vector3f probe(3.3f, 1.7f, 20.2f);
    float grid[2] = {};
    float texels[2] = {};
    for (int run = 0; run < 2; ++run)
    {
        CullResults& results = Cull({MakeLight(LightType::Directional, Vector3f(0, 10, 0), sunRotation)});
        Matrix4x4f view, projection;
        ShadowSplitData split;
        ASSERT_TRUE(ComputeDirectionalShadowMatricesAndCullingPrimitives(results, 0, 0, 2, Vector3f(0.3f, 0, 0), resolution, 0.0f, view,
                                                                         projection, split));
        // Entry (0, 0) of an orthographic projection is 2 / width, so 2 divided by it is the width
        // in world units and dividing by the resolution gives the size of a texel. A width of 51.2
        // at 512 texels gives 0.1.
        texels[run] = 2.0f / projection.Get(0, 0) / float(resolution);
        // Maps clip x from -1..1 to 0..512 texels and keeps the fraction. Whole texel shifts
        // between the runs drop out, which is what snapping to a grid allows.
        const float u = (Clip(projection, view, probe).x * 0.5f + 0.5f) * float(resolution);
        grid[run] = u - std::floor(u);
        // The second cull's camera is a fifth of a texel to the side.
        Transform& camera = *m_CameraObject->QueryTransform();
        // Uses the texel size of the first run, which is already stored at this point. The move
        // after the second run affects nothing, as no cull follows it.
        camera.SetPosition(camera.GetPosition() + Normalize(camera.GetLocalToWorldMatrix().GetAxisX()) * (texels[0] * 0.2f));
    }
    EXPECT_NEAR(texels[0], texels[1], texels[0] * 1e-4f) << "the sphere does not change size";
    const float drift = std::fabs(grid[0] - grid[1]);
    // Fractions wrap round, so 0.99 and 0.01 are 0.02 apart and not 0.98. Without snapping, the
    // move could shift the fraction by up to 0.2, ten times the limit.
    EXPECT_LT(std::min(drift, 1.0f - drift), 0.02f) << "a world point keeps its place in its texel";
}

TEST_F(ShadowMatricesTest, ASpotLightsNearPlaneIsAHundredthOfItsRangeAtMostATenth)
{
    LightRenderData* spot = MakeLight(LightType::Spot, Vector3f(1, 4, 2), Normalize(Quaternionf(0.7f, 0.0f, 0.0f, 0.7f)));
    spot->range = 5.0f;
    // Less than a hundredth of the range, so the near plane expected below is 5 / 100 = 0.05 and
    // not the 0.02 set here.
    spot->shadows.m_NearPlane = 0.02f;
    spot->spotCotangent = 1.5f;
    CullResults& results = Cull({spot});
    Matrix4x4f view, projection;
    ShadowSplitData split;
    ASSERT_TRUE(ComputeSpotShadowMatricesAndCullingPrimitives(results, 0, view, projection, split));
    // Near and far from the perspective matrix: m22 = (f + n) / (n - f), m23 = 2 n f / (n - f).
    const float m22 = projection.Get(2, 2);
    // Since m22 - 1 = 2f / (n - f) and m22 + 1 = 2n / (n - f), dividing m23 by them gives n and f.
    // For 0.05 and 5, m22 is -1.0202 and m23 is -0.1010, which yields 0.05 and 5 again.
    const float m23 = projection.Get(2, 3);
    EXPECT_NEAR(m23 / (m22 - 1.0f), 0.05f, 1e-5f);
    EXPECT_NEAR(m23 / (m22 + 1.0f), 5.0f, 1e-4f);
    // The vertical scale comes straight from the light's cotangent.
    EXPECT_FLOAT_EQ(projection.Get(1, 1), 1.5f);
    // Two units along the light's forward axis lie two units in front of the view.
    const Vector3f ahead = spot->GetPosition() + Normalize(spot->GetForward()) * 2.0f;
    const Vector3f inView = view.MultiplyPoint3(ahead);
    EXPECT_NEAR(inView.x, 0.0f, 1e-5f);
    EXPECT_NEAR(inView.y, 0.0f, 1e-5f);
    // Negative because the view space looks down its negative z axis, although the light's forward
    // is its positive z.
    EXPECT_NEAR(inView.z, -2.0f, 1e-5f);
    EXPECT_EQ(split.cullingPlaneCount, 0);
    EXPECT_TRUE(std::isinf(split.cullingSphere.w));
}

TEST_F(ShadowMatricesTest, EachCubeFaceLooksAlongItsAxisAndItsPlanesHoldItsFrustum)
{
    LightRenderData* point = MakeLight(LightType::Point, Vector3f(3, -2, 7), Quaternionf::identity());
    point->range = 8.0f;
    CullResults& results = Cull({point});
    const Vector3f axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // A fixed seed repeats the same engine sequence on each run, so a failing sample can be found
    // again.
    std::mt19937 random(7u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    Matrix4x4f view, projection;
    ShadowSplitData split;
    // Faces run from 0 to 5, so 6 is the first index to be refused.
    EXPECT_FALSE(ComputePointShadowMatricesAndCullingPrimitives(results, 0, 6, 0.0f, view, projection, split));
    ExpectNoOutputs(view, projection, split);
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        ASSERT_TRUE(ComputePointShadowMatricesAndCullingPrimitives(results, 0, face, 4.0f, view, projection, split));
        if (face == 0)
        {
            // The third row of the view is minus the viewing direction, so face 0, looking along
            // +x, has exactly (-1, 0, 0).
            EXPECT_EQ(view.Get(2, 0), -1.0f);
            EXPECT_EQ(view.Get(2, 1), 0.0f);
            EXPECT_EQ(view.Get(2, 2), 0.0f);
        }
        const Vector3f centre = Clip(projection, view, point->GetPosition() + axes[face] * 3.0f);
        EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
        EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
        // The 4 degrees passed in widen the 90 degree face to 94, so the vertical scale is the
        // cotangent of the half angle, 47 degrees, about 0.933.
        EXPECT_NEAR(projection.Get(1, 1), 1.0f / std::tan(47.0f * kDegreesToRadians), 1e-5f) << "90 + 4 degrees";
        const float m22 = projection.Get(2, 2);
        // Range 8 times 1.01, recovered from the matrix in the same way as for the spot light.
        EXPECT_NEAR(projection.Get(2, 3) / (m22 + 1.0f), 8.08f, 1e-3f) << "far 1.01 r";
        ASSERT_EQ(split.cullingPlaneCount, 4);
        for (int i = 0; i < 200; ++i)
        {
            // A point of the face's square cone: the axis component dominates.
            Vector3f offset = axes[face] * (0.2f + std::fabs(unit(random)) * 5.0f);
            // Taken while the offset still lies on the axis, so it equals the depth of the sample,
            // between 0.2 and 5.2. The other two components then stay within 0.99 of it, just
            // inside the 45 degree sides of the unwidened face.
            const float depth = Magnitude(offset);
            for (int a = 0; a < 3; ++a)
                if (axes[face][a] == 0.0f)
                    offset[a] = unit(random) * depth * 0.99f;
            const Vector3f world = point->GetPosition() + offset;
            for (int p = 0; p < 4; ++p)
                EXPECT_GE(Dot(split.cullingPlanes[p].normal, world) + split.cullingPlanes[p].distance, 0.0f);
            const Vector3f clip = Clip(projection, view, world);
            EXPECT_LE(std::fabs(clip.x), 1.0f);
            EXPECT_LE(std::fabs(clip.y), 1.0f);
        }
        // A point just behind the face fails one of its planes.
        const Vector3f behind = point->GetPosition() - axes[face] * 1.0f;
        bool outside = false;
        for (int p = 0; p < 4; ++p)
            outside = outside || Dot(split.cullingPlanes[p].normal, behind) + split.cullingPlanes[p].distance < 0.0f;
        EXPECT_TRUE(outside);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
