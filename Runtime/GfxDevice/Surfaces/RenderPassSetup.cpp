/*
 * Builds a render pass description from a set of colour and depth targets: the setup is rebuilt
 * empty, the colour count is brought into range, the depth surface is tested, and each remaining
 * target becomes one attachment through Attachment. The sub-pass holds indices into the attachment
 * array, not surfaces, so the indices and the order of the pushes must stay in step.
 */
#include "Runtime/GfxDevice/Surfaces/RenderPassSetup.h"

#include <new>

#include "Foundation/Logging/Log.h"

namespace morix
{
namespace
{
constexpr int32_t kStoreActionResolvedStore = 1;
constexpr int32_t kStoreActionKeptMultisampled = 3;

bool SurfaceStandsForNone(RenderSurfaceHandle surface)
{
    return surface == nullptr || (LoadSurfaceFlags(*surface) & kSurfaceCreateFailed) != 0;
}

// Runs once the requested store action is in place, since it may replace it; a null surface leaves
// the attachment alone. For 4 samples without the bind flag, store action 0 becomes 1 and 3 stays
// 3.
void ApplyMultisampleRule(RenderPassAttachmentSetup& attachment)
{
    const RenderSurfaceBase* surface = attachment.surface;
    if (surface != nullptr && static_cast<uint32_t>(surface->samples) > 1 && attachment.storeAction != kStoreActionKeptMultisampled &&
        (LoadSurfaceFlags(*surface) & kSurfaceBindMultisampled) == 0)
        attachment.storeAction = kStoreActionResolvedStore;
}

RenderPassAttachmentSetup Attachment(RenderSurfaceHandle surface, int32_t load, int32_t store, const RenderTargetsDesc& targets)
{
    RenderPassAttachmentSetup attachment;
    attachment.surface = surface;
    attachment.loadAction = load;
    attachment.storeAction = store;
    // The slice keeps its low 20 bits: larger slices wrap.
    attachment.targetSelector = RenderPassAttachmentSetup::PackTargetSelector(targets.depthSlice, targets.mipLevel, targets.cubeFace);
    ApplyMultisampleRule(attachment);
    return attachment;
}
} // namespace

void BuildRenderPassSetup(RenderPassSetup& setup, const RenderTargetsDesc& targets)
{
    // Made anew rather than assigned: an assignment would keep the old arrays' labels.
    setup.~RenderPassSetup();
    new (&setup) RenderPassSetup(kMemDynamicArray);
    setup.subPasses.emplace_back(kMemDynamicArray);
    RenderSubPass& subPass = setup.subPasses[0];

    int32_t colorCount = targets.colorCount;
    if (colorCount < 0 || colorCount > kMaxColorRenderTargets)
    {
        MORIX_LOG_ERROR("Render pass setup: colour target count %d is outside 0..%d; clamped.", colorCount, kMaxColorRenderTargets);
        colorCount = colorCount < 0 ? 0 : kMaxColorRenderTargets;
    }
    // Holds for a lone colour target only: with two or more, a failed surface keeps its slot and
    // the later slots do not shift.
    if (colorCount == 1 && targets.colors[0] != nullptr && (LoadSurfaceFlags(*targets.colors[0]) & kSurfaceCreateFailed) != 0)
        colorCount = 0;

    const bool hasDepth = !SurfaceStandsForNone(targets.depth);
    // The depth attachment follows the colours, so its index equals their count: 2 colours give
    // index 2, and -1 means none.
    setup.depthAttachment = hasDepth ? colorCount : -1;
    if (hasDepth)
        subPass.flag = (targets.flags & kRenderTargetsSubPassFlag) != 0;

    setup.attachments.reserve(static_cast<size_t>(colorCount + (hasDepth ? 1 : 0)));
    subPass.colors.reserve(static_cast<size_t>(colorCount));
    for (int32_t i = 0; i < colorCount; ++i)
    {
        subPass.colors.push_back(i);
        setup.attachments.push_back(Attachment(targets.colors[i], targets.colorLoadActions[i], targets.colorStoreActions[i], targets));
    }
    if (hasDepth)
        setup.attachments.push_back(Attachment(targets.depth, targets.depthLoadAction, targets.depthStoreAction, targets));
}
} // namespace morix
