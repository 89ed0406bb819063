/*
 * Lets the window layer's cursor code read textures through a table of plain functions, so that it
 * needs no knowledge of the texture classes. Each function takes an Object, narrows it to a
 * Texture through AsTexture and answers 0 or false when that fails. The table is constant and
 * holds no state; it serves the cursor from InitializeTextureCursorHooks until
 * CleanupTextureCursorHooks.
 */
#include "Runtime/Rendering/Textures/TextureCursorHooks.h"

#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Platform/Linux/CursorManager.h"

namespace morix
{
namespace
{
Texture* AsTexture(Object* object)
{
    // The type record is checked before the cast, so null and objects of other classes both come
    // out as null and callers need one test only.
    return object != nullptr && object->GetTypeRecord()->IsDerivedFrom(Texture::GetStaticTypeRecord()) ? static_cast<Texture*>(object)
                                                                                                        : nullptr;
}

TextureID CursorTextureID(Object* object)
{
    Texture* texture = AsTexture(object);
    return texture != nullptr ? texture->GetTextureID() : 0;
}

int CursorTextureWidth(Object* object)
{
    Texture* texture = AsTexture(object);
    return texture != nullptr ? texture->GetDataWidth() : 0;
}

int CursorTextureHeight(Object* object)
{
    Texture* texture = AsTexture(object);
    return texture != nullptr ? texture->GetDataHeight() : 0;
}

bool ExtractCursorPixels(Object* object, uint8_t* pixels, int width, int height)
{
    Texture* texture = AsTexture(object);
    if (texture == nullptr || pixels == nullptr || width <= 0 || height <= 0)
        return false;
    ImageBuffer destination;
    // The view lies over the caller's memory, so the pixels land there directly. Rows are packed
    // at 4 bytes a pixel: a 32 x 32 cursor has rows of 128 bytes and needs 4096 bytes in all.
    destination.InitView(width, height, width * 4, kTexFormatRGBA32, pixels);
    return texture->ExtractImage(destination, kBlitModeBilinear, true, 0);
}

const CursorTextureHooks kTextureCursorHooks = {
    .GetTextureID = &CursorTextureID,
    .GetDataWidth = &CursorTextureWidth,
    .GetDataHeight = &CursorTextureHeight,
    .ExtractImage = &ExtractCursorPixels,
};
} // namespace

void InitializeTextureCursorHooks() { SetCursorTextureHooks(&kTextureCursorHooks); }

void CleanupTextureCursorHooks()
{
    // Only this table is taken out; one installed by someone else in the meantime stays.
    if (GetCursorTextureHooks() == &kTextureCursorHooks)
        SetCursorTextureHooks(nullptr);
}
} // namespace morix
