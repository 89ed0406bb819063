#pragma once
// InstancingCapabilities: the process-wide instancing flags and constant-buffer limit, rewritten
// each time the graphics capabilities become final (InitializeInstancing registers that in the
// capabilities-ready callbacks and installs the instanced drawing of mesh node runs).
//
// Threads: written on the main thread while no frame renders; read by any thread that renders.

#include <cstdint>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"

namespace morix
{
struct InstancingCapabilities
{
    bool supported = false;
    // Instancing buffers are resized to the draw's instance count (the limit then follows from
    // maxBufferSize) ...
    bool resizeBuffers = false;
    // ... with the count raised to a multiple of 32 ...
    bool alignCountTo32 = false;
    // ... and buffers of exactly the needed size instead of multiples of 2048 bytes.
    bool exactBufferSizes = false;
    uint32_t maxBufferSize = 0;
    bool operator==(const InstancingCapabilities&) const = default;
};

// The flags for a device kind that does (or does not) support instancing.
InstancingCapabilities ComputeInstancingCapabilities(bool supported, int32_t maxConstantBufferSize, GfxDeviceRenderer kind);
// From the graphics capabilities and the main (or current) device's kind.
void InitInstancingCapabilities();
const InstancingCapabilities& GetInstancingCapabilities();
void SetInstancingCapabilities(const InstancingCapabilities& capabilities);
bool IsInstancingSupported();
// Resize mode with counts in steps of 32: the shader warm-up then warms instanced variants.
bool InstancingRoundsInstanceCount();

// Start-up and clean-up of the rendering layer.
void InitializeInstancing();
void CleanupInstancing();
} // namespace morix
