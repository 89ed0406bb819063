/*
 * Plugs screen capture into the player through three callbacks handed to the module lists. The
 * start callback publishes the interface and then the frame hook, and the shutdown callback takes
 * them back in the opposite order.
 */
#include "Modules/ScreenCapture/ScreenCaptureModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/ScreenCapture/ScreenCapture.h"
#include "Modules/ScreenCapture/ScreenCaptureBindings.h"

namespace morix
{
namespace
{
constexpr ScreenCaptureModuleInterface kInterface = {&ScreenCapture::IsScreenshotRequested, &ScreenCapture::TakePendingScreenshot};

// The module's frame position, after the frame has rendered.
void SetFrameHook(PlayerLoopCallback hook)
{
    // The slots, or this one entry, may not be installed; the hook is then dropped without a
    // message.
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
        frame->SetFrameCallback(kPlayerLoopScreenCaptureUpdate, hook);
}

void StartScreenCaptureModule()
{
    SetScreenCaptureInterface(&kInterface);
    SetFrameHook(&ScreenCapture::FrameHook);
}

void ShutdownScreenCaptureModule()
{
    SetFrameHook(nullptr);
    // An interface that another owner has installed since is left in place.
    if (GetScreenCaptureInterface() == &kInterface)
        SetScreenCaptureInterface(nullptr);
    // Last, when the hook can start no further capture.
    ScreenCapture::WaitForCaptureThread();
}
} // namespace

void RegisterScreenCaptureModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &StartScreenCaptureModule, &RegisterScreenCaptureBindings,
                            &ShutdownScreenCaptureModule);
}
} // namespace morix
