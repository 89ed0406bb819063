#include "Runtime/Objects/BaseObject/Object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/Objects/Events/EventManager.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<std::string> s_Trace;
std::vector<InstanceID> s_StartupRuntimeIDs;
std::vector<int32_t> s_InitializeClassOrder;
std::vector<int32_t> s_PostInitializeClassOrder;

class TestUnit : public Object
{
public:
    explicit TestUnit(MemoryLabel label) : Object(label) { s_Trace.push_back("construct"); }
    ~TestUnit() override { s_Trace.push_back("destruct id=" + std::to_string(GetInstanceID())); }

    void CleanupBeforeDestroy() override
    {
        const bool stillMapped = GetInstanceIDMap()->Find(GetInstanceID()) != nullptr;
        s_Trace.push_back(std::string("cleanup mapped=") + (stillMapped ? "yes" : "no") + " id=" + (GetInstanceID() != 0 ? "set" : "0"));
    }
    void Reset() override { s_Trace.push_back("reset"); }

    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};
TypeRecord TestUnit::s_TypeRecord;

class TestPartBase : public Object
{
public:
    explicit TestPartBase(MemoryLabel label) : Object(label) {}
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};
TypeRecord TestPartBase::s_TypeRecord;

class TestPart : public TestPartBase
{
public:
    explicit TestPart(MemoryLabel label) : TestPartBase(label) {}
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};
TypeRecord TestPart::s_TypeRecord;

// Stands for an object an asset reader made: its persistent bit is set by the factory.
class TestPersistentUnit : public TestUnit
{
public:
    explicit TestPersistentUnit(MemoryLabel label) : TestUnit(label) { SetPersistent(true); }
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};
TypeRecord TestPersistentUnit::s_TypeRecord;

// A class whose record never entered the registry, so it has no type index.
class TestOrphan : public Object
{
public:
    explicit TestOrphan(MemoryLabel label) : Object(label) {}
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};
TypeRecord TestOrphan::s_TypeRecord;

TypeRecord s_FailingFactoryRecord;
Object* FailingFactory(MemoryLabel, CreationMode) { return nullptr; }

void InitializeTestUnitClass()
{
    s_InitializeClassOrder.push_back(TestUnit::s_TypeRecord.classID);
    // The class callbacks run before anything else makes objects.
    for (int i = 0; i < 3; ++i)
    {
        Object* object = ProduceObject(&TestUnit::s_TypeRecord, &TestUnit::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister);
        s_StartupRuntimeIDs.push_back(object->GetInstanceID());
        Object::Delete(object);
    }
}
void PostInitializeTestUnitClass() { s_PostInitializeClassOrder.push_back(TestUnit::s_TypeRecord.classID); }
void InitializeTestPartClass() { s_InitializeClassOrder.push_back(TestPart::s_TypeRecord.classID); }
void PostInitializeTestPartClass() { s_PostInitializeClassOrder.push_back(TestPart::s_TypeRecord.classID); }

void RegisterObjectTestClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    // Registered out of class-ID order: the callbacks still run in ascending ID order.
    TypeRegistrationDesc part = test::MakeClassDesc(&TestPart::s_TypeRecord, &TestPartBase::s_TypeRecord, "TestPart", 900003,
                                                    &ProduceObjectOfClass<TestPart>, sizeof(TestPart), false);
    part.initializeClass = &InitializeTestPartClass;
    part.postInitializeClass = &PostInitializeTestPartClass;
    registry.RegisterType(part);
    registry.RegisterType(test::MakeClassDesc(&TestPartBase::s_TypeRecord, &Object::s_TypeRecord, "TestPartBase", 900002, nullptr,
                                              sizeof(TestPartBase), true));
    TypeRegistrationDesc unit = test::MakeClassDesc(&TestUnit::s_TypeRecord, &Object::s_TypeRecord, "TestUnit", 900001,
                                                    &ProduceObjectOfClass<TestUnit>, sizeof(TestUnit), false);
    unit.initializeClass = &InitializeTestUnitClass;
    unit.postInitializeClass = &PostInitializeTestUnitClass;
    registry.RegisterType(unit);
    registry.RegisterType(test::MakeClassDesc(&TestPersistentUnit::s_TypeRecord, &TestUnit::s_TypeRecord, "TestPersistentUnit", 900004,
                                              &ProduceObjectOfClass<TestPersistentUnit>, sizeof(TestPersistentUnit), false));
    registry.RegisterType(test::MakeClassDesc(&s_FailingFactoryRecord, &Object::s_TypeRecord, "TestFailingFactory", 900005, &FailingFactory,
                                              sizeof(Object), false));
}
test::TestClassRegistration s_Registration(&RegisterObjectTestClasses);

