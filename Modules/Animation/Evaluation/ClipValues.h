#pragma once
// Sampled clips into value sets: a ClipOutput holds one float per clip curve, the mixers work
// on ValueArrays. These routines move a clip's current values into a value array through the
// clip's curve index (the values the clip does not animate take the defaults), and its start,
// stop and reference values (from its muscle constant) into three value arrays for root motion
// and additive layers; each has a float-only form and a form for one transform's three slots.
//
// To write a value is to store it and set its written-mask entry; to default it is to copy the
// default value and set its written-mask entry to the given default mask value. Bools are
// never touched. Nothing allocates.
//
// Threads: any; each call writes only its target records.

#include <cstdint>

#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
// Per value of the target ValueArray, the first of its curves in the clip's output, -1 when
// unbound; built by the binding code, read-only here. A null map reads as all unbound.
struct ValueArrayCurveIndex
{
    // x, y, z.
    int16_t* m_PositionCurves = nullptr;
    // x, y, z, w; used before the Euler curves when a rotation has both.
    int16_t* m_QuaternionCurves = nullptr;
    // Three angles in degrees, turned in m_EulerOrders' order (0..5).
    int16_t* m_EulerCurves = nullptr;
    int16_t* m_EulerOrders = nullptr;
    int16_t* m_ScaleCurves = nullptr;
    int16_t* m_FloatCurves = nullptr;
    int16_t* m_IntCurves = nullptr;
    // Non-zero: the int's sampled value selects a record of the reference table.
    int16_t* m_IntIsReference = nullptr;
    // Records whose first 32 bits are the value to store, a given stride apart, and their
    // number; a sampled value outside the table stores the default.
    const void* m_References = nullptr;
    uint32_t m_ReferenceCount = 0;
};

// Every value: positions, rotations, scales and floats where the input mask (when given) is
// set; ints always, converted toward zero (saturating, NaN 0) or through the reference table
// at (int)value x stride bytes. Quaternions are normalised safely; Euler angles are turned.
void ClipOutputToValues(const ValueArray& defaults, const ClipOutput& output, const ValueArrayCurveIndex& curves, int32_t referenceStride,
                        ValueArray& target, ValueArrayMask& written, bool defaultMaskValue, const ValueArrayMask* inputMask);
// The three slots of one transform (-1 skips one).
void ClipOutputToNodeValues(int32_t positionSlot, int32_t rotationSlot, int32_t scaleSlot, const ValueArray& defaults,
                            const ClipOutput& output, const ValueArrayCurveIndex& curves, ValueArray& target, ValueArrayMask& written,
                            bool defaultMaskValue);
void ClipOutputToFloatValues(const ValueArray& defaults, const ClipOutput& output, const ValueArrayCurveIndex& curves, ValueArray& target,
                             ValueArrayMask& written, bool defaultMaskValue, const ValueArrayMask* inputMask);

// The start, stop and reference values of every masked, bound position, rotation, scale and
// float; the reference is the clip's reference pose, or its start values when it has none.
// Quaternions are stored as the curves hold them. Other entries are left as they are.
void ClipDeltasToValues(const ClipMuscleConstant& constant, const ValueArrayCurveIndex& curves, const ValueArrayMask& valueMask,
                        ValueArray& start, ValueArray& stop, ValueArray& reference);
void ClipDeltasToFloatValues(const ClipMuscleConstant& constant, const ValueArrayCurveIndex& curves, const ValueArrayMask& valueMask,
                             ValueArray& start, ValueArray& stop, ValueArray& reference);
// One transform's start, stop and reference; a part whose slot is -1, masked out or unbound is
// t (0, 0, 0, 0), q (0, 0, 0, 1), s (1, 1, 1, 1) in all three.
void ClipDeltasToNodeX(int32_t positionSlot, int32_t rotationSlot, int32_t scaleSlot, const ClipMuscleConstant& constant,
                       const ValueArrayCurveIndex& curves, const ValueArrayMask& valueMask, xform& start, xform& stop, xform& reference);
} // namespace morix
