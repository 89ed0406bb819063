// Scene queries through the manager's PhysicsQuery: first, any and all hits and the
// non-allocating form against a NumPy model of spheres, boxes and capsules; capsule and box casts
// against NumPy's swept spheres; the filter's layer, trigger and detection rules, and its whole
// table against a Python transcription; batches past the touch buffer; and the query interface
// other subsystems use.
#include "Modules/Physics/Queries/PhysicsQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <iomanip>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "Foundation/Math/Ray.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/CapsuleCollider.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Modules/Physics/Queries/PhysicsQueryFilter.h"
#include "Modules/Physics/Queries/QueryShapes.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ColliderTest;

constexpr float c = 0.70710677f;
constexpr int32_t kAllLayers = -1;

std::string RunReference(const std::string& input)
{
    test::TempFolder folder;
    const std::string path = folder.WriteFile("input", input);
    return test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_QUERY_REFERENCE_SCRIPT + " rays " + path);
}

class PhysicsQueryTest : public ColliderTest
{
protected:
    PhysicsQuery& Query() { return manager->GetPhysicsQuery(); }

    SphereCollider* MakeSphere(const char* name, const Vector3f& position, float radius)
    {
        GameObject* holder = Node(name);
        Place(*holder, position, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        SphereCollider* sphere = Add<SphereCollider>(*holder);
        sphere->SetRadius(radius);
        return sphere;
    }
    BoxCollider* MakeBox(const char* name, const Vector3f& position, const Quaternionf& rotation, const Vector3f& size)
    {
        GameObject* holder = Node(name);
        Place(*holder, position, rotation, Vector3f(1, 1, 1));
        BoxCollider* box = Add<BoxCollider>(*holder);
        box->SetSize(size);
        return box;
    }
};

// Three shapes, poses and engine sizes written out by hand: a sphere of radius 1 at (0, 0, 5);
// a box of size (1, 2, 3) at (3, 1, 0) turned 30 degrees about an oblique axis; a Y capsule of
// radius 0.5 and height 3 at (-3, 0, 0) (the engine's X axis turned onto Y, half height 1).
// Random rays from a sphere of radius 9 aimed near the three, with random limits: the nearest
// hit, the any-hit test, every hit and the non-allocating form all match NumPy.
TEST_F(PhysicsQueryTest, RaysMatchTheReferenceOverSpheresBoxesAndCapsules)
{
    const Quaternionf oblique = AxisAngleToQuaternion(Vector3f(0.48f, 0.6f, 0.64f), 0.5235988f);
    std::map<std::string, Collider*> byName;
    byName["sphere"] = MakeSphere("sphere", Vector3f(0, 0, 5), 1.0f);
    byName["box"] = MakeBox("box", Vector3f(3, 1, 0), oblique, Vector3f(1, 2, 3));
    GameObject* capsuleHolder = Node("capsule");
    Place(*capsuleHolder, Vector3f(-3, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    CapsuleCollider* capsule = Add<CapsuleCollider>(*capsuleHolder);
    capsule->SetHeight(3.0f);
    byName["capsule"] = capsule;

    std::ostringstream input;
    input << std::setprecision(9) << "shape sphere sphere 0 0 5 0 0 0 1 1\n"
          << "shape box box 3 1 0 " << oblique.x << " " << oblique.y << " " << oblique.z << " " << oblique.w << " 0.5 1 1.5\n"
          << "shape capsule capsule -3 0 0 0 0 " << c << " " << c << " 0.5 1\n";
    struct Cast
    {
        Ray ray;
        float maxDistance;
    };
    std::vector<Cast> casts;
    std::mt19937 random(315);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> reach(4.0f, 20.0f);
    const Vector3f centres[] = {Vector3f(0, 0, 5), Vector3f(3, 1, 0), Vector3f(-3, 0, 0)};
    for (int i = 0; i < 150; ++i)
    {
        const Vector3f from = Normalize(Vector3f(unit(random), unit(random), unit(random))) * 9.0f + Vector3f(0, 0, 2);
        const Vector3f aim = centres[i % 3] + Vector3f(unit(random), unit(random), unit(random)) * 1.5f;
        casts.push_back({Ray(from, Normalize(aim - from)), reach(random)});
        const Cast& cast = casts.back();
        input << "ray " << from.x << " " << from.y << " " << from.z << " " << cast.ray.direction.x << " " << cast.ray.direction.y << " "
              << cast.ray.direction.z << " " << cast.maxDistance << "\n";
    }
    // Rays along the line through two of the shapes, so that many meet more than one.
    for (int i = 0; i < 30; ++i)
    {
        const Vector3f& a = centres[i % 3];
        const Vector3f& b = centres[(i + 1) % 3];
        const Vector3f jitter = Vector3f(unit(random), unit(random), unit(random)) * 0.3f;
        const Vector3f from = a + Normalize(a - b) * 4.0f + jitter;
        casts.push_back({Ray(from, Normalize(b + jitter - from)), 30.0f});
        const Cast& cast = casts.back();
        input << "ray " << from.x << " " << from.y << " " << from.z << " " << cast.ray.direction.x << " " << cast.ray.direction.y << " "
              << cast.ray.direction.z << " " << cast.maxDistance << "\n";
    }
    std::istringstream reference(RunReference(input.str()));
    int misses = 0, multiple = 0;
    for (size_t i = 0; i < casts.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Cast& cast = casts[i];
        size_t count = 0;
        ASSERT_TRUE(static_cast<bool>(reference >> count));
        struct Expected
        {
            Collider* collider;
            float t, point[3], normal[3];
        };
        std::vector<Expected> expected(count);
        for (Expected& e : expected)
        {
            std::string name;
            reference >> name >> e.t >> e.point[0] >> e.point[1] >> e.point[2] >> e.normal[0] >> e.normal[1] >> e.normal[2];
            e.collider = byName[name];
        }
        misses += count == 0;
        multiple += count > 1;

        EXPECT_EQ(Query().RaycastTest(cast.ray, kAllLayers, kPhysicsTriggerUseSettings, cast.maxDistance), count > 0);
        RaycastHit hit;
        const bool found = Query().Raycast(cast.ray, hit, kAllLayers, kPhysicsTriggerUseSettings, cast.maxDistance);
        ASSERT_EQ(found, count > 0);
        if (found)
        {
            const Expected& e = expected.front();
            EXPECT_EQ(hit.collider, e.collider);
            EXPECT_NEAR(hit.distance, e.t, 1e-4f);
            EXPECT_NEAR(hit.point.x, e.point[0], 1e-4f);
            EXPECT_NEAR(hit.point.y, e.point[1], 1e-4f);
            EXPECT_NEAR(hit.point.z, e.point[2], 1e-4f);
            EXPECT_NEAR(hit.normal.x, e.normal[0], 1e-3f);
            EXPECT_NEAR(hit.normal.y, e.normal[1], 1e-3f);
            EXPECT_NEAR(hit.normal.z, e.normal[2], 1e-3f);
            EXPECT_EQ(hit.faceID, -1);
        }

        // Every hit, in whatever order the scene reports them.
        const dynamic_array<RaycastHit> all(Query().RaycastAll(cast.ray, kAllLayers, kPhysicsTriggerUseSettings, cast.maxDistance));
        ASSERT_EQ(all.size(), count);
        for (const Expected& e : expected)
        {
            const RaycastHit* match = nullptr;
            for (const RaycastHit& candidate : all)
                if (candidate.collider == e.collider)
                    match = &candidate;
            ASSERT_NE(match, nullptr);
            EXPECT_NEAR(match->distance, e.t, 1e-4f);
            EXPECT_NEAR(match->point.y, e.point[1], 1e-4f);
        }
        RaycastHit storage[4];
        EXPECT_EQ(Query().RaycastNonAlloc(cast.ray, storage, 4, kAllLayers, kPhysicsTriggerUseSettings, cast.maxDistance),
                  static_cast<int32_t>(count));
    }
    EXPECT_GT(misses, 10);
    EXPECT_GT(multiple, 15);
}

// A ray starting inside a shape does not hit it (distance 0 is no hit), so the first hit is
// the next shape; an infinite limit acts as the largest float.
TEST_F(PhysicsQueryTest, StartInsideIsNoHitAndInfinityIsClamped)
{
    SphereCollider* inner = MakeSphere("inner", Vector3f(0, 0, 0), 1.0f);
    SphereCollider* far = MakeSphere("far", Vector3f(0, 0, 1000), 1.0f);
    const Ray ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    RaycastHit hit;
    ASSERT_TRUE(Query().Raycast(ray, hit, kAllLayers, kPhysicsTriggerUseSettings, std::numeric_limits<float>::infinity()));
    EXPECT_EQ(hit.collider, far);
    EXPECT_NEAR(hit.distance, 999.0f, 1e-3f);
    EXPECT_TRUE(Query().RaycastTest(ray, kAllLayers, kPhysicsTriggerUseSettings, std::numeric_limits<float>::infinity()));
    const dynamic_array<RaycastHit>& all = Query().RaycastAll(ray, kAllLayers, kPhysicsTriggerUseSettings, FLT_MAX);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].collider, far);
    EXPECT_NE(inner, nullptr);
}

// Which colliders a ray sees: layer mask, trigger flag against the setting and the trigger
// interaction, and a body with collision detection off. Expected visibility written by hand
// from the rules (a trigger is seen with interaction 2, or 0 with the setting on).
TEST_F(PhysicsQueryTest, FilterFollowsLayersTriggersAndDetection)
{
    struct Row
    {
        int layer;
        int32_t mask;
        bool trigger;
        bool settingHitsTriggers;
        PhysicsTriggerOption qti;
        bool detectionOff;
        bool visible;
    };
    const Row rows[] = {
        {0, kAllLayers, false, true, kPhysicsTriggerUseSettings, false, true},
        {5, 1 << 5, false, true, kPhysicsTriggerUseSettings, false, true},
        {5, ~(1 << 5), false, true, kPhysicsTriggerUseSettings, false, false},
        {31, static_cast<int32_t>(0x80000000u), false, true, kPhysicsTriggerUseSettings, false, true},
        {0, 0, false, true, kPhysicsTriggerUseSettings, false, false},
        {0, kAllLayers, true, true, kPhysicsTriggerUseSettings, false, true},
        {0, kAllLayers, true, false, kPhysicsTriggerUseSettings, false, false},
        {0, kAllLayers, true, false, kPhysicsTriggerCollide, false, true},
        {0, kAllLayers, true, true, kPhysicsTriggerIgnore, false, false},
        {0, kAllLayers, false, false, kPhysicsTriggerIgnore, false, true},
        // Values the scripts never produce act as 0.
        {0, kAllLayers, true, false, static_cast<PhysicsTriggerOption>(7), false, false},
        {0, kAllLayers, true, true, static_cast<PhysicsTriggerOption>(-1), false, true},
        {0, kAllLayers, false, true, kPhysicsTriggerUseSettings, true, false},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& row = rows[i];
        SCOPED_TRACE(i);
        SphereCollider* sphere = MakeSphere("target", Vector3f(0, 0, 5), 1.0f);
        GameObject& holder = sphere->GetGameObject();
        holder.SetLayer(row.layer);
        sphere->SetIsTrigger(row.trigger);
        if (row.detectionOff)
        {
            Rigidbody* body = Add<Rigidbody>(holder);
            body->SetIsKinematic(true);
            body->SetDetectCollisions(false);
        }
        manager->SetQueriesHitTriggers(row.settingHitsTriggers);
        const Ray ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
        RaycastHit hit;
        EXPECT_EQ(Query().Raycast(ray, hit, row.mask, row.qti, 100.0f), row.visible);
        EXPECT_EQ(Query().RaycastTest(ray, row.mask, row.qti, 100.0f), row.visible);
        EXPECT_EQ(Query().RaycastAll(ray, row.mask, row.qti, 100.0f).size(), row.visible ? 1u : 0u);
        DestroyObjectImmediate(roots.back());
        roots.pop_back();
    }
}

// Five boxes on the ray and storage for three: three written, the rest of the storage left as
// it was; capacity 0 answers 0.
TEST_F(PhysicsQueryTest, NonAllocatingRayFillsOnlyTheStorage)
{
    for (int i = 0; i < 5; ++i)
        MakeBox("box", Vector3f(0, 0, 3.0f + 2.0f * static_cast<float>(i)), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    const Ray ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    RaycastHit storage[5];
    for (RaycastHit& entry : storage)
        entry.distance = -7.0f;
    EXPECT_EQ(Query().RaycastNonAlloc(ray, storage, 3, kAllLayers, kPhysicsTriggerUseSettings, 100.0f), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NE(storage[i].collider, nullptr);
        // Each box is entered 0.5 before its centre.
        const float t = storage[i].distance - 2.5f;
        EXPECT_NEAR(t / 2.0f - std::round(t / 2.0f), 0.0f, 1e-4f) << storage[i].distance;
    }
    EXPECT_EQ(storage[3].distance, -7.0f);
    EXPECT_EQ(storage[4].distance, -7.0f);
    EXPECT_EQ(Query().RaycastNonAlloc(ray, storage, 0, kAllLayers, kPhysicsTriggerUseSettings, 100.0f), 0);
    EXPECT_EQ(Query().RaycastNonAlloc(ray, storage, 5, kAllLayers, kPhysicsTriggerUseSettings, 100.0f), 5);
}

// 300 colliders on one ray arrive in three batches of the 128-entry touch buffer; the shared
// buffers keep their sizes.
TEST_F(PhysicsQueryTest, AllHitsCollectPastTheTouchBuffer)
{
    EXPECT_EQ(Query().GetRaycastTouches().size(), PhysicsQuery::kTouchBatch);
    EXPECT_EQ(Query().GetSweepTouches().size(), PhysicsQuery::kTouchBatch);
    EXPECT_EQ(Query().GetOverlapTouches().size(), PhysicsQuery::kTouchBatch);
    const physx::PxRaycastHit& fresh = Query().GetRaycastTouches()[0];
    EXPECT_EQ(fresh.shape, nullptr);
    EXPECT_EQ(fresh.faceIndex, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.distance, FLT_MAX);
    GameObject* parent = Node("row");
    for (int i = 0; i < 300; ++i)
    {
        GameObject* child = Node("box", parent);
        Place(*child, Vector3f(0, 0, 2.0f + static_cast<float>(i)), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        Add<BoxCollider>(*child)->SetSize(Vector3f(0.5f, 0.5f, 0.5f));
    }
    const Ray ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    const dynamic_array<RaycastHit>& all = Query().RaycastAll(ray, kAllLayers, kPhysicsTriggerUseSettings, 1000.0f);
    ASSERT_EQ(all.size(), 300u);
    std::vector<int> seen(300, 0);
    for (const RaycastHit& hit : all)
    {
        const int index = static_cast<int>(std::lround(hit.distance - 1.75f));
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 300);
        EXPECT_NEAR(hit.distance, 1.75f + static_cast<float>(index), 1e-3f);
        ++seen[index];
    }
    for (int count : seen)
        EXPECT_EQ(count, 1);
    EXPECT_EQ(Query().GetRaycastTouches().size(), PhysicsQuery::kTouchBatch);
}

// Other subsystems reach the rays through the registry: the first hit keeps the native
// collider, all hits append to the caller's array, and the hit's game object is the body's.
TEST_F(PhysicsQueryTest, QueryInterfaceAnswersFromTheScene)
{
    const PhysicsQueryModuleInterface* physics = GetPhysicsQueryInterface();
    ASSERT_NE(physics, nullptr);
    ASSERT_NE(physics->Raycast, nullptr);
    ASSERT_NE(physics->RaycastAll, nullptr);
    ASSERT_NE(physics->GetHitGameObject, nullptr);

    GameObject* bodyObject = Node("body");
    Place(*bodyObject, Vector3f(0, 0, 5), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    Add<Rigidbody>(*bodyObject)->SetIsKinematic(true);
    GameObject* child = Node("child", bodyObject);
    SphereCollider* sphere = Add<SphereCollider>(*child);
    sphere->SetRadius(1.0f);
    SphereCollider* loose = MakeSphere("loose", Vector3f(0, 0, 10), 1.0f);

    const PhysicsRay ray{Vector3f(0, 0, 0), Vector3f(0, 0, 1)};
    PhysicsRayHit hit;
    ASSERT_TRUE(physics->Raycast(ray, kAllLayers, kPhysicsTriggerUseSettings, hit, 100.0f));
    EXPECT_EQ(hit.collider, sphere);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    EXPECT_NEAR(hit.point.z, 4.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
    EXPECT_EQ(hit.faceID, -1);
    EXPECT_EQ(physics->GetHitGameObject(hit), bodyObject);
    EXPECT_FALSE(physics->Raycast(ray, 0, kPhysicsTriggerUseSettings, hit, 100.0f));
    EXPECT_EQ(physics->GetHitGameObject(PhysicsRayHit()), nullptr);

    dynamic_array<PhysicsRayHit> hits(kMemPhysics);
    hits.emplace_back();
    physics->RaycastAll(ray, kAllLayers, kPhysicsTriggerUseSettings, hits, 100.0f);
    ASSERT_EQ(hits.size(), 3u);
    PhysicsRayHit* loneHit = hits[1].collider == loose ? &hits[1] : &hits[2];
    EXPECT_EQ(loneHit->collider, loose);
    EXPECT_NEAR(loneHit->distance, 9.0f, 1e-4f);
    EXPECT_EQ(physics->GetHitGameObject(*loneHit), &loose->GetGameObject());
    physics->RaycastAll(ray, kAllLayers, kPhysicsTriggerUseSettings, hits, 1.0f);
    EXPECT_EQ(hits.size(), 3u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The pre-filter alone, as body sweeps use it: a query naming collider A in its filter words no
// longer sees B once A ignores B (a query naming no collider still does), and the ignored
// actor's shapes are never seen.
TEST_F(PhysicsQueryTest, PreFilterHonoursIgnorePairsAndTheIgnoredActor)
{
    SphereCollider* a = MakeSphere("a", Vector3f(0, 0, 0), 1.0f);
    BoxCollider* b = MakeBox("b", Vector3f(5, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    const physx::PxShape& shape = *b->GetShape();
    const physx::PxRigidActor* actor = shape.getActor();
    const uint64_t address = reinterpret_cast<uintptr_t>(static_cast<Collider*>(a));
    const physx::PxFilterData naming(0, static_cast<uint32_t>(address), 0, static_cast<uint32_t>(address >> 32));
    const physx::PxFilterData none(0, 0, 0, 0);
    PhysicsQueryFilter filter(physx::PxQueryHitType::eTOUCH, nullptr, 0xFFFFFFFFu, true);
    physx::PxHitFlags flags;
    EXPECT_EQ(filter.PreFilter(naming, &shape, actor, flags), physx::PxQueryHitType::eTOUCH);
    a->IgnoreCollision(*b, true);
    EXPECT_EQ(filter.PreFilter(naming, &shape, actor, flags), physx::PxQueryHitType::eNONE);
    EXPECT_EQ(filter.PreFilter(none, &shape, actor, flags), physx::PxQueryHitType::eTOUCH);
    a->IgnoreCollision(*b, false);
    EXPECT_EQ(filter.PreFilter(naming, &shape, actor, flags), physx::PxQueryHitType::eTOUCH);
    PhysicsQueryFilter ignoring(physx::PxQueryHitType::eBLOCK, actor, 0xFFFFFFFFu, true);
    EXPECT_EQ(ignoring.PreFilter(none, &shape, actor, flags), physx::PxQueryHitType::eNONE);
    EXPECT_EQ(ignoring.PreFilter(none, a->GetShape(), a->GetShape()->getActor(), flags), physx::PxQueryHitType::eBLOCK);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string RunOverlapReference(const std::string& input)
{
    test::TempFolder folder;
    const std::string path = folder.WriteFile("input", input);
    return test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_QUERY_REFERENCE_SCRIPT + " overlaps " + path);
}

// The pre-filter over every combination of an ignored actor, a trigger shape, the query's
// trigger setting, a body with detection off, a query naming a collider that ignores the shape's
// and the shape's layer in the mask or not, against a Python transcription of its rules.
TEST_F(PhysicsQueryTest, PreFilterTableMatchesTheTranscription)
{
    SphereCollider* own = MakeSphere("own", Vector3f(0, 0, 0), 1.0f);
    SphereCollider* target = MakeSphere("target", Vector3f(5, 0, 0), 1.0f);
    Rigidbody* body = Add<Rigidbody>(target->GetGameObject());
    body->SetIsKinematic(true);
    target->GetGameObject().SetLayer(6);
    const uint64_t address = reinterpret_cast<uintptr_t>(static_cast<Collider*>(own));
    const physx::PxFilterData naming(0, static_cast<uint32_t>(address), 0, static_cast<uint32_t>(address >> 32));
    std::ostringstream input;
    std::vector<physx::PxQueryHitType::Enum> answers;
    for (int bits = 0; bits < 128; ++bits)
    {
        const bool ignored = bits & 1, trigger = bits & 2, hitTriggers = bits & 4, detectionOff = bits & 8, names = bits & 16,
                   ignoring = bits & 32, inMask = bits & 64;
        target->SetIsTrigger(trigger);
        body->SetDetectCollisions(!detectionOff);
        own->IgnoreCollision(*target, ignoring);
        const uint32_t mask = inMask ? 0xFFFFFFFFu : ~(1u << 6);
        const physx::PxShape* shape = target->GetShape();
        ASSERT_NE(shape, nullptr);
        const physx::PxRigidActor* actor = shape->getActor();
        PhysicsQueryFilter filter(physx::PxQueryHitType::eTOUCH, ignored ? actor : nullptr, mask, hitTriggers);
        physx::PxHitFlags flags;
        answers.push_back(filter.PreFilter(names ? naming : physx::PxFilterData(0, 0, 0, 0), shape, actor, flags));
        input << "case " << ignored << " " << trigger << " " << hitTriggers << " " << detectionOff << " " << names << " " << ignoring << " 6 "
              << mask << "\n";
    }
    test::TempFolder folder;
    std::istringstream reference(
        test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_QUERY_REFERENCE_SCRIPT + " filter " + folder.WriteFile("input", input.str())));
    int passed = 0;
    for (size_t i = 0; i < answers.size(); ++i)
    {
        int verdict = -1;
        ASSERT_TRUE(static_cast<bool>(reference >> verdict));
        EXPECT_EQ(answers[i], verdict == 1 ? physx::PxQueryHitType::eTOUCH : physx::PxQueryHitType::eNONE) << "case " << i;
        passed += verdict;
    }
    // Through: neither ignored, nor detection off, in the mask, three trigger and three naming cases.
    EXPECT_EQ(passed, 9);
    own->IgnoreCollision(*target, false);
}

// Random sphere, box and capsule probes among three spheres and three turned boxes: the
// colliders each overlap reports, the yes/no check and the non-allocating count against NumPy
// (separating axes for box pairs, closest points otherwise; near-touching pairs are skipped).
TEST_F(PhysicsQueryTest, OverlapsMatchTheReference)
{
    std::mt19937 random(3151);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> size(0.3f, 1.5f);
    auto randomRotation = [&] { return AxisAngleToQuaternion(Normalize(Vector3f(unit(random), unit(random), unit(random) + 0.1f)), 3.0f * unit(random)); };
    std::ostringstream input;
    input << std::setprecision(9);
    std::vector<Collider*> shapes;
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f centre(4.0f * static_cast<float>(i) - 4.0f, unit(random), unit(random));
        const float radius = size(random);
        shapes.push_back(MakeSphere("sphere", centre, radius));
        input << "shape s sphere " << centre.x << " " << centre.y << " " << centre.z << " 0 0 0 1 " << radius << "\n";
    }
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f centre(4.0f * static_cast<float>(i) - 4.0f, 3.0f + unit(random), unit(random));
        const Quaternionf rotation = randomRotation();
        const Vector3f extents(size(random), size(random), size(random));
        shapes.push_back(MakeBox("box", centre, rotation, extents * 2.0f));
        input << "shape b box " << centre.x << " " << centre.y << " " << centre.z << " " << rotation.x << " " << rotation.y << " "
              << rotation.z << " " << rotation.w << " " << extents.x << " " << extents.y << " " << extents.z << "\n";
    }
    struct Probe
    {
        int kind; // 0 sphere, 1 box, 2 capsule
        Vector3f centre, extents, point1;
        Quaternionf rotation;
        float radius;
    };
    std::vector<Probe> probes;
    for (int i = 0; i < 120; ++i)
    {
        Probe probe{i % 3, Vector3f(5.0f * unit(random), 1.5f + 3.0f * unit(random), 1.5f * unit(random)),
                    Vector3f(size(random), size(random), size(random)), Vector3f(), randomRotation(), size(random) * 0.8f};
        probe.point1 = probe.centre + Vector3f(unit(random), unit(random), unit(random)) * 2.0f;
        if (i % 30 == 2)
            probe.point1 = probe.centre; // coincident points: a sphere
        if (i % 30 == 5)
            probe.point1 = probe.centre - Vector3f(2.5f, 0, 0); // along -X
        probes.push_back(probe);
        const Probe& p = probes.back();
        if (p.kind == 0)
            input << "probe sphere " << p.centre.x << " " << p.centre.y << " " << p.centre.z << " 0 0 0 1 " << p.radius << "\n";
        else if (p.kind == 1)
            input << "probe box " << p.centre.x << " " << p.centre.y << " " << p.centre.z << " " << p.rotation.x << " " << p.rotation.y
                  << " " << p.rotation.z << " " << p.rotation.w << " " << p.extents.x << " " << p.extents.y << " " << p.extents.z << "\n";
        else
            input << "probe capsule " << p.centre.x << " " << p.centre.y << " " << p.centre.z << " " << p.point1.x << " " << p.point1.y
                  << " " << p.point1.z << " " << p.radius << "\n";
    }
    std::istringstream reference(RunOverlapReference(input.str()));
    int overlapping = 0, apart = 0;
    for (size_t i = 0; i < probes.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Probe& p = probes[i];
        std::vector<std::string> words(shapes.size());
        for (std::string& word : words)
            ASSERT_TRUE(static_cast<bool>(reference >> word));
        dynamic_array<Collider*> found(kMemPhysics);
        bool any = false;
        Collider* storage[2] = {nullptr, nullptr};
        int32_t written = 0;
        if (p.kind == 0)
        {
            found = Query().OverlapSphere(p.centre, p.radius, kAllLayers, kPhysicsTriggerUseSettings);
            any = Query().CheckSphere(p.centre, p.radius, kAllLayers, kPhysicsTriggerUseSettings);
            written = Query().OverlapSphereNonAlloc(p.centre, p.radius, storage, 2, kAllLayers, kPhysicsTriggerUseSettings);
        }
        else if (p.kind == 1)
        {
            found = Query().OverlapBox(p.centre, p.extents, p.rotation, kAllLayers, kPhysicsTriggerUseSettings);
            any = Query().CheckBox(p.centre, p.extents, p.rotation, kAllLayers, kPhysicsTriggerUseSettings);
            written = Query().OverlapBoxNonAlloc(p.centre, p.extents, p.rotation, storage, 2, kAllLayers, kPhysicsTriggerUseSettings);
        }
        else
        {
            found = Query().OverlapCapsule(p.centre, p.point1, p.radius, kAllLayers, kPhysicsTriggerUseSettings);
            any = Query().CheckCapsule(p.centre, p.point1, p.radius, kAllLayers, kPhysicsTriggerUseSettings);
            written = Query().OverlapCapsuleNonAlloc(p.centre, p.point1, p.radius, storage, 2, kAllLayers, kPhysicsTriggerUseSettings);
        }
        bool ambiguous = false;
        size_t expectedCount = 0;
        for (size_t s = 0; s < shapes.size(); ++s)
        {
            if (words[s] == "?")
            {
                ambiguous = true;
                continue;
            }
            const bool reported = std::find(found.begin(), found.end(), shapes[s]) != found.end();
            EXPECT_EQ(reported, words[s] == "1") << "shape " << s << " probe kind " << p.kind;
            expectedCount += words[s] == "1";
            (words[s] == "1" ? overlapping : apart) += 1;
        }
        if (ambiguous)
            continue;
        EXPECT_EQ(found.size(), expectedCount);
        EXPECT_EQ(any, expectedCount > 0);
        EXPECT_EQ(written, static_cast<int32_t>(std::min<size_t>(expectedCount, 2)));
    }
    EXPECT_GT(overlapping, 40);
    EXPECT_GT(apart, 200);
}

// A capsule from two points: half the distance as half height, at the midpoint, turned from
// +X onto the segment; the half turn about Z along -X and for coincident points.
TEST(QueryShapes, CapsuleFromSegmentTurnsTheXAxisOntoTheSegment)
{
    struct Case
    {
        Vector3f p0, p1;
        float halfHeight;
        Vector3f centre;
        physx::PxQuat rotation;
    };
    const Case cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 2, 0), 1.0f, Vector3f(0, 1, 0), physx::PxQuat(0, 0, c, c)},
        {Vector3f(0, 0, 0), Vector3f(-2, 0, 0), 1.0f, Vector3f(-1, 0, 0), physx::PxQuat(0, 0, 1, 0)},
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), 0.0f, Vector3f(1, 1, 1), physx::PxQuat(0, 0, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f(4, 0, 0), 1.5f, Vector3f(2.5f, 0, 0), physx::PxQuat(0, 0, 0, 1)},
        {Vector3f(0, 0, 0), Vector3f(0, 0, 3), 1.5f, Vector3f(0, 0, 1.5f), physx::PxQuat(0, -c, 0, c)},
    };
    for (const Case& row : cases)
    {
        physx::PxCapsuleGeometry capsule;
        physx::PxTransform pose;
        CapsuleFromSegment(row.p0, row.p1, 0.5f, capsule, pose);
        EXPECT_FLOAT_EQ(capsule.radius, 0.5f);
        EXPECT_NEAR(capsule.halfHeight, row.halfHeight, 1e-6f);
        EXPECT_NEAR(pose.p.x, row.centre.x, 1e-6f);
        EXPECT_NEAR(pose.p.y, row.centre.y, 1e-6f);
        EXPECT_NEAR(pose.p.z, row.centre.z, 1e-6f);
        EXPECT_NEAR(pose.q.x, row.rotation.x, 1e-6f);
        EXPECT_NEAR(pose.q.y, row.rotation.y, 1e-6f);
        EXPECT_NEAR(pose.q.z, row.rotation.z, 1e-6f);
        EXPECT_NEAR(pose.q.w, row.rotation.w, 1e-6f);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Capsules swept among spheres against NumPy (a ray from each sphere's centre against the
// capsule grown by the sphere's radius): the first hit, every hit and the non-allocating count,
// coincident points acting as a sphere. The layer's convex cast stops within a few millimetres
// of the exact contact, hence 5e-3.
TEST_F(PhysicsQueryTest, CapsuleCastsMatchTheReference)
{
    std::mt19937 random(3152);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> size(0.3f, 1.2f);
    std::ostringstream input;
    input << std::setprecision(9);
    std::map<std::string, Collider*> byName;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f centre(3.0f * static_cast<float>(i) - 4.5f, 2.0f * unit(random), 2.0f * unit(random));
        const float radius = size(random);
        const std::string name = "s" + std::to_string(i);
        byName[name] = MakeSphere("sphere", centre, radius);
        input << "shape " << name << " sphere " << centre.x << " " << centre.y << " " << centre.z << " 0 0 0 1 " << radius << "\n";
    }
    struct Cast
    {
        Vector3f a, b, direction;
        float radius, maxDistance;
    };
    std::vector<Cast> casts;
    for (int i = 0; i < 60; ++i)
    {
        Cast cast;
        cast.a = Vector3f(8.0f * unit(random), 6.0f + unit(random), 2.0f * unit(random));
        cast.b = i % 10 == 3 ? cast.a : cast.a + Vector3f(unit(random), unit(random), unit(random)) * 1.5f;
        const Vector3f aim(5.0f * unit(random), 2.0f * unit(random), 2.0f * unit(random));
        cast.direction = Normalize(aim - cast.a);
        cast.radius = size(random) * 0.6f;
        cast.maxDistance = 15.0f;
        casts.push_back(cast);
        input << "cast " << cast.a.x << " " << cast.a.y << " " << cast.a.z << " " << cast.b.x << " " << cast.b.y << " " << cast.b.z << " "
              << cast.radius << " " << cast.direction.x << " " << cast.direction.y << " " << cast.direction.z << " " << cast.maxDistance
              << "\n";
    }
    test::TempFolder folder;
    const std::string path = folder.WriteFile("input", input.str());
    std::istringstream reference(test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_QUERY_REFERENCE_SCRIPT + " casts " + path));
    int hits = 0;
    for (size_t i = 0; i < casts.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Cast& cast = casts[i];
        size_t count = 0;
        ASSERT_TRUE(static_cast<bool>(reference >> count));
        std::vector<std::pair<Collider*, float>> expected;
        float nearestNormal[3] = {0, 0, 0};
        for (size_t h = 0; h < count; ++h)
        {
            std::string name;
            float t, nx, ny, nz;
            reference >> name >> t >> nx >> ny >> nz;
            if (h == 0)
            {
                nearestNormal[0] = nx;
                nearestNormal[1] = ny;
                nearestNormal[2] = nz;
            }
            expected.emplace_back(byName[name], t);
        }
        hits += count > 0;
        RaycastHit hit;
        const bool found = Query().CapsuleCast(cast.a, cast.b, cast.radius, cast.direction, hit, kAllLayers, kPhysicsTriggerUseSettings,
                                               cast.maxDistance);
        ASSERT_EQ(found, count > 0);
        if (found)
        {
            EXPECT_EQ(hit.collider, expected[0].first);
            EXPECT_NEAR(hit.distance, expected[0].second, 5e-3f);
            EXPECT_NEAR(hit.normal.x, nearestNormal[0], 5e-3f);
            EXPECT_NEAR(hit.normal.y, nearestNormal[1], 5e-3f);
            EXPECT_NEAR(hit.normal.z, nearestNormal[2], 5e-3f);
            EXPECT_EQ(hit.u, 0.0f);
            EXPECT_EQ(hit.v, 0.0f);
        }
        const dynamic_array<RaycastHit> all(
            Query().CapsuleCastAll(cast.a, cast.b, cast.radius, cast.direction, kAllLayers, kPhysicsTriggerUseSettings, cast.maxDistance));
        ASSERT_EQ(all.size(), count);
        for (const auto& [collider, t] : expected)
        {
            const RaycastHit* match = nullptr;
            for (const RaycastHit& candidate : all)
                if (candidate.collider == collider)
                    match = &candidate;
            ASSERT_NE(match, nullptr);
            EXPECT_NEAR(match->distance, t, 5e-3f);
        }
        RaycastHit storage[1];
        EXPECT_EQ(Query().CapsuleCastNonAlloc(cast.a, cast.b, cast.radius, cast.direction, storage, 1, kAllLayers,
                                              kPhysicsTriggerUseSettings, cast.maxDistance),
                  count > 0 ? 1 : 0);
    }
    EXPECT_GT(hits, 15);
}

// Turned boxes cast among five spheres: the nearest hit with its normal, every hit of the
// all-hits form and the non-allocating count against NumPy's conservative advancement (casts
// that start near a sphere or graze one are skipped). The layer's convex cast stops within
// 8e-3 where a box's edge or corner leads.
TEST_F(PhysicsQueryTest, BoxCastsMatchTheReference)
{
    std::mt19937 random(3153);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> size(0.3f, 1.2f);
    std::ostringstream input;
    input << std::setprecision(9);
    std::map<std::string, Collider*> byName;
    for (int i = 0; i < 5; ++i)
    {
        const Vector3f centre(3.0f * static_cast<float>(i) - 6.0f, 2.0f * unit(random), 2.0f * unit(random));
        const float radius = size(random);
        const std::string name = "s" + std::to_string(i);
        byName[name] = MakeSphere("sphere", centre, radius);
        input << "shape " << name << " sphere " << centre.x << " " << centre.y << " " << centre.z << " 0 0 0 1 " << radius << "\n";
    }
    struct Cast
    {
        Vector3f centre, halfExtents, direction;
        Quaternionf orientation;
        float maxDistance;
    };
    std::vector<Cast> casts;
    for (int i = 0; i < 80; ++i)
    {
        Cast cast;
        cast.centre = Vector3f(8.0f * unit(random), 6.0f + unit(random), 2.0f * unit(random));
        cast.halfExtents = Vector3f(size(random), size(random), size(random)) * 0.5f;
        cast.orientation = Normalize(Quaternionf(unit(random), unit(random), unit(random), unit(random) + 1.5f));
        const Vector3f aim(6.0f * unit(random), 2.0f * unit(random), 2.0f * unit(random));
        cast.direction = Normalize(aim - cast.centre);
        cast.maxDistance = 15.0f;
        casts.push_back(cast);
        const Quaternionf& q = cast.orientation;
        input << "boxcast " << cast.centre.x << " " << cast.centre.y << " " << cast.centre.z << " " << q.x << " " << q.y << " " << q.z << " "
              << q.w << " " << cast.halfExtents.x << " " << cast.halfExtents.y << " " << cast.halfExtents.z << " " << cast.direction.x << " "
              << cast.direction.y << " " << cast.direction.z << " " << cast.maxDistance << "\n";
    }
    test::TempFolder folder;
    const std::string path = folder.WriteFile("input", input.str());
    std::istringstream reference(test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_QUERY_REFERENCE_SCRIPT + " boxcasts " + path));
    int hits = 0, compared = 0;
    for (size_t i = 0; i < casts.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Cast& cast = casts[i];
        std::string word;
        ASSERT_TRUE(static_cast<bool>(reference >> word));
        if (word == "?")
            continue;
        const size_t count = std::stoul(word);
        std::vector<std::pair<Collider*, float>> expected;
        Vector3f nearestNormal;
        for (size_t h = 0; h < count; ++h)
        {
            std::string name;
            float t;
            Vector3f normal;
            reference >> name >> t >> normal.x >> normal.y >> normal.z;
            if (h == 0)
                nearestNormal = normal;
            expected.emplace_back(byName[name], t);
        }
        ++compared;
        hits += count > 0;
        RaycastHit hit;
        const bool found = Query().BoxCast(cast.centre, cast.halfExtents, cast.direction, cast.orientation, hit, kAllLayers,
                                           kPhysicsTriggerUseSettings, cast.maxDistance);
        ASSERT_EQ(found, count > 0);
        if (found)
        {
            EXPECT_EQ(hit.collider, expected[0].first);
            EXPECT_NEAR(hit.distance, expected[0].second, 8e-3f);
            EXPECT_NEAR(Magnitude(hit.normal - nearestNormal), 0.0f, 2e-2f);
        }
        const dynamic_array<RaycastHit> all(
            Query().BoxCastAll(cast.centre, cast.halfExtents, cast.direction, cast.orientation, kAllLayers, kPhysicsTriggerUseSettings,
                               cast.maxDistance));
        ASSERT_EQ(all.size(), count);
        for (const auto& [collider, t] : expected)
        {
            const RaycastHit* match = nullptr;
            for (const RaycastHit& candidate : all)
                if (candidate.collider == collider)
                    match = &candidate;
            ASSERT_NE(match, nullptr);
            EXPECT_NEAR(match->distance, t, 8e-3f);
        }
        RaycastHit storage[1];
        EXPECT_EQ(Query().BoxCastNonAlloc(cast.centre, cast.halfExtents, cast.direction, storage, 1, cast.orientation, kAllLayers,
                                          kPhysicsTriggerUseSettings, cast.maxDistance),
                  count > 0 ? 1 : 0);
    }
    EXPECT_GT(compared, 60);
    EXPECT_GT(hits, 15);
}

// A cast that starts overlapping a sphere: the first-hit forms drop the distance-0 hit, the
// all-hits and non-allocating forms keep it with point (0, 0, 0) and u, v 0. An infinite
// distance goes through to the layer unchanged.
TEST_F(PhysicsQueryTest, ShapeCastsKeepStartHitsOnlyInTheAllForms)
{
    SphereCollider* start = MakeSphere("start", Vector3f(0, 0, 0), 1.0f);
    SphereCollider* ahead = MakeSphere("ahead", Vector3f(0, 0, 10), 1.0f);
    const Vector3f forward(0, 0, 1);
    RaycastHit hit;
    ASSERT_TRUE(Query().CapsuleCast(Vector3f(0, 0, 0), Vector3f(0, 0.5f, 0), 0.25f, forward, hit, kAllLayers, kPhysicsTriggerUseSettings,
                                    std::numeric_limits<float>::infinity()));
    EXPECT_EQ(hit.collider, ahead);
    EXPECT_NEAR(hit.distance, 8.75f, 2e-3f);
    ASSERT_TRUE(Query().BoxCast(Vector3f(0, 0, 0), Vector3f(0.25f, 0.25f, 0.25f), forward, Quaternionf(0, 0, 0, 1), hit, kAllLayers,
                                kPhysicsTriggerUseSettings, 100.0f));
    EXPECT_EQ(hit.collider, ahead);
    EXPECT_NEAR(hit.distance, 8.75f, 2e-2f);

    const dynamic_array<RaycastHit> all(
        Query().CapsuleCastAll(Vector3f(0, 0, 0), Vector3f(0, 0.5f, 0), 0.25f, forward, kAllLayers, kPhysicsTriggerUseSettings, 100.0f));
    ASSERT_EQ(all.size(), 2u);
    const RaycastHit& first = all[0].collider == start ? all[0] : all[1];
    EXPECT_EQ(first.collider, start);
    EXPECT_EQ(first.distance, 0.0f);
    EXPECT_EQ(first.point.x, 0.0f);
    EXPECT_EQ(first.point.y, 0.0f);
    EXPECT_EQ(first.point.z, 0.0f);
    EXPECT_EQ(first.u, 0.0f);
    RaycastHit storage[3];
    EXPECT_EQ(Query().BoxCastNonAlloc(Vector3f(0, 0, 0), Vector3f(0.25f, 0.25f, 0.25f), forward, storage, 3, Quaternionf(0, 0, 0, 1),
                                      kAllLayers, kPhysicsTriggerUseSettings, 100.0f),
              2);
    EXPECT_EQ(Query().BoxCastAll(Vector3f(0, 0, 0), Vector3f(0.25f, 0.25f, 0.25f), forward, Quaternionf(0, 0, 0, 1), kAllLayers,
                                 kPhysicsTriggerUseSettings, 100.0f)
                  .size(),
              2u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Queries push moved transforms first when automatic sync is on, and only from the main
// thread: a ray from another thread sees the scene as last pushed.
TEST_F(PhysicsQueryTest, AutomaticSyncRunsOnlyOnTheMainThread)
{
    SphereCollider* sphere = MakeSphere("moving", Vector3f(0, 0, 5), 1.0f);
    const Ray ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    RaycastHit hit;
    ASSERT_TRUE(Query().Raycast(ray, hit, kAllLayers, kPhysicsTriggerUseSettings, 100.0f));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);

    Place(sphere->GetGameObject(), Vector3f(0, 0, 8), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    manager->SetAutoSyncTransforms(false);
    ASSERT_TRUE(Query().Raycast(ray, hit, kAllLayers, kPhysicsTriggerUseSettings, 100.0f));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f) << "not pushed without automatic sync";
    manager->SetAutoSyncTransforms(true);
    float fromWorker = 0.0f;
    std::thread worker([&] {
        RaycastHit workerHit;
        if (Query().Raycast(ray, workerHit, kAllLayers, kPhysicsTriggerUseSettings, 100.0f))
            fromWorker = workerHit.distance;
    });
    worker.join();
    EXPECT_NEAR(fromWorker, 4.0f, 1e-4f) << "a worker does not push";
    ASSERT_TRUE(Query().Raycast(ray, hit, kAllLayers, kPhysicsTriggerUseSettings, 100.0f));
    EXPECT_NEAR(hit.distance, 7.0f, 1e-4f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Closest points of colliders placed at a pose other than their transform's: a box with a
// centre offset on a scaled transform (the centre scales, the rotation turns it), a sphere, and
// a point inside (the point itself). Expected values by hand: the clamp in the box's frame.
TEST_F(PhysicsQueryTest, ClosestPointUsesThePlacedPrimitivePose)
{
    GameObject* holder = Node("box");
    Place(*holder, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    BoxCollider* box = Add<BoxCollider>(*holder);
    box->SetSize(Vector3f(1, 1, 1)); // half extents 1 at scale 2
    box->SetCenter(Vector3f(1, 0, 0));
    // Placed at (10, 0, 0) turned a quarter about Z: the centre (2, 0, 0) turns to (0, 2, 0),
    // so the box spans x 9..11, y 1..3, z -1..1.
    const Quaternionf quarterZ(0, 0, c, c);
    const Vector3f placed(10, 0, 0);
    struct Row
    {
        Vector3f point, expected;
    };
    const Row rows[] = {
        {Vector3f(10, 10, 0), Vector3f(10, 3, 0)},
        {Vector3f(20, 2, 5), Vector3f(11, 2, 1)},
        {Vector3f(10, 2, 0.5f), Vector3f(10, 2, 0.5f)}, // inside
        {Vector3f(0, -5, 0), Vector3f(9, 1, 0)},
    };
    for (const Row& row : rows)
    {
        const Vector3f closest = Query().ClosestPoint(*box, row.point, placed, quarterZ);
        EXPECT_NEAR(closest.x, row.expected.x, 1e-4f);
        EXPECT_NEAR(closest.y, row.expected.y, 1e-4f);
        EXPECT_NEAR(closest.z, row.expected.z, 1e-4f);
    }
    SphereCollider* sphere = MakeSphere("sphere", Vector3f(0, 0, 0), 1.0f);
    const Vector3f onSphere = Query().ClosestPoint(*sphere, Vector3f(3, 4, 0), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    EXPECT_NEAR(onSphere.x, 0.6f, 1e-4f);
    EXPECT_NEAR(onSphere.y, 0.8f, 1e-4f);
    const Vector3f inside = Query().ClosestPoint(*sphere, Vector3f(0.2f, 0.1f, 0), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(inside.x, 0.2f);
    EXPECT_EQ(inside.y, 0.1f);
}

// Penetration of two spheres placed apart from their transforms: the direction pushes A out of
// B along the centres' line by the overlap; apart gives false with the direction still written;
// a collider without a shape leaves the outputs alone.
TEST_F(PhysicsQueryTest, ComputePenetrationOfPlacedSpheres)
{
    SphereCollider* a = MakeSphere("a", Vector3f(50, 0, 0), 1.0f);
    SphereCollider* b = MakeSphere("b", Vector3f(-50, 0, 0), 0.5f);
    Vector3f direction(9, 9, 9);
    float distance = -1.0f;
    ASSERT_TRUE(Query().ComputePenetration(*a, Vector3f(1, 1, 0), Quaternionf(0, 0, 0, 1), *b, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1),
                                           direction, distance));
    // Centres sqrt(2) apart, radii 1.5 in sum.
    EXPECT_NEAR(distance, 1.5f - std::sqrt(2.0f), 1e-4f);
    // The layer's penetration solver (EPA) settles the direction to within about 5e-3.
    EXPECT_NEAR(direction.x, c, 1e-2f);
    EXPECT_NEAR(direction.y, c, 1e-2f);
    EXPECT_NEAR(direction.z, 0.0f, 1e-2f);
    direction = Vector3f(9, 9, 9);
    EXPECT_FALSE(Query().ComputePenetration(*a, Vector3f(5, 0, 0), Quaternionf(0, 0, 0, 1), *b, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1),
                                            direction, distance));
    EXPECT_NE(direction.x, 9.0f) << "written whatever the answer";
    b->SetEnabled(false);
    ASSERT_EQ(b->GetShape(), nullptr);
    direction = Vector3f(9, 9, 9);
    distance = -1.0f;
    EXPECT_FALSE(Query().ComputePenetration(*a, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), *b, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1),
                                            direction, distance));
    EXPECT_EQ(direction.x, 9.0f);
    EXPECT_EQ(distance, -1.0f);
    const Vector3f unchanged = Query().ClosestPoint(*b, Vector3f(3, 2, 1), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(unchanged.x, 3.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A body of two spheres swept along +Z: never its own colliders, never one both its colliders
// ignore; the nearest hit, and every shape's hit of every collider ahead (one per swept shape,
// unsorted) at the distances of the sphere sums.
TEST_F(PhysicsQueryTest, BodySweepsSkipOwnAndIgnoredColliders)
{
    GameObject* bodyObject = Node("body");
    Rigidbody* body = Add<Rigidbody>(*bodyObject);
    body->SetIsKinematic(true);
    SphereCollider* own = Add<SphereCollider>(*bodyObject); // radius 0.5 at the origin
    GameObject* child = Node("second", bodyObject);
    Place(*child, Vector3f(0, 0, -1), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    SphereCollider* second = Add<SphereCollider>(*child);
    SphereCollider* ignored = MakeSphere("ignored", Vector3f(0, 0, 3), 1.0f);
    SphereCollider* ahead = MakeSphere("ahead", Vector3f(0, 0, 6), 1.0f);
    SphereCollider* far = MakeSphere("far", Vector3f(0.5f, 0, 12), 1.0f);
    own->IgnoreCollision(*ignored, true);
    second->IgnoreCollision(*ignored, true);
    physx::PxRigidDynamic* actor = body->GetActor();
    ASSERT_NE(actor, nullptr);

    RaycastHit hit;
    ASSERT_TRUE(Query().SweepRigidbody(actor, Vector3f(0, 0, 1), hit, kAllLayers, kPhysicsTriggerUseSettings, 100.0f));
    EXPECT_EQ(hit.collider, ahead);
    EXPECT_NEAR(hit.distance, 4.5f, 5e-3f);
    EXPECT_EQ(hit.u, 0.0f);
    const dynamic_array<RaycastHit>& all = Query().SweepRigidbodyAll(actor, Vector3f(0, 0, 1), kAllLayers, kPhysicsTriggerUseSettings,
                                                                      std::numeric_limits<float>::infinity());
    ASSERT_EQ(all.size(), 4u);
    // The far sphere, off the axis by 0.5, is met at 1.5 between centres: sqrt(1.5^2 - 0.5^2)
    // short of its centre's depth.
    const float offAxis = std::sqrt(1.5f * 1.5f - 0.25f);
    std::vector<std::pair<Collider*, float>> expected = {
        {ahead, 4.5f}, {ahead, 5.5f}, {far, 12.0f - offAxis}, {far, 13.0f - offAxis}};
    for (const RaycastHit& each : all)
    {
        auto match = std::find_if(expected.begin(), expected.end(), [&](const std::pair<Collider*, float>& e) {
            return e.first == each.collider && std::fabs(e.second - each.distance) < 5e-3f;
        });
        ASSERT_NE(match, expected.end()) << each.distance;
        expected.erase(match);
    }
    EXPECT_FALSE(Query().SweepRigidbody(nullptr, Vector3f(0, 0, 1), hit, kAllLayers, kPhysicsTriggerUseSettings, 100.0f));
    EXPECT_TRUE(Query().SweepRigidbodyAll(nullptr, Vector3f(0, 0, 1), kAllLayers, kPhysicsTriggerUseSettings, 100.0f).empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct CollectingCallback final : PhysicsOverlapCallback
{
    void Visit(Component& collider) override
    {
        visited.push_back(&collider);
        if (query != nullptr)
            nestedCount = query->OverlapSphere(Vector3f(0, 0, 0), 100.0f, -1, kPhysicsTriggerUseSettings).size();
    }
    std::vector<Component*> visited;
    PhysicsQuery* query = nullptr;
    size_t nestedCount = 99;
};

// The physics interface's box overlap visits every accepted collider once (layer mask and
// triggers applied) and records nothing; a query started from the callback is refused.
TEST_F(PhysicsQueryTest, OverlapBoxCallbackVisitsEachAcceptedCollider)
{
    CreatePhysicsInterface();
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    ASSERT_NE(physics, nullptr);
    ASSERT_NE(physics->OverlapBox, nullptr);
    SphereCollider* inside = MakeSphere("inside", Vector3f(0, 0, 0), 0.5f);
    SphereCollider* edge = MakeSphere("edge", Vector3f(1.8f, 0, 0), 1.0f);
    SphereCollider* trigger = MakeSphere("trigger", Vector3f(0, 1, 0), 0.5f);
    trigger->SetIsTrigger(true);
    SphereCollider* layered = MakeSphere("layered", Vector3f(0, -1, 0), 0.5f);
    layered->GetGameObject().SetLayer(4);
    MakeSphere("outside", Vector3f(5, 0, 0), 1.0f);

    CollectingCallback callback;
    physics->OverlapBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Quaternionf(0, 0, 0, 1), ~(1 << 4), kPhysicsTriggerIgnore, callback);
    ASSERT_EQ(callback.visited.size(), 2u);
    EXPECT_NE(std::find(callback.visited.begin(), callback.visited.end(), inside), callback.visited.end());
    EXPECT_NE(std::find(callback.visited.begin(), callback.visited.end(), edge), callback.visited.end());
    EXPECT_TRUE(Query().GetColliderResults().empty());

    CollectingCallback everything;
    physics->OverlapBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Quaternionf(0, 0, 0, 1), -1, kPhysicsTriggerCollide, everything);
    EXPECT_EQ(everything.visited.size(), 4u);

    test::LogCapture log;
    CollectingCallback nesting;
    nesting.query = &Query();
    physics->OverlapBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Quaternionf(0, 0, 0, 1), -1, kPhysicsTriggerCollide, nesting);
    EXPECT_EQ(nesting.nestedCount, 0u);
    EXPECT_TRUE(log.Contains("cannot run while another query is delivering"));
    // The refusal lasts only as long as the delivery.
    EXPECT_EQ(Query().OverlapSphere(Vector3f(0, 0, 0), 100.0f, -1, kPhysicsTriggerCollide).size(), 5u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
