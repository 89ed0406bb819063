// The audio module's internal calls as scripts reach them: C# of the audio test scripts
// (AudioBindingScripts.cs) on the real runtime against components, mixers and the sound system
// on the pull output. The registered names against every internal call the module assembly
// declares; accessor round trips through the components' own checks; destroyed objects; the
// mix's data calls; the deprecated settings; extension properties; mixers' transitions and
// queries; and microphones, recorded through SDL's disk capture from a sox-made tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Modules/Audio/Public/AudioChorusFilter.h"
#include "Modules/Audio/Public/AudioDistortionFilter.h"
#include "Modules/Audio/Public/AudioEchoFilter.h"
#include "Modules/Audio/Public/AudioHighPassFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioReverbFilter.h"
#include "Modules/Audio/Public/AudioReverbZone.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"
#include "Modules/Audio/Tests/AudioSourceTestSupport.h"
#include "Modules/Audio/Tests/MixerAssetSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedEnvironment.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class AudioBindingsTest : public test::AudioSourceTest
{
protected:
    void SetUp() override
    {
        test::AudioSourceTest::SetUp();
        RegisterAudioMainBindings();
        RegisterAudioMixerBindings();
        RegisterAudioMixerSnapshotBindings();
        RegisterAudioMixerGroupBindings();
        RegisterMovieTextureBindings();
        RegisterWebCamTextureBindings();
        RegisterAudioPlayableOutputBindings();
        RegisterAudioClipPlayableBindings();
        RegisterAudioMixerPlayableBindings();
        RegisterAudioPlayableGraphExtensionsBindings();
        RegisterAudioRendererBindings();
    }

    // A static method of AudioBindingScripts; fails the test when it throws.
    MonoObject* Call(const char* method, std::vector<void*> arguments)
    {
        return test::CallScriptMethod(test::kAudioTestScriptsSlot, "Morix.AudioTests", "AudioBindingScripts", method, std::move(arguments));
    }
    std::string Text(const char* method, std::vector<void*> arguments = {}) { return test::ResultText(Call(method, std::move(arguments))); }
    static MonoObject* Managed(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }

    // Filters beside a source, as a game places them.
    template<class T>
    T& Component(const char* name)
    {
        GameObject& holder = MakeObject(name);
        if constexpr (std::is_base_of_v<AudioFilter, T>)
            Add<AudioSource>(holder).SetPlayOnAwake(false);
        T& component = Add<T>(holder);
        holder.SetActive(true);
        return component;
    }
    // The wrapper of a component whose game object is then destroyed.
    template<class T>
    MonoObject* DestroyedWrapper()
    {
        GameObject* holder = test::MakeHierarchyNode("doomed", nullptr, true);
        if constexpr (std::is_base_of_v<AudioFilter, T>)
            AddComponent(*holder, AudioSource::GetStaticTypeRecord());
        MonoObject* wrapper = Managed(AddComponent(*holder, T::GetStaticTypeRecord()));
        DestroyObjectImmediate(holder);
        return wrapper;
    }

    test::ScopedScriptingManager scripting;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// Every registrar's names are declared by the assembly, and every internal call it declares is
// registered; the main table ends in a null name beside a null function.
TEST_F(AudioBindingsTest, EveryDeclaredInternalCallIsRegisteredAndNothingElse)
{
    std::vector<std::string> registered;
#define MORIX_TEST_COLLECT(klass, method, function, signature) registered.push_back("MorixEngine." klass "::" #method);
    MORIX_AUDIO_COMPONENT_CALLS(MORIX_TEST_COLLECT)
    EXPECT_EQ(registered.size(), 134u);
    MORIX_AUDIO_SOURCE_CALLS(MORIX_TEST_COLLECT)
    EXPECT_EQ(registered.size(), 134u + 84u);
    MORIX_AUDIO_CLIP_CALLS(MORIX_TEST_COLLECT)
    const size_t mainCount = registered.size();
    EXPECT_EQ(mainCount, 234u);
    MORIX_AUDIO_MIXER_CALLS(MORIX_TEST_COLLECT)
    MORIX_AUDIO_MIXER_SNAPSHOT_CALLS(MORIX_TEST_COLLECT)
    MORIX_AUDIO_MIXER_GROUP_CALLS(MORIX_TEST_COLLECT)
    const size_t movieStart = registered.size();
    MORIX_AUDIO_MOVIE_TEXTURE_CALLS(MORIX_TEST_COLLECT)
    EXPECT_EQ(registered.size() - movieStart, 9u);
    EXPECT_EQ(registered[movieStart], "MorixEngine.MovieTexture::INTERNAL_CALL_Play");
    EXPECT_EQ(registered[movieStart + 8], "MorixEngine.MovieTexture::get_duration");
    const size_t webCamStart = registered.size();
    MORIX_AUDIO_WEBCAM_TEXTURE_CALLS(MORIX_TEST_COLLECT)
    EXPECT_EQ(registered.size() - webCamStart, 20u);
    EXPECT_EQ(registered[webCamStart], "MorixEngine.WebCamTexture::Internal_CreateWebCamTexture");
    EXPECT_EQ(registered[webCamStart + 13], "MorixEngine.WebCamTexture::get_devices");
    EXPECT_EQ(registered[webCamStart + 19], "MorixEngine.WebCamTexture::get_didUpdateThisFrame");
    const size_t mixerEnd = registered.size();
    MORIX_AUDIO_PLAYABLE_OUTPUT_CALLS(MORIX_TEST_COLLECT)
    MORIX_AUDIO_CLIP_PLAYABLE_CALLS(MORIX_TEST_COLLECT)
    MORIX_AUDIO_MIXER_PLAYABLE_CALLS(MORIX_TEST_COLLECT)
    MORIX_AUDIO_PLAYABLE_GRAPH_EXTENSIONS_CALLS(MORIX_TEST_COLLECT)
    MORIX_AUDIO_RENDERER_CALLS(MORIX_TEST_COLLECT)
#undef MORIX_TEST_COLLECT
    EXPECT_EQ(registered.size() - mixerEnd, 20u);
    EXPECT_EQ(registered[134], "MorixEngine.AudioSource::get_volume");
    EXPECT_EQ(registered[218], "MorixEngine.AudioClip::get_length");
    EXPECT_EQ(registered[mixerEnd], "MorixEngine.Audio.AudioPlayableOutput::InternalGetTarget");
    EXPECT_EQ(registered[mixerEnd + 2], "MorixEngine.Audio.AudioClipPlayable::GetClipInternal");
    EXPECT_EQ(registered[mixerEnd + 13], "MorixEngine.Audio.AudioMixerPlayable::CreateAudioMixerPlayableInternal");
    EXPECT_EQ(registered[mixerEnd + 14], "MorixEngine.Playables.AudioPlayableGraphExtensions::InternalCreateAudioOutput");
    EXPECT_EQ(registered[mixerEnd + 15], "MorixEngine.AudioRenderer::Internal_AudioRenderer_Start");
    const char* const* names = GetAudioMainBindingNames();
    const void* const* functions = GetAudioMainBindingFunctions();
    for (size_t i = 0; i < mainCount; ++i)
    {
        ASSERT_NE(names[i], nullptr) << i;
        EXPECT_EQ(registered[i], names[i]);
        EXPECT_NE(functions[i], nullptr) << names[i];
    }
    EXPECT_EQ(names[mainCount], nullptr);
    EXPECT_EQ(functions[mainCount], nullptr);
    EXPECT_EQ(registered[mainCount], "MorixEngine.Audio.AudioMixer::get_outputAudioMixerGroup");
    EXPECT_EQ(registered[mainCount + 10], "MorixEngine.Audio.AudioMixerSnapshot::get_audioMixer");
    EXPECT_EQ(registered[mainCount + 11], "MorixEngine.Audio.AudioMixerSnapshot::TransitionTo");
    EXPECT_EQ(registered[mainCount + 12], "MorixEngine.Audio.AudioMixerGroup::get_audioMixer");

    const std::set<std::string> declared = [&] {
        const std::vector<std::string> lines = Lines(Text("DeclaredInternalCalls"));
        return std::set<std::string>(lines.begin(), lines.end());
    }();
    const std::set<std::string> listed(registered.begin(), registered.end());
    EXPECT_EQ(listed.size(), registered.size()) << "a name registered twice";
    for (const std::string& name : listed)
        EXPECT_TRUE(declared.count(name) != 0) << "registered without a managed method: " << name;
    for (const std::string& name : declared)
        EXPECT_TRUE(listed.count(name) != 0) << "declared but not registered: " << name;
}

// Values written from C# read back through the components' own rules: the echo's delay in whole
// milliseconds, the zone's check of every field, the reverb preset overriding a set room, the
// chorus's retired feedback, the low-pass cutoff kept in its curve and the curve copied each way
// (an empty or null curve refused with the error).
TEST_F(AudioBindingsTest, FilterAndZoneAccessorsRoundTripThroughTheComponents)
{
    AudioEchoFilter& echo = Component<AudioEchoFilter>("echo");
    AudioReverbZone& zone = Component<AudioReverbZone>("zone");
    AudioReverbFilter& reverb = Component<AudioReverbFilter>("reverb");
    AudioChorusFilter& chorus = Component<AudioChorusFilter>("chorus");
    AudioLowPassFilter& lowPass = Component<AudioLowPassFilter>("lowPass");
    AudioHighPassFilter& highPass = Component<AudioHighPassFilter>("highPass");
    AudioDistortionFilter& distortion = Component<AudioDistortionFilter>("distortion");
    // The zone's clamp of room (-10000 to 0) and decay time (0.1 to 20), seen on a zone of its own.
    AudioReverbZone& reference = Component<AudioReverbZone>("reference");
    reference.m_Room = 500;
    reference.m_DecayTime = 100.0f;
    reference.VerifyValues();

    test::LogCapture logs;
    const std::string text = Text("FilterRoundTrips", {Managed(&echo), Managed(&zone), Managed(&reverb), Managed(&chorus), Managed(&lowPass),
                                                       Managed(&highPass), Managed(&distortion)});
    EXPECT_EQ(text, "echo.delay=10;echo.wetMix=0.25;zone.room=" + std::to_string(reference.m_Room) +
                        ";zone.decayTime=" + [&] { std::ostringstream s; s << reference.m_DecayTime; return s.str(); }() +
                        ";zone.minDistance=3;reverb.room=-1234;reverb.preset=8;reverb.room=" + [&] { std::ostringstream s; s << reverb.GetRoom(); return s.str(); }() +
                        ";chorus.depth=0.5;chorus.feedback=0;lowPass.cutoff=1234;lowPass.curveKeys=1;lowPass.curveKeys=2;empty=2"
                        ";highPass.q=2.5;distortion=0.75");
    EXPECT_NE(reverb.GetRoom(), -1234.0f) << "the preset's room replaces the one set";
    EXPECT_EQ(echo.GetDelay(), 10u);
    EXPECT_EQ(lowPass.GetCutoffCurve().GetKeyCount(), 2);
    size_t refused = 0;
    for (const test::CapturedRecord& record : logs.Records())
        if (record.message == "AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.")
        {
            ++refused;
            EXPECT_EQ(record.instanceID, lowPass.GetInstanceID());
        }
    EXPECT_EQ(refused, 2u) << "the empty curve and the null curve";
}

// Destroyed components throw an empty NullReferenceException; the chorus's feedback reads 0 and
// ignores writes; an empty curve logs (context 0) instead of throwing.
TEST_F(AudioBindingsTest, DestroyedComponentsThrowAnEmptyNullReference)
{
    MonoObject* echo = DestroyedWrapper<AudioEchoFilter>();
    MonoObject* chorus = DestroyedWrapper<AudioChorusFilter>();
    MonoObject* zone = DestroyedWrapper<AudioReverbZone>();
    MonoObject* listener = DestroyedWrapper<AudioListener>();
    MonoObject* lowPass = DestroyedWrapper<AudioLowPassFilter>();
    test::LogCapture logs;
    const std::string nullReference = "exception System.NullReferenceException []";
    EXPECT_EQ(Text("DestroyedAccessors", {echo, chorus, zone, listener, lowPass}),
              nullReference + ";" + nullReference + ";0;ok;" + nullReference + ";" + nullReference + ";" + nullReference + ";" + nullReference +
                  ";ok;" + nullReference);
    ASSERT_TRUE(logs.ContainsFor("AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.", 0));
}

// The mix's samples: a channel outside 0 .. channels - 1 throws, the array untouched; a valid
// channel gets the master group's samples (silence here).
TEST_F(AudioBindingsTest, OutputAndSpectrumDataCheckTheChannel)
{
    const std::string invalid = "exception System.ArgumentException [AudioListener.GetOutputDataHelper failed; invalid channel] 7";
    int32_t channel = 2;
    EXPECT_EQ(Text("OutputData", {&channel}), invalid);
    channel = -1;
    EXPECT_EQ(Text("OutputData", {&channel}), invalid);
    EXPECT_EQ(Text("SpectrumData", {&channel}), "exception System.ArgumentException [AudioListener.GetSpectrumDataHelper failed; invalid channel] 7");
    channel = 1;
    EXPECT_EQ(Text("OutputData", {&channel}), "ok 0");
    EXPECT_EQ(Text("SpectrumData", {&channel}), "ok 0");
}

TEST_F(AudioBindingsTest, SettingsAnswerTheManagersAndTheRunningSystem)
{
    EXPECT_EQ(Text("Settings"), "driver=2;speakerMode=2;flags=0;rate=48000;buffer=1024x4;disabled=0;spatializer=[]");
}

// Without a system the calls that need one answer 0 silently, or log their error when audio is
// disabled in the settings (the out values kept); the deprecated setters warn on every call and
// once more when the reset fails.
TEST_F(AudioBindingsTest, WithoutASystemTheSettingsLogOnlyWhenAudioIsDisabled)
{
    GetAudioManager().ShutdownSoundSystem();
    {
        test::LogCapture logs;
        EXPECT_EQ(Text("Settings"), "driver=2;speakerMode=2;flags=0;rate=0;buffer=-1x-1;disabled=0;spatializer=[]");
        int32_t channel = 0;
        EXPECT_EQ(Text("OutputData", {&channel}), "ok 7");
        EXPECT_TRUE(logs.Records().empty());
    }
    GetAudioManager().GetSettings().disableAudio = true;
    {
        test::LogCapture logs;
        EXPECT_EQ(Text("Settings"), "driver=2;speakerMode=2;flags=0;rate=0;buffer=-1x-1;disabled=1;spatializer=[]");
        int32_t channel = 0;
        EXPECT_EQ(Text("OutputData", {&channel}), "ok 7");
        EXPECT_EQ(Text("SpectrumData", {&channel}), "ok 7");
        EXPECT_EQ(logs.Messages(), (std::vector<std::string>{
                                       "Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. Please check the audio project settings.",
                                       "Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check the audio project settings.",
                                       "Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check the audio project settings.",
                                       "Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. Please check the audio project settings.",
                                   }));
    }
    GetAudioManager().GetSettings().disableAudio = false;
    test::LogCapture logs;
    int32_t mode = 1;
    Call("SetSpeakerMode", {&mode});
    Call("SetSpeakerMode", {&mode});
    int32_t rate = 22050;
    Call("SetOutputSampleRate", {&rate});
    int32_t length = 512, count = 9;
    Call("SetDSPBufferSize", {&length, &count});
    const std::string deprecated = " is deprecated and has been replaced by audio project settings and the "
                                   "AudioSettings.GetConfiguration/AudioSettings.Reset API.";
    EXPECT_EQ(logs.Messages(), (std::vector<std::string>{
                                   "Setting AudioSettings.speakerMode" + deprecated, "Setting AudioSettings.speakerMode failed",
                                   "Setting AudioSettings.speakerMode" + deprecated, "Setting AudioSettings.speakerMode failed",
                                   "Setting AudioSettings.outputSampleRate" + deprecated, "Setting AudioSettings.outputSampleRate failed",
                                   "SetDSPBufferSize" + deprecated, "SetDSPBufferSize failed",
                               }));
    for (const test::CapturedRecord& record : logs.Records())
        EXPECT_EQ(record.type, kLogTypeWarning) << record.message;
    // The sound system back for the fixture's end.
    EXPECT_TRUE(GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_PULL));
}

