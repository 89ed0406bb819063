// The main device's pipeline side on lavapipe: programs made through the device layer draw with
// pipelines made through the device's pipeline cache, and random-write targets set through the
// device's rows are bound at the draw by the binding words of the program's random-write slots.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetLayoutDesc.h"
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineMap.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/VulkanPipelineCache.h"
#include "Runtime/GfxBackends/vulkan/Programs/VulkanGpuPrograms.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Tests/Commands/CommandLog.h"
#include "Runtime/GfxBackends/vulkan/Tests/Device/PrimaryOnlyDevice.h"
#include "Runtime/GfxBackends/vulkan/Tests/Device/VulkanDeviceTestSupport.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramTypes.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/ShaderPrograms/Programs/SmolV.h"
#include "Runtime/ShaderPrograms/Programs/SpirvPatches.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/Vulkan/VulkanTestEnvironment.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kSize = 64;

struct Vertex
{
    float position[3];
    uint8_t color[4];
};
static_assert(sizeof(Vertex) == 16);

// A program blob ({flags, five offset/size pairs}, SMOL-V stages) of a vertex and a fragment
// fixture module.
std::vector<uint8_t> VertexFragmentBlob(const char* vertex, const char* fragment)
{
    std::vector<uint8_t> blob(kProgramBlobHeaderBytes, 0);
    const char* stages[2] = {vertex, fragment};
    for (size_t stage = 0; stage < 2; ++stage)
    {
        const std::string code = test::FixtureModuleBytes(stages[stage]);
        dynamic_array<uint8_t> packed(kMemTempAlloc);
        EXPECT_TRUE(SmolEncode(code.data(), code.size(), packed, kSmolEncodeStripDebugInfo)) << stages[stage];
        const uint32_t offset = uint32_t(blob.size());
        const uint32_t size = uint32_t(packed.size());
        std::memcpy(blob.data() + 4 + 8 * stage, &offset, 4);
        std::memcpy(blob.data() + 8 + 8 * stage, &size, 4);
        blob.insert(blob.end(), packed.begin(), packed.end());
    }
    return blob;
}

// Pixel (x, y) is covered by the axis-aligned clip rectangle when its centre lies inside.
bool Covered(int x, int y, float left, float right, float top, float bottom)
{
    const float cx = (float(x) + 0.5f) / kSize * 2.0f - 1.0f;
    const float cy = (float(y) + 0.5f) / kSize * 2.0f - 1.0f;
    return cx > left && cx < right && cy > top && cy < bottom;
}

