// The pull output's mix of real files against the NumPy model of the same laws, in plain
// channels and through groups and units.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"
#include "Tools/TestSupport/TempFolder.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix::test;

// Plays the NumPy model's cases through the engine's pull output and compares the mixed samples
// with what the model wrote. The suite runs the model once into a temporary folder, from which the
// tests take both the input sounds and the expected `.f32` files. For a case, the scene's name
// picks a builder that makes the group graph, voice i is started into the builder's i-th group,
// and a fixed number of blocks is pulled. The negating unit leaves the shape of its latest block
// in two globals, which are read after the last case.
std::atomic<uint32_t> g_NegateLength{0};
std::atomic<int32_t> g_NegateChannels{0};

// Flips the sign of the block, so a mix shows whether the unit was run, bypassed or blended with
// the dry signal. The samples are interleaved: length counts frames, and the loop covers length
// times outchannels values.
FMOD_RESULT NegateBlock(FMOD_DSP_STATE*, float* in, float* out, uint32_t length, int32_t inchannels, int32_t outchannels)
{
    g_NegateLength.store(length);
    // Both counts go into one value, so a single load reads a matching pair: 2 in and 2 out give 2
    // * 16 + 2 = 34.
    g_NegateChannels.store(inchannels * 16 + outchannels);
    for (uint32_t i = 0; i < length * static_cast<uint32_t>(outchannels); ++i)
        out[i] = -in[i];
    return FMOD_OK;
}

FMOD::DSP* MakeNegateUnit(FMOD::System* system)
{
    FMOD_DSP_DESCRIPTION description = {};
    description.read = &NegateBlock;
    FMOD::DSP* unit = nullptr;
    EXPECT_EQ(system->createDSP(&description, &unit), FMOD_OK);
    return unit;
}

FMOD::ChannelGroup* MakeGroup(FMOD::System* system, const char* name, float volume = 1.0f)
{
    FMOD::ChannelGroup* group = nullptr;
    EXPECT_EQ(system->createChannelGroup(name, &group), FMOD_OK);
    EXPECT_EQ(group->setVolume(volume), FMOD_OK);
    return group;
}

// Routes voice i to groups[i] (null: the master group); units made here live as long as the
// system.
using SceneBuilder = std::function<std::vector<FMOD::ChannelGroup*>(FMOD::System*)>;

// The map is built once, but a builder runs anew for the system it is given. The length of the
// vector it returns is the largest number of voices a case of that scene may have.
const std::map<std::string, SceneBuilder>& Scenes()
{
    static const std::map<std::string, SceneBuilder> scenes = {
        {"master", [](FMOD::System*) { return std::vector<FMOD::ChannelGroup*>(4, nullptr); }},
        {"nested",
         [](FMOD::System* system) {
             // B sits inside A, so voice 0 passes both volumes, 0.4 * 0.5 = 0.2, while voice 1 in
             // A gets 0.5.
             FMOD::ChannelGroup* a = MakeGroup(system, "A", 0.5f);
             FMOD::ChannelGroup* b = MakeGroup(system, "B", 0.4f);
             EXPECT_EQ(a->addGroup(b), FMOD_OK);
             return std::vector<FMOD::ChannelGroup*>{b, a};
         }},
        {"units",
         [](FMOD::System* system) {
             FMOD::ChannelGroup* a = MakeGroup(system, "A");
             FMOD::ChannelGroup* b = MakeGroup(system, "B");
             // Voice 0 runs into a bypassed unit and keeps its sign; voice 1 meets the same kind
             // of unit switched on and comes out negated.
             FMOD::DSP* bypassed = MakeNegateUnit(system);
             EXPECT_EQ(a->addDSP(bypassed, nullptr), FMOD_OK);
             EXPECT_EQ(bypassed->setBypass(true), FMOD_OK);
             EXPECT_EQ(b->addDSP(MakeNegateUnit(system), nullptr), FMOD_OK);
             return std::vector<FMOD::ChannelGroup*>{a, b};
         }},
        {"inactive",
         [](FMOD::System* system) {
             FMOD::ChannelGroup* a = MakeGroup(system, "A");
             // The head is where the group's signal leaves for its parent, so switching it off
             // drops voice 0 while voice 1 still sounds in the master group.
             FMOD::DSP* head = nullptr;
             EXPECT_EQ(a->getDSPHead(&head), FMOD_OK);
             EXPECT_EQ(head->setActive(false), FMOD_OK);
             return std::vector<FMOD::ChannelGroup*>{a, nullptr};
         }},
        {"drywet",
         [](FMOD::System* system) {
             FMOD::ChannelGroup* a = MakeGroup(system, "A");
             FMOD::DSP* unit = MakeNegateUnit(system);
             EXPECT_EQ(a->addDSP(unit, nullptr), FMOD_OK);
             // Lays a second path around the unit, from what feeds it straight to what it feeds.
             // The negated signal at 0.75 and the plain one at 0.25 add up to -0.75x + 0.25x =
             // -0.5x.
             FMOD::DSP* before = nullptr;
             FMOD::DSP* after = nullptr;
             FMOD::DSPConnection* wet = nullptr;
             FMOD::DSPConnection* dry = nullptr;
             EXPECT_EQ(unit->getInput(0, &before, nullptr), FMOD_OK);
             EXPECT_EQ(unit->getOutput(0, &after, &wet), FMOD_OK);
             EXPECT_EQ(after->addInput(before, &dry), FMOD_OK);
             EXPECT_EQ(wet->setMix(0.75f), FMOD_OK);
             EXPECT_EQ(dry->setMix(0.25f), FMOD_OK);
             return std::vector<FMOD::ChannelGroup*>{a};
         }},
        {"negate",
         [](FMOD::System* system) {
             FMOD::ChannelGroup* a = MakeGroup(system, "A");
             EXPECT_EQ(a->addDSP(MakeNegateUnit(system), nullptr), FMOD_OK);
             return std::vector<FMOD::ChannelGroup*>{a};
         }},
        {"mute",
         [](FMOD::System* system) {
             FMOD::ChannelGroup* a = MakeGroup(system, "A");
             // Voice 0 is silenced by its group. Voice 1 is muted on its channel by the test
             // itself, so voice 2 is the one left to hear.
             EXPECT_EQ(a->setMute(true), FMOD_OK);
             return std::vector<FMOD::ChannelGroup*>{a, nullptr, nullptr};
         }},
    };
    return scenes;
}

