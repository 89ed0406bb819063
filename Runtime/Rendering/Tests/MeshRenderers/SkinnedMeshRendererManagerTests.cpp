// The skinned renderer manager against models kept here: slots, counted sets, the needs-update
// invariant and the hierarchy interest over long random runs of registration and flag changes;
// bone records built on random transform trees (with null, unloadable and foreign bones)
// against the trees' parent sets; and bone and skin matrices by the record and the transform
// routes against Eigen products (double precision) of the bones' local poses.
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRendererManager.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Rendering/Tests/Fixtures/SkinnedRendererTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using SkinnedManagerTest = test::SkinnedRendererTestWorld;
using test::LocalTRS;
using test::NearMatrix;
using test::ToEigen;

// Answers whether the dispatch would report changes of this transform to the given system. The
// tests ask it for two systems: the renderer system on a renderer's own transform, and the key
// system on the transform that keys its record.
bool HasInterest(const Transform& transform, int32_t system)
{
    // The null test has to come first, since the second operand dereferences the hierarchy. A
    // transform without one counts as not interested.
    return transform.GetHierarchy() != nullptr &&
           TransformHierarchyChangeDispatch::IsSystemInterested(*transform.GetHierarchy(), int32_t(transform.GetElementIndex()), system);
}

// ---- Slots and sets against a model.

struct ModelRenderer
{
    // Expected state of one renderer. The random steps change it next to the real call, and
    // MatchesModel compares the two.
    SkinnedMeshRenderer* renderer = nullptr;
    // -1 while the renderer is unregistered; otherwise the index the manager is expected to have
    // given it.
    int32_t slot = -1;
    // Belongs to the registration: disabling clears it, and enabling again starts from false.
    bool visible = false;
    bool offscreen = false; // the renderer's own flag, kept while unregistered too
    bool rootBone = false;
    // True from registration, or from a change that affects the record, until the next rebuild. It
    // stays false while unregistered, where there is no record to speak of.
    bool dirty = false;
};

// Predicts which slot the manager hands out. The slot freed last is reused first, and a new slot
// is opened at the end only when no freed one is left.
struct SlotModel
{
    std::vector<ModelRenderer> renderers;
    std::vector<int32_t> freeSlots;
    // Slots ever opened, freed ones included, so disabling a renderer does not lower it.
    int32_t count = 0;
    int32_t capacity = 0;

    // Returns the slot the next registration must get. With slots 0 to 3 in use, 2 freed and then
    // 0 freed, the next calls give 0, 2 and then the new slot 4.
    int32_t Allocate()
    {
        if (!freeSlots.empty())
        {
            const int32_t slot = freeSlots.back();
            freeSlots.pop_back();
            return slot;
        }
        // Growth happens only when a new slot would not fit, and doubles from 1. At count 4 and
        // capacity 4 the capacity becomes 8, slot 4 is returned and the count ends at 5.
        if (count >= capacity)
            capacity = capacity == 0 ? 1 : capacity * 2;
        return count++;
    }
};

// Compares each renderer first, then the manager's totals, then the key's interest. It returns a
// result rather than asserting, so the caller can add the step and operation to the message. `key`
// must be the transform that keys every record in the model.
testing::AssertionResult MatchesModel(const SkinnedMeshRendererManager& manager, const SlotModel& model, const Transform& key)
{
    int32_t visible = 0, dirty = 0, needs = 0;
    // Becomes true when a registered renderer has a clean record, the condition under which the
    // key must be watched.
    bool anyRecord = false;
    for (size_t i = 0; i < model.renderers.size(); ++i)
    {
        const ModelRenderer& m = model.renderers[i];
        SkinnedMeshRenderer& r = *m.renderer;
        if (r.GetManagerSlot() != m.slot)
            return testing::AssertionFailure() << "renderer " << i << " holds slot " << r.GetManagerSlot() << ", the model " << m.slot;
        const Transform& own = *r.GetGameObjectPtr()->QueryTransform();
        if (m.slot < 0)
        {
            // An unregistered renderer must not be watched any more. It also adds nothing to the
            // totals, even if its offscreen or root bone flag is still set.
            if (HasInterest(own, manager.GetRendererSystem()))
                return testing::AssertionFailure() << "unregistered renderer " << i << " keeps its interest";
            continue;
        }
        // Three independent reasons to update: being visible, being updated off screen, or having
        // a root bone set. Losing one must not clear the state while another holds.
        const bool needsUpdate = m.visible || m.offscreen || m.rootBone;
        visible += m.visible;
        dirty += m.dirty;
        needs += needsUpdate;
        anyRecord = anyRecord || !m.dirty;
        // The last comparison is inverted on purpose: a clean record must exist exactly when the
        // slot is not dirty, so "has a record" being equal to "dirty" is the mismatch.
        if (manager.GetRenderer(m.slot) != &r || manager.IsVisible(m.slot) != m.visible ||
            manager.IsUpdateWhenOffscreen(m.slot) != m.offscreen || manager.NeedsUpdate(m.slot) != needsUpdate ||
            manager.IsRecordDirty(m.slot) != m.dirty || (manager.GetCleanRecord(m.slot) != nullptr) == m.dirty)
            return testing::AssertionFailure() << "slot " << m.slot << " of renderer " << i << ": visible " << manager.IsVisible(m.slot)
                                               << " offscreen " << manager.IsUpdateWhenOffscreen(m.slot) << " needs "
                                               << manager.NeedsUpdate(m.slot) << " dirty " << manager.IsRecordDirty(m.slot)
                                               << "; the model " << m.visible << m.offscreen << needsUpdate << m.dirty;
        // The renderer's own transform is watched exactly while its record is clean. Equality with
        // dirty therefore means a watch left behind or one that is missing.
        if (HasInterest(own, manager.GetRendererSystem()) == m.dirty)
            return testing::AssertionFailure() << "renderer " << i << ": its transform's interest does not follow its record";
    }
    // These are totals over the whole manager, so renderers registered outside the model would
    // make them differ too.
    if (manager.GetVisibleCount() != visible || manager.GetRecordDirtyCount() != dirty || manager.GetNeedsUpdateCount() != needs)
        return testing::AssertionFailure() << "counts " << manager.GetVisibleCount() << " " << manager.GetRecordDirtyCount() << " "
                                           << manager.GetNeedsUpdateCount() << ", the model " << visible << " " << dirty << " " << needs;
    if (manager.GetSlotCount() != model.count || manager.GetSlotCapacity() != model.capacity)
        return testing::AssertionFailure() << "slot count " << manager.GetSlotCount() << " capacity " << manager.GetSlotCapacity()
                                           << ", the model " << model.count << " " << model.capacity;
    // All the records share one key, whose interest must last as long as at least one of them is
    // clean. In the message, !anyRecord is the actual interest, because this branch runs only when
    // the two differ.
    if (HasInterest(key, manager.GetKeySystem()) != anyRecord)
        return testing::AssertionFailure() << "the key's interest is " << !anyRecord << " with records " << anyRecord;
    return testing::AssertionSuccess();
}

