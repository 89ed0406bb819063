/*
 * Turns a clip's flat array of curve floats into typed positions, rotations, scales, ints and
 * floats, using maps that give the first curve of each value. One path takes a sampled output:
 * SampledClip writes each value with its written flag and falls back to the defaults where no
 * curve drives it. The other reads the clip's stored start, stop and reference floats through
 * ClipDeltaValues, with bounds checks, and handles neither ints nor flags. Each path has a
 * whole-array, a float-only and a single-node form.
 */
#include "Modules/Animation/Evaluation/ClipValues.h"

#include <cstring>

namespace morix
{
namespace
{
// A negative result means that no curve drives the value; a missing map means that for the whole
// kind of value.
inline int32_t CurveOfValue(const int16_t* map, uint32_t value) { return map != nullptr ? map[value] : -1; }

inline bool IsValueSlot(int32_t slot, uint32_t count) { return slot >= 0 && static_cast<uint32_t>(slot) < count; }

// An output without values (a clip of no curves) binds nothing: every value takes its default.
inline const ValueArrayCurveIndex& CurvesOf(const ClipOutput& output, const ValueArrayCurveIndex& curves)
{
    // The writers index the sampled floats without a null test, so a null m_Values must come with
    // maps that name no curve.
    static const ValueArrayCurveIndex kUnbound;
    return output.m_Values != nullptr ? curves : kUnbound;
}

// Toward zero, saturating at the int32 range; NaN gives 0 (a plain conversion of either is
// undefined).
inline int32_t SampledValueToInt(float value)
{
    if (value != value)
        return 0;
    // 2147483648 is 2^31, which a float holds exactly, while INT32_MAX would round up to it. The
    // largest float below it, 2147483520, still converts; -2.7 gives -2.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

inline EulerRotationOrder ToEulerOrder(const int16_t* orders, uint32_t rotation)
{
    return static_cast<EulerRotationOrder>(orders != nullptr ? orders[rotation] : 0);
}

// Binds one sampled output to its targets so that the writers need only a value index. Map entries
// are not checked against the number of sampled floats: the maps have to belong to the clip that
// was sampled.
struct SampledClip
{
    const float* values;
    const ValueArrayCurveIndex& curves;
    const ValueArray& defaults;
    ValueArray& target;
    ValueArrayMask& written;
    bool defaultMaskValue;

    // A three-component value from its curve's three values, or the default where no curve drives it.
    void WriteFloat3(int32_t curve, float3& value, bool& valueWritten, const float3& defaultValue)
    {
        if (curve >= 0)
        {
            // A map entry is the first of three consecutive floats: entry 6 reads values 6, 7 and
            // 8.
            value = float3(values[curve], values[curve + 1], values[curve + 2], 0.0f);
            valueWritten = true;
        }
        else
        {
            value = defaultValue;
            // The caller decides whether a default counts as written; the value itself is stored
            // either way.
            valueWritten = defaultMaskValue;
        }
    }
    void WritePosition(uint32_t i)
    {
        WriteFloat3(CurveOfValue(curves.m_PositionCurves, i), target.m_PositionValues[i], written.m_PositionValues[i],
                    defaults.m_PositionValues[i]);
    }
    void WriteRotation(uint32_t i)
    {
        const int32_t q = CurveOfValue(curves.m_QuaternionCurves, i);
        const int32_t e = CurveOfValue(curves.m_EulerCurves, i);
        // A quaternion curve wins over an Euler curve when both are mapped.
        if (q >= 0)
        {
            // Four separately sampled components need not form a unit quaternion, so they are
            // normalised before use as a rotation.
            target.m_QuaternionValues[i] = QuatNormalizeSafe(float4(values[q], values[q + 1], values[q + 2], values[q + 3]));
            written.m_QuaternionValues[i] = true;
        }
        else if (e >= 0)
        {
            target.m_QuaternionValues[i] = QuatFromEuler(values[e], values[e + 1], values[e + 2], ToEulerOrder(curves.m_EulerOrders, i));
            written.m_QuaternionValues[i] = true;
        }
        else
        {
            target.m_QuaternionValues[i] = defaults.m_QuaternionValues[i];
            written.m_QuaternionValues[i] = defaultMaskValue;
        }
    }
    void WriteScale(uint32_t i)
    {
        WriteFloat3(CurveOfValue(curves.m_ScaleCurves, i), target.m_ScaleValues[i], written.m_ScaleValues[i], defaults.m_ScaleValues[i]);
    }
    void WriteFloat(uint32_t i)
    {
        const int32_t c = CurveOfValue(curves.m_FloatCurves, i);
        if (c >= 0)
        {
            target.m_FloatValues[i] = values[c];
            written.m_FloatValues[i] = true;
        }
        else
        {
            target.m_FloatValues[i] = defaults.m_FloatValues[i];
            written.m_FloatValues[i] = defaultMaskValue;
        }
    }
    // A sampled int is either the value itself or, where m_IntIsReference is set, an index into a
    // table of records that start with the value.
    void WriteInt(uint32_t i, int32_t referenceStride)
    {
        const int32_t c = CurveOfValue(curves.m_IntCurves, i);
        if (c >= 0)
        {
            const int32_t sampled = SampledValueToInt(values[c]);
            if (curves.m_IntIsReference == nullptr || curves.m_IntIsReference[i] == 0)
            {
                target.m_IntValues[i] = sampled;
                written.m_IntValues[i] = true;
                return;
            }
            // A value outside the table names no record: the int keeps its default.
            if (curves.m_References != nullptr && IsValueSlot(sampled, curves.m_ReferenceCount))
            {
                // Example: a sample of 2.9 becomes index 2, and with a stride of 12 the int is
                // read from byte 24. The product is taken in 64 bits so that a large index cannot
                // overflow it, and memcpy asks no alignment of the record.
                const uint8_t* record = static_cast<const uint8_t*>(curves.m_References) + int64_t(sampled) * referenceStride;
                std::memcpy(&target.m_IntValues[i], record, sizeof(int32_t));
                written.m_IntValues[i] = true;
                return;
            }
        }
        // Reached both without a curve and with a reference that could not be resolved.
        target.m_IntValues[i] = defaults.m_IntValues[i];
        written.m_IntValues[i] = defaultMaskValue;
    }
};

// The pointer to member lets one test serve each kind of value. No mask selects everything; a
// value not selected keeps both its target and its written flag as they were.
inline bool Selected(const ValueArrayMask* mask, const BlobArray<bool> ValueArrayMask::*array, uint32_t i)
{
    return mask == nullptr || (mask->*array)[i];
}

// The start and stop pairs of a clip's curves and its reference pose, bounded by their counts.
struct ClipDeltaValues
{
    const ValueDelta* deltas;
    uint32_t deltaCount;
    const float* referencePose;
    uint32_t referenceCount;

    // A null array gets count 0, whatever its size says, so Holds refuses each value and Reference
    // falls back to the start values.
    explicit ClipDeltaValues(const ClipMuscleConstant& constant)
        : deltas(constant.m_ValueArrayDelta.data())
        , deltaCount(deltas != nullptr ? constant.m_ValueArrayDelta.size() : 0)
        , referencePose(constant.m_ValueArrayReferencePose.data())
        , referenceCount(referencePose != nullptr ? constant.m_ValueArrayReferencePose.size() : 0)
    {
    }
    // Curves c .. c + width - 1 exist.
    bool Holds(int32_t c, uint32_t width) const { return c >= 0 && uint64_t(c) + width <= deltaCount; }
    // Start and Stop read without a check, so a successful Holds must come first.
    float Start(int32_t c) const { return deltas[c].m_Start; }
    float Stop(int32_t c) const { return deltas[c].m_Stop; }
    // The reference pose when it covers the value, else the start values.
    float Reference(int32_t c, int32_t first, uint32_t width) const
    {
        // first and width describe the whole value, so its components never mix two sources. With
        // 8 reference floats, a vector at curve 6 needs 9, so all three components take their
        // start values. The 64-bit sum cannot wrap.
        return uint64_t(first) + width <= referenceCount ? referencePose[c] : deltas[c].m_Start;
    }

    // Writes nothing on failure, which the callers rely on: ClipDeltasToValues then keeps the
    // earlier contents and ClipDeltasToNodeX substitutes the identity. With 10 deltas, a vector at
    // curve 8 fails because it needs 11.
    bool Vectors(int32_t c, float3& start, float3& stop, float3& reference) const
    {
        if (!Holds(c, 3))
            return false;
        start = float3(Start(c), Start(c + 1), Start(c + 2), 0.0f);
        stop = float3(Stop(c), Stop(c + 1), Stop(c + 2), 0.0f);
        reference = float3(Reference(c, c, 3), Reference(c + 1, c, 3), Reference(c + 2, c, 3), 0.0f);
        return true;
    }
    // Leaves its outputs alone on failure, as Vectors does. A mapped quaternion curve that does
    // not fit fails outright, without trying the Euler curve. Stored quaternions are taken as they
    // are, not normalised as sampled ones are.
    bool Rotations(int32_t q, int32_t e, EulerRotationOrder order, float4& start, float4& stop, float4& reference) const
    {
        if (q >= 0)
        {
            if (!Holds(q, 4))
                return false;
            start = float4(Start(q), Start(q + 1), Start(q + 2), Start(q + 3));
            stop = float4(Stop(q), Stop(q + 1), Stop(q + 2), Stop(q + 3));
            reference = float4(Reference(q, q, 4), Reference(q + 1, q, 4), Reference(q + 2, q, 4), Reference(q + 3, q, 4));
            return true;
        }
        if (!Holds(e, 3))
            return false;
        start = QuatFromEuler(Start(e), Start(e + 1), Start(e + 2), order);
        stop = QuatFromEuler(Stop(e), Stop(e + 1), Stop(e + 2), order);
        reference = QuatFromEuler(Reference(e, e, 3), Reference(e + 1, e, 3), Reference(e + 2, e, 3), order);
        return true;
    }
};

inline uint32_t SmallestCount(uint32_t a, uint32_t b, uint32_t c)
{
    const uint32_t ab = a < b ? a : b;
    return ab < c ? ab : c;
}

// A slot that is masked out or has no stored curve keeps its contents in all three arrays.
void FloatDeltasToValues(const ClipDeltaValues& clip, const ValueArrayCurveIndex& curves, const ValueArrayMask& valueMask,
                         ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    // The three arrays may differ in length, and only slots present in each are visited. The mask
    // is not part of the minimum, so it must cover those slots.
    const uint32_t count = SmallestCount(start.m_FloatValues.size(), stop.m_FloatValues.size(), reference.m_FloatValues.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t c = CurveOfValue(curves.m_FloatCurves, i);
        if (!valueMask.m_FloatValues[i] || !clip.Holds(c, 1))
            continue;
        start.m_FloatValues[i] = clip.Start(c);
        stop.m_FloatValues[i] = clip.Stop(c);
        reference.m_FloatValues[i] = clip.Reference(c, c, 1);
    }
}
} // namespace

// Target sizes drive the loops, so the defaults, the written flags and any map or mask given have
// to cover at least as many values of each kind.
void ClipOutputToValues(const ValueArray& defaults, const ClipOutput& output, const ValueArrayCurveIndex& curves, int32_t referenceStride,
                        ValueArray& target, ValueArrayMask& written, bool defaultMaskValue, const ValueArrayMask* inputMask)
{
    SampledClip clip{output.m_Values, CurvesOf(output, curves), defaults, target, written, defaultMaskValue};
    for (uint32_t i = 0, count = target.m_PositionValues.size(); i < count; ++i)
    {
        if (Selected(inputMask, &ValueArrayMask::m_PositionValues, i))
            clip.WritePosition(i);
    }
    for (uint32_t i = 0, count = target.m_QuaternionValues.size(); i < count; ++i)
    {
        if (Selected(inputMask, &ValueArrayMask::m_QuaternionValues, i))
            clip.WriteRotation(i);
    }
    for (uint32_t i = 0, count = target.m_ScaleValues.size(); i < count; ++i)
    {
        if (Selected(inputMask, &ValueArrayMask::m_ScaleValues, i))
            clip.WriteScale(i);
    }
    // The input mask has no say over ints.
    for (uint32_t i = 0, count = target.m_IntValues.size(); i < count; ++i)
        clip.WriteInt(i, referenceStride);
    for (uint32_t i = 0, count = target.m_FloatValues.size(); i < count; ++i)
    {
        if (Selected(inputMask, &ValueArrayMask::m_FloatValues, i))
            clip.WriteFloat(i);
    }
}

// A slot that is negative or past the target's array is skipped, leaving its value and flag alone;
// the other two are still handled.
void ClipOutputToNodeValues(int32_t positionSlot, int32_t rotationSlot, int32_t scaleSlot, const ValueArray& defaults,
                            const ClipOutput& output, const ValueArrayCurveIndex& curves, ValueArray& target, ValueArrayMask& written,
                            bool defaultMaskValue)
{
    SampledClip clip{output.m_Values, CurvesOf(output, curves), defaults, target, written, defaultMaskValue};
    if (IsValueSlot(positionSlot, target.m_PositionValues.size()))
        clip.WritePosition(static_cast<uint32_t>(positionSlot));
    if (IsValueSlot(rotationSlot, target.m_QuaternionValues.size()))
        clip.WriteRotation(static_cast<uint32_t>(rotationSlot));
    if (IsValueSlot(scaleSlot, target.m_ScaleValues.size()))
        clip.WriteScale(static_cast<uint32_t>(scaleSlot));
}

// Treats floats just as ClipOutputToValues does, but leaves the other kinds of value in the target
// untouched.
void ClipOutputToFloatValues(const ValueArray& defaults, const ClipOutput& output, const ValueArrayCurveIndex& curves, ValueArray& target,
                             ValueArrayMask& written, bool defaultMaskValue, const ValueArrayMask* inputMask)
{
    SampledClip clip{output.m_Values, CurvesOf(output, curves), defaults, target, written, defaultMaskValue};
    for (uint32_t i = 0, count = target.m_FloatValues.size(); i < count; ++i)
    {
        if (Selected(inputMask, &ValueArrayMask::m_FloatValues, i))
            clip.WriteFloat(i);
    }
}

void ClipDeltasToValues(const ClipMuscleConstant& constant, const ValueArrayCurveIndex& curves, const ValueArrayMask& valueMask,
                        ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    const ClipDeltaValues clip(constant);
    uint32_t count = SmallestCount(start.m_PositionValues.size(), stop.m_PositionValues.size(), reference.m_PositionValues.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        // A false result needs no handling, since the three outputs are then unchanged.
        if (valueMask.m_PositionValues[i])
            clip.Vectors(CurveOfValue(curves.m_PositionCurves, i), start.m_PositionValues[i], stop.m_PositionValues[i],
                         reference.m_PositionValues[i]);
    }
    count = SmallestCount(start.m_QuaternionValues.size(), stop.m_QuaternionValues.size(), reference.m_QuaternionValues.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        if (valueMask.m_QuaternionValues[i])
            clip.Rotations(CurveOfValue(curves.m_QuaternionCurves, i), CurveOfValue(curves.m_EulerCurves, i),
                           ToEulerOrder(curves.m_EulerOrders, i), start.m_QuaternionValues[i], stop.m_QuaternionValues[i],
                           reference.m_QuaternionValues[i]);
    }
    count = SmallestCount(start.m_ScaleValues.size(), stop.m_ScaleValues.size(), reference.m_ScaleValues.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        if (valueMask.m_ScaleValues[i])
            clip.Vectors(CurveOfValue(curves.m_ScaleCurves, i), start.m_ScaleValues[i], stop.m_ScaleValues[i], reference.m_ScaleValues[i]);
    }
    FloatDeltasToValues(clip, curves, valueMask, start, stop, reference);
}

void ClipDeltasToFloatValues(const ClipMuscleConstant& constant, const ValueArrayCurveIndex& curves, const ValueArrayMask& valueMask,
                             ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    FloatDeltasToValues(ClipDeltaValues(constant), curves, valueMask, start, stop, reference);
}

void ClipDeltasToNodeX(int32_t positionSlot, int32_t rotationSlot, int32_t scaleSlot, const ClipMuscleConstant& constant,
                       const ValueArrayCurveIndex& curves, const ValueArrayMask& valueMask, xform& start, xform& stop, xform& reference)
{
    const ClipDeltaValues clip(constant);
    const xform identity = XformIdentity();
    // A slot of -1 becomes a huge index here, but p, q and s are used only after IsValueSlot has
    // accepted the slot.
    const uint32_t p = static_cast<uint32_t>(positionSlot), q = static_cast<uint32_t>(rotationSlot), s = static_cast<uint32_t>(scaleSlot);
    // The order of the tests matters: the slot check guards the mask lookup, and Vectors runs only
    // for a selected value. If one fails, start, stop and reference all become the identity, so
    // none keeps what the caller passed in.
    if (!IsValueSlot(positionSlot, valueMask.m_PositionValues.size()) || !valueMask.m_PositionValues[p] ||
        !clip.Vectors(CurveOfValue(curves.m_PositionCurves, p), start.t, stop.t, reference.t))
        start.t = stop.t = reference.t = identity.t;
    // Each part is decided separately, so a node without a rotation curve can still take its
    // position and scale from the clip.
    if (!IsValueSlot(rotationSlot, valueMask.m_QuaternionValues.size()) || !valueMask.m_QuaternionValues[q] ||
        !clip.Rotations(CurveOfValue(curves.m_QuaternionCurves, q), CurveOfValue(curves.m_EulerCurves, q),
                        ToEulerOrder(curves.m_EulerOrders, q), start.q, stop.q, reference.q))
        start.q = stop.q = reference.q = identity.q;
    if (!IsValueSlot(scaleSlot, valueMask.m_ScaleValues.size()) || !valueMask.m_ScaleValues[s] ||
        !clip.Vectors(CurveOfValue(curves.m_ScaleCurves, s), start.s, stop.s, reference.s))
        start.s = stop.s = reference.s = identity.s;
}
} // namespace morix
