// Physic materials on the real engine: their PhysX material, the combine-mode conversion, the
// setters' rules, the manager's default material, per-owner copies and the stored form.
#include "Modules/Physics/Materials/PhysicMaterial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Keeps the objects of one test alive and tears them down. Make records each object it produces in
// made, which owns it until TearDown deletes the list backwards, so a test that deletes an object
// early has to take it out of made first. InstallManager also puts its manager in the global slot,
// which outlives the fixture and therefore has to be emptied again.
class PhysicMaterialTest : public testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so the tests use the SDK pointer
    // without checking it again. TearDown still runs and finds made empty.
    void SetUp() override { ASSERT_NE(GetPhysicsSDK(), nullptr); }
    void TearDown() override
    {
        // The slot is emptied before the deletions below, so it never points at a deleted manager.
        if (m_Manager != nullptr)
            SetGameManagerByIndex(kManagerSlotPhysicsManager, nullptr);
        // Newest first: a manager installed after its default material goes before that material,
        // and an instantiated copy before the shared material it came from.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            Object::Delete(*it);
    }
    // The cast holds because the object is produced from T's own type record. Neither Reset nor
    // awake runs here, so tests that load stored bytes can do those steps in their own order.
    template<class T>
    T* Make()
    {
        Object* object = ProduceObject(nullptr, T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        made.push_back(object);
        return static_cast<T*>(object);
    }
    // A fresh material as scripts make one: reset, awake, then the name.
    PhysicMaterial* MakeMaterial(const char* name)
    {
        // Reset has to precede the awake, because the awake builds the PhysX material from the
        // values held at that moment.
        PhysicMaterial* material = Make<PhysicMaterial>();
        material->Reset();
        material->AwakeFromLoad(kAwakeModeDefault);
        material->SetName(name);
        return material;
    }
    // The manager goes into the global slot before its Reset. m_Manager remembers only the latest
    // one, so a test that installs a second manager first removes the earlier one.
    PhysicsManager* InstallManager()
    {
        m_Manager = Make<PhysicsManager>();
        SetGameManagerByIndex(kManagerSlotPhysicsManager, m_Manager);
        m_Manager->Reset();
        return m_Manager;
    }

    // Owning list. An entry deleted by a test but left here would be deleted a second time in
    // TearDown.
    std::vector<Object*> made;
    // Not an owner; made is. Non-null tells TearDown that the slot still has to be emptied.
    PhysicsManager* m_Manager = nullptr;
};

TEST_F(PhysicMaterialTest, ANewMaterialOwnsAPhysXMaterialWithTheResetValues)
{
    PhysicMaterial* material = MakeMaterial("Ice");
    EXPECT_FLOAT_EQ(material->GetDynamicFriction(), 0.6f);
    EXPECT_FLOAT_EQ(material->GetStaticFriction(), 0.6f);
    EXPECT_FLOAT_EQ(material->GetBounciness(), 0.0f);
    EXPECT_EQ(material->GetFrictionCombine(), 0);
    EXPECT_EQ(material->GetBounceCombine(), 0);
    physx::PxMaterial* physics = material->GetPhysXMaterial();
    ASSERT_NE(physics, nullptr);
    EXPECT_FLOAT_EQ(physics->getDynamicFriction(), 0.6f);
    EXPECT_FLOAT_EQ(physics->getStaticFriction(), 0.6f);
    EXPECT_EQ(physics->getFrictionCombineMode(), physx::PxCombineMode::eAVERAGE);

    // Its pre-destroy releases it.
    const physx::PxU32 before = GetPhysicsSDK()->getNbMaterials();
    // Releases the PhysX part only. The material object stays valid and is still deleted in
    // TearDown.
    material->ReleasePhysXMaterial();
    EXPECT_EQ(material->GetPhysXMaterial(), nullptr);
    // The count drops by exactly one only if the PhysX material was really released; a cleared
    // pointer alone would leave it unchanged.
    EXPECT_EQ(GetPhysicsSDK()->getNbMaterials(), before - 1);
}

