// The halo component's binary read over hostile bytes. The first byte picks the byte order
// (bit 0: the byte-swapping read); the rest is the stored halo without its component link. See
// HaloFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/HaloFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceHalo(); },
    [](bool ok, const char* what) { fuzz::CheckHalo(ok, what); }, [](auto& object) { fuzz::CheckReadHalo(object); }, nullptr)
