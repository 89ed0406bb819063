/*
 * Makes the GUI skin of the built-in resources and adds it to the file's writer: the textures
 * first, then the script, then the skin object, whose fields are filled from a JSON text. The
 * style table and the texture table meet through row names such as "GameSkin/box.png", and the
 * built-in resource table gives the rows their path IDs. The script waits in a static pointer from
 * the first request until the skin is added, so it has to be requested before that. The skin
 * services must be running when the JSON is applied.
 */
#include "Tools/SampleGame/Builder/BuiltinSkin.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Serialization/JsonSerializeModule.h"
#include "Runtime/Mono/Serialization/ScriptObjectJson.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/SampleGame/Builder/BuilderSupport.h"

namespace morix
{
namespace
{
// Looked up together with the type MonoBehaviour, so the table needs a row with exactly this name
// and type.
constexpr const char* kSkinRow = "GameSkin/GameSkin.guiskin";
constexpr const char* kSkinAssembly = "MorixEngine.IMGUIModule.dll";
// The skin's script, made before the game's managers list every script and written with the
// built-in resources.
MonoScript* s_SkinScript = nullptr;

// A style's state: the background's texture row (null: none) and the text colour.
struct SkinState
{
    // Compared by its characters with the rows of SkinTextures; a name that is not there fails the
    // build while the JSON is put together.
    const char* background;
    float textColor[4];
};

// One style of the skin, its members in the order they are stored.
struct SkinStyle
{
    // The key of the style in the skin's JSON, so it has to be the name of the script's field,
    // while the name below is the text stored inside the style.
    const char* field;
    const char* name;
    // In the order of stateNames in SkinJson: normal, hover, active, focused, then the same four
    // for the "on" side. Index 4 is therefore the normal look of a control that is on.
    SkinState states[8];
    // The outer index follows offsetNames in SkinJson. The window's last row {5, 5, 3, 7} is an
    // overflow of 5 left, 5 right, 3 top and 7 bottom.
    int32_t offsets[4][4]; // border, margin, padding, overflow: left, right, top, bottom
    int32_t fontSize;
    int32_t fontStyle;
    int32_t alignment;
    bool wordWrap;
    bool richText;
    int32_t clipping;
    int32_t imagePosition;
    float contentOffset[2];
    float fixedWidth;
    float fixedHeight;
    bool stretchWidth;
    bool stretchHeight;
};

constexpr float kLight[4] = {0.9f, 0.9f, 0.9f, 1.0f};
constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kPale[4] = {0.75f, 0.8f, 0.85f, 1.0f};

// An array member cannot be initialised from another array, so the macro spells out the four
// elements of the named colour.
#define MORIX_SKIN_COLOR(c) {c[0], c[1], c[2], c[3]}
#define MORIX_SKIN_STATE(row, c) SkinState{row, MORIX_SKIN_COLOR(c)}

// The rows are initialised by position, so a member added to SkinStyle or moved in it shifts every
// value after it in all six rows, often without a compile error, as the numbers convert to one
// another.
const std::array<SkinStyle, 6>& SkinStyles()
{
    // Built on the first call and shared afterwards. A null background means that the state is
    // stored without a texture: the box has one in its normal state only, and the label has none
    // at all.
    static const std::array<SkinStyle, 6> styles = {{
        {"m_box",
         "box",
         {MORIX_SKIN_STATE("GameSkin/box.png", kLight), MORIX_SKIN_STATE(nullptr, kLight), MORIX_SKIN_STATE(nullptr, kLight),
          MORIX_SKIN_STATE(nullptr, kLight), MORIX_SKIN_STATE(nullptr, kLight), MORIX_SKIN_STATE(nullptr, kLight),
          MORIX_SKIN_STATE(nullptr, kLight), MORIX_SKIN_STATE(nullptr, kLight)},
         {{2, 2, 2, 2}, {4, 4, 4, 4}, {4, 4, 4, 4}, {0, 0, 0, 0}},
         0, 0, 1, false, true, 0, 0, {0.0f, 0.0f}, 0.0f, 0.0f, true, false},
        {"m_button",
         "button",
         {MORIX_SKIN_STATE("GameSkin/button.png", kLight), MORIX_SKIN_STATE("GameSkin/button hover.png", kWhite),
          MORIX_SKIN_STATE("GameSkin/button active.png", kWhite), MORIX_SKIN_STATE(nullptr, kLight),
          MORIX_SKIN_STATE("GameSkin/button on.png", kWhite), MORIX_SKIN_STATE("GameSkin/button on hover.png", kWhite),
          MORIX_SKIN_STATE("GameSkin/button active.png", kWhite), MORIX_SKIN_STATE(nullptr, kLight)},
         {{2, 2, 2, 2}, {4, 4, 4, 4}, {6, 6, 3, 3}, {0, 0, 0, 0}},
         0, 0, 4, false, true, 1, 0, {0.0f, 0.0f}, 0.0f, 0.0f, true, false},
        {"m_toggle",
         "toggle",
         {MORIX_SKIN_STATE("GameSkin/toggle.png", kPale), MORIX_SKIN_STATE("GameSkin/toggle hover.png", kWhite),
          MORIX_SKIN_STATE("GameSkin/toggle active.png", kWhite), MORIX_SKIN_STATE(nullptr, kPale),
          MORIX_SKIN_STATE("GameSkin/toggle on.png", kPale), MORIX_SKIN_STATE("GameSkin/toggle on hover.png", kWhite),
          MORIX_SKIN_STATE("GameSkin/toggle on active.png", kWhite), MORIX_SKIN_STATE(nullptr, kPale)},
         {{2, 2, 2, 2}, {4, 4, 4, 4}, {15, 0, 3, 0}, {-1, 0, -4, 0}},
         0, 0, 0, false, true, 1, 0, {0.0f, 0.0f}, 0.0f, 0.0f, true, false},
        {"m_label",
         "label",
         {MORIX_SKIN_STATE(nullptr, kLight), MORIX_SKIN_STATE(nullptr, kLight), MORIX_SKIN_STATE(nullptr, kLight),
          MORIX_SKIN_STATE(nullptr, kLight), MORIX_SKIN_STATE(nullptr, kLight), MORIX_SKIN_STATE(nullptr, kLight),
          MORIX_SKIN_STATE(nullptr, kLight), MORIX_SKIN_STATE(nullptr, kLight)},
         {{0, 0, 0, 0}, {4, 4, 4, 4}, {2, 2, 3, 3}, {0, 0, 0, 0}},
         0, 0, 0, true, true, 0, 0, {0.0f, 0.0f}, 0.0f, 0.0f, true, false},
        {"m_textField",
         "textfield",
         {MORIX_SKIN_STATE("GameSkin/textfield.png", kPale), MORIX_SKIN_STATE("GameSkin/textfield hover.png", kLight),
          MORIX_SKIN_STATE(nullptr, kLight), MORIX_SKIN_STATE("GameSkin/textfield on.png", kWhite),
          MORIX_SKIN_STATE("GameSkin/textfield on.png", kWhite), MORIX_SKIN_STATE(nullptr, kLight), MORIX_SKIN_STATE(nullptr, kLight),
          MORIX_SKIN_STATE(nullptr, kLight)},
         {{2, 2, 2, 2}, {4, 4, 4, 4}, {3, 3, 3, 3}, {0, 0, 0, 0}},
         0, 0, 0, false, false, 1, 3, {0.0f, 0.0f}, 0.0f, 20.0f, true, false},
        {"m_window",
         "window",
         {MORIX_SKIN_STATE("GameSkin/window.png", kLight), MORIX_SKIN_STATE(nullptr, kLight), MORIX_SKIN_STATE(nullptr, kLight),
          MORIX_SKIN_STATE(nullptr, kLight), MORIX_SKIN_STATE("GameSkin/window on.png", kWhite), MORIX_SKIN_STATE(nullptr, kLight),
          MORIX_SKIN_STATE(nullptr, kLight), MORIX_SKIN_STATE(nullptr, kLight)},
         {{2, 2, 2, 2}, {0, 0, 0, 0}, {8, 8, 20, 8}, {5, 5, 3, 7}},
         0, 1, 1, false, true, 0, 0, {0.0f, -16.0f}, 0.0f, 0.0f, true, false},
    }};
    return styles;
}
#undef MORIX_SKIN_STATE
#undef MORIX_SKIN_COLOR

// Finds the path ID of a resource row by name and type together, so rows of different types may
// share a name. The first match wins, and a missing row ends the build; Fail does not return,
// which is why nothing follows it.
int64_t RowPathID(const BuiltinResourceTable& table, const char* name, const TypeRecord* type)
{
    for (const BuiltinResourceEntry& entry : table.GetEntries())
        if (std::strcmp(entry.name, name) == 0 && entry.type == type)
            return entry.localIdentifier;
    Fail(std::string("the built-in resource table has no ") + type->className + " " + name);
}

// Makes one readable texture of 8 x 8 texels from its two colours. The caller owns the result; the
// pixels and the settings are complete before it is added to the file.
Texture2D* MakeSkinTexture(const SkinTexture& made)
{
    Texture2D* texture = Make<Texture2D>();
    // The object's name is the row without its folder and extension: "GameSkin/button hover.png"
    // becomes "button hover". A row without a slash keeps its start, because npos + 1 is 0, and
    // one without a dot keeps its end.
    std::string name = made.row;
    name = name.substr(name.find('/') + 1);
    name = name.substr(0, name.rfind('.'));
    texture->SetName(name.c_str());
    constexpr int32_t size = kSkinTextureSize;
    // The image data is tested as well as the result, because the texels are written straight into
    // that memory below.
    if (!texture->InitTexture(size, size, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0) || texture->GetImageData() == nullptr)
        Fail(std::string("cannot make the skin texture ") + made.row);
    // The getter gives read access, so the cast is what lets the loop fill the texture's own
    // buffer in place, with no second copy to upload.
    uint8_t* texels = const_cast<uint8_t*>(texture->GetImageData()->GetData());
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            // With a side of 8 the edge is 28 texels and the fill the inner 6 x 6. The shape is
            // symmetric, so it does not matter whether row 0 is the top or the bottom.
            const bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            // Four bytes a texel, rows packed without gaps: texel (3, 2) starts at byte 4 * (2 * 8
            // + 3) = 76. This has to agree with the RGBA32 format chosen above.
            std::memcpy(texels + 4 * (y * size + x), edge ? made.border : made.fill, 4);
        }
    // Point filtered and clamped: a nine-sliced draw shows the border texels unblended.
    TextureSettings& settings = texture->GetSettingsForWrite();
    settings.filterMode = 0;
    settings.wrapU = 1;
    settings.wrapV = 1;
    settings.wrapW = 1;
    return texture;
}

// Nine significant digits are enough for a 32-bit float to be read back unchanged: 0.9f is written
// as 0.899999976, and whole values stay short, as in 1 or -16. The longest such text is well below
// 32 characters.
void AppendNumber(std::string& out, double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", value);
    out += text;
}

// Writes the colour as an object of four numbers, so kWhite gives {"r":1,"g":1,"b":1,"a":1}.
// Taking the array by reference keeps its length of four checked by the compiler.
void AppendColor(std::string& out, const float (&color)[4])
{
    const char* const names[4] = {"r", "g", "b", "a"};
    out += '{';
    for (int i = 0; i < 4; ++i)
    {
        out += std::string(i > 0 ? "," : "") + "\"" + names[i] + "\":";
        AppendNumber(out, color[i]);
    }
    out += '}';
}

// The skin's fields as the script object's JSON form; backgrounds by the instance IDs of the
// textures made for their rows.
std::string SkinJson(const std::vector<std::pair<const char*, InstanceID>>& textures)
{
    // Turns a row name into the instance ID of the texture made for it. ID 0 stands for no
    // texture, in the same way as the font is written below.
    const auto textureOf = [&](const char* row) -> InstanceID {
        if (row == nullptr)
            return 0;
        // The list is short, so a linear search is enough. The characters are compared because the
        // two tables hold separate string literals whose addresses need not be equal.
        for (const auto& [name, id] : textures)
            if (std::strcmp(name, row) == 0)
                return id;
        Fail(std::string("the skin names a texture it does not make: ") + row);
    };
    // The position in this list is the index into SkinStyle::states, so the two orders can only be
    // changed together.
    const char* const stateNames[8] = {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    const char* const offsetNames[4] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};
    // JSON needs the words true and false; std::to_string would turn a bool into 1 or 0.
    const auto flag = [](bool value) { return value ? "true" : "false"; };
    std::string json = "{";
    for (const SkinStyle& style : SkinStyles())
    {
        // Opens the style's object, which stays open through the states, offsets and text settings
        // until the brace and comma after the stretch flags.
        json += std::string("\"") + style.field + "\":{\"m_Name\":\"" + style.name + "\"";
        for (int s = 0; s < 8; ++s)
        {
            // The object of the state is left open here for its text colour, and the brace after
            // AppendColor closes it.
            json += std::string(",\"") + stateNames[s] + "\":{\"m_Background\":{\"instanceID\":" +
                    std::to_string(textureOf(style.states[s].background)) + "},\"m_TextColor\":";
            AppendColor(json, style.states[s].textColor);
            json += '}';
        }
        for (int o = 0; o < 4; ++o)
            json += std::string(",\"") + offsetNames[o] + "\":{\"m_Left\":" + std::to_string(style.offsets[o][0]) +
                    ",\"m_Right\":" + std::to_string(style.offsets[o][1]) + ",\"m_Top\":" + std::to_string(style.offsets[o][2]) +
                    ",\"m_Bottom\":" + std::to_string(style.offsets[o][3]) + "}";
        // No style names a font, so the reference is written with ID 0 and the size comes from the
        // table, where 0 is used throughout.
        json += ",\"m_Font\":{\"instanceID\":0},\"m_FontSize\":" + std::to_string(style.fontSize) +
                ",\"m_FontStyle\":" + std::to_string(style.fontStyle) + ",\"m_Alignment\":" + std::to_string(style.alignment) +
                ",\"m_WordWrap\":" + flag(style.wordWrap) + ",\"m_RichText\":" + flag(style.richText) +
                ",\"m_TextClipping\":" + std::to_string(style.clipping) + ",\"m_ImagePosition\":" + std::to_string(style.imagePosition) +
                ",\"m_ContentOffset\":{\"x\":";
        AppendNumber(json, style.contentOffset[0]);
        json += ",\"y\":";
        AppendNumber(json, style.contentOffset[1]);
        json += "},\"m_FixedWidth\":";
        AppendNumber(json, style.fixedWidth);
        json += ",\"m_FixedHeight\":";
        AppendNumber(json, style.fixedHeight);
        // The comma is written after every style, the last one included. That stays valid JSON
        // because the settings follow the loop.
        json += std::string(",\"m_StretchWidth\":") + flag(style.stretchWidth) + ",\"m_StretchHeight\":" + flag(style.stretchHeight) + "},";
    }
    // The three braces at the end close the selection colour, the settings and the whole object,
    // in that order.
    json += "\"m_Settings\":{\"m_DoubleClickSelectsWord\":true,\"m_TripleClickSelectsLine\":false,"
            "\"m_CursorColor\":{\"r\":1,\"g\":0.75,\"b\":0.25,\"a\":1},\"m_CursorFlashSpeed\":1.5,"
            "\"m_SelectionColor\":{\"r\":0.25,\"g\":0.5,\"b\":1,\"a\":0.5}}}";
    return json;
}
} // namespace

