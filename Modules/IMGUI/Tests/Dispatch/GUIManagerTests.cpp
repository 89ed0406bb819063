// The dispatch of queued events and repaints to behaviours with OnGUI. The behaviours here are
// script components whose GUI call records what it sees and acts as a script would (use the
// event, set its depth, take control IDs); the call runs inside the state's OnGUI begin and end
// as the module's own call does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/UserInput/InputEventQueue.h"
#include "Modules/IMGUI/Controls/GUIControls.h"
#include "Modules/IMGUI/Controls/ObjectGUIState.h"
#include "Modules/IMGUI/Dispatch/GUIManager.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/GUIState.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One DoGUI call as it looked on entry. The type is copied before the body runs, so a behaviour
// that uses a mouse down is still listed under kMouseDown and not under kUsed.
struct Call
{
    std::string name;
    int64_t type;
    int32_t layoutType;
    int32_t display;
};
// Shared by all recording behaviours, so its order is the call order across them. A test that
// dispatches twice clears it in between when it wants to look at the second dispatch alone.
std::vector<Call> s_Calls;

// Stands in for a script with OnGUI. The test sets depth and body after joining, and both act in
// the layout pass as well as in the event's own pass.
class RecordingBehaviour : public MonoBehaviour
{
public:
    explicit RecordingBehaviour(std::string name) : MonoBehaviour(kMemMono), m_Name(std::move(name)) {}

    // Brackets the body as a real OnGUI call would be: clip state first, then the GUI state,
    // closed in reverse order. The answer tells the caller whether the event was used.
    int32_t DoGUI(int32_t layoutType, int32_t, int32_t display) override
    {
        GUIState& state = GetGUIState(display);
        InputEvent& event = *state.event;
        s_Calls.push_back({m_Name, static_cast<int64_t>(event.type), layoutType, display});
        state.clipState.BeginOnGUI(event);
        state.BeginOnGUI(GetOrCreateGUILayoutCache());
        // This is how the depth reaches the manager: a script can only state it from inside its
        // own call, so the layout pass has to run before the event pass can be ordered by depth.
        state.depth = depth;
        if (body)
            body(state, event);
        state.EndOnGUI();
        state.clipState.EndOnGUI(event);
        // Read after the body, which reports its use by changing the type of this same event
        // object.
        return event.type == InputEvent::kUsed ? 1 : 0;
    }

    int32_t depth = 1;
    // May stay empty. It runs in each pass, so a body that uses an event must test the type first
    // or it would act on the layout pass too.
    std::function<void(GUIState&, InputEvent&)> body;

private:
    std::string m_Name;
};

// Joins recording behaviours to the real GUI manager. The manager, the event queue and the
// keyboard states outlive a test, so the fixture clears what a test can leave in them.
class GUIManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetGUIManager(), nullptr);
        GetInputEventQueue().Clear();
        s_Calls.clear();
    }
    void TearDown() override
    {
        // Bodies often capture locals of the test by reference, and those are gone by now. The
        // behaviours are deleted without another dispatch, so no body runs on a dead local.
        for (RecordingBehaviour* behaviour : behaviours)
            delete behaviour;
        GetInputEventQueue().Clear();
        // Keyboard focus is kept per display, and a control ID left there would be the starting
        // focus of the next test.
        for (int display = 0; display < kGUIDisplayCount; ++display)
            GetGUIManager()->GetKeyboardState(display).keyboardControl = 0;
    }
    // Creates a behaviour and adds it to the manager. The fixture keeps ownership, so the
    // reference holds until TearDown; the order of the Join calls decides the order among equal
    // depths.
    RecordingBehaviour& Join(const char* name)
    {
        RecordingBehaviour* behaviour = new RecordingBehaviour(name);
        behaviours.push_back(behaviour);
        GetGUIManager()->AddGUIBehaviour(behaviour->GetGUINode());
        return *behaviour;
    }
    static InputEvent Event(InputEvent::Type type, int display = 0, uint16_t character = 0)
    {
        InputEvent event(display);
        event.type = type;
        event.character = character;
        return event;
    }
    // The calls of the last dispatch after its layout pass, as "name" strings.
    static std::vector<std::string> CallsOfType(int64_t type)
    {
        // Filters all calls recorded since the list was last cleared and keeps their order, so
        // comparing the result with a list of names checks the order as well as the set.
        std::vector<std::string> names;
        for (const Call& call : s_Calls)
            if (call.type == type)
                names.push_back(call.name);
        return names;
    }

    std::vector<RecordingBehaviour*> behaviours;
};

