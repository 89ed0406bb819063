/*
 * Holds the window layer's single input state and passes the gathered pointer and wheel movement
 * to the InputManager. InitializeInputBackends chooses the input paths from the player settings,
 * and the reset and the hand-over check the legacy flag before they touch the manager. Native
 * events go through a replaceable record, with the layer's own devices as the fallback.
 */
#include "Runtime/Platform/Linux/WindowInputState.h"

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/LogOutput.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Platform/Linux/GameControllerInputSource.h"
#include "Runtime/Platform/Linux/NativeKeyboardMouse.h"
#include "Runtime/UserInput/InputManager.h"

namespace morix
{
namespace
{
WindowInputState s_State;
constinit UpCallSlot<const NativeInputForwarding*> s_NativeForwarding;
// The window layer's own devices: the keyboard and mouse and the game controllers.
const NativeInputForwarding s_LayerForwarding = {&RegisterNativeMouse, &RegisterNativeKeyboard, &TranslateNativeInputEvent,
                                                 &ForwardGameControllerEvent, &ReleaseControllerDevices};
} // namespace

WindowInputState& GetWindowInputState() { return s_State; }

void SetNativeInputForwarding(const NativeInputForwarding* forwarding) { s_NativeForwarding.Set(forwarding); }
const NativeInputForwarding* GetNativeInputForwarding()
{
    const NativeInputForwarding* standIn = s_NativeForwarding.Get();
    return standIn != nullptr ? standIn : &s_LayerForwarding;
}

void InitializeInputBackends()
{
    // Without settings both branches are skipped, so the flags keep their values, by default
    // legacy on and native off.
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    if (settings != nullptr && settings->enableNativePlatformBackendsForNewInputSystem)
    {
        // Set before the announcements, so the registration functions already find native input
        // on.
        s_State.nativeInputEnabled = true;
        const NativeInputForwarding* forwarding = GetNativeInputForwarding();
        if (forwarding != nullptr && forwarding->RegisterNativeMouse != nullptr)
            forwarding->RegisterNativeMouse();
        if (forwarding != nullptr && forwarding->RegisterNativeKeyboard != nullptr)
            forwarding->RegisterNativeKeyboard();
    }
    // Independent of the switch above: both paths can be on, or neither.
    if (settings != nullptr && settings->disableOldInputManagerSupport)
    {
        LogPrintf("Disable old input system\n");
        s_State.legacyInputEnabled = false;
        return;
    }
    s_State.eventPointerPosition = Vector2f();
    s_State.managerPointerPosition = Vector2f();
    s_State.pointerDelta = Vector2f();
    s_State.scrollDelta = Vector2f();
    s_State.lastEventPosition = Vector2f();
}

void ResetInputState()
{
    // Cleared ahead of the legacy check, so gathered movement is dropped even when that path is
    // off.
    s_State.pointerDelta = Vector2f();
    s_State.scrollDelta = Vector2f();
    if (!s_State.legacyInputEnabled)
        return;
    if (InputManager* input = InputManagerInstanceUnchecked())
        input->ClearInput();
}

void HandOverPointerDeltas()
{
    if (!s_State.legacyInputEnabled)
        return;
    InputManager* input = InputManagerInstanceUnchecked();
    // Returning here keeps the accumulators, so their movement goes out with the first hand-over
    // that finds a manager, unless a reset comes first.
    if (input == nullptr)
        return;
    input->SetMouseDelta(s_State.pointerDelta);
    input->SetScrollDelta(s_State.scrollDelta);
    // Zeroed only after being passed on; left as they were, the same movement would count again in
    // the next pass. The position is absolute and stays.
    s_State.pointerDelta = Vector2f();
    s_State.scrollDelta = Vector2f();
    input->SetMousePosition(s_State.managerPointerPosition);
}
} // namespace morix
