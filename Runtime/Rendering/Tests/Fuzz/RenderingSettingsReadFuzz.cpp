// The binary read of the render settings, the graphics settings and a skybox over hostile
// bytes; the first byte picks the byte order and the class, the rest is the stored object. See
// RenderingSettingsFuzzChecks.h for what must hold.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/RenderingSettingsFuzzChecks.h"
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
        data, size, kTransferOptionNoComponentLinks, [](uint8_t first) { return fuzz::ProduceSettingsObject(first); },
        [](bool ok, const char* what) { fuzz::CheckSettings(ok, what); }, [](auto& object) { fuzz::CheckReadSettings(object); });
}
