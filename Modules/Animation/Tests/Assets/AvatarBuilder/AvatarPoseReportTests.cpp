// The pose error report of a built human avatar: the human's own default pose against the
// transforms' pose captured by the build, with its tolerances, its skipped nodes and its text.
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Tests/Fixtures/HumanoidHierarchy.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs the pose comparison on avatars built from a test humanoid whose description has been bent
// in a known way. BuildAndReport makes one build, prepares the transform list again from the same
// inputs and hands both to ReportPoseErrors, returning the result in this struct. In the table
// test HumanScale measures the unchanged human first, the row then moves or turns skeleton
// entries, and LineValue reads the number back out of the text. The two last tests cover a generic
// avatar and strings that already hold text.
struct Report
{
    bool clean = false;
    std::string positions;
    std::string rotations;
};

// The tree, description and options must be the ones of the build, since the list is prepared a
// second time here and the report takes its node names from it. When the build leaves no constant,
// the untouched Report comes back, with clean false and both texts empty.
Report BuildAndReport(test::TransformTree& tree, const HumanDescription& description, AvatarBuildOptions options)
{
    test::BuiltAvatar avatar;
    Report report;
    const String error = AvatarBuilder::BuildAvatar(avatar, tree.Root(), description, options);
    EXPECT_STREQ(error.c_str(), "");
    if (avatar.Constant() == nullptr)
        return report;
    // The list the build used names the nodes.
    NamedTransformList build(kMemTempAlloc);
    NamedTransformList check(kMemTempAlloc);
    String ignored;
    AvatarBuilder::PrepareTransforms(tree.Root(), build, check, description, options, ignored);
    String positions;
    String rotations;
    report.clean = AvatarBuilder::ReportPoseErrors(*avatar.Constant(), build, positions, rotations);
    report.positions = positions.c_str();
    report.rotations = rotations.c_str();
    return report;
}

// Makes a build of its own just to read the scale. The 0 returned without a constant is caught by
// the caller's check that the scale is above 1.
float HumanScale(test::TransformTree& tree, const HumanDescription& description)
{
    test::BuiltAvatar avatar;
    AvatarBuilder::BuildAvatar(avatar, tree.Root(), description, {kAvatarTypeHuman, true});
    return avatar.Constant() != nullptr ? avatar.Constant()->m_Human->m_Scale : 0.0f;
}

// The value of a report's only line, which must have the given form.
double LineValue(const std::string& text, const std::string& name, const char* kind, const char* unit)
{
    // The name goes into the pattern as it is, so it must hold no regex metacharacters. The number
    // needs exactly six decimals, as in "2.000000".
    const std::regex line("\t'" + name + "' : " + kind + " error = ([0-9]+\\.[0-9]{6}) " + unit + "\n");
    std::smatch match;
    // regex_match must consume the whole text, so a second line or a line of another node fails as
    // well as a wrong format.
    if (!std::regex_match(text, match, line))
    {
        ADD_FAILURE() << "not one " << kind << " line of " << name << ": [" << text << "]";
        // Outside the tolerance of every expected value in the table, so the comparison in the
        // caller fails too.
        return -1.0;
    }
    return std::stod(match[1]);
}

struct ReportRow
{
    const char* name;
    // Changes the rest pose; the scale is the human's from the unchanged pose.
    std::function<void(HumanDescription&, float scale)> change;
    // Null when no line of this kind is expected; the value beside it is then not read. Positions
    // are in millimetres, rotations in degrees.
    const char* positionNode;
    double position;
    const char* rotationNode;
    double rotation;
};

// Shifts only the description's rest position; the transform in the tree stays where it is, and
// that difference is what the report measures.
void Move(HumanDescription& description, const char* name, float dy) { test::FindSkeletonEntry(description, name)->position.y += dy; }

// The axis has unit length (0.36 + 0.64 = 1), and the angle between the old and new rotation is
// the given one whatever the old rotation was, so the degrees passed in are the error to expect.
void Turn(HumanDescription& description, const char* name, float degrees)
{
    // On top of the rotation the transform has.
    test::FindSkeletonEntry(description, name)->rotation *= test::AxisAngle(0.0f, 0.6f, 0.8f, degrees);
}

