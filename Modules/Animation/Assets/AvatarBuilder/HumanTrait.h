#pragma once
// The human body's names and links as the avatar builder and scripts ask for them: 25 body
// bones, then 15 left-hand and 15 right-hand finger bones, 55 in all. Finger bone i of a hand
// is "Left " or "Right ", the finger i / 3 ("Thumb" ... "Little"), a space and the phalanx
// i % 3 ("Proximal", "Intermediate", "Distal"). Answered from the human trait tables; an index
// outside its range gives "", false or -1. Constant tables: safe on any thread.

#include <cstdint>

namespace morix
{
struct HumanTrait
{
    static constexpr int32_t kBoneCount = 55;

    static int32_t BodyBoneCount();
    static const char* BodyBoneName(int32_t bone);
    static bool IsRequiredBone(int32_t bone);
    // Over all 55 bones; -1 for the hips.
    static int32_t ParentBone(int32_t bone);
    // The 55 names in bone order.
    static const char* const* AllBoneNames();
    static const char* LeftFingerBoneName(int32_t finger);
    static const char* RightFingerBoneName(int32_t finger);
};
} // namespace morix