TEST_F(GUIManagerTest, OnlyTheUsedEventLeavesTheQueue)
{
    // One behaviour that uses only 'b', the middle event, so the test also shows that a removal
    // from the middle keeps the order of the rest.
    RecordingBehaviour& user = Join("user");
    user.body = [](GUIState&, InputEvent& event) {
        if (event.type == InputEvent::kKeyDown && event.character == 'b')
            event.type = InputEvent::kUsed;
    };
    InputEventQueue& queue = GetInputEventQueue();
    for (uint16_t character : {uint16_t('a'), uint16_t('b'), uint16_t('c')})
        queue.Push(Event(InputEvent::kKeyDown, 0, character));
    GUIManager::ProcessInputEvents();
    ASSERT_EQ(queue.GetCount(), 2);
    EXPECT_EQ(queue.GetEvent(0).character, 'a');
    EXPECT_EQ(queue.GetEvent(1).character, 'c');
    // Every event got a layout pass first, then its own.
    EXPECT_EQ(CallsOfType(InputEvent::kLayout).size(), 3u);
    // Three events and one behaviour give three calls of each type. The call for 'b' counts too,
    // as it was recorded before the event was used.
    EXPECT_EQ(CallsOfType(InputEvent::kKeyDown).size(), 3u);
    EXPECT_EQ(s_Calls.front().type, InputEvent::kLayout);
}

TEST_F(GUIManagerTest, MouseMovesNeverArriveAndEventsOfADisplayWithoutBehavioursStay)
{
    GetInputEventQueue().Push(Event(InputEvent::kMouseMove));
    GetInputEventQueue().Push(Event(InputEvent::kMouseDown));
    GUIManager::ProcessInputEvents();
    // With no behaviour joined, nothing is delivered and nothing removed, so both events are still
    // there for the second round.
    EXPECT_EQ(GetInputEventQueue().GetCount(), 2);
    Join("watcher");
    // The same two events are processed again, now with a listener: the mouse down reaches it and
    // the move does not.
    GUIManager::ProcessInputEvents();
    EXPECT_TRUE(CallsOfType(InputEvent::kMouseMove).empty());
    EXPECT_EQ(CallsOfType(InputEvent::kMouseDown).size(), 1u);
}

TEST_F(GUIManagerTest, InputRunsLowDepthFirstAndRepaintRunsHighDepthFirst)
{
    RecordingBehaviour& front = Join("front");
    RecordingBehaviour& back = Join("back");
    front.depth = -1;
    back.depth = 1;
    // DoGUIEvent gets a named event because it writes to it: a used event comes back as kUsed.
    InputEvent down = Event(InputEvent::kMouseDown);
    GetGUIManager()->DoGUIEvent(down, true);
    // The layout pass runs in join order; the event front to back.
    EXPECT_EQ(CallsOfType(InputEvent::kLayout), (std::vector<std::string>{"front", "back"}));
    EXPECT_EQ(CallsOfType(InputEvent::kMouseDown), (std::vector<std::string>{"front", "back"}));
    s_Calls.clear();
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ(CallsOfType(InputEvent::kRepaint), (std::vector<std::string>{"back", "front"}));
    // Covers the layout calls of the repaint as well: a behaviour that uses layout gets layoutType
    // 1 in both passes.
    for (const Call& call : s_Calls)
        EXPECT_EQ(call.layoutType, 1);
}