// Applies one random operation per step to the manager and to the model, and compares them
// completely after each. A divergence is thus reported at the step that caused it, not at the end.
TEST_F(SkinnedManagerTest, SlotsSetsAndInterestFollowAModelOverRandomSteps)
{
    SkinnedMeshRendererManager& manager = Manager();
    // MatchesModel compares manager-wide counts, so a visible renderer from elsewhere would put
    // every later comparison off.
    ASSERT_EQ(manager.GetVisibleCount(), 0) << "another test left renderers registered";
    GameObject& top = MakeNode("Top", nullptr, Vector3f(0, 0, 0));
    GameObject& rootBone = MakeNode("RootBone", top.QueryTransform(), Vector3f(1, 0, 0));
    // A mesh without bone weights: every record build succeeds, bounds or not.
    Mesh& mesh = MakeMesh(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    const Matrix4x4f bindPoses[2] = {Matrix4x4f::Identity(), Matrix4x4f::Identity()};
    mesh.SetBindposes(bindPoses, 2);

    SlotModel model;
    // Takes the slot from the renderer instead of predicting it, because the free list is not
    // known yet. Top is one of the bones, so the key is Top whether or not a root bone is set
    // later.
    const auto add = [&] {
        SkinnedMeshRenderer& r = MakeSkinned("Skin", top.QueryTransform());
        r.SetMeshAndBones(&mesh, Bones({top.QueryTransform(), rootBone.QueryTransform()}));
        r.SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        ModelRenderer m;
        m.renderer = &r;
        m.slot = r.GetManagerSlot();
        // Registration alone builds nothing: the slot is dirty until RebuildDirtyRecords runs.
        m.dirty = true;
        model.renderers.push_back(m);
        return m.slot;
    };
    // The slots freed by earlier tests are taken first, in an order the model does not know: the
    // renderers made until one gets a new slot leave the free list empty.
    for (;;)
    {
        // A slot equal to the count before the call is a newly opened one. If 3 slots exist and
        // slot 1 is free, the first pass gets 1 and goes on; the second gets 3, equal to the
        // count, and stops.
        const int32_t before = manager.GetSlotCount();
        if (add() == before)
            break;
    }
    while (model.renderers.size() < 12)
        add();
    // Read only after the free list has been emptied. From here an empty freeSlots in the model
    // agrees with the manager, and Allocate can predict.
    model.count = manager.GetSlotCount();
    model.capacity = manager.GetSlotCapacity();
    ASSERT_TRUE(MatchesModel(manager, model, *top.QueryTransform()));

    // The fixed seed makes a failing step number repeatable. An added or removed draw shifts
    // everything after it.
    std::mt19937 random(173);
    // Picks at random among the renderers the predicate accepts, or returns null without drawing
    // when there are none. The pointer leads into model.renderers, which must not grow while it is
    // in use; the random steps add no element.
    const auto pick = [&](auto accept) -> ModelRenderer* {
        std::vector<ModelRenderer*> candidates;
        for (ModelRenderer& m : model.renderers)
            if (accept(m))
                candidates.push_back(&m);
        return candidates.empty() ? nullptr : candidates[random() % candidates.size()];
    };
    int32_t rebuilds = 0, peakVisible = 0;
    for (int step = 0; step < 10000; ++step)
    {
        // Operations 0 and 1 register and unregister, 2 sets visibility, 3 and 4 set the flags a
        // record depends on, 5 rebuilds and 6 invalidates.
        const uint32_t op = random() % 7;
        const bool flag = (random() & 1) != 0;
        if (op == 0)
        {
            if (ModelRenderer* m = pick([](const ModelRenderer& c) { return c.slot < 0; }))
            {
                // The offscreen and root bone flags are left as they are: they live in the
                // renderer and must count again as soon as it has a slot.
                m->renderer->SetEnabled(true);
                m->slot = model.Allocate();
                m->visible = false;
                m->dirty = true;
            }
        }
        else if (op == 1)
        {
            if (ModelRenderer* m = pick([](const ModelRenderer& c) { return c.slot >= 0; }))
            {
                m->renderer->SetEnabled(false);
                // Pushed at the back, where Allocate takes from, so this slot is the next one
                // reused.
                model.freeSlots.push_back(m->slot);
                m->slot = -1;
                m->visible = false;
                m->dirty = false;
            }
        }
        else if (op == 2)
        {
            // Unregistered renderers are picked as well. Setting visibility on one must leave no
            // trace that shows up once it is enabled. Visibility does not make a record dirty.
            if (ModelRenderer* m = pick([](const ModelRenderer&) { return true; }))
            {
                manager.SetVisible(*m->renderer, flag);
                m->visible = m->slot >= 0 && flag;
            }
        }
        else if (op == 3 || op == 4)
        {
            // The predicate accepts everything and the list holds at least 12 renderers, so this
            // pick is not null and needs no test.
            ModelRenderer* m = pick([](const ModelRenderer&) { return true; });
            if (op == 3)
            {
                m->renderer->SetUpdateWhenOffscreen(flag);
                m->offscreen = flag;
            }
            else
            {
                m->renderer->SetRootBone(flag ? rootBone.QueryTransform() : nullptr);
                m->rootBone = flag;
            }
            // The record is expected to be dirty even if the flag repeats its old value. Without a
            // slot there is nothing to mark.
            m->dirty = m->slot >= 0;
        }
        else if (op == 5)
        {
            // Each registered renderer must come out clean, since none of these builds can fail.
            // The unregistered ones are already false in the model, so clearing all of them is
            // right.
            manager.RebuildDirtyRecords();
            for (ModelRenderer& m : model.renderers)
                m.dirty = false;
            ++rebuilds;
        }
        else
        {
            ModelRenderer* m = pick([](const ModelRenderer&) { return true; });
            // Also called for renderers without a slot, where it must change nothing.
            manager.InvalidateRecord(*m->renderer);
            m->dirty = m->slot >= 0;
        }
        peakVisible = std::max(peakVisible, manager.GetVisibleCount());
        // Checked after every step, including those whose pick found no candidate and did nothing.
        ASSERT_TRUE(MatchesModel(manager, model, *top.QueryTransform())) << "after step " << step << " (operation " << op << ")";
    }
    // One operation in seven is a rebuild, about 1430 of 10000 steps. The bound guards against a
    // run that hardly ever reaches clean records.
    EXPECT_GT(rebuilds, 1000);
    EXPECT_GE(peakVisible, 4) << "the run should reach several visible renderers at once";
}

// ---- Hierarchy changes.

// Rig -> { B1, B2 } and Holder -> { R1, R2 } under Top; both renderers skin B1 and B2 relative to
// the root bone Rig, so Rig is their key while their own transforms lie outside it.
TEST_F(SkinnedManagerTest, AChangeOfARenderersOwnTransformDropsOnlyItsRecord)
{
    // R1 is moved out of the tree and back while R2 stays, which separates what belongs to one
    // renderer from what the two share through their key. The last step then changes the tree
    // below the key and must reach both.
    GameObject& top = MakeNode("Top", nullptr, Vector3f(0, 0, 0));
    GameObject& rig = MakeNode("Rig", top.QueryTransform(), Vector3f(0, 1, 0));
    GameObject& b1 = MakeNode("B1", rig.QueryTransform(), Vector3f(1, 0, 0));
    GameObject& b2 = MakeNode("B2", rig.QueryTransform(), Vector3f(0, 0, 1));
    GameObject& holder = MakeNode("Holder", top.QueryTransform(), Vector3f(0, 0, 0));
    Mesh& mesh = MakeTwoBoneMesh();
    SkinnedMeshRenderer& r1 = MakeSkinned("R1", holder.QueryTransform());
    SkinnedMeshRenderer& r2 = MakeSkinned("R2", holder.QueryTransform());
    for (SkinnedMeshRenderer* r : {&r1, &r2})
    {
        r->SetMeshAndBones(&mesh, Bones({b1.QueryTransform(), b2.QueryTransform()}));
        // With Rig as root bone the common ancestor is Rig itself. Left unset, the renderer's own
        // transform would count instead and move the key up to Top.
        r->SetRootBone(rig.QueryTransform());
        r->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    }
    SkinnedMeshRendererManager& manager = Manager();
    manager.RebuildDirtyRecords();
    for (SkinnedMeshRenderer* r : {&r1, &r2})
    {
        const SkinnedBoneRecord* record = manager.GetCleanRecord(r->GetManagerSlot());
        ASSERT_NE(record, nullptr);
        // The key is identified by its GameObject's ID, not by its Transform's.
        EXPECT_EQ(record->keyInstanceID, rig.GetInstanceID());
    }
    Transform& own = *r1.GetGameObjectPtr()->QueryTransform();
    // Makes sure the watch is there before the move; otherwise the later check that it is gone
    // would prove nothing.
    ASSERT_TRUE(HasInterest(own, manager.GetRendererSystem()));

    // The record must drop during this call: the checks that follow come before any rebuild.
    own.SetParent(nullptr, kSetParentKeepLocalPose);
    EXPECT_TRUE(manager.IsRecordDirty(r1.GetManagerSlot())) << "its transform went to a hierarchy of its own";
    EXPECT_EQ(manager.GetCleanRecord(r1.GetManagerSlot()), nullptr);
    EXPECT_FALSE(HasInterest(own, manager.GetRendererSystem()));
    EXPECT_NE(manager.GetCleanRecord(r2.GetManagerSlot()), nullptr) << "the other renderer's record stays";
    // Dropping R1's record must not remove the key's interest while R2's still depends on it.
    EXPECT_TRUE(HasInterest(*rig.QueryTransform(), manager.GetKeySystem())) << "and with it the key's interest";

    manager.RebuildDirtyRecords();
    // A failed build leaves the slot dirty, so the next rebuild tries it again. That is why the
    // record returns below without a further invalidation.
    EXPECT_TRUE(manager.IsRecordDirty(r1.GetManagerSlot())) << "the root bone is in another hierarchy now: no record";
    own.SetParent(holder.QueryTransform(), kSetParentKeepLocalPose);
    manager.RebuildDirtyRecords();
    EXPECT_NE(manager.GetCleanRecord(r1.GetManagerSlot()), nullptr) << "back under the holder, the record builds again";
    EXPECT_NE(manager.GetCleanRecord(r2.GetManagerSlot()), nullptr);

    // Below the key: both records go, and the key's interest with the last of them.
    MakeNode("B3", b1.QueryTransform(), Vector3f(0, 1, 0));
    // B3 is in no bone list. A new child anywhere below the key is enough to drop the records,
    // whose transform indices refer to the hierarchy as it was.
    EXPECT_EQ(manager.GetCleanRecord(r1.GetManagerSlot()), nullptr);
    EXPECT_EQ(manager.GetCleanRecord(r2.GetManagerSlot()), nullptr);
    EXPECT_FALSE(HasInterest(*rig.QueryTransform(), manager.GetKeySystem()));
    EXPECT_FALSE(HasInterest(own, manager.GetRendererSystem()));
}

// Bone bounds of a record updated off screen: one per bone that weights a vertex, placed by that
// bone's entry; a build gives up without a mesh or when the mesh's bounds do not number the bones.
TEST_F(SkinnedManagerTest, ARecordUpdatedOffscreenKeepsTheBoundsOfWeightedBones)
{
    // One renderer goes through all the rows, so each row also checks that its new mesh and bones
    // replace what the previous row had built.
    GameObject& top = MakeNode("Top", nullptr, Vector3f(0, 0, 0));
    GameObject& a = MakeNode("A", top.QueryTransform(), Vector3f(1, 0, 0));
    GameObject& b = MakeNode("B", a.QueryTransform(), Vector3f(1, 0, 0));
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin", top.QueryTransform());
    SkinnedMeshRendererManager& manager = Manager();
    struct Row
    {
        const char* what;
        bool mesh;
        bool boneZeroWeighted;
        int32_t boneCount;
        bool built;
        // In the order of the bounds kept, which is bone order with unweighted bones left out.
        std::vector<std::pair<float, float>> boxesX; // centre and extent along x of the kept bounds
    };
    // Bone 0 (bound at the origin) holds x 0..2 and bone 1 (bound at x 2) x 2..3, so x 0..1 in
    // its bind space; with bone 0 weighting nothing, bone 1 holds x 0..3 (-2..1). All at y = z = 0.
    const Row rows[] = {
        {"both bones weighted", true, true, 2, true, {{1.0f, 1.0f}, {0.5f, 0.5f}}},
        {"bone 0 weights nothing", true, false, 2, true, {{-0.5f, 1.5f}}},
        {"three bones, two bounds", true, true, 3, false, {}},
        {"no mesh", false, true, 2, false, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Mesh& mesh = MakeTwoBoneMesh();
        if (!row.boneZeroWeighted)
        {
            // Gives all four vertices to bone 1 at full weight, which leaves bone 0 without a box.
            BoneWeights4 weights[4];
            for (BoneWeights4& w : weights)
            {
                w.weight[0] = 1.0f;
                w.boneIndex[0] = 1;
            }
            ASSERT_TRUE(mesh.SetBoneWeights(weights, 4));
        }
        dynamic_array<PPtr<Transform>> bones = Bones({a.QueryTransform(), b.QueryTransform()});
        // The mesh still has bounds for two bones, so a third bone makes the numbers disagree and
        // the build must give up.
        if (row.boneCount == 3)
            bones.push_back(PPtr<Transform>(top.QueryTransform()));
        renderer.SetMeshAndBones(row.mesh ? &mesh : nullptr, bones);
        renderer.SetUpdateWhenOffscreen(true);
        renderer.SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        manager.RebuildDirtyRecords();
        const SkinnedBoneRecord* record = manager.GetCleanRecord(renderer.GetManagerSlot());
        // For the rows that give up, this also shows that the record of the row before is no
        // longer handed out.
        ASSERT_EQ(record != nullptr, row.built);
        if (record == nullptr)
            continue;
        EXPECT_EQ(record->useBoneBounds, 1);
        ASSERT_EQ(record->boneBoundsCount, int32_t(row.boxesX.size()));
        for (int32_t k = 0; k < record->boneBoundsCount; ++k)
        {
            // Maps a kept bound back to its bone. With both bones weighted, bound k is bone k;
            // with bone 0 left out, the only bound, k = 0, is bone 1's.
            const int32_t bone = row.boneZeroWeighted ? k : 1;
            EXPECT_EQ(record->boneBoundsEntries[k], record->boneToEntry[bone]) << k;
            // Six floats per bound: the centre at 0 to 2, then the extent at 3 to 5. A range of
            // -2..1 along x thus gives -0.5 in box[0] and 1.5 in box[3].
            const float* box = record->boneBounds + size_t(k) * 6;
            EXPECT_NEAR(box[0], row.boxesX[size_t(k)].first, 1e-6f) << k;
            EXPECT_NEAR(box[3], row.boxesX[size_t(k)].second, 1e-6f) << k;
            EXPECT_NEAR(box[1], 0.0f, 1e-6f);
            EXPECT_NEAR(box[4], 0.0f, 1e-6f);
        }
    }
}

// ---- Records and matrices on random trees.

// A tree of random local poses: node 0 is its top, every other node hangs under an earlier one;
// the last node is the renderer's own transform.
struct RandomRig
{
    // Three lists with one index per node. A parent's index is lower than its children's, which
    // lets the world matrices be computed in one pass and makes backward destruction go from the
    // leaves up.
    std::vector<Transform*> nodes;
    // -1 for the top, which ends the walk in AncestorsOrSelf.
    std::vector<int32_t> parents;
    // Computed in double precision from the drawn poses, without asking the Transforms, so it is
    // an independent reference.
    std::vector<Eigen::Matrix4d> world;

    int32_t IndexOf(const Transform* transform) const
    {
        const auto at = std::find(nodes.begin(), nodes.end(), transform);
        return at == nodes.end() ? -1 : int32_t(at - nodes.begin());
    }
    // Starts with the node itself and ends with the top. The order matters: the key check takes
    // the first common element as the deepest one.
    std::vector<int32_t> AncestorsOrSelf(int32_t node) const
    {
        std::vector<int32_t> chain;
        for (; node >= 0; node = parents[size_t(node)])
            chain.push_back(node);
        return chain;
    }
};

class SkinnedRandomRigTest : public test::SkinnedRendererTestWorld
{
protected:
    // Four normal draws scaled to length 1 favour no direction, so the rotations are spread evenly
    // over all orientations.
    Quaternionf RandomRotation()
    {
        std::normal_distribution<float> normal;
        Quaternionf q(normal(m_Random), normal(m_Random), normal(m_Random), normal(m_Random));
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    }
    float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(m_Random); }
    Vector3f RandomPosition() { return Vector3f(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)); }
    // The factors run from 1/1.25 to 1.25, so the products down a long chain tend to stay near 1
    // and float errors comparable. They differ per axis, which together with rotations produces
    // shear that only a full matrix can hold.
    Vector3f RandomScale()
    {
        Vector3f s(Uniform(0.8f, 1.25f), Uniform(0.8f, 1.25f), Uniform(0.8f, 1.25f));
        // About one node in ten is mirrored, which covers matrices with a negative determinant.
        if (m_Random() % 10 == 0)
            s.y = -s.y;
        return s;
    }

    // Makes `size` plain nodes and then the renderer at index `size`, so the lists have size + 1
    // elements.
    RandomRig MakeRig(int32_t size)
    {
        RandomRig rig;
        for (int32_t i = 0; i <= size; ++i)
        {
            // Any earlier node can be the parent. The top is handled apart, which also avoids a
            // remainder by zero at i = 0.
            const int32_t parent = i == 0 ? -1 : int32_t(m_Random() % uint32_t(i));
            Transform* parentTransform = parent >= 0 ? rig.nodes[size_t(parent)] : nullptr;
            const Vector3f p = RandomPosition();
            const Quaternionf q = RandomRotation();
            const Vector3f s = RandomScale();
            Transform* transform = i < size ? MakeNode("Node", parentTransform, p, q, s).QueryTransform()
                                            : MakeSkinned("Skin", parentTransform).GetGameObjectPtr()->QueryTransform();
            // MakeSkinned is given no pose, so the renderer's transform gets its drawn one here;
            // without it rig.world would not describe the last node.
            if (i == size)
                transform->SetLocalPositionRotationScale(p, q, s);
            rig.nodes.push_back(transform);
            rig.parents.push_back(parent);
            const Eigen::Matrix4d local = LocalTRS(p, q, s);
            // The explicit Matrix4d evaluates the Eigen product and gives both branches of the
            // conditional the same type.
            rig.world.push_back(parent >= 0 ? Eigen::Matrix4d(rig.world[size_t(parent)] * local) : local);
        }
        return rig;
    }

    // The ID of a transform that existed once: it no longer loads.
    InstanceID GoneTransformID()
    {
        GameObject* gone = CreateGameObject("Gone", "Transform", nullptr);
        // Read before the destruction, after which the pointer must not be used.
        const InstanceID id = gone->QueryTransform()->GetInstanceID();
        DestroyObjectImmediate(gone);
        return id;
    }

    // Used for bind poses and for the root matrix. The values are narrowed to float here, and the
    // expectations are later computed from these floats, so both sides start from equal input.
    Matrix4x4f RandomAffine()
    {
        const Eigen::Matrix4d m = LocalTRS(RandomPosition(), RandomRotation(), RandomScale());
        Matrix4x4f out;
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
                out.Get(row, column) = float(m(row, column));
        return out;
    }

    std::mt19937 m_Random{1730};
};

