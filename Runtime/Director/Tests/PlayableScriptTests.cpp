// Script playables over a fake scripting layer: behaviour classes with the methods they declare,
// objects of them, and an invoker that records each callback with the frame values it is handed.
// The graphs run through the director manager's drains and slots as the player runs them.
#include "Runtime/Director/Playable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableScriptCallbacks.h"
#include "Runtime/Director/PlayableTraversal.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char* kSlotNames[kPlayableCallbackCount] = {"PrepareData",      "PrepareFrame",     "ProcessFrame",     "OnPlayableDestroy",
                                                            "OnPlayableCreate", "OnBehaviourDelay", "OnBehaviourPlay",  "OnBehaviourPause",
                                                            "OnGraphStart",     "OnGraphStop"};

struct FakeClass
{
    FakeClass* parent = nullptr;
    // The methods it declares; the address of an entry is the method.
    std::map<std::string, int> methods;
};

struct FakeObject
{
    FakeClass* klass;
    const char* name;
};

FakeClass s_Behaviour;

struct Invocation
{
    std::string text;
    ManagedFrameData info;
    void* playerData;
};
std::vector<Invocation> s_Invocations;

void* FindMethod(const char* name, void* klass, void* stop)
{
    for (FakeClass* walk = static_cast<FakeClass*>(klass); walk != nullptr && walk != stop; walk = walk->parent)
        if (auto found = walk->methods.find(name); found != walk->methods.end())
            return &found->second;
    return nullptr;
}

void Invoke(void*, void* behaviour, int32_t slot, const PlayableHandle&, const ManagedFrameData* info, void* playerData)
{
    s_Invocations.push_back({std::string(static_cast<FakeObject*>(behaviour)->name) + "." + kSlotNames[slot], info != nullptr ? *info : ManagedFrameData{},
                             playerData});
}

const PlayableScriptServices kScriptServices = {
    [] { return static_cast<void*>(&s_Behaviour); },
    [](void* klass) { return static_cast<void*>(static_cast<FakeClass*>(klass)->parent); },
    [](void* klass, void*) { return klass; },
    &FindMethod,
    [](void* object) { return static_cast<void*>(static_cast<FakeObject*>(object)->klass); },
    [](void*) -> void* { return nullptr; },
    &Invoke,
};

// Strong handles hold the object itself.
const ScriptingRuntimeHooks kRuntime = [] {
    ScriptingRuntimeHooks hooks;
    hooks.createHandle = [](void*, ManagedObjectHandle::Kind) { return 1; };
    hooks.freeHandle = [](int32_t) {};
    hooks.getObjectFromHandle = [](int32_t) -> void* { return nullptr; };
    return hooks;
}();

bool s_Playing = true;
const DirectorFrameServices kFrameServices = {[] { return 0.25f; }, [] { return 0.02f; }, [] { return 0.25f; }, [] { return 1.0f; },
                                              [] { return s_Playing; }, [] { return true; }, [] { return true; }};

std::vector<std::string> Texts()
{
    std::vector<std::string> texts;
    for (const Invocation& invocation : s_Invocations)
        texts.push_back(invocation.text);
    s_Invocations.clear();
    return texts;
}

class PlayableScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        manager = GetDirectorManager();
        ASSERT_NE(manager, nullptr);
        previousRuntime = GetScriptingRuntimeHooks();
        SetScriptingRuntimeHooks(&kRuntime);
        SetPlayableScriptServices(&kScriptServices);
        SetDirectorFrameServices(&kFrameServices);
        s_Playing = true;
        manager->ClearScriptCallbacks();
        all.parent = &s_Behaviour;
        for (const char* name : kSlotNames)
            all.methods[name] = 0;
        silent.parent = &s_Behaviour;
        s_Behaviour.methods["PrepareFrame"] = 0; // the base's own methods never count
        graph = manager->CreateGraph();
        graph->SetTimeUpdateMode(GraphTimeUpdateMode::GameTime);
        output = MORIX_NEW(ScriptPlayableOutput, kMemDirector, 0u, graph);
        graph->AddOutput(*output);
        s_Invocations.clear();
    }
    void TearDown() override
    {
        test::DestroyGraphNow(graph);
        manager->ClearScriptCallbacks();
        SetDirectorFrameServices(nullptr);
        SetPlayableScriptServices(nullptr);
        SetScriptingRuntimeHooks(previousRuntime);
        s_Invocations.clear();
    }

    Playable& Add(FakeObject* instance)
    {
        Playable* playable = MORIX_NEW(Playable, kMemDirector, PlayableType::Script);
        graph->AddPlayable(*playable);
        if (instance != nullptr)
            playable->SetScriptInstance(instance);
        return *playable;
    }
    // A root feeding the output; the graph played and its play command applied.
    Playable& PlayRoot(FakeObject* instance)
    {
        Playable& root = Add(instance);
        output->SetSourcePlayable(&root);
        graph->Play();
        manager->ProcessPendingCommands();
        return root;
    }
    void Frame()
    {
        manager->BeginFrame();
        manager->RunPhaseSlot(static_cast<int32_t>(DirectorPhase::Update));
        manager->RunPhaseSlot(static_cast<int32_t>(DirectorPhase::LateUpdate));
    }

    DirectorManager* manager = nullptr;
    const ScriptingRuntimeHooks* previousRuntime = nullptr;
    FakeClass all;
    FakeClass silent;
    FakeObject root{&all, "root"};
    FakeObject child{&all, "child"};
    PlayableGraph* graph = nullptr;
    ScriptPlayableOutput* output = nullptr;
};

using Texts_ = std::vector<std::string>;

TEST_F(PlayableScriptTest, AttachingACallbackClassCallsOnPlayableCreateAndTakesTheGraphOutOfJobs)
{
    Playable& playable = Add(&root);
    EXPECT_EQ(Texts(), (Texts_{"root.OnPlayableCreate"}));
    EXPECT_FALSE(playable.IsNativeOnly());
    EXPECT_FALSE(graph->IsNativeOnly());
    EXPECT_GT(playable.GetScriptCallbacksIndex(), 0);
}

// A class overriding nothing makes the playable leave the jobs, not its graph: the next job pass
// that meets it stops there and clears the graph's flag.
TEST_F(PlayableScriptTest, AClassWithoutCallbacksKeepsTheGraphFlagUntilAJobPassMeetsIt)
{
    FakeObject quiet{&silent, "quiet"};
    Playable& playable = Add(&quiet);
    EXPECT_EQ(playable.GetScriptCallbacksIndex(), kNoScriptCallbacks);
    EXPECT_FALSE(playable.IsNativeOnly());
    EXPECT_TRUE(graph->IsNativeOnly());
    output->SetSourcePlayable(&playable);
    graph->EvaluateOutputs(PlayableEvaluationType::Evaluate, 0, 0, true, 0.1);
    EXPECT_FALSE(graph->IsNativeOnly());
    EXPECT_TRUE(Texts().empty());
}

struct SequenceRow
{
    const char* name;
    void (*act)(PlayableGraph& graph, DirectorManager& manager, Playable& root);
    Texts_ expected;
};

TEST_F(PlayableScriptTest, PassesSendTheirCallbacksInOrder)
{
    const SequenceRow rows[] = {
        {"play pass", [](PlayableGraph&, DirectorManager&, Playable&) {}, {"root.OnPlayableCreate", "root.OnGraphStart", "root.OnBehaviourPlay"}},
        {"stop pass",
         [](PlayableGraph& g, DirectorManager& m, Playable&) {
             s_Invocations.clear();
             g.Stop();
             m.ProcessPendingCommands();
         },
         {"root.OnBehaviourPause", "root.OnGraphStop"}},
        {"destroy after a start",
         [](PlayableGraph& g, DirectorManager&, Playable& r) {
             s_Invocations.clear();
             g.DestroyPlayable(r.GetHandle());
             g.DestroyPendingPlayables();
         },
         {"root.OnGraphStop", "root.OnPlayableDestroy"}},
        {"a second start without a stop",
         [](PlayableGraph& g, DirectorManager&, Playable&) {
             s_Invocations.clear();
             g.EvaluateOutputs(PlayableEvaluationType::Play, 0, 0, false, 0.0);
         },
         {}},
    };
    for (const SequenceRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        Playable& playable = PlayRoot(&root);
        row.act(*graph, *manager, playable);
        EXPECT_EQ(Texts(), row.expected);
    }
}

