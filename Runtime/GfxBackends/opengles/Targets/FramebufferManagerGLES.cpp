// FramebufferManagerGLES, the framebuffer cache: keys, lazy creation with the attachment rules,
// the back-buffer entries, and removal of the framebuffers a destroyed surface used.
#include "Runtime/GfxBackends/opengles/Targets/FramebufferManagerGLES.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Targets/GLTextureBlitter.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"

namespace morix
{
namespace
{
// Null covers id 0, a missing map and an id the map does not hold. GetOrCreateFramebuffer takes
// null as the sign to attach the surface's renderbuffer instead.
const TextureGLES* FindAttachedTexture(uint32_t textureID)
{
    if (textureID == 0)
        return nullptr;
    const TextureIdMap* map = GetTextureIdMap();
    return map != nullptr ? static_cast<const TextureGLES*>(map->Find(textureID)) : nullptr;
}

// Null answers false, so a caller that goes on to read the surface needs its own null test.
bool IsPlaceholder(const SurfaceGLES* surface) { return surface != nullptr && (surface->flags & kSurfacePlaceholder) != 0; }
} // namespace

// The setup keeps the pointers and copies nothing, so both surfaces must outlive it. Load actions
// and flags stay at their zero defaults.
RenderTargetSetupGLES MakeRenderTargetSetup(SurfaceGLES* color, SurfaceGLES* depth)
{
    RenderTargetSetupGLES setup;
    setup.colors[0] = color;
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.depth = depth;
    setup.mipLevel = 0;
    setup.cubeFace = -1;
    setup.depthSlice = 0;
    return setup;
}

FramebufferKeyGLES FramebufferKeyGLES::FromSetup(const RenderTargetSetupGLES& setup)
{
    FramebufferKeyGLES key;
    // A lone placeholder colour counts as no colour, so this setup shares its framebuffer with a
    // depth-only one. Among several colours a placeholder keeps its slot, because the draw-buffer
    // list is indexed by slot.
    if (setup.colorCount == 1 && IsPlaceholder(setup.colors[0]))
        key.colorCount = 0;
    else
    {
        // The clamp keeps the index inside the key's fixed arrays; a count of -1 becomes 0.
        const int count = setup.colorCount < 0 ? 0 : setup.colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets : setup.colorCount;
        key.colorCount = uint32_t(count);
        for (int i = 0; i < count; ++i)
        {
            // A null slot keeps zero names but still counts: {A, null, B} has count 3 and never
            // matches {A, B}.
            if (setup.colors[i] == nullptr)
                continue;
            key.colorTextures[i] = setup.colors[i]->textureID;
            key.colorRenderbuffers[i] = setup.colors[i]->renderbuffer;
        }
    }
    if (setup.depth != nullptr && !IsPlaceholder(setup.depth))
    {
        key.hasDepth = true;
        key.depthTexture = setup.depth->textureID;
        key.depthRenderbuffer = setup.depth->renderbuffer;
        key.depthStencilRenderbuffer = setup.depth->stencilRenderbuffer;
    }
    // The requested mip goes in unclamped, while AttachTexture clamps it later. On a texture with
    // 4 mips, requests for mip 3 and mip 5 make two cache entries that attach the same level.
    key.mipLevel = uint32_t(setup.mipLevel);
    key.depthSlice = setup.depthSlice;
    key.cubeFace = setup.cubeFace;
    return key;
}

// The first differing field decides, which gives the strict ordering std::map needs. operator== is
// built on this too, so a new key field must also be compared here, or setups that differ only in
// it would share one framebuffer.
bool FramebufferKeyGLES::operator<(const FramebufferKeyGLES& other) const
{
    if (colorCount != other.colorCount)
        return colorCount < other.colorCount;
    // colorCount is a public field, so the second test bounds the loop even for a key that
    // FromSetup did not fill.
    for (uint32_t i = 0; i < colorCount && i < uint32_t(kMaxColorRenderTargets); ++i)
    {
        if (colorTextures[i] != other.colorTextures[i])
            return colorTextures[i] < other.colorTextures[i];
        if (colorRenderbuffers[i] != other.colorRenderbuffers[i])
            return colorRenderbuffers[i] < other.colorRenderbuffers[i];
    }
    if (hasDepth != other.hasDepth)
        return hasDepth < other.hasDepth;
    if (hasDepth)
    {
        if (depthRenderbuffer != other.depthRenderbuffer)
            return depthRenderbuffer < other.depthRenderbuffer;
        if (depthTexture != other.depthTexture)
            return depthTexture < other.depthTexture;
        if (depthStencilRenderbuffer != other.depthStencilRenderbuffer)
            return depthStencilRenderbuffer < other.depthStencilRenderbuffer;
    }
    if (mipLevel != other.mipLevel)
        return mipLevel < other.mipLevel;
    if (depthSlice != other.depthSlice)
        return depthSlice < other.depthSlice;
    return cubeFace < other.cubeFace;
}

// Name 0 means no object and must not match. Without the non-zero tests, a texture-backed surface,
// whose renderbuffer is 0, would match every key that has a texture-backed attachment.
bool FramebufferKeyGLES::UsesSurface(const SurfaceGLES& surface) const
{
    if (hasDepth && ((depthTexture != 0 && depthTexture == surface.textureID) || (depthRenderbuffer != 0 && depthRenderbuffer == surface.renderbuffer) ||
                     (depthStencilRenderbuffer != 0 && depthStencilRenderbuffer == surface.stencilRenderbuffer)))
        return true;
    for (uint32_t i = 0; i < colorCount && i < uint32_t(kMaxColorRenderTargets); ++i)
    {
        if ((colorTextures[i] != 0 && colorTextures[i] == surface.textureID) || (colorRenderbuffers[i] != 0 && colorRenderbuffers[i] == surface.renderbuffer))
            return true;
    }
    return false;
}

// The active and bound setups start as copies of the back buffer's setup and point at this
// object's own surface members, so the manager must stay at one address. Neither setup is marked
// valid yet, and the pending flag starts true.
FramebufferManagerGLES::FramebufferManagerGLES(ContextRecordGLES* record, GLApi* api, FramebufferDeviceServices* services)
    : m_Record(record), m_Api(api), m_Services(services), m_DeferredTextures(kMemGfxDevice), m_DeferredRenderbuffers(kMemGfxDevice)
{
    m_BackBufferColor.colorSurface = 1;
    m_BackBufferDepth.colorSurface = 0;
    RebuildBackBufferSetup();
    m_Bound = m_BackBufferSetup;
    m_Active = m_BackBufferSetup;
}

FramebufferManagerGLES::~FramebufferManagerGLES()
{
    // The blitter's GL objects go with the context when it is not current any more.
    if (m_Blitter != nullptr && m_Api != nullptr && m_Api->IsContextCurrent() && m_Services != nullptr)
    {
        const GLBlitDevice blit = m_Services->GetResolveDevice();
        if (blit.device != nullptr)
            m_Blitter->Destroy(blit);
    }
    // The blitter object is freed whether or not its GL objects could be. The cached framebuffers
    // get no GL delete here, since ForgetAll drops only the records.
    MORIX_DELETE(m_Blitter, kMemGfxDevice);
    ForgetAll();
}

// The setup points at the two members, so new contents show through it at once, but its cache key
// changes with their names. Callers therefore compute the key again after changing the surfaces.
void FramebufferManagerGLES::RebuildBackBufferSetup() { m_BackBufferSetup = MakeRenderTargetSetup(&m_BackBufferColor, &m_BackBufferDepth); }

// The answer comes from the back end's graphicsFormat and decides whether the stencil point is
// filled or emptied.
bool FramebufferManagerGLES::HasStencil(const SurfaceGLES& surface) const
{
    return IsStencilFormat(static_cast<GraphicsFormat>(surface.graphicsFormat));
}

// A hit makes no GL call. A miss builds the framebuffer, sets its draw buffers, labels it,
// restores the earlier draw binding and caches the handle, so callers see no change of binding
// either way.
GLObjectHandle FramebufferManagerGLES::GetOrCreateFramebuffer(const RenderTargetSetupGLES& setup)
{
    const FramebufferKeyGLES key = FramebufferKeyGLES::FromSetup(setup);
    auto found = m_Cache.find(key);
    if (found != m_Cache.end())
        return found->second;

    GLApi& api = *m_Api;
    const GraphicsCapabilitiesGL& caps = api.GetGLCapabilities();
    const GLObjectHandle framebuffer = api.GenFramebuffer();
    // This must be read before the bind below replaces it; the end of the method binds it again.
    const GLObjectHandle previous = api.GetBoundFramebuffer(kGLDrawFramebuffer);
    api.BindFramebuffer(kGLDrawFramebuffer, framebuffer);
    const GLenum target = caps.framebufferTarget != 0 ? GLenum(caps.framebufferTarget) : GLenum(GL_FRAMEBUFFER);

    // Carried from the colours to the depth surface: multiview rendering needs the same number of
    // views on all attachments, so depth follows the colours rather than its own flag.
    bool anyMultiview = false;
    // The key's count is used, not the setup's, because it is already clamped and is 0 for a lone
    // placeholder.
    const int colorCount = int(key.colorCount);
    for (int i = 0; i < colorCount; ++i)
    {
        const SurfaceGLES* surface = setup.colors[i];
        // Skipping leaves a gap and does not renumber: the surface in slot 2 still goes to colour
        // attachment 2.
        if (surface == nullptr || IsPlaceholder(surface))
            continue;
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + GLenum(i);
        const TextureGLES* texture = FindAttachedTexture(surface->textureID);
        // A texture is attached only with a live GL name and a known format. Otherwise the
        // renderbuffer goes on, and a renderbuffer name of 0 leaves the point empty.
        if (texture != nullptr && texture->name != 0 && surface->graphicsFormat != 0)
        {
            const bool multiview = (surface->flags & kSurfaceMultiview) != 0;
            anyMultiview |= multiview;
            AttachTexture(setup, *surface, attachment, *texture, target, multiview);
        }
        else
            api.gl.glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, surface->renderbuffer);
    }

