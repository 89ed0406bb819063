#pragma once
// Helpers of the JSON transfer tests: a write transfer's text as a std::string, a value written
// or read in one call, a GUI style with its text written out by hand, and what Python's json
// module (an independent parser) reads from a text, one "path kind value" line per value
// (Fixtures/json_leaves.py says how).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
inline std::string JsonText(const JsonWriteTransfer& transfer, bool pretty)
{
    String out;
    transfer.OutputToString(out, pretty);
    return std::string(out.c_str(), out.length());
}

template<class T>
std::string WriteJson(T& value, bool pretty = false, TransferOptionFlags flags = kTransferOptionNone)
{
    JsonWriteTransfer transfer(flags);
    value.Transfer(transfer);
    return JsonText(transfer, pretty);
}

// Reads the text into value; the parse error code (0 for none).
template<class T>
int ReadJson(const std::string& text, T& value, TransferOptionFlags flags = kTransferOptionNone)
{
    JsonReadTransfer transfer(text.c_str(), flags);
    value.Transfer(transfer);
    return transfer.GetParseErrorCode();
}

// The hexadecimal of a double's 8 bytes, most significant first, as json_leaves.py prints it.
inline std::string DoubleBits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

inline std::string Utf8Hex(const std::string& text)
{
    std::string hex;
    char digits[3];
    for (unsigned char c : text)
    {
        std::snprintf(digits, sizeof(digits), "%02x", c);
        hex += digits;
    }
    return hex;
}

// A style whose every stored member differs from the default style's, and its JSON form
// (member "v") as the GUI style form gives it, written out by hand.
inline GUIStyle MakeSampleGUIStyle()
{
    GUIStyle style;
    style.m_Name = "Button";
    style.m_States[0] = GUIStyleState{5, ColorRGBA(1, 0.5f, 0, 1)};
    style.m_States[7] = GUIStyleState{-3, ColorRGBA(0, 0, 1, 0.25f)};
    style.m_Offsets[0] = RectOffset(1, 2, 3, 4);
    style.m_Offsets[1] = RectOffset(5, 6, 7, 8);
    style.m_Offsets[3] = RectOffset(-1, -2, -3, -4);
    style.m_Font = -8;
    style.m_FontSize = 12;
    style.m_FontStyle = 1;
    style.m_Alignment = 4;
    style.m_WordWrap = true;
    style.m_RichText = false;
    style.m_TextClipping = 1;
    style.m_ImagePosition = 2;
    style.m_ContentOffset = Vector2f(1.5f, -2);
    style.m_ClipOffset = Vector2f(9, 9);
    style.m_FixedWidth = 10;
    style.m_FixedHeight = 20.25f;
    style.m_StretchWidth = false;
    style.m_StretchHeight = true;
    return style;
}

inline std::string SampleGUIStyleJson()
{
    const std::string plain = R"({"m_Background":{"instanceID":0},"m_TextColor":{"r":0.0,"g":0.0,"b":0.0,"a":1.0}})";
    return R"({"v":{"m_Name":"Button",)"
           R"("m_Normal":{"m_Background":{"instanceID":5},"m_TextColor":{"r":1.0,"g":0.5,"b":0.0,"a":1.0}},)"
           R"("m_Hover":)" + plain + R"(,"m_Active":)" + plain + R"(,"m_Focused":)" + plain + R"(,"m_OnNormal":)" + plain +
           R"(,"m_OnHover":)" + plain + R"(,"m_OnActive":)" + plain +
           R"(,"m_OnFocused":{"m_Background":{"instanceID":-3},"m_TextColor":{"r":0.0,"g":0.0,"b":1.0,"a":0.25}},)"
           R"("m_Border":{"m_Left":1,"m_Right":2,"m_Top":3,"m_Bottom":4},"m_Margin":{"m_Left":5,"m_Right":6,"m_Top":7,"m_Bottom":8},)"
           R"("m_Padding":{"m_Left":0,"m_Right":0,"m_Top":0,"m_Bottom":0},)"
           R"("m_Overflow":{"m_Left":-1,"m_Right":-2,"m_Top":-3,"m_Bottom":-4},)"
           R"("m_Font":{"instanceID":-8},"m_FontSize":12,"m_FontStyle":1,"m_Alignment":4,"m_WordWrap":true,"m_RichText":false,)"
           R"("m_TextClipping":1,"m_ImagePosition":2,"m_ContentOffset":{"x":1.5,"y":-2.0},"m_FixedWidth":10.0,)"
           R"("m_FixedHeight":20.25,"m_StretchWidth":false,"m_StretchHeight":true}})";
}

// Every stored member equal (the clip offset is not stored).
inline void ExpectSameStoredStyle(const GUIStyle& actual, const GUIStyle& expected)
{
    EXPECT_STREQ(actual.m_Name.c_str(), expected.m_Name.c_str());
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        EXPECT_EQ(actual.m_States[i].m_Background, expected.m_States[i].m_Background) << GUIStyle::kStateNames[i];
        EXPECT_EQ(actual.m_States[i].m_TextColor, expected.m_States[i].m_TextColor) << GUIStyle::kStateNames[i];
    }
    for (int i = 0; i < GUIStyle::kOffsetCount; ++i)
        EXPECT_EQ(actual.m_Offsets[i], expected.m_Offsets[i]) << GUIStyle::kOffsetNames[i];
    EXPECT_EQ(actual.m_Font, expected.m_Font);
    EXPECT_EQ(actual.m_FontSize, expected.m_FontSize);
    EXPECT_EQ(actual.m_FontStyle, expected.m_FontStyle);
    EXPECT_EQ(actual.m_Alignment, expected.m_Alignment);
    EXPECT_EQ(actual.m_WordWrap, expected.m_WordWrap);
    EXPECT_EQ(actual.m_RichText, expected.m_RichText);
    EXPECT_EQ(actual.m_TextClipping, expected.m_TextClipping);
    EXPECT_EQ(actual.m_ImagePosition, expected.m_ImagePosition);
    EXPECT_EQ(actual.m_ContentOffset, expected.m_ContentOffset);
    EXPECT_EQ(actual.m_FixedWidth, expected.m_FixedWidth);
    EXPECT_EQ(actual.m_FixedHeight, expected.m_FixedHeight);
    EXPECT_EQ(actual.m_StretchWidth, expected.m_StretchWidth);
    EXPECT_EQ(actual.m_StretchHeight, expected.m_StretchHeight);
}

inline std::vector<std::string> PythonJsonLeaves(const std::string& text)
{
    TempFolder folder;
    const std::string path = folder.WriteFile("text.json", text);
    const std::string command = std::string("/usr/bin/python3 ") + MORIX_JSON_LEAVES_SCRIPT + " " + path;
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        ADD_FAILURE() << "cannot run " << command;
        return lines;
    }
    std::string line;
    for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe))
    {
        if (c != '\n')
            line += static_cast<char>(c);
        else
        {
            lines.push_back(line);
            line.clear();
        }
    }
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command << " failed on:\n" << text;
    return lines;
}
} // namespace morix::test
