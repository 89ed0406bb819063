// Render passes of the scriptable render context: recording of the pass and sub-pass blocks,
// and their playback as one device render pass. Attachments are recorded by instance ID and
// looked up at playback, so an attachment destroyed after recording refuses its pass instead
// of being read. On OpenGL-family devices without native passes, a back-buffer attachment that
// a pass mixes with textures (or reads as an input) is drawn into a substitute texture, copied
// to the back buffer when the pass ends.
#include "Runtime/Rendering/ScriptablePipeline/ScriptableRenderContext.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Camera/RenderStateBackup.h"
#include "Runtime/Rendering/ScriptablePipeline/RenderPipelineEntry.h"

namespace morix
{
namespace
{
// Records a render pass as small blocks in the context's pages, then turns them into one device
// pass at playback. The recording methods check counts, copy instance IDs into a block and append
// a command that points at it. Playback starts at the begin command, looks up the attachments,
// scans ahead for the sub-passes and hands the device the whole setup at once, so later sub-pass
// commands only step the device on. m_InRenderPass and m_FirstSubPassPending carry the state
// between commands. Substitute and transient textures belong to the context from the begin command
// until ResolveRenderPassTargets gives them back to the pool.
constexpr int32_t kMaxAttachments = ScriptableRenderContext::kMaxPassAttachments;
constexpr int32_t kDepthRenderTextureFormat = 1;

// Slot 0 the depth attachment (0: none), slots 1 to 8 the colour attachments.
struct RenderPassBlock
{
    // The pass's size and sample count do two jobs at playback: texture attachments are checked
    // against them, and transient and substitute textures are made with them.
    int32_t width;
    int32_t height;
    uint8_t samples;
    // Colour count plus one, as slot 0 is counted even when there is no depth. Two colours give 3,
    // and only slots 0 to 2 are then written, so a reader must stop at slotCount.
    uint8_t slotCount;
    InstanceID attachments[kMaxAttachments + 1];
};

// Attachments are named by instance ID here too, and CollectSubPasses turns each ID into an index
// into the attachment list of the pass. Entries past the two counts are left unwritten.
struct SubPassBlock
{
    uint8_t colorCount;
    // Low 7 bits the input count, the top bit the read-only-depth flag.
    uint8_t inputCountAndReadOnlyDepth;
    InstanceID colors[kMaxAttachments];
    InstanceID inputs[kMaxAttachments];
};

// A null attachment becomes ID 0. In the depth slot that means the pass has no depth; in a colour
// slot it makes playback refuse the pass.
InstanceID IDOf(const RenderPassAttachment* attachment) { return attachment != nullptr ? attachment->GetInstanceID() : 0; }

RenderPassAttachment* ResolveAttachment(InstanceID id)
{
    if (id == 0)
        return nullptr;
    // The ID is looked up afresh because the object may have been destroyed since recording. The
    // type test has to come before the static_cast, since an instance ID by itself does not tell
    // which class it names.
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(RenderPassAttachment::GetStaticTypeRecord())
               ? static_cast<RenderPassAttachment*>(object)
               : nullptr;
}

bool IsBackBufferSurface(const RenderSurfaceBase* surface) { return surface != nullptr && surface->backBuffer != 0; }

void LogErrorOnce(const String& message) { LogMessageOnce(message, kLogModeScriptError, 0); }

// A depth-format texture is attached through its depth surface and all others through their colour
// surface. The texture keeps ownership of the surface, so it must outlive the pass that uses the
// handle.
RenderSurfaceHandle SurfaceOf(const RenderTexture& texture)
{
    return texture.IsDepthFormat() ? texture.GetDepthSurfaceHandle() : texture.GetColorSurfaceHandle();
}

// Returns null when there is no pool or the pool has no texture to give. The caller owns the
// result until it passes it to ReleasePooledTexture.
RenderTexture* TakeTemporary(int32_t width, int32_t height, int32_t samples, int32_t format)
{
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    if (pool == nullptr)
        return nullptr;
    // Only the depth format asks for a 24-bit depth buffer: format 1 gets one, while format 0,
    // used for the colour substitute, gets none.
    const int32_t depthFormat = format == kDepthRenderTextureFormat ? kDepthFormat24 : kDepthFormatNone;
    RenderTexture* texture = pool->GetWithParameters(width, height, depthFormat, format, kTempRequestNone, 0, samples, kRTMemorylessNone);
    // The pool hands textures out uncreated; the pass needs their surfaces now.
    if (texture != nullptr && !texture->IsCreated())
        texture->Create();
    return texture;
}

// Takes the pointer by reference so that it can be nulled. ResolveRenderPassTargets runs both
// before a pass begins and after it ends, and the null keeps a texture from being released twice.
void ReleasePooledTexture(RenderTexture*& texture)
{
    if (texture == nullptr)
        return;
    if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
        pool->Release(texture);
    texture = nullptr;
}

// The attachment's surface, its clear value by the surface's kind, and the check of its size and
// samples against the pass's (the back buffer's are its own); false (logged) on a mismatch.
bool SetAttachmentSurface(const RenderPassBlock& block, const RenderPassAttachment& attachment, RenderSurfaceHandle surface,
                          RenderPassAttachmentSetup& desc)
{
    // The surface is read without a test, so the caller must have ruled out null.
    desc.surface = surface;
    if (surface->colorSurface != 0)
    {
        desc.clearValue[0] = attachment.clearColor.r;
        desc.clearValue[1] = attachment.clearColor.g;
        desc.clearValue[2] = attachment.clearColor.b;
        desc.clearValue[3] = attachment.clearColor.a;
    }
    else
        desc.SetClearDepthStencil(attachment.clearDepth, attachment.clearStencil);
    // A surface with width 0 skips the check, as does the back buffer. Otherwise all three values
    // must match: a 1024 x 1024 texture in a 1920 x 1080 pass is refused even when the sample
    // counts agree.
    if (surface->width != 0 && !IsBackBufferSurface(surface) &&
        (surface->width != block.width || surface->height != block.height || surface->samples != block.samples))
    {
        MORIX_LOG_ERROR("RenderPass: Attachment dimensions or sample count do not match RenderPass specifications (%d x %d %dAA) vs "
                        "(%d x %d %dAA).",
                        surface->width, surface->height, surface->samples, block.width, block.height, int(block.samples));
        return false;
    }
    return true;
}

// The sub-passes recorded after the pass's row up to its end, their colours and inputs as
// indices into the pass's attachments (ids, count of them); a stored back-buffer input asks for
// emulation of its kind.
void CollectSubPasses(const dynamic_array<RenderLoopCommandEntry>& commands, size_t row, const InstanceID* ids, int32_t count,
                      RenderPassAttachment* const* attachments, RenderPassSetup& setup, int32_t& emulateColor, int32_t& emulateDepth)
{
    // Turns an ID into its place in the attachment list, or -1. ID 0 never matches, so a null
    // colour or input of a sub-pass is reported as not bound. If an attachment is listed twice,
    // the first place wins.
    auto indexOf = [&](InstanceID id) {
        for (int32_t i = 0; i < count; ++i)
            if (ids[i] == id && id != 0)
                return i;
        return -1;
    };
    // Looks ahead without consuming commands, because the device needs all sub-passes when the
    // pass begins. The scan stops at the first end command, or at the end of the list when there
    // is none.
    for (size_t next = row + 1; next < commands.size(); ++next)
    {
        const RenderLoopCommandEntry& command = commands[next];
        if (command.kind == kRenderLoopEndRenderPass)
            break;
        if (command.kind == kRenderLoopBeginRenderPass)
        {
            // A nested begin is reported and stepped over, so sub-passes recorded after it still
            // join the pass being collected.
            MORIX_LOG_ERROR("%s", "Attempting to start a new RenderPass without disposing the previously active one first!");
            continue;
        }
        // Other commands, such as draws, are left for normal playback. They are reported here only
        // while no sub-pass has been collected, since there is then no sub-pass for them to render
        // into.
        if (command.kind != kRenderLoopBeginSubPass)
        {
            if (setup.subPasses.empty())
                MORIX_LOG_ERROR("%s", "RenderPass: No subpass started.");
            continue;
        }
        const auto* sub = static_cast<const SubPassBlock*>(command.data);
        // Commands added through AppendCommandForTests carry no block.
        if (sub == nullptr)
            continue;
        RenderSubPass& pass = setup.subPasses.emplace_back(kMemTempAlloc);
        for (int32_t i = 0; i < sub->colorCount; ++i)
        {
            // An unbound colour is logged and left out, and the sub-pass goes on with the
            // remaining ones. The later colours then move down one position in pass.colors.
            const int32_t index = indexOf(sub->colors[i]);
            if (index < 0)
                MORIX_LOG_ERROR("%s", "Attempting to start a subpass with color attachment not bound to the RenderPass!");
            else
                pass.colors.push_back(index);
        }
        // Undoes the packing of BeginSubPass: three inputs with read-only depth are stored as
        // 0x83, which gives a count of 3 here and a set flag below.
        const int32_t inputCount = sub->inputCountAndReadOnlyDepth & 0x7F;
        for (int32_t i = 0; i < inputCount; ++i)
        {
            const int32_t index = indexOf(sub->inputs[i]);
            if (index < 0)
            {
                MORIX_LOG_ERROR("%s", "Attempting to start a subpass with input attachment not bound to the RenderPass!");
                continue;
            }
            pass.inputs.push_back(index);
            // The index fits both arrays because the caller pushes exactly one setup entry for
            // each ID, in the same order. The surfaces are still the real ones at this point;
            // substitutes are put in only after this scan, so the back-buffer test sees the true
            // target.
            const RenderSurfaceBase* surface = setup.attachments[size_t(index)].surface;
            // Each kind has a single index, so if several inputs match, the last one is kept.
            if (attachments[index]->storeAction != kStoreActionDontCare && IsBackBufferSurface(surface))
                (surface->colorSurface != 0 ? emulateColor : emulateDepth) = index;
        }
        pass.flag = (sub->inputCountAndReadOnlyDepth & 0x80) != 0;
    }
}

// OpenGL-family devices without native passes cannot mix the back buffer with textures in one
// pass: a back-buffer depth beside a texture colour (or beside two or more colours) is drawn into
// a substitute depth, a back-buffer colour beside a texture depth (or beside other colours) into
// a substitute colour.
void ChooseMixedBackBufferEmulation(const RenderPassSetup& setup, int32_t count, int32_t& emulateColor, int32_t& emulateDepth)
{
    // Entry 0 is taken to be the depth attachment, so this may be called only for a pass that has
    // one.
    const bool depthOnBackBuffer = IsBackBufferSurface(setup.attachments[0].surface);
    // True while depth and colour may both stay on the back buffer, which needs a back-buffer
    // depth and at most one colour. Back-buffer depth with one back-buffer colour changes nothing;
    // with one texture colour, depth is substituted; with a texture depth and a back-buffer
    // colour, the colour is.
    bool backBufferOnly = depthOnBackBuffer && count < 3;
    if (depthOnBackBuffer && count >= 3)
        emulateDepth = 0;
    for (int32_t i = 1; i < count; ++i)
    {
        const bool onBackBuffer = IsBackBufferSurface(setup.attachments[size_t(i)].surface);
        if (!onBackBuffer && backBufferOnly)
        {
            emulateDepth = 0;
            backBufferOnly = false;
        }
        else if (onBackBuffer && !backBufferOnly)
            emulateColor = i;
    }
}
} // namespace

// Scripts name a temporary the same way for command buffers and for render passes.
static_assert(int32_t(kRenderPassTargetTemporary) == int32_t(kBuiltinTargetPropertyName), "one kind names a temporary by its property");

// Only records: the attachments are not looked up or compared with the pass size until playback.
// False means that no command was added, either because of the count or because no page memory was
// left.
bool ScriptableRenderContext::BeginRenderPass(int32_t width, int32_t height, int32_t samples, const RenderPassAttachment* const* colors,
                                              int32_t colorCount, const RenderPassAttachment* depth)
{
    // Checked before any memory is taken. The block has fixed room for eight colours, so a larger
    // count would write past its end.
    if (colorCount < 0 || colorCount > kMaxAttachments)
    {
        MORIX_LOG_ERROR("RenderPass: %d colour attachments given, at most %d are supported", colorCount, kMaxAttachments);
        return false;
    }
    auto* block = static_cast<RenderPassBlock*>(AllocateBlock(sizeof(RenderPassBlock)));
    if (block == nullptr)
        return false;
    block->width = width;
    block->height = height;
    block->samples = static_cast<uint8_t>(samples);
    block->slotCount = static_cast<uint8_t>(colorCount + 1);
    block->attachments[0] = IDOf(depth);
    for (int32_t i = 0; i < colorCount; ++i)
        block->attachments[i + 1] = IDOf(colors[i]);
    AppendCommand(kRenderLoopBeginRenderPass, -1, block);
    return true;
}

bool ScriptableRenderContext::BeginSubPass(const RenderPassAttachment* const* colors, int32_t colorCount,
                                           const RenderPassAttachment* const* inputs, int32_t inputCount, bool readOnlyDepth)
{
    if (colorCount < 0 || colorCount > kMaxAttachments || inputCount < 0 || inputCount > kMaxAttachments)
    {
        MORIX_LOG_ERROR("RenderPass: a sub-pass takes at most %d colour and %d input attachments (%d and %d given)", kMaxAttachments,
                        kMaxAttachments, colorCount, inputCount);
        return false;
    }
    auto* block = static_cast<SubPassBlock*>(AllocateBlock(sizeof(SubPassBlock)));
    if (block == nullptr)
        return false;
    block->colorCount = static_cast<uint8_t>(colorCount);
    // The count is at most 8 after the check above, so it cannot reach the top bit that holds the
    // flag.
    block->inputCountAndReadOnlyDepth = static_cast<uint8_t>(inputCount | (readOnlyDepth ? 0x80 : 0));
    for (int32_t i = 0; i < colorCount; ++i)
        block->colors[i] = IDOf(colors[i]);
    for (int32_t i = 0; i < inputCount; ++i)
        block->inputs[i] = IDOf(inputs[i]);
    AppendCommand(kRenderLoopBeginSubPass, -1, block);
    return true;
}

void ScriptableRenderContext::EndRenderPass()
{
    auto* block = static_cast<uint8_t*>(AllocateBlock(1));
    if (block == nullptr)
        return;
    // Playback recognises the end of a pass by the command's kind and does not read this byte.
    block[0] = 1;
    AppendCommand(kRenderLoopEndRenderPass, -1, block);
}

RenderSurfaceBase* ScriptableRenderContext::ResolveRenderTargetIdentifier(const RenderPassTargetIdentifier& identifier)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    switch (identifier.kind)
    {
        case kRenderPassTargetBackBufferColor: return device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
        case kRenderPassTargetBackBufferDepth: return device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
        case kRenderPassTargetTemporary:
            // Temporaries are searched in list order and the first entry with this name and a
            // texture is used. The texture is created on the spot if needed, because its surface
            // is about to be bound.
            for (const TempRTPair& pair : m_Temporaries)
                if (pair.nameId == identifier.nameId && pair.texture != nullptr)
                {
                    if (!pair.texture->IsCreated())
                        pair.texture->Create();
                    return SurfaceOf(*pair.texture);
                }
            LogErrorOnce(FormatString("Could not find temp RT for name %d", identifier.nameId));
            return nullptr;
        case kRenderPassTargetSurface: return identifier.surface;
        default:
            LogErrorOnce(FormatString("Attempting to render to an unsupported RenderTargetIdentifier type %d", identifier.kind));
            return nullptr;
    }
}

