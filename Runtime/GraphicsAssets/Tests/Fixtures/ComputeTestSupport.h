/*
 * Lets compute code run without a GPU and leaves behind plain data that a test can compare. Each
 * device override first passes the call to the logging base, then answers it or copies its
 * arguments, because the caller's arrays need not outlive the call. A test declares the device
 * first and the scope object after it, so the global pointers are cleared before the device is
 * destroyed. Shader records are put together from the inside out, parameters and resources into
 * buffers and kernels, those into variants, and the variants into a shader object. The shader is
 * not woken here, so a test decides when its kernels are built.
 */
#pragma once
// What the compute tests share: a recording device that also plays a compute device's part
// (programs and constant buffers with handles of their own, buffers in host memory, copies of
// what each compute call was handed), the graphics capabilities a test asks for, compute shader
// records made in code, and compute shaders as engine objects for a test's scope.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"
#include "Tools/TestSupport/SpyGfxDevice.h"
#include "Tools/TestSupport/ObjectPointer.h"

namespace morix::test
{
// A device of the given kind that logs every call (SpyGfxDevice) and answers the compute calls:
// a program per kernel with code (a kernel without code gets none, as when the driver refuses
// it), constant-buffer handles 101, 102, ..., buffers holding their bytes. The optional resolver
// stands for a device that completes kernels from its programs.
class ComputeSpyDevice : public SpyGfxDevice
{
public:
    using Resolver = std::function<void(ComputeProgramHandle, ComputeShaderKernel&, dynamic_array<ComputeShaderCB>&,
                                        dynamic_array<ComputeShaderParam>&, bool)>;
    // The memory behind a buffer handed out as a plain GfxBuffer. The calls below cast the pointer
    // back without a check, so they must be given buffers that CreateBuffer of this device
    // returned.
    struct HostBuffer : GfxBuffer
    {
        std::vector<uint8_t> bytes;
        uint32_t counter = 0;
    };
    // One UpdateComputeConstantBuffers call. The lists run in parallel, with entry i describing
    // buffer i, and bit i of the mask tells whether that buffer was dirty.
    struct ConstantUpdate
    {
        int count = 0;
        uint32_t dirtyMask = 0;
        std::vector<int> bindPoints;
        std::vector<uint32_t> sizes;
        std::vector<uint32_t> offsets;
        std::vector<ConstantBufferHandle> buffers;
        // The bytes of each dirty buffer with a bind point (the ones a device uploads); empty else.
        std::vector<std::vector<uint8_t>> uploads;
    };
    // Copies of an UpdateComputeResources call's arrays.
    struct Resources
    {
        // The first three lists run in parallel, one entry per texture. Samplers have a count of
        // their own.
        std::vector<uint32_t> textureIds, textureDimensions, textureBindPoints, samplers;
        std::vector<uint32_t> bufferIds, bufferBindPoints;
        std::vector<uint64_t> bufferCounters;
        // An output slot has an entry in both the buffer and the texture list, so these lists and
        // the counters share one length.
        std::vector<uint32_t> outputBufferIds, outputTextureIds, outputDimensions, outputBindPoints;
        std::vector<uint64_t> outputCounters;
    };
    // Size and offset in bytes of one transfer, noted before its bounds are checked, so a refused
    // transfer is listed too.
    struct DataCall
    {
        uint64_t size;
        uint64_t offset;
    };

