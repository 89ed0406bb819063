#include "Runtime/GraphicsAssets/Textures/CustomRenderTextureManager.h"

#include <algorithm>

#include "Runtime/Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Foundation/Callbacks/UpCallSlot.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTexture.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const CustomRenderTextureBlitHooks*> s_BlitHooks;
constinit CustomRenderTextureManager* s_Manager = nullptr;

constexpr const char* kPropertyNames[CustomRenderTextureManager::kPropertyCount] = {
    "CustomRenderTextureCenters", "CustomRenderTextureSizesAndRotations", "CustomRenderTexturePrimitiveIDs",
    "CustomRenderTextureParameters", "_CustomRenderTextureInfo", "_SelfTexture2D", "_SelfTexture3D", "_SelfTextureCube",
};

using TextureList = dynamic_array<CustomRenderTexture*>;

bool Contains(const TextureList& list, const CustomRenderTexture* texture) { return std::find(list.begin(), list.end(), texture) != list.end(); }

void AddUnique(TextureList& list, CustomRenderTexture* texture)
{
    if (!Contains(list, texture))
        list.push_back(texture);
}

void RemoveFirst(TextureList& list, const CustomRenderTexture* texture)
{
    auto found = std::find(list.begin(), list.end(), texture);
    if (found != list.end())
        list.erase(found);
}

void RemoveAll(TextureList& list, const CustomRenderTexture* texture)
{
    list.erase(std::remove(list.begin(), list.end(), texture), list.end());
}

// The pending lists are rebuilt each frame: their storage goes with them.
void Free(TextureList& list)
{
    list.clear();
    list.shrink_to_fit();
}

const DeviceDepthState* CreateUpdateDepthState(GfxDevice& device)
{
    GfxDepthState state;
    state.depthWrite = 0;
    state.depthFunction = kGfxCompareAlways;
    return device.CreateDepthState(state);
}
} // namespace

void SetCustomRenderTextureBlitHooks(const CustomRenderTextureBlitHooks* hooks) { s_BlitHooks.Set(hooks); }
const CustomRenderTextureBlitHooks* GetCustomRenderTextureBlitHooks() { return s_BlitHooks.Get(); }

CustomRenderTextureManager::CustomRenderTextureManager()
    : m_AllTextures(kMemTexture), m_PendingInitializations(kMemTexture), m_EveryFrameInitializations(kMemTexture),
      m_EveryFrameUpdates(kMemTexture), m_PendingUpdates(kMemTexture), m_PendingRefreshes(kMemTexture)
{
    for (int32_t i = 0; i < kPropertyCount; ++i)
    {
        FastPropertyName name;
        name.SetName(kPropertyNames[i]);
        m_PropertyIDs[i] = name.GetId();
    }
}

CustomRenderTextureManager::~CustomRenderTextureManager() = default;

void CustomRenderTextureManager::InitializeClass()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = MORIX_NEW(CustomRenderTextureManager, kMemTexture);
    // A refused registration leaves the resources to the first frame update.
    GetEngineCallbacks().graphicsDeviceCreated.Register(&OnDeviceCallback);
}

void CustomRenderTextureManager::CleanupClass()
{
    if (s_Manager == nullptr)
        return;
    GetEngineCallbacks().graphicsDeviceCreated.Unregister(&OnDeviceCallback);
    MORIX_DELETE(s_Manager, kMemTexture);
    s_Manager = nullptr;
}

CustomRenderTextureManager* CustomRenderTextureManager::Get() { return s_Manager; }

void CustomRenderTextureManager::OnDeviceCallback()
{
    CustomRenderTextureManager* manager = Get();
    if (manager == nullptr)
        return;
    manager->CreateDeviceResources();
    for (size_t i = 0; i < manager->m_AllTextures.size(); ++i)
    {
        CustomRenderTexture& texture = *manager->m_AllTextures[i];
        manager->PrepareMaterialArrays(texture);
        manager->RequestInitialization(texture);
        manager->RequestUpdate(texture, 1);
    }
}

// ---- Registration and scheduling.

void CustomRenderTextureManager::Register(CustomRenderTexture& texture)
{
    if (Contains(m_AllTextures, &texture))
        return;
    PrepareMaterialArrays(texture);
    if (Material* material = PPtr<Material>::FromInstanceID(texture.GetMaterial()).Get())
    {
        const Shader* shader = material->GetShaderOrError();
        if (shader == nullptr || !shader->HasUsableRuntime())
        {
            material->GetBuiltProperties();
            return;
        }
    }
    m_PendingRefreshes.push_back(&texture);
    m_AllTextures.push_back(&texture);
    Reschedule(texture);
}

