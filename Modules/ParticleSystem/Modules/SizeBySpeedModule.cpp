/*
 * Scales particle sizes by a factor that a curve gives for the particle's speed. Update works on
 * the store's arrays in groups of four, starting from the sizes the size module has just written
 * or, if it did not run, from the start sizes. EvaluateParticle does the same for a single record,
 * with RecordSpeedParameter supplying the curve's time. Both use kRandomConstant for the draw, and
 * the range that sets the remap is put through the range rule by SetRange, Transfer and
 * SetAnimatedProperty.
 */
#include "Modules/ParticleSystem/Modules/SizeBySpeedModule.h"

#include <algorithm>

#include "Foundation/Utilities/TransferMetaFlags.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Modules/SizeModule.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

namespace morix
{
namespace
{
// Each axis starts in curve mode with scalar 1, unlike the rotation modules, whose axes start as
// constants.
void ResetSpeedCurves(MinMaxCurve& curve, MinMaxCurve& y, MinMaxCurve& z)
{
    curve.Reset(kMinMaxCurveScaledCurve, 1.0f);
    y.Reset(kMinMaxCurveScaledCurve, 1.0f);
    z.Reset(kMinMaxCurveScaledCurve, 1.0f);
}
} // namespace

float RecordSpeedParameter(const ParticleRecordView& record, const Vector2f& range)
{
    const ParticleRangeRemap remap = BuildRangeRemap(range.x, range.y);
    // The two velocities are added as vectors before the length is taken: (3, 0, 0) and (0, 4, 0)
    // give a speed of 5, not 7.
    const Vector3f v = record.velocity + record.moduleVelocity;
    // The single speed fills all four lanes so that it can go through the same SpeedParameter4 as
    // the bulk pass; lane 0 is then read back.
    const Float4 speed = Sqrt4(Splat4(v.x * v.x + v.y * v.y + v.z * v.z));
    return SpeedParameter4(speed, remap.scale, remap.offset)[0];
}

SizeBySpeedModule::SizeBySpeedModule(MemoryLabel label) : ParticleSystemModule(false), curve(label), y(label), z(label)
{
    ResetSpeedCurves(curve, y, z);
}

void SizeBySpeedModule::Reset()
{
    enabled = false;
    separateAxes = false;
    range = Vector2f(0.0f, 1.0f);
    ResetSpeedCurves(curve, y, z);
}

void SizeBySpeedModule::CopyFrom(const SizeBySpeedModule& other)
{
    enabled = other.enabled;
    curve.CopyFrom(other.curve);
    y.CopyFrom(other.y);
    z.CopyFrom(other.z);
    range = other.range;
    separateAxes = other.separateAxes;
}

void SizeBySpeedModule::SetRange(float x, float yValue)
{
    range = Vector2f(x, yValue);
    ApplySpeedRangeRule(range.x, range.y);
}

template<class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    MinMaxCurve* const curves[3] = {&curve, &y, &z};
    const char* const names[3] = {"curve", "y", "z"};
    for (int i = 0; i < 3; ++i)
    {
        transfer.Transfer(*curves[i], names[i]);
        curves[i]->UpdatePolynomialReady();
    }
    // The range is transferred and corrected before separateAxes, and the alignment comes last,
    // after the bool. Reordering these calls would change the serialized layout.
    transfer.Transfer(range, "range", kMetaFlagVectorField);
    ApplySpeedRangeRule(range.x, range.y);
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(SizeBySpeedModule);

// The start index is ignored: WriteScaledSizes is given only the end.
void SizeBySpeedModule::Update(ParticleStore& store, size_t, size_t end, bool sizeModuleRan) const
{
    // Whole groups of four: an end of 5 becomes 8, and 0 stays 0 and returns early.
    end = (end + 3) & ~size_t(3);
    if (end == 0)
        return;
    const ParticleRangeRemap remap = BuildRangeRemap(range.x, range.y);
    const float* const velocity[3] = {store.Floats(kParticleVelocityX), store.Floats(kParticleVelocityY), store.Floats(kParticleVelocityZ)};
    const float* const moduleVelocity[3] = {store.Floats(kParticleModuleVelocityX), store.Floats(kParticleModuleVelocityY),
                                            store.Floats(kParticleModuleVelocityZ)};
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    const int axes = store.has3DSize ? 3 : 1;
    for (int axis = 0; axis < axes; ++axis)
    {
        float* out = store.Floats(static_cast<ParticleArrayId>(kParticleSizeScaleX + axis));
        // With sizeModuleRan the scale array is both input and output, so a second call would
        // apply the factor again. Without it the result comes from the start sizes and replaces
        // whatever the scale array held, so passing false after the size module ran would discard
        // that module's work.
        const float* base = sizeModuleRan ? out : store.Floats(static_cast<ParticleArrayId>(kParticleStartSizeX + axis));
        if (base == nullptr || out == nullptr)
            continue;
        WithCurveEvaluator(AxisCurve(axis), [&](const auto& evaluate) {
            WriteScaledSizes(
                evaluate, [&](size_t i) { return SpeedParameter4(ParticleSpeed4(velocity, moduleVelocity, i), remap.scale, remap.offset); },
                seeds, kRandomConstant, base, out, end);
        });
    }
}

void SizeBySpeedModule::EvaluateParticle(const ParticleRecordView& record, bool threeD, float size[3]) const
{
    const float t = RecordSpeedParameter(record, range);
    // One draw and one speed parameter serve all axes, so a random curve picks the same position
    // between its bounds on x, y and z.
    const float r = ParticleRandom01(record.randomSeed, kRandomConstant);
    // A negative curve value counts as 0, so the size vanishes instead of changing sign: a size of
    // 2 becomes 3 at a factor of 1.5 and 0 at -0.5. Without threeD, size[1] and size[2] are left
    // as they came.
    for (int axis = 0; axis < (threeD ? 3 : 1); ++axis)
        size[axis] *= std::max(0.0f, AxisCurve(axis).Evaluate(t, r));
}

float SizeBySpeedModule::GetUpperSizeFactor(bool threeD) const
{
    // Takes the largest factor of the axes in use: upper factors of 1.5, 2 and 0.5 give 2 with
    // threeD and 1.5 without, where y and z are not consulted.
    float factor = UpperCurveFactor(AxisCurve(0));
    for (int axis = 1; threeD && axis < 3; ++axis)
        factor = std::max(factor, UpperCurveFactor(AxisCurve(axis)));
    return factor;
}

float SizeBySpeedModule::GetAnimatedProperty(int32_t index) const
{
    const MinMaxCurve* const curves[3] = {&curve, &y, &z};
    if (index == 7 || index == 8)
        return index == 7 ? range.x : range.y;
    return GetThreeCurveProperty(enabled, curves, index);
}

void SizeBySpeedModule::SetAnimatedProperty(int32_t index, float value)
{
    MinMaxCurve* const curves[3] = {&curve, &y, &z};
    if (index == 7 || index == 8)
    {
        (index == 7 ? range.x : range.y) = value;
        // The rule covers both components although only one was written, and the early return
        // keeps indices 7 and 8 away from the three-curve helper.
        ApplySpeedRangeRule(range.x, range.y);
        return;
    }
    SetThreeCurveProperty(enabled, curves, index, value);
}
} // namespace morix