// A frame prepares with the context's delta and processes with the pass's; the output's user
// data arrives as the player data.
TEST_F(PlayableScriptTest, AFramePreparesThenProcessesWithTheirDeltas)
{
    int userData = 0;
    output->SetUserData(&userData);
    Playable& playable = PlayRoot(&root);
    playable.SetSpeed(2.0);
    s_Invocations.clear();
    Frame();
    ASSERT_EQ(s_Invocations.size(), 2u);
    EXPECT_EQ(s_Invocations[0].text, "root.PrepareFrame");
    EXPECT_DOUBLE_EQ(s_Invocations[0].info.deltaTime, 0.25);
    EXPECT_FLOAT_EQ(s_Invocations[0].info.effectiveSpeed, 2.0f);
    EXPECT_EQ(s_Invocations[0].info.flags, 0);
    EXPECT_EQ(s_Invocations[1].text, "root.ProcessFrame");
    EXPECT_DOUBLE_EQ(s_Invocations[1].info.deltaTime, 0.25);
    EXPECT_EQ(s_Invocations[1].playerData, &userData);
    EXPECT_EQ(s_Invocations[0].info.frameId, s_Invocations[1].info.frameId);
    EXPECT_DOUBLE_EQ(playable.GetTime(), 0.5);
    output->SetUserData(nullptr);
}

// A child still counting its delay down is told it is delayed and gets PrepareData, and the
// ProcessFrame pass leaves it out.
TEST_F(PlayableScriptTest, ADelayedChildGetsDelayAndPrepareDataButNoProcessFrame)
{
    Playable& parent = PlayRoot(&root);
    Playable& delayed = Add(&child);
    delayed.SetDelay(10.0);
    ASSERT_TRUE(Playable::Connect(&delayed, 0, &parent, -1));
    s_Invocations.clear();
    Frame();
    EXPECT_EQ(Texts(), (Texts_{"root.PrepareFrame", "child.OnBehaviourDelay", "child.PrepareData", "root.ProcessFrame"}));
}

// The manual evaluation flags its frames: bit 0 of the managed frame data.
TEST_F(PlayableScriptTest, AManualEvaluationSetsTheManualFlag)
{
    graph->SetTimeUpdateMode(GraphTimeUpdateMode::Manual);
    Playable& playable = Add(&root);
    output->SetSourcePlayable(&playable);
    s_Invocations.clear();
    graph->Evaluate(0.5);
    ASSERT_EQ(Texts(), (Texts_{"root.OnGraphStart", "root.OnBehaviourPlay", "root.PrepareFrame", "root.ProcessFrame"}));
    graph->Evaluate(0.5);
    ASSERT_EQ(s_Invocations.size(), 2u);
    EXPECT_EQ(s_Invocations[0].info.flags & kManagedFrameManualEvaluate, kManagedFrameManualEvaluate);
}

// A destroyed playable's handles fail from the moment it is deleted, also those scripts hold.
TEST_F(PlayableScriptTest, DestructionReleasesTheInstanceAndInvalidatesHandles)
{
    Playable& playable = Add(&root);
    const PlayableHandle handle = playable.GetHandle();
    graph->DestroyPlayable(handle);
    graph->DestroyPendingPlayables();
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(Texts(), (Texts_{"root.OnPlayableCreate", "root.OnPlayableDestroy"}));
}

// A stale callback index after a clear resolves to nothing: no callback reaches the old record.
TEST_F(PlayableScriptTest, ClearingTheCacheSilencesIndicesHandedOutBefore)
{
    Playable& playable = PlayRoot(&root);
    manager->ClearScriptCallbacks();
    s_Invocations.clear();
    Frame();
    EXPECT_TRUE(Texts().empty());
    EXPECT_FALSE(playable.IsNativeOnly());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
