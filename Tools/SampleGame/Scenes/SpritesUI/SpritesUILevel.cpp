#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteTiling.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Serialization/ScriptObjectJson.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/SortingGroup.h"
#include "Runtime/Rendering/Sprites/SpriteRenderer.h"
#include "Modules/Grid/Grid.h"
#include "Modules/TextRendering/Components/TextMesh.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/BuiltinShaders/SpriteShader.h"
#include "Tools/SampleGame/Builder/BuilderSupport.h"
#include "Tools/SampleGame/Builder/BuiltinSkin.h"
#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Builder/SharedAssets.h"
#include "Tools/SampleGame/Scenes/SpritesUI/SpritesUIEntry.h"

namespace morix
{
namespace SpritesUILevel
{
// The sprite renderers' shader, "Sprites/Default", which games ship among their assets.
constexpr int64_t kSpriteDefaultShaderPathID = 43;

void AddShaders(const BuilderOptions& options, SharedAssets& shared)
{
    (void)options;
    shared.AddShader(kSpriteDefaultShaderPathID, &MakeSpriteDefaultShaderAsset);
}

uint8_t Unorm(float value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

// The fill inside a border of borderTexels texels, point filtered and clamped, so that every
// drawn pixel shows one texel.
Texture2D* MakeSpriteTexture(ListedLevel& level, const ListedSpriteTexture& listed)
{
    Texture2D* texture = Make<Texture2D>();
    level.Own(*texture);
    texture->SetName(listed.name.c_str());
    const int32_t size = listed.size;
    if (!texture->InitTexture(size, size, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0) || texture->GetImageData() == nullptr)
        Fail("cannot make the sprite texture " + listed.name);
    uint8_t* texels = const_cast<uint8_t*>(texture->GetImageData()->GetData());
    const int32_t b = listed.borderTexels;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            const bool edge = x < b || y < b || x >= size - b || y >= size - b;
            const ColorRGBA& color = edge ? listed.border : listed.fill;
            uint8_t* texel = texels + 4 * (y * size + x);
            texel[0] = Unorm(color.r);
            texel[1] = Unorm(color.g);
            texel[2] = Unorm(color.b);
            texel[3] = Unorm(color.a);
        }
    TextureSettings& settings = texture->GetSettingsForWrite();
    settings.filterMode = 0;
    settings.wrapU = 1;
    settings.wrapV = 1;
    settings.wrapW = 1;
    level.Add(*texture, "the sprite texture " + listed.name);
    return texture;
}

// The tile assets (the tilemap module's Tile script objects, each naming a sprite over its
// texture), the grid and, as its child, the tilemap with its renderer; each listed cell holds
// its tile, set through the tile's own script as a game's editing would.
void AddTilemap(ListedLevel& level, const ListedTilemap& listed, const std::map<std::string, Texture2D*>& textures, const Material& material)
{
    MonoClass* klass = level.manager.FindClassInAssembly("Tile", "MorixEngine.Tilemaps", "MorixEngine.TilemapModule.dll");
    if (klass == nullptr)
        Fail("the tile class is missing from MorixEngine.TilemapModule.dll");
    MonoScript* script = CreateMonoScriptForClass(klass);
    level.Own(*script);
    const int64_t scriptPathID = StoreScript(*script, level.writer, "tile");
    AssetFileObjectOptions tileOptions;
    // The tiles' type names their script, which the store then reads ahead of them.
    tileOptions.scriptTypeIndex = AddStoredScriptReference(level.writer, scriptPathID);

    std::vector<InstanceID> tiles;
    for (const ListedTile& entry : listed.tiles)
    {
        Texture2D& texture = *textures.at(entry.texture);
        const float side = float(texture.GetDataWidth());
        Sprite* sprite = CreateSprite(texture, Rectf(0.0f, 0.0f, side, side), Vector2f(0.5f, 0.5f), entry.pixelsPerUnit, 0, 0, Vector4f(0, 0, 0, 0));
        if (sprite == nullptr)
            Fail("cannot make the sprite of the tile " + entry.name);
        sprite->SetName(entry.name.c_str());
        level.Own(*sprite);
        level.Add(*sprite, "the sprite of the tile " + entry.name);
        MonoBehaviour* tile = Make<MonoBehaviour>();
        level.Own(*tile);
        tile->SetName(entry.name.c_str());
        tile->SetScript(script->GetInstanceID());
        if (tile->GetInstance() == nullptr)
            Fail("the tile " + entry.name + " has no instance");
        String error;
        const std::string json = "{\"m_Sprite\":{\"m_FileID\":" + std::to_string(sprite->GetInstanceID()) + ",\"m_PathID\":0}}";
        if (!JsonToObjectOverwrite(json.c_str(), tile->GetInstance(), error, kTransferOptionNone))
            Fail("cannot set the tile " + entry.name + "'s sprite: " + error.c_str());
        level.Add(*tile, "the tile " + entry.name, tileOptions);
        tiles.push_back(tile->GetInstanceID());
    }

    GameObject* gridObject = level.MakeGameObject("Grid");
    level.TransformOf(*gridObject).SetLocalPosition(listed.position);
    Grid* grid = Make<Grid>();
    gridObject->AppendComponentPair(grid);
    grid->SetCellSize(Vector3f(listed.cellSize.x, listed.cellSize.y, 0.0f));
    GameObject* tilemapObject = level.MakeGameObject("Tilemap");
    level.SetParent(*tilemapObject, *gridObject);
    Tilemap* tilemap = Make<Tilemap>();
    tilemapObject->AppendComponentPair(tilemap);
    TilemapRenderer* renderer = Make<TilemapRenderer>();
    tilemapObject->AppendComponentPair(renderer);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialID(0, material.GetInstanceID());
    renderer->SetSortingOrder(static_cast<int16_t>(listed.sortingOrder));
    // Rows are listed top row first; cell y counts upward from the grid's origin.
    const int32_t rows = int32_t(listed.rows.size());
    for (int32_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < listed.rows[size_t(r)].size(); ++c)
            if (const int32_t tile = listed.rows[size_t(r)][c]; tile > 0)
                tilemap->SetTileAsset(Vector3Int(int32_t(c), rows - 1 - r, 0), tiles[size_t(tile - 1)]);
}

// A reference to the built-in "Arial.ttf" (only the reference is written: the object made here
// stands in for it, dynamic as it is).
Font& BuiltinFont(ListedLevel& level)
{
    const int64_t fontPathID = BuiltinResourcePathID("Arial.ttf", "Font");
    if (fontPathID == 0)
        Fail("the built-in resources hold no font Arial.ttf");
    Font* font = Make<Font>();
    level.Own(*font);
    level.writer.MapExternalReference(font->GetInstanceID(), kBuiltinResourceFileName, fontPathID);
    font->GetRecord().m_ConvertCase = kFontConvertCaseDynamic;
    return *font;
}

// The text mesh: a MeshRenderer whose empty first slot takes the font's material when the scene
// loads, and its TextMesh naming the built-in "Arial.ttf" of the built-in resources (only its
// reference is written: the object here stands in for it, dynamic as it is).
void AddTextMesh(ListedLevel& level, const ListedSpritesTextMesh& listed, Font& builtinFont)
{
    Font* font = &builtinFont;
    GameObject* textObject = level.MakeGameObject("Text Mesh");
    level.TransformOf(*textObject).SetLocalPosition(listed.position);
    textObject->AppendComponentPair(Make<MeshFilter>());
    MeshRenderer* renderer = Make<MeshRenderer>();
    textObject->AppendComponentPair(renderer);
    renderer->SetMaterialCount(1);
    renderer->SetShadowCastingMode(kShadowCastingOff);
    renderer->SetReceiveShadows(false);
    TextMesh* text = Make<TextMesh>();
    textObject->AppendComponentPair(text);
    text->SetFont(font->GetInstanceID());
    text->SetFontSize(listed.fontSize);
    text->SetAnchor(0);
    text->SetAlignment(0);
    text->SetCharacterSize(listed.characterSize);
    text->SetColor(ColorRGBA32(Unorm(listed.color.r), Unorm(listed.color.g), Unorm(listed.color.b), Unorm(listed.color.a)));
    text->SetText(listed.text.data(), listed.text.size());
}

void AddScripts(ListedLevel& level)
{
    if (level.listed.Find<ListedSpritesUI>()->hasCanvas)
        level.AddScript("SampleCanvasContent", "2D and UI scene's canvas content");
    if (level.listed.Find<ListedSpritesUI>()->hasGUI)
        level.AddScript("SampleGUI", "2D and UI scene's GUI");
}

std::string JsonRect(const Rectf& r)
{
    return "{\"x\":" + std::to_string(r.x) + ",\"y\":" + std::to_string(r.y) + ",\"width\":" + std::to_string(r.width) +
           ",\"height\":" + std::to_string(r.height) + "}";
}

std::string JsonColor(const ColorRGBA& c)
{
    return "{\"r\":" + std::to_string(c.r) + ",\"g\":" + std::to_string(c.g) + ",\"b\":" + std::to_string(c.b) +
           ",\"a\":" + std::to_string(c.a) + "}";
}

// A JSON string of the text: quotes, backslashes and control characters escaped.
std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (static_cast<unsigned char>(c) < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escaped;
        }
        else
            out += c;
    }
    return out + "\"";
}

