/*
 * Keeps the registered custom render textures on lists of raw pointers and refreshes, initializes
 * and updates them in the course of a frame. Register, Reschedule and the two Request methods fill
 * the lists; FrameUpdateAt works through them, empties the pending ones and keeps the every-frame
 * ones. When the order of an update list may be stale, SortByDependencies builds a graph of which
 * texture reads which, groups cycles with FindComponents and reorders the list so that, outside a
 * cycle, a texture follows what it reads. The single manager lives in s_Manager between
 * InitializeClass and CleanupClass, and OnDeviceCallback schedules the registered textures again
 * after a device is created.
 */
#include "Runtime/GraphicsAssets/Textures/CustomRenderTextureManager.h"

#include <algorithm>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTexture.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const CustomRenderTextureBlitHooks*> s_BlitHooks;
// Null before InitializeClass and after CleanupClass, so what Get returns has to be checked, as
// OnDeviceCallback does.
constinit CustomRenderTextureManager* s_Manager = nullptr;

// Indexed by the manager's kProperty constants: the constructor stores the ID of entry i in
// m_PropertyIDs[i], so a name moved here without its constant would send the arrays to the wrong
// shader property.
constexpr const char* kPropertyNames[CustomRenderTextureManager::kPropertyCount] = {
    "CustomRenderTextureCenters", "CustomRenderTextureSizesAndRotations", "CustomRenderTexturePrimitiveIDs",
    "CustomRenderTextureParameters", "_CustomRenderTextureInfo", "_SelfTexture2D", "_SelfTexture3D", "_SelfTextureCube",
};

using TextureList = dynamic_array<CustomRenderTexture*>;

bool Contains(const TextureList& list, const CustomRenderTexture* texture) { return std::find(list.begin(), list.end(), texture) != list.end(); }

// For lists where one entry per texture is enough; RequestUpdate bypasses it because there the
// repeats count.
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
    // std::remove only moves the kept entries forward, in their order; the erase then cuts off the
    // leftover tail.
    list.erase(std::remove(list.begin(), list.end(), texture), list.end());
}

// The pending lists are rebuilt each frame: their storage goes with them.
void Free(TextureList& list)
{
    list.clear();
    list.shrink_to_fit();
}

// Depth is neither tested nor written under this state: the comparison passes for whatever the
// depth buffer holds.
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
    // Names are turned into IDs once here, so PrepareMaterialArrays can go through FromId without
    // touching the strings.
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
    // A second call keeps the existing manager and its lists, and does not register the callback
    // twice.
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
    // The callback goes first, so that a device creation can no longer reach the manager while it
    // is being deleted. Resetting the pointer afterwards makes Get return null and lets
    // InitializeClass start again.
    GetEngineCallbacks().graphicsDeviceCreated.Unregister(&OnDeviceCallback);
    MORIX_DELETE(s_Manager, kMemTexture);
    s_Manager = nullptr;
}

CustomRenderTextureManager* CustomRenderTextureManager::Get() { return s_Manager; }

// Puts the registered textures back to work on a new device: zeroed material arrays, one
// initialization and one update each. Textures in every-frame mode are turned away by the Request
// methods, since their own lists already run them in the next frame update.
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
    // Registering twice has no effect. A second entry in m_AllTextures would make PrepareForFrame
    // run twice per frame and apply the delta time twice.
    if (Contains(m_AllTextures, &texture))
        return;
    PrepareMaterialArrays(texture);
    if (Material* material = PPtr<Material>::FromInstanceID(texture.GetMaterial()).Get())
    {
        const Shader* shader = material->GetShaderOrError();
        // With an unusable shader the texture ends up on no list at all. The check at the top
        // therefore does not find it, and a later Register call can go through in full. A texture
        // without a material skips this test and is registered.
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
    // The lists hold plain pointers, so a texture has to leave every one of them before it goes
    // away. RemoveAll matters most for the pending updates, where RequestUpdate may have queued
    // the same texture several times.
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

// Brings the lists in line with the texture's current modes. Mode Once queues a single pass,
// EveryFrame gives a lasting entry, and another mode adds nothing, so the texture then waits for
// RequestInitialization or RequestUpdate.
void CustomRenderTextureManager::Reschedule(CustomRenderTexture& texture)
{
    using UpdateMode = CustomRenderTexture::UpdateMode;
    const UpdateMode initialization = texture.GetInitializationMode();
    const UpdateMode update = texture.GetUpdateMode();
    if (update == UpdateMode::EveryFrame)
        RemoveFirst(m_PendingUpdates, &texture);
    if (initialization == UpdateMode::EveryFrame)
        RemoveAll(m_PendingInitializations, &texture);
    // Taken off both every-frame lists whatever the new modes are; otherwise a texture switched
    // away from EveryFrame would go on running.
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
        // The entry was just appended at the end, which may be ahead of its readers or behind
        // them, so the next FrameUpdateAt has to sort this list again.
        m_ResortEveryFrameUpdates = true;
    }
}

