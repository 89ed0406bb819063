#pragma once
// RenderableScene: the one global set of renderers that cameras cull. Each renderer that is
// enabled, renderable and active owns one node, found by its index (the renderer's scene
// handle, -1 while it has none). Nodes, world bounds and visibility bytes are parallel arrays
// of fixed-size records, so culling jobs scan contiguous memory; removal swaps the last node
// into the freed slot and moves that renderer's handle with it.
//
// While the scene is being iterated (SetIterating raised around the visible-renderer
// messages) adds are queued as pending and answer -1, and removals only flag the node and
// queue its index; ApplyPendingChanges applies them before the cameras render and at the end
// of the frame. A node flagged removed may hold a renderer that is already gone: nothing
// reads its renderer again.
//
// With occlusion data the first nodes (the static count) are the data's static objects, in
// its order, and stay in place when removed (a placeholder without renderer is left). The
// scene holds a reference on the data it uses (RetainOcclusionData), so data destroyed while
// culls still read it lives until they are done.
//
// Visibility byte of a node: bit 0 seen by some camera (or as a shadow caster) this frame,
// bit 1 seen at the end of the previous frame, bit 2 "OnBecameVisible" already sent this
// frame. The became-visible pass runs after each camera's node cull (it is registered in the
// scene-cull-output-ready callbacks); the became-invisible pass at the end of the frame.
//
// Threads: main thread only. Culling jobs read the arrays while the main thread changes
// nothing.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Renderers/NodeSource.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"

namespace morix
{
class Renderer;
class RendererCore;
struct OcclusionBakedData;
struct PortalStates;

// Bits of a node's visibility byte.
enum SceneNodeVisibility : uint8_t
{
    kSceneNodeVisibleNow = 1,
    kSceneNodeVisibleLastFrame = 2,
    kSceneNodeBecameVisibleSent = 4,
};

struct RenderableScenePendingRenderer
{
    Renderer* renderer = nullptr;
    uint8_t add = 0;
};

class RenderableScene
{
public:
    RenderableScene();
    ~RenderableScene();
    RenderableScene(const RenderableScene&) = delete;
    RenderableScene& operator=(const RenderableScene&) = delete;

    // Made and freed by the start-up registry entry; programs that do not run it may call
    // these (a second create does nothing).
    static void CreateInstance();
    static void DestroyInstance();

    // Appends a node with the defaults for the renderer (null gives a placeholder), one bounds
    // entry (the renderer writes it) and visibility 0; returns its index.
    int32_t AddNode(RendererCore* renderer, int32_t layer);
    // AddNode with the renderer's layer; -1 while iterating (the add is queued instead).
    int32_t AddRenderer(Renderer* renderer);
    // Returns the removed node's renderer; an index outside the nodes logs "Invalid
    // SceneHandle" and returns null.
    RendererCore* RemoveNode(int32_t index);
    // Clears the first pending entry naming the renderer.
    void ForgetPendingRenderer(Renderer* renderer);
    // Every node whose renderer's sync frame equals frame gets its previous matrix reset.
    void UpdatePreviousTransforms(int32_t frame);

    // Re-evaluates the queued adds, removes the deferred nodes (highest index first), then
    // re-evaluates the other queued renderers. Nothing happens while iterating.
    void ApplyPendingChanges();
    // Before the cameras render: the queued changes, then the occlusion data when it changed.
    void SyncBeforeRendering();
    // The became-invisible pass, then the queued changes; once per frame.
    void EndOfFrameVisibility();
    // The became-visible pass over a camera's static and dynamic visible lists.
    void MarkVisible(const SceneCullOutput& output);
    // Registered in the scene-cull-output-ready callbacks while the scene exists.
    static void OnSceneCullOutputReady(const SceneCullOutput& output, const NodeSource* sources);

