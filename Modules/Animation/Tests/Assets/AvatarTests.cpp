/*
 * Checks the avatar asset from its stored bytes to the answers it gives about bones. A text
 * description goes to a reference script, which returns the stored form; the tests read those
 * bytes into an avatar, query it, and often write it back to compare the bytes. Other tests let
 * the avatar builder make the constant and then replace, repair or damage it while linked users
 * count the messages they hear. The bone tests rewrite axes records inside the avatar's constant,
 * so the queries see each edit at once. The file tests send the same bytes through the asset file
 * loader.
 */
#include "Modules/Animation/Assets/Avatar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/LoadedGameObjectFile.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/HumanTrait.h"
#include "Modules/Animation/Human/HumanTraits.h"
#include "Modules/Animation/Tests/Fixtures/AvatarTestUser.h"
#include "Modules/Animation/Tests/Fixtures/HumanoidHierarchy.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs during static initialization, so the user class exists before NewUser asks for an instance.
test::TestClassRegistration s_AvatarTestClasses(&test::RegisterAvatarTestUser);

std::string Reference(const std::string& mode, const std::string& input)
{
    // The mode picks what the script does with the input, for example "object" for stored bytes
    // and "crc" for path hashes.
    return test::RunReference(MORIX_AVATAR_REFERENCE_SCRIPT, mode, input);
}

dynamic_array<uint8_t> ToArray(const std::string& bytes)
{
    dynamic_array<uint8_t> array(kMemTempAlloc);
    // Goes by size, not by terminator, because stored data is full of zero bytes.
    array.assign(reinterpret_cast<const uint8_t*>(bytes.data()), reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
    return array;
}

std::string ToString(const dynamic_array<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string List(int count, const std::string& value)
{
    // List(3, "-1") gives "[-1, -1, -1]", and a count of 0 gives "[]".
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i == 0 ? "" : ", ") + value;
    return "[" + text + "]";
}

std::string IntList(const std::vector<int64_t>& values)
{
    // Values are 64-bit so that unsigned 32-bit ids and -1 can share one list.
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(values[i]);
    return "[" + text + "]";
}

// An avatar of the given node ids whose human has the given node ids and a human-to-avatar map
// of its own (entries and length as given), in the description the Python stream writer takes.
std::string HumanAvatar(const std::vector<int64_t>& avatarIDs, const std::vector<int64_t>& humanIDs, const std::vector<int64_t>& forward)
{
    // Ten numbers: a zero translation, a rotation of 0, 0, 0, 1 and a scale of 1, 1, 1.
    const std::string identity = "[0, 0, 0, 0, 0, 0, 1, 1, 1, 1]";
    const auto skeleton = [&](const std::vector<int64_t>& ids) {
        std::vector<int64_t> parents, axes;
        for (size_t i = 0; i < ids.size(); ++i)
        {
            // Each node hangs below the one before it, so three ids give the parents -1, 0 and 1,
            // a single chain.
            parents.push_back(int64_t(i) - 1);
            // No node has an axes record, which is why the axes list further down is empty.
            axes.push_back(-1);
        }
        return R"({"parents": )" + IntList(parents) + R"(, "axes_ids": )" + IntList(axes) + R"(, "ids": )" + IntList(ids) +
               R"(, "axes": []})";
    };
    // The map from avatar nodes back to human nodes names nothing, so the forward map is the only
    // one a test varies.
    std::vector<int64_t> reverse(avatarIDs.size(), -1);
    // The list of 25 bones is pieced together: the entries 0 and 1, then 23 times -1 with its
    // opening bracket cut off by substr. Bones 0 and 1 therefore point at human nodes 0 and 1, so
    // pass at least two human ids. The first of the floats, 1.5, is the human scale that the file
    // test reads back.
    return R"({"skeleton": )" + skeleton(avatarIDs) + R"(, "pose": )" + List(int(avatarIDs.size()), identity) +
           R"(, "default_pose": )" + List(int(avatarIDs.size()), identity) + R"(, "name_ids": [],
      "human": {"root": )" +
           identity + R"(, "skeleton": )" + skeleton(humanIDs) + R"(, "pose": )" + List(int(humanIDs.size()), identity) +
           R"(, "left": )" + List(15, "-1") + R"(, "right": )" + List(15, "-1") + R"(, "handles": [], "colliders": [],
        "bones": [0, 1, )" +
           List(23, "-1").substr(1) + R"(, "masses": )" + List(25, "0.04") + R"(, "collider_index": )" + List(25, "-1") + R"(,
        "floats": [1.5, 0.5, 0.5, 0.5, 0.5, 0.05, 0.05, 0.1], "bools": [0, 0, 0]},
      "forward": )" +
           IntList(forward) + R"(, "reverse": )" + IntList(reverse) + R"(, "root_node": -1, "root_x": )" + identity +
           R"(, "root_skeleton": {"parents": [], "axes_ids": [], "ids": [], "axes": []}, "root_pose": [], "root_map": []})";
}

std::string AvatarObject(const std::string& name, uint32_t size, const std::string& avatar, const std::string& tos)
{
    // The size is passed on as given and need not match the constant, which lets a test claim a
    // false one. "null" for the avatar stands for a default constant.
    return Reference("object", R"({"name": ")" + name + R"(", "size": )" + std::to_string(size) + R"(, "avatar": )" + avatar +
                                   R"(, "tos": )" + tos + "}");
}

// The blob image of a constant: equal images are equal constants.
std::string Image(const AvatarConstant& constant)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Written for the running player's own layout, so that the image can be compared byte for byte
    // with a constant in memory.
    BlobWrite writer(bytes, kTransferOptionNone, kBlobTargetRunningPlayer);
    // The cast is needed because TransferRoot takes a reference that is not const.
    writer.TransferRoot(const_cast<AvatarConstant&>(constant));
    return ToString(bytes);
}

