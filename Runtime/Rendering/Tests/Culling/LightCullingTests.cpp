// A camera's light cull: visible and off-screen spot and point lights against a separate
// NumPy reference (Tests/Fixtures/LightCullingReference.py: the sphere distance outside the
// planes, the hulls clipped and projected into rectangles, both eyes) with 0, 2 and 8
// workers; the fade edge cases; the main light choice; validity and masks; the depth and
// shadow decisions of the entries.
#include "Runtime/Rendering/Culling/LightCulling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Tests/Fixtures/CullingTestScene.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds small scenes of lights, runs ScheduleLightCulling on them and checks the list that comes
// back. The fixture holds the camera matrices, shadow data and planes that a cull reads; its Cull
// fills a CullResults, waits for the jobs and hands it over, and Find then locates a light's entry
// by the address of its render record. Local lights are expected in four consecutive groups:
// visible spots, visible points, off-screen spots, off-screen points. Tests change m_Data or
// m_Planes between culls to steer one decision at a time. The light registry is shared by the
// whole process, so a test must destroy the lights it makes.
constexpr float kNear = 0.3f;
constexpr float kFar = 100.0f;

std::string ReferenceScript() { return std::string(MORIX_RENDERING_TEST_FIXTURES_DIR) + "/LightCullingReference.py"; }

// A camera at the origin looking along +z (60 degrees, square); eyes shift it along x.
Matrix4x4f WorldToClip(float eyeOffset)
{
    // The product applies from right to left: the shift puts the eye at the origin, the flip turns
    // forward from +z to -z, which is the way the projection looks, and the projection comes last.
    // With eyeOffset 0.5 a point at x = 0.5 lands at x = 0, the middle of that eye's view.
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, kNear, kFar);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f shift;
    shift.SetTranslate(Vector3f(-eyeOffset, 0.0f, 0.0f));
    return projection * flip * shift;
}

// Gives each test the same camera and owns the lights made through MakeLight. m_Data and m_Planes
// are plain inputs: a test may overwrite them before calling Cull, and the next SetUp restores the
// defaults on a new fixture object.
class LightCullingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetLightRegistry(), nullptr);
        // The cull walks the shared registry, so a light left over from elsewhere would add
        // entries and break the exact counts that the tests expect.
        ASSERT_EQ(GetLightRegistry()->GetLightCount(), 0) << "another test left lights behind";
        m_Data.worldToClip = WorldToClip(0.0f);
        m_Data.stereoMatrices[0] = WorldToClip(-0.5f);
        m_Data.stereoMatrices[1] = WorldToClip(0.5f);
        m_Data.cullingMask = ~0u;
        m_Data.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
        // Half the far distance, so a light can be in view and still be too far away for shadows,
        // as the one at z = 60 is in the shadow test.
        m_Data.shadowDistance = 50.0f;
        m_Data.projectionNear = kNear;
        m_Data.nearClip = kNear;
        m_Data.farClip = kFar;
        Plane planes[6];
        // The planes come from the centre matrix and serve stereo culls too. The two eye matrices,
        // one unit apart, matter for the rectangles.
        ExtractFrustumPlanes(m_Data.worldToClip, planes);
        m_Planes.assign(planes, planes + 6);
    }
    void TearDown() override
    {
        // Whoever destroys these objects earlier must also clear m_Made, or they would be
        // destroyed a second time here.
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
    }

    // The reference returned belongs to a game object listed in m_Made and is valid until that
    // object is destroyed. The transform is set through the game object, so the render record has
    // the new position once the registry has updated its changed lights.
    Light& MakeLight(LightType type, const Vector3f& position, float range, const Quaternionf& rotation = Quaternionf::identity(),
                     float spotAngle = 30.0f)
    {
        GameObject* gameObject = CreateGameObject("Light", "Transform", "Light", nullptr);
        m_Made.push_back(gameObject);
        gameObject->QueryTransform()->SetPosition(position);
        gameObject->QueryTransform()->SetRotation(rotation);
        Light& light = *gameObject->QueryComponent<Light>();
        light.SetType(type);
        light.SetRange(range);
        light.SetSpotAngle(spotAngle);
        return light;
    }

    // Culls into fresh results and waits for the light jobs.
    std::unique_ptr<CullResults> Cull(bool stereo = false)
    {
        // On the heap because m_Data and the jobs hold pointers into the results while the cull
        // runs; handing over the unique_ptr leaves the object at the same address.
        auto results = std::make_unique<CullResults>();
        NodeCullParameters& parameters = results->parameters;
        parameters.Init(LodCameraParameters(), ~0u, m_Planes.data(), static_cast<int32_t>(m_Planes.size()));
        parameters.sceneMask = ~0ull;
        parameters.cullLights = 1;
        parameters.stereo = stereo ? 1 : 0;
        parameters.renderingPath = kCameraRenderingPathForward;
        m_Data.stereo = stereo ? 1 : 0;
        // Points into the results of this one cull, so it has to be set again for each cull before
        // scheduling.
        m_Data.cullParameters = &parameters;
        results->shadowCullData = &m_Data;
        ScheduleLightCulling(parameters, *results);
        // The jobs write the entry list and read m_Data, so the wait must come before the results
        // are read, m_Data is changed or the pointer below is cleared.
        SyncJobGroup(results->lightFence);
        // m_Data belongs to the fixture and changes between culls, so the finished results let go
        // of it.
        results->shadowCullData = nullptr;
        return results;
    }

    // Searches the half-open range from first to end, with end cut to the list size, and returns
    // null when the light is not there. Callers pass the bounds of one group, so a hit also proves
    // which group the light is in. The match is by record address: a light that was given a new
    // record after the cull is no longer found in the old results.
    static const VisibleLight* Find(const VisibleLightList& lights, const Light& light, size_t first, size_t end)
    {
        for (size_t i = first; i < end && i < lights.entries.size(); ++i)
            if (lights.entries[i].lightData == &light.GetLightData())
                return &lights.entries[i];
        return nullptr;
    }

    ShadowCullData m_Data;
    // Kept apart from m_Data.worldToClip so that a test can replace the planes with exact ones and
    // leave the matrices alone.
    std::vector<Plane> m_Planes;
    std::vector<GameObject*> m_Made;
};

