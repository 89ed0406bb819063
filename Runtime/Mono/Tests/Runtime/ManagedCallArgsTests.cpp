/*
 * Checks the argument pack of a managed call: adding, copying, matching against a method's
 * signature, and overflow. A ManagedMethodCall owns a pack, which the tests fill through
 * Arguments() before invoking; other tests build packs alone. Small values live in slots inside
 * the pack, while structs and out or ref arguments stay in the caller's memory, which must
 * therefore outlive the call. The pack holds twelve arguments and remembers when more were
 * offered.
 */
#include "Runtime/Mono/Runtime/ManagedCallArgs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct Triple
{
    float x, y, z;
};

// Twelve arguments of every kind reach the method in the order added.
TEST(ManagedCallArgs, TwelveArgumentsArriveInOrder)
{
    // AddStruct keeps this address and not the three floats, so the variable has to live until the
    // invoke is done.
    Triple triple{1, 2, 3};
    MonoObject* calls = NewManagedObject(test::TestClass("Calls"));
    ManagedMethodCall call;
    call.InitStatic(test::TestMethod("Calls", "Twelve", 12));
    // A reference to the call's own pack: arguments added to a copy would not reach the method.
    ManagedCallArgs& arguments = call.Arguments();
    arguments.AddBool(true);
    arguments.AddInt(3);
    arguments.AddFloat(1.5f);
    arguments.AddDouble(2.25);
    arguments.AddString("text");
    arguments.AddObject(calls);
    arguments.AddStruct(&triple);
    arguments.AddArray(NewManagedArray(g_ScriptingRuntime.mono_get_int32_class(), 4, 4));
    arguments.AddEnum(2);
    arguments.AddInt64(-9);
    arguments.AddIntPtr(77);
    arguments.AddUInt64(std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(arguments.GetCount(), 12);
    // Count and object classes are compared with the method before the call is made.
    EXPECT_TRUE(arguments.MatchesSignature(call.GetMethod()));
    String result;
    call.InvokeForEngineString(result);
    // The method's text shows how each argument arrived: the array as its length 4, the enum value
    // 2 as its name Two, and the largest uint64_t with all its digits, so nothing was narrowed or
    // given a sign.
    EXPECT_EQ(std::string(result.c_str()), "True 3 1.5 2.25 text Calls 1,2,3 4 Two -9 77 18446744073709551615");
}

// A copy adds every argument again: values live in its own slots, references and the
// caller's pointers are copied as they are.
TEST(ManagedCallArgs, CopiesNeverPointIntoTheirSource)
{
    Triple triple{};
    ManagedCallArgs source;
    source.AddInt(41);
    source.AddStruct(&triple);
    source.AddBool(true);
    ManagedCallArgs copy(source);
    ASSERT_EQ(copy.GetCount(), 3);
    // A copied slot pointer would still lead into the source and dangle once the source is gone,
    // so the addresses must differ while the value 41 is the same.
    EXPECT_NE(copy.GetArgumentPointer(0), source.GetArgumentPointer(0));
    EXPECT_EQ(*static_cast<int32_t*>(copy.GetArgumentPointer(0)), 41);
    EXPECT_EQ(copy.GetUInt32(0), 41u);
    EXPECT_EQ(copy.GetTag(0), ManagedCallArgs::kTagInt);
    // The struct is still the caller's, so the copy too is valid only as long as triple lives.
    EXPECT_EQ(copy.GetArgumentPointer(1), &triple);
    EXPECT_EQ(copy.GetTag(1), ManagedCallArgs::kTagStruct);
    EXPECT_TRUE(copy.GetBool(2));

    ManagedCallArgs assigned;
    // The double is there to be replaced: assignment leaves the source's 3 arguments, not 1 + 3 =
    // 4.
    assigned.AddDouble(9.5);
    assigned = source;
    EXPECT_EQ(assigned.GetCount(), 3);
    EXPECT_NE(assigned.GetArgumentPointer(0), source.GetArgumentPointer(0));
    // Both sides are now the same object. An assignment that cleared its target before reading the
    // source would lose all three arguments.
    const ManagedCallArgs& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.GetCount(), 3);
    EXPECT_EQ(*static_cast<int32_t*>(assigned.GetArgumentPointer(0)), 41);
}