void CustomRenderTextureManager::Unregister(CustomRenderTexture& texture)
{
    RemoveAll(m_PendingUpdates, &texture);
    RemoveAll(m_PendingInitializations, &texture);
    RemoveAll(m_EveryFrameUpdates, &texture);
    RemoveAll(m_EveryFrameInitializations, &texture);
    RemoveAll(m_PendingRefreshes, &texture);
    // No dependencies left on either side: the dependents see a change next frame.
    texture.ForgetDependencies();
    texture.ClearDependents();
    RemoveAll(m_AllTextures, &texture);
}

void CustomRenderTextureManager::Reschedule(CustomRenderTexture& texture)
{
    using UpdateMode = CustomRenderTexture::UpdateMode;
    const UpdateMode initialization = texture.GetInitializationMode();
    const UpdateMode update = texture.GetUpdateMode();
    if (update == UpdateMode::EveryFrame)
        RemoveFirst(m_PendingUpdates, &texture);
    if (initialization == UpdateMode::EveryFrame)
        RemoveAll(m_PendingInitializations, &texture);
    RemoveAll(m_EveryFrameUpdates, &texture);
    RemoveAll(m_EveryFrameInitializations, &texture);
    if (initialization == UpdateMode::Once)
        AddUnique(m_PendingInitializations, &texture);
    else if (initialization == UpdateMode::EveryFrame)
        AddUnique(m_EveryFrameInitializations, &texture);
    if (update == UpdateMode::Once)
        AddUnique(m_PendingUpdates, &texture);
    else if (update == UpdateMode::EveryFrame)
    {
        AddUnique(m_EveryFrameUpdates, &texture);
        m_ResortEveryFrameUpdates = true;
    }
}

void CustomRenderTextureManager::RequestInitialization(CustomRenderTexture& texture)
{
    if (texture.GetInitializationMode() != CustomRenderTexture::UpdateMode::EveryFrame)
        AddUnique(m_PendingInitializations, &texture);
}

void CustomRenderTextureManager::RequestUpdate(CustomRenderTexture& texture, int32_t count)
{
    if (texture.GetUpdateMode() == CustomRenderTexture::UpdateMode::EveryFrame)
        return;
    for (int32_t i = 0; i < count; ++i)
        m_PendingUpdates.push_back(&texture);
}

void CustomRenderTextureManager::PrepareMaterialArrays(CustomRenderTexture& texture)
{
    Material* material = PPtr<Material>::FromInstanceID(texture.GetMaterial()).Get();
    if (material == nullptr)
        return;
    const Vector4f zeroVectors[CustomRenderTexture::kMaxZonesPerBatch] = {};
    const float zeroFloats[CustomRenderTexture::kMaxZonesPerBatch] = {};
    const int32_t count = static_cast<int32_t>(CustomRenderTexture::kMaxZonesPerBatch);
    material->SetVectorArray(FastPropertyName::FromId(m_PropertyIDs[kPropertyCenters]), zeroVectors, count);
    material->SetVectorArray(FastPropertyName::FromId(m_PropertyIDs[kPropertySizesAndRotations]), zeroVectors, count);
    material->SetFloatArray(FastPropertyName::FromId(m_PropertyIDs[kPropertyPrimitiveIDs]), zeroFloats, count);
}

// ---- Device resources.

Material* CustomRenderTextureManager::GetBlitMaterial() const
{
    if (Material* material = PPtr<Material>::FromInstanceID(m_BlitMaterial).Get())
        return material;
    // Made again when it went with unused objects, or when the shader came later.
    const ScriptMapper* mapper = ScriptMapperInstance();
    Shader* shader = mapper != nullptr ? mapper->LookUpShaderByName(String("Hidden/BlitCopy", kMemTempAlloc)) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved);
    const_cast<CustomRenderTextureManager*>(this)->m_BlitMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void CustomRenderTextureManager::CreateDeviceResources()
{
    m_DeviceResourcesCreated = true;
    GetBlitMaterial();
    if (m_DepthState == nullptr)
        if (GfxDevice* device = CurrentOrMainGfxDevice())
            m_DepthState = CreateUpdateDepthState(*device);
}

// ---- The frame.

void CustomRenderTextureManager::FrameUpdate(bool force)
{
    const TimeManager* time = TimeManagerInstance();
    FrameUpdateAt(time != nullptr ? time->GetFrameCount() : 0, time != nullptr ? time->GetDeltaTime() : 0.0f, force);
}

