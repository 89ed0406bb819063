#pragma once
// TrailRenderer (class 96, renderer type 6): a ribbon behind a moving game object. While it is in
// the renderable scene it records the world position of its transform whenever the transform
// moved farther than "m_MinVertexDistance" from the newest point, stamps each point with the game
// time and forgets points older than "m_Time" seconds. Each camera draws a strip from the
// transform's current position back through the points, newest first, whose look comes from a
// LineParameters record shared with LineRenderer. With "m_Autodestruct" the trail destroys its
// game object once every point it had has expired.
//
// The points live in a ring inside a SharedTrailPoints record: live point k (0 the oldest) is in
// slot (m_OldestIndex + k) mod the ring's size. The ring grows by one slot only while every slot
// is live and never shrinks; Clear and Reset free it.
//
// The frame side:
//   - the transform sync's begin of type 6 (RecordChangedTransforms) records points for every
//     changed trail in jobs over the changed hierarchies, through the trail's own system of the
//     transform-change dispatcher, then UpdateBoundsFromTransform keeps the bounds;
//   - after each cull PrepareGeometryJobs expires points, destroys emptied autodestructing
//     trails and schedules one geometry job per visible trail into one chunk of the device's
//     dynamic geometry buffer; the render nodes draw each trail's range of that chunk.
//
// Stored form (version 2), after the Renderer part: "m_Time", "m_Parameters",
// "m_MinVertexDistance", "m_Autodestruct" (no align). Points are never stored: a loaded trail
// starts empty. Version 1 data brings "m_StartWidth", "m_EndWidth" and five "m_Colors".
//
// Threads: main thread, except RecordPointsInHierarchy and UpdateBoundsFromTransform (job
// workers, each trail in one hierarchy so no two workers share one), the node builders
// (render-node jobs; they only read) and GeometryJob (job workers; it reads only what its record
// holds references to, and every writer first makes shared records private).

#include <atomic>
#include <cstdint>

#include "Foundation/Callbacks/CallbackList.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/GfxDevice/Records/DynamicGeometryChunk.h"
#include "Runtime/Rendering/Lines/LineParameters.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"

namespace morix
{
class AnimatablePropertyTable;
class TransformChangeDispatch;
struct CameraCullData;
struct RenderNodeBuildContext;
struct StripGeometryRecord;

// One recorded point: where the transform was, in world space, and the game time it was there.
struct TrailPoint
{
    Vector3f position;
    float time;
};
static_assert(sizeof(TrailPoint) == 16, "a recorded point is 16 bytes");

// A trail's point ring in a reference-counted record, shared copy-on-write with the geometry jobs
// in the way of LineParameters. The array's size is the ring's size.
//
// Threads: references are added on the main thread only; any thread may drop one (the last
// holder frees the array, then the record). The points belong to whoever holds the trail (the
// main thread, or the recording job of its hierarchy) while the count is 1.
class alignas(16) SharedTrailPoints
{
public:
    // An empty ring (no array), count 1, under the label.
    static SharedTrailPoints* Create(MemoryLabel label);
    // Every slot copied into an array of its own, count 1, under the source's label.
    static SharedTrailPoints* Clone(const SharedTrailPoints& source);
    // Replaces a record held by others with a private copy, dropping one reference of the
    // shared one; a record held once is kept. A copy that cannot be made keeps the record.
    static void MakeUnique(SharedTrailPoints*& points);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemoryLabel GetLabel() const { return m_Label; }

    dynamic_array<TrailPoint>& GetPoints() { return m_Points; }
    const dynamic_array<TrailPoint>& GetPoints() const { return m_Points; }
    int32_t GetSize() const { return static_cast<int32_t>(m_Points.size()); }

    explicit SharedTrailPoints(MemoryLabel label) : m_Label(label), m_Points(label) {}
    SharedTrailPoints(const SharedTrailPoints&) = delete;
    SharedTrailPoints& operator=(const SharedTrailPoints&) = delete;

private:
    MemoryLabel m_Label;
    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<TrailPoint> m_Points;
};

// Where the class's registration steps go: the process's dispatcher, sync and type-6 callback
// list, or fresh ones of a test.
struct TrailClassHookup
{
    using GeometryCallbackList = CallbackList<void(RendererCore* const*, int32_t, const CameraCullData*, void*)>;
    TransformChangeDispatch* dispatch = nullptr;
    RendererTransformSync* sync = nullptr;
    GeometryCallbackList* geometryCallbacks = nullptr;

