// The lightmap settings' binary read (with the scene mapping) over hostile bytes. The first
// byte picks the byte order (bit 0: the byte-swapping read); the rest is the stored object.
// See LightmapSettingsFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/LightmapSettingsFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNone, [](uint8_t) { return fuzz::ProduceLightmapSettings(); },
    [](bool ok, const char* what) { fuzz::CheckLightmapSettings(ok, what); }, [](auto& object) { fuzz::CheckReadLightmapSettings(object); },
    nullptr)
