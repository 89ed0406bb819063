/*
 * Runs batches of graphics jobs on a Vulkan device in native-jobs mode and checks which device
 * each job got, the order in which the recorded buffers execute and the resulting pixels. ProbeJob
 * writes what it saw into its own ProbeJobContext and can clear a square of the target; the tests
 * read those contexts only once the jobs are synced or the device is gone. ExecutedLog intercepts
 * vkCmdExecuteCommands to keep the order of secondary buffers, and ReadTarget copies the target to
 * host memory with a recorder of its own. The last test uses direct mode instead, where the jobs
 * run on the calling thread.
 */
#include "Runtime/GfxDevice/vulkan/Device/VulkanGraphicsJobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Surfaces/RenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Buffers/BufferManager.h"
#include "Runtime/GfxDevice/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxDevice/vulkan/Commands/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/Targets/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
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
    // ProbeJob never sets this flag, so a true value shows that the batch itself called Finish on
    // the context.
    void Finish() override { finished = true; }

    // The quadrant the job clears and its colour (RGBA8 word); 0 clears nothing.
    uint32_t color = 0;
    // In pixels from the target's top left corner, with size used for both width and height; the
    // square has to stay inside the render area, as vkCmdClearAttachments demands.
    int x = 0, y = 0, size = 0;
    bool createBuffer = false;

    // Hides GraphicsJobContext::device. This field keeps the device the job saw, while the base
    // field is set for the batch and is null again afterwards, so the tests name the base one
    // explicitly.
    GfxDevice* device = nullptr;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    bool jobDevice = false;
    bool insideFrame = false;
    bool insidePass = false;
    bool bufferWasNull = false;
    std::thread::id thread;
    bool finished = false;
};

