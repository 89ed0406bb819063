// The human description's defaults and the checks of an avatar build: each refusal with its
// exact text and arguments, the first failing check winning, and the avatar left as it was.
#include "Modules/Animation/Assets/AvatarBuilder/HumanDescription.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Human/HumanTrait.h"
#include "Modules/Animation/Tests/Fixtures/AvatarTestUser.h"
#include "Modules/Animation/Tests/Fixtures/HumanoidHierarchy.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Pins down the description's default values, the human bone table and the refusals of an avatar
// build. The centre is a table whose rows each spoil a valid humanoid in one way; its test first
// builds the untouched avatar, applies the row, builds again into the same avatar and compares the
// error text, the constant and the count of notifications. The last two tests call the
// preparation, check and collection steps directly, to see the lists and messages that BuildAvatar
// otherwise keeps to itself.
TEST(HumanDescription, DefaultsAreTheScriptsOnesWithTheTuningFloatsTogether)
{
    const HumanDescription description;
    EXPECT_TRUE(description.humanBones.empty());
    EXPECT_TRUE(description.skeletonBones.empty());
    const float expected[7] = {0.5f, 0.5f, 0.5f, 0.5f, 0.05f, 0.05f, 0.0f};
    // Compares 28 bytes starting at armTwist, so moving one of the seven fields or putting another
    // between them fails here even if every default is kept. The comparison is bitwise: a last
    // default of -0.0f would not pass.
    EXPECT_EQ(std::memcmp(&description.armTwist, expected, sizeof(expected)), 0) << "seven contiguous floats in field order";
    EXPECT_TRUE(description.rootMotionBoneName.empty());
    EXPECT_EQ(description.rootMotionBoneRotation, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(description.hasTranslationDoF);
    EXPECT_TRUE(description.checkSkeletonParents);
    const HumanBoneMapping bone;
    EXPECT_FALSE(bone.limit.useCustomLimit);
    EXPECT_EQ(bone.limit.axisLength, 0.0f);
}

// The order is 25 body bones, 15 left finger bones, then 15 right ones, with three phalanges to a
// finger. The left index distal is finger 1, phalanx 2, so 25 + 1 * 3 + 2 = 30; the same bone on
// the right would be 45.
TEST(HumanTrait, NamesFingersByHandFingerAndPhalanxAfterTheBody)
{
    EXPECT_EQ(HumanTrait::BodyBoneCount(), 25);
    const char* const* names = HumanTrait::AllBoneNames();
    EXPECT_STREQ(names[0], "Hips");
    EXPECT_STREQ(names[24], "Jaw");
    EXPECT_STREQ(names[25], "Left Thumb Proximal");
    EXPECT_STREQ(names[30], "Left Index Distal");
    EXPECT_STREQ(names[39], "Left Little Distal");
    EXPECT_STREQ(names[40], "Right Thumb Proximal");
    EXPECT_STREQ(names[54], "Right Little Distal");
    // These two take an index within one hand, from 0 to 14: 5 is 1 * 3 + 2, and 7 is 2 * 3 + 1.
    // An index of 15 is past the hand and gives an empty string, not the first bone of the other
    // hand.
    EXPECT_STREQ(HumanTrait::LeftFingerBoneName(5), "Left Index Distal");
    EXPECT_STREQ(HumanTrait::RightFingerBoneName(7), "Right Middle Intermediate");
    EXPECT_STREQ(HumanTrait::LeftFingerBoneName(15), "");
    EXPECT_EQ(HumanTrait::ParentBone(25), 18) << "a proximal phalanx hangs from its hand";
    // Within a finger the parent is the phalanx before it, here 41 to 40; only the first phalanx
    // goes back to the hand.
    EXPECT_EQ(HumanTrait::ParentBone(41), 40);
    EXPECT_EQ(HumanTrait::ParentBone(10), 9);
    EXPECT_TRUE(HumanTrait::IsRequiredBone(11)) << "Head";
    EXPECT_FALSE(HumanTrait::IsRequiredBone(10)) << "Neck";
    EXPECT_FALSE(HumanTrait::IsRequiredBone(30));
}

struct CheckRow
{
    const char* name;
    // Changes the humanoid, its description or the options; returns the game object to build
    // from (null: the root).
    std::function<GameObject*(test::TransformTree&, HumanDescription&, AvatarBuildOptions&)> change;
    // Empty: the build succeeds.
    const char* expected;
};

// The reference points into humanBones, so rows that also remove a mapping do that first and ask
// for the reference afterwards.
HumanBoneMapping& Mapping(HumanDescription& description, const char* humanName)
{
    HumanBoneMapping* mapping = test::FindMapping(description, humanName);
    EXPECT_NE(mapping, nullptr) << humanName;
    return *mapping;
}

// The position matters because duplicate messages name the later entry first, and the lookup of a
// human bone stops at the first entry that has it.
void AddMapping(HumanDescription& description, const char* boneName, const char* humanName, bool atStart)
{
    HumanBoneMapping mapping;
    mapping.boneName = boneName;
    mapping.humanName = humanName;
    if (atStart)
        description.humanBones.insert(description.humanBones.begin(), mapping);
    else
        description.humanBones.push_back(mapping);
}

GameObject* Object(test::TransformTree& tree, const char* name) { return tree.nodes[tree.Find(name)].gameObject; }

// Each row starts from a fresh humanoid that has already built once without error, so the row's
// change is the sole cause of its message. Where a change would also break an earlier check, the
// row clears that obstacle first, or expects the earlier text on purpose.
const CheckRow kCheckRows[] = {
    {"missing hips, before any transform is looked at",
     [](test::TransformTree& tree, HumanDescription& d, AvatarBuildOptions&) {
         test::RemoveMapping(d, "Hips");
         // A parented game object would fail the transform checks first.
         return Object(tree, "B_Spine");
     },
     "AvatarBuilder 'B_Spine': Required human bone 'Hips' not found"},
    {"missing required arm",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         test::RemoveMapping(d, "RightLowerArm");
         return nullptr;
     },
     "AvatarBuilder 'Rig': Required human bone 'RightLowerArm' not found"},
    {"one human bone on two transforms",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         // This also puts B_Chest on two human bones, Chest and Spine; the expected text shows
         // that the doubled human bone is reported ahead of the doubled transform.
         AddMapping(d, "B_Chest", "Spine", false);
         return nullptr;
     },
     "AvatarBuilder 'Rig': Found duplicate human bone 'Spine' with transform 'B_Chest' and 'B_Spine'"},
    {"an empty transform name as the second of a pair",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         // Appended after the real Chest entry, so the empty name is the later of the two and is
         // still reported as a duplicate.
         AddMapping(d, "", "Chest", false);
         return nullptr;
     },
     "AvatarBuilder 'Rig': Found duplicate human bone 'Chest' with transform '' and 'B_Chest'"},
    {"an empty transform name as the first of a pair starts none, and is the entry the bone finds",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         // The same pair in the other order: no duplicate is reported, and the build goes on until
         // it looks for a transform named ''.
         AddMapping(d, "", "Chest", true);
         return nullptr;
     },
     "AvatarBuilder 'Rig': Transform '' for human bone 'Chest' not found"},
    {"neck then head on one transform",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         // As with doubled human bones, the later entry comes first in the text, so Head stands
         // before Neck.
         Mapping(d, "Head").boneName = "B_Neck";
         return nullptr;
     },
     "AvatarBuilder 'Rig': Found duplicate transform 'B_Neck' for human bone 'Head' and 'Neck'"},
    {"a parented root of a generic build",
     [](test::TransformTree& tree, HumanDescription&, AvatarBuildOptions& o) {
         o = AvatarBuildOptions{kAvatarTypeGeneric, false};
         return Object(tree, "B_Spine");
     },
     "AvatarBuilder 'B_Spine': Transform 'B_Spine' must be the top most parent, found 'Rig'."},
    {"a parented root of a human build",
     [](test::TransformTree& tree, HumanDescription&, AvatarBuildOptions&) { return Object(tree, "Armature"); },
     "AvatarBuilder 'Armature': Transform 'Armature' must be the top most parent, found 'Rig'."},
    {"a missing root-motion transform",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions& o) {
         o = AvatarBuildOptions{kAvatarTypeGeneric, false};
         d.rootMotionBoneName = "B_Tail";
         return nullptr;
     },
     "AvatarBuilder 'Rig': Cannot find root motion transform 'B_Tail'."},
    {"root-motion names are exact",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions& o) {
         // Differs from the existing B_Hips by case alone.
         o = AvatarBuildOptions{kAvatarTypeGeneric, false};
         d.rootMotionBoneName = "b_hips";
         return nullptr;
     },
     "AvatarBuilder 'Rig': Cannot find root motion transform 'b_hips'."},
    {"only type 2 checks the root-motion transform",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions& o) {
         // The missing name is the one a generic build refuses above; with this type the build
         // succeeds.
         o = AvatarBuildOptions{1, false};
         d.rootMotionBoneName = "B_Tail";
         return nullptr;
     },
     ""},
    {"an empty root-motion name is not looked for",
     [](test::TransformTree&, HumanDescription&, AvatarBuildOptions& o) {
         o = AvatarBuildOptions{kAvatarTypeGeneric, false};
         return nullptr;
     },
     ""},
    {"a mapped transform that is not there",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         Mapping(d, "LeftFoot").boneName = "B_NoFoot";
         return nullptr;
     },
     "AvatarBuilder 'Rig': Transform 'B_NoFoot' for human bone 'LeftFoot' not found"},
    {"hips on the root",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         Mapping(d, "Hips").boneName = "Rig";
         return nullptr;
     },
     "AvatarBuilder 'Rig': Hips bone 'Rig' must have a parent"},
    {"the hips' parent left out of the skeleton",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         // The parent of the hips has a message of its own; leaving out the parent of another
         // bone, as with SpineTwist below, gives a different text.
         test::RemoveSkeletonBone(d, "Armature");
         return nullptr;
     },
     "AvatarBuilder 'Rig': Hips bone parent 'Armature' must be included in the HumanDescription Skeleton"},
    {"hands swapped",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         // Both hands have to change. Moving only one would put two human bones on one transform,
         // and the duplicate check would answer before the ancestor check.
         Mapping(d, "LeftHand").boneName = "B_RightHand";
         Mapping(d, "RightHand").boneName = "B_LeftHand";
         return nullptr;
     },
     "AvatarBuilder 'Rig': Transform 'B_LeftLowerArm' is not an ancestor of 'B_RightHand'"},
    {"the neck is checked against the spine, past the optional chests",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         // Frees B_LeftToes for the neck; with the toes still mapped the duplicate transform would
         // be reported instead.
         test::RemoveMapping(d, "LeftToes");
         Mapping(d, "Neck").boneName = "B_LeftToes";
         return nullptr;
     },
     "AvatarBuilder 'Rig': Transform 'B_Spine' is not an ancestor of 'B_LeftToes'"},
    {"the head is checked against the spine too, not the neck",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         // SpineTwist is the parent of B_Chest, so it lies below the spine but not below the neck.
         // The build accepts it, which a check against the neck would not.
         Mapping(d, "Head").boneName = "SpineTwist";
         return nullptr;
     },
     ""},
    {"a finger is checked against its hand",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         // Takes the right thumb's mapping away so that its transform can be given to the left
         // thumb without a duplicate.
         test::RemoveMapping(d, "Right Thumb Proximal");
         Mapping(d, "Left Thumb Proximal").boneName = "B_Right Thumb Proximal";
         return nullptr;
     },
     "AvatarBuilder 'Rig': Transform 'B_LeftHand' is not an ancestor of 'B_Right Thumb Proximal'"},
    {"a parent left out of the skeleton",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         // With the filter on, SpineTwist itself drops out of the list, so the gap is noticed at
         // its child B_Chest.
         test::RemoveSkeletonBone(d, "SpineTwist");
         return nullptr;
     },
     "AvatarBuilder 'Rig': Transform 'B_Chest' parent 'SpineTwist' must be included in the HumanDescription Skeleton"},
    {"a transform the skeleton does not name",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions& o) {
         // The same removal as in the row before, but without the filter SpineTwist stays in the
         // list and is reported under its own name.
         o.filterBySkeleton = false;
         test::RemoveSkeletonBone(d, "SpineTwist");
         return nullptr;
     },
     "AvatarBuilder 'Rig': Transform 'SpineTwist' not found in HumanDescription."},
    {"leaves leading to no human bone are not checked",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions& o) {
         // Without the filter both leaves are still collected for the build, but they are dropped
         // from the list that is checked, so their absence from the skeleton goes unreported.
         o.filterBySkeleton = false;
         test::RemoveSkeletonBone(d, "Prop");
         test::RemoveSkeletonBone(d, "Ponytail");
         return nullptr;
     },
     ""},
    {"a parent other than the one named",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         // In the text, the name found is the parent in the hierarchy (SpineTwist) and the one
         // after "instead of" is the description's.
         test::FindSkeletonEntry(d, "B_Chest")->parentName = "B_Spine";
         return nullptr;
     },
     "AvatarBuilder 'Rig': Parent for 'B_Chest' differs from one found in HumanDescription. 'SpineTwist' was found instead of 'B_Spine'."},
    {"parent names are exact",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         test::FindSkeletonEntry(d, "B_Chest")->parentName = "spineTwist";
         return nullptr;
     },
     "AvatarBuilder 'Rig': Parent for 'B_Chest' differs from one found in HumanDescription. 'SpineTwist' was found instead of "
     "'spineTwist'."},
    {"the first entry's name as parent accepts any parent",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         // The real parent is still SpineTwist, so any other wrong name would be refused, as in
         // the two rows above.
         test::FindSkeletonEntry(d, "B_Chest")->parentName = "Rig";
         return nullptr;
     },
     ""},
    {"skeleton parents unchecked when not asked for",
     [](test::TransformTree&, HumanDescription& d, AvatarBuildOptions&) {
         test::FindSkeletonEntry(d, "B_Chest")->parentName = "B_Spine";
         // The wrong parent is the one refused above; only this flag lets the build through.
         d.checkSkeletonParents = false;
         return nullptr;
     },
     ""},
};