TEST(AvatarPoseReport, LinesForPositionsPastOneMillimetreAndRotationsOfNodesWithoutBones)
{
    const ReportRow rows[] = {
        {"the rest pose the transforms have", [](HumanDescription&, float) {}, nullptr, 0, nullptr, 0},
        {"2 mm at the human's scale", [](HumanDescription& d, float scale) { Move(d, "B_LeftLowerLeg", 0.002f * scale); }, "B_LeftLowerLeg",
         2.0, nullptr, 0},
        {"0.5 mm", [](HumanDescription& d, float scale) { Move(d, "B_LeftLowerLeg", 0.0005f * scale); }, nullptr, 0, nullptr, 0},
        {"1 degree on a node without a bone", [](HumanDescription& d, float) { Turn(d, "SpineTwist", 1.0f); }, nullptr, 0, "SpineTwist",
         1.0},
        {"a half turn, whose sine may round past 1", [](HumanDescription& d, float) { Turn(d, "SpineTwist", 180.0f); }, nullptr, 0,
         "SpineTwist", 180.0},
        {"1 degree on a bone", [](HumanDescription& d, float) { Turn(d, "B_LeftLowerArm", 1.0f); }, nullptr, 0, nullptr, 0},
        {"5 mm and 3 degrees on the hips, ahead of the left upper leg",
         [](HumanDescription& d, float scale) {
             // 5 mm is past the limit that gives the lower leg its line at 2 mm, yet neither text
             // may name the hips.
             Move(d, "B_Hips", 0.005f * scale);
             Turn(d, "B_Hips", 3.0f);
         },
         nullptr, 0, nullptr, 0},
        {"both kinds at once",
         [](HumanDescription& d, float scale) {
             // Each string must hold only its own kind: LineValue would reject a position text
             // that also had the rotation line.
             Move(d, "B_RightFoot", 0.01f * scale);
             Turn(d, "SpineTwist", 2.5f);
         },
         "B_RightFoot", 10.0, "SpineTwist", 2.5},
    };
    for (const ReportRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        test::TransformTree tree;
        test::BuildHumanoid(tree);
        HumanDescription description = test::HumanoidDescription(tree);
        // Has to come before the change, because the row's offset is expressed in this scale:
        // 0.002 * scale in the description is reported as 2 mm.
        const float scale = HumanScale(tree, description);
        // At a scale of exactly 1, scaled and unscaled distances would be equal and the table
        // could not tell them apart.
        ASSERT_GT(scale, 1.0f);
        row.change(description, scale);
        const Report report = BuildAndReport(tree, description, {kAvatarTypeHuman, true});
        // The return value must agree with the texts: true exactly when neither kind has a line.
        EXPECT_EQ(report.clean, row.positionNode == nullptr && row.rotationNode == nullptr);
        if (row.positionNode == nullptr)
        {
            EXPECT_EQ(report.positions, "");
        }
        else
        {
            // The tolerance is one percent of the expected distance, so 0.02 mm for the 2 mm row
            // and 0.1 mm for the 10 mm row.
            EXPECT_NEAR(LineValue(report.positions, row.positionNode, "position", "mm"), row.position, 0.01 * row.position);
        }
        if (row.rotationNode == nullptr)
        {
            EXPECT_EQ(report.rotations, "");
        }
        else
        {
            EXPECT_NEAR(LineValue(report.rotations, row.rotationNode, "rotation", "deg"), row.rotation, 1e-3);
        }
    }
}

TEST(AvatarPoseReport, AGenericAvatarReportsNothing)
{
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    HumanDescription description = test::HumanoidDescription(tree);
    Move(description, "B_LeftLowerLeg", 0.1f);
    // The description still carries human bones and a moved leg; the avatar type alone makes the
    // difference here.
    const Report report = BuildAndReport(tree, description, {kAvatarTypeGeneric, false});
    EXPECT_TRUE(report.clean);
    EXPECT_EQ(report.positions, "");
    EXPECT_EQ(report.rotations, "");
}

TEST(AvatarPoseReport, LinesAreAppendedToWhatTheReportsHold)
{
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    HumanDescription description = test::HumanoidDescription(tree);
    Turn(description, "SpineTwist", 1.0f);
    test::BuiltAvatar avatar;
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(avatar, tree.Root(), description, {kAvatarTypeHuman, true}).c_str(), "");
    NamedTransformList build(kMemTempAlloc);
    NamedTransformList check(kMemTempAlloc);
    String ignored;
    AvatarBuilder::PrepareTransforms(tree.Root(), build, check, description, {kAvatarTypeHuman, true}, ignored);
    String positions("earlier\n");
    String rotations("earlier\n");
    EXPECT_FALSE(AvatarBuilder::ReportPoseErrors(*avatar.Constant(), build, positions, rotations));
    // Only a rotation was changed, so the position text must come back untouched even though the
    // call returns false.
    EXPECT_STREQ(positions.c_str(), "earlier\n");
    // rfind with position 0 can match only at the start, which makes this a prefix test. It stops
    // after "1.0" to leave the remaining decimals free.
    EXPECT_EQ(std::string(rotations.c_str()).rfind("earlier\n\t'SpineTwist' : rotation error = 1.0", 0), 0u) << rotations.c_str();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
