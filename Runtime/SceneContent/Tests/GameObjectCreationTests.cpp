/*
 * Tests the functions that build a game object from a list of component class names or from a
 * primitive kind. The fixture owns what the tests make: game objects go through Keep, meshes and
 * materials through MakeObject, and TearDown destroys both groups. Two records show what happened
 * during creation: the shared RequirementEventLog holds the events of the probe components, and a
 * RecordingCreationServices in the test holds the calls for meshes, materials and physics. The
 * tests compare these lists whole, so the order of the steps is checked as well as their result.
 */
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/PrimitiveTestClasses.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RequirementEventLog;

// Names come in component index order, so comparing the result also checks the order in which
// components were added.
std::vector<std::string> ComponentClasses(const GameObject& gameObject)
{
    std::vector<std::string> classes;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        classes.push_back(gameObject.GetComponentPtrAtIndex(i)->GetTypeRecord()->className);
    return classes;
}

size_t CountGameObjects()
{
    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(GameObject::GetStaticTypeRecord(), instanceIDs, false);
    return instanceIDs.size();
}

// Everything a test creates is destroyed again, whatever the test asserted.
class GameObjectCreationTest : public testing::Test
{
protected:
    // The log is shared by the tests, and they compare it whole, so an event left by an earlier
    // test would fail the next one.
    void SetUp() override { RequirementEventLog().clear(); }
    void TearDown() override
    {
        // Game objects go before the meshes and materials, which therefore outlive the components
        // they were assigned to.
        for (GameObject* gameObject : m_Created)
            DestroyObjectImmediate(gameObject);
        for (Object* object : m_Objects)
            Object::Delete(object);
        RequirementEventLog().clear();
    }

    // Null is passed through but not stored, so a creation call can be wrapped before the test
    // asserts on its result. A test must not destroy a kept game object itself, since TearDown
    // would destroy it a second time.
    GameObject* Keep(GameObject* gameObject)
    {
        if (gameObject != nullptr)
            m_Created.push_back(gameObject);
        return gameObject;
    }
    template<class T>
    T* MakeObject(const char* name)
    {
        // The object belongs to the fixture from here on and must stay alive until TearDown
        // deletes it.
        T* object = test::ProduceForTest<T>();
        object->SetName(name);
        m_Objects.push_back(object);
        return object;
    }

    std::vector<GameObject*> m_Created;
    std::vector<Object*> m_Objects;
};

TEST_F(GameObjectCreationTest, CreateGameObjectAddsTheNamedComponentsWithTheirRequirementsToAnActiveGameObject)
{
    // The class names end at the null pointer, which is cast so that it has the same type as a
    // name. Each named component logs five events, and those of MeshRenderer are all logged before
    // the first of MeshFilter: one component is finished before the next is begun. The Transform
    // logs nothing here.
    GameObject* gameObject = Keep(CreateGameObject("Probe", "MeshRenderer", "MeshFilter", static_cast<const char*>(nullptr)));
    ASSERT_NE(gameObject, nullptr);
    EXPECT_STREQ(gameObject->GetName(), "Probe");
    EXPECT_NE(gameObject->GetInstanceID(), 0);
    EXPECT_EQ(Object::IsAvailable(gameObject->GetInstanceID()), true);
    EXPECT_EQ(gameObject->GetMemoryLabel(), kMemBaseObject);
    EXPECT_TRUE(gameObject->IsActive());
    EXPECT_TRUE(gameObject->IsActiveInHierarchy());
    // The renderer's requirement comes first; the filter finds the transform already there.
    EXPECT_EQ(ComponentClasses(*gameObject), (std::vector<std::string>{"Transform", "MeshRenderer", "MeshFilter"}));
    // Components join an active game object: their awakes see it active.
    EXPECT_EQ(RequirementEventLog(),
              (std::vector<std::string>{"MeshRenderer Reset", "MeshRenderer Awake 8", "MeshRenderer Reset", "MeshRenderer ResetDefaults",
                                        "MeshRenderer Awake 4", "MeshFilter Reset", "MeshFilter Awake 8", "MeshFilter Reset",
                                        "MeshFilter ResetDefaults", "MeshFilter Awake 4"}));
}

