/*
 * Plugs OpenGL core into the player's window handling through a table of functions.
 * TryPrepareForWindow makes the master context, AdoptMainWindow points it at the main window, and
 * SetUpMainWindow adds a second context that becomes the active one. The two are separate records,
 * so a size change activates the active context and leaves the master's record alone.
 */
#include "Runtime/GfxBackends/opengles/Device/GLWindowGlue.h"

#include <algorithm>

#include "Foundation/Logging/LogOutput.h"
#include "Runtime/GfxBackends/opengles/Device/GLContext.h"
#include "Runtime/GfxBackends/opengles/Device/GLWindowContexts.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/Platform/Linux/WindowGlue.h"

namespace morix
{
namespace
{
bool TryPrepareForWindow(GfxDeviceRenderer, GLContextLevel level, SDL_Window* window, String* reasons)
{
    CreateMasterContextForWindow(window, level == kGLContextLevelNone ? kGLContextLevelCore45 : level);
    const bool created = HasMasterContext();
    if (!created)
        SayWhyNot(reasons, String("Failed to create valid graphics context: please ensure you meet the minimum requirements\nE.g. "
                                  "OpenGL core profile 3.2 or later for OpenGL Core renderer\n"));
    return created;
}

void AdoptMainWindow(SDL_Window* window)
{
    // Asked first because GetMasterGraphicsContext would create a master where there is none.
    if (HasMasterGraphicsContext())
        GetMasterGraphicsContext()->SetWindow(window);
}

void SetUpMainWindow(int vSyncCount)
{
    GfxDeviceOwnershipScope ownership;
    GLContext* context = CreateContextForWindow(GetMainWindow());
    if (context == nullptr)
        return;
    SetActiveGraphicsContext(context);
    // Has to precede the swap interval below, which SDL applies to the context that is current.
    ActivateActiveGraphicsContext();
    LogPrintf("Default vsync count %d\n", std::min(GraphicsCapabilitiesInstance().maxVSyncCount, vSyncCount));
    SetContextSwapInterval(context, vSyncCount);
}

// The active context keeps the quality level's swap interval and is current again.
void ApplyScreenSize(const WindowGlueScreenSize& size)
{
    GLContext* context = GetActiveGraphicsContext();
    if (size.vSyncKnown)
    {
        GfxDeviceOwnershipScope ownership;
        SetContextSwapInterval(context, size.vSyncCount);
    }
    GfxDeviceOwnershipScope ownership;
    if (context != nullptr)
    {
        // Activate makes the context current without telling the device, so the device's caches
        // are not reset here as they would be through MakeCurrent.
        context->Activate();
        SetActiveGraphicsContext(context);
    }
}

void BindWindowFramebuffer()
{
    if (GfxDevice* backend = BackendGfxDevice())
        backend->BindDefaultFramebuffer();
}

constexpr WindowGlue kGLWindowGlue = [] {
    WindowGlue glue;
    glue.TryPrepareForWindow = &TryPrepareForWindow;
    glue.PrepareWindowAttributes = &SetDefaultGLAttributes;
    glue.AdoptMainWindow = &AdoptMainWindow;
    glue.SetUpMainWindow = &SetUpMainWindow;
    glue.ApplyScreenSize = &ApplyScreenSize;
    glue.BindWindowFramebuffer = &BindWindowFramebuffer;
    glue.downscalesFullscreen = true;
    return glue;
}();
} // namespace

const WindowGlue& GetGLWindowGlue() { return kGLWindowGlue; }

void RegisterGLWindowGlue() { RegisterWindowGlue(GfxDeviceRenderer::OpenGLCore, &kGLWindowGlue); }

void UnregisterGLWindowGlue()
{
    // The slot is emptied only while it still holds this record, so a glue registered later by
    // someone else stays in place.
    if (GetWindowGlue(GfxDeviceRenderer::OpenGLCore) == &kGLWindowGlue)
        RegisterWindowGlue(GfxDeviceRenderer::OpenGLCore, nullptr);
}
} // namespace morix
