// GUI windows: the window state's own rules on a display's state (depths, modal rules, focus,
// moves, bounds), and windows that C# behaviours declare in their OnGUI
// (Managed/Tests/IMGUITestScripts/WindowScripts.cs) driven by events through the dispatch:
// which passes run in which order, where each event goes, drags under GUI matrices, and what a
// window function that throws, nests a window or drops its own window leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Runtime/UserInput/InputEventQueue.h"
#include "Modules/IMGUI/Controls/GUIWindows.h"
#include "Modules/IMGUI/Dispatch/GUIManager.h"
#include "Modules/IMGUI/State/GUIContent.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/State/IMGUIManagedCallbacks.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char* kNamespace = "Morix.IMGUITests";
constexpr const char* kNestedText =
    "GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.";

// A display's state of its own, outside any dispatch, with the event type given.
class WindowStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetIMGUIManagedCallbacks(), nullptr);
        ASSERT_NE(state.event, nullptr);
        state.event->type = InputEvent::kLayout;
    }
    void TearDown() override
    {
        DestroyGUIWindowState(state.windowState);
        state.windowState = nullptr;
    }
    Rectf Declare(int32_t id, const Rectf& rect, bool modal = false)
    {
        return GUIWindows::DoWindow(state, id, 0, rect, nullptr, content, nullptr, nullptr, true, modal);
    }
    std::string Depths() const
    {
        std::string text;
        for (const GUIWindow* window : state.windowState->windows)
            text += (text.empty() ? "" : " ") + std::to_string(window->id) + ":" + std::to_string(window->depth);
        return text;
    }
    // A layout pass: BeginWindows clears the used flags, the given IDs are declared again, and
    // EndWindows drops the others.
    void LayoutPass(const std::vector<int32_t>& declared, bool ignoreModal = true)
    {
        state.event->type = InputEvent::kLayout;
        GUIWindows::BeginWindows(state, true, ignoreModal);
        for (int32_t id : declared)
            Declare(id, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
        GUIWindows::EndWindows(state, ignoreModal);
    }

    test::ScopedScriptingManager scripting;
    GUIState& state = GetGUIState(7);
    GUIContent content;
};

TEST_F(WindowStateTest, NewWindowsWaitAtDepthMinusOneUntilASortNumbersThemInVectorOrder)
{
    Declare(4, Rectf(0, 0, 10, 10));
    Declare(9, Rectf(0, 0, 10, 10));
    EXPECT_EQ(Depths(), "4:-1 9:-1");
    EXPECT_TRUE(state.windowState->needsSort);
    LayoutPass({4, 9});
    EXPECT_EQ(Depths(), "4:0 9:1");
    GUIWindows::BringWindowToFront(state, 9);
    EXPECT_EQ(state.windowState->windows[1]->depth, -1);
    LayoutPass({4, 9});
    EXPECT_EQ(Depths(), "9:0 4:1");
}

TEST_F(WindowStateTest, FrontAndBackDepthsStartFromZero)
{
    Declare(1, Rectf(0, 0, 10, 10));
    Declare(2, Rectf(0, 0, 10, 10));
    Declare(3, Rectf(0, 0, 10, 10));
    struct Row
    {
        int depths[3];
        bool front;
        int expected;
    };
    // Front: min(0, depths) - 1; back: max(0, depths) + 1. The window moved is the first.
    const Row rows[] = {
        {{5, 6, 7}, true, -1}, {{-5, 6, 7}, true, -6}, {{-3, -2, -1}, false, 1}, {{3, -2, 9}, false, 10}, {{0, 0, 0}, true, -1},
    };
    for (const Row& row : rows)
    {
        for (int i = 0; i < 3; ++i)
            state.windowState->windows[i]->depth = row.depths[i];
        if (row.front)
            GUIWindows::BringWindowToFront(state, state.windowState->windows[0]->id);
        else
            GUIWindows::BringWindowToBack(state, state.windowState->windows[0]->id);
        EXPECT_EQ(state.windowState->windows[0]->depth, row.expected) << row.depths[0] << " " << row.depths[1] << " " << row.depths[2];
    }
}

