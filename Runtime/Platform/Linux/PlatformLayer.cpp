/*
 * Starts and stops the platform layer on behalf of several users, with s_Users deciding which
 * calls do the work. Start-up brings up the layers below and then hands them two function records;
 * clean-up takes the records back before it releases those layers in reverse order.
 */
#include "Runtime/Platform/Linux/PlatformLayer.h"

#include "Foundation/Startup/LayerUsers.h"
#include "Runtime/Settings/PlayerDisplayServices.h"
#include "Runtime/Settings/SettingsLayer.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/GfxDeviceLayer.h"
#include "Runtime/Platform/Linux/CursorManager.h"
#include "Runtime/Platform/Linux/WindowEventPump.h"
#include "Runtime/UserInput/NamedJoystickRegistry.h"
#include "Runtime/UserInput/UserInputLayer.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;

// The layers below keep the address of this record, so it has static storage.
const WindowJoystickNamesHooks s_JoystickNames = {&GetJoystickNames};
// The player settings' default cursor and device query reach this layer's cursor manager and
// the graphics device through this record.
const PlayerDisplayServices s_DisplayServices = {&HasMainGfxDevice, &SetDefaultCursor};
} // namespace

void InitializePlatformLayer(int argc, const char* const* argv)
{
    // When Acquire answers false the layers and records are left as they are.
    if (!s_Users.Acquire())
        return;
    InitializeUserInputLayer(argc, argv);
    InitializeSettingsLayer(argc, argv);
    InitializeGfxDeviceLayer(argc, argv);
    SetWindowJoystickNamesHooks(&s_JoystickNames);
    SetPlayerDisplayServices(&s_DisplayServices);
}

void CleanupPlatformLayer()
{
    if (!s_Users.Release())
        return;
    // A record is withdrawn only while it is still this layer's own; one that somebody else has
    // installed since stays in place.
    if (GetWindowJoystickNamesHooks() == &s_JoystickNames)
        SetWindowJoystickNamesHooks(nullptr);
    if (GetPlayerDisplayServices() == &s_DisplayServices)
        SetPlayerDisplayServices(nullptr);
    CleanupGfxDeviceLayer();
    CleanupSettingsLayer();
    CleanupUserInputLayer();
}
} // namespace morix
