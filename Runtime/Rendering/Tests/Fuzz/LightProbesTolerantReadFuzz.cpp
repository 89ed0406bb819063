// The light probe set's tolerant read over a hostile stored tree and hostile bytes. The first
// byte picks the byte order (bit 0); then come the stored tree in its flat form and the
// object's data. See LightProbesFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/LightProbesFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

MORIX_TOLERANT_READ_FUZZ_TARGET(
    kTransferOptionNone, [](uint8_t) { return fuzz::ProduceLightProbes(); }, [](auto& object) { fuzz::CheckReadLightProbes(object); },
    nullptr)
