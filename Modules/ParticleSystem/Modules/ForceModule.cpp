/*
 * Accelerates particles by a force given per axis over their normalised age. There are two ways to
 * apply it: the stepped path adds force times step length to the velocity, while the procedural
 * path adds the whole effect since birth to velocity and position from closed-form integrals. Both
 * turn the axis forces through the same space basis and can draw per particle with the same
 * constant. Only the stepped path can use the module's own generator, whose state carries over
 * from one update to the next, so the order of updates matters in that mode.
 */
#include "Modules/ParticleSystem/Modules/ForceModule.h"

#include <type_traits>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"
#include "Modules/ParticleSystem/Particles/ParticleUpdateRecord.h"

namespace morix
{
namespace
{
// Shared by the stepped and the procedural path, so both turn the force in the same way. The
// simulation counts as world space only when moveWithTransform equals kParticleSimulationWorld;
// other values are treated as not world.
ModuleSpaceBasis ForceBasis(const ParticleUpdateRecord& update, bool moduleInWorld)
{
    const ParticleSystemState& state = *update.state;
    return CalculateModuleSpaceBasis(update.settings->moveWithTransform == kParticleSimulationWorld, moduleInWorld, state.localToWorld,
                                     state.worldToLocal, state.emitterScale);
}

// The three draws of a group from the module's generator: three steps of every lane.
ParticleAxisDraws4 DrawPerFrame(XorshiftRandom4& random)
{
    // Each step yields one word per lane: the first step serves x, the second y and the third z.
    // Reordering them would give the axes different values for the same seed.
    uint32_t words[3][4];
    for (uint32_t(&step)[4] : words)
        random.Get(step);
    return {RandomWordsToFloat01(LoadWords4(words[0])), RandomWordsToFloat01(LoadWords4(words[1])), RandomWordsToFloat01(LoadWords4(words[2]))};
}

// Works on whole groups, so a range ending inside a group also writes the rest of it: with first 0
// and end 6, slots 6 and 7 are updated too, and the store must have room for them. kPerFrame is a
// template argument, which keeps the mode test out of the loop.
template<bool kPerFrame, class Evaluator>
void AddForce(const Evaluator& ex, const Evaluator& ey, const Evaluator& ez, const ModuleSpaceBasis& basis, XorshiftRandom4& random,
              ParticleStore& store, size_t first, size_t end, Float4 dt)
{
    float* vx = store.Floats(kParticleVelocityX);
    float* vy = store.Floats(kParticleVelocityY);
    float* vz = store.Floats(kParticleVelocityZ);
    const float* ages = store.Floats(kParticleAgePercent);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    // Hashing the seeds is skipped when no axis needs a random value; the draws then stay 0.
    const bool drawn = ex.NeedsRandom() || ey.NeedsRandom() || ez.NeedsRandom();
    for (size_t i = first; i < end; i += 4)
    {
        const Float4 t = Evaluator::kUsesTime ? ParticleAge4(ages + i) : Splat4(0.0f);
        ParticleAxisDraws4 r{Splat4(0.0f), Splat4(0.0f), Splat4(0.0f)};
        // The generator steps three times a group whatever the mode: its position depends only
        // on the number of groups.
        if constexpr (kPerFrame)
            r = DrawPerFrame(random);
        else if (Evaluator::kUsesRandom && drawn)
            r = DrawParticleAxisRandom4(seeds + i, ForceModule::kAxisRandomConstant);
        const Float4 fx = ex(t, r.x), fy = ey(t, r.y), fz = ez(t, r.z);
        // Each lane has its own step length. With no rotation or scale in the basis, a force of 10
        // over a step of 0.02 adds 0.2 to the velocity.
        Store4(vx + i, Load4(vx + i) + basis.ApplyX(fx, fy, fz) * dt);
        Store4(vy + i, Load4(vy + i) + basis.ApplyY(fx, fy, fz) * dt);
        Store4(vz + i, Load4(vz + i) + basis.ApplyZ(fx, fy, fz) * dt);
    }
}
} // namespace

ForceModule::ForceModule(MemoryLabel label) : ParticleSystemModule(false), x(label), y(label), z(label)
{
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    z.Reset(kMinMaxCurveScalar, 0.0f);
    // Gives the generator a defined state until SeedRandom is called.
    const uint32_t zeros[4] = {0u, 0u, 0u, 0u};
    SeedRandomLanes(m_Random, zeros);
}

void ForceModule::Reset()
{
    enabled = false;
    inWorldSpace = false;
    randomizePerFrame = false;
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    z.Reset(kMinMaxCurveScalar, 0.0f);
}

// The generator is not copied: this module carries on with its own random sequence after taking
// the settings.
void ForceModule::CopyFrom(const ForceModule& other)
{
    enabled = other.enabled;
    x.CopyFrom(other.x);
    y.CopyFrom(other.y);
    z.CopyFrom(other.z);
    inWorldSpace = other.inWorldSpace;
    randomizePerFrame = other.randomizePerFrame;
}

template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    MinMaxCurve* const curves[3] = {&x, &y, &z};
    const char* const names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i)
    {
        transfer.Transfer(*curves[i], names[i]);
        curves[i]->UpdatePolynomialReady();
    }
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    transfer.Align();
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(ForceModule);

