/*
 * Checks the tables that link 200 human curve channels to names and ids, and the functions that
 * read a channel from a pose, a mask or a transform. The table tests share module state, so their
 * fixture builds it before each test and releases the names after it. Names and ids are compared
 * with a reference script, while the reading functions are tested on a pose in which each channel
 * holds a number of its own, so any mix-up of channels shows in the value.
 */
#include "Modules/Animation/Evaluation/HumanCurveChannels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Strings/String.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ReferenceReader;

// The id is the CRC32 of the name's characters without the terminating zero.
uint32_t IdOf(const char* name) { return ComputeCrc32(name, std::strlen(name)); }

// The tables are the module's; each test builds them and gives the names back, as the module's
// start-up and clean-up do.
class HumanCurveChannelTables : public ::testing::Test
{
protected:
    void SetUp() override { InitHumanCurveChannels(); }
    // One test has already cleaned up when this runs, so a second clean-up in a row must be
    // harmless.
    void TearDown() override { CleanupHumanCurveChannelNames(); }
};

TEST_F(HumanCurveChannelTables, NamesAndSortedIdsMatchTheModel)
{
    ReferenceReader model(test::RunReference(MORIX_ANIMATION_NAMES_REFERENCE_SCRIPT, "channels", ""));
    ASSERT_EQ(GetHumanCurveChannelNameCount(), 200u);
    // The capacity equals the count, so the table is expected to hold no spare room.
    ASSERT_EQ(GetHumanCurveChannelNameCapacity(), 200u);
    for (int32_t channel = 0; channel < kHumanCurveChannelCount; ++channel)
    {
        std::string expected;
        // The script ends each name with a zero byte. c starts at 1 only to enter the loop.
        for (char c = 1; c != '\0';)
        {
            model.Read(&c, 1);
            if (c != '\0')
                expected.push_back(c);
        }
        const String& name = GetHumanCurveChannelName(channel);
        EXPECT_EQ(std::string(name.c_str(), name.size()), expected) << "channel " << channel;
        EXPECT_EQ(name.GetLabel(), MemoryLabel(kMemDynamicArray)) << "channel " << channel;
    }
    const HumanCurveChannelID* pairs = GetHumanCurveChannelIDs();
    for (int32_t k = 0; k < kHumanCurveChannelCount; ++k)
    {
        // The pair is read as raw bytes, so the script has to write the same field order and sizes
        // as HumanCurveChannelID. The pairs follow all the names in the stream and must be read
        // after them.
        HumanCurveChannelID expected;
        model.Read(&expected, sizeof(expected));
        EXPECT_EQ(pairs[k].channel, expected.channel) << "pair " << k;
        EXPECT_EQ(pairs[k].id, expected.id) << "pair " << k;
        // Looking up each id in turn shows that the search reaches every entry, the first and last
        // included.
        EXPECT_EQ(FindHumanCurveChannelByID(expected.id), expected.channel) << "pair " << k;
    }
    EXPECT_TRUE(model.AtEnd());
}

