/*
 * Checks the native avatar mask: its thirteen body-part switches, its list of transform paths with
 * weights, the messages it sends to its users, and its stored form. The fixture links one
 * recording user to a fresh mask. Tests call Forget on that user just before the edit they
 * measure, so that the counts hold nothing from the preparation. Pose words and stored bytes come
 * from a reference script run as a separate program, so the expected values do not depend on the
 * code under test. The path tests add a small scene tree, and the last test reads data laid out
 * under older field names.
 */
#include "Modules/Animation/Assets/AvatarMask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Human/SkeletonOperations.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"
#include "Modules/Animation/Tests/Fixtures/RecordingAssetUser.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Constructed during static initialization, so the recording user's class is known before a
// fixture asks for an instance.
test::TestClassRegistration s_MaskTestClasses(&test::RegisterRecordingAssetUser);

// The pose-mask words of each set of active parts, from the Python table.
std::vector<std::vector<uint32_t>> ReferencePoseWords(const std::vector<std::vector<int>>& masks)
{
    // One line of part numbers per mask; {1, 7, 12} becomes "1 7 12 ". An empty mask still writes
    // its line break, which keeps the output rows in step with the masks.
    std::string input;
    for (const std::vector<int>& parts : masks)
    {
        for (int part : parts)
            input += std::to_string(part) + " ";
        input += "\n";
    }
    std::istringstream output(test::RunReference(MORIX_AVATAR_MASK_REFERENCE_SCRIPT, "pose", input));
    std::vector<std::vector<uint32_t>> words;
    // Takes three words at a time and stops at the first incomplete triple, so short or failed
    // output shows up in the size check below.
    for (uint32_t a, b, c; output >> a >> b >> c;)
        words.push_back({a, b, c});
    EXPECT_EQ(words.size(), masks.size());
    return words;
}

dynamic_array<uint8_t> ReferenceStored(const std::string& description)
{
    // The script prints the bytes as hex text, which carries zero bytes through the pipe unharmed.
    const std::vector<uint8_t> bytes = test::BytesFromHex(test::RunReference(MORIX_AVATAR_MASK_REFERENCE_SCRIPT, "stored", description));
    return dynamic_array<uint8_t>(bytes.data(), bytes.data() + bytes.size(), kMemTempAlloc);
}

std::vector<std::string> Paths(const AvatarMask& mask)
{
    std::vector<std::string> paths;
    // Copies by stored length rather than up to a terminator, so an element's full path is
    // compared.
    for (const TransformMaskElement& element : mask.GetElements())
        paths.emplace_back(element.m_Path.c_str(), element.m_Path.size());
    return paths;
}

class AvatarMaskTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mask = test::ProduceForTest<AvatarMask>();
        user = test::ProduceForTest<test::RecordingAssetUser>();
        // Without this link the mask would have nobody to tell, and each message count would stay
        // 0.
        mask->AddUser(user->users);
    }
    void TearDown() override
    {
        // The mask goes first, while the user it is linked to still exists. It is null when a test
        // has already deleted it.
        if (mask != nullptr)
            Object::Delete(mask);
        Object::Delete(user);
    }

    AvatarMask* mask = nullptr;
    test::RecordingAssetUser* user = nullptr;
};

TEST_F(AvatarMaskTest, ANewMaskHasEveryPartOnAndNoTransformsAndResetTellsNobody)
{
    // Valid parts are 0 to 12.
    for (int part = 0; part < 13; ++part)
        EXPECT_TRUE(mask->GetHumanoidBodyPartActive(part)) << part;
    EXPECT_TRUE(mask->HasFeetIK());
    EXPECT_EQ(mask->GetTransformCount(), 0);
    mask->SetHumanoidBodyPartActive(3, false);
    mask->SetTransformCount(2);
    // Both edits above sent a message. Clearing them leaves Total with what Reset alone sends,
    // which is nothing.
    user->Forget();
    mask->Reset();
    EXPECT_EQ(mask->GetBodyParts().size(), 13u);
    EXPECT_TRUE(mask->GetHumanoidBodyPartActive(3));
    EXPECT_EQ(mask->GetTransformCount(), 0);
    EXPECT_EQ(user->Total(), 0);
    // Loading is announced even though Reset is silent, so code that resets a live mask has to
    // tell the users by other means.
    mask->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(user->modifiedMotion, 1);
    // The pre-destroy hook unlinks every user.
    Object::Delete(mask);
    // Keeps TearDown from deleting the same object a second time.
    mask = nullptr;
    EXPECT_EQ(user->users.GetEntryCount(), 0u);
}

