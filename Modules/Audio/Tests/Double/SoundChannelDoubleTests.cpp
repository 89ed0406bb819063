// The calls the channel layer makes, read from the recording double of the sound engine: the
// attach sequence, the buffer's replay order, the clamps, the end callback, and the pending
// channels that Update starts, retries or stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Modules/Audio/Tests/Double/RecordingSoundEngine.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;
using Calls = std::vector<std::string>;

// Starts the sound system on the pull output for each test and stops it afterwards, so that a test
// can drive real sounds and channels and then compare the exact text list in Engine().calls. Tests
// steer the outcome through the double: openState decides whether a sound is seen as loading or
// ready, and scripted results make single engine calls fail. Changes made while a sound is loading
// take effect only when Manager().Update() runs, so the usual order is set up, clear the calls,
// act, Update, compare. The double outlives each test, and a field such as channelFrequency keeps
// its last value unless a test sets it.
class ChannelDouble : public testing::Test
{
protected:
    void SetUp() override
    {
        Engine().Clear();
        // Clear leaves openState alone, and Loading() sets it to loading, so it has to be put back
        // here or the next test's sounds would not open ready.
        Engine().openState = FMOD_OPENSTATE_READY;
        ASSERT_TRUE(GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_PULL));
        // The start-up makes engine calls of its own; dropping them lets tests compare whole lists
        // and check for an empty one.
        Engine().Clear();
    }
    void TearDown() override
    {
        // Shutting down first means the calls it makes are cleared too.
        GetAudioManager().ShutdownSoundSystem();
        Engine().Clear();
    }
    static RecordingSoundEngine& Engine() { return GetRecordingSoundEngine(); }
    // Dereferences the manager without a check, so it may be used only while the sound system is
    // started.
    static SoundManager& Manager() { return *GetSoundManager(); }

    // A loaded sound, opened blocking.
    SoundHandle Loaded()
    {
        StreamedResource resource;
        resource.m_Source = "clip.wav";
        return Manager().GetHandle(resource, -1, FMOD_DEFAULT, 0, nullptr, false);
    }
    // A sound still opening without blocking, until Update sees it ready.
    SoundHandle Loading()
    {
        StreamedResource resource;
        resource.m_Source = "stream.wav";
        // Must be set before GetHandle, and it stays set for the whole double. A test that wants
        // the sound to start has to set it back to ready and call Update.
        Engine().openState = FMOD_OPENSTATE_LOADING;
        return Manager().GetHandle(resource, -1, FMOD_NONBLOCKING, 0, nullptr, false);
    }
};

TEST_F(ChannelDouble, AttachingSetsUserDataCallbackAndFrequencyThenBufferVolumePitchAndPause)
{
    // The sound is still opening, so the channel has no engine channel yet and every setter below
    // can only write to the buffer.
    SoundHandle sound = Loading();
    SoundChannel channel = sound.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    Engine().calls.clear();
    // The two volume factors multiply: 0.5 x 0.5 gives the setVolume(0.25) expected below.
    channel->m_Volume = 0.5f;
    channel->m_OneShotVolumeScale = 0.5f;
    channel->m_ChannelFlags = 1;
    channel->m_Pitch = 2.0f;
    channel->m_DopplerPitch = 0.5f;
    channel->UpdateVolume();
    channel->UpdatePitch();
    EXPECT_EQ(channel->setMute(true), FMOD_OK);
    EXPECT_EQ(channel->SetLoop(true), FMOD_OK);
    EXPECT_EQ(channel->SetPositionPCM(1000), FMOD_OK);
    EXPECT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 4800), FMOD_OK);
    EXPECT_EQ(channel->set3DPanLevel(1.5f), FMOD_OK);
    EXPECT_TRUE(Engine().calls.empty()); // everything buffered

    // Set before Update because attaching reads the frequency from the new engine channel and uses
    // it as the base that the pitch multiplies.
    Engine().channelFrequency = 22050.0f;
    Engine().openState = FMOD_OPENSTATE_READY;
    Manager().Update();
    // Started paused; the attach replays the buffer (pan level unclamped) before volume, pitch
    // (2 x 0.5 x the channel's own 22050) and pause; Update then applies the buffer (empty by
    // now), volume and pause once more.
    EXPECT_EQ(Engine().From("playSound"),
              (Calls{"playSound(-1, paused 1)", "setUserData(record)", "setCallback()", "getFrequency()", "setMute(1)", "setMode(loop)",
                     "setPosition(1000, 2)", "setDelay(1, 0, 4800)", "set3DPanLevel(1.5)", "setVolume(0.25)", "setFrequency(22050)",
                     "setPaused(0)", "setVolume(0.25)", "setFrequency(22050)", "setPaused(0)", "setVolume(0.25)", "setPaused(0)"}));
    const auto& flags = channel->m_Parameters.flags;
    // Each replayed value must drop its flag. A flag left set would make a later Update send the
    // same mute, position or delay again.
    EXPECT_FALSE(flags.m_Pending || flags.mute || flags.loop || flags.position_pcm || flags.delayhi || flags.delaylo || flags.panlevel);
    EXPECT_FALSE(channel->IsPending());
}

