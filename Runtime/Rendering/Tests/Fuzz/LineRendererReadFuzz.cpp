// The line renderer's binary read over hostile bytes. The first byte picks the byte order (bit 0: the
// byte-swapping read); the rest is the stored line renderer without its component link. See
// LineRendererFuzzChecks.h for what must hold.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/LineRendererFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeRenderingLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    return fuzz::RunBinaryReadFuzz(
        data, size, kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceLineRenderer<LineRenderer>(); },
        [](bool ok, const char* what) { fuzz::CheckLines(ok, what); },
        [](auto& object) { fuzz::CheckReadLineRenderer(object, kRendererLine); });
}
