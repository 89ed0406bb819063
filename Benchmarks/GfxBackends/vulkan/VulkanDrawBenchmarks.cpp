// Buffer draws through the Vulkan device on lavapipe, each beside the raw form of the same work
// in one run, inside one frame of a 64 x 64 window (xvfb-run; skipped without an X server).
// The draws use the sample's colour program (built-in world and view-projection matrices in its
// vertex constant buffer) on a degenerate triangle, so the GPU does next to nothing; only the
// recording of the draws is timed, not the frame's start, submission and present.
// - Unchanged: 1,000 one-sub-draw DrawBuffers with nothing changed between them, against 1,000
//   vkCmdDraw in the same command buffer after the same first draw.
// - World matrix: 1,000 DrawBuffers each after a new world matrix (written into the uniform ring,
//   the descriptor set bound again at a new dynamic offset), against 1,000 times a memcpy of the
//   matrix into a mapped buffer at the next aligned offset, vkCmdBindDescriptorSets at that offset
//   and vkCmdDraw, on the same pipeline.
// - World matrix, vertex buffers bound again: the same engine loop against the same raw loop
//   with a vkCmdBindVertexBuffers of the draw's buffer before each vkCmdDraw, as the device's
//   DrawBuffers does for every draw; the two pairs together tell the device's own cost from
//   that bind's (a cost of the driver's).
// - Jobs: 8 native graphics jobs of 1,000 draws on 8 workers, against one job of 8,000 draws
//   (timed until every job has finished recording).

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanCapabilities.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ProgramResourceLayout.h"
#include "Runtime/GfxBackends/vulkan/Bindings/VulkanDescriptorSetProvider.h"
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanProgramBindingTarget.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineMap.h"
#include "Runtime/GfxBackends/vulkan/Programs/VulkanGpuPrograms.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramTypes.h"
#include "Tools/SampleGame/SampleGameShaders.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"
#include "Tools/ShaderBlobPacker/SPIRVFamilyPrograms.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Benchmarks/Support/BenchmarkVulkanWindow.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kWindowSize = 64;
constexpr int kDraws = 1000;
constexpr int kJobs = 8;

SDL_Window* DrawBenchmarkWindow()
{
    static SDL_Window* window = benchmarks::CreateX11BenchmarkWindow("draw benchmark", kWindowSize);
    return window;
}

struct ColorVertex
{
    float position[3];
    uint8_t color[4];
};

// The sample's colour program for the Vulkan family; invalid when it does not compile.
const SPIRVProgram* ColorProgram()
{
    static SPIRVProgram program;
    static const bool valid = [] {
        const std::string text = GetSampleShaderProgramText(SampleShader::kClear, GfxDeviceRenderer::OpenGLCore);
        const std::string body = text.substr(GetGLSLPrelude(GfxDeviceRenderer::OpenGLCore, GLSLPreludePrecision{}).size());
        std::string log;
        return CompileSPIRVProgram(body, program, log);
    }();
    return valid ? &program : nullptr;
}

// The program's constant buffers and their members as the shaders layer lays them out (the
// built-in matrices take their per-draw slots).
void FillParameters(const SPIRVProgramReflection& reflection, GpuProgramParameters& parameters)
{
    for (const SPIRVConstantBufferDesc& source : reflection.constantBuffers)
    {
        ConstantBufferInfo& buffer = parameters.constantBuffers.emplace_back();
        buffer.name = FastPropertyName(source.name.c_str()).GetId();
        buffer.size = int32_t(source.size);
        buffer.bindPoint = int32_t(source.bindingWord);
    }
    for (size_t b = 0; b < reflection.constantBuffers.size(); ++b)
        for (const SPIRVMemberDesc& member : reflection.constantBuffers[b].members)
        {
            if (member.isMatrix)
                parameters.AddMatrixParam(member.name.c_str(), int32_t(member.offset), int32_t(member.arraySize), int32_t(member.type),
                                          uint8_t(member.rowCount), uint8_t(member.columnCount), int32_t(b), -1, nullptr);
            else
                parameters.AddVectorParam(member.name.c_str(), int32_t(member.offset), int32_t(member.arraySize), int32_t(member.type),
                                          uint8_t(member.columnCount), int32_t(b), -1, nullptr);
        }
    parameters.Finalize();
}

