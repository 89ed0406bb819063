// The billboard renderer's binary read over hostile bytes. The first byte picks the byte order
// (bit 0: the byte-swapping read); the rest is the stored renderer without its component link.
// See BillboardFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/BillboardFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceBillboardRenderer(); },
    [](bool ok, const char* what) { fuzz::CheckBillboard(ok, what); }, [](auto& object) { fuzz::CheckReadBillboardRenderer(object); },
    nullptr)
