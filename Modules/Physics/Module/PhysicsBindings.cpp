#include "Modules/Physics/Module/PhysicsBindings.h"

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Modules/Physics/Manager/PhysicsManager.h"

namespace morix
{
namespace
{
void Physics_Simulate(float step)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->Simulate(step);
}

void Physics_SyncTransforms()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SyncTransforms();
}

#define MORIX_PHYSICS_CALLS(CALL)                                                                                                          \
    CALL("Physics", Simulate, Physics_Simulate)                                                                                            \
    CALL("Physics", SyncTransforms, Physics_SyncTransforms)
MORIX_DEFINE_BINDING_TABLES(kPhysics, MORIX_PHYSICS_CALLS)
} // namespace

void RegisterPhysicsInternalCalls() { RegisterInternalCallTable(kPhysicsNames, kPhysicsFunctions); }
} // namespace morix
