#pragma once
// The least form of the audio manager the sound layer stands on: the one sound system, made
// and initialised at engine start-up, and the one SoundManager created under "Audio" after it.
// Its frame: the manager's own update (no mixers yet), SoundManager::Update, then the system's
// update. At shutdown every clip's sound is unloaded, the SoundManager destroyed, the system
// closed and released.
//
// Threads: main thread.

#include <cstdint>

#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
class SoundManager;
struct AudioEffectDefinition;

class AudioManager
{
public:
    // Makes the system on the given output. The automatic choice tries the sound device and
    // falls back silently to the null output when none opens. False (and no system) when even
    // that fails.
    bool StartSoundSystem(FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT, int32_t maxChannels = 256);
    void ShutdownSoundSystem();
    void Update();

    FMOD::System* GetFMODSystem() const { return m_System; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    bool IsAudioDisabled() const { return m_System == nullptr; }
    // The registered definition of the selected ambisonic decoder sharing a kind bit with
    // kindFlags; null while no definitions are registered.
    const AudioEffectDefinition* FindAmbisonicDecoderDefinition(int32_t kindFlags) const;

private:
    FMOD::System* m_System = nullptr;
    SoundManager* m_SoundManager = nullptr;
};

AudioManager& GetAudioManager();
} // namespace morix
