// Bodies: the flags a definition gives, the wake rule, the mass computation with and without an
// owner against a double-precision model (Tests/Fixtures/mass_model.py), the editors and what
// a locked world refuses, the pair rule, velocity and force operations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/TestWorld.h"
#include "Modules/Physics2D/Solver/Tests/ModelOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::FakeOwner;
using test::ScopedFakeHooks;
using test::TestWorld;

// Relative error for expected values above one in size, absolute error below that. With a
// tolerance of 1e-5, an expected 200 may be off by 0.002 and an expected 0 by 1e-5, so a zero from
// the model does not demand an exact match.
void ExpectRelative(double actual, double expected, double tolerance, const std::string& what)
{
    EXPECT_LE(std::fabs(actual - expected), tolerance * std::max(1.0, std::fabs(expected)))
        << what << ": " << actual << " against " << expected;
}

// Compares the whole flag word, so a flag set without being asked for fails just as a missing one
// does.
TEST(Physics2DBody, DefinitionFlags)
{
    struct Row
    {
        bool allowSleep, awake, fixedRotation, bullet, active;
        uint16_t flags;
    };
    const Row rows[] = {
        {true, true, false, false, true, b2Body::e_autoSleepFlag | b2Body::e_awakeFlag | b2Body::e_activeFlag},
        // Created asleep: the start-asleep flag instead of the awake flag.
        {true, false, false, false, true, b2Body::e_autoSleepFlag | b2Body::e_startAsleepFlag | b2Body::e_activeFlag},
        {false, true, true, true, false, b2Body::e_awakeFlag | b2Body::e_fixedRotationFlag | b2Body::e_bulletFlag},
    };
    for (const Row& row : rows)
    {
        TestWorld world;
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.allowSleep = row.allowSleep;
        def.awake = row.awake;
        def.fixedRotation = row.fixedRotation;
        def.bullet = row.bullet;
        def.active = row.active;
        def.position.Set(1.0f, 2.0f);
        def.angle = 0.5f;
        b2Body* body = world->CreateBody(&def);
        EXPECT_EQ(body->m_flags, row.flags);
        // No fixture has moved the centre of mass yet, so the sweep centre equals the body
        // position.
        EXPECT_EQ(body->m_sweep.c, b2Vec2(1.0f, 2.0f));
        EXPECT_EQ(body->m_sweep.a0, 0.5f);
        // A dynamic body has mass 1 before any fixture gives it one, so its inverse mass is usable
        // from the start.
        EXPECT_EQ(body->GetMass(), 1.0f);
        EXPECT_EQ(body->m_invMass, 1.0f);
    }
    // Pins the numeric values, so renumbering the flags stops the build.
    static_assert(b2Body::e_islandFlag == 1 && b2Body::e_awakeFlag == 2 && b2Body::e_autoSleepFlag == 4 && b2Body::e_bulletFlag == 8 &&
                  b2Body::e_fixedRotationFlag == 0x10 && b2Body::e_activeFlag == 0x20 && b2Body::e_startAsleepFlag == 0x400);
}

