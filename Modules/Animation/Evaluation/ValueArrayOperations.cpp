/*
 * Copies, masks, mixes, layers and differences arrays of animation values, handling positions,
 * quaternions, scales, floats and ints in separate arrays. Small inline kernels do the work on one
 * element, and the public functions loop them over whole arrays, over the floats alone, or over
 * one position, quaternion and scale index triple. A weighted mix runs as blend-add calls, one per
 * input, followed by one blend-end, sharing a written mask and a weight array. Layering instead
 * starts from a base pose and applies layers in call order, again tracked by a written mask. The
 * caller must clear the written mask before either sequence starts.
 */
#include "Modules/Animation/Evaluation/ValueArrayOperations.h"

#include <algorithm>
#include <cstring>

namespace morix
{
using namespace animation_math_detail;

namespace
{
// _mm_set_epi32 takes the highest lane first, so the leading 0 is the mask of w and the three -1
// values select z, y and x.
inline __m128 XYZMask() { return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)); }
// The computed x, y, z with the destination's own fourth component, bit for bit.
inline __m128 KeepW(__m128 computed, __m128 destination) { return Select(XYZMask(), computed, destination); }
// q, or -q when its four-component dot product with the reference is negative: q in the
// reference's hemisphere. A zero reference (a sum not yet started) leaves q as it is.
inline __m128 AlignSign(__m128 reference, __m128 q)
{
    // The comparison result is used as a mask on all four lanes below, so the dot product has to
    // be present in every lane, not just the lowest.
    const __m128 negative = _mm_cmplt_ps(Dot4(reference, q), _mm_setzero_ps());
    // Only the sign bit of -0.0f is set, so the xor negates all four components or none. With
    // reference (0, 0, 0, 1) and q (0, 0, 0, -1) the dot product is -1 and w becomes 1.
    return _mm_xor_ps(q, _mm_and_ps(negative, _mm_set1_ps(-0.0f)));
}
// Goes through float4 because QuatScaleAngle works on that type while the kernels here keep their
// values in registers.
inline __m128 ScaleAngle(__m128 q, float weight) { return QuatScaleAngle(float4(q), weight).Load(); }
// The sign is tested before the cast, so a negative index counts as out of range. The TQS
// functions and the maps rely on this to skip an entry by passing something like -1.
inline bool InRange(int32_t index, uint32_t count) { return index >= 0 && static_cast<uint32_t>(index) < count; }

// The weighted mix, one element at a time.
template<class Vector>
inline void BlendAddVector(const Vector& source, Vector& value, bool& written, float& total, float weight)
{
    __m128 sum = value.Load();
    float sumWeight = total;
    // The first touch discards whatever the accumulator and its total held, so neither needs
    // clearing between mixes; only the written flag does.
    if (!written)
    {
        sum = _mm_setzero_ps();
        sumWeight = 0.0f;
        written = true;
    }
    total = sumWeight + weight;
    // The fourth component comes from sum, which makes it 0 after the first touch and leaves it
    // alone on later ones. For x, inputs 2 at weight 0.25 and 4 at weight 0.75 give 0.5, then 3.5,
    // with a total of 1.
    value = Vector(KeepW(_mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(weight), source.Load())), sum));
}
inline void BlendAddQuaternion(const float4& source, float4& value, bool& written, float& total, float weight)
{
    __m128 sum = value.Load();
    float sumWeight = total;
    // A zeroed sum has a dot product of 0 with any input, so the first input keeps its sign and
    // sets the hemisphere the later ones are turned into.
    if (!written)
    {
        sum = _mm_setzero_ps();
        sumWeight = 0.0f;
        written = true;
    }
    total = sumWeight + weight;
    // q and -q are the same rotation, yet adding them at equal weights would cancel to zero;
    // aligning against the running sum prevents that. The sum is not of unit length until
    // BlendEndQuaternion normalizes it.
    value = float4(_mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(weight), AlignSign(sum, source.Load()))));
}
inline void BlendAddFloat(float source, float& value, bool& written, float& total, float weight)
{
    if (!written)
    {
        value = 0.0f;
        total = 0.0f;
        written = true;
    }
    total += weight;
    value += weight * source;
}
// Ints are not averaged: the input with the largest weight wins, so total holds the greatest
// weight seen so far and not a sum as it does for the other kinds.
inline void BlendAddInt(int32_t source, int32_t& value, bool& written, float& total, float weight)
{
    if (!written)
    {
        // Below any weight, so that the first input touching an int sets it even at weight 0.
        value = 0;
        total = -1.0f;
        written = true;
    }
    // The comparison is strict, so the earlier input wins a tie. Weights 0.3, 0.5, 0.5 leave the
    // second input's value in place.
    if (weight > total)
    {
        total = weight;
        value = source;
    }
}

