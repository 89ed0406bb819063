#include "Runtime/Platform/Linux/PlatformLayer.h"

#include "Runtime/Foundation/Startup/LayerUsers.h"
#include "Runtime/Settings/SettingsLayer.h"
#include "Runtime/UserInput/UserInputLayer.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializePlatformLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializeUserInputLayer(argc, argv);
    InitializeSettingsLayer(argc, argv);
}

void CleanupPlatformLayer()
{
    if (!s_Users.Release())
        return;
    CleanupSettingsLayer();
    CleanupUserInputLayer();
}
} // namespace morix
