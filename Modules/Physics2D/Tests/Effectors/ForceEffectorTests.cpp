// The area, point and surface effectors in the player's frame, each scene against the NumPy model
// of its force law (Fixtures/EffectorModel.py) with the same inputs: one effector and one body,
// the body's solver velocity read after the model's number of frames (1e-5).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/CircleCollider2D.h"
#include "Modules/Physics2D/Effectors/AreaEffector2D.h"
#include "Modules/Physics2D/Effectors/PointEffector2D.h"
#include "Modules/Physics2D/Effectors/SurfaceEffector2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr double kTolerance = 1e-5;

const std::map<std::string, std::vector<double>>& ModelRows()
{
    static const std::map<std::string, std::vector<double>> rows = [] {
        std::map<std::string, std::vector<double>> parsed;
        std::istringstream in(test::CommandOutput("/usr/bin/python3 " MORIX_PHYSICS2D_FIXTURES "/EffectorModel.py 2>&1"));
        std::string line;
        while (std::getline(in, line))
        {
            std::istringstream words(line);
            std::string name;
            words >> name;
            double value;
            while (words >> value)
                parsed[name].push_back(value);
        }
        return parsed;
    }();
    return rows;
}

std::vector<double> ModelRow(const std::string& name)
{
    const auto found = ModelRows().find(name);
    EXPECT_NE(found, ModelRows().end()) << name;
    return found != ModelRows().end() ? found->second : std::vector<double>();
}

Quaternionf ZRotation(float degrees)
{
    const float half = 0.5f * degrees * 0.017453292f;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

class ForceEffectorTest : public test::Physics2DSceneTest
{
protected:
    // A static game object with the effector kind and one collider used by it.
    template<class Kind>
    Kind* Effector(const char* name, const Vector3f& position, const Vector2f& size, bool trigger = true,
                   const Quaternionf& rotation = Quaternionf::identity())
    {
        GameObject* gameObject = MakeGameObject(name, position, rotation);
        BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()));
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        box->SetUsedByEffector(true);
        return static_cast<Kind*>(AddComponent(*gameObject, Kind::GetStaticTypeRecord()));
    }
    // A dynamic unit box without gravity or the rigidbody's own drag.
    Rigidbody2D* Body(const Vector3f& position, float mass, float gravityScale = 0.0f)
    {
        GameObject* gameObject = MakeGameObject("Body", position);
        Rigidbody2D* body = AddRigidbody(*gameObject);
        body->SetMass(mass);
        body->SetGravityScale(gravityScale);
        body->SetAngularDrag(0.0f);
        static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()))->SetSize({1.0f, 1.0f});
        return body;
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            RunFrame();
    }
    static void ExpectVelocity(const Rigidbody2D& body, const std::vector<double>& expected)
    {
        ASSERT_GE(expected.size(), 2u);
        const b2Body& solver = *body.GetBody();
        EXPECT_NEAR(solver.GetLinearVelocity().x, expected[0], kTolerance);
        EXPECT_NEAR(solver.GetLinearVelocity().y, expected[1], kTolerance);
        if (expected.size() > 2)
        {
            EXPECT_NEAR(solver.GetAngularVelocity(), expected[2], kTolerance);
        }
    }
};

TEST_F(ForceEffectorTest, AreaAnglesAreLocalUnlessGlobal)
{
    struct Row
    {
        const char* model;
        bool global;
        float angle;
    };
    for (const Row& row : {Row{"area_rotated", false, 0.0f}, Row{"area_global", true, 30.0f}})
    {
        SCOPED_TRACE(row.model);
        AreaEffector2D* area = Effector<AreaEffector2D>("Area", {0, 0, 0}, {10, 10}, true, ZRotation(90.0f));
        area->SetUseGlobalAngle(row.global);
        area->SetForceAngle(row.angle);
        Rigidbody2D* body = Body({0, 0, 0}, 2.0f);
        Frames(3);
        ExpectVelocity(*body, ModelRow(row.model));
        DestroyObjectImmediate(&area->GetGameObject());
        DestroyObjectImmediate(&body->GetGameObject());
    }
}

TEST_F(ForceEffectorTest, AreaVariationDrawsFromTheEffectorsOwnSequence)
{
    AreaEffector2D* area = Effector<AreaEffector2D>("Area", {0, 0, 0}, {10, 10});
    area->SetForceVariation(4.0f);
    Rigidbody2D* body = Body({0, 0, 0}, 2.0f);
    Frames(4);
    ExpectVelocity(*body, ModelRow("area_variation"));
}

