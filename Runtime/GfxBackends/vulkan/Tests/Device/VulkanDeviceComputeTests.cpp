// Compute work through the main device on lavapipe under the validation layer: a kernel's
// constants from the uniform ring, a buffer it reads and one it writes, bound by their binding
// words, dispatched directly and indirectly, and the results read back with
// GetComputeBufferData. The kernel (scale.comp) writes outputs[i] = inputs[i] * scale + bias.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanSampler.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetLayoutDesc.h"
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Compute/VulkanComputeProgram.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Tests/Device/VulkanDeviceTestSupport.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"
#include "Tools/TestSupport/Vulkan/VulkanTestEnvironment.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One group writes this many elements: the indirect test runs a single group and expects elements
// 0 to 63 written and the rest left alone.
constexpr uint32_t kGroupSize = 64;
// Two groups' worth, 128 elements, so that a run of one group can be told from a full run.
constexpr uint32_t kCount = 2 * kGroupSize;
// The fill of output buffers before a dispatch. The results the tests expect stay far below it (at
// most 16130 * 5 = 80650), so an element still holding it was not written.
constexpr uint32_t kUntouched = 0xDEADBEEFu;

// Owns the device, the scale kernel's program and what the tests create on the device. A test
// makes its buffers with MakeBuffer, binds them with BindScaleKernel, dispatches, and compares
// what Read returns.
class VulkanDeviceComputeTest : public test::VulkanTest
{
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        // An ASSERT in the base SetUp returns only from that function, so the failure has to be
        // asked for here before a device is made.
        if (HasFatalFailure())
            return;
        m_Gfx = static_cast<VulkanGfxDevice*>(CreateGfxDevice(GfxDeviceRenderer::Vulkan));
        ASSERT_NE(m_Gfx, nullptr);
        const std::string code = test::FixtureModuleBytes("scale.comp.spv");
        ASSERT_FALSE(code.empty());
        m_Program = m_Gfx->CreateComputeProgram(reinterpret_cast<const uint8_t*>(code.data()), code.size());
        ASSERT_NE(m_Program.object, 0u);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so there may be no device
        // yet.
        if (m_Gfx == nullptr)
            return;
        // Rendering is finished before the buffers, the program and the surfaces a dispatch may
        // have used are destroyed, and once more before the device goes. The device made them all,
        // so it has to be deleted last.
        m_Gfx->FinishRendering();
        for (GfxBuffer* buffer : m_Buffers)
            m_Gfx->DeleteBuffer(buffer);
        m_Gfx->DestroyComputeProgram(m_Program);
        for (RenderSurfaceHandle surface : m_Surfaces)
            m_Gfx->DestroyRenderSurface(surface);
        m_Gfx->FinishRendering();
        MORIX_DELETE(static_cast<GfxDevice*>(m_Gfx), kMemGfxDevice);
    }

    // Makes a buffer of 4-byte elements holding the values, with an id of its own, and hands it to
    // the fixture for deletion. A refused buffer is a failed expectation and a null result; the
    // test itself goes on.
    GfxBuffer* MakeBuffer(uint32_t target, const std::vector<uint32_t>& values)
    {
        GfxBufferDesc desc;
        // In bytes: the usual 128 values make 512.
        desc.size = values.size() * 4;
        desc.target = int32_t(target);
        desc.stride = 4;
        // Compute work names its buffers by id, not by pointer. The id travels in this field of
        // the description, where IdOf finds it again.
        desc.reserved = int32_t(m_Gfx->NewBufferID());
        GfxBuffer* buffer = m_Gfx->CreateBuffer(desc, values.data());
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        EXPECT_NE(buffer, nullptr);
        if (buffer != nullptr)
            m_Buffers.push_back(buffer);
        return buffer;
    }
    static uint32_t IdOf(const GfxBuffer* buffer) { return uint32_t(buffer->desc.reserved); }

    // The kernel's constants and its two buffers, as the compute shader hands them over.
    void BindScaleKernel(uint32_t scale, uint32_t bias, GfxBuffer* inputs, GfxBuffer* outputs)
    {
        // Scale first, then bias: 8 bytes, handed over as one constant buffer that starts at
        // offset 0 of the data.
        const uint32_t constants[2] = {scale, bias};
        const uint32_t sizes[1] = {sizeof(constants)};
        const uint32_t offsets[1] = {0};
        // Set 0, binding 0. The input buffer follows at binding 1 and the output buffer at binding
        // 2; the masks and slots the tests check count on these numbers.
        const int bindPoints[1] = {int(MakeBindingWord(0, 0, 0))};
        ConstantBufferHandle handles[1];
        // Creation fills in the handle that the update then takes, so the order is fixed. Both
        // calls are made for each bind, so each set of constants has a handle of its own.
        m_Gfx->CreateComputeConstantBuffers(1, sizes, handles);
        m_Gfx->UpdateComputeConstantBuffers(1, handles, 1, reinterpret_cast<const uint8_t*>(constants), sizes, offsets, bindPoints);

        // Ids and words are kept in members so that a test can replace one of them and call
        // BindKernelBuffers again without touching the constants.
        m_InputIds[0] = IdOf(inputs);
        m_InputWords[0] = MakeBindingWord(0, 1, 0);
        m_OutputIds[0] = IdOf(outputs);
        m_OutputWords[0] = MakeBindingWord(0, 2, 0);
        BindKernelBuffers();
    }

    // The kernel's input and output buffers as the ids and words now name them.
    void BindKernelBuffers()
    {
        ComputeResources resources;
        resources.bufferCount = 1;
        resources.bufferIds = m_InputIds;
        resources.bufferBindPoints = m_InputWords;
        resources.randomWriteCount = 1;
        resources.randomWriteBufferIds = m_OutputIds;
        // The buffer and texture id arrays run parallel to the binding words. This word has its
        // top bit clear, so the entry is a buffer and its texture id stays 0.
        resources.randomWriteTextureIds = m_NoTextures;
        resources.randomWriteBindPoints = m_OutputWords;
        m_Gfx->UpdateComputeResources(resources);
    }

    std::vector<uint32_t> Read(GfxBuffer* buffer, uint32_t count)
    {
        // Starts as zeros, which no dispatch test expects: the smallest expected result is 1 * 2 +
        // 0 = 2, so a read that fills nothing fails the comparison.
        std::vector<uint32_t> values(count, 0);
        m_Gfx->GetComputeBufferData(buffer, values.data(), count * 4, 0);
        return values;
    }

    VulkanGfxDevice* m_Gfx = nullptr;
    test::TestTextureIdMap m_IdMap;
    // Filled only by the texture test; TearDown destroys them even when an ASSERT ends that test
    // early.
    std::vector<RenderSurfaceHandle> m_Surfaces;
    ComputeProgramHandle m_Program;
    std::vector<GfxBuffer*> m_Buffers;
    // Arrays of one element, since ComputeResources takes pointers with counts. They hold the
    // latest binding for the next BindKernelBuffers.
    uint32_t m_InputIds[1] = {};
    uint32_t m_InputWords[1] = {};
    uint32_t m_OutputIds[1] = {};
    uint32_t m_OutputWords[1] = {};
    // The zero id for whichever random-write array an entry does not use: the texture ids in
    // BindKernelBuffers, but the buffer ids in the texture test.
    uint32_t m_NoTextures[1] = {};
};

