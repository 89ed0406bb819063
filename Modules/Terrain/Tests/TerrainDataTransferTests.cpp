// The terrain asset's stored form against bytes an independent Python writer makes from the
// field tables (terrain_writer.py, little- and big-endian): read in both read kinds and written
// back byte for byte, the type tree node by node against the writer's, a splat database alone
// with its padding, a heightmap of one level, and damaged data: truncated files, counts past the
// end and detail shapes that do not fit, repaired with one error and read back safely.
#include "Modules/Terrain/TerrainData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// MORIX_TERRAIN_FIXTURES has to come from the build as a string literal or another value
// std::string can be built from; the same folder also holds the reference script for the heightmap
// test.
const std::string kWriter = std::string(MORIX_TERRAIN_FIXTURES) + "/terrain_writer.py";

// Runs the writer script and returns the file it made. The output path goes in as the second
// argument: {"write", "<"} with "little.bytes" becomes the script, write, the path inside the
// folder, then <. The list must therefore hold at least the mode, since arguments[0] is read
// unconditionally.
dynamic_array<uint8_t> RunWriter(const std::vector<std::string>& arguments, test::TempFolder& folder, const std::string& file)
{
    std::vector<std::string> command = {kWriter, arguments[0], folder.Join(file)};
    command.insert(command.end(), arguments.begin() + 1, arguments.end());
    // A failed run is reported through EXPECT only, because ASSERT needs a function returning
    // void. Control goes on to the read, so callers check the size of what they get before they
    // index into it.
    const test::PythonModelRun run = test::RunPythonModel(command, {.answersByStatus = true, .errorFile = folder.Join("errors.txt")});
    EXPECT_TRUE(run.ran);
    const std::string raw = test::TempFolder::ReadFile(folder.Join(file));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(reinterpret_cast<const uint8_t*>(raw.data()), reinterpret_cast<const uint8_t*>(raw.data()) + raw.size());
    return bytes;
}

// Keeps the instance IDs of the objects a test creates and destroys them afterwards. Tests that
// create objects by other means, such as MakeHierarchyNode, must push the ID into the list
// themselves.
class TerrainDataTransferTest : public testing::Test
{
protected:
    // Looks each object up again by ID instead of holding pointers, so an object that has gone in
    // the meantime is skipped and not destroyed twice.
    void TearDown() override
    {
        for (InstanceID id : objects)
            if (Object* object = FindInInstanceIDMap(id, true))
                DestroyObjectImmediate(object);
    }
    TerrainData* MakeTerrainData()
    {
        auto* data = static_cast<TerrainData*>(ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0,
                                                             kMemBaseObject, CreationMode::kRegister));
        // Recorded before the pointer is handed out, so a failing ASSERT that leaves the test
        // early still has its object destroyed in TearDown.
        objects.push_back(data->GetInstanceID());
        return data;
    }
    std::vector<InstanceID> objects;
};

