// Calls of script methods with one untyped argument: conversions, the core module's
// InvokeMember fallback, count mismatches, messages with their arguments, and the cache of
// methods by name.
#include "Runtime/Mono/Behaviours/ScriptMethodCalls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Assets/SceneLoadOperation.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestMessages.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs script methods on a live ArgumentReceiver component and judges the calls mainly by the
// lines the script logged. SetUp makes a fresh component for each test; a test resolves a method
// with Method, wraps a value with Box, hands both to the invoke functions or sends a message, then
// reads the log. Reading with TakeScriptLog also empties it, so each comparison covers just the
// calls since the previous read. The cache of methods by name is shared by the whole process,
// which is why the tests that count its entries clear it first.
class ScriptCallsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The log outlives a test, so lines left by an earlier one are dropped before the first
        // comparison.
        test::TakeScriptLog();
        m_Receiver = test::AddScriptComponent(m_Objects, m_Objects.MakeGameObject(true), test::ScriptClass("ArgumentReceiver"));
        m_Corlib = GetCorlibClassTable();
    }

    MonoMethod* Method(const char* name) { return m_Receiver->FindMethod(name); }
    template<class T>
    MonoObject* Box(MonoClass* klass, T value)
    {
        // Boxing copies the bytes found at this address, so T must have the size and layout of
        // klass. That is why the long cases pass int64_t(5): a plain 5 would offer four bytes
        // where eight are read.
        return BoxManagedValue(klass, &value);
    }

    // Declared before m_Objects so that it is constructed first and destroyed last: the test
    // objects are made and torn down while the scripting manager's scope still stands.
    test::ScopedScriptingManager m_Scope;
    test::TestObjects m_Objects;
    MonoBehaviour* m_Receiver = nullptr;
    const CorlibClassTable* m_Corlib = nullptr;
};

TEST_F(ScriptCallsTest, NumbersAreConvertedToTheParameterType)
{
    struct Case
    {
        const char* method;
        MonoObject* argument;
        const char* logged;
    };
    // A fraction is cut off toward zero, not rounded: 2.7f arrives as 2, and -2.7 as -2, where
    // rounding down would give -3.
    const Case cases[] = {
        {"TakeInt", Box(m_Corlib->singleClass, 2.7f), "int 2"},
        {"TakeInt", Box(m_Corlib->doubleClass, -2.7), "int -2"},
        {"TakeInt", Box(m_Corlib->int32Class, 9), "int 9"},
        {"TakeFloat", Box(m_Corlib->int32Class, 3), "float 3"},
        {"TakeFloat", Box(m_Corlib->doubleClass, 0.5), "float 0.5"},
        {"TakeDouble", Box(m_Corlib->singleClass, 1.5f), "double 1.5"},
        // No native rule for a long: the core module's InvokeMember converts it.
        {"TakeFloat", Box(m_Corlib->int64Class, int64_t(5)), "float 5"},
        {"TakeString", NewManagedString("text"), "string text"},
        {"TakeObject", NewManagedString("any"), "object any"},
    };
    for (const Case& c : cases)
    {
        // Starts at null for each row, so that a failing row cannot colour the next one.
        MonoException* exception = nullptr;
        InvokeWithArgument(*m_Receiver, Method(c.method), c.argument, &exception);
        EXPECT_EQ(exception, nullptr) << c.method;
        EXPECT_EQ(test::TakeScriptLog(), c.logged) << c.method;
    }
    // The native rules alone answer null for a long, which is what sends such an argument on to
    // InvokeMember. An argument that already has the wanted type comes back as the very same
    // object, with no new box.
    EXPECT_EQ(ConvertNumberArgument(Box(m_Corlib->int64Class, int64_t(5)), kManagedTypeInt32), nullptr);
    MonoObject* same = Box(m_Corlib->int32Class, 4);
    EXPECT_EQ(ConvertNumberArgument(same, kManagedTypeInt32), same);
}

