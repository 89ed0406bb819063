// Random editing against the Python model (tilemap_editing.py): 5,000 operations of every kind
// on assets without scripts, after each the tile map, the shared entries with their counts, the
// bounds and the messages compared; a model that orders cells x first must differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Tilemap/Tests/TilemapSceneSupport.h"
#include "Modules/Tilemap/Tests/TilemapTestSupport.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::gHeard;

// Feeds the whole script of operations to the model in one run and returns the text it prints. The
// extra arguments select a variant of the model.
std::string RunEditingModel(const std::string& input, const std::vector<std::string>& extra = {})
{
    return test::RunPythonFixture(std::string(MORIX_TILEMAP_FIXTURES) + "/tilemap_editing.py", {}, input, extra);
}

// A test applies an operation to the real tile map, writes the same operation as a line of text,
// and records State after it. The model replays the text and must print the same states, so State
// and the script lines form a text format shared with the Python side.
class TilemapEditingModelTest : public test::TilemapSceneTest
{
protected:
    void SetUp() override
    {
        tilemap = &MakeTilemap();
        // Slot 0 of the array keeps id 0, meaning no asset. Scripts and states use the small
        // numbers 0 to 3, because instance ids mean nothing to the model.
        for (int i = 1; i <= 3; ++i)
        {
            assets[i] = Asset("asset");
            indexOf[assets[i]] = i;
        }
    }

    // Writes one line with the sections M, T, A, X, C and B. It also empties the heard messages,
    // so it must be called exactly once after each operation: a second call would report none, and
    // a skipped one would push messages into the next step.
    std::string State()
    {
        std::ostringstream out;
        out << "M ";
        for (size_t i = 0; i < gHeard.size(); ++i)
            out << (i != 0 ? "|" : "") << gHeard[i];
        gHeard.clear();
        out << " T";
        // The missing index becomes -1, and widening to 64 bits leaves the other unsigned values
        // as they are.
        const auto index = [](uint32_t value) { return value == kTileNoIndex ? -1 : static_cast<int64_t>(value); };
        // Tiles are written in the order the container yields them, so the ordering of cells is
        // compared along with their contents.
        for (const auto& [cell, tile] : tilemap->GetTiles())
            out << " " << cell.x << "," << cell.y << "," << cell.z << ":" << index(tile.m_TileIndex) << "," << index(tile.m_TileSpriteIndex) << ","
                << index(tile.m_TileMatrixIndex) << "," << index(tile.m_TileColorIndex) << "," << tile.m_TileFlags << "," << tile.m_ColliderType;
        out << " A";
        // The shared arrays are written slot by slot with their counts, so a right value in the
        // wrong slot, or with a wrong count, also shows as a difference.
        for (const auto& entry : tilemap->GetTileAssetArray())
        {
            // An id that is not in the map prints as 0, and that includes id 0 itself, which SetUp
            // does not add.
            const auto found = indexOf.find(entry.m_Data.GetInstanceID());
            out << " " << entry.m_RefCount << ":" << (found != indexOf.end() ? found->second : 0);
        }
        out << " X";
        for (const auto& entry : tilemap->GetTileMatrixArray())
        {
            out << " " << entry.m_RefCount << ":";
            for (int i = 0; i < 16; ++i)
                out << (i != 0 ? "," : "") << test::FloatText(entry.m_Data[i]);
        }
        out << " C";
        for (const auto& entry : tilemap->GetTileColorArray())
            out << " " << entry.m_RefCount << ":" << test::FloatText(entry.m_Data.r) << "," << test::FloatText(entry.m_Data.g) << ","
                << test::FloatText(entry.m_Data.b) << "," << test::FloatText(entry.m_Data.a);
        const Vector3Int& o = tilemap->GetOrigin();
        const Vector3Int& s = tilemap->GetSize();
        out << " B " << o.x << "," << o.y << "," << o.z << "/" << s.x << "," << s.y << "," << s.z;
        return out.str();
    }

    Tilemap* tilemap = nullptr;
    InstanceID assets[4] = {0, 0, 0, 0};
    // The reverse of the assets array, used by State to turn an instance id back into its small
    // number.
    std::map<InstanceID, int> indexOf;
};

