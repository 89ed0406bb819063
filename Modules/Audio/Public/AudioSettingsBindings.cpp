/*
 * Connects four managed AudioSettings calls to the audio manager. Small static functions forward
 * to GetAudioManager, one macro list pairs them with their managed names, and
 * RegisterAudioSettingsBindings hands the resulting tables to the runtime.
 */
#include "Modules/Audio/Public/AudioSettingsBindings.h"

#include <cstdint>

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Modules/Audio/Public/AudioManager.h"

namespace morix
{
namespace
{
// The structure comes back through the pointer; with a null pointer nothing is written.
void AudioSettings_GetConfiguration_Injected(AudioConfiguration* configuration)
{
    if (configuration != nullptr)
        *configuration = GetAudioManager().GetConfiguration();
}

// Null answers false before the manager is touched; otherwise the manager's own result is
// returned.
bool AudioSettings_SetConfiguration_Injected(const AudioConfiguration* configuration)
{
    return configuration != nullptr && GetAudioManager().SetConfiguration(*configuration);
}

int32_t AudioSettings_get_outputSampleRate() { return GetAudioManager().GetOutputSampleRate(); }
double AudioSettings_get_dspTime() { return GetAudioManager().GetDSPTime(); }

// One row per call: managed class, managed method, native function. Names and functions come from
// the same rows, so a new call is added here once and the two tables cannot drift apart.
#define MORIX_AUDIO_SETTINGS_CALLS(CALL)                                                                                                   \
    CALL("AudioSettings", GetConfiguration_Injected, AudioSettings_GetConfiguration_Injected)                                             \
    CALL("AudioSettings", SetConfiguration_Injected, AudioSettings_SetConfiguration_Injected)                                             \
    CALL("AudioSettings", get_outputSampleRate, AudioSettings_get_outputSampleRate)                                                       \
    CALL("AudioSettings", get_dspTime, AudioSettings_get_dspTime)
MORIX_DEFINE_BINDING_TABLES(kAudioSettings, MORIX_AUDIO_SETTINGS_CALLS)
} // namespace

void RegisterAudioSettingsBindings() { RegisterInternalCallTable(kAudioSettingsNames, kAudioSettingsFunctions); }
} // namespace morix