std::vector<std::pair<uint32_t, std::string>> Entries(const AvatarTOS& tos)
{
    std::vector<std::pair<uint32_t, std::string>> entries;
    // Copies keys and paths out in table order, so comparing two results checks the order as well.
    for (const auto& entry : tos)
        entries.emplace_back(entry.first, std::string(entry.second.c_str(), entry.second.length()));
    return entries;
}

class AvatarTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Deletes from the front, where NewUser puts its objects, so the users go before the
        // avatars they use.
        for (Object* object : m_Objects)
            Object::Delete(object);
    }
    Avatar* NewAvatar(const char* name = "Rig")
    {
        Avatar* avatar = test::ProduceForTest<Avatar>();
        avatar->SetName(name);
        // The fixture owns the avatar from here on. A test that deletes one itself has to take it
        // out of the list first.
        m_Objects.push_back(avatar);
        return avatar;
    }
    test::AvatarTestUser* NewUser(Avatar& avatar)
    {
        test::AvatarTestUser* user = test::ProduceForTest<test::AvatarTestUser>();
        user->Use(avatar);
        // Inserted at the front so that TearDown reaches the user before its avatar.
        m_Objects.insert(m_Objects.begin(), user);
        return user;
    }

    std::vector<Object*> m_Objects;
};

TEST_F(AvatarTest, ANewAvatarIsRegisteredAsClass90AndAnswersNeutralValues)
{
    const TypeRecord* type = FindTypeByName("Avatar");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->classID, 90);
    EXPECT_STREQ(type->module, "Animation");
    EXPECT_EQ(type->base, &NamedObject::s_TypeRecord);
    EXPECT_NE(type->factory, nullptr);
    EXPECT_FALSE(type->isAbstract);

    Avatar* avatar = NewAvatar();
    // The object has to start on a 16-byte boundary, wherever the allocator puts it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(avatar) % 16, 0u);
    EXPECT_FALSE(avatar->IsValid());
    EXPECT_FALSE(avatar->IsHuman());
    EXPECT_FALSE(avatar->HasRootMotion());
    // The neutral scale is 1, so multiplying by it changes nothing, while the heights below are 0.
    EXPECT_EQ(avatar->GetHumanScale(), 1.0f);
    EXPECT_EQ(avatar->GetLeftFootBottomHeight(), 0.0f);
    EXPECT_EQ(avatar->GetRightFootBottomHeight(), 0.0f);
    // No memory is reserved for a constant until one is made, read or set.
    EXPECT_EQ(avatar->GetArena().GetBlockCount(), 0u);
    EXPECT_EQ(avatar->HumanBoneToSkeletonIndex(0), -1);
}

TEST_F(AvatarTest, ANewAvatarWritesADefaultConstantAndKeepsIt)
{
    Avatar* avatar = NewAvatar("Rig");
    // Writing is not free of side effects here: an avatar without a constant gets a default one,
    // keeps it, and is valid from then on.
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*avatar);
    EXPECT_EQ(ToString(written), AvatarObject("Rig", 0, "null", "[]"));
    ASSERT_TRUE(avatar->IsValid());
    EXPECT_FALSE(avatar->IsHuman());
    EXPECT_FALSE(avatar->HasRootMotion());
    const AvatarConstant& constant = *avatar->GetAsset();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&constant) % 16, 0u);
    // -1 stands for no root-motion bone, in line with HasRootMotion being false.
    EXPECT_EQ(constant.m_RootMotionBoneIndex, -1);
    EXPECT_EQ(constant.m_RootMotionBoneX.s.w, 1.0f);
    // The unused fourth lane is checked too: 0 in the translation and 1 in the scale above.
    EXPECT_EQ(constant.m_RootMotionBoneX.t.w, 0.0f);
    EXPECT_EQ(constant.m_RootMotionBoneX.q.w, 1.0f);
}

TEST(AvatarTOS, PathsAreKeyedByTheirCrcOnceAndUnknownKeysReadEmpty)
{
    // The script prints one decimal hash per input line, in the same order.
    std::istringstream crcs(test::RunReference(MORIX_AVATAR_REFERENCE_SCRIPT, "crc", "abc\nRig/Hips\n"));
    uint32_t abc = 0, hips = 0;
    crcs >> abc >> hips;
    AvatarTOS tos(kMemTempAlloc);
    EXPECT_EQ(AddTransformPathToTOS(tos, String("abc")), abc);
    // The second call finds the key, returns the same hash and adds no entry, so the size below
    // stays 1.
    EXPECT_EQ(AddTransformPathToTOS(tos, String("abc")), abc);
    ASSERT_EQ(tos.size(), 1u);
    EXPECT_EQ(AddTransformPathToTOS(tos, String("Rig/Hips")), hips);
    // An entry already under the key stays, whatever path asks for it.
    tos[0].second = String("other");
    // The table is sorted by key, so either path may be at the front. The test looks up which of
    // the two belongs to the entry it changed.
    const uint32_t first = tos[0].first;
    EXPECT_EQ(AddTransformPathToTOS(tos, String(first == abc ? "abc" : "Rig/Hips")), first);
    // The changed text survives, which shows that a path is added only when its key is absent and
    // never overwrites an entry.
    EXPECT_STREQ(GetTransformPathFromTOS(tos, first).c_str(), "other");
    ASSERT_EQ(tos.size(), 2u);
    // Keys ascend strictly.
    EXPECT_LT(tos[0].first, tos[1].first);
    // 12345 is the hash of neither path. The answer is an empty string under the string label, not
    // a failure.
    const String unknown = GetTransformPathFromTOS(tos, 12345);
    EXPECT_TRUE(unknown.empty());
    EXPECT_EQ(unknown.GetLabel(), kMemString);
}

