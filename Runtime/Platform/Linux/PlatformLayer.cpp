#include "Runtime/Platform/Linux/PlatformLayer.h"

#include "Runtime/Foundation/Startup/LayerUsers.h"
#include "Runtime/Settings/PlayerDisplayServices.h"
#include "Runtime/Settings/SettingsLayer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceLayer.h"
#include "Runtime/Platform/Linux/CursorManager.h"
#include "Runtime/Platform/Linux/GameControllerInputSource.h"
#include "Runtime/Platform/Linux/NativeKeyboardMouse.h"
#include "Runtime/Platform/Linux/WindowEventPump.h"
#include "Runtime/Platform/Linux/WindowInputState.h"
#include "Runtime/UserInput/NamedJoystickRegistry.h"
#include "Runtime/UserInput/UserInputLayer.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;

const WindowJoystickNamesHooks s_JoystickNames = {&GetJoystickNames};
// The player settings' default cursor and device query reach this layer's cursor manager and
// the graphics device through this record.
const PlayerDisplayServices s_DisplayServices = {&HasMainGfxDevice, &SetDefaultCursor};
// The native input system's devices: the keyboard and mouse and the game controllers.
const NativeInputForwarding s_NativeInputForwarding = {&RegisterNativeMouse, &RegisterNativeKeyboard, &TranslateNativeInputEvent,
                                                       &ForwardGameControllerEvent, &ReleaseControllerDevices};
} // namespace

void InitializePlatformLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializeUserInputLayer(argc, argv);
    InitializeSettingsLayer(argc, argv);
    InitializeGfxDeviceLayer(argc, argv);
    SetWindowJoystickNamesHooks(&s_JoystickNames);
    SetPlayerDisplayServices(&s_DisplayServices);
    SetNativeInputForwarding(&s_NativeInputForwarding);
}

void CleanupPlatformLayer()
{
    if (!s_Users.Release())
        return;
    if (GetWindowJoystickNamesHooks() == &s_JoystickNames)
        SetWindowJoystickNamesHooks(nullptr);
    if (GetPlayerDisplayServices() == &s_DisplayServices)
        SetPlayerDisplayServices(nullptr);
    if (GetNativeInputForwarding() == &s_NativeInputForwarding)
        SetNativeInputForwarding(nullptr);
    CleanupGfxDeviceLayer();
    CleanupSettingsLayer();
    CleanupUserInputLayer();
}
} // namespace morix
