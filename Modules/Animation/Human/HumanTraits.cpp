/*
 * Answers every question about the fixed humanoid body from constexpr tables, so nothing has to be
 * built first and no call changes state. Body tables are indexed by HumanBone, muscle tables by
 * muscle id, goal tables by goal id. A lookup checks its index and then reads one row; only the
 * parents of finger bones are computed. Several facts are stored in both directions (muscle and
 * bone, translation degree of freedom and bone, parent and child). Static assertions tie the two
 * muscle tables together and check the number of required bones, while the other pairs have to be
 * edited together by hand.
 */
#include "Modules/Animation/Human/HumanTraits.h"

#include <bit>

namespace morix
{
namespace
{
// Lookups return this both for a bad index and for a valid one that has no entry, so a caller that
// must tell the two apart has to check the range itself.
constexpr int32_t kNone = -1;
// Body muscles only, 0..54; HumanTrait::kMuscleCount is 95 because it also counts the finger
// muscles.
constexpr int32_t kMuscleCount = kHumanBodyDoFCount;
constexpr int32_t kTDoFCount = kHumanTranslationDoFCount;

// The row number is the bone id, here and in the other body tables. The array size is fixed by the
// enum, so a name left out would still compile and leave a null pointer in the last row.
constexpr const char* kBoneNames[kHumanBodyBoneCount] = {
    "Hips",         "LeftUpperLeg",  "RightUpperLeg", "LeftLowerLeg",  "RightLowerLeg", "LeftFoot",     "RightFoot",
    "Spine",        "Chest",         "UpperChest",    "Neck",          "Head",          "LeftShoulder", "RightShoulder",
    "LeftUpperArm", "RightUpperArm", "LeftLowerArm",  "RightLowerArm", "LeftHand",      "RightHand",    "LeftToes",
    "RightToes",    "LeftEye",       "RightEye",      "Jaw",
};

// The optional bones are the chest, upper chest, neck, shoulders, toes, eyes and jaw. Some of them
// are parents of required bones (the neck of the head, the shoulders of the upper arms), so a walk
// up the parents can meet a bone that an avatar does not map.
constexpr bool kBoneRequired[kHumanBodyBoneCount] = {
    true,  true, true, true, true, true, true, true,  false, false, false, true,  false,
    false, true, true, true, true, true, true, false, false, false, false, false,
};

// The rows add up to 82.5, the value of kHumanTotalMass, so a changed mass needs that constant
// changed too. The eyes and the jaw weigh nothing.
constexpr float kBoneMass[kHumanBodyBoneCount] = {
    12.0f, 10.0f, 10.0f, 4.0f, 4.0f, 0.8f, 0.8f, 2.5f, 12.0f, 12.0f, 1.0f, 4.0f, 0.5f,
    0.5f,  2.0f,  2.0f,  1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f,  0.0f,  0.0f, 0.0f,
};

// Per bone the muscles of its Z, Y and X axes, in that order.
constexpr int32_t kBoneMuscles[kHumanBodyBoneCount * 3] = {
    kNone, kNone, kNone, // Hips
    21,    22,    23,    // LeftUpperLeg
    29,    30,    31,    // RightUpperLeg
    24,    kNone, 25,    // LeftLowerLeg
    32,    kNone, 33,    // RightLowerLeg
    26,    27,    kNone, // LeftFoot
    34,    35,    kNone, // RightFoot
    0,     1,     2,     // Spine
    3,     4,     5,     // Chest
    6,     7,     8,     // UpperChest
    9,     10,    11,    // Neck
    12,    13,    14,    // Head
    37,    38,    kNone, // LeftShoulder
    46,    47,    kNone, // RightShoulder
    39,    40,    41,    // LeftUpperArm
    48,    49,    50,    // RightUpperArm
    42,    kNone, 43,    // LeftLowerArm
    51,    kNone, 52,    // RightLowerArm
    44,    45,    kNone, // LeftHand
    53,    54,    kNone, // RightHand
    28,    kNone, kNone, // LeftToes
    36,    kNone, kNone, // RightToes
    15,    16,    kNone, // LeftEye
    17,    18,    kNone, // RightEye
    19,    20,    kNone, // Jaw
};

// Inverse of kTDoFBones: LeftUpperLeg is row 1 and holds 5, and kTDoFBones[5] is kLeftUpperLeg.
// The hips, the eyes and the jaw have no translation. No assertion compares the two tables, so
// edit them together.
constexpr int32_t kBoneTDoF[kHumanBodyBoneCount] = {
    kNone, 5, 9, 6, 10, 7, 11, 0, 1, 2, 3, 4, 13, 17, 14, 18, 15, 19, 16, 20, 8, 12, kNone, kNone, kNone,
};

struct MuscleRow
{
    const char* name;
    int32_t bone;
    int32_t axis;
};

// The row number is the muscle id, so a row put in the middle would renumber each one after it.
// Row 43, "Left Forearm Twist In-Out", is bone 16 on axis X, which is entry 3 * 16 + 2 - 0 = 50 of
// kBoneMuscles, and that entry holds 43.
constexpr MuscleRow kMuscles[kMuscleCount] = {
    {"Spine Front-Back", kSpine, kMuscleAxisZ},
    {"Spine Left-Right", kSpine, kMuscleAxisY},
    {"Spine Twist Left-Right", kSpine, kMuscleAxisX},
    {"Chest Front-Back", kChest, kMuscleAxisZ},
    {"Chest Left-Right", kChest, kMuscleAxisY},
    {"Chest Twist Left-Right", kChest, kMuscleAxisX},
    {"UpperChest Front-Back", kUpperChest, kMuscleAxisZ},
    {"UpperChest Left-Right", kUpperChest, kMuscleAxisY},
    {"UpperChest Twist Left-Right", kUpperChest, kMuscleAxisX},
    {"Neck Nod Down-Up", kNeck, kMuscleAxisZ},
    {"Neck Tilt Left-Right", kNeck, kMuscleAxisY},
    {"Neck Turn Left-Right", kNeck, kMuscleAxisX},
    {"Head Nod Down-Up", kHead, kMuscleAxisZ},
    {"Head Tilt Left-Right", kHead, kMuscleAxisY},
    {"Head Turn Left-Right", kHead, kMuscleAxisX},
    {"Left Eye Down-Up", kLeftEye, kMuscleAxisZ},
    {"Left Eye In-Out", kLeftEye, kMuscleAxisY},
    {"Right Eye Down-Up", kRightEye, kMuscleAxisZ},
    {"Right Eye In-Out", kRightEye, kMuscleAxisY},
    {"Jaw Close", kJaw, kMuscleAxisZ},
    {"Jaw Left-Right", kJaw, kMuscleAxisY},
    {"Left Upper Leg Front-Back", kLeftUpperLeg, kMuscleAxisZ},
    {"Left Upper Leg In-Out", kLeftUpperLeg, kMuscleAxisY},
    {"Left Upper Leg Twist In-Out", kLeftUpperLeg, kMuscleAxisX},
    {"Left Lower Leg Stretch", kLeftLowerLeg, kMuscleAxisZ},
    {"Left Lower Leg Twist In-Out", kLeftLowerLeg, kMuscleAxisX},
    {"Left Foot Up-Down", kLeftFoot, kMuscleAxisZ},
    {"Left Foot Twist In-Out", kLeftFoot, kMuscleAxisY},
    {"Left Toes Up-Down", kLeftToes, kMuscleAxisZ},
    {"Right Upper Leg Front-Back", kRightUpperLeg, kMuscleAxisZ},
    {"Right Upper Leg In-Out", kRightUpperLeg, kMuscleAxisY},
    {"Right Upper Leg Twist In-Out", kRightUpperLeg, kMuscleAxisX},
    {"Right Lower Leg Stretch", kRightLowerLeg, kMuscleAxisZ},
    {"Right Lower Leg Twist In-Out", kRightLowerLeg, kMuscleAxisX},
    {"Right Foot Up-Down", kRightFoot, kMuscleAxisZ},
    {"Right Foot Twist In-Out", kRightFoot, kMuscleAxisY},
    {"Right Toes Up-Down", kRightToes, kMuscleAxisZ},
    {"Left Shoulder Down-Up", kLeftShoulder, kMuscleAxisZ},
    {"Left Shoulder Front-Back", kLeftShoulder, kMuscleAxisY},
    {"Left Arm Down-Up", kLeftUpperArm, kMuscleAxisZ},
    {"Left Arm Front-Back", kLeftUpperArm, kMuscleAxisY},
    {"Left Arm Twist In-Out", kLeftUpperArm, kMuscleAxisX},
    {"Left Forearm Stretch", kLeftLowerArm, kMuscleAxisZ},
    {"Left Forearm Twist In-Out", kLeftLowerArm, kMuscleAxisX},
    {"Left Hand Down-Up", kLeftHand, kMuscleAxisZ},
    {"Left Hand In-Out", kLeftHand, kMuscleAxisY},
    {"Right Shoulder Down-Up", kRightShoulder, kMuscleAxisZ},
    {"Right Shoulder Front-Back", kRightShoulder, kMuscleAxisY},
    {"Right Arm Down-Up", kRightUpperArm, kMuscleAxisZ},
    {"Right Arm Front-Back", kRightUpperArm, kMuscleAxisY},
    {"Right Arm Twist In-Out", kRightUpperArm, kMuscleAxisX},
    {"Right Forearm Stretch", kRightLowerArm, kMuscleAxisZ},
    {"Right Forearm Twist In-Out", kRightLowerArm, kMuscleAxisX},
    {"Right Hand Down-Up", kRightHand, kMuscleAxisZ},
    {"Right Hand In-Out", kRightHand, kMuscleAxisY},
};

// Numbered along the limbs rather than in bone order: the trunk 0..4, then the left leg, right
// leg, left arm and right arm, each from its root outward.
constexpr int32_t kTDoFBones[kTDoFCount] = {
    kSpine,        kChest,        kUpperChest,    kNeck,          kHead,          kLeftUpperLeg,  kLeftLowerLeg,
    kLeftFoot,     kLeftToes,     kRightUpperLeg, kRightLowerLeg, kRightFoot,     kRightToes,     kLeftShoulder,
    kLeftUpperArm, kLeftLowerArm, kLeftHand,      kRightShoulder, kRightUpperArm, kRightLowerArm, kRightHand,
};

// The body's parents, then each finger's: its hand for a proximal bone, the bone before it
// otherwise.
constexpr int32_t FingerParent(int32_t bone)
{
    // Counts from 0 across both hands, 15 bones to a hand and 3 to a finger. Bone 40 gives 15, the
    // first of the right hand, and 15 % 3 == 0 makes its parent kRightHand; bone 27 gives 2, so
    // its parent is bone 26.
    const int32_t finger = bone - kHumanBodyBoneCount;
    const int32_t hand = finger < 15 ? kLeftHand : kRightHand;
    return finger % 3 == 0 ? hand : bone - 1;
}

// A parent's id is lower than its child's throughout, so a pass in rising id order meets parents
// first. The finger bones keep this rule as well, since both hands come before bone 25.
constexpr int32_t kBodyParents[kHumanBodyBoneCount] = {
    kNone,         kHips,          kHips,     kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kHips,         kSpine,
    kChest,        kUpperChest,    kNeck,     kUpperChest,   kUpperChest,    kLeftShoulder, kRightShoulder, kLeftUpperArm, kRightUpperArm,
    kLeftLowerArm, kRightLowerArm, kLeftFoot, kRightFoot,    kHead,          kHead,         kHead,
};

struct ChildRow
{
    int32_t count;
    // Unused places are zero, which is also the id of kHips, so they may be read only below count.
    int32_t children[3];
};

// Inverse of kBodyParents for body bones only. The hands have no children here although they are
// the parents of the proximal finger bones, so a walk down from the hips ends at the hands and
// never reaches a finger.
constexpr ChildRow kChildren[kHumanBodyBoneCount] = {
    {3, {kLeftUpperLeg, kRightUpperLeg, kSpine}},
    {1, {kLeftLowerLeg}},
    {1, {kRightLowerLeg}},
    {1, {kLeftFoot}},
    {1, {kRightFoot}},
    {1, {kLeftToes}},
    {1, {kRightToes}},
    {1, {kChest}},
    {1, {kUpperChest}},
    {3, {kNeck, kLeftShoulder, kRightShoulder}},
    {1, {kHead}},
    {3, {kLeftEye, kRightEye, kJaw}},
    {1, {kLeftUpperArm}},
    {1, {kRightUpperArm}},
    {1, {kLeftLowerArm}},
    {1, {kRightLowerArm}},
    {1, {kLeftHand}},
    {1, {kRightHand}},
    {0, {}},
    {0, {}},
    {0, {}},
    {0, {}},
    {0, {}},
    {0, {}},
    {0, {}},
};

// Every body bone converts twist first.
constexpr int32_t kBodyAxesType = 1;

// The order of the arguments follows the fields of HumanBoneDescription, because the aggregate is
// filled by position; reordering the struct would silently swap the float4 limits and signs.
constexpr HumanBoneDescription Describe(float4 preQ, float3 axis, float4 min, float4 max, float4 sign, int32_t choice)
{
    return HumanBoneDescription{preQ, axis, min, max, sign, kBodyAxesType, choice};
}
// With w held at 1 the result is longer than a unit quaternion: x = -0.268 gives a length of about
// 1.035. It has to be normalised before it serves as a rotation.
constexpr float4 Q(float x, float y, float z) { return float4(x, y, z, 1.0f); }
constexpr float3 A(float x, float y, float z) { return float3(x, y, z, 0.0f); }
// Limits run X, Y, Z, the reverse of a kBoneMuscles row. LeftUpperLeg's -90..50 is therefore the Z
// axis, muscle 21, and its first pair, -60..60, is the twist, muscle 23. Except for the hips, an
// axis without a muscle has the limits 0..0.
constexpr float4 D(float x, float y, float z) { return float4(x, y, z, 0.0f); }
// Signs let the right side share the limits of the left: the upper legs have equal ranges, but the
// right one turns X and Y the other way.
constexpr float4 S(float x, float y, float z) { return float4(x, y, z, 1.0f); }

// The hints are the floats nearest to the decimal values.
constexpr HumanBoneDescription kDescriptions[kHumanBodyBoneCount] = {
    Describe(Q(0, 0, 0), A(-1, 0, 0), D(-40, -40, -40), D(40, 40, 40), S(1, 1, 1), 0),                // Hips
    Describe(Q(-0.268f, 0, 0), A(1, 0, 0), D(-60, -60, -90), D(60, 60, 50), S(1, 1, 1), 0),           // LeftUpperLeg
    Describe(Q(-0.268f, 0, 0), A(1, 0, 0), D(-60, -60, -90), D(60, 60, 50), S(-1, -1, 1), 0),         // RightUpperLeg
    Describe(Q(0.839f, 0, 0), A(1, 0, 0), D(-90, 0, -80), D(90, 0, 80), S(1, 1, -1), 0),              // LeftLowerLeg
    Describe(Q(0.839f, 0, 0), A(1, 0, 0), D(-90, 0, -80), D(90, 0, 80), S(-1, 1, -1), 0),             // RightLowerLeg
    Describe(Q(0, 0, 0), A(1, 0, 0), D(0, -30, -50), D(0, 30, 50), S(1, 1, 1), -2),                   // LeftFoot
    Describe(Q(0, 0, 0), A(1, 0, 0), D(0, -30, -50), D(0, 30, 50), S(1, -1, 1), -2),                  // RightFoot
    Describe(Q(0, 0, 0), A(-1, 0, 0), D(-40, -40, -40), D(40, 40, 40), S(1, 1, 1), 0),                // Spine
    Describe(Q(0, 0, 0), A(-1, 0, 0), D(-40, -40, -40), D(40, 40, 40), S(1, 1, 1), 0),                // Chest
    Describe(Q(0, 0, 0), A(-1, 0, 0), D(-20, -20, -20), D(20, 20, 20), S(1, 1, 1), 0),                // UpperChest
    Describe(Q(0, 0, 0), A(-1, 0, 0), D(-40, -40, -40), D(40, 40, 40), S(1, 1, 1), 0),                // Neck
    Describe(Q(0, 0, 0), A(-1, 0, 0), D(-40, -40, -40), D(40, 40, 40), S(1, 1, 1), 2),                // Head
    Describe(Q(0, 0, 0), A(0, 0, 1), D(0, -15, -15), D(0, 15, 30), S(1, 1, -1), 0),                   // LeftShoulder
    Describe(Q(0, 0, 0), A(0, 0, 1), D(0, -15, -15), D(0, 15, 30), S(1, 1, 1), 0),                    // RightShoulder
    Describe(Q(0, 0.268f, 0.364f), A(0, 0, 1), D(-90, -100, -60), D(90, 100, 100), S(1, 1, -1), 0),   // LeftUpperArm
    Describe(Q(0, -0.268f, -0.364f), A(0, 0, 1), D(-90, -100, -60), D(90, 100, 100), S(-1, 1, 1), 0), // RightUpperArm
    Describe(Q(0, 0.839f, 0), A(0, 1, 0), D(-90, 0, -80), D(90, 0, 80), S(1, 1, -1), 0),              // LeftLowerArm
    Describe(Q(0, -0.839f, 0), A(0, 1, 0), D(-90, 0, -80), D(90, 0, 80), S(-1, 1, 1), 0),             // RightLowerArm
    Describe(Q(0, 0, 0), A(0, 0, 1), D(0, -40, -80), D(0, 40, 80), S(1, 1, -1), 0),                   // LeftHand
    Describe(Q(0, 0, 0), A(0, 0, 1), D(0, -40, -80), D(0, 40, 80), S(1, 1, 1), 0),                    // RightHand
    Describe(Q(0, 0, 0), A(1, 0, 0), D(0, 0, -50), D(0, 0, 50), S(1, 1, 1), 3),                       // LeftToes
    Describe(Q(0, 0, 0), A(1, 0, 0), D(0, 0, -50), D(0, 0, 50), S(1, 1, 1), 3),                       // RightToes
    Describe(Q(0, 0, 0), A(1, 0, 0), D(0, -20, -10), D(0, 20, 15), S(1, 1, -1), 3),                   // LeftEye
    Describe(Q(0, 0, 0), A(1, 0, 0), D(0, -20, -10), D(0, 20, 15), S(1, -1, -1), 3),                  // RightEye
    Describe(Q(0.09f, 0, 0), A(1, 0, 0), D(0, -10, -10), D(0, 10, 10), S(1, 1, -1), 3),               // Jaw
};

struct GoalRow
{
    // Repeats the last bone of the chain in each row; change both together.
    int32_t bone;
    int32_t chain[3];
    float4 offset;
};

// The hand offsets are 0x3f3504f7 (0.707107 as tabled), a few units above the float of the
// square root of one half: stored goal rotations were made with it.
constexpr float kHandOffset = std::bit_cast<float>(0x3f3504f7u);

// The row number is the goal id: left foot, right foot, left hand, right hand.
constexpr GoalRow kGoals[kHumanGoalCount] = {
    {kLeftFoot, {kLeftUpperLeg, kLeftLowerLeg, kLeftFoot}, float4(0.5f, -0.5f, 0.5f, 0.5f)},
    {kRightFoot, {kRightUpperLeg, kRightLowerLeg, kRightFoot}, float4(0.5f, -0.5f, 0.5f, 0.5f)},
    {kLeftHand, {kLeftUpperArm, kLeftLowerArm, kLeftHand}, float4(kHandOffset, 0.0f, kHandOffset, 0.0f)},
    {kRightHand, {kRightUpperArm, kRightLowerArm, kRightHand}, float4(0.0f, kHandOffset, 0.0f, kHandOffset)},
};

constexpr bool InBody(int32_t bone) { return bone >= 0 && bone < kHumanBodyBoneCount; }

// The two muscle tables are one relation.
constexpr bool MuscleTablesAgree()
{
    // An entry holds one number, so passing this loop also proves that no two muscles share a bone
    // and axis.
    for (int32_t m = 0; m < kMuscleCount; ++m)
    {
        if (kBoneMuscles[3 * kMuscles[m].bone + 2 - kMuscles[m].axis] != m)
            return false;
    }
    // The loop above cannot see a stray or repeated number at a bone and axis that no muscle
    // names. Such a number would raise this count past 55.
    int32_t entries = 0;
    for (int32_t muscle : kBoneMuscles)
        entries += muscle != kNone ? 1 : 0;
    return entries == kMuscleCount;
}
static_assert(MuscleTablesAgree(), "every muscle is entered once in the bone table, at its bone and axis");

constexpr int32_t RequiredCount()
{
    int32_t count = 0;
    for (bool required : kBoneRequired)
        count += required ? 1 : 0;
    return count;
}
// Making a bone required or optional means changing kHumanRequiredBoneCount as well, or the build
// stops here.
static_assert(RequiredCount() == kHumanRequiredBoneCount, "the required bones");
} // namespace

const char* HumanBoneName(int32_t bone) { return InBody(bone) ? kBoneNames[bone] : ""; }

const char* HumanMuscleName(int32_t muscle) { return muscle >= 0 && muscle < kMuscleCount ? kMuscles[muscle].name : ""; }

bool HumanBoneRequired(int32_t bone) { return InBody(bone) && kBoneRequired[bone]; }

// Finger bones, 25 and up, get -1 too, as this table covers body muscles only.
int32_t HumanMuscleFromBone(int32_t bone, int32_t axis)
{
    if (!InBody(bone) || axis < 0 || axis > 2)
        return kNone;
    return kBoneMuscles[3 * bone + 2 - axis];
}

int32_t HumanBoneFromMuscle(int32_t muscle) { return muscle >= 0 && muscle < kMuscleCount ? kMuscles[muscle].bone : kNone; }

int32_t HumanAxisFromMuscle(int32_t muscle) { return muscle >= 0 && muscle < kMuscleCount ? kMuscles[muscle].axis : kNone; }

int32_t HumanBoneFromTDoF(int32_t tdof) { return tdof >= 0 && tdof < kTDoFCount ? kTDoFBones[tdof] : kNone; }

int32_t HumanTDoFFromBone(int32_t bone) { return InBody(bone) ? kBoneTDoF[bone] : kNone; }

int32_t HumanBoneParent(int32_t bone)
{
    if (InBody(bone))
        return kBodyParents[bone];
    // Reached by finger bones and by ids outside the body, negative ones included, so both ends of
    // the range are tested again.
    return bone >= kHumanBodyBoneCount && bone < kHumanBoneCount ? FingerParent(bone) : kNone;
}

int32_t HumanBoneChildCount(int32_t bone) { return InBody(bone) ? kChildren[bone].count : 0; }

// Testing k against the count hides the zero padding: child 1 of LeftUpperLeg is -1, where the raw
// row would give 0, the hips. A bone outside the body has a count of 0, so its row is never read.
int32_t HumanBoneChild(int32_t bone, int32_t k) { return k >= 0 && k < HumanBoneChildCount(bone) ? kChildren[bone].children[k] : kNone; }

// A result of 0 does not prove a bad index, since the eyes and the jaw have that mass as well.
float HumanBoneDefaultMass(int32_t bone) { return InBody(bone) ? kBoneMass[bone] : 0.0f; }

// Points into the constant table, so the caller neither frees it nor has to copy it.
const HumanBoneDescription* GetHumanBoneDescription(int32_t bone) { return InBody(bone) ? &kDescriptions[bone] : nullptr; }

int32_t HumanGoalBone(int32_t goal) { return goal >= 0 && goal < kHumanGoalCount ? kGoals[goal].bone : kNone; }

int32_t HumanGoalChainBone(int32_t goal, int32_t k)
{
    return goal >= 0 && goal < kHumanGoalCount && k >= 0 && k < 3 ? kGoals[goal].chain[k] : kNone;
}

// The fallback is a valid rotation, so a bad goal id leaves a rotation multiplied by it unchanged.
float4 HumanGoalRotationOffset(int32_t goal) { return goal >= 0 && goal < kHumanGoalCount ? kGoals[goal].offset : QuatIdentity(); }

HumanPoseMask HumanPoseMaskFull()
{
    HumanPoseMask mask;
    mask.word0 = 0xffffffffu;
    mask.word1 = 0xffffffffu;
    // The low 19 bits: 32 + 32 + 19 = 83. The 13 bits above them stay clear, so a full mask does
    // not equal one with all three words set to ones.
    mask.word2 = 0x7ffffu;
    return mask;
}

bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask) { return mask.Test(56); }

bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask) { return mask.Test(57); }
} // namespace morix
