// The grid's cell space against the NumPy model (grid_reference.py, float32): random sizes, gaps
// and swizzles with points near cell boundaries, compared bit for bit; the edge cases as one
// table; the saturation of cells out of the int32 range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Grid/CellLayout.h"
#include "Modules/Grid/Grid.h"
#include "Modules/Grid/Tests/GridTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Any two NaNs count as the same, whatever their payload. All else goes by bits, so 0.0 and -0.0,
// equal under ==, count as different.
bool SameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || Bits(a) == Bits(b); }

// One line of model input. The cell feeds CellToLocal and the one-cell bounds, the fraction
// CellToLocalInterpolated, the point both LocalToCell calls, origin and span the block bounds.
// CasesText writes the fields in this order.
struct Case
{
    Vector3f size, gap;
    int32_t swizzle;
    Vector3f point;
    Vector3Int cell;
    Vector3f fraction, origin, span;
};

// Sizes and gaps mostly ordinary, with the degenerate, tiny, negative and infinite values.
float RandomSpacingComponent(std::mt19937& random, bool gap)
{
    // Twenty equally likely picks: 0 to 4 give a special value 5% of the time each, 5 to 19 an
    // ordinary one. Picks 3 and 4 differ by use, so a size can be +infinity and a gap -infinity,
    // but not the other way round.
    const int pick = std::uniform_int_distribution<int>(0, 19)(random);
    switch (pick)
    {
        case 0:
            return 0.0f;
        case 1:
            return 1e-5f;
        case 2:
            return -std::uniform_real_distribution<float>(0.1f, 3.0f)(random);
        case 3:
            return gap ? 0.0f : kInf;
        case 4:
            return gap ? -kInf : 0.5f;
        default:
            return gap ? std::uniform_real_distribution<float>(0.0f, 0.5f)(random) : std::uniform_real_distribution<float>(0.1f, 3.0f)(random);
    }
}

std::vector<Case> RandomCases(int count)
{
    std::mt19937 random(1742807556u);
    // -1, 6 and 7 lie outside the swizzles 0 to 5, so the fallback to XYZ is compared too.
    std::uniform_int_distribution<int> swizzles(-1, 7), cells(-60, 60);
    std::uniform_real_distribution<float> near(-2e-4f, 2e-4f), fractions(-40.0f, 40.0f);
    std::vector<Case> cases;
    for (int i = 0; i < count; ++i)
    {
        Case c;
        for (int axis = 0; axis < 3; ++axis)
        {
            (&c.size.x)[axis] = RandomSpacingComponent(random, false);
            (&c.gap.x)[axis] = RandomSpacingComponent(random, true);
        }
        c.swizzle = swizzles(random);
        const Vector3f spacing = c.size + c.gap;
        // A local point a hair from a cell boundary (of the spacing of some axis, so swizzled
        // axes land near boundaries too).
        for (int axis = 0; axis < 3; ++axis)
        {
            // With a spacing of 1.5, cell 7 and an offset of 0.0001 the point is 10.50015, just
            // above the boundary at 10.5. A spacing that is infinite or NaN counts as 1, so the
            // point stays finite.
            const float s = std::isfinite((&spacing.x)[axis]) ? (&spacing.x)[axis] : 1.0f;
            (&c.point.x)[axis] = (static_cast<float>(cells(random)) + near(random)) * s;
        }
        c.cell = Vector3Int(cells(random), cells(random), cells(random));
        c.fraction = Vector3f(fractions(random), fractions(random), fractions(random));
        c.origin = Vector3f(fractions(random), fractions(random), fractions(random));
        c.span = Vector3f(fractions(random), fractions(random), fractions(random));
        cases.push_back(c);
    }
    return cases;
}

// One case a line, 22 numbers split by spaces. VectorText prints nine significant digits, enough
// for a float to survive the trip through text unchanged; with fewer, the model would work on
// slightly different input.
std::string CasesText(const std::vector<Case>& cases)
{
    std::ostringstream text;
    for (const Case& c : cases)
        text << test::VectorText(c.size) << " " << test::VectorText(c.gap) << " " << c.swizzle << " " << test::VectorText(c.point) << " "
             << c.cell.x << " " << c.cell.y << " " << c.cell.z << " " << test::VectorText(c.fraction) << " " << test::VectorText(c.origin)
             << " " << test::VectorText(c.span) << "\n";
    return text.str();
}

