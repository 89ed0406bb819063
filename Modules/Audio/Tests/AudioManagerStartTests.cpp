// The audio manager's start from the settings: the clamps, the output it chooses (the dummy SDL
// device, or the null output when audio is disabled), the log line naming it, the channel-group
// tree, the speaker mode against the device's, close and reset.
#include "Modules/Audio/Public/AudioManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundCommon.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedEnvironment.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs CheckConsistency on settings filled from a table: each row gives seven inputs, then the
// seven values expected after it, in the same order.
TEST(AudioSettingsClamps, CheckConsistencyKeepsEverySettingInItsRange)
{
    // Rows fill this struct by position, so a field added or moved here needs the same change in
    // each row of the table.
    struct Case
    {
        int32_t realVoices, virtualVoices, bufferSize, sampleRate, speakerMode;
        float volume, rolloff;
        int32_t wantReal, wantVirtual, wantBuffer, wantRate, wantMode;
        float wantVolume, wantRolloff;
    };
    // The first row lies above each upper limit: 300 real voices become 255, 10000 virtual voices
    // 4095, a buffer of 10000 becomes 8192, a rate of 97000 becomes 96000 and mode 9 becomes 7.
    // The second lies at or below the lower limits: voice counts and speaker mode rise to 1, while
    // buffer size and sample rate stop at 0. The third is in range and must come back unchanged.
    const Case cases[] = {
        {300, 10000, 10000, 97000, 9, 1.5f, 11.0f, 255, 4095, 8192, 96000, 7, 1.0f, 10.0f},
        {0, 0, -1, -5, 0, -0.5f, -1.0f, 1, 1, 0, 0, 1, 0.0f, 0.0f},
        {32, 512, 1024, 44100, 5, 0.25f, 2.0f, 32, 512, 1024, 44100, 5, 0.25f, 2.0f},
    };
    for (const Case& c : cases)
    {
        AudioSettings settings;
        settings.realVoiceCount = c.realVoices;
        settings.virtualVoiceCount = c.virtualVoices;
        settings.dspBufferSize = c.bufferSize;
        settings.sampleRate = c.sampleRate;
        settings.speakerMode = c.speakerMode;
        settings.volume = c.volume;
        settings.rolloffScale = c.rolloff;
        settings.CheckConsistency();
        EXPECT_EQ(settings.realVoiceCount, c.wantReal);
        EXPECT_EQ(settings.virtualVoiceCount, c.wantVirtual);
        EXPECT_EQ(settings.dspBufferSize, c.wantBuffer);
        EXPECT_EQ(settings.sampleRate, c.wantRate);
        EXPECT_EQ(settings.speakerMode, c.wantMode);
        // Exact float comparison works here because the expected values (0, 0.25, 1, 2, 10) have
        // exact float representations.
        EXPECT_EQ(settings.volume, c.wantVolume);
        EXPECT_EQ(settings.rolloffScale, c.wantRolloff);
    }
}