TEST_F(ChannelDouble, SettersWithAChannelClampAndReplayedValuesDoNot)
{
    SoundHandle sound = Loaded();
    SoundChannel channel = sound.CreateChannel(true);
    // Without an engine channel the setters would only buffer, and the comparisons below would
    // test nothing of the clamping.
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    Engine().calls.clear();
    struct Case
    {
        std::function<FMOD_RESULT(SoundChannelInstance&)> set;
        std::string sent;
    };
    // Pan level is held to 0..1 and spread to at most 360. The minimum distance is raised to 0 and
    // the maximum to at least the minimum, so (-1, -5) becomes (0, 0) and (3, 2) becomes (3, 3).
    // setPan has no clamp and passes -3 through.
    const Case cases[] = {
        {[](SoundChannelInstance& c) { return c.set3DPanLevel(1.5f); }, "set3DPanLevel(1)"},
        {[](SoundChannelInstance& c) { return c.set3DPanLevel(-2.0f); }, "set3DPanLevel(0)"},
        {[](SoundChannelInstance& c) { return c.set3DSpread(400.0f); }, "set3DSpread(360)"},
        {[](SoundChannelInstance& c) { return c.set3DMinMaxDistance(-1.0f, -5.0f); }, "set3DMinMaxDistance(0, 0)"},
        {[](SoundChannelInstance& c) { return c.set3DMinMaxDistance(3.0f, 2.0f); }, "set3DMinMaxDistance(3, 3)"},
        {[](SoundChannelInstance& c) { return c.setPan(-3.0f); }, "setPan(-3)"},
    };
    for (const Case& entry : cases)
    {
        Engine().calls.clear();
        EXPECT_EQ(entry.set(*channel.GetInstance()), FMOD_OK);
        EXPECT_EQ(Engine().calls, Calls{entry.sent});
    }
    EXPECT_EQ(channel->m_Parameters.maxDist, 2.0f); // the buffer keeps what was given
    // Values the engine has taken leave nothing pending, so Update has no reason to replay them.
    EXPECT_FALSE(channel->m_Parameters.flags.m_Pending);
}

TEST_F(ChannelDouble, AFreshChannelAnswersFromItsBuffer)
{
    // An empty handle gives an instance with neither a sound nor an engine channel, which leaves
    // the buffer as the only source of answers.
    SoundChannel channel = SoundChannel::Create(SoundHandle(), false);
    // Each result starts at a value other than the expected one, so a getter that returned FMOD_OK
    // without writing would be caught.
    bool playing = true;
    bool isVirtual = false;
    uint32_t pcm = 9;
    uint32_t ms = 9;
    uint32_t hi = 9;
    uint32_t lo = 9;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_EQ(channel->isVirtual(&isVirtual), FMOD_OK);
    EXPECT_EQ(channel->GetPositionPCM(&pcm), FMOD_OK);
    EXPECT_EQ(channel->GetPositionMS(&ms), FMOD_OK);
    EXPECT_EQ(channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo), FMOD_OK);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(isVirtual);
    EXPECT_EQ(pcm + ms + hi + lo, 0u);
    // A pending position without a sound to convert it: not ready.
    channel->SetPositionPCM(44100);
    EXPECT_EQ(channel->GetPositionMS(&ms), FMOD_ERR_NOTREADY);
    EXPECT_EQ(ms, 0u);
    // A type beyond the buffer's four is refused and writes nothing.
    EXPECT_EQ(channel->setDelay(static_cast<FMOD_DELAYTYPE>(4), 1, 2), FMOD_ERR_INVALID_PARAM);
    FMOD_REVERB_CHANNELPROPERTIES reverb{};
    const auto before = channel->m_Parameters.flags.reverbproperties;
    // A null record is accepted with FMOD_OK but must not mark reverb properties as waiting to be
    // replayed.
    EXPECT_EQ(channel->setReverbProperties(nullptr), FMOD_OK);
    EXPECT_EQ(channel->m_Parameters.flags.reverbproperties, before);
    EXPECT_EQ(channel->getReverbProperties(&reverb), FMOD_OK);
    // With no engine channel there is no end callback to destroy the instance, so Stop has to do
    // it directly.
    channel->Stop();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_TRUE(Engine().calls.empty()); // no engine call without a channel
}