void ForceModule::Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, size_t end,
                         const ParticleStepLengths& steps) const
{
    if (first >= end)
        return;
    const ModuleSpaceBasis basis = ForceBasis(update, inWorldSpace);
    const Float4 dt = Load4(steps.values);
    // The three axes are evaluated by one evaluator type, as AddForce requires. The generator can
    // be advanced from this const method because it is mutable.
    WithSharedCurveEvaluators(x, y, z, [&](const auto& ex, const auto& ey, const auto& ez) {
        if (randomizePerFrame)
            AddForce<true>(ex, ey, ez, basis, m_Random, store, first, end, dt);
        else
            AddForce<false>(ex, ey, ez, basis, m_Random, store, first, end, dt);
    });
}

// Adds the total since birth, not the change since the last update, so the store must hold
// velocities and positions without this force; a second call on the same values would add it
// twice.
void ForceModule::UpdateProcedural(ParticleUpdateRecord& update, ParticleStore& store) const
{
    const size_t count = store.GetCount();
    if (count == 0)
        return;
    const ModuleSpaceBasis basis = ForceBasis(update, inWorldSpace);
    // One kernel is chosen for all three axes, then each axis builds its closed form for that
    // kernel.
    const MinMaxCurveKernel shared = ChooseSharedCurveKernel(x, y, z);
    ClosedFormAxis forms[3];
    const MinMaxCurve* const axes[3] = {&x, &y, &z};
    for (int axis = 0; axis < 3; ++axis)
        forms[axis].Build(*axes[axis], shared, true);
    float* px = store.Floats(kParticlePositionX);
    float* py = store.Floats(kParticlePositionY);
    float* pz = store.Floats(kParticlePositionZ);
    float* vx = store.Floats(kParticleVelocityX);
    float* vy = store.Floats(kParticleVelocityY);
    float* vz = store.Floats(kParticleVelocityZ);
    const float* ages = store.Floats(kParticleAgePercent);
    const float* inverseLifetimes = store.Floats(kParticleInvStartLifetime);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    // Rounded up to whole groups: a count of 5 gives 8, so the unused slots of the last group are
    // computed as well.
    const size_t end = (count + 3) & ~size_t(3);
    for (size_t i = 0; i < end; i += 4)
    {
        // The constant is the one the stepped path uses for its per-seed draws, so a particle
        // keeps its random values whichever path runs.
        const ParticleAxisDraws4 r = DrawParticleAxisRandom4(seeds + i, kAxisRandomConstant);
        const Float4 a = ParticleAge4(ages + i);
        const Float4 lifetime = ParticleLifetimeFromInverse4(Load4(inverseLifetimes + i));
        Float4 d[3], e[3];
        const Float4* draws[3] = {&r.x, &r.y, &r.z};
        for (int axis = 0; axis < 3; ++axis)
            for (int lane = 0; lane < 4; ++lane)
            {
                // The closed forms work on single floats, so the lanes are filled one at a time.
                d[axis][lane] = forms[axis].Integral(a[lane], (*draws[axis])[lane]);
                e[axis][lane] = forms[axis].DoubleIntegral(a[lane], (*draws[axis])[lane]);
            }
        // The integrals run over normalised age, so seconds bring in one factor of lifetime for
        // velocity and two for position. For a constant force of 2, lifetime 4 and age 0.5, the
        // integrals are 1 and 0.25, adding 4 to the velocity and 4 to the position, before any
        // turn by the basis.
        Store4(px + i, Load4(px + i) + basis.ApplyX(e[0], e[1], e[2]) * lifetime * lifetime);
        Store4(py + i, Load4(py + i) + basis.ApplyY(e[0], e[1], e[2]) * lifetime * lifetime);
        Store4(pz + i, Load4(pz + i) + basis.ApplyZ(e[0], e[1], e[2]) * lifetime * lifetime);
        Store4(vx + i, Load4(vx + i) + basis.ApplyX(d[0], d[1], d[2]) * lifetime);
        Store4(vy + i, Load4(vy + i) + basis.ApplyY(d[0], d[1], d[2]) * lifetime);
        Store4(vz + i, Load4(vz + i) + basis.ApplyZ(d[0], d[1], d[2]) * lifetime);
    }
}

