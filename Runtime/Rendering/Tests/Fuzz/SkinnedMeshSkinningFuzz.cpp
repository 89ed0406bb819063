// A skinned mesh made from any bytes, prepared and deformed as the frame's skinning does. See
// SkinnedMeshSkinningFuzzChecks.h for what must hold.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/SkinnedMeshSkinningFuzzChecks.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeRenderingLayer);
    morix::fuzz::GetSkinningFuzzRig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    morix::fuzz::CheckSkinningBytes(data, size);
    return 0;
}
