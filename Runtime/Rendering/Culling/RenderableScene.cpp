/*
 * Keeps the renderable scene as three parallel arrays, nodes, bounds and visibility, where one
 * index names the same object in each and doubles as the renderer's scene handle. Outside an
 * iteration, adding appends to the arrays and removing moves the last node into the hole. While
 * m_IterationCount is non-zero the arrays keep their size and order: AddRenderer queues the
 * renderer and RemoveNode flags the node and lists its index for later. A single instance is
 * created and destroyed through the runtime startup and cleanup registration.
 */
#include "Runtime/Rendering/Culling/RenderableScene.h"

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
namespace
{
constinit RenderableScene* s_RenderableScene = nullptr;

void CreateRenderableSceneAtStartup(void*) { RenderableScene::CreateInstance(); }
void DestroyRenderableSceneAtCleanup(void*) { RenderableScene::DestroyInstance(); }
const RegisterRuntimeInitializeAndCleanup s_RenderableSceneRegistration(&CreateRenderableSceneAtStartup, &DestroyRenderableSceneAtCleanup);
} // namespace

RenderableScene::RenderableScene()
    : m_IntermediateNodes(kMemDynamicArray), m_PendingRenderers(kMemDynamicArray), m_DeferredRemovals(kMemDynamicArray),
      m_Nodes(kMemDynamicArray), m_Bounds(kMemDynamicArray), m_Visibility(kMemDynamicArray)
{
}

RenderableScene::~RenderableScene() = default;

void RenderableScene::CreateInstance()
{
    // A second call keeps the existing scene, so handles already given out stay valid.
    if (s_RenderableScene == nullptr)
        s_RenderableScene = MORIX_NEW(RenderableScene, kMemRenderer);
}

void RenderableScene::DestroyInstance()
{
    RenderableScene* scene = s_RenderableScene;
    // Cleared before the delete, so GetRenderableScenePtr gives null while the destructor runs.
    s_RenderableScene = nullptr;
    MORIX_DELETE(scene, kMemRenderer);
}

RenderableScene* GetRenderableScenePtr() { return s_RenderableScene; }
RenderableScene& GetRenderableScene() { return *s_RenderableScene; }

int32_t RenderableScene::AddNode(RendererCore* renderer, int32_t layer)
{
    RenderableSceneNode node;
    node.renderer = renderer;
    node.layer = layer;
    // The three arrays grow together; an entry missing from one of them would shift the meaning of
    // every later index.
    m_Nodes.push_back(node);
    m_Bounds.push_back(AABB());
    m_Visibility.push_back(0);
    return static_cast<int32_t>(m_Nodes.size()) - 1;
}

int32_t RenderableScene::AddRenderer(Renderer* renderer)
{
    // Outside an iteration the node is appended at once and its index returned. During one, the
    // result is -1 and the renderer has no node yet.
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
    if (m_IterationCount != 0)
    {
        // A queued entry whose renderer has this handle is blanked rather than erased, so the
        // loop's array keeps its size.
        for (RenderableScenePendingRenderer& pending : m_PendingRenderers)
        {
            if (pending.renderer != nullptr && pending.renderer->GetSceneHandle() == index)
                pending.renderer = nullptr;
        }
        node.SetFlagBits(kSceneNodeRemovalPending, true);
        bool listed = false;
        // Each index is listed once, however often the same node is removed during an iteration.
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
    // The last node fills the hole. With 5 nodes, removing index 2 copies node 4 to index 2 and
    // shrinks the arrays to 4; removing index 4 just shrinks them.
    const size_t last = m_Nodes.size() - 1;
    if (static_cast<size_t>(index) != last)
    {
        m_Nodes[static_cast<size_t>(index)] = m_Nodes[last];
        m_Bounds[static_cast<size_t>(index)] = m_Bounds[last];
        m_Visibility[static_cast<size_t>(index)] = m_Visibility[last];
        // The moved renderer must learn its new index, or its own later removal would hit another
        // node.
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
    for (RenderableSceneNode& node : m_Nodes)
    {
        // Removed static nodes stay in the array with a null renderer, so the check is needed on
        // each pass.
        if (node.renderer != nullptr && node.renderer->GetSyncFrame() == frame)
            node.renderer->ResetPreviousMatrix();
    }
}
} // namespace morix
