// DrawShadows' decisions before it draws: the split masks of casters against split spheres
// and planes (a table: no sphere, the 0.6 R stop, the lateral reach, a split plane, wrapping
// past 32 commands), and the refusals of its settings on a real scriptable cull.
#include <gtest/gtest.h>

#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/ScriptablePipeline/DrawShadows.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableCulling.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The view box |x|, |y| <= 50, -50 <= z <= far, as six inward planes.
void ViewBox(float far, Plane out[6])
{
    // A point is inside when dot(normal, p) + distance is not negative, so normal (1, 0, 0) with
    // distance 50 keeps x >= -50, and the opposite normal on the next line keeps x <= 50.
    out[0] = Plane(Vector3f(1, 0, 0), 50.0f);
    out[1] = Plane(Vector3f(-1, 0, 0), 50.0f);
    out[2] = Plane(Vector3f(0, 1, 0), 50.0f);
    out[3] = Plane(Vector3f(0, -1, 0), 50.0f);
    out[4] = Plane(Vector3f(0, 0, 1), 50.0f);
    // The only side that varies. Light travels along +z in the test, so this plane sets how far a
    // caster's shadow can run before it leaves the view.
    out[5] = Plane(Vector3f(0, 0, -1), far);
}

ShadowSplitData Sphere(float x, float y, float z, float radius)
{
    // Only the sphere is set. The cases rely on a default split having no culling planes, and the
    // 33-split case on its having no sphere either.
    ShadowSplitData split;
    split.cullingSphere = Vector4f(x, y, z, radius);
    return split;
}

TEST(ShadowCasterSplitMask, FollowsTheSpheresTheInnerStopAndThePlanes)
{
    // The light shines along +z (identity world matrix).
    const Matrix4x4f light = Matrix4x4f::identity;
    // Just in front of the first sphere's centre and close to its axis, so the length of the
    // shadow, not its sideways position, decides which splits it reaches.
    const AABB small(Vector3f(0, 0, -1), Vector3f(0.1f, 0.1f, 0.1f));
    // The spheres grow along the light: radius 10 around z = 0, 20 around z = 20 and 40 around z =
    // 60. The inner stop of the first is therefore 0.6 * 10 = 6.
    ShadowSplitData cascades[3] = {Sphere(0, 0, 0, 10), Sphere(0, 0, 20, 20), Sphere(0, 0, 60, 40)};
    ShadowSplitData planed[3] = {cascades[0], cascades[1], cascades[2]};
    planed[1].cullingPlaneCount = 1;
    // The small caster reaches no further than x = 0.1, so it lies wholly outside this plane and
    // split 1 loses its bit: 0b111 becomes 0b101.
    planed[1].cullingPlanes[0] = Plane(Vector3f(1, 0, 0), -5.0f); // x >= 5
    // A radius of 0 marks a split without a sphere. Having it in the first split is enough to
    // select all three, though the other two keep theirs.
    ShadowSplitData noSphere[3] = {Sphere(0, 0, 0, 0), Sphere(0, 0, 20, 20), Sphere(0, 0, 60, 40)};
    struct Case
    {
        const char* name;
        AABB caster;
        const ShadowSplitData* splits;
        float far;
        uint32_t mask;
    };
    // With far at 50 the small caster's shadow runs well past the inner stop at 6 and reaches all
    // splits; with far at 2 it ends inside and only bit 0 remains. The caster at x = 25 is too far
    // sideways for radii 10 and 20 but within 40, which leaves bit 2.
    const Case cases[] = {
        {"no sphere in the first split: every split", small, noSphere, 50.0f, 0b111u},
        {"a shadow that leaves the inner sphere reaches every split", small, cascades, 50.0f, 0b111u},
        {"a shadow held inside 0.6 R of the first split stops there", small, cascades, 2.0f, 0b001u},
        {"a caster to the side reaches only the widest split", AABB(Vector3f(25, 0, 0), Vector3f(0.1f, 0.1f, 0.1f)), cascades, 50.0f,
         0b100u},
        {"a split plane drops its bit", small, planed, 50.0f, 0b101u},
    };
    for (const Case& c : cases)
    {
        Plane camera[6];
        ViewBox(c.far, camera);
        EXPECT_EQ(ComputeShadowCasterSplitMask(c.caster, c.splits, 3, camera, light), c.mask) << c.name;
    }

    // 33 splits without spheres: bit 32 wraps onto bit 0.
    ShadowSplitData many[33];
    Plane camera[6];
    ViewBox(50.0f, camera);
    EXPECT_EQ(ComputeShadowCasterSplitMask(small, many, 33, camera, light), 0xFFFFFFFFu);
    // The bit is the command index modulo 32: command 31 takes the top bit and command 32 starts
    // again at bit 0.
    const uint32_t commandMasks[][2] = {{0, 1u}, {1, 2u}, {2, 4u}, {31, 0x80000000u}, {32, 1u}};
    for (const auto& row : commandMasks)
        EXPECT_EQ(DrawShadowsSplitMask(int32_t(row[0])), row[1]) << "command " << row[0];
}

