/*
 * Checks the human body tables in three ways. TablesFromLookups walks the lookups and writes their
 * answers as CSV text through Csv and F, and the first test compares that text with a reference
 * script's output. The second checks that the two directions between bones and muscles agree and
 * that the totals match their constants. The third asks for chosen rows, including indices just
 * outside the tables, where a lookup must answer a neutral value such as -1, an empty name or
 * null.
 */
#include "Modules/Animation/Human/HumanTraits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Nine significant digits are enough to tell any two different finite floats apart, so equal text
// means equal values and not merely close ones.
std::string F(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

class Csv
{
public:
    // The fold appends the cells from left to right, with a comma before each one once the line
    // has text. The first cell must therefore not be empty, which holds because the callers pass
    // the row's kind there.
    template<class... T>
    void Row(const T&... values)
    {
        std::string line;
        ((line += (line.empty() ? "" : ",") + Text(values)), ...);
        m_Text += line + "\n";
    }
    const std::string& Text() const { return m_Text; }

private:
    // Needed for string literals: without this overload a pointer would convert to bool before
    // std::string, and every kind would print as 1.
    static std::string Text(const char* value) { return value; }
    static std::string Text(const std::string& value) { return value; }
    static std::string Text(int32_t value) { return std::to_string(value); }
    static std::string Text(uint32_t value) { return std::to_string(value); }
    static std::string Text(bool value) { return value ? "1" : "0"; }
    std::string m_Text;
};

// The tables as the lookups answer them, in the transcription's form.
std::string TablesFromLookups()
{
    Csv csv;
    for (int32_t b = 0; b < kHumanBodyBoneCount; ++b)
        csv.Row("bone", b, HumanBoneName(b), HumanBoneParent(b), HumanBoneRequired(b), F(HumanBoneDefaultMass(b)),
                HumanMuscleFromBone(b, kMuscleAxisX), HumanMuscleFromBone(b, kMuscleAxisY), HumanMuscleFromBone(b, kMuscleAxisZ),
                HumanTDoFFromBone(b));
    for (int32_t m = 0; m < kHumanBodyDoFCount; ++m)
        csv.Row("muscle", m, HumanMuscleName(m), HumanBoneFromMuscle(m), HumanAxisFromMuscle(m));
    for (int32_t t = 0; t < kHumanTranslationDoFCount; ++t)
        csv.Row("tdof", t, HumanBoneFromTDoF(t));
    for (int32_t b = 0; b < kHumanBoneCount; ++b)
        csv.Row("parent", b, HumanBoneParent(b));
    for (int32_t b = 0; b < kHumanBodyBoneCount; ++b)
    {
        // The count and the children go in as one cell that carries its own commas: two children a
        // and b give "2,a,b", and none gives "0". These rows thus vary in length.
        std::string children;
        for (int32_t k = 0; k < HumanBoneChildCount(b); ++k)
            children += "," + std::to_string(HumanBoneChild(b, k));
        csv.Row("children", b, std::to_string(HumanBoneChildCount(b)) + children);
    }
    for (int32_t b = 0; b < kHumanBodyBoneCount; ++b)
    {
        // The dereference relies on b staying among the body bones, because the lookup answers
        // null outside its rows.
        const HumanBoneDescription& d = *GetHumanBoneDescription(b);
        csv.Row("description", b, F(d.m_PreQHint.x), F(d.m_PreQHint.y), F(d.m_PreQHint.z), F(d.m_PreQHint.w), F(d.m_AxisHint.x),
                F(d.m_AxisHint.y), F(d.m_AxisHint.z), F(d.m_Min.x), F(d.m_Min.y), F(d.m_Min.z), F(d.m_Max.x), F(d.m_Max.y), F(d.m_Max.z),
                F(d.m_Sign.x), F(d.m_Sign.y), F(d.m_Sign.z), F(d.m_Sign.w), d.m_AxesType, d.m_AxisChoice);
    }
    for (int32_t g = 0; g < kHumanGoalCount; ++g)
    {
        const float4 offset = HumanGoalRotationOffset(g);
        csv.Row("goal", g, HumanGoalBone(g), HumanGoalChainBone(g, 0), HumanGoalChainBone(g, 1), HumanGoalChainBone(g, 2), F(offset.x),
                F(offset.y), F(offset.z), F(offset.w));
    }
    const HumanPoseMask full = HumanPoseMaskFull();
    csv.Row("mask", full.word0, full.word1, full.word2);
    return csv.Text();
}

TEST(HumanTraits, TheTablesEqualTheirTranscription)
{
    // The texts are compared whole, so the order of the loops, the cell order and the number
    // format above are all part of what must match the script.
    const std::string expected = test::RunReference(MORIX_HUMAN_TRAITS_TABLE_SCRIPT, "csv", "");
    const std::string actual = TablesFromLookups();
    EXPECT_EQ(actual, expected);
}

TEST(HumanTraits, TheMuscleTablesAgreeAndTheSumsHold)
{
    float mass = 0.0f;
    int required = 0;
    int entries = 0;
    for (int32_t b = 0; b < kHumanBodyBoneCount; ++b)
    {
        mass += HumanBoneDefaultMass(b);
        required += HumanBoneRequired(b) ? 1 : 0;
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            const int32_t m = HumanMuscleFromBone(b, axis);
            if (m < 0)
                continue;
            ++entries;
            // Getting the same bone and axis back means no two pairs can share a muscle. Together
            // with the entry count below, each body muscle is then reached exactly once.
            EXPECT_EQ(HumanBoneFromMuscle(m), b);
            EXPECT_EQ(HumanAxisFromMuscle(m), axis);
        }
    }
    EXPECT_EQ(entries, kHumanBodyDoFCount);
    // The tolerance covers the rounding that builds up over the float additions.
    EXPECT_NEAR(mass, kHumanTotalMass, 1e-4f);
    EXPECT_EQ(required, kHumanRequiredBoneCount);
    // The hand offsets carry the stored bits, not the float nearest to the square root of a half.
    uint32_t bits = 0;
    const float4 hand = HumanGoalRotationOffset(2);
    // Copying the bytes reads the float's bits without breaking the aliasing rules. A check with a
    // tolerance could not tell this value from its near neighbours.
    std::memcpy(&bits, &hand.x, 4);
    EXPECT_EQ(bits, 0x3f3504f7u);
}

