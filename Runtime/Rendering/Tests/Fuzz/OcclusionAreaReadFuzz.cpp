// The occlusion area's binary read over hostile bytes. The first byte picks the byte order (bit 0:
// the byte-swapping read); the rest is the stored area without its component link. After the read
// its consistency check passes and its written form is stable.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Rendering/OcclusionData/OcclusionArea.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/StoredComponentFuzzChecks.h"

namespace
{
void CheckOcclusionArea(morix::OcclusionArea& area)
{
    area.CheckConsistency();
    morix::fuzz::CheckStableWrittenForm(area);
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
        data, size, kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceStored<OcclusionArea>(); },
        [](bool ok, const char* what) { fuzz::CheckStored(ok, what); }, [](auto& object) { CheckOcclusionArea(object); });
}
