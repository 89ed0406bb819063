/*
 * Checks the thin layer over SDL: key translation, event accessors, window creation, cursors,
 * displays and the environment tests that choose a video driver. Key and text cases build records
 * in memory or queue them and poll them back, while window, cursor and display cases ask the
 * running SDL video driver. SDL therefore has to be started before these tests run. The event
 * queue and the cursor state belong to the whole process, so queue tests drain it first and cursor
 * tests compare with the state they find. Several expectations depend on whether the driver is
 * X11.
 */
#include "Runtime/Platform/Linux/SdlWrappers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "Foundation/Time/Clocks.h"
#include "Runtime/Platform/Linux/Tests/Fixtures/WindowLayerTestSupport.h"
#include "Runtime/UserInput/KeyCodes.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/ScopedEnvironment.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One key symbol with the code each of two separate tables gives it. Both codes are kept because
// the tables disagree on some keys.
struct KeyCase
{
    const char* what;
    // SDL's key symbol: the character itself for printing keys, or a value with bit 30 set for
    // keys that have no character, as in the last row of the table.
    int32_t symbol;
    int windowLayerCode; // SdlEvent::KeyCode
    int pumpCode;        // SdlKeyToKeyCode
};

// Pins both tables row by row, including the rows where they differ, so a change that makes one
// table agree with the other fails here.
TEST(SdlKeyMaps, BothTablesAsWritten)
{
    // Upper-case Q (81) folds to the same code as q (113). Scroll lock gives 302 in one table and
    // 203 in the other, keypad period 266 and 267. Symbols found in neither table, such as 12,
    // give 0.
    const KeyCase cases[] = {
        {"upper-case Q", 81, 113, 113},
        {"q", 'q', 113, 113},
        {"backspace", 8, 8, 8},
        {"tab", 9, 9, 9},
        {"return", 13, 13, 13},
        {"escape", 27, 27, 27},
        {"delete", 127, 127, 127},
        {"code 28", 28, 28, 28},
        {"code 12 (not in the table)", 12, 0, 0},
        {"scroll lock", test::SdlKeySymbolScrollLock(), 302, 203},
        {"keypad period", test::SdlKeySymbolKeypadPeriod(), 266, 267},
        {"keypad 0", test::SdlKeySymbolKeypad(0), 256, 256},
        {"keypad 1", test::SdlKeySymbolKeypad(1), 257, 257},
        {"keypad 9", test::SdlKeySymbolKeypad(9), 265, 265},
        {"keypad enter", test::SdlKeySymbolKeypadEnter(), 271, 271},
        {"F1", test::SdlKeySymbolF(1), 282, 282},
        {"F12", test::SdlKeySymbolF(12), 293, 293},
        {"F13", test::SdlKeySymbolF(13), 294, 294},
        {"F15", test::SdlKeySymbolF(15), 296, 296},
        {"up", test::SdlKeySymbolUp(), 273, 273},
        {"left shift", test::SdlKeySymbolLeftShift(), 304, 304},
        {"unknown", 0x40000000 | 0x1FF, 0, 0},
    };
    for (const KeyCase& c : cases)
    {
        // Names the row in the failure message, since the numbers alone do not tell which key
        // failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::MakeKeyRecord(true, c.symbol).KeyCode(), c.windowLayerCode);
        EXPECT_EQ(SdlKeyToKeyCode(c.symbol), c.pumpCode);
    }
}

// Keypad keys have symbols outside the character range, so each needs its own entry to type
// something. Here both character lookups have to agree, unlike the key code tables.
TEST(SdlKeyMaps, KeypadKeysTypeTheirCharacters)
{
    // Keypad enter types a line feed (10), not the 13 that is the return key's code. Tab and
    // letters pass through unchanged.
    const std::pair<int32_t, int> cases[] = {{test::SdlKeySymbolKeypad(5), '5'},
                                             {test::SdlKeySymbolKeypad(0), '0'},
                                             {test::SdlKeySymbolKeypadEnter(), 10},
                                             {test::SdlKeySymbolKeypadPeriod(), '.'},
                                             {9, 9},
                                             {'a', 'a'}};
    for (const auto& [symbol, character] : cases)
    {
        EXPECT_EQ(test::MakeKeyRecord(true, symbol).KeypadCharacter(), character) << symbol;
        EXPECT_EQ(SdlKeyToCharacter(symbol), character) << symbol;
    }
    // Other keys follow their own table.
    EXPECT_EQ(test::MakeKeyRecord(true, test::SdlKeySymbolScrollLock()).KeypadCharacter(), 302);
    // The fallback is each path's own key code, so scroll lock answers 302 through the event and
    // 203 through the free function, as in the key code test.
    EXPECT_EQ(SdlKeyToCharacter(test::SdlKeySymbolScrollLock()), 203);
}

