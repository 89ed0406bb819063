// Culling groups natively: bands and visibility after a camera's update against a reference
// loop written here, the target-camera rule, the two sends per group with the visible
// changes first, handlers that dispose or make groups while the update sends, the refusals
// and their messages, the queries, occlusion through a baked wall, and a real camera's cull
// reporting a sphere that leaves the view when the camera turns.
#include "Runtime/Rendering/Culling/CullingGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingGroupManager.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"
#include "Runtime/Rendering/OcclusionModule/OcclusionCulling.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/OcclusionBaker/OcclusionBaker.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Plain numbers with no camera object behind them: UpdateForCamera is given the id as an argument,
// and the groups compare it with their target.
constexpr InstanceID kCamera = 4242;
constexpr InstanceID kOtherCamera = 4343;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A camera at the origin looking down -z, far plane at far.
NodeCullParameters CameraAtOrigin(float far = 5000.0f)
{
    NodeCullParameters parameters;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, far);
    // The projection serves as the whole world-to-clip matrix, with no view matrix in front. That
    // is what puts the camera at the world origin, looking down -z, so tests can read depth
    // straight from a sphere's z.
    parameters.worldToClipMatrix = projection;
    Plane planes[6];
    ExtractFrustumPlanes(parameters.worldToClipMatrix, planes);
    parameters.SetPlanes(planes, 6);
    return parameters;
}

// Every call of the script side, as the update made it.
struct SentCall
{
    // Good for comparing addresses, not for reading through: a handler may have deleted the group
    // since the call was recorded.
    CullingGroup* group;
    // A copy of the events, so a test can look at them after the update has returned.
    std::vector<CullingGroupEvent> events;
};