    // The process's own (any of them null before start-up).
    static TrailClassHookup Process();
};

class TrailRenderer : public Renderer
{
public:
    explicit TrailRenderer(MemoryLabel label);
    ~TrailRenderer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The scene registration for the mode; a trail made at run time (kAwakeModeClone) records
    // its transform's position as its first point. Loading records nothing.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Lifetime 5 s, minimum distance 0.1, the parameters' reset, the points cleared;
    // "m_Autodestruct" and the Renderer part stay.
    void Reset() override;
    // The parameters made private and clamped; nothing else.
    void CheckConsistency() override;
    // The trail system's interest in the rendering transform on and off: only trails in the
    // scene record points, and a change pending at removal is dropped.
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;
    // -1 without points (or without geometry for this camera); otherwise the common fill and
    // the trail's draw record.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;

    // Points. AddPoint records p unless it lies within "m_MinVertexDistance" of the newest point
    // (squares compared), with the game time narrowed to float; a full ring grows by one slot.
    void AddPoint(const Vector3f& position);
    // Drops points older than "m_Time"; with autodestruct, an emptied trail that had points and
    // asks for it is handed to delayed destruction (in play mode), every call until it is gone.
    void RemoveExpiredPoints(bool autodestruct);
    // "TrailRenderer.GetPosition index out of bounds!" and (0, 0, 0) outside 0..count - 1;
    // index 0 is the oldest point.
    Vector3f GetPosition(int32_t index) const;
    // The oldest points first; with capacity below the count "TrailRenderer.GetPositions array
    // is too small!" and only capacity of them. Returns how many it copied.
    int32_t GetPositions(Vector3f* out, int32_t capacity) const;
    int32_t GetPositionCount() const { return m_PointCount; }
    // No points, the ring's memory freed, an empty point box; the flags stay.
    void Clear();