TEST(ManagedCallArgs, OutAndRefArgumentsAreWritten)
{
    int32_t result = 0;
    int32_t doubled = 21;
    ManagedMethodCall call;
    call.InitStatic(test::TestMethod("Calls", "Out", 2));
    // The pack passes the addresses of the locals, so the method writes straight into them: result
    // goes from 0 to 42, and doubled is read as 21 and written back as 42.
    call.Arguments().AddOutRef(&result);
    call.Arguments().AddOutRef(&doubled);
    call.InvokeNoResult();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(doubled, 42);
}

TEST(ManagedCallArgs, SignatureChecksCountAndObjectClasses)
{
    MonoMethod* takesCalls = test::TestMethod("Calls", "TakesCalls", 1);
    struct Case
    {
        int kind; // 0 a Calls object, 1 a string, 2 null, 3 no argument, 4 two arguments
        bool matches;
    };
    // The method takes one Calls object. Null fits because it has no class to contradict the
    // parameter; the string fails by class, and zero or two arguments fail by count.
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, true}, Case{3, false}, Case{4, false}})
    {
        ManagedCallArgs arguments;
        if (c.kind == 0)
            arguments.AddObject(NewManagedObject(test::TestClass("Calls")));
        else if (c.kind == 1)
            arguments.AddObject(g_ScriptingRuntime.mono_string_new_wrapper("text"));
        else if (c.kind == 2)
            arguments.AddNullObject();
        else if (c.kind == 4)
        {
            arguments.AddNullObject();
            arguments.AddInt(1);
        }
        EXPECT_EQ(arguments.MatchesSignature(takesCalls), c.matches) << c.kind;
    }
    ManagedCallArgs three;
    three.AddInt(1);
    three.AddInt(2);
    three.AddInt(3);
    three.ClampToParamCount(test::TestMethod("Calls", "Add", 2));
    EXPECT_EQ(three.GetCount(), 2);
}

// A 13th argument is dropped with an error rather than written past the pack, and a call
// with such a pack is refused: the runtime would read the thirteenth past the pack's end.
TEST(ManagedCallArgs, AThirteenthArgumentIsDroppedAndTheCallRefused)
{
    test::LogCapture capture;
    ManagedMethodCall call;
    call.InitStatic(test::TestMethod("Calls", "Thirteen", 13));
    ManagedCallArgs& arguments = call.Arguments();
    // The values 0 to 11 fill the pack and 12 is the one dropped. Slot 11 must still hold 11 and
    // slot 0 must still hold 0, so the extra value overwrote neither end.
    for (int32_t i = 0; i < 13; ++i)
        arguments.AddInt(i);
    EXPECT_EQ(arguments.GetCount(), 12);
    EXPECT_TRUE(arguments.HasOverflowed());
    EXPECT_EQ(arguments.GetUInt32(11), 11u);
    EXPECT_EQ(*static_cast<int32_t*>(arguments.GetArgumentPointer(0)), 0);
    // The copy receives just twelve arguments, which alone would not overflow, so the mark has to
    // be carried over separately.
    EXPECT_TRUE(ManagedCallArgs(arguments).HasOverflowed()) << "a copy keeps the mark";

    // The refusal raises no managed exception: both the result and this pointer stay null, and the
    // log is where the caller can see it.
    MonoException* exception = nullptr;
    EXPECT_EQ(call.InvokeNoResult(&exception), nullptr);
    EXPECT_EQ(exception, nullptr);
    const std::vector<std::string> messages = capture.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "A managed call takes at most 12 arguments: the call is not made");
    EXPECT_EQ(messages[1], "Failed to call function Thirteen because it was given more than 12 arguments");
    EXPECT_EQ(test::Unboxed<int32_t>(test::CallTestMethod("Calls", "ThirteenCallCount", nullptr, 0)), 0) << "the method never ran";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
