/*
 * Turns particles by an angular speed read from curves over their age, along two paths. Update
 * adds the speed to the angular velocity arrays for a span of particles, while UpdateProcedural
 * adds the integral of the speed directly to the rotation arrays of the whole store. Both draw
 * from the same seeds with kRandomConstant and use the same direction sign, so a particle keeps
 * its random choice and its sense of turning on either path. IsProcedural tells whether the curves
 * in use allow the second one.
 */
#include "Modules/ParticleSystem/Modules/RotationModule.h"

#include <bit>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Modules/SizeModule.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

namespace morix
{
void ResetRotationCurves(MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& curve)
{
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    // The bit pattern is the float nearest pi/4, about 0.7853982, or 45 degrees per second.
    // RotationBySpeedModule takes its defaults from here too, so a change affects both modules.
    curve.Reset(kMinMaxCurveScalar, std::bit_cast<float>(0x3F490FDBu));
}

RotationModule::RotationModule(MemoryLabel label) : ParticleSystemModule(false), x(label), y(label), curve(label)
{
    ResetRotationCurves(x, y, curve);
}

void RotationModule::Reset()
{
    enabled = false;
    separateAxes = false;
    ResetRotationCurves(x, y, curve);
}

void RotationModule::CopyFrom(const RotationModule& other)
{
    enabled = other.enabled;
    x.CopyFrom(other.x);
    y.CopyFrom(other.y);
    curve.CopyFrom(other.curve);
    separateAxes = other.separateAxes;
}

template<class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    MinMaxCurve* const curves[3] = {&x, &y, &curve};
    const char* const names[3] = {"x", "y", "curve"};
    for (int i = 0; i < 3; ++i)
    {
        transfer.Transfer(*curves[i], names[i]);
        curves[i]->UpdatePolynomialReady();
    }
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(RotationModule);

void RotationModule::Update(ParticleUpdateRecord&, ParticleStore& store, size_t first, size_t end, const ParticleStepLengths&,
                            const float threshold[4]) const
{
    if (!store.hasAngularVelocity || first >= end)
        return;
    const Float4 limit = Load4(threshold);
    const float* ages = store.Floats(kParticleAgePercent);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    // The z axis is processed in either case; separateAxes only adds x and y before it.
    for (int axis = separateAxes ? 0 : 2; axis < 3; ++axis)
    {
        float* out = store.Floats(static_cast<ParticleArrayId>(kParticleAngularVelocityX + axis));
        if (out == nullptr)
            continue;
        WithCurveEvaluator(AxisCurve(axis), [&](const auto& evaluate) {
            AddAngularSpeeds(
                evaluate, [&](size_t i) { return ParticleAge4(ages + i); }, seeds, kRandomConstant, limit, out, first, end);
        });
    }
}

void RotationModule::UpdateProcedural(ParticleStore& store, const float threshold[4]) const
{
    // Rounds the count up to whole groups of four: 5 particles give 8, and 0 stays 0 and returns
    // before an array is fetched. The lanes past the count are computed and written as well, so
    // the arrays need room for them.
    const size_t end = (store.GetCount() + 3) & ~size_t(3);
    if (end == 0)
        return;
    const Float4 limit = Load4(threshold);
    const float* ages = store.Floats(kParticleAgePercent);
    const float* inverseLifetimes = store.Floats(kParticleInvStartLifetime);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    for (int axis = separateAxes ? 0 : 2; axis < 3; ++axis)
    {
        float* out = store.Floats(static_cast<ParticleArrayId>(kParticleRotationX + axis));
        if (out == nullptr)
            continue;
        const MinMaxCurve& value = AxisCurve(axis);
        ClosedFormAxis form;
        // Built once per axis, ahead of the particle loop, because the form depends on the curve
        // alone; age and draw come in through Integral.
        form.Build(value, value.GetKernel(), false);
        for (size_t i = 0; i < end; i += 4)
        {
            const Float4 a = ParticleAge4(ages + i);
            const Float4 r = DrawParticleRandomFirst4(seeds + i, kRandomConstant);
            Float4 integral;
            // Integral takes one age and one draw, so the four lanes are filled one after another.
            for (int lane = 0; lane < 4; ++lane)
                integral[lane] = form.Integral(a[lane], r[lane]);
            const Float4 lifetime = ParticleLifetimeFromInverse4(Load4(inverseLifetimes + i));
            // The integral runs over normalised age, so the lifetime turns it into a rotation: a
            // constant pi/4 per second at age 0.5 integrates to pi/8, and a lifetime of 4 seconds
            // makes that pi/2. The result is the whole turn since birth and is added to what the
            // array holds, so the array must hold the rotation without this module's share before
            // each call, or the turn is counted twice.
            Store4(out + i, Load4(out + i) + integral * lifetime * ParticleRotationSign4(seeds + i, limit));
        }
    }
}

bool RotationModule::IsProcedural() const
{
    if (!curve.IsPiecewiseRepresentable())
        return false;
    // x and y matter only with separateAxes; otherwise a curve there that has no piecewise form
    // does not rule out the procedural path.
    return !separateAxes || (x.IsPiecewiseRepresentable() && y.IsPiecewiseRepresentable());
}

float RotationModule::GetAnimatedProperty(int32_t index) const
{
    const MinMaxCurve* const curves[3] = {&x, &y, &curve};
    return GetThreeCurveProperty(enabled, curves, index);
}

void RotationModule::SetAnimatedProperty(int32_t index, float value)
{
    MinMaxCurve* const curves[3] = {&x, &y, &curve};
    SetThreeCurveProperty(enabled, curves, index, value);
}
} // namespace morix
