// Animator binding sets on real hierarchies, from tables of real clips: the trimming of
// constant transform bindings against the scene and against the avatar's default pose (NaN
// and a negated quaternion count as different), defaults read into the value array, the slot
// rule across unbound and destroyed targets, human bones left unbound, the optimized form's
// node slots, scale mask and unbound paths. Euler defaults against GLM's eulerAngles; path
// hashes from Python's zlib.crc32; expected defaults are the values the test wrote.
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Rendering/Flares/LensFlare.h"
#include "Modules/Animation/BindingTables/AvatarTransformBindings.h"
#include "Modules/Animation/BindingTables/GenericBindingTable.h"
#include "Modules/Animation/PropertyBinding/AnimationBindingManager.h"
#include "Modules/Animation/Tests/Fixtures/BindingClips.h"
#include "Modules/Animation/Tests/Fixtures/BindingHierarchies.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::Bind;
using test::ClipRecipe;
using test::TransformBind;

// These numbers serve both as the property of a clip's transform binding and as the kind of the
// bound entry, so the tests compare the two directly. Rotations come under two of them, 2 and 4,
// which share one run of quaternion slots.
constexpr uint32_t kPosition = 1;
constexpr uint32_t kQuaternion = 2;
constexpr uint32_t kScale = 3;
constexpr uint32_t kEuler = 4;
// A NaN compares unequal to every number, itself included, so a NaN constant cannot pass as equal
// to the scene and its binding has to stay.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Scales the four parts to length 1, so (0, 0.6, 0, 0.8) comes back as it was, up to rounding. The
// parts must not all be zero, since the length is the divisor.
Quaternionf Unit(float x, float y, float z, float w)
{
    const float n = std::sqrt(x * x + y * y + z * z + w * w);
    return Quaternionf(x / n, y / n, z / n, w / n);
}

// Root / {A / C, B (lens flare)}; the clip animates the positions of A, B and the root, B's
// brightness (float) and fade speed (as an enumeration: an int), and holds constants for C's
// position and Euler angles, B's scale and A's quaternion, equal to the scene unless changed.
class BindingSetScene : public ::testing::Test
{
protected:
    // The second argument of Add is the parent's index, and indices count up from the root at 0: A
    // is 1, C is 2 under A, B is 3. The tests rely on these numbers, as in tree[1] and tree[3].
    BindingSetScene() : tree("Root")
    {
        tree.Add("A", 0, Vector3f(1, 2, 3));
        tree.Add("C", 1, Vector3f(0, 0, 1));
        tree.Add("B", 0, Vector3f(4, 5, 6), Quaternionf(), Vector3f(1, 1, 1), "LensFlare");
        flare = tree[3].GetGameObject().QueryComponent<LensFlare>();
        flare->SetBrightness(0.25f);
        // Negative with a fraction, so that the ways of making it an int differ: truncation gives
        // -2, while rounding down or to the nearest gives -3.
        flare->SetFadeSpeed(-2.7f);
        const std::vector<uint32_t> h = test::ZlibCrc32({"A", "A/C", "B", "m_Brightness", "m_FadeSpeed"});
        hA = h[0], hC = h[1], hB = h[2], brightness = h[3], fadeSpeed = h[4];
    }
    ~BindingSetScene() override
    {
        // The destructor's body runs before the members go, so the allocator is still there to
        // take the table back.
        DestroyGenericBindingTable(table, allocator);
        for (AnimationClip* clip : clips)
            Object::Delete(clip);
    }

