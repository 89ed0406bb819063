/*
 * Exposes the wheel collider to scripts as internal calls. Each call resolves the managed wrapper
 * to its native object through one helper and forwards to a method there, so clamping and vehicle
 * updates stay in the native class. Floats and integers cross by value, while vectors, springs,
 * curves and poses cross through pointers. The row list in the .inc file is expanded twice, once
 * into names and once into function addresses, and registration passes both arrays together.
 * Adding a call therefore takes a function here, a row there and a new expected count.
 */
#include "Modules/Vehicles/WheelColliderBindings.h"

#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/Vehicles/VehiclesModule.h"
#include "Modules/Vehicles/WheelCollider.h"

namespace morix
{
namespace
{
// The managed WheelHit: the native record with the collider as its managed object.
struct ManagedWheelHit
{
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force;
    float forwardSlip;
    float sidewaysSlip;
    MonoObject* collider;
};
// On a 64-bit target the four vectors take 48 bytes and the three floats end at 60; 4 bytes of
// padding then align the pointer at 64, giving 72. Reordering or adding a field shifts what
// scripts read, even where the total size happens to stay the same.
static_assert(sizeof(ManagedWheelHit) == 72, "scripts read the record with this layout");

// Returns a reference, so the calls below use the result without a null check of their own.
WheelCollider& Self(MonoObject* wrapper) { return NativeThisOrThrow<WheelCollider>(wrapper); }

// INTERNAL_ calls carry a struct through a pointer, because the value is copied whole to or from
// the script's memory. The native struct must keep the same field order and sizes as the script's
// one.
void WheelCollider_INTERNAL_get_center(MonoObject* self, Vector3f* value) { *value = Self(self).GetCenter(); }
void WheelCollider_INTERNAL_set_center(MonoObject* self, const Vector3f* value) { Self(self).SetCenter(*value); }
float WheelCollider_get_radius(MonoObject* self) { return Self(self).GetRadius(); }
void WheelCollider_set_radius(MonoObject* self, float value) { Self(self).SetRadius(value); }
float WheelCollider_get_suspensionDistance(MonoObject* self) { return Self(self).GetSuspensionDistance(); }
void WheelCollider_set_suspensionDistance(MonoObject* self, float value) { Self(self).SetSuspensionDistance(value); }
void WheelCollider_INTERNAL_get_suspensionSpring(MonoObject* self, JointSpring* value) { *value = Self(self).GetSuspensionSpring(); }
void WheelCollider_INTERNAL_set_suspensionSpring(MonoObject* self, const JointSpring* value) { Self(self).SetSuspensionSpring(*value); }
float WheelCollider_get_forceAppPointDistance(MonoObject* self) { return Self(self).GetForceAppPointDistance(); }
void WheelCollider_set_forceAppPointDistance(MonoObject* self, float value) { Self(self).SetForceAppPointDistance(value); }
float WheelCollider_get_mass(MonoObject* self) { return Self(self).GetMass(); }
void WheelCollider_set_mass(MonoObject* self, float value) { Self(self).SetMass(value); }
float WheelCollider_get_wheelDampingRate(MonoObject* self) { return Self(self).GetWheelDampingRate(); }
void WheelCollider_set_wheelDampingRate(MonoObject* self, float value) { Self(self).SetWheelDampingRate(value); }
void WheelCollider_INTERNAL_get_forwardFriction(MonoObject* self, WheelFrictionCurve* value) { *value = Self(self).GetForwardFriction(); }
void WheelCollider_INTERNAL_set_forwardFriction(MonoObject* self, const WheelFrictionCurve* value)
{
    Self(self).SetForwardFriction(*value);
}
void WheelCollider_INTERNAL_get_sidewaysFriction(MonoObject* self, WheelFrictionCurve* value) { *value = Self(self).GetSidewaysFriction(); }
void WheelCollider_INTERNAL_set_sidewaysFriction(MonoObject* self, const WheelFrictionCurve* value)
{
    Self(self).SetSidewaysFriction(*value);
}
float WheelCollider_get_motorTorque(MonoObject* self) { return Self(self).GetMotorTorque(); }
void WheelCollider_set_motorTorque(MonoObject* self, float value) { Self(self).SetMotorTorque(value); }
float WheelCollider_get_brakeTorque(MonoObject* self) { return Self(self).GetBrakeTorque(); }
void WheelCollider_set_brakeTorque(MonoObject* self, float value) { Self(self).SetBrakeTorque(value); }
float WheelCollider_get_steerAngle(MonoObject* self) { return Self(self).GetSteerAngle(); }
// The angle is passed on as given. The setter limits it, so a script can read back a different
// value: 0.000001 becomes 0.
void WheelCollider_set_steerAngle(MonoObject* self, float value) { Self(self).SetSteerAngle(value); }
// The bool is returned as one byte holding exactly 0 or 1.
uint8_t WheelCollider_get_isGrounded(MonoObject* self) { return Self(self).IsGrounded() ? 1 : 0; }
void WheelCollider_ConfigureVehicleSubsteps(MonoObject* self, float speedThreshold, int32_t stepsBelow, int32_t stepsAbove)
{
    Self(self).ConfigureVehicleSubsteps(speedThreshold, stepsBelow, stepsAbove);
}
float WheelCollider_get_sprungMass(MonoObject* self) { return Self(self).GetSprungMass(); }
uint8_t WheelCollider_GetGroundHit(MonoObject* self, ManagedWheelHit* out)
{
    // A fresh record for each call, so a wheel without contact reports zero force and slips and a
    // null collider unless GetGroundHit fills them.
    WheelHit hit;
    const bool grounded = Self(self).GetGroundHit(hit);
    // Copied whether or not the wheel is grounded, so the script's record is overwritten even when
    // the answer is 0.
    out->point = hit.point;
    out->normal = hit.normal;
    out->forwardDir = hit.forwardDir;
    out->sidewaysDir = hit.sidewaysDir;
    out->force = hit.force;
    out->forwardSlip = hit.forwardSlip;
    out->sidewaysSlip = hit.sidewaysSlip;
    MonoObject* collider = hit.collider != nullptr ? GetOrCreateManagedObject(hit.collider) : nullptr;
    // The record may lie inside a heap object, so the reference is stored through the garbage
    // collector's write barrier. A plain assignment could hide the collider's managed object from
    // a generational collection.
    g_ScriptingRuntime.mono_gc_wbarrier_generic_store(&out->collider, collider);
    return grounded ? 1 : 0;
}
void WheelCollider_GetWorldPose(MonoObject* self, Vector3f* position, Quaternionf* rotation)
{
    // The script's own variables are passed straight through, so they keep their earlier values
    // when the wheel has no pose to give.
    Self(self).GetWorldPose(*position, *rotation);
}
float WheelCollider_get_rpm(MonoObject* self) { return Self(self).GetRpm(); }

// The entries of the rows, as names and as functions.
#define MORIX_VEHICLES_PROPERTY(Class, prop, Cs) MORIX_VEHICLES_CALL(Class, get_##prop) MORIX_VEHICLES_CALL(Class, set_##prop)
#define MORIX_VEHICLES_GETTER(Class, prop, Cs) MORIX_VEHICLES_CALL(Class, get_##prop)
#define MORIX_VEHICLES_STRUCT_PROPERTY(Class, prop, Cs)                                                                                    \
    MORIX_VEHICLES_CALL(Class, INTERNAL_get_##prop) MORIX_VEHICLES_CALL(Class, INTERNAL_set_##prop)
#define MORIX_VEHICLES_METHOD(Class, member, declaration) MORIX_VEHICLES_CALL(Class, member)
// The row macros expand to this one, which is looked up where a row is used, not where the row
// macro is defined. Redefining it alone turns the same rows from names into addresses. A property
// row for radius gives "MorixEngine.WheelCollider::get_radius" and the matching set_ name here,
// then &WheelCollider_get_radius and its setter in the second pass.
#define MORIX_VEHICLES_CALL(Class, member) "MorixEngine." #Class "::" #member,
const char* const kWheelColliderNames[] = {
#include "Modules/Vehicles/WheelColliderBindings.inc"
    nullptr};
#undef MORIX_VEHICLES_CALL
#define MORIX_VEHICLES_CALL(Class, member) reinterpret_cast<const void*>(&Class##_##member),
// Entry i here must belong to name i. Including the same rows in the same order ensures that, so
// the .inc file must have no include guard.
const void* const kWheelColliderFunctions[] = {
#include "Modules/Vehicles/WheelColliderBindings.inc"
    nullptr};
#undef MORIX_VEHICLES_CALL
#undef MORIX_VEHICLES_PROPERTY
#undef MORIX_VEHICLES_GETTER
#undef MORIX_VEHICLES_STRUCT_PROPERTY
#undef MORIX_VEHICLES_METHOD
// Both arrays hold pointers of one size, so equal byte sizes mean equal entry counts.
static_assert(sizeof(kWheelColliderNames) == sizeof(kWheelColliderFunctions), "one function for each name");
// Leaves out the closing null: 31 entries give 30 calls.
constexpr size_t kWheelColliderCallCount = sizeof(kWheelColliderNames) / sizeof(kWheelColliderNames[0]) - 1;
static_assert(kWheelColliderCallCount == 30, "the wheel collider's internal calls");
} // namespace

// The count excludes the closing null, and the array is static, so the caller must not free it.
const char* const* GetWheelColliderBindingNames(size_t& count)
{
    count = kWheelColliderCallCount;
    return kWheelColliderNames;
}

void RegisterVehiclesBindings() { RegisterInternalCallTable(kWheelColliderNames, kWheelColliderFunctions); }
} // namespace morix