// The device in a window's frame with the program, a vertex buffer and its declaration.
class DrawScene
{
public:
    explicit DrawScene(GfxThreadingMode mode) : m_SavedMode(GetGfxThreadingMode())
    {
        SetGfxThreadingMode(mode);
        const SPIRVProgram* compiled = ColorProgram();
        SDL_Window* window = DrawBenchmarkWindow();
        if (benchmarks::LavapipeBenchmarkContext() == nullptr || window == nullptr || compiled == nullptr)
            return;
        m_Device = static_cast<VulkanGfxDevice*>(CreateVulkanGfxDevice(GetGfxDeviceCreationParams(GfxDeviceRenderer::Vulkan)));
        if (m_Device == nullptr)
            return;
        m_Device->ResizeSwapChain(window, kWindowSize, kWindowSize, kWindowSize, kWindowSize, 60, false, 0);
        RectInt viewport;
        viewport.width = viewport.height = kWindowSize;
        m_Device->SetViewport(viewport);

        FillParameters(compiled->reflection, m_Parameters);
        GpuProgramCreateInfo createInfo;
        createInfo.embeddedLayout = m_Parameters;
        // Position and colour at the locations the vertex stage reads them.
        for (int channel = 0; channel < 8; ++channel)
            createInfo.channelMap[channel] = compiled->reflection.vertexInputs[channel];
        m_Program = m_Device->CreateBackendGpuProgram(kGpuProgramTypeSPIRV, compiled->blob.data(), compiled->blob.size(), createInfo);
        // A program without a pipeline map of its own gets the scene's.
        if (m_Program != nullptr && m_Program->IsSupported())
        {
            PipelineProgram& pipelineProgram = static_cast<GpuProgramVK*>(m_Program)->GetPipelineProgram();
            if (pipelineProgram.pipelines == nullptr)
                pipelineProgram.pipelines = &m_Pipelines;
        }

        // A triangle of no area: the GPU rasterises nothing.
        const ColorVertex vertices[3] = {{{0.0f, 0.0f, 0.5f}, {255, 0, 0, 255}},
                                         {{0.5f, 0.0f, 0.5f}, {255, 0, 0, 255}},
                                         {{1.0f, 0.0f, 0.5f}, {255, 0, 0, 255}}};
        GfxBufferDesc desc;
        desc.size = sizeof(vertices);
        desc.target = 0x01;
        desc.usage = 1;
        desc.stride = sizeof(ColorVertex);
        m_Vertices = m_Device->CreateBuffer(desc, vertices);
        // Position in channel 0, colour in channel 2, as the program reads them.
        ChannelLayout layout;
        layout[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        layout[2] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
        VertexDeclarationKey key;
        std::memcpy(key.words, &layout, sizeof(key.words));
        m_Declaration = m_Device->GetVertexDeclaration(key);
    }
    ~DrawScene()
    {
        if (m_Device != nullptr)
        {
            m_Device->FinishRendering();
            m_Device->SyncAsyncJobs();
            if (m_Vertices != nullptr)
                m_Device->DeleteBuffer(m_Vertices);
            m_Pipelines.Destroy(m_Device->GetContext().device);
            if (m_Program != nullptr)
                m_Device->DestroyGpuProgram(m_Program);
            m_Device->FinishRendering();
            MORIX_DELETE(static_cast<GfxDevice*>(m_Device), kMemGfxDevice);
        }
        SetGfxThreadingMode(m_SavedMode);
    }
    // What the scene lacks, or null.
    const char* Missing() const
    {
        if (ColorProgram() == nullptr)
            return "the colour program did not compile";
        if (const char* reason = benchmarks::VulkanWindowRowSkipReason(benchmarks::LavapipeBenchmarkContext(), DrawBenchmarkWindow()))
            return reason;
        if (m_Device == nullptr)
            return "the Vulkan device could not be made";
        if (m_Program == nullptr || !m_Program->IsSupported())
            return "the colour program could not be made";
        return m_Vertices == nullptr ? "the vertex buffer could not be made" : nullptr;
    }
    VulkanGfxDevice& Device() { return *m_Device; }
    VkBuffer VertexBuffer() const { return static_cast<const GraphicsBuffer*>(m_Vertices)->GetNativeBuffer(); }
    const GpuProgramVK& Program() const { return *static_cast<const GpuProgramVK*>(m_Program); }

    // The program on a device (the main one or a job's), as its shader binding gives it.
    void BindProgram(VulkanJobGfxDevice& device) const
    {
        VulkanProgramBindingTarget target(device);
        device.GetStateRecord().SetProgram(&Program().GetPipelineProgram(), &m_Parameters, nullptr, 0, device.GetFrameFenceValue(),
                                           static_cast<ProgramBindingTarget*>(&target));
    }
    void Draw(VulkanJobGfxDevice& device) const
    {
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        GfxBuffer* streams[1] = {m_Vertices};
        const int strides[1] = {int(sizeof(ColorVertex))};
        device.DrawBuffers(nullptr, streams, strides, 1, &range, 1, m_Declaration, 1);
    }
    // A frame begun, the back buffer cleared, the program bound and one draw recorded (the
    // pipeline and the sets bound); false when that draw was dropped.
    bool BeginFrameWithFirstDraw()
    {
        m_Device->BeginFrame();
        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
        BindProgram(*m_Device);
        const int32_t before = m_Device->GetFrameStats().drawCalls;
        Draw(*m_Device);
        return m_Device->GetFrameStats().drawCalls > before;
    }
    void EndFrame()
    {
        m_Device->EndFrame();
        m_Device->PresentFrame(0);
    }

private:
    GfxThreadingMode m_SavedMode;
    VulkanGfxDevice* m_Device = nullptr;
    GpuProgram* m_Program = nullptr;
    PipelineMap m_Pipelines;
    GpuProgramParameters m_Parameters;
    GfxBuffer* m_Vertices = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
};

bool SkipWithoutScene(benchmark::State& state, const DrawScene& scene)
{
    const char* missing = scene.Missing();
    if (missing == nullptr)
        return false;
    state.SkipWithError(missing);
    return true;
}

// Runs one frame per iteration; only loop(device) is timed.
template<class Loop>
void RunFrames(benchmark::State& state, DrawScene& scene, Loop&& loop)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        const bool drawn = scene.BeginFrameWithFirstDraw();
        state.ResumeTiming();
        if (!drawn)
        {
            state.SkipWithError("the first draw was dropped");
            break;
        }
        loop(scene.Device());
        state.PauseTiming();
        scene.EndFrame();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

void BM_VulkanUnchangedDrawMorix(benchmark::State& state)
{
    DrawScene scene(kGfxThreadingModeDirect);
    if (SkipWithoutScene(state, scene))
        return;
    RunFrames(state, scene, [&](VulkanGfxDevice& device) {
        for (int i = 0; i < kDraws; ++i)
            scene.Draw(device);
    });
}

void BM_VulkanUnchangedDrawPeer(benchmark::State& state)
{
    DrawScene scene(kGfxThreadingModeDirect);
    if (SkipWithoutScene(state, scene))
        return;
    RunFrames(state, scene, [&](VulkanGfxDevice& device) {
        const VkCommandBuffer commandBuffer = device.GetCurrentCommandBuffer()->GetCommandBuffer();
        for (int i = 0; i < kDraws; ++i)
            g_Vulkan.vkCmdDraw(commandBuffer, 3, 1, 0, 0);
    });
}

void BM_VulkanWorldMatrixDrawMorix(benchmark::State& state)
{
    DrawScene scene(kGfxThreadingModeDirect);
    if (SkipWithoutScene(state, scene))
        return;
    RunFrames(state, scene, [&](VulkanGfxDevice& device) {
        Matrix4x4f world = Matrix4x4f::Identity();
        for (int i = 0; i < kDraws; ++i)
        {
            world[12] = float(i) * 1e-4f;
            device.SetWorldMatrix(world);
            scene.Draw(device);
        }
    });
}

uint32_t HostVisibleMemoryType(const VKContext& context, uint32_t bits)
{
    VkPhysicalDeviceMemoryProperties properties = {};
    g_Vulkan.vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &properties);
    const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    for (uint32_t i = 0; i < properties.memoryTypeCount; ++i)
        if ((bits & (1u << i)) != 0 && (properties.memoryTypes[i].propertyFlags & wanted) == wanted)
            return i;
    return 0;
}

