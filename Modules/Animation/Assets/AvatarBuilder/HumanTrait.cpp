/*
 * Answers questions about the humanoid skeleton's bone names, required bones and parents.
 * Body-bone questions go straight to the human trait tables, while the finger names are composed
 * once into a shared table that the full name list and both per-hand lookups read.
 */
#include "Modules/Animation/Assets/AvatarBuilder/HumanTrait.h"

#include <cstdio>

#include "Modules/Animation/Human/Hand.h"
#include "Modules/Animation/Human/HumanTraits.h"

namespace morix
{
namespace
{
constexpr size_t kFingerNameCapacity = 32;

struct BoneNames
{
    char fingers[kHumanFingerBoneCount][kFingerNameCapacity];
    // The finger entries point into this object's own buffers, so a copied BoneNames would still
    // refer to the original's text.
    const char* all[HumanTrait::kBoneCount];

    BoneNames()
    {
        for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
            all[bone] = HumanBoneName(bone);
        for (int32_t finger = 0; finger < kHumanFingerBoneCount; ++finger)
        {
            // With 15 bones a hand, finger 19 is on the right with index 4: 4 / 3 = 1 picks the
            // second finger and 4 % 3 = 1 its middle phalanx.
            const int32_t index = finger % kHandBoneCount;
            std::snprintf(fingers[finger], kFingerNameCapacity, "%s %s %s", finger < kHandBoneCount ? "Left" : "Right",
                          HandFingerName(index / kHandPhalangeCount), HandPhalangeName(index % kHandPhalangeCount));
            all[kHumanBodyBoneCount + finger] = fingers[finger];
        }
    }
};

const BoneNames& Names()
{
    // Built on the first call and kept until the program exits, so the returned pointers stay
    // valid for callers that hold them.
    static const BoneNames names;
    return names;
}
} // namespace

int32_t HumanTrait::BodyBoneCount() { return kHumanBodyBoneCount; }

const char* HumanTrait::BodyBoneName(int32_t bone) { return HumanBoneName(bone); }

bool HumanTrait::IsRequiredBone(int32_t bone) { return HumanBoneRequired(bone); }

int32_t HumanTrait::ParentBone(int32_t bone) { return HumanBoneParent(bone); }

const char* const* HumanTrait::AllBoneNames() { return Names().all; }

const char* HumanTrait::LeftFingerBoneName(int32_t finger) { return finger >= 0 && finger < kHandBoneCount ? Names().fingers[finger] : ""; }

const char* HumanTrait::RightFingerBoneName(int32_t finger)
{
    return finger >= 0 && finger < kHandBoneCount ? Names().fingers[kHandBoneCount + finger] : "";
}
} // namespace morix
