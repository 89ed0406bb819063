// The 2D queries: the filter record's normalisation and tests, ray casts against Box2D 2.4.1's
// shape ray casts on the same circles and boxes (the closest hit of 10,000 random rays) and, with
// two-sided edges and random filters on top, every hit against a NumPy transcription of the
// filter over Box2D's hits; random circle, box and capsule casts against a NumPy model of the
// swept cores; the start-inside, infinite-distance and capacity rows, overlaps against
// point-in-shape tests written out here, the 3D ray's depth order and the collider distance
// against Box2D's b2Distance.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Managers/Physics2DParticleRecords.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/CircleCollider2D.h"
#include "Modules/Physics2D/Bodies/EdgeCollider2D.h"
#include "Modules/Physics2D/Queries/PhysicsQuery2D.h"
#include "Modules/Physics2D/Solver/Tests/Peer/Box2DPeer.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(QueryFilter2DTest, NormalisationRows)
{
    const struct
    {
        float depthMin, depthMax, angleMin, angleMax;
        float wantDepthMin, wantDepthMax, wantAngleMin, wantAngleMax;
    } rows[] = {
        {kInf, -kInf, 400.0f, -5.0f, -3.4028235e38f, 3.4028235e38f, 0.0f, 359.9999f},
        {-kInf, kInf, 0.0f, 360.0f, -3.4028235e38f, 3.4028235e38f, 0.0f, 359.9999f},
        {5.0f, -2.0f, 270.0f, 90.0f, -2.0f, 5.0f, 90.0f, 270.0f},
        {1.0f, 2.0f, kNaN, kNaN, 1.0f, 2.0f, 0.0f, 359.9999f},
        {1.0f, 2.0f, -kInf, kInf, 1.0f, 2.0f, 0.0f, 359.9999f},
        {1.0f, 2.0f, kInf, -kInf, 1.0f, 2.0f, 0.0f, 359.9999f},
        {-1.0f, -1.0f, -30.0f, 45.0f, -1.0f, -1.0f, 0.0f, 45.0f},
    };
    for (const auto& row : rows)
    {
        QueryFilter2D filter;
        filter.depthMin = row.depthMin;
        filter.depthMax = row.depthMax;
        filter.normalAngleMin = row.angleMin;
        filter.normalAngleMax = row.angleMax;
        filter.layerMask = 0x1234;
        filter.Normalize();
        EXPECT_EQ(filter.depthMin, row.wantDepthMin) << row.depthMin << " " << row.depthMax;
        EXPECT_EQ(filter.depthMax, row.wantDepthMax) << row.depthMin << " " << row.depthMax;
        EXPECT_EQ(filter.normalAngleMin, row.wantAngleMin) << row.angleMin << " " << row.angleMax;
        EXPECT_EQ(filter.normalAngleMax, row.wantAngleMax) << row.angleMin << " " << row.angleMax;
        EXPECT_EQ(filter.layerMask, 0x1234);
    }
    // A NaN depth bound passes unchanged.
    QueryFilter2D filter;
    filter.depthMin = kNaN;
    filter.depthMax = 3.0f;
    filter.Normalize();
    EXPECT_TRUE(std::isnan(filter.depthMin));
    EXPECT_EQ(filter.depthMax, 3.0f);
}

TEST(QueryFilter2DTest, NormalAngleInsideAndOutside)
{
    QueryFilter2D filter;
    filter.filterNormalAngle = true;
    filter.normalAngleMin = 45.0f;
    filter.normalAngleMax = 135.0f;
    filter.Normalize();
    // Up is 90 degrees, right 0, down 270 (wrapped from -90).
    EXPECT_TRUE(filter.AcceptsNormal(Vector2f(0.0f, 1.0f)));
    EXPECT_FALSE(filter.AcceptsNormal(Vector2f(1.0f, 0.0f)));
    EXPECT_FALSE(filter.AcceptsNormal(Vector2f(0.0f, -1.0f)));
    filter.outsideNormalAngle = true;
    EXPECT_FALSE(filter.AcceptsNormal(Vector2f(0.0f, 1.0f)));
    EXPECT_TRUE(filter.AcceptsNormal(Vector2f(0.0f, -1.0f)));
    filter.filterNormalAngle = false;
    EXPECT_TRUE(filter.AcceptsNormal(Vector2f(0.0f, -1.0f)));
}

class PhysicsQuery2DTest : public test::Physics2DSceneTest
{
protected:
    struct Placed
    {
        Collider2D* collider;
        peer::Shape shape;
    };

    static Quaternionf TurnZ(float radians) { return Quaternionf(0.0f, 0.0f, std::sin(0.5f * radians), std::cos(0.5f * radians)); }

    CircleCollider2D* Circle(const Vector3f& centre, float radius)
    {
        GameObject* gameObject = MakeGameObject("Circle", centre);
        CircleCollider2D* circle = static_cast<CircleCollider2D*>(AddComponent(*gameObject, CircleCollider2D::GetStaticTypeRecord()));
        circle->SetRadius(radius);
        peer::Shape shape{};
        shape.kind = peer::ShapeKind::Circle;
        shape.radius = radius;
        shape.count = 1;
        shape.points[0] = {centre.x, centre.y};
        placed.push_back({circle, shape});
        return circle;
    }

    BoxCollider2D* Box(const Vector3f& centre, const Vector2f& size, float radians = 0.0f)
    {
        GameObject* gameObject = MakeGameObject("Box", centre, TurnZ(radians));
        BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()));
        box->SetSize(size);
        const float c = std::cos(radians), s = std::sin(radians);
        peer::Vec corners[4];
        const float hx = 0.5f * size.x, hy = 0.5f * size.y;
        const float local[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
        for (int i = 0; i < 4; ++i)
            corners[i] = {centre.x + c * local[i][0] - s * local[i][1], centre.y + s * local[i][0] + c * local[i][1]};
        const peer::Polygon polygon = peer::SetPolygon(corners, 4);
        peer::Shape shape{};
        shape.kind = peer::ShapeKind::Polygon;
        shape.radius = b2_polygonRadius;
        shape.count = polygon.count;
        for (int i = 0; i < polygon.count; ++i)
        {
            shape.points[i] = polygon.vertices[i];
            shape.normals[i] = polygon.normals[i];
        }
        shape.centroid = polygon.centroid;
        placed.push_back({box, shape});
        return box;
    }

    static QueryFilter2D AllLayers()
    {
        QueryFilter2D filter;
        filter.layerMask = -1;
        filter.depthMin = -kInf;
        filter.depthMax = kInf;
        filter.normalAngleMax = 360.0f;
        return filter;
    }

    std::vector<Placed> placed;
};