// Each modifier is set alone and has to turn on exactly one accessor, which catches a test that
// reads a neighbour's bit.
TEST(SdlEventRecord, ModifierTestsReadTheirBits)
{
    struct Case
    {
        uint16_t modifiers;
        bool control, shift, caps, alt, command;
    };
    // The last row sets two bits together, so an accessor that compares the whole mask for
    // equality instead of testing its own bit fails.
    const Case cases[] = {
        {0, false, false, false, false, false},
        {test::SdlModifierShift(), false, true, false, false, false},
        {test::SdlModifierControl(), true, false, false, false, false},
        {test::SdlModifierAlt(), false, false, false, true, false},
        {test::SdlModifierCommand(), false, false, false, false, true},
        {test::SdlModifierCapsLock(), false, false, true, false, false},
        {static_cast<uint16_t>(test::SdlModifierShift() | test::SdlModifierControl()), true, true, false, false, false},
    };
    for (const Case& c : cases)
    {
        const SdlEvent event = test::MakeKeyRecord(true, 'a', c.modifiers);
        EXPECT_EQ(event.IsControl(), c.control) << c.modifiers;
        EXPECT_EQ(event.IsShift(), c.shift) << c.modifiers;
        EXPECT_EQ(event.IsCapsLock(), c.caps) << c.modifiers;
        EXPECT_EQ(event.IsAlt(), c.alt) << c.modifiers;
        EXPECT_EQ(event.IsCommand(), c.command) << c.modifiers;
    }
}

