/*
 * Does the arithmetic on human poses (copying, differences, weighting, accumulation, masked
 * blending, mirroring) and carries muscle values to and from a skeleton's local pose. A pose is
 * handled as two groups: the root and goal transforms, and the plain values of muscles, fingers
 * and translations. Whole-pose operations go through ForEachTransform and CombineValues, masked
 * ones mostly through ForEachSelected. A weighted sum runs as HumanPoseZero, HumanPoseAccumulate
 * per pose, then HumanPoseAccumulateEnd, as its rotations are not unit length until the end. Only
 * HumanPoseReset touches the look-at, the goal weights and the hints.
 */
#include "Modules/Animation/Human/HumanPose.h"

#include <algorithm>

#include "Modules/Animation/Human/Hand.h"
#include "Modules/Animation/Human/Human.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Human/MuscleSpace.h"

namespace morix
{
namespace
{
constexpr int kRootBit = 0;
constexpr int kFirstMuscleBit = 1;
// Muscle i is bit 1 + i, so the muscles end at bit 55; goal 3 is bit 59 and translation i is bit
// 62 + i. The ranges must not overlap, or masking one part would also select another.
constexpr int kFirstGoalBit = 56;
constexpr int kLeftHandBit = 60;
constexpr int kRightHandBit = 61;
constexpr int kFirstTDoFBit = 62;

__m128 MulQ(__m128 a, __m128 b) { return animation_math_detail::QuatMul(a, b); }
__m128 RotateV(__m128 q, __m128 v) { return animation_math_detail::QuatMulVec(q, v); }

__m128 V4(const float3& v) { return v.Load(); }
__m128 V4(const float4& v) { return v.Load(); }
__m128 SplatF(float v) { return _mm_set1_ps(v); }
// x, y, z of v with w 0.
__m128 WithoutW(__m128 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))); }
float DotQ(__m128 a, __m128 b) { return _mm_cvtss_f32(animation_math_detail::Dot4(a, b)); }
__m128 NormalizeQ(__m128 q) { return animation_math_detail::QuatNormalize(q); }

// The empty start of a weighted sum. The all-zero rotation is not a valid one and must be
// normalised after accumulation; the scale is 1 because accumulation never writes it.
xform ZeroedXform()
{
    xform x;
    x.t = float3(0.0f, 0.0f, 0.0f, 0.0f);
    x.q = float4(0.0f, 0.0f, 0.0f, 0.0f);
    x.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    return x;
}

// Applies visit(xform& out, const xform& in...) to the root and to the four goal transforms.
template<class Visit>
void ForEachTransform(HumanPose& out, Visit visit)
{
    // The index -1 stands for the root here, in TransformOf and in MutableTransform, so one
    // callback serves all five transforms.
    visit(out.m_RootX, -1);
    for (int g = 0; g < kHumanGoalCount; ++g)
        visit(out.m_GoalArray[g].m_X, g);
}

const xform& TransformOf(const HumanPose& pose, int goal) { return goal < 0 ? pose.m_RootX : pose.m_GoalArray[goal].m_X; }

void SetValues(HumanPose& pose, float value)
{
    for (float& v : pose.m_DoFArray)
        v = value;
    for (float& v : pose.m_LeftHandPose.m_DoFArray)
        v = value;
    for (float& v : pose.m_RightHandPose.m_DoFArray)
        v = value;
    for (float3& t : pose.m_TDoFArray)
        t = float3(value, value, value, 0.0f);
}

// Per value: out = f(a, b) for the muscles, fingers and translations (x, y, z as one).
template<class Scalar, class Vector>
void CombineValues(HumanPose& out, const HumanPose& a, const HumanPose& b, Scalar scalar, Vector vector)
{
    for (int i = 0; i < kHumanBodyDoFCount; ++i)
        out.m_DoFArray[i] = scalar(a.m_DoFArray[i], b.m_DoFArray[i]);
    for (int i = 0; i < kHandDoFCount; ++i)
    {
        out.m_LeftHandPose.m_DoFArray[i] = scalar(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]);
        out.m_RightHandPose.m_DoFArray[i] = scalar(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]);
    }
    // The vector operation works on all four lanes, so w is cleared afterwards to keep it 0 in the
    // result.
    for (int i = 0; i < kHumanTranslationDoFCount; ++i)
        out.m_TDoFArray[i] = float3(WithoutW(vector(V4(a.m_TDoFArray[i]), V4(b.m_TDoFArray[i]))));
}

