#include "Runtime/Rendering/Renderers/RenderableScene.h"

#include <algorithm>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"
#include "Runtime/Rendering/Occlusion/OcclusionPortalList.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
namespace
{
constinit RenderableScene* s_RenderableScene = nullptr;
constinit UpCallSlot<const OcclusionSceneSource*> s_OcclusionSceneSource;

void CreateRenderableSceneAtStartup(void*) { RenderableScene::CreateInstance(); }
void DestroyRenderableSceneAtCleanup(void*) { RenderableScene::DestroyInstance(); }
const RegisterRuntimeInitializeAndCleanup s_RenderableSceneRegistration(&CreateRenderableSceneAtStartup, &DestroyRenderableSceneAtCleanup);
} // namespace

RenderableScene::RenderableScene()
    : m_IntermediateNodes(kMemDynamicArray), m_PendingRenderers(kMemDynamicArray), m_DeferredRemovals(kMemDynamicArray),
      m_Nodes(kMemDynamicArray), m_Bounds(kMemDynamicArray), m_Visibility(kMemDynamicArray)
{
    // A full list logs the refusal itself.
    m_ListensToCullOutput = GetEngineCallbacks().sceneCulling.Register(&RenderableScene::OnSceneCullOutputReady);
}

RenderableScene::~RenderableScene()
{
    ClearIntermediateNodes();
    DetachOcclusionData();
    // A refused registration must not take another scene's entry with it.
    if (m_ListensToCullOutput)
        GetEngineCallbacks().sceneCulling.Unregister(&RenderableScene::OnSceneCullOutputReady);
}

void RenderableScene::CreateInstance()
{
    if (s_RenderableScene == nullptr)
        s_RenderableScene = MORIX_NEW(RenderableScene, kMemRenderer);
}

void RenderableScene::DestroyInstance()
{
    RenderableScene* scene = s_RenderableScene;
    s_RenderableScene = nullptr;
    MORIX_DELETE(scene, kMemRenderer);
}

RenderableScene* GetRenderableScenePtr() { return s_RenderableScene; }

void SetOcclusionSceneSource(const OcclusionSceneSource* source) { s_OcclusionSceneSource.Set(source); }
const OcclusionSceneSource* GetOcclusionSceneSource() { return s_OcclusionSceneSource.Get(); }
RenderableScene& GetRenderableScene() { return *s_RenderableScene; }

int32_t RenderableScene::AddNode(RendererCore* renderer, int32_t layer)
{
    RenderableSceneNode node;
    node.renderer = renderer;
    node.layer = layer;
    m_Nodes.push_back(node);
    m_Bounds.push_back(AABB());
    m_Visibility.push_back(0);
    return static_cast<int32_t>(m_Nodes.size()) - 1;
}

int32_t RenderableScene::AddRenderer(Renderer* renderer)
{
    if (m_IterationCount == 0)
        return AddNode(renderer, renderer->GetLayer());

    // Queued: the last entry naming the renderer is reused.
    RenderableScenePendingRenderer* entry = nullptr;
    for (size_t i = m_PendingRenderers.size(); i-- > 0;)
    {
        if (m_PendingRenderers[i].renderer == renderer)
        {
            entry = &m_PendingRenderers[i];
            break;
        }
    }
    if (entry == nullptr)
    {
        m_PendingRenderers.push_back(RenderableScenePendingRenderer{renderer, 0});
        entry = &m_PendingRenderers.back();
    }
    entry->add = 1;
    // A node awaiting deletion that still holds the renderer: the re-evaluation after the
    // deferred removals adds it again.
    for (const RenderableSceneNode& node : m_Nodes)
    {
        if (node.renderer == renderer && node.IsRemovalPending())
        {
            entry->add = 0;
            break;
        }
    }
    return -1;
}

