// MorixEngine.TerrainData's heightmap, detail and tree calls from C# (Tests' TerrainDataScripts):
// the registered names and their order, assets made by scripts, height and density blocks
// written from C# and read natively (and back) by the [row, column] = sample (xBase + column,
// yBase + row) rule, the users' messages, prototype lists and trees, and what short arrays,
// negative dimensions and a destroyed asset do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainScripting.h"
#include "Modules/Terrain/Tests/DetailTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class TerrainDataScriptTest : public test::DetailTestBase
{
protected:
    static std::string Script(const char* method, std::vector<void*> arguments)
    {
        return test::ResultText(
            test::CallScriptMethod(test::kTerrainTestScriptsSlot, "", "TerrainDataScripts", method, std::move(arguments)));
    }
    static MonoObject* M(Object* object) { return GetOrCreateManagedObject(object); }

    // The 16-bit sample a height in 0..1 is stored as: floor(v x 32766 + 0.5) within 0..32766.
    static int Quantized(double value) { return int(std::min(std::max(std::floor(value * 32766.0 + 0.5), 0.0), 32766.0)); }
    static int Sample(const TerrainData& data, int x, int z)
    {
        const Heightmap& heightmap = data.GetHeightmap();
        return heightmap.GetHeights()[size_t(x) * size_t(heightmap.GetHeight()) + size_t(z)];
    }
};

// The names in the engine's table, in its order, as the asset's scripting surface fixes them; and
// every internal call the managed class declares is one of them, and each of them is declared.
TEST_F(TerrainDataScriptTest, TheCallsAreRegisteredInTheirFixedOrder)
{
    const char* const calls[] = {"GetBoundaryValue",
                                 "Internal_Create",
                                 "HasUser",
                                 "AddUser",
                                 "RemoveUser",
                                 "get_heightmapWidth",
                                 "get_heightmapHeight",
                                 "get_internalHeightmapResolution",
                                 "set_internalHeightmapResolution",
                                 "get_heightmapScale_Injected",
                                 "get_size_Injected",
                                 "set_size_Injected",
                                 "get_bounds_Injected",
                                 "get_thickness",
                                 "set_thickness",
                                 "GetHeight",
                                 "GetInterpolatedHeight",
                                 "Internal_GetHeights",
                                 "Internal_SetHeights",
                                 "Internal_SetHeightsDelayLOD",
                                 "GetSteepness",
                                 "GetInterpolatedNormal_Injected",
                                 "GetAdjustedSize",
                                 "get_wavingGrassStrength",
                                 "set_wavingGrassStrength",
                                 "get_wavingGrassAmount",
                                 "set_wavingGrassAmount",
                                 "get_wavingGrassSpeed",
                                 "set_wavingGrassSpeed",
                                 "get_wavingGrassTint_Injected",
                                 "set_wavingGrassTint_Injected",
                                 "get_detailWidth",
                                 "get_detailHeight",
                                 "Internal_SetDetailResolution",
                                 "get_detailResolution",
                                 "get_detailResolutionPerPatch",
                                 "ResetDirtyDetails",
                                 "RefreshPrototypes",
                                 "get_detailPrototypes",
                                 "set_detailPrototypes",
                                 "GetSupportedLayers",
                                 "GetDetailLayer",
                                 "Internal_SetDetailLayer",
                                 "Internal_GetTreeInstances",
                                 "Internal_SetTreeInstances",
                                 "Internal_GetTreeInstance_Injected",
                                 "SetTreeInstance_Injected",
                                 "get_treeInstanceCount",
                                 "get_treePrototypes",
                                 "set_treePrototypes",
                                 "RemoveTreePrototype",
                                 "RecalculateTreePositions",
                                 "RemoveDetailPrototype",
                                 "NeedUpgradeScaledTreePrototypes",
                                 "UpgradeScaledTreePrototype",
                                 "get_alphamapLayers",
                                 "Internal_GetAlphamaps",
                                 "GetAlphamapResolutionInternal",
                                 "get_Internal_alphamapResolution",
                                 "set_Internal_alphamapResolution",
                                 "get_Internal_baseMapResolution",
                                 "set_Internal_baseMapResolution",
                                 "Internal_SetAlphamaps",
                                 "RecalculateBasemapIfDirty",
                                 "SetBasemapDirty",
                                 "GetAlphamapTexture",
                                 "get_alphamapTextureCount",
                                 "get_splatPrototypes",
                                 "set_splatPrototypes",
                                 "AddTree",
                                 "RemoveTrees_Injected"};
    std::vector<std::string> expected;
    for (const char* name : calls)
        expected.push_back(std::string("MorixEngine.TerrainData::") + name);
    size_t count = 0;
    const char* const* names = GetTerrainDataBindingNames(count);
    EXPECT_EQ(names[count], nullptr);
    EXPECT_EQ(std::vector<std::string>(names, names + count), expected);

    std::istringstream lines(Script("InternalCallNames", {NewManagedString("TerrainData")}));
    std::set<std::string> declared;
    for (std::string line; std::getline(lines, line);)
        declared.insert(line);
    EXPECT_EQ(declared, std::set<std::string>(expected.begin(), expected.end()));
}