TEST_F(ChannelDouble, PositionMillisecondsWithoutAChannelUseTheSoundsFrequency)
{
    // Set explicitly because an earlier test may have left another frequency in the double.
    Engine().channelFrequency = 44100.0f;
    SoundHandle sound = Loaded();
    // Create only builds the instance around the sound; unlike sound.CreateChannel it starts no
    // engine channel, so the position stays in the buffer.
    SoundChannel channel = SoundChannel::Create(sound, true);
    EXPECT_EQ(channel->SetPositionPCM(44100), FMOD_OK);
    uint32_t ms = 0;
    EXPECT_EQ(channel->GetPositionMS(&ms), FMOD_OK);
    // 44100 samples at 44100 per second are 1000 ms.
    EXPECT_EQ(ms, 1000u);
    channel->Stop();
}

TEST_F(ChannelDouble, ApplyWithoutPendingSendsNothingAndTypeZeroDelaysAreNeverReplayed)
{
    SoundChannel channel = SoundChannel::Create(SoundHandle(), true);
    EXPECT_EQ(channel->setDelay(FMOD_DELAYTYPE_END_MS, 3, 4), FMOD_OK);
    // m_Pending is the gate for the whole buffer: with it cleared by hand, Apply sends nothing
    // although the delay's own flags are still set.
    channel->m_Parameters.flags.m_Pending = 0;
    FMOD::Channel* loose = MakeLooseDoubleChannel();
    channel->m_Parameters.Apply(loose);
    EXPECT_TRUE(Engine().calls.empty());
    // With the gate open again the delay is the only value waiting, so an empty call list shows
    // that Apply skips type 0 itself.
    channel->m_Parameters.flags.m_Pending = 1;
    channel->m_Parameters.Apply(loose);
    EXPECT_TRUE(Engine().calls.empty());
    // Skipping the delay does not clear its flag, and the stored value stays readable.
    EXPECT_EQ(channel->m_Parameters.flags.delayhi, 1u);
    uint32_t hi = 0;
    uint32_t lo = 0;
    channel->getDelay(FMOD_DELAYTYPE_END_MS, &hi, &lo);
    // Checks both halves and their order at once: 3 x 10 + 4 is 34, while swapped halves would
    // give 43.
    EXPECT_EQ(hi * 10 + lo, 34u);
    channel->Stop();
    FreeLooseDoubleChannel(loose);
}

TEST_F(ChannelDouble, TheEndCallbackDestroysOnlyItsOwnEndedChannels)
{
    SoundHandle sound = Loaded();
    SoundChannel channel = sound.CreateChannel(false);
    FMOD::Channel* fmod = channel->GetFMODChannel();
    ASSERT_NE(fmod, nullptr);
    // The callback takes the C handle type, so the C++ channel pointer is cast to it.
    auto* raw = reinterpret_cast<FMOD_CHANNEL*>(fmod);
    // Another callback type leaves the channel alive.
    EXPECT_EQ(SoundChannelInstance::FMODChannelCallback(raw, FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE, nullptr, nullptr), FMOD_OK);
    EXPECT_TRUE(channel.IsValid());
    // A channel carrying a sound's user data, or none, is not this layer's.
    FMOD::Channel* loose = MakeLooseDoubleChannel();
    // The record points at a live channel instance but carries the sound tag. A callback that
    // followed the pointer without checking the tag would destroy that channel.
    SoundUserDataRecord foreign{SoundInstanceUserDataTag(), channel.GetInstance(), kSoundInstanceUserDataText};
    loose->setUserData(&foreign);
    EXPECT_EQ(
        SoundChannelInstance::FMODChannelCallback(reinterpret_cast<FMOD_CHANNEL*>(loose), FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr),
        FMOD_OK);
    loose->setUserData(nullptr);
    EXPECT_EQ(
        SoundChannelInstance::FMODChannelCallback(reinterpret_cast<FMOD_CHANNEL*>(loose), FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr),
        FMOD_OK);
    EXPECT_TRUE(channel.IsValid());
    FreeLooseDoubleChannel(loose);
    // The end of its own channel clears the user data and destroys the instance.
    Engine().calls.clear();
    // The callback is called directly, without stop, so the list below shows only its own work: it
    // finds the instance through the user data, then clears that data.
    EXPECT_EQ(SoundChannelInstance::FMODChannelCallback(raw, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr), FMOD_OK);
    EXPECT_FALSE(channel.IsValid());
    EXPECT_EQ(Engine().calls, (Calls{"getUserData()", "setUserData(NULL)"}));
    // Destroying the instance must unlink it from both its sound's list and the manager's list.
    EXPECT_TRUE(sound.GetInstance()->m_Channels.IsEmpty());
    EXPECT_TRUE(Manager().GetChannels().IsEmpty());
}

