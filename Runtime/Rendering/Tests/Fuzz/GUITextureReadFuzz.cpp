// The GUI texture's binary read over hostile bytes. The first byte picks the byte order (bit 0:
// the byte-swapping read); the rest is the stored object without its component link. After
// the read its written form is stable.

#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/StoredComponentFuzzChecks.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceStored<GUITexture>(); },
    [](bool ok, const char* what) { fuzz::CheckStored(ok, what); }, [](auto& object) { fuzz::CheckGUITexture(object); }, nullptr)
