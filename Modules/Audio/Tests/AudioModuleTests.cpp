// The audio module's registration and interface: its class list and callbacks, the frame
// positions written after the interface and cleared before it, what each position runs, the
// audio manager as a global manager loaded from an asset file (its settings reach the sound
// system), and the managed calls through the script cache on the real runtime.
#include "Modules/Audio/AudioModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/GraphicsAssets/Textures/MovieTexture.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioScriptCache.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedEnvironment.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A frame table of the test's own: what was written where, and whether the audio interface
// was installed at that moment.
struct SlotWrite
{
    PlayerLoopPosition position;
    bool set;
    bool interfaceInstalled;
};
std::vector<SlotWrite> s_Writes;
PlayerLoopCallback s_Table[kPlayerLoopPositionCount] = {};
bool s_Playing = false;
bool s_Rendering = true;

void RecordSlotWrite(PlayerLoopPosition position, PlayerLoopCallback callback)
{
    s_Writes.push_back({position, callback != nullptr, GetAudioInterface() != nullptr});
    s_Table[position] = callback;
}
PlayerLoopCallback ReadSlot(PlayerLoopPosition position) { return s_Table[position]; }

// A movie texture without a movie, listed as awake.
MovieTexture* MakeMovieTexture()
{
    MovieTexture* texture = static_cast<MovieTexture*>(
        ProduceObject(MovieTexture::GetStaticTypeRecord(), MovieTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    texture->AwakeFromLoad(kAwakeModeDefault);
    return texture;
}
bool Playing() { return s_Playing; }
bool Rendering() { return s_Rendering; }
const ModuleFrameSlots kTestFrameSlots = {.SetFrameCallback = &RecordSlotWrite,
                                          .GetFrameCallback = &ReadSlot,
                                          .WasPlayingAtFrameStart = &Playing,
                                          .IsFrameRenderingEnabled = &Rendering};

// A registry member that counts the manager's calls.
struct CountingMember : AudioFrameMember
{
    void AudioUpdate() override { ++updates; }
    void AudioFixedUpdate() override { ++fixedUpdates; }
    int updates = 0;
    int fixedUpdates = 0;
};

class AudioModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Writes.clear();
        std::fill(std::begin(s_Table), std::end(s_Table), nullptr);
        s_Playing = false;
        s_Rendering = true;
        m_SavedSlots = GetFrameSlotsInterface();
        SetFrameSlotsInterface(&kTestFrameSlots);
    }
    void TearDown() override
    {
        AudioModuleCleanup();
        SetFrameSlotsInterface(m_SavedSlots);
    }
    const ModuleFrameSlots* m_SavedSlots = nullptr;
};

size_t CountEntries(const CallbackList<void()>& list, void (*function)())
{
    size_t count = 0;
    for (uint32_t index = 0; index < list.GetCount(); ++index)
    {
        CallbackListBase::Entry entry;
        if (list.ReadEntry(index, entry) && entry.function == reinterpret_cast<CallbackListBase::AnyFunction>(function) && !entry.hasUserData)
            ++count;
    }
    return count;
}

