// A body's 24 muscle nodes (twist-first frames with the body's limits) read as muscle values
// and set back, against the same formulas with the standard library's arc tangent and tangent
// in place of the shared sine polynomial.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Modules/Animation/Human/MuscleSpace.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Reads 24 joint rotations as muscle values and writes them back, through the engine's skeleton
// calls and through a peer with the same formulas on standard library functions. Both benchmarks
// share one lazily built input set and update its pose in place, so every pass starts from the
// rotations the last one left. Reading and writing are inverse steps: a rotation is taken into the
// joint's frame, split into three half-angle tangents and scaled by the limits, then rebuilt in
// reverse order.
constexpr uint32_t kNodes = 24;

struct MuscleInputs
{
    // The skeleton and the local pose are set up with the data pointers of these vectors, so the
    // vectors must not be resized afterwards.
    std::vector<SkeletonNode> nodes;
    std::vector<uint32_t> ids;
    std::vector<SkeletonAxes> axes;
    std::vector<xform> pose;
    Skeleton skeleton;
    SkeletonPose local;
};

float4 RandomQuat(std::mt19937& random)
{
    std::normal_distribution<float> n(0.0f, 1.0f);
    return QuatNormalize(float4(n(random), n(random), n(random), n(random)));
}

MuscleInputs& GetMuscleInputs()
{
    static MuscleInputs* inputs = [] {
        MuscleInputs* in = new MuscleInputs();
        std::mt19937 random(24);
        in->nodes.resize(kNodes);
        in->ids.resize(kNodes);
        in->axes.resize(kNodes);
        in->pose.resize(kNodes);
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            in->nodes[i] = SkeletonNode{int32_t(i) - 1, int32_t(i)};
            // The index is shifted by one, so nodes 0 to 23 use descriptions 1 to 24 and
            // description 0 is left out. The result is dereferenced at once, so each of these must
            // exist.
            const HumanBoneDescription& d = *GetHumanBoneDescription(int32_t(i) + 1);
            SkeletonAxes& a = in->axes[i];
            a.m_Type = kAxesTwistFirst;
            a.m_PreQ = RandomQuat(random);
            a.m_PostQ = RandomQuat(random);
            a.m_Sgn = float3(d.m_Sign.x, d.m_Sign.y, d.m_Sign.z, 1.0f);
            // Limits go from degrees to radians, 90 becoming about 1.5708, because the angles
            // measured against them come from an arc tangent.
            a.m_Limit.m_Min = float3(d.m_Min.x * 0.0174533f, d.m_Min.y * 0.0174533f, d.m_Min.z * 0.0174533f, 0.0f);
            a.m_Limit.m_Max = float3(d.m_Max.x * 0.0174533f, d.m_Max.y * 0.0174533f, d.m_Max.z * 0.0174533f, 0.0f);
            in->pose[i] = XformIdentity();
            in->pose[i].q = RandomQuat(random);
        }
        in->skeleton.m_Count = kNodes;
        // The pointers are taken only now, after the vectors have reached their final size.
        in->skeleton.m_Node.Set(in->nodes.data());
        in->skeleton.m_ID.Set(in->ids.data());
        in->skeleton.m_AxesCount = kNodes;
        in->skeleton.m_AxesArray.Set(in->axes.data());
        in->local.m_Count = kNodes;
        in->local.m_X.Set(in->pose.data());
        return in;
    }();
    return *inputs;
}

