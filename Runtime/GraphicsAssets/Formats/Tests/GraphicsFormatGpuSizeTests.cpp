// The image sizes of the compressed formats against what Mesa's OpenGL (llvmpipe, through SDL's
// offscreen driver) accepts: glCompressedTexImage2D takes exactly ComputeImageSize bytes and
// refuses one byte less, for every compressed format the driver exposes.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/GraphicsAssets/Formats/GraphicsFormat.h"

namespace morix
{
namespace
{
// OpenGL 1.1's entries have no pointer types in the headers.
using GenTexturesFunction = void (*)(GLsizei, GLuint*);
using DeleteTexturesFunction = void (*)(GLsizei, const GLuint*);
using BindTextureFunction = void (*)(GLenum, GLuint);
using GetErrorFunction = GLenum (*)();
using GetIntegervFunction = void (*)(GLenum, GLint*);

// Entry points looked up at run time. They stay null until OffscreenGL has a current context, so
// check IsReady before calling through them.
struct GLFunctions
{
    GenTexturesFunction genTextures = nullptr;
    DeleteTexturesFunction deleteTextures = nullptr;
    BindTextureFunction bindTexture = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC compressedTexImage2D = nullptr;
    GetErrorFunction getError = nullptr;
    GetIntegervFunction getIntegerv = nullptr;
    PFNGLGETSTRINGIPROC getStringi = nullptr;
};

// One OpenGL 4.5 core context on an offscreen window for the whole program. It is never torn
// down: unloading the driver at exit would turn the blocks it keeps into leaks.
class OffscreenGL
{
public:
    static OffscreenGL& Instance()
    {
        // Built at the first call. A failed set-up is kept as well: later calls get the same
        // object with the same Failure text and do not try again.
        static OffscreenGL* gl = new OffscreenGL;
        return *gl;
    }

    // Creating the context is the last step that ends the constructor early, so a context that is
    // not null also means that the functions were looked up and the extensions listed.
    bool IsReady() const { return m_Context != nullptr; }
    const std::string& Failure() const { return m_Failure; }
    const GLFunctions& Functions() const { return m_Functions; }

    // Compares whole names, so a longer extension that merely starts with the name does not count.
    bool HasExtension(const char* name) const
    {
        for (const std::string& extension : m_Extensions)
            if (extension == name)
                return true;
        return false;
    }

private:
    // Each step needs the one before it: the driver choice, SDL, the attributes, the window, the
    // context, then the functions. A failing step records SDL's message and returns, which leaves
    // m_Context null.
    OffscreenGL()
    {
        // No X server: EGL on Mesa's software renderer.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
        {
            m_Failure = std::string("SDL_Init: ") + SDL_GetError();
            return;
        }
        // SDL applies these attributes when the window and the context are created, so they have
        // to be set before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        // Nothing is drawn: the window exists only because SDL needs one to make a context, and
        // its size has no bearing on the textures tested.
        m_Window = SDL_CreateWindow("formats", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_Window == nullptr)
        {
            m_Failure = std::string("SDL_CreateWindow: ") + SDL_GetError();
            return;
        }
        // Also makes the new context current on this thread, which the lookups and GL calls below
        // rely on.
        m_Context = SDL_GL_CreateContext(m_Window);
        if (m_Context == nullptr)
        {
            m_Failure = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
            return;
        }
        m_Functions.genTextures = reinterpret_cast<GenTexturesFunction>(SDL_GL_GetProcAddress("glGenTextures"));
        m_Functions.deleteTextures = reinterpret_cast<DeleteTexturesFunction>(SDL_GL_GetProcAddress("glDeleteTextures"));
        m_Functions.bindTexture = reinterpret_cast<BindTextureFunction>(SDL_GL_GetProcAddress("glBindTexture"));
        m_Functions.compressedTexImage2D = reinterpret_cast<PFNGLCOMPRESSEDTEXIMAGE2DPROC>(SDL_GL_GetProcAddress("glCompressedTexImage2D"));
        m_Functions.getError = reinterpret_cast<GetErrorFunction>(SDL_GL_GetProcAddress("glGetError"));
        m_Functions.getIntegerv = reinterpret_cast<GetIntegervFunction>(SDL_GL_GetProcAddress("glGetIntegerv"));
        m_Functions.getStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(SDL_GL_GetProcAddress("glGetStringi"));
        GLint count = 0;
        // A core profile no longer offers the extensions as one string, so they are counted and
        // then fetched by index.
        m_Functions.getIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
            m_Extensions.emplace_back(reinterpret_cast<const char*>(m_Functions.getStringi(GL_EXTENSIONS, static_cast<GLuint>(i))));
    }

