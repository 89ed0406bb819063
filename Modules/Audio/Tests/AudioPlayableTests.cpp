// The audio playables: the walk's records over test graphs (weights, groups, routes, ports), the
// channel-group tree a graph's audio output builds and rebuilds, clip playables scheduled on the
// DSP clock (lead, delays, speed) and counting their delays down, and graphs heard on the pull
// output against the mix numpy computes (playable_model.py), with and without a target source.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Director/AudioClipPlayable.h"
#include "Modules/Audio/Public/Director/AudioMixerPlayable.h"
#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"
#include "Modules/Audio/Tests/AudioSourceTestSupport.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr uint32_t kModelFrames = 8 * test::kAudioTestBlock;

struct PlayableModel
{
    std::vector<float> low, high, low44, mix, late44;
};

const PlayableModel& Model()
{
    static const PlayableModel model = [] {
        PlayableModel made;
        test::TempFolder folder;
        const std::string output = test::CommandOutput("/usr/bin/python3 " + std::string(MORIX_AUDIO_FIXTURES) + "/playable_model.py " +
                                                       folder.Path() + " " + std::to_string(kModelFrames) + " 2>&1");
        EXPECT_TRUE(output.empty()) << output;
        made.low = test::ReadFloats(folder.Join("low.f32"));
        made.high = test::ReadFloats(folder.Join("high.f32"));
        made.low44 = test::ReadFloats(folder.Join("low44.f32"));
        made.mix = test::ReadFloats(folder.Join("mix.f32"));
        made.late44 = test::ReadFloats(folder.Join("late44.f32"));
        return made;
    }();
    return model;
}

// An audio playable that records what the walks ask of it.
class RecordingAudioPlayable : public AudioPlayable
{
public:
    void SetAttenuation(float attenuation) override { attenuations.push_back(attenuation); }
    void AttachToChannelGroup(FMOD::System*) override { ++attaches; }
    std::vector<float> attenuations;
    int attaches = 0;
};

// What a step saw of a visited playable.
struct Visit
{
    Playable* playable;
    AudioPlayable* parent;
    int32_t inputIndex;
    float localWeight;
    float chainWeight;
    bool needsOwnGroup;
    bool isPlaying;
};
std::vector<Visit>* g_Visits = nullptr;
std::vector<std::pair<char, Playable*>>* g_Order = nullptr;

void RecordPre(AudioTraversalData& data)
{
    g_Visits->push_back(Visit{data.playable, data.parentAudioPlayable, data.inputIndex, data.localWeight, data.chainWeight, data.needsOwnGroup,
                              data.isPlaying});
    g_Order->push_back({'<', data.playable});
}
void RecordPost(AudioTraversalData& data) { g_Order->push_back({'>', data.playable}); }

// A graph owned by the director manager for the test's length; its playables and outputs are
// made under the director's label, as the bindings make them.
class TestGraph
{
public:
    TestGraph() : graph(GetDirectorManager()->CreateGraph()) {}
    ~TestGraph() { test::DestroyGraphNow(graph); }
    TestGraph(const TestGraph&) = delete;
    TestGraph& operator=(const TestGraph&) = delete;

    template<class T>
    T* Add()
    {
        T* playable = MORIX_NEW(T, kMemDirector);
        graph->AddPlayable(*playable);
        return playable;
    }
    Playable* AddPlain()
    {
        Playable* playable = MORIX_NEW(Playable, kMemDirector, PlayableType::Script);
        graph->AddPlayable(*playable);
        return playable;
    }
    void Connect(Playable* source, int32_t sourcePort, Playable* destination, int32_t port, float weight)
    {
        ASSERT_TRUE(Playable::Connect(source, sourcePort, destination, port));
        destination->SetInputWeight(port, weight);
    }
    AudioPlayableOutput* Output(Playable* source)
    {
        auto* output = MORIX_NEW(AudioPlayableOutput, kMemDirector, HashPlayableOutputName("Audio"), graph);
        graph->AddOutput(*output);
        EXPECT_TRUE(output->SetSourcePlayable(source));
        return output;
    }
    void Play()
    {
        graph->Play();
        GetDirectorManager()->ProcessPendingCommands();
    }
    // One director frame as the player runs it: the graph's frame, its evaluation with the DSP
    // clock, the source changes handed to the outputs, then the audio phase's callback.
    void Frame(uint64_t clock, double delta = 0.0)
    {
        graph->AdvanceFrameId();
        graph->EvaluateOutputs(PlayableEvaluationType::Evaluate, clock, test::kAudioTestRate, false, delta);
        graph->ApplyOutputSourceChanges();
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        for (PlayableOutputListNode* node = graph->GetOutputs().First(); node != graph->GetOutputs().End(); node = node->next)
            outputs.push_back(node->output);
        AudioPlayableOutput::OnApplyFMOD(outputs);
    }

    PlayableGraph* graph;
};

FMOD::ChannelGroup* ParentGroup(FMOD::ChannelGroup* group)
{
    FMOD::ChannelGroup* parent = nullptr;
    EXPECT_NE(group, nullptr);
    if (group != nullptr)
    {
        EXPECT_EQ(group->getParentGroup(&parent), FMOD_OK);
    }
    return parent;
}

int ChildGroups(FMOD::ChannelGroup* group)
{
    int32_t count = -1;
    EXPECT_EQ(group->getNumGroups(&count), FMOD_OK);
    return count;
}

float HeadOutputMix(FMOD::ChannelGroup* group)
{
    FMOD::DSP* head = nullptr;
    FMOD::DSPConnection* connection = nullptr;
    float mix = -1.0f;
    if (group == nullptr || group->getDSPHead(&head) != FMOD_OK || head->getOutput(0, nullptr, &connection) != FMOD_OK ||
        connection->getMix(&mix) != FMOD_OK)
        ADD_FAILURE() << "no head output";
    return mix;
}

FMOD::DSP* FirstUnitBelowHead(FMOD::ChannelGroup* group)
{
    FMOD::DSP* head = nullptr;
    FMOD::DSP* unit = nullptr;
    EXPECT_EQ(group->getDSPHead(&head), FMOD_OK);
    EXPECT_EQ(head->getInput(0, &unit, nullptr), FMOD_OK);
    return unit;
}

uintptr_t RefreshState(FMOD::ChannelGroup* group)
{
    void* state = nullptr;
    EXPECT_EQ(group->getUserData(&state), FMOD_OK);
    return reinterpret_cast<uintptr_t>(state);
}

uint64_t Delay(const AudioClipPlayable& clip, FMOD_DELAYTYPE type)
{
    uint32_t high = 0, low = 0;
    SoundChannelInstance* channel = clip.GetChannel().GetInstance();
    EXPECT_NE(channel, nullptr);
    if (channel == nullptr || channel->getDelay(type, &high, &low) != FMOD_OK)
        return 0;
    return (static_cast<uint64_t>(high) << 32) | low;
}

