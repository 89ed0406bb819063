/*
 * Checks how a typed handle resolves its instance ID: to a live object, to null once that object
 * is deleted, or to null when the object is of another class. Two unrelated test classes supply
 * the objects, and a counting load hook shows which failed lookups go on to the object store. The
 * classes must be registered before an object of them is produced.
 */
#include "Runtime/Objects/BaseObject/PPtr.h"

#include <gtest/gtest.h>

#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class TestHandleTarget : public Object
{
public:
    explicit TestHandleTarget(MemoryLabel label) : Object(label) {}
    int payload = 17;
    static TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};
TypeRecord TestHandleTarget::s_TypeRecord;

// A class beside the target, not derived from it.
class TestOtherClass : public Object
{
public:
    explicit TestOtherClass(MemoryLabel label) : Object(label) {}
    static TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};
TypeRecord TestOtherClass::s_TypeRecord;

void RegisterHandleTarget()
{
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&TestHandleTarget::s_TypeRecord, &Object::s_TypeRecord, "TestHandleTarget", 900020,
                                                       &ProduceObjectOfClass<TestHandleTarget>, sizeof(TestHandleTarget), false));
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&TestOtherClass::s_TypeRecord, &Object::s_TypeRecord, "TestOtherClass", 900021,
                                                       &ProduceObjectOfClass<TestOtherClass>, sizeof(TestOtherClass), false));
}
test::TestClassRegistration s_Registration(&RegisterHandleTarget);

// Counts calls of the load hook. CountingLoad finds nothing, so a handle yields null whether or
// not the store was asked, and only this count tells the two apart.
int s_Loads = 0;
Object* CountingLoad(InstanceID)
{
    ++s_Loads;
    return nullptr;
}

TEST(PPtr, DereferencesThroughTheInstanceIDMapAndFollowsDeletion)
{
    Object* object =
        ProduceObject(&TestHandleTarget::s_TypeRecord, &TestHandleTarget::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister);
    TestHandleTarget* target = static_cast<TestHandleTarget*>(object);
    PPtr<TestHandleTarget> handle(target);
    EXPECT_EQ(handle.GetInstanceID(), object->GetInstanceID());
    EXPECT_EQ(handle.Get(), target);
    EXPECT_EQ(handle->payload, 17);
    EXPECT_EQ(handle, PPtr<TestHandleTarget>::FromInstanceID(object->GetInstanceID()));

    // From here on object and target dangle, so the checks below go through the handle alone.
    // IsNull stays false because it judges the stored ID, not whether an object still answers to
    // it.
    Object::Delete(object);
    EXPECT_EQ(handle.Get(), nullptr) << "the ID outlives the object and then names nothing";
    EXPECT_FALSE(handle.IsNull());
}

TEST(PPtr, NullAndNegativeMissesNeverReachTheStore)
{
    // Static storage keeps the hooks valid for as long as they are installed. The checks below are
    // EXPECTs, which carry on after a failure, so the closing reset to null is still reached.
    static ObjectStoreHooks hooks;
    hooks.loadObject = &CountingLoad;
    SetObjectStoreHooks(&hooks);
    s_Loads = 0;
    EXPECT_EQ(PPtr<TestHandleTarget>().Get(), nullptr);
    EXPECT_TRUE(PPtr<TestHandleTarget>(nullptr).IsNull());
    // The same number is tried with both signs: -777770 must leave the count at 0, and 777770 must
    // raise it to exactly 1.
    EXPECT_EQ(PPtr<TestHandleTarget>::FromInstanceID(-777770).Get(), nullptr);
    EXPECT_EQ(s_Loads, 0);
    EXPECT_EQ(PPtr<TestHandleTarget>::FromInstanceID(777770).Get(), nullptr);
    EXPECT_EQ(s_Loads, 1);
    SetObjectStoreHooks(nullptr);
}

TEST(PPtr, TypedHandleToAnObjectOfAnotherClassIsNull)
{
    Object* other = ProduceObject(&TestOtherClass::s_TypeRecord, &TestOtherClass::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister);
    // A failed ASSERT leaves the test here, before other is dereferenced for its ID.
    ASSERT_NE(other, nullptr);
    // A file naming this object where a TestHandleTarget is expected gets nothing.
    EXPECT_EQ(PPtr<TestHandleTarget>::FromInstanceID(other->GetInstanceID()).Get(), nullptr);
    EXPECT_EQ(PPtr<TestOtherClass>::FromInstanceID(other->GetInstanceID()).Get(), other);
    // The untyped handle is unchanged.
    EXPECT_EQ(PPtr<Object>::FromInstanceID(other->GetInstanceID()).Get(), other);
    Object::Delete(other);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
