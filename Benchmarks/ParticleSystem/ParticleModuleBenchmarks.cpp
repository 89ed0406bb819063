// The particle modules' kernels and their animated settings.
//
// - ClampVelocityUpdate: the limit-velocity module's update of 100,000 particles with the
//   magnitude limit (dampen 0.5) and a drag by size and speed, against a scalar loop of the same
//   formulas with std::sqrt and std::pow per particle. Each pass restores the velocities first,
//   on both sides.
// - VelocityUpdate/<kernel> and ForceUpdate/<kernel>: the velocity and force modules' updates
//   of 100,000 particles with constant axes and with one fast curve per axis, against scalar
//   loops of the same formulas (the curve's two cubic segments evaluated per particle); and with
//   curves of five keys (the evaluated kernel) against a scalar loop of AnimationCurve's
//   evaluation per particle and axis.
// - ColorOverLifetimeFloat and ColorOverLifetimeScalar: the colour-over-lifetime pass of
//   100,000 particles on a five-key blend gradient through its baked table, against the float
//   kernel four particles at a time over the same particles, and against a scalar loop of the
//   gradient's evaluation and conversion per particle (both multiplying the colour in).
// - SizeUpdate: the size-over-lifetime pass of 100,000 particles with one polynomial curve
//   (three keys), against a scalar loop of the same formula (the two cubic segments per
//   particle); SizeUpdateStores: the pass against the same kernel with ordinary stores, which
//   shows what the streaming stores buy.
// - RotationUpdate: the rotation-over-lifetime update of 100,000 particles with two constants,
//   against a scalar loop with the per-particle blend and direction draws.
// - ParticleAnimatedWrite: 10,000 animated writes of "ClampVelocityModule.dampen" through the
//   particle property binder (the lookup and the job check), against 10,000 direct writes of
//   the module's setting with its limit.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Modules/ParticleSystem/Core/ParticlePropertyBinding.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Modules/ParticleColorKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Has to stay a multiple of four: the loops that step by four have no tail for left-over particles
// and would run past the end of the colour buffer.
constexpr int kParticles = 100000;
constexpr int kWrites = 10000;

