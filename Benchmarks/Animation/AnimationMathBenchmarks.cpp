// The animation math on a million values against Eigen's quaternions: the product, the rotation
// of a vector, the composition of two transforms with scale (Eigen's quaternion, rotation and
// component-wise products of the same formula), and the rotation of three Euler angles in
// degrees (Eigen's three angle-axis rotations multiplied). Both sides read the same inputs
// from arrays and write their results to arrays. Over the million values the rows stream their
// arrays through memory (a float3 takes 16 bytes where Eigen's vector takes 12); the "...4096"
// rows run the same loops over the first 4096 values, which stay in the cache, and so compare
// the arithmetic alone.

#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <random>
#include <vector>

#include "Modules/Animation/Math/AnimationMath.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Runs four operations of the animation math and the matching Eigen expressions over shared random
// inputs. GetInputs builds the data once, writing each random value in both libraries' types, so
// index i means the same quaternion, vector or transform on either side. A row takes its element
// count from its benchmark argument, loops over that many leading elements and stores into an
// output array allocated before timing. The macro at the end registers each operation's two
// functions at both sizes. An argument must not exceed this constant, which sizes the inputs and
// the outputs alike.
constexpr int kCount = 1000000;

struct EigenXform
{
    Eigen::Vector3f t;
    Eigen::Quaternionf q;
    Eigen::Vector3f s;
};

// The arrays run in parallel and have kCount elements each. Those whose names begin with e hold
// the Eigen form of the values in the array named without it, and the angles serve both sides as
// they are.
struct Inputs
{
    std::vector<float4> a;
    std::vector<float4> b;
    std::vector<float3> v;
    std::vector<xform> xa;
    std::vector<xform> xb;
    std::vector<Eigen::Quaternionf> ea;
    std::vector<Eigen::Quaternionf> eb;
    std::vector<Eigen::Vector3f> ev;
    std::vector<EigenXform> exa;
    std::vector<EigenXform> exb;
    std::vector<Eigen::Vector3f> angles;
};

// Built by the first row that runs and kept for the later ones. The rows call this before their
// loops, so the generation is not timed.
const Inputs& GetInputs()
{
    static const Inputs inputs = [] {
        Inputs in;
        // The fixed seed repeats the same sequence on each run, which keeps figures from separate
        // runs comparable.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_real_distribution<float> degrees(-180.0f, 180.0f);
        // Four random components rarely have unit length, so the quaternion is normalized; Eigen's
        // vector rotation below assumes a unit quaternion. The generator is captured by reference,
        // so each call moves the shared sequence on.
        auto quat = [&] {
            Eigen::Quaternionf q(unit(random), unit(random), unit(random), unit(random));
            q.normalize();
            return q;
        };
        for (int i = 0; i < kCount; ++i)
        {
            const Eigen::Quaternionf qa = quat(), qb = quat();
            const Eigen::Vector3f v(unit(random), unit(random), unit(random));
            // The x and z scales lie between 0.5 and 1.5 and y stays 1, so a scale is never zero
            // or negative. A draw of -0.4, for instance, gives 0.8.
            const Eigen::Vector3f s(1.0f + 0.5f * unit(random), 1.0f, 1.0f + 0.5f * unit(random));
            in.ea.push_back(qa);
            in.eb.push_back(qb);
            in.ev.push_back(v);
            // Eigen's four-value constructor takes w first, while the float4 here is filled with w
            // last. Components are therefore passed by name to keep both sides on the same
            // rotation.
            in.a.push_back(float4(qa.x(), qa.y(), qa.z(), qa.w()));
            in.b.push_back(float4(qb.x(), qb.y(), qb.z(), qb.w()));
            in.v.push_back(float3(v.x(), v.y(), v.z(), 0.0f));
            in.exa.push_back(EigenXform{v, qa, s});
            // The second transform reuses the first one's vector negated, and its scale unchanged,
            // with a rotation of its own.
            in.exb.push_back(EigenXform{-v, qb, s});
            xform xa;
            // Takes the vector and the quaternion just appended, so these lines have to stay after
            // the pushes of the same step.
            xa.t = in.v.back();
            xa.q = in.a.back();
            xa.s = float3(s.x(), s.y(), s.z(), 1.0f);
            xform xb;
            xb.t = float3(-v.x(), -v.y(), -v.z(), 0.0f);
            xb.q = in.b.back();
            xb.s = xa.s;
            in.xa.push_back(xa);
            in.xb.push_back(xb);
            in.angles.push_back(Eigen::Vector3f(degrees(random), degrees(random), degrees(random)));
        }
        return in;
    }();
    return inputs;
}

