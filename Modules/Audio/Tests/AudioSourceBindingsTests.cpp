// Sources, clips, audio playables and the output capture as scripts reach them: C# of the audio
// test scripts (AudioSourceScripts.cs) on the real runtime, heard on the pull output. Play times
// against the DSP clock where the first sound is heard; the pitch and curve guards; clips made,
// filled and read by scripts; a playable mix built from C# against numpy's mix; and the capture
// of the mix frame by frame against the offline pull of the same scene.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"
#include "Modules/Audio/Tests/AudioSourceTestSupport.h"
#include "Modules/Audio/Tests/MixerAssetSupport.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr size_t kModelFrames = 16384;

struct PlayableModel
{
    std::vector<float> low;
    std::vector<float> high;
    std::vector<float> mix;
};

// numpy's clips and their mix at weights 0.25 and 0.75 (the playable tests' model).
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
        made.mix = test::ReadFloats(folder.Join("mix.f32"));
        return made;
    }();
    return model;
}

class AudioSourceBindingsTest : public test::AudioSourceTest
{
protected:
    void SetUp() override
    {
        test::AudioSourceTest::SetUp();
        RegisterAudioMainBindings();
        RegisterAudioPlayableOutputBindings();
        RegisterAudioClipPlayableBindings();
        RegisterAudioMixerPlayableBindings();
        RegisterAudioPlayableGraphExtensionsBindings();
        RegisterAudioRendererBindings();
    }
    void TearDown() override
    {
        if (GetAudioManager().IsCapturing())
            GetAudioManager().StopCapture();
        test::AudioSourceTest::TearDown();
    }

    MonoObject* Call(const char* method, std::vector<void*> arguments)
    {
        return test::CallScriptMethod(test::kAudioTestScriptsSlot, "Morix.AudioTests", "AudioSourceScripts", method, std::move(arguments));
    }
    std::string Text(const char* method, std::vector<void*> arguments = {}) { return test::ResultText(Call(method, std::move(arguments))); }
    template<class T>
    T Value(const char* method, std::vector<void*> arguments = {})
    {
        MonoObject* result = Call(method, std::move(arguments));
        return result != nullptr ? *static_cast<T*>(UnboxManagedValue(result)) : T();
    }
    static MonoObject* Managed(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }

    // The frame (of the pulled blocks from now) where the left channel first sounds; -1 for none.
    long FirstSound(uint32_t blocks)
    {
        const std::vector<float> left = PullLeft(blocks);
        for (size_t i = 0; i < left.size(); ++i)
            if (left[i] != 0.0f)
                return static_cast<long>(i);
        return -1;
    }
    // A source of a constant clip, played by the script call; the frame it is first heard at,
    // counted from the clock of the frame the call came in.
    long HeardAfter(const std::function<void(MonoObject*)>& play, uint32_t blocks)
    {
        AudioSource& source = MakeSource("played");
        source.SetClip(&MakeClip(std::vector<float>(static_cast<size_t>(blocks) * test::kAudioTestBlock, 0.5f)));
        play(Managed(&source));
        audio.Frames(1);
        const long heard = FirstSound(blocks);
        source.Stop(true);
        return heard;
    }

    test::AudioTestTime time;
    test::ScopedScriptingManager scripting;
};

// Play with samples at 44100 Hz waits that long (a second: 48000 frames here) and warns; at once
// without; PlayDelayed clamps below 0; PlayScheduled plays at a DSP time, at once for 0 and less.
TEST_F(AudioSourceBindingsTest, PlayTimesStartWhereTheyAreHeard)
{
    test::LogCapture logs;
    int64_t delay = 44100;
    EXPECT_EQ(HeardAfter([&](MonoObject* source) { Call("PlaySamples", {source, &delay}); }, 50), 48000);
    EXPECT_TRUE(logs.Contains("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"));
    logs.Clear();
    EXPECT_EQ(HeardAfter([&](MonoObject* source) { Call("PlayNow", {source}); }, 2), 0);
    EXPECT_FALSE(logs.Contains("deprecated"));
    float seconds = -5.0f;
    EXPECT_EQ(HeardAfter([&](MonoObject* source) { Call("PlayDelayed", {source, &seconds}); }, 2), 0);
    seconds = 0.5f;
    EXPECT_EQ(HeardAfter([&](MonoObject* source) { Call("PlayDelayed", {source, &seconds}); }, 26), 24000);
    double at = -1.0;
    EXPECT_EQ(HeardAfter([&](MonoObject* source) { Call("PlayScheduled", {source, &at}); }, 2), 0);
    EXPECT_EQ(HeardAfter(
                  [&](MonoObject* source) {
                      at = Value<double>("DspTime") + 0.25;
                      Call("PlayScheduled", {source, &at});
                  },
                  14),
              12000);
}

