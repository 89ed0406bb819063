/*
 * Blends, copies and offsets value arrays slot by slot under presence masks. A weighted mix calls
 * the BlendAdd form once per input, which gathers sums, total weights and written flags, and then
 * the BlendEnd form once, which fills missing weight from defaults and normalises rotations.
 * Layering instead applies one source after another over a base, with the written mask telling
 * whether the output already holds a result. Gather and scatter move values between differently
 * shaped arrays through an index map. Whole-array, float-only and single-transform forms share the
 * same element functions, so a change to one element function affects several entry points.
 */
#include "Modules/Animation/Values/ValueArrayOperations.h"

#include <algorithm>
#include <cstring>

namespace morix
{
using namespace animation_math_detail;

namespace
{
// The arguments run from the highest lane to the lowest: lanes 0 to 2 get all bits set and lane 3
// gets none.
inline __m128 XYZMask() { return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)); }
// The computed x, y, z with the destination's own fourth component, bit for bit.
inline __m128 KeepW(__m128 computed, __m128 destination) { return Select(XYZMask(), computed, destination); }
// q, or -q when its four-component dot product with the reference is negative: q in the
// reference's hemisphere. A zero reference (a sum not yet started) leaves q as it is.
inline __m128 AlignSign(__m128 reference, __m128 q)
{
    // q and -q are the same rotation, but their components cancel when summed: (0, 0, 0, 1) plus
    // (0, 0, 0, -1) would leave nothing to normalise. A dot product of exactly 0 does not count as
    // negative, so q is kept.
    const __m128 negative = _mm_cmplt_ps(Dot4(reference, q), _mm_setzero_ps());
    // -0.0f has only the sign bit set, so the xor flips the sign of the lanes picked by the
    // comparison and leaves the others unchanged.
    return _mm_xor_ps(q, _mm_and_ps(negative, _mm_set1_ps(-0.0f)));
}
inline __m128 ScaleAngle(__m128 q, float weight) { return QuatScaleAngle(float4(q), weight).Load(); }
// The sign is tested before the cast, because -1, the usual mark for no such value, would become
// 4294967295 as an unsigned number. A count of 0 rejects every index.
inline bool InRange(int32_t index, uint32_t count) { return index >= 0 && static_cast<uint32_t>(index) < count; }

// The weighted mix, one element at a time.
template<class Vector>
inline void BlendAddVector(const Vector& source, Vector& value, bool& written, float& total, float weight)
{
    // The old value and total count only once the slot is marked written. Inputs 2 at weight 0.25
    // and 4 at 0.5 give sums 0.5 and then 2.5, with totals 0.25 and 0.75.
    __m128 sum = value.Load();
    float sumWeight = total;
    if (!written)
    {
        // Whatever the accumulator held before the first input is dropped, so only the written
        // mask has to be cleared before a mix. The fourth component becomes 0 here as well and is
        // carried along by later inputs.
        sum = _mm_setzero_ps();
        sumWeight = 0.0f;
        written = true;
    }
    total = sumWeight + weight;
    value = Vector(KeepW(_mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(weight), source.Load())), sum));
}
// Sums all four components without normalising; the end step does that once for the whole mix.
// Each input is aligned with the sum so far, so the order of inputs can decide which hemisphere is
// used.
inline void BlendAddQuaternion(const float4& source, float4& value, bool& written, float& total, float weight)
{
    __m128 sum = value.Load();
    float sumWeight = total;
    if (!written)
    {
        sum = _mm_setzero_ps();
        sumWeight = 0.0f;
        written = true;
    }
    total = sumWeight + weight;
    value = float4(_mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(weight), AlignSign(sum, source.Load()))));
}
// The scalar form of the mix, used for the floats left over after the groups of four. It must give
// the same results as the lane version in BlendAddFloatValues.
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
// Ints are not averaged: the input with the largest weight wins, and total holds that largest
// weight rather than a sum. With 3 at 0.4, 7 at 0.4 and 9 at 0.6, the 3 survives the tie and the 9
// then replaces it.
inline void BlendAddInt(int32_t source, int32_t& value, bool& written, float& total, float weight)
{
    if (!written)
    {
        // Below any weight, so that the first input touching an int sets it even at weight 0.
        value = 0;
        total = -1.0f;
        written = true;
    }
    if (weight > total)
    {
        total = weight;
        value = source;
    }
}

// Gives the weight missing up to 1 to the default. A sum of 2.5 with total 0.75 and default 8
// becomes 2.5 + 0.25 * 8 = 4.5. A total of 1 or more leaves the sum as it is, without dividing by
// the total.
template<class Vector>
inline void BlendEndVector(const Vector* fallback, float total, Vector& value)
{
    if (fallback != nullptr && total < 1.0f)
    {
        const __m128 sum = value.Load();
        value = Vector(KeepW(_mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(1.0f - total), fallback->Load())), sum));
    }
}
// Normalises whether or not a default is added, since a weighted sum of unit quaternions is in
// general not of unit length. The default is aligned with the sum first, for the same reason as
// the inputs.
inline void BlendEndQuaternion(const float4* fallback, float total, float4& value)
{
    __m128 sum = value.Load();
    if (fallback != nullptr && total < 1.0f)
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(1.0f - total), AlignSign(sum, fallback->Load())));
    value = float4(QuatNormalize(sum));
}
// The scalar counterpart of the lane arithmetic in BlendEndFloatValues, for the last zero to three
// floats.
inline void BlendEndFloat(const float* fallback, float total, float& value)
{
    if (fallback != nullptr && total < 1.0f)
        value += (1.0f - total) * *fallback;
}