void CustomRenderTextureManager::RequestInitialization(CustomRenderTexture& texture)
{
    // An every-frame texture is initialized in the next frame anyway; a pending entry would do the
    // work twice.
    if (texture.GetInitializationMode() != CustomRenderTexture::UpdateMode::EveryFrame)
        AddUnique(m_PendingInitializations, &texture);
}

void CustomRenderTextureManager::RequestUpdate(CustomRenderTexture& texture, int32_t count)
{
    if (texture.GetUpdateMode() == CustomRenderTexture::UpdateMode::EveryFrame)
        return;
    // One entry per requested pass, duplicates intended: a count of 3 leaves three entries and
    // UpdateTexture runs three times in the next frame. A count of zero or less queues nothing.
    for (int32_t i = 0; i < count; ++i)
        m_PendingUpdates.push_back(&texture);
}

void CustomRenderTextureManager::PrepareMaterialArrays(CustomRenderTexture& texture)
{
    Material* material = PPtr<Material>::FromInstanceID(texture.GetMaterial()).Get();
    if (material == nullptr)
        return;
    // The three arrays are set at the full kMaxZonesPerBatch length, independent of how many zones
    // this texture has.
    const Vector4f zeroVectors[CustomRenderTexture::kMaxZonesPerBatch] = {};
    const float zeroFloats[CustomRenderTexture::kMaxZonesPerBatch] = {};
    const int32_t count = static_cast<int32_t>(CustomRenderTexture::kMaxZonesPerBatch);
    material->SetVectorArray(FastPropertyName::FromId(m_PropertyIDs[kPropertyCenters]), zeroVectors, count);
    material->SetVectorArray(FastPropertyName::FromId(m_PropertyIDs[kPropertySizesAndRotations]), zeroVectors, count);
    material->SetFloatArray(FastPropertyName::FromId(m_PropertyIDs[kPropertyPrimitiveIDs]), zeroFloats, count);
}

// ---- Device resources.

