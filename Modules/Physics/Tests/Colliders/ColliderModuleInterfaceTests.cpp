// The module interface's collider operations as the navigation-mesh builder and primitive
// creation call them: shape descriptions, the colliders of a hierarchy, the capsule height.
#include "Modules/Physics/Colliders/ColliderModuleInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/CapsuleCollider.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The program starts no modules: the tests install the interface as the module's initialise
// callback does.
class ColliderInterfaceTest : public test::ColliderTest
{
protected:
    void SetUp() override
    {
        ColliderTest::SetUp();
        CreatePhysicsInterface();
    }
};

constexpr float c = 0.70710677f;

void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

void ExpectSameRotation(const Quaternionf& actual, const Quaternionf& expected)
{
    const float sign = Dot(actual, expected) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x * sign, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y * sign, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z * sign, expected.z, 1e-5f);
    EXPECT_NEAR(actual.w * sign, expected.w, 1e-5f);
}

// Each kind on an object at (1, 2, 3) turned a quarter about Z (0, 0, c, c) and scaled
// (2, 1, 3), centre (0, 1, 0) locally, which the turn and scale put at (1 − 1, 2, 3) = (0, 2, 3).
TEST_F(ColliderInterfaceTest, ShapeDescriptionsGiveKindPoseAndSize)
{
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    ASSERT_NE(physics, nullptr);
    ASSERT_NE(physics->GetColliderShape, nullptr);
    const Quaternionf turn(0, 0, c, c);
    GameObject* holder = Node("Holder");
    Place(*holder, Vector3f(1, 2, 3), turn, Vector3f(2, 1, 3));

    struct Row
    {
        const char* name;
        Collider* collider;
        PhysicsColliderShapeKind kind;
        Vector3f size;
        Quaternionf rotation;
    };
    BoxCollider* box = Add<BoxCollider>(*holder);
    box->SetSize(Vector3f(1, -2, 0.5f));
    box->SetCenter(Vector3f(0, 1, 0));
    SphereCollider* sphere = Add<SphereCollider>(*holder);
    sphere->SetRadius(-0.5f);
    sphere->SetCenter(Vector3f(0, 1, 0));
    CapsuleCollider* alongY = Add<CapsuleCollider>(*holder);
    alongY->SetCenter(Vector3f(0, 1, 0));
    alongY->SetHeight(6.0f);
    CapsuleCollider* alongX = Add<CapsuleCollider>(*holder);
    alongX->SetCenter(Vector3f(0, 1, 0));
    alongX->SetHeight(6.0f);
    alongX->SetDirection(0);
    CapsuleCollider* alongZ = Add<CapsuleCollider>(*holder);
    alongZ->SetCenter(Vector3f(0, 1, 0));
    alongZ->SetHeight(6.0f);
    alongZ->SetDirection(2);
    const Row rows[] = {
        // Twice the half extents |s × size × 0.5|.
        {"box", box, kPhysicsColliderShapeBox, Vector3f(2, 2, 1.5f), turn},
        // 2 × |radius| × the largest scale axis, in all three.
        {"sphere", sphere, kPhysicsColliderShapeSphere, Vector3f(3, 3, 3), turn},
        // Along Y: radius 0.5 × max(2, 3) = 1.5, length |6 × 1| − 3 = 3: (3, 6, 3).
        {"capsule along Y", alongY, kPhysicsColliderShapeCapsule, Vector3f(3, 6, 3), turn},
        // Along X: radius 0.5 × max(1, 3) = 1.5, length 12 − 3 = 9; Y turned onto X is −90° about Z.
        {"capsule along X", alongX, kPhysicsColliderShapeCapsule, Vector3f(3, 12, 3), turn * Quaternionf(0, 0, -c, c)},
        // Along Z: radius 0.5 × max(2, 1) = 1, length 18 − 2 = 16; Y turned onto Z is +90° about X.
        {"capsule along Z", alongZ, kPhysicsColliderShapeCapsule, Vector3f(2, 18, 2), turn * Quaternionf(c, 0, 0, c)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PhysicsColliderShape shape;
        ASSERT_TRUE(physics->GetColliderShape(row.collider, shape));
        EXPECT_EQ(shape.collider, row.collider);
        EXPECT_EQ(shape.kind, row.kind);
        EXPECT_EQ(shape.mesh, nullptr);
        ExpectNear(shape.position, Vector3f(0, 2, 3));
        ExpectNear(shape.size, row.size);
        ExpectSameRotation(shape.rotation, row.rotation);
    }
    PhysicsColliderShape untouched;
    EXPECT_FALSE(physics->GetColliderShape(nullptr, untouched));
    EXPECT_FALSE(physics->GetColliderShape(holder->QueryTransform(), untouched));
    EXPECT_FALSE(physics->GetColliderShape(holder, untouched));
}

// The colliders of a hierarchy: inactive objects only when asked, disabled colliders removed
// unless asked for.
TEST_F(ColliderInterfaceTest, CollidersInChildrenFollowTheTwoFlags)
{
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    ASSERT_NE(physics->GetCollidersInChildren, nullptr);
    GameObject* top = Node("Top");
    BoxCollider* enabledTop = Add<BoxCollider>(*top);
    SphereCollider* disabledTop = Add<SphereCollider>(*top);
    disabledTop->SetEnabled(false);
    GameObject* awake = Node("Awake", top);
    CapsuleCollider* enabledChild = Add<CapsuleCollider>(*awake);
    GameObject* asleep = Node("Asleep", top, false);
    BoxCollider* inactiveChild = Add<BoxCollider>(*asleep);
    SphereCollider* inactiveDisabled = Add<SphereCollider>(*asleep);
    inactiveDisabled->SetEnabled(false);

    struct Row
    {
        bool includeInactive;
        bool includeDisabled;
        std::set<Component*> expected;
    };
    const Row rows[] = {
        {false, false, {enabledTop, enabledChild}},
        {false, true, {enabledTop, disabledTop, enabledChild}},
        {true, false, {enabledTop, enabledChild, inactiveChild}},
        {true, true, {enabledTop, disabledTop, enabledChild, inactiveChild, inactiveDisabled}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.includeInactive << row.includeDisabled);
        dynamic_array<Component*> out(kMemTempAlloc);
        out.push_back(nullptr); // what the caller had stays in front
        physics->GetCollidersInChildren(*top, row.includeInactive, row.includeDisabled, out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0], nullptr);
        std::set<Component*> found(out.begin() + 1, out.end());
        EXPECT_EQ(found, row.expected);
        EXPECT_EQ(found.size(), out.size() - 1) << "no collider twice";
    }
}

