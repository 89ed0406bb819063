#include "Runtime/UserInput/KeyCodes.h"

#include <gtest/gtest.h>

#include <string>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct NameCase
{
    const char* name;
    int code;
};

TEST(KeyCodes, StringToKeyIsExactAndCaseSensitive)
{
    const NameCase cases[] = {
        {"joystick 16 button 19", 669},
        {"joystick button 0", 330},
        {"joystick button 19", 349},
        {"joystick 1 button 0", 350},
        {"mouse 2", 325},
        {"mouse 6", 329},
        {"space", 32},
        {"a", 97},
        {"z", 122},
        {"[", 91},
        {"`", 96},
        {"!", 33},
        {"@", 64},
        {"[0]", 256},
        {"[9]", 265},
        {"[.]", 266},
        {"enter", 271},
        {"equals", 272},
        {"world 0", 160},
        {"world 43", 203},
        {"world 95", 255},
        {"f1", 282},
        {"f15", 296},
        {"numlock", 300},
        {"scroll lock", 302},
        {"left super", 311},
        {"compose", 314},
        {"euro", 321},
        {"undo", 322},
        {"LEFT", 0},
        {"Space", 0},
        {"", 0},
        {"A", 0},
        {"%", 0},
        {"{", 0},
        {"joystick 17 button 0", 0},
        {"mouse 7", 0},
        {"space ", 0},
    };
    for (const NameCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StringToKey(c.name), c.code);
        EXPECT_EQ(StringToKey(String(c.name)), c.code);
    }
}

TEST(KeyCodes, KeyToStringNamesOnlyTheNamedCodes)
{
    EXPECT_EQ(std::string(KeyToString(97).c_str()), "a");
    EXPECT_EQ(std::string(KeyToString(8).c_str()), "backspace");
    EXPECT_EQ(std::string(KeyToString(127).c_str()), "delete");
    EXPECT_EQ(std::string(KeyToString(302).c_str()), "scroll lock");
    EXPECT_EQ(std::string(KeyToString(669).c_str()), "joystick 16 button 19");
    for (int unnamed : {-1, 0, 1, 37, 65, 90, 123, 126, 128, 159, 299, 670, 100000})
    {
        SCOPED_TRACE(unnamed);
        EXPECT_TRUE(KeyToString(unnamed).empty());
    }
}

TEST(KeyCodes, EveryNamedCodeRoundTripsThroughItsName)
{
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        const String name = KeyToString(code);
        if (name.empty())
            continue;
        SCOPED_TRACE(name.c_str());
        EXPECT_EQ(StringToKey(name), code);
    }
}

TEST(KeyCodes, LookupWithoutTheMapAgreesWithTheMap)
{
    DestroyKeyNameMap();
    const int withoutMap[] = {StringToKey("joystick 3 button 5"), StringToKey("left shift"), StringToKey("LEFT"), StringToKey("")};
    BuildKeyNameMap();
    EXPECT_EQ(withoutMap[0], StringToKey("joystick 3 button 5"));
    EXPECT_EQ(withoutMap[1], StringToKey("left shift"));
    EXPECT_EQ(withoutMap[2], 0);
    EXPECT_EQ(withoutMap[3], 0);
    EXPECT_EQ(withoutMap[0], 395);
}

TEST(KeyCodes, JoystickButtonToKeyFormatsTheName)
{
    EXPECT_EQ(JoystickButtonToKey(3, 5), 395);
    EXPECT_EQ(JoystickButtonToKey(0, 19), 349);
    EXPECT_EQ(JoystickButtonToKey(16, 19), 669);
    EXPECT_EQ(JoystickButtonToKey(17, 0), 0);
    EXPECT_EQ(JoystickButtonToKey(1, 20), 0);
    EXPECT_EQ(std::string(JoystickButtonName(0, 4).c_str()), "joystick button 4");
    EXPECT_EQ(std::string(JoystickButtonName(2, 5).c_str()), "joystick 2 button 5");
}

TEST(KeyCodes, NormalizeKeyCharacterFoldsLineEndsAndDeletes)
{
    const std::pair<uint16_t, uint16_t> cases[] = {{3, 10}, {13, 10}, {10, 10}, {8, 8}, {127, 8}, {97, 97}, {0, 0}, {0xE9, 0xE9}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NormalizeKeyCharacter(in), out) << in;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
