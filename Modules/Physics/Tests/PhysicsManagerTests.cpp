// The physics manager's settings: defaults, stored form (current, older versions, renames,
// read rules), the layer collision matrix and the setters that reach the scene, on the real
// engine started by the class initialisation.
#include "Modules/Physics/Manager/PhysicsManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics/Manager/ControllerManager.h"
#include "Modules/Physics/Manager/PhysicsScene.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A manager installed in slot 9 for the test's length.
class PhysicsManagerTest : public testing::Test
{
protected:
    // The SDK must already run and the manager slot must be empty, or the test stops here. The
    // manager takes the slot before Reset, so a lookup through GetPhysicsManager during the reset
    // finds this object.
    void SetUp() override
    {
        ASSERT_NE(GetPhysicsSDK(), nullptr);
        ASSERT_EQ(GetPhysicsManager(), nullptr);
        manager = Make();
        SetGameManagerByIndex(kManagerSlotPhysicsManager, manager);
        manager->Reset();
    }
    void TearDown() override
    {
        // The slot is emptied before the deletes, so it does not point at a destroyed manager, and
        // the next SetUp finds it null as it requires.
        SetGameManagerByIndex(kManagerSlotPhysicsManager, nullptr);
        for (Object* object : made)
            Object::Delete(object);
    }
    // Creates a further manager without installing it or calling Reset on it. The object goes into
    // made, so TearDown deletes it and a test must not delete it itself.
    PhysicsManager* Make()
    {
        Object* object = ProduceObject(nullptr, PhysicsManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        made.push_back(object);
        return static_cast<PhysicsManager*>(object);
    }

    // Does not own its object: it is the first entry of made, which TearDown deletes.
    PhysicsManager* manager = nullptr;
    std::vector<Object*> made;
};

// The stored bytes of a manager holding the given fields, written field by field as the layout
// table gives them.
struct StoredFields
{
    // The initial values from here on equal what Reset gives. The binary comparison writes an
    // unchanged StoredFields against a freshly reset manager, so a changed default has to be
    // changed here as well.
    float gravity[3] = {0.0f, -9.81f, 0.0f};
    float bounceThreshold = 2.0f;
    float sleepThreshold = 0.005f;
    float contactOffset = 0.01f;
    int32_t iterations = 6;
    int32_t velocityIterations = 1;
    bool hitBackfaces = false;
    bool hitTriggers = true;
    bool adaptiveForce = false;
    float clothDistance = 0.0f;
    float clothStiffness = 0.0f;
    int32_t contactsGeneration = 1;
    // One row for each of the 32 layers, one bit in it for each other layer. All bits set means
    // that no pair is ignored.
    std::vector<uint32_t> matrix = std::vector<uint32_t>(32, 0xFFFFFFFFu);
    bool autoSimulation = true;
    bool autoSync = true;
    bool clothToggle = false;
    int32_t pairsMode = 0;
    int32_t broadphase = 0;
    // The centre comes first, then the extent, so the box runs from -250 to 250 on each axis.
    float bounds[6] = {0, 0, 0, 250, 250, 250};
    int32_t subdivisions = 8;

