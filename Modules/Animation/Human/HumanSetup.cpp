/*
 * Builds a human record in blob memory and derives its body data from a global default pose.
 * Creation allocates the record, handles and colliders together or gives everything back. Setup
 * from the pose then fixes root, scale, local pose and muscle axes, and collider setup reads the
 * axis lengths that step produced, so it has to come second. The conversion functions at the end
 * only read the finished record, combining a bone's node, its axes and its collider index.
 */
#include "Modules/Animation/Human/HumanSetup.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "Modules/Animation/Human/HumanMeasures.h"
#include "Modules/Animation/Human/MuscleSpace.h"
#include "Modules/Animation/Human/SkeletonPose.h"

namespace morix
{
namespace
{
// A zero count and a refused allocation both return null, so callers must look at refused to tell
// them apart. The flag is only ever raised here, never lowered, so it must start as false.
template<class T>
T* AllocateArray(uint32_t count, BlobAllocator& allocator, bool& refused)
{
    if (count == 0)
        return nullptr;
    void* storage = allocator.Allocate(sizeof(T) * size_t(count), 16);
    if (storage == nullptr)
    {
        refused = true;
        return nullptr;
    }
    T* first = static_cast<T*>(storage);
    // The allocator hands out raw storage, so each element is constructed in place.
    for (uint32_t i = 0; i < count; ++i)
        new (first + i) T();
    return first;
}

int32_t NodeOf(const Human& human, int32_t bone) { return human.m_HumanBoneIndex[bone]; }
bool BoneMapped(const Human& human, int32_t bone) { return human.m_HumanBoneIndex[bone] >= 0; }

const SkeletonAxes* SetupAxesOfNode(const Skeleton& skeleton, int32_t node)
{
    // A negative id marks a node without axes, which callers see as null. The node index itself is
    // not checked and must be valid.
    const int32_t id = skeleton.m_Node[node].m_AxesId;
    return id < 0 ? nullptr : &skeleton.m_AxesArray[id];
}

float JointDistance(const float3& a, const float3& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// The first mapped bone of the list, or -1.
int32_t FirstMapped(const Human& human, std::initializer_list<int32_t> bones)
{
    // List order is the preference: callers put the nearest bone first and get the next one when
    // it is unmapped.
    for (int32_t bone : bones)
        if (BoneMapped(human, bone))
            return bone;
    return -1;
}

// The bone an axes frame points along and the length factor, by bone.
struct AxesTarget
{
    int32_t child;
    float factor;
};

// Picks the reference bone and factor that HumanSetupFromGlobalPose hands to SkeletonSetupAxes.
// The chosen bone may itself be unmapped; the caller turns that into node -1, the same as having
// no target.
AxesTarget AxesTargetOf(const Human& human, const SkeletonPose& global, int32_t bone)
{
    switch (bone)
    {
        case kHips: return {kSpine, 1.0f};
        case kLeftUpperLeg: return {kLeftLowerLeg, 1.0f};
        case kRightUpperLeg: return {kRightLowerLeg, 1.0f};
        case kLeftLowerLeg: return {kLeftFoot, 1.0f};
        case kRightLowerLeg: return {kRightFoot, 1.0f};
        // A foot's length is its joint's height above the ground.
        case kLeftFoot:
        // There is no target bone here, so the factor carries the length itself: an ankle at
        // height 0.1 gives -0.1. This takes the ground to be at y = 0.
        case kRightFoot: return {-1, -global.m_X[NodeOf(human, bone)].t.y};
        // The torso skips over optional bones: with chest and upper chest unmapped, the spine aims
        // at the neck, or at the head if there is no neck either.
        case kSpine: return {FirstMapped(human, {kChest, kUpperChest, kNeck, kHead}), 1.0f};
        case kChest: return {FirstMapped(human, {kUpperChest, kNeck, kHead}), 1.0f};
        case kUpperChest: return {FirstMapped(human, {kNeck, kHead}), 1.0f};
        case kNeck: return {kHead, 1.0f};
        case kHead:
            // The head has no bone beyond it, so it is measured against one below, with a negative
            // factor. The further away that bone is, the smaller the share taken: all of the neck
            // distance, half of the chest's, a quarter of the spine's.
            if (BoneMapped(human, kNeck))
                return {kNeck, -1.0f};
            if (BoneMapped(human, kChest))
                return {kChest, -0.5f};
            return {kSpine, -0.25f};
        case kLeftShoulder: return {kLeftUpperArm, 1.0f};
        case kRightShoulder: return {kRightUpperArm, 1.0f};
        case kLeftUpperArm: return {kLeftLowerArm, 1.0f};
        case kRightUpperArm: return {kRightLowerArm, 1.0f};
        case kLeftLowerArm: return {kLeftHand, 1.0f};
        case kRightLowerArm: return {kRightHand, 1.0f};
        case kLeftHand: return {kLeftLowerArm, -0.5f};
        case kRightHand: return {kRightLowerArm, -0.5f};
        case kLeftToes: return {kLeftFoot, 0.5f};
        case kRightToes: return {kRightFoot, 0.5f};
        // Bones not listed have no target and get the fixed factor 0.1.
        default: return {-1, 0.1f};
    }
}

void SetMotion(HumanCollider& c, uint32_t x, uint32_t y, uint32_t z)
{
    c.m_XMotionType = x;
    c.m_YMotionType = y;
    c.m_ZMotionType = z;
}

// X takes a separate minimum and maximum, while Y and Z take one value each. Bones whose case does
// not call this keep the limits already in the collider.
void SetLimits(HumanCollider& c, float minX, float maxX, float maxY, float maxZ)
{
    c.m_MinLimitX = minX;
    c.m_MaxLimitX = maxX;
    c.m_MaxLimitY = maxY;
    c.m_MaxLimitZ = maxZ;
}

// One bone's row of the collider table; hipWidth D, shoulderWidth B.
void ShapeCollider(HumanCollider& c, int32_t bone, float D, float B)
{
    // The caller must already have put the bone length in s.x and half of it in t.x. Most limb
    // cases derive their thickness from that length, while torso, head and feet use the body
    // widths.
    float3& t = c.m_X.t;
    float3& s = c.m_X.s;
    switch (bone)
    {
        case kHips:
            c.m_Type = 1;
            // Centres the shape on the hip joint in place of the caller's half-length offset.
            t.x = 0.0f;
            s.y = D;
            s.z = 1.5f * D;
            SetMotion(c, 0, 0, 0);
            break;
        case kLeftUpperLeg:
        case kRightUpperLeg:
            c.m_Type = 4;
            // Thickness follows length, so a 0.4 long upper leg becomes 0.07 thick.
            s.y = s.z = 0.175f * s.x;
            SetMotion(c, 2, 2, 2);
            SetLimits(c, -70.0f, 10.0f, 45.0f, 60.0f);
            break;
        case kLeftLowerLeg:
        case kRightLowerLeg:
            c.m_Type = 4;
            s.y = s.z = 0.175f * s.x;
            SetMotion(c, 2, 1, 2);
            SetLimits(c, 0.0f, 130.0f, 0.0f, 10.0f);
            break;
        case kLeftFoot:
        case kRightFoot:
            c.m_Type = 1;
            // With B at 0.4 the foot gets s.y = 0.34 and is shifted by t.y = -0.085. The shift
            // reads s.y, so the size is set first.
            s.y = 0.85f * B;
            s.z = 0.4f * B;
            t.y = -0.25f * s.y;
            SetMotion(c, 2, 2, 2);
            SetLimits(c, -45.0f, 20.0f, 30.0f, 50.0f);
            break;
        case kSpine:
            c.m_Type = 2;
            s.y = 0.8f * D;
            s.z = 1.2f * D;
            SetMotion(c, 2, 2, 2);
            SetLimits(c, -7.0f, 7.0f, 7.0f, 7.0f);
            break;
        case kChest:
            c.m_Type = 1;
            s.y = 0.6f * B;
            s.z = B;
            SetMotion(c, 2, 2, 2);
            SetLimits(c, -11.0f, 11.0f, 11.0f, 11.0f);
            break;
        case kNeck:
            c.m_Type = 2;
            t.y = 0.1f * s.x;
            s.y = s.z = 0.33f * s.x;
            SetMotion(c, 2, 2, 2);
            SetLimits(c, -10.0f, 10.0f, 20.0f, 5.0f);
            break;
        case kHead:
            // t.x keeps half the bone length although the size is replaced.
            c.m_Type = 2;
            // The size is replaced before t.y is derived from it: B = 0.4 gives s.x = 0.24 and t.y
            // = 0.048.
            s.x = 0.6f * B;
            t.y = 0.2f * s.x;
            s.y = 0.45f * B;
            s.z = 0.4f * B;
            SetMotion(c, 2, 2, 2);
            SetLimits(c, -5.0f, 8.0f, 20.0f, 10.0f);
            break;
        case kLeftShoulder:
        case kRightShoulder:
            c.m_Type = 0;
            s.y = 0.2f * B;
            s.z = 0.1f * B;
            SetMotion(c, 0, 0, 0);
            break;
        case kLeftUpperArm:
        case kRightUpperArm:
            c.m_Type = 4;
            s.y = s.z = 0.25f * s.x;
            SetMotion(c, 2, 2, 2);
            SetLimits(c, -100.0f, 100.0f, 20.0f, 45.0f);
            break;
        // The lower arms need a case each because their X ranges are mirrored: -130 to 0 on the
        // left, 0 to 130 on the right. The other paired bones share one set of values.
        case kLeftLowerArm:
            c.m_Type = 4;
            s.y = s.z = 0.25f * s.x;
            SetMotion(c, 2, 1, 2);
            SetLimits(c, -130.0f, 0.0f, 5.0f, 20.0f);
            break;
        case kRightLowerArm:
            c.m_Type = 4;
            s.y = s.z = 0.25f * s.x;
            SetMotion(c, 2, 1, 2);
            SetLimits(c, 0.0f, 130.0f, 5.0f, 20.0f);
            break;
        case kLeftHand:
        case kRightHand:
            c.m_Type = 1;
            s.y = 0.2f * s.x;
            s.z = 0.5f * s.x;
            SetMotion(c, 2, 2, 2);
            SetLimits(c, -30.0f, 30.0f, 40.0f, 25.0f);
            break;
        case kLeftToes:
        case kRightToes:
            c.m_Type = 0;
            s.y = 0.2f * B;
            s.z = 0.4f * B;
            t.y = -0.5f * s.y;
            SetMotion(c, 0, 0, 0);
            break;
        default:
            // Upper chest, eyes and jaw carry no shape.
            c.m_Type = 0;
            // Only type and motion are set, so position and size stay as the caller derived them
            // from the bone length.
            SetMotion(c, 0, 0, 0);
            break;
    }
}

// The result's w is 0, which suits translations; a caller building a scale has to put w back.
float3 Mul3(const float3& a, const float3& b) { return float3(a.x * b.x, a.y * b.y, a.z * b.z, 0.0f); }
} // namespace

void HumanConstruct(Human& human)
{
    human.m_RootX = XformIdentity();
    human.m_Skeleton.Set(nullptr);
    human.m_SkeletonPose.Set(nullptr);
    human.m_LeftHand.Set(nullptr);
    human.m_RightHand.Set(nullptr);
    human.m_HandlesCount = 0;
    human.m_Handles.Set(nullptr);
    human.m_ColliderCount = 0;
    human.m_ColliderArray.Set(nullptr);
    for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        human.m_HumanBoneIndex[bone] = -1;
        // Dividing by the total makes the masses fractions of the body, so they add up to 1.
        human.m_HumanBoneMass[bone] = HumanBoneDefaultMass(bone) / kHumanTotalMass;
        // With -1 here ColliderFrame reports no collider until HumanSetupColliders assigns an
        // index.
        human.m_ColliderIndex[bone] = -1;
    }
    human.m_Scale = 1.0f;
    human.m_ArmTwist = 0.5f;
    human.m_ForeArmTwist = 0.5f;
    human.m_UpperLegTwist = 0.5f;
    human.m_LegTwist = 0.5f;
    human.m_ArmStretch = 0.05f;
    human.m_LegStretch = 0.05f;
    human.m_FeetSpacing = 0.0f;
    human.m_HasLeftHand = false;
    human.m_HasRightHand = false;
    human.m_HasTDoF = false;
}

Human* HumanCreate(Skeleton* skeleton, SkeletonPose* pose, uint32_t handleCount, uint32_t colliderCount, BlobAllocator& allocator)
{
    Human* human = allocator.Construct<Human>(16);
    if (human == nullptr)
        return nullptr;
    HumanConstruct(*human);
    bool refused = false;
    Handle* handles = AllocateArray<Handle>(handleCount, allocator, refused);
    // A refusal for the handles skips this allocation, and a refusal here leaves colliders null.
    // The clean-up therefore has only the handles and the record to return.
    HumanCollider* colliders = refused ? nullptr : AllocateArray<HumanCollider>(colliderCount, allocator, refused);
    if (refused)
    {
        if (handles != nullptr)
            allocator.Deallocate(handles);
        allocator.Deallocate(human);
        return nullptr;
    }
    // The caller's pointers are stored only once nothing can fail any more. HumanFree does not
    // release them.
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(pose);
    human->m_HandlesCount = handleCount;
    human->m_Handles.Set(handles);
    human->m_ColliderCount = colliderCount;
    human->m_ColliderArray.Set(colliders);
    return human;
}

void HumanFree(Human* human, BlobAllocator& allocator)
{
    if (human == nullptr)
        return;
    // The arrays are reached through the record, so the record is released last.
    if (!human->m_Handles.IsNull())
        allocator.Deallocate(human->m_Handles.Get());
    if (!human->m_ColliderArray.IsNull())
        allocator.Deallocate(human->m_ColliderArray.Get());
    allocator.Deallocate(human);
}

void HumanAdjustMass(Human& human)
{
    // The order lets mass travel several steps. With neck and upper chest both unmapped, a neck of
    // 1 and an upper chest of 3 arrive in the chest as 4. Were the upper chest handled first, the
    // neck's share would be stranded in an unmapped bone.
    static constexpr int32_t kMoves[][2] = {
        {kNeck, kUpperChest}, {kLeftShoulder, kUpperChest}, {kRightShoulder, kUpperChest}, {kUpperChest, kChest},
        {kChest, kSpine},     {kLeftToes, kLeftFoot},       {kRightToes, kRightFoot},
    };
    for (const auto& move : kMoves)
    {
        if (BoneMapped(human, move[0]))
            continue;
        human.m_HumanBoneMass[move[1]] += human.m_HumanBoneMass[move[0]];
        // Clearing the source keeps the total unchanged and makes a second run add nothing.
        human.m_HumanBoneMass[move[0]] = 0.0f;
    }
}

void HumanSetupFromGlobalPose(Human& human, const SkeletonPose& global)
{
    Skeleton& skeleton = *human.m_Skeleton;
    human.m_RootX = XformIdentity();
    const float4 orientation = HumanComputeOrientation(human, global);
    const float4 center = HumanComputeMassCenter(human, global);
    human.m_RootX.t = float3(center.x, center.y, center.z, 0.0f);
    human.m_RootX.q = orientation;
    // The height of the centre of mass above the ground measures the body.
    human.m_Scale = center.y;
    // Overwrites the pose the caller supplied to HumanCreate, since the human only points at it.
    SkeletonPoseComputeLocal(skeleton, global, *human.m_SkeletonPose);
    for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        if (!BoneMapped(human, bone))
            continue;
        const AxesTarget target = AxesTargetOf(human, global, bone);
        // An unmapped target and a missing one both become -1.
        const int32_t childNode = target.child >= 0 ? NodeOf(human, target.child) : -1;
        // The axes are written into the shared skeleton, so other users of that skeleton see them
        // as well.
        SkeletonSetupAxes(skeleton, global, *GetHumanBoneDescription(bone), NodeOf(human, bone), childNode, true, target.factor);
    }
}