TEST(HumanTraits, LookupsAnswerTheirRowsAndNeutralValuesOutsideThem)
{
    struct Row
    {
        const char* what;
        int32_t actual;
        int32_t expected;
    };
    // Several rows sit on the edge of a table, such as tdof 20, which has a bone, and 21, which
    // has none. Parents also cover the finger bones from 25 to 54, while muscles, names and masses
    // stop before 25.
    const Row rows[] = {
        {"muscle of spine X", HumanMuscleFromBone(7, 0), 2},
        {"muscle of lower leg Y", HumanMuscleFromBone(3, 1), -1},
        {"muscle of finger bone", HumanMuscleFromBone(25, 0), -1},
        {"muscle of axis 3", HumanMuscleFromBone(0, 3), -1},
        {"muscle of axis -1", HumanMuscleFromBone(7, -1), -1},
        {"muscle of bone -1", HumanMuscleFromBone(-1, 0), -1},
        {"bone of foot twist", HumanBoneFromMuscle(27), 5},
        {"bone of muscle 55", HumanBoneFromMuscle(55), -1},
        {"bone of muscle -1", HumanBoneFromMuscle(-1), -1},
        {"axis of muscle 55", HumanAxisFromMuscle(55), -1},
        {"bone of tdof 20", HumanBoneFromTDoF(20), 19},
        {"bone of tdof 21", HumanBoneFromTDoF(21), -1},
        {"bone of tdof -1", HumanBoneFromTDoF(-1), -1},
        {"tdof of the eye", HumanTDoFFromBone(22), -1},
        {"parent of neck", HumanBoneParent(10), 9},
        {"parent of left shoulder", HumanBoneParent(12), 9},
        {"parent of right thumb proximal", HumanBoneParent(40), 19},
        {"parent of left thumb proximal", HumanBoneParent(25), 18},
        {"parent of left little distal", HumanBoneParent(39), 38},
        {"parent of bone 55", HumanBoneParent(55), -1},
        {"parent of bone -1", HumanBoneParent(-1), -1},
        {"required 25", HumanBoneRequired(25), 0},
        {"required -1", HumanBoneRequired(-1), 0},
        {"children of 25", HumanBoneChildCount(25), 0},
        {"child past the count", HumanBoneChild(1, 1), -1},
        {"goal 4", HumanGoalBone(4), -1},
        {"chain past 2", HumanGoalChainBone(0, 3), -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.what;
    EXPECT_STREQ(HumanBoneName(25), "");
    EXPECT_STREQ(HumanBoneName(-1), "");
    EXPECT_STREQ(HumanMuscleName(55), "");
    EXPECT_STREQ(HumanMuscleName(2), "Spine Twist Left-Right");
    EXPECT_EQ(GetHumanBoneDescription(25), nullptr);
    EXPECT_EQ(GetHumanBoneDescription(-1), nullptr);
    EXPECT_EQ(HumanGoalRotationOffset(4).w, 1.0f);
    EXPECT_EQ(HumanBoneDefaultMass(25), 0.0f);

    HumanPoseMask mask;
    EXPECT_FALSE(HumanPoseMaskHasLeftFootGoal(mask) || HumanPoseMaskHasRightFootGoal(mask));
    // Bit 56 of the mask lies in the second 32-bit word, at position 24.
    mask.word1 = 1u << (56 - 32);
    EXPECT_TRUE(HumanPoseMaskHasLeftFootGoal(mask));
    EXPECT_FALSE(HumanPoseMaskHasRightFootGoal(mask));
    // Assigned rather than or-ed in, so the left foot's bit is cleared and each test function is
    // seen to read its own bit only.
    mask.word1 = 1u << (57 - 32);
    EXPECT_TRUE(HumanPoseMaskHasRightFootGoal(mask));
    EXPECT_FALSE(HumanPoseMaskHasLeftFootGoal(mask));
    const HumanPoseMask full = HumanPoseMaskFull();
    // Bit 82 is the last one the full mask sets, so the spare high bits of the third word stay
    // clear.
    EXPECT_TRUE(full.Test(82));
    EXPECT_FALSE(full.Test(83));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
