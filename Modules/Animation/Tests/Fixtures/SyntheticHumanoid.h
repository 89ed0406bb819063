#pragma once
// A synthetic humanoid for the human tests: a T-pose joint table (Y up, facing +Z, the right
// side at +X, the ankles 0.08 above the ground y = 0) built in place into a skeleton of a
// root node 0 and one node per present bone, parents the nearest present human ancestor, node
// n with axes n. Bones can be left out (optional ones only), hung from extra nodes and the
// hands dropped; the skeleton may carry more axes than nodes.
//
//   test::SyntheticHumanoid body;            // every bone, both hands
//   body.Setup();                            // root, scale, axes, colliders, masses
//   ... body.human, body.global (default global pose), body.skeleton ...

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Modules/Animation/Human/Hand.h"
#include "Modules/Animation/Human/HumanSetup.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Human/SkeletonPose.h"

namespace morix::test
{
// Default global positions of the 25 body bones.
inline const float3 kSyntheticBodyJoints[kHumanBodyBoneCount] = {
    float3(0.0f, 1.0f, 0.0f),      // Hips
    float3(-0.1f, 0.95f, 0.0f),    // LeftUpperLeg
    float3(0.1f, 0.95f, 0.0f),     // RightUpperLeg
    float3(-0.1f, 0.52f, 0.01f),   // LeftLowerLeg
    float3(0.1f, 0.52f, 0.01f),    // RightLowerLeg
    float3(-0.1f, 0.08f, -0.02f),  // LeftFoot
    float3(0.1f, 0.08f, -0.02f),   // RightFoot
    float3(0.0f, 1.1f, 0.0f),      // Spine
    float3(0.0f, 1.25f, 0.01f),    // Chest
    float3(0.0f, 1.37f, 0.0f),     // UpperChest
    float3(0.0f, 1.5f, 0.0f),      // Neck
    float3(0.0f, 1.6f, 0.01f),     // Head
    float3(-0.04f, 1.45f, 0.0f),   // LeftShoulder
    float3(0.04f, 1.45f, 0.0f),    // RightShoulder
    float3(-0.17f, 1.45f, 0.0f),   // LeftUpperArm
    float3(0.17f, 1.45f, 0.0f),    // RightUpperArm
    float3(-0.45f, 1.45f, -0.01f), // LeftLowerArm
    float3(0.45f, 1.45f, -0.01f),  // RightLowerArm
    float3(-0.7f, 1.45f, 0.0f),    // LeftHand
    float3(0.7f, 1.45f, 0.0f),     // RightHand
    float3(-0.1f, 0.02f, 0.12f),   // LeftToes
    float3(0.1f, 0.02f, 0.12f),    // RightToes
    float3(-0.03f, 1.68f, 0.08f),  // LeftEye
    float3(0.03f, 1.68f, 0.08f),   // RightEye
    float3(0.0f, 1.62f, 0.06f),    // Jaw
};

// The left hand's finger joints, hand bone order; the right hand mirrors x.
inline const float3 kSyntheticLeftFingerJoints[kHandBoneCount] = {
    float3(-0.72f, 1.44f, 0.03f),    float3(-0.75f, 1.435f, 0.05f),    float3(-0.77f, 1.43f, 0.065f),    // thumb
    float3(-0.78f, 1.45f, 0.025f),   float3(-0.82f, 1.45f, 0.027f),    float3(-0.845f, 1.448f, 0.028f),  // index
    float3(-0.785f, 1.45f, 0.005f),  float3(-0.83f, 1.45f, 0.005f),    float3(-0.857f, 1.447f, 0.005f),  // middle
    float3(-0.78f, 1.45f, -0.015f),  float3(-0.82f, 1.449f, -0.016f),  float3(-0.845f, 1.446f, -0.017f), // ring
    float3(-0.775f, 1.45f, -0.035f), float3(-0.805f, 1.449f, -0.037f), float3(-0.825f, 1.446f, -0.038f), // little
};

struct SyntheticHumanoidOptions
{
    std::vector<int32_t> missingBones;
    // Bones that hang from a node of no human bone, halfway between them and their parent bone.
    std::vector<int32_t> extraNodeAbove;
    bool hands = true;
    // 0: as many axes as nodes.
    uint32_t axesCount = 0;
    // -1: as many colliders as axes.
    int32_t colliderCount = -1;
    // The shins, feet, forearms and hands hang this much farther from their parent bones (a
    // second proportion of the same body).
    float limbLengthScale = 1.0f;
    // The label of the body's blocks: a body kept for a whole process wants a long-lived one.
    MemoryLabel label = kMemTempAlloc;

