// The internal calls of "MorixEngine.Texture" (sizes, sampler settings, the process-wide
// texture settings and native handles) and of "MorixEngine.Texture2D" (creation, built-in
// textures and pixel work): the part of the texture registrar that scripts' pixel edits go
// through. Each call resolves the texture, makes the managed API's
// checks, converts arrays and values and hands the work to the texture's own operations, which
// log their refusals. A null or dead texture throws "NullReferenceException" without a message;
// the pixel calls throw "MorixException" for a texture that is not readable before looking at
// any other argument.
//
// A throw unwinds without running destructors: nothing here owns memory when it throws.
// Main thread.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/TextureBindingSupport.h"
#include "Runtime/Mono/Bindings/Graphics/TextureBindings.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
namespace
{
// A script's float coordinate as an integer, truncated; values past the int range (and NaN)
// saturate instead of converting out of range.
int32_t TruncatedCoordinate(float value)
{
    // NaN has to be handled first: it compares false with both limits and would reach the cast at
    // the end, where converting it is undefined behavior.
    if (std::isnan(value))
        return 0;
    // 2147483520 is the largest float below 2 to the power of 31, so the next float up no longer
    // fits an int. This value and everything above it, infinity included, give 2147483647.
    if (value >= 2147483520.0f)
        return std::numeric_limits<int32_t>::max();
    // The lower limit is exactly representable as a float, so -2147483648 itself maps to the same
    // integer; lower values and negative infinity are held there.
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    // What is left fits the int range and is cut toward zero: 10.9 becomes 10 and -0.5 becomes 0.
    return static_cast<int32_t>(value);
}

// Whether render targets hand their rows back top first, the reverse of the bottom-up order
// images are kept in. No device does: OpenGL stores every target bottom row first, and the
// Vulkan device turns the rows of the targets it stores top row first (the back buffer and
// render textures that may not be flipped) as it reads them, and only those.
bool ReversedRenderTargetRows() { return false; }

// ---- Texture

int32_t Texture_Internal_GetWidth(MonoObject* self) { return NativeThisOrThrow<Texture>(self).GetDataWidth(); }
int32_t Texture_Internal_GetHeight(MonoObject* self) { return NativeThisOrThrow<Texture>(self).GetDataHeight(); }
// Reports the U axis as the mode of the whole texture. If the axes were set separately, for
// instance U to one mode and V to another, the V and W modes don't show here.
int32_t Texture_get_wrapMode(MonoObject* self) { return NativeThisOrThrow<Texture>(self).GetSettings().wrapU; }
int32_t Texture_get_wrapModeU(MonoObject* self) { return NativeThisOrThrow<Texture>(self).GetSettings().wrapU; }
int32_t Texture_get_wrapModeV(MonoObject* self) { return NativeThisOrThrow<Texture>(self).GetSettings().wrapV; }
int32_t Texture_get_wrapModeW(MonoObject* self) { return NativeThisOrThrow<Texture>(self).GetSettings().wrapW; }
// The counterpart of the getter above goes through the texture's common setter, while the three
// setters below address one axis.
void Texture_set_wrapMode(MonoObject* self, TextureWrapMode mode) { NativeThisOrThrow<Texture>(self).SetWrapMode(mode); }
void Texture_set_wrapModeU(MonoObject* self, TextureWrapMode mode) { NativeThisOrThrow<Texture>(self).SetWrapModeU(mode); }
void Texture_set_wrapModeV(MonoObject* self, TextureWrapMode mode) { NativeThisOrThrow<Texture>(self).SetWrapModeV(mode); }
void Texture_set_wrapModeW(MonoObject* self, TextureWrapMode mode) { NativeThisOrThrow<Texture>(self).SetWrapModeW(mode); }

// From here to the anisotropic limits, the calls go to static functions of Texture and take no
// object, so they have no null or dead texture to throw for.
int32_t Texture_get_masterTextureLimit() { return Texture::GetMasterTextureLimit(); }
void Texture_set_masterTextureLimit(int32_t limit) { Texture::SetMasterTextureLimit(limit, true); }
int32_t Texture_get_anisotropicFiltering() { return Texture::GetAnisotropicFilteringMode(); }
void Texture_set_anisotropicFiltering(int32_t mode) { Texture::SetAnisotropicFilteringMode(mode, false); }
void Texture_SetGlobalAnisotropicFilteringLimits(int32_t minimum, int32_t maximum) { Texture::SetGlobalAnisotropicFilteringLimits(minimum, maximum); }
int32_t Texture_Internal_GetDimension(MonoObject* self) { return NativeThisOrThrow<Texture>(self).GetDimension(); }
int32_t Texture_get_filterMode(MonoObject* self) { return NativeThisOrThrow<Texture>(self).GetSettings().filterMode; }
int32_t Texture_get_anisoLevel(MonoObject* self) { return NativeThisOrThrow<Texture>(self).GetSettings().aniso; }
float Texture_get_mipMapBias(MonoObject* self) { return NativeThisOrThrow<Texture>(self).GetSettings().mipBias; }
void Texture_set_filterMode(MonoObject* self, TextureFilterMode mode) { NativeThisOrThrow<Texture>(self).SetFilterMode(mode); }
void Texture_set_anisoLevel(MonoObject* self, int32_t level) { NativeThisOrThrow<Texture>(self).SetAnisoLevel(level); }
void Texture_set_mipMapBias(MonoObject* self, float bias) { NativeThisOrThrow<Texture>(self).SetMipMapBias(bias); }

void Texture_INTERNAL_get_texelSize(MonoObject* self, Vector2f* size)
{
    const Texture& texture = NativeThisOrThrow<Texture>(self);
    // The two floats are filled in by reference, directly in the caller's vector.
    texture.GetTexelSize(size->x, size->y);
}

void Texture_INTERNAL_CALL_GetNativeTexturePtr(MonoObject* self, intptr_t* pointer)
{
    *pointer = NativeThisOrThrow<Texture>(self).GetNativeTexturePtr();
}

// Keeps the low 32 bits of the same handle that Texture_INTERNAL_CALL_GetNativeTexturePtr returns
// at pointer width.
int32_t Texture_GetNativeTextureID(MonoObject* self) { return static_cast<int32_t>(NativeThisOrThrow<Texture>(self).GetNativeTexturePtr()); }

// ---- Texture2D

void Texture2D_Internal_Create(MonoObject* managed, int32_t width, int32_t height, int32_t format, bool mipmap, bool linear,
                               intptr_t nativeTexture)
{
    // The static_cast relies on the type requested here being Texture2D. The new object is
    // registered at once, so the failure path below has to delete it explicitly.
    auto* texture = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    if (texture == nullptr)
        return;
    // The object is reset before InitTexture, so that initialization starts from the reset state
    // and isn't wiped by it.
    texture->Reset();
    const Texture2DCreationFlags flags = mipmap ? kTexture2DCreateMipmaps : kTexture2DCreateNone;
    // The format is cast without a check in this function; a refusal by InitTexture, whatever its
    // cause, becomes the one exception below.
    if (!texture->InitTexture(width, height, static_cast<TextureFormat>(format), flags, 1, -1, nativeTexture))
    {
        // Has to precede the throw: the managed object isn't bound yet, so nothing else would
        // release the texture, and the throw runs no cleanup.
        Object::Delete(texture);
        ThrowEngineException("Failed to create texture because of invalid parameters.");
        return;
    }
    // The script's linear flag is stored inverted, as 0 for linear and 1 otherwise. It is set
    // before the texture wakes.
    texture->SetStoredColorSpace(linear ? 0 : 1);
    // Binding waits until initialization has succeeded, so a failed creation leaves the managed
    // object without a native texture and not with a deleted one.
    BindManagedWrapper(managed, texture);
    // Comes last, when size, format, color space and wrapper are all in place.
    texture->AwakeFromLoad(kAwakeModeClone);
}

// ScriptTextureFormat also supplies the format to Texture2D_Internal_ResizeWH and
// Texture2D_GetPixels32, so these agree with what scripts read here.
int32_t Texture2D_get_format(MonoObject* self) { return ScriptTextureFormat(NativeThisOrThrow<Texture2D>(self)); }
int32_t Texture2D_get_mipmapCount(MonoObject* self) { return NativeThisOrThrow<Texture2D>(self).CountMipLevels(); }

void Texture2D_INTERNAL_CALL_SetPixel(MonoObject* self, int32_t x, int32_t y, const ColorRGBA* color)
{
    Texture2D& texture = NativeThisOrThrow<Texture2D>(self);
    // The common gate of the pixel calls: the texture is resolved first, then its readability is
    // checked, and only then is the pixel data touched.
    if (CheckTextureReadableForScript(texture))
        texture.SetPixel(0, x, y, *color);
}

void Texture2D_INTERNAL_CALL_GetPixel(MonoObject* self, int32_t x, int32_t y, ColorRGBA* color)
{
    Texture2D& texture = NativeThisOrThrow<Texture2D>(self);
    // The caller's color is written only after the check passes; otherwise it keeps its previous
    // value.
    if (CheckTextureReadableForScript(texture))
        *color = texture.GetPixel(0, x, y);
}

void Texture2D_INTERNAL_CALL_GetPixelBilinear(MonoObject* self, float u, float v, ColorRGBA* color)
{
    Texture2D& texture = NativeThisOrThrow<Texture2D>(self);
    if (CheckTextureReadableForScript(texture))
        *color = texture.GetPixelBilinear(0, u, v);
}

// The texture checks the count against the block and the block against the mip.
void Texture2D_SetPixels(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height, MonoArray* colors, int32_t mip)
{
    Texture2D& texture = NativeThisOrThrow<Texture2D>(self);
    // The array's length travels with its element pointer, since the texture has no other way to
    // compare the count with the block.
    if (CheckTextureReadableForScript(texture))
        texture.SetPixels(x, y, width, height, ManagedArrayLength(colors), ManagedArrayElements<ColorRGBA>(colors), mip, 0);
}

// Allocates the result array first and lets the texture fill it. Null means that the size
// overflowed or the array couldn't be made, and an empty array means that the requested block had
// no area.
MonoArray* Texture2D_GetPixels(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip)
{
    Texture2D& texture = NativeThisOrThrow<Texture2D>(self);
    if (!CheckTextureReadableForScript(texture))
        return nullptr;
    int32_t count = 0;
    // The product has to fit an int, because it becomes the length of a managed array. A block of
    // 50000 by 50000 would need 2500000000 elements and returns null.
    if (width != 0 && __builtin_mul_overflow(width, height, &count))
        return nullptr;
    // A negative size gets an empty array: the texture refuses it before writing anything.
    MonoArray* colors = NewEngineValueArray(kEngineClassColor, sizeof(ColorRGBA), width < 0 || height < 0 ? 0 : count);
    // The texture writes width times height colors into the array, which is exactly its length
    // when both sizes are positive. For a zero or negative size the array is empty, so the texture
    // must not be asked to fill it.
    if (colors != nullptr && width > 0 && height > 0)
        texture.GetPixels(x, y, width, height, mip, ManagedArrayElements<ColorRGBA>(colors), 0);
    return colors;
}

// Shared by the three Pixels32 calls. With three levels, mips 0 to 2 pass, while -1 and 3 are
// logged against the texture and refused without an exception. The message must be a format string
// with a single %d, which receives the level count.
bool CheckPixels32Mip(const Texture2D& texture, int32_t mip, const char* message)
{
    const int32_t mipCount = texture.CountMipLevels();
    if (mip >= 0 && mip < mipCount)
        return true;
    MORIX_LOG_ERROR_OBJECT(texture.GetInstanceID(), message, mipCount);
    return false;
}

void Texture2D_SetAllPixels32(MonoObject* self, MonoArray* colors, int32_t mip)
{
    Texture2D& texture = NativeThisOrThrow<Texture2D>(self);
    // Evaluated left to right, so an unreadable texture throws before the mip is judged; a bad mip
    // merely logs and leaves the texture alone.
    if (!CheckTextureReadableForScript(texture) || !CheckPixels32Mip(texture, mip, "SetPixels32 failed: invalid miplevel, must be between 0 and %d"))
        return;
    // The array length is handed over along with the pointer, so no size comparison is made here,
    // in contrast to the block version below.
    texture.SetPixels32(mip, ManagedArrayElements<ColorRGBA32>(colors), ManagedArrayLength(colors));
}

void Texture2D_SetBlockOfPixels32(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height, MonoArray* colors, int32_t mip)
{
    Texture2D& texture = NativeThisOrThrow<Texture2D>(self);
    if (!CheckTextureReadableForScript(texture) || !CheckPixels32Mip(texture, mip, "SetPixels32 failed: invalid miplevel, must be between 0 and %d"))
        return;
    // Read up front because SetPixels32Block below takes no length: the comparison with the area
    // is what keeps it from reading past the array.
    const int32_t length = ManagedArrayLength(colors);
    // Taken in 64 bits and compared unsigned, so a negative size fails too.
    const uint64_t area = uint64_t(int64_t(width) * int64_t(height));
    // A 16x16 block needs 256 colors, so an array of 200 is refused. The second limit keeps the
    // area within an int. A block of 100000 by 100000 is still computed correctly, as 10000000000,
    // and then rejected.
    if (area > uint64_t(length) || area >= (uint64_t(1) << 31))
    {
        MORIX_LOG_ERROR_OBJECT(texture.GetInstanceID(), "SetPixels32 failed: array of size %d cannot contain %dx%d area", length, width, height);
        return;
    }
    // The area is known to fit the array at this point; the position of the block within the mip
    // is passed on without a check here.
    texture.SetPixels32Block(x, y, width, height, ManagedArrayElements<ColorRGBA32>(colors), mip);
}

MonoArray* Texture2D_GetPixels32(MonoObject* self, int32_t mip)
{
    Texture2D& texture = NativeThisOrThrow<Texture2D>(self);
    if (!CheckTextureReadableForScript(texture) || !CheckPixels32Mip(texture, mip, "GetPixels32 failed: invalid miplevel, must be between 0 and %d"))
        return nullptr;
    // Block formats decode whole blocks: at least the format's smallest mip.
    const int32_t minimum = GetFormatMinimumMipSize(ScriptTextureFormat(texture));
    // Each mip halves the size, but never below the format's minimum. With a minimum of 4, mip 3
    // of a 64x16 texture is 8 wide, and its height of 2 is raised to 4, which makes 32 colors. The
    // shift is valid because the mip was checked against the level count above.
    const int64_t width = std::max(texture.GetDataWidth() >> mip, minimum);
    const int64_t height = std::max(texture.GetDataHeight() >> mip, minimum);
    // Both factors are 64 bits wide, so the product can't wrap before it is compared with the int
    // limit in the next step.
    const int64_t count = width * height;
    if (count > std::numeric_limits<int32_t>::max())
        return nullptr;
    MonoArray* colors = NewEngineValueArray(kEngineClassColor32, sizeof(ColorRGBA32), count);
    // The count is passed with the pointer and equals the array's length; the limit above makes
    // the cast to int lossless.
    if (colors != nullptr && count > 0)
        texture.GetPixels32(mip, ManagedArrayElements<ColorRGBA32>(colors), static_cast<int32_t>(count));
    return colors;
}

void Texture2D_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    Texture2D& texture = NativeThisOrThrow<Texture2D>(self);
    // The readability check also covers the case where an earlier call gave up the readable copy.
    if (CheckTextureReadableForScript(texture))
        texture.Apply(updateMipmaps, makeNoLongerReadable);
}

