// The video placement against a NumPy model of the placement table (Fixtures/placement_model.py)
// over random targets, videos and eye offsets in every mode, the zero guards and empty targets
// included; the worked rows by hand; and the cube-map layout choice at its thresholds.
#include "Modules/Video/VideoPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const std::string kModel = MORIX_VIDEO_FIXTURES "/placement_model.py";

struct PlacementCase
{
    int mode;
    float W, H, vw, vh, m;
};

TEST(VideoPlacement, RandomCasesMatchTheModel)
{
    std::mt19937 random(488);
    std::uniform_int_distribution<int> size(1, 4096);
    std::uniform_real_distribution<float> offset(-0.3f, 0.3f);
    std::vector<PlacementCase> cases;
    for (int mode = -1; mode <= 7; ++mode)
    {
        for (int i = 0; i < 60; ++i)
        {
            PlacementCase c{mode,
                            float(size(random)),
                            float(size(random)),
                            float(size(random)),
                            float(size(random)),
                            i % 3 == 0 ? 0.0f : offset(random)};
            // Zeros in each input in turn: the guards of H, vh and vw, and the empty target.
            if (i % 10 == 1)
                c.H = 0.0f;
            if (i % 10 == 2)
                c.vh = 0.0f;
            if (i % 10 == 3)
                c.vw = 0.0f;
            if (i % 10 == 4)
                c.W = 0.0f;
            cases.push_back(c);
        }
    }
    std::ostringstream input;
    input.precision(9);
    for (const PlacementCase& c : cases)
        input << c.mode << " " << c.W << " " << c.H << " " << c.vw << " " << c.vh << " " << c.m << "\n";
    std::istringstream model(test::RunPythonFixture(kModel, {}, input.str()));
    int drawnCount = 0;
    for (const PlacementCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " W " << c.W << " H " << c.H << " vw " << c.vw << " vh " << c.vh << " m "
                                          << c.m);
        int drawn = -1;
        double expected[4] = {};
        model >> drawn >> expected[0] >> expected[1] >> expected[2] >> expected[3];
        ASSERT_FALSE(model.fail()) << "model output ended early";
        VideoPlacementRect rect;
        const bool engineDrawn = ComputeVideoPlacement(c.mode, c.W, c.H, c.vw, c.vh, c.m, rect);
        ASSERT_EQ(engineDrawn, drawn == 1);
        if (!engineDrawn)
            continue;
        ++drawnCount;
        const float got[4] = {rect.x0, rect.y0, rect.sx, rect.sy};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], expected[k], 1e-6 * std::max(1.0, std::fabs(expected[k]))) << "component " << k;
    }
    // Most cases place; the zero rows exercise the skip.
    EXPECT_GT(drawnCount, int(cases.size()) / 2);
}

