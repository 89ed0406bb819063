// Script-generated clips on the real runtime: a C# reader writes a 440 Hz sine that an audio
// source plays on the pull output, held to NumPy's sine; the set-position callback gets the
// positions asked; a throwing reader leaves the block as it was.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/ScriptSampleArrays.h"
#include "Modules/Audio/Tests/AudioSourceTestSupport.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One second: longer than the engine's stream ring, so that a stream is read while it plays.
constexpr int32_t kSineFrames = test::kAudioTestRate;
constexpr uint32_t kHeardBlocks = kSineFrames / test::kAudioTestBlock;

MonoMethod* SineMethod(const char* name, int32_t arguments)
{
    MonoImage* image = test::BootManager().GetAssemblyImage(test::kAudioTestScriptsSlot);
    MonoClass* klass = image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, "Morix.AudioTests", "SineClipScript") : nullptr;
    MonoMethod* method = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, name, arguments) : nullptr;
    EXPECT_NE(method, nullptr) << name;
    return method;
}

int32_t CallSine(const char* name, int32_t argument = -1)
{
    MonoMethod* method = SineMethod(name, argument >= 0 ? 1 : 0);
    if (method == nullptr)
        return -1;
    ManagedMethodCall call;
    call.InitStatic(method);
    if (argument >= 0)
        call.Arguments().AddInt(argument);
    return call.InvokeForInt();
}

std::vector<float> NumpySine(size_t frames)
{
    test::TempFolder folder;
    const std::string output = test::CommandOutput("/usr/bin/python3 " + std::string(MORIX_AUDIO_FIXTURES) + "/sine_model.py " + folder.Path() +
                                                   " " + std::to_string(frames) + " 2>&1");
    EXPECT_EQ(output, "");
    return test::ReadFloats(folder.Join("sine.f32"));
}

