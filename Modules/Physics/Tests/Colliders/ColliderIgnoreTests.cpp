// Ignore lists: kept sorted and without duplicates, cleared on destruction on both sides, and
// every change (and the destruction) rewrites the simulation filter data so the engine filters
// the shape's pairs again, seen through a filter shader that counts its calls.
#include "Modules/Physics/Colliders/Collider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/Manager/PhysicsScene.h"
#include "Modules/Physics/Module/PhysXCallbacks.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ColliderTest;

std::atomic<int> s_FilterCalls{0};

physx::PxFilterFlags CountingFilterShader(physx::PxFilterObjectAttributes, physx::PxFilterData, physx::PxFilterObjectAttributes,
                                          physx::PxFilterData, physx::PxPairFlags& pairFlags, const void*, physx::PxU32)
{
    s_FilterCalls.fetch_add(1);
    pairFlags = physx::PxPairFlags(physx::PxPairFlag::eCONTACT_DEFAULT);
    return physx::PxFilterFlags(physx::PxFilterFlag::eDEFAULT);
}

// The module's scene is swapped for one whose filter shader counts, for the test's length; the
// objects made in it must be destroyed before the swap back.
class ColliderIgnoreTest : public ColliderTest
{
protected:
    void SetUp() override
    {
        ColliderTest::SetUp();
        physx::PxSceneDesc desc = MakePhysicsSceneDesc(GetPhysicsSDK()->getTolerancesScale(), PhysicsSceneSettings::StartUp());
        desc.filterShader = &CountingFilterShader;
        desc.gravity = physx::PxVec3(0.0f, 0.0f, 0.0f);
        m_Counting = GetPhysicsSDK()->createScene(desc);
        ASSERT_NE(m_Counting, nullptr);
        m_Module = GetPhysicsScene();
        SetPhysicsScene(m_Counting);
        s_FilterCalls = 0;
    }
    void TearDown() override
    {
        for (GameObject* root : roots)
            DestroyObjectImmediate(root);
        roots.clear();
        SetPhysicsScene(m_Module);
        m_Counting->release();
        ColliderTest::TearDown();
    }
    void Step()
    {
        m_Counting->simulate(0.02f);
        while (!m_Counting->checkResults(false))
            if (!ExecuteOneJobFromQueue())
                m_Counting->checkResults(true);
        m_Counting->fetchResults(true);
    }

    physx::PxScene* m_Counting = nullptr;
    physx::PxScene* m_Module = nullptr;
};

TEST_F(ColliderIgnoreTest, IgnoreListsStaySortedWithoutDuplicatesAndRefilterThePair)
{
    // A body's sphere resting in a static box: one pair.
    GameObject* ground = Node("Ground");
    BoxCollider* box = Add<BoxCollider>(*ground);
    box->SetSize(Vector3f(4, 1, 4));
    GameObject* ball = Node("Ball");
    Add<Rigidbody>(*ball);
    SphereCollider* sphere = Add<SphereCollider>(*ball);
    GameObject* others = Node("Others");
    std::vector<Collider*> strangers = {Add<SphereCollider>(*others), Add<SphereCollider>(*others), Add<SphereCollider>(*others)};
    others->SetActive(false);
    Step();
    const int first = s_FilterCalls.load();
    ASSERT_EQ(first, 1) << "the sphere and the box make one pair";
    Step();
    EXPECT_EQ(s_FilterCalls.load(), first) << "a pair is filtered once while nothing changes";

    sphere->IgnoreCollision(*box, true);
    EXPECT_TRUE(sphere->IsIgnoringCollision(*box));
    EXPECT_FALSE(box->IsIgnoringCollision(*sphere)) << "each side keeps its own list";
    Step();
    EXPECT_EQ(s_FilterCalls.load(), first + 1) << "the rewritten filter data filters the pair again";

    sphere->IgnoreCollision(*box, true);
    EXPECT_EQ(sphere->GetIgnoredColliders().size(), 1u) << "a second ignore keeps one entry";
    for (Collider* stranger : strangers)
        sphere->IgnoreCollision(*stranger, true);
    sphere->IgnoreCollision(*sphere, true);
    EXPECT_FALSE(sphere->IsIgnoringCollision(*sphere));
    const dynamic_array<Collider*>& ignored = sphere->GetIgnoredColliders();
    ASSERT_EQ(ignored.size(), 4u);
    EXPECT_TRUE(std::is_sorted(ignored.begin(), ignored.end(), std::less<Collider*>()));
    for (Collider* stranger : strangers)
        EXPECT_TRUE(sphere->IsIgnoringCollision(*stranger));

    sphere->IgnoreCollision(*strangers[1], false);
    sphere->IgnoreCollision(*strangers[1], false);
    EXPECT_EQ(ignored.size(), 3u);
    EXPECT_FALSE(sphere->IsIgnoringCollision(*strangers[1]));
    EXPECT_TRUE(sphere->IsIgnoringCollision(*strangers[2]));
    box->IgnoreCollision(*strangers[0], false);
    EXPECT_TRUE(box->GetIgnoredColliders().empty()) << "un-ignoring a stranger changes nothing";
}