TEST_F(ChannelDouble, StopWithAChannelEndsItThroughTheCallback)
{
    SoundHandle sound = Loaded();
    SoundChannel channel = sound.CreateChannel(false);
    Engine().calls.clear();
    // The engine runs the end callback inside stop, so the instance is already gone when Stop
    // returns and must not be touched after it.
    channel->Stop();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_EQ(Engine().calls, (Calls{"stop()", "getUserData()", "setUserData(NULL)"}));
}

TEST_F(ChannelDouble, DisposingASoundEndsAChannelWhoseCallbackWasReplaced)
{
    SoundHandle sound = Loaded();
    SoundChannel channel = sound.CreateChannel(false);
    // This replacement destroys nothing, so stopping the engine channel no longer reaches the
    // instance and only the sound's own destruction can remove it.
    channel->setCallback([](FMOD_CHANNEL*, FMOD_CHANNEL_CALLBACKTYPE, void*, void*) { return FMOD_OK; });
    sound.GetInstance()->Dispose();
    EXPECT_TRUE(channel.IsValid()); // its stop ran the replaced callback
    Manager().Update();             // the sound is destroyed, and the channel with it
    EXPECT_FALSE(channel.IsValid());
    EXPECT_TRUE(Manager().GetDisposedSounds().IsEmpty());
    EXPECT_TRUE(Manager().GetChannels().IsEmpty());
}

TEST_F(ChannelDouble, CreatingChannelsOnFailedAndDisposedSounds)
{
    LogCapture log;
    SoundHandle sound = Loaded();
    SoundHandle kept = sound;
    sound.GetInstance()->m_LoadState = SoundHandleShared::kFailed;
    EXPECT_FALSE(sound.CreateChannel(false).IsValid());
    // Put back to loaded so that the next refusal can come only from the disposal.
    sound.GetInstance()->m_LoadState = SoundHandleShared::kLoaded;
    SoundHandle::Instance* instance = sound.GetInstance();
    Manager().DisposeSound(instance);
    EXPECT_FALSE(instance->CreateChannel(sound, false).IsValid());
    // One message in total: the failed sound is refused silently, and only the disposed one is
    // logged.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Error: Trying to play disposed sound!\n"}));
}

TEST_F(ChannelDouble, PendingChannelsThatCannotStartAreStoppedExceptWhenNotReady)
{
    struct Case
    {
        FMOD_RESULT result;
        const char* message;
        bool keepsWaiting;
    };
    // Only FMOD_ERR_NOTREADY is treated as temporary; the other two results end the channel during
    // the same Update.
    const Case cases[] = {
        {FMOD_ERR_CHANNEL_ALLOC, "Ran out of virtual channels. Sound will not be played.", false},
        {FMOD_ERR_NOTREADY, "Streaming system overload -- deferring playback. FMOD Error: Operation could not be performed", true},
        {FMOD_ERR_FORMAT, "Sound could not be played. FMOD Error: Unsupported file or audio format. ", false},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.message);
        LogCapture log;
        SoundHandle sound = Loading();
        SoundChannel channel = sound.CreateChannel(false);
        ASSERT_TRUE(channel->IsPending());
        Engine().openState = FMOD_OPENSTATE_READY;
        // A single scripted result is used up by the first playSound, so the retry in the next
        // Update succeeds.
        Engine().scripted["playSound"] = {entry.result};
        Manager().Update();
        EXPECT_TRUE(log.Contains(entry.message));
        EXPECT_EQ(channel.IsValid(), entry.keepsWaiting);
        if (entry.keepsWaiting)
        {
            // The promised deferred start: a later Update plays it.
            EXPECT_TRUE(channel->IsPending());
            Manager().Update();
            EXPECT_FALSE(channel->IsPending());
            EXPECT_NE(channel->GetFMODChannel(), nullptr);
            channel->Stop();
        }
        // Disposing and updating in each round keeps one case's sound from still being there in
        // the next.
        sound.GetInstance()->Dispose();
        Manager().Update();
        EXPECT_TRUE(Manager().GetDisposedSounds().IsEmpty());
    }
}