// Fills the weight missing from 1 with the fallback. A sum of 1.5 (2 at weight 0.75) with fallback
// 4 ends as 1.5 + 0.25 * 4 = 2.5. A total of 1 or more leaves the sum as it is, with no division
// by the total.
template<class Vector>
inline void BlendEndVector(const Vector* fallback, float total, Vector& value)
{
    if (fallback != nullptr && total < 1.0f)
    {
        const __m128 sum = value.Load();
        value = Vector(KeepW(_mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(1.0f - total), fallback->Load())), sum));
    }
}
inline void BlendEndQuaternion(const float4* fallback, float total, float4& value)
{
    __m128 sum = value.Load();
    // The fallback is aligned to the sum for the same reason as the inputs were: from the opposite
    // hemisphere it would pull against the mix and not complete it.
    if (fallback != nullptr && total < 1.0f)
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(1.0f - total), AlignSign(sum, fallback->Load())));
    // Runs even without a fallback, because a weighted sum of unit quaternions is generally
    // shorter or longer than 1.
    value = float4(QuatNormalize(sum));
}
inline void BlendEndFloat(const float* fallback, float total, float& value)
{
    if (fallback != nullptr && total < 1.0f)
        value += (1.0f - total) * *fallback;
}

// Applies one layer on top of the result so far. With previous 2, source 6 and weight 0.25, an
// additive layer gives 2 + 0.25 * 6 = 3.5 and an overriding one 2 + (6 - 2) * 0.25 = 3. All four
// components go through the arithmetic here, unlike in the mix kernels.
template<class Vector>
inline void BlendLayerVector(const Vector& base, const Vector& source, bool additive, float weight, Vector& value, bool& written)
{
    // Until a layer has written this element the output's content is meaningless, so the first
    // layer starts from the base and later ones from the output.
    const __m128 previous = written ? value.Load() : base.Load();
    const __m128 s = source.Load();
    __m128 result;
    if (additive)
        result = _mm_add_ps(previous, _mm_mul_ps(_mm_set1_ps(weight), s));
    else if (weight < 1.0f)
        result = _mm_add_ps(previous, _mm_mul_ps(_mm_sub_ps(s, previous), _mm_set1_ps(weight)));
    else
        result = s;
    value = Vector(result);
    written = true;
}
// Follows the vector form with rotation arithmetic: an additive layer composes with a scaled
// rotation, and an overriding one interpolates linearly and normalizes.
inline void BlendLayerQuaternion(const float4& base, const float4& source, bool additive, float weight, float4& value, bool& written)
{
    const __m128 previous = written ? value.Load() : base.Load();
    const __m128 s = source.Load();
    __m128 result;
    // The scaled delta is multiplied on the right, matching SubQuaternion, which forms
    // conj(reference) * value. At weight 1, reference * conj(reference) * value gives value back
    // for unit quaternions. The order cannot be changed in one place alone.
    if (additive)
        result = QuatMul(previous, ScaleAngle(s, weight));
    else if (weight < 1.0f)
        result = QuatNormalize(_mm_add_ps(previous, _mm_mul_ps(_mm_sub_ps(AlignSign(previous, s), previous), _mm_set1_ps(weight))));
    else
        result = s;
    value = float4(result);
    written = true;
}
// A weight of 1 or more assigns the source directly, so full override is exact and does not pick
// up rounding from previous + (source - previous).
inline void BlendLayerFloat(float base, float source, bool additive, float weight, float& value, bool& written)
{
    const float previous = written ? value : base;
    if (additive)
        value = previous + weight * source;
    else if (weight < 1.0f)
        value = previous + (source - previous) * weight;
    else
        value = source;
    written = true;
}
// An int cannot be interpolated, so the layer either replaces the value or keeps it. It takes no
// additive flag; ints in an additive layer go through the same choice.
inline void BlendLayerInt(int32_t base, int32_t source, float weight, int32_t& value, bool& written)
{
    const int32_t previous = written ? value : base;
    // The threshold is strict: a weight of exactly 0.5 keeps the previous value.
    if (weight > 0.5f)
    {
        value = source;
        written = true;
    }
    else
    {
        value = previous;
        written = false;
    }
}