// A store that records what the object model asks of it.
struct RecordingStore
{
    static inline std::vector<std::string> calls;
    static inline Object* loadAnswer = nullptr;

    static void MakeObjectUnpersistent(InstanceID id, UnpersistMode mode)
    {
        calls.push_back("unpersist " + std::to_string(id) + " " + std::to_string(mode));
    }
    static Object* LoadObject(InstanceID id)
    {
        calls.push_back("load " + std::to_string(id));
        return loadAnswer;
    }
    static Object* FindReadPending(InstanceID id)
    {
        calls.push_back("pending " + std::to_string(id));
        return nullptr;
    }
    static bool IsAvailable(InstanceID id)
    {
        calls.push_back("available " + std::to_string(id));
        return id == 4242;
    }
    static bool ToLocal(InstanceID id, LocalReference& reference)
    {
        if (id != 88)
            return false;
        reference = LocalReference{3, 77};
        return true;
    }
    static InstanceID FromLocal(const LocalReference& reference) { return reference.m_FileID == 3 ? 88 : 0; }
};

class ObjectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Trace.clear();
        RecordingStore::calls.clear();
        RecordingStore::loadAnswer = nullptr;
        m_Hooks.makeObjectUnpersistent = &RecordingStore::MakeObjectUnpersistent;
        m_Hooks.loadObject = &RecordingStore::LoadObject;
        m_Hooks.findReadPendingObject = &RecordingStore::FindReadPending;
        m_Hooks.isObjectAvailable = &RecordingStore::IsAvailable;
        m_Hooks.instanceIDToLocalReference = &RecordingStore::ToLocal;
        m_Hooks.localReferenceToInstanceID = &RecordingStore::FromLocal;
        SetObjectStoreHooks(&m_Hooks);
    }
    void TearDown() override { SetObjectStoreHooks(nullptr); }

    static Object* Make(const TypeRecord& type, InstanceID id = 0, CreationMode mode = CreationMode::kRegister)
    {
        return ProduceObject(&type, &type, id, kMemBaseObject, mode);
    }

    ObjectStoreHooks m_Hooks;
};

void RecordEvent(void* userData, Object* object, ObjectEventKind kind)
{
    const bool mapped = GetInstanceIDMap()->Find(object->GetInstanceID()) == object;
    s_Trace.push_back(std::string("event ") + static_cast<const char*>(userData) + " kind=" + std::to_string(kind) +
                      " mapped=" + (mapped ? "yes" : "no"));
}

TEST(Object, InstanceIDSitsAtByteOffsetEightAfterTheTablePointer)
{
    TestPart part(kMemBaseObject);
    part.SetInstanceIDForStore(0x5A5A5A5A);
    int32_t atOffset = 0;
    std::memcpy(&atOffset, reinterpret_cast<const char*>(&part) + Object::kInstanceIDOffset, sizeof(atOffset));
    EXPECT_EQ(atOffset, 0x5A5A5A5A);
}

TEST(Object, ConstructorPacksLabelAndUncachedTypeIndexIntoTheFlags)
{
    TestPart part(kMemBaseObject);
    EXPECT_EQ(part.GetObjectFlags(), static_cast<uint32_t>(kMemBaseObject) | (0x7FFu << 21));
    EXPECT_EQ(part.GetMemoryLabel(), kMemBaseObject);
    EXPECT_EQ(part.GetCachedTypeIndex(), 0x7FFu);
    EXPECT_EQ(part.GetInstanceID(), 0);
    EXPECT_EQ(part.GetEventList(), nullptr);
    EXPECT_FALSE(part.GetScriptObjectHandle().HasHandle());
    EXPECT_EQ(part.GetScriptObjectHandle().handle, -1);

    part.SetHideFlags(static_cast<HideFlags>(0xFF));
    EXPECT_EQ(part.GetHideFlags(), 0x7Fu);
    EXPECT_EQ(part.GetObjectFlags() & (0x7Fu << 13), 0x7Fu << 13);
    part.SetPersistent(true);
    EXPECT_EQ(part.GetObjectFlags() & (1u << 20), 1u << 20);
    part.SetScratchBit(true);
    EXPECT_EQ(part.GetObjectFlags() & (1u << 12), 1u << 12);
    EXPECT_EQ(part.GetMemoryLabel(), kMemBaseObject) << "other bits leave the label alone";
}

