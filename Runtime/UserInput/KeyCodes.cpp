/*
 * Translates between key codes and key names. The names are laid out at compile time in one table
 * indexed by code, so KeyToString is a plain index, while StringToKey searches a map built from
 * that table. BuildKeyNameMap and DestroyKeyNameMap bound the map's life; outside it the lookup
 * scans the table and gets the same answer. Code 0 is the answer for a name that is not found.
 */
#include "Runtime/UserInput/KeyCodes.h"

#include <cstring>
#include <map>

#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"

namespace morix
{
namespace
{
// The longest name is "joystick 16 button 19".
constexpr int kKeyNameCapacity = 24;

// The struct lets a constexpr function return the whole array by value, which a bare array does
// not allow.
struct KeyNameTable
{
    char names[kKeyCodeCount][kKeyNameCapacity];
};

struct NamedKey
{
    int code;
    const char* name;
};

// clang-format off
constexpr NamedKey kNamedKeys[] = {
    {8, "backspace"}, {9, "tab"}, {12, "clear"}, {13, "return"}, {19, "pause"}, {27, "escape"}, {32, "space"}, {127, "delete"},
    {266, "[.]"}, {267, "[/]"}, {268, "[*]"}, {269, "[-]"}, {270, "[+]"}, {271, "enter"}, {272, "equals"},
    {273, "up"}, {274, "down"}, {275, "right"}, {276, "left"}, {277, "insert"}, {278, "home"}, {279, "end"},
    {280, "page up"}, {281, "page down"},
    {300, "numlock"}, {301, "caps lock"}, {302, "scroll lock"}, {303, "right shift"}, {304, "left shift"},
    {305, "right ctrl"}, {306, "left ctrl"}, {307, "right alt"}, {308, "left alt"}, {309, "right cmd"},
    {310, "left cmd"}, {311, "left super"}, {312, "right super"}, {313, "alt gr"}, {314, "compose"},
    {315, "help"}, {316, "print screen"}, {317, "sys req"}, {318, "break"}, {319, "menu"}, {320, "power"},
    {321, "euro"}, {322, "undo"},
};
// clang-format on

constexpr void CopyName(char* target, const char* text)
{
    int i = 0;
    for (; text[i] != '\0'; ++i)
        target[i] = text[i];
    target[i] = '\0';
}

// Appends the decimal digits of value (0 to 99) and answers the new end.
constexpr int AppendNumber(char* target, int position, int value)
{
    if (value >= 10)
        target[position++] = static_cast<char>('0' + value / 10);
    target[position++] = static_cast<char>('0' + value % 10);
    target[position] = '\0';
    return position;
}

// Answers the position of the terminator, so the next append overwrites it and the pieces join up.
constexpr int AppendText(char* target, int position, const char* text)
{
    for (int i = 0; text[i] != '\0'; ++i)
        target[position++] = text[i];
    target[position] = '\0';
    return position;
}

// Upper-case letters, 65 to 90, and the percent sign, 37, are left out, so "a" is the name of code
// 97 while "A" names no key.
constexpr bool IsSelfNamedCharacter(int code) { return ((code >= 33 && code <= 64) || (code >= 91 && code <= 122)) && code != 37; }

constexpr KeyNameTable MakeKeyNameTable()
{
    // The zero fill ends the one-character and the bracketed keypad names, which are written below
    // without a terminator. It also leaves codes without a name as empty strings.
    KeyNameTable table{};
    for (int code = 0; code < 128; ++code)
    {
        if (IsSelfNamedCharacter(code))
            table.names[code][0] = static_cast<char>(code);
    }
    for (const NamedKey& key : kNamedKeys)
        CopyName(table.names[key.code], key.name);
    // The inner call runs first and returns 6, the length of the prefix, which is where the number
    // is then written.
    for (int world = 0; world <= 95; ++world)
        AppendNumber(table.names[kKeyWorld0 + world], AppendText(table.names[kKeyWorld0 + world], 0, "world "), world);
    for (int digit = 0; digit <= 9; ++digit)
    {
        char* name = table.names[kKeyKeypad0 + digit];
        name[0] = '[';
        name[1] = static_cast<char>('0' + digit);
        name[2] = ']';
    }
    for (int code = kKeyF1; code <= kKeyF15; ++code)
        AppendNumber(table.names[code], AppendText(table.names[code], 0, "f"), code - kKeyF1 + 1);
    for (int button = 0; button < kMouseButtonCount; ++button)
        AppendNumber(table.names[MouseButtonKey(button)], AppendText(table.names[MouseButtonKey(button)], 0, "mouse "), button);
    for (int joystick = 0; joystick <= kMaxJoystickNumber; ++joystick)
    {
        for (int button = 0; button < kJoystickButtonsPerJoystick; ++button)
        {
            char* name = table.names[JoystickButtonKeyCode(joystick, button)];
            int end = AppendText(name, 0, "joystick ");
            // Joystick 0 gets no number: its button 3 is "joystick button 3", while that of
            // joystick 2 is "joystick 2 button 3". JoystickButtonToKey has to format exactly the
            // same text.
            if (joystick != 0)
                end = AppendText(name, AppendNumber(name, end, joystick), " ");
            AppendNumber(name, AppendText(name, end, "button "), button);
        }
    }
    return table;
}

// Built during compilation, where a write past the 24 characters of a name is a compile error.
constexpr KeyNameTable kKeyNameTable = MakeKeyNameTable();
static_assert(kKeyNameTable.names[669][20] == '9' && kKeyNameTable.names[669][21] == '\0', "joystick 16 button 19");

// Names ordered byte by byte as unsigned values, a proper prefix first (String::Less).
using KeyNameMap = std::map<String, int, std::less<String>, LabelledAllocator<std::pair<const String, int>, kMemResource>>;

KeyNameMap* s_KeyNameMap = nullptr;

int FindKeyInTable(const char* name)
{
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        if (std::strcmp(kKeyNameTable.names[code], name) == 0)
            return code;
    }
    return 0;
}
} // namespace

