#pragma once
// VKRenderPassTracker: turns the engine's RenderPassSetups into recorded Vulkan render passes.
// One per device. The begin is deferred until something is drawn or cleared (Begin), so that a
// clear of the whole target before the first draw folds into the attachments' load operations
// (TryFoldClear) and costs nothing more; later clears are recorded inside the pass
// (ClearInRenderPass). Ends choose the store operations (EndWithStoreActions) and generate the
// mip levels of rendered textures once the pass is over.
//
// Re-targeting with the same surfaces, levels, faces, slices and subpass wiring while the pass is
// pending or running changes nothing (new load actions are not applied); a re-target while a folded clear is pending first runs a
// pass that performs it. A setup whose framebuffer cannot be made (a view is missing) is not
// begun: IsBegun stays false and the device drops the draws.
//
// The tracker reads only the dynamic viewport of the device's pipeline state, through the
// pointer it is given.
//
// Threads: the recording thread of its device.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/GfxBackends/vulkan/Targets/FramebufferCache.h"
#include "Runtime/GfxBackends/vulkan/Targets/RenderPassKey.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"

namespace morix
{
class VKCommandBuffer;
class VKImage;
class VKRenderPassCache;

// The dynamic viewport in pixels, as the pipeline state keeps it.
struct RenderPassViewport
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

enum RenderPassClearFlags : uint32_t
{
    kRenderPassClearNone = 0,
    kRenderPassClearColor = 0x1,
    kRenderPassClearDepth = 0x2,
    kRenderPassClearStencil = 0x4,
};
MORIX_ENUM_FLAGS(RenderPassClearFlags);

// A clear waiting to be folded into the load operations of the pending pass.
struct RenderPassPendingClear
{
    uint32_t flags = 0;
    float color[4] = {};
    // Stored reversed: 1 - the engine's depth.
    float depth = 0.0f;
    uint32_t stencil = 0;
    uint8_t hasClear = 0;
};

// What a graphics job needs of the device's tracker to record into its running pass.
struct RenderPassTrackerState
{
    explicit RenderPassTrackerState(MemoryLabel label = kMemGfxDevice) : mipList(label), setup(label) {}

    bool recording = false;
    bool pending = false;
    FramebufferBinding framebuffer;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    int32_t subpass = 0;
    RenderPassKey currentKey = {};
    uint32_t foldedClearFlags = 0;
    VkClearValue clearValues[kRenderPassKeyMaxAttachments] = {};
    uint32_t clearValueCount = 0;
    dynamic_array<VKImage*> mipList;
    uint32_t stateFlags = 0;
    RenderPassPendingClear pendingClear;
    RenderPassSetup setup;
    int32_t imageIndex = -1;
    VkFramebuffer framebufferHandle = VK_NULL_HANDLE;
};

class VKRenderPassTracker
{
public:
    VKRenderPassTracker(const RenderPassViewport* viewport, FramebufferCache& framebuffers, VKRenderPassCache& renderPasses, bool secondary);
    ~VKRenderPassTracker() = default;
    VKRenderPassTracker(const VKRenderPassTracker&) = delete;
    VKRenderPassTracker& operator=(const VKRenderPassTracker&) = delete;

    void SetViewport(const RenderPassViewport* viewport) { m_Viewport = viewport; }

    void SetRenderPassSetup(VKCommandBuffer& commandBuffer, const RenderPassSetup& setup);
    // subpass: the device's current subpass. A pass begun again after an interruption (a grab,
    // a read-back, a copy) goes on from there, the subpasses before it recording nothing; a
    // pass of fewer subpasses stops at its last.
    void Begin(VKCommandBuffer& commandBuffer, int32_t subpass = 0);
    void NextSubPass(VKCommandBuffer& commandBuffer, int32_t index);
    // Records the passage through the pass's remaining subpasses, empty, to the last one, where
    // Vulkan lets it end (a pass ended part-way by an interruption or a job); GetSubpass keeps
    // answering the subpass it was in.
    void StepToLastSubpass(VKCommandBuffer& commandBuffer);
    // depthStore: the engine store action of depth (0 store, 3 don't care); endCode 0 keeps the
    // resolving entries' store bits, else they become endCode - 1.
    void EndWithStoreActions(VKCommandBuffer& commandBuffer, bool modify, int32_t depthStore, int32_t endCode);
    void EndForReset(VKCommandBuffer& commandBuffer);

    // Depth is the engine's (stored reversed).
    bool TryFoldClear(RenderPassClearFlags flags, const ColorRGBA& color, uint32_t stencil, float depth);
    bool ClearInRenderPass(VKCommandBuffer& commandBuffer, RenderPassClearFlags flags, const ColorRGBA& color, uint32_t stencil, float depth);

