/*
 * Opens an SDL window on the X server and reads its pixels back: StartX11Video comes first, then
 * Open stores the native handles and size that Pixels reads with, until Close resets them.
 */
#include "Runtime/GfxBackends/vulkan/Tests/Fixtures/X11TestWindow.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/GfxBackends/vulkan/Tests/Fixtures/X11WindowPixels.h"

namespace morix::test
{
bool StartX11Video()
{
    // The first result is kept, a failure too, so changing SDL_VIDEODRIVER later has no effect.
    static const bool started = [] {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        if (driver == nullptr || std::strcmp(driver, "x11") != 0)
            return false;
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }();
    return started;
}

bool X11TestWindow::Open(const char* title, int size, int x, int y)
{
    Close();
    m_Window = SDL_CreateWindow(title, x, y, size, size, SDL_WINDOW_SHOWN);
    if (m_Window == nullptr)
    {
        ADD_FAILURE() << "no window: " << SDL_GetError();
        return false;
    }
    m_Size = size;
    m_Native = GetSystemWindowInfo(m_Window);
    // On this failure the window stays open until the next Open, Close or the destructor;
    // meanwhile Pixels returns empty, because the stored kind is not X11.
    if (m_Native.kind != kSystemWindowX11)
    {
        ADD_FAILURE() << "the window is no X11 window (kind " << int(m_Native.kind) << ")";
        return false;
    }
    return true;
}

void X11TestWindow::Close()
{
    if (m_Window != nullptr)
        SDL_DestroyWindow(m_Window);
    m_Window = nullptr;
    m_Native = SystemWindowInfo();
    m_Size = 0;
}

std::vector<uint32_t> X11TestWindow::Pixels() const
{
    if (m_Native.kind != kSystemWindowX11)
        return {};
    return ReadX11WindowPixels(m_Native.display, m_Native.surface, m_Size, m_Size);
}
} // namespace morix::test
