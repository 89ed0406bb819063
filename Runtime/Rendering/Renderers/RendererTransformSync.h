#pragma once
// RendererTransformSync keeps every renderer's transform record (world matrix, previous-frame
// matrix, transform type, world bounds) and its entry in the renderable scene's bounds array
// in step with the transform hierarchy, visiting only transforms that moved. Each renderer
// type registers callbacks once; types with the same update, begin and end share one system
// of the TransformChangeDispatch, so a transform carrying renderers of those types is walked
// once.
//
// Previous-matrix roll, which every update callback follows (RollPreviousMatrix): when the
// context's frame differs from the renderer's sync frame, the previous matrix takes the new
// matrix after the renderer entered the scene (sync frame -1) and the old world matrix
// otherwise, and the sync frame takes the context's frame. After the batch update of a new
// frame, renderers whose sync frame is the last processed frame (they did not move since)
// get their previous matrix reset to the current one.
//
// Threads: registration, the batch update and SyncRenderer on the main thread; update
// callbacks run on job workers (different systems at once), each writing only its own
// renderers' records and bounds entries.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"

namespace morix
{
class RenderableScene;
class Renderer;

// Every context begins with these; types may extend it.
struct TransformJobData
{
    // One entry per scene node.
    AABB* sceneBounds = nullptr;
    int32_t frameIndex = -1;
};

using RendererSyncBegin = TransformJobData* (*)(RenderableScene& scene, MemoryLabel label);
using RendererSyncBeginSingle = TransformJobData* (*)(RenderableScene& scene, RendererCore& renderer, MemoryLabel label);
using RendererSyncEnd = void (*)(TransformJobData* context, MemoryLabel label);
// (context, changed elements, each element's changed bits among the asked systems, count).
using RendererSyncUpdate = void (*)(TransformJobData& context, const TransformHierarchyHandle* handles, const uint64_t* systemBits,
                                    uint32_t count);
using RendererSyncPerFrameHook = void (*)(RenderableScene& scene, int32_t frame);

struct RendererTypeSyncEntry
{
    RendererSyncPerFrameHook perFrameHook = nullptr;
    int32_t systemID = -1;
    RendererSyncBegin begin = nullptr;
    RendererSyncBeginSingle beginSingle = nullptr;
    RendererSyncEnd end = nullptr;
    RendererSyncUpdate update = nullptr;
    bool ownsSystem = false;
};

class RendererTransformSync
{
public:
    // The process's sync, made at start-up before any renderer type registers.
    static void Create();
    static void Destroy();

    // All entries empty, counters 0. Does not unregister: see UnregisterAll.
    void Init();
    // Unregisters every system an entry owns.
    void UnregisterAll();

    // Once per type, from its class initialisation. Shares the system of an entry with the
    // same update, begin and end; otherwise registers one for position, rotation, scale and
    // bounds changes.
    void RegisterRendererType(uint32_t type, RendererSyncUpdate update, RendererSyncBegin begin, RendererSyncBeginSingle beginSingle,
                              RendererSyncEnd end);
    void SetPerFrameHook(uint32_t type, RendererSyncPerFrameHook hook);
    void RunPerFrameHooks(RenderableScene& scene);

    // The batch update before culling.
    void UpdateChangedRenderers(RenderableScene& scene);
    // Brings one renderer up to date (returns at once when it is). A renderer outside the
    // scene is computed without touching the scene's bounds.
    void SyncRenderer(Renderer& renderer, RenderableScene& scene);
    void MarkRendererDirty(Renderer& renderer);
    void OnRendererAdded(Renderer& renderer);
    void OnRendererRemoved(Renderer& renderer);
    bool IsRendererUpToDate(Renderer& renderer) const;

    // Advanced by the player loop while a camera renders motion vectors.
    void AdvanceFrame() { ++m_FrameCounter; }
    int32_t GetFrameCounter() const { return m_FrameCounter; }
    int32_t GetLastProcessedFrame() const { return m_LastProcessedFrame; }
    const RendererTypeSyncEntry& GetEntry(uint32_t type) const { return m_Entries[type]; }
    uint64_t GetCombinedInterestMask() const { return m_CombinedInterestMask; }

private:
    RendererTypeSyncEntry m_Entries[kRendererTypeCount];
    uint64_t m_CombinedInterestMask = 0;
    int32_t m_LastProcessedFrame = 0;
    int32_t m_FrameCounter = 0;
};

// Null before start-up and after clean-up.
RendererTransformSync* GetRendererTransformSyncPtr();
RendererTransformSync& GetRendererTransformSync();

// PrepareSceneForCulling's renderer step: the per-frame hooks, then the batch update.
void SyncRendererTransformsBeforeCulling();

// The roll every update callback applies before it stores the new world matrix.
void RollPreviousMatrix(RendererCore& renderer, const Matrix4x4f& newWorldMatrix, int32_t contextFrame);
// Centre through the matrix, extent through its absolute 3x3 part.
AABB TransformAABB(const AABB& local, const Matrix4x4f& matrix);
// The job-data operations of renderer types that keep no data of their own: a bare header
// {the scene's bounds, frame -1} under the label (the one-renderer form ignores the
// renderer), and its release. Types that pass these share one system.
TransformJobData* CreateDefaultTransformJobData(RenderableScene& scene, MemoryLabel label);
TransformJobData* CreateDefaultSingleTransformJobData(RenderableScene& scene, RendererCore& renderer, MemoryLabel label);
void FreeDefaultTransformJobData(TransformJobData* data, MemoryLabel label);
} // namespace morix
