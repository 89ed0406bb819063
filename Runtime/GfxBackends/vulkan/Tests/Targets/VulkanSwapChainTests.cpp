/*
 * Checks how a swap chain picks its image count, present mode, format and extent, and then runs
 * real chains on a window. The choice functions are tested on plain values without a device. The
 * window tests follow one frame: Reset makes the chain, AcquireNextImage gives an index, commands
 * are recorded into that index's render image, and the executor submits and presents it, after
 * which the window's pixels are compared. Wrapped Vulkan entries count the calls and can force an
 * acquire to fail. The window tests are skipped where the needed video driver cannot be started.
 */
#include "Runtime/GfxBackends/vulkan/Targets/VulkanSwapChain.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Tests/Fixtures/X11TestWindow.h"
#include "Runtime/GfxBackends/vulkan/Tests/Images/ImageTestSupport.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanTaskExecutor.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
VkSurfaceCapabilitiesKHR Capabilities(uint32_t minimum, uint32_t maximum)
{
    // The other fields stay zero, since the image count depends on these two limits alone.
    VkSurfaceCapabilitiesKHR capabilities = {};
    capabilities.minImageCount = minimum;
    capabilities.maxImageCount = maximum;
    return capabilities;
}

// The count is max(minimum, min(maximum, 3)). A range of 2 to 8 gives 3, a minimum of 4 is already
// above three and stays, and a range of 2 to 2 cannot be raised.
TEST(SwapChainChoices, ImageCountIsTheMinimumRaisedTowardsThreeWithinTheMaximum)
{
    struct Case
    {
        uint32_t minimum, maximum, expected;
    };
    // A maximum of 0 means no limit: min(0, 3) is 0, so the minimum stands.
    for (const Case& c : {Case{2, 8, 3}, Case{2, 2, 2}, Case{4, 8, 4}, Case{2, 0, 2}, Case{1, 0, 1}, Case{3, 3, 3}})
        EXPECT_EQ(ChooseSwapChainImageCount(Capabilities(c.minimum, c.maximum)), c.expected) << c.minimum << " " << c.maximum;
}

TEST(SwapChainChoices, PresentModeByVerticalSyncAndWhatTheSurfaceLists)
{
    struct Case
    {
        std::vector<VkPresentModeKHR> listed;
        bool verticalSync;
        VkPresentModeKHR expected;
    };
    const VkPresentModeKHR fifo = VK_PRESENT_MODE_FIFO_KHR, mailbox = VK_PRESENT_MODE_MAILBOX_KHR,
                           immediate = VK_PRESENT_MODE_IMMEDIATE_KHR, relaxed = VK_PRESENT_MODE_FIFO_RELAXED_KHR;
    // Without vertical sync, immediate and relaxed FIFO are both taken before mailbox. With it,
    // mailbox is taken if listed and plain FIFO otherwise, even when FIFO is missing from the
    // list: Vulkan requires surfaces that can present to support FIFO, so it is the fallback for
    // an empty or unknown list too.
    const Case cases[] = {
        {{fifo, mailbox}, false, mailbox},
        {{fifo, mailbox, immediate}, false, immediate},
        {{fifo, relaxed, mailbox}, false, relaxed},
        {{fifo, mailbox, immediate}, true, mailbox},
        {{fifo, immediate, relaxed}, true, fifo},
        {{immediate}, true, fifo},
        {{}, false, fifo},
        {{VK_PRESENT_MODE_SHARED_DEMAND_REFRESH_KHR}, false, fifo},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseSwapChainPresentMode(c.listed.data(), static_cast<uint32_t>(c.listed.size()), c.verticalSync), c.expected)
            << "vsync " << c.verticalSync << ", " << c.listed.size() << " listed";
}

TEST(SwapChainChoices, FormatIsTheFirstOfTheColourSpacesKind)
{
    const VkColorSpaceKHR nonLinear = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    const VkSurfaceFormatKHR unormFirst[] = {{VK_FORMAT_B8G8R8A8_UNORM, nonLinear}, {VK_FORMAT_B8G8R8A8_SRGB, nonLinear}};
    // The linear flag asks for an sRGB format, so the second entry is chosen although the UNORM
    // one is listed first.
    EXPECT_EQ(ChooseSwapChainFormat(unormFirst, 2, true).format, VK_FORMAT_B8G8R8A8_SRGB);
    EXPECT_EQ(ChooseSwapChainFormat(unormFirst, 2, false).format, VK_FORMAT_B8G8R8A8_UNORM);
    // Two sRGB entries come before the one that is not sRGB. The linear choice must stop at the
    // first of them, and the gamma choice has to pass over both.
    const VkSurfaceFormatKHR others[] = {{VK_FORMAT_A8B8G8R8_SRGB_PACK32, nonLinear},
                                         {VK_FORMAT_R8_SRGB, nonLinear},
                                         {VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_COLOR_SPACE_HDR10_ST2084_EXT}};
    EXPECT_EQ(ChooseSwapChainFormat(others, 3, true).format, VK_FORMAT_A8B8G8R8_SRGB_PACK32);
    const VkSurfaceFormatKHR gamma = ChooseSwapChainFormat(others, 3, false);
    EXPECT_EQ(gamma.format, VK_FORMAT_A2B10G10R10_UNORM_PACK32);
    EXPECT_EQ(gamma.colorSpace, VK_COLOR_SPACE_HDR10_ST2084_EXT) << "the entry's colour space goes with its format";
    // Nothing of the wanted kind: another listed format; nothing usable at all: BGRA8.
    EXPECT_EQ(ChooseSwapChainFormat(others, 2, false).format, VK_FORMAT_A8B8G8R8_SRGB_PACK32);
    // A single undefined entry means that the surface has no preferred format. The chain then
    // picks BGRA8 itself, in the sRGB or the UNORM variant according to the flag.
    const VkSurfaceFormatKHR anyFormat[] = {{VK_FORMAT_UNDEFINED, nonLinear}};
    EXPECT_EQ(ChooseSwapChainFormat(anyFormat, 1, true).format, VK_FORMAT_B8G8R8A8_SRGB);
    // An empty list may come with a null pointer, so the pointer must not be read before the
    // count.
    EXPECT_EQ(ChooseSwapChainFormat(nullptr, 0, false).format, VK_FORMAT_B8G8R8A8_UNORM);
}

