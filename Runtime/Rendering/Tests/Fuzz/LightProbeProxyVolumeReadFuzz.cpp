// The light probe proxy volume's binary read over hostile bytes. The first byte picks the byte
// order (bit 0: the byte-swapping read); the rest is the stored volume without its component
// link. See LightProbeProxyVolumeFuzzChecks.h for what must hold.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/LightProbeProxyVolumeFuzzChecks.h"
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
        data, size, kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceLightProbeProxyVolume(); },
        [](bool ok, const char* what) { fuzz::CheckProxyVolume(ok, what); },
        [](auto& object) { fuzz::CheckReadLightProbeProxyVolume(object); });
}
