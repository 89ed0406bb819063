// The line renderer's binary read over hostile bytes. The first byte picks the byte order (bit 0: the
// byte-swapping read); the rest is the stored line renderer without its component link. See
// LineRendererFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/LineRendererFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceLineRenderer<LineRenderer>(); },
    [](bool ok, const char* what) { fuzz::CheckLines(ok, what); }, [](auto& object) { fuzz::CheckReadLineRenderer(object, kRendererLine); },
    nullptr)