TEST(SwapChainChoices, AnySizeExtentTakesTheRequestedSizeWithinTheLimits)
{
    VkSurfaceCapabilitiesKHR capabilities = {};
    // An extent of all ones is Vulkan's way of saying that the surface takes its size from the
    // swap chain, so the request decides, clamped to the limits.
    capabilities.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    capabilities.minImageExtent = {16, 16};
    capabilities.maxImageExtent = {1024, 512};
    struct Case
    {
        int32_t width, height;
        uint32_t expectedWidth, expectedHeight;
    };
    // The sides are clamped separately: 8 x 2000 becomes 16 x 512. The negative width has to be
    // clamped as a signed number; turned into an unsigned one first, -5 would be huge and give
    // 1024 in place of 16.
    for (const Case& c : {Case{64, 64, 64, 64}, Case{8, 2000, 16, 512}, Case{4000, 0, 1024, 16}, Case{-5, 100, 16, 100}})
    {
        const VkExtent2D extent = GetSurfaceExtent(capabilities, c.width, c.height);
        EXPECT_EQ(extent.width, c.expectedWidth) << c.width;
        EXPECT_EQ(extent.height, c.expectedHeight) << c.height;
    }
    // Once the surface states a real extent, the request of 64 x 64 no longer counts.
    capabilities.currentExtent = {640, 480};
    const VkExtent2D current = GetSurfaceExtent(capabilities, 64, 64);
    EXPECT_EQ(current.width, 640u);
    EXPECT_EQ(current.height, 480u);
}

using VKSwapChainTest = test::ImageTest;

TEST_F(VKSwapChainTest, AWindowWithoutNativeInformationGetsNoSurfaceAndFramesGoOn)
{
    test::LogCapture log;
    VKSwapChain chain(*Context(), *m_ReleaseQueue, nullptr);
    SwapChainSettings settings;
    settings.width = settings.height = 64;
    // The missing surface is logged, yet Reset still reports success, so a program without a
    // usable window keeps running its frames.
    EXPECT_TRUE(chain.Reset(settings, nullptr));
    EXPECT_TRUE(log.Contains("Unsupported windowing backend 0"));
    EXPECT_EQ(chain.GetSurface(), VK_NULL_HANDLE);
    EXPECT_EQ(chain.GetSwapChain(), VK_NULL_HANDLE);
    EXPECT_EQ(chain.GetImageCount(), 0u);
    // A value no acquire would give, to show that a failed acquire leaves the caller's index
    // untouched.
    uint32_t index = 77;
    EXPECT_NE(chain.AcquireNextImage(VK_NULL_HANDLE, index, nullptr), VK_SUCCESS);
    EXPECT_EQ(index, 77u);
    EXPECT_NE(chain.Present(VK_NULL_HANDLE, 0), VK_SUCCESS);
    VKCommandBuffer& recorder = Begin();
    EXPECT_EQ(chain.GetImageForPresent(recorder, 0), nullptr);
    SubmitRecorded();
}

// ---- On a window of the X server (the Xvfb run).

constexpr int kWindowSize = 64;

// Counts the calls of the swap-chain entries it wraps while it lives, and lets a test answer
// acquires with results of its own.
struct SwapChainCallLog
{
    // The replacements are plain function pointers and cannot capture, so everything they touch
    // has to be static. The constructor sets the counters back to zero, so two logs must not be in
    // use at the same time.
    static inline int creates = 0;
    static inline int destroys = 0;
    static inline int surfaceDestroys = 0;
    static inline int presents = 0;
    // Acquires answered VK_ERROR_OUT_OF_DATE_KHR before the driver is asked.
    static inline int outOfDateAcquires = 0;
    // The index the driver answered last, for comparison with what the chain hands on; ~0u until
    // it has answered once.
    static inline uint32_t lastDriverIndex = ~0u;
    static inline PFN_vkCreateSwapchainKHR realCreate = nullptr;
    static inline PFN_vkDestroySwapchainKHR realDestroy = nullptr;
    static inline PFN_vkDestroySurfaceKHR realDestroySurface = nullptr;
    static inline PFN_vkAcquireNextImageKHR realAcquire = nullptr;
    static inline PFN_vkQueuePresentKHR realPresent = nullptr;

