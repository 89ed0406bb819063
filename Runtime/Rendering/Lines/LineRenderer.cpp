/*
 * Keeps a line's points and appearance in two reference-counted records and connects the line to
 * serialization, the render callbacks and the animated width. Writers go through
 * GetWritablePositions and GetWritableParameters, which split off a private copy when someone else
 * holds the record, while the Retain methods give such holders their reference. Methods that
 * change the points or their space mark the bounds dirty; a read leaves that to AwakeFromLoad.
 * InitializeClass sets up the callbacks and the width table that the instances share.
 */
#include "Runtime/Rendering/Lines/LineRenderer.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/LineUtility.h"
#include "Runtime/Objects/Managers/PropertyBinder.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Rendering/Batching/StripGeometryNodes.h"
#include "Runtime/Rendering/Lines/LineAnimationBindings.h"
#include "Runtime/Rendering/Lines/StripBuilder.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
// One table serves all lines; it stays null until registration succeeds, and again after clean-up.
AnimatablePropertyTable* s_WidthTable = nullptr;
} // namespace

LineRenderer::LineRenderer(MemoryLabel label)
    : Renderer(kRendererLine, label)
    , m_Positions(SharedLinePositions::Create(label))
    , m_Parameters(LineParameters::Create(label))
{
}

LineRenderer::~LineRenderer()
{
    // Drops only the line's own references; a job that retained a record keeps it alive until its
    // own Release.
    m_Parameters->Release();
    m_Positions->Release();
}

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    // A read writes into records of the line's own (a job may still hold the shared ones).
    const bool reading = transfer.IsReading();
    // The writable getters are called only when reading, so saving a line does not copy a record
    // that is shared.
    transfer.Transfer(reading ? GetWritablePositions().GetPoints() : m_Positions->GetPoints(), "m_Positions");
    transfer.Transfer(reading ? GetWritableParameters() : *m_Parameters, "m_Parameters");
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Align();
}

void LineRenderer::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    UpdateSceneRegistration(awakeMode);
    // Transfer replaces points and widths without touching the bounds, so they are marked stale
    // here.
    MarkBoundsDirty();
}

void LineRenderer::Reset()
{
    Renderer::Reset();
    m_UseWorldSpace = true;
    m_Loop = false;
    dynamic_array<Vector3f>& points = GetWritablePositions().GetPoints();
    // The default line is one unit long on the z axis; both points are written right after the
    // resize, whatever the old contents were.
    points.resize(2);
    points[0] = Vector3f(0.0f, 0.0f, 0.0f);
    points[1] = Vector3f(0.0f, 0.0f, 1.0f);
    GetWritableParameters().Reset();
    MarkBoundsDirty();
}

void LineRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // The clamping writes into the record, so a shared one is split first.
    GetWritableParameters().CheckConsistency();
}

SharedLinePositions& LineRenderer::GetWritablePositions()
{
    // MakeUnique may point m_Positions at another record, so a reference obtained before this call
    // can belong to the old one.
    SharedLinePositions::MakeUnique(m_Positions);
    return *m_Positions;
}

LineParameters& LineRenderer::GetWritableParameters()
{
    // A record held once stays in place. With a count of 2 the line moves to a copy with count 1,
    // and the old record drops to 1 for its other holder.
    LineParameters::MakeUnique(m_Parameters);
    return *m_Parameters;
}

LineParameters* LineRenderer::RetainParameters()
{
    // The caller owns the added reference and must Release it. Call this on the main thread only,
    // since MakeUnique relies on a count of 1 not growing while it decides.
    m_Parameters->Retain();
    return m_Parameters;
}

SharedLinePositions* LineRenderer::RetainPositions()
{
    // Counted apart from the parameters, so a holder of both records releases each of them.
    m_Positions->Retain();
    return m_Positions;
}

void LineRenderer::SetPositionCount(int32_t count)
{
    dynamic_array<Vector3f>& points = GetWritablePositions().GetPoints();
    // A negative count is logged and empties the line instead of leaving it as it was. Growing
    // from 2 to 5 keeps points 0 and 1 and puts points 2 to 4 at the origin.
    if (count < 0)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!");
        points.clear();
    }
    else
        points.resize_initialized(static_cast<size_t>(count), Vector3f(0.0f, 0.0f, 0.0f));
    MarkBoundsDirty();
}

void LineRenderer::SetPosition(int32_t index, const Vector3f& position)
{
    dynamic_array<Vector3f>& points = GetWritablePositions().GetPoints();
    // Valid indices run from 0 to size - 1; an index equal to the size is an error and does not
    // append a point.
    if (index < 0 || index >= static_cast<int32_t>(points.size()))
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "LineRenderer.SetPosition index out of bounds!");
    else
        points[static_cast<size_t>(index)] = position;
    MarkBoundsDirty();
}

void LineRenderer::SetPositions(const Vector3f* positions, int32_t count)
{
    dynamic_array<Vector3f>& points = GetWritablePositions().GetPoints();
    // The point count never changes here, so SetPositionCount comes first. With 3 points, a count
    // of 5 copies 3, and a count of 2 overwrites the first two and keeps the third. Null input or
    // a count of 0 or less copies nothing.
    const size_t copied = positions != nullptr && count > 0 ? std::min(static_cast<size_t>(count), points.size()) : 0;
    if (copied > 0)
        std::memcpy(points.data(), positions, copied * sizeof(Vector3f));
    MarkBoundsDirty();
}