// Compares an asset with the values the writer stores. It serves the plain read, the guided read
// and the state after CheckConsistency. An ASSERT in here leaves this function only; the calling
// test carries on.
void ExpectWrittenContents(TerrainData& data)
{
    EXPECT_STREQ(data.GetName(), "Ground");
    SplatDatabase& splats = data.GetSplatDatabase();
    ASSERT_EQ(splats.GetSplatPrototypes().size(), 5u);
    EXPECT_EQ(splats.GetSplatPrototypes()[3].tileSize.y, 7.0f);
    EXPECT_EQ(splats.GetSplatPrototypes()[2].tileOffset.x, 1.0f);
    EXPECT_FLOAT_EQ(splats.GetSplatPrototypes()[4].smoothness, 0.4f);
    EXPECT_EQ(splats.GetAlphaTextures().size(), 2u);
    EXPECT_EQ(splats.GetAlphamapResolution(), 256);
    EXPECT_EQ(splats.GetBaseMapResolution(), 1024);
    EXPECT_EQ(splats.GetColorSpace(), 1);
    EXPECT_FALSE(splats.GetMaterialRequiresMetallic());
    EXPECT_TRUE(splats.GetMaterialRequiresSmoothness());
    const DetailDatabase& details = data.GetDetailDatabase();
    // The patches form a square grid: a patch count of 4 per side gives 4 x 4 = 16 entries. The
    // sizes are asserted, not just expected, before elements are indexed.
    ASSERT_EQ(details.GetPatches().size(), 16u);
    EXPECT_EQ(details.GetPatchCount(), 4);
    EXPECT_EQ(details.GetPatchSamples(), 8);
    // Two layers of 8 x 8 samples: 2 x 64 = 128 densities in one patch.
    EXPECT_EQ(details.GetPatches()[5].numberOfObjects.size(), 128u);
    // Arguments are patch, layer and sample. Layer 1 starts at density 64, so sample 3 is entry 67
    // of patch 5, and the stored value is (35 + 67) % 16 = 6.
    EXPECT_EQ(details.GetDensity(5, 1, 3), (5 * 7 + 64 + 3) % 16);
    EXPECT_EQ(details.GetPatches()[3].bounds.m_Center.z, 6.0f);
    ASSERT_EQ(details.GetDetailPrototypes().size(), 2u);
    EXPECT_EQ(details.GetDetailPrototypes()[1].noiseSpread, 9.0f);
    EXPECT_EQ(details.GetDetailPrototypes()[1].renderMode, 1);
    EXPECT_EQ(details.GetDetailPrototypes()[0].usePrototypeMesh, 1);
    EXPECT_EQ(details.GetRandomRotations().size(), 3u);
    EXPECT_FLOAT_EQ(details.GetWavingGrassTint().a, 0.4f);
    EXPECT_FLOAT_EQ(details.GetWavingGrassSpeed(), 0.8f);
    EXPECT_EQ(details.GetPreloadTextureAtlasData().size(), 1u);
    const TreeDatabase& trees = data.GetTreeDatabase();
    ASSERT_EQ(trees.GetInstances().size(), 20u);
    ASSERT_EQ(trees.GetTreePrototypes().size(), 3u);
    EXPECT_EQ(trees.GetTreePrototypes()[2].bendFactor, 2.5f);
    const TreeInstance& tree = trees.GetInstances()[4];
    EXPECT_EQ(tree.index, 1);
    EXPECT_FLOAT_EQ(tree.rotation, 0.4f);
    // Colour bytes keep r, g, b, a in memory whatever the file's byte order.
    uint8_t bytes[4];
    std::memcpy(bytes, &tree.color, 4);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[1], 8);
    EXPECT_EQ(bytes[2], 12);
    EXPECT_EQ(bytes[3], 255);
    std::memcpy(bytes, &tree.lightmapColor, 4);
    EXPECT_EQ(bytes[0], 251);
    EXPECT_EQ(bytes[3], 64);
    const Heightmap& map = data.GetHeightmap();
    EXPECT_EQ(map.GetWidth(), 33);
    EXPECT_EQ(map.GetLevels(), 1);
    EXPECT_EQ(map.GetThickness(), 1.5f);
    EXPECT_EQ(map.GetScale().y, 100.0f);
    EXPECT_EQ(map.GetHeights()[100], 3700);
    EXPECT_EQ(map.GetPrecomputedErrors().size(), 5u);
    // The ten bounds are two values for each of the five errors above.
    EXPECT_EQ(map.GetMinMaxPatchHeights().size(), 10u);
}

// The writer's bytes, little- and big-endian, read into every store and written back unchanged;
// the engine's own tree guides a read of the same bytes to the same contents.
TEST_F(TerrainDataTransferTest, WrittenBytesReadAndWriteBackUnchanged)
{
    test::TempFolder folder;
    // The engine writes little-endian only: big-endian data read in writes back as the
    // little-endian file.
    const dynamic_array<uint8_t> little = RunWriter({"write", "<"}, folder, "little.bytes");
    // The little-endian pass compares the engine's output with its own input; the big-endian pass
    // compares it with the little file made above, which proves that each swapped value was read
    // correctly.
    for (const char* endian : {"<", ">"})
    {
        SCOPED_TRACE(endian);
        const bool big = endian[0] == '>';
        const dynamic_array<uint8_t> stored = RunWriter({"write", endian}, folder, "terrain.bytes");
        // Stops the test if the writer gave nothing or only a fragment, in which case the
        // comparisons below would mean little.
        ASSERT_GT(stored.size(), 6000u);
        TerrainData* data = MakeTerrainData();
        // The transfer class is a template argument and has to be fixed at compile time, hence two
        // calls. The swapping class and the swap option are passed together.
        const uint64_t consumed = big ? test::ReadObjectBytes<SwappedBinaryReadTransfer>(stored, *data, kTransferOptionSwapEndianess)
                                      : test::ReadObjectBytes(stored, *data);
        EXPECT_EQ(consumed, stored.size());
        ExpectWrittenContents(*data);
        const dynamic_array<uint8_t> written = test::WriteObjectBytes(*data);
        // The sizes must agree first: the three-iterator std::mismatch walks the second range for
        // the full length of the first and would otherwise run past its end.
        ASSERT_EQ(written.size(), little.size());
        const auto differ = std::mismatch(written.begin(), written.end(), little.begin());
        EXPECT_EQ(differ.first, written.end()) << "written back byte for byte; first difference at " << (differ.first - written.begin());
        if (big)
            continue;
        TypeTree tree;
        test::BuildObjectTypeTree(*data, tree);
        TerrainData* guided = MakeTerrainData();
        // The guided read follows the stored tree and not the fixed field order, yet it has to
        // consume the same number of bytes and arrive at the same contents.
        EXPECT_EQ(test::ReadObjectWithStoredTree(tree, stored, *guided), stored.size());
        ExpectWrittenContents(*guided);
    }
}

