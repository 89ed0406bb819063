/*
 * Runs managed fixture methods from native code, through a ManagedMethodCall and through the
 * static call functions, and checks results, exceptions and exact log records. A call object is
 * first set up by one of its Init methods, may then get arguments, an instance ID and a logging
 * switch, and is last invoked in the form that matches the wanted result. Log expectations read a
 * LogCapture created shortly before the calls they cover. Some features need a
 * ScopedScriptingManager, and their tests run once without it to fix the fallback and again with
 * it.
 */
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::SlotCounter;

// The count is handed on unchanged. In Mono's own lookup by name, -1 accepts a method with any
// number of parameters.
MonoMethod* CallsMethod(const char* name, int count = -1) { return test::TestMethod("Calls", name, count); }

// Looks at one record type only, so an expectation on errors holds even when the same call also
// logged an exception record.
int Count(const test::LogCapture& capture, LogType type)
{
    int count = 0;
    for (const test::CapturedRecord& record : capture.Records())
        count += record.type == type ? 1 : 0;
    return count;
}

// One call object serves all the forms, so this also covers that a new Init replaces the method
// and target of the one before.
TEST(ManagedMethodCall, EachFormConvertsItsResult)
{
    ManagedMethodCall call;
    call.InitStatic(CallsMethod("True"));
    EXPECT_TRUE(call.InvokeForBool());
    call.InitStatic(CallsMethod("FortyTwo"));
    EXPECT_EQ(call.InvokeForInt(), 42);
    call.InitStatic(CallsMethod("Half"));
    // Exact comparison works because 0.5 has an exact binary representation.
    EXPECT_EQ(call.InvokeForFloat(), 0.5f);
    call.InitStatic(CallsMethod("Hello"));
    EXPECT_EQ(test::ToStdString(call.InvokeForManagedString()), "hello");
    // Starts with other text, so a call that left the string alone would fail the comparison.
    String text("stale");
    call.InvokeForEngineString(text);
    EXPECT_EQ(std::string(text.c_str()), "hello");

    // Allocation runs no constructor, so the int field that Instance returns is written by hand.
    // It sits at byte 16, right behind Mono's object header of two 8-byte pointers; a fixture
    // field placed before it would break this.
    MonoObject* calls = NewManagedObject(test::TestClass("Calls"));
    *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(calls) + 16) = 17;
    call.InitByName(calls, "Instance");
    EXPECT_EQ(call.GetTarget(), calls);
    EXPECT_EQ(call.InvokeForInt(), 17);
    // The target set by InitByName must be gone after this, since FortyTwo is static.
    call.InitByClassAndName(test::TestClass("Calls"), "FortyTwo");
    EXPECT_EQ(call.GetTarget(), nullptr);
    EXPECT_EQ(call.InvokeForInt(), 42);
}

// A throwing method gives the neutral result; the exception is logged once, attributed to
// the call's object, unless the caller turned logging off; it comes back either way.
TEST(ManagedMethodCall, ExceptionsGiveNeutralResultsAndAreLoggedOnce)
{
    for (const bool logged : {true, false})
    {
        test::LogCapture capture;
        ManagedMethodCall call;
        call.InitStatic(CallsMethod("ThrowsForBool"));
        call.SetInstanceID(77);
        call.SetLogExceptions(logged);
        // Starts null, so a non-null value afterwards shows that the call handed the exception
        // back, with logging on or off.
        MonoException* exception = nullptr;
        EXPECT_FALSE(call.InvokeForBool(&exception));
        ASSERT_NE(exception, nullptr);
        EXPECT_STREQ(GetManagedClassName(GetClassOfManagedObject(exception)), "InvalidOperationException");
        const std::vector<test::CapturedRecord> records = capture.Records();
        // Has to stop the test on a mismatch, because records[0] is read below.
        ASSERT_EQ(records.size(), logged ? 1u : 0u);
        if (logged)
        {
            EXPECT_EQ(records[0].type, kLogTypeException);
            EXPECT_EQ(records[0].instanceID, 77);
            EXPECT_EQ(records[0].mode, kLogModeException | kLogModeScriptError);
        }
    }
    // The declared bool result plays no part here: the method throws, so each form returns its own
    // neutral value, 0 for the int and null for the object. No exception pointer is passed, which
    // shows that it is optional.
    ManagedMethodCall call;
    call.InitStatic(CallsMethod("ThrowsForBool"));
    call.SetLogExceptions(false);
    EXPECT_EQ(call.InvokeForInt(), 0);
    EXPECT_EQ(call.InvokeForObject(), nullptr);
}

