/*
 * Holds a trail's recorded points and look in two reference-counted records, and hooks the class
 * into the transform dispatcher, renderer sync and geometry callbacks. Class initialisation
 * obtains the trail system's id, which entering and leaving the scene then use to switch interest
 * in the transform on and off. Readers walk the ring from the oldest index, while writers go
 * through the writable getters, which first split a shared record. Jobs can therefore keep reading
 * a retained record while the trail changes its own.
 */
#include "Runtime/Rendering/Lines/TrailRenderer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/PropertyBinder.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/Rendering/Batching/StripGeometryNodes.h"
#include "Runtime/Rendering/Lines/LineAnimationBindings.h"
#include "Runtime/Rendering/Lines/StripBuilder.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
AnimatablePropertyTable* s_WidthTable = nullptr;
// The trail system of the transform-change dispatcher: its bit marks the transforms of trails
// in the scene.
int32_t s_TrailSystem = -1;
} // namespace

SharedTrailPoints* SharedTrailPoints::Create(MemoryLabel label)
{
    // The class is declared alignas(16), so the block must be aligned to match. Placement new into
    // it is why Release runs the destructor by hand before freeing.
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(SharedTrailPoints), 16);
    return memory != nullptr ? new (memory) SharedTrailPoints(label) : nullptr;
}

SharedTrailPoints* SharedTrailPoints::Clone(const SharedTrailPoints& source)
{
    SharedTrailPoints* copy = Create(source.m_Label);
    if (copy == nullptr)
        return nullptr;
    // Every slot: the ring's indices stay valid in the copy.
    copy->m_Points.reserve(source.m_Points.size());
    copy->m_Points.assign(source.m_Points.begin(), source.m_Points.end());
    return copy;
}

void SharedTrailPoints::MakeUnique(SharedTrailPoints*& points)
{
    // References are added on the main thread only, and the trail's writers run there or in the
    // recording job of its hierarchy while the main thread waits: a count of 1 read here cannot
    // grow behind the writer's back.
    if (points == nullptr || points->GetRefCount() == 1)
        return;
    SharedTrailPoints* copy = Clone(*points);
    if (copy == nullptr)
        return;
    // The shared reference is dropped only once the copy exists: it keeps the source alive during
    // the cloning, and a failed copy leaves the caller's pointer valid, though still shared.
    points->Release();
    points = copy;
}

void SharedTrailPoints::Release()
{
    // Acquire-release: the holder that frees the record sees every write made before the other
    // holders let go.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Taken out first because the destructor ends the life of m_Label, which the free still needs.
    const MemoryLabel label = m_Label;
    this->~SharedTrailPoints();
    MORIX_FREE(label, this);
}

TrailClassHookup TrailClassHookup::Process()
{
    TrailClassHookup hookup;
    hookup.dispatch = GetTransformChangeDispatchPtr();
    hookup.sync = GetRendererTransformSyncPtr();
    hookup.geometryCallbacks = &GetEngineCallbacks().renderEvents[kRendererTrail];
    return hookup;
}

TrailRenderer::TrailRenderer(MemoryLabel label)
    : Renderer(kRendererTrail, label)
    , m_Points(SharedTrailPoints::Create(label))
    , m_Parameters(LineParameters::Create(label))
{
    ResetPointBounds();
    // Trails sample no probes unless asked to.
    SetLightProbeUsage(0);
    SetReflectionProbeUsage(0);
}

TrailRenderer::~TrailRenderer()
{
    // Gives up only the trail's own references; a job that retained either record keeps it alive
    // until its own release.
    m_Parameters->Release();
    m_Points->Release();
    m_Parameters = nullptr;
    m_Points = nullptr;
}

void TrailRenderer::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    UpdateSceneRegistration(awakeMode);
    // Only a trail made at run time starts where its transform is; loaded ones wait for motion.
    if ((awakeMode & kAwakeModeClone) == 0)
        return;
    if (Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryTransform() : nullptr)
        AddPoint(transform->GetPosition());
}

void TrailRenderer::Reset()
{
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    GetWritableParameters().Reset();
    Clear();
}

void TrailRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    GetWritableParameters().CheckConsistency();
}

