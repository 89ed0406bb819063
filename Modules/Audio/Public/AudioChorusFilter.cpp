/*
 * Holds the settings of an FMOD chorus unit and carries them from serialised data to the unit.
 * Reset restores the defaults, Transfer moves the stored values, CheckConsistency brings them into
 * range and Update pushes them. Clamping belongs to CheckConsistency; Update sends the fields as
 * they stand.
 */
#include "Modules/Audio/Public/AudioChorusFilter.h"

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(AudioChorusFilter);

AudioChorusFilter::AudioChorusFilter(MemoryLabel label) : AudioFilter(label, FMOD_DSP_TYPE_CHORUS) {}

AudioChorusFilter::~AudioChorusFilter() = default;

template<class TransferFunction>
void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    AudioFilter::Transfer(transfer);
    // The strings name the values in the serialised data, so they must stay even if a member is
    // renamed.
    transfer.Transfer(m_DryMix, "m_DryMix");
    transfer.Transfer(m_WetMix1, "m_WetMix1");
    transfer.Transfer(m_WetMix2, "m_WetMix2");
    transfer.Transfer(m_WetMix3, "m_WetMix3");
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_Rate, "m_Rate");
    transfer.Transfer(m_Depth, "m_Depth");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioChorusFilter);

void AudioChorusFilter::Reset()
{
    AudioFilter::Reset();
    // The same defaults stand in the header's member initialisers; change both together.
    m_DryMix = 0.5f;
    m_WetMix1 = 0.5f;
    m_WetMix2 = 0.5f;
    m_WetMix3 = 0.5f;
    m_Delay = 40.0f;
    m_Rate = 0.8f;
    m_Depth = 0.03f;
}

void AudioChorusFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    m_DryMix = ClampFilterValue(m_DryMix, 0.0f, 1.0f);
    m_WetMix1 = ClampFilterValue(m_WetMix1, 0.0f, 1.0f);
    m_WetMix2 = ClampFilterValue(m_WetMix2, 0.0f, 1.0f);
    m_WetMix3 = ClampFilterValue(m_WetMix3, 0.0f, 1.0f);
    // The lower bound is 0.1 and not 0: a loaded 0 becomes 0.1, and 250 becomes 100.
    m_Delay = ClampFilterValue(m_Delay, 0.1f, 100.0f);
    m_Rate = ClampFilterValue(m_Rate, 0.0f, 20.0f);
    m_Depth = ClampFilterValue(m_Depth, 0.0f, 1.0f);
}

void AudioChorusFilter::Update()
{
    // Everything is sent each time, so a setter that changes one field also resends the other six.
    SetDSPParameter(FMOD_DSP_CHORUS_DRYMIX, m_DryMix);
    SetDSPParameter(FMOD_DSP_CHORUS_WETMIX1, m_WetMix1);
    SetDSPParameter(FMOD_DSP_CHORUS_WETMIX2, m_WetMix2);
    SetDSPParameter(FMOD_DSP_CHORUS_WETMIX3, m_WetMix3);
    SetDSPParameter(FMOD_DSP_CHORUS_DELAY, m_Delay);
    SetDSPParameter(FMOD_DSP_CHORUS_RATE, m_Rate);
    SetDSPParameter(FMOD_DSP_CHORUS_DEPTH, m_Depth);
}

void RegisterClass_AudioChorusFilter()
{
    RegisterClass<AudioChorusFilter>({.className = "AudioChorusFilter", .module = "Audio", .classID = 166, .base = &AudioFilter::s_TypeRecord});
}
} // namespace morix
