#include "Runtime/Settings/PlayerSettings.h"

#include <cmath>

#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
PlayerSettings* s_PlayerSettings = nullptr;
} // namespace

PlayerSettings::PlayerSettings() : m_BundleVersion(kMemString), m_CompanyName(kMemString), m_ProductName(kMemString) {}

bool PlayerSettings::IsAspectRatioEnabled(int width, int height) const
{
    if (width == 0 || height == 0)
        return m_SupportedAspectRatios.others;
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    struct NamedRatio
    {
        float value;
        bool enabled;
    };
    const NamedRatio firstThree[] = {{4.0f / 3.0f, m_SupportedAspectRatios.ratio4x3},
                                     {5.0f / 4.0f, m_SupportedAspectRatios.ratio5x4},
                                     {16.0f / 10.0f, m_SupportedAspectRatios.ratio16x10}};
    bool namedMatched = false;
    for (const NamedRatio& named : firstThree)
    {
        if (std::fabs(ratio - named.value) < 0.05f)
        {
            if (named.enabled)
                return true;
            namedMatched = true;
        }
    }
    if (std::fabs(ratio - 16.0f / 9.0f) < 0.05f)
        return m_SupportedAspectRatios.ratio16x9;
    return namedMatched ? false : m_SupportedAspectRatios.others;
}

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
