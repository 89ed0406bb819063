// The internal calls of the managed math types: "MorixEngine.Quaternion", "Vector3",
// "Matrix4x4", "Bounds", "Mathf" and "AnimationCurve". Value types cross as their plain float
// layouts; the "INTERNAL_CALL_" and "INTERNAL_get_" forms take them by address and write the
// result through the last address. Angles are radians except "AngleAxis" (degrees) and
// "Perspective"'s field of view, as the managed API passes them.
//
// A managed AnimationCurve owns a native float curve whose address is its first field: "Init"
// makes it, "Cleanup" frees it, every other call reads it and throws "NullReferenceException"
// with the message "GetRef" when it is missing. The key-index checks come first, so a bad
// index reports the index error even on a curve that has no native curve.
//
// The math calls are pure; a curve belongs to one thread at a time (evaluation writes its
// cache).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Math/HalfFloat.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/PerlinNoise.h"
#include "Foundation/Math/PowerOfTwo.h"
#include "Foundation/Math/Ray.h"
#include "Foundation/Math/RayIntersection.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Math/VectorOperations.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"

namespace morix
{
namespace
{
// A NaN fails both comparisons and comes back as NaN, so the clamped calls do not filter it out.
// Other values stop at the ends: -0.2 gives 0 and 1.5 gives 1.
float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// ---- Quaternion

void Quaternion_Inverse(const Quaternionf* q, Quaternionf* result) { *result = Conjugate(*q); }

// Along the shorter arc of the two signs of b, normalised without a guard: zero inputs give NaN.
Quaternionf NormalisedLerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    // q and -q are the same rotation, so b may change sign freely. With a = (0, 0, 0, 1), b = (0,
    // 0, 0, -1) and t = 0.5, the dot is -1, b turns into a and the answer is a; without the flip
    // the blend would be the zero quaternion, which normalises to NaN.
    const Quaternionf towards = Dot(a, b) < 0.0f ? -b : b;
    // The blend runs along the straight chord between the two and is then pushed back to unit
    // length, so equal steps of t are not equal steps of angle. QuaternionSlerp is the other
    // choice.
    return Normalize(a + (towards - a) * t);
}

void Quaternion_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
{
    *result = NormalisedLerp(*a, *b, Clamp01(t));
}
// A t outside 0..1 goes on along the same line: t = 2 gives the normalised 2 * towards - a.
void Quaternion_LerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
{
    *result = NormalisedLerp(*a, *b, t);
}
void Quaternion_Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
{
    *result = QuaternionSlerp(*a, *b, Clamp01(t));
}
void Quaternion_SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
{
    *result = QuaternionSlerp(*a, *b, t);
}
void Quaternion_FromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* result) { *result = FromToQuaternion(*from, *to); }

// A direction that cannot be used is no error to the script: it gets one info line in the log, and
// the result is written all the same.
void Quaternion_LookRotation(const Vector3f* forward, const Vector3f* up, Quaternionf* result)
{
    // The identity is what the script receives if the helper answers false and leaves its output
    // alone.
    Quaternionf rotation = Quaternionf::identity();
    if (!LookRotationOrFromZAxis(*forward, *up, rotation))
        MORIX_LOG_INFO("Look rotation viewing vector is zero");
    *result = rotation;
}

// Must use the same axis order as Quaternion_Internal_ToEulerRad below, or angles would not
// survive the way to a quaternion and back.
void Quaternion_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* result) { *result = EulerToQuaternion(*euler, kOrderZXY); }

void Quaternion_Internal_ToEulerRad(const Quaternionf* q, Vector3f* result)
{
    // The input need not be of unit length: (0, 0, 0, 2) has length 2 and is read as (0, 0, 0, 1).
    const float length = Magnitude(*q);
    // A quaternion shorter than 1e-5, the all-zero default value of the managed struct among them,
    // counts as no rotation; dividing by its length would give NaN or amplified noise.
    const Quaternionf unit = length < 1e-5f ? Quaternionf::identity() : *q / length;
    *result = QuaternionToEuler(unit, kOrderZXY);
}

