// The main module's spawn and gravity kernels and the shape module's placement.
//
// - InitialSpawn: start values of 100,000 particles with every optional 3D array (size3D and
//   rotation3D on, a two-constants lifetime and size), against a scalar loop of the same steps
//   one particle at a time with the same draws (four scalar generators stepped in turn).
// - IntegrateGravity: gravity into 100,000 particles' velocities with the module velocity
//   cleared, against a scalar loop of the same sums.
// - PlaceSphere and PlaceConeScattered: the shape placement of 100,000 particles on a sphere and
//   on a cone (scattered arc), against scalar ports of the same recipes (the same draws and
//   polynomial stand-ins) one particle at a time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Emission/ShapeQuads.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// A multiple of four, so the four scalar generators of the peer loops serve 25,000 particles each
// in a pass.
constexpr int kParticles = 100000;

// One particle system with its start settings made, which both sides of a row reach through
// bench::RowFixture. It owns the system it produces and deletes it, so copying is off: two copies
// would delete the same object twice.
struct EmissionSystem
{
    ParticleSystem* system = static_cast<ParticleSystem*>(
        ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));

    EmissionSystem()
    {
        // The optional arrays are switched on before the store is sized to 100,000, because the
        // peer spawn loop writes the X and Y rotations, the Y and Z sizes and the size scales by
        // index for the full count.
        ParticleStore& store = system->GetParticles();
        store.Enable3DSize();
        store.Enable3DRotation();
        store.EnableSizeScale();
        store.Reserve(kParticles);
        store.Resize(kParticles);
        InitialModule& initial = system->GetModules().initial;
        initial.size3D = true;
        initial.rotation3D = true;
        // Compared with a draw per particle in the peer loop, so at 0.5 about half of the
        // particles get their start rotation negated.
        initial.randomizeRotationDirection = 0.5f;
        // Reset takes the upper constant and minScalar, set after it, the lower one: lifetimes run
        // from 2 to 5 and sizes from 0.5 to 2.
        initial.startLifetime.Reset(kMinMaxCurveScalarRange, 5.0f);
        initial.startLifetime.minScalar = 2.0f;
        initial.startSize.Reset(kMinMaxCurveScalarRange, 2.0f);
        initial.startSize.minScalar = 0.5f;
        initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
        system->GetSettings().moveWithTransform = kParticleSimulationWorld;
    }
    ~EmissionSystem() { Object::Delete(system); }
    EmissionSystem(const EmissionSystem&) = delete;
    EmissionSystem& operator=(const EmissionSystem&) = delete;
};

