/*
 * Feeds events into SDL's queue, runs one pump pass and looks at where they end up: the input
 * manager's per-frame state, the queue of input events for the GUI, the screen manager, the
 * player's focus hooks and the native forwarding. The fixture resets this shared state before and
 * after each test and drains SDL's queue, because leftovers would be pumped by the next test.
 * EndFrame is called by hand where a test needs a new frame, since pumping does not end one. The
 * last test checks the plain lookup functions without the fixture.
 */
#include "Runtime/Platform/Linux/WindowEventPump.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Platform/Linux/ScreenManagerLinux.h"
#include "Runtime/Platform/Linux/Tests/Fixtures/WindowLayerTestSupport.h"
#include "Runtime/Platform/Linux/WindowInputState.h"
#include "Runtime/UserInput/InputEventQueue.h"
#include "Runtime/UserInput/NamedJoystickRegistry.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/InputManagerTest.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The player's pause and focus as the pump sees them, recorded.
struct PlayerRecord
{
    // What the pump is told when it asks for the pause state. Tests set it directly.
    PlayerPauseState pause = kPlayerRunning;
    bool runInBackground = false;
    // The hook calls in the order they came, as text, so that one comparison covers which calls
    // were made, their arguments and their order.
    std::vector<std::string> calls;
};
// Lives at file level because the hooks are plain function pointers, which carry no object.
PlayerRecord s_Player;

PlayerPauseState RecordedPause() { return s_Player.pause; }
// Only writes the call down and leaves the pause field alone, so the pump goes on seeing the state
// the test chose.
void RecordPause(PlayerPauseState state, bool notify)
{
    s_Player.calls.push_back("pause " + std::to_string(state) + (notify ? " notify" : ""));
}
void RecordFocus(bool focused) { s_Player.calls.push_back(focused ? "focus" : "unfocus"); }
bool RecordedRunInBackground() { return s_Player.runInBackground; }
// The hooks are set by address, so the table has static lifetime and stays valid for as long as
// the pump may hold it.
const PlayerFocusHooks kPlayerHooks = {&RecordedPause, &RecordPause, &RecordFocus, &RecordedRunInBackground};

class WindowEventPumpTest : public test::InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        s_Player = PlayerRecord();
        SetPlayerFocusHooks(&kPlayerHooks);
        // The window layer's input state outlives a test, and one test here turns the legacy path
        // off, so each test starts with a fresh one.
        GetWindowInputState() = WindowInputState();
        GetInputEventQueue().Clear();
        // Comes last, so events queued before or during the setup do not reach the test's first
        // pass.
        test::DrainSdlEvents();
    }
    void TearDown() override
    {
        SetPlayerFocusHooks(nullptr);
        GetWindowInputState() = WindowInputState();
        GetInputEventQueue().Clear();
        // Present only if the test called MakeScreen.
        if (ScreenManagerLinux* screen = GetScreenManagerLinux())
        {
            // The window is fetched while the manager still exists, then the manager goes first
            // and the window after it. The main window is cleared last so that nothing refers to
            // the destroyed one.
            SDL_Window* window = screen->GetWindow();
            DestroyScreenManager();
            DestroyWindow(window);
            SetMainWindow(nullptr);
        }
        // Destroying a window queues events of its own.
        test::DrainSdlEvents();
        // A moved window stores its display in the preferences, which later tests must not find.
        PlayerPrefs::DeleteAll();
        InputManagerTest::TearDown();
    }
    // A windowed screen manager of the size.
    ScreenManagerLinux& MakeScreen(int width, int height, int displayIndex = 0)
    {
        CreateScreenManager();
        ScreenManagerLinux* screen = GetScreenManagerLinux();
        EXPECT_TRUE(screen->InitializeScreenManager(false, width, height, false, displayIndex, false));
        // Creating the window queues events such as size and focus changes. They are thrown away
        // so that the test sees only the events it queues itself.
        test::DrainSdlEvents();
        return *screen;
    }
    // Copies the events and leaves them in the queue, so a second call in the same test also
    // returns the earlier ones unless the queue is cleared.
    std::vector<InputEvent> Queued()
    {
        std::vector<InputEvent> events;
        InputEventQueue& queue = GetInputEventQueue();
        for (int i = 0; i < queue.GetCount(); ++i)
            events.push_back(queue.GetEvent(i));
        return events;
    }
};

