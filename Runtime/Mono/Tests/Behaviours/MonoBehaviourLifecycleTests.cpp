// The life cycle of script components, driven frame by frame in the frame loop's order
// (ScriptFrames): what each script of Managed/Tests/TestScripts/LifeCycle.cs logs, and when.
// A log reads as the order things ran in, with the frame's phases marked ("fixed", "update",
// "late", "rendered").
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestMessages.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/ImageFilters.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The GUI module as a recording stand-in.
std::vector<BehaviourListNode*> s_GUINodes;
// Nothing sets this back to zero, so the expectation of exactly 1 holds because a single test
// calls DoGUI while the table below is installed.
int32_t s_GUICalls = 0;
// The entries are plain functions: the lambdas capture nothing, which is why what they record goes
// into namespace variables.
const IMGUIModuleInterface kRecordingGUI = {
    [](int32_t guiState, ObjectGUIState&, int32_t first, int32_t second, void*, InstanceID) {
        ++s_GUICalls;
        // The sum shows in DoGUI's result that all three integers came through: DoGUI(1, 2, 3)
        // gives 6. It does not show their order.
        return guiState + first + second;
    },
    [](BehaviourListNode& node) { s_GUINodes.push_back(&node); },
    [](void*) { return 2; },
};

class LifeCycleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        test::RegisterScriptHooks();
        // Taking the log also empties it, so anything logged before this point cannot show up in a
        // test's first expectation.
        test::TakeScriptLog();
    }

    MonoBehaviour* Add(const char* className, bool active = true, bool enabled = true)
    {
        return AddTo(m_Objects.MakeGameObject(active), className, enabled);
    }

    // An active game object with a camera, for the behaviours that register image filters.
    GameObject* MakeCameraObject()
    {
        GameObject* gameObject = m_Objects.MakeGameObject(true);
        m_Objects.MakeComponent<Camera>(gameObject);
        return gameObject;
    }

    // Both branches leave the behaviour awake with its script bound; they differ in the enabled
    // flag it wakes with. The disabled case is built by hand here because the flag has to be
    // cleared before the waking.
    MonoBehaviour* AddTo(GameObject* gameObject, const char* className, bool enabled = true)
    {
        if (enabled)
            return test::AddScriptComponent(m_Objects, gameObject, test::ScriptClass(className));
        MonoBehaviour* behaviour = m_Objects.MakeComponent<MonoBehaviour>(gameObject);
        behaviour->Reset();
        // Must come before AwakeFromLoad: a behaviour that wakes enabled on an active object gets
        // OnEnable at once, and the tests of disabled behaviours expect "ctor Awake" alone.
        behaviour->SetEnabled(false);
        behaviour->SetScriptByClass(test::ScriptClass(className));
        behaviour->AwakeFromLoad(kAwakeModeClone);
        return behaviour;
    }

    // Members are destroyed in reverse order: the test objects go first, then the frames, and the
    // scripting manager last, so scripts are still backed by it while their objects are torn down.
    // Keep this order.
    test::ScopedScriptingManager m_Scope;
    test::ScriptFrames m_Frames;
    test::TestObjects m_Objects;
};

TEST_F(LifeCycleTest, EnabledBehaviourRunsEveryCallbackInFrameOrder)
{
    MonoBehaviour* behaviour = Add("LifeCycleRecorder");
    EXPECT_EQ(test::TakeScriptLog(), "ctor Awake OnEnable");
    m_Frames.RunFrame();
    // The delayed start runs in the frame's first pass, before the fixed step.
    EXPECT_EQ(test::TakeScriptLog(), "Start FixedUpdate fixed Update update LateUpdate late rendered");
    // The second frame differs from the first only by the missing Start, which runs once in a
    // behaviour's life.
    m_Frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "FixedUpdate fixed Update update LateUpdate late rendered");
    behaviour->SetEnabled(false);
    m_Frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "OnDisable fixed update late rendered");
    // The behaviour is already disabled and has had its OnDisable, so destruction adds OnDestroy
    // alone.
    DestroyObjectImmediate(behaviour);
    EXPECT_EQ(test::TakeScriptLog(), "OnDestroy");
}

TEST_F(LifeCycleTest, DisabledBehaviourOnActiveObjectGetsAwakeOnly)
{
    MonoBehaviour* behaviour = Add("LifeCycleRecorder", true, false);
    EXPECT_EQ(test::TakeScriptLog(), "ctor Awake");
    m_Frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "fixed update late rendered");
    // OnEnable arrives inside this call, with no frame run in between; Start still waits for the
    // next frame.
    behaviour->SetEnabled(true);
    EXPECT_EQ(test::TakeScriptLog(), "OnEnable") << "Awake ran once already";
    m_Frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "Start FixedUpdate fixed Update update LateUpdate late rendered");
}

