// The audio module in the player's frame: the sound system starts with the audio manager's
// awake, each frame runs the sound manager's update, and clean-up releases every sound and
// closes the system.
#include "Modules/Audio/AudioModule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Player/Tests/Fixtures/FrameTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedEnvironment.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Removes the newest callback from a list and hands it to the caller, or null when no entry can be
// read. The function type is erased, so the caller casts it back before the call.
CallbackListBase::AnyFunction TakeLast(CallbackList<void()>& list)
{
    CallbackListBase::Entry entry;
    if (!list.ReadEntry(list.GetCount() - 1, entry))
        return nullptr;
    list.Unregister(reinterpret_cast<void (*)()>(entry.function));
    return entry.function;
}

class AudioModuleFrameTest : public test::FrameTestWorld
{
protected:
    // Registers the module and at once takes its callbacks out of the global lists. The newest
    // entries are the module's only as long as nothing else registers in between. The test can
    // then call them itself, and they do not stay behind for later tests.
    void SetUp() override
    {
        FrameTestWorld::SetUp();
        ModuleCallbackLists& lists = GetModuleCallbackLists();
        RegisterAudioModule();
        cleanup = reinterpret_cast<void (*)()>(TakeLast(lists.moduleCleanup));
        initialize = reinterpret_cast<void (*)()>(TakeLast(lists.moduleInitialize));
        // The bindings callback is only removed; this test does not call it.
        TakeLast(lists.moduleRegisterBindings);
        ASSERT_NE(initialize, nullptr);
        ASSERT_NE(cleanup, nullptr);
    }
    void TearDown() override
    {
        // The system is still up here when a failed assertion left the test before its own
        // clean-up. The clean-up runs before the manager is deleted because it works on that
        // manager's system, and the base world goes last.
        if (GetAudioManager().GetFMODSystem() != nullptr)
            cleanup();
        if (manager != nullptr)
            Object::Delete(manager);
        FrameTestWorld::TearDown();
    }
    // The audio manager in its slot, awoken as the global managers' load awakes it.
    void LoadManager()
    {
        manager = static_cast<AudioManager*>(ProduceObject(AudioManager::GetStaticTypeRecord(), AudioManager::GetStaticTypeRecord(), 0,
                                                           kMemBaseObject, CreationMode::kRegister));
        ASSERT_NE(manager, nullptr);
        manager->Reset();
        // The slot is filled before the awake, so code reached from the awake already finds this
        // object through GetAudioManager.
        SetGameManagerByIndex(kManagerSlotAudioManager, manager);
        manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
    }

    void (*initialize)() = nullptr;
    void (*cleanup)() = nullptr;
    AudioManager* manager = nullptr;
};

