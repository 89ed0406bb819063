// Directors on game objects, with assets made by C# fixtures, run through whole frames of the
// director manager's slots and the LateUpdate pass: the graph built from the asset (its own
// output, the default "root" output, the asset that gives no playable), the play states through
// play, pause, resume, stop, enabling and activation, the finish of wrap mode None, rebuilding,
// output bindings, the update and wrap modes, and the graph's end with "OnDidDeleteMotion" and
// destruction.
#include "Modules/Director/PlayableDirector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Modules/Animation/Records/AnimationMessages.h"
#include "Modules/Director/PlayableDirectorBindings.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Exact in binary, like the other times used here, so sums such as 0.125 + 0.25 can be compared
// with EXPECT_EQ.
constexpr float kDelta = 0.25f;
// Fixed answers make every frame equally long, independent of any real clock. The lambdas capture
// nothing, which lets them convert to the function pointers the table holds.
const DirectorFrameServices kFrameServices = {[] { return kDelta; }, [] { return 0.02f; }, [] { return kDelta; }, [] { return 1.0f; },
                                              [] { return true; },   [] { return true; },  [] { return true; }};
// Compared with the whole captured log, so an additional message fails the test just as a missing
// one does.
constexpr char kNullPlayable[] = "PlayableAsset returned a null Playable on Instantiate";

// Time moves only when a test calls Frame, Evaluate or SetTime, so the expected times can be
// worked out by counting frames. Assets and directors are recorded by id for the teardown.
class PlayableDirectorTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        manager = GetDirectorManager();
        ASSERT_NE(manager, nullptr);
        SetDirectorFrameServices(&kFrameServices);
        // Discards what earlier tests left in the C# frame counter.
        TakeFrames();
    }
    void TearDown() override
    {
        // Newest first: MakeDirector records the game object before the asset, so the asset is
        // destroyed before the director that uses it. An object the test already destroyed is no
        // longer found by its id and is skipped.
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* object = FindInInstanceIDMap(m_Objects[i], false))
                DestroyObjectImmediate(object);
        {
            test::LogCapture quiet;
            // Destroyed graphs stay counted until the pending commands run. Running them here
            // keeps this test's graphs out of the counts the next test takes.
            manager->ProcessPendingCommands();
        }
        SetDirectorFrameServices(nullptr);
    }

    // A frame as the player runs the director's slots around the LateUpdate pass.
    void Frame()
    {
        manager->BeginFrame();
        for (DirectorPhase phase : {DirectorPhase::Update, DirectorPhase::PreAnimation, DirectorPhase::PostAnimation})
            manager->RunPhaseSlot(static_cast<int32_t>(phase));
        // Queued evaluations run after the animation phases and before the components' LateUpdate,
        // so that pass sees their results.
        manager->EvaluatePendingGraphs();
        // A director of wrap mode None ends its finished graph in this pass. It has to come after
        // the Update phase, which is where the time of a game-time graph has moved.
        GetLateUpdateList()->ExecuteUpdate(0);
        manager->RunPhaseSlot(static_cast<int32_t>(DirectorPhase::LateUpdate));
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    // The C# side makes the asset and returns its instance id, which is recorded before the id is
    // turned into an object.
    Object* MakeAsset(const char* kind)
    {
        MonoObject* text = S(kind);
        const int32_t id = test::Unboxed<int32_t>(test::ScriptResult("DirectorAssets", "Make", text));
        m_Objects.push_back(id);
        return DereferenceInstanceID(id);
    }
    // Returns the behaviour frames counted since the previous call and starts again from zero.
    // Call it once to drain the counter before the step that is to be measured.
    int TakeFrames() { return test::Unboxed<int32_t>(test::ScriptResult("DirectorAssets", "TakeFrames")); }

    // A director on a new game object, the asset set (no graph yet: the director awoke without one).
    PlayableDirector* MakeDirector(const char* assetKind, bool active = true)
    {
        // With active false the component is added to an inactive object, where Play can record
        // the request but build no graph.
        GameObject* gameObject = Make("director", nullptr, active);
        m_Objects.push_back(gameObject->GetInstanceID());
        auto* director = static_cast<PlayableDirector*>(AddComponent(*gameObject, PlayableDirector::GetStaticTypeRecord()));
        if (assetKind != nullptr)
            director->SetPlayableAsset(MakeAsset(assetKind));
        return director;
    }

    DirectorManager* manager = nullptr;
    std::vector<InstanceID> m_Objects;
};

