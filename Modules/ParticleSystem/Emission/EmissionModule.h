#pragma once
// The emission module counts the particles of each step: a rate over playback time, a rate
// over the distance the emitter moves, and up to eight bursts at fixed playback times, each
// fired once or repeated. It only counts; the spawning flow makes the particles and spreads
// the rate particles over the step by the emission state's interval and accumulator.
//
// The eight burst slots always exist; the first burstCount emit and are stored, the others
// keep their values (lowering the count and raising it again brings them back).
//
// Settings are written on the main thread once the system's jobs are waited for; the counts run
// in the update job and write only the emission state they are given.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
struct EmissionState;

struct ParticleSystemEmissionBurst
{
    static constexpr const char* kTypeName = "ParticleSystemEmissionBurst";
    static constexpr int kVersion = 2;
    // time, the count's smallest stored form, cycleCount and repeatInterval: what bounds a
    // stored element count by the bytes there are.
    static constexpr size_t kMinimumStoredBytes = 56;

    explicit ParticleSystemEmissionBurst(MemoryLabel label) : countCurve(label) { Reset(); }
    void Reset();
    void CopyFrom(const ParticleSystemEmissionBurst& other);
    // time >= 0, cycleCount >= 0, repeatInterval >= 0.0001, the count's scalars >= 0.
    void Clamp();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float time = 0.0f;
    MinMaxCurve countCurve;
    // 0 repeats without end; n >= 1 fires n times in all.
    int32_t cycleCount = 1;
    float repeatInterval = 0.01f;
};

class EmissionModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "EmissionModule";
    static constexpr int kVersion = 4;
    static constexpr int kMaxBursts = 8;

    explicit EmissionModule(MemoryLabel label);
    void Reset();
    void ResetToDefaults() { Reset(); }
    void CopyFrom(const EmissionModule& other);

    // The slots against the system's duration: time in [0, duration], repeatInterval >= 0.01.
    void CheckConsistency(float duration);
    // The particles of the playback window t0..t1 (wrapped when t0 > t1) of a cycle of the given
    // length: rate particles (in rateCount) plus burst particles. Draws once on every call.
    uint64_t EmitOverTime(EmissionState& state, uint64_t& rateCount, float t0, float t1, float duration) const;
    // The particles for the distance an emitter at the velocity covers in dt; t1 the playback
    // time at the end of the update. No draw while the rate's scalar is 0.
    uint64_t EmitOverDistance(EmissionState& state, const Vector3f& emitterVelocity, float t1, float dt, float duration) const;
    // One firing of a burst at normalised time t.
    static int32_t BurstCount(EmissionState& state, const ParticleSystemEmissionBurst& burst, float t);
    // The largest number of burst particles alive at once over a lifetime: every slot's largest
    // count times the shots that fit in the lifetime.
    uint64_t EstimateBurstPeak(float lifetime) const;

    int32_t GetBurstCount() const { return m_BurstCount; }
    void SetBurstCount(int32_t count);

    // Version 4 with burst elements of version 2; the limits after each field in every kind.
    // The tolerant read upgrades versions 1 to 3 and burst elements of version 1.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static const ModuleAnimatedProperty kAnimatedProperties[46];
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    ParticleSystemEmissionBurst bursts[kMaxBursts];

private:
    template<class TransferFunction>
    void TransferBursts(TransferFunction& transfer);
    template<class TransferFunction>
    void UpgradeOldData(TransferFunction& transfer);

    int32_t m_BurstCount = 0;
};

// The limits of the rates and burst counts on every write path: both scalars at least 0, the
// fast form rebuilt.
void ClampEmissionCountCurve(MinMaxCurve& curve);

// The rate at normalised time tEnd / duration with draw r, negative or NaN as 0, times span.
float EvaluateRateOverSpan(const MinMaxCurve& curve, float duration, float tEnd, float span, float r);
} // namespace morix