void ForceModule::CalculateProceduralBounds(float box[6], const Matrix4x4f& worldToLocal, float largestLifetime) const
{
    // The ranges are for a lifetime of 1; the square of the largest lifetime scales them, so 3
    // seconds means a factor of 9.
    const ParticleValueRange ranges[3] = {x.GetDoubleIntegralRange(), y.GetDoubleIntegralRange(), z.GetDoubleIntegralRange()};
    ProceduralMotionBox(ranges, largestLifetime * largestLifetime, inWorldSpace, worldToLocal, box);
}

bool ForceModule::IsProcedural() const
{
    // A closed form needs one random value fixed for the particle's life, which a fresh draw at
    // every update rules out. One axis that cannot be represented is enough to exclude all three.
    return !randomizePerFrame && x.IsPiecewiseRepresentable() && y.IsPiecewiseRepresentable() && z.IsPiecewiseRepresentable();
}

float ForceModule::GetAnimatedProperty(int32_t index) const
{
    const MinMaxCurve* const curves[3] = {&x, &y, &z};
    if (index == 0)
        return enabled ? 1.0f : 0.0f;
    // Odd indices are scalar and even ones minScalar, two per axis: index 3 is y.scalar, and index
    // 4, with (4 - 1) / 2 = 1, is y.minScalar.
    if (index >= 1 && index <= 6)
        return (index & 1) != 0 ? curves[(index - 1) / 2]->scalar : curves[(index - 1) / 2]->minScalar;
    if (index == 7)
        return randomizePerFrame ? 1.0f : 0.0f;
    return 0.0f;
}

void ForceModule::SetAnimatedProperty(int32_t index, float value)
{
    MinMaxCurve* const curves[3] = {&x, &y, &z};
    if (index == 0)
        enabled = AnimatedBoolValue(value);
    else if (index >= 1 && index <= 6)
    {
        // The same pairing as in the getter, but written through the helpers instead of straight
        // into the curve's fields.
        if ((index & 1) != 0)
            WriteAnimatedScalar(*curves[(index - 1) / 2], value);
        else
            WriteAnimatedMinScalar(*curves[(index - 1) / 2], value);
    }
    else if (index == 7)
        randomizePerFrame = AnimatedBoolValue(value);
}
} // namespace morix