// Turns a value into its difference from the reference, in place. The target's fourth component is
// not subtracted but carried over.
template<class Vector>
inline void SubVector(const Vector& reference, Vector& value)
{
    const __m128 v = value.Load();
    value = Vector(KeepW(_mm_sub_ps(v, reference.Load()), v));
}
inline void SubQuaternion(const float4& reference, float4& value)
{
    // The reference's conjugate stands in for its inverse, which holds for unit quaternions. The
    // result is the rotation that, multiplied on the right of the reference, yields the original
    // value.
    value = float4(QuatNormalize(QuatMul(QuatConj(reference.Load()), value.Load())));
}
// Adds the weighted change from b to a. With value 1, a = 5, b = 3 and weight 0.5 the result is 1
// + (5 - 3) * 0.5 = 2.
template<class Vector>
inline void AddDeltaVector(const Vector& a, const Vector& b, float weight, Vector& value)
{
    const __m128 v = value.Load();
    value = Vector(KeepW(_mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(a.Load(), b.Load()), _mm_set1_ps(weight))), v));
}
inline void AddDeltaQuaternion(const float4& a, const float4& b, float weight, float4& value)
{
    // conj(b) * a is the rotation leading from b to a, the counterpart of a - b. Its angle is
    // scaled before it is applied, so weight 0.5 is meant to apply half of the turn.
    const __m128 delta = ScaleAngle(QuatMul(QuatConj(b.Load()), a.Load()), weight);
    // The delta goes on the right, the same side as in the additive layer. Normalizing keeps
    // length error from building up when deltas are added to the same target repeatedly.
    value = float4(QuatNormalize(QuatMul(value.Load(), delta)));
}

// The float parts, shared by the whole-array and the float-only forms.
void BlendAddFloatValues(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& accumulator, ValueArrayMask& written,
                         ValueArrayWeight& weights, float weight)
{
    // The accumulator's length drives the loop, and nothing checks the other arrays: source, mask,
    // written and weights must each hold at least this many floats.
    const uint32_t count = accumulator.m_FloatValues.size();
    const float* s = source.m_FloatValues.data();
    const bool* selected = sourceMask.m_FloatValues.data();
    float* values = accumulator.m_FloatValues.data();
    bool* touched = written.m_FloatValues.data();
    float* totals = weights.m_FloatValues.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (selected[i])
            BlendAddFloat(s[i], values[i], touched[i], totals[i], weight);
    }
}

void BlendEndFloatValues(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& accumulator)
{
    // Without defaults a float has nothing left to do, as its weighted sum is already the result.
    // Quaternions differ, since they still need normalizing.
    if (defaults == nullptr)
        return;
    const uint32_t count = accumulator.m_FloatValues.size();
    const float* fallback = defaults->m_FloatValues.data();
    const bool* selected = mask.m_FloatValues.data();
    const float* totals = weights.m_FloatValues.data();
    float* values = accumulator.m_FloatValues.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        // The mask should select just the elements that blend-add touched. For others the total
        // and the value are whatever the arrays held before, because they are reset on first touch
        // and not in advance.
        if (selected[i])
            BlendEndFloat(fallback + i, totals[i], values[i]);
    }
}

void BlendLayerFloatValues(const ValueArray& base, const ValueArray& source, const ValueArrayMask& mask, bool additive, ValueArray& output,
                           ValueArrayMask& written, float weight)
{
    const uint32_t count = output.m_FloatValues.size();
    for (uint32_t i = 0; i < count; ++i)
    {
        // Elements outside the mask keep their old output and written flag; the base is not copied
        // into them.
        if (mask.m_FloatValues[i])
            BlendLayerFloat(base.m_FloatValues[i], source.m_FloatValues[i], additive, weight, output.m_FloatValues[i],
                            written.m_FloatValues[i]);
    }
}

void SubFloatValues(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& target)
{
    const uint32_t count = target.m_FloatValues.size();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (mask.m_FloatValues[i])
            target.m_FloatValues[i] -= reference.m_FloatValues[i];
    }
}

void AddDeltaFloatValues(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& target, float weight)
{
    const uint32_t count = target.m_FloatValues.size();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (mask.m_FloatValues[i])
            target.m_FloatValues[i] += (a.m_FloatValues[i] - b.m_FloatValues[i]) * weight;
    }
}

// Copies the common leading part of two arrays that may differ in length. With 5 source and 8
// destination elements the last 3 destination elements keep their values.
template<class T>
void CopyFirst(const BlobArray<T>& source, BlobArray<T>& destination)
{
    const uint32_t count = std::min(source.size(), destination.size());
    // The elements are copied as raw bytes, so T must be a type for which that is valid. The count
    // test avoids handing memcpy the data pointer of an empty array.
    if (count != 0)
        std::memcpy(static_cast<void*>(destination.data()), source.data(), sizeof(T) * count);
}

// Unlike CopyFirst this takes its length from the destination alone, so the source and the mask
// must be at least as long.
template<class T>
void CopyWhereMasked(const BlobArray<T>& source, BlobArray<T>& destination, const BlobArray<bool>& mask)
{
    const uint32_t count = destination.size();
    const T* s = source.data();
    const bool* selected = mask.data();
    T* d = destination.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (selected[i])
            d[i] = s[i];
    }
}

