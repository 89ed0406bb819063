// The main device's operations on GPU resources: engine buffers (GraphicsBuffer), textures (the
// image manager's VKTexture records), copies and resolves between textures and render
// surfaces, grabs of the current target (the one such operation a job device records too) and
// read-back of rendered pixels.
//
// Where the work is recorded: a texture that has no image yet is filled through the upload
// command buffer, which runs ahead of everything the frame recorded so far; a texture that
// already has an image is written in the current command buffer, after the work that used it.
// Buffers are created and updated through the upload command buffer only when host and device
// memory are apart (vkDiscreteMemory); otherwise they are written through their mapping.
//
// Threads: the thread that owns the back end; ReadbackImage and GetComputeBufferData block
// until the GPU has finished.

#include <algorithm>
#include <iterator>
#include <cstdint>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ResourceBindingState.h"
#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeferredRelease.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Images/ImageTransfers.h"
#include "Runtime/GfxBackends/vulkan/Images/TextureImages.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanSampler.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace morix
{
namespace
{
// A deleted buffer goes to the executor, which destroys it after the work queued before it.
class GraphicsBufferDeletion final : public VKExecutorOwnedObject
{
public:
    explicit GraphicsBufferDeletion(GraphicsBuffer* buffer) : m_Buffer(buffer) {}
    // Owning the buffer through this wrapper ties its destruction to that of the wrapper. Whoever
    // hands a buffer over must not touch it afterwards, because the executor decides when this
    // destructor runs.
    ~GraphicsBufferDeletion() override { MORIX_DELETE(m_Buffer, kMemGfxDevice); }

private:
    GraphicsBuffer* m_Buffer;
};

// The cast is unchecked: the pointer has to be null or a buffer of this back end, such as one from
// CreateBuffer. Null passes through unchanged, so callers test for it before they dereference.
GraphicsBuffer* AsGraphicsBuffer(GfxBuffer* buffer) { return static_cast<GraphicsBuffer*>(buffer); }

// A plain function taking void* so that GetComputeBufferData can pass it as a callback with the
// device as its context. The context must be exactly a VulkanGfxDevice pointer, since the cast
// back from void* adjusts nothing.
void FinishOnDevice(void* device) { static_cast<VulkanGfxDevice*>(device)->SubmitAndWaitIdle(); }

// The first colour surface of the current subpass; null without one.
VKRenderSurface* FirstColorSurface(const VKRenderPassTracker& tracker)
{
    const RenderPassSetup& setup = tracker.GetSetup();
    const int32_t subpass = tracker.GetSubpass();
    // The sign is tested before the cast: -1 turned into size_t would be a huge index. A negative
    // subpass thus ends here, as does one past the end of the setup's list.
    if (subpass < 0 || size_t(subpass) >= setup.subPasses.size())
        return nullptr;
    const dynamic_array<int32_t>& colors = setup.subPasses[size_t(subpass)].colors;
    // The entries are indices into the setup's attachments, and a negative one names no
    // attachment. Just the first slot is looked at: with colors {-1, 2} the result is null
    // although the second slot names attachment 2.
    if (colors.empty() || colors[0] < 0 || size_t(colors[0]) >= setup.attachments.size())
        return nullptr;
    return static_cast<VKRenderSurface*>(setup.attachments[size_t(colors[0])].surface);
}

// The engine texture format of a read-back image's format; 0 for one that is not read back.
TextureFormat ReadbackTextureFormat(VkFormat format)
{
    // The UNORM and SRGB variants share one engine format because the stored bytes are handed over
    // as they are, without a colour space conversion.
    switch (format)
    {
        case VK_FORMAT_R8G8B8A8_UNORM:
        case VK_FORMAT_R8G8B8A8_SRGB:
            return kTexFormatRGBA32;
        case VK_FORMAT_B8G8R8A8_UNORM:
        case VK_FORMAT_B8G8R8A8_SRGB:
            return kTexFormatBGRA32;
        case VK_FORMAT_R16G16B16A16_SFLOAT:
            return kTexFormatRGBAHalf;
        case VK_FORMAT_R32G32B32A32_SFLOAT:
            return kTexFormatRGBAFloat;
        default:
            // ReadbackImage takes this value as "cannot be read" and returns false without writing
            // to the caller's pixels.
            return TextureFormat(0);
    }
}

// A temporary image moved into the transfer destination layout.
void PrepareTemporaryImage(VKCommandBuffer& commandBuffer, VKImage& image)
{
    // The callers pass an image they have just created and then record a resolve or copy into it,
    // so the transition has to be recorded before that command.
    TransitionImage(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                    VK_PIPELINE_STAGE_TRANSFER_BIT);
}

// Null is accepted, so ReadbackImage can call this for a resolve image it did not need. The stamp
// comes before Release because the caller's reference ends there, and the image must stay alive
// until the GPU is past the commands just recorded with it.
void ReleaseStamped(VKImage* image, const VKCommandBuffer& commandBuffer)
{
    if (image == nullptr)
        return;
    SetLastUse(*image->GetLastUse(), commandBuffer.GetFrameValue());
    image->Release();
}

// The upload's bytes as an image's source of count layers.
SourceImageData UploadSource(const GfxTextureUpload& upload, int32_t count)
{
    // The pixels are not copied here; the source refers to the upload's data, which therefore has
    // to stay valid while the texture reads from it.
    SourceImageData data;
    data.pixels = upload.data;
    data.byteSize = upload.dataSize;
    data.count = count;
    return data;
}
} // namespace

// ---- Buffers.

VKCommandBuffer* VulkanGfxDevice::GetBufferCommandBuffer()
{
    // Null is a regular answer here, not a failure: CreateBuffer and UpdateBuffer pass it on
    // untested, and the buffer then works without a command buffer. This differs from
    // PrepareTextureUpload, where null means stop.
    return GraphicsCapabilitiesInstance().vkDiscreteMemory ? GetUploadCommandBuffer() : nullptr;
}

GfxBuffer* VulkanGfxDevice::CreateBuffer(const GfxBufferDesc& desc, const void* initialData)
{
    VKCommandBuffer* commandBuffer = GetBufferCommandBuffer();
    GraphicsBufferServices services;
    services.bufferManager = GetBufferManager();
    services.computeBuffers = GetImageManager();
    services.discreteMemory = GraphicsCapabilitiesInstance().vkDiscreteMemory;
    // Compute buffers come with the id the engine names them by (from this device); others get one.
    const int32_t id = desc.reserved != 0 ? desc.reserved : static_cast<int32_t>(CreateBufferID());
    GraphicsBuffer* buffer =
        MORIX_NEW(GraphicsBuffer, kMemGfxDevice, services, desc, id, initialData, commandBuffer, m_UniformRing, GetFrameFenceValue());
    // A buffer that could not be allocated is neither counted nor registered, so the registry
    // holds no null entry.
    if (buffer == nullptr)
        return nullptr;
    if (initialData != nullptr)
        GetFrameStats().CountBufferUpload(desc, desc.size);
    // Registration is undone by UnregisterBuffer in DeleteBuffer, so a buffer has to be deleted
    // through the device and not directly.
    RegisterBuffer(buffer);
    return buffer;
}

// The size argument is not read: Update receives 0 for both size and offset, and the statistics
// count the size in the buffer's description. SetComputeBufferData is the call that passes a
// range.
void VulkanGfxDevice::UpdateBuffer(GfxBuffer* buffer, const void* data, size_t)
{
    if (buffer == nullptr)
        return;
    AsGraphicsBuffer(buffer)->Update(data, GetBufferCommandBuffer(), m_UniformRing, GetFrameFenceValue(), 0, 0);
    GetFrameStats().CountBufferUpload(buffer->desc, buffer->desc.size);
}

void VulkanGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // The buffer leaves the registry while it is still certain to exist. After the next statement
    // it belongs to the deletion object and may be destroyed on the executor's schedule.
    UnregisterBuffer(buffer);
    m_Executor->DeleteObject(MORIX_NEW(GraphicsBufferDeletion, kMemGfxDevice, AsGraphicsBuffer(buffer)));
}