// Gives 1, 2, 5, 10 and so on up to 127 * 127 + 1 = 16130. The values all differ, so a result
// written to the wrong element shows.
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
    // 128 / 64 = 2 groups along x cover the whole buffer. Element 2, for example, becomes 5 * 3 +
    // 11 = 26.
    m_Gfx->DispatchComputeProgram(m_Program, int(kCount / kGroupSize), 1, 1);
    const std::vector<uint32_t> outputs = Read(outputBuffer, kCount);
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(outputs[i], inputs[i] * 3 + 11) << i;

    // A second dispatch with new constants takes new ring memory; the program keeps its pipeline.
    BindScaleKernel(5, 0, inputBuffer, outputBuffer);
    m_Gfx->DispatchComputeProgram(m_Program, int(kCount / kGroupSize), 1, 1);
    // Results left over from the first dispatch cannot pass here: 3x + 11 equals 5x only at x =
    // 5.5, which is no input. Element 2 goes from 26 to 25.
    const std::vector<uint32_t> again = Read(outputBuffer, kCount);
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(again[i], inputs[i] * 5) << i;
    // The layout came from what was bound: uniform, read and written buffer in set 0.
    const auto* program = reinterpret_cast<const ComputeProgramVK*>(m_Program.object);
    // Set and binding are the two arguments of GetType below, matching the binding words of
    // BindScaleKernel.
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
    // Byte offset 12 skips three 4-byte counts and lands on 1, 1, 1. Counts taken from offset 0
    // would be zeros and leave the whole output at kUntouched.
    m_Gfx->DispatchComputeProgramIndirect(m_Program, arguments, 12);
    const std::vector<uint32_t> outputs = Read(outputBuffer, kCount);
    // Element 3 becomes 10 * 2 + 1 = 21; from element 64 on, the second group that never ran would
    // have had to write.
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(outputs[i], i < kGroupSize ? inputs[i] * 2 + 1 : kUntouched) << i;
}

