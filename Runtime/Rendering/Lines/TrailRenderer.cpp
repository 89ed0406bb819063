#include "Runtime/Rendering/Lines/TrailRenderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
TrailRenderer::TrailRenderer(MemoryLabel label)
    : Renderer(kRendererTrail, label)
    , m_Points(label)
    , m_Parameters(LineParameters::Create(label))
{
}

TrailRenderer::~TrailRenderer() { m_Parameters->Release(); }

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.Transfer(m_Time, "m_Time");
    transfer.Transfer(GetWritableParameters(), "m_Parameters");
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    transfer.Transfer(m_Emitting, "m_Emitting");
    transfer.Align();
}

// No trail geometry is built yet: the trail gives no node.
int32_t TrailRenderer::FillRenderNode(RenderNodeQueue&, const RenderNodeFillArgs&) { return -1; }

void TrailRenderer::AddPosition(const Vector3f& position) { m_Points.push_back(position); }

int32_t TrailRenderer::GetPositions(Vector3f* out, int32_t capacity) const
{
    const int32_t count = out != nullptr ? std::min(std::max(capacity, 0), GetPositionCount()) : 0;
    if (count > 0)
        std::memcpy(out, m_Points.data(), static_cast<size_t>(count) * sizeof(Vector3f));
    return count;
}

LineParameters& TrailRenderer::GetWritableParameters()
{
    LineParameters::MakeUnique(m_Parameters);
    return *m_Parameters;
}

LineParameters* TrailRenderer::RetainParameters()
{
    m_Parameters->Retain();
    return m_Parameters;
}

MORIX_IMPLEMENT_TYPE_RECORD(TrailRenderer);
MORIX_IMPLEMENT_OBJECT_TRANSFER(TrailRenderer);

void RegisterClass_TrailRenderer()
{
    RegisterClass<TrailRenderer>({.className = "TrailRenderer", .classID = 96, .base = &Renderer::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(TrailRenderer);
} // namespace morix
