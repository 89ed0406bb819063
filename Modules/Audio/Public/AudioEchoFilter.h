#pragma once
// AudioEchoFilter (class 168, module "Audio"): the engine's echo unit; delay (ms), decay ratio,
// dry mix and wet mix, parameters 0, 1, 3 and 4 in that order (2, the channel count, is never
// written). The wet mix is serialized before the dry mix although the dry mix comes first in
// memory. The delay is stored unsigned and clamped as a signed number: a stored value above
// 2147483647 reads as negative and becomes the minimum.
//
// Threads: main thread only.

#include <cstdint>

#include "Modules/Audio/Public/AudioFilter.h"

namespace morix
{
class AudioEchoFilter : public AudioFilter
{
public:
    explicit AudioEchoFilter(MemoryLabel label);
    ~AudioEchoFilter() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    uint32_t GetDelay() const { return m_Delay; }
    void SetDelay(uint32_t value)
    {
        m_Delay = value;
        Update();
    }
    float GetDecayRatio() const { return m_DecayRatio; }
    void SetDecayRatio(float value)
    {
        m_DecayRatio = value;
        Update();
    }
    float GetDryMix() const { return m_DryMix; }
    void SetDryMix(float value)
    {
        m_DryMix = value;
        Update();
    }
    float GetWetMix() const { return m_WetMix; }
    void SetWetMix(float value)
    {
        m_WetMix = value;
        Update();
    }

private:
    uint32_t m_Delay = 500;
    float m_DecayRatio = 0.5f;
    float m_DryMix = 1.0f;
    float m_WetMix = 1.0f;
};

// Main thread, before type indices are assigned.
void RegisterClass_AudioEchoFilter();
} // namespace morix
