// GfxDeviceGLES's texture operations: records per texture id, uploads of every dimension,
// sampler settings, binding to units, copies with the format-group check, deletion and labels.
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/GLEnums.h"
#include "Runtime/GfxBackends/opengles/Api/GLFormats.h"
#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"
#include "Runtime/GfxBackends/opengles/Device/SurfaceStorage.h"
#include "Runtime/GfxBackends/opengles/Images/TextureUploads.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"

namespace morix
{
namespace
{
// The bytes of one face's (or element's) mip chain when the upload does not say.
uint64_t FaceChainSize(const GfxTextureUpload& upload, int width, int height)
{
    uint64_t total = 0;
    // A mip count of zero or less still counts the base level, and each side stops at one: an 8x2
    // image with four mips adds up 8x2, 4x1, 2x1 and 1x1.
    for (int mip = 0; mip < std::max(upload.mipCount, 1); ++mip)
        total += ComputeImageSize(std::max(width >> mip, 1), std::max(height >> mip, 1), upload.format);
    return total;
}

// The sampler record of a texture's parameters: the second caller value is the shadow
// sampling mode (0 compare, 1 raw depth, 2 none), which is the compare mode here.
GLSamplerSettings SamplerSettingsOf(const GfxTextureParams& params)
{
    GLSamplerSettings settings;
    settings.filter = params.filterMode;
    settings.wrapU = params.wrapU;
    settings.wrapV = params.wrapV;
    settings.wrapW = params.wrapW;
    settings.anisoLevel = params.anisoLevel;
    settings.mipBias = params.mipBias;
    settings.hasMips = params.hasMipMaps;
    settings.compareMode = params.value2;
    return settings;
}
} // namespace

// Orders earlier shader writes to the texture, known by its write stamp, before an update of its
// pixels. The whole-image and region uploads both call it right before they write.
void GfxDeviceGLES::IssueTextureUpdateBarrier(const TextureGLES& texture)
{
    m_Compute.Barriers().IssueBarrierNow(texture.writeStamp, kBarrierTextureUpdate);
}

// Binds each texture to the unit its bindIndex names; the shader stage plays no part. An id
// without a record binds name 0 as a 2D texture, so the unit does not go on sampling what an
// earlier draw left there.
void GfxDeviceGLES::SetTextures(ShaderStage, int count, const GfxTextureBinding* textures)
{
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureBinding& binding = textures[i];
        // The index also selects the entry of m_State.units below, so a binding outside the unit
        // range is skipped and the rest still go through.
        if (binding.bindIndex < 0 || binding.bindIndex >= kGLTextureUnitCount)
            continue;
        // A dispatch may have left a sampler object of its own on the unit; the draw samples
        // with the texture's own parameters.
        TextureUnitEntryGLES& unit = m_State.units[binding.bindIndex];
        if (unit.samplerIndex >= 0 && unit.samplerIndex < kSamplerObjectCount)
        {
            m_Api.BindSampler(binding.bindIndex, 0);
            // With -1 recorded, later calls skip the BindSampler until something puts a sampler
            // object on the unit again.
            unit.samplerIndex = -1;
        }
        if (const TextureGLES* record = FindTextureGLES(binding.textureId))
        {
            // Sampling states its need through RequireBarrier, while uploads, resolves and grabs
            // issue theirs on the spot with IssueBarrierNow.
            m_Compute.Barriers().RequireBarrier(record->writeStamp, kBarrierTextureFetch);
            m_Api.BindTextureForSampling(binding.bindIndex, record->name, record->target);
        }
        else
            m_Api.BindTextureForSampling(binding.bindIndex, 0, GL_TEXTURE_2D);
    }
}