// Produces a new system and hands it to the caller, who has to release it with Object::Delete, as
// the destructors of ModuleSystem and AnimatedSystem do.
ParticleSystem* MakeSystem()
{
    return static_cast<ParticleSystem*>(
        ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

// A system of 100,000 particles with random velocities, ages, seeds and sizes, kept for the row.
struct ModuleSystem
{
    ParticleSystem* system = MakeSystem();
    // The start velocities, one array per axis, kept apart from the store so that a pass that
    // changes them in place can be undone.
    std::vector<float> velocities[3];

    ModuleSystem()
    {
        ParticleStore& store = system->GetParticles();
        store.Reserve(kParticles);
        store.Resize(kParticles);
        // A fixed seed makes the sequence of draws repeat, so the two sides of a row work on the
        // same particles. Adding or moving a draw below changes the values of those that follow
        // it.
        std::mt19937 random(342u);
        std::uniform_real_distribution<float> speed(-6.0f, 6.0f);
        const ParticleArrayId axes[3] = {kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ};
        for (int axis = 0; axis < 3; ++axis)
        {
            velocities[axis].resize(kParticles);
            for (float& v : velocities[axis])
                v = speed(random);
            std::memcpy(store.Floats(axes[axis]), velocities[axis].data(), sizeof(float) * kParticles);
        }
        for (int i = 0; i < kParticles; ++i)
        {
            // Ages are percentages from 0 to 100; the scalar loops multiply by 0.01 to get the
            // curve time from 0 to 1.
            store.Floats(kParticleAgePercent)[i] = std::uniform_real_distribution<float>(0.0f, 100.0f)(random);
            store.Floats(kParticleStartSizeX)[i] = std::uniform_real_distribution<float>(0.2f, 2.0f)(random);
            store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(random());
        }
        // The peer repeats these values as its own constants (limit 2, dampen 0.5, drag 0.05), so
        // they have to be changed in both places.
        ClampVelocityModule& clamp = system->GetModules().clampVelocity;
        clamp.enabled = true;
        clamp.dampen = 0.5f;
        clamp.magnitude.Reset(kMinMaxCurveScalar, 2.0f);
        clamp.drag.Reset(kMinMaxCurveScalar, 0.05f);
    }
    ~ModuleSystem() { Object::Delete(system); }
    // Copies the kept velocities back, 400,000 bytes per axis. Without it the first passes would
    // pull the speeds toward the limit of 2, and later passes would time particles that no longer
    // need limiting. The copy falls inside the timed loop for both sides.
    void RestoreVelocities()
    {
        ParticleStore& store = system->GetParticles();
        const ParticleArrayId axes[3] = {kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ};
        for (int axis = 0; axis < 3; ++axis)
            std::memcpy(store.Floats(axes[axis]), velocities[axis].data(), sizeof(float) * kParticles);
    }
};

void ClampVelocityUpdateMorix(benchmark::State& state)
{
    ModuleSystem& fixture = bench::RowFixture<ModuleSystem>();
    ParticleStore& store = fixture.system->GetParticles();
    ParticleSystemUpdateData update(*fixture.system);
    const ClampVelocityModule& clamp = fixture.system->GetModules().clampVelocity;
    for (auto _ : state)
    {
        fixture.RestoreVelocities();
        clamp.Update(update, store, 0, kParticles, ParticleStepLengths::Splat(0.02f));
        // Lets the array's address escape, and the clobber after it makes the compiler treat
        // memory as read and written, so the pass's stores cannot be dropped as unused.
        benchmark::DoNotOptimize(store.Floats(kParticleVelocityX));
        benchmark::ClobberMemory();
    }
}

void ClampVelocityUpdatePeer(benchmark::State& state)
{
    ModuleSystem& fixture = bench::RowFixture<ModuleSystem>();
    ParticleStore& store = fixture.system->GetParticles();
    float* vx = store.Floats(kParticleVelocityX);
    float* vy = store.Floats(kParticleVelocityY);
    float* vz = store.Floats(kParticleVelocityZ);
    // The module velocity is added before limiting and taken off again when storing, so the limit
    // acts on the total motion. With a stored 3, a module part of 1 and a scale of 0.5, the total
    // 4 becomes 2 and 1 is stored.
    const float* mx = store.Floats(kParticleModuleVelocityX);
    const float* my = store.Floats(kParticleModuleVelocityY);
    const float* mz = store.Floats(kParticleModuleVelocityZ);
    const float* size = store.Floats(kParticleStartSizeX);
    const float limit = 2.0f, dampen = 0.5f, drag = 0.05f, dt = 0.02f;
    for (auto _ : state)
    {
        fixture.RestoreVelocities();
        for (int i = 0; i < kParticles; ++i)
        {
            float x = vx[i] + mx[i], y = vy[i] + my[i], z = vz[i] + mz[i];
            // Turns the dampen amount into the share of the excess speed removed in this step, by
            // the power of 30 times the step length. With 0.5 and 0.02 it is 1 - 0.5^0.6, about
            // 0.34. It is worked out again for each particle.
            const float share = 1.0f - std::pow(1.0f - dampen, 30.0f * dt);
            float speed = std::sqrt(x * x + y * y + z * z);
            if (speed > 1e-15f)
            {
                // Only speeds above the limit are pulled in, and only by the share: a speed of 6
                // with a limit of 2 becomes 6 - 4 * 0.34, about 4.64.
                const float limited = limit < speed ? speed + (limit - speed) * share : speed;
                x *= limited / speed, y *= limited / speed, z *= limited / speed;
                // Updated after the three components are scaled, because they divide by the old
                // speed; the drag below then starts from the limited one.
                speed = limited;
            }
            const float half = size[i] * 0.5f;
            // The drag grows with the area of a circle as wide as the particle and with the square
            // of the speed. For a size of 2 and a speed of 4.64 it takes off about 0.068. The
            // floor at zero keeps strong drag from turning the particle round.
            const float slowed = std::max(0.0f, speed - 3.14159265f * half * half * drag * speed * speed * dt);
            // A particle almost at rest gets a scale of zero, which avoids dividing by its speed;
            // what is stored is then just the negated module velocity.
            const float scale = speed > 1e-15f ? slowed / speed : 0.0f;
            vx[i] = x * scale - mx[i], vy[i] = y * scale - my[i], vz[i] = z * scale - mz[i];
        }
        benchmark::DoNotOptimize(vx);
        benchmark::ClobberMemory();
    }
}

// Picks the curves that SetMotionCurves builds and, in the peer, the matching formula. Both sides
// of a row have to be given the same value.
enum class MotionKernel
{
    kConstant,
    kFastCurve,
    kEvaluated,
};

void SetMotionCurves(MinMaxCurve* const axes[3], MotionKernel kernel)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        MinMaxCurve& value = *axes[axis];
        if (kernel == MotionKernel::kConstant)
        {
            // Gives each axis its own constant: 0.5, 1.5 and 2.5.
            value.Reset(kMinMaxCurveScalar, 0.5f + static_cast<float>(axis));
            continue;
        }
        value.Reset(kMinMaxCurveScaledCurve, 2.0f);
        // Three keys make two segments, which fit the two-segment form the peer reads; five keys
        // make four, and the peer then evaluates the curve itself.
        const int count = kernel == MotionKernel::kFastCurve ? 3 : 5;
        Keyframe keys[5];
        for (int k = 0; k < count; ++k)
        {
            // Spaces the keys evenly from 0 to 1 and steps their values through multiples of 0.25,
            // shifted by the axis. On the first axis three keys hold 0, 0.75 and 0.25; five hold
            // 0, 0.75, 0.25, 1 and 0.5.
            keys[k] = Keyframe(static_cast<float>(k) / static_cast<float>(count - 1), 0.25f * static_cast<float>((k * 3 + axis) % 5));
            keys[k].inSlope = keys[k].outSlope = 0.5f;
        }
        value.maxCurve->curve.Assign(keys, keys + count);
        // Called after the keys are assigned, since the polynomial form has to follow the new
        // keys. The fast-curve peer reads that form directly.
        value.UpdatePolynomialReady();
    }
}