// bindVertices: the draw's vertex buffer bound again before each draw.
void RunWorldMatrixDrawPeer(benchmark::State& state, bool bindVertices)
{
    DrawScene scene(kGfxThreadingModeDirect);
    if (SkipWithoutScene(state, scene))
        return;
    VKContext& context = scene.Device().GetContext();
    const VkDevice device = context.device;
    const ProgramResourceLayout& layout = scene.Program().GetResourceLayout();
    if (layout.setCount == 0 || layout.providers[0] == nullptr)
    {
        state.SkipWithError("the program has no descriptor set");
        return;
    }
    // The program's set 0 made by hand: every dynamic uniform buffer of it on one mapped buffer.
    const uint32_t alignment = uint32_t(GetVulkanPhysicalDeviceProperties().limits.minUniformBufferOffsetAlignment);
    const uint32_t range = 256;
    const uint32_t stride = (range + alignment - 1) / alignment * alignment;
    VkBufferCreateInfo bufferInfo = {};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = VkDeviceSize(stride) * (kDraws + 1);
    bufferInfo.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    g_Vulkan.vkCreateBuffer(device, &bufferInfo, nullptr, &buffer);
    VkMemoryRequirements needs = {};
    g_Vulkan.vkGetBufferMemoryRequirements(device, buffer, &needs);
    VkMemoryAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = needs.size;
    allocate.memoryTypeIndex = HostVisibleMemoryType(context, needs.memoryTypeBits);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    g_Vulkan.vkAllocateMemory(device, &allocate, nullptr, &memory);
    g_Vulkan.vkBindBufferMemory(device, buffer, memory, 0);
    uint8_t* mapped = nullptr;
    g_Vulkan.vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, reinterpret_cast<void**>(&mapped));
    std::memset(mapped, 0, size_t(bufferInfo.size));

    std::vector<VkDescriptorPoolSize> sizes;
    std::vector<VkWriteDescriptorSet> writes;
    uint32_t dynamicCount = 0;
    const VkDescriptorBufferInfo descriptor = {buffer, 0, range};
    for (uint32_t binding = 0; binding < kMaxBindingsPerSet && binding <= layout.highestBinding[0]; ++binding)
    {
        const int32_t type = layout.types[0][binding];
        if (type == kNoDescriptorType)
            continue;
        sizes.push_back({VkDescriptorType(type), 1});
        if (type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC || type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
        {
            VkWriteDescriptorSet write = {};
            write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            write.dstBinding = binding;
            write.descriptorCount = 1;
            write.descriptorType = VkDescriptorType(type);
            write.pBufferInfo = &descriptor;
            writes.push_back(write);
            dynamicCount += type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC ? 1 : 0;
        }
    }
    VkDescriptorPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = uint32_t(sizes.size());
    poolInfo.pPoolSizes = sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    g_Vulkan.vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool);
    const VkDescriptorSetLayout setLayout = layout.providers[0]->GetLayout();
    VkDescriptorSetAllocateInfo setInfo = {};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    setInfo.descriptorPool = pool;
    setInfo.descriptorSetCount = 1;
    setInfo.pSetLayouts = &setLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    g_Vulkan.vkAllocateDescriptorSets(device, &setInfo, &set);
    for (VkWriteDescriptorSet& write : writes)
        write.dstSet = set;
    g_Vulkan.vkUpdateDescriptorSets(device, uint32_t(writes.size()), writes.data(), 0, nullptr);

    const VkPipelineLayout pipelineLayout = layout.pipelineLayout;
    const VkBuffer vertices = scene.VertexBuffer();
    const VkDeviceSize verticesOffset = 0;
    RunFrames(state, scene, [&](VulkanGfxDevice& gfx) {
        const VkCommandBuffer commandBuffer = gfx.GetCurrentCommandBuffer()->GetCommandBuffer();
        Matrix4x4f world = Matrix4x4f::Identity();
        uint32_t offsets[8] = {};
        for (int i = 0; i < kDraws; ++i)
        {
            world[12] = float(i) * 1e-4f;
            const uint32_t offset = uint32_t(i) * stride;
            std::memcpy(mapped + offset, world.GetPtr(), sizeof(Matrix4x4f));
            for (uint32_t k = 0; k < dynamicCount && k < 8; ++k)
                offsets[k] = offset;
            g_Vulkan.vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 0, 1, &set, dynamicCount, offsets);
            if (bindVertices)
                g_Vulkan.vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertices, &verticesOffset);
            g_Vulkan.vkCmdDraw(commandBuffer, 3, 1, 0, 0);
        }
    });
    scene.Device().FinishRendering();
    g_Vulkan.vkDestroyDescriptorPool(device, pool, nullptr);
    g_Vulkan.vkDestroyBuffer(device, buffer, nullptr);
    g_Vulkan.vkFreeMemory(device, memory, nullptr);
}