// Non-finite pitches are refused before `this` is looked at (context 0 for a destroyed source);
// one-shots of no clip return at once; the retired members log without an object.
TEST_F(AudioSourceBindingsTest, GuardsComeBeforeTheSource)
{
    AudioSource& source = MakeSource("live");
    source.SetPitch(1.5f);
    GameObject* doomed = test::MakeHierarchyNode("doomed", nullptr, true);
    MonoObject* destroyed = Managed(AddComponent(*doomed, AudioSource::GetStaticTypeRecord()));
    DestroyObjectImmediate(doomed);
    test::LogCapture logs;
    float infinite = INFINITY, nan = NAN, fine = 2.0f;
    EXPECT_EQ(Text("Pitch", {Managed(&source), &infinite}), "ok");
    EXPECT_EQ(Text("Pitch", {Managed(&source), &nan}), "ok");
    EXPECT_EQ(source.GetPitch(), 1.5f);
    EXPECT_TRUE(logs.ContainsFor("Attempt to set pitch to infinite value from script ignored!", source.GetInstanceID()));
    EXPECT_TRUE(logs.ContainsFor("Attempt to set pitch to NaN value from script ignored!", source.GetInstanceID()));
    logs.Clear();
    EXPECT_EQ(Text("Pitch", {destroyed, &infinite}), "ok");
    EXPECT_EQ(Text("Pitch", {destroyed, &nan}), "ok");
    EXPECT_TRUE(logs.ContainsFor("Attempt to set pitch to infinite value from script ignored!", 0));
    EXPECT_TRUE(logs.ContainsFor("Attempt to set pitch to NaN value from script ignored!", 0));
    EXPECT_EQ(Text("Pitch", {destroyed, &fine}), "exception System.NullReferenceException []");
    EXPECT_EQ(Text("OneShotOfNothing", {destroyed}), "ok");
    // The deprecated delay's warning comes before `this` is looked at.
    logs.Clear();
    int64_t samples = 44100;
    EXPECT_EQ(Text("TryPlaySamples", {destroyed, &samples}), "exception System.NullReferenceException []");
    EXPECT_TRUE(logs.ContainsFor("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", 0));
    logs.Clear();
    EXPECT_EQ(Text("Retired", {destroyed}), "0;0;0");
    const std::vector<std::string> retired = {
        "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
        "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
        "maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
        "maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
        "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
        "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
    };
    EXPECT_EQ(logs.Messages(), retired);
    for (const test::CapturedRecord& record : logs.Records())
        EXPECT_EQ(record.instanceID, 0);
}

// Curve type 4 answers null with the error; a copy changed by the script leaves the source's
// curve; type 7 with two keys and type 0 without keys log and change nothing.
TEST_F(AudioSourceBindingsTest, CustomCurvesAreCopiesAndBadOnesAreRefused)
{
    AudioSource& source = MakeSource("curves");
    const int32_t blendKeys = source.GetCurve(kAudioSourceCurveSpatialBlend).GetKeyCount();
    const int32_t rolloffKeys = source.GetCurve(kAudioSourceCurveCustomRolloff).GetKeyCount();
    test::LogCapture logs;
    EXPECT_EQ(Text("Curves", {Managed(&source)}),
              "null;" + std::to_string(blendKeys) + ";" + std::to_string(blendKeys) + ";ok;ok;" + std::to_string(rolloffKeys) + ";2");
    EXPECT_EQ(logs.Messages(),
              (std::vector<std::string>{"Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.",
                                        "Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.",
                                        "AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element."}));
    for (const test::CapturedRecord& record : logs.Records())
        EXPECT_EQ(record.instanceID, source.GetInstanceID());
    EXPECT_EQ(source.GetCurve(kAudioSourceCurveSpread).GetKeyCount(), 2);
}

