#pragma once
// The pixels an X server shows in a window, read with XGetImage (the independent view of what
// a present put on the screen). Kept apart from the tests: Xlib's macros stay in its one source.

#include <cstdint>
#include <vector>

namespace morix::test
{
// width x height pixels from (0, 0) as 0x00RRGGBB, row by row; empty when the image cannot be
// read. display is the X display, window the X window.
std::vector<uint32_t> ReadX11WindowPixels(void* display, unsigned long window, int width, int height);
} // namespace morix::test
