// The occlusion area's tolerant read over a hostile stored tree and hostile bytes. The first byte
// picks the byte order (bit 0); then come the stored tree in its flat form and the object's data.
// After the read its consistency check passes and its written form is stable.

#include "Runtime/Rendering/OcclusionData/OcclusionArea.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/StoredComponentFuzzChecks.h"

MORIX_TOLERANT_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceStored<OcclusionArea>(); },
    [](auto& object) { fuzz::CheckOcclusionArea(object); }, nullptr)
