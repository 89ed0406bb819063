// The detail database's layers: the patch and cell ranges of rectangles against a cell-by-cell
// count of the grid (borders, rectangles partly or wholly outside, hostile sizes), the resolution
// reset, clamped and removed blocks, supported layers, the post-load removal of layers without a
// prototype, every error text once, short blocks refused, and notification 16 reaching a script.
#include "Modules/Terrain/DetailDatabase.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/Tests/DetailTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class DetailDatabaseTest : public test::DetailTestBase
{
protected:
    // Terrain data with a grid of count x count patches of samples cells and five prototypes.
    DetailDatabase& MakeDetails(int32_t count, int32_t samples, size_t prototypes = 5)
    {
        data = MakeTerrainData();
        DetailDatabase& details = data->GetDetailDatabase();
        const std::vector<DetailPrototype> list(prototypes);
        details.SetDetailPrototypes(list.data(), list.size());
        details.SetDetailResolution(count, samples);
        return details;
    }

    size_t CountMessages(const test::LogCapture& capture, const std::string& text)
    {
        size_t n = 0;
        for (const std::string& message : capture.Messages())
            n += message == text ? 1 : 0;
        return n;
    }

    TerrainData* data = nullptr;
};

struct RectCase
{
    const char* name;
    int32_t x, y, width, height;
};

// The expected effect of writing a rectangle, cell by cell: every element whose cell lies inside
// the grid, and the patches those cells fall in.
struct CellOracle
{
    std::vector<int32_t> grid;
    std::set<int32_t> patches;
};

CellOracle WriteByCells(const RectCase& r, int32_t count, int32_t samples, const std::vector<int32_t>& values)
{
    const int32_t side = count * samples;
    CellOracle oracle;
    oracle.grid.assign(size_t(side) * size_t(side), 0);
    for (int64_t ey = 0; ey < r.height; ++ey)
        for (int64_t ex = 0; ex < r.width; ++ex)
        {
            const int64_t x = r.x + ex, y = r.y + ey;
            if (x < 0 || y < 0 || x >= side || y >= side)
                continue;
            oracle.grid[size_t(x + side * y)] = values[size_t(ex + int64_t(r.width) * ey)];
            oracle.patches.insert(int32_t(x / samples + count * (y / samples)));
        }
    return oracle;
}

// A 4 x 4 grid of 16-cell patches. Each rectangle is written with distinct values; the grid read
// back, the patches holding the layer, the rectangle read back (elements outside the grid keep
// their -1) and the supported layers follow from the cells alone.
TEST_F(DetailDatabaseTest, RectanglesTouchExactlyTheirCells)
{
    const RectCase cases[] = {
        {"whole grid", 0, 0, 64, 64},
        {"ends on a patch border", 0, 0, 16, 16},
        {"starts on a patch border", 16, 16, 16, 1},
        {"one cell before a border", 15, 31, 1, 1},
        {"across four patches", 15, 15, 2, 2},
        {"partly outside before", -5, -3, 10, 8},
        {"partly outside after", 60, 58, 10, 10},
        {"starts just past the grid", 64, 0, 4, 4},
        {"starts just past the grid in y", 3, 64, 4, 4},
        {"wholly outside before", -40, -40, 10, 10},
        {"wholly outside after", 70, 70, 5, 5},
        {"empty", 10, 10, 0, 5},
        {"negative size", 10, 10, -4, 3},
        {"end past the int range", INT_MAX - 10, 0, 20, 1},
    };
    for (const RectCase& r : cases)
    {
        SCOPED_TRACE(r.name);
        DetailDatabase& details = MakeDetails(4, 16);
        const size_t elements = r.width > 0 && r.height > 0 ? size_t(r.width) * size_t(r.height) : 0;
        std::vector<int32_t> values(elements);
        for (size_t i = 0; i < elements; ++i)
            values[i] = int32_t(1 + i % 200);
        details.SetLayer(r.x, r.y, r.width, r.height, 1, values.data(), values.size());
        const CellOracle oracle = WriteByCells(r, 4, 16, values);

        std::vector<int32_t> grid(64 * 64, 0);
        details.GetLayer(0, 0, 64, 64, 1, grid.data(), grid.size());
        EXPECT_EQ(grid, oracle.grid);
        std::set<int32_t> holding;
        for (int32_t p = 0; p < 16; ++p)
            if (!details.GetPatches()[size_t(p)].layerIndices.empty())
                holding.insert(p);
        EXPECT_EQ(holding, oracle.patches);

        std::vector<int32_t> back(elements, -1);
        details.GetLayer(r.x, r.y, r.width, r.height, 1, back.data(), back.size());
        for (size_t i = 0; i < elements; ++i)
        {
            const int64_t x = r.x + int64_t(i % size_t(r.width)), y = r.y + int64_t(i / size_t(r.width));
            const bool inside = x >= 0 && y >= 0 && x < 64 && y < 64;
            ASSERT_EQ(back[i], inside ? values[i] : -1) << "element " << i;
        }
        int32_t layers[4] = {-1, -1, -1, -1};
        const int32_t supported = details.GetSupportedLayers(r.x, r.y, r.width, r.height, layers, 4);
        EXPECT_EQ(supported, oracle.patches.empty() ? 0 : 1);
        EXPECT_EQ(layers[0], oracle.patches.empty() ? -1 : 1);
    }
}