TEST_F(WindowStateTest, BoundsStartWithFarEdgesAtZeroAndAnUnknownIDHasTheZeroRect)
{
    EXPECT_EQ(GUIWindows::GetWindowRect(state, 3), Rectf(0, 0, 0, 0));
    EXPECT_EQ(GUIWindows::GetWindowsBounds(state), Rectf(0, 0, 0, 0));
    Declare(1, Rectf(-100, -100, 50, 50));
    EXPECT_EQ(GUIWindows::GetWindowsBounds(state), Rectf(-100, -100, 100, 100));
    Declare(2, Rectf(10, 20, 30, 40), true);
    EXPECT_EQ(GUIWindows::GetWindowsBounds(state), Rectf(-100, -100, 140, 160));
    EXPECT_EQ(GUIWindows::GetWindowRect(state, 2), Rectf(10, 20, 30, 40));
    EXPECT_EQ(GUIWindows::GetWindowRect(state, 77), Rectf(0, 0, 0, 0));
    GUIWindows::MoveWindow(state, 77, Rectf(1, 1, 1, 1));
    GUIWindows::BringWindowToFront(state, 77);
}

TEST_F(WindowStateTest, AMovedRectIsKeptOnceThenTheClientRectRulesAgain)
{
    EXPECT_EQ(Declare(1, Rectf(0, 0, 10, 10)), Rectf(0, 0, 10, 10));
    GUIWindows::MoveWindow(state, 1, Rectf(5, 6, 7, 8));
    EXPECT_EQ(Declare(1, Rectf(0, 0, 10, 10)), Rectf(5, 6, 7, 8));
    EXPECT_EQ(Declare(1, Rectf(0, 0, 10, 10)), Rectf(0, 0, 10, 10));
    // The same rect is no move; a NaN always is.
    GUIWindows::MoveWindow(state, 1, Rectf(0, 0, 10, 10));
    EXPECT_FALSE(state.windowState->windows[0]->moved);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    GUIWindows::MoveWindow(state, 1, Rectf(nan, 0, 10, 10));
    EXPECT_TRUE(state.windowState->windows[0]->moved);
}

TEST_F(WindowStateTest, OneModalWindowAtATime)
{
    test::LogCapture log;
    Declare(1, Rectf(0, 0, 10, 10));
    Declare(2, Rectf(0, 0, 10, 10));
    // An existing window shown modal becomes the modal window and leaves the list.
    Declare(2, Rectf(0, 0, 10, 10), true);
    ASSERT_NE(state.windowState->modalWindow, nullptr);
    EXPECT_EQ(state.windowState->modalWindow->id, 2);
    EXPECT_EQ(Depths(), "1:-1");
    // Another existing window shown modal stays what it was, with an error.
    Declare(1, Rectf(0, 0, 10, 10), true);
    EXPECT_TRUE(log.Contains("Attempting to show modal windows at once; the newer windows will not be modal"));
    EXPECT_EQ(state.windowState->modalWindow->id, 2);
    // A new modal window is refused: the client rect comes back and nothing is made.
    EXPECT_EQ(Declare(3, Rectf(7, 7, 7, 7), true), Rectf(7, 7, 7, 7));
    EXPECT_TRUE(log.Contains("You cannot show two modal windows at once"));
    EXPECT_EQ(GUIWindows::GetWindowRect(state, 3), Rectf(0, 0, 0, 0));
    // The modal window stays modal when declared as an ordinary window.
    Declare(2, Rectf(0, 0, 10, 10));
    EXPECT_EQ(state.windowState->modalWindow->id, 2);
    // Focus moves only to the modal window while it exists.
    GUIWindows::FocusWindow(state, 1);
    EXPECT_EQ(state.windowState->focusedWindowID, -1);
    GUIWindows::FocusWindow(state, 2);
    EXPECT_EQ(state.windowState->focusedWindowID, 2);
    GUIWindows::FocusWindow(state, -1);
    EXPECT_EQ(state.windowState->focusedWindowID, 2);
    EXPECT_EQ(GUIWindows::GetFocusedWindow(state), state.windowState->modalWindow);
}

