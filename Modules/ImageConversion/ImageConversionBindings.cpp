/*
 * Carries images between managed byte arrays and native textures. The three encode calls share one
 * helper, which resolves the texture, refuses an unreadable one, encodes into a temporary native
 * buffer and copies the result into a new managed array. Loading goes the other way and passes the
 * managed array's own bytes to the loader without a copy of its own. The macro's call list feeds
 * the name and function tables that the registration hands over.
 */
#include "Modules/ImageConversion/ImageConversionBindings.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Modules/ImageConversion/TextureEncoding.h"
#include "Modules/ImageConversion/TextureImageLoading.h"

namespace morix
{
namespace
{
// Encoding finishes before the managed array is made, because the array's length is the encoded
// size. A refused encode therefore returns null without allocating an array.
MonoArray* EncodeToManagedArray(MonoObject* managed, TextureEncodeKind kind, int32_t option)
{
    Texture2D& texture = RequiredNativeOf<Texture2D>(managed);
    if (!texture.IsReadable())
    {
        ThrowEngineException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the "
                             "texture readable in the Texture Import Settings.",
                             texture.GetName());
        return nullptr;
    }
    dynamic_array<uint8_t> encoded(kMemTempAlloc);
    if (!EncodeTo(texture, encoded, kind, option))
        return nullptr;
    const CorlibClassTable* corlib = GetCorlibClassTable();
    if (corlib == nullptr || corlib->byteClass == nullptr)
        return nullptr;
    MonoArray* bytes = NewManagedArray(corlib->byteClass, 1, encoded.size());
    if (bytes != nullptr && !encoded.empty())
        std::memcpy(ManagedArrayElementAddress(bytes, 0, 1), encoded.data(), encoded.size());
    return bytes;
}

// clang-format off
#define MORIX_IMAGE_CONVERSION_CALLS(CALL) \
    CALL("ImageConversion", EncodeToPNG, ImageConversion_EncodeToPNG) \
    CALL("ImageConversion", EncodeToJPG, ImageConversion_EncodeToJPG) \
    CALL("ImageConversion", EncodeToEXR, ImageConversion_EncodeToEXR) \
    CALL("ImageConversion", LoadImage, ImageConversion_LoadImage)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kImageConversion, MORIX_IMAGE_CONVERSION_CALLS)
} // namespace

MonoArray* ImageConversion_EncodeToPNG(MonoObject* texture) { return EncodeToManagedArray(texture, kTextureEncodePNG, 0); }

MonoArray* ImageConversion_EncodeToJPG(MonoObject* texture, int32_t quality)
{
    // Out-of-range values are pulled to the nearest end: 150 encodes as 100 and -5 as 0.
    return EncodeToManagedArray(texture, kTextureEncodeJPG, std::clamp(quality, 0, 100));
}

MonoArray* ImageConversion_EncodeToEXR(MonoObject* texture, int32_t flags)
{
    return EncodeToManagedArray(texture, kTextureEncodeEXR, flags);
}

bool ImageConversion_LoadImage(MonoObject* managed, MonoArray* data, uint8_t markNonReadable)
{
    Texture2D& texture = RequiredNativeOf<Texture2D>(managed);
    const int32_t length = ManagedArrayLength(data);
    // An empty array has no first element to address, so it goes on as null with size 0, which the
    // loader answers with its fallback picture.
    const uint8_t* bytes = length > 0 ? static_cast<const uint8_t*>(ManagedArrayElementAddress(data, 0, 1)) : nullptr;
    // The format is read before the load, since loading can replace it: a DXT1 texture asks for
    // compression here and ends up as DXT5.
    const ImageLoadCompression compress =
        IsDXTTextureFormat(texture.GetTextureFormat()) ? kImageLoadCompressHighQuality : kImageLoadUncompressed;
    return LoadImage(texture, bytes, length > 0 ? static_cast<size_t>(length) : 0, compress, markNonReadable != 0);
}

void RegisterImageConversionBindings() { RegisterInternalCallTable(kImageConversionNames, kImageConversionFunctions); }
} // namespace morix