TEST_F(ChannelDouble, APositionTheStreamRefusesIsRetriedByUpdate)
{
    LogCapture log;
    SoundHandle sound = Loaded();
    SoundChannel channel = sound.CreateChannel(false);
    Engine().calls.clear();
    // The first refusal answers SetPositionPCM itself and the second answers the first Update; the
    // third attempt finds no script and is taken.
    Engine().scripted["setPosition"] = {FMOD_ERR_NOTREADY, FMOD_ERR_NOTREADY};
    // The caller gets FMOD_OK despite the refusal, because the position is kept for a retry.
    EXPECT_EQ(channel->SetPositionPCM(500), FMOD_OK);
    EXPECT_TRUE(channel->m_Parameters.flags.position_pcm);
    Manager().Update(); // refused again, kept
    EXPECT_TRUE(channel->m_Parameters.flags.position_pcm);
    Manager().Update(); // taken
    EXPECT_FALSE(channel->m_Parameters.flags.position_pcm);
    EXPECT_EQ(Engine().calls, (Calls{"setPosition(500, 2)", "setPosition(500, 2)", "setPosition(500, 2)"}));
    Manager().Update();
    EXPECT_EQ(Engine().calls.size(), 3u);
    // A refused position superseded by one that is taken is not sent again.
    Engine().scripted["setPosition"] = {FMOD_ERR_NOTREADY};
    channel->SetPositionPCM(700);
    // Taking 800 has to clear the flag that the refused 700 left set, or Update would seek once
    // more.
    channel->SetPositionPCM(800);
    Engine().calls.clear();
    Manager().Update();
    EXPECT_TRUE(Engine().calls.empty());
    // Not-ready refusals of a position are expected and must not reach the log.
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(ChannelDouble, AFailedCallIsReportedWithItsFileLineAndText)
{
    LogCapture log;
    SoundHandle sound = Loaded();
    SoundChannel channel = sound.CreateChannel(false);
    Engine().scripted["setMute"] = {FMOD_ERR_INVALID_PARAM};
    EXPECT_EQ(channel->setMute(true), FMOD_ERR_INVALID_PARAM);
    // The prefix stops at the opening bracket and the later search resumes at the closing one, so
    // the line number between them is not pinned.
    const std::string expected = "Modules/Audio/Public/sound/SoundChannel(";
    ASSERT_EQ(log.Records().size(), 1u);
    const std::string message = log.Records()[0].message;
    EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
    // The message quotes the failing expression as written in the source, so renaming
    // m_FMODChannel or the mute parameter changes this text.
    EXPECT_NE(message.find(") : Error executing m_FMODChannel->setMute(mute) (An invalid parameter was passed to this function. )"),
              std::string::npos)
        << message;
    EXPECT_EQ(log.Records()[0].instanceID, 0);
}

TEST_F(ChannelDouble, TheLastHandleOfASoundStillOpeningDisposesNothingUntilTheClipUnloads)
{
    SoundHandle sound = Loading();
    sound.Release();
    EXPECT_TRUE(Manager().GetDisposedSounds().IsEmpty());
    // The sound stays in the loading list although no handle refers to it any more.
    EXPECT_EQ(Manager().GetLoadingSounds().CountEntries(), 1u);
    // Unloading disposes it; the flush returns only once the open has settled and it is gone.
    Engine().openState = FMOD_OPENSTATE_READY;
    // Three queries answer loading and the fourth answers ready, which gives the count of 4 below.
    Engine().loadingQueries = 3;
    Engine().calls.clear();
    Manager().UnloadClip(nullptr);
    EXPECT_TRUE(Manager().GetLoadingSounds().IsEmpty());
    EXPECT_TRUE(Manager().GetDisposedSounds().IsEmpty());
    const Calls& calls = Engine().calls;
    const auto queries = std::count(calls.begin(), calls.end(), "getOpenState()");
    EXPECT_EQ(queries, 4);
    const auto release = std::find(calls.begin(), calls.end(), "Sound::release()");
    ASSERT_NE(release, calls.end());
    EXPECT_EQ(std::find(release, calls.end(), "getOpenState()"), calls.end()); // released after the last query
    // Four queries have three gaps between them, and the engine must be updated in the wait for
    // the open to make progress.
    EXPECT_GE(std::count(calls.begin(), release, "update()"), 3);
}
} // namespace MORIX_TEST_LOCAL
