// The stored form of ParticleSystemRenderer, version 4, after the Renderer's fields:
// "m_RenderMode", "m_SortMode" (UInt16), the seven sizes and scales, "m_RenderAlignment" (not
// animatable), "m_Pivot", "m_UseCustomVertexStreams" (not animatable; the binary form aligns
// after it), "m_VertexStreams" (the codes without the end code; aligned after), the four meshes
// and "m_MaskInteraction". The tolerant read upgrades versions 1 to 3: mesh particles aligned
// locally and stretched pivots halved (3 and older), the stream list made from
// "m_VertexStreamMask" (2 and older, custom streams on when version 1 data changed the mask).
// Every read makes the derived layout stale.
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
namespace
{
template<class TransferFunction>
bool RendererStoredVersionAtMost(TransferFunction& transfer, int version)
{
    if constexpr (requires { transfer.IsStoredVersionAtMost(version); })
        return transfer.IsStoredVersionAtMost(version);
    else
        return false;
}

// The codes each bit of an old stream mask stood for, in bit order.
struct StreamMaskBit
{
    uint8_t codes[3];
    uint8_t count;
};
constexpr StreamMaskBit kStreamMaskBits[] = {
    {{0}, 1},      {{1}, 1},      {{2}, 1},      {{3}, 1},      {{4, 5}, 2},   {{5, 8, 9}, 3}, {{10, 11}, 2},
    {{14, 12}, 2}, {{16, 15}, 2}, {{19, 31}, 2}, {{21, 22}, 2}, {{34}, 1},     {{38}, 1},      {{25, 27}, 2},
};
} // namespace

void ParticleSystemRenderer::RebuildStreamsFromMask(int32_t mask)
{
    std::memset(m_VertexStreams, 0, sizeof(m_VertexStreams));
    int32_t length = 0;
    for (size_t bit = 0; bit < sizeof(kStreamMaskBits) / sizeof(kStreamMaskBits[0]); ++bit)
    {
        if ((mask & (1 << bit)) == 0)
            continue;
        for (uint8_t c = 0; c < kStreamMaskBits[bit].count && length < kMaxParticleStreams; ++c)
            m_VertexStreams[length++] = kStreamMaskBits[bit].codes[c];
    }
    m_VertexStreams[length] = kParticleStreamListEnd;
}

template<class TransferFunction>
void ParticleSystemRenderer::TransferMeshes(TransferFunction& transfer)
{
    static constexpr const char* kNames[4] = {"m_Mesh", "m_Mesh1", "m_Mesh2", "m_Mesh3"};
    for (int k = 0; k < 4; ++k)
    {
        PPtr<Mesh> mesh = PPtr<Mesh>::FromInstanceID(m_Meshes[k]);
        transfer.Transfer(mesh, kNames[k]);
        m_Meshes[k] = mesh.GetInstanceID();
    }
}

template<class TransferFunction>
void ParticleSystemRenderer::ReadOldData(TransferFunction& transfer, uint16_t renderModeBefore)
{
    if (m_RenderMode != renderModeBefore)
        layoutHash = 0;
    if (RendererStoredVersionAtMost(transfer, 3))
    {
        if (m_RenderMode == kParticleSystemRenderMesh)
            m_RenderAlignment = kParticleAlignLocal;
        if (m_RenderMode == kParticleSystemRenderStretched)
            m_Pivot = m_Pivot * 0.5f;
    }
    if (RendererStoredVersionAtMost(transfer, 2))
    {
        int32_t mask = kDefaultStreamMask;
        transfer.Transfer(mask, "m_VertexStreamMask");
        RebuildStreamsFromMask(mask);
        if (RendererStoredVersionAtMost(transfer, 1) && mask != kDefaultStreamMask)
            m_UseCustomVertexStreams = true;
        layoutHash = 0;
    }
}

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.SetVersion(kVersion);
    const uint16_t renderModeBefore = m_RenderMode;
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_SortMode, "m_SortMode");
    transfer.Transfer(m_MinParticleSize, "m_MinParticleSize");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_SortingFudge, "m_SortingFudge");
    transfer.Transfer(m_NormalDirection, "m_NormalDirection");
    transfer.Transfer(m_RenderAlignment, "m_RenderAlignment", kMetaFlagNotAnimatable);
    transfer.Transfer(m_Pivot, "m_Pivot");
    transfer.Transfer(m_UseCustomVertexStreams, "m_UseCustomVertexStreams", kMetaFlagNotAnimatable);
    transfer.Align();

    // The list travels without its end code.
    dynamic_array<uint8_t> streams(kMemTempAlloc);
    const int32_t stored = [this] {
        for (int32_t i = 0; i < kMaxParticleStreams; ++i)
            if (m_VertexStreams[i] == kParticleStreamListEnd)
                return i;
        return int32_t(kMaxParticleStreams);
    }();
    streams.assign(m_VertexStreams, m_VertexStreams + stored);
    transfer.Transfer(streams, "m_VertexStreams");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // At most 45 codes are kept; a longer stored list is cut there.
        const size_t kept = std::min<size_t>(streams.size(), kMaxParticleStreams);
        std::memset(m_VertexStreams, 0, sizeof(m_VertexStreams));
        if (kept != 0)
            std::memcpy(m_VertexStreams, streams.data(), kept);
        m_VertexStreams[kept] = kParticleStreamListEnd;
        layoutHash = 0;
    }

    TransferMeshes(transfer);

    int32_t maskInteraction = m_MaskInteraction;
    transfer.Transfer(maskInteraction, "m_MaskInteraction");
    m_MaskInteraction = maskInteraction;

    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        ReadOldData(transfer, renderModeBefore);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(ParticleSystemRenderer);
} // namespace morix
