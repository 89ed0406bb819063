#include "Runtime/GfxBackends/vulkan/Device/VulkanGraphicsJobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Images/ImageTransfers.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Tests/Device/VulkanDeviceTestSupport.h"
#include "Runtime/GfxBackends/vulkan/Tests/Pipelines/PipelineTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// What a job saw of the device it ran on.
struct ProbeJobContext final : GraphicsJobContext
{
    void Finish() override { finished = true; }

    // The quadrant the job clears and its colour (RGBA8 word); 0 clears nothing.
    uint32_t color = 0;
    int x = 0, y = 0, size = 0;
    bool createBuffer = false;

    GfxDevice* device = nullptr;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    bool jobDevice = false;
    bool insideFrame = false;
    bool insidePass = false;
    bool bufferWasNull = false;
    bool invertProjection = false;
    bool invertCulling = false;
    Matrix4x4f projection;
    std::thread::id thread;
    bool finished = false;
};

void ProbeJob(GraphicsJobContext* base, void*)
{
    ProbeJobContext& context = *static_cast<ProbeJobContext*>(base);
    VulkanJobGfxDevice* device = GetThreadVulkanDevice();
    context.device = device;
    context.thread = std::this_thread::get_id();
    if (device == nullptr)
        return;
    context.jobDevice = device->IsJobDevice() && device == base->device;
    context.insideFrame = device->IsInsideFrame();
    context.insidePass = device->GetRecordingState() == CommandBufferState::InsideRenderPass;
    context.invertProjection = device->GetInvertProjectionMatrix();
    context.invertCulling = device->GetInvertCulling();
    context.projection = device->GetBuiltinParamValues().GetMatrix(kShaderMatProj);
    VKCommandBuffer* commandBuffer = device->GetCurrentCommandBuffer();
    if (commandBuffer != nullptr)
        context.commandBuffer = commandBuffer->GetCommandBuffer();
    if (context.createBuffer)
    {
        GfxBufferDesc desc;
        desc.size = 64;
        desc.target = 0x01;
        context.bufferWasNull = device->CreateBuffer(desc, nullptr) == nullptr;
    }
    if (context.color != 0 && context.commandBuffer != VK_NULL_HANDLE && context.insidePass)
    {
        VkClearAttachment clear = {};
        clear.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        clear.colorAttachment = 0;
        for (int c = 0; c < 4; ++c)
            clear.clearValue.color.float32[c] = float((context.color >> (8 * c)) & 0xFF) / 255.0f;
        VkClearRect rect = {};
        rect.rect.offset = {context.x, context.y};
        rect.rect.extent = {uint32_t(context.size), uint32_t(context.size)};
        rect.layerCount = 1;
        g_Vulkan.vkCmdClearAttachments(context.commandBuffer, 1, &clear, 1, &rect);
    }
}

// The secondaries the executor ran inside passes, in order.
struct ExecutedLog
{
    static inline std::mutex mutex;
    static inline std::vector<VkCommandBuffer> executed;
    static inline PFN_vkCmdExecuteCommands original = nullptr;
    ExecutedLog()
        : m_Execute(g_Vulkan.vkCmdExecuteCommands, [](VkCommandBuffer primary, uint32_t count, const VkCommandBuffer* buffers) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                executed.insert(executed.end(), buffers, buffers + count);
            }
            original(primary, count, buffers);
        })
    {
        executed.clear();
        original = m_Execute.Original();
    }
    test::VulkanEntryPointOverride<PFN_vkCmdExecuteCommands> m_Execute;
};

