// Platforms in the player's frame: a box jumping up through and landing back on, a box turning
// back inside the platform, the surface arcs and the rotational offset as a table, grouping of a
// body's shapes, side contacts' friction and restitution read from the solver contacts, a
// setting change ending and re-beginning a resting contact (the messages heard by a receiver on
// the box), a trigger left alone, and a contact begun while the effector was disabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Effectors/PlatformEffector2D.h"
#include "Modules/Physics2D/Materials/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Tests/Support/ContactLog2D.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The platform's top is at 0.1 and its bottom at -0.1; a 0.5 box resting on it sits at 0.35.
constexpr float kRestingY = 0.35f;

bool KeptDisabled(const b2Contact& contact) { return (contact.m_flags & b2Contact::e_keepDisabledFlag) != 0; }

class PlatformEffectorTest : public test::Physics2DSceneTest
{
protected:
    void SetUp() override
    {
        Physics2DSceneTest::SetUp();
        test::ContactLog2D::Take();
    }
    void TearDown() override
    {
        for (Object* object : m_Assets)
            Object::Delete(object);
        Physics2DSceneTest::TearDown();
    }
    PlatformEffector2D* Platform()
    {
        GameObject* gameObject = MakeGameObject("Platform");
        BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()));
        box->SetSize({4.0f, 0.2f});
        box->SetUsedByEffector(true);
        return static_cast<PlatformEffector2D*>(AddComponent(*gameObject, PlatformEffector2D::GetStaticTypeRecord()));
    }
    Rigidbody2D* Box(const Vector3f& position, const Vector2f& velocity, float gravityScale, bool trigger = false)
    {
        GameObject* gameObject = MakeGameObject("Box", position);
        AddComponent(*gameObject, test::ContactLog2D::GetStaticTypeRecord());
        Rigidbody2D* body = AddRigidbody(*gameObject);
        body->SetGravityScale(gravityScale);
        body->SetAngularDrag(0.0f);
        BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()));
        box->SetSize({0.5f, 0.5f});
        box->SetIsTrigger(trigger);
        body->GetBody()->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
        return body;
    }
    PhysicsMaterial2D* Material(float friction, float bounciness)
    {
        PhysicsMaterial2D* material = PhysicsMaterial2D::CreateForScript(nullptr, "Material");
        m_Assets.push_back(material);
        material->SetFriction(friction);
        material->SetBounciness(bounciness);
        return material;
    }
    static float Y(Rigidbody2D* body) { return body->GetBody()->GetPosition().y; }
    // The platform's record of the collider's contact, or null.
    static const EffectorContact2D* RecordOf(const PlatformEffector2D& platform, const Collider2D* collider)
    {
        for (const EffectorContact2D& record : platform.GetContacts())
            if (record.otherCollider == collider)
                return &record;
        return nullptr;
    }

private:
    std::vector<Object*> m_Assets;
};

TEST_F(PlatformEffectorTest, ABoxJumpsUpThroughAndLandsBackOn)
{
    Platform();
    Rigidbody2D* body = Box({0, -1, 0}, {0, 8}, 1.0f);
    float highest = Y(body);
    for (int i = 0; i < 200; ++i)
    {
        RunFrame();
        highest = std::max(highest, Y(body));
    }
    EXPECT_GT(highest, 1.5f);
    EXPECT_NEAR(Y(body), kRestingY, 0.02f);
    EXPECT_NEAR(body->GetBody()->GetLinearVelocity().Length(), 0.0f, 0.01f);
}

// Turning back while still inside, mostly above the platform: the contact stays disabled until
// it ends, so the box drops out below instead of being pushed up onto the platform.
TEST_F(PlatformEffectorTest, AContactStaysDisabledUntilItEnds)
{
    Platform();
    Rigidbody2D* body = Box({0, -0.5f, 0}, {0, 3.3f}, 1.0f);
    float highest = Y(body);
    for (int i = 0; i < 60; ++i)
    {
        RunFrame();
        highest = std::max(highest, Y(body));
    }
    EXPECT_GT(highest, 0.0f);
    EXPECT_LT(highest - 0.25f, 0.1f);
    EXPECT_LT(Y(body), -2.0f);
}