TEST_F(AvatarTest, StoredTablesReadOrderedWithTheFirstOfARepeatedKeyAndWriteBackPadded)
{
    // Keys 7 and 3 out of order, a key past the signed range, a repeated key, a 5-byte path.
    const std::string stored = AvatarObject(
        "Rig", 0, "null", R"([[7, "seven"], [2147483649, "big"], [3, "abcde"], [3, "repeat"], [5, "x"], [4294967295, "top"]])");
    // The avatar starts out as "Rig" as well, so the name proves nothing here and the table is
    // what counts.
    Avatar* avatar = NewAvatar();
    const dynamic_array<uint8_t> bytes = ToArray(stored);
    // The whole input has to be consumed. Skipping the padding of the five-byte path wrongly would
    // end the read short or past the end.
    EXPECT_EQ(test::ReadObjectBytes(bytes, *avatar), bytes.size());
    EXPECT_TRUE(avatar->IsValid());
    // The order is unsigned: 2147483649 follows 7, whereas a signed comparison would see it as
    // negative and put it first. Of the two entries for key 3, "abcde" came first and is kept.
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {3, "abcde"}, {5, "x"}, {7, "seven"}, {2147483649u, "big"}, {4294967295u, "top"}};
    EXPECT_EQ(Entries(avatar->GetTOS()), expected);
    // The written form is the sorted table without the repeat, so it differs from the bytes that
    // were read.
    EXPECT_EQ(ToString(test::WriteObjectBytes(*avatar)),
              AvatarObject("Rig", 0, "null", R"([[3, "abcde"], [5, "x"], [7, "seven"], [2147483649, "big"], [4294967295, "top"]])"));
}

TEST_F(AvatarTest, TheTypeTreeNamesTheStoredFieldsWithoutAVersion)
{
    Avatar* avatar = NewAvatar();
    TypeTree tree;
    // Generated for an avatar without a constant, which must not gain one on the way, as the last
    // check states.
    GenerateTypeTree(*avatar, tree, kTransferOptionNone);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<std::string> shallow;
    // Keeps the root and its direct fields, leaving out the many rows inside the constant.
    for (const test::NodeRow& row : rows)
        if (row.depth <= 1)
            shallow.push_back(row.name + " " + row.type);
    EXPECT_EQ(shallow, (std::vector<std::string>{"Base Avatar", "m_Name string", "m_AvatarSize unsigned int", "m_Avatar AvatarConstant",
                                                 "m_TOS map"}));
    EXPECT_EQ(tree.Root().Node().version, 1);
    std::vector<std::string> table;
    bool inTable = false;
    for (const test::NodeRow& row : rows)
    {
        // Switches on at the row of the table and off again at the next direct field, so that
        // deeper rows of other fields are not collected.
        if (row.depth == 1)
            inTable = row.name == "m_TOS";
        if (inTable && row.depth >= 2 && row.depth <= 5)
            table.push_back(std::to_string(row.depth) + " " + row.name + " " + row.type + ((row.metaFlags & 0x4000) ? " a" : ""));
    }
    EXPECT_EQ(table, (std::vector<std::string>{"2 Array Array a", "3 size int", "3 data pair", "4 first unsigned int", "4 second string",
                                               "5 Array Array a"}));
    EXPECT_EQ(avatar->GetArena().GetBlockCount(), 0u) << "the description is made over a temporary constant";
}

// The humanoid and a generic rig built by the avatar builder survive both stored forms whole.
TEST_F(AvatarTest, BuiltAvatarsRoundTripThroughTheBinaryAndTheTypeTreeForms)
{
    // Each kind covers what the other lacks: the human has the human part of the constant, the
    // generic rig has root motion.
    for (int32_t kind : {int32_t(kAvatarTypeHuman), int32_t(kAvatarTypeGeneric)})
    {
        SCOPED_TRACE(kind);
        test::TransformTree tree;
        test::BuildHumanoid(tree);
        HumanDescription description = test::HumanoidDescription(tree);
        // The generic rig has a root-motion skeleton without a pose, which its stored form holds as
        // an empty one.
        if (kind == kAvatarTypeGeneric)
            description.rootMotionBoneName =
                FindHumanBoneByHumanName(description.humanBones.begin(), description.humanBones.end(), "Hips")->boneName;
        Avatar* built = NewAvatar("Built");
        // The builder returns its error text, so an empty string means success.
        ASSERT_STREQ(AvatarBuilder::BuildAvatar(*built, tree.Root(), description, {kind, true}).c_str(), "");
        ASSERT_TRUE(built->IsValid());
        EXPECT_EQ(built->IsHuman(), kind == kAvatarTypeHuman);
        EXPECT_EQ(built->HasRootMotion(), kind == kAvatarTypeGeneric);
        // The result sits in a single block, which the comparison of raw memory below depends on.
        EXPECT_EQ(built->GetArena().GetBlockCount(), 1u);
        // The stored blob is the one contiguous copy SetAsset made.
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(built->GetAsset()), built->GetAvatarSize()) == Image(*built->GetAsset()));
        // Taken once from the built avatar and used as the source for both copies.
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*built);

        Avatar* binary = NewAvatar("Copy");
        // This read goes by the fixed field order and takes in the final padding too.
        EXPECT_EQ(test::ReadObjectBytes(bytes, *binary), bytes.size());
        TypeTree typeTree;
        GenerateTypeTree(*built, typeTree, kTransferOptionNone);
        Avatar* guided = NewAvatar("Copy");
        // The guided read ends at the last stored byte, before the last path's padding.
        EXPECT_EQ((test::ReadObjectWithStoredTree(typeTree, bytes, *guided) + 3) & ~uint64_t(3), bytes.size());
        // Both copies were named "Copy", so the name "Built" can only have come from the stream.
        for (Avatar* read : {binary, guided})
        {
            ASSERT_TRUE(read->IsValid());
            EXPECT_STREQ(read->GetName(), "Built");
            EXPECT_EQ(read->GetAvatarSize(), built->GetAvatarSize());
            // The streams hold three lanes of a blob's four-float groups: the bytes written back are
            // the stored ones.
            EXPECT_TRUE(ToString(test::WriteObjectBytes(*read)) == ToString(bytes));
            EXPECT_EQ(read->GetAsset()->m_AvatarSkeleton->m_Count, built->GetAsset()->m_AvatarSkeleton->m_Count);
            // The table is compared as keys and paths in order.
            EXPECT_EQ(Entries(read->GetTOS()), Entries(built->GetTOS()));
            EXPECT_EQ(read->IsHuman(), kind == kAvatarTypeHuman);
            // The reservation held the blob's first block at the stored size.
            EXPECT_EQ(read->GetArena().GetFirstBlock()->dataSize, built->GetAvatarSize());
        }
        // Every skeleton node id of a built avatar names its path.
        const Skeleton& skeleton = *built->GetAsset()->m_AvatarSkeleton;
        // Ids are the CRC-32 of the path the table holds. An id missing from the table would read
        // as an empty path, whose hash is 0, and fail here unless the id is 0 itself.
        for (uint32_t node = 0; node < skeleton.m_Count; ++node)
            EXPECT_EQ(ComputeCrc32(GetTransformPathFromTOS(built->GetTOS(), skeleton.m_ID[node]).c_str(),
                                   GetTransformPathFromTOS(built->GetTOS(), skeleton.m_ID[node]).length()),
                      skeleton.m_ID[node]);
    }
}