void TrailRenderer::OnAddedToScene()
{
    // With no trail system there is no bit to set, so the trail stays out of change tracking.
    if (s_TrailSystem == -1)
        return;
    if (Transform* transform = GetRenderingTransform())
        transform->SetSystemInterested(s_TrailSystem, true);
}

void TrailRenderer::OnRemovedFromScene()
{
    if (s_TrailSystem == -1)
        return;
    if (Transform* transform = GetRenderingTransform())
        transform->SetSystemInterested(s_TrailSystem, false);
}

LineParameters& TrailRenderer::GetWritableParameters()
{
    // May point m_Parameters at a new record, so a reference or pointer obtained before this call
    // can still mean the shared one. Fetch it again after each call.
    LineParameters::MakeUnique(m_Parameters);
    return *m_Parameters;
}

LineParameters* TrailRenderer::RetainParameters()
{
    // The caller owns the added reference and must release it. Until then the count is above 1, so
    // the next writable access makes a copy.
    m_Parameters->Retain();
    return m_Parameters;
}

SharedTrailPoints& TrailRenderer::GetWritablePoints()
{
    SharedTrailPoints::MakeUnique(m_Points);
    return *m_Points;
}

SharedTrailPoints* TrailRenderer::RetainPoints()
{
    m_Points->Retain();
    return m_Points;
}