intptr_t VulkanGfxDevice::GetNativeBufferPointer(GfxBuffer* buffer)
{
    return buffer != nullptr ? reinterpret_cast<intptr_t>(AsGraphicsBuffer(buffer)->GetNativeBuffer()) : 0;
}

void VulkanGfxDevice::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    if (buffer == nullptr)
        return;
    // Vulkan does not allow transfer commands inside a render pass, so the pass is left first and
    // the command buffer is fetched afterwards. The current command buffer is used rather than the
    // upload one, so dispatches and draws recorded earlier still see the old contents.
    EnsureOutsideRenderPass();
    AsGraphicsBuffer(buffer)->Update(data, GetCurrentCommandBuffer(), m_UniformRing, GetFrameFenceValue(), size, offset);
}

void VulkanGfxDevice::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    if (buffer == nullptr || destination == nullptr)
        return;
    EnsureOutsideRenderPass();
    // GetData gets the means to finish the GPU's work as a callback plus context. The bytes can be
    // read by the host only after the commands that produce them have been submitted and
    // completed.
    AsGraphicsBuffer(buffer)->GetData(destination, size, offset, *GetCurrentCommandBuffer(), &FinishOnDevice, this);
}

void VulkanGfxDevice::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    if (buffer == nullptr)
        return;
    // The counter changes at this point of the recorded work, so earlier commands work with the
    // old value and later ones with the new.
    EnsureOutsideRenderPass();
    AsGraphicsBuffer(buffer)->SetCounterValue(value, *GetCurrentCommandBuffer(), m_UniformRing, GetFrameFenceValue());
}

