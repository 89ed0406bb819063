// The contact solver on one contact at a time: warm starting, the restitution threshold, the
// block solver's fallback, friction with a tangent speed, and the two position passes on circle
// and face contacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Modules/Physics2D/Solver/Dynamics/ContactSolver.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/TestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::TestWorld;

// A static ground (island index 0) and one dynamic body (index 1) touching it, with the one
// contact between them and the solver's arrays filled from the bodies.
struct OneContact
{
    explicit OneContact(const b2Shape& shape, b2Vec2 position, b2Vec2 velocity = b2Vec2(0.0f, 0.0f))
    {
        ground = world.Body(b2_staticBody);
        TestWorld::Attach(ground, test::Box(5.0f, 0.5f, b2Vec2(0.0f, -0.5f)));
        body = world.Body(b2_dynamicBody, position);
        TestWorld::Attach(body, shape);
        body->SetLinearVelocity(velocity);
        world.FindNewContacts();
        world.Collide();
        contact = world->GetContactList();
        ground->m_islandIndex = 0;
        body->m_islandIndex = 1;
        Load();
    }

    void Load()
    {
        b2Body* bodies[2] = {ground, body};
        for (int32_t i = 0; i < 2; ++i)
        {
            positions[i].c = bodies[i]->m_sweep.c;
            positions[i].a = bodies[i]->m_sweep.a;
            velocities[i].v = bodies[i]->m_linearVelocity;
            velocities[i].w = bodies[i]->m_angularVelocity;
        }
    }

    b2ContactSolverDef Def(bool warmStarting = true, float dtRatio = 1.0f)
    {
        b2ContactSolverDef def;
        def.step = b2TimeStep{1.0f / 60.0f, 60.0f, dtRatio, 8, 3, warmStarting};
        def.contacts = &contact;
        def.count = 1;
        def.positions = positions;
        def.velocities = velocities;
        def.allocator = &world->m_stackAllocator;
        return def;
    }

    TestWorld world;
    b2Body* ground = nullptr;
    b2Body* body = nullptr;
    b2Contact* contact = nullptr;
    b2Position positions[2]{};
    b2Velocity velocities[2]{};
};

TEST(Physics2DContactSolver, WarmStartingScalesTheStoredImpulses)
{
    struct Row
    {
        bool warmStarting;
        float dtRatio;
        float expectedScale;
    };
    const Row rows[] = {{false, 1.0f, 0.0f}, {false, 0.5f, 0.0f}, {true, 1.0f, 1.0f}, {true, 0.5f, 0.5f}};
    for (const Row& row : rows)
    {
        OneContact scene(test::Box(0.5f, 0.5f), b2Vec2(0.0f, 0.49f));
        ASSERT_NE(scene.contact, nullptr);
        b2Manifold* manifold = scene.contact->GetManifold();
        ASSERT_EQ(manifold->pointCount, 2);
        manifold->points[0].normalImpulse = 2.0f;
        manifold->points[0].tangentImpulse = 0.4f;
        manifold->points[1].normalImpulse = 3.0f;
        manifold->points[1].tangentImpulse = -0.6f;

        b2ContactSolverDef def = scene.Def(row.warmStarting, row.dtRatio);
        b2ContactSolver solver(&def);
        const b2ContactVelocityConstraint& vc = solver.m_velocityConstraints[0];
        EXPECT_FLOAT_EQ(vc.points[0].normalImpulse, 2.0f * row.expectedScale);
        EXPECT_FLOAT_EQ(vc.points[0].tangentImpulse, 0.4f * row.expectedScale);
        EXPECT_FLOAT_EQ(vc.points[1].normalImpulse, 3.0f * row.expectedScale);
        EXPECT_FLOAT_EQ(vc.points[1].tangentImpulse, -0.6f * row.expectedScale);

        // The warm start applies exactly the scaled impulses to the dynamic body.
        solver.InitializeVelocityConstraints();
        solver.WarmStart();
        const float invMass = scene.body->m_invMass;
        const b2Vec2 n = vc.normal;
        const b2Vec2 t = b2Cross(n, 1.0f);
        const b2Vec2 P = (5.0f * row.expectedScale) * n + (-0.2f * row.expectedScale) * t;
        const float sign = scene.contact->m_fixtureA->m_body == scene.body ? -1.0f : 1.0f;
        EXPECT_NEAR(scene.velocities[1].v.x, sign * invMass * P.x, 1e-5f);
        EXPECT_NEAR(scene.velocities[1].v.y, sign * invMass * P.y, 1e-5f);
        EXPECT_EQ(scene.velocities[0].v.x, 0.0f);
        EXPECT_EQ(scene.velocities[0].w, 0.0f);
    }
}