TEST_F(GameObjectCreationTest, CreateGameObjectWithoutNamesHasNoComponentAndNoTransform)
{
    // A null first name; the second null ends the list as every call does.
    GameObject* gameObject = Keep(CreateGameObject("Empty", nullptr, static_cast<const char*>(nullptr)));
    ASSERT_NE(gameObject, nullptr);
    // A transform arrives only as the requirement of a named component, so an empty list leaves
    // the game object without one.
    EXPECT_EQ(gameObject->GetComponentCount(), 0);
    EXPECT_EQ(gameObject->QueryTransform(), nullptr);
    EXPECT_TRUE(gameObject->IsActive());
}

TEST_F(GameObjectCreationTest, NamesThatCannotBeAddedAreLoggedAndTheRestIsAdded)
{
    test::ExpectedLogRecords expected({"Can't add component because class 'NoSuchComponentClass' doesn't exist!",
                                       "Can't add component because 'NotAComponent' is not derived from Component."});
    test::LogCapture log;
    GameObject* gameObject =
        Keep(CreateGameObject("Partial", "NoSuchComponentClass", "NotAComponent", "MeshFilter", static_cast<const char*>(nullptr)));
    ASSERT_NE(gameObject, nullptr);
    // The two bad names stand before the good one, which shows that a failure doesn't end the walk
    // through the list.
    EXPECT_EQ(ComponentClasses(*gameObject), (std::vector<std::string>{"Transform", "MeshFilter"}));
    // One record for each bad name; adding MeshFilter logs nothing.
    EXPECT_EQ(log.Records().size(), 2u);
}

TEST_F(GameObjectCreationTest, CreateGameObjectWithHideFlagsActivatesOnlyWhenAskedAndPassesTheFlagsOn)
{
    constexpr HideFlags kHideFlags = static_cast<HideFlags>(0x3);
    for (bool activate : {false, true})
    {
        SCOPED_TRACE(activate);
        GameObject* gameObject =
            Keep(CreateGameObjectWithHideFlags("Hidden", activate, kHideFlags, "MeshFilter", static_cast<const char*>(nullptr)));
        ASSERT_NE(gameObject, nullptr);
        EXPECT_EQ(gameObject->IsActive(), activate);
        EXPECT_EQ(gameObject->GetHideFlags(), kHideFlags);
        // MeshFilter and the Transform it requires. The loop below therefore also covers a
        // component that wasn't named in the call.
        ASSERT_EQ(gameObject->GetComponentCount(), 2);
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            EXPECT_EQ(gameObject->GetComponentPtrAtIndex(i)->GetHideFlags(), kHideFlags);
    }
}

TEST_F(GameObjectCreationTest, EveryPrimitiveKindGetsItsComponentsMeshMaterialAndColliderSetUp)
{
    struct Case
    {
        PrimitiveKind kind;
        const char* name;
        const char* collider;
        const char* mesh;
        // What happens to the collider after the mesh arrived.
        std::vector<std::string> colliderEvents;
        std::vector<std::string> physicsCalls;
    };
    // Expected when the collider is set up again after the mesh is assigned. A cube's BoxCollider
    // then logs eight events: five from its creation and these three.
    const std::vector<std::string> refit = {"Reset", "ResetDefaults", "Awake 0"};
    const std::vector<std::string> none;
    // The cylinder has a CapsuleCollider too, so it expects the same call as the capsule.
    const std::vector<std::string> capsule = {"capsule height 2.000000 on CapsuleCollider"};
    const Case cases[] = {
        {kPrimitiveSphere, "Sphere", "SphereCollider", "New-Sphere.fbx", none, none},
        {kPrimitiveCapsule, "Capsule", "CapsuleCollider", "New-Capsule.fbx", none, capsule},
        {kPrimitiveCylinder, "Cylinder", "CapsuleCollider", "New-Cylinder.fbx", none, capsule},
        {kPrimitiveCube, "Cube", "BoxCollider", "Cube.fbx", refit, none},
        {kPrimitivePlane, "Plane", "MeshCollider", "New-Plane.fbx", refit, none},
        {kPrimitiveQuad, "Quad", "MeshCollider", "Quad.fbx", refit, none},
    };
    test::MaterialProbe* material = MakeObject<test::MaterialProbe>("Default-Material");
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        // Made anew for each case, so its call list starts empty and holds the calls of one
        // primitive.
        test::RecordingCreationServices services;
        test::MeshProbe* mesh = MakeObject<test::MeshProbe>(entry.mesh);
        services.builtins.push_back({entry.mesh, mesh});
        services.defaultMaterial = material;

        GameObject* primitive = Keep(CreatePrimitive(entry.kind));
        ASSERT_NE(primitive, nullptr);
        EXPECT_STREQ(primitive->GetName(), entry.name);
        EXPECT_EQ(ComponentClasses(*primitive), (std::vector<std::string>{"Transform", "MeshFilter", entry.collider, "MeshRenderer"}));

        // Order of the calls: look up the mesh, assign it, adjust the collider through physics if
        // the kind needs it, then assign the material. That makes four calls for a capsule and
        // three for a cube.
        std::vector<std::string> expectedCalls = {std::string("builtin Mesh ") + entry.mesh,
                                                  "mesh MeshFilter " + std::to_string(mesh->GetInstanceID())};
        expectedCalls.insert(expectedCalls.end(), entry.physicsCalls.begin(), entry.physicsCalls.end());
        expectedCalls.push_back("material MeshRenderer " + std::to_string(material->GetInstanceID()) + " 0");
        EXPECT_EQ(services.calls, expectedCalls);

        // The collider's events after its own creation (reset, awake 8, reset, defaults, awake 4).
        std::vector<std::string> colliderEvents;
        // Matches the class name plus a space at the start of the event, then cuts both off:
        // "BoxCollider Reset" becomes "Reset".
        for (const std::string& event : RequirementEventLog())
            if (event.rfind(std::string(entry.collider) + " ", 0) == 0)
                colliderEvents.push_back(event.substr(std::string(entry.collider).size() + 1));
        // Must stop the test here, because begin() + 5 is only valid with at least five events.
        ASSERT_GE(colliderEvents.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(colliderEvents.begin() + 5, colliderEvents.end()), entry.colliderEvents);
        // Capsule and cylinder share a collider class. Without this, the cylinder would see the
        // capsule's five events as well, and its own five would look like extra ones.
        RequirementEventLog().clear();
    }
}

