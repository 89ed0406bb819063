// The shaders the engine reaches by name, seen through the player's own start-up on the sample
// game: the error and clear shaders come from the game's built-in resources, as does the default
// font "Arial.ttf" (DejaVu Sans, dynamic, on the text shader), and the game's
// shader name map answers an old shader name with the shader under its new name. The deferred
// paths' light-volume meshes come from the built-in resources too, by instance ID, and are
// loaded again after being unloaded. The player's
// entry runs inside the test program ("builtin-shaders" scenario) so that it can be asked what
// it found once the engine's graphics are up.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Serialization/ScriptObjectJson.h"
#include "Runtime/Rendering/BuiltinLoop/LightShapes.h"
#include "Modules/IMGUI/Skin/GUISkinDefaults.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Layout/TextPlacement.h"
#include "Player/PlayerEngine.h"
#include "Player/PlayerEntry.h"
#include "Player/Tests/Fixtures/EntryScenario.h"
#include "Player/Tests/Fixtures/TestRunFolder.h"
#include "Tools/TestSupport/ChildProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace fs = std::filesystem;

// Step 32 follows the engine's graphics initialisation.
constexpr int kStepAfterGraphics = 32;
// Step 35 follows the first scene's load.
constexpr int kStepAfterFirstScene = 35;

// Writes one line about a shader in the wording the tests look for. It runs in the child process,
// so standard output is the way its findings reach the test.
void PrintShader(const char* what, const Shader* shader)
{
    // A missing shader is a finding, not a failure: the run without built-in resources expects
    // exactly these "none" lines.
    if (shader == nullptr)
    {
        std::printf("%s: none\n", what);
        return;
    }
    // Woken when loaded: its parsed form and program blob became its runtime form.
    const ShaderRuntime* runtime = shader->GetRuntime();
    // All three conditions have to hold. The runtime form must exist, it must have at least one
    // subshader, and the parsed form must be gone, which shows that it was consumed while the
    // runtime form was made. A shader that still holds its parsed form is printed as "missing".
    const bool built = runtime != nullptr && runtime->GetSubShaderCount() > 0 && shader->GetParsedForm() == nullptr;
    std::printf("%s: %s, runtime form %s\n", what, shader->GetName(), built ? "built" : "missing");
}

// Declared ahead because ReportShadersFound calls both, while their definitions follow it.
void ReportDefaultFont();
void ReportBuiltinSkin();

// Receives the number of the start-up step and acts on two of them. The graphics report at step 32
// is therefore printed before the skin report at step 35, and the expected line lists rely on that
// order.
void ReportShadersFound(int step)
{
    // The skin's class is known once the first scene's load has loaded the game's assemblies.
    if (step == kStepAfterFirstScene)
        ReportBuiltinSkin();
    // Step 35 also leaves here, after its skin report, so the shaders, meshes and font are
    // reported once.
    if (step != kStepAfterGraphics)
        return;
    PrintShader("error shader", GetErrorShaderIfLoaded());
    PrintShader("clear shader", GetClearShader());
    const ScriptMapper* mapper = ScriptMapperInstance();
    // Asks for the old name. PrintShader then writes the name the found shader itself carries,
    // "Legacy Shaders/Diffuse", and that shows the mapping took place.
    PrintShader("Diffuse", mapper != nullptr ? mapper->LookUpShaderByName(String("Diffuse")) : nullptr);
    // The load comes before the IDs are read, since it is what the report on the three meshes
    // depends on.
    LoadLightVolumeMeshes();
    const LightVolumeMeshes& meshes = GetLightVolumeMeshes();
    // Gives -1 for a zero ID or for an ID with no object behind it, which keeps a mesh that is
    // absent apart from one that has no vertices. The cast to Mesh is unchecked, so it must be
    // given IDs of meshes and nothing else.
    const auto vertexCount = [](InstanceID id) {
        const Object* object = id != 0 ? FindInInstanceIDMap(id, false) : nullptr;
        return object != nullptr ? static_cast<int>(static_cast<const Mesh*>(object)->GetVertexCount()) : -1;
    };
    std::printf("light volumes: icosahedron %d, icosphere %d, pyramid %d vertices\n", vertexCount(meshes.icosahedron),
                vertexCount(meshes.icosphere), vertexCount(meshes.pyramid));
    ReportDefaultFont();
    // Unloaded as unused assets are: the object goes, its file's mapping stays.
    if (meshes.icosahedron != 0 && FindInInstanceIDMap(meshes.icosahedron, false) != nullptr)
    {
        // A copy of the ID, kept apart from the structure because the second load may write there.
        // It is the value that the later lookup and the "same ID" comparison are made against.
        const InstanceID before = meshes.icosahedron;
        DeleteObjectsBatch(&before, 1);
        // Looked up before the second load. Afterwards the mesh would be found again, and nothing
        // would show that it had really gone in between.
        const bool unloaded = FindInInstanceIDMap(before, false) == nullptr;
        LoadLightVolumeMeshes();
        // The expected outcome is "gone", "same ID" and 12 vertices: the mesh was really deleted,
        // then came back under the ID it had before, so references held by ID still lead to it.
        std::printf("icosahedron after unloading (%s): %s, %d vertices\n", unloaded ? "gone" : "still there",
                    meshes.icosahedron == before ? "same ID" : "other ID", vertexCount(meshes.icosahedron));
    }
    // Pushes the report out of the stdio buffer now, so it is not lost if a later start-up step
    // ends the process abruptly.
    std::fflush(stdout);
}

