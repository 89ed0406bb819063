/*
 * Checks conversion between engine text and Mono strings in both directions, and the interning of
 * managed strings as property names. Shortcuts for short ASCII text are held against a reference,
 * either the runtime's own UTF-8 conversion or FastPropertyName::SetName, so both paths must
 * agree. The inputs therefore sit around the length limit and mix in characters outside ASCII.
 */
#include "Runtime/Mono/Runtime/ManagedStrings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/UTF16String.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::SlotCounter;

// The text is built on the managed side. The string is passed as its object pointer and the int by
// address, as Mono expects; a count of 0 gives an empty string.
MonoString* Repeat(const char* unit, int32_t count)
{
    void* arguments[] = {NewManagedString(unit), &count};
    return static_cast<MonoString*>(test::CallTestMethod("Strings", "Repeat", arguments));
}

// The runtime allocates the UTF-8 buffer, so it is copied first and then freed with the runtime's
// own function, not with free or delete.
std::string RuntimeUTF8(MonoString* text)
{
    char* utf8 = g_ScriptingRuntime.mono_string_to_utf8(text);
    std::string result(utf8);
    g_ScriptingRuntime.mono_morix_g_free(utf8);
    return result;
}

// Up to 256 ASCII units the conversion makes no runtime call; longer or non-ASCII text goes
// through the runtime's UTF-8 form. Either way the bytes are the runtime's.
TEST(ManagedStrings, ConversionMatchesTheRuntimeAndSkipsItForShortASCII)
{
    struct Case
    {
        const char* unit;
        int32_t count;
        int runtimeCalls;
    };
    // 256 units still convert directly and 257 do not. The accented text has only 3 units but
    // takes the runtime path because it is not ASCII.
    const Case cases[] = {
        {"a", 0, 0},
        {"a", 15, 0},
        {"a", 16, 0},
        {"x", 256, 0},
        {"x", 257, 1},
        {"\xc3\xa9", 3, 1},
        {"z\xe2\x82\xac", 2, 1},
        {"\xf0\x9f\x98\x80", 1, 1},
    };
    for (const Case& c : cases)
    {
        MonoString* managed = Repeat(c.unit, c.count);
        ASSERT_NE(managed, nullptr);
        // Worked out before the counter exists, so its own runtime call is not counted.
        const std::string expected = RuntimeUTF8(managed);
        SlotCounter<&ScriptingRuntimeFunctionTable::mono_string_to_utf8> conversions;
        const String converted = ManagedStringToEngineString(managed);
        // The length is passed along, so a wrong stored length fails even if the characters up to
        // the terminator match.
        EXPECT_EQ(std::string(converted.c_str(), converted.length()), expected) << c.unit << " x" << c.count;
        EXPECT_EQ(conversions.Calls(), c.runtimeCalls) << c.unit << " x" << c.count;
        EXPECT_EQ(converted.GetLabel(), kMemString);
    }
    // 256 ASCII units with a non-ASCII one at the end.
    MonoString* mixed = NewManagedString((std::string(255, 'a') + "\xc3\xa9").c_str());
    // The last character is one UTF-16 unit but two UTF-8 bytes: 256 units, 257 bytes. The length
    // alone would allow the direct path, and only the final unit rules it out.
    ASSERT_EQ(ManagedStringLength(mixed), 256);
    EXPECT_EQ(std::string(ManagedStringToEngineString(mixed).c_str()), std::string(255, 'a') + "\xc3\xa9");
    EXPECT_TRUE(ManagedStringToEngineString(nullptr).empty());
}

TEST(ManagedStrings, LayoutIsReadInPlace)
{
    MonoString* text = NewManagedString("h\xc3\xa9llo");
    int32_t length;
    // The length is an int at byte 16, behind the object header, and the characters follow at 16 +
    // 4 = 20. It counts UTF-16 units, so this text has 5 although its UTF-8 form has 6 bytes.
    std::memcpy(&length, reinterpret_cast<const char*>(text) + 16, sizeof(length));
    EXPECT_EQ(length, 5);
    EXPECT_EQ(ManagedStringLength(text), 5);
    EXPECT_EQ(ManagedStringChars(text), reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(text) + 20));
    EXPECT_EQ(ManagedStringChars(text)[1], 0xE9);
    EXPECT_EQ(ManagedStringLength(nullptr), 0);
    EXPECT_EQ(GetManagedStringArgumentLength(text), 5);
    EXPECT_EQ(std::string(ConvertManagedStringArgument(text).c_str()), "h\xc3\xa9llo");
    MonoString* none = nullptr;
    EXPECT_TRUE(ConvertManagedStringArgument(none).empty());
}

