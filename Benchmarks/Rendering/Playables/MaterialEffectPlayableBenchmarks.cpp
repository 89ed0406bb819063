// A material effect playable's frame: four 256 x 256 texture inputs bound to the four texture
// properties of a material over the engine's copy shader ("Hidden/BlitCopy", its stored asset
// woken as the player wakes it), then the copy of the first into the 256 x 256 output, on
// llvmpipe behind a real OpenGL Core device, each round ended by glFinish. ProcessFrame interns
// each property's name again from its text every frame; the peer does the same work with the
// names' ids kept. The ratio is the share of the frame the interning costs.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Director/FrameData.h"
#include "Runtime/Director/MaterialEffectPlayable.h"
#include "Runtime/Director/TexturePlayable.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Benchmarks/Support/BenchmarkBlitShader.h"
#include "Benchmarks/Support/BenchmarkGLDevice.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// The side of each input and the size given to the offscreen device. The output's size is not set
// from it directly: the peer takes the largest input width and height, which here come to 256 as
// well.
constexpr int kSize = 256;
constexpr int kInputs = 4;
// Position matters: input i is bound to name i, so _MainTex goes with input 0, the one that is
// copied to the output.
const char* const kTextureNames[kInputs] = {"_MainTex", "_SecondTex", "_ThirdTex", "_FourthTex"};

