#include "Modules/UI/UIModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Modules/UI/Bindings/UIBindings.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasGroup.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Modules/UI/Rendering/CanvasRendering.h"

namespace morix
{
namespace
{
constexpr PlayerLoopPosition kRectPositions[] = {kPlayerLoopCanvasFramePass, kPlayerLoopCanvasFramePassLate};

// The canvas manager comes with the Canvas class; the module writes the root canvases' fitting
// into the two frame positions around the fixed-step loop.
void UIModuleInitialize()
{
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
        for (PlayerLoopPosition position : kRectPositions)
            frame->SetFrameCallback(position, &UpdateRootCanvasRects);
}

// Only the positions that still hold the module's callback are cleared.
void UIModuleCleanup()
{
    RemoveCanvasDrawingHooks();
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    if (frame == nullptr || frame->SetFrameCallback == nullptr || frame->GetFrameCallback == nullptr)
        return;
    for (PlayerLoopPosition position : kRectPositions)
        if (frame->GetFrameCallback(position) == &UpdateRootCanvasRects)
            frame->SetFrameCallback(position, nullptr);
}
} // namespace

// The canvas drawing's record goes in first: the Canvas class's set-up installs it with the manager.
void RegisterUIClasses()
{
    InstallCanvasDrawingHooks();
    RegisterClass_CanvasRenderer();
    RegisterClass_CanvasGroup();
    RegisterClass_Canvas();
}

void RegisterUIModule() { RegisterModuleCallbacks(GetModuleCallbackLists(), &UIModuleInitialize, &RegisterUIModuleBindings, &UIModuleCleanup); }
} // namespace morix

// One entry for the module's list, so that its classes register in the module's order.
static ::morix::ClassRegistrationEntry s_UIClassRegistrationEntry("Canvas", &::morix::RegisterUIClasses, "UI");
