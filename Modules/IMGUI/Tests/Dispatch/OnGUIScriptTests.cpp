// Scripts' OnGUI through the whole path: C# behaviours (Managed/Tests/IMGUITestScripts) join
// the GUI manager when they are added, queued events and repaints run their OnGUI with the
// module's managed begin and end, and the GUI's entry points answer as scripts read them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Runtime/UserInput/InputEventQueue.h"
#include "Modules/IMGUI/Dispatch/GUIManager.h"
#include "Modules/IMGUI/Skin/GUISkinDefaults.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/State/IMGUIManagedCallbacks.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char* kNamespace = "Morix.IMGUITests";

MonoClass* ScriptClass(const char* name)
{
    MonoImage* image = test::BootManager().GetAssemblyImage(test::kIMGUITestScriptsSlot);
    return image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, kNamespace, name) : nullptr;
}

std::string Call(const char* className, const char* method, std::vector<void*> arguments = {})
{
    return test::ResultText(test::CallScriptMethod(test::kIMGUITestScriptsSlot, kNamespace, className, method, std::move(arguments)));
}

InputEvent Event(InputEvent::Type type, int display = 0, uint16_t character = 0)
{
    InputEvent event(display);
    event.type = type;
    event.character = character;
    return event;
}

class OnGUIScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetGUIManager(), nullptr);
        ASSERT_NE(ScriptClass("RecordingGUI"), nullptr);
        ASSERT_NE(GetIMGUIManagedCallbacks(), nullptr);
        GetInputEventQueue().Clear();
        root = test::MakeHierarchyNode("GUI", nullptr);
        Call("GUILog", "Take");
    }
    void TearDown() override
    {
        if (root != nullptr)
            DestroyGameObjectHierarchy(*root);
        GetInputEventQueue().Clear();
        for (int display = 0; display < kGUIDisplayCount; ++display)
            GetGUIManager()->GetKeyboardState(display).keyboardControl = 0;
        GetSharedGUIState().hotControl = 0;
    }
    MonoBehaviour* AddRecording(const char* label, int32_t depth, bool useKeyDown = false, bool useMouseDown = false)
    {
        MonoBehaviour* behaviour = test::AddScriptComponent(objects, root, ScriptClass("RecordingGUI"));
        MonoString* text = g_ScriptingRuntime.mono_string_new_wrapper(label);
        uint8_t useKey = useKeyDown ? 1 : 0, useMouse = useMouseDown ? 1 : 0;
        Call("RecordingGUI", "Configure", {behaviour->GetInstance(), text, &depth, &useKey, &useMouse});
        return behaviour;
    }
    static std::string Log() { return Call("GUILog", "Take"); }

    test::ScopedScriptingManager scripting;
    test::TestObjects objects;
    GameObject* root = nullptr;
};

TEST_F(OnGUIScriptTest, EachQueuedEventAndEachRepaintRunsOnGUIAfterALayoutPass)
{
    AddRecording("a", 1);
    GetInputEventQueue().Push(Event(InputEvent::kKeyDown, 0, 'x'));
    GUIManager::ProcessInputEvents();
    // name, type, depth at the start, display, OnGUI nesting.
    EXPECT_EQ(Log(), "a 8 1 0 1|a 4 1 0 1");
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ(Log(), "a 8 1 0 1|a 7 1 0 1");
    EXPECT_EQ(GetGUIState(0).onGUINesting, 0);
}

// The GUI's suspend callback (on the crash-handler list) stops every OnGUI, events and repaints
// alike, until the resume callback (on the GUI-skin list) runs.
TEST_F(OnGUIScriptTest, NoOnGUIRunsWhileTheGUIIsSuspended)
{
    AddRecording("a", 1);
    GetEngineCallbacks().crashHandlerEvent.Invoke();
    ASSERT_EQ(GetSharedGUIState().suspended, 1);
    GetInputEventQueue().Push(Event(InputEvent::kKeyDown, 0, 'x'));
    GUIManager::ProcessInputEvents();
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ(Log(), "");
    GetEngineCallbacks().guiSkinEvent.Invoke();
    ASSERT_EQ(GetSharedGUIState().suspended, 0);
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ(Log(), "a 8 1 0 1|a 7 1 0 1");
}

