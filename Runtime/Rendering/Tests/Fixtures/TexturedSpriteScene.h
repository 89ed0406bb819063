#pragma once
// The textured sprite scene the sprite shader's pictures draw on each device: a 4 x 4 texel
// texture sampled nearest, sprites of it at 4 pixels a unit with their pivot at the lower-left
// corner and a one-texel border, placed by renderers with a tint, flips and a draw mode, and the
// description of the scene that Tests/Fixtures/SpriteImageReference.py turns into the expected
// picture of an orthographic camera of half height 2 at the origin.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"

namespace morix::test
{
struct TexturedSprite
{
    Vector3f position;
    ColorRGBA32 tint;
    bool flipX = false;
    bool flipY = false;
    SpriteDrawMode drawMode = kSpriteDrawModeSimple;
    Vector2f size{1.0f, 1.0f};
    int32_t maskInteraction = 0;
    // Tiled mode only: continuous or adaptive, and the adaptive rounding threshold.
    SpriteTileMode tileMode = kSpriteTileModeContinuous;
    float adaptiveThreshold = 0.5f;
};

inline ColorRGBA32 TexturedSpriteTexel(int i)
{
    return ColorRGBA32(uint8_t(20 + 15 * i), uint8_t(250 - 13 * i), uint8_t(40 + 60 * (i % 4)), 255);
}

// The scene's texture: 4 x 4 of the texels, sampled nearest.
inline bool FillTexturedSpriteTexture(Texture2D& texture)
{
    if (!texture.InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0))
        return false;
    std::vector<ColorRGBA32> texels;
    for (int i = 0; i < 16; ++i)
        texels.push_back(TexturedSpriteTexel(i));
    texture.SetPixels32(0, texels.data(), 16);
    texture.GetSettingsForWrite().filterMode = kTexFilterNearest;
    texture.Apply(false, false);
    texture.ApplySettings();
    return texture.GetTextureID() != 0;
}

// The texture whole at 4 pixels a unit, pivot at the lower-left corner, a one-texel border.
inline void SetUpTexturedSprite(Sprite& sprite, Texture2D& texture)
{
    sprite.AwakeFromLoad(kAwakeModeLoadedFromFile);
    sprite.SetRectAndPivot(Rectf(0, 0, 4, 4), Vector2f(0.0f, 0.0f));
    sprite.SetPixelsToUnits(4.0f);
    sprite.SetBorder(Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    SpriteRenderData& data = sprite.GetRenderData();
    data.texture = PPtr<Texture2D>(&texture);
    data.textureRect = sprite.GetRect();
    data.GenerateQuadMesh(sprite.GetRect(), sprite.GetOffset(), 4.0f);
}

// A set-up sprite's mesh replaced by quadCount thin quads side by side over the unit square: 4
// vertices and indicesPerQuad indices each (6, or more repeating the second triangle).
inline void MakeStripOfTexturedSprite(Sprite& sprite, uint32_t quadCount, uint32_t indicesPerQuad)
{
    std::vector<Vector2f> pixels;
    std::vector<uint16_t> indices;
    for (uint32_t q = 0; q < quadCount; ++q)
    {
        const float x0 = 4.0f * float(q) / float(quadCount);
        const float x1 = 4.0f * float(q + 1) / float(quadCount);
        const uint16_t base = uint16_t(pixels.size());
        pixels.insert(pixels.end(), {Vector2f(x0, 0.0f), Vector2f(x1, 0.0f), Vector2f(x0, 4.0f), Vector2f(x1, 4.0f)});
        const uint16_t quad[6] = {base, uint16_t(base + 2), uint16_t(base + 1), uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3)};
        for (uint32_t i = 0; i < indicesPerQuad; ++i)
            indices.push_back(quad[i < 6 ? i : 3 + i % 3]);
    }
    SpriteRenderData& data = sprite.GetRenderData();
    data.SetVertices(pixels.data(), uint32_t(pixels.size()), sprite);
    data.SetIndices(indices.data(), uint32_t(indices.size()));
    data.SetBothDirty();
}