// The type tree of the three databases, node by node (names, types, sizes, flags, versions), as
// the writer builds it from the tables.
TEST_F(TerrainDataTransferTest, TypeTreeMatchesTheTables)
{
    test::TempFolder folder;
    // The returned bytes are not needed here; the text file is opened again below so that it can
    // be split into lines.
    RunWriter({"tree"}, folder, "tree.txt");
    std::istringstream expected(test::TempFolder::ReadFile(folder.Join("tree.txt")));
    TerrainData* data = MakeTerrainData();
    TypeTree tree;
    test::BuildObjectTypeTree(*data, tree);
    std::vector<std::string> got;
    // Set on reaching m_SplatDatabase at depth 1 and not cleared again, so that node and what
    // follows it are recorded, while the root, the name and other fields before it are left out.
    bool started = false;
    // A named std::function captured by reference lets the lambda call itself. The walk is
    // pre-order: a node's row comes before those of its children, and the writer's list has to be
    // in the same order.
    std::function<void(const TypeTreeCursor&, int)> walk = [&](const TypeTreeCursor& node, int depth) {
        if (depth == 1)
            started = started || std::string(node.FieldName()) == "m_SplatDatabase";
        if (started && depth >= 1)
        {
            std::ostringstream row;
            // The row is compared as text, so the order of the columns and the single spaces
            // between them are part of the contract with the writer: depth, field, type, byte
            // size, flags, version.
            row << depth << " " << node.FieldName() << " " << node.TypeName() << " " << node.Node().byteSize << " "
                << uint32_t(node.Node().metaFlags) << " " << node.Node().version;
            got.push_back(row.str());
        }
        for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
            walk(child, depth + 1);
    };
    walk(tree.Root(), 0);
    std::vector<std::string> want;
    for (std::string line; std::getline(expected, line);)
        if (!line.empty())
            want.push_back(line);
    // Equal lengths are required before the rows are compared by index; a missing node would
    // otherwise also make want[k] reach beyond got.
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k)
        EXPECT_EQ(got[k], want[k]) << "node " << k;
}

// A splat database alone round-trips with the two padding bytes after its two bools.
TEST_F(TerrainDataTransferTest, ASplatDatabaseKeepsItsPadding)
{
    test::TempFolder folder;
    const dynamic_array<uint8_t> stored = RunWriter({"splat"}, folder, "splat.bytes");
    // The two bools take two bytes and the alignment to four adds two more, which are the zeros
    // checked here at the very end of the data.
    ASSERT_EQ(stored.size() % 4, 0u);
    EXPECT_EQ(stored[stored.size() - 2], 0);
    EXPECT_EQ(stored[stored.size() - 1], 0);
    TerrainData* data = MakeTerrainData();
    SplatDatabase& splats = data->GetSplatDatabase();
    {
        // The object helpers used in the other tests work on a whole TerrainData, so the cache and
        // the transfer are set up by hand to run the database's own Transfer.
        MemoryStreamCacheReader cache(stored);
        BinaryReadTransfer transfer(kTransferOptionNone);
        transfer.GetCacheReader().InitRead(cache, 0, stored.size());
        splats.Transfer(transfer);
        // The end position must include the padding. A Transfer that stopped after the second bool
        // would end two bytes short.
        EXPECT_EQ(transfer.GetCacheReader().EndReading(), stored.size());
    }
    EXPECT_EQ(splats.GetSplatPrototypes().size(), 5u);
    dynamic_array<uint8_t> written;
    {
        MemoryStreamCacheWriter cache(written);
        BinaryWriteTransfer transfer(kTransferOptionNone);
        transfer.GetCacheWriter().InitWrite(cache);
        splats.Transfer(transfer);
        // Completes the output before its size and contents are looked at; the enclosing block
        // also ends the transfer and the cache first.
        transfer.GetCacheWriter().CompleteWriting();
    }
    ASSERT_EQ(written.size(), stored.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), stored.begin()));
}