// 4 patches of 16 samples: 16 empty patches, 64 cells a side; the same values again still drop
// every layer; prototypes and atlas stay and nobody is told. Values out of range are refused.
TEST_F(DetailDatabaseTest, SettingTheResolutionEmptiesEveryPatch)
{
    DetailDatabase& details = MakeDetails(4, 16);
    GameObject* user = MakeUser("U");
    data->AddUser(user);
    EXPECT_EQ(details.GetPatches().size(), 16u);
    EXPECT_EQ(details.GetDetailResolution(), 64);
    const std::vector<int32_t> ones(64 * 64, 1);
    details.SetLayer(0, 0, 64, 64, 2, ones.data(), ones.size());
    EXPECT_EQ(test::TakeScriptLog(), "U 16");
    Texture2D* atlas = details.GetAtlasTexture();
    ASSERT_NE(atlas, nullptr);
    details.SetDetailResolution(4, 16);
    EXPECT_EQ(details.GetAtlasTexture(), atlas);
    EXPECT_EQ(test::TakeScriptLog(), "");
    ASSERT_EQ(details.GetPatches().size(), 16u);
    for (const DetailPatch& patch : details.GetPatches())
    {
        EXPECT_TRUE(patch.layerIndices.empty());
        EXPECT_TRUE(patch.numberOfObjects.empty());
    }
    EXPECT_EQ(details.GetDetailPrototypes().size(), 5u);

    const struct
    {
        int32_t count, samples;
    } refused[] = {{-1, 8}, {513, 8}, {4, 0}, {4, 256}, {300, 16}};
    for (const auto& r : refused)
    {
        test::LogCapture capture;
        details.SetDetailResolution(r.count, r.samples);
        EXPECT_EQ(capture.Records().size(), 1u) << r.count << " " << r.samples;
        EXPECT_EQ(details.GetPatchCount(), 4);
        EXPECT_EQ(details.GetPatchSamples(), 16);
    }
}

