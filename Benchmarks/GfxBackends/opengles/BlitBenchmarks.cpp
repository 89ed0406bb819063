// Blit: a 256 x 256 texture copied into a 256 x 256 render texture through the engine's copy
// shader ("Hidden/BlitCopy", its stored asset woken as the player wakes it) with BlitTexture,
// against raw GL drawing one full-target quad with the same program text into a framebuffer of
// its own (program, texture, matrices, scale-offset, quad, draw). Both on llvmpipe behind a real
// OpenGL Core device, each round ended by glFinish so that the rasterising counts. After the
// timed rounds each side copies once more into its cleared target and the run stops with an
// error unless both targets hold the source's texels (within a step of rounding).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxBackends/opengles/Programs/GpuProgramGLSL.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Benchmarks/Support/BenchmarkBlitShader.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkGLPrograms.h"
#include "Benchmarks/Support/BenchmarkObjects.h"
#include "Benchmarks/Support/BenchmarkPixels.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kBlitSize = 256;

std::vector<ColorRGBA32> SourceTexels()
{
    std::vector<ColorRGBA32> texels(size_t(kBlitSize) * kBlitSize);
    // The width is 256, so red is the column and green the row, and no two texels are alike: a
    // shifted or flipped copy is noticed. For i = 300 the texel is red 44, green 1 and blue 52
    // (2100 modulo 256).
    for (int i = 0; i < kBlitSize * kBlitSize; ++i)
        texels[size_t(i)] = ColorRGBA32(uint8_t(i), uint8_t(i >> 8), uint8_t(i * 7), 255);
    return texels;
}

// Null when the copied picture is the source's texels (each channel within one step) and the
// source is not the bare clear; otherwise what differs, for SkipWithError.
const char* CompareWithSource(const benchmarks::BenchmarkPixels& copied)
{
    const std::vector<ColorRGBA32> texels = SourceTexels();
    // Laid out as red, green, blue, alpha bytes, the order in which both benchmarks read their
    // targets back.
    benchmarks::BenchmarkPixels source(texels.size() * 4);
    for (size_t i = 0; i < texels.size(); ++i)
    {
        source[i * 4] = texels[i].r;
        source[i * 4 + 1] = texels[i].g;
        source[i * 4 + 2] = texels[i].b;
        source[i * 4 + 3] = texels[i].a;
    }
    // The argument order matters for the messages below: the helper calls its first picture the
    // engine's and its second the peer's.
    const char* error = benchmarks::CompareDrawnPictures(copied, source);
    if (error == nullptr)
        return nullptr;
    // The helper's words name the engine and the peer; here they are the copy and the source.
    if (std::strcmp(error, "the engine drew nothing") == 0)
        return "the copy is the bare clear";
    if (std::strcmp(error, "the peer drew nothing") == 0)
        return "the source is the bare clear";
    if (std::strcmp(error, "the engine and the peer drew different pictures") == 0)
        return "the copy differs from the source";
    // A message that matches none of the texts above is passed on as it stands, so a changed
    // wording in the helper still stops the run with an error.
    return error;
}

void BlitMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kBlitSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    benchmarks::InstalledDevice installed(*device);
    // Has to be in place before the first BlitTexture and stays until the function ends. It is
    // declared after the installed device, so it is destroyed before it.
    benchmarks::BlitCopyShaderScope blitShader;

    Texture2D* source = bench::Produce<Texture2D>();
    source->InitTexture(kBlitSize, kBlitSize, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0);
    const std::vector<ColorRGBA32> texels = SourceTexels();
    source->SetPixels32(0, texels.data(), int32_t(texels.size()));
    // Source and target have the same size, so with nearest filtering each target texel takes
    // exactly one source texel. The peer's textures are filtered the same way.
    source->GetSettingsForWrite().filterMode = kTexFilterNearest;
    source->Apply(false, false);
    source->ApplySettings();
    RenderTexture* destination = bench::Produce<RenderTexture>();
    destination->SetWidth(kBlitSize);
    destination->SetHeight(kBlitSize);
    destination->SetDepthFormat(kDepthFormatNone);
    ShaderPassContext context(kMemShader);
    context.stateFlag = 1;
    const GLFunctions& f = device->GetGLApi().gl;

    // An untimed first copy keeps one-off costs out of the rounds. The material is tested only
    // after it, and when it is null the loop is skipped but the cleanup below still runs.
    BlitTexture(context, source, destination);
    if (GetBlitMaterial(kBlitMaterialCopy) == nullptr)
        state.SkipWithError("the copy shader did not load");
    else
    {
        for (auto _ : state)
        {
            BlitTexture(context, source, destination);
            f.glFinish();
        }
        // Once more into the cleared destination, read back through the device.
        RenderTexture::SetActive(destination);
        // Without the clear, the picture left by the timed rounds would pass the comparison even
        // if this last copy drew nothing.
        device->Clear(kGfxClearAll, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        BlitTexture(context, source, destination);
        // Makes the destination active again for the read-back, whatever target the copy left
        // active.
        RenderTexture::SetActive(destination);
        benchmarks::BenchmarkPixels copied(size_t(kBlitSize) * kBlitSize * 4);
        GfxImageTarget image;
        image.pixels = copied.data();
        image.width = kBlitSize;
        image.height = kBlitSize;
        image.rowBytes = kBlitSize * 4;
        image.format = kTexFormatRGBA32;
        if (!device->ReadbackImage(image, 0, 0, kBlitSize, kBlitSize, 0, 0))
            state.SkipWithError("the destination could not be read back");
        else if (const char* error = CompareWithSource(copied))
            state.SkipWithError(error);
    }
    // The destination is deactivated before it is deleted, so no deleted texture stays the active
    // target.
    RenderTexture::SetActive(nullptr);
    Object::Delete(destination);
    Object::Delete(source);
    state.SetItemsProcessed(state.iterations());
}