TEST_F(PlayableDirectorTest, PlayBuildsTheAssetsGraphAndItsBehavioursRunEveryFrame)
{
    PlayableDirector* director = MakeDirector("output");
    // Setting the asset built nothing; it is Play that makes the graph.
    EXPECT_FALSE(PlayableGraph::IsValidHandle(director->GetGraphHandle()));
    director->Play();
    PlayableGraph* graph = director->GetGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetTimeUpdateMode(), GraphTimeUpdateMode::GameTime);
    EXPECT_EQ(graph->GetResolver(), GetOrCreateManagedObject(director));
    // The asset made its own output: no default one.
    ASSERT_EQ(graph->GetOutputCount(), 1);
    // The output gives out its name as a hash, so the expected name goes through the same hash
    // function.
    EXPECT_EQ(graph->GetOutput(0)->GetNameHash(), HashPlayableOutputName("out"));
    Playable* root = director->GetRootPlayable();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetDuration(), 4.0);
    EXPECT_EQ(root->GetWrapMode(), DirectorWrapMode::None);
    EXPECT_EQ(director->GetDuration(), 4.0);

    // The first frame after Play moves no time, so two frames go by before measuring. The counter
    // is then drained, and the next frame must add exactly one behaviour call and 0.25 seconds.
    Frames(2);
    EXPECT_EQ(director->GetPlayState(), 1);
    const double before = director->GetTime();
    EXPECT_GT(TakeFrames(), 0);
    Frame();
    EXPECT_EQ(TakeFrames(), 1);
    EXPECT_DOUBLE_EQ(director->GetTime() - before, kDelta);
    // Membership in this list is what lets the director notice in LateUpdate that its root is
    // done.
    EXPECT_TRUE(director->IsInLateUpdateList());
}

TEST_F(PlayableDirectorTest, AnAssetWithoutOutputsGetsTheDefaultRootOutput)
{
    PlayableDirector* director = MakeDirector("recording");
    director->Play();
    PlayableGraph* graph = director->GetGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->GetOutputCount(), 1);
    PlayableOutput* output = graph->GetOutput(0);
    EXPECT_EQ(output->GetNameHash(), 0x16f4f95bu) << "the CRC-32 of \"root\"";
    EXPECT_EQ(output->GetOutputType(), static_cast<int32_t>(PlayableType::Script));
    EXPECT_EQ(output->GetSourcePlayable(), director->GetRootPlayable());
    EXPECT_EQ(output->GetSourceInputPort(), -1);
    // The default output refers to the asset, which is why the asset works as the key in the
    // generic binding test.
    EXPECT_EQ(output->GetReferenceObject(), director->GetPlayableAssetID());
    // Without a duration of its own the root keeps the asset's (infinite) one.
    EXPECT_TRUE(std::isinf(director->GetRootPlayable()->GetDuration()));
}

TEST_F(PlayableDirectorTest, AnAssetGivingNoPlayableLeavesNoGraphAndIsTriedAgain)
{
    PlayableDirector* director = MakeDirector("empty");
    // Counted before the first attempt, so any graph left over from a failed build shows up as a
    // difference.
    const size_t graphsBefore = manager->GetGraphCount();
    // The second round shows that a failed build is not remembered: Play tries again and logs the
    // message again.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        test::LogCapture log;
        director->Play();
        EXPECT_EQ(log.Messages(), std::vector<std::string>{kNullPlayable});
        EXPECT_FALSE(PlayableGraph::IsValidHandle(director->GetGraphHandle()));
        // The stored state keeps the request to play although the build failed. The state in
        // effect is 0 because there is no graph.
        EXPECT_EQ(director->GetStoredPlayState(), 1);
        EXPECT_EQ(director->GetPlayState(), 0);
    }
    // The graphs of the failed attempts leave the count only when the pending commands run, so the
    // comparison has to wait for this.
    manager->ProcessPendingCommands();
    EXPECT_EQ(manager->GetGraphCount(), graphsBefore) << "the graphs made for it are destroyed";
}