class VulkanGraphicsJobsTest : public test::VulkanTest
{
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Mode = GetGfxThreadingMode();
        SetGfxThreadingMode(kGfxThreadingModeNativeJobs);
        m_Workers.emplace(4);
        m_Device = static_cast<VulkanGfxDevice*>(CreateGfxDevice(GfxDeviceRenderer::Vulkan));
        ASSERT_NE(m_Device, nullptr);
        m_Target = m_Device->CreateRenderColorSurface(0, kSize, kSize, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0));
        ASSERT_NE(m_Target, nullptr);
        test::UseSquareTarget(*m_Device, m_Target, kSize);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            m_Device->FinishRendering();
            m_Device->SyncAsyncJobs();
            if (m_Target != nullptr)
                m_Device->DestroyRenderSurface(m_Target);
            MORIX_DELETE(static_cast<GfxDevice*>(m_Device), kMemGfxDevice);
        }
        m_Workers.reset();
        SetGfxThreadingMode(m_Mode);
    }
    void Run(std::vector<ProbeJobContext*>& contexts)
    {
        std::vector<GraphicsJobContext*> list(contexts.begin(), contexts.end());
        m_Device->ExecuteGraphicsJobs(int(list.size()), &ProbeJob, list.data(), nullptr, JobGroupHandle{});
    }
    // The target's pixels (RGBA8 words), read after all recorded work has run.
    std::vector<uint32_t> ReadTarget() { return ReadSurface(m_Target, kSize); }
    std::vector<uint32_t> ReadSurface(RenderSurfaceHandle surface, int size)
    {
        m_Device->FinishRendering();
        VKContext& context = m_Device->GetContext();
        VKImage* image = static_cast<VKRenderSurface*>(surface)->GetImage(0);
        EXPECT_NE(image, nullptr);
        if (image == nullptr)
            return {};
        BufferManager buffers(context.physicalDevice, context.device, m_Device->GetReleaseQueue());
        VKCommandBuffer recorder(context.device, context.queueFamilyIndex);
        recorder.Reset(1);
        recorder.Begin(VKCommandBufferMode::Primary);
        VulkanBuffer* buffer = ReadbackImageRegion(recorder, *image, buffers, {0, 0, 0}, {uint32_t(size), uint32_t(size), 1});
        VkCommandBuffer handle = recorder.End();
        EXPECT_NE(buffer, nullptr);
        if (buffer == nullptr)
            return {};
        VkSubmitInfo submit = {};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &handle;
        EXPECT_EQ(g_Vulkan.vkQueueSubmit(context.graphicsQueue, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
        g_Vulkan.vkQueueWaitIdle(context.graphicsQueue);
        std::vector<uint32_t> words(size_t(size) * size_t(size));
        std::memcpy(words.data(), buffer->GetMapped(), words.size() * 4);
        buffer->Release();
        m_Device->GetReleaseQueue().DestroyAll();
        return words;
    }
    static constexpr int kSize = 32;
    GfxThreadingMode m_Mode = kGfxThreadingModeDirect;
    std::optional<test::ScopedJobWorkers> m_Workers;
    VulkanGfxDevice* m_Device = nullptr;
    RenderSurfaceHandle m_Target = nullptr;
};

// Three jobs: the work before the batch, the jobs' buffers in job order, then a fifth buffer
// for what the device records afterwards, all inside the one pass; the jobs' clears land on
// top of the device's clear in that order.
TEST_F(VulkanGraphicsJobsTest, ThreeJobsGiveFourExecutedBuffersInOrderThenAFifth)
{
    ExecutedLog log;
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    m_Device->EnsureInsideRenderPass();
    ASSERT_NE(m_Device->GetCurrentCommandBuffer(), nullptr);
    const VkCommandBuffer before = m_Device->GetCurrentCommandBuffer()->GetCommandBuffer();

    // Job 2 overlaps job 1's quadrant: only the order keeps job 1's colour off it.
    ProbeJobContext jobs[3];
    jobs[0].color = 0xFF0000FFu, jobs[0].x = 0, jobs[0].y = 0, jobs[0].size = 16;
    jobs[1].color = 0xFF00FF00u, jobs[1].x = 16, jobs[1].y = 0, jobs[1].size = 16;
    jobs[2].color = 0xFF00FFFFu, jobs[2].x = 8, jobs[2].y = 8, jobs[2].size = 16;
    std::vector<ProbeJobContext*> contexts = {&jobs[0], &jobs[1], &jobs[2]};
    Run(contexts);

    ASSERT_NE(m_Device->GetCurrentCommandBuffer(), nullptr);
    EXPECT_EQ(m_Device->GetRecordingState(), CommandBufferState::InsideRenderPass) << "recording goes on inside the pass";
    const VkCommandBuffer after = m_Device->GetCurrentCommandBuffer()->GetCommandBuffer();
    // A clear of the device's own after the batch, in its fifth buffer.
    RectInt corner;
    corner.x = 24, corner.y = 24, corner.width = 8, corner.height = 8;
    m_Device->SetViewport(corner);
    m_Device->Clear(kGfxClearColor, ColorRGBA(1, 1, 1, 1), 1.0f, 0);

    const std::vector<uint32_t> pixels = ReadTarget();
    m_Device->SyncAsyncJobs();
    std::vector<VkCommandBuffer> expected = {before};
    for (const ProbeJobContext& job : jobs)
    {
        EXPECT_TRUE(job.jobDevice) << "each job runs on a job device of its own";
        EXPECT_TRUE(job.insideFrame);
        EXPECT_TRUE(job.insidePass);
        EXPECT_TRUE(job.finished);
        EXPECT_NE(job.device, static_cast<GfxDevice*>(m_Device));
        EXPECT_EQ(job.referenceCount.load(), 1) << "the batch gives back the reference it took";
        EXPECT_EQ(job.GraphicsJobContext::device, nullptr);
        expected.push_back(job.commandBuffer);
    }
    expected.push_back(after);
    {
        std::lock_guard<std::mutex> lock(ExecutedLog::mutex);
        // Work outside the pass (the target's creation, the end of the frame) runs around it.
        const auto& executed = ExecutedLog::executed;
        EXPECT_NE(std::search(executed.begin(), executed.end(), expected.begin(), expected.end()), executed.end())
            << "the five buffers run one after another in the pass";
        EXPECT_EQ(std::count(executed.begin(), executed.end(), before), 1);
    }
    ASSERT_EQ(pixels.size(), size_t(kSize) * kSize);
    auto at = [&](int x, int y) { return pixels[size_t(y) * kSize + size_t(x)]; };
    EXPECT_EQ(at(2, 2), 0xFF0000FFu) << "job 1";
    EXPECT_EQ(at(20, 2), 0xFF00FF00u) << "job 2";
    EXPECT_EQ(at(12, 12), 0xFF00FFFFu) << "job 3 over job 1";
    EXPECT_EQ(at(20, 12), 0xFF00FFFFu) << "job 3 over job 2";
    EXPECT_EQ(at(2, 28), 0xFFFF0000u) << "the device's clear before the batch";
    EXPECT_EQ(at(28, 28), 0xFFFFFFFFu) << "the device's clear after the batch";
    EXPECT_EQ(m_Device->GetJobSemaphoreCount(), 1u);
}

// A quit right after a batch, the pass still open with the jobs' buffers in it: the teardown
// waits for the jobs, ends the pass and submits without a word from the validation layer.
TEST_F(VulkanGraphicsJobsTest, TheDeviceDestroyedRightAfterABatchInsideThePassEndsItFirst)
{
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    m_Device->EnsureInsideRenderPass();
    ProbeJobContext jobs[2];
    jobs[0].color = 0xFF0000FFu, jobs[0].x = 0, jobs[0].y = 0, jobs[0].size = 16;
    jobs[1].color = 0xFF00FF00u, jobs[1].x = 16, jobs[1].y = 16, jobs[1].size = 16;
    std::vector<ProbeJobContext*> contexts = {&jobs[0], &jobs[1]};
    Run(contexts);
    ASSERT_EQ(m_Device->GetRecordingState(), CommandBufferState::InsideRenderPass);
    m_Device->DestroyRenderSurface(m_Target);
    m_Target = nullptr;
    MORIX_DELETE(static_cast<GfxDevice*>(m_Device), kMemGfxDevice);
    m_Device = nullptr;
    for (const ProbeJobContext& job : jobs)
        EXPECT_TRUE(job.finished);
    test::CheckVulkanValidationLog();
}

TEST_F(VulkanGraphicsJobsTest, AJobsCreateBufferIsNullWithItsMessage)
{
    test::LogCapture capture;
    m_Device->EnsureInsideRenderPass();
    ProbeJobContext job;
    job.createBuffer = true;
    std::vector<ProbeJobContext*> contexts = {&job};
    Run(contexts);
    m_Device->FinishRendering();
    m_Device->SyncAsyncJobs();
    EXPECT_TRUE(job.jobDevice);
    EXPECT_TRUE(job.bufferWasNull);
    EXPECT_TRUE(capture.Contains("Can't create buffers from graphics jobs"));
}

TEST_F(VulkanGraphicsJobsTest, AnEmptyBatchReturnsAtOnceAndLeavesTheRecording)
{
    m_Device->EnsureInsideRenderPass();
    VKCommandBuffer* current = m_Device->GetCurrentCommandBuffer();
    m_Device->ExecuteGraphicsJobs(0, &ProbeJob, nullptr, nullptr, JobGroupHandle{});
    EXPECT_EQ(m_Device->GetCurrentCommandBuffer(), current);
    EXPECT_EQ(m_Device->GetJobSemaphoreCount(), 0u) << "no semaphore waits for jobs that never come";
    m_Device->FinishRendering();
}

// More jobs at once than idle devices: the missing device is made on demand and kept.
TEST_F(VulkanGraphicsJobsTest, AnEmptyJobDeviceStackMakesADeviceOnDemand)
{
    std::vector<VulkanJobGfxDevice*> taken;
    while (VulkanJobGfxDevice* device = m_Device->TakeJobDevice())
        taken.push_back(device);
    const size_t count = m_Device->GetJobDeviceCount();
    m_Device->EnsureInsideRenderPass();
    ProbeJobContext job;
    std::vector<ProbeJobContext*> contexts = {&job};
    Run(contexts);
    m_Device->FinishRendering();
    m_Device->SyncAsyncJobs();
    EXPECT_TRUE(job.jobDevice);
    EXPECT_EQ(m_Device->GetJobDeviceCount(), count + 1);
    for (VulkanJobGfxDevice* device : taken)
        EXPECT_NE(job.device, static_cast<GfxDevice*>(device));
    for (VulkanJobGfxDevice* device : taken)
        m_Device->ReleaseJobDevice(device);
}

// A job that clears, grabs part of the target into another surface and clears again.
// A job draws with the front face the device's flips give: into a render texture stored bottom
// first (projection flipped) and with culling flipped, and again with neither. The flipped
// projection's matrix comes with the device's context data, flipped once.
TEST_F(VulkanGraphicsJobsTest, JobsTakeTheDevicesProjectionAndCullingFlips)
{
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    for (const bool flipped : {true, false})
    {
        SCOPED_TRACE(flipped ? "flipped" : "not flipped");
        m_Device->SetInvertProjectionMatrix(flipped);
        m_Device->SetInvertCulling(flipped);
        const Matrix4x4f projection = m_Device->GetBuiltinParamValues().GetMatrix(kShaderMatProj);
        ProbeJobContext jobs[2];
        std::vector<ProbeJobContext*> contexts = {&jobs[0], &jobs[1]};
        Run(contexts);
        m_Device->SyncAsyncJobs();
        for (const ProbeJobContext& job : jobs)
        {
            EXPECT_TRUE(job.jobDevice);
            EXPECT_EQ(job.invertProjection, flipped);
            EXPECT_EQ(job.invertCulling, flipped);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(job.projection.m_Data[i], projection.m_Data[i]) << "projection element " << i;
        }
    }
}

struct GrabJobContext final : GraphicsJobContext
{
    RenderSurfaceHandle destination = nullptr;
    bool insidePassAfterGrab = false;
    bool sameCommandBufferRecorder = false;
};

void ClearRect(VulkanJobGfxDevice& device, uint32_t color, int x, int y, int size)
{
    VkClearAttachment clear = {};
    clear.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    for (int c = 0; c < 4; ++c)
        clear.clearValue.color.float32[c] = float((color >> (8 * c)) & 0xFF) / 255.0f;
    VkClearRect rect = {};
    rect.rect.offset = {x, y};
    rect.rect.extent = {uint32_t(size), uint32_t(size)};
    rect.layerCount = 1;
    g_Vulkan.vkCmdClearAttachments(device.GetCurrentCommandBuffer()->GetCommandBuffer(), 1, &clear, 1, &rect);
}

constexpr uint32_t kGrabbedColor = 0xFF0000FFu;
constexpr uint32_t kAfterGrabColor = 0xFF00FFFFu;
constexpr uint32_t kOtherJobColor = 0xFF00FF00u;

void GrabJob(GraphicsJobContext* base, void*)
{
    GrabJobContext& context = *static_cast<GrabJobContext*>(base);
    VulkanJobGfxDevice* device = GetThreadVulkanDevice();
    if (device == nullptr || device->GetCurrentCommandBuffer() == nullptr)
        return;
    VKCommandBuffer* recorder = device->GetCurrentCommandBuffer();
    // The left 16 x 16 of image rows 16 to 31 of the 32 x 32 target, a render texture that may be
    // flipped: stored bottom row first, those are its rows 16 to 31 from the bottom.
    ClearRect(*device, kGrabbedColor, 0, 16, 16);
    RectInt rect;
    rect.y = 16;
    rect.width = rect.height = 16;
    device->GrabIntoRenderSurface(context.destination, rect);
    context.insidePassAfterGrab = device->GetRecordingState() == CommandBufferState::InsideRenderPass;
    context.sameCommandBufferRecorder = device->GetCurrentCommandBuffer() == recorder;
    if (context.insidePassAfterGrab)
        ClearRect(*device, kAfterGrabColor, 0, 16, 8);
}

void OtherJob(GraphicsJobContext*, void*)
{
    if (VulkanJobGfxDevice* device = GetThreadVulkanDevice(); device != nullptr && device->GetCurrentCommandBuffer() != nullptr)
        ClearRect(*device, kOtherJobColor, 16, 0, 16);
}

// A grab on a job device leaves the pass in the job's own command buffer, copies, and goes back
// inside: what the job drew before the grab is in the copy, what it draws after lands on the
// target, and the pass goes on for the later jobs and the device.
TEST_F(VulkanGraphicsJobsTest, AGrabOnAJobDeviceGoesBackInsideItsPass)
{
    RenderSurfaceHandle destination = m_Device->CreateRenderColorSurface(0, 16, 16, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0));
    ASSERT_NE(destination, nullptr);
    RenderTargetsDesc setup;
    setup.colors[0] = m_Target;
    setup.colorCount = 1;
    m_Device->SetRenderTargets(setup);
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    m_Device->EnsureInsideRenderPass();

    GrabJobContext grab;
    grab.destination = destination;
    GrabJobContext other;
    GraphicsJobContext* list[2] = {&grab, &other};
    m_Device->ExecuteGraphicsJobs(1, &GrabJob, list, nullptr, JobGroupHandle{});
    m_Device->ExecuteGraphicsJobs(1, &OtherJob, list + 1, nullptr, JobGroupHandle{});
    RectInt corner;
    corner.x = 24, corner.y = 24, corner.width = 8, corner.height = 8;
    m_Device->SetViewport(corner);
    m_Device->Clear(kGfxClearColor, ColorRGBA(1, 1, 1, 1), 1.0f, 0);

    const std::vector<uint32_t> target = ReadTarget();
    const std::vector<uint32_t> grabbed = ReadSurface(destination, 16);
    m_Device->SyncAsyncJobs();
    EXPECT_TRUE(grab.insidePassAfterGrab) << "the job records inside the pass again";
    EXPECT_TRUE(grab.sameCommandBufferRecorder);
    ASSERT_EQ(target.size(), size_t(kSize) * kSize);
    ASSERT_EQ(grabbed.size(), size_t(16) * 16);
    auto at = [&](int x, int y) { return target[size_t(y) * kSize + size_t(x)]; };
    EXPECT_EQ(at(2, 18), kAfterGrabColor) << "drawn after the grab";
    EXPECT_EQ(at(12, 28), kGrabbedColor) << "drawn before the grab";
    EXPECT_EQ(at(20, 4), kOtherJobColor) << "the next job's work in the same pass";
    EXPECT_EQ(at(28, 20), 0xFFFF0000u) << "the device's clear before the jobs, kept across the job's end and begin";
    EXPECT_EQ(at(28, 28), 0xFFFFFFFFu) << "the device's clear after the jobs";
    int wrong = 0;
    for (uint32_t texel : grabbed)
        wrong += texel != kGrabbedColor ? 1 : 0;
    EXPECT_EQ(wrong, 0) << "the copy holds what the job drew before the grab, not after";
    m_Device->DestroyRenderSurface(destination);
}

