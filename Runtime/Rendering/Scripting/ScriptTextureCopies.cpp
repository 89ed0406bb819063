/*
 * Copies and converts textures for scripts. A copy checks its arguments, logs the first fault and
 * returns false; otherwise it copies the readable texels in main memory, when both textures hold
 * them, and then has the graphics device do the same copy. Slices and rectangles address an
 * element (a cube face, array layer or volume slice) and one of its mips. Conversions draw the
 * source into a pooled render texture whose format follows the destination's, copy that to the
 * destination on the device and give the temporary back; they leave the destination's readable
 * texels alone.
 */
#include "Runtime/Rendering/Scripting/ScriptTextureCopies.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/CubemapArray.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureDesc.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"
#include "Runtime/GraphicsAssets/Textures/TextureElementData.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/Rendering/Camera/Blit.h"

namespace morix
{
namespace
{
// Casts down after a runtime type check and gives null for a null texture or another type, so the
// result serves as both test and pointer. Types derived from T pass too, which is how cube maps go
// through the Texture2D branches.
template<class T>
T* As(Texture* texture)
{
    return texture != nullptr && texture->IsDerivedFrom(T::GetStaticTypeRecord()) ? static_cast<T*>(texture) : nullptr;
}
// The form for a texture known to exist: no null case, and the result stays const.
template<class T>
const T* As(const Texture& texture)
{
    return texture.IsDerivedFrom(T::GetStaticTypeRecord()) ? static_cast<const T*>(&texture) : nullptr;
}

// The readable texels of one element from where they start to the end of their block, with
// the extents of mip 0 and the format.
struct ElementBytes
{
    uint8_t* data = nullptr;
    uint64_t available = 0;
    int32_t width = 0;
    int32_t height = 0;
    TextureFormat format = kTexFormatNone;
};

// Leaves the output untouched and answers false when the element has no readable texels. The
// extents are those of the stored data, whereas the callers' size checks use the GL extents, so
// byte offsets follow the stored layout.
bool GetElementBytes(Texture& texture, int32_t element, ElementBytes& out)
{
    const TextureElementSpan span = GetTextureElementSpan(&texture, element);
    if (span.data == nullptr)
        return false;
    out.data = span.data;
    out.available = span.available;
    out.width = texture.GetDataWidth();
    out.height = texture.GetDataHeight();
    out.format = static_cast<TextureFormat>(span.format);
    return true;
}

// Halves a side once per mip and stops at 1: 100 at mip 3 gives 12, and 4 at mip 5 gives 0, raised
// to 1. The mip must be checked beforehand, since a shift by a negative count is undefined.
int32_t MipSide(int32_t side, int32_t mip) { return std::max(1, side >> mip); }

// The byte range of one mip of an element: its offset in the element and its size.
struct MipBytes
{
    uint64_t offset = 0;
    uint64_t size = 0;
};
// The offset is the size of all mips before this one, so mip 0 starts at 0. For an uncompressed
// 8x8 image with 4 bytes a texel, mip 2 starts at 256 + 64 = 320 and takes 2 * 2 * 4 = 16 bytes.
MipBytes MipRange(const ElementBytes& bytes, int32_t mip)
{
    return MipBytes{CalculateImageSizeWithMips(bytes.width, bytes.height, bytes.format, mip),
                    CalculateMipLevelSize(bytes.width, bytes.height, bytes.format, mip)};
}
// Compares the size with what is left after the offset rather than adding the two, so no sum can
// overflow, and testing the offset first keeps the unsigned subtraction from wrapping. With 340
// bytes available, offset 320 and size 16 fit because 16 <= 20; offset 400 fails at once.
bool Fits(const ElementBytes& bytes, const MipBytes& range) { return range.offset <= bytes.available && range.size <= bytes.available - range.offset; }

// The argument checks shared by the slice and rectangle copies and by the conversions. Null comes
// first because every later test reads both textures. The printed mips serve only the last
// message. With compareMips false, one element on both sides is refused whatever the mips, which
// suits callers that handle an element as a whole.
bool CheckElements(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination, int32_t destinationElement,
                   int32_t destinationMip, int32_t printedSourceMip, int32_t printedDestinationMip, bool compareMips)
{
    if (source == nullptr)
    {
        MORIX_LOG_ERROR("Graphics.CopyTexture called with null source texture");
        return false;
    }
    if (destination == nullptr)
    {
        MORIX_LOG_ERROR("Graphics.CopyTexture called with null destination texture");
        return false;
    }
    if (sourceMip < 0 || sourceMip >= source->GetMipmapCount())
    {
        MORIX_LOG_ERROR_OBJECT(source->GetInstanceID(), "Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)",
                               sourceMip, source->GetMipmapCount());
        return false;
    }
    if (destinationMip < 0 || destinationMip >= destination->GetMipmapCount())
    {
        MORIX_LOG_ERROR_OBJECT(destination->GetInstanceID(),
                               "Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)", destinationMip,
                               destination->GetMipmapCount());
        return false;
    }
    // Valid elements are 0 to count - 1, so an index equal to the count is refused.
    const int32_t sourceCount = GetTextureElementCount(*source);
    if (sourceElement < 0 || sourceElement >= sourceCount)
    {
        MORIX_LOG_ERROR_OBJECT(source->GetInstanceID(),
                               "Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)", sourceElement,
                               sourceCount);
        return false;
    }
    const int32_t destinationCount = GetTextureElementCount(*destination);
    if (destinationElement < 0 || destinationElement >= destinationCount)
    {
        MORIX_LOG_ERROR_OBJECT(destination->GetInstanceID(),
                               "Graphics.CopyTexture called with invalid destination element index (got %i, have %i elements/layers)",
                               destinationElement, destinationCount);
        return false;
    }
    // Identity goes by device texture ID, not by pointer. With compareMips set, mip 0 and mip 1 of
    // the same element are two different places and pass.
    if (source->GetTextureID() == destination->GetTextureID() && sourceElement == destinationElement &&
        (!compareMips || sourceMip == destinationMip))
    {
        MORIX_LOG_ERROR_OBJECT(source->GetInstanceID(),
                               "Graphics.CopyTexture called with identical source and destination element (srcElement %i, srcMip %i, dstElement "
                               "%i, dstMip %i).",
                               sourceElement, printedSourceMip, destinationElement, printedDestinationMip);
        return false;
    }
    return true;
}

// Steps 2 to 4 of a slice copy: sizes, the readable half, the device half.
bool CopyCheckedSlice(Texture& source, int32_t sourceElement, int32_t sourceMip, Texture& destination, int32_t destinationElement,
                      int32_t destinationMip)
{
    // The sides are compared at the chosen mips, so the mip numbers may differ: mip 1 of a 256x128
    // texture and mip 0 of a 128x64 one are both 128x64.
    const int32_t sw = MipSide(source.GetGLWidth(), sourceMip), sh = MipSide(source.GetGLHeight(), sourceMip);
    const int32_t dw = MipSide(destination.GetGLWidth(), destinationMip), dh = MipSide(destination.GetGLHeight(), destinationMip);
    if (sw != dw || sh != dh)
    {
        MORIX_LOG_ERROR_OBJECT(source.GetInstanceID(), "Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", sw, sh, dw, dh);
        return false;
    }
    ElementBytes from;
    ElementBytes to;
    // Both elements must be readable for the memory half. If only one is, that is no error: the
    // block is skipped and the device copy still runs.
    if (GetElementBytes(source, sourceElement, from) && GetElementBytes(destination, destinationElement, to))
    {
        const MipBytes fromRange = MipRange(from, sourceMip);
        const MipBytes toRange = MipRange(to, destinationMip);
        // Equal sides don't mean equal bytes, as the formats may differ: at 64x64, 4 bytes a texel
        // make 16384 bytes and 2 make 8192, which is refused. Both ranges must also lie inside
        // their blocks, because the copy below does no checking of its own.
        if (fromRange.size != toRange.size || !Fits(from, fromRange) || !Fits(to, toRange))
        {
            // A range that runs past its block is reported as the bytes available there, one that
            // fits as its mip size.
            MORIX_LOG_ERROR_OBJECT(source.GetInstanceID(),
                                   "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are incompatible? (srcsize=%i "
                                   "dstsize=%i)",
                                   int32_t(Fits(from, fromRange) ? fromRange.size : from.available),
                                   int32_t(Fits(to, toRange) ? toRange.size : to.available));
            return false;
        }
        // Source and destination may be elements of one texture and so share a block; memmove puts
        // up with overlap.
        std::memmove(to.data + toRange.offset, from.data + fromRange.offset, fromRange.size);
    }
    // Reached only when the memory half succeeded or did not apply, so a size mismatch found above
    // keeps this slice off the device. Without a device the result is still true.
    if (GfxDevice* device = CurrentGfxDevice())
        device->CopyTextureElement(source.GetTextureID(), sourceElement, sourceMip, destination.GetTextureID(), destinationElement,
                                   destinationMip);
    return true;
}

// The whole readable block of a texture and its byte size.
struct WholeBlock
{
    uint8_t* data = nullptr;
    uint64_t size = 0;
};

// Both textures' whole readable blocks, when both are of one kind that keeps them (2D textures
// and cube maps, made private first; 2D arrays; volumes) and both hold one.
bool GetWholeBlocks(Texture& source, Texture& destination, WholeBlock& from, WholeBlock& to)
{
    Texture2D* source2D = As<Texture2D>(&source);
    Texture2D* destination2D = As<Texture2D>(&destination);
    // Once both are of this kind the branch decides alone, and the array and volume tests below
    // are not tried.
    if (source2D != nullptr && destination2D != nullptr)
    {
        // The image data is tested before it is made private, and pointers and sizes are read only
        // after both calls, so they describe the private blocks. A false answer is no error for
        // CopyTexture: it leaves the memory half out and goes on to the device.
        if (source2D->GetImageData() == nullptr || destination2D->GetImageData() == nullptr || !source2D->UnshareData() ||
            !destination2D->UnshareData())
            return false;
        from = WholeBlock{source2D->GetImageData()->GetData(), source2D->GetImageData()->GetDataSize()};
        to = WholeBlock{destination2D->GetImageData()->GetData(), destination2D->GetImageData()->GetDataSize()};
        return from.data != nullptr && to.data != nullptr;
    }
    const bool arrays = As<Texture2DArray>(&source) != nullptr && As<Texture2DArray>(&destination) != nullptr;
    const bool volumes = As<Texture3D>(&source) != nullptr && As<Texture3D>(&destination) != nullptr;
    // A pair of unlike kinds, or of render textures, has no whole block to offer and is copied on
    // the device alone.
    if (!arrays && !volumes)
        return false;
    // Past the test above both textures are arrays or both are volumes, which is what makes these
    // unchecked casts to their common base valid.
    auto& sourceBlock = static_cast<TexelBlockTexture&>(source);
    auto& destinationBlock = static_cast<TexelBlockTexture&>(destination);
    from = WholeBlock{sourceBlock.GetWritableImageData(), sourceBlock.GetImageDataSize()};
    to = WholeBlock{destinationBlock.GetWritableImageData(), destinationBlock.GetImageDataSize()};
    return from.data != nullptr && to.data != nullptr;
}
} // namespace

// Gives the limit for the element indices that CheckElements accepts. A cube array render texture
// with volume depth 3 has 6 * 3 = 18 elements, 0 to 17; a volume depth of 0 still counts as one
// layer. A type not handled here counts as a single element.
int32_t GetTextureElementCount(const Texture& texture)
{
    if (const RenderTexture* target = As<RenderTexture>(texture))
    {
        switch (target->GetDimension())
        {
            case kTexDimCube: return 6;
            case kTexDim3D:
            case kTexDim2DArray: return std::max(1, target->GetVolumeDepth());
            case kTexDimCubeArray: return 6 * std::max(1, target->GetVolumeDepth());
            default: return 1;
        }
    }
    if (const Texture2D* texture2D = As<Texture2D>(texture))
        return texture2D->GetImageCount();
    if (const CubemapArray* cubes = As<CubemapArray>(texture))
        return cubes->GetImageCount();
    if (texture.IsDerivedFrom(Texture2DArray::GetStaticTypeRecord()) || texture.IsDerivedFrom(Texture3D::GetStaticTypeRecord()))
        return texture.GetDataDepth();
    return 1;
}

// Copies all elements and mips in one go, so dimension, sides, element count and mip count have to
// match before anything is written. Formats are never compared as such: only the byte sizes of the
// readable blocks can show a difference, and only when both blocks exist.
bool CopyTexture(Texture* source, Texture* destination)
{
    if (source == nullptr)
    {
        MORIX_LOG_ERROR("Graphics.CopyTexture called with null source texture");
        return false;
    }
    if (destination == nullptr)
    {
        MORIX_LOG_ERROR("Graphics.CopyTexture called with null destination texture");
        return false;
    }
    // Taken once the source is known not to be null; the messages from here on are tied to the
    // source object.
    const InstanceID context = source->GetInstanceID();
    if (source->GetDimension() != destination->GetDimension())
    {
        MORIX_LOG_ERROR_OBJECT(context, "Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)", int(source->GetDimension()),
                               int(destination->GetDimension()));
        return false;
    }
    const int32_t sourceCount = GetTextureElementCount(*source);
    const int32_t destinationCount = GetTextureElementCount(*destination);
    if (source->GetGLWidth() != destination->GetGLWidth() || source->GetGLHeight() != destination->GetGLHeight() ||
        sourceCount != destinationCount)
    {
        MORIX_LOG_ERROR_OBJECT(context, "Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)",
                               source->GetGLWidth(), source->GetGLHeight(), sourceCount, destination->GetGLWidth(), destination->GetGLHeight(),
                               destinationCount);
        return false;
    }
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        MORIX_LOG_ERROR_OBJECT(context, "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", source->GetMipmapCount(),
                               destination->GetMipmapCount());
        return false;
    }
    if (source->GetTextureID() == destination->GetTextureID())
    {
        MORIX_LOG_ERROR_OBJECT(context, "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.");
        return false;
    }
    WholeBlock from;
    WholeBlock to;
    if (GetWholeBlocks(*source, *destination, from, to))
    {
        // Equal shapes with 4 and 2 bytes a texel differ in size and stop here, before the device
        // copy. Two formats of the same size pass.
        if (from.size != to.size)
        {
            MORIX_LOG_ERROR_OBJECT(context,
                                   "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? "
                                   "(srcsize=%i dstsize=%i)",
                                   int32_t(from.size), int32_t(to.size));
            return false;
        }
        std::memcpy(to.data, from.data, from.size);
    }
    if (GfxDevice* device = CurrentGfxDevice())
        device->CopyTexture(source->GetTextureID(), destination->GetTextureID());
    return true;
}