TEST(Physics2DContactSolver, RestitutionOnlyAboveTheVelocityThreshold)
{
    // A circle meets the ground head-on, so the relative normal speed is its own velocity.
    struct Row
    {
        float approach;
        float expectedBias;
    };
    const Row rows[] = {
        {0.5f, 0.0f},
        {b2_velocityThreshold, 0.0f},
        {1.01f, 0.5f * 1.01f},
        {4.0f, 2.0f},
    };
    for (const Row& row : rows)
    {
        OneContact scene(test::Circle(0.5f), b2Vec2(0.0f, 0.499f), b2Vec2(0.0f, -row.approach));
        ASSERT_NE(scene.contact, nullptr);
        scene.contact->SetRestitution(0.5f);
        b2ContactSolverDef def = scene.Def();
        b2ContactSolver solver(&def);
        solver.InitializeVelocityConstraints();
        const b2ContactVelocityConstraint& vc = solver.m_velocityConstraints[0];
        ASSERT_EQ(vc.pointCount, 1);
        EXPECT_NEAR(vc.points[0].velocityBias, row.expectedBias, 1e-6f) << row.approach;

        // Solved, the body leaves at the bias (or stops when there is none).
        for (int32_t i = 0; i < 8; ++i)
            solver.SolveVelocityConstraints();
        const float separating = scene.contact->m_fixtureA->m_body == scene.body ? -scene.velocities[1].v.y : scene.velocities[1].v.y;
        EXPECT_NEAR(separating, row.expectedBias, 1e-5f) << row.approach;
    }
}

TEST(Physics2DContactSolver, NearlyParallelPointsAreSolvedAsOne)
{
    struct Row
    {
        float pointSpacing;
        int32_t expectedPoints;
    };
    // A box of half-width 0.5: its two points one unit apart; then moved together.
    const Row rows[] = {{-1.0f, 2}, {1e-4f, 1}, {0.0f, 1}};
    for (const Row& row : rows)
    {
        OneContact scene(test::Box(0.5f, 0.5f), b2Vec2(0.0f, 0.49f), b2Vec2(0.0f, -1.0f));
        ASSERT_NE(scene.contact, nullptr);
        b2Manifold* manifold = scene.contact->GetManifold();
        ASSERT_EQ(manifold->pointCount, 2);
        scene.contact->SetFriction(0.0f);
        if (row.pointSpacing >= 0.0f)
            manifold->points[1].localPoint = manifold->points[0].localPoint + b2Vec2(row.pointSpacing, 0.0f);
        b2ContactSolverDef def = scene.Def(false);
        b2ContactSolver solver(&def);
        solver.InitializeVelocityConstraints();
        const b2ContactVelocityConstraint& vc = solver.m_velocityConstraints[0];
        EXPECT_EQ(vc.pointCount, row.expectedPoints) << row.pointSpacing;
        for (int32_t i = 0; i < 8; ++i)
            solver.SolveVelocityConstraints();
        // Either way the approach stops at the solved points and no normal impulse pulls.
        const b2Velocity& velA = scene.velocities[vc.indexA];
        const b2Velocity& velB = scene.velocities[vc.indexB];
        for (int32_t j = 0; j < vc.pointCount; ++j)
        {
            const b2VelocityConstraintPoint& p = vc.points[j];
            const float vn = b2Dot(velB.v + b2Cross(velB.w, p.rB) - velA.v - b2Cross(velA.w, p.rA), vc.normal);
            EXPECT_NEAR(vn, 0.0f, 1e-4f) << row.pointSpacing;
            EXPECT_GE(p.normalImpulse, 0.0f);
        }
        if (row.expectedPoints == 2)
        {
            // The block solver shares the load evenly between two symmetric points and stops
            // the whole body.
            EXPECT_NEAR(vc.points[0].normalImpulse, vc.points[1].normalImpulse, 1e-5f);
            EXPECT_NEAR(vc.points[0].normalImpulse + vc.points[1].normalImpulse, scene.body->m_mass * 1.0f, 1e-4f);
        }
        else
        {
            // One point from rest: its effective mass times the approach speed.
            EXPECT_NEAR(vc.points[0].normalImpulse, vc.points[0].normalMass * 1.0f, 1e-5f);
            EXPECT_EQ(vc.points[1].normalImpulse, 0.0f);
        }

        solver.StoreImpulses();
        EXPECT_EQ(manifold->points[0].normalImpulse, vc.points[0].normalImpulse);
    }
}