// The default font's record and the glyphs of "Hg" at its size, as the font places them.
void ReportDefaultFont()
{
    Font* font = GetDefaultFont();
    if (font == nullptr)
    {
        std::printf("default font: none\n");
        return;
    }
    FontRecord& record = font->GetRecord();
    // Four decimals are enough to check the scaling from font units to pixels. At size 16 the
    // ascent is 1901 * 16 / 2048 = 14.8515625, printed as 14.8516, and the line spacing is 2384 *
    // 16 / 2048 = 18.625. A names list with fewer than two entries prints "-" in the empty places.
    std::printf("default font: %s, %s, size %d, names %s/%s, ascent %.4f, line spacing %.4f\n", font->GetName(),
                record.IsDynamic() ? "dynamic" : "static", font->m_FontSize,
                record.m_FontNames.empty() ? "-" : record.m_FontNames[0].c_str(),
                record.m_FontNames.size() < 2 ? "-" : record.m_FontNames[1].c_str(), static_cast<double>(record.m_Ascent),
                static_cast<double>(font->m_LineSpacing));
    // The font holds its material as an instance ID, which has to be resolved to an object first.
    // If that gives nothing, the line reads "default font material: none".
    const Material* material = PPtr<Material>::FromInstanceID(font->GetMaterial()).Get();
    PrintShader("default font material", material != nullptr ? material->GetShader() : nullptr);
    const uint16_t text[] = {'H', 'g'};
    // The font is dynamic, so its glyphs have to be requested before they can be looked up or
    // measured. Size 0 stands for the font's own size, 16 here. The calls below repeat the same
    // size, style and scale, because they must ask for the same glyphs as this request.
    const bool placed = record.RequestCharacters(text, 2, 0, kFontStyleNormal, nullptr, 1.0f);
    for (uint16_t code : text)
    {
        // When the request as a whole failed, both characters are reported as not placed and the
        // cache is not consulted.
        if (!placed || !record.FindCachedCharacter(code, 0, kFontStyleNormal, nullptr, 1.0f))
        {
            std::printf("%c: not placed\n", static_cast<char>(code));
            continue;
        }
        Rectf vert, uv;
        bool flipped = false;
        // Fills vert, uv and flipped, of which only vert is printed. For H, a 10 x 12 bitmap at
        // (1, 12) with one pixel of padding gives x 1 - 1 = 0, y 12 + 1 = 13, width 10 + 2 = 12
        // and height -(12 + 2) = -14. The negative height means that the rectangle starts at the
        // glyph's top edge and runs down.
        record.GetCharacterRects(code, 0, kFontStyleNormal, 1.0f, vert, uv, flipped, nullptr);
        // %g drops trailing zeros, so whole pixel values appear as "12", the form the expected
        // lines use.
        std::printf("%c: advance %g, vert %g %g %g %g\n", static_cast<char>(code),
                    static_cast<double>(record.GetCharacterAdvance(code, 0, kFontStyleNormal)), static_cast<double>(vert.x),
                    static_cast<double>(vert.y), static_cast<double>(vert.width), static_cast<double>(vert.height));
    }
}

