// The pose error report of AvatarBuilder: a diagnostic over a finished constant, not run by
// the build itself.
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Strings/Formatting.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/SkeletonPose.h"

namespace morix
{
namespace
{
// The tolerance applies to the distance after it has been divided by the human's scale and turned
// into millimetres, so it means the same for large and small characters.
constexpr float kPositionToleranceMillimetres = 1.0f;
constexpr float kRotationToleranceDegrees = 0.05f;
constexpr double kRadiansToDegrees = 57.29577951308232;

// Merges one hand's bone nodes into the flags. Negative entries and those past the end are
// skipped, so a partly mapped hand is accepted.
void MarkHand(const Hand* hand, dynamic_array<bool>& marks)
{
    if (hand == nullptr)
        return;
    for (int32_t node : hand->m_HandBoneIndex)
        if (node >= 0 && size_t(node) < marks.size())
            marks[node] = true;
}
} // namespace

bool AvatarBuilder::ReportPoseErrors(const AvatarConstant& constant, const NamedTransformList& transforms, String& positionReport,
                                     String& rotationReport)
{
    // Without a human, a non-empty skeleton and both poses there is nothing to compare, which
    // counts as no error.
    const Human* human = constant.m_Human.Get();
    if (human == nullptr || human->m_Skeleton.IsNull() || human->m_Skeleton->m_Count == 0 || constant.m_AvatarSkeleton.IsNull() ||
        constant.m_DefaultPose.IsNull() || human->m_SkeletonPose.IsNull())
        return true;
    const Skeleton& skeleton = *human->m_Skeleton;
    const SkeletonPose& humanPose = *human->m_SkeletonPose;

    HeapBlobAllocator allocator(kMemTempAlloc);
    SkeletonPose* captured = SkeletonPoseAlloc(skeleton, allocator);
    if (captured == nullptr)
        return true;
    // Lays the captured default pose out in the human skeleton's node order, so that one node
    // index reads both poses in the loop below.
    SkeletonPoseCopyByID(*constant.m_AvatarSkeleton, *constant.m_DefaultPose, skeleton, *captured);

    dynamic_array<bool> carriesBone(kMemTempAlloc);
    carriesBone.resize_initialized(skeleton.m_Count, false);
    for (int32_t node : human->m_HumanBoneIndex)
        if (node >= 0 && uint32_t(node) < skeleton.m_Count)
            carriesBone[node] = true;
    if (human->m_HasLeftHand)
        MarkHand(human->m_LeftHand.Get(), carriesBone);
    if (human->m_HasRightHand)
        MarkHand(human->m_RightHand.Get(), carriesBone);

    bool clean = true;
    // A negative index starts the loop at count, so nothing is compared and the result is true.
    // Nodes numbered before this one are never reported.
    const int32_t firstNode = human->m_HumanBoneIndex[1];
    const uint32_t count = std::min(skeleton.m_Count, humanPose.m_Count);
    for (uint32_t node = firstNode < 0 ? count : uint32_t(firstNode); node < count; ++node)
    {
        // Human node numbers differ from list positions, so the name goes through the index array.
        // A node without a listed entry is still measured, under an empty name.
        const int32_t entry = node < constant.m_HumanSkeletonIndexCount ? constant.m_HumanSkeletonIndexArray[node] : -1;
        const char* name = entry >= 0 && size_t(entry) < transforms.size() ? transforms[entry].name.c_str() : "";
        const xform& built = humanPose.m_X[node];
        const xform& read = captured->m_X[node];
        const double dx = double(built.t.x) - read.t.x;
        const double dy = double(built.t.y) - read.t.y;
        const double dz = double(built.t.z) - read.t.z;
        // For example, an offset of 0.003 at scale 2 gives 1.5 mm and is reported, while 0.001
        // gives 0.5 mm and passes.
        const double positionError = std::sqrt(dx * dx + dy * dy + dz * dz) / human->m_Scale * 1000.0;
        if (positionError > kPositionToleranceMillimetres)
        {
            positionReport += FormatString("\t'%s' : position error = %f mm\n", name, positionError);
            clean = false;
        }
        if (carriesBone[node])
            continue;
        const float4 relative = QuatNormalize(QuatMul(read.q, QuatConj(built.q)));
        // A vector part a rounding step past unit length would make asin NaN.
        const double sine =
            std::min(1.0, std::sqrt(double(relative.x) * relative.x + double(relative.y) * relative.y + double(relative.z) * relative.z));
        // The vector part's length is the sine of half the angle, and is the same for q and -q. A
        // sine of 0.001 gives about 0.115 degrees, which is reported.
        const double rotationError = 2.0 * std::asin(sine) * kRadiansToDegrees;
        if (rotationError > kRotationToleranceDegrees)
        {
            rotationReport += FormatString("\t'%s' : rotation error = %f deg\n", name, rotationError);
            clean = false;
        }
    }
    SkeletonPoseFree(captured, allocator);
    return clean;
}
} // namespace morix