TEST(Object, FirstRuntimeIDsAreMinusTwelveFourteenSixteen)
{
    EXPECT_EQ(s_StartupRuntimeIDs, (std::vector<InstanceID>{-12, -14, -16}));
    const int64_t a = TakeRuntimeInstanceID();
    const int64_t b = TakeRuntimeInstanceID();
    EXPECT_EQ(b, a - 2);
    EXPECT_LT(a, -16);
    EXPECT_EQ(a % 2, 0);
}

TEST(Object, ClassCallbacksRanInAscendingClassIDOrder)
{
    EXPECT_EQ(s_InitializeClassOrder, (std::vector<int32_t>{900001, 900003}));
    EXPECT_EQ(s_PostInitializeClassOrder, (std::vector<int32_t>{900001, 900003}));
}

TEST_F(ObjectTest, ProduceModesRegisterAsTheyPromise)
{
    // Mode 0 with a given ID inserts it; mode 1 stores and caches only; mode 2 inserts
    // without taking the lock (the caller holds it).
    Object* registered = Make(TestPart::s_TypeRecord, 1000002, CreationMode::kRegister);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->GetInstanceID(), 1000002);
    EXPECT_EQ(GetInstanceIDMap()->Find(1000002), registered);
    EXPECT_EQ(registered->GetCachedTypeIndex(), TestPart::s_TypeRecord.typeIndex);

    Object* deferred = Make(TestPart::s_TypeRecord, 1000004, CreationMode::kDeferInsert);
    ASSERT_NE(deferred, nullptr);
    EXPECT_EQ(deferred->GetInstanceID(), 1000004);
    EXPECT_EQ(deferred->GetCachedTypeIndex(), TestPart::s_TypeRecord.typeIndex);
    EXPECT_EQ(GetInstanceIDMap()->Find(1000004), nullptr);
    Object::RegisterInstanceID(deferred);
    EXPECT_EQ(GetInstanceIDMap()->Find(1000004), deferred);

    Object* deferredRuntime = Make(TestPart::s_TypeRecord, 0, CreationMode::kDeferInsert);
    ASSERT_NE(deferredRuntime, nullptr);
    EXPECT_LT(deferredRuntime->GetInstanceID(), 0);
    EXPECT_EQ(GetInstanceIDMap()->Find(deferredRuntime->GetInstanceID()), deferredRuntime) << "ID 0 in mode 1 registers as mode 0";

    LockObjectRegistry();
    Object* batchGiven = Make(TestPart::s_TypeRecord, 1000006, CreationMode::kRegistryLocked);
    Object* batchRuntime = Make(TestPart::s_TypeRecord, 0, CreationMode::kRegistryLocked);
    UnlockObjectRegistry();
    EXPECT_EQ(GetInstanceIDMap()->Find(1000006), batchGiven);
    ASSERT_NE(batchRuntime, nullptr);
    EXPECT_EQ(GetInstanceIDMap()->Find(batchRuntime->GetInstanceID()), batchRuntime);

    for (Object* object : {registered, deferred, deferredRuntime, batchGiven, batchRuntime})
        Object::Delete(object);
    EXPECT_EQ(GetInstanceIDMap()->Find(1000002), nullptr);
    EXPECT_EQ(GetInstanceIDMap()->Find(1000004), nullptr);
}

