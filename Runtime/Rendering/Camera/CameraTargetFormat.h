#pragma once
// The colour format a camera's own render targets (stack intermediates, depth-texture helpers)
// take: a high-dynamic-range format when HDR is allowed and the current graphics tier enables
// it, else a wide-colour format when supported, else the XR eye textures' format, else the
// device default (7). Numbers are render-texture formats.
//
// Threads: main thread (reads the tier settings and the device capabilities).

#include <cstdint>

namespace morix
{
int32_t GetCameraTargetColorFormat(bool allowHDR, bool avoidHDROnES2, bool noWideColour);
} // namespace morix
