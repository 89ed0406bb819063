#pragma once
// The X server's window for the Vulkan tests that present (the Xvfb run): SDL's video part on its
// X11 driver, started once for the program, a shown window with its native handles, and what the
// server shows in it, read with XGetImage (X11WindowPixels.h).
//
//     if (!test::StartX11Video())
//         GTEST_SKIP() << test::kX11VideoSkipReason;
//     ASSERT_TRUE(m_Window.Open("device", 64));
//     ...                                              // present into m_Window.Window()
//     const std::vector<uint32_t> shown = m_Window.PixelsWhen([](const std::vector<uint32_t>& p) { return ...; });
//
// Threads: the test's thread.

#include <chrono>
#include <thread>
#include <vector>

#include "Runtime/Platform/Linux/SdlWrappers.h"

struct SDL_Window;

namespace morix::test
{
inline constexpr const char* kX11VideoSkipReason = "needs SDL's X11 driver (the Xvfb run)";

// SDL's video part on the X11 driver, started at the first call and kept for the program; false
// when the run asks for another driver (SDL_VIDEODRIVER is not "x11") or SDL cannot start it.
bool StartX11Video();

class X11TestWindow
{
public:
    X11TestWindow() = default;
    ~X11TestWindow() { Close(); }
    X11TestWindow(const X11TestWindow&) = delete;
    X11TestWindow& operator=(const X11TestWindow&) = delete;

    // A shown size x size window at (x, y) with its native handles. False, with the failure
    // added to the running test, when SDL makes none or it is no X11 window.
    bool Open(const char* title, int size, int x = 0, int y = 0);
    void Close();

    SDL_Window* Window() const { return m_Window; }
    const SystemWindowInfo& Native() const { return m_Native; }

    // The window's size x size pixels as 0x00RRGGBB, row by row from the top; empty when the
    // server gives no image.
    std::vector<uint32_t> Pixels() const;
    // What the window shows once `matches` accepts it or a second has passed (a present reaches
    // the server some time after the queue is idle).
    template<class Matches>
    std::vector<uint32_t> PixelsWhen(Matches matches) const
    {
        std::vector<uint32_t> pixels;
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            pixels = Pixels();
            if (matches(pixels))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return pixels;
    }

private:
    SDL_Window* m_Window = nullptr;
    SystemWindowInfo m_Native;
    int m_Size = 0;
};
} // namespace morix::test
