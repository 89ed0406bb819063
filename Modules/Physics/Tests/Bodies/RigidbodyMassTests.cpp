// A body's mass properties against an independent NumPy model: mass, centre of mass and the
// inertia tensor of compound boxes, spheres and capsules from the analytic formulas; trigger
// shapes left out; script values surviving collider changes; the mass limits.
#include "Modules/Physics/Bodies/Rigidbody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/CapsuleCollider.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ColliderTest;

std::vector<double> RunReference(const char* mode, const std::string& input)
{
    test::TempFolder folder;
    const std::string path = folder.WriteFile("input", input);
    std::string command = "/usr/bin/python3 " MORIX_RIGIDBODY_REFERENCE_SCRIPT " ";
    command.append(mode).append(" ").append(path);
    std::istringstream output(test::CommandOutput(command));
    std::vector<double> values;
    double value = 0.0;
    while (output >> value)
        values.push_back(value);
    return values;
}

// The reference's description of the body's shapes, read from the engine's shapes (their
// geometry and pose on the actor): the rule under test is how the body turns them into mass.
std::string DescribeShapes(const Rigidbody& body, const char* extra = "")
{
    std::ostringstream text;
    text.precision(9);
    text << "mass " << body.GetStoredMass() << "\n" << extra;
    physx::PxRigidDynamic* actor = body.GetActor();
    std::vector<physx::PxShape*> shapes(actor->getNbShapes());
    actor->getShapes(shapes.data(), static_cast<physx::PxU32>(shapes.size()), 0);
    for (physx::PxShape* shape : shapes)
    {
        if (shape->getFlags().isSet(physx::PxShapeFlag::eTRIGGER_SHAPE))
        {
            text << "trigger\n";
            continue;
        }
        const physx::PxTransform pose = shape->getLocalPose();
        std::ostringstream where;
        where.precision(9);
        where << pose.p.x << " " << pose.p.y << " " << pose.p.z << " " << pose.q.x << " " << pose.q.y << " " << pose.q.z << " " << pose.q.w;
        physx::PxBoxGeometry box;
        physx::PxSphereGeometry sphere;
        physx::PxCapsuleGeometry capsule;
        if (shape->getBoxGeometry(box))
            text << "box " << where.str() << " " << box.halfExtents.x << " " << box.halfExtents.y << " " << box.halfExtents.z << "\n";
        else if (shape->getSphereGeometry(sphere))
            text << "sphere " << where.str() << " " << sphere.radius << "\n";
        else if (shape->getCapsuleGeometry(capsule))
            text << "capsule " << where.str() << " " << capsule.radius << " " << capsule.halfHeight << "\n";
    }
    return text.str();
}

// The actor's tensor in the body's frame: R diag(I) Rᵀ with R the principal axes' rotation.
void ActorTensor(const physx::PxRigidDynamic& actor, double out[9])
{
    const physx::PxQuat q = actor.getCMassLocalPose().q;
    const physx::PxVec3 d = actor.getMassSpaceInertiaTensor();
    const physx::PxVec3 rotated[3] = {q.rotate(physx::PxVec3(1, 0, 0)), q.rotate(physx::PxVec3(0, 1, 0)), q.rotate(physx::PxVec3(0, 0, 1))};
    const double axes[3][3] = {{rotated[0].x, rotated[0].y, rotated[0].z}, {rotated[1].x, rotated[1].y, rotated[1].z}, {rotated[2].x, rotated[2].y, rotated[2].z}};
    const double diagonal[3] = {d.x, d.y, d.z};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += diagonal[k] * axes[k][i] * axes[k][j];
            out[i * 3 + j] = sum;
        }
}

void ExpectMatchesReference(const Rigidbody& body, const std::vector<double>& expected)
{
    ASSERT_EQ(expected.size(), 13u);
    const physx::PxRigidDynamic& actor = *body.GetActor();
    const double scale = std::fabs(expected[4]) + std::fabs(expected[8]) + std::fabs(expected[12]);
    EXPECT_NEAR(actor.getMass(), expected[0], 1e-5 * expected[0]);
    const physx::PxVec3 centre = actor.getCMassLocalPose().p;
    EXPECT_NEAR(centre.x, expected[1], 1e-5);
    EXPECT_NEAR(centre.y, expected[2], 1e-5);
    EXPECT_NEAR(centre.z, expected[3], 1e-5);
    double tensor[9];
    ActorTensor(actor, tensor);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(tensor[i], expected[4 + i], 1e-5 * scale) << "entry " << i;
}

