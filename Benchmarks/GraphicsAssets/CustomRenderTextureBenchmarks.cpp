// Custom render textures on the null device. A frame update of 100 registered textures with
// nothing to draw (each checks its surfaces, zones, second buffer and material checksum)
// against walking 100 pointers; and the dependency order of 1,000 textures with random
// dependencies against std::stable_sort of 1,000 integers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/AwakeFromLoadMode.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTextureManager.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// A shader declaring the two textures a material reads (no passes: nothing is drawn).
Shader* MakeTwoTextureShader()
{
    // Puts the shader together in code: the runtime gets its sub-shader and default properties
    // before the Shader object receives it.
    ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
    runtime->AddSubShader(MORIX_NEW(SubShader, kMemShader));
    ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
    // Both names are declared here because the dependency benchmark later sets textures under them
    // on materials made from this shader.
    defaults->SetTextureDefault(TexturePropertyIds(FastPropertyName("_MainTex").GetId()));
    defaults->SetTextureDefault(TexturePropertyIds(FastPropertyName("_SecondTex").GetId()));
    runtime->SetDefaultProperties(defaults);
    // Gives up the reference held since Create, so it has to follow the call that hands the store
    // to the runtime.
    defaults->Release();
    Shader* shader = static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    shader->SetName("Bench/CustomRenderTexture");
    shader->SetRuntime(runtime, true);
    return shader;
}

// The null device as the main one, able to make the textures' surfaces, and textures with
// materials of their own; everything goes at the end.
class CustomTextureWorld
{
public:
    // The whole capabilities structure is copied, so a single assignment in the destructor undoes
    // every change made below.
    CustomTextureWorld() : m_Previous(GetMainGfxDevice()), m_PreviousBackend(BackendGfxDevice()), m_Caps(GraphicsCapabilitiesInstance())
    {
        // The back end hands out the texture ids the dependencies are found by.
        SetMainGfxDevice(&m_Device);
        SetBackendGfxDevice(&m_Device);
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.maxRenderTextureSize = 4096;
        caps.npotRenderTextureSupport = 2;
        // Every format is marked as supported, so that no surface is refused for its format.
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        // A manager that already exists is used as it is. m_MadeManager records the other case, so
        // the destructor cleans up only a manager made here.
        if (CustomRenderTextureManager::Get() == nullptr)
        {
            CustomRenderTextureManager::InitializeClass();
            m_MadeManager = true;
        }
    }
    ~CustomTextureWorld()
    {
        // Users go before what they use: textures, then their materials, then the shader of those
        // materials. The manager is cleaned up once no texture of this world is left, and the
        // devices are put back last, so all of it is destroyed with the null device in place.
        for (CustomRenderTexture* texture : textures)
            Object::Delete(texture);
        for (Material* material : materials)
            Object::Delete(material);
        Object::Delete(m_Shader);
        if (m_MadeManager)
            CustomRenderTextureManager::CleanupClass();
        GraphicsCapabilitiesInstance() = m_Caps;
        SetBackendGfxDevice(m_PreviousBackend);
        SetMainGfxDevice(m_Previous);
    }