TEST(AudioModuleRegistration, TheClassesAndTheThreeCallbacksRegister)
{
    // The class list's rows registered at start-up, under the module "Audio".
    const TypeRecord* manager = GetTypeRegistry().FindTypeByName("AudioManager", false);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->classID, 11);
    EXPECT_STREQ(manager->module, "Audio");
    EXPECT_EQ(manager->base, GlobalGameManager::GetStaticTypeRecord());
    EXPECT_EQ(GetManagerContext().managerTypes[kManagerSlotAudioManager], manager);

    ModuleCallbackLists& lists = GetModuleCallbackLists();
    const uint32_t bindings = lists.moduleRegisterBindings.GetCount();
    RegisterAudioModule();
    EXPECT_EQ(CountEntries(lists.moduleRegisterBindings, &AudioModuleRegisterBindings), 1u);
    EXPECT_EQ(CountEntries(lists.moduleInitialize, &AudioModuleInitialize), 1u);
    EXPECT_EQ(CountEntries(lists.moduleCleanup, &AudioModuleCleanup), 1u);
    EXPECT_EQ(lists.moduleRegisterBindings.GetCount(), bindings + 1);
    lists.moduleRegisterBindings.Unregister(&AudioModuleRegisterBindings);
    lists.moduleInitialize.Unregister(&AudioModuleInitialize);
    lists.moduleCleanup.Unregister(&AudioModuleCleanup);

    // A full list refuses the module's entry with its message; the other two lists take theirs.
    static void (*const filler)() = [] {};
    uint32_t filled = 0;
    while (lists.moduleInitialize.Register(filler))
        ++filled;
    test::LogCapture log;
    RegisterAudioModule();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Callback registration failed. Increase kMaxCallback."});
    EXPECT_EQ(CountEntries(lists.moduleInitialize, &AudioModuleInitialize), 0u);
    EXPECT_EQ(CountEntries(lists.moduleRegisterBindings, &AudioModuleRegisterBindings), 1u);
    EXPECT_EQ(CountEntries(lists.moduleCleanup, &AudioModuleCleanup), 1u);
    for (uint32_t i = 0; i < filled; ++i)
        lists.moduleInitialize.Unregister(filler);
    lists.moduleRegisterBindings.Unregister(&AudioModuleRegisterBindings);
    lists.moduleCleanup.Unregister(&AudioModuleCleanup);
}

TEST_F(AudioModuleTest, ThePositionsAreWrittenAfterTheInterfaceAndClearedBeforeIt)
{
    AudioModuleInitialize();
    ASSERT_EQ(GetAudioInterface(), &GetAudioModuleInterface());
    ASSERT_EQ(s_Writes.size(), 3u);
    const PlayerLoopPosition positions[] = {kPlayerLoopAudioFixedUpdate, kPlayerLoopAudioFrameUpdate, kPlayerLoopAudioRenderUpdate};
    EXPECT_EQ(static_cast<int>(positions[0]), 40);
    EXPECT_EQ(static_cast<int>(positions[1]), 80);
    EXPECT_EQ(static_cast<int>(positions[2]), 90);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(s_Writes[i].position, positions[i]);
        EXPECT_TRUE(s_Writes[i].set);
        EXPECT_TRUE(s_Writes[i].interfaceInstalled) << i;
    }
    // Another module's callback in one of the positions stays through the clean-up.
    static const PlayerLoopCallback other = [] {};
    s_Table[kPlayerLoopAudioRenderUpdate] = other;
    s_Writes.clear();
    AudioModuleCleanup();
    EXPECT_EQ(GetAudioInterface(), nullptr);
    ASSERT_EQ(s_Writes.size(), 2u);
    for (const SlotWrite& write : s_Writes)
    {
        EXPECT_FALSE(write.set);
        EXPECT_TRUE(write.interfaceInstalled);
    }
    EXPECT_EQ(s_Table[kPlayerLoopAudioFixedUpdate], nullptr);
    EXPECT_EQ(s_Table[kPlayerLoopAudioFrameUpdate], nullptr);
    EXPECT_EQ(s_Table[kPlayerLoopAudioRenderUpdate], other);
}

// The fixed-step position runs only while the world was playing at the frame's start; the frame
// position always; the video position never without a device able to render.
TEST_F(AudioModuleTest, EachPositionRunsItsUpdateUnderItsCondition)
{
    test::PulledAudio audio;
    ASSERT_TRUE(audio.started);
    AudioModuleInitialize();
    CountingMember listener;
    GetAudioManager().AddListener(listener);
    s_Playing = false;
    s_Table[kPlayerLoopAudioFixedUpdate]();
    s_Table[kPlayerLoopAudioFrameUpdate]();
    EXPECT_EQ(listener.fixedUpdates, 0);
    EXPECT_EQ(listener.updates, 1);
    s_Playing = true;
    s_Table[kPlayerLoopAudioFixedUpdate]();
    s_Table[kPlayerLoopAudioFrameUpdate]();
    EXPECT_EQ(listener.fixedUpdates, 1);
    EXPECT_EQ(listener.updates, 2);

    // The video textures' update clears each one's flag and updates the playing ones; the
    // position runs it only with a device able to render (none in this program).
    MovieTexture* first = MakeMovieTexture();
    MovieTexture* second = MakeMovieTexture();
    first->SetDidUpdateThisFrame(true);
    second->SetDidUpdateThisFrame(true);
    s_Table[kPlayerLoopAudioRenderUpdate]();
    EXPECT_TRUE(first->DidUpdateThisFrame());
    GetAudioInterface()->UpdateVideoTextures();
    EXPECT_FALSE(first->DidUpdateThisFrame());
    EXPECT_FALSE(second->DidUpdateThisFrame());
    Object::Delete(first);
    Object::Delete(second);
    GetAudioManager().RemoveListener(listener);
}

