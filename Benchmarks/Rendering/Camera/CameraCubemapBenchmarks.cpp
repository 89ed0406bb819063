// A camera rendering an empty scene into a 64-pixel Cubemap (RenderToCubemap: six faces into a
// temporary target, each read back, then the cube uploaded) beside the same camera rendered six
// times on its own into a 64 x 64 render texture (StandaloneRender), on a real OpenGL Core
// device on llvmpipe; both wait for the GPU at the end of each round. The ratio is what the
// cube set-up, the read-backs and the upload add to six plain renders. The same into a cube
// render texture (each face copied in by the engine's blit, nothing read back) tells the
// read-backs' share apart.

#include <benchmark/benchmark.h>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Benchmarks/Support/BenchmarkBlitShader.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"
#include "Benchmarks/Support/BenchmarkObjects.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kFaceSize = 64;

class CubeBenchmarkScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kFaceSize; }
    int GetHeight() const override { return kFaceSize; }
};

enum class CubeTarget
{
    kCubemap,
    kRenderTexture,
};

void CubeRender(benchmark::State& state, bool engine, CubeTarget kind)
{
    benchmarks::OffscreenGLDevice gl(kFaceSize);
    GfxDeviceGLES* device = gl.Device();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    benchmarks::InstalledDevice installed(*device);
    ScreenManager* previousScreen = ScreenManagerInstance();
    CubeBenchmarkScreen screen;
    SetScreenManagerInstance(&screen);
    const bool ownsSurfaceMap = RenderTextureSurfaceMap::Instance() == nullptr;
    if (ownsSurfaceMap)
        RenderTextureSurfaceMap::Create();
    const bool ownsPool = TempRenderTexturePool::Instance() == nullptr;
    if (ownsPool)
        TempRenderTexturePool::CreateInstance();
    CreateGlobalShaderPassContext();
    {
        GameObject* gameObject = CreateGameObject("Cube Camera", "Transform", "Camera", nullptr);
        Camera& camera = *gameObject->QueryComponent<Camera>();
        // Out of the manager's frame: only the calls below render it.
        camera.SetEnabled(false);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetCullingMask(0);
        benchmarks::BlitCopyShaderScope blitShader;
        Cubemap* cube = bench::Produce<Cubemap>();
        cube->InitTexture(kFaceSize, kFaceSize, kTexFormatRGBA32, kTexture2DCreateNone, 6, 1, 0);
        RenderTexture* cubeTexture = bench::Produce<RenderTexture>();
        cubeTexture->SetWidth(kFaceSize);
        cubeTexture->SetHeight(kFaceSize);
        cubeTexture->SetDimension(kTexDimCube);
        cubeTexture->SetDepthFormat(kDepthFormatNone);
        cubeTexture->Create();
        Texture* into = kind == CubeTarget::kCubemap ? static_cast<Texture*>(cube) : static_cast<Texture*>(cubeTexture);
        RenderTexture* target = bench::Produce<RenderTexture>();
        target->SetWidth(kFaceSize);
        target->SetHeight(kFaceSize);
        target->Create();
        if (!engine)
            camera.SetTargetTexture(target);
        const GLFunctions& f = device->GetGLApi().gl;
        for (auto _ : state)
        {
            if (engine)
                benchmark::DoNotOptimize(camera.RenderToCubemap(into, 63));
            else
                for (int face = 0; face < 6; ++face)
                    camera.StandaloneRender(kRenderFlagSetRenderTarget, nullptr, "");
            f.glFinish();
        }
        camera.SetTargetTexture(nullptr);
        DestroyObjectImmediate(gameObject);
        Object::Delete(target);
        Object::Delete(cubeTexture);
        Object::Delete(cube);
        device->InvalidateState();
    }
    if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
        pool->DestroyAll();
    if (ownsPool)
        TempRenderTexturePool::Destroy();
    if (ownsSurfaceMap)
        RenderTextureSurfaceMap::Destroy();
    SetScreenManagerInstance(previousScreen);
    state.SetItemsProcessed(int64_t(state.iterations()) * 6);
}

void RenderToCubemapMorix(benchmark::State& state) { CubeRender(state, true, CubeTarget::kCubemap); }
void RenderToCubemapPeer(benchmark::State& state) { CubeRender(state, false, CubeTarget::kCubemap); }
void RenderToCubeRenderTextureMorix(benchmark::State& state) { CubeRender(state, true, CubeTarget::kRenderTexture); }
void RenderToCubeRenderTexturePeer(benchmark::State& state) { CubeRender(state, false, CubeTarget::kRenderTexture); }
} // namespace

BENCHMARK(RenderToCubemapMorix)->Name("BM_RenderToCubemap64/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderToCubemapPeer)->Name("BM_RenderToCubemap64/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderToCubeRenderTextureMorix)->Name("BM_RenderToCubeRenderTexture64/Morix")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderToCubeRenderTexturePeer)->Name("BM_RenderToCubeRenderTexture64/Peer")->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