// The magnitude of the signal's component at the frequency (Goertzel over the whole span).
double Magnitude(const std::vector<float>& signal, size_t begin, size_t count, double frequency)
{
    const double omega = 2.0 * M_PI * frequency / test::kAudioTestRate;
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        re += signal[begin + i] * std::cos(omega * static_cast<double>(i));
        im -= signal[begin + i] * std::sin(omega * static_cast<double>(i));
    }
    return std::hypot(re, im) * 2.0 / static_cast<double>(count);
}

class AudioPlayableTest : public test::AudioSourceTest
{
protected:
    void SetUp() override
    {
        test::AudioSourceTest::SetUp();
        ASSERT_NE(GetDirectorManager(), nullptr);
        // A clock of 0 is an evaluation without one: the output starts on a clock that runs.
        audio.Pull(1);
        g_Visits = &visits;
        g_Order = &order;
    }
    void TearDown() override
    {
        g_Visits = nullptr;
        g_Order = nullptr;
        test::AudioSourceTest::TearDown();
    }
    // A mono clip of the samples at a rate other than the output's.
    AudioClip& MakeClipAt(const std::vector<float>& samples, int rate)
    {
        AudioClip& clip = MakeClip(samples);
        const std::string wav = m_Folder.Join("rate" + std::to_string(rate) + ".wav");
        test::WriteWav(wav, 1, rate, 32, true, std::vector<double>(samples.begin(), samples.end()));
        clip.UnloadAudioData();
        clip.m_Frequency = rate;
        clip.m_Length = static_cast<float>(samples.size()) / static_cast<float>(rate);
        clip.m_Resource = test::ResourceFor(wav);
        clip.m_Resource.m_Size = std::filesystem::file_size(wav);
        EXPECT_TRUE(clip.LoadSoundNow());
        for (int frame = 0; frame < 500 && clip.GetSoundLoadState() != SoundHandleShared::kLoaded; ++frame)
        {
            audio.Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return clip;
    }
    void Walk(Playable* root, int32_t inputIndex = -1, bool isPlaying = true)
    {
        AudioTraversalData data;
        data.playable = root;
        data.inputIndex = inputIndex;
        data.isPlaying = isPlaying;
        TraverseAudioPlayables(AudioTraversalCallbacks{&RecordPre, &RecordPost}, data);
    }
    const Visit* Find(Playable* playable, size_t nth = 0) const
    {
        for (const Visit& visit : visits)
            if (visit.playable == playable && nth-- == 0)
                return &visit;
        ADD_FAILURE() << "not visited";
        return nullptr;
    }

    std::vector<Visit> visits;
    std::vector<std::pair<char, Playable*>> order;
};

// The walk's record over small graphs: weights fold through playables that are not audio ones,
// chains restart below a mixing playable, an own group is needed below one, the pre steps run
// top-down and the post steps bottom-up, a port out of range visits nothing below, a playable of
// several outputs follows only the input of its last port back to the parent, and a playable on
// two routes is visited twice.
TEST_F(AudioPlayableTest, TheWalkDerivesEachChildsRecordFromThePathAboveIt)
{
    TestGraph graph;
    auto* mixer = graph.Add<RecordingAudioPlayable>();
    auto* a = graph.Add<RecordingAudioPlayable>();
    auto* b = graph.Add<RecordingAudioPlayable>();
    mixer->SetInputCount(2);
    graph.Connect(a, 0, mixer, 0, 0.25f);
    graph.Connect(b, 0, mixer, 1, 0.75f);
    b->Pause();
    Walk(mixer);
    ASSERT_EQ(visits.size(), 3u);
    const std::vector<std::pair<char, Playable*>> expectedOrder = {{'<', mixer}, {'<', a}, {'>', a}, {'<', b}, {'>', b}, {'>', mixer}};
    EXPECT_EQ(order, expectedOrder);
    const struct
    {
        Playable* playable;
        AudioPlayable* parent;
        float local, chain;
        bool own, playing;
    } mixed[] = {{mixer, nullptr, 1.0f, 1.0f, true, true}, {a, mixer, 0.25f, 0.25f, true, true}, {b, mixer, 0.75f, 0.75f, true, false}};
    for (const auto& c : mixed)
    {
        const Visit* visit = Find(c.playable);
        ASSERT_NE(visit, nullptr);
        EXPECT_EQ(visit->parent, c.parent);
        EXPECT_FLOAT_EQ(visit->localWeight, c.local);
        EXPECT_FLOAT_EQ(visit->chainWeight, c.chain);
        EXPECT_EQ(visit->needsOwnGroup, c.own);
        EXPECT_EQ(visit->isPlaying, c.playing);
    }

    // Audio parent -0.5-> plain -0.5-> audio child: 0.25 below the parent, nothing mixes.
    visits.clear();
    order.clear();
    auto* top = graph.Add<RecordingAudioPlayable>();
    Playable* plain = graph.AddPlain();
    auto* child = graph.Add<RecordingAudioPlayable>();
    top->SetInputCount(1);
    plain->SetInputCount(1);
    graph.Connect(plain, 0, top, 0, 0.5f);
    graph.Connect(child, 0, plain, 0, 0.5f);
    Walk(top);
    ASSERT_EQ(visits.size(), 2u) << "the plain playable gets no steps";
    const Visit* below = Find(child);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->parent, top);
    EXPECT_FLOAT_EQ(below->localWeight, 0.25f);
    EXPECT_FLOAT_EQ(below->chainWeight, 0.25f);
    EXPECT_FALSE(below->needsOwnGroup);

