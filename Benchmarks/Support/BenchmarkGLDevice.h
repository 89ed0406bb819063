#pragma once

// A real OpenGL Core 4.5 device on SDL's offscreen driver (llvmpipe), made for one benchmark
// and torn down after it, with the context that was current before made current again. The
// console is quiet while it lives. Used from the benchmark thread only.

#include <SDL2/SDL.h>

#include <cstdarg>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Device/GLContext.h"
#include "Runtime/GfxBackends/opengles/Device/GLWindowContexts.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"

namespace morix::benchmarks
{
class OffscreenGLDevice
{
public:
    // A square back buffer of the size, or width x height.
    explicit OffscreenGLDevice(int backBufferSize) : OffscreenGLDevice(backBufferSize, backBufferSize) {}
    OffscreenGLDevice(int width, int height)
    {
        m_PreviousHook = GetConsoleHook();
        SetConsoleHook(&Quiet);
        // Texture records live in the id map the player makes at start; make one if none is there.
        m_OwnsTextureIdMap = GetTextureIdMap() == nullptr;
        if (m_OwnsTextureIdMap)
            CreateTextureIdMap();
        m_PreviousWindow = SDL_GL_GetCurrentWindow();
        m_PreviousContext = SDL_GL_GetCurrentContext();
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        m_Window = SDL_CreateWindow("GL benchmarks", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_Window == nullptr)
            return;
        SDL_GLContext context = SDL_GL_CreateContext(m_Window);
        if (context == nullptr)
            return;
        SetMainWindow(m_Window);
        SetMasterGraphicsContext(MORIX_NEW(GLContext, kMemGfxDevice, m_Window, context));
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDevice(GfxDeviceRenderer::OpenGLCore));
    }

    ~OffscreenGLDevice()
    {
        if (m_Device != nullptr)
            MORIX_DELETE(m_Device, kMemGfxDevice);
        if (HasMasterGraphicsContext())
            DestroyMasterGraphicsContext();
        SetMainWindow(nullptr);
        if (m_Window != nullptr)
            SDL_DestroyWindow(m_Window);
        if (m_PreviousContext != nullptr)
            SDL_GL_MakeCurrent(m_PreviousWindow, m_PreviousContext);
        if (m_OwnsTextureIdMap)
            DestroyTextureIdMap();
        SetConsoleHook(m_PreviousHook);
    }

    OffscreenGLDevice(const OffscreenGLDevice&) = delete;
    OffscreenGLDevice& operator=(const OffscreenGLDevice&) = delete;

    GfxDeviceGLES* Device() const { return m_Device; }

private:
    // A console hook answers whether the line is written.
    static bool Quiet(ConsoleKind, const char*, va_list) { return false; }

    ConsoleHook m_PreviousHook = nullptr;
    bool m_OwnsTextureIdMap = false;
    SDL_Window* m_PreviousWindow = nullptr;
    SDL_GLContext m_PreviousContext = nullptr;
    SDL_Window* m_Window = nullptr;
    GfxDeviceGLES* m_Device = nullptr;
};

// The device as main, current and back end while a benchmark runs.
class InstalledDevice
{
public:
    explicit InstalledDevice(GfxDevice& device)
        : m_Main(GetMainGfxDevice())
        , m_Current(CurrentGfxDevice())
        , m_Backend(BackendGfxDevice())
    {
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        SetBackendGfxDevice(&device);
    }
    ~InstalledDevice()
    {
        SetMainGfxDevice(m_Main);
        SetCurrentGfxDevice(m_Current);
        SetBackendGfxDevice(m_Backend);
    }
    InstalledDevice(const InstalledDevice&) = delete;
    InstalledDevice& operator=(const InstalledDevice&) = delete;

private:
    GfxDevice* m_Main;
    GfxDevice* m_Current;
    GfxDevice* m_Backend;
};
} // namespace morix::benchmarks