class SoundMix : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Folder = new TempFolder();
        s_Cases = new std::vector<ModelCase>(RunMixModel(s_Folder->Path()));
    }
    static void TearDownTestSuite()
    {
        delete s_Cases;
        delete s_Folder;
    }

    static TempFolder* s_Folder;
    static std::vector<ModelCase>* s_Cases;
};
TempFolder* SoundMix::s_Folder = nullptr;
std::vector<ModelCase>* SoundMix::s_Cases = nullptr;

FMOD::Channel* StartVoice(FMOD::System* system, FMOD::Sound* sound, const ModelVoice& voice, FMOD::ChannelGroup* group)
{
    FMOD::Channel* channel = nullptr;
    // Started paused, so that pitch, pan, delay and group are all in place before the first block
    // that can hold the voice.
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    if (channel == nullptr)
        return nullptr;
    // The model's pitch is a factor on the sound's own rate: 44100 Hz at a pitch of 0.5 plays at
    // 22050 Hz.
    float frequency = 0.0f;
    EXPECT_EQ(channel->getFrequency(&frequency), FMOD_OK);
    EXPECT_EQ(channel->setFrequency(frequency * voice.pitch), FMOD_OK);
    EXPECT_EQ(channel->setVolume(voice.volume), FMOD_OK);
    EXPECT_EQ(channel->setPan(voice.pan), FMOD_OK);
    EXPECT_EQ(channel->setMode(voice.loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF), FMOD_OK);
    if (voice.delay != 0)
    {
        EXPECT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, voice.delay), FMOD_OK);
    }
    if (group != nullptr)
    {
        EXPECT_EQ(channel->setChannelGroup(group), FMOD_OK);
    }
    EXPECT_EQ(channel->setPaused(false), FMOD_OK);
    return channel;
}

TEST_F(SoundMix, PullOutputOfRealFilesEqualsTheNumPyModel)
{
    // A case added to the model must raise this number too.
    ASSERT_EQ(s_Cases->size(), 12u) << "the model printed no cases (is NumPy installed?)";
    for (const ModelCase& entry : *s_Cases)
    {
        SCOPED_TRACE(entry.name);
        // A new system for each case starts with no groups or voices left over, and with its own
        // clock, on which the voices' delays are absolute positions.
        SoundSystemHolder system;
        ASSERT_EQ(system.InitResult(), FMOD_OK);
        const auto scene = Scenes().find(entry.scene);
        ASSERT_NE(scene, Scenes().end());
        const std::vector<FMOD::ChannelGroup*> groups = scene->second(system.Get());
        ASSERT_LE(entry.voices.size(), groups.size());
        std::vector<FMOD::Channel*> channels;
        for (size_t i = 0; i < entry.voices.size(); ++i)
        {
            FMOD::Sound* sound = nullptr;
            ASSERT_EQ(system->createSound(s_Folder->Join(entry.voices[i].file).c_str(), FMOD_DEFAULT, nullptr, &sound), FMOD_OK);
            channels.push_back(StartVoice(system.Get(), sound, entry.voices[i], groups[i]));
        }
        if (entry.scene == "mute")
        {
            ASSERT_EQ(channels[1]->setMute(true), FMOD_OK);
        }
        const std::vector<float> mixed = system.Pull(kTestBlocks);
        const std::vector<float> expected = ReadFloats(s_Folder->Join(entry.name + ".f32"));
        ASSERT_EQ(expected.size(), mixed.size());
        // The index counts interleaved stereo samples, so 7 means frame 3, channel 1; -1 means
        // that no sample differs by more than the tolerance.
        const long mismatch = FirstMismatch(mixed, expected, 1e-6f);
        EXPECT_EQ(mismatch, -1) << "frame " << mismatch / 2 << " channel " << mismatch % 2 << ": " << mixed[mismatch > 0 ? mismatch : 0]
                                << " against " << expected[mismatch > 0 ? mismatch : 0];
    }
    // The custom unit saw whole blocks of the output's two channels in and out.
    EXPECT_EQ(g_NegateLength.load(), kTestBlock);
    EXPECT_EQ(g_NegateChannels.load(), 2 * 16 + 2);
}
} // namespace MORIX_TEST_LOCAL
