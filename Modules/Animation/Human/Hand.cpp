/*
 * Converts a hand's finger rotations between a local skeleton pose and a flat array of finger
 * muscles, and fills the finger axes in a skeleton. The skeleton-facing functions walk
 * m_HandBoneIndex and skip negative entries, so a hand with missing fingers or phalanges works
 * throughout. HandBoneAxisToDoF ties a rotation lane to its muscle, and both HandGetDoF and
 * HandSetDoF go through it, which keeps the two directions consistent. A hand starts with every
 * bone absent; its indices have to be filled in before HandSetupAxes or HandCopyAxes can write the
 * axes entries, whose lengths HandFingerLengths later sums.
 */
#include "Modules/Animation/Human/Hand.h"

#include <new>

#include "Modules/Animation/Human/MuscleSpace.h"

namespace morix
{
namespace
{
// The inverse of HandBoneAxisToDoF, so the two must change together: muscle 6 gives bone 4, and
// bone 4 on axis 2 gives 4 * 1 + 2 = 6.
constexpr int32_t kDoFToBone[kHandDoFCount] = {0, 0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12, 13, 14};

// Both limits hold 0 in x, so a finger bone gets no roll range; y is the spread and z the stretch.
constexpr HumanBoneDescription Finger(float4 hint, float3 axis, float minY, float minZ, float maxY, float maxZ, float4 sign)
{
    return HumanBoneDescription{hint, axis, float4(0.0f, minY, minZ, 0.0f), float4(0.0f, maxY, maxZ, 0.0f), sign, 1, 0};
}

constexpr float3 kThumbAxis(0.0f, 1.0f, 0.0f);
constexpr float3 kFingerAxis(0.0f, 0.0f, 1.0f);
constexpr float4 kBend(0.0f, 0.0f, 0.33f, 1.0f);
// The proximal rows of the ring and little fingers use this sign as well, so a change here reaches
// more than the outer phalanges.
constexpr float4 kOuterSign(-1.0f, 1.0f, -1.0f, -1.0f);

// Rows are indexed directly as 3 * finger + phalange, so their order is fixed. Only proximal rows
// have a y range (25 for the thumb, 20 for index and little, 7.5 for middle and ring), matching
// the one spread muscle per finger.
const HumanBoneDescription kHandDescriptions[kHandBoneCount] = {
    Finger(float4(0.0f, 0.125f, 0.125f, 1.0f), kThumbAxis, -25.0f, -20.0f, 25.0f, 20.0f, float4(-1.0f, -1.0f, 1.0f, -1.0f)),
    Finger(float4(0.0f, -0.2f, 0.0f, 1.0f), kThumbAxis, 0.0f, -40.0f, 0.0f, 35.0f, float4(-1.0f, 1.0f, 1.0f, -1.0f)),
    Finger(float4(0.0f, -0.2f, 0.0f, 1.0f), kThumbAxis, 0.0f, -40.0f, 0.0f, 35.0f, float4(-1.0f, 1.0f, 1.0f, -1.0f)),
    Finger(float4(0.0f, 0.08f, 0.3f, 1.0f), kFingerAxis, -20.0f, -50.0f, 20.0f, 50.0f, float4(-1.0f, -1.0f, -1.0f, -1.0f)),
    Finger(kBend, kFingerAxis, 0.0f, -45.0f, 0.0f, 45.0f, kOuterSign),
    Finger(kBend, kFingerAxis, 0.0f, -45.0f, 0.0f, 45.0f, kOuterSign),
    Finger(float4(0.0f, 0.04f, 0.3f, 1.0f), kFingerAxis, -7.5f, -50.0f, 7.5f, 50.0f, float4(-1.0f, -1.0f, -1.0f, -1.0f)),
    Finger(kBend, kFingerAxis, 0.0f, -45.0f, 0.0f, 45.0f, kOuterSign),
    Finger(kBend, kFingerAxis, 0.0f, -45.0f, 0.0f, 45.0f, kOuterSign),
    Finger(float4(0.0f, -0.04f, 0.3f, 1.0f), kFingerAxis, -7.5f, -50.0f, 7.5f, 50.0f, kOuterSign),
    Finger(kBend, kFingerAxis, 0.0f, -45.0f, 0.0f, 45.0f, kOuterSign),
    Finger(kBend, kFingerAxis, 0.0f, -45.0f, 0.0f, 45.0f, kOuterSign),
    Finger(float4(0.0f, -0.08f, 0.3f, 1.0f), kFingerAxis, -20.0f, -50.0f, 20.0f, 50.0f, kOuterSign),
    Finger(kBend, kFingerAxis, 0.0f, -45.0f, 0.0f, 45.0f, kOuterSign),
    Finger(kBend, kFingerAxis, 0.0f, -45.0f, 0.0f, 45.0f, kOuterSign),
};

const SkeletonAxes* HandAxesOfNode(const Skeleton& skeleton, int32_t node)
{
    const int32_t id = skeleton.m_Node[node].m_AxesId;
    return id < 0 ? nullptr : &skeleton.m_AxesArray[id];
}

// Any axis other than 0 or 1 selects z, so callers must stay within 0..2.
float& HandLane(float4& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
} // namespace

const char* HandFingerName(int32_t finger)
{
    static const char* const kNames[kHandFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
    return finger >= 0 && finger < kHandFingerCount ? kNames[finger] : "";
}

const char* HandPhalangeName(int32_t phalange)
{
    static const char* const kNames[kHandPhalangeCount] = {"Proximal", "Intermediate", "Distal"};
    return phalange >= 0 && phalange < kHandPhalangeCount ? kNames[phalange] : "";
}

const char* HandFingerMuscleName(int32_t muscle)
{
    static const char* const kNames[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
    return muscle >= 0 && muscle < 4 ? kNames[muscle] : "";
}

int32_t HandDoFToBone(int32_t muscle) { return muscle >= 0 && muscle < kHandDoFCount ? kDoFToBone[muscle] : -1; }

int32_t HandBoneAxisToDoF(int32_t bone, int32_t axis)
{
    // Tested before the remainder and division below, which would give a negative bone a
    // misleading phalange and finger.
    if (bone < 0 || bone >= kHandBoneCount)
        return -1;
    const int32_t phalange = bone % 3;
    int32_t k = -1;
    if (phalange == 0)
        k = axis == 1 ? 1 : axis == 2 ? 0 : -1;
    else if (axis == 2)
        k = phalange == 1 ? 2 : 3;
    // Bone 7 on axis 2 is finger 2, phalange 1, so k = 2 and the muscle is 4 * 2 + 2 = 10; on axis
    // 1 the same bone has no muscle and gives -1.
    return k < 0 ? -1 : 4 * (bone / 3) + k;
}

const HumanBoneDescription* GetHandBoneDescription(int32_t bone)
{
    return bone >= 0 && bone < kHandBoneCount ? &kHandDescriptions[bone] : nullptr;
}

void HandInit(Hand& hand)
{
    // Absent has to be -1 because 0 is a valid node index.
    for (int32_t& index : hand.m_HandBoneIndex)
        index = -1;
}

Hand* HandCreate(BlobAllocator& allocator)
{
    static_assert(sizeof(Hand) == 60 && alignof(Hand) == 4, "the blob layout of a hand");
    Hand* hand = allocator.Construct<Hand>(4);
    if (hand != nullptr)
        HandInit(*hand);
    return hand;
}

void HandFree(Hand* hand, BlobAllocator& allocator)
{
    if (hand != nullptr)
        allocator.Deallocate(hand);
}

void HandPoseInit(HandPose& pose)
{
    pose.m_GrabX = XformIdentity();
    for (float& value : pose.m_DoFArray)
        value = 0.0f;
    pose.m_Override = 0.0f;
    pose.m_CloseOpen = 0.0f;
    pose.m_InOut = 0.0f;
    pose.m_Grab = 0.0f;
}

// Only the muscles are copied; dst keeps its own grab transform and its override, close-open,
// in-out and grab values.
void HandPoseCopyDoF(const HandPose& src, HandPose& dst)
{
    for (int32_t i = 0; i < kHandDoFCount; ++i)
        dst.m_DoFArray[i] = src.m_DoFArray[i];
}

void HandGetDoF(const Hand& hand, const Skeleton& skeleton, const SkeletonPose& local, HandPose& pose, float offset)
{
    for (int32_t bone = 0; bone < kHandBoneCount; ++bone)
    {
        const int32_t node = hand.m_HandBoneIndex[bone];
        if (node < 0)
            continue;
        float4 values = SkeletonGetDoF(skeleton, local, node);
        // Starts at y because no finger bone has a roll muscle. The y value of an outer phalange
        // is dropped too, since its lookup gives -1.
        for (int32_t axis = 1; axis < 3; ++axis)
        {
            const int32_t muscle = HandBoneAxisToDoF(bone, axis);
            if (muscle >= 0)
                pose.m_DoFArray[muscle] = HandLane(values, axis) + offset;
        }
    }
}

void HandSetDoF(const Hand& hand, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& local)
{
    for (int32_t bone = 0; bone < kHandBoneCount; ++bone)
    {
        const int32_t node = hand.m_HandBoneIndex[bone];
        if (node < 0)
            continue;
        // Lanes without a muscle stay 0, so roll, and y on the outer phalanges, are written as
        // zero. The muscles go in as stored: an offset added by HandGetDoF is not taken off here.
        float4 values(0.0f, 0.0f, 0.0f, 0.0f);
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            const int32_t muscle = HandBoneAxisToDoF(bone, axis);
            if (muscle >= 0)
                HandLane(values, axis) = pose.m_DoFArray[muscle];
        }
        SkeletonSetDoF(skeleton, local, &values, node);
    }
}

void HandSetupAxes(const Hand& hand, const SkeletonPose& global, Skeleton& skeleton, bool notMirrored)
{
    for (int32_t finger = 0; finger < kHandFingerCount; ++finger)
    {
        const int32_t* nodes = &hand.m_HandBoneIndex[3 * finger];
        for (int32_t phalange = 0; phalange < kHandPhalangeCount; ++phalange)
        {
            const int32_t node = nodes[phalange];
            if (node < 0)
                continue;
            int32_t lengthNode = -1;
            float factor = 1.0f;
            // A bone is measured towards its next phalange when that is present. Otherwise a
            // middle or distal one falls back to the previous phalange, while a proximal one keeps
            // lengthNode at -1.
            if (phalange < 2 && nodes[phalange + 1] >= 0)
                lengthNode = nodes[phalange + 1];
            else if (phalange > 0 && nodes[phalange - 1] >= 0)
            {
                // A last phalanx measures itself on its parent's segment.
                lengthNode = nodes[phalange - 1];
                factor = -0.75f;
            }
            SkeletonSetupAxes(skeleton, global, kHandDescriptions[3 * finger + phalange], node, lengthNode, notMirrored, factor);
        }
    }
}

void HandCopyAxes(const Hand& srcHand, const Skeleton& srcSkeleton, const Hand& dstHand, Skeleton& dstSkeleton)
{
    for (int32_t bone = 0; bone < kHandBoneCount; ++bone)
    {
        const int32_t from = srcHand.m_HandBoneIndex[bone];
        const int32_t to = dstHand.m_HandBoneIndex[bone];
        if (from < 0 || to < 0)
            continue;
        const SkeletonAxes* a = HandAxesOfNode(srcSkeleton, from);
        const int32_t id = dstSkeleton.m_Node[to].m_AxesId;
        // Overwrites the contents of dst's existing entry and leaves its axes id alone; a
        // destination node without axes is skipped, not given new ones.
        if (a != nullptr && id >= 0)
            dstSkeleton.m_AxesArray[id] = *a;
    }
}

void HandPoseApplyOverride(const HandPose& src, HandPose& dst)
{
    // The override fades only the source muscles; the controls are added at full strength and
    // nothing is clamped. With override 0.25, muscle 0.8 and close-open 0.1 the result is 0.75 *
    // 0.8 + 0.1 = 0.7. Each muscle reads only its own index, so src and dst may be the same pose.
    const float keep = 1.0f - src.m_Override;
    for (int32_t finger = 0; finger < kHandFingerCount; ++finger)
    {
        const int32_t m = 4 * finger;
        dst.m_DoFArray[m] = keep * src.m_DoFArray[m] + src.m_CloseOpen;
        // The spread follows the in-out control, while the three stretches follow close-open.
        dst.m_DoFArray[m + 1] = keep * src.m_DoFArray[m + 1] + src.m_InOut;
        dst.m_DoFArray[m + 2] = keep * src.m_DoFArray[m + 2] + src.m_CloseOpen;
        dst.m_DoFArray[m + 3] = keep * src.m_DoFArray[m + 3] + src.m_CloseOpen;
    }
}

// lengths must have room for kHandFingerCount floats. Absent phalanges add nothing, so a missing
// finger gets 0. The node number itself indexes the axes array, bypassing m_AxesId, so this holds
// only for a skeleton laid out that way.
void HandFingerLengths(const Hand& hand, const Skeleton& skeleton, float* lengths)
{
    for (int32_t finger = 0; finger < kHandFingerCount; ++finger)
    {
        float length = 0.0f;
        for (int32_t phalange = 0; phalange < kHandPhalangeCount; ++phalange)
        {
            const int32_t node = hand.m_HandBoneIndex[3 * finger + phalange];
            // In a human skeleton node n has axes n.
            if (node >= 0 && uint32_t(node) < skeleton.m_AxesCount)
                length += skeleton.m_AxesArray[node].m_Length;
        }
        lengths[finger] = length;
    }
}
} // namespace morix