// With a system the deprecated setter resets it with the one field changed.
TEST_F(AudioBindingsTest, TheDeprecatedBufferSetterResetsWithTheNewLength)
{
    test::LogCapture logs;
    int32_t length = 512, count = 9;
    Call("SetDSPBufferSize", {&length, &count});
    EXPECT_EQ(GetAudioManager().GetConfiguration().dspBufferSize, 512);
    EXPECT_FALSE(logs.Contains("SetDSPBufferSize failed"));
    EXPECT_TRUE(logs.Contains("SetDSPBufferSize is deprecated"));
}

TEST_F(AudioBindingsTest, ListenerVolumeAndPauseAreTheManagers)
{
    AudioListener& listener = Component<AudioListener>("listener");
    EXPECT_EQ(Text("Listener", {Managed(&listener)}), "volume=0.5;paused=1;after=0;mode=77;active=this");
    EXPECT_EQ(GetAudioManager().GetVolume(), 0.5f);
    EXPECT_EQ(static_cast<int32_t>(listener.GetVelocityUpdateMode()), 77);
    // A reset of the sound system keeps the listener volume on the groups it made again.
    int32_t length = 512, count = 4;
    Call("SetDSPBufferSize", {&length, &count});
    float volume = 0.0f;
    ASSERT_NE(GetAudioManager().GetChannelGroupFXUseVolume(), nullptr);
    ASSERT_EQ(GetAudioManager().GetChannelGroupFXUseVolume()->getVolume(&volume), FMOD_OK);
    EXPECT_EQ(volume, 0.5f);
    ASSERT_EQ(GetAudioManager().GetChannelGroupNoFXUseVolume()->getVolume(&volume), FMOD_OK);
    EXPECT_EQ(volume, 0.5f);
    GetAudioManager().SetVolume(1.0f);
}