void VulkanGfxDevice::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset)
{
    if (source == nullptr || destination == nullptr)
        return;
    EnsureOutsideRenderPass();
    // The count is copied by the GPU in recording order. The host does not learn the value here,
    // and there is no wait as there is in GetComputeBufferData.
    AsGraphicsBuffer(source)->CopyCount(*AsGraphicsBuffer(destination), offset, *GetCurrentCommandBuffer());
}

// Job devices write into buffers too: only the buffer's own memory is touched.
void* VulkanJobGfxDevice::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t)
{
    // The size argument is not read, and a null buffer gives a null pointer, which the caller has
    // to test before writing. A non-null buffer's write is closed with EndBufferWrite.
    return buffer != nullptr ? static_cast<GraphicsBuffer*>(buffer)->BeginWrite(offset) : nullptr;
}

void VulkanJobGfxDevice::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    static_cast<GraphicsBuffer*>(buffer)->EndWrite();
    // The upload is counted at the end with the bytes really written. A caller that opened 4096
    // bytes and filled 1000 adds 1000.
    GetFrameStats().CountBufferUpload(buffer->desc, bytesWritten);
}

// ---- Textures.

VKCommandBuffer* VulkanGfxDevice::PrepareTextureUpload(TextureID id, VKTexture*& texture)
{
    // The lookup comes before FindOrCreateTexture so that the choice below rests on the state
    // before this call. A record without an image, such as one made by SetTextureParams, counts as
    // having none.
    const VKTexture* existing = GetImages().FindTexture(id);
    const bool hadImage = existing != nullptr && existing->GetImage() != nullptr;
    texture = GetImages().FindOrCreateTexture(id);
    // Callers test the returned command buffer and not the texture, so a failed record has to come
    // back as a null command buffer.
    if (texture == nullptr)
        return nullptr;
    EnsureOutsideRenderPass();
    // For a texture that is drawn, uploaded again and drawn once more in one frame, the current
    // command buffer puts the write between the two draws. In the upload command buffer it would
    // run before both, and the first draw would show the new pixels. Without an image there is no
    // earlier use to protect.
    return hadImage ? GetCurrentCommandBuffer() : GetUploadCommandBuffer();
}

// The common path of the five whole-texture uploads, which differ in dimension, layer count and
// extent. The layers argument counts cube faces one by one, and a mip count below 1 is raised to
// 1.
void VulkanGfxDevice::UploadTexture(TextureID id, const GfxTextureUpload& upload, ImageDimension dimension, int32_t layers, VkExtent3D extent)
{
    VKTexture* texture = nullptr;
    VKCommandBuffer* commandBuffer = PrepareTextureUpload(id, texture);
    if (commandBuffer == nullptr)
        return;
    const SourceImageData data = UploadSource(upload, layers);
    texture->Create(*commandBuffer, static_cast<int32_t>(id), dimension, data, extent, upload.format, std::max(upload.mipCount, 1));
    // Descriptor sets built earlier may refer to the image the texture had before Create, so they
    // must not be reused for later draws.
    InvalidateDescriptorSets();
}

void VulkanGfxDevice::UploadTexture2D(TextureID texture, const GfxTextureUpload& upload)
{
    // The sizes are held to at least 1 before the conversion to unsigned. A width of -1 would
    // otherwise become 4294967295, and Vulkan does not accept an image extent of 0.
    UploadTexture(texture, upload, kImageDimension2D, 1, {uint32_t(std::max(upload.width, 1)), uint32_t(std::max(upload.height, 1)), 1});
}

void VulkanGfxDevice::UploadTextureCube(TextureID texture, const GfxTextureUpload& upload)
{
    // Cube faces are square in Vulkan, so the width serves for both sides and the upload's height
    // is not read.
    const uint32_t face = uint32_t(std::max(upload.width, 1));
    UploadTexture(texture, upload, kImageDimensionCube, 6, {face, face, 1});
}

void VulkanGfxDevice::UploadTexture3D(TextureID texture, const GfxTextureUpload& upload)
{
    // Here depth is part of the extent, while for an array it is the layer count. With width 64,
    // height 64 and depth 8, this call passes one layer of 64x64x8; UploadTexture2DArray passes
    // eight layers of 64x64x1.
    UploadTexture(texture, upload, kImageDimension3D, 1,
                  {uint32_t(std::max(upload.width, 1)), uint32_t(std::max(upload.height, 1)), uint32_t(std::max(upload.depth, 1))});
}

void VulkanGfxDevice::UploadTexture2DArray(TextureID texture, const GfxTextureUpload& upload)
{
    UploadTexture(texture, upload, kImageDimension2DArray, std::max(upload.depth, 1),
                  {uint32_t(std::max(upload.width, 1)), uint32_t(std::max(upload.height, 1)), 1});
}

