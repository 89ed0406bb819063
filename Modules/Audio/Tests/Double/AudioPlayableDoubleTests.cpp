// The audio playables' calls read from the recording double of the sound engine: the group a
// playable gives up is released only after both rewire walks, a destroyed graph leaves no group
// or unit behind, the sound system's close lets the playables' objects go, and a mixer's weight
// before its first connection walk is a logged failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Director/AudioMixerPlayable.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "Modules/Audio/Tests/Double/RecordingSoundEngine.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

class SilentAudioPlayable : public AudioPlayable
{
public:
    void SetAttenuation(float) override {}
};

class AudioPlayableDouble : public testing::Test
{
protected:
    void SetUp() override
    {
        Engine().Clear();
        ASSERT_TRUE(GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_PULL));
        Engine().Clear();
        m_Graph = MORIX_NEW(PlayableGraph, kMemDirector);
    }
    void TearDown() override
    {
        DeleteGraph();
        GetAudioManager().ShutdownSoundSystem();
        Engine() = RecordingSoundEngine();
    }
    static RecordingSoundEngine& Engine() { return GetRecordingSoundEngine(); }
    void DeleteGraph()
    {
        if (m_Graph != nullptr)
            MORIX_DELETE(m_Graph, kMemDirector);
        m_Graph = nullptr;
    }
    template<class T>
    T* Add()
    {
        T* playable = MORIX_NEW(T, kMemDirector);
        m_Graph->AddPlayable(*playable);
        return playable;
    }
    AudioPlayableOutput* Output(Playable* source)
    {
        auto* output = MORIX_NEW(AudioPlayableOutput, kMemDirector, HashPlayableOutputName("Audio"), m_Graph);
        m_Graph->AddOutput(*output);
        EXPECT_TRUE(output->SetSourcePlayable(source));
        return output;
    }
    // The graph evaluated on a clock of its own (the double's stands at 0), then the audio phase.
    void Frame()
    {
        m_Graph->AdvanceFrameId();
        m_Graph->EvaluateOutputs(PlayableEvaluationType::Evaluate, 48000, 48000, false, 0.0);
        m_Graph->ApplyOutputSourceChanges();
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        for (PlayableOutputListNode* node = m_Graph->GetOutputs().First(); node != m_Graph->GetOutputs().End(); node = node->next)
            outputs.push_back(node->output);
        AudioPlayableOutput::OnApplyFMOD(outputs);
    }
    static size_t IndexOf(const std::vector<std::string>& calls, const std::string& prefix, size_t from = 0)
    {
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i].rfind(prefix, 0) == 0)
                return i;
        return calls.size();
    }
    static size_t LastIndexOf(const std::vector<std::string>& calls, const std::string& prefix)
    {
        for (size_t i = calls.size(); i-- > 0;)
            if (calls[i].rfind(prefix, 0) == 0)
                return i;
        return calls.size();
    }

    PlayableGraph* m_Graph = nullptr;
};

// One input, then two, then one again: the input's own group is made under the mixer's, then
// given up; the give-up mutes it at once but releases it only after the connection walk has
// unmuted the mixer's group (nothing plays into it by then).
TEST_F(AudioPlayableDouble, AGivenUpGroupIsReleasedAfterBothWalks)
{
    const size_t groups = DoubleLiveGroups();
    auto* mixer = Add<AudioMixerPlayable>();
    auto* a = Add<SilentAudioPlayable>();
    auto* b = Add<SilentAudioPlayable>();
    mixer->SetInputCount(1);
    ASSERT_TRUE(Playable::Connect(a, 0, mixer, 0));
    Output(mixer);
    Frame();
    EXPECT_EQ(DoubleLiveGroups(), groups + 1);
    mixer->SetInputCount(2);
    ASSERT_TRUE(Playable::Connect(b, 0, mixer, 1));
    Frame();
    EXPECT_EQ(DoubleLiveGroups(), groups + 3);
    ASSERT_TRUE(a->OwnsChannelGroup());
    FMOD::ChannelGroup* given = a->GetChannelGroup();

    b->SetOutputCount(1);
    Playable::DisconnectInputPort(mixer, 1);
    mixer->SetInputCount(1);
    EXPECT_EQ(DoubleLiveGroups(), groups + 2) << "the disconnected input let its group go";
    Engine().Clear();
    Frame();
    EXPECT_EQ(DoubleLiveGroups(), groups + 1);
    EXPECT_EQ(a->GetChannelGroup(), mixer->GetChannelGroup());
    EXPECT_NE(a->GetChannelGroup(), given);
    const std::vector<std::string>& calls = Engine().calls;
    const size_t release = IndexOf(calls, "ChannelGroup::release");
    ASSERT_LT(release, calls.size());
    EXPECT_EQ(IndexOf(calls, "ChannelGroup::release", release + 1), calls.size()) << "one release";
    // The rewire walk ends with the mixer's unit back at its group's head; the connection walk
    // unmutes the mixer's group (mix 1 on its head's output); only then the release.
    const size_t attach = LastIndexOf(calls, "ChannelGroup::addDSP");
    ASSERT_LT(attach, calls.size());
    EXPECT_GT(release, attach);
    const size_t unmute = IndexOf(calls, "setMix(AudioPlayable Group.head.out, 1)", attach);
    EXPECT_LT(unmute, release);
}