void InitialSpawnMorix(benchmark::State& state)
{
    EmissionSystem& fixture = bench::RowFixture<EmissionSystem>();
    InitialModule& initial = fixture.system->GetModules().initial;
    Matrix4x4f identity;
    identity.SetIdentity();
    // One time for each of four lanes. It has to equal the 0.25 that the peer passes to Evaluate,
    // or the two sides would read their curves at different points.
    const float times[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    for (auto _ : state)
    {
        initial.Spawn(fixture.system->GetParticles(), identity, 0, times);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

// The same steps for one particle at a time: its lane's generator, each curve evaluated alone.
void InitialSpawnPeer(benchmark::State& state)
{
    EmissionSystem& fixture = bench::RowFixture<EmissionSystem>();
    const InitialModule& initial = fixture.system->GetModules().initial;
    ParticleStore& store = fixture.system->GetParticles();
    // Particle i draws from generator i & 3, so particles 1, 5 and 9 share the second one. The
    // generators live outside the timed loop: each pass goes on with the sequence where the last
    // one stopped.
    XorshiftRandom lanes[4] = {XorshiftRandom(1), XorshiftRandom(368), XorshiftRandom(735), XorshiftRandom(1102)};
    // The order here is the order of the draws and also fixes the meaning of values[0] to
    // values[6] below. Moving an entry changes which draw feeds which setting and which array it
    // lands in.
    const MinMaxCurve* curves[] = {&initial.startLifetime, &initial.startSize, &initial.startSizeY, &initial.startSizeZ,
                                   &initial.startRotation, &initial.startRotationX, &initial.startRotationY};
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; ++i)
        {
            XorshiftRandom& random = lanes[i & 3];
            // The particle's seed is the first number taken from its lane, ahead of the seven
            // curve draws and the colour draw.
            const uint32_t seed = random.Get();
            store.Words(kParticleRandomSeed)[i] = seed;
            // The sign is worked out from the stored seed and a constant and takes nothing from
            // the lane. With the setting at 0.5, a value of 0.7 gives 1 and a value of 0.3 gives
            // -1.
            const float sign = initial.randomizeRotationDirection < ParticleRandom01(seed, 0xFF2BB1A4u) ? 1.0f : -1.0f;
            store.Floats(kParticlePositionX)[i] = store.Floats(kParticlePositionY)[i] = store.Floats(kParticlePositionZ)[i] = 0.0f;
            store.Floats(kParticleVelocityX)[i] = store.Floats(kParticleVelocityY)[i] = 0.0f;
            store.Floats(kParticleVelocityZ)[i] = 1.0f;
            store.Floats(kParticleAgePercent)[i] = 0.0f;
            float values[7];
            for (int c = 0; c < 7; ++c)
                values[c] = curves[c]->Evaluate(0.25f, DrawParticleRandom01(random));
            // The store keeps the reciprocal, so a lifetime of 2 is written as 0.5. The floor of
            // 1e-5 keeps a zero or negative lifetime from dividing by zero; such a particle gets
            // about 100,000.
            store.Floats(kParticleInvStartLifetime)[i] = 1.0f / std::max(1e-5f, values[0]);
            // The start size and the current size begin equal, and a negative draw is raised to
            // zero.
            store.Floats(kParticleStartSizeX)[i] = store.Floats(kParticleSizeScaleX)[i] = std::max(0.0f, values[1]);
            store.Floats(kParticleStartSizeY)[i] = store.Floats(kParticleSizeScaleY)[i] = std::max(0.0f, values[2]);
            store.Floats(kParticleStartSizeZ)[i] = store.Floats(kParticleSizeScaleZ)[i] = std::max(0.0f, values[3]);
            // One sign serves the three axes, so a particle's rotation is flipped as a whole and
            // not axis by axis.
            store.Floats(kParticleRotationZ)[i] = values[4] * sign;
            store.Floats(kParticleRotationX)[i] = values[5] * sign;
            store.Floats(kParticleRotationY)[i] = values[6] * sign;
            const ColorRGBA32 color = initial.startColor.Evaluate32(0.25f, DrawParticleRandom01(random));
            // Copying the bytes turns the colour into the store's 32-bit word without reading the
            // object through a pointer of another type.
            uint32_t packed;
            std::memcpy(&packed, &color, sizeof(packed));
            store.Words(kParticleColor)[i] = packed;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void IntegrateGravityMorix(benchmark::State& state)
{
    EmissionSystem& fixture = bench::RowFixture<EmissionSystem>();
    ParticleSystem& system = *fixture.system;
    // The same 0.02 step stands as a literal in the peer's product; change both together.
    const ParticleStepLengths steps = ParticleStepLengths::Splat(0.02f);
    for (auto _ : state)
    {
        system.GetModules().initial.IntegrateGravity(system.GetSettings(), system.GetState(), system.GetParticles(), 0, kParticles, steps, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void IntegrateGravityPeer(benchmark::State& state)
{
    EmissionSystem& fixture = bench::RowFixture<EmissionSystem>();
    ParticleSystem& system = *fixture.system;
    ParticleStore& store = system.GetParticles();
    for (auto _ : state)
    {
        // The step's velocity change is the same for each particle, so it is worked out once per
        // pass, inside the timed loop. With a modifier of 1, a gravity of -10 on an axis would add
        // -0.2 there. The velocities are not reset between passes and go on growing.
        const Vector3f g = system.GetModules().initial.GetGravity() * (system.GetModules().initial.gravityModifier.Evaluate(0.0f, 1.0f) * 0.02f);
        for (int i = 0; i < kParticles; ++i)
        {
            store.Floats(kParticleVelocityX)[i] += g.x;
            store.Floats(kParticleVelocityY)[i] += g.y;
            store.Floats(kParticleVelocityZ)[i] += g.z;
            store.Floats(kParticleModuleVelocityX)[i] = store.Floats(kParticleModuleVelocityY)[i] = store.Floats(kParticleModuleVelocityZ)[i] = 0.0f;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

// ---- Scalar ports of the placement recipes.
float Cos2Pi(float t)
{
    // Takes t in turns, not radians. Dropping the nearest whole turn and folding leaves f between
    // -0.25 and 0.25, where the cosine equals the sine of f turns, which the odd polynomial below
    // approximates. So t = 0 gives f = 0.25 and a result of 1, t = 0.25 gives 0, and t = 0.5 gives
    // -1. Callers pass t - 0.25 to get the sine.
    const float f = 0.25f - std::fabs(t - std::nearbyint(t));
    const float g = f * f;
    const float g2 = g * g;
    return f * (((g * -41.3416595f + 6.28318501f) + (g * -76.5686188f + 81.6018219f) * g2) + g2 * g2 * 39.657032f);
}
// Steps the generator once per call, so the order and number of calls in the placement loop decide
// which draw each quantity gets.
float Unit(XorshiftRandom& random) { return ParticleRandomToFloat01(random.Get()); }
float InverseSqrt(float m)
{
    // A first estimate held to the largest finite float, then one Newton step to refine it. For m
    // = 4 the estimate is 0.5, and 0.25 * (3 - 4 * 0.25) keeps it at 0.5.
    float r = std::min(0.999999821f / std::sqrt(m), 3.40282347e38f);
    return (r * 0.5f) * (3.00000024f - m * (r * r));
}
// Adds p to the position already stored but replaces the velocity with d at unit length. The
// positions therefore build up from pass to pass, while the velocities do not.
void WriteScalar(ParticleStore& store, int i, const Vector3f& p, Vector3f d)
{
    const float m = d.x * d.x + d.y * d.y + d.z * d.z;
    // The test is on the squared length, so directions shorter than about 1e-15 fall back to the Z
    // axis and are not divided by almost nothing. A d of (0, 0, 2) has m = 4 and is written as (0,
    // 0, 1).
    d = m > 1e-30f ? d * InverseSqrt(m) : Vector3f(0.0f, 0.0f, 1.0f);
    store.Floats(kParticlePositionX)[i] += p.x;
    store.Floats(kParticlePositionY)[i] += p.y;
    store.Floats(kParticlePositionZ)[i] += p.z;
    store.Floats(kParticleVelocityX)[i] = d.x;
    store.Floats(kParticleVelocityY)[i] = d.y;
    store.Floats(kParticleVelocityZ)[i] = d.z;
}

void PlaceMorix(benchmark::State& state, int32_t type)
{
    EmissionSystem& fixture = bench::RowFixture<EmissionSystem>();
    ParticleSystem& system = *fixture.system;
    ShapeModule& shape = system.GetModules().shape;
    // Only the type is chosen here. The peer carries its own numbers for the angle and radius
    // range, so a shape setting changed in this function has to be changed there as well.
    shape.type = type;
    for (auto _ : state)
    {
        shape.PlaceParticles(system.GetState(), system.GetParticles(), 0.0f, 0.0f, Matrix3x3f::Identity(), 0, false, kParticles);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void PlacePeer(benchmark::State& state, int32_t type)
{
    EmissionSystem& fixture = bench::RowFixture<EmissionSystem>();
    ParticleStore& store = fixture.system->GetParticles();
    XorshiftRandom lanes[4] = {XorshiftRandom(0), XorshiftRandom(367), XorshiftRandom(734), XorshiftRandom(1101)};
    // 25 degrees in radians, about 0.436. Multiplying by 0.159154937, which is 1 / (2 pi), turns
    // it into the 0.0694 turns that Cos2Pi expects, giving a sine of about 0.423 and a cosine of
    // about 0.906.
    const float a = (2.0f * (25.0f / 360.0f)) * 3.14159274f;
    const float sinA = Cos2Pi(a * 0.159154937f - 0.25f);
    const float cosA = Cos2Pi(a * 0.159154937f);
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; ++i)
        {
            XorshiftRandom& random = lanes[i & 3];
            // The sphere takes three draws per particle; any other type runs the cone branch with
            // two.
            if (type == kShapeSphere)
            {
                const float u1 = Unit(random);
                const float u2 = Unit(random);
                // Equal to 1 - 2 * u1, so u1 = 0.25 gives z = 0.5. An even spread in z is what
                // spreads directions evenly over a sphere; s below is the radius of the circle at
                // that height, 0.8 for z = 0.6.
                const float z = u1 * -1.0f + (1.0f - u1);
                const float t = u2 * 6.28318548f * 0.159154937f;
                const float s = std::sqrt(1.0f - z * z);
                const float u3 = Unit(random);
                // The cube root spreads the particles evenly by volume between two radii: u3 = 0
                // gives 1, and u3 = 1 gives the cube root of 0.01, about 0.215.
                const float root = CubeRootApprox(u3 * 0.01f + (1.0f - u3));
                const Vector3f p(Cos2Pi(t) * s * root, Cos2Pi(t - 0.25f) * s * root, z * root);
                // The position doubles as the direction, so particles leave straight outward from
                // the centre.
                WriteScalar(store, i, p, p);
            }
            else
            {
                const float turn = Unit(random) * (2.0f * 3.14159274f) * 0.159154937f;
                const float u = Unit(random);
                // The square root spreads the particles evenly by area over a ring: u = 0 gives
                // radius 1 and u = 1 gives 0.1.
                const float radial = std::sqrt(u * 0.01f + (1.0f - u));
                const float c = Cos2Pi(turn) * radial;
                const float e = Cos2Pi(turn - 0.25f) * radial;
                // The direction leans outward with the radius: the full 25 degrees at radius 1,
                // under 3 degrees at 0.1. It has unit length only at the rim, so WriteScalar has
                // to normalise it.
                WriteScalar(store, i, Vector3f(c, e, 0.0f), Vector3f(c * sinA, e * sinA, cosA));
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
} // namespace

BENCHMARK(InitialSpawnMorix)->Name("InitialSpawn/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(InitialSpawnPeer)->Name("InitialSpawn/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(IntegrateGravityMorix)->Name("IntegrateGravity/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(IntegrateGravityPeer)->Name("IntegrateGravity/Peer")->Unit(benchmark::kMicrosecond);
// The captured shape type becomes the function's second argument, so one pair of functions serves
// both the sphere and the cone rows.
BENCHMARK_CAPTURE(PlaceMorix, Sphere, kShapeSphere)->Name("PlaceSphere/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlacePeer, Sphere, kShapeSphere)->Name("PlaceSphere/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlaceMorix, Cone, kShapeCone)->Name("PlaceConeScattered/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlacePeer, Cone, kShapeCone)->Name("PlaceConeScattered/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
