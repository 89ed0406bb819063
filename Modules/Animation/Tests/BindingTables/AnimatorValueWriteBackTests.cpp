// The write-back of an animator's values: notification runs over recording targets, the slot
// counters across skipped and unbound entries, the root's values with and without root motion,
// a whole set bound from a real clip written back, transform passes in jobs over many
// hierarchies, and the scripting form of clip infos.
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Rendering/Flares/LensFlare.h"
#include "Modules/Animation/BindingTables/GenericBindingTable.h"
#include "Modules/Animation/Records/AnimatorClipInfo.h"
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

// A value array of the given counts per family.
class Values
{
public:
    // Lists the types family by family and builds the array from that list. Within a family, slot
    // i is then simply element i: Values(3, 1, 1, 0, 0) has position slots 0 to 2 and one slot
    // each for rotation and scale.
    Values(uint32_t positions, uint32_t rotations, uint32_t scales, uint32_t floats, uint32_t ints)
    {
        std::vector<uint32_t> types;
        types.insert(types.end(), positions, kPositionType);
        types.insert(types.end(), rotations, kQuaternionType);
        types.insert(types.end(), scales, kScaleType);
        types.insert(types.end(), floats, kFloatType);
        types.insert(types.end(), ints, kIntType);
        // The constant describes the layout and the array is allocated from it, so it has to come
        // first; the destructor frees the two in the opposite order.
        m_Constant = ValueArrayConstantAllocFromTypes(types.data(), uint32_t(types.size()), m_Allocator);
        m_Values = ValueArrayAlloc(*m_Constant, m_Allocator);
    }
    ~Values()
    {
        ValueArrayFree(m_Values, m_Allocator);
        ValueArrayConstantFree(m_Constant, m_Allocator);
    }
    ValueArray& operator*() { return *m_Values; }
    ValueArray* operator->() { return m_Values; }

private:
    HeapBlobAllocator m_Allocator{kMemTempAlloc};
    ValueArrayConstant* m_Constant = nullptr;
    ValueArray* m_Values = nullptr;
};

// Changed curves on the same target that follow each other form one run and give one notification.
// A, B, A all changing gives three, as the target switches each time. With B unchanged, A is told
// just once: a curve that changes nothing does not end the run.
TEST(AnimatorValueWriteBack, EachChangedTargetIsNotifiedOncePerRun)
{
    const struct Case
    {
        const char* targets;  // one letter per float curve
        const char* changing; // 'y' where the written value differs from the stored one
        std::vector<std::string> notified;
    } kCases[] = {
        {"AAB", "yyy", {"A", "B"}}, {"ABA", "yyy", {"A", "B", "A"}}, {"ABA", "yny", {"A"}}, {"AB", "nn", {}}, {"A-B", "yyy", {"A", "B"}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.targets + std::string(" ") + c.changing);
        test::GameObjectBuilder builder;
        GameObject* holder = builder.MakeGameObject("Holder");
        test::RecordingComponent* a = builder.Append<test::RecordingComponent>(*holder, "A");
        test::RecordingComponent* b = builder.Append<test::RecordingComponent>(*holder, "B");
        const size_t count = std::strlen(c.targets);
        // The stored values all start at 1. A changing curve i gets 2 + i, which can never equal
        // 1; an unchanging one gets 1 again.
        std::vector<float> stored(count, 1.0f);
        std::vector<BoundProperty> curves(count);
        Values values(0, 0, 0, uint32_t(count), 0);
        for (size_t i = 0; i < count; ++i)
        {
            // The skipped curve still owns float slot i. In "A-B" the target B therefore reads
            // slot 2, whose value is 4.
            if (c.targets[i] == '-')
                continue; // an unbound curve (kind 0) is skipped
            // The curve points straight into stored, so that vector must not grow while the curves
            // are in use.
            curves[i] = BoundProperty{&stored[i], kBoundPropertyFloatField, nullptr, c.targets[i] == 'A' ? a : b};
            values->m_FloatValues[i] = c.changing[i] == 'y' ? 2.0f + float(i) : 1.0f;
        }
        // The set borrows local arrays and has just the fields this pass needs; it is never given
        // to DestroyAnimatorBindingSet.
        AnimatorBindingSet set{};
        set.floatCount = count;
        set.floatCurves = curves.data();
        // The log is shared by all recording components. Clearing it after they are built leaves
        // just the events of the write below.
        test::EventLog().clear();
        AnimatorBindingSet::WriteFloatValues(set, *values);
        std::vector<std::string> expected;
        for (const std::string& target : c.notified)
            expected.push_back(target + " Awake " + std::to_string(int(kAwakeModeAnimatedWrite)));
        EXPECT_EQ(test::EventLog(), expected);
        // The unchanged curves are compared as well: their field and slot must both still hold 1.
        for (size_t i = 0; i < count; ++i)
        {
            if (c.targets[i] != '-')
            {
                EXPECT_EQ(stored[i], values->m_FloatValues[i]) << i;
            }
        }
        test::EventLog().clear();
    }
}