// The first layer to touch a slot builds on the base, later ones on the output so far. From 10
// with source 20 and weight 0.25, the override gives 12.5 and the additive form 15. An override
// weight of 1 or more takes the source exactly, so it never overshoots and has no rounding error
// from the interpolation. Unlike the mix, all four components take part.
template<class Vector>
inline void BlendLayerVector(const Vector& base, const Vector& source, bool additive, float weight, Vector& value, bool& written)
{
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
// Additive layers multiply the scaled rotation on the right, matching the deltas that
// SubQuaternion makes. Partial overrides interpolate the components towards the source and
// normalise, with the source first aligned to the previous rotation so that the blend takes the
// shorter way. At a weight of 1 or more the source is stored as it is, with its own sign.
inline void BlendLayerQuaternion(const float4& base, const float4& source, bool additive, float weight, float4& value, bool& written)
{
    const __m128 previous = written ? value.Load() : base.Load();
    const __m128 s = source.Load();
    __m128 result;
    if (additive)
        result = QuatMul(previous, ScaleAngle(s, weight));
    else if (weight < 1.0f)
        result = QuatNormalize(_mm_add_ps(previous, _mm_mul_ps(_mm_sub_ps(AlignSign(previous, s), previous), _mm_set1_ps(weight))));
    else
        result = s;
    value = float4(result);
    written = true;
}
// The same three cases as for vectors: weighted offset, interpolation below weight 1, plain source
// from 1 upwards. The output's old content is read only when the slot is already marked written.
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
// An int cannot lie between two choices, so the source is taken only above half weight; at exactly
// 0.5 the previous value stays.
inline void BlendLayerInt(int32_t base, int32_t source, float weight, int32_t& value, bool& written)
{
    const int32_t previous = written ? value : base;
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

// Turns an absolute value into an offset from the reference, the form an additive layer expects: 7
// against a reference of 5 leaves 2.
template<class Vector>
inline void SubVector(const Vector& reference, Vector& value)
{
    const __m128 v = value.Load();
    value = Vector(KeepW(_mm_sub_ps(v, reference.Load()), v));
}
// The reference's inverse goes on the left, so that reference * result gives the original rotation
// back for unit quaternions. Swapping the factors would express the delta in another frame, and
// the additive layer would apply it wrongly.
inline void SubQuaternion(const float4& reference, float4& value)
{
    value = float4(QuatNormalize(QuatMul(QuatConj(reference.Load()), value.Load())));
}
// Adds the weighted change from b to a. With value 10, a = 5, b = 3 and weight 0.5 the result is
// 11.
template<class Vector>
inline void AddDeltaVector(const Vector& a, const Vector& b, float weight, Vector& value)
{
    const __m128 v = value.Load();
    value = Vector(KeepW(_mm_add_ps(v, _mm_mul_ps(_mm_sub_ps(a.Load(), b.Load()), _mm_set1_ps(weight))), v));
}
inline void AddDeltaQuaternion(const float4& a, const float4& b, float weight, float4& value)
{
    // conj(b) * a is the rotation that leads from b to a when multiplied on the right of b, so it
    // is also applied on the right of the value. Its angle is scaled, rather than its components,
    // so that a partial weight gives a partial turn.
    const __m128 delta = ScaleAngle(QuatMul(QuatConj(b.Load()), a.Load()), weight);
    value = float4(QuatNormalize(QuatMul(value.Load(), delta)));
}

// Four bool bytes as four lane masks.
inline __m128 ByteLanes(const bool* flags)
{
    // Reads four bytes at once, so a caller must have four flags left; the loops ensure it by
    // testing i + 4 <= count.
    int32_t bytes;
    std::memcpy(&bytes, flags, 4);
    const __m128i zero = _mm_setzero_si128();
    // Widening with zeros turns each byte into a 32-bit lane, and the comparison turns any
    // non-zero lane into all ones. Flags 1, 0, 1, 1 give masks -1, 0, -1, -1.
    __m128i lanes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
    lanes = _mm_unpacklo_epi16(lanes, zero);
    return _mm_castsi128_ps(_mm_cmpgt_epi32(lanes, zero));
}

// One kind's arrays with their pointers read once: a store into a bool mask may alias any
// offset, which would otherwise make every access recompute its pointer.
template<class T, class Element>
inline void BlendAddRun(const BlobArray<T>& source, const BlobArray<bool>& sourceMask, BlobArray<T>& accumulator, BlobArray<bool>& written,
                        BlobArray<float>& weights, float weight, Element element)
{
    // The accumulator alone sets the length. Source, masks and weights are read up to the same
    // index without a check, so they must come from the same shape.
    const uint32_t count = accumulator.size();
    const T* s = source.data();
    const bool* selected = sourceMask.data();
    T* values = accumulator.data();
    bool* touched = written.data();
    float* totals = weights.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (selected[i])
            element(s[i], values[i], touched[i], totals[i], weight);
    }
}
// The vector kinds: four values a step when all four are selected and already written (every
// input after the first, usually), one at a time otherwise; the same arithmetic either way.
template<class Vector, bool kQuaternion>
inline void BlendAddVectorRun(const BlobArray<Vector>& source, const BlobArray<bool>& sourceMask, BlobArray<Vector>& accumulator,
                              BlobArray<bool>& written, BlobArray<float>& weights, float weight)
{
    const uint32_t count = accumulator.size();
    const Vector* s = source.data();
    const bool* selected = sourceMask.data();
    Vector* values = accumulator.data();
    bool* touched = written.data();
    float* totals = weights.data();
    const __m128 w = _mm_set1_ps(weight);
    // Picks the element function at compile time, so groups with mixed flags and the tail go
    // through the same code as the single-transform form.
    const auto one = [weight](const Vector& from, Vector& value, bool& started, float& total) {
        if constexpr (kQuaternion)
            BlendAddQuaternion(from, value, started, total, weight);
        else
            BlendAddVector(from, value, started, total, weight);
    };
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        // Copying the flag bytes into integers tests four bools with one comparison each and needs
        // no alignment.
        uint32_t taken, started;
        std::memcpy(&taken, selected + i, 4);
        std::memcpy(&started, touched + i, 4);
        // Holds only when all four flags are the byte 1. A group with a first touch must take the
        // slow path, because the fast one adds to whatever the slot holds and never sets the
        // written flags.
        if (taken == 0x01010101u && started == 0x01010101u)
        {
            for (uint32_t k = i; k < i + 4; ++k)
            {
                // No zeroing is needed here, because the condition above guarantees that the four
                // sums have been started.
                const __m128 sum = values[k].Load();
                if constexpr (kQuaternion)
                    values[k] = Vector(_mm_add_ps(sum, _mm_mul_ps(w, AlignSign(sum, s[k].Load()))));
                else
                    values[k] = Vector(KeepW(_mm_add_ps(sum, _mm_mul_ps(w, s[k].Load())), sum));
            }
            // The totals sit side by side, so one addition covers all four. The access is
            // unaligned because the weight block is only allocated at alignment 4.
            _mm_storeu_ps(totals + i, _mm_add_ps(_mm_loadu_ps(totals + i), w));
            continue;
        }
        // Reached when at least one slot is unselected or not yet started; each element then
        // decides for itself.
        for (uint32_t k = i; k < i + 4; ++k)
        {
            if (selected[k])
                one(s[k], values[k], touched[k], totals[k]);
        }
    }
    // The last zero to three elements. With 6 values the group loop handles 0 to 3 and this loop
    // handles 4 and 5.
    for (; i < count; ++i)
    {
        if (selected[i])
            one(s[i], values[i], touched[i], totals[i]);
    }
}
template<class T, class Element>
inline void BlendEndRun(const BlobArray<T>* defaults, const BlobArray<bool>& mask, const BlobArray<float>& weights,
                        BlobArray<T>& accumulator, Element element)
{
    // A selected slot is treated as a finished sum with a valid total, so the mask should select
    // only slots that the mix has written, as its written mask does.
    const uint32_t count = accumulator.size();
    // Without defaults the element function still runs, with a null fallback. The quaternions
    // depend on this, since they are normalised either way.
    const T* fallback = defaults != nullptr ? defaults->data() : nullptr;
    const bool* selected = mask.data();
    const float* totals = weights.data();
    T* values = accumulator.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (selected[i])
            element(fallback != nullptr ? fallback + i : nullptr, totals[i], values[i]);
    }
}