// What the script prints for one light. As the checks below read it, 'C' means no entry at all,
// 'V' with a non-zero mask means a visible entry, and the rest means an off-screen entry with the
// given weight. The rectangles take four values per eye, so the second eye starts at index 4.
struct ReferenceLight
{
    char kind = 'C';
    float distance = 0.0f;
    float weight = 0.0f;
    int mask = 0;
    float rects[8] = {};
};

// Three scenes of 60 lights from a fixed seed, the last one in stereo. The script runs once per
// scene and its answer is held against the cull for each worker count, so the result may not
// depend on how the work is split.
TEST_F(LightCullingTest, RandomScenesMatchTheReference)
{
    std::mt19937 random(98);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int scene = 0; scene < 3; ++scene)
    {
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        // Without this, the next pass and TearDown would destroy the same objects again.
        m_Made.clear();
        const bool stereo = scene == 2;
        std::vector<Light*> lights;
        for (int i = 0; i < 60; ++i)
        {
            const bool spot = unit(random) < 0.5f;
            // x and y run from -40 to 40 and z from -20 to 120, so lights fall behind the camera,
            // beside the view, inside it and past the far plane at 100. The ranges below run from
            // 1 to 15 and the spot angles from 10 to 130 degrees.
            const Vector3f position(unit(random) * 80.0f - 40.0f, unit(random) * 80.0f - 40.0f, unit(random) * 140.0f - 20.0f);
            const Quaternionf rotation = EulerToQuaternion(Vector3f(unit(random) * 6.28f, unit(random) * 6.28f, unit(random) * 6.28f));
            lights.push_back(&MakeLight(spot ? LightType::Spot : LightType::Point, position, 1.0f + unit(random) * 14.0f, rotation,
                                        10.0f + unit(random) * 120.0f));
        }

        // The reference's view of the scene, with the lights where their transforms put them.
        GetLightRegistry()->UpdateChangedLights();
        // A folder of this test's own: test programs of other builds may run at the same time.
        test::TempFolder folder;
        ASSERT_FALSE(folder.Path().empty());
        const std::string input = folder.Join("light_culling_scene.txt");
        {
            // The inner scope closes the stream, which flushes the file before the script opens
            // it.
            std::ofstream out(input);
            // Nine significant digits are enough to restore a float exactly, so both sides work
            // from the same numbers and differences come from the calculation alone.
            out.precision(9);
            const int eyes = stereo ? 2 : 1;
            out << "eyes " << eyes << "\n";
            for (int e = 0; e < eyes; ++e)
            {
                const Matrix4x4f& m = stereo ? m_Data.stereoMatrices[e] : m_Data.worldToClip;
                out << "clip";
                for (int row = 0; row < 4; ++row)
                    for (int column = 0; column < 4; ++column)
                        out << " " << m.Get(row, column);
                out << "\n";
            }
            // Position, view direction and near distance, matching the origin and the +z direction
            // set in SetUp.
            out << "camera 0 0 0 0 0 1 " << kNear << "\n";
            for (const Plane& plane : m_Planes)
                out << "plane " << plane.normal.x << " " << plane.normal.y << " " << plane.normal.z << " " << plane.distance << "\n";
            for (Light* light : lights)
            {
                // The record is what the cull reads as well, so the script gets the same position,
                // range and matrix and not a second derivation from the transform.
                const LightRenderData& data = light->GetLightData();
                const Vector3f p = data.GetPosition();
                out << "light " << static_cast<int>(data.type) << " " << p.x << " " << p.y << " " << p.z << " " << data.range << " "
                    << data.spotAngle;
                for (int row = 0; row < 4; ++row)
                    for (int column = 0; column < 4; ++column)
                        out << " " << data.localToWorld.Get(row, column);
                out << "\n";
            }
        }
        std::istringstream output(test::CommandOutput("/usr/bin/python3 " + ReferenceScript() + " " + input));
        std::vector<ReferenceLight> expected(lights.size());
        for (ReferenceLight& reference : expected)
        {
            output >> reference.kind >> reference.distance >> reference.weight >> reference.mask;
            // The number of values read must equal what the script prints for this eye count; one
            // too many or too few would shift the fields of the lights that follow.
            for (int k = 0; k < (stereo ? 8 : 4); ++k)
                output >> reference.rects[k];
        }
        // If the script fails or prints too little, an extraction runs out of input and sets the
        // fail state. Reaching the end of the text right after the last value does not.
        ASSERT_FALSE(output.fail()) << "the reference ran";

        for (int workers : {0, 2, 8})
        {
            SCOPED_TRACE(testing::Message() << "scene " << scene << ", " << workers << " workers");
            test::ScopedJobWorkers scoped(workers);
            // Declared after the worker scope, so the results are destroyed first, and anew in
            // each pass. The references of an earlier pass are therefore gone before the counts at
            // the end are taken.
            std::unique_ptr<CullResults> results = Cull(stereo);
            const VisibleLightList& list = results->visibleLights;
            ASSERT_EQ(list.directionalCount, 0u);
            // Running ends of the groups. With 5 visible spots, 7 visible points, 4 off-screen
            // spots and 3 off-screen points the ends are 5, 12 and 16, and the list must hold 19
            // entries.
            const size_t spotEnd = list.visibleSpotCount;
            const size_t pointEnd = spotEnd + list.visiblePointCount;
            const size_t offSpotEnd = pointEnd + list.offScreenSpotCount;
            ASSERT_EQ(offSpotEnd + list.offScreenPointCount, list.entries.size());
            size_t visibleSpots = 0, visiblePoints = 0, offSpots = 0, offPoints = 0;
            for (size_t i = 0; i < lights.size(); ++i)
            {
                const ReferenceLight& reference = expected[i];
                const bool spot = lights[i]->GetType() == LightType::Spot;
                SCOPED_TRACE(testing::Message() << "light " << i << " (" << (spot ? "spot" : "point") << ", " << reference.kind << ")");
                // Each search is limited to the group for this light's type, so an entry put in
                // the wrong group shows up as missing.
                const VisibleLight* onScreen = Find(list, *lights[i], spot ? 0 : spotEnd, spot ? spotEnd : pointEnd);
                const VisibleLight* offScreen =
                    Find(list, *lights[i], spot ? pointEnd : offSpotEnd, spot ? offSpotEnd : list.entries.size());
                if (reference.kind == 'C')
                {
                    EXPECT_EQ(onScreen, nullptr);
                    EXPECT_EQ(offScreen, nullptr);
                    continue;
                }
                // Passing the planes is not enough: a light whose sphere is in the view but whose
                // hull gives no rectangle has mask 0 and goes on to the off-screen checks.
                if (reference.kind == 'V' && reference.mask != 0)
                {
                    ASSERT_NE(onScreen, nullptr);
                    EXPECT_EQ(offScreen, nullptr);
                    EXPECT_EQ(onScreen->stereo, stereo);
                    for (int e = 0; e < (stereo ? 2 : 1); ++e)
                    {
                        if (!onScreen->visible)
                            break; // cut off by the far distance: rectangles zeroed
                        // The tolerance allows for rounding, since the two sides clip and project
                        // the hulls in their own ways.
                        for (int k = 0; k < 4; ++k)
                            EXPECT_NEAR(onScreen->screenRects[e][k], reference.rects[e * 4 + k], 2e-4f) << "eye " << e << " value " << k;
                    }
                    EXPECT_EQ(onScreen->fadeWeight, 1.0f);
                    ++(spot ? visibleSpots : visiblePoints);
                    continue;
                }
                // Near the view, or in it without a rectangle: an off-screen entry.
                EXPECT_EQ(onScreen, nullptr);
                ASSERT_NE(offScreen, nullptr);
                EXPECT_FALSE(offScreen->visible);
                EXPECT_TRUE(offScreen->offScreen);
                EXPECT_FALSE(offScreen->shadowsInView);
                EXPECT_EQ(offScreen->screenRects[0], Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
                EXPECT_NEAR(offScreen->fadeWeight, reference.weight, 1e-4f);
                ++(spot ? offSpots : offPoints);
            }
            // Find stops at the first match, so a duplicate entry would slip past the checks per
            // light. It would still raise the list's count above the number tallied here.
            EXPECT_EQ(visibleSpots, list.visibleSpotCount);
            EXPECT_EQ(visiblePoints, list.visiblePointCount);
            EXPECT_EQ(offSpots, list.offScreenSpotCount);
            EXPECT_EQ(offPoints, list.offScreenPointCount);
            // Guards against an empty comparison: a scene with no light in one of the two kinds
            // would leave that branch unchecked.
            EXPECT_GT(list.visibleSpotCount + list.visiblePointCount, 0u);
            EXPECT_GT(list.offScreenSpotCount + list.offScreenPointCount, 0u);
            // The job released its references: each light is held by itself and its entries.
            for (Light* light : lights)
            {
                int32_t entries = 0;
                for (const VisibleLight& entry : list.entries)
                    entries += entry.lightData == &light->GetLightData() ? 1 : 0;
                // A light with no entry must be at 1 and a light with one entry at 2; a higher
                // number would mean that the job kept a reference.
                EXPECT_EQ(light->GetLightData().GetRefCount(), 1 + entries);
            }
        }
    }
}

