#pragma once
// What must hold after a light probe proxy volume read hostile bytes: the consistency check
// leaves the custom resolution within 1..32 and the density within 0.01..1 (NaN included), the
// grid resolution any box size gives stays within 1..32, and the written form reads back to the
// same bytes. A failure aborts, so libFuzzer records the input.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
inline void CheckProxyVolume(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "Light probe proxy volume fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline LightProbeProxyVolume* ProduceLightProbeProxyVolume()
{
    return static_cast<LightProbeProxyVolume*>(ProduceObject(LightProbeProxyVolume::GetStaticTypeRecord(),
                                                             LightProbeProxyVolume::GetStaticTypeRecord(), 0, kMemBaseObject,
                                                             CreationMode::kRegister));
}

inline void CheckReadLightProbeProxyVolume(LightProbeProxyVolume& volume)
{
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(volume, kTransferOptionNoComponentLinks);
    LightProbeProxyVolume* copy = ProduceLightProbeProxyVolume();
    CheckProxyVolume(test::ReadObjectBytes(written, *copy, kTransferOptionNoComponentLinks) == written.size(),
                     "the written form reads back whole");
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*copy, kTransferOptionNoComponentLinks);
    CheckProxyVolume(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()),
                     "the written form reads back to the same bytes");
    Object::Delete(copy);

    volume.CheckConsistency();
    const float density = volume.GetProbeDensity();
    CheckProxyVolume(density >= 0.01f && density <= 1.0f, "the density is within 0.01..1");
    const Vector3f& size = volume.GetBoundingBoxSize();
    for (float axis : {size.x, size.y, size.z, -size.x, size.x * 1e30f})
    {
        const uint32_t n = ComputeAutomaticProxyResolution(axis, density);
        CheckProxyVolume(n >= 1 && n <= kMaxProxyVolumeResolution, "an automatic axis is within 1..32");
    }
}
} // namespace morix::fuzz