    const SurfaceGLES* depth = setup.depth;
    if (depth != nullptr && !IsPlaceholder(depth))
    {
        const bool stencil = HasStencil(*depth);
        const TextureGLES* texture = FindAttachedTexture(depth->textureID);
        if (texture != nullptr && texture->name != 0)
        {
            AttachTexture(setup, *depth, GL_DEPTH_ATTACHMENT, *texture, target, anyMultiview);
            if (stencil)
            {
                // Here the stencil point stays empty even though the format has stencil. Otherwise
                // a separate stencil renderbuffer comes first, and without one the packed texture
                // goes on both points.
                if (caps.noDepthCubeMaps)
                    api.gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
                else if (depth->stencilRenderbuffer != 0)
                    api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth->stencilRenderbuffer);
                else
                    AttachTexture(setup, *depth, GL_STENCIL_ATTACHMENT, *texture, target, anyMultiview);
            }
            else
                api.gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        else
        {
            api.gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            // With depth renderbuffer 7 and a stencil format, a separate stencil renderbuffer 9
            // gives 7 and 9, and none gives 7 on both points. A format without stencil gives 7 and
            // 0.
            const GLuint stencilName = stencil ? (depth->stencilRenderbuffer != 0 ? depth->stencilRenderbuffer : depth->renderbuffer) : 0;
            api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilName);
        }
    }

    if (colorCount > 0 && caps.hasDrawBuffers)
    {
        GLenum buffers[kMaxColorRenderTargets];
        // Entry i must name attachment i or GL_NONE. {A, placeholder, B} gives attachment 0, none,
        // attachment 2, so the shader's output 1 is dropped and output 2 still reaches B.
        for (int i = 0; i < colorCount; ++i)
            buffers[i] = IsPlaceholder(setup.colors[i]) ? GLenum(GL_NONE) : GL_COLOR_ATTACHMENT0 + GLenum(i);
        api.DrawBuffers(colorCount, buffers);
    }
    else if (colorCount == 0 && caps.isDesktopLevel)
    {
        // A new framebuffer draws to colour attachment 0 by default, which desktop GL can report
        // as incomplete when nothing is attached there. The setting belongs to the framebuffer
        // object, so once at creation is enough.
        const GLenum none = GL_NONE;
        api.DrawBuffers(1, &none);
    }

    // The framebuffer is labelled only when every attached object carries the same label.
    if (caps.hasDebugLabel)
    {
        char first[128] = {};
        char current[128];
        bool haveFirst = false;
        bool equal = true;
        // The first label read becomes the reference and later ones are compared with it. An
        // unlabelled object reads as an empty string, so one labelled and one unlabelled
        // attachment count as different.
        auto readLabel = [&](const SurfaceGLES* surface) {
            current[0] = 0;
            if (surface->textureID != 0)
            {
                if (const TextureGLES* texture = FindAttachedTexture(surface->textureID))
                    api.GetObjectLabel(kGLObjectTexture, texture->name, sizeof(current), nullptr, current);
            }
            else if (surface->renderbuffer != 0)
                api.GetObjectLabel(kGLObjectRenderbuffer, surface->renderbuffer, sizeof(current), nullptr, current);
            // Ends the string even when a label fills the whole buffer, since strcmp below depends
            // on it.
            current[sizeof(current) - 1] = 0;
            if (!haveFirst)
            {
                std::memcpy(first, current, sizeof(first));
                haveFirst = true;
            }
            else if (std::strcmp(first, current) != 0)
                equal = false;
        };
        for (int i = 0; i < colorCount && equal; ++i)
            if (setup.colors[i] != nullptr && !IsPlaceholder(setup.colors[i]))
                readLabel(setup.colors[i]);
        if (equal && depth != nullptr)
            readLabel(depth);
        // haveFirst is still false when there was no surface to read, and then no label is set.
        if (equal && haveFirst)
            api.SetObjectLabel(kGLObjectFramebuffer, framebuffer.name, first);
    }

    api.BindFramebuffer(kGLDrawFramebuffer, previous);
    m_Cache.emplace(key, framebuffer);
    return framebuffer;
}