// "new TerrainData()" makes a registered native asset bound to the script's object, at the
// smallest grid; the table of bounds answers its eight entries and 0 outside them; the size sets
// the cell sizes, and a new resolution keeps them.
TEST_F(TerrainDataScriptTest, ScriptsMakeAssetsAndSizeTheirHeightmaps)
{
    MonoObject* managed = test::CallScriptMethod(test::kTerrainTestScriptsSlot, "", "TerrainDataScripts", "Create", {});
    ASSERT_NE(managed, nullptr);
    auto* data = static_cast<TerrainData*>(GetManagedObjectNativePointer(managed));
    ASSERT_NE(data, nullptr);
    objects.push_back(data->GetInstanceID());
    EXPECT_NE(data->GetInstanceID(), 0);
    EXPECT_EQ(FindInInstanceIDMap(data->GetInstanceID(), true), data);
    EXPECT_EQ(M(data), managed);
    EXPECT_EQ(data->GetHeightmap().GetWidth(), 33);
    EXPECT_EQ(Script("Boundaries", {}), "0 34816 8 1000 10000 16 2048 16 2048 0");
    // 100 samples: 100 / 17 = 5, the next power of two 8 = 2^3 levels, 16 x 8 + 1.
    EXPECT_EQ(Script("Sizes", {managed}), "33 33 33 1,1,1 32,1,32 1 129");
    float x = 64.0f, y = 10.0f, z = 96.0f;
    int32_t resolution = 100;
    EXPECT_EQ(Script("Resize", {managed, &x, &y, &z, &resolution}), "2,10,3 129 129 129 2,10,3 256,10,384 1 129");
    EXPECT_EQ(data->GetHeightmap().GetWidth(), 129);
}

// A block written from C# lands at sample (xBase + column, yBase + row) as the rounded 16-bit
// value (1.0 and 1.5 at the top, -0.1 at 0); reading it back gives the same samples; the users
// hear 1 then 2 (the trees follow) for a plain write and 4 alone for a deferred one; an equal
// thickness tells nobody, an equal size still does.
TEST_F(TerrainDataScriptTest, HeightBlocksLandRowsFirstAndTellTheUsers)
{
    TerrainData* data = MakeTerrainData(33);
    data->AddUser(MakeUser("User"));
    MonoObject* managed = M(data);
    test::TakeScriptLog();
    int32_t xBase = 3, yBase = 5, width = 4, height = 2;
    float first = 0.125f, rowStep = 0.25f, columnStep = 0.0625f;
    bool delay = false;
    EXPECT_EQ(Script("WriteHeights", {managed, &xBase, &yBase, &width, &height, &first, &rowStep, &columnStep, &delay}), "written");
    EXPECT_EQ(test::TakeScriptLog(), "User 1 User 2");
    std::string block = "2x4:";
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
        {
            const int expected = Quantized(0.125 + r * 0.25 + c * 0.0625);
            EXPECT_EQ(Sample(*data, xBase + c, yBase + r), expected) << "row " << r << " column " << c;
            block += " " + std::to_string(expected);
        }
    EXPECT_EQ(Sample(*data, xBase + width, yBase), 0) << "nothing past the block";
    EXPECT_EQ(Script("ReadHeights", {managed, &xBase, &yBase, &width, &height}), block);

    int32_t zero = 0, one = 1, three = 3;
    float top = 1.0f, half = 0.5f, none = 0.0f, below = -0.1f;
    delay = true;
    EXPECT_EQ(Script("WriteHeights", {managed, &zero, &zero, &three, &one, &top, &none, &half, &delay}), "written");
    EXPECT_EQ(test::TakeScriptLog(), "User 4");
    delay = false;
    EXPECT_EQ(Script("WriteHeights", {managed, &zero, &one, &one, &one, &below, &none, &none, &delay}), "written");
    EXPECT_EQ(Sample(*data, 0, 0), 32766);
    EXPECT_EQ(Sample(*data, 1, 0), 32766) << "1.5";
    EXPECT_EQ(Sample(*data, 2, 0), 32766) << "2.0";
    EXPECT_EQ(Sample(*data, 0, 1), 0) << "-0.1";
    test::TakeScriptLog();

    // The sampled queries hand their coordinates through in order: x along the width, y along
    // the height.
    int32_t sx = 2, sy = 0;
    float u = 0.05f, v = 0.01f;
    const Heightmap& heightmap = data->GetHeightmap();
    std::istringstream answer(Script("Sample", {managed, &sx, &sy, &u, &v}));
    float h = 0, ih = 0, steep = 0;
    std::string n;
    answer >> h >> ih >> steep >> n;
    EXPECT_EQ(h, heightmap.GetHeight(2, 0));
    EXPECT_EQ(ih, heightmap.GetInterpolatedHeight(u, v));
    EXPECT_EQ(steep, heightmap.GetSteepness(u, v));
    EXPECT_NE(heightmap.GetInterpolatedHeight(u, v), heightmap.GetInterpolatedHeight(v, u)) << "the point tells x from y";
    const Vector3f normal = heightmap.GetInterpolatedNormal(u, v);
    float nx = 0, ny = 0, nz = 0;
    ASSERT_EQ(std::sscanf(n.c_str(), "%f,%f,%f", &nx, &ny, &nz), 3) << n;
    EXPECT_EQ(Vector3f(nx, ny, nz), normal);

    float sizeX = 32.0f, sizeY = 1.0f, sizeZ = 32.0f;
    int32_t same = 33;
    Script("Resize", {managed, &sizeX, &sizeY, &sizeZ, &same});
    EXPECT_EQ(test::TakeScriptLog(), "User 1 User 1") << "an equal size, then the resolution";
}