// Feeds the checked invoke each mismatch of method and target, plus one valid pair, then checks a
// wrong argument count separately.
TEST(ManagedMethodCall, CheckedInvokeRefusesWrongTargets)
{
    MonoObject* calls = NewManagedObject(test::TestClass("Calls"));
    struct Case
    {
        MonoMethod* method;
        MonoObject* target;
        const char* message; // null: the call runs
    };
    // The messages are compared in full, so a change of wording in the call code has to be
    // repeated here.
    const Case cases[] = {
        {nullptr, nullptr, "Failed to call function because it was null"},
        {CallsMethod("FortyTwo"), calls, "Failed to call static function FortyTwo because an object was provided"},
        {CallsMethod("Instance"), nullptr, "Failed to call instance function Instance because the no object was provided"},
        {CallsMethod("Instance"), calls, nullptr},
    };
    for (const Case& c : cases)
    {
        test::LogCapture capture;
        ManagedMethodCall call;
        // The target alone picks the Init method, which is how the mismatches arise: FortyTwo with
        // an object goes through InitInstance, and Instance without one goes through InitStatic.
        if (c.target != nullptr)
            call.InitInstance(c.target, c.method);
        else
            call.InitStatic(c.method);
        call.SetInstanceID(5);
        MonoObject* result = call.InvokeChecked();
        if (c.message == nullptr)
        {
            // The int comes back boxed, so the result is an object even though the field it was
            // read from is zero.
            EXPECT_NE(result, nullptr);
            EXPECT_TRUE(capture.Records().empty());
            continue;
        }
        EXPECT_EQ(result, nullptr);
        ASSERT_EQ(capture.Records().size(), 1u) << c.message;
        EXPECT_EQ(capture.Records()[0].message, c.message);
        EXPECT_EQ(capture.Records()[0].type, kLogTypeError);
        // The instance ID is only expected when there is a method; the null method case makes no
        // claim about it.
        if (c.method != nullptr)
        {
            EXPECT_EQ(capture.Records()[0].instanceID, 5);
        }
    }
    // Arguments that do not match the signature: refused without a message.
    test::LogCapture capture;
    ManagedMethodCall call;
    // Add takes two parameters and gets one argument, so the counts differ.
    call.InitStatic(CallsMethod("Add", 2));
    call.Arguments().AddInt(1);
    EXPECT_FALSE(call.CheckCallable());
    EXPECT_TRUE(capture.Records().empty());
}

// A copy that waits for a later frame holds its target and its reference arguments through
// pinned handles of its own, and gives them back when it goes.
TEST(ManagedMethodCall, CopiesHoldTheirObjectsUntilDropped)
{
    MonoObject* calls = NewManagedObject(test::TestClass("Calls"));
    ManagedMethodCall original;
    original.InitInstance(calls, CallsMethod("Instance"));
    original.Arguments().AddString("held");
    original.Arguments().AddInt(3);
    original.Arguments().AddObject(calls);
    original.Arguments().AddNullObject();

    // The counters are created once the original is filled, so the numbers below belong to the
    // copies.
    SlotCounter<&ScriptingRuntimeFunctionTable::mono_gchandle_new> created;
    SlotCounter<&ScriptingRuntimeFunctionTable::mono_gchandle_free> freed;
    {
        // Three handles are made: for the target, the string and the object argument. The int and
        // the null object refer to nothing that needs holding.
        ManagedMethodCall queued(original);
        EXPECT_EQ(created.Calls(), 3);
        ManagedMethodCall reassigned;
        // Assignment makes three handles of its own instead of sharing those of the source, which
        // takes the total from 3 to 6.
        reassigned = queued;
        EXPECT_EQ(created.Calls(), 6);
        // Resetting the target gives back the argument handles too, so the freed count goes from 0
        // to 3.
        reassigned.ResetTarget();
        EXPECT_EQ(freed.Calls(), 3);
        // The other copy's reset must leave these handles alone. The target's field was never
        // written and reads 0.
        EXPECT_EQ(queued.InvokeForInt(), 0);
    }
    // Leaving the block drops queued and its three handles. The reset copy has none left to free,
    // so the total is 3 + 3 = 6, equal to the number created.
    EXPECT_EQ(freed.Calls(), 6);
    EXPECT_EQ(created.Calls(), 6) << "the original holds nothing";
}