// Puts its own script hooks in place for the length of one test and records every send. The hook
// is a plain function without a context argument, so Send finds the running test through
// s_Current, which works as long as one fixture is alive at a time.
class CullingGroupTest : public testing::Test
{
protected:
    CullingGroupTest()
    {
        s_Current = this;
        // Read before the hooks are replaced, so the destructor can put back what was there.
        m_Saved = GetCullingGroupScriptingHooks();
        SetCullingGroupScriptingHooks(&m_Hooks);
    }
    ~CullingGroupTest() override
    {
        SetCullingGroupScriptingHooks(m_Saved);
        s_Current = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use the manager
    // pointer without checking it.
    void SetUp() override { ASSERT_NE(GetCullingGroupManagerPtr(), nullptr) << "the rendering layer makes the list"; }

    // Runs one camera's group update on fresh results that carry no occlusion visibility. The
    // sends happen inside UpdateForCamera, so m_Calls is complete when this returns; tests clear
    // it between updates themselves.
    void Update(InstanceID camera = kCamera, NodeCullParameters parameters = CameraAtOrigin())
    {
        CullResults results;
        GetCullingGroupManagerPtr()->UpdateForCamera(parameters, camera, results.sceneCullOutput, results);
    }

    static void Send(CullingGroup& group, const CullingGroupEvent* events, int32_t count)
    {
        CullingGroupTest& test = *s_Current;
        // Recorded before the handler runs, because the handler may delete the group it was called
        // for.
        test.m_Calls.push_back(SentCall{&group, std::vector<CullingGroupEvent>(events, events + count)});
        if (test.m_OnSend)
            test.m_OnSend(group);
    }

    static inline CullingGroupTest* s_Current = nullptr;
    CullingGroupScriptingHooks m_Hooks{&CullingGroupTest::Send};
    const CullingGroupScriptingHooks* m_Saved = nullptr;
    std::vector<SentCall> m_Calls;
    std::function<void(CullingGroup&)> m_OnSend;
};

struct BandCase
{
    const char* name;
    std::vector<float> distances;
    Vector3f reference;
    Sphere sphere;
    // The number of thresholds the sphere lies beyond. When it equals the number of finite
    // thresholds given, the sphere is past the last one and counts as invisible even inside the
    // frustum.
    int32_t band;
    bool visible;
};

// Each case's sphere five times over, so that both the four-wide steps and the tail see it.
TEST_F(CullingGroupTest, BandsAndVisibilityFollowTheThresholds)
{
    const Vector3f origin(0.0f, 0.0f, 0.0f);
    // A threshold is passed when its square is below the squared centre distance minus the squared
    // radius. For the radius case that is 484 - 100 = 384, above 100 but not above 400, so band 1.
    // With the reference inside the sphere it is 4 - 25 = -21, below any square, so band 0. In the
    // last case the centre lies 1.0 behind the near plane at z = -0.3, less than the radius of
    // 1.2, so the sphere still reaches into view.
    const BandCase cases[] = {
        {"between two finite thresholds", {10.0f, 20.0f}, origin, Sphere(Vector3f(0, 0, -15), 0), 1, true},
        {"beyond the last finite threshold", {10.0f, 20.0f}, origin, Sphere(Vector3f(0, 0, -25), 0), 2, false},
        {"before an infinite last threshold", {10.0f, kInfinity}, origin, Sphere(Vector3f(0, 0, -1000), 0), 1, true},
        {"reference point inside the sphere", {1.0f, 2.0f}, Vector3f(0, 0, -28), Sphere(Vector3f(0, 0, -30), 5), 0, true},
        {"the radius counts towards the reference", {10.0f, 20.0f}, origin, Sphere(Vector3f(0, 0, -22), 10), 1, true},
        {"no thresholds", {}, origin, Sphere(Vector3f(0, 0, -50), 1), 0, true},
        {"equal neighbours", {10.0f, 10.0f}, origin, Sphere(Vector3f(0, 0, -15), 0), 2, false},
        {"behind the camera", {100.0f}, origin, Sphere(Vector3f(0, 0, 5), 1), 0, false},
        {"reaching past the near plane from behind", {}, origin, Sphere(Vector3f(0, 0, 0.7f), 1.2f), 0, true},
    };
    for (const BandCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared before the group, which works on this array through a pointer and does not own
        // it, so the array has to live at least as long.
        std::vector<Sphere> spheres(5, c.sphere);
        CullingGroup group;
        group.SetTargetCamera(kCamera);
        group.SetBoundingSpheres(nullptr, spheres.data(), 5);
        // An empty list goes in as null with a count of 0. Such a group has the single band 0 and
        // no distance limit, so the sphere in the "no thresholds" case stays visible at 50 units.
        group.SetBoundingDistances(c.distances.empty() ? nullptr : c.distances.data(), static_cast<int32_t>(c.distances.size()));
        group.SetDistanceReferencePoint(c.reference);
        Update();
        for (int32_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ(group.GetDistance(i), c.band) << "sphere " << i;
            EXPECT_EQ(group.IsVisible(i), c.visible) << "sphere " << i;
        }
    }
}

// The reference: the same tests one sphere at a time, over groups whose spheres the jobs cut
// across group ends.
TEST_F(CullingGroupTest, ThousandsOfSpheresAgreeWithASphereBySphereLoop)
{
    std::mt19937 random(20261230u);
    std::uniform_real_distribution<float> place(-60.0f, 60.0f);
    std::uniform_real_distribution<float> size(0.0f, 4.0f);
    // An empty group and a group of one sit between large ones, and 2203 is no multiple of four,
    // so group borders and leftover spheres fall at uneven places in the 2509 spheres.
    const int32_t sizes[] = {300, 1, 0, 2203, 5};
    const std::vector<float> thresholds = {5.0f, 15.0f, 30.0f, 45.0f};
    const Vector3f reference(3.0f, -2.0f, -20.0f);
    const NodeCullParameters parameters = CameraAtOrigin(70.0f);
    // The groups point into the inner vectors. When the outer vector grows it moves them, and a
    // moved vector keeps its buffer, so the pointers handed out earlier stay valid.
    std::vector<std::vector<Sphere>> storage;
    // Held by pointer because the manager's list stores the address of each enabled group; the
    // groups themselves must not move when this vector grows.
    std::vector<std::unique_ptr<CullingGroup>> groups;
    for (int32_t count : sizes)
    {
        storage.emplace_back();
        for (int32_t i = 0; i < count; ++i)
            storage.back().emplace_back(Vector3f(place(random), place(random), place(random) - 30.0f), size(random));
        groups.push_back(std::make_unique<CullingGroup>());
        groups.back()->SetTargetCamera(kCamera);
        groups.back()->SetBoundingSpheres(nullptr, storage.back().data(), count);
        groups.back()->SetBoundingDistances(thresholds.data(), 4);
        groups.back()->SetDistanceReferencePoint(reference);
    }
    Update(kCamera, parameters);
    int32_t visible = 0;
    for (size_t g = 0; g < groups.size(); ++g)
    {
        for (int32_t i = 0; i < sizes[g]; ++i)
        {
            const Sphere& s = storage[g][size_t(i)];
            const Vector3f d = s.center - reference;
            // For example, a centre 16 away with radius 4 gives 256 - 16 = 240. That is beyond 5
            // and 15, whose squares are 25 and 225, but not beyond 30, so the band is 2.
            const float t = d.x * d.x + d.y * d.y + d.z * d.z - s.radius * s.radius;
            int32_t band = 0;
            for (float threshold : thresholds)
                band += threshold * threshold < t ? 1 : 0;
            // Band 4 means past the last threshold at 45, which hides the sphere whatever the
            // planes say.
            bool inside = band < 4;
            for (int32_t p = 0; p < parameters.cullingPlaneCount; ++p)
            {
                const Plane& plane = parameters.cullingPlanes[p];
                // A sphere is out as soon as it lies wholly behind one plane, that is, further
                // behind it than its radius. Touching the plane still counts as inside.
                inside = inside && Dot(plane.normal, s.center) + plane.distance >= -s.radius;
            }
            visible += inside ? 1 : 0;
            ASSERT_EQ(groups[g]->GetDistance(i), band) << "group " << g << " sphere " << i;
            ASSERT_EQ(groups[g]->IsVisible(i), inside) << "group " << g << " sphere " << i;
        }
    }
    // Guards against a test that passes because nearly everything was culled on both sides.
    EXPECT_GT(visible, 100) << "a good share is visible";
}

TEST_F(CullingGroupTest, OnlyTheTargetCameraTestsVisibilityAndGetsEvents)
{
    std::vector<Sphere> spheres = {Sphere(Vector3f(0, 0, -10), 1)};
    CullingGroup aimed;
    aimed.SetTargetCamera(kCamera);
    aimed.SetBoundingSpheres(nullptr, spheres.data(), 1);
    CullingGroup untargeted;
    untargeted.SetBoundingSpheres(nullptr, spheres.data(), 1);
    Update(kCamera);
    EXPECT_TRUE(aimed.IsVisible(0));
    EXPECT_FALSE(untargeted.IsVisible(0)) << "a group without a target camera is never visible";
    ASSERT_EQ(m_Calls.size(), 2u) << "the untargeted group gets no calls";
    m_Calls.clear();

    // The aimed group's states change here without a report, so the next cull by its own camera
    // has to compare with what was last sent, not with the states left by this one.
    Update(kOtherCamera);
    EXPECT_FALSE(aimed.IsVisible(0)) << "another camera's cull clears the visible bit";
    EXPECT_TRUE(m_Calls.empty()) << "and sends nothing";
    Update(kCamera);
    // The sphere's visible bit goes from clear to set again in this update. Both lists are still
    // empty, because the state sent last for the target camera was already visible.
    ASSERT_EQ(m_Calls.size(), 2u);
    EXPECT_TRUE(m_Calls[0].events.empty() && m_Calls[1].events.empty()) << "the target camera saw no change since its last report";
}

TEST_F(CullingGroupTest, VisibleChangesComeFirstAndEveryChangeIsSentOnce)
{
    // 0 stays out of view, 1 comes into view, 2 changes band only, 3 leaves the view.
    std::vector<Sphere> spheres = {Sphere(Vector3f(0, 0, 10), 1), Sphere(Vector3f(0, 0, 10), 1), Sphere(Vector3f(0, 0, -5), 0),
                                   Sphere(Vector3f(0, 0, -5), 0)};
    // No distance is beyond an infinite threshold, so band 1 has no far end and a distant sphere
    // changes band without being hidden.
    const float distances[] = {10.0f, kInfinity};
    CullingGroup group;
    group.SetTargetCamera(kCamera);
    group.SetBoundingSpheres(nullptr, spheres.data(), 4);
    group.SetBoundingDistances(distances, 2);
    Update();
    ASSERT_EQ(m_Calls.size(), 2u);
    ASSERT_EQ(m_Calls[0].events.size(), 2u);
    EXPECT_EQ(m_Calls[0].events[0].index, 2);
    // A sphere starts at state 0, so its first appearance is reported as a change from 0.
    EXPECT_EQ(m_Calls[0].events[0].previousState, 0);
    // The state packs two things into one byte: 0x80 is the visible bit and the low seven bits are
    // the band. 0x81 is visible in band 1, and 0x01 is band 1 out of view.
    EXPECT_EQ(m_Calls[0].events[0].currentState, 0x80);
    EXPECT_EQ(m_Calls[0].events[1].index, 3);
    ASSERT_EQ(m_Calls[1].events.size(), 0u) << "sphere 0 and 1 are still at state 0";
    m_Calls.clear();

    // Moved in place, with no call to the group: the update reads the caller's array afresh each
    // time.
    spheres[1].center = Vector3f(0, 0, -5);
    spheres[2].center = Vector3f(0, 0, -50);
    spheres[3].center = Vector3f(0, 0, 50);
    Update();
    ASSERT_EQ(m_Calls.size(), 2u);
    ASSERT_EQ(m_Calls[0].events.size(), 2u);
    // The first call holds changes whose new state is visible, and the second those whose new
    // state is not. Sphere 2 was visible before and after and belongs to the first; sphere 3 has
    // just left the view and belongs to the second.
    EXPECT_EQ(m_Calls[0].events[0].index, 1);
    EXPECT_EQ(m_Calls[0].events[0].currentState, 0x80);
    EXPECT_EQ(m_Calls[0].events[1].index, 2);
    EXPECT_EQ(m_Calls[0].events[1].previousState, 0x80);
    EXPECT_EQ(m_Calls[0].events[1].currentState, 0x81);
    ASSERT_EQ(m_Calls[1].events.size(), 1u);
    EXPECT_EQ(m_Calls[1].events[0].index, 3);
    EXPECT_EQ(m_Calls[1].events[0].previousState, 0x80);
    EXPECT_EQ(m_Calls[1].events[0].currentState, 0x01);
    m_Calls.clear();
    Update();
    ASSERT_EQ(m_Calls.size(), 2u) << "two calls even with nothing to say";
    EXPECT_TRUE(m_Calls[0].events.empty() && m_Calls[1].events.empty());
}

// Enough spheres that the change scans step over whole runs of unchanged states.
TEST_F(CullingGroupTest, EventsOfManySpheresListEachChangeOnceInIndexOrder)
{
    // 53 is 48 + 5, so scans in steps of 4, 8 or 16 states all leave a rest that must be looked at
    // too.
    constexpr int32_t kCount = 53;
    std::vector<Sphere> spheres(kCount, Sphere(Vector3f(0, 0, -10), 1));
    const float distances[] = {20.0f, kInfinity};
    CullingGroup group;
    group.SetTargetCamera(kCamera);
    group.SetBoundingSpheres(nullptr, spheres.data(), kCount);
    group.SetBoundingDistances(distances, 2);
    Update();
    ASSERT_EQ(m_Calls.size(), 2u);
    ASSERT_EQ(m_Calls[0].events.size(), size_t(kCount));
    for (int32_t i = 0; i < kCount; ++i)
        EXPECT_EQ(m_Calls[0].events[size_t(i)].index, i);
    m_Calls.clear();

    // Every fifth sphere goes behind the camera, every seventh far away (still in view).
    std::vector<int32_t> visibleChanges, otherChanges;
    for (int32_t i = 0; i < kCount; ++i)
    {
        // Tested first, so 35, a multiple of both 5 and 7, goes behind the camera and is not
        // counted as a visible change. That leaves 11 spheres in the second call and 6 in the
        // first.
        if (i % 5 == 0)
        {
            spheres[size_t(i)].center = Vector3f(0, 0, 10);
            otherChanges.push_back(i);
        }
        else if (i % 7 == 0)
        {
            // At 40 units with radius 1 the compared value is 1599, above 400, so the sphere moves
            // to band 1 while still in view.
            spheres[size_t(i)].center = Vector3f(0, 0, -40);
            visibleChanges.push_back(i);
        }
    }
    Update();
    ASSERT_EQ(m_Calls.size(), 2u);
    std::vector<int32_t> first, second;
    for (const CullingGroupEvent& e : m_Calls[0].events)
        first.push_back(e.index);
    for (const CullingGroupEvent& e : m_Calls[1].events)
        second.push_back(e.index);
    // Comparing whole vectors checks the order as well: the expected lists were filled by rising
    // index.
    EXPECT_EQ(first, visibleChanges);
    EXPECT_EQ(second, otherChanges);
    for (const CullingGroupEvent& e : m_Calls[0].events)
        EXPECT_EQ(e.currentState, 0x81);
    for (const CullingGroupEvent& e : m_Calls[1].events)
        EXPECT_EQ(e.currentState, 0x00);
}

TEST_F(CullingGroupTest, HandlersMayDisposeDisableAndMakeGroupsWhileEventsAreSent)
{
    std::vector<Sphere> spheres = {Sphere(Vector3f(0, 0, -10), 1)};
    auto make = [&] {
        // On the heap, because the handler deletes groups in the middle of an update. The label
        // given here must be the one passed to MORIX_DELETE.
        auto* group = MORIX_NEW(CullingGroup, kMemCulling);
        group->SetTargetCamera(kCamera);
        group->SetBoundingSpheres(nullptr, spheres.data(), 1);
        return group;
    };
    CullingGroup* first = make();
    CullingGroup* second = make();
    CullingGroup* third = make();
    CullingGroup* made = nullptr;
    // The first group's first call disposes it and the second, disables the third and makes
    // a group (perhaps at a freed group's address): no one gets another call this cull.
    m_OnSend = [&](CullingGroup& group) {
        // Acts on the first group's call alone; sends for other groups pass through untouched.
        if (&group != first)
            return;
        // From here on the group parameter refers to a deleted object, and the update still has a
        // second call pending for it, which it must drop.
        MORIX_DELETE(first, kMemCulling);
        MORIX_DELETE(second, kMemCulling);
        third->SetEnabled(false);
        made = make();
        m_OnSend = nullptr;
    };
    Update();
    // The one call is the first group's visible changes. Its second call and those of the second
    // and third groups are gone, and the new group was not part of this update.
    ASSERT_EQ(m_Calls.size(), 1u);
    EXPECT_EQ(m_Calls[0].events.size(), 1u);
    m_Calls.clear();
    Update();
    // The two calls both belong to the new group, since the third is still disabled and the other
    // two no longer exist.
    ASSERT_EQ(m_Calls.size(), 2u) << "the group made in the handler reports at the next cull";
    EXPECT_EQ(m_Calls[0].group, made);
    MORIX_DELETE(made, kMemCulling);
    MORIX_DELETE(third, kMemCulling);
}

TEST_F(CullingGroupTest, DisablingMovesTheLastGroupIntoTheSlot)
{
    const CullingGroupManager& manager = *GetCullingGroupManagerPtr();
    // The list may already hold groups from elsewhere, so the slots are counted from here: a, b
    // and c take before, before + 1 and before + 2.
    const size_t before = manager.GetGroups().size();
    CullingGroup a, b, c;
    EXPECT_TRUE(a.IsEnabled() && b.IsEnabled() && c.IsEnabled());
    // The list a, b, c becomes c, b: the last group fills the gap and its stored index has to
    // follow. The order of the groups is therefore not kept.
    a.SetEnabled(false);
    EXPECT_EQ(a.GetListIndex(), -1);
    EXPECT_EQ(c.GetListIndex(), static_cast<int32_t>(before));
    EXPECT_EQ(manager.GetGroups()[before], &c);
    a.SetEnabled(true);
    a.SetEnabled(true);
    EXPECT_EQ(manager.GetGroups().size(), before + 3) << "enabling twice adds once";
}

TEST_F(CullingGroupTest, DistancesAreRefusedAboveTheLimitOrUnsorted)
{
    // Rising values from 0 to 127, so the 128 case can be refused for its length alone.
    std::vector<float> distances(128);
    for (size_t i = 0; i < distances.size(); ++i)
        distances[i] = float(i);
    struct Case
    {
        const char* name;
        std::vector<float> values;
        const char* error; // null when accepted
        int32_t thresholds;
    };
    // The cases share one group and run in order: both refusals must leave the 127 thresholds of
    // the first case in place. The limit fits the state byte, since 127 thresholds give bands 0 to
    // 127, which just fill the seven bits below the visible bit.
    const Case cases[] = {
        {"127", std::vector<float>(distances.begin(), distances.begin() + 127), nullptr, 127},
        {"128", distances, "CullingGroup only supports a maximum of 127 bounding distances.", 127},
        {"falling", {1.0f, 3.0f, 2.0f}, "CullingGroup bounding distances must be sorted in ascending order.", 127},
        {"equal neighbours", {1.0f, 1.0f, 2.0f}, nullptr, 3},
    };
    CullingGroup group;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        group.SetBoundingDistances(c.values.data(), static_cast<int32_t>(c.values.size()));
        if (c.error != nullptr)
        {
            ASSERT_EQ(log.Records().size(), 1u);
            EXPECT_EQ(log.Records()[0].message, c.error);
            EXPECT_EQ(log.Records()[0].type, kLogTypeError);
        }
        else
            EXPECT_TRUE(log.Records().empty());
        EXPECT_EQ(group.GetThresholdCount(), c.thresholds) << "a refusal keeps the previous thresholds";
    }
    // Thresholds are stored squared, so no square root is needed, and repeated four times for the
    // four-wide test. Here the third one, 2, reads 4 in its last lane.
    EXPECT_EQ(group.GetThresholds()[2].squared[3], 4.0f);
    group.SetBoundingDistances(nullptr, 0);
    EXPECT_EQ(group.GetThresholdCount(), 0);
}