    SwapChainCallLog()
        : create(g_Vulkan.vkCreateSwapchainKHR,
                 [](VkDevice d, const VkSwapchainCreateInfoKHR* i, const VkAllocationCallbacks* a, VkSwapchainKHR* s) {
                     ++creates;
                     return realCreate(d, i, a, s);
                 })
        , destroy(g_Vulkan.vkDestroySwapchainKHR,
                  [](VkDevice d, VkSwapchainKHR s, const VkAllocationCallbacks* a) {
                      ++destroys;
                      realDestroy(d, s, a);
                  })
        , destroySurface(g_Vulkan.vkDestroySurfaceKHR,
                         [](VkInstance i, VkSurfaceKHR s, const VkAllocationCallbacks* a) {
                             ++surfaceDestroys;
                             realDestroySurface(i, s, a);
                         })
        , acquire(g_Vulkan.vkAcquireNextImageKHR,
                  [](VkDevice d, VkSwapchainKHR s, uint64_t t, VkSemaphore m, VkFence f, uint32_t* index) {
                      // A forced answer uses up one count and never reaches the driver, so the
                      // semaphore is not signalled. A count of 1 fails the next acquire alone; 2
                      // also fails the retry after the rebuild.
                      if (outOfDateAcquires > 0)
                      {
                          --outOfDateAcquires;
                          return VK_ERROR_OUT_OF_DATE_KHR;
                      }
                      const VkResult result = realAcquire(d, s, t, m, f, index);
                      lastDriverIndex = *index;
                      return result;
                  })
        , present(g_Vulkan.vkQueuePresentKHR, [](VkQueue q, const VkPresentInfoKHR* p) {
            ++presents;
            return realPresent(q, p);
        })
    {
        // The counters start here, so calls made before the log was constructed are not counted.
        creates = destroys = surfaceDestroys = presents = outOfDateAcquires = 0;
        lastDriverIndex = ~0u;
        // The replacements are already installed at this point but have nothing to forward to
        // until these pointers are set. No swap-chain call may therefore run while the log is
        // being constructed.
        realCreate = create.Original();
        realDestroy = destroy.Original();
        realDestroySurface = destroySurface.Original();
        realAcquire = acquire.Original();
        realPresent = present.Original();
    }
    // Each override keeps one entry of g_Vulkan replaced while it lives and gives the driver's own
    // function through Original.
    test::VulkanEntryPointOverride<PFN_vkCreateSwapchainKHR> create;
    test::VulkanEntryPointOverride<PFN_vkDestroySwapchainKHR> destroy;
    test::VulkanEntryPointOverride<PFN_vkDestroySurfaceKHR> destroySurface;
    test::VulkanEntryPointOverride<PFN_vkAcquireNextImageKHR> acquire;
    test::VulkanEntryPointOverride<PFN_vkQueuePresentKHR> present;
};

// Window pixels (0x00RRGGBB, top row first) as an image of the drawing tests' comparison.
test::GLTestImage WindowImage(const std::vector<uint32_t>& pixels, int size)
{
    // The comparison image has its rows the other way up, so window row 0 is written to row size -
    // 1. An empty pixel vector stops the loop at once and leaves the image as constructed.
    test::GLTestImage image(size, size);
    for (int y = 0; y < size && size_t(y) * size < pixels.size(); ++y)
        for (int x = 0; x < size; ++x)
        {
            // The pixel 0xC86432 splits into red 200, green 100 and blue 50. Window pixels carry
            // no alpha, so it is set to 255.
            const uint32_t p = pixels[size_t(y) * size + x];
            image.Set(x, size - 1 - y, {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255});
        }
    return image;
}

