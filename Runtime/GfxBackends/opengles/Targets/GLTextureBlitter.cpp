/*
 * Draws a texture over the current viewport with one triangle and a small program that is built on
 * first use. Blit and BlitRect are the self-contained way in: they call Create, which builds the
 * program, buffers and render states once, and then draw. Draw, DrawFull and DrawRect build
 * nothing and do nothing while there is no program. The program text depends on the context level,
 * the output mode and the sRGB flag, so changing either of the last two throws the program away
 * and the next Create builds the other variant. A failed build is remembered until Forget runs,
 * directly or through Destroy.
 */
#include "Runtime/GfxBackends/opengles/Targets/GLTextureBlitter.h"

#include <cstdio>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"
#include "Runtime/GfxBackends/opengles/Targets/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"

namespace morix
{
namespace
{
// The two %s take the version line and the defines, which must come first because the ATTRIBUTE_IN
// and VARYING_OUT macros are used right after them. The texture coordinate is the triangle's own
// uv times the scale plus the offset.
constexpr const char* kBlitVertexFormat = "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\n"
                                          "VARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                                          "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n";
// Four %s: version line, defines, optional helper function, output expression. The helper has to
// stand before main because the output expression may call it.
constexpr const char* kBlitFragmentFormat = "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n"
                                            "    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n%svoid main()\n{\n"
                                            "    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n";
constexpr const char* kBlitDefinesES2 = "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
                                        "#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
constexpr const char* kBlitDefines = "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n"
                                     "#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n"
                                     "#define SAMPLE_TEXTURE_2D texture\n";
// step() picks the branch per channel: below 0.00313 the linear part, otherwise the power curve. A
// channel of 0.002 gives 0.0258, and 0.5 gives about 0.749 * 1.055 - 0.055 = 0.735.
constexpr const char* kLinearToSRGB =
    "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), "
    "step(vec3(0.003130), c));\n}\n";
// Output expression by output mode (row) and sRGB flag (column).
constexpr const char* kBlitOutputs[2][2] = {{"vec4(c.rgb, 1.0)", "vec4(LinearToSRGB(c.rgb), 1.0)"},
                                            {"c", "vec4(LinearToSRGB(c.rgb), c.a)"}};
// x, y, u, v of the triangle that covers the viewport.
constexpr float kBlitTriangle[12] = {-1.0f, 3.0f, 0.0f, 2.0f, -1.0f, -1.0f, 0.0f, 0.0f, 3.0f, -1.0f, 2.0f, 0.0f};
constexpr uint16_t kBlitIndices[3] = {0, 1, 2};

const char* BlitVersionLine(GLContextLevel level)
{
    if (level >= kGLContextLevelES30 && level <= kGLContextLevelES31AEP)
        return "#version 300 es";
    return level == kGLContextLevelES20 ? "" : "#version 150";
}

// The text is formatted twice, first to measure and then to write, so it has no fixed maximum
// length. The vertex format uses two of the four arguments; printf ignores the surplus ones.
String FormatBlitText(const char* format, const char* a, const char* b, const char* c = "", const char* d = "")
{
    const int length = std::snprintf(nullptr, 0, format, a, b, c, d);
    dynamic_array<char> buffer(kMemTempAlloc);
    // snprintf's length leaves out the terminating zero, hence the + 1. A negative result, an
    // encoding error, counts as length 0.
    buffer.resize(size_t(length > 0 ? length : 0) + 1);
    std::snprintf(buffer.data(), buffer.size(), format, a, b, c, d);
    return String(buffer.data());
}
} // namespace

String GLTextureBlitter::VertexText(GLContextLevel level)
{
    return FormatBlitText(kBlitVertexFormat, BlitVersionLine(level), level == kGLContextLevelES20 ? kBlitDefinesES2 : kBlitDefines);
}

String GLTextureBlitter::FragmentText(GLContextLevel level, GLBlitOutput output, bool srgb)
{
    return FormatBlitText(kBlitFragmentFormat, BlitVersionLine(level), level == kGLContextLevelES20 ? kBlitDefinesES2 : kBlitDefines,
                          srgb ? kLinearToSRGB : "", kBlitOutputs[output == kGLBlitKeepAlpha ? 1 : 0][srgb ? 1 : 0]);
}

// An existing program is returned as it is, without comparing output and srgb to what it was built
// with. To change them on a built blitter, go through SetOutputMode or SetSRGB, which drop the
// program first.
bool GLTextureBlitter::Create(const GLBlitDevice& blit, GLBlitOutput output, bool srgb)
{
    if (m_Program != 0)
        return true;
    if (m_Failed)
        return false;
    m_OutputMode = output;
    m_SRGB = srgb ? 1 : 0;
    GLApi& api = *blit.api;
    const GLContextLevel level = api.GetLevel();
    GLuint vertex = api.CompileShader(kGLStageVertex, VertexText(level).c_str());
    GLuint fragment = api.CompileShader(kGLStageFragment, FragmentText(level, m_OutputMode, m_SRGB != 0).c_str());
    const bool compiled = api.CheckShader(vertex) && api.CheckShader(fragment);
    if (compiled)
    {
        // Slot 0 is the vertex stage and slot 4 the fragment stage; the three between stay 0
        // because the blitter has no such stages.
        const GLuint stages[5] = {vertex, 0, 0, 0, fragment};
        m_Program = api.CreateProgramWithShaders(stages);
        // An attribute location takes effect at link time, so this must precede LinkProgram. Draw
        // feeds the triangle to attribute 0 and depends on it.
        api.gl.glBindAttribLocation(m_Program, 0, "vertex");
        api.LinkProgram(m_Program);
    }
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    if (!compiled || !api.CheckProgram(m_Program))
    {
        // One report; the blitter draws nothing from now on.
        MORIX_LOG_ERROR("OpenGL texture blitter: its program could not be built; blits are skipped\n");
        m_Program = 0;
        m_Failed = true;
        return false;
    }
    m_TexLocation = api.gl.glGetUniformLocation(m_Program, "tex");
    m_UVLocation = api.gl.glGetUniformLocation(m_Program, "uvOffsetAndScale");
    m_VertexBuffer = api.CreateBuffer(kGLBufferArray, sizeof(kBlitTriangle), kBlitTriangle, GL_STATIC_DRAW);
    m_IndexBuffer = api.CreateBuffer(kGLBufferElementArray, sizeof(kBlitIndices), kBlitIndices, GL_STATIC_DRAW);

    GfxDepthState depth;
    depth.depthWrite = 0;
    // With this compare each fragment passes, and with writes off the target's depth is left as it
    // was.
    depth.depthFunction = kGfxCompareAlways;
    m_DepthState = blit.device->CreateDepthState(depth);
    m_StencilState = blit.device->CreateStencilState(GfxStencilState());
    m_BlendState = blit.device->CreateBlendState(GfxBlendState());
    GfxRasterState raster;
    raster.cullMode = kGfxCullOff;
    m_RasterState = blit.device->CreateRasterState(raster);
    return true;
}

// Also works when nothing was built, since names of 0 are skipped, but blit.api must be set even
// then. Through Forget it clears the failure flag too, so the next Create tries again.
void GLTextureBlitter::Destroy(const GLBlitDevice& blit)
{
    GLApi& api = *blit.api;
    if (m_Program != 0)
        api.DeleteProgram(m_Program);
    if (m_VertexBuffer != 0)
        api.DeleteBuffer(m_VertexBuffer);
    if (m_IndexBuffer != 0)
        api.DeleteBuffer(m_IndexBuffer);
    Forget();
}

// The output mode and the sRGB flag survive, so the next Blit rebuilds the same variant.
void GLTextureBlitter::Forget()
{
    m_Program = 0;
    m_VertexBuffer = 0;
    m_IndexBuffer = 0;
    m_TexLocation = 0;
    m_UVLocation = 0;
    m_DepthState = nullptr;
    m_StencilState = nullptr;
    m_BlendState = nullptr;
    m_RasterState = nullptr;
    m_Failed = false;
}

// Nothing is rebuilt here: until the next Create, or a Blit that calls it, Draw finds no program
// and returns.
void GLTextureBlitter::SetSRGB(const GLBlitDevice& blit, bool srgb)
{
    if ((m_SRGB != 0) == srgb)
        return;
    Destroy(blit);
    m_SRGB = srgb ? 1 : 0;
}

void GLTextureBlitter::SetOutputMode(const GLBlitDevice& blit, GLBlitOutput output)
{
    if (m_OutputMode == output)
        return;
    Destroy(blit);
    m_OutputMode = output;
}

void GLTextureBlitter::Draw(const GLBlitDevice& blit, TextureID texture, const float uvOffsetAndScale[4])
{
    if (m_Program == 0)
        return;
    // An id without a record would sample whatever unit 0 holds: nothing is drawn instead.
    const TextureGLES* record = FindTextureGLES(texture);
    if (record == nullptr || record->name == 0)
        return;
    GLApi& api = *blit.api;
    api.UseProgram(m_Program, false);
    // Four floats per vertex, 16 bytes apart: x and y are the position, z and w the uv.
    api.SetVertexAttribute(0, m_VertexBuffer, 0, 4, 16, 0);
    api.BindElementArrayBuffer(m_IndexBuffer);
    api.BindTextureOnUnit(0, record->name, record->target);
    api.gl.glUniform1i(m_TexLocation, 0);
    api.gl.glUniform4fv(m_UVLocation, 1, uvOffsetAndScale);
    blit.device->SetBlendState(m_BlendState);
    blit.device->SetDepthState(m_DepthState);
    blit.device->SetStencilState(m_StencilState, 0);
    blit.device->SetRasterState(m_RasterState);
    if (FramebufferManagerGLES* manager = blit.framebuffers)
        manager->ApplyViewport();
    api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1, 2);
    api.BindElementArrayBuffer(0);
}

