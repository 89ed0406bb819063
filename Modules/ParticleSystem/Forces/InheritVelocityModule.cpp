/*
 * Gives particles a share of the emitter's velocity in one of two places. ApplyAtBirth adds the
 * finished product to the new particles' own velocity when the share cannot change with age, and
 * otherwise only records the emitter's velocity for them. Update multiplies that record, or the
 * current emitter velocity in the other mode, by the share at the present age and adds it to the
 * module velocity. Both must use the same IsConstantShare test, or a particle would get the
 * velocity twice or not at all. Loading and SetAnimatedProperty clamp the curve's scalars.
 */
#include "Modules/ParticleSystem/Forces/InheritVelocityModule.h"

#include <algorithm>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"
#include "Modules/ParticleSystem/Particles/ParticleUpdateRecord.h"

namespace morix
{
namespace
{
// The share evaluator of one call: the curve's kernel, with the particle's draw.
template<class Kernel>
void WithShareEvaluator(const MinMaxCurve& curve, Kernel&& kernel)
{
    WithCurveEvaluator(curve, kernel);
}

// Age and draw are worked out only for evaluators that use them; others get zeros. The draw comes
// from the particle's seed and a fixed constant, so the same seed gives the same value at birth
// and in later steps.
template<class Evaluator>
Float4 ShareOf(const Evaluator& evaluate, const float* ages, const uint32_t* seeds)
{
    const Float4 t = Evaluator::kUsesTime ? ParticleAge4(ages) : Splat4(0.0f);
    const Float4 r = Evaluator::kUsesRandom && evaluate.NeedsRandom() ? DrawParticleRandomFirst4(seeds, InheritVelocityModule::kShareRandomConstant)
                                                                       : Splat4(0.0f);
    return evaluate(t, r);
}

// A range of two scalars counts as constant too: the draw depends on the seed and not on the age,
// so the particle's share stays the same and can be applied once.
bool IsConstantShare(const MinMaxCurve& curve)
{
    const MinMaxCurveState state = curve.GetEffectiveState();
    return state == kMinMaxCurveScalar || state == kMinMaxCurveScalarRange;
}
} // namespace

InheritVelocityModule::InheritVelocityModule(MemoryLabel label) : ParticleSystemModule(false), m_Curve(label) { Reset(); }

void InheritVelocityModule::Reset()
{
    enabled = false;
    m_Mode = kInitial;
    m_Curve.Reset(kMinMaxCurveScalar, 0.0f);
}

void InheritVelocityModule::CopyFrom(const InheritVelocityModule& other)
{
    enabled = other.enabled;
    m_Mode = other.m_Mode;
    m_Curve.CopyFrom(other.m_Curve);
}

void InheritVelocityModule::ApplyConsistencyRule()
{
    // Clamps to the two known modes: 7 becomes kCurrent and -3 becomes kInitial.
    m_Mode = std::min<int32_t>(kCurrent, std::max<int32_t>(kInitial, m_Mode));
    // min(hi, max(lo, v)) in this order also turns a NaN into the lower limit.
    m_Curve.scalar = std::min(kCurveLimit, std::max(-kCurveLimit, m_Curve.scalar));
    m_Curve.UpdatePolynomialReady();
    m_Curve.minScalar = std::min(kCurveLimit, std::max(-kCurveLimit, m_Curve.minScalar));
}

template<class TransferFunction>
void InheritVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Curve, "m_Curve");
    // Runs after the fields are transferred, so out-of-range values that were read in are clamped
    // before the curve is evaluated.
    ApplyConsistencyRule();
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(InheritVelocityModule);

Float4 InheritVelocityModule::EvaluateShare(const float* agePercent, const uint32_t* seeds) const
{
    Float4 share = Splat4(0.0f);
    WithShareEvaluator(m_Curve, [&](const auto& evaluate) { share = ShareOf(evaluate, agePercent, seeds); });
    return share;
}