// The float parts, shared by the whole-array and the float-only forms: four at a time with
// lane masks, the same arithmetic as one at a time.
void BlendAddFloatValues(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& accumulator, ValueArrayMask& written,
                         ValueArrayWeight& weights, float weight)
{
    // Computes all four lanes and then picks, so an unselected lane is calculated but its result
    // is thrown away. The length comes from the accumulator, and the other arrays must be at least
    // as long.
    const uint32_t count = accumulator.m_FloatValues.size();
    const float* s = source.m_FloatValues.data();
    const bool* selected = sourceMask.m_FloatValues.data();
    float* values = accumulator.m_FloatValues.data();
    bool* touched = written.m_FloatValues.data();
    float* totals = weights.m_FloatValues.data();
    const __m128 w = _mm_set1_ps(weight);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        // take decides which lanes are stored and started decides which old values count. They are
        // independent: a lane can be selected for the first time, or started and left out of this
        // input.
        const __m128 take = ByteLanes(selected + i);
        const __m128 started = ByteLanes(touched + i);
        const __m128 value = _mm_loadu_ps(values + i);
        const __m128 total = _mm_loadu_ps(totals + i);
        // A first touch starts from 0.
        const __m128 sum = _mm_add_ps(_mm_and_ps(started, value), _mm_mul_ps(w, _mm_loadu_ps(s + i)));
        // The total restarts in the same way as the sum. Because the mask is applied bitwise, even
        // a leftover NaN becomes 0 on a first touch.
        const __m128 sumWeight = _mm_add_ps(_mm_and_ps(started, total), w);
        // Unselected lanes are written back with the bits just loaded, so their value and total do
        // not change.
        _mm_storeu_ps(values + i, Select(take, sum, value));
        _mm_storeu_ps(totals + i, Select(take, sumWeight, total));
        uint32_t flags, taken;
        std::memcpy(&flags, touched + i, 4);
        std::memcpy(&taken, selected + i, 4);
        // Both sides hold bytes of 0 or 1, so the or keeps each byte a valid bool and never clears
        // a flag set by an earlier input.
        flags |= taken;
        std::memcpy(touched + i, &flags, 4);
    }
    for (; i < count; ++i)
    {
        if (selected[i])
            BlendAddFloat(s[i], values[i], touched[i], totals[i], weight);
    }
}

