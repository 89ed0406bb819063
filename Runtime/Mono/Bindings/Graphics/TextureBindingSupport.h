#pragma once
// What the texture classes' internal calls share: the readability check scripts' pixel calls
// make before any other, the format scripts see, and the managed colour and rectangle arrays
// they hand back. Main thread, as the calls.

#include <cstddef>
#include <cstdint>

#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"

namespace morix
{
class RenderTexture;
class Texture;
class Texture2D;
struct TypeRecord;

// False (after the throw, which returns only without a runtime) when scripts may not touch
// the texels.
bool CheckTextureReadableForScript(const Texture& texture);
// The texel format as scripts see it: the pixel data's, else the stored one, else ARGB32.
TextureFormat ScriptTextureFormat(const Texture2D& texture);
// A new array of count elements of an engine value class (none for a negative count).
MonoArray* NewEngineValueArray(ManagedClassTableEntry entry, size_t elementSize, int64_t count);
// max(1, size >> mip); 1 for a negative mip or one past the bits of the size.
int32_t ScriptMipSize(int32_t size, int32_t mip);
// A render texture of the type (RenderTexture or a class derived from it) for the managed
// object a script is constructing: marked as made by a script, reset, bound to the wrapper and
// awoken as code-made objects are. Null when it cannot be made.
RenderTexture* CreateRenderTextureForScript(MonoObject* managed, const TypeRecord& type);

// Element 0 of a managed array of Element, null for a null or empty array.
template<class Element>
Element* ManagedArrayElements(MonoArray* array)
{
    return ManagedArrayLength(array) > 0 ? static_cast<Element*>(ManagedArrayElementAddress(array, 0, sizeof(Element))) : nullptr;
}
} // namespace morix
