#include "Runtime/Rendering/Lines/LineParameters.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace morix
{
LineParameters::LineParameters(MemoryLabel label) : widthCurve(label), m_Label(label) {}

void LineParameters::SetDefaultWidthKey()
{
    KeyframeTpl<float> key;
    key.time = 0.0f;
    key.value = 1.0f;
    key.inSlope = 0.0f;
    key.outSlope = 0.0f;
    widthCurve.AddKey(key);
}

LineParameters* LineParameters::Create(MemoryLabel label)
{
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(LineParameters), 16);
    if (memory == nullptr)
        return nullptr;
    LineParameters* parameters = new (memory) LineParameters(label);
    // The curve is made empty and then given its one key, so its wrap modes are the curve's own
    // defaults (clamp on both sides).
    parameters->SetDefaultWidthKey();
    return parameters;
}

LineParameters* LineParameters::Clone(const LineParameters& source)
{
    void* memory = MORIX_MALLOC_ALIGNED(source.m_Label, sizeof(LineParameters), 16);
    if (memory == nullptr)
        return nullptr;
    LineParameters* copy = new (memory) LineParameters(source.m_Label);
    copy->widthMultiplier = source.widthMultiplier;
    // Keys, cached segments, wrap modes and rotation order alike; the keys get storage of their
    // own of exactly their count.
    const int keyCount = source.widthCurve.GetKeyCount();
    copy->widthCurve.ReserveKeys(keyCount);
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
    // References are added on the main thread only, which is where writers run: a count of 1
    // read here cannot grow behind the writer's back, so the record is written in place.
    if (parameters == nullptr || parameters->GetRefCount() == 1)
        return;
    LineParameters* copy = Clone(*parameters);
    if (copy == nullptr)
        return;
    parameters->Release();
    parameters = copy;
}

void LineParameters::Release()
{
    // Acquire-release, so that the holder that frees the record sees every write made before
    // the other holders let go.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemoryLabel label = m_Label;
    this->~LineParameters();
    MORIX_FREE(label, this);
}

void LineParameters::Reset()
{
    widthMultiplier = 1.0f;
    widthCurve.ResizeKeys(0);
    SetDefaultWidthKey();
    colorGradient = Gradient();
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = kLineAlignmentView;
    textureMode = kLineTextureStretch;
    generateLightingData = false;
}

void LineParameters::CheckConsistency()
{
    numCornerVertices = numCornerVertices < kMaxRoundingVertices ? numCornerVertices : kMaxRoundingVertices;
    numCornerVertices = numCornerVertices > 0 ? numCornerVertices : 0;
    numCapVertices = numCapVertices < kMaxRoundingVertices ? numCapVertices : kMaxRoundingVertices;
    numCapVertices = numCapVertices > 0 ? numCapVertices : 0;
    // Written so that a NaN fails the test and becomes 0.
    if (!(widthMultiplier > 0.0f))
        widthMultiplier = 0.0f;
}

void ApplyVersion1Widths(LineParameters& parameters, float startWidth, float endWidth)
{
    const float larger = endWidth > startWidth ? endWidth : startWidth;
    // A NaN fails the test and leaves the multiplier 1.
    parameters.widthMultiplier = larger > 1.0f ? larger : 1.0f;
    AnimationCurve& curve = parameters.widthCurve;
    curve.ResizeKeys(0);
    KeyframeTpl<float> first;
    first.time = 0.0f;
    first.value = startWidth / parameters.widthMultiplier;
    first.inSlope = 0.0f;
    first.outSlope = 0.0f;
    KeyframeTpl<float> last = first;
    last.time = 1.0f;
    last.value = endWidth / parameters.widthMultiplier;
    curve.AddKey(first);
    curve.AddKey(last);
}

void LineParameters::UpgradeVersion1(TypeTreeReadTransfer& transfer)
{
    // Data without one of the old fields takes what such data implied: widths 1, colours white.
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    transfer.TransferFloat(startWidth, "startWidth");
    transfer.TransferFloat(endWidth, "endWidth");
    ApplyVersion1Widths(*this, startWidth, endWidth);

    ColorRGBA32 startColor(255, 255, 255, 255);
    ColorRGBA32 endColor(255, 255, 255, 255);
    transfer.Transfer(startColor, "m_StartColor");
    transfer.Transfer(endColor, "m_EndColor");
    const ColorRGBA start = startColor.ToColorRGBA();
    const ColorRGBA end = endColor.ToColorRGBA();
    const GradientColorKey colorKeys[2] = {{start, 0.0f}, {end, 1.0f}};
    const GradientAlphaKey alphaKeys[2] = {{start.a, 0.0f}, {end.a, 1.0f}};
    colorGradient.SetColorKeys(colorKeys, 2);
    colorGradient.SetAlphaKeys(alphaKeys, 2);
}
} // namespace morix
