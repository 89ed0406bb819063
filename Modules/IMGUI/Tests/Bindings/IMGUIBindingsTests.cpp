// The module's internal calls: registered in the registrars' order, the event table in the
// order of its rows, and every name a method the module's assembly declares (a name that drifts
// from its C# declaration leaves the call unbound).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Strings/UTF16String.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/IMGUI/Controls/ObjectGUIState.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/State/IMGUIManagedCallbacks.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<std::string>* s_Recorded = nullptr;
// The same arrangement for recordings that keep the function next to its name.
std::vector<std::pair<std::string, const void*>>* s_RecordedCalls = nullptr;

// Swaps the runtime table's registration entry for a recorder, runs the real registration and puts
// the entry back. The runtime sees none of these registrations, which is why the order tests can
// call this without a ScopedScriptingManager.
std::vector<std::string> RecordIMGUIBindingNames()
{
    std::vector<std::string> recorded;
    s_Recorded = &recorded;
    const auto original = g_ScriptingRuntime.mono_add_internal_call;
    // The name is copied into a std::string, so the list doesn't depend on how long the registrar
    // keeps its text.
    g_ScriptingRuntime.mono_add_internal_call = [](const char* name, const void*) { s_Recorded->emplace_back(name); };
    RegisterIMGUIBindings();
    // Must be put back before returning: a later registration through the recorder would write
    // through a null pointer.
    g_ScriptingRuntime.mono_add_internal_call = original;
    s_Recorded = nullptr;
    return recorded;
}

// The function registered under the name.
template<class Function>
Function RegisteredCall(const char* name)
{
    // Works like the name recorder but keeps the addresses, so that a test can call the native
    // function directly, without going through managed code.
    std::vector<std::pair<std::string, const void*>> recorded;
    s_RecordedCalls = &recorded;
    const auto original = g_ScriptingRuntime.mono_add_internal_call;
    g_ScriptingRuntime.mono_add_internal_call = [](const char* callName, const void* function) { s_RecordedCalls->emplace_back(callName, function); };
    RegisterIMGUIBindings();
    g_ScriptingRuntime.mono_add_internal_call = original;
    s_RecordedCalls = nullptr;
    // The name has to match in full, class and method. The cast isn't checked against the
    // registered function, so the caller must give a Function type with the same parameters and
    // result.
    for (const auto& entry : recorded)
        if (entry.first == name)
            return reinterpret_cast<Function>(const_cast<void*>(entry.second));
    // Reports the missing name without ending the test; the caller has to test the returned null
    // before calling through it.
    ADD_FAILURE() << name;
    return nullptr;
}