    // The clip with its constants (C position, C Euler, B scale, A quaternion).
    GenericBindingTable& Table(const std::vector<float>& constants = {0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1})
    {
        const int32_t flareID = LensFlare::GetStaticTypeRecord()->classID;
        ClipRecipe recipe;
        // Counts floats, not bindings: three positions of 3, the brightness and the fade speed
        // make 9 + 1 + 1 = 11. The constants serve the other four bindings with 3 + 3 + 3 + 4 = 13
        // floats. Change a binding and its count has to change with it.
        recipe.streamed = 11;
        recipe.constants = constants;
        // The values are dealt out in this order, streamed ones first, so the first five bindings
        // are animated and the last four read the constants. The trailing 1 on the fade speed
        // makes it an int curve.
        recipe.bindings = {TransformBind(hA, kPosition),
                           TransformBind(hB, kPosition),
                           TransformBind(0, kPosition),
                           Bind(hB, brightness, flareID),
                           Bind(hB, fadeSpeed, flareID, 0, 0, 0, 1),
                           TransformBind(hC, kPosition),
                           TransformBind(hC, kEuler, 4),
                           TransformBind(hB, kScale),
                           TransformBind(hA, kQuaternion)};
        // The list keeps each clip until the fixture ends, as Table may run several times in one
        // test, while just the newest table is held.
        clips.push_back(test::MakeBindingClip(recipe));
        dynamic_array<AnimationClip*> list(kMemTempAlloc);
        list.push_back(clips.back());
        // On the first call the table is still null. Later calls must release the old one before
        // the pointer is overwritten, and a reference returned earlier is dead from here on.
        DestroyGenericBindingTable(table, allocator);
        table = CreateGenericBindingTable(list, allocator);
        EXPECT_NE(table, nullptr);
        // The flare's two curves are no transforms, so the eleven streamed floats give three
        // animated transforms; the four constants bring the total to seven.
        EXPECT_EQ(table->animatedTransformCount, 3u);
        EXPECT_EQ(table->transformCount, 7u);
        return *table;
    }
    // Finds an entry by what it binds, because the built order need not be the recipe's: the
    // root's position is third in the recipe but comes first among the positions. The index also
    // fits a set's entries, as long as trimming has not cut that entry off. On a miss the test is
    // marked failed and 0 stands in, so later checks on that index mean nothing.
    uint64_t IndexOf(uint32_t path, uint32_t property) const
    {
        for (uint64_t i = 0; i < table->transformCount; ++i)
            if (table->transformBindings[i].path == path && table->transformBindings[i].kind == property)
                return i;
        ADD_FAILURE() << "no such binding";
        return 0;
    }
    // The slot of transform entry i by the slot rule.
    int32_t SlotOf(const AnimatorBindingSet& set, uint64_t entry) const
    {
        // An entry's slot is the number of earlier entries of its family, bound or not. For the
        // kinds 1, 1, 4, 1, 2 the slots are 0, 1, 0, 2, 1, as Euler angles and quaternions count
        // together. Leaving out an unbound entry would shift the later slots of its family.
        int32_t slot = 0;
        const auto family = [](uint32_t property) { return property == kEuler ? kQuaternion : property; };
        for (uint64_t i = 0; i < entry; ++i)
            if (family(uint32_t(set.transformEntries[i].kind)) == family(uint32_t(set.transformEntries[entry].kind)))
                ++slot;
        return slot;
    }

    test::SceneTree tree;
    // The paths stand in the order of the scene's indices, so node 3 and tree[3] are both B. The
    // second list gives each node's parent, with -1 for the root.
    test::BindingAvatar avatar{{"", "A", "A/C", "B"}, {-1, 0, 1, 0}};
    LensFlare* flare = nullptr;
    uint32_t hA = 0, hC = 0, hB = 0, brightness = 0, fadeSpeed = 0;
    std::vector<AnimationClip*> clips;
    GenericBindingTable* table = nullptr;
    test::RecordingBlobAllocator allocator;
};

