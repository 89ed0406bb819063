#pragma once
// GLTextureBlitter: draws a texture into the current viewport with a program of its own (one
// full-viewport triangle, a sampler, a uv offset and scale) and fixed states: no depth, no
// stencil, no blending, no culling. Output mode 1 keeps the texture's alpha, 0 writes 1; with
// the sRGB flag the colour is encoded to sRGB on the way out. Built at the first Create; a
// program that does not compile or link is reported once and nothing is drawn with it.
//
// Threads: the thread that owns the GL context.

#include <cstdint>

#include "Foundation/Math/Rect.h"
#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"
#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class FramebufferManagerGLES;
class GLApi;
class GfxDevice;
class String;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

// The device a blit draws through: its render states, viewport and scissor (rows of the
// operation table), its GL entry points and the framebuffers of its current context, whose
// viewport the draw applies (none without a context). No device: there is nothing to draw with.
struct GLBlitDevice
{
    GfxDevice* device = nullptr;
    GLApi* api = nullptr;
    FramebufferManagerGLES* framebuffers = nullptr;
};

// What a blit writes to alpha: 1 (an opaque copy) or the source's alpha.
enum GLBlitOutput : uint8_t
{
    kGLBlitOpaque = 0,
    kGLBlitKeepAlpha = 1,
};

class GLTextureBlitter
{
public:
    GLTextureBlitter() = default;
    GLTextureBlitter(const GLTextureBlitter&) = delete;
    GLTextureBlitter& operator=(const GLTextureBlitter&) = delete;

    // True when a program exists.
    bool Create(const GLBlitDevice& blit, GLBlitOutput output, bool srgb);
    // Deletes the GL objects (context current).
    void Destroy(const GLBlitDevice& blit);
    // Forgets the GL objects without GL calls (they went with their context).
    void Forget();
    void SetSRGB(const GLBlitDevice& blit, bool srgb);
    void SetOutputMode(const GLBlitDevice& blit, GLBlitOutput output);

    void Draw(const GLBlitDevice& blit, TextureID texture, const float uvOffsetAndScale[4]);
    void DrawFull(const GLBlitDevice& blit, TextureID texture);
    // The source rectangle of a texture of the given size into the destination rectangle, which
    // is the viewport for the draw; viewport and scissor are put back.
    void DrawRect(const GLBlitDevice& blit, int sourceWidth, int sourceHeight, TextureID texture, int sourceX, int sourceY, int sourceW,
                  int sourceH, const RectInt& destination);
    void Blit(const GLBlitDevice& blit, TextureID texture);
    void BlitRect(const GLBlitDevice& blit, int sourceWidth, int sourceHeight, TextureID texture, int sourceX, int sourceY, int sourceW,
                  int sourceH, const RectInt& destination);

    // The two program texts for a context level, output mode and sRGB flag.
    static String VertexText(GLContextLevel level);
    static String FragmentText(GLContextLevel level, GLBlitOutput output, bool srgb);

    GLuint GetProgram() const { return m_Program; }
    bool HasFailed() const { return m_Failed; }
    GLBlitOutput GetOutputMode() const { return m_OutputMode; }
    bool GetSRGB() const { return m_SRGB != 0; }

private:
    GLuint m_Program = 0;
    GLuint m_VertexBuffer = 0;
    GLuint m_IndexBuffer = 0;
    GLint m_TexLocation = 0;
    GLint m_UVLocation = 0;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
    // A program that failed is not built again until the mode or sRGB flag changes.
    bool m_Failed = false;
    uint8_t m_SRGB = 0;
    GLBlitOutput m_OutputMode = kGLBlitKeepAlpha;
};
} // namespace morix