TEST_F(ObjectTest, ProduceReturnsNullForClassesThatCannotMakeObjects)
{
    const uint32_t countBefore = GetInstanceIDMap()->GetCount();
    EXPECT_EQ(ProduceObject(&Object::s_TypeRecord, nullptr, 0, kMemBaseObject, CreationMode::kRegister), nullptr);
    EXPECT_EQ(ProduceObject(&Object::s_TypeRecord, &TestPartBase::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister), nullptr);
    EXPECT_EQ(ProduceObject(&Object::s_TypeRecord, &s_FailingFactoryRecord, 0, kMemBaseObject, CreationMode::kRegister), nullptr);
    EXPECT_EQ(ProduceObject(&Object::s_TypeRecord, FindOrCreateTypeByClassID(777001), 0, kMemBaseObject, CreationMode::kRegister), nullptr);
    EXPECT_EQ(GetInstanceIDMap()->GetCount(), countBefore);
}

TEST_F(ObjectTest, WrongClassIsResetUnregisteredAndFreed)
{
    struct Case
    {
        const TypeRecord* classType;
        InstanceID id;
        std::vector<std::string> storeCalls;
    };
    const Case cases[] = {
        {&TestUnit::s_TypeRecord, 0, {}},
        {&TestUnit::s_TypeRecord, 1000010, {}},
        {&TestPersistentUnit::s_TypeRecord, 1000012, {"unpersist 1000012 1"}},
    };
    for (const Case& c : cases)
    {
        s_Trace.clear();
        RecordingStore::calls.clear();
        const uint32_t countBefore = GetInstanceIDMap()->GetCount();
        Object* object = ProduceObject(&TestPartBase::s_TypeRecord, c.classType, c.id, kMemBaseObject, CreationMode::kRegister);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(GetInstanceIDMap()->GetCount(), countBefore) << "nothing of it remains in the map";
        if (c.id != 0)
        {
            EXPECT_EQ(GetInstanceIDMap()->Find(c.id), nullptr);
        }
        EXPECT_EQ(s_Trace, (std::vector<std::string>{"construct", "reset", "cleanup mapped=no id=set", "destruct id=0"}));
        EXPECT_EQ(RecordingStore::calls, c.storeCalls);
    }
}

TEST_F(ObjectTest, DeleteRunsTeardownInOrder)
{
    Object* object = Make(TestPersistentUnit::s_TypeRecord, 1000020);
    ASSERT_NE(object, nullptr);
    char first[] = "first";
    char second[] = "second";
    Object::AddEventCallback(object, &RecordEvent, first);
    Object::AddEventCallback(object, &RecordEvent, second);
    const uint32_t liveEntries = GetEventManager().GetLiveEntryCount();
    s_Trace.clear();

    Object::Delete(object);
    EXPECT_EQ(RecordingStore::calls, (std::vector<std::string>{"unpersist 1000020 1"}));
    EXPECT_EQ(s_Trace, (std::vector<std::string>{"event second kind=2 mapped=yes", "event first kind=2 mapped=yes",
                                                 "cleanup mapped=no id=set", "destruct id=0"}));
    EXPECT_EQ(GetInstanceIDMap()->Find(1000020), nullptr);
    EXPECT_EQ(GetEventManager().GetLiveEntryCount(), liveEntries - 2) << "both entries went back to the pool";
}

TEST_F(ObjectTest, DeleteVariantsSkipTheStoreAndNullIsIgnored)
{
    Object::Delete(nullptr);
    Object::DeleteWithoutStore(nullptr);
    Object::DeleteLocked(nullptr);

    Object* persistent = Make(TestPersistentUnit::s_TypeRecord, 1000030);
    Object::DeleteWithoutStore(persistent);
    EXPECT_TRUE(RecordingStore::calls.empty());

    Object* locked = Make(TestUnit::s_TypeRecord);
    const InstanceID lockedID = locked->GetInstanceID();
    LockObjectRegistry();
    Object::DeleteLocked(locked);
    UnlockObjectRegistry();
    EXPECT_EQ(GetInstanceIDMap()->Find(lockedID), nullptr);

    // A batch: one lock hold, teardown then destroy for each.
    Object* batch[3] = {Make(TestPart::s_TypeRecord), Make(TestPart::s_TypeRecord), Make(TestPart::s_TypeRecord)};
    InstanceID ids[3];
    LockObjectRegistry();
    for (int i = 0; i < 3; ++i)
    {
        ids[i] = batch[i]->GetInstanceID();
        Object::PrepareForDelete(batch[i]);
        EXPECT_EQ(batch[i]->GetInstanceID(), 0);
        Object::DestroyAndFree(batch[i]);
    }
    UnlockObjectRegistry();
    for (InstanceID id : ids)
        EXPECT_EQ(GetInstanceIDMap()->Find(id), nullptr);
}