    static SyntheticHumanoidOptions Labelled(MemoryLabel blocks)
    {
        SyntheticHumanoidOptions options;
        options.label = blocks;
        return options;
    }
};

class SyntheticHumanoid
{
public:
    explicit SyntheticHumanoid(const SyntheticHumanoidOptions& options = SyntheticHumanoidOptions()) : allocator(options.label)
    {
        bool present[kHumanBodyBoneCount];
        for (bool& p : present)
            p = true;
        for (int32_t bone : options.missingBones)
            present[bone] = false;
        // Node 0 is the skeleton's root; then the present bones, then the fingers.
        std::vector<int32_t> parents{-1};
        std::vector<float3> joints{float3(0.0f, 0.0f, 0.0f)};
        int32_t nodeOfBone[kHumanBoneCount];
        float3 tableJoint[kHumanBoneCount];
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        {
            nodeOfBone[bone] = -1;
            const bool finger = bone >= kHumanBodyBoneCount;
            if (finger ? !options.hands : !present[bone])
                continue;
            int32_t parent = HumanBoneParent(bone);
            while (parent >= 0 && nodeOfBone[parent] < 0)
                parent = HumanBoneParent(parent);
            float3 joint;
            if (!finger)
                joint = kSyntheticBodyJoints[bone];
            else
            {
                const int32_t index = (bone - kHumanBodyBoneCount) % kHandBoneCount;
                const bool right = bone - kHumanBodyBoneCount >= kHandBoneCount;
                const float3& left = kSyntheticLeftFingerJoints[index];
                joint = float3(right ? -left.x : left.x, left.y, left.z);
            }
            tableJoint[bone] = joint;
            int32_t parentNode = parent < 0 ? 0 : nodeOfBone[parent];
            if (parent >= 0 && options.limbLengthScale != 1.0f)
            {
                // The offset from the parent bone as the table has it, scaled below a limb bone.
                const bool limb = parent == kLeftUpperLeg || parent == kRightUpperLeg || parent == kLeftLowerLeg ||
                                  parent == kRightLowerLeg || parent == kLeftUpperArm || parent == kRightUpperArm ||
                                  parent == kLeftLowerArm || parent == kRightLowerArm;
                const float f = limb ? options.limbLengthScale : 1.0f;
                const float3& from = tableJoint[parent];
                const float3& at = joints[parentNode];
                joint = float3(at.x + f * (joint.x - from.x), at.y + f * (joint.y - from.y), at.z + f * (joint.z - from.z));
            }
            for (int32_t extra : options.extraNodeAbove)
            {
                if (extra != bone)
                    continue;
                const float3& p = joints[parentNode];
                joints.push_back(float3(0.5f * (p.x + joint.x), 0.5f * (p.y + joint.y), 0.5f * (p.z + joint.z)));
                parents.push_back(parentNode);
                parentNode = int32_t(parents.size()) - 1;
            }
            nodeOfBone[bone] = int32_t(parents.size());
            parents.push_back(parentNode);
            joints.push_back(joint);
        }
        const uint32_t count = uint32_t(parents.size());
        const uint32_t axes = options.axesCount != 0 ? options.axesCount : count;
        skeleton = SkeletonCreate(count, axes, allocator);
        for (uint32_t n = 0; n < count; ++n)
        {
            skeleton->m_Node[n].m_ParentId = parents[n];
            skeleton->m_Node[n].m_AxesId = n < axes ? int32_t(n) : -1;
            skeleton->m_ID[n] = 1000 + n;
        }
        defaultPose = SkeletonPoseAlloc(*skeleton, allocator);
        global = SkeletonPoseAlloc(*skeleton, allocator);
        for (uint32_t n = 0; n < count; ++n)
            global->m_X[n].t = joints[n];
        const uint32_t colliders = options.colliderCount < 0 ? axes : uint32_t(options.colliderCount);
        human = HumanCreate(skeleton, defaultPose, 0, colliders, allocator);
        for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
            human->m_HumanBoneIndex[bone] = nodeOfBone[bone];
        if (options.hands)
        {
            for (int32_t side = 0; side < 2; ++side)
            {
                Hand* hand = HandCreate(allocator);
                for (int32_t b = 0; b < kHandBoneCount; ++b)
                    hand->m_HandBoneIndex[b] = nodeOfBone[kHumanBodyBoneCount + side * kHandBoneCount + b];
                (side == 0 ? human->m_LeftHand : human->m_RightHand).Set(hand);
            }
            human->m_HasLeftHand = human->m_HasRightHand = true;
        }
    }
    SyntheticHumanoid(const SyntheticHumanoid&) = delete;
    SyntheticHumanoid& operator=(const SyntheticHumanoid&) = delete;

    // What the avatar builder does with a mapped human.
    void Setup()
    {
        HumanSetupFromGlobalPose(*human, *global);
        HumanSetupColliders(*human, *global);
        if (Hand* hand = human->m_LeftHand.Get())
            HandSetupAxes(*hand, *global, *skeleton, true);
        if (Hand* hand = human->m_RightHand.Get())
            HandSetupAxes(*hand, *global, *skeleton, true);
        HumanAdjustMass(*human);
    }

    // A pose of the skeleton (local or global) holding the identity, owned by the fixture.
    SkeletonPose* NewPose() { return SkeletonPoseAlloc(*skeleton, allocator); }

    int32_t Node(int32_t bone) const { return human->m_HumanBoneIndex[bone]; }

    BlockBlobAllocator allocator;
    Skeleton* skeleton = nullptr;
    SkeletonPose* defaultPose = nullptr;
    SkeletonPose* global = nullptr;
    Human* human = nullptr;
};
} // namespace morix::test