// Empty texts give the runtime's one shared empty string; NewEmptyManagedString a new one.
TEST(ManagedStrings, EmptyTextsGiveTheSharedEmptyString)
{
    MonoString* shared = g_ScriptingRuntime.mono_morix_string_empty_wrapper();
    EXPECT_EQ(NewManagedString(""), shared);
    EXPECT_EQ(NewManagedString(nullptr), shared);
    // The text ends at a zero byte even when the given length goes further, so this one is empty
    // despite the 5.
    EXPECT_EQ(NewManagedStringWithLength("\0abcd", 5), shared);
    const uint16_t noUnits[] = {0};
    EXPECT_EQ(NewManagedStringFromUtf16(noUnits), shared);
    EXPECT_EQ(static_cast<MonoString*>(test::CallTestMethod("Strings", "Empty")), shared);

    MonoString* fresh = nullptr;
    NewEmptyManagedString(fresh);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, shared);
    EXPECT_EQ(ManagedStringLength(fresh), 0);

    // The length also cuts text short: 3 of the 6 bytes are taken.
    EXPECT_EQ(test::ToStdString(NewManagedStringWithLength("abcdef", 3)), "abc");
    const uint16_t units[] = {'h', 0xE9, 0};
    EXPECT_EQ(test::ToStdString(NewManagedStringFromUtf16(units)), "h\xc3\xa9");
    // Text the runtime refuses (not UTF-8) falls back to the empty string.
    MonoString* refused = NewManagedString("\xff\xfe");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(ManagedStringLength(refused), 0);
}

TEST(ManagedStrings, UTF16StringMakesAndBorrowsRuntimeStrings)
{
    UTF16String text("caf\xc3\xa9", kMemUTF16String);
    MonoString* managed = static_cast<MonoString*>(text.ToManagedString());
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(test::ToStdString(managed), "caf\xc3\xa9");
    UTF16String borrowed;
    // Borrowing copies nothing: the units pointer leads into the managed string, which therefore
    // has to stay alive while borrowed is in use.
    borrowed.BorrowManagedString(managed);
    EXPECT_EQ(borrowed.GetUnits(), ManagedStringChars(managed));
    EXPECT_EQ(borrowed.GetLength(), 4);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Gives the reference id by interning the text directly, without a managed string.
int32_t IdOfText(const std::string& text)
{
    FastPropertyName property;
    property.SetName(text.c_str());
    return property.GetId();
}

// Both paths (short plain ASCII on the stack, anything else through UTF-8) give the id that
// SetName gives the same text; null gives -1 and interns nothing.
TEST(ManagedStrings, PropertyNamesInternLikeTheirText)
{
    // Interning needs a table that this test does not create, so it stops here if there is none.
    ASSERT_TRUE(FastPropertyName::IsTableCreated());
    // Lengths 255, 256 and 300 lie around the limit for the stack path. The last text puts its one
    // non-ASCII character after 10 plain ones and before 250 more, 261 units in all, so a check of
    // only the start or the end would miss it.
    const std::string cases[] = {
        "_MainTex",
        std::string(255, 'p'),
        std::string(256, 'q'),
        std::string(300, 'r'),
        "_Caf\xc3\xa9",
        std::string(10, 's') + "\xe2\x82\xac" + std::string(250, 's'),
    };
    for (const std::string& text : cases)
    {
        MonoString* managed = NewManagedString(text.c_str());
        // The managed path goes first, so for a name not seen before it is the one that interns
        // it, and SetName then has to find the same entry.
        const int32_t id = ManagedStringToPropertyName(managed);
        EXPECT_NE(id, FastPropertyName::kInvalidId) << text.size();
        EXPECT_EQ(id, IdOfText(text)) << text.size();
        EXPECT_EQ(ManagedStringToPropertyName(managed), id) << "the same name keeps its id";
        FastPropertyName named;
        named.SetName(text.c_str());
        // Reads the name back from the table, which would show text that was cut or altered when
        // it was interned.
        EXPECT_STREQ(named.GetName(), text.c_str());
    }
    EXPECT_NE(ManagedStringToPropertyName(NewManagedString("_A")), ManagedStringToPropertyName(NewManagedString("_B")));
    EXPECT_EQ(ManagedStringToPropertyName(nullptr), FastPropertyName::kInvalidId);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