// Floats need no normalising, so without defaults there is nothing to finish.
void BlendEndFloatValues(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& accumulator)
{
    if (defaults == nullptr)
        return;
    const uint32_t count = accumulator.m_FloatValues.size();
    const float* fallback = defaults->m_FloatValues.data();
    const bool* selected = mask.m_FloatValues.data();
    const float* totals = weights.m_FloatValues.data();
    float* values = accumulator.m_FloatValues.data();
    const __m128 one = _mm_set1_ps(1.0f);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128 total = _mm_loadu_ps(totals + i);
        // A lane is completed only when it is selected and its total is short of 1. The others
        // keep the sum, just as the scalar form skips them.
        const __m128 take = _mm_and_ps(ByteLanes(selected + i), _mm_cmplt_ps(total, one));
        const __m128 value = _mm_loadu_ps(values + i);
        // Calculated for all lanes, including those with a total above 1, where the factor is
        // negative; the selection below discards those.
        const __m128 completed = _mm_add_ps(value, _mm_mul_ps(_mm_sub_ps(one, total), _mm_loadu_ps(fallback + i)));
        _mm_storeu_ps(values + i, Select(take, completed, value));
    }
    // fallback + i is a usable pointer here because null defaults have already returned.
    for (; i < count; ++i)
    {
        if (selected[i])
            BlendEndFloat(fallback + i, totals[i], values[i]);
    }
}

// As BlendAddRun: the pointers once, since the written mask's stores may alias them.
template<class T, class Element>
inline void BlendLayerRun(const BlobArray<T>& base, const BlobArray<T>& source, const BlobArray<bool>& mask, BlobArray<T>& output,
                          BlobArray<bool>& written, Element element)
{
    // An unselected slot leaves both output and written mask alone, and the base is not copied
    // into it. Callers need the written mask to tell which outputs hold a result.
    const uint32_t count = output.size();
    const T* b = base.data();
    const T* s = source.data();
    const bool* selected = mask.data();
    T* values = output.data();
    bool* touched = written.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (selected[i])
            element(b[i], s[i], values[i], touched[i]);
    }
}

void BlendLayerFloatValues(const ValueArray& base, const ValueArray& source, const ValueArrayMask& mask, bool additive, ValueArray& output,
                           ValueArrayMask& written, float weight)
{
    // The lambda carries the layer's mode and weight, so the shared run only has to deal with
    // slots and masks.
    BlendLayerRun(
        base.m_FloatValues, source.m_FloatValues, mask.m_FloatValues, output.m_FloatValues, written.m_FloatValues,
        [additive, weight](float b, float s, float& value, bool& touched) { BlendLayerFloat(b, s, additive, weight, value, touched); });
}

// Leaves the floats as offsets from the reference, ready for an additive layer. Slots outside the
// mask stay absolute.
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
        // The change from b to a is added to the target, not blended towards it, so repeated calls
        // accumulate.
        if (mask.m_FloatValues[i])
            target.m_FloatValues[i] += (a.m_FloatValues[i] - b.m_FloatValues[i]) * weight;
    }
}

// Copies up to the shorter of the two arrays, so shapes may differ here and any surplus
// destination slots keep their values. Nothing is copied when either is empty, since an empty
// array may have a null pointer.
template<class T>
void CopyFirst(const BlobArray<T>& source, BlobArray<T>& destination)
{
    const uint32_t count = std::min(source.size(), destination.size());
    if (count != 0)
        std::memcpy(static_cast<void*>(destination.data()), source.data(), sizeof(T) * count);
}

// Where the mask entry equals selectedWhen.
template<class T>
void CopyWhereMasked(const BlobArray<T>& source, BlobArray<T>& destination, const BlobArray<bool>& mask, bool selectedWhen = true)
{
    // Unlike CopyFirst, this takes its length from the destination alone, so the source and the
    // mask must cover it.
    const uint32_t count = destination.size();
    const T* s = source.data();
    const bool* selected = mask.data();
    T* d = destination.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (selected[i] == selectedWhen)
            d[i] = s[i];
    }
}