// Dimensions the array does not hold, negative ones and a null array with cells are refused
// with ArgumentException naming the array; nothing is read or written.
TEST_F(TerrainDataScriptTest, ShortArraysAndNegativeDimensionsTouchNothing)
{
    TerrainData* data = MakeTerrainData(33);
    data->AddUser(MakeUser("User"));
    test::TakeScriptLog();
    EXPECT_EQ(Script("BadHeightBlocks", {M(data)}),
              "System.ArgumentException|The array 'heights' holds 4 elements, fewer than the block's 64\n"
              "System.ArgumentException|The array 'heights' holds 4 elements, fewer than the block's 6\n"
              "System.ArgumentException|Invalid dimensions -1 x 2 for the array 'heights'\n"
              "System.ArgumentException|The array 'heights' holds 0 elements, fewer than the block's 1\n"
              "System.ArgumentException|Invalid dimensions 4 x -4 for the array 'heights'\n"
              "nothing to set\n"
              "System.ArgumentNullException|Value cannot be null.\nParameter name: heights\n"
              "System.ArgumentException|Trying to access out-of-bounds terrain height information.\n"
              "2x2: 0 0 0 0");
    for (int16_t sample : data->GetHeightmap().GetHeights())
        ASSERT_EQ(sample, 0);
    EXPECT_EQ(test::TakeScriptLog(), "User 2") << "only the empty block reached the engine (the trees follow it)";
}

// Detail layers: the three sizes agree; a new resolution discards every density, also for the
// same values; prototypes go in with the light-map factor 1 and come back field by field; a
// layer's densities land by the same [row, column] rule and are read back; bad blocks and a
// null element change nothing; a null array empties the list.
TEST_F(TerrainDataScriptTest, DetailLayersAndTheirPrototypesCrossBothWays)
{
    TerrainData* data = MakeTerrainData(33);
    MonoObject* managed = M(data);
    int32_t resolution = 64, perPatch = 8;
    EXPECT_EQ(Script("SetDetailResolution", {managed, &resolution, &perPatch}), "64 64 64 8");
    EXPECT_EQ(data->GetDetailDatabase().GetPatchCount(), 8);

    Texture2D* grass = MakeTexture(4, 4, ColorRGBA32(0, 255, 0, 255));
    GameObject* rock = MakePrototypeObject(nullptr, nullptr);
    data->GetDetailDatabase().GetDetailPrototypes().emplace_back().lightmapFactor = 0.25f;
    {
        test::LogCapture log;
        EXPECT_EQ(Script("SetDetailLayers", {managed, M(grass), M(rock)}), "grass null 0.1,0.4 0.6 0.5 1.5 0.25 0.75 3 0.5 0 False\n"
                                                                           "null rock 0.2627451,1 0.7372549 1 2 1 2 10 1 1 True\n");
    }
    const dynamic_array<DetailPrototype>& prototypes = data->GetDetailDatabase().GetDetailPrototypes();
    ASSERT_EQ(prototypes.size(), 2u);
    EXPECT_EQ(prototypes[0].prototypeTexture.GetInstanceID(), grass->GetInstanceID());
    EXPECT_EQ(prototypes[1].prototype.GetInstanceID(), rock->GetInstanceID());
    EXPECT_EQ(prototypes[0].lightmapFactor, 1.0f);
    EXPECT_EQ(prototypes[0].renderMode, kDetailModeBillboard);
    EXPECT_EQ(prototypes[1].usePrototypeMesh, 1);

    int32_t xBase = 5, yBase = 3, width = 6, height = 4, layer = 1;
    EXPECT_EQ(Script("WriteDetailLayer", {managed, &xBase, &yBase, &width, &height, &layer}), "written");
    std::string block = "4x6:";
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
        {
            int32_t cell = -1;
            data->GetDetailDatabase().GetLayer(xBase + c, yBase + r, 1, 1, layer, &cell, 1);
            EXPECT_EQ(cell, (r * 7 + c * 3) % 17) << "row " << r << " column " << c;
            block += " " + std::to_string((r * 7 + c * 3) % 17);
        }
    EXPECT_EQ(Script("ReadDetailLayer", {managed, &xBase, &yBase, &width, &height, &layer}), block + " | 1");

    EXPECT_EQ(Script("BadDetailBlocks", {managed}),
              "System.ArgumentException|The array 'details' holds 3 elements, fewer than the block's 6\n"
              "System.ArgumentException|Invalid dimensions 3 x -1 for the array 'details'\n"
              "System.ArgumentException|Invalid dimensions -2 x 2 for the array 'details'");
    // Cells of patches without the layer stay as the caller had them (a new array's zeros).
    int32_t corner = 0;
    data->GetDetailDatabase().GetLayer(0, 0, 1, 1, 0, &corner, 1);
    EXPECT_EQ(corner, 0) << "layer 0 never written";
    EXPECT_EQ(Script("BadDetailLayers", {managed}), "System.NullReferenceException|Element 1 is null\n2\n0");

    // The same resolution again discards the densities.
    EXPECT_EQ(Script("SetDetailResolution", {managed, &resolution, &perPatch}), "64 64 64 8");
    int32_t after = 0;
    data->GetDetailDatabase().GetLayer(xBase + 1, yBase, 1, 1, layer, &after, 1);
    EXPECT_EQ(after, 0);
}

