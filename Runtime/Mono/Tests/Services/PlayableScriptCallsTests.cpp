// Graphs that C# scripts build through the playable calls, run by the director's drains and
// slots as the player runs them; the calls on bad handles; the playable asset questions; and
// the registration of every internal call of the playable classes.
#include "Runtime/Mono/Services/PlayableScriptCalls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Services/ScriptObjectOperations.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string Script(const char* method) { return test::CallForString("PlayableGraphScripts", method, nullptr, 0); }

std::string Script(const char* method, const char* text)
{
    void* arguments[] = {text != nullptr ? NewManagedString(text) : nullptr};
    return test::CallForString("PlayableGraphScripts", method, arguments, 1);
}

PlayableGraph* ParseGraph(const std::string& text)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return nullptr;
    PlayableGraphHandle handle;
    handle.node = reinterpret_cast<PlayableHandleNode*>(static_cast<intptr_t>(std::stoll(text.substr(0, colon))));
    handle.version = static_cast<uint32_t>(std::stoul(text.substr(colon + 1)));
    return PlayableGraph::FromHandle(handle);
}

const DirectorFrameServices kFrameServices = {[] { return 0.25f; }, [] { return 0.02f; }, [] { return 0.25f; }, [] { return 1.0f; },
                                              [] { return true; },  [] { return true; },  [] { return true; }};

class PlayableScriptCallsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        manager = GetDirectorManager();
        ASSERT_NE(manager, nullptr);
        SetDirectorFrameServices(&kFrameServices);
    }
    void TearDown() override
    {
        test::LogCapture quiet;
        manager->ProcessPendingCommands();
        SetDirectorFrameServices(nullptr);
        // Left alive, the script assets would be found by a later assembly reload.
        for (const int32_t asset : madeAssets)
            if (Object* object = DereferenceInstanceID(asset))
                DestroyObjectImmediateFromScript(object);
    }
    // A script asset of the kind ("recording", "empty", "timed" or "none"), destroyed with the test.
    int32_t MakeAsset(const char* kind)
    {
        void* arguments[] = {NewManagedString(kind)};
        MonoObject* boxed = test::CallTestMethod("PlayableGraphScripts", "MakeAsset", arguments, 1);
        const int32_t asset = test::Unboxed<int32_t>(boxed);
        madeAssets.push_back(asset);
        return asset;
    }
    // The frame's director slots in the player's order.
    void Frame()
    {
        manager->BeginFrame();
        for (DirectorPhase phase : {DirectorPhase::Update, DirectorPhase::PreAnimation, DirectorPhase::PostAnimation})
            manager->RunPhaseSlot(static_cast<int32_t>(phase));
        manager->EvaluatePendingGraphs();
        manager->RunPhaseSlot(static_cast<int32_t>(DirectorPhase::LateUpdate));
    }

    DirectorManager* manager = nullptr;
    std::vector<int32_t> madeAssets;
};

// The behaviours hear of creation when the script builds the graph, of the start at the drain,
// of every frame in the order of the walks (the throwing one's exception logged, the next one
// still called), and of the destroy at the drain after it.
TEST_F(PlayableScriptCallsTest, AScriptBuiltGraphCallsItsBehavioursInOrder)
{
    EXPECT_EQ(Script("Build"), "root.OnPlayableCreate leaf.OnPlayableCreate");
    PlayableGraph* graph = ParseGraph(Script("Graph"));
    ASSERT_NE(graph, nullptr);
    EXPECT_FALSE(graph->IsNativeOnly());
    manager->ProcessPendingCommands();
    // Not advanced yet, each playable reports its time as set (flag bit 1).
    EXPECT_EQ(Script("Take"), "root.OnGraphStart root.OnBehaviourPlay(0 1 1 2) leaf.OnGraphStart leaf.OnBehaviourPlay(0 0.5 0.5 2)");
    {
        test::LogCapture log;
        Frame();
        EXPECT_EQ(Script("Take"), "root.PrepareFrame(0.25 1 1 0) thrower.PrepareFrame leaf.PrepareFrame(0.25 0.5 0.5 0) "
                                  "root.ProcessFrame(0.25 1 1 0)[data] leaf.ProcessFrame(0.25 0.5 0.5 0)[data]");
        int exceptions = 0;
        for (const test::CapturedRecord& record : log.Records())
            exceptions += record.type == kLogTypeException ? 1 : 0;
        EXPECT_EQ(exceptions, 1) << "the throwing behaviour's exception, logged by the call";
    }
    {
        test::LogCapture quiet;
        Frame();
    }
    EXPECT_EQ(Script("Take").find("(not mine)"), std::string::npos);
    EXPECT_EQ(Script("Destroy"), "invalid");
    manager->ProcessPendingCommands();
    EXPECT_EQ(Script("Take"), "root.OnBehaviourPause(0 1 1 0) leaf.OnBehaviourPause(0 0.5 0.5 0) root.OnGraphStop root.OnPlayableDestroy "
                              "leaf.OnGraphStop leaf.OnPlayableDestroy");
}

