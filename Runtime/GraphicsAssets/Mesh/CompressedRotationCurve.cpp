/*
 * Converts a quaternion curve to its packed record and back. Compress turns key times into deltas
 * through PackKeyTimes, then packs the values and one flat slope array. Decompress takes the same
 * steps in reverse, with UnpackKeyTimes sizing the curve so that values and slopes can then be
 * filled in by key index. IsConsistent runs before any unpacking there, and the array sizes and
 * indices used after it rest on the counts it has compared.
 */
#include "Runtime/GraphicsAssets/Mesh/CompressedRotationCurve.h"

#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
namespace
{
constexpr int kSlopeComponents = 4;

// trunc(shifted * 100) in float32, held within 0 .. 2^32 - 1 (a NaN gives 0).
uint32_t HundredthsOf(float shiftedTime)
{
    // The fraction is dropped, not rounded: 1.239 s gives 123.
    const float hundredths = std::trunc(shiftedTime * 100.0f);
    // Negated so that a NaN, for which the comparison is false, also returns 0; a plain <= test
    // would let it through to the upper clamp and give 0xFFFFFFFF.
    if (!(hundredths > 0.0f))
        return 0;
    // 4294967296 is the first float past the range.
    return hundredths < 4294967296.0f ? static_cast<uint32_t>(hundredths) : 0xFFFFFFFFu;
}

bool IsConsistent(const CompressedAnimationCurve& record)
{
    // 64 bits keep the products below from wrapping: 0x40000000 keys times 4 is 0 in 32 bits and
    // would match an empty slope array. Two keys need 8 slopes, or 16 with separate out-slopes.
    const uint64_t keys = record.m_Times.m_NumItems;
    const uint64_t slopes = record.m_Slopes.m_NumItems;
    return record.m_Values.m_NumItems == keys && (slopes == kSlopeComponents * keys || slopes == 2 * kSlopeComponents * keys) &&
           PackedBitVector::IsStreamComplete(record.m_Times) && PackedBitVector::IsStreamComplete(record.m_Values) &&
           PackedBitVector::IsStreamComplete(record.m_Slopes);
}
} // namespace

void PackKeyTimes(PackedBitVectorInt& vector, const AnimationCurveQuaternion& curve)
{
    const int count = curve.GetKeyCount();
    // Starting from 0 means that only negative times move the curve. Times -0.5, 0 and 1.25 become
    // 0, 0.5 and 1.75, so the hundredths are 0, 50 and 175 and the deltas 0, 50 and 125.
    float shift = 0.0f;
    for (int i = 0; i < count; ++i)
        shift = curve.GetKey(i).time < shift ? curve.GetKey(i).time : shift;
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    deltas.resize(static_cast<size_t>(count));
    uint32_t previous = 0;
    for (int i = 0; i < count; ++i)
    {
        const uint32_t hundredths = HundredthsOf(curve.GetKey(i).time - shift);
        // Unsigned wrap: keys out of order still sum back to their own hundredths.
        deltas[i] = hundredths - previous;
        previous = hundredths;
    }
    PackedBitVector::PackUInt32(vector, deltas.data(), count);
}

bool UnpackKeyTimes(const PackedBitVectorInt& vector, AnimationCurveQuaternion& curve)
{
    // The count must also fit an int, which the key indices and the resize use. Both refusals come
    // before ResizeKeys, so a failure leaves the keys alone.
    if (!PackedBitVector::IsStreamComplete(vector) || vector.m_NumItems > uint32_t(INT32_MAX))
        return false;
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    deltas.resize(vector.m_NumItems);
    if (!PackedBitVector::UnpackInts(vector, deltas.data()))
        return false;
    curve.ResizeKeys(static_cast<int>(vector.m_NumItems));
    uint32_t sum = 0;
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
    {
        // Wraps like the packing: hundredths 50 then 20 are stored as 50 and 4294967266, and the
        // sum comes back to 20.
        sum += deltas[i];
        // Scaled in double, which holds any 32-bit sum exactly where a float would already round
        // it above 2^24.
        curve.GetKey(int(i)).time = static_cast<float>(double(sum) * 0.01);
    }
    curve.InvalidateCache();
    return true;
}

