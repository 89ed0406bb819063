// The internal calls of the other texture kinds: "MorixEngine.Cubemap", "Texture3D",
// "Texture2DArray", "CubemapArray" and "SparseTexture". Creation follows the scripts' order
// (instance id, reset, the kind's initialisation, colour space, wrapper, awake as a clone); a
// refused initialisation deletes the half-made object before "MorixException" is thrown, so
// no unusable texture is left registered. Pixel calls check readability first; the arrays
// they return are sized from mip sizes taken in 64 bits, and a count past 32 bits gives null.
// Main thread.

#include <cstdint>
#include <limits>

#include "Foundation/Math/Color.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/CubemapArray.h"
#include "Runtime/GraphicsAssets/Textures/SparseTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/TextureBindingSupport.h"
#include "Runtime/Mono/Bindings/Graphics/TextureBindings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
namespace
{
// First step of each Internal_Create below. The type record passed in is Kind's own, which is what
// makes the cast to Kind valid. The texture comes back registered and reset but with no pixel
// storage and no wrapper, so the caller must end with either FinishScriptTexture or
// RefuseScriptTexture. On null the callers just return, leaving the managed object unbound.
template<class Kind>
Kind* ProduceScriptTexture()
{
    Kind* texture = static_cast<Kind*>(
        ProduceObject(Kind::GetStaticTypeRecord(), Kind::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    if (texture != nullptr)
        texture->Reset();
    return texture;
}

// Deletes the refused texture, then throws the kind's creation message.
void RefuseScriptTexture(Texture* texture, const char* message)
{
    // The delete has to come first: with a runtime present the throw does not return, so a delete
    // placed after it would not run and the registered texture would stay behind.
    Object::Delete(texture);
    // The message goes in as an argument of "%s", so a per cent sign in it would not be read as a
    // format.
    ThrowEngineException("%s", message);
}

// Last step of a successful creation. The awake runs in here, so whatever it should find in place,
// such as the stored colour space of the array kinds, must be set before this call. A refused
// texture does not get here, so its managed object is not bound to a native one about to be
// deleted.
void FinishScriptTexture(MonoObject* managed, Texture* texture)
{
    BindManagedWrapper(managed, texture);
    texture->AwakeFromLoad(kAwakeModeClone);
}

// Shared by Cubemap and Texture3D; the other kinds pass a message of their own.
constexpr const char* kCreateFailed = "Failed to create texture because of invalid parameters.";

// The element count of a pixel array, or -1 when it does not fit a managed array's length.
int64_t PixelCount(int64_t a, int64_t b, int64_t c = 1)
{
    // The parameters are 64-bit, so the 32-bit mip sizes are widened before they are multiplied. A
    // 50000 by 50000 mip gives 2500000000 here, which is over 2147483647 and becomes -1; in 32-bit
    // arithmetic the product would already have overflowed.
    const int64_t count = a * b * c;
    return count > std::numeric_limits<int32_t>::max() ? -1 : count;
}

// Allocates the array a pixel getter returns. Null means either a count that did not fit or a
// failed allocation, and callers must test for it before they ask the texture to fill the array.
template<class Element>
MonoArray* NewPixelArray(int64_t count)
{
    // The managed class is picked by element size alone: the size of ColorRGBA selects Color and
    // anything else selects Color32. An element type other than the two colour types would
    // therefore be given the wrong class.
    constexpr ManagedClassTableEntry entry = sizeof(Element) == sizeof(ColorRGBA) ? kEngineClassColor : kEngineClassColor32;
    // The -1 of PixelCount has to be caught here, since NewEngineValueArray turns a negative count
    // into 0 and would hand the script an empty array instead of null.
    return count < 0 ? nullptr : NewEngineValueArray(entry, sizeof(Element), count);
}

// "Apply" of the kinds that keep their readable flag themselves.
template<class Kind>
void MakeNoLongerReadable(Kind& texture, bool makeNoLongerReadable)
{
    // The flag works one way: passing false leaves the texture as it is and does not make an
    // unreadable one readable again.
    if (!makeNoLongerReadable)
        return;
    // Both flags are set before the caller uploads, so the upload already sees the texture as
    // unreadable. From then on the script's pixel calls are meant to stop at the readability
    // check.
    texture.SetIsReadable(false);
    texture.SetMadeUnreadable(true);
}

// ---- Cubemap

void Cubemap_Internal_Create(MonoObject* managed, int32_t extent, int32_t format, bool mipmap, intptr_t nativeTexture)
{
    // A cubemap has square faces, so the single extent is passed as both width and height, with 6
    // as the number of face images.
    Cubemap* texture = ProduceScriptTexture<Cubemap>();
    if (texture == nullptr)
        return;
    const Texture2DCreationFlags flags = mipmap ? kTexture2DCreateMipmaps : kTexture2DCreateNone;
    // Nothing is bound yet when the initialisation fails, so the refusal has just the native
    // object to remove. The return keeps FinishScriptTexture from running on the deleted texture
    // in the case where the throw comes back.
    if (!texture->InitTexture(extent, extent, static_cast<TextureFormat>(format), flags, 6, -1, nativeTexture))
        return RefuseScriptTexture(texture, kCreateFailed);
    FinishScriptTexture(managed, texture);
}

// ScriptTextureFormat takes a Texture2D and a Cubemap is accepted as one, so this reports the
// effective format, whereas the volume and array kinds below report GetTextureFormat directly.
int32_t Cubemap_get_format(MonoObject* self) { return ScriptTextureFormat(NativeThisOrThrow<Cubemap>(self)); }
int32_t Cubemap_get_mipmapCount(MonoObject* self) { return NativeThisOrThrow<Cubemap>(self).CountMipLevels(); }

void Cubemap_INTERNAL_CALL_SetPixel(MonoObject* self, int32_t face, int32_t x, int32_t y, const ColorRGBA* color)
{
    Cubemap& texture = NativeThisOrThrow<Cubemap>(self);
    // The test matters even though the check throws: without a runtime the throw returns, and the
    // false result is then what keeps the texels untouched.
    if (CheckTextureReadableForScript(texture))
        texture.SetPixel(face, x, y, *color);
}

// The colour is returned through the pointer. When the texture is not readable nothing is written,
// so the caller's value stays as it was.
void Cubemap_INTERNAL_CALL_GetPixel(MonoObject* self, int32_t face, int32_t x, int32_t y, ColorRGBA* color)
{
    Cubemap& texture = NativeThisOrThrow<Cubemap>(self);
    if (CheckTextureReadableForScript(texture))
        *color = texture.GetPixel(face, x, y);
}

MonoArray* Cubemap_GetPixels(MonoObject* self, int32_t face, int32_t mip)
{
    Cubemap& texture = NativeThisOrThrow<Cubemap>(self);
    if (!CheckTextureReadableForScript(texture))
        return nullptr;
    // The data width gives both sides of the face. A width of 128 at mip 2 gives a side of 32 and
    // an array of 1024 colours, and the same side is then used for the block read, so array and
    // block match.
    const int32_t side = ScriptMipSize(texture.GetDataWidth(), mip);
    MonoArray* colors = NewPixelArray<ColorRGBA>(PixelCount(side, side));
    if (colors != nullptr)
        texture.GetPixels(0, 0, side, side, mip, ManagedArrayElements<ColorRGBA>(colors), face);
    return colors;
}

// Writes a whole face at one mip, from (0, 0) over side by side texels. The array's real length
// travels with its pointer because the script chooses it and it need not equal side times side. A
// null or empty array arrives as a null pointer.
void Cubemap_SetPixels(MonoObject* self, MonoArray* colors, int32_t face, int32_t mip)
{
    Cubemap& texture = NativeThisOrThrow<Cubemap>(self);
    if (!CheckTextureReadableForScript(texture))
        return;
    const int32_t side = ScriptMipSize(texture.GetDataWidth(), mip);
    texture.SetPixels(0, 0, side, side, ManagedArrayLength(colors), ManagedArrayElements<ColorRGBA>(colors), mip, face);
}

void Cubemap_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    Cubemap& texture = NativeThisOrThrow<Cubemap>(self);
    // The check has to precede MakeNoLongerReadable. In the other order, a call that asks for an
    // unreadable texture would clear the flag and then fail its own check before uploading.
    if (!CheckTextureReadableForScript(texture))
        return;
    MakeNoLongerReadable(texture, makeNoLongerReadable);
    // Both branches upload; they differ in whether the lower mips are rebuilt from the top level
    // or kept as the script wrote them.
    if (updateMipmaps)
        texture.UpdateImageData();
    else
        texture.UpdateImageDataKeepMips();
}

void Cubemap_SmoothEdges(MonoObject* self, int32_t width) { NativeThisOrThrow<Cubemap>(self).SmoothEdges(width); }

// ---- Texture3D

void Texture3D_Internal_Create(MonoObject* managed, int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap)
{
    Texture3D* texture = ProduceScriptTexture<Texture3D>();
    if (texture == nullptr)
        return;
    // Width, height and depth are separate here, and the call has no linear argument, so unlike
    // the array kinds no colour space is stored before the finish.
    if (!texture->InitTexture(width, height, depth, static_cast<TextureFormat>(format), mipmap))
        return RefuseScriptTexture(texture, kCreateFailed);
    FinishScriptTexture(managed, texture);
}

int32_t Texture3D_get_depth(MonoObject* self) { return NativeThisOrThrow<Texture3D>(self).GetDataDepth(); }
int32_t Texture3D_get_format(MonoObject* self) { return NativeThisOrThrow<Texture3D>(self).GetTextureFormat(); }

// Common body of GetPixels and GetPixels32. Element decides both the managed array's class and the
// native getter, so the two calls cannot drift apart in their checks or sizes.
template<class Element>
MonoArray* Texture3DPixels(MonoObject* self, int32_t mip)
{
    Texture3D& texture = NativeThisOrThrow<Texture3D>(self);
    if (!CheckTextureReadableForScript(texture))
        return nullptr;
    // Depth shrinks with the mip along with width and height. A 64 by 32 by 16 volume has 8 * 4 *
    // 2 = 64 texels at mip 3, and 2 * 1 * 1 = 2 at mip 5, where height and depth have reached
    // their floor of 1.
    MonoArray* colors =
        NewPixelArray<Element>(PixelCount(ScriptMipSize(texture.GetDataWidth(), mip), ScriptMipSize(texture.GetDataHeight(), mip),
                                          ScriptMipSize(texture.GetDataDepth(), mip)));
    if (colors == nullptr)
        return nullptr;
    // The same size test as in NewPixelArray, settled at compile time, so a Color array is filled
    // by GetPixels and a Color32 array by GetPixels32.
    if constexpr (sizeof(Element) == sizeof(ColorRGBA))
        texture.GetPixels(ManagedArrayElements<ColorRGBA>(colors), mip);
    else
        texture.GetPixels32(ManagedArrayElements<ColorRGBA32>(colors), mip);
    return colors;
}

MonoArray* Texture3D_GetPixels(MonoObject* self, int32_t mip) { return Texture3DPixels<ColorRGBA>(self, mip); }
MonoArray* Texture3D_GetPixels32(MonoObject* self, int32_t mip) { return Texture3DPixels<ColorRGBA32>(self, mip); }

void Texture3D_SetPixels(MonoObject* self, MonoArray* colors, int32_t mip)
{
    Texture3D& texture = NativeThisOrThrow<Texture3D>(self);
    // No mip size is worked out on this side; the texture receives the array's length and has to
    // judge it against the mip itself.
    if (CheckTextureReadableForScript(texture))
        texture.SetPixels(ManagedArrayLength(colors), ManagedArrayElements<ColorRGBA>(colors), mip);
}

void Texture3D_SetPixels32(MonoObject* self, MonoArray* colors, int32_t mip)
{
    Texture3D& texture = NativeThisOrThrow<Texture3D>(self);
    if (CheckTextureReadableForScript(texture))
        texture.SetPixels32(ManagedArrayLength(colors), ManagedArrayElements<ColorRGBA32>(colors), mip);
}

void Texture3D_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    Texture3D& texture = NativeThisOrThrow<Texture3D>(self);
    if (!CheckTextureReadableForScript(texture))
        return;
    // Done after the check and before Apply, the order the other Apply calls keep too.
    MakeNoLongerReadable(texture, makeNoLongerReadable);
    texture.Apply(updateMipmaps);
}

// ---- Texture2DArray

void Texture2DArray_Internal_Create(MonoObject* managed, int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmap,
                                    bool linear)
{
    Texture2DArray* texture = ProduceScriptTexture<Texture2DArray>();
    if (texture == nullptr)
        return;
    if (!texture->InitTexture(width, height, depth, static_cast<TextureFormat>(format), mipmap))
        return RefuseScriptTexture(texture, "Failed to create 2D array texture because of invalid parameters.");
    // Linear is stored as 0 and its opposite as 1. This belongs between a successful
    // initialisation and FinishScriptTexture, because the awake in there should find the colour
    // space already set.
    texture->SetStoredColorSpace(linear ? 0 : 1);
    FinishScriptTexture(managed, texture);
}

int32_t Texture2DArray_get_depth(MonoObject* self) { return NativeThisOrThrow<Texture2DArray>(self).GetDataDepth(); }
int32_t Texture2DArray_get_format(MonoObject* self) { return NativeThisOrThrow<Texture2DArray>(self).GetTextureFormat(); }

template<class Element>
MonoArray* Texture2DArrayPixels(MonoObject* self, int32_t element, int32_t mip)
{
    Texture2DArray& texture = NativeThisOrThrow<Texture2DArray>(self);
    if (!CheckTextureReadableForScript(texture))
        return nullptr;
    // The count covers one element of the array, so depth is left out of the product: 256 by 128
    // at mip 1 gives 128 * 64 = 8192 colours, however many elements the texture has.
    const int64_t count = PixelCount(ScriptMipSize(texture.GetDataWidth(), mip), ScriptMipSize(texture.GetDataHeight(), mip));
    MonoArray* colors = NewPixelArray<Element>(count);
    if (colors == nullptr)
        return nullptr;
    // The narrowing cast loses nothing: a count over the 32-bit limit became -1, gave a null array
    // and returned above.
    if constexpr (sizeof(Element) == sizeof(ColorRGBA))
        texture.GetPixels(static_cast<int32_t>(count), ManagedArrayElements<ColorRGBA>(colors), element, mip);
    else
        texture.GetPixels32(static_cast<int32_t>(count), ManagedArrayElements<ColorRGBA32>(colors), element, mip);
    return colors;
}

MonoArray* Texture2DArray_GetPixels(MonoObject* self, int32_t element, int32_t mip)
{
    return Texture2DArrayPixels<ColorRGBA>(self, element, mip);
}
MonoArray* Texture2DArray_GetPixels32(MonoObject* self, int32_t element, int32_t mip)
{
    return Texture2DArrayPixels<ColorRGBA32>(self, element, mip);
}

void Texture2DArray_SetPixels(MonoObject* self, MonoArray* colors, int32_t element, int32_t mip)
{
    Texture2DArray& texture = NativeThisOrThrow<Texture2DArray>(self);
    // The array's length comes before its pointer here, then element and mip; the getters above
    // keep the same order.
    if (CheckTextureReadableForScript(texture))
        texture.SetPixels(ManagedArrayLength(colors), ManagedArrayElements<ColorRGBA>(colors), element, mip);
}

void Texture2DArray_SetPixels32(MonoObject* self, MonoArray* colors, int32_t element, int32_t mip)
{
    Texture2DArray& texture = NativeThisOrThrow<Texture2DArray>(self);
    if (CheckTextureReadableForScript(texture))
        texture.SetPixels32(ManagedArrayLength(colors), ManagedArrayElements<ColorRGBA32>(colors), element, mip);
}

void Texture2DArray_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    Texture2DArray& texture = NativeThisOrThrow<Texture2DArray>(self);
    if (!CheckTextureReadableForScript(texture))
        return;
    MakeNoLongerReadable(texture, makeNoLongerReadable);
    texture.Apply(updateMipmaps);
}

