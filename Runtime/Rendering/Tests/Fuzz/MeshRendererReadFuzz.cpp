// The mesh renderer's binary read over hostile bytes. The first byte picks the byte order (bit 0: the
// byte-swapping read); the rest is the stored mesh renderer without its component link. See
// MeshRendererFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/MeshRendererFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceMeshRenderer(); },
    [](bool ok, const char* what) { fuzz::CheckRenderer(ok, what); }, [](auto& object) { fuzz::CheckReadMeshRenderer(object); }, nullptr)
