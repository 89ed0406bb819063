// The blend-shape weight binder's serialized-path reading over any text: the input bytes are the
// path. See BlendShapeWeightPathFuzzChecks.h for what must hold.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Rendering/RenderingLayer.h"
#include "Runtime/Rendering/Tests/Fuzz/BlendShapeWeightPathFuzzChecks.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeRenderingLayer);
    morix::fuzz::GetWeightPathRig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    morix::fuzz::CheckWeightPathText(reinterpret_cast<const char*>(data), size);
    return 0;
}
