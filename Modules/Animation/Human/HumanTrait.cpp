/*
 * Translates between bone, muscle and name numberings for the body and both hands. Bones and
 * muscles each form one range split into body, left hand and right hand, and lookups subtract the
 * start of the hand's block, ask the shared hand tables, then add a start back. Names exist in two
 * forms: string tables that must be initialised and released explicitly, and fixed character
 * buffers built on first use. A separate public bone order differs from the internal one only in
 * where the upper chest stands.
 */
#include "Modules/Animation/Human/HumanTrait.h"

#include <cstdio>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/Animation/Human/Hand.h"
#include "Modules/Animation/Human/HumanTraits.h"

namespace morix
{
namespace
{
// The left hand's bones start right after the body's and the right hand's follow; the muscle
// starts below use the same layout. The name tables are filled in this order and have to stay in
// step with it.
constexpr int32_t kLeftHandFirstBone = HumanTrait::kBodyBoneCount;
constexpr int32_t kRightHandFirstBone = kLeftHandFirstBone + HumanTrait::kHandBoneCount;
constexpr int32_t kLeftFingerFirstMuscle = HumanTrait::kBodyMuscleCount;
constexpr int32_t kRightFingerFirstMuscle = kLeftFingerFirstMuscle + HumanTrait::kFingerMuscleCount;
constexpr int32_t kFingerMotionCount = 4;
// In public numbering the upper chest comes last, and the bones after its internal place move down
// by one.
constexpr int32_t kPublicUpperChest = HumanTrait::kBoneCount - 1;

const char* SidePrefix(HumanHandSide side) { return side == HumanHandSide::kLeft ? "Left " : "Right "; }

String JoinFingerName(HumanHandSide side, const char* finger, const char* part)
{
    String name(SidePrefix(side), kMemString);
    name += finger;
    name += " ";
    name += part;
    return name;
}

// The builder's names without a copy, made once.
struct FixedBoneNames
{
    // snprintf cuts a longer name to 31 characters and still terminates it.
    static constexpr size_t kCapacity = 32;
    char fingers[2 * HumanTrait::kHandBoneCount][kCapacity];
    // The finger entries point into this object's own buffers, so a copy would still refer to the
    // original's storage.
    const char* all[HumanTrait::kBoneCount];

