#pragma once
// The per-object probe built-ins the passes refresh between nodes: a light probe proxy
// volume's SH texture and mapping, the two reflection probes a node blends, and the probe
// occlusion. Each setter draws the batcher's open batch first and writes both the device's
// built-in values and the batcher's per-draw values; textures go through the built-in slot's
// dimension check (a mismatch is logged and the texture stored all the same).
//
// Threads: the pass or job that owns the batcher.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolumeRenderData.h"
#include "Runtime/Rendering/Lighting/LightProbeSampling.h"

namespace morix
{
class RenderNodeBatcher;
struct ReflectionProbeDataSet;
struct RenderNode;

struct ReflectionProbeSlot
{
    Vector3f centre = Vector3f(0, 0, 0);
    Vector3f extent = Vector3f(0, 0, 0);
    int32_t cubeTexture = 0;
    Vector4f hdrDecode;
    Vector4f position;
};

struct ReflectionProbeData
{
    ReflectionProbeSlot probes[2];
    float blendWeight = 1.0f;
    bool operator==(const ReflectionProbeData& other) const;
};

// Built-in slots and indices of the values set here.
enum ObjectProbeBuiltin : int32_t
{
    kProbeBuiltinProbesOcclusion = 47,
    kProbeBuiltinSpecCube0HDR = 98,
    kProbeBuiltinSpecCube0BoxMax = 99,
    kProbeBuiltinSpecCube0BoxMin = 100,
    kProbeBuiltinSpecCube0ProbePosition = 101,
    kProbeBuiltinSpecCube1HDR = 102,
    kProbeBuiltinSpecCube1BoxMax = 103,
    kProbeBuiltinSpecCube1BoxMin = 104,
    kProbeBuiltinSpecCube1ProbePosition = 105,
    kProbeBuiltinVolumeMin = 109,
    kProbeBuiltinVolumeSizeInv = 110,
    kProbeBuiltinVolumeParams = 111,
    kProbeBuiltinVolumeWorldToObjectMatrix = 18,
    kProbeBuiltinSpecCube0Texture = 20,
    kProbeBuiltinSpecCube1Texture = 21,
    kProbeBuiltinVolumeSHTexture = 22,
};

// The table's record, or the default one for an index outside it (-1: none).
const ProbeVolumeData& GetProbeVolumeData(const ProbeVolumeData* table, int32_t count, int32_t index, const ProbeVolumeData& fallback);

void SetProbeVolumeProperties(RenderNodeBatcher& batcher, const ProbeVolumeData& volume, NodeLightingMode shMode, bool usesVolume);
void SetReflectionProbeProperties(RenderNodeBatcher& batcher, const ReflectionProbeData& probes);

// The reflection probes a pass last sent: a node whose blend of at most two probes (the set's
// default blend when it has none of its own) gives the same probes sends nothing.
class ReflectionProbeCache
{
public:
    void Send(RenderNodeBatcher& batcher, const ReflectionProbeDataSet& set, const RenderNode& node);

private:
    ReflectionProbeData m_Last;
    bool m_HasLast = false;
};

// The probe occlusion a pass last sent; a new value within 1e-5 of it is not sent.
class ProbeOcclusionCache
{
public:
    // Sends zero.
    void Start(RenderNodeBatcher& batcher);
    void Set(const Vector4f& occlusion);

private:
    RenderNodeBatcher* m_Batcher = nullptr;
    Vector4f m_Last;
};
} // namespace morix
