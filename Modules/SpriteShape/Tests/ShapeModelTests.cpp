#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Modules/SpriteShape/Tests/SpriteShapeTestSupport.h"

namespace morix
{
namespace
{
// Runs every shape of a model stream; the count of shapes and of those that differ, with the
// first few differences in the failure text.
struct ModelRun
{
    int shapes = 0;
    int differing = 0;
    std::string firstDifferences;
};

ModelRun RunAgainstModel(const std::string& stream)
{
    ModelRun run;
    std::istringstream in(stream);
    test::ModelShape shape;
    while (test::ReadModelShape(in, shape))
    {
        std::unique_ptr<ShapeGenerator> generator = RunShapeGenerator(shape.work, shape.spriteInfos, shape.cornerInfos);
        const std::string diff = test::CompareWithModel(in, generator.get());
        ++run.shapes;
        if (!diff.empty())
        {
            ++run.differing;
            if (run.differing <= 3)
                run.firstDifferences += "shape " + std::to_string(run.shapes - 1) + ": " + diff.substr(0, 600) + "\n";
        }
    }
    return run;
}

// 2,000 random shapes in four seeds: bevels, edge sprites, corner types, segments, samples,
// heights, the fill outline, and every strip and corner builder's vertices and indices.
class SpriteShapeModel : public testing::TestWithParam<int>
{
};

TEST_P(SpriteShapeModel, RandomShapesMatchTheModel)
{
    const ModelRun run = RunAgainstModel(test::RunSpriteShapeModel(GetParam(), 500));
    EXPECT_EQ(run.shapes, 500);
    EXPECT_EQ(run.differing, 0) << run.firstDifferences;
}

INSTANTIATE_TEST_SUITE_P(Seeds, SpriteShapeModel, testing::Values(1, 2, 3, 4));

// The model without the closing pass of a closed shape, and without the fold correction, must
// tell the generator apart: the comparison is able to see both rules.
TEST(SpriteShapeModelControls, ClosingPassAndFoldCorrectionAreSeen)
{
    for (const char* control : {"noclosing", "nofold"})
    {
        const ModelRun run = RunAgainstModel(test::RunSpriteShapeModel(7, 200, control));
        EXPECT_EQ(run.shapes, 200);
        EXPECT_GT(run.differing, 0) << control;
    }
}
} // namespace
} // namespace morix
