// The settings layer's start-up entry: it tells the log output whether the project settings
// exist, so that the standard output becomes the log target once they do, hands the per-game
// folders the company and product names, and has the quality settings push their texture and
// LOD settings again after every scene load. The entry has no header; nothing calls into this
// file, which programs keep by linking the engine libraries whole.
#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"

namespace morix
{
namespace
{
bool PlayerSettingsPresent() { return GetPlayerSettingsIfPresent() != nullptr; }

const LogOutputHooks s_LogOutputHooks = {&PlayerSettingsPresent};

// Empty while the settings do not exist, as their defaults are.
String PlayerCompanyName()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr ? settings->GetCompanyName() : String();
}

String PlayerProductName()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr ? settings->GetProductName() : String();
}

const CompanyProductNames s_CompanyProductNames = {&PlayerCompanyName, &PlayerProductName, &PlayerSettingsPresent};

void ReapplyQualityAfterSceneLoad()
{
    if (QualitySettings* settings = GetQualitySettingsPtr())
        settings->ApplyLevelChange(-1, false);
}

void InitializeSettingsModule(void*)
{
    SetLogOutputHooks(&s_LogOutputHooks);
    SetCompanyProductNames(&s_CompanyProductNames);
    GetEngineCallbacks().sceneIntegrated.RegisterUnique(&ReapplyQualityAfterSceneLoad);
}

void CleanupSettingsModule(void*)
{
    GetEngineCallbacks().sceneIntegrated.Unregister(&ReapplyQualityAfterSceneLoad);
    if (GetCompanyProductNames() == &s_CompanyProductNames)
        SetCompanyProductNames(nullptr);
    if (GetLogOutputHooks() == &s_LogOutputHooks)
        SetLogOutputHooks(nullptr);
}

RegisterRuntimeInitializeAndCleanup s_SettingsModuleEntry(InitializeSettingsModule, CleanupSettingsModule, kRuntimeInitializeOrderDefault);
} // namespace
} // namespace morix