// The closest hit of random rays against the same shapes in Box2D, shape by shape as its world
// ray cast with a closest-hit callback visits them.
TEST_F(PhysicsQuery2DTest, RaysMeetWhatBox2DMeets)
{
    std::mt19937 random(20270101);
    std::uniform_real_distribution<float> place(-20.0f, 20.0f), extent(0.3f, 3.0f), turn(-3.1f, 3.1f);
    for (int i = 0; i < 12; ++i)
        Circle(Vector3f(place(random), place(random), 0.0f), extent(random));
    for (int i = 0; i < 12; ++i)
        Box(Vector3f(place(random), place(random), 0.0f), Vector2f(extent(random), extent(random)), turn(random));
    settings->SetQueriesStartInColliders(false);
    RunFrame();

    int hitsSeen = 0;
    for (int ray = 0; ray < 10000; ++ray)
    {
        const Vector2f start(place(random) * 1.5f, place(random) * 1.5f);
        const Vector2f end(place(random) * 1.5f, place(random) * 1.5f);
        RaycastHit2D hit;
        const size_t count = PhysicsQuery2D::Linecast(start, end, AllLayers(), nullptr, false, &hit, 1);

        const Collider2D* want = nullptr;
        peer::RayHit best{};
        best.fraction = 2.0f;
        for (const Placed& candidate : placed)
        {
            peer::RayHit peerHit{};
            const peer::Ray input{{start.x, start.y}, {end.x, end.y}, 1.0f};
            if (peer::RayCast(candidate.shape, peer::Pose{{0.0f, 0.0f}, 0.0f, 1.0f}, input, &peerHit) && peerHit.fraction < best.fraction)
            {
                best = peerHit;
                want = candidate.collider;
            }
        }
        ASSERT_EQ(count, want != nullptr ? 1u : 0u) << "ray " << ray;
        if (want == nullptr)
            continue;
        ++hitsSeen;
        ASSERT_EQ(hit.collider, want) << "ray " << ray;
        EXPECT_NEAR(hit.fraction, best.fraction, 1e-5f) << "ray " << ray;
        const Vector2f point = start + (end - start) * best.fraction;
        EXPECT_NEAR(hit.point.x, point.x, 1e-4f) << "ray " << ray;
        EXPECT_NEAR(hit.point.y, point.y, 1e-4f) << "ray " << ray;
        EXPECT_NEAR(hit.normal.x, best.normal.x, 1e-5f) << "ray " << ray;
        EXPECT_NEAR(hit.normal.y, best.normal.y, 1e-5f) << "ray " << ray;
        EXPECT_NEAR(hit.distance, Magnitude(point - start), 1e-3f) << "ray " << ray;
    }
    EXPECT_GT(hitsSeen, 1000);
}

TEST_F(PhysicsQuery2DTest, EveryHitSortedThenCutTheInfiniteRayAndTheFilter)
{
    // Three boxes along +x at 2, 5 and 8; the middle one on layer 3 and at depth 4.
    BoxCollider2D* near = Box(Vector3f(2.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    BoxCollider2D* middle = Box(Vector3f(5.0f, 0.0f, 4.0f), Vector2f(1.0f, 1.0f));
    BoxCollider2D* far = Box(Vector3f(8.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    middle->GetGameObject().SetLayer(3);
    RunFrame();

    dynamic_array<RaycastHit2D> all(kMemTempAlloc);
    ASSERT_EQ(PhysicsQuery2D::RaycastAll(Vector2f(0.0f, 0.0f), Vector2f(2.0f, 0.0f), AllLayers(), nullptr, false, all, 20.0f), 3u);
    EXPECT_EQ(all[0].collider, near);
    EXPECT_EQ(all[1].collider, middle);
    EXPECT_EQ(all[2].collider, far);
    EXPECT_FLOAT_EQ(all[1].distance, 4.5f);
    EXPECT_FLOAT_EQ(all[1].fraction, 4.5f / 20.0f);
    EXPECT_FLOAT_EQ(all[0].normal.x, -1.0f);

    // Capacity 1 delivers the nearest, never the first found.
    RaycastHit2D one[1];
    ASSERT_EQ(PhysicsQuery2D::Raycast(Vector2f(10.0f, 0.0f), Vector2f(-1.0f, 0.0f), AllLayers(), nullptr, false, one, 1, 20.0f), 1u);
    EXPECT_EQ(one[0].collider, far);
    EXPECT_EQ(PhysicsQuery2D::Raycast(Vector2f(10.0f, 0.0f), Vector2f(-1.0f, 0.0f), AllLayers(), nullptr, false, one, 0, 20.0f), 0u);

    // An infinite ray runs 100,000 units and reports fraction as distance.
    ASSERT_EQ(PhysicsQuery2D::Raycast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), AllLayers(), nullptr, false, one, 1, kInf), 1u);
    EXPECT_NEAR(one[0].fraction, 1.5f, 1e-3f);
    EXPECT_NEAR(one[0].distance, 1.5f, 1e-5f);

    // Layers, depths and normal angles.
    QueryFilter2D layers = AllLayers();
    layers.filterLayers = true;
    layers.layerMask = 1 << 3;
    ASSERT_EQ(PhysicsQuery2D::RaycastAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), layers, nullptr, false, all, 20.0f), 1u);
    EXPECT_EQ(all[0].collider, middle);
    QueryFilter2D depth = AllLayers();
    depth.filterDepth = true;
    depth.depthMin = 3.0f;
    depth.depthMax = 5.0f;
    ASSERT_EQ(PhysicsQuery2D::RaycastAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), depth, nullptr, false, all, 20.0f), 1u);
    EXPECT_EQ(all[0].collider, middle);
    depth.outsideDepth = true;
    EXPECT_EQ(PhysicsQuery2D::RaycastAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), depth, nullptr, false, all, 20.0f), 2u);
    QueryFilter2D angle = AllLayers();
    angle.filterNormalAngle = true;
    angle.normalAngleMin = 45.0f;
    angle.normalAngleMax = 135.0f;
    EXPECT_EQ(PhysicsQuery2D::RaycastAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), angle, nullptr, false, all, 20.0f), 0u);
    ASSERT_EQ(PhysicsQuery2D::RaycastAll(Vector2f(2.0f, 5.0f), Vector2f(0.0f, -1.0f), angle, nullptr, false, all, 20.0f), 1u)
        << "normal up, 90";
    EXPECT_EQ(all[0].collider, near);
    // The ignored collider.
    EXPECT_EQ(PhysicsQuery2D::RaycastAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), AllLayers(), near, false, all, 20.0f), 2u);
}

TEST_F(PhysicsQuery2DTest, StartInsideTriggersAndTheEmptyWorld)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    EXPECT_EQ(PhysicsQuery2D::RaycastAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), AllLayers(), nullptr, true, hits, 10.0f), 0u)
        << "empty world";

    BoxCollider2D* around = Box(Vector3f(0.0f, 0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    BoxCollider2D* ahead = Box(Vector3f(5.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    CircleCollider2D* trigger = Circle(Vector3f(8.0f, 0.0f, 0.0f), 0.5f);
    trigger->SetIsTrigger(true);
    RunFrame();

    // With the setting on, the collider around the start comes first with distance and fraction
    // 0 and the normal back along the ray.
    settings->SetQueriesStartInColliders(true);
    settings->SetQueriesHitTriggers(false);
    RaycastHit2D one[1];
    ASSERT_EQ(PhysicsQuery2D::Raycast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), AllLayers(), nullptr, false, one, 1, 20.0f), 1u);
    EXPECT_EQ(one[0].collider, around);
    EXPECT_EQ(one[0].fraction, 0.0f);
    EXPECT_EQ(one[0].distance, 0.0f);
    EXPECT_EQ(one[0].normal, Vector2f(-1.0f, 0.0f));
    // A zero direction: a segment of no length, start-inside hits only, normal zero.
    ASSERT_EQ(PhysicsQuery2D::RaycastAll(Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), AllLayers(), nullptr, false, hits, 20.0f), 1u);
    EXPECT_EQ(hits[0].normal, Vector2f(0.0f, 0.0f));
    settings->SetQueriesStartInColliders(false);
    EXPECT_EQ(PhysicsQuery2D::RaycastAll(Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), AllLayers(), nullptr, false, hits, 20.0f), 0u);
    ASSERT_EQ(PhysicsQuery2D::Raycast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), AllLayers(), nullptr, false, one, 1, 20.0f), 1u);
    EXPECT_EQ(one[0].collider, ahead) << "the box around the start has no entry crossing";

    // Triggers only when both the filter and the settings allow.
    QueryFilter2D triggers = AllLayers();
    triggers.includeTriggers = true;
    EXPECT_EQ(PhysicsQuery2D::RaycastAll(Vector2f(6.0f, 0.0f), Vector2f(1.0f, 0.0f), triggers, nullptr, false, hits, 20.0f), 0u);
    settings->SetQueriesHitTriggers(true);
    ASSERT_EQ(PhysicsQuery2D::RaycastAll(Vector2f(6.0f, 0.0f), Vector2f(1.0f, 0.0f), triggers, nullptr, false, hits, 20.0f), 1u);
    EXPECT_EQ(hits[0].collider, trigger);
    EXPECT_EQ(PhysicsQuery2D::RaycastAll(Vector2f(6.0f, 0.0f), Vector2f(1.0f, 0.0f), AllLayers(), nullptr, false, hits, 20.0f), 0u);
}