std::string JsonReference(const Object& object) { return "{\"m_FileID\":" + std::to_string(object.GetInstanceID()) + ",\"m_PathID\":0}"; }

// The overlay canvas: the "Canvas" game object (its RectTransform and Canvas, drawn over the
// screen) with two children, "Canvas Image" and "Canvas Text", each a RectTransform and a
// CanvasRenderer; the canvas's content script sets the scale factor and the children's rects,
// and builds their meshes as a UI library would.
void AddCanvas(ListedLevel& level, const ListedSpritesCanvas& listed, Font& font)
{
    Texture2D* texture = MakeSpriteTexture(level, listed.imageTexture);
    GameObject* canvasObject = level.MakeGameObjectWith("Canvas", *Make<RectTransform>());
    Canvas* canvas = Make<Canvas>();
    // Set before the canvas joins its game object, so that it leaves the rect to the loaded scene.
    canvas->SetRenderMode(kRenderModeOverlay);
    canvasObject->AppendComponentPair(canvas);
    const auto element = [&](const char* name) {
        GameObject* child = level.MakeGameObjectWith(name, *Make<RectTransform>());
        level.SetParent(*child, *canvasObject);
        CanvasRenderer* renderer = Make<CanvasRenderer>();
        child->AppendComponentPair(renderer);
        return renderer;
    };
    CanvasRenderer* image = element("Canvas Image");
    CanvasRenderer* text = element("Canvas Text");
    MonoBehaviour* content = level.AddBehaviour(*canvasObject, "SampleCanvasContent", "2D and UI scene's canvas content");
    const std::string json = "{\"canvas\":" + JsonReference(*canvas) + ",\"scaleFactor\":" + std::to_string(listed.scaleFactor) +
                             ",\"image\":" + JsonReference(*image) + ",\"imageRect\":" + JsonRect(listed.imageRect) +
                             ",\"imageTexture\":" + JsonReference(*texture) + ",\"imageColor\":" + JsonColor(listed.imageColor) +
                             ",\"text\":" + JsonReference(*text) + ",\"textRect\":" + JsonRect(listed.textRect) +
                             ",\"font\":" + JsonReference(font) + ",\"textString\":" + JsonString(listed.text) +
                             ",\"fontSize\":" + std::to_string(listed.fontSize) + ",\"textColor\":" + JsonColor(listed.textColor) + "}";
    String error;
    if (!JsonToObjectOverwrite(json.c_str(), content->GetInstance(), error, kTransferOptionNone))
        Fail(std::string("cannot set up the 2D and UI scene's canvas content: ") + error.c_str());
}