TEST(AvatarBuilderChecks, EachRefusalHasItsTextAndTheAvatarKeepsItsConstant)
{
    for (const CheckRow& row : kCheckRows)
    {
        SCOPED_TRACE(row.name);
        test::TransformTree tree;
        test::BuildHumanoid(tree);
        test::BuiltAvatar avatar;
        test::AvatarTestUser* user = test::ProduceForTest<test::AvatarTestUser>();
        user->Use(avatar);
        HumanDescription description = test::HumanoidDescription(tree);
        // The baseline build gives the avatar a constant and the user its first notification,
        // which a later refusal must leave alone.
        ASSERT_EQ(std::string(AvatarBuilder::BuildAvatar(avatar, tree.Root(), description, {kAvatarTypeHuman, true}).c_str()), "");
        ASSERT_EQ(user->heard, 1);
        const AvatarConstant* before = avatar.Constant();
        ASSERT_NE(before, nullptr);

        AvatarBuildOptions options{kAvatarTypeHuman, true};
        // Runs after the baseline build, so the damage affects only the second one. A null result
        // means the build starts at the tree's root.
        GameObject* target = row.change(tree, description, options);
        const String error = AvatarBuilder::BuildAvatar(avatar, target != nullptr ? *target : tree.Root(), description, options);
        // Taking the length from the string itself makes a text whose stored length disagrees with
        // its characters fail the comparison.
        EXPECT_EQ(std::string(error.c_str(), error.length()), row.expected);
        if (row.expected[0] != '\0')
        {
            EXPECT_EQ(user->heard, 1) << "nothing is handed over";
            // Compares addresses: a refusal must leave the same constant in place, not an equal
            // new one.
            EXPECT_EQ(avatar.Constant(), before);
        }
        else
            EXPECT_EQ(user->heard, 2);
        // A name before :: is looked up among types and namespaces only, so the function Object
        // above does not hide the class here. The user is made anew for each row and must go
        // before the avatar it uses leaves scope.
        Object::Delete(user);
    }
}

