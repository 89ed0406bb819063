// The projector's binary read over hostile bytes. The first byte picks the byte order (bit 0:
// the byte-swapping read); the rest is the stored projector without its component link. After
// the read the consistency check keeps the planes apart (when they are numbers) and the
// written form is stable.

#include <cmath>

#include "Runtime/Rendering/Projector/Projector.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/StoredComponentFuzzChecks.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceStored<Projector>(); },
    [](bool ok, const char* what) { fuzz::CheckStored(ok, what); }, [](auto& object) { fuzz::CheckProjector(object); }, nullptr)
