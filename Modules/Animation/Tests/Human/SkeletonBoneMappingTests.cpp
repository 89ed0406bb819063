/*
 * Checks how MapBonesToSkeleton turns bone hashes into skeleton node indices, and what it leaves
 * in the output and the log when it returns false. The fixture puts a three-node skeleton into an
 * avatar constant and points a source at it, and the tests pass that source or a changed copy.
 * Output arrays start at 7, which is neither a node index here nor the 0xFFFF marker, so an entry
 * that was never written can be told apart.
 */
#include "Modules/Animation/Human/SkeletonBoneMapping.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char* kMismatch = "The input bones do not match the skeleton of the Avatar(";

// An avatar constant whose skeleton has nodes of IDs 0x10, 0x20, 0x30.
class BoneMapping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        avatar = allocator.Construct<AvatarConstant>(16);
        Skeleton* skeleton = SkeletonCreate(3, 0, allocator);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a
        // half-built source.
        ASSERT_NE(skeleton, nullptr);
        for (uint32_t i = 0; i < 3; ++i)
            skeleton->m_ID[i] = 0x10 * (i + 1);
        avatar->m_AvatarSkeleton = skeleton;
        source.hasTransformHierarchy = false;
        source.avatarConstant = avatar;
        source.avatarName = "Hero";
        source.avatarInstanceID = 4242;
    }

    // Counts the records that contain the mismatch text, so unrelated log messages do not disturb
    // the expected counts.
    int Mismatches(const test::LogCapture& log)
    {
        int count = 0;
        for (const test::CapturedRecord& record : log.Records())
            count += record.message.find(kMismatch) != std::string::npos ? 1 : 0;
        return count;
    }

    // Declared before the pointers into its storage, so it is destroyed after them. The fixture
    // frees neither the avatar nor the skeleton itself.
    BlockBlobAllocator allocator{kMemTempAlloc};
    AvatarConstant* avatar = nullptr;
    AnimatorSkeletonSource source;
};

TEST_F(BoneMapping, EveryBoneFoundGivesItsNodeIndex)
{
    // Out of node order on purpose: 0x30 is the ID of node 2, so its result of 2 cannot come from
    // copying the loop position.
    const uint32_t hashes[] = {0x30, 0x10, 0x20};
    uint16_t indices[3] = {7, 7, 7};
    test::LogCapture log;
    EXPECT_TRUE(MapBonesToSkeleton(source, hashes, 3, indices));
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[1], 0);
    EXPECT_EQ(indices[2], 1);
    EXPECT_EQ(Mismatches(log), 0);
    // No bones: true, nothing written.
    EXPECT_TRUE(MapBonesToSkeleton(source, hashes, 0, indices));
    // Still the 2 from the first call, since both calls share the buffer.
    EXPECT_EQ(indices[0], 2);
}

TEST_F(BoneMapping, TheFirstMissingBoneStopsWithOneErrorNamingTheAvatar)
{
    // 0x20 is node 1 and is written, 0x99 has no node and becomes 0xFFFF, and 0x30 exists but is
    // never reached, so its entry keeps 7.
    const uint32_t hashes[] = {0x20, 0x99, 0x30};
    uint16_t indices[3] = {7, 7, 7};
    test::LogCapture log;
    EXPECT_FALSE(MapBonesToSkeleton(source, hashes, 3, indices));
    EXPECT_EQ(indices[0], 1);
    EXPECT_EQ(indices[1], 0xFFFF);
    EXPECT_EQ(indices[2], 7);
    ASSERT_EQ(Mismatches(log), 1);
    for (const test::CapturedRecord& record : log.Records())
    {
        if (record.message.find(kMismatch) != std::string::npos)
        {
            EXPECT_NE(record.message.find("Avatar(Hero).\nPlease check if the Avatar is generated in optimized mode, or if the Avatar is "
                                          "valid for the attached SkinnedMeshRenderer."),
                      std::string::npos)
                << record.message;
        }
    }

    // Without an avatar the message says "NULL".
    source.avatarName = nullptr;
    test::LogCapture unnamed;
    EXPECT_FALSE(MapBonesToSkeleton(source, hashes, 3, indices));
    EXPECT_TRUE(unnamed.Contains("Avatar(NULL)"));
}

TEST_F(BoneMapping, AHierarchyOrNoSkeletonRefusesWithoutAMessage)
{
    // This ID is in the fixture's skeleton, so a refusal must come from the row's condition and
    // not from a missing bone.
    const uint32_t hashes[] = {0x10};
    uint16_t indices[1] = {7};
    struct Row
    {
        const char* name;
        bool hierarchy;
        bool constant;
        bool skeleton;
    };
    // The row without a constant keeps its skeleton flag true. With false, the bare constant would
    // replace the null pointer and the null case would go untested.
    const Row rows[] = {{"transform hierarchy", true, true, true}, {"no avatar constant", false, false, true}, {"no skeleton", false, true, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        AnimatorSkeletonSource refused = source;
        refused.hasTransformHierarchy = row.hierarchy;
        refused.avatarConstant = row.constant ? avatar : nullptr;
        AvatarConstant bare;
        if (!row.skeleton)
            refused.avatarConstant = &bare;
        test::LogCapture log;
        EXPECT_FALSE(MapBonesToSkeleton(refused, hashes, 1, indices));
        // A hierarchy refuses before counting, even with no bones.
        if (row.hierarchy)
        {
            EXPECT_FALSE(MapBonesToSkeleton(refused, hashes, 0, indices));
        }
        EXPECT_EQ(indices[0], 7);
        EXPECT_EQ(Mismatches(log), 0);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
