// The module's internal calls: registered in the registrars' order, the event table in the
// order of its rows, and every name a method the module's assembly declares (a name that drifts
// from its C# declaration leaves the call unbound).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/IMGUI/Dispatch/IMGUIManagedCallbacks.h"
#include "Modules/IMGUI/IMGUIModule.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<std::string>* s_Recorded = nullptr;

std::vector<std::string> RecordIMGUIBindingNames()
{
    std::vector<std::string> recorded;
    s_Recorded = &recorded;
    const auto original = g_ScriptingRuntime.mono_add_internal_call;
    g_ScriptingRuntime.mono_add_internal_call = [](const char* name, const void*) { s_Recorded->emplace_back(name); };
    RegisterIMGUIBindings();
    g_ScriptingRuntime.mono_add_internal_call = original;
    s_Recorded = nullptr;
    return recorded;
}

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
    ASSERT_GE(recorded.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(recorded[i], std::string("MorixEngine.Event::") + rows[i]) << i;
}

TEST(IMGUIBindings, TheRegistrarsRunInTheirOrderAndEachNameOnce)
{
    const std::vector<std::string> recorded = RecordIMGUIBindingNames();
    const auto firstOf = [&](const std::string& prefix) {
        for (size_t i = 0; i < recorded.size(); ++i)
            if (recorded[i].rfind(prefix, 0) == 0)
                return static_cast<int>(i);
        return -1;
    };
    const int event = firstOf("MorixEngine.Event::"), gui = firstOf("MorixEngine.GUI::"), settings = firstOf("MorixEngine.GUISettings::"),
              layout = firstOf("MorixEngine.GUILayoutUtility::"), styleState = firstOf("MorixEngine.GUIStyleState::"),
              style = firstOf("MorixEngine.GUIStyle::"), utility = firstOf("MorixEngine.GUIUtility::UpdateUndoName"),
              clip = firstOf("MorixEngine.GUIClip::"), objectState = firstOf("MorixEngine.ObjectGUIState::"),
              container = firstOf("MorixEngine.GUIUtility::BeginContainerFromOwner");
    EXPECT_EQ(event, 0);
    EXPECT_LT(event, gui);
    EXPECT_LT(gui, layout);
    EXPECT_LT(layout, settings);
    EXPECT_LT(settings, styleState);
    EXPECT_LT(styleState, style);
    EXPECT_LT(style, utility);
    EXPECT_LT(utility, clip);
    EXPECT_LT(clip, objectState);
    EXPECT_LT(objectState, container);
    std::vector<std::string> sorted = recorded;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST(IMGUIBindings, TheStyleTableKeepsItsOrder)
{
    const std::vector<std::string> recorded = RecordIMGUIBindingNames();
    // The states' seven, the record's, the fields in their order with the font between the
    // stretch and size accessors, then the drawing calls.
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
        "GUIStyle::set_stretchWidth", "GUIStyle::get_stretchHeight", "GUIStyle::set_stretchHeight", "GUIStyle::SetFontInternal",
        "GUIStyle::GetFontInternalDuringLoadingThread", "GUIStyle::GetFontInternal", "GUIStyle::get_fontSize", "GUIStyle::set_fontSize",
        "GUIStyle::get_fontStyle", "GUIStyle::set_fontStyle", "GUIStyle::get_richText", "GUIStyle::set_richText", "GUIStyle::Internal_Draw",
        "GUIStyle::INTERNAL_CALL_Internal_Draw2", "GUIStyle::INTERNAL_CALL_SetMouseTooltip", "GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel"};
    const auto first = std::find(recorded.begin(), recorded.end(), "MorixEngine.GUIStyleState::Init");
    ASSERT_NE(first, recorded.end());
    ASSERT_GE(static_cast<size_t>(recorded.end() - first), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(first[static_cast<std::ptrdiff_t>(i)], std::string("MorixEngine.") + rows[i]) << i;
}

TEST(IMGUIBindings, EveryNameIsAMethodOfTheModulesAssembly)
{
    test::ScopedScriptingManager scripting;
    for (const std::string& name : RecordIMGUIBindingNames())
    {
        const size_t dot = name.find('.'), colons = name.find("::");
        ASSERT_NE(colons, std::string::npos) << name;
        const std::string className = name.substr(dot + 1, colons - dot - 1), method = name.substr(colons + 2);
        // The flexbox layout's classes are the core module's.
        const bool layout = className.rfind("CSSLayout", 0) == 0;
        const size_t lastDot = className.rfind('.');
        const std::string nameSpace = layout && lastDot != std::string::npos ? "MorixEngine." + className.substr(0, lastDot) : "MorixEngine";
        const std::string shortName = layout && lastDot != std::string::npos ? className.substr(lastDot + 1) : className;
        EXPECT_NE(FindManagedMethodQuiet(layout ? kCoreModuleAssemblyName : kIMGUIModuleAssembly, nameSpace.c_str(), shortName.c_str(),
                                         method.c_str()),
                  nullptr)
            << name;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