TEST_F(ObjectTest, DeleteObjectByInstanceIDDetachesWhenAskedAndIgnoresUnknownIDs)
{
    Object* object = Make(TestPart::s_TypeRecord, 1000040);
    DeleteObjectByInstanceID(1000040, true);
    EXPECT_EQ(RecordingStore::calls, (std::vector<std::string>{"unpersist 1000040 0"}));
    EXPECT_EQ(GetInstanceIDMap()->Find(1000040), nullptr);
    (void)object;

    RecordingStore::calls.clear();
    const uint32_t countBefore = GetInstanceIDMap()->GetCount();
    DeleteObjectByInstanceID(-999998, false);
    EXPECT_TRUE(RecordingStore::calls.empty());
    EXPECT_EQ(GetInstanceIDMap()->GetCount(), countBefore);
}

TEST_F(ObjectTest, DeletingAnObjectWhoseIDWasTakenKeepsTheOtherObjectMapped)
{
    Object* first = Make(TestPart::s_TypeRecord, 1000050);
    Object* second = Make(TestPart::s_TypeRecord, 1000050);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetInstanceIDMap()->Find(1000050), first) << "the earlier entry stays";
    Object::Delete(second);
    EXPECT_EQ(GetInstanceIDMap()->Find(1000050), first);
    Object::Delete(first);
    EXPECT_EQ(GetInstanceIDMap()->Find(1000050), nullptr);
}

// A registered object given a new ID leaves the map under its old one: deleting it then
// leaves no entry behind that points at freed memory.
TEST_F(ObjectTest, ANewIDForARegisteredObjectTakesItsOldEntryAway)
{
    const uint32_t countBefore = GetInstanceIDMap()->GetCount();
    Object* object = Make(TestPart::s_TypeRecord);
    const InstanceID oldID = object->GetInstanceID();
    ASSERT_EQ(GetInstanceIDMap()->Find(oldID), object);
    Object::AssignNewInstanceID(object);
    EXPECT_NE(object->GetInstanceID(), oldID);
    EXPECT_EQ(GetInstanceIDMap()->Find(oldID), nullptr);
    EXPECT_EQ(GetInstanceIDMap()->Find(object->GetInstanceID()), object);
    Object::Delete(object);
    EXPECT_EQ(GetInstanceIDMap()->Find(oldID), nullptr);
    EXPECT_EQ(GetInstanceIDMap()->GetCount(), countBefore);
}

// An object whose ID another object holds in the map takes that other entry away with nothing.
TEST_F(ObjectTest, ANewIDForAnObjectWhoseIDWasTakenKeepsTheOtherObjectMapped)
{
    Object* first = Make(TestPart::s_TypeRecord, 1000052);
    Object* second = Make(TestPart::s_TypeRecord, 1000052);
    ASSERT_NE(second, nullptr);
    Object::AssignNewInstanceID(second);
    EXPECT_EQ(GetInstanceIDMap()->Find(1000052), first);
    EXPECT_EQ(GetInstanceIDMap()->Find(second->GetInstanceID()), second);
    Object::Delete(second);
    Object::Delete(first);
    EXPECT_EQ(GetInstanceIDMap()->Find(1000052), nullptr);
}

