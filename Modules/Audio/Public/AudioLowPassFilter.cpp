/*
 * Stores a resonance and a curve of cutoff over relative distance, and converts between hertz and
 * the curve's normalised values. Loading may mark a curve as old data, and AwakeFromLoad then
 * scales its times by the maximum distance of the AudioSource on the same game object, so the
 * transfer has to run first. The cutoff setters replace the keys, while Update pushes the
 * resonance alone to the DSP unit.
 */
#include "Modules/Audio/Public/AudioLowPassFilter.h"

#include <cmath>
#include <type_traits>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(AudioLowPassFilter);

namespace
{
bool SameKey(const Keyframe& a, const Keyframe& b)
{
    // Plain float comparison: a NaN makes the keys unequal.
    return a.time == b.time && a.value == b.value && a.inSlope == b.inSlope && a.outSlope == b.outSlope;
}

bool SameCurve(const AnimationCurve& a, const AnimationCurve& b)
{
    // The key counts are compared before any key is read, so the loop below can use one index for
    // both curves.
    if (a.GetKeyCount() != b.GetKeyCount() || a.GetPreInfinity() != b.GetPreInfinity() || a.GetPostInfinity() != b.GetPostInfinity() ||
        a.GetRotationOrder() != b.GetRotationOrder())
        return false;
    for (int i = 0; i < a.GetKeyCount(); ++i)
        if (!SameKey(a.GetKey(i), b.GetKey(i)))
            return false;
    return true;
}
} // namespace

AudioLowPassFilter::AudioLowPassFilter(MemoryLabel label) : AudioFilter(label, FMOD_DSP_TYPE_LOWPASS), m_LowpassLevelCustomCurve(kMemAudio) {}

AudioLowPassFilter::~AudioLowPassFilter() = default;

template<class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    AudioFilter::Transfer(transfer);
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    transfer.Transfer(m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
    // The version test is compiled only into the reader that works from a stored type tree. Data
    // of version 1 or 2 raises the flag, and version 3 leaves it as it was.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsStoredVersionAtMost(2))
            m_CurveNeedsDistanceScale = true;
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioLowPassFilter);

void AudioLowPassFilter::SetDefaultKey()
{
    // The default value comes out as 0.22727273 x 21990 + 10, about 5007.7 Hz.
    const Keyframe key(0.0f, kDefaultCutoffValue);
    m_LowpassLevelCustomCurve.Assign(&key, &key + 1);
    m_LowpassLevelCustomCurve.InvalidateCache();
}

void AudioLowPassFilter::Reset()
{
    AudioFilter::Reset();
    m_LowpassResonanceQ = 1.0f;
    m_CurveNeedsDistanceScale = false;
    SetDefaultKey();
}

void AudioLowPassFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    m_LowpassResonanceQ = ClampFilterValue(m_LowpassResonanceQ, 1.0f, 10.0f);
    // After this check the curve has at least one key, so reading key 0 is valid.
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
        SetDefaultKey();
}

void AudioLowPassFilter::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    AudioFilter::AwakeFromLoad(awakeMode);
    // Curves of old data run over distance itself: the source's maximum distance brings them to
    // its 0..1 range. The flag stays, so every later awake scales again. A maximum distance of 0
    // (or not a number) has no range to scale to and leaves the curve as it is.
    if (!m_CurveNeedsDistanceScale)
        return;
    const GameObject* gameObject = GetGameObjectPtr();
    const AudioSource* source = gameObject != nullptr ? gameObject->QueryComponent<AudioSource>() : nullptr;
    // With a maximum distance of 500, a key at distance 250 moves to 0.5.
    if (source != nullptr && source->GetMaxDistance() > 0.0f)
        ScaleCurveTime(1.0f / source->GetMaxDistance());
}

void AudioLowPassFilter::Update() { SetDSPParameter(FMOD_DSP_LOWPASS_RESONANCE, m_LowpassResonanceQ); }

// Clamping before scaling bounds the result: 0 gives 10 Hz, 0.5 gives 11005 Hz and 1 gives 22000
// Hz.
float AudioLowPassFilter::CutoffFromValue(float value) { return ClampFilterValue(value, 0.0f, 1.0f) * 21990.0f + 10.0f; }

float AudioLowPassFilter::GetCutoffFrequency() const
{
    // The first key alone is read, so for a curve of several keys this is the cutoff at its start
    // and not at the listener's present distance.
    const float value = m_LowpassLevelCustomCurve.GetKeyCount() > 0 ? m_LowpassLevelCustomCurve.GetKey(0).value : kDefaultCutoffValue;
    return CutoffFromValue(value);
}

void AudioLowPassFilter::SetCutoffFrequency(float hz)
{
    // Inverse of CutoffFromValue: 5000 Hz is stored as 4990 / 21990, about 0.2269, and reads back
    // as 5000 Hz. Requests outside 10 to 22000 Hz end at the nearer limit.
    const Keyframe key(0.0f, ClampFilterValue((hz - 10.0f) / 21990.0f, 0.0f, 1.0f));
    m_LowpassLevelCustomCurve.Assign(&key, &key + 1);
    m_LowpassLevelCustomCurve.InvalidateCache();
}

AnimationCurve* AudioLowPassFilter::CopyCutoffCurve() const
{
    AnimationCurve* copy = MORIX_NEW(AnimationCurve, kMemAudio, m_LowpassLevelCustomCurve);
    copy->InvalidateCache();
    return copy;
}

void AudioLowPassFilter::SetCustomCutoffCurve(const AnimationCurve& curve)
{
    // The comparison is with the stored curve, whose times are already normalised. Passing keys at
    // 0 and 10 twice therefore copies and normalises them twice, with the same result.
    if (SameCurve(curve, m_LowpassLevelCustomCurve))
        return;
    m_LowpassLevelCustomCurve = curve;
    const int count = m_LowpassLevelCustomCurve.GetKeyCount();
    // The last key's time is the span: keys at 0, 5 and 10 become 0, 0.5 and 1.
    const float last = count > 0 ? m_LowpassLevelCustomCurve.GetKey(count - 1).time : 0.0f;
    // A last key at or before 0 (or NaN) has no span to normalise by.
    if (last > 0.0f)
        m_LowpassLevelCustomCurve.ScaleTime(1.0f / last);
    m_LowpassLevelCustomCurve.InvalidateCache();
}

void AudioLowPassFilter::ScaleCurveTime(float factor) { m_LowpassLevelCustomCurve.ScaleTime(factor); }

void RegisterClass_AudioLowPassFilter()
{
    RegisterClass<AudioLowPassFilter>(
        {.className = "AudioLowPassFilter", .module = "Audio", .classID = 169, .base = &AudioFilter::s_TypeRecord});
}
} // namespace morix
