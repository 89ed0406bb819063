/*
 * Keeps the shader constants, keywords and render states that passes change between nodes in step
 * with the nodes being batched. The free functions write values straight away, while
 * LightmapSTCache and ProbeStateCache remember what they sent and leave the batch open when a node
 * needs nothing new. Both caches hold pointers given to Start, do nothing before it, and rely on
 * no other code changing the same constants during the pass. Per-node values go to the device
 * built-ins and to the batcher's pending properties; pass-wide ones go to the device only. The
 * last two functions describe a volume's stencil pre-pass and then set it on a device.
 */
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"

#include <cstring>

#include "Foundation/Math/Vector4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"

namespace morix
{
namespace
{
bool IsReservedLightmapIndex(uint16_t index) { return index >= 0xFFFE; }

void SetVectorBoth(RenderNodeBatcher& batcher, int32_t index, const Vector4f& value)
{
    if (GfxDevice* device = batcher.GetDevice())
        device->GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(index)) = value;
    batcher.GetPendingProperties().SetVector(FastPropertyName::MakeBuiltinVectorId(index), value, kShaderPropertyFlagsNone);
}
} // namespace

void SetProbeKeyword(ShaderKeywordSet& keywords, bool on)
{
    if (on)
        keywords.Enable(kShaderKeywordLightprobeSH);
    else
        keywords.Disable(kShaderKeywordLightprobeSH);
}

void WriteSHConstants(BuiltinShaderParamValues& values, const SphericalHarmonicsL2& sh)
{
    Vector4f constants[kBuiltinVectorSHCount];
    sh.GetShaderConstants(constants);
    for (int i = 0; i < kBuiltinVectorSHCount; ++i)
        values.GetWritableVector(static_cast<BuiltinShaderVector>(kBuiltinVectorSHAr + i)) = constants[i];
}

// Touches no batcher: nothing is flushed and no per-draw value is added, so it suits the constants
// of a whole pass, set before nodes are collected.
void SetAmbientProbeConstants(BuiltinShaderParamValues& values, ShaderPassContext& context, const SphericalHarmonicsL2& ambient,
                              bool perObject)
{
    SetProbeKeyword(context.keywords, perObject);
    WriteSHConstants(values, ambient);
}

void AddInstanceProbeConstants(RenderNodeBatcher& batcher, ShaderKeywordSet& keywords, const SphericalHarmonicsL2& sh, bool perObject)
{
    SetProbeKeyword(keywords, perObject);
    if (batcher.HasOpenNodes())
        batcher.Flush();
    Vector4f constants[kBuiltinVectorSHCount];
    sh.GetShaderConstants(constants);
    // Makes room once for the seven constants instead of growing step by step in the loop: with 5
    // entries present, it reserves 12.
    batcher.GetPendingProperties().Reserve(static_cast<size_t>(batcher.GetPendingProperties().GetEntryCount() + kBuiltinVectorSHCount));
    for (int i = 0; i < kBuiltinVectorSHCount; ++i)
        SetVectorBoth(batcher, kBuiltinVectorSHAr + i, constants[i]);
}

// Only w is written; x, y and z keep their values.
void SetWorldTransformSign(GfxDevice& device, bool mirrored)
{
    device.GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(kBuiltinVectorWorldTransformParams)).w =
        mirrored ? -1.0f : 1.0f;
}

// One real index is enough to count as lightmapped: indices 0xFFFF and 3 give false, 0xFFFF and
// 0xFFFE give true.
bool IsNodeUnlightmapped(const RenderNode& node)
{
    return IsReservedLightmapIndex(node.renderData.lightmapIndex[0]) && IsReservedLightmapIndex(node.renderData.lightmapIndex[1]);
}

void LightmapSTCache::Start(RenderNodeBatcher& batcher, BuiltinShaderParamValues& values)
{
    m_Batcher = &batcher;
    m_Values = &values;
    values.GetWritableVector(static_cast<BuiltinShaderVector>(kBuiltinVectorLightmapST)) = Vector4f(1, 1, 0, 0);
    values.GetWritableVector(static_cast<BuiltinShaderVector>(kBuiltinVectorDynamicLightmapST)) = Vector4f(1, 1, 0, 0);
    // The built-ins now hold the identity, so a pass that begins with unlightmapped nodes sends
    // nothing until the first lightmapped one.
    m_Identity = true;
}

// Uses both pointers unchecked; Apply tests them first. The open batch is drawn before the offsets
// change because its nodes were collected under the old ones.
void LightmapSTCache::Send(const float (&staticST)[4], const float (&dynamicST)[4])
{
    if (m_Batcher->HasOpenNodes())
        m_Batcher->Flush();
    const Vector4f staticValue(staticST[0], staticST[1], staticST[2], staticST[3]);
    const Vector4f dynamicValue(dynamicST[0], dynamicST[1], dynamicST[2], dynamicST[3]);
    m_Values->GetWritableVector(static_cast<BuiltinShaderVector>(kBuiltinVectorLightmapST)) = staticValue;
    m_Values->GetWritableVector(static_cast<BuiltinShaderVector>(kBuiltinVectorDynamicLightmapST)) = dynamicValue;
    ShaderPropertyStore& pending = m_Batcher->GetPendingProperties();
    pending.SetVector(FastPropertyName::MakeBuiltinVectorId(kBuiltinVectorLightmapST), staticValue, kShaderPropertyFlagsNone);
    pending.SetVector(FastPropertyName::MakeBuiltinVectorId(kBuiltinVectorDynamicLightmapST), dynamicValue, kShaderPropertyFlagsNone);
}

