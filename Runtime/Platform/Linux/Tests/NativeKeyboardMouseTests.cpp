/*
 * Queues synthetic SDL key, text, mouse and wheel events and checks the native input events they
 * turn into. SetUp installs the forwarding table, turns the native path on through the player
 * settings and then announces the mouse and the keyboard; after that Pump runs one pass and
 * returns its events from the recorder. Payload fields are read by byte offset, so the tests pin
 * down the binary layout as well as the values. Controls shortens control and click events to
 * small records, so that a whole pass can be compared as one list.
 */
#include "Runtime/Platform/Linux/NativeKeyboardMouse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Platform/Linux/GameControllerInputSource.h"
#include "Runtime/Platform/Linux/ScreenManagerLinux.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/Platform/Linux/Tests/Fixtures/WindowLayerTestSupport.h"
#include "Runtime/Platform/Linux/WindowEventPump.h"
#include "Runtime/Platform/Linux/WindowInputState.h"
#include "Tools/TestSupport/InputManagerTest.h"
#include "Tools/TestSupport/NativeInputRecorder.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RecordedNativeEvent;

const NativeInputForwarding kForwarding = {&RegisterNativeMouse, &RegisterNativeKeyboard, &TranslateNativeInputEvent,
                                           &ForwardGameControllerEvent, &ReleaseControllerDevices};

// The pump with the native back ends on: the player settings ask for them, the mouse and the
// keyboard are announced, and every pass's events are handed to the recorder.
class NativeKeyboardMouseTest : public test::InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        GetWindowInputState() = WindowInputState();
        test::DrainSdlEvents();
        previous = GetNativeInputForwarding();
        SetNativeInputForwarding(&kForwarding);
        PlayerSettings& settings = *made.InstallPlayerSettings();
        settings.enableNativePlatformBackendsForNewInputSystem = true;
        // Must come last: the devices are announced here, which needs the forwarding table and the
        // player setting to be in place.
        InitializeInputBackends();
    }
    void TearDown() override
    {
        SetNativeInputForwarding(previous);
        GetWindowInputState() = WindowInputState();
        // Just the pointer test creates a screen manager; the other tests skip this block.
        if (ScreenManagerLinux* screen = GetScreenManagerLinux())
        {
            // The window is fetched first because the manager that hands it out is gone after the
            // next call. It is then destroyed on its own, and the main window is cleared so that
            // it does not point to a destroyed one.
            SDL_Window* window = screen->GetWindow();
            DestroyScreenManager();
            DestroyWindow(window);
            SetMainWindow(nullptr);
        }
        // Drained after the window is destroyed, so that events queued by its end do not reach the
        // next test.
        test::DrainSdlEvents();
        InputManagerTest::TearDown();
    }
    // Clears the earlier deliveries first, so the result holds one pass's events and the tests can
    // check exact counts.
    std::vector<RecordedNativeEvent> Pump()
    {
        recorder.deliveries.clear();
        PumpWindowEvents();
        DeliverNativeInputEvents();
        return recorder.AllEvents();
    }

    test::NativeInputRecorder recorder;
    test::MadeManagers made;
    // The table that was installed before SetUp, put back by TearDown.
    const NativeInputForwarding* previous = nullptr;
};

// One control or click event cut down to integers. For a click, control is the button and value is
// the click count, negative on release.
struct Control
{
    uint32_t type;
    int32_t control;
    int32_t value;
    bool operator==(const Control&) const = default;
};
// Lets GoogleTest print a failed comparison. The type is a four-character code and is shown in
// hex; std::dec then keeps the other two numbers decimal.
std::ostream& operator<<(std::ostream& out, const Control& c)
{
    return out << std::hex << c.type << std::dec << " control " << c.control << " value " << c.value;
}

// 'GENR' as {type, control, integer value}; 'CLIK' as {type, button, click count}.
std::vector<Control> Controls(const std::vector<RecordedNativeEvent>& events)
{
    // Events of other types are left out without notice, so a test that must rule them out has to
    // check the number of events as well.
    std::vector<Control> controls;
    for (const RecordedNativeEvent& event : events)
    {
        // Control events have the control at byte 20 and the value at 24. Clicks have a pressed
        // byte at 20, the button at 24 and the count at 28: a zero byte with count 2 becomes -2.
        if (event.type == kNativeInputControl)
            controls.push_back({event.type, event.At<int32_t>(20), event.At<int32_t>(24)});
        else if (event.type == kNativeInputClick)
            controls.push_back({event.type, event.At<int32_t>(24), event.At<int32_t>(28) * (event.bytes[20] != 0 ? 1 : -1)});
    }
    return controls;
}