// SDL reports a key and its text as two events. The pump joins them, so the GUI gets a single key
// down with both the key code and the character.
TEST_F(WindowEventPumpTest, AKeyWithTextQueuesOneKeyDownCarryingTheCharacter)
{
    test::QueueKey(true, 'e');
    test::QueueText("\xC3\xA9");
    PumpWindowEvents();
    const std::vector<InputEvent> events = Queued();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, InputEvent::kKeyDown);
    EXPECT_EQ(events[0].keyCode, 'e');
    // The bytes C3 A9 decode to (0x03 << 6) | 0x29 = 0xE9. The input string below keeps the UTF-8
    // bytes instead.
    EXPECT_EQ(events[0].character, 0xE9);
    EXPECT_STREQ(input->GetInputString().c_str(), "\xC3\xA9");
    EXPECT_TRUE(input->GetKeyDown('e'));
    SdlEvent left;
    // The text event was taken along with the key, so it must not turn up again by itself.
    EXPECT_FALSE(PollWindowEvent(left));

    // Text arriving without a key (an input method) reaches only the native path.
    input->EndFrame();
    // The queue is emptied by hand because pumping only adds to it.
    GetInputEventQueue().Clear();
    test::QueueText("x");
    PumpWindowEvents();
    EXPECT_EQ(GetInputEventQueue().GetCount(), 0);
    EXPECT_TRUE(input->GetInputString().empty());
}

// A press and a release within one pass must both be visible in the same frame, or a quick tap
// would be lost.
TEST_F(WindowEventPumpTest, EventsPushedThroughSdlArriveAsTheWindowSystemsDo)
{
    test::PushKeyThroughSdl(true, 'g');
    test::PushKeyThroughSdl(false, 'g');
    PumpWindowEvents();
    const std::vector<InputEvent> events = Queued();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, InputEvent::kKeyDown);
    EXPECT_EQ(events[1].type, InputEvent::kKeyUp);
    EXPECT_TRUE(input->GetKeyDown('g'));
    EXPECT_TRUE(input->GetKeyUp('g'));
}