    SDL_Window* m_Window = nullptr;
    SDL_GLContext m_Context = nullptr;
    GLFunctions m_Functions;
    std::vector<std::string> m_Extensions;
    std::string m_Failure;
};

// One row of the table: the engine's format, the OpenGL format that takes the same blocks, and
// what decides whether and at which sizes it is tested.
struct CompressedFormat
{
    GraphicsFormat format;
    GLenum internalFormat;
    // The extension that brings it, or null for formats of core OpenGL 4.5.
    const char* extension;
    // Sized by bits per pixel, which matches whole blocks only at sides that are multiples of 4.
    bool bitsPerPixelRule;
};

// ETC1 data is ETC2 RGB8 data: desktop OpenGL takes it as such.
const CompressedFormat kCompressedFormats[] = {
    {kFormatRGB_DXT1_SRGB, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, "GL_EXT_texture_sRGB", false},
    {kFormatRGB_DXT1_UNorm, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, "GL_EXT_texture_compression_s3tc", false},
    {kFormatRGBA_DXT3_SRGB, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, "GL_EXT_texture_sRGB", false},
    {kFormatRGBA_DXT3_UNorm, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, "GL_EXT_texture_compression_s3tc", false},
    {kFormatRGBA_DXT5_SRGB, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, "GL_EXT_texture_sRGB", false},
    {kFormatRGBA_DXT5_UNorm, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, "GL_EXT_texture_compression_s3tc", false},
    {kFormatR_BC4_UNorm, GL_COMPRESSED_RED_RGTC1, nullptr, false},
    {kFormatR_BC4_SNorm, GL_COMPRESSED_SIGNED_RED_RGTC1, nullptr, false},
    {kFormatRG_BC5_UNorm, GL_COMPRESSED_RG_RGTC2, nullptr, false},
    {kFormatRG_BC5_SNorm, GL_COMPRESSED_SIGNED_RG_RGTC2, nullptr, false},
    {kFormatRGB_BC6H_UFloat, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, nullptr, false},
    {kFormatRGB_BC6H_SFloat, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, nullptr, false},
    {kFormatRGBA_BC7_SRGB, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, nullptr, false},
    {kFormatRGBA_BC7_UNorm, GL_COMPRESSED_RGBA_BPTC_UNORM, nullptr, false},
    {kFormatRGB_ETC_UNorm, GL_COMPRESSED_RGB8_ETC2, nullptr, true},
    {kFormatRGB_ETC2_SRGB, GL_COMPRESSED_SRGB8_ETC2, nullptr, true},
    {kFormatRGB_ETC2_UNorm, GL_COMPRESSED_RGB8_ETC2, nullptr, true},
    {kFormatRGB_A1_ETC2_SRGB, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, nullptr, true},
    {kFormatRGB_A1_ETC2_UNorm, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, nullptr, true},
    {kFormatRGBA_ETC2_SRGB, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, nullptr, true},
    {kFormatRGBA_ETC2_UNorm, GL_COMPRESSED_RGBA8_ETC2_EAC, nullptr, true},
    {kFormatR_EAC_UNorm, GL_COMPRESSED_R11_EAC, nullptr, true},
    {kFormatR_EAC_SNorm, GL_COMPRESSED_SIGNED_R11_EAC, nullptr, true},
    {kFormatRG_EAC_UNorm, GL_COMPRESSED_RG11_EAC, nullptr, true},
    {kFormatRG_EAC_SNorm, GL_COMPRESSED_SIGNED_RG11_EAC, nullptr, true},
    {kFormatRGBA_ASTC4X4_SRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, "GL_KHR_texture_compression_astc_ldr", false},
    {kFormatRGBA_ASTC4X4_UNorm, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, "GL_KHR_texture_compression_astc_ldr", false},
    {kFormatRGBA_ASTC5X5_SRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, "GL_KHR_texture_compression_astc_ldr", false},
    {kFormatRGBA_ASTC5X5_UNorm, GL_COMPRESSED_RGBA_ASTC_5x5_KHR, "GL_KHR_texture_compression_astc_ldr", false},
    {kFormatRGBA_ASTC6X6_SRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, "GL_KHR_texture_compression_astc_ldr", false},
    {kFormatRGBA_ASTC6X6_UNorm, GL_COMPRESSED_RGBA_ASTC_6x6_KHR, "GL_KHR_texture_compression_astc_ldr", false},
    {kFormatRGBA_ASTC8X8_SRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, "GL_KHR_texture_compression_astc_ldr", false},
    {kFormatRGBA_ASTC8X8_UNorm, GL_COMPRESSED_RGBA_ASTC_8x8_KHR, "GL_KHR_texture_compression_astc_ldr", false},
    {kFormatRGBA_ASTC10X10_SRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, "GL_KHR_texture_compression_astc_ldr", false},
    {kFormatRGBA_ASTC10X10_UNorm, GL_COMPRESSED_RGBA_ASTC_10x10_KHR, "GL_KHR_texture_compression_astc_ldr", false},
    {kFormatRGBA_ASTC12X12_SRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, "GL_KHR_texture_compression_astc_ldr", false},
    {kFormatRGBA_ASTC12X12_UNorm, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, "GL_KHR_texture_compression_astc_ldr", false},
};

// The error glCompressedTexImage2D reports for an image of the given bytes.
GLenum Upload(const GLFunctions& gl, GLenum internalFormat, int width, int height, const std::vector<uint8_t>& bytes, size_t size)
{
    // OpenGL keeps an error until it is asked for, so older ones are drained first; otherwise the
    // result below could belong to an earlier call.
    while (gl.getError() != GL_NO_ERROR)
    {
    }
    GLuint texture = 0;
    // A fresh texture for each upload keeps an accepted image from influencing the next attempt.
    gl.genTextures(1, &texture);
    gl.bindTexture(GL_TEXTURE_2D, texture);
    // The size is passed apart from the vector, so that the caller can announce one byte less with
    // the same data. It must not exceed bytes.size(), as the driver may read that many bytes.
    gl.compressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, static_cast<GLsizei>(size), bytes.data());
    // Fetched before the clean-up calls, so that it reports on the upload and not on them.
    const GLenum error = gl.getError();
    gl.bindTexture(GL_TEXTURE_2D, 0);
    gl.deleteTextures(1, &texture);
    return error;
}
} // namespace

