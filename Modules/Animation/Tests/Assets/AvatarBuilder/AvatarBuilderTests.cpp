// Avatars built from game-object hierarchies against an independent Python model of the same
// hierarchy: node order and parents, path and name ids, rest poses, the root-motion chain of
// generic avatars and the human skeleton, bone and finger indices, custom limits and body
// scale of human ones; hierarchies made in the test and loaded from a scene file.
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/SceneContent/Tests/Fixtures/LoadedGameObjectFile.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Tests/Fixtures/AvatarTestUser.h"
#include "Modules/Animation/Tests/Fixtures/HumanoidHierarchy.h"
#include "Tools/TestSupport/LiveAllocationCount.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drops the first and the last character, the quotes around a path in the reference's lines,
// without looking at what they are. A token of fewer than two characters has no pair to drop and
// comes back whole, which also keeps the length from wrapping below zero.
std::string Unquoted(const std::string& token) { return token.size() >= 2 ? token.substr(1, token.size() - 2) : token; }

// Compares ten values starting at token from: three of translation, four of rotation with w last,
// three of scale. The tolerance is absolute, since the reference prints decimal text and the pose
// holds floats.
void ExpectXform(const xform& x, const std::vector<std::string>& values, size_t from, const char* what)
{
    const float got[10] = {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w, x.s.x, x.s.y, x.s.z};
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(got[k], std::stod(values[from + k]), 1e-6) << what << " component " << k;
}

// The avatar skeleton, its ids, names and rest pose as the reference has them.
void ExpectAvatarSkeleton(const AvatarConstant& constant, const AvatarTOS& names, const test::ReferenceLines& reference)
{
    // A node line holds the node's index, its name, its quoted path, the parent's index, the path
    // ID and the name ID, in that order. A failed ASSERT leaves only this helper, so the caller
    // still goes on to its next check.
    const Skeleton& skeleton = *constant.m_AvatarSkeleton;
    const auto nodes = reference.All("node");
    // The counts are settled first, because the loops below index the skeleton's arrays with
    // numbers taken from the reference.
    ASSERT_EQ(skeleton.m_Count, reference.Integers("nodes")[0]);
    ASSERT_EQ(constant.m_SkeletonNameIDCount, skeleton.m_Count);
    ASSERT_EQ(nodes.size(), skeleton.m_Count);
    for (const auto& node : nodes)
    {
        const uint32_t k = uint32_t(std::stoul(node[0]));
        SCOPED_TRACE(node[1]);
        EXPECT_EQ(skeleton.m_Node[k].m_ParentId, std::stol(node[3]));
        // An axes ID of -1 means none: in this skeleton no node has axes, while the nodes of the
        // human skeleton can.
        EXPECT_EQ(skeleton.m_Node[k].m_AxesId, -1);
        EXPECT_EQ(skeleton.m_ID[k], uint32_t(std::stoul(node[4])));
        EXPECT_EQ(constant.m_SkeletonNameIDArray[k], uint32_t(std::stoul(node[5])));
        // The table of names gives each id back its path.
        bool found = false;
        // Goes through the whole table without relying on its order, which has a check of its own
        // below.
        for (const auto& entry : names)
            if (entry.first == skeleton.m_ID[k])
            {
                EXPECT_EQ(std::string(entry.second.c_str()), Unquoted(node[2]));
                found = true;
            }
        EXPECT_TRUE(found);
    }
    // Compares each entry with the one before it, so it starts at 1 and has nothing to check in a
    // table of one name.
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LT(names[i - 1].first, names[i].first) << "ascending ids, each once";
    // A rest line starts with the node's index, so its ten pose values begin at token 1.
    for (const auto& rest : reference.All("rest"))
        ExpectXform(constant.m_AvatarSkeletonPose->m_X[std::stoul(rest[0])], rest, 1, "rest pose");
}