    // A port out of range: only the walked playable's own steps.
    for (int32_t index : {2, -2})
    {
        visits.clear();
        order.clear();
        Walk(mixer, index);
        EXPECT_EQ(visits.size(), 1u) << index;
        EXPECT_EQ(order.size(), 2u) << index;
    }
    visits.clear();
    Walk(mixer, 1);
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[1].playable, b);

    // A playable of two outputs feeding the parent from its port 1 follows only its input 1.
    visits.clear();
    auto* parent = graph.Add<RecordingAudioPlayable>();
    auto* split = graph.Add<RecordingAudioPlayable>();
    auto* other = graph.Add<RecordingAudioPlayable>();
    auto* first = graph.Add<RecordingAudioPlayable>();
    auto* second = graph.Add<RecordingAudioPlayable>();
    parent->SetInputCount(1);
    other->SetInputCount(1);
    split->SetOutputCount(2);
    split->SetInputCount(2);
    graph.Connect(split, 0, other, 0, 1.0f);
    graph.Connect(split, 1, parent, 0, 1.0f);
    graph.Connect(first, 0, split, 0, 1.0f);
    graph.Connect(second, 0, split, 1, 1.0f);
    Walk(parent);
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[1].playable, split);
    EXPECT_EQ(visits[1].inputIndex, 1);
    EXPECT_EQ(visits[2].playable, second);

    // One playable on two routes (through two plain playables) gets its steps twice.
    visits.clear();
    auto* join = graph.Add<RecordingAudioPlayable>();
    Playable* left = graph.AddPlain();
    Playable* right = graph.AddPlain();
    auto* shared = graph.Add<RecordingAudioPlayable>();
    join->SetInputCount(2);
    left->SetInputCount(1);
    right->SetInputCount(1);
    shared->SetOutputCount(2);
    graph.Connect(left, 0, join, 0, 0.5f);
    graph.Connect(right, 0, join, 1, 0.5f);
    graph.Connect(shared, 0, left, 0, 0.4f);
    graph.Connect(shared, 1, right, 0, 0.6f);
    Walk(join);
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[1].playable, shared);
    EXPECT_EQ(visits[2].playable, shared);
    EXPECT_FLOAT_EQ(visits[1].localWeight, 0.2f);
    EXPECT_FLOAT_EQ(visits[2].localWeight, 0.3f);

    // A loop set through one-sided ports (the graph refuses one through connections): the walk
    // stops at the depth of the graph's playable count with one error.
    visits.clear();
    auto* p = graph.Add<RecordingAudioPlayable>();
    auto* q = graph.Add<RecordingAudioPlayable>();
    p->SetInputCount(1);
    q->SetInputCount(1);
    p->SetInput(0, q, 1.0f);
    q->SetInput(0, p, 1.0f);
    {
        test::LogCapture log;
        Walk(p);
        EXPECT_EQ(log.Messages().size(), 1u);
    }
    EXPECT_EQ(visits.size(), graph.graph->GetPlayableCount() + 1);
    p->SetInput(0, nullptr, 1.0f);
    q->SetInput(0, nullptr, 1.0f);
}

// The output's rewire: the playable it reads gets a group of its own under "NoFX_UseVol", the
// mixer's two inputs groups of their own under the mixer's, each muted while wired and unmuted
// by the connection walk, the weights handed to each input and the mixer's audibility set; a
// single input shares its parent's group. Going from one input to two and back moves the input
// to a group of its own and back, the given-up group released after both walks.
TEST_F(AudioPlayableTest, TheOutputMirrorsTheGraphInChannelGroups)
{
    TestGraph graph;
    auto* mixer = graph.Add<AudioMixerPlayable>();
    auto* a = graph.Add<RecordingAudioPlayable>();
    auto* b = graph.Add<RecordingAudioPlayable>();
    mixer->SetInputCount(1);
    graph.Connect(a, 0, mixer, 0, 0.25f);
    graph.Output(mixer);
    graph.Play();
    FMOD::ChannelGroup* manager = GetAudioManager().GetChannelGroupNoFXUseVolume();
    const int managerGroups = ChildGroups(manager);

    graph.Frame(GetAudioManager().GetDSPClock());
    FMOD::ChannelGroup* group = mixer->GetChannelGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(mixer->OwnsChannelGroup());
    EXPECT_EQ(ParentGroup(group), manager);
    EXPECT_EQ(ChildGroups(manager), managerGroups + 1);
    // Shared: the input plays into the mixer's group, attached before the mixer's unit went back
    // to the head.
    EXPECT_EQ(a->GetChannelGroup(), group);
    EXPECT_FALSE(a->OwnsChannelGroup());
    EXPECT_EQ(a->attaches, 1);
    EXPECT_FALSE(mixer->ReceivesMixedInputs());
    ASSERT_NE(mixer->GetDSP(), nullptr);
    EXPECT_EQ(FirstUnitBelowHead(group), mixer->GetDSP());
    EXPECT_FLOAT_EQ(HeadOutputMix(group), 1.0f);
    EXPECT_EQ(RefreshState(group), CHANNELGROUP_REFRESH_CLEARED);
    float mixerMix = 0.0f;
    ASSERT_NE(mixer->GetDSPConnection(), nullptr);
    EXPECT_EQ(mixer->GetDSPConnection()->getMix(&mixerMix), FMOD_OK);
    EXPECT_FLOAT_EQ(mixerMix, 1.0f);
    // Connection walk and playback walk: the input's own weight each time.
    EXPECT_EQ(a->attenuations, (std::vector<float>{0.25f, 0.25f}));

    // A second input: both now mix, each into a group of its own under the mixer's.
    mixer->SetInputCount(2);
    graph.Connect(b, 0, mixer, 1, 0.75f);
    a->attenuations.clear();
    graph.Frame(GetAudioManager().GetDSPClock());
    ASSERT_TRUE(a->OwnsChannelGroup());
    ASSERT_TRUE(b->OwnsChannelGroup());
    FMOD::ChannelGroup* ownA = a->GetChannelGroup();
    EXPECT_EQ(ParentGroup(ownA), group);
    EXPECT_EQ(ParentGroup(b->GetChannelGroup()), group);
    EXPECT_EQ(ChildGroups(group), 2);
    EXPECT_FLOAT_EQ(HeadOutputMix(ownA), 1.0f);
    EXPECT_FLOAT_EQ(HeadOutputMix(b->GetChannelGroup()), 1.0f);
    EXPECT_TRUE(mixer->ReceivesMixedInputs());
    EXPECT_EQ(a->attenuations, (std::vector<float>{0.25f, 0.25f}));
    EXPECT_EQ(b->attenuations, (std::vector<float>{0.75f, 0.75f}));
    // The shared group the input left is flagged again and still the mixer's.
    EXPECT_EQ(mixer->GetChannelGroup(), group);

    // Back to one input: the input's own group is given up (muted, released after the walks),
    // it shares the mixer's again and is attached to it.
    Playable::DisconnectInputPort(mixer, 1);
    mixer->SetInputCount(1);
    const int attaches = a->attaches;
    graph.Frame(GetAudioManager().GetDSPClock());
    EXPECT_FALSE(a->OwnsChannelGroup());
    EXPECT_EQ(a->GetChannelGroup(), group);
    EXPECT_EQ(a->attaches, attaches + 1);
    EXPECT_EQ(ChildGroups(group), 0) << "the given-up group and the disconnected input's group are gone";
    EXPECT_EQ(b->GetChannelGroup(), nullptr) << "the disconnected input let its group go";
    EXPECT_EQ(FirstUnitBelowHead(group), mixer->GetDSP());

    // The graph destroyed: every group it made is gone.
    test::DestroyGraphNow(graph.graph);
    graph.graph = nullptr;
    EXPECT_EQ(ChildGroups(manager), managerGroups);
}