TEST_F(VulkanDeviceComputeTest, UnknownBufferIdsBindNothingAndNoConstantBuffersUnbindTheOldOnes)
{
    GfxBuffer* inputBuffer = MakeBuffer(kGraphicsBufferStructured, Inputs());
    GfxBuffer* outputBuffer = MakeBuffer(kGraphicsBufferStructured, std::vector<uint32_t>(kCount, kUntouched));
    BindScaleKernel(1, 0, inputBuffer, outputBuffer);
    // A reference to the live state, so the later checks see what each rebinding changes without
    // fetching the set again.
    const DescriptorSetState& set = m_Gfx->GetComputeBindingState().GetSet(0);
    // One bit per binding: bit 0 the constants, bit 1 the input, bit 2 the output.
    EXPECT_EQ(set.boundMask & 0x7u, 0x7u);

    // An id the registry does not know (a deleted buffer's) leaves its binding empty; the
    // others are bound again.
    m_InputIds[0] = 0x7FFFFF00u;
    BindKernelBuffers();
    // Binary 101: only the input's bit is gone. The input bound earlier must not stay behind in
    // its slot.
    EXPECT_EQ(set.boundMask & 0x7u, 0x5u);

    // No constant buffers: the kernel's old ones are unbound and nothing new is bound.
    m_Gfx->UpdateComputeConstantBuffers(0, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
    // Binary 100: the constants' bit goes too, while the output buffer stays bound, since this
    // call concerns constant buffers only.
    EXPECT_EQ(set.boundMask & 0x7u, 0x4u);
}
// A kernel's written buffer whose id is no longer known (a deleted buffer's) leaves its slot
// without a target: the slot takes the device's zeroed buffer, so the dispatch runs with no
// descriptor unwritten (the validation layer silent) and the earlier output is left alone.
TEST_F(VulkanDeviceComputeTest, ARandomWriteSlotWithoutABufferIsWrittenWithTheNeutralBuffer)
{
    const std::vector<uint32_t> inputs = Inputs();
    GfxBuffer* inputBuffer = MakeBuffer(kGraphicsBufferStructured, inputs);
    GfxBuffer* outputBuffer = MakeBuffer(kGraphicsBufferStructured, std::vector<uint32_t>(kCount, kUntouched));
    BindScaleKernel(2, 0, inputBuffer, outputBuffer);
    m_Gfx->DispatchComputeProgram(m_Program, int(kCount / kGroupSize), 1, 1);
    // Shows that the first dispatch reached the output (element 5 is 26 * 2 = 52) before its
    // binding is taken away.
    ASSERT_EQ(Read(outputBuffer, kCount)[5], inputs[5] * 2);

    // Other constants than before, so that a second dispatch still reaching the old output would
    // show: element 5 would turn from 52 into 26 * 3 + 1 = 79.
    BindScaleKernel(3, 1, inputBuffer, outputBuffer);
    m_OutputIds[0] = 0x7FFFFF00u;
    BindKernelBuffers();
    const DescriptorSetState& set = m_Gfx->GetComputeBindingState().GetSet(0);
    // Unlike an unknown input id, which leaves its bit clear, an unknown written buffer keeps its
    // slot bound.
    ASSERT_NE(set.boundMask & 0x4u, 0u);
    EXPECT_EQ(set.slots[2].type, uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER));
    VkDescriptorBufferInfo info;
    std::memcpy(&info, set.slots[2].info, sizeof(info));
    EXPECT_NE(info.buffer, VkBuffer(VK_NULL_HANDLE));
    EXPECT_NE(info.buffer, static_cast<GraphicsBuffer*>(outputBuffer)->GetCurrentBuffer()->GetBuffer()) << "not the earlier target";
    m_Gfx->DispatchComputeProgram(m_Program, int(kCount / kGroupSize), 1, 1);
    const std::vector<uint32_t> outputs = Read(outputBuffer, kCount);
    // Comes after the read-back, so the second dispatch is covered, and before the comparisons,
    // where a failing ASSERT would leave the test.
    test::CheckVulkanValidationLog();
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(outputs[i], inputs[i] * 2) << i;
}