GLObjectHandle FramebufferManagerGLES::GetColorFramebuffer(SurfaceGLES* surface) { return GetOrCreateFramebuffer(MakeRenderTargetSetup(surface, nullptr)); }

// The null colour gives count 0, so the result is shared with setups of this depth surface whose
// only colour is a placeholder.
GLObjectHandle FramebufferManagerGLES::GetDepthFramebuffer(SurfaceGLES* surface)
{
    RenderTargetSetupGLES setup = MakeRenderTargetSetup(nullptr, surface);
    return GetOrCreateFramebuffer(setup);
}

// Chooses the GL call by the surface's dimension. A depthSlice of -1 asks for all layers at once.
// The calls act on the bound draw framebuffer, so the framebuffer being built must already be
// bound.
void FramebufferManagerGLES::AttachTexture(const RenderTargetSetupGLES& setup, const SurfaceGLES& surface, GLenum attachment,
                                           const TextureGLES& texture, GLenum target, bool multiview)
{
    GLApi& api = *m_Api;
    const GraphicsCapabilitiesGL& caps = api.GetGLCapabilities();
    int level = setup.mipLevel;
    if (level != 0 && !caps.hasRenderToMipLevel)
    {
        MORIX_LOG_WARNING("Warning: Rendering to mipmap levels other than zero is not supported on this device");
        level = 0;
    }
    // With 4 mips, level 6 becomes 3. A mipCount of 0 gives -1, which the next test lifts to 0.
    if (texture.mipCount <= level)
        level = texture.mipCount - 1;
    if (level < 0)
        level = 0;
    const GLuint name = texture.name;
    auto attachMultiview = [&]() {
        // The views are consecutive layers from layer 0: a volumeDepth of 2 renders into layers 0
        // and 1.
        const GLsizei views = surface.volumeDepth;
        // Colour and depth points take one pass. The stencil point takes a second, which puts the
        // same layers on the combined depth-stencil point.
        for (int pass = 0; pass < (attachment == GL_STENCIL_ATTACHMENT ? 2 : 1); ++pass)
        {
            const GLenum point = pass == 0 ? attachment : GLenum(GL_DEPTH_STENCIL_ATTACHMENT);
            // Without the multisample extension a surface with several samples still attaches,
            // through the plain multiview call.
            if (surface.samples > 1 && caps.hasMultiViewMultiSample)
                api.gl.glFramebufferTextureMultisampleMultiviewOVR(GL_DRAW_FRAMEBUFFER, point, name, level, surface.samples, 0, views);
            else
                api.gl.glFramebufferTextureMultiviewOVR(GL_DRAW_FRAMEBUFFER, point, name, level, 0, views);
        }
    };
    switch (surface.dimension)
    {
    case kTexDimCube:
        // Attaches all six faces as layers. Other devices take the branch below and get a single
        // face.
        if (setup.depthSlice == -1 && caps.isDesktopLevel)
            api.gl.glFramebufferTexture(target, attachment, name, level);
        else
        {
            // The GL face enums are consecutive from positive X, so face 3 is negative Y. The
            // default -1 becomes face 0.
            const int face = setup.cubeFace < 0 ? 0 : setup.cubeFace > 5 ? 5 : setup.cubeFace;
            api.gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face), name, level);
        }
        break;
    case kTexDim2DArray:
        // An explicit slice wins over multiview: the caller wants that one layer.
        if (setup.depthSlice != -1)
        {
            api.gl.glFramebufferTextureLayer(target, attachment, name, level, setup.depthSlice);
            break;
        }
        if (multiview && caps.hasMultiViewExtension)
        {
            attachMultiview();
            break;
        }
        // Only slice -1 without multiview gets here, so the code below attaches the whole array
        // or, off desktop, layer 0.
        [[fallthrough]];
    case kTexDim3D:
    case kTexDimCubeArray:
        // GL counts the layers of a cube array in faces, so slice 8 is face 2 of the second cube.
        if (setup.depthSlice != -1)
            api.gl.glFramebufferTextureLayer(target, attachment, name, level, setup.depthSlice);
        else if (caps.isDesktopLevel)
            api.gl.glFramebufferTexture(target, attachment, name, level);
        else
            api.gl.glFramebufferTextureLayer(target, attachment, name, level, 0);
        break;
    default:
        // Multisampled storage needs its own texture target. The next case is different: a
        // single-sample texture is rendered with several samples and the driver resolves them into
        // it.
        if (surface.flags & kSurfaceMultisampledTexture)
            api.gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D_MULTISAMPLE, name, level);
        else if (surface.samples > 1 && caps.hasMultiSampleAutoResolve)
            api.gl.glFramebufferTexture2DMultisampleEXT(target, attachment, GL_TEXTURE_2D, name, level, surface.samples);
        else
            api.gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, name, level);
        break;
    }
}

