/*
 * Turns velocity curves over a particle's age into motion along two alternative paths. The stepped
 * path adds the current velocity to the module velocity arrays and writes the speed modifier for
 * the caller to apply. The procedural path adds the integral of the curves straight to the
 * positions, along with the velocity at that age. Both paths rotate their vectors through the same
 * basis and draw from the particle seeds with the same axis constant. The procedural path relies
 * on curves that have a piecewise form.
 */
#include "Modules/ParticleSystem/Modules/VelocityModule.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"
#include "Modules/ParticleSystem/Particles/ParticleUpdateRecord.h"

namespace morix
{
namespace
{
// The procedural path evaluates the velocity at each age a chunk at a time into the stack.
constexpr size_t kVelocityChunk = 64;

// The basis depends on two choices: whether the particles are simulated in world space and whether
// the module's axes are world axes. Both update paths take it from here, so they agree on the
// direction of a velocity.
ModuleSpaceBasis VelocityBasis(const ParticleUpdateRecord& update, bool moduleInWorld)
{
    const ParticleSystemState& state = *update.state;
    return CalculateModuleSpaceBasis(update.settings->moveWithTransform == kParticleSimulationWorld, moduleInWorld, state.localToWorld,
                                     state.worldToLocal, state.emitterScale);
}

// Adds to what the arrays already hold, so running it twice over one range in a sub-step counts
// the velocity twice. All three axes are evaluated before any store, because each output component
// may mix all three inputs through the basis.
template<class Evaluator>
void AddModuleVelocity(const Evaluator& ex, const Evaluator& ey, const Evaluator& ez, const ModuleSpaceBasis& basis, ParticleStore& store,
                       size_t first, size_t end)
{
    float* mx = store.Floats(kParticleModuleVelocityX);
    float* my = store.Floats(kParticleModuleVelocityY);
    float* mz = store.Floats(kParticleModuleVelocityZ);
    const float* ages = store.Floats(kParticleAgePercent);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    // One draw call yields the values for all three axes, so it is made as soon as one axis needs
    // it and skipped only when none does.
    const bool drawn = ex.NeedsRandom() || ey.NeedsRandom() || ez.NeedsRandom();
    for (size_t i = first; i < end; i += 4)
    {
        const Float4 t = Evaluator::kUsesTime ? ParticleAge4(ages + i) : Splat4(0.0f);
        ParticleAxisDraws4 r{Splat4(0.0f), Splat4(0.0f), Splat4(0.0f)};
        if (Evaluator::kUsesRandom && drawn)
            r = DrawParticleAxisRandom4(seeds + i, VelocityModule::kAxisRandomConstant);
        const Float4 vx = ex(t, r.x), vy = ey(t, r.y), vz = ez(t, r.z);
        Store4(mx + i, Load4(mx + i) + basis.ApplyX(vx, vy, vz));
        Store4(my + i, Load4(my + i) + basis.ApplyY(vx, vy, vz));
        Store4(mz + i, Load4(mz + i) + basis.ApplyZ(vx, vy, vz));
    }
}

// Overwrites the modifier instead of accumulating it, so the old contents are never loaded and
// streaming stores can be used. The fence after the loop orders those stores before whatever the
// thread writes next.
template<class Evaluator>
void WriteSpeedModifier(const Evaluator& evaluate, ParticleStore& store, size_t first, size_t end)
{
    float* out = store.Floats(kParticleSpeedModifier);
    const float* ages = store.Floats(kParticleAgePercent);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    const bool drawn = evaluate.NeedsRandom();
    for (size_t i = first; i < end; i += 4)
    {
        const Float4 t = Evaluator::kUsesTime ? ParticleAge4(ages + i) : Splat4(0.0f);
        Float4 r = Splat4(0.0f);
        if (Evaluator::kUsesRandom && drawn)
            r = DrawParticleRandomFirst4(seeds + i, VelocityModule::kSpeedModifierRandomConstant);
        StreamStore4(out + i, evaluate(t, r));
    }
    StreamFence();
}
} // namespace

VelocityModule::VelocityModule(MemoryLabel label) : ParticleSystemModule(false), x(label), y(label), z(label), speedModifier(label)
{
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    z.Reset(kMinMaxCurveScalar, 0.0f);
}

void VelocityModule::Reset()
{
    enabled = false;
    inWorldSpace = false;
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    z.Reset(kMinMaxCurveScalar, 0.0f);
    // A constant 1 leaves the speed unchanged and makes NeedsSpeedModifier false, so a reset
    // module asks for no per-particle modifier.
    speedModifier.Reset(kMinMaxCurveScalar, 1.0f);
}

void VelocityModule::CopyFrom(const VelocityModule& other)
{
    enabled = other.enabled;
    x.CopyFrom(other.x);
    y.CopyFrom(other.y);
    z.CopyFrom(other.z);
    speedModifier.CopyFrom(other.speedModifier);
    inWorldSpace = other.inWorldSpace;
}

template<class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    MinMaxCurve* const curves[4] = {&x, &y, &z, &speedModifier};
    const char* const names[4] = {"x", "y", "z", "speedModifier"};
    for (int i = 0; i < 4; ++i)
    {
        transfer.Transfer(*curves[i], names[i]);
        // The readiness flag feeds the choice of kernel, so it has to describe the curve that has
        // just been transferred.
        curves[i]->UpdatePolynomialReady();
    }
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(VelocityModule);

void VelocityModule::Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, size_t end, const ParticleStepLengths&) const
{
    if (first >= end)
        return;
    const ModuleSpaceBasis basis = VelocityBasis(update, inWorldSpace);
    WithSharedCurveEvaluators(x, y, z, [&](const auto& ex, const auto& ey, const auto& ez) { AddModuleVelocity(ex, ey, ez, basis, store, first, end); });
    // Both the store's flag and the array are checked, as the modifier is optional storage. The
    // axis velocities above are added either way.
    if (store.hasSpeedModifier && store.Floats(kParticleSpeedModifier) != nullptr)
        WithCurveEvaluator(speedModifier, [&](const auto& evaluate) { WriteSpeedModifier(evaluate, store, first, end); });
}