void BuildKeyNameMap()
{
    if (s_KeyNameMap != nullptr)
        return;
    s_KeyNameMap = MORIX_NEW(KeyNameMap, kMemResource);
    // Only the empty name repeats; it ends up mapped to the last unnamed code, and the lookup
    // never asks for it.
    for (int code = 0; code < kKeyCodeCount; ++code)
        (*s_KeyNameMap)[String(kKeyNameTable.names[code], std::strlen(kKeyNameTable.names[code]), kMemResource)] = code;
}

void DestroyKeyNameMap()
{
    MORIX_DELETE(s_KeyNameMap, kMemResource);
    // Null sends later lookups to the table scan and lets BuildKeyNameMap make a new map.
    s_KeyNameMap = nullptr;
}

String KeyToString(int keyCode)
{
    if (keyCode < 0 || keyCode >= kKeyCodeCount)
        return String(kMemString);
    // A code in range but without a name gives an empty string too, just like a code out of range.
    const char* name = kKeyNameTable.names[keyCode];
    return String(name, std::strlen(name), kMemString);
}

int StringToKey(const String& name)
{
    // The map holds the empty name as well, so without this test an empty name would resolve to an
    // unnamed code.
    if (name.empty())
        return 0;
    if (s_KeyNameMap == nullptr)
        return FindKeyInTable(name.c_str());
    const auto found = s_KeyNameMap->find(name);
    return found == s_KeyNameMap->end() ? 0 : found->second;
}

int StringToKey(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    return StringToKey(String::Borrow(name, std::strlen(name)));
}

// Goes by way of the name, so numbers out of range give 0 and not another button: joystick 1 with
// button 25 has no name, while plain arithmetic would yield 375, which is joystick 2 button 5.
int JoystickButtonToKey(int joystick, int button)
{
    char name[100];
    if (joystick == 0)
        FormatToBuffer(name, sizeof(name), "joystick button %d", button);
    else
        FormatToBuffer(name, sizeof(name), "joystick %d button %d", joystick, button);
    return StringToKey(name);
}

// Builds a name for any numbers, including ones that StringToKey answers with 0.
String JoystickButtonName(int joystick, int button)
{
    if (joystick == 0)
        return FormatString("joystick button %d", button);
    return FormatString("joystick %d button %d", joystick, button);
}

// Folds 3 and carriage return into line feed, and delete into backspace, so callers need to test
// one code for each.
uint16_t NormalizeKeyCharacter(uint16_t character)
{
    if (character == 3 || character == 13)
        return 10;
    if (character == 8 || character == 127)
        return 8;
    return character;
}
} // namespace morix