void ExpectHuman(const AvatarConstant& constant, const test::ReferenceLines& reference)
{
    ASSERT_EQ(reference.Integers("human")[0], 1);
    ASSERT_FALSE(constant.m_Human.IsNull());
    const Human& human = *constant.m_Human;
    const Skeleton& skeleton = *human.m_Skeleton;
    // The four lists run in parallel, one value for each human node. The humanNodes list gives the
    // node's index in the avatar skeleton, which links the two skeletons; the other three describe
    // the node itself.
    const std::vector<int64_t> nodes = reference.Integers("humanNodes");
    const std::vector<int64_t> parents = reference.Integers("humanParents");
    const std::vector<int64_t> axes = reference.Integers("humanAxes");
    const std::vector<int64_t> ids = reference.Integers("humanId");
    ASSERT_EQ(skeleton.m_Count, nodes.size());
    ASSERT_EQ(constant.m_HumanSkeletonIndexCount, nodes.size());
    uint32_t axesCount = 0;
    for (uint32_t j = 0; j < skeleton.m_Count; ++j)
    {
        SCOPED_TRACE(j);
        EXPECT_EQ(skeleton.m_Node[j].m_ParentId, parents[j]);
        EXPECT_EQ(skeleton.m_Node[j].m_AxesId, axes[j]);
        EXPECT_EQ(skeleton.m_ID[j], uint32_t(ids[j]));
        EXPECT_EQ(constant.m_HumanSkeletonIndexArray[j], nodes[j]);
        // Counted from the reference and not from the skeleton, so that m_AxesCount is checked on
        // its own: axes of -1, 0, 1 would give 2.
        axesCount += axes[j] >= 0 ? 1 : 0;
    }
    EXPECT_EQ(skeleton.m_AxesCount, axesCount);
    const std::vector<int64_t> bones = reference.Integers("boneIndex");
    for (int32_t b = 0; b < kHumanBodyBoneCount; ++b)
        EXPECT_EQ(human.m_HumanBoneIndex[b], bones[b]) << HumanBoneName(b);
    for (const char* side : {"leftHand", "rightHand"})
    {
        SCOPED_TRACE(side);
        // The first number says whether the hand exists and the finger indices follow it, so
        // finger f is at 1 + f.
        const std::vector<int64_t> hand = reference.Integers(side);
        const bool left = side[0] == 'l';
        EXPECT_EQ(left ? human.m_HasLeftHand : human.m_HasRightHand, hand[0] == 1);
        const Hand* record = (left ? human.m_LeftHand : human.m_RightHand).Get();
        // The record and the flag have to agree before the loop, which skips a null record;
        // otherwise a missing hand would pass unseen.
        ASSERT_EQ(record != nullptr, hand[0] == 1);
        for (int32_t f = 0; record != nullptr && f < kHandBoneCount; ++f)
            EXPECT_EQ(record->m_HandBoneIndex[f], hand[1 + f]) << f;
    }
    // A limit line holds the index of the axes, then x, y, z of the minimum and x, y, z of the
    // maximum. The fourth components are not in the line and have to be 0.
    for (const auto& limit : reference.All("limit"))
    {
        const SkeletonLimit& got = skeleton.m_AxesArray[std::stoul(limit[0])].m_Limit;
        const float values[8] = {got.m_Min.x, got.m_Min.y, got.m_Min.z, got.m_Min.w, got.m_Max.x, got.m_Max.y, got.m_Max.z, got.m_Max.w};
        const double expected[8] = {std::stod(limit[1]), std::stod(limit[2]), std::stod(limit[3]), 0.0,
                                    std::stod(limit[4]), std::stod(limit[5]), std::stod(limit[6]), 0.0};
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(values[k], expected[k], 1e-6) << "limit of axes " << limit[0] << " component " << k;
    }
    EXPECT_NEAR(human.m_Scale, reference.Numbers("scale")[0], 2e-6) << "the height of the centre of mass";
    // The set-up ran on the global rest pose with the top node at the identity.
    const std::vector<double> hips = reference.Numbers("hipsGlobal");
    // Node 0 is at the identity, so the local pose of node 1, the hips, equals its global pose and
    // can be held against hipsGlobal. Only translation and rotation are compared, seven values.
    const xform& hipsLocal = human.m_SkeletonPose->m_X[1];
    const float got[7] = {hipsLocal.t.x, hipsLocal.t.y, hipsLocal.t.z, hipsLocal.q.x, hipsLocal.q.y, hipsLocal.q.z, hipsLocal.q.w};
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(got[k], hips[k], 2e-6) << "hips component " << k;
    EXPECT_EQ(human.m_HandlesCount, 0u);
    EXPECT_TRUE(human.m_Handles.IsNull());
    EXPECT_EQ(human.m_ColliderCount, 0u);
    // A human avatar has no root-motion bone: the index is -1 and the skeleton null, as for a
    // generic avatar without one.
    EXPECT_EQ(constant.m_RootMotionBoneIndex, -1);
    EXPECT_TRUE(constant.m_RootMotionSkeleton.IsNull());
}

