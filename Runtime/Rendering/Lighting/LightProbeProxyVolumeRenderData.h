#pragma once
// What the render loops read of one light probe proxy volume, one record per volume by the
// index render nodes carry; nodes without a volume use the default record.
//
// Threads: written on the main thread before culling; read by render jobs.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
struct ProbeVolumeData
{
    // Device ids of the combined and the realtime coefficient textures.
    int32_t shTexture = 0;
    int32_t secondTexture = 0;
    // The combined texture's texel size in x.
    float value = 1.0f;
    Vector3f centre = Vector3f(0, 0, 0);
    Vector3f extent;
    Matrix4x4f worldToObject = Matrix4x4f::Identity();
    // 1 when the box is in the volume's local space.
    uint8_t flag = 1;

    // No volume: the default 3D texture for both ids, an unbounded extent.
    static ProbeVolumeData MakeDefault(int32_t default3DTexture);
};
using LightProbeProxyVolumeRenderData = ProbeVolumeData;
} // namespace morix