TEST(AnimatorValueWriteBack, IntCurvesWriteTheirSlotsAsFloatsAndReferencesFollowThem)
{
    test::GameObjectBuilder builder;
    GameObject* holder = builder.MakeGameObject("Holder");
    test::RecordingComponent* a = builder.Append<test::RecordingComponent>(*holder, "A");
    int32_t fields[2] = {0, 0};
    BoundProperty ints[2] = {{&fields[0], kBoundPropertyIntField, nullptr, a}, {&fields[1], kBoundPropertyIntField, nullptr, a}};
    // There are three slots for two curves. The pass goes by intCount, so the 99 in slot 2 must
    // reach neither field.
    Values values(0, 0, 0, 0, 3);
    values->m_IntValues[0] = -3;
    values->m_IntValues[1] = 7;
    values->m_IntValues[2] = 99;
    AnimatorBindingSet set{};
    set.intCount = 2;
    set.intCurves = ints;
    test::EventLog().clear();
    AnimatorBindingSet::WriteIntValues(set, *values);
    EXPECT_EQ(fields[0], -3);
    EXPECT_EQ(fields[1], 7);
    // Both fields changed, but they sit next to each other on one component, which makes a single
    // run and a single event.
    EXPECT_EQ(test::EventLog().size(), 1u);
    // A reference curve without a binder or script field writes nothing and reports no change.
    BoundProperty reference{nullptr, kBoundPropertyNone, nullptr, a};
    // This curve has a target but no way to write to it. The empty log shows that having a target
    // is not enough for a notification; a change is needed.
    set.pptrCount = 1;
    set.pptrCurves = &reference;
    test::EventLog().clear();
    AnimatorBindingSet::WritePPtrValues(set, *values);
    EXPECT_TRUE(test::EventLog().empty());
}

TEST(AnimatorValueWriteBack, TransformEntriesTakeTheirSlotsWhetherWrittenOrNot)
{
    test::SceneTree tree("Root");
    Transform* first = tree.Add("First", 0, Vector3f(0, 0, 0));
    Transform* second = tree.Add("Second", 0, Vector3f(0, 0, 0));
    const Vector3f rootBefore = tree.Root().GetLocalPosition();
    // Root position, an unbound rotation, First position, Second scale, Second position.
    BoundProperty entries[5] = {{nullptr, BoundPropertyKind(1), nullptr, &tree.Root()},
                                {nullptr, BoundPropertyKind(4), nullptr, nullptr},
                                {nullptr, BoundPropertyKind(1), nullptr, first},
                                {nullptr, BoundPropertyKind(3), nullptr, second},
                                {nullptr, BoundPropertyKind(1), nullptr, second}};
    Values values(3, 1, 1, 0, 0);
    // Slot i holds i + 1 in x, so the value found on a transform tells which slot it was read
    // from: 1, 2 and 3 for slots 0, 1 and 2.
    for (uint32_t i = 0; i < 3; ++i)
        values->m_PositionValues[i] = float3(float(i) + 1, 0, 0, 0);
    values->m_ScaleValues[0] = float3(2, 2, 2, 0);
    AnimatorBindingSet set{};
    set.transformCount = 5;
    set.transformEntries = entries;
    // The third argument is the transform to leave out. The root is not written, yet it still uses
    // position slot 0; otherwise First would get 1 instead of 2, and Second 2 instead of 3.
    AnimatorBindingSet::WriteTransformValues(set, *values, &tree.Root(), 0);
    EXPECT_EQ(tree.Root().GetLocalPosition().x, rootBefore.x) << "the skipped transform";
    EXPECT_EQ(first->GetLocalPosition().x, 2.0f) << "position slot 1";
    EXPECT_EQ(second->GetLocalPosition().x, 3.0f) << "position slot 2";
    EXPECT_EQ(second->GetLocalScale().y, 2.0f);
    // With null no transform is left out, and the root now takes the 1 that waited in slot 0.
    AnimatorBindingSet::WriteTransformValues(set, *values, nullptr, 0);
    EXPECT_EQ(tree.Root().GetLocalPosition().x, 1.0f);
}