// A grab on a job device in the middle subpass of three: the job ends the device's pass in its
// stream (passing the last subpass empty, where Vulkan lets a pass end), copies, and begins the
// pass again at the middle subpass, where its later work lands; after the jobs the device goes
// on to the last subpass. The validation layer stays silent.
TEST_F(VulkanGraphicsJobsTest, AGrabOnAJobDeviceInTheMiddleSubpassResumesThatSubpass)
{
    RenderSurfaceHandle destination = m_Device->CreateRenderColorSurface(0, 16, 16, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0));
    RenderSurfaceHandle middle = m_Device->CreateRenderColorSurface(0, kSize, kSize, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0));
    RenderSurfaceHandle last = m_Device->CreateRenderColorSurface(0, kSize, kSize, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0));
    ASSERT_TRUE(destination != nullptr && middle != nullptr && last != nullptr);
    RenderPassSetup setup;
    for (RenderSurfaceHandle surface : {m_Target, middle, last})
    {
        RenderPassAttachmentSetup& attachment = setup.attachments.emplace_back();
        attachment.surface = surface;
        attachment.loadAction = kLoadActionClear;
        attachment.clearValue[0] = surface == m_Target ? 1.0f : 0.0f;
        attachment.clearValue[3] = 1.0f;
    }
    for (int32_t subpass = 0; subpass < 3; ++subpass)
        setup.subPasses.emplace_back().colors.push_back(subpass);
    m_Device->BeginRenderPassImpl(setup);
    m_Device->NextSubPassImpl();

    GrabJobContext grab;
    grab.destination = destination;
    GraphicsJobContext* list[1] = {&grab};
    m_Device->ExecuteGraphicsJobs(1, &GrabJob, list, nullptr, JobGroupHandle{});
    m_Device->NextSubPassImpl();
    RectInt corner;
    corner.x = 24, corner.y = 24, corner.width = 8, corner.height = 8;
    m_Device->SetViewport(corner);
    m_Device->Clear(kGfxClearColor, ColorRGBA(1, 1, 1, 1), 1.0f, 0);
    m_Device->EndRenderPassImpl();

    const std::vector<uint32_t> first = ReadTarget();
    const std::vector<uint32_t> second = ReadSurface(middle, kSize);
    const std::vector<uint32_t> third = ReadSurface(last, kSize);
    const std::vector<uint32_t> grabbed = ReadSurface(destination, 16);
    m_Device->SyncAsyncJobs();
    EXPECT_TRUE(grab.insidePassAfterGrab);
    ASSERT_EQ(first.size(), size_t(kSize) * kSize);
    ASSERT_EQ(second.size(), size_t(kSize) * kSize);
    ASSERT_EQ(third.size(), size_t(kSize) * kSize);
    ASSERT_EQ(grabbed.size(), size_t(16) * 16);
    auto at = [&](const std::vector<uint32_t>& image, int x, int y) { return image[size_t(y) * kSize + size_t(x)]; };
    constexpr uint32_t kBlack = 0xFF000000u;
    EXPECT_EQ(std::count(first.begin(), first.end(), 0xFF0000FFu), kSize * kSize) << "subpass 0's target keeps its clear";
    EXPECT_EQ(at(second, 2, 18), kAfterGrabColor) << "drawn after the grab, in the middle subpass";
    EXPECT_EQ(at(second, 12, 28), kGrabbedColor) << "drawn before the grab";
    EXPECT_EQ(at(second, 28, 4), kBlack);
    EXPECT_EQ(at(third, 28, 28), 0xFFFFFFFFu) << "the device's clear in the last subpass";
    EXPECT_EQ(at(third, 4, 20), kBlack) << "nothing of the job's in the last subpass";
    EXPECT_EQ(std::count(grabbed.begin(), grabbed.end(), kGrabbedColor), 16 * 16) << "the copy is of the middle target";
    for (RenderSurfaceHandle surface : {destination, middle, last})
        m_Device->DestroyRenderSurface(surface);
}