TEST_F(LightCullingTest, LightsJustOutsideTheViewFadeByTheirDistance)
{
    // Planes written out so that the distances are exact: only the far plane matters here.
    m_Planes = {Plane(0.70710678f, 0.0f, 0.70710678f, 0.0f),
                Plane(-0.70710678f, 0.0f, 0.70710678f, 0.0f),
                Plane(0.0f, 0.70710678f, 0.70710678f, 0.0f),
                Plane(0.0f, -0.70710678f, 0.70710678f, 0.0f),
                Plane(0.0f, 0.0f, 1.0f, -kNear),
                Plane(0.0f, 0.0f, -1.0f, kFar)};
    // The far plane is at 100 and the range is 2, so z = 102 is 2 units out, or one radius. The
    // expected weights fit 2 minus the distance in radii: 1 at 102, 0.5 at 103, and 0 at 104,
    // where the light is dropped. These values are exact in float, so the weights can be compared
    // with EXPECT_EQ.
    Light& inside = MakeLight(LightType::Point, Vector3f(0.0f, 0.0f, 102.0f), 2.0f);  // 1 radius out
    Light& halfway = MakeLight(LightType::Point, Vector3f(0.0f, 0.0f, 103.0f), 2.0f); // 1.5 radii out
    Light& culled = MakeLight(LightType::Point, Vector3f(0.0f, 0.0f, 104.0f), 2.0f);  // 2 radii out
    Light& visible = MakeLight(LightType::Point, Vector3f(0.0f, 0.0f, 101.0f), 2.0f); // half a radius out
    std::unique_ptr<CullResults> results = Cull();
    const VisibleLightList& list = results->visibleLights;
    EXPECT_EQ(list.visiblePointCount, 1u);
    EXPECT_EQ(list.offScreenPointCount, 2u);
    // Within a group the entries keep the order in which the lights were made, which is why inside
    // comes before halfway.
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.entries[0].lightData, &visible.GetLightData());
    EXPECT_EQ(list.entries[1].lightData, &inside.GetLightData()) << "at exactly one radius a light is near, not visible";
    EXPECT_EQ(list.entries[1].fadeWeight, 1.0f);
    EXPECT_EQ(list.entries[2].lightData, &halfway.GetLightData());
    EXPECT_EQ(list.entries[2].fadeWeight, 0.5f);
    EXPECT_EQ(Find(list, culled, 0, list.entries.size()), nullptr);
}