// The accessors read different members of one event record, so each is tried on a record of the
// kind it belongs to.
TEST(SdlEventRecord, AccessorsReadTheirFields)
{
    // Width and height differ so that swapped data fields are noticed.
    const SdlEvent window = test::MakeWindowRecord(kSdlWindowResized, 800, 600);
    EXPECT_EQ(window.Type(), kSdlWindowEvent);
    EXPECT_EQ(window.WindowEventKind(), kSdlWindowResized);
    int32_t width = 0, height = 0;
    window.WindowEventData(width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    // Two-byte UTF-8 characters at both ends show that the text comes back byte for byte.
    const SdlEvent text = test::MakeTextRecord("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(text.Type(), kSdlTextInput);
    EXPECT_STREQ(text.Text(), "\xC3\xA9t\xC3\xA9");
    const SdlEvent key = test::MakeKeyRecord(false, 'x', 0, 1234);
    EXPECT_EQ(key.Type(), kSdlKeyUp);
    EXPECT_EQ(key.Timestamp(), 1234u);
    EXPECT_EQ(key.KeySymbol(), 'x');
}

// Event timestamps count SDL's milliseconds, while the engine counts seconds since launch. The
// conversion has to line up the two starting points as well as the units.
TEST(SdlEventRecord, EventTimesLandOnTheEngineClock)
{
    test::DrainSdlEvents();
    test::QueueKey(true, 'a');
    SdlEvent event;
    ASSERT_TRUE(PollWindowEvent(event));
    const double now = SecondsSinceLaunch();
    EXPECT_NEAR(EventTimeToSeconds(event.Timestamp()), now, 0.05);
    // A stamp 500 ms older has to land 0.5 s earlier, which shows the scale is right and not just
    // the offset. The tolerance of 0.05 s covers the time between queueing and reading the clock.
    EXPECT_NEAR(EventTimeToSeconds(event.Timestamp() - 500), now - 0.5, 0.05);
}

// Text can be taken from behind other events: the key press queued before it stays in the queue
// and is polled afterwards. The pump needs this to join a key press with the text it produced.
TEST(SdlEvents, TextIsTakenOnlyWhenItIsQueued)
{
    test::DrainSdlEvents();
    SdlEvent event;
    EXPECT_FALSE(TakeTextInputEvent(event));
    test::QueueKey(true, 'a');
    test::QueueText("a");
    ASSERT_TRUE(TakeTextInputEvent(event));
    EXPECT_STREQ(event.Text(), "a");
    ASSERT_TRUE(PollWindowEvent(event));
    EXPECT_EQ(event.Type(), kSdlKeyDown);
    // Taking the text also removed it, so after the key nothing is left to poll.
    EXPECT_FALSE(PollWindowEvent(event));
}

// The last argument of CreateMainWindow decides whether the given position counts. Without it the
// 0, 0 passed here is ignored and the window is centred on display 0.
TEST(SdlWindows, MainWindowIsCentredUnlessPlaced)
{
    SDL_Window* centred = CreateMainWindow("centred", nullptr, 0, 0, 320, 200, false, false);
    ASSERT_NE(centred, nullptr);
    int displayX = 0, displayY = 0, displayWidth = 0, displayHeight = 0;
    ASSERT_TRUE(GetDisplayBounds(0, displayX, displayY, displayWidth, displayHeight));
    int x = -1, y = -1;
    GetWindowPosition(centred, x, y);
    // On a 1920 by 1080 display at the origin this gives x = (1920 - 320) / 2 = 800 and y = (1080
    // - 200) / 2 = 440.
    EXPECT_EQ(x, displayX + (displayWidth - 320) / 2);
    EXPECT_EQ(y, displayY + (displayHeight - 200) / 2);
    DestroyWindow(centred);

    // An x of 0 is deliberate: with placement requested, zero is a real coordinate and must not be
    // read as unset.
    SDL_Window* placed = CreateMainWindow("placed", nullptr, 0, 10, 320, 200, false, true);
    ASSERT_NE(placed, nullptr);
    GetWindowPosition(placed, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 10);
    int width = 0, height = 0;
    GetWindowSize(placed, width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    DestroyWindow(placed);
}

// An icon that cannot be loaded must not stop the window from being created.
TEST(SdlWindows, MissingIconLeavesTheWindowWithoutOne)
{
    SDL_Window* window = CreateMainWindow("no icon", "/nonexistent/MorixPlayer.png", 0, 0, 64, 64, false, false);
    EXPECT_NE(window, nullptr);
    DestroyWindow(window);
}

TEST(SdlWindows, SystemWindowInfoNamesTheX11Window)
{
    MORIX_REQUIRE_X11();
    SDL_Window* window = CreateMainWindow("info", nullptr, 0, 0, 64, 64, false, false);
    ASSERT_NE(window, nullptr);
    const SystemWindowInfo info = GetSystemWindowInfo(window);
    EXPECT_EQ(info.kind, kSystemWindowX11);
    EXPECT_NE(info.display, nullptr);
    EXPECT_NE(info.surface, 0u);
    EXPECT_EQ(info.waylandSurface, nullptr);
    DestroyWindow(window);
}

// Drivers other than X11 get an all-zero answer and exactly one console line.
TEST(SdlWindows, SystemWindowInfoOfAnotherDriverIsZeroWithALine)
{
    if (test::IsX11Driver())
        GTEST_SKIP() << "the X11 driver has system window information";
    SDL_Window* window = CreateMainWindow("info", nullptr, 0, 0, 64, 64, false, false);
    ASSERT_NE(window, nullptr);
    // Capturing starts after the window exists, so only lines printed by the query are counted.
    test::ConsoleLineCapture console;
    const SystemWindowInfo info = GetSystemWindowInfo(window);
    EXPECT_EQ(info.kind, kSystemWindowNone);
    EXPECT_EQ(info.display, nullptr);
    EXPECT_EQ(info.surface, 0u);
    const std::vector<std::string> lines = console.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests for a prefix. Either message is accepted, because the driver in
    // use decides whether SDL refuses the query or answers with another kind of window.
    EXPECT_TRUE(lines[0].rfind("Error getting system window info: ", 0) == 0 || lines[0].rfind("Unsupported backend ", 0) == 0) << lines[0];
    DestroyWindow(window);
}

TEST(SdlControllers, MappingsFailOnlyWhenSdlRefusesThem)
{
    EXPECT_TRUE(AddGameControllerMapping("03000000de2800000112000001000000,Test Pad,a:b0,b:b1,platform:Linux,"));
    // The same controller identifier with a and b swapped updates the first mapping. SDL answers 1
    // for an added mapping and 0 for an updated one, and both count as success.
    EXPECT_TRUE(AddGameControllerMapping("03000000de2800000112000001000000,Test Pad,a:b1,b:b0,platform:Linux,"));
    EXPECT_FALSE(AddGameControllerMapping("not a mapping"));
}

// The repeated values in the sequence cover calls that change nothing: hiding a cursor that is
// already hidden still answers true.
TEST(SdlCursors, CursorVisibilityAnswersTrueWhenSdlAnswersZero)
{
    // SDL answers the state before the change, so the answer is true exactly when the cursor
    // was hidden.
    for (bool visible : {true, false, false, true, true})
    {
        // Passing -1 asks SDL for the state without changing it. The state is read before each
        // change because earlier code may have left the cursor either way.
        const bool wasHidden = QueryCursorState(-1) == 0;
        EXPECT_EQ(SetCursorVisible(visible), wasHidden) << visible;
        EXPECT_EQ(QueryCursorState(-1), visible ? 1 : 0);
    }
}

TEST(SdlCursors, ColorCursorsAreCounted)
{
    uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x00000000u};
    // A row is 8 bytes: 2 pixels of 4 bytes each. The masks put red in the lowest byte and alpha
    // in the highest, so 0xFF0000FF is opaque red and the last pixel is fully transparent.
    SDL_Surface* surface = CreateSurfaceFromPixels(pixels, 2, 2, 32, 8, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    ASSERT_NE(surface, nullptr);
    // The counter runs for the whole process, so the test compares with its value beforehand
    // instead of with zero.
    const int before = GetColorCursorCreationCount();
    SDL_Cursor* cursor = CreateColorCursor(surface, 1, 1);
    EXPECT_EQ(GetColorCursorCreationCount(), before + 1);
    FreeSurface(surface);
    FreeCursor(cursor);
}

TEST(SdlDisplays, DesktopModeAndBoundsOfDisplayZeroOffscreenAndOnX11)
{
    EXPECT_GE(SdlDisplayCount(), 1);
    // The refresh rate starts at -1 so that the 0 expected below must have been written by the
    // call.
    int width = 0, height = 0, refresh = -1;
    ASSERT_TRUE(GetDesktopDisplayMode(0, width, height, refresh));
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    // Neither the offscreen driver nor Xvfb reports a refresh rate.
    EXPECT_EQ(refresh, 0);
    if (test::IsX11Driver())
    {
        EXPECT_EQ(width, 1920);
        EXPECT_EQ(height, 1080);
    }
    // Starting from 1 shows that the zeros below were written.
    int x = 1, y = 1;
    EXPECT_TRUE(GetDisplayOrigin(0, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(GetDesktopDisplayMode(99, width, height, refresh));
}
// What the environment names decides the drivers the player lets SDL try: an empty variable
// names no display.
TEST(SdlDisplays, TheEnvironmentNamesAnXOrAWaylandDisplay)
{
    // An empty optional removes the variable and an empty string sets it to nothing. Both have to
    // count as no display.
    struct Case
    {
        std::optional<std::string> display, wayland;
        bool displayServer, waylandDisplay;
    };
    // A Wayland display alone already counts as a display server, but an X display never counts as
    // Wayland. An empty DISPLAY does not hide a named Wayland display.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, false},
        {"", "", false, false},
        {":99", std::nullopt, true, false},
        {":0", "", true, false},
        {std::nullopt, "wayland-0", true, true},
        {"", "wayland-1", true, true},
        {":0", "wayland-0", true, true},
    };
    for (const Case& c : cases)
    {
        test::ScopedEnvironment environment({{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", c.wayland}});
        SCOPED_TRACE(c.display.value_or("(unset)") + " / " + c.wayland.value_or("(unset)"));
        EXPECT_EQ(HasDisplayServer(), c.displayServer);
        EXPECT_EQ(HasWaylandDisplay(), c.waylandDisplay);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