TEST_F(LifeCycleTest, InactiveObjectGetsNothingUntilActivated)
{
    MonoBehaviour* behaviour = Add("LifeCycleRecorder", false);
    // The managed instance is made even on an inactive object; only the callbacks are held back.
    EXPECT_EQ(test::TakeScriptLog(), "ctor");
    m_Frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "fixed update late rendered");
    EXPECT_FALSE(behaviour->IsAwakeCalled());
}

// The Update list runs lower execution orders first, whatever the order of adding.
TEST_F(LifeCycleTest, UpdateListsRunByExecutionOrder)
{
    Add("LifeCycleRecorder");
    Add("OrderedScript");
    // Drops what adding the two scripts logged, so that the next log holds the Update pass alone.
    test::TakeScriptLog();
    // Runs the list directly instead of a whole frame. No delayed pass has come before, so the
    // recorder's own Start appears just ahead of its Update, and there are no phase marks.
    GetUpdateList()->ExecuteUpdate(0);
    EXPECT_EQ(test::TakeScriptLog(), "OrderedUpdate Start Update");
}

TEST_F(LifeCycleTest, StartWithoutUpdateComesFromTheDelayedCall)
{
    Add("StartOnly");
    EXPECT_EQ(test::TakeScriptLog(), "");
    // Start is logged ahead of "fixed", which places it in the delayed pass; the second frame
    // shows that it does not come again.
    m_Frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "Start fixed update late rendered");
    m_Frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "fixed update late rendered");
}

// An Update pass before any delayed pass runs the start step first: Main, then Start.
TEST_F(LifeCycleTest, UpdateRunsMainAndStartFirst)
{
    Add("MainAndStart");
    GetUpdateList()->ExecuteUpdate(0);
    EXPECT_EQ(test::TakeScriptLog(), "Main Start Update");
    m_Frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "fixed Update update late rendered") << "the delayed call finds the step done";
}

TEST_F(LifeCycleTest, AwakeThatDisablesItsBehaviourPreventsOnEnableAndTheFilter)
{
    GameObject* gameObject = MakeCameraObject();
    MonoBehaviour* behaviour = AddTo(gameObject, "DisablesInAwake");
    EXPECT_EQ(test::TakeScriptLog(), "Awake OnDisable");
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_FALSE(gameObject->QueryComponent<Camera>()->HasImageFilters());
}

TEST_F(LifeCycleTest, ThrowingAwakeDisablesTheBehaviour)
{
    // Has to exist before the script is added, since Awake throws while Add is still running.
    test::LogCapture capture;
    MonoBehaviour* behaviour = Add("ThrowingAwake");
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_EQ(test::TakeScriptLog(), "");
    // Stops the test here when nothing was captured, as the next lines index the first record.
    ASSERT_FALSE(capture.Records().empty());
    EXPECT_EQ(capture.Records()[0].type, kLogTypeException);
    EXPECT_EQ(capture.Records()[0].instanceID, behaviour->GetInstanceID());
}

// OnDisable destroys its own behaviour: the rest of the removal does not run on it.
TEST_F(LifeCycleTest, DestroyInsideOnDisableStopsTheRemoval)
{
    MonoBehaviour* behaviour = Add("DestroysInOnDisable");
    // Kept now because the behaviour is gone once SetEnabled(false) returns; from there on it may
    // be looked up by ID but not reached through the pointer.
    const InstanceID instanceID = behaviour->GetInstanceID();
    EXPECT_EQ(test::TakeScriptLog(), "Awake");
    test::LogCapture capture;
    behaviour->SetEnabled(false);
    EXPECT_EQ(test::TakeScriptLog(), "OnDisable OnDestroy") << "no OnDisableINTERNAL after the destruction";
    EXPECT_EQ(FindInInstanceIDMap(instanceID, false), nullptr);
    // No frame ran between adding and disabling, so a start was still pending; a leftover one
    // would show up in this log.
    m_Frames.RunFrame();
    EXPECT_EQ(test::TakeScriptLog(), "fixed update late rendered") << "its delayed start went with it";
}

// A scriptable object wakes without a game object and hears OnDisable when it is destroyed; a
// behaviour script hears OnDisable only when it leaves the lists.
TEST_F(LifeCycleTest, ScriptableObjectGetsOnDisableFromItsDestruction)
{
    MonoBehaviour* settings = m_Objects.Make<MonoBehaviour>();
    settings->SetScriptByClass(test::ScriptClass("SettingsRecorder"));
    settings->AwakeFromLoad(kAwakeModeClone);
    EXPECT_EQ(test::TakeScriptLog(), "Awake OnEnable");
    // Runs the destruction callbacks without deleting the object, which is why the behaviour below
    // can take the same call twice.
    settings->WillDestroyComponent();
    EXPECT_EQ(test::TakeScriptLog(), "OnDisable OnDestroy");

    MonoBehaviour* behaviour = Add("LifeCycleRecorder", true, false);
    test::TakeScriptLog();
    behaviour->WillDestroyComponent();
    EXPECT_EQ(test::TakeScriptLog(), "OnDestroy");
    test::LogCapture capture;
    behaviour->WillDestroyComponent();
    EXPECT_EQ(capture.Messages(),
              std::vector<std::string>{"DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"});
}