// Changes the size alone: the current format and the mipmap flag from the creation flags are
// passed back in, so a texture created with mipmaps keeps them. A false result comes either from
// the check or from the texture's own refusal.
bool Texture2D_Internal_ResizeWH(MonoObject* self, int32_t width, int32_t height)
{
    Texture2D& texture = NativeThisOrThrow<Texture2D>(self);
    if (!CheckTextureReadableForScript(texture))
        return false;
    return texture.Resize(width, height, ScriptTextureFormat(texture), (texture.GetCreationFlags() & kTexture2DCreateMipmaps) != 0);
}

// No readability check of its own: the texture refuses an unreadable resize with its message.
bool Texture2D_Resize(MonoObject* self, int32_t width, int32_t height, int32_t format, bool hasMipMap)
{
    // Unlike the version with just a size, this takes the format and the mipmap choice from the
    // script and reads neither from the texture.
    return NativeThisOrThrow<Texture2D>(self).Resize(width, height, static_cast<TextureFormat>(format), hasMipMap);
}

void Texture2D_INTERNAL_CALL_ReadPixels(MonoObject* self, const Rectf* source, int32_t destinationX, int32_t destinationY,
                                        bool recalculateMipMaps)
{
    Texture2D& texture = NativeThisOrThrow<Texture2D>(self);
    if (!CheckTextureReadableForScript(texture))
        return;
    // The four rectangle values are truncated one by one, so x 10.9 with width 20.7 reads 20
    // pixels starting at 10. The destination arrives as integers and is passed through unchanged.
    texture.ReadPixels(0, TruncatedCoordinate(source->x), TruncatedCoordinate(source->y), TruncatedCoordinate(source->width),
                       TruncatedCoordinate(source->height), destinationX, destinationY, ReversedRenderTargetRows(), recalculateMipMaps);
}