// [A1, B1, A2, C1] without A leaves [C1, B1]: each match, from the last, takes the last entry.
TEST_F(AudioBindingsTest, ClearingAnExtensionMovesTheLastEntriesIntoItsPlaces)
{
    AudioListener& listener = Component<AudioListener>("listener");
    listener.WriteExtensionProperty(1, 11, 0.5f);
    listener.WriteExtensionProperty(2, 21, 1.5f);
    listener.WriteExtensionProperty(1, 12, 2.5f);
    listener.WriteExtensionProperty(3, 31, 3.5f);
    int32_t extension = 1;
    EXPECT_EQ(Text("ClearExtension", {Managed(&listener), &extension}),
              "count=2;found=1:1.5;missing=0:-1;3:31=3.5,2:21=1.5;outside=0/0");
}

// A mixer of a master group and two snapshots ("Snapshot" and "B") whose level is 0 and 10.
class AudioMixerBindingsTest : public AudioBindingsTest
{
protected:
    static test::MixerConstantBuilder Builder()
    {
        test::MixerConstantBuilder builder;
        builder.AddGroup("Master");
        const uint32_t level = builder.AddParameter(0.0f);
        builder.AddExposed("level", level);
        builder.AddSnapshot("B");
        builder.SetValue(0, level, 0.0f);
        builder.SetValue(1, level, 10.0f);
        return builder;
    }
    std::string Transition(MonoObject* a, MonoObject* b, int32_t count, float w0, float w1, int32_t weights)
    {
        return Text("Transition", {Managed(asset.mixer), a, b, &count, &w0, &w1, &weights});
    }

