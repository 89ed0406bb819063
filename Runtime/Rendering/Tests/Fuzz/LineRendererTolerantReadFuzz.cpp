// The line renderer's tolerant read over a hostile stored tree and hostile bytes. The first byte
// picks the byte order (bit 0); then come the stored tree in its flat form and the object's data.
// See LineRendererFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/LineRendererFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

MORIX_TOLERANT_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceLineRenderer<LineRenderer>(); },
    [](auto& object) { fuzz::CheckReadLineRenderer(object, kRendererLine); }, nullptr)