TEST_F(CullingGroupTest, CountsBeyondTheArrayAndBadErasuresAreRefused)
{
    std::vector<Sphere> spheres = {Sphere(Vector3f(0, 0, -5), 1), Sphere(Vector3f(1, 0, -5), 2), Sphere(Vector3f(0, 0, -8), 3)};
    CullingGroup group;
    group.SetTargetCamera(kCamera);
    group.SetBoundingSpheres(nullptr, spheres.data(), 3);
    Update();
    // One more than the array holds, and a negative count. Either one logs a warning and leaves
    // the count at 3.
    for (int32_t count : {4, -1})
    {
        test::LogCapture log;
        group.SetBoundingSphereCount(count);
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, "Bounding sphere count must be less or equal to the bounding sphere array.");
        EXPECT_EQ(log.Records()[0].type, kLogTypeWarning);
        EXPECT_EQ(group.GetSphereCount(), 3);
    }
    // Shrinking keeps the array known to the group, so going back up to 3 is allowed. The state of
    // the dropped sphere is not kept.
    group.SetBoundingSphereCount(2);
    group.SetBoundingSphereCount(3);
    EXPECT_TRUE(group.IsVisible(0) && group.IsVisible(1));
    EXPECT_EQ(group.GetStates()[2], 0) << "a sphere added back starts at 0, though it was visible";

    // Index 2 is the last one, so there is nothing to move into its place.
    group.EraseSwapBack(2);
    EXPECT_EQ(group.GetSphereCount(), 2);
    EXPECT_EQ(spheres[1].radius, 2.0f) << "erasing the last only shrinks the count";
    group.SetBoundingSphereCount(3);
    // Erasing writes to the caller's own array: sphere 2, of radius 3, is copied over sphere 0.
    // Its state, 0 since it was added back, comes along, so slot 0 reads as invisible until the
    // next update.
    group.EraseSwapBack(0);
    EXPECT_EQ(group.GetSphereCount(), 2);
    EXPECT_EQ(spheres[0].radius, 3.0f) << "the last sphere moves into the slot";
    EXPECT_FALSE(group.IsVisible(0)) << "with its state";
    EXPECT_TRUE(group.IsVisible(1));
    // The count is 2 by now, so index 2 is just past the end even though the array still has a
    // third element.
    for (int32_t index : {2, -1})
    {
        test::LogCapture log;
        group.EraseSwapBack(index);
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, "CullingGroup index is out of bounds");
        EXPECT_EQ(group.GetSphereCount(), 2);
    }
}

