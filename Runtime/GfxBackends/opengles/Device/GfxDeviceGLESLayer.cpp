/*
 * Runs the OpenGL back end's set-up or tear-down only when the shared user record s_Users reports
 * that the call is the one to do it, with tear-down undoing the set-up steps in reverse order.
 */
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLESLayer.h"

#include "Foundation/Startup/LayerUsers.h"
#include "Runtime/GfxBackends/opengles/Device/GLWindowGlue.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/Platform/Linux/PlatformLayer.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
constexpr GfxDeviceRenderer kGLKinds[] = {GfxDeviceRenderer::OpenGLES20, GfxDeviceRenderer::OpenGLES3x, GfxDeviceRenderer::OpenGLCore};
} // namespace

void InitializeGfxDeviceGLESLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializePlatformLayer(argc, argv);
    for (GfxDeviceRenderer kind : kGLKinds)
        RegisterGfxDeviceCreator(kind, &CreateGfxDeviceGLES);
    RegisterGLWindowGlue();
}

void CleanupGfxDeviceGLESLayer()
{
    if (!s_Users.Release())
        return;
    UnregisterGLWindowGlue();
    // Another creator may have been registered for a kind since start-up, so only the entries that
    // still hold this one are cleared.
    for (GfxDeviceRenderer kind : kGLKinds)
        if (GetGfxDeviceCreator(kind) == &CreateGfxDeviceGLES)
            RegisterGfxDeviceCreator(kind, nullptr);
    CleanupPlatformLayer();
}
} // namespace morix
