// The occlusion culling data's tolerant read over a hostile stored tree and hostile bytes. The
// first byte picks the byte order (bit 0); then come the stored tree in its flat form and the
// object's data. See OcclusionCullingDataFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/OcclusionCullingDataFuzzChecks.h"

MORIX_TOLERANT_READ_FUZZ_TARGET(
    kTransferOptionNone, [](uint8_t) { return fuzz::ProduceOcclusionObject<OcclusionCullingData>(); },
    [](auto& object) { fuzz::CheckReadOcclusionData(object); }, &morix::fuzz::PublishOcclusionInterface)