// Per selected part of the mask: the values and transforms handed to the callbacks.
template<class Scalar, class Vector, class Hand, class Transform>
void ForEachSelected(const HumanPoseMask& mask, Scalar scalar, Vector vector, Hand hand, Transform transform)
{
    // Parts outside the mask get no call, so whatever the callbacks write leaves them as they
    // were. The hand callback receives true for the left hand.
    if (mask.Test(kRootBit))
        transform(-1);
    for (int i = 0; i < kHumanBodyDoFCount; ++i)
        if (mask.Test(kFirstMuscleBit + i))
            scalar(i);
    for (int g = 0; g < kHumanGoalCount; ++g)
        if (mask.Test(kFirstGoalBit + g))
            transform(g);
    if (mask.Test(kLeftHandBit))
        hand(true);
    if (mask.Test(kRightHandBit))
        hand(false);
    for (int i = 0; i < kHumanTranslationDoFCount; ++i)
        if (mask.Test(kFirstTDoFBit + i))
            vector(i);
}

xform& MutableTransform(HumanPose& pose, int goal) { return goal < 0 ? pose.m_RootX : pose.m_GoalArray[goal].m_X; }
HandPose& HandOf(HumanPose& pose, bool left) { return left ? pose.m_LeftHandPose : pose.m_RightHandPose; }
const HandPose& HandOf(const HumanPose& pose, bool left) { return left ? pose.m_LeftHandPose : pose.m_RightHandPose; }

bool IsFullMask(const HumanPoseMask& mask)
{
    const HumanPoseMask full = HumanPoseMaskFull();
    return mask.word0 == full.word0 && mask.word1 == full.word1 && mask.word2 == full.word2;
}

void SwapValues(float* a, float* b, int count)
{
    for (int i = 0; i < count; ++i)
        std::swap(a[i], b[i]);
}

xform MirrorGoal(const xform& other, const float4& offset)
{
    xform x;
    x.t = float3(-other.t.x, other.t.y, other.t.z, 0.0f);
    x.s = other.s;
    // Reflecting through the plane x = 0 negates the x of a position but the y and z of a
    // rotation. The offset on the right then turns the end bone's own frame to suit the opposite
    // limb.
    const float4 reflected(other.q.x, -other.q.y, -other.q.z, other.q.w);
    x.q = float4(NormalizeQ(MulQ(reflected.Load(), offset.Load())));
    return x;
}

bool BoneMappedIn(const Human& human, int32_t bone) { return human.m_HumanBoneIndex[bone] >= 0; }
} // namespace

void HumanPoseReset(HumanPose& pose)
{
    pose.m_RootX = XformIdentity();
    pose.m_LookAtPosition = float3(0.0f, 0.0f, 0.0f, 0.0f);
    pose.m_LookAtWeight = float4(0.0f, 0.0f, 0.0f, 0.0f);
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X = XformIdentity();
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintT = float3(0.0f, 0.0f, 0.0f, 0.0f);
        goal.m_HintWeightT = 0.0f;
    }
    HandPoseInit(pose.m_LeftHandPose);
    HandPoseInit(pose.m_RightHandPose);
    // Runs after the hand initialisation, so the finger muscles end at 0 whatever that left in
    // them.
    SetValues(pose, 0.0f);
}

void HumanPoseClear(HumanPose& pose)
{
    // Identity transforms make this a neutral pose that can be used as it is, unlike the result of
    // HumanPoseZero.
    ForEachTransform(pose, [](xform& x, int) { x = XformIdentity(); });
    SetValues(pose, 0.0f);
}

void HumanPoseZero(HumanPose& pose)
{
    ForEachTransform(pose, [](xform& x, int) { x = ZeroedXform(); });
    SetValues(pose, 0.0f);
}

void HumanPoseCopy(HumanPose& dst, const HumanPose& src, bool musclesOnly)
{
    if (&dst == &src)
        return;
    if (!musclesOnly)
        ForEachTransform(dst, [&](xform& x, int goal) { x = TransformOf(src, goal); });
    // The source is passed as both operands and the callbacks return the first, which turns the
    // combiner into a copy.
    CombineValues(
        dst, src, src, [](float a, float) { return a; }, [](__m128 a, __m128) { return a; });
}

void HumanPoseCopyMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask)
{
    // With every part selected there is nothing to neutralise, so a plain copy is enough.
    if (IsFullMask(mask))
    {
        HumanPoseCopy(dst, src, false);
        return;
    }
    if (&dst != &src)
    {
        ForEachSelected(
            mask, [&](int i) { dst.m_DoFArray[i] = src.m_DoFArray[i]; }, [&](int i) { dst.m_TDoFArray[i] = src.m_TDoFArray[i]; },
            [&](bool left) { HandPoseCopyDoF(HandOf(src, left), HandOf(dst, left)); },
            [&](int goal) { MutableTransform(dst, goal) = TransformOf(src, goal); });
    }
    // Parts outside the mask are made neutral rather than kept, which is the difference from
    // HumanPoseBlendMasked. When dst and src are the same pose, this is the only step.
    HumanPoseApplyMask(dst, mask);
}

void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask)
{
    // Neutral means the identity for transforms and 0 for values. Goal weights stay, so an
    // unselected goal keeps its weight on an identity transform.
    if (!mask.Test(kRootBit))
        pose.m_RootX = XformIdentity();
    for (int i = 0; i < kHumanBodyDoFCount; ++i)
        if (!mask.Test(kFirstMuscleBit + i))
            pose.m_DoFArray[i] = 0.0f;
    for (int g = 0; g < kHumanGoalCount; ++g)
        if (!mask.Test(kFirstGoalBit + g))
            pose.m_GoalArray[g].m_X = XformIdentity();
    for (bool left : {true, false})
        if (!mask.Test(left ? kLeftHandBit : kRightHandBit))
            for (float& v : HandOf(pose, left).m_DoFArray)
                v = 0.0f;
    for (int i = 0; i < kHumanTranslationDoFCount; ++i)
        if (!mask.Test(kFirstTDoFBit + i))
            pose.m_TDoFArray[i] = float3(0.0f, 0.0f, 0.0f, 0.0f);
}

void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    ForEachTransform(out, [&](xform& x, int goal) { x = XformMul(TransformOf(a, goal), TransformOf(b, goal)); });
    CombineValues(
        out, a, b, [](float x, float y) { return x + y; }, [](__m128 x, __m128 y) { return _mm_add_ps(x, y); });
}

void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    ForEachTransform(out, [&](xform& x, int goal) {
        const xform& ax = TransformOf(a, goal);
        const xform& bx = TransformOf(b, goal);
        const __m128 inverse = animation_math_detail::QuatConj(V4(bx.q));
        // The difference is expressed in b's frame: for unit rotations, turning it by b's rotation
        // and adding b's position gives a's position back. Both results are computed before x is
        // written, so out may be the same pose as a or b.
        const __m128 t = RotateV(inverse, WithoutW(_mm_sub_ps(V4(ax.t), V4(bx.t))));
        const __m128 q = MulQ(inverse, V4(ax.q));
        x.t = float3(t);
        x.q = float4(q);
        x.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    });
    CombineValues(
        out, a, b, [](float x, float y) { return x - y; }, [](__m128 x, __m128 y) { return _mm_sub_ps(x, y); });
}

void HumanPoseWeight(HumanPose& out, const HumanPose& a, float weight)
{
    const __m128 w = SplatF(weight);
    // The rotation's angle scales with the weight through its vector part.
    const __m128 scaleXYZ = _mm_set_ps(1.0f, weight, weight, weight);
    ForEachTransform(out, [&](xform& x, int goal) {
        const xform& ax = TransformOf(a, goal);
        x.t = float3(WithoutW(_mm_mul_ps(V4(ax.t), w)));
        // Weight 1 returns the rotation unchanged. In between the angle is not linear: 90 degrees
        // at weight 0.5 becomes about 53, since half the vector part against the same w gives 2 *
        // atan(0.5).
        x.q = float4(NormalizeQ(_mm_mul_ps(V4(ax.q), scaleXYZ)));
        x.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    });
    CombineValues(
        out, a, a, [weight](float x, float) { return x * weight; }, [w](__m128 x, __m128) { return _mm_mul_ps(x, w); });
}