// The textures AddBuiltinSkin makes, one for each row. A new background needs an entry here, a
// Texture2D row of the same name in the resource table, and a style state that names it. The names
// are string literals, so the pointers to them stay valid for the whole run.
const std::vector<SkinTexture>& SkinTextures()
{
    static const std::vector<SkinTexture> textures = {
        {"GameSkin/box.png", {58, 64, 74, 255}, {150, 160, 175, 255}},
        {"GameSkin/button.png", {70, 90, 120, 255}, {170, 190, 220, 255}},
        {"GameSkin/button hover.png", {85, 110, 145, 255}, {170, 190, 220, 255}},
        {"GameSkin/button active.png", {45, 60, 85, 255}, {220, 230, 245, 255}},
        {"GameSkin/button on.png", {60, 120, 90, 255}, {170, 220, 190, 255}},
        {"GameSkin/button on hover.png", {75, 140, 105, 255}, {170, 220, 190, 255}},
        {"GameSkin/toggle.png", {40, 44, 52, 255}, {150, 160, 175, 255}},
        {"GameSkin/toggle hover.png", {55, 60, 70, 255}, {170, 180, 195, 255}},
        {"GameSkin/toggle active.png", {30, 34, 40, 255}, {200, 210, 225, 255}},
        {"GameSkin/toggle on.png", {80, 160, 110, 255}, {200, 235, 210, 255}},
        {"GameSkin/toggle on hover.png", {95, 175, 125, 255}, {210, 240, 220, 255}},
        {"GameSkin/toggle on active.png", {65, 135, 95, 255}, {220, 245, 230, 255}},
        {"GameSkin/window.png", {34, 38, 46, 240}, {120, 130, 145, 255}},
        {"GameSkin/window on.png", {40, 46, 56, 250}, {180, 190, 205, 255}},
        {"GameSkin/textfield.png", {20, 22, 26, 255}, {110, 118, 130, 255}},
        {"GameSkin/textfield hover.png", {26, 28, 34, 255}, {140, 150, 165, 255}},
        {"GameSkin/textfield on.png", {26, 28, 34, 255}, {200, 210, 225, 255}},
    };
    return textures;
}