// Copies one element if both indices are in range, and otherwise leaves the destination untouched
// and returns false. CopyEntry ignores the result, so an index outside its array amounts to no
// copy.
template<class T>
bool CopySlot(const BlobArray<T>& source, uint32_t sourceIndex, BlobArray<T>& destination, uint32_t destinationIndex)
{
    if (sourceIndex >= source.size() || destinationIndex >= destination.size())
        return false;
    std::memcpy(static_cast<void*>(destination.data() + destinationIndex), source.data() + sourceIndex, sizeof(T));
    return true;
}

// The value of entry a of the source into the value of entry b of the destination, when both
// are of one stored kind.
inline void CopyEntry(const ValueConstant& a, const ValueArray& source, const ValueConstant& b, ValueArray& destination)
{
    // No conversion takes place between kinds. Bool and trigger share one array but are still
    // different types here, so a bool entry is not copied into a trigger entry.
    if (a.m_Type != b.m_Type)
        return;
    // m_Index counts within the array of the entry's own kind, not across all values, so the type
    // has to pick the array before the index means anything.
    switch (a.m_Type)
    {
        case kFloatType: CopySlot(source.m_FloatValues, a.m_Index, destination.m_FloatValues, b.m_Index); break;
        case kIntType: CopySlot(source.m_IntValues, a.m_Index, destination.m_IntValues, b.m_Index); break;
        case kBoolType:
        case kTriggerType: CopySlot(source.m_BoolValues, a.m_Index, destination.m_BoolValues, b.m_Index); break;
        case kPositionType: CopySlot(source.m_PositionValues, a.m_Index, destination.m_PositionValues, b.m_Index); break;
        case kQuaternionType: CopySlot(source.m_QuaternionValues, a.m_Index, destination.m_QuaternionValues, b.m_Index); break;
        case kScaleType: CopySlot(source.m_ScaleValues, a.m_Index, destination.m_ScaleValues, b.m_Index); break;
        default: break;
    }
}

// The mask arrays of the five kinds, in record order, and the float array alone.
template<class Operation>
void ForEachMaskPair(const ValueArrayMask& source, ValueArrayMask& destination, bool floatsOnly, Operation operation)
{
    // The float array must stay at position 3 in both tables, because the floats-only loop below
    // addresses it by that number.
    const BlobArray<bool>* sources[5] = {&source.m_PositionValues, &source.m_QuaternionValues, &source.m_ScaleValues, &source.m_FloatValues,
                                         &source.m_IntValues};
    BlobArray<bool>* destinations[5] = {&destination.m_PositionValues, &destination.m_QuaternionValues, &destination.m_ScaleValues,
                                        &destination.m_FloatValues, &destination.m_IntValues};
    // Covers positions 0 to 4, or just 3 when floatsOnly is set.
    for (int k = floatsOnly ? 3 : 0; k < (floatsOnly ? 4 : 5); ++k)
    {
        // The destination sets the count, so each source mask must be at least as long as its
        // destination.
        const uint32_t count = destinations[k]->size();
        const bool* s = sources[k]->data();
        bool* d = destinations[k]->data();
        // Both flags are read before the result is stored, which lets source and destination be
        // the same mask, as the invert functions below pass them.
        for (uint32_t i = 0; i < count; ++i)
            d[i] = operation(s[i], d[i]);
    }
}
} // namespace

// The bools, which also hold the triggers, are copied here but not by the masked copy, whose masks
// are used for the other five kinds alone.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
{
    CopyFirst(source.m_PositionValues, destination.m_PositionValues);
    CopyFirst(source.m_QuaternionValues, destination.m_QuaternionValues);
    CopyFirst(source.m_ScaleValues, destination.m_ScaleValues);
    CopyFirst(source.m_FloatValues, destination.m_FloatValues);
    CopyFirst(source.m_IntValues, destination.m_IntValues);
    CopyFirst(source.m_BoolValues, destination.m_BoolValues);
}

void ValueArrayCopyFloats(const ValueArray& source, ValueArray& destination) { CopyFirst(source.m_FloatValues, destination.m_FloatValues); }

void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyWhereMasked(source.m_PositionValues, destination.m_PositionValues, mask.m_PositionValues);
    CopyWhereMasked(source.m_QuaternionValues, destination.m_QuaternionValues, mask.m_QuaternionValues);
    CopyWhereMasked(source.m_ScaleValues, destination.m_ScaleValues, mask.m_ScaleValues);
    CopyWhereMasked(source.m_FloatValues, destination.m_FloatValues, mask.m_FloatValues);
    CopyWhereMasked(source.m_IntValues, destination.m_IntValues, mask.m_IntValues);
}

void ValueArrayCopyFloatsMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyWhereMasked(source.m_FloatValues, destination.m_FloatValues, mask.m_FloatValues);
}