TEST_F(TilemapEditingModelTest, FiveThousandRandomOperationsMatchTheModel)
{
    // The seed is fixed so that a failure can be repeated. Another standard library may draw other
    // values from the distribution, which does no harm, since the script is written from the
    // values actually drawn.
    std::mt19937 random(90417);
    // Both ends are included, so pick(0, 3) can return 3.
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // A few matrices and colours, two of the matrices within 1e-5 of each other.
    std::vector<Matrix4x4f> matrices(4, Matrix4x4f::Identity());
    // The near pair is 1.5 and 1.500004. The gap is about 34 float steps at that size, so the two
    // stay different numbers although they are almost equal.
    matrices[1].Get(0, 3) = 1.5f;
    matrices[2].Get(0, 3) = 1.5f + 0.000004f;
    matrices[3].Get(1, 1) = -2.0f;
    const std::vector<ColorRGBA> colors = {ColorRGBA(1, 0, 0, 1), ColorRGBA(0, 0, 0, 0), ColorRGBA(0.25f, 0.5f, 0.75f, 1)};
    std::ostringstream input;
    std::ostringstream actual;
    const auto cellText = [](const Vector3Int& c) { return std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z); };
    for (int step = 0; step < 5000; ++step)
    {
        // There are just 9 x 7 x 2 = 126 cells to choose from, so thousands of steps keep hitting
        // occupied cells, replacing and removing tiles as well as adding them.
        const Vector3Int cell(pick(-4, 4), pick(-3, 3), pick(0, 1));
        // One time in ten the asset is 0, which makes the step set no asset. The other three share
        // the rest equally.
        const int asset = pick(0, 9) == 0 ? 0 : pick(1, 3);
        // The limits in the chain below are cumulative percentages: under 30 is a single set, 30
        // to 34 an array of sets, and so on up to 99, the single value that clears.
        const int kind = pick(0, 99);
        std::ostringstream line;
        if (kind < 30)
        {
            tilemap->SetTileAsset(cell, assets[asset]);
            line << "set " << cellText(cell) << " " << asset;
        }
        else if (kind < 35)
        {
            // The two counts are drawn apart, so they often differ, and either can be 0. The
            // script carries both, letting the model see the same mismatch, such as 3 cells with 1
            // asset.
            const int cellCount = pick(0, 4);
            const int assetCount = pick(0, 4);
            std::vector<Vector3Int> cells;
            std::vector<InstanceID> ids;
            line << "sets " << cellCount;
            for (int i = 0; i < cellCount; ++i)
            {
                cells.emplace_back(pick(-4, 4), pick(-3, 3), 0);
                line << " " << cellText(cells.back());
            }
            line << " " << assetCount;
            for (int i = 0; i < assetCount; ++i)
            {
                const int a = pick(0, 3);
                ids.push_back(assets[a]);
                line << " " << a;
            }
            tilemap->SetTileAssets(cells.data(), cells.size(), ids.data(), ids.size());
        }
        else if (kind < 40)
        {
            // The x and y sizes may be negative or zero. The number of cells comes from the
            // absolute values, so (-3, 2, 2) needs 12, and the array then holds 11, 12 or 13 ids:
            // one short, exact or one over.
            const Vector3Int size(pick(-3, 3), pick(-2, 2), pick(1, 2));
            const int64_t needed = int64_t(std::abs(size.x)) * std::abs(size.y) * std::abs(size.z);
            const int count = static_cast<int>(needed) + pick(-1, 1);
            std::vector<InstanceID> ids;
            // When a size is 0 the count can come out as -1. The loop then adds no ids, and the
            // script must say 0 to match the empty array.
            line << "block " << cellText(cell) << " " << size.x << " " << size.y << " " << size.z << " " << std::max(count, 0);
            for (int i = 0; i < count; ++i)
            {
                const int a = pick(0, 3);
                ids.push_back(assets[a]);
                line << " " << a;
            }
            tilemap->SetTileAssetsBlock(cell, size, ids.data(), ids.size());
        }
        else if (kind < 43)
        {
            // Both numbers can be 0 or equal, so swapping with no asset and swapping an asset with
            // itself are covered.
            const int from = pick(0, 3);
            const int to = pick(0, 3);
            tilemap->SwapTileAsset(assets[from], assets[to]);
            line << "swap " << from << " " << to;
        }
        else if (kind < 46)
        {
            tilemap->FloodFillTileAsset(Vector3Int(cell.x, cell.y, 0), assets[asset]);
            line << "flood " << cell.x << " " << cell.y << " 0 " << asset;
        }
        else if (kind < 49)
        {
            const int sx = pick(-5, 3);
            const int sy = pick(-4, 2);
            // The end may lie one before the start, which gives an inverted range. The cell is
            // drawn independently of the box and can fall outside it.
            const int ex = sx + pick(-1, 5);
            const int ey = sy + pick(-1, 5);
            tilemap->BoxFillTileAsset(cell, assets[asset], sx, sy, ex, ey);
            line << "box " << cellText(cell) << " " << asset << " " << sx << " " << sy << " " << ex << " " << ey;
        }
        else if (kind < 57)
        {
            const Matrix4x4f& matrix = matrices[static_cast<size_t>(pick(0, 3))];
            tilemap->SetTransformMatrix(cell, matrix);
            line << "matrix " << cellText(cell);
            for (int i = 0; i < 16; ++i)
                line << " " << test::FloatText(matrix[i]);
        }
        else if (kind < 65)
        {
            const ColorRGBA& color = colors[static_cast<size_t>(pick(0, 2))];
            tilemap->SetColor(cell, color);
            line << "color " << cellText(cell) << " " << test::FloatText(color.r) << " " << test::FloatText(color.g) << " "
                 << test::FloatText(color.b) << " " << test::FloatText(color.a);
        }
        else if (kind < 77)
        {
            const char* const names[] = {"flags", "addflags", "removeflags", "collider"};
            const int which = pick(0, 3);
            // The collider type stays within 0 to 3. Flags combine four low bits with 0x40 half of
            // the time, so 5 may become 69.
            const int value = which == 3 ? pick(0, 3) : pick(0, 15) | (pick(0, 1) != 0 ? 0x40 : 0);
            if (which == 0)
                tilemap->SetTileFlags(cell, static_cast<TileFlags>(value));
            else if (which == 1)
                tilemap->AddTileFlags(cell, static_cast<TileFlags>(value));
            else if (which == 2)
                tilemap->RemoveTileFlags(cell, static_cast<TileFlags>(value));
            else
                tilemap->SetColliderType(cell, value);
            line << names[which] << " " << cellText(cell) << " " << value;
        }
        else if (kind < 89)
        {
            // State has no section for the tile map's own colour, anchor or orientation, so these
            // steps are compared through the messages and any effect on the sections it does
            // write.
            const int which = pick(0, 5);
            if (which == 0)
            {
                // Origins reach 1 and sizes go down to 0 while cells start at -4, so the bounds
                // can end up leaving out cells that other steps use.
                const Vector3Int origin(pick(-5, 1), pick(-4, 1), pick(-1, 0));
                tilemap->SetOrigin(origin);
                line << "origin " << cellText(origin);
            }
            else if (which == 1)
            {
                const Vector3Int size(pick(0, 8), pick(0, 6), pick(1, 2));
                tilemap->SetSize(size);
                line << "size " << cellText(size);
            }
            else if (which == 2)
            {
                const ColorRGBA& color = colors[static_cast<size_t>(pick(0, 2))];
                tilemap->SetTilemapColor(color);
                line << "tcolor " << test::FloatText(color.r) << " " << test::FloatText(color.g) << " " << test::FloatText(color.b) << " "
                     << test::FloatText(color.a);
            }
            else if (which == 3)
            {
                // The y values lie about 1e-7 apart. Floats near 0.5 are finer than that, so the
                // three remain distinct while being nearly equal.
                const Vector3f anchor(pick(0, 1) * 0.5f, 0.5f + pick(0, 2) * 1e-7f, 0.0f);
                tilemap->SetTileAnchor(anchor);
                line << "anchor " << test::FloatText(anchor.x) << " " << test::FloatText(anchor.y) << " " << test::FloatText(anchor.z);
            }
            else if (which == 4)
            {
                // Half of the draws give 6, and the values 0 to 5 share the other half.
                const int orientation = pick(0, 1) != 0 ? 6 : pick(0, 5);
                tilemap->SetOrientation(orientation);
                line << "orientation " << orientation;
            }
            else
            {
                const Matrix4x4f& matrix = matrices[static_cast<size_t>(pick(0, 3))];
                tilemap->SetOrientationMatrix(matrix);
                line << "omatrix";
                for (int i = 0; i < 16; ++i)
                    line << " " << test::FloatText(matrix[i]);
            }
        }
        else if (kind < 94)
        {
            tilemap->ResizeBounds();
            line << "resize";
        }
        else if (kind < 99)
        {
            tilemap->CompressBounds();
            line << "compress";
        }
        else
        {
            // With a chance of one in a hundred, this leaves long stretches in which the tile map
            // can fill up.
            tilemap->ClearAllTiles();
            line << "clear";
        }
        // One script line and one state line are added per step, which is what lets the comparison
        // below pair them by position.
        input << line.str() << "\n";
        actual << State() << "\n";
    }
    const std::string expected = RunEditingModel(input.str());
    // Line by line, so a difference names its operation.
    std::istringstream actualLines(actual.str());
    std::istringstream expectedLines(expected);
    std::istringstream inputLines(input.str());
    std::string have;
    std::string want;
    std::string operation;
    int step = 0;
    while (std::getline(actualLines, have))
    {
        std::getline(expectedLines, want);
        std::getline(inputLines, operation);
        // Stops at the first difference, because later states build on this one and would mostly
        // repeat the same error.
        ASSERT_EQ(have, want) << "step " << step << ": " << operation;
        ++step;
    }
    // Also shows that each state took exactly one line: a line break inside a message would raise
    // the count.
    EXPECT_EQ(step, 5000);
    // Reached once all the lines have matched. The same script run through the x first variant
    // must give other text, which proves that the random steps do exercise the cell order.
    EXPECT_NE(actual.str(), RunEditingModel(input.str(), {"xfirst"}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