void CustomRenderTextureManager::FrameUpdateAt(int32_t frame, float deltaTime, bool force)
{
    if (frame == m_LastFrame && !force)
        return;
    m_LastFrame = frame;
    if (!m_DeviceResourcesCreated)
        CreateDeviceResources();
    for (size_t i = 0; i < m_PendingRefreshes.size(); ++i)
        m_PendingRefreshes[i]->RefreshMaterialState();
    Free(m_PendingRefreshes);
    for (size_t i = 0; i < m_AllTextures.size(); ++i)
        m_AllTextures[i]->PrepareForFrame(deltaTime);
    InitializeList(m_PendingInitializations);
    InitializeList(m_EveryFrameInitializations);
    UpdateList(m_PendingUpdates, true);
    UpdateList(m_EveryFrameUpdates, m_ResortEveryFrameUpdates);
    Free(m_PendingUpdates);
    Free(m_PendingInitializations);
    m_ResortEveryFrameUpdates = false;
}

void CustomRenderTextureManager::InitializeList(const dynamic_array<CustomRenderTexture*>& textures)
{
    if (textures.empty())
        return;
    RenderTexture* active = RenderTexture::GetActive(0);
    for (size_t i = 0; i < textures.size(); ++i)
        InitializeTexture(*textures[i]);
    RenderTexture::SetActive(active, 0, -1, 0);
}

void CustomRenderTextureManager::UpdateList(dynamic_array<CustomRenderTexture*>& textures, bool sort)
{
    if (textures.empty())
        return;
    if (sort)
        SortByDependencies(textures);
    RenderTexture* active = RenderTexture::GetActive(0);
    for (size_t i = 0; i < textures.size(); ++i)
        UpdateTexture(*textures[i]);
    RenderTexture::SetActive(active, 0, -1, 0);
}

// ---- Dependency order.

void CustomRenderTextureManager::CollectAllDependencies(const CustomRenderTexture& texture, dynamic_array<InstanceID>& out)
{
    out.clear();
    const InstanceID self = texture.GetInstanceID();
    // A breadth-first walk; out doubles as the queue and the set met so far.
    auto add = [&](InstanceID id) {
        if (id != self && std::find(out.begin(), out.end(), id) == out.end() && CustomRenderTexture::FindExisting(id) != nullptr)
            out.push_back(id);
    };
    for (InstanceID id : texture.GetDependencies())
        add(id);
    for (size_t next = 0; next < out.size(); ++next)
        if (const CustomRenderTexture* met = CustomRenderTexture::FindExisting(out[next]))
            for (InstanceID id : met->GetDependencies())
                add(id);
}