TEST_F(AvatarTest, CheckConsistencyLeavesASoundHumanAloneAndRebuildsAShortNodeMapByID)
{
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    Avatar* human = NewAvatar();
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(*human, tree.Root(), test::HumanoidDescription(tree), {kAvatarTypeHuman, true}).c_str(), "");
    // A byte copy of the blob as built, since a sound avatar must come through the check unchanged
    // to the last byte.
    const std::string before(reinterpret_cast<const char*>(human->GetAsset()), human->GetAvatarSize());
    test::AvatarTestUser* user = NewUser(*human);
    human->CheckConsistency();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(human->GetAsset()), human->GetAvatarSize()), before);
    // Still one block, so nothing was rebuilt and appended for an avatar that needed no repair.
    EXPECT_EQ(human->GetArena().GetBlockCount(), 1u);

    // Older data: a map of one entry for three human nodes, the last of which no avatar node has.
    const std::vector<int64_t> avatarIDs = {0, 5, 6, 9, 6};
    // Id 6 is at avatar nodes 2 and 4, id 9 at node 3 and id 7 nowhere, so the rebuilt map meets a
    // repeated, a plain and a missing id.
    const std::vector<int64_t> humanIDs = {6, 9, 7};
    Avatar* old = NewAvatar("Old");
    // Linked before the read, so a message sent by the repair would be counted.
    test::AvatarTestUser* oldUser = NewUser(*old);
    const dynamic_array<uint8_t> bytes = ToArray(AvatarObject("Old", 0, HumanAvatar(avatarIDs, humanIDs, {2}), "[]"));
    ASSERT_EQ(test::ReadObjectBytes(bytes, *old), bytes.size());
    ASSERT_TRUE(old->IsHuman());
    // Reading alone keeps the short map, and it is this call that rebuilds it. Code that reads an
    // avatar without the loader has to make the call itself.
    old->CheckConsistency();
    const AvatarConstant& repaired = *old->GetAsset();
    // The map now has one entry for each human node.
    ASSERT_EQ(repaired.m_HumanSkeletonIndexCount, 3u);
    std::string found;
    // Joined by spaces, because the script prints the expected map as one such line.
    for (uint32_t i = 0; i < 3; ++i)
        found += (i == 0 ? "" : " ") + std::to_string(repaired.m_HumanSkeletonIndexArray[i]);
    EXPECT_EQ(found + "\n", Reference("search", "{\"avatar\": " + IntList(avatarIDs) + ", \"human\": " + IntList(humanIDs) + "}"));
    // The missing node is entered as -1, and validation accepts it.
    EXPECT_TRUE(AvatarConstantValidate(&repaired, "repaired"));
    EXPECT_EQ(user->heard + oldUser->heard, 0) << "a repair is not news";
}

// A replacement reserves the length of the blob before it: a longer, a shorter and a longer
// constant again are each copied whole, byte for byte, in one block.
TEST_F(AvatarTest, ReplacementsOfOtherLengthsCopyTheWholeBlob)
{
    // The whole humanoid gives the long blob, and the rig of two nodes further down gives the
    // short one.
    test::TransformTree humanoid;
    test::BuildHumanoid(humanoid);
    test::BuiltAvatar large;
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(large, humanoid.Root(), test::HumanoidDescription(humanoid), {kAvatarTypeHuman, true}).c_str(),
                 "");
    test::TransformTree rig;
    rig.Add("Root", -1, Vector3f(0.0f, 1.0f, 0.0f));
    rig.Add("Child", 0, Vector3f(0.0f, 1.0f, 0.0f));
    test::BuiltAvatar small;
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(small, rig.Root(), HumanDescription(), {kAvatarTypeGeneric, false}).c_str(), "");

    Avatar* avatar = NewAvatar();
    // The fourth round goes back to the short blob, so growing and shrinking both also happen
    // after an earlier replacement.
    for (const test::BuiltAvatar* source : {&large, &small, &large, &small})
    {
        avatar->SetAsset(*source->Constant(), source->names);
        const std::string image = Image(*source->Constant());
        // An assertion, because the next line reads that many bytes of the constant's memory.
        ASSERT_EQ(avatar->GetAvatarSize(), image.size());
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(avatar->GetAsset()), avatar->GetAvatarSize()) == image);
        // The block of the previous constant has been released and not kept beside the new one.
        EXPECT_EQ(avatar->GetArena().GetBlockCount(), 1u);
    }
}