TEST_F(ObjectTest, DereferenceAsksTheStoreOnlyForPositiveMisses)
{
    Object* runtime = Make(TestPart::s_TypeRecord);
    struct Case
    {
        InstanceID id;
        Object* expected;
        std::vector<std::string> storeCalls;
    };
    const Case cases[] = {
        {0, nullptr, {}},
        {runtime->GetInstanceID(), runtime, {}},
        {-888888, nullptr, {}},
        {888888, nullptr, {"load 888888"}},
    };
    for (const Case& c : cases)
    {
        RecordingStore::calls.clear();
        EXPECT_EQ(DereferenceInstanceID(c.id), c.expected) << c.id;
        EXPECT_EQ(RecordingStore::calls, c.storeCalls) << c.id;
        RecordingStore::calls.clear();
        EXPECT_EQ(InstanceIDToObject(c.id, false), c.expected) << c.id;
        EXPECT_EQ(RecordingStore::calls, c.storeCalls) << c.id;
    }

    RecordingStore::loadAnswer = runtime;
    EXPECT_EQ(LoadObjectByInstanceID(777776), runtime);
    EXPECT_EQ(LoadObjectByInstanceID(-2), nullptr);

    RecordingStore::calls.clear();
    EXPECT_EQ(FindLoadedObject(runtime->GetInstanceID(), true), runtime);
    EXPECT_EQ(FindLoadedObject(555554, true), nullptr);
    EXPECT_EQ(RecordingStore::calls, (std::vector<std::string>{"pending 555554"})) << "a locked miss never loads";

    RecordingStore::calls.clear();
    EXPECT_TRUE(Object::IsAvailable(runtime->GetInstanceID()));
    EXPECT_TRUE(Object::IsAvailable(4242));
    EXPECT_FALSE(Object::IsAvailable(4244));
    EXPECT_EQ(RecordingStore::calls, (std::vector<std::string>{"available 4242", "available 4244"}));
    Object::Delete(runtime);
}

// A long run of IDs (longer than the lookups fetch ahead): each answer is the map's own, and
// the store is never asked, not even for positive misses.
TEST_F(ObjectTest, ManyIDsAreFoundAsOneByOneInTheMapAlone)
{
    std::vector<Object*> made;
    std::vector<InstanceID> ids;
    for (int i = 0; i < 100; ++i)
    {
        if (i % 3 == 0)
        {
            made.push_back(Make(TestPart::s_TypeRecord));
            ids.push_back(made.back()->GetInstanceID());
        }
        else
            ids.push_back(i % 3 == 1 ? 0 : (i % 2 == 0 ? 700000 + i : -700000 - i));
    }
    std::vector<Object*> found(ids.size(), reinterpret_cast<Object*>(uintptr_t(1)));
    RecordingStore::calls.clear();
    FindManyInInstanceIDMap(ids.data(), ids.size(), found.data());
    EXPECT_TRUE(RecordingStore::calls.empty());
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(found[i], FindInInstanceIDMap(ids[i], false)) << i;
    EXPECT_EQ(found[0], made[0]);
    EXPECT_EQ(found[99], made.back());
    for (Object* object : made)
        Object::Delete(object);
}

TEST_F(ObjectTest, StoreCallsAnswerNeutrallyWithoutAStore)
{
    SetObjectStoreHooks(nullptr);
    EXPECT_EQ(DereferenceInstanceID(123458), nullptr);
    EXPECT_FALSE(Object::IsAvailable(123458));
    EXPECT_EQ(InstanceIDToObject(123458, true), nullptr);
    LocalReference reference{5, 6};
    InstanceIDToSerializedReference(88, reference);
    EXPECT_EQ(reference.m_FileID, 0);
    EXPECT_EQ(reference.m_PathID, 0);
    InstanceID id = -1;
    SerializedReferenceToInstanceID(LocalReference{3, 77}, id);
    EXPECT_EQ(id, 0);
}

TEST_F(ObjectTest, SerializedReferencesGoThroughTheStore)
{
    LocalReference reference{5, 6};
    InstanceIDToSerializedReference(88, reference);
    EXPECT_EQ(reference.m_FileID, 3);
    EXPECT_EQ(reference.m_PathID, 77);
    InstanceIDToSerializedReference(90, reference);
    EXPECT_EQ(reference.m_PathID, 0) << "an ID the store cannot map gives {0, 0}";
    InstanceIDToSerializedReference(0, reference);
    EXPECT_EQ(reference.m_FileID, 0);

    InstanceID id = -1;
    SerializedReferenceToInstanceID(LocalReference{3, 77}, id);
    EXPECT_EQ(id, 88);
    SerializedReferenceToInstanceID(LocalReference{3, 0}, id);
    EXPECT_EQ(id, 0) << "path ID 0 is null";
}

