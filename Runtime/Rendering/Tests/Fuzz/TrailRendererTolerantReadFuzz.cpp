// The trail renderer's tolerant read over a hostile stored tree and hostile bytes. The first byte
// picks the byte order (bit 0); then come the stored tree in its flat form and the object's data.
// See LineRendererFuzzChecks.h for what must hold.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/LineRendererFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeRenderingLayer);
    morix::RegisterTypeConversions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    return fuzz::RunTolerantReadFuzz(
        data, size, kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceLineRenderer<TrailRenderer>(); },
        [](auto& object) { fuzz::CheckReadLineRenderer(object, kRendererTrail); });
}
