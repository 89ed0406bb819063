/*
 * Keeps cutoff and resonance as serialized fields and copies both to the unit each time Update
 * runs.
 */
#include "Modules/Audio/Public/AudioHighPassFilter.h"

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(AudioHighPassFilter);

AudioHighPassFilter::AudioHighPassFilter(MemoryLabel label) : AudioFilter(label, FMOD_DSP_TYPE_HIGHPASS) {}

AudioHighPassFilter::~AudioHighPassFilter() = default;

template<class TransferFunction>
void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    AudioFilter::Transfer(transfer);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioHighPassFilter);

void AudioHighPassFilter::Reset()
{
    // Only the fields are set below; a live unit keeps its old values until Update next runs.
    AudioFilter::Reset();
    m_CutoffFrequency = 5000.0f;
    m_HighpassResonanceQ = 1.0f;
}

void AudioHighPassFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    // A cutoff of 5 becomes 10 and one of 30000 becomes 22000; a resonance of 0.5 becomes 1.
    m_CutoffFrequency = ClampFilterValue(m_CutoffFrequency, 10.0f, 22000.0f);
    m_HighpassResonanceQ = ClampFilterValue(m_HighpassResonanceQ, 1.0f, 10.0f);
}

void AudioHighPassFilter::Update()
{
    // Without a unit both pushes are dropped, but the fields keep the values for the push at
    // activation.
    SetDSPParameter(FMOD_DSP_HIGHPASS_CUTOFF, m_CutoffFrequency);
    SetDSPParameter(FMOD_DSP_HIGHPASS_RESONANCE, m_HighpassResonanceQ);
}

void RegisterClass_AudioHighPassFilter()
{
    RegisterClass<AudioHighPassFilter>({.className = "AudioHighPassFilter", .module = "Audio", .classID = 165, .base = &AudioFilter::s_TypeRecord});
}
} // namespace morix