// SetAwake acts on a change of state. Waking a sleeping body restarts its sleep time, but waking
// one that is already awake leaves the time running. Going to sleep clears the velocities, the
// force and the torque, and a static body ends up asleep even when asked to wake.
TEST(Physics2DBody, WakeRule)
{
    struct Row
    {
        const char* name;
        b2BodyType type;
        bool awakeBefore;
        bool wake;
        bool awakeAfter;
        float sleepTimeAfter;
        bool motionKept;
    };
    const Row rows[] = {
        {"static woken sleeps", b2_staticBody, true, true, false, 0.0f, false},
        {"asleep dynamic woken", b2_dynamicBody, false, true, true, 0.0f, true},
        {"awake dynamic keeps its sleep time", b2_dynamicBody, true, true, true, 0.25f, true},
        {"awake kinematic keeps its sleep time", b2_kinematicBody, true, true, true, 0.25f, true},
        {"dynamic put to sleep", b2_dynamicBody, true, false, false, 0.0f, false},
    };
    for (const Row& row : rows)
    {
        TestWorld world;
        b2Body* body = world.Body(row.type);
        // Clearing the flag directly gives a sleeping body that still carries the motion set
        // below. SetAwake(false) would not do as the last step here, because it wipes that motion.
        if (!row.awakeBefore)
            body->m_flags &= ~b2Body::e_awakeFlag;
        body->m_sleepTime = 0.25f;
        body->m_linearVelocity.Set(1.0f, 2.0f);
        body->m_angularVelocity = 3.0f;
        body->m_force.Set(4.0f, 5.0f);
        body->m_torque = 6.0f;
        body->SetAwake(row.wake);
        EXPECT_EQ(body->IsAwake(), row.awakeAfter) << row.name;
        EXPECT_EQ(body->m_sleepTime, row.sleepTimeAfter) << row.name;
        // Turns the expected motion into either the values set above or zeros.
        const float kept = row.motionKept ? 1.0f : 0.0f;
        EXPECT_EQ(body->m_linearVelocity, b2Vec2(kept * 1.0f, kept * 2.0f)) << row.name;
        EXPECT_EQ(body->m_angularVelocity, kept * 3.0f) << row.name;
        EXPECT_EQ(body->m_force, b2Vec2(kept * 4.0f, kept * 5.0f)) << row.name;
        EXPECT_EQ(body->m_torque, kept * 6.0f) << row.name;
    }
}