// The type is matched as a whole value, not bit by bit: 1 and 2 give the stream label, yet 3,
// which has both bits set, gives the general one, and so does 5 although 4 is sample memory.
// 0x10004 answers like 4, so the bit above the low sixteen takes no part in the match, and 0xffff
// falls back to the general label.
TEST(AudioSoundMemory, EachMemoryTypeHasItsLabel)
{
    const struct
    {
        FMOD_MEMORY_TYPE type;
        MemoryLabel label;
    } cases[] = {{0, kMemFMOD},        {1, kMemFMODStream},   {2, kMemFMODStream}, {3, kMemFMOD},
                 {4, kMemFMODSample},  {5, kMemFMOD},         {6, kMemFMOD},       {7, kMemFMOD},
                 {8, kMemFMODExtraDSP}, {9, kMemFMOD},        {0x10004, kMemFMODSample}, {0xffff, kMemFMOD}};
    for (const auto& c : cases)
        EXPECT_EQ(MemoryLabelOfSoundMemoryType(c.type), c.label) << c.type;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and don't compile in a function
// that returns one. If the query fails, the result stays null and the caller's comparison with a
// real group fails too. The group itself must not be null.
FMOD::ChannelGroup* ParentOf(FMOD::ChannelGroup* group)
{
    FMOD::ChannelGroup* parent = nullptr;
    EXPECT_EQ(group->getParentGroup(&parent), FMOD_OK);
    return parent;
}

// Gives each test a manager of its own, on SDL's dummy driver, so nothing carries over from the
// manager that GetAudioManager returns.
class AudioManagerStart : public testing::Test
{
protected:
    void TearDown() override
    {
        // gtest runs this even when an ASSERT ended the test early. It also runs after tests that
        // closed the system or started none, so the shutdown has to cope with both.
        manager.ShutdownSoundSystem();
    }
    // Declared before the manager, so it is constructed first and destroyed last: the driver
    // choice covers the manager's whole life.
    test::ScopedEnvironment driver{{{"SDL_AUDIODRIVER", std::string("dummy")}}};
    AudioManager manager;
};

// Settings go in before AwakeFromSettings; the results are then read from the FMOD system itself,
// which shows that they reached the mixer and were not just stored in the manager.
TEST_F(AudioManagerStart, TheStartLogsTheOutputAndDeviceAndBuildsTheGroupTree)
{
    // Both captures must exist before the start, since the lines they check are written during it.
    test::ConsoleCapture console(true);
    test::LogCapture log;
    manager.GetSettings().sampleRate = 44100;
    manager.GetSettings().dspBufferSize = 512;
    manager.GetSettings().volume = 0.5f;
    manager.AwakeFromSettings();
    FMOD::System* system = manager.GetFMODSystem();
    ASSERT_NE(system, nullptr);
    // The device name is asked of the running system and put into the expected line, so the test
    // doesn't depend on what SDL calls its dummy device.
    char device[256] = {};
    ASSERT_EQ(system->getDriverInfo(0, device, sizeof(device), nullptr), FMOD_OK);
    EXPECT_NE(std::string(device), "");
    // The dummy SDL output is none of the four named outputs: it goes by SDL's name of it.
    EXPECT_NE(console.Text().find(std::string("AudioManager: Using SDL dummy: ") + device + "\n"), std::string::npos) << console.Text();
    EXPECT_EQ(console.Text().find("sound is off"), std::string::npos) << console.Text();
    for (const test::CapturedRecord& record : log.Records())
        EXPECT_NE(record.type, kLogTypeError) << record.message;

    int32_t rate = 0;
    uint32_t length = 0;
    EXPECT_EQ(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(system->getDSPBufferSize(&length, nullptr), FMOD_OK);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(length, 512u);

    // Two branches hang below the master group, one with effects and one without. In each, the
    // group that ignores the listener volume is the parent of the one that uses it.
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
    ASSERT_NE(manager.GetChannelGroupFXUseVolume(), nullptr);
    ASSERT_NE(manager.GetChannelGroupNoFXUseVolume(), nullptr);
    EXPECT_EQ(ParentOf(manager.GetChannelGroupFXIgnoreVolume()), master);
    EXPECT_EQ(ParentOf(manager.GetChannelGroupFXUseVolume()), manager.GetChannelGroupFXIgnoreVolume());
    EXPECT_EQ(ParentOf(manager.GetChannelGroupNoFXIgnoreVolume()), master);
    EXPECT_EQ(ParentOf(manager.GetChannelGroupNoFXUseVolume()), manager.GetChannelGroupNoFXIgnoreVolume());
    // The setting of 0.5 lands on the two child groups. The parent checked below stays at 1.0, so
    // a sound placed directly in it isn't scaled by the listener volume.
    float volume = 0.0f;
    EXPECT_EQ(manager.GetChannelGroupFXUseVolume()->getVolume(&volume), FMOD_OK);
    EXPECT_EQ(volume, 0.5f);
    EXPECT_EQ(manager.GetChannelGroupNoFXUseVolume()->getVolume(&volume), FMOD_OK);
    EXPECT_EQ(volume, 0.5f);
    EXPECT_EQ(manager.GetChannelGroupFXIgnoreVolume()->getVolume(&volume), FMOD_OK);
    EXPECT_EQ(volume, 1.0f);
    EXPECT_NE(manager.GetSoundManager(), nullptr);

    // Close keeps the system (closed, not released) and forgets what the start made.
    manager.CloseFMOD();
    EXPECT_EQ(manager.GetFMODSystem(), system);
    EXPECT_EQ(manager.GetSoundManager(), nullptr);
    EXPECT_EQ(manager.GetChannelGroupFXUseVolume(), nullptr);
}

// The start's line names the output in use by its name, SDL's driver too; with no device (SDL
// has no driver of the name asked for) the null output stands in and one line says the sound is
// off, as it does when a caller asks for the null output.
TEST(AudioManagerStartLog, TheLogNamesTheDriverInUseAndSaysWhenTheSoundIsOff)
{
    // Holds the file that SDL's disk driver writes its output to; without a path of its own the
    // driver would write into the working directory. Declared outside the loop so that it outlasts
    // each round's manager.
    test::TempFolder folder;
    // With AUTODETECT the round starts from the settings; another type is passed straight to
    // StartSoundSystem. The SDL lines stop before the device name and so match as prefixes, while
    // the NoSound lines include the newline, which shows that no device name follows. A null off
    // means that no "sound is off" line may appear.
    const struct
    {
        const char* driver;
        FMOD_OUTPUTTYPE forced;
        const char* line;
        const char* off;
    } cases[] = {
        {"dummy", FMOD_OUTPUTTYPE_AUTODETECT, "AudioManager: Using SDL dummy: ", nullptr},
        {"disk", FMOD_OUTPUTTYPE_AUTODETECT, "AudioManager: Using SDL disk: ", nullptr},
        {"nonsense", FMOD_OUTPUTTYPE_AUTODETECT, "AudioManager: Using NoSound: \n", "AudioManager: no audio device: sound is off\n"},
        {"dummy", FMOD_OUTPUTTYPE_NOSOUND, "AudioManager: Using NoSound: \n", "AudioManager: the null output was asked for: sound is off\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.driver << " " << c.forced);
        // Set before the manager starts, because SDL reads the driver name when its audio is
        // initialised.
        test::ScopedEnvironment environment({{"SDL_AUDIODRIVER", std::string(c.driver)}, {"SDL_DISKAUDIOFILE", folder.Join("disk.raw")}});
        test::ConsoleCapture console(true);
        AudioManager manager;
        // The comma expression turns a start from the settings into a bool by checking for a
        // system afterwards. The "nonsense" driver passes too, since the null output still leaves
        // a running system.
        ASSERT_TRUE(c.forced == FMOD_OUTPUTTYPE_AUTODETECT ? (manager.AwakeFromSettings(), manager.GetFMODSystem() != nullptr)
                                                          : manager.StartSoundSystem(c.forced));
        const std::string text = console.Text();
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_EQ(text.find("Unknown"), std::string::npos) << text;
        if (c.off != nullptr)
            EXPECT_NE(text.find(c.off), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("sound is off"), std::string::npos) << text;
        // Shut down while this round's environment still holds, before the next round names
        // another driver.
        manager.ShutdownSoundSystem();
    }
}

// The callback is registered as a plain function without a context argument, so its count lives in
// a global that the test resets before registering.
int g_PlainNotices = 0;
void CountTheNotice() { ++g_PlainNotices; }

// Awakes three times: the first starts the system, the second has unchanged settings and must send
// nothing, the third has a new rate and must send exactly one notice.
TEST_F(AudioManagerStart, ANewSampleRateResetsTheSystemAndSendsTheConfigurationNotice)
{
    manager.AwakeFromSettings();
    ASSERT_NE(manager.GetFMODSystem(), nullptr);
    g_PlainNotices = 0;
    // Registered after the first start, so the count covers just the two later calls.
    GetEngineCallbacks().audioConfigurationChanged.Register(&CountTheNotice);
    manager.AwakeFromSettings();
    EXPECT_EQ(g_PlainNotices, 0) << "the same settings leave the system alone";
    manager.GetSettings().sampleRate = 22050;
    manager.AwakeFromSettings();
    // The callback list is global and outlasts this test, so the function is taken out before an
    // ASSERT below could return early.
    GetEngineCallbacks().audioConfigurationChanged.Unregister(&CountTheNotice);
    EXPECT_EQ(g_PlainNotices, 1);
    EXPECT_FALSE(manager.IsConfigChangedPending()) << "the notice takes the pending change";
    ASSERT_NE(manager.GetFMODSystem(), nullptr);
    EXPECT_EQ(manager.GetActiveConfig().sampleRate, 22050);
    int32_t rate = 0;
    EXPECT_EQ(manager.GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(rate, 22050);
    EXPECT_NE(manager.GetSoundManager(), nullptr);
    EXPECT_NE(manager.GetChannelGroupNoFXUseVolume(), nullptr);
}

// A script that sets the configuration from the notice reaches the notice again: the nested one
// at depth 2 still runs, the one at depth 3 is refused with an error.
AudioManager* g_NestingManager = nullptr;
int g_NoticesRun = 0;
// Switches between two rates so that each nested call asks for a real change: from 44100 it asks
// for 22050, and from 22050 for 44100 again. g_NestingManager must be set before this is
// registered.
void SetConfigurationFromTheNotice()
{
    ++g_NoticesRun;
    AudioConfiguration configuration = g_NestingManager->GetConfiguration();
    configuration.sampleRate = configuration.sampleRate == 44100 ? 22050 : 44100;
    g_NestingManager->SetConfiguration(configuration);
}

// The pull output mixes when the test asks for blocks, so the clock's growth can be checked
// exactly: 3 blocks of 1024 frames add 3072.
TEST(AudioManagerMasterDSP, TheMixClockGrowsByTheFramesMixed)
{
    AudioManager manager;
    ASSERT_TRUE(manager.StartSoundSystem(FMOD_OUTPUTTYPE_PULL));
    ASSERT_NE(manager.GetMasterDSP(), nullptr);
    // The check uses the difference from this reading, so it doesn't depend on the clock being 0
    // after the start.
    const uint64_t start = manager.GetHostState().mixClock.load();
    const uint32_t length = manager.GetHostState().bufferLength.load();
    EXPECT_EQ(length, 1024u);
    EXPECT_EQ(manager.GetHostState().sampleRate.load(), 48000u);
    // Two interleaved floats per frame: 3 * 1024 * 2 = 6144. The count given to pullOutput is in
    // blocks, not frames.
    std::vector<float> output(3 * length * 2);
    ASSERT_EQ(manager.GetFMODSystem()->pullOutput(output.data(), 3), FMOD_OK);
    EXPECT_EQ(manager.GetHostState().mixClock.load() - start, 3u * length);
    manager.ShutdownSoundSystem();
    EXPECT_EQ(manager.GetMasterDSP(), nullptr);
}

TEST_F(AudioManagerStart, SetConfigurationResetsTheSystemAndTheNoticeRefusesADeepRecursion)
{
    // Before a start there is no system to configure: the call is refused and its 44100 isn't
    // kept, so the rate still reads 0. The initialiser's order is speaker mode, buffer size,
    // sample rate, real voices, virtual voices.
    EXPECT_FALSE(manager.SetConfiguration(AudioConfiguration{2, 512, 44100, 32, 512}));
    EXPECT_EQ(manager.GetConfiguration().sampleRate, 0);
    manager.AwakeFromSettings();
    ASSERT_NE(manager.GetFMODSystem(), nullptr);

    // Clamped on the way in, read back from the running system.
    ASSERT_TRUE(manager.SetConfiguration(AudioConfiguration{FMOD_SPEAKERMODE_MONO, 10000, 97000, 300, 10000}));
    AudioConfiguration read = manager.GetConfiguration();
    EXPECT_EQ(read.speakerMode, FMOD_SPEAKERMODE_MONO);
    EXPECT_EQ(read.dspBufferSize, 8192);
    EXPECT_EQ(read.sampleRate, 96000);
    EXPECT_EQ(read.realVoiceCount, 255);
    EXPECT_EQ(read.virtualVoiceCount, 4095);

    // Set up after the clamping call above, so that call's notice doesn't reach the nesting
    // callback or its count.
    g_NestingManager = &manager;
    g_NoticesRun = 0;
    GetEngineCallbacks().audioConfigurationChanged.Register(&SetConfigurationFromTheNotice);
    test::LogCapture log;
    // This call sends the notice at depth 1; the callback runs and asks for 22050. That sends it
    // at depth 2; the callback runs again and asks for 44100. The notice at depth 3 is refused,
    // which leaves two runs and one error.
    EXPECT_TRUE(manager.SetConfiguration(AudioConfiguration{FMOD_SPEAKERMODE_STEREO, 1024, 44100, 32, 512}));
    GetEngineCallbacks().audioConfigurationChanged.Unregister(&SetConfigurationFromTheNotice);
    EXPECT_EQ(g_NoticesRun, 2);
    // Each level, the refused one included, must give its depth back, or later notices would start
    // closer to the limit.
    EXPECT_EQ(manager.GetConfigChangeDepth(), 0);
    // Counts by adding the bool as 0 or 1. Matching on part of the message keeps other errors out
    // of the count.
    int recursionErrors = 0;
    for (const test::CapturedRecord& record : log.Records())
        recursionErrors += record.type == kLogTypeError && record.message.find("called recursively") != std::string::npos;
    EXPECT_EQ(recursionErrors, 1);
    EXPECT_NE(manager.GetFMODSystem(), nullptr);
    EXPECT_NE(manager.GetSoundManager(), nullptr);
}

// With the engine's file system the sound engine reads names through it: a memory file opens
// as a sound of its frames, a missing one is not found.
TEST(AudioManagerFiles, SoundsAreReadThroughTheEnginesFileSystem)
{
    // Remembered so that the end destroys the file system only if there was none before this test.
    const bool hadFileSystem = HasVirtualFileSystem();
    VirtualFileSystem* fileSystem = VirtualFileSystem::Create();
    ASSERT_NE(fileSystem, nullptr);
    MemoryFileSystem* memory = fileSystem->AcquireMemoryFileSystem();
    ASSERT_NE(memory, nullptr);
    test::TempFolder folder;
    const std::string path = folder.Join("tone.wav");
    test::WriteWav(path, 1, 48000, 16, false, std::vector<double>(4800, 0.25));
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A 44-byte WAV header plus 4800 mono frames of 2 bytes, 9644 in all: proof that the file was
    // read whole before it is copied into the memory file system's test file.
    ASSERT_EQ(bytes.size(), 44u + 4800u * 2u);
    ASSERT_TRUE(memory->CreateFileFromBuffer("mem:/tone.wav", bytes.data(), bytes.size(), false));
    {
        // The inner block ends the manager's life before the file system it reads through is
        // released and perhaps destroyed.
        AudioManager manager;
        ASSERT_TRUE(manager.StartSoundSystem(FMOD_OUTPUTTYPE_PULL));
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(manager.GetFMODSystem()->createSound("mem:/tone.wav", FMOD_DEFAULT, nullptr, &sound), FMOD_OK);
        uint32_t frames = 0;
        EXPECT_EQ(sound->getLength(&frames, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_EQ(frames, 4800u);
        sound->release();
        FMOD::Sound* missing = nullptr;
        EXPECT_EQ(manager.GetFMODSystem()->createSound("mem:/missing.wav", FMOD_DEFAULT, nullptr, &missing), FMOD_ERR_FILE_NOTFOUND);
        manager.ShutdownSoundSystem();
    }
    fileSystem->ReleaseMemoryFileSystem();
    if (!hadFileSystem)
        VirtualFileSystem::Destroy();
}

// The rolloff callback answers the sound-layer instance's attenuation, and 1 for a channel with no
// record, a record of another type, or none at all.
TEST(AudioManagerRolloff, TheCallbackAnswersTheInstancesAttenuationElseOne)
{
    test::PulledAudio audio;
    ASSERT_TRUE(audio.started);
    test::TempFolder folder;
    const std::string path = folder.Join("tone.wav");
    test::WriteWav(path, 1, 48000, 16, false, std::vector<double>(4800, 0.25));
    SoundHandle handle = audio.Manager().GetHandle(test::ResourceFor(path), -1, FMOD_DEFAULT, 0, nullptr, false);
    ASSERT_TRUE(handle.IsValid());
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    FMOD::Channel* fmodChannel = channel->GetFMODChannel();
    ASSERT_NE(fmodChannel, nullptr);
    FMOD_CHANNEL* raw = reinterpret_cast<FMOD_CHANNEL*>(fmodChannel);
    // No gain has been set yet, so the instance's own attenuation is still 1. The distance of 3 is
    // the same in each call, so the later 0.25 comes from the gain alone.
    EXPECT_EQ(AudioManagerRolloffCallback(raw, 3.0f), 1.0f);
    channel.GetInstance()->SetRolloffGain(0.25f);
    EXPECT_EQ(AudioManagerRolloffCallback(raw, 3.0f), 0.25f);

    // The sound layer's own record is kept here so that it can be put back after the substitutes.
    void* record = nullptr;
    ASSERT_EQ(fmodChannel->getUserData(&record), FMOD_OK);
    // Points at the real instance but carries a different tag. If the callback skipped the tag
    // check, it would find the instance and answer 0.25 instead of 1.
    SoundUserDataRecord foreign;
    foreign.tag = SoundInstanceUserDataTag();
    foreign.object = channel.GetInstance();
    ASSERT_EQ(fmodChannel->setUserData(&foreign), FMOD_OK);
    EXPECT_EQ(AudioManagerRolloffCallback(raw, 3.0f), 1.0f);
    ASSERT_EQ(fmodChannel->setUserData(nullptr), FMOD_OK);
    EXPECT_EQ(AudioManagerRolloffCallback(raw, 3.0f), 1.0f);
    // Put back before the channel and handle go out of scope: the sound layer finds its own record
    // again, and FMOD keeps no pointer to the local one.
    ASSERT_EQ(fmodChannel->setUserData(record), FMOD_OK);
    EXPECT_EQ(AudioManagerRolloffCallback(nullptr, 3.0f), 1.0f);
}

// Disabling audio is not the same as the null output, which does create a system: here none exists
// after the awake.
TEST_F(AudioManagerStart, DisabledAudioStartsNoSystem)
{
    manager.GetSettings().disableAudio = true;
    manager.AwakeFromSettings();
    EXPECT_EQ(manager.GetFMODSystem(), nullptr);
    EXPECT_TRUE(manager.IsAudioDisabled());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
