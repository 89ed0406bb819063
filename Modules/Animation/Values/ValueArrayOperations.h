#pragma once
// The value-set toolbox of the animation mixers: copies (whole, masked, through index maps),
// mask algebra, the weighted mix, layering (override and additive), and the difference from a
// reference pose with its weighted re-application. Each family has a float-only form and a
// form for one transform's three entries (the TQS forms: position, quaternion and scale index,
// each -1 to skip), so that callers touch only the arrays they need.
//
// A weighted mix of n inputs:
//   ValueArrayMaskClear(written);
//   for each input: ValueArrayBlendAdd(input, inputMask, accumulator, written, weights, w);
//   ValueArrayBlendEnd(defaults, written, weights, accumulator);
// A mix whose weights sum to less than 1 is completed with the defaults; nothing is divided by
// the summed weight, and every mixed quaternion ends normalised. Ints go to the input of the
// highest weight (the earlier one on a tie); bools are never mixed.
//
// The loop count of every operation is the count of the record it writes (the destination,
// accumulator, output or target); the records it reads must have at least as many entries.
// Vectors (positions, scales) change in x, y and z and keep the destination's fourth component
// unless an operation says otherwise. Nothing allocates, looks anything up or fails.
//
// Threads: any; each call writes only the records passed to it.

#include <cstdint>

#include "Modules/Animation/Math/AnimationMath.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
// Copies
// The first min(source, destination) elements of each of the six arrays, vectors whole.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
void ValueArrayCopyFloats(const ValueArray& source, ValueArray& destination);
// Positions, quaternions, scales, floats and ints where the mask is set.
void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
// The same where the mask is clear (the values a result left unwritten).
void ValueArrayCopyUnmasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
void ValueArrayCopyFloatsMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
// For every destination entry d with map[d] = e != -1, the source value of entry e into the
// value of d. Only entries of one kind, and one of the seven stored kinds, are copied; an
// entry or a slot outside its record is skipped. The map has one int32 per destination entry.
void ValueArrayGather(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant,
                      ValueArray& destination, const int32_t* map);
// For every source entry d with map[d] = e != -1, the source value of d into the value of
// entry e. The map has one int32 per source entry.
void ValueArrayScatter(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant,
                       ValueArray& destination, const int32_t* map);

// Mask operations (the count of the mask written)
void ValueArrayMaskCopy(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskCopyFloats(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskOr(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskOrFloats(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskAnd(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskAndFloats(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskInvert(ValueArrayMask& mask);
void ValueArrayMaskInvertFloats(ValueArrayMask& mask);

// The weighted mix. Add: per element the source mask selects, the first touch since the
// written mask was cleared starts the sum at 0 (an int's weight at -1, so that even a weight-0
// input sets it) and marks it written; then weight += w and value += w x source (quaternions
// sign-aligned to the sum); ints take the source value when w exceeds the weight so far.
void ValueArrayBlendAdd(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& accumulator, ValueArrayMask& written,
                        ValueArrayWeight& weights, float weight);
void ValueArrayBlendAddFloats(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& accumulator, ValueArrayMask& written,
                              ValueArrayWeight& weights, float weight);
// End: where the mask (the written mask) is set and the summed weight W is below 1, adds
// (1 - W) x the default (quaternions sign-aligned); then normalises every masked quaternion,
// with or without defaults (null).
void ValueArrayBlendEnd(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& accumulator);
void ValueArrayBlendEndFloats(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights,
                              ValueArray& accumulator);

// Layering of a source over the output where the mask is set; prev is the output's value when
// its written entry is set, else the base's. Additive: prev + w x source (quaternions
// prev (x) QuatScaleAngle(source, w)); otherwise w < 1 interpolates (quaternions by a
// sign-aligned normalised lerp) and w >= 1 copies the source as stored. Vectors change in all
// four components. Ints are copied when w > 0.5 (written set), else keep prev (written
// cleared); they are never added.
void ValueArrayBlendLayer(const ValueArray& base, const ValueArray& source, const ValueArrayMask& mask, bool additive, ValueArray& output,
                          ValueArrayMask& written, float weight);
void ValueArrayBlendLayerFloats(const ValueArray& base, const ValueArray& source, const ValueArrayMask& mask, bool additive,
                                ValueArray& output, ValueArrayMask& written, float weight);

// The difference from a reference pose R where masked: vectors -= R, quaternions
// normalize(conj(R) (x) target), floats -= R. Ints and bools stay.
void ValueArraySub(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& target);
void ValueArraySubFloats(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& target);
// The weighted difference from B to A added where masked: vectors += (A - B) x w, quaternions
// normalize(target (x) QuatScaleAngle(conj(B) (x) A, w)), floats += (A - B) x w.
void ValueArrayAddDelta(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& target, float weight);
void ValueArrayAddDeltaFloats(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& target, float weight);

// One transform: the same steps on the entries of the three indices (-1 skips one).
void ValueArrayCopyTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray& source,
                       ValueArray& destination);
void ValueArrayMaskSetTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, ValueArrayMask& mask, bool value);
void ValueArrayMaskClearTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, ValueArrayMask& mask);
void ValueArrayMaskCopyTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArrayMask& source,
                           ValueArrayMask& destination);
void ValueArrayBlendAddTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray& source,
                           const ValueArrayMask& sourceMask, ValueArray& accumulator, float weight, ValueArrayMask& written,
                           ValueArrayWeight& weights);
void ValueArrayBlendEndTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray* defaults,
                           const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& accumulator);
void ValueArrayBlendLayerTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const ValueArray& base,
                             const ValueArray& source, const ValueArrayMask& mask, float weight, bool additive, ValueArray& output,
                             ValueArrayMask& written);
// Not masked: the reference and the two poses are transforms.
void ValueArraySubTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const xform& reference, ValueArray& target);
void ValueArrayAddDeltaTQS(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, const xform& x, const xform& y,
                           ValueArray& target, float weight);
} // namespace morix