// Applies filter, wrap and the other sampler settings to the texture object itself. The record is
// created if the id has none yet, so the settings may arrive before the first upload.
void GfxDeviceGLES::SetTextureParams(TextureID texture, const GfxTextureParams& params)
{
    const TextureDimension dimension = static_cast<TextureDimension>(params.dimension);
    // The dimension comes in as a plain value. The test relies on the usable enum values lying
    // between these two, and drops others before a target is resolved or a record made.
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
        return;
    TextureGLES* record = GetOrCreateTexture(m_Api, m_Api.ResolveTextureTarget(dimension, 0), texture);
    if (record == nullptr)
        return;
    // Only what differs from the texture's last settings reaches GL: the temporary pool and
    // their users apply the settings of the same textures again every frame, a render target's
    // handed out with the pool's and then its user's (a shadow map's point filter), so those go
    // at the target's next bind, the last request alone.
    if (record->renderSurface)
        m_Api.RequestTextureSamplerState(record->name, record->target, SamplerSettingsOf(params), 1);
    else
        m_Api.ApplyTextureSamplerState(record->name, record->target, SamplerSettingsOf(params), 1);
}

// Shared path of the whole-texture uploads: it works out height, depth and the distance between
// faces for the dimension, finds or creates the record, then issues the barrier and hands the
// pixels on.
void GfxDeviceGLES::UploadTextureForDimension(TextureID texture, const GfxTextureUpload& upload, TextureDimension dimension)
{
    int width = upload.width, height = upload.height, depth = 1;
    // For 2D and 3D textures this passes through as the caller gave it; for cubes and arrays a 0
    // is replaced below by a computed size.
    uint64_t faceDistance = upload.imageSize;
    switch (dimension)
    {
    // Cube faces are square, so the width stands for both sides and the caller's height is
    // ignored.
    case kTexDimCube: height = width; break;
    case kTexDim3D: depth = upload.depth; break;
    case kTexDim2DArray: depth = upload.depth; break;
    // The caller counts whole cubes, while the storage counts single faces as layers: an
    // upload.depth of 2 gives a depth of 12.
    case kTexDimCubeArray:
        height = width;
        depth = upload.depth * 6;
        break;
    default: break;
    }
    // Faces and elements lie one after another in the data, each with its full mip chain, so the
    // step from one to the next is the size of a whole chain and not of the base level alone. This
    // must come after the switch, which may have corrected the height.
    if ((dimension == kTexDimCube || dimension == kTexDim2DArray || dimension == kTexDimCubeArray) && faceDistance == 0)
        faceDistance = FaceChainSize(upload, width, height);
    const GLenum target = m_Api.ResolveTextureTarget(dimension, 0);
    TextureGLES* record = GetOrCreateTexture(m_Api, target, texture);
    // Without a GL name there is nothing to upload into, so the call ends before the barrier.
    if (record == nullptr || record->name == 0)
        return;
    IssueTextureUpdateBarrier(*record);
    // A mip count below one is raised to one, as in FaceChainSize, so the face distance and the
    // upload agree on the number of levels.
    UploadTextureImageWithFallback(m_Api, texture, *record, upload.format, upload.data, upload.dataSize, faceDistance, width, height, depth,
                                   std::max(upload.mipCount, 1));
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, const GfxTextureUpload& upload) { UploadTextureForDimension(texture, upload, kTexDim2D); }
void GfxDeviceGLES::UploadTextureCube(TextureID texture, const GfxTextureUpload& upload) { UploadTextureForDimension(texture, upload, kTexDimCube); }
void GfxDeviceGLES::UploadTexture3D(TextureID texture, const GfxTextureUpload& upload) { UploadTextureForDimension(texture, upload, kTexDim3D); }
void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const GfxTextureUpload& upload)
{
    UploadTextureForDimension(texture, upload, kTexDim2DArray);
}
void GfxDeviceGLES::UploadTextureCubeArray(TextureID texture, const GfxTextureUpload& upload)
{
    UploadTextureForDimension(texture, upload, kTexDimCubeArray);
}

// Replaces a rectangle of a 2D texture. Position and size come from region alone; upload supplies
// just the format and the data, and its own width and height are not used.
void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const GfxTextureUpload& upload, const RectInt& region)
{
    TextureGLES* record = GetOrCreateTexture(m_Api, GL_TEXTURE_2D, texture);
    if (record == nullptr || record->name == 0)
        return;
    IssueTextureUpdateBarrier(*record);
    UploadTextureRegion2D(m_Api, texture, record->name, upload.format, upload.data, upload.dataSize, 0, region.x, region.y, region.width,
                          region.height);
}