// Works from the age alone, with no step length, so positions must hold the birth positions on
// entry. Calling it again on its own output would add the displacement a second time.
void VelocityModule::UpdateProcedural(ParticleUpdateRecord& update, ParticleStore& store) const
{
    const size_t count = store.GetCount();
    if (count == 0)
        return;
    const ModuleSpaceBasis basis = VelocityBasis(update, inWorldSpace);
    // The three closed forms are built for one common kernel, the counterpart of the shared
    // evaluators in Update.
    const MinMaxCurveKernel shared = ChooseSharedCurveKernel(x, y, z);
    ClosedFormAxis forms[3];
    const MinMaxCurve* const axes[3] = {&x, &y, &z};
    for (int axis = 0; axis < 3; ++axis)
        forms[axis].Build(*axes[axis], shared, false);
    float* positions[3] = {store.Floats(kParticlePositionX), store.Floats(kParticlePositionY), store.Floats(kParticlePositionZ)};
    float* moduleVelocities[3] = {store.Floats(kParticleModuleVelocityX), store.Floats(kParticleModuleVelocityY),
                                  store.Floats(kParticleModuleVelocityZ)};
    const float* ages = store.Floats(kParticleAgePercent);
    const float* inverseLifetimes = store.Floats(kParticleInvStartLifetime);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    // Rounds up to whole groups of four. With 70 particles end is 72, and the loop runs the chunks
    // [0, 64) and [64, 72). The chunk size must stay a multiple of four, or a group would straddle
    // two chunks.
    const size_t end = (count + 3) & ~size_t(3);
    alignas(16) float velocities[3][kVelocityChunk];
    // x takes the third draw, y the second, z the first.
    const int draws[3] = {2, 1, 0};
    for (size_t chunk = 0; chunk < end; chunk += kVelocityChunk)
    {
        const size_t chunkEnd = std::min(end, chunk + kVelocityChunk);
        // The velocity at the age, each axis by its own mode.
        for (int axis = 0; axis < 3; ++axis)
            EvaluateCurveAtAges(*axes[axis], ages, seeds, kAxisRandomConstant, draws[axis], chunk, chunkEnd, velocities[axis]);
        for (size_t i = chunk; i < chunkEnd; i += 4)
        {
            // These are the same seeds and constant that EvaluateCurveAtAges received, so a
            // particle's displacement and velocity come from the same random choice.
            const ParticleAxisDraws4 r = DrawParticleAxisRandom4(seeds + i, kAxisRandomConstant);
            const Float4 a = ParticleAge4(ages + i);
            Float4 d[3];
            // The closed form takes one age and one draw at a time, so the group is filled lane by
            // lane.
            for (int lane = 0; lane < 4; ++lane)
            {
                d[0][lane] = forms[0].Integral(a[lane], r.x[lane]);
                d[1][lane] = forms[1].Integral(a[lane], r.y[lane]);
                d[2][lane] = forms[2].Integral(a[lane], r.z[lane]);
            }
            // Normalised time to the particle's seconds: the displacement over its lifetime.
            const Float4 inverse = Load4(inverseLifetimes + i);
            // Dividing by the inverse lifetime multiplies by the lifetime. A constant velocity of
            // 3 at age 0.5 integrates to 1.5; with an inverse of 0.25, a lifetime of 4 seconds,
            // that gives 6 units, which is 3 units per second over 2 seconds.
            Store4(positions[0] + i, Load4(positions[0] + i) + basis.ApplyX(d[0], d[1], d[2]) / inverse);
            Store4(positions[1] + i, Load4(positions[1] + i) + basis.ApplyY(d[0], d[1], d[2]) / inverse);
            Store4(positions[2] + i, Load4(positions[2] + i) + basis.ApplyZ(d[0], d[1], d[2]) / inverse);
            // The velocity buffer holds one chunk, so it is indexed from the chunk's start:
            // particle 68 in the chunk at 64 reads slot 4.
            const size_t k = i - chunk;
            const Float4 vx = Load4(velocities[0] + k), vy = Load4(velocities[1] + k), vz = Load4(velocities[2] + k);
            Store4(moduleVelocities[0] + i, Load4(moduleVelocities[0] + i) + basis.ApplyX(vx, vy, vz));
            Store4(moduleVelocities[1] + i, Load4(moduleVelocities[1] + i) + basis.ApplyY(vx, vy, vz));
            Store4(moduleVelocities[2] + i, Load4(moduleVelocities[2] + i) + basis.ApplyZ(vx, vy, vz));
        }
    }
}

