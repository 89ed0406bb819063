/*
 * Tests that exceptions raised in native code reach managed code with the right class and message.
 * A test passes a kind number to the managed ExceptionProbe, which calls back into RaiseProbe;
 * that runs the matching entry of kRaises, and the probe returns what it caught as a string of
 * class name, bar and message. The fixture has to register the two native functions before a test
 * calls the probe. A shared flag records whether native code went on running after a throw.
 */
#include "Runtime/Mono/Runtime/ManagedExceptions.h"

#include <gtest/gtest.h>

#include <string>

#include "Foundation/Threads/AtomicSafetyHandle.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Set by RaiseProbe when a raising entry returns, and reset before each test.
bool s_RanAfterThrow = false;

// The binding the fixture's ExceptionProbe.Raise calls: one throw per kind.
using Raise = void (*)();
int s_NonNull = 0;
// A kind is a position in this array, so inserting an entry in the middle shifts the kinds used by
// the tests and kReturningKind. Many messages carry their own position as a number, such as "io
// 12" at index 12, which makes a shift easy to spot.
const Raise kRaises[] = {
    [] { ThrowArgumentException("argument %d", 1); },
    [] { ThrowInvalidOperationException("invalid %s", "operation"); },
    [] { ThrowNullReferenceException("null %d", 2); },
    [] { ThrowNullReferenceNoMessage(); },
    [] { ThrowIfNullArgument(nullptr); },
    [] { ThrowIndexOutOfRangeException("index %d", 5); },
    [] { ThrowObjectDisposedException(NewManagedString("Thing"), NewManagedString("disposed")); },
    [] { ThrowNotImplementedException("not %s", "implemented"); },
    [] { ThrowInvalidCastException("cast %d", 8); },
    [] { ThrowSecurityException("security %d", 9); },
    [] { ThrowArgumentNullException("parameter"); },
    [] { ThrowEngineException("engine %d", 11); },
    [] { ThrowExceptionFromName("System.IO", "IOException", "io %d", 12); },
    [] { ThrowManagedException(CreateNullReferenceException()); },
    [] { ThrowManagedException(CreateArgumentException("created %s", "argument")); },
    [] { ThrowManagedException(CreateInvalidOperationException("created %d", 15)); },
    [] { ThrowManagedException(CreateNullReferenceExceptionWithMessage("created %d", 16)); },
    [] { ThrowManagedException(CreateIndexOutOfRangeException("created %d", 17)); },
    [] { ThrowManagedException(CreateArgumentNullException("named")); },
    [] { ThrowManagedException(CreateExceptionFromName("System", "FormatException", "created %d", 19)); },
    [] { ThrowExceptionFromName("System", "NoSuchException", "missing class %d", 20); },
    [] { ThrowIfNullArgument(&s_NonNull); },
    [] { ThrowManagedException("FormatException", "objects %d", 22); },
    [] {
        // A failed check of the job system's safety handles throws through the runtime.
        const AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
        // Releasing the handle before the read check is what makes the check fail.
        AtomicSafetyHandle::Release(handle);
        AtomicSafetyHandle::CheckRead(handle);
    },
};
// Position of the ThrowIfNullArgument call that gets a valid pointer. It is expected to return, so
// it must not set the flag.
constexpr int32_t kReturningKind = 21;

// A kind outside the array returns without throwing. For the others the throw leaves through this
// function, so the line that sets the flag is reached only if an entry comes back.
void RaiseProbe(int32_t kind)
{
    if (kind < 0 || kind >= static_cast<int32_t>(sizeof(kRaises) / sizeof(kRaises[0])))
        return;
    kRaises[kind]();
    if (kind != kReturningKind)
        s_RanAfterThrow = true;
}

void RaiseLongProbe(MonoString* suffix, int32_t length)
{
    const std::string text = std::string(static_cast<size_t>(length), 'a') + test::ToStdString(suffix);
    // The text is passed as an argument to "%s", not as the format itself, so the suffix reaches
    // the message as it is.
    ThrowInvalidOperationException("%s", text.c_str());
}

std::string Catch(int32_t kind)
{
    // The invoke takes a value type by address, so the array holds a pointer to the local kind.
    void* arguments[] = {&kind};
    return test::CallForString("ExceptionProbe", "Catch", arguments);
}

class ManagedExceptions : public testing::Test
{
protected:
    void SetUp() override
    {
        // The names must match the namespace, class and method of the managed declarations, or the
        // probe's calls do not find these functions.
        RegisterInternalCall("Morix.Tests.ExceptionProbe::Raise", reinterpret_cast<const void*>(&RaiseProbe));
        RegisterInternalCall("Morix.Tests.ExceptionProbe::RaiseLong", reinterpret_cast<const void*>(&RaiseLongProbe));
        s_RanAfterThrow = false;
    }
};