// Point, circle and box overlaps against the shapes' own inside tests written out here.
TEST_F(PhysicsQuery2DTest, OverlapsFindWhatContainsOrTouchesTheQuery)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-10.0f, 10.0f), extent(0.5f, 2.0f), turn(-3.1f, 3.1f);
    struct Disc
    {
        Collider2D* collider;
        float x, y, r;
    };
    struct Rect
    {
        Collider2D* collider;
        float x, y, hx, hy, angle;
    };
    std::vector<Disc> discs;
    std::vector<Rect> rects;
    for (int i = 0; i < 10; ++i)
    {
        const float x = place(random), y = place(random), r = extent(random);
        discs.push_back({Circle(Vector3f(x, y, static_cast<float>(i % 3)), r), x, y, r});
    }
    for (int i = 0; i < 10; ++i)
    {
        const float x = place(random), y = place(random), w = extent(random), h = extent(random), a = turn(random);
        rects.push_back({Box(Vector3f(x, y, static_cast<float>(i % 4)), Vector2f(w, h), a), x, y, 0.5f * w, 0.5f * h, a});
    }
    RunFrame();

    for (int query = 0; query < 2000; ++query)
    {
        const Vector2f p(place(random), place(random));
        std::vector<Collider2D*> want;
        for (const Disc& disc : discs)
            if ((p.x - disc.x) * (p.x - disc.x) + (p.y - disc.y) * (p.y - disc.y) <= disc.r * disc.r)
                want.push_back(disc.collider);
        for (const Rect& rect : rects)
        {
            const float dx = p.x - rect.x, dy = p.y - rect.y;
            const float lx = std::cos(rect.angle) * dx + std::sin(rect.angle) * dy;
            const float ly = -std::sin(rect.angle) * dx + std::cos(rect.angle) * dy;
            if (std::fabs(lx) <= rect.hx && std::fabs(ly) <= rect.hy)
                want.push_back(rect.collider);
        }
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        PhysicsQuery2D::OverlapPointAll(p, AllLayers(), nullptr, found);
        ASSERT_EQ(found.size(), want.size()) << p.x << " " << p.y;
        for (Collider2D* collider : want)
            EXPECT_NE(std::find(found.begin(), found.end(), collider), found.end());
        for (size_t i = 1; i < found.size(); ++i)
            EXPECT_LE(found[i - 1]->GetGameObject().QueryTransform()->GetPosition().z,
                      found[i]->GetGameObject().QueryTransform()->GetPosition().z)
                << "ordered by depth";
        // Radius 0 is the point query.
        dynamic_array<Collider2D*> circle(kMemTempAlloc);
        EXPECT_EQ(PhysicsQuery2D::OverlapCircleAll(p, 0.0f, AllLayers(), circle), found.size());
    }

    // A circle overlap against the discs: touching when the centres are within both radii.
    for (int query = 0; query < 500; ++query)
    {
        const Vector2f p(place(random), place(random));
        const float r = extent(random);
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        PhysicsQuery2D::OverlapCircleAll(p, r, AllLayers(), found);
        for (const Disc& disc : discs)
        {
            const float gap = std::sqrt((p.x - disc.x) * (p.x - disc.x) + (p.y - disc.y) * (p.y - disc.y)) - r - disc.r;
            if (std::fabs(gap) < 1e-3f)
                continue;
            EXPECT_EQ(std::find(found.begin(), found.end(), disc.collider) != found.end(), gap < 0.0f) << gap;
        }
    }
}

TEST_F(PhysicsQuery2DTest, ABoxOverlapMeetsWhatItCoversOnly)
{
    BoxCollider2D* right = Box(Vector3f(1.9f, 0.0f, 0.0f), Vector2f(0.1f, 0.1f));
    BoxCollider2D* up = Box(Vector3f(0.0f, 1.9f, 0.0f), Vector2f(0.1f, 0.1f));
    RunFrame();
    EXPECT_EQ(PhysicsQuery2D::OverlapBox(Vector2f(0.0f, 0.0f), Vector2f(4.0f, 1.0f), 0.0f, AllLayers()), right);
    EXPECT_EQ(PhysicsQuery2D::OverlapBox(Vector2f(0.0f, 0.0f), Vector2f(4.0f, 1.0f), 90.0f, AllLayers()), up);
    EXPECT_EQ(PhysicsQuery2D::OverlapBox(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f), 45.0f, AllLayers()), nullptr);
}