TEST_F(OnGUIScriptTest, TheScriptsUseRemovesTheEventFromTheQueue)
{
    AddRecording("user", 1, true);
    InputEventQueue& queue = GetInputEventQueue();
    queue.Push(Event(InputEvent::kMouseDown));
    queue.Push(Event(InputEvent::kKeyDown, 0, 'k'));
    queue.Push(Event(InputEvent::kMouseUp));
    GUIManager::ProcessInputEvents();
    ASSERT_EQ(queue.GetCount(), 2);
    EXPECT_EQ(queue.GetEvent(0).type, InputEvent::kMouseDown);
    EXPECT_EQ(queue.GetEvent(1).type, InputEvent::kMouseUp);
}

TEST_F(OnGUIScriptTest, ScriptDepthsOrderInputFrontToBackAndRepaintBackToFront)
{
    AddRecording("high", 1);
    AddRecording("low", -1);
    InputEvent down = Event(InputEvent::kMouseDown);
    GetGUIManager()->DoGUIEvent(down, true);
    EXPECT_EQ(Log(), "high 8 1 0 1|low 8 1 0 1|low 0 1 0 1|high 0 1 0 1");
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ(Log(), "high 8 1 0 1|low 8 1 0 1|high 7 1 0 1|low 7 1 0 1");
}

TEST_F(OnGUIScriptTest, AGUITargetAttributeSelectsTheDisplay)
{
    MonoBehaviour* second = test::AddScriptComponent(objects, root, ScriptClass("SecondDisplayGUI"));
    EXPECT_EQ(second->GetGUILayoutMode(), 2);
    InputEvent onZero = Event(InputEvent::kKeyDown, 0);
    GetGUIManager()->DoGUIEvent(onZero, true);
    EXPECT_EQ(Log(), "");
    InputEvent onOne = Event(InputEvent::kKeyDown, 1);
    GetGUIManager()->DoGUIEvent(onOne, true);
    EXPECT_EQ(Log(), "second 8 1|second 4 1");
}

TEST_F(OnGUIScriptTest, AnUnhandledExceptionIsLoggedForTheBehaviourAndExitGUIIsNot)
{
    MonoBehaviour* thrower = AddRecording("thrower", 0);
    MonoBehaviour* after = AddRecording("after", 0);
    int32_t keyDown = InputEvent::kKeyDown;
    uint8_t exitInstead = 0;
    Call("RecordingGUI", "SetThrow", {thrower->GetInstance(), &keyDown, &exitInstead});
    Call("RecordingGUI", "SetPushUnbalanced", {thrower->GetInstance()});
    {
        test::LogCapture log;
        InputEvent key = Event(InputEvent::kKeyDown, 0, 'e');
        GetGUIManager()->DoGUIEvent(key, true);
        EXPECT_TRUE(log.ContainsFor("thrown by thrower", thrower->GetInstanceID()));
        EXPECT_NE(key.type, InputEvent::kUsed);
    }
    // The exception counts as not used: the next behaviour still gets the event.
    EXPECT_EQ(Log(), "thrower 8 1 0 1|after 8 1 0 1|thrower 4 1 0 1|after 4 1 0 1");
    EXPECT_EQ(GetGUIState(0).clipState.GetCount(), 0);
    EXPECT_EQ(GetGUIState(0).onGUINesting, 0);

    exitInstead = 1;
    Call("RecordingGUI", "SetThrow", {thrower->GetInstance(), &keyDown, &exitInstead});
    test::LogCapture quiet;
    InputEvent key = Event(InputEvent::kKeyDown, 0, 'e');
    GetGUIManager()->DoGUIEvent(key, true);
    EXPECT_FALSE(quiet.Contains("thrown by"));
    EXPECT_FALSE(quiet.Contains("ExitGUIException"));
    EXPECT_EQ(GetGUIState(0).clipState.GetCount(), 0);
    EXPECT_EQ(GetGUIState(0).onGUINesting, 0);
    (void)after;
}