// Copies one mip of one element to one mip of another. Mips are compared here, so one element may
// be named on both sides as long as the mips differ; the sides at those mips must still agree.
bool CopyTextureSlice(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination, int32_t destinationElement,
                      int32_t destinationMip)
{
    if (!CheckElements(source, sourceElement, sourceMip, destination, destinationElement, destinationMip, sourceMip, destinationMip, true))
        return false;
    return CopyCheckedSlice(*source, sourceElement, sourceMip, *destination, destinationElement, destinationMip);
}

// Mip n goes to mip n, so naming one element on both sides would copy each mip onto itself; that
// is why the mips are left out of the identity check. Mip 0 stands in for the range checks, and
// the mip counts are compared afterwards.
bool CopyTextureSliceAllMips(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if (!CheckElements(source, sourceElement, 0, destination, destinationElement, 0, 0, 0, false))
        return false;
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        MORIX_LOG_ERROR_OBJECT(source->GetInstanceID(), "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                               source->GetMipmapCount(), destination->GetMipmapCount());
        return false;
    }
    // Stops at the first mip that fails. The mips before it stay copied, so a false result can
    // leave the destination partly written.
    for (int32_t mip = 0; mip < source->GetMipmapCount(); ++mip)
        if (!CopyCheckedSlice(*source, sourceElement, mip, *destination, destinationElement, mip))
            return false;
    return true;
}

