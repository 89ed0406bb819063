#pragma once
// The player settings: the project's settings that the player itself reads. Today they hold
// what the application identity answers (the bundle version), the company and product names
// the per-game folders are named after (the product also titles the window) and what the
// window layer reads (the resizable-window and input-system switches, the aspect ratios the
// resolution list offers); the settings load with the global managers
// and fill them.
//
// Main thread writes (loading); any thread may read once loaded.

#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
// The five "m_SupportedAspectRatios" switches.
struct AspectRatios
{
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;
    bool others = true;
};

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

    // Whether a width x height resolution's ratio is offered: within 0.05 of 4:3, 5:4, 16:10
    // or 16:9 it follows that ratio's switch (a ratio near two named ones is offered when
    // either switch is on), any other ratio (or a 0 side) the "Others" switch.
    bool IsAspectRatioEnabled(int width, int height) const;

    bool resizableWindow = false; // "resizableWindow"
    bool enableNativePlatformBackendsForNewInputSystem = false;
    bool disableOldInputManagerSupport = false;
    AspectRatios m_SupportedAspectRatios;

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
