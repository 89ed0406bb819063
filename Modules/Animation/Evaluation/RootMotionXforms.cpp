/*
 * Reads xforms out of clip curves and does the arithmetic of looping root motion on them. The
 * readers end in ReadChannelX, which looks channels up in the clip's index array and fetches
 * values through a lambda, so sampled, start and stop values share the same bounds checks and
 * normalisation. AccumulateCycles builds the xform that takes one end of the loop to the other,
 * raises it to the number of loops with PowerOf and applies it from the left. The other helpers
 * are independent, and nothing here keeps state between calls.
 */
#include "Modules/Animation/Evaluation/RootMotionXforms.h"

#include <cmath>
#include <cstdint>

#include "Modules/Animation/Evaluation/HumanCurveChannels.h"

namespace morix
{
namespace root_motion_xforms_detail
{
using namespace animation_math_detail;

// The seven channels from c on through the clip's map; unbound ones (and curves past the clip's
// own) take the identity's values.
template<class Read>
xform ReadChannelX(const ClipMuscleConstant& clip, int32_t channel, Read read)
{
    if (channel < 0 || channel + kHumanCurveXformComponentCount > kHumanCurveChannelCount)
        return XformIdentity();
    // A clip without delta data gets a count of 0, so read is not called and the lambdas may hold
    // a null delta pointer.
    const int64_t curveCount = clip.m_ValueArrayDelta.data() != nullptr ? clip.m_ValueArrayDelta.size() : 0;
    float v[kHumanCurveXformComponentCount] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    for (int32_t k = 0; k < kHumanCurveXformComponentCount; ++k)
    {
        const int32_t curve = clip.m_IndexArray[channel + k];
        if (curve >= 0 && curve < curveCount)
            v[k] = read(curve);
    }
    xform x;
    x.t = float3(v[0], v[1], v[2], 0.0f);
    x.q = QuatNormalize(float4(v[3], v[4], v[5], v[6]));
    x.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    return x;
}

// a then b, scales left out: t = a.t + rotate(a.q, b.t), q = a.q (x) b.q. The rotation is kept at
// unit length, since a squared power compounds any drift of it.
xform ComposeUnitScale(const xform& a, const xform& b, bool renormalize)
{
    xform r;
    r.t = float3(_mm_add_ps(a.t.Load(), animation_math_detail::QuatMulVec(a.q.Load(), b.t.Load())));
    const __m128 q = animation_math_detail::QuatMul(a.q.Load(), b.q.Load());
    r.q = float4(renormalize ? animation_math_detail::QuatNormalize(q) : q);
    r.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    return r;
}

xform PowerOf(const xform& delta, uint32_t n)
{
    xform result = XformIdentity();
    xform base = delta;
    base.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    bool first = true;
    while (n != 0)
    {
        if ((n & 1u) != 0)
        {
            // For n = 5, binary 101, the first bit takes delta, the second is skipped and the
            // third composes delta with delta^4. Powers of one xform commute, so the order of the
            // factors does not matter.
            result = first ? base : ComposeUnitScale(result, base, false);
            first = false;
        }
        n >>= 1;
        if (n != 0)
            base = ComposeUnitScale(base, base, true);
    }
    return result;
}
} // namespace root_motion_xforms_detail

using namespace root_motion_xforms_detail;

xform GetChannelXFromValues(const ClipMuscleConstant& clip, const float* values, int32_t channel)
{
    if (values == nullptr)
        return XformIdentity();
    return ReadChannelX(clip, channel, [values](int32_t curve) { return values[curve]; });
}

xform GetMotionXFromValues(const ClipMuscleConstant& clip, const float* values)
{
    return GetChannelXFromValues(clip, values, kHumanCurveMotionFirst);
}

xform GetRootXFromValues(const ClipMuscleConstant& clip, const float* values)
{
    return GetChannelXFromValues(clip, values, kHumanCurveRootFirst);
}

xform GetGoalXFromValues(const ClipMuscleConstant& clip, const float* values, int32_t goal)
{
    // Goal 4 would start at channel 42, the first body muscle, so this check keeps muscle curves
    // from being read as an xform.
    if (goal < 0 || goal >= kHumanGoalCount)
        return XformIdentity();
    return GetChannelXFromValues(clip, values, kHumanCurveGoalFirst + kHumanCurveXformComponentCount * goal);
}

xform GetChannelXFromDelta(const ClipMuscleConstant& clip, int32_t channel, ClipDeltaValue which)
{
    const ValueDelta* deltas = clip.m_ValueArrayDelta.data();
    if (which == ClipDeltaValue::kStart)
        return ReadChannelX(clip, channel, [deltas](int32_t curve) { return deltas[curve].m_Start; });
    return ReadChannelX(clip, channel, [deltas](int32_t curve) { return deltas[curve].m_Stop; });
}

xform GetMotionXFromDelta(const ClipMuscleConstant& clip, ClipDeltaValue which)
{
    return GetChannelXFromDelta(clip, kHumanCurveMotionFirst, which);
}

xform GetRootXFromDelta(const ClipMuscleConstant& clip, ClipDeltaValue which)
{
    return GetChannelXFromDelta(clip, kHumanCurveRootFirst, which);
}

// The sign is tested before the cast, since a negative n would become a huge unsigned count.
xform XformPower(const xform& delta, int32_t n) { return n <= 0 ? XformIdentity() : PowerOf(delta, uint32_t(n)); }

xform AccumulateCycles(const xform& x, const xform& start, const xform& stop, int32_t n, float speed)
{
    if (n == 0)
        return x;
    // With start at x 0, stop at x 2, no rotation and the input at 0.5, n = 3 gives 6.5. If n or
    // speed is negative, but not both, the ends swap, one loop moves by -2 and the result is -5.5.
    const bool backwards = (speed < 0.0f) != (n < 0);
    const xform& a = backwards ? stop : start;
    const xform& b = backwards ? start : stop;
    // The conjugate is the inverse only of a unit quaternion, so start and stop need normalised
    // rotations, as ReadChannelX produces.
    const __m128 aInverseQ = animation_math_detail::QuatConj(a.q.Load());
    const __m128 k = _mm_mul_ps(b.s.Load(), animation_math_detail::RcpSafe(b.s.Load()));
    const __m128 aInverseT = animation_math_detail::QuatMulVec(aInverseQ, _mm_xor_ps(a.t.Load(), SignMask(true, true, true, true)));
    xform loop;
    loop.q = float4(animation_math_detail::QuatMul(b.q.Load(), aInverseQ));
    loop.t = float3(_mm_add_ps(b.t.Load(), animation_math_detail::QuatMulVec(b.q.Load(), _mm_mul_ps(k, aInverseT))));
    loop.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    // Unsigned negation gives 2147483648 for INT32_MIN, where negating the int itself would
    // overflow.
    const uint32_t magnitude = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    const xform power = PowerOf(loop, magnitude);
    xform result;
    result.t = float3(_mm_add_ps(power.t.Load(), animation_math_detail::QuatMulVec(power.q.Load(), x.t.Load())));
    result.q = float4(animation_math_detail::QuatMul(power.q.Load(), x.q.Load()));
    result.s = x.s;
    return result;
}

void ApplyRootOffset(xform& x, const float4& offsetT, const float4& offsetQ, const xform& reference, bool keepRotation, bool keepHeight,
                     bool keepHorizontal)
{
    x.t = float3(_mm_add_ps(x.t.Load(), offsetT.Load()));
    x.q = QuatNormalize(QuatMul(offsetQ, x.q));
    // The switches come last, so a reference value replaces the offset result instead of adding to
    // it.
    if (keepRotation)
        x.q = reference.q;
    if (keepHeight)
        x.t.y = reference.t.y;
    if (keepHorizontal)
    {
        x.t.x = reference.t.x;
        x.t.z = reference.t.z;
    }
}

float4 QuatProjectYaw(const float4& q)
{
    // u = rotate(q, (0, 1, 0)); f = (u x (0, 1, 0), u.y + |u|) = (-u.z, 0, u.x, u.y + |u|) takes u
    // onto the vertical; of p = f (x) q only y and w are kept.
    const float ux = 2.0f * (q.x * q.y - q.w * q.z);
    const float uy = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    const float uz = 2.0f * (q.w * q.x + q.y * q.z);
    const float fx = -uz, fz = ux, fw = uy + std::sqrt(ux * ux + uy * uy + uz * uz);
    const float py = fw * q.y + fz * q.x - fx * q.z;
    const float pw = fw * q.w - fx * q.x - fz * q.z;
    const float d = py * py + pw * pw;
    // A half turn about x, q = (1, 0, 0, 0), points u straight down: f is all zero, d is 0 and no
    // yaw can be recovered. The negated comparison also sends NaN to the identity.
    if (!(d > 1e-30f))
        return QuatIdentity();
    const float length = std::sqrt(d);
    return float4(0.0f, py / length, 0.0f, pw / length);
}

float4 ClipOrientationOffset(float degrees)
{
    const float a = degrees * 0.017453292f;
    float r = std::fabs(a) + 3.1415927f;
    // Adding pi, removing whole turns and taking pi off again wraps the magnitude: 270 degrees is
    // 4.712, plus pi is 7.854, less one turn is 1.571, less pi is -1.571, or -90 degrees.
    r = r - 6.2831855f * std::trunc(r / 6.2831855f) - 3.1415927f;
    // The wrapped magnitude takes the angle's sign: its sign bit flipped by a's.
    if (std::signbit(a))
        r = -r;
    float h = r * 0.5f;
    h = h < -1.5707954f ? -1.5707954f : (h > 1.5707954f ? 1.5707954f : h);
    __m128 sines, cosines;
    // The half angle is passed as a fraction of a full turn: -90 degrees has the half angle -45,
    // which becomes -0.125.
    SinCosTurns(_mm_set1_ps(h * 0.15915494f), sines, cosines);
    return float4(0.0f, _mm_cvtss_f32(sines), 0.0f, _mm_cvtss_f32(cosines));
}

int32_t SaturatingCycleCount(float cycles)
{
    if (std::isnan(cycles))
        return 0;
    const float whole = std::trunc(cycles);
    // The range is tested before the cast because converting an out-of-range float to int is
    // undefined. The bound is 2^31, which a float holds exactly, while INT32_MAX it cannot.
    if (whole >= 2147483648.0f)
        return INT32_MAX;
    if (whole <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(whole);
}
} // namespace morix