Material* CustomRenderTextureManager::GetBlitMaterial()
{
    // The material is remembered by instance ID, not by pointer, so the lookup tells when the
    // object is gone and a new one has to be made.
    if (Material* material = PPtr<Material>::FromInstanceID(m_BlitMaterial).Get())
        return material;
    // Made again when it went with unused objects, or when the shader came later.
    const ScriptMapper* mapper = ScriptMapperInstance();
    Shader* shader = mapper != nullptr ? mapper->LookUpShaderByName(String("Hidden/BlitCopy", kMemTempAlloc)) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(shader, kHideFlagsHiddenAndNotSaved);
    // A failed creation stores 0 and returns null. Callers must expect null, also when there is no
    // script mapper or the shader is not found.
    m_BlitMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void CustomRenderTextureManager::CreateDeviceResources()
{
    // Records that the attempt was made, which keeps FrameUpdateAt from repeating it each frame.
    m_DeviceResourcesCreated = true;
    GetBlitMaterial();
    // Kept once made: a later device callback does not create a second state.
    if (m_DepthState == nullptr)
        if (GfxDevice* device = CurrentOrMainGfxDevice())
            m_DepthState = CreateUpdateDepthState(*device);
}

// ---- The frame.

void CustomRenderTextureManager::FrameUpdate(bool force)
{
    // Without a time manager the update runs as frame 0 with no time passed.
    const TimeManager* time = TimeManagerInstance();
    FrameUpdateAt(time != nullptr ? time->GetFrameCount() : 0, time != nullptr ? time->GetDeltaTime() : 0.0f, force);
}

// Runs one frame's work in a fixed order: material refreshes, per-frame preparation,
// initializations, then updates. Initializing first means that a texture queued for both on the
// same frame is updated on top of its initial contents.
void CustomRenderTextureManager::FrameUpdateAt(int32_t frame, float deltaTime, bool force)
{
    // Further calls with the same frame number do nothing, unless forced. A forced call repeats
    // the whole pass, including PrepareForFrame with the delta time it is given.
    if (frame == m_LastFrame && !force)
        return;
    m_LastFrame = frame;
    if (!m_DeviceResourcesCreated)
        CreateDeviceResources();
    for (size_t i = 0; i < m_PendingRefreshes.size(); ++i)
        m_PendingRefreshes[i]->RefreshMaterialState();
    // Emptied after use, so the refresh happens once per registration and not every frame.
    Free(m_PendingRefreshes);
    for (size_t i = 0; i < m_AllTextures.size(); ++i)
        m_AllTextures[i]->PrepareForFrame(deltaTime);
    InitializeList(m_PendingInitializations);
    InitializeList(m_EveryFrameInitializations);
    // The pending list is filled in request order, so it is sorted on every run. The every-frame
    // list is sorted in place and keeps its order between frames, so it needs sorting only after
    // Reschedule has added to it.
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
    // Remembers the active render texture and puts it back after the loop, so that the passes in
    // between do not leave the caller with another target.
    RenderTexture* active = RenderTexture::GetActive(0);
    for (size_t i = 0; i < textures.size(); ++i)
        InitializeTexture(*textures[i]);
    RenderTexture::SetActive(active, 0, -1, 0);
}

void CustomRenderTextureManager::UpdateList(dynamic_array<CustomRenderTexture*>& textures, bool sort)
{
    if (textures.empty())
        return;
    // Sorting comes before the loop, so that a texture read by another one in this list is already
    // up to date when its reader runs.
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
    // Indexed, with the size read again each time, because add appends to out during the walk. It
    // ends because an ID already in out is not added again.
    for (size_t next = 0; next < out.size(); ++next)
        if (const CustomRenderTexture* met = CustomRenderTexture::FindExisting(out[next]))
            for (InstanceID id : met->GetDependencies())
                add(id);
}

namespace
{
// The graph the dependency order works on: every texture of the list and every existing custom
// render texture they read directly or through others, each once, with its direct
// dependencies as edges (dependency -> reader).
struct DependencyGraph
{
    // Serves three purposes: no list position, an empty hash slot, and "not found" as the result
    // of Find.
    static constexpr uint32_t kNotListed = UINT32_MAX;

    struct Node
    {
        CustomRenderTexture* texture;
        // Its first position in the list; kNotListed for a texture met only through others.
        uint32_t firstPosition;
        uint32_t firstEdge;
        uint32_t edgeEnd;
    };
    dynamic_array<Node> nodes{kMemTempAlloc};
    // Readers of each node, from nodes[i].firstEdge to nodes[i].edgeEnd.
    dynamic_array<uint32_t> readers{kMemTempAlloc};
    // Node of each list position.
    dynamic_array<uint32_t> nodeOfPosition{kMemTempAlloc};

    // Open addressing from instance IDs to nodes, sized for the list and what it reads.
    dynamic_array<InstanceID> slotIds{kMemTempAlloc};
    dynamic_array<uint32_t> slotNodes{kMemTempAlloc};
    uint32_t slotMask = 0;

    // Multiplying by an odd number keeps IDs with different low bits apart under the power-of-two
    // mask, and unsigned arithmetic may wrap without harm.
    static uint32_t Hash(InstanceID id) { return static_cast<uint32_t>(id) * 0x9E3779B1u; }
    uint32_t Find(InstanceID id) const
    {
        // Linear probing stops at the first empty slot, which exists because Add keeps at least
        // half of them free. The table must have been created, which happens with the first Add;
        // Build avoids calling Find before that.
        for (uint32_t slot = Hash(id) & slotMask;; slot = (slot + 1) & slotMask)
        {
            if (slotNodes[slot] == kNotListed)
                return kNotListed;
            if (slotIds[slot] == id)
                return slotNodes[slot];
        }
    }
    void Grow()
    {
        // Starts at 64 slots and doubles. The 33rd node makes 66 > 64, so the table goes to 128.
        // The capacity stays a power of two, which slotMask relies on.
        const uint32_t capacity = slotMask == 0 ? 64 : 2 * (slotMask + 1);
        slotMask = capacity - 1;
        slotIds.resize_initialized(capacity, 0);
        // Clearing before the resize marks every slot as empty, as all nodes move to new places.
        // Old values in slotIds do no harm, since Find looks at slotNodes first.
        slotNodes.clear();
        slotNodes.resize_initialized(capacity, kNotListed);
        for (uint32_t node = 0; node < nodes.size(); ++node)
            Place(nodes[node].texture->GetInstanceID(), node);
    }
    // Does not look for an existing entry: the ID must not be in the table yet.
    void Place(InstanceID id, uint32_t node)
    {
        uint32_t slot = Hash(id) & slotMask;
        while (slotNodes[slot] != kNotListed)
            slot = (slot + 1) & slotMask;
        slotIds[slot] = id;
        slotNodes[slot] = node;
    }
    uint32_t Add(CustomRenderTexture* texture, uint32_t position)
    {
        const uint32_t node = static_cast<uint32_t>(nodes.size());
        nodes.push_back(Node{texture, position, 0, 0});
        // At most half full.
        if (2 * nodes.size() > slotMask + 1)
            Grow();
        else
            Place(texture->GetInstanceID(), node);
        return node;
    }

    // Expects an empty graph. Repeated list entries share one node: for the list A, B, A the nodes
    // are A = 0 and B = 1, and nodeOfPosition becomes 0, 1, 0.
    void Build(const dynamic_array<CustomRenderTexture*>& textures)
    {
        // Nodes: the listed textures, then whatever they read, breadth first.
        for (uint32_t position = 0; position < textures.size(); ++position)
        {
            uint32_t node = nodes.empty() ? kNotListed : Find(textures[position]->GetInstanceID());
            if (node == kNotListed)
                node = Add(textures[position], position);
            nodeOfPosition.push_back(node);
        }
        // The loop also reaches the nodes that Add appends on the way, which is how indirect
        // dependencies come in. It indexes nodes afresh each time, because appending can move the
        // array.
        for (uint32_t next = 0; next < nodes.size(); ++next)
            for (InstanceID id : nodes[next].texture->GetDependencies())
                if (Find(id) == kNotListed)
                    if (CustomRenderTexture* read = CustomRenderTexture::FindExisting(id))
                        Add(read, kNotListed);
        // Edges grouped by dependency: count, place, fill.
        struct Edge
        {
            uint32_t from;
            uint32_t to;
        };
        dynamic_array<Edge> edges(kMemTempAlloc);
        for (uint32_t to = 0; to < nodes.size(); ++to)
            for (InstanceID id : nodes[to].texture->GetDependencies())
            {
                const uint32_t from = Find(id);
                // A texture that reads itself gives no edge and so does not count as having
                // dependencies; IDs with no existing texture are dropped too.
                if (from != kNotListed && from != to)
                    edges.push_back(Edge{from, to});
            }
        // edgeEnd changes its meaning along the way: first a count, then a write cursor, at last
        // the end of the range. Counts 2, 0, 1 give firstEdge 0, 2, 2, and after the fill edgeEnd
        // is 2, 2, 3.
        for (const Edge& edge : edges)
            ++nodes[edge.from].edgeEnd;
        uint32_t offset = 0;
        for (Node& node : nodes)
        {
            node.firstEdge = offset;
            offset += node.edgeEnd;
            node.edgeEnd = node.firstEdge;
        }
        readers.resize(edges.size());
        for (const Edge& edge : edges)
            readers[nodes[edge.from].edgeEnd++] = edge.to;
    }
};

// Tarjan's strongly connected components, without recursion: component[i] for every node, and
// the number of components. Components come out dependencies-last (reverse topological order).
uint32_t FindComponents(const DependencyGraph& graph, dynamic_array<uint32_t>& component)
{
    const uint32_t count = static_cast<uint32_t>(graph.nodes.size());
    constexpr uint32_t kUnvisited = UINT32_MAX;
    dynamic_array<uint32_t> index(kMemTempAlloc);
    dynamic_array<uint32_t> lowLink(kMemTempAlloc);
    dynamic_array<uint8_t> onStack(kMemTempAlloc);
    index.resize_initialized(count, kUnvisited);
    lowLink.resize(count);
    onStack.resize(count);
    component.resize_initialized(count, kUnvisited);
    dynamic_array<uint32_t> stack(kMemTempAlloc);
    // Stands in for a recursive call: the node being visited and its next edge to follow. A long
    // dependency chain thus grows this array and not the thread's stack.
    struct Frame
    {
        uint32_t node;
        uint32_t edge;
    };
    dynamic_array<Frame> calls(kMemTempAlloc);
    uint32_t nextIndex = 0;
    uint32_t components = 0;
    for (uint32_t root = 0; root < count; ++root)
    {
        if (index[root] != kUnvisited)
            continue;
        calls.push_back(Frame{root, graph.nodes[root].firstEdge});
        index[root] = lowLink[root] = nextIndex++;
        stack.push_back(root);
        onStack[root] = 1;
        while (!calls.empty())
        {
            Frame& frame = calls.back();
            const uint32_t node = frame.node;
            if (frame.edge < graph.nodes[node].edgeEnd)
            {
                // The edge is advanced before a new frame is pushed. The push can move the array
                // and leave the frame reference dangling, so nothing uses it after that point.
                const uint32_t next = graph.readers[frame.edge++];
                if (index[next] == kUnvisited)
                {
                    index[next] = lowLink[next] = nextIndex++;
                    stack.push_back(next);
                    onStack[next] = 1;
                    calls.push_back(Frame{next, graph.nodes[next].firstEdge});
                }
                else if (onStack[next] != 0)
                    lowLink[node] = std::min(lowLink[node], index[next]);
                continue;
            }
            // The node could reach nothing earlier on the stack, so it is the root of its
            // component, and everything above it on the stack belongs to it.
            if (lowLink[node] == index[node])
            {
                uint32_t member;
                do
                {
                    member = stack.back();
                    stack.pop_back();
                    onStack[member] = 0;
                    component[member] = components;
                } while (member != node);
                ++components;
            }
            calls.pop_back();
            // Hands the result back to the caller's frame, as the return of a recursive call
            // would. If the child closed its own component, its value is higher than the parent's
            // and the minimum changes nothing.
            if (!calls.empty())
                lowLink[calls.back().node] = std::min(lowLink[calls.back().node], lowLink[node]);
        }
    }
    return components;
}
} // namespace

void CustomRenderTextureManager::SortByDependencies(dynamic_array<CustomRenderTexture*>& textures)
{
    // A pairwise comparison is not a strict weak order here (a texture without dependencies
    // must precede one with them even when the two are unrelated, while unrelated textures with
    // dependencies are equivalent), so a comparison sort is undefined on it. Instead: textures
    // without dependencies first, in list order; then the rest in a topological order of the
    // groups of textures that read each other (a cycle is one group), taking the ready group
    // whose first entry comes earliest, each group's entries in list order. Textures met only
    // through others are in the graph (a chain through them still orders its ends) but not in
    // the list.
    const size_t count = textures.size();
    if (count < 2)
        return;
    DependencyGraph graph;
    graph.Build(textures);
    dynamic_array<uint32_t> component(kMemTempAlloc);
    const uint32_t components = FindComponents(graph, component);

    // Each component's entries (list positions, ascending), its first position and the number
    // of components it waits for; textures with no dependency at all are placed first.
    dynamic_array<uint8_t> hasDependencies(kMemTempAlloc);
    hasDependencies.resize(graph.nodes.size());
    // Set for each node that is the reader on some edge, so a dependency that is not in the list
    // counts as well.
    for (uint32_t node = 0; node < graph.nodes.size(); ++node)
        for (uint32_t e = graph.nodes[node].firstEdge; e < graph.nodes[node].edgeEnd; ++e)
            hasDependencies[graph.readers[e]] = 1;
    dynamic_array<uint32_t> firstEntry(kMemTempAlloc);
    dynamic_array<uint32_t> entryEnd(kMemTempAlloc);
    dynamic_array<uint32_t> entries(kMemTempAlloc);
    dynamic_array<uint32_t> priority(kMemTempAlloc);
    dynamic_array<uint32_t> waiting(kMemTempAlloc);
    firstEntry.resize(components + 1);
    entryEnd.resize(components);
    // Components of no listed entry left to place go first (they place nothing).
    priority.resize_initialized(components, 0);
    waiting.resize(components);
    // A counting sort by component. Counts go one index higher, so that after the running sum
    // firstEntry[c] is where the entries of c begin. For A, B, A with A reading B, A is component
    // 0 with two entries, and firstEntry becomes 0, 2, 2.
    for (uint32_t position = 0; position < count; ++position)
    {
        const uint32_t node = graph.nodeOfPosition[position];
        if (hasDependencies[node] != 0)
            ++firstEntry[component[node] + 1];
    }
    for (uint32_t c = 0; c < components; ++c)
        firstEntry[c + 1] += firstEntry[c];
    entries.resize(firstEntry[components]);
    for (uint32_t c = 0; c < components; ++c)
        entryEnd[c] = firstEntry[c];
    for (uint32_t position = 0; position < count; ++position)
    {
        const uint32_t node = graph.nodeOfPosition[position];
        if (hasDependencies[node] == 0)
            continue;
        const uint32_t c = component[node];
        // Positions come in ascending order, so the first one met is the earliest. The added 1
        // keeps 0 free for components that place nothing; those run ahead and release their
        // readers without delay.
        if (entryEnd[c] == firstEntry[c])
            priority[c] = position + 1;
        entries[entryEnd[c]++] = position;
    }
    // Counts edges, not distinct components: two edges between the same pair add 2. The loop over
    // the ready components takes off one per edge as well, so both sides must keep counting the
    // same way.
    for (uint32_t node = 0; node < graph.nodes.size(); ++node)
        for (uint32_t e = graph.nodes[node].firstEdge; e < graph.nodes[node].edgeEnd; ++e)
            if (component[graph.readers[e]] != component[node])
                ++waiting[component[graph.readers[e]]];

    dynamic_array<CustomRenderTexture*> sorted(kMemTempAlloc);
    sorted.reserve(count);
    // Textures without dependencies are written here and were left out of entries, so that they
    // are not placed a second time.
    for (uint32_t position = 0; position < count; ++position)
        if (hasDependencies[graph.nodeOfPosition[position]] == 0)
            sorted.push_back(textures[position]);
    // Members of each component, for walking its outgoing edges.
    dynamic_array<uint32_t> firstMember(kMemTempAlloc);
    dynamic_array<uint32_t> members(kMemTempAlloc);
    firstMember.resize(components + 1);
    // Covers all nodes, unlike entries: textures outside the list and those without dependencies
    // also have readers to release.
    for (uint32_t node = 0; node < graph.nodes.size(); ++node)
        ++firstMember[component[node] + 1];
    for (uint32_t c = 0; c < components; ++c)
        firstMember[c + 1] += firstMember[c];
    members.resize(graph.nodes.size());
    {
        dynamic_array<uint32_t> fill(kMemTempAlloc);
        // A copy of the start offsets serves as write cursors, which leaves firstMember intact for
        // the walk below.
        fill.assign(firstMember.data(), firstMember.data() + components);
        for (uint32_t node = 0; node < graph.nodes.size(); ++node)
            members[fill[component[node]]++] = node;
    }
    // A min-heap of ready components by (priority, component).
    struct Ready
    {
        uint32_t priority;
        uint32_t component;
    };
    // The standard heap functions keep the largest element in front, so the comparison is reversed
    // to bring out the lowest priority value first.
    const auto later = [](const Ready& a, const Ready& b) { return a.priority != b.priority ? a.priority > b.priority : a.component > b.component; };
    dynamic_array<Ready> ready(kMemTempAlloc);
    for (uint32_t c = 0; c < components; ++c)
        if (waiting[c] == 0)
            ready.push_back(Ready{priority[c], c});
    std::make_heap(ready.begin(), ready.end(), later);
    // Take the list A, B, where A reads X, X reads B, and B reads D. D is ready first and places
    // nothing, then B is placed, X places nothing, and A follows: B, A. A's earlier position does
    // not help it, because it is not ready until X is done.
    while (!ready.empty())
    {
        std::pop_heap(ready.begin(), ready.end(), later);
        const uint32_t c = ready.back().component;
        ready.pop_back();
        for (uint32_t k = firstEntry[c]; k < entryEnd[c]; ++k)
            sorted.push_back(textures[entries[k]]);
        for (uint32_t m = firstMember[c]; m < firstMember[c + 1]; ++m)
        {
            const uint32_t node = members[m];
            for (uint32_t e = graph.nodes[node].firstEdge; e < graph.nodes[node].edgeEnd; ++e)
            {
                const uint32_t next = component[graph.readers[e]];
                // Edges within a cycle were not counted and are skipped. A component becomes ready
                // on its last incoming edge, so it enters the heap once.
                if (next != c && --waiting[next] == 0)
                {
                    ready.push_back(Ready{priority[next], next});
                    std::push_heap(ready.begin(), ready.end(), later);
                }
            }
        }
    }
    // Every component is placed (the condensation has no cycle), so every entry is.
    if (sorted.size() == count)
        std::copy(sorted.begin(), sorted.end(), textures.begin());
}
} // namespace morix
