/*
 * Plugs the Vulkan back end into the device and window layers through registered callbacks, and
 * takes it out again. Uses are counted, so nested start-ups register once and each must be paired
 * with a clean-up.
 */
#include "Runtime/GfxBackends/vulkan/GfxDeviceVulkanLayer.h"

#include "Foundation/Startup/LayerUsers.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/VulkanWindowGlue.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/Platform/Linux/PlatformLayer.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;

bool ProbeVulkan(GfxDeviceRenderer) { return DetectVulkan() == VulkanDetection::Available; }
} // namespace

void InitializeGfxDeviceVulkanLayer(int argc, const char* const* argv)
{
    // Only the call for which Acquire returns true goes on; the others just count.
    if (!s_Users.Acquire())
        return;
    // The platform layer comes up first and goes down last, around the registrations.
    InitializePlatformLayer(argc, argv);
    RegisterGfxDeviceProbe(GfxDeviceRenderer::Vulkan, &ProbeVulkan);
    RegisterGfxDeviceCreator(GfxDeviceRenderer::Vulkan, &CreateVulkanGfxDevice);
    RegisterVulkanWindowGlue();
}

void CleanupGfxDeviceVulkanLayer()
{
    if (!s_Users.Release())
        return;
    UnregisterVulkanWindowGlue();
    // Emptied only while it still holds this probe, so a later registration by someone else
    // survives; the creator below likewise.
    if (GetGfxDeviceProbe(GfxDeviceRenderer::Vulkan) == &ProbeVulkan)
        RegisterGfxDeviceProbe(GfxDeviceRenderer::Vulkan, nullptr);
    if (GetGfxDeviceCreator(GfxDeviceRenderer::Vulkan) == &CreateVulkanGfxDevice)
        RegisterGfxDeviceCreator(GfxDeviceRenderer::Vulkan, nullptr);
    CleanupPlatformLayer();
}
} // namespace morix