// Trimming cuts from the end of the constant entries, so one that differs keeps those before it,
// equal or not. Were C's Euler binding at index 5, the set would hold six entries, three animated
// and three constant. With no difference it holds just the animated three.
TEST_F(BindingSetScene, ConstantsThatMatchTheSceneAreTrimmedUpToTheLastDifference)
{
    // The second case is 9e-6 off and counts as equal. In the last, (0, 0, 0, -1) is the same
    // rotation as (0, 0, 0, 1), yet w differs by 2, so the binding is kept.
    const struct Case
    {
        const char* name;
        std::vector<float> constants;
        std::vector<std::pair<uint32_t, uint32_t>> differing; // {path 0 A 1 C 2 B, kind}
    } kCases[] = {
        {"all equal", {0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1}, {}},
        {"within 1e-5", {0, 0, 1.000009f, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1}, {}},
        {"Euler angle differs", {0, 0, 1, 0, 10, 0, 1, 1, 1, 0, 0, 0, 1}, {{1, kEuler}}},
        {"position differs", {0, 0, 1.5f, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1}, {{1, kPosition}}},
        {"NaN scale", {0, 0, 1, 0, 0, 0, 1, kNaN, 1, 0, 0, 0, 1}, {{2, kScale}}},
        {"negated quaternion", {0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, -1}, {{0, kQuaternion}}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        GenericBindingTable& built = Table(c.constants);
        // The count starts from the animated entries, which stay whatever their values are. The +
        // 1 below turns the index of the last differing entry into a count.
        uint64_t expected = built.animatedTransformCount;
        for (auto [which, kind] : c.differing)
            expected = std::max(expected, IndexOf(which == 0 ? hA : which == 1 ? hC : hB, kind) + 1);
        for (bool trim : {true, false})
        {
            AnimatorBindingSet* set = CreateAnimatorBindingSet(built, tree.Root(), avatar.Constant(), trim, allocator);
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(set->transformCount, trim ? expected : built.transformCount);
            // The flag says that trimming was asked for and left no constant binding. Without
            // trimming it is 0 even when the constants all equal the scene.
            EXPECT_EQ(set->constantsAtDefault, trim && expected == built.animatedTransformCount ? 1 : 0);
            // A trimmed binding takes one value out of the array, however many floats it has: when
            // all four constants go, the array is shorter by 4, not by 13.
            EXPECT_EQ(set->valueStore->valueConstant->m_ValueArray.size(),
                      built.clipSet->values->m_ValueArray.size() - uint32_t(built.transformCount - set->transformCount));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(set) % 64, 0u);
            DestroyAnimatorBindingSet(set, allocator);
        }
    }
}

TEST_F(BindingSetScene, DefaultsComeFromTheSceneByTheSlotRule)
{
    GenericBindingTable& built = Table();
    // Taken once the table exists, so the comparison at the end measures the set's own
    // allocations.
    const int live = allocator.Live();
    AnimatorBindingSet* set = CreateAnimatorBindingSet(built, tree.Root(), avatar.Constant(), false, allocator);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->transformCount, 7u);
    const ValueArray& values = *set->valueStore->values;
    for (uint64_t i = 0; i < set->transformCount; ++i)
    {
        // A transform entry carries its Transform as the target and leaves value and binder null;
        // the kind alone says which part of the transform is meant.
        const BoundProperty& entry = set->transformEntries[i];
        ASSERT_NE(entry.target, nullptr) << i;
        EXPECT_EQ(entry.value, nullptr);
        EXPECT_EQ(entry.binder, nullptr);
        const Transform& transform = *static_cast<Transform*>(entry.target);
        const int32_t slot = SlotOf(*set, i);
        if (entry.kind == kPosition)
        {
            const float3& p = values.m_PositionValues[size_t(slot)];
            EXPECT_EQ(p.x, transform.GetLocalPosition().x);
            EXPECT_EQ(p.z, transform.GetLocalPosition().z);
            EXPECT_EQ(p.w, 0.0f);
            if (entry.target == &tree.Root())
            {
                EXPECT_EQ(set->rootPositionSlot, slot);
            }
        }
        else if (entry.kind == kScale)
        {
            EXPECT_EQ(values.m_ScaleValues[size_t(slot)].w, 0.0f);
        }
    }
    // The clip moves the root but neither turns nor scales it, and -1 stands for no slot.
    EXPECT_EQ(set->rootRotationSlot, -1);
    EXPECT_EQ(set->rootScaleSlot, -1);
    ASSERT_EQ(set->floatCount, 1u);
    EXPECT_EQ(set->floatCurves[0].target, flare);
    EXPECT_EQ(values.m_FloatValues[0], 0.25f);
    ASSERT_EQ(set->intCount, 1u);
    EXPECT_EQ(values.m_IntValues[0], -2) << "ints truncate toward zero";
    DestroyAnimatorBindingSet(set, allocator);
    EXPECT_EQ(allocator.Live(), live) << "the set gave back all it took";
}