// Brackets the size from both sides: the computed byte count has to be accepted and the count just
// below it refused. A size that is too small fails the first check, one that is too large fails as
// well, because OpenGL wants the exact number.
TEST(GraphicsFormatGpuSizes, CompressedImageSizesAreWhatTheDriverTakes)
{
    OffscreenGL& context = OffscreenGL::Instance();
    // Without a context the test ends here and shows the step that failed.
    ASSERT_TRUE(context.IsReady()) << context.Failure();
    const GLFunctions& gl = context.Functions();

    struct Size
    {
        int width;
        int height;
    };
    // Sides that do not fill whole blocks test the rounding up: 13 x 7 takes 4 x 2 blocks of 4 x 4
    // texels, 64 bytes at 8 bytes a block, but 3 x 2 blocks of 5 x 5, 96 bytes at 16 bytes a
    // block.
    const Size blockSizes[] = {{1, 1}, {13, 7}, {64, 64}};
    // At these sizes both ways of counting agree: 12 x 8 at 4 bits per pixel is 48 bytes, as are 3
    // x 2 blocks of 8 bytes. At 13 x 7 they would part, 45.5 bytes against 64.
    const Size multiplesOfFour[] = {{4, 4}, {12, 8}, {64, 64}};
    int checked = 0;
    for (const CompressedFormat& entry : kCompressedFormats)
    {
        const std::string name = GetGraphicsFormatName(entry.format).c_str();
        // Adds the format's name to every failure reported in this round of the loop.
        SCOPED_TRACE(name);
        ASSERT_TRUE(IsCompressedFormat(entry.format));
        if (entry.extension != nullptr && !context.HasExtension(entry.extension))
        {
            // A missing extension fails the test but does not end it, so the remaining formats are
            // still checked.
            ADD_FAILURE() << "the driver lacks " << entry.extension;
            continue;
        }
        // The conditional yields the chosen array itself only because both have the same type and
        // length. With different lengths they would decay to pointers and the loop would not
        // compile, so a size added to one list needs a partner in the other.
        for (const Size& size : entry.bitsPerPixelRule ? multiplesOfFour : blockSizes)
        {
            const uint64_t bytes = ComputeImageSize(size.width, size.height, entry.format);
            // Has to stop the test on 0, since bytes - 1 would then wrap around to the largest
            // 64-bit value.
            ASSERT_GT(bytes, 0u);
            // Zeros will do as the content, since the upload is judged by its byte count and not
            // by what the blocks decode to.
            const std::vector<uint8_t> image(bytes, 0);
            EXPECT_EQ(Upload(gl, entry.internalFormat, size.width, size.height, image, bytes), static_cast<GLenum>(GL_NO_ERROR))
                << size.width << " x " << size.height << ", " << bytes << " bytes";
            // OpenGL answers a byte count that does not fit the format and dimensions with
            // GL_INVALID_VALUE; another error would mean that the upload was refused for a
            // different reason.
            EXPECT_EQ(Upload(gl, entry.internalFormat, size.width, size.height, image, bytes - 1), static_cast<GLenum>(GL_INVALID_VALUE))
                << size.width << " x " << size.height << ", " << bytes - 1 << " bytes";
            ++checked;
        }
    }
    // Keeps the test from passing without a single upload. With all 37 formats available the count
    // reaches 111, three sizes each.
    EXPECT_GT(checked, 0);
}
} // namespace morix