// The common path of the array and pointer calls. It checks readability, then that there is any
// input, then lets the texture try, and looks for a reason only after a refusal.
void LoadRawTextureData(Texture2D& texture, const uint8_t* bytes, int64_t count)
{
    if (!CheckTextureReadableForScript(texture))
        return;
    // An empty input is reported in the log and not thrown, so the script continues with the
    // texture unchanged.
    if (bytes == nullptr || count <= 0)
    {
        MORIX_LOG_ERROR_OBJECT(texture.GetInstanceID(), "No texture data provided to LoadRawTextureData");
        return;
    }
    // On success nothing more is needed; the steps below run only to explain a failed load.
    if (texture.LoadRawTextureData(bytes, count))
        return;
    const TextureImageData* data = texture.GetImageData();
    // Too few bytes is the one refusal turned into an exception here: an image of 16384 bytes
    // offered 16000 throws. After any other refusal the call simply returns. The count is positive
    // by now, so the unsigned comparison is valid.
    if (data != nullptr && data->GetImageSize() > uint64_t(count))
        ThrowEngineException("LoadRawTextureData: not enough data provided (will result in overread).");
}

void Texture2D_LoadRawTextureData_ImplArray(MonoObject* self, MonoArray* data)
{
    Texture2D& texture = NativeThisOrThrow<Texture2D>(self);
    // The length comes from the managed array itself, so here the byte count always matches the
    // memory behind the pointer.
    LoadRawTextureData(texture, ManagedArrayElements<uint8_t>(data), ManagedArrayLength(data));
}