constexpr const char kGraphNeverMade[] =
    "System.InvalidOperationException|This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.";
constexpr const char kGraphNull[] = "System.NullReferenceException|This PlayableGraph is null. Call IsValid() on PlayableGraphs to verify "
                                    "that they are valid before calling methods on them.";
constexpr const char kGraphDead[] = "System.InvalidOperationException|This PlayableGraph is invalid. It may have been deleted.";
constexpr const char kPlayableNeverMade[] =
    "System.ArgumentException|The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method";
constexpr const char kPlayableDead[] = "System.InvalidOperationException|The playable passed as an argument is invalid. It may have been deleted.";
constexpr const char kOutputNeverMade[] = "System.InvalidOperationException|This PlayableOutput is invalid. To create a valid PlayableOutput, "
                                          "please use the PlayableGraph.CreateOutput method.";
constexpr const char kOutputNull[] = "System.NullReferenceException|This PlayableOutput is null. Call IsValid() on PlayableOutputs to verify "
                                     "that they are valid before calling methods on them.";
constexpr const char kOutputDead[] = "System.InvalidOperationException|This PlayableOutput is invalid. It may have been deleted.";

// Each line is "<call> <outcome>"; the expected outcome is the whole outcome or, for the
// argument-null exception whose message the runtime extends, its start.
void ExpectLines(const std::string& text, const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    ASSERT_EQ(lines.size(), rows.size()) << text;
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(lines[i].rfind(rows[i].first + " " + rows[i].second, 0), 0u) << lines[i];
}

// Every call checks its handles first: the exact exception for a handle never made, a null one
// and a dead one; the validity queries never raise.
TEST_F(PlayableScriptCallsTest, CallsOnBadHandlesRaiseTheirChecksException)
{
    // The runtime words the argument-null exception around the text it is given.
    const std::string playableNull =
        "System.ArgumentNullException|Value cannot be null. Parameter name: The playable passed as an argument is null. Call IsValid() on "
        "playables to verify that they are valid before you use them.";
    struct Row
    {
        const char* kind;
        const char* graph;
        std::string playable;
        const char* output;
    };
    const Row rows[] = {
        {"never", kGraphNeverMade, kPlayableNeverMade, kOutputNeverMade},
        {"null", kGraphNull, playableNull, kOutputNull},
        {"dead", kGraphDead, kPlayableDead, kOutputDead},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.kind);
        test::LogCapture quiet;
        ExpectLines(Script("BadHandleCalls", row.kind), {{"graph.IsValid", "False"},
                                            {"graph.Play", row.graph},
                                            {"graph.GetPlayableCount", row.graph},
                                            {"graph.Destroy", row.graph},
                                            {"graph.DestroyOutput", row.graph},
                                            {"playable.IsValid", "False"},
                                            {"playable.GetTime", row.playable},
                                            {"playable.GetObject", row.playable},
                                            {"playable.SetInputCount", row.playable},
                                            {"output.IsValid", "False"},
                                            {"output.GetWeight", row.output},
                                            {"output.SetSourcePlayable", row.output}});
    }
}

// Refusals answer neutrally without raising; the negative count is the argument exception.
TEST_F(PlayableScriptCallsTest, RefusalsAnswerNeutrallyAndLeaveThePlayablesAlone)
{
    test::LogCapture log;
    EXPECT_EQ(Script("Refusals"), "foreign source False\n"
                                  "null source True inputs 1\n"
                                  "connect True input True\n"
                                  "input -1 True input past True\n"
                                  "delay 0 delayed False\n"
                                  "output 5 False\n"
                                  "negative inputs System.ArgumentException|Playable Input Count cannot be a negative number. inputs 1\n");
}

// Output names of up to 15 bytes stay inline, longer ones go to the heap: both hash their bytes,
// and a null name is the empty name.
TEST_F(PlayableScriptCallsTest, OutputNamesHashTheirBytes)
{
    PlayableGraph* graph = ParseGraph(Script("NamedOutputs"));
    ASSERT_NE(graph, nullptr);
    std::vector<uint32_t> hashes;
    for (PlayableOutputListNode* node = graph->GetOutputs().First(); node != graph->GetOutputs().End(); node = node->next)
        hashes.push_back(node->output->GetNameHash());
    const std::vector<uint32_t> expected = {ComputeCrc32("fifteen-bytes..", 15), ComputeCrc32("sixteen-bytes...", 16), 0u, 0u};
    EXPECT_EQ(hashes, expected);
    test::DestroyGraphNow(graph);
}