TEST_F(AudioModuleTest, WithoutAnAudioManagerAudioIsDisabledAndNoDriverIsListed)
{
    AudioModuleInitialize();
    ASSERT_EQ(GetAudioManagerPtr(), nullptr);
    const AudioModuleInterface* audio = GetAudioInterface();
    EXPECT_TRUE(audio->IsAudioDisabled());
    EXPECT_EQ(audio->GetNumOutputDrivers(), 0);
}

// The audio manager as the player loads it: a file written by the asset writer, read through
// the object store, awoken with the file's settings.
class AudioManagerLoadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (GetObjectStorePtr() == nullptr)
        {
            CreateObjectStore();
            m_MadeStore = true;
        }
    }
    void TearDown() override
    {
        if (m_Loaded != nullptr)
            Object::Delete(m_Loaded);
        if (m_MadeStore)
            DestroyObjectStore();
    }
    // Writes a manager whose settings the callback sets, then loads it from the file.
    template<class Settings>
    AudioManager* WriteAndLoad(Settings set)
    {
        AudioManager* written = static_cast<AudioManager*>(
            ProduceObject(AudioManager::GetStaticTypeRecord(), AudioManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        written->Reset();
        set(written->GetSettings());
        AssetFileWriter writer;
        AssetFileObjectOptions options;
        options.pathID = kManagerSlotAudioManager + 1;
        EXPECT_NE(writer.AddObject(*written, options), 0);
        Object::Delete(written);
        const std::string path = m_Folder.Join("globalgamemanagers");
        EXPECT_TRUE(writer.WriteFile(path.c_str()));
        const InstanceID id = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), options.pathID);
        Object* object = DereferenceInstanceID(id);
        if (object == nullptr || !object->IsDerivedFrom(AudioManager::GetStaticTypeRecord()))
            return nullptr;
        m_Loaded = object;
        return static_cast<AudioManager*>(object);
    }

    test::TempFolder m_Folder;
    Object* m_Loaded = nullptr;
    bool m_MadeStore = false;
};

TEST_F(AudioManagerLoadTest, TheStoredSettingsStartTheSoundSystem)
{
    test::ScopedEnvironment driver({{"SDL_AUDIODRIVER", std::string("dummy")}});
    test::LogCapture log;
    AudioManager* manager = WriteAndLoad([](AudioSettings& settings) {
        settings.volume = 0.5f;
        settings.rolloffScale = 2.0f;
        settings.sampleRate = 44100;
        settings.dspBufferSize = 512;
        settings.realVoiceCount = 300; // clamped to 255
        settings.virtualVoiceCount = 100;
        settings.spatializerPlugin = "Spatial";
        settings.virtualizeEffects = false;
    });
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(manager, GetAudioManagerPtr()) << "the slot is the start-up's to fill";
    const AudioSettings& settings = manager->GetSettings();
    EXPECT_EQ(settings.volume, 0.5f);
    EXPECT_EQ(settings.rolloffScale, 2.0f);
    EXPECT_EQ(settings.realVoiceCount, 255);
    EXPECT_EQ(settings.virtualVoiceCount, 100);
    EXPECT_STREQ(settings.spatializerPlugin.c_str(), "Spatial");
    EXPECT_FALSE(settings.virtualizeEffects);
    // The awake started the system with them.
    FMOD::System* system = manager->GetFMODSystem();
    ASSERT_NE(system, nullptr);
    int32_t rate = 0;
    uint32_t length = 0;
    ASSERT_EQ(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr), FMOD_OK);
    ASSERT_EQ(system->getDSPBufferSize(&length, nullptr), FMOD_OK);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(length, 512u);
    EXPECT_EQ(manager->GetActiveConfig().realVoiceCount, 255);
    float volume = 0.0f;
    ASSERT_EQ(manager->GetChannelGroupFXUseVolume()->getVolume(&volume), FMOD_OK);
    EXPECT_EQ(volume, 0.5f);
    for (const test::CapturedRecord& record : log.Records())
        EXPECT_NE(record.type, kLogTypeError) << record.message;
    // In its slot the interface answers from it.
    SetGameManagerByIndex(kManagerSlotAudioManager, manager);
    EXPECT_EQ(&GetAudioManager(), manager);
    EXPECT_FALSE(GetAudioModuleInterface().IsAudioDisabled());
    // Deleting the manager shuts its system down and empties the slot.
    Object::Delete(manager);
    m_Loaded = nullptr;
    EXPECT_EQ(GetAudioManagerPtr(), nullptr);
}