    explicit ComputeSpyDevice(GfxDeviceRenderer kind = GfxDeviceRenderer::Vulkan) : SpyGfxDevice(kind) {}
    // Frees the buffers that were not deleted through the device, so a test that ends early does
    // not leak them.
    ~ComputeSpyDevice() override
    {
        for (HostBuffer* buffer : m_Buffers)
            delete buffer;
    }

    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override
    {
        SpyGfxDevice::CreateComputeProgram(code, size);
        // Handles count up from 1 and are not reused after a program is destroyed. Empty code gets
        // a default handle and does not use up a number.
        return size == 0 ? ComputeProgramHandle{} : ComputeProgramHandle{++m_Programs};
    }
    // The resolver runs on the calling thread after the call is logged, and may change the kernel
    // and both lists in place. Without one the records stay as they were.
    void ApplyComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel, dynamic_array<ComputeShaderCB>& buffers,
                                      dynamic_array<ComputeShaderParam>& parameters, bool resolved) override
    {
        SpyGfxDevice::ApplyComputeProgramResources(program, kernel, buffers, parameters, resolved);
        if (resolver)
            resolver(program, kernel, buffers, parameters, resolved);
    }
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* outputs) override
    {
        SpyGfxDevice::CreateComputeConstantBuffers(count, sizes, outputs);
        // Replaced by each call, so it holds the sizes of the latest creation, while the update
        // lists grow from call to call.
        createdSizes.assign(sizes, sizes + count);
        // The numbering restarts at 101 with each call, so two shaders on one device receive equal
        // handles. The handles tell the buffers of one shader apart, not those of several.
        for (int i = 0; i < count; ++i)
            outputs[i] = ConstantBufferHandle{uintptr_t(101 + i)};
    }
    void UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, uint32_t dirtyMask, const uint8_t* data,
                                      const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints) override
    {
        SpyGfxDevice::UpdateComputeConstantBuffers(count, buffers, dirtyMask, data, sizes, offsets, bindPoints);
        ConstantUpdate update;
        update.count = count;
        update.dirtyMask = dirtyMask;
        for (int i = 0; i < count; ++i)
        {
            update.bindPoints.push_back(bindPoints[i]);
            update.sizes.push_back(sizes[i]);
            update.offsets.push_back(offsets[i]);
            update.buffers.push_back(buffers[i]);
            // A buffer is uploaded when it is dirty and the kernel binds it; a negative bind point
            // means unbound. With mask 2 and bind points 4 and 0, the first buffer gets an empty
            // entry and the second its bytes. The mask has 32 bits, so the count may not exceed
            // 32.
            const bool uploads = bindPoints[i] >= 0 && (dirtyMask & (1u << i)) != 0;
            // The data is one block for all the buffers, and each buffer starts at its own offset
            // in it. An empty entry is still added for a skipped buffer, so that the index stays
            // the buffer's index.
            update.uploads.push_back(uploads ? std::vector<uint8_t>(data + offsets[i], data + offsets[i] + sizes[i])
                                             : std::vector<uint8_t>());
        }
        constantUpdates.push_back(update);
    }
    void UpdateComputeResources(const ComputeResources& r) override
    {
        SpyGfxDevice::UpdateComputeResources(r);
        Resources copy;
        // The record holds bare pointers with counts, so each array is copied in full over its own
        // count.
        copy.textureIds.assign(r.textureIds, r.textureIds + r.textureCount);
        copy.textureDimensions.assign(r.textureDimensions, r.textureDimensions + r.textureCount);
        copy.textureBindPoints.assign(r.textureBindPoints, r.textureBindPoints + r.textureCount);
        copy.samplers.assign(r.samplers, r.samplers + r.samplerCount);
        copy.bufferIds.assign(r.bufferIds, r.bufferIds + r.bufferCount);
        copy.bufferBindPoints.assign(r.bufferBindPoints, r.bufferBindPoints + r.bufferCount);
        copy.bufferCounters.assign(r.bufferCounters, r.bufferCounters + r.bufferCount);
        copy.outputBufferIds.assign(r.randomWriteBufferIds, r.randomWriteBufferIds + r.randomWriteCount);
        copy.outputTextureIds.assign(r.randomWriteTextureIds, r.randomWriteTextureIds + r.randomWriteCount);
        copy.outputDimensions.assign(r.randomWriteDimensions, r.randomWriteDimensions + r.randomWriteCount);
        copy.outputBindPoints.assign(r.randomWriteBindPoints, r.randomWriteBindPoints + r.randomWriteCount);
        copy.outputCounters.assign(r.randomWriteCounters, r.randomWriteCounters + r.randomWriteCount);
        resources.push_back(copy);
    }
    void SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& parameter, size_t size, const void* data) override
    {
        SpyGfxDevice::SetComputeUniform(program, parameter, size, data);
        // Noted as program, name and size: 16 bytes for "count" on program 1 become "1:count:16".
        // The value itself is not kept.
        uniforms.push_back(std::to_string(program.object) + ":" + parameter.name.GetName() + ":" + std::to_string(size));
    }
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData) override
    {
        SpyGfxDevice::CreateBuffer(desc, initialData);
        HostBuffer* buffer = new HostBuffer;
        buffer->desc = desc;
        // The bytes start at zero whatever the initial data holds; that pointer is just passed to
        // the logging base.
        buffer->bytes.resize(size_t(desc.size));
        // The device owns the buffer from here on. The caller gets a borrowed pointer that is good
        // until DeleteBuffer or the end of the device.
        m_Buffers.push_back(buffer);
        return buffer;
    }
    // The pointer is looked up by address before anything is freed. One that is not in the list,
    // such as null or a buffer already deleted, reports a test failure and frees nothing.
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        SpyGfxDevice::DeleteBuffer(buffer);
        for (size_t i = 0; i < m_Buffers.size(); ++i)
        {
            if (m_Buffers[i] == buffer)
            {
                delete m_Buffers[i];
                m_Buffers.erase(m_Buffers.begin() + long(i));
                return;
            }
        }
        ADD_FAILURE() << "a buffer this device did not make was deleted";
    }
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override
    {
        SpyGfxDevice::SetComputeBufferData(buffer, data, size, offset);
        setData.push_back({size, offset});
        HostBuffer* host = static_cast<HostBuffer*>(buffer);
        // A failed assertion returns from the function, so the copy below is not reached. For a
        // 16-byte buffer, 12 bytes at offset 8 end at 20 and are refused, while 8 bytes at offset
        // 8 end at 16 and fit.
        ASSERT_LE(offset + size, host->bytes.size()) << "a write past the buffer";
        std::memcpy(host->bytes.data() + offset, data, size);
    }
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset) override
    {
        SpyGfxDevice::GetComputeBufferData(buffer, destination, size, offset);
        getData.push_back({size, offset});
        HostBuffer* host = static_cast<HostBuffer*>(buffer);
        // The same bound as for writing. On failure the destination keeps what the caller had in
        // it.
        ASSERT_LE(offset + size, host->bytes.size()) << "a read past the buffer";
        std::memcpy(destination, host->bytes.data() + offset, size);
    }
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override
    {
        SpyGfxDevice::SetComputeBufferCounterValue(buffer, value);
        // The counter lives beside the bytes and not in them, so setting it leaves the buffer's
        // contents alone.
        static_cast<HostBuffer*>(buffer)->counter = value;
    }
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset) override
    {
        SpyGfxDevice::CopyComputeBufferCount(source, destination, offset);
        HostBuffer* host = static_cast<HostBuffer*>(destination);
        // The offset is widened before the 4 is added, so on a 64-bit build a large offset cannot
        // wrap round and pass the check.
        ASSERT_LE(size_t(offset) + 4, host->bytes.size());
        // Copies the source's counter as four bytes into the destination's contents, where
        // GetComputeBufferData can read it back.
        std::memcpy(host->bytes.data() + offset, &static_cast<HostBuffer*>(source)->counter, 4);
    }
    intptr_t GetNativeBufferPointer(GfxBuffer* buffer) override
    {
        SpyGfxDevice::GetNativeBufferPointer(buffer);
        // A made-up address that is never followed. The base of 0x10000 keeps it apart from the 0
        // returned for null, and a reserved value of 5 gives 0x10005.
        return buffer != nullptr ? intptr_t(0x10000 + buffer->desc.reserved) : 0;
    }

    // Buffers created and not yet deleted, for tests that check that nothing is left over.
    size_t LiveBufferCount() const { return m_Buffers.size(); }

    // Optional. It is called on the thread that reaches the device, so with a render thread it
    // must not touch data that the test thread is using at the same moment.
    Resolver resolver;
    std::vector<uint32_t> createdSizes;
    std::vector<ConstantUpdate> constantUpdates;
    std::vector<Resources> resources;
    std::vector<std::string> uniforms;
    std::vector<DataCall> setData;
    std::vector<DataCall> getData;