// Does the same copy with raw GL calls. The engine device supplies the context and the function
// table, and the program is built from the built-in copy shader's text.
void BlitPeer(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kBlitSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    benchmarks::InstalledDevice installed(*device);
    GpuProgramParameters params;
    GpuProgramGLSL* program =
        benchmarks::MakeBenchmarkProgram(GetBuiltinBlitProgramText(kBlitMaterialCopy, GfxDeviceRenderer::OpenGLCore), params);
    // Nothing else has been created in GL by this function yet, so returning here leaves nothing
    // to delete.
    if (program == nullptr)
    {
        state.SkipWithError("the copy program did not link");
        return;
    }
    const GLFunctions& f = device->GetGLApi().gl;
    constexpr GLenum kTexture2D = 0x0DE1, kRGBA = 0x1908, kRGBA8 = 0x8058, kUnsignedByte = 0x1401, kNearest = 0x2600, kMinFilter = 0x2801,
                     kMagFilter = 0x2800, kFramebuffer = 0x8D40, kColorAttachment0 = 0x8CE0, kArrayBuffer = 0x8892, kStaticDraw = 0x88E4,
                     kFloat = 0x1406, kTriangleFan = 0x0006, kTexture0 = 0x84C0;
    const std::vector<ColorRGBA32> texels = SourceTexels();
    // Texture 0 is the source and gets the texels; texture 1 is the target and only gets storage,
    // as its data pointer is null.
    GLuint textures[2] = {};
    f.glGenTextures(2, textures);
    for (int i = 0; i < 2; ++i)
    {
        f.glBindTexture(kTexture2D, textures[i]);
        f.glTexImage2D(kTexture2D, 0, GLint(kRGBA8), kBlitSize, kBlitSize, 0, kRGBA, kUnsignedByte, i == 0 ? texels.data() : nullptr);
        // GL's default minifying filter expects mipmaps. These textures have only level 0, so
        // sampling the source would not work without this setting.
        f.glTexParameteri(kTexture2D, kMinFilter, GLint(kNearest));
        f.glTexParameteri(kTexture2D, kMagFilter, GLint(kNearest));
    }
    GLuint framebuffer = 0;
    f.glGenFramebuffers(1, &framebuffer);
    // The attachment call works on the bound framebuffer, so the binding comes first.
    f.glBindFramebuffer(kFramebuffer, framebuffer);
    f.glFramebufferTexture2D(kFramebuffer, kColorAttachment0, kTexture2D, textures[1], 0);
    // The blit's quad: corners at z 0.1 with their texture coordinates.
    const float quad[4][6] = {{0, 0, 0.1f, 1, 0, 0}, {0, 1, 0.1f, 1, 0, 1}, {1, 1, 0.1f, 1, 1, 1}, {1, 0, 0.1f, 1, 1, 0}};
    GLuint vertexArray = 0, buffer = 0;
    f.glGenVertexArrays(1, &vertexArray);
    f.glBindVertexArray(vertexArray);
    f.glGenBuffers(1, &buffer);
    f.glBindBuffer(kArrayBuffer, buffer);
    f.glBufferData(kArrayBuffer, sizeof(quad), quad, kStaticDraw);
    Matrix4x4f unitOrtho;
    // Maps the quad's 0 to 1 corners to clip -1 to 1, filling the target. The depth range of -1 to
    // 100 puts z 0.1 at about -0.98, inside the clip volume.
    unitOrtho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    // Locations are fixed once a program is linked, so they are looked up once here and not in the
    // timed rounds.
    const GLuint name = program->GetCurrentProgram();
    const GLint matrixVP = f.glGetUniformLocation(name, "morix_MatrixVP");
    const GLint objectToWorld = f.glGetUniformLocation(name, "morix_ObjectToWorld");
    const GLint scaleOffset = f.glGetUniformLocation(name, "_MainTex_ST");
    const GLint sampler = f.glGetUniformLocation(name, "_MainTex");
    const GLint position = f.glGetAttribLocation(name, "in_POSITION0");
    const GLint texCoord = f.glGetAttribLocation(name, "in_TEXCOORD0");
    // Scale 1 and offset 0 leave the texture coordinates as they are.
    const float unitScaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (auto _ : state)
    {
        // Each round sets the whole state again, even though the previous round left it in place,
        // so that a round stands for a complete blit.
        f.glBindFramebuffer(kFramebuffer, framebuffer);
        f.glViewport(0, 0, kBlitSize, kBlitSize);
        f.glUseProgram(name);
        f.glUniformMatrix4fv(matrixVP, 1, 0, unitOrtho.GetPtr());
        f.glUniformMatrix4fv(objectToWorld, 1, 0, Matrix4x4f::identity.GetPtr());
        f.glUniform4fv(scaleOffset, 1, unitScaleOffset);
        f.glActiveTexture(kTexture0);
        f.glBindTexture(kTexture2D, textures[0]);
        // The sampler's value is a texture unit index, and 0 matches the unit made active two
        // calls earlier.
        f.glUniform1i(sampler, 0);
        f.glBindVertexArray(vertexArray);
        f.glBindBuffer(kArrayBuffer, buffer);
        // A vertex is six floats, 24 bytes: four for the position, then two texture coordinates
        // starting at byte 16. The call records the buffer bound at that moment, so the bind above
        // must come first.
        f.glVertexAttribPointer(GLuint(position), 4, kFloat, 0, 6 * sizeof(float), nullptr);
        f.glEnableVertexAttribArray(GLuint(position));
        f.glVertexAttribPointer(GLuint(texCoord), 2, kFloat, 0, 6 * sizeof(float), reinterpret_cast<const void*>(4 * sizeof(float)));
        f.glEnableVertexAttribArray(GLuint(texCoord));
        // The fan makes two triangles, corners 0, 1, 2 and 0, 2, 3, which together cover the
        // target.
        f.glDrawArrays(kTriangleFan, 0, 4);
        f.glFinish();
    }
    // Once more into the cleared framebuffer, read back.
    f.glBindFramebuffer(kFramebuffer, framebuffer);
    benchmarks::ClearBoundTarget(f);
    // Relies on the program, uniforms, texture and vertex array that the last timed round left
    // bound.
    f.glDrawArrays(kTriangleFan, 0, 4);
    if (const char* error = CompareWithSource(benchmarks::ReadBoundTarget(f, kBlitSize)))
        state.SkipWithError(error);
    f.glBindFramebuffer(kFramebuffer, 0);
    f.glDeleteFramebuffers(1, &framebuffer);
    f.glDeleteTextures(2, textures);
    f.glBindVertexArray(0);
    f.glDeleteVertexArrays(1, &vertexArray);
    f.glDeleteBuffers(1, &buffer);
    MORIX_DELETE(program, kMemGfxDevice);
    // The raw calls changed GL bindings without going through the device, so its state is
    // invalidated before the device is torn down.
    device->InvalidateState();
    state.SetItemsProcessed(state.iterations());
}

// Real time is measured because llvmpipe rasterises on worker threads, whose work does not show in
// the calling thread's CPU time.
BENCHMARK(BlitMorix)->Name("BM_Blit256/Morix")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BlitPeer)->Name("BM_Blit256/Peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