// The GUI's built-in skin as the engine loaded it: its script object's fields as JSON, then each
// background texture it names, with its size, sampling and the texels of a corner and the
// centre.
void ReportBuiltinSkin()
{
    Object* found = GetGUIBuiltinSkin(0);
    // The skin arrives as a plain Object, so its type record is checked before the static_cast. An
    // object of another type is treated the same as no skin.
    MonoBehaviour* skin = found != nullptr && TypeRecord::IsDerivedFrom(found->GetTypeRecord(), MonoBehaviour::GetStaticTypeRecord())
                              ? static_cast<MonoBehaviour*>(found)
                              : nullptr;
    // The fields live in the script instance, not in the MonoBehaviour, so a behaviour without an
    // instance has nothing to write as JSON and counts as missing.
    if (skin == nullptr || skin->GetInstance() == nullptr)
    {
        std::printf("built-in skin: none\n");
        return;
    }
    String json;
    ObjectToJson(skin->GetInstance(), json, false, kTransferOptionNone);
    // The JSON has to stay on this one line: the test picks the line by its start and parses the
    // rest of it as a document.
    std::printf("built-in skin %s: %s\n", skin->GetName(), json.c_str());
    const std::string text = json.c_str();
    std::vector<InstanceID> reported;
    const std::string key = "\"instanceID\":";
    // Scans the JSON as text instead of walking its structure, so object references are found at
    // whatever depth they stand. Each search starts one character after the last hit, which ends
    // the loop once no key is left.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
    {
        // strtol stops at the first character that is not part of the number, so
        // "instanceID":1234} yields 1234. It reads a minus sign too.
        const InstanceID id = static_cast<InstanceID>(std::strtol(text.c_str() + at + key.size(), nullptr, 10));
        // Zero means that nothing is referenced, as for a state without a background. Repeats are
        // dropped because states share textures: "button active" serves both m_Active and
        // m_OnActive. The test counts the reported lines, so a second line for one texture would
        // break it.
        if (id == 0 || std::find(reported.begin(), reported.end(), id) != reported.end())
            continue;
        reported.push_back(id);
        Texture2D* texture = PPtr<Texture2D>::FromInstanceID(id).Get();
        const int32_t width = texture != nullptr ? texture->GetDataWidth() : 0, height = texture != nullptr ? texture->GetDataHeight() : 0;
        const TextureImageData* image = texture != nullptr ? texture->GetImageData() : nullptr;
        // The texels are read as raw bytes below, so the format must be four bytes per texel and
        // the data must hold the whole image: 4 * 8 * 8 = 256 bytes for an 8 x 8 texture. The
        // product is made in 64 bits so that large sizes cannot overflow.
        if (image == nullptr || texture->GetTextureFormat() != kTexFormatRGBA32 ||
            image->GetDataSize() < uint64_t(4) * uint64_t(width) * uint64_t(height))
        {
            // This line does not fit the test's scan pattern, so a texture that cannot be read
            // ends up missing from the test's list and its count.
            std::printf("skin texture %d: none\n", id);
            continue;
        }
        const uint8_t* corner = image->GetData();
        // Byte offset of the middle texel, with rows of width texels. For 8 x 8 that is 4 * (4 * 8
        // + 4) = 144, the texel in column 4 of row 4, well inside the border.
        const uint8_t* centre = corner + 4 * ((height / 2) * width + width / 2);
        const TextureSettings& settings = texture->GetSettings();
        // The test takes this line apart with a matching sscanf pattern, so the wording and the
        // order of the values must change in both places together.
        std::printf("skin texture %d: %s %dx%d filter %d wrap %d %d, corner %d %d %d %d, centre %d %d %d %d\n", id, texture->GetName(),
                    width, height, settings.filterMode, settings.wrapU, settings.wrapV, corner[0], corner[1], corner[2], corner[3],
                    centre[0], centre[1], centre[2], centre[3]);
    }
}

// Has static storage because its address is handed over, and the observer must still exist while
// the player's entry runs.
const PlayerStartupObserver kShadersObserver = {&ReportShadersFound};

