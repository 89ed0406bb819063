#pragma once
// AudioLowPassFilter (class 169, version 3, module "Audio"): the engine's low-pass unit. The
// filter itself pushes only the resonance (parameter 1); the cutoff (parameter 0) is pushed by
// the owner through SetDSPCutoff, from the curve "lowpassLevelCustomCurve": its x axis is the
// distance to the listener over the owning source's maximum distance, its y axis the cutoff
// normalised as clamp(v, 0, 1) x 21990 + 10 Hz.
//
// A newly constructed filter's curve has no key until Reset or CheckConsistency gives it the
// default one; GetCutoffFrequency then answers the default cutoff rather than read a key.
//
// Threads: main thread only.

#include "Foundation/Math/AnimationCurve.h"
#include "Modules/Audio/Public/AudioFilter.h"

namespace morix
{
class AudioLowPassFilter : public AudioFilter
{
public:
    static constexpr int32_t kVersion = 3;
    // 5000 / 22000: the default key's value.
    static constexpr float kDefaultCutoffValue = 0.22727273f;

    explicit AudioLowPassFilter(MemoryLabel label);
    ~AudioLowPassFilter() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Update() override;

    // Hz from a normalised cutoff value.
    static float CutoffFromValue(float value);
    // clamp(first key, 0, 1) x 21990 + 10.
    float GetCutoffFrequency() const;
    // The curve becomes the one key (0, clamp((hz - 10) / 21990, 0, 1)).
    void SetCutoffFrequency(float hz);
    void SetDSPCutoff(float hz) { SetDSPParameter(0, hz); }
    const AnimationCurve& GetCutoffCurve() const { return m_LowpassLevelCustomCurve; }
    AnimationCurve& GetCutoffCurve() { return m_LowpassLevelCustomCurve; }
    // A heap copy (audio memory label) the caller owns.
    AnimationCurve* CopyCutoffCurve() const;
    // Copies an unequal curve and normalises its times by the last key's; a last key time of 0,
    // below 0 or NaN leaves the times as given.
    void SetCustomCutoffCurve(const AnimationCurve& curve);
    // Times multiplied by factor, slopes divided; the owner's distance scale of old data.
    void ScaleCurveTime(float factor);

    float GetLowpassResonanceQ() const { return m_LowpassResonanceQ; }
    void SetLowpassResonanceQ(float value)
    {
        m_LowpassResonanceQ = value;
        Update();
    }
    bool CurveNeedsDistanceScale() const { return m_CurveNeedsDistanceScale; }

private:
    void SetDefaultKey();

    AnimationCurve m_LowpassLevelCustomCurve;
    float m_LowpassResonanceQ = 1.0f;
    bool m_CurveNeedsDistanceScale = false;
};

// Main thread, before type indices are assigned.
void RegisterClass_AudioLowPassFilter();
} // namespace morix