TEST_F(AudioManagerLoadTest, DisabledAudioMakesNoSystem)
{
    AudioManager* manager = WriteAndLoad([](AudioSettings& settings) { settings.disableAudio = true; });
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->GetSettings().disableAudio);
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    EXPECT_TRUE(manager->IsAudioDisabled());
    SetGameManagerByIndex(kManagerSlotAudioManager, manager);
    EXPECT_TRUE(GetAudioModuleInterface().IsAudioDisabled());
    EXPECT_EQ(GetAudioModuleInterface().GetNumOutputDrivers(), 0);
    SetGameManagerByIndex(kManagerSlotAudioManager, nullptr);
}

TEST(AudioManagerStoredForm, TheTypeTreeHasTheSettingsInTheirOrder)
{
    AudioManager manager;
    TypeTree tree;
    test::BuildObjectTypeTree(manager, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<std::pair<std::string, std::string>> fields;
    for (const test::NodeRow& row : rows)
        if (row.depth == 1)
            fields.emplace_back(row.name, row.type);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"m_Volume", "float"},          {"Rolloff Scale", "float"},          {"Doppler Factor", "float"},
        {"Default Speaker Mode", "int"}, {"m_SampleRate", "int"},             {"m_DSPBufferSize", "int"},
        {"m_VirtualVoiceCount", "int"},  {"m_RealVoiceCount", "int"},         {"m_SpatializerPlugin", "string"},
        {"m_AmbisonicDecoderPlugin", "string"}, {"m_DisableAudio", "bool"}, {"m_VirtualizeEffects", "bool"}};
    EXPECT_EQ(fields, expected);
    // Each string aligns after its characters (its array); the stream aligns once, after the
    // two booleans.
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        if (rows[i].depth == 1 && rows[i].type == "string")
        {
            EXPECT_NE(rows[i + 1].metaFlags & 0x4000u, 0u) << rows[i].name;
        }
    EXPECT_EQ(rows.back().name, "m_VirtualizeEffects");
    EXPECT_NE(rows.back().metaFlags & 0x4000u, 0u);
    EXPECT_EQ(rows[rows.size() - 2].metaFlags & 0x4000u, 0u) << "m_DisableAudio";
}

// The managed side on the real runtime.
void NotifyConfigurationChangedAgain() { GetAudioManager().InvokeOnAudioConfigurationChanged(); }

class AudioScriptCacheTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterInternalCall("Morix.AudioTests.AudioEvents::NotifyConfigurationChangedAgain",
                             reinterpret_cast<const void*>(&NotifyConfigurationChangedAgain));
        AudioModuleRegisterBindings();
    }
    void SetUp() override { Call("Listen"); }
    void TearDown() override
    {
        Call("StopListening");
        // The next program's test finds no cache of this manager's domain.
        ReleaseAudioScriptCache();
    }
    static int32_t Call(const char* method, int32_t argument = -1)
    {
        MonoImage* image = test::BootManager().GetAssemblyImage(test::kAudioTestScriptsSlot);
        EXPECT_NE(image, nullptr);
        if (image == nullptr)
            return -1;
        MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(image, "Morix.AudioTests", "AudioEvents");
        MonoMethod* found = g_ScriptingRuntime.mono_class_get_method_from_name(klass, method, argument >= 0 ? 1 : 0);
        EXPECT_NE(found, nullptr) << method;
        ManagedMethodCall call;
        call.InitStatic(found);
        if (argument >= 0)
            call.Arguments().AddInt(argument);
        return call.InvokeForInt();
    }

    test::ScopedScriptingManager m_Scripting;
};