// The renderer of a placed sprite: one material, the sprite, tint, flips, mask interaction and
// draw mode with its size and tiling.
inline void PlaceTexturedSprite(SpriteRenderer& renderer, Material& material, Sprite& sprite, const TexturedSprite& placed)
{
    renderer.SetMaterialCount(1);
    renderer.SetMaterialID(0, material.GetInstanceID());
    renderer.SetSprite(sprite.GetInstanceID());
    renderer.SetColor(ColorRGBA(placed.tint.r / 255.0f, placed.tint.g / 255.0f, placed.tint.b / 255.0f, placed.tint.a / 255.0f));
    renderer.SetFlipX(placed.flipX);
    renderer.SetFlipY(placed.flipY);
    renderer.SetMaskInteraction(placed.maskInteraction);
    if (placed.drawMode != kSpriteDrawModeSimple)
    {
        renderer.SetSpriteTileMode(placed.tileMode);
        renderer.SetAdaptiveModeThreshold(placed.adaptiveThreshold);
        renderer.SetDrawMode(placed.drawMode);
        renderer.SetSize(placed.size);
    }
}

// Tiled sprites, continuous and adaptive, whose centre tiles keep to whole pixels at 16 pixels a
// unit: continuous 2.5 x 1.5 tiles and 1.5 x 2.5 flipped; adaptive 1.125 units over 3 tiles and
// 0.75 over 2 (threshold 0.4); adaptive 0.625 units as 1 tile (threshold 0.8), flipped both ways.
// Each picture differs from the continuous one of the same size.
inline std::vector<TexturedSprite> TiledTexturedSprites()
{
    TexturedSprite continuous{Vector3f(-1.75f, 0.5f, 0.0f), ColorRGBA32(255, 200, 100, 255)};
    continuous.drawMode = kSpriteDrawModeTiled;
    continuous.size = Vector2f(1.75f, 1.25f);
    TexturedSprite flipped{Vector3f(0.5f, 0.0f, 0.0f), ColorRGBA32(128, 255, 255, 255), false, true};
    flipped.drawMode = kSpriteDrawModeTiled;
    flipped.size = Vector2f(1.25f, 1.75f);
    TexturedSprite rounded{Vector3f(0.25f, 0.5f, 0.0f), ColorRGBA32(255, 255, 255, 255)};
    rounded.drawMode = kSpriteDrawModeTiled;
    rounded.size = Vector2f(1.625f, 1.25f);
    rounded.tileMode = kSpriteTileModeAdaptive;
    rounded.adaptiveThreshold = 0.4f;
    TexturedSprite stretched{Vector3f(-0.25f, -0.25f, 0.0f), ColorRGBA32(200, 255, 160, 255), true, true};
    stretched.drawMode = kSpriteDrawModeTiled;
    stretched.size = Vector2f(1.125f, 1.0f);
    stretched.tileMode = kSpriteTileModeAdaptive;
    stretched.adaptiveThreshold = 0.8f;
    return {continuous, flipped, rounded, stretched};
}

// The sprites with every adaptive one tiled continuously: the negative control's picture.
inline std::vector<TexturedSprite> ContinuouslyTiled(std::vector<TexturedSprite> sprites)
{
    for (TexturedSprite& s : sprites)
        s.tileMode = kSpriteTileModeContinuous;
    return sprites;
}

// The reference script's description of the scene (flips left out when withFlips is false,
// the negative control's picture; with mirroredTexels each texel row reversed, the texture as a
// mirrored copy of it reads).
inline std::string TexturedSpriteDescription(int width, int height, const std::vector<TexturedSprite>& sprites, bool withFlips,
                                             bool mirroredTexels = false)
{
    std::ostringstream text;
    text << "size " << width << " " << height << "\ncamera 0 0 2\nbackground 0 0 0 255\n";
    for (int i = 0; i < 16; ++i)
    {
        const ColorRGBA32 c = TexturedSpriteTexel(mirroredTexels ? (i / 4) * 4 + 3 - i % 4 : i);
        text << "texel " << int(c.r) << " " << int(c.g) << " " << int(c.b) << " " << int(c.a) << "\n";
    }
    for (const TexturedSprite& s : sprites)
        text << "sprite " << s.position.x << " " << s.position.y << " " << int(s.tint.r) << " " << int(s.tint.g) << " " << int(s.tint.b) << " "
             << int(s.tint.a) << " " << (withFlips && s.flipX ? 1 : 0) << " " << (withFlips && s.flipY ? 1 : 0) << " " << int(s.drawMode)
             << " " << s.size.x << " " << s.size.y << " " << (s.tileMode == kSpriteTileModeAdaptive ? 1 : 0) << " " << s.adaptiveThreshold
             << "\n";
    return text.str();
}
} // namespace morix::test