// The script vouches for size bytes at the pointer.
void Texture2D_LoadRawTextureData_ImplPointer(MonoObject* self, intptr_t data, int32_t size)
{
    Texture2D& texture = NativeThisOrThrow<Texture2D>(self);
    // The integer is used as an address as it stands. A null pointer or a size of 0 or less is
    // caught by the shared function, but the size can't be compared with the real buffer.
    LoadRawTextureData(texture, reinterpret_cast<const uint8_t*>(data), size);
}

// Returns a copy, so changes to the array don't reach the texture. It doesn't use the throwing
// readability check: an unreadable texture without data logs an error and gives an empty array.
MonoArray* Texture2D_GetRawTextureData(MonoObject* self)
{
    Texture2D& texture = NativeThisOrThrow<Texture2D>(self);
    const TextureImageData* data = texture.GetImageData();
    // The images only: the record's slack pixel past them is not texel data.
    const uint64_t size = data != nullptr ? std::min(data->GetImageSize() * uint64_t(data->GetImageCount()), data->GetDataSize()) : 0;
    const CorlibClassTable* corlib = GetCorlibClassTable();
    // The byte class is needed to create the array, and a managed array of this kind is limited
    // here to an int's worth of elements; larger data returns null and isn't cut short.
    if (corlib == nullptr || corlib->byteClass == nullptr || size > uint64_t(std::numeric_limits<int32_t>::max()))
        return nullptr;
    // A size of 0, as when the texture has no image data, still creates an array, so the script
    // gets an empty one and not null.
    MonoArray* bytes = NewManagedArray(corlib->byteClass, 1, size);
    if (bytes == nullptr)
        return nullptr;
    // With data present the bytes are copied. Without it, the error is logged only if the texture
    // isn't readable; a readable texture with no data returns its array silently.
    if (data != nullptr && data->GetData() != nullptr)
    {
        // Skips asking for the address of element 0 when the array has none.
        if (size > 0)
            std::memcpy(ManagedArrayElementAddress(bytes, 0, 1), data->GetData(), size);
    }
    else if (!texture.IsReadable())
        MORIX_LOG_ERROR_OBJECT(texture.GetInstanceID(), "Texture needs to be marked as Read/Write to be able to GetRawTextureData in player");
    return bytes;
}