void HumanPoseAccumulate(HumanPose& acc, const HumanPose& pose, float weight)
{
    const __m128 w = SplatF(weight);
    ForEachTransform(acc, [&](xform& x, int goal) {
        const xform& px = TransformOf(pose, goal);
        x.t = float3(WithoutW(_mm_add_ps(V4(x.t), _mm_mul_ps(V4(px.t), w))));
        const __m128 q = V4(px.q);
        // q and -q are the same rotation, but adding opposite signs would cancel them out. The
        // incoming one is flipped to the accumulator's side; against the all-zero start the dot
        // product is 0 and nothing is flipped.
        const __m128 aligned = DotQ(V4(x.q), q) < 0.0f ? _mm_sub_ps(_mm_setzero_ps(), q) : q;
        // Left unnormalised on purpose of the sum: normalising here would change how much the
        // earlier poses weigh against the later ones.
        x.q = float4(_mm_add_ps(V4(x.q), _mm_mul_ps(aligned, w)));
    });
    CombineValues(
        acc, acc, pose, [weight](float a, float p) { return a + weight * p; },
        [w](__m128 a, __m128 p) { return _mm_add_ps(a, _mm_mul_ps(p, w)); });
}

void HumanPoseAccumulateEnd(HumanPose& acc, const float* weightSum)
{
    // Weights that add up to 0.7 leave 0.3 to be filled with the identity rotation; a null sum
    // adds no fill. Translations and values need none, since a missing share already counts as 0.
    const float rest = weightSum != nullptr ? std::clamp(1.0f - *weightSum, 0.0f, 1.0f) : 0.0f;
    // _mm_set_ps takes the highest lane first, so the rest lands in w, the identity's only
    // non-zero component.
    const __m128 fill = _mm_set_ps(rest, 0.0f, 0.0f, 0.0f);
    ForEachTransform(acc, [&](xform& x, int) { x.q = float4(NormalizeQ(_mm_add_ps(V4(x.q), fill))); });
}

void HumanPoseBlendMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask, float weight)
{
    // A weight of 0, a negative one or NaN leaves dst unchanged.
    if (!(weight > 0.0f))
        return;
    // From 1 upwards the selected parts are copied exactly, so the blend never extrapolates beyond
    // the source.
    if (weight >= 1.0f)
    {
        ForEachSelected(
            mask, [&](int i) { dst.m_DoFArray[i] = src.m_DoFArray[i]; }, [&](int i) { dst.m_TDoFArray[i] = src.m_TDoFArray[i]; },
            [&](bool left) { HandPoseCopyDoF(HandOf(src, left), HandOf(dst, left)); },
            [&](int goal) { MutableTransform(dst, goal) = TransformOf(src, goal); });
        return;
    }
    const float keep = 1.0f - weight;
    const __m128 w = SplatF(weight);
    auto lerp = [&](__m128 a, __m128 b) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), w)); };
    // At weight 0.25 a muscle at 0.8 blended towards 0.4 becomes 0.6 + 0.1 = 0.7.
    ForEachSelected(
        mask, [&](int i) { dst.m_DoFArray[i] = dst.m_DoFArray[i] * keep + src.m_DoFArray[i] * weight; },
        [&](int i) { dst.m_TDoFArray[i] = float3(WithoutW(lerp(V4(dst.m_TDoFArray[i]), V4(src.m_TDoFArray[i])))); },
        [&](bool left) {
            float* d = HandOf(dst, left).m_DoFArray;
            const float* s = HandOf(src, left).m_DoFArray;
            for (int i = 0; i < kHandDoFCount; ++i)
                d[i] = d[i] * keep + s[i] * weight;
        },
        [&](int goal) {
            xform& d = MutableTransform(dst, goal);
            const xform& s = TransformOf(src, goal);
            d.t = float3(lerp(V4(d.t), V4(s.t)));
            d.s = float3(lerp(V4(d.s), V4(s.s)));
            const __m128 a = V4(d.q);
            // The source is flipped when it lies on the far side, so that the blend takes the
            // shorter way round.
            const __m128 b = DotQ(a, V4(s.q)) < 0.0f ? _mm_sub_ps(_mm_setzero_ps(), V4(s.q)) : V4(s.q);
            d.q = float4(NormalizeQ(lerp(a, b)));
        });
}