    // Writes the fields without padding except where Align is called. Before the first Align stand
    // 47 bytes: 24 for gravity and the material reference, 20 for five numbers, 3 for the flags.
    // The order must stay that of the type tree rows, because the bytes carry no names.
    dynamic_array<uint8_t> Bytes() const
    {
        test::HandWrittenBytes out;
        // File ID 0 and path ID 0 store no default material.
        out.Float(gravity[0]).Float(gravity[1]).Float(gravity[2]).Reference(0, 0);
        out.Float(bounceThreshold).Float(sleepThreshold).Float(contactOffset).Int32(iterations).Int32(velocityIterations);
        out.UInt8(hitBackfaces).UInt8(hitTriggers).UInt8(adaptiveForce).Align();
        out.Float(clothDistance).Float(clothStiffness).Int32(contactsGeneration).Align();
        // The count is taken from the vector, so a test that shortens the matrix still produces a
        // stream whose later fields are found at the right place.
        out.Int32(static_cast<int32_t>(matrix.size()));
        for (uint32_t entry : matrix)
            out.UInt32(entry);
        out.Align();
        out.UInt8(autoSimulation).UInt8(autoSync).UInt8(clothToggle).Align();
        out.Int32(pairsMode).Int32(broadphase);
        for (float value : bounds)
            out.Float(value);
        out.Int32(subdivisions);
        // This refers to the buffer inside the local writer, so the bytes are copied into result
        // before the writer goes out of scope.
        const std::vector<uint8_t>& bytes = out.Get();
        dynamic_array<uint8_t> result;
        result.assign(bytes.data(), bytes.data() + bytes.size());
        return result;
    }
};

TEST_F(PhysicsManagerTest, ResetGivesTheDefaults)
{
    EXPECT_FLOAT_EQ(manager->GetGravity().y, -9.81f);
    EXPECT_FLOAT_EQ(manager->GetBounceThreshold(), 2.0f);
    EXPECT_FLOAT_EQ(manager->GetSleepThreshold(), 0.005f);
    EXPECT_FLOAT_EQ(manager->GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(manager->GetDefaultSolverIterations(), 6);
    EXPECT_EQ(manager->GetDefaultSolverVelocityIterations(), 1);
    EXPECT_TRUE(manager->GetQueriesHitTriggers());
    EXPECT_FALSE(manager->GetQueriesHitBackfaces());
    EXPECT_TRUE(manager->GetAutoSimulation());
    EXPECT_TRUE(manager->GetAutoSyncTransforms());
    EXPECT_EQ(manager->GetContactsGeneration(), 1);
    EXPECT_EQ(manager->GetBroadphaseType(), 0);
    EXPECT_FLOAT_EQ(manager->GetWorldBounds().m_Extent.x, 250.0f);
    EXPECT_EQ(manager->GetWorldSubdivisions(), 8);
    ASSERT_EQ(manager->GetLayerCollisionMatrix().size(), 32u);
    for (uint32_t entry : manager->GetLayerCollisionMatrix())
        EXPECT_EQ(entry, 0xFFFFFFFFu);
    // Both sleep velocities read as 0 after a reset; SetSleepVelocity does not change that, as the
    // setter test shows.
    EXPECT_FLOAT_EQ(manager->GetSleepVelocity(), 0.0f);
    EXPECT_FLOAT_EQ(manager->GetSleepAngularVelocity(), 0.0f);
    // Resolving no default material set the built-in material to 0.6, 0.6, 0.
    physx::PxMaterial* first = GetBuiltinPhysicsMaterial();
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.6f);
    EXPECT_FLOAT_EQ(first->getStaticFriction(), 0.6f);
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.0f);
}

// Twenty-one counts the rows at depth 1, the manager's own fields. With the root and the nested
// rows the table has 38.
TEST_F(PhysicsManagerTest, TheTypeTreeHasTheTwentyOneRowsOfTheStoredLayout)
{
    TypeTree tree;
    test::BuildObjectTypeTree(*manager, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // Set on the rows after which StoredFields::Bytes calls Align: the adaptive force flag, the
    // contacts generation, the matrix and the cloth toggle. A change in one place needs the same
    // change in the other.
    const uint32_t kAligned = 0x4000;
    // Each row gives depth, field name, type name, size in bytes and flags. A size of -1 stands
    // where the length is not fixed, which here also covers the root because it contains the
    // matrix. The rows are in stored order, so moving a field changes the format.
    const std::vector<test::NodeRow> expected = {
        {0, "Base", "PhysicsManager", -1, 0x8000},
        {1, "m_Gravity", "Vector3f", 12, 0x200000},
        {2, "x", "float", 4, 0x200000},
        {2, "y", "float", 4, 0x200000},
        {2, "z", "float", 4, 0x200000},
        {1, "m_DefaultMaterial", "PPtr<PhysicMaterial>", 12, 0x800000},
        {2, "m_FileID", "int", 4, 0x800001},
        {2, "m_PathID", "SInt64", 8, 0x800001},
        {1, "m_BounceThreshold", "float", 4, 0},
        {1, "m_SleepThreshold", "float", 4, 0},
        {1, "m_DefaultContactOffset", "float", 4, 0},
        {1, "m_DefaultSolverIterations", "int", 4, 0},
        {1, "m_DefaultSolverVelocityIterations", "int", 4, 0},
        {1, "m_QueriesHitBackfaces", "bool", 1, 0},
        {1, "m_QueriesHitTriggers", "bool", 1, 0},
        {1, "m_EnableAdaptiveForce", "bool", 1, kAligned},
        {1, "m_ClothInterCollisionDistance", "float", 4, 0},
        {1, "m_ClothInterCollisionStiffness", "float", 4, 0},
        {1, "m_ContactsGeneration", "int", 4, kAligned},
        {1, "m_LayerCollisionMatrix", "vector", -1, 0x1 | kAligned | 0x8000},
        {2, "Array", "Array", -1, 0x1 | kAligned},
        {3, "size", "int", 4, 0x1},
        {3, "data", "unsigned int", 4, 0x1},
        {1, "m_AutoSimulation", "bool", 1, 0},
        {1, "m_AutoSyncTransforms", "bool", 1, 0},
        {1, "m_ClothInterCollisionSettingsToggle", "bool", 1, 0x800000 | kAligned},
        {1, "m_ContactPairsMode", "int", 4, 0},
        {1, "m_BroadphaseType", "int", 4, 0},
        {1, "m_WorldBounds", "AABB", 24, 0},
        {2, "m_Center", "Vector3f", 12, 0x200000},
        {3, "x", "float", 4, 0x200000},
        {3, "y", "float", 4, 0x200000},
        {3, "z", "float", 4, 0x200000},
        {2, "m_Extent", "Vector3f", 12, 0x200000},
        {3, "x", "float", 4, 0x200000},
        {3, "y", "float", 4, 0x200000},
        {3, "z", "float", 4, 0x200000},
        {1, "m_WorldSubdivisions", "int", 4, 0},
    };
    EXPECT_EQ(rows, expected);
    // The rows do not show the version, so it is compared separately on the root node.
    EXPECT_EQ(tree.Root().Node().version, PhysicsManager::kVersion);
}

TEST_F(PhysicsManagerTest, TheBinaryFormMatchesTheLayoutWrittenByHand)
{
    const StoredFields fields;
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*manager);
    const dynamic_array<uint8_t> expected = fields.Bytes();
    // The sizes must agree before the comparison: std::equal is given no end for the second range
    // and would read past it if the expected bytes were fewer.
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), expected.begin()));
}