void GLTextureBlitter::DrawFull(const GLBlitDevice& blit, TextureID texture)
{
    const float full[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Draw(blit, texture, full);
}

// Source 128 x 64 at (64, 32) of a 256 x 128 texture gives offset (0.25, 0.25) and scale (0.5,
// 0.5), so the viewport's far corner samples (0.75, 0.75).
void GLTextureBlitter::DrawRect(const GLBlitDevice& blit, int sourceWidth, int sourceHeight, TextureID texture, int sourceX, int sourceY,
                                int sourceW, int sourceH, const RectInt& destination)
{
    // Guards the divisions below, and returns before the viewport or scissor is touched.
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return;
    const float uv[4] = {float(sourceX) / float(sourceWidth), float(sourceY) / float(sourceHeight), float(sourceW) / float(sourceWidth),
                         float(sourceH) / float(sourceHeight)};
    const bool scissor = blit.device->IsScissorEnabled();
    const RectInt scissorRect = blit.device->GetScissorRect();
    const RectInt viewport = blit.device->GetViewport();
    // Must be set before Draw, which has the framebuffer manager apply the viewport.
    blit.device->SetViewport(destination);
    blit.device->DisableScissor();
    Draw(blit, texture, uv);
    blit.device->SetViewport(viewport);
    // Where scissoring was off before, the DisableScissor above already matches the earlier state.
    if (scissor)
        blit.device->SetScissorRect(scissorRect);
}

void GLTextureBlitter::Blit(const GLBlitDevice& blit, TextureID texture)
{
    if (Create(blit, m_OutputMode, m_SRGB != 0))
        DrawFull(blit, texture);
}

void GLTextureBlitter::BlitRect(const GLBlitDevice& blit, int sourceWidth, int sourceHeight, TextureID texture, int sourceX, int sourceY,
                                int sourceW, int sourceH, const RectInt& destination)
{
    if (Create(blit, m_OutputMode, m_SRGB != 0))
        DrawRect(blit, sourceWidth, sourceHeight, texture, sourceX, sourceY, sourceW, sourceH, destination);
}
} // namespace morix
