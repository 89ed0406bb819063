/*
 * A user count gates both calls: the settings start before the module that builds on them, and
 * clean-up takes the two down in the opposite order.
 */
#include "Runtime/Assets/AssetsLayer.h"

#include "Foundation/Startup/LayerUsers.h"
#include "Runtime/Assets/AssetsModule.h"
#include "Runtime/Settings/SettingsLayer.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeAssetsLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializeSettingsLayer(argc, argv);
    InitializeAssetsModule();
}

void CleanupAssetsLayer()
{
    if (!s_Users.Release())
        return;
    CleanupAssetsModule();
    CleanupSettingsLayer();
}
} // namespace morix