private:
    uintptr_t m_Programs = 0;
    // Owns its entries: DeleteBuffer frees one at a time and the destructor frees the rest.
    std::vector<HostBuffer*> m_Buffers;
};

// Compute support and the OpenGL level in the graphics capabilities for the scope's life.
class ScopedComputeCaps
{
public:
    // Saves both values before changing either. Just the compute bit is set or cleared, and the
    // other shader capabilities stay as they were.
    ScopedComputeCaps(bool compute, int32_t openGLLevel)
    {
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        m_ShaderCaps = caps.shaderCaps;
        m_Level = caps.glesLevel;
        caps.shaderCaps = compute ? (caps.shaderCaps | kShaderRequireCompute) : (caps.shaderCaps & ~uint32_t(kShaderRequireCompute));
        caps.glesLevel = openGLLevel;
    }
    // Puts back the saved values whole, so a change made to these two fields during the scope is
    // lost. Nested scopes must end in reverse order.
    ~ScopedComputeCaps()
    {
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.shaderCaps = m_ShaderCaps;
        caps.glesLevel = m_Level;
    }
    // A copy would restore the saved values a second time, possibly in the middle of another
    // scope.
    ScopedComputeCaps(const ScopedComputeCaps&) = delete;
    ScopedComputeCaps& operator=(const ScopedComputeCaps&) = delete;

private:
    uint32_t m_ShaderCaps;
    int32_t m_Level;
};