// The avatar keeps its own copy of every path: a table whose paths only refer to outside
// characters (short ones and long ones) leaves the avatar's table whole once those change.
TEST_F(AvatarTest, PathsOfTheTableAreCopiedEvenWhenTheSourceOnlyRefersToThem)
{
    test::TransformTree rig;
    rig.Add("Root", -1, Vector3f(0.0f, 1.0f, 0.0f));
    test::BuiltAvatar source;
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(source, rig.Root(), HumanDescription(), {kAvatarTypeGeneric, false}).c_str(), "");

    // One buffer holds two texts with a zero between them: "Hips" at 0 to 3, the zero at 4, and
    // the long path from 5 on.
    char characters[] = "Hips\0Hips/Spine/Chest/Neck/Head/Jaw";
    AvatarTOS borrowed(kMemTempAlloc);
    // Filled in by hand, in ascending key order as a table requires, because AddTransformPathToTOS
    // would choose its own keys.
    borrowed.emplace_back().first = 7;
    borrowed.back().second = String::Borrow(characters, 4);
    borrowed.emplace_back().first = 9;
    borrowed.back().second = String::Borrow(characters + 5, std::strlen(characters + 5));
    // The test shows something only if both strings really refer to the buffer when they are
    // handed over.
    ASSERT_TRUE(borrowed[0].second.IsBorrowed() && borrowed[1].second.IsBorrowed());

    Avatar* avatar = NewAvatar();
    avatar->SetAsset(*source.Constant(), borrowed);
    // Overwrites everything but the final terminator, including the zero between the paths. A
    // string that still pointed here would read as a run of x.
    std::memset(characters, 'x', sizeof(characters) - 1);
    const std::vector<std::pair<uint32_t, std::string>> expected = {{7, "Hips"}, {9, "Hips/Spine/Chest/Neck/Head/Jaw"}};
    EXPECT_EQ(Entries(avatar->GetTOS()), expected);
    // Checks ownership directly as well, besides the unchanged text above.
    for (const auto& entry : avatar->GetTOS())
        EXPECT_FALSE(entry.second.IsBorrowed()) << entry.second.c_str();
}

TEST_F(AvatarTest, UsersHearOfReplacementLoadingAndDestructionAndMayLeaveMeanwhile)
{
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    test::BuiltAvatar source;
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(source, tree.Root(), test::HumanoidDescription(tree), {kAvatarTypeHuman, true}).c_str(), "");

    Avatar* avatar = NewAvatar();
    test::AvatarTestUser* staying = NewUser(*avatar);
    test::AvatarTestUser* leaving = NewUser(*avatar);
    // This user unlinks itself from inside the notification, so the avatar's walk over its users
    // has to survive a removal halfway.
    leaving->leaveWhenHeard = true;
    avatar->SetAsset(*source.Constant(), source.names);
    EXPECT_EQ(staying->heard, 1);
    EXPECT_EQ(leaving->heard, 1);
    // Only the staying user is left, and both heard the message first.
    EXPECT_EQ(avatar->GetObjectUsers().GetEntryCount(), 1u);
    EXPECT_EQ(Image(*avatar->GetAsset()), Image(*source.Constant()));
    EXPECT_EQ(Entries(avatar->GetTOS()), Entries(source.names));

    // A replacement from the avatar's own table keeps it.
    avatar->SetAsset(*source.Constant(), avatar->GetTOS());
    // Here the source table is the very one being replaced. Clearing it before copying would lose
    // the paths.
    EXPECT_EQ(Entries(avatar->GetTOS()), Entries(source.names));
    EXPECT_EQ(avatar->GetArena().GetBlockCount(), 1u) << "earlier blobs are released at once";
    avatar->AwakeFromLoad(kAwakeModeLoadedFromFile);
    // Two replacements and one load. The user that left is still at 1 below.
    EXPECT_EQ(staying->heard, 3);
    EXPECT_EQ(leaving->heard, 1);

    // In place and unannounced: the tuning values.
    avatar->SetHumanParameter(6, 0.25f);
    // Parameters run from 0 to 6. 7 is one past the end and -1 one before the start, and both are
    // ignored instead of writing into neighbouring fields.
    avatar->SetHumanParameter(7, 9.0f);
    avatar->SetHumanParameter(-1, 9.0f);
    const Human& human = *avatar->GetAsset()->m_Human;
    const Human& original = *source.Constant()->m_Human;
    EXPECT_EQ(human.m_FeetSpacing, 0.25f);
    // Compares the six floats that begin at the arm twist in one go, relying on them lying one
    // after another in the struct. They must be as built, since only parameter 6 was set.
    EXPECT_EQ(std::memcmp(&human.m_ArmTwist, &original.m_ArmTwist, 6 * sizeof(float)), 0);
    // The scale must not have taken the 9.0 of an out-of-range call.
    EXPECT_EQ(human.m_Scale, original.m_Scale);
    EXPECT_EQ(staying->heard, 3);

    // Taken out of the list before it is deleted, or TearDown would delete it again.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), avatar));
    Object::Delete(avatar);
    EXPECT_EQ(staying->heard, 4);
    // Destruction unlinks the user after telling it, so nothing is left pointing at the deleted
    // avatar.
    EXPECT_EQ(staying->users.GetEntryCount(), 0u);
}