// Drives the registered functions by pointer and compares what they store in the current GUI
// state. The steps build on one another: each tooltip check relies on what the step before it set
// or freed.
TEST(IMGUIBindings, BooleansAreStoredAsZeroOrOneAndAnEmptyTooltipReadsNull)
{
    // Needed for the managed strings made and read below, and has to outlive them.
    test::ScopedScriptingManager scripting;
    GUIState& state = GetCurrentGUIState();
    // The setters are typed with a byte rather than bool on purpose: a bool parameter would turn 2
    // into 1 at the call, and the test would no longer show that the setter does this itself.
    const auto setEnabled = RegisteredCall<void (*)(uint8_t)>("MorixEngine.GUI::set_enabled");
    const auto getEnabled = RegisteredCall<bool (*)()>("MorixEngine.GUI::get_enabled");
    const auto setChanged = RegisteredCall<void (*)(uint8_t)>("MorixEngine.GUI::set_changed");
    const auto setTooltip = RegisteredCall<void (*)(MonoString*)>("MorixEngine.GUI::Internal_SetTooltip");
    const auto getTooltip = RegisteredCall<MonoString* (*)()>("MorixEngine.GUI::Internal_GetTooltip");
    const auto getMouseTooltip = RegisteredCall<MonoString* (*)()>("MorixEngine.GUI::Internal_GetMouseTooltip");
    // Ends the test here if any lookup failed, before a null pointer is called.
    ASSERT_TRUE(setEnabled && getEnabled && setChanged && setTooltip && getTooltip && getMouseTooltip);
    setEnabled(2);
    EXPECT_EQ(state.enabled, 1);
    EXPECT_TRUE(getEnabled());
    setEnabled(0);
    EXPECT_EQ(state.enabled, 0);
    // 0x80 has its lowest bit clear, so a setter that merely masked with 1 would store 0 and fail
    // here.
    setChanged(0x80);
    EXPECT_EQ(state.changed, 1);
    // One call is expected to fill both the mouse and the keyboard tooltip; the getters show the
    // mouse side and the pointer check below shows the keyboard side.
    setTooltip(NewManagedString("hint"));
    EXPECT_EQ(test::ToStdString(getTooltip()), "hint");
    EXPECT_EQ(test::ToStdString(getMouseTooltip()), "hint");
    ASSERT_NE(state.keyboardTooltip, nullptr) << "setting writes both";
    // An empty string has to clear the tooltip: both getters then answer null rather than an empty
    // managed string.
    setTooltip(NewManagedString(""));
    EXPECT_EQ(getTooltip(), nullptr);
    EXPECT_EQ(getMouseTooltip(), nullptr);
    // Without a mouse tooltip (the end of an OnGUI frees both) the keyboard one answers.
    ObjectGUIState list;
    state.BeginOnGUI(list);
    state.EndOnGUI();
    // Sets the keyboard tooltip alone. The general getter falls back to it, while the mouse getter
    // must still answer null, which tells the two apart.
    state.SetKeyboardTooltip(UTF16String("key", kMemUTF16String));
    EXPECT_EQ(test::ToStdString(getTooltip()), "key");
    EXPECT_EQ(getMouseTooltip(), nullptr);
    // Another begin and end pair frees the keyboard tooltip set above, and the two flags are then
    // put to enabled and unchanged, so that values from this test don't linger in the current
    // state.
    state.BeginOnGUI(list);
    state.EndOnGUI();
    state.enabled = 1;
    state.changed = 0;
}

// Compares from index 0, so this checks both the order of the 33 rows and that no other table is
// registered before them.
TEST(IMGUIBindings, TheEventTableComesFirstInTheOrderOfItsRows)
{
    const std::vector<std::string> recorded = RecordIMGUIBindingNames();
    const char* const rows[] = {"InitPtr",
                                "Init",
                                "Cleanup",
                                "InitCopy",
                                "CopyFromPtr",
                                "get_rawType",
                                "set_type",
                                "get_type",
                                "GetTypeForControl",
                                "INTERNAL_CALL_Internal_SetMousePosition",
                                "Internal_GetMousePosition",
                                "INTERNAL_CALL_Internal_SetMouseDelta",
                                "Internal_GetMouseDelta",
                                "get_button",
                                "set_button",
                                "get_modifiers",
                                "set_modifiers",
                                "get_pressure",
                                "set_pressure",
                                "get_clickCount",
                                "set_clickCount",
                                "get_character",
                                "set_character",
                                "get_keyCode",
                                "set_keyCode",
                                "get_displayIndex",
                                "set_displayIndex",
                                "get_commandName",
                                "set_commandName",
                                "Internal_Use",
                                "Internal_SetNativeEvent",
                                "PopEvent",
                                "GetEventCount"};
    // Fatal, because the loop below indexes the recording by row and would run past its end if it
    // were shorter.
    ASSERT_GE(recorded.size(), std::size(rows));
    // Mismatches don't stop the loop and carry their index: a row inserted in the middle shows up
    // as a run of failures that starts at its place.
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(recorded[i], std::string("MorixEngine.Event::") + rows[i]) << i;
}