// Per value kind code, the arrays an entry of that kind lives in, read once per gather or
// scatter: the copy of an entry is then a table look-up and one load and store of its size.
struct KindArrays
{
    // All tables are indexed directly by type code. Ten entries cover codes 0 to 9, and CopyEntry
    // turns away larger codes before it looks anything up.
    const uint8_t* source[kLastType];
    uint8_t* destination[kLastType];
    uint32_t sourceCount[kLastType];
    uint32_t destinationCount[kLastType];
    // 0 for codes that name no kind.
    uint8_t size[kLastType];

    KindArrays(const ValueArray& from, ValueArray& to)
    {
        // The members are plain pointers and numbers, so zero bytes are a valid start. Codes
        // without a kind keep a count of 0, and since no index is below 0, CopyEntry rejects them
        // without a separate test.
        std::memset(this, 0, sizeof(*this));
        Set(kFloatType, from.m_FloatValues, to.m_FloatValues);
        Set(kIntType, from.m_IntValues, to.m_IntValues);
        Set(kBoolType, from.m_BoolValues, to.m_BoolValues);
        // Triggers share the bool arrays but have their own row, because rows are found by the
        // code in the entry.
        Set(kTriggerType, from.m_BoolValues, to.m_BoolValues);
        Set(kPositionType, from.m_PositionValues, to.m_PositionValues);
        Set(kQuaternionType, from.m_QuaternionValues, to.m_QuaternionValues);
        Set(kScaleType, from.m_ScaleValues, to.m_ScaleValues);
    }
    template<class T>
    void Set(ValueType type, const BlobArray<T>& from, BlobArray<T>& to)
    {
        source[type] = reinterpret_cast<const uint8_t*>(from.data());
        destination[type] = reinterpret_cast<uint8_t*>(to.data());
        // An array without storage counts as empty, so the bounds test in CopyEntry also keeps
        // null pointers from being followed.
        sourceCount[type] = from.data() != nullptr ? from.size() : 0;
        destinationCount[type] = to.data() != nullptr ? to.size() : 0;
        // The sizes in use are 16, 4 and 1, which fit in a byte.
        size[type] = sizeof(T);
    }

    // The value of entry a of the source into the value of entry b of the destination, when
    // both are of one stored kind and their slots lie inside their arrays.
    void CopyEntry(const ValueConstant& a, const ValueConstant& b)
    {
        const uint32_t type = a.m_Type;
        // The order matters: the type is limited to the table size before it indexes the counts,
        // because an entry read from stored data may carry any number. The types must be equal, so
        // a trigger is not copied into a bool although both are stored in the same array.
        if (type != b.m_Type || type >= kLastType || a.m_Index >= sourceCount[type] || b.m_Index >= destinationCount[type])
            return;
        const uint32_t bytes = size[type];
        // Float slot 2 starts at byte 8 and float slot 5 at byte 20; the index is widened first so
        // that the product cannot wrap.
        const uint8_t* from = source[type] + size_t(a.m_Index) * bytes;
        uint8_t* to = destination[type] + size_t(b.m_Index) * bytes;
        // The aligned load and store need vector arrays that start on a 16-byte boundary, which
        // the value array block provides. Four bytes cover floats and ints; the remaining size is
        // a single bool byte.
        if (bytes == 16)
            _mm_store_ps(reinterpret_cast<float*>(to), _mm_load_ps(reinterpret_cast<const float*>(from)));
        else if (bytes == 4)
            std::memcpy(to, from, 4);
        else
            *to = *from;
    }
};

// The mask arrays of the five kinds, in record order, and the float array alone.
template<class Operation>
void ForEachMaskPair(const ValueArrayMask& source, ValueArrayMask& destination, bool floatsOnly, Operation operation)
{
    // Both lists must keep the same order, and the floats must stay at position 3, because the
    // float-only form picks them by that number.
    const BlobArray<bool>* sources[5] = {&source.m_PositionValues, &source.m_QuaternionValues, &source.m_ScaleValues, &source.m_FloatValues,
                                         &source.m_IntValues};
    BlobArray<bool>* destinations[5] = {&destination.m_PositionValues, &destination.m_QuaternionValues, &destination.m_ScaleValues,
                                        &destination.m_FloatValues, &destination.m_IntValues};
    // Runs k from 0 to 4, or for 3 alone when only floats are wanted.
    for (int k = floatsOnly ? 3 : 0; k < (floatsOnly ? 4 : 5); ++k)
    {
        // The destination sets the length and the source must be at least as long. The operation
        // receives the source flag first and the destination flag second, and its result replaces
        // the destination flag.
        const uint32_t count = destinations[k]->size();
        const bool* s = sources[k]->data();
        bool* d = destinations[k]->data();
        for (uint32_t i = 0; i < count; ++i)
            d[i] = operation(s[i], d[i]);
    }
}
} // namespace

