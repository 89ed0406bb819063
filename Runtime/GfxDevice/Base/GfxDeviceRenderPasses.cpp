// Render passes on the base device: the checked entries, and the emulation that devices
// without native passes keep (one SetRenderTargets and Clear per sub-pass, input attachments
// bound as global textures).
#include "Runtime/GfxDevice/Records/RenderPass.h"

#include <initializer_list>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"

namespace morix
{
namespace
{
// The range test for attachment indices in this file. The sign is tested before the cast, since a
// negative index cast to size_t would become a huge number. With 3 attachments, 0 to 2 pass, while
// 3 and the -1 of a pass without depth fail.
bool IsAttachmentIndex(const RenderPassSetup& pass, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < pass.attachments.size();
}

// Attachment sizes: the reference is the first attachment, or the next one met while the
// reference is still zero-sized; zero-sized attachments are never compared.
bool CheckAttachmentSurfaces(const RenderPassSetup& pass)
{
    const RenderSurfaceBase* reference = nullptr;
    for (size_t i = 0; i < pass.attachments.size(); ++i)
    {
        const RenderSurfaceBase* surface = pass.attachments[i].surface;
        // Refusing null here lets the later kind checks on the depth and colour attachments read
        // through surface without testing it again.
        if (surface == nullptr)
        {
            MORIX_LOG_ERROR("BeginRenderPass: Attachment surface == NULL");
            return false;
        }
        // With sizes 0x0, 1280x720 and 1280x720, the second surface replaces the first as
        // reference and only the third is compared. A replacement skips the sample comparison as
        // well as the size comparison.
        if (reference == nullptr || reference->width == 0 || reference->height == 0)
        {
            reference = surface;
            continue;
        }
        if (surface->width == 0 || surface->height == 0)
            continue;
        if (surface->width != reference->width || surface->height != reference->height)
        {
            MORIX_LOG_ERROR("BeginRenderPass: Attachment resolutions must match: (%dx%d) vs (%dx%d) in attachment %d", reference->width,
                            reference->height, surface->width, surface->height, static_cast<int>(i));
            return false;
        }
        if (surface->samples != reference->samples)
        {
            MORIX_LOG_ERROR("BeginRenderPass: Attachment AA sample counts must match");
            return false;
        }
    }
    return true;
}

// Every index a sub-pass names must lie inside the attachment array, and a sub-pass binds at
// most the eight colour targets a setup holds.
bool CheckSubPassAttachments(const RenderPassSetup& pass)
{
    const int attachmentCount = static_cast<int>(pass.attachments.size());
    for (size_t s = 0; s < pass.subPasses.size(); ++s)
    {
        const RenderSubPass& subPass = pass.subPasses[s];
        // Refused here because NextSubPassImpl clamps the count and would leave the colours past
        // the limit unbound without a message.
        if (subPass.colors.size() > static_cast<size_t>(kMaxColorRenderTargets))
        {
            MORIX_LOG_ERROR("BeginRenderPass: Subpass %d has %d color attachments, more than %d", static_cast<int>(s),
                            static_cast<int>(subPass.colors.size()), kMaxColorRenderTargets);
            return false;
        }
        // The list holds pointers to the two arrays, so one loop covers both without copying
        // either.
        for (const dynamic_array<int32_t>* indices : {&subPass.colors, &subPass.inputs})
        {
            for (int32_t index : *indices)
            {
                if (!IsAttachmentIndex(pass, index))
                {
                    MORIX_LOG_ERROR("BeginRenderPass: Subpass %d names attachment %d, outside the %d attachments", static_cast<int>(s),
                                    index, attachmentCount);
                    return false;
                }
            }
        }
        // Needs the loop above to have finished: each index is now known to be in range, so it can
        // be used directly. Inputs get no kind check, so a sub-pass may read a depth surface as an
        // input.
        for (int32_t index : subPass.colors)
        {
            if (pass.attachments[index].surface->colorSurface == 0)
            {
                MORIX_LOG_ERROR("BeginRenderPass: Cannot use depth surface as color attachment");
                return false;
            }
        }
    }
    return true;
}

// The order matters: surfaces are checked for null before the depth and sub-pass checks read their
// kind. The first failure ends the check, so a refused pass logs one error.
bool CheckRenderPass(const RenderPassSetup& pass)
{
    if (pass.attachments.empty())
    {
        MORIX_LOG_ERROR("BeginRenderPass: No attachments specified");
        return false;
    }
    if (pass.subPasses.empty())
    {
        MORIX_LOG_ERROR("BeginRenderPass: No subpasses specified");
        return false;
    }
    if (!CheckAttachmentSurfaces(pass))
        return false;
    // Only -1 means a pass without depth; another negative value, or one equal to the attachment
    // count, is refused as out of range.
    if (pass.depthAttachment != -1)
    {
        if (!IsAttachmentIndex(pass, pass.depthAttachment))
        {
            MORIX_LOG_ERROR("BeginRenderPass: Depth attachment index %d is outside the %d attachments", pass.depthAttachment,
                            static_cast<int>(pass.attachments.size()));
            return false;
        }
        if (pass.attachments[pass.depthAttachment].surface->colorSurface != 0)
        {
            MORIX_LOG_ERROR("BeginRenderPass: Cannot use color surface as depth attachment");
            return false;
        }
    }
    return CheckSubPassAttachments(pass);
}

// The load action of one use of an attachment: its own action the first time the pass touches
// it, keep afterwards (what an earlier sub-pass drew must survive, so neither a clear nor
// "contents not needed" applies again). Its store action is keep while a later sub-pass uses it
// or any sub-pass reads it as an input; its own action at its last use.
struct AttachmentUse
{
    // Changes while the actions are derived, unlike the two fields below, which must be final for
    // the whole pass before the first action is derived.
    bool loaded = false;
    bool readAsInput = false;
    // Highest sub-pass that uses the attachment, or -1 while no use has been found.
    int32_t lastSubPass = -1;
};

// Must be called in sub-pass order, because the first call for an attachment uses up its own load
// action. An attachment set to clear and drawn in sub-passes 0 and 2 gets clear and keep at 0,
// then keep and its own store action at 2. If any sub-pass reads it as an input, the store is keep
// at 2 as well.
void DeriveAttachmentActions(const RenderPassAttachmentSetup& attachment, AttachmentUse& use, int32_t subPass, int32_t& load,
                             int32_t& store)
{
    load = use.loaded ? static_cast<int32_t>(kLoadActionKeep) : attachment.loadAction;
    use.loaded = true;
    store = (use.readAsInput || subPass < use.lastSubPass) ? static_cast<int32_t>(kStoreActionKeep) : attachment.storeAction;
}
} // namespace

// A refused pass returns before any member changes, so a refused begin outside a pass leaves the
// device outside one, and a following NextSubPass or EndRenderPass logs an error.
void GfxDevice::BeginRenderPass(const RenderPassSetup& pass)
{
    if (!CheckRenderPass(pass))
        return;
    // Later sub-passes read this copy, so the caller's setup may go after the call, but the
    // surfaces it points to must still exist when a later sub-pass binds them. The address test
    // avoids assigning the stored pass to itself.
    if (&pass != &m_CurrentPass)
        m_CurrentPass = pass;
    // Set before the call below: the base implementation ends in NextSubPassImpl, which picks the
    // sub-pass by this index and returns without binding anything while it is -1.
    m_CurrentSubPass = 0;
    BeginRenderPassImpl(m_CurrentPass);
}

void GfxDevice::NextSubPass()
{
    if (m_CurrentSubPass == -1)
    {
        MORIX_LOG_ERROR("NextSubPass: Not inside a renderpass");
        return;
    }
    // With 3 sub-passes the index moves from 0 to 1 and from 1 to 2; at 2 the test is 3 < 3, so
    // the error is logged and the index stays. It is raised before the implementation runs, which
    // reads it as the sub-pass to start.
    if (static_cast<size_t>(m_CurrentSubPass) + 1 < m_CurrentPass.subPasses.size())
    {
        ++m_CurrentSubPass;
        NextSubPassImpl();
        return;
    }
    MORIX_LOG_ERROR("NextSubPass: Already at the last subpass");
}

void GfxDevice::EndRenderPass()
{
    if (m_CurrentSubPass == -1)
    {
        MORIX_LOG_ERROR("EndRenderPass: Not inside a renderpass");
        return;
    }
    // The implementation still sees the index of the sub-pass being ended; -1 afterwards marks the
    // device as outside a pass. Ending before the last sub-pass was reached is accepted.
    EndRenderPassImpl();
    m_CurrentSubPass = -1;
}

// Works out the actions of the whole pass up front, because a store action depends on what later
// sub-passes do. The first walk records the uses of each attachment, the second turns them into
// load and store actions in m_SubPassActions, which NextSubPassImpl reads.
void GfxDevice::BeginRenderPassImpl(const RenderPassSetup& pass)
{
    const size_t attachmentCount = pass.attachments.size();
    dynamic_array<AttachmentUse> uses(kMemTempAlloc);
    uses.resize(attachmentCount, true);
    for (size_t s = 0; s < pass.subPasses.size(); ++s)
    {
        const RenderSubPass& subPass = pass.subPasses[s];
        for (int32_t index : subPass.inputs)
        {
            if (IsAttachmentIndex(pass, index))
            {
                uses[index].readAsInput = true;
                // Sub-passes are walked upwards, so plain assignment leaves the highest one: uses
                // in 0 and 2 end as 2.
                uses[index].lastSubPass = static_cast<int32_t>(s);
            }
        }
        for (int32_t index : subPass.colors)
        {
            if (IsAttachmentIndex(pass, index))
                uses[index].lastSubPass = static_cast<int32_t>(s);
        }
    }
    const bool hasDepth = IsAttachmentIndex(pass, pass.depthAttachment);
    // NextSubPassImpl binds the depth attachment in every sub-pass, named or not, so its last use
    // is the last sub-pass. With 3 sub-passes it is kept after 0 and 1 and takes its own store
    // action at 2, unless it is also read as an input.
    if (hasDepth)
        uses[pass.depthAttachment].lastSubPass = static_cast<int32_t>(pass.subPasses.size()) - 1;

    // One entry per sub-pass; NextSubPassImpl binds nothing when this size and the pass's sub-pass
    // count differ.
    m_SubPassActions.resize_initialized(pass.subPasses.size(), SubPassActions(m_MemoryLabel), true);
    for (size_t s = 0; s < pass.subPasses.size(); ++s)
    {
        const RenderSubPass& subPass = pass.subPasses[s];
        SubPassActions& actions = m_SubPassActions[s];
        actions.colorLoadActions.resize(subPass.colors.size());
        actions.colorStoreActions.resize(subPass.colors.size());
        for (size_t c = 0; c < subPass.colors.size(); ++c)
        {
            const int32_t index = subPass.colors[c];
            if (!IsAttachmentIndex(pass, index))
                continue;
            DeriveAttachmentActions(pass.attachments[index], uses[index], static_cast<int32_t>(s), actions.colorLoadActions[c],
                                    actions.colorStoreActions[c]);
        }
        // Values for a pass without depth; NextSubPassImpl reads them only when the depth index is
        // valid.
        actions.depthLoadAction = kLoadActionKeep;
        actions.depthStoreAction = kStoreActionKeep;
        if (hasDepth)
            DeriveAttachmentActions(pass.attachments[pass.depthAttachment], uses[pass.depthAttachment], static_cast<int32_t>(s),
                                    actions.depthLoadAction, actions.depthStoreAction);
    }
    // Binds sub-pass 0. Going through NextSubPass instead would raise the index and skip it.
    NextSubPassImpl();
}

// Starts the sub-pass that m_CurrentSubPass names, so callers set the index first. It gathers
// targets and clear values into one setup, then binds, clears and publishes the inputs, in that
// order.
void GfxDevice::NextSubPassImpl()
{
    const RenderPassSetup& pass = m_CurrentPass;
    // The index is tested against the pass, and equal sizes then make it valid for
    // m_SubPassActions too.
    if (m_CurrentSubPass < 0 || static_cast<size_t>(m_CurrentSubPass) >= pass.subPasses.size() ||
        m_SubPassActions.size() != pass.subPasses.size())
        return;
    const RenderSubPass& subPass = pass.subPasses[m_CurrentSubPass];
    const SubPassActions& actions = m_SubPassActions[m_CurrentSubPass];

    RenderTargetsDesc setup;
    const size_t colorCount =
        subPass.colors.size() < static_cast<size_t>(kMaxColorRenderTargets) ? subPass.colors.size() : kMaxColorRenderTargets;
    setup.colorCount = static_cast<int32_t>(colorCount);
    uint32_t clearFlags = 0;
    ColorRGBA clearColor;
    float clearDepth = 1.0f;
    uint32_t clearStencil = 0;
    for (size_t c = 0; c < colorCount; ++c)
    {
        const int32_t index = subPass.colors[c];
        if (!IsAttachmentIndex(pass, index) || c >= actions.colorLoadActions.size())
            continue;
        const RenderPassAttachmentSetup& attachment = pass.attachments[index];
        setup.colors[c] = attachment.surface;
        setup.colorLoadActions[c] = static_cast<uint8_t>(actions.colorLoadActions[c]);
        setup.colorStoreActions[c] = static_cast<uint8_t>(actions.colorStoreActions[c]);
        if (actions.colorLoadActions[c] == kLoadActionClear)
        {
            clearFlags |= kGfxClearColor;
            clearColor = attachment.ClearColor();
        }
    }
    // The target selector of the first colour attachment; a depth-only sub-pass takes the
    // depth attachment's.
    const RenderPassAttachmentSetup* selector = nullptr;
    // A setup has one mip level, cube face and depth slice for all its targets. If colour 0
    // selects mip 2 and the depth attachment mip 0, the setup takes mip 2.
    if (colorCount > 0 && IsAttachmentIndex(pass, subPass.colors[0]))
        selector = &pass.attachments[subPass.colors[0]];
    if (IsAttachmentIndex(pass, pass.depthAttachment))
    {
        const RenderPassAttachmentSetup& depth = pass.attachments[pass.depthAttachment];
        setup.depth = depth.surface;
        setup.depthLoadAction = static_cast<uint8_t>(actions.depthLoadAction);
        setup.depthStoreAction = static_cast<uint8_t>(actions.depthStoreAction);
        if (actions.depthLoadAction == kLoadActionClear)
        {
            // An attachment has a single load action for depth and stencil, so both are cleared
            // together.
            clearFlags |= kGfxClearDepth | kGfxClearStencil;
            clearDepth = depth.ClearDepth();
            clearStencil = depth.ClearStencil();
        }
        if (selector == nullptr)
            selector = &depth;
    }
    if (selector != nullptr)
    {
        setup.mipLevel = selector->MipLevel();
        setup.cubeFace = selector->CubeFace();
        setup.depthSlice = selector->DepthSlice();
    }
    setup.flags = subPass.flag ? kRenderTargetsSubPassFlag : 0u;

    // A refused setup is logged by the checks; the clear and the inputs still follow.
    SetRenderTargets(setup);
    // Comes after SetRenderTargets because a clear acts on the targets bound at that moment.
    if (clearFlags != 0)
        Clear(static_cast<GfxClearFlags>(clearFlags), clearColor, clearDepth, clearStencil);

    if (subPass.inputs.size() > static_cast<size_t>(kFramebufferInputCount))
        MORIX_LOG_ERROR("Render pass: subpass %d reads %d input attachments; only the first %d are bound", m_CurrentSubPass,
                        static_cast<int>(subPass.inputs.size()), kFramebufferInputCount);
    // Without the hook the sub-pass still has its targets and clear; only the inputs stay unbound.
    const GlobalShaderTextureHooks* hooks = GetGlobalShaderTextureHooks();
    if (hooks == nullptr || hooks->SetGlobalTexture == nullptr)
        return;
    // Input i goes to framebuffer input name i, so the order of the sub-pass's input list decides
    // which name a texture gets. A skipped input does not move the later ones down.
    for (size_t i = 0; i < subPass.inputs.size() && i < static_cast<size_t>(kFramebufferInputCount); ++i)
    {
        const int32_t index = subPass.inputs[i];
        if (!IsAttachmentIndex(pass, index) || pass.attachments[index].surface == nullptr)
            continue;
        hooks->SetGlobalTexture(m_FramebufferInputNames[i].GetId(), pass.attachments[index].surface->textureID, kTexDim2D);
    }
}

// Nothing is left to do here: the store actions went to the device with each sub-pass's
// SetRenderTargets. The last sub-pass's targets are not unbound.
void GfxDevice::EndRenderPassImpl() {}
} // namespace morix