// Each model row describes a body, its owner and its fixtures, followed by the results expected
// from ResetMassData. The test rebuilds that body in a fresh world and compares mass, inertia,
// centre, velocity, the calls made to the owner and the mass data kept by each fixture.
TEST(Physics2DBody, MassRowsAgainstModel)
{
    const std::vector<test::ModelRow> rows = test::RunModel("mass_model.py");
    ASSERT_GE(rows.size(), 15u);
    ScopedFakeHooks hooks;
    for (const test::ModelRow& row : rows)
    {
        const std::vector<double>& v = row.values;
        // Must come before the read of v[15], which holds the fixture count.
        ASSERT_GE(v.size(), 16u) << row.name;
        const size_t fixtureCount = size_t(v[15]);
        // A row is 16 values for body and owner, 8 for each fixture and 11 results, so two
        // fixtures make 43. The offsets used below rely on this.
        ASSERT_EQ(v.size(), 16 + 8 * fixtureCount + 11) << row.name;

        // Declared before the world, so it is destroyed after it: the body's userData points here
        // for as long as the body exists.
        FakeOwner owner;
        owner.automatic = v[8] != 0.0;
        owner.mass = float(v[9]);
        owner.hasInertia = v[10] != 0.0;
        owner.inertia = float(v[11]);
        owner.hasCenter = v[12] != 0.0;
        owner.center.Set(float(v[13]), float(v[14]));
        const bool hasOwner = v[7] != 0.0;

        TestWorld world;
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(float(v[0]), float(v[1]));
        def.angle = float(v[2]);
        def.linearVelocity.Set(float(v[3]), float(v[4]));
        def.angularVelocity = float(v[5]);
        def.fixedRotation = v[6] != 0.0;
        def.userData = hasOwner ? &owner : nullptr;
        b2Body* body = world->CreateBody(&def);

        std::vector<b2Fixture*> fixtures;
        for (size_t i = 0; i < fixtureCount; ++i)
        {
            // f[0] is the kind of shape, with 0 for a circle, and f[1] is the density. From f[3]
            // on, a circle has radius and centre, and a box has two extents, centre and angle.
            const double* f = &v[16 + 8 * i];
            b2CircleShape circle = test::Circle(float(f[3]), b2Vec2(float(f[4]), float(f[5])));
            b2PolygonShape box = test::Box(float(f[3]), float(f[4]), b2Vec2(float(f[5]), float(f[6])), float(f[7]));
            // Both shapes are built and one is chosen. The cast gives the two branches the common
            // type const b2Shape&, so the reference binds to the real object and no copy is
            // sliced.
            const b2Shape& shape = f[0] == 0.0 ? static_cast<const b2Shape&>(circle) : box;
            fixtures.push_back(TestWorld::Attach(body, shape, float(f[1]), f[2] != 0.0, false));
        }
        // Attaching with false as the last argument leaves the mass alone, so the owner has not
        // been asked yet and the call below does all the work.
        EXPECT_TRUE(owner.calls.empty()) << row.name;

        body->ResetMassData();

        // The results begin right after the last fixture: at index 32 when there are two.
        const double* out = &v[16 + 8 * fixtureCount];
        ExpectRelative(body->GetMass(), out[0], 1e-5, row.name + " mass");
        ExpectRelative(body->m_invMass, out[1], 1e-5, row.name + " inverse mass");
        ExpectRelative(body->m_I, out[2], 1e-4, row.name + " inertia");
        ExpectRelative(body->m_invI, out[3], 1e-4, row.name + " inverse inertia");
        ExpectRelative(body->m_sweep.localCenter.x, out[4], 1e-5, row.name + " local centre x");
        ExpectRelative(body->m_sweep.localCenter.y, out[5], 1e-5, row.name + " local centre y");
        ExpectRelative(body->m_sweep.c.x, out[6], 1e-5, row.name + " centre x");
        ExpectRelative(body->m_sweep.c.y, out[7], 1e-5, row.name + " centre y");
        // Both ends of the sweep must move with the new centre of mass. If c0 stayed behind, the
        // shift would look like motion within the step.
        EXPECT_EQ(body->m_sweep.c0, body->m_sweep.c) << row.name;
        ExpectRelative(body->m_linearVelocity.x, out[8], 1e-5, row.name + " velocity x");
        ExpectRelative(body->m_linearVelocity.y, out[9], 1e-5, row.name + " velocity y");
        if (hasOwner)
        {
            // owner.mass started as an input from v[9]. Here it is read back to check the mass
            // that was stored in the owner.
            ExpectRelative(owner.mass, out[10], 1e-5, row.name + " stored mass");
            // The order matters: the mass is resolved first, then the constraints are handled,
            // once each.
            EXPECT_EQ(owner.calls, (std::vector<std::string>{"resolve", "constraints(false)"})) << row.name;
            EXPECT_EQ(owner.lastFixedRotation, def.fixedRotation) << row.name;
        }
        else
        {
            EXPECT_TRUE(owner.calls.empty()) << row.name;
        }

        // Each massive fixture keeps the mass data it contributed; the others keep zeros.
        for (size_t i = 0; i < fixtureCount; ++i)
        {
            const double* f = &v[16 + 8 * i];
            // A fixture counts only if its density is nonzero and its f[2] flag is clear.
            const bool massive = f[1] != 0.0 && f[2] == 0.0;
            b2MassData expected{};
            if (massive)
                fixtures[i]->GetShape()->ComputeMass(&expected, float(f[1]));
            // Exact equality works because the expected value comes from the same shape function
            // with the same density.
            EXPECT_EQ(fixtures[i]->GetMassData().mass, expected.mass) << row.name << " fixture " << i;
            EXPECT_EQ(fixtures[i]->GetMassData().I, expected.I) << row.name << " fixture " << i;
        }
    }
}

// Bodies that are not dynamic get zero mass whatever their fixtures weigh. The circle lies off the
// origin at (1, 0) with density 2, yet the local centre stays at zero and the world centre at the
// body position (3, 4).
TEST(Physics2DBody, StaticAndKinematicMassAskNoOwner)
{
    ScopedFakeHooks hooks;
    for (b2BodyType type : {b2_staticBody, b2_kinematicBody})
    {
        FakeOwner owner;
        TestWorld world;
        b2Body* body = world.Body(type, b2Vec2(3.0f, 4.0f), &owner);
        TestWorld::Attach(body, test::Circle(1.0f, b2Vec2(1.0f, 0.0f)), 2.0f);
        body->ResetMassData();
        EXPECT_EQ(body->GetMass(), 0.0f);
        EXPECT_EQ(body->m_invMass, 0.0f);
        EXPECT_EQ(body->m_I, 0.0f);
        EXPECT_EQ(body->m_sweep.localCenter, b2Vec2(0.0f, 0.0f));
        EXPECT_EQ(body->m_sweep.c, b2Vec2(3.0f, 4.0f));
        EXPECT_TRUE(owner.calls.empty());
    }
}

