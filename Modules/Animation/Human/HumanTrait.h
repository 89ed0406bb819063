#pragma once
// The human body's bones and muscles as scripts and the avatar builder number, name and query
// them, from the trait tables of HumanTraits.h and Hand.h.
//
// Internal bone ids: body bones 0..24, left-hand bones 25..39, right-hand bones 40..54; hand bone
// h is finger h / 3 and phalange h % 3. Muscles: body 0..54, left fingers 55..74, right fingers
// 75..94; finger muscle k is finger k / 4 and finger motion k % 4. Scripts see the bones in the
// public order: public index i is internal id P[i], P[i] = i up to 8, i + 1 from 9 to 53, and
// P[54] = 9 (the upper chest comes last); muscle ids are the same in both orders.
//
// Every query answers an id out of range with a neutral value (-1, 0, false, "Left " or "Right "
// alone for a finger name past the hand). The name tables are built by InitializeNameTables
// (the animator's class initialisation) and freed by ReleaseNameTables; between the two they are
// constant and may be read from any thread. The rest are constant tables: any thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
enum class HumanHandSide : int32_t
{
    kLeft = 0,
    kRight = 1,
};

struct HumanTrait
{
    static constexpr int32_t kBodyBoneCount = 25;
    static constexpr int32_t kBoneCount = 55;
    static constexpr int32_t kHandBoneCount = 15;
    static constexpr int32_t kFingerMuscleCount = 20;
    static constexpr int32_t kBodyMuscleCount = 55;
    static constexpr int32_t kMuscleCount = 95;

    static int32_t BodyBoneCount() { return kBodyBoneCount; }
    static int32_t BoneCount() { return kBoneCount; }
    static int32_t HandBoneCount() { return kHandBoneCount; }
    static int32_t FingerMuscleCount() { return kFingerMuscleCount; }
    static int32_t MuscleCount() { return kMuscleCount; }

    // The body-bone name (0..24) as a new String; empty outside.
    static String GetBoneName(int32_t bone);
    // "Left " or "Right ", the finger, a space and the phalange (or finger motion); the side's
    // prefix alone past the hand's last bone (muscle), and for a negative one.
    static String GetFingerBoneName(int32_t handBone, HumanHandSide side);
    static String GetFingerMuscleName(int32_t fingerMuscle, HumanHandSide side);

    // Copies of the name tables: 95 muscles, 55 bones in internal order, 55 in public order.
    static dynamic_array<String> GetMuscleNames();
    static dynamic_array<String> GetBoneNames();
    static dynamic_array<String> GetPublicBoneNames();

    // P[publicIndex] and its inverse; -1 outside 0..54.
    static int32_t BoneIndexFromPublic(int32_t publicIndex);
    static int32_t BoneIndexToPublic(int32_t bone);

    // The muscle of the bone's axis (0..2), or -1.
    static int32_t MuscleFromBone(int32_t bone, int32_t axis);
    // The bone a muscle moves, or -1.
    static int32_t BoneFromMuscle(int32_t muscle);
    // False past the body bones.
    static bool RequiredBone(int32_t bone);
    static int32_t RequiredBoneCount();
    // -1 for the hips and any id outside 0..54.
    static int32_t GetParentBone(int32_t bone);
    // The default limit (degrees) of the axis through which the muscle moves its bone; 0 for a
    // muscle outside 0..94.
    static float GetMuscleDefaultMin(int32_t muscle);
    static float GetMuscleDefaultMax(int32_t muscle);

    static void InitializeNameTables();
    static void ReleaseNameTables();

    // The same names without a copy, for the avatar builder's checks: "" outside their range.
    static const char* BodyBoneName(int32_t bone);
    // The 55 names in internal order; valid while the process runs.
    static const char* const* AllBoneNames();
    static const char* LeftFingerBoneName(int32_t handBone);
    static const char* RightFingerBoneName(int32_t handBone);
    static bool IsRequiredBone(int32_t bone) { return RequiredBone(bone); }
    static int32_t ParentBone(int32_t bone) { return GetParentBone(bone); }
};
} // namespace morix