// After the load's check a heightmap stored with one level keeps 33 x 33 samples, 5 errors and
// 10 bounds, and a valid asset is left untouched by the detail check (no error).
TEST_F(TerrainDataTransferTest, TheCheckKeepsValidData)
{
    test::TempFolder folder;
    const dynamic_array<uint8_t> stored = RunWriter({"write", "<"}, folder, "terrain.bytes");
    TerrainData* data = MakeTerrainData();
    ASSERT_EQ(test::ReadObjectBytes(stored, *data), stored.size());
    // Created after the read, so that only messages logged by CheckConsistency are counted against
    // it.
    test::LogCapture capture;
    data->CheckConsistency();
    // A valid asset must give no records at all; each one found becomes a failure that shows its
    // text.
    for (const test::CapturedRecord& record : capture.Records())
        ADD_FAILURE() << record.message;
    ExpectWrittenContents(*data);
    EXPECT_EQ(data->GetHeightmap().GetPrecomputedErrors()[3], 0.03f);
}

// Damaged data: a file cut anywhere or a count past the end is refused without reading past
// the bytes; detail shapes that do not fit are repaired with one error and read back safely.
TEST_F(TerrainDataTransferTest, DamagedDataIsRefusedOrRepaired)
{
    test::TempFolder folder;
    const dynamic_array<uint8_t> stored = RunWriter({"write", "<"}, folder, "terrain.bytes");
    // The cuts fall in different places: 3 is inside the name's four-byte length, 20 is just past
    // the splat count at offset 12, and the last one drops only the final five bytes.
    for (size_t cut : {size_t(3), size_t(20), size_t(100), size_t(900), size_t(3000), stored.size() - 5})
    {
        SCOPED_TRACE(cut);
        dynamic_array<uint8_t> truncated(kMemTempAlloc);
        truncated.assign(stored.begin(), stored.begin() + cut);
        TerrainData* data = MakeTerrainData();
        // How much is consumed depends on the cut, so only the upper limit is checked: the reader
        // must not report more bytes than it was given.
        EXPECT_LE(test::ReadObjectBytes(truncated, *data), truncated.size());
        // Runs before the queries below, as it is the step that brings partly loaded stores back
        // to shapes they can be queried in.
        data->CheckConsistency();
        // Goes to patch 19 although a full grid has 16, so out-of-range patches are asked for too.
        // Sample 63 is the last of an 8 x 8 patch, and stored densities, being taken modulo 16, do
        // not exceed 15.
        for (int32_t p = 0; p < 20; ++p)
            EXPECT_LE(data->GetDetailDatabase().GetDensity(p, 1, 63), 15);
        EXPECT_GE(data->GetHeightmap().GetInterpolatedHeight(0.5f, 0.5f), 0.0f);
    }
    // The splat count (offset 12, after the name) claims more layers than bytes are left.
    {
        dynamic_array<uint8_t> huge(stored, kMemTempAlloc);
        const int32_t count = 0x7FFFFFF0;
        // The offset is the name's length field (4), the six letters of "Ground" and two bytes of
        // padding. The count is large but still positive, so a test for negative values alone
        // would not catch it.
        std::memcpy(huge.data() + 12, &count, 4);
        TerrainData* data = MakeTerrainData();
        EXPECT_LE(test::ReadObjectBytes(huge, *data), huge.size());
        // The array must not have been grown to the claimed count; the exact number left is not
        // fixed, only that it stays small.
        EXPECT_LT(data->GetSplatDatabase().GetSplatPrototypes().size(), 100u);
    }

    struct Row
    {
        const char* name;
        // Applied to a freshly loaded asset, so the damages do not add up. The lambdas below
        // capture nothing and therefore convert to this plain function pointer.
        void (*damage)(DetailDatabase& details);
        size_t patches;
        bool emptied;
    };
    // Each row breaks one rule: a patch with 5 densities where whole layers of 64 are needed, a
    // layer index with no 64 densities to go with it, and a grid of 9 or of 20 patches where 4 x 4
    // = 16 belong.
    const Row rows[] = {
        {"densities of the wrong count", [](DetailDatabase& d) { d.GetPatches()[2].numberOfObjects.resize_initialized(5, 1); }, 16, false},
        {"layers without densities", [](DetailDatabase& d) { d.GetPatches()[7].layerIndices.push_back(1); }, 16, false},
        {"too few patches", [](DetailDatabase& d) { d.GetPatches().resize(9); }, 16, false},
        {"too many patches", [](DetailDatabase& d) { d.GetPatches().resize(20); }, 16, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TerrainData* data = MakeTerrainData();
        ASSERT_EQ(test::ReadObjectBytes(stored, *data), stored.size());
        row.damage(data->GetDetailDatabase());
        test::LogCapture capture;
        data->CheckConsistency();
        // One record for the whole check, even where several patches need repair, as with the
        // seven missing ones in the grid of 9.
        EXPECT_EQ(capture.Records().size(), 1u);
        const DetailDatabase& details = data->GetDetailDatabase();
        ASSERT_EQ(details.GetPatches().size(), row.patches);
        // The rule that the repair has to restore: 8 x 8 = 64 densities for each layer index of a
        // patch. A patch without layers satisfies it with no densities.
        for (const DetailPatch& patch : details.GetPatches())
            EXPECT_EQ(patch.numberOfObjects.size(), patch.layerIndices.size() * 64u);
        // Entry 64 + 3 = 67 of patch 0 holds 67 % 16 = 3. No row touches patch 0, and resizing
        // works at the end of the list, so a repair that cleared everything would show here.
        EXPECT_EQ(details.GetDensity(0, 1, 3), 3) << "an untouched patch keeps its densities";
    }
}

// Stored counts out of range empty the detail grid with one error: a negative patch count,
// samples of 0 or above 255.
TEST_F(TerrainDataTransferTest, BadDetailCountsEmptyTheGrid)
{
    test::TempFolder folder;
    const dynamic_array<uint8_t> stored = RunWriter({"write", "<"}, folder, "terrain.bytes");
    // Each row makes one of the two counts bad and leaves the other at its valid value, 4 or 8.
    const struct
    {
        int32_t count, samples;
    } rows[] = {{-1, 8}, {4, 0}, {4, 256}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.count);
        SCOPED_TRACE(row.samples);
        dynamic_array<uint8_t> damaged(stored, kMemTempAlloc);
        // The two counts follow the detail prototypes: search the pair (4, 8) after them.
        size_t at = 0;
        // Steps by four because the integers lie on four-byte boundaries, and the bound k + 8
        // keeps the copy inside the data. The loop does not stop at a match, so the last one is
        // used; 0 means none was found.
        for (size_t k = 0; k + 8 <= damaged.size(); k += 4)
        {
            int32_t pair[2];
            std::memcpy(pair, damaged.data() + k, 8);
            if (pair[0] == 4 && pair[1] == 8)
                at = k;
        }
        ASSERT_NE(at, 0u);
        const int32_t pair[2] = {row.count, row.samples};
        std::memcpy(damaged.data() + at, pair, 8);
        TerrainData* data = MakeTerrainData();
        // The overwrite leaves the length of the data unchanged, so the read still consumes all of
        // it. The bad counts are dealt with in CheckConsistency, not by the read.
        ASSERT_EQ(test::ReadObjectBytes(damaged, *data), damaged.size());
        test::LogCapture capture;
        data->CheckConsistency();
        EXPECT_EQ(capture.Records().size(), 1u);
        EXPECT_TRUE(data->GetDetailDatabase().GetPatches().empty());
        // With no patches left, a density query must answer 0 and not index into the empty list.
        EXPECT_EQ(data->GetDetailDatabase().GetDensity(0, 0, 0), 0);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Old stored layouts, described by routines of their own.
struct OldSplatPrototype
{
    // The layouts give the type names of the current classes and not their own struct names, so
    // that the stored tree looks like one for the real types.
    static constexpr const char* kTypeName = "SplatPrototype";
    PPtr<Texture2D> texture, normalMap;
    // Two different numbers, so that a mix-up of x and y would show when the test looks for 4 in
    // tileSize.y.
    Vector2f tileSize = Vector2f(3.0f, 4.0f);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texture, "texture");
        transfer.Transfer(normalMap, "normalMap");
        transfer.Transfer(tileSize, "tileSize");
    }
};

