#pragma once
// The module initialisation lists. Each module's registration function registers three
// callbacks, into moduleRegisterBindings, moduleInitialize and moduleCleanup in that
// order (RegisterModuleCallbacks does it). RunModuleInitializers performs the one-time
// module registration: whichever of the engine initialisation, the binding registration
// and the engine clean-up comes first does it, then each fires its own list.
// Main thread only.

#include "Foundation/Callbacks/CallbackList.h"

namespace morix
{
struct ModuleCallbackLists
{
    CallbackList<void()> moduleInitialize;                            // list 0: engine initialisation
    CallbackList<void()> moduleRegisterBindings;                      // list 1: scripting binding registration
    CallbackList<void()> moduleCleanup;                               // list 2: engine clean-up
    CallbackList<void(ModuleCallbackLists& lists)> modulesRegistered; // list 3: once, after registration
    bool modulesInitialized = false;
};

// Created on first use under "Manager"; a start-up registry entry of order 0 frees it at
// clean-up, so a later call creates a fresh one.
ModuleCallbackLists& GetModuleCallbackLists();

// Registers one module's three callbacks in the fixed order: bindings, initialise, clean-up.
void RegisterModuleCallbacks(ModuleCallbackLists& lists, void (*initialize)(), void (*registerBindings)(), void (*cleanup)());

// The player's fixed list of module registration functions, called once each by
// RegisterAllModules in table order. The player installs it at start-up and removes it at
// shutdown (see Foundation/Callbacks/UpCallSlot.h); without it no module registers.
using ModuleRegistrationFunction = void (*)();
struct ModuleRegistrationTable
{
    const ModuleRegistrationFunction* functions;
    int count;
};
// The table must stay valid until it is replaced; null removes it.
void SetModuleRegistrationTable(const ModuleRegistrationTable* table);
const ModuleRegistrationTable* GetModuleRegistrationTable();
void RegisterAllModules();

void RunModuleInitializers(ModuleCallbackLists& lists);
} // namespace morix