TEST(Physics2DContactSolver, FrictionIsClampedAndFollowsTheTangentSpeed)
{
    struct Row
    {
        float friction;
        float tangentSpeed;
        float slide;
    };
    // A box pressed into the ground at 1 unit/s: with ample friction the relative tangential
    // velocity goes to the tangent speed; with little friction it is bounded by friction × normal.
    const Row rows[] = {{10.0f, 0.0f, 3.0f}, {10.0f, 1.5f, 0.0f}, {10.0f, -2.0f, 1.0f}, {0.1f, 0.0f, 3.0f}};
    for (const Row& row : rows)
    {
        OneContact scene(test::Box(0.5f, 0.5f), b2Vec2(0.0f, 0.49f), b2Vec2(row.slide, -1.0f));
        ASSERT_NE(scene.contact, nullptr);
        scene.contact->SetFriction(row.friction);
        scene.contact->SetTangentSpeed(row.tangentSpeed);
        b2ContactSolverDef def = scene.Def(false);
        b2ContactSolver solver(&def);
        solver.InitializeVelocityConstraints();
        for (int32_t i = 0; i < 20; ++i)
            solver.SolveVelocityConstraints();
        const b2ContactVelocityConstraint& vc = solver.m_velocityConstraints[0];
        const b2Vec2 t = b2Cross(vc.normal, 1.0f);
        // Relative tangential velocity of B against A along t at the first point.
        const b2Velocity& velA = scene.velocities[vc.indexA];
        const b2Velocity& velB = scene.velocities[vc.indexB];
        const float vt = b2Dot(velB.v + b2Cross(velB.w, vc.points[0].rB) - velA.v - b2Cross(velA.w, vc.points[0].rA), t);
        float normalTotal = 0.0f;
        float tangentTotal = 0.0f;
        for (int32_t j = 0; j < vc.pointCount; ++j)
        {
            normalTotal += vc.points[j].normalImpulse;
            tangentTotal += vc.points[j].tangentImpulse;
            EXPECT_LE(std::fabs(vc.points[j].tangentImpulse), row.friction * vc.points[j].normalImpulse + 1e-6f);
        }
        if (row.friction > 1.0f)
        {
            EXPECT_NEAR(vt, row.tangentSpeed, 1e-4f) << row.tangentSpeed;
        }
        else
        {
            // Sliding on: the friction impulse is at its bound and the body keeps most of its speed.
            EXPECT_NEAR(std::fabs(tangentTotal), row.friction * normalTotal, 1e-5f);
            EXPECT_NEAR(std::fabs(scene.velocities[1].v.x), row.slide - row.friction * normalTotal * scene.body->m_invMass, 1e-4f);
        }
    }
}

