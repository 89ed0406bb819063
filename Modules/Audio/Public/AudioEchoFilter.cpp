/*
 * Keeps the four echo settings and copies them to the engine's unit as floats. Update pushes all
 * of them at once, so changing a single setting through its setter rewrites the whole set.
 */
#include "Modules/Audio/Public/AudioEchoFilter.h"

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(AudioEchoFilter);

AudioEchoFilter::AudioEchoFilter(MemoryLabel label) : AudioFilter(label, FMOD_DSP_TYPE_ECHO) {}

AudioEchoFilter::~AudioEchoFilter() = default;

template<class TransferFunction>
void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    AudioFilter::Transfer(transfer);
    // These names and their order are the serialized layout; changing either affects data already
    // saved.
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_DecayRatio, "m_DecayRatio");
    transfer.Transfer(m_WetMix, "m_WetMix");
    transfer.Transfer(m_DryMix, "m_DryMix");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioEchoFilter);

void AudioEchoFilter::Reset()
{
    AudioFilter::Reset();
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_DryMix = 1.0f;
    m_WetMix = 1.0f;
}

void AudioEchoFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    // A stored 3000000000 reads here as -1294967296 and becomes 10, while 6000 becomes 5000.
    const int32_t delay = static_cast<int32_t>(m_Delay);
    if (delay < 10)
        m_Delay = 10;
    else if (delay > 5000)
        m_Delay = 5000;
    m_DecayRatio = ClampFilterValue(m_DecayRatio, 0.0f, 1.0f);
    m_WetMix = ClampFilterValue(m_WetMix, 0.0f, 1.0f);
    m_DryMix = ClampFilterValue(m_DryMix, 0.0f, 1.0f);
}

void AudioEchoFilter::Update()
{
    // The parameter call takes floats; whole delays up to the 5000 limit convert exactly.
    SetDSPParameter(FMOD_DSP_ECHO_DELAY, static_cast<float>(m_Delay));
    SetDSPParameter(FMOD_DSP_ECHO_DECAYRATIO, m_DecayRatio);
    SetDSPParameter(FMOD_DSP_ECHO_DRYMIX, m_DryMix);
    SetDSPParameter(FMOD_DSP_ECHO_WETMIX, m_WetMix);
}

void RegisterClass_AudioEchoFilter()
{
    RegisterClass<AudioEchoFilter>({.className = "AudioEchoFilter", .module = "Audio", .classID = 168, .base = &AudioFilter::s_TypeRecord});
}
} // namespace morix
