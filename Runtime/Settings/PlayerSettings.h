#pragma once
// The player settings: the project's settings that the player itself reads. Today they hold
// what the application identity answers (the bundle version) and the company and product
// names the per-game folders are named after; the settings load with the global managers
// and fill them.
//
// Main thread writes (loading); any thread may read once loaded.

#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
class PlayerSettings
{
public:
    PlayerSettings();

    const String& GetBundleVersion() const { return m_BundleVersion; }
    void SetBundleVersion(const String& version) { m_BundleVersion = version; }
    const String& GetCompanyName() const { return m_CompanyName; }
    void SetCompanyName(const String& name) { m_CompanyName = name; }
    const String& GetProductName() const { return m_ProductName; }
    void SetProductName(const String& name) { m_ProductName = name; }

private:
    String m_BundleVersion; // "bundleVersion"
    String m_CompanyName;   // "companyName"
    String m_ProductName;   // "productName"
};

// The settings; made on first use.
PlayerSettings& GetPlayerSettings();
// Null until the settings exist.
PlayerSettings* GetPlayerSettingsIfPresent();
// Frees the settings (shutdown, tests).
void DestroyPlayerSettings();
} // namespace morix
