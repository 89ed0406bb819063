// Trees sway in the player's own run, in a process of its own: before the main loop the
// "tree-wind" scenario adds a directional wind zone to the sample game's first scene and
// instantiates a tree prefab (a mesh renderer whose material has wind quality, a Tree naming a
// SpeedTree wind asset), the tree becomes visible, and frames of the player's frame table run.
// No camera renders under -nographics, so after each frame the scenario calls the pre-render
// camera list twice, as two cameras of the frame would. Each frame it prints the wind manager's
// last update time, the renderer's "_ST_WindVector" and the tree's phase 0; the test feeds the
// zone, the asset, the frame times and the tree's clock to the wind manager's NumPy port and
// compares (the first frame's time is 0 like the start's, so the tree looks nothing up then).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/CloneObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderingMessages.h"
#include "Modules/Terrain/SpeedTreeLocalWind.h"
#include "Modules/Terrain/SpeedTreeWindAsset.h"
#include "Modules/Terrain/Tests/SpeedTreeWindTestSupport.h"
#include "Modules/Terrain/Tree.h"
#include "Modules/Wind/WindZone.h"
#include "Player/PlayerEngine.h"
#include "Player/PlayerEntry.h"
#include "Player/PlayerLoop.h"
#include "Player/Tests/Fixtures/EntryScenario.h"
#include "Player/Tests/Fixtures/LoggedPlayerRun.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Objects made as a loaded scene's would be: produced and registered, reset by the caller. (The
// scene tests' own helper would bring their recording components into the player's program.)
template<class T>
T* ProduceForTest()
{
    return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

namespace fs = std::filesystem;

constexpr int kStepBeforeMainLoop = 37;
constexpr int kFrames = 40;

void PrintLook(Tree& tree)
{
    Renderer* renderer = tree.GetGameObject().QueryComponent<Renderer>();
    const AABB bounds = renderer->GetWorldAABB();
    // The tree evaluates once per value of its clock.
    std::printf("port treelook 0 %s", test::Hex(static_cast<float>(TimeManagerInstance()->GetCurrentTime())).c_str());
    for (int axis = 0; axis < 3; ++axis)
        std::printf(" %s", test::Hex(bounds.GetCenter()[axis]).c_str());
    for (int axis = 0; axis < 3; ++axis)
        std::printf(" %s", test::Hex(bounds.GetExtent()[axis]).c_str());
    std::printf("\n");
    const ShaderPropertyStore* block = renderer->GetPropertyBlock();
    const int32_t entry = block != nullptr ? block->FindEntry(FastPropertyName("_ST_WindVector").GetId(), kShaderPropertyVector) : -1;
    const Vector4f vector = entry >= 0 ? block->GetVectorAt(entry) : Vector4f(-99.0f, -99.0f, -99.0f, -99.0f);
    std::printf("sway %s %s %s %s %s\n", test::Hex(vector.x).c_str(), test::Hex(vector.y).c_str(), test::Hex(vector.z).c_str(),
                test::Hex(vector.w).c_str(), test::Hex(tree.GetWindState().phases[0]).c_str());
}

void SwayBeforeTheMainLoop(int step)
{
    if (step != kStepBeforeMainLoop)
        return;
    std::printf("position 58 steps the wind manager: %d\n",
                GetPlayerLoopTable().positions[kPlayerLoopWindZonesFrameUpdate] == &SpeedTreeLocalWind::UpdateCallback);
    std::printf("the pre-render list updates trees: %d\n", GetEngineCallbacks().cameraPreRender.Contains(&Tree::UpdateVisibleTrees));
    SpeedTreeLocalWind* manager = GetSpeedTreeLocalWind();
    GameObject* zoneObject = CreateGameObject("Breeze", "Transform", "WindZone", nullptr);
    WindZone* zone = zoneObject != nullptr ? zoneObject->QueryComponent<WindZone>() : nullptr;
    if (manager == nullptr || zone == nullptr)
    {
        std::printf("no wind manager or zone\n");
        return;
    }
    zoneObject->QueryTransform()->SetRotation(EulerToQuaternion(Vector3f(0.25f, 1.1f, 0.0f)));
    zone->m_Mode = WindZone::kDirectional;
    zone->m_WindMain = 1.3f;
    zone->m_WindTurbulence = 0.6f;
    std::printf("port %s", test::ZoneLine(zone->GetState()).c_str());
    // Frames before this step may have moved the manager's clock.
    std::printf("port frame %s\n", test::Hex(manager->GetLastUpdateTime()).c_str());

    SpeedTreeWindAsset* asset = ProduceForTest<SpeedTreeWindAsset>();
    XorshiftRandom random(58u);
    test::Randomise(asset->GetWind(), random, false);
    asset->GetWind().m_sParams.m_fDirectionResponse = 0.8f;
    asset->GetWind().m_sParams.m_fStrengthResponse = 1.2f;
    std::printf("port asset%s", test::ParamsLine(asset->GetWind()).substr(6).c_str());
    asset->AwakeFromLoad(kAwakeModeLoadedFromFile);
    Material* material = ProduceForTest<Material>();
    material->GetSavedProperties().m_Floats[FastPropertyName("_WindQuality").GetId()] = 3.0f;

    // The prefab: kept out of the scene's run, as an asset is.
    GameObject* prefab = CreateGameObject("TreePrefab", "Transform", "MeshRenderer", "Tree", nullptr);
    prefab->SetPersistent(true);
    prefab->QueryComponent<Renderer>()->SetMaterialCount(1);
    prefab->QueryComponent<Renderer>()->SetMaterialID(0, material->GetInstanceID());
    prefab->QueryComponent<Tree>()->SetSpeedTreeWindAssetID(asset->GetInstanceID());
    Object* copy = InstantiateObject(*prefab, Vector3f(4.0f, 0.0f, -2.0f), Quaternionf::identity());
    GameObject* instance =
        copy != nullptr && copy->IsDerivedFrom(GameObject::GetStaticTypeRecord()) ? static_cast<GameObject*>(copy) : nullptr;
    Tree* tree = instance != nullptr ? instance->QueryComponent<Tree>() : nullptr;
    if (tree == nullptr)
    {
        std::printf("no tree instance\n");
        return;
    }
    std::printf("port tree 0 0\nport resync 0\n");
    instance->SendMessage(kOnBecameVisibleMessage);
    PrintLook(*tree);
    for (int frame = 0; frame < kFrames; ++frame)
    {
        PlayerLoop();
        std::printf("port frame %s\n", test::Hex(manager->GetLastUpdateTime()).c_str());
        std::printf("clock %s\n", test::Hex(manager->GetLastUpdateTime()).c_str());
        std::printf("time %s\n", test::Hex(static_cast<float>(TimeManagerInstance()->GetCurrentTime())).c_str());
        GetEngineCallbacks().cameraPreRender.Invoke(nullptr);
        GetEngineCallbacks().cameraPreRender.Invoke(nullptr);
        PrintLook(*tree);
    }
    std::printf("private wind: %d\n", tree->GetLocalWind() != nullptr);
    std::printf("wind active: %d\n", instance->QueryComponent<MeshRenderer>()->GetWindActive());
    std::fflush(stdout);
}

const PlayerStartupObserver kTreeWindObserver = {&SwayBeforeTheMainLoop};

using test::NumberAfter;

class TreeWindPlayer : public test::LoggedPlayerRun
{
protected:
    TreeWindPlayer() : LoggedPlayerRun("tree-wind") {}
};

// The lines after a prefix, prefix removed, in order.
std::vector<std::string> LinesAfter(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line.substr(prefix.size()));
    return lines;
}