TEST_F(AvatarMaskTest, FeetIKNeedsBothFootGoals)
{
    struct Case
    {
        int off;
        bool feet;
    };
    // Parts 9 and 10 are the foot goals, and either one being off is enough to lose feet IK. Parts
    // 11, 12 and 0 have no say in it.
    for (const Case& c : {Case{9, false}, Case{10, false}, Case{11, true}, Case{12, true}, Case{0, true}})
    {
        // Turns the part of the previous case on again, so that just one part is off at a time.
        mask->Reset();
        mask->SetHumanoidBodyPartActive(c.off, false);
        EXPECT_EQ(mask->HasFeetIK(), c.feet) << c.off;
    }
}

TEST_F(AvatarMaskTest, IndicesOutsideTheirRangesLogTheirErrorAndAnswerNeutrally)
{
    // With two elements the valid transform indices are 0 and 1, so 2 and -1 test both edges.
    mask->SetTransformCount(2);
    mask->SetTransformPath(1, String("Keep"));
    user->Forget();
    test::LogCapture log;
    // 13 is the first number past the last part.
    EXPECT_FALSE(mask->GetHumanoidBodyPartActive(13));
    EXPECT_FALSE(mask->GetHumanoidBodyPartActive(-1));
    mask->SetHumanoidBodyPartActive(13, false);
    // Bad reads give an empty path, and a weight of 0 further down, instead of touching the list.
    EXPECT_EQ(mask->GetTransformPath(2).size(), 0u);
    EXPECT_EQ(mask->GetTransformPath(-1).size(), 0u);
    EXPECT_EQ(mask->GetTransformWeight(2), 0.0f);
    mask->SetTransformPath(2, String("X"));
    mask->SetTransformWeight(-1, 1.0f);
    // One message per bad call, in call order: three for parts (two reads, one write), then five
    // for transforms (three reads, two writes).
    const std::vector<std::string> expected = {"Invalid BodyPart Index",  "Invalid BodyPart Index",  "Invalid BodyPart Index",
                                               "Invalid Transform Index", "Invalid Transform Index", "Invalid Transform Index",
                                               "Invalid Transform Index", "Invalid Transform Index"};
    EXPECT_EQ(log.Messages(), expected);
    for (const test::CapturedRecord& record : log.Records())
        EXPECT_EQ(record.instanceID, 0) << "no context object";
    // A refused write neither changes the mask nor tells the users.
    EXPECT_EQ(user->Total(), 0);
    EXPECT_EQ(std::string(mask->GetTransformPath(1).c_str()), "Keep");
}

