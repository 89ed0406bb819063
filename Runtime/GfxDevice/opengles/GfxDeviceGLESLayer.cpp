/*
 * Connects the OpenGL back end to the rest of the runtime through registered function pointers: a
 * device creator for each GL renderer kind, a table of window hooks and a table of shader program
 * hooks. The window hooks keep no device; each looks up the current back-end device when called
 * and does nothing unless it is an OpenGL one. Start-up and clean-up share one user count, which
 * decides whether a call does the work or returns at once.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESLayer.h"

#include "Runtime/Foundation/Startup/LayerUsers.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLSL.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Platform/Linux/PlatformLayer.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Shaders/GpuProgram.h"
#include "Runtime/Platform/Linux/RenderingHooks.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
constexpr GfxDeviceRenderer kGLKinds[] = {GfxDeviceRenderer::OpenGLES20, GfxDeviceRenderer::OpenGLES3x, GfxDeviceRenderer::OpenGLCore};

GfxDeviceGLES* CurrentGLDevice()
{
    GfxDevice* device = BackendGfxDevice();
    // The static_cast below is unchecked, so the renderer kind has to be tested first: another
    // back end's device must not be read as a GL one.
    if (device == nullptr || !IsOpenGLRenderer(device->GetRenderer()))
        return nullptr;
    return static_cast<GfxDeviceGLES*>(device);
}

void BindDefaultFramebufferForWindow()
{
    GfxDeviceGLES* device = CurrentGLDevice();
    if (device == nullptr)
        return;
    GLApi& api = device->GetGLApi();
    api.BindFramebuffer(kGLDrawFramebuffer, GLObjectHandle{});
    api.BindFramebuffer(kGLReadFramebuffer, GLObjectHandle{});
    // The binds above went straight to GLApi, past the manager, so its record of what is bound has
    // to be dropped.
    if (FramebufferManagerGLES* manager = device->GetFramebufferManager())
        manager->ResetBindingState();
}

void BlitSurfaceToWindow(RenderSurfaceHandle source, int width, int height, int windowWidth, int windowHeight)
{
    GfxDeviceGLES* device = CurrentGLDevice();
    // A missing device also gives a null manager, so the one test below covers both.
    FramebufferManagerGLES* manager = device != nullptr ? device->GetFramebufferManager() : nullptr;
    if (manager == nullptr || source == nullptr)
        return;
    const GLObjectHandle framebuffer = manager->GetColorFramebuffer(static_cast<SurfaceGLES*>(source));
    device->GetGLApi().BlitFramebufferRegion(framebuffer, 3, GLObjectHandle{}, GLObjectHandle{}, 0, 0, width, height, 0, 0, windowWidth,
                                             windowHeight, 0);
    manager->ResetBindingState();
}

// The pool's frames advance with the swaps of the device's windows.
void AdvanceBufferFrame()
{
    if (CurrentGLDevice() != nullptr)
        BufferManagerGLES::Instance().AdvanceFrame();
}

const GfxDeviceGLESHooks kHooks = {&BindDefaultFramebufferForWindow, &BlitSurfaceToWindow, &AdvanceBufferFrame};
const GpuProgramBackendHooks kProgramHooks = {&CreateGpuProgramGLSL, nullptr};
} // namespace

void InitializeGfxDeviceGLESLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializePlatformLayer(argc, argv);
    InitializeGraphicsAssetsLayer(argc, argv);
    for (GfxDeviceRenderer kind : kGLKinds)
        RegisterGfxDeviceCreator(kind, &CreateGfxDeviceGLES);
    SetGfxDeviceGLESHooks(&kHooks);
    SetGpuProgramBackendHooks(&kProgramHooks);
}

void CleanupGfxDeviceGLESLayer()
{
    if (!s_Users.Release())
        return;
    // Cleared only while it is still this table, so hooks installed since by other code stay in
    // place.
    if (GetGfxDeviceGLESHooks() == &kHooks)
        SetGfxDeviceGLESHooks(nullptr);
    if (GetGpuProgramBackendHooks() == &kProgramHooks)
        SetGpuProgramBackendHooks(nullptr);
    for (GfxDeviceRenderer kind : kGLKinds)
        if (GetGfxDeviceCreator(kind) == &CreateGfxDeviceGLES)
            RegisterGfxDeviceCreator(kind, nullptr);
    // Released in the reverse of the order in which start-up took them.
    CleanupGraphicsAssetsLayer();
    CleanupPlatformLayer();
}
} // namespace morix