// One body for two modules: kForce selects at compile time which module's axes are set and which
// update is called, so the timed loop holds no branch on it.
template<bool kForce>
void MotionUpdateMorix(benchmark::State& state, MotionKernel kernel)
{
    ModuleSystem& fixture = bench::RowFixture<ModuleSystem>();
    ParticleStore& store = fixture.system->GetParticles();
    ParticleSystemModules& m = fixture.system->GetModules();
    MinMaxCurve* const axes[3] = {kForce ? &m.force.x : &m.velocity.x, kForce ? &m.force.y : &m.velocity.y, kForce ? &m.force.z : &m.velocity.z};
    // The curves are set before the update data is built and before timing starts, so neither the
    // key setup nor the fitting is measured.
    SetMotionCurves(axes, kernel);
    ParticleSystemUpdateData update(*fixture.system);
    for (auto _ : state)
    {
        if constexpr (kForce)
            m.force.Update(update, store, 0, kParticles, ParticleStepLengths::Splat(0.02f));
        else
            m.velocity.Update(update, store, 0, kParticles, ParticleStepLengths::Splat(0.02f));
        benchmark::DoNotOptimize(store.Floats(kParticleVelocityX));
        benchmark::ClobberMemory();
    }
}

// Scalar counterpart of MotionUpdateMorix. It sets the same curves through SetMotionCurves and
// then reads them back for its formulas, so the two sides cannot drift apart in their inputs.
template<bool kForce>
void MotionUpdatePeer(benchmark::State& state, MotionKernel kernel)
{
    ModuleSystem& fixture = bench::RowFixture<ModuleSystem>();
    ParticleStore& store = fixture.system->GetParticles();
    ParticleSystemModules& m = fixture.system->GetModules();
    MinMaxCurve* const axes[3] = {kForce ? &m.force.x : &m.velocity.x, kForce ? &m.force.y : &m.velocity.y, kForce ? &m.force.z : &m.velocity.z};
    SetMotionCurves(axes, kernel);
    // Force adds to the particles' own velocity, while the velocity module adds to the separate
    // module velocity. Neither is cleared between passes, so the sums build up.
    const ParticleArrayId outputs[3] = {kForce ? kParticleVelocityX : kParticleModuleVelocityX, kForce ? kParticleVelocityY : kParticleModuleVelocityY,
                                        kForce ? kParticleVelocityZ : kParticleModuleVelocityZ};
    float* out[3] = {store.Floats(outputs[0]), store.Floats(outputs[1]), store.Floats(outputs[2])};
    const float* ages = store.Floats(kParticleAgePercent);
    // A force is multiplied by the step length to become a change of velocity. The velocity
    // module's value is a velocity already, so its factor is 1.
    const float dt = kForce ? 0.02f : 1.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; ++i)
        {
            const float t = ages[i] * 0.01f;
            for (int axis = 0; axis < 3; ++axis)
            {
                const MinMaxCurve& value = *axes[axis];
                float v;
                // The kernel is tested per particle and axis, but it does not change during a run,
                // so the same branch is taken each time.
                if (kernel == MotionKernel::kConstant)
                    v = value.scalar;
                else if (kernel == MotionKernel::kFastCurve)
                {
                    const FastCubicCurve& form = value.maxCurve->fastCubic;
                    // The second segment takes time measured from the split. With a split at 0.5,
                    // t = 0.7 is evaluated at 0.2 in the second segment, and t = 0.5 still belongs
                    // to the first. No scale is multiplied in here, unlike in the branch below.
                    v = t <= form.splitTime ? EvaluateCubicPolynomial(form.segments[0], t)
                                            : EvaluateCubicPolynomial(form.segments[1], t - form.splitTime);
                }
                else
                    v = value.maxCurve->curve.EvaluateWithoutCache(t) * value.scalar;
                // With a constant of 1.5 on the second axis, the force row adds 0.03 per pass and
                // the velocity row 1.5.
                out[axis][i] += v * dt;
            }
        }
        benchmark::DoNotOptimize(out[0]);
        benchmark::ClobberMemory();
    }
}