    float GetTime() const { return m_Time; }
    void SetTime(float seconds) { m_Time = seconds; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    // Leaves the arming (m_HadPoints) as it is.
    void SetAutodestruct(bool value) { m_Autodestruct = value; }
    bool GetHadPoints() const { return m_HadPoints != 0; }

    // The renderer's records. Writers call the writable forms, which first make the record
    // private when another holder shares it.
    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetWritableParameters();
    LineParameters* RetainParameters();
    const SharedTrailPoints& GetSharedPoints() const { return *m_Points; }
    SharedTrailPoints* RetainPoints();
    int32_t GetOldestIndex() const { return m_OldestIndex; }
    int32_t GetNewestIndex() const { return m_NewestIndex; }
    // The box of the live points in world space; empty is min +inf, max -inf.
    const Vector3f& GetPointBoundsMin() const { return m_PointBoundsMin; }
    const Vector3f& GetPointBoundsMax() const { return m_PointBoundsMax; }

    // What the last PrepareGeometryJobs for a camera left for the trail's render node.
    const DynamicGeometryChunkHandle& GetGeometryChunk() const { return m_GeometryChunk; }
    int32_t GetVertexByteOffset() const { return m_VertexByteOffset; }
    bool GetGeometryHasLightingData() const { return m_GeometryHasLightingData != 0; }
    // The draw record of a node: chunk, offset, lighting flag and the vertex count for n strip
    // points (the head and n - 1 recorded points).
    void FillDrawData(StripGeometryRecord& record, int32_t n) const;
    // The record for the current points (n = count + 1).
    void FillDrawData(StripGeometryRecord& record) const { FillDrawData(record, m_PointCount + 1); }
    // Whether the node builders give the trail a node: points and this camera's geometry.
    bool HasDrawableGeometry() const;

    // The frame side (TrailRendererPoints.cpp, TrailRendererGeometry.cpp, TrailRendererNodes.cpp).
    // The type-6 begin of the transform sync: points recorded for every changed trail (jobs over
    // the changed hierarchies), then the standard job data. Main thread.
    static TransformJobData* RecordChangedTransforms(RenderableScene& scene, MemoryLabel label);
    // The one-renderer form: the renderer's element alone when it has the trail system's change.
    static TransformJobData* RecordPointsForRenderer(RenderableScene& scene, RendererCore& renderer, MemoryLabel label);
    // Every TrailRenderer of each element's game object records its transform's position,
    // expires points and keeps its point box. Job workers (one hierarchy each).
    static void RecordPointsInHierarchy(const TransformHierarchyHandle* handles, uint32_t count);
    static void UpdateBoundsFromTransform(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t* bits,
                                          uint32_t count);
    // The per-type callback after a cull: secondaryData is the view's world-to-camera matrix
    // (null: the device's current view matrix). Main thread.
    static void PrepareGeometryJobs(RendererCore* const* renderers, int32_t count, const CameraCullData* cullData, void* secondaryData);
    // A job's point list of pointCount entries: the head, then the ring's points from the newest
    // back to the oldest (pointCount - 1 of them from oldestSlot on). The caller has checked the
    // slot and the count against the ring. Any thread.
    static void FillPointList(Vector3f* list, const SharedTrailPoints& points, int32_t oldestSlot, int32_t pointCount,
                              const Vector3f& head);
    // One trail's job: its strip into the chunk, then its references dropped. Job workers.
    static void GeometryJob(void* jobData, uint32_t index);
    // One job as the device runs it, on a record of the given values that owns one reference
    // to each record passed (both dropped, as every job drops them); the strip goes to
    // vertices (null: the device granted no memory).
    static void RunGeometryJobForTesting(void* vertices, SharedTrailPoints* points, LineParameters* parameters, int32_t pointCount,
                                         int32_t oldestSlot, const Vector3f& head, const Matrix4x4f& toStrip, const Matrix4x4f& fromStrip);
    static void PrepareRenderNodesMainThread(RenderNodeBuildContext& context);
    static void PrepareRenderNodesJob(RenderNodeBuildContext& context);

    // The class's registration steps in order: the trail system of the dispatcher (position,
    // rotation and scale), the render-node builders of type 6, the transform sync,
    // PrepareGeometryJobs in the type's callback list (a full list refuses it with its message),
    // the animatable width (kind 30). The clean-up frees the system (its id becomes -1), takes the
    // callback and the width table away; the builders and the sync entry stay.
    static void InitializeClass();
    static void CleanupClass();
    static void InitializeClassWith(const TrailClassHookup& hookup);
    static void CleanupClassWith(const TrailClassHookup& hookup);
    // The trail system's id: -1 outside the class's life and when the dispatcher had none free
    // (trails then record no points).
    static int32_t GetTrailSystem();

    static float GetWidthMultiplierProperty(Object& renderer);
    static void SetWidthMultiplierProperty(Object& renderer, float value);
    static void RegisterAnimatableProperties();
    static void UnregisterAnimatableProperties();
    // Null without the animation module or outside the class's life.
    static AnimatablePropertyTable* GetWidthPropertyTable();

private:
    template<class TransferFunction>
    void TransferAfterRead(TransferFunction& transfer);
    void UpgradeVersion1(class TypeTreeReadTransfer& transfer);
    SharedTrailPoints& GetWritablePoints();
    // Expiry by the current time; true when live points remain (m_HadPoints then set).
    bool ExpirePoints();
    void RequestAutodestruct();
    // The box after recording at position t: rebuilt when dirty, extended by the newest point,
    // or (t, t) without points.
    void RefreshPointBounds(const Vector3f& t);
    void ResetPointBounds();
    Vector3f SlotPosition(int32_t slot) const { return m_Points->GetPoints()[static_cast<size_t>(slot)].position; }

    uint8_t m_PointBoundsDirty = 1;
    uint8_t m_HadPoints = 0;
    SharedTrailPoints* m_Points;
    int32_t m_NewestIndex = 0;
    int32_t m_OldestIndex = 0;
    int32_t m_PointCount = 0;
    Vector3f m_PointBoundsMin;
    Vector3f m_PointBoundsMax;
    LineParameters* m_Parameters;
    float m_Time = 0.0f;
    float m_MinVertexDistance = 0.0f;
    bool m_Autodestruct = false;
    DynamicGeometryChunkHandle m_GeometryChunk;
    int32_t m_VertexByteOffset = 0;
    uint8_t m_GeometryHasLightingData = 0;
};
} // namespace morix