// Removes the texture in an order that matters: sparse bookkeeping first, then the map entry, then
// the GL objects, and the record last. An unknown id does nothing.
void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    TextureGLES* record = FindTextureGLES(texture);
    if (record == nullptr)
        return;
    ForgetSparseTexture(texture);
    // Both names are copied out because the record is freed at the end, after its id has left the
    // map.
    GLuint name = record->name;
    GLuint view = record->viewName;
    {
        // The entry goes under the map's lock and before the record is freed, so that a lookup by
        // id cannot return a freed record. The inner scope drops the lock before the GL calls.
        TextureIdMap* map = GetTextureIdMap();
        MutexLock lock(map->GetMutex());
        map->Erase(texture);
    }
    m_Api.DeleteTexture(name);
    m_Api.DeleteTexture(view);
    FreeTextureGLES(record);
}

// Puts a texture made outside the device under an id. The pointer's value is the GL name itself
// and not an address to read from. Registering again for the same id swaps the name in the
// existing record.
void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, void* nativeTexture)
{
    TextureGLES* record = FindOrCreateTextureGLES(&m_Api.GetTextureRecords(), texture);
    if (record == nullptr)
        return;
    const GLuint native = GLuint(reinterpret_cast<uintptr_t>(nativeTexture));
    // A name the device made for the id before gives way to the native one.
    if (record->ownsName && record->name != 0 && record->name != native)
        m_Api.DeleteTexture(record->name);
    // A name from outside may carry any parameters, and its owner may set them.
    m_Api.ForgetSamplerState(native);
    // From here the record only borrows the name, so ReleaseOwnTextures leaves it undeleted. This
    // holds even when the device made that same name earlier: it is kept above and ownership
    // passes to the outside.
    record->name = native;
    record->ownsName = false;
    // The interface carries no dimension: GL tells with direct state access, else 2D.
    const GLenum queried = m_Api.QueryTextureTarget(kTexDim2D, record->name);
    record->target = queried != 0 ? queried : GL_TEXTURE_2D;
}

// Forgets the cached sampler settings of a borrowed name, since GL may later give the same number
// to another texture with other parameters. The name itself is not passed to DeleteTexture here,
// as its owner still holds it.
void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    if (const TextureGLES* record = FindTextureGLES(texture); record != nullptr && !record->ownsName)
        m_Api.ForgetSamplerState(record->name);
    EraseTextureGLES(texture);
}