// The static calls by name check the thread; a thread that never attached gets the error.
TEST(ManagedMethodCall, StaticCallsByNameReportMissingMethodsAndThreads)
{
    int32_t a = 2;
    int32_t b = 3;
    // Mono takes value-type arguments by address, so a and b must outlive every call that uses
    // this array, including the one on the worker thread.
    void* arguments[] = {&a, &b};
    MonoObject* sum = CallStaticMethodByName(test::TestClass("Calls"), "Add", arguments);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(g_ScriptingRuntime.mono_object_unbox(sum)), 5);
    {
        test::LogCapture capture;
        EXPECT_EQ(CallStaticMethodByName(test::TestClass("Calls"), "NoSuchMethod", nullptr), nullptr);
        EXPECT_TRUE(capture.Contains("Couldn't call method NoSuchMethod in class Calls because it wasn't found."));
        // Unlike the call that is given a MonoClass, this form has to find the class by name, so
        // it fails here even though Calls and Add exist.
        EXPECT_EQ(CallStaticMethodByClassName("Calls", "Add", arguments), nullptr) << "no scripting manager to find the class";
        EXPECT_TRUE(capture.Contains("Couldn't call method Add because the class Calls or method couldn't be found."));
        EXPECT_EQ(CallStaticMethodByNamespaceWithException("Calls", "Nowhere", "Add", arguments, nullptr), nullptr);
        EXPECT_TRUE(capture.Contains("Couldn't call method Add because the class Calls couldn't be found."));
    }
    {
        // With the manager in place the same method is found by namespace and class name, and 2 +
        // 3 gives 5 again.
        test::ScopedScriptingManager manager;
        MonoObject* found = CallStaticMethodByNamespace("Calls", "Morix.Tests", "Add", arguments);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*static_cast<int32_t*>(g_ScriptingRuntime.mono_object_unbox(found)), 5);
        MonoException* exception = nullptr;
        EXPECT_EQ(CallStaticMethodByNameWithException(test::TestClass("Calls"), "ThrowsForBool", nullptr, &exception), nullptr);
        EXPECT_NE(exception, nullptr);
    }
    test::LogCapture capture;
    // A non-null dummy that is never dereferenced: only a null returned on the worker can make the
    // check below pass.
    MonoObject* fromWorker = reinterpret_cast<MonoObject*>(1);
    // The thread deliberately skips AttachThreadToScripting, which is the condition under test.
    std::thread worker([&] { fromWorker = CallStaticMethodByName(test::TestClass("Calls"), "Add", arguments); });
    // The result and the log record may only be read after the join, which orders the worker's
    // writes before them.
    worker.join();
    EXPECT_EQ(fromWorker, nullptr);
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].message, "Thread is not attached to scripting runtime");
    EXPECT_EQ(capture.Records()[0].mode, kLogModeError | kLogModeNoStackTrace);
}