// Looks the device up through the thread rather than through the context, so that the two can be
// compared. With no device on the thread it returns early, leaving the flags false and the command
// buffer null, which the tests' expectations then report.
void ProbeJob(GraphicsJobContext* base, void*)
{
    ProbeJobContext& context = *static_cast<ProbeJobContext*>(base);
    VulkanJobGfxDevice* device = GetThreadVulkanDevice();
    context.device = device;
    context.thread = std::this_thread::get_id();
    if (device == nullptr)
        return;
    // True only if the thread's device is a job device and also the very one the batch put in the
    // context.
    context.jobDevice = device->IsJobDevice() && device == base->device;
    context.insideFrame = device->IsInsideFrame();
    context.insidePass = device->GetRecordingState() == CommandBufferState::InsideRenderPass;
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
    // vkCmdClearAttachments is valid only inside a render pass, so a job that finds itself outside
    // one records no clear and the pixel checks fail instead.
    if (context.color != 0 && context.commandBuffer != VK_NULL_HANDLE && context.insidePass)
    {
        VkClearAttachment clear = {};
        clear.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        clear.colorAttachment = 0;
        // The lowest byte is red: 0xFF00FFFF unpacks to red 1, green 1, blue 0, alpha 1.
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
    // The members are static because the hook is a captureless lambda turned into a plain function
    // pointer and cannot reach an instance. Only one log may therefore exist at a time.
    static inline std::mutex mutex;
    static inline std::vector<VkCommandBuffer> executed;
    static inline PFN_vkCmdExecuteCommands original = nullptr;
    ExecutedLog()
        : m_Execute(g_Vulkan.vkCmdExecuteCommands, [](VkCommandBuffer primary, uint32_t count, const VkCommandBuffer* buffers) {
            {
                // The lock covers the list alone and is dropped before the real call is forwarded.
                std::lock_guard<std::mutex> lock(mutex);
                executed.insert(executed.end(), buffers, buffers + count);
            }
            original(primary, count, buffers);
        })
    {
        // The hook is already installed when these lines run, and it needs the original pointer to
        // forward a call, so the log has to be built while nothing is being recorded.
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
        // The threading mode outlives the fixture, so it is saved here for TearDown. The new mode
        // and the workers are in place before the device is created.
        m_Mode = GetGfxThreadingMode();
        SetGfxThreadingMode(kGfxThreadingModeNativeJobs);
        m_Workers.emplace(4);
        m_Device = static_cast<VulkanGfxDevice*>(CreateGfxDevice(GfxDeviceRenderer::Vulkan));
        ASSERT_NE(m_Device, nullptr);
        m_Target = m_Device->CreateRenderColorSurface(0, kSize, kSize, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0));
        ASSERT_NE(m_Target, nullptr);
        // Targets and viewport are bound once here; the tests clear and enter the pass without
        // binding them again.
        RenderTargetsDesc setup;
        setup.colors[0] = m_Target;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
        RectInt viewport;
        viewport.width = viewport.height = kSize;
        m_Device->SetViewport(viewport);
    }
    // Jobs are synced before the target they draw into is destroyed. The workers go only after the
    // device, whose deletion can still wait for jobs. A test that deletes the device itself must
    // null m_Device to skip this block.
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
    // Copies the pointers because an array of derived pointers cannot be passed as an array of
    // base pointers. The jobs may still be running on return, so the contexts must outlive them
    // and be read only after a sync.
    void Run(std::vector<ProbeJobContext*>& contexts)
    {
        std::vector<GraphicsJobContext*> list(contexts.begin(), contexts.end());
        m_Device->ExecuteGraphicsJobs(int(list.size()), &ProbeJob, list.data(), nullptr, JobGroupHandle{});
    }
    // The target's pixels (RGBA8 words), read after all recorded work has run.
    std::vector<uint32_t> ReadTarget()
    {
        m_Device->FinishRendering();
        VKContext& context = m_Device->GetContext();
        VKImage* image = static_cast<VKRenderSurface*>(m_Target)->GetImage(0);
        // ASSERT macros need a void function, so failures here use EXPECT and return an empty
        // vector, which the caller's size check catches before it indexes.
        EXPECT_NE(image, nullptr);
        if (image == nullptr)
            return {};
        BufferManager buffers(context.physicalDevice, context.device, m_Device->GetReleaseQueue());
        VKCommandBuffer recorder(context.device, context.queueFamilyIndex);
        recorder.Reset(1);
        recorder.Begin(VKCommandBufferMode::Primary);
        VulkanBuffer* buffer = recorder.ReadbackImageRegion(*image, buffers, {0, 0, 0}, {uint32_t(kSize), uint32_t(kSize), 1});
        VkCommandBuffer handle = recorder.End();
        EXPECT_NE(buffer, nullptr);
        if (buffer == nullptr)
            return {};
        VkSubmitInfo submit = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &handle;
        EXPECT_EQ(g_Vulkan.vkQueueSubmit(context.graphicsQueue, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
        // The submit has no fence, so waiting for the queue to go idle is what makes the mapped
        // bytes ready to read.
        g_Vulkan.vkQueueWaitIdle(context.graphicsQueue);
        std::vector<uint32_t> words(size_t(kSize) * kSize);
        std::memcpy(words.data(), buffer->GetMapped(), words.size() * 4);
        buffer->Release();
        // Emptied while the local BufferManager that made the buffer is still alive, and with the
        // queue idle.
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
    // Built before the first command so that the buffer recorded ahead of the batch is logged too.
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
    // The clear is expected to stay within this viewport: (28, 28) turns white while (2, 28) keeps
    // the first blue.
    corner.x = 24, corner.y = 24, corner.width = 8, corner.height = 8;
    m_Device->SetViewport(corner);
    m_Device->Clear(kGfxClearColor, ColorRGBA(1, 1, 1, 1), 1.0f, 0);

    const std::vector<uint32_t> pixels = ReadTarget();
    // The contexts are plain fields written by the jobs, so they are read only after this sync.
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
        // Searches for the five handles as one unbroken run: other buffers may come before or
        // after, but one slipped in between, or two swapped, fails.
        EXPECT_NE(std::search(executed.begin(), executed.end(), expected.begin(), expected.end()), executed.end())
            << "the five buffers run one after another in the pass";
        EXPECT_EQ(std::count(executed.begin(), executed.end(), before), 1);
    }
    ASSERT_EQ(pixels.size(), size_t(kSize) * kSize);
    auto at = [&](int x, int y) { return pixels[size_t(y) * kSize + size_t(x)]; };
    // The messages count jobs from 1, so job 3 is jobs[2], covering 8..24 in both axes. (12, 12)
    // also lies in jobs[0] and (20, 12) in jobs[1], so both show the later job's yellow only if it
    // ran last.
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
    // Nulled, like the device below, so that TearDown does not destroy either a second time.
    m_Target = nullptr;
    MORIX_DELETE(static_cast<GfxDevice*>(m_Device), kMemGfxDevice);
    m_Device = nullptr;
    // The contexts can be read without a sync call because deleting the device has waited for the
    // jobs.
    for (const ProbeJobContext& job : jobs)
        EXPECT_TRUE(job.finished);
    test::CheckVulkanValidationLog();
}

TEST_F(VulkanGraphicsJobsTest, AJobsCreateBufferIsNullWithItsMessage)
{
    test::LogCapture capture;
    m_Device->EnsureInsideRenderPass();
    ProbeJobContext job;
    // The colour stays 0, so this job records no clear and only tries the buffer.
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
    // The context list is null, so the call has to return on the zero count before it touches the
    // list.
    m_Device->ExecuteGraphicsJobs(0, &ProbeJob, nullptr, nullptr, JobGroupHandle{});
    EXPECT_EQ(m_Device->GetCurrentCommandBuffer(), current);
    EXPECT_EQ(m_Device->GetJobSemaphoreCount(), 0u) << "no semaphore waits for jobs that never come";
    m_Device->FinishRendering();
}

// More jobs at once than idle devices: the missing device is made on demand and kept.
TEST_F(VulkanGraphicsJobsTest, AnEmptyJobDeviceStackMakesADeviceOnDemand)
{
    std::vector<VulkanJobGfxDevice*> taken;
    // TakeJobDevice gives null once no idle device is left, which ends the loop with the test
    // holding all of them.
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
    // Checked after the sync, so the extra device is still there once its job is over.
    EXPECT_EQ(m_Device->GetJobDeviceCount(), count + 1);
    for (VulkanJobGfxDevice* device : taken)
        EXPECT_NE(job.device, static_cast<GfxDevice*>(device));
    // Handed back before TearDown deletes the device they came from.
    for (VulkanJobGfxDevice* device : taken)
        m_Device->ReleaseJobDevice(device);
}

// Outside native graphics jobs the device runs the jobs itself, in order, on the calling thread.
TEST(VulkanGraphicsJobsOutsideNativeModeTest, JobsRunOneAfterAnotherOnTheCallingDevice)
{
    // There is no fixture here, so the mode is restored by hand on both the skip path and the
    // normal one.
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
    // Reads the base field through the base pointer and stores it in the derived field that hides
    // it, so the value survives the batch.
    device->ExecuteGraphicsJobs(2, [](GraphicsJobContext* context, void*) {
        static_cast<ProbeJobContext*>(context)->device = context->device;
        static_cast<ProbeJobContext*>(context)->thread = std::this_thread::get_id();
    }, list, nullptr, JobGroupHandle{});
    // No sync is needed before reading, since the jobs ran on this thread within the call.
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