// ---- CubemapArray

void CubemapArray_Internal_Create(MonoObject* managed, int32_t extent, int32_t count, int32_t format, bool mipmap, bool linear)
{
    CubemapArray* texture = ProduceScriptTexture<CubemapArray>();
    if (texture == nullptr)
        return;
    // The extent again serves as width and height. The number of cubemaps goes in as the script
    // gave it, not multiplied by the faces.
    if (!texture->InitTexture(extent, extent, count, static_cast<TextureFormat>(format), mipmap))
        return RefuseScriptTexture(texture, "Failed to create cubemap array texture because of invalid parameters.");
    texture->SetStoredColorSpace(linear ? 0 : 1);
    FinishScriptTexture(managed, texture);
}

int32_t CubemapArray_get_cubemapCount(MonoObject* self) { return NativeThisOrThrow<CubemapArray>(self).GetCubemapCount(); }
int32_t CubemapArray_get_format(MonoObject* self) { return NativeThisOrThrow<CubemapArray>(self).GetTextureFormat(); }

// Reads one face of one cubemap at one mip. Face and element stay two separate indices all the way
// to the texture, so no combined slice number is formed here and their order in the call matters.
template<class Element>
MonoArray* CubemapArrayPixels(MonoObject* self, int32_t face, int32_t element, int32_t mip)
{
    CubemapArray& texture = NativeThisOrThrow<CubemapArray>(self);
    if (!CheckTextureReadableForScript(texture))
        return nullptr;
    const int32_t side = ScriptMipSize(texture.GetDataWidth(), mip);
    // One square face: an extent of 64 at mip 1 gives 32 * 32 = 1024 colours, whatever the number
    // of cubemaps.
    const int64_t count = PixelCount(side, side);
    MonoArray* colors = NewPixelArray<Element>(count);
    if (colors == nullptr)
        return nullptr;
    if constexpr (sizeof(Element) == sizeof(ColorRGBA))
        texture.GetPixels(static_cast<int32_t>(count), ManagedArrayElements<ColorRGBA>(colors), face, element, mip);
    else
        texture.GetPixels32(static_cast<int32_t>(count), ManagedArrayElements<ColorRGBA32>(colors), face, element, mip);
    return colors;
}