TEST_F(WindowStateTest, ALayoutPassDropsWhatItDidNotDeclareAndItsFocus)
{
    Declare(1, Rectf(0, 0, 10, 10));
    Declare(2, Rectf(0, 0, 10, 10));
    LayoutPass({1, 2});
    GUIWindows::FocusWindow(state, 2);
    LayoutPass({1, 2});
    EXPECT_EQ(state.windowState->focusedWindowID, 2);
    LayoutPass({1});
    EXPECT_EQ(Depths(), "1:0");
    EXPECT_EQ(state.windowState->focusedWindowID, -1);
    // The modal window is dropped only by a pass that honours it.
    Declare(5, Rectf(0, 0, 10, 10), true);
    LayoutPass({1}, true);
    EXPECT_NE(state.windowState->modalWindow, nullptr);
    LayoutPass({1}, false);
    EXPECT_EQ(state.windowState->modalWindow, nullptr);
}

MonoClass* ScriptClass(const char* name)
{
    MonoImage* image = test::BootManager().GetAssemblyImage(test::kIMGUITestScriptsSlot);
    return image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, kNamespace, name) : nullptr;
}

std::string Call(const char* className, const char* method, std::vector<void*> arguments = {})
{
    return test::ResultText(test::CallScriptMethod(test::kIMGUITestScriptsSlot, kNamespace, className, method, std::move(arguments)));
}

// Behaviours declaring windows, driven through the dispatch of display 0.
class ScriptWindowsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetGUIManager(), nullptr);
        ASSERT_NE(ScriptClass("WindowsGUI"), nullptr);
        GetInputEventQueue().Clear();
        root = test::MakeHierarchyNode("Windows", nullptr);
        behaviour = test::AddScriptComponent(objects, root, ScriptClass("WindowsGUI"));
        Call("GUILog", "Take");
    }
    void TearDown() override
    {
        if (root != nullptr)
            DestroyGameObjectHierarchy(*root);
        GUIKeyboardState& keyboard = GetGUIManager()->GetKeyboardState(0);
        DestroyGUIWindowState(keyboard.windowState);
        keyboard.windowState = nullptr;
        keyboard.keyboardControl = 0;
        GetSharedGUIState().hotControl = 0;
        GetInputEventQueue().Clear();
    }
    void SetWindows(const char* description)
    {
        MonoString* text = g_ScriptingRuntime.mono_string_new_wrapper(description);
        Call("WindowsGUI", "SetWindows", {behaviour->GetInstance(), text});
    }
    void SetMatrix(float sx, float sy, float degrees, float tx, float ty)
    {
        Call("WindowsGUI", "SetMatrix", {behaviour->GetInstance(), &sx, &sy, &degrees, &tx, &ty});
    }
    // One input event at the mouse position; its type as the caller sees it afterwards.
    InputEvent::Type Send(InputEvent::Type type, float x = -5000.0f, float y = -5000.0f)
    {
        InputEvent event(0);
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        GetGUIManager()->DoGUIEvent(event, true);
        return event.type;
    }
    void Repaint(float x = -5000.0f, float y = -5000.0f)
    {
        InputEvent event(0);
        event.type = InputEvent::kRepaint;
        event.mousePosition = Vector2f(x, y);
        GetGUIManager()->DoGUIEvent(event, false);
    }
    static std::string Log() { return Call("GUILog", "Take"); }
    GUIWindowState* Windows() { return GetGUIManager()->GetKeyboardState(0).windowState; }
    std::string Order()
    {
        std::string text;
        for (const GUIWindow* window : Windows()->windows)
            text += (text.empty() ? "" : " ") + std::to_string(window->id);
        return text;
    }

    test::ScopedScriptingManager scripting;
    test::TestObjects objects;
    GameObject* root = nullptr;
    MonoBehaviour* behaviour = nullptr;
};

