// The LOD group's binary read over hostile bytes. The first byte picks the byte order (bit 0: the
// byte-swapping read); the rest is the stored group without its component link. See
// LODGroupFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/LODGroupFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceLODGroup(); },
    [](bool ok, const char* what) { fuzz::CheckLODGroup(ok, what); }, [](auto& object) { fuzz::CheckReadLODGroup(object); }, nullptr)
