#pragma once
// AudioChorusFilter (class 166, module "Audio"): the engine's chorus unit; dry mix, three wet mixes,
// delay (ms), rate (Hz) and depth, parameters 0 to 6. The feedback (7) is never written.
// Script setters store the field and push (Update).
//
// Threads: main thread only.

#include "Modules/Audio/Public/AudioFilter.h"

namespace morix
{
class AudioChorusFilter : public AudioFilter
{
public:
    explicit AudioChorusFilter(MemoryLabel label);
    ~AudioChorusFilter() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    float GetDryMix() const { return m_DryMix; }
    void SetDryMix(float value)
    {
        m_DryMix = value;
        Update();
    }
    float GetWetMix1() const { return m_WetMix1; }
    void SetWetMix1(float value)
    {
        m_WetMix1 = value;
        Update();
    }
    float GetWetMix2() const { return m_WetMix2; }
    void SetWetMix2(float value)
    {
        m_WetMix2 = value;
        Update();
    }
    float GetWetMix3() const { return m_WetMix3; }
    void SetWetMix3(float value)
    {
        m_WetMix3 = value;
        Update();
    }
    float GetDelay() const { return m_Delay; }
    void SetDelay(float value)
    {
        m_Delay = value;
        Update();
    }
    float GetRate() const { return m_Rate; }
    void SetRate(float value)
    {
        m_Rate = value;
        Update();
    }
    float GetDepth() const { return m_Depth; }
    void SetDepth(float value)
    {
        m_Depth = value;
        Update();
    }

private:
    float m_DryMix = 0.5f;
    float m_WetMix1 = 0.5f;
    float m_WetMix2 = 0.5f;
    float m_WetMix3 = 0.5f;
    float m_Delay = 40.0f;
    float m_Rate = 0.8f;
    float m_Depth = 0.03f;
};

// Main thread, before type indices are assigned.
void RegisterClass_AudioChorusFilter();
} // namespace morix
