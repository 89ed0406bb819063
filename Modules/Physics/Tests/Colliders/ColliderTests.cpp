// The collider base over the real physics engine: where the shape lives (a static actor of its
// own, the own body's or a parent's body's actor), re-attachment after re-parenting, the shape
// flags and filter words, the report request from the game objects' message masks, the setters,
// the life cycle (enable, disable, deactivate, destroy) and the stored form.
#include "Modules/Physics/Colliders/Collider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/ColliderBookkeeping.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/Materials/PhysicMaterial.h"
#include "Modules/Physics/Records/PhysicsMessages.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ColliderTest;
using test::ExpectPoseNear;

const Quaternionf kQuarterTurnY = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 1.5707964f);

// A triangle mesh as geometry: what the engine treats like a mesh or a height field.
class MeshLikeTestCollider final : public Collider
{
public:
    explicit MeshLikeTestCollider(MemoryLabel label) : Collider(label) {}
    void Create(const Rigidbody* ignoredRigidbody) override
    {
        if (GetShape() != nullptr)
            Cleanup();
        FinalizeCreate(physx::PxTriangleMeshGeometry(Mesh()), ignoredRigidbody);
    }
    void TransformChanged(bool forceMassUpdate) override { PrimitiveTransformChanged(forceMassUpdate); }

    static physx::PxTriangleMesh* Mesh() { return s_Mesh; }