void VulkanGfxDevice::UploadTextureCubeArray(TextureID texture, const GfxTextureUpload& upload)
{
    const uint32_t face = uint32_t(std::max(upload.width, 1));
    // Depth counts whole cubes, and Vulkan counts faces as layers: a depth of 4 gives 24 layers,
    // and a depth of 0 is taken as one cube with 6.
    UploadTexture(texture, upload, kImageDimensionCubeArray, 6 * std::max(upload.depth, 1), {face, face, 1});
}

void VulkanGfxDevice::UploadTextureSubData2D(TextureID id, const GfxTextureUpload& upload, const RectInt& region)
{
    // An empty region is refused before any texture record is created. Negative sizes must not
    // reach the unsigned conversion below, where they would become enormous.
    if (region.width <= 0 || region.height <= 0)
        return;
    VKTexture* texture = nullptr;
    VKCommandBuffer* commandBuffer = PrepareTextureUpload(id, texture);
    if (commandBuffer == nullptr)
        return;
    const SourceImageData data = UploadSource(upload, 1);
    texture->UpdateRegion(*commandBuffer, 0, data, region.x, region.y, {uint32_t(region.width), uint32_t(region.height), 1});
    InvalidateDescriptorSets();
}

void VulkanGfxDevice::DeleteTexture(TextureID texture)
{
    GetImages().RemoveTexture(texture);
    // Cached descriptor sets may still name the removed texture's image, so they are dropped
    // together with it.
    InvalidateDescriptorSets();
}

void VulkanGfxDevice::SetTextureParams(TextureID id, const GfxTextureParams& params)
{
    // Settings may arrive before the pixels, so a missing record is created here. It has no image
    // yet, and the first upload still goes through the upload command buffer.
    VKTexture* texture = GetImages().FindOrCreateTexture(id);
    if (texture == nullptr)
        return;
    VKSamplerDescription description;
    description.filterMode = params.filterMode;
    description.wrapU = params.wrapU;
    description.wrapV = params.wrapV;
    description.wrapW = params.wrapW;
    description.anisoLevel = params.anisoLevel;
    description.mipBias = params.mipBias;
    // The comparison setting is not part of the engine's parameters. It is read back from the
    // texture's present sampler key, since otherwise changing a filter or wrap mode would reset
    // it.
    description.comparison = UnpackSamplerKey(texture->GetSamplerKey()).comparison;
    texture->SetSamplerSettings(description);
}

intptr_t VulkanGfxDevice::GetNativeTexturePointer(TextureID id)
{
    const VKTexture* texture = GetImages().FindTexture(id);
    if (texture == nullptr || texture->GetImage() == nullptr)
        return 0;
    // This is the VkImage handle itself, still owned by the texture. It is 0 as long as the
    // texture has no image.
    return reinterpret_cast<intptr_t>(texture->GetImage()->GetImage());
}

void VulkanGfxDevice::SetTextureName(TextureID id, const char* name)
{
    if (!GraphicsCapabilitiesInstance().vkSupportsDebugNames)
        return;
    // The texture is looked up and not created: a name given to an id without a record is dropped.
    if (VKTexture* texture = GetImages().FindTexture(id))
        texture->SetDebugName(name);
}

// ---- Copies and resolves.

void VulkanGfxDevice::CopyTexture(TextureID sourceId, TextureID destinationId)
{
    VKTexture* source = GetImages().FindTexture(sourceId);
    VKTexture* destination = GetImages().FindTexture(destinationId);
    if (source == nullptr || destination == nullptr)
        return;
    // Copies and blits are not allowed inside a render pass. The pass is left before the images
    // are requested for use, so whatever that records also lands outside it.
    EnsureOutsideRenderPass();
    VKCommandBuffer& commandBuffer = *GetCurrentCommandBuffer();
    VKImage* sourceImage = source->GetImageForUse(commandBuffer);
    VKImage* destinationImage = destination->GetImageForUse(commandBuffer);
    if (sourceImage == nullptr || destinationImage == nullptr)
        return;
    CopyOrBlitImage(commandBuffer, *sourceImage, *destinationImage);
}

void VulkanGfxDevice::CopyTextureRegion(const GfxTextureCopyRegion& region)
{
    VKTexture* source = GetImages().FindTexture(region.sourceTexture);
    VKTexture* destination = GetImages().FindTexture(region.destinationTexture);
    // The sizes are unsigned, so a test against zero covers the empty region. It stands before
    // EnsureOutsideRenderPass, so a copy that does nothing does not interrupt the current pass.
    if (source == nullptr || destination == nullptr || region.width == 0 || region.height == 0)
        return;
    EnsureOutsideRenderPass();
    VKCommandBuffer& commandBuffer = *GetCurrentCommandBuffer();
    VKImage* sourceImage = source->GetImageForUse(commandBuffer);
    VKImage* destinationImage = destination->GetImageForUse(commandBuffer);
    if (sourceImage == nullptr || destinationImage == nullptr)
        return;
    // The z offsets are 0 and the depth is 1: one element at one mip level is copied per call, and
    // the element and mip choose which.
    CopyOrBlitImageRegion(commandBuffer, *sourceImage, int32_t(region.sourceElement), region.sourceMip,
                          {int32_t(region.sourceX), int32_t(region.sourceY), 0}, {region.width, region.height, 1}, *destinationImage,
                          int32_t(region.destinationElement), region.destinationMip,
                          {int32_t(region.destinationX), int32_t(region.destinationY), 0});
}

