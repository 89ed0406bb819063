#include "Modules/ImageConversion/TextureEncoding.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/ImageCodecs/ImageEncoders.h"

namespace morix
{
namespace
{
constexpr const char* kEncodeKindNames[] = {"PNG", "JPG", "EXR"};

// The block formats, and the uncompressed ones an image buffer has no pixels for (the 3DS ETC
// pair is a block format the texture code does not count as one; Alpha16 has no pixel
// layout): none of them can be handed to an encoder.
bool IsUnencodableFormat(TextureFormat format) { return !IsHoldableImageFormat(format); }

TextureFormat EncodedFormatOf(const Texture2D& texture)
{
    if (const TextureImageData* image = texture.GetImageData(); image != nullptr && image->GetData() != nullptr)
        return image->GetFormat();
    const TextureFormat stored = texture.GetTextureFormat();
    return stored > 0 ? stored : kTexFormatARGB32;
}
} // namespace

bool EncodeTo(Texture2D& texture, dynamic_array<uint8_t>& output, TextureEncodeKind kind, int32_t option)
{
    const TextureFormat format = EncodedFormatOf(texture);
    if (IsUnencodableFormat(format))
    {
        MORIX_LOG_ERROR_OBJECT(texture.GetInstanceID(),
                               "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.");
        return false;
    }
    ImageBuffer image;
    if (!texture.GetWritableImage(image, 0, 0))
    {
        MORIX_LOG_ERROR_OBJECT(texture.GetInstanceID(), "Unable to retrieve image reference");
        return false;
    }
    bool encoded = false;
    switch (kind)
    {
        case kTextureEncodePNG: encoded = EncodeImageToPNG(image, output); break;
        case kTextureEncodeJPG: encoded = EncodeImageToJPG(image, output, option); break;
        case kTextureEncodeEXR:
            if (!IsHDRTextureFormat(image.GetFormat()))
            {
                MORIX_LOG_ERROR_OBJECT(texture.GetInstanceID(),
                                       "Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format.");
                return false;
            }
            encoded = EncodeImageToEXR(image, output, option);
            break;
        default: return false;
    }
    if (!encoded)
    {
        MORIX_LOG_ERROR("Failed to encode to %s", kEncodeKindNames[kind]);
        return false;
    }
    return true;
}
} // namespace morix
