#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"

#include "Runtime/Foundation/Startup/ModuleCallbackLists.h"

namespace morix
{
namespace
{
// The module's value types need no start-up; its classes, frame slots and bindings register
// here as they join the module.
void StartParticleSystemModule() {}
void RegisterParticleSystemBindings() {}
void StopParticleSystemModule() {}
} // namespace

void RegisterParticleSystemModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &StartParticleSystemModule, &RegisterParticleSystemBindings, &StopParticleSystemModule);
}
} // namespace morix