void VulkanGfxDevice::CopyTextureElement(TextureID sourceId, int sourceElement, int sourceMip, TextureID destination, int destinationElement,
                                         int destinationMip)
{
    const VKTexture* source = GetImages().FindTexture(sourceId);
    // The upper limit keeps the shifts below defined: a 32-bit value may be shifted by at most 31.
    if (source == nullptr || sourceMip < 0 || sourceMip > 31)
        return;
    const VkExtent3D extent = source->GetExtent();
    GfxTextureCopyRegion region;
    region.sourceTexture = sourceId;
    region.sourceElement = uint32_t(sourceElement);
    region.sourceMip = uint32_t(sourceMip);
    // The size is that of the source's mip level, with each side held to at least 1. For a 256x64
    // texture at mip 7, 256 >> 7 is 2 and 64 >> 7 is 0, which gives a 2x1 copy.
    region.width = std::max(extent.width >> sourceMip, 1u);
    region.height = std::max(extent.height >> sourceMip, 1u);
    region.destinationTexture = destination;
    region.destinationElement = uint32_t(destinationElement);
    region.destinationMip = uint32_t(destinationMip);
    CopyTextureRegion(region);
}

void VulkanGfxDevice::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    VKRenderSurface* source = static_cast<VKRenderSurface*>(sourceHandle);
    VKRenderSurface* destination = static_cast<VKRenderSurface*>(destinationHandle);
    // Both surfaces must be colour surfaces; depth goes through ResolveDepthIntoTexture.
    if (source == nullptr || destination == nullptr || source->colorSurface == 0 || destination->colorSurface == 0)
        return;
    EnsureOutsideRenderPass();
    VKCommandBuffer& commandBuffer = *GetCurrentCommandBuffer();
    const uint32_t index = uint32_t(GetCurrentImageIndex());
    VKImage* sourceImage = source->GetImageForUse(index, commandBuffer);
    VKImage* destinationImage = destination->GetImageForUse(index, commandBuffer);
    // Two different surfaces can yield the same image, so the images are compared and not the
    // handles. There is nothing to move in that case.
    if (sourceImage == nullptr || destinationImage == nullptr || sourceImage == destinationImage)
        return;
    // A Vulkan resolve needs a multisampled source, so a source with one sample is copied instead.
    // That branch returns before the mip generation below.
    if (sourceImage->GetSamples() < 2)
    {
        CopyImageAllMips(commandBuffer, *sourceImage, *destinationImage);
        return;
    }
    ResolveImageMip(commandBuffer, *sourceImage, *destinationImage, -1, 0);
    // The lower levels are rebuilt from the freshly resolved one, so this has to follow the
    // resolve. Both flags are needed: the surface must have mips and must want them filled
    // automatically.
    if ((destination->flags & kVKSurfaceMipMaps) != 0 && (destination->flags & kVKSurfaceAutoMips) != 0)
        GenerateMipmaps(commandBuffer, *destinationImage, -1);
}

// The source handle is not read: the depth comes from the depth attachment of the pass being
// tracked. The destination has to be a depth surface too, and a different one from the source.
void VulkanGfxDevice::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle destinationHandle)
{
    VKRenderSurface* destination = static_cast<VKRenderSurface*>(destinationHandle);
    if (destination == nullptr || destination->colorSurface != 0)
        return;
    const RenderPassSetup& setup = GetRenderPassTracker()->GetSetup();
    if (setup.depthAttachment < 0 || size_t(setup.depthAttachment) >= setup.attachments.size())
        return;
    VKRenderSurface* depth = static_cast<VKRenderSurface*>(setup.attachments[size_t(setup.depthAttachment)].surface);
    if (depth == nullptr || depth->colorSurface != 0 || depth == destination)
        return;
    EnsureOutsideRenderPass();
    VKCommandBuffer& commandBuffer = *GetCurrentCommandBuffer();
    const uint32_t index = uint32_t(GetCurrentImageIndex());
    VKImage* sourceImage = depth->GetImageForUse(index, commandBuffer);
    VKImage* destinationImage = destination->GetImageForUse(index, commandBuffer);
    if (sourceImage != nullptr && destinationImage != nullptr)
        CopyImageAllMips(commandBuffer, *sourceImage, *destinationImage);
}

