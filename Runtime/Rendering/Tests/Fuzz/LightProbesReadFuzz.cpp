// The light probe set's binary read over hostile bytes. The first byte picks the byte order
// (bit 0: the byte-swapping read); the rest is the stored object. See LightProbesFuzzChecks.h
// for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/LightProbesFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNone, [](uint8_t) { return fuzz::ProduceLightProbes(); },
    [](bool ok, const char* what) { fuzz::CheckLightProbes(ok, what); }, [](auto& object) { fuzz::CheckReadLightProbes(object); }, nullptr)