// The character field has 16 bits and is filled from the text that came with the key.
TEST_F(WindowEventPumpTest, TheCharacterIsTheFirstCodePointOfAtMostFourBytes)
{
    struct Case
    {
        const char* text;
        uint16_t character;
    };
    // E2 82 AC gives (2 << 12) | (2 << 6) | 0x2C = 0x20AC. A complete four-byte sequence is beyond
    // 16 bits and becomes 0xFFFD. A sequence that is cut short or starts with a continuation byte
    // gives 0, and the key down is still queued.
    const Case cases[] = {{"a", 'a'},   {"ab", 'a'}, {"\xE2\x82\xAC", 0x20AC}, {"\xF0\x9F\x98\x80", 0xFFFD}, {"\xF0\x9F\x98", 0},
                          {"\x80x", 0}, {"\xC3", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        GetInputEventQueue().Clear();
        test::QueueKey(true, 'q');
        test::QueueText(c.text);
        PumpWindowEvents();
        ASSERT_EQ(GetInputEventQueue().GetCount(), 1);
        EXPECT_EQ(GetInputEventQueue().GetEvent(0).character, c.character);
        // The q key is never released, so the later rounds are repeats, which still queue one
        // event each.
        input->EndFrame();
    }
}

// Control keys, keypad keys and arrows send no text event here, so the pump takes the character
// from its own key table.
TEST_F(WindowEventPumpTest, KeysWithoutTextTypeTheirOwnCharacters)
{
    test::QueueKey(true, 8);
    test::QueueKey(true, 13);
    test::QueueKey(true, test::SdlKeySymbolKeypad(5));
    test::QueueKey(true, test::SdlKeySymbolUp());
    PumpWindowEvents();
    const std::vector<InputEvent> events = Queued();
    ASSERT_EQ(events.size(), 4u);
    // Backspace is a function key: its character is dropped. Return types a line feed.
    EXPECT_EQ(events[0].keyCode, 8);
    EXPECT_EQ(events[0].character, 0);
    EXPECT_NE(events[0].modifiers & InputEvent::kFunctionKey, 0u);
    EXPECT_EQ(events[1].keyCode, 13);
    EXPECT_EQ(events[1].character, 10);
    EXPECT_EQ(events[1].modifiers & InputEvent::kFunctionKey, 0u);
    // Keypad codes start at 256, so keypad 5 is 256 + 5 = 261.
    EXPECT_EQ(events[2].keyCode, 261);
    EXPECT_EQ(events[2].character, '5');
    EXPECT_EQ(events[3].keyCode, kKeyUpArrow);
    EXPECT_NE(events[3].modifiers & InputEvent::kFunctionKey, 0u);
    // The input string is filled separately from the event characters: it keeps the backspace and
    // a carriage return, where the events hold 0 and 10. Keypad 5 and the up arrow add nothing to
    // it.
    EXPECT_STREQ(input->GetInputString().c_str(), "\b\r");
}

// The function key bit is worked out from the key, the others from SDL's modifier state.
TEST_F(WindowEventPumpTest, ModifiersComeFromSdlAndFromTheKeyItself)
{
    test::QueueKey(true, test::SdlKeySymbolLeftShift(), test::SdlModifierShift());
    test::QueueKey(true, 'a', static_cast<uint16_t>(test::SdlModifierControl() | test::SdlModifierCapsLock()));
    PumpWindowEvents();
    const std::vector<InputEvent> events = Queued();
    ASSERT_EQ(events.size(), 2u);
    // Compared as a whole, so an extra bit fails as well. Shift is itself a function key here,
    // while the letter a is not.
    EXPECT_EQ(events[0].modifiers, InputEvent::kShift | InputEvent::kFunctionKey);
    EXPECT_EQ(events[1].modifiers, InputEvent::kControl | InputEvent::kCapsLock);
    EXPECT_TRUE(input->GetKey(kKeyLeftShift));
}

// The GUI queue needs each repeat, for example to keep typing, but the input manager may report
// only one press.
TEST_F(WindowEventPumpTest, RepeatsAreQueuedButPressTheKeyOnce)
{
    test::QueueKey(true, 'r');
    test::QueueKey(true, 'r');
    PumpWindowEvents();
    EXPECT_EQ(GetInputEventQueue().GetCount(), 2);
    EXPECT_TRUE(input->GetKeyDown('r'));
    input->EndFrame();
    test::QueueKey(true, 'r');
    PumpWindowEvents();
    // After the frame has ended, a repeat must not count as a new press, though the key still
    // counts as held.
    EXPECT_FALSE(input->GetKeyDown('r'));
    EXPECT_TRUE(input->GetKey('r'));
}

// While a text field has the focus, the input manager ignores the press, but the GUI event is
// still queued so that the field can use it.
TEST_F(WindowEventPumpTest, AFocusedTextFieldEatsKeyPresses)
{
    input->SetTextInputFlag(true);
    test::QueueKey(true, 'k');
    PumpWindowEvents();
    EXPECT_FALSE(input->GetKey('k'));
    EXPECT_EQ(GetInputEventQueue().GetCount(), 1);
    // Turns off the eating but leaves the text field focused, so the next press reaches the input
    // manager.
    input->SetEatKeyPressOnTextFieldFocus(false);
    test::QueueKey(true, 'k');
    PumpWindowEvents();
    EXPECT_TRUE(input->GetKey('k'));
}

TEST_F(WindowEventPumpTest, DoubleClicksNeedLessThanTwoHundredFiftyMilliseconds)
{
    // The times are given outright, so the result does not depend on how fast the test runs.
    const uint32_t t = 100000;
    test::QueueMouseButton(true, 1, 5, 5, t);
    test::QueueMouseButton(true, 1, 5, 5, t + 249);
    test::QueueMouseButton(true, 1, 5, 5, t + 1000);
    test::QueueMouseButton(true, 1, 5, 5, t + 1250);
    test::QueueMouseButton(true, 3, 5, 5, t + 1300);
    test::QueueMouseButton(true, 3, 5, 5, t + 1310);
    test::QueueMouseButton(false, 1, 5, 5, t + 1400);
    test::QueueMouseButton(false, 1, 5, 5, t + 1500);
    PumpWindowEvents();
    std::vector<int> clicks, buttons;
    for (const InputEvent& event : Queued())
    {
        clicks.push_back(event.clickCount);
        buttons.push_back(event.button);
    }
    // Left presses 249 ms apart count as a double click, 250 ms apart as two single ones. Right
    // presses stay at 1 even 10 ms apart. Releases are timed against earlier releases: the first
    // is 1 although a press came 150 ms before it, and the second, 100 ms later, is 2.
    EXPECT_EQ(clicks, (std::vector<int>{1, 2, 1, 1, 1, 1, 1, 2}));
    // SDL numbers left as 1 and right as 3, the engine as 0 and 1.
    EXPECT_EQ(buttons, (std::vector<int>{0, 0, 0, 0, 1, 1, 0, 0}));
    EXPECT_TRUE(input->GetMouseButton(1));
    EXPECT_TRUE(input->GetMouseButtonUp(0));
}

// Each wheel step counts as half a unit, and each event carries the pass's running total, not its
// own step.
TEST_F(WindowEventPumpTest, TwoWheelEventsInOnePassAccumulateHalves)
{
    test::QueueWheel(0, 1);
    test::QueueWheel(2, 1);
    test::QueueWheel(0, 0);
    PumpWindowEvents();
    const std::vector<InputEvent> events = Queued();
    // The third event moves nothing and queues nothing. The totals go from y 0.5 to x 1.0 (2 *
    // 0.5) and y 1.0.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, InputEvent::kScrollWheel);
    EXPECT_EQ(events[0].delta.y, 0.5f);
    EXPECT_EQ(events[1].delta.x, 1.0f);
    EXPECT_EQ(events[1].delta.y, 1.0f);
    EXPECT_EQ(input->GetScrollDelta().x, 1.0f);
    EXPECT_EQ(input->GetScrollDelta().y, 1.0f);
    // The next pass starts from zero.
    test::QueueWheel(0, -1);
    // No frame ended in between, so it is the pump itself that starts the total again.
    PumpWindowEvents();
    EXPECT_EQ(input->GetScrollDelta().y, -0.5f);
}

TEST_F(WindowEventPumpTest, PointerPositionsFlipToABottomLeftOrigin)
{
    // The flip needs the window's height, so this test needs a screen manager.
    MakeScreen(320, 200);
    test::QueueMouseMotion(10, 20, 4, 6);
    test::QueueMouseButton(true, 1, 10, 20, 500000);
    PumpWindowEvents();
    EXPECT_EQ(input->GetMousePosition().x, 10.0f);
    // 200 - 20 = 180. The delta changes sign for the same reason, from 6 to -6.
    EXPECT_EQ(input->GetMousePosition().y, 180.0f);
    EXPECT_EQ(input->GetMouseDelta().x, 4.0f);
    EXPECT_EQ(input->GetMouseDelta().y, -6.0f);
    const std::vector<InputEvent> events = Queued();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, InputEvent::kMouseMove);
    // Queued events keep the origin at the top left, so the same point has y 20 here and 180 in
    // the input manager.
    EXPECT_EQ(events[0].mousePosition.y, 20.0f);
    EXPECT_EQ(events[1].type, InputEvent::kMouseDown);
    EXPECT_EQ(events[1].mousePosition.x, 10.0f);
    EXPECT_EQ(events[1].mousePosition.y, 20.0f);
}

