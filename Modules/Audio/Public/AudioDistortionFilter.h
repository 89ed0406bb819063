#pragma once
// AudioDistortionFilter (class 170, module "Audio"): the engine's distortion unit; its level,
// parameter 0.
// Script setters store the field and push (Update).
//
// Threads: main thread only.

#include "Modules/Audio/Public/AudioFilter.h"

namespace morix
{
class AudioDistortionFilter : public AudioFilter
{
public:
    explicit AudioDistortionFilter(MemoryLabel label);
    ~AudioDistortionFilter() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    float GetDistortionLevel() const { return m_DistortionLevel; }
    void SetDistortionLevel(float value)
    {
        m_DistortionLevel = value;
        Update();
    }

private:
    float m_DistortionLevel = 0.5f;
};

// Main thread, before type indices are assigned.
void RegisterClass_AudioDistortionFilter();
} // namespace morix