class VulkanDevicePipelineTest : public test::RecordingTest
{
protected:
    void SetUp() override
    {
        test::RecordingTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Gfx = m_PrimaryOnly ? test::CreatePrimaryOnlyVulkanGfxDevice()
                              : static_cast<VulkanGfxDevice*>(CreateGfxDevice(GfxDeviceRenderer::Vulkan));
        ASSERT_NE(m_Gfx, nullptr);
        ASSERT_EQ(m_Gfx->UsesSecondaryCommandBuffers(), !m_PrimaryOnly);
        // Programs are made by the back-end device.
        m_SavedBackend = BackendGfxDevice();
        SetBackendGfxDevice(m_Gfx);
        m_Target = m_Gfx->CreateRenderColorSurface(0, kSize, kSize, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0));
        ASSERT_NE(m_Target, nullptr);
    }
    void TearDown() override
    {
        DestroyGfx();
        SetBackendGfxDevice(m_SavedBackend);
        test::RecordingTest::TearDown();
    }
    void DestroyGfx()
    {
        if (m_Gfx == nullptr)
            return;
        m_Gfx->FinishRendering();
        m_Gfx->GetStateRecord().SetProgram(nullptr, nullptr, nullptr, 0, m_Gfx->GetFrameFenceValue(), nullptr);
        if (m_VertexBuffer != nullptr)
            MORIX_DELETE(m_VertexBuffer, kMemGfxDevice);
        m_VertexBuffer = nullptr;
        for (RenderSurfaceHandle surface : {m_Target, m_RandomWrite})
            if (surface != nullptr)
                m_Gfx->DestroyRenderSurface(surface);
        m_Target = m_RandomWrite = nullptr;
        if (m_RandomWriteId != 0)
            m_Gfx->DeleteTexture(m_RandomWriteId);
        m_Pipelines.Destroy(m_Device);
        if (m_Program != nullptr)
            m_Gfx->DestroyGpuProgram(m_Program);
        m_Program = nullptr;
        MORIX_DELETE(static_cast<GfxDevice*>(m_Gfx), kMemGfxDevice);
        m_Gfx = nullptr;
    }

    // A program of pipeline.vert (position, colour) and the fragment module, made through the
    // device layer; uavs: its random-write parameters.
    GpuProgramVK* MakeProgram(const char* fragment, const std::vector<UAVParameterInfo>& uavs = {})
    {
        GpuProgramCreateInfo createInfo;
        createInfo.channelMap[0] = 0;
        createInfo.channelMap[1] = 1;
        for (const UAVParameterInfo& uav : uavs)
            createInfo.embeddedLayout.uavs.push_back(uav);
        const std::vector<uint8_t> blob = VertexFragmentBlob("pipeline.vert.spv", fragment);
        m_Program = m_Gfx->CreateGpuProgram(kGpuProgramTypeSPIRV, blob.data(), blob.size(), createInfo);
        EXPECT_NE(m_Program, nullptr);
        GpuProgramVK* program = static_cast<GpuProgramVK*>(m_Program);
        EXPECT_TRUE(program == nullptr || !program->IsInvalid());
        // A program without a pipeline map of its own draws through the fixture's.
        if (program != nullptr && program->GetPipelineProgram().pipelines == nullptr)
            program->GetPipelineProgram().pipelines = &m_Pipelines;
        return program;
    }

    // The clip rectangle as a strip drawn with DrawBuffers on a black target, with the program.
    void DrawRectangle(GpuProgramVK& program, float left, float right, float top, float bottom, const uint8_t (&color)[4])
    {
        // The strip of an earlier draw goes once the GPU is past it.
        if (m_VertexBuffer != nullptr)
        {
            m_Gfx->FinishRendering();
            MORIX_DELETE(m_VertexBuffer, kMemGfxDevice);
            m_VertexBuffer = nullptr;
        }
        test::UseSquareTarget(*m_Gfx, m_Target, kSize);
        m_Gfx->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);

        const Vertex strip[4] = {
            {{left, top, 0.0f}, {color[0], color[1], color[2], color[3]}},
            {{right, top, 0.0f}, {color[0], color[1], color[2], color[3]}},
            {{left, bottom, 0.0f}, {color[0], color[1], color[2], color[3]}},
            {{right, bottom, 0.0f}, {color[0], color[1], color[2], color[3]}},
        };
        GfxBufferDesc desc;
        desc.size = sizeof(strip);
        desc.target = kGraphicsBufferVertex;
        desc.usage = 1;
        desc.stride = sizeof(Vertex);
        GraphicsBufferServices services;
        services.bufferManager = &m_Gfx->GetBuffers();
        services.computeBuffers = &m_Gfx->GetImages();
        m_VertexBuffer = MORIX_NEW(GraphicsBuffer, kMemGfxDevice, services, desc, -1, strip, m_Gfx->GetCurrentCommandBuffer(),
                                   &m_Gfx->GetUniformRing(), m_Gfx->GetFrameFenceValue());

        m_Gfx->GetStateRecord().SetProgram(&program.GetPipelineProgram(), &program.GetParameters(), nullptr, 0, m_Gfx->GetFrameFenceValue(),
                                           nullptr);
        ChannelLayout layout;
        layout[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        layout[1] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
        VertexDeclarationKey key;
        std::memcpy(key.words, &layout, sizeof(key.words));
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangleStrip;
        range.vertexCount = 4;
        GfxBuffer* streams[1] = {m_VertexBuffer};
        const int strides[1] = {int(sizeof(Vertex))};
        m_Gfx->GetFrameStats() = GfxDeviceStats();
        m_Gfx->DrawBuffers(nullptr, streams, strides, 1, &range, 1, m_Gfx->GetVertexDeclaration(key), 1);
    }

    // The image's texels as RGBA bytes, once the frame's work has finished.
    std::vector<uint32_t> ReadTexels(VKImage& image)
    {
        const size_t size = size_t(kSize) * kSize * 4;
        HostBuffer readback = MakeBuffer(size);
        m_Gfx->EnsureOutsideRenderPass();
        {
            VKCommandBuffer& recorder = *m_Gfx->GetCurrentCommandBuffer();
            ScopedImageLayout layout(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            VkBufferImageCopy region = {};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {uint32_t(kSize), uint32_t(kSize), 1};
            recorder.CopyImageToBuffer(image.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer, 1, &region);
        }
        m_Gfx->FinishRendering();
        std::vector<uint8_t> bytes(size);
        std::memcpy(bytes.data(), readback.memory.mapped, size);
        const bool bgra = image.GetViewFormat() == VK_FORMAT_B8G8R8A8_UNORM || image.GetViewFormat() == VK_FORMAT_B8G8R8A8_SRGB;
        std::vector<uint32_t> texels(size_t(kSize) * kSize);
        for (size_t i = 0; i < texels.size(); ++i)
        {
            uint8_t* p = bytes.data() + i * 4;
            if (bgra)
                std::swap(p[0], p[2]);
            std::memcpy(&texels[i], p, 4);
        }
        return texels;
    }

    // Set by a fixture before SetUp: the device records without secondary command buffers.
    bool m_PrimaryOnly = false;
    VulkanGfxDevice* m_Gfx = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
    test::TestTextureIdMap m_IdMap;
    RenderSurfaceHandle m_Target = nullptr;
    RenderSurfaceHandle m_RandomWrite = nullptr;
    TextureID m_RandomWriteId = 0;
    GpuProgram* m_Program = nullptr;
    PipelineMap m_Pipelines;
    GraphicsBuffer* m_VertexBuffer = nullptr;
};