// Quads drawn through DrawBuffers with the pipeline fixture's program (position and colour
// passed through), on the main device and from jobs on their job devices.
struct QuadVertex
{
    float position[3];
    uint8_t color[4];
};
static_assert(sizeof(QuadVertex) == 16);

// What every draw job shares: the program, the vertex buffer of all quads and its declaration.
struct QuadScene
{
    const PipelineProgram* program = nullptr;
    GfxBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;
};

struct QuadJobContext final : GraphicsJobContext
{
    int quad = 0;
    bool jobDevice = false;
    int32_t drawCalls = -1;
};

void DrawQuad(VulkanJobGfxDevice& device, const QuadScene& scene, int quad)
{
    device.GetStateRecord().SetProgram(scene.program, nullptr, nullptr, 0, device.GetFrameFenceValue(), nullptr);
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangleStrip;
    range.firstVertex = uint32_t(quad * 4);
    range.vertexCount = 4;
    GfxBuffer* streams[1] = {scene.vertices};
    const int strides[1] = {int(sizeof(QuadVertex))};
    device.DrawBuffers(nullptr, streams, strides, 1, &range, 1, scene.declaration, 1);
}

void QuadJob(GraphicsJobContext* base, void* data)
{
    QuadJobContext& context = *static_cast<QuadJobContext*>(base);
    VulkanJobGfxDevice* device = GetThreadVulkanDevice();
    if (device == nullptr)
        return;
    context.jobDevice = device->IsJobDevice();
    device->GetFrameStats() = GfxDeviceStats();
    DrawQuad(*device, *static_cast<const QuadScene*>(data), context.quad);
    context.drawCalls = device->GetFrameStats().drawCalls;
}