// The given inertia is about the body origin and is stored about the centre of mass: 3 - 4 * 0.5^2
// = 2. A mass that is not positive becomes 1, as the second row shows. The owner's mass of 9 would
// show up if it were consulted.
TEST(Physics2DBody, SetMassDataIgnoresTheOwner)
{
    ScopedFakeHooks hooks;
    FakeOwner owner;
    owner.mass = 9.0f;
    TestWorld world;
    b2Body* body = world.Body(b2_dynamicBody, b2Vec2(1.0f, 0.0f), &owner);
    body->m_angularVelocity = 2.0f;
    struct Row
    {
        b2MassData data;
        float mass, inertia;
    };
    const Row rows[] = {
        {{4.0f, b2Vec2(0.5f, 0.0f), 3.0f, 0.0f}, 4.0f, 3.0f - 4.0f * 0.25f},
        {{-1.0f, b2Vec2(0.0f, 0.0f), 0.0f, 0.0f}, 1.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        const b2Vec2 oldCenter = body->m_sweep.c;
        const b2Vec2 oldVelocity = body->m_linearVelocity;
        body->SetMassData(&row.data);
        EXPECT_EQ(body->GetMass(), row.mass);
        EXPECT_FLOAT_EQ(body->m_I, row.inertia);
        const b2Vec2 shift = body->m_sweep.c - oldCenter;
        // Moving the centre of a spinning body changes the velocity at that centre. In the first
        // row it shifts by (0.5, 0), which at 2 radians per second adds (0, 1); the second row
        // shifts it back and takes that away.
        EXPECT_EQ(body->m_linearVelocity, oldVelocity + b2Cross(2.0f, shift));
    }
    EXPECT_TRUE(owner.calls.empty());
}

TEST(Physics2DBody, FixedRotationRecomputesOnlyOnAChange)
{
    ScopedFakeHooks hooks;
    FakeOwner owner;
    owner.automatic = true;
    TestWorld world;
    b2Body* body = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.0f), &owner);
    TestWorld::Attach(body, test::Box(1.0f, 0.5f), 2.0f);
    const float inertia = body->m_I;
    ASSERT_GT(inertia, 0.0f);
    body->m_angularVelocity = 3.0f;
    // Drops the calls logged during setup, so the checks below see just those made by
    // SetFixedRotation.
    owner.calls.clear();

    // The body already rotates freely, so nothing is recomputed and the spin survives.
    body->SetFixedRotation(false);
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_EQ(body->m_angularVelocity, 3.0f);

    // A real change resolves the mass again, stops the spin and removes the inertia, so torques no
    // longer turn the body.
    body->SetFixedRotation(true);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"resolve", "constraints(false)"}));
    EXPECT_EQ(body->m_angularVelocity, 0.0f);
    EXPECT_EQ(body->m_I, 0.0f);
    EXPECT_EQ(body->m_invI, 0.0f);

    // The inertia was not lost: it is computed again from the fixture.
    body->SetFixedRotation(false);
    EXPECT_FLOAT_EQ(body->m_I, inertia);
}