// Shared by AngleAxis and AxisAngle, which differ only in the unit of their angle. It takes half
// the rotation angle, since a quaternion holds the sine and cosine of the half; a caller passing
// the full angle would get twice the turn.
Quaternionf AxisHalfAngleToQuaternion(const Vector3f& axis, float halfAngle)
{
    const float length = Magnitude(axis);
    // Written as a negated "greater than" so that a NaN length also ends in the identity; "length
    // <= 1e-6f" would let it through.
    if (!(length > 1e-6f))
        return Quaternionf::identity();
    // Dividing by the length normalises the axis on the way. Axis (0, 2, 0) with a half angle of
    // pi/4 gives v = (0, 2 * 0.7071 / 2, 0) = (0, 0.7071, 0) and w = 0.7071, a quarter turn about
    // y.
    const Vector3f v = axis * std::sin(halfAngle) / length;
    return Quaternionf(v.x, v.y, v.z, std::cos(halfAngle));
}

// Degrees become a fraction of a full turn, then radians, then the half angle: 90 / 360 = 0.25,
// times 2 pi is pi/2, halved is pi/4.
void Quaternion_AngleAxis(float degrees, const Vector3f* axis, Quaternionf* result)
{
    *result = AxisHalfAngleToQuaternion(*axis, degrees / 360.0f * (2.0f * kPI) * 0.5f);
}
void Quaternion_AxisAngle(const Vector3f* axis, float radians, Quaternionf* result)
{
    *result = AxisHalfAngleToQuaternion(*axis, radians * 0.5f);
}

// The way back from AxisHalfAngleToQuaternion, with the full angle in radians and an axis of unit
// length. Both outputs are written on every path.
void Quaternion_Internal_ToAxisAngleRad(const Quaternionf* q, Vector3f* axis, float* angle)
{
    const float length = Magnitude(*q);
    // No direction can be read from a quaternion this short, so it is reported as a turn of zero
    // about x, still a usable axis.
    if (length < 1e-5f)
    {
        *angle = 0.0f;
        *axis = Vector3f::xAxis;
        return;
    }
    // w over the length is the cosine of half the angle. For (0, 0.7071, 0, 0.7071) acos gives
    // 0.7854 and the angle is 1.5708, a quarter turn. A negative w gives an angle above pi; it is
    // not folded back to the shorter turn.
    const float w = q->w / length;
    *angle = 2.0f * std::acos(w);
    // sqrt(1 - w * w) is the sine of half the angle, by which the vector part must be divided to
    // get a unit axis. It goes to zero with the angle, so a tiny angle takes the x axis instead of
    // that division. In the quarter turn above, 0.7071 / 0.7071 gives the axis (0, 1, 0).
    if (*angle <= 1e-6f)
        *axis = Vector3f::xAxis;
    else
        *axis = Vector3f(q->x, q->y, q->z) / length / std::sqrt(1.0f - w * w);
}

// ---- Vector3

void Vector3_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* result) { *result = Vector3Slerp(*a, *b, Clamp01(t)); }
void Vector3_SlerpUnclamped(const Vector3f* a, const Vector3f* b, float t, Vector3f* result) { *result = Vector3Slerp(*a, *b, t); }
// There is no separate result: the vectors are input and output at once, so the script's own
// values are replaced. The same holds for the form with three vectors.
void Vector3_Internal_OrthoNormalize2(Vector3f* normal, Vector3f* tangent) { OrthoNormalize2(*normal, *tangent); }
void Vector3_Internal_OrthoNormalize3(Vector3f* normal, Vector3f* tangent, Vector3f* binormal)
{
    OrthoNormalize3(*normal, *tangent, *binormal);
}
void Vector3_RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadiansDelta, float maxMagnitudeDelta,
                           Vector3f* result)
{
    *result = RotateTowards(*current, *target, maxRadiansDelta, maxMagnitudeDelta);
}

// ---- Matrix4x4