struct Part
{
    enum Kind
    {
        Box,
        Sphere,
        Capsule
    } kind;
    Vector3f position;
    Quaternionf rotation;
    Vector3f size; // box size; sphere radius in x; capsule radius, height, direction
    bool trigger = false;
};

// Bodies of several colliders on children placed and turned: the body's mass spread by volume,
// the centre of mass and the tensor about it, triggers left out.
TEST_F(ColliderTest, CompoundMassPropertiesMatchTheReference)
{
    const Quaternionf turn(0.18301270f, 0.18301270f, 0.68301270f, 0.68301270f);
    struct Row
    {
        const char* name;
        float mass;
        std::vector<Part> parts;
    };
    const Row rows[] = {
        {"one box", 2.0f, {{Part::Box, {0, 0, 0}, {0, 0, 0, 1}, {2, 1, 4}}}},
        {"box, sphere and capsule",
         3.5f,
         {{Part::Box, {1, 0, 0}, turn, {1, 2, 0.5f}},
          {Part::Sphere, {-1, 2, 0.5f}, {0, 0, 0, 1}, {0.75f, 0, 0}},
          {Part::Capsule, {0, -1, 2}, {0, 0.38268343f, 0, 0.9238795f}, {0.25f, 2.0f, 2}}}},
        {"a trigger left out",
         1.0f,
         {{Part::Sphere, {0, 1, 0}, {0, 0, 0, 1}, {0.5f, 0, 0}},
          {Part::Box, {3, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, true},
          {Part::Capsule, {0, 0, -1}, turn, {0.5f, 3.0f, 0}}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject* top = Node("Body");
        Rigidbody* body = Add<Rigidbody>(*top);
        body->SetMass(row.mass);
        for (const Part& part : row.parts)
        {
            GameObject* child = Node("Part", top);
            Place(*child, part.position, part.rotation, Vector3f(1, 1, 1));
            Collider* collider = nullptr;
            if (part.kind == Part::Box)
            {
                BoxCollider* box = Add<BoxCollider>(*child);
                box->SetSize(part.size);
                collider = box;
            }
            else if (part.kind == Part::Sphere)
            {
                SphereCollider* sphere = Add<SphereCollider>(*child);
                sphere->SetRadius(part.size.x);
                collider = sphere;
            }
            else
            {
                CapsuleCollider* capsule = Add<CapsuleCollider>(*child);
                capsule->SetRadius(part.size.x);
                capsule->SetHeight(part.size.y);
                capsule->SetDirection(static_cast<int32_t>(part.size.z));
                collider = capsule;
            }
            collider->SetIsTrigger(part.trigger);
        }
        ASSERT_EQ(body->GetActor()->getNbShapes(), row.parts.size());
        ExpectMatchesReference(*body, RunReference("mass", DescribeShapes(*body)));
        DestroyObjectImmediate(roots.back());
        roots.pop_back();
    }
}

// Without a simulating shape the centre is the origin, the mass the body's and the tensor
// (1, 1, 1); a kinematic body only takes the mass.
TEST_F(ColliderTest, TriggerOnlyAndKinematicBodiesTakeTheFallbacks)
{
    GameObject* top = Node("Body");
    Rigidbody* body = Add<Rigidbody>(*top);
    GameObject* child = Node("Child", top);
    Place(*child, Vector3f(2, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    SphereCollider* sphere = Add<SphereCollider>(*child);
    ASSERT_GT(body->GetCenterOfMass().x, 1.0f);
    sphere->SetIsTrigger(true);
    body->SetMass(4.0f);
    EXPECT_EQ(RunReference("mass", DescribeShapes(*body)), std::vector<double>{}) << "the reference sees no volume either";
    EXPECT_EQ(body->GetCenterOfMass(), Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(body->GetMass(), 4.0f);
    EXPECT_EQ(body->GetInertiaTensor(), Vector3f(1, 1, 1));

    sphere->SetIsTrigger(false);
    ASSERT_GT(body->GetCenterOfMass().x, 1.0f);
    const Vector3f centre = body->GetCenterOfMass();
    const Vector3f tensor = body->GetInertiaTensor();
    body->SetIsKinematic(true);
    body->SetMass(6.0f);
    body->UpdateMassDistribution();
    EXPECT_FLOAT_EQ(body->GetMass(), 6.0f);
    EXPECT_EQ(body->GetCenterOfMass(), centre);
    EXPECT_EQ(body->GetInertiaTensor(), tensor) << "a kinematic body keeps its tensor";
}

// A script's centre of mass survives collider changes (the tensor taken about it); a script's
// tensor and its rotation survive them too; the resets return to the computed values.
TEST_F(ColliderTest, ScriptMassPropertiesSurviveColliderChanges)
{
    GameObject* top = Node("Body");
    Rigidbody* body = Add<Rigidbody>(*top);
    body->SetMass(2.0f);
    BoxCollider* box = Add<BoxCollider>(*top);
    box->SetSize(Vector3f(1, 2, 3));
    body->SetCenterOfMass(Vector3f(0.5f, -0.25f, 1.0f));
    EXPECT_FALSE(body->HasAutomaticCenterOfMass());
    GameObject* child = Node("Child", top);
    Place(*child, Vector3f(0, 3, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    SphereCollider* sphere = Add<SphereCollider>(*child);
    box->SetSize(Vector3f(2, 2, 2));
    ExpectMatchesReference(*body, RunReference("mass", DescribeShapes(*body, "centre 0.5 -0.25 1.0\n")));
    body->ResetCenterOfMass();
    ExpectMatchesReference(*body, RunReference("mass", DescribeShapes(*body)));

    const Quaternionf rotation(0.0f, 0.0f, 0.38268343f, 0.9238795f);
    body->SetInertiaTensor(Vector3f(5, 6, 7));
    body->SetInertiaTensorRotation(rotation);
    EXPECT_FALSE(body->HasAutomaticInertiaTensor());
    sphere->SetRadius(1.5f);
    box->SetSize(Vector3f(1, 1, 1));
    EXPECT_EQ(body->GetInertiaTensor(), Vector3f(5, 6, 7));
    const Quaternionf kept = body->GetInertiaTensorRotation();
    EXPECT_NEAR(std::fabs(kept.z), rotation.z, 1e-6f);
    EXPECT_NEAR(std::fabs(kept.w), rotation.w, 1e-6f);
    // The centre is still computed from the shapes.
    const std::vector<double> expected = RunReference("mass", DescribeShapes(*body));
    ASSERT_EQ(expected.size(), 13u);
    EXPECT_NEAR(body->GetCenterOfMass().y, expected[2], 1e-5);
    body->ResetInertiaTensor();
    ExpectMatchesReference(*body, expected);

    // A refused tensor still clears the automatic flag.
    body->SetInertiaTensor(Vector3f(1, 0, 1));
    EXPECT_FALSE(body->HasAutomaticInertiaTensor());
    ExpectMatchesReference(*body, expected);
}

// Every mass setter keeps the mass within [1e-7, 1e9], NaN counting as too small; the density
// changes the actor's mass only until the next update.
TEST_F(ColliderTest, MassIsClampedAndDensityLastsUntilTheNextUpdate)
{
    GameObject* top = Node("Body");
    Rigidbody* body = Add<Rigidbody>(*top);
    BoxCollider* box = Add<BoxCollider>(*top);
    box->SetSize(Vector3f(2, 2, 2));
    struct Row
    {
        float set;
        float stored;
    };
    const Row rows[] = {{0.0f, 1e-7f}, {2e9f, 1e9f}, {-5.0f, 1e-7f}, {std::numeric_limits<float>::quiet_NaN(), 1e-7f}, {7.5f, 7.5f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.set);
        body->SetMass(row.set);
        EXPECT_EQ(body->GetStoredMass(), row.stored);
        EXPECT_FLOAT_EQ(body->GetMass(), row.stored);
    }
    body->SetDensity(2.0f);
    EXPECT_FLOAT_EQ(body->GetMass(), 16.0f) << "8 cubic units at density 2";
    EXPECT_EQ(body->GetStoredMass(), 7.5f);
    body->UpdateMassDistribution();
    EXPECT_FLOAT_EQ(body->GetMass(), 7.5f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
