// The flexbox layout's internal calls: their names and order, the managed entry points as C#
// scripts use them (Managed/Tests/FlexboxTestScripts), the managed measure callback, and the
// refusals that keep a script's misuse from breaking the tree or ending the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/IMGUI/Flexbox/CSSLayoutBindings.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<std::string>* s_Names = nullptr;

// Gets the names a registrar would hand to Mono without registering anything: it swaps the runtime
// table's mono_add_internal_call for a function that only notes the name, runs the registrar, then
// puts the real entry back. The table is shared by the whole program, so a later test that starts
// the scripts depends on that restore. Calls must not nest, since the inner one would leave
// s_Names null for the outer.
template<typename Registrar>
std::vector<std::string> Record(Registrar registrar)
{
    std::vector<std::string> names;
    s_Names = &names;
    const auto original = g_ScriptingRuntime.mono_add_internal_call;
    g_ScriptingRuntime.mono_add_internal_call = [](const char* name, const void*) { s_Names->emplace_back(name); };
    registrar();
    g_ScriptingRuntime.mono_add_internal_call = original;
    s_Names = nullptr;
    return names;
}

// The expected names in registration order, without their class prefix. Position matters: the
// tests compare entry i with the i-th registered call and also use i as the index of the single
// registrar. A call added to the bindings table needs its name at the same place here, and the
// offsets 74 to 76 in the start-up test move with it.
const char* const kNativeNames[] = {
    "CSSNodeNew", "CSSNodeInit", "CSSNodeFreeInternal", "CSSNodeResetInternal", "CSSNodeGetInstanceCount",
    "CSSLayoutSetExperimentalFeatureEnabled", "CSSLayoutIsExperimentalFeatureEnabled", "CSSNodeInsertChild", "CSSNodeRemoveChild",
    "CSSNodeGetChild", "CSSNodeChildCount", "CSSNodeCalculateLayout", "CSSNodeMarkDirty", "CSSNodeIsDirty", "CSSNodePrint",
    "CSSValueIsUndefined", "CSSNodeCopyStyle", "CSSNodeSetContext", "CSSNodeGetContext", "CSSNodeSetHasNewLayout",
    "CSSNodeGetHasNewLayout", "CSSNodeStyleSetDirection", "CSSNodeStyleGetDirection", "CSSNodeStyleSetFlexDirection",
    "CSSNodeStyleGetFlexDirection", "CSSNodeStyleSetJustifyContent", "CSSNodeStyleGetJustifyContent", "CSSNodeStyleSetAlignContent",
    "CSSNodeStyleGetAlignContent", "CSSNodeStyleSetAlignItems", "CSSNodeStyleGetAlignItems", "CSSNodeStyleSetAlignSelf",
    "CSSNodeStyleGetAlignSelf", "CSSNodeStyleSetPositionType", "CSSNodeStyleGetPositionType", "CSSNodeStyleSetFlexWrap",
    "CSSNodeStyleGetFlexWrap", "CSSNodeStyleSetOverflow", "CSSNodeStyleGetOverflow", "CSSNodeStyleSetFlex", "CSSNodeStyleSetFlexGrow",
    "CSSNodeStyleGetFlexGrow", "CSSNodeStyleSetFlexShrink", "CSSNodeStyleGetFlexShrink", "CSSNodeStyleSetFlexBasis",
    "CSSNodeStyleGetFlexBasis", "CSSNodeStyleSetWidth", "CSSNodeStyleGetWidth", "CSSNodeStyleSetHeight", "CSSNodeStyleGetHeight",
    "CSSNodeStyleSetMinWidth", "CSSNodeStyleGetMinWidth", "CSSNodeStyleSetMinHeight", "CSSNodeStyleGetMinHeight",
    "CSSNodeStyleSetMaxWidth", "CSSNodeStyleGetMaxWidth", "CSSNodeStyleSetMaxHeight", "CSSNodeStyleGetMaxHeight",
    "CSSNodeStyleSetAspectRatio", "CSSNodeStyleGetAspectRatio", "CSSNodeStyleSetPosition", "CSSNodeStyleGetPosition",
    "CSSNodeStyleSetMargin", "CSSNodeStyleGetMargin", "CSSNodeStyleSetPadding", "CSSNodeStyleGetPadding", "CSSNodeStyleSetBorder",
    "CSSNodeStyleGetBorder", "CSSNodeLayoutGetLeft", "CSSNodeLayoutGetTop", "CSSNodeLayoutGetRight", "CSSNodeLayoutGetBottom",
    "CSSNodeLayoutGetWidth", "CSSNodeLayoutGetHeight", "CSSNodeLayoutGetDirection"};

