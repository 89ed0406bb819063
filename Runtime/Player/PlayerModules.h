#pragma once
// The player's fixed list of module registration functions (ModuleRegistrationTable), which
// RunModuleInitializers calls once each, in list order. The player layer installs it at its
// start-up and removes it at its clean-up. Only the modules this build has are listed.
//
// Main thread.

#include "Runtime/Foundation/Startup/ModuleCallbackLists.h"

namespace morix
{
const ModuleRegistrationTable& GetPlayerModuleRegistrationTable();
} // namespace morix