TEST_F(GameObjectCreationTest, PrimitiveNamedKeepsTheGivenName)
{
    test::RecordingCreationServices services;
    GameObject* primitive = Keep(CreatePrimitiveNamed("Floor", kPrimitivePlane));
    ASSERT_NE(primitive, nullptr);
    EXPECT_STREQ(primitive->GetName(), "Floor");
    EXPECT_EQ(ComponentClasses(*primitive), (std::vector<std::string>{"Transform", "MeshFilter", "MeshCollider", "MeshRenderer"}));
}

TEST_F(GameObjectCreationTest, KindsOutOfRangeCreateNothing)
{
    test::RecordingCreationServices services;
    // Compared with a later count rather than with zero, so game objects that already exist don't
    // matter.
    const size_t before = CountGameObjects();
    for (int kind : {-1, 6, 1000})
    {
        SCOPED_TRACE(kind);
        EXPECT_EQ(CreatePrimitive(static_cast<PrimitiveKind>(kind)), nullptr);
        EXPECT_EQ(CreatePrimitiveNamed("Nothing", static_cast<PrimitiveKind>(kind)), nullptr);
    }
    EXPECT_EQ(CountGameObjects(), before);
    // The kind is rejected before a mesh is even looked up.
    EXPECT_TRUE(services.calls.empty());
}

TEST_F(GameObjectCreationTest, MissingMeshMaterialAndPhysicsLeaveThePrimitiveWithoutThem)
{
    test::RecordingCreationServices services;
    // Set after the services are made, so that the capsule height call drops out while the mesh
    // and material calls are still recorded. With no builtin mesh and no default material
    // registered, both are still assigned, with instance ID 0.
    SetPhysicsInterface(nullptr);
    GameObject* primitive = Keep(CreatePrimitive(kPrimitiveCapsule));
    ASSERT_NE(primitive, nullptr);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"builtin Mesh New-Capsule.fbx", "mesh MeshFilter 0", "material MeshRenderer 0 0"}));
}

// Here no recording services are made at all. The cube is a kind whose collider is set up again
// after the mesh, so that step also runs without physics.
TEST_F(GameObjectCreationTest, WithoutTheUpperLayersAPrimitiveStillGetsItsComponents)
{
    SetPhysicsInterface(nullptr);
    GameObject* primitive = Keep(CreatePrimitive(kPrimitiveCube));
    ASSERT_NE(primitive, nullptr);
    EXPECT_EQ(ComponentClasses(*primitive), (std::vector<std::string>{"Transform", "MeshFilter", "BoxCollider", "MeshRenderer"}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