TEST_F(PlayableScriptCallsTest, PlayableAssetsReportDurationsAndMakePlayables)
{
    const int32_t recording = MakeAsset("recording");
    const int32_t empty = MakeAsset("empty");
    const int32_t timed = MakeAsset("timed");
    const int32_t none = MakeAsset("none");
    ASSERT_NE(recording, 0);
    EXPECT_FALSE(IsPlayableAsset(0));
    EXPECT_FALSE(IsPlayableAsset(none));
    EXPECT_TRUE(IsPlayableAsset(recording));

    double duration = 0.0;
    EXPECT_TRUE(GetPlayableAssetDuration(recording, duration));
    EXPECT_TRUE(std::isinf(duration) && duration > 0.0);
    EXPECT_TRUE(GetPlayableAssetDuration(timed, duration));
    EXPECT_EQ(duration, 2.5);
    duration = 7.0;
    EXPECT_FALSE(GetPlayableAssetDuration(none, duration));
    EXPECT_EQ(duration, 7.0);

    PlayableGraph* graph = manager->CreateGraph();
    const PlayableGraphHandle handle = graph->GetHandle();
    const PlayableHandle made = CreatePlayableFromAsset(recording, handle, nullptr);
    ASSERT_TRUE(made.IsValid());
    EXPECT_EQ(Playable::FromHandle(made)->GetGraph(), graph);
    EXPECT_EQ(Script("Take"), "asset.OnPlayableCreate");
    const PlayableHandle nothing = CreatePlayableFromAsset(empty, handle, nullptr);
    EXPECT_EQ(nothing.node, nullptr);
    EXPECT_EQ(nothing.version, 10u);
    EXPECT_EQ(CreatePlayableFromAsset(recording, kNullPlayableGraphHandle, nullptr).node, nullptr);
    test::DestroyGraphNow(graph);
    Script("Take");
}

// A core module without the two entry points of playable assets: each question logs its text and
// answers neutrally (the table's entries stand in for the module's methods).
TEST_F(PlayableScriptCallsTest, WithoutTheAssetEntryPointsTheQuestionsLogAndAnswerNeutrally)
{
    const int32_t recording = MakeAsset("recording");
    ManagedClassTable* table = GetManagedClassTable();
    ASSERT_NE(table, nullptr);
    void* const duration = table->entries[kEngineMethodPlayableAssetInternal_GetPlayableAssetDuration];
    void* const create = table->entries[kEngineMethodPlayableAssetInternal_CreatePlayable];
    table->entries[kEngineMethodPlayableAssetInternal_GetPlayableAssetDuration] = nullptr;
    table->entries[kEngineMethodPlayableAssetInternal_CreatePlayable] = nullptr;
    PlayableGraph* graph = manager->CreateGraph();
    double seconds = 3.0;
    bool answered = true;
    PlayableHandle made;
    std::vector<std::string> messages;
    {
        test::LogCapture log;
        answered = GetPlayableAssetDuration(recording, seconds);
        made = CreatePlayableFromAsset(recording, graph->GetHandle(), nullptr);
        messages = log.Messages();
    }
    table->entries[kEngineMethodPlayableAssetInternal_GetPlayableAssetDuration] = duration;
    table->entries[kEngineMethodPlayableAssetInternal_CreatePlayable] = create;
    EXPECT_FALSE(answered);
    EXPECT_EQ(seconds, 3.0);
    EXPECT_EQ(made.node, nullptr);
    EXPECT_EQ(made.version, 10u);
    EXPECT_EQ(messages, (std::vector<std::string>{"Could not find GetPlayableAssetDuration method", "Could not find Create Playable method"}));
    EXPECT_EQ(graph->GetPlayableCount(), 0u);
    test::DestroyGraphNow(graph);
}

// Every internal call the eight playable classes declare is registered exactly once.
TEST(PlayableBindingRegistration, EveryDeclaredCallIsRegisteredOnce)
{
    for (const char* className : {"Playables.PlayableGraph", "Playables.PlayableHandle", "Playables.PlayableOutputHandle",
                                  "Experimental.Playables.CameraPlayable", "Experimental.Playables.MaterialEffectPlayable",
                                  "Experimental.Playables.TextureMixerPlayable", "Experimental.Playables.TexturePlayableGraphExtensions",
                                  "Experimental.Playables.TexturePlayableOutput"})
    {
        SCOPED_TRACE(className);
        test::ExpectDeclaredCallsRegisteredOnce(className);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
