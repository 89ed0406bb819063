#include "Runtime/UserInput/InputManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/InputManagerTest.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::InputManagerTest;

TEST_F(InputManagerTest, IsTheInputManagerOfSlotOne)
{
    EXPECT_EQ(InputManagerInstance(), input);
    EXPECT_EQ(InputManagerInstanceUnchecked(), input);
    EXPECT_EQ(InputManager::GetStaticTypeRecord()->classID, 13);
    EXPECT_STREQ(InputManager::GetStaticTypeRecord()->className, "InputManager");
    SetGameManagerByIndex(kManagerSlotInputManager, nullptr);
    EXPECT_EQ(InputManagerInstanceUnchecked(), nullptr);
}

TEST_F(InputManagerTest, AKeyPressedAndReleasedInOneFrameReportsBothThenNothing)
{
    input->SetKeyState(kKeySpace, true);
    input->SetKeyState(kKeySpace, false);
    EXPECT_TRUE(input->GetKeyDown(kKeySpace));
    EXPECT_TRUE(input->GetKeyUp(kKeySpace));
    EXPECT_TRUE(input->GetKey(kKeySpace));
    input->EndFrame();
    EXPECT_FALSE(input->GetKeyDown(kKeySpace));
    EXPECT_FALSE(input->GetKeyUp(kKeySpace));
    EXPECT_FALSE(input->GetKey(kKeySpace));
}

TEST_F(InputManagerTest, ARepeatedDownDoesNotPressTheKeyAgain)
{
    input->SetKeyState('a', true);
    input->EndFrame();
    input->SetKeyState('a', true);
    EXPECT_FALSE(input->GetKeyDown('a'));
    EXPECT_TRUE(input->GetKey('a'));
    EXPECT_FALSE(input->GetAnyKeyDown());
    EXPECT_TRUE(input->GetAnyKey());
}

TEST_F(InputManagerTest, AnUpCountsOnlyForAHeldKey)
{
    input->SetKeyState('b', false);
    EXPECT_FALSE(input->GetKeyUp('b'));
    input->SetKeyState('b', true);
    input->EndFrame();
    input->SetKeyState('b', false);
    EXPECT_TRUE(input->GetKeyUp('b'));
    EXPECT_FALSE(input->GetKey('b'));
}

TEST_F(InputManagerTest, EndFrameKeepsHeldKeysPositionJoysticksAndAxes)
{
    input->SetKeyState(kKeyLeftShift, true);
    input->SetMouseDelta({3, 4});
    input->SetScrollDelta({1, 2});
    input->SetMousePosition({100, 200});
    input->SetJoystickAxis(2, 5, 0.5f);
    input->GetInputString() = "typed";
    const size_t axisCount = input->GetAxes().size();
    input->EndFrame();
    EXPECT_TRUE(input->GetKey(kKeyLeftShift));
    EXPECT_FALSE(input->GetKeyDown(kKeyLeftShift));
    EXPECT_EQ(input->GetMouseDelta().x, 0.0f);
    EXPECT_EQ(input->GetScrollDelta().y, 0.0f);
    EXPECT_EQ(input->GetMousePosition().y, 200.0f);
    EXPECT_EQ(input->GetJoystickAxis(2, 5), 0.5f);
    EXPECT_TRUE(input->GetInputString().empty());
    EXPECT_EQ(input->GetAxes().size(), axisCount);
}