// Stored data is outside input: each damage below is refused with one error naming the avatar
// and leaves it not valid; a huge stored size reserves no more than 16 times the bytes the stream
// still holds.
TEST_F(AvatarTest, DamagedStoredAvatarsAreRefusedAndTheReservationIsBoundedByTheStream)
{
    // Human ids 5 and 6 are avatar nodes 1 and 2, so the map {1, 2} is right and each damaged form
    // below differs in one respect only.
    const std::string sound = HumanAvatar({0, 5, 6}, {5, 6}, {1, 2});
    const std::string good = AvatarObject("Broken", 0, sound, R"([[1, "a"]])");
    struct Row
    {
        const char* name;
        std::string bytes;
        const char* error;
    };
    std::string negativeCount = good;
    // The table's count sits before its one entry (4 key, 4 length, 4 "a" padded).
    std::memcpy(&negativeCount[negativeCount.size() - 16], "\xFF\xFF\xFF\xFF", 4);
    // The length starts eight bytes before the end: four for itself and four for the padded path.
    std::string negativeLength = good;
    std::memcpy(&negativeLength[negativeLength.size() - 8], "\xF0\xFF\xFF\xFF", 4);
    // The last row is complete as a stream but wrong in content: its map names node 7, where the
    // avatar has nodes 0 to 2.
    const Row rows[] = {
        {"cut inside the constant", good.substr(0, good.size() / 2), "cut short"},
        {"a negative entry count", negativeCount, "cut short"},
        {"a negative path length", negativeLength, "cut short"},
        {"a node map naming a missing node", AvatarObject("Broken", 0, HumanAvatar({0, 5, 6}, {5, 6}, {1, 7}), "[]"), "node map"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Avatar* avatar = NewAvatar();
        test::LogCapture log;
        // What the read returns is not looked at. Refusal shows in IsValid and in the log.
        test::ReadObjectBytes(ToArray(row.bytes), *avatar);
        EXPECT_FALSE(avatar->IsValid());
        int errors = 0;
        // Counts only the records that name this avatar, so unrelated messages do not disturb the
        // result. The name can be given even for a cut constant because it is stored first.
        for (const test::CapturedRecord& record : log.Records())
            if (record.message.find("Avatar 'Broken'") != std::string::npos)
            {
                ++errors;
                EXPECT_NE(record.message.find(row.error), std::string::npos) << record.message;
            }
        // Exactly one: a refusal reported at several levels would fail here too.
        EXPECT_EQ(errors, 1) << ::testing::PrintToString(log.Messages());
        // Written again, it stores a default constant and is valid from then on.
        test::WriteObjectBytes(*avatar);
        EXPECT_TRUE(avatar->IsValid());
    }

    // The constant itself is sound. Only the size stored with it is far larger than the data.
    const dynamic_array<uint8_t> greedy = ToArray(AvatarObject("Greedy", 0x7FFFFFF0u, sound, "[]"));
    Avatar* avatar = NewAvatar();
    // A false size is no reason to refuse the avatar, so the read runs to the end.
    EXPECT_EQ(test::ReadObjectBytes(greedy, *avatar), greedy.size());
    ASSERT_TRUE(avatar->IsValid());
    // The first block shows what was reserved, which follows the bytes at hand and not the claim.
    EXPECT_LE(avatar->GetArena().GetFirstBlock()->dataSize, 16 * greedy.size());
    // The claimed size is kept as stored, so this number does not tell how much memory the
    // constant takes.
    EXPECT_EQ(avatar->GetAvatarSize(), 0x7FFFFFF0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A humanoid built by the avatar builder, whose axes records the tests rewrite in place.
class AvatarBoneQueryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Built anew for each test, because the tests change the constant and must not see each
        // other's edits.
        test::BuildHumanoid(m_Tree);
        ASSERT_STREQ(AvatarBuilder::BuildAvatar(m_Avatar, m_Tree.Root(), test::HumanoidDescription(m_Tree), {kAvatarTypeHuman, true}).c_str(),
                     "");
        ASSERT_TRUE(m_Avatar.avatar.IsHuman());
    }
    // The constant is handed out as const. Casting that away lets a test edit the memory that the
    // avatar's queries read, with no replacement in between.
    Human& HumanOf() { return *const_cast<AvatarConstant*>(m_Avatar.Constant())->m_Human; }
    // Goes from the bone to its skeleton node, from there to the node's axes id, and then to the
    // record. Only for bones that have a node with axes, since the two checks record a failure but
    // do not stop the lookup.
    SkeletonAxes& AxesOf(int32_t bone)
    {
        Skeleton& skeleton = *HumanOf().m_Skeleton;
        const int32_t node = m_Avatar.avatar.HumanBoneToSkeletonIndex(bone);
        EXPECT_GE(node, 0);
        EXPECT_GE(skeleton.m_Node[node].m_AxesId, 0);
        return skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
    }

    test::TransformTree m_Tree;
    test::BuiltAvatar m_Avatar;
};

void ExpectQuat(const float4& actual, const float* expected, float tolerance)
{
    // Compares lane by lane, so a quaternion and its negative, the same rotation, do not count as
    // equal. The expected sign matters.
    EXPECT_NEAR(actual.x, expected[0], tolerance);
    EXPECT_NEAR(actual.y, expected[1], tolerance);
    EXPECT_NEAR(actual.z, expected[2], tolerance);
    EXPECT_NEAR(actual.w, expected[3], tolerance);
}

// Each line of the model: the axes record, u and the roll, the parent and child rotations and
// the rebuilt child rotation.
int ExpectModelCases(const std::string& cases, const Avatar& avatar, SkeletonAxes& axes, float rebuiltTolerance)
{
    std::istringstream lines(cases);
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
    {
        SCOPED_TRACE(line);
        std::istringstream in(line);
        // 37 numbers per line: 0 to 17 are the axes record (type, two quaternions, sign, minimum,
        // maximum), 18 to 20 are u, 21 to 24 the roll, 25 to 32 the parent and child rotations,
        // and 33 to 36 the rebuilt one.
        float v[37];
        for (float& value : v)
            in >> value;
        // Overwrites the record in place before each query. The queries below ask for the left
        // upper arm, so the caller has to pass that bone's record.
        axes.m_Type = uint32_t(v[0]);
        axes.m_PreQ = float4(v[1], v[2], v[3], v[4]);
        axes.m_PostQ = float4(v[5], v[6], v[7], v[8]);
        axes.m_Sgn = float3(v[9], v[10], v[11], 1.0f);
        axes.m_Limit.m_Min = float3(v[12], v[13], v[14], 0.0f);
        axes.m_Limit.m_Max = float3(v[15], v[16], v[17], 0.0f);
        ExpectQuat(avatar.GetZYRoll(kLeftUpperArm, float3(v[18], v[19], v[20])), &v[21], 1e-5f);
        ExpectQuat(avatar.GetZYPostQ(kLeftUpperArm, float4(v[25], v[26], v[27], v[28]), float4(v[29], v[30], v[31], v[32])), &v[33],
                   rebuiltTolerance);
        ++count;
    }
    // Returned so that the caller can tell a full run from one in which the script printed nothing
    // and no comparison was made.
    return count;
}

TEST_F(AvatarBoneQueryTest, RollAndRebuiltRotationMatchTheModelForEveryAxesType)
{
    // Fetched once. The reference stays good because the constant is edited in place and not
    // replaced.
    SkeletonAxes& axes = AxesOf(kLeftUpperArm);
    // Away from the pole both results are held to 1e-5. The pole cases below get 2e-3 for the
    // rebuilt rotation only: an error of 6e-8 becomes about sqrt(1.2e-7), or 3.5e-4, in the angle.
    EXPECT_EQ(ExpectModelCases(Reference("zy", "11 16"), m_Avatar.avatar, axes, 1e-5f), 16);
    // At the Euler pole the angle's arc sine turns a single-precision error of e in its argument
    // into one of about sqrt(2e) in the angle.
    EXPECT_EQ(ExpectModelCases(Reference("zypole", "5 4"), m_Avatar.avatar, axes, 2e-3f), 4);
    const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // A zero u gives no roll at all, exactly, whatever axes the last model line left in the
    // record.
    ExpectQuat(m_Avatar.avatar.GetZYRoll(kLeftUpperArm, float3(0.0f, 0.0f, 0.0f)), identity, 0.0f);
}

TEST_F(AvatarBoneQueryTest, AxesDataIsReadNormalisedAndNeutralWhereTheBoneHasNone)
{
    Avatar& avatar = m_Avatar.avatar;
    SkeletonAxes& axes = AxesOf(kLeftLowerArm);
    // Of length 5, so it has to come back as 0, 0, 0.6, 0.8.
    axes.m_PreQ = float4(0.0f, 0.0f, 3.0f, 4.0f);
    // Too short to normalise: its squared length is about 2e-32, and the query answers identity.
    axes.m_PostQ = float4(1e-16f, 0.0f, 0.0f, 1e-16f);
    axes.m_Sgn = float3(-1.0f, 1.0f, -1.0f, 1.0f);
    axes.m_Length = 0.25f;
    const float pre[4] = {0.0f, 0.0f, 0.6f, 0.8f};
    const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    ExpectQuat(avatar.GetPreRotation(kLeftLowerArm), pre, 1e-7f);
    ExpectQuat(avatar.GetPostRotation(kLeftLowerArm), identity, 0.0f);
    EXPECT_EQ(avatar.GetLimitSign(kLeftLowerArm).x, -1.0f);
    EXPECT_EQ(avatar.GetLimitSign(kLeftLowerArm).z, -1.0f);
    EXPECT_EQ(avatar.GetAxisLength(kLeftLowerArm), 0.25f);

    // A bone the human does not map, and ids out of range.
    Human& human = HumanOf();
    // Cut off by hand, so that a valid bone id takes the path of an unmapped bone.
    human.m_HumanBoneIndex[kJaw] = -1;
    // Bone ids run from 0 to 54, 25 for the body and 15 for each hand, so 55 is the first one past
    // the end.
    for (int32_t bone : {int32_t(kJaw), -1, 55})
    {
        EXPECT_EQ(avatar.GetAxisLength(bone), 0.0f);
        ExpectQuat(avatar.GetPreRotation(bone), identity, 0.0f);
        EXPECT_EQ(avatar.GetLimitSign(bone).y, 1.0f);
        ExpectQuat(avatar.GetZYRoll(bone, float3(0.5f, 0.5f, 0.5f)), identity, 0.0f);
        // The answer is identity even though parent and child are given. The child's rotation is
        // not passed through.
        ExpectQuat(avatar.GetZYPostQ(bone, float4(0.0f, 0.6f, 0.0f, 0.8f), float4(0.6f, 0.0f, 0.0f, 0.8f)), identity, 0.0f);
        EXPECT_FALSE(avatar.HasCollider(bone));
    }
    // The feet's heights are their axes' lengths.
    AxesOf(kLeftFoot).m_Length = 0.07f;
    // The two feet get different lengths, so that a mix-up of left and right would show.
    AxesOf(kRightFoot).m_Length = 0.08f;
    EXPECT_EQ(avatar.GetLeftFootBottomHeight(), 0.07f);
    EXPECT_EQ(avatar.GetRightFootBottomHeight(), 0.08f);
    EXPECT_EQ(avatar.GetHumanScale(), human.m_Scale);
    // 0 is a real collider index, and -1 stands for none. A test for non-zero would miss this one.
    human.m_ColliderIndex[kHead] = 0;
    EXPECT_TRUE(avatar.HasCollider(kHead));
    EXPECT_FALSE(avatar.HasCollider(kNeck));

    // Without a left hand the left fingers map nowhere, and never to the right hand's nodes.
    ASSERT_FALSE(human.m_RightHand.IsNull());
    // Read before the left hand is taken away, so that it is known what the right hand's answer
    // was.
    const int32_t rightThumb = human.m_RightHand->m_HandBoneIndex[0];
    human.m_LeftHand.Set(nullptr);
    // Body bones end at 24, so 25 is the first left finger bone and 40, being 25 + 15, the first
    // right one.
    EXPECT_EQ(avatar.HumanBoneToSkeletonIndex(25), -1);
    EXPECT_EQ(avatar.HumanBoneToSkeletonIndex(40), rightThumb);
}

TEST_F(AvatarBoneQueryTest, SetMuscleMinMaxChangesTheOneAxisOfItsMuscleInRadians)
{
    Avatar& avatar = m_Avatar.avatar;
    // Linked to the avatar so that the last check can show that changing a limit sends no message.
    test::AvatarTestUser* user = test::ProduceForTest<test::AvatarTestUser>();
    user->Use(avatar);
    struct Row
    {
        int32_t muscle;
        int32_t bone;
    };
    // A body muscle on the x axis, one on z, and a finger muscle.
    const Row rows[] = {{HumanTrait::MuscleFromBone(kLeftUpperArm, 0), kLeftUpperArm}, {HumanTrait::MuscleFromBone(kNeck, 2), kNeck},
                        {60, 28}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.muscle);
        // Guards the table itself: if the muscle numbering changed, the row would test the wrong
        // bone.
        ASSERT_EQ(HumanTrait::BoneFromMuscle(row.muscle), row.bone);
        // A copy, while the limits after the call are held by reference to the live record.
        const SkeletonLimit before = AxesOf(row.bone).m_Limit;
        // Degrees go in and radians are stored: 40 * pi / 180 is 0.6981317.
        avatar.SetMuscleMinMax(row.muscle, -40.0f, 40.0f);
        const SkeletonLimit& after = AxesOf(row.bone).m_Limit;
        int changed = 0;
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            const float lo = axis == 0 ? after.m_Min.x : axis == 1 ? after.m_Min.y : after.m_Min.z;
            const float hi = axis == 0 ? after.m_Max.x : axis == 1 ? after.m_Max.y : after.m_Max.z;
            const float oldLo = axis == 0 ? before.m_Min.x : axis == 1 ? before.m_Min.y : before.m_Min.z;
            // Finds the axis by asking which muscle drives it, so the row need not say it. The
            // other axes must keep their old minimum.
            if (HumanTrait::MuscleFromBone(row.bone, axis) == row.muscle)
            {
                ++changed;
                EXPECT_NEAR(lo, -0.6981317f, 1e-7f);
                EXPECT_NEAR(hi, 0.6981317f, 1e-7f);
            }
            else
                EXPECT_EQ(lo, oldLo);
        }
        // Had no axis matched the muscle, the new limits would not have been checked at all, and
        // this count catches that.
        EXPECT_EQ(changed, 1);
    }
    EXPECT_EQ(user->heard, 0);
    // Unlinked and gone before the fixture's avatar is destroyed.
    Object::Delete(user);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