// The script order and PhysX's differ only in that 1 and 2 trade places: script 1 is stored as 2,
// multiply, and reads back as 1. Values outside 0 to 3 become 0, average.
TEST_F(PhysicMaterialTest, CombineModesConvertBetweenTheScriptOrderAndPhysXs)
{
    struct Case
    {
        int32_t script;
        int32_t stored;
        int32_t readBack;
        physx::PxCombineMode::Enum physics;
    };
    const Case cases[] = {
        {0, 0, 0, physx::PxCombineMode::eAVERAGE}, {1, 2, 1, physx::PxCombineMode::eMULTIPLY}, {2, 1, 2, physx::PxCombineMode::eMIN},
        {3, 3, 3, physx::PxCombineMode::eMAX},     {7, 0, 0, physx::PxCombineMode::eAVERAGE},  {-1, 0, 0, physx::PxCombineMode::eAVERAGE},
    };
    PhysicMaterial* material = MakeMaterial("Rubber");
    // One material goes through all rows, so the row with 7 starts from the maximum left by the
    // row before. It shows that an unknown mode resets to average and does not keep the previous
    // one.
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.script);
        material->SetFrictionCombine(entry.script);
        material->SetBounceCombine(entry.script);
        EXPECT_EQ(material->GetStoredFrictionCombine(), entry.stored);
        EXPECT_EQ(material->GetStoredBounceCombine(), entry.stored);
        EXPECT_EQ(material->GetFrictionCombine(), entry.readBack);
        EXPECT_EQ(material->GetBounceCombine(), entry.readBack);
        EXPECT_EQ(material->GetPhysXMaterial()->getFrictionCombineMode(), entry.physics);
        EXPECT_EQ(material->GetPhysXMaterial()->getRestitutionCombineMode(), entry.physics);
    }
}

TEST_F(PhysicMaterialTest, OutOfRangeValuesAreReportedWithoutContextAndCorrected)
{
    struct Case
    {
        // Member pointers let one loop drive three different setters with their getters. A null
        // message marks a value in range, which must be stored without a report.
        void (PhysicMaterial::*set)(float);
        float (PhysicMaterial::*get)() const;
        float value;
        float stored;
        const char* message;
    };
    // Bounciness is held between 0 and 1, while friction is only stopped at 0: the static friction
    // of 3.0 is stored as given and not reported.
    const Case cases[] = {
        {&PhysicMaterial::SetBounciness, &PhysicMaterial::GetBounciness, 1.5f, 1.0f,
         "Physics material Mud cannot have bounciness = 1.500000"},
        {&PhysicMaterial::SetBounciness, &PhysicMaterial::GetBounciness, -0.25f, 0.0f,
         "Physics material Mud cannot have bounciness = -0.250000"},
        {&PhysicMaterial::SetBounciness, &PhysicMaterial::GetBounciness, 0.5f, 0.5f, nullptr},
        {&PhysicMaterial::SetDynamicFriction, &PhysicMaterial::GetDynamicFriction, -1.0f, 0.0f,
         "Physics material Mud cannot have dynamicFriction = -1.000000"},
        {&PhysicMaterial::SetStaticFriction, &PhysicMaterial::GetStaticFriction, -2.0f, 0.0f,
         "Physics material Mud cannot have staticFriction = -2.000000"},
        {&PhysicMaterial::SetStaticFriction, &PhysicMaterial::GetStaticFriction, 3.0f, 3.0f, nullptr},
    };
    PhysicMaterial* material = MakeMaterial("Mud");
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.value);
        // A new capture for each row, so the records come from this one setter call.
        test::LogCapture capture;
        (material->*entry.set)(entry.value);
        EXPECT_FLOAT_EQ((material->*entry.get)(), entry.stored);
        const std::vector<test::CapturedRecord> records = capture.Records();
        if (entry.message == nullptr)
        {
            EXPECT_TRUE(records.empty());
            // Leaves before the record checks, since an accepted value has no records[0] to read.
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, entry.message);
        EXPECT_EQ(records[0].type, kLogTypeError);
        // The name appears in the text, but the record carries instance ID 0, so it does not refer
        // to the material object.
        EXPECT_EQ(records[0].instanceID, 0);
    }
    // The last value given to each setter, 0.5 and 3.0, has reached PhysX, so an earlier corrected
    // value does not block later edits.
    EXPECT_FLOAT_EQ(material->GetPhysXMaterial()->getRestitution(), 0.5f);
    EXPECT_FLOAT_EQ(material->GetPhysXMaterial()->getStaticFriction(), 3.0f);
}