TEST_F(ObjectTest, ClearRegisteredInstanceIDsLeavesOnlyIDsWithoutObjects)
{
    Object* object = Make(TestPart::s_TypeRecord, 1000060);
    InstanceID ids[] = {1000060, 1000062, 0, -999996};
    ClearRegisteredInstanceIDs(ids, 4);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 1000062);
    EXPECT_EQ(ids[3], -999996);
    Object::Delete(object);
}

TEST_F(ObjectTest, FindAllOfTypeWalksBucketsAndSortsWhenAsked)
{
    // Given IDs spread over the table so that bucket order differs from ID order.
    const InstanceID given[] = {1000102, 1000204, 1000306, 1000408, 1000510, 1000612};
    std::vector<Object*> parts;
    for (InstanceID id : given)
        parts.push_back(Make(TestPart::s_TypeRecord, id));
    Object* runtimePart = Make(TestPart::s_TypeRecord);
    Object* unit = Make(TestUnit::s_TypeRecord);

    dynamic_array<Object*> unsorted(kMemTempAlloc);
    Object::FindAllOfType(&TestPartBase::s_TypeRecord, unsorted, false);
    std::vector<InstanceID> walked;
    for (Object* object : unsorted)
        walked.push_back(object->GetInstanceID());
    std::vector<InstanceID> bucketOrder;
    GetInstanceIDMap()->ForEach([&](InstanceID id, Object* object) {
        if (object->IsDerivedFrom(&TestPartBase::s_TypeRecord))
            bucketOrder.push_back(id);
    });
    EXPECT_EQ(walked, bucketOrder);
    EXPECT_EQ(walked.size(), 7u);
    EXPECT_FALSE(std::is_sorted(walked.begin(), walked.end())) << "these IDs hash out of order, so an unsorted walk shows it";

    dynamic_array<Object*> sorted(kMemTempAlloc);
    Object::FindAllOfType(&TestPartBase::s_TypeRecord, sorted, true);
    ASSERT_EQ(sorted.size(), 7u);
    EXPECT_EQ(sorted[0], runtimePart) << "runtime objects (negative IDs) come first";
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LT(sorted[i - 1]->GetInstanceID(), sorted[i]->GetInstanceID());

    dynamic_array<InstanceID> ids(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(&TestPart::s_TypeRecord, ids, true);
    EXPECT_EQ(std::vector<InstanceID>(ids.begin(), ids.end()),
              (std::vector<InstanceID>{runtimePart->GetInstanceID(), 1000102, 1000204, 1000306, 1000408, 1000510, 1000612}));

    dynamic_array<InstanceID> either(kMemTempAlloc);
    Object::FindAllInstanceIDsOfTypes(either, nullptr, &TestUnit::s_TypeRecord, &TestPart::s_TypeRecord, &TestPartBase::s_TypeRecord,
                                      static_cast<const TypeRecord*>(nullptr));
    EXPECT_EQ(either.size(), 8u) << "each object once, whichever type matched first";

    dynamic_array<InstanceID> none(kMemTempAlloc);
    Object::FindAllInstanceIDsOfTypes(none, nullptr, static_cast<const TypeRecord*>(nullptr));
    EXPECT_TRUE(none.empty());

    for (Object* object : parts)
        Object::Delete(object);
    Object::Delete(runtimePart);
    Object::Delete(unit);
}

TEST_F(ObjectTest, DerivationUsesTheCachedTypeIndex)
{
    Object* part = Make(TestPart::s_TypeRecord);
    EXPECT_TRUE(part->IsDerivedFrom(&Object::s_TypeRecord));
    EXPECT_TRUE(part->IsDerivedFrom(&TestPartBase::s_TypeRecord));
    EXPECT_TRUE(part->IsDerivedFrom(&TestPart::s_TypeRecord));
    EXPECT_FALSE(part->IsDerivedFrom(&TestUnit::s_TypeRecord));
    Object::Delete(part);

    TestOrphan::s_TypeRecord.factory = &ProduceObjectOfClass<TestOrphan>;
    Object* orphan = ProduceObject(nullptr, &TestOrphan::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->GetCachedTypeIndex(), 0x7FFu) << "an unnumbered class is not folded onto index 0";
    EXPECT_FALSE(orphan->IsDerivedFrom(&Object::s_TypeRecord));
    Object::Delete(orphan);

    TestPart unregistered(kMemBaseObject);
    EXPECT_FALSE(unregistered.IsDerivedFrom(&TestPart::s_TypeRecord)) << "0x7FF passes only a range covering it";
}

TEST(ObjectScriptHandle, DeletionReleasesTheScriptObjectOnlyWhileTheScriptingManagerExists)
{
    static std::vector<std::string> calls;
    static ScriptingRuntimeHooks hooks;
    hooks.createHandle = [](void*, ManagedObjectHandle::Kind kind) {
        calls.push_back("create " + std::to_string(kind));
        return int32_t(41);
    };
    hooks.freeHandle = [](int32_t handle) { calls.push_back("free " + std::to_string(handle)); };
    hooks.clearNativeObjectPointer = [](void* scriptObject) {
        calls.push_back(std::string("clear ") + static_cast<const char*>(scriptObject));
    };
    SetScriptingRuntimeHooks(&hooks);
    char scriptObject[] = "script";

    struct Case
    {
        bool managerLoaded;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {true, {"create 2", "clear script", "free 41"}},
        {false, {"create 2"}},
    };
    TestPart manager(kMemBaseObject);
    for (const Case& c : cases)
    {
        calls.clear();
        SetGameManagerByIndex(kManagerSlotMonoManager, c.managerLoaded ? &manager : nullptr);
        EXPECT_EQ(GetMonoManagerPtr() != nullptr, c.managerLoaded);
        Object* object = ProduceObject(&TestPart::s_TypeRecord, &TestPart::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister);
        object->SetCachedScriptObject(scriptObject);
        EXPECT_EQ(object->GetScriptObjectHandle().kind, 2);
        EXPECT_EQ(object->GetScriptObjectHandle().cachedScriptObject, scriptObject);
        Object::Delete(object);
        EXPECT_EQ(calls, c.calls);
    }
    SetGameManagerByIndex(kManagerSlotMonoManager, nullptr);
    SetScriptingRuntimeHooks(nullptr);
}

TEST(ObjectFlags, CallbackRestrictionsNestAndPlayModeIsOn)
{
    const ObjectCallbackRestrictions outer = SetObjectCallbackRestrictions(kObjectCallbackRestrictSendMessage);
    const ObjectCallbackRestrictions inner =
        SetObjectCallbackRestrictions(GetObjectCallbackRestrictions() | kObjectCallbackRestrictDestroyImmediate);
    EXPECT_EQ(GetObjectCallbackRestrictions(), 5u);
    EXPECT_EQ(inner, 4u);
    SetObjectCallbackRestrictions(inner);
    EXPECT_EQ(SetObjectCallbackRestrictions(outer), 4u);
    EXPECT_EQ(GetObjectCallbackRestrictions(), outer);
    EXPECT_TRUE(IsPlayModeActive());
}

TEST(ObjectThreads, LockedLookupsOnOtherThreadsAgreeWithProducersAndDeleters)
{
    // Long-lived objects must stay findable while other threads create and delete objects
    // through the registry.
    std::vector<Object*> stable;
    for (int i = 0; i < 16; ++i)
        stable.push_back(ProduceObject(&TestPart::s_TypeRecord, &TestPart::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < 2; ++r)
    {
        threads.emplace_back([&] {
            while (!done.load(std::memory_order_acquire))
                for (Object* object : stable)
                    if (FindLoadedObject(object->GetInstanceID(), true) != object)
                        wrong.fetch_add(1);
        });
    }
    for (int w = 0; w < 2; ++w)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i)
            {
                Object* object =
                    ProduceObject(&TestPart::s_TypeRecord, &TestPart::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister);
                if (FindLoadedObject(object->GetInstanceID(), true) != object)
                    wrong.fetch_add(1);
                Object::DeleteWithoutStore(object);
            }
        });
    }
    threads[2].join();
    threads[3].join();
    done.store(true, std::memory_order_release);
    threads[0].join();
    threads[1].join();
    EXPECT_EQ(wrong.load(), 0);
    for (Object* object : stable)
        Object::Delete(object);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