Vector3f LineRenderer::GetPosition(int32_t index) const
{
    const dynamic_array<Vector3f>& points = m_Positions->GetPoints();
    if (index < 0 || index >= static_cast<int32_t>(points.size()))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "LineRenderer.GetPosition index out of bounds!");
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return points[static_cast<size_t>(index)];
}

int32_t LineRenderer::GetPositions(Vector3f* out, int32_t capacity) const
{
    const int32_t count = GetPositionCount();
    int32_t copied = count;
    // With 5 points and a capacity of 3 the error is logged and the first 3 are still copied. A
    // negative capacity becomes 0, so it cannot turn into a huge size in the memcpy.
    if (capacity < count)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "LineRenderer.GetPositions array is too small!");
        copied = std::max(capacity, 0);
    }
    // Tested after the capacity, so a capacity that is too small is logged even when out is null.
    if (out == nullptr)
        return 0;
    if (copied > 0)
        std::memcpy(out, m_Positions->GetPoints().data(), static_cast<size_t>(copied) * sizeof(Vector3f));
    return copied;
}

void LineRenderer::Simplify(float tolerance)
{
    dynamic_array<Vector3f>& points = GetWritablePositions().GetPoints();
    dynamic_array<int32_t> kept(kMemTempAlloc);
    SimplifyLine3D(points.data(), static_cast<int32_t>(points.size()), tolerance, kept);
    // Lines of fewer than two points stay as they are, whatever kept holds. If six points keep
    // indices 0, 3 and 5, point 3 moves to slot 1 and point 5 to slot 2, and the size becomes 3.
    // The resize must come last, because the loop still reads the higher slots.
    if (points.size() >= 2)
    {
        // The kept indices ascend, so the points move down in place.
        for (size_t i = 0; i < kept.size(); ++i)
            points[i] = points[static_cast<size_t>(kept[i])];
        points.resize(kept.size());
    }
    MarkBoundsDirty();
}

void LineRenderer::SetUseWorldSpace(bool value)
{
    m_UseWorldSpace = value;
    // The same numbers now mean other places in the scene, so the old bounds no longer hold.
    MarkBoundsDirty();
}

void LineRenderer::FillDrawData(StripGeometryRecord& record) const
{
    record.chunk = m_GeometryChunk;
    // The two count fields have their own meaning for lines: this one carries the byte offset of
    // the vertices in the chunk, and secondDrawCount carries the number of strip vertices.
    record.firstDrawCount = static_cast<uint32_t>(m_VertexByteOffset);
    record.hasNormalsAndTangents = m_GeometryHasLightingData;
    record.secondDrawCount = static_cast<uint32_t>(StripVertexCount(*m_Parameters, static_cast<uint64_t>(GetPositionCount()), m_Loop));
}

float LineRenderer::GetWidthMultiplierProperty(Object& renderer)
{
    // Reads the record in place, since reading needs no private copy. The cast relies on the table
    // being registered under this class's type record.
    return static_cast<LineRenderer&>(renderer).m_Parameters->widthMultiplier;
}

void LineRenderer::SetWidthMultiplierProperty(Object& renderer, float value)
{
    // The member is passed by reference so that the renderer itself moves to the private copy.
    SetWidthMultiplierCopyOnWrite(static_cast<LineRenderer&>(renderer).m_Parameters, value);
}

AnimatablePropertyTable* LineRenderer::GetWidthPropertyTable() { return s_WidthTable; }

void LineRenderer::RegisterAnimatableProperties()
{
    RegisterLineWidthTable(s_WidthTable, s_TypeRecord, kBoundPropertyLineRenderer, &GetWidthMultiplierProperty,
                           &SetWidthMultiplierProperty);
}

void LineRenderer::UnregisterAnimatableProperties() { UnregisterLineWidthTable(s_WidthTable, s_TypeRecord, kBoundPropertyLineRenderer); }

void LineRenderer::InitializeClass()
{
    RegisterBuiltinFieldRenames("LineRenderer");
    RegisterRenderNodeCallbacks(kRendererLine, &LineRenderer::PrepareRenderNodesMainThread, &LineRenderer::PrepareRenderNodesJob);
    // The sync object may be absent, in which case the transform callbacks are skipped and the
    // rest of the set-up goes on.
    if (RendererTransformSync* sync = GetRendererTransformSyncPtr())
        sync->RegisterRendererType(kRendererLine, &LineRenderer::UpdateBoundsFromTransform, &CreateDefaultTransformJobData,
                                   &CreateDefaultSingleTransformJobData, &FreeDefaultTransformJobData);
    // A full list refuses the entry with its message; lines then get no geometry.
    GetEngineCallbacks().renderEvents[kRendererLine].Register(&LineRenderer::PrepareGeometryJobs);
    RegisterAnimatableProperties();
}

void LineRenderer::CleanupClass()
{
    // The entry is found by its function, so this must name the same one that InitializeClass
    // registered.
    GetEngineCallbacks().renderEvents[kRendererLine].Unregister(&LineRenderer::PrepareGeometryJobs);
    UnregisterAnimatableProperties();
}

MORIX_IMPLEMENT_TYPE_RECORD(LineRenderer);
MORIX_IMPLEMENT_OBJECT_TRANSFER(LineRenderer);

void RegisterClass_LineRenderer()
{
    RegisterClass<LineRenderer>({.className = "LineRenderer",
                                 .classID = 120,
                                 .base = &Renderer::s_TypeRecord,
                                 .initializeClass = &LineRenderer::InitializeClass,
                                 .cleanupClass = &LineRenderer::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(LineRenderer);
} // namespace morix