float Lane(const float3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

// Takes the rotation into the joint's frame with conj(pre) * q * post, the reverse of the last
// step of PeerSetDoF, and turns its three tangents into values relative to the limits.
float4 PeerGetDoF(const SkeletonAxes& axes, const float4& q)
{
    const float4 a = QuatNormalize(QuatMul(QuatConj(axes.m_PreQ), QuatMul(q, axes.m_PostQ)));
    // A w close to zero, a half turn, is replaced by 1e-6 so that the divisions below stay finite.
    const float w = std::fabs(a.w) < 1e-6f ? 1e-6f : a.w;
    const float x = a.x / w, y = a.y / w, z = a.z / w;
    const float k = 1.0f + x * x;
    // Undoes the mixing in PeerSetDoF. Tangents (1, 0.5, 0.25) are stored there as y = 0.75 and z
    // = -0.25; here k = 2 gives (0.75 + 0.25) / 2 = 0.5 and (-0.25 + 0.75) / 2 = 0.25 again.
    float t[3] = {x, (y - x * z) / k, (z + x * y) / k};
    float out[3];
    for (int c = 0; c < 3; ++c)
    {
        const float angle = 2.0f * std::atan2(std::signbit(Lane(axes.m_Sgn, c)) ? -t[c] : t[c], 1.0f);
        const float min = Lane(axes.m_Limit.m_Min, c), max = Lane(axes.m_Limit.m_Max, c);
        // Each side is scaled by its own limit, so the lower limit reads as -1 and the upper as 1:
        // with min = -0.8, an angle of -0.4 gives -0.5. Angles past a limit are not clamped and
        // exceed 1 in size. A limit of zero gives 0, and one on the wrong side of zero passes the
        // angle through unscaled.
        out[c] = angle < 0.0f ? (min < 0.0f   ? -angle / min
                                 : min > 0.0f ? angle
                                              : 0.0f)
                              : (max > 0.0f   ? angle / max
                                 : max < 0.0f ? angle
                                              : 0.0f);
    }
    return float4(out[0], out[1], out[2], 0.0f);
}

float4 PeerSetDoF(const SkeletonAxes& axes, const float4& v)
{
    const float values[3] = {v.x, v.y, v.z};
    float t[3];
    for (int c = 0; c < 3; ++c)
    {
        const float min = Lane(axes.m_Limit.m_Min, c), max = Lane(axes.m_Limit.m_Max, c);
        const float value = values[c];
        // Inverts the scaling of PeerGetDoF case by case: -0.5 with min = -0.8 gives back -0.4.
        const float angle = value < 0.0f ? (min < 0.0f   ? -value * min
                                            : min > 0.0f ? value
                                                         : 0.0f)
                                         : (max > 0.0f   ? value * max
                                            : max < 0.0f ? value
                                                         : 0.0f);
        const float r = std::fabs(angle) + 3.14159265f;
        // Wraps the angle into one turn around zero, working on its size and restoring the sign: 4
        // becomes 7.1416 - 6.2832 - 3.1416 = -2.2832, the same direction.
        const float wrapped = (angle < 0.0f ? -1.0f : 1.0f) * (r - 6.28318531f * std::trunc(r / 6.28318531f) - 3.14159265f);
        // The half angle is held just inside a quarter turn, where the tangent is still finite and
        // keeps its sign.
        const float tangent = std::tan(std::clamp(wrapped * 0.5f, -1.5707954f, 1.5707954f));
        t[c] = std::signbit(Lane(axes.m_Sgn, c)) ? -tangent : tangent;
    }
    // The tangents are combined with w = 1 and normalised, so no sine or cosine is needed.
    const float4 a = QuatNormalize(float4(t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0f));
    return QuatNormalize(QuatMul(axes.m_PreQ, QuatMul(a, QuatConj(axes.m_PostQ))));
}

void BM_MuscleSpaceGetSetMorix(benchmark::State& state)
{
    MuscleInputs& in = GetMuscleInputs();
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            const float4 values = SkeletonGetDoF(in.skeleton, in.local, int32_t(i));
            // Writing the values back makes the pass a round trip, so the pose stays usable for
            // the next iteration.
            SkeletonSetDoF(in.skeleton, in.local, &values, int32_t(i));
        }
        benchmark::DoNotOptimize(in.pose.data());
        benchmark::ClobberMemory();
    }
}
void BM_MuscleSpaceGetSetPeer(benchmark::State& state)
{
    MuscleInputs& in = GetMuscleInputs();
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kNodes; ++i)
        {
            const float4 values = PeerGetDoF(in.axes[i], in.pose[i].q);
            in.pose[i].q = PeerSetDoF(in.axes[i], values);
        }
        benchmark::DoNotOptimize(in.pose.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_MuscleSpaceGetSetMorix);
BENCHMARK(BM_MuscleSpaceGetSetPeer);
} // namespace MORIX_BENCHMARK_LOCAL