void ExpectGeneric(const AvatarConstant& constant, const test::ReferenceLines& reference)
{
    ASSERT_EQ(reference.Integers("human")[0], 0);
    EXPECT_TRUE(constant.m_Human.IsNull());
    const int64_t rootMotion = reference.Integers("rootMotionNode")[0];
    EXPECT_EQ(constant.m_RootMotionBoneIndex, rootMotion);
    if (rootMotion < 0)
    {
        EXPECT_TRUE(constant.m_RootMotionSkeleton.IsNull());
        // The tests ask for a turn of 90 degrees, whose w would be about 0.707. A w of 1 shows
        // that the turn is not applied when there is no root-motion bone.
        EXPECT_EQ(constant.m_RootMotionBoneX.q.w, 1.0f);
        return;
    }
    // The chain lists avatar skeleton indices from the top down to the root-motion node. For C in
    // the tree of BuildChain it is 0, 2, 4, 5: Root, A, B, C.
    const std::vector<int64_t> chain = reference.Integers("rootMotionChain");
    ASSERT_FALSE(constant.m_RootMotionSkeleton.IsNull());
    const Skeleton& skeleton = *constant.m_RootMotionSkeleton;
    ASSERT_EQ(skeleton.m_Count, chain.size());
    ASSERT_EQ(constant.m_RootMotionSkeletonIndexCount, chain.size());
    for (uint32_t t = 0; t < skeleton.m_Count; ++t)
    {
        // A chain has no branches, so each parent is the node just before: -1, 0, 1, 2 for four
        // nodes.
        EXPECT_EQ(skeleton.m_Node[t].m_ParentId, int32_t(t) - 1);
        EXPECT_EQ(skeleton.m_ID[t], constant.m_AvatarSkeleton->m_ID[chain[t]]);
        // This array leads from a chain node back to the avatar skeleton, for instance from 2 to 4
        // for B.
        EXPECT_EQ(constant.m_RootMotionSkeletonIndexArray[t], chain[t]);
    }
    const std::vector<double> q = reference.Numbers("rootMotionQ");
    const float4& got = constant.m_RootMotionBoneX.q;
    // The reference's doubles are rounded to float first, so both sides have the same precision.
    EXPECT_FLOAT_EQ(got.x, float(q[0]));
    EXPECT_FLOAT_EQ(got.y, float(q[1]));
    EXPECT_FLOAT_EQ(got.z, float(q[2]));
    EXPECT_FLOAT_EQ(got.w, float(q[3]));
    // The description gives the root-motion bone a rotation only; the translation stays 0 and the
    // scale 1.
    EXPECT_EQ(constant.m_RootMotionBoneX.t.x, 0.0f);
    EXPECT_EQ(constant.m_RootMotionBoneX.s.y, 1.0f);
}

