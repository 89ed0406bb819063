#include "Runtime/Rendering/Lines/LineRenderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
LineRenderer::LineRenderer(MemoryLabel label)
    : Renderer(kRendererLine, label)
    , m_Positions(label)
    , m_Parameters(LineParameters::Create(kMemRenderer))
{
    // A new line runs from the origin one unit along z, as a line added in a scene does.
    m_Positions.push_back(Vector3f(0.0f, 0.0f, 0.0f));
    m_Positions.push_back(Vector3f(0.0f, 0.0f, 1.0f));
}

LineRenderer::~LineRenderer() { m_Parameters->Release(); }

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.Transfer(m_Positions, "m_Positions");
    transfer.Transfer(GetWritableParameters(), "m_Parameters");
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Align();
}

// The strip geometry is not built yet: the line gives no node.
int32_t LineRenderer::FillRenderNode(RenderNodeQueue&, const RenderNodeFillArgs&) { return -1; }

void LineRenderer::SetPositions(const Vector3f* positions, int32_t count)
{
    const size_t size = positions != nullptr && count > 0 ? static_cast<size_t>(count) : 0;
    m_Positions.resize(size);
    if (size > 0)
        std::memcpy(m_Positions.data(), positions, size * sizeof(Vector3f));
}

int32_t LineRenderer::GetPositions(Vector3f* out, int32_t capacity) const
{
    const int32_t count = out != nullptr ? std::min(std::max(capacity, 0), GetPositionCount()) : 0;
    if (count > 0)
        std::memcpy(out, m_Positions.data(), static_cast<size_t>(count) * sizeof(Vector3f));
    return count;
}

LineParameters& LineRenderer::GetWritableParameters()
{
    LineParameters::MakeUnique(m_Parameters);
    return *m_Parameters;
}

LineParameters* LineRenderer::RetainParameters()
{
    m_Parameters->Retain();
    return m_Parameters;
}

MORIX_IMPLEMENT_TYPE_RECORD(LineRenderer);
MORIX_IMPLEMENT_OBJECT_TRANSFER(LineRenderer);

void RegisterClass_LineRenderer()
{
    RegisterClass<LineRenderer>({.className = "LineRenderer", .classID = 120, .base = &Renderer::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(LineRenderer);
} // namespace morix