// Copies all six arrays including the bools, which the masked copies cannot reach. Each array is
// copied up to the shorter length, so the two shapes need not match.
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

// Slots outside the mask keep the destination's value. Bools and triggers are left alone, since a
// mask has no entries for them; a caller that wants them must copy them separately.
void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyWhereMasked(source.m_PositionValues, destination.m_PositionValues, mask.m_PositionValues);
    CopyWhereMasked(source.m_QuaternionValues, destination.m_QuaternionValues, mask.m_QuaternionValues);
    CopyWhereMasked(source.m_ScaleValues, destination.m_ScaleValues, mask.m_ScaleValues);
    CopyWhereMasked(source.m_FloatValues, destination.m_FloatValues, mask.m_FloatValues);
    CopyWhereMasked(source.m_IntValues, destination.m_IntValues, mask.m_IntValues);
}

// The complement of ValueArrayCopyMasked: with one mask, the two together cover each slot of the
// five maskable kinds exactly once.
void ValueArrayCopyUnmasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyWhereMasked(source.m_PositionValues, destination.m_PositionValues, mask.m_PositionValues, false);
    CopyWhereMasked(source.m_QuaternionValues, destination.m_QuaternionValues, mask.m_QuaternionValues, false);
    CopyWhereMasked(source.m_ScaleValues, destination.m_ScaleValues, mask.m_ScaleValues, false);
    CopyWhereMasked(source.m_FloatValues, destination.m_FloatValues, mask.m_FloatValues, false);
    CopyWhereMasked(source.m_IntValues, destination.m_IntValues, mask.m_IntValues, false);
}

void ValueArrayCopyFloatsMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyWhereMasked(source.m_FloatValues, destination.m_FloatValues, mask.m_FloatValues);
}

// The map has one element per destination entry and names the source entry to read. With {2, -1,
// 0}, destination 0 takes source 2, destination 1 keeps its value and destination 2 takes source
// 0. Several destinations may read the same source.
void ValueArrayGather(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant,
                      ValueArray& destination, const int32_t* map)
{
    if (map == nullptr)
        return;
    const uint32_t sourceCount = sourceConstant.m_ValueArray.size();
    const uint32_t count = destinationConstant.m_ValueArray.size();
    const ValueConstant* sources = sourceConstant.m_ValueArray.data();
    const ValueConstant* destinations = destinationConstant.m_ValueArray.data();
    // Built once before the loop, so each entry costs only a few table reads.
    KindArrays arrays(source, destination);
    for (uint32_t d = 0; d < count; ++d)
    {
        const int32_t e = map[d];
        // A map element outside the source entries, -1 included, means that the destination has no
        // counterpart there.
        if (InRange(e, sourceCount))
            arrays.CopyEntry(sources[e], destinations[d]);
    }
}

// The reverse direction: the map has one element per source entry and names the destination entry
// to write. If two elements name the same destination, the later source entry wins.
void ValueArrayScatter(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant,
                       ValueArray& destination, const int32_t* map)
{
    if (map == nullptr)
        return;
    const uint32_t count = sourceConstant.m_ValueArray.size();
    const uint32_t destinationCount = destinationConstant.m_ValueArray.size();
    const ValueConstant* sources = sourceConstant.m_ValueArray.data();
    const ValueConstant* destinations = destinationConstant.m_ValueArray.data();
    KindArrays arrays(source, destination);
    for (uint32_t d = 0; d < count; ++d)
    {
        const int32_t e = map[d];
        if (InRange(e, destinationCount))
            arrays.CopyEntry(sources[d], destinations[e]);
    }
}

// Takes the source flag and ignores the destination's.
void ValueArrayMaskCopy(const ValueArrayMask& source, ValueArrayMask& destination)
{
    ForEachMaskPair(source, destination, false, [](bool s, bool) { return s; });
}
void ValueArrayMaskCopyFloats(const ValueArrayMask& source, ValueArrayMask& destination)
{
    ForEachMaskPair(source, destination, true, [](bool s, bool) { return s; });
}
// Adds the source's selection to the destination; a flag already set stays set.
void ValueArrayMaskOr(const ValueArrayMask& source, ValueArrayMask& destination)
{
    ForEachMaskPair(source, destination, false, [](bool s, bool d) { return d || s; });
}
void ValueArrayMaskOrFloats(const ValueArrayMask& source, ValueArrayMask& destination)
{
    ForEachMaskPair(source, destination, true, [](bool s, bool d) { return d || s; });
}
// Keeps only the slots selected in both masks.
void ValueArrayMaskAnd(const ValueArrayMask& source, ValueArrayMask& destination)
{
    ForEachMaskPair(source, destination, false, [](bool s, bool d) { return d && s; });
}
void ValueArrayMaskAndFloats(const ValueArrayMask& source, ValueArrayMask& destination)
{
    ForEachMaskPair(source, destination, true, [](bool s, bool d) { return d && s; });
}
// Passes the mask as both source and destination. Each flag depends only on its own old value, so
// working in place gives the right result.
void ValueArrayMaskInvert(ValueArrayMask& mask)
{
    ForEachMaskPair(mask, mask, false, [](bool, bool d) { return !d; });
}
void ValueArrayMaskInvertFloats(ValueArrayMask& mask)
{
    ForEachMaskPair(mask, mask, true, [](bool, bool d) { return !d; });
}