// The default pose holds each listed transform's own local pose.
void ExpectDefaultPose(const AvatarConstant& constant, const test::TransformTree& tree, const test::ReferenceLines& reference)
{
    // Names may repeat: the transforms are found by their paths below the root.
    std::vector<std::string> paths(tree.nodes.size());
    // Starts at 1 so that the root's path stays empty, as paths leave the root out: A gives "A"
    // and B below it "A/B". A parent has to come before its children in the list, because its path
    // is read here.
    for (size_t i = 1; i < tree.nodes.size(); ++i)
    {
        const std::string& parent = paths[tree.nodes[i].parent];
        paths[i] = parent.empty() ? tree.nodes[i].name : parent + "/" + tree.nodes[i].name;
    }
    for (const auto& node : reference.All("node"))
    {
        // For a path that is not there find gives the end, so the index equals the size and the
        // assertion below stops before the list is read.
        const size_t index = size_t(std::find(paths.begin(), paths.end(), Unquoted(node[2])) - paths.begin());
        ASSERT_LT(index, paths.size()) << node[2];
        const test::TreeNode& source = tree.nodes[index];
        const xform& x = constant.m_DefaultPose->m_X[std::stoul(node[0])];
        // Compared exactly, since these values are handed on and not computed. They come from the
        // transforms even where the description states another rest pose.
        EXPECT_EQ(x.t.x, source.position.x);
        EXPECT_EQ(x.t.y, source.position.y);
        EXPECT_EQ(x.q.x, source.rotation.x);
        EXPECT_EQ(x.q.w, source.rotation.w);
        EXPECT_EQ(x.s.z, source.scale.z);
    }
}

// Builds an avatar, runs the reference on the same tree, description and options, and compares the
// two. The skeleton and the default pose are checked for both avatar types, then the part that
// belongs to the type alone.
void ExpectBuildMatchesReference(test::TransformTree& tree, const HumanDescription& description, AvatarBuildOptions options)
{
    test::BuiltAvatar avatar;
    test::AvatarTestUser* user = test::ProduceForTest<test::AvatarTestUser>();
    user->Use(avatar);
    const String error = AvatarBuilder::BuildAvatar(avatar, tree.Root(), description, options);
    // Read before the user is deleted, and the user is deleted before the first assertion, because
    // a failing ASSERT returns at once and would leave it behind.
    const int handOvers = user->heard;
    Object::Delete(user);
    ASSERT_STREQ(error.c_str(), "");
    // A build hands the finished constant to the avatar's users once.
    ASSERT_EQ(handOvers, 1);
    ASSERT_NE(avatar.Constant(), nullptr);
    const test::ReferenceLines reference = test::RunBuilderReference(tree, description, options);
    ExpectAvatarSkeleton(*avatar.Constant(), avatar.names, reference);
    ExpectDefaultPose(*avatar.Constant(), tree, reference);
    if (options.avatarType == kAvatarTypeHuman)
        ExpectHuman(*avatar.Constant(), reference);
    else
        ExpectGeneric(*avatar.Constant(), reference);
}

// Root/A/B/C with side branches ahead of it, so that the chain's nodes are not contiguous:
// Root, Side, A, C1, B, C.
void BuildChain(test::TransformTree& tree)
{
    // Side stands ahead of A and C1 ahead of B, so the chain from Root to C takes the indices 0,
    // 2, 4, 5 with gaps between them. Parents are given by index, which is why the results for A
    // and B are kept.
    tree.Add("Root", -1, Vector3f(1.0f, 2.0f, 3.0f), test::AxisAngle(0, 0, 1, 15));
    tree.Add("Side", 0, Vector3f(-1.0f, 0.0f, 0.0f));
    const int32_t a = tree.Add("A", 0, Vector3f(0.0f, 1.0f, 0.0f));
    tree.Add("C1", a, Vector3f(0.0f, 0.0f, -1.0f));
    const int32_t b = tree.Add("B", a, Vector3f(0.5f, 0.0f, 0.0f), test::AxisAngle(1, 0, 0, 40), Vector3f(2.0f, 2.0f, 2.0f));
    tree.Add("C", b, Vector3f(0.0f, 0.0f, 0.25f));
}