void ScriptableRenderContext::ExecuteBeginRenderPass(size_t row)
{
    // Clears away what an earlier pass left behind, such as transients taken before that pass was
    // refused or textures of a pass that was never ended. It must run before new textures are
    // stored in the same members.
    ResolveRenderPassTargets();
    GfxDevice* device = CurrentOrMainGfxDevice();
    const auto* block = static_cast<const RenderPassBlock*>(m_Commands[row].data);
    if (device == nullptr || block == nullptr)
        return;

    // The pass's attachments in list order: the depth attachment first when there is one.
    const bool hasDepth = block->attachments[0] != 0;
    // Closes the gap left by a missing depth, so list positions differ from slots. Depth with two
    // colours gives depth 0 and colours 1 and 2; without depth the colours are 0 and 1 and
    // depthAttachment is -1.
    InstanceID ids[kMaxAttachments + 1];
    int32_t count = 0;
    for (int32_t slot = hasDepth ? 0 : 1; slot < block->slotCount; ++slot)
        ids[count++] = block->attachments[slot];

    RenderPassSetup setup(kMemTempAlloc);
    setup.depthAttachment = hasDepth ? 0 : -1;
    RenderPassAttachment* attachments[kMaxAttachments + 1] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        // One attachment that cannot be found refuses the whole pass. The device has not been
        // called yet, so returning leaves it untouched.
        RenderPassAttachment* attachment = ResolveAttachment(ids[i]);
        if (attachment == nullptr)
        {
            MORIX_LOG_ERROR("%s", "RenderPass: Unable to find attachment surface");
            return;
        }
        attachments[i] = attachment;
        RenderPassAttachmentSetup desc;
        desc.loadAction = attachment->loadAction;
        desc.storeAction = attachment->storeAction;
        const RenderPassTargetIdentifier& target = attachment->loadStoreTarget;
        desc.SetTarget(target.depthSlice, target.mipLevel, target.cubeFace);
        RenderSurfaceHandle surface = nullptr;
        if (target.kind != kRenderPassTargetTransient)
            surface = ResolveRenderTargetIdentifier(target);
        else
        {
            RenderTexture* transient = TakeTemporary(block->width, block->height, block->samples, attachment->format);
            if (transient == nullptr)
            {
                MORIX_LOG_ERROR("%s", "RenderPass: Unable to allocate transient surface");
                return;
            }
            // Listed at once, so that a return further down this loop still leaves the texture
            // where the next ResolveRenderPassTargets releases it.
            m_TransientTextures.push_back(transient);
            surface = SurfaceOf(*transient);
            // This is only reported; the pass still runs with the transient texture.
            if (attachment->storeAction == 0 || attachment->storeAction == 2)
                MORIX_LOG_ERROR("%s", "RenderPass: Cannot store an attachment into a transient resource");
        }
        if (surface == nullptr)
        {
            MORIX_LOG_ERROR("%s", "RenderPass: Unable to find attachment surface");
            return;
        }
        if (!SetAttachmentSurface(*block, *attachment, surface, desc))
            return;
        setup.attachments.push_back(desc);
    }

    // The sub-passes up to this pass's end; a back-buffer input asks for emulation.
    int32_t emulateColor = -1;
    int32_t emulateDepth = -1;
    CollectSubPasses(m_Commands, row, ids, count, attachments, setup, emulateColor, emulateDepth);

    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // With native passes the two emulation indices are ignored. Without them, an index set by a
    // back-buffer input counts on every renderer, while the rule about mixing with textures is
    // applied only to the OpenGL family and only when there is a depth attachment.
    if (!caps.hasNativeRenderPass)
    {
        const GfxDeviceRenderer renderer = device->GetRenderer();
        const bool glFamily = renderer == GfxDeviceRenderer::OpenGLES20 || renderer == GfxDeviceRenderer::OpenGLES3x ||
                              renderer == GfxDeviceRenderer::OpenGLCore;
        if (hasDepth && glFamily)
            ChooseMixedBackBufferEmulation(setup, count, emulateColor, emulateDepth);
        if (emulateColor >= 0)
        {
            m_BackBufferColorSubstitute = TakeTemporary(block->width, block->height, block->samples, 0);
            // If the pool gives no texture, the attachment keeps its back-buffer surface and the
            // pass still begins.
            if (m_BackBufferColorSubstitute != nullptr)
                setup.attachments[size_t(emulateColor)].surface = m_BackBufferColorSubstitute->GetColorSurfaceHandle();
            // The substitute does not receive the back buffer's earlier contents, so an attachment
            // that asks to keep them cannot get them.
            if (setup.attachments[size_t(emulateColor)].loadAction == kLoadActionKeep)
                LogErrorOnce(String("Trying to load color backbuffer into a complex renderpasssetup, results undefined."));
        }
        if (emulateDepth >= 0)
        {
            m_BackBufferDepthSubstitute = TakeTemporary(block->width, block->height, block->samples, kDepthRenderTextureFormat);
            if (m_BackBufferDepthSubstitute != nullptr)
                setup.attachments[size_t(emulateDepth)].surface = m_BackBufferDepthSubstitute->GetDepthSurfaceHandle();
            if (setup.attachments[size_t(emulateDepth)].loadAction == kLoadActionKeep)
                LogErrorOnce(String("Trying to load depth backbuffer into a complex renderpasssetup, results undefined."));
        }
    }

    device->BeginRenderPass(setup);
    m_InRenderPass = true;
    // The device starts in the first sub-pass, so the first BeginSubPass command must not advance
    // it.
    m_FirstSubPassPending = true;
}

