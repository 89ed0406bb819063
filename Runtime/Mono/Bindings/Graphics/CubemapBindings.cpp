// The registrar of "Cubemap, CubemapArray, CustomRenderTexture, RenderTexture, SparseTexture,
// Texture, Texture2D, Texture2DArray, Texture3D": Texture's and Texture2D's calls
// (Texture2DBindings.cpp), the atlas calls of Texture2D (here), the other texture kinds
// (TextureKindBindings.cpp), RenderTexture (RenderTextureBindings.cpp), CustomRenderTexture
// (CustomRenderTextureBindings.cpp), then Graphics.CopyTexture (TextureCopyBindings.cpp).
// PackTextures packs the readable inputs into self; an unreadable input is packed as missing
// (a zero rectangle) after its error. GenerateAtlasInternal packs the managed array of sizes in place (scaled sizes are written
// back into it) and fills the results list with one rectangle per size only when one atlas
// holds them all. Main thread.

#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Vector2.h"
#include "Runtime/GraphicsAssets/Textures/TextureAtlasPacking.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/TextureBindingSupport.h"
#include "Runtime/Mono/Bindings/Graphics/TextureBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"

namespace morix
{
namespace
{
struct AtlasRect
{
    float x, y, width, height;
};

bool Texture2D_GenerateAtlasInternal(MonoArray* sizes, int32_t padding, int32_t atlasMaximumSize, MonoObject* results)
{
    const int32_t count = ManagedArrayLength(sizes);
    ManagedListLayout layout;
    if (sizes == nullptr || !GetManagedListLayout(results, layout))
        return false;
    auto* viewed = count > 0 ? static_cast<Vector2f*>(ManagedArrayElementAddress(sizes, 0, sizeof(Vector2f))) : nullptr;
    dynamic_array<Vector2f> positions(kMemTempAlloc);
    dynamic_array<int32_t> pages(kMemTempAlloc);
    int32_t atlases = 0;
    if (!PackRectanglesIntoAtlases(viewed, count, atlasMaximumSize, atlasMaximumSize, positions, pages, atlases, static_cast<float>(padding),
                                   nullptr) ||
        atlases != 1)
        return false;
    MonoArray* items = EnsureManagedListItems(results, layout, count);
    if (items == nullptr || ManagedArrayLength(items) < count)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        const AtlasRect rect{positions[size_t(i)].x, positions[size_t(i)].y, viewed[i].x, viewed[i].y};
        std::memcpy(ManagedArrayElementAddress(items, i, sizeof(AtlasRect)), &rect, sizeof(AtlasRect));
    }
    SetManagedListCount(results, layout, count);
    return true;
}

MonoArray* Texture2D_PackTextures(MonoObject* self, MonoArray* textures, int32_t padding, int32_t maximumAtlasSize, bool makeNoLongerReadable)
{
    const int32_t count = ManagedArrayLength(textures);
    dynamic_array<Texture2D*> inputs(kMemTempAlloc);
    inputs.resize_uninitialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        Texture2D* input = NativeOfManaged<Texture2D>(ManagedArrayObjectElement(textures, i));
        if (input != nullptr && !input->IsReadable())
        {
            MORIX_LOG_ERROR_OBJECT(input->GetInstanceID(), "Texture atlas needs textures to have Readable flag set!");
            input = nullptr;
        }
        inputs[size_t(i)] = input;
    }
    MonoArray* rects = NewEngineValueArray(kEngineClassRect, sizeof(Rectf), count);
    Texture2D& atlas = NativeThisOrThrow<Texture2D>(self);
    if (rects == nullptr)
        return nullptr;
    if (!PackTextures(atlas, maximumAtlasSize, count, inputs.data(), ManagedArrayElements<Rectf>(rects), padding, true, makeNoLongerReadable))
        return nullptr;
    return rects;
}

// clang-format off
#define MORIX_TEXTURE_CALLS(CALL) \
    CALL("Texture2D", PackTextures, Texture2D_PackTextures) \
    CALL("Texture2D", GenerateAtlasInternal, Texture2D_GenerateAtlasInternal)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kTexture, MORIX_TEXTURE_CALLS)
} // namespace

void RegisterCubemapBindings()
{
    RegisterTextureBaseBindings();
    RegisterTexture2DPixelBindings();
    RegisterInternalCallTable(kTextureNames, kTextureFunctions);
    RegisterTextureKindBindings();
    RegisterRenderTextureBindings();
    RegisterCustomRenderTextureBindings();
    RegisterTextureCopyBindings();
}
} // namespace morix