// A singular matrix inverts to the zero matrix.
void Matrix4x4_Inverse(const Matrix4x4f* m, Matrix4x4f* result)
{
    // Worked out in a local, so m and result may be the same matrix.
    Matrix4x4f inverted = *m;
    // The success answer is dropped here; a script that has to know whether the matrix could be
    // inverted uses Matrix4x4_Invert.
    inverted.InvertFull(inverted);
    *result = inverted;
}
bool Matrix4x4_Invert(const Matrix4x4f* m, Matrix4x4f* result)
{
    // The copy lets result be the address of m: the inversion reads the copy while it writes the
    // result.
    const Matrix4x4f source = *m;
    return source.InvertFull(*result);
}
void Matrix4x4_Transpose(const Matrix4x4f* m, Matrix4x4f* result)
{
    // m is const and must keep its value, so the transposition is done on a copy.
    Matrix4x4f transposed = *m;
    *result = transposed.Transpose();
}
void Matrix4x4_get_rotation(const Matrix4x4f* m, Quaternionf* result) { *result = m->GetRotation(); }
void Matrix4x4_get_lossyScale(const Matrix4x4f* m, Vector3f* result) { *result = m->GetLossyScale(); }
bool Matrix4x4_ValidTRS(const Matrix4x4f* m) { return m->IsValidTRS(); }
// Compared with a tolerance of 1e-5, so a matrix that is off by rounding alone still counts as the
// identity.
bool Matrix4x4_get_isIdentity(const Matrix4x4f* m) { return m->IsIdentity(1e-5f); }
float Matrix4x4_Determinant(const Matrix4x4f* m) { return m->GetDeterminant(); }
void Matrix4x4_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale, Matrix4x4f* result)
{
    result->SetTRS(*position, *rotation, *scale);
}
void Matrix4x4_Ortho(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4f* result)
{
    result->SetOrtho(left, right, bottom, top, zNear, zFar);
}
void Matrix4x4_Perspective(float fieldOfViewDegrees, float aspect, float zNear, float zFar, Matrix4x4f* result)
{
    // The field of view is handed on in degrees; converting it here would shrink the angle.
    result->SetPerspective(fieldOfViewDegrees, aspect, zNear, zFar);
}
void Matrix4x4_FrustumInternal(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4f* result)
{
    result->SetFrustum(left, right, bottom, top, zNear, zFar);
}
// The result is written straight into the managed struct through its address, so a native struct
// of another size would write past its 24 bytes or leave some of them unset.
static_assert(sizeof(FrustumPlanes) == 6 * sizeof(float), "the managed FrustumPlanes is six floats");
void Matrix4x4_get_decomposeProjection(const Matrix4x4f* m, FrustumPlanes* result) { *result = m->DecomposeProjection(); }

// Gives the transform of something standing at "from" and facing "to". That is not a view matrix,
// which would be its inverse.
void Matrix4x4_LookAt(const Vector3f* from, const Vector3f* to, const Vector3f* up, Matrix4x4f* result)
{
    // The identity stays in place if the helper finds no rotation and leaves its output alone, as
    // when "from" equals "to". Unlike Quaternion_LookRotation, nothing is logged here.
    Matrix3x3f rotation = Matrix3x3f::Identity();
    LookRotationToMatrix(*to - *from, *up, rotation);
    Matrix4x4f lookAt;
    // The rotation goes in before the position and the corner, so whatever FromMatrix3x3 writes
    // outside the 3x3 part cannot undo them.
    lookAt.FromMatrix3x3(rotation);
    lookAt.SetPosition(*from);
    // The corner must be 1 for the matrix to move points by its position without scaling them.
    lookAt.Get(3, 3) = 1.0f;
    *result = lookAt;
}

// ---- Bounds

