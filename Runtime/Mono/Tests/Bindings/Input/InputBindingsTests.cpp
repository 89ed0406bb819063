// MorixEngine.Input and the sensors through the real runtime: one row per behaviour, run by
// the fixtures' InputScripts over an InputManager in slot 1.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/UserInput/InputManager.h"
#include "Runtime/UserInput/KeyCodes.h"
#include "Runtime/UserInput/NamedJoystickRegistry.h"
#include "Tools/TestSupport/InputManagerTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The first argument picks the behaviour; number and text are its operands, and a behaviour that
// needs neither leaves the defaults. Results come back as text, and a managed exception as its
// type and message, so one string comparison covers both outcomes.
std::string RunScript(const char* what, int32_t number = 0, const char* text = "")
{
    // The number is passed by address and the strings as managed objects. The default text
    // therefore reaches the script as an empty string, not as null.
    void* arguments[] = {NewManagedString(what), &number, NewManagedString(text)};
    return test::CallForString("InputScripts", "Run", arguments);
}

class InputBindingsTest : public test::InputManagerTest
{
protected:
    void SetUp() override
    {
        // Has to run first: the base class provides the input manager that the following lines
        // fill.
        InputManagerTest::SetUp();
        // The highest key code, which the rows address as 669; 670 is already refused.
        input->SetKeyState(kKeyCodeCount - 1, true);
        input->SetKeyState('a', true);
        // Button 6 is the last valid mouse button, so the rows can check a pressed button right at
        // the limit and an exception at 7.
        input->SetKeyState(MouseButtonKey(6), true);
        input->SetMousePosition(Vector2f(3.0f, 4.0f));
        input->SetScrollDelta(Vector2f(0.5f, -1.0f));
        // GetInputString returns a reference, so this assignment changes the manager's own text.
        input->GetInputString() = String("typed");
    }
};