// A class argument that is no string goes to InvokeMember, which finds no such method.
TEST_F(ScriptCallsTest, MismatchedClassGoesThroughInvokeMember)
{
    MonoException* exception = nullptr;
    MonoObject* data = NewManagedObject(test::ScriptClass("OtherData"));
    InvokeWithArgument(*m_Receiver, Method("TakeString"), data, &exception);
    EXPECT_NE(exception, nullptr);
    // An empty log proves that the body of TakeString was never entered.
    EXPECT_EQ(test::TakeScriptLog(), "");
    // The variable still holds the first call's exception here, so the null check below also shows
    // that a successful call clears it.
    InvokeWithArgument(*m_Receiver, Method("TakeData"), NewManagedObject(test::ScriptClass("PlainData")), &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(test::TakeScriptLog(), "data");
}

TEST_F(ScriptCallsTest, CountMismatchesAreOneErrorAndNoCall)
{
    test::LogCapture capture;
    MonoException* exception = nullptr;
    EXPECT_EQ(InvokeWithArgument(*m_Receiver, Method("TakeTwo"), NewManagedString("x"), &exception), nullptr);
    EXPECT_EQ(InvokeWithoutArguments(*m_Receiver, Method("TakeInt"), &exception), nullptr);
    // Too many arguments is no error for a method without parameters: the argument is dropped and
    // the call goes ahead. Three calls therefore leave two records.
    InvokeWithArgument(*m_Receiver, Method("NoParameters"), NewManagedString("ignored"), &exception);
    EXPECT_EQ(test::TakeScriptLog(), "none");
    const std::vector<test::CapturedRecord> records = capture.Records();
    // Fatal on purpose, because the lines below index into the vector.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message,
              "Failed to call function TakeTwo of class ArgumentReceiver\nCalling function TakeTwo with 1 parameter but the function requires 2.");
    EXPECT_EQ(records[1].message,
              "Failed to call function TakeInt of class ArgumentReceiver\nCalling function TakeInt with no parameters but the function "
              "requires 1.");
    EXPECT_EQ(records[0].type, kLogTypeError);
    // The record carries the component's instance ID, which ties the error to the object it came
    // from.
    EXPECT_EQ(records[0].instanceID, m_Receiver->GetInstanceID());
}

TEST_F(ScriptCallsTest, EnumeratorResultStartsACoroutine)
{
    test::ScriptFrames frames(false);
    // The coroutine runs up to its first yield inside this call, so "routine 0" is logged before
    // any frame. "routine 1" appears only after RunFrame resumes it.
    Coroutine* record = CallMethodOrStartCoroutine(*m_Receiver, Method("Routine"), Box(m_Corlib->int32Class, 2));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetMethod(), Method("Routine"));
    EXPECT_EQ(test::TakeScriptLog(), "routine 0");
    frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "routine 1");
}

TEST_F(ScriptCallsTest, MessagesPassTheirArgumentsByParameterType)
{
    MonoBehaviour::HandleMessage(m_Receiver, kOnLevelWasLoadedMessage.messageIndex, MessageData{&pseudo_types::kInt, 3, 0});
    float half = 0.5f;
    int32_t bits = 0;
    // A float travels as its raw bits in the integer field: 0.5f is sent as 0x3F000000, or
    // 1056964608. A plain conversion to int would send 0 instead.
    std::memcpy(&bits, &half, sizeof(bits));
    MonoBehaviour::HandleMessage(m_Receiver, test::kTestFloatMessage.messageIndex, MessageData{&pseudo_types::kFloat, bits, 0});
    MonoBehaviour::HandleMessage(m_Receiver, test::kTestEnabledOnlyMessage.messageIndex, MessageData{&pseudo_types::kBool, 2, 0});
    // One read covers three messages; their lines are joined by spaces in the order in which the
    // messages were handled.
    EXPECT_EQ(test::TakeScriptLog(), "level 3 floatMessage 0.5 enabledOnly True") << "a bool is any value but 0";

    MonoObject* data = NewManagedObject(test::ScriptClass("PlainData"));
    // An object travels as a pointer in the third field, and the integer field stays 0.
    MonoBehaviour::HandleMessage(m_Receiver, test::kTestObjectMessage.messageIndex,
                                 MessageData{&pseudo_types::kMonoObject, 0, reinterpret_cast<intptr_t>(data)});
    EXPECT_EQ(test::TakeScriptLog(), "objectMessage");
    test::LogCapture capture;
    // The class of the object is compared with the parameter's class before the call. A String for
    // a PlainData parameter is refused, with one logged message and no line from the script.
    MonoBehaviour::HandleMessage(m_Receiver, test::kTestObjectMessage.messageIndex,
                                 MessageData{&pseudo_types::kMonoObject, 0, reinterpret_cast<intptr_t>(NewManagedString("no"))});
    EXPECT_EQ(test::TakeScriptLog(), "");
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"OnTestObject couldn't be called because the expected parameter PlainData doesn't "
                                                           "match String."});
}

TEST_F(ScriptCallsTest, DisabledBehaviourSkipsOnlyMessagesMarkedSo)
{
    m_Receiver->SetEnabled(false);
    // The enabled state is applied when a message is handled, not when the question is asked: a
    // disabled component still answers true here, and the next call then does nothing.
    EXPECT_TRUE(MonoBehaviour::CanHandleMessage(m_Receiver, test::kTestEnabledOnlyMessage.messageIndex, MessageData{}));
    MonoBehaviour::HandleMessage(m_Receiver, test::kTestEnabledOnlyMessage.messageIndex, MessageData{&pseudo_types::kBool, 1, 0});
    EXPECT_EQ(test::TakeScriptLog(), "");
    MonoBehaviour::HandleMessage(m_Receiver, kOnLevelWasLoadedMessage.messageIndex, MessageData{&pseudo_types::kInt, 1, 0});
    EXPECT_EQ(test::TakeScriptLog(), "level 1");
    // Being disabled does not by itself make this answer false, as the true above shows.
    EXPECT_FALSE(MonoBehaviour::CanHandleMessage(m_Receiver, test::kTestQuietMessage.messageIndex, MessageData{}));
}