void CompressedAnimationCurve::Compress(CompressedAnimationCurve& record, const QuaternionCurve& curve)
{
    const AnimationCurveQuaternion& keys = curve.curve;
    const int count = keys.GetKeyCount();
    PackKeyTimes(record.m_Times, keys);

    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values[i] = keys.GetKey(i).value;
    PackedBitVector::PackQuaternions(record.m_Values, values.data(), count);

    const size_t half = size_t(count) * kSlopeComponents;
    dynamic_array<float> slopes(kMemTempAlloc);
    // Room for both halves: with 3 keys, in-slopes take 0 to 11 and out-slopes 12 to 23.
    slopes.resize(2 * half);
    bool outEqualsIn = true;
    for (int i = 0; i < count; ++i)
    {
        const KeyframeQuaternion& key = keys.GetKey(i);
        for (int c = 0; c < kSlopeComponents; ++c)
        {
            slopes[size_t(i) * kSlopeComponents + c] = key.inSlope[c];
            slopes[half + size_t(i) * kSlopeComponents + c] = key.outSlope[c];
            outEqualsIn = outEqualsIn && key.outSlope[c] == key.inSlope[c];
        }
    }
    // Out-slopes come last, so leaving them out is only a shorter count. One differing component
    // in any key, or a NaN, which never equals itself, stores the second half for the whole curve.
    PackedBitVector::PackFloatsSixBit(record.m_Slopes, slopes.data(), static_cast<int>(outEqualsIn ? half : 2 * half));

    record.m_PreInfinity = keys.GetPreInfinity();
    record.m_PostInfinity = keys.GetPostInfinity();
    record.m_Path = curve.path;
}

bool CompressedAnimationCurve::Decompress(const CompressedAnimationCurve& record, QuaternionCurve& curve)
{
    AnimationCurveQuaternion& keys = curve.curve;
    if (!IsConsistent(record))
    {
        MORIX_LOG_ERROR("Corrupt compressed rotation curve");
        keys.ResizeKeys(0);
        return false;
    }
    // Every stream was checked against its items above: the unpacking below cannot fail.
    UnpackKeyTimes(record.m_Times, keys);
    const int count = keys.GetKeyCount();

    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize(static_cast<size_t>(count));
    PackedBitVector::UnpackQuaternions(record.m_Values, values.data());

    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize(record.m_Slopes.m_NumItems);
    if (!slopes.empty())
        PackedBitVector::UnpackFloats(record.m_Slopes, slopes.data(), 1, sizeof(float), 0, -1);
    const size_t half = size_t(count) * kSlopeComponents;
    // With no second half, outStart 0 makes the loop read the in-slopes again as out-slopes. For 3
    // keys, 24 slopes give 12 and 12 slopes give 0.
    const size_t outStart = slopes.size() == 2 * half ? half : 0;
    for (int i = 0; i < count; ++i)
    {
        KeyframeQuaternion& key = keys.GetKey(i);
        key.value = values[i];
        for (int c = 0; c < kSlopeComponents; ++c)
        {
            key.inSlope[c] = slopes[size_t(i) * kSlopeComponents + c];
            key.outSlope[c] = slopes[outStart + size_t(i) * kSlopeComponents + c];
        }
    }

    keys.SetPreInfinity(static_cast<CurveWrapMode>(record.m_PreInfinity));
    keys.SetPostInfinity(static_cast<CurveWrapMode>(record.m_PostInfinity));
    curve.path = record.m_Path;
    return true;
}
template<class TransferFunction>
void CompressedAnimationCurve::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Path, "m_Path");
    transfer.Transfer(m_Times, "m_Times");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_Slopes, "m_Slopes");
    transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(m_PostInfinity, "m_PostInfinity");
}
MORIX_INSTANTIATE_TRANSFER_ROUTINE(CompressedAnimationCurve);
} // namespace morix