namespace
{
// The rectangle (measured from the bottom) of the current target's first colour surface copied
// into the destination at (0, 0); a multisampled source is resolved through a temporary image.
void RecordGrab(VKCommandBuffer& commandBuffer, VKImageManager& images, VKRenderSurface& source, VKRenderSurface& destination,
                const RectInt& rect, uint32_t imageIndex)
{
    VKImage* sourceImage = source.GetImageForUse(imageIndex, commandBuffer);
    VKImage* destinationImage = destination.GetImageForUse(imageIndex, commandBuffer);
    if (sourceImage == nullptr || destinationImage == nullptr)
        return;
    // The rectangle is measured from the bottom: mirrored on a source stored top row first (the
    // back buffer, a render texture that may not be flipped), as it is on a flip-allowed render
    // texture's rows, which lie bottom first. The rows are copied as they are stored.
    const bool topRowFirst = source.backBuffer != 0 || (source.flags & kSurfaceFlippedLikeBackBuffer) != 0;
    // The height is unsigned in Vulkan and is widened to a signed 64-bit value, so the subtraction
    // below cannot wrap. For a height of 1080, y 100 and a rectangle 200 high, a top-first source
    // starts at row 780, a bottom-first one at row 100.
    const int64_t height = sourceImage->GetExtent().height;
    const VkOffset3D offset = {rect.x, int32_t(topRowFirst ? height - rect.y - rect.height : rect.y), 0};
    const VkExtent3D size = {uint32_t(rect.width), uint32_t(rect.height), 1};
    if (sourceImage->GetSamples() < 2)
    {
        CopyOrBlitImageRegion(commandBuffer, *sourceImage, 0, 0, offset, size, *destinationImage, 0, 0, {0, 0, 0});
        return;
    }
    // Vulkan can neither blit from a multisampled image nor change formats in a resolve, hence two
    // steps. The temporary image has the size of the rectangle alone, so the second step reads it
    // from (0, 0).
    VKImage* resolved = images.CreateCopyImage(*sourceImage, size, VK_IMAGE_TILING_OPTIMAL);
    if (resolved == nullptr)
        return;
    PrepareTemporaryImage(commandBuffer, *resolved);
    ResolveImageRegion(commandBuffer, *sourceImage, 0, 0, offset, size, *resolved, 0, 0, {0, 0, 0});
    CopyOrBlitImageRegion(commandBuffer, *resolved, 0, 0, {0, 0, 0}, size, *destinationImage, 0, 0, {0, 0, 0});
    // The GPU has not run these commands yet. The stamp keeps the image alive for them although
    // the reference is given up here.
    ReleaseStamped(resolved, commandBuffer);
}

// The grab's source, or null when nothing may be grabbed into the destination.
VKRenderSurface* GrabSource(const VKRenderPassTracker* tracker, const VKRenderSurface* destination, const RectInt& rect)
{
    // Neither the back buffer nor a depth surface can receive a grab. A null tracker is tolerated
    // as well, and the final result may still be null when the subpass has no colour surface.
    if (tracker == nullptr || destination == nullptr || destination->backBuffer != 0 || (destination->flags & kSurfaceDepthOption) != 0)
        return nullptr;
    if (rect.width <= 0 || rect.height <= 0)
        return nullptr;
    return FirstColorSurface(*tracker);
}
} // namespace

void VulkanGfxDevice::GrabIntoRenderSurface(RenderSurfaceHandle destinationHandle, const RectInt& rect)
{
    VKRenderSurface* destination = static_cast<VKRenderSurface*>(destinationHandle);
    VKRenderSurface* source = GrabSource(GetRenderPassTracker(), destination, rect);
    if (source == nullptr)
        return;
    // The main device stays outside the pass after the copy.
    EnsureOutsideRenderPass();
    RecordGrab(*GetCurrentCommandBuffer(), GetImages(), *source, *destination, rect, uint32_t(GetCurrentImageIndex()));
}

void VulkanJobGfxDevice::GrabIntoRenderSurface(RenderSurfaceHandle destinationHandle, const RectInt& rect)
{
    VKRenderSurface* destination = static_cast<VKRenderSurface*>(destinationHandle);
    VKRenderSurface* source = GrabSource(GetRenderPassTracker(), destination, rect);
    // A job device may lack a command buffer or an image manager, so both are tested before they
    // are dereferenced below.
    if (source == nullptr || GetCurrentCommandBuffer() == nullptr || GetImageManager() == nullptr)
        return;
    // A job goes back inside the pass it continues, where the rest of its draws belong.
    const CommandBufferState noted = GetRecordingState();
    EnsureJobRecordingState(CommandBufferState::OutsideRenderPass);
    RecordGrab(*GetCurrentCommandBuffer(), *GetImageManager(), *source, *destination, rect, uint32_t(GetCurrentImageIndex()));
    // The pass is entered again only if the job was inside it before. A job that was outside stays
    // outside, so the grab leaves the recording state as it found it.
    if (noted == CommandBufferState::InsideRenderPass)
        EnsureJobRecordingState(CommandBufferState::InsideRenderPass);
}