// Pulls values by entry: map holds one source entry index per destination entry. With map {2, -1},
// destination entry 0 receives source entry 2 and destination entry 1 keeps its value.
void ValueArrayGather(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant,
                      ValueArray& destination, const int32_t* map)
{
    if (map == nullptr)
        return;
    const uint32_t sourceCount = sourceConstant.m_ValueArray.size();
    const uint32_t count = destinationConstant.m_ValueArray.size();
    const ValueConstant* sources = sourceConstant.m_ValueArray.data();
    const ValueConstant* destinations = destinationConstant.m_ValueArray.data();
    // map is read once for every destination entry, so it must be at least that long. A null map
    // means nothing is copied.
    for (uint32_t d = 0; d < count; ++d)
    {
        const int32_t e = map[d];
        if (InRange(e, sourceCount))
            CopyEntry(sources[e], source, destinations[d], destination);
    }
}

// Pushes values by entry, the reverse of the gather: map holds one destination entry index per
// source entry. With map {2, -1}, source entry 0 goes to destination entry 2 and source entry 1
// goes nowhere.
void ValueArrayScatter(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant,
                       ValueArray& destination, const int32_t* map)
{
    if (map == nullptr)
        return;
    const uint32_t count = sourceConstant.m_ValueArray.size();
    const uint32_t destinationCount = destinationConstant.m_ValueArray.size();
    const ValueConstant* sources = sourceConstant.m_ValueArray.data();
    const ValueConstant* destinations = destinationConstant.m_ValueArray.data();
    // d counts source entries here, so map must be as long as the source's entry list. If two
    // source entries map to one destination entry, the later one wins.
    for (uint32_t d = 0; d < count; ++d)
    {
        const int32_t e = map[d];
        if (InRange(e, destinationCount))
            CopyEntry(sources[d], source, destinations[e], destination);
    }
}

void ValueArrayMaskCopy(const ValueArrayMask& source, ValueArrayMask& destination)
{
    ForEachMaskPair(source, destination, false, [](bool s, bool) { return s; });
}
void ValueArrayMaskCopyFloats(const ValueArrayMask& source, ValueArrayMask& destination)
{
    ForEachMaskPair(source, destination, true, [](bool s, bool) { return s; });
}
void ValueArrayMaskOr(const ValueArrayMask& source, ValueArrayMask& destination)
{
    ForEachMaskPair(source, destination, false, [](bool s, bool d) { return d || s; });
}
void ValueArrayMaskOrFloats(const ValueArrayMask& source, ValueArrayMask& destination)
{
    ForEachMaskPair(source, destination, true, [](bool s, bool d) { return d || s; });
}
void ValueArrayMaskAnd(const ValueArrayMask& source, ValueArrayMask& destination)
{
    ForEachMaskPair(source, destination, false, [](bool s, bool d) { return d && s; });
}
void ValueArrayMaskAndFloats(const ValueArrayMask& source, ValueArrayMask& destination)
{
    ForEachMaskPair(source, destination, true, [](bool s, bool d) { return d && s; });
}
// The mask is passed as both source and destination, and the operation uses just the destination
// flag.
void ValueArrayMaskInvert(ValueArrayMask& mask)
{
    ForEachMaskPair(mask, mask, false, [](bool, bool d) { return !d; });
}
void ValueArrayMaskInvertFloats(ValueArrayMask& mask)
{
    ForEachMaskPair(mask, mask, true, [](bool, bool d) { return !d; });
}

// Adds one input to the mix. Elements the source mask leaves out gain neither value nor weight,
// which is why weights are kept per element and the shortfall is made up in ValueArrayBlendEnd.
void ValueArrayBlendAdd(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& accumulator, ValueArrayMask& written,
                        ValueArrayWeight& weights, float weight)
{
    for (uint32_t i = 0, count = accumulator.m_PositionValues.size(); i < count; ++i)
    {
        if (sourceMask.m_PositionValues[i])
            BlendAddVector(source.m_PositionValues[i], accumulator.m_PositionValues[i], written.m_PositionValues[i],
                           weights.m_PositionValues[i], weight);
    }
    for (uint32_t i = 0, count = accumulator.m_QuaternionValues.size(); i < count; ++i)
    {
        if (sourceMask.m_QuaternionValues[i])
            BlendAddQuaternion(source.m_QuaternionValues[i], accumulator.m_QuaternionValues[i], written.m_QuaternionValues[i],
                               weights.m_QuaternionValues[i], weight);
    }
    for (uint32_t i = 0, count = accumulator.m_ScaleValues.size(); i < count; ++i)
    {
        if (sourceMask.m_ScaleValues[i])
            BlendAddVector(source.m_ScaleValues[i], accumulator.m_ScaleValues[i], written.m_ScaleValues[i], weights.m_ScaleValues[i],
                           weight);
    }
    BlendAddFloatValues(source, sourceMask, accumulator, written, weights, weight);
    // The int weights are overwritten with the winning weight, so after a mix they cannot be read
    // as a sum of the inputs.
    for (uint32_t i = 0, count = accumulator.m_IntValues.size(); i < count; ++i)
    {
        if (sourceMask.m_IntValues[i])
            BlendAddInt(source.m_IntValues[i], accumulator.m_IntValues[i], written.m_IntValues[i], weights.m_IntValues[i], weight);
    }
}