// Holds the layer list alone. The alpha textures, the resolutions and the other fields of the
// current database are absent from the stored tree.
struct OldSplatDatabase
{
    static constexpr const char* kTypeName = "SplatDatabase";
    dynamic_array<OldSplatPrototype> splats{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(splats, "m_Splats");
        transfer.Align();
    }
};

// Version 1: no "usePrototypeMesh".
struct OldDetailPrototype
{
    static constexpr const char* kTypeName = "DetailPrototype";
    PPtr<GameObject> prototype;
    float minWidth = 3.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Called before the fields are described. The version marks this type in the stored tree,
        // and the guided read uses it to decide on the upgrade.
        transfer.SetVersion(1);
        transfer.Transfer(prototype, "prototype");
        transfer.Transfer(minWidth, "minWidth");
    }
};

struct OldTreePrototype
{
    static constexpr const char* kTypeName = "TreePrototype";
    PPtr<GameObject> prefab;
    float bendFactor = 1.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(prefab, "prefab");
        transfer.Transfer(bendFactor, "bendFactor");
    }
};

// Describes no patches and no patch counts, only the two prototype lists. The trees are stored
// here, inside the detail database, while the test finds their upgrade marks in the TreeDatabase.
struct OldDetailDatabase
{
    static constexpr const char* kTypeName = "DetailDatabase";
    dynamic_array<OldDetailPrototype> prototypes{kMemTempAlloc};
    dynamic_array<OldTreePrototype> trees{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(prototypes, "m_DetailPrototypes");
        transfer.Align();
        transfer.Transfer(trees, "m_TreePrototypes");
        transfer.Align();
    }
};