void HumanSetupColliders(Human& human, const SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    // The collider array mirrors the axes array or is not set up at all.
    if (human.m_ColliderCount != skeleton.m_AxesCount)
        return;
    // Both upper legs and both upper arms are indexed without a test, so they must be mapped
    // before this runs.
    const float D = JointDistance(global.m_X[NodeOf(human, kLeftUpperLeg)].t, global.m_X[NodeOf(human, kRightUpperLeg)].t);
    const float B = JointDistance(global.m_X[NodeOf(human, kLeftUpperArm)].t, global.m_X[NodeOf(human, kRightUpperArm)].t);
    uint32_t next = 0;
    for (int32_t bone = 0; bone < kHumanBodyBoneCount && next < human.m_ColliderCount; ++bone)
    {
        if (!BoneMapped(human, bone))
            continue;
        // Indices are handed out densely: if bones 0, 1 and 3 are mapped, they get colliders 0, 1
        // and 2. Unmapped bones keep the index they had, and colliders left over are not touched.
        human.m_ColliderIndex[bone] = int32_t(next);
        HumanCollider& c = human.m_ColliderArray[next++];
        const SkeletonAxes* axes = SetupAxesOfNode(skeleton, NodeOf(human, bone));
        // A node without axes counts as length 1, so the shape still has a size.
        c.m_X.s.x = axes != nullptr ? axes->m_Length : 1.0f;
        // Half the length puts the shape's centre midway along the bone: a length of 0.4 gives
        // 0.2. ShapeCollider builds on both values, so they are set before the call.
        c.m_X.t.x = c.m_X.s.x * 0.5f;
        ShapeCollider(c, bone, D, B);
    }
}

