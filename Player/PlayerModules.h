#pragma once
// The player's fixed list of module registration functions (written from each module's
// morix_player_module row, cmake/MorixModules.cmake), installed as
// the module registration table (ModuleCallbackLists.h) by the player layer's start-up and
// removed by its clean-up. Main thread.

#include "Foundation/Startup/ModuleCallbackLists.h"

namespace morix
{
const ModuleRegistrationTable& GetPlayerModuleTable();
void InstallPlayerModules();
void RemovePlayerModules();
} // namespace morix