// Uses the range of each axis's integral, not of its velocity, because a curve that changes sign
// can carry the particle furthest in mid-life.
void VelocityModule::CalculateProceduralBounds(float box[6], const Matrix4x4f& worldToLocal, float largestLifetime) const
{
    const ParticleValueRange ranges[3] = {x.GetIntegralRange(), y.GetIntegralRange(), z.GetIntegralRange()};
    ProceduralMotionBox(ranges, largestLifetime, inWorldSpace, worldToLocal, box);
}

// Only the three axes are asked, as they are the curves UpdateProcedural integrates.
bool VelocityModule::IsProcedural() const { return x.IsPiecewiseRepresentable() && y.IsPiecewiseRepresentable() && z.IsPiecewiseRepresentable(); }

float VelocityModule::GetAnimatedProperty(int32_t index) const
{
    const MinMaxCurve* const curves[4] = {&x, &y, &z, &speedModifier};
    if (index == 0)
        return enabled ? 1.0f : 0.0f;
    // Pairs of scalar and minScalar in curve order: index 7 reads speedModifier.scalar and index 8
    // speedModifier.minScalar. The setter uses the same arithmetic.
    if (index >= 1 && index <= 8)
        return (index & 1) != 0 ? curves[(index - 1) / 2]->scalar : curves[(index - 1) / 2]->minScalar;
    return 0.0f;
}

void VelocityModule::SetAnimatedProperty(int32_t index, float value)
{
    MinMaxCurve* const curves[4] = {&x, &y, &z, &speedModifier};
    if (index == 0)
        enabled = AnimatedBoolValue(value);
    else if (index >= 1 && index <= 8)
    {
        if ((index & 1) != 0)
            WriteAnimatedScalar(*curves[(index - 1) / 2], value);
        else
            WriteAnimatedMinScalar(*curves[(index - 1) / 2], value);
    }
}
} // namespace morix
