// The light probe proxy volume's binary read over hostile bytes. The first byte picks the byte
// order (bit 0: the byte-swapping read); the rest is the stored volume without its component
// link. See LightProbeProxyVolumeFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/LightProbeProxyVolumeFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceLightProbeProxyVolume(); },
    [](bool ok, const char* what) { fuzz::CheckProxyVolume(ok, what); }, [](auto& object) { fuzz::CheckReadLightProbeProxyVolume(object); },
    nullptr)