// Events in order, each followed by two frames: the play state, the time and whether a graph is
// there after each.
TEST_F(PlayableDirectorTest, PlayStatesFollowTheEvents)
{
    PlayableDirector* director = MakeDirector("output");
    director->SetInitialTime(0.5);
    GameObject& gameObject = director->GetGameObject();
    struct Step
    {
        const char* event;
        // playState is the state in effect, stored is what was last requested. They differ while
        // the director is disabled, its object is inactive, or Stop has ended the graph with
        // play-on-awake set.
        int32_t playState;
        int32_t stored;
        bool graph;
        // The time after the event's frame: -1 for "moved on since the previous step", else exact.
        double time;
    };
    // A time of -2 stands for "unchanged since the previous step". Disabling keeps the graph,
    // while deactivating removes it but keeps the time and the stored state. The two activations
    // differ by that state: with 1 stored a new graph is built and moves on, with 0 stored nothing
    // is built and even resume has no effect. Only play starts it again.
    const Step steps[] = {
        {"play", 1, 1, true, -1},
        {"pause", 0, 0, true, -2},
        {"pause", 0, 0, true, -2},
        {"resume", 1, 1, true, -1},
        {"disable", 0, 1, true, -2},
        {"enable", 1, 1, true, -1},
        {"deactivate", 0, 1, false, -2},
        {"activate", 1, 1, true, -1},
        {"pause", 0, 0, true, -2},
        {"deactivate", 0, 0, false, -2},
        {"activate", 0, 0, false, -2},
        {"resume", 0, 0, false, -2},
        {"play", 1, 1, true, -1},
        {"stop", 0, 1, false, 0.5},
        {"play", 1, 1, true, -1},
        {"awakeOff", 1, 1, true, -1},
        {"stop", 0, 0, false, 0.5},
    };
    // Taken before the first event, so "play" too is compared with a real earlier time.
    double previous = director->GetTime();
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.event);
        const std::string event = step.event;
        if (event == "play")
            director->Play();
        else if (event == "pause")
            director->Pause();
        else if (event == "resume")
            director->Resume();
        else if (event == "stop")
            director->Stop();
        else if (event == "disable" || event == "enable")
            director->SetEnabled(event == "enable");
        else if (event == "deactivate" || event == "activate")
            gameObject.SetActive(event == "activate");
        else if (event == "awakeOff")
            director->SetInitialState(0);
        // A graph played now moves from its second frame on.
        Frames(2);
        EXPECT_EQ(director->GetPlayState(), step.playState);
        EXPECT_EQ(director->GetStoredPlayState(), step.stored);
        EXPECT_EQ(PlayableGraph::IsValidHandle(director->GetGraphHandle()), step.graph);
        // Read once, so the value checked is the same one carried over to the next step.
        const double time = director->GetTime();
        if (step.time == -1)
            EXPECT_GT(time, previous);
        else if (step.time == -2)
            EXPECT_EQ(time, previous) << "the time stays";
        else
            EXPECT_EQ(time, step.time);
        previous = time;
    }
}

TEST_F(PlayableDirectorTest, PlayWithoutAnAssetOrOnAnInactiveObjectOnlyRecordsTheState)
{
    PlayableDirector* bare = MakeDirector(nullptr);
    // Pausing before any Play has no graph to act on either.
    bare->Pause();
    bare->Play();
    bare->Pause();
    EXPECT_EQ(bare->GetStoredPlayState(), 1) << "Pause without a graph changes nothing";
    EXPECT_EQ(bare->GetPlayState(), 0);

    PlayableDirector* inactive = MakeDirector("output", false);
    inactive->Play();
    EXPECT_FALSE(PlayableGraph::IsValidHandle(inactive->GetGraphHandle()));
    EXPECT_EQ(inactive->GetStoredPlayState(), 1);
    // Activation finds the stored 1 from the earlier Play and starts the graph, without a second
    // call to Play.
    inactive->GetGameObject().SetActive(true);
    Frame();
    EXPECT_EQ(inactive->GetPlayState(), 1);
}