// googletest builds a new fixture for each test, so no test shares a run folder object with
// another.
class PlayerBuiltinShaders : public testing::Test
{
protected:
    // Runs the scenario in a child process against the given game path and returns its exit code
    // and output. The path is the game's name without the "_Data" ending of the folder beside it.
    test::ChildResult Start(const std::string& game)
    {
        // Also creates the home folder itself. Both must exist before the child starts, as its
        // environment points to them.
        fs::create_directories(home / ".config");
        // HOME and XDG_CONFIG_HOME keep the player's files inside the run folder, away from the
        // user's own. SDL's offscreen and dummy drivers let it start on a machine without a
        // display or sound device, and the frame limit makes it end by itself.
        return test::RunEntryScenario("builtin-shaders", game, {"-nographics", "-logfile", log.string(), "-quit-after-frames", "1"},
                                      {{"HOME", home.string()},
                                       {"XDG_CONFIG_HOME", (home / ".config").string()},
                                       {"SDL_VIDEODRIVER", "offscreen"},
                                       {"SDL_AUDIODRIVER", "dummy"}});
    }

    // These members are initialised in the order of their declaration, and each later path is
    // derived from an earlier one, so the order has to be kept.
    test::TestRunFolder folder{"shaders"};
    const fs::path& root = folder.Path();
    const fs::path home = root / "home";
    const fs::path log = root / "player.log";
};

// Returns the file's bytes unchanged. A file that cannot be opened gives an empty string, not an
// error.
std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace MORIX_TEST_LOCAL

