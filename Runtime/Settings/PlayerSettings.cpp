#include "Runtime/Settings/PlayerSettings.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
PlayerSettings* s_PlayerSettings = nullptr;
} // namespace

PlayerSettings::PlayerSettings() : m_BundleVersion(kMemString), m_CompanyName(kMemString), m_ProductName(kMemString) {}

PlayerSettings& GetPlayerSettings()
{
    if (s_PlayerSettings == nullptr)
        s_PlayerSettings = MORIX_NEW(PlayerSettings, kMemManager);
    return *s_PlayerSettings;
}

PlayerSettings* GetPlayerSettingsIfPresent() { return s_PlayerSettings; }

void DestroyPlayerSettings()
{
    MORIX_DELETE(s_PlayerSettings, kMemManager);
    s_PlayerSettings = nullptr;
}
} // namespace morix
