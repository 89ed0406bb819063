// A texture mixer's frame: two 256 x 256 inputs blended into its 256 x 256 output through the
// engine's own "Hidden/Compositing" (its stored asset woken as the player wakes it), on llvmpipe
// behind a real OpenGL Core device, each round ended by glFinish. The peer draws the same blend
// with raw GL: the same program text compiled by hand, the same two textures bound, the output
// cleared and one quad drawn into it. The ratio is what the engine adds around the driver's work.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Director/FrameData.h"
#include "Runtime/Director/TexturePlayable.h"
#include "Tools/BuiltinShaders/CompositingShader.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Benchmarks/BenchmarkGLDevice.h"

namespace texture_mixer_benchmarks
{
using namespace morix;

constexpr int kSize = 256;

// These repeat the numeric values of the standard GL enumerants under local names, so the raw
// calls below need no GL header macros.
constexpr GLenum kGLTexture2D = 0x0DE1;
constexpr GLenum kGLTexture0 = 0x84C0;
constexpr GLenum kGLFramebuffer = 0x8D40;
constexpr GLenum kGLColorAttachment0 = 0x8CE0;
constexpr GLenum kGLArrayBuffer = 0x8892;
constexpr GLenum kGLStaticDraw = 0x88E4;
constexpr GLenum kGLFloat = 0x1406;
constexpr GLenum kGLTriangles = 0x0004;
constexpr GLenum kGLRGBA = 0x1908;
constexpr GLenum kGLRGBA8 = 0x8058;
constexpr GLenum kGLUnsignedByte = 0x1401;
constexpr GLenum kGLMinFilter = 0x2801;
constexpr GLenum kGLMagFilter = 0x2800;
// Typed GLint, unlike its neighbours, because glTexParameteri takes its value as a signed integer.
constexpr GLint kGLLinear = 0x2601;
constexpr GLenum kGLVertexShader = 0x8B31;
constexpr GLenum kGLFragmentShader = 0x8B30;
constexpr GLenum kGLColorBufferBit = 0x4000;
constexpr GLenum kGLDepthBufferBit = 0x0100;
constexpr GLenum kGLStencilBufferBit = 0x0400;

// The compositing shader, woken from its stored bytes; the mixer finds it through the drawing
// record with its look-up by name pointed at it.
class MixerScene
{
public:
    // Any early return leaves m_Ready false with only part of the scene made. The destructor tests
    // each pointer and flag for that reason, so a half-built scene still unwinds.
    explicit MixerScene(GfxDeviceGLES& device) : m_Installed(device)
    {
        // The pool and the pass context are created only if none exists yet, and the flags record
        // it, so the destructor destroys just what this scene created.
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
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        TypeTree tree;
        // The asset is serialised and read back into a fresh Shader instead of being filled in
        // directly, so the shader takes its contents from bytes and then wakes in the mode for
        // objects loaded from a file.
        ShaderAssetWriter::WriteShaderObject(asset, bytes, tree);
        m_Shader = static_cast<Shader*>(
            ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        test::ReadObjectBytes(bytes, *m_Shader);
        m_Shader->SetName(asset.name.c_str());
        m_Shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
        s_Shader = m_Shader->GetInstanceID();
        m_Previous = installed;
        // The whole table is copied and one entry replaced, so the other services behave as
        // before. The installed table is this member itself, not a temporary, so it must stay
        // alive until the destructor puts the previous one back.
        m_Services = *installed;
        // The lambda captures nothing, so it reaches the shader through a static. It ignores the
        // name it is given: while this table is installed, a look-up of any name yields this
        // shader.
        m_Services.lookUpShaderByName = [](const char*) { return s_Shader; };
        SetTexturePlayableServices(&m_Services);
        // The material is reached through static calls and so is not tied to one mixer. Releasing
        // it after the table is swapped means the next request has to look the shader up through
        // the new entry.
        TextureMixerPlayable::ReleaseCompositingMaterial();
        m_Mixer = MORIX_NEW(TextureMixerPlayable, kMemDirector);
        // An ID of 0 means no material could be made. The mixer already exists here and is deleted
        // by the destructor.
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
            // Gives the inputs different contents: input 0 is cleared to (0, 0.25, 1, 1) and input
            // 1 to (0.5, 0.25, 1, 1).
            device.Clear(kGfxClearAll, ColorRGBA(0.5f * float(i), 0.25f, 1.0f, 1.0f), 1.0f, 0);
            // The weights 0.7 and 0.4 are the alpha and secondAlpha the peer uploads; change them
            // in both places or the two rows blend differently.
            m_Mixer->SetInput(i, m_Inputs[i], i == 0 ? 0.7f : 0.4f);
        }
        RenderTexture::SetActive(nullptr);
        m_Ready = true;
    }
    // Teardown runs against the order of use: the mixer goes before the inputs connected to it,
    // the material before the shader it was made from, and the previous service table returns
    // before m_Services dies.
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
        if (m_OwnsPool)
            TempRenderTexturePool::Destroy();
    }
    MixerScene(const MixerScene&) = delete;
    MixerScene& operator=(const MixerScene&) = delete;