// The game object's send reaches the script through the fallback handler.
TEST_F(ScriptCallsTest, GameObjectMessagesReachTheScript)
{
    m_Receiver->GetGameObjectPtr()->SendMessage(kOnLevelWasLoadedMessage, MessageData{&pseudo_types::kInt, 7, 0});
    EXPECT_EQ(test::TakeScriptLog(), "level 7");
}

TEST_F(ScriptCallsTest, CallByNameTakesMethodsWithoutParameters)
{
    EXPECT_TRUE(m_Receiver->CallMethodByName("NoParameters"));
    // TakeInt exists but needs an argument, so it gives the same false as a name that is not
    // there, and its body does not run.
    EXPECT_FALSE(m_Receiver->CallMethodByName("TakeInt"));
    EXPECT_FALSE(m_Receiver->CallMethodByName("Missing"));
    EXPECT_EQ(test::TakeScriptLog(), "none");
}

TEST_F(ScriptCallsTest, FindMethodCachedKeepsHitsAndMissesUntilCleared)
{
    ClearLazyScriptCache();
    MonoClass* klass = test::ScriptClass("ArgumentReceiver");
    MonoMethod* found = FindMethodCached(klass, "TakeInt");
    EXPECT_EQ(found, Method("TakeInt"));
    EXPECT_EQ(FindMethodCached(klass, "Missing"), nullptr);
    EXPECT_EQ(GetLazyScriptCacheEntryCount(), 2u) << "a miss is cached as well";
    // The first insertion sets the table up with 64 buckets; looking up a known name again adds no
    // entry.
    EXPECT_EQ(GetLazyScriptCacheBucketCount(), 64u);
    EXPECT_EQ(FindMethodCached(klass, "TakeInt"), found);
    EXPECT_EQ(GetLazyScriptCacheEntryCount(), 2u);
    // Growth keeps every entry findable.
    const char* names[] = {"TakeFloat", "TakeDouble", "TakeString", "TakeTwo", "TakeObject", "TakeData", "NoParameters", "Routine"};
    // The round's digit makes each name new, such as "TakeFloat0", so six rounds of eight names
    // add 48 entries to the two already there. Fifty entries exceed two thirds of 64 buckets,
    // which is about 42, so the table has to grow on the way.
    for (int round = 0; round < 6; ++round)
        for (const char* name : names)
            FindMethodCached(test::ScriptClass(round % 2 == 0 ? "ArgumentReceiver" : "CoroutineRecorder"),
                             (std::string(name) + std::to_string(round)).c_str());
    for (const char* name : names)
        EXPECT_EQ(FindMethodCached(klass, name), Method(name)) << name;
    EXPECT_GT(GetLazyScriptCacheBucketCount(), 64u);
    // The load stays at or below two thirds, written as a product to keep to whole numbers. The
    // eight lookups above bring the count to 58, and 58 * 3 = 174 needs at least 87 buckets.
    EXPECT_LE(GetLazyScriptCacheEntryCount() * 3, GetLazyScriptCacheBucketCount() * 2);
    // An assembly reload empties it.
    GetEngineCallbacks().assemblyReloadCompleted.Invoke();
    // Cached class and method pointers belong to the assemblies that were loaded before, so none
    // may survive a reload. The buckets are released too, not just emptied.
    EXPECT_EQ(GetLazyScriptCacheEntryCount(), 0u);
    EXPECT_EQ(GetLazyScriptCacheBucketCount(), 0u);
}

// "Method16992" and "Method120989" have the same hash: each name still finds its own method.
TEST_F(ScriptCallsTest, NamesWithEqualHashesKeepTheirOwnEntries)
{
    ClearLazyScriptCache();
    MonoClass* klass = test::ScriptClass("ArgumentReceiver");
    // A lookup that compared hashes alone would return this method for the second name as well.
    // Both are asked for again once both entries exist, so that the order of insertion cannot hide
    // a mix-up.
    MonoMethod* first = FindMethodCached(klass, "Method16992");
    MonoMethod* second = FindMethodCached(klass, "Method120989");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(FindMethodCached(klass, "Method16992"), first);
    EXPECT_EQ(FindMethodCached(klass, "Method120989"), second);
    EXPECT_EQ(GetLazyScriptCacheEntryCount(), 2u);
    ClearLazyScriptCache();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