    // A square of two triangles, made for one test and released at its end.
    static void MakeMesh()
    {
        const physx::PxVec3 points[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
        const physx::PxU32 triangles[] = {0, 2, 1, 0, 3, 2};
        physx::PxTriangleMeshDesc desc;
        desc.points = {4, sizeof(physx::PxVec3), points};
        desc.triangles = {2, 3 * sizeof(physx::PxU32), triangles};
        s_Mesh = GetPhysicsCooking()->createTriangleMesh(desc, GetPhysicsSDK()->getPhysicsInsertionCallback());
    }
    static void ReleaseMesh()
    {
        s_Mesh->release();
        s_Mesh = nullptr;
    }

private:
    static inline physx::PxTriangleMesh* s_Mesh = nullptr;
};

// A collider class without materials, as the wheel collider is.
class NoMaterialTestCollider final : public Collider
{
public:
    explicit NoMaterialTestCollider(MemoryLabel label) : Collider(label) {}
    bool SupportsMaterial() const override { return false; }
    bool SupportsIsTrigger() const override { return false; }
    void Create(const Rigidbody* ignoredRigidbody) override
    {
        if (GetShape() != nullptr)
            Cleanup();
        FinalizeCreate(physx::PxSphereGeometry(0.5f), ignoredRigidbody);
    }
};

std::vector<Component*> s_ForgottenColliders;
void RecordForgottenCollider(Component& collider) { s_ForgottenColliders.push_back(&collider); }

enum class Host
{
    Static,
    OwnBody,
    ParentBody,
};

// Where the shape lands and how it is placed. The parent sits at (1, 0, 0), turned a quarter
// about Y and scaled 2; the collider's object is its child at local (0, 1, 0), or a root placed
// at (1, 2, 3) turned a quarter about Y. Expected poses are worked out by hand from those.
TEST_F(ColliderTest, TheShapeLivesOnAStaticActorOrTheNearestBodysActor)
{
    struct Row
    {
        const char* name;
        Host host;
        Vector3f expectedActorPosition; // the static actor's, or the shape's local pose on a body
        Quaternionf expectedRotation;
    };
    const Row rows[] = {
        // R_y(90) turns the centre (0.5, 0, 0) to (0, 0, -0.5).
        {"static", Host::Static, Vector3f(1.0f, 2.0f, 2.5f), kQuarterTurnY},
        {"own body", Host::OwnBody, Vector3f(0.5f, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1)},
        // The parent's scale 2 applies to the child's position and to its centre: 2 × ((0, 1, 0) + (0.5, 0, 0)).
        {"parent's body", Host::ParentBody, Vector3f(1.0f, 2.0f, 0.0f), Quaternionf(0, 0, 0, 1)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject* holder = nullptr;
        Rigidbody* body = nullptr;
        if (row.host == Host::ParentBody)
        {
            GameObject* parent = Node("Parent");
            Place(*parent, Vector3f(1, 0, 0), kQuarterTurnY, Vector3f(2, 2, 2));
            body = Add<Rigidbody>(*parent);
            holder = Node("Child", parent, false);
            Place(*holder, Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        }
        else
        {
            holder = Node("Holder", nullptr, false);
            Place(*holder, Vector3f(1, 2, 3), kQuarterTurnY, Vector3f(1, 1, 1));
            if (row.host == Host::OwnBody)
                body = Add<Rigidbody>(*holder);
        }
        // Set up inactive, so the pose comes from the creation alone.
        BoxCollider* box = Add<BoxCollider>(*holder);
        box->SetCenter(Vector3f(0.5f, 0.0f, 0.0f));
        EXPECT_EQ(box->GetShape(), nullptr);
        holder->SetActive(true);
        physx::PxShape* shape = box->GetShape();
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->userData, box);
        physx::PxRigidActor* actor = shape->getActor();
        ASSERT_NE(actor, nullptr);
        EXPECT_NE(actor->getScene(), nullptr);
        EXPECT_EQ(actor->getNbShapes(), 1u);
        if (row.host == Host::Static)
        {
            ASSERT_NE(actor->is<physx::PxRigidStatic>(), nullptr);
            EXPECT_EQ(actor->userData, nullptr);
            EXPECT_EQ(box->GetAttachedRigidbody(), nullptr);
            ExpectPoseNear(shape->getLocalPose(), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
            ExpectPoseNear(actor->getGlobalPose(), row.expectedActorPosition, row.expectedRotation);
            EXPECT_EQ(shape->getSimulationFilterData().word2, 1u);
        }
        else
        {
            EXPECT_EQ(actor, body->GetActor());
            EXPECT_EQ(actor->userData, body);
            EXPECT_EQ(box->GetAttachedRigidbody(), body);
            ExpectPoseNear(shape->getLocalPose(), row.expectedActorPosition, row.expectedRotation);
            EXPECT_EQ(shape->getSimulationFilterData().word2, 2u);
        }
        DestroyObjectImmediate(roots.back());
        roots.pop_back();
    }
}

// The body search: the own game object first, then up the parents; a body on an inactive game
// object and the ignored body are passed over.
TEST_F(ColliderTest, FindingTheBodySkipsInactiveAndIgnoredBodies)
{
    GameObject* top = Node("Top");
    Rigidbody* topBody = Add<Rigidbody>(*top);
    GameObject* middle = Node("Middle", top);
    Rigidbody* middleBody = Add<Rigidbody>(*middle);
    GameObject* leaf = Node("Leaf", middle);
    SphereCollider* sphere = Add<SphereCollider>(*leaf);
    EXPECT_EQ(sphere->FindAttachedRigidbody(nullptr), middleBody);
    EXPECT_EQ(sphere->GetAttachedRigidbody(), middleBody);
    EXPECT_EQ(sphere->FindAttachedRigidbody(middleBody), topBody);

    middle->SetActive(false);
    EXPECT_EQ(sphere->GetShape(), nullptr) << "an inactive collider has no shape";
    // The inactive body's actor is rebuilt outside the scene, holding no shape.
    ASSERT_NE(middleBody->GetActor(), nullptr);
    EXPECT_EQ(middleBody->GetActor()->getScene(), nullptr);
    EXPECT_EQ(middleBody->GetActor()->getNbShapes(), 0u);
    EXPECT_EQ(sphere->FindAttachedRigidbody(nullptr), topBody);
    middle->SetActive(true);
    EXPECT_EQ(sphere->GetAttachedRigidbody(), middleBody);
    EXPECT_EQ(sphere->FindAttachedRigidbody(middleBody), topBody);
    EXPECT_EQ(sphere->FindAttachedRigidbody(topBody), middleBody);
}

// Re-parenting under another body re-creates the shape on that body's actor; under another
// object of the same body the shape stays.
TEST_F(ColliderTest, ReparentingFollowsTheBody)
{
    GameObject* first = Node("First");
    Rigidbody* firstBody = Add<Rigidbody>(*first);
    GameObject* firstChild = Node("FirstChild", first);
    GameObject* second = Node("Second");
    Place(*second, Vector3f(5, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    Rigidbody* secondBody = Add<Rigidbody>(*second);
    GameObject* holder = Node("Holder", first);
    SphereCollider* sphere = Add<SphereCollider>(*holder);
    ASSERT_NE(sphere->GetShape(), nullptr);
    EXPECT_EQ(sphere->GetShape()->getActor(), firstBody->GetActor());

    physx::PxShape* before = sphere->GetShape();
    holder->QueryTransform()->SetParent(firstChild->QueryTransform(), kSetParentKeepLocalPose);
    EXPECT_EQ(sphere->GetShape(), before) << "the same body keeps the shape";

    holder->QueryTransform()->SetParent(second->QueryTransform(), kSetParentKeepLocalPose);
    ASSERT_NE(sphere->GetShape(), nullptr);
    EXPECT_EQ(sphere->GetShape()->getActor(), secondBody->GetActor());
    EXPECT_EQ(firstBody->GetActor()->getNbShapes(), 0u);

    holder->QueryTransform()->SetParent(nullptr, kSetParentKeepLocalPose);
    roots.push_back(holder);
    ASSERT_NE(sphere->GetShape(), nullptr);
    EXPECT_NE(sphere->GetShape()->getActor()->is<physx::PxRigidStatic>(), nullptr) << "no body: a static actor of its own";
    EXPECT_EQ(secondBody->GetActor()->getNbShapes(), 0u);

    // The moved transform still reaches the collider: the next step pushes it first.
    holder->QueryTransform()->SetPosition(Vector3f(0, 7, 0));
    manager->Simulate(0.02f);
    ExpectPoseNear(sphere->GetShape()->getActor()->getGlobalPose(), Vector3f(0, 7, 0), Quaternionf(0, 0, 0, 1));
}

// The shape flags (simulation 1, query 2, trigger 4, visualization 8) and the simulation
// word2 per host and setting; word0 is the layer, words 1 and 3 the collider's address, the
// query data's word2 is 0.
TEST_F(ColliderTest, ShapeFlagsAndFilterWordsFollowTheHostAndTheSettings)
{
    struct Row
    {
        const char* name;
        bool meshLike;
        bool trigger;
        bool onBody;
        bool kinematic;
        CollisionDetectionMode mode;
        bool detectCollisions;
        uint32_t flags;
        uint32_t word2;
    };
    const Row rows[] = {
        {"static box", false, false, false, false, kCollisionDetectionDiscrete, true, 0x0B, 1},
        {"static trigger", false, true, false, false, kCollisionDetectionDiscrete, true, 0x0E, 1},
        {"trigger on a moving body", false, true, true, false, kCollisionDetectionDiscrete, true, 0x0E, 2},
        {"box on a moving body", false, false, true, false, kCollisionDetectionDiscrete, true, 0x0B, 2},
        {"mesh on a moving body", true, false, true, false, kCollisionDetectionDiscrete, true, 0x0A, 2},
        {"mesh on a kinematic body", true, false, true, true, kCollisionDetectionDiscrete, true, 0x0B, 2},
        {"static mesh", true, false, false, false, kCollisionDetectionDiscrete, true, 0x0B, 1},
        {"continuous", false, false, true, false, kCollisionDetectionContinuous, true, 0x0B, 2 | 4},
        {"continuous dynamic", false, false, true, false, kCollisionDetectionContinuousDynamic, true, 0x0B, 2 | 12},
        {"collisions off", false, false, true, false, kCollisionDetectionContinuous, false, 0x0B, 2 | 4 | 16},
    };
    MeshLikeTestCollider::MakeMesh();
    ASSERT_NE(MeshLikeTestCollider::Mesh(), nullptr);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject* holder = Node("Holder", nullptr, false);
        holder->SetLayer(9);
        if (row.onBody)
        {
            Rigidbody* body = Add<Rigidbody>(*holder);
            body->SetIsKinematic(row.kinematic);
            body->SetCollisionDetectionMode(row.mode);
            body->SetDetectCollisions(row.detectCollisions);
        }
        Collider* collider = row.meshLike ? static_cast<Collider*>(test::AddUnlistedComponent<MeshLikeTestCollider>(*holder))
                                          : static_cast<Collider*>(Add<BoxCollider>(*holder));
        collider->SetIsTrigger(row.trigger);
        holder->SetActive(true);
        physx::PxShape* shape = collider->GetShape();
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(static_cast<uint32_t>(static_cast<physx::PxU8>(shape->getFlags())), row.flags);
        const physx::PxFilterData simulation = shape->getSimulationFilterData();
        const physx::PxFilterData query = shape->getQueryFilterData();
        const uint64_t address = reinterpret_cast<uintptr_t>(collider);
        EXPECT_EQ(simulation.word0, 9u);
        EXPECT_EQ(simulation.word1, static_cast<uint32_t>(address));
        EXPECT_EQ(simulation.word3, static_cast<uint32_t>(address >> 32));
        EXPECT_EQ(simulation.word2, row.word2);
        EXPECT_EQ(query.word0, 9u);
        EXPECT_EQ(query.word1, simulation.word1);
        EXPECT_EQ(query.word2, 0u);
        EXPECT_EQ(query.word3, simulation.word3);
        EXPECT_EQ(Collider::ColliderFromFilterWords(simulation.word1, simulation.word3), collider);
        EXPECT_FLOAT_EQ(shape->getRestOffset(), 0.0f);
        EXPECT_FLOAT_EQ(shape->getContactOffset(), manager->GetDefaultContactOffset());

        // A later change of the body's settings rewrites only its bits.
        if (row.onBody)
        {
            Rigidbody* body = holder->QueryComponent<Rigidbody>();
            body->SetDetectCollisions(!row.detectCollisions);
            EXPECT_EQ(shape->getSimulationFilterData().word2, row.word2 ^ 16u);
            body->SetCollisionDetectionMode(kCollisionDetectionDiscrete);
            EXPECT_EQ(shape->getSimulationFilterData().word2 & 12u, 0u);
        }
        // A trigger turned off gets the plain rule back.
        if (row.trigger)
        {
            collider->SetIsTrigger(false);
            EXPECT_EQ(static_cast<uint32_t>(static_cast<physx::PxU8>(shape->getFlags())), 0x0Bu);
        }
        DestroyObjectImmediate(roots.back());
        roots.pop_back();
    }
    MeshLikeTestCollider::ReleaseMesh();
}

// The report request in word0's upper bits: 0x21C (540) with "OnCollisionStay", else 0x214 (532)
// with "OnCollisionEnter" or "OnCollisionExit", else 0, from the scripts on the game object; on
// a body the body's game object's scripts count too, and the layer byte stays.
TEST_F(ColliderTest, ReportRequestsComeFromTheScriptsMessages)
{
    struct Row
    {
        const char* name;
        const char* ownScript;
        const char* bodyScript;
        uint32_t request;
    };
    const Row rows[] = {
        {"no script", nullptr, nullptr, 0},
        {"enter", "CollisionEnterScript", nullptr, 0x214},
        {"exit", "CollisionExitScript", nullptr, 0x214},
        {"stay", "CollisionStayScript", nullptr, 0x21C},
        {"trigger stay only", "TriggerStayScript", nullptr, 0},
        {"the body's object", nullptr, "CollisionEnterScript", 0x214},
        {"stay on the body's object", "CollisionEnterScript", "CollisionStayScript", 0x21C},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        test::TestObjects scripts;
        GameObject* top = Node("Top");
        GameObject* holder = top;
        if (row.bodyScript != nullptr)
        {
            Add<Rigidbody>(*top);
            test::AddScriptComponent(scripts, top, test::ScriptClass(row.bodyScript));
            holder = Node("Holder", top);
        }
        holder->SetLayer(5);
        if (row.ownScript != nullptr)
            test::AddScriptComponent(scripts, holder, test::ScriptClass(row.ownScript));
        SphereCollider* sphere = Add<SphereCollider>(*holder);
        ASSERT_NE(sphere->GetShape(), nullptr);
        EXPECT_EQ(sphere->GetShape()->getSimulationFilterData().word0, (row.request << 8) | 5u);

        // A script added later reaches a collider on its own static actor; a body keeps its
        // shapes' requests.
        test::AddScriptComponent(scripts, holder, test::ScriptClass("CollisionStayScript"));
        const uint32_t expected = row.bodyScript != nullptr ? (row.request << 8) | 5u : (0x21Cu << 8) | 5u;
        EXPECT_EQ(sphere->GetShape()->getSimulationFilterData().word0, expected);
        DestroyObjectImmediate(roots.back());
        roots.pop_back();
    }
}

// A layer change rewrites both filter data in place.
TEST_F(ColliderTest, LayerChangesRewriteTheFilterDataInPlace)
{
    test::TestObjects scripts;
    GameObject* holder = Node("Holder");
    test::AddScriptComponent(scripts, holder, test::ScriptClass("CollisionEnterScript"));
    SphereCollider* sphere = Add<SphereCollider>(*holder);
    physx::PxShape* shape = sphere->GetShape();
    holder->SetLayer(17);
    EXPECT_EQ(sphere->GetShape(), shape);
    EXPECT_EQ(shape->getSimulationFilterData().word0, (0x214u << 8) | 17u);
    EXPECT_EQ(shape->getQueryFilterData().word0, (0x214u << 8) | 17u);
    EXPECT_EQ(shape->getSimulationFilterData().word2, 1u);
    EXPECT_EQ(shape->getQueryFilterData().word2, 0u);
}

// Disabling removes the shape and its static actor, enabling makes them again; deactivation
// unregisters the game object's transform interest; a collider never registered is not
// unregistered.
TEST_F(ColliderTest, EnablingDisablingAndActivationMakeAndRemoveTheShape)
{
    GameObject* holder = Node("Holder");
    const physx::PxU32 actors = test::SceneActorCount();
    SphereCollider* sphere = Add<SphereCollider>(*holder);
    EXPECT_TRUE(sphere->IsRegistered());
    EXPECT_EQ(GetColliderGameObjectCount(holder->GetInstanceID()), 1);
    EXPECT_EQ(test::SceneActorCount(), actors + 1);
    SphereCollider* second = Add<SphereCollider>(*holder);
    EXPECT_EQ(GetColliderGameObjectCount(holder->GetInstanceID()), 2);

    sphere->SetEnabled(false);
    EXPECT_EQ(sphere->GetShape(), nullptr);
    EXPECT_EQ(test::SceneActorCount(), actors + 1);
    sphere->SetEnabled(true);
    ASSERT_NE(sphere->GetShape(), nullptr);
    EXPECT_EQ(test::SceneActorCount(), actors + 2);

    holder->SetActive(false);
    EXPECT_EQ(sphere->GetShape(), nullptr);
    EXPECT_EQ(second->GetShape(), nullptr);
    EXPECT_FALSE(sphere->IsRegistered());
    EXPECT_EQ(GetColliderGameObjectCount(holder->GetInstanceID()), 0);
    EXPECT_EQ(test::SceneActorCount(), actors);
    holder->SetActive(true);
    EXPECT_EQ(GetColliderGameObjectCount(holder->GetInstanceID()), 2);
    EXPECT_NE(second->GetShape(), nullptr);

    // Added to an inactive object and disabled there: registered by the change, no shape.
    GameObject* sleeping = Node("Sleeping", nullptr, false);
    SphereCollider* late = Add<SphereCollider>(*sleeping);
    EXPECT_FALSE(late->IsRegistered());
    late->SetEnabled(false);
    EXPECT_TRUE(late->IsRegistered());
    EXPECT_EQ(late->GetShape(), nullptr);
    sleeping->SetActive(true);
    EXPECT_EQ(late->GetShape(), nullptr) << "still disabled";
    sleeping->SetActive(false);
    late->SetEnabled(true);
    const InstanceID sleepingID = sleeping->GetInstanceID();
    EXPECT_EQ(GetColliderGameObjectCount(sleepingID), 1);
    DestroyObjectImmediate(sleeping);
    roots.pop_back();
    EXPECT_EQ(GetColliderGameObjectCount(sleepingID), 0) << "a destroyed inactive collider leaves no count behind";
}

// The setters with a shape and without one.
TEST_F(ColliderTest, MaterialTriggerAndContactOffsetSettersReachTheShape)
{
    GameObject* holder = Node("Holder");
    SphereCollider* sphere = Add<SphereCollider>(*holder);
    physx::PxShape* shape = sphere->GetShape();
    ASSERT_NE(shape, nullptr);
    physx::PxMaterial* applied = nullptr;
    ASSERT_EQ(shape->getMaterials(&applied, 1), 1u);
    EXPECT_EQ(applied, GetBuiltinPhysicsMaterial());

    Object* made = ProduceObject(nullptr, PhysicMaterial::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    PhysicMaterial* material = static_cast<PhysicMaterial*>(made);
    material->Reset();
    material->AwakeFromLoad(kAwakeModeDefault);
    ASSERT_NE(material->GetPhysXMaterial(), nullptr);
    sphere->SetMaterial(material->GetInstanceID());
    EXPECT_EQ(sphere->GetMaterial(), material->GetInstanceID());
    ASSERT_EQ(shape->getMaterials(&applied, 1), 1u);
    EXPECT_EQ(applied, material->GetPhysXMaterial());
    sphere->SetMaterial(0);
    ASSERT_EQ(shape->getMaterials(&applied, 1), 1u);
    EXPECT_EQ(applied, GetBuiltinPhysicsMaterial());

    {
        test::LogCapture capture;
        sphere->SetContactOffset(0.0f);
        sphere->SetContactOffset(-1.0f);
        sphere->SetContactOffset(std::nanf(""));
        const std::vector<test::CapturedRecord> records = capture.Records();
        ASSERT_EQ(records.size(), 3u);
        for (const test::CapturedRecord& record : records)
        {
            EXPECT_EQ(record.message, "Contact offset must be greater than zero");
            EXPECT_EQ(record.instanceID, sphere->GetInstanceID());
        }
    }
    EXPECT_FLOAT_EQ(sphere->GetContactOffset(), manager->GetDefaultContactOffset());
    sphere->SetContactOffset(0.25f);
    EXPECT_FLOAT_EQ(sphere->GetContactOffset(), 0.25f);
    EXPECT_FLOAT_EQ(shape->getContactOffset(), 0.25f);
    // Without a shape the value is lost.
    sphere->SetEnabled(false);
    sphere->SetContactOffset(0.5f);
    EXPECT_FLOAT_EQ(sphere->GetContactOffset(), 0.25f);
    sphere->SetEnabled(true);
    EXPECT_FLOAT_EQ(sphere->GetShape()->getContactOffset(), 0.25f);

    sphere->SetIsTrigger(true);
    EXPECT_EQ(static_cast<uint32_t>(static_cast<physx::PxU8>(sphere->GetShape()->getFlags())), 0x0Eu);
    EXPECT_TRUE(sphere->GetIsTrigger());
    Object::Delete(material);
    EXPECT_EQ(sphere->GetPhysicsMaterial(), nullptr);
}

// A class without materials reports the setter and still stores and applies the material; its
// stored form leaves the material and trigger out.
TEST_F(ColliderTest, AClassWithoutMaterialsReportsTheSetterAndStillAppliesIt)
{
    GameObject* holder = Node("Holder");
    NoMaterialTestCollider* collider = test::AddUnlistedComponent<NoMaterialTestCollider>(*holder);
    ASSERT_NE(collider->GetShape(), nullptr);
    Object* made = ProduceObject(nullptr, PhysicMaterial::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    PhysicMaterial* material = static_cast<PhysicMaterial*>(made);
    material->Reset();
    material->AwakeFromLoad(kAwakeModeDefault);
    {
        test::LogCapture capture;
        collider->SetMaterial(material->GetInstanceID());
        const std::vector<test::CapturedRecord> records = capture.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, "Setting the Material property is not supported for Colliders of type Collider.");
        EXPECT_EQ(records[0].instanceID, collider->GetInstanceID());
    }
    EXPECT_EQ(collider->GetMaterial(), material->GetInstanceID());
    physx::PxMaterial* applied = nullptr;
    ASSERT_EQ(collider->GetShape()->getMaterials(&applied, 1), 1u);
    EXPECT_EQ(applied, material->GetPhysXMaterial());

    TypeTree tree;
    test::BuildObjectTypeTree(*collider, tree);
    std::vector<test::NodeRow> nodes;
    test::Flatten(tree.Root(), 0, nodes);
    std::vector<std::string> fields;
    for (const test::NodeRow& node : nodes)
        if (node.depth == 1)
            fields.push_back(node.name);
    EXPECT_EQ(fields, (std::vector<std::string>{"m_GameObject", "m_Enabled"}));
    DestroyObjectImmediate(roots.back());
    roots.pop_back();
    Object::Delete(material);
}

// Removing a shape tells the vehicles first, so no wheel keeps it.
TEST_F(ColliderTest, RemovingTheShapeTellsTheVehiclesFirst)
{
    VehiclesModuleInterface vehicles;
    vehicles.ForgetCollider = &RecordForgottenCollider;
    const VehiclesModuleInterface* previous = GetVehiclesInterface();
    SetVehiclesInterface(&vehicles);
    s_ForgottenColliders.clear();
    GameObject* holder = Node("Holder");
    SphereCollider* sphere = Add<SphereCollider>(*holder);
    EXPECT_TRUE(s_ForgottenColliders.empty());
    sphere->SetEnabled(false);
    EXPECT_EQ(s_ForgottenColliders, std::vector<Component*>{sphere});
    sphere->SetEnabled(false);
    EXPECT_EQ(s_ForgottenColliders.size(), 1u) << "no shape, nothing to forget";
    SetVehiclesInterface(previous);
}

// A NaN between the collider and its body is refused with the error and the hierarchy path;
// the shape keeps its pose.
TEST_F(ColliderTest, ANonFiniteRelativePoseIsRefusedAndThePoseStays)
{
    GameObject* top = Node("Top");
    Add<Rigidbody>(*top);
    GameObject* holder = Node("Holder", top);
    Place(*holder, Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    SphereCollider* sphere = Add<SphereCollider>(*holder);
    ASSERT_NE(sphere->GetShape(), nullptr);
    const physx::PxTransform before = sphere->GetShape()->getLocalPose();
    test::LogCapture capture;
    sphere->SetCenter(Vector3f(std::nanf(""), 0.0f, 0.0f));
    EXPECT_TRUE(capture.Contains("Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. "
                                 "Scene hierarchy path \"Top/Holder\""))
        << (capture.Messages().empty() ? std::string() : capture.Messages()[0]);
    ASSERT_FALSE(capture.Records().empty());
    EXPECT_EQ(capture.Records()[0].instanceID, sphere->GetInstanceID());
    ExpectPoseNear(sphere->GetShape()->getLocalPose(), Vector3f(before.p.x, before.p.y, before.p.z),
                   Quaternionf(before.q.x, before.q.y, before.q.z, before.q.w));
}

// With the SDK at its shape limit (lowered for the test) the next collider reports the limit
// and stays without a shape, and without a leftover actor.
TEST_F(ColliderTest, TheShapeLimitLeavesTheColliderWithoutAShape)
{
    GameObject* holder = Node("Holder");
    const physx::PxU32 actors = test::SceneActorCount();
    physx::PxSetShapeLimitForTests(GetPhysicsSDK()->getNbShapes() + 1);
    SphereCollider* first = Add<SphereCollider>(*holder);
    EXPECT_NE(first->GetShape(), nullptr);
    test::LogCapture capture;
    SphereCollider* second = Add<SphereCollider>(*holder);
    physx::PxSetShapeLimitForTests(0);
    EXPECT_EQ(second->GetShape(), nullptr);
    EXPECT_EQ(test::SceneActorCount(), actors + 1);
    const std::vector<test::CapturedRecord> records = capture.Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].message, "Could not create Collider. You cannot have more than 262143 Colliders enabled in total, including Tree "
                                  "Colliders. Try to disable some Colliders or merge adjacent Colliders together.");
    EXPECT_EQ(records[0].instanceID, second->GetInstanceID());
    EXPECT_EQ(records[0].type, kLogTypeError);
    // The next attempt, below the limit again, makes it.
    second->SetEnabled(false);
    second->SetEnabled(true);
    EXPECT_NE(second->GetShape(), nullptr);
}

// "ForceRecreateCollider" moves a collider onto a body added later above it.
TEST_F(ColliderTest, ForceRecreateColliderMovesTheShapeOntoANewBody)
{
    GameObject* top = Node("Top");
    GameObject* holder = Node("Holder", top);
    SphereCollider* sphere = Add<SphereCollider>(*holder);
    ASSERT_NE(sphere->GetShape(), nullptr);
    EXPECT_EQ(sphere->GetAttachedRigidbody(), nullptr);
    Rigidbody* body = Add<Rigidbody>(*top);
    top->QueryTransform()->BroadcastMessage(kForceRecreateColliderMessage, MessageData());
    EXPECT_EQ(sphere->GetAttachedRigidbody(), body);
    EXPECT_EQ(body->GetActor()->getNbShapes(), 1u);
    // Removing the body gives the collider a static actor again.
    DestroyObjectImmediate(body);
    ASSERT_NE(sphere->GetShape(), nullptr);
    EXPECT_NE(sphere->GetShape()->getActor()->is<physx::PxRigidStatic>(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