    bool Ready() const { return m_Ready; }
    // Dereferences without a test, so call it only once Ready() has returned true.
    TextureMixerPlayable& Mixer() { return *m_Mixer; }

private:
    static inline InstanceID s_Shader = 0;
    // The first non-static member, hence built before the constructor body runs and destroyed
    // after the destructor body has released everything else.
    benchmarks::InstalledDevice m_Installed;
    bool m_OwnsPool = false;
    bool m_OwnsContext = false;
    bool m_Ready = false;
    Shader* m_Shader = nullptr;
    // Stays null until the table is swapped, which is how the destructor knows whether there is
    // anything to restore.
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
        // The inner block ends the scene's life while the device in gl still exists, and before
        // that device's state is invalidated.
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
            // glFinish returns only when the driver has completed the work, so each round's time
            // includes the rasterising and not just the queuing of commands.
            f.glFinish();
        }
    }
    gl.Device()->InvalidateState();
    state.SetItemsProcessed(state.iterations());
}

// The stage of the program text: its define put after the version line.
std::string Stage(const std::string& text, const char* stage)
{
    // GLSL wants the version directive ahead of other text, so the define goes second: "#version
    // N\nbody" becomes "#version N\n#define VERTEX\nbody". With no newline, npos + 1 wraps to 0
    // and the define lands in front of the whole text.
    const size_t line = text.find('\n');
    return text.substr(0, line + 1) + "#define " + stage + "\n" + text.substr(line + 1);
}