// A single input shares the mixer's group, the mixer's unit at that group's head: the clip is
// heard through the unit at its own weight.
TEST_F(AudioPlayableTest, ASingleInputSoundsThroughTheMixersUnitAtItsWeight)
{
    AudioClip& low = MakeClip(Model().low);
    TestGraph graph;
    auto* mixer = graph.Add<AudioMixerPlayable>();
    auto* a = graph.Add<AudioClipPlayable>();
    a->SetClip(&low);
    mixer->SetInputCount(1);
    graph.Connect(a, 0, mixer, 0, 0.5f);
    graph.Output(mixer);
    graph.Play();
    graph.Frame(GetAudioManager().GetDSPClock());
    audio.Frames(1);
    ASSERT_EQ(a->GetChannelGroup(), mixer->GetChannelGroup());
    ASSERT_EQ(FirstUnitBelowHead(mixer->GetChannelGroup()), mixer->GetDSP());
    std::vector<float> heard;
    for (uint32_t block = 0; block < 4; ++block)
    {
        const std::vector<float> left = PullLeft(1);
        heard.insert(heard.end(), left.begin(), left.end());
        graph.Frame(GetAudioManager().GetDSPClock(), static_cast<double>(test::kAudioTestBlock) / test::kAudioTestRate);
        audio.Frames(1);
    }
    for (size_t i = 0; i < heard.size(); ++i)
    {
        const float expected = i < 2048 ? 0.0f : 0.5f * Model().low[i] * std::sqrt(0.5f);
        ASSERT_NEAR(heard[i], expected, 1e-6f) << i;
    }
}

// An output handed over without a DSP clock keeps its pending rewire for a frame that has one;
// one whose source was not evaluated in the graph's frame loses it with the frame's values.
TEST_F(AudioPlayableTest, AnOutputNotEvaluatedThisFrameDropsItsRewire)
{
    TestGraph graph;
    auto* mixer = graph.Add<AudioMixerPlayable>();
    AudioPlayableOutput* output = graph.Output(mixer);
    graph.Play();
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    outputs.push_back(output);
    output->SetTarget(nullptr);
    graph.graph->AdvanceFrameId();
    graph.graph->EvaluateOutputs(PlayableEvaluationType::Evaluate, 0, test::kAudioTestRate, false, 0.0);
    graph.graph->ApplyOutputSourceChanges();
    AudioPlayableOutput::OnApplyFMOD(outputs);
    EXPECT_TRUE(output->IsRewireRequested()) << "no clock: kept";
    EXPECT_EQ(mixer->GetChannelGroup(), nullptr);

    // The frame moved on without evaluating the graph: the values of the last one are dropped.
    FrameData frame;
    frame.dspClock = GetAudioManager().GetDSPClock();
    frame.dspSampleRate = test::kAudioTestRate;
    output->OnPrepareFrame(frame);
    graph.graph->AdvanceFrameId();
    AudioPlayableOutput::OnApplyFMOD(outputs);
    EXPECT_FALSE(output->IsRewireRequested());
    EXPECT_EQ(output->GetDSPClock(), 0u);
    EXPECT_EQ(output->GetSampleRate(), 0u);
    EXPECT_EQ(mixer->GetChannelGroup(), nullptr);
    graph.Frame(GetAudioManager().GetDSPClock());
    EXPECT_EQ(mixer->GetChannelGroup(), nullptr) << "rebuilt only after the next change";
    output->SetTarget(nullptr);
    graph.Frame(GetAudioManager().GetDSPClock());
    EXPECT_NE(mixer->GetChannelGroup(), nullptr);
}

// The director binds an audio output's target through the audio interface: the output takes
// the source and rewires, the same one again included; outputs of other kinds are left alone.
TEST_F(AudioPlayableTest, TheAudioInterfaceSetsAnAudioOutputsTarget)
{
    const AudioModuleInterface& audioInterface = GetAudioModuleInterface();
    ASSERT_NE(audioInterface.SetAudioOutputTarget, nullptr);
    AudioSource& source = MakeSource("Bound");
    TestGraph graph;
    auto* mixer = graph.Add<AudioMixerPlayable>();
    AudioPlayableOutput* output = graph.Output(mixer);
    audioInterface.SetAudioOutputTarget(*output, source.GetInstanceID());
    EXPECT_EQ(output->GetTarget(), &source);
    EXPECT_TRUE(output->IsRewireRequested());
    graph.Frame(GetAudioManager().GetDSPClock());
    EXPECT_FALSE(output->IsRewireRequested());
    EXPECT_EQ(ParentGroup(mixer->GetChannelGroup()), source.GetDryGroup());
    audioInterface.SetAudioOutputTarget(*output, source.GetInstanceID());
    EXPECT_TRUE(output->IsRewireRequested()) << "the same target rewires too";
    // A target that is not a source (or gone) plays into the manager's mix.
    audioInterface.SetAudioOutputTarget(*output, source.GetGameObject().GetInstanceID());
    EXPECT_EQ(output->GetTarget(), nullptr);
    graph.Frame(GetAudioManager().GetDSPClock());
    EXPECT_EQ(ParentGroup(mixer->GetChannelGroup()), GetAudioManager().GetChannelGroupNoFXUseVolume());

    // Another kind of output is not taken for an audio one (nothing is written into it).
    auto* scriptOutput = MORIX_NEW(ScriptPlayableOutput, kMemDirector, HashPlayableOutputName("Script"), graph.graph);
    graph.graph->AddOutput(*scriptOutput);
    audioInterface.SetAudioOutputTarget(*scriptOutput, source.GetInstanceID());
    EXPECT_EQ(scriptOutput->GetOutputType(), static_cast<int32_t>(PlayableType::Script));
}

