#pragma once
// What the audio source's tests share: the sound system on the pull output with the module's
// interface installed, game objects made inactive (so a source is set up before it wakes),
// clips of float WAV files loaded at once, and the units a group's head reads, in the order the
// mix runs them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
// A time manager in its slot for a test's length, on a clock of the test's: Frame advances the
// frame time by the given step, so delta and inverse delta read as a player's frame would.
class AudioTestTime
{
public:
    AudioTestTime()
    {
        m_Previous = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        Object* object = ProduceObject(&TimeManager::s_TypeRecord, &TimeManager::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister);
        m_Time = static_cast<TimeManager*>(object);
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kAwakeModeDefault);
        TimeManagerClock clock;
        clock.now = &Now;
        clock.userData = &m_Seconds;
        m_Time->SetClock(clock);
        m_Time->ResetTime(true);
        Frame(0.02);
    }
    ~AudioTestTime()
    {
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Previous);
        Object::Delete(m_Time);
    }
    AudioTestTime(const AudioTestTime&) = delete;
    AudioTestTime& operator=(const AudioTestTime&) = delete;

    void Frame(double seconds)
    {
        m_Seconds += seconds;
        m_Time->Update();
    }
    TimeManager& Get() { return *m_Time; }

private:
    static double Now(void* seconds) { return *static_cast<double*>(seconds); }

    TimeManager* m_Time = nullptr;
    Object* m_Previous = nullptr;
    double m_Seconds = 0.0;
};

class AudioSourceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(audio.started);
        m_PreviousInterface = GetAudioInterface();
        SetAudioInterface(&GetAudioModuleInterface());
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyGameObjectHierarchy(*gameObject);
        for (Object* clip : m_Clips)
            Object::Delete(clip);
        SetAudioInterface(m_PreviousInterface);
    }

    // Inactive until the test activates it; a child is destroyed with its parent.
    GameObject& MakeObject(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = MakeHierarchyNode(name, parent, false);
        if (parent == nullptr)
            m_Objects.push_back(gameObject);
        return *gameObject;
    }
    template<class T>
    T& Add(GameObject& gameObject)
    {
        Component* component = AddComponent(gameObject, T::GetStaticTypeRecord());
        EXPECT_NE(component, nullptr);
        return *static_cast<T*>(component);
    }
    // An active source without play-on-awake.
    AudioSource& MakeSource(const char* name)
    {
        GameObject& gameObject = MakeObject(name);
        AudioSource& source = Add<AudioSource>(gameObject);
        source.SetPlayOnAwake(false);
        gameObject.SetActive(true);
        return source;
    }

    // A mono clip of the samples at 48 kHz (32-bit float, so the samples reach the mix as given),
    // its sound loaded.
    AudioClip& MakeClip(const std::vector<float>& samples)
    {
        const std::string wav = m_Folder.Join("clip" + std::to_string(m_Clips.size()) + ".wav");
        WriteWav(wav, 1, kAudioTestRate, 32, true, std::vector<double>(samples.begin(), samples.end()));
        AudioClip& clip = *static_cast<AudioClip*>(
            ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Clips.push_back(&clip);
        clip.m_Channels = 1;
        clip.m_Frequency = kAudioTestRate;
        clip.m_BitsPerSample = 32;
        clip.m_Length = static_cast<float>(samples.size()) / kAudioTestRate;
        clip.m_Resource = ResourceFor(wav);
        clip.m_Resource.m_Size = std::filesystem::file_size(wav);
        EXPECT_TRUE(clip.LoadSoundNow());
        for (int frame = 0; frame < 500 && clip.GetSoundLoadState() != SoundHandleShared::kLoaded &&
                            clip.GetSoundLoadState() != SoundHandleShared::kFailed;
             ++frame)
        {
            audio.Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(clip.GetSoundLoadState(), SoundHandleShared::kLoaded);
        return clip;
    }

    // The left channel of that many blocks.
    std::vector<float> PullLeft(uint32_t blocks)
    {
        const std::vector<float> stereo = audio.Pull(blocks);
        std::vector<float> left(stereo.size() / 2);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = stereo[2 * i];
        return left;
    }

    PulledAudio audio;
    TempFolder m_Folder;

private:
    const AudioModuleInterface* m_PreviousInterface = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Clips;
};

// The group's parent.
inline FMOD::ChannelGroup* ParentOf(FMOD::ChannelGroup* group)
{
    FMOD::ChannelGroup* parent = nullptr;
    EXPECT_EQ(group->getParentGroup(&parent), FMOD_OK);
    return parent;
}

// Those of the candidate units that run in the group between its own mix and its head, in the
// order they run.
inline std::vector<FMOD::DSP*> UnitsOf(FMOD::ChannelGroup* group, const std::vector<FMOD::DSP*>& candidates)
{
    std::vector<FMOD::DSP*> units;
    FMOD::DSP* head = nullptr;
    if (group == nullptr || group->getDSPHead(&head) != FMOD_OK)
        return units;
    FMOD::DSP* unit = nullptr;
    for (FMOD::DSP* at = head; at->getInput(0, &unit, nullptr) == FMOD_OK && unit != nullptr && units.size() < 32; at = unit)
    {
        // The group's own mix: below it are its channels and child groups.
        char name[64] = {};
        if (unit->getInfo(name, nullptr, nullptr, nullptr, nullptr) == FMOD_OK && std::string(name) == "ChannelGroup")
            break;
        if (std::find(candidates.begin(), candidates.end(), unit) != candidates.end())
            units.insert(units.begin(), unit);
    }
    return units;
}
} // namespace morix::test
