#include "Runtime/Mono/Bindings/Graphics/ShaderKeywordArrays.h"

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderVariantCollection.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
ShaderKeywordSet KeywordSetFromManagedStringArray(MonoArray* names)
{
    const int32_t count = ManagedArrayLength(names);
    dynamic_array<String> texts(kMemTempAlloc);
    texts.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int32_t index = 0; index < count; ++index)
    {
        MonoString* element = reinterpret_cast<MonoString*>(ManagedArrayObjectElementRaw(names, index));
        texts.push_back(ManagedStringToEngineString(element));
    }
    return KeywordSetFromStringArray(texts.data(), texts.size());
}
} // namespace morix