// Three shapes of one body touch the area, a fourth does not: the force acts once, at the centre
// of the three boxes (torque) or at the centre of mass.
TEST_F(ForceEffectorTest, AreaPushesABodyOnceAtItsTouchingShapesOrItsCentre)
{
    struct Row
    {
        const char* model;
        EffectorForceTarget2D target;
    };
    for (const Row& row : {Row{"area_three_shapes", kEffectorForceTargetCollider}, Row{"area_centre", kEffectorForceTargetRigidbody}})
    {
        SCOPED_TRACE(row.model);
        AreaEffector2D* area = Effector<AreaEffector2D>("Area", {1.0f, 0, 0}, {3.2f, 4.0f});
        area->SetUseGlobalAngle(true);
        area->SetForceAngle(90.0f);
        area->SetForceTarget(row.target);
        GameObject* bar = MakeGameObject("Bar", Vector3f(0.0f, 0.0f, 0.0f));
        Rigidbody2D* body = AddRigidbody(*bar);
        body->SetGravityScale(0.0f);
        body->SetAngularDrag(0.0f);
        for (float x : {-3.0f, 0.0f, 1.0f, 2.0f})
        {
            GameObject* part = MakeGameObject("Part", Vector3f(x, 0.0f, 0.0f), Quaternionf::identity(), bar->QueryTransform());
            static_cast<BoxCollider2D*>(AddComponent(*part, BoxCollider2D::GetStaticTypeRecord()))->SetSize({1.0f, 1.0f});
        }
        body->SetMass(2.0f);
        body->SetInertia(0.5f);
        Frames(1);
        ASSERT_EQ(area->GetContacts().size(), 3u);
        Frames(1);
        ExpectVelocity(*body, ModelRow(row.model));
        DestroyObjectImmediate(&area->GetGameObject());
        DestroyObjectImmediate(bar);
    }
}

TEST_F(ForceEffectorTest, AreaDragDividesTheVelocitiesEachStep)
{
    AreaEffector2D* area = Effector<AreaEffector2D>("Area", {0, 0, 0}, {10, 10});
    area->SetForceMagnitude(0.0f);
    area->SetDrag(1.0f);
    area->SetAngularDrag(0.5f);
    Rigidbody2D* body = Body({0, 0, 0}, 2.0f);
    body->SetVelocity(Vector2f(5.0f, 0.0f));
    body->SetAngularVelocity(2.0f * 57.29578f);
    Frames(3);
    ExpectVelocity(*body, ModelRow("area_drag"));
}

// The effector's transform is the source (its collider sits on the ground body), so the body at
// (1 + d, 1) is d away from the source at (1, 1).
TEST_F(ForceEffectorTest, PointFalloffModesAndDistanceScale)
{
    struct Row
    {
        EffectorForceMode2D mode;
        float distance;
        float scale;
        const char* model;
    };
    const Row rows[] = {
        {kEffectorForceModeConstant, 4.0f, 1.0f, "point_0_4_1"},      {kEffectorForceModeInverseLinear, 4.0f, 1.0f, "point_1_4_1"},
        {kEffectorForceModeInverseSquared, 4.0f, 1.0f, "point_2_4_1"}, {kEffectorForceModeInverseSquared, 0.5f, 1.0f, "point_2_0.5_1"},
        {kEffectorForceModeInverseLinear, 4.0f, 0.5f, "point_1_4_0.5"}, {kEffectorForceModeInverseSquared, 4.0f, 2.0f, "point_2_4_2"},
        {static_cast<EffectorForceMode2D>(5), 4.0f, 1.0f, "point_unit"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.model);
        PointEffector2D* point = Effector<PointEffector2D>("Point", {1, 1, 0}, {20, 20});
        point->SetForceMode(row.mode);
        point->SetDistanceScale(row.scale);
        Rigidbody2D* body = Body({1.0f + row.distance, 1.0f, 0.0f}, 1.0f);
        Frames(2);
        ExpectVelocity(*body, ModelRow(row.model));
        DestroyObjectImmediate(&point->GetGameObject());
        DestroyObjectImmediate(&body->GetGameObject());
    }
}