TEST(AvatarBuilderChecks, ChecksRunOnTheirOwnListsWithOneMessageEach)
{
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    HumanDescription description = test::HumanoidDescription(tree);
    String error;
    EXPECT_TRUE(description.CheckHumanBones(error));
    EXPECT_TRUE(error.empty());

    NamedTransformList build(kMemTempAlloc);
    NamedTransformList check(kMemTempAlloc);
    // The filter is off, so the build list holds every node of the tree and the sizes below can be
    // compared with it directly.
    EXPECT_TRUE(AvatarBuilder::PrepareTransforms(tree.Root(), build, check, description, {kAvatarTypeHuman, false}, error));
    ASSERT_EQ(build.size(), tree.nodes.size());
    // The check list loses the leaves that lead to no human bone, and keeps every other entry.
    ASSERT_EQ(check.size(), tree.nodes.size() - 2);
    for (const NamedTransform& entry : check)
        EXPECT_TRUE(!(entry.name == "Prop") && !(entry.name == "Ponytail")) << entry.name.c_str();

    // A refusal replaces the text: one message, not an accumulation.
    test::FindSkeletonEntry(description, "B_Chest")->parentName = "B_Spine";
    // Called twice with one string: if the text were appended, the comparison below would see the
    // message doubled. The message has no "AvatarBuilder 'Rig': " in front, which appears only in
    // the texts BuildAvatar returns.
    EXPECT_FALSE(description.CheckSkeletonParents(check, tree.TransformOf(0), error));
    EXPECT_FALSE(description.CheckSkeletonParents(check, tree.TransformOf(0), error));
    EXPECT_STREQ(error.c_str(),
                 "Parent for 'B_Chest' differs from one found in HumanDescription. 'SpineTwist' was found instead of 'B_Spine'.");
}