struct OldHeightmap
{
    static constexpr const char* kTypeName = "Heightmap";
    dynamic_array<int16_t> heights{kMemTempAlloc};
    dynamic_array<float> errors{kMemTempAlloc};
    dynamic_array<float> bounds{kMemTempAlloc};
    // Must match the arrays the test fills in: 33 x 33 heights, 5 errors and 10 bounds belong to
    // this size with one level.
    int32_t width = 33, height = 33, levels = 1;
    float thickness = 1.0f;
    Vector3f scale = Vector3f(1.0f, 50.0f, 1.0f);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(heights, "m_Heights");
        // The heights are 16-bit: 33 x 33 = 1089 samples take 2178 bytes, two short of a multiple
        // of four, so the alignment adds two bytes before the floats.
        transfer.Align();
        transfer.Transfer(errors, "m_PrecomputedError");
        transfer.Transfer(bounds, "m_MinMaxPatchHeights");
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(thickness, "m_Thickness");
        // The stored order, not the order of the members above, is what counts: the levels come
        // after the thickness.
        transfer.Transfer(levels, "m_Levels");
        transfer.Transfer(scale, "m_Scale");
    }
};

// Puts the old parts together under the field names of the asset. It has no type name of its own;
// the test supplies "TerrainData" when it builds the image.
struct OldTerrainLayout
{
    String name = "Old";
    OldSplatDatabase splats;
    OldDetailDatabase details;
    OldHeightmap heightmap;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(splats, "m_SplatDatabase", kMetaFlagHiddenPart);
        transfer.Transfer(details, "m_DetailDatabase", kMetaFlagHiddenPart);
        transfer.Transfer(heightmap, "m_Heightmap", kMetaFlagHiddenPart);
    }
};

