#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"

#include "Runtime/Foundation/Startup/ModuleCallbackLists.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"

namespace morix
{
namespace
{
// The classes register through the module's class list (Core/ParticleSystem.cpp); the frame
// slots and bindings join here as the module grows.
void StartParticleSystemModule()
{
    GetParticleSystemManager();
    ParticleSystemManager::RegisterGeometryCallback();
}
void RegisterParticleSystemBindings() {}
void StopParticleSystemModule()
{
    ParticleSystemManager::UnregisterGeometryCallback();
    DestroyParticleSystemManager();
}
} // namespace

void RegisterParticleSystemModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &StartParticleSystemModule, &RegisterParticleSystemBindings, &StopParticleSystemModule);
}
} // namespace morix