void BM_VulkanWorldMatrixDrawPeer(benchmark::State& state) { RunWorldMatrixDrawPeer(state, false); }
void BM_VulkanWorldMatrixDrawRebindingPeer(benchmark::State& state) { RunWorldMatrixDrawPeer(state, true); }

// A job's share: the program bound on its own device, then its draws.
struct DrawJobContext final : GraphicsJobContext
{
    int draws = 0;
};

void DrawJob(GraphicsJobContext* base, void* data)
{
    const DrawScene& scene = *static_cast<const DrawScene*>(data);
    VulkanJobGfxDevice* device = GetThreadVulkanDevice();
    if (device == nullptr)
        return;
    scene.BindProgram(*device);
    for (int i = 0; i < static_cast<DrawJobContext*>(base)->draws; ++i)
        scene.Draw(*device);
}

void RunJobs(benchmark::State& state, int jobs, int drawsPerJob)
{
    test::ScopedJobWorkers workers(kJobs);
    DrawScene scene(kGfxThreadingModeNativeJobs);
    if (SkipWithoutScene(state, scene))
        return;
    std::vector<DrawJobContext> contexts(static_cast<size_t>(jobs));
    std::vector<GraphicsJobContext*> list;
    for (DrawJobContext& context : contexts)
    {
        context.draws = drawsPerJob;
        list.push_back(&context);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        const bool drawn = scene.BeginFrameWithFirstDraw();
        state.ResumeTiming();
        if (!drawn)
        {
            state.SkipWithError("the first draw was dropped");
            break;
        }
        scene.Device().ExecuteGraphicsJobs(jobs, &DrawJob, list.data(), &scene, JobGroupHandle{});
        scene.Device().SyncAsyncJobs();
        state.PauseTiming();
        scene.EndFrame();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * jobs * drawsPerJob);
}