// Counts are clamped (300 stores 255, -5 stores 0); a block written all zero goes with its entry,
// later blocks moving down; the patch is dirty only inside the call.
TEST_F(DetailDatabaseTest, ValuesClampAndZeroBlocksGo)
{
    DetailDatabase& details = MakeDetails(2, 4);
    const std::vector<int32_t> threes(16, 3), sevens(16, 7), zeros(16, 0);
    details.SetLayer(0, 0, 4, 4, 2, threes.data(), 16);
    details.SetLayer(0, 0, 4, 4, 4, sevens.data(), 16);
    std::vector<int32_t> mixed(16, 9);
    mixed[0] = 300;
    mixed[5] = -5;
    details.SetLayer(0, 0, 4, 4, 1, mixed.data(), 16);
    const DetailPatch& patch = details.GetPatches()[0];
    ASSERT_EQ(patch.layerIndices.size(), 3u);
    EXPECT_EQ(patch.numberOfObjects[32 + 0], 255);
    EXPECT_EQ(patch.numberOfObjects[32 + 5], 0);
    EXPECT_EQ(patch.numberOfObjects[32 + 6], 9);

    details.SetLayer(0, 0, 4, 4, 2, zeros.data(), 16);
    ASSERT_EQ(patch.layerIndices.size(), 2u);
    EXPECT_EQ(patch.layerIndices[0], 4);
    EXPECT_EQ(patch.layerIndices[1], 1);
    ASSERT_EQ(patch.numberOfObjects.size(), 32u);
    EXPECT_EQ(patch.numberOfObjects[0], 7);
    EXPECT_EQ(patch.numberOfObjects[16], 255);
    EXPECT_FALSE(details.IsPatchDirty(0, 0));
    // A zero write to a layer the patch lacks leaves no block behind.
    details.SetLayer(4, 4, 4, 4, 3, zeros.data(), 16);
    EXPECT_TRUE(details.IsPatchEmpty(1, 1));
    EXPECT_TRUE(details.IsPatchEmpty(5, 0)) << "outside the grid";
    EXPECT_FALSE(details.IsPatchDirty(-1, 0));
}

// Layers 3 and 0 in the region answer 2 and (0, 3); without an array only the count; a short
// array gets what fits; an index with no prototype (left by a shorter list) is skipped.
TEST_F(DetailDatabaseTest, SupportedLayersAscend)
{
    DetailDatabase& details = MakeDetails(2, 8);
    const std::vector<int32_t> ones(64, 1);
    details.SetLayer(0, 0, 8, 8, 3, ones.data(), 64);
    details.SetLayer(8, 0, 8, 8, 0, ones.data(), 64);
    details.SetLayer(0, 8, 8, 8, 4, ones.data(), 64);
    int32_t out[3] = {-1, -1, -1};
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 16, 8, out, 3), 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[2], -1);
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 16, 16, nullptr, 0), 3);
    int32_t one[1] = {-1};
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 16, 16, one, 1), 3);
    EXPECT_EQ(one[0], 0);

    const std::vector<DetailPrototype> shorter(4);
    details.SetDetailPrototypes(shorter.data(), shorter.size());
    int32_t left[3] = {-1, -1, -1};
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 16, 16, left, 3), 2);
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[1], 3);
    EXPECT_EQ(left[2], -1);
}

// Loaded patches naming layers 7 and 9 with five prototypes: the owner's post-load check drops both
// from every patch with their blocks, each logged once in ascending order with the owner; nothing
// is dirty, nobody is told.
TEST_F(DetailDatabaseTest, InvalidLayersAreRemovedOnce)
{
    DetailDatabase& details = MakeDetails(2, 2);
    GameObject* user = MakeUser("U");
    data->AddUser(user);
    auto& patches = details.GetPatches();
    const uint8_t first[] = {9, 1, 7};
    const uint8_t counts[] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    patches[0].layerIndices.assign(first, first + 3);
    patches[0].numberOfObjects.assign(counts, counts + 12);
    const uint8_t second[] = {7};
    patches[3].layerIndices.assign(second, second + 1);
    patches[3].numberOfObjects.assign(counts, counts + 4);
    // The owner's post-load check runs the removal (after the shape check, which keeps these).
    test::LogCapture capture;
    data->CheckConsistency();
    const std::vector<std::string> messages = capture.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Detail removed: invalid detail layer 7");
    EXPECT_EQ(messages[1], "Detail removed: invalid detail layer 9");
    EXPECT_TRUE(capture.ContainsFor("invalid detail layer 7", data->GetInstanceID()));
    ASSERT_EQ(patches[0].layerIndices.size(), 1u);
    EXPECT_EQ(patches[0].layerIndices[0], 1);
    ASSERT_EQ(patches[0].numberOfObjects.size(), 4u);
    EXPECT_EQ(patches[0].numberOfObjects[0], 2);
    EXPECT_TRUE(patches[3].numberOfObjects.empty());
    for (int32_t p = 0; p < 4; ++p)
        EXPECT_FALSE(details.IsPatchDirty(p % 2, p / 2));
    EXPECT_EQ(test::TakeScriptLog(), "");
}

