/*
 * Owns the process's module callback lists and runs module registration once per lists object. The
 * lists are created on demand and deleted by a clean-up entry, while the registration table is
 * only pointed to through an up-call slot. RunModuleInitializers ties them together: table
 * functions first, then the start-up registry, then the modulesRegistered callbacks.
 */
#include "Foundation/Startup/ModuleCallbackLists.h"

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
namespace
{
ModuleCallbackLists* s_ModuleCallbackLists = nullptr;
constinit UpCallSlot<const ModuleRegistrationTable*> s_RegistrationTable;

void DestroyModuleCallbackLists(void*)
{
    MORIX_DELETE(s_ModuleCallbackLists, kMemManager);
    s_ModuleCallbackLists = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ModuleListsCleanup(nullptr, DestroyModuleCallbackLists, kRuntimeInitializeOrderDefault);
} // namespace

ModuleCallbackLists& GetModuleCallbackLists()
{
    if (s_ModuleCallbackLists == nullptr)
        s_ModuleCallbackLists = MORIX_NEW(ModuleCallbackLists, kMemManager);
    return *s_ModuleCallbackLists;
}

void RegisterModuleCallbacks(ModuleCallbackLists& lists, void (*initialize)(), void (*registerBindings)(), void (*cleanup)())
{
    lists.moduleRegisterBindings.Register(registerBindings);
    lists.moduleInitialize.Register(initialize);
    lists.moduleCleanup.Register(cleanup);
}

void SetModuleRegistrationTable(const ModuleRegistrationTable* table) { s_RegistrationTable.Set(table); }
const ModuleRegistrationTable* GetModuleRegistrationTable() { return s_RegistrationTable.Get(); }

void RegisterAllModules()
{
    const ModuleRegistrationTable* table = s_RegistrationTable.Get();
    // With no table, RunModuleInitializers still completes and sets its flag, so a table installed
    // afterwards is not run for the same lists.
    if (table == nullptr)
        return;
    for (int i = 0; i < table->count; ++i)
        table->functions[i]();
}

void RunModuleInitializers(ModuleCallbackLists& lists)
{
    if (lists.modulesInitialized)
        return;
    RegisterAllModules();
    // Entries that ran earlier are skipped, so this covers the pending ones, including those the
    // module functions have just added.
    ExecuteInitializations();
    lists.modulesRegistered.Invoke(lists);
    lists.modulesInitialized = true;
}
} // namespace morix