RendererCore* RenderableScene::RemoveNode(int32_t index)
{
    if (index < 0 || index >= GetNodeCount())
    {
        MORIX_LOG_ERROR("Invalid SceneHandle");
        return nullptr;
    }
    RenderableSceneNode& node = m_Nodes[static_cast<size_t>(index)];
    RendererCore* removed = node.renderer;
    // Between the end of an iteration and the pending-change pass (a camera's rendering), a
    // removal by swap would move a node whose index is listed for removal: it waits too.
    if (m_IterationCount != 0 || !m_DeferredRemovals.empty())
    {
        for (RenderableScenePendingRenderer& pending : m_PendingRenderers)
        {
            if (pending.renderer != nullptr && pending.renderer->GetSceneHandle() == index)
                pending.renderer = nullptr;
        }
        node.SetFlagBits(kSceneNodeRemovalPending, true);
        bool listed = false;
        for (int32_t queued : m_DeferredRemovals)
            listed = listed || queued == index;
        if (!listed)
            m_DeferredRemovals.push_back(index);
        return removed;
    }
    if (index < m_StaticCount)
    {
        // Static nodes keep their place so that their index stays their occlusion index.
        m_Visibility[static_cast<size_t>(index)] = 0;
        node.renderer = nullptr;
        return removed;
    }
    const size_t last = m_Nodes.size() - 1;
    if (static_cast<size_t>(index) != last)
    {
        m_Nodes[static_cast<size_t>(index)] = m_Nodes[last];
        m_Bounds[static_cast<size_t>(index)] = m_Bounds[last];
        m_Visibility[static_cast<size_t>(index)] = m_Visibility[last];
        if (Renderer* moved = Renderer::FromCore(m_Nodes[static_cast<size_t>(index)].renderer))
            moved->SetSceneHandleInternal(index);
    }
    m_Nodes.resize_uninitialized(last);
    m_Bounds.resize_uninitialized(last);
    m_Visibility.resize_uninitialized(last);
    return removed;
}

void RenderableScene::ForgetPendingRenderer(Renderer* renderer)
{
    for (RenderableScenePendingRenderer& pending : m_PendingRenderers)
    {
        if (pending.renderer == renderer)
        {
            pending.renderer = nullptr;
            return;
        }
    }
}

void RenderableScene::UpdatePreviousTransforms(int32_t frame)
{
    // Every node's renderer is read, one cache miss each: fetching a few nodes ahead overlaps them.
    constexpr size_t kAhead = 16;
    RenderableSceneNode* nodes = m_Nodes.data();
    const size_t count = m_Nodes.size();
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kAhead < count && nodes[i + kAhead].renderer != nullptr && !nodes[i + kAhead].IsRemovalPending())
            __builtin_prefetch(nodes[i + kAhead].renderer->GetSyncFrameAddress());
        // A removed node's renderer may already be destroyed.
        RendererCore* renderer = nodes[i].renderer;
        if (renderer != nullptr && !nodes[i].IsRemovalPending() && renderer->GetSyncFrame() == frame)
            renderer->ResetPreviousMatrix();
    }
}

void RenderableScene::ApplyPendingChanges()
{
    if (m_IterationCount != 0)
        return;
    // Entries are read by index: a re-evaluation may forget other pending entries.
    for (size_t i = 0; i < m_PendingRenderers.size(); ++i)
    {
        if (m_PendingRenderers[i].add != 0 && m_PendingRenderers[i].renderer != nullptr)
            m_PendingRenderers[i].renderer->RefreshSceneNode();
    }
    if (!m_DeferredRemovals.empty())
    {
        dynamic_array<int32_t> removals(kMemDynamicArray);
        removals.swap(m_DeferredRemovals);
        std::sort(removals.begin(), removals.end());
        // Highest first, so that no node moved into a freed slot is one still to be removed.
        for (size_t i = removals.size(); i-- > 0;)
            RemoveNode(removals[i]);
    }
    for (size_t i = 0; i < m_PendingRenderers.size(); ++i)
    {
        if (m_PendingRenderers[i].add == 0 && m_PendingRenderers[i].renderer != nullptr)
            m_PendingRenderers[i].renderer->RefreshSceneNode();
    }
    m_PendingRenderers.clear();
    m_PendingRenderers.shrink_to_fit();
}

void RenderableScene::SyncBeforeRendering()
{
    ApplyPendingChanges();
    if (m_OcclusionResync != 0)
    {
        m_OcclusionResync = 0;
        AttachOcclusionData();
    }
}

void RenderableScene::EndOfFrameVisibility()
{
    SetIterating(true);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const uint8_t visibility = m_Visibility[i];
        const RenderableSceneNode& node = m_Nodes[i];
        if (visibility == kSceneNodeVisibleLastFrame && node.renderer != nullptr && !node.IsRemovalPending())
            node.renderer->BecameInvisible();
        m_Visibility[i] = (visibility & kSceneNodeVisibleNow) != 0 ? kSceneNodeVisibleLastFrame : 0;
    }
    SetIterating(false);
    ApplyPendingChanges();
}

void RenderableScene::MarkVisible(const SceneCullOutput& output)
{
    const int32_t nodeCount = GetNodeCount();
    const VisibleIndexList& staticList = output.lists[static_cast<int>(NodeSourceKind::Static)];
    for (int32_t i = 0; i < staticList.size; ++i)
    {
        const int32_t index = staticList.indices[i];
        if (index >= 0 && index < nodeCount)
            m_Visibility[static_cast<size_t>(index)] |= kSceneNodeVisibleNow;
    }
    const VisibleIndexList& dynamicList = output.lists[static_cast<int>(NodeSourceKind::Dynamic)];
    for (int32_t i = 0; i < dynamicList.size; ++i)
    {
        const int32_t index = m_StaticCount + dynamicList.indices[i];
        if (dynamicList.indices[i] >= 0 && index < nodeCount)
            m_Visibility[static_cast<size_t>(index)] |= kSceneNodeVisibleNow;
    }
    SetIterating(true);
    // Nodes neither move nor join while iterating, and none is read past a removal flag.
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        if (m_Visibility[i] != kSceneNodeVisibleNow)
            continue;
        const RenderableSceneNode& node = m_Nodes[i];
        if (node.renderer == nullptr || node.IsRemovalPending())
            continue;
        node.renderer->BecameVisible();
        m_Visibility[i] |= kSceneNodeBecameVisibleSent;
    }
    SetIterating(false);
}

void RenderableScene::OnSceneCullOutputReady(const SceneCullOutput& output, const NodeSource*)
{
    if (RenderableScene* scene = GetRenderableScenePtr())
        scene->MarkVisible(output);
}

void RenderableScene::SetOcclusionData(const OcclusionBakedData* data)
{
    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    RetainOcclusionData(data);
    ReleaseOcclusionData(m_OcclusionData);
    m_OcclusionData = data;
    m_StaticCount = 0;
    if (data != nullptr && occlusion != nullptr && occlusion->GetStaticObjectCount != nullptr)
        m_StaticCount = std::clamp(occlusion->GetStaticObjectCount(data), 0, GetNodeCount());
}

void RenderableScene::SwapNodes(int32_t a, int32_t b)
{
    std::swap(m_Nodes[static_cast<size_t>(a)], m_Nodes[static_cast<size_t>(b)]);
    std::swap(m_Bounds[static_cast<size_t>(a)], m_Bounds[static_cast<size_t>(b)]);
    std::swap(m_Visibility[static_cast<size_t>(a)], m_Visibility[static_cast<size_t>(b)]);
}

namespace
{
// How far ahead the attach's passes fetch the renderers they read next: each renderer and
// each node it names sits anywhere in memory, one cache miss apiece.
constexpr int32_t kAttachFetchAhead = 32;
} // namespace

