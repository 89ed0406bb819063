// The texture copies and conversions of "MorixEngine.Graphics" (Graphics.CopyTexture,
// Graphics.ConvertTexture): a null or destroyed
// texture arrives as null, and every fault is logged by the copy, which answers false; none
// throws. Main thread.

#include <cstdint>

#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/TextureBindings.h"
#include "Runtime/Rendering/Scripting/ScriptTextureCopies.h"

namespace morix
{
namespace
{
// Both textures are ordinary arguments and there is no self, so they are unwrapped with
// NativeOfManaged and a null is left for CopyTexture to report through its result.
bool Graphics_CopyTexture_Full(MonoObject* source, MonoObject* destination)
{
    return CopyTexture(NativeOfManaged<Texture>(source), NativeOfManaged<Texture>(destination));
}

// Each side has its own element index, so slice 2 of one texture can be sent to slice 0 of
// another. No mip is passed, as the mips go together.
bool Graphics_CopyTexture_Slice_AllMips(MonoObject* source, int32_t sourceElement, MonoObject* destination, int32_t destinationElement)
{
    return CopyTextureSliceAllMips(NativeOfManaged<Texture>(source), sourceElement, NativeOfManaged<Texture>(destination), destinationElement);
}

// Element and mip are given per side, so a copy may go between different mip levels, such as mip 1
// of a large texture into mip 0 of one half its size.
bool Graphics_CopyTexture_Slice(MonoObject* source, int32_t sourceElement, int32_t sourceMip, MonoObject* destination,
                                int32_t destinationElement, int32_t destinationMip)
{
    return CopyTextureSlice(NativeOfManaged<Texture>(source), sourceElement, sourceMip, NativeOfManaged<Texture>(destination),
                            destinationElement, destinationMip);
}

// One width and height serve both sides and just the origins differ, so a region cannot be scaled.
// A 64 by 32 region sent to (128, 16) covers x 128 to 191 and y 16 to 47 of the destination.
bool Graphics_CopyTexture_Region(MonoObject* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                                 int32_t width, int32_t height, MonoObject* destination, int32_t destinationElement, int32_t destinationMip,
                                 int32_t destinationX, int32_t destinationY)
{
    return CopyTextureRect(NativeOfManaged<Texture>(source), sourceElement, sourceMip, sourceX, sourceY, width, height,
                           NativeOfManaged<Texture>(destination), destinationElement, destinationMip, destinationX, destinationY);
}

bool Graphics_ConvertTexture_Full(MonoObject* source, MonoObject* destination)
{
    return ConvertTexture(NativeOfManaged<Texture>(source), NativeOfManaged<Texture>(destination));
}

// Takes an element for each side but no mip, unlike the slice copy.
bool Graphics_ConvertTexture_Slice(MonoObject* source, int32_t sourceElement, MonoObject* destination, int32_t destinationElement)
{
    return ConvertTextureSlice(NativeOfManaged<Texture>(source), sourceElement, NativeOfManaged<Texture>(destination), destinationElement);
}

// clang-format off
#define MORIX_TEXTURE_COPY_CALLS(CALL) \
    CALL("Graphics", ConvertTexture_Full, Graphics_ConvertTexture_Full) \
    CALL("Graphics", ConvertTexture_Slice, Graphics_ConvertTexture_Slice) \
    CALL("Graphics", CopyTexture_Full, Graphics_CopyTexture_Full) \
    CALL("Graphics", CopyTexture_Slice_AllMips, Graphics_CopyTexture_Slice_AllMips) \
    CALL("Graphics", CopyTexture_Slice, Graphics_CopyTexture_Slice) \
    CALL("Graphics", CopyTexture_Region, Graphics_CopyTexture_Region)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kTextureCopy, MORIX_TEXTURE_COPY_CALLS)
} // namespace

// The handlers are local to this source, so scripts reach them through these two tables. Both come
// from the single MORIX_TEXTURE_COPY_CALLS list, which keeps each name paired with its function; a
// new call needs one entry there.
void RegisterTextureCopyBindings() { RegisterInternalCallTable(kTextureCopyNames, kTextureCopyFunctions); }
} // namespace morix