void BM_AnimationQuatMulMorix(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    const int count = static_cast<int>(state.range(0));
    // Sized for the full count even when the row covers 4096 elements, and allocated outside the
    // loop.
    std::vector<float4> out(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
            out[i] = QuatMul(in.a[i], in.b[i]);
        // The two calls make the results count as used, so the compiler cannot drop the stores or
        // fold repeated passes into one.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
void BM_AnimationQuatMulPeer(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    const int count = static_cast<int>(state.range(0));
    std::vector<Eigen::Quaternionf> out(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
            out[i] = in.ea[i] * in.eb[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_AnimationQuatMulVecMorix(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    const int count = static_cast<int>(state.range(0));
    std::vector<float3> out(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
            out[i] = QuatMulVec(in.a[i], in.v[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
void BM_AnimationQuatMulVecPeer(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    const int count = static_cast<int>(state.range(0));
    std::vector<Eigen::Vector3f> out(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
            out[i] = in.ea[i]._transformVector(in.ev[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_AnimationXformMulMorix(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    const int count = static_cast<int>(state.range(0));
    std::vector<xform> out(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
            out[i] = XformMul(in.xa[i], in.xb[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
void BM_AnimationXformMulPeer(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    const int count = static_cast<int>(state.range(0));
    std::vector<EigenXform> out(kCount);
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
        {
            const EigenXform& a = in.exa[i];
            const EigenXform& b = in.exb[i];
            // The inner translation is scaled, then rotated, then offset by the outer one. With no
            // rotation, an outer x translation of 1, an outer x scale of 1.5 and an inner x
            // translation of 2, the result is 1 + 1.5 * 2 = 4.
            out[i].t = a.t + a.q._transformVector(a.s.cwiseProduct(b.t));
            out[i].q = a.q * b.q;
            // Scales multiply per component and the inner rotation is not taken into account, so
            // the result remains a plain three-part transform.
            out[i].s = a.s.cwiseProduct(b.s);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_AnimationQuatFromEulerMorix(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    const int count = static_cast<int>(state.range(0));
    std::vector<float4> out(kCount);
    for (auto _ : state)
    {
        // The angles go in as degrees, without the conversion that the peer has to make in its
        // loop.
        for (int i = 0; i < count; ++i)
            out[i] = QuatFromEuler(in.angles[i].x(), in.angles[i].y(), in.angles[i].z(), kEulerOrderXYZ);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
void BM_AnimationQuatFromEulerPeer(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    const int count = static_cast<int>(state.range(0));
    std::vector<Eigen::Quaternionf> out(kCount);
    // Pi / 180, which takes degrees to the radians that Eigen's angle-axis type expects: 90
    // becomes about 1.5708.
    constexpr float kRadians = 0.017453292f;
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
        {
            const Eigen::Vector3f& a = in.angles[i];
            // The rightmost factor acts first on a vector, so this turns about x, then y, then z.
            // Another order of factors would give a different rotation for the same three angles.
            out[i] = Eigen::AngleAxisf(a.z() * kRadians, Eigen::Vector3f::UnitZ()) * Eigen::AngleAxisf(a.y() * kRadians, Eigen::Vector3f::UnitY()) *
                     Eigen::AngleAxisf(a.x() * kRadians, Eigen::Vector3f::UnitX());
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

// Each pair over the million values and over the first 4096 of them.
#define MORIX_ANIMATION_MATH_PAIR(name)                                                                      \
    BENCHMARK(BM_##name##Morix)->Name("BM_" #name "/Morix")->Arg(kCount)->Unit(benchmark::kMillisecond);   \
    BENCHMARK(BM_##name##Peer)->Name("BM_" #name "/Peer")->Arg(kCount)->Unit(benchmark::kMillisecond);     \
    BENCHMARK(BM_##name##Morix)->Name("BM_" #name "4096/Morix")->Arg(4096)->Unit(benchmark::kMicrosecond); \
    BENCHMARK(BM_##name##Peer)->Name("BM_" #name "4096/Peer")->Arg(4096)->Unit(benchmark::kMicrosecond)

// Each use registers four rows. This one yields BM_AnimationQuatMul and BM_AnimationQuatMul4096,
// each with a Morix and a Peer row. The argument is pasted into the function names, so both
// BM_AnimationQuatMulMorix and BM_AnimationQuatMulPeer must exist or the line does not compile.
MORIX_ANIMATION_MATH_PAIR(AnimationQuatMul);
MORIX_ANIMATION_MATH_PAIR(AnimationQuatMulVec);
MORIX_ANIMATION_MATH_PAIR(AnimationXformMul);
MORIX_ANIMATION_MATH_PAIR(AnimationQuatFromEuler);
} // namespace MORIX_BENCHMARK_LOCAL
