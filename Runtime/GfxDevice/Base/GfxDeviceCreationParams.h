#pragma once
// What a back end may know of the player beyond the device layer: the device layer reads the
// player settings and the XR module when it makes a device and hands the values to the kind's
// creator, so that no back end reads settings or modules of its own.
//
// Main thread, at device creation; the XR questions are asked again later (see each).

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"

namespace morix
{
struct GfxDeviceCreationParams
{
    GfxDeviceRenderer kind = GfxDeviceRenderer::Null;
    // The player settings' disableDepthAndStencilBuffers: the back buffer has no depth.
    bool backBufferWithoutDepth = false;
    // The active colour space is linear: the back buffer reads and writes sRGB.
    bool linearColorSpace = false;
    // An XR runtime's device for the kind (a VkPhysicalDevice for Vulkan), asked before the API
    // instance exists, as the runtime asks for the extensions it needs while it answers; null
    // when there is no runtime or it names none.
    void* (*xrGraphicsDevice)(GfxDeviceRenderer kind) = nullptr;
    // Whether an XR runtime presents without vertical sync, asked whenever a swap chain is made.
    bool (*xrWantsNoVSync)() = nullptr;
};
} // namespace morix