TEST_F(BindingSetScene, ADestroyedPositionTargetKeepsTheSlotsOfTheEntriesAfterIt)
{
    GenericBindingTable& built = Table();
    AnimatorBindingSet* set = CreateAnimatorBindingSet(built, tree.Root(), avatar.Constant(), true, allocator);
    ASSERT_NE(set, nullptr);
    // The root's position (path hash 0) comes first; the next two are A's and B's.
    std::vector<uint64_t> positions;
    for (uint64_t i = 0; i < set->transformCount; ++i)
        if (set->transformEntries[i].kind == kPosition)
            positions.push_back(i);
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(set->transformEntries[positions[0]].target, &tree.Root());
    Transform* doomedTarget = static_cast<Transform*>(set->transformEntries[positions[1]].target);
    Transform* keptTarget = static_cast<Transform*>(set->transformEntries[positions[2]].target);
    // Which of A and B comes second depends on the table's order, so the test works out the index
    // to destroy instead of fixing it. The third position entry then belongs to the other one.
    const size_t doomed = doomedTarget == &tree[1] ? 1 : 3;
    tree.Destroy(doomed);
    // Destruction clears the target but leaves the kind. The kind is what keeps the dead entry
    // counted in the position family.
    EXPECT_EQ(set->transformEntries[positions[1]].target, nullptr);
    EXPECT_EQ(set->transformEntries[positions[1]].kind, kPosition);
    // Moving the surviving target makes the second read visible: the slots are root 0, destroyed
    // 1, survivor 2, so 9 must land in slot 2. Had the dead entry been passed over in the count,
    // it would land in slot 1.
    keptTarget->SetLocalPosition(Vector3f(9, 8, 7));
    AnimatorBindingSet::ReadDefaultValues(*set, avatar.Constant(), true);
    EXPECT_EQ(SlotOf(*set, positions[2]), 2);
    EXPECT_EQ(set->valueStore->values->m_PositionValues[2].x, 9.0f);
    // B is the object that carries the flare, so the curve can be checked in this case alone.
    // Unlike a transform entry, a cleared float curve loses its kind too.
    if (doomed == 3)
    {
        EXPECT_EQ(set->floatCurves[0].kind, kBoundPropertyNone) << "the flare went with its game object";
    }
    DestroyAnimatorBindingSet(set, allocator);
}

TEST_F(BindingSetScene, AHumanBoneOfAHumanAvatarStaysUnboundButKeepsItsSlot)
{
    GenericBindingTable& built = Table();
    // Node 1 is A. The table was built without the avatar, so its indices hold for the set below,
    // which is made untrimmed and has an entry for each binding.
    avatar.SetHumanBones({1}, true);
    AnimatorBindingSet* set = CreateAnimatorBindingSet(built, tree.Root(), avatar.Constant(), false, allocator);
    ASSERT_NE(set, nullptr);
    const uint64_t aPosition = IndexOf(hA, kPosition);
    const uint64_t bPosition = IndexOf(hB, kPosition);
    EXPECT_EQ(set->transformEntries[aPosition].target, nullptr);
    EXPECT_EQ(set->transformEntries[IndexOf(hA, kQuaternion)].target, nullptr);
    EXPECT_EQ(set->transformEntries[bPosition].target, &tree[3]);
    // The node slots follow the walk's nodes: A's is not bound, B's and the root's are.
    const SkeletonNodeValueSlots* slots = set->valueStore->nodeSlots;
    ASSERT_NE(slots, nullptr);
    // Two numberings meet here: nodeSlots is indexed by avatar node, while SlotOf counts entries.
    // A has an entry that uses up a position slot, yet its node shows -1 because nothing is bound
    // there. B's slot still counts A's entry if that one comes earlier.
    EXPECT_EQ(slots[1].m_PositionIndex, -1);
    EXPECT_EQ(slots[3].m_PositionIndex, SlotOf(*set, bPosition));
    EXPECT_EQ(slots[3].m_ScaleIndex, SlotOf(*set, IndexOf(hB, kScale)));
    DestroyAnimatorBindingSet(set, allocator);
}