void HumanPoseAddMasked(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask, float weight)
{
    if (!(weight > 0.0f))
        return;
    const __m128 w = SplatF(weight);
    const __m128 scaleXYZ = _mm_set_ps(1.0f, weight, weight, weight);
    ForEachSelected(
        mask, [&](int i) { dst.m_DoFArray[i] += weight * src.m_DoFArray[i]; },
        [&](int i) { dst.m_TDoFArray[i] = float3(WithoutW(_mm_add_ps(V4(dst.m_TDoFArray[i]), _mm_mul_ps(V4(src.m_TDoFArray[i]), w)))); },
        [&](bool left) {
            float* d = HandOf(dst, left).m_DoFArray;
            const float* s = HandOf(src, left).m_DoFArray;
            for (int i = 0; i < kHandDoFCount; ++i)
                d[i] += weight * s[i];
        },
        [&](int goal) {
            xform& d = MutableTransform(dst, goal);
            const xform& s = TransformOf(src, goal);
            // Scaling only the vector part before normalising pulls the added rotation towards the
            // identity as the weight falls.
            const __m128 delta = NormalizeQ(_mm_mul_ps(V4(s.q), scaleXYZ));
            // The added translation is in dst's own frame, so dst's scale and rotation apply to
            // it. It has to be computed before d.q takes the delta, or the offset would be turned
            // by the new rotation.
            const __m128 offset = RotateV(V4(d.q), _mm_mul_ps(V4(d.s), _mm_mul_ps(WithoutW(V4(s.t)), w)));
            d.t = float3(_mm_add_ps(V4(d.t), offset));
            d.q = float4(MulQ(V4(d.q), delta));
        });
}

void HumanPoseMirror(HumanPose& pose)
{
    // These centre muscles change sign under mirroring while the rest of 0 to 20 keep theirs. In
    // each triple from 0 to 14 the first stays and the other two flip.
    static constexpr int kNegated[] = {1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 18, 20};
    for (int muscle : kNegated)
        pose.m_DoFArray[muscle] = -pose.m_DoFArray[muscle];
    // Legs 21..28 with 29..36, arms 37..45 with 46..54.
    SwapValues(&pose.m_DoFArray[21], &pose.m_DoFArray[29], 8);
    SwapValues(&pose.m_DoFArray[37], &pose.m_DoFArray[46], 9);

    // With w last, this is a half turn about y, and the hand offset below is one about z.
    const float4 kFootOffset(0.0f, 1.0f, 0.0f, 0.0f);
    const float4 kHandOffset(0.0f, 0.0f, 1.0f, 0.0f);
    for (int pair = 0; pair < 2; ++pair)
    {
        xform& a = pose.m_GoalArray[2 * pair].m_X;
        xform& b = pose.m_GoalArray[2 * pair + 1].m_X;
        const float4& offset = pair == 0 ? kFootOffset : kHandOffset;
        // Kept aside because b is overwritten next, while a must still receive the mirror of the
        // old b.
        const xform fromB = MirrorGoal(b, offset);
        b = MirrorGoal(a, offset);
        a = fromB;
    }
    xform& root = pose.m_RootX;
    root.t = float3(-root.t.x, root.t.y, root.t.z, 0.0f);
    // The root has no opposite partner, so it is reflected in place without a frame offset.
    root.q = float4(root.q.x, -root.q.y, -root.q.z, root.q.w);

    SwapValues(pose.m_LeftHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray, kHandDoFCount);

    for (float3& t : pose.m_TDoFArray)
        t = float3(-t.x, t.y, t.z, 0.0f);
    // Translations 5..8 trade with 9..12 and 13..16 with 17..20. The first five have no partner
    // and only had their x negated above.
    for (int i = 0; i < 4; ++i)
    {
        std::swap(pose.m_TDoFArray[5 + i], pose.m_TDoFArray[9 + i]);
        std::swap(pose.m_TDoFArray[13 + i], pose.m_TDoFArray[17 + i]);
    }
}