// ---- Read-back.

bool VulkanGfxDevice::ReadbackImage(GfxImageTarget& target, int left, int bottom, int width, int height, int destinationX, int destinationY)
{
    // Sizes that are not positive, or whose rectangle overflows, are refused.
    if (width <= 0 || height <= 0 || target.pixels == nullptr)
        return false;
    // The sums are formed in 64 bits, where they cannot overflow. With left 2147483647 and width 1
    // the right edge would not fit an int, so the call returns false.
    if (int64_t(left) + width > INT32_MAX || int64_t(bottom) + height > INT32_MAX)
        return false;
    VKRenderSurface* source = FirstColorSurface(*GetRenderPassTracker());
    if (source == nullptr || (source->flags & kSurfaceDepthOption) != 0)
        return false;
    EnsureOutsideRenderPass();
    VKCommandBuffer* commandBuffer = GetCurrentCommandBuffer();
    VKImage* image = source->GetImageForUse(uint32_t(GetCurrentImageIndex()), *commandBuffer);
    if (image == nullptr)
        return false;
    SetLastUse(*image->GetLastUse(), commandBuffer->GetFrameValue());

    // The rectangle held to the image; the destination moves with a clipped corner.
    const VkExtent3D extent = image->GetExtent();
    // The clipped rectangle runs from x0 up to but not including x1. For left -10 and width 100 on
    // an image 1920 wide, x0 is 0, x1 is 90 and readWidth is 90. The destination then moves right
    // by x0 - left, which is 10, so the pixels land where they would have without clipping.
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t y0 = std::max<int64_t>(bottom, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(left) + width, extent.width);
    const int64_t y1 = std::min<int64_t>(int64_t(bottom) + height, extent.height);
    if (x1 <= x0 || y1 <= y0)
        return false;
    const int32_t readWidth = int32_t(x1 - x0);
    const int32_t readHeight = int32_t(y1 - y0);
    destinationX += int32_t(x0 - left);
    destinationY += int32_t(y0 - bottom);

    VKImage* resolved = nullptr;
    if (image->GetSamples() >= 2)
    {
        // Unlike the temporary image of a grab, this one has the full extent of the source. The
        // offset worked out below therefore holds for either image, and the rest of the method
        // goes on with whichever one the image pointer names.
        resolved = GetImages().CreateCopyImage(*image, extent, VK_IMAGE_TILING_OPTIMAL);
        if (resolved == nullptr)
            return false;
        PrepareTemporaryImage(*commandBuffer, *resolved);
        ResolveImageMip(*commandBuffer, *image, *resolved, 0, 0);
        SetLastUse(*resolved->GetLastUse(), commandBuffer->GetFrameValue());
        image = resolved;
    }
    // The caller's rectangle and image count rows from the bottom. The back buffer and render
    // textures that may not be flipped are stored top row first: their rectangle is mirrored and
    // their rows turned. Flip-allowed render textures are drawn with their rows bottom first, as
    // they are sampled, and come over row for row.
    const bool topRowFirst = source->backBuffer != 0 || (source->flags & kSurfaceFlippedLikeBackBuffer) != 0;
    const VkFormat format = image->GetViewFormat();
    // The clipped sizes are used, not the caller's. With a height of 1080, y0 100 and readHeight
    // 200, a top-first image is read from row 780 to row 979, which are rows 100 to 299 counted
    // from the bottom.
    const VkOffset3D offset = {int32_t(x0), int32_t(topRowFirst ? int64_t(extent.height) - y0 - readHeight : y0), 0};
    const VkExtent3D size = {uint32_t(readWidth), uint32_t(readHeight), 1};
    VulkanBuffer* buffer = nullptr;
    // On devices with this capability flag a region away from the origin is first copied into an
    // image of its own, so the copy to the buffer starts at (0, 0). A region already at the origin
    // takes the direct path.
    if (GraphicsCapabilitiesInstance().vkReadbackViaTemporaryImage && (offset.x != 0 || offset.y != 0))
    {
        VKImage* staging = GetImages().CreateImage(format, kImageDimension2D, 1, size, VK_IMAGE_TILING_OPTIMAL,
                                                   VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, 1);
        if (staging == nullptr)
        {
            // This early return has to give back the resolve image as well; it is null, and
            // ignored, for a single-sampled source.
            ReleaseStamped(resolved, *commandBuffer);
            return false;
        }
        PrepareTemporaryImage(*commandBuffer, *staging);
        CopyImageRegion(*commandBuffer, *image, 0, 0, offset, size, *staging, 0, 0, {0, 0, 0});
        // A missing buffer does not return at once, because the staging and resolve images still
        // have to be released. The test after both branches handles it.
        buffer = AcquireReadbackBuffer(GetRegionByteSize(size, format));
        if (buffer != nullptr)
            ReadbackImageRegionInto(*commandBuffer, *staging, *buffer, {0, 0, 0}, size);
        ReleaseStamped(staging, *commandBuffer);
    }
    else
    {
        buffer = AcquireReadbackBuffer(GetRegionByteSize(size, format));
        if (buffer != nullptr)
            ReadbackImageRegionInto(*commandBuffer, *image, *buffer, offset, size);
    }
    ReleaseStamped(resolved, *commandBuffer);
    if (buffer == nullptr)
        return false;

    // Up to here the copy is only recorded. It has to be submitted and finished before the mapping
    // is read, or the host would see the buffer's earlier bytes.
    SubmitAndWaitIdle();
    const DeviceMemoryAllocation& memory = buffer->GetAllocation();
    // Memory that is not host coherent needs an invalidate before the host sees what the GPU
    // wrote. The flags of the actual allocation decide, not those asked for in
    // AcquireReadbackBuffer.
    if ((memory.propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) == 0 && memory.mapped != nullptr)
    {
        VkMappedMemoryRange range = {};
        range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
        range.memory = memory.memory;
        range.offset = memory.offset;
        range.size = VK_WHOLE_SIZE;
        g_Vulkan.vkInvalidateMappedMemoryRanges(GetContext().device, 1, &range);
    }
    const TextureFormat textureFormat = ReadbackTextureFormat(format);
    // The size is compared with "at least" because a kept buffer may be larger than this read. The
    // product is formed in 64 bits; 1920x1080 at 4 bytes per pixel needs 8294400 bytes. When a
    // test fails, the cleanup below still runs and the method returns false.
    const bool readable = textureFormat != TextureFormat(0) && buffer->GetMapped() != nullptr &&
                          buffer->GetSize() >= uint64_t(readWidth) * uint64_t(readHeight) * uint64_t(GetBytesPerPixel(textureFormat));
    if (readable)
    {
        // A flipped blit turns the rows of a top-first surface and copies them in one pass,
        // leaving the mapped memory unwritten.
        ImageBuffer read;
        // Both images are views, so no pixels are allocated. The rows in the buffer lie without
        // padding, so the pitch is the read width times the pixel size, while the caller's image
        // keeps its own rowBytes.
        read.InitView(readWidth, readHeight, readWidth * GetBytesPerPixel(textureFormat), textureFormat, buffer->GetMapped());
        ImageBuffer destination;
        destination.InitView(target.width, target.height, target.rowBytes, TextureFormat(target.format), target.pixels);
        if (topRowFirst)
            ImageBuffer::BlitFlippedAtOffset(read, destination, destinationX, destinationY);
        else
            ImageBuffer::BlitAtOffset(read, destination, destinationX, destinationY);
    }
    SetLastUse(*buffer->GetLastUse(), GetFrameFenceValue());
    // The kept buffer stays with the device for the next read; a buffer made for this read alone
    // is given up here.
    if (!IsKeptReadbackBuffer(buffer))
        buffer->Release();
    return readable;
}

