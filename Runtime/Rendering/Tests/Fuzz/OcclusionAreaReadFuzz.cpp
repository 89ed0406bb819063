// The occlusion area's binary read over hostile bytes. The first byte picks the byte order (bit 0:
// the byte-swapping read); the rest is the stored area without its component link. After the read
// its consistency check passes and its written form is stable.

#include "Runtime/Rendering/OcclusionData/OcclusionArea.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/StoredComponentFuzzChecks.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceStored<OcclusionArea>(); },
    [](bool ok, const char* what) { fuzz::CheckStored(ok, what); }, [](auto& object) { fuzz::CheckOcclusionArea(object); }, nullptr)
