#pragma once
// The sound system of one audio row. AudioManager::StartSoundSystem keeps a system that runs
// already, whatever output and channel count it is asked for, so a row that found the system an
// earlier row left would run on too few channels (its sources virtual, its one-shots refused).
// Each row starts the system it names when it first asks, and the system is shut down when the
// row ends (BenchmarkRowScope.h), after the row's fixtures made after it have gone. Main thread.

#include <cstdint>

#include "Modules/Audio/Public/AudioManager.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace morix::bench
{
// False when the system could not be started.
inline bool UseSoundSystemForRow(FMOD_OUTPUTTYPE output, int32_t maxChannels)
{
    static bool startedForRow = false;
    AudioManager& audio = GetAudioManager();
    if (startedForRow)
        return audio.GetFMODSystem() != nullptr;
    // A system nobody asked for in this row is not the one the row names.
    audio.ShutdownSoundSystem();
    startedForRow = true;
    AtRowEnd([] {
        GetAudioManager().ShutdownSoundSystem();
        startedForRow = false;
    });
    return audio.StartSoundSystem(output, maxChannels);
}
} // namespace morix::bench
