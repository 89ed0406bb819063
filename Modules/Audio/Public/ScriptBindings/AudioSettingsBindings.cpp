// The internal calls of MorixEngine.AudioSettings: the configuration read and set (a set starts
// the sound system again), the driver's and the settings' speaker modes, the output's rate and
// buffer, the plug-in names and the deprecated setters, which warn on every call and reset the
// system with one field changed.
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"

namespace morix::audio_bindings
{
namespace
{
// The configuration with one field changed, handed to a reset; the failure warning when it fails.
template<class Change>
void ResetWithChangedConfiguration(Change change, const char* failure)
{
    AudioManager& manager = GetAudioManager();
    // A copy, so the change below touches no state of the manager until SetConfiguration is given
    // the result.
    AudioConfiguration configuration = manager.GetConfiguration();
    // Fields the callback leaves alone keep their current values, which is how one setter avoids
    // disturbing the others' settings.
    change(configuration);
    if (!manager.SetConfiguration(configuration))
        MORIX_LOG_WARNING("%s", failure);
}
} // namespace

int32_t AudioSettings_get_driverCapabilities() { return GetAudioManager().GetDriverCapsSpeakerMode(); }
// Comes from the stored settings and not from the FMOD system, so it needs no test for a null
// system, unlike the sample rate below.
int32_t AudioSettings_get_speakerMode() { return GetAudioManager().GetSettings().speakerMode; }
// A constant answer; the audio manager is not asked.
int32_t AudioSettings_get_profilerCaptureFlags() { return 0; }
bool AudioSettings_get_morixAudioDisabled() { return GetAudioManager().GetSettings().disableAudio; }
double AudioSettings_get_dspTime() { return GetAudioManager().GetDSPTime(); }

void AudioSettings_INTERNAL_CALL_GetConfiguration(AudioConfiguration* configuration)
{
    // With a null pointer nothing is read or written.
    if (configuration != nullptr)
        *configuration = GetAudioManager().GetConfiguration();
}

bool AudioSettings_INTERNAL_CALL_Reset(const AudioConfiguration* configuration)
{
    // The && keeps a null configuration from being dereferenced: it answers false and no reset is
    // tried. Otherwise the result is the manager's own success flag.
    return configuration != nullptr && GetAudioManager().SetConfiguration(*configuration);
}

MonoString* AudioSettings_GetSpatializerPluginName() { return NewManagedString(GetAudioManager().GetSpatializerPluginName()); }

MonoString* AudioSettings_GetAmbisonicDecoderPluginName()
{
    return NewManagedString(GetAudioManager().GetAmbisonicDecoderPluginName(kAudioEffectAmbisonicDecoder));
}

int32_t AudioSettings_get_outputSampleRate()
{
    AudioManager& manager = GetAudioManager();
    FMOD::System* system = manager.GetFMODSystem();
    // Having no system gives 0 in every case, but the error is logged only when the settings
    // disable audio; a system missing for another reason stays silent.
    if (system == nullptr)
    {
        if (manager.GetSettings().disableAudio)
            MORIX_LOG_ERROR("Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check the audio project "
                            "settings.");
        return 0;
    }
    // Starts at 0, the same answer as for no system, in case the query leaves it unwritten.
    int32_t rate = 0;
    system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr);
    return rate;
}

void AudioSettings_GetDSPBufferSize(int32_t* bufferLength, int32_t* numBuffers)
{
    AudioManager& manager = GetAudioManager();
    FMOD::System* system = manager.GetFMODSystem();
    // Returns before either int is touched, so without a system the caller keeps the values it put
    // there.
    if (system == nullptr)
    {
        if (manager.GetSettings().disableAudio)
            MORIX_LOG_ERROR("Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. Please check the audio project "
                            "settings.");
        return;
    }
    // The engine writes straight into the caller's two ints, and only when it succeeds.
    if (const FMOD_RESULT result = system->getDSPBufferSize(reinterpret_cast<uint32_t*>(bufferLength), numBuffers); result != FMOD_OK)
        MORIX_LOG_ERROR("%s(%d) : Error executing %s (%s)", MORIX_SOURCE_FILE, __LINE__,
                        "system->getDSPBufferSize((unsigned int*)bufferLength, numBuffers)", FMOD_ErrorString(result));
}

void AudioSettings_set_speakerMode(int32_t mode)
{
    // Logged before the reset is tried, so a failed set leaves two warnings, this one and then the
    // failure text.
    MORIX_LOG_WARNING("Setting AudioSettings.speakerMode is deprecated and has been replaced by audio project settings and the "
                      "AudioSettings.GetConfiguration/AudioSettings.Reset API.");
    // Setting a mode keeps the current sample rate and buffer size, but still goes through a full
    // reset and not a light change of one value.
    ResetWithChangedConfiguration([mode](AudioConfiguration& configuration) { configuration.speakerMode = mode; },
                                  "Setting AudioSettings.speakerMode failed");
}

void AudioSettings_set_outputSampleRate(int32_t rate)
{
    MORIX_LOG_WARNING("Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio project settings and the "
                      "AudioSettings.GetConfiguration/AudioSettings.Reset API.");
    // Setting 48000 copies the current configuration, replaces sampleRate with 48000 and submits
    // the whole of it; the speaker mode stays as it was.
    ResetWithChangedConfiguration([rate](AudioConfiguration& configuration) { configuration.sampleRate = rate; },
                                  "Setting AudioSettings.outputSampleRate failed");
}

// Only the first argument is used. SetDSPBufferSize(512, 4) puts 512 into dspBufferSize, and the 4
// has no effect on the configuration.
void AudioSettings_SetDSPBufferSize(int32_t bufferLength, int32_t)
{
    MORIX_LOG_WARNING("SetDSPBufferSize is deprecated and has been replaced by audio project settings and the "
                      "AudioSettings.GetConfiguration/AudioSettings.Reset API.");
    // The lambda captures by value and runs inside the helper, before the reset.
    ResetWithChangedConfiguration([bufferLength](AudioConfiguration& configuration) { configuration.dspBufferSize = bufferLength; },
                                  "SetDSPBufferSize failed");
}
} // namespace morix::audio_bindings