TEST_F(CullingGroupTest, QueryIndicesMatchesStateBandAndRanges)
{
    // States: visible band 0, invisible band 1, visible band 1, invisible band 0, visible band 1.
    std::vector<Sphere> spheres = {Sphere(Vector3f(0, 0, -5), 0), Sphere(Vector3f(0, 0, 15), 0), Sphere(Vector3f(0, 0, -15), 0),
                                   Sphere(Vector3f(0, 0, 5), 0), Sphere(Vector3f(0, -1, -15), 0)};
    const float distances[] = {10.0f, kInfinity};
    CullingGroup group;
    group.SetTargetCamera(kCamera);
    group.SetBoundingSpheres(nullptr, spheres.data(), 5);
    group.SetBoundingDistances(distances, 2);
    Update();
    struct Case
    {
        bool visible;
        int32_t band;
        CullingQueryOptions options;
        int32_t firstIndex;
        // Also limits how many spheres are looked at, not just how many results are written. From
        // index 1 with length 2, spheres 1 and 2 are tested and just 2 matches, though sphere 4
        // would match as well.
        int32_t resultLength; // -1: no result array
        std::vector<int32_t> expected;
        int32_t count;
    };
    // Ignoring distance compares visibility alone, and ignoring visibility compares the band
    // alone. Option value 3 sets both, so every sphere in range matches and band 7 does no harm. A
    // first index past the end gives 0 matches.
    const Case cases[] = {
        {true, 0, kCullingQueryIgnoreDistance, 0, 5, {0, 2, 4}, 3},
        {false, 1, kCullingQueryIgnoreVisibility, 0, 5, {1, 2, 4}, 3},
        {true, 1, kCullingQueryNormal, 0, 5, {2, 4}, 2},
        {false, 7, CullingQueryOptions(3), 1, 5, {1, 2, 3, 4}, 4},
        {true, 0, kCullingQueryIgnoreDistance, 1, 2, {2}, 1},
        {true, 0, kCullingQueryIgnoreDistance, 0, 0, {}, 0},
        {true, 0, kCullingQueryIgnoreDistance, 1, -1, {}, 2},
        {true, 0, kCullingQueryIgnoreDistance, 9, 5, {}, 0},
    };
    for (const Case& c : cases)
    {
        // Filled with -1, which is never a sphere index, and longer than any expected list, so the
        // slot after the last match can always be checked.
        std::vector<int32_t> result(8, -1);
        const int32_t count =
            group.QueryIndices(c.visible, c.band, c.options, c.resultLength < 0 ? nullptr : result.data(), c.firstIndex, c.resultLength);
        EXPECT_EQ(count, c.count) << "first " << c.firstIndex << " options " << c.options;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(result[i], c.expected[i]);
        EXPECT_EQ(result[c.expected.size()], -1) << "nothing past the matches is written";
    }
}