// Trees: prototypes and instances set from C# and read back as records (byte copies); a tree's
// colours and scales change and its users hear of it, while a move (by any amount, or to NaN),
// a new prototype or an index outside the list throws and changes nothing; a null list throws
// for its argument and a null prototype element leaves the prototypes.
TEST_F(TerrainDataScriptTest, TreesTakeEditsButNotMoves)
{
    TerrainData* data = MakeTerrainData(33);
    data->AddUser(MakeUser("User"));
    MonoObject* managed = M(data);
    GameObject* prefab = MakePrototypeObject(nullptr, nullptr);
    {
        test::LogCapture log;
        EXPECT_EQ(Script("PlaceTrees", {managed, M(prefab)}), "3 2 prefab 0.25 null 1\n"
                                                              "0.25,0,0.5 1 2 0 0,255 2 0\n"
                                                              "0.5,0,0.5 2 3 0.5 10,255 3 1\n"
                                                              "0.75,0,0.5 3 4 1 20,255 4 0\n"
                                                              "0.75,0,0.5 3 4 1 20,255 4 0");
    }
    const dynamic_array<TreeInstance>& trees = data->GetTreeDatabase().GetInstances();
    ASSERT_EQ(trees.size(), 3u);
    EXPECT_EQ(trees[1].color, 0xFF1E140Au) << "bytes r, g, b, a as the script packed them";
    EXPECT_EQ(trees[2].lightmapColor, 0x04030401u);
    test::TakeScriptLog();
    EXPECT_EQ(Script("EditTrees", {managed}), "recoloured 0.5,0,0.5 4 3 0.5 200,25 3 1\n"
                                              "System.ArgumentException|Cannot change the tree position.\n"
                                              "System.ArgumentException|Cannot change the tree position.\n"
                                              "System.ArgumentException|Cannot change the tree prototype.\n"
                                              "System.IndexOutOfRangeException|index\n"
                                              "System.IndexOutOfRangeException|index\n"
                                              "System.IndexOutOfRangeException|index\n"
                                              "System.ArgumentNullException|Value cannot be null.\nParameter name: instances\n"
                                              "System.NullReferenceException|Element 0 is null\n"
                                              "3 2");
    EXPECT_EQ(test::TakeScriptLog(), "User 2") << "the recolouring alone";
    EXPECT_EQ(trees[1].widthScale, 4.0f);
    EXPECT_EQ(trees[1].position, Vector3f(0.5f, 0.0f, 0.5f));
}

// A destroyed asset: every call throws NullReferenceException without a message.
TEST_F(TerrainDataScriptTest, ADestroyedAssetThrowsFromEveryCall)
{
    TerrainData* data = MakeTerrainData(33);
    MonoObject* managed = M(data);
    DestroyObjectImmediate(data);
    EXPECT_EQ(Script("DestroyedAsset", {managed}), "System.NullReferenceException|\n"
                                                   "System.NullReferenceException|\n"
                                                   "System.NullReferenceException|\n"
                                                   "System.NullReferenceException|\n"
                                                   "System.NullReferenceException|");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