// Read rules: iteration counts clamp to 1..255, a short matrix is padded, a non-positive contact
// offset is refused and the old value kept.
TEST_F(PhysicsManagerTest, ReadingClampsIterationsPadsAShortMatrixAndRefusesABadContactOffset)
{
    struct Case
    {
        int32_t iterations;
        int32_t expected;
    };
    // Both ends of the range are crossed: 0 and -5 rise to 1, 300 falls to 255, and 17 lies inside
    // and stays.
    const Case cases[] = {{0, 1}, {300, 255}, {-5, 1}, {17, 17}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.iterations);
        StoredFields fields;
        fields.iterations = entry.iterations;
        // Both counts get the same value, so one expected number checks the clamp on each of them.
        fields.velocityIterations = entry.iterations;
        const dynamic_array<uint8_t> bytes = fields.Bytes();
        // A new manager for each case keeps a count read earlier from passing for the result of
        // this read.
        PhysicsManager* read = Make();
        // The read must use up the whole stream. A field of the wrong width or a skipped alignment
        // would show here even if the counts came out right.
        EXPECT_EQ(test::ReadObjectBytes(bytes, *read), bytes.size());
        EXPECT_EQ(read->GetDefaultSolverIterations(), entry.expected);
        EXPECT_EQ(read->GetDefaultSolverVelocityIterations(), entry.expected);
    }

    StoredFields fields;
    // With 31 rows the one for layer 31 is absent. The value 0x5 has only bits 0 and 2 set, so a
    // stored row is easily told from a padded one, which has all bits set.
    fields.matrix = std::vector<uint32_t>(31, 0x5u);
    fields.contactOffset = 0.0f;
    const dynamic_array<uint8_t> bytes = fields.Bytes();
    PhysicsManager* read = Make();
    // Capturing starts after the manager is made, so the message checked below comes from the read
    // or the getters after it.
    test::LogCapture capture;
    EXPECT_EQ(test::ReadObjectBytes(bytes, *read), bytes.size());
    ASSERT_EQ(read->GetLayerCollisionMatrix().size(), 32u);
    EXPECT_EQ(read->GetLayerCollisionMatrix()[30], 0x5u);
    EXPECT_EQ(read->GetLayerCollisionMatrix()[31], 0xFFFFFFFFu);
    // Layer 31 with a layer whose stored bit is clear: answered from the padded entry.
    EXPECT_FALSE(read->GetIgnoreLayerCollision(31, 1));
    // The stored 0 was refused. No Reset is called on this manager here, so 0.01 is what it held
    // before the read.
    EXPECT_FLOAT_EQ(read->GetDefaultContactOffset(), 0.01f);
    // The comparison is exact: the refused offset is reported once, and padding the matrix logs
    // nothing.
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"The default contact offset must be greater than zero"});
}