// Gate for the three copy operations, which go on to read both records without further null
// checks. It logs the reason and returns false when either texture has no GL object or the formats
// do not match in size.
bool GfxDeviceGLES::CheckCopyTextureFormats(const TextureGLES* source, const TextureGLES* destination)
{
    if (source == nullptr || source->name == 0)
    {
        MORIX_LOG_ERROR("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    if (destination == nullptr || destination->name == 0)
    {
        MORIX_LOG_ERROR(
            "Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    // Block sizes are compared rather than formats, because GL image copies move raw blocks: a
    // 4-byte RGBA8 texel can go into a 4-byte R32F one, but not into an 8-byte RGBA16F one.
    const uint32_t sourceBlock = GetBlockSize(GraphicsFormat(source->format));
    const uint32_t destinationBlock = GetBlockSize(GraphicsFormat(destination->format));
    if (sourceBlock == destinationBlock)
        return true;
    MORIX_LOG_ERROR("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=%i, blockSize=%i ; "
                    "dst=%i, blockSize=%i)",
                    int(GetGLFormat(source->format).internalFormat), int(sourceBlock), int(GetGLFormat(destination->format).internalFormat),
                    int(destinationBlock));
    return false;
}

// Copies every mip level the source record has, with the sizes taken from the source.
void GfxDeviceGLES::CopyTexture(TextureID source, TextureID destination)
{
    const TextureGLES* from = FindTextureGLES(source);
    const TextureGLES* to = FindTextureGLES(destination);
    if (!CheckCopyTextureFormats(from, to))
        return;
    // A volume receives the source's depth as slices of one image, other targets as layers. With a
    // source depth of 6, a volume gets 1 layer and a depth of 6, an array gets 6 layers and a
    // depth of 1.
    const bool destination3D = to->target == GL_TEXTURE_3D;
    const int layers = destination3D ? 1 : from->depth;
    m_Api.CopyTextureImage(from->name, from->target, 0, 0, 0, 0, 0, to->name, to->target, 0, 0, 0, 0, 0, layers, from->mipCount,
                           from->width, from->height, destination3D ? from->depth : 1);
}

// Copies one whole mip level of one element to a chosen element and level of the destination. The
// size is that of the source level.
void GfxDeviceGLES::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement,
                                       int destinationMip)
{
    const TextureGLES* from = FindTextureGLES(source);
    const TextureGLES* to = FindTextureGLES(destination);
    if (!CheckCopyTextureFormats(from, to))
        return;
    // Only the shift uses the clamped value, since shifting a 32-bit int by a negative count or by
    // 32 or more is undefined; the copy call receives sourceMip unchanged. A 256x4 source at mip 3
    // gives 32x1, the height being held at one.
    const int mip = std::clamp(sourceMip, 0, 31);
    // The element is the layer of an array or cube and the slice (z) of a volume.
    m_Api.CopyTextureImage(from->name, from->target, sourceElement, sourceMip, 0, 0, sourceElement, to->name, to->target,
                           destinationElement, destinationMip, 0, 0, destinationElement, 1, 1, std::max(from->width >> mip, 1),
                           std::max(from->height >> mip, 1), 1);
}

// Copies a rectangle of one element and mip level. As in CopyTextureElement, the element is passed
// both as the layer and as z, which covers arrays and volumes alike.
void GfxDeviceGLES::CopyTextureRegion(const GfxTextureCopyRegion& region)
{
    const TextureGLES* from = FindTextureGLES(region.sourceTexture);
    const TextureGLES* to = FindTextureGLES(region.destinationTexture);
    if (!CheckCopyTextureFormats(from, to))
        return;
    // The record's words are unsigned; GL takes signed sizes, so a wrapped value stays out of range
    // for the driver to refuse rather than turning into a small negative offset.
    const auto signedOf = [](uint32_t value) { return int(std::min<uint32_t>(value, uint32_t(INT32_MAX))); };
    // For instance, an x of 0xFFFFFFFF goes in as 2147483647, where a plain cast would make it -1.
    m_Api.CopyTextureImage(from->name, from->target, signedOf(region.sourceElement), signedOf(region.sourceMip), signedOf(region.sourceX),
                           signedOf(region.sourceY), signedOf(region.sourceElement), to->name, to->target,
                           signedOf(region.destinationElement), signedOf(region.destinationMip), signedOf(region.destinationX),
                           signedOf(region.destinationY), signedOf(region.destinationElement), 1, 1, signedOf(region.width),
                           signedOf(region.height), 1);
}

SparseTextureInfo GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format, int mipCount)
{
    return CreateSparseTextureStorage(m_Api, texture, width, height, format, mipCount);
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int size, int)
{
    // A negative size becomes 0; converted directly to the unsigned type it would turn into a huge
    // byte count.
    UploadSparseTile(m_Api, texture, tileX, tileY, mip, data, size > 0 ? uint64_t(size) : 0);
}

// Labels the GL texture for debugging tools. An id without a record or a null name is ignored.
void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    if (const TextureGLES* record = FindTextureGLES(texture); record != nullptr && name != nullptr)
        m_Api.SetObjectLabel(kGLObjectTexture, record->name, name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceHandle handle, const char* name)
{
    const SurfaceGLES* surface = static_cast<const SurfaceGLES*>(handle);
    // The cheap exits come first: a surface whose creation failed is not labelled, and neither is
    // anything when the context has no label support.
    if (surface == nullptr || name == nullptr || !m_Api.GetGLCapabilities().hasDebugLabel || (surface->flags & kSurfaceCreateFailed) != 0)
        return;
    // A texture id of 0 means the surface is backed by a renderbuffer, if by anything, so the
    // label goes there. Otherwise the texture takes it, even if the surface has a renderbuffer as
    // well.
    if (surface->textureID == 0)
    {
        if (surface->renderbuffer != 0)
            m_Api.SetObjectLabel(kGLObjectRenderbuffer, surface->renderbuffer, name);
    }
    else
        SetTextureName(surface->textureID, name);
}

// Lets a plug-in supply new pixels for a texture in two calls: the begin call may set texData,
// which is then uploaded over the whole base level, and the end call follows with the same params.
// The end call comes even when no data was given, so the plug-in can pair its own set-up and
// clean-up.
void GfxDeviceGLES::IssuePluginCustomTextureUpdate(PluginTextureUpdateFunction function, TextureID texture, uint32_t userData)
{
    const TextureGLES* record = FindTextureGLES(texture);
    if (function == nullptr || record == nullptr)
        return;
    PluginTextureUpdateParams params;
    params.userData = userData;
    params.textureID = texture;
    params.format = record->format;
    params.width = uint32_t(record->width);
    params.height = uint32_t(record->height);
    // Pixels of a block-compressed format have no whole byte count: 0 tells the plug-in so.
    const GraphicsFormat format = GraphicsFormat(record->format);
    // An RGBA8 texture reports 4 here.
    params.bytesPerPixel = IsCompressedFormat(format) ? 0u : GetBlockSize(format);
    // Both callbacks and the upload sit between this and AfterPluginEvent, so a new early return
    // in between would leave the pair unbalanced.
    BeforePluginEvent();
    function(kPluginTextureUpdateBegin, &params);
    // texData is tested only after the begin call because the callback is what fills it in; a null
    // means there is nothing to upload this time.
    if (params.texData != nullptr && record->name != 0)
    {
        // The callback may have bound textures of its own behind the binding caches.
        InvalidateState();
        // The data has to stay valid until the upload returns, and must hold the full image in the
        // format reported to the plug-in, as the byte count is computed from the record and not
        // supplied by the callback.
        m_Api.UploadTextureSubImage(record->name, record->target, record->format, 0, 0, 0, 0, record->width, record->height, 1,
                                    size_t(ComputeImageSize(record->width, record->height, format)), params.texData);
    }
    function(kPluginTextureUpdateEnd, &params);
    AfterPluginEvent();
}

// The value is the GL name widened to pointer size, the same form RegisterNativeTexture accepts; 0
// means the id has no record.
intptr_t GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const TextureGLES* record = FindTextureGLES(texture);
    return record != nullptr ? intptr_t(record->name) : 0;
}

// Frees every texture record of this device and, on request, the GL textures behind them. With
// deleteGLTextures false, the records and map entries still go but no GL name is deleted here.
void GfxDeviceGLES::ReleaseOwnTextures(bool deleteGLTextures)
{
    TextureRecordsGLES& records = m_Api.GetTextureRecords();
    TextureIdMap* map = GetTextureIdMap();
    // An aliased surface's record shares its source's name: each name is deleted once.
    dynamic_array<GLuint> names(kMemTempAlloc);
    // The loop takes the last record until none is left, so it ends only because FreeTextureGLES
    // removes the record from the list.
    while (TextureGLES* record = records.Last())
    {
        const TextureID id = record->owner.id;
        ForgetSparseTexture(id);
        if (map != nullptr)
        {
            // The map may have been made anew since: only this record's own entry goes.
            MutexLock lock(map->GetMutex());
            if (map->Find(id) == record)
                map->Erase(id);
        }
        // Borrowed names are left out because their outside owner deletes them. Names are gathered
        // now and deleted after the loop, since duplicates can only be told once all are known.
        if (record->ownsName && record->name != 0)
            names.push_back(record->name);
        if (record->viewName != 0)
            names.push_back(record->viewName);
        FreeTextureGLES(record);
    }
    if (!deleteGLTextures)
        return;
    // Sorting puts equal names side by side, so comparing with the previous one finds repeats: 7,
    // 3, 7 becomes 3, 7, 7, and 3 and 7 are each deleted once.
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i < names.size(); ++i)
        if (i == 0 || names[i] != names[i - 1])
        {
            GLuint name = names[i];
            m_Api.DeleteTexture(name);
        }
}