// Destroying the graph gives back every group and unit its playables made.
TEST_F(AudioPlayableDouble, ADestroyedGraphLeavesNoGroupOrUnit)
{
    const size_t groups = DoubleLiveGroups();
    const size_t units = DoubleLiveUnits();
    auto* mixer = Add<AudioMixerPlayable>();
    auto* inner = Add<AudioMixerPlayable>();
    auto* a = Add<SilentAudioPlayable>();
    auto* b = Add<SilentAudioPlayable>();
    mixer->SetInputCount(2);
    inner->SetInputCount(1);
    ASSERT_TRUE(Playable::Connect(inner, 0, mixer, 0));
    ASSERT_TRUE(Playable::Connect(a, 0, mixer, 1));
    ASSERT_TRUE(Playable::Connect(b, 0, inner, 0));
    Output(mixer);
    Frame();
    EXPECT_EQ(DoubleLiveGroups(), groups + 3) << "the mixer, its two mixed inputs (b shares the inner mixer's)";
    EXPECT_EQ(DoubleLiveUnits(), units + 2);
    DeleteGraph();
    EXPECT_EQ(DoubleLiveGroups(), groups);
    EXPECT_EQ(DoubleLiveUnits(), units);
}

// The sound system's close lets the playables' groups and units go first (the engine frees them
// with it); the graph destroyed afterwards makes no call.
TEST_F(AudioPlayableDouble, TheSoundSystemsCloseLetsThePlayablesObjectsGo)
{
    const size_t groups = DoubleLiveGroups();
    const size_t units = DoubleLiveUnits();
    auto* mixer = Add<AudioMixerPlayable>();
    auto* a = Add<SilentAudioPlayable>();
    auto* b = Add<SilentAudioPlayable>();
    mixer->SetInputCount(2);
    ASSERT_TRUE(Playable::Connect(a, 0, mixer, 0));
    ASSERT_TRUE(Playable::Connect(b, 0, mixer, 1));
    Output(mixer);
    Frame();
    ASSERT_EQ(DoubleLiveGroups(), groups + 3);
    ASSERT_EQ(DoubleLiveUnits(), units + 1);
    Engine().Clear();
    GetAudioManager().ShutdownSoundSystem();
    EXPECT_EQ(mixer->GetChannelGroup(), nullptr);
    EXPECT_EQ(mixer->GetDSP(), nullptr);
    EXPECT_EQ(a->GetChannelGroup(), nullptr);
    EXPECT_EQ(Engine().Count("DSP::release(type1)"), 1u) << "the mixer's unit";
    EXPECT_EQ(Engine().Count("ChannelGroup::release(AudioPlayable Group)"), 3u);
    EXPECT_LT(IndexOf(Engine().calls, "ChannelGroup::release(AudioPlayable Group)"), IndexOf(Engine().calls, "close"));
    Engine().Clear();
    DeleteGraph();
    EXPECT_EQ(Engine().Count("ChannelGroup::release"), 0u);
    EXPECT_EQ(Engine().Count("DSP::release"), 0u);
}

// A group the engine refuses to make: the playable still counts as owning one (a null one), the
// calls on it fail and are logged with the playable's file, nothing re-attaches, and the next
// rewire logs the failed parent lookup and move again.
TEST_F(AudioPlayableDouble, ARefusedGroupIsLoggedAndOwnedAsNone)
{
    auto* root = Add<SilentAudioPlayable>();
    AudioPlayableOutput* output = Output(root);
    Engine().scripted["createChannelGroup"].push_back(FMOD_ERR_MEMORY);
    {
        LogCapture log;
        Frame();
        EXPECT_TRUE(root->OwnsChannelGroup());
        EXPECT_EQ(root->GetChannelGroup(), nullptr);
        ASSERT_FALSE(log.Messages().empty());
        for (const std::string& message : log.Messages())
            EXPECT_EQ(message.rfind("Modules/Audio/Public/Director/AudioPlayable(", 0), 0u) << message;
        EXPECT_NE(log.Messages()[0].find("createChannelGroup"), std::string::npos) << log.Messages()[0];
    }
    output->SetTarget(nullptr);
    LogCapture log;
    Frame();
    bool parentLookup = false, move = false;
    for (const std::string& message : log.Messages())
    {
        parentLookup = parentLookup || message.find("m_ChannelGroup->getParentGroup(&parentGroup)") != std::string::npos;
        move = move || message.find("target->addGroup(m_ChannelGroup)") != std::string::npos;
    }
    EXPECT_TRUE(parentLookup);
    EXPECT_TRUE(move);
}

// A mixer's weight before any connection walk reached it: the call fails and is logged with the
// mixer's file; nothing is checked first.
TEST_F(AudioPlayableDouble, AWeightBeforeTheFirstConnectionWalkIsALoggedFailure)
{
    auto* mixer = Add<AudioMixerPlayable>();
    LogCapture log;
    mixer->SetAttenuation(0.5f);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0].rfind("Modules/Audio/Public/Director/AudioMixerPlayable(", 0), 0u) << log.Messages()[0];
    EXPECT_NE(log.Messages()[0].find("Error executing m_DSPConnection->setMix(attenuation)"), std::string::npos);
}
} // namespace MORIX_TEST_LOCAL
