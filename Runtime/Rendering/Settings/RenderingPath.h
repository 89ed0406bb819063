#pragma once
// The rendering paths: a camera's choice (or "use the settings"), the graphics tiers' default,
// and the path the culling and the loops work for once resolved.

#include <cstdint>

namespace morix
{
enum CameraRenderingPath : int32_t
{
    kCameraRenderingPathUseSettings = -1,
    kCameraRenderingPathVertexLit = 0,
    kCameraRenderingPathForward = 1,
    kCameraRenderingPathDeferredLighting = 2,
    kCameraRenderingPathDeferredShading = 3,
};
} // namespace morix
