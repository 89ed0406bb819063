/*
 * Drives the Vulkan device through whole lifetimes and frames and checks it from outside: by the
 * order of the Vulkan calls it makes, by its reported state, and by pixels read back from a window
 * or a texture. One base fixture owns the device; two derived ones add render textures or an X11
 * window. The logs and fakes keep their data in static members, because the hooks they install are
 * plain function pointers. Tests that watch construction install them before creating the device,
 * the others afterwards, so setup calls stay out of the counts.
 */
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Device/DisplayPresentTarget.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGraphicsJobs.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/VulkanPipelineCache.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Tests/Fixtures/X11TestWindow.h"
#include "Runtime/GfxBackends/vulkan/Tests/Fixtures/X11WindowPixels.h"
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanSwapChain.h"
#include "Runtime/Platform/Linux/Displays.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The names of the watched entry points in the order the device called them.
struct DeviceCallLog
{
    // Static, since a hook without captures can reach nothing else. Only one log may be alive at a
    // time: constructing another clears this list and overwrites the forwarding pointers below.
    static inline std::vector<std::string> calls;
    // What each hook forwards to. The pointers are filled in the constructor's body, after the
    // overrides have been made, so no watched entry point may be called in between.
    static inline PFN_vkCreateFence createFence = nullptr;
    static inline PFN_vkDestroyFence destroyFence = nullptr;
    static inline PFN_vkCreateCommandPool createPool = nullptr;
    static inline PFN_vkDestroyCommandPool destroyPool = nullptr;
    static inline PFN_vkCreateBuffer createBuffer = nullptr;
    static inline PFN_vkQueueWaitIdle waitIdle = nullptr;
    static inline PFN_vkBeginCommandBuffer begin = nullptr;
    static inline PFN_vkCmdClearAttachments clearAttachments = nullptr;
    static inline PFN_vkCmdBeginRenderPass beginPass = nullptr;
    static inline PFN_vkQueueSubmit submit = nullptr;

    DeviceCallLog()
        : m_CreateFence(g_Vulkan.vkCreateFence,
                        [](VkDevice d, const VkFenceCreateInfo* i, const VkAllocationCallbacks* a, VkFence* f) {
                            // The name is logged before the call is forwarded, so the list shows
                            // the order in which calls began, whether or not they succeed.
                            calls.push_back("vkCreateFence");
                            return createFence(d, i, a, f);
                        })
        , m_DestroyFence(g_Vulkan.vkDestroyFence,
                         [](VkDevice d, VkFence f, const VkAllocationCallbacks* a) {
                             calls.push_back("vkDestroyFence");
                             destroyFence(d, f, a);
                         })
        , m_CreatePool(g_Vulkan.vkCreateCommandPool,
                       [](VkDevice d, const VkCommandPoolCreateInfo* i, const VkAllocationCallbacks* a, VkCommandPool* p) {
                           calls.push_back("vkCreateCommandPool");
                           return createPool(d, i, a, p);
                       })
        , m_DestroyPool(g_Vulkan.vkDestroyCommandPool,
                        [](VkDevice d, VkCommandPool p, const VkAllocationCallbacks* a) {
                            calls.push_back("vkDestroyCommandPool");
                            destroyPool(d, p, a);
                        })
        , m_CreateBuffer(g_Vulkan.vkCreateBuffer,
                         [](VkDevice d, const VkBufferCreateInfo* i, const VkAllocationCallbacks* a, VkBuffer* b) {
                             // The size is part of the entry, which lets a test pick out one
                             // particular buffer, such as the geometry ring, among all the buffers
                             // the device creates.
                             calls.push_back("vkCreateBuffer " + std::to_string(i->size));
                             return createBuffer(d, i, a, b);
                         })
        , m_WaitIdle(g_Vulkan.vkQueueWaitIdle,
                     [](VkQueue q) {
                         calls.push_back("vkQueueWaitIdle");
                         return waitIdle(q);
                     })
        , m_Begin(g_Vulkan.vkBeginCommandBuffer,
                  [](VkCommandBuffer c, const VkCommandBufferBeginInfo* i) {
                      // Command buffers are told apart by their inheritance info: none means a
                      // primary, one with a render pass means a secondary that continues that
                      // pass, and one without a pass means a secondary recorded outside any pass.
                      if (i->pInheritanceInfo == nullptr)
                          calls.push_back("begin primary");
                      else
                          calls.push_back(i->pInheritanceInfo->renderPass != VK_NULL_HANDLE ? "begin secondary inside" : "begin secondary");
                      return begin(c, i);
                  })
        , m_ClearAttachments(g_Vulkan.vkCmdClearAttachments,
                             [](VkCommandBuffer c, uint32_t n, const VkClearAttachment* a, uint32_t r, const VkClearRect* rects) {
                                 calls.push_back("vkCmdClearAttachments");
                                 clearAttachments(c, n, a, r, rects);
                             })
        , m_BeginPass(g_Vulkan.vkCmdBeginRenderPass,
                      [](VkCommandBuffer c, const VkRenderPassBeginInfo* i, VkSubpassContents contents) {
                          // A pass that clears on load logs its first clear value as 0 to 255
                          // channels, rounded to the nearest: red on a 32 x 32 target gives
                          // "vkCmdBeginRenderPass 32x32 255 0 0 255". A pass without clear values
                          // logs the size alone, so a test can tell clearing from loading.
                          std::string line = "vkCmdBeginRenderPass " + std::to_string(i->renderArea.extent.width) + "x" +
                                             std::to_string(i->renderArea.extent.height);
                          if (i->clearValueCount > 0)
                              for (const float channel : i->pClearValues[0].color.float32)
                                  line += " " + std::to_string(int(channel * 255.0f + 0.5f));
                          calls.push_back(line);
                          beginPass(c, i, contents);
                      })
        , m_Submit(g_Vulkan.vkQueueSubmit, [](VkQueue q, uint32_t n, const VkSubmitInfo* s, VkFence f) {
            calls.push_back("vkQueueSubmit");
            return submit(q, n, s, f);
        })
    {
        // Statics outlive the log object, so entries of an earlier test must be dropped here.
        calls.clear();
        beginPass = m_BeginPass.Original();
        createFence = m_CreateFence.Original();
        destroyFence = m_DestroyFence.Original();
        createPool = m_CreatePool.Original();
        destroyPool = m_DestroyPool.Original();
        createBuffer = m_CreateBuffer.Original();
        waitIdle = m_WaitIdle.Original();
        begin = m_Begin.Original();
        clearAttachments = m_ClearAttachments.Original();
        submit = m_Submit.Original();
    }
    static ptrdiff_t First(const std::string& name, size_t from = 0)
    {
        // Compares whole entries and returns the position in the full list, not relative to from,
        // so positions found with different starting points can be compared. -1 means not found.
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i] == name)
                return ptrdiff_t(i);
        return -1;
    }
    static ptrdiff_t Count(const std::string& name, size_t from = 0)
    {
        // The start is clamped to the end of the list, as an iterator past the end would be
        // undefined. Matching is exact: "begin secondary" does not count "begin secondary inside",
        // and a bare pass size does not count passes with clear values.
        return std::count(calls.begin() + ptrdiff_t(std::min(from, calls.size())), calls.end(), name);
    }

    test::VulkanEntryPointOverride<PFN_vkCreateFence> m_CreateFence;
    test::VulkanEntryPointOverride<PFN_vkDestroyFence> m_DestroyFence;
    test::VulkanEntryPointOverride<PFN_vkCreateCommandPool> m_CreatePool;
    test::VulkanEntryPointOverride<PFN_vkDestroyCommandPool> m_DestroyPool;
    test::VulkanEntryPointOverride<PFN_vkCreateBuffer> m_CreateBuffer;
    test::VulkanEntryPointOverride<PFN_vkQueueWaitIdle> m_WaitIdle;
    test::VulkanEntryPointOverride<PFN_vkBeginCommandBuffer> m_Begin;
    test::VulkanEntryPointOverride<PFN_vkCmdClearAttachments> m_ClearAttachments;
    test::VulkanEntryPointOverride<PFN_vkCmdBeginRenderPass> m_BeginPass;
    test::VulkanEntryPointOverride<PFN_vkQueueSubmit> m_Submit;
};