// As the dynamic geometry buffer does: the job's program is set on its own device, and the draw
// is asked of the device the shared service keeps (the main device).
struct MainDeviceDrawContext final : GraphicsJobContext
{
    VulkanGfxDevice* main = nullptr;
    int quad = 0;
    int32_t jobDrawCalls = -1;
};

void MainDeviceDrawJob(GraphicsJobContext* base, void* data)
{
    MainDeviceDrawContext& context = *static_cast<MainDeviceDrawContext*>(base);
    const QuadScene& scene = *static_cast<const QuadScene*>(data);
    VulkanJobGfxDevice* device = GetThreadVulkanDevice();
    if (device == nullptr || context.main == nullptr)
        return;
    device->GetFrameStats() = GfxDeviceStats();
    device->GetStateRecord().SetProgram(scene.program, nullptr, nullptr, 0, device->GetFrameFenceValue(), nullptr);
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangleStrip;
    range.firstVertex = uint32_t(context.quad * 4);
    range.vertexCount = 4;
    GfxBuffer* streams[1] = {scene.vertices};
    const int strides[1] = {int(sizeof(QuadVertex))};
    context.main->DrawBuffers(nullptr, streams, strides, 1, &range, 1, scene.declaration, 1);
    context.jobDrawCalls = device->GetFrameStats().drawCalls;
}

