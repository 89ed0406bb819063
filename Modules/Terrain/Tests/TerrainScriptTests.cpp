// MorixEngine.Terrain's calls from C# (Tests' TerrainScripts) against the native component: the
// registered names and their order, the plain settings, the setters with rules (lightmap
// indices, density, tree LOD bias, legacy specular), heights under a world point, neighbours,
// trees, the splat property block, the manager's active terrains, new terrain game objects and
// what a destroyed terrain does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainManager.h"
#include "Modules/Terrain/TerrainScripting.h"
#include "Modules/Terrain/Tests/DetailTestSupport.h"
#include "Modules/Terrain/TreeDatabase.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each test builds native terrains, calls a static method of the managed TerrainScripts by name,
// compares the text it returns, and then often checks the native object too. The text shows what
// C# sees and the native check shows where a value landed, so a getter and a setter that are wrong
// in the same way still fail.
class TerrainScriptTest : public test::DetailTestBase
{
protected:
    // Managed objects go in as MonoObject pointers, null standing for C# null, and value types as
    // the address of a native variable. Such a variable has to stay alive until the call returns.
    static std::string Script(const char* method, std::vector<void*> arguments)
    {
        return test::ResultText(test::CallScriptMethod(test::kTerrainTestScriptsSlot, "", "TerrainScripts", method, std::move(arguments)));
    }
    static MonoObject* M(Object* object) { return GetOrCreateManagedObject(object); }

    // Builds the terrain on a game object of its own without a parent. The position is set before
    // the component is added and the data after it, so the component starts without data.
    Terrain& MakeTerrain(const char* name, TerrainData* data, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* gameObject = test::MakeHierarchyNode(name, nullptr);
        // The instance ID is kept rather than the pointer, so the entry can't dangle if a test
        // destroys something itself.
        objects.push_back(gameObject->GetInstanceID());
        gameObject->QueryTransform()->SetPosition(position);
        auto* terrain = static_cast<Terrain*>(AddComponentByName(*gameObject, "Terrain"));
        EXPECT_NE(terrain, nullptr);
        // Instance ID 0 stands for no data, which is how the tests get a bare terrain.
        terrain->SetTerrainData(data != nullptr ? data->GetInstanceID() : 0);
        return *terrain;
    }