// A ray towards +z meets the colliders at depths 1, 2, 3 in that order, towards -z the other
// way round; one parallel to the plane meets nothing.
TEST_F(PhysicsQuery2DTest, TheThreeDRayListsCollidersAlongItsDepth)
{
    BoxCollider2D* boxes[3];
    for (int i = 0; i < 3; ++i)
        boxes[i] = Box(Vector3f(0.0f, 0.0f, static_cast<float>(i + 1)), Vector2f(2.0f, 2.0f));
    RunFrame();
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    ASSERT_EQ(PhysicsQuery2D::GetRayIntersectionAll(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f), -1, nullptr, hits, kInf), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(hits[i].collider, boxes[i]);
        EXPECT_FLOAT_EQ(hits[i].distance, 11.0f + static_cast<float>(i));
    }
    ASSERT_EQ(PhysicsQuery2D::GetRayIntersectionAll(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(0.0f, 0.0f, -1.0f), -1, nullptr, hits, 20.0f),
              3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(hits[i].collider, boxes[2 - i]);
    EXPECT_FLOAT_EQ(hits[0].fraction, 7.0f / 20.0f);
    EXPECT_EQ(PhysicsQuery2D::GetRayIntersectionAll(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), -1, nullptr, hits, 20.0f), 0u);
    // A slanted ray meets the planes at x 0.6, 1.2 and 1.8: only the first lies inside a box
    // of half width 1; at x 0.4 and 0.8 per unit of depth, two.
    ASSERT_EQ(PhysicsQuery2D::GetRayIntersectionAll(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.6f, 0.0f, 1.0f), -1, nullptr, hits, 20.0f), 1u);
    EXPECT_NEAR(hits[0].point.x, 0.6f, 1e-5f);
    EXPECT_NEAR(hits[0].distance, std::sqrt(0.36f + 1.0f), 1e-5f);
    ASSERT_EQ(PhysicsQuery2D::GetRayIntersectionAll(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.4f, 0.0f, 1.0f), -1, nullptr, hits, 20.0f), 2u);
    EXPECT_EQ(hits[1].collider, boxes[1]);
    EXPECT_NEAR(hits[1].point.x, 0.8f, 1e-5f);
    // Too short to reach the third.
    EXPECT_EQ(PhysicsQuery2D::GetRayIntersectionAll(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), -1, nullptr, hits, 2.5f), 2u);

    // The interface's ray slot and the hit's game object.
    const Physics2DModuleInterface* physics = GetPhysics2DInterface();
    ASSERT_NE(physics, nullptr);
    ASSERT_NE(physics->GetRayIntersection, nullptr);
    PhysicsRay ray;
    ray.origin = Vector3f(0.0f, 0.0f, -10.0f);
    ray.direction = Vector3f(0.0f, 0.0f, 1.0f);
    PhysicsRayHit hit;
    ASSERT_TRUE(physics->GetRayIntersection(ray, -1, hit, 100.0f));
    EXPECT_EQ(hit.collider, boxes[0]);
    EXPECT_FLOAT_EQ(hit.point.z, 1.0f);
    EXPECT_EQ(physics->GetHitGameObject(hit), boxes[0]->GetGameObjectPtr());
    EXPECT_FALSE(physics->GetRayIntersection(ray, 1 << 5, hit, 100.0f)) << "layer 0 only";
}