// For two unlightmapped nodes, a lightmapped one and two more unlightmapped, this sends twice: the
// third node's offsets and the identity for the fourth. Lightmapped nodes are not compared with
// each other, so each of them sends and ends the open batch.
void LightmapSTCache::Apply(const RenderNode& node)
{
    if (m_Batcher == nullptr || m_Values == nullptr)
        return;
    if (IsNodeUnlightmapped(node) || node.renderData.staticBatchSubMeshCount != 0)
    {
        if (m_Identity)
            return;
        static constexpr float kIdentity[4] = {1, 1, 0, 0};
        Send(kIdentity, kIdentity);
        m_Identity = true;
        return;
    }
    m_Identity = false;
    const Vector4f& s = node.renderData.lightmapST[0];
    const Vector4f& d = node.renderData.lightmapST[1];
    const float staticST[4] = {s.x, s.y, s.z, s.w};
    const float dynamicST[4] = {d.x, d.y, d.z, d.w};
    Send(staticST, dynamicST);
}

void SetLightmapMatrixFromNode(const RenderNode& node, BuiltinShaderParamValues& values)
{
    Matrix4x4f& matrix = values.GetWritableMatrix(static_cast<BuiltinShaderMatrix>(kBuiltinMatrixLightmap));
    matrix.SetIdentity();
    if (IsNodeUnlightmapped(node) || node.renderData.staticBatchSubMeshCount != 0)
        return;
    // Scale goes on the diagonal and offset in column 3, so the input needs a fourth component of
    // 1. With (0.5, 0.25, 0.1, 0.2) the coordinate (1, 1) becomes (0.6, 0.45).
    const Vector4f& st = node.renderData.lightmapST[0];
    matrix.Get(0, 0) = st.x;
    matrix.Get(1, 1) = st.y;
    matrix.Get(0, 3) = st.z;
    matrix.Get(1, 3) = st.w;
}

void ProbeStateCache::Start(RenderNodeBatcher& batcher, ShaderKeywordSet& keywords, const SphericalHarmonicsL2& defaults)
{
    m_Batcher = &batcher;
    m_Keywords = &keywords;
    m_Defaults = defaults;
    // No lighting mode is -1, so the first Apply sends whatever its coefficients are, and m_Last
    // needs no starting value.
    m_LastMode = -1;
}

void ProbeStateCache::Apply(NodeLightingMode mode, const SphericalHarmonicsL2& ambient, const SphericalHarmonicsL2& nodeSH)
{
    if (m_Batcher == nullptr)
        return;
    const bool probeLit = mode == kNodeLightingAmbient || mode == kNodeLightingProbesBaked || mode == kNodeLightingProbesRealtime ||
                          mode == kNodeLightingProbes;
    // nodeSH is read only for the interpolated probe modes, so its content does not matter for the
    // ambient mode or for nodes without probes.
    const SphericalHarmonicsL2& sh = mode == kNodeLightingAmbient ? ambient : (probeLit ? nodeSH : m_Defaults);
    // The mode is compared too, because equal coefficients may still need the other keyword state.
    // The comparison is bytewise: 0 and -0 count as different, which costs only an extra send.
    if (mode == m_LastMode && std::memcmp(sh.sh, m_Last.sh, sizeof(sh.sh)) == 0)
        return;
    m_LastMode = mode;
    m_Last = sh;
    AddInstanceProbeConstants(*m_Batcher, *m_Keywords, sh, probeLit);
}
} // namespace morix

namespace morix
{
// Both faces flip the same bit where they lie behind the stored depth, so the bit records parity.
// With faces at distances 3 and 8, a surface at 5 fails only the far face and flips once; one at 2
// flips twice and one at 10 not at all, so both end unchanged. Culling a face would break this
// count.
VolumeStencilPrepassStates MakeVolumeStencilPrepassStates(uint8_t testMask, uint8_t referenceBits)
{
    VolumeStencilPrepassStates states;
    states.blend.separateRenderTargetBlend = 1;
    // Without separate blending per target, target 0 could not have a write mask of its own.
    states.blend.renderTargets[0].writeMask = 0;
    for (int target = 1; target < kGfxMaxRenderTargets; ++target)
        states.blend.renderTargets[target].writeMask = kGfxColorWriteAll;
    states.depth.depthWrite = 0;
    states.depth.depthFunction = kGfxCompareLessEqual;
    states.raster.cullMode = kGfxCullOff;

    GfxStencilFaceState face;
    face.compare = testMask != 0 ? kGfxCompareNotEqual : kGfxCompareAlways;
    face.passOperation = kGfxStencilKeep;
    face.failOperation = kGfxStencilKeep;
    face.depthFailOperation = kStencilOperationInvert;
    states.stencil.enabled = 1;
    states.stencil.readMask = testMask != 0 ? testMask : 255;
    states.stencil.writeMask = kVolumeStencilPrepassBit;
    states.stencil.front = face;
    states.stencil.back = face;
    // Reference bits outside a non-zero test mask do not affect the comparison, since the read
    // mask removes them. Mask 0x03 with extra bits 0x80 gives reference 0x83, and a pixel passes
    // unless both low bits are set.
    states.stencilReference = testMask | referenceBits;
    return states;
}

void SetVolumeStencilPrepassStates(GfxDevice& device, const VolumeStencilPrepassStates& states)
{
    device.SetBlendState(device.CreateBlendState(states.blend));
    device.SetDepthState(device.CreateDepthState(states.depth));
    device.SetRasterState(device.CreateRasterState(states.raster));
    // The reference is not part of the stencil state object, so it is passed along when that
    // object is set.
    device.SetStencilState(device.CreateStencilState(states.stencil), states.stencilReference);
}
} // namespace morix
