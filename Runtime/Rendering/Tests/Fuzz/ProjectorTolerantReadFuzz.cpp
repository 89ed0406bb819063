// The projector's tolerant read over a hostile stored tree and hostile bytes. The first byte
// picks the byte order (bit 0); then come the stored tree in its flat form and the object's data. After
// the read the consistency check keeps the planes apart (when they are numbers) and the
// written form is stable.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Rendering/Projector/Projector.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/ObjectReadFuzzHarness.h"
#include "Runtime/Rendering/Tests/Fuzz/StoredComponentFuzzChecks.h"

namespace
{
void CheckProjector(morix::Projector& projector)
{
    projector.CheckConsistency();
    const float nearPlane = projector.GetNearClipPlane();
    const float farPlane = projector.GetFarClipPlane();
    if (!projector.GetOrthographic() && std::isfinite(nearPlane) && std::isfinite(farPlane))
        morix::fuzz::CheckStored(nearPlane >= 0.01f && farPlane >= nearPlane + 0.01f * 0.999f, "perspective planes kept apart");
    morix::fuzz::CheckStableWrittenForm(projector);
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
    return fuzz::RunTolerantReadFuzz(data, size, kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceStored<Projector>(); },
                                     [](auto& object) { CheckProjector(object); });
}
