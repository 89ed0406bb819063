#pragma once
// The 200 human curve channels: the float curves through which a clip drives root motion and a
// humanoid body. The channel number is the common key of a muscle clip's m_IndexArray (channel
// to clip curve), the human pose, the human pose mask and the channel names and ids:
//
//   0..6      motion xform   T.x T.y T.z Q.x Q.y Q.z Q.w      mask: always
//   7..13     root xform     same order                       mask bit 0
//   14..41    goal g = (c - 14) / 7, component (c - 14) % 7   mask bit 56 + g
//   42..96    body muscle c - 42                              mask bit c - 41
//   97..116   left-hand finger value c - 97                   mask bit 60
//   117..136  right-hand finger value c - 117                 mask bit 61
//   137..199  translation dof (c - 137) / 3, axis % 3         mask bit 62 + dof
//
// Each channel has a fixed name ("MotionT.x", "LeftFootQ.w", "Spine Front-Back",
// "LeftHand.Thumb.1 Stretched", "SpineTDOF.x", ...) and an id, the CRC-32 of the name.
// InitHumanCurveChannels builds the name table and the sorted (channel, id) pairs once, from the
// module's initialisation; CleanupHumanCurveChannelNames frees the names at the module's
// clean-up (the pairs stay, so ids still resolve).
//
// Threads: the tables are built and freed on the main thread; in between they are read-only
// and any thread reads them. The channel lookups are pure.

#include <cstdint>

#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
class String;

enum HumanCurveChannel : int32_t
{
    kHumanCurveMotionFirst = 0,
    kHumanCurveRootFirst = 7,
    kHumanCurveRootLast = 13,
    kHumanCurveGoalFirst = 14,
    kHumanCurveMuscleFirst = 42,
    kHumanCurveLeftFingerFirst = 97,
    kHumanCurveRightFingerFirst = 117,
    kHumanCurveTDoFFirst = 137,
    kHumanCurveChannelCount = 200,
};
// T.x, T.y, T.z, Q.x, Q.y, Q.z, Q.w: the seven channels of one xform.
constexpr int32_t kHumanCurveXformComponentCount = 7;

// The value of the channel: the motion xform for 0..6, the pose's field for the others; 0
// outside 0..199.
float GetHumanCurveValue(const HumanPose& pose, const xform& motionX, int32_t channel);
// Whether the mask enables the channel: 0..6 always, false outside 0..199.
bool HumanPoseMaskHasCurve(const HumanPoseMask& mask, int32_t channel);
// channel % 7 for the xform channels 0..41, -1 for every other channel.
int32_t GetCurveXformComponent(int32_t channel);
// Component 0..6 of the xform in channel order; 0 for any other component.
float GetXformComponent(const xform& x, int32_t component);
// x, y or z of the translation for 0..2; 0 for any other component.
float GetTranslationComponent(const xform& x, int32_t component);

// Builds the names, then the pairs sorted by unsigned id. Main thread, before any clip loads.
void InitHumanCurveChannels();
// Sizes the name table to exactly 200 strings and assigns every name (again when run again).
void InitHumanCurveChannelNames();
// The channel's name; an empty string for an index outside 0..199 and once the names are freed.
const String& GetHumanCurveChannelName(int32_t channel);
// The channel whose id is the argument, or -1.
int32_t FindHumanCurveChannelByID(uint32_t id);
// Frees every name and the table's storage: size and capacity 0.
void CleanupHumanCurveChannelNames();

// The (channel, id) pairs in ascending unsigned id, for the tests and the benchmark.
struct HumanCurveChannelID
{
    int32_t channel;
    uint32_t id;
};
const HumanCurveChannelID* GetHumanCurveChannelIDs();
// The name table's element count and capacity.
size_t GetHumanCurveChannelNameCount();
size_t GetHumanCurveChannelNameCapacity();
} // namespace morix