// The buttons held during a motion come with the motion event, so no press has to be queued first.
// With right and middle held together the event's button is 3.
TEST_F(WindowEventPumpTest, DraggingButtonsMakeDragEvents)
{
    test::QueueMouseMotion(3, 3, 1, 0, kSdlMouseStateRight | kSdlMouseStateMiddle);
    PumpWindowEvents();
    const std::vector<InputEvent> events = Queued();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, InputEvent::kMouseDrag);
    EXPECT_EQ(events[0].button, 3);
}

TEST_F(WindowEventPumpTest, MotionThatSumsToLessThanAPixelQueuesNothing)
{
    test::QueueMouseMotion(50, 60, 0, 0);
    PumpWindowEvents();
    EXPECT_EQ(GetInputEventQueue().GetCount(), 0);
    // The position is updated even when the motion is too small to queue an event.
    EXPECT_EQ(input->GetMousePosition().x, 50.0f);
    test::QueueMouseMotion(51, 60, 1, 0);
    test::QueueMouseMotion(50, 60, -1, 0);
    PumpWindowEvents();
    // The pass's motion is summed event by event. After the first the sum is 1 and an event is
    // queued. The second brings it back to 0, so nothing more is added and the delta ends at 0.
    EXPECT_EQ(GetInputEventQueue().GetCount(), 1);
    EXPECT_EQ(input->GetMouseDelta().x, 0.0f);
}