// Plain functions with the template argument filled in, so that the capture macros below can take
// a simple name and build the row's case from it.
void VelocityUpdateMorix(benchmark::State& state, MotionKernel kernel) { MotionUpdateMorix<false>(state, kernel); }
void VelocityUpdatePeer(benchmark::State& state, MotionKernel kernel) { MotionUpdatePeer<false>(state, kernel); }
void ForceUpdateMorix(benchmark::State& state, MotionKernel kernel) { MotionUpdateMorix<true>(state, kernel); }
void ForceUpdatePeer(benchmark::State& state, MotionKernel kernel) { MotionUpdatePeer<true>(state, kernel); }

// Puts a gradient on the colour module of a ModuleSystem and holds the packed colours the passes
// write. The particle system belongs to the referenced fixture, so nothing is released here.
struct ColorPass
{
    ModuleSystem& fixture = bench::RowFixture<ModuleSystem>();
    std::vector<uint32_t> out = std::vector<uint32_t>(kParticles);

    ColorPass()
    {
        ColorModule& color = fixture.system->GetModules().color;
        color.enabled = true;
        // The gradient mode is set before the keys are written through maxGradient, the gradient
        // that GetGradient later hands to both peers.
        color.gradient.SetState(kMinMaxGradientFixedGradient);
        GradientColorKey keys[5];
        // Red rises from 0 to 0.8 while green falls from 1 to 0.2, at times 0, 0.25, 0.5, 0.75 and
        // 1. Neighbouring keys differ, so each stretch needs a real blend.
        for (int k = 0; k < 5; ++k)
            keys[k] = GradientColorKey{ColorRGBA(0.2f * k, 1.0f - 0.2f * k, 0.5f, 1.0f), 0.25f * k};
        color.gradient.maxGradient->SetColorKeys(keys, 5);
    }
    const Gradient& GetGradient() const { return *fixture.system->GetModules().color.gradient.maxGradient; }
};

// Registered under two names below, once beside each peer, so each comparison has a row of its own
// for this side.
void ColorOverLifetimeMorix(benchmark::State& state)
{
    ColorPass& pass = bench::RowFixture<ColorPass>();
    const ParticleStore& store = pass.fixture.system->GetParticles();
    const ColorModule& color = pass.fixture.system->GetModules().color;
    for (auto _ : state)
    {
        // The age arrays come from the store, but the colours go to the pass's own buffer, which
        // leaves the store's colours untouched.
        color.Update(store, pass.out.data(), kParticles);
        benchmark::DoNotOptimize(pass.out.data());
        benchmark::ClobberMemory();
    }
}