// The texture checks its own readability, with its own message.
void Texture2D_INTERNAL_CALL_Compress(MonoObject* self, bool highQuality) { NativeThisOrThrow<Texture2D>(self).Compress(highQuality); }

// Both built-in getters return the wrapper of an engine texture and create no new texture.
MonoObject* Texture2D_get_whiteTexture() { return GetOrCreateManagedObject(BuiltinWhiteTexture()); }
MonoObject* Texture2D_get_blackTexture() { return GetOrCreateManagedObject(BuiltinBlackTexture()); }

// The script vouches for the native texture behind the pointer.
void Texture2D_UpdateExternalTexture(MonoObject* self, intptr_t nativeTexture)
{
    // Resolved before the device is looked up, so a null or dead texture throws even when there is
    // no device.
    Texture2D& texture = NativeThisOrThrow<Texture2D>(self);
    // Ties the native handle to the texture's existing ID, so whatever refers to that ID needs no
    // change. Without a current device the call has no effect.
    if (GfxDevice* device = CurrentGfxDevice())
        device->RegisterNativeTexture(texture.GetTextureID(), reinterpret_cast<void*>(nativeTexture));
}

// clang-format off
#define MORIX_TEXTURE_BASE_CALLS(CALL) \
    CALL("Texture", Internal_GetWidth, Texture_Internal_GetWidth) \
    CALL("Texture", Internal_GetHeight, Texture_Internal_GetHeight) \
    CALL("Texture", get_wrapMode, Texture_get_wrapMode) \
    CALL("Texture", get_wrapModeU, Texture_get_wrapModeU) \
    CALL("Texture", get_wrapModeV, Texture_get_wrapModeV) \
    CALL("Texture", get_wrapModeW, Texture_get_wrapModeW) \
    CALL("Texture", set_wrapMode, Texture_set_wrapMode) \
    CALL("Texture", set_wrapModeU, Texture_set_wrapModeU) \
    CALL("Texture", set_wrapModeV, Texture_set_wrapModeV) \
    CALL("Texture", set_wrapModeW, Texture_set_wrapModeW) \
    CALL("Texture", get_masterTextureLimit, Texture_get_masterTextureLimit) \
    CALL("Texture", set_masterTextureLimit, Texture_set_masterTextureLimit) \
    CALL("Texture", get_anisotropicFiltering, Texture_get_anisotropicFiltering) \
    CALL("Texture", set_anisotropicFiltering, Texture_set_anisotropicFiltering) \
    CALL("Texture", SetGlobalAnisotropicFilteringLimits, Texture_SetGlobalAnisotropicFilteringLimits) \
    CALL("Texture", Internal_GetDimension, Texture_Internal_GetDimension) \
    CALL("Texture", get_filterMode, Texture_get_filterMode) \
    CALL("Texture", get_anisoLevel, Texture_get_anisoLevel) \
    CALL("Texture", get_mipMapBias, Texture_get_mipMapBias) \
    CALL("Texture", set_filterMode, Texture_set_filterMode) \
    CALL("Texture", set_anisoLevel, Texture_set_anisoLevel) \
    CALL("Texture", set_mipMapBias, Texture_set_mipMapBias) \
    CALL("Texture", INTERNAL_get_texelSize, Texture_INTERNAL_get_texelSize) \
    CALL("Texture", INTERNAL_CALL_GetNativeTexturePtr, Texture_INTERNAL_CALL_GetNativeTexturePtr) \
    CALL("Texture", GetNativeTextureID, Texture_GetNativeTextureID)
