#include "Modules/UI/UIModule.h"

#include "Runtime/Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasGroup.h"
#include "Modules/UI/Renderer/CanvasRenderer.h"

namespace morix
{
namespace
{
// The canvas manager comes with the Canvas class; the module has no other state to start or end.
void UIModuleInitialize() {}
void UIModuleCleanup() {}
void RegisterUIModuleBindings() {}
} // namespace

void RegisterUIClasses()
{
    RegisterClass_CanvasRenderer();
    RegisterClass_CanvasGroup();
    RegisterClass_Canvas();
}

void RegisterUIModule() { RegisterModuleCallbacks(GetModuleCallbackLists(), &UIModuleInitialize, &RegisterUIModuleBindings, &UIModuleCleanup); }
} // namespace morix

// One entry for the module's list, so that its classes register in the module's order.
static ::morix::ClassRegistrationEntry s_UIClassRegistrationEntry("Canvas", &::morix::RegisterUIClasses, "UI");