// Assignment is used rather than emplace, so an older handle under the back buffer's key is
// replaced.
void FramebufferManagerGLES::RegisterDefaultFramebuffers()
{
    m_Cache[FramebufferKeyGLES::FromSetup(m_BackBufferSetup)] = m_DefaultFramebuffer;
    if (m_DefaultFramebuffer.name != 0)
    {
        // Surfaces without GL names (the window-system ones) then render into framebuffer 0.
        FramebufferKeyGLES empty;
        // These values repeat what FromSetup yields for one colour and one depth surface without
        // names at mip 0, slice 0. The face must be set to -1 because the key's own default is 0,
        // and the lookup would miss.
        empty.colorCount = 1;
        empty.hasDepth = true;
        empty.mipLevel = 0;
        empty.depthSlice = 0;
        empty.cubeFace = -1;
        m_Cache[empty] = GLObjectHandle{};
    }
    m_CacheInitialized = true;
}

// Does nothing until ForgetAll lowers the flag; ResetCache registers the entries again by itself.
void FramebufferManagerGLES::EnsureDefaultFramebuffers()
{
    if (!m_CacheInitialized)
        RegisterDefaultFramebuffers();
}

// The surfaces are copied into the members, whose addresses stay the same, so setups that already
// point at the back buffer see the new storage. The copy must come before the lookup, which builds
// its key from the members' names.
void FramebufferManagerGLES::AdoptBackBufferSurfaces(const SurfaceGLES& color, const SurfaceGLES& depth)
{
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
    RebuildBackBufferSetup();
    const GLObjectHandle framebuffer = GetOrCreateFramebuffer(m_BackBufferSetup);
    m_Cache[FramebufferKeyGLES::FromSetup(m_BackBufferSetup)] = framebuffer;
    m_DefaultFramebuffer = framebuffer;
}