    // Takes the loaded occlusion data's runtime form as it is: its static objects are the
    // first nodes (for callers that lay the nodes out themselves).
    void SetOcclusionData(const OcclusionBakedData* data);
    // Takes the data the active scene's occlusion culling settings name, with the static
    // renderers of every loaded scene that shares it: node i becomes baked object i (a
    // placeholder where its renderer is not loaded), and the portal states are made.
    void AttachOcclusionData();
    // Forgets the occlusion data and its portal states and removes every placeholder node.
    void DetachOcclusionData();
    // The same, and the data is attached again before the next rendering.
    void DetachOcclusionDataForResync();
    void SetOcclusionGateState(uint32_t gateIndex, bool open);
    const OcclusionBakedData* GetOcclusionData() const { return m_OcclusionData; }
    PortalStates* GetPortalStates() const { return m_PortalStates; }
    bool NeedsOcclusionResync() const { return m_OcclusionResync != 0; }

    // Destroys the one-frame renderers every camera culls.
    void ClearIntermediateNodes();

    // The node sources a camera culls: static, dynamic and the one-frame renderers of all
    // cameras; the camera's own one-frame renderers and sprite shapes are the caller's.
    void GetNodeSources(NodeSource* sources) const;
    int32_t GetDynamicCount() const { return GetNodeCount() - m_StaticCount; }

    void SetIterating(bool iterating) { m_IterationCount += iterating ? 1 : -1; }
    bool IsIterating() const { return m_IterationCount != 0; }

    int32_t GetNodeCount() const { return static_cast<int32_t>(m_Nodes.size()); }
    int32_t GetStaticCount() const { return m_StaticCount; }
    RenderableSceneNode& GetNode(int32_t index) { return m_Nodes[static_cast<size_t>(index)]; }
    const RenderableSceneNode& GetNode(int32_t index) const { return m_Nodes[static_cast<size_t>(index)]; }
    dynamic_array<RenderableSceneNode>& GetNodes() { return m_Nodes; }
    const dynamic_array<RenderableSceneNode>& GetNodes() const { return m_Nodes; }
    dynamic_array<AABB>& GetBounds() { return m_Bounds; }
    const dynamic_array<AABB>& GetBounds() const { return m_Bounds; }
    AABB* GetBoundsData() { return m_Bounds.data(); }
    dynamic_array<uint8_t>& GetVisibility() { return m_Visibility; }
    const dynamic_array<uint8_t>& GetVisibility() const { return m_Visibility; }
    dynamic_array<RenderableScenePendingRenderer>& GetPendingRenderers() { return m_PendingRenderers; }
    dynamic_array<int32_t>& GetDeferredRemovals() { return m_DeferredRemovals; }
    // The one-frame renderers every camera culls beside the scene's own.
    CameraScopedNodeList& GetIntermediateNodes() { return m_IntermediateNodes; }

private:
    CameraScopedNodeList m_IntermediateNodes;
    dynamic_array<RenderableScenePendingRenderer> m_PendingRenderers;
    dynamic_array<int32_t> m_DeferredRemovals;
    dynamic_array<RenderableSceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    PortalStates* m_PortalStates = nullptr;
    const OcclusionBakedData* m_OcclusionData = nullptr;
    int32_t m_IterationCount = 0;
    uint8_t m_OcclusionResync = 0;
    bool m_ListensToCullOutput = false;
    // Nodes below it belong to the loaded occlusion data and never move.
    int32_t m_StaticCount = 0;

    void SwapNodes(int32_t a, int32_t b);
};

// Where AttachOcclusionData finds its data: the occlusion culling settings, on a floor above,
// install the record at the rendering layer's start-up and remove it at its clean-up. Without
// the record, or its member, the scene attaches no data.
struct OcclusionSceneSource
{
    // The active scene's baked data and its static-renderer table merged across the loaded
    // scenes (slot u names the renderer of the baked object whose user value is u); null, with
    // the table empty, when there is none.
    const OcclusionBakedData* (*mergeStaticRenderers)(dynamic_array<InstanceID>& table) = nullptr;
};

// The record must stay valid until it is replaced; null removes it.
void SetOcclusionSceneSource(const OcclusionSceneSource* source);
const OcclusionSceneSource* GetOcclusionSceneSource();

// Null before start-up and after clean-up.
RenderableScene* GetRenderableScenePtr();
RenderableScene& GetRenderableScene();
} // namespace morix