TEST_F(VulkanDeviceComputeTest, ARandomWriteBufferWithACounterTakesTheNextBindingForIt)
{
    GfxBuffer* inputBuffer = MakeBuffer(kGraphicsBufferStructured, Inputs());
    // The append flag is what gives the buffer a counter buffer beside its data.
    GfxBuffer* append = MakeBuffer(kGraphicsBufferStructured | kGraphicsBufferAppend, std::vector<uint32_t>(kCount, 0));
    BindScaleKernel(1, 0, inputBuffer, append);
    const DescriptorSetState& set = m_Gfx->GetComputeBindingState().GetSet(0);
    // Four bits although only three bindings were named: the output's word says binding 2, and the
    // counter takes binding 3 by itself.
    EXPECT_EQ(set.boundMask & 0xFu, 0xFu);
    const auto* buffer = static_cast<GraphicsBuffer*>(append);
    // Fatal, because the counter buffer is dereferenced just below.
    ASSERT_NE(buffer->GetCounterBuffer(), nullptr);
    for (const auto& [binding, expected] : {std::pair{2u, buffer->GetCurrentBuffer()->GetBuffer()}, std::pair{3u, buffer->GetCounterBuffer()->GetBuffer()}})
    {
        VkDescriptorBufferInfo info;
        std::memcpy(&info, set.slots[binding].info, sizeof(info));
        EXPECT_EQ(set.slots[binding].type, uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER)) << binding;
        EXPECT_EQ(info.buffer, expected) << binding;
    }
    // Read and written at the compute stage, which a word without stage bits names.
    EXPECT_EQ(buffer->GetAccessState().stages, VkPipelineStageFlags(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT));
    EXPECT_EQ(buffer->GetAccessState().access, VkAccessFlags(VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT));
    EXPECT_EQ(buffer->GetCounterAccessState().access, VkAccessFlags(VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT));
    // The input is only read. No dispatch has run in this test, so these access states come from
    // binding alone.
    EXPECT_EQ(static_cast<GraphicsBuffer*>(inputBuffer)->GetAccessState().access, VkAccessFlags(VK_ACCESS_SHADER_READ_BIT));
}

// One pixel as the screenshot delivers it. The pixel vector is passed as raw bytes, so the struct
// has to stay exactly four bytes in this order.
struct Rgba
{
    uint8_t r, g, b, a;
    bool operator==(const Rgba& other) const { return r == other.r && g == other.g && b == other.b && a == other.a; }
};