// The manager's default material is copied into the SDK's first material; friction setters
// leave that copy alone until bounciness or a combine mode changes.
TEST_F(PhysicMaterialTest, TheDefaultMaterialsFrictionReachesTheFirstMaterialOnlyWithBouncinessOrCombine)
{
    PhysicMaterial* material = MakeMaterial("Default");
    material->SetDynamicFriction(0.3f);
    material->SetStaticFriction(0.4f);
    PhysicsManager* manager = InstallManager();
    // The default is given by instance ID and takes effect through the resolve that follows; the
    // tests make both calls in this order.
    manager->SetDefaultMaterialID(material->GetInstanceID());
    manager->ResolveDefaultMaterial();
    EXPECT_EQ(manager->GetDefaultMaterial(), material);
    // Fetched once and used to the end of the test: the copies change this material's values in
    // place, so the pointer stays good.
    physx::PxMaterial* first = GetBuiltinPhysicsMaterial();
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.3f);
    EXPECT_FLOAT_EQ(first->getStaticFriction(), 0.4f);

    material->SetDynamicFriction(0.1f);
    material->SetStaticFriction(0.2f);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.3f);
    EXPECT_FLOAT_EQ(first->getStaticFriction(), 0.4f);
    // The material's own PhysX material does follow the friction setter at once; only the shared
    // copy lags behind.
    EXPECT_FLOAT_EQ(material->GetPhysXMaterial()->getDynamicFriction(), 0.1f);

    // This edit copies the whole material, not just the bounciness, so the pending frictions 0.1
    // and 0.2 arrive together with 0.7.
    material->SetBounciness(0.7f);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.1f);
    EXPECT_FLOAT_EQ(first->getStaticFriction(), 0.2f);
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.7f);
    material->SetFrictionCombine(3);
    EXPECT_EQ(first->getFrictionCombineMode(), physx::PxCombineMode::eMAX);

    // Without a default material the first material goes back to 0.6, 0.6, 0.
    manager->SetDefaultMaterialID(0);
    // ID 0 stands for no default material. Resolving it overwrites the values that the former
    // default left in the first material.
    manager->ResolveDefaultMaterial();
    EXPECT_EQ(manager->GetDefaultMaterial(), nullptr);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.6f);
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.0f);
}

// Only the material last copied into the SDK's first material carries its edits there, and
// only while it and the manager that chose it are alive.
TEST_F(PhysicMaterialTest, OnlyTheLiveDefaultMaterialsEditsReachTheFirstMaterial)
{
    PhysicMaterial* chosen = MakeMaterial("Chosen");
    // Differs from the reset bounciness of 0, so finding 0.25 in the first material proves that it
    // was copied from this one.
    chosen->SetBounciness(0.25f);
    PhysicMaterial* other = MakeMaterial("Other");
    PhysicsManager* manager = InstallManager();
    manager->SetDefaultMaterialID(chosen->GetInstanceID());
    manager->ResolveDefaultMaterial();
    physx::PxMaterial* first = GetBuiltinPhysicsMaterial();
    ASSERT_FLOAT_EQ(first->getRestitution(), 0.25f);

    other->SetBounciness(0.9f);
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.25f) << "a material that is not the default";
    chosen->SetBounciness(0.5f);
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.5f);

    // The manager goes away: the chosen material's edits stay on its own PhysX material.
    SetGameManagerByIndex(kManagerSlotPhysicsManager, nullptr);
    // Taken off the list before the deletion below, or TearDown would delete the manager again.
    made.erase(std::find(made.begin(), made.end(), manager));
    Object::Delete(manager);
    // Matches the emptied slot, so TearDown would not touch it if the test ended before the next
    // InstallManager.
    m_Manager = nullptr;
    chosen->SetBounciness(0.75f);
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.5f);
    EXPECT_FLOAT_EQ(chosen->GetPhysXMaterial()->getRestitution(), 0.75f);

    // A new manager chooses it again; then the material goes away and the manager has none.
    manager = InstallManager();
    manager->SetDefaultMaterialID(chosen->GetInstanceID());
    manager->ResolveDefaultMaterial();
    // The 0.75 was set while no manager was installed. It arrives now because resolving copies the
    // material's current values.
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.75f);
    EXPECT_EQ(manager->GetDefaultMaterial(), chosen);
    made.erase(std::find(made.begin(), made.end(), chosen));
    Object::Delete(chosen);
    // The manager reports no default as soon as the material is deleted, without another resolve.
    EXPECT_EQ(manager->GetDefaultMaterial(), nullptr);
    other->SetBounciness(0.1f);
    // Deleting the default does not restore the first material: it keeps 0.75, and the other
    // material's 0.1 does not reach it either.
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.75f);
}

