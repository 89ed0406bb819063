// The camera's binary read over hostile bytes. The first byte picks the byte order (bit 0: the
// byte-swapping read); the rest is the stored camera without its component link. See
// CameraFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/CameraFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceCamera(); },
    [](bool ok, const char* what) { fuzz::Check(ok, what); }, [](auto& object) { fuzz::CheckReadCamera(object); }, nullptr)
