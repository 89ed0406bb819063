#pragma once
// The muscle clip of an animation clip: its Clip of curves with what root motion, looping and
// human poses need besides (the start and stop transforms, the clip's range in seconds, the
// map from the 200 human curve channels to its curves, each curve's start and stop values and
// the optional reference pose of additive clips, and the loop settings). Records only: the
// clip code builds and stores them, the evaluation reads them.
//
// Threads: shared read-only data once built.

#include <cstddef>
#include <cstdint>

#include "Runtime/Serialization/OffsetPtr.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
struct Clip;

// The human curve channels of a muscle clip.
constexpr int kClipMuscleChannelCount = 200;

// A curve's values at the clip's start and stop.
struct ValueDelta
{
    static const char* GetTypeString() { return "ValueDelta"; }
    static constexpr size_t kMinimumStoredBytes = 8;

    float m_Start;
    float m_Stop;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Stored as "ClipMuscleConstant" version 3 (Evaluation/ClipTransfer.cpp, with its clip's and value
// deltas' stored forms; its pose's is Human/HumanPoseTransfer.cpp's); the transfer's user data
// must be the blob allocator of the owner.
struct alignas(16) ClipMuscleConstant
{
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_StopX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float4 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    // Seconds; the clip's length is their difference.
    float m_StartTime;
    float m_StopTime;
    // Degrees.
    float m_OrientationOffsetY;
    float m_Level;
    float m_CycleOffset;
    float m_AverageAngularSpeed;
    // The curve of each channel, -1 for none.
    int32_t m_IndexArray[kClipMuscleChannelCount];
    // One pair per clip curve.
    BlobArray<ValueDelta> m_ValueArrayDelta;
    // One value per clip curve, or empty when the clip has no reference pose.
    BlobArray<float> m_ValueArrayReferencePose;
    bool m_Mirror;
    bool m_LoopTime;
    bool m_LoopBlend;
    bool m_LoopBlendOrientation;
    bool m_LoopBlendPositionY;
    bool m_LoopBlendPositionXZ;
    bool m_StartAtOrigin;
    bool m_KeepOriginalOrientation;
    bool m_KeepOriginalPositionY;
    bool m_KeepOriginalPositionXZ;
    bool m_HeightFromFeet;
};
} // namespace morix
