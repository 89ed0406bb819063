// The lens flare's tolerant read over a hostile stored tree and hostile bytes. The first byte
// picks the byte order (bit 0); then come the stored tree in its flat form and the object's data. After
// the read its written form is stable.

#include "Runtime/Rendering/Flares/LensFlare.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/StoredComponentFuzzChecks.h"

MORIX_TOLERANT_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceStored<LensFlare>(); },
    [](auto& object) { fuzz::CheckLensFlare(object); }, nullptr)
