/*
 * Turns a channel number into a pose or motion value, a mask answer, a name or an id, and turns an
 * id back into a channel. The value and mask lookups walk the channel blocks in ascending order,
 * so after the range check a block is known by its upper bound alone, and the offset from its
 * first channel picks the field or bit. InitHumanCurveChannels fills the shared name table, hashes
 * the names into gChannelIDs and sorts that array, which FindHumanCurveChannelByID then searches
 * by halving. Neither table takes a lock, so building and freeing must not overlap with readers.
 */
#include "Modules/Animation/Evaluation/HumanCurveChannels.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Strings/String.h"
#include "Modules/Animation/Human/Hand.h"
#include "Modules/Animation/Human/HumanTraits.h"

namespace morix
{
namespace human_curve_channels_detail
{
constexpr int32_t kGoalChannelEnd = kHumanCurveGoalFirst + kHumanGoalCount * kHumanCurveXformComponentCount;
constexpr int32_t kChannelFingerDoFCount = 4;
// Bits 1 to 55 lie between the root and goal bits and belong to the 55 body muscles, channels 42
// to 96.
constexpr int32_t kChannelRootMaskBit = 0;
constexpr int32_t kChannelGoalMaskBit = 56;
constexpr int32_t kChannelLeftFingerMaskBit = 60;
constexpr int32_t kChannelRightFingerMaskBit = 61;
constexpr int32_t kChannelTDoFMaskBit = 62;

// The name table is made empty before main and never destroyed at exit: the module's clean-up
// frees the names while the memory system still stands.
struct ChannelNameTable
{
    // A union member is neither constructed nor destroyed on its own, so the placement new below
    // starts the array's lifetime and the empty destructor leaves it alone at exit.
    union
    {
        dynamic_array<String> names;
    };
    ChannelNameTable() { new (&names) dynamic_array<String>(kMemDynamicArray); }
    ~ChannelNameTable() {}
};
ChannelNameTable gChannelNames;
HumanCurveChannelID gChannelIDs[kHumanCurveChannelCount];

// A name assembled from parts into a fixed buffer; every part is short and known.
class ChannelNameBuilder
{
public:
    ChannelNameBuilder& operator<<(const char* part)
    {
        const size_t length = std::strlen(part);
        const size_t room = sizeof(m_Text) - 1 - m_Length;
        // Text beyond the 63 usable bytes is cut off, which keeps one byte for the terminator.
        const size_t count = length < room ? length : room;
        std::memcpy(m_Text + m_Length, part, count);
        m_Length += count;
        m_Text[m_Length] = '\0';
        return *this;
    }
    const char* Text() const { return m_Text; }

private:
    char m_Text[64] = {};
    size_t m_Length = 0;
};

const char* const kChannelXformComponentNames[kHumanCurveXformComponentCount] = {"T.x", "T.y", "T.z", "Q.x", "Q.y", "Q.z", "Q.w"};
const char* const kChannelAxisNames[3] = {".x", ".y", ".z"};

void AssignChannelXformNames(dynamic_array<String>& names, int32_t first, const char* prefix)
{
    for (int32_t k = 0; k < kHumanCurveXformComponentCount; ++k)
        names[first + k] = (ChannelNameBuilder() << prefix << kChannelXformComponentNames[k]).Text();
}
} // namespace human_curve_channels_detail

using namespace human_curve_channels_detail;

float GetXformComponent(const xform& x, int32_t component)
{
    switch (component)
    {
        case 0: return x.t.x;
        case 1: return x.t.y;
        case 2: return x.t.z;
        case 3: return x.q.x;
        case 4: return x.q.y;
        case 5: return x.q.z;
        case 6: return x.q.w;
        default: return 0.0f;
    }
}

float GetTranslationComponent(const xform& x, int32_t component)
{
    switch (component)
    {
        case 0: return x.t.x;
        case 1: return x.t.y;
        case 2: return x.t.z;
        default: return 0.0f;
    }
}

int32_t GetCurveXformComponent(int32_t channel)
{
    // The motion, root and goal blocks start at 0, 7 and 14, all multiples of 7, so the plain
    // remainder is the component: channel 37 gives 2, T.z.
    return channel >= 0 && channel < kGoalChannelEnd ? channel % kHumanCurveXformComponentCount : -1;
}

float GetHumanCurveValue(const HumanPose& pose, const xform& motionX, int32_t channel)
{
    if (channel < 0 || channel >= kHumanCurveChannelCount)
        return 0.0f;
    if (channel < kHumanCurveRootFirst)
        return GetXformComponent(motionX, channel);
    if (channel < kHumanCurveGoalFirst)
        return GetXformComponent(pose.m_RootX, channel - kHumanCurveRootFirst);
    if (channel < kHumanCurveMuscleFirst)
    {
        // Channel 30 is 16 past the first goal channel: goal 16 / 7 = 2, component 16 % 7 = 2,
        // T.z.
        const int32_t goal = (channel - kHumanCurveGoalFirst) / kHumanCurveXformComponentCount;
        return GetXformComponent(pose.m_GoalArray[goal].m_X, (channel - kHumanCurveGoalFirst) % kHumanCurveXformComponentCount);
    }
    if (channel < kHumanCurveLeftFingerFirst)
        return pose.m_DoFArray[channel - kHumanCurveMuscleFirst];
    if (channel < kHumanCurveRightFingerFirst)
        return pose.m_LeftHandPose.m_DoFArray[channel - kHumanCurveLeftFingerFirst];
    if (channel < kHumanCurveTDoFFirst)
        return pose.m_RightHandPose.m_DoFArray[channel - kHumanCurveRightFingerFirst];
    // Channels that get here are 137 to 199, three per translation: channel 142 has offset 5, so
    // entry 1, axis 2 (z).
    const float3& tdof = pose.m_TDoFArray[(channel - kHumanCurveTDoFFirst) / 3];
    switch ((channel - kHumanCurveTDoFFirst) % 3)
    {
        case 0: return tdof.x;
        case 1: return tdof.y;
        default: return tdof.z;
    }
}

bool HumanPoseMaskHasCurve(const HumanPoseMask& mask, int32_t channel)
{
    if (channel < 0 || channel >= kHumanCurveChannelCount)
        return false;
    if (channel < kHumanCurveRootFirst)
        return true;
    if (channel < kHumanCurveGoalFirst)
        return mask.Test(kChannelRootMaskBit);
    if (channel < kHumanCurveMuscleFirst)
        return mask.Test(kChannelGoalMaskBit + (channel - kHumanCurveGoalFirst) / kHumanCurveXformComponentCount);
    if (channel < kHumanCurveLeftFingerFirst)
        return mask.Test(channel - kHumanCurveMuscleFirst + 1);
    // The 20 finger channels of a hand share one bit, so a mask cannot enable a single finger.
    if (channel < kHumanCurveRightFingerFirst)
        return mask.Test(kChannelLeftFingerMaskBit);
    if (channel < kHumanCurveTDoFFirst)
        return mask.Test(kChannelRightFingerMaskBit);
    return mask.Test(kChannelTDoFMaskBit + (channel - kHumanCurveTDoFFirst) / 3);
}

void InitHumanCurveChannelNames()
{
    dynamic_array<String>& names = gChannelNames.names;
    // A failed reserve leaves before this call touches a name, and the size test after the resize
    // guards the indexed writes below.
    if (!names.reserve(kHumanCurveChannelCount))
        return;
    names.resize_initialized(kHumanCurveChannelCount, String(kMemDynamicArray));
    if (names.size() != size_t(kHumanCurveChannelCount))
        return;

    AssignChannelXformNames(names, kHumanCurveMotionFirst, "Motion");
    AssignChannelXformNames(names, kHumanCurveRootFirst, "Root");
    for (int32_t goal = 0; goal < kHumanGoalCount; ++goal)
        AssignChannelXformNames(names, kHumanCurveGoalFirst + kHumanCurveXformComponentCount * goal, HumanBoneName(HumanGoalBone(goal)));
    for (int32_t muscle = 0; muscle < kHumanBodyDoFCount; ++muscle)
        names[kHumanCurveMuscleFirst + muscle] = HumanMuscleName(muscle);
    for (int32_t finger = 0; finger < kHandFingerCount; ++finger)
        for (int32_t dof = 0; dof < kChannelFingerDoFCount; ++dof)
        {
            // Finger 2, dof 3 gives k = 11, which names channel 108 for the left hand and 128 for
            // the right.
            const int32_t k = kChannelFingerDoFCount * finger + dof;
            names[kHumanCurveLeftFingerFirst + k] =
                (ChannelNameBuilder() << "LeftHand"
                                      << "." << HandFingerName(finger) << "." << HandFingerMuscleName(dof))
                    .Text();
            names[kHumanCurveRightFingerFirst + k] =
                (ChannelNameBuilder() << "RightHand"
                                      << "." << HandFingerName(finger) << "." << HandFingerMuscleName(dof))
                    .Text();
        }
    for (int32_t tdof = 0; tdof < kHumanTranslationDoFCount; ++tdof)
        for (int32_t axis = 0; axis < 3; ++axis)
            names[kHumanCurveTDoFFirst + 3 * tdof + axis] =
                (ChannelNameBuilder() << HumanBoneName(HumanBoneFromTDoF(tdof)) << "TDOF" << kChannelAxisNames[axis]).Text();
}

void InitHumanCurveChannels()
{
    InitHumanCurveChannelNames();
    const dynamic_array<String>& names = gChannelNames.names;
    // Without a full name table no id is computed, and gChannelIDs keeps what it held.
    if (names.size() != size_t(kHumanCurveChannelCount))
        return;
    for (int32_t i = 0; i < kHumanCurveChannelCount; ++i)
        gChannelIDs[i] = HumanCurveChannelID{i, ComputeCrc32(names[i].c_str(), names[i].size())};
    // After sorting, an entry's index no longer equals its channel, which is why the pair carries
    // both. Ids compare as unsigned, the order the search relies on.
    std::sort(gChannelIDs, gChannelIDs + kHumanCurveChannelCount,
              [](const HumanCurveChannelID& a, const HumanCurveChannelID& b) { return a.id < b.id; });
}

const String& GetHumanCurveChannelName(int32_t channel)
{
    static const String empty(kMemDynamicArray);
    const dynamic_array<String>& names = gChannelNames.names;
    // The sign is tested before the cast to size_t. The result refers to the table's own string,
    // so it must not be held across CleanupHumanCurveChannelNames or a rebuild of the names.
    return channel >= 0 && size_t(channel) < names.size() ? names[channel] : empty;
}

int32_t FindHumanCurveChannelByID(uint32_t id)
{
    // The last pair whose id is not above the argument, without branches on the data: the ids
    // are distinct, so it is the one pair that can match.
    const HumanCurveChannelID* base = gChannelIDs;
    size_t count = kHumanCurveChannelCount;
    while (count > 1)
    {
        // count goes 200, 100, 50, 25, 13, 7, 4, 2, 1: eight steps for any id. Taking off the
        // rounded-down half keeps base[half] inside the range, and an id below the first leaves
        // base on entry 0, where the last test rejects it.
        const size_t half = count / 2;
        base = base[half].id <= id ? base + half : base;
        count -= half;
    }
    return base->id == id ? base->channel : -1;
}

void CleanupHumanCurveChannelNames() { gChannelNames.names.ReleaseStorage(); }

const HumanCurveChannelID* GetHumanCurveChannelIDs() { return gChannelIDs; }
size_t GetHumanCurveChannelNameCount() { return gChannelNames.names.size(); }
size_t GetHumanCurveChannelNameCapacity() { return gChannelNames.names.capacity(); }
} // namespace morix
