#pragma once
// A listed scene's 2D content ("sprites"): sprites of textures the builder draws (a bordered
// panel, a solid white square), drawn simple or nine-sliced at a size of their own, tinted, at
// sorting orders of the default layer, some of them inside one sorting group that sorts them
// as one unit.
//
// Threads: any; no shared state.

#include <string>
#include <vector>

#include "Foundation/Math/Rect.h"
#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// A texture the builder draws: size x size texels of the fill inside a border of borderTexels
// texels of the border colour (0: a solid fill). Point filtered and clamped.
struct ListedSpriteTexture
{
    std::string name;
    int32_t size = 16;
    int32_t borderTexels = 0;
    ColorRGBA fill;
    ColorRGBA border;
};

struct ListedSprite
{
    std::string name;
    std::string texture;
    float pixelsPerUnit = 16.0f;
    // Normalised in the texture's rectangle.
    Vector2f pivot{0.5f, 0.5f};
    // The nine slice's borders in texels: left, bottom, right, top.
    Vector4f border{0.0f, 0.0f, 0.0f, 0.0f};
    // Drawn nine-sliced at size (world units) when sliced, else as the texture's quad.
    bool sliced = false;
    Vector2f size{1.0f, 1.0f};
    Vector3f position;
    ColorRGBA color;
    int32_t sortingOrder = 0;
    // Whether it is a child of the scene's sorting group.
    bool grouped = false;
};

// A tile of the tilemap: a tile asset whose sprite covers one cell (its texture at the tile's
// pixels per unit, pivot at the centre).
struct ListedTile
{
    std::string name;
    std::string texture;
    float pixelsPerUnit = 16.0f;
};

// The tilemap: a grid of cellSize cells at position, its renderer's sorting order, and its cells
// as rows of tile numbers listed top row first (0: empty, k: the k-th tile), cell (x, y) counted
// from the grid's origin with y upward.
struct ListedTilemap
{
    Vector2f cellSize{1.0f, 1.0f};
    Vector3f position;
    int32_t sortingOrder = 0;
    std::vector<ListedTile> tiles;
    std::vector<std::vector<int32_t>> rows;
};

// A TextMesh in the built-in dynamic font: its text, its block's anchor point (upper left),
// character size, font size and colour.
struct ListedSpritesTextMesh
{
    std::string text;
    Vector3f position;
    float characterSize = 1.0f;
    int32_t fontSize = 0;
    ColorRGBA color;
};

// The immediate-mode GUI: a box in the built-in skin's box style (no text) and a label over it in
// the skin's label style at its own font size; rects in GUI pixels (y downward from the top).
struct ListedSpritesGUI
{
    Rectf box;
    Rectf label;
    std::string text;
    int32_t fontSize = 0;
};

// The overlay canvas: its scale factor (canvas units to pixels) and two elements, rects in canvas
// units from its lower-left corner: an image (a texture the builder draws, stretched over the
// rect, times the colour) and a text in the built-in font, anchored at its rect's upper left.
struct ListedSpritesCanvas
{
    float scaleFactor = 1.0f;
    Rectf imageRect;
    ColorRGBA imageColor;
    ListedSpriteTexture imageTexture;
    Rectf textRect;
    std::string text;
    int32_t fontSize = 0;
    ColorRGBA textColor;
};

struct ListedSpritesUI final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kSpritesUI;

    std::vector<ListedSpriteTexture> textures;
    std::vector<ListedSprite> sprites;
    // The sorting group's place and order (the default layer).
    Vector3f groupPosition;
    int32_t groupOrder = 0;
    bool hasTilemap = false;
    ListedTilemap tilemap;
    bool hasTextMesh = false;
    ListedSpritesTextMesh textMesh;
    bool hasCanvas = false;
    ListedSpritesCanvas canvas;
    bool hasGUI = false;
    ListedSpritesGUI gui;
};
} // namespace morix