void RenderableScene::AttachOcclusionData()
{
    DetachOcclusionData();
    // Nodes are re-laid below: that waits until no cull iterates them.
    if (m_IterationCount != 0)
    {
        m_OcclusionResync = 1;
        return;
    }
    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    const OcclusionSceneSource* source = GetOcclusionSceneSource();
    if (occlusion == nullptr || occlusion->GetStaticObjectCount == nullptr || occlusion->GetStaticObjectUserValue == nullptr ||
        source == nullptr || source->mergeStaticRenderers == nullptr)
        return;
    dynamic_array<InstanceID> table(kMemTempAlloc);
    const OcclusionBakedData* data = source->mergeStaticRenderers(table);
    if (data == nullptr)
        return;
    const int32_t objectCount = std::max(occlusion->GetStaticObjectCount(data), 0);
    const int32_t tableSize = static_cast<int32_t>(table.size());

    // Each object's instance ID, and its renderer with its scene handle when it is loaded: the
    // lookups and reads come in passes, so that each pass fetches what the next reads ahead of
    // it. IDs not in the instance-ID map are dereferenced in object order below, as they come.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    dynamic_array<int32_t> handles(kMemTempAlloc);
    ids.resize_uninitialized(static_cast<size_t>(objectCount));
    renderers.resize_uninitialized(static_cast<size_t>(objectCount));
    handles.resize_uninitialized(static_cast<size_t>(objectCount));
    dynamic_array<Object*> found(kMemTempAlloc);
    found.resize_uninitialized(static_cast<size_t>(objectCount));
    for (int32_t i = 0; i < objectCount; ++i)
    {
        const int32_t slot = occlusion->GetStaticObjectUserValue(data, i);
        ids[static_cast<size_t>(i)] = slot >= 0 && slot < tableSize ? table[static_cast<size_t>(slot)] : 0;
    }
    FindManyInInstanceIDMap(ids.data(), ids.size(), found.data());
    for (int32_t i = 0; i < objectCount; ++i)
    {
        if (i + kAttachFetchAhead < objectCount && found[static_cast<size_t>(i + kAttachFetchAhead)] != nullptr)
            __builtin_prefetch(found[static_cast<size_t>(i + kAttachFetchAhead)]);
        Object* object = found[static_cast<size_t>(i)];
        renderers[static_cast<size_t>(i)] =
            object != nullptr && object->IsDerivedFrom(Renderer::GetStaticTypeRecord()) ? static_cast<Renderer*>(object) : nullptr;
    }
    for (int32_t i = 0; i < objectCount; ++i)
    {
        if (i + kAttachFetchAhead < objectCount && renderers[static_cast<size_t>(i + kAttachFetchAhead)] != nullptr)
            __builtin_prefetch(renderers[static_cast<size_t>(i + kAttachFetchAhead)]->GetSceneHandleAddress());
        const Renderer* renderer = renderers[static_cast<size_t>(i)];
        handles[static_cast<size_t>(i)] = renderer != nullptr ? renderer->GetSceneHandle() : -1;
    }
    bool loaded = false;
    for (int32_t i = 0; i < objectCount; ++i)
    {
        if (i + kAttachFetchAhead < objectCount)
        {
            const int32_t ahead = handles[static_cast<size_t>(i + kAttachFetchAhead)];
            if (ahead >= 0 && ahead < GetNodeCount())
                __builtin_prefetch(&m_Nodes[static_cast<size_t>(ahead)]);
        }
        const InstanceID id = ids[static_cast<size_t>(i)];
        Renderer* renderer = renderers[static_cast<size_t>(i)];
        int32_t handle = handles[static_cast<size_t>(i)];
        // A load may run scripts that change other renderers: from the first one on, every
        // renderer is looked up and read again where its turn comes.
        loaded = loaded || (found[static_cast<size_t>(i)] == nullptr && id != 0);
        if (loaded)
        {
            renderer = id != 0 ? PPtr<Renderer>::FromInstanceID(id).Get() : nullptr;
            handle = renderer != nullptr ? renderer->GetSceneHandle() : -1;
        }
        int32_t nodeIndex = -1;
        // A renderer claims one baked object: a second claim would leave fewer nodes than
        // objects, and the reordering below would run past the nodes.
        if (renderer != nullptr && handle >= 0 && handle < GetNodeCount() && m_Nodes[static_cast<size_t>(handle)].renderer == renderer &&
            m_Nodes[static_cast<size_t>(handle)].occlusionIndex == -1)
            nodeIndex = handle;
        if (nodeIndex == -1)
        {
            // Placeholders hold no renderer, so no test accepts them.
            nodeIndex = AddNode(nullptr, 0);
            m_Bounds[static_cast<size_t>(nodeIndex)] = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        }
        m_Nodes[static_cast<size_t>(nodeIndex)].occlusionIndex = i;
    }
    // Each baked object has exactly one node, so walking every slot puts node j at j. Only
    // the nodes move here; the renderers learn their final places after the walk, once each.
    dynamic_array<uint8_t> moved(kMemTempAlloc);
    moved.resize_initialized(static_cast<size_t>(GetNodeCount()), 0);
    for (int32_t i = 0; i < GetNodeCount(); ++i)
    {
        for (int32_t j = m_Nodes[static_cast<size_t>(i)].occlusionIndex; j != -1 && j != i;
             j = m_Nodes[static_cast<size_t>(i)].occlusionIndex)
        {
            SwapNodes(i, j);
            moved[static_cast<size_t>(i)] = 1;
            moved[static_cast<size_t>(j)] = 1;
        }
    }
    for (int32_t i = 0; i < GetNodeCount(); ++i)
    {
        if (moved[static_cast<size_t>(i)] == 0)
            continue;
        if (i + kAttachFetchAhead < GetNodeCount() && m_Nodes[static_cast<size_t>(i + kAttachFetchAhead)].renderer != nullptr)
            __builtin_prefetch(m_Nodes[static_cast<size_t>(i + kAttachFetchAhead)].renderer);
        if (Renderer* renderer = Renderer::FromCore(m_Nodes[static_cast<size_t>(i)].renderer))
            renderer->SetSceneHandleInternal(i);
    }
    RetainOcclusionData(data);
    m_OcclusionData = data;
    m_StaticCount = objectCount;
    if (occlusion->CreatePortalStates != nullptr)
        m_PortalStates = occlusion->CreatePortalStates(data);
}

