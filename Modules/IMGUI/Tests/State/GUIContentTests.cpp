// A script's GUIContent converted into the shared temporary, one text after another as the
// controls of a pass convert theirs: each answer holds exactly the units the text had (written
// out by hand here), whether the text is copied straight, into the buffer an earlier longer text
// left, or goes through the UTF-8 round trip (surrogates, a NUL that ends the text).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Strings/ManagedStringAccess.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/IMGUIManagedCallbacks.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<uint16_t> Units(const UTF16String& text)
{
    return std::vector<uint16_t>(text.GetUnits(), text.GetUnits() + text.GetLength());
}

TEST(GUIContentConversion, EachTextComesOutWithExactlyItsUnits)
{
    test::ScopedScriptingManager scripting;
    MonoClass* klass = FindManagedClassByPath(kIMGUIModuleAssembly, "MorixEngine", "GUIContent");
    ASSERT_NE(klass, nullptr);
    MonoClassField* textField = g_ScriptingRuntime.mono_class_get_field_from_name(klass, "m_Text");
    MonoClassField* tooltipField = g_ScriptingRuntime.mono_class_get_field_from_name(klass, "m_Tooltip");
    ASSERT_NE(textField, nullptr);
    ASSERT_NE(tooltipField, nullptr);
    const struct
    {
        const char* utf8;
        // A unit to overwrite in the managed string (index, value), -1 for none.
        int patchAt;
        uint16_t patch;
        std::vector<uint16_t> expected;
    } rows[] = {
        {"Hello, world", -1, 0, {'H', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"Hi", -1, 0, {'H', 'i'}},
        {"", -1, 0, {}},
        // A character beyond 16 bits comes back as U+FFFD, as the UTF-8 decoding into units gives it.
        {"\xC3\xA9\xF0\x9F\x98\x80", -1, 0, {0x00E9, 0xFFFD}},
        {"\xEF\xBC\xA1\xE2\x82\xAC", -1, 0, {0xFF21, 0x20AC}},
        {"axb", 1, 0, {'a'}},
        {"A longer label than any before", -1, 0, {'A', ' ', 'l', 'o', 'n', 'g', 'e', 'r', ' ', 'l', 'a', 'b', 'e', 'l', ' ',
                                                    't', 'h', 'a', 'n', ' ', 'a', 'n', 'y', ' ', 'b', 'e', 'f', 'o', 'r', 'e'}},
        {"ok", -1, 0, {'o', 'k'}},
    };
    for (const auto& row : rows)
    {
        MonoObject* content = NewManagedObject(klass);
        ASSERT_NE(content, nullptr);
        MonoString* text = g_ScriptingRuntime.mono_string_new_wrapper(row.utf8);
        if (row.patchAt >= 0)
            const_cast<uint16_t*>(ManagedStringCharsOf(text))[row.patchAt] = row.patch;
        g_ScriptingRuntime.mono_field_set_value(content, textField, text);
        g_ScriptingRuntime.mono_field_set_value(content, tooltipField, text);
        const GUIContent& converted = GetTemporaryGUIContent(content);
        EXPECT_EQ(Units(converted.text), row.expected) << row.utf8;
        EXPECT_EQ(Units(converted.tooltip), row.expected) << row.utf8;
        EXPECT_EQ(converted.text.GetLabel(), kMemUTF16String);
    }
    // A content without texts empties both.
    const GUIContent& none = GetTemporaryGUIContent(NewManagedObject(klass));
    EXPECT_TRUE(none.text.IsEmpty());
    EXPECT_TRUE(none.tooltip.IsEmpty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
