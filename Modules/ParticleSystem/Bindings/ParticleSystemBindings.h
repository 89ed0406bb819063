#pragma once
// The particle module's internal calls: one table of 647 managed names in registration order
// (ParticleSystemBindings.inc), registered once at start-up after the core bindings. Rows whose
// native side exists (the component calls, and the module accessors of the modules with a call
// list) are registered; the others stay unbound, so a managed call of one fails to bind instead
// of reaching an empty call. The managed classes the calls make arrays and
// lists of ("ParticleCollisionEvent", "ParticleSystem/Particle" and
// "ParticleSystemVertexStream" of "MorixEngine.ParticleSystemModule.dll") are looked up on
// first use into one record, made again after every domain reload and freed with the domain.
// Main thread.

#include <cstddef>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
inline constexpr const char* kParticleSystemModuleAssembly = "MorixEngine.ParticleSystemModule.dll";
inline constexpr size_t kParticleSystemBindingCount = 647;

// Registers every bound row, in table order.
void RegisterParticleSystemScriptingCalls();
// The managed names in registration order (ended by a null name) and their count.
const char* const* GetParticleSystemBindingNames(size_t& count);
// The native function of each name, null for the rows not bound yet.
const void* const* GetParticleSystemBindingFunctions();

struct ParticleScriptClasses
{
    MonoClass* collisionEvent = nullptr;
    MonoClass* particle = nullptr;
    MonoClass* vertexStream = nullptr;
};
// The record (classes null while the module assembly is missing), made on first use under
// "ScriptManager".
const ParticleScriptClasses& GetParticleScriptClasses();
} // namespace morix

namespace morix
{
// One native call of a module value type, by its member name.
struct ParticleModuleCall
{
    const char* member;
    const void* function;
};
// The calls a module's accessor file defines (MainModuleBindings.cpp, ...); a row of the table
// is bound when its module's list has its member.
struct ParticleModuleCallList
{
    const char* module;
    const ParticleModuleCall* calls;
    size_t count;
};
const ParticleModuleCallList& GetMainModuleCalls();
const ParticleModuleCallList& GetEmissionModuleCalls();
const ParticleModuleCallList& GetShapeModuleCalls();
const ParticleModuleCallList& GetLightsModuleCalls();
const ParticleModuleCallList& GetVelocityModuleCalls();
const ParticleModuleCallList& GetLimitVelocityModuleCalls();
const ParticleModuleCallList& GetInheritVelocityModuleCalls();
const ParticleModuleCallList& GetForceModuleCalls();
const ParticleModuleCallList& GetExternalForcesModuleCalls();
const ParticleModuleCallList& GetNoiseModuleCalls();
const ParticleModuleCallList& GetRotationModuleCalls();
const ParticleModuleCallList& GetRotationBySpeedModuleCalls();
const ParticleModuleCallList& GetCollisionModuleCalls();
const ParticleModuleCallList& GetTriggerModuleCalls();
const ParticleModuleCallList& GetColorOverLifetimeModuleCalls();
const ParticleModuleCallList& GetColorBySpeedModuleCalls();
const ParticleModuleCallList& GetSizeOverLifetimeModuleCalls();
const ParticleModuleCallList& GetSizeBySpeedModuleCalls();
const ParticleModuleCallList& GetTextureSheetModuleCalls();
const ParticleModuleCallList& GetCustomDataModuleCalls();
const ParticleModuleCallList& GetSubEmittersModuleCalls();
const ParticleModuleCallList& GetTrailModuleCalls();
} // namespace morix