TEST_F(VulkanDeviceComputeTest, ATextureIsSampledAndANegativeRandomWriteWordIsAStorageImage)
{
    const std::string code = test::FixtureModuleBytes("copy_image.comp.spv");
    ComputeProgramHandle copy = m_Gfx->CreateComputeProgram(reinterpret_cast<const uint8_t*>(code.data()), code.size());
    ASSERT_NE(copy.object, 0u);
    constexpr int kSide = 16;
    const TextureID sourceId = m_Gfx->CreateTextureID();
    const TextureID targetId = m_Gfx->CreateTextureID();
    RenderSurfaceHandle source = m_Gfx->CreateRenderColorSurface(sourceId, kSide, kSide, 1, 1, kTexDim2D, 0, kSurfaceFlagsNone);
    // The random-write flag lets the target be bound as a storage image; the source is only
    // sampled and goes without.
    RenderSurfaceHandle target = m_Gfx->CreateRenderColorSurface(targetId, kSide, kSide, 1, 1, kTexDim2D, 0, kSurfaceRandomWrite);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    m_Surfaces = {source, target};
    // Clearing works on the bound render targets, so each surface is bound in turn. The source
    // gets the colour to be copied and the target zeros, which makes a missing copy visible.
    for (const auto& [surface, color] : {std::pair{source, ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f)}, std::pair{target, ColorRGBA(0, 0, 0, 0)}})
    {
        RenderTargetsDesc setup;
        setup.colors[0] = surface;
        setup.colorCount = 1;
        m_Gfx->SetRenderTargets(setup);
        m_Gfx->SetViewport(RectInt(0, 0, kSide, kSide));
        m_Gfx->Clear(kGfxClearColor, color, 1.0f, 0);
    }

    VKImageManager& images = m_Gfx->GetImages();
    const VkSampler own = images.FindTexture(sourceId)->GetSampler()->GetSampler();
    const uint32_t textureIds[1] = {sourceId};
    const uint32_t textureWords[1] = {MakeBindingWord(0, 0, 0)};
    const uint32_t targetIds[1] = {targetId};
    // The top bit marks a texture.
    const uint32_t targetWords[1] = {MakeBindingWord(0, 1, 0) | 0x80000000u};
    // One way of choosing the sampler for the texture at binding 0. A sampler word holds the state
    // shifted up by 16 and, in its low bits, the binding it applies to.
    struct Case
    {
        const char* name;
        uint32_t samplerCount;
        uint32_t samplerWord;
        VkSampler expected;
    };
    // The first two cases sit on either side of the limit: 0x1FF is still looked up in the table,
    // 0x200 no longer. The third repeats state 0x1FF but names binding 7, so the texture at
    // binding 0 ignores it.
    const Case cases[] = {
        {"a state above 0x1FF is the texture's own sampler", 1, 0x0200u << 16, own},
        {"state 0x1FF comes from the sampler table", 1, 0x01FFu << 16, images.GetSamplerForState(0x1FF)->GetSampler()},
        {"a word for another binding does not apply", 1, (0x01FFu << 16) | 7u, own},
        {"no sampler word is the texture's own sampler", 0, 0, own},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t samplers[1] = {c.samplerWord};
        ComputeResources resources;
        resources.textureCount = 1;
        resources.textureIds = textureIds;
        resources.textureBindPoints = textureWords;
        // The sampler pointer is set in each case; in the last one the count of 0 alone says that
        // there is no sampler word.
        resources.samplerCount = c.samplerCount;
        resources.samplers = samplers;
        resources.randomWriteCount = 1;
        resources.randomWriteBufferIds = m_NoTextures;
        resources.randomWriteTextureIds = targetIds;
        resources.randomWriteBindPoints = targetWords;
        m_Gfx->UpdateComputeResources(resources);
        const DescriptorSetState& set = m_Gfx->GetComputeBindingState().GetSet(0);
        // Bit 0 is the sampled texture, bit 1 the storage image. Fatal, since the slots read below
        // mean nothing unless they are bound.
        ASSERT_EQ(set.boundMask & 0x3u, 0x3u);
        EXPECT_EQ(set.slots[0].type, uint32_t(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER));
        EXPECT_EQ(set.slots[1].type, uint32_t(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE));
        VkDescriptorImageInfo info;
        std::memcpy(&info, set.slots[0].info, sizeof(info));
        EXPECT_EQ(info.sampler, c.expected);
    }

    // 16 / 8 = 2 groups each way. It runs once, with the bindings of the last case; the source is
    // a single colour, so the choice of sampler does not affect the copied pixels.
    m_Gfx->DispatchComputeProgram(copy, kSide / 8, kSide / 8, 1);
    // The screenshot reads the bound colour target, so the image the kernel wrote is bound as one
    // first.
    RenderTargetsDesc setup;
    setup.colors[0] = target;
    setup.colorCount = 1;
    m_Gfx->SetRenderTargets(setup);
    // Filled with a value that is neither the cleared target nor the expected colour, so pixels
    // the read-back does not fill are noticed.
    std::vector<Rgba> pixels(size_t(kSide) * kSide, Rgba{1, 2, 3, 4});
    ASSERT_TRUE(m_Gfx->CaptureScreenshot(RectInt(0, 0, kSide, kSide), reinterpret_cast<uint8_t*>(pixels.data())));
    // The source's clear colour in 8 bits: 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153. All
    // pixels are alike, so the row order does not matter.
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], (Rgba{51, 102, 153, 255})) << i;
    // TearDown destroys only the scale kernel's program, so this one is released by the test that
    // made it.
    m_Gfx->DestroyComputeProgram(copy);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
