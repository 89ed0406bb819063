#pragma once
// The device kind: the renderer number every graphics device carries from its creation, which
// render code branches on, plug-ins receive (as a 32-bit integer) and scripts read. The numbers
// are those of the renderer-name table; this build creates Null, OpenGLES20, OpenGLES3x,
// OpenGLCore and Vulkan, and reads the others only from data (the build's list of graphics
// APIs). None (-1) is no kind: no renderer forced or chosen yet, no device.

#include <cstdint>

namespace morix
{
enum class GfxDeviceRenderer : int32_t
{
    None = -1,
    D3D11 = 2,
    Null = 4,
    OpenGLES20 = 8,
    OpenGLES3x = 11,
    PSVita = 12,
    PS4 = 13,
    XboxOne = 14,
    Metal = 16,
    OpenGLCore = 17,
    D3D12 = 18,
    N3DS = 19,
    WiiU = 20,
    Vulkan = 21,
    Switch = 22,
    XboxOneD3D12 = 23,
};

constexpr int32_t RendererNumber(GfxDeviceRenderer renderer) { return static_cast<int32_t>(renderer); }

constexpr bool IsOpenGLRenderer(GfxDeviceRenderer renderer)
{
    return renderer == GfxDeviceRenderer::OpenGLES20 || renderer == GfxDeviceRenderer::OpenGLES3x ||
           renderer == GfxDeviceRenderer::OpenGLCore;
}
} // namespace morix