namespace morix
{
namespace MORIX_TEST_LOCAL
{
class AvatarFileTest : public test::LoadedGameObjectTest
{
protected:
    std::string WriteAvatar(const std::string& object, bool typeTrees, const std::string& name)
    {
        // Serves only to describe the layout of the class. Once the tree has been generated, the
        // model is no longer needed.
        Avatar* model = test::ProduceForTest<Avatar>();
        TypeTree tree;
        GenerateTypeTree(*model, tree, kTransferOptionNone);
        Object::Delete(model);
        AssetFileWriter writer;
        writer.SetHasTypeTrees(typeTrees);
        AssetFileTypeDesc type;
        type.classID = 90;
        // The tree is handed over by pointer, so it has to live until the file is written.
        type.tree = &tree;
        // The object gets id 1, which is the id the tests pass to Load.
        EXPECT_EQ(writer.AddObjectData(writer.AddType(type), reinterpret_cast<const uint8_t*>(object.data()), object.size(), 1), 1);
        // The ending keeps the two forms of one name apart: "avatar.assets" with type trees and
        // "avatar_binary.assets" without.
        return WriteFile(writer, name + (typeTrees ? ".assets" : "_binary.assets"));
    }
};

// The loader reads, repairs and wakes: an older human's node map is whole once loaded.
TEST_F(AvatarFileTest, AvatarsLoadFromAssetFilesWithTheirTablesAndRepairedMaps)
{
    // With trees the reader goes by the stored description, without them by the current field
    // order. Both must end in the same avatar.
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without");
        // The map has one entry for three human nodes. Ids 6, 9 and 7 are at avatar nodes 2, 3 and
        // nowhere, so the repaired map is 2, 3, -1. The table lists key 6 before key 5, so it also
        // needs sorting.
        const std::string object =
            AvatarObject("Old", 0, HumanAvatar({0, 5, 6, 9}, {6, 9, 7}, {2}), R"([[6, "Rig/Hips/Spine"], [5, "Rig/Hips"]])");
        const std::vector<InstanceID> loaded = Load(WriteAvatar(object, typeTrees, "avatar"), 1, test::LoadKind::kPrefab);
        Avatar* avatar = Find<Avatar>(loaded[0]);
        ASSERT_NE(avatar, nullptr);
        EXPECT_STREQ(avatar->GetName(), "Old");
        ASSERT_TRUE(avatar->IsHuman());
        EXPECT_EQ(avatar->GetHumanScale(), 1.5f);
        // Nothing here calls CheckConsistency, so the full map shows that loading includes the
        // repair.
        ASSERT_EQ(avatar->GetAsset()->m_HumanSkeletonIndexCount, 3u);
        EXPECT_EQ(avatar->GetAsset()->m_HumanSkeletonIndexArray[0], 2);
        EXPECT_EQ(avatar->GetAsset()->m_HumanSkeletonIndexArray[2], -1);
        EXPECT_STREQ(GetTransformPathFromTOS(avatar->GetTOS(), 5).c_str(), "Rig/Hips");
    }
}

TEST_F(AvatarFileTest, ACutShortAvatarIsRefusedWithAnErrorNamingItsFile)
{
    // Sound until it is cut in half below, so the cut is the only thing wrong with it.
    const std::string object = AvatarObject("Cut", 0, HumanAvatar({0, 5, 6}, {5, 6}, {1, 2}), "[]");
    test::LogCapture log;
    // Written without type trees, which is why the file named in the message is
    // "cut_binary.assets".
    const std::string path = WriteAvatar(object.substr(0, object.size() / 2), false, "cut");
    const std::vector<InstanceID> loaded = Load(path, 1, test::LoadKind::kPrefab);
    Avatar* avatar = Find<Avatar>(loaded[0]);
    // The object is still there after a refused read. It has its name but no usable constant, so
    // code that loads avatars has to ask IsValid and not only check for null.
    ASSERT_NE(avatar, nullptr);
    EXPECT_FALSE(avatar->IsValid());
    // Matched in two pieces, because the directory of the file stands between them and depends on
    // where the test runs.
    EXPECT_TRUE(log.Contains("Avatar 'Cut': the stored avatar in '")) << ::testing::PrintToString(log.Messages());
    EXPECT_TRUE(log.Contains("cut_binary.assets' is cut short")) << ::testing::PrintToString(log.Messages());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

