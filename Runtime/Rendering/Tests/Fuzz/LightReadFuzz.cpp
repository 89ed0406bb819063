// The light's binary read over hostile bytes. The first byte picks the byte order (bit 0: the
// byte-swapping read); the rest is the stored light without its component link. See
// LightFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/LightFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceLight(); },
    [](bool ok, const char* what) { fuzz::CheckLight(ok, what); }, [](auto& object) { fuzz::CheckReadLight(object); }, nullptr)