// Adds one input to a running mix. The written mask must be cleared before the first input; sums
// and totals then restart by themselves at first touch. The weights record belongs to this mix
// until ValueArrayBlendEnd has read it. Bools take no part.
void ValueArrayBlendAdd(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& accumulator, ValueArrayMask& written,
                        ValueArrayWeight& weights, float weight)
{
    BlendAddVectorRun<float3, false>(source.m_PositionValues, sourceMask.m_PositionValues, accumulator.m_PositionValues,
                                     written.m_PositionValues, weights.m_PositionValues, weight);
    BlendAddVectorRun<float4, true>(source.m_QuaternionValues, sourceMask.m_QuaternionValues, accumulator.m_QuaternionValues,
                                    written.m_QuaternionValues, weights.m_QuaternionValues, weight);
    BlendAddVectorRun<float3, false>(source.m_ScaleValues, sourceMask.m_ScaleValues, accumulator.m_ScaleValues, written.m_ScaleValues,
                                     weights.m_ScaleValues, weight);
    BlendAddFloatValues(source, sourceMask, accumulator, written, weights, weight);
    // Ints use the generic run, because picking the heaviest input has no four-lane form here.
    BlendAddRun(source.m_IntValues, sourceMask.m_IntValues, accumulator.m_IntValues, written.m_IntValues, weights.m_IntValues, weight,
                BlendAddInt);
}

// Runs the same float code as the full mix, for value sets where nothing else is animated, and
// leaves the other kinds of all records alone.
void ValueArrayBlendAddFloats(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& accumulator, ValueArrayMask& written,
                              ValueArrayWeight& weights, float weight)
{
    BlendAddFloatValues(source, sourceMask, accumulator, written, weights, weight);
}

// Call it once after the last input, with the weights of that mix: a second call would add the
// defaults again wherever the total is below 1. Ints are absent because the winning input is
// already their final value.
void ValueArrayBlendEnd(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& accumulator)
{
    // Without defaults only the quaternions change: they are normalised.
    if (defaults != nullptr)
        BlendEndRun(&defaults->m_PositionValues, mask.m_PositionValues, weights.m_PositionValues, accumulator.m_PositionValues,
                    BlendEndVector<float3>);
    // Runs even with null defaults, since otherwise the rotations would stay as unnormalised sums.
    BlendEndRun(defaults != nullptr ? &defaults->m_QuaternionValues : nullptr, mask.m_QuaternionValues, weights.m_QuaternionValues,
                accumulator.m_QuaternionValues, BlendEndQuaternion);
    if (defaults != nullptr)
        BlendEndRun(&defaults->m_ScaleValues, mask.m_ScaleValues, weights.m_ScaleValues, accumulator.m_ScaleValues, BlendEndVector<float3>);
    BlendEndFloatValues(defaults, mask, weights, accumulator);
}

void ValueArrayBlendEndFloats(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights,
                              ValueArray& accumulator)
{
    BlendEndFloatValues(defaults, mask, weights, accumulator);
}

// Call once per layer from the bottom up with the same output and written mask, cleared before the
// first layer. The base is read only for slots that no layer has written yet, so later layers
// stack on the earlier result.
void ValueArrayBlendLayer(const ValueArray& base, const ValueArray& source, const ValueArrayMask& mask, bool additive, ValueArray& output,
                          ValueArrayMask& written, float weight)
{
    // Shared by positions and scales, so an additive scale is also a weighted sum and not a
    // product.
    const auto vector = [additive, weight](const float3& b, const float3& s, float3& value, bool& touched) {
        BlendLayerVector(b, s, additive, weight, value, touched);
    };
    BlendLayerRun(base.m_PositionValues, source.m_PositionValues, mask.m_PositionValues, output.m_PositionValues, written.m_PositionValues,
                  vector);
    BlendLayerRun(base.m_QuaternionValues, source.m_QuaternionValues, mask.m_QuaternionValues, output.m_QuaternionValues,
                  written.m_QuaternionValues, [additive, weight](const float4& b, const float4& s, float4& value, bool& touched) {
                      BlendLayerQuaternion(b, s, additive, weight, value, touched);
                  });
    BlendLayerRun(base.m_ScaleValues, source.m_ScaleValues, mask.m_ScaleValues, output.m_ScaleValues, written.m_ScaleValues, vector);
    BlendLayerFloatValues(base, source, mask, additive, output, written, weight);
    // The additive flag is not passed on: ints are chosen by weight in both modes.
    BlendLayerRun(base.m_IntValues, source.m_IntValues, mask.m_IntValues, output.m_IntValues, written.m_IntValues,
                  [weight](int32_t b, int32_t s, int32_t& value, bool& touched) { BlendLayerInt(b, s, weight, value, touched); });
}