bool Bounds_Internal_Contains(const AABB* bounds, const Vector3f* point) { return AABBContainsPoint(*bounds, *point); }
float Bounds_Internal_SqrDistance(const AABB* bounds, const Vector3f* point) { return SqrDistancePointAABB(*point, *bounds); }
bool Bounds_Internal_IntersectRay(const Ray* ray, const AABB* bounds, float* distance)
{
    return IntersectRayAABBDistance(*ray, *bounds, *distance);
}
void Bounds_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point, Vector3f* result)
{
    // The helper also yields the squared distance, which this call has no use for; scripts ask for
    // it through SqrDistance.
    float sqrDistance;
    // Filled in a local, so result may be the address of point without the helper reading a
    // half-written point.
    Vector3f closest;
    ClosestPointOnAABB(*point, *bounds, closest, sqrDistance);
    *result = closest;
}

// ---- Mathf

int32_t Mathf_ClosestPowerOfTwo(int32_t value) { return static_cast<int32_t>(ClosestPowerOfTwo(static_cast<uint32_t>(value))); }
// A negative value is read as its unsigned bit pattern: -1 asks about 4294967295, and the lowest
// int about 2147483648, which is 2 to the power 31.
bool Mathf_IsPowerOfTwo(int32_t value) { return IsPowerOfTwo(static_cast<uint32_t>(value)); }
// The answer is cast back to a signed int, so an unsigned 2147483648 reaches the script as the
// lowest int, a negative number.
int32_t Mathf_NextPowerOfTwo(int32_t value) { return static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(value))); }
// The half crosses as its raw 16 bits in an unsigned short, not as a number to be converted.
float Mathf_HalfToFloat(uint16_t half) { return HalfToFloat(half); }
uint16_t Mathf_FloatToHalf(float value) { return FloatToHalf(value); }
float Mathf_GammaToLinearSpace(float value) { return GammaToLinearSpace(value); }
float Mathf_LinearToGammaSpace(float value) { return LinearToGammaSpace(value); }
void Mathf_CorrelatedColorTemperatureToRGB(float kelvin, ColorRGBA* result) { *result = CorrelatedColorTemperatureToRGB(kelvin); }
// The raw noise lies roughly in -1..1; scripts get it moved to roughly 0..1.
float Mathf_PerlinNoise(float x, float y) { return (PerlinNoise2D(x, y) + 0.69f) / 1.483f; }

// ---- AnimationCurve

constexpr int32_t kKeyframeSize = static_cast<int32_t>(sizeof(Keyframe));

// Answers null both for a null object and for one without a curve, and leaves the reaction to the
// caller: Cleanup returns quietly, the others throw.
AnimationCurve* NativeCurve(MonoObject* self)
{
    return self != nullptr ? static_cast<AnimationCurve*>(GetManagedObjectNativePointer(self)) : nullptr;
}

// The reference is good only until the next Cleanup or Init of the same object, which deletes the
// curve behind it.
AnimationCurve& CurveOrThrow(MonoObject* self)
{
    AnimationCurve* curve = NativeCurve(self);
    if (curve == nullptr)
        ThrowNullReferenceException("GetRef");
    // Relies on the throw above not returning; otherwise this would dereference null.
    return *curve;
}

// Throws the operation's name when the index names no key; a curve without a native curve
// has no keys.
AnimationCurve& CurveWithKeyOrThrow(MonoObject* self, int32_t index, const char* operation)
{
    AnimationCurve* curve = NativeCurve(self);
    // The null test has to stand before the key count, which is read through the pointer. A curve
    // of three keys accepts 0 to 2; -1 and 3 both throw.
    if (index < 0 || curve == nullptr || index >= curve->GetKeyCount())
        ThrowIndexOutOfRangeException("%s", operation);
    return *curve;
}