TEST(VideoPlacement, WorkedRows)
{
    struct Row
    {
        PlacementCase in;
        bool drawn;
        VideoPlacementRect out;
    };
    const Row rows[] = {
        // 640 x 360 unscaled on 1280 x 720: a centred quarter.
        {{0, 1280, 720, 640, 360, 0}, true, {0.25f, 0.25f, 0.5f, 0.5f}},
        // 1280 x 720 across a 1024 square: full width, 576 pixels high, centred.
        {{2, 1024, 1024, 1280, 720, 0}, true, {0.0f, 224.0f / 1024.0f, 1.0f, 576.0f / 1024.0f}},
        // Square video fitted vertically on 16:9: 720 wide, centred.
        {{1, 1280, 720, 500, 500, 0}, true, {280.0f / 1280.0f, 0.0f, 720.0f / 1280.0f, 1.0f}},
        // Fit inside of a square video on 16:9 fits vertically, fit outside horizontally.
        {{3, 1280, 720, 500, 500, 0}, true, {280.0f / 1280.0f, 0.0f, 720.0f / 1280.0f, 1.0f}},
        {{4, 1280, 720, 500, 500, 0}, true, {0.0f, -280.0f / 720.0f, 1.0f, 1280.0f / 720.0f}},
        // Stretch with a negative eye offset widens and shifts left.
        {{5, 800, 600, 320, 240, -0.2f}, true, {-0.2f, 0.0f, 1.2f, 1.0f}},
        // An unknown mode places as fit horizontally.
        {{9, 1024, 1024, 1280, 720, 0}, true, {0.0f, 224.0f / 1024.0f, 1.0f, 576.0f / 1024.0f}},
        // Empty target width and a zero-height video in mode 0: nothing to draw.
        {{0, 0, 720, 640, 360, 0}, false, {}},
        {{0, 1280, 720, 640, 0, 0}, false, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << row.in.mode << " W " << row.in.W);
        VideoPlacementRect rect;
        ASSERT_EQ(ComputeVideoPlacement(row.in.mode, row.in.W, row.in.H, row.in.vw, row.in.vh, row.in.m, rect), row.drawn);
        if (!row.drawn)
            continue;
        EXPECT_NEAR(rect.x0, row.out.x0, 1e-6);
        EXPECT_NEAR(rect.y0, row.out.y0, 1e-6);
        EXPECT_NEAR(rect.sx, row.out.sx, 1e-6);
        EXPECT_NEAR(rect.sy, row.out.sy, 1e-6);
    }
}

TEST(VideoCubeLayout, ChoiceAtTheThresholds)
{
    const float low = 11.0f / 24.0f;
    const float high = 11.0f / 3.0f;
    const struct
    {
        float ratio;
        VideoCubeLayout layout;
    } rows[] = {
        {0.3f, kVideoCubeVerticalStrip},
        {low, kVideoCubeVerticalStrip},
        {std::nextafter(low, 1.0f), kVideoCubeVerticalCross},
        {0.75f, kVideoCubeVerticalCross},
        {std::nextafter(1.0f, 0.0f), kVideoCubeVerticalCross},
        {1.0f, kVideoCubeHorizontalCross},
        {4.0f / 3.0f, kVideoCubeHorizontalCross},
        {std::nextafter(high, 0.0f), kVideoCubeHorizontalCross},
        {high, kVideoCubeHorizontalStrip},
        {6.0f, kVideoCubeHorizontalStrip},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ChooseVideoCubeLayout(row.ratio), row.layout) << "ratio " << row.ratio;
}

TEST(VideoCubeLayout, EveryLayoutCoversSixDistinctCellsInsideItsGrid)
{
    for (int layout = 0; layout < 4; ++layout)
    {
        int columns = 0, rows = 0;
        GetVideoCubeLayoutGrid(VideoCubeLayout(layout), columns, rows);
        EXPECT_EQ(columns * rows >= 6, true);
        std::vector<int> seen;
        for (int face = 0; face < 6; ++face)
        {
            const VideoCubeCell cell = GetVideoCubeFaceCell(VideoCubeLayout(layout), face);
            EXPECT_GE(cell.column, 0);
            EXPECT_LT(cell.column, columns);
            EXPECT_GE(cell.row, 0);
            EXPECT_LT(cell.row, rows);
            const int key = cell.row * columns + cell.column;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), key), 0) << "layout " << layout << " face " << face;
            seen.push_back(key);
            EXPECT_EQ(IsVideoCubeFaceFlippedHorizontally(VideoCubeLayout(layout), face), layout == 0 && face == 5);
        }
    }
    // The horizontal cross: +X right of the centre, -X at the left, +Y above, -Y below, -Z at the end.
    EXPECT_EQ(GetVideoCubeFaceCell(kVideoCubeHorizontalCross, 0).column, 2);
    EXPECT_EQ(GetVideoCubeFaceCell(kVideoCubeHorizontalCross, 2).row, 2);
    EXPECT_EQ(GetVideoCubeFaceCell(kVideoCubeHorizontalCross, 5).column, 3);
    EXPECT_EQ(GetVideoCubeFaceCell(kVideoCubeVerticalCross, 5).row, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
