/*
 * Keeps one table of managed classes behind a file-static pointer that is null while no table is
 * built. The getters return that pointer or trigger a build, and the first build through them
 * hands the free and rebuild functions to the scripting domain's callbacks.
 */
#include "Modules/Animation/Records/AnimationModuleClassTable.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/MonoManager.h"

namespace morix
{
const char* const kAnimationModuleAssembly = "MorixEngine.AnimationModule.dll";

namespace
{
AnimationModuleClassTable* s_Table = nullptr;
bool s_DomainCallbacksRegistered = false;

void OnDomainCreated()
{
    if (GetMonoManagerInstance() != nullptr)
        BuildAnimationModuleClassTable();
}
} // namespace

void BuildAnimationModuleClassTable()
{
    FreeAnimationModuleClassTable();
    AnimationModuleClassTable* table = MORIX_NEW(AnimationModuleClassTable, kMemScriptManager);
    // A slot that no line of the .inc file names stays null.
    for (MonoClass*& klass : table->classes)
        klass = nullptr;
// The lookup word in an .inc line is pasted onto this prefix, which picks the function that
// searches for that class.
#define MORIX_ANIMATION_LOOKUP_Required FindManagedClassOrLog
#define MORIX_ANIMATION_LOOKUP_Optional FindManagedClassByPath
#define MORIX_ANIMATION_MANAGED_CLASS(slot, nameSpace, name, lookup)                                                                       \
    table->classes[slot] = MORIX_ANIMATION_LOOKUP_##lookup(kAnimationModuleAssembly, nameSpace, #name);
#include "Modules/Animation/Records/AnimationModuleClassTable.inc"
#undef MORIX_ANIMATION_MANAGED_CLASS
#undef MORIX_ANIMATION_LOOKUP_Optional
#undef MORIX_ANIMATION_LOOKUP_Required
    s_Table = table;
}

void FreeAnimationModuleClassTable()
{
    MORIX_DELETE(s_Table, kMemScriptManager);
    s_Table = nullptr;
}

const AnimationModuleClassTable* GetAnimationModuleClassTable()
{
    if (s_Table != nullptr)
        return s_Table;
    if (GetMonoManagerInstance() == nullptr)
        return nullptr;
    BuildAnimationModuleClassTable();
    // The callbacks outlive the table they rebuild, so they are registered once and not at each
    // build.
    if (!s_DomainCallbacksRegistered)
    {
        RegisterDomainCallbacks(&OnDomainCreated, &FreeAnimationModuleClassTable);
        s_DomainCallbacksRegistered = true;
    }
    return s_Table;
}

const AnimationModuleClassTable* GetAnimationModuleClassTableIfLoaded()
{
    if (s_Table != nullptr)
        return s_Table;
    // One class stands for the whole assembly here, searched with the lookup that logs nothing.
    if (GetMonoManagerInstance() == nullptr ||
        FindManagedClassByPath(kAnimationModuleAssembly, "MorixEngine", "StateMachineBehaviour") == nullptr)
        return nullptr;
    return GetAnimationModuleClassTable();
}
} // namespace morix