// The result has one of two owners: the kept buffer belongs to the device, any other to the
// caller, who releases it. The next call may return the same kept buffer, so its contents have to
// be read before then.
VulkanBuffer* VulkanGfxDevice::AcquireReadbackBuffer(uint64_t bytes)
{
    if (m_ReadbackBuffer != nullptr && m_ReadbackBuffer->GetSize() >= bytes)
        return m_ReadbackBuffer;
    VulkanBuffer* buffer = GetBufferManager()->CreateBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                                            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    // A buffer above the limit serves one read and leaves the kept one in place, so a single large
    // capture does not hold on to its memory. Within the limit the kept buffer only grows.
    if (buffer == nullptr || bytes > kKeptReadbackBytes)
        return buffer;
    // The smaller kept buffer is idle (its read-back waited for the GPU): it goes through the
    // deferred release like any buffer.
    if (m_ReadbackBuffer != nullptr)
        m_ReadbackBuffer->Release();
    m_ReadbackBuffer = buffer;
    return buffer;
}

bool VulkanGfxDevice::CaptureScreenshot(const RectInt& rect, uint8_t* rgba32)
{
    // The row size is an int, so four bytes per pixel must fit: the widest accepted rectangle is
    // 536870911 pixels.
    if (rgba32 == nullptr || rect.width <= 0 || rect.height <= 0 || int64_t(rect.width) * 4 > INT32_MAX)
        return false;
    GfxImageTarget target;
    target.pixels = rgba32;
    target.width = rect.width;
    target.height = rect.height;
    target.rowBytes = rect.width * 4;
    target.format = kTexFormatRGBA32;
    // The caller's memory must hold width * height * 4 bytes and receives the bottom row first.
    // Parts of the rectangle outside the source are left unwritten, and the call still returns
    // true if the rest could be read.
    return ReadbackImage(target, rect.x, rect.y, rect.width, rect.height, 0, 0);
}
} // namespace morix