// One width and height serve both sides, so the rectangle is moved and never scaled. A width or
// height of 0 passes the checks.
bool CopyTextureRect(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t width,
                     int32_t height, Texture* destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
                     int32_t destinationY)
{
    if (!CheckElements(source, sourceElement, sourceMip, destination, destinationElement, destinationMip, sourceMip, destinationMip, true))
        return false;
    const InstanceID context = source->GetInstanceID();
    // Has to come before the bounds tests, which only look at the upper edge: a negative width
    // would make the far corner smaller and slip through. The unsigned casts for the device region
    // rely on it as well.
    if (sourceX < 0 || sourceY < 0 || width < 0 || height < 0 || destinationX < 0 || destinationY < 0)
    {
        MORIX_LOG_ERROR_OBJECT(context,
                               "Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, srcWidth %i, srcHeight %i, "
                               "dstX %i, dstY %i)",
                               sourceX, sourceY, width, height, destinationX, destinationY);
        return false;
    }
    // In 64 bits: a corner far out must not wrap back inside.
    const int64_t sw = MipSide(source->GetGLWidth(), sourceMip), sh = MipSide(source->GetGLHeight(), sourceMip);
    // The far corner may touch the edge but not cross it: on a side of 64, x 60 with width 4 ends
    // at 64 and fits, while width 5 ends at 65 and is refused.
    if (sourceX > sw || sourceY > sh || int64_t(sourceX) + width > sw || int64_t(sourceY) + height > sh)
    {
        MORIX_LOG_ERROR_OBJECT(context,
                               "Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, srcWidth %i, srcHeight "
                               "%i, srcMip %i)",
                               sourceX, sourceY, width, height, sourceMip);
        return false;
    }
    // The same test against the destination's own mip, whose sides may differ from the source's
    // because only the rectangle has to fit.
    const int64_t dw = MipSide(destination->GetGLWidth(), destinationMip), dh = MipSide(destination->GetGLHeight(), destinationMip);
    if (destinationX > dw || destinationY > dh || int64_t(destinationX) + width > dw || int64_t(destinationY) + height > dh)
    {
        MORIX_LOG_ERROR_OBJECT(context,
                               "Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY %i, srcWidth %i, "
                               "srcHeight %i, dstMip %i)",
                               destinationX, destinationY, width, height, destinationMip);
        return false;
    }

    ElementBytes from;
    ElementBytes to;
    if (GetElementBytes(*source, sourceElement, from) && GetElementBytes(*destination, destinationElement, to))
    {
        // A compressed format on either side skips only the memory half, with a warning. The
        // device copy below still runs, so the destination's readable texels keep their old
        // content while its device texture changes.
        if (IsCompressedTextureFormat(from.format))
            MORIX_LOG_WARNING_OBJECT(context,
                                     "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (source "
                                     "texture format %i)",
                                     int(from.format));
        else if (IsCompressedTextureFormat(to.format))
            MORIX_LOG_WARNING_OBJECT(destination->GetInstanceID(),
                                     "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (destination "
                                     "texture format %i)",
                                     int(to.format));
        else
        {
            const MipBytes fromRange = MipRange(from, sourceMip);
            const MipBytes toRange = MipRange(to, destinationMip);
            // Unlike a slice copy, the two mip sizes may differ, as only a rectangle moves. Each
            // mip must still lie fully inside its own block, because the views below are laid over
            // all of it.
            if (!Fits(from, fromRange) || !Fits(to, toRange))
            {
                MORIX_LOG_ERROR_OBJECT(context,
                                       "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are incompatible? "
                                       "(srcsize=%i dstsize=%i)",
                                       int32_t(from.available), int32_t(to.available));
                return false;
            }
            // Sides come from the stored extents, not the GL ones used for the bounds tests, so
            // the row sizes computed from them match the layout in memory.
            const int32_t fw = MipSide(from.width, sourceMip), fh = MipSide(from.height, sourceMip);
            const int32_t tw = MipSide(to.width, destinationMip), th = MipSide(to.height, destinationMip);
            ImageBuffer fromView;
            ImageBuffer toView;
            // The view starts at the mip's offset and takes its row size from its own format, so
            // the two sides may differ in both width and format.
            fromView.InitView(fw, fh, GetRowBytes(fw, from.format), from.format, from.data + fromRange.offset);
            toView.InitView(tw, th, GetRowBytes(tw, to.format), to.format, to.data + toRange.offset);
            // Clipping both views to the same width and height leaves the blit nothing to scale,
            // and it writes straight into the destination's texels.
            ImageBuffer::Blit(ImageBuffer::ClipView(fromView, sourceX, sourceY, width, height),
                              ImageBuffer::ClipView(toView, destinationX, destinationY, width, height), kBlitModeCopy);
        }
    }

    GfxDevice* device = CurrentGfxDevice();
    const RenderTexture* depthSource = As<RenderTexture>(source);
    // A depth render texture goes to the device only as a whole mip, through the element copy
    // instead of a region.
    if (depthSource != nullptr && depthSource->IsDepthFormat())
    {
        // The source offsets need no test: the region is known to fit, so with a width of 512 on a
        // side of 512, x + 512 <= 512 leaves only x = 0.
        if (width != sw || height != sh || destinationX != 0 || destinationY != 0)
        {
            MORIX_LOG_ERROR_OBJECT(context, "Graphics.CopyTexture called with depth resource with region not fitting whole subresource");
            return false;
        }
        if (device != nullptr)
            device->CopyTextureElement(source->GetTextureID(), sourceElement, sourceMip, destination->GetTextureID(), destinationElement,
                                       destinationMip);
        return true;
    }
    if (device != nullptr)
    {
        // The casts to unsigned can't wrap, since CheckElements refused negative elements and mips
        // and the region checks refused negative coordinates and sizes.
        GfxTextureCopyRegion region;
        region.sourceTexture = source->GetTextureID();
        region.sourceElement = uint32_t(sourceElement);
        region.sourceMip = uint32_t(sourceMip);
        region.sourceX = uint32_t(sourceX);
        region.sourceY = uint32_t(sourceY);
        region.width = uint32_t(width);
        region.height = uint32_t(height);
        region.destinationTexture = destination->GetTextureID();
        region.destinationElement = uint32_t(destinationElement);
        region.destinationMip = uint32_t(destinationMip);
        region.destinationX = uint32_t(destinationX);
        region.destinationY = uint32_t(destinationY);
        region.sourceDimension = uint32_t(source->GetDimension());
        region.destinationDimension = uint32_t(destination->GetDimension());
        device->CopyTextureRegion(region);
    }
    return true;
}