TEST_F(PlayableDirectorTest, WrapModeNoneEndsAtTheFirstLateUpdateAfterTheRootIsDone)
{
    // Hold is the counterpart: the same asset and times, but the graph has to survive its end.
    for (DirectorWrapMode wrap : {DirectorWrapMode::None, DirectorWrapMode::Hold})
    {
        SCOPED_TRACE(static_cast<int32_t>(wrap));
        PlayableDirector* director = MakeDirector("short");
        director->SetWrapMode(wrap);
        director->SetInitialTime(0.125);
        director->Play();
        // 0.125 + 0.25 x 2 reaches the 0.5 duration within a few frames; no frame ends with a done
        // root still in a graph of wrap mode None.
        for (int frame = 0; frame < 6; ++frame)
        {
            // Counting that the graph moves from its second frame on, the time is 0.125 after
            // frame one and 0.375 after frame two, and frame three would pass 0.5. Six frames
            // leave room beyond that.
            Frame();
            const Playable* root = director->GetRootPlayable();
            if (wrap == DirectorWrapMode::None)
            {
                // The root is null once the graph is gone, so the check holds before the end and
                // after it. A done root may not be seen after any frame, as the LateUpdate of that
                // same frame must have removed the graph.
                EXPECT_FALSE(root != nullptr && root->IsDone()) << frame;
            }
        }
        if (wrap == DirectorWrapMode::None)
        {
            // Ending by itself leaves the director as Stop does: no graph, the time back at the
            // initial 0.125, and the play-on-awake value 1 as the stored state.
            EXPECT_FALSE(PlayableGraph::IsValidHandle(director->GetGraphHandle()));
            EXPECT_EQ(director->GetTime(), 0.125);
            EXPECT_EQ(director->GetPlayState(), 0);
            EXPECT_EQ(director->GetStoredPlayState(), 1);
        }
        else
        {
            // Hold stops the time at the duration, 0.5 and not 0.625, and the director still
            // counts as playing.
            EXPECT_TRUE(PlayableGraph::IsValidHandle(director->GetGraphHandle()));
            EXPECT_EQ(director->GetTime(), 0.5);
            EXPECT_EQ(director->GetPlayState(), 1);
        }
    }
}

TEST_F(PlayableDirectorTest, RebuildGivesANewGraphPlayingOnlyWhenItPlayed)
{
    PlayableDirector* director = MakeDirector("output");
    director->Play();
    Frame();
    // A handle is kept by value and can be tested after its graph is gone, which a graph pointer
    // would not allow.
    const PlayableGraphHandle first = director->GetGraphHandle();
    director->RebuildGraph();
    EXPECT_FALSE(PlayableGraph::IsValidHandle(first));
    ASSERT_TRUE(PlayableGraph::IsValidHandle(director->GetGraphHandle()));
    EXPECT_TRUE(director->GetGraph()->IsPlaying());
    EXPECT_EQ(director->GetStoredPlayState(), 1);

    // A paused graph is replaced as well, but the new one is not started: the rebuild follows the
    // state before it.
    director->Pause();
    const PlayableGraphHandle second = director->GetGraphHandle();
    director->RebuildGraph();
    EXPECT_FALSE(PlayableGraph::IsValidHandle(second));
    ASSERT_TRUE(PlayableGraph::IsValidHandle(director->GetGraphHandle()));
    EXPECT_FALSE(director->GetGraph()->IsPlaying());
    EXPECT_EQ(director->GetStoredPlayState(), 0);
    EXPECT_EQ(director->GetPlayState(), 0);
}

TEST_F(PlayableDirectorTest, ModesAndTime)
{
    PlayableDirector* director = MakeDirector("output");
    director->Play();
    director->SetTimeUpdateMode(GraphTimeUpdateMode::Manual);
    EXPECT_EQ(director->GetGraph()->GetTimeUpdateMode(), GraphTimeUpdateMode::GameTime) << "the graph keeps its mode";
    director->SetWrapMode(DirectorWrapMode::Loop);
    // Unlike the update mode, a new wrap mode reaches the root of the existing graph at once.
    EXPECT_EQ(director->GetRootPlayable()->GetWrapMode(), DirectorWrapMode::Loop);
    director->SetTime(1.75);
    EXPECT_EQ(director->GetRootPlayable()->GetTime(), 1.75);
    EXPECT_EQ(director->GetTime(), 1.75);
    // The rebuild is the point at which the Manual mode set above reaches a graph.
    director->RebuildGraph();
    EXPECT_EQ(director->GetGraph()->GetTimeUpdateMode(), GraphTimeUpdateMode::Manual);
    EXPECT_EQ(director->GetPlayState(), 1) << "both manual";

    // Manual graphs move only when evaluated; an evaluation moves no time but runs the behaviours.
    const double before = director->GetTime();
    Frames(2);
    EXPECT_EQ(director->GetTime(), before);
    // Drains the counter, so the single behaviour call found below can only come from Evaluate.
    TakeFrames();
    director->Evaluate();
    EXPECT_EQ(TakeFrames(), 1);
    EXPECT_EQ(director->GetTime(), before);
}