TEST_F(HumanCurveChannelTables, IdsResolveToChannelsExactly)
{
    // The rows sit at the edges of the channel groups, where an offset error would show: motion
    // from 0, root from 7, goals from 14 with seven channels each, body from 42, left hand from
    // 97, right hand from 117 and translations from 137.
    const struct
    {
        const char* name;
        int32_t channel;
    } rows[] = {
        {"MotionT.x", 0},
        {"RootQ.w", 13},
        {"LeftFootT.x", 14},
        {"LeftFootQ.w", 20},
        {"RightHandQ.w", 41},
        {"Spine Front-Back", 42},
        {"Right Hand In-Out", 96},
        {"LeftHand.Thumb.1 Stretched", 97},
        {"RightHand.Little.3 Stretched", 136},
        {"SpineTDOF.x", 137},
        {"RightHandTDOF.z", 199},
        // Bone names, other cases and components that do not exist are no channels.
        {"Hips", -1},
        {"motionT.x", -1},
        {"ROOTQ.W", -1},
        {"spine front-back", -1},
        {"RootT.w", -1},
        {"", -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FindHumanCurveChannelByID(IdOf(row.name)), row.channel) << row.name;
}

TEST_F(HumanCurveChannelTables, CleanupFreesTheNamesAndKeepsTheIds)
{
    // SetUp has already built the names, so this second call must leave 200 of them and not add to
    // them.
    InitHumanCurveChannelNames();
    EXPECT_EQ(GetHumanCurveChannelNameCount(), 200u);
    EXPECT_STREQ(GetHumanCurveChannelName(199).c_str(), "RightHandTDOF.z");
    CleanupHumanCurveChannelNames();
    EXPECT_EQ(GetHumanCurveChannelNameCount(), 0u);
    EXPECT_EQ(GetHumanCurveChannelNameCapacity(), 0u);
    // With the names gone, a valid channel gives an empty string, while its id still resolves
    // below.
    EXPECT_TRUE(GetHumanCurveChannelName(13).empty());
    EXPECT_EQ(FindHumanCurveChannelByID(IdOf("RootQ.w")), 13);
    EXPECT_TRUE(GetHumanCurveChannelName(-1).empty());
    EXPECT_TRUE(GetHumanCurveChannelName(200).empty());
}

// A pose whose every value is its own: channel c reads 1000 + c.
HumanPose NumberedPose()
{
    HumanPose pose;
    std::memset(&pose, 0, sizeof(pose));
    // The w of a translation and the scale have no channel. Their negative values make a read from
    // the wrong place visible.
    auto setXform = [](xform& x, float first) {
        x.t = float3(first, first + 1, first + 2, -1.0f);
        x.q = float4(first + 3, first + 4, first + 5, first + 6);
        x.s = float3(-2.0f, -2.0f, -2.0f, -2.0f);
    };
    setXform(pose.m_RootX, 1007.0f);
    // Each goal takes seven channels, three for the translation and four for the rotation: goal 3
    // starts at 1014 + 21 = 1035 and ends at 1041.
    for (int g = 0; g < kHumanGoalCount; ++g)
        setXform(pose.m_GoalArray[g].m_X, 1014.0f + 7 * g);
    for (int k = 0; k < kHumanBodyDoFCount; ++k)
        pose.m_DoFArray[k] = 1042.0f + k;
    for (int k = 0; k < kHandDoFCount; ++k)
    {
        pose.m_LeftHandPose.m_DoFArray[k] = 1097.0f + k;
        pose.m_RightHandPose.m_DoFArray[k] = 1117.0f + k;
    }
    // Three channels for each translation, so k = 20 gives 1197 to 1199, the last channels.
    for (int k = 0; k < kHumanTranslationDoFCount; ++k)
        pose.m_TDoFArray[k] = float3(1137.0f + 3 * k, 1138.0f + 3 * k, 1139.0f + 3 * k, -1.0f);
    return pose;
}

TEST(HumanCurveChannels, ReadValuesMaskBitsAndXformComponentsByChannel)
{
    const HumanPose pose = NumberedPose();
    xform motion;
    motion.t = float3(1000.0f, 1001.0f, 1002.0f, -1.0f);
    motion.q = float4(1003.0f, 1004.0f, 1005.0f, 1006.0f);
    motion.s = float3(-2.0f, -2.0f, -2.0f, -2.0f);
    for (int32_t channel = 0; channel < kHumanCurveChannelCount; ++channel)
        EXPECT_EQ(GetHumanCurveValue(pose, motion, channel), 1000.0f + channel) << "channel " << channel;
    // Channels outside 0 to 199 read as 0, which no channel of this pose holds.
    for (int32_t channel : {-1, 200, 1000})
        EXPECT_EQ(GetHumanCurveValue(pose, motion, channel), 0.0f) << "channel " << channel;

    // Channels that move together share a bit: one for the root, each goal, each hand and each
    // translation, while body channels have one each. Channel 96 gives 96 - 41 = 55, and channel
    // 199 gives 62 + (199 - 137) / 3 = 82.
    const struct
    {
        int32_t channel;
        int32_t maskBit;
    } bits[] = {{7, 0},   {13, 0},   {14, 56},  {20, 56},  {21, 57},  {41, 59},  {42, 1},   {96, 55},
                {97, 60}, {116, 60}, {117, 61}, {136, 61}, {137, 62}, {139, 62}, {140, 63}, {199, 82}};
    for (const auto& row : bits)
    {
        // This relies on a new mask being empty. Bit 82 falls into word2 as bit 82 % 32 = 18.
        HumanPoseMask only;
        (row.maskBit < 32 ? only.word0 : row.maskBit < 64 ? only.word1 : only.word2) = 1u << (row.maskBit % 32);
        HumanPoseMask allBut;
        allBut.word0 = allBut.word1 = allBut.word2 = ~0u;
        (row.maskBit < 32 ? allBut.word0 : row.maskBit < 64 ? allBut.word1 : allBut.word2) &= ~(1u << (row.maskBit % 32));
        // The two checks together prove that the channel depends on this bit and on no other.
        EXPECT_TRUE(HumanPoseMaskHasCurve(only, row.channel)) << "channel " << row.channel;
        EXPECT_FALSE(HumanPoseMaskHasCurve(allBut, row.channel)) << "channel " << row.channel;
    }
    HumanPoseMask rootOnly;
    rootOnly.word0 = 1u;
    // Channels 0 to 6 belong to the motion transform and need no bit; 7 to 13 need bit 0. Both
    // groups therefore pass with the root bit alone.
    for (int32_t channel = 0; channel < kHumanCurveChannelCount; ++channel)
        EXPECT_EQ(HumanPoseMaskHasCurve(rootOnly, channel), channel <= 13) << "channel " << channel;
    const HumanPoseMask none;
    for (int32_t channel : {0, 6})
        EXPECT_TRUE(HumanPoseMaskHasCurve(none, channel));
    HumanPoseMask all;
    all.word0 = all.word1 = all.word2 = ~0u;
    // Even a full mask must not admit a channel out of range.
    for (int32_t channel : {-1, 200, 300})
        EXPECT_FALSE(HumanPoseMaskHasCurve(all, channel)) << "channel " << channel;

    // Up to channel 41 the component is the channel modulo 7, so 20 gives 6 and 21 gives 0. Later
    // channels are not parts of a transform and give -1.
    const int32_t components[][2] = {{0, 0}, {6, 6}, {13, 6}, {20, 6}, {21, 0}, {41, 6}, {42, -1}, {199, -1}, {-1, -1}};
    for (const auto& row : components)
        EXPECT_EQ(GetCurveXformComponent(row[0]), row[1]) << "channel " << row[0];
    for (int32_t component = 0; component < 7; ++component)
        EXPECT_EQ(GetXformComponent(motion, component), 1000.0f + component);
    EXPECT_EQ(GetXformComponent(motion, 7), 0.0f);
    EXPECT_EQ(GetXformComponent(motion, -1), 0.0f);
    EXPECT_EQ(GetTranslationComponent(motion, 2), 1002.0f);
    // Component 3 gives 0 and not the -1 stored in w, so w is out of reach.
    EXPECT_EQ(GetTranslationComponent(motion, 3), 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