namespace
{
// Destination texture format to the render-texture format a conversion draws into; 28 for none.
constexpr int32_t kNoConversionFormat = 28;
// Several formats share a target: 3, 4 and 5 all give 0, while 2 and 13 give 5. The value 28
// doubles as the answer for no match, so no case may return it. The caller asks only for formats 0
// to 63, so a case outside that range would never be reached.
int32_t ConversionFormatOf(int32_t textureFormat)
{
    switch (textureFormat)
    {
        case 2: return 5;
        case 3:
        case 4:
        case 5: return 0;
        case 6: return 2;
        case 7: return 4;
        case 13: return 5;
        case 15: return 15;
        case 16: return 13;
        case 17: return 2;
        case 18: return 14;
        case 19: return 12;
        case 20: return 11;
        case 62: return 25;
        case 63: return 16;
        default: return kNoConversionFormat;
    }
}

// The stored format of the kinds that keep one readable here; -1 for the rest.
int32_t DestinationFormatOf(Texture& texture)
{
    // The -1 fails the caller's range test and ends in the unsupported-format error, so a
    // conversion goes ahead only for a destination that is a Texture2D or derived from it.
    const Texture2D* texture2D = As<Texture2D>(&texture);
    return texture2D != nullptr ? int32_t(texture2D->GetTextureFormat()) : -1;
}

// Checks shared by both conversions, before their own; false logged.
bool CheckConversion(Texture* source, Texture* destination)
{
    // The capability comes before the textures because both conversions end by copying a render
    // texture into an ordinary texture; without that copy the drawing would be wasted.
    if ((GraphicsCapabilitiesInstance().copyTextureSupport & kCopyTextureSupportRenderTextureToTexture) == 0)
    {
        MORIX_LOG_ERROR("Graphics.ConvertTexture is not supported on the target device.");
        return false;
    }
    // The destination is tested first since the type test below reads it. When both are null, the
    // source is the one named.
    if (destination == nullptr)
    {
        MORIX_LOG_ERROR(source == nullptr ? "Graphics.CopyTexture called with null source texture" : "Graphics.CopyTexture called with null destination texture");
        return false;
    }
    if (destination->IsDerivedFrom(RenderTexture::GetStaticTypeRecord()))
    {
        // The source has not been tested for null yet at this point, hence the fallback to ID 0.
        MORIX_LOG_ERROR_OBJECT(source != nullptr ? source->GetInstanceID() : 0,
                               "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.");
        return false;
    }
    if (source == nullptr)
    {
        MORIX_LOG_ERROR("Graphics.CopyTexture called with null source texture");
        return false;
    }
    return true;
}

// Looks the pool up again and does nothing if there is none.
void ReleaseTemporary(RenderTexture* temporary)
{
    if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
        pool->Release(temporary);
}
} // namespace