// Awakes take the initial time and state, the default one gives the root the wrap mode again;
// the awake of an activation keeps what the deactivation saved.
TEST_F(PlayableDirectorTest, AwakesTakeTheInitialValues)
{
    PlayableDirector* director = MakeDirector("output");
    director->Play();
    director->Pause();
    director->SetTime(1.5);
    Playable* root = director->GetRootPlayable();
    // Makes the root differ from the director's own mode, None, so that an awake which copies the
    // director's mode becomes visible.
    root->SetWrapMode(DirectorWrapMode::Hold);
    // The director was paused, so a stored state of 0 after this awake shows that the initial
    // state of 1 was not applied.
    director->AwakeFromLoad(kAwakeModeActivation);
    EXPECT_EQ(director->GetStoredPlayState(), 0);
    EXPECT_EQ(root->GetWrapMode(), DirectorWrapMode::Hold);
    director->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(director->GetStoredPlayState(), 1);
    EXPECT_EQ(root->GetWrapMode(), DirectorWrapMode::Hold) << "only the default awake sets the root's wrap mode";
    // Back to a stored 0, so that the 1 checked at the end must come from the default awake.
    director->Pause();
    director->AwakeFromLoad(kAwakeModeDefault);
    EXPECT_EQ(root->GetWrapMode(), DirectorWrapMode::None);
    EXPECT_EQ(director->GetStoredPlayState(), 1);
}

TEST_F(PlayableDirectorTest, GenericBindingsGiveScriptOutputsTheirUserData)
{
    // This asset makes no output of its own, so the default output is used and the asset is its
    // binding key.
    PlayableDirector* director = MakeDirector("recording");
    GameObject* bound = Make("bound");
    GameObject* other = Make("other");
    Object* asset = DereferenceInstanceID(director->GetPlayableAssetID());
    director->SetGenericBinding(asset, bound);
    director->Play();
    PlayableOutput* output = director->GetGraph()->GetOutput(0);
    // The default output was made after the binding pass: a second binding sets it.
    director->SetGenericBinding(asset, bound);
    EXPECT_EQ(output->GetUserData(), GetOrCreateManagedObject(bound));
    // A null value stores 0 and leaves the user data; a null key changes nothing but rebinds.
    director->SetGenericBinding(asset, nullptr);
    // The output still has the old object while the director's table already gives null for the
    // key. HasGenericBinding stays true because the entry was emptied, not removed.
    EXPECT_EQ(output->GetUserData(), GetOrCreateManagedObject(bound));
    EXPECT_EQ(director->GetGenericBinding(asset), nullptr);
    EXPECT_TRUE(director->HasGenericBinding(asset));
    director->SetGenericBinding(nullptr, other);
    EXPECT_EQ(director->GetSceneBindings().size(), 1u);
    EXPECT_FALSE(director->HasGenericBinding(nullptr));

    // Capacity doubles from 1.
    std::vector<size_t> capacities;
    // One entry exists already, with capacity 1. Adding "a" makes two entries and capacity 2, "b"
    // makes three and doubles it to 4, and "c" fills the fourth place without growing.
    for (const char* name : {"a", "b", "c"})
    {
        director->SetGenericBinding(Make(name), other);
        capacities.push_back(director->GetSceneBindings().capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{2, 4, 4}));
    // This object was only ever a value, and lookups go by key alone.
    EXPECT_EQ(director->GetGenericBinding(bound), nullptr);
}

TEST_F(PlayableDirectorTest, TheGraphGoesWithDeletedMotionAssetChangesAndDestruction)
{
    PlayableDirector* director = MakeDirector("output");
    director->Play();
    ASSERT_TRUE(PlayableGraph::IsValidHandle(director->GetGraphHandle()));
    const MessageHandlerTable& table = GetMessageHandlerTable();
    const uint32_t typeIndex = director->GetCachedTypeIndex();
    ASSERT_TRUE(table.HasHandler(typeIndex, kOnDidDeleteMotionMessage.messageIndex));
    // Sent through the handler table and not by calling the director directly, so the registration
    // of the handler is tested together with its effect.
    table.InvokeHandler(typeIndex, director, kOnDidDeleteMotionMessage.messageIndex, MessageData());
    EXPECT_FALSE(PlayableGraph::IsValidHandle(director->GetGraphHandle()));

    // Losing the graph to the message does not stop a later Play from building another, which the
    // asset change below then has to remove.
    director->Play();
    director->SetPlayableAsset(MakeAsset("recording"));
    EXPECT_FALSE(PlayableGraph::IsValidHandle(director->GetGraphHandle())) << "a new asset builds nothing";

    director->Play();
    // Clears out the graphs ended by the earlier steps before counting. The destruction below must
    // then lower the count by exactly one, the director's current graph.
    manager->ProcessPendingCommands();
    const size_t graphs = manager->GetGraphCount();
    DestroyObjectImmediate(&director->GetGameObject());
    manager->ProcessPendingCommands();
    EXPECT_EQ(manager->GetGraphCount(), graphs - 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