TEST_F(AudioModuleFrameTest, TheSoundSystemRunsWithTheEngineAndReleasesEverySoundAtCleanUp)
{
    // Set before the sound system starts, so that it opens SDL's dummy output and needs no sound
    // device.
    test::ScopedEnvironment driver({{"SDL_AUDIODRIVER", std::string("dummy")}});
    test::LogCapture log;
    initialize();
    EXPECT_EQ(GetAudioManager().GetFMODSystem(), nullptr) << "the system starts with the manager's awake";
    LoadManager();
    ASSERT_EQ(&GetAudioManager(), this->manager);
    ASSERT_NE(GetAudioManager().GetFMODSystem(), nullptr);
    // From here on the plain name means the sound manager and hides the fixture's audio manager.
    SoundManager* manager = GetSoundManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(GetPlayerLoopTable().positions[kPlayerLoopAudioFixedUpdate], nullptr);
    EXPECT_NE(GetPlayerLoopTable().positions[kPlayerLoopAudioFrameUpdate], nullptr);
    EXPECT_NE(GetPlayerLoopTable().positions[kPlayerLoopAudioRenderUpdate], nullptr);
    // The interface answers from the running system: its rate, buffer and mix clock.
    const AudioModuleInterface* audio = GetAudioInterface();
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(audio->IsAudioOutputAvailable, nullptr);
    EXPECT_TRUE(audio->IsAudioOutputAvailable());
    int32_t rate = 0;
    uint32_t length = 0;
    // The expected rate and buffer length are asked of FMOD directly, since they depend on the
    // device and cannot be fixed numbers.
    ASSERT_EQ(GetAudioManager().GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr), FMOD_OK);
    ASSERT_EQ(GetAudioManager().GetFMODSystem()->getDSPBufferSize(&length, nullptr), FMOD_OK);
    EXPECT_EQ(audio->GetOutputSampleRate(), static_cast<uint32_t>(rate));
    EXPECT_EQ(audio->GetDSPBufferSize(), length);
    // Taken before the frames run, as the starting point for the clock check further down.
    const uint64_t clockAtStart = audio->GetDSPClock();

    test::TempFolder folder;
    const std::string path = folder.Join("tone.wav");
    // 4800 samples at 48000 per second make a tone of a tenth of a second.
    test::WriteWav(path, 1, 48000, 16, false, std::vector<double>(4800, 0.25));
    SoundHandle dropped = manager->GetHandle(test::ResourceFor(path), -1, FMOD_DEFAULT, 0, nullptr, true);
    // Opened without blocking, so the sound may still be loading when its channel is created. The
    // channel then waits as pending, which is the case the frames below have to resolve.
    SoundHandle kept = manager->GetHandle(test::ResourceFor(path), -1, FMOD_NONBLOCKING, 0, nullptr, false);
    SoundChannel channel = kept.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    dropped.Release();
    // Releasing the handle only queues the sound for disposal; a later update frees it.
    EXPECT_EQ(manager->GetDisposedSounds().CountEntries(), 1u);
    // The frames' audio update releases the dropped sound and starts the waiting channel.
    for (int frame = 1; frame <= 200 && channel->IsPending(); ++frame)
    {
        // Game time moves in steps of 0.02, from 0.02 up to 4.0 at most. The real sleep gives the
        // loading thread time to work, which game time alone would not.
        RunFrameAt(frame * 0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(manager->GetDisposedSounds().IsEmpty());
    EXPECT_FALSE(channel->IsPending());
    EXPECT_NE(channel->GetFMODChannel(), nullptr);
    // The dummy device pulls blocks at its own pace; the clock counts whole blocks. The deadline
    // only ends a device that never pulls.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (audio->GetDSPClock() == clockAtStart && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const uint64_t clockNow = audio->GetDSPClock();
    EXPECT_GT(clockNow, clockAtStart);
    // The clock may only advance by whole buffers. With a length of 1024, an advance of 3072
    // leaves 0 and passes, while 1500 would leave 476 and fail.
    EXPECT_EQ((clockNow - clockAtStart) % length, 0u);

    // Called while the test still holds a sound handle and a channel. The checks below expect both
    // to turn invalid instead of pointing at released sounds. TearDown then finds no system and
    // does not clean up a second time.
    cleanup();
    EXPECT_EQ(GetAudioInterface(), nullptr);
    EXPECT_EQ(GetAudioManager().GetFMODSystem(), nullptr);
    EXPECT_EQ(GetAudioManager().GetSoundManager(), nullptr);
    EXPECT_EQ(GetPlayerLoopTable().positions[kPlayerLoopAudioFixedUpdate], nullptr);
    EXPECT_EQ(GetPlayerLoopTable().positions[kPlayerLoopAudioFrameUpdate], nullptr);
    EXPECT_EQ(GetPlayerLoopTable().positions[kPlayerLoopAudioRenderUpdate], nullptr);
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(kept.IsValid());
    // The capture began before the module was initialized, so errors logged during start, frames
    // and clean-up are all seen here.
    for (const test::CapturedRecord& record : log.Records())
        EXPECT_NE(record.type, kLogTypeError) << record.message;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