// Each edit and whether it tells the users, applied in order to one mask.
TEST_F(AvatarMaskTest, EditsTellTheUsersOnlyWhenSomethingChanges)
{
    // NaN compares unequal even to itself, so a setter that tells its users when old and new
    // differ does so each time NaN is set.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step
    {
        const char* what;
        std::function<void()> edit;
        int messages;
    };
    // The order matters, as each step starts from what the one before left. Paths can be set only
    // once "count 3" has made element 0, and "count 0 again" is silent because -5 has already
    // brought the count from 3 to 0.
    const Step steps[] = {
        {"part on again", [&] { mask->SetHumanoidBodyPartActive(2, true); }, 0},
        {"part off", [&] { mask->SetHumanoidBodyPartActive(2, false); }, 1},
        {"part off again", [&] { mask->SetHumanoidBodyPartActive(2, false); }, 0},
        {"count 3", [&] { mask->SetTransformCount(3); }, 1},
        {"count 3 again", [&] { mask->SetTransformCount(3); }, 0},
        {"same empty path", [&] { mask->SetTransformPath(0, String("")); }, 0},
        {"path", [&] { mask->SetTransformPath(0, String("A/B")); }, 1},
        {"same path", [&] { mask->SetTransformPath(0, String("A/B")); }, 0},
        {"longer path", [&] { mask->SetTransformPath(0, String("A/B/C")); }, 1},
        {"same weight 0", [&] { mask->SetTransformWeight(1, 0.0f); }, 0},
        {"weight 0.3", [&] { mask->SetTransformWeight(1, 0.3f); }, 1},
        {"NaN", [&] { mask->SetTransformWeight(1, nan); }, 1},
        {"NaN again", [&] { mask->SetTransformWeight(1, nan); }, 1},
        {"count -5", [&] { mask->SetTransformCount(-5); }, 1},
        {"count 0 again", [&] { mask->SetTransformCount(0); }, 0},
    };
    for (const Step& step : steps)
    {
        // Messages are counted per step, not summed over the run.
        user->Forget();
        step.edit();
        EXPECT_EQ(user->modifiedMotion, step.messages) << step.what;
    }
    // The end state shows that the negative count was stored as 0 and that the part switched off
    // early stayed off.
    EXPECT_EQ(mask->GetTransformCount(), 0);
    EXPECT_FALSE(mask->GetHumanoidBodyPartActive(2));
}

TEST_F(AvatarMaskTest, GrownElementsHaveEmptyPathsAndWeightZero)
{
    // Growing from 1 back to 3 must leave element 0 alone and make the two new elements empty,
    // with nothing left over from the element dropped before.
    mask->SetTransformCount(2);
    mask->SetTransformPath(0, String("A"));
    mask->SetTransformWeight(0, 0.3f);
    mask->SetTransformCount(1);
    mask->SetTransformCount(3);
    EXPECT_EQ(Paths(*mask), (std::vector<std::string>{"A", "", ""}));
    EXPECT_FLOAT_EQ(mask->GetTransformWeight(0), 0.3f);
    EXPECT_EQ(mask->GetTransformWeight(2), 0.0f);
    // The path of a grown element has to carry the string label itself, since later edits allocate
    // its characters under it.
    EXPECT_EQ(mask->GetElements()[2].m_Path.GetLabel(), kMemString);
}

TEST_F(AvatarMaskTest, PoseMasksSetTheBitsOfTheActiveParts)
{
    // All parts, the first alone, none, and a mix. The loop below adds each part on its own, which
    // gives 17 masks.
    std::vector<std::vector<int>> masks = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0}, {}, {1, 7, 12}};
    for (int part = 0; part < 13; ++part)
        masks.push_back({part});
    const std::vector<std::vector<uint32_t>> expected = ReferencePoseWords(masks);
    ASSERT_EQ(expected.size(), masks.size());
    // The table's two corner cases, as written out.
    EXPECT_EQ(expected[0], (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu, 0x0007FFFFu}));
    // Part 0 alone lights only bit 0, while all parts together fill 32 + 32 + 19 = 83 bits, as the
    // row above shows.
    EXPECT_EQ(expected[1], (std::vector<uint32_t>{1u, 0u, 0u}));
    for (size_t i = 0; i < masks.size(); ++i)
    {
        // Sets all thirteen parts, on or off, so that nothing carries over from the previous mask.
        for (int part = 0; part < 13; ++part)
            mask->SetHumanoidBodyPartActive(part, std::find(masks[i].begin(), masks[i].end(), part) != masks[i].end());
        const HumanPoseMask words = mask->GetHumanPoseMask();
        EXPECT_EQ((std::vector<uint32_t>{words.word0, words.word1, words.word2}), expected[i]) << "mask " << i;
    }
}