// Handed the root's hierarchy, the write-back goes straight to the elements where the bones
// stand and through the transforms once they have moved, each time learning their element
// again: a bone taken into another tree, its old element handed to a new transform, the bone
// brought back under another parent.
TEST(AnimatorValueWriteBack, TransformValuesFollowTheirBonesThroughHierarchyChanges)
{
    test::SceneTree tree("Root");
    Transform* a = tree.Add("A", 0);
    Transform* b = tree.Add("B", 0);
    test::SceneTree other("Other");
    BoundProperty entries[2] = {{nullptr, BoundPropertyKind(kTransformPropertyPosition), nullptr, a},
                                {nullptr, BoundPropertyKind(kTransformPropertyRotation), nullptr, b}};
    // Starts with no element known for either bone, so the first write has to find both.
    uint32_t elements[2] = {AnimatorBindingSet::kNoTransformElement, AnimatorBindingSet::kNoTransformElement};
    AnimatorBindingSet set{};
    set.transformCount = 2;
    set.transformEntries = entries;
    set.transformElements = elements;
    Values values(1, 1, 0, 0, 0);
    // Gives a turn about y by the angle in radians. One number thus drives both A's position and
    // B's rotation, and since each write uses a new number, a value left from the write before
    // would show.
    const auto turn = [](float angle) { return Quaternionf(0.0f, std::sin(0.5f * angle), 0.0f, std::cos(0.5f * angle)); };
    const auto write = [&](float x) {
        values->m_PositionValues[0] = float3(x, 0, 0, 0);
        const Quaternionf q = turn(x);
        values->m_QuaternionValues[0] = float4(q.x, q.y, q.z, q.w);
        AnimatorBindingSet::WriteTransformValues(set, *values, &tree.Root(), 0, tree.Root().GetHierarchy());
    };
    const auto expectWritten = [&](float x) {
        EXPECT_EQ(a->GetLocalPosition().x, x);
        EXPECT_NEAR(b->GetLocalRotation().y, turn(x).y, 1e-6f);
        EXPECT_NEAR(b->GetLocalRotation().w, turn(x).w, 1e-6f);
    };
    write(0.1f);
    expectWritten(0.1f);
    EXPECT_EQ(elements[0], uint32_t(a->GetElementIndex()));
    EXPECT_EQ(elements[1], uint32_t(b->GetElementIndex()));
    // Repeats the write with the elements already known, the case in which no lookup is needed.
    write(0.2f);
    expectWritten(0.2f);

    // Keeping the local pose means that the move itself leaves B's rotation alone, so what is read
    // afterwards comes from the write.
    b->SetParent(&other.Root(), kSetParentKeepLocalPose);
    ASSERT_NE(b->GetHierarchy(), tree.Root().GetHierarchy());
    write(0.3f);
    expectWritten(0.3f);
    // B is still written after it has left the tree, but an index into the root's hierarchy no
    // longer describes it, so the remembered element must be reset.
    EXPECT_EQ(elements[1], AnimatorBindingSet::kNoTransformElement);

    // The new transform is there to catch a stale index: had B's old element been kept, the write
    // would turn C instead of B.
    Transform* c = tree.Add("C", 0);
    write(0.4f);
    expectWritten(0.4f);
    EXPECT_EQ(c->GetLocalRotation().y, 0.0f) << "the new transform in the bone's old element";

    // B comes back to the same hierarchy under A. The first write after the move must learn the
    // element it has now, and the second uses it.
    b->SetParent(a, kSetParentKeepLocalPose);
    ASSERT_EQ(b->GetHierarchy(), tree.Root().GetHierarchy());
    write(0.5f);
    expectWritten(0.5f);
    EXPECT_EQ(elements[1], uint32_t(b->GetElementIndex()));
    write(0.6f);
    expectWritten(0.6f);
    EXPECT_EQ(c->GetLocalRotation().y, 0.0f);
}

