// The binary read of the render settings, the graphics settings and a skybox over hostile
// bytes; the first byte picks the byte order and the class, the rest is the stored object. See
// RenderingSettingsFuzzChecks.h for what must hold.

#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/RenderingSettingsFuzzChecks.h"

MORIX_BINARY_READ_FUZZ_TARGET(
    kTransferOptionNoComponentLinks, [](uint8_t first) { return fuzz::ProduceSettingsObject(first); },
    [](bool ok, const char* what) { fuzz::CheckSettings(ok, what); }, [](auto& object) { fuzz::CheckReadSettings(object); }, nullptr)