// The child's side of the tests: its return value becomes the exit code they check. The local
// namespace is closed around it because a function of namespace test has to be defined in a
// namespace that encloses test.
int test::RunBuiltinShadersScenario(int argc, char** argv)
{
    using namespace MORIX_TEST_LOCAL;
    // Set before PlayerEntry, because the steps it reports on run inside that call.
    SetPlayerStartupObserver(&kShadersObserver);
    engine::InstallPlayerEngine();
    return PlayerEntry(argc, argv, engine::GetPlayerEngineSteps());
}
namespace MORIX_TEST_LOCAL
{

TEST_F(PlayerBuiltinShaders, TheSampleGameFindsItsShadersByName)
{
    const test::ChildResult run = Start(MORIX_SAMPLE_GAME_FOLDER "/SampleGame");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The vertex counts fit meshes with shared corners: 12 for an icosahedron, 5 for a pyramid
    // with a square base, and 162 for an icosahedron split twice, 12 + 30 edges = 42, then 42 +
    // 120 edges = 162. The font's lines are printed between the last two entries, so they are
    // checked in a list of their own.
    EXPECT_TRUE(test::HasLinesInOrder(run.output, {"error shader: Hidden/InternalErrorShader, runtime form built",
                                                   "clear shader: Hidden/InternalClear, runtime form built",
                                                   "Diffuse: Legacy Shaders/Diffuse, runtime form built",
                                                   "light volumes: icosahedron 12, icosphere 162, pyramid 5 vertices",
                                                   "icosahedron after unloading (gone): same ID, 12 vertices"}))
        << run.output;
    // DejaVu Sans at 16 pixels by FreeType itself (python3-freetype, no hinting): ascender 1901
    // and height 2384 of 2048 units; H advances 12 with a 10 x 12 bitmap at (1, 12), g advances
    // 10 with a 9 x 13 bitmap at (0, 9); the glyph quads take the font's padding of one pixel on
    // every side. The face's family joins the front of the names.
    EXPECT_TRUE(test::HasLinesInOrder(
        run.output, {"default font: Arial, dynamic, size 16, names DejaVu Sans/Arial, ascent 14.8516, line spacing 18.6250",
                     "default font material: GUI/Text Shader, runtime form built", "H: advance 12, vert 0 13 12 -14",
                     "g: advance 10, vert -1 10 11 -15"}))
        << run.output;
    // A resource that fails to load leaves this phrase in the player's log. The run without
    // built-in resources checks that the phrase does appear there.
    const std::string logged = ReadFile(log);
    EXPECT_EQ(logged.find("could not be loaded"), std::string::npos) << logged;
}

// One style of the built-in skin as the game's builder means it: the background's texture name
// ("" none) and text colour of each state, then the offsets and the text and layout settings.
struct ExpectedSkinStyle
{
    // The key of the style in the skin's JSON. The style's own name is separate and can differ in
    // more than the prefix, as in m_textField and "textfield".
    const char* field;
    const char* name;
    // Indexed like stateNames in the test: normal, hover, active, focused, then the same four for
    // the "on" states.
    const char* backgrounds[8];
    float textColors[8][4];
    // Rows are border, margin, padding and overflow; columns are left, right, top and bottom. The
    // window's third row, {8, 8, 20, 8}, is thus a padding of 20 at the top and 8 on the other
    // sides.
    int offsets[4][4];
    int fontSize, fontStyle, alignment;
    bool wordWrap, richText;
    int clipping, imagePosition;
    float contentOffset[2];
    float fixedWidth, fixedHeight;
    bool stretchWidth, stretchHeight;
};

// A macro because a C array member cannot be initialised from another array: the braces have to be
// written out in each place. The three colour macros are undefined again right after the table.
#define MORIX_L                                                                                                                            \
    {                                                                                                                                      \
        0.9f, 0.9f, 0.9f, 1.0f                                                                                                             \
    }
#define MORIX_W                                                                                                                            \
    {                                                                                                                                      \
        1.0f, 1.0f, 1.0f, 1.0f                                                                                                             \
    }
#define MORIX_P                                                                                                                            \
    {                                                                                                                                      \
        0.75f, 0.8f, 0.85f, 1.0f                                                                                                           \
    }
// The values are matched to the members of ExpectedSkinStyle by position alone, so a member added
// or moved there has to be added or moved in each entry here. Many neighbours are plain numbers,
// and the compiler would accept a shifted entry.
const ExpectedSkinStyle kExpectedSkin[] = {
    {"m_box",
     "box",
     {"box", "", "", "", "", "", "", ""},
     {MORIX_L, MORIX_L, MORIX_L, MORIX_L, MORIX_L, MORIX_L, MORIX_L, MORIX_L},
     {{2, 2, 2, 2}, {4, 4, 4, 4}, {4, 4, 4, 4}, {0, 0, 0, 0}},
     0,
     0,
     1,
     false,
     true,
     0,
     0,
     {0, 0},
     0,
     0,
     true,
     false},
    {"m_button",
     "button",
     {"button", "button hover", "button active", "", "button on", "button on hover", "button active", ""},
     {MORIX_L, MORIX_W, MORIX_W, MORIX_L, MORIX_W, MORIX_W, MORIX_W, MORIX_L},
     {{2, 2, 2, 2}, {4, 4, 4, 4}, {6, 6, 3, 3}, {0, 0, 0, 0}},
     0,
     0,
     4,
     false,
     true,
     1,
     0,
     {0, 0},
     0,
     0,
     true,
     false},
    {"m_toggle",
     "toggle",
     {"toggle", "toggle hover", "toggle active", "", "toggle on", "toggle on hover", "toggle on active", ""},
     {MORIX_P, MORIX_W, MORIX_W, MORIX_P, MORIX_P, MORIX_W, MORIX_W, MORIX_P},
     {{2, 2, 2, 2}, {4, 4, 4, 4}, {15, 0, 3, 0}, {-1, 0, -4, 0}},
     0,
     0,
     0,
     false,
     true,
     1,
     0,
     {0, 0},
     0,
     0,
     true,
     false},
    {"m_label",
     "label",
     {"", "", "", "", "", "", "", ""},
     {MORIX_L, MORIX_L, MORIX_L, MORIX_L, MORIX_L, MORIX_L, MORIX_L, MORIX_L},
     {{0, 0, 0, 0}, {4, 4, 4, 4}, {2, 2, 3, 3}, {0, 0, 0, 0}},
     0,
     0,
     0,
     true,
     true,
     0,
     0,
     {0, 0},
     0,
     0,
     true,
     false},
    {"m_textField",
     "textfield",
     {"textfield", "textfield hover", "", "textfield on", "textfield on", "", "", ""},
     {MORIX_P, MORIX_L, MORIX_L, MORIX_W, MORIX_W, MORIX_L, MORIX_L, MORIX_L},
     {{2, 2, 2, 2}, {4, 4, 4, 4}, {3, 3, 3, 3}, {0, 0, 0, 0}},
     0,
     0,
     0,
     false,
     false,
     1,
     3,
     {0, 0},
     0,
     20,
     true,
     false},
    {"m_window",
     "window",
     {"window", "", "", "", "window on", "", "", ""},
     {MORIX_L, MORIX_L, MORIX_L, MORIX_L, MORIX_W, MORIX_L, MORIX_L, MORIX_L},
     {{2, 2, 2, 2}, {0, 0, 0, 0}, {8, 8, 20, 8}, {5, 5, 3, 7}},
     0,
     1,
     1,
     false,
     true,
     0,
     0,
     {0, -16},
     0,
     0,
     true,
     false},
};
#undef MORIX_L
#undef MORIX_W
#undef MORIX_P

// Each background: its fill and its one-texel border, RGBA bytes.
const struct
{
    const char* name;
    // Compared with the centre texel, while the border is compared with the corner texel.
    int fill[4];
    int border[4];
} kExpectedSkinTextures[] = {
    {"box", {58, 64, 74, 255}, {150, 160, 175, 255}},
    {"button", {70, 90, 120, 255}, {170, 190, 220, 255}},
    {"button hover", {85, 110, 145, 255}, {170, 190, 220, 255}},
    {"button active", {45, 60, 85, 255}, {220, 230, 245, 255}},
    {"button on", {60, 120, 90, 255}, {170, 220, 190, 255}},
    {"button on hover", {75, 140, 105, 255}, {170, 220, 190, 255}},
    {"toggle", {40, 44, 52, 255}, {150, 160, 175, 255}},
    {"toggle hover", {55, 60, 70, 255}, {170, 180, 195, 255}},
    {"toggle active", {30, 34, 40, 255}, {200, 210, 225, 255}},
    {"toggle on", {80, 160, 110, 255}, {200, 235, 210, 255}},
    {"toggle on hover", {95, 175, 125, 255}, {210, 240, 220, 255}},
    {"toggle on active", {65, 135, 95, 255}, {220, 245, 230, 255}},
    {"window", {34, 38, 46, 240}, {120, 130, 145, 255}},
    {"window on", {40, 46, 56, 250}, {180, 190, 205, 255}},
    {"textfield", {20, 22, 26, 255}, {110, 118, 130, 255}},
    {"textfield hover", {26, 28, 34, 255}, {140, 150, 165, 255}},
    {"textfield on", {26, 28, 34, 255}, {200, 210, 225, 255}},
};

// Returns the first matching line without its line break, or an empty string if there is none,
// which the caller has to check before using it.
std::string LineStartingWith(const std::string& output, const std::string& start)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0)
            return line;
    return "";
}

