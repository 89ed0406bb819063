// Reverb zones heard on the pull output: a short burst's tail after its clip has ended is there
// while the listener stands inside the zone's inner radius and gone outside its outer one; in
// the shell between, the shared reverb takes the zones' properties by the weights of the
// NumPy model (reverb_zone_model.py); a source that bypasses the zones is heard dry.
#include "Modules/Audio/Public/AudioReverbZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Tests/AudioSourceTestSupport.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
double PeakDecibels(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    return peak > 0.0f ? 20.0 * std::log10(peak) : -1000.0;
}

// The shared reverb, found by its name among the inputs of the master group's mix.
FMOD::DSP* FindSharedReverb()
{
    FMOD::ChannelGroup* master = nullptr;
    FMOD::DSP* head = nullptr;
    FMOD::DSP* below = nullptr;
    if (GetAudioManager().GetFMODSystem()->getMasterChannelGroup(&master) != FMOD_OK || master->getDSPHead(&head) != FMOD_OK)
        return nullptr;
    // Down the master chain to its mix (the unit named "ChannelGroup").
    for (FMOD::DSP* at = head; at != nullptr && at->getInput(0, &below, nullptr) == FMOD_OK && below != nullptr; at = below)
    {
        char name[32] = {};
        below->getInfo(name, nullptr, nullptr, nullptr, nullptr);
        if (std::string(name) != "ChannelGroup")
            continue;
        int32_t inputs = 0;
        below->getNumInputs(&inputs);
        for (int32_t i = 0; i < inputs; ++i)
        {
            FMOD::DSP* input = nullptr;
            char inputName[32] = {};
            if (below->getInput(i, &input, nullptr) == FMOD_OK && input != nullptr &&
                input->getInfo(inputName, nullptr, nullptr, nullptr, nullptr) == FMOD_OK && std::string(inputName) == "SFX Reverb")
                return input;
        }
        return nullptr;
    }
    return nullptr;
}

class AudioReverbZoneTest : public test::AudioSourceTest
{
protected:
    AudioReverbZone& MakeZone(const char* name, const Vector3f& position, float minDistance, float maxDistance, int32_t preset)
    {
        GameObject& gameObject = MakeObject(name);
        gameObject.QueryTransform()->SetPosition(position);
        AudioReverbZone& zone = Add<AudioReverbZone>(gameObject);
        zone.SetMinDistance(minDistance);
        zone.SetMaxDistance(maxDistance);
        zone.SetReverbPreset(preset);
        gameObject.SetActive(true);
        return zone;
    }
    // A 20 ms burst of noise from a 2D source beside the listener; the peak level (dB) of the
    // 0.25 s after the clip has ended.
    double TailAfterBurst(AudioSource& source, AudioClip& clip)
    {
        source.SetClip(&clip);
        source.Play(AudioPlayTimeNow());
        audio.Frames(1);
        audio.Pull(1);
        audio.Frames(1);
        const std::vector<float> tail = audio.Pull(12);
        return PeakDecibels(tail);
    }
    std::vector<float> Burst()
    {
        std::vector<float> samples(960);
        uint32_t state = 12345;
        for (float& s : samples)
        {
            state = state * 1664525u + 1013904223u;
            s = 0.8f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
        }
        return samples;
    }
};

TEST_F(AudioReverbZoneTest, ATailIsHeardInsideTheInnerRadiusAndNoneOutsideTheOuter)
{
    GameObject& ear = MakeObject("ear");
    AudioListener& listener = Add<AudioListener>(ear);
    ear.SetActive(true);
    MakeZone("hall", Vector3f(0.0f, 0.0f, 0.0f), 5.0f, 10.0f, 23); // concert hall
    AudioClip& clip = MakeClip(Burst());
    AudioSource& source = MakeSource("clap");

    // Inside: the hall's tail outlives the clip.
    const double inside = TailAfterBurst(source, clip);
    EXPECT_GT(inside, -40.0);
    // The listener walks out past the outer radius: nothing after the clip.
    ear.QueryTransform()->SetPosition(Vector3f(30.0f, 0.0f, 0.0f));
    source.GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(30.0f, 0.0f, 0.0f));
    audio.Frames(1);
    audio.Pull(30); // the old tail dies away
    EXPECT_LT(TailAfterBurst(source, clip), -90.0);
    // And back in.
    ear.QueryTransform()->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    source.GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    audio.Frames(1);
    EXPECT_GT(TailAfterBurst(source, clip), -40.0);

    // A source that bypasses the zones sends nothing to the reverb.
    source.SetBypassReverbZones(true);
    audio.Pull(400); // the hall's tail of the last burst dies away (decay near 4 s)
    EXPECT_LT(TailAfterBurst(source, clip), -90.0);
    (void)listener;
}