MonoArray* CubemapArray_GetPixels(MonoObject* self, int32_t face, int32_t element, int32_t mip)
{
    return CubemapArrayPixels<ColorRGBA>(self, face, element, mip);
}
MonoArray* CubemapArray_GetPixels32(MonoObject* self, int32_t face, int32_t element, int32_t mip)
{
    return CubemapArrayPixels<ColorRGBA32>(self, face, element, mip);
}

void CubemapArray_SetPixels(MonoObject* self, MonoArray* colors, int32_t face, int32_t element, int32_t mip)
{
    CubemapArray& texture = NativeThisOrThrow<CubemapArray>(self);
    // Face, element and mip are all plain integers, so swapping two of them would still compile;
    // keep them in the order the getters use.
    if (CheckTextureReadableForScript(texture))
        texture.SetPixels(ManagedArrayLength(colors), ManagedArrayElements<ColorRGBA>(colors), face, element, mip);
}

void CubemapArray_SetPixels32(MonoObject* self, MonoArray* colors, int32_t face, int32_t element, int32_t mip)
{
    CubemapArray& texture = NativeThisOrThrow<CubemapArray>(self);
    if (CheckTextureReadableForScript(texture))
        texture.SetPixels32(ManagedArrayLength(colors), ManagedArrayElements<ColorRGBA32>(colors), face, element, mip);
}

