/*
 * Builds the player's module registration table at compile time from the generated list and
 * installs or removes it as the current one.
 */
#include "Player/PlayerModules.h"

// Every module's header, written by the configure step from the modules' rows.
#include "PlayerModuleHeaders.inc"

namespace morix
{
namespace
{
// A row naming X expands to &RegisterXModule, so its header must declare that function.
constexpr ModuleRegistrationFunction kPlayerModules[] = {
#define MORIX_PLAYER_MODULE(name) &Register##name##Module,
#include "PlayerModuleList.inc"
#undef MORIX_PLAYER_MODULE
};
constexpr ModuleRegistrationTable kPlayerModuleTable = {kPlayerModules,
                                                        static_cast<int>(sizeof(kPlayerModules) / sizeof(kPlayerModules[0]))};
} // namespace

const ModuleRegistrationTable& GetPlayerModuleTable() { return kPlayerModuleTable; }

void InstallPlayerModules() { SetModuleRegistrationTable(&kPlayerModuleTable); }

void RemovePlayerModules()
{
    // A table installed by someone else stays.
    if (GetModuleRegistrationTable() == &kPlayerModuleTable)
        SetModuleRegistrationTable(nullptr);
}
} // namespace morix
