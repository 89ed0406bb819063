// The occlusion culling data's binary read over hostile bytes. The first byte picks the byte
// order (bit 0: the byte-swapping read); the rest is the stored object. See
// OcclusionCullingDataFuzzChecks.h for what must hold.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/OcclusionCullingDataFuzzChecks.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeRenderingLayer);
    morix::fuzz::PublishOcclusionInterface();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    return fuzz::RunBinaryReadFuzz(
        data, size, kTransferOptionNone, [](uint8_t) { return fuzz::ProduceOcclusionObject<OcclusionCullingData>(); },
        [](bool ok, const char* what) { fuzz::CheckOcclusion(ok, what); }, [](auto& object) { fuzz::CheckReadOcclusionData(object); });
}