// Primitive creation sets the capsule's height through the interface: stored and applied to the
// live shape; other components are left alone.
TEST_F(ColliderInterfaceTest, TheCapsuleHeightSlotStoresAndAppliesTheHeight)
{
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    ASSERT_NE(physics->SetCapsuleColliderHeight, nullptr);
    GameObject* holder = Node("Holder");
    CapsuleCollider* capsule = Add<CapsuleCollider>(*holder);
    physx::PxShape* shape = capsule->GetShape();
    ASSERT_NE(shape, nullptr);
    physics->SetCapsuleColliderHeight(*capsule, 2.0f);
    EXPECT_FLOAT_EQ(capsule->GetHeight(), 2.0f);
    physx::PxCapsuleGeometry geometry;
    ASSERT_TRUE(capsule->GetShape()->getCapsuleGeometry(geometry));
    EXPECT_EQ(capsule->GetShape(), shape);
    EXPECT_FLOAT_EQ(geometry.radius, 0.5f);
    EXPECT_FLOAT_EQ(geometry.halfHeight, 0.5f);
    BoxCollider* box = Add<BoxCollider>(*holder);
    physics->SetCapsuleColliderHeight(*box, 9.0f);
    EXPECT_EQ(box->GetSize(), Vector3f(1, 1, 1));
}
// The primitives made from code carry their colliders in the scene: a capsule gets height 2
// through the interface, a sphere its unit sphere.
TEST_F(ColliderInterfaceTest, PrimitivesMadeFromCodeStandInTheScene)
{
    test::LogCapture quiet; // the built-in meshes are not part of this program's data
    GameObject* capsuleObject = CreatePrimitive(kPrimitiveCapsule);
    ASSERT_NE(capsuleObject, nullptr);
    roots.push_back(capsuleObject);
    CapsuleCollider* capsule = capsuleObject->QueryComponent<CapsuleCollider>();
    ASSERT_NE(capsule, nullptr);
    EXPECT_FLOAT_EQ(capsule->GetHeight(), 2.0f);
    ASSERT_NE(capsule->GetShape(), nullptr);
    physx::PxCapsuleGeometry geometry;
    ASSERT_TRUE(capsule->GetShape()->getCapsuleGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.radius, 0.5f);
    EXPECT_FLOAT_EQ(geometry.halfHeight, 0.5f);

    GameObject* sphereObject = CreatePrimitive(kPrimitiveSphere);
    ASSERT_NE(sphereObject, nullptr);
    roots.push_back(sphereObject);
    SphereCollider* sphere = sphereObject->QueryComponent<SphereCollider>();
    ASSERT_NE(sphere, nullptr);
    ASSERT_NE(sphere->GetShape(), nullptr);
    EXPECT_NE(sphere->GetShape()->getActor()->getScene(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