// The pipeline cache each graphics pipeline creation is given.
struct PipelineCacheCapture
{
    static inline PFN_vkCreateGraphicsPipelines real = nullptr;
    static inline std::vector<VkPipelineCache> caches;
    static VkResult VKAPI_CALL Create(VkDevice device, VkPipelineCache pipelineCache, uint32_t count,
                                      const VkGraphicsPipelineCreateInfo* infos, const VkAllocationCallbacks* allocator,
                                      VkPipeline* pipelines)
    {
        caches.push_back(pipelineCache);
        return real(device, pipelineCache, count, infos, allocator, pipelines);
    }
};

// The device's pipeline cache, loaded from the temporary cache folder, is the one its draws make
// pipelines through; at teardown lavapipe, whose cache holds nothing but its header, has nothing
// to save and the cache file stays as it was (absent, on a machine that never ran another driver).
TEST_F(VulkanDevicePipelineTest, DrawsMakePipelinesThroughTheDevicesCacheAndLavapipeSavesNothing)
{
    PipelineCacheVK* cache = m_Gfx->GetPipelineCache();
    ASSERT_NE(cache, nullptr);
    ASSERT_NE(cache->GetHandle(), VkPipelineCache(VK_NULL_HANDLE));
    EXPECT_EQ(GetPublishedPipelineCache(), cache->GetHandle());
    const std::string folder = GetTemporaryCachePath().c_str();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/vulkan_pso_cache.bin";
    EXPECT_EQ(std::string(cache->GetPath().c_str()), path);
    auto readFile = [&path] {
        std::ifstream file(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    const std::vector<uint8_t> before = readFile();

    PipelineCacheCapture::caches.clear();
    test::VulkanEntryPointOverride<PFN_vkCreateGraphicsPipelines> capture(g_Vulkan.vkCreateGraphicsPipelines,
                                                                          &PipelineCacheCapture::Create);
    PipelineCacheCapture::real = capture.Original();
    GpuProgramVK* program = MakeProgram("pipeline.frag.spv");
    ASSERT_NE(program, nullptr);
    const uint8_t red[4] = {255, 0, 0, 255};
    DrawRectangle(*program, -1.0f, 1.0f, -1.0f, 1.0f, red);
    EXPECT_EQ(m_Gfx->GetFrameStats().drawCalls, 1);
    ASSERT_EQ(PipelineCacheCapture::caches.size(), 1u);
    EXPECT_EQ(PipelineCacheCapture::caches[0], cache->GetHandle());

    size_t size = 0;
    g_Vulkan.vkGetPipelineCacheData(m_Device, cache->GetHandle(), &size, nullptr);
    if (size > 32)
        GTEST_SKIP() << "this driver keeps " << size << " bytes of pipeline cache data";
    test::ConsoleCapture console(true);
    DestroyGfx();
    EXPECT_NE(
        console.Text().find("Vulkan PSO: No pipeline cache data available, skipping save to disk size[" + std::to_string(size) + "]\n"),
        std::string::npos)
        << console.Text();
    EXPECT_EQ(GetPublishedPipelineCache(), VkPipelineCache(VK_NULL_HANDLE));
    EXPECT_EQ(readFile(), before);
}

// A random-write texture set through the device's row is bound at the draw by the binding word
// the program gives its random-write slot: the fragment stage's stores land in the texture's
// covered texels and leave the rest as the surface was cleared (zero); the texture's move into
// the general layout raises no validation error.
TEST_F(VulkanDevicePipelineTest, ARandomWriteTextureIsBoundByTheProgramsSlotWordAndWrittenByTheDraw)
{
    constexpr int kSlot = 3;
    m_RandomWriteId = 9191;
    m_RandomWrite = m_Gfx->CreateRenderColorSurface(m_RandomWriteId, kSize, kSize, 1, 1, kTexDim2D, 0, kSurfaceRandomWrite);
    ASSERT_NE(m_RandomWrite, nullptr);
    const uint32_t word = MakeBindingWord(0, 0, kBindingStageFragment);
    GpuProgramVK* program = MakeProgram("randomwrite.frag.spv", {{FastPropertyName("randomWriteTarget").GetId(), int32_t(word), kSlot}});
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->GetPipelineProgram().randomWriteWords, nullptr);
    EXPECT_EQ(program->GetPipelineProgram().randomWriteWords[kSlot], word);

    m_Gfx->SetRandomWriteTargetTexture(kSlot, m_RandomWriteId + 1); // no such texture: nothing stored
    EXPECT_FALSE(m_Gfx->HasRandomWriteTargets());
    m_Gfx->SetRandomWriteTargetTexture(kSlot, m_RandomWriteId);
    EXPECT_TRUE(m_Gfx->HasRandomWriteTargets());

    const uint8_t colour[4] = {40, 80, 120, 255};
    DrawRectangle(*program, -0.5f, 0.25f, -0.5f, 0.5f, colour);
    EXPECT_EQ(m_Gfx->GetFrameStats().drawCalls, 1);
    VKTexture* texture = m_Gfx->GetImages().FindTexture(m_RandomWriteId);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->GetImage(), nullptr);
    const std::vector<uint32_t> texels = ReadTexels(*texture->GetImage());
    uint32_t packed = 0;
    std::memcpy(&packed, colour, 4);
    int mismatches = 0;
    size_t written = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const bool covered = Covered(x, y, -0.5f, 0.25f, -0.5f, 0.5f);
            written += covered ? 1 : 0;
            const uint32_t expected = covered ? packed : 0u;
            const uint32_t texel = texels[size_t(y) * kSize + x];
            if (texel != expected && ++mismatches <= 8)
                ADD_FAILURE() << "random-write texel (" << x << ", " << y << ") is " << std::hex << texel << ", expected " << expected;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(written, size_t(24 * 32));

    m_Gfx->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Gfx->HasRandomWriteTargets());
}

