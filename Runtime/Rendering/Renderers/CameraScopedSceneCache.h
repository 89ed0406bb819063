#pragma once
// The one-frame draws meant for a single camera: a map from the camera's instance ID to its
// own node list, which that camera culls beside the global scene. A list owns the renderers
// in it: shrinking it destroys them. The camera clears its list after it has rendered, every
// list is cleared at the end of a frame, and a destroyed camera's list goes with it.
//
// Threads: main thread only.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntHashMap.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"

namespace morix
{
class RendererCore;

class CameraScopedNodeList
{
public:
    explicit CameraScopedNodeList(MemoryLabel label) : m_Nodes(label), m_Bounds(label) {}
    ~CameraScopedNodeList() { Truncate(0); }
    CameraScopedNodeList(const CameraScopedNodeList&) = delete;
    CameraScopedNodeList& operator=(const CameraScopedNodeList&) = delete;

    // Takes the renderer: the list destroys it when it shrinks past it.
    void Add(RendererCore* renderer, const AABB& bounds, uint32_t layer);
    // The same with the node's scene culling mask and shadow-casting bits.
    void Add(RendererCore* renderer, const AABB& bounds, uint32_t layer, uint64_t sceneCullingMask, ShadowCastingMode shadowCastingMode);
    // Destroys the renderers from position count on, then keeps count entries.
    void Truncate(size_t count);
    size_t size() const { return m_Nodes.size(); }
    const dynamic_array<SceneNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<AABB>& GetBounds() const { return m_Bounds; }

private:
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
};

class CameraScopedSceneCache
{
public:
    explicit CameraScopedSceneCache(MemoryLabel label = kMemRenderer, MemoryLabel listLabel = kMemRenderer);
    ~CameraScopedSceneCache();
    CameraScopedSceneCache(const CameraScopedSceneCache&) = delete;
    CameraScopedSceneCache& operator=(const CameraScopedSceneCache&) = delete;

    static void Create();
    static void Shutdown();

    CameraScopedNodeList& GetOrCreate(InstanceID camera);
    // Null when the camera has no list.
    CameraScopedNodeList* Find(InstanceID camera);
    // Takes the list when the camera has none yet; false (the caller keeps it) otherwise.
    bool Insert(CameraScopedNodeList* list, InstanceID camera);
    void Truncate(InstanceID camera, size_t count);
    void ClearAll();
    void Remove(InstanceID camera);

    size_t size() const { return m_Map.size(); }
    uint32_t bucket_count() const { return m_Map.bucket_count(); }
    uint32_t mask() const { return m_Map.mask(); }
    uint32_t free_slots() const { return m_Map.free_slots(); }

private:
    IntHashMap<InstanceID, CameraScopedNodeList*> m_Map;
    MemoryLabel m_ListLabel;
    CameraScopedNodeList* m_Overflow = nullptr;
};

// Null before the start-up step and after the shutdown.
CameraScopedSceneCache* GetCameraScopedSceneCache();
} // namespace morix