    // Counts messages, not occurrences: a message that holds the text twice still counts once. The
    // match is by substring, so anything logged before or after the text does not matter.
    static size_t CountContaining(const test::LogCapture& log, const std::string& text)
    {
        size_t count = 0;
        for (const std::string& message : log.Messages())
            count += message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    // A newline at the very end adds no empty line, so "a\nb\n" and "a\nb" both give two lines and
    // an empty text gives none. Empty lines in the middle are kept.
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

// The names in the engine's tables, in their fixed order, and each declared by the managed
// classes (and nothing more).
TEST_F(TerrainScriptTest, TheCallsAreRegisteredInTheirFixedOrder)
{
    // The position in this array is part of the check. A call added to the component's table needs
    // its name here at the same place, and a matching declaration in the managed class.
    const char* const calls[] = {"get_terrainData",
                                 "set_terrainData",
                                 "get_treeDistance",
                                 "set_treeDistance",
                                 "get_treeBillboardDistance",
                                 "set_treeBillboardDistance",
                                 "get_treeCrossFadeLength",
                                 "set_treeCrossFadeLength",
                                 "get_treeMaximumFullLODCount",
                                 "set_treeMaximumFullLODCount",
                                 "get_detailObjectDistance",
                                 "set_detailObjectDistance",
                                 "get_detailObjectDensity",
                                 "set_detailObjectDensity",
                                 "get_heightmapPixelError",
                                 "set_heightmapPixelError",
                                 "get_heightmapMaximumLOD",
                                 "set_heightmapMaximumLOD",
                                 "get_basemapDistance",
                                 "set_basemapDistance",
                                 "get_lightmapIndex",
                                 "set_lightmapIndex",
                                 "get_realtimeLightmapIndex",
                                 "set_realtimeLightmapIndex",
                                 "get_lightmapScaleOffset_Injected",
                                 "set_lightmapScaleOffset_Injected",
                                 "get_realtimeLightmapScaleOffset_Injected",
                                 "set_realtimeLightmapScaleOffset_Injected",
                                 "get_freeUnusedRenderingResources",
                                 "set_freeUnusedRenderingResources",
                                 "get_castShadows",
                                 "set_castShadows",
                                 "get_reflectionProbeUsage",
                                 "set_reflectionProbeUsage",
                                 "GetClosestReflectionProbes",
                                 "get_materialType",
                                 "set_materialType",
                                 "get_materialTemplate",
                                 "set_materialTemplate",
                                 "get_legacySpecular_Injected",
                                 "set_legacySpecular_Injected",
                                 "get_legacyShininess",
                                 "set_legacyShininess",
                                 "get_drawHeightmap",
                                 "set_drawHeightmap",
                                 "get_drawTreesAndFoliage",
                                 "set_drawTreesAndFoliage",
                                 "get_patchBoundsMultiplier_Injected",
                                 "set_patchBoundsMultiplier_Injected",
                                 "SampleHeight_Injected",
                                 "ApplyDelayedHeightmapModification",
                                 "AddTreeInstance_Injected",
                                 "SetNeighbors",
                                 "get_treeLODBiasMultiplier",
                                 "set_treeLODBiasMultiplier",
                                 "get_collectDetailPatches",
                                 "set_collectDetailPatches",
                                 "get_editorRenderFlags",
                                 "set_editorRenderFlags",
                                 "GetPosition_Injected",
                                 "Flush",
                                 "RemoveTrees_Injected",
                                 "SetSplatMaterialPropertyBlock",
                                 "Internal_GetSplatMaterialPropertyBlock",
                                 "get_activeTerrain",
                                 "get_activeTerrains",
                                 "CreateTerrainGameObject"};
    std::vector<std::string> expected;
    for (const char* name : calls)
        expected.push_back(std::string("MorixEngine.Terrain::") + name);
    // Filled in by each of the two table getters. After the second one it holds the length of the
    // extensions table, so the first table has to be compared before that.
    size_t count = 0;
    const char* const* names = GetTerrainBindingNames(count);
    // The table has a null entry just past its counted names, so it can also be walked without the
    // count.
    EXPECT_EQ(names[count], nullptr);
    // Copying into strings makes the comparison go by text rather than by pointer. As vectors they
    // must agree in order as well as in content.
    EXPECT_EQ(std::vector<std::string>(names, names + count), expected);
    const char* const* extensions = GetTerrainExtensionsBindingNames(count);
    EXPECT_EQ(std::vector<std::string>(extensions, extensions + count),
              std::vector<std::string>{"MorixEngine.TerrainExtensions::UpdateGIMaterialsForTerrain_Injected"});

    // The managed side is compared as sets, because the order of declaration there does not
    // matter. A name missing on either side fails, so a native call without a declaration is
    // caught as well as the reverse.
    for (const char* klass : {"Terrain", "TerrainExtensions"})
    {
        std::set<std::string> declared;
        for (const std::string& line : Lines(test::ResultText(test::CallScriptMethod(
                 test::kTerrainTestScriptsSlot, "", "TerrainDataScripts", "InternalCallNames", {NewManagedString(klass)}))))
            declared.insert(line);
        // The extensions table was found to hold exactly one name above, hence the fixed end of
        // one.
        const std::vector<std::string> wanted =
            std::string(klass) == "Terrain" ? expected : std::vector<std::string>(extensions, extensions + 1);
        EXPECT_EQ(declared, std::set<std::string>(wanted.begin(), wanted.end())) << klass;
    }
}

// The plain settings land in the component's fields and nothing else changes.
TEST_F(TerrainScriptTest, PlainSettingsStoreTheirFields)
{
    Terrain& terrain = MakeTerrain("T", MakeTerrainData(33));
    // Read before the script runs, so the last check can tell that none of the other setters
    // touched the density.
    const float density = terrain.GetDetailObjectDensity();
    // The fifteen values come back in the order of the field checks below. The numbers all differ,
    // so a number stored in another setting's field shows up.
    EXPECT_EQ(Script("PlainSettings", {M(&terrain)}), "11 12 13 14 15 16 2 17 False False 3 False False False 5");
    EXPECT_EQ(terrain.m_TreeDistance, 11.0f);
    EXPECT_EQ(terrain.m_TreeBillboardDistance, 12.0f);
    EXPECT_EQ(terrain.m_TreeCrossFadeLength, 13.0f);
    EXPECT_EQ(terrain.m_TreeMaximumFullLODCount, 14);
    EXPECT_EQ(terrain.m_DetailObjectDistance, 15.0f);
    EXPECT_EQ(terrain.m_HeightmapPixelError, 16.0f);
    EXPECT_EQ(terrain.m_HeightmapMaximumLOD, 2);
    // The basemap distance of the C# side is kept under this name in the component.
    EXPECT_EQ(terrain.m_SplatMapDistance, 17.0f);
    EXPECT_FALSE(terrain.m_FreeUnusedRenderingResources);
    EXPECT_FALSE(terrain.m_CastShadows);
    EXPECT_EQ(terrain.m_ReflectionProbeUsage, 3);
    EXPECT_FALSE(terrain.m_DrawHeightmap);
    EXPECT_FALSE(terrain.m_DrawTreesAndFoliage);
    EXPECT_FALSE(terrain.m_CollectDetailPatches);
    EXPECT_EQ(terrain.m_EditorRenderFlags, 5);
    EXPECT_EQ(terrain.GetDetailObjectDensity(), density);
}

// Lightmap indices: -1 and 65535 mean none (no error), 70000 logs and means none; density
// clamps to 0..1; a bias of 0 or less warns and becomes 0.001; the specular colour is kept in
// 8 bits a channel: round(clamp(v) x 255) / 255.
TEST_F(TerrainScriptTest, SettersWithRulesClampAndLog)
{
    Terrain& terrain = MakeTerrain("T", MakeTerrainData(33));
    std::vector<std::string> lines;
    {
        // The capture ends with this block, so the counts cover the one script call. The lines are
        // declared outside because the checks after it still need them.
        test::LogCapture log;
        lines = Lines(Script("RuledSettings", {M(&terrain)}));
        // Only 70000 is logged as an error, once for the lightmap index and once for the realtime
        // one, which makes two.
        EXPECT_EQ(CountContaining(log, "Lightmap index must be less than 65535"), 2u);
        // One warning for the bias of 0 and one for -3; the later 2.5 adds none.
        EXPECT_EQ(CountContaining(log, "treeLODBiasMultiplier must be greater than 0. Clamp to 0.001."), 2u);
    }
    // Stops the test here if the script returned fewer lines, since the checks below index up to
    // 13.
    ASSERT_EQ(lines.size(), 14u);
    // In the lightmap, density and bias lines the first number is the value given and the rest is
    // what reads back.
    EXPECT_EQ(lines[0], "lightmap -1 -1 -1");
    EXPECT_EQ(lines[1], "lightmap 65535 -1 -1");
    // Merely cut to 16 bits, 70000 would become 4464 and pass for a real index, so it has to be
    // turned into none instead.
    EXPECT_EQ(lines[2], "lightmap 70000 -1 -1");
    EXPECT_EQ(lines[3], "lightmap 7 7 7");
    // Both indices share one 32-bit value, 16 bits each, so 7 and 7 give 7 + 458752 = 458759. The
    // shift binds tighter than the or.
    EXPECT_EQ(terrain.GetLightmapIndices(), 7u | 7u << 16);
    EXPECT_EQ(lines[4], "density 2 1");
    EXPECT_EQ(lines[5], "density -1 0");
    EXPECT_EQ(lines[6], "density 0.25 0.25");
    EXPECT_EQ(lines[7], "bias 0 0.001");
    EXPECT_EQ(lines[8], "bias -3 0.001");
    EXPECT_EQ(lines[9], "bias 2.5 2.5");
    // The script's last bias is the one that stays in the component.
    EXPECT_EQ(terrain.GetTreeLODBiasMultiplier(), 2.5f);

    // Each channel read back as a float and compared with the closed form.
    auto channels = [](const std::string& line) {
        std::vector<float> values;
        // Skips the label up to the first space and splits the rest at commas. Without a space,
        // find gives npos and adding 1 wraps to 0, so the whole line is parsed.
        std::istringstream in(line.substr(line.find(' ') + 1));
        for (std::string part; std::getline(in, part, ',');)
            values.push_back(std::strtof(part.c_str(), nullptr));
        return values;
    };
    auto expected = [](std::vector<double> input) {
        std::vector<float> values;
        // Clamping comes before scaling, so 2 gives 255 and -1 gives 0. Adding 0.5 before the
        // floor rounds to nearest: 0.2 becomes 51 and 0.999, at 254.745, becomes 255.
        for (double v : input)
            values.push_back(float(std::floor(std::min(std::max(v, 0.0), 1.0) * 255.0 + 0.5)) / 255.0f);
        return values;
    };
    EXPECT_EQ(channels(lines[10]), expected({1, 0.5, 0, 1}));
    // A check with a literal number, independent of the helper: 0.5 x 255 is 127.5, which rounds
    // up to 128, so one half reads back as about 0.50196.
    EXPECT_EQ(channels(lines[10])[1], 128.0f / 255.0f);
    EXPECT_EQ(channels(lines[11]), expected({2, -1, 0.2, 0.999}));
    // The second colour is the one left in the component, as bytes: 2, -1, 0.2 and 0.999 have
    // become 255, 0, 51 and 255.
    EXPECT_EQ(terrain.GetLegacySpecular(), ColorRGBA32(255, 0, 51, 255));
    EXPECT_EQ(lines[12], "material 0.5 3 True");
    EXPECT_EQ(terrain.GetMaterialType(), 3);
    EXPECT_EQ(lines[13], "scaleOffset 2,3,0.25,0.5 4,5,0.125,0.75");
    // Slot 0 holds the first of the two vectors in the text and slot 1 the second. The components
    // all have exact binary values, so they can be compared without a tolerance.
    EXPECT_EQ(terrain.GetLightmapScaleOffset(0), Vector4f(2.0f, 3.0f, 0.25f, 0.5f));
    EXPECT_EQ(terrain.GetLightmapScaleOffset(1), Vector4f(4.0f, 5.0f, 0.125f, 0.75f));
}

// The height under a world point is the sample's stored 16-bit value scaled by the terrain's
// height, relative to the terrain's position; without data it is 0 with an error, and the patch
// bounds multiplier reads (1, 1, 1) and takes nothing.
TEST_F(TerrainScriptTest, HeightsUnderWorldPointsAndPatchBounds)
{
    TerrainData* data = MakeTerrainData(33);
    // 33 samples span 32 intervals, so a width and length of 32 put the samples one unit apart.
    // The 8 is the height that a full sample value stands for.
    data->GetHeightmap().SetSize(Vector3f(32.0f, 8.0f, 32.0f));
    const float value = 0.3f;
    // Writes a single sample, column 4 and row 6.
    data->GetHeightmap().SetHeights(4, 6, 1, 1, &value);
    Terrain& terrain = MakeTerrain("T", data, Vector3f(10.0f, 1.0f, 20.0f));
    // Less the terrain's position of 10 and 20 this is the local point (4, 6), exactly on the
    // written sample, so its neighbours do not blend into the height.
    float x = 14.0f, y = 0.0f, z = 26.0f;
    // The stored sample: round(0.3 x 32766) / 32766 of the height.
    const float expected = float(std::floor(0.3 * 32766.0 + 0.5) / 32766.0 * 8.0);
    // Reading with >> splits at spaces. The vectors are written with commas and no spaces, so each
    // arrives as one word.
    std::istringstream answer(Script("Heights", {M(&terrain), &x, &y, &z}));
    float height = 0;
    std::string before, after, position;
    answer >> height >> before >> after >> position;
    // The height has passed through text and float arithmetic, hence the small tolerance.
    EXPECT_NEAR(height, expected, 1e-5f);
    EXPECT_EQ(before, "1,1,1");
    EXPECT_EQ(after, "2,3,4");
    EXPECT_EQ(position, "10,1,20");
    EXPECT_EQ(data->GetPatchBoundsMultiplier(), Vector3f(2.0f, 3.0f, 4.0f));

    Terrain& bare = MakeTerrain("Bare", nullptr);
    test::LogCapture log;
    // The multiplier still reads 1,1,1 after being set, because it lives in the terrain data and
    // this terrain has none to store it in.
    EXPECT_EQ(Script("Heights", {M(&bare), &x, &y, &z}), "0 1,1,1 1,1,1 0,0,0");
    // Exactly one message for the whole script call: the height query reports the missing data,
    // while reading and setting the multiplier do not.
    EXPECT_EQ(CountContaining(log, "Terrain has no valid TerrainData!"), 1u);
}

// The data is taken and given back as the same managed object; null clears it.
TEST_F(TerrainScriptTest, TheDataMovesThroughItsWrapper)
{
    TerrainData* data = MakeTerrainData(33);
    Terrain& terrain = MakeTerrain("T", nullptr);
    EXPECT_EQ(Script("Data", {M(&terrain), M(data)}), "False True False");
    EXPECT_EQ(terrain.GetTerrainDataID(), data->GetInstanceID());
    // The terrain still holds the data from the call above, so this shows null removing it and not
    // just a terrain that never had any.
    EXPECT_EQ(Script("Data", {M(&terrain), nullptr}), "False True True");
    EXPECT_EQ(terrain.GetTerrainDataID(), 0);
}

// Neighbours land as (left, top, right, bottom) instance IDs; a destroyed neighbour is 0; a
// destroyed terrain throws from every call, also those whose arguments are fine.
TEST_F(TerrainScriptTest, NeighboursAndDestroyedTerrains)
{
    TerrainData* data = MakeTerrainData(33);
    Terrain& centre = MakeTerrain("C", data);
    Terrain& left = MakeTerrain("L", data);
    Terrain& top = MakeTerrain("T", data);
    Terrain& right = MakeTerrain("R", data);
    Terrain& gone = MakeTerrain("Gone", data);
    // The wrapper has to be fetched while the terrain still exists. It outlives the native
    // component, which is how a script comes to hold a destroyed terrain.
    MonoObject* goneManaged = M(&gone);
    // Only the component is destroyed; its game object stays in the list of test objects.
    DestroyObjectImmediate(&gone);
    EXPECT_EQ(Script("Neighbours", {M(&centre), M(&left), M(&top), M(&right), goneManaged}), "set");
    EXPECT_EQ(centre.GetNeighbor(0), left.GetInstanceID());
    EXPECT_EQ(centre.GetNeighbor(1), top.GetInstanceID());
    EXPECT_EQ(centre.GetNeighbor(2), right.GetInstanceID());
    // The destroyed terrain was passed as the bottom neighbour. It counts as none, so no ID of a
    // dead object is kept.
    EXPECT_EQ(centre.GetNeighbor(3), 0);

    // One line for each of eight calls, the exception's type before the bar and nothing after it.
    // The living left terrain is passed along so that the failure can only come from the destroyed
    // one.
    EXPECT_EQ(Script("Destroyed", {goneManaged, M(&left)}), "System.NullReferenceException|\n"
                                                            "System.NullReferenceException|\n"
                                                            "System.NullReferenceException|\n"
                                                            "System.NullReferenceException|\n"
                                                            "System.NullReferenceException|\n"
                                                            "System.NullReferenceException|\n"
                                                            "System.NullReferenceException|\n"
                                                            "System.NullReferenceException|");
}

// Trees added from C# join the data's list on its surface; the removal takes prototype 0's trees
// within the radius (both 0.05 away) and leaves prototype 1's.
TEST_F(TerrainScriptTest, TreesAreAddedAndRemovedThroughTheTerrain)
{
    TerrainData* data = MakeTerrainData(33);
    GameObject* prefab = MakePrototypeObject(nullptr, nullptr);
    TreePrototype prototypes[2];
    prototypes[0].prefab = PPtr<GameObject>::FromInstanceID(prefab->GetInstanceID());
    // Both prototypes share one prefab, so the removal can tell their trees apart only by
    // prototype index.
    prototypes[1].prefab = prototypes[0].prefab;
    // The prototypes have to be in place before the script adds trees, as each tree refers to one
    // by its index.
    data->GetTreeDatabase().SetTreePrototypes(prototypes, 2);
    Terrain& terrain = MakeTerrain("T", data);
    // Three trees after adding and one after the removal, so both trees of prototype 0 are gone.
    EXPECT_EQ(Script("Trees", {M(&terrain)}), "3 1");
    const dynamic_array<TreeInstance>& trees = data->GetTreeDatabase().GetInstances();
    ASSERT_EQ(trees.size(), 1u);
    // The survivor keeps prototype index 1; removing instances does not renumber the prototypes.
    EXPECT_EQ(trees[0].index, 1);
    EXPECT_EQ(trees[0].widthScale, 2.0f);
    // A tree instance holds its colour as a packed integer, so the expected colour is packed the
    // same way before comparing.
    EXPECT_EQ(trees[0].color, ColorRGBA32(10, 20, 30, 255).GetPackedLittleEndian());
}

// The splat block is copied in (later edits of the script's block do not reach it) and copied
// out into a block it replaces; null drops it and reads back empty.
TEST_F(TerrainScriptTest, TheSplatBlockIsCopiedBothWays)
{
    Terrain& terrain = MakeTerrain("T", MakeTerrainData(33));
    // Passed by address, so the script sees the value it has at the time of each call. Both calls
    // below use this one variable.
    bool clear = false;
    EXPECT_EQ(Script("SplatBlock", {M(&terrain), &clear}), "False 2.5");
    ASSERT_NE(terrain.GetSplatPropertyStore(), nullptr);
    clear = true;
    EXPECT_EQ(Script("SplatBlock", {M(&terrain), &clear}), "True 0");
    // Clearing drops the store itself; the terrain does not keep an empty one.
    EXPECT_EQ(terrain.GetSplatPropertyStore(), nullptr);
    EXPECT_EQ(Script("Probes", {M(&terrain)}), "0") << "no probes in the scene: the list is emptied";
    EXPECT_EQ(Script("Gi", {M(&terrain)}), "asked") << "without realtime GI nothing is asked";
}

// The GI refresh hands realtime GI the terrain's instance ID and the alphamap block as a 0-to-1
// rectangle; while realtime lightmaps are off it asks nothing.
TEST_F(TerrainScriptTest, TheGIRefreshAsksRealtimeGIForTheRectangle)
{
    struct Request
    {
        InstanceID terrain;
        Rectf rectangle;
    };
    // Static so that the lambda below can reach it without a capture. It therefore outlives the
    // test and is cleared first, in case the test runs more than once in a process.
    static std::vector<Request> requests;
    requests.clear();
    RealtimeGIModuleInterface fake;
    fake.UpdateGIMaterialsForTerrain = [](InstanceID terrain, const Rectf& rectangle) { requests.push_back({terrain, rectangle}); };
    // The fake lives on this test's stack, so the interface found here has to be put back before
    // the test returns. The same goes for the lightmap settings slot.
    const RealtimeGIModuleInterface* previous = GetRealtimeGIInterface();
    SetRealtimeGIInterface(&fake);
    Object* previousSettings = GetGameManagerByIndexUnchecked(kManagerSlotLightmapSettings);
    auto* settings = static_cast<LightmapSettings*>(
        ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    objects.push_back(settings->GetInstanceID());
    SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);

    TerrainData* data = MakeTerrainData(33);
    Terrain& terrain = MakeTerrain("T", data);
    // Held as a double so that the divisions below are not integer ones, which would cut 8 /
    // resolution down to 0.
    const double resolution = data->GetSplatDatabase().GetAlphamapResolution();
    int32_t x = 8, y = 4, width = 16, height = 2;
    // The same rectangle is sent with the setting off and then on. The script answers "asked" both
    // times, so only the recorded requests show the difference.
    settings->GetWritableGISettings().m_EnableRealtimeLightmaps = false;
    EXPECT_EQ(Script("GiRectangle", {M(&terrain), &x, &y, &width, &height}), "asked");
    EXPECT_TRUE(requests.empty()) << "realtime lightmaps off";
    settings->GetWritableGISettings().m_EnableRealtimeLightmaps = true;
    EXPECT_EQ(Script("GiRectangle", {M(&terrain), &x, &y, &width, &height}), "asked");

    // Both are restored before the ASSERT that follows, because a failing ASSERT returns at once
    // and would leave the dead fake installed for later tests.
    SetGameManagerByIndex(kManagerSlotLightmapSettings, previousSettings);
    SetRealtimeGIInterface(previous);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].terrain, terrain.GetInstanceID());
    // Each value is divided by the alphamap resolution. At 512, for example, 8, 4, 16 and 2 become
    // 0.015625, 0.0078125, 0.03125 and 0.00390625. The four inputs differ, so swapped members
    // would show.
    EXPECT_FLOAT_EQ(requests[0].rectangle.x, float(8 / resolution));
    EXPECT_FLOAT_EQ(requests[0].rectangle.y, float(4 / resolution));
    EXPECT_FLOAT_EQ(requests[0].rectangle.width, float(16 / resolution));
    EXPECT_FLOAT_EQ(requests[0].rectangle.height, float(2 / resolution));
}