TEST(CSSLayoutBindings, TheTableRegistersTheSeventyFiveCallsInOrder)
{
    const std::vector<std::string> names = Record(&RegisterCSSLayoutBindings);
    // An assertion rather than an expectation, because the loop below indexes names up to the
    // expected count and would run past the end of a shorter list.
    ASSERT_EQ(names.size(), std::size(kNativeNames));
    for (size_t i = 0; i < std::size(kNativeNames); ++i)
        EXPECT_EQ(names[i], std::string("MorixEngine.CSSLayout.Native::") + kNativeNames[i]) << i;
}

TEST(CSSLayoutBindings, EachCallHasARegistrarOfItsOwn)
{
    for (size_t i = 0; i < std::size(kNativeNames); ++i)
    {
        const BindingRegistrar registrar = GetCSSLayoutSingleRegistrar(i);
        ASSERT_NE(registrar, nullptr) << i;
        const std::vector<std::string> names = Record(registrar);
        // Exactly one name shows that the registrar adds its own call and none of its neighbours'.
        ASSERT_EQ(names.size(), 1u) << i;
        EXPECT_EQ(names[0], std::string("MorixEngine.CSSLayout.Native::") + kNativeNames[i]);
    }
    // One past the last index gives null, so a caller can walk the registrars until null.
    EXPECT_EQ(GetCSSLayoutSingleRegistrar(std::size(kNativeNames)), nullptr);
}

TEST(CSSLayoutBindings, TheCallbacksRegisterTheWrapperThenItsRemoval)
{
    // Vector equality checks count, order and exact spelling together.
    EXPECT_EQ(Record(&RegisterCSSLayoutCallbacksBindings),
              (std::vector<std::string>{"MorixEngine.CSSLayoutCallbacks::RegisterWrapper", "MorixEngine.CSSLayoutCallbacks::UnegisterWrapper"}));
}

// The module's registrar runs both at start-up, so that the player's scripts reach the layout.
TEST(CSSLayoutBindings, TheModuleRegistersBothAtStartUp)
{
    const std::vector<std::string> names = Record(&RegisterIMGUIBindings);
    // Gives the position of a name, or names.size() when it is absent. That is why the first
    // lookup is asserted to be below the size before offsets are built on it.
    const auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    const std::ptrdiff_t first = at("MorixEngine.CSSLayout.Native::CSSNodeNew");
    ASSERT_LT(first, static_cast<std::ptrdiff_t>(names.size()));
    // The 75 layout calls sit in one unbroken run, at first to first + 74, with the two callback
    // calls directly after them.
    EXPECT_EQ(at("MorixEngine.CSSLayout.Native::CSSNodeLayoutGetDirection"), first + 74);
    EXPECT_EQ(at("MorixEngine.CSSLayoutCallbacks::RegisterWrapper"), first + 75);
    EXPECT_EQ(at("MorixEngine.CSSLayoutCallbacks::UnegisterWrapper"), first + 76);
}

// Runs one method of the C# class FlexChecks and returns its result as text, so the checking is
// done in the script and the tests compare strings. Each argument is a pointer to a value, which
// must stay alive until the call returns.
std::string Check(const char* method, std::vector<void*> arguments = {})
{
    return test::ResultText(test::CallScriptMethod(test::kFlexboxTestScriptsSlot, "Morix.FlexboxTests", "FlexChecks", method, std::move(arguments)));
}

TEST(CSSLayoutScripts, EverySetterRoundTripsThroughItsGetter)
{
    // The empty text is the pass; anything else is shown in the failure message.
    EXPECT_EQ(Check("RoundTrips"), "");
}

TEST(CSSLayoutScripts, ChildrenAreInsertedRemovedAndCounted)
{
    EXPECT_EQ(Check("Children"), "");
}