// The owner's constraint rebuild creates and destroys joints, which a locked world refuses: a
// change of fixed rotation inside a step recomputes the mass at once and rebuilds afterwards.
TEST(Physics2DBody, FixedRotationWhileLockedDefersTheRebuild)
{
    ScopedFakeHooks hooks;
    FakeOwner owner;
    owner.automatic = true;
    TestWorld world;
    b2Body* body = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.0f), &owner);
    owner.body = body;
    // The rebuild sets fixed rotation again with the value the body has, as the owner's does.
    owner.onConstraints = [](FakeOwner* self) {
        self->calls.push_back(self->body->GetWorld()->IsLocked() ? "rebuilt locked" : "rebuilt unlocked");
        // Called from inside the rebuild with an unchanged value, this must do nothing. If it
        // started another recompute, the rebuild would call itself without end.
        self->body->SetFixedRotation(self->body->IsFixedRotation());
    };
    TestWorld::Attach(body, test::Box(1.0f, 0.5f), 2.0f);
    owner.calls.clear();

    world.Lock();
    body->SetFixedRotation(true);
    EXPECT_EQ(body->m_I, 0.0f);
    // The mass part has run, but the constraint call is missing from the log. The flag checked
    // next remembers that it is still owed.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"resolve"}));
    EXPECT_NE(body->m_flags & b2Body::e_pendingConstraintsFlag, 0);

    world.Unlock();
    // Runs the postponed rebuild now that joints can be created, and clears the flag.
    body->ApplyPendingConstraints();
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"resolve", "constraints(false)", "rebuilt unlocked"}));
    EXPECT_EQ(body->m_flags & b2Body::e_pendingConstraintsFlag, 0);
    // With the flag clear a second call does nothing, so the log stays at three entries.
    body->ApplyPendingConstraints();
    EXPECT_EQ(owner.calls.size(), 3u);
}

TEST(Physics2DBody, LockedWorldRefusesEditorsButActivationAndFixedRotation)
{
    TestWorld world;
    b2Body* body = world.Body(b2_dynamicBody, b2Vec2(1.0f, 1.0f));
    b2Fixture* fixture = TestWorld::Attach(body, test::Circle(0.5f), 1.0f);
    const float mass = body->GetMass();

    world.Lock();
    const b2CircleShape circle = test::Circle(0.25f);
    EXPECT_EQ(TestWorld::Attach(body, circle, 1.0f), nullptr);
    // Refused while locked, so the fixture stays attached and the pointer can still be used below.
    body->DestroyFixture(fixture);
    EXPECT_EQ(body->m_fixtureCount, 1);
    body->SetType(b2_staticBody);
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    body->SetTransform(b2Vec2(5.0f, 5.0f), 1.0f);
    EXPECT_EQ(body->GetPosition(), b2Vec2(1.0f, 1.0f));
    const b2MassData data{7.0f, b2Vec2(0.0f, 0.0f), 1.0f, 0.0f};
    body->SetMassData(&data);
    EXPECT_EQ(body->GetMass(), mass);
    // The null definition is never read: the lock is checked first.
    EXPECT_EQ(world->CreateBody(nullptr), nullptr);

    // Activation is allowed during a lock. It removes the fixture's proxy and later creates it
    // again, while the fixture itself stays on the body.
    body->SetActive(false);
    EXPECT_FALSE(body->IsActive());
    EXPECT_EQ(fixture->GetProxyCount(), 0);
    body->SetActive(true);
    EXPECT_EQ(fixture->GetProxyCount(), 1);
    body->SetFixedRotation(true);
    EXPECT_TRUE(body->IsFixedRotation());
    EXPECT_EQ(body->m_I, 0.0f);
    world.Unlock();
}