// Older stored layouts: version 1 names the trigger flag "m_RaycastsHitTriggers", version 3
// stores the bool "m_EnablePCM"; old field names are renamed.
struct OldPhysicsManagerLayout
{
    // The values below differ from the manager's defaults, for example 12 iterations against 6 and
    // a threshold of 7 against 2. A field whose old name is not recognised would keep its default
    // and fail the test.
    int version = 1;
    Vector3f m_Gravity = Vector3f(1.0f, 2.0f, 3.0f);
    // The spelling is part of the old stored name, which the reader has to match; the manager's
    // current field is m_BounceThreshold.
    float m_BounceTreshold = 7.0f;
    int32_t m_SolverIterationCount = 12;
    int32_t m_SolverVelocityIterationCount = 9;
    bool raycastsHitTriggers = false;
    bool m_EnablePCM = false;

    // Writes a layout under the names its version used. The version is set before the fields,
    // since the same value can have another name in another version.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_Gravity, "m_Gravity");
        transfer.Transfer(m_BounceTreshold, "m_BounceTreshold");
        transfer.Transfer(m_SolverIterationCount, "m_SolverIterationCount");
        // The velocity count has its own name in version 1; the other versions written here use
        // the longer one. Both must end up in the manager's default velocity iterations.
        transfer.Transfer(m_SolverVelocityIterationCount, version == 1 ? "m_SolverVelocityIterations" : "m_SolverVelocityIterationCount");
        if (version == 1)
            transfer.Transfer(raycastsHitTriggers, "m_RaycastsHitTriggers");
        else
            transfer.Transfer(raycastsHitTriggers, "m_QueriesHitTriggers");
        // Only version 3 stores this flag, so in the version 1 case the contacts generation has no
        // source in the data.
        if (version == 3)
            transfer.Transfer(m_EnablePCM, "m_EnablePCM");
        transfer.Align();
    }
};

TEST_F(PhysicsManagerTest, OlderVersionsReadTheirOwnFieldNames)
{
    struct Case
    {
        int version;
        bool pcm;
        int32_t expectedContactsGeneration;
    };
    // Version 1 has no flag, so the reset value 1 remains. In version 3 a false flag becomes
    // generation 0 and a true one becomes 1. The false case is the one that proves the conversion,
    // as 1 is also the default.
    const Case cases[] = {{1, false, 1}, {3, false, 0}, {3, true, 1}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.version);
        OldPhysicsManagerLayout layout;
        layout.version = entry.version;
        layout.m_EnablePCM = entry.pcm;
        // The image holds the old type tree together with its bytes. Its root carries the
        // manager's type name, and the read matches fields through this tree instead of the
        // current layout.
        test::StoredLayoutImage<OldPhysicsManagerLayout> image(layout, "PhysicsManager");
        PhysicsManager* read = Make();
        // Reset comes before the read, so that the fields absent from the old data have known
        // values to keep: 0.005 for the sleep threshold and a matrix of 32 rows.
        read->Reset();
        // The read stops after the last field: the stored tree's closing alignment is not read.
        EXPECT_LE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *read), image.bytes.size());
        EXPECT_FLOAT_EQ(read->GetGravity().z, 3.0f);
        EXPECT_FLOAT_EQ(read->GetBounceThreshold(), 7.0f);
        EXPECT_EQ(read->GetDefaultSolverIterations(), 12);
        EXPECT_EQ(read->GetDefaultSolverVelocityIterations(), 9);
        EXPECT_FALSE(read->GetQueriesHitTriggers());
        EXPECT_EQ(read->GetContactsGeneration(), entry.expectedContactsGeneration);
        // Fields the old data lacks keep their values.
        EXPECT_FLOAT_EQ(read->GetSleepThreshold(), 0.005f);
        EXPECT_EQ(read->GetLayerCollisionMatrix().size(), 32u);
    }
}