TEST_F(AudioSourceBindingsTest, PropertiesGoThroughTheSource)
{
    AudioSource& source = MakeSource("properties");
    EXPECT_EQ(Text("Properties", {Managed(&source)}),
              "volume=0.5;loop=True;priority=42;pan=-0.5;mute=True;mode=9;rolloff=Linear;distances=2-20;doppler=0.5;playOnAwake=False;"
              "bypass=True;clip=null;playing=False");
    EXPECT_EQ(source.GetPriority(), 42);
    EXPECT_EQ(static_cast<int32_t>(source.GetVelocityUpdateMode()), 9);
}

// A stereo clip made by a script: 5 floats are 2 frames each way, the fifth untouched; an offset
// at the frame count throws, one below it passes; 65538 channels make a stereo clip.
TEST_F(AudioSourceBindingsTest, ScriptClipsAreFilledAndReadByWholeFrames)
{
    MonoString* name = NewManagedString("made");
    int32_t samples = 100, channels = 2, frequency = 48000;
    uint8_t stream = 0;
    MonoObject* clip = Call("Create", {name, &samples, &channels, &frequency, &stream});
    ASSERT_NE(clip, nullptr);
    audio.Frames(1);
    EXPECT_EQ(Text("ClipInfo", {clip}), "channels=2;samples=100;frequency=48000;length=0.002;state=2;ready=True;name=made");
    EXPECT_EQ(Text("StereoData", {clip}), "set=True;got=True;0.1,0.2,0.3,0.4,9");
    int32_t offset = 100, length = 4;
    EXPECT_EQ(Text("SetDataAt", {clip, &offset, &length}),
              "exception System.ArgumentException [AudioClip.SetData failed; invalid offsetSamples]");
    offset = -1;
    EXPECT_EQ(Text("SetDataAt", {clip, &offset, &length}),
              "exception System.ArgumentException [AudioClip.SetData failed; invalid offsetSamples]");
    offset = 99;
    EXPECT_EQ(Text("SetDataAt", {clip, &offset, &length}), "ok");
    length = 0;
    EXPECT_EQ(Text("SetDataAt", {clip, &offset, &length}), "exception System.ArgumentException [AudioClip.SetData failed; invalid data]");
    length = -1;
    EXPECT_EQ(Text("SetDataAt", {clip, &offset, &length}), "exception System.ArgumentException [AudioClip.SetData failed; invalid data]");

    channels = 65538;
    MonoObject* wide = Call("Create", {name, &samples, &channels, &frequency, &stream});
    ASSERT_NE(wide, nullptr);
    audio.Frames(1);
    EXPECT_EQ(NativeOfManaged<AudioClip>(wide)->GetChannelCount(), 2);
    Object::Delete(NativeOfManaged<AudioClip>(clip));
    Object::Delete(NativeOfManaged<AudioClip>(wide));
}