TEST_F(CullingGroupTest, TheReferenceTransformWinsOverThePoint)
{
    GameObject* holder = CreateGameObject("Reference", "Transform", nullptr);
    holder->QueryTransform()->SetPosition(Vector3f(0, 0, -100));
    // 5 units from the transform, which is band 0, but 95 from the origin, which is band 1. The
    // band tells which of the two references was used.
    std::vector<Sphere> spheres = {Sphere(Vector3f(0, 0, -95), 0)};
    const float distances[] = {10.0f, kInfinity};
    CullingGroup group;
    group.SetTargetCamera(kCamera);
    group.SetBoundingSpheres(nullptr, spheres.data(), 1);
    group.SetBoundingDistances(distances, 2);
    group.SetDistanceReferencePoint(Vector3f(0, 0, 0));
    group.SetDistanceReferenceTransform(holder->QueryTransform()->GetInstanceID());
    Update();
    EXPECT_EQ(group.GetDistance(0), 0);
    // The same point as before, yet it has an effect: setting a point makes the group stop
    // following the transform.
    group.SetDistanceReferencePoint(Vector3f(0, 0, 0));
    Update();
    EXPECT_EQ(group.GetDistance(0), 1) << "a point clears the transform";
    DestroyObjectImmediate(holder);
}