// The device events the plug-in record receives while it is installed.
struct PluginEventLog
{
    // Renderer and event in the order received. Static for the same reason as the call log: the
    // callback in the record captures nothing.
    static inline std::vector<std::pair<GfxDeviceRenderer, PluginDeviceEvent>> events;
    // Must be constructed before the device to catch its initialize event. The record is installed
    // by address, so this object has to stay in place until the destructor reinstates the previous
    // record.
    PluginEventLog() : m_Previous(GetNativePluginEvents())
    {
        events.clear();
        m_Record.sendDeviceEvent = [](GfxDeviceRenderer renderer, PluginDeviceEvent event) { events.emplace_back(renderer, event); };
        SetNativePluginEvents(&m_Record);
    }
    ~PluginEventLog() { SetNativePluginEvents(m_Previous); }
    NativePluginEvents m_Record;
    const NativePluginEvents* m_Previous;
};

class VulkanGfxDeviceTest : public test::VulkanTest
{
protected:
    void TearDown() override { DestroyDevice(); }
    VulkanGfxDevice* CreateDevice()
    {
        // The new pointer replaces m_Device without looking at the old one. A test that wants a
        // second device while one is alive must call CreateGfxDevice directly, or the fixture
        // would lose the first and never destroy it.
        GfxDevice* device = CreateGfxDevice(GfxDeviceRenderer::Vulkan);
        m_Device = static_cast<VulkanGfxDevice*>(device);
        return m_Device;
    }
    void DestroyDevice()
    {
        // A test may destroy the device early to check the teardown; the pointer is then null and
        // the fixture's own TearDown does nothing more.
        if (m_Device != nullptr)
            MORIX_DELETE(static_cast<GfxDevice*>(m_Device), kMemGfxDevice);
        m_Device = nullptr;
    }
    VulkanGfxDevice* m_Device = nullptr;
};

TEST_F(VulkanGfxDeviceTest, TheDeviceLayerCreatesItForTheVulkanKindAndTearsItDownInOrder)
{
    // Both logs come first, because construction itself is what is being observed.
    PluginEventLog events;
    DeviceCallLog log;
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), GfxDeviceRenderer::Vulkan);
    EXPECT_EQ(GetVulkanDevice(), device);
    EXPECT_FALSE(device->IsJobDevice());
    EXPECT_EQ(device->GetJobDeviceCount(), 0u) << "job devices exist only with native graphics jobs";
    EXPECT_EQ(device->GetRecordingState(), CommandBufferState::OutsideRenderPass) << "a command buffer is open after construction";
    EXPECT_EQ(device->GetCurrentImageIndex(), -1) << "nothing acquired before the swap chain exists";
    EXPECT_FALSE(device->IsValidState());
    // No frame has been submitted yet, so the frame being recorded carries the value directly
    // after the last completed one.
    EXPECT_EQ(device->GetFrameFenceValue(), GetFenceRing().GetCompletedValue() + 1);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0], std::make_pair(GfxDeviceRenderer::Vulkan, kPluginDeviceInitialize));

    // The fence ring (step 5) before the rings (step 7), both before the primary's pool (step 11).
    const ptrdiff_t fence = DeviceCallLog::First("vkCreateFence");
    const ptrdiff_t geometryRing = DeviceCallLog::First("vkCreateBuffer " + std::to_string(VulkanGfxDevice::kGeometryRingSize));
    const ptrdiff_t uniformRing = DeviceCallLog::First("vkCreateBuffer " + std::to_string(VulkanGfxDevice::kUniformRingSize));
    const ptrdiff_t pool = DeviceCallLog::First("vkCreateCommandPool");
    EXPECT_EQ(DeviceCallLog::Count("vkCreateFence"), 3) << "three frames in flight";
    // A missing call is reported as -1, which would slip through the less-than checks below; these
    // assertions make sure that every position is real.
    ASSERT_GE(fence, 0);
    ASSERT_GE(geometryRing, 0);
    ASSERT_GE(uniformRing, 0);
    ASSERT_GE(pool, 0);
    EXPECT_LT(fence, geometryRing);
    EXPECT_LT(geometryRing, uniformRing);
    EXPECT_LT(uniformRing, pool);

    // Marks where construction ends in the log, so the searches below see only what the teardown
    // called.
    const size_t teardown = DeviceCallLog::calls.size();
    DestroyDevice();
    EXPECT_EQ(GetVulkanDevice(), nullptr);
    ASSERT_EQ(events.events.size(), 2u);
    EXPECT_EQ(events.events[1], std::make_pair(GfxDeviceRenderer::Vulkan, kPluginDeviceShutdown));
    const ptrdiff_t idle = DeviceCallLog::First("vkQueueWaitIdle", teardown);
    const ptrdiff_t poolGone = DeviceCallLog::First("vkDestroyCommandPool", teardown);
    const ptrdiff_t fenceGone = DeviceCallLog::First("vkDestroyFence", teardown);
    ASSERT_GE(idle, 0);
    ASSERT_GE(poolGone, 0);
    EXPECT_LT(idle, poolGone) << "no pool entry goes before the queue is idle";
    // Also proves that a fence was destroyed: idle is at least 0 here, so a missing entry at -1
    // would fail.
    EXPECT_LT(idle, fenceGone);
    EXPECT_EQ(DeviceCallLog::Count("vkDestroyFence", teardown), 3);
}

TEST_F(VulkanGfxDeviceTest, ThePipelineCacheIsLoadedFromTheTemporaryCacheFolderAndPublished)
{
    const std::string path = std::string(GetTemporaryCachePath().c_str()) + "/vulkan_pso_cache.bin";
    // Looked up before the device is created, because the message to expect depends on whether an
    // earlier run left a cache file behind. Without the file the exact text is known; with it only
    // the common prefix is checked.
    const bool present = std::ifstream(path, std::ios::binary).good();
    test::ConsoleCapture console(true);
    ASSERT_NE(CreateDevice(), nullptr);
    ASSERT_NE(m_Device->GetPipelineCache(), nullptr);
    EXPECT_EQ(std::string(m_Device->GetPipelineCache()->GetPath().c_str()), path);
    EXPECT_EQ(GetPublishedPipelineCache(), m_Device->GetPipelineCache()->GetHandle());
    if (!present)
        EXPECT_NE(console.Text().find("Vulkan PSO: cache data not found [path=" + path + "]\n"), std::string::npos) << console.Text();
    else
        EXPECT_NE(console.Text().find("Vulkan PSO: "), std::string::npos) << console.Text();
    DestroyDevice();
    // The published handle must go with the device, or later users would hold a destroyed cache.
    EXPECT_EQ(GetPublishedPipelineCache(), VkPipelineCache(VK_NULL_HANDLE));
}

TEST_F(VulkanGfxDeviceTest, OnlyOneMainDeviceExists)
{
    ASSERT_NE(CreateDevice(), nullptr);
    // Bypasses CreateDevice, which would overwrite m_Device with the null result and leave the
    // first device undestroyed.
    EXPECT_EQ(CreateGfxDevice(GfxDeviceRenderer::Vulkan), nullptr);
    EXPECT_EQ(GetVulkanDevice(), m_Device);
}

TEST_F(VulkanGfxDeviceTest, OutsideTheRenderPassTwiceRecordsNothingTheSecondTime)
{
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    // Installed after creation, so the list starts empty and holds only what the next calls
    // record.
    DeviceCallLog log;
    VKCommandBuffer* before = device->GetCurrentCommandBuffer();
    // The device already has a command buffer open outside a pass after construction, so even this
    // first request has nothing to do.
    device->EnsureOutsideRenderPass();
    device->EnsureOutsideRenderPass();
    EXPECT_TRUE(DeviceCallLog::calls.empty());
    EXPECT_EQ(device->GetCurrentCommandBuffer(), before);
    // A flush hands it to the executor (which replays it into the frame's primary) and closes
    // it; the next stretch opens one new secondary.
    device->FlushCommandBuffers();
    EXPECT_EQ(device->GetRecordingState(), CommandBufferState::Closed);
    EXPECT_EQ(device->GetCurrentCommandBuffer(), nullptr);
    EXPECT_EQ(DeviceCallLog::Count("begin secondary"), 0);
    // The log still runs from before the flush, so the count of one below means that the flush
    // itself opened no secondary and this call opened exactly one.
    device->EnsureOutsideRenderPass();
    EXPECT_EQ(DeviceCallLog::Count("begin secondary"), 1);
    EXPECT_EQ(DeviceCallLog::Count("begin secondary inside"), 0);
    EXPECT_NE(device->GetCurrentCommandBuffer(), before) << "the flushed one is in flight";
}