// The manager's terrains in the order they were enabled; none gives null and an empty array.
// A new terrain game object carries a Terrain of the data.
TEST_F(TerrainScriptTest, ActiveTerrainsAndNewTerrainObjects)
{
    ASSERT_NE(GetTerrainManager(), nullptr);
    // The manager is shared, so a terrain left enabled by another test would change the counts and
    // names below; the test stops here in that case.
    ASSERT_EQ(GetTerrainManager()->GetTerrainCount(), 0u);
    EXPECT_EQ(Script("Active", {}), "null 0:");
    TerrainData* data = MakeTerrainData(33);
    MakeTerrain("First", data);
    MakeTerrain("Second", data);
    // The active terrain is the first one enabled and stays so when more are added.
    EXPECT_EQ(Script("Active", {}), "First 2: First Second");

    MonoObject* made = test::CallScriptMethod(test::kTerrainTestScriptsSlot, "", "TerrainScripts", "CreateObject", {M(data)});
    ASSERT_NE(made, nullptr);
    // The script returns a managed GameObject, and the cast relies on that; the native pointer
    // itself carries no type.
    auto* gameObject = static_cast<GameObject*>(GetManagedObjectNativePointer(made));
    ASSERT_NE(gameObject, nullptr);
    // This object was made by the script and not by MakeTerrain, so it has to be added to the list
    // by hand.
    objects.push_back(gameObject->GetInstanceID());
    auto* terrain = gameObject->QueryComponent<Terrain>();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->GetTerrainDataID(), data->GetInstanceID());
    // The new terrain is already enabled and joins at the end. Its game object is named "Terrain".
    EXPECT_EQ(Script("Active", {}), "First 3: First Second Terrain");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
