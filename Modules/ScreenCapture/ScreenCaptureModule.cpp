#include "Modules/ScreenCapture/ScreenCaptureModule.h"

#include "Runtime/Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/ScreenCapture/ScreenCapture.h"
#include "Modules/ScreenCapture/ScreenCaptureBindings.h"
#include "Modules/ScreenCapture/ScreenCaptureHost.h"

namespace morix
{
namespace
{
constexpr ScreenCaptureModuleInterface kInterface = {&ScreenCapture::IsScreenshotRequested, &ScreenCapture::TakePendingScreenshot};

void SetFrameHook(void (*hook)())
{
    const ScreenCaptureHost* host = GetScreenCaptureHost();
    if (host != nullptr && host->SetFrameHook != nullptr)
        host->SetFrameHook(hook);
}

void StartScreenCaptureModule()
{
    SetScreenCaptureInterface(&kInterface);
    SetFrameHook(&ScreenCapture::FrameHook);
}

void ShutdownScreenCaptureModule()
{
    SetFrameHook(nullptr);
    if (GetScreenCaptureInterface() == &kInterface)
        SetScreenCaptureInterface(nullptr);
    ScreenCapture::WaitForCaptureThread();
}
} // namespace

void RegisterScreenCaptureModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &StartScreenCaptureModule, &RegisterScreenCaptureBindings,
                            &ShutdownScreenCaptureModule);
}
} // namespace morix
