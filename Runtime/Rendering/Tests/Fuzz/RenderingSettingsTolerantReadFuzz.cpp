// The tolerant read of the render settings, the graphics settings and a skybox over a hostile
// stored tree and hostile bytes (older layouts included); the first byte picks the byte order
// and the class, then come the stored tree in its flat form and the object's data. See
// RenderingSettingsFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/RenderingSettingsFuzzChecks.h"

MORIX_TOLERANT_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t first) { return fuzz::ProduceSettingsObject(first); },
    [](auto& object) { fuzz::CheckReadSettings(object); }, nullptr)