Vector3f TrailRenderer::GetPosition(int32_t index) const
{
    if (index < 0 || index >= m_PointCount)
    {
        MORIX_LOG_ERROR("TrailRenderer.GetPosition index out of bounds!");
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    // Wraps from the oldest slot: with a ring of 4 and the oldest in slot 3, index 2 is slot (3 +
    // 2) % 4 = 1. The sum is made in 64 bits so that it cannot overflow, and the range check has
    // already turned away an empty trail, whose ring may have size 0.
    const int64_t slot = (int64_t(m_OldestIndex) + index) % m_Points->GetSize();
    return SlotPosition(static_cast<int32_t>(slot));
}

int32_t TrailRenderer::GetPositions(Vector3f* out, int32_t capacity) const
{
    int32_t count = m_PointCount;
    if (capacity < count)
    {
        MORIX_LOG_ERROR("TrailRenderer.GetPositions array is too small!");
        // A negative capacity becomes 0. With 5 points and room for 3, the three oldest are copied
        // and 3 is returned.
        count = std::max(capacity, 0);
    }
    if (out == nullptr)
        return 0;
    // The size may be 0 after Clear, but then the count is 0 too and the loop never reaches the
    // modulo.
    const int32_t size = m_Points->GetSize();
    for (int32_t k = 0; k < count; ++k)
        out[k] = SlotPosition(static_cast<int32_t>((int64_t(m_OldestIndex) + k) % size));
    return count;
}

void TrailRenderer::Clear()
{
    // A ring a job still reads is left to it: the trail takes a new empty one.
    if (m_Points->GetRefCount() != 1)
    {
        if (SharedTrailPoints* empty = SharedTrailPoints::Create(m_Points->GetLabel()))
        {
            m_Points->Release();
            m_Points = empty;
        }
    }
    // Checked again because the new record may not have been created. The shared array is then
    // left alone, and the zeroed indices and count below still make the trail empty.
    if (m_Points->GetRefCount() == 1)
        m_Points->GetPoints().ReleaseStorage();
    m_NewestIndex = 0;
    m_OldestIndex = 0;
    m_PointCount = 0;
    ResetPointBounds();
}

void TrailRenderer::ResetPointBounds()
{
    // Inverted infinities are the neutral start for min and max: the first point added becomes
    // both corners, with no special case for an empty box.
    const float inf = std::numeric_limits<float>::infinity();
    m_PointBoundsMin = Vector3f(inf, inf, inf);
    m_PointBoundsMax = Vector3f(-inf, -inf, -inf);
}

void TrailRenderer::FillDrawData(StripGeometryRecord& record, int32_t n) const
{
    record.chunk = m_GeometryChunk;
    // Despite its name, this field carries the byte offset of the trail's vertices in the chunk;
    // the vertex count goes into secondDrawCount.
    record.firstDrawCount = static_cast<uint32_t>(m_VertexByteOffset);
    record.hasNormalsAndTangents = m_GeometryHasLightingData;
    // Clamped before the cast, since a negative n would turn into a huge unsigned count. Four
    // recorded points plus the head make n = 5.
    record.secondDrawCount = static_cast<uint32_t>(StripVertexCount(*m_Parameters, static_cast<uint64_t>(std::max(n, 0)), false));
}

float TrailRenderer::GetWidthMultiplierProperty(Object& renderer)
{
    // The cast is unchecked: the object passed in must be a TrailRenderer.
    return static_cast<TrailRenderer&>(renderer).m_Parameters->widthMultiplier;
}

void TrailRenderer::SetWidthMultiplierProperty(Object& renderer, float value)
{
    SetWidthMultiplierCopyOnWrite(static_cast<TrailRenderer&>(renderer).m_Parameters, value);
}

AnimatablePropertyTable* TrailRenderer::GetWidthPropertyTable() { return s_WidthTable; }

void TrailRenderer::RegisterAnimatableProperties()
{
    RegisterLineWidthTable(s_WidthTable, s_TypeRecord, kBoundPropertyTrailRenderer, &GetWidthMultiplierProperty,
                           &SetWidthMultiplierProperty);
}

void TrailRenderer::UnregisterAnimatableProperties() { UnregisterLineWidthTable(s_WidthTable, s_TypeRecord, kBoundPropertyTrailRenderer); }

int32_t TrailRenderer::GetTrailSystem() { return s_TrailSystem; }

void TrailRenderer::InitializeClass() { InitializeClassWith(TrailClassHookup::Process()); }

void TrailRenderer::CleanupClass() { CleanupClassWith(TrailClassHookup::Process()); }

void TrailRenderer::InitializeClassWith(const TrailClassHookup& hookup)
{
    // Without a free system the dispatcher logs and answers -1: trails then record no points.
    if (hookup.dispatch != nullptr)
        s_TrailSystem = hookup.dispatch->RegisterSystem(kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
    // Goes to a global registration rather than through the hookup, so it happens whichever hookup
    // is passed, even one with all members null.
    RegisterRenderNodeCallbacks(kRendererTrail, &TrailRenderer::PrepareRenderNodesMainThread, &TrailRenderer::PrepareRenderNodesJob);
    if (hookup.sync != nullptr)
        hookup.sync->RegisterRendererType(kRendererTrail, &TrailRenderer::UpdateBoundsFromTransform,
                                          &TrailRenderer::RecordChangedTransforms, &TrailRenderer::RecordPointsForRenderer,
                                          &FreeDefaultTransformJobData);
    // A full list refuses the entry with its message; trails then get no geometry.
    if (hookup.geometryCallbacks != nullptr)
        hookup.geometryCallbacks->Register(&TrailRenderer::PrepareGeometryJobs);
    RegisterAnimatableProperties();
}

// Expects the hookup that initialisation was given, because the stored system id has meaning only
// for the dispatcher that issued it.
void TrailRenderer::CleanupClassWith(const TrailClassHookup& hookup)
{
    if (hookup.dispatch != nullptr)
        hookup.dispatch->UnregisterSystem(s_TrailSystem);
    // From here on, trails entering or leaving the scene skip their transform instead of using an
    // id that has been given back.
    s_TrailSystem = -1;
    if (hookup.geometryCallbacks != nullptr)
        hookup.geometryCallbacks->Unregister(&TrailRenderer::PrepareGeometryJobs);
    UnregisterAnimatableProperties();
}

MORIX_IMPLEMENT_TYPE_RECORD(TrailRenderer);

void RegisterClass_TrailRenderer()
{
    // The class system gets the forms without arguments, which look up the process's own hookup at
    // the moment they are called.
    RegisterClass<TrailRenderer>({.className = "TrailRenderer",
                                  .classID = 96,
                                  .base = &Renderer::s_TypeRecord,
                                  .initializeClass = &TrailRenderer::InitializeClass,
                                  .cleanupClass = &TrailRenderer::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(TrailRenderer);
} // namespace morix