// Source and target at the shapes' box centres: the effector's box sits 2 to the right of its
// transform, the body's box 1 to the right of its origin and 2 from its centre of mass; each row
// is 4 from source to target only when the right points are taken.
TEST_F(ForceEffectorTest, PointSourceAndTargetAtTheShapes)
{
    struct Row
    {
        const char* name;
        EffectorForceSource2D source;
        EffectorForceTarget2D target;
        float bodyX;
    };
    const Row rows[] = {
        {"source at the effector's box", kEffectorForceSourceCollider, kEffectorForceTargetRigidbody, 7.0f},
        {"target at the body's box", kEffectorForceSourceRigidbody, kEffectorForceTargetCollider, 4.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PointEffector2D* point = Effector<PointEffector2D>("Point", {1, 1, 0}, {30, 30});
        static_cast<Collider2D*>(point->GetGameObject().QueryComponent<Collider2D>())->SetOffset({2.0f, 0.0f});
        point->SetForceMode(kEffectorForceModeInverseSquared);
        point->SetForceSource(row.source);
        point->SetForceTarget(row.target);
        Rigidbody2D* body = Body({row.bodyX, 1.0f, 0.0f}, 1.0f);
        if (row.target == kEffectorForceTargetCollider)
        {
            static_cast<Collider2D*>(body->GetGameObject().QueryComponent<Collider2D>())->SetOffset({1.0f, 0.0f});
            body->SetCenterOfMass(Vector2f(-1.0f, 0.0f));
        }
        Frames(2);
        ExpectVelocity(*body, ModelRow("point_2_4_1"));
        DestroyObjectImmediate(&point->GetGameObject());
        DestroyObjectImmediate(&body->GetGameObject());
    }
}

// A source on the target: the difference is not normalised, so the force is practically zero
// rather than a unit push in an arbitrary direction.
TEST_F(ForceEffectorTest, PointSourceOnTheTargetGivesNoPush)
{
    PointEffector2D* point = Effector<PointEffector2D>("Point", {1, 1, 0}, {20, 20});
    point->SetForceMagnitude(-1000.0f);
    Rigidbody2D* body = Body({1.0f, 1.0f, 0.0f}, 1.0f);
    Frames(2);
    EXPECT_NEAR(body->GetBody()->GetLinearVelocity().Length(), 0.0f, 1e-5f);
}

class SurfaceEffectorTest : public ForceEffectorTest
{
protected:
    // A box resting on the effector's 20 x 1 platform whose top is at y = 0, inside the contact skin.
    void RestingBox(SurfaceEffector2D*& surface, Rigidbody2D*& body)
    {
        surface = Effector<SurfaceEffector2D>("Surface", {0, -0.5f, 0}, {20, 1}, false);
        body = Body({0.0f, 0.51f, 0.0f}, 3.0f, 1.0f);
    }
};

TEST_F(SurfaceEffectorTest, OneStepClosesTheScalesFractionOfTheSpeedGap)
{
    for (const char* model : {"surface_speed", "surface_variation"})
    {
        SCOPED_TRACE(model);
        SurfaceEffector2D* surface = nullptr;
        Rigidbody2D* body = nullptr;
        RestingBox(surface, body);
        surface->SetSpeed(2.0f);
        surface->SetSpeedVariation(std::string(model) == "surface_variation" ? 1.0f : 0.0f);
        Frames(1);
        ASSERT_EQ(surface->GetContacts().size(), 1u);
        EXPECT_NEAR(body->GetBody()->GetLinearVelocity().x, ModelRow(model)[0], kTolerance);
        DestroyObjectImmediate(&surface->GetGameObject());
        DestroyObjectImmediate(&body->GetGameObject());
    }
}

TEST_F(SurfaceEffectorTest, FrictionOffFromTheBeginAndBackOnAtOnce)
{
    SurfaceEffector2D* surface = Effector<SurfaceEffector2D>("Surface", {0, -0.5f, 0}, {20, 1}, false);
    surface->SetUseFriction(false);
    surface->SetUseBounce(false);
    Body({0.0f, 0.51f, 0.0f}, 3.0f, 1.0f);
    Frames(2);
    ASSERT_EQ(surface->GetContacts().size(), 1u);
    b2Contact* contact = surface->GetContacts()[0].contact;
    EXPECT_EQ(contact->GetFriction(), 0.0f);
    // Both fixtures have the default friction 0.4: the square root of the product.
    surface->SetUseFriction(true);
    EXPECT_NEAR(contact->GetFriction(), std::sqrt(0.4f * 0.4f), 1e-6f);
    surface->SetUseFriction(false);
    EXPECT_EQ(contact->GetFriction(), 0.0f);
    // A mask change refreshes the collider: the existing contact gets the plain mix again.
    surface->SetColliderMask(0xFFFFFFFFu);
    Frames(1);
    ASSERT_EQ(surface->GetContacts().size(), 1u);
    EXPECT_NEAR(surface->GetContacts()[0].contact->GetFriction(), 0.4f, 1e-6f);
}

// A trigger under the surface effector gives contacts without manifold points: they are passed
// over rather than read.
TEST_F(SurfaceEffectorTest, ATriggerContactIsPassedOver)
{
    SurfaceEffector2D* surface = Effector<SurfaceEffector2D>("Surface", {0, 0, 0}, {10, 10}, true);
    surface->SetSpeed(5.0f);
    surface->SetForceScale(1.0f);
    Rigidbody2D* body = Body({0, 0, 0}, 1.0f);
    Frames(3);
    ASSERT_EQ(surface->GetContacts().size(), 1u);
    EXPECT_EQ(body->GetBody()->GetLinearVelocity().Length(), 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
