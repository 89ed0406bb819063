/*
 * Locates the writable CPU bytes of one cube face or array layer. The texture's type is tested in
 * turn, and the matching branch records the stored format first and then places the pointer by
 * that type's own element stride. Because of that order, a texture without reachable pixels still
 * reports its format beside a null pointer.
 */
#include "Runtime/GraphicsAssets/Textures/TextureElementData.h"

#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"

namespace morix
{
namespace
{
// The element's start inside a block of size bytes, or null when it lies outside.
void Place(TextureElementSpan& span, uint8_t* start, uint64_t size, uint64_t offset)
{
    // Leaving the span alone keeps data null and available 0. The test also keeps the unsigned
    // subtraction below from wrapping.
    if (start == nullptr || offset >= size)
        return;
    span.data = start + offset;
    span.available = size - offset;
}
} // namespace

TextureElementSpan GetTextureElementSpan(Texture* texture, int32_t element)
{
    TextureElementSpan span;
    if (texture == nullptr)
        return span;
    // Negative elements count as element 0.
    const uint64_t index = element > 0 ? static_cast<uint64_t>(element) : 0;
    if (texture->IsDerivedFrom(Texture2D::GetStaticTypeRecord()))
    {
        Texture2D& texture2D = static_cast<Texture2D&>(*texture);
        span.format = texture2D.GetTextureFormat();
        // A failed private copy leaves the shared pixels alone: no CPU copy then.
        if (texture2D.GetImageData() == nullptr || !texture2D.UnshareData())
            return span;
        // The image data is fetched after UnshareData, because making the pixels private can put
        // them in another block.
        const TextureImageData& image = *texture2D.GetImageData();
        Place(span, image.GetData(), image.GetDataSize(), index * image.GetImageSize());
        return span;
    }
    if (texture->IsDerivedFrom(Texture2DArray::GetStaticTypeRecord()))
    {
        Texture2DArray& array = static_cast<Texture2DArray&>(*texture);
        span.format = array.GetTextureFormat();
        const int32_t layers = array.GetDataDepth();
        // The layer check guards the division. With 4 layers in 4096 bytes, element 2 starts at
        // 2048 and has 2048 bytes available.
        if (layers > 0)
            Place(span, array.GetWritableImageData(), array.GetImageDataSize(), index * (array.GetImageDataSize() / uint64_t(layers)));
        return span;
    }
    if (texture->IsDerivedFrom(Texture3D::GetStaticTypeRecord()))
    {
        Texture3D& volume = static_cast<Texture3D&>(*texture);
        span.format = volume.GetTextureFormat();
        // A single slice is the whole block, so the offset is 0 whatever element was passed.
        if (volume.GetDataDepth() == 1)
            Place(span, volume.GetWritableImageData(), volume.GetImageDataSize(), 0);
        return span;
    }
    return span;
}

void GetTextureElementData(Texture* texture, int32_t element, uint8_t*& data, int32_t& format)
{
    const TextureElementSpan span = GetTextureElementSpan(texture, element);
    data = span.data;
    format = span.format;
}
} // namespace morix
