#include "Runtime/Rendering/Lines/LineRenderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Objects/Managers/PropertyBinder.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Rendering/Lines/LineAnimationBindings.h"

namespace morix
{
namespace
{
AnimatablePropertyTable* s_WidthTable = nullptr;
} // namespace

LineRenderer::LineRenderer(MemoryLabel label)
    : Renderer(kRendererLine, label)
    , m_Positions(label)
    , m_Parameters(LineParameters::Create(label))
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

void LineRenderer::Reset()
{
    Renderer::Reset();
    m_UseWorldSpace = true;
    m_Loop = false;
    m_Positions.resize(2);
    m_Positions[0] = Vector3f(0.0f, 0.0f, 0.0f);
    m_Positions[1] = Vector3f(0.0f, 0.0f, 1.0f);
    GetWritableParameters().Reset();
}

void LineRenderer::CheckConsistency() { GetWritableParameters().CheckConsistency(); }

float LineRenderer::GetWidthMultiplierProperty(Object& renderer)
{
    return static_cast<LineRenderer&>(renderer).m_Parameters->widthMultiplier;
}

void LineRenderer::SetWidthMultiplierProperty(Object& renderer, float value)
{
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
    RegisterAnimatableProperties();
}

void LineRenderer::CleanupClass() { UnregisterAnimatableProperties(); }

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
    RegisterClass<LineRenderer>({.className = "LineRenderer",
                                 .classID = 120,
                                 .base = &Renderer::s_TypeRecord,
                                 .initializeClass = &LineRenderer::InitializeClass,
                                 .cleanupClass = &LineRenderer::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(LineRenderer);
} // namespace morix
