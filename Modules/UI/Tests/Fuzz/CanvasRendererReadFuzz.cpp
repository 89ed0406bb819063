// A CanvasRenderer read from hostile bytes (CanvasComponentReadFuzz.h): its stored form is the
// component's alone, so the read must leave it without a canvas, a mesh or instructions.

#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Modules/UI/Tests/Fuzz/CanvasComponentReadFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartComponentFuzz<morix::CanvasRenderer>(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return morix::fuzz::FuzzComponentRead<morix::CanvasRenderer>(data, size, [](morix::CanvasRenderer& renderer) {
        renderer.CheckConsistency();
        if (renderer.GetMeshData() != nullptr || renderer.GetMainSlot().list != nullptr || renderer.GetMaterialCount() != 0)
            std::abort();
    });
}