// Render textures of 32 x 32 (RGBA8) on a device without a window.
class VulkanTargetsTest : public VulkanGfxDeviceTest
{
protected:
    void SetUp() override
    {
        VulkanGfxDeviceTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the code below would go on with a fixture that is not ready.
        if (HasFatalFailure())
            return;
        ASSERT_NE(CreateDevice(), nullptr);
        for (RenderSurfaceHandle& target : m_Targets)
        {
            target = m_Device->CreateRenderColorSurface(0, kSize, kSize, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0));
            ASSERT_NE(target, nullptr);
        }
        // Clears are bounded by the viewport, so it has to cover the target before a clear can
        // count as a full one.
        Viewport(0, 0, kSize, kSize);
    }
    void TearDown() override
    {
        // A test may already have destroyed the device, and its targets with it. Otherwise the
        // rendering is finished first, then the surfaces go while the device still exists, and the
        // device goes last. Tests that destroy a target themselves set its entry to null, so the
        // same handle is not destroyed twice.
        if (m_Device != nullptr)
        {
            m_Device->FinishRendering();
            for (RenderSurfaceHandle target : m_Targets)
                m_Device->DestroyRenderSurface(target);
        }
        VulkanGfxDeviceTest::TearDown();
    }
    void Viewport(int x, int y, int width, int height)
    {
        RectInt rect;
        rect.x = x;
        rect.y = y;
        rect.width = width;
        rect.height = height;
        m_Device->SetViewport(rect);
    }
    void Target(RenderSurfaceHandle surface)
    {
        RenderTargetsDesc setup;
        setup.colors[0] = surface;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
    }
    static constexpr int kSize = 32;
    RenderSurfaceHandle m_Targets[2] = {};
};

TEST_F(VulkanTargetsTest, AFoldedClearOfATargetLeftWithoutADrawIsStillPerformed)
{
    DeviceCallLog log;
    // The viewport still covers all 32 x 32 pixels, so this clear can wait for the pass to begin.
    // Turning to the other target before any draw is the critical moment: the waiting clear must
    // not be lost with the change.
    Target(m_Targets[0]);
    m_Device->Clear(kGfxClearColor, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
    Target(m_Targets[1]);
    // A clear over part of the target is recorded inside its pass.
    Viewport(0, 0, 16, 16);
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 1, 0, 1), 1.0f, 0);
    // Finishing comes before the counts, because recorded work has to reach the frame's primary
    // before all its passes have been begun.
    m_Device->FinishRendering();
    EXPECT_EQ(DeviceCallLog::Count("vkCmdBeginRenderPass 32x32 255 0 0 255"), 1) << "the first target's pass clears it by its load";
    EXPECT_EQ(DeviceCallLog::Count("vkCmdClearAttachments"), 1) << "only the partial clear is recorded";
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Targets[1]);
}

TEST_F(VulkanTargetsTest, DrawCopyDrawRecordsThreeSecondariesAndBeginsThePassAgain)
{
    // Bound before the log starts, so that the log holds only what the clear and the three
    // switches cause.
    Target(m_Targets[0]);
    DeviceCallLog log;
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    m_Device->EnsureInsideRenderPass(); // a draw
    m_Device->EnsureOutsideRenderPass(); // a copy
    m_Device->EnsureInsideRenderPass(); // a draw
    // Two stretches inside the pass and one outside it make the three secondaries. The exact
    // comparison in Count keeps the two kinds apart.
    EXPECT_EQ(DeviceCallLog::Count("begin secondary inside"), 2);
    EXPECT_EQ(DeviceCallLog::Count("begin secondary"), 1);
    m_Device->FinishRendering();
    EXPECT_EQ(DeviceCallLog::Count("vkCmdBeginRenderPass 32x32 0 0 255 255"), 1) << "the clear folds into the first begin";
    // A bare size means no clear values. If the clear were repeated on the second begin, this
    // entry would read like the first one and the earlier drawing would be wiped.
    EXPECT_EQ(DeviceCallLog::Count("vkCmdBeginRenderPass 32x32"), 1) << "the pass ended for the copy begins anew, loading what it stored";

}

TEST_F(VulkanTargetsTest, DestroyingTheCurrentTargetLeavesTheBackBuffer)
{
    Target(m_Targets[0]);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Targets[0]);
    EXPECT_EQ(m_Device->GetActiveRenderSurfaceWidth(), kSize);
    m_Device->DestroyRenderSurface(m_Targets[0]);
    // Null keeps TearDown from destroying the surface a second time.
    m_Targets[0] = nullptr;
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), m_Device->GetBackBufferDepthSurface());
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), 1);
}

// A device destroyed while a pass is open (a quit that comes between a draw and the frame's
// end) ends the pass before it submits its last work: the validation layer stays silent.
TEST_F(VulkanTargetsTest, DestroyingTheDeviceInsideAPassEndsThePassFirst)
{
    Target(m_Targets[0]);
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    m_Device->EnsureInsideRenderPass();
    ASSERT_EQ(m_Device->GetRecordingState(), CommandBufferState::InsideRenderPass);
    // The surfaces must go while the device still exists, here even with a pass open on one of
    // them. After DestroyDevice the fixture's TearDown finds no device and skips its own clean-up
    // of the targets.
    for (RenderSurfaceHandle& target : m_Targets)
    {
        m_Device->DestroyRenderSurface(target);
        target = nullptr;
    }
    DestroyDevice();
    // Checked after the destruction, so that messages raised by the teardown itself are included.
    test::CheckVulkanValidationLog();
}

TEST_F(VulkanTargetsTest, TheSubpassIndexHasFourBits)
{
    // Steps through each value four bits can hold, since 0 alone after the last step would not
    // show where the wrap happened. 15 + 1 = 16 needs a fifth bit, which leaves 0.
    for (int i = 1; i <= 15; ++i)
    {
        m_Device->NextSubPassImpl();
        EXPECT_EQ(m_Device->GetCurrentSubpassIndex(), i);
    }
    m_Device->NextSubPassImpl();
    EXPECT_EQ(m_Device->GetCurrentSubpassIndex(), 0) << "subpass 15 wraps to 0";
}

TEST_F(VulkanGfxDeviceTest, BackBufferSampleCountsFollowWhatTheFormatOffers)
{
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    // Static so that the hook without captures can read it; each case sets it just before asking
    // the device.
    static VkSampleCountFlags s_Offered = 0;
    test::VulkanEntryPointOverride<PFN_vkGetPhysicalDeviceImageFormatProperties> properties(
        g_Vulkan.vkGetPhysicalDeviceImageFormatProperties,
        [](VkPhysicalDevice, VkFormat, VkImageType, VkImageTiling, VkImageUsageFlags, VkImageCreateFlags, VkImageFormatProperties* out) {
            *out = {};
            // The other properties stay zero, so the answer can depend on the sample counts alone.
            out->sampleCounts = s_Offered;
            return VK_SUCCESS;
        });
    struct Case
    {
        VkSampleCountFlags offered;
        int32_t requested, expected;
    };
    const VkSampleCountFlags one = VK_SAMPLE_COUNT_1_BIT, two = VK_SAMPLE_COUNT_2_BIT, four = VK_SAMPLE_COUNT_4_BIT;
    // The expected values follow one rule: take the smallest offered count that is not below the
    // request, and when there is none, the largest offered. With 1 and 4 offered, 2 rises to 4 and
    // 8 falls to 4. A request of 0 behaves like 1.
    const Case cases[] = {
        {one | two | four, 8, 4}, {one | four, 2, 4}, {one, 8, 1}, {one | two | four, 4, 4}, {one | four, 1, 1},
        {one | four, 0, 1},       {one | two, 8, 2},  {one, 2, 1}, {one | four, 8, 4},
    };
    for (const Case& c : cases)
    {
        s_Offered = c.offered;
        EXPECT_EQ(device->ChooseBackBufferSampleCount(c.requested), c.expected) << "offered " << c.offered << ", asked " << c.requested;
    }
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // The capabilities are shared by the process, so the flag is saved and put back for the tests
    // that follow. While it is set, the request for 4 must give 1 although 4 is offered.
    const bool saved = caps.vkForceSingleSample;
    caps.vkForceSingleSample = true;
    s_Offered = one | two | four;
    EXPECT_EQ(device->ChooseBackBufferSampleCount(4), 1);
    caps.vkForceSingleSample = saved;
}