// A body registered in the scene, made by hand as a rigid body would make it.
struct SceneBody
{
    // The SDK and the built-in material must exist. The shape belongs to the actor and goes with
    // it, so only the actor is released at the end.
    explicit SceneBody(physx::PxScene& scene, uint32_t layer) : scene(scene)
    {
        actor = GetPhysicsSDK()->createRigidDynamic(physx::PxTransform(physx::PxVec3(0, 0, 0)));
        physx::PxMaterial* material = GetBuiltinPhysicsMaterial();
        shape = actor->createShape(physx::PxSphereGeometry(0.5f), &material, 1);
        physx::PxFilterData data;
        // The layer filter reads the layer number from word0. It is set before the actor enters
        // the scene, so the body is never there with another layer.
        data.word0 = layer;
        shape->setSimulationFilterData(data);
        scene.addActor(*actor);
    }
    // The body leaves the scene before it is released, so the scene must still be alive here. A
    // test that lets the scene be rebuilt has to end the body's scope first.
    ~SceneBody()
    {
        scene.removeActor(*actor);
        actor->release();
    }
    physx::PxScene& scene;
    physx::PxRigidDynamic* actor = nullptr;
    physx::PxShape* shape = nullptr;
};

TEST_F(PhysicsManagerTest, IgnoringALayerPairClearsBothBitsAndReFiltersOnlyOnAChange)
{
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(3, 5));
    manager->IgnoreLayerCollision(3, 5, true);
    // Held by reference, so the later checks through it see the matrix as it is after each call.
    const dynamic_array<uint32_t>& matrix = manager->GetLayerCollisionMatrix();
    // The matrix is kept symmetric: row 3 loses bit 5 and becomes 0xFFFFFFDF, row 5 loses bit 3
    // and becomes 0xFFFFFFF7. That is why the getter answers alike for (3, 5) and (5, 3).
    EXPECT_EQ(matrix[3], 0xFFFFFFFFu & ~(1u << 5));
    EXPECT_EQ(matrix[5], 0xFFFFFFFFu & ~(1u << 3));
    EXPECT_TRUE(manager->GetIgnoreLayerCollision(5, 3));
    EXPECT_TRUE(manager->GetIgnoreLayerCollision(3, 5));

    // A pair of the two layers in the scene: with the pair ignored the filter makes no pair.
    physx::PxPairFlags pairFlags;
    physx::PxFilterData three;
    three.word0 = 3;
    physx::PxFilterData five;
    five.word0 = 5;
    // The shader is called directly with no constant block. Its answer changes with the manager's
    // matrix alone, as the same call after the pair is restored shows.
    EXPECT_EQ(static_cast<uint32_t>(PhysicsFilterShader(0, three, 0, five, pairFlags, nullptr, 0)),
              static_cast<uint32_t>(physx::PxFilterFlag::eSUPPRESS));

    manager->IgnoreLayerCollision(3, 5, false);
    EXPECT_EQ(matrix[3], 0xFFFFFFFFu);
    EXPECT_EQ(matrix[5], 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(PhysicsFilterShader(0, three, 0, five, pairFlags, nullptr, 0)),
              static_cast<uint32_t>(physx::PxFilterFlag::eDEFAULT));
    EXPECT_EQ(static_cast<uint32_t>(pairFlags), 0x401u);
    // A trigger on one side leaves the filter result at eDEFAULT but changes the pair flags from
    // 0x401 to 0x414. The shader writes them through the pairFlags argument, which these calls
    // share.
    EXPECT_EQ(static_cast<uint32_t>(PhysicsFilterShader(physx::PxFilterObjectFlag::eTRIGGER, three, 0, five, pairFlags, nullptr, 0)),
              static_cast<uint32_t>(physx::PxFilterFlag::eDEFAULT));
    EXPECT_EQ(static_cast<uint32_t>(pairFlags), 0x414u);

    // Re-filtering writes back the same filter data: the data survives, the repeat is a no-op.
    SceneBody body(*GetPhysicsScene(), 3);
    manager->IgnoreLayerCollision(3, 5, true);
    EXPECT_EQ(body.shape->getSimulationFilterData().word0, 3u);
    manager->IgnoreLayerCollision(3, 5, true);
    EXPECT_TRUE(manager->GetIgnoreLayerCollision(3, 5));
}