// R/A/B and the siblings Arm, Arm/Hand, Arm2, Arm2/Hand.
class AvatarMaskPathTest : public AvatarMaskTest
{
protected:
    AvatarMaskPathTest()
    {
        // The second argument is the index of the parent, counted in order of adding with the root
        // as 0. A is 1, B is 2, Arm is 3, its Hand 4 and Arm2 is 5, hence the parents 3 and 5 of
        // the two hands. Adding a node in between would shift them.
        a = tree.Add("A", 0);
        b = tree.Add("B", 1);
        arm = tree.Add("Arm", 0);
        tree.Add("Hand", 3);
        arm2 = tree.Add("Arm2", 0);
        tree.Add("Hand", 5);
    }
    test::SceneTree tree{"R"};
    Transform* a;
    Transform* b;
    Transform* arm;
    Transform* arm2;
};

TEST_F(AvatarMaskPathTest, AddsPathsBelowTheRootDepthFirstWithoutLookingForRepeats)
{
    // Paths are relative to the root, whose own path is therefore empty, and a parent comes before
    // its children.
    mask->AddTransformPath(tree.Root(), true);
    EXPECT_EQ(Paths(*mask), (std::vector<std::string>{"", "A", "A/B", "Arm", "Arm/Hand", "Arm2", "Arm2/Hand"}));
    // Added paths start at weight 1, unlike elements grown by SetTransformCount, which start at 0.
    for (const TransformMaskElement& element : mask->GetElements())
        EXPECT_EQ(element.m_Weight, 1.0f);
    EXPECT_EQ(user->modifiedMotion, 1) << "one message for the whole walk";
    mask->SetTransformCount(0);
    // A single transform is added under its full path A/B, though its parent A is not in the list.
    mask->AddTransformPath(*b, false);
    mask->AddTransformPath(*a, true);
    // The second identical call appends A and A/B again, so callers that want unique paths must
    // check for themselves.
    mask->AddTransformPath(*a, true);
    EXPECT_EQ(Paths(*mask), (std::vector<std::string>{"A/B", "A", "A/B", "A", "A/B"}));
}

TEST_F(AvatarMaskPathTest, RemovalsCompareThePathPrefixOrTheWholePath)
{
    struct Case
    {
        const char* what;
        Transform* transform;
        bool recursive;
        std::vector<std::string> left;
    };
    // Each case starts from the seven paths of the tree plus a second "A" at the end, eight in
    // all. Removing Arm recursively drops the four paths that begin with "Arm" and leaves four.
    // The root's empty path is a prefix of any text, so its recursive removal empties the list,
    // while the exact one takes only the empty path.
    const Case cases[] = {
        {"Arm recursive takes Arm2 too", arm, true, {"", "A", "A/B", "A"}},
        {"Arm exact", arm, false, {"", "A", "A/B", "Arm/Hand", "Arm2", "Arm2/Hand", "A"}},
        {"A exact takes both", a, false, {"", "A/B", "Arm", "Arm/Hand", "Arm2", "Arm2/Hand"}},
        {"Arm2 recursive", arm2, true, {"", "A", "A/B", "Arm", "Arm/Hand", "A"}},
        {"root recursive takes all", &tree.Root(), true, {}},
        {"root exact", &tree.Root(), false, {"A", "A/B", "Arm", "Arm/Hand", "Arm2", "Arm2/Hand", "A"}},
    };
    for (const Case& c : cases)
    {
        // Rebuilds the full list, since the previous case removed part of it.
        mask->SetTransformCount(0);
        mask->AddTransformPath(tree.Root(), true);
        mask->AddTransformPath(*a, false);
        user->Forget();
        mask->RemoveTransformPath(*c.transform, c.recursive);
        EXPECT_EQ(Paths(*mask), c.left) << c.what;
        // One message per removal, however many elements went.
        EXPECT_EQ(user->modifiedMotion, 1) << c.what;
    }
    user->Forget();
    mask->SetTransformCount(0);
    // Emptying the list may itself have sent a message, so it is cleared before the removal that
    // finds nothing.
    user->Forget();
    mask->RemoveTransformPath(*b, true);
    EXPECT_EQ(user->modifiedMotion, 1) << "sent when nothing goes too";
}

