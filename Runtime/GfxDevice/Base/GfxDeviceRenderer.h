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

// The flavour and version of an OpenGL context, lowest first within each flavour: OpenGL ES 2.0
// to 3.1 with the extension pack, then core profile 3.2 to 4.5. None is no level (not asked,
// not made). The OpenGL kinds ask for ES 2.0 (OpenGLES20), the extension pack (OpenGLES3x) or
// 4.5 (OpenGLCore); the driver may grant less.
enum GLContextLevel : int32_t
{
    kGLContextLevelNone = 0,
    kGLContextLevelES20 = 1,
    kGLContextLevelES30 = 2,
    kGLContextLevelES31 = 3,
    kGLContextLevelES31AEP = 4,
    kGLContextLevelCore32 = 5,
    kGLContextLevelCore33 = 6,
    kGLContextLevelCore40 = 7,
    kGLContextLevelCore41 = 8,
    kGLContextLevelCore42 = 9,
    kGLContextLevelCore43 = 10,
    kGLContextLevelCore44 = 11,
    kGLContextLevelCore45 = 12,
};

constexpr bool IsGLESContextLevel(GLContextLevel level) { return level >= kGLContextLevelES20 && level <= kGLContextLevelES31AEP; }
constexpr bool IsGLCoreContextLevel(GLContextLevel level) { return level >= kGLContextLevelCore32 && level <= kGLContextLevelCore45; }

constexpr bool IsOpenGLRenderer(GfxDeviceRenderer renderer)
{
    return renderer == GfxDeviceRenderer::OpenGLES20 || renderer == GfxDeviceRenderer::OpenGLES3x ||
           renderer == GfxDeviceRenderer::OpenGLCore;
}
} // namespace morix
