// The shaders the engine reaches by name, seen through the player's own start-up on the sample
// game: the error and clear shaders come from the game's built-in resources, as does the default
// font "Arial.ttf" (DejaVu Sans, dynamic, on the text shader), and the game's
// shader name map answers an old shader name with the shader under its new name. The deferred
// paths' light-volume meshes come from the built-in resources too, by instance ID, and are
// loaded again after being unloaded. The player's
// entry runs inside the test program ("builtin-shaders" scenario) so that it can be asked what
// it found once the engine's graphics are up.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/Player/PlayerEngine.h"
#include "Runtime/Player/PlayerEntry.h"
#include "Runtime/Player/Tests/Fixtures/EntryScenario.h"
#include "Runtime/Player/Tests/Fixtures/TestRunFolder.h"
#include "Runtime/Rendering/BuiltinLoop/LightShapes.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Modules/TextRendering/Components/TextPlacement.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Tools/TestSupport/ChildProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace fs = std::filesystem;

// Step 32 follows the engine's graphics initialisation.
constexpr int kStepAfterGraphics = 32;

void PrintShader(const char* what, const Shader* shader)
{
    if (shader == nullptr)
    {
        std::printf("%s: none\n", what);
        return;
    }
    // Woken when loaded: its parsed form and program blob became its runtime form.
    const ShaderRuntime* runtime = shader->GetRuntime();
    const bool built = runtime != nullptr && runtime->GetSubShaderCount() > 0 && shader->GetParsedForm() == nullptr;
    std::printf("%s: %s, runtime form %s\n", what, shader->GetName(), built ? "built" : "missing");
}

void ReportDefaultFont();

void ReportShadersFound(int step)
{
    if (step != kStepAfterGraphics)
        return;
    PrintShader("error shader", GetErrorShaderIfLoaded());
    PrintShader("clear shader", GetClearShader());
    const ScriptMapper* mapper = ScriptMapperInstance();
    PrintShader("Diffuse", mapper != nullptr ? mapper->LookUpShaderByName(String("Diffuse")) : nullptr);
    LoadLightVolumeMeshes();
    const LightVolumeMeshes& meshes = GetLightVolumeMeshes();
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
        const InstanceID before = meshes.icosahedron;
        DeleteObjectsBatch(&before, 1);
        const bool unloaded = FindInInstanceIDMap(before, false) == nullptr;
        LoadLightVolumeMeshes();
        std::printf("icosahedron after unloading (%s): %s, %d vertices\n", unloaded ? "gone" : "still there",
                    meshes.icosahedron == before ? "same ID" : "other ID", vertexCount(meshes.icosahedron));
    }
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
    std::printf("default font: %s, %s, size %d, names %s/%s, ascent %.4f, line spacing %.4f\n", font->GetName(),
                record.IsDynamic() ? "dynamic" : "static", font->m_FontSize, record.m_FontNames.empty() ? "-" : record.m_FontNames[0].c_str(),
                record.m_FontNames.size() < 2 ? "-" : record.m_FontNames[1].c_str(), static_cast<double>(record.m_Ascent),
                static_cast<double>(font->m_LineSpacing));
    const Material* material = PPtr<Material>::FromInstanceID(font->GetMaterial()).Get();
    PrintShader("default font material", material != nullptr ? material->GetShader() : nullptr);
    const uint16_t text[] = {'H', 'g'};
    const bool placed = record.RequestCharacters(text, 2, 0, kFontStyleNormal, nullptr, 1.0f);
    for (uint16_t code : text)
    {
        if (!placed || !record.FindCachedCharacter(code, 0, kFontStyleNormal, nullptr, 1.0f))
        {
            std::printf("%c: not placed\n", static_cast<char>(code));
            continue;
        }
        Rectf vert, uv;
        bool flipped = false;
        record.GetCharacterRects(code, 0, kFontStyleNormal, 1.0f, vert, uv, flipped, nullptr);
        std::printf("%c: advance %g, vert %g %g %g %g\n", static_cast<char>(code),
                    static_cast<double>(record.GetCharacterAdvance(code, 0, kFontStyleNormal)), static_cast<double>(vert.x),
                    static_cast<double>(vert.y), static_cast<double>(vert.width), static_cast<double>(vert.height));
    }
}

const PlayerStartupObserver kShadersObserver = {&ReportShadersFound};

class PlayerBuiltinShaders : public testing::Test
{
protected:
    test::ChildResult Start(const std::string& game)
    {
        fs::create_directories(home / ".config");
        return test::RunEntryScenario("builtin-shaders", game, {"-nographics", "-logfile", log.string(), "-quit-after-frames", "1"},
                                      {{"HOME", home.string()},
                                       {"XDG_CONFIG_HOME", (home / ".config").string()},
                                       {"SDL_VIDEODRIVER", "offscreen"},
                                       {"SDL_AUDIODRIVER", "dummy"}});
    }

    test::TestRunFolder folder{"shaders"};
    const fs::path& root = folder.Path();
    const fs::path home = root / "home";
    const fs::path log = root / "player.log";
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace MORIX_TEST_LOCAL

int test::RunBuiltinShadersScenario(int argc, char** argv)
{
    using namespace MORIX_TEST_LOCAL;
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
    EXPECT_TRUE(test::HasLinesInOrder(run.output, {"default font: Arial, dynamic, size 16, names DejaVu Sans/Arial, ascent 14.8516, line spacing 18.6250",
                                                   "default font material: GUI/Text Shader, runtime form built",
                                                   "H: advance 12, vert 0 13 12 -14", "g: advance 10, vert -1 10 11 -15"}))
        << run.output;
    const std::string logged = ReadFile(log);
    EXPECT_EQ(logged.find("could not be loaded"), std::string::npos) << logged;
}

// Without the built-in resources neither built-in shader nor light-volume mesh is there, and the
// start-up goes on.
TEST_F(PlayerBuiltinShaders, WithoutTheBuiltinResourcesTheyAreMissing)
{
    const fs::path data = root / "Bare_Data";
    const test::ChildResult built =
        test::RunProgram(MORIX_SAMPLE_GAME_BUILDER, {MORIX_SAMPLE_GAME_BUILDER, data.string(), "--template",
                                                     MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data", "--player", MORIX_PLAYER_EXECUTABLE});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    ASSERT_TRUE(fs::remove(data / "Resources/morix default resources"));
    const test::ChildResult run = Start((root / "Bare").string());
    // The missing resources are errors, which fail the game's checks: its status 1.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(ReadFile(log).find("SampleGame: check failed: "), std::string::npos) << ReadFile(log);
    EXPECT_TRUE(test::HasLinesInOrder(run.output, {"error shader: none", "clear shader: none", "Diffuse: Legacy Shaders/Diffuse",
                                                   "light volumes: icosahedron -1, icosphere -1, pyramid -1 vertices"}))
        << run.output;
    const std::string logged = ReadFile(log);
    EXPECT_NE(logged.find("The resource Internal-ErrorShader.shader could not be loaded from the resource file!"), std::string::npos)
        << logged;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