TEST_F(AvatarMaskPathTest, SkeletonMasksHashEachPathAndKeepEveryWeight)
{
    HeapBlobAllocator allocator(kMemTempAlloc);
    // A mask without elements gives null, not an empty skeleton mask, and callers have to allow
    // for that.
    EXPECT_EQ(mask->GetSkeletonMask(allocator), nullptr);
    mask->AddTransformPath(tree.Root(), true);
    // Index 2 is A/B and index 3 is Arm. Zero and fractional weights must come through as they
    // are, neither dropped nor rounded to on or off.
    mask->SetTransformWeight(2, 0.0f);
    mask->SetTransformWeight(3, 0.3f);
    SkeletonMask* skeleton = mask->GetSkeletonMask(allocator);
    ASSERT_NE(skeleton, nullptr);
    // The hashes are plain CRC-32 values of the relative paths in element order. The root's empty
    // path hashes to 0.
    const std::vector<uint32_t> hashes = test::ZlibCrc32({"", "A", "A/B", "Arm", "Arm/Hand", "Arm2", "Arm2/Hand"});
    const std::vector<float> weights = {1, 1, 0, 0.3f, 1, 1, 1};
    ASSERT_EQ(skeleton->m_Data.size(), hashes.size());
    for (size_t i = 0; i < hashes.size(); ++i)
    {
        EXPECT_EQ(skeleton->m_Data[i].m_PathHash, hashes[i]) << i;
        EXPECT_EQ(skeleton->m_Data[i].m_Weight, weights[i]) << i;
    }
    // Has to be given the allocator that made the mask.
    SkeletonMaskFree(skeleton, allocator);
}

TEST_F(AvatarMaskTest, TheStoredFormReadsAndWritesAsTheBytesLayItOut)
{
    // The odd values are deliberate test points: a part stored as 7, an empty path between two
    // others, and path lengths that do and do not need padding.
    const dynamic_array<uint8_t> stored = ReferenceStored(
        R"({"name": "Upper", "mask": [1, 0, 1, 7, 0, 1, 1, 1, 1, 0, 1, 1, 1], "elements": [["Hips/Spine", 1.0], ["", 0.0], ["Hips", 0.25]]})");
    test::ReadObjectBytes(stored, *mask);
    EXPECT_STREQ(mask->GetName(), "Upper");
    // The 7 stays 7 in memory. Turning it into 1 on reading would make the written bytes below
    // differ from the stored ones.
    EXPECT_EQ(std::vector<uint32_t>(mask->GetBodyParts().begin(), mask->GetBodyParts().end()),
              (std::vector<uint32_t>{1, 0, 1, 7, 0, 1, 1, 1, 1, 0, 1, 1, 1}));
    EXPECT_EQ(Paths(*mask), (std::vector<std::string>{"Hips/Spine", "", "Hips"}));
    EXPECT_EQ(mask->GetTransformWeight(2), 0.25f);
    EXPECT_TRUE(mask->GetHumanoidBodyPartActive(3)) << "any value but 0 is on";
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*mask);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), std::vector<uint8_t>(stored.begin(), stored.end()));
    // A later read with fewer elements drops the surplus.
    test::ReadObjectBytes(ReferenceStored(R"({"name": "", "mask": [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1], "elements": [["X", 1.0]]})"),
                          *mask);
    // The mask held three elements before this read, so a reader that only overwrote the front of
    // the list would leave two behind.
    EXPECT_EQ(Paths(*mask), (std::vector<std::string>{"X"}));
}