TEST(ReadTransformPropertyTest, EulerAnglesMatchGlmInRotationOrderZXY)
{
    test::SceneTree tree("Root");
    Transform* t = tree.Add("T", 0);
    // The third rotation turns about y alone, by 2 * atan2(0.6, 0.8), about 73.74 degrees. It
    // should come out as (0, 73.74, 0).
    const Quaternionf rotations[] = {Unit(0.1f, 0.2f, 0.3f, 0.9f), Unit(-0.5f, 0.1f, 0.7f, 0.2f), Unit(0, 0.6f, 0, 0.8f), Quaternionf()};
    for (const Quaternionf& q : rotations)
    {
        t->SetLocalRotation(q);
        // The expected angles are worked out from what the transform holds, so a change made while
        // storing q cannot show up as a difference.
        const Quaternionf stored = t->GetLocalRotation();
        // The marker 7 shows how much is written: Euler angles fill three floats, and the fourth
        // must keep its 7.
        float out[4] = {7, 7, 7, 7};
        ReadTransformProperty(*t, kEuler, out);
        // Order 4 is R = Ry Rx Rz; relabelling the axes (z, x, y) as (x, y, z) turns it into
        // GLM's R = Rz Ry Rx, whose angles are then (about z, about x, about y).
        const glm::vec3 angles = glm::eulerAngles(glm::quat(stored.w, stored.z, stored.x, stored.y));
        // GLM gives radians, so 180 / pi brings them to the degrees of the result.
        const float degrees = 57.295776f;
        EXPECT_NEAR(out[0], angles.y * degrees, 2e-3f);
        EXPECT_NEAR(out[1], angles.z * degrees, 2e-3f);
        EXPECT_NEAR(out[2], angles.x * degrees, 2e-3f);
        EXPECT_EQ(out[3], 7.0f);
    }
    float untouched[4] = {5, 5, 5, 5};
    // 9 is none of the four kinds, and for such a kind the buffer must stay as the caller left it.
    ReadTransformProperty(*t, 9, untouched);
    EXPECT_EQ(untouched[0], 5.0f);
}