TEST_F(InputBindingsTest, KeysButtonsAndAxes)
{
    struct Row
    {
        const char* what;
        int32_t number;
        const char* text;
        const char* expected;
    };
    // All rows run in order on one manager. Those that change it, such as eatKeyPress and
    // ResetInputAxes, stand after the rows that read the keys, mouse and text from SetUp, and a
    // new row has to respect that. In the GetKeyString row with empty text the empty name is
    // itself the case: the message then has nothing between its colon and "is", hence the two
    // spaces.
    const Row rows[] = {
        {"GetKeyInt", 0, "", "False"},
        {"GetKeyInt", -1, "", "ArgumentException: Invalid KeyCode enum."},
        {"GetKeyInt", 670, "", "ArgumentException: Invalid KeyCode enum."},
        {"GetKeyInt", 669, "", "True"},
        {"GetKeyDownInt", 'a', "", "True"},
        {"GetKeyUpInt", 'a', "", "False"},
        {"GetKeyString", 0, "a", "True"},
        {"GetKeyDownString", 0, "b", "False"},
        {"GetKeyUpString", 0, "a", "False"},
        {"GetKeyUpString", 0, "Space", "ArgumentException: Input Key named: Space is unknown"},
        {"GetKeyInt", 298, "", "False"},
        {"GetKeyInt", 37, "", "False"},
        {"GetKeyString", 0, "", "ArgumentException: Input Key named:  is unknown"},
        {"GetKeyString", 0, "no such key", "ArgumentException: Input Key named: no such key is unknown"},
        {"GetMouseButton", 6, "", "True"},
        {"GetMouseButtonDown", 0, "", "False"},
        {"GetMouseButton", 7, "", "ArgumentException: Invalid mouse button index."},
        {"GetMouseButton", -1, "", "ArgumentException: Invalid mouse button index."},
        {"GetAxis", 0, "No Such Axis", "0"},
        {"GetButton", 0, "No Such Axis", "False"},
        {"anyKey", 0, "", "True True"},
        {"mousePosition", 0, "", "3 4 0"},
        {"mouseScrollDelta", 0, "", "0.5 -1"},
        {"inputString", 0, "", "[typed]"},
        {"compositionCursorPos", 7, "", "7 -7"},
        {"imeCompositionMode", 2, "", "2"},
        {"eatKeyPress", 0, "", "False True False"},
        {"IsJoystickPreconfigured", 0, "no pad", "False"},
        {"ResetInputAxes", 0, "", "False"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RunScript(row.what, row.number, row.text), row.expected) << row.what << " " << row.number << " '" << row.text << "'";
    // The script's writes must have reached the native manager: the eatKeyPress row ends on False,
    // and the imeCompositionMode row stored its 2, which is the Off mode here.
    EXPECT_FALSE(input->GetEatKeyPressOnTextFieldFocus());
    EXPECT_EQ(input->GetIMECompositionMode(), kIMECompositionOff);
}

// The key code enumeration scripts name keys with holds exactly the codes that have a key name
// (and 0, no key), and its members carry the codes of the names: "space" 32, "a" 97, "[0]" 256,
// "up" 273, "f15" 296, "mouse 0" 323, "joystick button 0" 330, "joystick 16 button 19" 669.
TEST_F(InputBindingsTest, TheKeyCodeEnumerationHoldsEveryNamedCode)
{
    // Built in the script's output format, ascending codes with a space after each one. An
    // enumeration member without a named key, or a named key without a member, makes the two
    // strings differ.
    std::string named = "0 ";
    for (int code = 1; code < kKeyCodeCount; ++code)
        if (!KeyToString(code).empty())
            named += std::to_string(code) + " ";
    EXPECT_EQ(RunScript("KeyCodeValues"), named);
    // Pairs of enumeration member and native key name. The script turns the first into a number
    // and StringToKey the second, so no code is written down twice.
    const std::pair<const char*, const char*> members[] = {
        {"Space", "space"},
        {"A", "a"},
        {"Alpha1", "1"},
        {"Keypad0", "[0]"},
        {"UpArrow", "up"},
        {"F15", "f15"},
        {"Mouse0", "mouse 0"},
        {"JoystickButton0", "joystick button 0"},
        {"Joystick16Button19", "joystick 16 button 19"},
        {"RightShift", "right shift"},
        {"World95", "world 95"},
    };
    for (const auto& [member, name] : members)
        EXPECT_EQ(RunScript("KeyCodeNamed", 0, member), std::to_string(StringToKey(name))) << member;
}

TEST_F(InputBindingsTest, JoystickNamesEndWithTheNamedRegistrysEntries)
{
    NamedJoystickRegistry* registry = GetNamedJoystickRegistry();
    ASSERT_NE(registry, nullptr);
    registry->GetOrAdd("Named Pad");
    registry->GetOrAdd("Gone Pad");
    // The entry stays in the registry but is disconnected, and its name must not show up in the
    // answer.
    registry->SetConnected("Gone Pad", false);
    EXPECT_EQ(RunScript("joystickNames"), "Named Pad|");
}

TEST_F(InputBindingsTest, SensorsAndTouchesAnswerTheirFixedValues)
{
    struct Row
    {
        const char* what;
        int32_t number;
        const char* expected;
    };
    // With a touch count of 0 even index 0 is out of bounds. The attitude is the identity
    // rotation, so its last component is 1 and not 0.
    const Row rows[] = {
        {"touches", 0, "0 False False False False True"},
        {"GetTouch", 0, "ArgumentException: Index out of bounds."},
        {"GetTouch", -1, "ArgumentException: Index out of bounds."},
        {"GetAccelerationEvent", 0, "ArgumentException: Index out of bounds."},
        {"device", 0, "0 0 0 0 0 False False False"},
        {"attitude", 0, "0 0 0 1"},
        {"gyro", 0, "0 0 0|0 0 0|0 0 0|0 0 0|False|0"},
        {"compass", 0, "0 0 0 0 0 0 0 False"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RunScript(row.what, row.number), row.expected) << row.what;

    // The cursor without a screen manager: nothing is kept.
    EXPECT_EQ(RunScript("cursor", 1), "False 0");
    // Remembers what it is told, so a script reads back its own writes. It starts visible and
    // unlocked, which makes the first answer, "False 2", a change in both values.
    struct TestScreen : ScreenManager
    {
        int GetWidth() const override { return 640; }
        int GetHeight() const override { return 480; }
        bool GetShowCursor() const override { return show; }
        void SetShowCursor(bool value) override { show = value; }
        CursorLockMode GetLockCursor() const override { return lock; }
        void SetLockCursor(CursorLockMode mode) override { lock = mode; }
        bool show = true;
        CursorLockMode lock = kCursorLockNone;
    } screen;
    // The test screen is a local, so the previous instance is kept and put back before this
    // function ends.
    ScreenManager* previous = ScreenManagerInstance();
    SetScreenManagerInstance(&screen);
    EXPECT_EQ(RunScript("cursor", 0), "False 2");
    EXPECT_FALSE(screen.GetShowCursor());
    EXPECT_EQ(screen.GetLockCursor(), kCursorConfined);
    // The number sets the visibility alone; the lock mode is 2, confined, in both answers.
    EXPECT_EQ(RunScript("cursor", 1), "True 2");
    SetScreenManagerInstance(previous);

    // Has to exist before the script call, whose warning it collects. Reading the location while
    // updates are off is no exception: the script gets zeros and the warning is printed.
    test::PrintedLines printed;
    EXPECT_EQ(RunScript("location"), "True 0 0 0 0 0 0 0");
    EXPECT_EQ(printed.Text(), "Location service updates are not enabled. Check LocationService.status before querying last location.\n");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