void CustomRenderTextureManager::SortByDependencies(dynamic_array<CustomRenderTexture*>& textures)
{
    // A pairwise comparison is not a strict weak order here (a texture without dependencies
    // must precede one with them even when the two are unrelated, while unrelated textures with
    // dependencies are equivalent), so a comparison sort is undefined on it. Instead: textures
    // without dependencies first, in list order; then a topological order of the rest by
    // "depends on", taking the earliest ready entry each time and, within a cycle, the earliest
    // entry left.
    const size_t count = textures.size();
    if (count < 2)
        return;
    dynamic_array<InstanceID> dependencies(kMemTempAlloc);
    dynamic_array<CustomRenderTexture*> independent(kMemTempAlloc);
    dynamic_array<CustomRenderTexture*> dependent(kMemTempAlloc);
    // The closures of the dependent entries, one after the other; entry j's from closureStart[j].
    dynamic_array<InstanceID> closures(kMemTempAlloc);
    dynamic_array<uint32_t> closureStart(kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        CollectAllDependencies(*textures[i], dependencies);
        if (dependencies.empty())
        {
            independent.push_back(textures[i]);
            continue;
        }
        dependent.push_back(textures[i]);
        closureStart.push_back(static_cast<uint32_t>(closures.size()));
        closures.append(dependencies.data(), dependencies.size());
    }
    closureStart.push_back(static_cast<uint32_t>(closures.size()));
    const uint32_t rest = static_cast<uint32_t>(dependent.size());

    // Each dependent entry by texture ID (a texture may be listed twice), for the edges.
    struct Position
    {
        InstanceID id;
        uint32_t index;
        bool operator<(const Position& other) const { return id != other.id ? id < other.id : index < other.index; }
    };
    dynamic_array<Position> positions(kMemTempAlloc);
    for (uint32_t i = 0; i < rest; ++i)
        positions.push_back(Position{dependent[i]->GetInstanceID(), i});
    std::sort(positions.begin(), positions.end());
    // Edge i -> j when entry j depends on the texture of entry i, as (i, j) pairs sorted by i.
    struct Edge
    {
        uint32_t from;
        uint32_t to;
        bool operator<(const Edge& other) const { return from != other.from ? from < other.from : to < other.to; }
    };
    dynamic_array<Edge> edges(kMemTempAlloc);
    dynamic_array<uint32_t> waiting(kMemTempAlloc);
    waiting.resize(rest);
    for (uint32_t j = 0; j < rest; ++j)
    {
        for (uint32_t k = closureStart[j]; k < closureStart[j + 1]; ++k)
        {
            auto at = std::lower_bound(positions.begin(), positions.end(), Position{closures[k], 0});
            for (; at != positions.end() && at->id == closures[k]; ++at)
            {
                edges.push_back(Edge{at->index, j});
                ++waiting[j];
            }
        }
    }
    std::sort(edges.begin(), edges.end());
    dynamic_array<uint32_t> firstEdge(kMemTempAlloc);
    firstEdge.resize(rest + 1);
    for (const Edge& edge : edges)
        ++firstEdge[edge.from + 1];
    for (uint32_t i = 0; i < rest; ++i)
        firstEdge[i + 1] += firstEdge[i];
    // The same edges by destination, for the cycle breaking.
    dynamic_array<Edge> incoming(kMemTempAlloc);
    incoming.assign(edges.data(), edges.data() + edges.size());
    std::sort(incoming.begin(), incoming.end(), [](const Edge& a, const Edge& b) { return a.to != b.to ? a.to < b.to : a.from < b.from; });
    dynamic_array<uint32_t> firstIncoming(kMemTempAlloc);
    firstIncoming.resize(rest + 1);
    for (const Edge& edge : incoming)
        ++firstIncoming[edge.to + 1];
    for (uint32_t i = 0; i < rest; ++i)
        firstIncoming[i + 1] += firstIncoming[i];
    const auto hasEdge = [&](uint32_t from, uint32_t to) {
        return std::binary_search(edges.begin() + firstEdge[from], edges.begin() + firstEdge[from + 1], Edge{from, to});
    };

    // A min-heap of the entries whose dependencies are all placed.
    dynamic_array<uint32_t> ready(kMemTempAlloc);
    const auto later = [](uint32_t a, uint32_t b) { return a > b; };
    for (uint32_t i = 0; i < rest; ++i)
        if (waiting[i] == 0)
            ready.push_back(i);
    std::make_heap(ready.begin(), ready.end(), later);
    dynamic_array<uint8_t> placed(kMemTempAlloc);
    placed.resize(rest);
    size_t output = 0;
    for (CustomRenderTexture* texture : independent)
        textures[output++] = texture;
    for (uint32_t emitted = 0; emitted < rest; ++emitted)
    {
        uint32_t next;
        if (!ready.empty())
        {
            std::pop_heap(ready.begin(), ready.end(), later);
            next = ready.back();
            ready.pop_back();
        }
        else
        {
            // Only cycles are left, and what depends on them: the earliest entry whose every
            // dependency left depends on it in turn (a member of a cycle nothing else waits
            // for) breaks one.
            next = rest;
            for (uint32_t candidate = 0; candidate < rest && next == rest; ++candidate)
            {
                if (placed[candidate] != 0)
                    continue;
                bool breaksACycle = true;
                for (uint32_t e = firstIncoming[candidate]; e < firstIncoming[candidate + 1] && breaksACycle; ++e)
                {
                    const uint32_t dependency = incoming[e].from;
                    breaksACycle = placed[dependency] != 0 || hasEdge(candidate, dependency);
                }
                if (breaksACycle)
                    next = candidate;
            }
            for (uint32_t candidate = 0; candidate < rest && next == rest; ++candidate)
                if (placed[candidate] == 0)
                    next = candidate;
        }
        placed[next] = 1;
        textures[output++] = dependent[next];
        for (uint32_t e = firstEdge[next]; e < firstEdge[next + 1]; ++e)
        {
            const uint32_t successor = edges[e].to;
            if (placed[successor] != 0 || waiting[successor] == 0)
                continue;
            if (--waiting[successor] == 0)
            {
                ready.push_back(successor);
                std::push_heap(ready.begin(), ready.end(), later);
            }
        }
    }
}
} // namespace morix