    FixedBoneNames()
    {
        for (int32_t bone = 0; bone < HumanTrait::kBodyBoneCount; ++bone)
            all[bone] = HumanBoneName(bone);
        for (int32_t finger = 0; finger < 2 * HumanTrait::kHandBoneCount; ++finger)
        {
            // The remainder makes both hands use the same finger names; dividing by the phalange
            // count picks the finger, and what is left over picks the phalange.
            const int32_t hand = finger % HumanTrait::kHandBoneCount;
            std::snprintf(fingers[finger], kCapacity, "%s%s %s", finger < HumanTrait::kHandBoneCount ? "Left " : "Right ",
                          HandFingerName(hand / kHandPhalangeCount), HandPhalangeName(hand % kHandPhalangeCount));
            all[HumanTrait::kBodyBoneCount + finger] = fingers[finger];
        }
    }
};

const FixedBoneNames& FixedNames()
{
    // Built on the first call, with the language guarding against concurrent construction, and
    // alive until the program exits. It does not depend on InitializeNameTables.
    static const FixedBoneNames names;
    return names;
}

struct NameTables
{
    dynamic_array<String> muscles{kMemString};
    dynamic_array<String> bones{kMemString};
    dynamic_array<String> publicBones{kMemString};
};

// Null before InitializeNameTables and after ReleaseNameTables, when the getters return empty
// arrays. No lock guards it, so neither call may overlap with a reader.
NameTables* s_Tables = nullptr;

int32_t PublicToInternal(int32_t publicIndex)
{
    if (publicIndex < 0 || publicIndex >= HumanTrait::kBoneCount)
        return -1;
    // If kUpperChest were 8 and kBoneCount 12, public 7 would stay 7, 8 would become 9, 10 would
    // become 11 and 11 would become 8. BoneIndexToPublic reverses exactly this.
    if (publicIndex <= kUpperChest - 1)
        return publicIndex;
    return publicIndex == kPublicUpperChest ? kUpperChest : publicIndex + 1;
}

dynamic_array<String> CopyTable(const dynamic_array<String>* table)
{
    dynamic_array<String> copy(kMemString);
    if (table != nullptr)
        copy.assign(table->begin(), table->end());
    return copy;
}

// The axis 0..2 through which the muscle moves the bone, or -1.
int32_t AxisOfMuscle(int32_t bone, int32_t muscle)
{
    // Finds the axis by trying the forward lookup three times. A bone of -1 matches nothing, since
    // the muscle passed in is never negative here.
    for (int32_t axis = 0; axis < 3; ++axis)
        if (HumanTrait::MuscleFromBone(bone, axis) == muscle)
            return axis;
    return -1;
}

float LimitLane(const float4& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The default limit record of the bone the muscle moves and the axis, or null.
const HumanBoneDescription* DefaultLimitOf(int32_t muscle, int32_t& axis)
{
    axis = -1;
    if (muscle < 0 || muscle >= HumanTrait::kMuscleCount)
        return nullptr;
    const int32_t bone = HumanTrait::BoneFromMuscle(muscle);
    axis = AxisOfMuscle(bone, muscle);
    if (axis < 0)
        return nullptr;
    if (muscle < kLeftFingerFirstMuscle)
        return GetHumanBoneDescription(bone);
    // Both hands read the same limits, so the start of the hand's block is removed first.
    return GetHandBoneDescription(bone - (muscle < kRightFingerFirstMuscle ? kLeftHandFirstBone : kRightHandFirstBone));
}
} // namespace

String HumanTrait::GetBoneName(int32_t bone) { return String(HumanBoneName(bone), kMemString); }

String HumanTrait::GetFingerBoneName(int32_t handBone, HumanHandSide side)
{
    // An index out of range gives the side prefix alone, trailing space included.
    if (handBone < 0 || handBone >= kHandBoneCount)
        return String(SidePrefix(side), kMemString);
    return JoinFingerName(side, HandFingerName(handBone / kHandPhalangeCount), HandPhalangeName(handBone % kHandPhalangeCount));
}

String HumanTrait::GetFingerMuscleName(int32_t fingerMuscle, HumanHandSide side)
{
    if (fingerMuscle < 0 || fingerMuscle >= kFingerMuscleCount)
        return String(SidePrefix(side), kMemString);
    // Muscles are grouped by finger, four to each: muscle 5 is finger 1, motion 1.
    return JoinFingerName(side, HandFingerName(fingerMuscle / kFingerMotionCount), HandFingerMuscleName(fingerMuscle % kFingerMotionCount));
}

dynamic_array<String> HumanTrait::GetMuscleNames() { return CopyTable(s_Tables != nullptr ? &s_Tables->muscles : nullptr); }
dynamic_array<String> HumanTrait::GetBoneNames() { return CopyTable(s_Tables != nullptr ? &s_Tables->bones : nullptr); }
dynamic_array<String> HumanTrait::GetPublicBoneNames() { return CopyTable(s_Tables != nullptr ? &s_Tables->publicBones : nullptr); }

int32_t HumanTrait::BoneIndexFromPublic(int32_t publicIndex) { return PublicToInternal(publicIndex); }

int32_t HumanTrait::BoneIndexToPublic(int32_t bone)
{
    if (bone < 0 || bone >= kBoneCount)
        return -1;
    if (bone < kUpperChest)
        return bone;
    return bone == kUpperChest ? kPublicUpperChest : bone - 1;
}

int32_t HumanTrait::MuscleFromBone(int32_t bone, int32_t axis)
{
    if (bone < 0 || bone >= kBoneCount)
        return -1;
    if (bone < kBodyBoneCount)
        return HumanMuscleFromBone(bone, axis);
    const bool left = bone < kRightHandFirstBone;
    const int32_t muscle = HandBoneAxisToDoF(bone - (left ? kLeftHandFirstBone : kRightHandFirstBone), axis);
    // Tested before the block start is added; otherwise -1 would turn into the last muscle of the
    // preceding block.
    if (muscle < 0)
        return -1;
    return (left ? kLeftFingerFirstMuscle : kRightFingerFirstMuscle) + muscle;
}

int32_t HumanTrait::BoneFromMuscle(int32_t muscle)
{
    if (muscle < 0 || muscle >= kMuscleCount)
        return -1;
    if (muscle < kLeftFingerFirstMuscle)
        return HumanBoneFromMuscle(muscle);
    const bool left = muscle < kRightFingerFirstMuscle;
    const int32_t bone = HandDoFToBone(muscle - (left ? kLeftFingerFirstMuscle : kRightFingerFirstMuscle));
    if (bone < 0)
        return -1;
    return (left ? kLeftHandFirstBone : kRightHandFirstBone) + bone;
}

bool HumanTrait::RequiredBone(int32_t bone) { return bone >= 0 && bone < kBodyBoneCount && HumanBoneRequired(bone); }

int32_t HumanTrait::RequiredBoneCount()
{
    int32_t count = 0;
    // Walking the body alone is enough, because RequiredBone is false for finger bones.
    for (int32_t bone = 0; bone < kBodyBoneCount; ++bone)
        count += HumanBoneRequired(bone) ? 1 : 0;
    return count;
}

int32_t HumanTrait::GetParentBone(int32_t bone) { return bone >= 0 && bone < kBoneCount ? HumanBoneParent(bone) : -1; }

float HumanTrait::GetMuscleDefaultMin(int32_t muscle)
{
    int32_t axis = -1;
    const HumanBoneDescription* limits = DefaultLimitOf(muscle, axis);
    // Zero also stands for an invalid muscle, so it does not prove that a limit exists.
    return limits != nullptr ? LimitLane(limits->m_Min, axis) : 0.0f;
}

float HumanTrait::GetMuscleDefaultMax(int32_t muscle)
{
    int32_t axis = -1;
    const HumanBoneDescription* limits = DefaultLimitOf(muscle, axis);
    return limits != nullptr ? LimitLane(limits->m_Max, axis) : 0.0f;
}

void HumanTrait::InitializeNameTables()
{
    // A second call keeps the existing tables.
    if (s_Tables != nullptr)
        return;
    void* block = MORIX_MALLOC_ALIGNED(kMemString, sizeof(NameTables), alignof(NameTables));
    // On failure the tables stay null, and a later call may try again.
    if (block == nullptr)
        return;
    NameTables* tables = new (block) NameTables();
    tables->muscles.reserve(kMuscleCount);
    for (int32_t muscle = 0; muscle < kBodyMuscleCount; ++muscle)
        tables->muscles.push_back(String(HumanMuscleName(muscle), kMemString));
    for (HumanHandSide side : {HumanHandSide::kLeft, HumanHandSide::kRight})
        for (int32_t k = 0; k < kFingerMuscleCount; ++k)
            tables->muscles.push_back(GetFingerMuscleName(k, side));
    tables->bones.reserve(kBoneCount);
    for (int32_t bone = 0; bone < kBodyBoneCount; ++bone)
        tables->bones.push_back(GetBoneName(bone));
    for (HumanHandSide side : {HumanHandSide::kLeft, HumanHandSide::kRight})
        for (int32_t h = 0; h < kHandBoneCount; ++h)
            tables->bones.push_back(GetFingerBoneName(h, side));
    tables->publicBones.reserve(kBoneCount);
    // Copies from the finished internal table, so that one is filled first. Every index in this
    // range maps to a valid bone, so no -1 reaches the lookup.
    for (int32_t i = 0; i < kBoneCount; ++i)
        tables->publicBones.push_back(tables->bones[PublicToInternal(i)]);
    // Published only once all three tables are complete.
    s_Tables = tables;
}

void HumanTrait::ReleaseNameTables()
{
    if (s_Tables == nullptr)
        return;
    // The object was built with placement new, so its destructor is called by hand before the
    // block is freed. Clearing the pointer lets the tables be initialised again.
    s_Tables->~NameTables();
    MORIX_FREE(kMemString, s_Tables);
    s_Tables = nullptr;
}

const char* HumanTrait::BodyBoneName(int32_t bone) { return HumanBoneName(bone); }

// The pointers stay valid without ReleaseNameTables affecting them, because they do not come from
// the string tables.
const char* const* HumanTrait::AllBoneNames() { return FixedNames().all; }

const char* HumanTrait::LeftFingerBoneName(int32_t handBone)
{
    return handBone >= 0 && handBone < kHandBoneCount ? FixedNames().fingers[handBone] : "";
}

const char* HumanTrait::RightFingerBoneName(int32_t handBone)
{
    // The right hand's names follow the left hand's in the same buffer, hence the added count.
    return handBone >= 0 && handBone < kHandBoneCount ? FixedNames().fingers[kHandBoneCount + handBone] : "";
}
} // namespace morix
