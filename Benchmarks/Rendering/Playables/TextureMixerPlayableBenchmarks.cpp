// A texture mixer's frame: two 256 x 256 inputs blended into its 256 x 256 output through the
// engine's own "Hidden/Compositing" (its stored asset woken as the player wakes it), on llvmpipe
// behind a real OpenGL Core device, each round ended by glFinish. The peer draws the same blend
// with raw GL: the same program text compiled by hand, two textures of the same texels bound, the
// output cleared and one quad drawn into it. The ratio is what the engine adds around the driver's
// work.
// Both sides read their output back after the rounds and stop with an error unless every pixel is
// the blend of their inputs: a side that draws nothing (a quad culled by state the device left in
// the context, say) costs the driver a clear alone and would make the ratio meaningless.

#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Director/FrameData.h"
#include "Runtime/Director/TexturePlayable.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxBackends/opengles/Targets/FramebufferManagerGLES.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Tools/BuiltinShaders/CompositingShader.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Benchmarks/Support/BenchmarkBlitShader.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace texture_mixer_benchmarks
{
using namespace morix;

constexpr int kSize = 256;

constexpr float kWeights[2] = {0.7f, 0.4f};
// The inputs' colours; the engine clears its inputs to them, the peer uploads their bytes.
constexpr float kInputColors[2][4] = {{0.0f, 0.25f, 1.0f, 1.0f}, {0.5f, 0.25f, 1.0f, 1.0f}};

using Pixels = std::vector<uint8_t>;

// The bound framebuffer's kSize x kSize RGBA8 pixels.
Pixels ReadBoundPixels(const GLFunctions& f)
{
    Pixels pixels(size_t(kSize) * kSize * 4);
    f.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// A render texture's pixels through its colour surface's framebuffer, the device's bindings kept.
Pixels ReadRenderTexture(GfxDeviceGLES& device, Object* object)
{
    auto* texture = static_cast<RenderTexture*>(object);
    if (texture == nullptr || texture->GetColorSurfaceHandle() == nullptr)
        return {};
    FramebufferManagerGLES& manager = *device.GetFramebufferManager();
    GLApi& api = device.GetGLApi();
    const GLObjectHandle before = api.GetBoundFramebuffer(kGLReadFramebuffer);
    api.BindFramebuffer(kGLReadFramebuffer, manager.GetColorFramebuffer(static_cast<SurfaceGLES*>(texture->GetColorSurfaceHandle())));
    Pixels pixels = ReadBoundPixels(api.gl);
    api.BindFramebuffer(kGLReadFramebuffer, before);
    manager.ResetBindingState();
    return pixels;
}

// Input i's pixels as the peer uploads them.
Pixels InputPixels(int i)
{
    Pixels pixels(size_t(kSize) * kSize * 4);
    for (size_t at = 0; at < pixels.size(); ++at)
        pixels[at] = uint8_t(std::lround(kInputColors[i][at % 4] * 255.0f));
    return pixels;
}

// True when both sides blend the same texels: the engine's cleared inputs are the peer's
// uploaded ones within one step of rounding.
bool AreThePeersInputs(const Pixels& first, const Pixels& second)
{
    const Pixels* read[2] = {&first, &second};
    for (int i = 0; i < 2; ++i)
    {
        const Pixels expected = InputPixels(i);
        if (read[i]->size() != expected.size())
            return false;
        for (size_t at = 0; at < expected.size(); ++at)
            if (std::abs(int((*read[i])[at]) - int(expected[at])) > 1)
                return false;
    }
    return true;
}

// True when every pixel of the output is first x 0.7 + second x 0.4 of the inputs' pixels,
// within one step of rounding.
bool IsTheBlend(const Pixels& output, const Pixels& first, const Pixels& second)
{
    if (output.size() != size_t(kSize) * kSize * 4 || first.size() != output.size() || second.size() != output.size())
        return false;
    for (size_t i = 0; i < output.size(); ++i)
    {
        const float expected = std::min(255.0f, float(first[i]) * kWeights[0] + float(second[i]) * kWeights[1]);
        if (std::fabs(float(output[i]) - expected) > 1.0f)
            return false;
    }
    return true;
}

// The compositing shader, woken from its stored bytes; the mixer finds it through the drawing
// record with its look-up by name pointed at it.
class MixerScene
{
public:
    explicit MixerScene(GfxDeviceGLES& device) : m_Installed(device)
    {
        if (TempRenderTexturePool::Instance() == nullptr)
        {
            TempRenderTexturePool::CreateInstance();
            m_OwnsPool = true;
        }
        if (GetGlobalShaderPassContext() == nullptr)
        {
            CreateGlobalShaderPassContext();
            m_OwnsContext = true;
        }
        const TexturePlayableServices* installed = GetTexturePlayableServices();
        if (installed == nullptr)
            return;
        ShaderAssetDesc asset = MakeCompositingShaderAsset();
        m_Shader = benchmarks::WakeStoredShader(asset);
        s_Shader = m_Shader->GetInstanceID();
        m_Previous = installed;
        m_Services = *installed;
        m_Services.lookUpShaderByName = [](const char*) { return s_Shader; };
        SetTexturePlayableServices(&m_Services);
        TextureMixerPlayable::ReleaseCompositingMaterial();
        m_Mixer = MORIX_NEW(TextureMixerPlayable, kMemDirector);
        if (TextureMixerPlayable::GetCompositingMaterialID() == 0)
            return;
        m_Mixer->SetInputCount(2);
        for (int i = 0; i < 2; ++i)
        {
            m_Inputs[i] = MORIX_NEW(TexturePlayable, kMemDirector);
            auto* image = static_cast<RenderTexture*>(m_Inputs[i]->GetOutputTexture(kSize, kSize));
            if (image == nullptr)
                return;
            RenderTexture::SetActive(image);
            const float* color = kInputColors[i];
            device.Clear(kGfxClearAll, ColorRGBA(color[0], color[1], color[2], color[3]), 1.0f, 0);
            m_Mixer->SetInput(i, m_Inputs[i], kWeights[i]);
        }
        RenderTexture::SetActive(nullptr);
        m_Ready = true;
    }
    ~MixerScene()
    {
        RenderTexture::SetActive(nullptr);
        if (m_Mixer != nullptr)
            MORIX_DELETE(m_Mixer, kMemDirector);
        for (TexturePlayable* input : m_Inputs)
            if (input != nullptr)
                MORIX_DELETE(input, kMemDirector);
        TextureMixerPlayable::ReleaseCompositingMaterial();
        if (m_Previous != nullptr)
            SetTexturePlayableServices(m_Previous);
        if (m_Shader != nullptr)
            Object::Delete(m_Shader);
        if (m_OwnsContext)
            DestroyGlobalShaderPassContext();
        // The textures the scene took from the pool go with it, and a pool of its own after them.
        if (m_OwnsPool)
        {
            TempRenderTexturePool::Instance()->DestroyAll();
            TempRenderTexturePool::Destroy();
        }
        else if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
            pool->CollectUnused(-1);
    }
    MixerScene(const MixerScene&) = delete;
    MixerScene& operator=(const MixerScene&) = delete;

    bool Ready() const { return m_Ready; }
    TextureMixerPlayable& Mixer() { return *m_Mixer; }
    TexturePlayable& Input(int i) { return *m_Inputs[i]; }

private:
    static inline InstanceID s_Shader = 0;
    benchmarks::InstalledDevice m_Installed;
    bool m_OwnsPool = false;
    bool m_OwnsContext = false;
    bool m_Ready = false;
    Shader* m_Shader = nullptr;
    const TexturePlayableServices* m_Previous = nullptr;
    TexturePlayableServices m_Services;
    TextureMixerPlayable* m_Mixer = nullptr;
    TexturePlayable* m_Inputs[2] = {};
};

void TextureMixerFrameMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kSize);
    if (gl.Device() == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    const GLFunctions& f = gl.Device()->GetGLApi().gl;
    {
        MixerScene scene(*gl.Device());
        if (!scene.Ready())
        {
            state.SkipWithError("the mixer could not be made");
            return;
        }
        const FrameData frame;
        for (auto _ : state)
        {
            scene.Mixer().ProcessFrame(0, frame, nullptr);
            f.glFinish();
        }
        GfxDeviceGLES& device = *gl.Device();
        const Pixels first = ReadRenderTexture(device, scene.Input(0).GetTexture());
        const Pixels second = ReadRenderTexture(device, scene.Input(1).GetTexture());
        if (!AreThePeersInputs(first, second))
            state.SkipWithError("the mixer's inputs are not the peer's");
        else if (!IsTheBlend(ReadRenderTexture(device, scene.Mixer().GetCurrentOutput()), first, second))
            state.SkipWithError("the mixer's output is not the blend of its inputs");
    }
    gl.Device()->InvalidateState();
    state.SetItemsProcessed(state.iterations());
}

// The stage of the program text: its define put after the version line.
std::string Stage(const std::string& text, const char* stage)
{
    const size_t line = text.find('\n');
    return text.substr(0, line + 1) + "#define " + stage + "\n" + text.substr(line + 1);
}

GLuint Compile(const GLFunctions& f, GLenum kind, const std::string& text)
{
    const GLuint shader = f.glCreateShader(kind);
    const char* source = text.c_str();
    f.glShaderSource(shader, 1, &source, nullptr);
    f.glCompileShader(shader);
    return shader;
}

void TextureMixerFramePeer(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kSize);
    if (gl.Device() == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    const GLFunctions& f = gl.Device()->GetGLApi().gl;
    const std::string text = GetCompositingProgramText(GfxDeviceRenderer::OpenGLCore);
    const GLuint program = f.glCreateProgram();
    const GLuint vertex = Compile(f, GL_VERTEX_SHADER, Stage(text, "VERTEX"));
    const GLuint fragment = Compile(f, GL_FRAGMENT_SHADER, Stage(text, "FRAGMENT"));
    f.glAttachShader(program, vertex);
    f.glAttachShader(program, fragment);
    f.glBindAttribLocation(program, 0, "in_POSITION0");
    f.glBindAttribLocation(program, 1, "in_TEXCOORD0");
    f.glLinkProgram(program);
    GLint linked = 0;
    f.glGetProgramiv(program, 0x8B82, &linked);

    GLuint textures[3] = {};
    f.glGenTextures(3, textures);
    const Pixels inputs[2] = {InputPixels(0), InputPixels(1)};
    for (int i = 0; i < 3; ++i)
    {
        f.glBindTexture(GL_TEXTURE_2D, textures[i]);
        f.glTexImage2D(GL_TEXTURE_2D, 0, GLint(GL_RGBA8), kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, i < 2 ? inputs[i].data() : nullptr);
        f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    GLuint framebuffer = 0;
    f.glGenFramebuffers(1, &framebuffer);
    f.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    f.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[2], 0);
    if (linked == 0 || f.glCheckFramebufferStatus(GL_FRAMEBUFFER) != 0x8CD5)
    {
        state.SkipWithError("the peer's program or target could not be made");
        return;
    }

    const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    float vertices[6 * 8];
    for (int i = 0; i < 6; ++i)
    {
        const float values[8] = {corners[i][0], corners[i][1], 0.1f, 1.0f, corners[i][0], corners[i][1], 0.0f, 0.0f};
        for (int j = 0; j < 8; ++j)
            vertices[i * 8 + j] = values[j];
    }
    GLuint vertexArray = 0, buffer = 0;
    f.glGenVertexArrays(1, &vertexArray);
    f.glBindVertexArray(vertexArray);
    f.glGenBuffers(1, &buffer);
    f.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    f.glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    for (GLuint attribute : {0u, 1u})
    {
        f.glVertexAttribPointer(attribute, 4, GL_FLOAT, 0, 8 * sizeof(float),
                                reinterpret_cast<const void*>(uintptr_t(attribute * 4 * sizeof(float))));
        f.glEnableVertexAttribArray(attribute);
    }
    Matrix4x4f unitOrtho = Matrix4x4f::identity;
    unitOrtho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    const float scaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    const float alpha = kWeights[0], secondAlpha = kWeights[1];
    // The blit pass's state (no culling, no depth or stencil test, no blending), set as the
    // engine sets it: the device leaves back faces culled with clockwise fronts in the context,
    // and this quad's triangles wind counter-clockwise.
    f.glDisable(GL_CULL_FACE);
    f.glDisable(GL_DEPTH_TEST);
    f.glDisable(GL_STENCIL_TEST);
    f.glDisable(GL_BLEND);
    f.glDisable(GL_SCISSOR_TEST);
    // Locations looked up once, as the engine keeps them.
    const GLint matrixVP = f.glGetUniformLocation(program, "morix_MatrixVP");
    const GLint objectToWorld = f.glGetUniformLocation(program, "morix_ObjectToWorld");
    const GLint mainST = f.glGetUniformLocation(program, "_MainTex_ST");
    const GLint alphaLocation = f.glGetUniformLocation(program, "_AlphaParam");
    const GLint secondAlphaLocation = f.glGetUniformLocation(program, "_SecondAlphaParam");
    const GLint mainTexture = f.glGetUniformLocation(program, "_MainTex");
    const GLint secondTexture = f.glGetUniformLocation(program, "_SecondTex");
    for (auto _ : state)
    {
        f.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        f.glViewport(0, 0, kSize, kSize);
        f.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        f.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        f.glUseProgram(program);
        f.glUniformMatrix4fv(matrixVP, 1, 0, unitOrtho.GetPtr());
        f.glUniformMatrix4fv(objectToWorld, 1, 0, Matrix4x4f::identity.GetPtr());
        f.glUniform4fv(mainST, 1, scaleOffset);
        f.glUniform1fv(alphaLocation, 1, &alpha);
        f.glUniform1fv(secondAlphaLocation, 1, &secondAlpha);
        for (GLint unit = 0; unit < 2; ++unit)
        {
            f.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
            f.glBindTexture(GL_TEXTURE_2D, textures[unit]);
        }
        f.glUniform1i(mainTexture, 0);
        f.glUniform1i(secondTexture, 1);
        f.glBindVertexArray(vertexArray);
        f.glDrawArrays(GL_TRIANGLES, 0, 6);
        f.glFinish();
    }
    if (!IsTheBlend(ReadBoundPixels(f), inputs[0], inputs[1]))
        state.SkipWithError("the peer's output is not the blend of its inputs");
    f.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    f.glDeleteFramebuffers(1, &framebuffer);
    f.glDeleteTextures(3, textures);
    f.glDeleteBuffers(1, &buffer);
    f.glBindVertexArray(0);
    f.glDeleteVertexArrays(1, &vertexArray);
    f.glDeleteProgram(program);
    f.glDeleteShader(vertex);
    f.glDeleteShader(fragment);
    gl.Device()->InvalidateState();
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(TextureMixerFrameMorix)->Name("BM_TextureMixerFrame256/Morix")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(TextureMixerFramePeer)->Name("BM_TextureMixerFrame256/Peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace texture_mixer_benchmarks
} // namespace MORIX_BENCHMARK_LOCAL
