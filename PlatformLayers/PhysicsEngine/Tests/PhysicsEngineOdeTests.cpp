/*
 * Runs the same two scenes, a bouncing ball and a sliding box, through the layer and through ODE,
 * and compares the outcomes with each other and with closed formulas. OdeWorld owns the ODE side:
 * a body is added once, then each step() collides, solves and discards the contacts. The tests
 * advance both engines in lockstep, one step() each per loop pass, so positions can be compared at
 * equal simulated times.
 */
#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

#include <gtest/gtest.h>

#include <ode/ode.h>

#include <algorithm>
#include <cmath>

#include "PlatformLayers/PhysicsEngine/Tests/PhysicsEngineTestSupport.h"

namespace MORIX_TEST_LOCAL
{
using namespace physx;
using namespace physx_test;

constexpr float kDt = 1.0f / 60.0f;

// ODE, an engine of its own, on the same scene: a ground plane and one body, the same step,
// Coulomb friction and restitution with the same bounce threshold.
struct OdeWorld
{
    // The plane has normal +y and offset 0, so its surface is y = 0, level with the top of the
    // layer's ground box (centre -1, half height 1).
    OdeWorld(double friction, double restitution) : mu(friction), bounce(restitution)
    {
        dInitODE();
        world = dWorldCreate();
        space = dHashSpaceCreate(nullptr);
        contacts = dJointGroupCreate(0);
        dWorldSetGravity(world, 0, -9.81, 0);
        dCreatePlane(space, 0, 1, 0, 0);
    }
    // Destroying the space also destroys the geoms in it, and destroying the world its bodies, so
    // neither is freed singly. dCloseODE must come last.
    ~OdeWorld()
    {
        dJointGroupDestroy(contacts);
        dSpaceDestroy(space);
        dWorldDestroy(world);
        dCloseODE();
    }
    dBodyID addSphere(double radius, double x, double y, double z)
    {
        body = dBodyCreate(world);
        dMass mass;
        dMassSetSphereTotal(&mass, 1.0, radius);
        dBodySetMass(body, &mass);
        dBodySetPosition(body, x, y, z);
        dGeomSetBody(dCreateSphere(space, radius), body);
        return body;
    }
    // ODE takes full side lengths while PxBoxGeometry takes half extents, hence the doubling: half
    // 0.5 gives a unit cube.
    dBodyID addBox(double half, double x, double y, double z)
    {
        body = dBodyCreate(world);
        dMass mass;
        dMassSetBoxTotal(&mass, 1.0, 2 * half, 2 * half, 2 * half);
        dBodySetMass(body, &mass);
        dBodySetPosition(body, x, y, z);
        dGeomSetBody(dCreateBox(space, 2 * half, 2 * half, 2 * half), body);
        return body;
    }
    // Called by dSpaceCollide for each pair of geoms that may touch; turns up to four contact
    // points into joints for the coming dWorldStep.
    static void Near(void* data, dGeomID a, dGeomID b)
    {
        auto& self = *static_cast<OdeWorld*>(data);
        dContact contact[4];
        const int n = dCollide(a, b, 4, &contact[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i)
        {
            // With dContactApprox1 the friction limit is mu times the normal force; without it mu
            // would be a fixed force and the stopping distance would not follow Coulomb's law.
            contact[i].surface.mode = dContactApprox1 | dContactBounce;
            contact[i].surface.mu = self.mu;
            contact[i].surface.bounce = self.bounce;
            contact[i].surface.bounce_vel = 2.0;
            // The plane has no body, so dGeomGetBody gives null for it and the joint ties the
            // moving body to the fixed world.
            dJointAttach(dJointCreateContact(self.world, self.contacts, &contact[i]), dGeomGetBody(contact[i].geom.g1),
                         dGeomGetBody(contact[i].geom.g2));
        }
    }
    void step()
    {
        dSpaceCollide(space, this, &Near);
        dWorldStep(world, kDt);
        // Contact joints hold for one step only; left in the group, they would pile up and act
        // again at stale positions.
        dJointGroupEmpty(contacts);
    }
    double mu, bounce;
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
    dBodyID body = nullptr;
};

// A bouncing ball's apex after its first bounce and a sliding box's stopping distance, the
// layer against ODE.
TEST(PhysicsEngineOde, RestitutionAndFrictionMatchOde)
{
    {
        Engine engine;
        PxMaterial* bouncy = engine.physics->createMaterial(0.5f, 0.5f, 0.8f);
        PxRigidStatic* ground = engine.physics->createRigidStatic(PxTransform(PxVec3(0, -1, 0)));
        ground->createShape(PxBoxGeometry(20, 1, 20), *bouncy);
        engine.scene->addActor(*ground);
        PxRigidDynamic* ball = engine.physics->createRigidDynamic(PxTransform(PxVec3(0, 3, 0)));
        ball->createShape(PxSphereGeometry(0.5f), *bouncy);
        ball->setAngularDamping(0);
        engine.scene->addActor(*ball);
        OdeWorld ode(0.5, 0.8);
        dBodyID peer = ode.addSphere(0.5, 0, 3, 0);
        float apex = 0, peerApex = 0;
        bool bounced = false, peerBounced = false;
        // The fall of 2.5 takes about 43 steps and the apex comes some 34 later, so 150 steps
        // cover it. Later bounces are lower and leave the maximum alone.
        for (int i = 0; i < 150; ++i)
        {
            engine.step();
            ode.step();
            const float vy = ball->getLinearVelocity().y;
            // Heights count only once the ball has moved upwards; otherwise the starting height of
            // 3 would win.
            bounced = bounced || vy > 0;
            if (bounced)
                apex = std::max(apex, ball->getGlobalPose().p.y);
            peerBounced = peerBounced || dBodyGetLinearVel(peer)[1] > 0;
            if (peerBounced)
                peerApex = std::max(peerApex, static_cast<float>(dBodyGetPosition(peer)[1]));
            if (i < 40 && !bounced)
            {
                EXPECT_NEAR(ball->getGlobalPose().p.y, dBodyGetPosition(peer)[1], 1e-3) << "falling, step " << i;
            }
        }
        ASSERT_TRUE(bounced && peerBounced);
        // e² of the drop, less what the discrete step loses. ODE's soft contact keeps about 1 %
        // less of the bounce than Bullet's (1.582 against 1.597 of 1.6).
        EXPECT_NEAR(apex - 0.5f, (peerApex - 0.5f), 0.02f * (peerApex - 0.5f));
        EXPECT_NEAR(apex - 0.5f, 0.64f * 2.5f, 0.1f);
    }
    {
        Engine engine;
        PxMaterial* rough = engine.physics->createMaterial(0.4f, 0.4f, 0.0f);
        PxRigidStatic* ground = engine.physics->createRigidStatic(PxTransform(PxVec3(0, -1, 0)));
        ground->createShape(PxBoxGeometry(50, 1, 50), *rough);
        engine.scene->addActor(*ground);
        PxRigidDynamic* box = engine.physics->createRigidDynamic(PxTransform(PxVec3(0, 0.5f, 0)));
        box->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *rough);
        // A unit cube of mass 1 has inertia (1 + 1) / 12 = 1/6 about each axis, matching what
        // dMassSetBoxTotal gives the peer.
        box->setMassSpaceInertiaTensor(PxVec3(1.0f / 6, 1.0f / 6, 1.0f / 6));
        box->setAngularDamping(0);
        engine.scene->addActor(*box);
        OdeWorld ode(0.4, 0.0);
        dBodyID peer = ode.addBox(0.5, 0, 0.5, 0);
        // Lets both boxes settle into resting contact before the push.
        for (int i = 0; i < 10; ++i)
        {
            engine.step();
            ode.step();
        }
        box->setLinearVelocity(PxVec3(5, 0, 0));
        dBodySetLinearVel(peer, 5, 0, 0);
        for (int i = 0; i < 150; ++i)
        {
            engine.step();
            ode.step();
        }
        // v² / (2 µ g) = 25 / 7.848, about 3.19, reached after some 76 of the 150 steps.
        const float expected = 25.0f / (2 * 0.4f * 9.81f);
        const float travelled = box->getGlobalPose().p.x, peerTravelled = static_cast<float>(dBodyGetPosition(peer)[0]);
        EXPECT_NEAR(travelled, peerTravelled, 1e-3f * expected);
        EXPECT_NEAR(travelled, expected, 0.1f * expected);
    }
}

} // namespace MORIX_TEST_LOCAL