    test::MixerAsset asset{"Main", Builder()};
    test::MixerAsset other{"Other", Builder()};
};

TEST_F(AudioMixerBindingsTest, TransitionsCheckEachSnapshotThenTheWeights)
{
    MonoObject* a = Managed(asset.snapshots[0]);
    MonoObject* b = Managed(asset.snapshots[1]);
    MonoObject* c = Managed(other.snapshots[1]);
    EXPECT_EQ(Transition(a, nullptr, 2, 0.5f, 0.5f, 2),
              "exception System.ArgumentException [null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer 'Main']");
    EXPECT_EQ(Transition(a, c, 2, 0.5f, 0.5f, 2), "exception System.ArgumentException [Snapshot 'B' passed to AudioMixer.TransitionToSnapshots "
                                                  "is not a snapshot from AudioMixer 'Main']");
    EXPECT_EQ(Transition(a, nullptr, 1, 1.0f, 0.0f, 2), "exception System.ArgumentException [Number of items in name and weight lists don't match!]");
    // A null first snapshot wins over a wrong weight count.
    EXPECT_EQ(Transition(nullptr, nullptr, 1, 1.0f, 0.0f, 2),
              "exception System.ArgumentException [null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer 'Main']");
    EXPECT_EQ(Transition(a, b, 2, 0.5f, 0.5f, 2), "ok");
    GetAudioManager().Update(0.02f, 0.02f);
    float level = -1.0f;
    ASSERT_TRUE(asset.mixer->GetFloat("level", &level));
    EXPECT_NEAR(level, 5.0f, 1e-4f);

    // A snapshot of its own mixer moves it there.
    Call("SnapshotTransition", {b});
    GetAudioManager().Update(0.02f, 0.02f);
    ASSERT_TRUE(asset.mixer->GetFloat("level", &level));
    EXPECT_NEAR(level, 10.0f, 1e-4f);
}