TEST_F(NativeKeyboardMouseTest, TheMouseAndThenTheKeyboardAreAnnouncedWithTheirDescriptors)
{
    // No pump is needed: SetUp has already put both announcements in the buffer, and they just
    // have to be sent.
    SendNativeInputEvents();
    ASSERT_EQ(recorder.devices.size(), 2u);
    EXPECT_EQ(recorder.devices[0].deviceId, GetNativeMouseDeviceId());
    EXPECT_EQ(recorder.devices[0].descriptor, "{\"interface\":\"SDL\",\"type\":\"Mouse\",\"product\":\"\",\"manufacturer\":\"\","
                                              "\"serial\":\"\",\"version\":\"\",\"numButtons\":255,\"hasVerticalScrollWheel\":true,"
                                              "\"hasHorizontalScrollWheel\":true}");
    EXPECT_EQ(recorder.devices[1].deviceId, GetNativeKeyboardDeviceId());
    EXPECT_EQ(recorder.devices[1].descriptor,
              "{\"interface\":\"SDL\",\"type\":\"Keyboard\",\"product\":\"\",\"manufacturer\":\"\",\"serial\":\"\",\"version\":\"\"}");
}

TEST_F(NativeKeyboardMouseTest, KeysCarryTheirEngineCodeByScancode)
{
    struct Case
    {
        int32_t scancode;
        int32_t keyCode;
    };
    // Scancodes follow the USB keyboard numbering, in which the zero comes after the nine: 30 is
    // '1' and 39 is '0'. The keypad does the same, with 89 to 97 giving 257 to 265 and 98 giving
    // 256. Keys without an engine code, such as 100, 102 and 511, give 0.
    const Case cases[] = {{4, 'a'},  {29, 'z'},  {30, '1'},  {39, '0'},  {44, ' '}, {50, '#'}, {58, 282},
                          {69, 293}, {72, 318},  {89, 257},  {97, 265},  {98, 256}, {99, 266}, {101, 319},
                          {156, 12}, {224, 306}, {231, 309}, {257, 313}, {100, 0},  {102, 0},  {511, 0}};
    for (const Case& c : cases)
    {
        test::QueueScancode(true, c.scancode, 10);
        test::QueueScancode(false, c.scancode, 11);
        const std::vector<RecordedNativeEvent> events = Pump();
        // Unmapped keys are not swallowed: they too send a press and a release, with code 0.
        ASSERT_EQ(events.size(), 2u) << c.scancode;
        EXPECT_EQ(events[0].type, kNativeInputKeyDown);
        EXPECT_EQ(events[1].type, kNativeInputKeyUp);
        EXPECT_EQ(events[0].deviceId, GetNativeKeyboardDeviceId());
        EXPECT_EQ(events[0].At<int32_t>(20), c.keyCode) << c.scancode;
        EXPECT_EQ(events[1].At<int32_t>(20), c.keyCode) << c.scancode;
    }
}

TEST_F(NativeKeyboardMouseTest, TextSendsItsFirstCharacter)
{
    struct Case
    {
        const char* text;
        int32_t character;
    };
    // C3 A9 decodes to 233 and E2 82 AC to 0x20AC; what follows the first character is dropped. A
    // cut-off sequence, or a byte such as FF that cannot start one, gives 0 even when good letters
    // follow. The literal is split after \xFF because a, b and c are hex digits and would be read
    // as part of the escape.
    for (const Case& c : {Case{"\xC3\xA9", 233}, Case{"e\xC3\xA9", 'e'}, Case{"\xE2\x82\xAC!", 0x20AC}, Case{"\xC3", 0},
                          Case{"\xFF"
                               "abc",
                               0}})
    {
        test::QueueText(c.text);
        const std::vector<RecordedNativeEvent> events = Pump();
        ASSERT_EQ(events.size(), 1u) << c.text;
        EXPECT_EQ(events[0].type, kNativeInputText);
        EXPECT_EQ(events[0].At<int32_t>(20), c.character) << c.text;
    }
}