// The device recording straight into its primary command buffer.
class VulkanDevicePrimaryOnlyPipelineTest : public VulkanDevicePipelineTest
{
protected:
    void SetUp() override
    {
        m_PrimaryOnly = true;
        VulkanDevicePipelineTest::SetUp();
    }
};

// The draw's clear has begun the pass when the random-write texture must move into the general
// layout: a primary cannot take that barrier inside the pass, so the pass ends before it and
// begins again, loading the clear; the stores land as with secondaries and the validation layer
// stays silent.
TEST_F(VulkanDevicePrimaryOnlyPipelineTest, ARandomWriteTextureMovesIntoTheGeneralLayoutOutsideThePass)
{
    constexpr int kSlot = 1;
    m_RandomWriteId = 9393;
    m_RandomWrite = m_Gfx->CreateRenderColorSurface(m_RandomWriteId, kSize, kSize, 1, 1, kTexDim2D, 0, kSurfaceRandomWrite);
    ASSERT_NE(m_RandomWrite, nullptr);
    const uint32_t word = MakeBindingWord(0, 0, kBindingStageFragment);
    GpuProgramVK* program = MakeProgram("randomwrite.frag.spv", {{FastPropertyName("randomWriteTarget").GetId(), int32_t(word), kSlot}});
    ASSERT_NE(program, nullptr);
    m_Gfx->SetRandomWriteTargetTexture(kSlot, m_RandomWriteId);
    VKTexture* texture = m_Gfx->GetImages().FindTexture(m_RandomWriteId);
    ASSERT_TRUE(texture != nullptr && texture->GetImage() != nullptr);
    ASSERT_NE(texture->GetImage()->GetLayout(), VK_IMAGE_LAYOUT_GENERAL);

    const uint8_t colour[4] = {10, 200, 30, 255};
    DrawRectangle(*program, -1.0f, 0.0f, -1.0f, 1.0f, colour);
    EXPECT_EQ(m_Gfx->GetFrameStats().drawCalls, 1);
    EXPECT_EQ(texture->GetImage()->GetLayout(), VK_IMAGE_LAYOUT_GENERAL);
    const std::vector<uint32_t> texels = ReadTexels(*texture->GetImage());
    test::CheckVulkanValidationLog();
    uint32_t packed = 0;
    std::memcpy(&packed, colour, 4);
    int mismatches = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            mismatches += texels[size_t(y) * kSize + x] != (Covered(x, y, -1.0f, 0.0f, -1.0f, 1.0f) ? packed : 0u) ? 1 : 0;
    EXPECT_EQ(mismatches, 0);
    m_Gfx->ClearRandomWriteTargets();
}