TEST_F(WindowEventPumpTest, WindowEventsReachTheScreenManagerAndThePlayer)
{
    // Starts with display index -1, so the index checked below must come from the move event.
    ScreenManagerLinux& screen = MakeScreen(320, 200, -1);
    test::QueueWindowEvent(kSdlWindowMoved);
    test::QueueWindowEvent(kSdlWindowResized, 400, 300);
    test::QueueWindowEvent(kSdlWindowFocusLost);
    PumpWindowEvents();
    EXPECT_EQ(screen.GetDisplayIndex(), GetWindowDisplayIndex(screen.GetWindow()));
    // The default of -7 is no display index, so a preference that was never written cannot pass.
    EXPECT_EQ(PlayerPrefs::GetInt(String("MorixSelectMonitor"), -7), screen.GetDisplayIndex());
    EXPECT_EQ(screen.GetWidth(), 400);
    EXPECT_EQ(screen.GetWindowHeight(), 300);
    EXPECT_FALSE(screen.GetAllowCursorLock());
    // Without running in the background, losing focus first tells the player and then pauses it.
    EXPECT_EQ(s_Player.calls, (std::vector<std::string>{"unfocus", "pause 1 notify"}));

    s_Player.calls.clear();
    s_Player.runInBackground = true;
    test::QueueWindowEvent(kSdlWindowFocusLost);
    test::QueueWindowEvent(kSdlWindowFocusGained);
    PumpWindowEvents();
    // When running in the background, losing focus does not pause. Gaining it always asks for the
    // running state, although the recorded state never left it.
    EXPECT_EQ(s_Player.calls, (std::vector<std::string>{"unfocus", "focus", "pause 0 notify"}));
    EXPECT_TRUE(screen.GetAllowCursorLock());

    test::QueueWindowEvent(kSdlWindowClose);
    PumpWindowEvents();
    EXPECT_TRUE(input->GetShouldQuit());
    EXPECT_TRUE(input->IsQuitRequested());
}

// With no hooks installed nothing pauses, so held keys are released directly. Otherwise a key let
// go in another window would stay down.
TEST_F(WindowEventPumpTest, WithoutAPlayerLosingFocusResetsTheInput)
{
    SetPlayerFocusHooks(nullptr);
    input->SetKeyState('w', true);
    test::QueueWindowEvent(kSdlWindowFocusLost);
    PumpWindowEvents();
    EXPECT_FALSE(input->GetKey('w'));
}

// Events are taken out of SDL's queue while paused and not kept for later.
TEST_F(WindowEventPumpTest, WhilePausedInputIsDroppedButQuitIsTaken)
{
    s_Player.pause = kPlayerPaused;
    test::QueueKey(true, 'p');
    test::QueueMouseButton(true, 1, 1, 1, 700000);
    test::QueueQuit();
    PumpWindowEvents();
    EXPECT_FALSE(input->GetKey('p'));
    EXPECT_EQ(GetInputEventQueue().GetCount(), 0);
    EXPECT_TRUE(input->GetShouldQuit());

    input->SetShouldQuit(false);
    s_Player.pause = kPlayerRunning;
    // The key pressed during the pause must not appear after resuming.
    PumpWindowEvents();
    EXPECT_FALSE(input->GetKey('p'));
}

// SDL's own signal handler turns the signal into a quit event, which the pump takes even while
// paused.
TEST_F(WindowEventPumpTest, TerminationSignalsQuitAPausedPlayer)
{
    struct sigaction current = {};
    // A null new action only reads the current handler.
    sigaction(SIGTERM, nullptr, &current);
    // With the default action, raising the signal would end the whole test run.
    if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN)
        GTEST_SKIP() << "SDL installed no handler for SIGTERM";
    s_Player.pause = kPlayerPaused;
    std::raise(SIGTERM);
    PumpWindowEvents();
    EXPECT_TRUE(input->GetShouldQuit());
}

// The queue for the GUI is filled regardless of the legacy switch, while the input manager's keys,
// position, deltas and wheel stay untouched.
TEST_F(WindowEventPumpTest, WithTheLegacyPathOffOnlyTheGUIHearsOfInput)
{
    GetWindowInputState().legacyInputEnabled = false;
    test::QueueKey(true, 'z');
    test::QueueMouseMotion(9, 9, 5, 5);
    test::QueueWheel(0, 2);
    PumpWindowEvents();
    EXPECT_EQ(GetInputEventQueue().GetCount(), 3);
    EXPECT_FALSE(input->GetKey('z'));
    EXPECT_EQ(input->GetMouseDelta().x, 0.0f);
    EXPECT_EQ(input->GetMousePosition().x, 0.0f);
    EXPECT_EQ(input->GetScrollDelta().y, 0.0f);
}