// One generic build: the name shown on failure, the root-motion bone, a lone root or the tree of
// BuildChain, whether the description gets skeleton entries, and whether these filter the
// transforms.
struct GenericRow
{
    const char* name;
    const char* rootMotion;
    bool singleRoot;
    bool withSkeleton;
    bool filter;
};

TEST(AvatarBuilder, GenericAvatarsMatchTheReference)
{
    const GenericRow rows[] = {
        {"a single root: one node of id and name id 0", "", true, false, false},
        {"the root as root-motion transform: a one-node chain", "Root", true, false, false},
        {"three levels down: a four-node chain", "C", false, false, false},
        {"no root-motion name", "", false, false, false},
        {"rest poses from the skeleton, node 0 from its first entry", "B", false, true, false},
        {"filtered by the skeleton", "B", false, true, true},
        {"filter asked for without skeleton entries lists every transform", "", false, false, true},
    };
    for (const GenericRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        test::TransformTree tree;
        if (row.singleRoot)
            tree.Add("Root", -1, Vector3f(0.0f, 1.0f, 0.0f));
        else
            BuildChain(tree);
        HumanDescription description;
        description.rootMotionBoneName = row.rootMotion;
        // Set in every row, also where no bone is named, so that those rows show the rotation left
        // out.
        description.rootMotionBoneRotation = test::AxisAngle(0, 1, 0, 90);
        if (row.withSkeleton)
        {
            // Entry 0 names no transform and still sets the root; "Nowhere" matches nothing.
            // A later entry naming the root is looked for from node 1 on and matches nothing;
            // filtered, the root is left out and A becomes node 0.
            for (const char* name : {"Origin", "A", "B", "Nowhere", "C", row.filter ? "" : "Root"})
            {
                // The empty name stands for the entry that the filtered row goes without: that row
                // gets five entries, the other six.
                if (*name == '\0')
                    continue;
                SkeletonBone& bone = description.skeletonBones.emplace_back();
                bone.name = name;
                // The entry is already in the list when its size is read, so the first gets 1 for
                // y and 10 degrees, the second 2 and 20. Since no two entries are alike, a pose
                // taken from the wrong one shows.
                bone.position = Vector3f(0.1f, float(description.skeletonBones.size()), 0.3f);
                bone.rotation = test::AxisAngle(0, 0, 1, 10.0f * float(description.skeletonBones.size()));
                bone.scale = Vector3f(1.0f, 0.5f, 1.0f);
            }
        }
        ExpectBuildMatchesReference(tree, description, {kAvatarTypeGeneric, row.filter});
    }
}

TEST(AvatarBuilder, AGenericAvatarOfOneRootHasIdAndNameIdZero)
{
    // Beside the reference: a lone root bone is named by the empty path, whose hash is 0, and a
    // generic avatar without a root-motion bone keeps no human.
    test::TransformTree tree;
    tree.Add("Root", -1, Vector3f());
    test::BuiltAvatar avatar;
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(avatar, tree.Root(), HumanDescription(), {kAvatarTypeGeneric, false}).c_str(), "");
    const AvatarConstant& constant = *avatar.Constant();
    ASSERT_EQ(constant.m_AvatarSkeleton->m_Count, 1u);
    EXPECT_EQ(constant.m_AvatarSkeleton->m_ID[0], 0u);
    EXPECT_EQ(constant.m_SkeletonNameIDArray[0], 0u);
    EXPECT_EQ(constant.m_RootMotionBoneIndex, -1);
    EXPECT_TRUE(constant.m_Human.IsNull());
    // The empty path still gets its entry in the table of names, so the ID 0 can be turned back
    // into a path.
    ASSERT_EQ(avatar.names.size(), 1u);
    EXPECT_EQ(avatar.names[0].first, 0u);
    EXPECT_STREQ(avatar.names[0].second.c_str(), "");
}

// One human build. Each flag changes the tree or the description before the build, except filter,
// which goes into the options.
struct HumanRow
{
    const char* name;
    bool filter;
    bool customLimits;
    bool rightHand;
    bool doubledToes;
    bool restDiffers;
};