// Takes one exception through three stages: no scripting manager, a working one, and one whose
// extraction method throws.
TEST(ManagedMethodCall, ExceptionTextComesFromTheManagedSide)
{
    // A reference argument is passed as the object pointer itself, not as the address of a
    // variable as for an int.
    void* message[] = {NewManagedString("boom")};
    MonoObject* thrown = nullptr;
    // With the last argument set, Mono stores the thrown object there and returns normally.
    g_ScriptingRuntime.mono_runtime_invoke(test::TestMethod("ExceptionProbe", "Throw", 1), nullptr, message, &thrown);
    ASSERT_NE(thrown, nullptr);
    MonoException* exception = static_cast<MonoException*>(thrown);
    {
        // Before the scripting manager exists: no text, no position.
        test::LogCapture capture;
        LogManagedException(exception, 9, "MorixWebRequest redirect failed: ", true);
        ASSERT_EQ(capture.Records().size(), 1u);
        EXPECT_EQ(capture.Records()[0].message, "MorixWebRequest redirect failed: ");
        EXPECT_EQ(capture.Records()[0].instanceID, 9);
        ManagedExceptionText text;
        ExtractManagedExceptionText(exception, text);
        EXPECT_TRUE(text.message.empty());
        EXPECT_EQ(text.line, -1);
    }
    // Stays alive to the end of the test, because the failing extraction below replaces one of its
    // engine methods.
    test::ScopedScriptingManager manager;
    {
        test::LogCapture capture;
        LogManagedException(exception, 9, "prefix: ", true);
        ASSERT_EQ(capture.Records().size(), 1u);
        // The text is the caller's prefix, the exception's class name and its message, joined in
        // that order.
        EXPECT_EQ(capture.Records()[0].message, "prefix: InvalidOperationException: boom");
        EXPECT_EQ(capture.Records()[0].type, kLogTypeException);
        ManagedExceptionText text;
        ExtractManagedExceptionText(exception, text);
        // The right side is a std::string, so this compares contents, not pointers, and means that
        // the trace is not empty.
        EXPECT_NE(text.stackTrace.c_str(), std::string());
        // The colon between class and method belongs to the postprocessed form; Mono's raw trace
        // has a dot there.
        EXPECT_NE(std::string(text.postprocessedStackTrace.c_str()).find("Morix.Tests.ExceptionProbe:Throw"), std::string::npos)
            << text.postprocessedStackTrace.c_str();
        EXPECT_EQ(text.line, -1) << "the fixtures carry no debug information";
    }
    {
        // Extraction that throws is reported once, and never recursively.
        manager.Replace(kEngineMethodStackTraceUtilityExtractStringFromExceptionInternal,
                        test::TestMethod("ExceptionProbe", "FailToExtract"));
        test::LogCapture capture;
        LogManagedException(exception, 0, nullptr, true);
        // A second error would mean that the failure's own exception had been sent through the
        // same failing extraction. A null prefix is accepted as well.
        EXPECT_EQ(Count(capture, kLogTypeError), 1);
        EXPECT_TRUE(capture.Contains("Couldn't extract exception string from exception (another exception of class 'FormatException' was "
                                     "thrown while processing the stack trace)"));
    }
}

TEST(ManagedMethodCall, ConstructorsAndEnumInfo)
{
    MonoObject* constructed = NewManagedObject(test::TestClass("Constructed"));
    RunDefaultConstructor(constructed);
    // The constructor stores 5 in the first field, at byte 16 behind the object header; before the
    // explicit run it had not been called.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(constructed) + 16), 5);
    // Null is accepted and does nothing.
    RunDefaultConstructor(nullptr);

    const char* names[] = {"First", "Second"};
    const int32_t values[] = {1, 4};
    const char* annotations[] = {"one", nullptr};
    // The leading 2 is the length of all three arrays, which run in parallel: Second has the value
    // 4 and no annotation.
    const NativeEnumDescription description{2, names, values, annotations, true};
    EXPECT_EQ(CreateManagedEnumInfo(description), nullptr) << "no engine class table before the scripting manager";
    test::ScopedScriptingManager manager;
    MonoObject* info = CreateManagedEnumInfo(description);
    ASSERT_NE(info, nullptr);
    MonoClass* klass = GetClassOfManagedObject(info);
    MonoArray* namesArray = nullptr;
    MonoArray* valuesArray = nullptr;
    MonoArray* annotationArray = nullptr;
    // A managed bool field is one byte wide, and Mono copies exactly the field's size to this
    // address.
    uint8_t isFlags = 0;
    g_ScriptingRuntime.mono_field_get_value(info, GetManagedClassField(klass, "names"), &namesArray);
    g_ScriptingRuntime.mono_field_get_value(info, GetManagedClassField(klass, "values"), &valuesArray);
    g_ScriptingRuntime.mono_field_get_value(info, GetManagedClassField(klass, "annotations"), &annotationArray);
    g_ScriptingRuntime.mono_field_get_value(info, GetManagedClassField(klass, "isFlags"), &isFlags);
    ASSERT_EQ(ManagedArrayLength(namesArray), 2);
    EXPECT_EQ(test::ToStdString(static_cast<MonoString*>(ManagedArrayObjectElement(namesArray, 1))), "Second");
    // The element size is passed in by the caller and must match the array's type, 4 bytes for an
    // int.
    EXPECT_EQ(*static_cast<int32_t*>(ManagedArrayElementAddress(valuesArray, 1, 4)), 4);
    // A missing annotation stays a null element and does not become an empty string.
    EXPECT_EQ(ManagedArrayObjectElement(annotationArray, 1), nullptr);
    EXPECT_EQ(isFlags, 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