// Collection starts at Rig, two levels below the top, to show what becomes of ancestors outside
// the list. The path leaves out the top-most one: World is dropped and Rig becomes "Stage/Rig".
TEST(AvatarBuilderChecks, CollectsDepthFirstWithPathsFromTheTopMostAncestorThroughFilteredParents)
{
    test::TransformTree tree;
    // The literal parents that follow are indices in order of adding: -1 for no parent, 0 for
    // World, 1 for Stage.
    tree.Add("World", -1, Vector3f());
    tree.Add("Stage", 0, Vector3f());
    const int32_t rig = tree.Add("Rig", 1, Vector3f());
    const int32_t a = tree.Add("A", rig, Vector3f());
    tree.Add("A1", a, Vector3f());
    tree.Add("A2", a, Vector3f());
    tree.Add("B", rig, Vector3f());

    // Turns a collected list into one string, so that a single comparison covers the entries,
    // their order and their paths.
    const auto collect = [&](std::vector<const char*> names) {
        dynamic_array<String> filter(kMemTempAlloc);
        for (const char* name : names)
            filter.push_back(String(name));
        NamedTransformList list(kMemTempAlloc);
        AvatarBuilder::CollectTransforms(tree.TransformOf(rig), list, filter);
        std::string rows;
        for (const NamedTransform& entry : list)
        {
            // The lookup goes by name, so the names in this tree must stay unique for the pointer
            // comparison to mean anything.
            EXPECT_EQ(entry.transform, &tree.TransformOf(tree.Find(entry.name.c_str())));
            rows += std::string(entry.name.c_str()) + "=" + entry.path.c_str() + ";";
        }
        return rows;
    };
    // An empty filter takes every transform, in the order parent, first child with its subtree,
    // next child.
    EXPECT_EQ(collect({}), "Rig=Stage/Rig;A=Stage/Rig/A;A1=Stage/Rig/A/A1;A2=Stage/Rig/A/A2;B=Stage/Rig/B;");
    // The result follows the hierarchy, not the order of the filter. A2 keeps the skipped A in its
    // path, so paths do not depend on what was filtered out.
    EXPECT_EQ(collect({"A2", "Rig", "B"}), "Rig=Stage/Rig;A2=Stage/Rig/A/A2;B=Stage/Rig/B;") << "A is skipped, its children are not";
    // A filter that matches nothing gives an empty list, unlike the empty filter, which gives all
    // five entries.
    EXPECT_EQ(collect({"a1"}), "") << "names are exact";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