// The engine's answers in the model's line form, compared value by value; the number of cases
// that differ in anything.
int CountDifferences(Grid& grid, const std::vector<Case>& cases, const std::string& model, std::string& first)
{
    std::istringstream lines(model);
    int differences = 0;
    for (const Case& c : cases)
    {
        std::string line;
        if (!std::getline(lines, line))
        {
            first = first.empty() ? "the model gave too few lines" : first;
            return differences + 1;
        }
        // Goes through the stored form, as the setters refuse the infinite sizes and gaps among
        // the cases. All four fields are overwritten, so nothing carries over from the case
        // before.
        test::PlaceGridFields(grid, c.size, c.gap, 0, c.swizzle);
        const AABB cellBounds = grid.GetBoundsLocal(c.cell);
        const AABB blockBounds = grid.GetBoundsLocal(c.origin, c.span);
        // The order is that of the model's columns: seven vectors as 21 hexadecimal words, then
        // the integer cell. Moving an entry here without the model shifts the later comparisons.
        const Vector3f floats[7] = {grid.CellToLocal(c.cell),        grid.CellToLocalInterpolated(c.fraction), grid.LocalToCellInterpolated(c.point),
                                    cellBounds.GetCenter(),           cellBounds.GetExtent(),                   blockBounds.GetCenter(),
                                    blockBounds.GetExtent()};
        const Vector3Int cell = grid.LocalToCell(c.point);
        std::istringstream values(line);
        bool same = true;
        for (const Vector3f& v : floats)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                std::string hex;
                values >> hex;
                // The model gives a float as its 32-bit pattern in hexadecimal, so 3f800000 stands
                // for 1.0. If the line runs out of words here, hex stays empty and stoul throws.
                const uint32_t bits = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
                float expected;
                std::memcpy(&expected, &bits, 4);
                same = same && SameFloat((&v.x)[axis], expected);
            }
        }
        for (int axis = 0; axis < 3; ++axis)
        {
            long long expected = 0;
            values >> expected;
            same = same && cell[axis] == expected;
        }
        if (!same)
        {
            ++differences;
            if (first.empty())
                first = "case " + CasesText({c}) + "model " + line;
        }
    }
    return differences;
}

TEST(CellLayout, TenThousandRandomCasesAgreeWithTheModelBitForBit)
{
    const std::vector<Case> cases = RandomCases(10000);
    const std::string input = CasesText(cases);
    Grid* grid = test::ProduceForTest<Grid>();
    std::string first;
    EXPECT_EQ(CountDifferences(*grid, cases, test::RunGridModel("cases", input), first), 0) << first;
    // Without the bias the model floors values just below a boundary down: it must disagree.
    std::string ignored;
    // Also shows that the cases do reach the boundaries: if RandomCases stopped placing points
    // close to them, the two model runs could agree and this would fail.
    EXPECT_GT(CountDifferences(*grid, cases, test::RunGridModel("cases", input, "nobias"), ignored), 0);
    Object::Delete(grid);
}

TEST(CellLayout, SwizzleRowsAndTheirInverses)
{
    struct Row
    {
        int32_t swizzle;
        Vector3f swizzled;
    };
    // Swizzles 0, 1, 2 and 5 are their own inverses. Only 3 and 4 undo each other, (1, 2, 3) going
    // to (2, 3, 1) and (3, 1, 2), so these two rows are the ones that catch a forward and an
    // inverse table swapped.
    const Row rows[] = {{0, {1, 2, 3}}, {1, {1, 3, 2}}, {2, {2, 1, 3}}, {3, {2, 3, 1}}, {4, {3, 1, 2}},
                        {5, {3, 2, 1}}, {-1, {1, 2, 3}}, {6, {1, 2, 3}}, {7, {1, 2, 3}}, {INT32_MIN, {1, 2, 3}}};
    for (const Row& row : rows)
    {
        EXPECT_EQ(Swizzle(row.swizzle, Vector3f(1, 2, 3)), row.swizzled) << row.swizzle;
        EXPECT_EQ(InverseSwizzle(row.swizzle, row.swizzled), Vector3f(1, 2, 3)) << row.swizzle;
    }
}