TEST(AnimatorValueWriteBack, RootValuesYieldToRootMotionExceptScale)
{
    // A slot of -1 means the clip has no such value. Root motion takes over position and rotation
    // but not scale, so slots (0, 0, -1) with root motion leave nothing to write, while (-1, -1,
    // 0) still writes the scale.
    const struct Case
    {
        int32_t position, rotation, scale;
        bool rootMotion;
        bool has;
        bool positionWritten, rotationWritten, scaleWritten;
    } kCases[] = {
        {0, 0, -1, true, false, false, false, false}, {0, 0, -1, false, true, true, true, false},
        {-1, -1, 0, true, true, false, false, true},  {-1, -1, -1, false, false, false, false, false},
        {0, -1, 0, false, true, true, false, true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.position << c.rotation << c.scale << c.rootMotion);
        // Each case gets its own tree, since a value written by an earlier case would look like
        // one written by this case.
        test::SceneTree tree("Root");
        Values values(1, 1, 1, 0, 0);
        values->m_PositionValues[0] = float3(5, 6, 7, 0);
        values->m_QuaternionValues[0] = float4(0, 0.6f, 0, 0.8f);
        values->m_ScaleValues[0] = float3(3, 3, 3, 0);
        AnimatorBindingSet set{};
        set.rootPositionSlot = c.position;
        set.rootRotationSlot = c.rotation;
        set.rootScaleSlot = c.scale;
        EXPECT_EQ(AnimatorBindingSet::HasRootTransformValues(set, c.rootMotion), c.has);
        // Runs the write under both mask values. A part that is expected to stay must be left
        // alone by both passes, as one write would be enough to fail the check.
        for (bool mask : {false, true})
            AnimatorBindingSet::WriteRootTransformValues(set, *values, tree.Root(), c.rootMotion, mask);
        EXPECT_EQ(tree.Root().GetLocalPosition().x == 5.0f, c.positionWritten);
        EXPECT_EQ(tree.Root().GetLocalRotation().y == 0.6f, c.rotationWritten);
        EXPECT_EQ(tree.Root().GetLocalScale().x == 3.0f, c.scaleWritten);
    }
}