GLuint Compile(const GLFunctions& f, GLenum kind, const std::string& text)
{
    // The compile status is not read here; a stage that fails to compile makes the later link
    // fail, and the caller tests that.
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
    const GLuint vertex = Compile(f, kGLVertexShader, Stage(text, "VERTEX"));
    const GLuint fragment = Compile(f, kGLFragmentShader, Stage(text, "FRAGMENT"));
    f.glAttachShader(program, vertex);
    f.glAttachShader(program, fragment);
    // Attribute locations take effect only at the next link, so both are bound before
    // glLinkProgram. They must match the indices 0 and 1 used for the vertex array.
    f.glBindAttribLocation(program, 0, "in_POSITION0");
    f.glBindAttribLocation(program, 1, "in_TEXCOORD0");
    f.glLinkProgram(program);
    GLint linked = 0;
    f.glGetProgramiv(program, 0x8B82, &linked);

    // Textures 0 and 1 are the blend's inputs; texture 2 is the render target.
    GLuint textures[3] = {};
    f.glGenTextures(3, textures);
    std::string texels(size_t(kSize) * kSize * 4, '\x80');
    for (GLuint texture : textures)
    {
        f.glBindTexture(kGLTexture2D, texture);
        f.glTexImage2D(kGLTexture2D, 0, GLint(kGLRGBA8), kSize, kSize, 0, kGLRGBA, kGLUnsignedByte, texels.data());
        // GL's default minifying filter expects mipmaps. Only level 0 is uploaded, so without this
        // the textures would be incomplete and could not be sampled properly.
        f.glTexParameteri(kGLTexture2D, kGLMinFilter, kGLLinear);
        f.glTexParameteri(kGLTexture2D, kGLMagFilter, kGLLinear);
    }
    GLuint framebuffer = 0;
    f.glGenFramebuffers(1, &framebuffer);
    f.glBindFramebuffer(kGLFramebuffer, framebuffer);
    f.glFramebufferTexture2D(kGLFramebuffer, kGLColorAttachment0, kGLTexture2D, textures[2], 0);
    if (linked == 0 || f.glCheckFramebufferStatus(kGLFramebuffer) != 0x8CD5)
    {
        state.SkipWithError("the peer's program or target could not be made");
        return;
    }

    const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    float vertices[6 * 8];
    for (int i = 0; i < 6; ++i)
    {
        // Eight floats a vertex: a position (x, y, 0.1, 1), then a texture coordinate (x, y, 0,
        // 0). Corner 2, at (1, 1), fills vertices[16] to vertices[23] with 1, 1, 0.1, 1, 1, 1, 0,
        // 0.
        const float values[8] = {corners[i][0], corners[i][1], 0.1f, 1.0f, corners[i][0], corners[i][1], 0.0f, 0.0f};
        for (int j = 0; j < 8; ++j)
            vertices[i * 8 + j] = values[j];
    }
    GLuint vertexArray = 0, buffer = 0;
    f.glGenVertexArrays(1, &vertexArray);
    f.glBindVertexArray(vertexArray);
    f.glGenBuffers(1, &buffer);
    f.glBindBuffer(kGLArrayBuffer, buffer);
    f.glBufferData(kGLArrayBuffer, sizeof(vertices), vertices, kGLStaticDraw);
    for (GLuint attribute : {0u, 1u})
    {
        // The stride is 32 bytes; attribute 0 starts at byte 0 and attribute 1 at 1 * 4 * 4 = 16.
        f.glVertexAttribPointer(attribute, 4, kGLFloat, 0, 8 * sizeof(float), reinterpret_cast<const void*>(uintptr_t(attribute * 4 * sizeof(float))));
        f.glEnableVertexAttribArray(attribute);
    }
    Matrix4x4f unitOrtho = Matrix4x4f::identity;
    // Maps the unit square onto the whole viewport, so the quad's corners at 0 and 1 cover all 256
    // x 256 pixels; its depth of 0.1 lies within the clip range.
    unitOrtho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    const float scaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    const float alpha = 0.7f, secondAlpha = 0.4f;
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
        // Nothing in the loop undoes these bindings and uniforms, yet they are set again every
        // round, so the time covers a frame's full state setting as well as its draw.
        f.glBindFramebuffer(kGLFramebuffer, framebuffer);
        f.glViewport(0, 0, kSize, kSize);
        f.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        // The framebuffer has only a colour attachment; GL ignores the depth and stencil bits for
        // buffers that are not there.
        f.glClear(kGLColorBufferBit | kGLDepthBufferBit | kGLStencilBufferBit);
        f.glUseProgram(program);
        f.glUniformMatrix4fv(matrixVP, 1, 0, unitOrtho.GetPtr());
        f.glUniformMatrix4fv(objectToWorld, 1, 0, Matrix4x4f::identity.GetPtr());
        f.glUniform4fv(mainST, 1, scaleOffset);
        f.glUniform1fv(alphaLocation, 1, &alpha);
        f.glUniform1fv(secondAlphaLocation, 1, &secondAlpha);
        for (GLint unit = 0; unit < 2; ++unit)
        {
            // glBindTexture acts on the active unit, so the unit has to be chosen first.
            f.glActiveTexture(kGLTexture0 + GLenum(unit));
            f.glBindTexture(kGLTexture2D, textures[unit]);
        }
        // A sampler uniform holds a unit's index, 0 or 1, not a texture name or a kGLTexture0
        // value.
        f.glUniform1i(mainTexture, 0);
        f.glUniform1i(secondTexture, 1);
        f.glBindVertexArray(vertexArray);
        f.glDrawArrays(kGLTriangles, 0, 6);
        f.glFinish();
    }
    f.glBindFramebuffer(kGLFramebuffer, 0);
    f.glDeleteFramebuffers(1, &framebuffer);
    f.glDeleteTextures(3, textures);
    f.glDeleteBuffers(1, &buffer);
    f.glBindVertexArray(0);
    f.glDeleteVertexArrays(1, &vertexArray);
    f.glDeleteProgram(program);
    f.glDeleteShader(vertex);
    f.glDeleteShader(fragment);
    // The raw calls changed GL state without going through the device, so anything it remembers of
    // that state is dropped before gl is torn down.
    gl.Device()->InvalidateState();
    state.SetItemsProcessed(state.iterations());
}

// Wall time is reported because llvmpipe rasterises on its own threads, whose work the calling
// thread's CPU time would miss.
BENCHMARK(TextureMixerFrameMorix)->Name("BM_TextureMixerFrame256/Morix")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(TextureMixerFramePeer)->Name("BM_TextureMixerFrame256/Peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace texture_mixer_benchmarks