// A copy is tied to its owner by instance ID, which is how a later request recognises it. Here the
// owner is simply another material.
TEST_F(PhysicMaterialTest, EachOwnerGetsOneCopyOfItsSharedMaterial)
{
    PhysicMaterial* shared = MakeMaterial("Metal");
    shared->SetBounciness(0.25f);
    shared->SetFrictionCombine(2);
    PhysicMaterial* owner = MakeMaterial("Owner");

    PhysicMaterial* copy = PhysicMaterial::GetInstantiatedMaterial(shared, owner);
    ASSERT_NE(copy, nullptr);
    // The test deletes the copy through made. It is added after the null check, and only once,
    // since asking again returns the same pointer.
    made.push_back(copy);
    EXPECT_NE(copy, shared);
    EXPECT_STREQ(copy->GetName(), "Metal (Instance)");
    EXPECT_EQ(copy->GetOwner(), owner->GetInstanceID());
    EXPECT_FLOAT_EQ(copy->GetBounciness(), 0.25f);
    EXPECT_EQ(copy->GetFrictionCombine(), 2);
    EXPECT_EQ(copy->GetMemoryLabel(), kMemBaseObject);
    ASSERT_NE(copy->GetPhysXMaterial(), nullptr);
    EXPECT_FLOAT_EQ(copy->GetPhysXMaterial()->getRestitution(), 0.25f);

    // Asked again with its copy, the owner gets the same copy back.
    EXPECT_EQ(PhysicMaterial::GetInstantiatedMaterial(copy, owner), copy);

    // Without a shared material the owner gets one with the reset values. It is a new object
    // although this owner already has the Metal copy, so it needs its own entry in made.
    PhysicMaterial* fallback = PhysicMaterial::GetInstantiatedMaterial(nullptr, owner);
    ASSERT_NE(fallback, nullptr);
    made.push_back(fallback);
    EXPECT_STREQ(fallback->GetName(), "Default (Instance)");
    EXPECT_FLOAT_EQ(fallback->GetDynamicFriction(), 0.6f);
}

// The stored form: the name, then the three floats and the two combine modes as PhysX's.
test::HandWrittenBytes StoredMaterial(const std::string& name, float dynamicFriction, float staticFriction, float bounciness,
                                      int32_t friction, int32_t bounce)
{
    test::HandWrittenBytes out;
    // The call order is the stored field order. The padding after the name is needed because the
    // name's length varies.
    out.Text(name).Align().Float(dynamicFriction).Float(staticFriction).Float(bounciness).Int32(friction).Int32(bounce);
    return out;
}

// Copies the bytes into the array type used by the read and write helpers, so the result outlives
// the temporary passed in.
dynamic_array<uint8_t> ToArray(const test::HandWrittenBytes& bytes)
{
    dynamic_array<uint8_t> result;
    result.assign(bytes.Get().data(), bytes.Get().data() + bytes.Get().size());
    return result;
}

TEST_F(PhysicMaterialTest, TheBinaryFormIsTheNameAndFiveValuesAndDamagedCombinesActAsAverage)
{
    PhysicMaterial* material = MakeMaterial("Wood");
    material->SetDynamicFriction(0.5f);
    // Script mode 1 is stored as 2, which is why the expected bytes below end in 2.
    material->SetBounceCombine(1);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*material);
    const dynamic_array<uint8_t> expected = ToArray(StoredMaterial("Wood", 0.5f, 0.6f, 0.0f, 0, 2));
    // The sizes have to match first: std::equal takes its length from written alone and would run
    // past a shorter expected.
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), expected.begin()));

    // Read values are not checked; awake clamps the bounciness for PhysX, and a damaged combine
    // value reaches PhysX as average.
    const dynamic_array<uint8_t> damaged = ToArray(StoredMaterial("Broken", 0.1f, 0.2f, 1.5f, 7, -3));
    PhysicMaterial* read = Make<PhysicMaterial>();
    // The returned count equals the input size, so the read used up all the bytes, neither
    // stopping early nor running on.
    EXPECT_EQ(test::ReadObjectBytes(damaged, *read), damaged.size());
    read->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_FLOAT_EQ(read->GetBounciness(), 1.5f);
    // The raw 7 stays in the field, and only the getter turns it into 0. Loading a damaged value
    // therefore does not rewrite it.
    EXPECT_EQ(read->GetStoredFrictionCombine(), 7);
    EXPECT_EQ(read->GetFrictionCombine(), 0);
    ASSERT_NE(read->GetPhysXMaterial(), nullptr);
    EXPECT_FLOAT_EQ(read->GetPhysXMaterial()->getRestitution(), 1.0f);
    EXPECT_EQ(read->GetPhysXMaterial()->getFrictionCombineMode(), physx::PxCombineMode::eAVERAGE);
    EXPECT_EQ(read->GetPhysXMaterial()->getRestitutionCombineMode(), physx::PxCombineMode::eAVERAGE);
}

