/*
 * Checks the bone and muscle lookups (names, order, parents, limits) against facts printed by a
 * reference script, plus a few values fixed by hand. The suite setup builds the name tables and
 * splits the script's output once into a multimap keyed by each line's first word. Each test then
 * hands ForEach a kind and a lambda, which parses the rest of the line and compares it with
 * HumanTrait's answer. The tests share that map and only read it. A kind with no facts fails
 * instead of passing with nothing checked.
 */
#include "Modules/Animation/Human/HumanTrait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The Python model's facts: "<kind> <index...> <value...>" one a line.
std::multimap<std::string, std::string> TraitFacts()
{
    std::istringstream lines(test::RunReference(MORIX_AVATAR_REFERENCE_SCRIPT, "traits", ""));
    std::multimap<std::string, std::string> facts;
    std::string line;
    while (std::getline(lines, line))
    {
        // "public 9 10" becomes kind "public" with value "9 10". A line without a space would be
        // stored whole as both, since npos + 1 wraps to 0.
        const size_t space = line.find(' ');
        facts.emplace(line.substr(0, space), line.substr(space + 1));
    }
    return facts;
}

class HumanTraitTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The animator's class initialisation builds them; a second call keeps the first tables.
        HumanTrait::InitializeNameTables();
        s_Facts = new std::multimap<std::string, std::string>(TraitFacts());
    }
    static void TearDownTestSuite()
    {
        delete s_Facts;
        s_Facts = nullptr;
    }
    // The check gets each fact twice: as a stream for the leading numbers and as the whole text
    // for names, which may contain spaces.
    template<class Check>
    static void ForEach(const char* kind, Check check)
    {
        const auto range = s_Facts->equal_range(kind);
        // A failed ASSERT returns from ForEach alone, so the calling test still goes on to its
        // next kind.
        ASSERT_NE(range.first, range.second) << kind;
        for (auto it = range.first; it != range.second; ++it)
        {
            SCOPED_TRACE(std::string(kind) + " " + it->second);
            std::istringstream values(it->second);
            check(values, it->second);
        }
    }
    static std::multimap<std::string, std::string>* s_Facts;
};
std::multimap<std::string, std::string>* HumanTraitTest::s_Facts = nullptr;

// Internal bone 9 becomes public 54, and public 9 to 53 stand for internal 10 to 54. The literals
// at the end pin both ends of that shift and the -1 answered outside the range.
TEST_F(HumanTraitTest, ThePublicOrderMovesTheUpperChestLast)
{
    ForEach("public", [](std::istringstream& values, const std::string&) {
        int32_t index = 0, bone = 0;
        values >> index >> bone;
        EXPECT_EQ(HumanTrait::BoneIndexFromPublic(index), bone);
    });
    // These facts list the bone first and the public index second, the reverse of the kind above.
    ForEach("topublic", [](std::istringstream& values, const std::string&) {
        int32_t bone = 0, index = 0;
        values >> bone >> index;
        EXPECT_EQ(HumanTrait::BoneIndexToPublic(bone), index);
    });
    EXPECT_EQ(HumanTrait::BoneIndexFromPublic(9), 10);
    EXPECT_EQ(HumanTrait::BoneIndexFromPublic(53), 54);
    EXPECT_EQ(HumanTrait::BoneIndexFromPublic(54), 9);
    EXPECT_EQ(HumanTrait::BoneIndexFromPublic(55), -1);
    EXPECT_EQ(HumanTrait::BoneIndexToPublic(9), 54);
    EXPECT_EQ(HumanTrait::BoneIndexToPublic(-1), -1);
}