// The given framebuffer is trusted to match the surfaces: nothing is attached or checked, and no
// GL call is made.
void FramebufferManagerGLES::AdoptBackBufferSurfacesWithFramebuffer(const SurfaceGLES& color, const SurfaceGLES& depth,
                                                                    const GLObjectHandle& framebuffer)
{
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
    RebuildBackBufferSetup();
    m_Cache[FramebufferKeyGLES::FromSetup(m_BackBufferSetup)] = framebuffer;
    m_DefaultFramebuffer = framebuffer;
}

// Later lookups of an equal setup return this handle. One already stored under the key is
// overwritten in the cache, not deleted in GL.
void FramebufferManagerGLES::SetFramebufferForSetup(const RenderTargetSetupGLES& setup, const GLObjectHandle& framebuffer)
{
    m_Cache[FramebufferKeyGLES::FromSetup(setup)] = framebuffer;
}

void FramebufferManagerGLES::InitBackBuffer(SurfaceGLES** outColor, SurfaceGLES** outDepth)
{
    for (SurfaceGLES* surface : {&m_BackBufferColor, &m_BackBufferDepth})
    {
        // Only the device layer's part is reset. The back end's fields, such as the renderbuffer
        // names and the format, keep their values and still count in the key.
        static_cast<RenderSurfaceBase&>(*surface) = RenderSurfaceBase();
        surface->volumeDepth = 0;
        surface->samples = 1;
        surface->dimension = kTexDim2D;
        surface->backBuffer = 1;
        surface->colorSurface = 0;
    }
    m_BackBufferColor.colorSurface = 1;
    RebuildBackBufferSetup();
    // The reset above can change the names in the key, so the default framebuffer is registered
    // again under the current one.
    m_Cache[FramebufferKeyGLES::FromSetup(m_BackBufferSetup)] = m_DefaultFramebuffer;
    UpdateBackBufferSize();
    // The caller gets pointers to this manager's members, valid only as long as the manager lives.
    if (outColor != nullptr)
        *outColor = &m_BackBufferColor;
    if (outDepth != nullptr)
        *outDepth = &m_BackBufferDepth;
}