// Each error once with its exact text: the index check before the resolution check, the zero
// resolution of the readers (output untouched), the editor-only removal, and a block shorter than
// its rectangle (nothing read or written, nobody told).
TEST_F(DetailDatabaseTest, ErrorsNameTheirCause)
{
    DetailDatabase& details = MakeDetails(0, 8);
    GameObject* user = MakeUser("U");
    data->AddUser(user);
    const std::vector<int32_t> ones(16, 1);
    std::vector<int32_t> out(16, -1);
    const struct
    {
        const char* name;
        void (*call)(DetailDatabase&, const int32_t*, int32_t*);
        const char* message;
    } rows[] = {
        {"index below", [](DetailDatabase& d, const int32_t* v, int32_t*) { d.SetLayer(0, 0, 4, 4, -1, v, 16); },
         "Detail index out of bounds in DetailDatabase.SetLayers"},
        {"index past", [](DetailDatabase& d, const int32_t* v, int32_t*) { d.SetLayer(0, 0, 4, 4, 5, v, 16); },
         "Detail index out of bounds in DetailDatabase.SetLayers"},
        {"set without grid", [](DetailDatabase& d, const int32_t* v, int32_t*) { d.SetLayer(0, 0, 4, 4, 4, v, 16); },
         "Terrain has zero detail resolution"},
        {"get without grid", [](DetailDatabase& d, const int32_t*, int32_t* o) { d.GetLayer(0, 0, 4, 4, 0, o, 16); },
         "Terrain has zero detail resolution"},
        {"supported without grid",
         [](DetailDatabase& d, const int32_t*, int32_t* o) { EXPECT_EQ(d.GetSupportedLayers(0, 0, 4, 4, o, 16), 0); },
         "Terrain has zero detail resolution"},
        {"remove prototype", [](DetailDatabase& d, const int32_t*, int32_t*) { d.RemoveDetailPrototype(); }, "only implemented in editor"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        test::LogCapture capture;
        row.call(details, ones.data(), out.data());
        const std::vector<test::CapturedRecord> records = capture.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, row.message);
        EXPECT_EQ(records[0].type, kLogTypeError);
        EXPECT_EQ(records[0].instanceID, data->GetInstanceID());
        EXPECT_EQ(out, std::vector<int32_t>(16, -1));
    }
    EXPECT_EQ(test::TakeScriptLog(), "");

    details.SetDetailResolution(2, 4);
    test::LogCapture capture;
    details.SetLayer(0, 0, 4, 4, 1, ones.data(), 15);
    details.GetLayer(0, 0, 4, 4, 1, out.data(), 15);
    EXPECT_EQ(capture.Records().size(), 2u);
    EXPECT_TRUE(details.IsPatchEmpty(0, 0));
    EXPECT_EQ(out, std::vector<int32_t>(16, -1));
    EXPECT_EQ(test::TakeScriptLog(), "");
}

// A write tells every user 16 once, through the real scripting runtime, after the counts are in;
// a reset clears what a write left dirty.
TEST_F(DetailDatabaseTest, AWriteTellsTheUsers)
{
    DetailDatabase& details = MakeDetails(2, 4);
    GameObject* a = MakeUser("A");
    GameObject* b = MakeUser("B");
    data->AddUser(a);
    data->AddUser(b);
    const std::vector<int32_t> ones(4, 1);
    details.SetLayer(3, 3, 2, 2, 0, ones.data(), 4);
    const std::string log = test::TakeScriptLog();
    EXPECT_TRUE(log == "A 16 B 16" || log == "B 16 A 16") << log;
    for (int32_t p = 0; p < 4; ++p)
        EXPECT_FALSE(details.IsPatchEmpty(p % 2, p / 2)) << p;
    details.GetPatches()[1].dirty = 1;
    details.ResetDirtyDetails();
    EXPECT_FALSE(details.IsPatchDirty(1, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
