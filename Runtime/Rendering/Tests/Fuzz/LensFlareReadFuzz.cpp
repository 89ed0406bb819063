// The lens flare's binary read over hostile bytes. The first byte picks the byte order (bit 0:
// the byte-swapping read); the rest is the stored object without its component link. After
// the read its written form is stable.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Rendering/Flares/LensFlare.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/StoredComponentFuzzChecks.h"

namespace
{
void CheckLensFlare(morix::LensFlare& source)
{
    source.CheckConsistency();
    morix::fuzz::CheckStored(source.GetFlareHandle() == -1, "a lens flare outside a scene holds no registry slot");
    morix::fuzz::CheckStableWrittenForm(source);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeRenderingLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    return fuzz::RunBinaryReadFuzz(
        data, size, kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceStored<LensFlare>(); },
        [](bool ok, const char* what) { fuzz::CheckStored(ok, what); }, [](auto& object) { CheckLensFlare(object); });
}
