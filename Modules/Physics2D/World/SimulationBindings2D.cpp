/*
 * Puts native functions behind the script calls that step the 2D world and read or set a
 * rigidbody's velocity. The Physics2D calls look up the settings or the world on each use and cope
 * with a missing one, while the Rigidbody2D calls first turn the script object into its native
 * body with NativeThisOrThrow. One macro lists the calls, and the name and function tables built
 * from it are registered together.
 */
#include "Modules/Physics2D/World/SimulationBindings2D.h"

#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"

namespace morix
{
namespace
{
// Reads true without settings; the setter then drops its value.
bool Physics2D_get_autoSimulation()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings == nullptr || settings->GetAutoSimulation();
}

void Physics2D_set_autoSimulation(bool on)
{
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        settings->SetAutoSimulation(on);
}

// False covers both a missing world and a step that the world refuses.
bool Physics2D_Simulate(float step)
{
    Physics2DWorld* world = GetPhysics2DWorld();
    return world != nullptr && world->Simulate(step);
}

bool Rigidbody2D_IsSleeping(MonoObject* self) { return NativeThisOrThrow<Rigidbody2D>(self).IsSleeping(); }

// The vector comes back through the pointer, which is written after the body has been resolved.
void Rigidbody2D_get_velocity(MonoObject* self, Vector2f* velocity) { *velocity = NativeThisOrThrow<Rigidbody2D>(self).GetVelocity(); }

void Rigidbody2D_set_velocity(MonoObject* self, const Vector2f* velocity) { NativeThisOrThrow<Rigidbody2D>(self).SetVelocity(*velocity); }

// One row per call: script class, member name, native function. Both tables come from this list,
// so a name and its function keep the same position when rows are added or moved.
#define MORIX_PHYSICS2D_SIMULATION_CALLS(CALL)                                                                                             \
    CALL("Physics2D", get_autoSimulation, Physics2D_get_autoSimulation)                                                                    \
    CALL("Physics2D", set_autoSimulation, Physics2D_set_autoSimulation)                                                                    \
    CALL("Physics2D", Simulate, Physics2D_Simulate)                                                                                        \
    CALL("Rigidbody2D", IsSleeping, Rigidbody2D_IsSleeping)                                                                                \
    CALL("Rigidbody2D", INTERNAL_get_velocity, Rigidbody2D_get_velocity)                                                                   \
    CALL("Rigidbody2D", INTERNAL_set_velocity, Rigidbody2D_set_velocity)
MORIX_DEFINE_BINDING_TABLES(kPhysics2DSimulation, MORIX_PHYSICS2D_SIMULATION_CALLS)
} // namespace

void RegisterPhysics2DSimulationCalls() { RegisterInternalCallTable(kPhysics2DSimulationNames, kPhysics2DSimulationFunctions); }
} // namespace morix