// Resolves a multisampled colour renderbuffer into the destination's texture. Both surfaces must
// be colour surfaces; the source needs a renderbuffer and the destination a texture with a GL
// name, or a warning is logged and nothing is copied.
void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    SurfaceGLES* source = static_cast<SurfaceGLES*>(sourceHandle);
    SurfaceGLES* destination = static_cast<SurfaceGLES*>(destinationHandle);
    if (source == nullptr || destination == nullptr || source->colorSurface == 0 || destination->colorSurface == 0)
    {
        MORIX_LOG_WARNING("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const TextureGLES* texture = FindTextureGLES(destination->textureID);
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (texture == nullptr || texture->name == 0 || source->renderbuffer == 0 || manager == nullptr)
    {
        MORIX_LOG_WARNING("RenderTexture: Resolving NULL buffers.");
        return;
    }
    m_Compute.Barriers().IssueBarrierNow(texture->writeStamp, kBarrierFramebuffer);
    // Target changes still waiting are applied before the resolve, so that they do not take effect
    // in the middle of it or get lost behind it.
    manager->ApplyPendingTargets();
    // The manager takes the destination first, the reverse of this method's own parameter order.
    manager->ResolveColor(destination, source);
}

// The first handle is not used: the resolve works from the depth surface alone. The barrier is
// issued only if that surface has a texture record, while the resolve is requested whenever there
// is a framebuffer manager.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depth)
{
    if (const SurfaceGLES* surface = static_cast<const SurfaceGLES*>(depth))
        if (const TextureGLES* texture = FindTextureGLES(surface->textureID))
            m_Compute.Barriers().IssueBarrierNow(texture->writeStamp, kBarrierFramebuffer);
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
    {
        manager->ApplyPendingTargets();
        manager->ResolveDepth(static_cast<SurfaceGLES*>(depth));
    }
}

// Reads from the current target into the image through the framebuffer manager, and returns false
// when there is no manager or the read fails.
bool GfxDeviceGLES::ReadbackImage(GfxImageTarget& image, int left, int bottom, int width, int height, int destinationX, int destinationY)
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    return manager != nullptr && manager->ReadTargetToImage(image, left, bottom, width, height, destinationX, destinationY);
}