TEST_F(PhysicsQuery2DTest, ColliderDistancesAgreeWithBox2D)
{
    CircleCollider2D* small = Circle(Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
    CircleCollider2D* large = Circle(Vector3f(10.0f, 0.0f, 0.0f), 2.0f);
    BoxCollider2D* box = Box(Vector3f(3.0f, 4.0f, 0.0f), Vector2f(2.0f, 1.0f), 0.4f);
    BoxCollider2D* overlapping = Box(Vector3f(0.5f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    RunFrame();

    ColliderDistanceResult result = PhysicsQuery2D::ColliderDistance(small, large);
    EXPECT_EQ(result.isValid, 1);
    EXPECT_NEAR(result.distance, 7.0f, 1e-5f);
    EXPECT_NEAR(result.pointA.x, 1.0f, 1e-5f);
    EXPECT_NEAR(result.pointB.x, 8.0f, 1e-5f);
    EXPECT_NEAR(result.normal.x, -1.0f, 1e-6f) << "from pointB to pointA";

    // Against Box2D's distance with radii on the same shapes.
    const Collider2D* pairs[3][2] = {{small, box}, {large, box}, {box, large}};
    const peer::Pose identity{{0.0f, 0.0f}, 0.0f, 1.0f};
    for (const auto& pair : pairs)
    {
        const peer::Shape* shapes[2] = {nullptr, nullptr};
        for (const Placed& p : placed)
            for (int i = 0; i < 2; ++i)
                if (p.collider == pair[i])
                    shapes[i] = &p.shape;
        peer::SimplexCache cache{};
        const peer::DistanceResult expected = peer::Distance(*shapes[0], identity, *shapes[1], identity, true, &cache);
        result = PhysicsQuery2D::ColliderDistance(pair[0], pair[1]);
        EXPECT_EQ(result.isValid, 1);
        EXPECT_NEAR(result.distance, expected.distance, 1e-5f);
        EXPECT_NEAR(result.pointA.x, expected.pointA.x, 1e-5f);
        EXPECT_NEAR(result.pointA.y, expected.pointA.y, 1e-5f);
        EXPECT_NEAR(result.pointB.x, expected.pointB.x, 1e-5f);
        EXPECT_NEAR(result.pointB.y, expected.pointB.y, 1e-5f);
    }

    // Overlapping: negative, the normal from pointB to pointA. The unit circle and the box from
    // x 0 to 1 overlap by the circle's reach past the box's left face, its radius 1 plus the
    // box's skin.
    result = PhysicsQuery2D::ColliderDistance(small, overlapping);
    EXPECT_EQ(result.isValid, 1);
    EXPECT_LT(result.distance, 0.0f);
    const Vector2f between = result.pointA - result.pointB;
    EXPECT_NEAR(between.x, result.normal.x * -result.distance, 1e-4f);
    EXPECT_NEAR(between.y, result.normal.y * -result.distance, 1e-4f);

    // A missing collider or one without fixtures: invalid, distance 0.
    result = PhysicsQuery2D::ColliderDistance(small, nullptr);
    EXPECT_EQ(result.isValid, 0);
    EXPECT_EQ(result.distance, 0.0f);
    large->SetEnabled(false);
    result = PhysicsQuery2D::ColliderDistance(small, large);
    EXPECT_EQ(result.isValid, 0);
}
// A body's distance is its nearest attached collider's.
TEST_F(PhysicsQuery2DTest, ABodysDistanceIsItsNearestCollidersDistance)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject* bodyObject = MakeGameObject("Body", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D* body = AddRigidbody(*bodyObject);
    CircleCollider2D* target = Circle(Vector3f(10.0f, 0.0f, 0.0f), 2.0f);
    RunFrame();
    // No attached collider: invalid with the largest float.
    ColliderDistanceResult result = body->Distance(target);
    EXPECT_EQ(result.isValid, 0);
    EXPECT_EQ(result.distance, 3.4028235e38f);

    GameObject* child = MakeGameObject("Child", Vector3f(3.0f, 0.0f, 0.0f), Quaternionf::identity(), bodyObject->QueryTransform());
    static_cast<CircleCollider2D*>(AddComponent(*child, CircleCollider2D::GetStaticTypeRecord()))->SetRadius(1.0f);
    static_cast<CircleCollider2D*>(AddComponent(*bodyObject, CircleCollider2D::GetStaticTypeRecord()))->SetRadius(1.0f);
    RunFrame();
    result = body->Distance(target);
    EXPECT_EQ(result.isValid, 1);
    EXPECT_NEAR(result.distance, 4.0f, 1e-5f) << "the child circle at 3 is the nearer";
    EXPECT_NEAR(result.pointA.x, 4.0f, 1e-5f);

    target->SetEnabled(false);
    result = body->Distance(target);
    EXPECT_EQ(result.isValid, 0);
    EXPECT_EQ(result.distance, 0.0f);
    EXPECT_EQ(body->Distance(nullptr).distance, 0.0f);
}
// Circle casts against circles: the swept centre's first time at core distance r + R less the
// time of impact's target slack (three linear slops), solved in closed form per circle.
TEST_F(PhysicsQuery2DTest, CircleCastsMeetCirclesWhenTheCentresComeWithinBothRadii)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> place(-15.0f, 15.0f), extent(0.3f, 2.0f);
    struct Disc
    {
        Collider2D* collider;
        float x, y, r;
    };
    std::vector<Disc> discs;
    for (int i = 0; i < 15; ++i)
    {
        const float x = place(random), y = place(random), r = extent(random);
        discs.push_back({Circle(Vector3f(x, y, 0.0f), r), x, y, r});
    }
    settings->SetQueriesStartInColliders(false);
    RunFrame();
    int seen = 0;
    for (int cast = 0; cast < 1000; ++cast)
    {
        const Vector2f start(place(random) * 1.3f, place(random) * 1.3f);
        const Vector2f end(place(random) * 1.3f, place(random) * 1.3f);
        const float radius = extent(random) * 0.5f;
        const float length = Magnitude(end - start);
        const Vector2f unit = (end - start) / length;
        // The first s in [0, length] with |start + unit s - centre| = r + R - 0.015, none when
        // the cast starts that close already.
        // A pass that grazes a circle within the time of impact's tolerance band may or may not
        // touch it: such casts are left out.
        double best = 1e30;
        const Collider2D* want = nullptr;
        bool leftOut = false;
        for (const Disc& disc : discs)
        {
            const double reach = disc.r + radius - 3.0 * 0.005;
            const double fx = start.x - disc.x, fy = start.y - disc.y;
            const double b = fx * unit.x + fy * unit.y, c = fx * fx + fy * fy - reach * reach;
            const double along = std::min(std::max(-b, 0.0), static_cast<double>(length));
            const double closest = std::hypot(fx + unit.x * along, fy + unit.y * along);
            if (std::fabs(closest - reach) < 0.003)
                leftOut = true;
            if (fx * fx + fy * fy < (disc.r + radius) * (disc.r + radius))
            {
                leftOut = true;
                continue;
            }
            const double disc2 = b * b - c;
            if (disc2 < 0.0)
                continue;
            const double s = -b - std::sqrt(disc2);
            if (s >= 0.0 && s <= length && s < best)
            {
                best = s;
                want = disc.collider;
            }
        }
        if (leftOut)
            continue;
        RaycastHit2D hit;
        const size_t count = PhysicsQuery2D::CircleCast(start, radius, end - start, AllLayers(), nullptr, false, &hit, 1, length);
        if (want == nullptr || best > length - 0.01)
        {
            if (want == nullptr)
            {
                EXPECT_EQ(count, 0u) << cast;
            }
            continue;
        }
        ++seen;
        ASSERT_EQ(count, 1u) << cast;
        EXPECT_EQ(hit.collider, want) << cast;
        // The time of impact stops within a quarter slop of its target distance; along a
        // grazing path that is further, so the check is on the centres' distance at the hit.
        EXPECT_NEAR(hit.fraction * length, hit.distance, 1e-3f) << cast;
        EXPECT_NEAR(hit.centroid.x, start.x + unit.x * hit.distance, 1e-3f) << cast;
        EXPECT_NEAR(hit.centroid.y, start.y + unit.y * hit.distance, 1e-3f) << cast;
        EXPECT_LE(hit.distance, best + 0.05) << cast;
        for (const Disc& disc : discs)
            if (disc.collider == want)
            {
                const Vector2f toward = hit.centroid - Vector2f(disc.x, disc.y);
                EXPECT_NEAR(Magnitude(toward), disc.r + radius - 3.0f * 0.005f, 0.0013f + 1e-4f) << cast;
                // The normal from the hit circle's centre toward the cast circle's.
                EXPECT_NEAR(hit.normal.x, toward.x / Magnitude(toward), 1e-3f) << cast;
                EXPECT_NEAR(hit.normal.y, toward.y / Magnitude(toward), 1e-3f) << cast;
            }
    }
    EXPECT_GT(seen, 100);
}

// A box and a capsule cast right at a wall whose core face is at x 4.5. The time of impact stops
// at the radii less three linear slops (0.015) between the cores: the box and the wall carry
// skins of 0.01 each (0.005 left), the capsule its round radius and the wall's skin.
TEST_F(PhysicsQuery2DTest, BoxAndCapsuleCastsStopAtTheWall)
{
    BoxCollider2D* wall = Box(Vector3f(5.0f, 0.0f, 0.0f), Vector2f(1.0f, 10.0f));
    BoxCollider2D* further = Box(Vector3f(9.0f, 0.0f, 0.0f), Vector2f(1.0f, 10.0f));
    RunFrame();
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    ASSERT_EQ(PhysicsQuery2D::BoxCastAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f), 0.0f, Vector2f(1.0f, 0.0f), AllLayers(), nullptr,
                                         false, hits, 20.0f),
              2u);
    EXPECT_EQ(hits[0].collider, wall);
    EXPECT_EQ(hits[1].collider, further) << "sorted by fraction";
    EXPECT_NEAR(hits[0].centroid.x, 4.5f - 0.5f - 0.005f, 1.5e-3f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-5f);
    EXPECT_NEAR(hits[0].point.x, 4.5f, 0.01f);
    EXPECT_NEAR(hits[0].point.y, 0.0f, 1e-4f) << "two points of equal separation: their midpoint";
    EXPECT_NEAR(hits[0].fraction, hits[0].distance / 20.0f, 1e-6f);
    // A box turned 45 degrees leads with its corner: half diagonal 0.7071.
    ASSERT_EQ(PhysicsQuery2D::BoxCastAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f), 45.0f, Vector2f(1.0f, 0.0f), AllLayers(), nullptr,
                                         false, hits, 20.0f),
              2u);
    EXPECT_NEAR(hits[0].centroid.x, 4.5f - 0.70710678f - 0.005f, 2e-3f);
    EXPECT_NEAR(hits[0].point.x, 4.5f, 0.01f);

    ASSERT_EQ(PhysicsQuery2D::CapsuleCastAll(Vector2f(0.0f, 0.0f), Vector2f(2.0f, 1.0f), 1, 0.0f, Vector2f(1.0f, 0.0f), AllLayers(),
                                             nullptr, false, hits, 20.0f),
              2u);
    EXPECT_NEAR(hits[0].centroid.x, 4.5f - (0.5f + 0.01f - 0.015f) - 0.5f, 1.5e-3f);
    // Vertical, the same size is a circle of radius 1 with a core of length 0.0001.
    ASSERT_EQ(PhysicsQuery2D::CapsuleCastAll(Vector2f(0.0f, 0.0f), Vector2f(2.0f, 1.0f), 0, 0.0f, Vector2f(1.0f, 0.0f), AllLayers(),
                                             nullptr, false, hits, 20.0f),
              2u);
    EXPECT_NEAR(hits[0].centroid.x, 4.5f - (1.0f + 0.01f - 0.015f), 1.5e-3f);

    // Capacity, the infinite cast, shapes too small, the ignored collider.
    RaycastHit2D one[1];
    ASSERT_EQ(PhysicsQuery2D::CircleCast(Vector2f(0.0f, 0.0f), 0.5f, Vector2f(1.0f, 0.0f), AllLayers(), nullptr, false, one, 1, kInf), 1u);
    EXPECT_EQ(one[0].collider, wall);
    EXPECT_NEAR(one[0].fraction, one[0].distance, 0.01f);
    EXPECT_EQ(PhysicsQuery2D::CircleCast(Vector2f(0.0f, 0.0f), 1e-4f, Vector2f(1.0f, 0.0f), AllLayers(), nullptr, false, one, 1, 20.0f),
              0u);
    EXPECT_EQ(PhysicsQuery2D::CircleCast(Vector2f(0.0f, 0.0f), 2e-4f, Vector2f(1.0f, 0.0f), AllLayers(), nullptr, false, one, 1, 20.0f),
              1u);
    EXPECT_EQ(PhysicsQuery2D::BoxCastAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1e-4f), 0.0f, Vector2f(1.0f, 0.0f), AllLayers(), nullptr,
                                         false, hits, 20.0f),
              0u);
    ASSERT_EQ(PhysicsQuery2D::CircleCastAll(Vector2f(0.0f, 0.0f), 0.5f, Vector2f(1.0f, 0.0f), AllLayers(), wall, false, hits, 20.0f), 1u);
    EXPECT_EQ(hits[0].collider, further);
    // Starting inside the wall, with the setting off, the wall is not reported.
    settings->SetQueriesStartInColliders(false);
    ASSERT_EQ(PhysicsQuery2D::CircleCastAll(Vector2f(5.0f, 0.0f), 0.2f, Vector2f(1.0f, 0.0f), AllLayers(), nullptr, false, hits, 20.0f),
              1u);
    EXPECT_EQ(hits[0].collider, further);
}