class VulkanGraphicsJobsDrawTest : public VulkanGraphicsJobsTest
{
protected:
    static constexpr int kQuads = 6;

    void SetUp() override
    {
        VulkanGraphicsJobsTest::SetUp();
        if (HasFatalFailure())
            return;
        const VkDevice device = Context()->device;
        m_PipelineLayout = test::InitEmptyResourceLayout(device, m_Layout);
        m_Modules[0] = test::LoadPipelineModule(device, "pipeline.vert.spv");
        m_Modules[1] = test::LoadPipelineModule(device, "pipeline.frag.spv");
        ASSERT_NE(m_Modules[0], VkShaderModule(VK_NULL_HANDLE));
        ASSERT_NE(m_Modules[1], VkShaderModule(VK_NULL_HANDLE));
        test::SetTwoStageProgram(m_Program, m_Modules[0], m_Modules[1], m_Layout, m_Pipelines);

        // Quads of different colours, each overlapping the one before it: only the draw order
        // decides the overlaps' colours.
        std::vector<QuadVertex> vertices;
        for (int q = 0; q < kQuads; ++q)
        {
            const float x0 = -0.9f + 0.25f * float(q);
            const float y0 = -0.8f + 0.2f * float(q);
            const float x1 = x0 + 0.6f;
            const float y1 = y0 + 0.7f;
            const uint8_t color[4] = {uint8_t(40 * q + 30), uint8_t(200 - 30 * q), uint8_t(q % 2 == 0 ? 220 : 60), 255};
            for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}})
            {
                QuadVertex vertex = {{x, y, 0.0f}, {color[0], color[1], color[2], color[3]}};
                vertices.push_back(vertex);
            }
            std::memcpy(&m_Colors[q], color, 4);
        }
        GfxBufferDesc desc;
        desc.size = vertices.size() * sizeof(QuadVertex);
        desc.target = 0x01;
        desc.usage = 1;
        desc.stride = sizeof(QuadVertex);
        m_Scene.vertices = m_Device->CreateBuffer(desc, vertices.data());
        ASSERT_NE(m_Scene.vertices, nullptr);
        ChannelLayout layout;
        layout[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        layout[1] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
        VertexDeclarationKey key;
        std::memcpy(key.words, &layout, sizeof(key.words));
        m_Scene.declaration = m_Device->GetVertexDeclaration(key);
        m_Scene.program = &m_Program;
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            m_Device->FinishRendering();
            m_Device->SyncAsyncJobs();
            if (m_Scene.vertices != nullptr)
                m_Device->DeleteBuffer(m_Scene.vertices);
            m_Device->FinishRendering();
        }
        const VkDevice device = Context()->device;
        m_Pipelines.Destroy(device);
        for (VkShaderModule module : m_Modules)
            if (module != VK_NULL_HANDLE)
                g_Vulkan.vkDestroyShaderModule(device, module, nullptr);
        if (m_PipelineLayout != VK_NULL_HANDLE)
            g_Vulkan.vkDestroyPipelineLayout(device, m_PipelineLayout, nullptr);
        VulkanGraphicsJobsTest::TearDown();
    }
    void ClearTarget()
    {
        test::SetSquareViewport(*m_Device, kSize);
        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    }
    // The target's pixels as RGBA bytes in words (the target may be stored as BGRA).
    std::vector<uint32_t> ReadTargetRGBA()
    {
        std::vector<uint32_t> words = ReadTarget();
        const VkFormat format = static_cast<VKRenderSurface*>(m_Target)->GetImage(0)->GetViewFormat();
        if (format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB)
            for (uint32_t& word : words)
                word = (word & 0xFF00FF00u) | ((word >> 16) & 0xFFu) | ((word & 0xFFu) << 16);
        return words;
    }

    VkPipelineLayout m_PipelineLayout = VK_NULL_HANDLE;
    ProgramResourceLayout m_Layout = {};
    VkShaderModule m_Modules[2] = {};
    PipelineMap m_Pipelines;
    PipelineProgram m_Program;
    QuadScene m_Scene;
    uint32_t m_Colors[kQuads] = {};
};