// The victim was collected for the event; destroyed by the first behaviour's OnGUI, it is
// skipped in the later passes of that event (ASan checks nothing freed is followed).
TEST_F(OnGUIScriptTest, ABehaviourDestroyedByAnotherDuringTheEventIsSkipped)
{
    MonoBehaviour* killer = AddRecording("killer", 0);
    MonoBehaviour* victim = AddRecording("victim", 0);
    Call("RecordingGUI", "SetDestroyTarget", {killer->GetInstance(), victim->GetInstance()});
    InputEvent key = Event(InputEvent::kKeyDown, 0, 'd');
    GetGUIManager()->DoGUIEvent(key, true);
    EXPECT_EQ(Log(), "killer 8 1 0 1|victim 8 1 0 1|killer 4 1 0 1");
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ(Log(), "killer 8 1 0 1|killer 7 1 0 1");
}

// The test data has no built-in skin: the first lookup logs the one error, every pass after it
// gets the same blank skin, and the script's label and button draw with it without throwing.
TEST_F(OnGUIScriptTest, WithoutTheBuiltInSkinGUISkinIsABlankSkinAndTheMissingSkinIsLoggedOnce)
{
    ASSERT_EQ(GetGUIBuiltinSkin(0), nullptr) << "the test data holds no built-in skin";
    test::AddScriptComponent(objects, root, ScriptClass("DefaultSkinGUI"));
    test::LogCapture log;
    GUIManager::RepaintDisplay(0);
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ(Log(), "skin True False|skin True True|skin True True|skin True True");
    int errors = 0;
    for (const std::string& message : log.Messages())
        errors += message == "Failed to find default skin in editor resources!" ? 1 : 0;
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(log.Contains("Exception"));
}

TEST_F(OnGUIScriptTest, AButtonClicksOnMouseUpInsideAfterItsMouseDown)
{
    test::AddScriptComponent(objects, root, ScriptClass("ButtonGUI"));
    Call("GUICalls", "ResetClicks");
    InputEventQueue& queue = GetInputEventQueue();
    InputEvent down = Event(InputEvent::kMouseDown);
    down.mousePosition = Vector2f(20, 20);
    InputEvent up = Event(InputEvent::kMouseUp);
    up.mousePosition = Vector2f(109, 39);
    queue.Push(down);
    queue.Push(up);
    GUIManager::ProcessInputEvents();
    EXPECT_EQ(Call("GUICalls", "Clicks"), "1");
    EXPECT_EQ(queue.GetCount(), 0) << "both events were used";
    EXPECT_EQ(GetSharedGUIState().hotControl, 0);
    // Released outside: capture goes, no click.
    up.mousePosition = Vector2f(110, 20);
    queue.Push(down);
    queue.Push(up);
    GUIManager::ProcessInputEvents();
    EXPECT_EQ(Call("GUICalls", "Clicks"), "1");
    EXPECT_EQ(GetSharedGUIState().hotControl, 0);
}

TEST_F(OnGUIScriptTest, AToggleFlipsOnAClickAndKeepsItsValueWhenReleasedOutside)
{
    test::AddScriptComponent(objects, root, ScriptClass("ToggleGUI"));
    InputEventQueue& queue = GetInputEventQueue();
    InputEvent down = Event(InputEvent::kMouseDown);
    down.mousePosition = Vector2f(15, 55);
    InputEvent up = Event(InputEvent::kMouseUp);
    up.mousePosition = Vector2f(29, 69);
    const std::string before = Call("GUICalls", "ToggleValue");
    queue.Push(down);
    queue.Push(up);
    GUIManager::ProcessInputEvents();
    const std::string flipped = Call("GUICalls", "ToggleValue");
    EXPECT_NE(flipped, before);
    up.mousePosition = Vector2f(31, 55);
    queue.Push(down);
    queue.Push(up);
    GUIManager::ProcessInputEvents();
    EXPECT_EQ(Call("GUICalls", "ToggleValue"), flipped);
    EXPECT_EQ(queue.GetCount(), 0) << "the release outside is used too";
    EXPECT_EQ(GetSharedGUIState().hotControl, 0);
}