TEST_F(InputManagerTest, ClearInputReleasesEverythingButPositionTextAndFlags)
{
    input->SetKeyState('x', true);
    input->SetJoystickAxis(1, 0, -1.0f);
    input->SetMouseDelta({3, 4});
    input->SetMousePosition({10, 20});
    input->GetInputString() = "kept";
    input->SetTextInputFlag(true);
    input->GetAxes()[0].positiveButton = 'x';
    input->UpdateAxes(0.1f);
    ASSERT_NE(input->GetAxis("Horizontal"), 0.0f);
    input->ClearInput();
    EXPECT_FALSE(input->GetKey('x'));
    EXPECT_FALSE(input->GetKeyDown('x'));
    EXPECT_EQ(input->GetJoystickAxis(1, 0), 0.0f);
    EXPECT_EQ(input->GetMouseDelta().x, 0.0f);
    EXPECT_EQ(input->GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(input->GetMousePosition().x, 10.0f);
    EXPECT_STREQ(input->GetInputString().c_str(), "kept");
    EXPECT_TRUE(input->GetTextInputFlag());
}

TEST_F(InputManagerTest, FirstKeyDownSkipsTheAnyJoystickButtons)
{
    int key = -1;
    EXPECT_FALSE(input->GetFirstKeyDown(key));
    input->SetKeyState(335, true);
    EXPECT_FALSE(input->GetFirstKeyDown(key));
    input->SetKeyState(351, true);
    ASSERT_TRUE(input->GetFirstKeyDown(key));
    EXPECT_EQ(key, 351);
    input->SetKeyState(329, true);
    ASSERT_TRUE(input->GetFirstKeyDown(key));
    EXPECT_EQ(key, 329);
}

TEST_F(InputManagerTest, KeysOutsideTheCodeRangeAreIgnored)
{
    input->SetKeyState(670, true);
    input->SetKeyState(-1, true);
    EXPECT_FALSE(input->GetKey(670));
    EXPECT_FALSE(input->GetAnyKey());
    input->SetKeyState(669, true);
    EXPECT_TRUE(input->GetKey(669));
}

TEST_F(InputManagerTest, JoystickAxesOutsideTheTableReadZeroAndAreNotStored)
{
    input->SetJoystickAxis(16, 27, 0.25f);
    EXPECT_EQ(input->GetJoystickAxis(16, 27), 0.25f);
    for (auto [row, axis] : {std::pair{17, 0}, {-1, 0}, {0, 28}, {0, -1}})
    {
        input->SetJoystickAxis(row, axis, 1.0f);
        EXPECT_EQ(input->GetJoystickAxis(row, axis), 0.0f);
    }
}

TEST_F(InputManagerTest, TheTwoQuitFlagsMoveTogether)
{
    EXPECT_FALSE(input->GetShouldQuit());
    EXPECT_FALSE(input->IsQuitRequested());
    input->SetShouldQuit(true);
    EXPECT_TRUE(input->GetShouldQuit());
    EXPECT_TRUE(input->IsQuitRequested());
    input->SetShouldQuit(false);
    EXPECT_FALSE(input->GetShouldQuit());
    EXPECT_FALSE(input->IsQuitRequested());
}

TEST_F(InputManagerTest, InputMethodIsActiveByModeOrTextFocus)
{
    struct Case
    {
        IMECompositionMode mode;
        bool textField;
        bool active;
    };
    const Case cases[] = {{kIMECompositionOn, false, true},
                          {kIMECompositionOff, true, false},
                          {kIMECompositionAuto, true, true},
                          {kIMECompositionAuto, false, false}};
    for (const Case& c : cases)
    {
        input->SetIMECompositionMode(c.mode);
        input->SetTextInputFlag(c.textField);
        EXPECT_EQ(input->GetIMEActive(), c.active) << c.mode << c.textField;
    }
}

TEST_F(InputManagerTest, NewManagerHasItsCreationDefaults)
{
    EXPECT_FALSE(input->GetTextInputFlag());
    EXPECT_TRUE(input->GetEatKeyPressOnTextFieldFocus());
    EXPECT_EQ(input->GetIMECompositionMode(), kIMECompositionAuto);
    EXPECT_TRUE(input->GetSimulateMouseWithTouches());
    EXPECT_EQ(input->GetAxes().size(), 18u);
}

// ---- The state snapshot.

// No axes; joystick 1's axis 3 at 0.5; key 'a' held and down, key 669 up; the six floats and
// the two words.
test::HandWrittenBytes MakeSnapshot(uint32_t bitCount = 670, uint32_t wordBytes = 84)
{
    test::HandWrittenBytes bytes;
    bytes.Word(0).Word(17);
    for (int row = 0; row < 17; ++row)
    {
        bytes.Word(28);
        for (int axis = 0; axis < 28; ++axis)
            bytes.Float(row == 1 && axis == 3 ? 0.5f : 0.0f);
    }
    const uint32_t aWord = 97 / 32, aBit = 1u << (97 % 32);
    const uint32_t lastWord = 669 / 32, lastBit = 1u << (669 % 32);
    for (int set = 0; set < 3; ++set)
    {
        bytes.Word(bitCount).Word(wordBytes);
        for (uint32_t word = 0; word < wordBytes / 4; ++word)
        {
            uint32_t value = 0;
            if (set < 2 && word == aWord)
                value = aBit;
            if (set == 2 && word == lastWord)
                value = lastBit;
            bytes.Word(value);
        }
    }
    bytes.Float(1).Float(2).Float(3).Float(4).Float(5).Float(6).Word(7).Word(8);
    return bytes;
}

TEST_F(InputManagerTest, SnapshotWritesTheLayoutWordForWord)
{
    input->GetAxes().clear();
    input->SetJoystickAxis(1, 3, 0.5f);
    input->SetKeyState(669, true);
    input->EndFrame();
    input->SetKeyState('a', true);
    input->SetKeyState(669, false);
    input->SetMouseDelta({1, 2});
    input->SetScrollDelta({3, 4});
    input->SetMousePosition({5, 6});
    dynamic_array<uint8_t> written;
    input->WriteState(written);
    std::vector<uint8_t> expected = MakeSnapshot().Get();
    // A new manager's two snapshot words are 0.
    std::memset(expected.data() + expected.size() - 8, 0, 8);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_EQ(std::memcmp(written.data(), expected.data(), expected.size()), 0);
}

TEST_F(InputManagerTest, SnapshotReadRestoresStateAndKeepsTheTableSizes)
{
    const std::vector<uint8_t> bytes = MakeSnapshot().Get();
    input->ReadState(bytes.data(), bytes.size());
    EXPECT_TRUE(input->GetAxes().empty());
    EXPECT_EQ(input->GetJoystickAxis(1, 3), 0.5f);
    EXPECT_TRUE(input->GetKeyDown('a'));
    EXPECT_TRUE(input->GetKeyUp(669));
    EXPECT_EQ(input->GetMousePosition().y, 6.0f);
    dynamic_array<uint8_t> again;
    input->WriteState(again);
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);

    // A shorter set clears the bits beyond its count but keeps all 670 usable.
    const std::vector<uint8_t> shorter = MakeSnapshot(600, 84).Get();
    input->ReadState(shorter.data(), shorter.size());
    EXPECT_TRUE(input->GetKeyDown('a'));
    EXPECT_FALSE(input->GetKeyUp(669));
    input->SetKeyState(669, true);
    EXPECT_TRUE(input->GetKeyDown(669));

    // A longer set is read and its extra words dropped; the fields after it still line up.
    const std::vector<uint8_t> longer = MakeSnapshot(960, 120).Get();
    input->ReadState(longer.data(), longer.size());
    EXPECT_TRUE(input->GetKeyUp(669));
    EXPECT_EQ(input->GetMouseDelta().x, 1.0f);
}

TEST_F(InputManagerTest, TruncatedSnapshotReadsAsZerosWithoutOverrun)
{
    const std::vector<uint8_t> bytes = MakeSnapshot().Get();
    for (size_t size : {size_t(0), size_t(3), size_t(40), bytes.size() / 2, bytes.size() - 1})
    {
        SCOPED_TRACE(size);
        test::LogCapture log;
        input->SetMousePosition({9, 9});
        input->ReadState(bytes.data(), size);
        EXPECT_TRUE(log.Contains("corrupted"));
        if (size < bytes.size() / 2)
        {
            EXPECT_EQ(input->GetMousePosition().y, 0.0f);
        }
    }
    input->SetKeyState(669, true);
    EXPECT_TRUE(input->GetKey(669));
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
