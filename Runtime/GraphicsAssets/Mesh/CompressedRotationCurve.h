#pragma once
// Rotation curves of animation clips in compressed form: key times as integer hundredths of a
// second, key values as 32-bit quaternions and slopes quantised to 6 bits, each array a
// PackedBitVector. The clip code decides when to compress and owns the stored layout.
//
// Lossy: times are truncated to hundredths after shifting the curve so that its first key is
// at 0 or later (the shift is not undone), components lose up to one code step, slopes up to
// half a step of their range. Records come from files: one whose counts disagree or whose
// streams are short is refused with "Corrupt compressed rotation curve" and the curve is left
// without keys.
//
// Plain data and pure functions: any thread, one record and one curve per thread.

#include <cstdint>

#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GraphicsAssets/Mesh/PackedBitVector.h"

namespace morix
{
// A clip's rotation curve and the path of the transform it animates.
struct QuaternionCurve
{
    AnimationCurveQuaternion curve;
    String path;
    // The legacy binding key's hash of this curve, computed once by its first binder (0 = not
    // yet); not stored, and cleared by every transfer.
    uint32_t bindingHash = 0;

    static const char* GetTypeString() { return "QuaternionCurve"; }
    // An empty curve: its key count, wrap and order fields, then the path's length.
    static constexpr size_t kMinimumStoredBytes = 20;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
        bindingHash = 0;
    }
};

struct CompressedAnimationCurve
{
    String m_Path;
    // Key-time deltas in hundredths of a second.
    PackedBitVectorInt m_Times;
    PackedBitVectorQuaternion m_Values;
    // In-slopes of all keys (four components each), then their out-slopes unless every key's
    // out-slope equals its in-slope.
    PackedBitVectorFloat m_Slopes;
    int32_t m_PreInfinity = kCurveWrapClamp;
    int32_t m_PostInfinity = kCurveWrapClamp;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    static constexpr size_t kMinimumStoredBytes = 4 + 12 + 8 + 20 + 8;
    static constexpr int kVersion = 1;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Fills an empty record from the curve.
    static void Compress(CompressedAnimationCurve& record, const QuaternionCurve& curve);
    // Replaces the curve's keys, infinity modes and path by the record's; false (logged, the
    // curve left without keys) when the record is refused.
    static bool Decompress(const CompressedAnimationCurve& record, QuaternionCurve& curve);
};

// The first key's hundredths, then each key's minus the previous one's, wrapping in 32 bits.
// Times are shifted by the smallest one when it is below 0; hundredths past 32 bits are held
// at the ends of that range.
void PackKeyTimes(PackedBitVectorInt& vector, const AnimationCurveQuaternion& curve);
// Resizes the curve to the vector's items and sets their times (the rest of each key is left
// to the caller); false, the curve unchanged, for a vector shorter than its items.
bool UnpackKeyTimes(const PackedBitVectorInt& vector, AnimationCurveQuaternion& curve);
} // namespace morix