TEST_F(CullingGroupTest, ASphereBehindABakedWallIsHidden)
{
    OcclusionCullingInterface record;
    FillOcclusionCullingInterface(record);
    // The interface is global, so the one in place is kept and put back at the end of the test.
    // The record it is replaced with is a local variable and must not stay installed.
    const OcclusionCullingInterface* saved = GetOcclusionCullingInterface();
    SetOcclusionCullingInterface(&record);
    OcclusionBakeDescription scene;
    // The cell has to enclose the camera at the origin as well as the spheres at z = -20.
    scene.cells.push_back(occlusion::Box{{-50, -50, -90}, {50, 50, 10}});
    // A wall 10 wide at z = -10 hides 20 units of width at z = -20, from x = -10 to 10. The sphere
    // at x = 0 lies well within that, while the one at x = 10 spans 9 to 11 and sticks out.
    scene.AddQuad({-5.0f, -5.0f, -10.0f}, {5.0f, -5.0f, -10.0f}, {5.0f, 5.0f, -10.0f}, {-5.0f, 5.0f, -10.0f});
    const std::vector<uint8_t> bytes = BakeOcclusionData(scene);
    OcclusionBakedData* data = record.LoadOcclusionData(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_NE(data, nullptr);

    NodeCullParameters parameters = CameraAtOrigin(100.0f);
    parameters.occlusionData = data;
    CullResults results;
    results.sceneCullOutput.useOcclusion = true;
    results.sceneCullOutput.occlusionVisibility = record.CreateVisibility(data, nullptr, kMemTempJobAlloc);
    // Has to come before the group update, which then tests the spheres against the visibility
    // queried here.
    ASSERT_FALSE(record.QueryCameraVisibility(results.sceneCullOutput.occlusionVisibility, parameters, 0, 0, 1));
    // Both spheres lie inside the frustum, which reaches about 17 units to either side at this
    // depth, so a difference between them can come from the occlusion test alone.
    std::vector<Sphere> spheres = {Sphere(Vector3f(0, 0, -20), 1), Sphere(Vector3f(10, 0, -20), 1)};
    CullingGroup group;
    group.SetTargetCamera(kCamera);
    group.SetBoundingSpheres(nullptr, spheres.data(), 2);
    // Called directly, because the fixture's Update makes results of its own that would not carry
    // the visibility.
    GetCullingGroupManagerPtr()->UpdateForCamera(parameters, kCamera, results.sceneCullOutput, results);
    EXPECT_FALSE(group.IsVisible(0)) << "behind the wall";
    EXPECT_TRUE(group.IsVisible(1)) << "beside it";

    record.DestroyVisibility(results.sceneCullOutput.occlusionVisibility, true, kMemTempJobAlloc);
    // The results destroy a visibility they still hold, so the pointer is cleared to keep it from
    // being destroyed twice.
    results.sceneCullOutput.occlusionVisibility = nullptr;
    record.UnloadOcclusionData(data);
    SetOcclusionCullingInterface(saved);
}

// Like the fixture above, but for a real camera in a scene. One group is used, so the calls keep
// the events without the group they were sent for.
class CullingGroupCameraTest : public test::RendererTestWorld
{
protected:
    CullingGroupCameraTest()
    {
        m_Saved = GetCullingGroupScriptingHooks();
        SetCullingGroupScriptingHooks(&m_Hooks);
        // Being static, the list outlives a test, so each one has to start by emptying it.
        s_Calls.clear();
    }
    ~CullingGroupCameraTest() override { SetCullingGroupScriptingHooks(m_Saved); }
    static void Send(CullingGroup&, const CullingGroupEvent* events, int32_t count) { s_Calls.emplace_back(events, events + count); }

    static inline std::vector<std::vector<CullingGroupEvent>> s_Calls;
    CullingGroupScriptingHooks m_Hooks{&CullingGroupCameraTest::Send};
    const CullingGroupScriptingHooks* m_Saved = nullptr;
};

TEST_F(CullingGroupCameraTest, TurningTheCameraAwayReportsTheSphereLeavingTheView)
{
    GameObject* cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    Camera& camera = *cameraObject->QueryComponent<Camera>();
    // At +z, since a camera with no rotation looks along its transform's +z. The tests above put
    // visible spheres at -z because they use a bare projection matrix.
    std::vector<Sphere> spheres = {Sphere(Vector3f(0, 0, 10), 1)};
    CullingGroup group;
    group.SetTargetCamera(camera.GetInstanceID());
    group.SetBoundingSpheres(nullptr, spheres.data(), 1);
    {
        // The results live for this one cull. Their destructor waits for its jobs, so nothing of
        // the first cull is still running when the camera is turned.
        CullResults results;
        camera.Cull(results);
    }
    ASSERT_EQ(s_Calls.size(), 2u);
    ASSERT_EQ(s_Calls[0].size(), 1u);
    EXPECT_EQ(s_Calls[0][0].currentState, 0x80);
    s_Calls.clear();

    cameraObject->QueryTransform()->SetRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f)); // half a turn about y
    {
        CullResults results;
        camera.Cull(results);
    }
    // Two calls again: an empty one for visible changes, then one with the sphere that left. The
    // group has no distances, so the band stays 0 and the new state is 0x00.
    ASSERT_EQ(s_Calls.size(), 2u);
    EXPECT_TRUE(s_Calls[0].empty());
    ASSERT_EQ(s_Calls[1].size(), 1u);
    EXPECT_EQ(s_Calls[1][0].previousState, 0x80);
    EXPECT_EQ(s_Calls[1][0].currentState, 0x00);

    // Destroyed while the group is still alive, to see the group's target go back to 0 without a
    // call to SetTargetCamera.
    DestroyObjectImmediate(cameraObject);
    EXPECT_EQ(group.GetTargetCamera(), 0) << "a destroyed camera is no group's target";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