// Passes per event as the dispatch runs them, against hand-written sequences: the layout pass
// (main GUI, then every window front to back), then the event's own pass (the window the event
// goes to before the main GUI; on repaint the main GUI first, then the windows back to front).
TEST_F(ScriptWindowsTest, EachEventRunsItsPassesInOrder)
{
    SetWindows("1:0,0,100,100;2:200,0,100,100");
    Send(InputEvent::kMouseMove);
    EXPECT_EQ(Log(), "main 8|w1 8|w2 8|main 2");
    EXPECT_EQ(Order(), "1 2");
    // A key goes to the focused window only; none is focused yet.
    Send(InputEvent::kKeyDown);
    EXPECT_EQ(Log(), "main 8|w1 8|w2 8|main 4");
    Send(InputEvent::kMouseDown, 250.0f, 50.0f);
    EXPECT_EQ(Log(), "main 8|w1 8|w2 8|w2 0|main 0");
    EXPECT_EQ(Order(), "2 1");
    EXPECT_EQ(Windows()->focusedWindowID, 2);
    Send(InputEvent::kKeyDown);
    EXPECT_EQ(Log(), "main 8|w2 8|w1 8|w2 4|main 4");
    Repaint();
    EXPECT_EQ(Log(), "main 8|w2 8|w1 8|main 7|w1 7|w2 7");
    // A click on no window takes the focus away.
    Send(InputEvent::kMouseDown, 150.0f, 50.0f);
    EXPECT_EQ(Windows()->focusedWindowID, -1);
    Log();
    // The handles go after every event but a layout.
    EXPECT_FALSE(Windows()->windows[0]->windowFunction.HasHandle());
}

TEST_F(ScriptWindowsTest, AModalWindowTakesEveryEventAndLeavesTheMainGUIWhatItDidNotUse)
{
    SetWindows("1:0,0,100,100;2:200,0,100,100:m");
    Send(InputEvent::kMouseMove);
    ASSERT_NE(Windows(), nullptr);
    ASSERT_NE(Windows()->modalWindow, nullptr);
    Log();
    // A click far outside it still goes to it; unused, the main GUI sees it as ignored (11).
    Send(InputEvent::kMouseDown, 50.0f, 50.0f);
    EXPECT_EQ(Log(), "main 8|w2 8|w1 8|w2 0|main 11");
    EXPECT_EQ(Windows()->focusedWindowID, 2);
    Send(InputEvent::kKeyDown);
    EXPECT_EQ(Log(), "main 8|w2 8|w1 8|w2 4|main 4");
    // On repaint the other windows draw back to front after the main GUI, the modal one last.
    Repaint();
    EXPECT_EQ(Log(), "main 8|w2 8|w1 8|main 7|w1 7|w2 7");
}

TEST_F(ScriptWindowsTest, AWindowThatUsesTheClickKeepsItFromTheMainGUI)
{
    SetWindows("1:0,0,100,100:u");
    Send(InputEvent::kMouseMove);
    Log();
    EXPECT_EQ(Send(InputEvent::kMouseDown, 10.0f, 10.0f), InputEvent::kUsed);
    EXPECT_EQ(Log(), "main 8|w1 8|w1 0|main 12");
}

TEST_F(ScriptWindowsTest, AWindowNoPassDeclaresIsGone)
{
    SetWindows("1:0,0,100,100;2:200,0,100,100");
    Send(InputEvent::kMouseDown, 250.0f, 50.0f);
    EXPECT_EQ(Windows()->focusedWindowID, 2);
    SetWindows("1:0,0,100,100");
    Send(InputEvent::kMouseMove);
    EXPECT_EQ(Order(), "1");
    EXPECT_EQ(Windows()->focusedWindowID, -1);
}

