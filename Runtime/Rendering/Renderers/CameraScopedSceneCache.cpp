/*
 * Keeps renderers submitted for one camera in that camera's own node list and destroys them when
 * the list shrinks. GetOrCreate finds or makes the list, Add appends to it, and Truncate deletes
 * everything from a given position on. ClearAll empties the lists but leaves them mapped for
 * reuse, while Remove deletes a camera's list itself, whose destructor truncates to zero. One
 * global instance is made and destroyed by the registered start-up and clean-up functions, and the
 * getter returns null outside that span.
 */
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"

namespace morix
{
namespace
{
constinit CameraScopedSceneCache* s_CameraScopedSceneCache = nullptr;

void CreateCameraScopedSceneCacheAtStartup(void*) { CameraScopedSceneCache::Create(); }
void ShutdownCameraScopedSceneCache(void*) { CameraScopedSceneCache::Shutdown(); }
const RegisterRuntimeInitializeAndCleanup s_CameraScopedSceneCacheRegistration(&CreateCameraScopedSceneCacheAtStartup,
                                                                               &ShutdownCameraScopedSceneCache);
} // namespace

void CameraScopedNodeList::Add(RendererCore* renderer, const AABB& bounds, uint32_t layer)
{
    // Nodes and bounds grow together, so one index names the same draw in both arrays. The culling
    // mask and shadow bits keep the SceneNode defaults here.
    SceneNode node;
    node.renderer = renderer;
    node.layer = layer;
    m_Nodes.push_back(node);
    m_Bounds.push_back(bounds);
}

void CameraScopedNodeList::Add(RendererCore* renderer, const AABB& bounds, uint32_t layer, uint64_t sceneCullingMask,
                               ShadowCastingMode shadowCastingMode)
{
    SceneNode node;
    node.renderer = renderer;
    node.layer = layer;
    node.sceneCullingMask = sceneCullingMask;
    node.SetShadowCastingMode(shadowCastingMode);
    m_Nodes.push_back(node);
    m_Bounds.push_back(bounds);
}

void CameraScopedNodeList::Truncate(size_t count)
{
    // Without this return a larger count would make the resizes below grow both arrays with
    // uninitialised entries.
    if (count >= m_Nodes.size())
        return;
    for (size_t i = count; i < m_Nodes.size(); ++i)
    {
        RendererCore* renderer = m_Nodes[i].renderer;
        // The slot is nulled first, so the list holds no pointer to a renderer whose destructor is
        // running. With 5 nodes and count 2, positions 2, 3 and 4 are deleted and 0 and 1 stay.
        m_Nodes[i].renderer = nullptr;
        delete renderer;
    }
    m_Nodes.resize_uninitialized(count);
    m_Bounds.resize_uninitialized(count);
}

CameraScopedSceneCache::CameraScopedSceneCache(MemoryLabel label, MemoryLabel listLabel) : m_Map(label), m_ListLabel(listLabel) {}

CameraScopedSceneCache::~CameraScopedSceneCache()
{
    for (auto& bucket : m_Map)
    {
        CameraScopedNodeList* list = bucket.value();
        bucket.value() = nullptr;
        MORIX_DELETE(list, m_ListLabel);
    }
    MORIX_DELETE(m_Overflow, m_ListLabel);
}

void CameraScopedSceneCache::Create()
{
    if (s_CameraScopedSceneCache == nullptr)
        s_CameraScopedSceneCache = MORIX_NEW(CameraScopedSceneCache, kMemRenderer, kMemRenderer, kMemRenderer);
}

void CameraScopedSceneCache::Shutdown()
{
    CameraScopedSceneCache* cache = s_CameraScopedSceneCache;
    // Cleared before the delete, so the getter already returns null while the lists and their
    // renderers are destroyed.
    s_CameraScopedSceneCache = nullptr;
    MORIX_DELETE(cache, kMemRenderer);
}

CameraScopedSceneCache* GetCameraScopedSceneCache() { return s_CameraScopedSceneCache; }

CameraScopedNodeList* CameraScopedSceneCache::Find(InstanceID camera)
{
    // Most frames no camera has one-frame draws: the walk then asks an empty map per camera.
    if (m_Map.size() == 0)
        return nullptr;
    auto found = m_Map.find(camera);
    return found == m_Map.end() ? nullptr : found->value();
}

CameraScopedNodeList& CameraScopedSceneCache::GetOrCreate(InstanceID camera)
{
    if (CameraScopedNodeList* existing = Find(camera))
        return *existing;
    CameraScopedNodeList* list = MORIX_NEW(CameraScopedNodeList, m_ListLabel, m_ListLabel);
    if (Insert(list, camera))
        return *list;
    // The map could not make room (its error is logged): the draws go to a list no camera
    // culls, emptied with the others.
    MORIX_DELETE(list, m_ListLabel);
    if (m_Overflow == nullptr)
        m_Overflow = MORIX_NEW(CameraScopedNodeList, m_ListLabel, m_ListLabel);
    return *m_Overflow;
}

bool CameraScopedSceneCache::Insert(CameraScopedNodeList* list, InstanceID camera)
{
    const auto result = m_Map.insert(camera, list);
    return result.second;
}

void CameraScopedSceneCache::Truncate(InstanceID camera, size_t count)
{
    if (CameraScopedNodeList* list = Find(camera))
        list->Truncate(count);
}

void CameraScopedSceneCache::ClearAll()
{
    for (auto& bucket : m_Map)
        bucket.value()->Truncate(0);
    if (m_Overflow != nullptr)
        m_Overflow->Truncate(0);
}

void CameraScopedSceneCache::Remove(InstanceID camera)
{
    auto found = m_Map.find(camera);
    if (found == m_Map.end())
        return;
    CameraScopedNodeList* list = found->value();
    // The list pointer is read before the erase, since the iterator is not used after it.
    // Unmapping first means Find cannot return the list while its renderers are being destroyed.
    m_Map.erase(found);
    MORIX_DELETE(list, m_ListLabel);
}
} // namespace morix