TEST(AnimatorValueWriteBack, ABoundClipsValuesReachTheScene)
{
    test::SceneTree tree("Root");
    tree.Add("A", 0, Vector3f(1, 1, 1));
    tree.Add("B", 0, Vector3f(0, 0, 0), Quaternionf(), Vector3f(1, 1, 1), "LensFlare");
    LensFlare* flare = tree[2].GetGameObject().QueryComponent<LensFlare>();
    const std::vector<uint32_t> h = test::ZlibCrc32({"A", "B", "m_Brightness", "m_FadeSpeed"});
    const int32_t flareID = LensFlare::GetStaticTypeRecord()->classID;
    ClipRecipe recipe;
    // A position, a quaternion and two single values make 3 + 4 + 1 + 1 = 9, so all four bindings
    // are animated and no constants are needed.
    recipe.streamed = 9;
    recipe.bindings = {TransformBind(h[0], 1), TransformBind(h[1], 2), Bind(h[1], h[2], flareID), Bind(h[1], h[3], flareID, 0, 0, 0, 1)};
    AnimationClip* clip = test::MakeBindingClip(recipe);
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    clips.push_back(clip);
    test::RecordingBlobAllocator allocator;
    GenericBindingTable* table = CreateGenericBindingTable(clips, allocator);
    ASSERT_NE(table, nullptr);
    // The avatar knows nothing but the root, yet A and B bind: this form finds its targets by
    // their paths in the scene.
    test::BindingAvatar avatar({""}, {-1});
    AnimatorBindingSet* set = CreateAnimatorBindingSet(*table, tree.Root(), avatar.Constant(), true, allocator);
    ASSERT_NE(set, nullptr);
    ValueArray& values = *set->valueStore->values;
    // The clip has one binding in each family, so each value belongs in slot 0.
    values.m_PositionValues[0] = float3(4, 5, 6, 0);
    values.m_QuaternionValues[0] = float4(0.6f, 0, 0, 0.8f);
    values.m_FloatValues[0] = 0.5f;
    values.m_IntValues[0] = 3;
    AnimatorBindingSet::WriteFloatValues(*set, values);
    AnimatorBindingSet::WriteIntValues(*set, values);
    AnimatorBindingSet::WriteTransformValues(*set, values, nullptr, 0);
    EXPECT_EQ(tree[1].GetLocalPosition().y, 5.0f);
    EXPECT_EQ(tree[2].GetLocalRotation().x, 0.6f);
    EXPECT_EQ(flare->GetBrightness(), 0.5f);
    EXPECT_EQ(flare->GetFadeSpeed(), 3.0f) << "an int curve on a float field";
    // Destroying B clears its curves and entry; the passes skip them.
    tree.Destroy(2);
    AnimatorBindingSet::WriteFloatValues(*set, values);
    AnimatorBindingSet::WriteTransformValues(*set, values, nullptr, 0);
    DestroyAnimatorBindingSet(set, allocator);
    DestroyGenericBindingTable(table, allocator);
    Object::Delete(clip);
    // The set and the table both drew on this allocator, so a count of 0 shows that each gave back
    // all its blocks.
    EXPECT_EQ(allocator.Live(), 0);
}

// Handed to the jobs as a bare pointer, so it has to live until the group is synced. Each index
// picks one set, and no two jobs share a set or a tree.
struct JobHierarchies
{
    std::vector<AnimatorBindingSet*> sets;
};

// A queue of workers for one test when the program runs none.
class WorkerQueue
{
public:
    // Notes whether a queue is missing before it makes one. The destructor then removes just a
    // queue made here and leaves one that was already running to its owner.
    explicit WorkerQueue(int32_t workers) : m_Made(!JobQueueExists())
    {
        if (m_Made)
            CreateJobQueue("Job", "Worker Thread", workers);
    }
    ~WorkerQueue()
    {
        if (m_Made)
            DestroyJobQueue();
    }

private:
    bool m_Made;
};

