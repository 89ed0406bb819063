// The projector's tolerant read over a hostile stored tree and hostile bytes. The first byte
// picks the byte order (bit 0); then come the stored tree in its flat form and the object's data. After
// the read the consistency check keeps the planes apart (when they are numbers) and the
// written form is stable.

#include <cmath>

#include "Runtime/Rendering/Projector/Projector.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/StoredComponentFuzzChecks.h"

MORIX_TOLERANT_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceStored<Projector>(); },
    [](auto& object) { fuzz::CheckProjector(object); }, nullptr)