TEST_F(PlatformEffectorTest, SurfaceArcsAndTheRotationalOffset)
{
    struct Row
    {
        const char* name;
        float arc;
        float offset;
        bool landsFromAbove;
        bool passesFromBelow;
    };
    const Row rows[] = {
        {"arc 180 (k about -4.4e-8)", 180.0f, 0.0f, true, true},
        {"arc 0 disables every contact", 0.0f, 0.0f, false, true},
        {"arc 360 disables none", 360.0f, 0.0f, true, false},
        {"offset 180 turns it over", 180.0f, 180.0f, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PlatformEffector2D* platform = Platform();
        platform->SetSurfaceArc(row.arc);
        platform->SetRotationalOffset(row.offset);
        Rigidbody2D* falling = Box({0, 1, 0}, {0, 0}, 1.0f);
        Rigidbody2D* rising = Box({1.5f, -1, 0}, {0, 5}, 0.0f);
        for (int i = 0; i < 60; ++i)
            RunFrame();
        if (row.landsFromAbove)
            EXPECT_NEAR(Y(falling), kRestingY, 0.02f);
        else
            EXPECT_LT(Y(falling), -1.0f);
        if (row.passesFromBelow)
            EXPECT_GT(Y(rising), 1.0f);
        else
            EXPECT_LT(Y(rising), -0.3f);
        DestroyObjectImmediate(&platform->GetGameObject());
        DestroyObjectImmediate(&falling->GetGameObject());
        DestroyObjectImmediate(&rising->GetGameObject());
    }
}

// A body of two shapes rises past the platform's right end: the first shape passes through from
// below; the second meets the platform's end face (a level, solid normal) while the first
// contact is still disabled. With grouping it passes too; without, it is a side contact: solid,
// without friction and bounce. A box resting on top keeps the mixed values.
TEST_F(PlatformEffectorTest, GroupingAndSideContacts)
{
    for (bool grouping : {true, false})
    {
        SCOPED_TRACE(grouping ? "grouping" : "no grouping");
        PlatformEffector2D* platform = Platform();
        platform->SetUseOneWayGrouping(grouping);
        PhysicsMaterial2D* bouncy = Material(0.6f, 0.5f);
        GameObject* pair = MakeGameObject("Pair", Vector3f(0.0f, -1.0f, 0.0f));
        Rigidbody2D* body = AddRigidbody(*pair);
        body->SetGravityScale(0.0f);
        body->SetSharedMaterial(bouncy->GetInstanceID());
        BoxCollider2D* shapes[2];
        const Vector3f offsets[2] = {{0.0f, -1.0f, 0.0f}, {2.255f, -1.5f, 0.0f}};
        for (int i = 0; i < 2; ++i)
        {
            GameObject* part = MakeGameObject("Part", offsets[i], Quaternionf::identity(), pair->QueryTransform());
            shapes[i] = static_cast<BoxCollider2D*>(AddComponent(*part, BoxCollider2D::GetStaticTypeRecord()));
            shapes[i]->SetSize({0.5f, 0.5f});
        }
        body->GetBody()->SetLinearVelocity(b2Vec2(0.0f, 5.0f));
        bool firstDisabled = false;
        bool sawSecond = false;
        bool secondDisabled = false;
        float secondFriction = -1.0f, secondRestitution = -1.0f;
        for (int i = 0; i < 40 && !sawSecond; ++i)
        {
            RunFrame();
            if (const EffectorContact2D* first = RecordOf(*platform, shapes[0]))
                firstDisabled = KeptDisabled(*first->contact);
            if (const EffectorContact2D* second = RecordOf(*platform, shapes[1]))
            {
                sawSecond = true;
                EXPECT_NE(RecordOf(*platform, shapes[0]), nullptr);
                secondDisabled = KeptDisabled(*second->contact);
                secondFriction = second->contact->GetFriction();
                secondRestitution = second->contact->GetRestitution();
            }
        }
        EXPECT_TRUE(firstDisabled);
        ASSERT_TRUE(sawSecond);
        EXPECT_EQ(secondDisabled, grouping);
        if (!grouping)
        {
            EXPECT_EQ(secondFriction, 0.0f);
            EXPECT_EQ(secondRestitution, 0.0f);
        }
        DestroyObjectImmediate(pair);

        // On top: the mix of 0.4 and 0.6, and the larger bounciness.
        Rigidbody2D* resting = Box({0, 0.36f, 0}, {0, 0}, 1.0f);
        static_cast<Collider2D*>(resting->GetGameObject().QueryComponent<Collider2D>())->SetSharedMaterial(bouncy->GetInstanceID());
        for (int i = 0; i < 3; ++i)
            RunFrame();
        const EffectorContact2D* top = RecordOf(*platform, resting->GetGameObject().QueryComponent<Collider2D>());
        ASSERT_NE(top, nullptr);
        EXPECT_FALSE(KeptDisabled(*top->contact));
        EXPECT_NEAR(top->contact->GetFriction(), std::sqrt(0.4f * 0.6f), 1e-6f);
        EXPECT_NEAR(top->contact->GetRestitution(), 0.5f, 1e-6f);
        DestroyObjectImmediate(&platform->GetGameObject());
        DestroyObjectImmediate(&resting->GetGameObject());
    }
}

// A setting change destroys the resting contact: its end is heard in that step, the pair is
// found again and begins in the next, judged under the new settings.
TEST_F(PlatformEffectorTest, ASettingChangeEndsAndRebeginsTheContacts)
{
    PlatformEffector2D* platform = Platform();
    Rigidbody2D* body = Box({0, 0.36f, 0}, {0, 0}, 1.0f);
    for (int i = 0; i < 30; ++i)
        RunFrame();
    ASSERT_EQ(platform->GetContacts().size(), 1u);
    test::ContactLog2D::Take();
    platform->SetSideArc(2.0f);
    EXPECT_TRUE(platform->GetContacts().empty());
    RunFrame();
    EXPECT_NE(test::ContactLog2D::Take().find("Box.Exit"), std::string::npos);
    RunFrame();
    EXPECT_NE(test::ContactLog2D::Take().find("Box.Enter"), std::string::npos);
    EXPECT_EQ(platform->GetContacts().size(), 1u);
    EXPECT_NEAR(Y(body), kRestingY, 0.02f);

    // Judged anew: with an arc of 0 the resting box drops through.
    platform->SetSurfaceArc(0.0f);
    for (int i = 0; i < 40; ++i)
        RunFrame();
    EXPECT_LT(Y(body), -1.0f);
}

TEST_F(PlatformEffectorTest, ATriggerIsLeftAlone)
{
    PlatformEffector2D* platform = Platform();
    Rigidbody2D* body = Box({0, -1, 0}, {0, 5}, 0.0f, true);
    const Collider2D* trigger = body->GetGameObject().QueryComponent<Collider2D>();
    bool seen = false;
    for (int i = 0; i < 30; ++i)
    {
        RunFrame();
        if (const EffectorContact2D* record = RecordOf(*platform, trigger))
        {
            seen = true;
            EXPECT_FALSE(KeptDisabled(*record->contact));
        }
    }
    EXPECT_TRUE(seen);
    EXPECT_NE(test::ContactLog2D::Take().find("Box.TriggerEnter"), std::string::npos);
}

// Pushed up against the underside (gravity scale -1) while the effector is disabled, the box
// stays held by an ordinary contact after enabling; a re-application judges it and lets it pass.
TEST_F(PlatformEffectorTest, AContactBegunWhileDisabledStaysOrdinaryUntilReapplied)
{
    PlatformEffector2D* platform = Platform();
    platform->SetEnabled(false);
    Rigidbody2D* body = Box({0, -1, 0}, {0, 0}, -1.0f);
    for (int i = 0; i < 60; ++i)
        RunFrame();
    EXPECT_NEAR(Y(body), -kRestingY, 0.02f);
    platform->SetEnabled(true);
    for (int i = 0; i < 30; ++i)
        RunFrame();
    EXPECT_NEAR(Y(body), -kRestingY, 0.02f);
    ASSERT_EQ(platform->GetContacts().size(), 1u);
    EXPECT_FALSE(KeptDisabled(*platform->GetContacts()[0].contact));
    platform->SetUseSideBounce(true);
    for (int i = 0; i < 30; ++i)
        RunFrame();
    EXPECT_GT(Y(body), 0.5f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