TEST_F(TreeWindPlayer, ATreePrefabSwaysInTheZoneFrameByFrameAsThePortSays)
{
    const fs::path data = root / "TreeWind_Data";
    const test::ChildResult built =
        test::RunProgram(MORIX_SAMPLE_GAME_BUILDER, {MORIX_SAMPLE_GAME_BUILDER, data.string(), "--template",
                                                     MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data", "--player", MORIX_PLAYER_EXECUTABLE});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    fs::create_directories(home / ".config");
    const test::ChildResult run = test::RunEntryScenario(
        "tree-wind", (root / "TreeWind").string(), {"-batchmode", "-nographics", "-logfile", log.string(), "-quit-after-frames", "1"},
        {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"SDL_AUDIODRIVER", "dummy"}});
    const std::string logged = Logged();
    EXPECT_EQ(run.exitCode, 0) << run.output << logged;
    EXPECT_EQ(NumberAfter(run.output, "position 58 steps the wind manager: "), 1.0) << run.output;
    EXPECT_EQ(NumberAfter(run.output, "the pre-render list updates trees: "), 1.0) << run.output;
    EXPECT_EQ(NumberAfter(run.output, "private wind: "), 0.0) << "a directional zone alone: the shared wind";
    EXPECT_EQ(NumberAfter(run.output, "wind active: "), 1.0) << run.output;

    // Position 58 ran once in each frame, at that frame's time.
    const std::vector<std::string> frames = LinesAfter(run.output, "clock ");
    const std::vector<std::string> times = LinesAfter(run.output, "time ");
    ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames)) << run.output;
    ASSERT_EQ(times.size(), frames.size());
    for (size_t f = 0; f < frames.size(); ++f)
    {
        EXPECT_EQ(frames[f], times[f]) << "frame " << f;
        if (f > 0)
            EXPECT_NE(frames[f], frames[f - 1]) << "frame " << f;
    }

    std::string input;
    for (const std::string& line : LinesAfter(run.output, "port "))
        input += line + "\n";
    const std::vector<std::vector<float>> port = test::ParseLocalWindPortRows(test::RunPythonFixture(
        MORIX_SAMPLE_GAME_SOURCE_FOLDER "/../../Modules/Terrain/Tests/Fixtures/speedtree_local_wind_reference.py", {}, input));
    const std::vector<std::vector<float>> logs = test::ParseHexRows([&] {
        std::string rows;
        for (const std::string& line : LinesAfter(run.output, "sway "))
            rows += line + "\n";
        return rows;
    }());
    ASSERT_EQ(logs.size(), static_cast<size_t>(kFrames + 1)) << run.output;
    ASSERT_EQ(port.size(), logs.size()) << input;
    float firstPhase = 0.0f;
    for (size_t f = 0; f < logs.size(); ++f)
    {
        ASSERT_EQ(port[f].size(), 1u + 61u + 12u);
        EXPECT_EQ(port[f][0], 1.0f) << "the shared wind, frame " << f;
        ASSERT_EQ(logs[f].size(), 5u);
        // "_ST_WindVector" is the set's first vector, after "_WindEnabled"; phase 0 follows the
        // time record's last time and flag.
        const float expected[5] = {port[f][2], port[f][3], port[f][4], port[f][5], port[f][1 + 61 + 2]};
        for (int c = 0; c < 5; ++c)
            EXPECT_LE(test::UlpDistance(logs[f][static_cast<size_t>(c)], expected[c]), 1)
                << "frame " << f << " value " << c << ": " << logs[f][static_cast<size_t>(c)] << " against " << expected[c];
        if (f == 1)
            firstPhase = logs[f][4];
    }
    EXPECT_NE(logs.back()[4], firstPhase) << "the tree sways";
    EXPECT_EQ(logged.find("rror"), std::string::npos) << logged;
}
} // namespace MORIX_TEST_LOCAL

int test::RunTreeWindScenario(int argc, char** argv)
{
    using namespace MORIX_TEST_LOCAL;
    SetPlayerStartupObserver(&kTreeWindObserver);
    engine::InstallPlayerEngine();
    return PlayerEntry(argc, argv, engine::GetPlayerEngineSteps());
}
} // namespace morix