void ValueArrayBlendAddFloats(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& accumulator, ValueArrayMask& written,
                              ValueArrayWeight& weights, float weight)
{
    BlendAddFloatValues(source, sourceMask, accumulator, written, weights, weight);
}

// Closes a mix once all inputs are added. It should run once per mix, since a second run would add
// the fallback share again to elements with a total below 1. Ints are absent because blend-add
// already leaves the winning input's value.
void ValueArrayBlendEnd(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& accumulator)
{
    if (defaults != nullptr)
    {
        for (uint32_t i = 0, count = accumulator.m_PositionValues.size(); i < count; ++i)
        {
            if (mask.m_PositionValues[i])
                BlendEndVector(&defaults->m_PositionValues[i], weights.m_PositionValues[i], accumulator.m_PositionValues[i]);
        }
    }
    // Stands outside the defaults test, unlike positions and scales, because the sums must be
    // normalized even when there is no fallback.
    for (uint32_t i = 0, count = accumulator.m_QuaternionValues.size(); i < count; ++i)
    {
        if (mask.m_QuaternionValues[i])
            BlendEndQuaternion(defaults != nullptr ? &defaults->m_QuaternionValues[i] : nullptr, weights.m_QuaternionValues[i],
                               accumulator.m_QuaternionValues[i]);
    }
    if (defaults != nullptr)
    {
        for (uint32_t i = 0, count = accumulator.m_ScaleValues.size(); i < count; ++i)
        {
            if (mask.m_ScaleValues[i])
                BlendEndVector(&defaults->m_ScaleValues[i], weights.m_ScaleValues[i], accumulator.m_ScaleValues[i]);
        }
    }
    BlendEndFloatValues(defaults, mask, weights, accumulator);
}

void ValueArrayBlendEndFloats(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights,
                              ValueArray& accumulator)
{
    BlendEndFloatValues(defaults, mask, weights, accumulator);
}

// Applies one layer; calls must come from the lowest layer to the highest, as each builds on the
// output of the one before. Positions, quaternions, scales and floats take the base as their start
// while their written flag is clear, so the output needs no prior copy of it.
void ValueArrayBlendLayer(const ValueArray& base, const ValueArray& source, const ValueArrayMask& mask, bool additive, ValueArray& output,
                          ValueArrayMask& written, float weight)
{
    for (uint32_t i = 0, count = output.m_PositionValues.size(); i < count; ++i)
    {
        if (mask.m_PositionValues[i])
            BlendLayerVector(base.m_PositionValues[i], source.m_PositionValues[i], additive, weight, output.m_PositionValues[i],
                             written.m_PositionValues[i]);
    }
    for (uint32_t i = 0, count = output.m_QuaternionValues.size(); i < count; ++i)
    {
        if (mask.m_QuaternionValues[i])
            BlendLayerQuaternion(base.m_QuaternionValues[i], source.m_QuaternionValues[i], additive, weight, output.m_QuaternionValues[i],
                                 written.m_QuaternionValues[i]);
    }
    for (uint32_t i = 0, count = output.m_ScaleValues.size(); i < count; ++i)
    {
        if (mask.m_ScaleValues[i])
            BlendLayerVector(base.m_ScaleValues[i], source.m_ScaleValues[i], additive, weight, output.m_ScaleValues[i],
                             written.m_ScaleValues[i]);
    }
    BlendLayerFloatValues(base, source, mask, additive, output, written, weight);
    for (uint32_t i = 0, count = output.m_IntValues.size(); i < count; ++i)
    {
        if (mask.m_IntValues[i])
            BlendLayerInt(base.m_IntValues[i], source.m_IntValues[i], weight, output.m_IntValues[i], written.m_IntValues[i]);
    }
}

// Shares its kernel with the whole-array form, so floats come out the same whichever of the two a
// caller uses.
void ValueArrayBlendLayerFloats(const ValueArray& base, const ValueArray& source, const ValueArrayMask& mask, bool additive,
                                ValueArray& output, ValueArrayMask& written, float weight)
{
    BlendLayerFloatValues(base, source, mask, additive, output, written, weight);
}

