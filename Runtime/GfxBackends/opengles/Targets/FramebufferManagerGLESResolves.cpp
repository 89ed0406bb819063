// FramebufferManagerGLES's operations that read the bound target: multisample resolves through
// framebuffer blits, resolves into temporary surfaces, the copy of a rectangle into a render
// texture (a copy, a blit, a read-and-upload or a draw with the texture blitter, as the formats
// allow) and the read-back into a CPU image.
#include "Runtime/GfxBackends/opengles/Targets/FramebufferManagerGLES.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/GLFormats.h"
#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"
#include "Runtime/GfxBackends/opengles/Targets/GLTextureBlitter.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Image/ImageCopies.h"

namespace morix
{
namespace
{
// The two read formats are plain ints that get cast to GraphicsFormat, so they must stay equal to
// the enum's values.
constexpr int kReadFormatRGBA8 = 8;
constexpr int kReadFormatRGBA32Float = 52;
// ResolveColor adds a colour index to this value, so the read-buffer values of the colour
// attachments must be consecutive.
constexpr int kReadBufferColorAttachment0 = 3;
constexpr int kBlitMaskColor = 0;
constexpr int kBlitMaskDepth = 1;

bool IsFloatGraphicsFormat(int format) { return IsFloatFormat(GraphicsFormat(format)); }
// Normalised fixed-point: neither float, integer nor depth or stencil.
bool IsNormalizedColorFormat(int format)
{
    const GraphicsFormat graphicsFormat = GraphicsFormat(format);
    return IsNormalizedFormat(graphicsFormat) && !IsFloatFormat(graphicsFormat) && !IsDepthFormat(graphicsFormat) &&
           !IsStencilFormat(graphicsFormat);
}
// Gives 0 for depth and stencil formats, as AlphaChannels does, so that the channel test in
// CopyFramebufferToTexture never accepts such a format for a direct copy.
uint32_t ColorChannels(int format)
{
    const GraphicsFormat graphicsFormat = GraphicsFormat(format);
    return IsDepthFormat(graphicsFormat) || IsStencilFormat(graphicsFormat) ? 0 : GetColorComponentCount(graphicsFormat);
}
uint32_t AlphaChannels(int format)
{
    const GraphicsFormat graphicsFormat = GraphicsFormat(format);
    return IsDepthFormat(graphicsFormat) || IsStencilFormat(graphicsFormat) ? 0 : GetAlphaComponentCount(graphicsFormat);
}
} // namespace

// Allocates the blitter on first use. The caller still has to run Create on it before drawing, as
// CopyFramebufferToTexture does.
GLTextureBlitter& FramebufferManagerGLES::GetBlitter()
{
    if (m_Blitter == nullptr)
        m_Blitter = MORIX_NEW(GLTextureBlitter, kMemGfxDevice);
    return *m_Blitter;
}

// Has the blitter destroy what it holds, which needs a live device; without services or a device
// nothing happens. m_Blitter itself stays set, so a later GetBlitter returns the same object.
void FramebufferManagerGLES::DestroyBlitter()
{
    if (m_Blitter != nullptr && m_Services != nullptr)
    {
        const GLBlitDevice blit = m_Services->GetResolveDevice();
        if (blit.device != nullptr)
            m_Blitter->Destroy(blit);
    }
}

// True only where multisampling exists and the driver does not resolve by itself. The colour
// resolves in these methods do nothing when this is false.
bool FramebufferManagerGLES::ResolvesThroughRenderbuffers() const
{
    const GraphicsCapabilitiesGL& caps = m_Api->GetGLCapabilities();
    return caps.hasMultiSample && !caps.hasMultiSampleAutoResolve;
}

// A back-buffer surface takes its format from the capabilities and not from its own graphicsFormat
// field. An index outside the table falls back to RGBA8, and the sRGB variant is used only if the
// surface asks for it and the table has one.
int FramebufferManagerGLES::GetEffectiveFormat(const SurfaceGLES& surface) const
{
    if (surface.backBuffer == 0)
        return surface.graphicsFormat;
    const int renderTextureFormat = m_Api->GetGLCapabilities().backBufferFormat;
    if (renderTextureFormat < 0 || renderTextureFormat >= kRTFormatCount)
        return kReadFormatRGBA8;
    const RenderTextureGraphicsFormats& formats = GetRenderTextureGraphicsFormats(renderTextureFormat);
    return (surface.flags & kSurfaceSRGB) != 0 && formats.srgb != 0 ? formats.srgb : formats.linear;
}

// Blits one bound colour attachment into the destination. The source has to be among m_Bound's
// colours, because the blit reads from m_BoundFramebuffer and only the attachment index selects
// the surface.
void FramebufferManagerGLES::ResolveColor(SurfaceGLES* destination, SurfaceGLES* source)
{
    if (!ResolvesThroughRenderbuffers() || destination == nullptr || source == nullptr)
        return;
    // Depth that need not be stored is dropped before the blit. Setting the action back to keep
    // stops InvalidateDiscardedStores below from dropping it a second time.
    if (m_Bound.depth != nullptr && m_Bound.depth->storeAction == kSurfaceStoreDontCare)
    {
        const bool noColors[kMaxColorRenderTargets] = {};
        InvalidateAttachments(noColors, true);
        m_Bound.depth->storeAction = kSurfaceStoreKeep;
    }
    int index = 0;
    for (; index < m_Bound.colorCount; ++index)
    {
        const SurfaceGLES* bound = m_Bound.colors[index];
        if (bound == nullptr)
            continue;
        // A bound surface with a renderbuffer is matched by that name, and one with only a texture
        // by the texture. One with neither matches a source that has no renderbuffer.
        if (bound->renderbuffer != 0 ? bound->renderbuffer == source->renderbuffer
                                     : (bound->textureID != 0 && bound->textureID == source->textureID) ||
                                           (bound->textureID == 0 && source->renderbuffer == 0))
            break;
    }
    // A source that is not bound would make the blit read past the bound attachments.
    if (index == m_Bound.colorCount)
    {
        MORIX_LOG_WARNING("RenderTexture: Resolving a surface that is not bound; nothing is resolved.");
        return;
    }
    // The index found above picks the read buffer: a source in colour slot 2 is read from value 3
    // + 2 = 5.
    m_Api->BlitFramebuffer(m_BoundFramebuffer, kReadBufferColorAttachment0 + index, GetColorFramebuffer(destination), destination->width,
                           destination->height, kBlitMaskColor);
    // Has to follow the blit, since it may discard the very colours the blit reads.
    InvalidateDiscardedStores();
}

void FramebufferManagerGLES::ResolveDepth(SurfaceGLES* surface)
{
    if (!m_Api->GetGLCapabilities().hasBlitFramebuffer || surface == nullptr)
        return;
    // Without this a target set but not yet bound would be missed, and the blit would read the
    // previous framebuffer's depth.
    ApplyPendingTargets();
    m_Api->BlitFramebuffer(m_BoundFramebuffer, kReadBufferColorAttachment0, GetDepthFramebuffer(surface), surface->width, surface->height,
                           kBlitMaskDepth);
    // The bound kind leaves m_Bound and m_BoundFramebuffer as they are, so this only puts the draw
    // binding, viewport and scissor back after the blit.
    BindSetup(kTargetSetupBound);
}

// Returns null when the source can be read as it is. Otherwise the caller owns the surface and
// must pass it to OnSurfaceDestroyed and then DestroyTemporarySurface, as both callers here do.
SurfaceGLES* FramebufferManagerGLES::ResolveToTemporary(SurfaceGLES* source, SurfaceGLES* destination)
{
    if (!ResolvesThroughRenderbuffers() || source == nullptr || destination == nullptr || m_Services == nullptr)
        return nullptr;
    const bool hasBlit = m_Api->GetGLCapabilities().hasBlitFramebuffer;
    const bool sourceFloat = IsFloatGraphicsFormat(GetEffectiveFormat(*source));
    const bool destinationFloat = IsFloatGraphicsFormat(GetEffectiveFormat(*destination));
    // With blits available, a float source for a non-float destination, or the reverse, goes
    // through a temporary even when single-sampled. In the remaining cases only a multisampled
    // source needs one.
    if (!hasBlit || sourceFloat == destinationFloat)
    {
        bool multisampled = source->samples > 1;
        // The back buffer's sample count is asked from GL instead of being taken from the
        // surface's samples field.
        if (source->backBuffer != 0)
            multisampled = m_Api->GetInteger(GL_SAMPLES) > 0;
        if (!multisampled)
            return nullptr;
    }
    // Source size but destination format, so the resolve blit also does the conversion.
    SurfaceGLES* temporary = m_Services->CreateTemporaryColorSurface(source->width, source->height, GetEffectiveFormat(*destination));
    if (temporary == nullptr)
        return nullptr;
    ResolveColor(temporary, source);
    // Leaves the read binding on the temporary, so the caller's next pixel read sees the resolved
    // pixels. Restoring the earlier binding is up to the caller.
    m_Api->BindFramebuffer(kGLReadFramebuffer, GetColorFramebuffer(temporary));
    return temporary;
}

bool FramebufferManagerGLES::ReadTargetToImage(GfxImageTarget& image, int x, int y, int width, int height, int destinationX,
                                               int destinationY)
{
    // An image format without a graphics format gives 0 bytes per pixel, which the check below
    // rejects.
    const int imageFormat = GetGraphicsFormatOfTextureFormat(image.format);
    const int pixelBytes = imageFormat != 0 ? int(GetBlockSize(GraphicsFormat(imageFormat))) : 0;
    // The destination rectangle must lie inside the image, rows included.
    if (image.pixels == nullptr || pixelBytes == 0 || width <= 0 || height <= 0 || destinationX < 0 || destinationY < 0 ||
        int64_t(destinationX) + width > image.width || int64_t(destinationY) + height > image.height ||
        int64_t(image.rowBytes) < int64_t(image.width) * pixelBytes)
    {
        MORIX_LOG_ERROR("ReadPixels: the rectangle %dx%d at (%d, %d) does not fit the %dx%d image; nothing is read.", width, height,
                        destinationX, destinationY, image.width, image.height);
        return false;
    }
    // Comes before the bindings are saved; otherwise drawBefore would name the old target and the
    // read would come from it.
    ApplyPendingTargets();
    const GLObjectHandle drawBefore = m_Api->GetBoundFramebuffer(kGLDrawFramebuffer);
    const GLObjectHandle readBefore = m_Api->GetBoundFramebuffer(kGLReadFramebuffer);
    m_Api->BindFramebuffer(kGLReadFramebuffer, drawBefore);
    SurfaceGLES* source = m_Bound.colorCount > 0 && m_Bound.colors[0] != nullptr ? m_Bound.colors[0] : &m_BackBufferColor;
    // The fallback is written into the surface itself, so later calls see RGBA8 too.
    if (source->graphicsFormat == 0)
        source->graphicsFormat = kReadFormatRGBA8;
    // With the source also given as the destination the float test always agrees, so a temporary
    // is made only for a multisampled source.
    SurfaceGLES* temporary = ResolveToTemporary(source, source);

    // Pixels are read in one of two layouts, four floats or four bytes, and converted afterwards
    // if the image uses another.
    const int readFormat = IsFloatGraphicsFormat(GetEffectiveFormat(*source)) ? kReadFormatRGBA32Float : kReadFormatRGBA8;
    const GLFormatEntry& entry = GetGLFormat(readFormat);
    // The first byte to write: with 256-byte rows and 4-byte pixels, destination (3, 2) gives 2 *
    // 256 + 3 * 4 = 524. The 64-bit factors keep large images from overflowing.
    uint8_t* first = image.pixels + int64_t(destinationY) * image.rowBytes + int64_t(destinationX) * pixelBytes;
    const size_t rowBytes = size_t(width) * size_t(pixelBytes);
    const bool sameLayout = GetTextureFormatFromGraphicsFormat(GraphicsFormat(readFormat)) == TextureFormat(image.format) &&
                            int(GetBlockSize(GraphicsFormat(readFormat))) == pixelBytes;
    // Stays false if the temporary buffer cannot be allocated; the cleanup below still runs.
    bool read = false;
    if (sameLayout && (height == 1 || size_t(image.rowBytes) == rowBytes))
    {
        // The image's rows are the rows GL writes (pack alignment is 1): read straight into it.
        m_Api->ReadPixels(x, y, width, height, entry.externalFormat, entry.type, first);
        read = true;
    }
    else if (void* buffer = MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, ComputeImageSize(width, height, GraphicsFormat(readFormat)), 16))
    {
        // Reached when the formats differ or the image's rows are longer than the rectangle's. GL
        // writes tightly packed rows here, which are then copied or converted at the image's own
        // pitch.
        m_Api->ReadPixels(x, y, width, height, entry.externalFormat, entry.type, buffer);
        if (sameLayout)
        {
            for (int row = 0; row < height; ++row)
                std::memcpy(first + int64_t(row) * image.rowBytes, static_cast<const uint8_t*>(buffer) + row * rowBytes, rowBytes);
        }
        else
            ConvertImagesWithPitch(GraphicsFormat(readFormat), buffer, GraphicsFormat(imageFormat), first, image.rowBytes, width, height, 1);
        MORIX_FREE(kMemTempAlloc, buffer);
        read = true;
    }
    if (temporary != nullptr)
    {
        // OnSurfaceDestroyed takes the current draw binding as m_BoundFramebuffer, so the real
        // target must be bound again first.
        m_Api->BindFramebuffer(kGLDrawFramebuffer, drawBefore);
        OnSurfaceDestroyed(temporary, nullptr);
        m_Services->DestroyTemporarySurface(temporary);
    }
    m_Api->BindFramebuffer(kGLReadFramebuffer, readBefore);
    return read;
}