// Without services or a screen size the old dimensions stay. Size is not part of the key, so the
// cache needs no update.
void FramebufferManagerGLES::UpdateBackBufferSize()
{
    int width = 0, height = 0;
    if (m_Services == nullptr || !m_Services->GetScreenSize(width, height))
        return;
    m_BackBufferColor.width = m_BackBufferDepth.width = width;
    m_BackBufferColor.height = m_BackBufferDepth.height = height;
}

// The key tells which points were filled. Detaching works on the bound framebuffer, so this
// changes the draw binding; DeleteFramebuffersUsingSurface saves and restores it around its loop.
void FramebufferManagerGLES::DetachAndDelete(const FramebufferKeyGLES& key, GLObjectHandle& framebuffer)
{
    GLApi& api = *m_Api;
    const GraphicsCapabilitiesGL& caps = api.GetGLCapabilities();
    const GLenum target = caps.framebufferTarget != 0 ? GLenum(caps.framebufferTarget) : GLenum(GL_FRAMEBUFFER);
    api.BindFramebuffer(kGLDrawFramebuffer, framebuffer);
    // Attaching texture 0 empties the point whether it held a texture or a renderbuffer, so one
    // call serves both kinds; the depth and stencil calls below rely on the same rule.
    for (uint32_t i = 0; i < key.colorCount && i < uint32_t(kMaxColorRenderTargets); ++i)
        api.gl.glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
    if (key.hasDepth)
    {
        api.gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    api.DeleteFramebuffer(framebuffer, m_DefaultFramebuffer);
}

template <typename Predicate>
void FramebufferManagerGLES::DeleteMatching(Predicate uses, bool skipWindowSystem)
{
    for (auto entry = m_Cache.begin(); entry != m_Cache.end();)
    {
        // Entries with name 0 stand for the window system's framebuffer. They are kept when
        // skipWindowSystem is set; otherwise they leave the cache without a GL delete.
        if (!uses(entry->first) || (skipWindowSystem && entry->second.name == 0))
        {
            ++entry;
            continue;
        }
        // The handle is copied out because the map entry is erased below; erase returns the next
        // entry, which keeps the walk valid.
        GLObjectHandle framebuffer = entry->second;
        if (framebuffer.name != 0)
            DetachAndDelete(entry->first, framebuffer);
        entry = m_Cache.erase(entry);
    }
}

void FramebufferManagerGLES::DeleteFramebuffersUsingSurface(const SurfaceGLES& surface)
{
    GLApi& api = *m_Api;
    const GLObjectHandle remembered = api.GetBoundFramebuffer(kGLDrawFramebuffer);
    const bool wasEmpty = m_Cache.empty();
    bool rememberedDeleted = false;
    for (auto entry = m_Cache.begin(); entry != m_Cache.end();)
    {
        if (!entry->first.UsesSurface(surface))
        {
            ++entry;
            continue;
        }
        GLObjectHandle framebuffer = entry->second;
        // Compared before the delete, while the handle still holds its name.
        if (framebuffer.SameAs(remembered))
            rememberedDeleted = true;
        if (framebuffer.name != 0)
            DetachAndDelete(entry->first, framebuffer);
        entry = m_Cache.erase(entry);
    }
    // The earlier binding is restored unless that framebuffer was just deleted, since its name
    // must not be bound again.
    if (wasEmpty || !rememberedDeleted)
        api.BindFramebuffer(kGLDrawFramebuffer, remembered);
}

// Expects a non-zero id: unlike UsesSurface, this compares plain values, and keys of renderbuffer
// surfaces hold 0. Only ids are compared, so the texture may already be gone from the id map.
void FramebufferManagerGLES::DeleteFramebuffersUsingTexture(uint32_t textureID)
{
    DeleteMatching(
        [textureID](const FramebufferKeyGLES& key) {
            if (key.hasDepth && key.depthTexture == textureID)
                return true;
            for (uint32_t i = 0; i < key.colorCount && i < uint32_t(kMaxColorRenderTargets); ++i)
                if (key.colorTextures[i] == textureID)
                    return true;
            return false;
        },
        false);
}

// A match on either the depth or the separate stencil name is enough. Entries for framebuffer 0
// survive, as the last argument asks.
void FramebufferManagerGLES::DeleteFramebuffersUsingRenderbuffer(GLuint renderbuffer)
{
    DeleteMatching(
        [renderbuffer](const FramebufferKeyGLES& key) {
            if (key.hasDepth && (key.depthRenderbuffer == renderbuffer || key.depthStencilRenderbuffer == renderbuffer))
                return true;
            for (uint32_t i = 0; i < key.colorCount && i < uint32_t(kMaxColorRenderTargets); ++i)
                if (key.colorRenderbuffers[i] == renderbuffer)
                    return true;
            return false;
        },
        true);
}

// Needs this manager's context current, because the deletes make GL calls. The lists are emptied
// only after both loops have read them.
void FramebufferManagerGLES::ProcessDeferredDeletes()
{
    for (uint32_t id : m_DeferredTextures)
        DeleteFramebuffersUsingTexture(id);
    for (GLuint name : m_DeferredRenderbuffers)
        DeleteFramebuffersUsingRenderbuffer(name);
    m_DeferredTextures.clear();
    m_DeferredTextures.shrink_to_fit();
    m_DeferredRenderbuffers.clear();
    m_DeferredRenderbuffers.shrink_to_fit();
}

// The blitter is kept and only told to forget its state. The default entries return at once, so
// the next lookup of the back buffer finds its framebuffer and does not build a new one.
void FramebufferManagerGLES::ResetCache()
{
    if (m_Blitter != nullptr)
        m_Blitter->Forget();
    m_Cache.clear();
    m_CacheInitialized = false;
    RegisterDefaultFramebuffers();
}

// Unlike ResetCache, this also drops the queued deletes and leaves the cache unregistered, so
// EnsureDefaultFramebuffers must run before the back buffer is looked up again.
void FramebufferManagerGLES::ForgetAll()
{
    m_Cache.clear();
    m_CacheInitialized = false;
    m_DeferredTextures.clear();
    m_DeferredTextures.shrink_to_fit();
    m_DeferredRenderbuffers.clear();
    m_DeferredRenderbuffers.shrink_to_fit();
}
} // namespace morix