void BM_VulkanDrawJobsMorix(benchmark::State& state) { RunJobs(state, kJobs, kDraws); }
void BM_VulkanDrawJobsPeer(benchmark::State& state) { RunJobs(state, 1, kJobs * kDraws); }
} // namespace

BENCHMARK(BM_VulkanUnchangedDrawMorix)->Name("VulkanUnchangedDraw1000/Morix")->UseRealTime();
BENCHMARK(BM_VulkanUnchangedDrawPeer)->Name("VulkanUnchangedDraw1000/Peer")->UseRealTime();
BENCHMARK(BM_VulkanWorldMatrixDrawMorix)->Name("VulkanWorldMatrixDraw1000/Morix")->UseRealTime();
BENCHMARK(BM_VulkanWorldMatrixDrawPeer)->Name("VulkanWorldMatrixDraw1000/Peer")->UseRealTime();
BENCHMARK(BM_VulkanWorldMatrixDrawMorix)->Name("VulkanWorldMatrixDrawRebindingVertices1000/Morix")->UseRealTime();
BENCHMARK(BM_VulkanWorldMatrixDrawRebindingPeer)->Name("VulkanWorldMatrixDrawRebindingVertices1000/Peer")->UseRealTime();
BENCHMARK(BM_VulkanDrawJobsMorix)->Name("VulkanDrawJobs8x1000/Morix")->UseRealTime();
BENCHMARK(BM_VulkanDrawJobsPeer)->Name("VulkanDrawJobs8x1000/Peer")->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL
