/*
 * Turns the probe lighting of a node into the shader constants and textures that the following
 * draws read. The two property functions derive the built-in values from a probe record, and the
 * small helpers store them in the batcher's pending properties and, when the batcher has a device,
 * in that device's built-ins. The two caches sit in front and skip a node whose values match those
 * last sent. That shortcut holds only while nothing else writes the same built-ins for the
 * batcher, so a cache should serve one pass. ProbeOcclusionCache ignores values until Start has
 * given it a batcher.
 */
#include "Runtime/Rendering/BuiltinLoop/ObjectProbeProperties.h"

#include <cmath>
#include <limits>

#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Textures/DefaultTextures.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"

namespace morix
{
namespace
{
// Compared in squared form, which saves a square root: a length of 1e-5 or less counts as zero,
// both for a box's extent and for a change of occlusion.
constexpr float kProbeExtentEpsilon = 1e-5f;

// One index serves both stores: it picks the entry in the device's built-ins and, through
// MakeBuiltinVectorId, names the pending property. The two must agree, so write these values
// through the helper.
void SetProbeVector(RenderNodeBatcher& batcher, int32_t index, const Vector4f& value)
{
    if (GfxDevice* device = batcher.GetDevice())
        device->GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(index)) = value;
    batcher.GetPendingProperties().SetVector(FastPropertyName::MakeBuiltinVectorId(index), value, kShaderPropertyFlagsNone);
}

void SetProbeMatrix(RenderNodeBatcher& batcher, int32_t index, const Matrix4x4f& value)
{
    if (GfxDevice* device = batcher.GetDevice())
        device->GetBuiltinParamValues().GetWritableMatrix(static_cast<BuiltinShaderMatrix>(index)) = value;
    batcher.GetPendingProperties().SetMatrix(FastPropertyName::MakeBuiltinMatrixId(index), value, kShaderPropertyFlagsNone);
}

void SetProbeTexture(RenderNodeBatcher& batcher, int32_t slot, int32_t textureId, TextureDimension dimension)
{
    if (GfxDevice* device = batcher.GetDevice())
    {
        BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        BuiltinTextureBinding& binding = values.textures[slot];
        AssignTextureToBinding(binding.textureId, binding.dimension, binding.acceptedDimension, binding.xrUsage, binding.multisampled,
                               textureId, dimension, GetBuiltinTextureParamName(slot));
        // The binding is reached through the textures array and not through a GetWritable call, so
        // the change flag is raised here by hand.
        values.changed = true;
    }
    batcher.GetPendingProperties().SetTextureId(FastPropertyName::MakeBuiltinTextureId(slot), textureId,
                                                static_cast<TextureDimension>(dimension), 0);
}

Vector4f ProbePoint(const Vector3f& p, float w) { return Vector4f(p.x, p.y, p.z, w); }

} // namespace

bool ReflectionProbeData::operator==(const ReflectionProbeData& other) const
{
    for (int i = 0; i < 2; ++i)
    {
        const ReflectionProbeSlot& a = probes[i];
        const ReflectionProbeSlot& b = other.probes[i];
        if (!(a.centre == b.centre) || !(a.extent == b.extent) || a.cubeTexture != b.cubeTexture || !(a.hdrDecode == b.hdrDecode) ||
            !(a.position == b.position))
            return false;
    }
    return blendWeight == other.blendWeight;
}

// The result refers into the table or to the fallback, so whichever is returned must outlive its
// use; do not keep the result when a temporary was passed as fallback.
const ProbeVolumeData& GetProbeVolumeData(const ProbeVolumeData* table, int32_t count, int32_t index, const ProbeVolumeData& fallback)
{
    return table != nullptr && index >= 0 && index < count ? table[index] : fallback;
}

void SetProbeVolumeProperties(RenderNodeBatcher& batcher, const ProbeVolumeData& volume, NodeLightingMode shMode, bool usesVolume)
{
    // Nodes already collected belong to the previous volume, so they are drawn before its values
    // are overwritten.
    if (batcher.HasOpenNodes())
        batcher.Flush();
    const Vector3f& c = volume.centre;
    const Vector3f& e = volume.extent;
    SetProbeVector(batcher, kProbeBuiltinVolumeMin, ProbePoint(c - e, 0.0f));
    // A box that has shrunk to a point maps everything to its corner.
    const bool flat = SqrMagnitude(e) <= kProbeExtentEpsilon * kProbeExtentEpsilon;
    // The extent is half the box, so 0.5 / extent is one over the full size. With extent (2, 1, 4)
    // the scale is (0.25, 0.5, 0.125), and a point 4 units from the minimum along x maps to 4 *
    // 0.25 = 1. An all-zero extent takes the ones instead of a division by zero.
    const Vector4f sizeInverse = !usesVolume || flat ? Vector4f(1, 1, 1, 0) : Vector4f(0.5f / e.x, 0.5f / e.y, 0.5f / e.z, 0.0f);
    SetProbeVector(batcher, kProbeBuiltinVolumeSizeInv, sizeInverse);
    SetProbeVector(batcher, kProbeBuiltinVolumeParams,
                   Vector4f(usesVolume ? 1.0f : 0.0f, static_cast<float>(volume.flag), volume.value, 0.0f));
    SetProbeMatrix(batcher, kProbeBuiltinVolumeWorldToObjectMatrix, volume.worldToObject);
    // Realtime-only lighting reads the volume's realtime texture.
    const int32_t texture = shMode == kNodeLightingProbesRealtime ? volume.secondTexture : volume.shTexture;
    SetProbeTexture(batcher, kProbeBuiltinVolumeSHTexture, texture, kTexDim3D);
}

void SetReflectionProbeProperties(RenderNodeBatcher& batcher, const ReflectionProbeData& data)
{
    if (batcher.HasOpenNodes())
        batcher.Flush();
    const ReflectionProbeSlot& first = data.probes[0];
    const ReflectionProbeSlot& second = data.probes[1];
    SetProbeVector(batcher, kProbeBuiltinSpecCube0HDR, first.hdrDecode);
    SetProbeVector(batcher, kProbeBuiltinSpecCube1HDR, second.hdrDecode);
    // The blend weight travels in the w of this corner alone; the other three corners carry 1.
    // Centre (0, 1, 0), extent (5, 1, 5) and weight 0.25 give the minimum (-5, 0, -5, 0.25) and
    // the maximum (5, 2, 5, 1).
    SetProbeVector(batcher, kProbeBuiltinSpecCube0BoxMin, ProbePoint(first.centre - first.extent, data.blendWeight));
    SetProbeVector(batcher, kProbeBuiltinSpecCube0BoxMax, ProbePoint(first.centre + first.extent, 1.0f));
    SetProbeVector(batcher, kProbeBuiltinSpecCube1BoxMin, ProbePoint(second.centre - second.extent, 1.0f));
    SetProbeVector(batcher, kProbeBuiltinSpecCube1BoxMax, ProbePoint(second.centre + second.extent, 1.0f));
    SetProbeVector(batcher, kProbeBuiltinSpecCube0ProbePosition, first.position);
    SetProbeVector(batcher, kProbeBuiltinSpecCube1ProbePosition, second.position);
    SetProbeTexture(batcher, kProbeBuiltinSpecCube0Texture, first.cubeTexture, kTexDimCube);
    SetProbeTexture(batcher, kProbeBuiltinSpecCube1Texture, second.cubeTexture, kTexDimCube);
}

void ReflectionProbeCache::Send(RenderNodeBatcher& batcher, const ReflectionProbeDataSet& set, const RenderNode& node)
{
    ReflectionProbeBlendData blend;
    GetRenderNodeProbeBlend(set, node, set.defaultBlend, blend);
    ReflectionProbeData probes;
    for (int i = 0; i < 2; ++i)
    {
        const ReflectionProbeSample& sample = blend.samples[i];
        ReflectionProbeSlot& slot = probes.probes[i];
        slot.centre = sample.bounds.GetCenter();
        slot.extent = sample.bounds.GetExtent();
        slot.cubeTexture = sample.textureID;
        slot.hdrDecode = sample.hdrDecode;
        slot.position = Vector4f(sample.probePosition.x, sample.probePosition.y, sample.probePosition.z, sample.boxProjection);
    }
    probes.blendWeight = blend.blendFactor;
    // m_HasLast makes the first node send even when its probes equal the default-built m_Last;
    // without it the built-ins would keep whatever was there before.
    if (m_HasLast && probes == m_Last)
        return;
    m_Last = probes;
    m_HasLast = true;
    SetReflectionProbeProperties(batcher, probes);
}

// Sets the known starting value that Set compares with. It does not draw an open batch, so call it
// before the pass adds nodes.
void ProbeOcclusionCache::Start(RenderNodeBatcher& batcher)
{
    m_Batcher = &batcher;
    m_Last = Vector4f(0, 0, 0, 0);
    SetProbeVector(batcher, kProbeBuiltinProbesOcclusion, m_Last);
}

void ProbeOcclusionCache::Set(const Vector4f& occlusion)
{
    if (m_Batcher == nullptr)
        return;
    // Measured from the value last sent, not the last one offered, so small steps add up: after
    // 0.5 in one channel, 0.500006 is skipped, but a following 0.500012 is sent.
    const Vector4f d = occlusion - m_Last;
    if (d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w <= kProbeExtentEpsilon * kProbeExtentEpsilon)
        return;
    if (m_Batcher->HasOpenNodes())
        m_Batcher->Flush();
    m_Last = occlusion;
    SetProbeVector(*m_Batcher, kProbeBuiltinProbesOcclusion, occlusion);
}
} // namespace morix