// Copies the rectangle at (x, y) of the bound target to the origin of the destination's mip 0.
// Empty rectangles and a missing device are ignored.
void FramebufferManagerGLES::CopyFramebufferToTexture(SurfaceGLES* destination, int x, int y, int width, int height)
{
    const GLBlitDevice blit = m_Services != nullptr ? m_Services->GetResolveDevice() : GLBlitDevice();
    GfxDevice* device = blit.device;
    if (destination == nullptr || device == nullptr || width <= 0 || height <= 0)
        return;
    ApplyPendingTargets();
    const TextureGLES* texture = FindTextureGLES(destination->textureID);
    SurfaceGLES* source = m_Bound.colorCount > 0 && m_Bound.colors[0] != nullptr ? m_Bound.colors[0] : &m_BackBufferColor;
    const GLObjectHandle drawBefore = m_Api->GetBoundFramebuffer(kGLDrawFramebuffer);
    const GLObjectHandle readBefore = m_Api->GetBoundFramebuffer(kGLReadFramebuffer);
    m_Api->BindFramebuffer(kGLReadFramebuffer, drawBefore);
    // The destination texture goes into slot 0, since CopyTexSubImage2D writes to the bound
    // texture and takes no name.
    GfxTextureBinding binding;
    binding.textureId = destination->textureID;

    SurfaceGLES* temporary = nullptr;
    GLObjectHandle readFramebuffer = drawBefore;
    bool resolving = false;
    if (ResolvesThroughRenderbuffers())
    {
        const bool hasBlit = m_Api->GetGLCapabilities().hasBlitFramebuffer;
        bool multisampled = source->samples > 1;
        if (source->backBuffer != 0)
            multisampled = m_Api->GetInteger(GL_SAMPLES) > 0;
        // The same conditions under which ResolveToTemporary makes a surface: several samples, or
        // a blit that has to cross between float and non-float.
        resolving = multisampled || (hasBlit && IsFloatGraphicsFormat(GetEffectiveFormat(*source)) !=
                                                    IsFloatGraphicsFormat(GetEffectiveFormat(*destination)));
    }
    if (resolving)
    {
        // The whole source into a texture of its format is one resolve blit.
        if (x == 0 && y == 0 && width == source->width && height == source->height &&
            GetEffectiveFormat(*source) == GetEffectiveFormat(*destination))
        {
            ResolveColor(destination, source);
            m_Api->BindFramebuffer(kGLDrawFramebuffer, drawBefore);
            return;
        }
        temporary = ResolveToTemporary(source, destination);
        device->SetTextures(static_cast<ShaderStage>(0), 1, &binding);
        if (temporary != nullptr)
        {
            // From here on the temporary stands in for the source, and the framebuffer for the
            // region blit must change with it.
            source = temporary;
            readFramebuffer = GetColorFramebuffer(temporary);
        }
    }
    else
        device->SetTextures(static_cast<ShaderStage>(0), 1, &binding);

    const int sourceFormat = GetEffectiveFormat(*source);
    const int destinationFormat = GetEffectiveFormat(*destination);
    const bool sourceNormalized = IsNormalizedColorFormat(sourceFormat);
    const bool destinationNormalized = IsNormalizedColorFormat(destinationFormat);
    // The blitter draw needs a source texture it can sample and a normalised format. Everything
    // else is tried as a copy, then a region blit, then a read and upload.
    if (source->textureID == 0 || !sourceNormalized)
    {
        const bool desktop = IsGLDesktopLevel(m_Api->GetLevel());
        bool copy = sourceFormat == destinationFormat || (sourceNormalized == destinationNormalized && desktop);
        // OpenGL ES lets a copy drop channels but not add them: a source with 3 colour and 1 alpha
        // channels may fill a destination with 3 and 0, but not the reverse.
        if (!copy && !desktop && !IsFloatGraphicsFormat(sourceFormat))
        {
            const uint32_t sourceColor = ColorChannels(sourceFormat), sourceAlpha = AlphaChannels(sourceFormat);
            const uint32_t destinationColor = ColorChannels(destinationFormat), destinationAlpha = AlphaChannels(destinationFormat);
            copy = sourceColor + sourceAlpha > 0 && destinationColor + destinationAlpha > 0 && sourceColor >= destinationColor &&
                   sourceAlpha >= destinationAlpha;
        }
        if (copy)
            m_Api->CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        else if (m_Api->GetGLCapabilities().hasBlitFramebuffer && sourceNormalized == destinationNormalized)
            m_Api->BlitFramebufferRegion(readFramebuffer, kReadBufferColorAttachment0, GetColorFramebuffer(destination),
                                         GLObjectHandle{0, kGLAnyContext}, x, y, width, height, 0, 0, width, height, kBlitMaskColor);
        else if (texture != nullptr && texture->name != 0)
        {
            // Four bytes per RGBA8 pixel, so 256 x 256 needs 262144. The product is 64-bit, and a
            // failed allocation leaves the destination unchanged.
            const uint64_t size = uint64_t(width) * uint64_t(height) * 4u;
            void* pixels = MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, size, 16);
            if (pixels != nullptr)
            {
                m_Api->ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
                m_Api->UploadTextureImage(texture->name, texture->target, 0, kReadFormatRGBA8, 0, width, height, 1, size_t(size), pixels);
                MORIX_FREE(kMemTempAlloc, pixels);
            }
        }
    }
    else
    {
        // Both bindings move to the destination, so the source texture is no longer attached to
        // the framebuffer being drawn to while it is sampled; GL leaves the result of such a loop
        // undefined.
        const GLObjectHandle target = GetColorFramebuffer(destination);
        m_Api->BindFramebuffer(kGLDrawFramebuffer, target);
        m_Api->BindFramebuffer(kGLReadFramebuffer, target);
        GLTextureBlitter& blitter = GetBlitter();
        if (blitter.Create(blit, kGLBlitKeepAlpha, false))
            blitter.DrawRect(blit, source->width, source->height, source->textureID, x, y, width, height, RectInt(0, 0, width, height));
        m_Api->BindFramebuffer(kGLDrawFramebuffer, drawBefore);
    }
    m_Api->BindFramebuffer(kGLReadFramebuffer, readBefore);
    if (temporary != nullptr)
    {
        // As in ReadTargetToImage, the draw binding must be the real target before
        // OnSurfaceDestroyed records it.
        m_Api->BindFramebuffer(kGLDrawFramebuffer, drawBefore);
        OnSurfaceDestroyed(temporary, nullptr);
        m_Services->DestroyTemporarySurface(temporary);
    }
}
} // namespace morix
