#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemCalls.h"

namespace morix
{
namespace
{
#define MORIX_PARTICLE_MODULE_NAME(module, member) "MorixEngine.ParticleSystem/" module "::" #member,
#define MORIX_PARTICLE_MODULE_CALL(module, member, function) "MorixEngine.ParticleSystem/" module "::" #member,
#define MORIX_PARTICLE_CALL(klass, member, function) "MorixEngine." klass "::" #member,
const char* const kParticleSystemNames[] = {
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.inc"
    nullptr};
#undef MORIX_PARTICLE_MODULE_NAME
#undef MORIX_PARTICLE_MODULE_CALL
#undef MORIX_PARTICLE_CALL
#define MORIX_PARTICLE_MODULE_NAME(module, member) nullptr,
#define MORIX_PARTICLE_MODULE_CALL(module, member, function) reinterpret_cast<const void*>(&function),
#define MORIX_PARTICLE_CALL(klass, member, function) reinterpret_cast<const void*>(&function),
const void* const kParticleSystemFunctions[] = {
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.inc"
    nullptr};
#undef MORIX_PARTICLE_MODULE_NAME
#undef MORIX_PARTICLE_MODULE_CALL
#undef MORIX_PARTICLE_CALL
static_assert(sizeof(kParticleSystemNames) / sizeof(kParticleSystemNames[0]) == kParticleSystemBindingCount + 1,
              "the particle module's internal calls");
static_assert(sizeof(kParticleSystemNames) / sizeof(kParticleSystemNames[0]) ==
                  sizeof(kParticleSystemFunctions) / sizeof(kParticleSystemFunctions[0]),
              "one function slot for each name");

ParticleScriptClasses* s_Classes = nullptr;

ParticleScriptClasses* NewParticleScriptClasses()
{
    ParticleScriptClasses* classes = MORIX_NEW(ParticleScriptClasses, kMemScriptManager);
    classes->collisionEvent = FindManagedClassByPath(kParticleSystemModuleAssembly, "MorixEngine", "ParticleCollisionEvent");
    classes->particle = FindManagedClassByPath(kParticleSystemModuleAssembly, "MorixEngine", "ParticleSystem/Particle");
    classes->vertexStream = FindManagedClassByPath(kParticleSystemModuleAssembly, "MorixEngine", "ParticleSystemVertexStream");
    return classes;
}

void ReleaseParticleScriptClasses()
{
    MORIX_DELETE(s_Classes, kMemScriptManager);
    s_Classes = nullptr;
}

void ReloadParticleScriptClasses()
{
    ReleaseParticleScriptClasses();
    s_Classes = NewParticleScriptClasses();
}
} // namespace

void RegisterParticleSystemScriptingCalls()
{
    for (size_t i = 0; kParticleSystemNames[i] != nullptr; ++i)
        if (kParticleSystemFunctions[i] != nullptr)
            RegisterInternalCall(kParticleSystemNames[i], kParticleSystemFunctions[i]);
}

const char* const* GetParticleSystemBindingNames(size_t& count)
{
    count = kParticleSystemBindingCount;
    return kParticleSystemNames;
}

const void* const* GetParticleSystemBindingFunctions() { return kParticleSystemFunctions; }

const ParticleScriptClasses& GetParticleScriptClasses()
{
    if (s_Classes == nullptr)
    {
        s_Classes = NewParticleScriptClasses();
        RegisterDomainCallbacks(&ReloadParticleScriptClasses, &ReleaseParticleScriptClasses);
    }
    return *s_Classes;
}
} // namespace morix