TEST_F(AvatarMaskTest, AMaskStoredWithTwelvePartsAnswersTheThirteenthOffAndRefusesToSetIt)
{
    // Twelve entries cover parts 0 to 11. Part 12 is a valid number with no stored value.
    test::ReadObjectBytes(ReferenceStored(R"({"name": "Short", "mask": [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1], "elements": []})"), *mask);
    ASSERT_EQ(mask->GetBodyParts().size(), 12u) << "kept as stored";
    EXPECT_TRUE(mask->GetHumanoidBodyPartActive(11));
    test::LogCapture log;
    // Off, and without an error: only numbers outside 0 to 12 are logged by the getter.
    EXPECT_FALSE(mask->GetHumanoidBodyPartActive(12));
    EXPECT_TRUE(log.Messages().empty());
    // The setter is stricter than the getter. It logs and leaves the array at twelve entries
    // instead of growing it.
    mask->SetHumanoidBodyPartActive(12, true);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Invalid BodyPart Index"});
    EXPECT_EQ(mask->GetBodyParts().size(), 12u);
    const HumanPoseMask words = mask->GetHumanPoseMask();
    // Bit 59 is bit 27 of the second word. Bit 58 below belongs to a part that is stored and on.
    EXPECT_FALSE(words.Test(59)) << "the right hand goal is off";
    EXPECT_TRUE(words.Test(58));
    // A mask stored with too few entries for the feet.
    test::ReadObjectBytes(ReferenceStored(R"({"name": "", "mask": [1, 1, 1, 1, 1, 1, 1, 1, 1, 1], "elements": []})"), *mask);
    // Ten entries hold parts 0 to 9, so one foot goal is on, but part 10 is missing and counts as
    // off.
    EXPECT_FALSE(mask->HasFeetIK());
    test::ReadObjectBytes(ReferenceStored(R"({"name": "", "mask": [], "elements": []})"), *mask);
    // With no stored parts the pose mask has no bit set in its three words.
    const HumanPoseMask none = mask->GetHumanPoseMask();
    EXPECT_EQ(none.word0 | none.word1 | none.word2, 0u);
}

// The field names older data was stored with.
struct OldMaskElement
{
    // The element keeps the current type name, so only the field names differ from today's layout.
    static const char* GetTypeString() { return "TransformMaskElement"; }
    // The smallest element is an empty path, four bytes of length, followed by a four-byte weight.
    static constexpr size_t kMinimumStoredBytes = 8;
    String path;
    float weight = 0.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // These two names are written into the stored type tree, and they are what the reader has
        // to recognise.
        transfer.Transfer(path, "path");
        transfer.Transfer(weight, "weight");
    }
};

struct OldMask
{
    String m_Name;
    dynamic_array<uint32_t> m_Mask{kMemTempAlloc};
    dynamic_array<OldMaskElement> elements{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Fields go out in stored order, with alignment after each array, so that the bytes agree
        // with the tree made from the same function.
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Mask, "m_Mask");
        transfer.Align();
        transfer.Transfer(elements, "elements");
        transfer.Align();
    }
};

TEST_F(AvatarMaskTest, DataStoredUnderTheOldFieldNamesStillReads)
{
    OldMask old;
    old.m_Name = "Old";
    // Full thirteen parts with part 4 off, so that one value differs from the default and proves
    // that the array was read.
    old.m_Mask.resize_initialized(13, 1u);
    old.m_Mask[4] = 0;
    old.elements.resize(2);
    old.elements[0].path = "Hips";
    old.elements[0].weight = 1.0f;
    old.elements[1].path = "Hips/Leg";
    old.elements[1].weight = 0.5f;
    // Produces both the bytes and the tree that describes them, under the type name of the real
    // class.
    test::StoredLayoutImage<OldMask> image(old, "AvatarMask");
    // All ones is the result of a failed read.
    ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *mask), ~uint64_t(0));
    EXPECT_EQ(Paths(*mask), (std::vector<std::string>{"Hips", "Hips/Leg"}));
    EXPECT_EQ(mask->GetTransformWeight(1), 0.5f);
    EXPECT_FALSE(mask->GetHumanoidBodyPartActive(4));
    // The current tree round-trips through the tolerant read.
    AvatarMask* copy = test::ProduceForTest<AvatarMask>();
    TypeTree tree;
    test::BuildObjectTypeTree(*mask, tree);
    test::ReadObjectWithStoredTree(tree, test::WriteObjectBytes(*mask), *copy);
    EXPECT_EQ(Paths(*copy), Paths(*mask));
    // TearDown knows only the mask and the user, so the copy is deleted here.
    Object::Delete(copy);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
