// The lightmap settings' tolerant read (current and older layouts) over a hostile stored tree
// and hostile bytes. The first byte picks the byte order (bit 0); then come the stored tree in
// its flat form and the object's data. See LightmapSettingsFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/LightmapSettingsFuzzChecks.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"

MORIX_TOLERANT_READ_FUZZ_TARGET(
    kTransferOptionNone, [](uint8_t) { return fuzz::ProduceLightmapSettings(); },
    [](auto& object) { fuzz::CheckReadLightmapSettings(object); }, nullptr)