TEST_F(HumanTraitTest, TheNameTablesHoldEveryBoneAndMuscleName)
{
    const dynamic_array<String> bones = HumanTrait::GetBoneNames();
    const dynamic_array<String> publicBones = HumanTrait::GetPublicBoneNames();
    const dynamic_array<String> muscles = HumanTrait::GetMuscleNames();
    // The lambdas below index these arrays without a bounds check, so a wrong size has to end the
    // test here.
    ASSERT_EQ(bones.size(), 55u);
    ASSERT_EQ(publicBones.size(), 55u);
    ASSERT_EQ(muscles.size(), 95u);
    // Drops the index, so "25 Left Thumb Proximal" gives the full name, where reading with >>
    // would stop at "Left".
    const auto name = [](const std::string& fact) { return fact.substr(fact.find(' ') + 1); };
    ForEach("bonename", [&](std::istringstream& values, const std::string& fact) {
        size_t index = 0;
        values >> index;
        EXPECT_EQ(std::string(bones[index].c_str()), name(fact));
        if (index < 25)
            EXPECT_EQ(std::string(HumanTrait::GetBoneName(int32_t(index)).c_str()), name(fact));
        else
        {
            // Each hand has 15 finger bones, the left from 25 and the right from 40, and the
            // finger lookup counts within its hand: index 47 asks for bone 7 on the right.
            const HumanHandSide side = index < 40 ? HumanHandSide::kLeft : HumanHandSide::kRight;
            EXPECT_EQ(std::string(HumanTrait::GetFingerBoneName(int32_t(index - (index < 40 ? 25 : 40)), side).c_str()), name(fact));
            EXPECT_STREQ(HumanTrait::AllBoneNames()[index], name(fact).c_str());
        }
    });
    ForEach("publicname", [&](std::istringstream& values, const std::string& fact) {
        size_t index = 0;
        values >> index;
        EXPECT_EQ(std::string(publicBones[index].c_str()), name(fact));
    });
    ForEach("musclename", [&](std::istringstream& values, const std::string& fact) {
        size_t index = 0;
        values >> index;
        EXPECT_EQ(std::string(muscles[index].c_str()), name(fact));
    });
    // The ones a reader checks by eye.
    EXPECT_STREQ(bones[25].c_str(), "Left Thumb Proximal");
    EXPECT_STREQ(bones[40].c_str(), "Right Thumb Proximal");
    EXPECT_STREQ(bones[54].c_str(), "Right Little Distal");
    EXPECT_STREQ(publicBones[54].c_str(), "UpperChest");
    EXPECT_STREQ(muscles[55].c_str(), "Left Thumb 1 Stretched");
    EXPECT_STREQ(muscles[60].c_str(), "Left Index Spread");
    EXPECT_STREQ(muscles[75].c_str(), "Right Thumb 1 Stretched");
    EXPECT_STREQ(muscles[94].c_str(), "Right Little 3 Stretched");
    // Past the hand: the side alone.
    EXPECT_STREQ(HumanTrait::GetFingerBoneName(15, HumanHandSide::kLeft).c_str(), "Left ");
    // A hand's muscles run from 0 to 19, so 20 is the first index past them. Index 19 still
    // answers the last name, the one at 75 + 19 = 94 in the full table.
    EXPECT_STREQ(HumanTrait::GetFingerMuscleName(20, HumanHandSide::kRight).c_str(), "Right ");
    EXPECT_STREQ(HumanTrait::GetFingerMuscleName(19, HumanHandSide::kRight).c_str(), "Right Little 3 Stretched");
}

TEST_F(HumanTraitTest, MusclesBonesParentsAndRequiredBonesFollowTheTables)
{
    ForEach("musclefrombone", [](std::istringstream& values, const std::string&) {
        int32_t bone = 0, axis = 0, muscle = 0;
        values >> bone >> axis >> muscle;
        EXPECT_EQ(HumanTrait::MuscleFromBone(bone, axis), muscle);
    });
    ForEach("bonefrommuscle", [](std::istringstream& values, const std::string&) {
        int32_t muscle = 0, bone = 0;
        values >> muscle >> bone;
        EXPECT_EQ(HumanTrait::BoneFromMuscle(muscle), bone);
    });
    ForEach("bone", [](std::istringstream& values, const std::string&) {
        int32_t bone = 0, required = 0, parent = 0;
        values >> bone >> required >> parent;
        EXPECT_EQ(HumanTrait::RequiredBone(bone), required != 0);
        EXPECT_EQ(HumanTrait::GetParentBone(bone), parent);
    });
    ForEach("requiredcount", [](std::istringstream& values, const std::string&) {
        int32_t count = 0;
        values >> count;
        EXPECT_EQ(HumanTrait::RequiredBoneCount(), count);
    });
    ForEach("default", [](std::istringstream& values, const std::string&) {
        int32_t muscle = 0;
        float low = 0.0f, high = 0.0f;
        values >> muscle >> low >> high;
        // Limits are compared exactly, so the script's text must parse to the very float the
        // lookup returns.
        EXPECT_EQ(HumanTrait::GetMuscleDefaultMin(muscle), low);
        EXPECT_EQ(HumanTrait::GetMuscleDefaultMax(muscle), high);
    });
    EXPECT_EQ(HumanTrait::GetMuscleDefaultMax(-1), 0.0f);
    EXPECT_EQ(HumanTrait::MuscleFromBone(55, 0), -1);
    // Every finger muscle moves a finger bone of its own hand, and back.
    for (int32_t muscle = 55; muscle < 95; ++muscle)
    {
        const int32_t bone = HumanTrait::BoneFromMuscle(muscle);
        // Left finger muscles 55 to 74 must land on bones 25 to 39, and right ones 75 to 94 on
        // bones 40 to 54.
        ASSERT_GE(bone, muscle < 75 ? 25 : 40);
        ASSERT_LT(bone, muscle < 75 ? 40 : 55);
        EXPECT_NE(HumanTrait::GetMuscleDefaultMax(muscle), 0.0f) << muscle;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
