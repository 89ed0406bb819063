#include "Runtime/Rendering/Lines/LineParameters.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
LineParameters::LineParameters(MemoryLabel label) : widthCurve(label), m_Label(label)
{
    // A constant width of 1 over the line's length.
    KeyframeTpl<float> key;
    key.time = 0.0f;
    key.value = 1.0f;
    widthCurve.Assign(&key, &key + 1);
}

LineParameters* LineParameters::Create(MemoryLabel label) { return MORIX_NEW(LineParameters, label, label); }

LineParameters* LineParameters::Clone(const LineParameters& source)
{
    LineParameters* copy = Create(source.m_Label);
    copy->widthMultiplier = source.widthMultiplier;
    // Keys, cached segments, wrap modes and rotation order alike.
    copy->widthCurve = source.widthCurve;
    copy->colorGradient = source.colorGradient;
    copy->numCornerVertices = source.numCornerVertices;
    copy->numCapVertices = source.numCapVertices;
    copy->alignment = source.alignment;
    copy->textureMode = source.textureMode;
    copy->generateLightingData = source.generateLightingData;
    return copy;
}

void LineParameters::MakeUnique(LineParameters*& parameters)
{
    if (parameters == nullptr || parameters->GetRefCount() <= 1)
        return;
    LineParameters* copy = Clone(*parameters);
    parameters->Release();
    parameters = copy;
}

void LineParameters::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        MORIX_DELETE(this, m_Label);
}
} // namespace morix
