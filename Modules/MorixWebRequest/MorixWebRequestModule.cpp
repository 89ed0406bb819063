/*
 * Connects the web request system to the engine's module start, frame loop and clean-up.
 * Registration hands over three callbacks; the first starts the system and installs the frame
 * update, which passes each frame on to the system, and the last undoes this in reverse before it
 * stops the worker.
 */
#include "Modules/MorixWebRequest/MorixWebRequestModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/MorixWebRequest/WebRequestBindings.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"
#include "Modules/MorixWebRequest/WebRequestWorker.h"

namespace morix
{
namespace
{
void InitializeMorixWebRequestModule()
{
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->Initialize();
    // The interface and its function pointer are both optional: without them the system is started
    // but gets no frame update from here.
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
        frame->SetFrameCallback(kPlayerLoopWebRequestsUpdate, &UpdateMorixWebRequestModule);
}

void CleanupMorixWebRequestModule()
{
    // Only a position that still holds the module's callback is cleared.
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    if (frame != nullptr && frame->SetFrameCallback != nullptr && frame->GetFrameCallback != nullptr &&
        frame->GetFrameCallback(kPlayerLoopWebRequestsUpdate) == &UpdateMorixWebRequestModule)
        frame->SetFrameCallback(kPlayerLoopWebRequestsUpdate, nullptr);
    // The frame callback is already gone, so no update reaches a system that is shutting down. The
    // worker is stopped after the shutdown has aborted what was in flight, and also when there is
    // no system.
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->Shutdown();
    StopWebRequestWorker();
}
} // namespace

void UpdateMorixWebRequestModule()
{
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->UpdateMainThreadHandlers();
}

void RegisterMorixWebRequestModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeMorixWebRequestModule, &RegisterWebRequestModuleBindings,
                            &CleanupMorixWebRequestModule);
}
} // namespace morix
