// A compute shader read from hostile bytes, by the binary or the tolerant read (the flag byte of
// ObjectReadInput; bit 2 makes the device an OpenGL core one, whose builds drop the stored
// constant buffers, instead of a Vulkan one), then woken on a device that makes programs: every
// parameter is written with more bytes than it can take and every kernel bound and dispatched,
// while the device reads every byte range and table it is handed; what was read writes and reads
// back the same.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Tests/Fuzz/ObjectReadFuzzInput.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;

volatile uint32_t g_Sink = 0;

template<class T>
void Touch(const T* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        g_Sink = g_Sink + uint32_t(values[i]);
}

// Programs for kernels with code; every range it is given is read through.
class TouchingComputeDevice : public NullGfxDevice
{
public:
    explicit TouchingComputeDevice(GfxDeviceRenderer kind) : NullGfxDevice(kind) {}
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override
    {
        Touch(code, size);
        return size == 0 ? ComputeProgramHandle{} : ComputeProgramHandle{1};
    }
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* outputs) override
    {
        for (int i = 0; i < count; ++i)
            outputs[i] = ConstantBufferHandle{uintptr_t(sizes[i] + 1)};
    }
    void UpdateComputeConstantBuffers(int count, ConstantBufferHandle*, uint32_t, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int* bindPoints) override
    {
        for (int i = 0; i < count; ++i)
        {
            Touch(bindPoints + i, 1);
            if (data != nullptr)
                Touch(data + offsets[i], sizes[i]);
        }
    }
    void UpdateComputeResources(const ComputeResources& r) override
    {
        fuzz::CheckOrAbort(r.textureCount <= 16 && r.samplerCount <= 16 && r.bufferCount <= 16 && r.randomWriteCount <= 16);
        Touch(r.textureIds, r.textureCount);
        Touch(r.textureDimensions, r.textureCount);
        Touch(r.textureBindPoints, r.textureCount);
        Touch(r.samplers, r.samplerCount);
        Touch(r.bufferIds, r.bufferCount);
        Touch(r.bufferBindPoints, r.bufferCount);
        Touch(r.bufferCounters, r.bufferCount);
        Touch(r.randomWriteBufferIds, r.randomWriteCount);
        Touch(r.randomWriteTextureIds, r.randomWriteCount);
        Touch(r.randomWriteDimensions, r.randomWriteCount);
        Touch(r.randomWriteBindPoints, r.randomWriteCount);
        Touch(r.randomWriteCounters, r.randomWriteCount);
    }
};

void Exercise(ComputeShader& shader)
{
    static const uint8_t kValue[4096] = {};
    const ComputeShaderVariant* variant = &shader.GetCurrentVariant();
    const size_t bufferCount = variant->constantBuffers.size();
    for (size_t c = 0; c < bufferCount; ++c)
    {
        const size_t paramCount = shader.GetCurrentVariant().constantBuffers[c].params.size();
        for (size_t p = 0; p < paramCount && p < 64; ++p)
            shader.SetValueParam(shader.GetCurrentVariant().constantBuffers[c].params[p].name.GetId(), sizeof(kValue), kValue);
    }
    fuzz::CheckOrAbort(shader.GetConstantBufferCount() <= kMaxComputeBindings);
    for (int32_t k = 0; k < shader.GetKernelCount() && k < 64; ++k)
    {
        const ComputeShaderKernel& stored = shader.GetCurrentVariant().kernels[size_t(k)];
        const int32_t texture = stored.textures.empty() ? -1 : stored.textures[0].name.GetId();
        const int32_t buffer = stored.outBuffers.empty() ? -1 : stored.outBuffers[0].name.GetId();
        shader.SetTextureParam(uint32_t(k), texture, 5, kTexDim3D);
        shader.SetBufferParam(uint32_t(k), buffer, 6);
        shader.DispatchKernel(uint32_t(k), 1, 1, 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    morix::RegisterTypeConversions();
    GraphicsCapabilitiesInstance().shaderCaps |= kShaderRequireCompute;
    GraphicsCapabilitiesInstance().glesLevel = 12;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    fuzz::ObjectReadInput input;
    if (!input.Split(data, size))
        return 0;
    static TouchingComputeDevice s_Vulkan(GfxDeviceRenderer::Vulkan);
    static TouchingComputeDevice s_Core(GfxDeviceRenderer::OpenGLCore);
    SetCurrentGfxDevice((data[0] & 4) != 0 ? &s_Core : &s_Vulkan);
    ComputeShader* shader = fuzz::ProduceFuzzObject<ComputeShader>();
    input.ReadInto(*shader);
    shader->AwakeFromLoad(kAwakeModeLoadedFromFile);
    Exercise(*shader);
    Object::Delete(fuzz::CheckWrittenFormReadsBack(*shader, true));
    Object::Delete(shader);
    SetCurrentGfxDevice(nullptr);
    return 0;
}