void ColorOverLifetimeFloatPeer(benchmark::State& state)
{
    ColorPass& pass = bench::RowFixture<ColorPass>();
    const float* ages = pass.fixture.system->GetParticles().Floats(kParticleAgePercent);
    const Gradient& gradient = pass.GetGradient();
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; i += 4)
        {
            // Evaluates the gradient directly at four ages without a baked table. The colours are
            // then loaded, multiplied and stored in the same place, so each pass starts from the
            // last one's result.
            const Color4 c = EvaluateGradient4(gradient, Load4(ages + i) * 0.01f);
            StoreColors4(pass.out.data() + i, MultiplyColorRGBA32Rounded(LoadColors4(pass.out.data() + i), c));
        }
        benchmark::DoNotOptimize(pass.out.data());
        benchmark::ClobberMemory();
    }
}

void ColorOverLifetimeScalarPeer(benchmark::State& state)
{
    ColorPass& pass = bench::RowFixture<ColorPass>();
    const float* ages = pass.fixture.system->GetParticles().Floats(kParticleAgePercent);
    const Gradient& gradient = pass.GetGradient();
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; ++i)
        {
            const ColorRGBA32 c(gradient.Evaluate(ages[i] * 0.01f));
            const uint32_t word = pass.out[i];
            // Unpacks the word with the lowest byte as the first channel: 0x04030201 gives 1, 2, 3
            // and 4. GetPackedLittleEndian has to put them back in that order, or channels would
            // trade places from pass to pass.
            const ColorRGBA32 o(static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
                                static_cast<uint8_t>(word >> 24));
            pass.out[i] = MultiplyColorRGBA32Rounded(o, c).GetPackedLittleEndian();
        }
        benchmark::DoNotOptimize(pass.out.data());
        benchmark::ClobberMemory();
    }
}

// The size module on a three-key curve and the rotation module on two constants, over the
// module system's particles.
struct SizeRotationPass
{
    // Borrowed from the row's module system, which deletes it; this struct only adds settings and
    // arrays to it.
    ModuleSystem& fixture = bench::RowFixture<ModuleSystem>();

    SizeRotationPass()
    {
        ParticleStore& store = fixture.system->GetParticles();
        // The size rows write the size scale and the rotation rows the angular velocity, so both
        // arrays are switched on before a benchmark asks for their pointers.
        store.EnableSizeScale();
        store.EnableAngularVelocity();
        ParticleSystemModules& m = fixture.system->GetModules();
        m.size.enabled = true;
        m.size.curve.Reset(kMinMaxCurveScaledCurve, 1.5f);
        AnimationCurve& curve = m.size.curve.maxCurve->curve;
        const Keyframe keys[3] = {Keyframe(0.0f, 0.2f), Keyframe(0.4f, 1.0f), Keyframe(1.0f, 0.1f)};
        curve.Assign(keys, keys + 3);
        // The order matters: new keys first, then the cached evaluation state is dropped, and only
        // then is the polynomial form brought up to date. Form() reads that result.
        curve.InvalidateCache();
        m.size.curve.UpdatePolynomialReady();
        m.rotation.enabled = true;
        m.rotation.curve.Reset(kMinMaxCurveScalarRange, 2.0f);
        // Set after Reset, which is given the upper constant. The range from -1 to 2 is repeated
        // as lo and hi in RotationUpdatePeer.
        m.rotation.curve.minScalar = -1.0f;
    }
    const FastCubicCurve& Form() const { return fixture.system->GetModules().size.curve.maxCurve->fastCubic; }
};

void SizeUpdateMorix(benchmark::State& state)
{
    SizeRotationPass& pass = bench::RowFixture<SizeRotationPass>();
    ParticleStore& store = pass.fixture.system->GetParticles();
    const SizeModule& size = pass.fixture.system->GetModules().size;
    // Without the polynomial form the row would time some other path than the one it is named for,
    // so it reports an error and returns before the timing loop.
    if (!size.curve.IsPolynomialReady())
    {
        state.SkipWithError("the size curve has no polynomial form");
        return;
    }
    for (auto _ : state)
    {
        size.Update(store, 0, kParticles);
        benchmark::DoNotOptimize(store.Floats(kParticleSizeScaleX));
        benchmark::ClobberMemory();
    }
}