TEST_F(AudioReverbZoneTest, InTheShellsTheSharedReverbTakesTheZonesByWeight)
{
    // Two user zones; the model gives the blended room, decay time and reverb level at places
    // of the listener.
    std::map<std::string, std::vector<float>> model;
    {
        std::istringstream lines(
            test::CommandOutput("/usr/bin/python3 " + std::string(MORIX_AUDIO_FIXTURES) + "/reverb_zone_model.py 2>&1"));
        std::string name;
        float x = 0.0f, room = 0.0f, decay = 0.0f, reverb = 0.0f, active = 0.0f;
        while (lines >> name >> x >> room >> decay >> reverb >> active)
            model[name] = {x, room, decay, reverb, active};
    }
    ASSERT_EQ(model.size(), 5u);
    GameObject& ear = MakeObject("ear");
    Add<AudioListener>(ear);
    ear.SetActive(true);
    AudioReverbZone& a = MakeZone("a", Vector3f(0.0f, 0.0f, 0.0f), 2.0f, 6.0f, 27);
    AudioReverbZone& b = MakeZone("b", Vector3f(8.0f, 0.0f, 0.0f), 3.0f, 5.0f, 27);
    auto user = [](AudioReverbZone& zone, int32_t room, float decay, int32_t reverb) {
        zone.m_Room = room;
        zone.m_DecayTime = decay;
        zone.m_Reverb = reverb;
        zone.VerifyValues();
        zone.ApplyProperties();
    };
    user(a, -500, 4.0f, 0);
    user(b, -2500, 1.0f, -1000);
    FMOD::DSP* shared = FindSharedReverb();
    ASSERT_NE(shared, nullptr) << "the shared reverb feeds the master group";
    for (const auto& [name, expected] : model)
    {
        SCOPED_TRACE(name);
        ear.QueryTransform()->SetPosition(Vector3f(expected[0], 0.0f, 0.0f));
        audio.Frames(1);
        bool active = false;
        ASSERT_EQ(shared->getActive(&active), FMOD_OK);
        EXPECT_EQ(active, expected[4] != 0.0f);
        if (!active)
            continue;
        float room = 0.0f, decay = 0.0f, reverb = 0.0f;
        shared->getParameter(FMOD_DSP_SFXREVERB_ROOM, &room, nullptr, 0);
        shared->getParameter(FMOD_DSP_SFXREVERB_DECAYTIME, &decay, nullptr, 0);
        shared->getParameter(FMOD_DSP_SFXREVERB_REVERBLEVEL, &reverb, nullptr, 0);
        EXPECT_NEAR(room, expected[1], 0.05f);
        EXPECT_NEAR(decay, expected[2], 1e-4f);
        EXPECT_NEAR(reverb, expected[3], 0.05f);
    }
}

TEST_F(AudioReverbZoneTest, ADisabledZoneLetsItsReverbGoWhenTheSoundSystemCloses)
{
    AudioReverbZone& zone = MakeZone("closed", Vector3f(0.0f, 0.0f, 0.0f), 1.0f, 2.0f, 1);
    ASSERT_NE(zone.GetReverb(), nullptr);
    zone.SetEnabled(false);
    EXPECT_NE(zone.GetReverb(), nullptr) << "kept, inactive";
    GetAudioManager().ShutdownSoundSystem();
    EXPECT_EQ(zone.GetReverb(), nullptr);
    ASSERT_TRUE(GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_PULL));
    // Enabled again on the new system, it makes a reverb of its own there.
    zone.SetEnabled(true);
    EXPECT_NE(zone.GetReverb(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
