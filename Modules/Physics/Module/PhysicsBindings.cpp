/*
 * Forwards four script calls to the physics manager and to colliders. The two static calls do
 * nothing while there is no manager; the collider calls first resolve the managed object to its
 * native Collider.
 */
#include "Modules/Physics/Module/PhysicsBindings.h"

#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Manager/PhysicsManager.h"

namespace morix
{
namespace
{
// Tests neither auto-simulation nor play state, unlike PhysicsFixedUpdate.
void Physics_Simulate(float step)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->Simulate(step);
}

// Synchronises even with auto-sync off, unlike InterfaceSyncTransforms.
void Physics_SyncTransforms()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SyncTransforms();
}

bool Collider_get_enabled(MonoObject* self) { return NativeThisOrThrow<Collider>(self).GetEnabled(); }
void Collider_set_enabled(MonoObject* self, bool enabled) { NativeThisOrThrow<Collider>(self).SetEnabled(enabled); }

// One list feeds both the name table and the function table, which keeps their entries paired; add
// a new call here.
#define MORIX_PHYSICS_CALLS(CALL)                                                                                                          \
    CALL("Physics", Simulate, Physics_Simulate)                                                                                            \
    CALL("Physics", SyncTransforms, Physics_SyncTransforms)                                                                                \
    CALL("Collider", get_enabled, Collider_get_enabled)                                                                                    \
    CALL("Collider", set_enabled, Collider_set_enabled)
MORIX_DEFINE_BINDING_TABLES(kPhysics, MORIX_PHYSICS_CALLS)
} // namespace

void RegisterPhysicsInternalCalls() { RegisterInternalCallTable(kPhysicsNames, kPhysicsFunctions); }
} // namespace morix