// The same quads drawn by the device one after another and by one job each give the same
// picture: the jobs start from the device's targets, viewport and pipeline state, and their
// buffers run in job order.
TEST_F(VulkanGraphicsJobsDrawTest, JobsDrawThePixelsTheDeviceDrawsDirectly)
{
    ClearTarget();
    for (int q = 0; q < kQuads; ++q)
        DrawQuad(*m_Device, m_Scene, q);
    const std::vector<uint32_t> direct = ReadTargetRGBA();

    ClearTarget();
    m_Device->EnsureInsideRenderPass();
    QuadJobContext jobs[kQuads];
    std::vector<GraphicsJobContext*> list;
    for (int q = 0; q < kQuads; ++q)
    {
        jobs[q].quad = q;
        list.push_back(&jobs[q]);
    }
    m_Device->ExecuteGraphicsJobs(kQuads, &QuadJob, list.data(), &m_Scene, JobGroupHandle{});
    const std::vector<uint32_t> fromJobs = ReadTargetRGBA();
    m_Device->SyncAsyncJobs();

    for (const QuadJobContext& job : jobs)
    {
        EXPECT_TRUE(job.jobDevice);
        EXPECT_EQ(job.drawCalls, 1) << "quad " << job.quad << " was drawn on its job device";
    }
    ASSERT_EQ(direct.size(), size_t(kSize) * kSize);
    ASSERT_EQ(fromJobs.size(), direct.size());
    // The direct picture is the reference only when it holds every quad: each quad's last
    // corner region (top right, above the next quad) keeps its own colour.
    auto at = [&](const std::vector<uint32_t>& pixels, float x, float y) {
        const int px = std::clamp(int((x + 1.0f) * 0.5f * kSize), 0, kSize - 1);
        const int py = std::clamp(int((y + 1.0f) * 0.5f * kSize), 0, kSize - 1);
        return pixels[size_t(py) * kSize + size_t(px)];
    };
    for (int q = 0; q < kQuads; ++q)
    {
        const float x0 = -0.9f + 0.25f * float(q);
        const float y0 = -0.8f + 0.2f * float(q);
        EXPECT_EQ(at(direct, x0 + 0.05f, y0 + 0.05f), m_Colors[q]) << "quad " << q << " drawn directly";
    }
    int mismatches = 0;
    for (size_t i = 0; i < direct.size(); ++i)
        if (direct[i] != fromJobs[i] && ++mismatches <= 8)
            ADD_FAILURE() << "texel (" << i % kSize << ", " << i / kSize << ") is " << std::hex << fromJobs[i] << " from jobs, "
                          << direct[i] << " directly";
    EXPECT_EQ(mismatches, 0);
}

// A draw asked of the main device from inside a job records on the job's device, in the job's
// buffer inside the pass: the quad is there, as drawn directly.
TEST_F(VulkanGraphicsJobsDrawTest, AJobsDrawAskedOfTheMainDeviceRecordsOnTheJobsDevice)
{
    ClearTarget();
    DrawQuad(*m_Device, m_Scene, 2);
    const std::vector<uint32_t> direct = ReadTargetRGBA();

    ClearTarget();
    m_Device->EnsureInsideRenderPass();
    MainDeviceDrawContext job;
    job.main = m_Device;
    job.quad = 2;
    GraphicsJobContext* list[1] = {&job};
    m_Device->ExecuteGraphicsJobs(1, &MainDeviceDrawJob, list, &m_Scene, JobGroupHandle{});
    const std::vector<uint32_t> fromJob = ReadTargetRGBA();
    m_Device->SyncAsyncJobs();

    EXPECT_EQ(job.jobDrawCalls, 1);
    ASSERT_EQ(direct.size(), size_t(kSize) * kSize);
    ASSERT_EQ(fromJob.size(), direct.size());
    EXPECT_NE(std::count(direct.begin(), direct.end(), m_Colors[2]), 0) << "the direct draw drew the quad";
    EXPECT_TRUE(fromJob == direct) << "the job's draw differs from the direct one";
}

