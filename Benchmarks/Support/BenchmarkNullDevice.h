#pragma once
// The program's null device, for rows that make device resources (a mesh's buffers) once while
// it is main and draw nothing: one for the whole program, made at its first use.
//
//     GfxDevice* previous = GetMainGfxDevice();
//     SetMainGfxDevice(&bench::NullDevice());
//     mesh->UploadToGpu();
//     SetMainGfxDevice(previous);

#include "Runtime/GfxDevice/Device/NullGfxDevice.h"

namespace morix::bench
{
inline NullGfxDevice& NullDevice()
{
    static NullGfxDevice device(GfxDeviceRenderer::Null);
    return device;
}
} // namespace morix::bench