void ScriptableRenderContext::ExecuteBeginSubPass()
{
    if (!m_InRenderPass)
        return;
    // Swallows one command for each pass: three recorded sub-passes lead to two NextSubPass calls.
    if (m_FirstSubPassPending)
        m_FirstSubPassPending = false;
    else if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->NextSubPass();
}

void ScriptableRenderContext::ExecuteEndRenderPass()
{
    // An end command whose pass was refused must not reach the device, which never began it.
    if (!m_InRenderPass)
        return;
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->EndRenderPass();
    m_InRenderPass = false;
    // The copy comes after the device has ended the pass, as the substitutes are its render
    // targets until then and cannot be read as sources.
    ResolveRenderPassTargets();
}

void ScriptableRenderContext::ResolveRenderPassTargets()
{
    if (m_BackBufferColorSubstitute != nullptr)
    {
        ShaderPassContext& context = CameraGlobalShaderState();
        Material* blit = GetScriptablePipelineBlitMaterial();
        // With both substitutes and a blit material, colour and depth go through one material pass
        // that reads the depth as _dname. Otherwise a plain blit copies the colour.
        if (m_BackBufferDepthSubstitute != nullptr && blit != nullptr)
        {
            static const FastPropertyName depthName("_dname");
            static const FastPropertyName depthScaleOffset("_dname_ST");
            static const FastPropertyName depthTexelSize("_dname_TexelSize");
            static const FastPropertyName depthDecode("_dname_HDR");
            const TexturePropertyIds ids(depthName.GetId(), depthScaleOffset.GetId(), depthTexelSize.GetId(), depthDecode.GetId());
            // The depth texture must be set before the blit samples it, and both substitutes are
            // released only after the blit has used them.
            context.properties.SetTexture(ids, m_BackBufferDepthSubstitute);
            BlitWithMaterialPass(context, m_BackBufferColorSubstitute, nullptr, 0, *blit, 0, kBlitBindDestination | kBlitSetMainTexture);
        }
        else
            BlitTexture(context, m_BackBufferColorSubstitute, nullptr);
        ReleasePooledTexture(m_BackBufferColorSubstitute);
    }
    ReleasePooledTexture(m_BackBufferDepthSubstitute);
    for (RenderTexture*& texture : m_TransientTextures)
        ReleasePooledTexture(texture);
    m_TransientTextures.clear();
}
} // namespace morix
