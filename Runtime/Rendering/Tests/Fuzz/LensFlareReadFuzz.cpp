// The lens flare's binary read over hostile bytes. The first byte picks the byte order (bit 0:
// the byte-swapping read); the rest is the stored object without its component link. After
// the read its written form is stable.

#include "Runtime/Rendering/Flares/LensFlare.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/StoredComponentFuzzChecks.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceStored<LensFlare>(); },
    [](bool ok, const char* what) { fuzz::CheckStored(ok, what); }, [](auto& object) { fuzz::CheckLensFlare(object); }, nullptr)