// The returned reference is dropped: the call is made for its effect of creating and noting the
// script, and it does nothing more if a level has asked for the script already.
void NoteBuiltinSkinScript() { BuiltinSkinScript(); }

// Creates the script once and gives the same object to later callers until AddBuiltinSkin takes it
// over. Its home is noted at creation, so the list of script homes gets one entry however many
// callers there are.
MonoScript& BuiltinSkinScript()
{
    if (s_SkinScript != nullptr)
        return *s_SkinScript;
    // Without a scripting manager the class stays null, so both cases end in the same failure
    // message.
    MonoManager* manager = static_cast<MonoManager*>(GetGameManagerByIndex(kManagerSlotMonoManager));
    MonoClass* klass = manager != nullptr ? manager->FindClassInAssembly("GUISkin", "MorixEngine", kSkinAssembly) : nullptr;
    if (klass == nullptr)
        Fail(std::string("the GUI skin class is missing from ") + kSkinAssembly);
    // Checked before the script is made. The home noted here and the ID under which AddBuiltinSkin
    // stores the script have to be equal, or the scripting manager would list a script at the
    // wrong place.
    const int64_t pathID = BuiltinResourcePathID("GUISkin", "MonoScript");
    if (pathID == 0)
        Fail("the built-in resource table has no MonoScript GUISkin");
    s_SkinScript = CreateMonoScriptForClass(klass);
    NoteScriptHome(*s_SkinScript, kBuiltinResourceFileName, pathID);
    return *s_SkinScript;
}