// A program whose random-write slot was given no target (none ever, or one cleared since) still
// draws: the slot's descriptor is written with the device's zeroed storage image, so nothing
// the program names is left unwritten and the validation layer stays silent.
TEST_F(VulkanDevicePipelineTest, ARandomWriteSlotWithoutATargetIsWrittenWithTheNeutralImage)
{
    constexpr int kSlot = 2;
    const uint32_t word = MakeBindingWord(0, 0, kBindingStageFragment);
    GpuProgramVK* program = MakeProgram("randomwrite.frag.spv", {{FastPropertyName("randomWriteTarget").GetId(), int32_t(word), kSlot}});
    ASSERT_NE(program, nullptr);
    m_RandomWriteId = 9292;
    m_RandomWrite = m_Gfx->CreateRenderColorSurface(m_RandomWriteId, kSize, kSize, 1, 1, kTexDim2D, 0, kSurfaceRandomWrite);
    ASSERT_NE(m_RandomWrite, nullptr);
    const uint8_t colour[4] = {200, 100, 50, 255};
    for (const bool targetSetBefore : {false, true})
    {
        SCOPED_TRACE(targetSetBefore);
        if (targetSetBefore)
        {
            // A target set for one draw, then cleared: the next draw has none again.
            m_Gfx->SetRandomWriteTargetTexture(kSlot, m_RandomWriteId);
            DrawRectangle(*program, -1.0f, 1.0f, -1.0f, 1.0f, colour);
            m_Gfx->ClearRandomWriteTargets();
        }
        ASSERT_FALSE(m_Gfx->HasRandomWriteTargets());
        DrawRectangle(*program, -0.5f, 0.5f, -0.5f, 0.5f, colour);
        EXPECT_EQ(m_Gfx->GetFrameStats().drawCalls, 1) << "the draw was recorded";
        m_Gfx->FinishRendering();
        test::CheckVulkanValidationLog();
        // What the draw stored through the slot went nowhere the engine reads.
        VKTexture* texture = m_Gfx->GetImages().FindTexture(m_RandomWriteId);
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(texture->GetImage(), nullptr);
        const std::vector<uint32_t> texels = ReadTexels(*texture->GetImage());
        uint32_t packed = 0;
        std::memcpy(&packed, colour, 4);
        const uint32_t expected = targetSetBefore ? packed : 0u;
        int mismatches = 0;
        for (uint32_t texel : texels)
            mismatches += texel != expected ? 1 : 0;
        EXPECT_EQ(mismatches, 0) << "the texture holds only what the draw with the target stored";
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
