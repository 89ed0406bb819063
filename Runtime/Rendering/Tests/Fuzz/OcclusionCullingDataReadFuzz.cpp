// The occlusion culling data's binary read over hostile bytes. The first byte picks the byte
// order (bit 0: the byte-swapping read); the rest is the stored object. See
// OcclusionCullingDataFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/OcclusionCullingDataFuzzChecks.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNone, [](uint8_t) { return fuzz::ProduceOcclusionObject<OcclusionCullingData>(); },
    [](bool ok, const char* what) { fuzz::CheckOcclusion(ok, what); }, [](auto& object) { fuzz::CheckReadOcclusionData(object); },
    &morix::fuzz::PublishOcclusionInterface)