class AudioClipScriptTest : public test::AudioSourceTest
{
protected:
    void SetUp() override
    {
        test::AudioSourceTest::SetUp();
        GetAudioManager().GetScriptSampleArrays().Allocate();
        ASSERT_EQ(GetAudioManager().GetScriptSampleArrays().GetClipCapacity(), ScriptSampleArrays::kClipCapacity);
    }
    void TearDown() override
    {
        test::AudioSourceTest::TearDown();
        for (Object* clip : m_SineClips)
            Object::Delete(clip);
        GetAudioManager().GetScriptSampleArrays().Release();
    }
    // A fresh clip whose managed object carries the sine script's callbacks, as AudioClip.Create
    // gives them, then made a script-generated mono sound at the output's rate.
    AudioClip& MakeSineClip(bool stream)
    {
        AudioClip& clip = *static_cast<AudioClip*>(
            ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_SineClips.push_back(&clip);
        MonoObject* managed = GetOrCreateManagedObject(&clip);
        EXPECT_NE(managed, nullptr);
        ManagedMethodCall attach;
        attach.InitStatic(SineMethod("Attach", 3));
        attach.Arguments().AddObject(managed);
        attach.Arguments().AddInt(1);
        attach.Arguments().AddInt(test::kAudioTestRate);
        attach.InvokeNoResult();
        EXPECT_TRUE(clip.InitUserSound("sine", kSineFrames, 1, test::kAudioTestRate, stream));
        return clip;
    }
    // Pulled on a thread of its own, as the engine's mixer pulls.
    std::vector<float> PullLeftOnMixerThread(uint32_t blocks)
    {
        std::vector<float> left;
        std::thread mixer([&] { left = PullLeft(blocks); });
        mixer.join();
        return left;
    }

    test::ScopedScriptingManager scripting;
    std::vector<Object*> m_SineClips;
};

TEST_F(AudioClipScriptTest, TheReadersSineIsHeardThroughASourceInBothForms)
{
    const std::vector<float> expected = NumpySine(kHeardBlocks * test::kAudioTestBlock);
    for (bool stream : {false, true})
    {
        SCOPED_TRACE(stream ? "stream" : "sample");
        AudioClip& clip = MakeSineClip(stream);
        ASSERT_TRUE(clip.m_Sound.IsValid());
        // A sample is read whole when it is made; a stream only as it plays.
        if (stream)
            EXPECT_EQ(CallSine("Reads"), 0);
        else
            EXPECT_EQ(CallSine("Reads"), (kSineFrames + ScriptSampleArrays::kClipCapacity - 1) / ScriptSampleArrays::kClipCapacity);
        AudioSource& source = MakeSource(stream ? "Streamed" : "Sampled");
        source.SetClip(&clip);
        source.Play();
        audio.Frames(1);
        const std::vector<float> heard = PullLeftOnMixerThread(kHeardBlocks);
        ASSERT_EQ(heard.size(), expected.size());
        const long mismatch = test::FirstMismatch(heard, expected, 1e-6f);
        EXPECT_EQ(mismatch, -1) << "at frame " << mismatch << ": " << heard[mismatch > 0 ? mismatch : 0] << " against "
                                << expected[mismatch > 0 ? mismatch : 0];
        EXPECT_EQ(CallSine("ReadOffMainThread") != 0, stream);
        if (stream)
        {
            // The play started the stream at frame 0; a new place is passed on as asked.
            ASSERT_GE(CallSine("PositionCount"), 1);
            EXPECT_EQ(CallSine("PositionAt", 0), 0);
            SoundChannelInstance* channel = source.GetMainChannel().GetInstance();
            ASSERT_NE(channel, nullptr);
            ASSERT_NE(channel->GetFMODChannel(), nullptr);
            ASSERT_EQ(channel->GetFMODChannel()->setPosition(12000, FMOD_TIMEUNIT_PCM), FMOD_OK);
            const int32_t before = CallSine("PositionCount");
            PullLeftOnMixerThread(1);
            // (The ring reads ahead: a looping sound may have gone back to 0 before.)
            ASSERT_EQ(CallSine("PositionCount"), before + 1);
            EXPECT_EQ(CallSine("PositionAt", before), 12000);
        }
        source.Stop(true);
    }
}

TEST_F(AudioClipScriptTest, AThrowingReaderLeavesTheBlockAndAnswersOK)
{
    AudioClip& clip = MakeSineClip(false);
    ASSERT_NE(clip.GetLegacyData(), nullptr);
    ASSERT_NE(clip.GetLegacyData()->readerMethod, nullptr);
    ManagedMethodCall set;
    set.InitStatic(SineMethod("SetThrowing", 1));
    set.Arguments().AddBool(true);
    set.InvokeNoResult();
    // The sound's own user data finds the clip.
    FMOD_SOUND* sound = reinterpret_cast<FMOD_SOUND*>(clip.m_Sound.GetInstance()->m_Sound);
    ASSERT_EQ(FindClipOfSound(sound), &clip);
    std::vector<float> block(5000, 0.25f);
    test::LogCapture log;
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(sound, block.data(), static_cast<uint32_t>(block.size() * 4)), FMOD_OK);
    EXPECT_EQ(block, std::vector<float>(5000, 0.25f));
    ASSERT_FALSE(log.Records().empty());
    EXPECT_NE(log.Messages()[0].find("reader failed"), std::string::npos) << log.Messages()[0];
    EXPECT_EQ(log.Records()[0].instanceID, clip.GetInstanceID());
    // Without the throw, a block longer than the array is served whole, in pieces.
    ManagedMethodCall clear;
    clear.InitStatic(SineMethod("SetThrowing", 1));
    clear.Arguments().AddBool(false);
    clear.InvokeNoResult();
    const int32_t before = CallSine("Reads");
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(sound, block.data(), static_cast<uint32_t>(block.size() * 4)), FMOD_OK);
    EXPECT_EQ(CallSine("Reads") - before, 2);
    EXPECT_NE(block[4999], 0.25f);
    EXPECT_NE(block[4095], 0.25f);
    // Set-position passes the position as it came, whatever the unit.
    EXPECT_EQ(AudioClip::ScriptPCMSetPositionCallback(sound, 0, 1234, FMOD_TIMEUNIT_PCMBYTES), FMOD_OK);
    ASSERT_EQ(CallSine("PositionCount"), 1);
    EXPECT_EQ(CallSine("PositionAt", 0), 1234);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