// Returns a temporary the caller owns and must give back to the pool, or null with nothing left to
// release. The element checks run with mip 0 on both sides and mips ignored, so one element can't
// be converted onto itself.
RenderTexture* ConvertTextureToTemporary(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if (!CheckElements(source, sourceElement, 0, destination, destinationElement, 0, 0, 0, false))
        return nullptr;
    const InstanceID context = source->GetInstanceID();
    const int32_t format = DestinationFormatOf(*destination);
    // The range test also catches the -1 of a destination without a known format.
    const int32_t targetFormat = format >= 0 && format < 64 ? ConversionFormatOf(format) : kNoConversionFormat;
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // The order matters: the target must be below kRTFormatCount before it is used as an index
    // into the capability table.
    if (targetFormat == kNoConversionFormat || targetFormat >= kRTFormatCount || !caps.supportsRenderTextureFormat[targetFormat])
    {
        MORIX_LOG_ERROR_OBJECT(context,
                               "Unsupported destination format in Graphics.ConvertTexture (%i). This is likely because the device does not "
                               "support this format as a rendertarget format.",
                               format);
        return nullptr;
    }
    const bool cubeSource = As<Cubemap>(source) != nullptr;
    const bool cubeDestination = As<Cubemap>(destination) != nullptr;
    const bool cubeArrayDestination = As<CubemapArray>(destination) != nullptr;
    const bool cubeShape = cubeSource && (cubeDestination || cubeArrayDestination);
    // One flag decides both the temporary's colour space request and the device's write state
    // during the draw, so the two agree.
    const bool sRGB = GetActiveColorSpace() == 1 && destination->GetColorSpaceMode() == 1;
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    ShaderPassContext* shaderContext = GetGlobalShaderPassContext();
    GfxDevice* device = CurrentGfxDevice();
    // Everything the drawing needs is looked up before a temporary is taken, so this return has
    // nothing to give back.
    if (pool == nullptr || shaderContext == nullptr || device == nullptr)
        return nullptr;
    RenderTexture* temporary = pool->GetWithParameters(destination->GetDataWidth(), destination->GetDataHeight(), kDepthFormatNone, targetFormat,
                                                       cubeShape ? kTempRequestCube : kTempRequestNone, sRGB ? 2 : 1, 1, kRTMemorylessNone);
    if (temporary == nullptr)
        return nullptr;
    // A pooled temporary may have its surfaces already: they are let go before a setting that
    // needs new ones changes (a created render texture refuses the change).
    const bool mipsDiffer = temporary->GetUseMipMap() != destination->HasMipMap();
    // Automatic generation is switched off because the callers generate the mips themselves, once,
    // after all drawing and only when the destination has mips.
    const bool autoMips = temporary->GetDesc().HasFlag(kRTFlagGenerateMips);
    if ((mipsDiffer || autoMips) && temporary->IsCreated())
        temporary->Release();
    if (mipsDiffer)
        temporary->SetUseMipMap(destination->HasMipMap());
    if (autoMips)
        temporary->SetAutoGenerateMips(false);
    // Comes after the settings, as they can't change once the surfaces exist. It covers a
    // temporary that was never created as well as one released just above.
    if (!temporary->IsCreated())
        temporary->Create();

    // The write state belongs to the device and outlives this call, so each path out from here on
    // puts it back.
    const bool savedSRGBWrite = device->GetSRGBWrite();
    device->SetSRGBWrite(sRGB);
    bool drawn = true;
    if (!cubeSource && source->GetDimension() == kTexDim2D)
        BlitTexture(*shaderContext, source, temporary);
    else if (cubeSource && (cubeDestination || cubeArrayDestination))
    {
        // Without the conversion material nothing would be drawn: the conversion fails instead
        // of copying an undrawn temporary.
        if (Material* material = GetBlitMaterial(kBlitMaterialConvertTexture))
        {
            static const FastPropertyName s_FaceIndex("_faceIndex");
            // A cube destination gets all six faces drawn, 0 to 5, even when the caller copies
            // just one of them afterwards. Otherwise only the source face is drawn: sourceElement
            // 4 gives first = last = 4.
            const int32_t first = cubeDestination ? 0 : sourceElement;
            const int32_t last = cubeDestination ? 5 : sourceElement;
            for (int32_t face = first; face <= last; ++face)
            {
                // The face number goes to the shader property as well as to the blit, so it has to
                // be set again before each draw.
                shaderContext->properties.SetFloat(s_FaceIndex.GetId(), kShaderPropertyFlagsNone, float(face));
                BlitWithMaterialPass(*shaderContext, source, temporary, 0, *material, 0, kBlitSetMainTexture | kBlitBindDestination, face);
            }
        }
        else
            drawn = false;
    }
    else if (cubeSource)
    {
        // A cube source with a destination that is no cube has no way to be drawn. This branch
        // returns by itself, so it restores the write state and releases the temporary too.
        device->SetSRGBWrite(savedSRGBWrite);
        MORIX_LOG_ERROR_OBJECT(context, "Graphics.ConvertTexture called with unsupported source and destination texture types (src=%i dst=%i)",
                               int(source->GetDimension()), int(destination->GetDimension()));
        pool->Release(temporary);
        return nullptr;
    }
    // Restored before the outcome is tested, so the failure path below is covered as well.
    device->SetSRGBWrite(savedSRGBWrite);
    if (!drawn)
    {
        pool->Release(temporary);
        return nullptr;
    }
    return temporary;
}

