// The settings layer's start-up entry: it tells the log output whether the project settings
// exist, so that the standard output becomes the log target once they do. The entry has no
// header; nothing calls into this file, which programs keep by linking the engine libraries
// whole.
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace morix
{
namespace
{
bool PlayerSettingsPresent() { return GetPlayerSettingsIfPresent() != nullptr; }

void InitializeSettingsModule(void*) { SetPlayerSettingsPresentQuery(&PlayerSettingsPresent); }

void CleanupSettingsModule(void*)
{
    if (GetPlayerSettingsPresentQuery() == &PlayerSettingsPresent)
        SetPlayerSettingsPresentQuery(nullptr);
}

RegisterRuntimeInitializeAndCleanup s_SettingsModuleEntry(InitializeSettingsModule, CleanupSettingsModule, kRuntimeInitializeOrderDefault);
} // namespace
} // namespace morix