class DrawShadowsCheckTest : public test::RendererTestWorld
{
protected:
    void TearDown() override
    {
        // The results go first, while the camera they were culled for and the world of the base
        // fixture still exist.
        ReleaseCullResults(m_Results);
        if (m_CameraObject != nullptr)
            DestroyObjectImmediate(m_CameraObject);
        RendererTestWorld::TearDown();
    }
    CullResults& Cull()
    {
        m_CameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        ScriptableCullingParameters parameters;
        EXPECT_TRUE(GetCameraCullingParameters(*m_CameraObject->QueryComponent<Camera>(), false, parameters));
        parameters.cullingFlags = kScriptableCullShadowCasters;
        m_Results = ScriptableCull(ScriptableCullCallback(), parameters);
        EXPECT_NE(m_Results, nullptr);
        // The test rewrites the light lists by hand afterwards, so no cull job may still be
        // working on the results.
        m_Results->WaitForAllJobs();
        return *m_Results;
    }
    GameObject* m_CameraObject = nullptr;
    CullResults* m_Results = nullptr;
};

TEST_F(DrawShadowsCheckTest, SettingsAreRefusedWithTheirOwnMessages)
{
    CullResults& results = Cull();
    // Light 0 casts with casters, light 1 casts without, light 2 has no caster record.
    for (int i = 0; i < 3; ++i)
    {
        VisibleLight light;
        // Light 2 gets -1, which points at no shadow record. It is a valid visible light and must
        // still be refused as one that casts no shadows.
        light.shadowedLightIndex = i < 2 ? i : -1;
        results.visibleLights.entries.push_back(light);
    }
    results.shadowedLights.resize_initialized(2, ShadowedLightRecord());
    int32_t index = 0;
    // The list only points at the local index and does not own it. One dynamic caster is enough to
    // make light 0 acceptable, while record 1 keeps its empty lists.
    results.shadowedLights[0].casterLists[static_cast<int>(NodeSourceKind::Dynamic)].indices = &index;
    results.shadowedLights[0].casterLists[static_cast<int>(NodeSourceKind::Dynamic)].size = 1;

    // Zeroed storage that was never constructed as a CullResults. Its address is not null, so a
    // null test alone would let it through.
    alignas(16) unsigned char forged[sizeof(CullResults)] = {};
    struct Case
    {
        CullResults* cull;
        int32_t light;
        const char* message;
    };
    // The lights are numbered 0 to 2, so index 3 tests just past the end and -1 just before the
    // start. Light 1 has a record but no casters and gets the message about casters instead.
    const Case cases[] = {
        {nullptr, 0, "A valid CullResults must be assigned to DrawShadows"},
        {reinterpret_cast<CullResults*>(forged), 0, "A valid CullResults must be assigned to DrawShadows"},
        {&results, 3, "Light index must be a valid shadow casting light"},
        {&results, -1, "Light index must be a valid shadow casting light"},
        {&results, 2, "Light index must be a valid shadow casting light"},
        {&results, 1,
         "No valid shadow casters, use CullResults.GetShadowCasterBounds to determine if there are visible shadow caster for the light"},
    };
    for (const Case& c : cases)
    {
        DrawShadowsSettings settings;
        settings.cullResults = c.cull;
        settings.lightIndex = c.light;
        // A new capture for each case, so that exactly one message can be demanded. The count is
        // asserted because the next line reads element 0.
        test::LogCapture log;
        EXPECT_EQ(CheckDrawShadowsSettings(settings), nullptr) << c.message;
        ASSERT_EQ(log.Messages().size(), 1u) << c.message;
        EXPECT_EQ(log.Messages()[0], c.message);
    }
    DrawShadowsSettings settings;
    settings.cullResults = &results;
    settings.lightIndex = 0;
    // The accepted case returns the record inside the results themselves, not a copy, so the
    // pointer is good only as long as they are.
    EXPECT_EQ(CheckDrawShadowsSettings(settings), &results.shadowedLights[0]);
    // Detaches the list from the local index before that variable dies, since the results live on
    // until TearDown releases them.
    results.shadowedLights[0].casterLists[static_cast<int>(NodeSourceKind::Dynamic)] = VisibleIndexList();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