void CubemapArray_Apply(MonoObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    CubemapArray& texture = NativeThisOrThrow<CubemapArray>(self);
    if (!CheckTextureReadableForScript(texture))
        return;
    // Reached just for a texture that was readable on entry, so a second Apply after one that gave
    // up readability throws at the check instead of uploading again.
    MakeNoLongerReadable(texture, makeNoLongerReadable);
    texture.Apply(updateMipmaps);
}

// ---- SparseTexture

// The awake runs before the refused texture is deleted, as for every created texture.
void SparseTexture_Internal_Create(MonoObject* managed, int32_t width, int32_t height, int32_t format, int32_t mipCount, bool linear)
{
    SparseTexture* texture = ProduceScriptTexture<SparseTexture>();
    if (texture == nullptr)
        return;
    // The colour space goes straight into Create, with the same 0 for linear and 1 otherwise, so
    // no separate SetStoredColorSpace step follows. The mips are given as a count, not as the yes
    // or no of the other kinds.
    if (!texture->Create(width, height, static_cast<TextureFormat>(format), mipCount, linear ? 0 : 1))
    {
        texture->AwakeFromLoad(kAwakeModeClone);
        return RefuseScriptTexture(texture, "Failed to create sparse texture because of invalid parameters.");
    }
    FinishScriptTexture(managed, texture);
}