TEST_F(AudioMixerBindingsTest, QueriesAnswerWrappersAndEmptyArrays)
{
    EXPECT_EQ(Text("MixerQueries", {Managed(asset.mixer), Managed(asset.groups[0]), Managed(asset.snapshots[1])}),
              "level=0;snapshot=B;lower=null;none=0;type=AudioMixerGroup;master=1:Master;mode=42;groupMixer=Main;snapshotMixer=Main;output=null");
    EXPECT_EQ(static_cast<int32_t>(asset.mixer->GetUpdateMode()), 42);
}

class MicrophoneBindingsTest : public AudioBindingsTest
{
};

// A second of a 1 kHz tone of amplitude 0.5 at 44100 Hz, read from the disk capture device:
// the clip's samples have the tone's RMS and their spectrum peaks at 1 kHz.
TEST_F(MicrophoneBindingsTest, RecordsTheDiskCaptureIntoAMicrophoneClip)
{
    const std::string tone = m_Folder.Join("tone.raw");
    ASSERT_EQ(test::CommandOutput("/usr/bin/sox -n -r 44100 -b 16 -c 1 -e signed-integer -t raw " + tone + " synth 2 sine 1000 vol 0.5 2>&1"), "");
    test::ScopedEnvironment environment({{"SDL_AUDIODRIVER", std::string("disk")}, {"SDL_DISKAUDIOFILEIN", tone},
                                         {"SDL_DISKAUDIODELAY", std::string("0")}});
    EXPECT_EQ(Text("Devices"), "System audio capture device");
    MonoString* device = NewManagedString("");
    uint8_t loop = 0;
    int32_t seconds = 1, frequency = 44100;
    MonoObject* managedClip = Call("StartMicrophone", {device, &loop, &seconds, &frequency});
    ASSERT_NE(managedClip, nullptr);
    AudioClip* clip = NativeOfManaged<AudioClip>(managedClip);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(Text("ClipName", {managedClip}), "Microphone");
    for (int i = 0; i < 5000 && Text("MicrophoneState", {device}).rfind("recording=1", 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Text("MicrophoneState", {device}), "recording=0;position=44100;caps=8000-192000");
    audio.Frames(1);
    // A mono PCM16 sound of 1 s (the driver offers every format; PCM16 comes first).
    ASSERT_EQ(clip->GetChannelCount(), 1);
    ASSERT_EQ(clip->GetSampleCount(), 44100u);
    EXPECT_EQ(clip->GetBitsPerSample(), 16);
    EXPECT_EQ(clip->GetFrequency(), 44100u);
    std::vector<float> samples(44100);
    ASSERT_TRUE(clip->GetData(samples.data(), 44100, 0));
    double squares = 0.0;
    for (float sample : samples)
        squares += static_cast<double>(sample) * sample;
    EXPECT_NEAR(std::sqrt(squares / samples.size()), 0.3536, 1e-3);
    // The magnitude of the transform at every 50 Hz up to Nyquist: the largest at 1 kHz.
    double bestMagnitude = 0.0;
    int bestFrequency = 0;
    for (int hz = 50; hz <= 22050; hz += 50)
    {
        double re = 0.0, im = 0.0;
        for (size_t n = 0; n < samples.size(); ++n)
        {
            const double phase = 2.0 * M_PI * hz * static_cast<double>(n) / 44100.0;
            re += samples[n] * std::cos(phase);
            im -= samples[n] * std::sin(phase);
        }
        const double magnitude = std::hypot(re, im);
        if (magnitude > bestMagnitude)
        {
            bestMagnitude = magnitude;
            bestFrequency = hz;
        }
    }
    EXPECT_EQ(bestFrequency, 1000);
    Call("EndMicrophone", {device});

    // The clip plays back through a source (at the output's 48 kHz, each channel at -3 dB).
    AudioSource& source = MakeSource("playback");
    source.SetClip(clip);
    source.Play();
    audio.Frames(1);
    const std::vector<float> heard = PullLeft(40);
    double heardSquares = 0.0;
    for (size_t i = 2048; i < 38000; ++i)
        heardSquares += static_cast<double>(heard[i]) * heard[i];
    EXPECT_NEAR(std::sqrt(heardSquares / (38000 - 2048)), 0.3536 * std::sqrt(0.5), 5e-3);
    source.Stop(true);
    Object::Delete(clip);
}

size_t LiveClips()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindAllOfType(AudioClip::GetStaticTypeRecord(), objects, false);
    return objects.size();
}