// Adds a real X11 window and the objects of one frame to the image fixture: the acquire's
// semaphore, the submit's fence and the chain. Settings describes a chain for that window, and
// PresentThroughExecutor ends the frame a test has begun with Begin. The fixture is built anew for
// each test, so nothing carries over between them.
class X11SwapChainTest : public test::ImageTest
{
protected:
    void SetUp() override
    {
        ImageTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be looked for here before the device is used.
        if (HasFatalFailure())
            return;
        if (!test::StartX11Video())
            GTEST_SKIP() << test::kX11VideoSkipReason;
        ASSERT_TRUE(m_X11.Open("swap chain", kWindowSize));
        m_Window = m_X11.Window();
        VkSemaphoreCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        g_Vulkan.vkCreateSemaphore(m_Device, &info, nullptr, &m_Acquired);
        VkFenceCreateInfo fenceInfo = {};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        // The fence starts unsignalled. PresentThroughExecutor waits for it without resetting it,
        // and a submit needs an unsignalled fence, so a test presents through it once.
        g_Vulkan.vkCreateFence(m_Device, &fenceInfo, nullptr, &m_Fence);
        m_Chain.emplace(*Context(), *m_ReleaseQueue, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, hence the null checks. The device has to be
        // idle before the semaphore, the fence and the chain's images are destroyed.
        if (m_Device != VK_NULL_HANDLE)
            g_Vulkan.vkDeviceWaitIdle(m_Device);
        // The chain goes before the window, because its surface was made for that window, and the
        // base comes last, because the device is needed until then.
        m_Chain.reset();
        if (m_Acquired != VK_NULL_HANDLE)
            g_Vulkan.vkDestroySemaphore(m_Device, m_Acquired, nullptr);
        if (m_Fence != VK_NULL_HANDLE)
            g_Vulkan.vkDestroyFence(m_Device, m_Fence, nullptr);
        m_X11.Close();
        m_Window = nullptr;
        ImageTest::TearDown();
    }

    // The window's size is fixed while the requested size can differ; a difference is what makes
    // the chain use back buffers. The colour space keeps its default, with which the tests below
    // get B8G8R8A8_UNORM.
    SwapChainSettings Settings(int32_t width, int32_t height, int32_t vSyncCount = 0)
    {
        SwapChainSettings settings;
        settings.window = m_Window;
        settings.windowWidth = settings.windowHeight = kWindowSize;
        settings.width = width;
        settings.height = height;
        settings.vSyncCount = vSyncCount;
        return settings;
    }
    // A submit of the test's own that waits on the acquire's semaphore (an acquire that is not
    // followed by a frame).
    void ConsumeAcquired()
    {
        // An acquire must not be given a semaphore that is still signalled. This empty submit uses
        // up the signal, and the wait for the idle queue makes sure that it is done before the
        // next acquire.
        const VkPipelineStageFlags stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
        VkSubmitInfo submit = {};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &m_Acquired;
        submit.pWaitDstStageMask = &stage;
        ASSERT_EQ(g_Vulkan.vkQueueSubmit(Context()->graphicsQueue, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
        g_Vulkan.vkQueueWaitIdle(Context()->graphicsQueue);
    }
    // The recorded frame (the image made presentable) submitted and presented by an executor.
    void PresentThroughExecutor(bool threaded, uint32_t index, int& presentsWhenSynced)
    {
        // With back buffers this is the step that records the scaling blit, so it has to come
        // before the recorder is handed to the executor. A failed ASSERT leaves this helper alone,
        // and the caller then still sees its initial -1.
        VKImage* image = m_Chain->GetImageForPresent(*m_Recorder, index);
        ASSERT_NE(image, nullptr);
        // Presenting requires this layout. The source stage is transfer because the image was last
        // written by a clear or a blit.
        TransitionImage(*m_Recorder, *image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_PIPELINE_STAGE_TRANSFER_BIT,
                        VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
        VKTaskExecutor executor(nullptr, *Context(), threaded, nullptr, nullptr);
        executor.StartThread();
        // The recorder and the semaphore are set before SubmitAndPresent, which uses both: the
        // submit must wait until the acquired image is really available.
        executor.SetPrimaryRecorder(&*m_Recorder);
        executor.SetWaitSemaphore(static_cast<int32_t>(index), m_Acquired);
        executor.SubmitAndPresent(&*m_Chain, static_cast<int32_t>(index), m_Fence);
        executor.Sync();
        // Read directly after Sync and before the waits below, so the number shows what Sync by
        // itself has waited for. In the threaded mode the present runs on another thread.
        presentsWhenSynced = SwapChainCallLog::presents;
        // The fence covers the submitted commands but not the present that follows them, so the
        // queue is waited for as well before the executor shuts down.
        ASSERT_EQ(g_Vulkan.vkWaitForFences(m_Device, 1, &m_Fence, VK_TRUE, ~uint64_t(0)), VK_SUCCESS);
        g_Vulkan.vkQueueWaitIdle(Context()->graphicsQueue);
        executor.Shutdown();
    }
    // What the window shows once it equals the expectation or a second has passed.
    template<class Matches>
    std::vector<uint32_t> WindowPixels(Matches matches)
    {
        // After the time runs out the pixels are returned as they are, so callers have to compare
        // them again.
        return m_X11.PixelsWhen(matches);
    }

    test::X11TestWindow m_X11;
    SDL_Window* m_Window = nullptr;
    VkSemaphore m_Acquired = VK_NULL_HANDLE;
    VkFence m_Fence = VK_NULL_HANDLE;
    // Optional, because the chain can be made only once SetUp has the device and must be gone
    // before TearDown closes the window.
    std::optional<VKSwapChain> m_Chain;
};

TEST_F(X11SwapChainTest, FormatFollowsTheActiveColourSpace)
{
    struct Case
    {
        bool linear;
        VkFormat expected;
    };
    // Lavapipe lists B8G8R8A8_SRGB before B8G8R8A8_UNORM.
    for (const Case& c : {Case{true, VK_FORMAT_B8G8R8A8_SRGB}, Case{false, VK_FORMAT_B8G8R8A8_UNORM}})
    {
        // The same chain is reset for both cases, so the format has to be chosen again on each
        // Reset and not kept from the first one.
        SwapChainSettings settings = Settings(kWindowSize, kWindowSize);
        settings.linearColorSpace = c.linear;
        ASSERT_TRUE(m_Chain->Reset(settings, nullptr));
        EXPECT_EQ(m_Chain->GetFormat(), c.expected) << "linear " << c.linear;
        ASSERT_GT(m_Chain->GetImageCount(), 0u);
        EXPECT_EQ(m_Chain->GetSwapChainImage(0)->GetViewFormat(), c.expected);
    }
}

TEST_F(X11SwapChainTest, ResetCreatesAnewWithoutNamingTheOldChain)
{
    // Made before the first Reset, so that both resets are counted.
    SwapChainCallLog calls;
    ASSERT_TRUE(m_Chain->Reset(Settings(kWindowSize, kWindowSize), nullptr));
    EXPECT_FALSE(m_Chain->UsesBackBuffers()) << "the requested size is the surface's";
    EXPECT_EQ(m_Chain->GetExtent().width, uint32_t(kWindowSize));
    EXPECT_EQ(m_Chain->GetExtent().height, uint32_t(kWindowSize));
    ASSERT_GT(m_Chain->GetImageCount(), 0u);
    const VKImage* image = m_Chain->GetSwapChainImage(0);
    EXPECT_EQ(image->GetUsage(), 0x93u);
    EXPECT_EQ(image->GetMips(), 1);
    EXPECT_EQ(image->GetLayers(), 1);
    EXPECT_EQ(image->GetLayout(), VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_NE(image->GetMainView(), VK_NULL_HANDLE) << "views are made at once";
    EXPECT_EQ(m_Chain->GetBackBuffer(0), nullptr);
    // The second Reset differs in its vertical sync count. Of the two chains created, one is
    // destroyed within the test; the other goes in TearDown, after the counts are read.
    ASSERT_TRUE(m_Chain->Reset(Settings(kWindowSize, kWindowSize, 1), nullptr));
    EXPECT_EQ(SwapChainCallLog::creates, 2);
    EXPECT_EQ(SwapChainCallLog::destroys, 1) << "the old chain is destroyed before the new one is made";
    EXPECT_EQ(SwapChainCallLog::surfaceDestroys, 1);
}

TEST_F(X11SwapChainTest, AResetWithACommandBufferClearsEveryImage)
{
    VKCommandBuffer& recorder = Begin();
    ASSERT_TRUE(m_Chain->Reset(Settings(kWindowSize, kWindowSize), &recorder));
    SubmitRecorded();
    ASSERT_GT(m_Chain->GetImageCount(), 0u);
    // Reset without a command buffer leaves the images in the undefined layout, as the test above
    // checks. With one, the clear is recorded for the whole chain, and each image is left ready to
    // be rendered to.
    for (uint32_t i = 0; i < m_Chain->GetImageCount(); ++i)
        EXPECT_EQ(m_Chain->GetSwapChainImage(i)->GetLayout(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL) << i;
}

TEST_F(X11SwapChainTest, BackBufferSurfacesRenderIntoTheChainsImagesAtItsExtent)
{
    constexpr int32_t kDepth16 = 1;
    // A request of 64 equals the window and renders straight into the chain's images; 32 does not
    // and goes through back buffers. The surface must follow the chain in both cases.
    for (const int32_t requested : {kWindowSize, 32})
    {
        SCOPED_TRACE(requested);
        ASSERT_TRUE(m_Chain->Reset(Settings(requested, requested), nullptr));
        EXPECT_EQ(m_Chain->UsesBackBuffers(), requested != kWindowSize);
        VKRenderSurface color;
        VKRenderSurface::InitBackBuffer(color);
        VKRenderSurface::BindSwapChain(color, &*m_Chain);
        ASSERT_GT(m_Chain->GetImageCount(), 0u);
        for (uint32_t i = 0; i < m_Chain->GetImageCount(); ++i)
        {
            ASSERT_NE(color.GetImage(i), nullptr);
            EXPECT_EQ(color.GetImage(i), m_Chain->GetRenderImage(i)) << i;
        }
        // One past the last image answers null.
        EXPECT_EQ(color.GetImage(m_Chain->GetImageCount()), nullptr);

        VKRenderSurface depth;
        VKRenderSurface::InitBackBuffer(depth);
        VKRenderSurface::SetDepthBackBuffer(depth);
        VKRenderSurface::RebuildDepthBackBuffer(depth, Begin(), *m_Images, *m_Chain, kDepth16, 1);
        SubmitRecorded();
        ASSERT_NE(depth.GetImage(0), nullptr);
        // The depth image has to match the image rendered to, so with a request of 32 it is 32
        // wide and not as wide as the window.
        EXPECT_EQ(depth.GetImage(0)->GetExtent().width, uint32_t(requested));
        EXPECT_EQ(depth.GetImage(0)->GetExtent().height, uint32_t(requested));
        // The depth surface has an image of its own, which is given back before the local variable
        // goes away. The colour surface made none and just points at the chain.
        VKRenderSurface::Release(depth, *m_Images);
    }
}

TEST_F(X11SwapChainTest, PresentModeIsChosenFromWhatTheSurfaceLists)
{
    // Static, because the replacement below is a plain function pointer that cannot capture a
    // local list.
    static std::vector<VkPresentModeKHR> s_Listed;
    test::VulkanEntryPointOverride<PFN_vkGetPhysicalDeviceSurfacePresentModesKHR> modes(
        g_Vulkan.vkGetPhysicalDeviceSurfacePresentModesKHR, [](VkPhysicalDevice, VkSurfaceKHR, uint32_t* count, VkPresentModeKHR* out) {
            // Vulkan asks for lists in two calls: a null array asks for the count, and the second
            // call fills the array. The caller's capacity is read from count before count is
            // overwritten with the size.
            if (out != nullptr)
                std::copy(s_Listed.begin(), s_Listed.begin() + std::min<size_t>(*count, s_Listed.size()), out);
            *count = static_cast<uint32_t>(s_Listed.size());
            return VK_SUCCESS;
        });
    struct Case
    {
        std::vector<VkPresentModeKHR> listed;
        int32_t vSyncCount;
        VkPresentModeKHR expected;
    };
    // Modes lavapipe's X11 surfaces have, so that every chain made is valid.
    const Case cases[] = {
        {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR}, 0, VK_PRESENT_MODE_MAILBOX_KHR},
        {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}, 0, VK_PRESENT_MODE_IMMEDIATE_KHR},
        {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}, 1, VK_PRESENT_MODE_MAILBOX_KHR},
        {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}, 1, VK_PRESENT_MODE_FIFO_KHR},
        {{}, 1, VK_PRESENT_MODE_FIFO_KHR},
    };
    for (const Case& c : cases)
    {
        s_Listed = c.listed;
        ASSERT_TRUE(m_Chain->Reset(Settings(kWindowSize, kWindowSize, c.vSyncCount), nullptr));
        EXPECT_EQ(m_Chain->GetPresentMode(), c.expected) << "vSyncCount " << c.vSyncCount << ", " << c.listed.size() << " listed";
    }

    // An XR device that wants no vertical sync overrides the settings' count; one that does not
    // leaves it.
    static bool s_NoVSync = true;
    // The settings ask for vertical sync. While the XR callback answers true they are treated as
    // if they did not, which gives immediate; once it answers false the count of 1 holds again and
    // gives FIFO.
    SwapChainSettings settings = Settings(kWindowSize, kWindowSize, 1);
    settings.xrWantsNoVSync = [] { return s_NoVSync; };
    s_Listed = {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR};
    ASSERT_TRUE(m_Chain->Reset(settings, nullptr));
    EXPECT_EQ(m_Chain->GetPresentMode(), VK_PRESENT_MODE_IMMEDIATE_KHR);
    // The settings are not touched between the resets, so the callback must be asked anew on each
    // Reset.
    s_NoVSync = false;
    ASSERT_TRUE(m_Chain->Reset(settings, nullptr));
    EXPECT_EQ(m_Chain->GetPresentMode(), VK_PRESENT_MODE_FIFO_KHR);
}

TEST_F(X11SwapChainTest, AnOutOfDateAcquireRebuildsTheChainAndAnswersTheSecondIndex)
{
    ASSERT_TRUE(m_Chain->Reset(Settings(kWindowSize, kWindowSize), nullptr));
    // Made after the first Reset, so the counts below belong to the rebuild alone.
    SwapChainCallLog calls;
    SwapChainCallLog::outOfDateAcquires = 1;
    uint32_t index = ~0u;
    const VkResult result = m_Chain->AcquireNextImage(m_Acquired, index, nullptr);
    // Vulkan's errors are negative. A positive result such as VK_SUBOPTIMAL_KHR still delivers an
    // image and counts as success here.
    EXPECT_GE(result, 0) << "the second acquire succeeds";
    EXPECT_EQ(SwapChainCallLog::destroys, 1);
    EXPECT_EQ(SwapChainCallLog::surfaceDestroys, 1) << "the surface is made anew too";
    EXPECT_EQ(SwapChainCallLog::creates, 1);
    // The caller must get the index of the acquire made after the rebuild, because an index of the
    // old chain would mean nothing for the new images.
    EXPECT_EQ(index, SwapChainCallLog::lastDriverIndex);
    EXPECT_LT(index, m_Chain->GetImageCount());
    EXPECT_NE(m_Chain->GetSwapChainImage(index), nullptr);
    // The successful acquire signalled m_Acquired, which the next part uses again.
    ConsumeAcquired();

    // A second failure after the rebuild is reported, and the frame goes on.
    test::ConsoleCapture console;
    // One failure starts the rebuild and the other meets the retry, so the chain is rebuilt once
    // and then gives up without trying in a loop. The creates go from 1 to 2.
    SwapChainCallLog::outOfDateAcquires = 2;
    EXPECT_EQ(m_Chain->AcquireNextImage(m_Acquired, index, nullptr), VK_ERROR_OUT_OF_DATE_KHR);
    EXPECT_NE(console.Text().find("Vulkan error VK_ERROR_OUT_OF_DATE_KHR"), std::string::npos) << console.Text();
    EXPECT_NE(console.Text().find("file: Runtime/GfxDevice/vulkan/VKSwapChain"), std::string::npos);
    EXPECT_EQ(SwapChainCallLog::creates, 2);
    // The rebuilt chain stays in place after the reported failure, so a later frame can try again.
    EXPECT_NE(m_Chain->GetSwapChain(), VK_NULL_HANDLE);
}

class X11SwapChainPresentTest : public X11SwapChainTest, public testing::WithParamInterface<bool>
{
};

INSTANTIATE_TEST_SUITE_P(Modes, X11SwapChainPresentTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Threaded" : "Inline"; });

TEST_P(X11SwapChainPresentTest, AClearedImagePresentedByTheExecutorShowsInTheWindow)
{
    SwapChainCallLog calls;
    ASSERT_TRUE(m_Chain->Reset(Settings(kWindowSize, kWindowSize), nullptr));
    // The format matters for the pixels: UNORM stores 200 / 255 as 200, whereas an sRGB format
    // would encode it to another value.
    ASSERT_EQ(m_Chain->GetFormat(), VK_FORMAT_B8G8R8A8_UNORM);
    uint32_t index = ~0u;
    ASSERT_GE(m_Chain->AcquireNextImage(m_Acquired, index, nullptr), 0);
    ASSERT_LT(index, m_Chain->GetImageCount());

    // 200, 100, 50 out of 255, as the window's 24-bit pixels show them.
    const uint32_t expected = 0xC86432;
    // The recorder is left open after the clear; PresentThroughExecutor adds the transition for
    // presenting and submits everything together.
    VKCommandBuffer& recorder = Begin();
    VKImage& image = *m_Chain->GetRenderImage(index);
    // The clear is told that the image is in the transfer destination layout, so this transition
    // has to be recorded first.
    TransitionImage(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                    VK_PIPELINE_STAGE_TRANSFER_BIT);
    const VkClearColorValue color = {{200.0f / 255.0f, 100.0f / 255.0f, 50.0f / 255.0f, 1.0f}};
    const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    recorder.ClearColorImage(image.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, color, 1, &range);
    int presentsWhenSynced = -1;
    PresentThroughExecutor(GetParam(), index, presentsWhenSynced);
    EXPECT_EQ(presentsWhenSynced, 1) << "Sync returns once the queued present ran";

    // The test for an empty vector is needed because all_of is true for no elements, and a failed
    // read of the window would then count as a match.
    const std::vector<uint32_t> pixels = WindowPixels([&](const std::vector<uint32_t>& p) {
        return !p.empty() && std::all_of(p.begin(), p.end(), [&](uint32_t v) { return v == expected; });
    });
    ASSERT_EQ(pixels.size(), size_t(kWindowSize * kWindowSize));
    const test::GLTestImage reference(kWindowSize, kWindowSize, {200, 100, 50, 255});
    // Tolerance 0 works because the colours are whole steps of 1 / 255 and nothing scales them on
    // the way. The name carries the mode, which keeps the two runs apart.
    EXPECT_TRUE(test::ImagesMatch(WindowImage(pixels, kWindowSize), reference, 0,
                                  std::string("X11SwapChainClear") + (GetParam() ? "Threaded" : "Inline")));
}

TEST_F(X11SwapChainTest, ASmallerRequestedSizeIsScaledOntoTheWindowWithALinearBlit)
{
    constexpr int kRequested = 32;
    SwapChainCallLog calls;
    ASSERT_TRUE(m_Chain->Reset(Settings(kRequested, kRequested), nullptr));
    ASSERT_TRUE(m_Chain->UsesBackBuffers());
    EXPECT_EQ(m_Chain->GetExtent().width, uint32_t(kRequested));
    EXPECT_EQ(m_Chain->GetExtent().height, uint32_t(kRequested));
    ASSERT_EQ(m_Chain->GetFormat(), VK_FORMAT_B8G8R8A8_UNORM);
    for (uint32_t i = 0; i < m_Chain->GetImageCount(); ++i)
    {
        // The two sizes must stay apart: back buffers take the requested 32, while the chain's own
        // images keep the window's 64.
        const VKImage* backBuffer = m_Chain->GetBackBuffer(i);
        ASSERT_NE(backBuffer, nullptr);
        EXPECT_EQ(backBuffer->GetUsage(), 0x17u);
        EXPECT_EQ(backBuffer->GetExtent().width, uint32_t(kRequested));
        EXPECT_TRUE(backBuffer->GetMemory().IsValid());
        EXPECT_NE(backBuffer->GetMemory().propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0u);
        EXPECT_EQ(m_Chain->GetSwapChainImage(i)->GetExtent().width, uint32_t(kWindowSize));
    }
    uint32_t index = ~0u;
    ASSERT_GE(m_Chain->AcquireNextImage(m_Acquired, index, nullptr), 0);
    // Frames are drawn into the back buffer, so the pattern is uploaded there and reaches the
    // window through the blit alone.
    ASSERT_EQ(m_Chain->GetRenderImage(index), m_Chain->GetBackBuffer(index));

    // The pattern of bilinear_upscale.py, as B8G8R8A8 words.
    std::vector<uint32_t> source(kRequested * kRequested);
    for (int y = 0; y < kRequested; ++y)
        for (int x = 0; x < kRequested; ++x)
        {
            // Red grows with x, green with y and blue along the diagonal, in whole numbers rounded
            // down. At x = 10 red is 10 * 255 / 31 = 82, and at 31 it reaches 255. A blit that is
            // flipped or shifted would therefore change the colours.
            const uint32_t r = uint32_t(x * 255 / (kRequested - 1)), g = uint32_t(y * 255 / (kRequested - 1)),
                           b = uint32_t((x + y) * 255 / (2 * kRequested - 2));
            source[size_t(y) * kRequested + x] = b | g << 8 | r << 16 | 0xFF000000u;
        }
    VKCommandBuffer& recorder = Begin();
    Upload(recorder, *m_Chain->GetBackBuffer(index), source);
    int presentsWhenSynced = -1;
    PresentThroughExecutor(false, index, presentsWhenSynced);

    // The script prints the scaled picture as hex text, three bytes per pixel, so 64 * 64 * 3 =
    // 12288 bytes are expected.
    const std::vector<uint8_t> reference = test::BytesFromHex(
        test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_VULKAN_FIXTURES_DIR + "/bilinear_upscale.py 32 32 64 64"));
    ASSERT_EQ(reference.size(), size_t(kWindowSize * kWindowSize * 3));
    // Gives the largest difference in one channel over the picture. A pixel vector of the wrong
    // size gives 255, so an empty read never passes as a match.
    auto largestDifference = [&](const std::vector<uint32_t>& pixels) {
        int largest = 255;
        if (pixels.size() != size_t(kWindowSize * kWindowSize))
            return largest;
        largest = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int channel = 0; channel < 3; ++channel)
            {
                // Channels 0, 1 and 2 are shifted down by 16, 8 and 0 bits, which brings them into
                // the red, green, blue order of the reference.
                const int shown = int(pixels[i] >> (16 - 8 * channel) & 0xFF);
                largest = std::max(largest, std::abs(shown - int(reference[i * 3 + channel])));
            }
        return largest;
    };
    const std::vector<uint32_t> pixels = WindowPixels([&](const std::vector<uint32_t>& p) { return largestDifference(p) <= 2; });
    test::GLTestImage expectedImage(kWindowSize, kWindowSize);
    for (int y = 0; y < kWindowSize; ++y)
        for (int x = 0; x < kWindowSize; ++x)
        {
            // The reference has its top row first, so its rows are turned over in the same way as
            // in WindowImage.
            const uint8_t* rgb = &reference[(size_t(y) * kWindowSize + x) * 3];
            expectedImage.Set(x, kWindowSize - 1 - y, {rgb[0], rgb[1], rgb[2], 255});
        }
    // Tolerance 2 of 255 per channel: the driver's filter weights against NumPy's exact ones.
    EXPECT_TRUE(test::ImagesMatch(WindowImage(pixels, kWindowSize), expectedImage, 2, "X11SwapChainBackBufferBlit"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// ---- On a surface of a Wayland compositor, with SDL_VIDEODRIVER=wayland and WAYLAND_DISPLAY set.
// No CTest entry runs it yet: on this machine SDL 2.26's Wayland driver crashes inside
// SDL_InitSubSystem against weston 10's headless back end, before any window exists.

bool StartWaylandVideo()
{
    // The start is tried once and its answer kept for later calls. Without the environment
    // variable set to wayland SDL is not touched at all.
    static const bool started = [] {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        if (driver == nullptr || std::strcmp(driver, "wayland") != 0)
            return false;
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }();
    return started;
}

using WaylandSwapChainTest = test::ImageTest;

TEST_F(WaylandSwapChainTest, TheAnySizeExtentTakesTheRequestedSizeWithinTheSurfacesLimits)
{
    if (!StartWaylandVideo())
        GTEST_SKIP() << "needs SDL's Wayland driver on a running compositor (SDL 2.26 crashes on weston's headless back end)";
    SDL_Window* window = SDL_CreateWindow("swap chain", 0, 0, kWindowSize, kWindowSize, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    const SystemWindowInfo native = GetSystemWindowInfo(window);
    ASSERT_EQ(native.kind, kSystemWindowWayland);
    {
        // The chain lives in a block of its own so that it is destroyed before the window whose
        // surface it uses.
        VKSwapChain chain(*Context(), *m_ReleaseQueue, nullptr);
        SwapChainSettings settings;
        settings.window = window;
        settings.width = settings.height = kWindowSize;
        ASSERT_TRUE(chain.Reset(settings, nullptr));
        ASSERT_NE(chain.GetSurface(), VK_NULL_HANDLE);
        VkSurfaceCapabilitiesKHR capabilities = {};
        g_Vulkan.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(Context()->physicalDevice, chain.GetSurface(), &capabilities);
        EXPECT_EQ(capabilities.currentExtent.width, 0xFFFFFFFFu) << "the compositor lets the swap chain choose";
        EXPECT_EQ(chain.GetExtent().width, uint32_t(kWindowSize));
        EXPECT_EQ(chain.GetExtent().height, uint32_t(kWindowSize));
        EXPECT_FALSE(chain.UsesBackBuffers()) << "the requested size is within the limits";
        EXPECT_EQ(chain.GetImageCount(), ChooseSwapChainImageCount(capabilities));
        // A count of 4 can come only from the surface's minimum, since the choice itself never
        // raises a count above three.
        EXPECT_EQ(chain.GetImageCount(), 4u);
        ASSERT_GT(chain.GetImageCount(), 0u);
        EXPECT_EQ(chain.GetSwapChainImage(0)->GetExtent().width, uint32_t(kWindowSize));
        // The chain is destroyed at the end of this block, and its objects must no longer be in
        // use by then.
        g_Vulkan.vkDeviceWaitIdle(m_Device);
    }
    SDL_DestroyWindow(window);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