// A target source: the output's group tree hangs under the source's dry group, the source is
// updated with the live channels the clips hand it, and what it plays sounds as the weights say.
TEST_F(AudioPlayableTest, AMixerOfTwoClipsSoundsAsItsWeightsWithAndWithoutATarget)
{
    AudioClip& low = MakeClip(Model().low);
    AudioClip& high = MakeClip(Model().high);
    for (bool withTarget : {false, true})
    {
        SCOPED_TRACE(withTarget);
        AudioSource* source = withTarget ? &MakeSource("Target") : nullptr;
        TestGraph graph;
        auto* mixer = graph.Add<AudioMixerPlayable>();
        auto* a = graph.Add<AudioClipPlayable>();
        auto* b = graph.Add<AudioClipPlayable>();
        a->SetClip(&low);
        b->SetClip(&high);
        mixer->SetInputCount(2);
        graph.Connect(a, 0, mixer, 0, 0.25f);
        graph.Connect(b, 0, mixer, 1, 0.75f);
        AudioPlayableOutput* output = graph.Output(mixer);
        output->SetTarget(source);
        graph.Play();
        const uint64_t clock = GetAudioManager().GetDSPClock();
        graph.Frame(clock);
        audio.Frames(1);
        FMOD::ChannelGroup* expectedParent = withTarget ? source->GetDryGroup() : GetAudioManager().GetChannelGroupNoFXUseVolume();
        EXPECT_EQ(ParentGroup(mixer->GetChannelGroup()), expectedParent);
        ASSERT_TRUE(a->GetChannel().IsValid());
        EXPECT_EQ(Delay(*a, FMOD_DELAYTYPE_DSPCLOCK_START), clock + 2048);
        EXPECT_EQ(Delay(*b, FMOD_DELAYTYPE_DSPCLOCK_START), clock + 2048);

        std::vector<float> heard;
        for (uint32_t block = 0; block < kModelFrames / test::kAudioTestBlock; ++block)
        {
            const std::vector<float> left = PullLeft(1);
            heard.insert(heard.end(), left.begin(), left.end());
            graph.Frame(GetAudioManager().GetDSPClock(), static_cast<double>(test::kAudioTestBlock) / test::kAudioTestRate);
            audio.Frames(1);
        }
        ASSERT_EQ(heard.size(), Model().mix.size());
        const long mismatch = test::FirstMismatch(heard, Model().mix, 1e-5f);
        EXPECT_EQ(mismatch, -1) << "at " << mismatch << ": " << heard[mismatch > 0 ? mismatch : 0] << " against "
                                << Model().mix[mismatch > 0 ? mismatch : 0];
        // The two sines' components stand as their weights do.
        const size_t span = 4800;
        const double ratio = Magnitude(heard, 2048, span, 1000.0) / Magnitude(heard, 2048, span, 440.0);
        EXPECT_NEAR(ratio, 3.0, 0.03);
        if (source != nullptr)
        {
            EXPECT_TRUE(source->m_FrameNode.IsIn(GetAudioManager().GetSources())) << "listed for its updates";
        }
    }
}