void InheritVelocityModule::ApplyAtBirth(ParticleStore& store, size_t first, size_t end, const Vector3f& emitterVelocity) const
{
    if (m_Mode != kInitial || first >= end)
        return;
    if (IsConstantShare(m_Curve))
    {
        float* velocity[3] = {store.Floats(kParticleVelocityX), store.Floats(kParticleVelocityY), store.Floats(kParticleVelocityZ)};
        const float* ages = store.Floats(kParticleAgePercent);
        const uint32_t* seeds = store.Words(kParticleRandomSeed);
        WithShareEvaluator(m_Curve, [&](const auto& evaluate) {
            // Starts at the group of four that holds first. With first = 6 and end = 9 the loop
            // visits 4 and 8, and the lane test writes back 6, 7 and 8 only; without it particles
            // 4 and 5, born earlier, would gain the velocity again.
            for (size_t i = first & ~size_t(3); i < end; i += 4)
            {
                const Float4 share = ShareOf(evaluate, ages + i, seeds + i);
                for (int axis = 0; axis < 3; ++axis)
                {
                    // Only the new particles of the group change.
                    alignas(16) float lanes[4];
                    Store4(lanes, Load4(velocity[axis] + i) + share * emitterVelocity[axis]);
                    for (size_t lane = 0; lane < 4; ++lane)
                        if (i + lane >= first && i + lane < end)
                            velocity[axis][i + lane] = lanes[lane];
                }
            }
        });
        return;
    }
    // A share that changes with age cannot be settled now, so the emitter's velocity is kept
    // unscaled. Without the array nothing is stored, and Update returns on the same null test.
    float* birth[3] = {store.Floats(kParticleInheritedVelocityX), store.Floats(kParticleInheritedVelocityY), store.Floats(kParticleInheritedVelocityZ)};
    if (birth[0] == nullptr)
        return;
    for (size_t i = first; i < end; ++i)
        for (int axis = 0; axis < 3; ++axis)
            birth[axis][i] = emitterVelocity[axis];
}

void InheritVelocityModule::Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, size_t end,
                                   const ParticleStepLengths&) const
{
    if (update.settings->moveWithTransform != kParticleSimulationWorld || first >= end)
        return;
    // Mode 0 with a constant share: the birth part did everything.
    if (m_Mode == kInitial && IsConstantShare(m_Curve))
        return;
    float* moduleVelocity[3] = {store.Floats(kParticleModuleVelocityX), store.Floats(kParticleModuleVelocityY),
                                store.Floats(kParticleModuleVelocityZ)};
    const float* birth[3] = {store.Floats(kParticleInheritedVelocityX), store.Floats(kParticleInheritedVelocityY),
                             store.Floats(kParticleInheritedVelocityZ)};
    if (m_Mode == kInitial && birth[0] == nullptr)
        return;
    const Vector3f current = update.state->emitterVelocity;
    const float* ages = store.Floats(kParticleAgePercent);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    WithShareEvaluator(m_Curve, [&](const auto& evaluate) {
        // The groups start at first without rounding down and the last may reach past end, so the
        // arrays need storage for whole groups.
        for (size_t i = first; i < end; i += 4)
        {
            const Float4 share = ShareOf(evaluate, ages + i, seeds + i);
            for (int axis = 0; axis < 3; ++axis)
            {
                // In kCurrent mode the birth arrays are not read, so they may be null there.
                const Float4 v = m_Mode == kCurrent ? Splat4(current[axis]) : Load4(birth[axis] + i);
                Store4(moduleVelocity[axis] + i, Load4(moduleVelocity[axis] + i) + share * v);
            }
        }
    });
}

float InheritVelocityModule::GetAnimatedProperty(int32_t index) const
{
    switch (index)
    {
        case 0: return enabled ? 1.0f : 0.0f;
        case 1: return m_Curve.scalar;
        case 2: return m_Curve.minScalar;
        default: return 0.0f;
    }
}

void InheritVelocityModule::SetAnimatedProperty(int32_t index, float value)
{
    if (index == 0)
        enabled = AnimatedBoolValue(value);
    else if (index == 1 || index == 2)
    {
        if (index == 1)
            m_Curve.scalar = value;
        else
            m_Curve.minScalar = value;
        // Both scalars are clamped after either is set, in the same order as in
        // ApplyConsistencyRule; 200000 is stored as 100000.
        m_Curve.scalar = std::min(kCurveLimit, std::max(-kCurveLimit, m_Curve.scalar));
        m_Curve.UpdatePolynomialReady();
        m_Curve.minScalar = std::min(kCurveLimit, std::max(-kCurveLimit, m_Curve.minScalar));
    }
}
} // namespace morix