TEST(CellLayout, EdgeCases)
{
    Grid* grid = test::ProduceForTest<Grid>();
    grid->Reset();
    struct Row
    {
        const char* name;
        Vector3f size, gap;
        int32_t swizzle;
        Vector3Int cell;      // for CellToLocal
        Vector3f cellLocal;   // its answer
        Vector3f point;       // for LocalToCell
        Vector3Int pointCell; // its answer
    };
    // In the default row 1.99995 lies in cell 2, not 1, because of the bias before flooring. In
    // the gap row the spacing is 1.5: cell 2 starts at 3, and 2.9 / 1.5 = 1.93 falls in cell 1.
    // The 2147483520 of the last row is the largest float below 2^31 and must come through
    // exactly.
    const Row rows[] = {
        {"default", {1, 1, 1}, {0, 0, 0}, 0, {2, 3, 0}, {2, 3, 0}, {1.99995f, -0.5f, 0}, {2, -1, 0}},
        {"gap", {1, 1, 1}, {0.5f, 0, 0}, 0, {2, 0, 0}, {3, 0, 0}, {2.9f, 0, 0}, {1, 0, 0}},
        {"XZY", {1, 1, 1}, {0, 0, 0}, 1, {1, 2, 0}, {1, 0, 2}, {1, 0, 2}, {1, 2, 0}},
        {"zero axis", {0, 1, 1}, {0, 0, 0}, 0, {5, 1, 0}, {0, 1, 0}, {123.0f, 1.5f, 0}, {0, 1, 0}},
        {"NaN cell", {1, 1, 1}, {0, 0, 0}, 0, {0, 0, 0}, {0, 0, 0}, {kNaN, 0, 0}, {0, 0, 0}},
        {"beyond int32", {1, 1, 1}, {0, 0, 0}, 0, {0, 0, 0}, {0, 0, 0}, {1e20f, -1e20f, kInf}, {INT32_MAX, INT32_MIN, INT32_MAX}},
        {"infinite low", {1, 1, 1}, {0, 0, 0}, 0, {0, 0, 0}, {0, 0, 0}, {-kInf, 2147483520.0f, -2147483648.0f}, {INT32_MIN, 2147483520, INT32_MIN}},
    };
    for (const Row& row : rows)
    {
        test::PlaceGridFields(*grid, row.size, row.gap, 0, row.swizzle);
        EXPECT_EQ(grid->CellToLocal(row.cell), row.cellLocal) << row.name;
        EXPECT_EQ(grid->LocalToCell(row.point), row.pointCell) << row.name;
    }
    // A zero axis gives 0 there whatever the input.
    test::PlaceGridFields(*grid, Vector3f(1, 0, 1), Vector3f(0, 0, 0), 0, 0);
    for (float value : {-1e6f, -3.5f, 0.0f, 7.25f, 1e9f})
        EXPECT_EQ(grid->LocalToCellInterpolated(Vector3f(1, value, 1)).y, 0.0f) << value;

    test::PlaceGridFields(*grid, Vector3f(1, 1, 1), Vector3f(0, 0, 0), 0, 0);
    // The two overloads place their box differently. A single cell's box is centred on the cell's
    // local position, here reaching from -0.5 to 0.5; a block's box starts at its origin, so a
    // span of (2, 1, 1) from 0 has its centre at (1, 0.5, 0.5).
    const AABB cell = grid->GetBoundsLocal(Vector3Int(0, 0, 0));
    EXPECT_EQ(cell.GetCenter(), Vector3f(0, 0, 0));
    EXPECT_EQ(cell.GetExtent(), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB block = grid->GetBoundsLocal(Vector3f(0, 0, 0), Vector3f(2, 1, 1));
    EXPECT_EQ(block.GetCenter(), Vector3f(1, 0.5f, 0.5f));
    EXPECT_EQ(block.GetExtent(), Vector3f(1, 0.5f, 0.5f));
    // The gap widens the spacing but not a cell's extent.
    test::PlaceGridFields(*grid, Vector3f(2, 1, 1), Vector3f(1, 0, 0), 0, 1);
    // The x spacing is 2 + 1 = 3, so cell (1, 0, 2) lies at (3, 0, 2) and XZY turns that into (3,
    // 2, 0). The extent is half the size alone: 2 / 2 = 1 along x.
    EXPECT_EQ(grid->GetBoundsLocal(Vector3Int(1, 0, 2)).GetExtent(), Vector3f(1, 0.5f, 0.5f));
    EXPECT_EQ(grid->GetBoundsLocal(Vector3Int(1, 0, 2)).GetCenter(), Vector3f(3, 2, 0));

    // The layout's shape: four corners in order, centre a half cell, whatever the stored layout.
    test::PlaceGridFields(*grid, Vector3f(3, 3, 3), Vector3f(1, 1, 1), 7, 2);
    ASSERT_EQ(grid->GetLayoutCellVertexCount(), 4);
    const Vector3f* corners = grid->GetLayoutCellVertices();
    EXPECT_EQ(corners[0], Vector3f(0, 0, 0));
    EXPECT_EQ(corners[1], Vector3f(0, 1, 0));
    EXPECT_EQ(corners[2], Vector3f(1, 1, 0));
    EXPECT_EQ(corners[3], Vector3f(1, 0, 0));
    EXPECT_EQ(grid->GetLayoutCellCenter(), Vector3f(0.5f, 0.5f, 0.5f));
    Object::Delete(grid);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