void HumanPoseFoldMissingBones(const Human& human, HumanPose& pose)
{
    float* m = pose.m_DoFArray;
    if (!BoneMappedIn(human, kNeck))
        for (int i = 0; i < 3; ++i)
        {
            // The bend is added to the next triple and then cleared, so folding the same pose a
            // second time changes nothing.
            m[12 + i] += m[9 + i];
            m[9 + i] = 0.0f;
        }
    // Half of the upper chest's bend reaches the chest; the rest is dropped.
    if (!BoneMappedIn(human, kUpperChest))
        for (int i = 0; i < 3; ++i)
        {
            m[3 + i] += 0.5f * m[6 + i];
            m[6 + i] = 0.0f;
        }
    // Has to follow the upper chest step, so that a bend handed to a missing chest moves on. With
    // both missing and values 0.1, 0.2 and 0.4 at muscles 0, 3 and 6, muscle 3 becomes 0.4 and
    // muscle 0 ends at 0.5.
    if (!BoneMappedIn(human, kChest))
        for (int i = 0; i < 3; ++i)
        {
            m[i] += m[3 + i];
            m[3 + i] = 0.0f;
        }
    // A missing shoulder hands part of its swing to the upper arm.
    for (int side = 0; side < 2; ++side)
    {
        if (BoneMappedIn(human, side == 0 ? kLeftShoulder : kRightShoulder))
            continue;
        // Each arm's block starts with the two shoulder muscles, followed by those of the upper
        // arm.
        const int first = side == 0 ? 37 : 46;
        // A value of 0.4 at muscle 37 adds 0.06 to muscle 39. Both shares are taken before the
        // shoulder muscles are cleared.
        m[first + 2] += 0.15f * m[first];
        m[first + 3] += 0.28125f * m[first + 1];
        m[first] = 0.0f;
        m[first + 1] = 0.0f;
    }
}

void HumanSetBoneRotation(const Human& human, const HumanPose& pose, SkeletonPose& local, int32_t bone)
{
    if (bone < 0 || bone >= kHumanBodyBoneCount || !BoneMappedIn(human, bone))
        return;
    // An axis that no muscle drives keeps 0 here, so it is set to 0 instead of keeping its earlier
    // value.
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        const int32_t muscle = HumanMuscleFromBone(bone, axis);
        if (muscle >= 0)
            v[axis] = pose.m_DoFArray[muscle];
    }
    const float4 values(v[0], v[1], v[2], 0.0f);
    SkeletonSetDoF(*human.m_Skeleton, local, &values, human.m_HumanBoneIndex[bone]);
}

void HumanSetRotations(const Human& human, const HumanPose& pose, SkeletonPose& local)
{
    // Starts at 1, so bone 0 takes no rotation from the muscles and its local entry is not set
    // here.
    for (int32_t bone = 1; bone < kHumanBodyBoneCount; ++bone)
        HumanSetBoneRotation(human, pose, local, bone);
    // Needs the flag as well as the data, and the null test guards the dereference. Without both,
    // the finger nodes keep their local pose.
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
        HandSetDoF(*human.m_LeftHand, *human.m_Skeleton, pose.m_LeftHandPose, local);
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
        HandSetDoF(*human.m_RightHand, *human.m_Skeleton, pose.m_RightHandPose, local);
}

void HumanGetBoneDoF(const Human& human, const SkeletonPose& local, HumanPose& pose, int32_t bone)
{
    if (bone < 0 || bone >= kHumanBodyBoneCount || !BoneMappedIn(human, bone))
        return;
    const float4 v = SkeletonGetDoF(*human.m_Skeleton, local, human.m_HumanBoneIndex[bone]);
    const float values[3] = {v.x, v.y, v.z};
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        const int32_t muscle = HumanMuscleFromBone(bone, axis);
        // An axis without a muscle has nowhere to go and is dropped.
        if (muscle >= 0)
            pose.m_DoFArray[muscle] = values[axis];
    }
}

void HumanGetDoF(const Human& human, const SkeletonPose& local, HumanPose& pose)
{
    // The reverse of HumanSetRotations over the same bones. Muscles of unmapped bones and values
    // of absent hands are not written, so the caller should start from a pose with known contents.
    for (int32_t bone = 1; bone < kHumanBodyBoneCount; ++bone)
        HumanGetBoneDoF(human, local, pose, bone);
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
        HandGetDoF(*human.m_LeftHand, *human.m_Skeleton, local, pose.m_LeftHandPose, 0.0f);
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
        HandGetDoF(*human.m_RightHand, *human.m_Skeleton, local, pose.m_RightHandPose, 0.0f);
}
} // namespace morix
