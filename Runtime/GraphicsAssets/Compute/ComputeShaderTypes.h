#pragma once
// The stored records of a compute shader asset: its variants, one per renderer kind and level,
// each with its kernels, the constant buffers they share and the resources each kernel binds.
// Names (kernels, constant buffers, parameters, resources) are FastPropertyName ids in memory
// and their text in files. The kernel's records are the device layer's (ComputeShaderKernel.h),
// which gives a new element names of -1, numbers of 0 but for one row and one column of a new
// parameter and the bind point -1 (no counter) of a new counter.
//
// The graphics device completes a kernel for its own program once the program is made
// (GfxDevice::ResolveComputeProgramResources): it may rewrite the kernel's lists, the variant's
// constant buffers, the thread-group size and the loose-parameter list it is handed, which is a
// list of ComputeShaderParam too. Their transfer routines are defined here.
//
// Stored field names carry no "m_" prefix. Binary layout (the asset file's byte order): a string
// is a 32-bit length, its bytes and padding to 4; every list a 32-bit count, its elements and
// padding to 4; "resourcesResolved" one byte and padding; "threadGroupSize" a count (3 when
// written) and that many 32-bit values, without padding. Reads keep the first three thread-group
// values and leave the others as they were.
//
// Threads: read on the loading thread, used on the main thread (and, while a threaded device
// waits for it, on the render thread).

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Programs/ComputeShaderKernel.h"

namespace morix
{
struct ComputeShaderVariant
{
    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    static constexpr size_t kMinimumStoredBytes = 17;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // A device kind (GfxDeviceRenderer): 8 OpenGL ES 2, 11 OpenGL ES 3, 17 OpenGL core, 21 Vulkan.
    int32_t targetRenderer = 0;
    // For the OpenGL kinds the device's OpenGL level (1 to 4 ES, 5 to 12 core); ignored else.
    int32_t targetLevel = 0;
    dynamic_array<ComputeShaderKernel> kernels{kMemShader};
    dynamic_array<ComputeShaderCB> constantBuffers{kMemShader};
    // True keeps the stored resource lists (a device may update their bind points); false lets
    // the device rebuild them from its program.
    bool resourcesResolved = false;
};
} // namespace morix