// The optimized form: the root's children A, B (lens flare) and Z (lens flare, no node), the
// avatar's default pose giving the constants and the defaults.
class OptimizedBindingSet : public ::testing::Test
{
protected:
    // Scene indices and avatar nodes part here: B is tree[2] but node 3, because the avatar has
    // A/C as node 2 and the scene has no such object. Z is tree[3] and has no node at all.
    OptimizedBindingSet() : tree("Root")
    {
        tree.Add("A", 0);
        tree.Add("B", 0, Vector3f(0, 0, 0), Quaternionf(), Vector3f(1, 1, 1), "LensFlare");
        tree.Add("Z", 0, Vector3f(0, 0, 0), Quaternionf(), Vector3f(1, 1, 1), "LensFlare");
        const std::vector<uint32_t> h = test::ZlibCrc32({"A", "A/C", "B", "Z", "m_Brightness"});
        hA = h[0], hC = h[1], hB = h[2], hZ = h[3], brightness = h[4];
        // These poses differ from the scene, where B for one stands at the origin, so a default
        // read from a transform instead of the avatar would show.
        avatar.SetDefault(1, xform{float3(1, 2, 3, 0), float4(0, 0, 0, 1), float3(2, 2, 2, 0)});
        avatar.SetDefault(2, xform{float3(0, 0, 1, 0), float4(0, 0, 0, 1), float3(1, 1, 1, 0)});
        avatar.SetDefault(3, xform{float3(4, 5, 6, 0), float4(0, 0.6f, 0, 0.8f), float3(1, 1, 1, 0)});
        // The brightness is no part of the avatar's pose. Its default has to come from the
        // component in the scene.
        tree[2].GetGameObject().QueryComponent<LensFlare>()->SetBrightness(0.75f);
    }
    ~OptimizedBindingSet() override
    {
        DestroyGenericBindingTable(table, allocator);
        Object::Delete(clip);
    }
    // A position, B rotation animated; A scale and C Euler angles constant.
    GenericBindingTable& Table(const std::vector<float>& constants)
    {
        // Call this once per test: it sets clip and table anew, and the destructor releases just
        // the pair held last.
        const int32_t flareID = LensFlare::GetStaticTypeRecord()->classID;
        ClipRecipe recipe;
        // A's position, B's quaternion and two brightness curves make 3 + 4 + 1 + 1 = 9 floats.
        // The constants must then hold six, A's scale followed by C's angles.
        recipe.streamed = 9;
        recipe.constants = constants;
        recipe.bindings = {TransformBind(hA, kPosition),  TransformBind(hB, kQuaternion), Bind(hB, brightness, flareID),
                           Bind(hZ, brightness, flareID), TransformBind(hA, kScale),      TransformBind(hC, kEuler, 4)};
        clip = test::MakeBindingClip(recipe);
        dynamic_array<AnimationClip*> list(kMemTempAlloc);
        list.push_back(clip);
        table = CreateGenericBindingTable(list, allocator);
        EXPECT_NE(table, nullptr);
        return *table;
    }

    test::SceneTree tree;
    test::BindingAvatar avatar{{"", "A", "A/C", "B"}, {-1, 0, 1, 0}};
    uint32_t hA = 0, hC = 0, hB = 0, hZ = 0, brightness = 0;
    AnimationClip* clip = nullptr;
    GenericBindingTable* table = nullptr;
    test::RecordingBlobAllocator allocator;
};

