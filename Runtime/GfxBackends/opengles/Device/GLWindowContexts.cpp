/*
 * Makes context records for windows and offers the device and the window glue short operations on
 * the active and master records that GLContext.cpp keeps. Creating a record also clears the
 * framebuffer of the context that was current before, and leaves that context current.
 */
#include "Runtime/GfxBackends/opengles/Device/GLWindowContexts.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"

namespace morix
{
GLContext* CreateContextForWindow(SDL_Window* window)
{
    GfxDeviceOwnershipScope ownership;
    SdlGLContext context = CreateGLContextForWindow(window);
    if (context == nullptr)
        return nullptr;
    GLContext* record = NewGraphicsContextRecord(window, context);
    ClearAndRestoreCurrentContext();
    return record;
}

GLContext* CreateMasterContextForWindow(SDL_Window* window, GLContextLevel level)
{
    SetGLContextVersion(level);
    GLContext* record = CreateContextForWindow(window);
    if (record == nullptr)
        return nullptr;
    SetMasterGraphicsContext(record);
    // Read back after creation, because the version may have been stepped down: a request for 4.5
    // on a driver that grants 4.1 records level 8, not 12.
    SetCreatedContextLevel(GetGLContextLevel());
    return record;
}

GLContext* CreateMasterContextForMainWindow(GLContextLevel level) { return CreateMasterContextForWindow(GetMainWindow(), level); }

void SetContextSwapInterval(GLContext* record, int interval)
{
    if (record == nullptr)
        return;
    const int maximum = GraphicsCapabilitiesInstance().maxVSyncCount;
    SetGLSwapInterval(interval < maximum ? interval : maximum);
}

bool ClearAndRestoreCurrentContext()
{
    GfxDeviceOwnershipScope ownership;
    // The pair is read before the device runs, since its calls may make another context current;
    // the last line returns to exactly this pair.
    SDL_Window* window = GetCurrentGLWindow();
    SdlGLContext context = GetCurrentGLContext();
    if (GfxDevice* device = HasMainGfxDevice() ? GetMainGfxDevice() : nullptr)
    {
        device->FinishRendering();
        device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    }
    return MakeGLContextCurrent(window, context);
}

bool ActivateCurrentContext()
{
    GLContext* record = GetActiveGraphicsContext();
    if (record == nullptr || !record->IsValid())
        return false;
    GfxDeviceOwnershipScope ownership;
    return MakeGLContextCurrent(record->GetWindow(), record->GetContext());
}

void ReleaseContextIfThreaded()
{
    if (GetGfxThreadingMode() != kGfxThreadingModeDirect)
        MakeGLContextCurrent(nullptr, nullptr);
}

void PresentCurrentContext() { PresentGraphicsContext(GetActiveGraphicsContext()); }

bool HasMasterContext() { return HasMasterGraphicsContext(); }

void DestroyMasterContext() { DestroyMasterGraphicsContext(); }
} // namespace morix