TEST_F(PhysicsManagerTest, LayersOutsideTheMatrixAreRefused)
{
    // Valid layers are 0 to 31. The values just outside, 32 and -1, are tried in each position, so
    // a check of one argument alone would not pass.
    for (const auto& pair : {std::pair<int32_t, int32_t>{32, 1}, {1, 32}, {-1, 0}, {0, -1}})
    {
        SCOPED_TRACE(pair.first);
        test::LogCapture capture;
        manager->IgnoreLayerCollision(pair.first, pair.second, true);
        EXPECT_FALSE(manager->GetIgnoreLayerCollision(pair.first, pair.second));
        // One message comes from the setter and one from the getter, which answers false for a
        // layer it refuses.
        EXPECT_EQ(capture.Messages(),
                  (std::vector<std::string>{"layer numbers must be between 0 and 31", "layer numbers must be between 0 and 31"}));
    }
    for (uint32_t entry : manager->GetLayerCollisionMatrix())
        EXPECT_EQ(entry, 0xFFFFFFFFu);
}

TEST_F(PhysicsManagerTest, ChangedGravityWakesEveryDynamicBodyTheSameGravityNone)
{
    SceneBody first(*GetPhysicsScene(), 0);
    SceneBody second(*GetPhysicsScene(), 4);
    // Both bodies are put to sleep explicitly, so that being awake later can only come from the
    // gravity change.
    first.actor->putToSleep();
    second.actor->putToSleep();
    // The same gravity as after the reset: the setter must see no change and leave the bodies
    // asleep.
    manager->SetGravity(Vector3f(0.0f, -9.81f, 0.0f));
    EXPECT_TRUE(first.actor->isSleeping());
    EXPECT_TRUE(second.actor->isSleeping());

    // Only z differs, so a comparison of y alone would miss this change.
    manager->SetGravity(Vector3f(0.0f, -9.81f, 1.0f));
    EXPECT_FALSE(first.actor->isSleeping());
    EXPECT_FALSE(second.actor->isSleeping());
    EXPECT_FLOAT_EQ(GetPhysicsScene()->getGravity().z, 1.0f);
}

TEST_F(PhysicsManagerTest, SettersStoreWithTheirRules)
{
    test::LogCapture capture;
    manager->SetDefaultContactOffset(-1.0f);
    EXPECT_FLOAT_EQ(manager->GetDefaultContactOffset(), 0.01f);
    manager->SetDefaultContactOffset(0.05f);
    EXPECT_FLOAT_EQ(manager->GetDefaultContactOffset(), 0.05f);
    // Two calls, one message: -1 is refused and reported, while 0.05 is accepted silently.
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"The default contact offset must be greater than zero"});
    manager->SetDefaultSolverIterations(0);
    EXPECT_EQ(manager->GetDefaultSolverIterations(), 1);
    // One past the upper end becomes 255, just as 0 became 1 above; the setters clamp in the same
    // way as the read.
    manager->SetDefaultSolverVelocityIterations(256);
    EXPECT_EQ(manager->GetDefaultSolverVelocityIterations(), 255);
    manager->SetBounceThreshold(3.5f);
    // This value is read from the scene, not the manager, to show that the setter passes it on at
    // once.
    EXPECT_FLOAT_EQ(GetPhysicsScene()->getBounceThresholdVelocity(), 3.5f);
    manager->SetSleepVelocity(4.0f);
    EXPECT_FLOAT_EQ(manager->GetSleepVelocity(), 0.0f);
}