TEST_F(OptimizedBindingSet, DefaultsNodeSlotsAndTrimmingComeFromTheAvatarsDefaultPose)
{
    GenericBindingTable& built = Table({2, 2, 2, 0, 0, 0});
    AvatarTransformBindings* exposed = CreateExposedTransformBindings(tree.Root(), avatar.Constant(), allocator);
    ASSERT_NE(exposed, nullptr);
    // A and B are exposed. Z has a transform but no avatar node, C has a node but no transform,
    // and the root is not counted.
    ASSERT_EQ(exposed->exposedCount, 2u);
    AnimatorBindingSet* set = CreateOptimizedAnimatorBindingSet(built, tree.Root(), avatar.Constant(), *exposed, true, allocator);
    ASSERT_NE(set, nullptr);
    // This form has no entry per transform; its transform values are found through the node slots
    // checked below.
    EXPECT_EQ(set->transformCount, 0u);
    EXPECT_EQ(set->transformEntries, nullptr);
    EXPECT_EQ(set->constantsAtDefault, 1) << "(2, 2, 2) and (0, 0, 0) are the default pose";
    EXPECT_EQ(set->valueStore->valueConstant->m_ValueArray.size(), built.clipSet->values->m_ValueArray.size() - 2);
    const SkeletonNodeValueSlots* slots = set->valueStore->nodeSlots;
    EXPECT_EQ(slots[1].m_PositionIndex, 0);
    EXPECT_EQ(slots[3].m_QuaternionIndex, 0);
    EXPECT_EQ(slots[1].m_ScaleIndex, -1) << "the trimmed scale has no slot";
    const ValueArray& values = *set->valueStore->values;
    // 2 is the y of A's position in the avatar's default pose, set in the constructor as (1, 2,
    // 3).
    EXPECT_EQ(values.m_PositionValues[0].y, 2.0f);
    EXPECT_EQ(values.m_QuaternionValues[0].y, 0.6f);
    EXPECT_EQ(values.m_QuaternionValues[0].w, 0.8f);
    // B's flare binds through its node; Z names no node and stays unbound.
    ASSERT_EQ(set->floatCount, 2u);
    // An unbound curve keeps its place in the count, so each curve's index is still its float
    // slot. The loop looks for the bound one, as the order of B and Z is up to the table.
    int bound = 0;
    for (uint64_t i = 0; i < set->floatCount; ++i)
        if (set->floatCurves[i].kind != kBoundPropertyNone)
        {
            ++bound;
            EXPECT_EQ(set->floatCurves[i].target, tree[2].GetGameObject().QueryComponent<LensFlare>());
            EXPECT_EQ(values.m_FloatValues[size_t(i)], 0.75f);
        }
    EXPECT_EQ(bound, 1);
    // A's scale binding flags A (exposed 0), not B.
    ASSERT_EQ(set->scaleMaskCount, 2u);
    EXPECT_EQ(set->scaleMask[0], 1);
    EXPECT_EQ(set->scaleMask[1], 0);
    DestroyAnimatorBindingSet(set, allocator);

    // A scale constant that is not the default pose stays, with its slot and default.
    GenericBindingTable* other = nullptr;
    {
        ClipRecipe recipe;
        recipe.streamed = 9;
        // The first constant is 3 where the pose has 2, which keeps the scale binding. The default
        // in its slot is still the pose's 2, not the clip's 3, as checked below.
        recipe.constants = {3, 2, 2, 0, 0, 0};
        recipe.bindings = {TransformBind(hA, kPosition),
                           TransformBind(hB, kQuaternion),
                           Bind(hB, brightness, LensFlare::GetStaticTypeRecord()->classID),
                           Bind(hZ, brightness, LensFlare::GetStaticTypeRecord()->classID),
                           TransformBind(hA, kScale),
                           TransformBind(hC, kEuler, 4)};
        AnimationClip* second = test::MakeBindingClip(recipe);
        dynamic_array<AnimationClip*> list(kMemTempAlloc);
        list.push_back(second);
        other = CreateGenericBindingTable(list, allocator);
        ASSERT_NE(other, nullptr);
        set = CreateOptimizedAnimatorBindingSet(*other, tree.Root(), avatar.Constant(), *exposed, true, allocator);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->constantsAtDefault, 0);
        EXPECT_EQ(set->valueStore->nodeSlots[1].m_ScaleIndex, 0);
        EXPECT_EQ(set->valueStore->values->m_ScaleValues[0].x, 2.0f);
        DestroyAnimatorBindingSet(set, allocator);
        DestroyGenericBindingTable(other, allocator);
        Object::Delete(second);
    }
    DestroyAvatarTransformBindings(exposed, allocator);
}