// Bone kinds of a random bone list.
enum class BoneKind
{
    kFound,
    kNull,
    // Has an ID, unlike kNull, but nothing to load. Both are expected to give the identity.
    kGone,
    // Loads and has a world matrix, but in another hierarchy: the record build gives up while the
    // transform route still works.
    kForeign,
};

// Each rig is checked in three stages: the record's flattened transform list against the drawn
// parents, its key against the common ancestors, and the matrices of both routes against Eigen.
// The counters show at the end that the random choices reached the cases that matter.
TEST_F(SkinnedRandomRigTest, RecordsAndBothBoneRoutesMatchTheTreeAndEigen)
{
    SkinnedMeshRendererManager& manager = Manager();
    const InstanceID gone = GoneTransformID();
    GameObject& foreignTop = MakeNode("ForeignTop", nullptr, Vector3f(5, 0, 0));
    GameObject& foreign = MakeNode("Foreign", foreignTop.QueryTransform(), Vector3f(0, 1, 0));
    int32_t withRecord = 0, gaveUp = 0, rootBoneSet = 0, deepest = 0;
    for (int32_t rigIndex = 0; rigIndex < 60; ++rigIndex)
    {
        SCOPED_TRACE("rig " + std::to_string(rigIndex));
        // The first rig is the smallest possible, one node with the renderer under it; the others
        // have 1 to 199 nodes besides the renderer.
        const int32_t size = rigIndex == 0 ? 1 : 1 + int32_t(m_Random() % 199);
        RandomRig rig = MakeRig(size);
        const int32_t rendererNode = size;
        SkinnedMeshRenderer& renderer = *rig.nodes.back()->GetGameObjectPtr()->QueryComponent<SkinnedMeshRenderer>();

        // Bones: mostly nodes of the tree (the renderer's own transform among them), some null,
        // some gone; one rig in four also names a bone of another tree.
        const int32_t boneCount = 1 + int32_t(m_Random() % 40);
        const bool withForeign = rigIndex % 4 == 3;
        // One rig in three takes its bones and its root bone from the subtree of a node deep in
        // the tree, so that its key lies below the top.
        std::vector<int32_t> pool;
        if (rigIndex % 3 == 1)
        {
            // Finds a deepest node, then climbs until three nodes are left on its chain. A deepest
            // chain of 7 nodes is climbed four times; one of 3 or fewer stays where it is.
            int32_t focus = 0;
            for (int32_t node = 0; node <= size; ++node)
                if (rig.AncestorsOrSelf(node).size() > rig.AncestorsOrSelf(focus).size())
                    focus = node;
            while (rig.parents[size_t(focus)] >= 0 && rig.AncestorsOrSelf(focus).size() > 3)
                focus = rig.parents[size_t(focus)];
            for (int32_t node = 0; node <= size; ++node)
            {
                // A node belongs to the subtree if the focus is on its chain, which includes the
                // focus itself.
                const std::vector<int32_t> chain = rig.AncestorsOrSelf(node);
                if (std::find(chain.begin(), chain.end(), focus) != chain.end())
                    pool.push_back(node);
            }
        }
        else
            for (int32_t node = 0; node <= size; ++node)
                pool.push_back(node);
        const auto poolNode = [&] { return pool[m_Random() % pool.size()]; };
        std::vector<BoneKind> kinds(size_t(boneCount), BoneKind::kFound);
        // Stays -1 for every bone that is not a node of this tree, foreign ones included; the
        // checks below use that as their test.
        std::vector<int32_t> boneNodes(size_t(boneCount), -1);
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        for (int32_t b = 0; b < boneCount; ++b)
        {
            // One in ten is null, one in ten gone, the rest found.
            const uint32_t roll = m_Random() % 10;
            BoneKind& kind = kinds[size_t(b)];
            kind = roll == 0 ? BoneKind::kNull : roll == 1 ? BoneKind::kGone : BoneKind::kFound;
            // Overrides the roll, so the rig is sure to have its foreign bone. boneCount / 2 is a
            // valid index even for a single bone, where it is 0.
            if (withForeign && b == boneCount / 2)
                kind = BoneKind::kForeign;
            if (kind == BoneKind::kFound)
            {
                // Drawn with repetition, so several bones may share a node; the record must still
                // list that node once.
                boneNodes[size_t(b)] = poolNode();
                bones.push_back(PPtr<Transform>(rig.nodes[size_t(boneNodes[size_t(b)])]));
            }
            else if (kind == BoneKind::kGone)
                bones.push_back(PPtr<Transform>::FromInstanceID(gone));
            else if (kind == BoneKind::kForeign)
                bones.push_back(PPtr<Transform>(foreign.QueryTransform()));
            else
                bones.push_back(PPtr<Transform>());
        }
        std::vector<Matrix4x4f> bindPoses;
        for (int32_t b = 0; b < boneCount; ++b)
            bindPoses.push_back(RandomAffine());
        Mesh& mesh = MakeMesh(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        mesh.SetBindposes(bindPoses.data(), uint32_t(boneCount));
        renderer.SetMeshAndBones(&mesh, bones);
        // The root bone: unset (the renderer itself), a node, or one that no longer loads (which
        // counts as unset).
        const uint32_t rootRoll = m_Random() % 5;
        int32_t rootNode = rendererNode;
        // A pool of the whole tree has size + 1 nodes, so this second test is true only for a
        // narrowed one. Such rigs need a root bone from the pool: unset, it would be the
        // renderer's own transform, which may lie outside the subtree and pull the key up.
        if (rootRoll < 2 || pool.size() <= size_t(size))
        {
            rootNode = poolNode();
            renderer.SetRootBone(rig.nodes[size_t(rootNode)]);
            ++rootBoneSet;
        }
        else if (rootRoll == 2)
        {
            // A root bone that is set but no longer loads.
            GameObject* goneRoot = CreateGameObject("GoneRoot", "Transform", nullptr);
            renderer.SetRootBone(goneRoot->QueryTransform());
            DestroyObjectImmediate(goneRoot);
            // The ID stays set after the destruction, so this case differs from a root bone that
            // was never set. rootNode remains the renderer's node, the expected fallback.
            EXPECT_NE(renderer.GetRootBoneID(), 0);
        }
        renderer.SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        manager.RebuildDirtyRecords();
        const int32_t slot = renderer.GetManagerSlot();
        ASSERT_GE(slot, 0);
        EXPECT_EQ(renderer.GetActualRootBone(), rig.nodes[size_t(rootNode)]);

        // The expected bone world matrices: the tree's for found bones, the identity otherwise.
        bool anyFound = false;
        std::vector<Eigen::Matrix4d> expectedWorld;
        for (int32_t b = 0; b < boneCount; ++b)
        {
            // Foreign bones count as found, since the transform route reads them without trouble.
            const bool found = kinds[size_t(b)] == BoneKind::kFound || kinds[size_t(b)] == BoneKind::kForeign;
            anyFound = anyFound || found;
            if (kinds[size_t(b)] == BoneKind::kFound)
                expectedWorld.push_back(rig.world[size_t(boneNodes[size_t(b)])]);
            else if (kinds[size_t(b)] == BoneKind::kForeign)
            {
                const Eigen::Matrix4d top = LocalTRS(Vector3f(5, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
                expectedWorld.push_back(top * LocalTRS(Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)));
            }
            else
                expectedWorld.push_back(Eigen::Matrix4d::Identity());
        }

        const SkinnedBoneRecord* record = manager.GetCleanRecord(slot);
        if (withForeign)
        {
            EXPECT_EQ(record, nullptr) << "a bone of another hierarchy gives up the build";
            // Giving up must leave the slot dirty rather than clean without a record.
            EXPECT_TRUE(manager.IsRecordDirty(slot));
            ++gaveUp;
        }
        else
        {
            ASSERT_NE(record, nullptr);
            ++withRecord;
            // The flattened list holds exactly the found bones with all their ancestors.
            std::set<int32_t> expectedNodes;
            for (int32_t b = 0; b < boneCount; ++b)
                if (boneNodes[size_t(b)] >= 0)
                    for (int32_t node : rig.AncestorsOrSelf(boneNodes[size_t(b)]))
                        expectedNodes.insert(node);
            // The extra one is entry 0, which stands for world space and has no transform. Two
            // bones under one parent that hangs below the top give 4 nodes and so 5 entries.
            ASSERT_EQ(record->transformCount, int32_t(expectedNodes.size()) + 1);
            EXPECT_EQ(record->boneCount, boneCount);
            EXPECT_EQ(record->anyBoneFound != 0, anyFound);
            EXPECT_EQ(record->hierarchy, rig.nodes[0]->GetHierarchy());
            EXPECT_EQ(record->rendererIndex, int32_t(rig.nodes[size_t(rendererNode)]->GetElementIndex()));
            EXPECT_EQ(record->rootBoneIndex, int32_t(rig.nodes[size_t(rootNode)]->GetElementIndex()));
            // Filled as the entries are read, so the parent check below can look up an earlier
            // entry's node. Entry 0 keeps -1.
            std::vector<int32_t> entryNodes(size_t(record->transformCount), -1);
            std::set<int32_t> seen;
            for (int32_t entry = 1; entry < record->transformCount; ++entry)
            {
                const int32_t node = rig.IndexOf(record->hierarchy->transforms[record->transformIndices[entry]]);
                ASSERT_GE(node, 0) << "entry " << entry << " is no node of the tree";
                EXPECT_TRUE(seen.insert(node).second) << "node " << node << " listed twice";
                entryNodes[size_t(entry)] = node;
                const int32_t parentEntry = record->parentEntries[entry];
                // With parents ahead of their children, one forward pass can compute every world
                // matrix. It also means entryNodes is already filled at parentEntry.
                ASSERT_LT(parentEntry, entry) << "a parent after its child";
                ASSERT_GE(parentEntry, 0);
                if (rig.parents[size_t(node)] < 0)
                    EXPECT_EQ(parentEntry, 0) << "the top's parent is world space";
                else
                    EXPECT_EQ(entryNodes[size_t(parentEntry)], rig.parents[size_t(node)]) << "entry " << entry;
            }
            EXPECT_EQ(seen, expectedNodes);
            for (int32_t b = 0; b < boneCount; ++b)
            {
                if (boneNodes[size_t(b)] >= 0)
                    EXPECT_EQ(entryNodes[size_t(record->boneToEntry[b])], boneNodes[size_t(b)]) << "bone " << b;
                else
                    EXPECT_EQ(record->boneToEntry[b], 0) << "bone " << b;
            }
            // The key: the deepest node that is an ancestor-or-self of the root bone and of
            // every found bone.
            std::vector<int32_t> common = rig.AncestorsOrSelf(rootNode);
            // Removes from the root bone's chain whatever is missing from a bone's chain, keeping
            // the order. With the root at 7, 3, 0 and a bone at 5, 3, 0 what remains is 3, 0, and
            // the key is node 3.
            for (int32_t b = 0; b < boneCount; ++b)
            {
                if (boneNodes[size_t(b)] < 0)
                    continue;
                const std::vector<int32_t> chain = rig.AncestorsOrSelf(boneNodes[size_t(b)]);
                std::erase_if(common, [&](int32_t node) { return std::find(chain.begin(), chain.end(), node) == chain.end(); });
            }
            // The top is on every chain, so something must be left, and front() below is valid.
            ASSERT_FALSE(common.empty());
            EXPECT_EQ(record->keyInstanceID, rig.nodes[size_t(common.front())]->GetGameObjectPtr()->GetInstanceID());
            deepest = std::max(deepest, int32_t(rig.AncestorsOrSelf(common.front()).size()));
        }

        // Both routes (the record while it is clean, then the Transforms one by one) against
        // Eigen: bone world matrices, and skin matrices root x world x bind pose.
        const Matrix4x4f root = RandomAffine();
        // The record route must come first: the other pass drops the record, and nothing here
        // builds it again.
        for (bool recordRoute : {true, false})
        {
            SCOPED_TRACE(recordRoute ? "record route" : "transform route");
            if (!recordRoute)
                manager.InvalidateRecord(renderer);
            if (recordRoute && record == nullptr)
                continue;
            // One element more than there are bones, so that the oversized requests below have
            // room even if a route writes before it fails.
            std::vector<Matrix4x4f> out(size_t(boneCount) + 1);
            // The result says whether at least one bone was found. The matrices are compared even
            // when it is false, and must then all be the identity.
            ASSERT_EQ(manager.CalculateBoneMatrices(renderer, out.data(), boneCount), anyFound);
            for (int32_t b = 0; b < boneCount; ++b)
                EXPECT_TRUE(NearMatrix(out[size_t(b)], expectedWorld[size_t(b)])) << "bone " << b;
            ASSERT_EQ(manager.CalculateSkinMatrices(renderer, root, bindPoses.data(), out.data(), boneCount), anyFound);
            // Read from the right: the bind pose takes a vertex to bone space, the bone to world
            // space, and the root matrix is applied last.
            for (int32_t b = 0; b < boneCount; ++b)
                EXPECT_TRUE(NearMatrix(out[size_t(b)], ToEigen(root) * expectedWorld[size_t(b)] * ToEigen(bindPoses[size_t(b)])))
                    << "skin " << b;

            // More matrices than bones: false, and on the record route nothing written.
            Matrix4x4f marker;
            // An all-zero matrix cannot be a result, because an affine one has a 1 in its last
            // element. Any write therefore shows.
            marker.SetZero();
            std::fill(out.begin(), out.end(), marker);
            EXPECT_FALSE(manager.CalculateBoneMatrices(renderer, out.data(), boneCount + 1));
            EXPECT_FALSE(manager.CalculateSkinMatrices(renderer, root, bindPoses.data(), out.data(), boneCount + 1));
            // Only the record route is held to leaving the output alone; what the transform route
            // leaves behind on failure is not checked.
            if (recordRoute)
            {
                EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](const Matrix4x4f& m) { return m == marker; }));
            }
            // No matrix at all: the record answers whether it found a bone, the Transforms fail.
            EXPECT_EQ(manager.CalculateBoneMatrices(renderer, out.data(), 0), recordRoute && anyFound);
            EXPECT_EQ(manager.CalculateSkinMatrices(renderer, root, bindPoses.data(), out.data(), 0), recordRoute && anyFound);
            if (recordRoute)
            {
                EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](const Matrix4x4f& m) { return m == marker; }));
            }
        }
        // Later nodes hang under earlier ones, so going backwards destroys children before their
        // parents, and each pointer is still valid when it is read.
        for (auto it = rig.nodes.rbegin(); it != rig.nodes.rend(); ++it)
        {
            GameObject* gameObject = (*it)->GetGameObjectPtr();
            // Taken out of the fixture's list first, so that the list does not keep a pointer to a
            // destroyed object.
            std::erase(m_Objects, gameObject);
            DestroyObjectImmediate(gameObject);
        }
    }
    // 15 of the 60 rigs have a foreign bone, which leaves 45 with a record.
    EXPECT_GT(withRecord, 30);
    EXPECT_GT(gaveUp, 10);
    EXPECT_GT(rootBoneSet, 10);
    // Depth counts nodes from the top, which is 1. Rigs with a narrowed pool have keys at 3 or
    // deeper if their tree reaches that far, so at least one is expected to pass 3.
    EXPECT_GT(deepest, 3) << "some keys should lie well below the top";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
