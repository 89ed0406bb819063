/*
 * Turns a managed string array into a shader keyword set by way of a native string list.
 */
#include "Runtime/Mono/Bindings/Graphics/ShaderKeywordArrays.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderVariantCollection.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
ShaderKeywordSet KeywordSetFromManagedStringArray(MonoArray* names)
{
    // Lives only until the set has been built from it.
    dynamic_array<String> texts(kMemTempAlloc);
    ManagedStringArrayToStringVector(names, texts);
    return KeywordSetFromStringArray(texts.data(), texts.size());
}
} // namespace morix