// The device of the test's scope as the calling thread's device (and the main and back-end one),
// with compute support and the OpenGL level as asked; everything goes back afterwards.
class ScopedComputeDevice
{
public:
    // The capabilities are set in the initializer list, so they are in place before any device
    // pointer changes.
    ScopedComputeDevice(GfxDevice* device, bool compute, int32_t openGLLevel = 0) : m_Caps(compute, openGLLevel)
    {
        // The owner first, so that no device is told of the change.
        SetBackendGfxDevice(nullptr);
        // The calling thread becomes the back end's owner, because in these tests it calls the
        // device directly.
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        SetMainGfxDevice(device);
        SetBackendGfxDevice(device);
        SetCurrentGfxDevice(device);
    }
    // Leaves all three device pointers null. The capabilities come back after this body, when the
    // member is destroyed.
    ~ScopedComputeDevice()
    {
        SetCurrentGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    ScopedComputeDevice(const ScopedComputeDevice&) = delete;
    ScopedComputeDevice& operator=(const ScopedComputeDevice&) = delete;

private:
    ScopedComputeCaps m_Caps;
};

inline FastPropertyName Name(const char* text) { return FastPropertyName(text); }

// The defaults describe one row of four columns that is not an array. The offset counts bytes from
// the start of the constant buffer, and the parameter's type keeps its default.
inline ComputeShaderParam Param(const char* name, int32_t offset, int32_t arraySize = 0, int32_t rowCount = 1, int32_t colCount = 4)
{
    ComputeShaderParam param;
    param.name = Name(name);
    param.offset = offset;
    param.arraySize = arraySize;
    param.rowCount = rowCount;
    param.colCount = colCount;
    return param;
}

// The byte size is taken as given and not worked out from the parameters, so the caller must make
// it large enough: a four-float parameter at offset 16 needs 32.
inline ComputeShaderCB ConstantBuffer(const char* name, int32_t byteSize, std::vector<ComputeShaderParam> params = {})
{
    ComputeShaderCB buffer;
    buffer.name = Name(name);
    buffer.byteSize = byteSize;
    for (const ComputeShaderParam& param : params)
        buffer.params.push_back(param);
    return buffer;
}

// Leaves the generated name at its default. The counter's bind point and offset stay zero for
// resources without one.
inline ComputeShaderResource Resource(const char* name, int32_t bindPoint, int32_t counterBind = 0, int32_t counterOffset = 0)
{
    ComputeShaderResource resource;
    resource.name = Name(name);
    resource.bindPoint = bindPoint;
    resource.counter.bindpoint = counterBind;
    resource.counter.offset = counterOffset;
    return resource;
}

// A kernel with a program (one code byte unless told otherwise).
inline ComputeShaderKernel Kernel(const char* name, std::vector<uint8_t> code = {1})
{
    ComputeShaderKernel kernel;
    kernel.name = Name(name);
    // An empty list gives a kernel without code, for which the spy device returns no program.
    kernel.code.assign(code.data(), code.data() + code.size());
    return kernel;
}

// The renderer is a bare number that must fit the device of the test; 21 is what the tests use
// with Vulkan. Kernels and buffers are copied in, so one record can serve several variants.
inline ComputeShaderVariant Variant(int32_t renderer, int32_t level, std::vector<ComputeShaderKernel> kernels = {},
                                    std::vector<ComputeShaderCB> buffers = {})
{
    ComputeShaderVariant variant;
    variant.targetRenderer = renderer;
    variant.targetLevel = level;
    for (const ComputeShaderKernel& kernel : kernels)
        variant.kernels.push_back(kernel);
    for (const ComputeShaderCB& buffer : buffers)
        variant.constantBuffers.push_back(buffer);
    return variant;
}

using ComputeShaderPointer = std::unique_ptr<ComputeShader, ObjectDeleter>;

// Produces the shader through the object system instead of with new, so it is registered like a
// loaded one and has to be released through ObjectDeleter. The variants are filled in without
// waking the shader, so a test that needs kernels calls AwakeFromLoad itself.
inline ComputeShaderPointer MakeComputeShader(const char* name, std::vector<ComputeShaderVariant> variants = {})
{
    ComputeShader* shader = static_cast<ComputeShader*>(ProduceObject(
        ComputeShader::GetStaticTypeRecord(), ComputeShader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    shader->SetName(name);
    for (const ComputeShaderVariant& variant : variants)
        shader->GetVariants().push_back(variant);
    return ComputeShaderPointer(shader);
}
} // namespace morix::test