// The GUI's behaviour, its skin the game's built-in one: a stand-in of the skin (only its
// reference is written) names "GameSkin/GameSkin.guiskin" of the built-in resources. Its script
// is the built-in skin's own, at its home there: a script of its own would join the game's
// script list unwritten (a null entry).
void AddGUI(ListedLevel& level, const ListedSpritesGUI& listed)
{
    const int64_t skinPathID = BuiltinResourcePathID("GameSkin/GameSkin.guiskin", "MonoBehaviour");
    if (skinPathID == 0)
        Fail("the built-in GUI skin is missing");
    MonoBehaviour* skin = Make<MonoBehaviour>();
    level.Own(*skin);
    skin->SetScript(BuiltinSkinScript().GetInstanceID());
    level.writer.MapExternalReference(skin->GetInstanceID(), kBuiltinResourceFileName, skinPathID);

    GameObject* guiObject = level.MakeGameObject("GUI");
    MonoBehaviour* gui = level.AddBehaviour(*guiObject, "SampleGUI", "2D and UI scene's GUI");
    const std::string json = "{\"skin\":" + JsonReference(*skin) + ",\"boxRect\":" + JsonRect(listed.box) +
                             ",\"labelRect\":" + JsonRect(listed.label) + ",\"labelText\":" + JsonString(listed.text) +
                             ",\"labelSize\":" + std::to_string(listed.fontSize) + "}";
    String error;
    if (!JsonToObjectOverwrite(json.c_str(), gui->GetInstance(), error, kTransferOptionNone))
        Fail(std::string("cannot set up the 2D and UI scene's GUI: ") + error.c_str());
}