// A reset of the sound system lets the graph's groups, units and channels go before the close;
// the outputs rewire after the restart and the graph sounds again from the new clock.
TEST_F(AudioPlayableTest, AfterASoundSystemResetTheGraphSoundsAgain)
{
    AudioClip& low = MakeClip(Model().low);
    AudioClip& high = MakeClip(Model().high);
    TestGraph graph;
    auto* mixer = graph.Add<AudioMixerPlayable>();
    auto* a = graph.Add<AudioClipPlayable>();
    auto* b = graph.Add<AudioClipPlayable>();
    a->SetClip(&low);
    b->SetClip(&high);
    mixer->SetInputCount(2);
    graph.Connect(a, 0, mixer, 0, 0.25f);
    graph.Connect(b, 0, mixer, 1, 0.75f);
    graph.Output(mixer);
    graph.Play();
    graph.Frame(GetAudioManager().GetDSPClock());
    ASSERT_TRUE(a->GetChannel().IsValid());
    ASSERT_NE(mixer->GetDSP(), nullptr);

    GetAudioManager().ResetSoundSystem();
    ASSERT_NE(GetAudioManager().GetFMODSystem(), nullptr);
    EXPECT_EQ(mixer->GetChannelGroup(), nullptr);
    EXPECT_EQ(mixer->GetDSP(), nullptr);
    EXPECT_FALSE(a->GetChannel().IsValid());
    // Clips made here, not read from an asset file, load their sounds again by hand.
    ASSERT_TRUE(low.LoadSoundNow());
    ASSERT_TRUE(high.LoadSoundNow());
    for (int frame = 0; frame < 500 && (low.GetSoundLoadState() != SoundHandleShared::kLoaded || high.GetSoundLoadState() != SoundHandleShared::kLoaded);
         ++frame)
    {
        audio.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    audio.Pull(1);
    graph.Frame(GetAudioManager().GetDSPClock());
    audio.Frames(1);
    ASSERT_NE(mixer->GetChannelGroup(), nullptr);
    EXPECT_EQ(ParentGroup(mixer->GetChannelGroup()), GetAudioManager().GetChannelGroupNoFXUseVolume());
    ASSERT_TRUE(a->GetChannel().IsValid());
    ASSERT_TRUE(b->GetChannel().IsValid());
    std::vector<float> heard;
    for (uint32_t block = 0; block < kModelFrames / test::kAudioTestBlock; ++block)
    {
        const std::vector<float> left = PullLeft(1);
        heard.insert(heard.end(), left.begin(), left.end());
        graph.Frame(GetAudioManager().GetDSPClock(), static_cast<double>(test::kAudioTestBlock) / test::kAudioTestRate);
        audio.Frames(1);
    }
    const long mismatch = test::FirstMismatch(heard, Model().mix, 1e-5f);
    EXPECT_EQ(mismatch, -1) << "at " << mismatch;
}

// A clip of another rate than the output's starts as far into the clip as the lead is long, in
// its own samples, and is heard from exactly the clock the lead gives.
TEST_F(AudioPlayableTest, AClipOfAnotherRateStartsWhereTheLeadPutsIt)
{
    AudioClip& clip = MakeClipAt(Model().low44, 44100);
    ASSERT_EQ(clip.GetSoundLoadState(), SoundHandleShared::kLoaded);
    TestGraph graph;
    auto* playable = graph.Add<AudioClipPlayable>();
    playable->SetClip(&clip);
    EXPECT_DOUBLE_EQ(playable->GetClipLength(), 1.0);
    graph.Output(playable);
    graph.Play();
    const uint64_t clock = GetAudioManager().GetDSPClock();
    graph.Frame(clock);
    audio.Frames(1);
    ASSERT_TRUE(playable->GetChannel().IsValid());
    uint32_t position = 0;
    EXPECT_EQ(playable->GetChannel()->GetPositionPCM(&position), FMOD_OK);
    EXPECT_EQ(position, 1881u);
    EXPECT_EQ(Delay(*playable, FMOD_DELAYTYPE_DSPCLOCK_START), clock + 2048);
    const std::vector<float> heard = PullLeft(kModelFrames / test::kAudioTestBlock);
    const long mismatch = test::FirstMismatch(heard, Model().late44, 1e-5f);
    EXPECT_EQ(mismatch, -1) << "at " << mismatch << ": " << heard[mismatch > 0 ? mismatch : 0] << " against "
                            << Model().late44[mismatch > 0 ? mismatch : 0];
}

// Start and pause delays at 48 kHz: scheduled from the frame's clock, divided by the speed (but
// not by a speed within 1e-6 of 1), the pitch the speed; an end delay at a falling edge; a graph
// updated by hand starts nothing.
TEST_F(AudioPlayableTest, DelaysAreScheduledOnTheClockInRealSeconds)
{
    AudioClip& clip = MakeClip(Model().low);
    const struct
    {
        double speed;
        double startDelay, pauseDelay;
        uint64_t start, end;
    } cases[] = {{1.0, 1.0, 0.0, 48000, 0},
                 {2.0, 1.0, 0.0, 24000, 0},
                 {1.000001, 1.0, 0.0, 48000, 0},
                 {1.0, 0.0, 0.5, 2048, 24000},
                 // Not a number is no delay; a delay past the clock's range ends at its last sample.
                 {1.0, std::nan(""), 0.0, 2048, 0},
                 {1.0, 1e300, 0.0, UINT64_MAX, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.speed << " " << c.startDelay << " " << c.pauseDelay);
        TestGraph graph;
        auto* playable = graph.Add<AudioClipPlayable>();
        playable->SetClip(&clip);
        playable->SetSpeed(c.speed);
        playable->SetStartDelay(c.startDelay);
        playable->SetPauseDelay(c.pauseDelay);
        graph.Output(playable);
        graph.Play();
        const uint64_t clock = GetAudioManager().GetDSPClock() + 100000;
        graph.Frame(clock);
        ASSERT_TRUE(playable->GetChannel().IsValid());
        EXPECT_EQ(Delay(*playable, FMOD_DELAYTYPE_DSPCLOCK_START), c.start == UINT64_MAX ? UINT64_MAX : clock + c.start);
        if (c.end != 0)
        {
            EXPECT_EQ(Delay(*playable, FMOD_DELAYTYPE_DSPCLOCK_END), clock + c.end);
        }
        // A speed within 1e-6 of the last one is no change.
        EXPECT_FLOAT_EQ(playable->GetChannel()->m_Pitch, c.speed == 2.0 ? 2.0f : 1.0f);
        uint32_t position = 1;
        EXPECT_EQ(playable->GetChannel()->GetPositionPCM(&position), FMOD_OK);
        EXPECT_EQ(position, c.startDelay > 0.0 ? 0u : 2048u) << "the lead's samples skipped";
    }

    // A falling edge (the graph now updated by hand) ends the channel at that frame's clock.
    TestGraph graph;
    auto* playable = graph.Add<AudioClipPlayable>();
    playable->SetClip(&clip);
    graph.Output(playable);
    graph.Play();
    graph.Frame(GetAudioManager().GetDSPClock());
    ASSERT_TRUE(playable->GetChannel().IsValid());
    graph.graph->SetTimeUpdateMode(GraphTimeUpdateMode::Manual);
    const uint64_t later = GetAudioManager().GetDSPClock() + 5000;
    graph.Frame(later);
    ASSERT_TRUE(playable->GetChannel().IsValid());
    EXPECT_EQ(Delay(*playable, FMOD_DELAYTYPE_DSPCLOCK_END), later);

    TestGraph manual;
    auto* idle = manual.Add<AudioClipPlayable>();
    idle->SetClip(&clip);
    manual.Output(idle);
    manual.graph->SetTimeUpdateMode(GraphTimeUpdateMode::Manual);
    manual.Play();
    manual.Frame(GetAudioManager().GetDSPClock());
    EXPECT_FALSE(idle->GetChannel().IsValid());
}

// The delays count down in local time: the pause delay advances time up to its end and pauses
// the playable; the start delay holds local time still and lets only the rest of the frame
// through. Setting an equal delay changes nothing; NaN always does.
TEST_F(AudioPlayableTest, DelaysCountDownInLocalTime)
{
    TestGraph graph;
    auto* pausing = graph.Add<AudioClipPlayable>();
    pausing->SetPauseDelay(0.5);
    pausing->AdvanceTime(0.3);
    EXPECT_DOUBLE_EQ(pausing->GetTime(), 0.3);
    EXPECT_NEAR(pausing->GetPauseDelay(), 0.2, 1e-12);
    EXPECT_EQ(pausing->GetPlayState(), static_cast<int32_t>(PlayState::Playing));
    pausing->AdvanceTime(0.3);
    EXPECT_NEAR(pausing->GetTime(), 0.5, 1e-12);
    EXPECT_EQ(pausing->GetPauseDelay(), 0.0);
    EXPECT_EQ(pausing->GetPlayState(), static_cast<int32_t>(PlayState::Paused));

    auto* starting = graph.Add<AudioClipPlayable>();
    starting->SetStartDelay(0.5);
    starting->AdvanceTime(0.3);
    EXPECT_EQ(starting->GetTime(), 0.0);
    starting->AdvanceTime(0.3);
    EXPECT_NEAR(starting->GetTime(), 0.1, 1e-12);
    EXPECT_EQ(starting->GetStartDelay(), 0.0);

    // A time set this frame: nothing counts.
    auto* set = graph.Add<AudioClipPlayable>();
    set->SetStartDelay(0.5);
    set->SetTime(2.0);
    set->AdvanceTime(0.3);
    EXPECT_EQ(set->GetTime(), 2.0);
    EXPECT_EQ(set->GetStartDelay(), 0.5);
    set->AdvanceTime(0.3);
    EXPECT_NEAR(set->GetStartDelay(), 0.2, 1e-12);

    // A clip of no frequency lasts for ever (only a seek reads it); no clip lasts nothing.
    AudioClip& endless = MakeClip(Model().low);
    endless.m_Frequency = 0;
    auto* timeless = graph.Add<AudioClipPlayable>();
    timeless->SetClip(&endless);
    EXPECT_TRUE(std::isinf(timeless->GetClipLength()));
    timeless->SetClip(nullptr);
    EXPECT_EQ(timeless->GetClipLength(), 0.0);
    endless.m_Frequency = test::kAudioTestRate;

    // Changes: only a different value or NaN flags the delays; the next playing frame reschedules.
    AudioClip& clip = MakeClip(Model().low);
    auto* playable = graph.Add<AudioClipPlayable>();
    playable->SetClip(&clip);
    graph.Output(playable);
    graph.Play();
    graph.Frame(GetAudioManager().GetDSPClock());
    ASSERT_TRUE(playable->GetChannel().IsValid());
    const uint64_t clock = GetAudioManager().GetDSPClock() + 7000;
    playable->SetStartDelay(0.0);
    graph.Frame(clock);
    EXPECT_NE(Delay(*playable, FMOD_DELAYTYPE_DSPCLOCK_START), clock) << "an equal delay schedules nothing";
    playable->SetStartDelay(std::nan(""));
    playable->SetPauseDelay(0.25);
    graph.Frame(clock);
    EXPECT_EQ(Delay(*playable, FMOD_DELAYTYPE_DSPCLOCK_END), clock + 12000) << "rescheduled from this frame's clock";
}

// Without a target the channel is made plain 2D and dry every frame; a set time restarts the
// channel at the new time; the director's pause stops it.
TEST_F(AudioPlayableTest, WithoutATargetTheChannelStaysTwoDimensionalAndDry)
{
    AudioClip& clip = MakeClip(Model().low);
    TestGraph graph;
    auto* playable = graph.Add<AudioClipPlayable>();
    playable->SetClip(&clip);
    graph.Output(playable);
    graph.Play();
    graph.Frame(GetAudioManager().GetDSPClock());
    audio.Frames(1);
    SoundChannelInstance* channel = playable->GetChannel().GetInstance();
    ASSERT_NE(channel, nullptr);
    FMOD::Channel* fmodChannel = channel->GetFMODChannel();
    ASSERT_NE(fmodChannel, nullptr);
    ASSERT_EQ(fmodChannel->setPan(0.7f), FMOD_OK);
    FMOD_REVERB_CHANNELPROPERTIES props = {};
    ASSERT_EQ(fmodChannel->getReverbProperties(&props), FMOD_OK);
    props.Room = 0;
    ASSERT_EQ(fmodChannel->setReverbProperties(&props), FMOD_OK);
    graph.Frame(GetAudioManager().GetDSPClock());
    float pan = 1.0f;
    EXPECT_EQ(fmodChannel->getPan(&pan), FMOD_OK);
    EXPECT_EQ(pan, 0.0f);
    ASSERT_EQ(fmodChannel->getReverbProperties(&props), FMOD_OK);
    EXPECT_EQ(props.Room, -10000);

    // A set time: the old channel stops and a new one starts at the time, 2048 samples ahead.
    playable->SetTime(0.5);
    const uint64_t clock = GetAudioManager().GetDSPClock();
    graph.Frame(clock);
    ASSERT_TRUE(playable->GetChannel().IsValid());
    uint32_t position = 0;
    EXPECT_EQ(playable->GetChannel()->GetPositionPCM(&position), FMOD_OK);
    EXPECT_EQ(position, 24000u + 2048u);
    EXPECT_EQ(Delay(*playable, FMOD_DELAYTYPE_DSPCLOCK_START), clock + 2048);

    playable->OnPauseChanged(true);
    EXPECT_FALSE(playable->GetChannel().IsValid());
    EXPECT_FALSE(playable->WasPlaying());
}

// The director's frame services for a test's length, the audio clock being the manager's.
class DirectorOnAudioClock
{
public:
    DirectorOnAudioClock()
    {
        m_Services.getDeltaTime = [] { return 0.02f; };
        m_Services.getUnscaledDeltaTime = [] { return 0.02f; };
        m_Services.wasPlayingAtFrameStart = [] { return true; };
        m_Services.getDSPClock = [] { return GetAudioManager().GetDSPClock(); };
        m_Services.getOutputSampleRate = [] { return static_cast<uint32_t>(test::kAudioTestRate); };
        m_Services.getDSPBufferLength = [] { return test::kAudioTestBlock; };
        m_Previous = GetDirectorFrameServices();
        SetDirectorFrameServices(&m_Services);
        GetDirectorManager()->ResetFrameTimes();
    }
    ~DirectorOnAudioClock()
    {
        GetDirectorManager()->ProcessPendingCommands();
        SetDirectorFrameServices(m_Previous);
        GetDirectorManager()->ResetFrameTimes();
    }
    DirectorOnAudioClock(const DirectorOnAudioClock&) = delete;
    DirectorOnAudioClock& operator=(const DirectorOnAudioClock&) = delete;

    // The slots of one frame from the Update phase on.
    void Frame()
    {
        DirectorManager& director = *GetDirectorManager();
        director.BeginFrame();
        for (int32_t phase = 2; phase < kDirectorPhaseCount; ++phase)
            director.RunPhaseSlot(phase);
    }

private:
    DirectorFrameServices m_Services;
    const DirectorFrameServices* m_Previous = nullptr;
};

// Through the director's own frame: the graph evaluated in its phase with the audio clock the
// director follows, and the audio output's callback run in phase 5, as the player's slots run
// them.
TEST_F(AudioPlayableTest, TheDirectorsAudioPhaseStartsAGraphsClipOnItsClock)
{
    AudioClip& clip = MakeClip(Model().low);
    DirectorOnAudioClock director;
    TestGraph graph;
    auto* playable = graph.Add<AudioClipPlayable>();
    playable->SetClip(&clip);
    graph.Output(playable);
    graph.Play();
    const uint64_t clock = GetAudioManager().GetDSPClock();
    director.Frame();
    ASSERT_TRUE(playable->GetChannel().IsValid());
    EXPECT_EQ(Delay(*playable, FMOD_DELAYTYPE_DSPCLOCK_START), clock + 2048);
    audio.Frames(1);
    const std::vector<float> heard = PullLeft(4);
    EXPECT_EQ(heard[2047], 0.0f);
    EXPECT_NEAR(heard[2048], Model().low[2048] * std::sqrt(0.5f), 1e-6f);
}

// Graphs of audio playables only are evaluated by job workers, where the pause of a clip
// playable is seen: its channel, the sound layer's and the main thread's, stops in the audio
// phase of that frame on the main thread (eight graphs, so that workers take some of them).
TEST_F(AudioPlayableTest, APauseSeenByAJobStopsTheChannelOnTheMainThread)
{
    AudioClip& clip = MakeClip(Model().low);
    test::ScopedJobWorkers workers(2);
    DirectorOnAudioClock director;
    std::vector<std::unique_ptr<TestGraph>> graphs;
    std::vector<AudioClipPlayable*> playables;
    for (int i = 0; i < 8; ++i)
    {
        graphs.push_back(std::make_unique<TestGraph>());
        playables.push_back(graphs.back()->Add<AudioClipPlayable>());
        playables.back()->SetClip(&clip);
        graphs.back()->Output(playables.back());
        graphs.back()->Play();
    }
    director.Frame();
    for (AudioClipPlayable* playable : playables)
    {
        ASSERT_TRUE(playable->GetChannel().IsValid());
        ASSERT_TRUE(playable->GetGraph()->IsNativeOnly());
        playable->Pause();
    }
    test::LogCapture log;
    director.Frame();
    for (AudioClipPlayable* playable : playables)
        EXPECT_FALSE(playable->GetChannel().IsValid());
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message.find("may only be called from main thread"), std::string::npos) << message;
}

