// FramebufferManagerGLES, render-target switching: the active and bound setups, lazy binding,
// viewport and scissor sent only when they differ, load and store actions, and what happens
// when a surface in use is destroyed or the context is current again.
#include "Runtime/GfxBackends/opengles/Targets/FramebufferManagerGLES.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Targets/ContextSetGLES.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"

namespace morix
{
namespace
{
bool IsPlaceholderSurface(const SurfaceGLES* surface) { return surface != nullptr && (surface->flags & kSurfacePlaceholder) != 0; }

// A missing surface gives an empty rectangle, which SetActiveTargets then takes as the viewport of
// a target without a first colour.
RectInt FullRect(const SurfaceGLES* surface) { return surface != nullptr ? RectInt(0, 0, surface->width, surface->height) : RectInt(0, 0, 0, 0); }

// Takes a surface out of a setup as the other contexts see it; false when the setup changed.
bool RemoveSurfaceFromSetup(RenderTargetSetupGLES& setup, const SurfaceGLES* surface)
{
    // Closes the gap while keeping the order: removing B from {A, B, C} leaves {A, C, null} with a
    // count of 2. Later colours therefore move to a lower attachment index.
    int kept = 0;
    for (int i = 0; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
        if (setup.colors[i] != surface)
            setup.colors[kept++] = setup.colors[i];
    for (int i = kept; i < kMaxColorRenderTargets; ++i)
        setup.colors[i] = nullptr;
    const bool countChanged = kept != setup.colorCount;
    setup.colorCount = kept;
    const bool wasDepth = setup.depth == surface;
    if (wasDepth)
        setup.depth = nullptr;
    // The result is stored directly as a validity flag by ForgetSurface, hence true for an
    // untouched setup.
    return !(wasDepth || countChanged);
}
} // namespace

// Tells GL that the contents of the flagged attachments of the bound framebuffer are no longer
// needed. Flags are indexed by colour slot; nothing is sent when none apply or the capability is
// missing.
void FramebufferManagerGLES::InvalidateAttachments(const bool colorFlags[kMaxColorRenderTargets], bool includeDepthStencil)
{
    GLApi& api = *m_Api;
    const GraphicsCapabilitiesGL& caps = api.GetGLCapabilities();
    if (!caps.hasInvalidateFramebuffer)
        return;
    // Room for every colour plus depth and stencil.
    GLenum attachments[kMaxColorRenderTargets + 2];
    int count = 0;
    // Framebuffer 0 belongs to the window system, and GL names its buffers GL_COLOR, GL_DEPTH and
    // GL_STENCIL instead of by attachment point.
    const bool windowSystem = m_BoundFramebuffer.name == 0;
    for (int i = 0; i < m_Bound.colorCount && i < kMaxColorRenderTargets; ++i)
        if (colorFlags[i])
            attachments[count++] = windowSystem ? GLenum(GL_COLOR) : GL_COLOR_ATTACHMENT0 + GLenum(i);
    if (includeDepthStencil)
    {
        if (!windowSystem)
        {
            attachments[count++] = GL_DEPTH_ATTACHMENT;
            attachments[count++] = GL_STENCIL_ATTACHMENT;
        }
        else if (m_Bound.depth != nullptr && IsDepthFormat(static_cast<GraphicsFormat>(m_Bound.depth->graphicsFormat)))
        {
            attachments[count++] = GL_DEPTH;
            attachments[count++] = GL_STENCIL;
        }
    }
    if (count == 0)
        return;
    // ES 2.0 has no core invalidate call, so that level uses the EXT discard entry point, as does
    // a context where the core function was not loaded.
    if (api.gl.glInvalidateFramebuffer != nullptr && api.GetLevel() != kGLContextLevelES20)
        api.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
    else
        api.gl.glDiscardFramebufferEXT(GL_FRAMEBUFFER, count, attachments);
}

// Carries out the pending "don't care" store actions of the bound setup. Each action is reset to
// keep as it is read, so one request discards once and does not affect the next use of the
// surface.
void FramebufferManagerGLES::InvalidateDiscardedStores()
{
    bool flags[kMaxColorRenderTargets] = {};
    bool any = false;
    for (int i = 0; i < m_Bound.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        SurfaceGLES* surface = m_Bound.colors[i];
        if (surface == nullptr)
            continue;
        flags[i] = surface->storeAction == kSurfaceStoreDontCare;
        surface->storeAction = kSurfaceStoreKeep;
        any |= flags[i];
    }
    bool depthFlag = false;
    if (m_Bound.depth != nullptr)
    {
        depthFlag = m_Bound.depth->storeAction == kSurfaceStoreDontCare;
        m_Bound.depth->storeAction = kSurfaceStoreKeep;
    }
    if (depthFlag)
        InvalidateAttachments(flags, true);
    else if (any)
        InvalidateAttachments(flags, false);
}

void FramebufferManagerGLES::InvalidateDepthStencil(bool onlyIfDefault)
{
    if (!m_Api->GetGLCapabilities().hasInvalidateFramebuffer)
        return;
    // With onlyIfDefault set, a bound framebuffer that is not the default is left alone. Name and
    // context must both match, except that two zero names pass whatever their contexts.
    if (onlyIfDefault && (m_DefaultFramebuffer.name != 0 || m_BoundFramebuffer.name != 0) &&
        !(m_BoundFramebuffer.name == m_DefaultFramebuffer.name && m_BoundFramebuffer.context == m_DefaultFramebuffer.context))
        return;
    const bool none[kMaxColorRenderTargets] = {};
    InvalidateAttachments(none, true);
}

// Records the new targets without binding them; ApplyPendingTargets does that when they are first
// needed. Viewport and scissor are reset to the first colour's full size, so a caller wanting
// others must request them after this call.
void FramebufferManagerGLES::SetActiveTargets(const RenderTargetSetupGLES& setup)
{
    EnsureDefaultFramebuffers();
    // Acts on m_Bound, the targets being left, and so has to run while their framebuffer is still
    // the bound one.
    InvalidateDiscardedStores();
    m_Active = setup;
    m_ActiveValid = true;
    // Any back-buffer surface is replaced by the manager's own, so later pointer comparisons and
    // load or store actions all reach the same object. The framebuffer lookup below relies on this
    // being done first.
    if (m_Active.colors[0] != nullptr && m_Active.colors[0]->backBuffer != 0)
        m_Active.colors[0] = &m_BackBufferColor;
    if (m_Active.depth != nullptr && m_Active.depth->backBuffer != 0)
        m_Active.depth = &m_BackBufferDepth;
    m_Pending = true;
    m_RequestedViewport = FullRect(m_Active.colors[0]);
    m_RequestedScissor = m_RequestedViewport;
    m_ActiveFramebuffer = GetOrCreateFramebuffer(m_Active);
}

void FramebufferManagerGLES::SetActiveTargetsByKind(TargetSetupKind kind, bool discardLoads)
{
    // Works on a copy, but the surfaces are shared: discarding also marks the first colour and the
    // depth surface themselves, and that is where ApplyPendingTargets looks.
    RenderTargetSetupGLES setup = kind == kTargetSetupBackBuffer ? m_BackBufferSetup : kind == kTargetSetupActive ? m_Active : m_Bound;
    if (discardLoads)
    {
        setup.colorLoadAction = kSurfaceLoadDontCare;
        setup.depthLoadAction = kSurfaceLoadDontCare;
        if (setup.colors[0] != nullptr)
            setup.colors[0]->loadAction = kSurfaceLoadDontCare;
        if (setup.depth != nullptr)
            setup.depth->loadAction = kSurfaceLoadDontCare;
    }
    SetActiveTargets(setup);
}

void FramebufferManagerGLES::SendViewport()
{
    // m_GLViewport mirrors what GL last received. ResetBindingState clears it when that can no
    // longer be relied on.
    if (m_RequestedViewport == m_GLViewport)
        return;
    m_GLViewport = m_RequestedViewport;
    m_Api->gl.glViewport(m_GLViewport.x, m_GLViewport.y, m_GLViewport.width, m_GLViewport.height);
}

void FramebufferManagerGLES::SendScissor()
{
    // The bound target's size, its first colour surface's or else its depth surface's (mip 0:
    // a rectangle covering that covers any of its mips).
    const SurfaceGLES* sized = m_Bound.colors[0] != nullptr ? m_Bound.colors[0] : m_Bound.depth;
    const RectInt& rect = m_RequestedScissor;
    // On a 512 x 256 target the rectangle (0, 0, 512, 256) covers it, while a width of 511 does
    // not. A target without a known size never counts as covered.
    const bool covers = sized != nullptr && sized->width > 0 && sized->height > 0 && rect.x <= 0 && rect.y <= 0 &&
                        rect.x + rect.width >= sized->width && rect.y + rect.height >= sized->height;
    m_Api->RequestScissorRect(rect.x, rect.y, rect.width, rect.height, covers);
}

// Makes a setup the bound one and sends the requested viewport and scissor with it. Any kind other
// than back buffer or active rebinds the current m_Bound unchanged.
void FramebufferManagerGLES::BindSetup(TargetSetupKind kind)
{
    if (kind == kTargetSetupBackBuffer)
    {
        m_Bound = m_BackBufferSetup;
        m_BoundFramebuffer = m_DefaultFramebuffer;
    }
    else if (kind == kTargetSetupActive)
    {
        m_Bound = m_Active;
        m_BoundFramebuffer = m_ActiveFramebuffer;
    }
    m_BoundValid = true;
    m_Api->BindFramebuffer(kGLDrawFramebuffer, m_BoundFramebuffer);
    SendViewport();
    SendScissor();
}

// Binds the active targets if a switch is waiting and then handles their load actions. Code that
// reads or draws to the target calls this first; without a waiting switch it returns at once.
void FramebufferManagerGLES::ApplyPendingTargets()
{
    if (!m_Pending)
        return;
    BindSetup(kTargetSetupActive);
    // Runs before the loop below queues the new targets, so their mips are not built until a later
    // switch, when they have been drawn to.
    if (m_Services != nullptr)
        m_Services->ProcessMipQueue();
    bool depthFlag = false;
    if (m_Bound.depth != nullptr)
    {
        // Load actions are consumed like store actions: read once, then set back to keep.
        depthFlag = m_Bound.depth->loadAction == kSurfaceLoadDontCare;
        m_Bound.depth->loadAction = kSurfaceLoadKeep;
    }
    bool colorFlags[kMaxColorRenderTargets] = {};
    for (int i = 0; i < m_Bound.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        SurfaceGLES* surface = m_Bound.colors[i];
        if (surface == nullptr)
            continue;
        colorFlags[i] = surface->loadAction == kSurfaceLoadDontCare;
        surface->loadAction = kSurfaceLoadKeep;
        if ((surface->flags & kSurfaceHasMips) && (surface->flags & kSurfaceGenerateMips) && m_Services != nullptr)
            m_Services->QueueMipGeneration(surface);
    }
    // The same "don't care" load is expressed per GPU: Adreno gets an invalidate, PowerVR and Mali
    // a clear of the first colour, depth and stencil. Other GPUs get neither.
    const GraphicsCapabilitiesGL& caps = m_Api->GetGLCapabilities();
    if (caps.isAdreno)
        InvalidateAttachments(colorFlags, depthFlag);
    if (caps.isPowerVROrMali && m_Services != nullptr && (colorFlags[0] || depthFlag))
        m_Services->ClearWithWriteStates(colorFlags[0], depthFlag, depthFlag, ColorRGBA(0, 0, 0, 1), 0, 1.0f);
    m_Pending = false;
}

// Brings both setups back to something usable after a surface was removed. An invalid bound setup
// is replaced by the active one, an invalid active one by the back buffer, and if both are valid
// nothing changes.
void FramebufferManagerGLES::RestoreValidTargets()
{
    if (!m_BoundValid && m_ActiveValid)
        BindSetup(kTargetSetupActive);
    else if (!m_BoundValid && !m_ActiveValid)
    {
        // The back buffer is bound first because SetActiveTargets goes through m_Bound's surfaces,
        // and the old setup is no longer valid.
        BindSetup(kTargetSetupBackBuffer);
        SetActiveTargets(m_BackBufferSetup);
    }
    else if (m_BoundValid && !m_ActiveValid)
        SetActiveTargets(m_BackBufferSetup);
}

void FramebufferManagerGLES::RequestViewport(const RectInt& rect)
{
    // While a switch is waiting the rectangle is only stored, since GL still has the old target
    // bound; BindSetup sends it later.
    m_RequestedViewport = rect;
    if (!m_Pending)
        SendViewport();
}

void FramebufferManagerGLES::RequestScissor(const RectInt& rect)
{
    m_RequestedScissor = rect;
    if (!m_Pending)
        SendScissor();
}

void FramebufferManagerGLES::ApplyViewport() { SendViewport(); }
void FramebufferManagerGLES::ApplyScissor() { SendScissor(); }

void FramebufferManagerGLES::ClearTargets(GfxClearFlags flags, const ColorRGBA& color, int stencil, float depth)
{
    const GraphicsCapabilitiesGL& caps = m_Api->GetGLCapabilities();
    // A clear over the whole target makes the load-time clear of these GPUs unnecessary.
    if (caps.isPowerVROrMali && m_Pending && m_RequestedViewport == FullRect(m_Active.colors[0]))
    {
        if (m_Active.colors[0] != nullptr)
            m_Active.colors[0]->loadAction = kSurfaceLoadKeep;
        if (m_Active.depth != nullptr)
            m_Active.depth->loadAction = kSurfaceLoadKeep;
    }
    // After this m_Bound is the setup the caller made active, so the surfaces below are the ones
    // that really get cleared.
    ApplyPendingTargets();
    const SurfaceGLES* colorSurface = m_Bound.colorCount > 0 ? m_Bound.colors[0] : nullptr;
    const SurfaceGLES* depthSurface = m_Bound.depth;
    const bool clearColor = (flags & kGfxClearColor) != 0 && colorSurface != nullptr && !IsPlaceholderSurface(colorSurface);
    const bool depthUsable = depthSurface != nullptr && !IsPlaceholderSurface(depthSurface);
    const bool clearDepth = (flags & kGfxClearDepth) != 0 && depthUsable;
    // The back buffer's depth surface is accepted without the HasStencil check; other surfaces
    // must have a stencil part.
    const bool clearStencil = (flags & kGfxClearStencil) != 0 && depthUsable && (depthSurface->backBuffer != 0 || HasStencil(*depthSurface));
    if (m_Services != nullptr)
        m_Services->ClearWithWriteStates(clearColor, clearDepth, clearStencil, color, stencil, depth);
}

void FramebufferManagerGLES::DiscardSurfaceContents(SurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    bool active = false;
    // A surface is looked up only in the role it has: among the colours if it is a colour surface,
    // otherwise as the depth target.
    if (surface->colorSurface != 0)
    {
        for (int i = 0; i < m_Active.colorCount && i < kMaxColorRenderTargets; ++i)
            active |= m_Active.colors[i] == surface;
    }
    else
        active = m_Active.depth == surface;
    const GraphicsCapabilitiesGL& caps = m_Api->GetGLCapabilities();
    // The store discard is requested only for a surface in the active setup, because
    // InvalidateDiscardedStores can only reach attached surfaces. The load action does not depend
    // on that and takes effect when the surface is next bound.
    surface->storeAction = caps.hasInvalidateFramebuffer && active ? kSurfaceStoreDontCare : kSurfaceStoreKeep;
    surface->loadAction = caps.isTileBasedGPU ? kSurfaceLoadDontCare : kSurfaceLoadKeep;
}

// Must run before the surface is freed, as its names and address are still compared here.
// Temporaries pass null contexts, which skips the other contexts.
void FramebufferManagerGLES::OnSurfaceDestroyed(SurfaceGLES* surface, ContextSetGLES* contexts)
{
    if (surface == nullptr)
        return;
    if (contexts != nullptr)
        contexts->ForgetSurfaceInOtherContexts(surface);
    if (m_Services != nullptr)
        m_Services->RemoveFromMipQueue(surface);
    DeleteFramebuffersUsingSurface(*surface);
    // Deleting a bound framebuffer makes GL fall back to framebuffer 0, so the binding is read
    // back instead of assumed.
    m_BoundFramebuffer = m_Api->GetBoundFramebuffer(kGLDrawFramebuffer);
    // Both tests have to come before the removals below, after which neither setup would contain
    // the surface.
    const bool activeUsed = FramebufferKeyGLES::FromSetup(m_Active).UsesSurface(*surface);
    const bool boundUsed = FramebufferKeyGLES::FromSetup(m_Bound).UsesSurface(*surface);
    m_ActiveValid = !activeUsed;
    m_BoundValid = !boundUsed;
    if (activeUsed)
        PostLogMessage("RenderTexture warning: Destroying active render texture. Switching to main context.", 0, MORIX_SOURCE_FILE, __LINE__,
                       kLogModeError);
    // The destroyed surface must not stay reachable from the setups, also where no GL object
    // of it was in use (a placeholder, or a surface whose object was never made): a later
    // destroy would read it through them.
    RemoveSurfaceFromSetup(m_Active, surface);
    RemoveSurfaceFromSetup(m_Bound, surface);
    // Comes last, when the flags are set and the surface is out of both setups, so nothing is
    // rebound with it.
    RestoreValidTargets();
}

// Drops a surface from this manager without any GL call: its texture and renderbuffer names are
// only queued, and OnContextMadeCurrent has them deleted once the context is current. The surface
// must not be null.
void FramebufferManagerGLES::ForgetSurface(SurfaceGLES* surface)
{
    m_ActiveValid = RemoveSurfaceFromSetup(m_Active, surface);
    m_BoundValid = RemoveSurfaceFromSetup(m_Bound, surface);
    if (surface->textureID != 0)
        m_DeferredTextures.push_back(surface->textureID);
    if (surface->renderbuffer != 0)
        m_DeferredRenderbuffers.push_back(surface->renderbuffer);
    if (surface->stencilRenderbuffer != 0)
        m_DeferredRenderbuffers.push_back(surface->stencilRenderbuffer);
}

void FramebufferManagerGLES::ResetBindingState()
{
    // Makes the next ApplyPendingTargets bind again even if the active setup has not changed.
    m_Pending = true;
    m_BoundFramebuffer = m_Api->GetBoundFramebuffer(kGLDrawFramebuffer);
    // An empty cached rectangle differs from any real viewport, so the next SendViewport reaches
    // GL.
    m_GLViewport = RectInt(0, 0, 0, 0);
}

// The order matters: the back buffer must be set up before RestoreValidTargets may fall back to
// it, and the binding must be read back before anything is bound. Queued deletes come last, after
// setups that lost a surface have been replaced.
void FramebufferManagerGLES::OnContextMadeCurrent(SurfaceGLES** outColor, SurfaceGLES** outDepth)
{
    InitBackBuffer(outColor, outDepth);
    ResetBindingState();
    RestoreValidTargets();
    ProcessDeferredDeletes();
}
} // namespace morix