TEST(AvatarBuilder, HumanAvatarsMatchTheReference)
{
    const HumanRow rows[] = {
        {"every bone, filtered by the skeleton", true, false, true, false, false},
        {"custom limits on body and finger bones", true, true, true, false, false},
        {"unfiltered, without right fingers, one bone on two transforms, a rest pose of its own", false, true, false, true, true},
    };
    for (const HumanRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        test::TransformTree tree;
        test::BuildHumanoid(tree);
        // Find runs before Add, so the new transform becomes a child of the first one of that
        // name. The two share a name and differ in path.
        if (row.doubledToes)
            tree.Add("B_LeftToes", tree.Find("B_LeftToes"), Vector3f(0.0f, 0.0f, 0.05f));
        HumanDescription description = test::HumanoidDescription(tree);
        // The second toe transform finds the first one's skeleton entry, whose parent differs.
        description.checkSkeletonParents = !row.doubledToes;
        // Set here so that the checks at the end of the loop can follow the values into the human.
        description.armTwist = 0.25f;
        description.feetSpacing = 0.125f;
        description.hasTranslationDoF = true;
        if (row.customLimits)
        {
            const struct
            {
                const char* bone;
                Vector3f min;
                Vector3f max;
            } limits[] = {
                {"LeftUpperArm", Vector3f(-30, -20, -10), Vector3f(30, 20, 10)},
                {"Spine", Vector3f(-40, -5, 0), Vector3f(40, 5, 1)},
                {"Left Index Proximal", Vector3f(-10, -15, 0), Vector3f(20, 15, 0)},
                {"Right Little Distal", Vector3f(0, 0, -5), Vector3f(0, 0, 70)},
            };
            for (const auto& limit : limits)
            {
                // The limits are set on the mappings already in the description, in degrees; the
                // bones not listed keep the limits of the set-up.
                HumanBoneMapping* mapping = test::FindMapping(description, limit.bone);
                mapping->limit.useCustomLimit = true;
                mapping->limit.min = limit.min;
                mapping->limit.max = limit.max;
            }
        }
        // Comes after the limits, because these look up a right finger, which has to be mapped
        // still if a row uses both.
        if (!row.rightHand)
            for (int32_t f = 0; f < kHandBoneCount; ++f)
                test::RemoveMapping(description, HumanTrait::RightFingerBoneName(f));
        // Only the description changes and the transforms stay, so the rest pose and the default
        // pose now differ and a mix-up of the two would show.
        if (row.restDiffers)
        {
            SkeletonBone* arm = test::FindSkeletonEntry(description, "B_LeftLowerArm");
            arm->rotation = test::AxisAngle(0, 0, 1, 20);
            arm->position.y += 0.05f;
            test::FindSkeletonEntry(description, "Armature")->scale = Vector3f(1.5f, 1.5f, 1.5f);
        }
        ExpectBuildMatchesReference(tree, description, {kAvatarTypeHuman, row.filter});

        // The tuning values travel into the human as they stand.
        test::BuiltAvatar avatar;
        // Built a second time because the helper keeps its avatar to itself.
        ASSERT_STREQ(AvatarBuilder::BuildAvatar(avatar, tree.Root(), description, {kAvatarTypeHuman, row.filter}).c_str(), "");
        const Human& human = *avatar.Constant()->m_Human;
        EXPECT_EQ(human.m_ArmTwist, 0.25f);
        // This value and the leg stretch are not set in this test; they arrive as
        // HumanoidDescription gave them.
        EXPECT_EQ(human.m_ForeArmTwist, 0.5f);
        EXPECT_EQ(human.m_LegStretch, 0.05f);
        EXPECT_EQ(human.m_FeetSpacing, 0.125f);
        EXPECT_TRUE(human.m_HasTDoF);
    }
}

