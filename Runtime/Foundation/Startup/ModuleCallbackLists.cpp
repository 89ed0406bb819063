/*
 * Holds the lists of module callbacks and drives module start-up. RegisterAllModules runs the
 * functions of the table set beforehand, and RunModuleInitializers follows it with
 * ExecuteInitializations and the modulesRegistered callbacks. The lists are made on first request
 * and deleted by the clean-up entry registered here.
 */
#include "Runtime/Foundation/Startup/ModuleCallbackLists.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
namespace
{
ModuleCallbackLists* s_ModuleCallbackLists = nullptr;
ModuleRegistrationTable s_RegistrationTable = {nullptr, 0};

void DestroyModuleCallbackLists(void*)
{
    MORIX_DELETE(s_ModuleCallbackLists, kMemManager);
    // Null again, so that a later GetModuleCallbackLists builds fresh lists instead of answering
    // the deleted ones.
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

void SetModuleRegistrationTable(const ModuleRegistrationTable& table)
{
    // Copies the pointer and the count, not the array of functions, which must therefore still
    // exist when RegisterAllModules runs.
    s_RegistrationTable = table;
}

void RegisterAllModules()
{
    for (int i = 0; i < s_RegistrationTable.count; ++i)
        s_RegistrationTable.functions[i]();
}

void RunModuleInitializers(ModuleCallbackLists& lists)
{
    if (lists.modulesInitialized)
        return;
    RegisterAllModules();
    ExecuteInitializations();
    lists.modulesRegistered.Invoke(lists);
    // Set last; later calls with the same lists return at the top.
    lists.modulesInitialized = true;
}
} // namespace morix