// Destroying a collider takes it out of the lists of those it ignored and has their shapes'
// pairs filtered again.
TEST_F(ColliderIgnoreTest, DestructionLeavesNoEntryBehindAndRefiltersTheOthers)
{
    GameObject* ground = Node("Ground");
    BoxCollider* box = Add<BoxCollider>(*ground);
    box->SetSize(Vector3f(4, 1, 4));
    GameObject* ball = Node("Ball");
    Add<Rigidbody>(*ball);
    SphereCollider* sphere = Add<SphereCollider>(*ball);
    GameObject* gone = Node("Gone");
    Place(*gone, Vector3f(50, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    SphereCollider* leaving = Add<SphereCollider>(*gone);
    // Both sides, as the manager's ignore call does.
    leaving->IgnoreCollision(*sphere, true);
    sphere->IgnoreCollision(*leaving, true);
    Step();
    const int before = s_FilterCalls.load();
    ASSERT_EQ(before, 1);

    DestroyObjectImmediate(gone);
    roots.erase(std::find(roots.begin(), roots.end(), gone));
    EXPECT_TRUE(sphere->GetIgnoredColliders().empty());
    Step();
    EXPECT_EQ(s_FilterCalls.load(), before + 1) << "the sphere's pair with the box was filtered again";
}

// The lists are one-sided: a collider that only others ignore leaves their lists too when
// it is destroyed, so none of them keeps a freed collider.
TEST_F(ColliderIgnoreTest, ACollidersDestructionLeavesTheListsOfThoseThatIgnoredItAlone)
{
    GameObject* ball = Node("Ball");
    SphereCollider* sphere = Add<SphereCollider>(*ball);
    GameObject* gone = Node("Gone");
    Place(*gone, Vector3f(50, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    SphereCollider* leaving = Add<SphereCollider>(*gone);
    BoxCollider* kept = Add<BoxCollider>(*gone);
    sphere->IgnoreCollision(*leaving, true);
    sphere->IgnoreCollision(*kept, true);
    kept->IgnoreCollision(*leaving, true);
    ASSERT_EQ(sphere->GetIgnoredColliders().size(), 2u);

    DestroyObjectImmediate(leaving);
    EXPECT_EQ(sphere->GetIgnoredColliders().size(), 1u);
    EXPECT_TRUE(sphere->IsIgnoringCollision(*kept));
    EXPECT_TRUE(kept->GetIgnoredColliders().empty());
    // A collider that stopped ignoring is no longer told.
    sphere->IgnoreCollision(*kept, false);
    DestroyObjectImmediate(gone);
    roots.erase(std::find(roots.begin(), roots.end(), gone));
    EXPECT_TRUE(sphere->GetIgnoredColliders().empty());
    Step();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