// The grab point stays under the mouse: with M the window's GUI matrix, M applied to the
// window's corner keeps its offset from the mouse through the drag (computed here with the
// matrix the script set: scale, then rotation, then translation).
TEST_F(ScriptWindowsTest, ADragKeepsTheGrabPointUnderTheMouseUnderAnyGUIMatrix)
{
    struct Row
    {
        float sx, sy, degrees, tx, ty;
    };
    const Row rows[] = {{1, 1, 0, 0, 0}, {2, 1.5f, 0, 10, -20}, {1, 1, 30, 40, 5}, {0.5f, 2, -45, 0, 100}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.degrees);
        SetWindows("1:20,30,100,80:d");
        SetMatrix(row.sx, row.sy, row.degrees, row.tx, row.ty);
        const double radians = row.degrees * 3.14159265358979323846 / 180.0;
        auto apply = [&](double x, double y) {
            const double px = x * row.sx, py = y * row.sy;
            return std::pair<double, double>(px * std::cos(radians) - py * std::sin(radians) + row.tx,
                                             px * std::sin(radians) + py * std::cos(radians) + row.ty);
        };
        Send(InputEvent::kLayout);
        // A point inside the window: its rect's centre through the matrix.
        const auto inside = apply(70.0, 70.0);
        const auto corner = apply(20.0, 30.0);
        Send(InputEvent::kMouseDown, static_cast<float>(inside.first), static_cast<float>(inside.second));
        ASSERT_NE(GetSharedGUIState().hotControl, 0);
        const double grabX = inside.first - corner.first, grabY = inside.second - corner.second;
        const float mouseX = static_cast<float>(inside.first + 33.0), mouseY = static_cast<float>(inside.second - 17.0);
        EXPECT_EQ(Send(InputEvent::kMouseDrag, mouseX, mouseY), InputEvent::kUsed);
        const Rectf rect = Windows()->windows[0]->rect;
        const auto moved = apply(rect.x, rect.y);
        EXPECT_NEAR(moved.first, mouseX - grabX, 1e-3);
        EXPECT_NEAR(moved.second, mouseY - grabY, 1e-3);
        EXPECT_FLOAT_EQ(rect.width, 100.0f);
        EXPECT_FLOAT_EQ(rect.height, 80.0f);
        // The dragged rect holds through the next declaration, then the mouse-up ends the drag.
        Send(InputEvent::kMouseMove, mouseX, mouseY);
        EXPECT_EQ(Windows()->windows[0]->rect, rect);
        Send(InputEvent::kMouseUp, mouseX, mouseY);
        EXPECT_EQ(GetSharedGUIState().hotControl, 0);
        SetWindows("");
        Send(InputEvent::kLayout);
        Log();
    }
}

TEST_F(ScriptWindowsTest, WindowFunctionsThatThrowNestOrDropTheirWindowLeaveTheGUIWhole)
{
    test::LogCapture log;
    SetWindows("1:0,0,100,100:t;2:200,0,100,100:x");
    Send(InputEvent::kMouseMove);
    // An unhandled exception is logged; ExitGUI's is handled by the GUI and is not.
    Send(InputEvent::kMouseDown, 50.0f, 50.0f);
    EXPECT_TRUE(log.Contains("thrown by window 1"));
    Send(InputEvent::kMouseDown, 250.0f, 50.0f);
    EXPECT_FALSE(log.Contains("ExitGUIException"));
    EXPECT_EQ(GetGUIState(0).clipState.GetCount(), 0);
    EXPECT_EQ(GetGUIState(0).onGUINesting, 0);
    // A window declared inside a window function is refused with the zero rect.
    SetWindows("3:0,0,100,100:n");
    Send(InputEvent::kMouseMove);
    EXPECT_TRUE(log.Contains(kNestedText));
    int32_t nestingWindow = 3;
    EXPECT_EQ(Call("WindowsGUI", "NestedAnswer", {&nestingWindow}), "0 0 0 0");
    // A window function that drops every window, its own included, from inside its run.
    SetWindows("4:0,0,100,100:k;5:200,0,100,100");
    Log();
    Send(InputEvent::kMouseMove);
    // Window 5, dropped before its turn, does not run; the main GUI's event pass declares both
    // again.
    EXPECT_EQ(Log(), "main 8|w4 8|main 2");
    EXPECT_EQ(GetGUIState(0).clipState.GetCount(), 0);
    EXPECT_EQ(Windows()->windows.size(), 2u);
}

TEST_F(ScriptWindowsTest, DragWindowOutsideAWindowFunctionIsAnError)
{
    test::LogCapture log;
    Call("WindowCalls", "DragOutsideAWindow");
    EXPECT_TRUE(log.Contains("Dragwindow can only be called within a window callback"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