// Asks the installed driver with no hook in between, so the result holds for Lavapipe's set of
// counts. A driver that also offers 2 samples would answer 2 to the first question.
TEST_F(VulkanGfxDeviceTest, LavapipesOwnSampleCountsGiveFourForTwoAndEight)
{
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    // Lavapipe offers 1 and 4 samples for colour attachments.
    EXPECT_EQ(device->ChooseBackBufferSampleCount(2), 4);
    EXPECT_EQ(device->ChooseBackBufferSampleCount(8), 4);
}

TEST_F(VulkanGfxDeviceTest, SlotTableAnswers)
{
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    {
        // Each call gets its own capture in its own block, so one call's message cannot satisfy
        // the check of another.
        test::LogCapture log;
        device->CopyContextDataFrom(*device);
        EXPECT_TRUE(log.Contains("vulkan: CopyContextDataFrom call is invalid on core device."));
    }
    {
        test::LogCapture log;
        device->SetShadersMainThread(GpuProgramBindings(), nullptr);
        EXPECT_TRUE(log.Contains("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
    }
    ConstantBufferHandle handles[3];
    const uint32_t sizes[3] = {16, 32, 64};
    // On a fresh device the handles count up from 1, which leaves 0 free to mean no object, as
    // with the compute programs below.
    device->CreateComputeConstantBuffers(3, sizes, handles);
    EXPECT_EQ(handles[0].object, 1u);
    EXPECT_EQ(handles[1].object, 2u);
    EXPECT_EQ(handles[2].object, 3u);
    EXPECT_EQ(device->GetNativeDevicePointer(), static_cast<void*>(Context()->instance));
    EXPECT_EQ(device->GetDefaultHDRRTFormat(), GraphicsCapabilitiesInstance().vkDefaultHDRFormat);
    EXPECT_EQ(device->GetNativeTexturePointer(12345), 0) << "no texture record under the id";

    // Compute programs from a module of the program fixtures; code without a module gives none.
    std::ifstream file(std::string(MORIX_PROGRAM_FIXTURE_MODULES) + "/kernel.comp.spv", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration. The assertion after it catches a fixture file that could not be
    // opened, which would read as an empty string.
    const std::string code((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(code.empty());
    ComputeProgramHandle program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(code.data()), code.size());
    EXPECT_NE(program.object, 0u);
    // The handle is passed by reference and set to 0, so the caller cannot go on using the
    // destroyed program.
    device->DestroyComputeProgram(program);
    EXPECT_EQ(program.object, 0u);
    // SPIR-V is a stream of 32-bit words, so 3 bytes do not hold even one; the answer is the null
    // handle.
    EXPECT_EQ(device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(code.data()), 3).object, 0u);
    EXPECT_EQ(device->GetRenderSurfaceRecordSize(), sizeof(VKRenderSurface));

    // Channels 0, 3 and 4 have a dimension: mask 0x19; equal keys give the same declaration.
    VertexDeclarationKey key;
    uint8_t bytes[32] = {};
    // Each channel takes four bytes of the key and the last of them holds the dimension, so
    // channel 3 writes byte 3 * 4 + 3 = 15. Channels 0, 3 and 4 set bits 1 + 8 + 16 = 25, which is
    // 0x19.
    bytes[0 * 4 + 3] = 3;
    bytes[3 * 4 + 3] = 2;
    bytes[4 * 4 + 3] = 4;
    std::memcpy(key.words, bytes, sizeof(bytes));
    VertexDeclaration* declaration = device->GetVertexDeclaration(key);
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(static_cast<VulkanVertexDeclaration*>(declaration)->channelMask, 0x19);
    // The pipelines read the same declaration as their vertex layout.
    EXPECT_EQ(static_cast<VertexDeclarationVK*>(declaration)->GetLayout()[3].dimension, 2);
    // The same pointer is expected, not just equal content: the second request must find the
    // declaration made by the first.
    EXPECT_EQ(device->GetVertexDeclaration(key), declaration);
}

TEST_F(VulkanGfxDeviceTest, AJobDeviceRefusesResourcesAndRecordsNoTargets)
{
    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    // Built by hand with the main device's context and without any job running. The main device
    // has to exist, because the declaration request below is passed on to it.
    VulkanJobGfxDevice* job = MORIX_NEW(VulkanJobGfxDevice, kMemGfxDevice, kMemGfxDevice, *Context());
    EXPECT_TRUE(job->IsJobDevice());
    EXPECT_EQ(job->GetCurrentImageIndex(), -1);
    // Outside a job no recorder has been handed to it, so there is no command buffer to return.
    EXPECT_EQ(job->AcquireCommandBuffer(), nullptr);
    {
        test::LogCapture log;
        EXPECT_EQ(job->CreateBuffer(GfxBufferDesc(), nullptr), nullptr);
        EXPECT_TRUE(log.Contains("Can't create buffers from graphics jobs"));
    }
    {
        test::LogCapture log;
        job->DeleteBuffer(nullptr);
        EXPECT_TRUE(log.Contains("Can't delete buffers from graphics jobs"));
    }
    // Forwarded to the main device.
    VertexDeclarationKey key;
    EXPECT_EQ(job->GetVertexDeclaration(key), device->GetVertexDeclaration(key));
    // Starts after the forwarded calls, so an empty list speaks for the clear alone.
    DeviceCallLog calls;
    job->Clear(kGfxClearAll, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
    EXPECT_TRUE(DeviceCallLog::calls.empty());
    // Goes before the fixture's TearDown destroys the main device and before the context goes.
    MORIX_DELETE(job, kMemGfxDevice);
}

// ---- On a window of the X server (the Xvfb run).

constexpr int kWindowSize = 64;

class X11VulkanGfxDeviceTest : public VulkanGfxDeviceTest
{
protected:
    void SetUp() override
    {
        VulkanGfxDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        // Without an X server the test is skipped rather than failed. TearDown still runs after a
        // skip, then without a device or an opened window.
        if (!test::StartX11Video())
            GTEST_SKIP() << test::kX11VideoSkipReason;
        ASSERT_TRUE(m_X11.Open("device", kWindowSize));
        m_Window = m_X11.Window();
    }
    void TearDown() override
    {
        // The device comes first, as its swap chain is built on the window that Close takes away.
        DestroyDevice();
        m_X11.Close();
        m_Window = nullptr;
    }
    VulkanGfxDevice* CreateWindowDevice(int size = kWindowSize)
    {
        VulkanGfxDevice* device = CreateDevice();
        if (device != nullptr)
        {
            // Creation alone gives no swap chain, so frames can be presented only after this call.
            // The viewport is then set to the same size, because ClearFrame relies on it covering
            // the whole back buffer.
            device->ResizeSwapChain(m_Window, kWindowSize, kWindowSize, size, size, 60, false, 0);
            RectInt viewport;
            viewport.width = viewport.height = size;
            device->SetViewport(viewport);
        }
        return device;
    }
    void ClearFrame(VulkanGfxDevice& device, const ColorRGBA& color)
    {
        // One complete frame in the order the device needs: begin, record, end, present. It uses
        // the current viewport and target, so a test that changed either has to restore them
        // before calling this.
        device.BeginFrame();
        device.Clear(kGfxClearAll, color, 1.0f, 0);
        device.EndFrame();
        device.PresentFrame(0);
    }
    // What the window shows once it matches or a second has passed.
    template<class Matches>
    std::vector<uint32_t> WindowPixels(Matches matches)
    {
        // Presentation is not instantaneous, so the test passes the condition it waits for. The
        // pixels come back even when they never matched, which is why callers check them again.
        return m_X11.PixelsWhen(matches);
    }
    static bool AllEqual(const std::vector<uint32_t>& pixels, uint32_t value)
    {
        // The size is checked first, since all_of is true for an empty list and a failed read
        // would otherwise pass as a match.
        return pixels.size() == size_t(kWindowSize) * kWindowSize &&
               std::all_of(pixels.begin(), pixels.end(), [value](uint32_t p) { return p == value; });
    }

    test::X11TestWindow m_X11;
    SDL_Window* m_Window = nullptr;
};

TEST_F(X11VulkanGfxDeviceTest, TheWindowIsClearedToTheColourAndPresented)
{
    VulkanGfxDevice* device = CreateWindowDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsValidState()) << "the swap chain's first image names the back buffer";
    // The window's format is UNORM (gamma space): k/255 is stored as k.
    for (const int k : {0x20, 0x80, 0xC8})
    {
        const float value = float(k) / 255.0f;
        ClearFrame(*device, ColorRGBA(value, 0.0f, 1.0f - value, 1.0f));
        // Window pixels are 0xRRGGBB. For k = 0x20 the red is 0x20 and the blue 255 - 32 = 0xDF,
        // giving 0x2000DF; different values in the two channels would reveal a swapped order.
        const uint32_t expected = (uint32_t(k) << 16) | uint32_t(255 - k);
        const std::vector<uint32_t> pixels = WindowPixels([&](const std::vector<uint32_t>& p) { return AllEqual(p, expected); });
        // Fatal, because the message below reads pixels[0].
        ASSERT_EQ(pixels.size(), size_t(kWindowSize) * kWindowSize);
        EXPECT_TRUE(AllEqual(pixels, expected)) << std::hex << "k " << k << ": first pixel 0x" << pixels[0];
    }
}

TEST_F(X11VulkanGfxDeviceTest, AFullClearFoldsIntoTheLoadAndAViewportClearOnlyItsBlock)
{
    VulkanGfxDevice* device = CreateWindowDevice();
    ASSERT_NE(device, nullptr);
    {
        // The block ends this log before the next one is made, since both would use the same
        // static list.
        DeviceCallLog calls;
        ClearFrame(*device, ColorRGBA(1, 0, 0, 1));
        EXPECT_EQ(DeviceCallLog::Count("vkCmdClearAttachments"), 0) << "the full clear is the pass's load";
    }
    // The next frame: a full green clear, then a blue one over the 32 x 32 block at (16, 8).
    DeviceCallLog calls;
    device->BeginFrame();
    RectInt full;
    full.width = full.height = kWindowSize;
    // Set explicitly to the whole window, so the green clear can fold into the pass's load and the
    // one counted vkCmdClearAttachments call belongs to the blue block.
    device->SetViewport(full);
    device->Clear(kGfxClearAll, ColorRGBA(0, 1, 0, 1), 1.0f, 0);
    RectInt block;
    block.x = 16;
    block.y = 8;
    block.width = block.height = 32;
    device->SetViewport(block);
    device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    device->EndFrame();
    device->PresentFrame(0);
    EXPECT_EQ(DeviceCallLog::Count("vkCmdClearAttachments"), 1);
    // The viewport counts rows from the bottom, as the draws' does; the window's rows (and the
    // back buffer's) count from the top: the block covers window rows 24 to 55.
    auto expected = [&](int x, int y) {
        // The block's bottom edge is 8 rows above the window's bottom, so its first row from the
        // top is 64 - 8 - 32 = 24 and it ends before 24 + 32 = 56. Columns are not flipped: 16 to
        // 47.
        const bool inside = x >= 16 && x < 48 && y >= 24 && y < 56;
        return inside ? 0x0000FFu : 0x00FF00u;
    };
    const std::vector<uint32_t> pixels = WindowPixels([&](const std::vector<uint32_t>& p) {
        // Waits on one pixel outside the block and one inside it, at column 20 and row 30. The
        // full comparison follows below, where a wrong block gives a count of wrong pixels instead
        // of a timeout.
        return p.size() == size_t(kWindowSize) * kWindowSize && p[0] == 0x00FF00u && p[size_t(30) * kWindowSize + 20] == 0x0000FFu;
    });
    ASSERT_EQ(pixels.size(), size_t(kWindowSize) * kWindowSize);
    int wrong = 0;
    // Differences are summed, so a failure prints one number rather than up to 4096 messages.
    for (int y = 0; y < kWindowSize; ++y)
        for (int x = 0; x < kWindowSize; ++x)
            wrong += pixels[size_t(y) * kWindowSize + x] != expected(x, y) ? 1 : 0;
    EXPECT_EQ(wrong, 0);
}

// What the frame drew into render textures goes to the queue when the frame turns to the back
// buffer (a driver that executes at submission then draws it while the rest is recorded), once
// however many textures came before, and the texture keeps what its pass drew. A frame drawn
// only into the back buffer is submitted once, at its present.
TEST_F(X11VulkanGfxDeviceTest, RenderTextureWorkIsSubmittedWhenTheFrameTurnsToTheBackBuffer)
{
    VulkanGfxDevice* device = CreateWindowDevice();
    ASSERT_NE(device, nullptr);
    // A complete first frame before the log starts, so that work left over from creating the
    // device and swap chain does not enter the submit counts.
    ClearFrame(*device, ColorRGBA(0, 0, 0, 1));
    constexpr int kSize = 32;
    RenderSurfaceHandle textures[2] = {};
    for (RenderSurfaceHandle& texture : textures)
    {
        texture = device->CreateRenderColorSurface(0, kSize, kSize, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0));
        ASSERT_NE(texture, nullptr);
    }
    const auto target = [&](RenderSurfaceHandle color, RenderSurfaceHandle depth, int size) {
        RenderTargetsDesc setup;
        setup.colors[0] = color;
        setup.depth = depth;
        device->SetRenderTargets(setup);
        RectInt viewport;
        viewport.width = viewport.height = size;
        device->SetViewport(viewport);
    };
    // Colour, depth and viewport are restored together; with the texture's 32 x 32 viewport left
    // in place, clears of the back buffer would cover only part of it.
    const auto backBuffer = [&] { target(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface(), kWindowSize); };

    DeviceCallLog log;
    device->BeginFrame();
    backBuffer();
    // Leaving the back buffer for a texture after this clear must not submit anything; only the
    // way back does.
    device->Clear(kGfxClearAll, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    target(textures[0], nullptr, kSize);
    device->Clear(kGfxClearColor, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
    RectInt corner;
    corner.width = corner.height = 8;
    // A viewport smaller than the texture forces the green clear to be recorded inside the pass,
    // so the texture holds both a load clear and recorded work when it is handed over.
    device->SetViewport(corner);
    device->Clear(kGfxClearColor, ColorRGBA(0, 1, 0, 1), 1.0f, 0); // recorded inside the pass
    target(textures[1], nullptr, kSize);
    device->Clear(kGfxClearColor, ColorRGBA(1, 1, 0, 1), 1.0f, 0);
    EXPECT_EQ(DeviceCallLog::Count("vkQueueSubmit"), 0) << "nothing is submitted between render textures";
    backBuffer();
    EXPECT_EQ(DeviceCallLog::Count("vkQueueSubmit"), 1) << "both textures' work is handed over at the turn";
    device->Clear(kGfxClearColor, ColorRGBA(0, 1, 1, 1), 1.0f, 0);
    // The back buffer is already the target and no texture work has been recorded since the last
    // turn, so this repeat must not submit again.
    backBuffer();
    device->EndFrame();
    device->PresentFrame(0);
    EXPECT_EQ(DeviceCallLog::Count("vkQueueSubmit"), 2) << "then the present's";

    ClearFrame(*device, ColorRGBA(1, 0, 1, 1));
    // The counts run on through the whole log: two from the frame before plus this present.
    EXPECT_EQ(DeviceCallLog::Count("vkQueueSubmit"), 3) << "a frame without render textures submits at its present alone";
    const std::vector<uint32_t> pixels = WindowPixels([&](const std::vector<uint32_t>& p) { return AllEqual(p, 0xFF00FFu); });
    EXPECT_TRUE(AllEqual(pixels, 0xFF00FFu));

    // The first texture kept its red clear and the green corner drawn before the hand-over.
    target(textures[0], nullptr, kSize);
    std::vector<uint8_t> texels(size_t(kSize) * kSize * 4);
    RectInt whole;
    whole.width = whole.height = kSize;
    ASSERT_TRUE(device->CaptureScreenshot(whole, texels.data()));
    const auto texel = [&](int x, int y) {
        // Texels are four bytes each in rows of kSize, so (x, y) starts at byte (y * 32 + x) * 4.
        const uint8_t* t = &texels[(size_t(y) * kSize + size_t(x)) * 4];
        return std::vector<int>{t[0], t[1], t[2], t[3]};
    };
    int green = 0;
    int red = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            green += texel(x, y) == std::vector<int>{0, 255, 0, 255} ? 1 : 0;
            red += texel(x, y) == std::vector<int>{255, 0, 0, 255} ? 1 : 0;
        }
    // Only the number of texels is checked, not their place, so the result does not depend on
    // whether rows count from the top or the bottom. 64 green and 960 red make up all 1024,
    // leaving no room for a third colour.
    EXPECT_EQ(green, 8 * 8);
    EXPECT_EQ(red, kSize * kSize - 8 * 8);
    // The capture has just used the first texture, so rendering is finished before the textures
    // are destroyed.
    device->FinishRendering();
    for (RenderSurfaceHandle texture : textures)
        device->DestroyRenderSurface(texture);
}

TEST_F(X11VulkanGfxDeviceTest, AFrameThatNeverUsesTheBackBufferStillPresents)
{
    VulkanGfxDevice* device = CreateWindowDevice();
    ASSERT_NE(device, nullptr);
    ClearFrame(*device, ColorRGBA(0, 0, 1, 1));
    const uint64_t before = device->GetFrameFenceValue();
    for (int frame = 0; frame < 5; ++frame)
    {
        // The frame records nothing at all. The present still has to go through, or the frame and
        // its fence would never advance.
        device->BeginFrame();
        device->EndFrame();
        device->PresentFrame(0);
        // After a present no image is held, marked by -2. That differs from -1, the value before a
        // swap chain exists.
        EXPECT_EQ(device->GetCurrentImageIndex(), -2);
    }
    EXPECT_EQ(device->GetFrameFenceValue(), before + 5) << "every present took a fence";
    EXPECT_LE(GetFenceRing().GetInFlightCount(), 3u);
    // A normal frame afterwards shows that the empty ones left the swap chain usable.
    ClearFrame(*device, ColorRGBA(1, 1, 0, 1));
    const std::vector<uint32_t> pixels = WindowPixels([&](const std::vector<uint32_t>& p) { return AllEqual(p, 0xFFFF00u); });
    EXPECT_TRUE(AllEqual(pixels, 0xFFFF00u));
}

// What a graphics job found of the recorder it was given; it clears the window to its colour.
struct RecorderProbeJob final : GraphicsJobContext
{
    ColorRGBA color;
    // Null after the job means that it found no usable recorder. The test only compares this
    // address with others and never follows it, as the recorder goes back to the device.
    const VKCommandBuffer* recorder = nullptr;
    uint64_t recorderFrameValue = 0;
    size_t recorderHandles = 0;
    uint64_t deviceFrameValue = 0;
};

void RunRecorderProbe(GraphicsJobContext* base, void*)
{
    RecorderProbeJob& job = *static_cast<RecorderProbeJob*>(base);
    // Each worker finds its device through the thread it runs on, so this must be called from
    // inside the job.
    VulkanJobGfxDevice* device = GetThreadVulkanDevice();
    VKCommandBuffer* recorder = device != nullptr ? device->GetCurrentCommandBuffer() : nullptr;
    // Leaves the result fields at their defaults, and the test's assertion on the main thread
    // reports the frame. Nothing is asserted on the worker.
    if (recorder == nullptr || !recorder->HasOpenCommandBuffer())
        return;
    job.recorder = recorder;
    job.recorderFrameValue = recorder->GetFrameValue();
    job.recorderHandles = recorder->GetUsedList().size();
    job.deviceFrameValue = device->GetFrameFenceValue();
    VkClearAttachment clear = {};
    clear.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    clear.clearValue.color = {{job.color.r, job.color.g, job.color.b, job.color.a}};
    VkClearRect rect = {};
    rect.rect.extent = {uint32_t(kWindowSize), uint32_t(kWindowSize)};
    rect.layerCount = 1;
    // A clear of attachments is valid only inside a render pass. The recorder can take it because
    // the test enters the pass before it starts the jobs.
    g_Vulkan.vkCmdClearAttachments(recorder->GetCommandBuffer(), 1, &clear, 1, &rect);
}

// A job's recorder comes from the device's pool and is made ready by the job on its worker: in
// later frames, with the recorders of earlier frames back in the pool, each job still starts
// from an empty recorder of its own frame (one handle, the one it records into), and the window
// shows the last frame's job.
TEST_F(X11VulkanGfxDeviceTest, GraphicsJobsOfLaterFramesGetEmptyRecordersOfTheirFrame)
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    // Has to be set before the device is created, since that is when it decides whether to have
    // job devices.
    SetGfxThreadingMode(kGfxThreadingModeNativeJobs);
    // Optional, so that the workers can be stopped at a chosen point: after the device is gone and
    // before the threading mode is restored.
    std::optional<test::ScopedJobWorkers> workers(std::in_place, 2);
    VulkanGfxDevice* device = CreateWindowDevice();
    ASSERT_NE(device, nullptr);
    std::vector<const VKCommandBuffer*> seen;
    bool reused = false;
    // More frames than the three in flight, so that recorders of finished frames have time to
    // return to the pool and be handed out again.
    constexpr int kFrames = 8;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        device->BeginFrame();
        device->Clear(kGfxClearAll, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
        // The jobs record into the pass that is open on the device, and the device's blue clear
        // must come before them.
        device->EnsureInsideRenderPass();
        RecorderProbeJob jobs[2];
        jobs[0].color = ColorRGBA(0, 1, 0, 1);
        // Alternates so that a stale frame can be told from the last one. The last index, 7, is
        // odd, so yellow must be on screen at the end; red would be frame 6.
        jobs[1].color = frame % 2 == 0 ? ColorRGBA(1, 0, 0, 1) : ColorRGBA(1, 1, 0, 1);
        GraphicsJobContext* list[2] = {&jobs[0], &jobs[1]};
        device->ExecuteGraphicsJobs(2, &RunRecorderProbe, list, nullptr, JobGroupHandle{});
        // The job records live on this iteration's stack and are read just below, so the jobs have
        // to be finished by now.
        device->SyncAsyncJobs();
        for (const RecorderProbeJob& job : jobs)
        {
            ASSERT_NE(job.recorder, nullptr) << "frame " << frame;
            EXPECT_EQ(job.recorderFrameValue, job.deviceFrameValue) << "frame " << frame;
            // The used list must hold just the handle that the job is recording into. A recorder
            // returned to the pool without being emptied would show more than one.
            EXPECT_EQ(job.recorderHandles, 1u) << "frame " << frame << ": nothing left of an earlier frame";
            reused |= std::find(seen.begin(), seen.end(), job.recorder) != seen.end();
            seen.push_back(job.recorder);
        }
        device->EndFrame();
        device->PresentFrame(0);
    }
    EXPECT_TRUE(reused) << "recorders of earlier frames came back to later ones";
    // The last frame's second job (yellow) over its first and over the device's clear.
    const std::vector<uint32_t> pixels = WindowPixels([&](const std::vector<uint32_t>& p) { return AllEqual(p, 0xFFFF00u); });
    EXPECT_TRUE(AllEqual(pixels, 0xFFFF00u));
    device->FinishRendering();
    DestroyDevice();
    workers.reset();
    SetGfxThreadingMode(mode);
}

TEST_F(X11VulkanGfxDeviceTest, ManyFramesKeepThreeInFlightAndReuseTheirCommandBuffers)
{
    VulkanGfxDevice* device = CreateWindowDevice();
    ASSERT_NE(device, nullptr);
    for (int frame = 0; frame < 30; ++frame)
    {
        // Alternates between black and red, so neighbouring frames differ.
        ClearFrame(*device, ColorRGBA(float(frame % 2), 0, 0, 1));
        EXPECT_LE(GetFenceRing().GetInFlightCount(), 3u);
    }
    // The pools stop growing once three frames are in flight.
    EXPECT_LE(device->GetAcquireSemaphoreCount(), 5u);
    EXPECT_LE(device->GetFreePrimaryCount() + device->GetFreeSecondaryCount(), 16u);
}

TEST_F(X11VulkanGfxDeviceTest, DisabledDepthAndStencilBuffersLeaveTheBackBufferWithoutDepth)
{
    for (const bool disabled : {false, true})
    {
        SCOPED_TRACE(disabled);
        // Made anew in each round and before the device, so each device is created under its own
        // player settings.
        test::MadeManagers managers;
        managers.InstallPlayerSettings()->disableDepthAndStencilBuffers = disabled;
        VulkanGfxDevice* device = CreateWindowDevice();
        ASSERT_NE(device, nullptr);
        const VKRenderSurface* depth = device->GetOwnDepthBackBuffer();
        // Compares two truth values: the image is missing exactly when the setting disables it.
        // The depth surface record itself exists in both rounds.
        EXPECT_EQ(depth->GetImage(0) == nullptr, disabled);
        // The clear asks for depth and stencil too, which must not upset a back buffer that has
        // neither.
        ClearFrame(*device, ColorRGBA(0, 1, 0, 1));
        // Must happen inside the loop, because only one main device can exist and the next round
        // creates its own.
        DestroyDevice();
    }
}
// A quit between a draw into the back buffer and the present: the open pass on the swap
// chain's image ends before the teardown submits and waits, and nothing is reported.
TEST_F(X11VulkanGfxDeviceTest, DestroyingTheDeviceMidFrameEndsTheOpenPass)
{
    VulkanGfxDevice* device = CreateWindowDevice();
    ASSERT_NE(device, nullptr);
    // One finished frame first, so the interrupted one is not also the first use of the swap
    // chain.
    ClearFrame(*device, ColorRGBA(0, 1, 0, 1));
    device->BeginFrame();
    device->Clear(kGfxClearAll, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
    device->EnsureInsideRenderPass();
    ASSERT_EQ(device->GetRecordingState(), CommandBufferState::InsideRenderPass);
    DestroyDevice();
    test::CheckVulkanValidationLog();
}

// The fence ring as the GPU would see it while three frames run long: polls find nothing
// finished and a blocking wait holds until the test opens the gate. Only the fourth frame's
// start may block, on the oldest frame.
struct SlowFrames
{
    // The gate and the counter are atomic because the frame thread reads them inside the hook
    // while the test thread watches and opens.
    static inline std::atomic<bool> open{false};
    static inline std::atomic<int> blockingWaits{0};
    static inline PFN_vkWaitForFences real = nullptr;
    SlowFrames()
        : wait(g_Vulkan.vkWaitForFences, [](VkDevice d, uint32_t n, const VkFence* f, VkBool32 all, uint64_t timeout) {
            // A timeout of 0 is a poll. Reporting VK_TIMEOUT makes each frame look unfinished,
            // whatever the driver has really completed.
            if (timeout == 0 && !open)
                return VK_TIMEOUT;
            if (timeout != 0)
            {
                // Counted before it starts to hold, so the test can see that a wait has begun
                // while it is still blocked.
                ++blockingWaits;
                while (!open)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Once the gate is open, the real call decides with the caller's own timeout, so a
            // later wait still honours the fence.
            return real(d, n, f, all, timeout);
        })
    {
        open = false;
        blockingWaits = 0;
        real = wait.Original();
    }
    test::VulkanEntryPointOverride<PFN_vkWaitForFences> wait;
};

TEST_F(X11VulkanGfxDeviceTest, TheFourthFrameWaitsUntilTheOldestOfThreeInFlightHasFinished)
{
    VulkanGfxDevice* device = CreateWindowDevice();
    ASSERT_NE(device, nullptr);
    SlowFrames slow;
    std::atomic<int> presented{0};
    std::atomic<bool> fourthBegun{false};
    // The frames run on their own thread, because the fourth start blocks and the test needs this
    // one to look at the state and open the gate.
    std::thread frames([&] {
        for (int frame = 0; frame < 3; ++frame)
        {
            ClearFrame(*device, ColorRGBA(0, 1, 0, 1));
            ++presented;
        }
        device->BeginFrame();
        device->Clear(kGfxClearAll, ColorRGBA(1, 0, 1, 1), 1.0f, 0);
        fourthBegun = true;
        device->EndFrame();
        device->PresentFrame(0);
    });
    // Gives the frame thread up to 500 * 10 ms, five seconds, to reach a blocking wait, and then
    // goes on either way so a missing wait fails the checks instead of hanging.
    for (int wait = 0; wait < 500 && SlowFrames::blockingWaits == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A little longer, so that a frame start that did not really hold has time to set fourthBegun
    // and be caught.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The state is copied while the gate is shut; afterwards all three values may move. The gate
    // is then opened and the thread joined before anything is checked, so a failed check cannot
    // leave a blocked thread behind.
    const int presentedWhileWaiting = presented;
    const bool begunWhileWaiting = fourthBegun;
    const int waits = SlowFrames::blockingWaits;
    SlowFrames::open = true;
    frames.join();
    EXPECT_EQ(presentedWhileWaiting, 3) << "three frames go into flight without waiting";
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(begunWhileWaiting) << "the fourth frame's start waited for the oldest frame";
    EXPECT_TRUE(fourthBegun);
    const std::vector<uint32_t> pixels = WindowPixels([&](const std::vector<uint32_t>& p) { return AllEqual(p, 0xFF00FFu); });
    EXPECT_TRUE(AllEqual(pixels, 0xFF00FFu));
}

// A program released while its frame is recorded lives until the GPU is past that frame.
TEST_F(X11VulkanGfxDeviceTest, AReleasedProgramLivesUntilItsFrameHasCompleted)
{
    struct WatchedProgram final : GpuProgram
    {
        explicit WatchedProgram(bool& destroyed) : destroyed(destroyed) {}
        ~WatchedProgram() override { destroyed = true; }
        // Refers to the test's own flag, so the destruction can be seen after the program itself
        // is gone.
        bool& destroyed;
    };
    VulkanGfxDevice* device = CreateWindowDevice();
    ASSERT_NE(device, nullptr);
    ClearFrame(*device, ColorRGBA(0, 0, 0, 1));
    bool destroyed = false;
    device->BeginFrame();
    device->Clear(kGfxClearAll, ColorRGBA(0, 1, 0, 1), 1.0f, 0);
    // Read while the frame is open, as each present moves the device on to a new value.
    const uint64_t frame = device->GetFrameFenceValue();
    // The device takes over the program and decides when to delete it; the test must not touch the
    // pointer again.
    device->DestroyGpuProgram(MORIX_NEW(WatchedProgram, kMemGfxDevice, destroyed));
    EXPECT_FALSE(destroyed) << "its frame is still being recorded";
    device->EndFrame();
    device->PresentFrame(0);
    // New frames keep the fence ring moving until it has passed the recorded value. The limit of 8
    // stops the loop if it never does, and the assertion after it then fails.
    for (int extra = 0; extra < 8 && GetFenceRing().GetCompletedValue() < frame; ++extra)
    {
        EXPECT_FALSE(destroyed) << "frame " << frame << " has not completed";
        ClearFrame(*device, ColorRGBA(0, 1, 0, 1));
    }
    ASSERT_GE(GetFenceRing().GetCompletedValue(), frame);
    // The next frame start collects it.
    ClearFrame(*device, ColorRGBA(0, 1, 0, 1));
    // Completion alone does not delete the program. The frame begun just before does, so the flag
    // is checked only after it.
    EXPECT_TRUE(destroyed);
}

// Three displays of records of the test's own (SDL sees one): display 2 is activated with a
// second window of the X server and presents beside the main window.
struct FakeDisplays
{
    static inline DisplayRecord records[3] = {};
    static inline SDL_Window* window = nullptr;
    static inline std::vector<int> activated;
    // Plain static functions, because the display source is a table of function pointers.
    static int Count() { return 3; }
    static const DisplayRecord* At(int index) { return index >= 0 && index < 3 ? &records[index] : nullptr; }
    static bool Activate(VulkanGfxDevice& device, DisplayPresentTarget&, int index)
    {
        // Noted so the test can prove that one display was activated, once.
        activated.push_back(index);
        // Puts display 2's swap chain on the extra window, and its success becomes the result of
        // the activation.
        return device.CreateDisplaySwapChain(window, kWindowSize, kWindowSize, 0, 1);
    }
};

TEST_F(X11VulkanGfxDeviceTest, AFurtherDisplayIsActivatedAndPresentedBeforeTheMainWindow)
{
    FakeDisplays::activated.clear();
    for (int i = 0; i < 3; ++i)
    {
        // The records are static, so each is reset before its fields are set.
        FakeDisplays::records[i] = DisplayRecord();
        FakeDisplays::records[i].index = i;
        FakeDisplays::records[i].connected = true;
    }
    FakeDisplays::records[0].active = FakeDisplays::records[0].primary = true;
    FakeDisplays::window = SDL_CreateWindow("display 2", 100, 0, kWindowSize, kWindowSize, SDL_WINDOW_SHOWN);
    ASSERT_NE(FakeDisplays::window, nullptr);
    // Fetched now because the X11 handles are needed later to read this window's pixels.
    const SystemWindowInfo second = GetSystemWindowInfo(FakeDisplays::window);
    // Static because the display list keeps using the source through its address, beyond this
    // call.
    static const DisplaySource source = {&FakeDisplays::Count, &FakeDisplays::At, &FakeDisplays::Activate};

    VulkanGfxDevice* device = CreateDevice();
    ASSERT_NE(device, nullptr);
    DisplayPresentTargetList& displays = device->GetDisplayList();
    // Must come before Fill, which builds the list from this source; otherwise the platform's own
    // displays would be counted.
    displays.SetDisplaySource(&source);
    ASSERT_TRUE(displays.Fill());
    ASSERT_EQ(displays.GetCount(), 3u);
    EXPECT_EQ(displays.GetTarget(0), nullptr) << "the main window's target waits for the first frame";
    EXPECT_EQ(displays.GetTarget(2)->window, nullptr);
    device->ResizeSwapChain(m_Window, kWindowSize, kWindowSize, kWindowSize, kWindowSize, 60, false, 0);
    // Kept to tell which swap chain is current after each change of display.
    VKSwapChain* mainChain = device->GetSwapChain();

    {
        test::LogCapture log;
        // Display 0 is already active and is accepted without an activation; 5 lies past the three
        // records and is refused. Neither may log the activation message.
        EXPECT_TRUE(device->QueryDisplay(0));
        EXPECT_FALSE(device->QueryDisplay(5));
        EXPECT_FALSE(log.Contains("Activating display"));
        EXPECT_TRUE(device->QueryDisplay(2));
        EXPECT_TRUE(log.Contains("Activating display 2"));
    }
    FakeDisplays::records[2].active = true; // the window layer's business
    EXPECT_EQ(FakeDisplays::activated, std::vector<int>{2});
    EXPECT_EQ(displays.GetCurrentIndex(), 0u);
    EXPECT_EQ(device->GetSwapChain(), mainChain) << "the main window's swap chain is current again";
    {
        test::LogCapture log;
        EXPECT_FALSE(device->QueryDisplay(2)) << "already active";
        EXPECT_FALSE(log.Contains("Activating display"));
    }

    for (int frame = 0; frame < 3; ++frame)
    {
        // The loop leaves display 2 current, so each frame has to turn back to the main window
        // before it begins.
        device->SetActiveDisplay(0);
        device->BeginFrame();
        device->Clear(kGfxClearAll, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
        // Switches in the middle of a frame: the blue clear before it belongs to the main window
        // and the red one after it to display 2. The pixel checks at the end show whether they
        // stayed apart.
        device->SetActiveDisplay(2);
        EXPECT_NE(device->GetSwapChain(), mainChain);
        device->Clear(kGfxClearAll, ColorRGBA(1, 0, 0, 1), 1.0f, 0);
        device->EndFrame();
        device->PresentFrame(0);
        EXPECT_EQ(displays.GetCurrentIndex(), 2u) << "presenting leaves the current display";
        EXPECT_NE(device->GetSwapChain(), mainChain);
        EXPECT_GE(displays.GetTarget(2)->imageIndex, 0) << "display 2 holds its next image";
        // The main window holds no image after its present, unlike display 2, which has already
        // acquired its next one.
        EXPECT_EQ(displays.GetTarget(0)->imageIndex, -2);
    }
    device->SetActiveDisplay(7);
    EXPECT_EQ(displays.GetCurrentIndex(), 2u) << "an index past the list is refused";

    const std::vector<uint32_t> main = WindowPixels([&](const std::vector<uint32_t>& p) { return AllEqual(p, 0x0000FFu); });
    EXPECT_TRUE(AllEqual(main, 0x0000FFu));
    // Starts empty, which never equals a full window, so at least one read takes place. Up to 50
    // tries 20 ms apart give the second window about a second to show its colour.
    std::vector<uint32_t> other;
    for (int attempt = 0; attempt < 50 && !AllEqual(other, 0xFF0000u); ++attempt)
    {
        other = test::ReadX11WindowPixels(second.display, second.surface, kWindowSize, kWindowSize);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(AllEqual(other, 0xFF0000u));
    // The device's list owns display 2's swap chain and window and destroys them.
    DestroyDevice();
    // The static pointer would otherwise name a destroyed window.
    FakeDisplays::window = nullptr;
}

// Through the recording client of threading mode 2 the render thread, which then owns the
// device, clears and presents the same pixels.
TEST_F(X11VulkanGfxDeviceTest, BehindTheRecordingClientTheRenderThreadClearsAndPresents)
{
    // The mode and the owning thread are global, so both are saved here and restored at the end.
    const GfxThreadingMode before = GetGfxThreadingMode();
    const ThreadId owner = GetBackendGfxDeviceOwnerThread();
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    GfxDevice* client = CreateClientDevice(GfxDeviceRenderer::Vulkan, kGfxDeviceClientPrimary);
    ASSERT_NE(client, nullptr);
    // Reaches past the client to the real device, to prove that it is the Vulkan one and to resize
    // its swap chain below.
    GfxDevice* backend = static_cast<GfxDeviceClient*>(client)->GetRealDevice();
    ASSERT_EQ(backend, GetVulkanDevice());
    EXPECT_FALSE(IsBackendGfxDeviceOwnerThread()) << "the render thread holds the device";
    // The window layer resizes the swap chain on the back end while it holds the device.
    client->AcquireThreadOwnership();
    backend->ResizeSwapChain(m_Window, kWindowSize, kWindowSize, kWindowSize, kWindowSize, 60, false, 0);
    client->ReleaseThreadOwnership();
    RectInt viewport;
    viewport.width = viewport.height = kWindowSize;
    for (const uint32_t expected : {0x40C020u, 0x10F0A0u})
    {
        // From here on everything goes through the client, which passes it to the render thread.
        client->SetViewport(viewport);
        client->BeginFrame();
        // Takes the colour apart by byte: 0x40C020 gives 64, 192 and 32, each divided by 255.
        // Three different channels would reveal a wrong order.
        client->Clear(kGfxClearAll, ColorRGBA(float(expected >> 16) / 255.0f, float((expected >> 8) & 0xFF) / 255.0f,
                                              float(expected & 0xFF) / 255.0f, 1.0f),
                      1.0f, 0);
        client->EndFrame();
        client->PresentFrame(0);
        // Finishes the recorded frame before the window's pixels are awaited.
        client->FinishRendering();
        const std::vector<uint32_t> pixels = WindowPixels([&](const std::vector<uint32_t>& p) { return AllEqual(p, expected); });
        // An empty read is reported as pixel 0, since indexing an empty list would be undefined.
        EXPECT_TRUE(AllEqual(pixels, expected)) << std::hex << expected << " first pixel " << (pixels.empty() ? 0u : pixels[0]);
    }
    // The client's destruction ends the render thread and destroys the back end it drove.
    MORIX_DELETE(client, kMemGfxDevice);
    EXPECT_EQ(BackendGfxDevice(), nullptr);
    EXPECT_EQ(GetVulkanDevice(), nullptr);
    SetGfxThreadingMode(before);
    // The owner is set again after the client is gone, so that later tests find the thread that
    // held the device before.
    SetBackendGfxDeviceOwnerThread(owner);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