TEST_F(GUIManagerTest, EqualDepthsKeepTheJoinOrderAndTheFirstUserStopsTheWalk)
{
    Join("a").depth = 0;
    RecordingBehaviour& b = Join("b");
    b.depth = 0;
    // Only the mouse down is used, so the later repaint passes through b untouched and must reach
    // all three.
    b.body = [](GUIState&, InputEvent& event) {
        if (event.type == InputEvent::kMouseDown)
            event.type = InputEvent::kUsed;
    };
    Join("c").depth = 0;
    InputEvent down = Event(InputEvent::kMouseDown);
    GetGUIManager()->DoGUIEvent(down, true);
    // c is missing because b, just before it at the same depth, used the event.
    EXPECT_EQ(CallsOfType(InputEvent::kMouseDown), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(down.type, InputEvent::kUsed);
    s_Calls.clear();
    GUIManager::RepaintDisplay(0);
    // A repaint never stops early: last entry first.
    EXPECT_EQ(CallsOfType(InputEvent::kRepaint), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(GUIManagerTest, ABehaviourWithoutLayoutIsCalledFirstAndItsUseStopsTheOthers)
{
    // Joined first on purpose: if join order decided, "layout" would head the list instead of
    // "plain".
    Join("layout");
    RecordingBehaviour& plain = Join("plain");
    // Without GUI layout the behaviour gets no layout pass, and its single call carries layoutType
    // 0.
    plain.SetUseGUILayout(false);
    plain.body = [](GUIState&, InputEvent& event) {
        if (event.type == InputEvent::kKeyDown)
            event.type = InputEvent::kUsed;
    };
    InputEvent key = Event(InputEvent::kKeyDown, 0, 'x');
    GetGUIManager()->DoGUIEvent(key, true);
    ASSERT_FALSE(s_Calls.empty());
    EXPECT_EQ(s_Calls.front().name, "plain");
    EXPECT_EQ(s_Calls.front().layoutType, 0);
    EXPECT_EQ(s_Calls.front().type, InputEvent::kKeyDown);
    // The other still had its layout pass but not the used event.
    EXPECT_EQ(CallsOfType(InputEvent::kLayout), (std::vector<std::string>{"layout"}));
    EXPECT_EQ(CallsOfType(InputEvent::kKeyDown), (std::vector<std::string>{"plain"}));
    EXPECT_EQ(key.type, InputEvent::kUsed);
}

TEST_F(GUIManagerTest, ADisplayMaskSelectsTheDisplaysAndStrayIndicesGoToDisplayZero)
{
    RecordingBehaviour& second = Join("second");
    // The mode is a bit mask with one bit per display: 2 is bit 1, so display 1 only. "first"
    // keeps the default and answers for display 0.
    second.SetGUILayoutMode(2);
    Join("first");
    InputEvent onOne = Event(InputEvent::kKeyDown, 1);
    GetGUIManager()->DoGUIEvent(onOne, true);
    EXPECT_EQ(CallsOfType(InputEvent::kKeyDown), (std::vector<std::string>{"second"}));
    for (const Call& call : s_Calls)
        EXPECT_EQ(call.display, 1);
    s_Calls.clear();
    // No display has index 77. The event is treated as one for display 0, and the behaviours are
    // told display 0 rather than 77.
    InputEvent stray = Event(InputEvent::kKeyDown, 77);
    GetGUIManager()->DoGUIEvent(stray, true);
    EXPECT_EQ(CallsOfType(InputEvent::kKeyDown), (std::vector<std::string>{"first"}));
    for (const Call& call : s_Calls)
        EXPECT_EQ(call.display, 0);
}

// Three focusable controls; the keyboard focus moves with tab and shift-tab, wrapping.
TEST_F(GUIManagerTest, TabMovesKeyboardFocusForwardAndShiftTabBackward)
{
    RecordingBehaviour& form = Join("form");
    std::vector<int32_t> ids;
    // Cleared at the start of each pass, so ids holds what the latest pass handed out. The three
    // calls share one hint and are told apart by their order alone.
    form.body = [&ids](GUIState& state, InputEvent&) {
        ids.clear();
        for (int i = 0; i < 3; ++i)
            ids.push_back(GetControlID(state, 77, kGUIFocusKeyboard));
    };
    // A first repaint makes the controls known, so that the test has IDs to focus before it sends
    // a tab.
    InputEvent layout = Event(InputEvent::kRepaint);
    GetGUIManager()->DoGUIEvent(layout, false);
    ASSERT_EQ(ids.size(), 3u);
    // A reference into the manager, so the checks below read the focus as each dispatch leaves it.
    GUIKeyboardState& keyboard = GetGUIManager()->GetKeyboardState(0);
    keyboard.keyboardControl = ids[1];

    // Character 9 is the tab. The body does not use it, which leaves it to the dispatch to move
    // the focus, here from ids[1] to ids[2].
    InputEvent tab = Event(InputEvent::kKeyDown, 0, 9);
    GetGUIManager()->DoGUIEvent(tab, true);
    EXPECT_EQ(keyboard.keyboardControl, ids[2]);
    // A fresh tab for each dispatch, since the dispatch may have changed the last one. The
    // assignment yields the variable itself, which can be passed by reference.
    GetGUIManager()->DoGUIEvent(tab = Event(InputEvent::kKeyDown, 0, 9), true);
    EXPECT_EQ(keyboard.keyboardControl, ids[0]) << "wraps to the first";
    InputEvent back = Event(InputEvent::kKeyDown, 0, 25);
    back.modifiers = InputEvent::kShift;
    GetGUIManager()->DoGUIEvent(back, true);
    EXPECT_EQ(keyboard.keyboardControl, ids[2]) << "shift-tab from the first wraps to the last";
    // The same IDs in every pass.
    const std::vector<int32_t> before = ids;
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ(ids, before);
}

TEST_F(GUIManagerTest, AMouseDownNobodyUsesClearsKeyboardFocusAndAUsedOneKeepsIt)
{
    RecordingBehaviour& clicker = Join("clicker");
    bool use = false;
    // Reads the flag through a reference, so one behaviour serves both halves of the test.
    clicker.body = [&use](GUIState&, InputEvent& event) {
        if (use && event.type == InputEvent::kMouseDown)
            event.type = InputEvent::kUsed;
    };
    GUIKeyboardState& keyboard = GetGUIManager()->GetKeyboardState(0);
    // Belongs to no control; it only has to differ from 0 to show whether the focus was cleared.
    keyboard.keyboardControl = 12345;
    use = true;
    InputEvent down = Event(InputEvent::kMouseDown);
    GetGUIManager()->DoGUIEvent(down, true);
    EXPECT_EQ(keyboard.keyboardControl, 12345);
    EXPECT_TRUE(GetGUIManager()->GetMouseUsed());
    use = false;
    // The first dispatch left the type at kUsed, so the event must be built again to count as a
    // mouse down.
    down = Event(InputEvent::kMouseDown);
    GetGUIManager()->DoGUIEvent(down, true);
    EXPECT_EQ(keyboard.keyboardControl, 0);
}

TEST_F(GUIManagerTest, KeyboardFocusOfOneDisplayStaysThereBetweenEvents)
{
    RecordingBehaviour& reader = Join("reader");
    // Mask 3 sets bits 0 and 1, so the same behaviour runs on both displays.
    reader.SetGUILayoutMode(3);
    std::vector<int32_t> seen;
    reader.body = [&seen](GUIState& state, InputEvent& event) {
        if (event.type == InputEvent::kKeyDown)
        {
            // Records the focus before changing it, so a value written by one event shows up only
            // in a later one.
            seen.push_back(state.keyboardControl);
            if (state.displayIndex == 1)
                state.keyboardControl = 99;
        }
    };
    InputEvent key = Event(InputEvent::kKeyDown, 1, 'k');
    GetGUIManager()->DoGUIEvent(key, true);
    GetGUIManager()->DoGUIEvent(key = Event(InputEvent::kKeyDown, 0, 'k'), true);
    GetGUIManager()->DoGUIEvent(key = Event(InputEvent::kKeyDown, 1, 'k'), true);
    // The first event, on display 1, sees 0 and then writes 99. Display 0 still sees 0, and the
    // next event on display 1 finds the 99.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 0, 99}));
}

// Matching scans forward from the last match: a control of another hint inserted in the middle
// keeps the earlier control's ID, takes a new one itself and, past the end of the records, gives
// the later control a new one; from the next pass on all three keep theirs.
TEST_F(GUIManagerTest, ControlIDsMatchByHintAndOrderFromPassToPass)
{
    RecordingBehaviour& form = Join("form");
    bool extra = false;
    std::vector<int32_t> ids;
    // Asks for hints 1, 1 or, with extra set, 1, 2, 1. The captured flag changes the sequence
    // between passes without a new behaviour.
    form.body = [&](GUIState& state, InputEvent&) {
        ids.clear();
        ids.push_back(GetControlID(state, 1, kGUIFocusPassive));
        if (extra)
            ids.push_back(GetControlID(state, 2, kGUIFocusPassive));
        ids.push_back(GetControlID(state, 1, kGUIFocusPassive));
    };
    GUIManager::RepaintDisplay(0);
    const std::vector<int32_t> before = ids;
    ASSERT_EQ(before.size(), 2u);
    EXPECT_NE(before[0], before[1]);
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ(ids, before) << "the same hints give the same IDs";
    extra = true;
    GUIManager::RepaintDisplay(0);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], before[0]);
    // Larger than both earlier IDs, so the inserted control was given a new one and did not take
    // over that of its old neighbour.
    EXPECT_GT(ids[1], before[1]);
    EXPECT_GT(ids[2], ids[1]);
    const std::vector<int32_t> inserted = ids;
    InputEvent key = Event(InputEvent::kKeyDown, 0, 'q');
    // Runs a layout pass and a key pass. The forward scan now finds hints 1, 2 and 1 in that order
    // among the records, so nothing new is handed out.
    GetGUIManager()->DoGUIEvent(key, true);
    EXPECT_EQ(ids, inserted);
}

TEST_F(GUIManagerTest, ALockedCursorHidesTheMouseFromTheGUI)
{
    // A screen manager whose lock can be switched in the middle of the test; the size is fixed at
    // 64 by 64.
    struct LockedScreen : ScreenManager
    {
        int GetWidth() const override { return 64; }
        int GetHeight() const override { return 64; }
        CursorLockMode GetLockCursor() const override { return lock; }
        CursorLockMode lock = kCursorLocked;
    } screen;
    ScreenManager* previous = ScreenManagerInstance();
    SetScreenManagerInstance(&screen);
    std::vector<Vector2f> seen;
    Join("pointer").body = [&seen](GUIState& state, InputEvent& event) {
        seen.push_back(state.clipState.GetAbsoluteMousePosition());
        (void)event;
    };
    InputEvent down = Event(InputEvent::kMouseDown);
    down.mousePosition = Vector2f(12, 34);
    GetGUIManager()->DoGUIEvent(down, true);
    screen.lock = kCursorLockNone;
    down = Event(InputEvent::kMouseDown);
    down.mousePosition = Vector2f(12, 34);
    GetGUIManager()->DoGUIEvent(down, true);
    // Must come before the ASSERT below, which returns on failure and would leave the global
    // pointer on a local object that no longer exists.
    SetScreenManagerInstance(previous);
    // Two dispatches with a layout pass and an event pass each. The first two positions were seen
    // under the lock, the last two without it.
    ASSERT_EQ(seen.size(), 4u);
    // While the cursor is locked, the real position (12, 34) is replaced by one far off any
    // control, in the layout pass too.
    EXPECT_EQ(seen[0], Vector2f(-10000, -10000));
    EXPECT_EQ(seen[1], Vector2f(-10000, -10000));
    EXPECT_EQ(seen[2], Vector2f(12, 34));
    EXPECT_EQ(seen[3], Vector2f(12, 34));
}

TEST_F(GUIManagerTest, SteadyFramesTakeNoNewEntryMemory)
{
    for (int i = 0; i < 5; ++i)
        Join("idle");
    // The first frame may allocate entries, so the count is taken after it.
    GUIManager::RepaintDisplay(0);
    const size_t live = GetLiveGUIObjectEntryCount();
    for (int frame = 0; frame < 100; ++frame)
    {
        GetInputEventQueue().Push(Event(InputEvent::kKeyDown, 0, 'z'));
        GUIManager::ProcessInputEvents();
        GUIManager::RepaintDisplay(0);
        // Nobody uses the key, so it would stay queued and be dispatched again in each later
        // frame.
        GetInputEventQueue().Clear();
    }
    EXPECT_EQ(GetLiveGUIObjectEntryCount(), live);
    EXPECT_EQ(live, 5u);
}

// Calls the control directly on a GUI state, without the manager or a behaviour, so the test
// itself has to begin and end the state and set up each event.
TEST(GUIControls, TheButtonClicksOnlyInsideButReleasesCaptureEverywhere)
{
    GUIState& state = GetGUIState(7);
    const Rectf rect(10, 10, 50, 20);
    const int32_t id = GetPermanentControlID();
    ObjectGUIState list;
    // The state works with this local list until EndOnGUI, so the list must outlive that call.
    state.BeginOnGUI(list);
    InputEvent& event = *state.event;
    struct Step
    {
        InputEvent::Type type;
        Vector2f mouse;
        bool clicked;
        int32_t hotAfter;
        bool used;
    };
    // The steps build on each other through the hot control: a release means something only after
    // a press that captured. The rect covers x from 10 up to but not including 60 and y from 10 up
    // to 30, so (10, 10) and (59, 29) hit while (60, 15) misses.
    const Step steps[] = {
        {InputEvent::kMouseDown, Vector2f(20, 15), false, id, true},   {InputEvent::kMouseUp, Vector2f(200, 200), false, 0, true},
        {InputEvent::kMouseDown, Vector2f(60, 15), false, 0, false},   {InputEvent::kMouseDown, Vector2f(10, 10), false, id, true},
        {InputEvent::kMouseDrag, Vector2f(300, 300), false, id, true}, {InputEvent::kMouseUp, Vector2f(59, 29), true, 0, true},
    };
    GUIContent content;
    for (const Step& step : steps)
    {
        event.type = step.type;
        event.mousePosition = step.mouse;
        // Begun after the position is set, because the clip state takes the mouse position from
        // the event.
        state.clipState.BeginOnGUI(event);
        // The control only raises this flag, so it is lowered before each step to show that step's
        // result alone.
        state.changed = 0;
        EXPECT_EQ(DoButton(state, id, rect, content, nullptr), step.clicked);
        EXPECT_EQ(GetHotControl(), step.hotAfter);
        EXPECT_EQ(event.type == InputEvent::kUsed, step.used);
        EXPECT_EQ(state.changed, step.clicked ? 1 : 0);
        state.clipState.EndOnGUI(event);
    }
    // Space clicks only the keyboard control.
    event.type = InputEvent::kKeyDown;
    event.character = 32;
    // Refused without focus, and the event stays a key down, which is why the next call can use it
    // again.
    EXPECT_FALSE(DoButton(state, id, rect, content, nullptr));
    state.keyboardControl = id;
    EXPECT_TRUE(DoButton(state, id, rect, content, nullptr));
    EXPECT_EQ(event.type, InputEvent::kUsed);
    // The state for display 7 is shared with the tests below, some of which expect no focus at the
    // start.
    state.keyboardControl = 0;
    state.EndOnGUI();
}

TEST(GUIControls, TheToggleFlipsOnAClickInsideOrSpaceWithFocusOnly)
{
    GUIState& state = GetGUIState(7);
    const Rectf rect(10, 10, 20, 20);
    const int32_t id = GetPermanentControlID();
    ObjectGUIState list;
    state.BeginOnGUI(list);
    InputEvent& event = *state.event;
    // value is what the caller passes in and result what the toggle answers; nothing is carried
    // from one step to the next except the hot control.
    struct Step
    {
        InputEvent::Type type;
        Vector2f mouse;
        uint16_t character;
        int32_t keyboard;
        bool value, result;
        int32_t hotAfter;
        bool used;
    };
    // The rect ends before 30 on both axes, so (29, 29) is inside and (30, 15) is not. The key
    // steps differ in one thing each: focus missing, focus present, and another character with
    // focus.
    const Step steps[] = {
        {InputEvent::kMouseDown, Vector2f(15, 15), 0, 0, false, false, id, true},
        // Released outside: the value stays, the capture goes, the event is used.
        {InputEvent::kMouseUp, Vector2f(40, 15), 0, 0, false, false, 0, true},
        {InputEvent::kMouseDown, Vector2f(29, 29), 0, 0, false, false, id, true},
        {InputEvent::kMouseUp, Vector2f(10, 10), 0, 0, false, true, 0, true},
        {InputEvent::kMouseDown, Vector2f(30, 15), 0, 0, true, true, 0, false},
        {InputEvent::kKeyDown, Vector2f(15, 15), 32, 0, true, true, 0, false},
        {InputEvent::kKeyDown, Vector2f(15, 15), 32, id, true, false, 0, true},
        {InputEvent::kKeyDown, Vector2f(15, 15), 'x', id, true, true, 0, false},
    };
    GUIContent content;
    for (const Step& step : steps)
    {
        event.type = step.type;
        event.mousePosition = step.mouse;
        event.character = step.character;
        state.keyboardControl = step.keyboard;
        state.changed = 0;
        state.clipState.BeginOnGUI(event);
        EXPECT_EQ(DoToggle(state, rect, step.value, content, nullptr, id), step.result) << step.type << " " << step.mouse.x;
        EXPECT_EQ(GetHotControl(), step.hotAfter) << step.type;
        EXPECT_EQ(event.type == InputEvent::kUsed, step.used) << step.type;
        // Changed is raised only when the answer differs from the value passed in, so a press or a
        // release outside leaves it at 0.
        EXPECT_EQ(state.changed, step.result != step.value ? 1 : 0);
        state.clipState.EndOnGUI(event);
    }
    state.keyboardControl = 0;
    state.EndOnGUI();
}

TEST(GUIControls, TheEventTypeTablesForTheGUIAndForAControl)
{
    GUIState& state = GetGUIState(7);
    InputEvent& event = *state.event;
    // Far outside the clip area, so the clip state reports itself disabled for the mouse. The rows
    // depend on this, hence the ASSERT.
    event.mousePosition = Vector2f(-20000, -20000);
    state.clipState.BeginOnGUI(event);
    ASSERT_FALSE(state.clipState.GetEnabled());
    // hot is the control that holds the mouse capture and control the one being asked about; equal
    // values mean it is asking for itself.
    struct Row
    {
        InputEvent::Type type;
        bool enabled;
        int32_t hot;
        int32_t control;
        InputEvent::Type forGUI;
        InputEvent::Type forControl;
    };
    // With the pointer outside, a mouse up still reaches the control that holds the capture (5 and
    // 5) but not another (6 and 5). A foreign capture also withholds keys from a control. A
    // disabled GUI still lets repaint, layout and used through.
    const Row rows[] = {
        {InputEvent::kMouseDown, true, 0, 5, InputEvent::kIgnore, InputEvent::kIgnore},
        {InputEvent::kMouseDrag, true, 0, 5, InputEvent::kMouseDrag, InputEvent::kMouseDrag},
        {InputEvent::kMouseUp, true, 5, 5, InputEvent::kIgnore, InputEvent::kMouseUp},
        {InputEvent::kMouseUp, true, 6, 5, InputEvent::kIgnore, InputEvent::kIgnore},
        {InputEvent::kKeyDown, true, 6, 5, InputEvent::kKeyDown, InputEvent::kIgnore},
        {InputEvent::kRepaint, false, 0, 5, InputEvent::kRepaint, InputEvent::kRepaint},
        {InputEvent::kLayout, false, 0, 5, InputEvent::kLayout, InputEvent::kLayout},
        {InputEvent::kUsed, false, 0, 5, InputEvent::kUsed, InputEvent::kUsed},
        {InputEvent::kKeyDown, false, 0, 5, InputEvent::kIgnore, InputEvent::kIgnore},
        {InputEvent::kMouseDown, false, 5, 5, InputEvent::kIgnore, InputEvent::kIgnore},
    };
    for (const Row& row : rows)
    {
        event.type = row.type;
        state.enabled = row.enabled ? 1 : 0;
        GetSharedGUIState().hotControl = row.hot;
        EXPECT_EQ(GetEventTypeForGUI(state, event), row.forGUI) << row.type << " " << row.enabled << " " << row.hot;
        EXPECT_EQ(GetEventTypeForControl(state, event, row.control), row.forControl) << row.type << " " << row.enabled << " " << row.hot;
    }
    // The hot control is shared by all displays and would look like a live capture to later tests.
    GetSharedGUIState().hotControl = 0;
    state.enabled = 1;
    state.clipState.EndOnGUI(event);
}

TEST(GUIControls, FocusInsideOneListAnswersMinusOneAndMinusTwoWithoutFocusables)
{
    GUIState& state = GetGUIState(7);
    ObjectGUIState empty;
    EXPECT_EQ(SetKeyboardControlToIDListEnd(state, &empty, true, false), -1);
    EXPECT_EQ(SetKeyboardControlToIDListEnd(state, &empty, false, false), -2);
    // The answers alone report the failure; the focus itself is not touched.
    EXPECT_EQ(state.keyboardControl, 0);
    EXPECT_EQ(SetKeyboardControlToIDListEnd(state, nullptr, true, false), 0);
    // Tab with no focusable control anywhere clears the focus.
    state.keyboardControl = 5;
    // The focus on 5 is stale, since neither list has a control to take it, so a tab must drop it
    // rather than keep it.
    ObjectGUIState* lists[] = {&empty, &empty};
    CycleKeyboardFocus(state, lists, 2, true);
    EXPECT_EQ(state.keyboardControl, 0);
}

TEST(GUIControls, TabFromTheLastOfTheFirstListGoesToTheFirstOfTheSecond)
{
    GUIState& state = GetGUIState(7);
    ObjectGUIState first, second;
    // The fields are filled in by hand as a pass would leave them: the focus is in the first list,
    // and -1 says that no focusable control follows there. The tab therefore goes on to 20.
    first.hasKeyboardFocus = 1;
    first.nextFocusable = -1;
    first.firstFocusable = 10;
    first.lastFocusable = 11;
    second.firstFocusable = 20;
    second.lastFocusable = 21;
    ObjectGUIState* lists[] = {&first, &second};
    CycleKeyboardFocus(state, lists, 2, true);
    EXPECT_EQ(state.keyboardControl, 20);
    // The same going back: nothing precedes the focus in the first list, so it wraps round to the
    // last control of the last list, 21.
    first.previousFocusable = -1;
    CycleKeyboardFocus(state, lists, 2, false);
    EXPECT_EQ(state.keyboardControl, 21);
    state.keyboardControl = 0;
}

TEST(GUIControls, ControlIDsDuringAUsedEventAreMinusOneAndAllocateNothing)
{
    GUIState& state = GetGUIState(7);
    ObjectGUIState list;
    state.BeginOnGUI(list);
    state.event->type = InputEvent::kUsed;
    // A used event gives no real ID, and the record list must stay empty so that such a pass
    // cannot disturb the matching of later ones.
    EXPECT_EQ(GetControlID(state, 3, kGUIFocusKeyboard), -1);
    EXPECT_TRUE(list.records.empty());
    state.event->type = InputEvent::kLayout;
    // The name goes to the next control that asks for an ID, so it has to be set just before
    // GetControlID and during an event that gives one.
    state.SetNextControlName("field");
    const int32_t id = GetControlID(state, 3, kGUIFocusKeyboard);
    EXPECT_GT(id, 0);
    FocusNamedControl(state, "field");
    EXPECT_EQ(state.keyboardControl, id);
    EXPECT_STREQ(GetNameOfFocusedControl(state).c_str(), "field");
    // An unknown name does not leave the focus where it was: it goes from the field to 0.
    FocusNamedControl(state, "missing");
    EXPECT_EQ(state.keyboardControl, 0);
    state.EndOnGUI();
    // The event belongs to the shared state, so it is left with a type that no control acts on.
    state.event->type = InputEvent::kIgnore;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
