#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Modules/ParticleSystem/Core/ParticlePropertyBinding.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Noise/ParticleNoiseField.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"

namespace morix
{
namespace
{
ParticleSystemModuleInterface* s_Interface = nullptr;

void CompleteAllParticleJobs()
{
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->CompleteAllJobs();
}

// The classes register through the module's class list (the entry below), whose class
// initialisation makes the manager and takes the frame positions; the module's start publishes
// its interface.
void CreateParticleSystemInterface()
{
    InitNoiseGradientTables();
    if (s_Interface == nullptr)
    {
        s_Interface = MORIX_NEW(ParticleSystemModuleInterface, kMemParticles);
        s_Interface->CompleteAllJobs = &CompleteAllParticleJobs;
    }
    SetParticleSystemInterface(s_Interface);
    // The class came up before the animation module and found nothing to register with.
    RegisterParticlePropertyBinding();
}

// After the core bindings, once per run.
void RegisterParticleSystemBindings() { RegisterParticleSystemScriptingCalls(); }

void DestroyParticleSystemInterface()
{
    SetParticleSystemInterface(nullptr);
    MORIX_DELETE(s_Interface, kMemParticles);
    s_Interface = nullptr;
}
} // namespace

void RegisterParticleSystemModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &CreateParticleSystemInterface, &RegisterParticleSystemBindings,
                            &DestroyParticleSystemInterface);
}

void RegisterParticleSystemClasses()
{
    RegisterClass_ParticleSystem();
    RegisterClass_ParticleSystemRenderer();
}
} // namespace morix

// One entry for the module's list, so that its classes register in the list's order.
static ::morix::ClassRegistrationEntry s_ParticleSystemClassRegistrationEntry("ParticleSystem", &::morix::RegisterParticleSystemClasses,
                                                                              "ParticleSystem");
