// A VideoPlayer's output paths on llvmpipe behind a real OpenGL Core device, over a 1280 x 720
// VP8 clip made by Debian's ffmpeg, each round ended by glFinish.
//
// - VideoPlayerTargetPass: the render-texture mode's pass of a frame, a target of the video's own
//   size (which takes the frames itself: no pass) against a target of half its size (the draw
//   pass). The ratio shows what the same-size target saves; the half-size row's time is the pass.
// - VideoPlayerFarPlane: the far-plane drawing the camera hook makes, into the 1280 x 720 back
//   buffer, against a plain textured quad of the same size drawn with raw GL from a 1280 x 720
//   texture. The ratio is what the player adds around the driver's work.
// Both far-plane sides read the back buffer's centre back after the rounds and stop with an error
// if it is still the clear colour: a side that draws nothing would make the ratio meaningless.
// The clip has 30 frames, 3 in the test command's smoke run (whose figures are not read): the
// players show its first frame paused, and ffmpeg's encode of 30 took seconds of each row there.

#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Modules/Video/Conversion/VideoDecodeMaterial.h"
#include "Modules/Video/Manager/VideoManager.h"
#include "Modules/Video/Playback/VideoPlaybackService.h"
#include "Modules/Video/VideoPlacement.h"
#include "Modules/Video/VideoPlayer.h"
#include "Tools/BuiltinShaders/VideoDecodeShaders.h"
#include "Benchmarks/Support/BenchmarkBlitShader.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkPairedRows.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace video_player_output_benchmarks
{
using namespace morix;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

double WallSeconds(void*) { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// True when the bound framebuffer's centre is not the clear colour (opaque green).
bool CentreIsDrawn(const GLFunctions& f)
{
    uint8_t pixel[4] = {};
    f.glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return !(pixel[0] == 0 && pixel[1] == 255 && pixel[2] == 0);
}

// The clip, a wall clock, the conversion shader, the surface map and a pool of temporaries: what
// the player needs to decode and draw, installed for the row and taken away after it.
class VideoOutputWorld
{
public:
    explicit VideoOutputWorld(GfxDeviceGLES& device) : m_Installed(device)
    {
        char pattern[] = "/tmp/video_output_benchmark_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        m_Folder = pattern;
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30 -frames:v " +
                                    std::to_string(bench::Size(30, 3)) +
                                    " -c:v libvpx "
                                    "-b:v 2M '" +
                                    m_Folder + "/clip.webm'";
        if (std::system(command.c_str()) != 0 || GetVideoManager() == nullptr)
            return;
        m_PreviousTime = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        m_Time = static_cast<TimeManager*>(ProduceObject(TimeManager::GetStaticTypeRecord(), TimeManager::GetStaticTypeRecord(), 0,
                                                         kMemBaseObject, CreationMode::kRegister));
        if (m_Time == nullptr)
            return;
        m_Time->SetClock({WallSeconds, nullptr, nullptr});
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        m_OwnsSurfaceMap = RenderTextureSurfaceMap::Instance() == nullptr;
        RenderTextureSurfaceMap::Create();
        m_OwnsContext = GetGlobalShaderPassContext() == nullptr;
        if (m_OwnsContext)
            CreateGlobalShaderPassContext();
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        VideoDecodeCleanup();
        m_Shader = benchmarks::WakeStoredShader(MakeVideoDecodeShaderAsset());
        m_Mapper->AddShader(m_Shader);
        VideoDecodeInitComposite();
        m_OwnsPool = TempRenderTexturePool::Instance() == nullptr;
        if (m_OwnsPool)
            TempRenderTexturePool::CreateInstance();
        m_Made = true;
    }
    ~VideoOutputWorld()
    {
        for (InstanceID id : m_Nodes)
            if (Object* object = FindInInstanceIDMap(id, true))
                DestroyObjectImmediate(object);
        for (int i = 0; i < 500 && VideoPlaybackService::GetScheduler() != nullptr; ++i)
        {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        RenderTexture::SetActive(nullptr);
        for (auto it = m_Targets.rbegin(); it != m_Targets.rend(); ++it)
            Object::Delete(*it);
        if (m_OwnsPool)
        {
            TempRenderTexturePool::Instance()->DestroyAll();
            TempRenderTexturePool::Destroy();
        }
        VideoDecodeCleanup();
        if (m_Mapper != nullptr)
        {
            SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
            Object::Delete(m_Mapper);
        }
        if (m_Shader != nullptr)
            Object::Delete(m_Shader);
        if (m_OwnsContext)
            DestroyGlobalShaderPassContext();
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Destroy();
        if (m_Time != nullptr)
        {
            SetGameManagerByIndex(kManagerSlotTimeManager, m_PreviousTime);
            Object::Delete(m_Time);
        }
        if (!m_Folder.empty())
            (void)!std::system(("rm -rf '" + m_Folder + "'").c_str());
    }
    VideoOutputWorld(const VideoOutputWorld&) = delete;
    VideoOutputWorld& operator=(const VideoOutputWorld&) = delete;

    bool Made() const { return m_Made; }

    RenderTexture* Target(int width, int height)
    {
        auto* texture = static_cast<RenderTexture*>(ProduceObject(
            RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Targets.push_back(texture);
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDepthFormat(kDepthFormatNone);
        texture->SetColorFormat(kRTFormatARGB32);
        return texture->Create() ? texture : nullptr;
    }

    // A player of the clip in the mode, playing until its first frame is presented; null if that
    // takes longer than 30 seconds.
    VideoPlayer* PresentingPlayer(VideoRenderMode mode, RenderTexture* target)
    {
        GameObject* node = CreateGameObject("video", "Transform", "VideoPlayer", static_cast<const char*>(nullptr));
        m_Nodes.push_back(node->GetInstanceID());
        auto* player = node->QueryComponent<VideoPlayer>();
        player->m_PlayOnAwake = false;
        player->m_DataSource = kVideoSourceUrl;
        player->m_Url = (m_Folder + "/clip.webm").c_str();
        player->m_RenderMode = mode;
        player->m_TargetTexture = target;
        player->m_AspectRatio = kVideoAspectFitHorizontally;
        player->Play();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!player->HasPresentedFirstFrame() && player->GetPlayback() != nullptr)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return nullptr;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Paused on the frame, so every round draws the same texels.
        player->Pause();
        return player->HasPresentedFirstFrame() ? player : nullptr;
    }

private:
    static void Frame()
    {
        if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
            queue->ProcessCallbacks();
        GetVideoManager()->Update();
    }

    benchmarks::InstalledDevice m_Installed;
    std::string m_Folder;
    TimeManager* m_Time = nullptr;
    Object* m_PreviousTime = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    Shader* m_Shader = nullptr;
    std::vector<InstanceID> m_Nodes;
    std::vector<Object*> m_Targets;
    bool m_OwnsSurfaceMap = false;
    bool m_OwnsContext = false;
    bool m_OwnsPool = false;
    bool m_Made = false;
};

void VideoPlayerTargetPass(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kWidth, kHeight);
    if (gl.Device() == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    const GLFunctions& f = gl.Device()->GetGLApi().gl;
    {
        VideoOutputWorld world(*gl.Device());
        if (!world.Made())
        {
            state.SkipWithError("ffmpeg, the video manager or the conversion shader is missing");
            return;
        }
        RenderTexture* same = world.Target(kWidth, kHeight);
        RenderTexture* half = world.Target(kWidth / 2, kHeight / 2);
        VideoPlayer* samePlayer = same != nullptr ? world.PresentingPlayer(kVideoRenderRenderTexture, same) : nullptr;
        VideoPlayer* halfPlayer = half != nullptr ? world.PresentingPlayer(kVideoRenderRenderTexture, half) : nullptr;
        if (samePlayer == nullptr || halfPlayer == nullptr || samePlayer->GetTexture() != same || halfPlayer->GetTexture() == half)
        {
            state.SkipWithError("the players did not present into their targets as expected");
            return;
        }
        const auto drawsBefore = gl.Device()->GetFrameStats().drawCalls;
        // The engine side is the same-size target, its peer the half-size one: "vs_peer" is the
        // share of the half-size pass the same-size target still costs.
        bench::RunPairedRow(
            state,
            [&] {
                samePlayer->RenderToTargetTexture();
                f.glFinish();
            },
            [&] {
                halfPlayer->RenderToTargetTexture();
                f.glFinish();
            });
        if (gl.Device()->GetFrameStats().drawCalls == drawsBefore)
            state.SkipWithError("the half-size target's pass drew nothing");
    }
    gl.Device()->InvalidateState();
    state.SetItemsProcessed(state.iterations());
}
// The peer's program: the texture's texels on the unit quad, nothing else.
constexpr const char* kPeerVertex = "#version 450 core\n"
                                    "layout(location = 0) in vec2 position;\n"
                                    "out vec2 uv;\n"
                                    "void main() { uv = position; gl_Position = vec4(position * 2.0 - 1.0, 0.0, 1.0); }\n";
constexpr const char* kPeerFragment = "#version 450 core\n"
                                      "in vec2 uv;\n"
                                      "uniform sampler2D image;\n"
                                      "out vec4 color;\n"
                                      "void main() { color = texture(image, uv); }\n";

GLuint Compile(const GLFunctions& f, GLenum kind, const char* source)
{
    const GLuint shader = f.glCreateShader(kind);
    f.glShaderSource(shader, 1, &source, nullptr);
    f.glCompileShader(shader);
    return shader;
}

// A plain textured quad over the whole back buffer, from a texture of the video's size.
class PeerQuad
{
public:
    explicit PeerQuad(const GLFunctions& f) : m_F(f)
    {
        m_Program = f.glCreateProgram();
        m_Vertex = Compile(f, GL_VERTEX_SHADER, kPeerVertex);
        m_Fragment = Compile(f, GL_FRAGMENT_SHADER, kPeerFragment);
        f.glAttachShader(m_Program, m_Vertex);
        f.glAttachShader(m_Program, m_Fragment);
        f.glLinkProgram(m_Program);
        GLint linked = 0;
        f.glGetProgramiv(m_Program, 0x8B82, &linked);
        // Texels of a ramp, so the quad is not a flat colour the driver might shortcut.
        std::vector<uint8_t> texels(size_t(kWidth) * kHeight * 4);
        for (size_t i = 0; i < texels.size(); i += 4)
        {
            const size_t pixel = i / 4;
            texels[i] = uint8_t(pixel % kWidth * 255 / kWidth);
            texels[i + 1] = uint8_t(pixel / kWidth * 127 / kHeight);
            texels[i + 2] = 200;
            texels[i + 3] = 255;
        }
        f.glGenTextures(1, &m_Texture);
        f.glBindTexture(GL_TEXTURE_2D, m_Texture);
        f.glTexImage2D(GL_TEXTURE_2D, 0, GLint(GL_RGBA8), kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        const float corners[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
        f.glGenVertexArrays(1, &m_VertexArray);
        f.glBindVertexArray(m_VertexArray);
        f.glGenBuffers(1, &m_Buffer);
        f.glBindBuffer(GL_ARRAY_BUFFER, m_Buffer);
        f.glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        f.glVertexAttribPointer(0, 2, GL_FLOAT, 0, 2 * sizeof(float), nullptr);
        f.glEnableVertexAttribArray(0);
        f.glBindVertexArray(0);
        m_ImageLocation = f.glGetUniformLocation(m_Program, "image");
        m_Ready = linked != 0;
    }
    ~PeerQuad()
    {
        m_F.glDeleteTextures(1, &m_Texture);
        m_F.glDeleteBuffers(1, &m_Buffer);
        m_F.glDeleteVertexArrays(1, &m_VertexArray);
        m_F.glDeleteProgram(m_Program);
        m_F.glDeleteShader(m_Vertex);
        m_F.glDeleteShader(m_Fragment);
    }
    PeerQuad(const PeerQuad&) = delete;
    PeerQuad& operator=(const PeerQuad&) = delete;

    bool Ready() const { return m_Ready; }
    void Draw() const
    {
        const GLFunctions& f = m_F;
        f.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        f.glViewport(0, 0, kWidth, kHeight);
        // The device leaves culling and depth state in the context: the blit sets its own.
        f.glDisable(GL_CULL_FACE);
        f.glDisable(GL_DEPTH_TEST);
        f.glDisable(GL_STENCIL_TEST);
        f.glDisable(GL_BLEND);
        f.glDisable(GL_SCISSOR_TEST);
        f.glUseProgram(m_Program);
        f.glActiveTexture(GL_TEXTURE0);
        f.glBindTexture(GL_TEXTURE_2D, m_Texture);
        f.glUniform1i(m_ImageLocation, 0);
        f.glBindVertexArray(m_VertexArray);
        f.glDrawArrays(GL_TRIANGLES, 0, 6);
    }

private:
    const GLFunctions& m_F;
    GLuint m_Program = 0, m_Vertex = 0, m_Fragment = 0, m_Texture = 0, m_VertexArray = 0, m_Buffer = 0;
    GLint m_ImageLocation = -1;
    bool m_Ready = false;
};

void ClearBackBuffer(GfxDeviceGLES& device)
{
    RenderTexture::SetActive(nullptr);
    device.Clear(kGfxClearAll, ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
}

void VideoPlayerFarPlane(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kWidth, kHeight);
    if (gl.Device() == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    GfxDeviceGLES& device = *gl.Device();
    const GLFunctions& f = device.GetGLApi().gl;
    {
        VideoOutputWorld world(device);
        if (!world.Made())
        {
            state.SkipWithError("ffmpeg, the video manager or the conversion shader is missing");
            return;
        }
        VideoPlayer* player = world.PresentingPlayer(kVideoRenderCameraFarPlane, nullptr);
        PeerQuad peer(f);
        if (player == nullptr || player->GetTexture() == nullptr || !peer.Ready())
        {
            state.SkipWithError("the player presented nothing or the peer's quad could not be made");
            return;
        }
        bool engineDrew = false, peerDrew = false;
        ClearBackBuffer(device);
        bench::RunPairedRow(
            state,
            [&] {
                player->DrawToTarget(float(kWidth), float(kHeight));
                f.glFinish();
            },
            [&] {
                peer.Draw();
                f.glFinish();
                device.InvalidateState();
            });
        // Each side once more over a cleared back buffer, read back.
        ClearBackBuffer(device);
        player->DrawToTarget(float(kWidth), float(kHeight));
        f.glFinish();
        f.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        engineDrew = CentreIsDrawn(f);
        device.InvalidateState();
        ClearBackBuffer(device);
        device.InvalidateState();
        f.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        f.glFinish();
        const bool cleared = !CentreIsDrawn(f);
        peer.Draw();
        f.glFinish();
        peerDrew = CentreIsDrawn(f);
        device.InvalidateState();
        if (!cleared)
            state.SkipWithError("the back buffer was not cleared before the read-back");
        else if (!engineDrew)
            state.SkipWithError("the far-plane drawing left the back buffer's clear");
        else if (!peerDrew)
            state.SkipWithError("the peer's quad left the back buffer's clear");
    }
    device.InvalidateState();
    state.SetItemsProcessed(state.iterations());
}

// A fixed count: the same-size side costs next to nothing, so a minimum time of its own would
// never be reached (one in the smoke run).
BENCHMARK(VideoPlayerTargetPass)
    ->Name("BM_VideoPlayerTargetPass/SameSizeVsHalf")
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(bench::Runs(300));
BENCHMARK(VideoPlayerFarPlane)->Name("BM_VideoPlayerFarPlane1280x720/Morix")->Unit(benchmark::kMicrosecond)->UseManualTime();
} // namespace video_player_output_benchmarks
} // namespace MORIX_BENCHMARK_LOCAL
