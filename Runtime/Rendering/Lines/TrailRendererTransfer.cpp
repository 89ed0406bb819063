// The stored form of trail renderers (version 2) and the upgrade of version 1 data, whose start
// and end widths and five colours become the width curve and the gradient.
#include "Runtime/Rendering/Lines/TrailRenderer.h"

#include "Foundation/Math/Color.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace morix
{
namespace
{
constexpr int kTrailRendererVersion = 2;

// The five colours of version 1 data, "m_Color[0]" to "m_Color[4]", each a packed colour whose
// bytes are red, green, blue and alpha in stored order.
struct DeprecatedTrailColors
{
    static const char* GetTypeString() { return "DeprecatedColors"; }
    static constexpr int kCount = 5;
    static constexpr const char* kNames[kCount] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
    // White where the data has no colour of that index.
    ColorRGBA32 colors[kCount] = {
        {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (int i = 0; i < kCount; ++i)
            transfer.Transfer(colors[i], kNames[i]);
    }
};
} // namespace

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.SetVersion(kTrailRendererVersion);
    transfer.Transfer(m_Time, "m_Time");
    // A read writes into a record of the trail's own (a job may still hold the shared one).
    if constexpr (TransferFunction::IsReading())
        transfer.Transfer(GetWritableParameters(), "m_Parameters");
    else
        transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    TransferAfterRead(transfer);
}

template<class TransferFunction>
void TrailRenderer::TransferAfterRead(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (transfer.IsStoredVersionAtMost(1))
            UpgradeVersion1(transfer);
    }
    if constexpr (TransferFunction::IsReading())
    {
        // Data that does not ask for autodestruct disarms it.
        if (!m_Autodestruct)
            m_HadPoints = 0;
    }
}

void TrailRenderer::UpgradeVersion1(TypeTreeReadTransfer& transfer)
{
    // Data without one of the old fields takes what such data implied: width 1, colours white.
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    transfer.TransferFloat(startWidth, "m_StartWidth");
    transfer.TransferFloat(endWidth, "m_EndWidth");
    LineParameters& parameters = GetWritableParameters();
    ApplyVersion1Widths(parameters, startWidth, endWidth);

    DeprecatedTrailColors old;
    transfer.Transfer(old, "m_Colors");
    GradientColorKey colorKeys[DeprecatedTrailColors::kCount];
    GradientAlphaKey alphaKeys[DeprecatedTrailColors::kCount];
    for (int i = 0; i < DeprecatedTrailColors::kCount; ++i)
    {
        const ColorRGBA color = old.colors[i].ToColorRGBA();
        const float time = static_cast<float>(i) * 0.25f;
        colorKeys[i] = {color, time};
        alphaKeys[i] = {color.a, time};
    }
    parameters.colorGradient.SetColorKeys(colorKeys, DeprecatedTrailColors::kCount);
    parameters.colorGradient.SetAlphaKeys(alphaKeys, DeprecatedTrailColors::kCount);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(TrailRenderer);
} // namespace morix