TEST_F(LifeCycleTest, ImageFiltersTakeTheirKindFromTheAttributes)
{
    GameObject* gameObject = MakeCameraObject();
    // A reference to the camera's own lists, not a copy, so the later checks see filters join and
    // leave.
    const ImageFilters& filters = gameObject->QueryComponent<Camera>()->GetBuiltinRenderLoopObject()->imageFilters;
    // Taken as a baseline, so the later check depends on the increase and not on the total.
    const size_t renderObjects = GetCameraManager().GetRenderObjectCount();
    // Installed before the scripts are added, because a script's OnGUI is checked against the
    // module at that time.
    SetIMGUIInterface(&kRecordingGUI);
    MonoBehaviour* both = AddTo(gameObject, "ImageEffects");
    MonoBehaviour* ldr = AddTo(gameObject, "LdrImageEffect");
    ASSERT_EQ(filters.GetOpaque().size(), 1u);
    ASSERT_EQ(filters.GetFinal().size(), 1u);
    EXPECT_EQ(filters.GetOpaque()[0].component, both);
    EXPECT_EQ(filters.GetOpaque()[0].kind, kImageFilterOpaque) << "opaque wins over after-scale";
    EXPECT_EQ(filters.GetOpaque()[0].transformsToLDR, 0);
    EXPECT_EQ(filters.GetFinal()[0].component, ldr);
    EXPECT_EQ(filters.GetFinal()[0].kind, kImageFilterAfterScale);
    EXPECT_EQ(filters.GetFinal()[0].transformsToLDR, 1);
    EXPECT_EQ(GetCameraManager().GetRenderObjectCount(), renderObjects + 1) << "the one with OnRenderObject joins";
    EXPECT_TRUE(ldr->GetRenderObjectNode().IsInList());
    EXPECT_FALSE(both->GetRenderObjectNode().IsInList());
    EXPECT_EQ(ldr->GetGUILayoutMode(), 2);
    EXPECT_EQ(ldr->DoGUI(1, 2, 3), 6);
    EXPECT_EQ(s_GUICalls, 1);

    // Calls the filter as registered, with the component stored beside it; the script only logs,
    // so null serves for the other arguments.
    filters.GetOpaque()[0].callback(filters.GetOpaque()[0].component, nullptr, nullptr);
    EXPECT_EQ(test::TakeScriptLog(), "OnRenderImage");
    ldr->CallOnRenderObject();
    EXPECT_EQ(test::TakeScriptLog(), "OnRenderObject");
    both->SetEnabled(false);
    EXPECT_TRUE(filters.GetOpaque().empty()) << "the disabled behaviour's filter leaves the camera";
    EXPECT_EQ(filters.GetFinal().size(), 1u);
    // The interface is global: the test after this one counts on finding no module.
    SetIMGUIInterface(nullptr);
}

TEST_F(LifeCycleTest, OnGUIWithoutTheModuleIsReportedAndIgnored)
{
    // Starts before Add, since the report is printed while the behaviour is being added.
    test::PrintedLines printed;
    MonoBehaviour* behaviour = Add("LdrImageEffect");
    EXPECT_NE(printed.Text().find("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n"),
              std::string::npos);
    // The same arguments gave 6 with the recording table; without a module the answer is 0.
    EXPECT_EQ(behaviour->DoGUI(1, 2, 3), 0);
}

// Mode bit 16 calls OnDidApplyAnimationProperties only on an active game object; supported
// messages hold the tracked ones the script has.
TEST_F(LifeCycleTest, SupportedMessagesAreTheTrackedOnesOfTheScript)
{
    MonoBehaviour* receiver = Add("ArgumentReceiver");
    // The message index wraps at 32 to pick a bit of the mask: index 37, for instance, would give
    // bit 5, the value 32.
    const uint32_t bit = 1u << (static_cast<uint32_t>(test::kTestTrackedMessage.messageIndex) % 32u);
    EXPECT_EQ(receiver->GetSupportedMessages(), bit);
    // Tests the one bit only, as a game object's mask may hold messages of its other components
    // too.
    EXPECT_NE(receiver->GetGameObjectPtr()->GetSupportedMessages() & bit, 0u);
    EXPECT_EQ(Add("TableDerived")->GetSupportedMessages(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