// The rows name the managed method and the native function separately because they differ; a
// changed native signature has to stay in step with the managed declaration of the same row.
#define MORIX_TEXTURE2D_CALLS(CALL) \
    CALL("Texture2D", Internal_Create, Texture2D_Internal_Create) \
    CALL("Texture2D", get_format, Texture2D_get_format) \
    CALL("Texture2D", get_mipmapCount, Texture2D_get_mipmapCount) \
    CALL("Texture2D", INTERNAL_CALL_SetPixel, Texture2D_INTERNAL_CALL_SetPixel) \
    CALL("Texture2D", INTERNAL_CALL_GetPixel, Texture2D_INTERNAL_CALL_GetPixel) \
    CALL("Texture2D", INTERNAL_CALL_GetPixelBilinear, Texture2D_INTERNAL_CALL_GetPixelBilinear) \
    CALL("Texture2D", SetPixels, Texture2D_SetPixels) \
    CALL("Texture2D", GetPixels, Texture2D_GetPixels) \
    CALL("Texture2D", SetAllPixels32, Texture2D_SetAllPixels32) \
    CALL("Texture2D", SetBlockOfPixels32, Texture2D_SetBlockOfPixels32) \
    CALL("Texture2D", GetPixels32, Texture2D_GetPixels32) \
    CALL("Texture2D", Apply, Texture2D_Apply) \
    CALL("Texture2D", Internal_ResizeWH, Texture2D_Internal_ResizeWH) \
    CALL("Texture2D", Resize, Texture2D_Resize) \
    CALL("Texture2D", INTERNAL_CALL_ReadPixels, Texture2D_INTERNAL_CALL_ReadPixels) \
    CALL("Texture2D", LoadRawTextureData_ImplArray, Texture2D_LoadRawTextureData_ImplArray) \
    CALL("Texture2D", LoadRawTextureData_ImplPointer, Texture2D_LoadRawTextureData_ImplPointer) \
    CALL("Texture2D", GetRawTextureData, Texture2D_GetRawTextureData) \
    CALL("Texture2D", INTERNAL_CALL_Compress, Texture2D_INTERNAL_CALL_Compress) \
    CALL("Texture2D", get_whiteTexture, Texture2D_get_whiteTexture) \
    CALL("Texture2D", get_blackTexture, Texture2D_get_blackTexture) \
    CALL("Texture2D", UpdateExternalTexture, Texture2D_UpdateExternalTexture)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kTextureBase, MORIX_TEXTURE_BASE_CALLS)
MORIX_DEFINE_BINDING_TABLES(kTexture2D, MORIX_TEXTURE2D_CALLS)
} // namespace

// Registers the calls shared by all texture types, which accept any Texture.
void RegisterTextureBaseBindings() { RegisterInternalCallTable(kTextureBaseNames, kTextureBaseFunctions); }
// Registers the calls that resolve their object as a Texture2D, together with creation and the
// built-in textures.
void RegisterTexture2DPixelBindings() { RegisterInternalCallTable(kTexture2DNames, kTexture2DFunctions); }
} // namespace morix