// Every routine reaches managed code as its class with its message, and nothing after a
// throw runs.
TEST_F(ManagedExceptions, EveryRoutineArrivesAsItsClass)
{
    // "MorixException" comes from the scripting manager's assembly 0.
    test::ScopedScriptingManager manager;
    struct Case
    {
        int32_t kind;
        const char* expected;
    };
    // Kinds 6, 10 and 18 are checked below by prefix and content, because their text continues
    // past the fixed part. Kind 20 belongs to the missing-class test. Kind 21 throws nothing, so
    // the probe reports "returned".
    const Case cases[] = {
        {0, "System.ArgumentException|argument 1"},
        {1, "System.InvalidOperationException|invalid operation"},
        {2, "System.NullReferenceException|null 2"},
        {3, "System.NullReferenceException|"},
        {4, "System.NullReferenceException|(null)"},
        {5, "System.IndexOutOfRangeException|index 5"},
        {7, "System.NotImplementedException|not implemented"},
        {8, "System.InvalidCastException|cast 8"},
        {9, "System.Security.SecurityException|security 9"},
        {11, "MorixEngine.MorixException|engine 11"},
        {12, "System.IO.IOException|io 12"},
        {13, "System.NullReferenceException|"},
        {14, "System.ArgumentException|created argument"},
        {15, "System.InvalidOperationException|created 15"},
        {16, "System.NullReferenceException|created 16"},
        {17, "System.IndexOutOfRangeException|created 17"},
        {19, "System.FormatException|created 19"},
        {21, "returned"},
        {22, "System.FormatException|objects 22"},
        {23, "System.InvalidOperationException|The Buffer has been deallocated."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Catch(c.kind), c.expected) << "kind " << c.kind;
    EXPECT_FALSE(s_RanAfterThrow);

    const std::string disposed = Catch(6);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text has this prefix.
    EXPECT_EQ(disposed.rfind("System.ObjectDisposedException|disposed", 0), 0u) << disposed;
    EXPECT_NE(disposed.find("Thing"), std::string::npos) << disposed;
    for (const int32_t kind : {10, 18})
    {
        const std::string argumentNull = Catch(kind);
        EXPECT_EQ(argumentNull.rfind("System.ArgumentNullException|Value cannot be null.", 0), 0u) << argumentNull;
        EXPECT_NE(argumentNull.find(kind == 10 ? "parameter" : "named"), std::string::npos) << argumentNull;
    }
}

// A class the runtime cannot make (missing, or no engine assembly yet) gives a logged error
// naming it and a System.Exception with the message, where the runtime alone would abort.
TEST_F(ManagedExceptions, MissingClassThrowsSystemExceptionAndLogs)
{
    // No scripting manager is created here, so kind 11, which arrives as MorixException in the
    // test above, has no engine assembly to take its class from.
    test::LogCapture capture;
    EXPECT_EQ(Catch(20), "System.Exception|missing class 20");
    EXPECT_EQ(Catch(11), "System.Exception|engine 11");
    EXPECT_TRUE(capture.Contains("System.NoSuchException"));
    EXPECT_TRUE(capture.Contains("MorixEngine.MorixException"));
    EXPECT_FALSE(s_RanAfterThrow);
}

// Messages are cut to 5,119 bytes, and further back to the last whole UTF-8 character.
TEST_F(ManagedExceptions, LongMessagesAreCutAtACharacterBoundary)
{
    struct Case
    {
        int32_t length;
        const char* suffix;
        int32_t expectedLength;
    };
    // The limit is in bytes, but the expected lengths count UTF-16 units. With 5117 letters and a
    // two-byte character the text has 5119 bytes and fits, giving 5118 units; with 5118 letters it
    // would need 5120, so the whole character goes.
    const Case cases[] = {
        {6000, "", 5119},
        {5119, "", 5119},
        {5118, "\xc3\xa9", 5118},     // the two-byte character would end at byte 5120
        {5117, "\xe2\x82\xac", 5117}, // the three-byte one at 5120
        {5117, "\xc3\xa9", 5118},     // fits whole: 5117 + 1 characters
    };
    for (const Case& c : cases)
    {
        int32_t length = c.length;
        // The string is a reference and is passed directly, while the integer is passed by the
        // address of a local copy, since c is const.
        void* arguments[] = {NewManagedString(c.suffix), &length};
        MonoString* message = static_cast<MonoString*>(test::CallTestMethod("ExceptionProbe", "CatchLong", arguments));
        EXPECT_EQ(ManagedStringLength(message), c.expectedLength) << c.length << " + " << c.suffix;
    }
}

TEST_F(ManagedExceptions, EngineExceptionIsFoundThroughTheForwardingAssembly)
{
    // MorixEngine.dll holds no class of its own: the lookup follows its forwarder.
    EXPECT_NE(g_ScriptingRuntime.mono_class_from_name(test::EngineImage(), "MorixEngine", "MorixException"), nullptr);
    MonoException* exception = CreateExceptionFromImage(test::EngineImage(), "MorixEngine", "MorixException", "forwarded");
    ASSERT_NE(exception, nullptr);
    MonoClass* klass = g_ScriptingRuntime.mono_object_get_class(exception);
    EXPECT_STREQ(g_ScriptingRuntime.mono_class_get_name(klass), "MorixException");
    // The exception was requested from the engine image, yet its class reports the core module,
    // which shows that the forwarder was followed.
    EXPECT_EQ(g_ScriptingRuntime.mono_class_get_image(klass), test::CoreModuleImage());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