void HumanCopyAxes(const Human& src, Human& dst)
{
    const Skeleton& from = *src.m_Skeleton;
    Skeleton& to = *dst.m_Skeleton;
    for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        if (!BoneMapped(src, bone) || !BoneMapped(dst, bone))
            continue;
        // Nodes are looked up separately on each side, since the same bone can sit at different
        // node indices in the two skeletons.
        const SkeletonAxes* a = SetupAxesOfNode(from, NodeOf(src, bone));
        const int32_t id = to.m_Node[NodeOf(dst, bone)].m_AxesId;
        if (a != nullptr && id >= 0)
            to.m_AxesArray[id] = *a;
    }
}

xform HumanHandleToAxesFrame(const Human& human, uint32_t handle)
{
    // The handle index is not checked and must be below m_HandlesCount.
    const Handle& h = human.m_Handles[handle];
    const int32_t bone = int32_t(h.m_ParentHumanIndex);
    // A handle without a usable bone comes back exactly as stored.
    if (bone < 0 || bone >= kHumanBodyBoneCount || !BoneMapped(human, bone))
        return h.m_X;
    const int32_t node = NodeOf(human, bone);
    // Only the bone's scale is used from here. Its position and rotation stay out because the
    // result is relative to the bone.
    const xform& P = human.m_SkeletonPose->m_X[node];
    const SkeletonAxes* axes = SetupAxesOfNode(*human.m_Skeleton, node);
    const float4 post = axes != nullptr ? axes->m_PostQ : QuatIdentity();
    xform x;
    x.t = QuatMulVec(QuatConj(post), Mul3(P.s, h.m_X.t));
    x.q = QuatMul(QuatConj(post), h.m_X.q);
    x.s = Mul3(P.s, h.m_X.s);
    // Mul3 left w at 0, so the scale gets its 1 back.
    x.s.w = 1.0f;
    return x;
}