// A batch that starts right after the targets changed (the new pass only pending, the last one
// still running on part of them) continues the new pass: the jobs draw into the new target, not into
// the one drawn before, and their buffers are executed inside the pass they were recorded for.
TEST_F(VulkanGraphicsJobsDrawTest, JobsRightAfterATargetChangeDrawIntoTheNewTarget)
{
    ClearTarget();
    DrawQuad(*m_Device, m_Scene, 0);
    RenderSurfaceHandle second = m_Device->CreateRenderColorSurface(0, kSize, kSize, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0));
    ASSERT_NE(second, nullptr);
    RenderTargetsDesc setup;
    setup.colors[0] = second;
    setup.colorCount = 1;
    m_Device->SetRenderTargets(setup);
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    // A second target joins the first (as the G-buffer's last target joins the three cleared
    // before it): the pass of both is pending while the cleared one's still runs.
    RenderSurfaceHandle third = m_Device->CreateRenderColorSurface(0, kSize, kSize, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0));
    ASSERT_NE(third, nullptr);
    setup.colors[1] = third;
    setup.colorCount = 2;
    m_Device->SetRenderTargets(setup);

    QuadJobContext jobs[kQuads - 1];
    std::vector<GraphicsJobContext*> list;
    for (int q = 1; q < kQuads; ++q)
    {
        jobs[q - 1].quad = q;
        list.push_back(&jobs[q - 1]);
    }
    m_Device->ExecuteGraphicsJobs(int(list.size()), &QuadJob, list.data(), &m_Scene, JobGroupHandle{});
    std::vector<uint32_t> drawn = ReadSurface(second, kSize);
    const std::vector<uint32_t> first = ReadTargetRGBA();
    m_Device->SyncAsyncJobs();
    const VkFormat format = static_cast<VKRenderSurface*>(second)->GetImage(0)->GetViewFormat();
    if (format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB)
        for (uint32_t& word : drawn)
            word = (word & 0xFF00FF00u) | ((word >> 16) & 0xFFu) | ((word & 0xFFu) << 16);
    m_Device->DestroyRenderSurface(second);
    m_Device->DestroyRenderSurface(third);

    ASSERT_EQ(drawn.size(), size_t(kSize) * kSize);
    ASSERT_EQ(first.size(), drawn.size());
    auto at = [&](const std::vector<uint32_t>& pixels, float x, float y) {
        const int px = std::clamp(int((x + 1.0f) * 0.5f * kSize), 0, kSize - 1);
        const int py = std::clamp(int((y + 1.0f) * 0.5f * kSize), 0, kSize - 1);
        return pixels[size_t(py) * kSize + size_t(px)];
    };
    const uint32_t black = 0xFF000000u;
    // Quad 0's corner on the first target, the cleared black on the second.
    EXPECT_EQ(at(first, -0.85f, -0.75f), m_Colors[0]);
    EXPECT_EQ(at(drawn, -0.85f, -0.75f), black);
    for (int q = 1; q < kQuads; ++q)
    {
        const float x0 = -0.9f + 0.25f * float(q);
        const float y0 = -0.8f + 0.2f * float(q);
        EXPECT_EQ(at(drawn, x0 + 0.05f, y0 + 0.05f), m_Colors[q]) << "quad " << q << " from its job on the new target";
        EXPECT_NE(at(first, x0 + 0.55f, y0 + 0.65f), m_Colors[q]) << "quad " << q << " went to the earlier target";
    }
}

// Outside native graphics jobs the device runs the jobs itself, in order, on the calling thread.
TEST(VulkanGraphicsJobsOutsideNativeModeTest, JobsRunOneAfterAnotherOnTheCallingDevice)
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    GfxDevice* device = CreateGfxDevice(GfxDeviceRenderer::Vulkan);
    if (device == nullptr)
    {
        SetGfxThreadingMode(mode);
        GTEST_SKIP() << "no Vulkan device";
    }
    ProbeJobContext jobs[2];
    GraphicsJobContext* list[2] = {&jobs[0], &jobs[1]};
    device->ExecuteGraphicsJobs(2, [](GraphicsJobContext* context, void*) {
        static_cast<ProbeJobContext*>(context)->device = context->device;
        static_cast<ProbeJobContext*>(context)->thread = std::this_thread::get_id();
    }, list, nullptr, JobGroupHandle{});
    for (const ProbeJobContext& job : jobs)
    {
        EXPECT_EQ(job.device, device);
        EXPECT_EQ(job.thread, std::this_thread::get_id());
        EXPECT_TRUE(job.finished);
    }
    device->FinishRendering();
    MORIX_DELETE(device, kMemGfxDevice);
    SetGfxThreadingMode(mode);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
