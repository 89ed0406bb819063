#include "Runtime/Platform/Linux/PlatformLayer.h"

#include "Runtime/Foundation/Startup/LayerUsers.h"
#include "Runtime/Settings/SettingsLayer.h"
#include "Runtime/Platform/Linux/WindowEventPump.h"
#include "Runtime/UserInput/NamedJoystickRegistry.h"
#include "Runtime/UserInput/UserInputLayer.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;

const WindowJoystickNamesHooks s_JoystickNames = {&GetJoystickNames};
} // namespace

void InitializePlatformLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializeUserInputLayer(argc, argv);
    InitializeSettingsLayer(argc, argv);
    SetWindowJoystickNamesHooks(&s_JoystickNames);
}

void CleanupPlatformLayer()
{
    if (!s_Users.Release())
        return;
    if (GetWindowJoystickNamesHooks() == &s_JoystickNames)
        SetWindowJoystickNamesHooks(nullptr);
    CleanupSettingsLayer();
    CleanupUserInputLayer();
}
} // namespace morix