    void SetBackBufferImageAndLoadAction(int32_t index, int32_t loadAction);
    // The ended pass's setup armed again for the device's next stretch inside it: every
    // attachment loads what the pass stored (a clear it began with is not run twice).
    void ContinueAfterEnd(int32_t backBufferIndex);
    bool HasPendingClears() const;
    void QueueMipGeneration(VKCommandBuffer& commandBuffer, VKImage& image);
    // Graphics jobs: the device's state into the job's record, and the record into a job
    // device's tracker, which continues the pass in a secondary command buffer opened on the
    // given recorder for the subpass (the pass itself stays the device's to end; the job's
    // copies of the attachment records restore nothing). ForJob also turns every load into a
    // load and forgets the folded clears: the pass has begun.
    void SaveState(RenderPassTrackerState& record) const;
    void RestoreState(const RenderPassTrackerState& record, VKCommandBuffer& commandBuffer, int32_t subpass);
    void RestoreStateForJob(const RenderPassTrackerState& record, VKCommandBuffer& commandBuffer, int32_t subpass);
    // Takes another tracker's state, not pending and bound (a job device continuing its pass).
    void CopyFrom(const VKRenderPassTracker& other);

    bool IsPending() const { return m_Pending; }
    bool IsBound() const { return m_Bound; }
    bool IsBegun() const { return m_Begun; }
    // Recording into a pass another tracker began.
    bool IsContinuing() const { return m_Continuing; }
    VkRenderPass GetRenderPass() const { return m_RenderPass; }
    int32_t GetSubpass() const { return m_Subpass; }
    const RenderPassKey& GetCurrentKey() const { return m_CurrentKey; }
    const FramebufferBinding& GetFramebufferBinding() const { return m_Framebuffer; }
    uint32_t GetFoldedClearFlags() const { return m_FoldedClearFlags; }
    uint32_t GetClearValueCount() const { return m_ClearValueCount; }
    const VkClearValue* GetClearValues() const { return m_ClearValues; }
    const RenderPassSetup& GetSetup() const { return m_Setup; }
    // The swap-chain image the back-buffer attachments stand for; -1 before the device named one.
    int32_t GetBackBufferImageIndex() const { return m_BackBufferImageIndex; }

private:
    using PendingClear = RenderPassPendingClear;
    enum StateFlags : uint32_t
    {
        kStateBackBufferLoadAction = 0x1,
        kStatePendingClear = 0x2,
    };

    bool SameTargets(const RenderPassSetup& setup) const;
    // The cache's render pass of a key, through a few remembered keys (the cache never evicts).
    VkRenderPass GetRenderPassFor(const RenderPassKey& key);
    void BeginVulkanRenderPass(VKCommandBuffer& commandBuffer);
    void End(VKCommandBuffer& commandBuffer, bool skipPending, bool modify, int32_t depthStore, int32_t endCode);
    void EndVulkanRenderPass(VKCommandBuffer& commandBuffer, bool modify, int32_t depthStore, int32_t endCode);
    void GenerateQueuedMips(VKCommandBuffer& commandBuffer);
    void RunPendingClears(VKCommandBuffer& commandBuffer);

    bool m_Pending = true;
    bool m_Bound = false;
    bool m_Begun = false;
    bool m_Continuing = false;
    bool m_Secondary;
    const RenderPassViewport* m_Viewport;
    FramebufferBinding m_Framebuffer;
    VkRenderPass m_RenderPass = VK_NULL_HANDLE;
    int32_t m_Subpass = 0;
    RenderPassKey m_CurrentKey;
    uint32_t m_FoldedClearFlags = 0;
    VkClearValue m_ClearValues[kRenderPassKeyMaxAttachments] = {};
    uint32_t m_ClearValueCount = 0;
    dynamic_array<VKImage*> m_MipList{kMemGfxDevice};
    uint32_t m_StateFlags = 0;
    PendingClear m_PendingClear;
    RenderPassSetup m_Setup{kMemGfxDevice};
    struct RememberedPass
    {
        RenderPassKey key;
        VkRenderPass renderPass;
    };
    static constexpr int kRememberedPasses = 4;
    RememberedPass m_Remembered[kRememberedPasses];
    int m_RememberedCount = 0;
    int m_NextRemembered = 0;
    FramebufferCache& m_Framebuffers;
    VKRenderPassCache& m_RenderPasses;
    int32_t m_BackBufferImageIndex = -1;
};
} // namespace morix