// The first measure call of a leaf in a 200 x 100 column: stretched across, it is measured at
// exactly the column's width; aligned to the start, at most that width; the height is at most
// the column's either way. The answer becomes the leaf's size (its width only when not
// stretched).
TEST(CSSLayoutScripts, AManagedMeasureFunctionSeesTheModesAndSizesTheLeaf)
{
    // The first call reads as width, width mode, height, height mode, where mode 1 is exactly and
    // 2 is at most. Thus alignItems 4 (stretch) expects "200 1 100 2;" and 1 (start) expects "200
    // 2 100 2;".
    struct Case
    {
        int32_t alignItems;
        const char* firstCall;
        const char* size;
    };
    const Case cases[] = {{4, "200 1 100 2;", "size 200 20"}, {1, "200 2 100 2;", "size 30 20"}};
    for (const Case& c : cases)
    {
        // A mutable copy, since the argument list holds void* and the case is const.
        int32_t align = c.alignItems;
        const std::string calls = Check("MeasureCalls", {&align});
        // The text is a series of calls each ended by ';', then the size. With no ';' at all, npos
        // + 1 wraps to 0 and the first call compares as empty, so a measure function that never
        // ran fails here.
        EXPECT_EQ(calls.substr(0, calls.find(';') + 1), c.firstCall) << calls;
        EXPECT_EQ(calls.substr(calls.rfind(';') + 1), c.size) << calls;
    }
}

TEST(CSSLayoutScripts, AThrowingMeasureFunctionIsLoggedAndTheLeafGetsNoSize)
{
    test::ScopedScriptingManager scripting;
    // Capturing starts before the script runs, because the exception is looked for in the log and
    // not in the returned text.
    test::LogCapture log;
    EXPECT_EQ(Check("ThrowingMeasure"), "0 0");
    EXPECT_TRUE(log.Contains("InvalidOperationException: measure failed"));
}

TEST(CSSLayoutScripts, TakingTheMeasureFunctionAwayLeavesAnEmptyBox)
{
    EXPECT_EQ(Check("RemovedMeasure"), "40x30 0x0");
}

// Each misuse throws with its sentence and leaves the tree as it was before the call.
TEST(CSSLayoutScripts, MisuseThrowsAndChangesNothing)
{
    const char* const kInvalid = "System.InvalidOperationException: ";
    struct Case
    {
        const char* message;
        const char* state;
    };
    // A row's position is the case number passed to the script, so rows cannot be reordered on
    // this side alone. Rows 3 and 7 expect the same text but are separate cases. Row 5 is the one
    // with a clean parent: "dirty no" shows that the refused mark left no trace.
    const Case cases[] = {
        {"Cannot set measure function: Nodes with measure functions cannot have children.",
         "parent children 1 width 50 measured no dirty yes; child children 0; other children 0"},
        {"Cannot add child: Nodes with measure functions cannot have children.",
         "parent children 0 width 50 measured yes dirty yes; child children 0; other children 0"},
        {"Child already has a parent, it must be removed first.",
         "parent children 1 width 50 measured no dirty yes; child children 0; other children 0"},
        {"Cannot reset a node which still has children attached",
         "parent children 1 width 50 measured no dirty yes; child children 0; other children 0"},
        {"Cannot reset a node still attached to a parent",
         "parent children 1 width 50 measured no dirty yes; child children 0; other children 0"},
        {"Only leaf nodes with custom measure functions should manually mark themselves as dirty",
         "parent children 0 width 50 measured no dirty no; child children 0; other children 0"},
        {"Cannot add child: a node cannot be a child of itself or of its own descendants.",
         "parent children 1 width 50 measured no dirty yes; child children 0; other children 0"},
        {"Cannot reset a node which still has children attached",
         "parent children 1 width 50 measured no dirty yes; child children 0; other children 0"},
    };
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i)
    {
        int32_t which = i;
        // The script joins the exception and the tree's state with '|', so one comparison covers
        // both the refusal and the unchanged tree.
        EXPECT_EQ(Check("Misuse", {&which}), std::string(kInvalid) + cases[i].message + "|" + cases[i].state) << i;
    }
}

TEST(CSSLayoutScripts, EveryCallThatTakesANodeThrowsOnANullOne)
{
    const std::string result = Check("NullHandles");
    // A ';' in the result counts as a failure. The second check wants the " calls" text as well,
    // so an empty result cannot pass.
    EXPECT_EQ(result.find(';'), std::string::npos) << result;
    EXPECT_NE(result.find(" calls"), std::string::npos) << result;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