TEST_F(NativeKeyboardMouseTest, ADoubleClickIsControlEventsThenClicks)
{
    const uint32_t now = 1000;
    test::QueueMouseClick(true, 1, 1, now);
    test::QueueMouseClick(false, 1, 1, now + 10);
    test::QueueMouseClick(true, 1, 2, now + 20);
    test::QueueMouseClick(false, 1, 2, now + 30);
    // The first click changes control 0, a press and then a release. The pair with click count 2
    // is sent as clicks alone, with no control events beside them.
    EXPECT_EQ(Controls(Pump()),
              (std::vector<Control>{
                  {kNativeInputControl, 0, 1}, {kNativeInputControl, 0, 0}, {kNativeInputClick, 0, 2}, {kNativeInputClick, 0, -2}}));
}

TEST_F(NativeKeyboardMouseTest, ButtonsMapToControlsWithTheExtrasFromSix)
{
    for (uint8_t button : {2, 3, 4, 5})
        test::QueueMouseClick(true, button, 1, 5);
    // SDL counts middle as 2 and right as 3, while the controls have right at 1 and middle at 2.
    // The extra buttons 4 and 5 become 6 and 7, clear of the wheel's controls 3 and 4.
    EXPECT_EQ(Controls(Pump()),
              (std::vector<Control>{
                  {kNativeInputControl, 2, 1}, {kNativeInputControl, 1, 1}, {kNativeInputControl, 6, 1}, {kNativeInputControl, 7, 1}}));
}

TEST_F(NativeKeyboardMouseTest, ADiagonalWheelStepIsTwoControlEventsHorizontalFirst)
{
    test::QueueWheel(-1, 2);
    test::QueueWheel(0, -3);
    test::QueueWheel(0, 0);
    const std::vector<RecordedNativeEvent> events = Pump();
    // Control 3 is the horizontal wheel and 4 the vertical one. A zero component sends nothing, so
    // the three queued steps give two, one and no events.
    EXPECT_EQ(Controls(events),
              (std::vector<Control>{{kNativeInputControl, 3, -1}, {kNativeInputControl, 4, 2}, {kNativeInputControl, 4, -3}}));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].At<double>(28), 2.0);
    EXPECT_EQ(events[0].deviceId, GetNativeMouseDeviceId());
}

TEST_F(NativeKeyboardMouseTest, PointerMovesCountUpFromTheBottomWithRawDeltas)
{
    CreateScreenManager();
    ASSERT_TRUE(GetScreenManagerLinux()->InitializeScreenManager(false, 640, 480, false, 0, false));
    // Making the window queues events of its own; without this they would be pumped along with the
    // motion.
    test::DrainSdlEvents();
    test::QueueMouseMotion(10, 20, 3, -4);
    const std::vector<RecordedNativeEvent> events = Pump();
    ASSERT_EQ(events.size(), 1u);
    const RecordedNativeEvent& move = events[0];
    EXPECT_EQ(move.type, kNativeInputPointerMove);
    EXPECT_EQ(move.size, 80u);
    const Vector2f expected = GetScreenManagerLinux()->WindowToScreenPoint(10.0f, 20.0f);
    EXPECT_EQ(move.At<float>(24), expected.x);
    // SDL counts y from the top and the event from the bottom, so y is taken from the screen
    // height: a converted y of 20 on a height of 480 gives 460.
    EXPECT_EQ(move.At<float>(28), static_cast<float>(GetScreenManagerLinux()->GetHeight()) - expected.y);
    EXPECT_EQ(move.At<float>(36), 3.0f);
    // Unlike the position, the delta is not turned over: SDL's -4 stays -4.
    EXPECT_EQ(move.At<float>(40), -4.0f);
    EXPECT_EQ(move.At<int32_t>(76), GetScreenManagerLinux()->GetDisplayIndex());
}

TEST_F(NativeKeyboardMouseTest, TimesAreTheEventTimestampsOnTheEngineClock)
{
    const uint32_t stamp = 250;
    const double before = EventTimeToSeconds(stamp);
    test::QueueScancode(true, 4, stamp);
    const std::vector<RecordedNativeEvent> events = Pump();
    const double after = EventTimeToSeconds(stamp);
    ASSERT_EQ(events.size(), 1u);
    // The same stamp is converted before and after the pass, and the event's time must lie near
    // the first result. The tolerance is the drift between the two plus 10 ms.
    EXPECT_NEAR(events[0].time, before, after - before + 0.01);
}

TEST_F(NativeKeyboardMouseTest, WithTheBackEndsOffNothingIsForwarded)
{
    // Turned off after SetUp has announced the devices, so it is the flag, not a lack of devices,
    // that keeps the events back.
    GetWindowInputState().nativeInputEnabled = false;
    test::QueueScancode(true, 4, 1);
    test::QueueWheel(1, 1);
    EXPECT_TRUE(Pump().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