// Replaces all keys of the curve. The script's array may be in any order; the curve ends up sorted
// by time.
void AnimationCurve_SetKeys(MonoObject* self, MonoArray* keys)
{
    AnimationCurve& curve = CurveOrThrow(self);
    const int32_t count = ManagedArrayLength(keys);
    // With no elements both ends of the range are null, and Assign leaves the curve without keys.
    const Keyframe* first = count > 0 ? static_cast<const Keyframe*>(ManagedArrayElementAddress(keys, 0, kKeyframeSize)) : nullptr;
    curve.Assign(first, first + count);
    // Must come before the sort: std::sort needs a strict ordering, which a NaN time would break.
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
    // GetKey(0) needs at least one key, and a single key is in order already.
    if (curve.GetKeyCount() > 1)
    {
        Keyframe* sorted = &curve.GetKey(0);
        // Sorted in place, so times 2, 0, 1 become 0, 1, 2. Keys of equal time are all kept, but
        // std::sort does not promise their order among themselves.
        std::sort(sorted, sorted + curve.GetKeyCount(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    }
    // The sort moved the keys through a bare pointer, behind the curve's back, so anything cached
    // from the earlier order must go.
    curve.InvalidateCache();
}

// Does nothing for a null object or one already cleaned up, which is why Init can call it on an
// object that has no curve yet.
void AnimationCurve_Cleanup(MonoObject* self)
{
    AnimationCurve* curve = NativeCurve(self);
    if (curve == nullptr)
        return;
    // Cleared before the delete, so the managed object never holds a freed address; later calls
    // find null and throw.
    SetManagedObjectNativePointer(self, nullptr);
    // The memory label must match the one given to MORIX_NEW in AnimationCurve_Init.
    MORIX_DELETE(curve, kMemScriptingNativeRuntime);
}

void AnimationCurve_Init(MonoObject* self, MonoArray* keys)
{
    // Tested here because Cleanup lets a null object pass in silence, and the new curve would then
    // have no object to own it.
    if (self == nullptr)
        ThrowNullReferenceException("GetRef");
    // A second Init (only reflection can make one) replaces the curve without leaking it.
    AnimationCurve_Cleanup(self);
    // Stored before the keys are set, because AnimationCurve_SetKeys finds the curve through this
    // field.
    SetManagedObjectNativePointer(self, MORIX_NEW(AnimationCurve, kMemScriptingNativeRuntime, kMemDynamicArray));
    AnimationCurve_SetKeys(self, keys);
}

// Returns a snapshot: changing the array does not touch the curve until it is passed back through
// SetKeys.
MonoArray* AnimationCurve_GetKeys(MonoObject* self)
{
    const AnimationCurve& curve = CurveOrThrow(self);
    const int32_t count = curve.GetKeyCount();
    MonoClass* keyframeClass = GetEngineClass(kEngineClassKeyframe);
    if (keyframeClass == nullptr)
        return nullptr;
    // A curve without keys yields an empty array, not null; null comes back only when the class or
    // the array is missing.
    MonoArray* keys = NewManagedArray(keyframeClass, kKeyframeSize, static_cast<uint64_t>(count));
    // The keys are copied as raw bytes, so the native Keyframe must keep the layout of the managed
    // one. The count is tested because an empty array has no element 0 to take the address of.
    if (keys != nullptr && count > 0)
        std::memcpy(ManagedArrayElementAddress(keys, 0, kKeyframeSize), curve.GetKeys().data(),
                    static_cast<size_t>(count) * sizeof(Keyframe));
    return keys;
}

int32_t AnimationCurve_get_length(MonoObject* self) { return CurveOrThrow(self).GetKeyCount(); }
float AnimationCurve_Evaluate(MonoObject* self, float time) { return CurveOrThrow(self).Evaluate(time); }
int32_t AnimationCurve_AddKey(MonoObject* self, float time, float value) { return CurveOrThrow(self).AddKeyAutoSmooth(time, value); }
// Takes the caller's whole key, where AddKey above gets only a time and a value and goes through
// AddKeyAutoSmooth.
int32_t AnimationCurve_AddKey_Internal(MonoObject* self, const Keyframe* key) { return CurveOrThrow(self).AddKey(*key); }

// On a bad index the throw comes before the assignment, so result keeps what it held.
void AnimationCurve_GetKey_Internal(MonoObject* self, int32_t index, Keyframe* result)
{
    *result = CurveWithKeyOrThrow(self, index, "GetKey").GetKey(index);
}
int32_t AnimationCurve_MoveKey(MonoObject* self, int32_t index, const Keyframe* key)
{
    return CurveWithKeyOrThrow(self, index, "MoveKey").MoveKeyFromScript(index, *key);
}
void AnimationCurve_RemoveKey(MonoObject* self, int32_t index)
{
    // The end of the range is exclusive: index 2 becomes the range 2 to 3, which is that one key.
    CurveWithKeyOrThrow(self, index, "RemoveKey").RemoveKeys(index, index + 1);
}
void AnimationCurve_SmoothTangents(MonoObject* self, int32_t index, float weight)
{
    CurveWithKeyOrThrow(self, index, "SmoothTangents").SmoothTangents(index, weight);
}

int32_t AnimationCurve_get_preWrapMode(MonoObject* self) { return CurveOrThrow(self).GetPreWrapMode(); }
// The mode crosses as a plain int and is handed on without a range check here; the post-wrap
// setter does the same.
void AnimationCurve_set_preWrapMode(MonoObject* self, int32_t mode) { CurveOrThrow(self).SetPreWrapMode(mode); }
int32_t AnimationCurve_get_postWrapMode(MonoObject* self) { return CurveOrThrow(self).GetPostWrapMode(); }
void AnimationCurve_set_postWrapMode(MonoObject* self, int32_t mode) { CurveOrThrow(self).SetPostWrapMode(mode); }

// clang-format off
#define MORIX_MATH_CALLS(CALL) \
    CALL("Quaternion", INTERNAL_CALL_Inverse, Quaternion_Inverse) \
    CALL("Quaternion", INTERNAL_CALL_Lerp, Quaternion_Lerp) \
    CALL("Quaternion", INTERNAL_CALL_LerpUnclamped, Quaternion_LerpUnclamped) \
    CALL("Quaternion", INTERNAL_CALL_Slerp, Quaternion_Slerp) \
    CALL("Quaternion", INTERNAL_CALL_SlerpUnclamped, Quaternion_SlerpUnclamped) \
    CALL("Quaternion", INTERNAL_CALL_FromToRotation, Quaternion_FromToRotation) \
    CALL("Quaternion", INTERNAL_CALL_LookRotation, Quaternion_LookRotation) \
    CALL("Quaternion", INTERNAL_CALL_Internal_FromEulerRad, Quaternion_Internal_FromEulerRad) \
    CALL("Quaternion", INTERNAL_CALL_Internal_ToEulerRad, Quaternion_Internal_ToEulerRad) \
    CALL("Quaternion", INTERNAL_CALL_AngleAxis, Quaternion_AngleAxis) \
    CALL("Quaternion", INTERNAL_CALL_AxisAngle, Quaternion_AxisAngle) \
    CALL("Quaternion", INTERNAL_CALL_Internal_ToAxisAngleRad, Quaternion_Internal_ToAxisAngleRad) \
    CALL("Vector3", INTERNAL_CALL_Slerp, Vector3_Slerp) \
    CALL("Vector3", INTERNAL_CALL_SlerpUnclamped, Vector3_SlerpUnclamped) \
    CALL("Vector3", INTERNAL_CALL_Internal_OrthoNormalize2, Vector3_Internal_OrthoNormalize2) \
    CALL("Vector3", INTERNAL_CALL_Internal_OrthoNormalize3, Vector3_Internal_OrthoNormalize3) \
    CALL("Vector3", INTERNAL_CALL_RotateTowards, Vector3_RotateTowards) \
    CALL("Matrix4x4", INTERNAL_CALL_Inverse, Matrix4x4_Inverse) \
    CALL("Matrix4x4", INTERNAL_CALL_Invert, Matrix4x4_Invert) \
    CALL("Matrix4x4", INTERNAL_CALL_Transpose, Matrix4x4_Transpose) \
    CALL("Matrix4x4", INTERNAL_get_rotation, Matrix4x4_get_rotation) \
    CALL("Matrix4x4", INTERNAL_get_lossyScale, Matrix4x4_get_lossyScale) \
    CALL("Matrix4x4", ValidTRS, Matrix4x4_ValidTRS) \
    CALL("Matrix4x4", get_isIdentity, Matrix4x4_get_isIdentity) \
    CALL("Matrix4x4", INTERNAL_CALL_Determinant, Matrix4x4_Determinant) \
    CALL("Matrix4x4", INTERNAL_CALL_TRS, Matrix4x4_TRS) \
    CALL("Matrix4x4", INTERNAL_CALL_Ortho, Matrix4x4_Ortho) \
    CALL("Matrix4x4", INTERNAL_CALL_Perspective, Matrix4x4_Perspective) \
    CALL("Matrix4x4", INTERNAL_CALL_FrustumInternal, Matrix4x4_FrustumInternal) \
    CALL("Matrix4x4", INTERNAL_get_decomposeProjection, Matrix4x4_get_decomposeProjection) \
    CALL("Matrix4x4", INTERNAL_CALL_LookAt, Matrix4x4_LookAt) \
    CALL("Bounds", INTERNAL_CALL_Internal_Contains, Bounds_Internal_Contains) \
    CALL("Bounds", INTERNAL_CALL_Internal_SqrDistance, Bounds_Internal_SqrDistance) \
    CALL("Bounds", INTERNAL_CALL_Internal_IntersectRay, Bounds_Internal_IntersectRay) \
    CALL("Bounds", INTERNAL_CALL_Internal_GetClosestPoint, Bounds_Internal_GetClosestPoint) \
    CALL("Mathf", ClosestPowerOfTwo, Mathf_ClosestPowerOfTwo) \
    CALL("Mathf", IsPowerOfTwo, Mathf_IsPowerOfTwo) \
    CALL("Mathf", NextPowerOfTwo, Mathf_NextPowerOfTwo) \
    CALL("Mathf", HalfToFloat, Mathf_HalfToFloat) \
    CALL("Mathf", FloatToHalf, Mathf_FloatToHalf) \
    CALL("Mathf", GammaToLinearSpace, Mathf_GammaToLinearSpace) \
    CALL("Mathf", LinearToGammaSpace, Mathf_LinearToGammaSpace) \
    CALL("Mathf", INTERNAL_CALL_CorrelatedColorTemperatureToRGB, Mathf_CorrelatedColorTemperatureToRGB) \
    CALL("Mathf", PerlinNoise, Mathf_PerlinNoise) \
    CALL("AnimationCurve", Init, AnimationCurve_Init) \
    CALL("AnimationCurve", Cleanup, AnimationCurve_Cleanup) \
    CALL("AnimationCurve", SetKeys, AnimationCurve_SetKeys) \
    CALL("AnimationCurve", GetKeys, AnimationCurve_GetKeys) \
    CALL("AnimationCurve", get_length, AnimationCurve_get_length) \
    CALL("AnimationCurve", Evaluate, AnimationCurve_Evaluate) \
    CALL("AnimationCurve", AddKey, AnimationCurve_AddKey) \
    CALL("AnimationCurve", INTERNAL_CALL_AddKey_Internal, AnimationCurve_AddKey_Internal) \
    CALL("AnimationCurve", INTERNAL_CALL_GetKey_Internal, AnimationCurve_GetKey_Internal) \
    CALL("AnimationCurve", INTERNAL_CALL_MoveKey, AnimationCurve_MoveKey) \
    CALL("AnimationCurve", RemoveKey, AnimationCurve_RemoveKey) \
    CALL("AnimationCurve", SmoothTangents, AnimationCurve_SmoothTangents) \
    CALL("AnimationCurve", get_preWrapMode, AnimationCurve_get_preWrapMode) \
    CALL("AnimationCurve", set_preWrapMode, AnimationCurve_set_preWrapMode) \
    CALL("AnimationCurve", get_postWrapMode, AnimationCurve_get_postWrapMode) \
    CALL("AnimationCurve", set_postWrapMode, AnimationCurve_set_postWrapMode)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kMath, MORIX_MATH_CALLS)
} // namespace

// The math types' group.
void RegisterAnimationCurveBindings() { RegisterInternalCallTable(kMathNames, kMathFunctions); }
} // namespace morix