int32_t SparseTexture_get_tileWidth(MonoObject* self) { return NativeThisOrThrow<SparseTexture>(self).GetTileWidth(); }
int32_t SparseTexture_get_tileHeight(MonoObject* self) { return NativeThisOrThrow<SparseTexture>(self).GetTileHeight(); }
bool SparseTexture_get_isCreated(MonoObject* self) { return NativeThisOrThrow<SparseTexture>(self).IsCreated(); }

void SparseTexture_UpdateTile(MonoObject* self, int32_t tileX, int32_t tileY, int32_t mip, MonoArray* data)
{
    // The pointer comes before the length here, the reverse of the SetPixels calls. The length
    // counts Color32 elements, not bytes.
    NativeThisOrThrow<SparseTexture>(self).UpdateTile(tileX, tileY, mip, ManagedArrayElements<ColorRGBA32>(data), ManagedArrayLength(data));
}

void SparseTexture_UpdateTileRaw(MonoObject* self, int32_t tileX, int32_t tileY, int32_t mip, MonoArray* data)
{
    // The elements are single bytes, so the array length is also the size of the data in bytes.
    NativeThisOrThrow<SparseTexture>(self).UpdateTileRaw(tileX, tileY, mip, ManagedArrayElements<uint8_t>(data), ManagedArrayLength(data));
}