// Reduces each table to the index of its first name and checks that these indices rise. The order
// of rows inside a table is left to the other tests.
TEST(IMGUIBindings, TheRegistrarsRunInTheirOrderAndEachNameOnce)
{
    const std::vector<std::string> recorded = RecordIMGUIBindingNames();
    // rfind with position 0 tests for a prefix. The prefixes include the colons, so that GUI::
    // doesn't match GUISettings:: and GUIStyle:: doesn't match GUIStyleState::. The result is -1
    // if nothing matches.
    const auto firstOf = [&](const std::string& prefix) {
        for (size_t i = 0; i < recorded.size(); ++i)
            if (recorded[i].rfind(prefix, 0) == 0)
                return static_cast<int>(i);
        return -1;
    };
    // GUIUtility is looked up by two method names, because its calls are expected at two places
    // and the class prefix alone would find the earlier one.
    const int event = firstOf("MorixEngine.Event::"), gui = firstOf("MorixEngine.GUI::"), settings = firstOf("MorixEngine.GUISettings::"),
              layout = firstOf("MorixEngine.GUILayoutUtility::"), styleState = firstOf("MorixEngine.GUIStyleState::"),
              style = firstOf("MorixEngine.GUIStyle::"), utility = firstOf("MorixEngine.GUIUtility::UpdateUndoName"),
              clip = firstOf("MorixEngine.GUIClip::"), painter = firstOf("MorixEngine.StylePainter::"),
              objectState = firstOf("MorixEngine.ObjectGUIState::"),
              container = firstOf("MorixEngine.GUIUtility::BeginContainerFromOwner");
    // Starting the chain at 0 also catches missing tables: a table that isn't there has index -1,
    // which can't be greater than its predecessor's.
    EXPECT_EQ(event, 0);
    EXPECT_LT(event, gui);
    EXPECT_LT(gui, layout);
    EXPECT_LT(layout, settings);
    EXPECT_LT(settings, styleState);
    EXPECT_LT(styleState, style);
    EXPECT_LT(style, utility);
    EXPECT_LT(utility, clip);
    EXPECT_LT(clip, painter);
    EXPECT_LT(painter, objectState);
    EXPECT_LT(objectState, container);
    // Sorting brings equal names together, so one pass over neighbours finds a duplicate: A, B, A
    // becomes A, A, B. It is done on a copy to leave the recorded order alone.
    std::vector<std::string> sorted = recorded;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

// Treats three classes' tables as one run of 40 rows, so a table registered between them fails the
// test as well as a row out of place.
TEST(IMGUIBindings, TheGUITablesKeepTheirOrder)
{
    const std::vector<std::string> recorded = RecordIMGUIBindingNames();
    // The GUI's 36, then the layout utility's three, then the settings' one.
    const char* const rows[] = {"GUI::INTERNAL_get_color",
                                "GUI::INTERNAL_set_color",
                                "GUI::INTERNAL_get_backgroundColor",
                                "GUI::INTERNAL_set_backgroundColor",
                                "GUI::INTERNAL_get_contentColor",
                                "GUI::INTERNAL_set_contentColor",
                                "GUI::get_changed",
                                "GUI::set_changed",
                                "GUI::get_enabled",
                                "GUI::set_enabled",
                                "GUI::Internal_GetTooltip",
                                "GUI::Internal_SetTooltip",
                                "GUI::Internal_GetMouseTooltip",
                                "GUI::get_depth",
                                "GUI::set_depth",
                                "GUI::INTERNAL_CALL_DoLabel",
                                "GUI::InitializeGUIClipTexture",
                                "GUI::get_blendMaterial",
                                "GUI::get_blitMaterial",
                                "GUI::get_roundedRectMaterial",
                                "GUI::INTERNAL_CALL_DoButton",
                                "GUI::SetNextControlName",
                                "GUI::GetNameOfFocusedControl",
                                "GUI::FocusControl",
                                "GUI::INTERNAL_CALL_DoToggle",
                                "GUI::get_usePageScrollbars",
                                "GUI::InternalRepaintEditorWindow",
                                "GUI::INTERNAL_CALL_Internal_DoModalWindow",
                                "GUI::INTERNAL_CALL_Internal_DoWindow",
                                "GUI::INTERNAL_CALL_DragWindow",
                                "GUI::BringWindowToFront",
                                "GUI::BringWindowToBack",
                                "GUI::FocusWindow",
                                "GUI::UnfocusWindow",
                                "GUI::Internal_BeginWindows",
                                "GUI::Internal_EndWindows",
                                "GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect",
                                "GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow",
                                "GUILayoutUtility::INTERNAL_CALL_GetWindowsBounds",
                                "GUISettings::Internal_GetCursorFlashSpeed"};
    // The run is located by its first row and not by a fixed index, so tables before it can grow
    // without breaking this test. If that first row is renamed, the test stops at the assertion
    // below.
    const auto first = std::find(recorded.begin(), recorded.end(), "MorixEngine.GUI::INTERNAL_get_color");
    ASSERT_NE(first, recorded.end());
    // Counts what is left from the first row to the end, which bounds the indexing in the loop.
    ASSERT_GE(static_cast<size_t>(recorded.end() - first), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(first[static_cast<std::ptrdiff_t>(i)], std::string("MorixEngine.") + rows[i]) << i;
}

// The states' rows and the style's rows are checked as one run, so the style table has to follow
// the last state row directly.
TEST(IMGUIBindings, TheStyleTableKeepsItsOrder)
{
    const std::vector<std::string> recorded = RecordIMGUIBindingNames();
    // The states' seven, the record's, the fields in their order with the font between the
    // stretch and size accessors, then the drawing, caret and measuring calls: 61 in all.
    const char* const rows[] = {
        "GUIStyleState::Init", "GUIStyleState::Cleanup", "GUIStyleState::SetBackgroundInternal", "GUIStyleState::GetBackgroundInternal",
        "GUIStyleState::GetBackgroundInternalFromDeserialization", "GUIStyleState::INTERNAL_get_textColor",
        "GUIStyleState::INTERNAL_set_textColor", "GUIStyle::Init", "GUIStyle::InitCopy", "GUIStyle::Cleanup", "GUIStyle::get_name",
        "GUIStyle::set_name", "GUIStyle::INTERNAL_CALL_GetStyleStatePtr", "GUIStyle::AssignStyleState",
        "GUIStyle::INTERNAL_CALL_GetRectOffsetPtr", "GUIStyle::AssignRectOffset", "GUIStyle::get_imagePosition", "GUIStyle::set_imagePosition",
        "GUIStyle::get_alignment", "GUIStyle::set_alignment", "GUIStyle::get_wordWrap", "GUIStyle::set_wordWrap", "GUIStyle::get_clipping",
        "GUIStyle::set_clipping", "GUIStyle::INTERNAL_get_contentOffset", "GUIStyle::INTERNAL_set_contentOffset",
        "GUIStyle::INTERNAL_get_Internal_clipOffset", "GUIStyle::INTERNAL_set_Internal_clipOffset", "GUIStyle::get_fixedWidth",
        "GUIStyle::set_fixedWidth", "GUIStyle::get_fixedHeight", "GUIStyle::set_fixedHeight", "GUIStyle::get_stretchWidth",
        "GUIStyle::set_stretchWidth", "GUIStyle::get_stretchHeight", "GUIStyle::set_stretchHeight", "GUIStyle::Internal_GetLineHeight", "GUIStyle::SetFontInternal",
        "GUIStyle::GetFontInternalDuringLoadingThread", "GUIStyle::GetFontInternal", "GUIStyle::get_fontSize", "GUIStyle::set_fontSize",
        "GUIStyle::get_fontStyle", "GUIStyle::set_fontStyle", "GUIStyle::get_richText", "GUIStyle::set_richText", "GUIStyle::Internal_Draw",
        "GUIStyle::INTERNAL_CALL_Internal_Draw2", "GUIStyle::INTERNAL_CALL_SetMouseTooltip", "GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel",
        "GUIStyle::Internal_GetCursorFlashOffset", "GUIStyle::INTERNAL_CALL_Internal_DrawCursor", "GUIStyle::Internal_DrawWithTextSelection",
        "GUIStyle::SetDefaultFont", "GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition", "GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex",
        "GUIStyle::Internal_GetNumCharactersThatFitWithinWidth", "GUIStyle::Internal_CalcSize",
        "GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints", "GUIStyle::Internal_CalcHeight", "GUIStyle::Internal_CalcMinMaxWidth"};
    // Found by the first state row; the indices printed on failure count from here and not from
    // the start of the recording.
    const auto first = std::find(recorded.begin(), recorded.end(), "MorixEngine.GUIStyleState::Init");
    ASSERT_NE(first, recorded.end());
    ASSERT_GE(static_cast<size_t>(recorded.end() - first), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(first[static_cast<std::ptrdiff_t>(i)], std::string("MorixEngine.") + rows[i]) << i;
}

// Checks the painter's seven rows and, unlike the other table tests, also that the table ends
// after them.
TEST(IMGUIBindings, ThePainterTableKeepsItsOrder)
{
    const std::vector<std::string> recorded = RecordIMGUIBindingNames();
    const char* const rows[] = {"Init",
                                "INTERNAL_CALL_DrawRect_Internal",
                                "INTERNAL_CALL_DrawTexture_Internal",
                                "INTERNAL_CALL_DrawText_Internal",
                                "ComputeTextWidth_Internal",
                                "ComputeTextHeight_Internal",
                                "INTERNAL_CALL_GetCursorPosition_Internal"};
    const auto first = std::find(recorded.begin(), recorded.end(), "MorixEngine.StylePainter::Init");
    ASSERT_NE(first, recorded.end());
    // Strictly greater, because the last check reads one entry past the seven rows.
    ASSERT_GT(static_cast<size_t>(recorded.end() - first), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(first[static_cast<std::ptrdiff_t>(i)], std::string("MorixEngine.StylePainter::") + rows[i]) << i;
    // The entry after the seventh row must belong to another class; rfind at position 0 gives npos
    // when the prefix is absent. An eighth painter row therefore fails here until it is added to
    // the list.
    EXPECT_EQ(first[static_cast<std::ptrdiff_t>(std::size(rows))].rfind("MorixEngine.StylePainter::", 0), std::string::npos);
}

// Looks each recorded name up in the managed assembly that should declare it. The lookup is given
// namespace, class and method name but no parameters, so a changed signature isn't noticed here.
TEST(IMGUIBindings, EveryNameIsAMethodOfTheModulesAssembly)
{
    // The assemblies have to be loaded for the lookups, so this test needs the runtime although
    // the recording itself doesn't.
    test::ScopedScriptingManager scripting;
    for (const std::string& name : RecordIMGUIBindingNames())
    {
        // Splits at the first dot and the double colon: MorixEngine.GUI::set_enabled has them at
        // 11 and 15, which gives the class GUI and the method set_enabled. Further dots stay in
        // the class part.
        const size_t dot = name.find('.'), colons = name.find("::");
        ASSERT_NE(colons, std::string::npos) << name;
        const std::string className = name.substr(dot + 1, colons - dot - 1), method = name.substr(colons + 2);
        // The flexbox layout's classes are the core module's.
        const bool layout = className.rfind("CSSLayout", 0) == 0;
        // For the layout classes, what precedes the last dot belongs to the namespace: CSSLayout.X
        // is looked up as X in MorixEngine.CSSLayout. Without a dot, the class is looked up in
        // MorixEngine itself.
        const size_t lastDot = className.rfind('.');
        const std::string nameSpace = layout && lastDot != std::string::npos ? "MorixEngine." + className.substr(0, lastDot) : "MorixEngine";
        const std::string shortName = layout && lastDot != std::string::npos ? className.substr(lastDot + 1) : className;
        // A failed lookup is reported with the full name and the loop goes on, so one run lists
        // all the names that don't resolve.
        EXPECT_NE(FindManagedMethodQuiet(layout ? kCoreModuleAssemblyName : kIMGUIModuleAssembly, nameSpace.c_str(), shortName.c_str(),
                                         method.c_str()),
                  nullptr)
            << name;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
