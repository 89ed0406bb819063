#pragma once
// The stored records of a compute shader asset: its variants, one per renderer kind and level,
// each with its kernels, the constant buffers they share and the resources each kernel binds.
// Names (kernels, constant buffers, parameters, resources) are FastPropertyName ids in memory
// and their text in files; a new element has names -1 and every number 0.
//
// The graphics device completes a kernel for its own program once the program is made
// (GfxDevice::ResolveComputeProgramResources): it may rewrite the kernel's lists, the variant's
// constant buffers, the thread-group size and the loose-parameter list it is handed, which is a
// list of ComputeShaderParam too.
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

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"

namespace morix
{
// A hidden counter's binding, copied to the device with its buffer.
struct ComputeBufferCounter
{
    static const char* GetTypeString() { return "ComputeBufferCounter"; }
    static constexpr size_t kMinimumStoredBytes = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t bindpoint = 0;
    int32_t offset = 0;
};

// A constant buffer, texture or buffer a kernel binds.
struct ComputeShaderResource
{
    static const char* GetTypeString() { return "ComputeShaderResource"; }
    static constexpr size_t kMinimumStoredBytes = 20;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    FastPropertyName name;
    // Kept for the device.
    FastPropertyName generatedName;
    int32_t bindPoint = 0;
    ComputeBufferCounter counter;
};

struct ComputeShaderBuiltinSampler
{
    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    static constexpr size_t kMinimumStoredBytes = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // A built-in sampler state id.
    uint32_t sampler = 0;
    int32_t bindPoint = 0;
};

// A value inside a constant buffer, or (in a loose-parameter list) outside any.
struct ComputeShaderParam
{
    static const char* GetTypeString() { return "ComputeShaderParam"; }
    static constexpr size_t kMinimumStoredBytes = 24;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    FastPropertyName name;
    // Kept for the device.
    int32_t type = 0;
    // Bytes from the start of its constant buffer.
    int32_t offset = 0;
    // Elements of an array, 0 for a single value.
    int32_t arraySize = 0;
    // Above 1 for a matrix.
    int32_t rowCount = 0;
    // Components of a vector, columns of a matrix.
    int32_t colCount = 0;
};

struct ComputeShaderCB
{
    static const char* GetTypeString() { return "ComputeShaderCB"; }
    static constexpr size_t kMinimumStoredBytes = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    FastPropertyName name;
    int32_t byteSize = 0;
    dynamic_array<ComputeShaderParam> params{kMemShader};
};

struct ComputeShaderKernel
{
    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    static constexpr size_t kMinimumStoredBytes = 32;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    FastPropertyName name;
    // The constant buffers the kernel binds, matched to the variant's by name.
    dynamic_array<ComputeShaderResource> cbs{kMemShader};
    dynamic_array<ComputeShaderResource> textures{kMemShader};
    dynamic_array<ComputeShaderBuiltinSampler> builtinSamplers{kMemShader};
    dynamic_array<ComputeShaderResource> inBuffers{kMemShader};
    // Output resources: each a buffer or a texture.
    dynamic_array<ComputeShaderResource> outBuffers{kMemShader};
    // The program code handed to the device.
    dynamic_array<uint8_t> code{kMemShader};
    uint32_t threadGroupSize[3] = {0, 0, 0};
};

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