TEST_F(OptimizedBindingSet, DefaultsAreTheDefaultPoseOfTheAvatarsBlob)
{
    // Constants off the default pose (A's scale 0, C's angles (3, 2, 2)) keep every constant
    // binding, so all four parts have slots: A's position and scale, B's and C's rotations.
    GenericBindingTable& built = Table({0, 0, 0, 3, 2, 2});
    LinearBlobAllocator storage(kMemTempAlloc);
    size_t size = 0;
    // From here on the blob image takes the place of avatar.Constant(), so the set and the
    // reference script start from the same bytes.
    const AvatarConstant* image = BuildBlob(avatar.Constant(), storage, &size);
    ASSERT_NE(image, nullptr);
    std::istringstream model(
        test::RunReference(MORIX_BINDING_TABLE_REFERENCE_SCRIPT, "pose", std::string(reinterpret_cast<const char*>(image), size)));
    AvatarTransformBindings* exposed = CreateExposedTransformBindings(tree.Root(), *image, allocator);
    ASSERT_NE(exposed, nullptr);
    AnimatorBindingSet* set = CreateOptimizedAnimatorBindingSet(built, tree.Root(), *image, *exposed, true, allocator);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->constantsAtDefault, 0);
    const ValueArray& values = *set->valueStore->values;
    // Comparing bits is stricter than comparing floats: 0.0f == -0.0f holds, but their words
    // differ. The copy through memcpy is the well-defined way to read a float's bits.
    const auto bits = [](float value) {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        return word;
    };
    int compared = 0;
    for (uint32_t node = 0; node < 4; ++node)
    {
        // The script gives twelve words per node in groups of four: position from 0, rotation from
        // 4, scale from 8. They must be read even for a node without slots, or the stream would
        // fall out of step for the next node.
        uint32_t words[12] = {};
        for (uint32_t& word : words)
            model >> std::hex >> word;
        const SkeletonNodeValueSlots& slots = set->valueStore->nodeSlots[node];
        if (slots.m_PositionIndex >= 0)
        {
            const float3& t = values.m_PositionValues[size_t(slots.m_PositionIndex)];
            EXPECT_EQ(bits(t.x), words[0]) << node;
            EXPECT_EQ(bits(t.y), words[1]) << node;
            EXPECT_EQ(bits(t.z), words[2]) << node;
            ++compared;
        }
        // C's binding holds Euler angles, yet its slot is a quaternion one, and the default stored
        // there is the pose's quaternion.
        if (slots.m_QuaternionIndex >= 0)
        {
            const float4& q = values.m_QuaternionValues[size_t(slots.m_QuaternionIndex)];
            EXPECT_EQ(bits(q.x), words[4]) << node;
            EXPECT_EQ(bits(q.y), words[5]) << node;
            EXPECT_EQ(bits(q.z), words[6]) << node;
            EXPECT_EQ(bits(q.w), words[7]) << node;
            ++compared;
        }
        if (slots.m_ScaleIndex >= 0)
        {
            const float3& s = values.m_ScaleValues[size_t(slots.m_ScaleIndex)];
            EXPECT_EQ(bits(s.x), words[8]) << node;
            EXPECT_EQ(bits(s.z), words[10]) << node;
            ++compared;
        }
    }
    // A slot of -1 skips its checks, so without this count the test would pass with nothing
    // compared.
    EXPECT_EQ(compared, 4);
    DestroyAnimatorBindingSet(set, allocator);
    DestroyAvatarTransformBindings(exposed, allocator);
}

TEST_F(OptimizedBindingSet, AHumanBoneInheritsNoScale)
{
    GenericBindingTable& built = Table({2, 2, 2, 0, 0, 0});
    avatar.SetHumanBones({1}, true);
    AvatarTransformBindings* exposed = CreateExposedTransformBindings(tree.Root(), avatar.Constant(), allocator);
    ASSERT_NE(exposed, nullptr);
    AnimatorBindingSet* set = CreateOptimizedAnimatorBindingSet(built, tree.Root(), avatar.Constant(), *exposed, false, allocator);
    ASSERT_NE(set, nullptr);
    // The table binds the same scale of A as in the first test of this fixture, where the mask was
    // 1. Marking A as a human bone is what turns it to 0.
    EXPECT_EQ(set->scaleMask[0], 0);
    // The constants do equal the default pose, but this set was made without trimming, which alone
    // keeps the flag at 0.
    EXPECT_EQ(set->constantsAtDefault, 0);
    DestroyAnimatorBindingSet(set, allocator);

    // Without a skeleton nothing binds.
    test::BindingAvatar bare({"", "A", "A/C", "B"}, {-1, 0, 1, 0}, false);
    // Even B's flare stays unbound, though its component is in the scene, because this form
    // reaches components through the avatar's nodes.
    set = CreateOptimizedAnimatorBindingSet(built, tree.Root(), bare.Constant(), *exposed, true, allocator);
    ASSERT_NE(set, nullptr);
    for (uint64_t i = 0; i < set->floatCount; ++i)
        EXPECT_EQ(set->floatCurves[i].kind, kBoundPropertyNone);
    // The slot table is null here, not filled with -1, so code that indexes it has to check the
    // pointer first.
    EXPECT_EQ(set->valueStore->nodeSlots, nullptr);
    DestroyAnimatorBindingSet(set, allocator);
    DestroyAvatarTransformBindings(exposed, allocator);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