TEST_F(LightCullingTest, SpotLightsBehindTheCameraOrBeyondFar)
{
    // Behind the camera, pointing away: the sphere reaches the view, no rectangle does.
    Light& behind = MakeLight(LightType::Spot, Vector3f(0.0f, 0.0f, -1.0f), 5.0f, EulerToQuaternion(Vector3f(0.0f, 3.14159265f, 0.0f)));
    // Starting past the far plane, pointing further: visible count, but not visible.
    Light& beyond = MakeLight(LightType::Spot, Vector3f(0.0f, 0.0f, 101.0f), 10.0f);
    Light& ahead = MakeLight(LightType::Spot, Vector3f(0.0f, 0.0f, 5.0f), 10.0f);
    std::unique_ptr<CullResults> results = Cull();
    const VisibleLightList& list = results->visibleLights;
    // The two visible spots take slots 0 and 1, so the off-screen one must be at index 2.
    ASSERT_EQ(list.visibleSpotCount, 2u);
    ASSERT_EQ(list.offScreenSpotCount, 1u);
    const VisibleLight& off = list.entries[2];
    EXPECT_EQ(off.lightData, &behind.GetLightData());
    // The light at z = -1 is 1.3 outside the near plane at 0.3. That is less than its range of 5,
    // so it does not fade even though it has no rectangle.
    EXPECT_EQ(off.fadeWeight, 1.0f);
    EXPECT_EQ(off.screenRects[0], Vector4f(0.0f, 0.0f, 0.0f, 0.0f));

    // At z = 101 the apex is 1 unit past the far plane and the range is 10, so the sphere still
    // reaches the view and the light takes a visible slot. Code that reads the list must therefore
    // check the visible flag and not rely on the group alone.
    const VisibleLight* cut = Find(list, beyond, 0, 2);
    ASSERT_NE(cut, nullptr);
    EXPECT_FALSE(cut->visible);
    EXPECT_FALSE(cut->offScreen);
    EXPECT_FALSE(cut->shadowsInView);
    EXPECT_EQ(cut->screenRects[0], Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(cut->crossesFarPlane);

    const VisibleLight* near = Find(list, ahead, 0, 2);
    ASSERT_NE(near, nullptr);
    EXPECT_TRUE(near->visible);
    // A sphere of radius 10 around the light would reach back to z = -5, behind the near plane.
    // Expecting false ties the flag to the shape of the spot, which runs from z = 5 to z = 15.
    EXPECT_FALSE(near->crossesNearPlane);
    EXPECT_FALSE(near->crossesFarPlane);
    // The bounds are the box of the pyramid: apex and far face at 15.
    EXPECT_NEAR(near->bounds.m_Center.z, 10.0f, 1e-4f);
    EXPECT_NEAR(near->bounds.m_Extent.z, 5.0f, 1e-4f);
    // Half of the default 30 degree angle is 15 degrees, so the far face extends 10 * tan(15),
    // about 2.68, to each side.
    const float side = 10.0f * std::tan(15.0f * 3.14159265f / 180.0f);
    EXPECT_NEAR(near->bounds.m_Extent.x, side, 1e-4f);
    // The radius is the slant length of the cone, 10 / cos(15) or about 10.35, and not the
    // distance to a corner of the pyramid, which would be about 10.69.
    EXPECT_NEAR(near->boundingSphere.w, 10.0f / std::cos(15.0f * 3.14159265f / 180.0f), 1e-4f);
}

// Runs a table of light pairs through the cull and through FindBrightestDirectionalLight, which
// must agree. With the factor for shadows, intensity 10 loses to 1 * 16 = 16, while 17 beats it.
// The index called main counts the lights in the order they are made, including those too dim to
// be listed.
TEST_F(LightCullingTest, TheMainLightIsTheBrightestDirectionalLight)
{
    struct Directional
    {
        float intensity;
        int32_t shadows;
        int32_t renderMode;
    };
    const struct
    {
        std::vector<Directional> lights;
        int main; // -1: none
    } cases[] = {
        {{{1.0f, 0, 0}, {1.0f, 0, 0}}, 0},  // equal: the first registered
        {{{1.0f, 0, 0}, {2.0f, 0, 0}}, 1},  // brighter
        {{{10.0f, 0, 0}, {1.0f, 1, 0}}, 1}, // shadows count 16 times
        {{{17.0f, 0, 0}, {1.0f, 1, 0}}, 0}, // unless the other is more than 16 times as bright
        {{{5.0f, 0, 2}, {1.0f, 0, 0}}, 1},  // render mode 2 never leads
        {{{5.0f, 0, 2}, {1.0f, 0, 2}}, -1}, // all of mode 2: no main light, all listed
        {{{0.0f, 0, 0}, {0.5f, 0, 0}}, 1},  // intensity 0 is not a light at all
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case with main " << c.main << ", first intensity " << c.lights[0].intensity);
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
        std::vector<Light*> lights;
        size_t valid = 0;
        for (const Directional& d : c.lights)
        {
            Light& light = MakeLight(LightType::Directional, Vector3f(0.0f, 0.0f, 0.0f), 10.0f);
            light.SetIntensity(d.intensity);
            light.SetShadowType(d.shadows);
            light.SetRenderMode(static_cast<LightRenderMode>(d.renderMode));
            lights.push_back(&light);
            // Counts the lights expected in the list: in the last case intensity 0 drops out,
            // which leaves one entry although two lights exist.
            valid += d.intensity >= 0.001f ? 1 : 0;
        }
        std::unique_ptr<CullResults> results = Cull();
        const VisibleLightList& list = results->visibleLights;
        EXPECT_EQ(list.directionalCount, valid);
        ASSERT_EQ(list.entries.size(), valid);
        EXPECT_EQ(list.hasMainLight, c.main >= 0);
        if (c.main >= 0)
        {
            // The main light is put first whatever its order of creation, so a case with main 1 is
            // also checked at entry 0.
            EXPECT_EQ(list.entries[0].lightData, &lights[size_t(c.main)]->GetLightData());
        }
        EXPECT_EQ(FindBrightestDirectionalLight(), c.main >= 0 ? lights[size_t(c.main)] : nullptr);
        for (const VisibleLight& entry : list.entries)
        {
            EXPECT_TRUE(entry.visible);
            EXPECT_TRUE(entry.shadowsInView);
            // A directional light has no position to cull by: it covers the whole screen, and its
            // bounds are infinite.
            EXPECT_EQ(entry.screenRects[0], Vector4f(0.0f, 0.0f, 1.0f, 1.0f));
            EXPECT_TRUE(std::isinf(entry.bounds.m_Extent.x));
        }
        // Looks at both lights of the case without asking whether they are listed. That holds
        // while each shadowed light in the table has an intensity of at least 0.001.
        const bool anyShadows = c.lights[0].shadows != 0 || c.lights[1].shadows != 0;
        EXPECT_EQ(list.someDirectionalHasShadows, anyShadows);
        // Directional lights with shadows get their shadowed-light records on the main thread.
        int32_t records = 0;
        for (const VisibleLight& entry : list.entries)
            if (entry.lightData->shadows.m_Type != 0)
            {
                // Indices must count up from 0 in list order, skipping lights without shadows. In
                // the third case the shadowed light leads the list and gets index 0, and one
                // record exists.
                EXPECT_EQ(entry.shadowedLightIndex, records++);
            }
        EXPECT_EQ(static_cast<int32_t>(results->shadowedLights.size()), records);
    }
}

TEST_F(LightCullingTest, MixedDirectionalAndLocalLightsRaiseTheirFlags)
{
    Light& sun = MakeLight(LightType::Directional, Vector3f(0.0f, 0.0f, 0.0f), 10.0f);
    Light& lamp = MakeLight(LightType::Point, Vector3f(0.0f, 0.0f, 10.0f), 3.0f);
    LightBakingOutput mixed;
    mixed.lightmapBakeMode.lightmapBakeType = kLightmapBakeMixed;
    mixed.lightmapBakeMode.mixedLightingMode = kMixedLightingShadowmask;
    mixed.isBaked = true;
    // Kept alive across the setters below, so that its entries still refer to the light records
    // when these change. The last check relies on this: the setters must give the lights new
    // records and leave the shared ones untouched.
    std::unique_ptr<CullResults> before = Cull();
    EXPECT_FALSE(before->visibleLights.mainMixed);
    EXPECT_FALSE(before->visibleLights.localMixed);
    sun.SetBakingOutput(mixed);
    lamp.SetBakingOutput(mixed);
    std::unique_ptr<CullResults> after = Cull();
    EXPECT_TRUE(after->visibleLights.mainMixed);
    EXPECT_TRUE(after->visibleLights.localMixed);
    // The earlier results still hold the records as they were.
    EXPECT_FALSE(before->visibleLights.entries[0].lightData->bakingOutput.isBaked);
}

TEST_F(LightCullingTest, LightsThatCannotLightTheViewAreLeftOut)
{
    // All six lights sit at the same visible point, so each one is kept or dropped by its own
    // property and not by its place. This one is just under the 0.001 intensity limit.
    Light& dim = MakeLight(LightType::Point, Vector3f(0.0f, 0.0f, 10.0f), 3.0f);
    dim.SetIntensity(0.0009f);
    Light& masked = MakeLight(LightType::Point, Vector3f(0.0f, 0.0f, 10.0f), 3.0f);
    masked.SetCullingMask(1 << 4);
    Light& area = MakeLight(LightType::Area, Vector3f(0.0f, 0.0f, 10.0f), 3.0f);
    Light& flat = MakeLight(LightType::Spot, Vector3f(0.0f, 0.0f, 10.0f), 0.0f);
    Light& kept = MakeLight(LightType::Point, Vector3f(0.0f, 0.0f, 10.0f), 3.0f);
    Light& odd = MakeLight(LightType::Point, Vector3f(0.0f, 0.0f, 10.0f), 3.0f);
    // Written straight into the record, since the point is a type value that the cull does not
    // know.
    odd.GetWritableLightData().type = static_cast<LightType>(7);
    // Clears the one bit that the masked light has, so the two masks share nothing.
    m_Data.cullingMask = ~(1u << 4);
    GetLightRegistry()->UpdateChangedLights();
    // Starts after the registry update, so the single record expected below comes from the cull
    // itself.
    test::LogCapture log;
    std::unique_ptr<CullResults> results = Cull();
    const VisibleLightList& list = results->visibleLights;
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].lightData, &kept.GetLightData());
    for (Light* absent : {&dim, &masked, &area, &flat, &odd})
        EXPECT_EQ(Find(list, *absent, 0, list.entries.size()), nullptr);
    const std::vector<test::CapturedRecord> records = log.Records();
    // One message for six lights: the dim, masked, area and zero-range lights are dropped
    // silently, and the unknown type is reported with its instance ID.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Unsupported light type");
    EXPECT_EQ(records[0].instanceID, odd.GetInstanceID());
    EXPECT_TRUE(IsLightValidForMask(kept.GetLightData(), 1u));
    EXPECT_FALSE(IsLightValidForMask(masked.GetLightData(), 1u));
}

