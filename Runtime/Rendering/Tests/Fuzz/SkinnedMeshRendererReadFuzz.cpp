// The skinned mesh renderer's binary read over hostile bytes. The first byte picks the byte order
// (bit 0: the byte-swapping read); the rest is the stored renderer without its component link.
// See SkinnedMeshRendererFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/SkinnedMeshRendererFuzzChecks.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceSkinnedMeshRenderer(); },
    [](bool ok, const char* what) { fuzz::CheckSkinned(ok, what); }, [](auto& object) { fuzz::CheckReadSkinnedMeshRenderer(object); },
    nullptr)
