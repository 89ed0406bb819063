/*
 * Checks the per-display GUI states, the stack that selects the current one, and the records that
 * hand data to a state or take it back. The states live as long as the module, so the tests share
 * them: they mostly work on different displays, and several put back what they changed. Each push
 * of a display needs its pop, because code outside a dispatch is expected to find the stack empty
 * and read display 0. Likewise BeginOnGUI sets up a pass and EndOnGUI drops what belonged to it,
 * while keyboard data moves between its record and a state through load and save.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Foundation/Strings/UTF16String.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/UserInput/InputEvent.h"
#include "Modules/IMGUI/Controls/GUIWindows.h"
#include "Modules/IMGUI/Dispatch/GUIManager.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/IMGUI/State/GUIKeyboardState.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Player/PlayerModules.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(GUIStateModule, StartsWithThePlayerAndMakesEightStatesInOrder)
{
    const ModuleRegistrationTable& modules = GetPlayerModuleTable();
    // The table is searched for the address of the register function, so the module counts as
    // present only if the player really starts it.
    EXPECT_NE(std::find(modules.functions, modules.functions + modules.count, &RegisterIMGUIModule), modules.functions + modules.count);
    ASSERT_NE(GetGUIManager(), nullptr);
    EXPECT_EQ(GetIMGUIInterface(), &GetIMGUIModuleInterface());
    for (int display = 0; display < kGUIDisplayCount; ++display)
    {
        GUIState& state = GetGUIState(display);
        EXPECT_EQ(state.displayIndex, display);
        ASSERT_NE(state.event, nullptr);
        EXPECT_EQ(state.sharedState, &GetSharedGUIState());
    }
    // No test dispatches to display 3: its own record is as made, type 11. (The others may
    // use the scripts' master event by now.)
    EXPECT_EQ(GetGUIState(3).ownsEvent, 1);
    EXPECT_EQ(GetGUIState(3).event->displayIndex, 3);
    EXPECT_EQ(GetGUIState(3).event->type, InputEvent::kIgnore);
}

TEST(GUIState, OutsideADispatchScriptsSeeDisplayZero)
{
    // A display left on the stack by an earlier test would make every check below read the wrong
    // state, so the test stops here in that case.
    ASSERT_EQ(GetGUIDisplayStackSize(), 0);
    EXPECT_EQ(&GetCurrentGUIState(), &GetGUIState(0));
    ASSERT_TRUE(PushGUIDisplay(3));
    EXPECT_EQ(&GetCurrentGUIState(), &GetGUIState(3));
    EXPECT_EQ(PopGUIDisplay(), 3);
    EXPECT_EQ(&GetCurrentGUIState(), &GetGUIState(0));
    // Popping an empty stack answers -1 and changes nothing, which tells it apart from popping
    // display 0.
    EXPECT_EQ(PopGUIDisplay(), -1);
}

// Indices come from events that scripts can set: out-of-range ones read display 0's state.
TEST(GUIState, DisplayIndicesOutsideTheTableReadDisplayZero)
{
    // -1 and 8 lie directly outside the table on either side; the large values would reach far out
    // of it if they were ever used as an index.
    for (int display : {-1, 8, 9, 1000, -2147483647})
    {
        EXPECT_EQ(&GetGUIState(display), &GetGUIState(0)) << display;
        // The push succeeds even for a bad index and counts as display 0, so the caller owes a pop
        // as usual.
        ASSERT_TRUE(PushGUIDisplay(display));
        EXPECT_EQ(GetCurrentGUIDisplay(), 0);
        PopGUIDisplay();
    }
}

TEST(GUIState, TheDisplayStackRefusesThe129thPushWithOneError)
{
    for (int i = 0; i < kGUIDisplayStackDepth; ++i)
        ASSERT_TRUE(PushGUIDisplay(i % kGUIDisplayCount));
    {
        test::LogCapture log;
        // The refused value is 5, while the last accepted one, with 128 places and 8 displays, is
        // 127 % 8 = 7. The check of the current display below therefore shows that the refused
        // push did not overwrite the top.
        EXPECT_FALSE(PushGUIDisplay(5));
        EXPECT_EQ(log.Records().size(), 1u);
    }
    EXPECT_EQ(GetGUIDisplayStackSize(), kGUIDisplayStackDepth);
    EXPECT_EQ(GetCurrentGUIDisplay(), (kGUIDisplayStackDepth - 1) % kGUIDisplayCount);
    // A refused push owes no pop, so the loop goes by the stack's size and not by the number of
    // attempts.
    while (GetGUIDisplayStackSize() > 0)
        PopGUIDisplay();
}

TEST(GUIState, EachOnGUIStartsWhiteEnabledUnchangedAtDepthOneAndEndsWithoutItsTooltips)
{
    GUIState& state = GetGUIState(2);
    // Every field gets a value that differs from its reset value, so that the checks after the
    // second BeginOnGUI cannot pass by accident.
    ObjectGUIState list;
    list.tabState = 3;
    list.readPosition = 5;
    list.hasKeyboardFocus = 1;
    list.nextFocusable = 7;
    state.BeginOnGUI(list);
    EXPECT_EQ(state.depth, 1);
    state.color = ColorRGBA(0.5f, 0.0f, 0.0f, 1.0f);
    state.enabled = 0;
    state.changed = 1;
    state.depth = -4;
    state.keyboardControl = 42;
    state.SetMouseTooltip(UTF16String("tip", kMemUTF16String));
    state.SetKeyboardTooltip(UTF16String("key", kMemUTF16String));
    state.SetNextControlName("pending");
    state.EndOnGUI();
    // The end drops whatever belongs to one pass, including a control name that was set but not
    // used. The pointer to the list must go too, as the list belongs to the caller and may not
    // outlive the pass.
    EXPECT_EQ(state.mouseTooltip, nullptr);
    EXPECT_EQ(state.keyboardTooltip, nullptr);
    EXPECT_EQ(state.nextControlName, nullptr);
    EXPECT_EQ(state.objectGUIState, nullptr);
    EXPECT_EQ(state.onGUINesting, 0);
    // The end leaves colours, changed and keyboard control alone.
    EXPECT_EQ(state.color.r, 0.5f);
    EXPECT_EQ(state.changed, 1);
    EXPECT_EQ(state.keyboardControl, 42);

    // The second begin does the resetting, which is why the red of 0.5 and the changed flag were
    // still there after the end.
    state.BeginOnGUI(list);
    EXPECT_EQ(state.color.r, 1.0f);
    EXPECT_EQ(state.color.g, 1.0f);
    EXPECT_EQ(state.backgroundColor.b, 1.0f);
    EXPECT_EQ(state.contentColor.a, 1.0f);
    EXPECT_EQ(state.enabled, 1);
    EXPECT_EQ(state.changed, 0);
    EXPECT_EQ(state.depth, 1);
    EXPECT_EQ(state.objectGUIState, &list);
    EXPECT_EQ(state.onGUINesting, 1);
    EXPECT_EQ(list.tabState, 1);
    EXPECT_EQ(list.readPosition, 0);
    EXPECT_EQ(list.hasKeyboardFocus, 0);
    EXPECT_EQ(list.nextFocusable, -1);
    state.EndOnGUI();
    // Display 2's state outlives this test, so the values that EndOnGUI keeps are put back by
    // hand.
    state.keyboardControl = 0;
    state.color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    state.changed = 0;
}

TEST(GUIState, PermanentControlIDsIncreaseAcrossDisplays)
{
    const int32_t first = GetPermanentControlID();
    PushGUIDisplay(1);
    // Both IDs come from one counter. With a counter for each display, the second would not have
    // to follow the first.
    const int32_t second = GetPermanentControlID();
    PopGUIDisplay();
    EXPECT_EQ(second, first + 1);
    EXPECT_GE(first, 1);
}

TEST(GUIState, SetEventCopiesTheRecordAndItsCommandName)
{
    GUIState& state = GetGUIState(4);
    InputEvent source(4);
    source.type = InputEvent::kKeyDown;
    source.character = 'q';
    source.SetCommandName("Copy");
    state.SetEvent(source);
    // Changing the source after the copy shows that the state holds its own command name and not a
    // pointer to the source's text.
    source.SetCommandName("Paste");
    EXPECT_EQ(state.event->type, InputEvent::kKeyDown);
    EXPECT_EQ(state.event->character, 'q');
    EXPECT_STREQ(state.event->GetCommandName(), "Copy");
}

// The outside record is used from then on and never freed by the state (ASan checks both).
TEST(GUIState, AnInstalledOutsideEventIsUsedAndNotFreed)
{
    GUIState& state = GetGUIState(6);
    InputEvent* outside = new InputEvent(6);
    state.SetEventPointer(outside);
    EXPECT_EQ(state.event, outside);
    EXPECT_EQ(state.ownsEvent, 0);
    InputEvent* another = new InputEvent(6);
    // Installing a second record must leave the first one alive, and reading its type afterwards
    // proves that it is.
    state.SetEventPointer(another);
    EXPECT_EQ(outside->type, InputEvent::kIgnore);
    delete outside;
    // The state lets go of the record before it is deleted, so it never points at freed memory.
    state.SetEventPointer(nullptr);
    delete another;
    // Back to a record of the state's own, so later tests dispatch to display 6.
    state.event = new (MORIX_MALLOC(kMemEditorGui, sizeof(InputEvent))) InputEvent(6);
    // Installing an outside record set this to 0. It has to return to 1 together with the new
    // record, or the state would not treat that record as its own.
    state.ownsEvent = 1;
}

TEST(GUIKeyboardState, ExactlyOneOwnerHoldsTheNamedControlsAndTheWindowState)
{
    GUIState& state = GetGUIState(5);
    GUIKeyboardState keyboard;
    keyboard.keyboardControl = 17;
    keyboard.showKeyboardControl = 0;
    keyboard.namedControls = MORIX_NEW(GUINamedControls, kMemEditorGui);
    keyboard.windowState = MORIX_NEW(GUIWindowState, kMemEditorGui);
    // The addresses are kept to show that the objects themselves move from one holder to the other
    // and are not copied.
    GUINamedControls* named = keyboard.namedControls;
    GUIWindowState* windows = keyboard.windowState;

    keyboard.LoadIntoState(state);
    EXPECT_EQ(state.keyboardControl, 17);
    EXPECT_EQ(state.showKeyboardControl, 0);
    EXPECT_EQ(state.namedControls, named);
    EXPECT_EQ(state.windowState, windows);
    EXPECT_EQ(keyboard.windowState, nullptr);

    state.keyboardControl = 23;
    state.showKeyboardControl = 1;
    // Saving carries the values changed in the meantime back and empties the state's pointers, so
    // Destroy below frees each object once.
    keyboard.SaveFromState(state);
    EXPECT_EQ(keyboard.keyboardControl, 23);
    EXPECT_EQ(keyboard.showKeyboardControl, 1);
    EXPECT_EQ(keyboard.namedControls, named);
    EXPECT_EQ(keyboard.windowState, windows);
    EXPECT_EQ(state.namedControls, nullptr);
    EXPECT_EQ(state.windowState, nullptr);
    keyboard.EndEvent();
    keyboard.Destroy();
    EXPECT_EQ(keyboard.namedControls, nullptr);
    EXPECT_EQ(keyboard.windowState, nullptr);
    state.keyboardControl = 0;
}

TEST(GUINamedControls, KeepsByteOrderAndOneNamePerControl)
{
    GUINamedControls named;
    named.Bind("beta", 3, -1);
    named.Bind("alpha", 4, -1);
    named.Bind("al", 5, 2);
    // Control 3 already has the name "beta". Binding "gamma" to it replaces that name, so four
    // calls leave three entries. "al" sorts before "alpha" because a prefix comes first.
    named.Bind("gamma", 3, -1);
    ASSERT_EQ(named.entries.size(), 3u);
    EXPECT_STREQ(named.entries[0].name.c_str(), "al");
    EXPECT_STREQ(named.entries[1].name.c_str(), "alpha");
    EXPECT_STREQ(named.entries[2].name.c_str(), "gamma");
    EXPECT_EQ(named.Find("beta"), nullptr);
    ASSERT_NE(named.Find("al"), nullptr);
    EXPECT_EQ(named.Find("al")->windowID, 2);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