TEST(AvatarBuilder, CustomLimitsReplaceOnlyTheirOwnBonesSetUpLimitsInRadians)
{
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    HumanDescription description = test::HumanoidDescription(tree);
    // Built from the same description before the custom limit goes in, to have the set-up's own
    // limits to compare with.
    test::BuiltAvatar plain;
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(plain, tree.Root(), description, {kAvatarTypeHuman, true}).c_str(), "");
    HumanBoneMapping* arm = test::FindMapping(description, "LeftUpperArm");
    arm->limit.useCustomLimit = true;
    arm->limit.min = Vector3f(-30, -20, -10);
    arm->limit.max = Vector3f(30, 20, 10);
    test::BuiltAvatar custom;
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(custom, tree.Root(), description, {kAvatarTypeHuman, true}).c_str(), "");

    const Skeleton& a = *plain.Constant()->m_Human->m_Skeleton;
    const Skeleton& b = *custom.Constant()->m_Human->m_Skeleton;
    ASSERT_EQ(a.m_AxesCount, b.m_AxesCount);
    // From bone to node to axes: the bone index names a node of the human skeleton, and that node
    // names its entry in the array of axes.
    const int32_t armAxes = b.m_Node[custom.Constant()->m_Human->m_HumanBoneIndex[kLeftUpperArm]].m_AxesId;
    for (uint32_t k = 0; k < a.m_AxesCount; ++k)
    {
        const SkeletonLimit& x = a.m_AxesArray[k].m_Limit;
        const SkeletonLimit& y = b.m_AxesArray[k].m_Limit;
        if (int32_t(k) != armAxes)
        {
            // The limit of one bone must not touch another, so these are compared exactly between
            // the two builds.
            EXPECT_EQ(x.m_Min.x, y.m_Min.x) << k;
            EXPECT_EQ(x.m_Max.z, y.m_Max.z) << k;
            continue;
        }
        // Makes sure that the set-up's own limit was a different one, or the numbers below would
        // prove nothing.
        EXPECT_NE(x.m_Min.x, y.m_Min.x);
        // 30 degrees are 30 * pi / 180 = 0.5236 radians, 20 are 0.3491 and 10 are 0.1745.
        EXPECT_NEAR(y.m_Min.x, -0.5236f, 1e-4f);
        EXPECT_NEAR(y.m_Min.y, -0.3491f, 1e-4f);
        EXPECT_NEAR(y.m_Min.z, -0.1745f, 1e-4f);
        EXPECT_NEAR(y.m_Max.x, 0.5236f, 1e-4f);
        EXPECT_NEAR(y.m_Max.y, 0.3491f, 1e-4f);
        EXPECT_NEAR(y.m_Max.z, 0.1745f, 1e-4f);
        EXPECT_EQ(y.m_Max.w, 0.0f);
    }
    // The human skeleton's top node carries the hips' parent and the hips is its node 1.
    const AvatarConstant& constant = *custom.Constant();
    EXPECT_EQ(constant.m_Human->m_HumanBoneIndex[kHips], 1);
    // The ID is the hash of the path below the root. Armature is a child of the root, so its path
    // is its name alone, 8 characters long.
    EXPECT_EQ(b.m_ID[0], ComputeCrc32("Armature", 8));
}

TEST(AvatarBuilder, AHumanWithoutFingersHasNoHands)
{
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    HumanDescription description = test::HumanoidDescription(tree);
    // Removes the mappings only: the finger transforms stay in the tree, so it is the missing
    // mappings that decide that there is no hand.
    for (int32_t f = 0; f < kHandBoneCount; ++f)
    {
        test::RemoveMapping(description, HumanTrait::LeftFingerBoneName(f));
        test::RemoveMapping(description, HumanTrait::RightFingerBoneName(f));
    }
    test::BuiltAvatar avatar;
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(avatar, tree.Root(), description, {kAvatarTypeHuman, true}).c_str(), "");
    const Human& human = *avatar.Constant()->m_Human;
    EXPECT_FALSE(human.m_HasLeftHand);
    EXPECT_FALSE(human.m_HasRightHand);
    EXPECT_TRUE(human.m_LeftHand.IsNull());
    EXPECT_TRUE(human.m_RightHand.IsNull());
    // The validation has to accept a human whose two hand pointers are null.
    EXPECT_TRUE(AvatarConstantValidate(avatar.Constant(), "built"));
}