// Unloading is expressed as a raw update with no data. An empty array given to UpdateTileRaw
// arrives as the same null pointer and zero length, so it has the same effect; a change to how the
// texture treats empty data changes both calls.
void SparseTexture_UnloadTile(MonoObject* self, int32_t tileX, int32_t tileY, int32_t mip)
{
    NativeThisOrThrow<SparseTexture>(self).UpdateTileRaw(tileX, tileY, mip, nullptr, 0);
}

// clang-format off
#define MORIX_TEXTURE_KIND_CALLS(CALL) \
    CALL("Cubemap", Internal_Create, Cubemap_Internal_Create) \
    CALL("Cubemap", get_format, Cubemap_get_format) \
    CALL("Cubemap", get_mipmapCount, Cubemap_get_mipmapCount) \
    CALL("Cubemap", INTERNAL_CALL_SetPixel, Cubemap_INTERNAL_CALL_SetPixel) \
    CALL("Cubemap", INTERNAL_CALL_GetPixel, Cubemap_INTERNAL_CALL_GetPixel) \
    CALL("Cubemap", GetPixels, Cubemap_GetPixels) \
    CALL("Cubemap", SetPixels, Cubemap_SetPixels) \
    CALL("Cubemap", Apply, Cubemap_Apply) \
    CALL("Cubemap", SmoothEdges, Cubemap_SmoothEdges) \
    CALL("Texture3D", Internal_Create, Texture3D_Internal_Create) \
    CALL("Texture3D", get_depth, Texture3D_get_depth) \
    CALL("Texture3D", get_format, Texture3D_get_format) \
    CALL("Texture3D", GetPixels, Texture3D_GetPixels) \
    CALL("Texture3D", GetPixels32, Texture3D_GetPixels32) \
    CALL("Texture3D", SetPixels, Texture3D_SetPixels) \
    CALL("Texture3D", SetPixels32, Texture3D_SetPixels32) \
    CALL("Texture3D", Apply, Texture3D_Apply) \
    CALL("Texture2DArray", Internal_Create, Texture2DArray_Internal_Create) \
    CALL("Texture2DArray", get_depth, Texture2DArray_get_depth) \
    CALL("Texture2DArray", get_format, Texture2DArray_get_format) \
    CALL("Texture2DArray", GetPixels, Texture2DArray_GetPixels) \
    CALL("Texture2DArray", GetPixels32, Texture2DArray_GetPixels32) \
    CALL("Texture2DArray", SetPixels, Texture2DArray_SetPixels) \
    CALL("Texture2DArray", SetPixels32, Texture2DArray_SetPixels32) \
    CALL("Texture2DArray", Apply, Texture2DArray_Apply) \
    CALL("CubemapArray", Internal_Create, CubemapArray_Internal_Create) \
    CALL("CubemapArray", get_cubemapCount, CubemapArray_get_cubemapCount) \
    CALL("CubemapArray", get_format, CubemapArray_get_format) \
    CALL("CubemapArray", GetPixels, CubemapArray_GetPixels) \
    CALL("CubemapArray", GetPixels32, CubemapArray_GetPixels32) \
    CALL("CubemapArray", SetPixels, CubemapArray_SetPixels) \
    CALL("CubemapArray", SetPixels32, CubemapArray_SetPixels32) \
    CALL("CubemapArray", Apply, CubemapArray_Apply) \
    CALL("SparseTexture", Internal_Create, SparseTexture_Internal_Create) \
    CALL("SparseTexture", get_tileWidth, SparseTexture_get_tileWidth) \
    CALL("SparseTexture", get_tileHeight, SparseTexture_get_tileHeight) \
    CALL("SparseTexture", get_isCreated, SparseTexture_get_isCreated) \
    CALL("SparseTexture", UpdateTile, SparseTexture_UpdateTile) \
    CALL("SparseTexture", UpdateTileRaw, SparseTexture_UpdateTileRaw) \
    CALL("SparseTexture", UnloadTile, SparseTexture_UnloadTile)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kTextureKind, MORIX_TEXTURE_KIND_CALLS)
} // namespace

// Covers five script classes in one table pair built from MORIX_TEXTURE_KIND_CALLS. A handler
// written above but not listed there would not be registered, and the script call of that name
// would find nothing to bind to from here.
void RegisterTextureKindBindings() { RegisterInternalCallTable(kTextureKindNames, kTextureKindFunctions); }
} // namespace morix
