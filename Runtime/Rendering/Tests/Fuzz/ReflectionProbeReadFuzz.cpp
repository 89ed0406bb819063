// The reflection probe's binary read over hostile bytes. The first byte picks the byte order
// (bit 0: the byte-swapping read); the rest is the stored probe without its component link. See
// ReflectionProbeFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/ReflectionProbeFuzzChecks.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceReflectionProbe(); },
    [](bool ok, const char* what) { fuzz::CheckReflectionProbe(ok, what); }, [](auto& object) { fuzz::CheckReadReflectionProbe(object); },
    nullptr)