// Bad lengths and rates log and make no clip; without record drivers (SDL's audio does not
// start) the list is empty and a start answers null, not recording, position 0.
TEST_F(MicrophoneBindingsTest, BadStartsAndMissingDevicesMakeNoClip)
{
    MonoString* device = NewManagedString("");
    uint8_t loop = 1;
    {
        test::ScopedEnvironment environment({{"SDL_AUDIODRIVER", std::string("disk")}, {"SDL_DISKAUDIOFILEIN", m_Folder.Join("none.raw")}});
        test::LogCapture logs;
        const size_t clipsBefore = LiveClips();
        int32_t seconds = 0, frequency = 44100;
        EXPECT_EQ(Call("StartMicrophone", {device, &loop, &seconds, &frequency}), nullptr);
        seconds = 1;
        frequency = 0;
        EXPECT_EQ(Call("StartMicrophone", {device, &loop, &seconds, &frequency}), nullptr);
        EXPECT_EQ(logs.Messages(),
                  (std::vector<std::string>{"Length of the recording must be greater than zero (0)", "Frequency must be greater than zero (0)"}));
        // A sound past 32 bits of bytes is refused, not made shorter.
        logs.Clear();
        seconds = 100000;
        frequency = 44100;
        EXPECT_EQ(Call("StartMicrophone", {device, &loop, &seconds, &frequency}), nullptr);
        EXPECT_EQ(logs.Messages(), (std::vector<std::string>{std::string("Failed to create sound clip for recording. result=") +
                                                             std::to_string(FMOD_ERR_INVALID_PARAM) + " (" +
                                                             FMOD_ErrorString(FMOD_ERR_INVALID_PARAM) + ")"}));
        EXPECT_EQ(LiveClips(), clipsBefore);
    }
    // A fresh system, whose record drivers SDL cannot list.
    GetAudioManager().ShutdownSoundSystem();
    test::ScopedEnvironment environment({{"SDL_AUDIODRIVER", std::string("no-such-driver")}});
    ASSERT_TRUE(GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_PULL));
    EXPECT_EQ(Text("Devices"), "");
    int32_t seconds = 1, frequency = 44100;
    EXPECT_EQ(Call("StartMicrophone", {device, &loop, &seconds, &frequency}), nullptr);
    EXPECT_EQ(Text("MicrophoneState", {device}), "recording=0;position=0;caps=-5--5");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
