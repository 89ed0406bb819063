/*
 * Scales each particle's size by a curve over its age and writes the product with the start size
 * into sizeScale, so repeating a pass gives the same values. The settings come in through
 * serialisation, copying or the animated-property index. The batch update and the single-record
 * path both read them, with one shared random constant. The free curve helpers work on their
 * arguments alone, and the module forwards its own three curves to them.
 */
#include "Modules/ParticleSystem/Modules/SizeModule.h"

#include <algorithm>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

namespace morix
{
namespace
{
void ResetSizeCurves(MinMaxCurve& curve, MinMaxCurve& y, MinMaxCurve& z)
{
    // Each axis grows from nothing to the start size over the lifetime.
    curve.Reset(kMinMaxCurveScaledCurve, 1.0f);
    y.Reset(kMinMaxCurveScaledCurve, 1.0f);
    z.Reset(kMinMaxCurveScaledCurve, 1.0f);
}
} // namespace

// Odd indices pick scalar and even ones minScalar, with (index - 1) / 2 as the curve: index 4
// reads curves[1]->minScalar and index 5 reads curves[2]->scalar. The setter below repeats this
// mapping, and kAnimatedProperties lists its rows in the same order, so all three have to change
// together.
float GetThreeCurveProperty(bool enabled, const MinMaxCurve* const curves[3], int32_t index)
{
    if (index == 0)
        return enabled ? 1.0f : 0.0f;
    if (index >= 1 && index <= 6)
        return (index & 1) != 0 ? curves[(index - 1) / 2]->scalar : curves[(index - 1) / 2]->minScalar;
    return 0.0f;
}

void SetThreeCurveProperty(bool& enabled, MinMaxCurve* const curves[3], int32_t index, float value)
{
    if (index == 0)
        enabled = AnimatedBoolValue(value);
    else if (index >= 1 && index <= 6)
    {
        if ((index & 1) != 0)
            WriteAnimatedScalar(*curves[(index - 1) / 2], value);
        else
            WriteAnimatedMinScalar(*curves[(index - 1) / 2], value);
    }
}

float UpperCurveFactor(const MinMaxCurve& value) { return std::max(0.0f, value.GetValueRange().max); }

SizeModule::SizeModule(MemoryLabel label) : ParticleSystemModule(false), curve(label), y(label), z(label) { ResetSizeCurves(curve, y, z); }

void SizeModule::Reset()
{
    enabled = false;
    separateAxes = false;
    ResetSizeCurves(curve, y, z);
}

void SizeModule::CopyFrom(const SizeModule& other)
{
    enabled = other.enabled;
    curve.CopyFrom(other.curve);
    y.CopyFrom(other.y);
    z.CopyFrom(other.z);
    separateAxes = other.separateAxes;
}

template<class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    MinMaxCurve* const curves[3] = {&curve, &y, &z};
    const char* const names[3] = {"curve", "y", "z"};
    for (int i = 0; i < 3; ++i)
    {
        transfer.Transfer(*curves[i], names[i]);
        // The flag is derived from the curve just transferred, so it is rebuilt before anything
        // evaluates the curve.
        curves[i]->UpdatePolynomialReady();
    }
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(SizeModule);

void SizeModule::Update(ParticleStore& store, size_t, size_t end) const
{
    // The kernel loads and stores four lanes at a time, so the count is rounded up to whole
    // groups: 5 particles become 8. The arrays must have room for the extra lanes.
    end = (end + 3) & ~size_t(3);
    if (end == 0)
        return;
    const int axes = store.has3DSize ? 3 : 1;
    const float* ages = store.Floats(kParticleAgePercent);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    for (int axis = 0; axis < axes; ++axis)
    {
        const float* base = store.Floats(static_cast<ParticleArrayId>(kParticleStartSizeX + axis));
        float* out = store.Floats(static_cast<ParticleArrayId>(kParticleSizeScaleX + axis));
        // An axis whose arrays the store does not hold is skipped, and the other axes are still
        // written.
        if (base == nullptr || out == nullptr)
            continue;
        WithCurveEvaluator(AxisCurve(axis), [&](const auto& evaluate) {
            WriteScaledSizes(
                evaluate, [&](size_t i) { return ParticleAge4(ages + i); }, seeds, kRandomConstant, base, out, end);
        });
    }
}

// Multiplies size in place, so a second call on the same array applies the factor twice. Without
// threeD the y and z components stay untouched.
void SizeModule::EvaluateParticle(const ParticleRecordView& record, bool threeD, float size[3]) const
{
    const float t = RecordNormalizedAge(record);
    const float r = ParticleRandom01(record.randomSeed, kRandomConstant);
    for (int axis = 0; axis < (threeD ? 3 : 1); ++axis)
        size[axis] *= std::max(0.0f, AxisCurve(axis).Evaluate(t, r));
}

float SizeModule::GetUpperSizeFactor(bool threeD) const
{
    // Axis 0 reads curve in both modes. With threeD but no separateAxes the loop reads that curve
    // again, which leaves the maximum unchanged.
    float factor = UpperCurveFactor(AxisCurve(0));
    for (int axis = 1; threeD && axis < 3; ++axis)
        factor = std::max(factor, UpperCurveFactor(AxisCurve(axis)));
    return factor;
}

float SizeModule::GetAnimatedProperty(int32_t index) const
{
    const MinMaxCurve* const curves[3] = {&curve, &y, &z};
    return GetThreeCurveProperty(enabled, curves, index);
}

void SizeModule::SetAnimatedProperty(int32_t index, float value)
{
    MinMaxCurve* const curves[3] = {&curve, &y, &z};
    SetThreeCurveProperty(enabled, curves, index, value);
}
} // namespace morix
