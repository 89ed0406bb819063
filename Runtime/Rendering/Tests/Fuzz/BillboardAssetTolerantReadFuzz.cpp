// The billboard asset's tolerant read over a hostile stored tree and hostile bytes (the old
// "rotated" flags among them). The first byte picks the byte order (bit 0); then come the
// stored tree in its flat form and the object's data. See BillboardFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/BillboardFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

MORIX_TOLERANT_READ_FUZZ_TARGET(
    kTransferOptionNone, [](uint8_t) { return fuzz::ProduceBillboardAsset(); }, [](auto& object) { fuzz::CheckReadBillboardAsset(object); },
    nullptr)