void StartSkinServices()
{
    InitializeIMGUIModule();
    JsonSerializeOnEngineInit();
}

// Stops the services in the reverse order of their start.
void StopSkinServices()
{
    JsonSerializeOnEngineCleanup();
    CleanupIMGUIModule();
}

// Adds the objects in the order in which they depend on one another: the JSON needs the textures'
// instance IDs, and the skin needs the script's. Each goes into the returned list before it is
// added, and the list must not be deleted before the file is written.
std::vector<Object*> AddBuiltinSkin(const BuiltinResourceTable& table, AssetFileWriter& writer)
{
    std::vector<Object*> made;
    std::vector<std::pair<const char*, InstanceID>> textures;
    for (const SkinTexture& row : SkinTextures())
    {
        Texture2D* texture = MakeSkinTexture(row);
        made.push_back(texture);
        // Keeps the row's pointer rather than a copy of the text, which SkinTextures keeps alive.
        textures.emplace_back(row.row, texture->GetInstanceID());
        AssetFileObjectOptions options;
        options.pathID = RowPathID(table, row.row, Texture2D::GetStaticTypeRecord());
        // The writer has to answer with the very ID that was asked for, because the resource table
        // already promises that place to whoever looks the row up.
        if (writer.AddObject(*texture, options) != options.pathID)
            Fail(std::string("cannot add the skin texture ") + row.row);
    }

    MonoScript* script = s_SkinScript;
    if (script == nullptr)
        Fail("the GUI skin's script was not made before the game's managers");
    // Ownership passes to the returned list here. Clearing the pointer keeps it from dangling once
    // the caller deletes the objects, but a later BuiltinSkinScript call would make and note a
    // second script.
    s_SkinScript = nullptr;
    made.push_back(script);
    AssetFileObjectOptions scriptOptions;
    scriptOptions.pathID = RowPathID(table, "GUISkin", MonoScript::GetStaticTypeRecord());
    if (writer.AddObject(*script, scriptOptions) != scriptOptions.pathID)
        Fail("cannot add the GUI skin's script");

    MonoBehaviour* skin = Make<MonoBehaviour>();
    made.push_back(skin);
    skin->SetName("GameSkin");
    skin->SetScript(script->GetInstanceID());
    // The managed instance exists once the script is set, and the JSON is written into that
    // instance, so it is tested first.
    if (skin->GetInstance() == nullptr)
        Fail("the built-in GUI skin has no instance");
    String error;
    // Fills the fields of the existing instance. The backgrounds are named by instance ID alone,
    // so the textures have to be alive at this point.
    const bool filled = JsonToObjectOverwrite(SkinJson(textures).c_str(), skin->GetInstance(), error, kTransferOptionNone);
    if (!filled)
        Fail(std::string("cannot fill the built-in GUI skin: ") + error.c_str());
    AssetFileObjectOptions skinOptions;
    skinOptions.pathID = RowPathID(table, kSkinRow, MonoBehaviour::GetStaticTypeRecord());
    // The skin's type names its script, which the store then reads ahead of the skin: the
    // skin's fields are read with its class known.
    skinOptions.scriptTypeIndex = writer.AddScriptReference(0, scriptOptions.pathID);
    if (writer.AddObject(*skin, skinOptions) != skinOptions.pathID)
        Fail("cannot add the built-in GUI skin");
    return made;
}
} // namespace morix