// Makes an additive pose out of an absolute one, in place. Scales are subtracted, not divided,
// which fits the additive layer, where they are added. Ints stay unchanged.
void ValueArraySub(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& target)
{
    for (uint32_t i = 0, count = target.m_PositionValues.size(); i < count; ++i)
    {
        if (mask.m_PositionValues[i])
            SubVector(reference.m_PositionValues[i], target.m_PositionValues[i]);
    }
    for (uint32_t i = 0, count = target.m_QuaternionValues.size(); i < count; ++i)
    {
        if (mask.m_QuaternionValues[i])
            SubQuaternion(reference.m_QuaternionValues[i], target.m_QuaternionValues[i]);
    }
    for (uint32_t i = 0, count = target.m_ScaleValues.size(); i < count; ++i)
    {
        if (mask.m_ScaleValues[i])
            SubVector(reference.m_ScaleValues[i], target.m_ScaleValues[i]);
    }
    SubFloatValues(reference, mask, target);
}

void ValueArraySubFloats(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& target)
{
    SubFloatValues(reference, mask, target);
}

// Moves the target by the weighted change from b to a, for instance the movement between two
// samples of one pose. Ints have no delta and stay unchanged.
void ValueArrayAddDelta(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& target, float weight)
{
    for (uint32_t i = 0, count = target.m_PositionValues.size(); i < count; ++i)
    {
        if (mask.m_PositionValues[i])
            AddDeltaVector(a.m_PositionValues[i], b.m_PositionValues[i], weight, target.m_PositionValues[i]);
    }
    for (uint32_t i = 0, count = target.m_QuaternionValues.size(); i < count; ++i)
    {
        if (mask.m_QuaternionValues[i])
            AddDeltaQuaternion(a.m_QuaternionValues[i], b.m_QuaternionValues[i], weight, target.m_QuaternionValues[i]);
    }
    for (uint32_t i = 0, count = target.m_ScaleValues.size(); i < count; ++i)
    {
        if (mask.m_ScaleValues[i])
            AddDeltaVector(a.m_ScaleValues[i], b.m_ScaleValues[i], weight, target.m_ScaleValues[i]);
    }
    AddDeltaFloatValues(a, b, mask, target, weight);
}

void ValueArrayAddDeltaFloats(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& target, float weight)
{
    AddDeltaFloatValues(a, b, mask, target, weight);
}

// The three indices address the position, quaternion and scale arrays independently, so a negative
// one leaves out that part while the others are still copied.
void ValueArrayCopyTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray& source,
                       ValueArray& destination)
{
    // The range is checked against the destination alone; the source must be at least as long.
    if (InRange(positionIndex, destination.m_PositionValues.size()))
        destination.m_PositionValues[positionIndex] = source.m_PositionValues[positionIndex];
    if (InRange(quaternionIndex, destination.m_QuaternionValues.size()))
        destination.m_QuaternionValues[quaternionIndex] = source.m_QuaternionValues[quaternionIndex];
    if (InRange(scaleIndex, destination.m_ScaleValues.size()))
        destination.m_ScaleValues[scaleIndex] = source.m_ScaleValues[scaleIndex];
}

// Each flag is set by its own index, so a node lacking one of the three parts can still have the
// others marked.
void ValueArrayMaskSetTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, ValueArrayMask& mask, bool value)
{
    if (InRange(positionIndex, mask.m_PositionValues.size()))
        mask.m_PositionValues[positionIndex] = value;
    if (InRange(quaternionIndex, mask.m_QuaternionValues.size()))
        mask.m_QuaternionValues[quaternionIndex] = value;
    if (InRange(scaleIndex, mask.m_ScaleValues.size()))
        mask.m_ScaleValues[scaleIndex] = value;
}

void ValueArrayMaskClearTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, ValueArrayMask& mask)
{
    ValueArrayMaskSetTQS(positionIndex, quaternionIndex, scaleIndex, mask, false);
}

// Copies clear flags as well as set ones, so a destination flag can go from true to false here; it
// does not combine the two masks.
void ValueArrayMaskCopyTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArrayMask& source,
                           ValueArrayMask& destination)
{
    if (InRange(positionIndex, destination.m_PositionValues.size()))
        destination.m_PositionValues[positionIndex] = source.m_PositionValues[positionIndex];
    if (InRange(quaternionIndex, destination.m_QuaternionValues.size()))
        destination.m_QuaternionValues[quaternionIndex] = source.m_QuaternionValues[quaternionIndex];
    if (InRange(scaleIndex, destination.m_ScaleValues.size()))
        destination.m_ScaleValues[scaleIndex] = source.m_ScaleValues[scaleIndex];
}

