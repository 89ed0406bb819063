/*
 * Gives render surfaces their GL storage, shares it between surfaces and frees it. CreateColor and
 * CreateDepth first prepare the surface's count, sample number and texture record, then Allocate
 * picks a texture or renderbuffers by whether the surface's id leads to a record with a GL name.
 * That order matters, because Allocate only looks the record up and does not create it. Alias adds
 * an owner to the count behind storageReference and Release takes one away, so each aliased
 * surface needs its own Release.
 */
#include "Runtime/GfxBackends/opengles/Device/SurfaceStorage.h"

#include <algorithm>
#include <atomic>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/GLFormats.h"
#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"

namespace morix
{
namespace
{
constexpr int kStencilRenderbufferFormat = 92;

struct SurfaceStorageCount
{
    // Starts at 1 for the surface that creates it, so only aliases have to add to it.
    std::atomic<int32_t> references{1};
};
SurfaceStorageCount* CountOf(const SurfaceGLES& surface) { return static_cast<SurfaceStorageCount*>(surface.storageReference); }

// Expects a surface that holds no count yet, since storageReference is overwritten without a
// release. Placeholders pass through here too, so they also own a count.
void PrepareSurfaceRecord(GfxDeviceGLES& device, SurfaceGLES& surface, int graphicsFormat)
{
    surface.graphicsFormat = graphicsFormat;
    surface.storageReference = MORIX_NEW(SurfaceStorageCount, kMemGfxDevice);
    // The inner max keeps the upper bound at 1 or more, as std::clamp is undefined when the bounds
    // cross. With a limit of 4, a request for 8 becomes 4 and a request for 0 becomes 1.
    surface.samples = std::clamp(surface.samples, 1, std::max(device.GetGLApi().GetGLCapabilities().maxSamples, 1));
    if (surface.textureID != 0 && surface.renderbuffer == 0)
    {
        TextureGLES* record = GetOrCreateTexture(device.GetGLApi(), SurfaceStorage::TargetOf(surface), surface.textureID);
        if (record != nullptr)
            record->format = graphicsFormat;
    }
    else if (TextureGLES* record = FindTextureGLES(surface.textureID))
        record->format = graphicsFormat;
}
} // namespace

bool SurfaceStorage::IsPlaceholder(const SurfaceGLES& surface) { return (surface.flags & kSurfaceCreateFailed) != 0; }

GLenum SurfaceStorage::TargetOf(const SurfaceGLES& surface)
{
    switch (surface.dimension)
    {
    case kTexDim3D: return GL_TEXTURE_3D;
    case kTexDimCube: return GL_TEXTURE_CUBE_MAP;
    case kTexDim2DArray: return GL_TEXTURE_2D_ARRAY;
    case kTexDimCubeArray: return GL_TEXTURE_CUBE_MAP_ARRAY;
    default: return (surface.flags & kSurfaceBindMultisampled) != 0 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    }
}

int32_t SurfaceStorage::ReferenceCount(const SurfaceGLES& surface)
{
    const SurfaceStorageCount* count = CountOf(surface);
    return count != nullptr ? count->references.load(std::memory_order_acquire) : 0;
}

// The result is true even for a placeholder that got no storage; IsPlaceholder tells the two
// apart.
bool SurfaceStorage::CreateColor(GfxDeviceGLES& device, SurfaceGLES& surface, int graphicsFormat)
{
    PrepareSurfaceRecord(device, surface, graphicsFormat);
    if (!IsPlaceholder(surface))
        Allocate(device, surface, 1);
    return true;
}

bool SurfaceStorage::CreateDepth(GfxDeviceGLES& device, SurfaceGLES& surface, int graphicsFormat)
{
    PrepareSurfaceRecord(device, surface, graphicsFormat);
    if (IsPlaceholder(surface))
        return true;
    Allocate(device, surface, 1);
    const TextureGLES* record = FindTextureGLES(surface.textureID);
    // Multisample textures accept no sampler parameters in GL, so the compare mode is set only
    // below two samples.
    if (record != nullptr && record->name != 0 && (surface.flags & kSurfaceShadowMap) != 0 && surface.samples < 2)
    {
        GLApi& api = device.GetGLApi();
        api.BindTextureOnUnit(0, record->name, record->target);
        api.gl.glTexParameteri(record->target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        api.gl.glTexParameteri(record->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        // The parameters above went straight to GL, so the sampler state GLApi remembers for this
        // name no longer describes it.
        api.ForgetSamplerState(record->name);
    }
    return true;
}

void SurfaceStorage::Allocate(GfxDeviceGLES& device, SurfaceGLES& surface, int srgbDecodeIndex)
{
    GLApi& api = device.GetGLApi();
    GfxTextureBinding binding;
    binding.bindIndex = 0;
    binding.textureId = surface.textureID;
    // Binds the surface's texture to unit 0. ApplySamplerState below is given a target and no
    // name, so the right texture has to be bound by then.
    device.SetTextures(static_cast<ShaderStage>(0), 1, &binding);
    TextureGLES* record = FindTextureGLES(surface.textureID);
    if (record != nullptr)
        record->internalFormat = GetGLFormat(surface.graphicsFormat).internalFormat;
    if (record != nullptr && record->name != 0)
    {
        // Storage owned by an XR device is not offered here: this device has none.
        int mips = 1;
        // Only a 3D texture halves its depth from level to level; array layers and cube faces keep
        // their number, so they must not lengthen the chain.
        if ((surface.flags & kSurfaceHasMips) != 0)
            mips = CalculateMipCount(surface.width, surface.height, surface.dimension == kTexDim3D ? surface.volumeDepth : 1);
        const int layers = std::max(surface.volumeDepth, 1);
        api.AllocateTexture(record->name, record->target, surface.graphicsFormat, mips, surface.samples, surface.width, surface.height,
                            layers);
        record->width = surface.width;
        record->height = surface.height;
        record->renderSurface = true;
        record->depth = surface.dimension == kTexDimCube ? 6 : layers;
        record->mipCount = mips;
        if (surface.dimension == kTexDim2D)
        {
            GLSamplerSettings settings;
            settings.filter = 2;
            settings.wrapU = settings.wrapV = settings.wrapW = 1;
            settings.anisoLevel = 1;
            settings.hasMips = mips > 1;
            api.ApplySamplerState(record->target, settings, srgbDecodeIndex);
        }
        return;
    }
    // Existing renderbuffers are kept at their old size and format. Making them anew takes zeroed
    // handles, which is how Release leaves them.
    if (surface.renderbuffer == 0)
        surface.renderbuffer = api.CreateRenderbuffer(surface.samples, surface.graphicsFormat, surface.width, surface.height);
    const GraphicsFormat format = GraphicsFormat(surface.graphicsFormat);
    if (surface.stencilRenderbuffer == 0 && !api.GetGLCapabilities().hasPackedDepthStencil && (IsDepthFormat(format) || IsStencilFormat(format)))
        surface.stencilRenderbuffer = api.CreateRenderbuffer(surface.samples, kStencilRenderbufferFormat, surface.width, surface.height);
}

void SurfaceStorage::Release(GfxDeviceGLES& device, SurfaceGLES& surface)
{
    SurfaceStorageCount* count = CountOf(surface);
    GLApi& api = device.GetGLApi();
    // fetch_sub returns the value before the subtraction, so 1 marks the last owner. With two
    // owners, the first Release reads 2 and takes the path at the end, the second reads 1 and
    // deletes. A surface without a count is treated as sole owner.
    if (count == nullptr || count->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        if (count != nullptr)
            MORIX_DELETE(count, kMemGfxDevice);
        surface.storageReference = nullptr;
        if (surface.textureID != 0)
            device.DeleteTexture(surface.textureID);
        api.DeleteRenderbuffer(surface.renderbuffer);
        api.DeleteRenderbuffer(surface.stencilRenderbuffer);
        surface.renderbuffer = 0;
        surface.stencilRenderbuffer = 0;
        return;
    }
    // Other surfaces keep the GL objects: only this surface's id goes.
    surface.storageReference = nullptr;
    if (surface.textureID != 0)
        EraseTextureGLES(surface.textureID);
    // The remaining owners hold these handles in their own records, so clearing them here deletes
    // nothing.
    surface.renderbuffer = 0;
    surface.stencilRenderbuffer = 0;
}

void SurfaceStorage::Alias(GfxDeviceGLES& device, SurfaceGLES& surface, uint32_t sourceTextureID)
{
    // Counted before the early returns, because a renderbuffer surface has no texture id to copy
    // but still shares its storage and will be released.
    if (SurfaceStorageCount* count = CountOf(surface))
        count->references.fetch_add(1, std::memory_order_acq_rel);
    if (sourceTextureID == 0 || surface.textureID == 0)
        return;
    const TextureGLES* source = FindTextureGLES(sourceTextureID);
    if (source == nullptr || FindTextureGLES(surface.textureID) != nullptr)
        return;
    if (TextureGLES* copy = FindOrCreateTextureGLES(&device.GetGLApi().GetTextureRecords(), surface.textureID))
    {
        // The copy shares the storage's GL name; it stays in its own place of the device's list.
        const TextureRecordOwnerGLES owner = copy->owner;
        *copy = *source;
        copy->owner = owner;
    }
}
} // namespace morix
