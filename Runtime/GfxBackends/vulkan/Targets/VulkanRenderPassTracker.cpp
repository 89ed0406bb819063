/*
 * Records render passes lazily: SetRenderPassSetup stores a setup and marks it pending,
 * TryFoldClear may turn a whole-target clear into load operations, and Begin builds the key, finds
 * the pass and framebuffer and opens them. m_Setup holds the targets last asked for, while
 * m_CurrentKey, m_RenderPass and m_Framebuffer describe the pass last begun, so a running pass can
 * still be ended after a new setup is stored. Ending steps to the last subpass, closes the pass
 * and then generates the queued mips. SaveState and RestoreState hand a running pass to a job's
 * tracker.
 */
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderPassTracker.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Images/ImageTransfers.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderPassCache.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"

namespace morix
{
namespace
{
// The depth mark is a bit inside the samples field, so that field is not a plain sample count.
bool IsDepthEntry(const RenderPassKeyAttachment& entry) { return (entry.samples & kKeyDepthFormat) != 0; }

// Compares bytes, which is enough for lists of plain indices. Order counts: {0, 1} and {1, 0}
// differ. Two empty lists are equal without calling memcmp, which must not be given null pointers
// even for zero bytes.
template<class Array>
bool SameIndices(const Array& a, const Array& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}
} // namespace

VKRenderPassTracker::VKRenderPassTracker(const RenderPassViewport* viewport, FramebufferCache& framebuffers, VKRenderPassCache& renderPasses,
                                         bool secondary)
    : m_Secondary(secondary)
    , m_Viewport(viewport)
    , m_Framebuffers(framebuffers)
    , m_RenderPasses(renderPasses)
{
    // The key has no initialiser in the class, so it is put into a defined state here.
    m_CurrentKey.Clear();
}

// Actions, clear values and depthAttachment are not compared, so SetRenderPassSetup copies them
// itself when the targets match and a new pass is armed.
bool VKRenderPassTracker::SameTargets(const RenderPassSetup& setup) const
{
    if (setup.subPasses.size() != m_Setup.subPasses.size() || setup.attachments.size() != m_Setup.attachments.size())
        return false;
    for (size_t i = 0; i < setup.attachments.size(); ++i)
    {
        const RenderPassAttachmentSetup& a = setup.attachments[i];
        const RenderPassAttachmentSetup& b = m_Setup.attachments[i];
        // The selector packs the slice, mip and face.
        if (a.surface != b.surface || a.targetSelector != b.targetSelector)
            return false;
    }
    for (size_t s = 0; s < setup.subPasses.size(); ++s)
    {
        const RenderSubPass& a = setup.subPasses[s];
        const RenderSubPass& b = m_Setup.subPasses[s];
        if (a.flag != b.flag || !SameIndices(a.inputs, b.inputs) || !SameIndices(a.colors, b.colors))
            return false;
    }
    return true;
}

// True when giving up the pending setup would lose a clear, either one folded by TryFoldClear or
// one asked for by an attachment's own load action. A setup that has already begun answers false,
// because its clears ran with its load operations.
bool VKRenderPassTracker::HasPendingClears() const
{
    if (!m_Pending || m_Setup.attachments.empty())
        return false;
    if ((m_StateFlags & kStatePendingClear) != 0)
        return true;
    for (const RenderPassAttachmentSetup& attachment : m_Setup.attachments)
        if (attachment.loadAction == kLoadActionClear)
            return true;
    return false;
}

// Performs the clears by beginning a pass that has no draws in it. The pass is left open; End
// closes it at once, and after SetRenderPassSetup the next Begin does.
void VKRenderPassTracker::RunPendingClears(VKCommandBuffer& commandBuffer)
{
    if (m_Begun)
        EndVulkanRenderPass(commandBuffer, false, 3, 4);
    BeginVulkanRenderPass(commandBuffer);
}

VkRenderPass VKRenderPassTracker::GetRenderPassFor(const RenderPassKey& key)
{
    // A short linear search that avoids the shared cache's mutex and map lookup when a few keys
    // alternate.
    for (int i = 0; i < m_RememberedCount; ++i)
        if (m_Remembered[i].key == key)
            return m_Remembered[i].renderPass;
    const VkRenderPass renderPass = m_RenderPasses.GetOrCreate(key);
    // A null pass is not remembered, so it cannot push a usable one out of the four slots.
    if (renderPass == VK_NULL_HANDLE)
        return renderPass;
    RememberedPass& slot = m_Remembered[m_NextRemembered];
    // The slots are reused in turn: the fifth distinct key overwrites slot 0 while the count stays
    // at 4. Handles in overwritten slots stay valid, since the cache keeps them until it is
    // destroyed.
    m_NextRemembered = (m_NextRemembered + 1) % kRememberedPasses;
    m_RememberedCount = std::min(m_RememberedCount + 1, kRememberedPasses);
    slot.key = key;
    slot.renderPass = renderPass;
    return renderPass;
}

void VKRenderPassTracker::SetRenderPassSetup(VKCommandBuffer& commandBuffer, const RenderPassSetup& setup)
{
    m_Bound = true;
    const bool sameTargets = SameTargets(setup);
    // Only a pass still held (pending or running) is kept; after its end the same surfaces
    // start a new one, with the new actions.
    if ((m_Pending || m_Begun) && sameTargets)
        return;
    // Must run before m_Setup and m_PendingClear are overwritten, because the old setup's clears
    // are begun from both.
    if (HasPendingClears())
        RunPendingClears(commandBuffer);
    m_Pending = true;
    // The new pass starts at its first subpass (the surfaces a read-back or grab takes before
    // it begins are that subpass's, not those of the subpass an earlier pass ended in).
    m_Subpass = 0;
    if (sameTargets)
    {
        // The wiring is the same: only the attachments' actions and values change.
        for (size_t i = 0; i < setup.attachments.size(); ++i)
            m_Setup.attachments[i] = setup.attachments[i];
        m_Setup.depthAttachment = setup.depthAttachment;
    }
    else
        m_Setup = setup;
    // The folded clear belonged to the previous setup and has been run by now if it was still
    // pending; left set, it would clear the new targets too.
    m_StateFlags = 0;
    m_PendingClear = PendingClear();
}

void VKRenderPassTracker::Begin(VKCommandBuffer& commandBuffer, int32_t subpass)
{
    // A pass may still be open here: one whose setup was replaced while it ran, or one opened just
    // to perform clears. Vulkan does not allow render passes to nest.
    if (m_Begun)
        EndVulkanRenderPass(commandBuffer, false, 3, 4);
    BeginVulkanRenderPass(commandBuffer);
    m_Pending = false;
    // BeginVulkanRenderPass starts at subpass 0, so a resumed pass is walked forward. With subpass
    // 2 requested, a pass of three steps to 1 and then 2, while a pass of two stops at 1.
    if (m_Begun)
        while (m_Subpass < subpass && m_Subpass + 1 < int32_t(m_CurrentKey.subpassCount))
            NextSubPass(commandBuffer, m_Subpass + 1);
}

void VKRenderPassTracker::StepToLastSubpass(VKCommandBuffer& commandBuffer)
{
    // In a pass of three subpasses left in subpass 0, the loop records the steps to 1 and 2, and
    // then m_Subpass goes back to 0.
    const int32_t left = m_Subpass;
    while (m_Subpass >= 0 && m_Subpass + 1 < int32_t(m_CurrentKey.subpassCount))
        NextSubPass(commandBuffer, m_Subpass + 1);
    // Until the pass begins again the subpass is still the one the device is in (a grab or a
    // read-back takes its surfaces).
    m_Subpass = left;
}

// Turns m_Setup into a key, a framebuffer and clear values, then opens the pass. m_Begun is set
// only at the end, so callers must check it to learn whether a pass was opened. A pass already
// running has to be ended before the call, since m_CurrentKey and m_Framebuffer are overwritten.
void VKRenderPassTracker::BeginVulkanRenderPass(VKCommandBuffer& commandBuffer)
{
    // Copied first because the member is reset below, while the values are needed later for the
    // clear values.
    const PendingClear pending = m_PendingClear;
    m_FoldedClearFlags = 0;
    if ((m_StateFlags & kStatePendingClear) != 0)
    {
        m_StateFlags &= ~uint32_t(kStatePendingClear);
        m_FoldedClearFlags = pending.flags;
        m_PendingClear = PendingClear();
        for (RenderPassAttachmentSetup& attachment : m_Setup.attachments)
        {
            // A missing surface counts as depth. A colour-only fold therefore changes the load
            // action of colour attachments and leaves the depth attachment's own action in place.
            // This has to happen before the key is built, as the key carries the load operations.
            const VKRenderSurface* surface = static_cast<const VKRenderSurface*>(attachment.surface);
            const bool color = surface != nullptr && surface->colorSurface != 0;
            const uint32_t aspect = color ? kRenderPassClearColor : kRenderPassClearDepth;
            if ((m_FoldedClearFlags & aspect) != 0)
                attachment.loadAction = kLoadActionClear;
        }
    }
    m_Pending = false;

    BuildRenderPassKey(m_CurrentKey, m_Setup);
    // Vulkan lets a framebuffer be used with any render pass compatible with the one it was made
    // for, and load and store operations do not affect compatibility. Looking it up with a reduced
    // key lets passes that differ only in such details share a framebuffer.
    RenderPassKey compatible = m_CurrentKey;
    MakeKeyCompatible(compatible);
    const VkRenderPass compatiblePass = GetRenderPassFor(compatible);
    m_Framebuffers.GetFramebuffer(m_Framebuffer, commandBuffer, m_Setup, compatiblePass, static_cast<uint32_t>(m_BackBufferImageIndex));

    // Collects the colour targets that have mips and generate them automatically. They are noted
    // now because m_Setup may already describe other targets when this pass ends.
    m_MipList.clear();
    for (const RenderPassAttachmentSetup& attachment : m_Setup.attachments)
    {
        const VKRenderSurface* surface = static_cast<const VKRenderSurface*>(attachment.surface);
        if (surface == nullptr || surface->colorSurface == 0 || (surface->flags & kVKSurfaceMipMaps) == 0 ||
            (surface->flags & kVKSurfaceAutoMips) == 0)
            continue;
        if (VKImage* image = surface->GetImage(static_cast<uint32_t>(m_BackBufferImageIndex)))
            m_MipList.push_back(image);
    }

    // The pass actually begun uses the full key, with its real load and store operations.
    m_RenderPass = GetRenderPassFor(m_CurrentKey);
    m_Subpass = 0;

    // Vulkan indexes clear values by attachment number, so the count is the highest clearing
    // attachment plus one. If attachments 0 and 2 clear, the count is 3 and the value at 1 is
    // ignored.
    m_ClearValueCount = 0;
    std::memset(m_ClearValues, 0, sizeof(m_ClearValues));
    for (uint32_t i = 0; i < m_CurrentKey.attachmentCount && i < uint32_t(kRenderPassKeyMaxAttachments); ++i)
    {
        const RenderPassKeyAttachment& entry = m_CurrentKey.attachments[i];
        if ((entry.operations & kKeyLoadOpMask) == VK_ATTACHMENT_LOAD_OP_CLEAR ||
            ((entry.operations & kKeyStencilLoadOpMask) >> kKeyStencilLoadOpShift) == VK_ATTACHMENT_LOAD_OP_CLEAR)
            m_ClearValueCount = i + 1;
        // Resolve entries appended past the setup's attachments clear nothing visible: zero.
        if (i >= m_Setup.attachments.size())
            continue;
        const RenderPassAttachmentSetup& attachment = m_Setup.attachments[i];
        VkClearValue& value = m_ClearValues[i];
        if (IsDepthEntry(entry))
        {
            // The folded depth was reversed in TryFoldClear, while an attachment's own depth is
            // reversed here: an engine depth of 1 becomes 0. Reversing the folded value again
            // would undo it.
            if ((m_FoldedClearFlags & kRenderPassClearDepth) != 0)
                value.depthStencil = {pending.depth, pending.stencil};
            else
                value.depthStencil = {1.0f - attachment.ClearDepth(), attachment.ClearStencil()};
        }
        else
        {
            const float* color = (m_FoldedClearFlags & kRenderPassClearColor) != 0 ? pending.color : attachment.clearValue;
            std::memcpy(value.color.float32, color, sizeof(value.color.float32));
        }
    }

    // Without a render pass or a complete framebuffer nothing is begun.
    if (m_RenderPass == VK_NULL_HANDLE || m_Framebuffer.framebuffer == VK_NULL_HANDLE)
    {
        // Gives up the framebuffer binding and the collected mips, since no end will follow to do
        // it.
        m_Framebuffer.Reset(commandBuffer);
        m_MipList.clear();
        return;
    }
    VkRenderPassBeginInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = m_RenderPass;
    info.framebuffer = m_Framebuffer.framebuffer;
    // Covers the whole framebuffer, because load operations clear only within the render area.
    info.renderArea = {{0, 0}, {m_Framebuffer.width, m_Framebuffer.height}};
    info.clearValueCount = m_ClearValueCount;
    info.pClearValues = m_ClearValueCount > 0 ? m_ClearValues : nullptr;
    commandBuffer.BeginRenderPass(info, m_Secondary ? VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS : VK_SUBPASS_CONTENTS_INLINE);
    // With secondary contents, draws cannot be recorded directly in the primary buffer, so a
    // secondary one is opened for subpass 0 right after the begin.
    if (m_Secondary)
        commandBuffer.Begin(VKCommandBufferMode::InsideRenderPass, m_RenderPass, m_Framebuffer.framebuffer, 0);
    m_Begun = true;
}

// Tries to make a clear part of the pending pass's load operations. Each check comes before the
// first write, so a false result leaves the state untouched and the clear still has to be done
// another way.
bool VKRenderPassTracker::TryFoldClear(RenderPassClearFlags flags, const ColorRGBA& color, uint32_t stencil, float depth)
{
    if (!m_Pending || m_Setup.attachments.empty() || m_Viewport == nullptr)
        return false;
    // The stencil load always equals the depth load: stencil alone cannot be folded.
    if ((flags & kRenderPassClearStencil) != 0 && (flags & kRenderPassClearDepth) == 0)
        return false;
    const RenderPassAttachmentSetup& first = m_Setup.attachments[0];
    const VKRenderSurface* surface = static_cast<const VKRenderSurface*>(first.surface);
    if (surface == nullptr)
        return false;
    // A load operation clears the entire level, so the viewport must match it exactly. For a
    // surface 1024 wide at mip 2, only x 0 and width 1024 >> 2 = 256 pass. The first attachment's
    // size is the one checked.
    const int32_t mip = first.MipLevel();
    if (m_Viewport->x != 0 || m_Viewport->y != 0 || m_Viewport->width != (surface->width >> mip) ||
        m_Viewport->height != (surface->height >> mip))
        return false;
    m_PendingClear.flags = flags;
    m_PendingClear.color[0] = color.r;
    m_PendingClear.color[1] = color.g;
    m_PendingClear.color[2] = color.b;
    m_PendingClear.color[3] = color.a;
    // Reversed once, here: an engine depth of 0.25 is kept as 0.75.
    m_PendingClear.depth = 1.0f - depth;
    m_PendingClear.stencil = stencil;
    m_PendingClear.hasClear = 1;
    m_StateFlags |= kStatePendingClear;
    return true;
}

// Records a clear limited to the viewport inside the running pass, including one begun by another
// tracker. The result tells whether a setup is bound, not whether a clear was recorded: with no
// running pass or an empty rectangle it is still true.
bool VKRenderPassTracker::ClearInRenderPass(VKCommandBuffer& commandBuffer, RenderPassClearFlags flags, const ColorRGBA& color, uint32_t stencil,
                                            float depth)
{
    if (!m_Bound)
        return false;
    if (!(m_Begun || m_Continuing) || m_Viewport == nullptr || m_Subpass < 0 || m_Subpass >= m_CurrentKey.subpassCount)
        return m_Bound;
    // The rectangle must lie inside the render area.
    const int32_t width = static_cast<int32_t>(m_Framebuffer.width);
    const int32_t height = static_cast<int32_t>(m_Framebuffer.height);
    // Both edges are clamped separately, so the size shrinks with the origin. With x -10, width
    // 100 and a framebuffer 64 wide, the edges become 0 and 64. A viewport wholly outside gives
    // equal edges and records nothing.
    const int32_t x0 = std::clamp(m_Viewport->x, 0, width);
    const int32_t y0 = std::clamp(m_Viewport->y, 0, height);
    const int32_t x1 = std::clamp(m_Viewport->x + m_Viewport->width, 0, width);
    const int32_t y1 = std::clamp(m_Viewport->y + m_Viewport->height, 0, height);
    if (x1 <= x0 || y1 <= y0)
        return m_Bound;
    const VkClearRect rect = {{{x0, y0}, {uint32_t(x1 - x0), uint32_t(y1 - y0)}}, 0, 1};

    const RenderPassKeySubpass& subpass = m_CurrentKey.subpasses[m_Subpass];
    // One slot more than the colour maximum leaves room for the depth-stencil clear.
    VkClearAttachment clears[kRenderPassKeyMaxAttachments + 1] = {};
    uint32_t count = 0;
    if ((flags & kRenderPassClearColor) != 0)
        for (uint32_t c = 0; c < subpass.colorCount && c < uint32_t(kRenderPassKeyMaxAttachments); ++c)
        {
            // colorAttachment is an index into the subpass's colour references, not into the
            // pass's attachments.
            VkClearAttachment& clear = clears[count++];
            clear.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
            clear.colorAttachment = c;
            clear.clearValue.color = {{color.r, color.g, color.b, color.a}};
        }
    if ((flags & (kRenderPassClearDepth | kRenderPassClearStencil)) != 0 && (subpass.depthAndPreserveCount & kKeySubpassHasDepth) != 0 &&
        subpass.depth < m_CurrentKey.attachmentCount)
    {
        const VkFormat format = static_cast<VkFormat>(m_CurrentKey.attachments[subpass.depth].format);
        // Only aspects the format has may be named, so a stencil clear on a depth-only format adds
        // nothing. Unlike in TryFoldClear, stencil can be cleared alone here.
        VkImageAspectFlags aspect = 0;
        if ((flags & kRenderPassClearDepth) != 0 && IsDepthFormat(format))
            aspect |= VK_IMAGE_ASPECT_DEPTH_BIT;
        if ((flags & kRenderPassClearStencil) != 0 && IsStencilFormat(format))
            aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
        if (aspect != 0)
        {
            VkClearAttachment& clear = clears[count++];
            clear.aspectMask = aspect;
            clear.clearValue.depthStencil = {1.0f - depth, stencil};
        }
    }
    if (count > 0)
        g_Vulkan.vkCmdClearAttachments(commandBuffer.GetCommandBuffer(), count, clears, 1, &rect);
    return m_Bound;
}

// A secondary command buffer is tied to one subpass by its inheritance information, so it is
// closed before the step and a new one is opened for the next index. The index must be the current
// subpass plus one, as Vulkan only moves forward by one.
void VKRenderPassTracker::NextSubPass(VKCommandBuffer& commandBuffer, int32_t index)
{
    if (m_Secondary)
        commandBuffer.End();
    commandBuffer.NextSubpass();
    m_Subpass = index;
    if (m_Secondary)
        commandBuffer.Begin(VKCommandBufferMode::InsideRenderPass, m_RenderPass, m_Framebuffer.framebuffer, static_cast<uint32_t>(index));
}

// Ends the pass, choosing whether its store operations may be rewritten. When a running pass has a
// transient view and either depth is to be stored or resolves are present under certain end codes,
// it is ended exactly as begun and modify is ignored.
void VKRenderPassTracker::EndWithStoreActions(VKCommandBuffer& commandBuffer, bool modify, int32_t depthStore, int32_t endCode)
{
    if (m_Begun && !m_Pending && m_Framebuffer.HasTransientView() != 0)
    {
        bool keepOperations = false;
        if (depthStore == 0)
        {
            bool subpassHasDepth = false;
            for (uint8_t s = 0; s < m_CurrentKey.subpassCount; ++s)
                subpassHasDepth |= (m_CurrentKey.subpasses[s].depthAndPreserveCount & kKeySubpassHasDepth) != 0;
            bool transientDepth = false;
            for (uint32_t i = 0; i < m_CurrentKey.attachmentCount && i < m_Framebuffer.attachmentCount; ++i)
                transientDepth |= IsDepthEntry(m_CurrentKey.attachments[i]) && m_Framebuffer.attachments[i].transient != 0;
            // Both must hold: some subpass uses depth, and a depth attachment of the framebuffer
            // is marked transient.
            keepOperations = subpassHasDepth && transientDepth;
        }
        // End codes 1 and 3 would turn the store bits of resolving entries into 0 and 2; one
        // resolve target in any subpass is enough to keep the operations as they are.
        if (!keepOperations && (endCode == 1 || endCode == 3))
            for (uint8_t s = 0; s < m_CurrentKey.subpassCount && !keepOperations; ++s)
                for (uint8_t c = 0; c < m_CurrentKey.subpasses[s].colorCount; ++c)
                    keepOperations |= m_CurrentKey.subpasses[s].resolves[c] != kRenderPassKeyNoResolve;
        if (keepOperations)
        {
            // EndVulkanRenderPass reads the last two arguments only when modify is true, so their
            // values have no effect here.
            End(commandBuffer, true, false, 3, 4);
            return;
        }
    }
    End(commandBuffer, false, modify, depthStore, endCode);
}

// Closes whatever is open and unbinds the setup, after which ClearInRenderPass returns false until
// a setup is bound again.
void VKRenderPassTracker::End(VKCommandBuffer& commandBuffer, bool skipPending, bool modify, int32_t depthStore, int32_t endCode)
{
    // Clears asked for without any draw must still reach the targets, so a pass is begun for them
    // and ended just below.
    if (!skipPending && HasPendingClears())
        RunPendingClears(commandBuffer);
    if (m_Begun)
        EndVulkanRenderPass(commandBuffer, modify, depthStore, endCode);
    m_Continuing = false;
    m_Bound = false;
}

// Unlike End, this drops pending clears instead of running them.
void VKRenderPassTracker::EndForReset(VKCommandBuffer& commandBuffer)
{
    if (m_Begun)
        EndVulkanRenderPass(commandBuffer, false, 3, 4);
    // The surfaces are about to be rebuilt: nothing of the old setup may be compared or run.
    m_Setup = RenderPassSetup(kMemGfxDevice);
    m_StateFlags = 0;
    m_PendingClear = PendingClear();
    m_Pending = true;
    m_Bound = false;
}

// Closes the running pass in a fixed order: remaining subpasses, secondary buffer, render pass,
// framebuffer binding, mips. It works from m_CurrentKey rather than m_Setup, which may already
// describe the next pass.
void VKRenderPassTracker::EndVulkanRenderPass(VKCommandBuffer& commandBuffer, bool modify, int32_t depthStore, int32_t endCode)
{
    // Vulkan allows a render pass to end only in its last subpass. This comes before the secondary
    // buffer is closed, since each step closes and reopens it.
    StepToLastSubpass(commandBuffer);
    m_Begun = false;
    if (m_Secondary)
        commandBuffer.End();
    if (!modify)
        commandBuffer.EndRenderPass(VK_NULL_HANDLE, VK_NULL_HANDLE);
    else
    {
        RenderPassKey rewritten = m_CurrentKey;
        const uint32_t count = std::min<uint32_t>(rewritten.attachmentCount, kRenderPassKeyMaxAttachments);
        if (endCode != 0)
            for (uint32_t i = 0; i < count; ++i)
            {
                RenderPassKeyAttachment& entry = rewritten.attachments[i];
                // Replaces only the store bits of resolving entries. With endCode 3 they become 2,
                // shifted into place and masked; endCode 0 never gets here, so endCode - 1 is not
                // negative.
                if ((entry.samples & kKeyResolves) != 0)
                    entry.operations = uint8_t((entry.operations & ~kKeyStoreBitsMask) | (((endCode - 1) << kKeyStoreBitsShift) & kKeyStoreBitsMask));
            }
        if (rewritten.subpassCount > 0 && (rewritten.subpasses[0].depthAndPreserveCount & kKeySubpassHasDepth) != 0 &&
            rewritten.subpasses[0].depth < count)
        {
            // The depth attachment is taken from the first subpass. Only the lowest bit of
            // depthStore decides: 0 stores, 3 has it set and becomes don't care.
            RenderPassKeyAttachment& entry = rewritten.attachments[rewritten.subpasses[0].depth];
            entry.operations = uint8_t((entry.operations & ~kKeyStoreDontCare) | ((depthStore & 1) != 0 ? kKeyStoreDontCare : 0));
        }
        // Most ends rewrite nothing: the pass begun is variant A.
        const VkRenderPass variantA = rewritten == m_CurrentKey ? m_RenderPass : GetRenderPassFor(rewritten);
        // The second variant has the same store operations but loads instead of clearing, except
        // for aspects cleared by a folded clear. After a colour-only fold, colour entries keep
        // their clear and depth entries load. Masking the bits to zero gives
        // VK_ATTACHMENT_LOAD_OP_LOAD, whose value is 0.
        RenderPassKey loading = rewritten;
        for (uint32_t i = 0; i < count; ++i)
        {
            RenderPassKeyAttachment& entry = loading.attachments[i];
            const bool depth = IsDepthEntry(entry);
            if (!(m_FoldedClearFlags & (depth ? kRenderPassClearDepth : kRenderPassClearColor)))
                entry.operations &= uint8_t(~kKeyLoadOpMask);
            if (depth && !(m_FoldedClearFlags & kRenderPassClearStencil))
                entry.operations &= uint8_t(~kKeyStencilLoadOpMask);
        }
        const VkRenderPass variantB = loading == rewritten ? variantA : GetRenderPassFor(loading);
        commandBuffer.EndRenderPass(variantA, variantB);
    }
    m_Framebuffer.Reset(commandBuffer);
    // Must follow the end of the pass, because the transfers that fill mip levels are not allowed
    // inside one.
    GenerateQueuedMips(commandBuffer);
}

void VKRenderPassTracker::GenerateQueuedMips(VKCommandBuffer& commandBuffer)
{
    for (VKImage* image : m_MipList)
        GenerateMipmaps(commandBuffer, *image, -1);
    // Emptied so that the next pass's end does not generate the same levels again.
    m_MipList.clear();
}

// Generates at once outside a pass, otherwise defers to the end of the running one. An image with
// a single level has nothing to generate.
void VKRenderPassTracker::QueueMipGeneration(VKCommandBuffer& commandBuffer, VKImage& image)
{
    if (image.GetMips() <= 1)
        return;
    if (!m_Begun)
    {
        GenerateMipmaps(commandBuffer, image, -1);
        return;
    }
    // The image may already be listed as a target of the pass or from an earlier request; its mips
    // are generated once.
    if (std::find(m_MipList.begin(), m_MipList.end(), &image) == m_MipList.end())
        m_MipList.push_back(&image);
}

// Re-arms the stored setup for a given swap-chain image. Only attachments marked as back buffer
// get the load action; others keep theirs. Being pending again, the setup is opened by the next
// Begin.
void VKRenderPassTracker::SetBackBufferImageAndLoadAction(int32_t index, int32_t loadAction)
{
    m_BackBufferImageIndex = index;
    for (RenderPassAttachmentSetup& attachment : m_Setup.attachments)
    {
        const VKRenderSurface* surface = static_cast<const VKRenderSurface*>(attachment.surface);
        if (surface != nullptr && surface->backBuffer != 0)
            attachment.loadAction = loadAction;
    }
    m_StateFlags |= kStateBackBufferLoadAction;
    m_Pending = true;
    m_Bound = true;
}

void VKRenderPassTracker::ContinueAfterEnd(int32_t backBufferIndex)
{
    for (RenderPassAttachmentSetup& attachment : m_Setup.attachments)
        attachment.loadAction = kLoadActionKeep;
    SetBackBufferImageAndLoadAction(backBufferIndex, kLoadActionKeep);
}

// Copies the state without recording anything. recording is set unconditionally, so a saved record
// makes RestoreState open a secondary buffer, while a default one does not.
void VKRenderPassTracker::SaveState(RenderPassTrackerState& record) const
{
    record.recording = true;
    record.pending = m_Pending;
    record.framebuffer = m_Framebuffer;
    record.renderPass = m_RenderPass;
    record.subpass = m_Subpass;
    record.currentKey = m_CurrentKey;
    record.foldedClearFlags = m_FoldedClearFlags;
    std::memcpy(record.clearValues, m_ClearValues, sizeof(m_ClearValues));
    record.clearValueCount = m_ClearValueCount;
    record.mipList = m_MipList;
    record.stateFlags = m_StateFlags;
    record.pendingClear = m_PendingClear;
    record.setup = m_Setup;
    record.imageIndex = m_BackBufferImageIndex;
    record.framebufferHandle = m_Framebuffer.framebuffer;
}

// Joins a pass that another tracker began. m_Begun stays false, so this tracker's End does not try
// to close that pass, while m_Continuing still lets ClearInRenderPass record into it. The subpass
// comes from the argument, not from the record.
void VKRenderPassTracker::RestoreState(const RenderPassTrackerState& record, VKCommandBuffer& commandBuffer, int32_t subpass)
{
    m_Pending = record.pending;
    m_Bound = record.recording;
    m_Begun = false;
    m_Continuing = record.recording;
    m_Framebuffer = record.framebuffer;
    // The device restores the attachments after its pass: the job keeps only the views.
    for (uint32_t i = 0; i < m_Framebuffer.attachmentCount && i < uint32_t(kFramebufferMaxViews); ++i)
    {
        AttachmentViewRecord& attachment = m_Framebuffer.attachments[i];
        attachment.view = attachment.GetView();
        attachment.image = nullptr;
    }
    m_RenderPass = record.renderPass;
    m_Subpass = subpass;
    m_CurrentKey = record.currentKey;
    m_FoldedClearFlags = record.foldedClearFlags;
    std::memcpy(m_ClearValues, record.clearValues, sizeof(m_ClearValues));
    m_ClearValueCount = record.clearValueCount;
    // Mips are generated by the device that ends the pass.
    m_MipList.clear();
    m_StateFlags = record.stateFlags;
    m_PendingClear = record.pendingClear;
    m_Setup = record.setup;
    m_BackBufferImageIndex = record.imageIndex;
    if (record.recording)
        commandBuffer.Begin(VKCommandBufferMode::InsideRenderPass, record.renderPass, record.framebufferHandle, static_cast<uint32_t>(subpass));
}

void VKRenderPassTracker::RestoreStateForJob(const RenderPassTrackerState& record, VKCommandBuffer& commandBuffer, int32_t subpass)
{
    // Comes first because it overwrites both the folded flags and the load actions changed below.
    RestoreState(record, commandBuffer, subpass);
    m_FoldedClearFlags = 0;
    for (RenderPassAttachmentSetup& attachment : m_Setup.attachments)
        attachment.loadAction = kLoadActionKeep;
}

// Copies the other tracker's m_Begun as well, so a pass running there counts as running here and
// is closed by this tracker's end. The viewport pointer, m_Secondary, m_Continuing and the
// remembered passes stay this tracker's own, and no command is recorded.
void VKRenderPassTracker::CopyFrom(const VKRenderPassTracker& other)
{
    m_Framebuffer = other.m_Framebuffer;
    m_RenderPass = other.m_RenderPass;
    m_Subpass = other.m_Subpass;
    m_CurrentKey = other.m_CurrentKey;
    m_Begun = other.m_Begun;
    m_FoldedClearFlags = other.m_FoldedClearFlags;
    std::memcpy(m_ClearValues, other.m_ClearValues, sizeof(m_ClearValues));
    m_ClearValueCount = other.m_ClearValueCount;
    m_MipList = other.m_MipList;
    m_StateFlags = other.m_StateFlags;
    m_PendingClear = other.m_PendingClear;
    m_Setup = other.m_Setup;
    m_BackBufferImageIndex = other.m_BackBufferImageIndex;
    m_Pending = false;
    m_Bound = true;
}
} // namespace morix