void ValueArrayBlendLayerFloats(const ValueArray& base, const ValueArray& source, const ValueArrayMask& mask, bool additive,
                                ValueArray& output, ValueArrayMask& written, float weight)
{
    BlendLayerFloatValues(base, source, mask, additive, output, written, weight);
}

// Makes additive deltas in place: differences for positions, scales and floats, and a relative
// rotation for quaternions. Ints and bools keep their absolute values.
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

// Adds the weighted change from b to a onto the target, so that with equal a and b positions,
// scales and floats stay the same. Ints and bools are not changed.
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

// Copies the three parts of one transform. An index outside the destination, such as -1 for a part
// that is not animated, skips only that part. The source is not checked, so it must have the
// destination's shape.
void ValueArrayCopyTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray& source,
                       ValueArray& destination)
{
    if (InRange(positionIndex, destination.m_PositionValues.size()))
        destination.m_PositionValues[positionIndex] = source.m_PositionValues[positionIndex];
    if (InRange(quaternionIndex, destination.m_QuaternionValues.size()))
        destination.m_QuaternionValues[quaternionIndex] = source.m_QuaternionValues[quaternionIndex];
    if (InRange(scaleIndex, destination.m_ScaleValues.size()))
        destination.m_ScaleValues[scaleIndex] = source.m_ScaleValues[scaleIndex];
}

// Each part is set on its own, so a transform with only a rotation passes -1 for the other two.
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

// Copies the flag whether it is set or not, so a part missing in the source also becomes missing
// in the destination.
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

// The same mixing step as ValueArrayBlendAdd for a single transform. Since both use the same flags
// and totals, one mix can combine the two forms, as long as no slot gets the same input twice.
void ValueArrayBlendAddTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray& source,
                           const ValueArrayMask& sourceMask, ValueArray& accumulator, float weight, ValueArrayMask& written,
                           ValueArrayWeight& weights)
{
    const int32_t p = positionIndex, q = quaternionIndex, s = scaleIndex;
    // The range test comes first and stops the expression, so the mask is never read with an index
    // outside the accumulator.
    if (InRange(p, accumulator.m_PositionValues.size()) && sourceMask.m_PositionValues[p])
        BlendAddVector(source.m_PositionValues[p], accumulator.m_PositionValues[p], written.m_PositionValues[p],
                       weights.m_PositionValues[p], weight);
    if (InRange(q, accumulator.m_QuaternionValues.size()) && sourceMask.m_QuaternionValues[q])
        BlendAddQuaternion(source.m_QuaternionValues[q], accumulator.m_QuaternionValues[q], written.m_QuaternionValues[q],
                           weights.m_QuaternionValues[q], weight);
    if (InRange(s, accumulator.m_ScaleValues.size()) && sourceMask.m_ScaleValues[s])
        BlendAddVector(source.m_ScaleValues[s], accumulator.m_ScaleValues[s], written.m_ScaleValues[s], weights.m_ScaleValues[s], weight);
}

// Finishes the mix for a single transform; slots finished here must not go through
// ValueArrayBlendEnd again.
void ValueArrayBlendEndTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray* defaults,
                           const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& accumulator)
{
    const int32_t p = positionIndex, q = quaternionIndex, s = scaleIndex;
    if (defaults != nullptr && InRange(p, accumulator.m_PositionValues.size()) && mask.m_PositionValues[p])
        BlendEndVector(&defaults->m_PositionValues[p], weights.m_PositionValues[p], accumulator.m_PositionValues[p]);
    // Has no test for defaults in its condition, unlike the other two parts, because the rotation
    // must be normalised even without them.
    if (InRange(q, accumulator.m_QuaternionValues.size()) && mask.m_QuaternionValues[q])
        BlendEndQuaternion(defaults != nullptr ? &defaults->m_QuaternionValues[q] : nullptr, weights.m_QuaternionValues[q],
                           accumulator.m_QuaternionValues[q]);
    if (defaults != nullptr && InRange(s, accumulator.m_ScaleValues.size()) && mask.m_ScaleValues[s])
        BlendEndVector(&defaults->m_ScaleValues[s], weights.m_ScaleValues[s], accumulator.m_ScaleValues[s]);
}

// Stacks one layer on a single transform by the rules of the whole-array form, including the start
// from the base when the written flag is not set.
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

// The reference is one transform instead of a value array, and there is no mask: each part with a
// valid index is changed. A caller must pass -1 for parts that should stay absolute.
void ValueArraySubTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const xform& reference, ValueArray& target)
{
    if (InRange(positionIndex, target.m_PositionValues.size()))
        SubVector(reference.t, target.m_PositionValues[positionIndex]);
    if (InRange(quaternionIndex, target.m_QuaternionValues.size()))
        SubQuaternion(reference.q, target.m_QuaternionValues[quaternionIndex]);
    if (InRange(scaleIndex, target.m_ScaleValues.size()))
        SubVector(reference.s, target.m_ScaleValues[scaleIndex]);
}

// Adds the weighted step from y to x. The argument order matters, since swapping the two
// transforms reverses the motion.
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
