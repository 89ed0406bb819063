#pragma once
// The GL context of a GL test program: made once, at the first test that asks for it, on Mesa's
// llvmpipe through SDL's offscreen video driver (EGL, no X server), and kept until the process
// ends. The program runs at one level, named by MORIX_GL_TEST_LEVEL ("core32", "core33",
// "core40" ... "core45", "es20", "es30", "es31", "es32"; "core45" without it), so that CTest runs one
// program at several levels; Mesa is told to report exactly that level (MESA_GL_VERSION_OVERRIDE
// with the matching MESA_GLSL_VERSION_OVERRIDE for core, MESA_GLES_VERSION_OVERRIDE for ES), and
// the context's own version text is checked against it. LP_NUM_THREADS, when the environment
// lacks it, becomes 2: llvmpipe otherwise starts a rasteriser thread per core in each program.
//
// Tests derive from GLTest, draw into a GLTestTarget of their size (64 x 64 to 256 x 256) with
// the raw calls of gl(), and compare what they drew with an expected image computed on their
// own (GLTestImage.h). GL and SDL headers stay out of this header: the calls go through the
// table of functions resolved from the driver.
//
// Threads: main thread only (the context is current there).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"

namespace morix::test
{
enum class GLTestLevel : int32_t
{
    kCore32,
    kCore33,
    kCore40,
    kCore41,
    kCore42,
    kCore43,
    kCore44,
    kCore45,
    kES20,
    kES30,
    kES31,
    kES32,
};

struct GLTestLevelInfo
{
    GLTestLevel level;
    const char* name; // as MORIX_GL_TEST_LEVEL gives it
    bool es;
    int major;
    int minor;
};
const GLTestLevelInfo& GetGLTestLevelInfo(GLTestLevel level);
// The engine's OpenGL device kind of the level.
inline GfxDeviceRenderer DeviceKindOfLevel(const GLTestLevelInfo& level)
{
    if (!level.es)
        return GfxDeviceRenderer::OpenGLCore;
    return level.major == 2 ? GfxDeviceRenderer::OpenGLES20 : GfxDeviceRenderer::OpenGLES3x;
}
// The level of a MORIX_GL_TEST_LEVEL value; false for a name that is none.
bool FindGLTestLevel(const char* name, GLTestLevel& level);

// GL constants the fixture and its tests use, with GL's values.
namespace gl
{
constexpr uint32_t kNoError = 0;
constexpr uint32_t kColorBufferBit = 0x4000;
constexpr uint32_t kScissorTest = 0x0C11;
constexpr uint32_t kVendor = 0x1F00;
constexpr uint32_t kRenderer = 0x1F01;
constexpr uint32_t kVersion = 0x1F02;
constexpr uint32_t kShadingLanguageVersion = 0x8B8C;
constexpr uint32_t kTexture2D = 0x0DE1;
constexpr uint32_t kRGBA = 0x1908;
constexpr uint32_t kUnsignedByte = 0x1401;
constexpr uint32_t kPackAlignment = 0x0D05;
constexpr uint32_t kTextureMinFilter = 0x2801;
constexpr uint32_t kTextureMagFilter = 0x2800;
constexpr int32_t kNearest = 0x2600;
constexpr uint32_t kFramebuffer = 0x8D40;
constexpr uint32_t kColorAttachment0 = 0x8CE0;
constexpr uint32_t kFramebufferComplete = 0x8CD5;
constexpr uint32_t kRenderbuffer = 0x8D41;
constexpr uint32_t kDepth24Stencil8 = 0x88F0;
constexpr uint32_t kDepthAttachment = 0x8D00;
constexpr uint32_t kStencilAttachment = 0x8D20;
constexpr uint32_t kDepthBufferBit = 0x0100;
constexpr uint32_t kStencilBufferBit = 0x0400;
constexpr uint32_t kStencilTest = 0x0B90;
constexpr uint32_t kEqual = 0x0202;
constexpr uint32_t kViewport = 0x0BA2;
constexpr uint32_t kVertexShader = 0x8B31;
constexpr uint32_t kFragmentShader = 0x8B30;
constexpr uint32_t kCompileStatus = 0x8B81;
constexpr uint32_t kLinkStatus = 0x8B82;
} // namespace gl

struct GLTestFunctions
{
#define MORIX_GL_TEST_FUNCTION(name, result, parameters) result(*name) parameters = nullptr;
#include "Tools/TestSupport/GL/GLTestFunctions.inc"
#undef MORIX_GL_TEST_FUNCTION
};

class GLTestContext
{
public:
    // The program's context, made at the first call; null when it cannot be made (GetFailure
    // says why). A later call answers the same.
    static GLTestContext* Get();
    static const std::string& GetFailure();

    const GLTestLevelInfo& GetLevel() const { return *m_Level; }
    const GLTestFunctions& GetFunctions() const { return m_Functions; }
    // The driver's texts (GL_RENDERER, GL_VERSION) as the context reports them.
    const std::string& GetRendererText() const { return m_Renderer; }
    const std::string& GetVersionText() const { return m_Version; }

private:
    GLTestContext() = default;
    static GLTestContext* Create(std::string& failure);

    const GLTestLevelInfo* m_Level = nullptr;
    GLTestFunctions m_Functions;
    std::string m_Renderer;
    std::string m_Version;
};

// The fixture of GL tests: the program's context is current (a test fails when it cannot be
// made) and no GL error is pending when the test starts or left when it ends.
class GLTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    const GLTestFunctions& gl() const { return m_Context->GetFunctions(); }
    const GLTestLevelInfo& Level() const { return m_Context->GetLevel(); }

private:
    GLTestContext* m_Context = nullptr;
};

// What a GLTestTarget has besides its colour texture.
enum class GLTestTargetDepth : int32_t
{
    kNone,
    // A packed 24-bit depth, 8-bit stencil renderbuffer on the depth and stencil attachments.
    kDepthStencil,
};

// A framebuffer object with one RGBA8 colour texture of the given size (and a depth-stencil
// renderbuffer when asked for), bound for drawing and reading with the viewport over it while it
// lives; the default framebuffer is bound again when it goes. Its objects belong to the context
// current when it is made, which must be current again when it goes.
class GLTestTarget
{
public:
    GLTestTarget(const GLTestFunctions& functions, int width, int height, GLTestTargetDepth depth = GLTestTargetDepth::kNone);
    ~GLTestTarget();
    GLTestTarget(const GLTestTarget&) = delete;
    GLTestTarget& operator=(const GLTestTarget&) = delete;

    // Whether the framebuffer is complete.
    bool IsComplete() const { return m_Complete; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    // The GL name of the framebuffer object.
    uint32_t GetFramebuffer() const { return m_Framebuffer; }
    bool HasDepthStencil() const { return m_DepthStencil != 0; }

private:
    const GLTestFunctions& m_Functions;
    int m_Width;
    int m_Height;
    uint32_t m_Texture = 0;
    uint32_t m_DepthStencil = 0;
    uint32_t m_Framebuffer = 0;
    bool m_Complete = false;
};
} // namespace morix::test