// A clip that gives no channel: the position, group and loop calls each log the engine's
// invalid-handle failure with the clip playable's file, and nothing is scheduled.
TEST_F(AudioPlayableTest, AClipThatGivesNoChannelLogsTheCallsOnIt)
{
    AudioClip& silent = *static_cast<AudioClip*>(
        ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    silent.m_Channels = 1;
    silent.m_Frequency = test::kAudioTestRate;
    silent.m_Length = 1.0f;
    TestGraph graph;
    auto* playable = graph.Add<AudioClipPlayable>();
    playable->SetClip(&silent);
    graph.Output(playable);
    graph.Play();
    std::vector<std::string> ours;
    {
        test::LogCapture log;
        graph.Frame(GetAudioManager().GetDSPClock());
        for (const std::string& message : log.Messages())
            if (message.rfind("Modules/Audio/Public/Director/AudioClipPlayable(", 0) == 0)
                ours.push_back(message);
    }
    EXPECT_FALSE(playable->GetChannel().IsValid());
    ASSERT_EQ(ours.size(), 3u);
    EXPECT_NE(ours[0].find(std::string("Error executing m_Channel.SetPositionPCM(totalSeekPCM) (") + FMOD_ErrorString(FMOD_ERR_INVALID_HANDLE) + ")"),
              std::string::npos)
        << ours[0];
    EXPECT_NE(ours[1].find("m_Channel.setChannelGroup(m_ChannelGroup)"), std::string::npos);
    EXPECT_NE(ours[2].find("m_Channel.SetLoop(m_Looped)"), std::string::npos);
    test::DestroyGraphNow(graph.graph);
    graph.graph = nullptr;
    Object::Delete(&silent);
}

// Without a sound system the callback says so once per call and touches no output.
// The mixer and clip playables scripts make live in blocks the graph recycles: each round of
// making, sounding and destroying a pair takes the same two blocks and handle nodes again (the
// pair another graph makes between the rounds gets memory and nodes of its own), every handle
// of an earlier round stays invalid, and a recycled mixer starts without the group its block's
// last playable owned, making and releasing its own.
TEST_F(AudioPlayableTest, ScriptMadePlayablesReuseTheirBlocksAndHandleNodesWithFreshVersions)
{
    AudioClip& low = MakeClip(Model().low);
    TestGraph graph;
    TestGraph other;
    const PlayableGraphHandle graphHandle = graph.graph->GetHandle();
    const PlayableGraphHandle otherHandle = other.graph->GetHandle();
    AudioPlayableOutput* output = graph.Output(nullptr);
    graph.Play();
    FMOD::ChannelGroup* manager = GetAudioManager().GetChannelGroupNoFXUseVolume();
    const int managerGroups = ChildGroups(manager);
    std::set<const void*> blocks, nodes;
    std::vector<PlayableHandle> stale;
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        PlayableHandle mixerHandle, clipHandle;
        ASSERT_TRUE(audio_bindings::AudioMixerPlayable_CreateAudioMixerPlayableInternal(&graphHandle, 1, 0, &mixerHandle));
        ASSERT_TRUE(audio_bindings::AudioClipPlayable_InternalCreateAudioClipPlayable(&graphHandle, nullptr, 1, &clipHandle));
        auto* mixer = static_cast<AudioMixerPlayable*>(Playable::FromHandle(mixerHandle));
        auto* clip = static_cast<AudioClipPlayable*>(Playable::FromHandle(clipHandle));
        ASSERT_NE(mixer, nullptr);
        ASSERT_NE(clip, nullptr);
        for (const PlayableHandle& old : stale)
        {
            EXPECT_FALSE(old.IsValid());
            EXPECT_EQ(Playable::FromHandle(old), nullptr);
        }
        EXPECT_EQ(graph.graph->GetPlayableCount(), 2u);
        EXPECT_EQ(mixer->GetInputCount(), 1);
        EXPECT_EQ(mixer->GetChannelGroup(), nullptr);
        EXPECT_FALSE(mixer->OwnsChannelGroup());
        EXPECT_EQ(clip->GetChannelGroup(), nullptr);
        EXPECT_TRUE(clip->GetLooped());
        blocks.insert(mixer);
        blocks.insert(clip);
        nodes.insert(mixerHandle.node);
        nodes.insert(clipHandle.node);

        clip->SetClip(&low);
        graph.Connect(clip, 0, mixer, 0, 0.5f);
        ASSERT_TRUE(output->SetSourcePlayable(mixer));
        graph.Frame(GetAudioManager().GetDSPClock());
        audio.Frames(1);
        EXPECT_TRUE(mixer->OwnsChannelGroup());
        EXPECT_EQ(ParentGroup(mixer->GetChannelGroup()), manager);
        EXPECT_EQ(clip->GetChannelGroup(), mixer->GetChannelGroup());
        EXPECT_EQ(ChildGroups(manager), managerGroups + 1);

        graph.graph->DestroyPlayable(mixerHandle);
        graph.graph->DestroyPlayable(clipHandle);
        graph.graph->DestroyPendingPlayables();
        EXPECT_EQ(graph.graph->GetPlayableCount(), 0u);
        EXPECT_EQ(ChildGroups(manager), managerGroups) << "the destroyed mixer let its group go";
        stale.push_back(mixerHandle);
        stale.push_back(clipHandle);
        // What the heap and the node pool got back would go to these.
        PlayableHandle otherMixer, otherClip;
        ASSERT_TRUE(audio_bindings::AudioMixerPlayable_CreateAudioMixerPlayableInternal(&otherHandle, 1, 0, &otherMixer));
        ASSERT_TRUE(audio_bindings::AudioClipPlayable_InternalCreateAudioClipPlayable(&otherHandle, nullptr, 0, &otherClip));
        EXPECT_EQ(blocks.count(Playable::FromHandle(otherMixer)) + blocks.count(Playable::FromHandle(otherClip)), 0u);
        EXPECT_EQ(nodes.count(otherMixer.node) + nodes.count(otherClip.node), 0u);
    }
    EXPECT_EQ(blocks.size(), 2u) << "every round took the blocks of the round before";
    EXPECT_EQ(nodes.size(), 2u) << "and their handle nodes";
    for (const PlayableHandle& old : stale)
        EXPECT_FALSE(old.IsValid());
}

TEST(AudioPlayableOutputNoSystem, TheCallbackLogsOncePerCallWithoutASoundSystem)
{
    ASSERT_EQ(GetAudioManager().GetFMODSystem(), nullptr);
    TestGraph graph;
    auto* first = graph.Add<AudioMixerPlayable>();
    auto* second = graph.Add<AudioMixerPlayable>();
    AudioPlayableOutput* a = graph.Output(first);
    graph.Output(second);
    a->SetTarget(nullptr);
    FrameData frame;
    frame.dspClock = 1234;
    frame.dspSampleRate = 48000;
    a->OnPrepareFrame(frame);
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    for (PlayableOutputListNode* node = graph.graph->GetOutputs().First(); node != graph.graph->GetOutputs().End(); node = node->next)
        outputs.push_back(node->output);
    for (int call = 0; call < 2; ++call)
    {
        test::LogCapture log;
        AudioPlayableOutput::OnApplyFMOD(outputs);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "AudioPlayableOutput::OnApplyFMOD: Could not get FMOD System.");
    }
    EXPECT_EQ(a->GetDSPClock(), 1234u) << "the frame's values stay";
    EXPECT_TRUE(a->IsRewireRequested());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