    // Makes a 16 x 16 texture with a material of its own. Size and update mode are set before the
    // texture wakes up, the material after. The world keeps ownership of both, so callers must not
    // delete what they get.
    CustomRenderTexture* Add()
    {
        CustomRenderTexture* texture = static_cast<CustomRenderTexture*>(ProduceObject(
            CustomRenderTexture::GetStaticTypeRecord(), CustomRenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        texture->SetWidth(16);
        texture->SetHeight(16);
        texture->SetUpdateMode(CustomRenderTexture::UpdateMode::OnRequest);
        texture->AwakeFromLoad(kAwakeModeClone);
        Material* material = Material::CreateWithShader(m_Shader, kHideFlagNone);
        // The texture is given an instance id, not a pointer; the materials list is what the
        // destructor deletes from.
        texture->SetMaterial(material->GetInstanceID());
        textures.push_back(texture);
        materials.push_back(material);
        return texture;
    }

    // The two lists run in parallel: the material at an index belongs to the texture at the same
    // index. Only Add should extend them.
    std::vector<CustomRenderTexture*> textures;
    std::vector<Material*> materials;

private:
    NullGfxDevice m_Device{GfxDeviceRenderer::Null};
    GfxDevice* m_Previous;
    GfxDevice* m_PreviousBackend;
    GraphicsCapabilities m_Caps;
    bool m_MadeManager = false;
    // Made while the members are initialised, so before the constructor body installs the null
    // device.
    Shader* m_Shader = MakeTwoTextureShader();
};

void BM_IdleFrameUpdateMorix(benchmark::State& state)
{
    CustomTextureWorld world;
    for (int i = 0; i < 100; ++i)
        world.Add();
    CustomRenderTextureManager& manager = *CustomRenderTextureManager::Get();
    // The frame number is passed by hand and goes up with every call, so each update counts as a
    // new frame.
    int32_t frame = 1000;
    // The first frames make the surfaces and record the materials.
    manager.FrameUpdateAt(frame++, 0.016f, false);
    manager.FrameUpdateAt(frame++, 0.016f, false);
    for (auto _ : state)
        manager.FrameUpdateAt(frame++, 0.016f, false);
}

void BM_IdleFrameUpdatePeer(benchmark::State& state)
{
    std::vector<float> timers(100);
    std::vector<float*> pointers;
    // The pointers stay good because timers has its full size from the start and never grows.
    for (float& timer : timers)
        pointers.push_back(&timer);
    for (auto _ : state)
    {
        for (float* timer : pointers)
            *timer += 0.016f;
        benchmark::DoNotOptimize(pointers.data());
        benchmark::ClobberMemory();
    }
}

void BM_DependencyOrderMorix(benchmark::State& state)
{
    CustomTextureWorld world;
    // The fixed seed gives the same dependencies and the same shuffle in every run.
    std::mt19937 random(77);
    const FastPropertyName slots[2] = {FastPropertyName("_MainTex"), FastPropertyName("_SecondTex")};
    // A texture reads only ones made before it, so there can be no cycle. The first has none to
    // read, and i > 0 also keeps random() % i from dividing by zero. Each of the two slots is
    // filled about half the time, so roughly three in four textures, about 750, get a dependency.
    for (int i = 0; i < 1000; ++i)
    {
        world.Add();
        // Up to two earlier textures read by this one's material.
        for (int k = 0; k < 2 && i > 0; ++k)
            if (random() % 2 == 0)
                world.materials.back()->SetTexture(slots[k], world.textures[random() % i]);
    }
    size_t dependent = 0;
    for (CustomRenderTexture* texture : world.textures)
    {
        // Has to come after all the SetTexture calls, since the dependencies are taken from what
        // the material holds at this point.
        texture->RefreshMaterialState();
        dependent += texture->GetDependencies().empty() ? 0 : 1;
    }
    // Reported with the result as a check: a count of 0 would mean that the sort had no
    // dependencies to respect.
    state.counters["with dependencies"] = static_cast<double>(dependent);
    // The order of creation already puts every texture after those it reads, so the copy is
    // shuffled to give the sort real work.
    std::vector<CustomRenderTexture*> shuffled = world.textures;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    dynamic_array<CustomRenderTexture*> list(kMemTempAlloc);
    for (auto _ : state)
    {
        state.PauseTiming();
        // The sort works in place, so every pass must start again from the same shuffled order;
        // otherwise later passes would be handed a sorted list.
        list.assign(shuffled.data(), shuffled.data() + shuffled.size());
        state.ResumeTiming();
        CustomRenderTextureManager::SortByDependencies(list);
        benchmark::DoNotOptimize(list.data());
    }
}

void BM_DependencyOrderPeer(benchmark::State& state)
{
    std::mt19937 random(77);
    std::vector<int> values(1000);
    // 1,000 values from 0 to 99 give about ten of each, so the stable sort has many equal elements
    // to keep in order.
    for (int& value : values)
        value = static_cast<int>(random() % 100);
    std::vector<int> list;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Restores the unsorted values outside the timing; after the first pass the assignment
        // reuses the memory list already has.
        list = values;
        state.ResumeTiming();
        std::stable_sort(list.begin(), list.end());
        benchmark::DoNotOptimize(list.data());
    }
}
} // namespace

BENCHMARK(BM_IdleFrameUpdateMorix)->Name("CustomRenderTextureIdleFrame100/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrameUpdatePeer)->Name("CustomRenderTextureIdleFrame100/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DependencyOrderMorix)->Name("CustomRenderTextureDependencyOrder1000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DependencyOrderPeer)->Name("CustomRenderTextureDependencyOrder1000/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