// Space flips a toggle only while it is the keyboard control, and only then is the key used.
TEST_F(OnGUIScriptTest, SpaceFlipsAToggleOnlyWithKeyboardFocus)
{
    test::AddScriptComponent(objects, root, ScriptClass("ToggleGUI"));
    InputEventQueue& queue = GetInputEventQueue();
    uint8_t focused = 0;
    Call("GUICalls", "FocusToggle", {&focused});
    const std::string before = Call("GUICalls", "ToggleValue");
    queue.Push(Event(InputEvent::kKeyDown, 0, ' '));
    GUIManager::ProcessInputEvents();
    EXPECT_EQ(Call("GUICalls", "ToggleValue"), before);
    EXPECT_EQ(queue.GetCount(), 1) << "an unfocused toggle leaves the key alone";
    queue.Clear();
    focused = 1;
    Call("GUICalls", "FocusToggle", {&focused});
    queue.Push(Event(InputEvent::kKeyDown, 0, ' '));
    GUIManager::ProcessInputEvents();
    focused = 0;
    Call("GUICalls", "FocusToggle", {&focused});
    EXPECT_NE(Call("GUICalls", "ToggleValue"), before);
    EXPECT_EQ(queue.GetCount(), 0) << "the focused toggle uses the key";
}

TEST_F(OnGUIScriptTest, EventAndGUIEntryPointsAnswerAsScriptsReadThem)
{
    uint8_t disabled = 0;
    // type 11 with the GUI disabled but the raw type 0; used reads 12 even then.
    EXPECT_EQ(Call("GUICalls", "TypesOfNewMouseDown", {&disabled}), "11 0 12");
    EXPECT_EQ(Call("GUICalls", "CommandNameRoundTrip"), "[][][Copy]");
    GetInputEventQueue().Clear();
    EXPECT_EQ(Call("GUICalls", "PopFromQueue"), "False 8 0");
    GetInputEventQueue().Push(Event(InputEvent::kKeyDown, 0, 'p'));
    EXPECT_EQ(Call("GUICalls", "PopFromQueue"), "True 4 112");
    const std::string ids = Call("GUICalls", "PermanentIDs");
    const int first = std::stoi(ids.substr(0, ids.find(' ')));
    EXPECT_EQ(ids, std::to_string(first) + " " + std::to_string(first + 1));
    EXPECT_EQ(Call("GUICalls", "EnabledAndTooltip"), "True [] [hint]");
    float x = 5.0f, y = 6.0f;
    EXPECT_EQ(Call("GUICalls", "ClipConversions", {&x, &y}), "105 56 5 6 1 0");
}

TEST_F(OnGUIScriptTest, ABoxTakesAControlIDAndALabelNone)
{
    EXPECT_EQ(Call("GUICalls", "IDsAroundBoxAndLabel"), "2 1");
}
// Scripts reach the private entry points through reflection: a second "Init" frees the first
// record (ASan sees no leak), a second "Cleanup" does nothing, and an event without a record
// throws instead of reading freed or null memory.
TEST_F(OnGUIScriptTest, EventMisuseThrowsAndFreesEachRecordOnce)
{
    EXPECT_EQ(Call("EventMisuse", "InitTwiceCleanupTwiceThenRead"), "3 NullReferenceException:GetRef");
    EXPECT_EQ(Call("EventMisuse", "CopyOfAnEventWithoutRecord"), "NullReferenceException:GetRef");
}
// Every style painter shares the module's one empty record (painters have no release call, so a
// record of each would be left behind), and a painter without a record throws "GetRef".
TEST_F(OnGUIScriptTest, PaintersShareOneRecordAndOneWithoutARecordThrows)
{
    EXPECT_EQ(Call("PainterMisuse", "SharedRecordThenNone"),
              "True NullReferenceException:GetRef NullReferenceException:GetRef NullReferenceException:GetRef");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
