// Compute work through the main device on lavapipe under the validation layer: a kernel's
// constants from the uniform ring, a buffer it reads and one it writes, bound by their binding
// words, dispatched directly and indirectly, and the results read back with
// GetComputeBufferData. The kernel (scale.comp) writes outputs[i] = inputs[i] * scale + bias.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/vulkan/Bindings/DescriptorSetLayoutDesc.h"
#include "Runtime/GfxDevice/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxDevice/vulkan/ComputeProgramVK.h"
#include "Runtime/GfxDevice/vulkan/Device/VulkanGfxDevice.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr uint32_t kGroupSize = 64;
constexpr uint32_t kCount = 2 * kGroupSize;
constexpr uint32_t kUntouched = 0xDEADBEEFu;

std::string ModuleBytes(const char* name)
{
    std::ifstream file(std::string(MORIX_PROGRAM_FIXTURE_MODULES) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class VulkanDeviceComputeTest : public test::VulkanTest
{
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Gfx = static_cast<VulkanGfxDevice*>(CreateGfxDevice(GfxDeviceRenderer::Vulkan));
        ASSERT_NE(m_Gfx, nullptr);
        const std::string code = ModuleBytes("scale.comp.spv");
        ASSERT_FALSE(code.empty());
        m_Program = m_Gfx->CreateComputeProgram(reinterpret_cast<const uint8_t*>(code.data()), code.size());
        ASSERT_NE(m_Program.object, 0u);
    }
    void TearDown() override
    {
        if (m_Gfx == nullptr)
            return;
        m_Gfx->FinishRendering();
        for (GfxBuffer* buffer : m_Buffers)
            m_Gfx->DeleteBuffer(buffer);
        m_Gfx->DestroyComputeProgram(m_Program);
        m_Gfx->FinishRendering();
        MORIX_DELETE(static_cast<GfxDevice*>(m_Gfx), kMemGfxDevice);
    }

    GfxBuffer* MakeBuffer(uint32_t target, const std::vector<uint32_t>& values)
    {
        GfxBufferDesc desc;
        desc.size = values.size() * 4;
        desc.target = int32_t(target);
        desc.stride = 4;
        desc.reserved = int32_t(m_Gfx->NewBufferID());
        GfxBuffer* buffer = m_Gfx->CreateBuffer(desc, values.data());
        EXPECT_NE(buffer, nullptr);
        if (buffer != nullptr)
            m_Buffers.push_back(buffer);
        return buffer;
    }
    static uint32_t IdOf(const GfxBuffer* buffer) { return uint32_t(buffer->desc.reserved); }

    // The kernel's constants and its two buffers, as the compute shader hands them over.
    void BindScaleKernel(uint32_t scale, uint32_t bias, GfxBuffer* inputs, GfxBuffer* outputs)
    {
        const uint32_t constants[2] = {scale, bias};
        const uint32_t sizes[1] = {sizeof(constants)};
        const uint32_t offsets[1] = {0};
        const int bindPoints[1] = {int(MakeBindingWord(0, 0, 0))};
        ConstantBufferHandle handles[1];
        m_Gfx->CreateComputeConstantBuffers(1, sizes, handles);
        m_Gfx->UpdateComputeConstantBuffers(1, handles, 1, reinterpret_cast<const uint8_t*>(constants), sizes, offsets, bindPoints);

        m_InputIds[0] = IdOf(inputs);
        m_InputWords[0] = MakeBindingWord(0, 1, 0);
        m_OutputIds[0] = IdOf(outputs);
        m_OutputWords[0] = MakeBindingWord(0, 2, 0);
        ComputeResources resources;
        resources.bufferCount = 1;
        resources.bufferIds = m_InputIds;
        resources.bufferBindPoints = m_InputWords;
        resources.randomWriteCount = 1;
        resources.randomWriteBufferIds = m_OutputIds;
        resources.randomWriteTextureIds = m_NoTextures;
        resources.randomWriteBindPoints = m_OutputWords;
        m_Gfx->UpdateComputeResources(resources);
    }

    std::vector<uint32_t> Read(GfxBuffer* buffer, uint32_t count)
    {
        std::vector<uint32_t> values(count, 0);
        m_Gfx->GetComputeBufferData(buffer, values.data(), count * 4, 0);
        return values;
    }

    VulkanGfxDevice* m_Gfx = nullptr;
    ComputeProgramHandle m_Program;
    std::vector<GfxBuffer*> m_Buffers;
    uint32_t m_InputIds[1] = {};
    uint32_t m_InputWords[1] = {};
    uint32_t m_OutputIds[1] = {};
    uint32_t m_OutputWords[1] = {};
    uint32_t m_NoTextures[1] = {};
};

std::vector<uint32_t> Inputs()
{
    std::vector<uint32_t> values(kCount);
    for (uint32_t i = 0; i < kCount; ++i)
        values[i] = i * i + 1;
    return values;
}

TEST_F(VulkanDeviceComputeTest, ADispatchReadsItsConstantsAndInputsAndWritesItsOutputs)
{
    const std::vector<uint32_t> inputs = Inputs();
    GfxBuffer* inputBuffer = MakeBuffer(kGraphicsBufferStructured, inputs);
    GfxBuffer* outputBuffer = MakeBuffer(kGraphicsBufferStructured, std::vector<uint32_t>(kCount, kUntouched));
    BindScaleKernel(3, 11, inputBuffer, outputBuffer);
    m_Gfx->DispatchComputeProgram(m_Program, int(kCount / kGroupSize), 1, 1);
    const std::vector<uint32_t> outputs = Read(outputBuffer, kCount);
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(outputs[i], inputs[i] * 3 + 11) << i;

    // A second dispatch with new constants takes new ring memory; the program keeps its pipeline.
    BindScaleKernel(5, 0, inputBuffer, outputBuffer);
    m_Gfx->DispatchComputeProgram(m_Program, int(kCount / kGroupSize), 1, 1);
    const std::vector<uint32_t> again = Read(outputBuffer, kCount);
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(again[i], inputs[i] * 5) << i;
    // The layout came from what was bound: uniform, read and written buffer in set 0.
    const auto* program = reinterpret_cast<const ComputeProgramVK*>(m_Program.object);
    EXPECT_EQ(program->GetSetCount(), 1);
    EXPECT_EQ(program->GetType(0, 0), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    EXPECT_EQ(program->GetType(0, 1), VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
    EXPECT_EQ(program->GetType(0, 2), VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
}

TEST_F(VulkanDeviceComputeTest, AnIndirectDispatchTakesItsGroupCountsFromTheArguments)
{
    const std::vector<uint32_t> inputs = Inputs();
    GfxBuffer* inputBuffer = MakeBuffer(kGraphicsBufferStructured, inputs);
    GfxBuffer* outputBuffer = MakeBuffer(kGraphicsBufferStructured, std::vector<uint32_t>(kCount, kUntouched));
    // One group at byte offset 12 (a record of zeros before it).
    GfxBuffer* arguments = MakeBuffer(kGraphicsBufferIndirectArguments, {0, 0, 0, 1, 1, 1});
    BindScaleKernel(2, 1, inputBuffer, outputBuffer);
    // Without arguments or a program nothing is dispatched.
    m_Gfx->DispatchComputeProgramIndirect(m_Program, nullptr, 0);
    m_Gfx->DispatchComputeProgramIndirect(ComputeProgramHandle(), arguments, 12);
    m_Gfx->DispatchComputeProgramIndirect(m_Program, arguments, 12);
    const std::vector<uint32_t> outputs = Read(outputBuffer, kCount);
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(outputs[i], i < kGroupSize ? inputs[i] * 2 + 1 : kUntouched) << i;
}

TEST_F(VulkanDeviceComputeTest, UnknownBufferIdsBindNothingAndNoConstantBuffersUnbindTheOldOnes)
{
    GfxBuffer* inputBuffer = MakeBuffer(kGraphicsBufferStructured, Inputs());
    GfxBuffer* outputBuffer = MakeBuffer(kGraphicsBufferStructured, std::vector<uint32_t>(kCount, kUntouched));
    BindScaleKernel(1, 0, inputBuffer, outputBuffer);
    const DescriptorSetState& set = m_Gfx->GetComputeBindingState().GetSet(0);
    EXPECT_EQ(set.boundMask & 0x7u, 0x7u);

    // An id the registry does not know (a deleted buffer's) leaves its binding empty; the
    // others are bound again.
    m_InputIds[0] = 0x7FFFFF00u;
    ComputeResources resources;
    resources.bufferCount = 1;
    resources.bufferIds = m_InputIds;
    resources.bufferBindPoints = m_InputWords;
    resources.randomWriteCount = 1;
    resources.randomWriteBufferIds = m_OutputIds;
    resources.randomWriteTextureIds = m_NoTextures;
    resources.randomWriteBindPoints = m_OutputWords;
    m_Gfx->UpdateComputeResources(resources);
    EXPECT_EQ(set.boundMask & 0x7u, 0x5u);

    // No constant buffers: the kernel's old ones are unbound and nothing new is bound.
    m_Gfx->UpdateComputeConstantBuffers(0, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(set.boundMask & 0x7u, 0x4u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
