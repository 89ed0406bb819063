/*
 * Packs a render-pass setup into a byte key and turns such a key into a VkRenderPass.
 * BuildRenderPassKey fills the attachment entries first, because the subpasses then need to know
 * which colours got a resolve target, and where. CreateVulkanRenderPass reads only the key, so
 * whatever should affect the render pass must be stored there. MakeKeyCompatible rewrites the
 * operations of a finished key, which gives setups that differ only in their load actions the same
 * key.
 */
#include "Runtime/GfxBackends/vulkan/Targets/RenderPassKey.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"

namespace morix
{
namespace
{
// Counts the halvings from the rounded sample count down to 1: 4 goes to 2, then 1, and gives 2; a
// count of 1 gives 0. DescribeAttachment reverses it with 1 << 2 = 4.
uint8_t Log2Samples(int32_t samples)
{
    uint8_t log2 = 0;
    for (int32_t rounded = NextPow2SampleCount(samples); rounded > 1; rounded >>= 1)
        ++log2;
    return log2;
}

// Action 1 resolves and drops the multisampled contents, 2 resolves and also stores them.
// FramebufferCache::BuildKey tests the same two values and must stay in step, or the framebuffer's
// views would no longer line up with the entries here.
bool IsResolvingStore(int32_t storeAction) { return storeAction == 1 || storeAction == 2; }

bool FailKey(RenderPassKey& key, const char* what, size_t count, int limit)
{
    key.Clear();
    MORIX_LOG_ERROR("Vulkan: a render pass of %zu %s does not fit a render-pass key (at most %d); nothing is rendered", count, what,
                    limit);
    return false;
}

// The operation bits hold the Vulkan enum values themselves: 0 loads, 1 clears, 2 is don't-care.
// Operations of 0x15 therefore clear both the main and the stencil contents at the start and
// discard both at the end.
VkAttachmentDescription DescribeAttachment(const RenderPassKeyAttachment& entry)
{
    VkAttachmentDescription description = {};
    description.format = static_cast<VkFormat>(entry.format);
    description.samples = static_cast<VkSampleCountFlagBits>(1u << (entry.samples & kKeySampleLog2Mask));
    description.loadOp = static_cast<VkAttachmentLoadOp>(entry.operations & kKeyLoadOpMask);
    description.stencilLoadOp = static_cast<VkAttachmentLoadOp>((entry.operations & kKeyStencilLoadOpMask) >> kKeyStencilLoadOpShift);
    description.storeOp = (entry.operations & kKeyStoreDontCare) != 0 ? VK_ATTACHMENT_STORE_OP_DONT_CARE : VK_ATTACHMENT_STORE_OP_STORE;
    description.stencilStoreOp = description.storeOp;
    const VkImageLayout layout = (entry.samples & kKeyDepthFormat) != 0 ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                                                        : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // With equal layouts the pass itself changes none at its start or end: the image must already
    // be in its attachment layout, which is arranged through the AttachmentViewRecord before the
    // pass.
    description.initialLayout = layout;
    description.finalLayout = layout;
    return description;
}

// An entry past the key's attachments, or one without a format, is unused.
VkAttachmentReference AttachmentReference(const RenderPassKey& key, uint32_t attachmentCount, uint8_t index, VkImageLayout layout)
{
    // A negative index in the setup arrives here as a large byte, -1 as 255, and so ends up unused
    // too.
    if (index >= attachmentCount || key.attachments[index].format == 0)
        return VkAttachmentReference{VK_ATTACHMENT_UNUSED, layout};
    return VkAttachmentReference{index, layout};
}

// What a subpass description points at.
struct SubpassReferences
{
    VkAttachmentReference colors[kRenderPassKeyMaxAttachments];
    VkAttachmentReference inputs[kRenderPassKeyMaxAttachments];
    VkAttachmentReference resolves[kRenderPassKeyMaxAttachments];
    uint32_t preserves[kRenderPassKeyMaxAttachments];
    VkAttachmentReference depth;
};

// The colours with their resolve targets (none at all when no colour resolves), the inputs, the
// depth (read-only when the subpass only reads it) and the preserved attachments.
void DescribeSubpass(const RenderPassKey& key, uint32_t attachmentCount, const RenderPassKeySubpass& entry, SubpassReferences& refs,
                     VkSubpassDescription& description)
{
    description.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    const uint32_t colorCount = std::min<uint32_t>(entry.colorCount, kRenderPassKeyMaxAttachments);
    bool anyResolve = false;
    for (uint32_t c = 0; c < colorCount; ++c)
    {
        refs.colors[c] = AttachmentReference(key, attachmentCount, entry.colors[c], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        const uint8_t resolve = entry.resolves[c];
        if (resolve == kRenderPassKeyNoResolve || resolve >= attachmentCount)
        {
            // Once the resolve array is given, Vulkan reads one reference per colour from it, so a
            // colour without a target needs an explicit unused one.
            refs.resolves[c] = {VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
            continue;
        }
        anyResolve = true;
        refs.resolves[c] = {resolve, (key.attachments[resolve].samples & kKeyDepthFormat) != 0
                                         ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                         : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    }
    const uint32_t inputCount = std::min<uint32_t>(entry.inputCount, kRenderPassKeyMaxAttachments);
    for (uint32_t n = 0; n < inputCount; ++n)
    {
        const uint8_t index = entry.inputs[n];
        const bool depth = index < attachmentCount && (key.attachments[index].samples & kKeyDepthFormat) != 0;
        refs.inputs[n] =
            AttachmentReference(key, attachmentCount, index,
                                depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    const VkImageLayout depthLayout =
        entry.readOnlyDepth != 0 ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    // The top bit of the byte says whether there is depth and the low seven hold the preserve
    // count: 0x82 means depth and two preserved attachments.
    refs.depth = (entry.depthAndPreserveCount & kKeySubpassHasDepth) != 0
                     ? AttachmentReference(key, attachmentCount, entry.depth, depthLayout)
                     : VkAttachmentReference{VK_ATTACHMENT_UNUSED, depthLayout};
    const uint32_t preserveCount = std::min<uint32_t>(entry.depthAndPreserveCount & kKeyPreserveCountMask, kRenderPassKeyMaxAttachments);
    for (uint32_t p = 0; p < preserveCount; ++p)
        refs.preserves[p] = entry.preserves[p];
    description.colorAttachmentCount = colorCount;
    description.pColorAttachments = refs.colors;
    description.inputAttachmentCount = inputCount;
    description.pInputAttachments = refs.inputs;
    description.pResolveAttachments = anyResolve ? refs.resolves : nullptr;
    description.pDepthStencilAttachment = &refs.depth;
    description.preserveAttachmentCount = preserveCount;
    description.pPreserveAttachments = refs.preserves;
}

// Subpass n reads, by region, what subpass n - 1 wrote into its colours and depth.
VkSubpassDependency InputDependency(uint32_t n)
{
    VkSubpassDependency dependency = {};
    // n must be at least 1: for 0 the subtraction would wrap to VK_SUBPASS_EXTERNAL.
    dependency.srcSubpass = n - 1;
    dependency.dstSubpass = n;
    dependency.srcStageMask = VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    dependency.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dependency.dstAccessMask = VK_ACCESS_INPUT_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
    // By region, each pixel area waits only for the same area of the earlier subpass, which lets
    // tile-based GPUs keep the attachments in tile memory.
    dependency.dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
    return dependency;
}
} // namespace

// Works in three steps: the attachment entries with the resolve targets appended behind them, then
// the subpasses, then the resolve references, which need the last writer of each colour and so
// cannot be filled earlier. The setup's attachments keep their own indices, so the subpass lists
// can be copied without renumbering.
bool BuildRenderPassKey(RenderPassKey& key, const RenderPassSetup& setup)
{
    key.Clear();
    const size_t setupAttachments = setup.attachments.size();
    if (setupAttachments > size_t(kRenderPassKeyMaxAttachments))
        return FailKey(key, "attachments", setupAttachments, kRenderPassKeyMaxAttachments);
    if (setup.subPasses.size() > size_t(kRenderPassKeyMaxSubpasses))
        return FailKey(key, "subpasses", setup.subPasses.size(), kRenderPassKeyMaxSubpasses);

    // The entry each attachment resolves into, and the last subpass writing it.
    int32_t resolveEntry[kRenderPassKeyMaxAttachments];
    int32_t lastSubpass[kRenderPassKeyMaxAttachments];
    size_t count = setupAttachments;
    for (size_t i = 0; i < setupAttachments; ++i)
    {
        resolveEntry[i] = -1;
        lastSubpass[i] = -1;
        const RenderPassAttachmentSetup& attachment = setup.attachments[i];
        const VKRenderSurface* surface = static_cast<const VKRenderSurface*>(attachment.surface);
        RenderPassKeyAttachment& entry = key.attachments[i];
        const VkFormat format = surface != nullptr ? surface->GetVkFormat() : VK_FORMAT_UNDEFINED;
        // A missing surface gives VK_FORMAT_UNDEFINED, which is 0 and which AttachmentReference
        // later turns into an unused reference. One byte is enough for the core Vulkan 1.0
        // formats, which end at 184.
        entry.format = static_cast<uint8_t>(format);
        const uint8_t load = attachment.loadAction == 1 ? 1 : attachment.loadAction == 2 ? 2 : 0;
        entry.operations = uint8_t(load | (load << kKeyStencilLoadOpShift));
        if (attachment.storeAction == 1 || attachment.storeAction == 3)
            entry.operations |= kKeyStoreDontCare;
        entry.samples = surface != nullptr ? Log2Samples(surface->samples) : 0;
        const bool resolves = surface != nullptr && surface->Resolves();
        if (resolves)
            entry.samples |= kKeyResolves;
        if (IsDepthFormat(format))
            entry.samples |= kKeyDepthFormat;
        entry.face = static_cast<uint8_t>(static_cast<int8_t>(attachment.CubeFace()));
        const uint32_t slice = static_cast<uint32_t>(attachment.DepthSlice());
        // The low 16 bits are kept, low byte first: slice 300 becomes 0x2C, 0x01 and -1 becomes
        // 0xFF, 0xFF.
        entry.slice[0] = static_cast<uint8_t>(slice);
        entry.slice[1] = static_cast<uint8_t>(slice >> 8);
        // Depth is never resolved inside a pass (a multisampled depth texture is multisampled
        // itself): only colour entries get resolve targets.
        if (resolves && IsResolvingStore(attachment.storeAction) && !IsDepthFormat(format))
        {
            // Five resolving colours would need ten entries: the fifth finds count at 9 and the
            // setup is refused.
            if (count >= size_t(kRenderPassKeyMaxAttachments))
                return FailKey(key, "attachment entries with resolve targets", count + 1, kRenderPassKeyMaxAttachments);
            RenderPassKeyAttachment& target = key.attachments[count];
            // The target takes the format, face, slice and load operations of its source, but is
            // single-sampled and always stored: the source may be dropped after the resolve, the
            // result may not.
            target = entry;
            target.samples &= uint8_t(~(kKeySampleLog2Mask | kKeyResolves));
            target.operations = uint8_t((target.operations & ~kKeyStoreDontCare) | kKeyResolveTarget);
            resolveEntry[i] = static_cast<int32_t>(count);
            ++count;
        }
    }
    key.attachmentCount = static_cast<uint8_t>(count);
    key.subpassCount = static_cast<uint8_t>(setup.subPasses.size());

    const bool hasDepth = setup.depthAttachment >= 0 && size_t(setup.depthAttachment) < setupAttachments;
    for (size_t s = 0; s < setup.subPasses.size(); ++s)
    {
        const RenderSubPass& subpass = setup.subPasses[s];
        RenderPassKeySubpass& entry = key.subpasses[s];
        if (subpass.colors.size() > size_t(kRenderPassKeyMaxAttachments) || subpass.inputs.size() > size_t(kRenderPassKeyMaxAttachments))
            return FailKey(key, "subpass attachments", std::max(subpass.colors.size(), subpass.inputs.size()), kRenderPassKeyMaxAttachments);
        entry.colorCount = static_cast<uint8_t>(subpass.colors.size());
        for (size_t c = 0; c < subpass.colors.size(); ++c)
        {
            const int32_t index = subpass.colors[c];
            entry.colors[c] = static_cast<uint8_t>(index);
            // A later subpass overwrites an earlier one, so the last writer remains. Resolving
            // sooner would leave out what later subpasses draw.
            if (index >= 0 && size_t(index) < setupAttachments && resolveEntry[index] >= 0)
                lastSubpass[index] = static_cast<int32_t>(s);
        }
        entry.depthAndPreserveCount = hasDepth ? kKeySubpassHasDepth : 0;
        entry.depth = hasDepth ? static_cast<uint8_t>(setup.depthAttachment) : 0;
        entry.readOnlyDepth = subpass.flag ? 1 : 0;
        entry.inputCount = static_cast<uint8_t>(subpass.inputs.size());
        for (size_t n = 0; n < subpass.inputs.size(); ++n)
            entry.inputs[n] = static_cast<uint8_t>(subpass.inputs[n]);
        // Clear left zeros here, but 0 is a valid entry index, so having no resolve needs a value
        // of its own.
        std::memset(entry.resolves, kRenderPassKeyNoResolve, sizeof(entry.resolves));
    }
    if (hasDepth && resolveEntry[setup.depthAttachment] >= 0 && !setup.subPasses.empty())
        lastSubpass[setup.depthAttachment] = static_cast<int32_t>(setup.subPasses.size()) - 1;

    // The resolve reference goes at the colour position that names the attachment (a depth
    // attachment has none: Vulkan 1.0 passes resolve colour only).
    for (size_t i = 0; i < setupAttachments; ++i)
    {
        if (resolveEntry[i] < 0 || lastSubpass[i] < 0)
            continue;
        // Colour 0, drawn in subpasses 0 and 1 and resolving into entry 3, gets its reference to 3
        // in subpass 1 only.
        RenderPassKeySubpass& entry = key.subpasses[lastSubpass[i]];
        for (uint8_t c = 0; c < entry.colorCount; ++c)
            if (entry.colors[c] == i)
                entry.resolves[c] = static_cast<uint8_t>(resolveEntry[i]);
    }
    return true;
}

// Load and stencil load both become 2, so 2 | (2 << 2) = 0x0A, and the store and resolve-target
// bits are cleared: 0x15 and 0x20 both end as 0x0A. Bits 6 and 7 are kept. Face, slice and the
// subpass wiring are untouched, so keys that differ in those stay different.
void MakeKeyCompatible(RenderPassKey& key)
{
    for (uint8_t i = 0; i < key.attachmentCount && i < kRenderPassKeyMaxAttachments; ++i)
        key.attachments[i].operations = uint8_t((key.attachments[i].operations & 0xC0) | kKeyCompatibleOperations);
}

bool BuildCompatibleRenderPassKey(RenderPassKey& key, const RenderPassSetup& setup)
{
    const bool built = BuildRenderPassKey(key, setup);
    // After a failure the cleared key has an attachment count of 0, so nothing is rewritten and it
    // stays all zero.
    MakeKeyCompatible(key);
    return built;
}

// The key must come from a successful build: a cleared key has no subpasses, and Vulkan requires
// at least one.
VkRenderPass CreateVulkanRenderPass(VkDevice device, const RenderPassKey& key)
{
    const uint32_t attachmentCount = std::min<uint32_t>(key.attachmentCount, kRenderPassKeyMaxAttachments);
    const uint32_t subpassCount = std::min<uint32_t>(key.subpassCount, kRenderPassKeyMaxSubpasses);
    VkAttachmentDescription attachments[kRenderPassKeyMaxAttachments] = {};
    for (uint32_t i = 0; i < attachmentCount; ++i)
        attachments[i] = DescribeAttachment(key.attachments[i]);
    // The subpass descriptions point into these arrays, so they must stay alive until
    // vkCreateRenderPass returns; each subpass has its own set, or a later one would overwrite it.
    SubpassReferences references[kRenderPassKeyMaxSubpasses] = {};
    VkSubpassDescription subpasses[kRenderPassKeyMaxSubpasses] = {};
    for (uint32_t s = 0; s < subpassCount; ++s)
        DescribeSubpass(key, attachmentCount, key.subpasses[s], references[s], subpasses[s]);
    VkSubpassDependency dependencies[kRenderPassKeyMaxSubpasses] = {};
    const uint32_t dependencyCount = subpassCount > 0 ? subpassCount - 1 : 0;
    for (uint32_t n = 1; n < subpassCount; ++n)
        dependencies[n - 1] = InputDependency(n);
    VkRenderPassCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = attachmentCount;
    info.pAttachments = attachments;
    info.subpassCount = subpassCount;
    info.pSubpasses = subpasses;
    info.dependencyCount = dependencyCount;
    info.pDependencies = dependencyCount > 0 ? dependencies : nullptr;
    // Null is what FramebufferCache::GetFramebuffer takes as having no render pass, and it then
    // leaves the binding empty.
    VkRenderPass renderPass = VK_NULL_HANDLE;
    g_Vulkan.vkCreateRenderPass(device, &info, nullptr, &renderPass);
    return renderPass;
}
} // namespace morix
