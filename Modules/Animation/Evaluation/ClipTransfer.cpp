// The stored forms of a muscle clip (its clip of streamed, dense and constant curves, its value
// deltas, its pose through the human pose's own), with the tolerant read's upgrades of older
// records. Arrays of the muscle clip are blob arrays allocated through the transfer's user data,
// the clip's block allocator; the fixed arrays are "staticvector"s written at their capacity.
#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"

#include <cstring>

#include "Runtime/Serialization/BlobTransfers.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Human/Human.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
namespace
{
// A change to the stored layout needs a new number here and an upgrade step in
// ClipMuscleConstant::Transfer, whose present steps test for stored versions up to 1 and up to 2.
constexpr int kStoredMuscleClipVersion = 3;

// Older muscle clips had three channels fewer before the finger channels.
constexpr int kFirstMovedChannel = 48;
constexpr int kMovedChannelShift = 3;
// Leaves out the last three entries so that the moved block ends exactly at the array's end: 48 +
// 3 + this count equals kClipMuscleChannelCount.
constexpr int kMovedChannelCount = kClipMuscleChannelCount - kFirstMovedChannel - kMovedChannelShift;

// "float3" on the stream for a value kept in a four-float slot.
template<class TransferFunction>
void TransferFloat3Slot(TransferFunction& transfer, float4& value, const char* name)
{
    // Goes through a three-float copy, so the slot's fourth float never reaches the stream. The
    // copy starts from the slot's present values, which is what a writing transfer stores.
    float3 stored(value.x, value.y, value.z);
    transfer.Transfer(stored, name);
    // Only a reading transfer copies back, and w keeps whatever it held.
    if constexpr (TransferFunction::IsReading())
    {
        value.x = stored.x;
        value.y = stored.y;
        value.z = stored.z;
    }
}
} // namespace

template<class TransferFunction>
void ValueDelta::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Stop, "m_Stop");
}

template<class TransferFunction>
void StreamedClip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(data, "data");
    transfer.Transfer(curveCount, "curveCount");
}

template<class TransferFunction>
void DenseClip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_FrameCount, "m_FrameCount");
    transfer.Transfer(m_CurveCount, "m_CurveCount");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_BeginTime, "m_BeginTime");
    transfer.Transfer(m_SampleArray, "m_SampleArray");
}

template<class TransferFunction>
void ConstantClip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(data, "data");
}

template<class TransferFunction>
void Clip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StreamedClip, "m_StreamedClip");
    transfer.Transfer(m_DenseClip, "m_DenseClip");
    transfer.Transfer(m_ConstantClip, "m_ConstantClip");
    transfer.Transfer(m_Binding, "m_Binding");
}

// Passes the fields in stored order, with each upgrade of older records placed after the fields it
// depends on. In a tolerant read, a record of version 1 gets both upgrades, one of version 2 only
// the channel move, and one of version 3 neither.
template<class TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kStoredMuscleClipVersion);
    transfer.Transfer(m_DeltaPose, "m_DeltaPose");
    transfer.Transfer(m_StartX, "m_StartX");
    transfer.Transfer(m_StopX, "m_StopX");
    transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
    transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
    TransferFloat3Slot(transfer, m_AverageSpeed, "m_AverageSpeed");
    transfer.Transfer(m_Clip, "m_Clip");
    transfer.Transfer(m_StartTime, "m_StartTime");
    transfer.Transfer(m_StopTime, "m_StopTime");
    transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
    transfer.Transfer(m_Level, "m_Level");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
    TransferStaticVector(transfer, m_IndexArray, "m_IndexArray");
    transfer.Transfer(m_ValueArrayDelta, "m_ValueArrayDelta");
    transfer.Transfer(m_ValueArrayReferencePose, "m_ValueArrayReferencePose");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Transfer(m_LoopTime, "m_LoopTime");
    transfer.Transfer(m_LoopBlend, "m_LoopBlend");
    // Has to follow both reads above: run earlier, it would copy a loop blend not yet read, or the
    // read of m_LoopTime would overwrite the result.
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        // Older clips looped exactly when they blended the loop.
        if (transfer.IsStoredVersionAtMost(1))
            m_LoopTime = m_LoopBlend;
    }
    transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
    transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
    transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
    transfer.Transfer(m_StartAtOrigin, "m_StartAtOrigin");
    transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
    transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
    transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
    transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
    // The run of flags need not end on an alignment boundary, so the stream is aligned here before
    // whatever follows.
    transfer.Align();
    // Moves slot 48 to 51, 49 to 52 and so on, which needs the index array already read. Source
    // and destination can overlap, so this takes memmove; a plain forward copy could overwrite
    // entries before they were moved.
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        if (transfer.IsStoredVersionAtMost(2))
            std::memmove(&m_IndexArray[kFirstMovedChannel + kMovedChannelShift], &m_IndexArray[kFirstMovedChannel],
                         sizeof(int32_t) * kMovedChannelCount);
    }
}

// The template's body is visible only in this source, so each transfer kind used elsewhere needs
// its line here. Instantiating the outer type also pulls in the Transfer of the nested types it
// reaches.
#define MORIX_INSTANTIATE_MUSCLE_CLIP_KIND(Kind) template void ClipMuscleConstant::Transfer(Kind&);
MORIX_INSTANTIATE_MUSCLE_CLIP_KIND(BinaryWriteTransfer)
MORIX_INSTANTIATE_MUSCLE_CLIP_KIND(BinaryReadTransfer)
MORIX_INSTANTIATE_MUSCLE_CLIP_KIND(SwappedBinaryReadTransfer)
MORIX_INSTANTIATE_MUSCLE_CLIP_KIND(TypeTreeBuildTransfer)
MORIX_INSTANTIATE_MUSCLE_CLIP_KIND(TypeTreeReadTransfer)
MORIX_INSTANTIATE_MUSCLE_CLIP_KIND(PPtrRemapTransfer)
#undef MORIX_INSTANTIATE_MUSCLE_CLIP_KIND
} // namespace morix