// The blend-add step for a single index triple, with the same kernels and the same written and
// weight state as the whole-array form.
void ValueArrayBlendAddTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray& source,
                           const ValueArrayMask& sourceMask, ValueArray& accumulator, float weight, ValueArrayMask& written,
                           ValueArrayWeight& weights)
{
    const int32_t p = positionIndex, q = quaternionIndex, s = scaleIndex;
    // The range test must come first: its short circuit keeps the mask from being read with a
    // negative or too large index.
    if (InRange(p, accumulator.m_PositionValues.size()) && sourceMask.m_PositionValues[p])
        BlendAddVector(source.m_PositionValues[p], accumulator.m_PositionValues[p], written.m_PositionValues[p],
                       weights.m_PositionValues[p], weight);
    if (InRange(q, accumulator.m_QuaternionValues.size()) && sourceMask.m_QuaternionValues[q])
        BlendAddQuaternion(source.m_QuaternionValues[q], accumulator.m_QuaternionValues[q], written.m_QuaternionValues[q],
                           weights.m_QuaternionValues[q], weight);
    if (InRange(s, accumulator.m_ScaleValues.size()) && sourceMask.m_ScaleValues[s])
        BlendAddVector(source.m_ScaleValues[s], accumulator.m_ScaleValues[s], written.m_ScaleValues[s], weights.m_ScaleValues[s], weight);
}

// Follows the same rules as the whole-array end: positions and scales are skipped without
// defaults, while the quaternion is still normalized.
void ValueArrayBlendEndTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray* defaults,
                           const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& accumulator)
{
    const int32_t p = positionIndex, q = quaternionIndex, s = scaleIndex;
    if (defaults != nullptr && InRange(p, accumulator.m_PositionValues.size()) && mask.m_PositionValues[p])
        BlendEndVector(&defaults->m_PositionValues[p], weights.m_PositionValues[p], accumulator.m_PositionValues[p]);
    if (InRange(q, accumulator.m_QuaternionValues.size()) && mask.m_QuaternionValues[q])
        BlendEndQuaternion(defaults != nullptr ? &defaults->m_QuaternionValues[q] : nullptr, weights.m_QuaternionValues[q],
                           accumulator.m_QuaternionValues[q]);
    if (defaults != nullptr && InRange(s, accumulator.m_ScaleValues.size()) && mask.m_ScaleValues[s])
        BlendEndVector(&defaults->m_ScaleValues[s], weights.m_ScaleValues[s], accumulator.m_ScaleValues[s]);
}

// The single-triple form of a layer. Note that weight comes before additive here, whereas the
// array forms take additive first and weight last; a bool and a float convert silently into each
// other if swapped.
void ValueArrayBlendLayerTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray& base,
                             const ValueArray& source, const ValueArrayMask& mask, float weight, bool additive, ValueArray& output,
                             ValueArrayMask& written)
{
    const int32_t p = positionIndex, q = quaternionIndex, s = scaleIndex;
    if (InRange(p, output.m_PositionValues.size()) && mask.m_PositionValues[p])
        BlendLayerVector(base.m_PositionValues[p], source.m_PositionValues[p], additive, weight, output.m_PositionValues[p],
                         written.m_PositionValues[p]);
    if (InRange(q, output.m_QuaternionValues.size()) && mask.m_QuaternionValues[q])
        BlendLayerQuaternion(base.m_QuaternionValues[q], source.m_QuaternionValues[q], additive, weight, output.m_QuaternionValues[q],
                             written.m_QuaternionValues[q]);
    if (InRange(s, output.m_ScaleValues.size()) && mask.m_ScaleValues[s])
        BlendLayerVector(base.m_ScaleValues[s], source.m_ScaleValues[s], additive, weight, output.m_ScaleValues[s],
                         written.m_ScaleValues[s]);
}

// Takes its reference from an xform and no mask: every index in range is differenced. The target's
// fourth components survive, so those of the xform's t and s do not matter.
void ValueArraySubTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const xform& reference, ValueArray& target)
{
    if (InRange(positionIndex, target.m_PositionValues.size()))
        SubVector(reference.t, target.m_PositionValues[positionIndex]);
    if (InRange(quaternionIndex, target.m_QuaternionValues.size()))
        SubQuaternion(reference.q, target.m_QuaternionValues[quaternionIndex]);
    if (InRange(scaleIndex, target.m_ScaleValues.size()))
        SubVector(reference.s, target.m_ScaleValues[scaleIndex]);
}

// Takes the change from y to x, with x in the role of a and y in that of b. Swapping the two
// reverses the direction of the movement added.
void ValueArrayAddDeltaTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const xform& x, const xform& y,
                           ValueArray& target, float weight)
{
    if (InRange(positionIndex, target.m_PositionValues.size()))
        AddDeltaVector(x.t, y.t, weight, target.m_PositionValues[positionIndex]);
    if (InRange(quaternionIndex, target.m_QuaternionValues.size()))
        AddDeltaQuaternion(x.q, y.q, weight, target.m_QuaternionValues[quaternionIndex]);
    if (InRange(scaleIndex, target.m_ScaleValues.size()))
        AddDeltaVector(x.s, y.s, weight, target.m_ScaleValues[scaleIndex]);
}
} // namespace morix
