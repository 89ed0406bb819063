/*
 * Adds an angular speed, looked up by how fast each particle moves, to the store's angular
 * velocity arrays, one axis at a time. Update turns range into a scale and offset, lets
 * WithCurveEvaluator pick the evaluator for the axis's curve, and gives AddAngularSpeeds a lambda
 * that works out the curve's parameter on demand. SetRange, Transfer and SetAnimatedProperty apply
 * the range rule straight after writing range, because Update uses it as it finds it.
 */
#include "Modules/ParticleSystem/Modules/RotationBySpeedModule.h"

#include "Foundation/Utilities/TransferMetaFlags.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Modules/RotationModule.h"
#include "Modules/ParticleSystem/Modules/SizeModule.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

namespace morix
{
RotationBySpeedModule::RotationBySpeedModule(MemoryLabel label) : ParticleSystemModule(false), x(label), y(label), curve(label)
{
    ResetRotationCurves(x, y, curve);
}

void RotationBySpeedModule::Reset()
{
    enabled = false;
    separateAxes = false;
    range = Vector2f(0.0f, 1.0f);
    ResetRotationCurves(x, y, curve);
}

void RotationBySpeedModule::CopyFrom(const RotationBySpeedModule& other)
{
    enabled = other.enabled;
    x.CopyFrom(other.x);
    y.CopyFrom(other.y);
    curve.CopyFrom(other.curve);
    separateAxes = other.separateAxes;
    // Copied as it stands: the range rule is not run again here.
    range = other.range;
}

void RotationBySpeedModule::SetRange(float xValue, float yValue)
{
    range = Vector2f(xValue, yValue);
    ApplySpeedRangeRule(range.x, range.y);
}

template<class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    MinMaxCurve* const curves[3] = {&x, &y, &curve};
    const char* const names[3] = {"x", "y", "curve"};
    for (int i = 0; i < 3; ++i)
    {
        transfer.Transfer(*curves[i], names[i]);
        // Must follow the transfer of the same curve, since reading may have replaced the data the
        // flag is derived from.
        curves[i]->UpdatePolynomialReady();
    }
    // The order of these calls is the serialized order. SizeBySpeedModule transfers range before
    // separateAxes, so the two layouts are not interchangeable.
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
    transfer.Transfer(range, "range", kMetaFlagVectorField);
    ApplySpeedRangeRule(range.x, range.y);
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(RotationBySpeedModule);

void RotationBySpeedModule::Update(ParticleUpdateRecord&, ParticleStore& store, size_t first, size_t end, const ParticleStepLengths&,
                                   const float threshold[4]) const
{
    if (!store.hasAngularVelocity || first >= end)
        return;
    const Float4 limit = Load4(threshold);
    const ParticleRangeRemap remap = BuildRangeRemap(range.x, range.y);
    const float* const velocity[3] = {store.Floats(kParticleVelocityX), store.Floats(kParticleVelocityY), store.Floats(kParticleVelocityZ)};
    const float* const moduleVelocity[3] = {store.Floats(kParticleModuleVelocityX), store.Floats(kParticleModuleVelocityY),
                                            store.Floats(kParticleModuleVelocityZ)};
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    // Without separateAxes the loop starts at 2, so only the z array is written, from curve. The
    // array ids are formed by adding the axis to the x id, which needs the x, y and z ids to stay
    // consecutive.
    for (int axis = separateAxes ? 0 : 2; axis < 3; ++axis)
    {
        float* out = store.Floats(static_cast<ParticleArrayId>(kParticleAngularVelocityX + axis));
        if (out == nullptr)
            continue;
        WithCurveEvaluator(AxisCurve(axis), [&](const auto& evaluate) {
            // Groups of four start at first and are written whole: with first 0 and end 5, slots 0
            // to 7 all change, so the arrays must reach the end of the last group.
            AddAngularSpeeds(
                evaluate, [&](size_t i) { return SpeedParameter4(ParticleSpeed4(velocity, moduleVelocity, i), remap.scale, remap.offset); },
                seeds, kRandomConstant, limit, out, first, end);
        });
    }
}

float RotationBySpeedModule::GetAnimatedProperty(int32_t index) const
{
    const MinMaxCurve* const curves[3] = {&x, &y, &curve};
    // Indices follow kAnimatedProperties: 0 to 6 are enabled and the scalar pairs of the three
    // curves, handled by the shared helper, and 7 and 8 are the range.
    if (index == 7 || index == 8)
        return index == 7 ? range.x : range.y;
    return GetThreeCurveProperty(enabled, curves, index);
}

void RotationBySpeedModule::SetAnimatedProperty(int32_t index, float value)
{
    MinMaxCurve* const curves[3] = {&x, &y, &curve};
    if (index == 7 || index == 8)
    {
        (index == 7 ? range.x : range.y) = value;
        // Runs on each animated write, so a -2 written to range.x never reaches Update as a
        // negative bound.
        ApplySpeedRangeRule(range.x, range.y);
        return;
    }
    SetThreeCurveProperty(enabled, curves, index, value);
}
} // namespace morix
