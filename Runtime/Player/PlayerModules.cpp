#include "Runtime/Player/PlayerModules.h"

#include "Runtime/Player/InputModule.h"

namespace morix
{
namespace
{
constexpr ModuleRegistrationFunction kPlayerModules[] = {
    &RegisterInputModule,
};
constexpr ModuleRegistrationTable kPlayerModuleTable = {kPlayerModules,
                                                        static_cast<int>(sizeof(kPlayerModules) / sizeof(kPlayerModules[0]))};
} // namespace

const ModuleRegistrationTable& GetPlayerModuleRegistrationTable() { return kPlayerModuleTable; }
} // namespace morix