// Old data through the guided read: a version-1 detail prototype draws a mesh exactly when its
// prototype exists; a version-1 heightmap's stored errors are recomputed as the NumPy model
// gives them; a version-1 detail database marks its trees for the prefab-scale upgrade; a splat
// prototype stored without "tileOffset" keeps (0, 0).
TEST_F(TerrainDataTransferTest, OldVersionsUpgradeOnTheGuidedRead)
{
    GameObject* existing = test::MakeHierarchyNode("Grass", nullptr);
    objects.push_back(existing->GetInstanceID());
    GameObject* scaled = test::MakeHierarchyNode("Scaled tree", nullptr);
    objects.push_back(scaled->GetInstanceID());
    // A scale other than 1 gives the prefab something for the prefab-scale upgrade to act on;
    // NeedUpgradeScaledTreePrototypes is expected to be true below.
    scaled->QueryTransform()->SetLocalScale(Vector3f(2, 2, 2));

    OldTerrainLayout layout;
    layout.splats.splats.resize(2);
    // Only the first prototype gets a live object; the second keeps a null reference. They are the
    // two cases of usePrototypeMesh, 1 and 0.
    layout.details.prototypes.resize(2);
    layout.details.prototypes[0].prototype = PPtr<GameObject>(existing);
    layout.details.trees.resize(1);
    layout.details.trees[0].prefab = PPtr<GameObject>(scaled);
    // A fixed seed gives the same heights in each run, so a failure can be repeated.
    std::mt19937 random(434);
    std::uniform_int_distribution<int32_t> sample(0, 32766);
    layout.heightmap.heights.resize_uninitialized(33 * 33);
    for (int16_t& s : layout.heightmap.heights)
        s = int16_t(sample(random));
    // Deliberately wrong errors and bounds. If the upgrade kept them, they would differ from the
    // model's numbers; -7 cannot be a true bound, as no height here is negative.
    layout.heightmap.errors.resize_initialized(5, 123.0f);
    layout.heightmap.bounds.resize_initialized(10, -7.0f);
    test::StoredLayoutImage<OldTerrainLayout> image(layout, "TerrainData");

    TerrainData* data = MakeTerrainData();
    EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, image.bytes, *data), image.bytes.size());
    const dynamic_array<DetailPrototype>& prototypes = data->GetDetailDatabase().GetDetailPrototypes();
    ASSERT_EQ(prototypes.size(), 2u);
    EXPECT_EQ(prototypes[0].usePrototypeMesh, 1);
    EXPECT_EQ(prototypes[1].usePrototypeMesh, 0);
    EXPECT_EQ(prototypes[0].minWidth, 3.0f);
    EXPECT_EQ(prototypes[0].maxWidth, 2.0f) << "a field not stored keeps its default";
    const dynamic_array<SplatPrototype>& splats = data->GetSplatDatabase().GetSplatPrototypes();
    ASSERT_EQ(splats.size(), 2u);
    EXPECT_EQ(splats[1].tileSize.y, 4.0f);
    EXPECT_EQ(splats[1].tileOffset.x, 0.0f);
    EXPECT_EQ(splats[1].tileOffset.y, 0.0f);
    EXPECT_TRUE(data->GetTreeDatabase().GetIgnorePrefabScale());
    EXPECT_TRUE(data->GetTreeDatabase().NeedUpgradeScaledTreePrototypes());

    const Heightmap& map = data->GetHeightmap();
    std::ostringstream input;
    // Nine significant digits are enough to carry a float through text without changing it, so the
    // model works with exactly the map's scale.
    input.precision(9);
    input << "map 0 1 " << map.GetScale().x << " " << map.GetScale().y << " " << map.GetScale().z << " 1 1 1 -1 -1 -1 -1\n";
    for (int16_t s : map.GetHeights())
        input << s << " ";
    input << "\nquery 0 points 0 normals 0 samples 0 patches 0 end\n";
    std::istringstream answer(test::RunPythonFixture(std::string(MORIX_TERRAIN_FIXTURES) + "/heightmap_reference.py", {}, input.str()));
    std::vector<float> model;
    float value = 0.0f;
    while (answer >> value)
        model.push_back(value);
    // Errors, then bounds, then the boxes.
    ASSERT_GE(model.size(), 15u);
    for (size_t k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(map.GetPrecomputedErrors()[k], model[k]) << k;
    // The model's output is one flat list: entries 0 to 4 are the errors, so bound k is entry 5 +
    // k. More numbers may follow, which is why only a minimum length is asserted.
    for (size_t k = 0; k < 10; ++k)
        EXPECT_FLOAT_EQ(map.GetMinMaxPatchHeights()[k], model[5 + k]) << k;

    // The binary read of current data never upgrades.
    TerrainData* current = MakeTerrainData();
    // Written from the upgraded object, whose ignore-prefab-scale mark is set. The mark must not
    // reappear after the plain read of these bytes.
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*data);
    ASSERT_EQ(test::ReadObjectBytes(bytes, *current), bytes.size());
    EXPECT_FALSE(current->GetTreeDatabase().GetIgnorePrefabScale());
}