// Converts the whole texture, so the dimensions must match; element 0 on both sides only feeds the
// element checks. CheckConversion goes first because the dimension test reads both textures.
bool ConvertTexture(Texture* source, Texture* destination)
{
    if (!CheckConversion(source, destination))
        return false;
    if (source->GetDimension() != destination->GetDimension())
    {
        MORIX_LOG_ERROR_OBJECT(source->GetInstanceID(), "Graphics.ConvertTexture called with mismatched texture types (src=%i dst=%i)",
                               int(source->GetDimension()), int(destination->GetDimension()));
        return false;
    }
    RenderTexture* temporary = ConvertTextureToTemporary(source, 0, destination, 0);
    if (temporary == nullptr)
        return false;
    // The mips are generated before the copy, which takes the temporary with its whole mip chain.
    if (destination->HasMipMap())
        temporary->GenerateMips();
    if (GfxDevice* device = CurrentGfxDevice())
        device->CopyTexture(temporary->GetTextureID(), destination->GetTextureID());
    // Given back only after the device copy has been issued, since the pool may hand the temporary
    // out again.
    ReleaseTemporary(temporary);
    return true;
}

// Leaves the dimensions uncompared, so a 2D texture can go into a cube face: element 0 is drawn
// into a 2D temporary, whose element 0 is copied to, say, face 3. From cube face 4 to cube face 1,
// all faces are drawn and the temporary's element 4 is copied to element 1.
bool ConvertTextureSlice(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if (!CheckConversion(source, destination))
        return false;
    RenderTexture* temporary = ConvertTextureToTemporary(source, sourceElement, destination, destinationElement);
    if (temporary == nullptr)
        return false;
    GfxDevice* device = CurrentGfxDevice();
    if (destination->HasMipMap())
    {
        temporary->GenerateMips();
        // The device has no single call here for all mips of one element, so each is copied in
        // turn, mip n to mip n. Without a device the loop ends before its first step.
        for (int32_t mip = 0; device != nullptr && mip < temporary->GetMipmapCount(); ++mip)
            device->CopyTextureElement(temporary->GetTextureID(), sourceElement, mip, destination->GetTextureID(), destinationElement, mip);
    }
    else if (device != nullptr)
        device->CopyTextureElement(temporary->GetTextureID(), sourceElement, 0, destination->GetTextureID(), destinationElement, 0);
    // Every path past the null test above reaches this release, with or without a device.
    ReleaseTemporary(temporary);
    return true;
}
} // namespace morix
