/*
 * Holds one distortion level and hands it to the engine's unit through Update. Transfer, Reset and
 * CheckConsistency each run the AudioFilter version first, then treat the level.
 */
#include "Modules/Audio/Public/AudioDistortionFilter.h"

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(AudioDistortionFilter);

AudioDistortionFilter::AudioDistortionFilter(MemoryLabel label) : AudioFilter(label, FMOD_DSP_TYPE_DISTORTION) {}

AudioDistortionFilter::~AudioDistortionFilter() = default;

template<class TransferFunction>
void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    // The base fields come before the level in the serialized order, and the quoted name is part
    // of the data format.
    AudioFilter::Transfer(transfer);
    transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioDistortionFilter);

void AudioDistortionFilter::Reset()
{
    AudioFilter::Reset();
    m_DistortionLevel = 0.5f;
}

void AudioDistortionFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    // Brings a level outside the range back to its nearest end, so 1.7 becomes 1.
    m_DistortionLevel = ClampFilterValue(m_DistortionLevel, 0.0f, 1.0f);
}

void AudioDistortionFilter::Update()
{
    SetDSPParameter(FMOD_DSP_DISTORTION_LEVEL, m_DistortionLevel);
}

void RegisterClass_AudioDistortionFilter()
{
    RegisterClass<AudioDistortionFilter>({.className = "AudioDistortionFilter", .module = "Audio", .classID = 170, .base = &AudioFilter::s_TypeRecord});
}
} // namespace morix