TEST(Physics2DContactSolver, PositionPassCorrectsOnlyBeyondTheSlop)
{
    // A circle of radius 0.5 above a static circle of radius 0.5: the separation is the gap.
    struct Row
    {
        float separation;
        bool toi;
        bool expectedConverged;
        bool expectedMoved;
    };
    const Row rows[] = {
        {-0.004f, false, true, false}, {-0.005f, false, true, false}, {-0.006f, false, true, true}, {-0.014f, false, true, true},
        {-0.016f, false, false, true}, {-0.007f, true, true, true},   {-0.008f, true, false, true},
    };
    for (const Row& row : rows)
    {
        TestWorld world;
        b2Body* ground = world.Body(b2_staticBody);
        TestWorld::Attach(ground, test::Circle(0.5f));
        b2Body* ball = world.Body(b2_dynamicBody, b2Vec2(0.0f, 1.0f + row.separation));
        TestWorld::Attach(ball, test::Circle(0.5f));
        world.FindNewContacts();
        world.Collide();
        b2Contact* contact = world->GetContactList();
        ASSERT_NE(contact, nullptr);
        ground->m_islandIndex = 0;
        ball->m_islandIndex = 1;
        b2Position positions[2] = {{ground->m_sweep.c, 0.0f}, {ball->m_sweep.c, 0.0f}};
        b2Velocity velocities[2]{};
        b2ContactSolverDef def{
            b2TimeStep{1.0f / 60.0f, 60.0f, 1.0f, 8, 3, true}, &contact, 1, positions, velocities, &world->m_stackAllocator};
        b2ContactSolver solver(&def);
        const bool converged = row.toi ? solver.SolveTOIPositionConstraints(0, 1) : solver.SolvePositionConstraints();
        EXPECT_EQ(converged, row.expectedConverged) << row.separation;
        const float moved = positions[1].c.y - ball->m_sweep.c.y;
        if (!row.expectedMoved)
        {
            EXPECT_EQ(moved, 0.0f) << row.separation;
            continue;
        }
        // C = factor·(separation + slop), all of it taken by the ball (the ground has no mass).
        const float factor = row.toi ? b2_toiBaumgarte : b2_baumgarte;
        const float expected = b2Min(-factor * (row.separation + b2_linearSlop), b2_maxLinearCorrection);
        EXPECT_NEAR(moved, expected, 2e-6f) << row.separation;
        EXPECT_EQ(positions[0].c.y, 0.0f);
    }
}