// The reference remap visits, after the name, each splat prototype's texture and normal map, the
// alpha textures, each detail prototype's two references, the tree prefabs and the atlas
// textures, all under meta flag 1; a null reference is shown too (as 0); results are stored
// back only when the pass applies them.
TEST_F(TerrainDataTransferTest, TheRemapVisitsEveryReferenceInOrder)
{
    TerrainData* data = MakeTerrainData();
    dynamic_array<SplatPrototype>& splats = data->GetSplatDatabase().GetSplatPrototypes();
    // The IDs are grouped by kind: 11 to 13 for splats, 21 for alpha textures, 31 for details, 41
    // for trees, 51 for the atlas. Entries left unset give the zeros in the expected order.
    splats.resize(2);
    splats[0].texture = PPtr<Texture2D>::FromInstanceID(11);
    splats[0].normalMap = PPtr<Texture2D>::FromInstanceID(12);
    splats[1].normalMap = PPtr<Texture2D>::FromInstanceID(13);
    data->GetSplatDatabase().GetAlphaTextures().resize(2);
    data->GetSplatDatabase().GetAlphaTextures()[0] = PPtr<Texture2D>::FromInstanceID(21);
    data->GetDetailDatabase().GetDetailPrototypes().resize(1);
    data->GetDetailDatabase().GetDetailPrototypes()[0].prototype = PPtr<GameObject>::FromInstanceID(31);
    TreePrototype trees[2];
    trees[0].prefab = PPtr<GameObject>::FromInstanceID(41);
    {
        // The made-up prefab ID stands for no object created by this test, so whatever the setter
        // logs about it is captured and not checked.
        test::LogCapture quiet;
        data->GetTreeDatabase().SetTreePrototypes(trees, 2);
    }
    data->GetDetailDatabase().GetPreloadTextureAtlasData().push_back(PPtr<Texture2D>::FromInstanceID(51));

    // Live targets of the right classes, which an applied remap keeps.
    Object* texture =
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    objects.push_back(texture->GetInstanceID());
    GameObject* prefab = test::MakeHierarchyNode("Prefab", nullptr);
    objects.push_back(prefab->GetInstanceID());
    const InstanceID newTexture = texture->GetInstanceID(), newPrefab = prefab->GetInstanceID();
    // The pass without applying has to come first: it must leave 11 and 41 in place, and the
    // second pass expects to meet them again. In the other order, the new IDs would be visited.
    for (bool apply : {false, true})
    {
        SCOPED_TRACE(apply);
        test::RecordingRemap remap;
        remap.mapping = {{11, newTexture}, {41, newPrefab}};
        PPtrRemapTransfer transfer(kTransferOptionNone, remap, apply);
        data->VirtualTransfer(transfer);
        std::vector<InstanceID> order;
        for (const auto& visit : remap.visits)
        {
            order.push_back(visit.first);
            // Tests the one bit only, so a reference may carry further flags.
            EXPECT_TRUE((visit.second & kMetaFlagHiddenPart) != 0) << visit.first;
        }
        // Read in pairs: splat 0 (11, 12), splat 1 (null, 13), alpha textures (21, null), detail
        // prototype (31, null), trees (41, null), then the single atlas texture 51.
        const std::vector<InstanceID> expected = {11, 12, 0, 13, 21, 0, 31, 0, 41, 0, 51};
        EXPECT_EQ(order, expected);
        EXPECT_EQ(splats[0].texture.GetInstanceID(), apply ? newTexture : 11);
        EXPECT_EQ(data->GetTreeDatabase().GetTreePrototypes()[0].prefab.GetInstanceID(), apply ? newPrefab : 41);
    }
}

// A read leaves a kept tree instance's scratch value alone (it is not stored), in both read
// kinds; a new instance's is zero.
TEST_F(TerrainDataTransferTest, ReadsLeaveTheTreeScratchValueAlone)
{
    test::TempFolder folder;
    const dynamic_array<uint8_t> stored = RunWriter({"write", "<"}, folder, "terrain.bytes");
    TerrainData* source = MakeTerrainData();
    ASSERT_EQ(test::ReadObjectBytes(stored, *source), stored.size());
    TypeTree tree;
    test::BuildObjectTypeTree(*source, tree);
    for (bool guided : {false, true})
    {
        SCOPED_TRACE(guided);
        TerrainData* data = MakeTerrainData();
        // The stored list has 20 instances, so the read keeps elements 0 and 1 and adds 2 to 19.
        // Element 1 carries a mark to be found again, and element 12 stands for the added ones.
        data->GetTreeDatabase().GetInstances().resize(2);
        data->GetTreeDatabase().GetInstances()[1].temporaryDistance = 7.5f;
        const uint64_t consumed = guided ? test::ReadObjectWithStoredTree(tree, stored, *data) : test::ReadObjectBytes(stored, *data);
        EXPECT_EQ(consumed, stored.size());
        const dynamic_array<TreeInstance>& instances = data->GetTreeDatabase().GetInstances();
        ASSERT_EQ(instances.size(), 20u);
        EXPECT_EQ(instances[1].temporaryDistance, 7.5f);
        // Guards against a false pass: an element the read had skipped altogether would also have
        // kept its scratch value.
        EXPECT_EQ(instances[1].index, 1) << "the stored values are read";
        EXPECT_EQ(instances[12].temporaryDistance, 0.0f);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
