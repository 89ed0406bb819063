#pragma once
// The type-tree read of one curve field of a particle value (MinMaxCurve's "maxCurve" and
// "minCurve"): the field is looked up by name with type "AnimationCurve"; a field stored under
// another type goes through the conversion the transfer has registered for it, and nothing else
// is read. Otherwise "m_Curve" sets the key count (new keys zero), its keys are read by field
// name ("time", "value", "inSlope", "outSlope"; in sequence when the stored key layout is the
// current one), then "m_PreInfinity", "m_PostInfinity" and "m_RotationOrder", and the curve's
// caches are reset. A missing field leaves the curve alone; a key count that the stored bytes
// cannot hold (or a negative one) leaves it alone too, with one error naming the field.
//
// Runs on the thread that reads the object.

namespace morix
{
class TypeTreeReadTransfer;
template<class T>
class AnimationCurveTpl;
using AnimationCurve = AnimationCurveTpl<float>;

void TransferAnimationCurveField(TypeTreeReadTransfer& transfer, AnimationCurve& curve, const char* name);
} // namespace morix