TEST(AnimatorValueWriteBack, TransformPassesRunInJobsOverManyHierarchies)
{
    WorkerQueue queue(8);
    ASSERT_TRUE(JobQueueExists());
    constexpr int kHierarchies = 64;
    const std::vector<uint32_t> h = test::ZlibCrc32({"A", "A/B", "C"});
    ClipRecipe recipe;
    // Two positions, a quaternion and a scale: 3 + 3 + 4 + 3 = 13 floats.
    recipe.streamed = 13;
    recipe.bindings = {TransformBind(h[0], 1), TransformBind(h[1], 2), TransformBind(h[2], 3), TransformBind(h[1], 1)};
    AnimationClip* clip = test::MakeBindingClip(recipe);
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    clips.push_back(clip);
    HeapBlobAllocator allocator(kMemTempAlloc);
    GenericBindingTable* table = CreateGenericBindingTable(clips, allocator);
    ASSERT_NE(table, nullptr);
    test::BindingAvatar avatar({""}, {-1});
    // The trees are held by pointer, so they stay where they are while the vector grows and the
    // sets already bound to them remain valid.
    std::vector<std::unique_ptr<test::SceneTree>> trees;
    JobHierarchies work;
    for (int k = 0; k < kHierarchies; ++k)
    {
        trees.push_back(std::make_unique<test::SceneTree>("Root"));
        test::SceneTree& tree = *trees.back();
        tree.Add("A", 0);
        tree.Add("B", 1);
        tree.Add("C", 0);
        AnimatorBindingSet* set = CreateAnimatorBindingSet(*table, tree.Root(), avatar.Constant(), false, allocator);
        ASSERT_NE(set, nullptr);
        // Both position slots get k in x, so the checks hold whichever of A and B comes first. The
        // scale is k + 1, which differs from tree to tree and is never 0.
        ValueArray& values = *set->valueStore->values;
        for (uint32_t i = 0; i < values.m_PositionValues.size(); ++i)
            values.m_PositionValues[i] = float3(float(k), float(i), 1, 0);
        values.m_QuaternionValues[0] = float4(0, 0, 0.6f, 0.8f);
        values.m_ScaleValues[0] = float3(float(k) + 1, 1, 1, 0);
        work.sets.push_back(set);
    }
    JobGroupHandle jobs;
    // The lambda captures nothing, so it can be passed as a plain function, and its data travels
    // through the void pointer. Index 5, for example, writes the sixth set into the sixth tree.
    jobs.SubmitIterations(
        [](void* data, uint32_t index) {
            AnimatorBindingSet& set = *static_cast<JobHierarchies*>(data)->sets[index];
            AnimatorBindingSet::WriteTransformValues(set, *set.valueStore->values, nullptr, 0);
        },
        &work, kHierarchies, nullptr, kJobFlagStartAtOnce);
    // Waits for all jobs. Before this the transforms may still be changing, and neither work nor
    // the sets may be touched.
    SyncJobGroup(jobs);
    for (int k = 0; k < kHierarchies; ++k)
    {
        test::SceneTree& tree = *trees[size_t(k)];
        EXPECT_EQ(tree[1].GetLocalPosition().x, float(k));
        EXPECT_EQ(tree[2].GetLocalPosition().x, float(k));
        EXPECT_EQ(tree[2].GetLocalRotation().z, 0.6f);
        EXPECT_EQ(tree[3].GetLocalScale().x, float(k) + 1);
        // Called on the test's own thread after the sync, once for each root the jobs have written
        // below.
        tree.Root().QueueChangeDispatch();
    }
    for (AnimatorBindingSet* set : work.sets)
        DestroyAnimatorBindingSet(set, allocator);
    DestroyGenericBindingTable(table, allocator);
    Object::Delete(clip);
}

TEST(AnimatorValueWriteBack, ClipInfosKeepOnlyIDsOfClipsThatCanBeHad)
{
    AnimationClip* live = test::ProduceForTest<AnimationClip>();
    AnimationClip* doomed = test::ProduceForTest<AnimationClip>();
    // The ID has to be read before the deletion, as the pointer cannot be used afterwards.
    const InstanceID doomedID = doomed->GetInstanceID();
    Object::Delete(doomed);
    const struct Case
    {
        InstanceID id;
        InstanceID expected;
    } kCases[] = {{live->GetInstanceID(), live->GetInstanceID()}, {doomedID, 0}, {0, 0}};
    for (const Case& c : kCases)
    {
        // The info holds an ID rather than a pointer, so it can still name the deleted clip; the
        // conversion must then give 0.
        AnimatorClipInfo info;
        info.clip = PPtr<AnimationClip>::FromInstanceID(c.id);
        info.weight = 0.375f;
        AnimatorClipInfoForScripts out;
        // The 77 makes sure that the conversion really writes: without it, an ID left alone could
        // pass for the expected 0.
        out.instanceID = 77;
        ConvertAnimatorClipInfo(info, out);
        EXPECT_EQ(out.instanceID, c.expected) << c.id;
        EXPECT_EQ(out.weight, 0.375f);
    }
    Object::Delete(live);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