TEST(Physics2DContactSolver, PositionPassOnAFaceContactMovesTheBoxAsOnePointImpulseDoes)
{
    // A unit box turned 0.3 rad with its lowest corner 0.03 into a static ground: one clipped
    // point. Made first, the box is fixture A and the ground's face the reference (faceB), else
    // the other way round (faceA); either way one pass pushes the box by the impulse of that one
    // point, worked out here in double precision from the corner's geometry.
    struct Row
    {
        bool boxFirst;
        bool toi;
        b2Manifold::Type expectedType;
    };
    const Row rows[] = {{false, false, b2Manifold::e_faceA},
                        {true, false, b2Manifold::e_faceB},
                        {false, true, b2Manifold::e_faceA},
                        {true, true, b2Manifold::e_faceB}};
    const double angle = 0.3, s = std::sin(angle), c = std::cos(angle);
    const double depth = 0.03;
    for (const Row& row : rows)
    {
        TestWorld world(b2Vec2(0.0f, 0.0f));
        const b2Vec2 center(0.0f, float(0.5 * (s + c) - depth));
        b2Body* box = nullptr;
        b2Body* ground = nullptr;
        if (row.boxFirst)
            box = world.Body(b2_dynamicBody, center);
        ground = world.Body(b2_staticBody);
        if (row.boxFirst)
            TestWorld::Attach(box, test::Box(0.5f, 0.5f, b2Vec2(0.0f, 0.0f), float(angle)));
        TestWorld::Attach(ground, test::Box(5.0f, 0.5f, b2Vec2(0.0f, -0.5f)));
        if (!row.boxFirst)
        {
            box = world.Body(b2_dynamicBody, center);
            TestWorld::Attach(box, test::Box(0.5f, 0.5f, b2Vec2(0.0f, 0.0f), float(angle)));
        }
        world.FindNewContacts();
        world.Collide();
        b2Contact* contact = world->GetContactList();
        ASSERT_NE(contact, nullptr);
        ASSERT_EQ(contact->GetManifold()->type, row.expectedType) << row.boxFirst;
        ASSERT_EQ(contact->GetManifold()->pointCount, 1);
        const int32_t boxIndex = contact->GetFixtureA()->GetBody() == box ? 0 : 1;
        box->m_islandIndex = boxIndex;
        ground->m_islandIndex = 1 - boxIndex;
        b2Position positions[2];
        positions[boxIndex] = {box->m_sweep.c, 0.0f};
        positions[1 - boxIndex] = {ground->m_sweep.c, 0.0f};
        b2Velocity velocities[2]{};
        b2ContactSolverDef def{
            b2TimeStep{1.0f / 60.0f, 60.0f, 1.0f, 8, 3, true}, &contact, 1, positions, velocities, &world->m_stackAllocator};
        b2ContactSolver solver(&def);
        const bool converged = row.toi ? solver.SolveTOIPositionConstraints(0, 1) : solver.SolvePositionConstraints();
        EXPECT_FALSE(converged);

        // The deep corner (-0.5, -0.5) turned by the angle, from the box's centre; the ground's
        // normal is +y, the two skins 0.01 each, the box's mass 1 and inverse inertia 6.
        const double rx = 0.5 * (s - c);
        const double separation = -depth - 2.0 * double(b2_polygonRadius);
        const double factor = row.toi ? double(b2_toiBaumgarte) : double(b2_baumgarte);
        const double C = std::max(std::min(factor * (separation + double(b2_linearSlop)), 0.0), -double(b2_maxLinearCorrection));
        const double impulse = -C / (1.0 + 6.0 * rx * rx);
        EXPECT_NEAR(positions[boxIndex].c.x, 0.0f, 1e-6f) << row.boxFirst << row.toi;
        EXPECT_NEAR(positions[boxIndex].c.y, double(center.y) + impulse, 2e-6) << row.boxFirst << row.toi;
        EXPECT_NEAR(positions[boxIndex].a, 6.0 * impulse * rx, 2e-6) << row.boxFirst << row.toi;
        EXPECT_EQ(positions[1 - boxIndex].c.y, 0.0f);
        EXPECT_EQ(positions[1 - boxIndex].a, 0.0f);
    }
}

TEST(Physics2DContactSolver, TimeOfImpactPassMovesOnlyTheEventsBodies)
{
    // Three circles in a column, each pair overlapping by 0.05: only bodies 0 and 1 carry mass.
    TestWorld world(b2Vec2(0.0f, 0.0f));
    b2Body* bodies[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        bodies[i] = world.Body(b2_dynamicBody, b2Vec2(0.0f, 0.95f * float(i)));
        TestWorld::Attach(bodies[i], test::Circle(0.5f));
        bodies[i]->m_islandIndex = i;
    }
    world.FindNewContacts();
    world.Collide();
    std::vector<b2Contact*> contacts;
    for (b2Contact* c = world->GetContactList(); c != nullptr; c = c->GetNext())
        contacts.push_back(c);
    ASSERT_EQ(contacts.size(), 2u);
    b2Position positions[3];
    b2Velocity velocities[3]{};
    for (int32_t i = 0; i < 3; ++i)
        positions[i] = {bodies[i]->m_sweep.c, 0.0f};
    b2ContactSolverDef def{
        b2TimeStep{1.0f / 60.0f, 60.0f, 1.0f, 8, 20, false}, contacts.data(), 2, positions, velocities, &world->m_stackAllocator};
    {
        b2ContactSolver solver(&def);
        for (int32_t i = 0; i < 20; ++i)
            if (solver.SolveTOIPositionConstraints(0, 1))
                break;
    }
    EXPECT_EQ(positions[2].c.y, bodies[2]->m_sweep.c.y);
    EXPECT_EQ(positions[2].c.x, bodies[2]->m_sweep.c.x);
    EXPECT_LT(positions[0].c.y, 0.0f);
    EXPECT_EQ(world->m_stackAllocator.GetAllocation(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