namespace
{
// The collider and the axes of a bone that has both, or false.
bool ColliderFrame(const Human& human, int32_t bone, const HumanCollider*& collider, const SkeletonAxes*& axes)
{
    if (bone < 0 || bone >= kHumanBodyBoneCount || !BoneMapped(human, bone))
        return false;
    const int32_t index = human.m_ColliderIndex[bone];
    // The sign is tested first, because a negative index cast to unsigned would turn into a huge
    // number.
    if (index < 0 || uint32_t(index) >= human.m_ColliderCount)
        return false;
    axes = SetupAxesOfNode(*human.m_Skeleton, NodeOf(human, bone));
    collider = &human.m_ColliderArray[index];
    // Both outputs may already have been written when this is false, so callers must go by the
    // result.
    return axes != nullptr;
}
} // namespace

xform HumanColliderFromBoneX(const Human& human, const xform& boneX, int32_t bone)
{
    const HumanCollider* collider = nullptr;
    const SkeletonAxes* axes = nullptr;
    if (!ColliderFrame(human, bone, collider, axes))
        return XformIdentity();
    xform frame = boneX;
    // The bone's rotation is first extended by the axes' post rotation, since the collider's
    // transform is stored relative to the axes frame and not to the bone.
    frame.q = QuatNormalize(QuatMul(boneX.q, axes->m_PostQ));
    return XformMul(frame, collider->m_X);
}

