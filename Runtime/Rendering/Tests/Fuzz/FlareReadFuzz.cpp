// The flare asset's binary read over hostile bytes. The first byte picks the byte order (bit 0:
// the byte-swapping read); the rest is the stored asset. After
// the read its written form is stable.

#include "Runtime/Rendering/Flares/Flare.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/StoredComponentFuzzChecks.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNone, [](uint8_t) { return fuzz::ProduceStored<Flare>(); },
    [](bool ok, const char* what) { fuzz::CheckStored(ok, what); }, [](auto& object) { fuzz::CheckFlare(object); }, nullptr)