TEST_F(PhysicsQuery2DTest, CapsuleOverlapsFollowTheirDirection)
{
    BoxCollider2D* right = Box(Vector3f(1.9f, 0.0f, 0.0f), Vector2f(0.05f, 0.05f));
    BoxCollider2D* up = Box(Vector3f(0.0f, 1.9f, 0.0f), Vector2f(0.05f, 0.05f));
    RunFrame();
    EXPECT_EQ(PhysicsQuery2D::OverlapCapsule(Vector2f(0.0f, 0.0f), Vector2f(4.0f, 1.0f), 1, 0.0f, AllLayers()), right);
    EXPECT_EQ(PhysicsQuery2D::OverlapCapsule(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 4.0f), 0, 0.0f, AllLayers()), up);
    EXPECT_EQ(PhysicsQuery2D::OverlapCapsule(Vector2f(0.0f, 0.0f), Vector2f(4.0f, 1.0f), 1, 90.0f, AllLayers()), up);
    EXPECT_EQ(PhysicsQuery2D::OverlapCapsule(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f), 0, 0.0f, AllLayers()), nullptr);
}
// The interface's ray slot from eight threads at once on a still world with automatic
// synchronisation off: every thread gets the answers the main thread got.
TEST_F(PhysicsQuery2DTest, TheRaySlotAnswersFromManyThreadsAtOnce)
{
    for (int i = 0; i < 20; ++i)
        Box(Vector3f(static_cast<float>(i % 5) * 3.0f, static_cast<float>(i / 5) * 3.0f, static_cast<float>(i % 3)), Vector2f(2.0f, 2.0f));
    RunFrame();
    const Physics2DModuleInterface* physics = GetPhysics2DInterface();
    ASSERT_NE(physics, nullptr);
    physics->SetAutoSyncTransforms(false);
    constexpr int kRays = 400;
    std::vector<PhysicsRay> rays(kRays);
    std::vector<Component*> expected(kRays, nullptr);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> place(-2.0f, 14.0f);
    for (int i = 0; i < kRays; ++i)
    {
        rays[i].origin = Vector3f(place(random), place(random), -5.0f);
        rays[i].direction = Vector3f(0.0f, 0.0f, 1.0f);
        PhysicsRayHit hit;
        if (physics->GetRayIntersection(rays[i], -1, hit, 20.0f))
            expected[i] = hit.collider;
    }
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (int i = 0; i < kRays; ++i)
                {
                    PhysicsRayHit hit;
                    const bool found = physics->GetRayIntersection(rays[i], -1, hit, 20.0f);
                    if ((found ? hit.collider : nullptr) != expected[i])
                        ++mismatches[t];
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    physics->SetAutoSyncTransforms(true);
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](Component* c) { return c != nullptr; }), 100);
}
// A body's box collider cast at the wall stops as a box cast does; the body's other collider
// ahead of it is skipped only with ignoreSameBody; overlaps of a collider skip itself, those of
// a body every collider on it.
TEST_F(PhysicsQuery2DTest, ColliderCastsAndOverlapsSkipTheirOwnColliders)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    BoxCollider2D* wall = Box(Vector3f(5.0f, 0.0f, 0.0f), Vector2f(1.0f, 10.0f));
    GameObject* bodyObject = MakeGameObject("Body", Vector3f(0.0f, 0.0f, 0.0f));
    // Kinematic, so that nothing the test overlaps pushes it.
    Rigidbody2D* body = AddRigidbody(*bodyObject, kRigidbodyType2DKinematic);
    BoxCollider2D* own = static_cast<BoxCollider2D*>(AddComponent(*bodyObject, BoxCollider2D::GetStaticTypeRecord()));
    GameObject* childObject = MakeGameObject("Ahead", Vector3f(2.0f, 0.0f, 0.0f), Quaternionf::identity(), bodyObject->QueryTransform());
    CircleCollider2D* ahead = static_cast<CircleCollider2D*>(AddComponent(*childObject, CircleCollider2D::GetStaticTypeRecord()));
    ahead->SetRadius(0.25f);
    RunFrame();

    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    ASSERT_EQ(PhysicsQuery2D::ColliderCastAll(*own, Vector2f(1.0f, 0.0f), AllLayers(), true, hits, 20.0f), 1u);
    EXPECT_EQ(hits[0].collider, wall);
    EXPECT_NEAR(hits[0].centroid.x, 4.5f - 0.5f - 0.005f, 1.5e-3f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-5f);
    hits.clear();
    ASSERT_EQ(PhysicsQuery2D::ColliderCastAll(*own, Vector2f(1.0f, 0.0f), AllLayers(), false, hits, 20.0f), 2u);
    EXPECT_EQ(hits[0].collider, ahead);
    EXPECT_EQ(hits[1].collider, wall);
    RaycastHit2D one[1];
    ASSERT_EQ(PhysicsQuery2D::ColliderCast(*own, Vector2f(1.0f, 0.0f), AllLayers(), false, one, 1, 20.0f), 1u);
    EXPECT_EQ(one[0].collider, ahead);

    // The circle moved to x 0.6 overlaps the body's box (to x 0.5); a box of the world from x 0
    // to 2 overlaps both.
    childObject->QueryTransform()->SetLocalPosition(Vector3f(0.6f, 0.0f, 0.0f));
    BoxCollider2D* span = Box(Vector3f(1.0f, 0.0f, 0.0f), Vector2f(2.0f, 0.5f));
    RunFrame();
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    EXPECT_EQ(PhysicsQuery2D::OverlapCollider(*span, nullptr, AllLayers(), colliders), 2u);
    EXPECT_NE(std::find(colliders.begin(), colliders.end(), own), colliders.end());
    EXPECT_NE(std::find(colliders.begin(), colliders.end(), ahead), colliders.end());
    colliders.clear();
    EXPECT_EQ(PhysicsQuery2D::OverlapCollider(*own, nullptr, AllLayers(), colliders), 2u) << "the span and the body's circle";
    colliders.clear();
    ASSERT_EQ(PhysicsQuery2D::OverlapCollider(*own, body->GetBody(), AllLayers(), colliders), 1u);
    EXPECT_EQ(colliders[0], span);
    // The body's form: both its colliders overlap the span, which is listed once.
    colliders.clear();
    ASSERT_EQ(body->OverlapCollider(AllLayers(), colliders), 1);
    EXPECT_EQ(colliders[0], span);

    // The body's cast: its box and circle swept right, neither hitting the other, each meeting
    // the wall (one hit per sweep, all sorted, distances the body's travel). The circle of
    // radius 0.25 at 0.6 stops with 0.25 + 0.01 - 0.015 between its centre and the wall's face
    // at 4.5; the box 0.005 short.
    span->SetEnabled(false);
    RunFrame();
    RaycastHit2D cast[4];
    ASSERT_EQ(body->CastFiltered(Vector2f(1.0f, 0.0f), AllLayers(), cast, 4, 20.0f), 2);
    EXPECT_EQ(cast[0].collider, wall);
    EXPECT_EQ(cast[1].collider, wall);
    EXPECT_NEAR(cast[0].distance, 4.5f - 0.245f - 0.6f, 2e-3f);
    EXPECT_NEAR(cast[1].distance, 4.5f - 0.5f - 0.005f, 2e-3f);
    EXPECT_EQ(body->CastFiltered(Vector2f(1.0f, 0.0f), AllLayers(), cast, 1, 20.0f), 1);
    EXPECT_NEAR(cast[0].distance, 4.5f - 0.245f - 0.6f, 2e-3f) << "the nearest of all";
    // Cast filters by the layer's collision mask: the wall on a layer the body's layer ignores.
    EXPECT_EQ(body->Cast(Vector2f(1.0f, 0.0f), cast, 4, 20.0f), 2);
    wall->GetGameObject().SetLayer(7);
    settings->IgnoreLayerCollision(0, 7, true);
    EXPECT_EQ(body->Cast(Vector2f(1.0f, 0.0f), cast, 4, 20.0f), 0);
    EXPECT_EQ(body->Cast(Vector2f(1.0f, 0.0f), cast, 0, 20.0f), 0);
}
// An edge chain cast at another chain: the solver has no contact kind for two edges, so no hit;
// the same chain cast at a box hits it through the one segment that reaches it, the chain's
// other segments swept on their own.
TEST_F(PhysicsQuery2DTest, ChainCastsSweepSegmentBySegmentAndMeetNoOtherChain)
{
    const Vector2f wallPoints[] = {{5.0f, -3.0f}, {5.0f, 3.0f}};
    GameObject* wallObject = MakeGameObject("EdgeWall");
    EdgeCollider2D* edgeWall = static_cast<EdgeCollider2D*>(AddComponent(*wallObject, EdgeCollider2D::GetStaticTypeRecord()));
    ASSERT_TRUE(edgeWall->SetPoints(wallPoints, 2));
    GameObject* castObject = MakeGameObject("Cast");
    AddRigidbody(*castObject, kRigidbodyType2DKinematic);
    EdgeCollider2D* cast = static_cast<EdgeCollider2D*>(AddComponent(*castObject, EdgeCollider2D::GetStaticTypeRecord()));
    const Vector2f hook[] = {{0.0f, -1.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    ASSERT_TRUE(cast->SetPoints(hook, 3));
    RunFrame();
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    EXPECT_EQ(PhysicsQuery2D::ColliderCastAll(*cast, Vector2f(1.0f, 0.0f), AllLayers(), false, hits, 20.0f), 0u);

    BoxCollider2D* box = Box(Vector3f(8.0f, 1.0f, 0.0f), Vector2f(1.0f, 1.0f));
    RunFrame();
    hits.clear();
    ASSERT_EQ(PhysicsQuery2D::ColliderCastAll(*cast, Vector2f(1.0f, 0.0f), AllLayers(), false, hits, 20.0f), 1u);
    EXPECT_EQ(hits[0].collider, box);
    // The hook's tip at x 1 reaches the box's face at 7.5 first: 6.5 of travel less the skins'
    // slack.
    EXPECT_NEAR(hits[0].distance, 6.5f - 0.005f, 2e-3f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string RunQueryModel2D(const char* mode, const std::string& input)
{
    test::TempFolder folder;
    return test::CommandOutput(std::string("/usr/bin/python3 " MORIX_PHYSICS2D_FIXTURES "/QueryModel2D.py ") + mode + " " +
                               folder.WriteFile("input", input));
}

// Circles, boxes and two-sided edges on random layers and depths; 3,000 random line casts with
// random filters (layers, depth inside or outside, normal angle inside or outside, some bounds
// reversed or infinite): the colliders every ray reports, in order, are those of Box2D's hits
// on the same shapes that a NumPy transcription of the filter keeps.
TEST_F(PhysicsQuery2DTest, FilteredRaysKeepWhatTheFilterKeepsOfBox2DsHits)
{
    std::mt19937 random(304);
    std::uniform_real_distribution<float> place(-20.0f, 20.0f), extent(0.3f, 3.0f), turn(-3.1f, 3.1f), depth(-3.0f, 3.0f), unit(0, 1);
    std::uniform_int_distribution<int> layer(0, 7);
    std::vector<int> layers;
    std::vector<float> depths;
    const auto placeAt = [&](Collider2D* collider, float z) {
        layers.push_back(layer(random));
        depths.push_back(z);
        collider->GetGameObject().SetLayer(layers.back());
    };
    for (int i = 0; i < 10; ++i)
    {
        const float z = depth(random);
        placeAt(Circle(Vector3f(place(random), place(random), z), extent(random)), z);
    }
    for (int i = 0; i < 10; ++i)
    {
        const float z = depth(random);
        placeAt(Box(Vector3f(place(random), place(random), z), Vector2f(extent(random), extent(random)), turn(random)), z);
    }
    for (int i = 0; i < 8; ++i)
    {
        const float z = depth(random);
        GameObject* gameObject = MakeGameObject("Edge", Vector3f(0.0f, 0.0f, z));
        EdgeCollider2D* edge = static_cast<EdgeCollider2D*>(AddComponent(*gameObject, EdgeCollider2D::GetStaticTypeRecord()));
        const Vector2f points[2] = {Vector2f(place(random), place(random)), Vector2f(place(random), place(random))};
        ASSERT_TRUE(edge->SetPoints(points, 2));
        peer::Shape shape{};
        shape.kind = peer::ShapeKind::Edge;
        shape.radius = b2_polygonRadius;
        shape.count = 2;
        shape.points[0] = {points[0].x, points[0].y};
        shape.points[1] = {points[1].x, points[1].y};
        placed.push_back({edge, shape});
        placeAt(edge, z);
    }
    settings->SetQueriesStartInColliders(false);
    RunFrame();

    struct Cast
    {
        Vector2f start, end;
        QueryFilter2D filter;
    };
    std::vector<Cast> casts;
    std::ostringstream input;
    input.precision(9);
    const float bounds[] = {kInf, -kInf, 400.0f, -5.0f};
    for (int ray = 0; ray < 3000; ++ray)
    {
        Cast cast{Vector2f(place(random) * 1.5f, place(random) * 1.5f), Vector2f(place(random) * 1.5f, place(random) * 1.5f), AllLayers()};
        QueryFilter2D& filter = cast.filter;
        filter.filterLayers = unit(random) < 0.5f;
        filter.layerMask = static_cast<int32_t>(random());
        filter.filterDepth = unit(random) < 0.5f;
        filter.outsideDepth = unit(random) < 0.3f;
        filter.depthMin = depth(random);
        filter.depthMax = unit(random) < 0.1f ? bounds[ray % 2] : depth(random);
        filter.filterNormalAngle = unit(random) < 0.5f;
        filter.outsideNormalAngle = unit(random) < 0.3f;
        filter.normalAngleMin = unit(random) * 360.0f;
        filter.normalAngleMax = unit(random) < 0.1f ? bounds[2 + ray % 2] : unit(random) * 360.0f;
        input << "filter " << filter.filterLayers << " " << filter.layerMask << " " << filter.filterDepth << " " << filter.outsideDepth << " "
              << filter.depthMin << " " << filter.depthMax << " " << filter.filterNormalAngle << " " << filter.outsideNormalAngle << " "
              << filter.normalAngleMin << " " << filter.normalAngleMax << "\n";
        std::ostringstream hitLines;
        hitLines.precision(9);
        int count = 0;
        for (size_t i = 0; i < placed.size(); ++i)
        {
            peer::RayHit peerHit{};
            const peer::Ray peerRay{{cast.start.x, cast.start.y}, {cast.end.x, cast.end.y}, 1.0f};
            if (!peer::RayCast(placed[i].shape, peer::Pose{{0.0f, 0.0f}, 0.0f, 1.0f}, peerRay, &peerHit))
                continue;
            hitLines << "hit " << i << " " << peerHit.fraction << " " << peerHit.normal.x << " " << peerHit.normal.y << " " << layers[i] << " "
                     << depths[i] << "\n";
            ++count;
        }
        input << "ray " << count << "\n" << hitLines.str();
        casts.push_back(cast);
    }
    std::istringstream model(RunQueryModel2D("filter", input.str()));
    int compared = 0, kept = 0;
    for (size_t ray = 0; ray < casts.size(); ++ray)
    {
        std::string line;
        ASSERT_TRUE(std::getline(model, line)) << "ray " << ray;
        if (line == "?")
            continue;
        std::istringstream words(line);
        std::vector<const Collider2D*> want;
        for (size_t index; words >> index;)
            want.push_back(placed[index].collider);
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        PhysicsQuery2D::LinecastAll(casts[ray].start, casts[ray].end, casts[ray].filter, nullptr, false, hits);
        std::vector<const Collider2D*> got;
        for (const RaycastHit2D& hit : hits)
            got.push_back(hit.collider);
        EXPECT_EQ(got, want) << "ray " << ray;
        ++compared;
        kept += static_cast<int>(want.size());
    }
    EXPECT_GT(compared, 2500);
    EXPECT_GT(kept, 1000);
}

// Random circle, box and capsule casts (turned, in every direction) among circles and boxes:
// every collider met and its distance, in order, against NumPy's first reach of the two cores
// (the time of impact's target: both radii less three linear slops, within its tolerance over
// the rate the gap closes).
TEST_F(PhysicsQuery2DTest, ShapeCastsMeetWhatTheSweptCoresReach)
{
    std::mt19937 random(315);
    std::uniform_real_distribution<float> place(-15.0f, 15.0f), extent(0.3f, 2.5f), turn(-3.1f, 3.1f), unit(0, 1);
    std::ostringstream input;
    input.precision(9);
    std::vector<const Collider2D*> colliders;
    for (int i = 0; i < 8; ++i)
    {
        const float x = place(random), y = place(random), r = extent(random);
        colliders.push_back(Circle(Vector3f(x, y, 0.0f), r));
        input << "circle " << x << " " << y << " " << r << "\n";
    }
    for (int i = 0; i < 8; ++i)
    {
        const float x = place(random), y = place(random), w = extent(random), h = extent(random), a = turn(random);
        colliders.push_back(Box(Vector3f(x, y, 0.0f), Vector2f(w, h), a));
        input << "box " << x << " " << y << " " << 0.5f * w << " " << 0.5f * h << " " << a << "\n";
    }
    RunFrame();

    struct Cast
    {
        int kind;
        Vector2f origin, direction, size;
        float angle, distance;
    };
    std::vector<Cast> casts;
    for (int i = 0; i < 600; ++i)
    {
        Cast cast;
        cast.kind = i % 3;
        cast.origin = Vector2f(place(random) * 1.3f, place(random) * 1.3f);
        const float heading = turn(random);
        cast.direction = Vector2f(std::cos(heading), std::sin(heading));
        cast.size = Vector2f(extent(random) * 0.6f, extent(random) * 0.6f);
        cast.angle = turn(random) * 57.29578f;
        cast.distance = 5.0f + 25.0f * unit(random);
        const float radians = cast.angle * 0.017453292f;
        input << "cast ";
        if (cast.kind == 0)
            input << "circle";
        else
            input << (cast.kind == 1 ? "box" : "capsule");
        input << " " << cast.origin.x << " " << cast.origin.y << " " << cast.direction.x << " " << cast.direction.y << " " << cast.distance;
        if (cast.kind == 0)
            input << " " << cast.size.x << "\n";
        else if (cast.kind == 1)
            input << " " << 0.5f * cast.size.x << " " << 0.5f * cast.size.y << " " << radians << "\n";
        else
        {
            // Horizontal: the radius half the height, the core the rest of the width along x.
            cast.size.x += cast.size.y;
            input << " " << 0.5f * cast.size.y << " " << 0.5f * std::max(1e-4f, cast.size.x - cast.size.y) << " " << radians << "\n";
        }
        casts.push_back(cast);
    }
    std::istringstream model(RunQueryModel2D("casts", input.str()));
    int compared = 0, met = 0;
    for (size_t i = 0; i < casts.size(); ++i)
    {
        std::string line;
        ASSERT_TRUE(std::getline(model, line)) << "cast " << i;
        if (line == "?")
            continue;
        const Cast& cast = casts[i];
        dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
        if (cast.kind == 0)
            PhysicsQuery2D::CircleCastAll(cast.origin, cast.size.x, cast.direction, AllLayers(), nullptr, false, hits, cast.distance);
        else if (cast.kind == 1)
            PhysicsQuery2D::BoxCastAll(cast.origin, cast.size, cast.angle, cast.direction, AllLayers(), nullptr, false, hits, cast.distance);
        else
            PhysicsQuery2D::CapsuleCastAll(cast.origin, cast.size, 1, cast.angle, cast.direction, AllLayers(), nullptr, false, hits,
                                           cast.distance);
        std::istringstream words(line == "-" ? std::string() : line);
        size_t k = 0;
        for (size_t index; words >> index; ++k)
        {
            float distance = 0.0f, rate = 1.0f;
            words >> distance >> rate;
            ASSERT_LT(k, hits.size()) << "cast " << i << ": " << line;
            EXPECT_EQ(hits[k].collider, colliders[index]) << "cast " << i << ": " << line;
            EXPECT_NEAR(hits[k].distance, distance, 1.5e-3f / rate) << "cast " << i;
            EXPECT_NEAR(hits[k].fraction, hits[k].distance / cast.distance, 1e-5f);
            const Vector2f centroid = cast.origin + cast.direction * hits[k].distance;
            EXPECT_NEAR(hits[k].centroid.x, centroid.x, 1e-4f);
            EXPECT_NEAR(hits[k].centroid.y, centroid.y, 1e-4f);
        }
        EXPECT_EQ(hits.size(), k) << "cast " << i << ": " << line;
        ++compared;
        met += static_cast<int>(k);
    }
    EXPECT_GT(compared, 450);
    EXPECT_GT(met, 200);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