// Stands in for the older field list: its Transfer names the fields for the stored tree, and the
// reader matches them by those names. The values differ from the reset ones, so a field that was
// not read would show.
struct OldMaterialLayout
{
    String m_Name = String("Old");
    float dynamicFriction = 0.1f;
    float staticFriction = 0.2f;
    float bouncyness = 0.9f;
    int32_t frictionCombine = 3;
    int32_t bounceCombine = 1;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls sets the order of the bytes, and the strings, not the C++
        // member names, become the field names in the tree.
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(dynamicFriction, "dynamicFriction");
        transfer.Transfer(staticFriction, "staticFriction");
        transfer.Transfer(bouncyness, "bouncyness");
        transfer.Transfer(frictionCombine, "frictionCombine");
        transfer.Transfer(bounceCombine, "bounceCombine");
    }
};

TEST_F(PhysicMaterialTest, OldDataNamingBouncinessBouncynessLoadsIntoBounciness)
{
    OldMaterialLayout layout;
    test::StoredLayoutImage<OldMaterialLayout> image(layout, "PhysicMaterial");
    PhysicMaterial* read = Make<PhysicMaterial>();
    // Sets bounciness to 0 before the read, so the 0.9 checked below can only come from the stored
    // field.
    read->Reset();
    EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, image.bytes, *read), image.bytes.size());
    EXPECT_FLOAT_EQ(read->GetBounciness(), 0.9f);
    EXPECT_FLOAT_EQ(read->GetStaticFriction(), 0.2f);
    // No awake follows the read, so the checks cover the loaded fields only, with the combine mode
    // still in PhysX's numbering.
    EXPECT_EQ(read->GetStoredFrictionCombine(), 3);
    EXPECT_STREQ(read->GetName(), "Old");
}

// PhysX holds at most 65535 materials: the awake past it reports and leaves the material without
// one, its setters then only store.
TEST_F(PhysicMaterialTest, AMaterialPastTheLimitStaysWithoutAPhysXMaterial)
{
    physx::PxPhysics* sdk = GetPhysicsSDK();
    std::vector<physx::PxMaterial*> filler;
    // createMaterial returns null once the SDK is full, which ends the loop. The SDK may already
    // hold materials, so the check below asks for its total and not for the filler's size.
    while (physx::PxMaterial* extra = sdk->createMaterial(0.5f, 0.5f, 0.0f))
        filler.push_back(extra);
    // Not an ASSERT, which would return before the filler is released and leave the SDK full for
    // the tests after this one.
    EXPECT_EQ(sdk->getNbMaterials(), 65535u);

    // Starts after the filling, so a report from the loop's last, failed call is not among the
    // records.
    test::LogCapture capture;
    PhysicMaterial* material = Make<PhysicMaterial>();
    material->Reset();
    material->AwakeFromLoad(kAwakeModeDefault);
    // Released before the first check that can end the test early.
    for (physx::PxMaterial* extra : filler)
        extra->release();
    EXPECT_EQ(material->GetPhysXMaterial(), nullptr);
    const std::vector<test::CapturedRecord> records = capture.Records();
    ASSERT_FALSE(records.empty());
    // Looks at the last record only, so other reports from the same awake may come before it.
    EXPECT_EQ(records.back().message,
              "Could not create Material. Maybe you have too many materials in your scene. Only 65535 are allowed.");
    // Unlike the range errors of the setters, this report does carry the material's instance ID.
    EXPECT_EQ(records.back().instanceID, material->GetInstanceID());
    // The setter has to cope with a missing PhysX material: it stores 0.5 and has nothing to pass
    // it on to.
    material->SetBounciness(0.5f);
    EXPECT_FLOAT_EQ(material->GetBounciness(), 0.5f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