void AddSprites(ListedLevel& level)
{
    const ListedSpritesUI& listed = *level.listed.Find<ListedSpritesUI>();
    std::map<std::string, Texture2D*> textures;
    for (const ListedSpriteTexture& texture : listed.textures)
        textures[texture.name] = MakeSpriteTexture(level, texture);

    Material* material = Make<Material>();
    level.Own(*material);
    material->SetName("Sprites");
    material->SetShader(level.SharedShader(kSpriteDefaultShaderPathID));
    MorixPropertySheet& saved = material->GetSavedProperties();
    saved.Clear();
    // Every material of a listed level carries the level's spot inner angle.
    saved.m_Floats[FastPropertyName("_SpotInnerAngle").GetId()] = level.spotInnerAngle;
    level.Add(*material, "the sprites' material");

    GameObject* groupObject = level.MakeGameObject("Sorting Group");
    level.TransformOf(*groupObject).SetLocalPosition(listed.groupPosition);
    SortingGroup* group = Make<SortingGroup>();
    groupObject->AppendComponentPair(group);
    group->SetSortingOrder(listed.groupOrder);

    if (listed.hasTilemap)
        AddTilemap(level, listed.tilemap, textures, *material);
    // One stand-in of the built-in font for the level's texts.
    Font* font = listed.hasTextMesh || listed.hasCanvas ? &BuiltinFont(level) : nullptr;
    if (listed.hasTextMesh)
        AddTextMesh(level, listed.textMesh, *font);
    if (listed.hasCanvas)
        AddCanvas(level, listed.canvas, *font);
    if (listed.hasGUI)
        AddGUI(level, listed.gui);

    for (const ListedSprite& entry : listed.sprites)
    {
        Texture2D& texture = *textures.at(entry.texture);
        const float side = float(texture.GetDataWidth());
        Sprite* sprite = CreateSprite(texture, Rectf(0.0f, 0.0f, side, side), entry.pivot, entry.pixelsPerUnit, 0, 0, entry.border);
        if (sprite == nullptr)
            Fail("cannot make the sprite " + entry.name);
        sprite->SetName(entry.name.c_str());
        level.Own(*sprite);
        level.Add(*sprite, "the sprite " + entry.name);

        GameObject* gameObject = level.MakeGameObject(entry.name.c_str());
        Vector3f position = entry.position;
        if (entry.grouped)
        {
            level.SetParent(*gameObject, *groupObject);
            position -= listed.groupPosition;
        }
        level.TransformOf(*gameObject).SetLocalPosition(position);
        SpriteRenderer* renderer = Make<SpriteRenderer>();
        gameObject->AppendComponentPair(renderer);
        renderer->SetMaterialCount(1);
        renderer->SetMaterialID(0, material->GetInstanceID());
        renderer->SetSprite(sprite->GetInstanceID());
        renderer->SetColor(entry.color);
        renderer->SetSortingOrder(static_cast<int16_t>(entry.sortingOrder));
        if (entry.sliced)
        {
            renderer->SetDrawMode(kSpriteDrawModeSliced);
            renderer->SetSize(entry.size);
        }
    }
}
} // namespace SpritesUILevel

const SceneKindWriting kSpritesUIWriting = {
    .scripts = SpritesUILevel::AddScripts,
    .afterCubes = SpritesUILevel::AddSprites,
    .sharedAssets = SpritesUILevel::AddShaders,
    .assembly = "MorixEngine.TilemapModule.dll",
    // The canvas content's classes, and the fonts and text generators it lays its text out with.
    .otherAssemblies = {"MorixEngine.UIModule.dll", "MorixEngine.TextRenderingModule.dll"},
};
} // namespace morix