void GfxDeviceGLES::GrabIntoRenderSurface(RenderSurfaceHandle surface, const RectInt& rect)
{
    // A back buffer surface is not a texture that could receive the copy, so it is skipped like a
    // null handle.
    if (surface == nullptr || surface->backBuffer != 0)
        return;
    // The copy writes the texture from the framebuffer: shader writes to either come first.
    if (const TextureGLES* texture = FindTextureGLES(surface->textureID))
    {
        MemoryBarrierTracker& barriers = m_Compute.Barriers();
        barriers.IssueBarrierNow(texture->writeStamp, kBarrierFramebuffer);
        barriers.IssueBarrierNow(texture->writeStamp, kBarrierTextureUpdate);
        barriers.IssueBarrierNow(texture->writeStamp, kBarrierPixelBuffer);
    }
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->CopyFramebufferToTexture(static_cast<SurfaceGLES*>(surface), rect.x, rect.y, rect.width, rect.height);
}

// Makes a single-sampled 2D colour surface with a texture id of its own. DestroyTemporarySurface
// is its counterpart and gives back the storage, the surface and the id.
SurfaceGLES* GfxDeviceGLES::CreateTemporaryColorSurface(int width, int height, int graphicsFormat)
{
    SurfaceGLES* surface = static_cast<SurfaceGLES*>(AllocRenderSurface(true));
    if (surface == nullptr)
        return nullptr;
    // The id and the description are filled in first because CreateColor receives the surface and
    // builds the storage from it.
    surface->textureID = CreateTextureID();
    surface->width = width;
    surface->height = height;
    surface->volumeDepth = 1;
    surface->samples = 1;
    surface->flags = 0;
    surface->dimension = kTexDim2D;
    surface->backBuffer = 0;
    SurfaceStorage::CreateColor(*this, *surface, graphicsFormat);
    return surface;
}

void GfxDeviceGLES::DestroyTemporarySurface(SurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    // The id is saved before the surface is released and deallocated. It is freed last, so it
    // cannot be handed out again while the old storage still exists under it.
    const TextureID texture = surface->textureID;
    SurfaceStorage::Release(*this, *surface);
    DeallocRenderSurface(surface);
    FreeTextureID(texture);
}

// Rebuilds the mip levels from the base level; a texture without a record or GL name is skipped.
void GfxDeviceGLES::GenerateMips(TextureID texture)
{
    if (const TextureGLES* record = FindTextureGLES(texture); record != nullptr && record->name != 0)
        m_Api.GenerateMipmaps(record->name, record->target);
}
} // namespace morix
