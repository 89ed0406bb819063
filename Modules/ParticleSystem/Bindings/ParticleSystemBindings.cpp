/*
 * Builds the table that ties managed method names to native functions and hands it to the runtime.
 * One row list is included three times under different macros, giving parallel arrays of names,
 * functions and module rows that share an index. Rows without a function of their own are looked
 * up by name in the modules' call lists, once, when the function table is first asked for.
 * Registration then walks names and functions together and skips rows that found nothing. A
 * separate lazily made record holds the managed classes and follows the script domain's life.
 */
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemCalls.h"

namespace morix
{
namespace
{
// First expansion: the managed names. Class and module must be string literals because they are
// joined at compile time, while the member is turned into text here. A class row of
// "ParticleSystem" and Play becomes "MorixEngine.ParticleSystem::Play".
#define MORIX_PARTICLE_MODULE_NAME(module, member, declaration) "MorixEngine.ParticleSystem/" module "::" #member,
#define MORIX_PARTICLE_MODULE_CALL(module, member, function, declaration) "MorixEngine.ParticleSystem/" module "::" #member,
#define MORIX_PARTICLE_CALL(klass, member, function, declaration) "MorixEngine." klass "::" #member,
const char* const kParticleSystemNames[] = {
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.inc"
    nullptr};
#undef MORIX_PARTICLE_MODULE_NAME
#undef MORIX_PARTICLE_MODULE_CALL
#undef MORIX_PARTICLE_CALL
// The module rows' functions come from the modules' call lists (found by name); the others are
// named here.
#define MORIX_PARTICLE_MODULE_NAME(module, member, declaration) nullptr,
// Module rows that name their function are bound directly and never reach the lookup by name.
#define MORIX_PARTICLE_MODULE_CALL(module, member, function, declaration) reinterpret_cast<const void*>(&function),
#define MORIX_PARTICLE_CALL(klass, member, function, declaration) reinterpret_cast<const void*>(&function),
// Holds null for the rows to be looked up. Each row kind must still produce one entry, or later
// functions would shift onto the wrong names.
const void* const kParticleSystemFunctions[] = {
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.inc"
    nullptr};
#undef MORIX_PARTICLE_MODULE_NAME
#undef MORIX_PARTICLE_MODULE_CALL
#undef MORIX_PARTICLE_CALL
// Third expansion: only rows without a function keep their module and member. The other kinds
// yield a null pair, which holds their place in the index.
#define MORIX_PARTICLE_MODULE_NAME(module, member, declaration) {module, #member},
#define MORIX_PARTICLE_MODULE_CALL(module, member, function, declaration) {nullptr, nullptr},
#define MORIX_PARTICLE_CALL(klass, member, function, declaration) {nullptr, nullptr},
// The key for a lookup by name; both pointers are null when the row already names its function.
struct ModuleRow
{
    const char* module;
    const char* member;
};
const ModuleRow kParticleModuleRows[] = {
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.inc"
    {nullptr, nullptr}};
#undef MORIX_PARTICLE_MODULE_NAME
#undef MORIX_PARTICLE_MODULE_CALL
#undef MORIX_PARTICLE_CALL

// Finds the list with the row's module name, then the entry with its member name. Null means that
// no list offers the call, and registration leaves such a row out.
const void* FindModuleCall(const ModuleRow& row)
{
    // Null-pair rows must leave here, since strcmp cannot take a null pointer.
    if (row.module == nullptr)
        return nullptr;
    // A module's list takes part only if its getter is named here; without it, the module's rows
    // that rely on lookup would stay null.
    for (const ParticleModuleCallList* list :
         {&GetMainModuleCalls(), &GetEmissionModuleCalls(), &GetShapeModuleCalls(), &GetLightsModuleCalls(), &GetVelocityModuleCalls(),
          &GetLimitVelocityModuleCalls(), &GetInheritVelocityModuleCalls(), &GetForceModuleCalls(), &GetExternalForcesModuleCalls(),
          &GetNoiseModuleCalls(), &GetRotationModuleCalls(), &GetRotationBySpeedModuleCalls(), &GetCollisionModuleCalls(),
          &GetTriggerModuleCalls(), &GetColorOverLifetimeModuleCalls(), &GetColorBySpeedModuleCalls(), &GetSizeOverLifetimeModuleCalls(),
          &GetSizeBySpeedModuleCalls(), &GetTextureSheetModuleCalls(), &GetCustomDataModuleCalls(), &GetSubEmittersModuleCalls(),
          &GetTrailModuleCalls()})
    {
        if (std::strcmp(list->module, row.module) != 0)
            continue;
        for (size_t i = 0; i < list->count; ++i)
            if (std::strcmp(list->calls[i].member, row.member) == 0)
                return list->calls[i].function;
    }
    return nullptr;
}

// The extra entry is the closing null, so 647 names make an array of 648. Adding or removing a row
// means changing the constant too.
static_assert(sizeof(kParticleSystemNames) / sizeof(kParticleSystemNames[0]) == kParticleSystemBindingCount + 1,
              "the particle module's internal calls");
static_assert(sizeof(kParticleSystemNames) / sizeof(kParticleSystemNames[0]) ==
                  sizeof(kParticleSystemFunctions) / sizeof(kParticleSystemFunctions[0]),
              "one function slot for each name");

// Owned by this file: null before first use and again once the domain callback has released it.
ParticleScriptClasses* s_Classes = nullptr;

// Only builds a record; the caller stores it and must already have released the previous one.
ParticleScriptClasses* NewParticleScriptClasses()
{
    ParticleScriptClasses* classes = MORIX_NEW(ParticleScriptClasses, kMemScriptManager);
    classes->collisionEvent = FindManagedClassByPath(kParticleSystemModuleAssembly, "MorixEngine", "ParticleCollisionEvent");
    // The slash marks a nested class: Particle is declared inside ParticleSystem.
    classes->particle = FindManagedClassByPath(kParticleSystemModuleAssembly, "MorixEngine", "ParticleSystem/Particle");
    classes->vertexStream = FindManagedClassByPath(kParticleSystemModuleAssembly, "MorixEngine", "ParticleSystemVertexStream");
    return classes;
}

void ReleaseParticleScriptClasses()
{
    MORIX_DELETE(s_Classes, kMemScriptManager);
    // Cleared so that the next request sees there is no record and does not use freed memory.
    s_Classes = nullptr;
}

// Class pointers belong to the domain that was loaded when they were found, so the whole record is
// rebuilt and not patched.
void ReloadParticleScriptClasses()
{
    ReleaseParticleScriptClasses();
    s_Classes = NewParticleScriptClasses();
}
} // namespace

void RegisterParticleSystemScriptingCalls()
{
    const void* const* functions = GetParticleSystemBindingFunctions();
    // The null name ends the walk. Unbound rows are skipped, so the runtime is never given a null
    // function.
    for (size_t i = 0; kParticleSystemNames[i] != nullptr; ++i)
        if (functions[i] != nullptr)
            RegisterInternalCall(kParticleSystemNames[i], functions[i]);
}

const char* const* GetParticleSystemBindingNames(size_t& count)
{
    // The count leaves out the closing null entry.
    count = kParticleSystemBindingCount;
    return kParticleSystemNames;
}

const void* const* GetParticleSystemBindingFunctions()
{
    // Zero-initialised and one entry longer than the table, so the last entry stays null as a
    // terminator.
    static const void* functions[kParticleSystemBindingCount + 1] = {};
    static bool filled = false;
    if (!filled)
    {
        // A function named in the row wins; the string search runs only for rows without one. The
        // result is kept, so later calls return the same array without searching.
        for (size_t i = 0; i < kParticleSystemBindingCount; ++i)
            functions[i] = kParticleSystemFunctions[i] != nullptr ? kParticleSystemFunctions[i] : FindModuleCall(kParticleModuleRows[i]);
        filled = true;
    }
    return functions;
}

const ParticleScriptClasses& GetParticleScriptClasses()
{
    if (s_Classes == nullptr)
    {
        s_Classes = NewParticleScriptClasses();
        // Registered along with the first record, so a program that never asks for the classes has
        // no callbacks to run. The reference returned below is valid only until the domain is
        // released or reloaded, so callers should fetch it again and not store it.
        RegisterDomainCallbacks(&ReloadParticleScriptClasses, &ReleaseParticleScriptClasses);
    }
    return *s_Classes;
}
} // namespace morix