// The built-in skin the builder wrote, as the player's loaders read it from the built-in
// resources: every field of every style, the cursor settings, and the backgrounds' texels.
TEST_F(PlayerBuiltinShaders, TheBuiltinSkinReadsBackWithEveryStyleField)
{
    const test::ChildResult run = Start(MORIX_SAMPLE_GAME_FOLDER "/SampleGame");
    // An ASSERT, because everything below reads the output of this run and would only add
    // misleading failures if the child had gone wrong.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string line = LineStartingWith(run.output, "built-in skin GameSkin: ");
    ASSERT_FALSE(line.empty()) << run.output;
    rapidjson::Document skin;
    // Skips exactly the prefix that LineStartingWith matched, so the two strings must stay equal.
    skin.Parse(line.c_str() + std::strlen("built-in skin GameSkin: "));
    ASSERT_FALSE(skin.HasParseError()) << line;
    ASSERT_TRUE(skin.IsObject()) << line;

    // The textures by the instance IDs the child reported.
    std::vector<std::pair<int, std::string>> textureNames;
    std::istringstream lines(run.output);
    for (std::string reported; std::getline(lines, reported);)
    {
        int id = 0;
        // The scan reads at most 63 characters, which leaves room for the terminating zero.
        char name[64] = {};
        int w = 0, h = 0, filter = -1, wrapU = -1, wrapV = -1, c[4] = {}, m[4] = {};
        // 15 values make a full match: ID, name, two sizes, filter and two wraps are 7, and two
        // texels of four channels are 8. Other lines stop earlier and are skipped; "skin texture
        // 5: none" yields 2. The name pattern takes lower-case letters and spaces only, so a
        // texture name with other characters would be skipped as well.
        if (std::sscanf(reported.c_str(), "skin texture %d: %63[a-z ] %dx%d filter %d wrap %d %d, corner %d %d %d %d, centre %d %d %d %d",
                        &id, name, &w, &h, &filter, &wrapU, &wrapV, &c[0], &c[1], &c[2], &c[3], &m[0], &m[1], &m[2], &m[3]) != 15)
            continue;
        std::string trimmed = name;
        // The name pattern accepts spaces and so also swallows the one before the size. For
        // "button hover " the last other character is at index 11, and everything from 12 on is
        // erased.
        trimmed.erase(trimmed.find_last_not_of(' ') + 1);
        textureNames.emplace_back(id, trimmed);
        SCOPED_TRACE(trimmed);
        EXPECT_EQ(w, 8);
        EXPECT_EQ(h, 8);
        EXPECT_EQ(filter, 0);
        EXPECT_EQ(wrapU, 1);
        EXPECT_EQ(wrapV, 1);
        // Without this flag a texture whose name is not in the table would pass unnoticed, as the
        // loop would simply compare nothing.
        bool known = false;
        for (const auto& expected : kExpectedSkinTextures)
        {
            if (trimmed != expected.name)
                continue;
            known = true;
            for (int i = 0; i < 4; ++i)
            {
                EXPECT_EQ(c[i], expected.border[i]) << "corner channel " << i;
                EXPECT_EQ(m[i], expected.fill[i]) << "centre channel " << i;
            }
        }
        EXPECT_TRUE(known) << reported;
    }
    // Instance IDs are looked up among those this run reported, so the table can hold names in
    // their place. Zero becomes "", the table's sign for no background. An unreported ID becomes a
    // text that equals no table name, so the comparison fails and shows the ID.
    const auto nameOf = [&](int id) -> std::string {
        if (id == 0)
            return "";
        for (const auto& [known, name] : textureNames)
            if (known == id)
                return name;
        return "<unreported " + std::to_string(id) + ">";
    };

    // The expected floats are not exact decimals: 0.9f widens to about 0.89999998, roughly 2.4e-8
    // from the 0.9 in the JSON, well within the tolerance. A value that is not a number gives
    // false instead of reaching GetDouble.
    const auto near = [](const rapidjson::Value& value, float expected) {
        return value.IsNumber() && std::fabs(value.GetDouble() - double(expected)) < 1e-6;
    };
    // The order of these names gives the columns of ExpectedSkinStyle their meaning, and the same
    // goes for the offset, side and channel names below.
    const char* const stateNames[8] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                       "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    const char* const offsetNames[4] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};
    const char* const sideNames[4] = {"m_Left", "m_Right", "m_Top", "m_Bottom"};
    const char* const channels[4] = {"r", "g", "b", "a"};
    for (const ExpectedSkinStyle& expected : kExpectedSkin)
    {
        SCOPED_TRACE(expected.field);
        // Presence and type are asserted before use, since rapidjson's operator[] and typed
        // getters require them. ASSERT leaves the test at once, so later styles are not checked
        // after such a failure.
        ASSERT_TRUE(skin.HasMember(expected.field) && skin[expected.field].IsObject()) << line;
        const rapidjson::Value& style = skin[expected.field];
        ASSERT_TRUE(style.HasMember("m_Name") && style["m_Name"].IsString());
        EXPECT_STREQ(style["m_Name"].GetString(), expected.name);
        for (int s = 0; s < 8; ++s)
        {
            SCOPED_TRACE(stateNames[s]);
            ASSERT_TRUE(style.HasMember(stateNames[s]));
            const rapidjson::Value& state = style[stateNames[s]];
            ASSERT_TRUE(state.HasMember("m_Background") && state["m_Background"].HasMember("instanceID"));
            // nameOf returns a std::string, so this compares characters and not pointers.
            EXPECT_EQ(nameOf(state["m_Background"]["instanceID"].GetInt()), expected.backgrounds[s]);
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(near(state["m_TextColor"][channels[i]], expected.textColors[s][i])) << channels[i];
        }
        for (int o = 0; o < 4; ++o)
            for (int side = 0; side < 4; ++side)
            {
                ASSERT_TRUE(style.HasMember(offsetNames[o]) && style[offsetNames[o]].HasMember(sideNames[side]));
                EXPECT_EQ(style[offsetNames[o]][sideNames[side]].GetInt(), expected.offsets[o][side])
                    << offsetNames[o] << " " << sideNames[side];
            }
        EXPECT_EQ(style["m_Font"]["instanceID"].GetInt(), 0);
        // Pairs each JSON member with its expected value so that one loop can check presence, type
        // and value, and name the member when a check fails.
        const struct
        {
            const char* member;
            int value;
        } ints[] = {{"m_FontSize", expected.fontSize},
                    {"m_FontStyle", expected.fontStyle},
                    {"m_Alignment", expected.alignment},
                    {"m_TextClipping", expected.clipping},
                    {"m_ImagePosition", expected.imagePosition}};
        for (const auto& member : ints)
        {
            ASSERT_TRUE(style.HasMember(member.member) && style[member.member].IsInt()) << member.member;
            EXPECT_EQ(style[member.member].GetInt(), member.value) << member.member;
        }
        const struct
        {
            const char* member;
            bool value;
        } flags[] = {{"m_WordWrap", expected.wordWrap},
                     {"m_RichText", expected.richText},
                     {"m_StretchWidth", expected.stretchWidth},
                     {"m_StretchHeight", expected.stretchHeight}};
        for (const auto& member : flags)
        {
            ASSERT_TRUE(style.HasMember(member.member) && style[member.member].IsBool()) << member.member;
            EXPECT_EQ(style[member.member].GetBool(), member.value) << member.member;
        }
        EXPECT_TRUE(near(style["m_ContentOffset"]["x"], expected.contentOffset[0]));
        EXPECT_TRUE(near(style["m_ContentOffset"]["y"], expected.contentOffset[1]));
        EXPECT_TRUE(near(style["m_FixedWidth"], expected.fixedWidth));
        EXPECT_TRUE(near(style["m_FixedHeight"], expected.fixedHeight));
    }
    // Every background the styles name was reported, each texture once.
    EXPECT_EQ(textureNames.size(), std::size(kExpectedSkinTextures)) << run.output;

    ASSERT_TRUE(skin.HasMember("m_Settings") && skin["m_Settings"].IsObject()) << line;
    const rapidjson::Value& settings = skin["m_Settings"];
    // The type is checked before the value, and && keeps GetBool from being called on anything
    // that is not a boolean. The two click settings are expected to differ, true here and false
    // below, so swapped fields would be noticed.
    EXPECT_TRUE(settings["m_DoubleClickSelectsWord"].IsBool() && settings["m_DoubleClickSelectsWord"].GetBool());
    EXPECT_TRUE(settings["m_TripleClickSelectsLine"].IsBool() && !settings["m_TripleClickSelectsLine"].GetBool());
    EXPECT_TRUE(near(settings["m_CursorFlashSpeed"], 1.5f));
    const float cursor[4] = {1.0f, 0.75f, 0.25f, 1.0f}, selection[4] = {0.25f, 0.5f, 1.0f, 0.5f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(near(settings["m_CursorColor"][channels[i]], cursor[i])) << channels[i];
        EXPECT_TRUE(near(settings["m_SelectionColor"][channels[i]], selection[i])) << channels[i];
    }
    const std::string logged = ReadFile(log);
    EXPECT_EQ(logged.find("could not be loaded"), std::string::npos) << logged;
}