TEST_F(AudioScriptCacheTest, TheManagedUpdateRunsOnceAFrameAfterTheSystemUpdate)
{
    test::PulledAudio audio;
    ASSERT_TRUE(audio.started);
    audio.Frames(3);
    EXPECT_EQ(Call("Updates"), 3);
    // Without a system the frame does nothing, the managed update included.
    GetAudioManager().ShutdownSoundSystem();
    audio.Frames(1);
    EXPECT_EQ(Call("Updates"), 3);
}

TEST_F(AudioScriptCacheTest, AHandlerReenteringTheConfigurationNoticeIsRefusedAtTheThirdDepth)
{
    test::LogCapture log;
    Call("SetReentries", 1);
    GetAudioManager().InvokeOnAudioConfigurationChanged();
    EXPECT_EQ(Call("ConfigurationCalls"), 2) << "the second depth runs";
    EXPECT_TRUE(log.Messages().empty());

    Call("Listen");
    Call("SetReentries", 2);
    GetAudioManager().InvokeOnAudioConfigurationChanged();
    EXPECT_EQ(Call("ConfigurationCalls"), 2) << "the third depth is refused";
    EXPECT_EQ(GetAudioManager().GetConfigChangeDepth(), 0);
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("It appears that OnAudioConfigurationChanged is being called recursively", 0), 0u) << messages[0];
}

// A script resets the output with another configuration: the system starts again with it and
// the configuration notice reaches the script's handler.
TEST_F(AudioScriptCacheTest, AScriptResetsTheOutputWithItsConfiguration)
{
    test::PulledAudio audio;
    ASSERT_TRUE(audio.started);
    EXPECT_EQ(Call("OutputSampleRate"), test::kAudioTestRate);
    EXPECT_EQ(Call("ResetWithBufferSize", 512), 512);
    EXPECT_EQ(Call("ConfigurationCalls"), 1);
    uint32_t length = 0;
    ASSERT_EQ(audio.System()->getDSPBufferSize(&length, nullptr), FMOD_OK);
    EXPECT_EQ(length, 512u);
    EXPECT_EQ(GetAudioManager().GetSettings().dspBufferSize, 512);
    // Clamped like every setting: 10000 frames become 8192.
    EXPECT_EQ(Call("ResetWithBufferSize", 10000), 8192);
    GetAudioManager().ShutdownSoundSystem();
    EXPECT_EQ(Call("ResetWithBufferSize", 512), -1) << "no system to reset";
}

TEST_F(AudioScriptCacheTest, TheCacheIsBuiltAgainAfterTheDomainUnloads)
{
    const AudioScriptCache* cache = GetAudioScriptCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_NE(cache->audioClipPlayable, nullptr);
    EXPECT_NE(cache->audioMixerPlayable, nullptr);
    EXPECT_NE(cache->audioPlayableOutput, nullptr);
    EXPECT_NE(cache->pcmReaderCallback, nullptr);
    EXPECT_NE(cache->pcmSetPositionCallback, nullptr);
    EXPECT_NE(cache->audioConfigurationChanged, nullptr);
    EXPECT_NE(cache->audioManagerUpdate, nullptr);
    EXPECT_NE(cache->audioSourcePlay, nullptr);
    EXPECT_NE(cache->webCamDevice, nullptr) << "the webcam texture's device struct";
    // The release is what the domain's unloading runs; the next use builds the cache again.
    EXPECT_EQ(CountEntries(GetDomainUnloadingCallbacks(), &ReleaseAudioScriptCache), 1u);
    ReleaseAudioScriptCache();
    test::LogCapture log;
    const AudioScriptCache* rebuilt = GetAudioScriptCache();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt->audioManagerUpdate, nullptr);
    EXPECT_TRUE(log.Messages().empty());
    // The managed update still reaches the handlers through the rebuilt cache.
    InvokeOnAudioManagerUpdate();
    EXPECT_EQ(Call("Updates"), 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
