// The projector's binary read over hostile bytes. The first byte picks the byte order (bit 0:
// the byte-swapping read); the rest is the stored projector without its component link. After
// the read the consistency check keeps the planes apart (when they are numbers) and the
// written form is stable.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    return fuzz::RunBinaryReadFuzz(
        data, size, kTransferOptionNoComponentLinks, [](uint8_t) { return fuzz::ProduceStored<Projector>(); },
        [](bool ok, const char* what) { fuzz::CheckStored(ok, what); }, [](auto& object) { CheckProjector(object); });
}