// Shared by the plain callbacks below. A test has to clear it before use.
std::vector<std::string> s_Native;
void RecordNativeMouse() { s_Native.push_back("mouse"); }
void RecordNativeKeyboard() { s_Native.push_back("keyboard"); }
void RecordNativeEvent(const SdlEvent& event) { s_Native.push_back("event " + std::to_string(event.Type())); }
void RecordControllerEvent(const SdlEvent& event) { s_Native.push_back("controller " + std::to_string(event.Type())); }
const NativeInputForwarding kNative = {&RecordNativeMouse, &RecordNativeKeyboard, &RecordNativeEvent, &RecordControllerEvent, nullptr};

TEST_F(WindowEventPumpTest, TheNativePathHearsEventsAfterTheLegacyPathWhenOn)
{
    s_Native.clear();
    SetNativeInputForwarding(&kNative);
    test::QueueKey(true, 'n');
    PumpWindowEvents();
    // The callbacks are installed but the native path is still off, so nothing may be forwarded.
    EXPECT_TRUE(s_Native.empty());

    test::MadeManagers made;
    PlayerSettings& settings = *made.InstallPlayerSettings();
    settings.enableNativePlatformBackendsForNewInputSystem = true;
    // Carries the setting over into the pump's state. Changing the setting alone has no effect on
    // the pump.
    InitializeInputBackends();
    test::QueueKey(false, 'n');
    test::QueueText("t");
    PumpWindowEvents();
    // Removed before the checks, so the callbacks are gone even when one fails.
    SetNativeInputForwarding(nullptr);
    // Mouse and keyboard are reported once for the pass, ahead of the events. 769 and 771 are
    // SDL's key up and text input types. The text has no key press to go with, yet it is
    // forwarded.
    EXPECT_EQ(s_Native, (std::vector<std::string>{"mouse", "keyboard", "event 769", "event 771"}));
    EXPECT_TRUE(input->GetKeyUp('n'));
}

TEST_F(WindowEventPumpTest, TheOldInputSystemCanBeSwitchedOff)
{
    test::MadeManagers made;
    PlayerSettings& settings = *made.InstallPlayerSettings();
    settings.disableOldInputManagerSupport = true;
    // Capture starts before the backends are set up, because that is when the line is printed.
    test::ConsoleLineCapture console;
    InitializeInputBackends();
    EXPECT_FALSE(GetWindowInputState().legacyInputEnabled);
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"Disable old input system\n"}));
}

