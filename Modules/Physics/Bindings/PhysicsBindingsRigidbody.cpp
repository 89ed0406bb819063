// The hand-written entries of MorixEngine.Rigidbody: density, forces and torques, point
// velocities, moves, sleeping, the mass-distribution resets and the body's sweeps.
#include "Modules/Physics/Bindings/PhysicsBindingFunctions.h"

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
// The plain entries share one shape: resolve self to its native body first, then forward. Nothing
// is applied when self has no body, because the resolving call throws before the member is
// reached.
void Rigidbody_INTERNAL_CALL_SetDensity(MonoObject* self, float density) { NativeThisOrThrow<Rigidbody>(self).SetDensity(density); }

// The mode arrives as the native enumeration itself, so the managed ForceMode has to keep the same
// size and values.
void Rigidbody_INTERNAL_CALL_AddForce(MonoObject* self, const Vector3f* force, ForceMode mode)
{
    NativeThisOrThrow<Rigidbody>(self).AddForce(*force, mode);
}

// Differs from AddForce only in the frame: the vector is given along the body's own axes.
void Rigidbody_INTERNAL_CALL_AddRelativeForce(MonoObject* self, const Vector3f* force, ForceMode mode)
{
    NativeThisOrThrow<Rigidbody>(self).AddRelativeForce(*force, mode);
}

void Rigidbody_INTERNAL_CALL_AddTorque(MonoObject* self, const Vector3f* torque, ForceMode mode)
{
    NativeThisOrThrow<Rigidbody>(self).AddTorque(*torque, mode);
}

void Rigidbody_INTERNAL_CALL_AddRelativeTorque(MonoObject* self, const Vector3f* torque, ForceMode mode)
{
    NativeThisOrThrow<Rigidbody>(self).AddRelativeTorque(*torque, mode);
}

void Rigidbody_INTERNAL_CALL_AddForceAtPosition(MonoObject* self, const Vector3f* force, const Vector3f* position, ForceMode mode)
{
    // force and position share a type, so a swapped pair would compile and push the body wrongly
    // without an error.
    NativeThisOrThrow<Rigidbody>(self).AddForceAtPosition(*force, *position, mode);
}

void Rigidbody_INTERNAL_CALL_AddExplosionForce(MonoObject* self, float force, const Vector3f* position, float radius, float upwardsModifier,
                                               ForceMode mode)
{
    // The same care is needed for radius and upwardsModifier, two neighbouring floats.
    NativeThisOrThrow<Rigidbody>(self).AddExplosionForce(force, *position, radius, upwardsModifier, mode);
}

// Vector results leave through a pointer. If self has no body, the exception comes first and
// result is not written.
void Rigidbody_INTERNAL_CALL_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* result)
{
    *result = NativeThisOrThrow<Rigidbody>(self).ClosestPointOnBounds(*position);
}

void Rigidbody_INTERNAL_CALL_GetRelativePointVelocity(MonoObject* self, const Vector3f* relativePoint, Vector3f* result)
{
    *result = NativeThisOrThrow<Rigidbody>(self).GetRelativePointVelocity(*relativePoint);
}

void Rigidbody_INTERNAL_CALL_GetPointVelocity(MonoObject* self, const Vector3f* worldPoint, Vector3f* result)
{
    *result = NativeThisOrThrow<Rigidbody>(self).GetPointVelocity(*worldPoint);
}

void Rigidbody_INTERNAL_CALL_MovePosition(MonoObject* self, const Vector3f* position)
{
    NativeThisOrThrow<Rigidbody>(self).MovePosition(*position);
}

void Rigidbody_INTERNAL_CALL_MoveRotation(MonoObject* self, const Quaternionf* rotation)
{
    NativeThisOrThrow<Rigidbody>(self).MoveRotation(*rotation);
}

void Rigidbody_INTERNAL_CALL_Sleep(MonoObject* self) { NativeThisOrThrow<Rigidbody>(self).Sleep(); }
// The bool becomes an explicit 1 or 0 because the result crosses to managed code as a byte.
uint8_t Rigidbody_INTERNAL_CALL_IsSleeping(MonoObject* self) { return NativeThisOrThrow<Rigidbody>(self).IsSleeping() ? 1 : 0; }
void Rigidbody_INTERNAL_CALL_WakeUp(MonoObject* self) { NativeThisOrThrow<Rigidbody>(self).WakeUp(); }
void Rigidbody_INTERNAL_CALL_ResetCenterOfMass(MonoObject* self) { NativeThisOrThrow<Rigidbody>(self).ResetCenterOfMass(); }
void Rigidbody_INTERNAL_CALL_ResetInertiaTensor(MonoObject* self) { NativeThisOrThrow<Rigidbody>(self).ResetInertiaTensor(); }

// The zero-direction answer comes before the body's null check.
uint8_t Rigidbody_INTERNAL_CALL_SweepTest(MonoObject* self, const Vector3f* direction, RaycastHit* hit, float maxDistance,
                                          int32_t queryTriggerInteraction)
{
    Vector3f unit;
    if (NormalizeCastDirection(*direction, unit))
        return 0;
    Rigidbody& body = NativeThisOrThrow<Rigidbody>(self);
    // Cleared only after the body is resolved, so a call that throws leaves the script's record as
    // it was.
    hit->collider = nullptr;
    // The cast is spelled out because the Triggers helper lives in another file's unnamed
    // namespace and cannot be reached from here.
    if (!body.SweepTest(unit, *hit, maxDistance, static_cast<PhysicsTriggerOption>(queryTriggerInteraction)))
        return 0;
    // The sweep left a native pointer in the record, which must become a managed reference before
    // the script reads it.
    ManagedizeRaycastHit(*hit);
    return 1;
}

MonoArray* Rigidbody_INTERNAL_CALL_SweepTestAll(MonoObject* self, const Vector3f* direction, float maxDistance,
                                                int32_t queryTriggerInteraction)
{
    Vector3f unit;
    // As in SweepTest, the direction is judged before the body, so a zero direction gives an empty
    // array even for a missing body.
    if (NormalizeCastDirection(*direction, unit))
        return NewManagedRaycastHitArray(nullptr, 0);
    Rigidbody& body = NativeThisOrThrow<Rigidbody>(self);
    const dynamic_array<RaycastHit>& hits =
        body.SweepTestAll(unit, maxDistance, static_cast<PhysicsTriggerOption>(queryTriggerInteraction));
    // Copies the records and makes the wrappers, so the script's array does not depend on the
    // native list afterwards.
    return NewManagedRaycastHitArray(hits.data(), hits.size());
}
} // namespace morix
