// The occlusion area's tolerant read over a hostile stored tree and hostile bytes. The first byte
// picks the byte order (bit 0); then come the stored tree in its flat form and the object's data.
// After the read its consistency check passes and its written form is stable.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/TypeConversions.h"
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
    morix::RegisterTypeConversions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    return fuzz::RunTolerantReadFuzz(
        data, size, kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceStored<OcclusionArea>(); },
        [](auto& object) { CheckOcclusionArea(object); });
}