xform HumanBoneFromColliderX(const Human& human, const xform& colliderX, int32_t bone)
{
    const HumanCollider* collider = nullptr;
    const SkeletonAxes* axes = nullptr;
    if (!ColliderFrame(human, bone, collider, axes))
        return XformIdentity();
    const xform& c = collider->m_X;
    xform x;
    // Undoes HumanColliderFromBoneX from the outside in: first the collider's own rotation, then
    // the post rotation. frameQ is kept because the translation below needs the axes frame, not
    // the bone's rotation.
    const float4 frameQ = QuatNormalize(QuatMul(colliderX.q, QuatConj(c.q)));
    x.q = QuatNormalize(QuatMul(frameQ, QuatConj(axes->m_PostQ)));
    const float4 inverse = RcpSafe(float4(c.s.x, c.s.y, c.s.z, c.s.w));
    // The bone's scale is found before its position, because the collider offset was multiplied by
    // it. At scale 1, an offset of 0.2 and a collider at 1.2 put the bone at 1.0.
    x.s = float3(colliderX.s.x * inverse.x, colliderX.s.y * inverse.y, colliderX.s.z * inverse.z, colliderX.s.w * inverse.w);
    // colliderX.t = x.t + frameQ (x.s o c.t).
    const float3 offset = QuatMulVec(frameQ, Mul3(x.s, c.t));
    x.t = float3(colliderX.t.x - offset.x, colliderX.t.y - offset.y, colliderX.t.z - offset.z, 0.0f);
    return x;
}
} // namespace morix
