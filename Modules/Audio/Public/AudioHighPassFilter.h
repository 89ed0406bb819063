#pragma once
// AudioHighPassFilter (class 165, module "Audio"): the engine's high-pass unit; cutoff in Hz and
// resonance (Q), parameters 0 and 1.
// Script setters store the field and push (Update).
//
// Threads: main thread only.

#include "Modules/Audio/Public/AudioFilter.h"

namespace morix
{
class AudioHighPassFilter : public AudioFilter
{
public:
    explicit AudioHighPassFilter(MemoryLabel label);
    ~AudioHighPassFilter() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    float GetCutoffFrequency() const { return m_CutoffFrequency; }
    void SetCutoffFrequency(float value)
    {
        m_CutoffFrequency = value;
        Update();
    }
    float GetHighpassResonanceQ() const { return m_HighpassResonanceQ; }
    void SetHighpassResonanceQ(float value)
    {
        m_HighpassResonanceQ = value;
        Update();
    }

private:
    float m_CutoffFrequency = 5000.0f;
    float m_HighpassResonanceQ = 1.0f;
};

// Main thread, before type indices are assigned.
void RegisterClass_AudioHighPassFilter();
} // namespace morix