// Follows one pad through its life: added, opened, pressed, released and removed. Each step is
// queued by the virtual device and takes effect at the next pass.
TEST_F(WindowEventPumpTest, AVirtualControllerFromAddedToRemoved)
{
    test::VirtualController pad;
    ASSERT_GE(pad.DeviceIndex(), 0);
    PumpWindowEvents();
    dynamic_array<String> names;
    GetJoystickNames(names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(IsJoystickPreconfigured(names[0].c_str()));
    EXPECT_FALSE(IsJoystickPreconfigured("another pad"));
    NamedJoystickRegistry registry;
    // The connected pad already has index 0, so the first named joystick gets 1.
    EXPECT_EQ(registry.GetOrAdd("Named"), 1);

    // The engine's joystick numbers are one above SDL's instance ids, which start at 0.
    const int joystick = pad.InstanceId() + 1;
    ASSERT_TRUE(pad.Open());

    pad.SetButton(kSdlButtonA, true);
    pad.SetAxis(0, 32767);
    pad.SetAxis(5, 32767);
    PumpWindowEvents();
    EXPECT_TRUE(input->GetKeyDown(JoystickButtonKeyCode(joystick, 0)));
    // A pad button sets two keys: the one for its own joystick and the one shared by every
    // joystick.
    EXPECT_TRUE(input->GetKeyDown(kKeyJoystickButton0));
    // The largest axis value, 32767, is scaled to 1.0.
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(joystick, 0), 1.0f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(joystick, 5), 1.0f);

    pad.SetButton(kSdlButtonA, false);
    pad.SetButton(kSdlButtonStart, true);
    pad.SetButton(kSdlButtonDpadUp, true);
    pad.SetButton(kSdlButtonDpadLeft, true);
    PumpWindowEvents();
    EXPECT_TRUE(input->GetKeyUp(kKeyJoystickButton0));
    // Start is button 6 in SDL and button 7 for the engine.
    EXPECT_TRUE(input->GetKey(JoystickButtonKeyCode(joystick, 7)));
    // The D-pad is reported as two axes: up is -1 on axis 7 and left is -1 on axis 6.
    EXPECT_EQ(input->GetJoystickAxis(joystick, 7), -1.0f);
    EXPECT_EQ(input->GetJoystickAxis(joystick, 6), -1.0f);

    // The D-pad changes no key; release sets its axes to 0.
    input->EndFrame();
    pad.SetButton(kSdlButtonDpadUp, false);
    pad.SetButton(kSdlButtonDpadLeft, false);
    pad.SetButton(kSdlButtonDpadDown, true);
    PumpWindowEvents();
    EXPECT_FALSE(input->GetAnyKeyDown());
    // Up was released and down pressed within the same pass, so the axis goes from -1 through 0 to
    // 1. Left was only released and ends at 0.
    EXPECT_EQ(input->GetJoystickAxis(joystick, 7), 1.0f);
    EXPECT_EQ(input->GetJoystickAxis(joystick, 6), 0.0f);

    // Buttons SDL 2.0.5 never sent press nothing.
    input->EndFrame();
    // Number 15 lies just past the D-pad. Its table entry is 0, so without a check it would press
    // button 0.
    pad.SetButton(15, true);
    PumpWindowEvents();
    EXPECT_FALSE(input->GetAnyKeyDown());

    pad.Detach();
    PumpWindowEvents();
    GetJoystickNames(names);
    EXPECT_TRUE(names.empty());
}

TEST(WindowEventPumpNames, ControllerElementsAndBindings)
{
    // Indexed by SDL's button number. Entries 11 to 15 give 0, the same as the first button, so
    // the D-pad must be sorted out with IsDirectionPadButton before this lookup.
    const int buttons[] = {0, 1, 2, 3, 6, 8, 7, 9, 10, 4, 5, 0, 0, 0, 0, 0};
    for (int button = 0; button < 16; ++button)
        EXPECT_EQ(ControllerButtonToJoystickButton(button), buttons[button]) << button;
    // The triggers are SDL's axes 4 and 5 and become 2 and 5, which moves the right stick to 3 and
    // 4.
    const int axes[] = {0, 1, 3, 4, 2, 5};
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_EQ(ControllerAxisToJoystickAxis(axis), axes[axis]) << axis;
    // This lookup also takes the D-pad's button numbers: up and down share axis 7, left and right
    // share axis 6. Other numbers, such as 6, give 0.
    EXPECT_EQ(ControllerAxisToJoystickAxis(11), 7);
    EXPECT_EQ(ControllerAxisToJoystickAxis(12), 7);
    EXPECT_EQ(ControllerAxisToJoystickAxis(13), 6);
    EXPECT_EQ(ControllerAxisToJoystickAxis(14), 6);
    EXPECT_EQ(ControllerAxisToJoystickAxis(6), 0);
    // Checks both ends of the range, 11 to 14, and the numbers just outside it.
    EXPECT_TRUE(IsDirectionPadButton(11));
    EXPECT_TRUE(IsDirectionPadButton(14));
    EXPECT_FALSE(IsDirectionPadButton(10));
    EXPECT_FALSE(IsDirectionPadButton(15));
    EXPECT_STREQ(FormatJoystickAxisText(2, 7).c_str(), "joystick 2 axis 7");
    EXPECT_STREQ(BindingText(323).c_str(), "Left Mouse");
    EXPECT_STREQ(BindingText(324).c_str(), "Right Mouse");
    EXPECT_STREQ(BindingText(325).c_str(), "Middle Mouse");
    // Only the first three mouse buttons have names. Later ones are counted from zero: 326 - 323 =
    // 3.
    EXPECT_STREQ(BindingText(326).c_str(), "mouse 3");
    EXPECT_STREQ(BindingText(32).c_str(), "space");
    EXPECT_TRUE(IsMousePresent());
    EXPECT_EQ(GetTouchCount(), 0);
    EXPECT_EQ(GetAcceleration().x, 0.0f);
    EXPECT_FALSE(IsMultiTouchEnabled());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
