/*
 * Reads a scene's 2D content into one constant ListedSpritesUI: textures, sprites and their
 * sorting group, then an optional tilemap, text mesh, canvas and GUI. Textures are read first
 * because sprites and tiles refer to them by name and are checked against the list gathered so
 * far. The checks matter to the level builder, which looks textures up by name and narrows sorting
 * orders to 16 bits. Most failed checks are reported and reading goes on; a missing or misshapen
 * list ends the function that reads it.
 */
#include "Tools/SampleGame/Scenes/SpritesUI/SpritesUIEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace SpritesUIEntryReading
{
// Needs out.textures to be filled already, for the tiles' texture names.
void ReadTilemap(SceneReader& read, const JsonValue& value, ListedSpritesUI& out)
{
    ListedTilemap& tilemap = out.tilemap;
    out.hasTilemap = true;
    tilemap.cellSize = read.Vector2Of(value, "cellSize");
    if (!(tilemap.cellSize.x > 0.0f && tilemap.cellSize.y > 0.0f))
        read.Failed("the scene file's tilemap has a cell size that is not above 0");
    tilemap.position = read.Vector3Of(value, "position");
    // The range is that of int16_t, to which the level builder casts the order.
    tilemap.sortingOrder = read.Whole(value, "order", -32768, 32767);
    const JsonValue& tiles = read.Member(value, "tiles");
    const JsonValue& rows = read.Member(value, "cells");
    if (!tiles.IsArray() || tiles.Size() == 0 || !rows.IsArray() || rows.Size() == 0)
    {
        read.Failed("the scene file's tilemap has no \"tiles\" or no \"cells\"");
        return;
    }
    for (rapidjson::SizeType i = 0; i < tiles.Size(); ++i)
    {
        ListedTile tile;
        tile.name = read.Text(tiles[i], "name");
        tile.texture = read.Text(tiles[i], "texture");
        bool known = false;
        // The name must match exactly: the level builder fetches the texture with map::at, which
        // throws for an unknown key.
        for (const ListedSpriteTexture& texture : out.textures)
            known = known || texture.name == tile.texture;
        if (!known)
            read.Failed("the tile \"" + tile.name + "\" names no texture of the scene: " + tile.texture);
        tile.pixelsPerUnit = read.Number(tiles[i], "pixelsPerUnit");
        if (!(tile.pixelsPerUnit > 0.0f))
            read.Failed("the tile \"" + tile.name + "\" has pixels per unit that are not above 0");
        tilemap.tiles.push_back(tile);
    }
    for (rapidjson::SizeType r = 0; r < rows.Size(); ++r)
    {
        // A first row that is no array is caught by the first test at r = 0 and ends the reading,
        // so rows[0].Size() is asked of an array alone.
        if (!rows[r].IsArray() || rows[r].Size() != rows[0].Size())
        {
            read.Failed("the scene file's tilemap rows are not of one length");
            return;
        }
        std::vector<int32_t>& row = tilemap.rows.emplace_back();
        for (rapidjson::SizeType c = 0; c < rows[r].Size(); ++c)
        {
            // A cell that is not an integer becomes -1, which the range test below refuses.
            const int32_t tile = rows[r][c].IsInt() ? rows[r][c].GetInt() : -1;
            // The upper bound is inclusive because tiles are numbered from 1 and 0 means empty:
            // with 3 tiles, 0 to 3 pass, and 3 stands for tiles[2].
            if (tile < 0 || tile > int32_t(tilemap.tiles.size()))
                read.Failed("the scene file's tilemap names a tile it does not list");
            row.push_back(tile);
        }
    }
}

// Serves both the sprites' textures and the canvas image's own.
ListedSpriteTexture ReadTexture(SceneReader& read, const JsonValue& value)
{
    ListedSpriteTexture made;
    made.name = read.Text(value, "name");
    made.size = read.Whole(value, "size", 1, 256);
    // The size is read first because it limits the border. At size 16 a border of 8 covers the
    // whole texture; at size 5 the limit is 2, which leaves one texel of fill in the middle.
    made.borderTexels = read.Whole(value, "borderTexels", 0, made.size / 2);
    made.fill = read.ColorOf(read.Member(value, "fill"), "fill", 4);
    // The "border" colour is asked for only when there is a border; with 0 border texels the
    // texture drawing never picks it.
    if (made.borderTexels > 0)
        made.border = read.ColorOf(read.Member(value, "border"), "border", 4);
    return made;
}

Rectf ReadRect(SceneReader& read, const JsonValue& value, const char* key, const char* what)
{
    // Zeroed so that the area test below has defined values to look at, and fails, should Numbers
    // leave them unwritten.
    float rect[4] = {};
    read.Numbers(read.Member(value, key), key, rect, 4);
    // Width and height must be above 0, while x and y may be negative.
    if (!(rect[2] > 0.0f && rect[3] > 0.0f))
        read.Failed(std::string("the scene file's ") + what + " has a rect without an area");
    return Rectf(rect[0], rect[1], rect[2], rect[3]);
}

void ReadCanvas(SceneReader& read, const JsonValue& value, ListedSpritesCanvas& out)
{
    out.scaleFactor = read.Number(value, "scaleFactor");
    // The negated form refuses a NaN as well as values out of range.
    if (!(out.scaleFactor > 0.0f && out.scaleFactor <= 16.0f))
        read.Failed("the scene file's canvas has a scale factor outside (0, 16]");
    const JsonValue& image = read.Member(value, "image");
    out.imageRect = ReadRect(read, image, "rect", "canvas image");
    out.imageColor = read.ColorOf(read.Member(image, "color"), "color", 4);
    out.imageTexture = ReadTexture(read, read.Member(image, "texture"));
    const JsonValue& text = read.Member(value, "text");
    out.textRect = ReadRect(read, text, "rect", "canvas text");
    out.text = read.Text(text, "text");
    if (out.text.empty())
        read.Failed("the scene file's canvas text is empty");
    out.fontSize = read.Whole(text, "fontSize", 1, 200);
    out.textColor = read.ColorOf(read.Member(text, "color"), "color", 4);
    // The anchor is checked but not stored: 0, upper left, is the one value accepted.
    if (read.Whole(text, "anchor", 0, 0) != 0)
        read.Failed("the scene file's canvas text is not anchored at its upper left");
}

// Here value holds the textures, sprites and sorting group, while the tilemap, text mesh, canvas
// and GUI are looked up beside it, in entry.
std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    ListedSpritesUI out;
    const JsonValue& textures = read.Member(value, "textures");
    const JsonValue& sprites = read.Member(value, "sprites");
    if (!textures.IsArray() || textures.Size() == 0 || !sprites.IsArray() || sprites.Size() == 0)
    {
        read.Failed("the scene file's \"sprites\" has no \"textures\" or no \"sprites\"");
        // Returns an empty result with the flags for the optional parts still false, so the loops
        // below never index something that is not a list.
        return std::make_shared<const ListedSpritesUI>(std::move(out));
    }
    for (rapidjson::SizeType i = 0; i < textures.Size(); ++i)
        out.textures.push_back(ReadTexture(read, textures[i]));
    for (rapidjson::SizeType i = 0; i < sprites.Size(); ++i)
    {
        const JsonValue& sprite = sprites[i];
        ListedSprite made;
        made.name = read.Text(sprite, "name");
        made.texture = read.Text(sprite, "texture");
        bool known = false;
        // The same check as for tiles, for the same lookup by name in the level builder.
        for (const ListedSpriteTexture& texture : out.textures)
            known = known || texture.name == made.texture;
        if (!known)
            read.Failed("the sprite \"" + made.name + "\" names no texture of the scene: " + made.texture);
        made.pixelsPerUnit = read.Number(sprite, "pixelsPerUnit");
        if (!(made.pixelsPerUnit > 0.0f))
            read.Failed("the sprite \"" + made.name + "\" has pixels per unit that are not above 0");
        made.pivot = read.Vector2Of(sprite, "pivot");
        float border[4] = {};
        read.Numbers(read.Member(sprite, "border"), "border", border, 4);
        made.border = Vector4f(border[0], border[1], border[2], border[3]);
        const std::string mode = read.Text(sprite, "drawMode");
        if (mode != "simple" && mode != "sliced")
            read.Failed("the sprite \"" + made.name + "\" has the draw mode \"" + mode + "\", not simple or sliced");
        made.sliced = mode == "sliced";
        // Read for simple sprites too, though the level builder applies it to sliced ones alone.
        made.size = read.Vector2Of(sprite, "size");
        // A grouped sprite's position is also given in the scene, not relative to its group; the
        // level builder subtracts the group's position, so x = 5 in a group at x = 3 becomes a
        // local 2.
        made.position = read.Vector3Of(sprite, "position");
        made.color = read.ColorOf(read.Member(sprite, "color"), "color", 4);
        // The game's one sorting layer, the default.
        if (read.Whole(sprite, "sortingLayer", 0, 0) != 0)
            read.Failed("the sprite \"" + made.name + "\" is not on the default sorting layer");
        made.sortingOrder = read.Whole(sprite, "order", -32768, 32767);
        made.grouped = read.BoolOr(sprite, "group", false);
        out.sprites.push_back(made);
    }
    // Read whether or not a sprite is grouped, because the level builder makes the group object in
    // either case.
    const JsonValue& group = read.Member(value, "sortingGroup");
    out.groupPosition = read.Vector3Of(group, "position");
    out.groupOrder = read.Whole(group, "order", -32768, 32767);
    // Comes after the textures loop, whose result ReadTilemap searches.
    if (SceneReader::Has(entry, "tilemap"))
        ReadTilemap(read, read.Member(entry, "tilemap"), out);
    if (SceneReader::Has(entry, "textMesh"))
    {
        const JsonValue& text = read.Member(entry, "textMesh");
        // The flag, not the text, tells the level builder to make the object; the canvas and GUI
        // below work the same way.
        out.hasTextMesh = true;
        out.textMesh.text = read.Text(text, "text");
        if (out.textMesh.text.empty())
            read.Failed("the scene file's \"textMesh\" has an empty text");
        out.textMesh.position = read.Vector3Of(text, "position");
        if (read.Whole(text, "anchor", 0, 0) != 0)
            read.Failed("the scene file's \"textMesh\" is not anchored at its upper left");
        out.textMesh.characterSize = read.Number(text, "characterSize");
        out.textMesh.fontSize = read.Whole(text, "fontSize", 1, 500);
        out.textMesh.color = read.ColorOf(read.Member(text, "color"), "color", 4);
    }
    if (SceneReader::Has(entry, "canvas"))
    {
        out.hasCanvas = true;
        ReadCanvas(read, read.Member(entry, "canvas"), out.canvas);
    }
    if (SceneReader::Has(entry, "gui"))
    {
        const JsonValue& gui = read.Member(entry, "gui");
        out.hasGUI = true;
        // Four numbers each: x, y, width and height.
        float box[4] = {}, label[4] = {};
        read.Numbers(read.Member(gui, "box"), "box", box, 4);
        read.Numbers(read.Member(gui, "label"), "label", label, 4);
        out.gui.box = Rectf(box[0], box[1], box[2], box[3]);
        out.gui.label = Rectf(label[0], label[1], label[2], label[3]);
        out.gui.text = read.Text(gui, "text");
        out.gui.fontSize = read.Whole(gui, "fontSize", 1, 200);
        if (out.gui.text.empty())
            read.Failed("the scene file's \"gui\" has an empty label text");
    }
    // Moved into a shared constant object, so the vectors are not copied and holders of the
    // pointer cannot alter them.
    return std::make_shared<const ListedSpritesUI>(std::move(out));
}
} // namespace SpritesUIEntryReading

const SampleSceneKindReading kSpritesUIReading = {&SpritesUIEntryReading::Read};
} // namespace morix