void SizeUpdatePeer(benchmark::State& state)
{
    SizeRotationPass& pass = bench::RowFixture<SizeRotationPass>();
    ParticleStore& store = pass.fixture.system->GetParticles();
    const FastCubicCurve& form = pass.Form();
    const float* ages = store.Floats(kParticleAgePercent);
    const float* start = store.Floats(kParticleStartSizeX);
    float* out = store.Floats(kParticleSizeScaleX);
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; ++i)
        {
            const float t = ages[i] * 0.01f;
            // Times up to the split use the first segment, later ones the second with the split
            // taken off: with a split at 0.4, an age of 70 percent is evaluated at 0.3.
            const float f = t <= form.splitTime ? EvaluateCubicPolynomial(form.segments[0], t)
                                                : EvaluateCubicPolynomial(form.segments[1], t - form.splitTime);
            // A curve that dips below zero gives size zero. The result always comes from the start
            // size and not from the last scale, so repeated passes write the same values.
            out[i] = std::max(0.0f, f) * start[i];
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

void SizeUpdateOrdinaryStores(benchmark::State& state)
{
    SizeRotationPass& pass = bench::RowFixture<SizeRotationPass>();
    ParticleStore& store = pass.fixture.system->GetParticles();
    // Copied to a local, unlike the reference in SizeUpdatePeer, so that the stores through out
    // cannot change it and the compiler may keep the coefficients in registers.
    const FastCubicCurve form = pass.Form();
    const float* ages = store.Floats(kParticleAgePercent);
    const float* start = store.Floats(kParticleStartSizeX);
    float* out = store.Floats(kParticleSizeScaleX);
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; i += 4)
            Store4(out + i, Max4(Splat4(0.0f), form.Evaluate4(ParticleAge4(ages + i))) * Load4(start + i));
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

void RotationUpdateMorix(benchmark::State& state)
{
    SizeRotationPass& pass = bench::RowFixture<SizeRotationPass>();
    ParticleStore& store = pass.fixture.system->GetParticles();
    ParticleSystemUpdateData update(*pass.fixture.system);
    const RotationModule& rotation = pass.fixture.system->GetModules().rotation;
    // One value per lane, equal to the peer's threshold of 0.5, which turns about half of the
    // particles the other way.
    const float threshold[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    for (auto _ : state)
    {
        rotation.Update(update, store, 0, kParticles, ParticleStepLengths::Splat(0.02f), threshold);
        benchmark::DoNotOptimize(store.Floats(kParticleAngularVelocityZ));
        benchmark::ClobberMemory();
    }
}

void RotationUpdatePeer(benchmark::State& state)
{
    SizeRotationPass& pass = bench::RowFixture<SizeRotationPass>();
    ParticleStore& store = pass.fixture.system->GetParticles();
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    float* out = store.Floats(kParticleAngularVelocityZ);
    const float lo = -1.0f, hi = 2.0f, threshold = 0.5f;
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; ++i)
        {
            // Both numbers come from the stored seed with different constants, so a particle keeps
            // its speed and its direction in every pass.
            const float r = ParticleRandom01(seeds[i], RotationModule::kRandomConstant);
            const float d = ParticleRandom01(seeds[i], kParticleRotationDirectionConstant);
            // With r = 0.5 the blend gives -1 + 0.5 * 3 = 0.5; a d of 0.7 adds it and a d of 0.3
            // subtracts it. No step length is applied, because the array holds a rate and not an
            // angle. The sum builds up over the passes.
            out[i] += (lo + r * (hi - lo)) * (threshold < d ? 1.0f : -1.0f);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

// The binder the animation module would hold (the program does not start that module).
struct AnimatedSystem
{
    ParticleSystem* system = MakeSystem();
    ParticlePropertyBinding binding;
    BoundProperty bound;

    AnimatedSystem()
    {
        GenericBinding generic;
        // Binds in two steps, from the path text to a generic binding and from that to this
        // system's property. If the first step fails, the second is skipped; the write benchmark
        // checks the binder before using it.
        if (binding.GenerateBinding(String("ClampVelocityModule.dampen"), false, generic))
            binding.BindValue(*system, generic, bound);
    }
    ~AnimatedSystem() { Object::Delete(system); }
};

void ParticleAnimatedWriteMorix(benchmark::State& state)
{
    AnimatedSystem& fixture = bench::RowFixture<AnimatedSystem>();
    // Calling through a null binder would crash, so a path that did not bind ends the row with an
    // error.
    if (fixture.bound.binder == nullptr)
    {
        state.SkipWithError("the dampen path did not bind");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
            fixture.bound.binder->SetFloatValue(fixture.bound, static_cast<float>(i & 255) * (1.0f / 200.0f));
        benchmark::DoNotOptimize(fixture.system->GetModules().clampVelocity.dampen);
    }
}

void ParticleAnimatedWritePeer(benchmark::State& state)
{
    AnimatedSystem& fixture = bench::RowFixture<AnimatedSystem>();
    ClampVelocityModule& clamp = fixture.system->GetModules().clampVelocity;
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
        {
            clamp.dampen = static_cast<float>(i & 255) * (1.0f / 200.0f);
            // The limit is applied after each direct write, to match the checked write on the
            // other side.
            clamp.ValidateDampen();
            // Makes each value count as used. Without it the compiler could keep only the last of
            // the 10,000 writes.
            benchmark::DoNotOptimize(clamp.dampen);
        }
    }
}
} // namespace

BENCHMARK(ClampVelocityUpdateMorix)->Name("ClampVelocityUpdate/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ClampVelocityUpdatePeer)->Name("ClampVelocityUpdate/Peer")->Unit(benchmark::kMicrosecond);
// Each captured kernel gives one row per side, and both sides of a pair have to capture the same
// one. The part of the name before the last slash ties them together.
BENCHMARK_CAPTURE(VelocityUpdateMorix, Constant, MotionKernel::kConstant)->Name("VelocityUpdate/Constant/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(VelocityUpdatePeer, Constant, MotionKernel::kConstant)->Name("VelocityUpdate/Constant/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(VelocityUpdateMorix, FastCurve, MotionKernel::kFastCurve)->Name("VelocityUpdate/FastCurve/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(VelocityUpdatePeer, FastCurve, MotionKernel::kFastCurve)->Name("VelocityUpdate/FastCurve/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(VelocityUpdateMorix, Evaluated, MotionKernel::kEvaluated)->Name("VelocityUpdate/Evaluated/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(VelocityUpdatePeer, Evaluated, MotionKernel::kEvaluated)->Name("VelocityUpdate/Evaluated/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ForceUpdateMorix, Constant, MotionKernel::kConstant)->Name("ForceUpdate/Constant/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ForceUpdatePeer, Constant, MotionKernel::kConstant)->Name("ForceUpdate/Constant/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ForceUpdateMorix, FastCurve, MotionKernel::kFastCurve)->Name("ForceUpdate/FastCurve/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ForceUpdatePeer, FastCurve, MotionKernel::kFastCurve)->Name("ForceUpdate/FastCurve/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ForceUpdateMorix, Evaluated, MotionKernel::kEvaluated)->Name("ForceUpdate/Evaluated/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ForceUpdatePeer, Evaluated, MotionKernel::kEvaluated)->Name("ForceUpdate/Evaluated/Peer")->Unit(benchmark::kMicrosecond);
// The same function is registered here and again for the scalar comparison, so each pair has its
// own measurement.
BENCHMARK(ColorOverLifetimeMorix)->Name("ColorOverLifetimeFloat/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ColorOverLifetimeFloatPeer)->Name("ColorOverLifetimeFloat/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ColorOverLifetimeMorix)->Name("ColorOverLifetimeScalar/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ColorOverLifetimeScalarPeer)->Name("ColorOverLifetimeScalar/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(SizeUpdateMorix)->Name("SizeUpdate/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(SizeUpdatePeer)->Name("SizeUpdate/Peer")->Unit(benchmark::kMicrosecond);
// Reuses the size update of the row above, this time against the loop that differs in how it
// stores its results.
BENCHMARK(SizeUpdateMorix)->Name("SizeUpdateStores/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(SizeUpdateOrdinaryStores)->Name("SizeUpdateStores/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(RotationUpdateMorix)->Name("RotationUpdate/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(RotationUpdatePeer)->Name("RotationUpdate/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleAnimatedWriteMorix)->Name("ParticleAnimatedWrite/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleAnimatedWritePeer)->Name("ParticleAnimatedWrite/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
