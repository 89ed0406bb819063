#pragma once
// LineRenderer (class 120, renderer type 7): a polyline, in world space or in its transform's
// space, optionally closed into a loop, widened into a strip whose look a LineParameters record
// describes. The points live in a SharedLinePositions record, the appearance in a LineParameters
// record, both shared copy-on-write with the geometry jobs that build from them.
//
// Each frame, after a camera (or a shadow caster pass) culled the scene, PrepareGeometryJobs
// gives every visible line of two or more points one geometry job, all writing into one chunk of
// the device's dynamic geometry buffer; the line remembers the chunk, where its vertices start
// and whether they carry lighting data, and its render node draws that range
// (DrawStripGeometryNode). The transform sync keeps its bounds: the box of its points widened by
// half the width multiplier, in world or local space.
//
// Stored form, after the Renderer part: "m_Positions", "m_Parameters", "m_UseWorldSpace",
// "m_Loop" (then align); the old name "m_WorldSpace" is read into "m_UseWorldSpace".
//
// Threads: main thread, except the geometry jobs (job workers; they read only what their records
// hold references to) and the node builders and bounds updates (render-node and transform-sync
// jobs; they read the renderer while the main thread changes nothing).

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/GfxDevice/Records/DynamicGeometryChunk.h"
#include "Runtime/Rendering/Lines/LineParameters.h"
#include "Runtime/Rendering/Lines/SharedLinePositions.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"

namespace morix
{
class AnimatablePropertyTable;
struct CameraCullData;
struct RenderNodeBuildContext;
struct StripGeometryRecord;

class LineRenderer : public Renderer
{
public:
    explicit LineRenderer(MemoryLabel label);
    ~LineRenderer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The scene registration for the mode, then the bounds marked changed.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // World space, no loop, points (0, 0, 0) and (0, 0, 1), the parameters' reset.
    void Reset() override;
    // The parameters made private and clamped (LineParameters::CheckConsistency).
    void CheckConsistency() override;
    // -1 for fewer than two points; otherwise the common fill and the line's draw record.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;

    // The point operations of the scripting API. Each makes the points private before it writes
    // and marks the bounds changed (the getters and SetLoop do not). Bad counts and indices are
    // logged as errors about the renderer and change nothing, as the messages say.
    // Below 0: "LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!" and
    // no points; otherwise the count, new points at the origin.
    void SetPositionCount(int32_t count);
    // "LineRenderer.SetPosition index out of bounds!" outside 0..count - 1.
    void SetPosition(int32_t index, const Vector3f& position);
    // The first min(count, current count) of the points; the count stays.
    void SetPositions(const Vector3f* positions, int32_t count);
    // "LineRenderer.GetPosition index out of bounds!" and (0, 0, 0) outside 0..count - 1.
    Vector3f GetPosition(int32_t index) const;
    // Copies the points into out; with capacity below the count "LineRenderer.GetPositions array
    // is too small!" and only capacity of them. Returns how many it copied.
    int32_t GetPositions(Vector3f* out, int32_t capacity) const;
    int32_t GetPositionCount() const { return m_Positions->GetCount(); }
    // Keeps the points SimplifyLine3D selects with the tolerance, in their order.
    void Simplify(float tolerance);

    // The renderer's records. Writers call the writable forms, which first make the record
    // private when another holder shares it.
    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetWritableParameters();
    // One more reference to the record for a holder that reads it later (main thread).
    LineParameters* RetainParameters();
    LineParameters*& GetParametersReference() { return m_Parameters; }
    const SharedLinePositions& GetSharedPositions() const { return *m_Positions; }
    SharedLinePositions* RetainPositions();

    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    // Stores the flag and marks the bounds changed.
    void SetUseWorldSpace(bool value);
    bool GetLoop() const { return m_Loop; }
    // Stores the flag (the bounds do not depend on it).
    void SetLoop(bool value) { m_Loop = value; }

    // What the last PrepareGeometryJobs for a camera left for its render node.
    const DynamicGeometryChunkHandle& GetGeometryChunk() const { return m_GeometryChunk; }
    int32_t GetVertexByteOffset() const { return m_VertexByteOffset; }
    bool GetGeometryHasLightingData() const { return m_GeometryHasLightingData != 0; }
    // The draw record of the line's node: the chunk, the offset, the lighting flag and the vertex
    // count of the current points.
    void FillDrawData(StripGeometryRecord& record) const;
    // Whether the node builders give the line a node: two or more points and this camera's
    // geometry.
    bool HasDrawableGeometry() const;

    // The frame side (LineRendererGeometry.cpp, LineRendererNodes.cpp, LineRendererBounds.cpp).
    // The per-type callback after a cull: secondaryData is the view's world-to-camera matrix
    // (null: the device's current view matrix). Main thread.
    static void PrepareGeometryJobs(RendererCore* const* renderers, int32_t count, const CameraCullData* cullData, void* secondaryData);
    // One line's job: its strip into the chunk, then its references dropped. Job workers.
    static void GeometryJob(void* jobData, uint32_t index);
    static void PrepareRenderNodesMainThread(RenderNodeBuildContext& context);
    static void PrepareRenderNodesJob(RenderNodeBuildContext& context);
    static void UpdateBoundsFromTransform(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t* bits,
                                          uint32_t count);

    // The class's registration steps in order: the old field name, the render-node builders of
    // type 7, the transform sync, PrepareGeometryJobs in the type's callback list, the animatable
    // width (kind 29). The clean-up takes the callback and the width table away again.
    static void InitializeClass();
    static void CleanupClass();
    // The animatable width: the getter reads the record, the setter writes a private one.
    static float GetWidthMultiplierProperty(Object& renderer);
    static void SetWidthMultiplierProperty(Object& renderer, float value);
    // The class's width table, made and registered under kind 29 (the last step of the class
    // initialisation; nothing without the animation module), and withdrawn and freed.
    static void RegisterAnimatableProperties();
    static void UnregisterAnimatableProperties();
    // Null without the animation module or outside the class's life.
    static AnimatablePropertyTable* GetWidthPropertyTable();

private:
    SharedLinePositions& GetWritablePositions();

    SharedLinePositions* m_Positions;
    LineParameters* m_Parameters;
    bool m_UseWorldSpace = true;
    bool m_Loop = false;
    DynamicGeometryChunkHandle m_GeometryChunk;
    int32_t m_VertexByteOffset = 0;
    uint8_t m_GeometryHasLightingData = 0;
};
} // namespace morix