// Without the built-in resources neither built-in shader nor light-volume mesh is there, and the
// start-up goes on.
TEST_F(PlayerBuiltinShaders, WithoutTheBuiltinResourcesTheyAreMissing)
{
    // The ending "_Data" matters: the game is started below as "Bare" in the same folder, and its
    // data belongs beside it under that name.
    const fs::path data = root / "Bare_Data";
    const test::ChildResult built =
        test::RunProgram(MORIX_SAMPLE_GAME_BUILDER, {MORIX_SAMPLE_GAME_BUILDER, data.string(), "--template",
                                                     MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data", "--player", MORIX_PLAYER_EXECUTABLE});
    // Without a complete game the rest would fail for the wrong reason, so the test stops here.
    ASSERT_EQ(built.exitCode, 0) << built.output;
    // fs::remove returns false when there was no such file, so this also proves that the builder
    // had written the resources.
    ASSERT_TRUE(fs::remove(data / "Resources/morix default resources"));
    const test::ChildResult run = Start((root / "Bare").string());
    // The missing resources are errors, which fail the game's checks: its status 1.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(ReadFile(log).find("SampleGame: check failed: "), std::string::npos) << ReadFile(log);
    // The -1 counts come from IDs without a mesh, and the unloading line is not expected because
    // that branch needs a loaded icosahedron. "Diffuse" is still found, so it does not depend on
    // the removed file. The skin comes last, as it is reported at the later step.
    EXPECT_TRUE(
        test::HasLinesInOrder(run.output, {"error shader: none", "clear shader: none", "Diffuse: Legacy Shaders/Diffuse",
                                           "light volumes: icosahedron -1, icosphere -1, pyramid -1 vertices", "built-in skin: none"}))
        << run.output;
    const std::string logged = ReadFile(log);
    // The log names the resource by its file name, Internal-ErrorShader.shader, not by the shader
    // name Hidden/InternalErrorShader that the report prints.
    EXPECT_NE(logged.find("The resource Internal-ErrorShader.shader could not be loaded from the resource file!"), std::string::npos)
        << logged;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