// The effect with its four inputs and the material over the copy shader, made and torn down
// around one benchmark.
class EffectScene
{
public:
    // Builds in stages and returns early when one fails, leaving m_Ready false. The destructor
    // still runs then, so it has to cope with a half-built scene.
    explicit EffectScene(GfxDeviceGLES& device) : m_Installed(device)
    {
        // The pool and the pass context are global. Each is created only when absent, and the flag
        // records that, so the destructor destroys only what this scene made.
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
        ShaderAssetDesc asset = MakeBuiltinBlitShaderAsset(kBlitMaterialCopy);
        m_Shader = benchmarks::WakeStoredShader(asset);
        if (m_Shader->GetRuntime() == nullptr)
            return;
        // Gives the shader's runtime a default entry for each of the four names, with a 2D
        // dimension and no texture, before the material is created from the shader.
        ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
        TexturePropertyValue unset;
        unset.binding.dimension = kTexDim2D;
        for (const char* name : kTextureNames)
            defaults->SetTextureValue(ShaderPropertyNameToID(name), unset);
        m_Shader->GetRuntime()->SetDefaultProperties(defaults);
        // Gives up this function's own hold on the store once the runtime has been handed it; the
        // local pointer is not to be used afterwards.
        defaults->Release();
        m_Material = Material::CreateWithShader(m_Shader, kHideFlagsHiddenAndNotSaved);
        m_Effect = MORIX_NEW(MaterialEffectPlayable, kMemDirector);
        m_Effect->SetMaterial(m_Material);
        m_Effect->SetInputCount(kInputs);
        for (int i = 0; i < kInputs; ++i)
        {
            m_Inputs[i] = MORIX_NEW(TexturePlayable, kMemDirector);
            auto* image = static_cast<RenderTexture*>(m_Inputs[i]->GetOutputTexture(kSize, kSize));
            if (image == nullptr)
                return;
            RenderTexture::SetActive(image);
            // Red rises by a quarter per input (0, 0.25, 0.5, 0.75) while the other channels stay
            // equal, so the four images differ.
            device.Clear(kGfxClearAll, ColorRGBA(0.25f * float(i), 0.5f, 1.0f, 1.0f), 1.0f, 0);
            m_Effect->SetInput(i, m_Inputs[i], 1.0f);
        }
        // The last input is still the active target after the loop; unsetting it keeps the first
        // frame from starting with one of its own sources bound for drawing.
        RenderTexture::SetActive(nullptr);
        // Set last, so it is true only if the shader, the material, the effect and all four inputs
        // were made.
        m_Ready = true;
    }
    // Users go before what they use: the effect before its inputs and material, the material
    // before its shader, and the pool last, since the inputs' textures come from it. The active
    // target is unset first because an early return in the constructor can leave an input bound.
    ~EffectScene()
    {
        RenderTexture::SetActive(nullptr);
        if (m_Effect != nullptr)
            MORIX_DELETE(m_Effect, kMemDirector);
        for (TexturePlayable* input : m_Inputs)
            if (input != nullptr)
                MORIX_DELETE(input, kMemDirector);
        if (m_Material != nullptr)
            Object::Delete(m_Material);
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
    // The scene owns raw pointers that its destructor deletes, so a copy would delete them twice.
    EffectScene(const EffectScene&) = delete;
    EffectScene& operator=(const EffectScene&) = delete;

    // Has to be checked before the accessors below are used: they dereference pointers that stay
    // null when the constructor returned early.
    bool Ready() const { return m_Ready; }
    MaterialEffectPlayable& Effect() { return *m_Effect; }
    Material& GetMaterial() { return *m_Material; }
    Texture* Input(int i) const { return static_cast<Texture*>(m_Inputs[i]->GetCurrentOutput()); }

private:
    // Being the first member, it is constructed before the constructor's body runs and destroyed
    // after the destructor's body, so the device stays installed while the engine objects are made
    // and deleted.
    benchmarks::InstalledDevice m_Installed;
    bool m_OwnsPool = false;
    bool m_OwnsContext = false;
    bool m_Ready = false;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    MaterialEffectPlayable* m_Effect = nullptr;
    TexturePlayable* m_Inputs[kInputs] = {};
};

void MaterialEffectFrameMorix(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kSize);
    if (gl.Device() == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    const GLFunctions& f = gl.Device()->GetGLApi().gl;
    {
        // The inner block ends the scene's life before InvalidateState is called and before the GL
        // device itself goes away.
        EffectScene scene(*gl.Device());
        if (!scene.Ready() || GetTexturePlayableServices() == nullptr)
        {
            state.SkipWithError("the effect could not be made");
            return;
        }
        const FrameData frame;
        for (auto _ : state)
        {
            scene.Effect().ProcessFrame(0, frame, nullptr);
            // Waits until the driver has finished the frame, so a round includes the drawing and
            // not just the handing over of commands.
            f.glFinish();
        }
    }
    gl.Device()->InvalidateState();
    state.SetItemsProcessed(state.iterations());
}

// The same frame with the four names' ids kept from the start.
void MaterialEffectFramePeer(benchmark::State& state)
{
    benchmarks::OffscreenGLDevice gl(kSize);
    if (gl.Device() == nullptr)
    {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    GfxDeviceGLES& device = *gl.Device();
    const GLFunctions& f = device.GetGLApi().gl;
    {
        EffectScene scene(device);
        // Fetched after the scene is made, because the scene's constructor may be what creates the
        // context.
        ShaderPassContext* context = GetGlobalShaderPassContext();
        if (!scene.Ready() || context == nullptr)
        {
            state.SkipWithError("the effect could not be made");
            return;
        }
        // Each name is turned into its id once, before timing. This is the only step of the frame
        // the peer is meant to save.
        FastPropertyName names[kInputs];
        for (int i = 0; i < kInputs; ++i)
            names[i].SetName(kTextureNames[i]);
        Material& material = scene.GetMaterial();
        for (auto _ : state)
        {
            // The result is not used; the call stands here so that the peer's round has this step
            // of the frame too.
            material.GetBuiltProperties();
            int32_t width = 0, height = 0;
            for (int i = 0; i < kInputs; ++i)
            {
                Texture* texture = scene.Input(i);
                material.SetTexture(names[i], texture);
                // Keeps the largest width and height over the inputs: from 0, four textures of 256
                // give 256 x 256.
                width = texture->GetDataWidth() > width ? texture->GetDataWidth() : width;
                height = texture->GetDataHeight() > height ? texture->GetDataHeight() : height;
            }
            // The output comes from the effect itself, as in the engine's frame, so both sides
            // draw into the same kind of target.
            auto* output = static_cast<RenderTexture*>(scene.Effect().GetOutputTexture(width, height));
            // The target active before the frame is put back after the copy, so every round starts
            // from the same state.
            RenderTexture* previous = RenderTexture::GetActive(0);
            RenderTexture::SetActive(output, 0, -1, 0);
            device.Clear(kGfxClearAll, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
            BlitWithMaterialPass(*context, scene.Input(0), output, 0, material, -1, BlitFlags{}, -1);
            RenderTexture::SetActive(previous, 0, -1, 0);
            f.glFinish();
        }
    }
    device.InvalidateState();
    state.SetItemsProcessed(state.iterations());
}

// Wall-clock time is used because llvmpipe rasterises on worker threads, whose work the calling
// thread's CPU time would leave out.
BENCHMARK(MaterialEffectFrameMorix)->Name("BM_MaterialEffectFrame4Names/Morix")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(MaterialEffectFramePeer)->Name("BM_MaterialEffectFrame4Names/Peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
