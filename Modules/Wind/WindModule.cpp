/*
 * Connects the C# properties of MorixEngine.WindZone to the fields of the native zone. One macro
 * list yields the name and function tables that the bindings callback registers as internal calls,
 * and RegisterWindModule enters that callback in the module callback lists beside two empty ones.
 * When a script uses a property, its accessor first resolves the managed object to the zone, then
 * reads or writes one field.
 */
#include "Modules/Wind/WindModule.h"

#include <cstdint>

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Modules/Wind/WindZone.h"

namespace morix
{
namespace
{
// "MorixEngine.WindZone": each getter answers the field, each setter stores it and does nothing
// else; a null or dead zone throws NullReferenceException without a message.
WindZone& ThisZone(MonoObject* self) { return NativeThisOrThrow<WindZone>(self); }

// The zone is resolved anew on each call and no native pointer is kept, so a zone destroyed
// between two calls is noticed.
int32_t WindZone_get_mode(MonoObject* self) { return ThisZone(self).m_Mode; }
// Takes any integer: the force queries treat every mode other than 0 as spherical, so 7 blows like
// 1, but ComputeWindDirection matches the mode exactly.
void WindZone_set_mode(MonoObject* self, int32_t mode) { ThisZone(self).m_Mode = mode; }
float WindZone_get_radius(MonoObject* self) { return ThisZone(self).m_Radius; }
// The reach uses the radius squared, so -3.5 acts like 3.5; 0 reaches no box.
void WindZone_set_radius(MonoObject* self, float value) { ThisZone(self).m_Radius = value; }
float WindZone_get_windMain(MonoObject* self) { return ThisZone(self).m_WindMain; }
void WindZone_set_windMain(MonoObject* self, float value) { ThisZone(self).m_WindMain = value; }
float WindZone_get_windTurbulence(MonoObject* self) { return ThisZone(self).m_WindTurbulence; }
void WindZone_set_windTurbulence(MonoObject* self, float value) { ThisZone(self).m_WindTurbulence = value; }
float WindZone_get_windPulseMagnitude(MonoObject* self) { return ThisZone(self).m_WindPulseMagnitude; }
// A magnitude of 0 leaves the pulse factor at a steady 1.
void WindZone_set_windPulseMagnitude(MonoObject* self, float value) { ThisZone(self).m_WindPulseMagnitude = value; }
float WindZone_get_windPulseFrequency(MonoObject* self) { return ThisZone(self).m_WindPulseFrequency; }
// The phase grows by time x pi x frequency: at 0.01 it advances by pi in 100 seconds.
void WindZone_set_windPulseFrequency(MonoObject* self, float value) { ThisZone(self).m_WindPulseFrequency = value; }

// clang-format off
#define MORIX_WINDZONE_CALLS(CALL) \
    CALL("WindZone", get_mode, WindZone_get_mode) \
    CALL("WindZone", set_mode, WindZone_set_mode) \
    CALL("WindZone", get_radius, WindZone_get_radius) \
    CALL("WindZone", set_radius, WindZone_set_radius) \
    CALL("WindZone", get_windMain, WindZone_get_windMain) \
    CALL("WindZone", set_windMain, WindZone_set_windMain) \
    CALL("WindZone", get_windTurbulence, WindZone_get_windTurbulence) \
    CALL("WindZone", set_windTurbulence, WindZone_set_windTurbulence) \
    CALL("WindZone", get_windPulseMagnitude, WindZone_get_windPulseMagnitude) \
    CALL("WindZone", set_windPulseMagnitude, WindZone_set_windPulseMagnitude) \
    CALL("WindZone", get_windPulseFrequency, WindZone_get_windPulseFrequency) \
    CALL("WindZone", set_windPulseFrequency, WindZone_set_windPulseFrequency)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kWindZone, MORIX_WINDZONE_CALLS)

// Nothing to start or stop: the wind list lives from the run-time start-up to its clean-up.
void InitializeWind() {}
void ShutdownWind() {}

// Both tables come from the same macro list, which keeps each name beside its function; the list's
// order is the order of registration.
void RegisterWindBindings() { RegisterInternalCallTable(kWindZoneNames, kWindZoneFunctions); }
} // namespace

void RegisterWindModule() { RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeWind, &RegisterWindBindings, &ShutdownWind); }
} // namespace morix
