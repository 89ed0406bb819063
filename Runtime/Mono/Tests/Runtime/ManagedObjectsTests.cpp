/*
 * Checks how native code allocates managed objects, runs their constructors, ties them to native
 * memory and boxes values. Plain allocation leaves the constructor alone; the constructing
 * functions report a thrown exception either through a reference or in the log. A native pointer
 * is kept in a fixed field of the managed object, and a record with a ManagedObjectHandle uses
 * that same field to link to the one object its handle caches.
 */
#include "Runtime/Mono/Runtime/ManagedObjects.h"

#include <gtest/gtest.h>

#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Starts at -1, so a read that wrote nothing cannot pass for the unconstructed 0 or the
// constructed 5.
int32_t ValueField(MonoObject* object)
{
    int32_t value = -1;
    g_ScriptingRuntime.mono_field_get_value(object, GetManagedClassField(GetClassOfManagedObject(object), "value"), &value);
    return value;
}

TEST(ManagedObjects, ConstructorsRunOnlyWhenAskedFor)
{
    MonoClass* constructed = test::TestClass("Constructed");
    EXPECT_EQ(ValueField(NewManagedObject(constructed)), 0);
    // A non-null dummy, so the check below proves that a successful construction clears the
    // reference.
    MonoException* exception = reinterpret_cast<MonoException*>(1);
    MonoObject* built = NewManagedObjectWithDefaultConstructor(constructed, exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(ValueField(built), 5);
    EXPECT_EQ(NewManagedObjectOrNull(nullptr), nullptr);
    EXPECT_EQ(NewManagedObjectWithDefaultConstructor(nullptr, exception), nullptr);

    MonoClass* throwing = test::TestClass("ThrowingConstructor");
    // The returned object is ignored; what counts is that the reference now holds the
    // constructor's exception.
    NewManagedObjectWithDefaultConstructor(throwing, exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(GetManagedClassName(GetClassOfManagedObject(exception)), "InvalidOperationException");

    test::LogCapture capture;
    EXPECT_NE(CreateManagedObjectAndConstruct(throwing), nullptr) << "the object is returned after a logged exception";
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].type, kLogTypeException);
}

TEST(ManagedObjects, EngineObjectsHoldTheirNativePointerFirst)
{
    MonoClass* engineObject = g_ScriptingRuntime.mono_class_from_name(test::CoreModuleImage(), "MorixEngine", "Object");
    ASSERT_NE(engineObject, nullptr);
    MonoObject* wrapper = NewManagedObject(engineObject);
    int native = 0;
    SetManagedObjectNativePointer(wrapper, &native);
    void* cached = nullptr;
    // Reads the pointer back through Mono's own field lookup, which shows that the fixed native
    // offset agrees with the managed class layout.
    g_ScriptingRuntime.mono_field_get_value(wrapper, GetManagedClassField(engineObject, "m_CachedPtr"), &cached);
    EXPECT_EQ(cached, &native);
    EXPECT_EQ(GetManagedObjectNativePointer(wrapper), &native);
    EXPECT_EQ(GetManagedFieldOffset(GetManagedClassField(engineObject, "m_CachedPtr")), kManagedObjectNativePointerOffset);
    // The object model clears it through the record the runtime installed.
    const ScriptingRuntimeHooks* hooks = GetScriptingRuntimeHooks();
    ASSERT_NE(hooks, nullptr);
    hooks->clearNativeObjectPointer(wrapper);
    EXPECT_EQ(GetManagedObjectNativePointer(wrapper), nullptr);
}

TEST(ManagedObjects, RecordsWithAHandleGetOneObject)
{
    // A plain struct with a handle member is enough; it does not have to be an engine Object.
    struct Record
    {
        ManagedObjectHandle handle;
        int payload = 0;
    } record;
    MonoClass* klass = test::TestClass("Constructed");
    MonoObject* first = GetOrCreateManagedObjectForHandle(&record, klass);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(record.handle.kind, ManagedObjectHandle::kStrong);
    EXPECT_EQ(record.handle.cachedScriptObject, first);
    EXPECT_EQ(GetManagedObjectNativePointer(first), &record);
    EXPECT_EQ(GetOrCreateManagedObjectForHandle(&record, klass), first);
    EXPECT_EQ(GetOrCreateManagedObjectForHandle(nullptr, klass), nullptr);
    // Releasing empties the cache, so the next request makes a new object instead of returning the
    // first.
    ManagedObjectHandle::Release(record.handle);
    EXPECT_NE(GetOrCreateManagedObjectForHandle(&record, klass), first);
    // The second object's handle has to be given back before the record goes out of scope.
    ManagedObjectHandle::Release(record.handle);
}

TEST(ManagedObjects, BoxedValuesKeepTheirBytes)
{
    double value = 2.5;
    MonoObject* boxed = BoxManagedValue(g_ScriptingRuntime.mono_get_double_class(), &value);
    EXPECT_EQ(*static_cast<double*>(UnboxManagedValue(boxed)), 2.5);
    // The object header takes 16 bytes and the double 8, 24 in all.
    EXPECT_EQ(GetManagedObjectSize(boxed), 16u + 8u);
    EXPECT_EQ(ManagedObjectFromPointer(boxed), boxed);
    EXPECT_EQ(GetNullManagedObject(GetClassOfManagedObject(boxed)), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