TEST(AvatarBuilder, BuildsGiveBackEveryWorkingAllocation)
{
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    const HumanDescription description = test::HumanoidDescription(tree);
    test::BuiltAvatar avatar;
    ASSERT_STREQ(AvatarBuilder::BuildAvatar(avatar, tree.Root(), description, {kAvatarTypeHuman, true}).c_str(), "");
    // Taken after a first build, so the count already includes the copy that the avatar keeps. A
    // later build replaces that copy and has to end at the same number.
    const int64_t live = test::LiveAllocationCount();
    for (int k = 0; k < 3; ++k)
    {
        // The avatar replaces its copy; everything the build made for itself is gone.
        ASSERT_STREQ(AvatarBuilder::BuildAvatar(avatar, tree.Root(), description, {kAvatarTypeHuman, true}).c_str(), "");
        EXPECT_EQ(test::LiveAllocationCount(), live);
        {
            // The changed description lives in this inner block, so its own allocations are given
            // back before the count is read again.
            HumanDescription refused = description;
            test::RemoveMapping(refused, "Hips");
            // Without a mapping for the hips the build is refused, and the error text is the only
            // sign of it. The unchanged count afterwards also shows that the avatar's earlier copy
            // was not dropped.
            EXPECT_FALSE(AvatarBuilder::BuildAvatar(avatar, tree.Root(), refused, {kAvatarTypeHuman, true}).empty());
        }
        EXPECT_EQ(test::LiveAllocationCount(), live) << "a refused build keeps nothing either";
    }
}

// Adds nothing to its base, which brings WriteFile, Load and Find; it gives the scene test a suite
// name of its own.
class AvatarBuilderSceneTest : public test::LoadedGameObjectTest
{
};

TEST_F(AvatarBuilderSceneTest, AHumanoidLoadedFromASceneFileBuildsAsTheReferenceSays)
{
    // The hierarchy written as a scene and loaded back: the builder reads the loaded transforms.
    test::TransformTree tree;
    test::BuildHumanoid(tree);
    AssetFileWriter writer;
    // Writes two objects for each node, the game object and then its transform, in the order of
    // the tree.
    for (const test::TreeNode& node : tree.nodes)
    {
        writer.AddObject(*node.gameObject);
        writer.AddObject(*node.gameObject->QueryTransform());
    }
    const std::string path = WriteFile(writer, "humanoid.morix");
    // Two objects for each node are expected back. The root's game object was written first, so it
    // is the first ID in the result.
    const std::vector<InstanceID> loaded = Load(path, int64_t(2 * tree.nodes.size()), test::LoadKind::kScene);
    GameObject* root = Find<GameObject>(loaded[0]);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->QueryTransform(), nullptr);
    // A look at the loaded hierarchy before the build, so that broken links between transforms are
    // not taken for an error of the builder.
    ASSERT_EQ(root->QueryTransform()->GetChildCount(), 2u);

    // Description and reference both come from the tree in memory, while the build below gets the
    // loaded root. A value lost in writing or loading therefore shows as a difference.
    const HumanDescription description = test::HumanoidDescription(tree);
    // The same loaded hierarchy serves both types: human with the filter, then generic with every
    // transform.
    for (AvatarBuildOptions options : {AvatarBuildOptions{kAvatarTypeHuman, true}, AvatarBuildOptions{kAvatarTypeGeneric, false}})
    {
        test::BuiltAvatar avatar;
        ASSERT_STREQ(AvatarBuilder::BuildAvatar(avatar, *root, description, options).c_str(), "");
        const test::ReferenceLines reference = test::RunBuilderReference(tree, description, options);
        ExpectAvatarSkeleton(*avatar.Constant(), avatar.names, reference);
        if (options.avatarType == kAvatarTypeHuman)
            ExpectHuman(*avatar.Constant(), reference);
        else
            ExpectGeneric(*avatar.Constant(), reference);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
