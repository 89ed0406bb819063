#pragma once
#include <cstdint>

#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
class VKImage;

// What the colour back buffer needs of the swap chain: its images by index and, when the window
// size differs from the surface's, the back buffers rendered into and blitted at present.
class SwapChainImageSource
{
public:
    // Null for an index beyond the image count.
    virtual VKImage* GetSwapChainImage(uint32_t index) const = 0;
    virtual bool UsesBackBuffers() const = 0;
    virtual VKImage* GetBackBufferImage(uint32_t index) const = 0;
    virtual VkExtent2D GetSwapChainExtent() const = 0;

protected:
    ~SwapChainImageSource() = default;
};
} // namespace morix