TEST(Physics2DBody, DynamicToStaticStopsSleepsAndDropsContacts)
{
    TestWorld world;
    b2Body* ground = world.Body(b2_staticBody);
    TestWorld::Attach(ground, test::Box(5.0f, 0.5f), 0.0f);
    // The bottom of this box is at 0.9 - 0.5 = 0.4 and the top of the ground is at 0.5, so the two
    // overlap by 0.1 and a contact is found.
    b2Body* body = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.9f));
    TestWorld::Attach(body, test::Box(0.5f, 0.5f), 1.0f);
    world.FindNewContacts();
    ASSERT_EQ(world->GetContactCount(), 1);
    body->m_linearVelocity.Set(1.0f, -2.0f);
    body->m_angularVelocity = 0.5f;
    body->m_force.Set(3.0f, 0.0f);

    body->SetType(b2_staticBody);
    EXPECT_EQ(world->GetContactCount(), 0);
    // The contact must leave the lists of both bodies. A link left on the ground would point to a
    // destroyed contact.
    EXPECT_EQ(body->GetContactList(), nullptr);
    EXPECT_EQ(ground->GetContactList(), nullptr);
    EXPECT_FALSE(body->IsAwake());
    EXPECT_EQ(body->m_linearVelocity, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(body->m_angularVelocity, 0.0f);
    EXPECT_EQ(body->m_force, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(body->GetMass(), 0.0f);
    // Two static bodies never pair again.
    world.FindNewContacts();
    EXPECT_EQ(world->GetContactCount(), 0);

    // Back to dynamic: the touched proxies find the pair again.
    body->SetType(b2_dynamicBody);
    EXPECT_TRUE(body->IsAwake());
    world.FindNewContacts();
    EXPECT_EQ(world->GetContactCount(), 1);
}

// Two static bodies never collide, but here a kinematic body does collide with static and other
// kinematic ones. A joint between the two bodies blocks the pair unless it allows connected bodies
// to collide.
TEST(Physics2DBody, ShouldCollide)
{
    struct Row
    {
        b2BodyType a, b;
        int joint; // 0 none, 1 not colliding connected, 2 colliding connected
        bool expected;
    };
    const Row rows[] = {
        {b2_staticBody, b2_staticBody, 0, false}, {b2_kinematicBody, b2_staticBody, 0, true}, {b2_kinematicBody, b2_kinematicBody, 0, true},
        {b2_dynamicBody, b2_staticBody, 0, true}, {b2_dynamicBody, b2_dynamicBody, 1, false}, {b2_dynamicBody, b2_dynamicBody, 2, true},
    };
    for (const Row& row : rows)
    {
        TestWorld world;
        b2Body* a = world.Body(row.a);
        b2Body* b = world.Body(row.b);
        b2Joint joint;
        if (row.joint != 0)
        {
            // The joint is wired up by hand rather than created through the world. Each edge names
            // the other body and hangs in its own body's list, as ShouldCollide expects.
            joint.m_collideConnected = row.joint == 2;
            joint.m_bodyA = a;
            joint.m_bodyB = b;
            joint.m_edgeA = b2JointEdge{b, &joint, nullptr, nullptr};
            joint.m_edgeB = b2JointEdge{a, &joint, nullptr, nullptr};
            a->m_jointList = &joint.m_edgeA;
            b->m_jointList = &joint.m_edgeB;
        }
        EXPECT_EQ(a->ShouldCollide(b), row.expected) << row.a << " " << row.b << " " << row.joint;
        // Asked from both sides, because the answer must not depend on whose joint list is
        // searched.
        EXPECT_EQ(b->ShouldCollide(a), row.expected) << row.a << " " << row.b << " " << row.joint;
        // The joint is destroyed before the world, being declared later. Emptying the lists keeps
        // the world's teardown from following edges into a dead object.
        a->m_jointList = nullptr;
        b->m_jointList = nullptr;
    }
}

TEST(Physics2DBody, VelocityAndForceOperations)
{
    TestWorld world;
    b2Body* fixed = world.Body(b2_staticBody);
    fixed->SetLinearVelocity(b2Vec2(1.0f, 0.0f));
    fixed->SetAngularVelocity(1.0f);
    EXPECT_EQ(fixed->m_linearVelocity, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(fixed->m_angularVelocity, 0.0f);

    b2Body* body = world.Body(b2_dynamicBody, b2Vec2(1.0f, 1.0f));
    // With extents of 1 to each side the box covers 4 square units, and a density of 0.25 makes
    // the mass exactly 1. Impulse and velocity change are then the same number.
    TestWorld::Attach(body, test::Box(1.0f, 1.0f), 0.25f);
    ASSERT_EQ(body->GetMass(), 1.0f);
    body->SetAwake(false);
    // Setting a zero velocity does not wake a sleeping body, but a nonzero one does.
    body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    EXPECT_FALSE(body->IsAwake());
    body->SetLinearVelocity(b2Vec2(2.0f, 0.0f));
    EXPECT_TRUE(body->IsAwake());

    body->SetAwake(false);
    body->SetAngularVelocity(1.5f);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(body->m_angularVelocity, 1.5f);
    body->SetFixedRotation(true);
    body->SetAngularVelocity(2.5f);
    EXPECT_EQ(body->m_angularVelocity, 0.0f);
    // Rotation has to be free again, or the torque and spin checks below would have no inertia to
    // work with.
    body->SetFixedRotation(false);

    // Sleeping also clears force and torque, so the sums below start from zero.
    body->SetAwake(false);
    body->ApplyForce(b2Vec2(0.0f, 3.0f), b2Vec2(2.0f, 1.0f));
    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(body->m_force, b2Vec2(0.0f, 3.0f));
    // The arm from the centre (1, 1) to the point (2, 1) is (1, 0), so the torque is 1 * 3 - 0 * 0
    // = 3. ApplyTorque then adds to it: 3 - 1 = 2.
    EXPECT_EQ(body->m_torque, 3.0f);
    body->ApplyTorque(-1.0f);
    EXPECT_EQ(body->m_torque, 2.0f);

    body->SetAwake(false);
    const float invI = body->m_invI;
    body->ApplyLinearImpulse(b2Vec2(0.0f, 2.0f), b2Vec2(0.0f, 1.0f));
    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(body->m_linearVelocity, b2Vec2(0.0f, 2.0f));
    // The impulse acts at (0, 1), one unit left of the centre, so its angular part is -1 * 2 = -2,
    // scaled by the inverse inertia.
    EXPECT_FLOAT_EQ(body->m_angularVelocity, invI * -2.0f);
}

TEST(Physics2DBody, TransformAndAdvance)
{
    TestWorld world;
    b2Body* body = world.Body(b2_dynamicBody);
    b2Fixture* fixture = TestWorld::Attach(body, test::Circle(0.5f, b2Vec2(1.0f, 0.0f)), 1.0f);
    // The circle's centre (1, 0) turns to (0, 1), which puts the centre of mass at (2, 4).
    body->SetTransform(b2Vec2(2.0f, 3.0f), b2_pi / 2.0f);
    EXPECT_NEAR(body->m_sweep.c.x, 2.0f, 1e-6f);
    EXPECT_NEAR(body->m_sweep.c.y, 4.0f, 1e-6f);
    EXPECT_EQ(body->m_sweep.c0, body->m_sweep.c);
    // The proxy box fits the circle tightly, with no margin: 2 - 0.5 on the left and 4 + 0.5 at
    // the top.
    const b2AABB& box = fixture->GetProxies()[0].aabb;
    EXPECT_NEAR(box.lowerBound.x, 1.5f, 1e-5f);
    EXPECT_NEAR(box.upperBound.y, 4.5f, 1e-5f);

    // Sets the far end of the sweep by hand. The near end is still at (2, 4) with a quarter turn,
    // so halfway is (3, 4) with an eighth of a turn.
    body->m_sweep.c.Set(4.0f, 4.0f);
    body->m_sweep.a = 0.0f;
    body->Advance(0.5f);
    EXPECT_NEAR(body->m_sweep.c.x, 3.0f, 1e-6f);
    EXPECT_NEAR(body->m_sweep.a, b2_pi / 4.0f, 1e-6f);
    EXPECT_EQ(body->m_sweep.alpha0, 0.5f);
    // The body position follows from the advanced sweep: the centre minus the local centre (1, 0)
    // turned by 45 degrees, so x is about 3 - 0.707.
    EXPECT_NEAR(body->GetPosition().x - 3.0f, -std::cos(b2_pi / 4.0f), 1e-5f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