// One set of three lights goes through four culls, with the shadow settings in m_Data changed in
// between. First the shadow distance of 50 decides: the close light starts at 7 and the spot at
// 20, while the distant light starts at 57.
TEST_F(LightCullingTest, ShadowsInViewFollowTheShadowDistanceAndCullingSphere)
{
    Light& close = MakeLight(LightType::Point, Vector3f(0.0f, 0.0f, 10.0f), 3.0f);
    Light& distant = MakeLight(LightType::Point, Vector3f(0.0f, 0.0f, 60.0f), 3.0f);
    Light& spot = MakeLight(LightType::Spot, Vector3f(2.0f, 0.0f, 20.0f), 5.0f);
    for (Light* light : {&close, &distant, &spot})
        light->SetShadowType(1);
    {
        std::unique_ptr<CullResults> results = Cull();
        const VisibleLightList& list = results->visibleLights;
        EXPECT_TRUE(Find(list, close, 0, list.entries.size())->shadowsInView);
        EXPECT_FALSE(Find(list, distant, 0, list.entries.size())->shadowsInView) << "starts beyond the shadow distance";
        EXPECT_TRUE(Find(list, spot, 0, list.entries.size())->shadowsInView);
        EXPECT_EQ(results->lightShadowBytes.size(), 3u);
        EXPECT_EQ(results->lightShadowBytes[0], 1) << "shadows at full strength";
    }
    // A culling sphere around (0, 0, 40): the close light is too far from it.
    m_Data.useSphereCulling = 1;
    m_Data.shadowCullCenter = Vector3f(0.0f, 0.0f, 40.0f);
    m_Data.shadowCullRadius = 22.0f;
    // The radius and its square are separate inputs, so whoever changes one must change the other
    // to match.
    m_Data.shadowCullSquareRadius = 22.0f * 22.0f;
    m_Data.shadowCullPlanes[5] = Plane(0.0f, 0.0f, -1.0f, kFar);
    m_Data.farDistanceOffset = kFar;
    {
        std::unique_ptr<CullResults> results = Cull();
        const VisibleLightList& list = results->visibleLights;
        // The close light is 30 from the sphere's centre, more than 22 + 3, so it cannot touch the
        // sphere. The spot at (2, 0, 20) is about 20.1 away and lies inside.
        EXPECT_FALSE(Find(list, close, 0, list.entries.size())->shadowsInView);
        EXPECT_TRUE(Find(list, spot, 0, list.entries.size())->shadowsInView);
        // Beyond the camera range test's far plane.
        m_Data.farDistanceOffset = 10.0f;
        // The plane and farDistanceOffset describe the same far limit and move together. With the
        // limit at z = 10, the spot at z = 20 with range 5 lies wholly past it, even though the
        // culling sphere still contains it.
        m_Data.shadowCullPlanes[5] = Plane(0.0f, 0.0f, -1.0f, 10.0f);
    }
    {
        std::unique_ptr<CullResults> results = Cull();
        EXPECT_FALSE(Find(results->visibleLights, spot, 0, results->visibleLights.entries.size())->shadowsInView);
    }
    // Shadows are impossible when the shadow distance does not pass the near clip.
    m_Data.useSphereCulling = 0;
    // Equal to the near clip, which is the boundary case: the distance has to be greater for
    // shadows to be possible.
    m_Data.shadowDistance = kNear;
    {
        std::unique_ptr<CullResults> results = Cull();
        for (const VisibleLight& entry : results->visibleLights.entries)
            EXPECT_FALSE(entry.shadowsInView);
    }
}