// The multi-box broad phase keeps its regions; the sweep-and-prune one stores nothing.
TEST_F(PhysicsManagerTest, RebuildingRegionsNeedsTheMultiBoxBroadPhase)
{
    // After the reset the broad phase type is 0, the sweep-and-prune one. The bounds are copied by
    // value, so the comparison below is with the old box.
    const AABB before = manager->GetWorldBounds();
    // Both arguments must be dropped: the centre stays at x 0 instead of 1, and the subdivisions
    // stay 8 instead of 3.
    manager->RebuildBroadphaseRegions(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)), 3);
    EXPECT_FLOAT_EQ(manager->GetWorldBounds().m_Center.x, before.m_Center.x);
    EXPECT_EQ(manager->GetWorldSubdivisions(), 8);
}
// The reset after scenes unload keeps a scene that still has bodies; an empty one is rebuilt
// from the manager's settings, here the multi-box broad phase over its 8 x 8 grid.
TEST_F(PhysicsManagerTest, TheSceneResetRebuildsOnlyAnEmptySceneFromTheSettings)
{
    StoredFields fields;
    // Type 1 selects the multi-box broad phase. Reading it changes the manager only; the running
    // scene keeps sweep-and-prune until it is rebuilt, as the check inside the block shows.
    fields.broadphase = 1;
    fields.contactsGeneration = 0;
    const dynamic_array<uint8_t> bytes = fields.Bytes();
    ASSERT_EQ(test::ReadObjectBytes(bytes, *manager), bytes.size());
    // A value other than the default -9.81, so that finding it in the rebuilt scene proves it came
    // from this manager.
    manager->SetGravity(Vector3f(0.0f, -3.0f, 0.0f));

    physx::PxScene* before = GetPhysicsScene();
    {
        // The block ends the body's life before the second reset. That leaves the scene empty,
        // which is the condition for rebuilding it.
        SceneBody body(*before, 0);
        ResetPhysicsSceneAfterUnload();
        EXPECT_EQ(GetPhysicsScene(), before);
        EXPECT_EQ(before->getBroadPhaseType(), physx::PxBroadPhaseType::eSAP);
    }

    ResetPhysicsSceneAfterUnload();
    // The scene is fetched again, because the old pointer must not be used once the reset has
    // replaced it.
    physx::PxScene* after = GetPhysicsScene();
    ASSERT_NE(after, nullptr);
    // The character controllers' manager came back with the new scene.
    ASSERT_NE(GetControllerManager(), nullptr);
    EXPECT_EQ(&GetControllerManager()->getScene(), after);
    EXPECT_EQ(after->getBroadPhaseType(), physx::PxBroadPhaseType::eMBP);
    EXPECT_EQ(static_cast<uint32_t>(after->getFlags()), 0x4u) << "PCM off with contacts generation 0";
    EXPECT_EQ(after->getSimulationEventCallback(0), manager);
    // The manager's awake gave the new scene its gravity.
    EXPECT_FLOAT_EQ(after->getGravity().y, -3.0f);

    // The count must be 64 before the regions are indexed; the buffer below has exactly that many
    // entries.
    ASSERT_EQ(after->getNbBroadPhaseRegions(), 64u);
    std::vector<physx::PxBroadPhaseRegion> regions(64);
    ASSERT_EQ(after->getBroadPhaseRegions(regions.data(), 64), 64u);
    // The grid over X and Z of the box centred at 0 with extent 250: cells of 62.5.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
        {
            // X is the outer step and Z the inner one: region 10 has i = 1 and j = 2, so it spans
            // x from -187.5 to -125 and z from -125 to -62.5.
            const physx::PxBounds3& box = regions[static_cast<size_t>(i * 8 + j)].bounds;
            SCOPED_TRACE(i * 8 + j);
            EXPECT_FLOAT_EQ(box.minimum.x, -250.0f + 62.5f * static_cast<float>(i));
            EXPECT_FLOAT_EQ(box.maximum.x, -250.0f + 62.5f * static_cast<float>(i + 1));
            EXPECT_FLOAT_EQ(box.minimum.z, -250.0f + 62.5f * static_cast<float>(j));
            EXPECT_FLOAT_EQ(box.maximum.z, -250.0f + 62.5f * static_cast<float>(j + 1));
            // The box is not divided along Y: each region has the full height.
            EXPECT_FLOAT_EQ(box.minimum.y, -250.0f);
            EXPECT_FLOAT_EQ(box.maximum.y, 250.0f);
        }

    // Regions are rebuilt over new bounds now that the broad phase is multi-box.
    manager->RebuildBroadphaseRegions(AABB(Vector3f(0, 0, 0), Vector3f(10, 10, 10)), 2);
    // Two subdivisions give 2 x 2 regions. The count is 4 and not 68, so the old 64 were replaced
    // rather than added to.
    EXPECT_EQ(after->getNbBroadPhaseRegions(), 4u);
    EXPECT_EQ(manager->GetWorldSubdivisions(), 2);

    // Back to the start-up scene for the other tests.
    StoredFields plain;
    // The scene outlives this fixture, since TearDown deletes only the managers. Default settings
    // are read back first, because the reset below builds the scene from what the manager then
    // holds.
    const dynamic_array<uint8_t> plainBytes = plain.Bytes();
    ASSERT_EQ(test::ReadObjectBytes(plainBytes, *manager), plainBytes.size());
    // This rebuild also depends on an empty scene; the only body of this test went with its block.
    ResetPhysicsSceneAfterUnload();
    EXPECT_EQ(GetPhysicsScene()->getBroadPhaseType(), physx::PxBroadPhaseType::eSAP);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