void RenderableScene::DetachOcclusionData()
{
    ReleaseOcclusionData(m_OcclusionData);
    m_OcclusionData = nullptr;
    m_StaticCount = 0;
    if (m_PortalStates != nullptr)
        MORIX_FREE(kMemCulling, m_PortalStates);
    m_PortalStates = nullptr;
    for (RenderableSceneNode& node : m_Nodes)
        node.occlusionIndex = -1;
    // Portal indices name gates of the data just dropped.
    ResetOcclusionPortalIndices();
    if (m_IterationCount != 0)
        return;
    // Listed removals first: the placeholders below are removed at once.
    ApplyPendingChanges();
    for (int32_t i = 0; i < GetNodeCount();)
    {
        if (m_Nodes[static_cast<size_t>(i)].renderer == nullptr)
            RemoveNode(i);
        else
            ++i;
    }
}

void RenderableScene::DetachOcclusionDataForResync()
{
    DetachOcclusionData();
    m_OcclusionResync = 1;
}

void RenderableScene::SetOcclusionGateState(uint32_t gateIndex, bool open)
{
    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (occlusion != nullptr && occlusion->SetPortalState != nullptr)
        occlusion->SetPortalState(m_OcclusionData, m_PortalStates, gateIndex, open);
}

void RenderableScene::ClearIntermediateNodes() { m_IntermediateNodes.Truncate(0); }

void RenderableScene::GetNodeSources(NodeSource* sources) const
{
    const int32_t staticCount = m_StaticCount;
    sources[static_cast<int>(NodeSourceKind::Static)] = NodeSource{m_Bounds.data(), m_Nodes.data(), staticCount};
    sources[static_cast<int>(NodeSourceKind::Dynamic)] =
        NodeSource{m_Bounds.data() + staticCount, m_Nodes.data() + staticCount, GetNodeCount() - staticCount};
    const dynamic_array<SceneNode>& intermediate = m_IntermediateNodes.GetNodes();
    sources[static_cast<int>(NodeSourceKind::Intermediate)] =
        NodeSource{m_IntermediateNodes.GetBounds().data(), intermediate.data(), static_cast<int32_t>(intermediate.size())};
    sources[static_cast<int>(NodeSourceKind::CameraIntermediate)] = NodeSource{};
    sources[static_cast<int>(NodeSourceKind::SpriteShape)] = NodeSource{};
}
} // namespace morix