TEST_F(LightCullingTest, WithoutLightsOrShadowCullDataNothingIsCulled)
{
    std::unique_ptr<CullResults> empty = Cull();
    EXPECT_TRUE(empty->visibleLights.entries.empty());
    EXPECT_FALSE(empty->visibleLights.hasMainLight);
    // With no lights there is nothing to schedule, so the fence stays unset; Cull's wait must cope
    // with that.
    EXPECT_FALSE(empty->lightFence.IsSet());

    MakeLight(LightType::Directional, Vector3f(0.0f, 0.0f, 0.0f), 10.0f);
    CullResults results;
    results.parameters.cullLights = 1;
    // Set beforehand to show that an early exit still resets the list, so old values cannot pass
    // for a result. A light does exist here, but these results have no shadow cull data attached.
    results.visibleLights.hasMainLight = true;
    ScheduleLightCulling(results.parameters, results);
    EXPECT_FALSE(results.visibleLights.hasMainLight);
    EXPECT_TRUE(results.visibleLights.entries.empty());
}

// ---- Extra light sources.

struct ExtraSource
{
    LightRenderData* spot = nullptr;
    LightRenderData* point = nullptr;
    // Registered as a callback that the cull calls for each local light type, with 0 for spots and
    // another value for points. It appends one entry to the extra list and raises the counter,
    // which is how the extra light gets into the visible count.
    static void Add(LightCullJobData* job, CullResults*, VisibleLightList* extra, int32_t* counter, int32_t lightType)
    {
        ExtraSource& self = *s_Self;
        LightRenderData* data = lightType == 0 ? self.spot : self.point;
        VisibleLight& entry = extra->entries.emplace_back();
        // The entry holds its own reference, which is given back when the extra list goes away.
        // Without this call, that release would use up the reference held by the test.
        data->AddRef();
        entry.lightData = data;
        const Vector3f p = data->GetPosition();
        const Vector4f sphere(p.x, p.y, p.z, data->range);
        Vector4f rects[2];
        int32_t mask = 0;
        CalculateLightScreenRect(*job->shadowCullData, *data, rects, mask);
        SetupLocalLightEntry(job->context, *job->shadowCullData, sphere, rects, false, true, 1.0f, entry);
        ++*counter;
    }
    // The registered function is static and gets no object of its own, so the source is reached
    // through this pointer. It must be set before a cull can call Add.
    static inline ExtraSource* s_Self = nullptr;
};

