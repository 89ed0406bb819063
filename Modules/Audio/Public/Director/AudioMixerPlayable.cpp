/*
 * Keeps one mixer unit and moves it between channel groups, setting its weight through a cached
 * output connection. Rewiring makes that connection stale, so after an attach UpdateDSPConnection
 * has to run before SetAttenuation can take effect. Detaching keeps the unit for reuse, while
 * closing the sound system and destruction both give it back through ReleaseDSP.
 */
#include "Modules/Audio/Public/Director/AudioMixerPlayable.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
namespace
{
constexpr const char kAudioMixerPlayableReportFile[] = "Modules/Audio/Public/Director/AudioMixerPlayable";

#define MORIX_AUDIO_MIXER_CALL(handle, call, text)                                                                                         \
    do                                                                                                                                     \
    {                                                                                                                                      \
        const FMOD_RESULT result_ = (handle) != nullptr ? (handle)->call : FMOD_ERR_INVALID_HANDLE;                                        \
        if (result_ != FMOD_OK)                                                                                                            \
            LogAudioPlayableCallError(kAudioMixerPlayableReportFile, result_, __LINE__, text);                                                               \
    } while (false)
} // namespace

void AudioMixerPlayable::AttachToChannelGroup(FMOD::System* system)
{
    if (m_DSP == nullptr)
    {
        MORIX_AUDIO_MIXER_CALL(system, createDSPByType(FMOD_DSP_TYPE_MIXER, &m_DSP), "fmodSystem->createDSPByType(FMOD_DSP_TYPE_MIXER, &m_DSP)");
        // Listed only when a unit was really made, so a failed creation is tried again at the next
        // attach.
        if (m_DSP != nullptr)
            ListWithSoundSystem();
    }
    // A unit kept from an earlier attach may still sit in another group, so it leaves that one
    // before it is added here.
    MORIX_AUDIO_MIXER_CALL(m_DSP, remove(), "m_DSP->remove()");
    MORIX_AUDIO_MIXER_CALL(m_ChannelGroup, addDSP(m_DSP, nullptr), "m_ChannelGroup->addDSP(m_DSP, 0)");
}

void AudioMixerPlayable::UpdateDSPConnection(FMOD::System*)
{
    // Cleared first so that a failed lookup leaves null and not the connection of an earlier
    // wiring.
    m_DSPConnection = nullptr;
    MORIX_AUDIO_MIXER_CALL(m_DSP, getOutput(0, nullptr, &m_DSPConnection), "m_DSP->getOutput(0, 0, &m_DSPConnection)");
}

void AudioMixerPlayable::InvalidateDSPConnection(FMOD::System*) { m_DSPConnection = nullptr; }

void AudioMixerPlayable::DetachFromChannelGroup(FMOD::System*)
{
    if (m_DSP != nullptr)
        MORIX_AUDIO_MIXER_CALL(m_DSP, remove(), "m_DSP->remove()");
    m_DSPConnection = nullptr;
}

void AudioMixerPlayable::SetAttenuation(float attenuation)
{
    MORIX_AUDIO_MIXER_CALL(m_DSPConnection, setMix(attenuation), "m_DSPConnection->setMix(attenuation)");
}

void AudioMixerPlayable::ReleaseDSP()
{
    if (m_DSP == nullptr || GetAudioManager().GetFMODSystem() == nullptr)
        return;
    // Taken out of the network before it is released, so no group still refers to it.
    MORIX_AUDIO_MIXER_CALL(m_DSP, remove(), "m_DSP->remove()");
    MORIX_AUDIO_MIXER_CALL(m_DSP, release(), "m_DSP->release()");
    m_DSP = nullptr;
    m_DSPConnection = nullptr;
}

void AudioMixerPlayable::ReleaseUnitBeforeClose()
{
    // The unit goes before the base releases the channel group it may sit in.
    ReleaseDSP();
    AudioPlayable::ReleaseUnitBeforeClose();
}

void AudioMixerPlayable::OnDestroy()
{
    ReleaseDSP();
    AudioPlayable::OnDestroy();
}
} // namespace morix
#undef MORIX_AUDIO_MIXER_CALL