// An empty clip logs its name and answers false for both; its checks come before the offset's.
TEST_F(AudioSourceBindingsTest, AClipWithoutChannelsLogsInsteadOfThrowing)
{
    AudioClip& empty = *static_cast<AudioClip*>(
        ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    empty.SetName("hollow");
    test::LogCapture logs;
    EXPECT_EQ(Text("GetDataOfEmpty", {Managed(&empty)}), "ok False");
    int32_t offset = -5, length = 0;
    EXPECT_EQ(Text("SetDataAt", {Managed(&empty), &offset, &length}), "ok");
    EXPECT_TRUE(logs.ContainsFor("AudioClip.GetData failed; AudioClip hollow contains no data", empty.GetInstanceID()));
    EXPECT_TRUE(logs.ContainsFor("AudioClip.SetData failed; AudioClip hollow contains no data", empty.GetInstanceID()));
    EXPECT_EQ(Text("ClipInfo", {Managed(&empty)}), "channels=0;samples=0;frequency=0;length=0;state=0;ready=False;name=hollow");
    Object::Delete(&empty);
    // An asset clip whose sound is loaded.
    AudioClip& loaded = MakeClip(std::vector<float>(1024, 0.1f));
    EXPECT_EQ(Value<int32_t>("LoadState", {Managed(&loaded)}), 2);
}

// A clip read from its resource in the background is loading (1) from the moment it asks for
// its sound until the sound layer's frames find it open (2); the answer follows the state its
// sound handle reports: either loading state gives 1, a failed sound 3.
TEST_F(AudioSourceBindingsTest, AnAssetClipsLoadStateFollowsItsSound)
{
    const std::string wav = m_Folder.Join("background.wav");
    test::WriteWav(wav, 1, test::kAudioTestRate, 32, true, std::vector<double>(4096, 0.25));
    AudioClip& clip = *static_cast<AudioClip*>(
        ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    clip.m_Channels = 1;
    clip.m_Frequency = test::kAudioTestRate;
    clip.m_BitsPerSample = 32;
    clip.m_Length = 4096.0f / test::kAudioTestRate;
    clip.m_Resource = test::ResourceFor(wav);
    clip.m_Resource.m_Size = std::filesystem::file_size(wav);
    clip.m_LoadInBackground = true;
    EXPECT_EQ(Value<int32_t>("LoadState", {Managed(&clip)}), 0);
    ASSERT_TRUE(clip.LoadAudioData());
    ASSERT_TRUE(clip.m_Sound.IsValid());
    EXPECT_EQ(Value<int32_t>("LoadState", {Managed(&clip)}), 1);
    for (int frame = 0; frame < 500 && clip.GetSoundLoadState() != SoundHandleShared::kLoaded; ++frame)
    {
        audio.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(Value<int32_t>("LoadState", {Managed(&clip)}), 2);

    SoundHandle::Instance& sound = *clip.m_Sound.GetInstance();
    const struct
    {
        SoundHandleShared::LoadState reported;
        int32_t answer;
    } rows[] = {{SoundHandleShared::kLoadingBank, 1},
                {SoundHandleShared::kLoadingSound, 1},
                {SoundHandleShared::kFailed, 3},
                {SoundHandleShared::kNone, 0},
                {SoundHandleShared::kLoaded, 2}};
    for (const auto& row : rows)
    {
        sound.m_LoadState = row.reported;
        EXPECT_EQ(Value<int32_t>("LoadState", {Managed(&clip)}), row.answer) << "reported " << int(row.reported);
    }
    Object::Delete(&clip);
}

// A mixer of two clip playables built from C# sounds as numpy's mix of their weights; the start
// delay reads back, then counts down with a played frame; the same target again rewires; the
// handles of the destroyed graph and handles never made throw the checks' texts.
TEST_F(AudioSourceBindingsTest, AScriptsPlayableMixSoundsAtItsWeights)
{
    AudioClip& low = MakeClip(Model().low);
    AudioClip& high = MakeClip(Model().high);
    low.SetName("low");
    AudioSource& target = MakeSource("Target");
    // The outputs take a frame's clock only once it has moved.
    audio.Pull(1);
    float lowWeight = 0.25f, highWeight = 0.75f;
    MonoObject* boxed = Call("BuildMix", {Managed(&target), Managed(&low), Managed(&high), &lowWeight, &highWeight});
    ASSERT_NE(boxed, nullptr);
    const PlayableGraphHandle handle = *static_cast<PlayableGraphHandle*>(UnboxManagedValue(boxed));
    PlayableGraph* graph = PlayableGraph::FromHandle(handle);
    ASSERT_NE(graph, nullptr);
    GetDirectorManager()->ProcessPendingCommands();
    const auto frame = [&](double delta) {
        graph->AdvanceFrameId();
        graph->EvaluateOutputs(PlayableEvaluationType::Evaluate, GetAudioManager().GetDSPClock(), test::kAudioTestRate, false, delta);
        graph->ApplyOutputSourceChanges();
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        for (PlayableOutputListNode* node = graph->GetOutputs().First(); node != graph->GetOutputs().End(); node = node->next)
            outputs.push_back(node->output);
        AudioPlayableOutput::OnApplyFMOD(outputs);
    };
    frame(0.0);
    audio.Frames(1);
    EXPECT_EQ(Text("MixState"), "clip=low;looped=False;target=Target;channel=True");
    std::vector<float> heard;
    const double blockSeconds = static_cast<double>(test::kAudioTestBlock) / test::kAudioTestRate;
    for (uint32_t block = 0; block < kModelFrames / test::kAudioTestBlock; ++block)
    {
        const std::vector<float> left = PullLeft(1);
        heard.insert(heard.end(), left.begin(), left.end());
        frame(blockSeconds);
        audio.Frames(1);
    }
    ASSERT_EQ(heard.size(), Model().mix.size());
    const long mismatch = test::FirstMismatch(heard, Model().mix, 1e-5f);
    EXPECT_EQ(mismatch, -1) << "at " << mismatch << ": " << heard[mismatch > 0 ? mismatch : 0] << " against "
                            << Model().mix[mismatch > 0 ? mismatch : 0];

    double delay = 0.5;
    Call("SetStartDelay", {&delay});
    EXPECT_EQ(Value<double>("StartDelay"), 0.5);
    frame(0.1);
    EXPECT_NEAR(Value<double>("StartDelay"), 0.4, 1e-9);
    // The pause delay is stored as given, and read back before a frame counts it down.
    for (double pause : {0.75, 0.25})
    {
        Call("SetPauseDelay", {&pause});
        EXPECT_EQ(Value<double>("PauseDelay"), pause);
    }
    EXPECT_NEAR(Value<double>("StartDelay"), 0.4, 1e-9) << "the start delay is its own";

    AudioPlayableOutput* output = static_cast<AudioPlayableOutput*>(graph->GetOutputs().First()->output);
    frame(0.0);
    EXPECT_FALSE(output->IsRewireRequested());
    Call("RetargetSame", {});
    EXPECT_TRUE(output->IsRewireRequested());

    // Output names are hashed as their bytes are: case counts, null is the empty name.
    Call("AddNamedOutputs", {});
    std::vector<uint32_t> hashes;
    for (PlayableOutputListNode* node = graph->GetOutputs().First(); node != graph->GetOutputs().End(); node = node->next)
        hashes.push_back(node->output->GetNameHash());
    EXPECT_EQ(hashes, (std::vector<uint32_t>{HashPlayableOutputName("Audio"), HashPlayableOutputName("Voice"),
                                             HashPlayableOutputName("voice"), HashPlayableOutputName("")}));
    EXPECT_NE(HashPlayableOutputName("Voice"), HashPlayableOutputName("voice"));

    Call("DestroyMix", {});
    GetDirectorManager()->ProcessPendingCommands();
    const std::vector<std::string> thrown = [&] {
        std::vector<std::string> lines;
        std::istringstream in(Text("DeadHandles"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }();
    ASSERT_EQ(thrown.size(), 6u);
    EXPECT_NE(thrown[0].find("The playable passed as an argument is invalid. It may have been deleted."), std::string::npos) << thrown[0];
    EXPECT_NE(thrown[1].find("The playable passed as an argument is invalid. It may have been deleted."), std::string::npos) << thrown[1];
    EXPECT_NE(thrown[2].find("This PlayableOutput is invalid. It may have been deleted."), std::string::npos) << thrown[2];
    EXPECT_NE(thrown[3].find(
                  "The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method"),
              std::string::npos)
        << thrown[3];
    EXPECT_NE(thrown[4].find(
                  "This PlayableOutput is invalid. To create a valid PlayableOutput, please use the PlayableGraph.CreateOutput method."),
              std::string::npos)
        << thrown[4];
    EXPECT_NE(thrown[5].find("This PlayableGraph is invalid. It may have been deleted."), std::string::npos) << thrown[5];
    EXPECT_EQ(Text("MixerIsNotAClip"),
              "exception System.InvalidCastException [Can't set handle: the playable is not an AudioClipPlayable.]");
}

// The renderer's calls out of turn: each logs its error once and answers false or 0.
TEST_F(AudioSourceBindingsTest, RendererCallsOutOfTurnLogAndAnswerFalse)
{
    test::LogCapture logs;
    EXPECT_FALSE(Value<bool>("StopCapture"));
    EXPECT_EQ(Value<int32_t>("CaptureCount"), 0);
    MonoArray* buffer = NewManagedArray(GetCorlibClassTable()->singleClass, sizeof(float), 2048);
    EXPECT_FALSE(Value<bool>("Render", {buffer}));
    uint8_t exclude = 0;
    EXPECT_FALSE(Value<bool>("Sink", {nullptr, buffer, &exclude}));
    EXPECT_TRUE(Value<bool>("StartCapture"));
    EXPECT_FALSE(Value<bool>("StartCapture"));
    EXPECT_TRUE(Value<bool>("StopCapture"));
    EXPECT_EQ(logs.Messages(),
              (std::vector<std::string>{
                  "Error: AudioRender.Stop() called while system was not recording.",
                  "Error: AudioRender.GetSampleCountForCaptureFrame() called while system was not recording.",
                  "Error: AudioRender.Render() called while system was not recording.",
                  "Error: AudioRender.AddMixerGroupSink() called while system was not recording. This function must be called "
                  "every frame for the mixer groups that should be recorded.",
                  "Error: AudioRender.Start() called while system was already recording.",
              }));
}

// At 48000 Hz, 30 frames a second and blocks of 1024: 1600 frames owed, one block; what was
// not asked for is carried; then two blocks. A render shorter than a block writes nothing and carries its
// shortfall. The captured blocks are the offline pull's of the same scene, and nothing plays
// while the capture runs (the mix advances only in the renders).
TEST_F(AudioSourceBindingsTest, CaptureRendersWholeBlocksOfTheOfflineMix)
{
    time.Get().SetCaptureFrameRate(30);
    std::vector<float> tone(8 * test::kAudioTestBlock);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / test::kAudioTestRate));
    AudioClip& clip = MakeClip(tone);

    // The offline pull: the clip played at once, the blocks pulled.
    AudioSource& offline = MakeSource("offline");
    offline.SetClip(&clip);
    offline.Play();
    audio.Frames(1);
    const std::vector<float> expected = audio.Pull(3);
    offline.Stop(true);

    AudioSource& captured = MakeSource("captured");
    captured.SetClip(&clip);
    EXPECT_TRUE(Value<bool>("StartCapture"));
    captured.Play();
    audio.Frames(1);
    EXPECT_EQ(Value<int32_t>("CaptureCount"), 1024);
    const uint64_t clockBefore = GetAudioManager().GetDSPClock();
    // Nothing mixes between renders: the pull output is gone, the clock stands.
    std::vector<float> none(2 * test::kAudioTestBlock);
    EXPECT_NE(audio.System()->pullOutput(none.data(), 1), FMOD_OK);
    MonoArray* first = NewManagedArray(GetCorlibClassTable()->singleClass, sizeof(float), 2 * 1024 + 7);
    EXPECT_TRUE(Value<bool>("Render", {first}));
    EXPECT_EQ(GetAudioManager().GetDSPClock(), clockBefore + 1024);
    // The carry counts the frames asked for (1027 here), not those written.
    EXPECT_NEAR(GetAudioManager().GetCaptureCarry(), 1600.0 - 1027.0, 1e-9);
    EXPECT_EQ(Value<int32_t>("CaptureCount"), 2048);
    MonoArray* second = NewManagedArray(GetCorlibClassTable()->singleClass, sizeof(float), 2 * 2048);
    EXPECT_TRUE(Value<bool>("Render", {second}));
    const float* firstSamples = static_cast<const float*>(ManagedArrayElementAddress(first, 0, sizeof(float)));
    const float* secondSamples = static_cast<const float*>(ManagedArrayElementAddress(second, 0, sizeof(float)));
    std::vector<float> heard(firstSamples, firstSamples + 2 * 1024);
    heard.insert(heard.end(), secondSamples, secondSamples + 2 * 2048);
    ASSERT_EQ(heard.size(), expected.size());
    const long mismatch = test::FirstMismatch(heard, expected, 0.0f);
    EXPECT_EQ(mismatch, -1) << "at " << mismatch;
    for (int i = 2 * 1024; i < 2 * 1024 + 7; ++i)
        EXPECT_EQ(firstSamples[i], 0.0f) << "past the whole blocks";

    // Shorter than a block: nothing written, the carry takes the shortfall.
    const double carry = GetAudioManager().GetCaptureCarry();
    MonoArray* tiny = NewManagedArray(GetCorlibClassTable()->singleClass, sizeof(float), 2 * 100);
    static_cast<float*>(ManagedArrayElementAddress(tiny, 0, sizeof(float)))[0] = 7.0f;
    EXPECT_TRUE(Value<bool>("Render", {tiny}));
    EXPECT_EQ(static_cast<float*>(ManagedArrayElementAddress(tiny, 0, sizeof(float)))[0], 7.0f);
    EXPECT_NEAR(GetAudioManager().GetCaptureCarry(), 1600.0 + carry - 100.0, 1e-9);

    // A device change during the capture waits for the stop.
    GetAudioManager().OnOutputDeviceListChanged();
    EXPECT_TRUE(GetAudioManager().IsDeviceChangePending());
    test::LogCapture logs;
    EXPECT_TRUE(Value<bool>("StopCapture"));
    EXPECT_FALSE(GetAudioManager().IsDeviceChangePending());
    EXPECT_TRUE(GetAudioManager().IsResetPending() || GetAudioManager().IsConfigChangedPending());
    // Back on the pull output.
    EXPECT_EQ(audio.System()->pullOutput(none.data(), 1), FMOD_OK);
    captured.Stop(true);
    GetAudioManager().ClearConfigChangedPending();
    // A reset the stop left pending is carried out by the next frame, not by the next test.
    audio.Frames(1);
    EXPECT_FALSE(GetAudioManager().IsResetPending());
}

// A unit playing one constant value on every channel.
FMOD_RESULT PlayCaptureConstant(FMOD_DSP_STATE* state, float*, float* out, uint32_t length, int32_t, int32_t outChannels)
{
    void* userData = nullptr;
    reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&userData);
    const float value = *static_cast<const float*>(userData);
    for (uint32_t i = 0; i < length * static_cast<uint32_t>(outChannels); ++i)
        out[i] = value;
    return FMOD_OK;
}

// A group's sink added from C# for the frame gets the group's signal as the render pulls it; a
// sink that excludes its group from the mix leaves the output silent and still records.
TEST_F(AudioSourceBindingsTest, AGroupSinkRecordsItsGroupDuringARender)
{
    test::MixerConstantBuilder builder;
    builder.AddGroup("Master");
    builder.AddGroup("Music", 0);
    test::MixerAsset asset("Sinks", builder);
    AudioMixerGroup& music = *asset.Group(1);
    float level = 0.25f;
    FMOD_DSP_DESCRIPTION description = {};
    description.read = &PlayCaptureConstant;
    description.userdata = &level;
    FMOD::DSP* generator = nullptr;
    ASSERT_EQ(audio.System()->createDSP(&description, &generator), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(audio.System()->playDSP(FMOD_CHANNEL_FREE, generator, true, &channel), FMOD_OK);
    ASSERT_EQ(channel->setChannelGroup(music.GetChannelGroup()), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    asset.mixer->Update(0.0f);

    ASSERT_TRUE(Value<bool>("StartCapture"));
    for (uint8_t exclude : {uint8_t(0), uint8_t(1)})
    {
        SCOPED_TRACE(static_cast<int>(exclude));
        MonoArray* sink = NewManagedArray(GetCorlibClassTable()->singleClass, sizeof(float), 2 * 1024);
        MonoArray* mix = NewManagedArray(GetCorlibClassTable()->singleClass, sizeof(float), 2 * 1024);
        EXPECT_TRUE(Value<bool>("Sink", {Managed(&music), sink, &exclude}));
        EXPECT_TRUE(Value<bool>("Render", {mix}));
        const float* recorded = static_cast<const float*>(ManagedArrayElementAddress(sink, 0, sizeof(float)));
        const float* heard = static_cast<const float*>(ManagedArrayElementAddress(mix, 0, sizeof(float)));
        EXPECT_EQ(recorded[0], 0.25f);
        EXPECT_EQ(recorded[2 * 1024 - 1], 0.25f);
        EXPECT_EQ(heard[2 * 1024 - 1], exclude != 0 ? 0.0f : 0.25f);
    }
    EXPECT_TRUE(Value<bool>("StopCapture"));
    channel->stop();
    generator->release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