TEST_F(LightCullingTest, ExtraSourcesFollowEachPass)
{
    Light& spot = MakeLight(LightType::Spot, Vector3f(0.0f, 0.0f, 5.0f), 10.0f);
    Light& point = MakeLight(LightType::Point, Vector3f(0.0f, 0.0f, 10.0f), 3.0f);
    ExtraSource source;
    // The new record starts with one reference, owned by the test and given back by the Release at
    // the end.
    source.spot = LightRenderData::Create(kMemDefault);
    source.spot->type = LightType::Spot;
    source.spot->range = 4.0f;
    source.point = LightRenderData::Create(kMemDefault);
    source.point->type = LightType::Point;
    source.point->range = 4.0f;
    ExtraSource::s_Self = &source;
    GetEngineCallbacks().lightProbeProxyUpdate.Register(&ExtraSource::Add);
    {
        std::unique_ptr<CullResults> results = Cull();
        const VisibleLightList& list = results->visibleLights;
        EXPECT_EQ(list.visibleSpotCount, 2u);
        EXPECT_EQ(list.visiblePointCount, 2u);
        // An extra light comes right after the scene lights of its own type: spot, extra spot,
        // point, extra point. Appending both extras at the end would break the grouping by type.
        ASSERT_EQ(list.entries.size(), 4u);
        EXPECT_EQ(list.entries[0].lightData, &spot.GetLightData());
        EXPECT_EQ(list.entries[1].lightData, source.spot);
        EXPECT_EQ(list.entries[2].lightData, &point.GetLightData());
        EXPECT_EQ(list.entries[3].lightData, source.point);
        // One reference is the test's and one belongs to the entry in results. When the block ends
        // the results go too, and the count falls back to 1.
        EXPECT_EQ(source.spot->GetRefCount(), 2) << "the extra list's reference went with the job";
    }
    // The callback list outlives this test and source is a local, so the callback has to be
    // removed before source goes out of scope.
    GetEngineCallbacks().lightProbeProxyUpdate.Unregister(&ExtraSource::Add);
    EXPECT_EQ(source.spot->GetRefCount(), 1);
    source.spot->Release();
    source.point->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
