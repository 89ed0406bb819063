/*
 * Flushes the display's requests, fetches the window's rectangle as one client-side image and
 * flattens it into a vector, one word per pixel.
 */
#include "Runtime/GfxBackends/vulkan/Tests/Fixtures/X11WindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace morix::test
{
std::vector<uint32_t> ReadX11WindowPixels(void* display, unsigned long window, int width, int height)
{
    Display* x = static_cast<Display*>(display);
    // Waits until the server has handled every request sent so far; False keeps queued events.
    XSync(x, False);
    XImage* image =
        XGetImage(x, static_cast<Window>(window), 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    std::vector<uint32_t> pixels;
    if (image == nullptr)
        return pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
    XDestroyImage(image);
    return pixels;
}
} // namespace morix::test
