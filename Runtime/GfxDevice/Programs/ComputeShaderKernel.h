#pragma once
// The kernel tables of a compute shader as the device reads and completes them. The compute
// asset owns them (one ComputeShaderKernel per kernel of a variant, and the variant's list of
// constant buffers); it hands them to GfxDevice::ApplyComputeProgramResources once after the
// kernel's program is made, and a device that reflects its programs (OpenGL) rewrites their
// resource lists, the constant buffers, the thread-group size and the kernel's loose parameters
// there. From then on the asset reads the lists to pass ids and bind points to
// UpdateComputeResources before each dispatch.
//
// Resource records: a bind point with bit 31 set on an output names a texture (an image unit
// in the low bits); on OpenGL a buffer bind point of 0x40000000 or more goes through a
// texture-buffer view of the buffer (bit 31 set: read on that texture unit, clear: an image
// unit). A counter binding point below 0 means no counter.
//
// The compute asset stores these records too: each declares its stored type name, the fewest
// bytes an element takes in a binary stream, and its transfer routine, which the asset's layer
// defines and instantiates (Runtime/GraphicsAssets/Compute/ComputeShaderTypes.cpp).
//
// Pure data: the thread that owns the asset, and the device's thread during the resolve call.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/FastPropertyName.h"

namespace morix
{
// A value of a constant buffer, or a loose uniform of a kernel (offset is then its location).
// type: 0 float, 1 int, other values unsigned int. arraySize 0 is a single value; rowCount
// above 1 is a matrix, colCount its columns or a vector's components.
struct ComputeShaderParam
{
    static const char* GetTypeString() { return "ComputeShaderParam"; }
    static constexpr size_t kMinimumStoredBytes = 24;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    FastPropertyName name;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 1;
    int32_t colCount = 1;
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

// The atomic counter of an append or counter buffer: its binding point and byte offset.
struct ComputeBufferCounter
{
    static const char* GetTypeString() { return "ComputeBufferCounter"; }
    static constexpr size_t kMinimumStoredBytes = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t bindpoint = -1;
    int32_t offset = 0;
};

struct ComputeShaderResource
{
    static const char* GetTypeString() { return "ComputeShaderResource"; }
    static constexpr size_t kMinimumStoredBytes = 20;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    FastPropertyName name;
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

    uint32_t sampler = 0;
    int32_t bindPoint = 0;
};

struct ComputeShaderKernel
{
    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    static constexpr size_t kMinimumStoredBytes = 32;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    FastPropertyName name;
    dynamic_array<ComputeShaderResource> cbs{kMemShader};
    dynamic_array<ComputeShaderResource> textures{kMemShader};
    dynamic_array<ComputeShaderBuiltinSampler> builtinSamplers{kMemShader};
    dynamic_array<ComputeShaderResource> inBuffers{kMemShader};
    dynamic_array<ComputeShaderResource> outBuffers{kMemShader};
    dynamic_array<uint8_t> code{kMemShader};
    uint32_t threadGroupSize[3] = {0, 0, 0};
};

// Packs a counter as the device's compute resources carry it: binding point in the low 32 bits,
// byte offset in the high 32 bits.
constexpr uint64_t PackComputeBufferCounter(const ComputeBufferCounter& counter)
{
    return uint64_t(uint32_t(counter.bindpoint)) | (uint64_t(uint32_t(counter.offset)) << 32);
}
constexpr ComputeBufferCounter UnpackComputeBufferCounter(uint64_t packed)
{
    return ComputeBufferCounter{int32_t(uint32_t(packed)), int32_t(uint32_t(packed >> 32))};
}
} // namespace morix
