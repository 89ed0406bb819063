#pragma once
// The textured sprite scene drawn from a sprite atlas: an 8 x 8 atlas texture holding the
// scene's 4 x 4 texels at texel (2, 3), packed mirrored left to right (packing rotation 1), the
// rest magenta, and the placement a sprite of the scene copies from its atlas. Drawn with the
// packed rotation the sprites show as drawn from their own texture (the scene's NumPy picture);
// drawn with rotation 0 from the same mirrored texels they show their texel rows reversed in
// place.

#include <cstdint>
#include <vector>

#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlas.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Tests/Fixtures/TexturedSpriteScene.h"

namespace morix::test
{
constexpr int kAtlasSize = 8;
constexpr int kPackedX = 2;
constexpr int kPackedY = 3;

// The atlas texture, sampled nearest: the scene's texels mirrored left to right at the packed
// corner.
inline bool FillSpriteAtlasTexture(Texture2D& texture)
{
    if (!texture.InitTexture(kAtlasSize, kAtlasSize, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0))
        return false;
    std::vector<ColorRGBA32> texels(size_t(kAtlasSize * kAtlasSize), ColorRGBA32(255, 0, 255, 255));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            texels[size_t((kPackedY + y) * kAtlasSize + kPackedX + (3 - x))] = TexturedSpriteTexel(y * 4 + x);
    texture.SetPixels32(0, texels.data(), int(texels.size()));
    texture.GetSettingsForWrite().filterMode = kTexFilterNearest;
    texture.Apply(false, false);
    texture.ApplySettings();
    return texture.GetTextureID() != 0;
}

// The packed placement of the scene's sprite (4 pixels a unit, pivot at its lower-left corner)
// in the atlas texture.
inline SpriteAtlasData PackedTexturedSprite(Texture2D& atlasTexture, uint32_t rotation)
{
    SpriteAtlasData placement;
    placement.texture = PPtr<Texture2D>(&atlasTexture);
    placement.textureRect = Rectf(float(kPackedX), float(kPackedY), 4.0f, 4.0f);
    placement.atlasRectOffset = Vector2f(float(kPackedX), float(kPackedY));
    // Pixels a unit and the pivot's texel in the atlas, per axis.
    placement.uvTransform = Vector4f(4.0f, float(kPackedX), 4.0f, float(kPackedY));
    placement.downscaleMultiplier = 1.0f;
    placement.settingsRaw = kSpriteSettingPacked | (rotation << kSpriteSettingPackingRotationShift);
    return placement;
}

// The sprite packed into the atlas and bound to it, so that its render data draws from there.
inline void PackIntoSpriteAtlas(Sprite& sprite, SpriteAtlas& atlas, const SpriteAtlasData& placement)
{
    atlas.AddPackedSprite(&sprite, "packed", &placement);
    sprite.SetAtlas(atlas.GetInstanceID());
}

struct AtlasPictureRow
{
    const char* name;
    uint32_t rotation;
    bool mirrored;
};

// Packed with its rotation the sprite shows upright; the same mirrored texels read without the
// rotation show reversed.
inline const std::vector<AtlasPictureRow>& AtlasPictureRows()
{
    static const std::vector<AtlasPictureRow> rows = {{"packed with rotation 1", 1, false}, {"the same texels read without it", 0, true}};
    return rows;
}

// Two simple sprites of the scene, one tinted, one flipped.
inline std::vector<TexturedSprite> AtlasSceneSprites()
{
    return {{Vector3f(-1.75f, -0.5f, 0.5f), ColorRGBA32(255, 200, 100, 255)},
            {Vector3f(0.25f, -0.25f, 0.0f), ColorRGBA32(255, 255, 255, 255), true, false}};
}
} // namespace morix::test
