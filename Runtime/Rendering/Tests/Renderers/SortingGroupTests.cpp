// Sorting groups over hierarchies of mesh renderers: the IDs and positions a frame's pass hands
// out, the dirty list, the manager's removal, the records of root groups, the limit, the order
// setter's 16 bits and the stored form (bytes written by hand as little- and big-endian).
#include "Runtime/Rendering/Renderers/SortingGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/SortingGroupManager.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds small hierarchies of groups and mesh renderers, runs the manager's update by hand and
// compares the IDs, positions, indices and records that come out. Group and Member create the
// objects through Make, a test changes orders, enabled states or parents, and Pass stands for one
// frame. Some effects are checked before the next Pass, because they must happen at once, and
// others after it. The manager is shared by the whole process, so a test has to start with no
// groups and leave none; m_Roots is what lets TearDown achieve that.
class SortingGroupTest : public test::RendererTestWorld
{
protected:
    // The base world comes up before the manager and goes down after it in TearDown. The count
    // must be zero here because tests compare literal indices, such as 0 for the first group made.
    void SetUp() override
    {
        RendererTestWorld::SetUp();
        // A manager that already exists is used as it is and left alone at the end; m_OwnsManager
        // records that this fixture made one and must destroy it.
        if (GetSortingGroupManagerPtr() == nullptr)
        {
            CreateSortingGroupManager();
            m_OwnsManager = true;
        }
        ASSERT_EQ(Manager().GetGroupCount(), 0u) << "another test left groups behind";
    }
    void TearDown() override
    {
        // Destroying a root takes its children along, so nested objects are not listed. The groups
        // have to be gone before the count is checked and before an owned manager is destroyed.
        for (GameObject* root : m_Roots)
            DestroyObjectImmediate(root);
        m_Roots.clear();
        EXPECT_EQ(Manager().GetGroupCount(), 0u) << "destroyed groups leave the manager";
        if (m_OwnsManager)
            DestroySortingGroupManager();
        RendererTestWorld::TearDown();
    }

    // Dereferences without a check, so it is valid from the manager's creation in SetUp until its
    // destruction in TearDown.
    static SortingGroupManager& Manager() { return *GetSortingGroupManagerPtr(); }

    // The component is chosen by class name, and the null pointer ends the list of names. Group
    // and Member dereference the component they query afterwards, so the name passed must match
    // the type they ask for.
    GameObject& Make(const char* name, const char* component, GameObject* parent)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", component, nullptr);
        // An object goes either under a parent or into m_Roots, never both; in both places it
        // would be destroyed twice.
        if (parent != nullptr)
            gameObject->QueryTransform()->SetParent(parent->QueryTransform(), kSetParentKeepLocalPose);
        else
            m_Roots.push_back(gameObject);
        return *gameObject;
    }
    // The order is 32 bits wide here, as in the group's setter, which cuts it to 16 bits itself.
    SortingGroup& Group(const char* name, GameObject* parent = nullptr, int32_t order = 0)
    {
        SortingGroup& group = *Make(name, "SortingGroup", parent).QueryComponent<SortingGroup>();
        group.SetSortingOrder(order);
        return group;
    }
    MeshRenderer& Member(const char* name, GameObject* parent, int16_t order = 0)
    {
        MeshRenderer& renderer = *Make(name, "MeshRenderer", parent).QueryComponent<MeshRenderer>();
        renderer.SetSortingOrder(order);
        return renderer;
    }
    // Lets a group or a renderer be given directly as the parent of the next object.
    static GameObject* Of(Component& component) { return &component.GetGameObject(); }
    // Runs the pass that sorts the queued groups. Positions and records are up to date after it,
    // not after the setters.
    static void Pass() { Manager().Update(); }

    // Objects without a parent. A test that moves an object in or out of a hierarchy must update
    // this list by hand.
    std::vector<GameObject*> m_Roots;
    bool m_OwnsManager = false;
};

// The renderer with the higher order is created first, so creation order would give the opposite
// result. Positions start at 1, which leaves 0 for a renderer that has none. The group is a root,
// so its own group ID is none while its members carry its index.
TEST_F(SortingGroupTest, MembersArePositionedByOrderUnderTheGroupIndex)
{
    SortingGroup& group = Group("Group");
    MeshRenderer& second = Member("Second", Of(group), 2);
    MeshRenderer& first = Member("First", Of(group), 1);
    Pass();
    EXPECT_EQ(first.GetSortingGroupOrder(0), 1u);
    EXPECT_EQ(second.GetSortingGroupOrder(0), 2u);
    EXPECT_EQ(first.GetSortingGroupID(0), group.GetIndex());
    EXPECT_EQ(second.GetSortingGroupID(0), group.GetIndex());
    EXPECT_EQ(group.GetSortingGroupID(), kSortingGroupNone);
    EXPECT_TRUE(Manager().IsDirtyListEmpty());
}

// A holds a renderer and the nested group B with two renderers of equal keys: renderer members
// come before group members, so A's renderer 1, B 2, B's renderers 3 and 4, all under A.
TEST_F(SortingGroupTest, ANestedGroupTakesThePositionBeforeItsMembers)
{
    SortingGroup& a = Group("A");
    MeshRenderer& own = Member("Own", Of(a));
    SortingGroup& b = Group("B", Of(a));
    MeshRenderer& b1 = Member("B1", Of(b));
    MeshRenderer& b2 = Member("B2", Of(b));
    Pass();
    EXPECT_EQ(own.GetSortingGroupOrder(0), 1u);
    EXPECT_EQ(b.GetSortingGroupOrder(), 2u);
    EXPECT_EQ(b1.GetSortingGroupOrder(0), 3u);
    EXPECT_EQ(b2.GetSortingGroupOrder(0), 4u);
    for (MeshRenderer* renderer : {&own, &b1, &b2})
        EXPECT_EQ(renderer->GetSortingGroupID(0), a.GetIndex()) << "every renderer carries the root's index";
    EXPECT_EQ(b.GetSortingGroupID(), a.GetIndex());

    // Disabled, B's renderers become plain members of A, placed by their own keys.
    b2.SetSortingOrder(-1);
    // Own, B1 and B2 now form one level with orders 0, 0 and -1. B2 therefore goes from position 4
    // to 1, and B no longer uses up a position, so the three renderers get 1 to 3.
    b.SetEnabled(false);
    Pass();
    EXPECT_EQ(b2.GetSortingGroupOrder(0), 1u);
    EXPECT_EQ(own.GetSortingGroupOrder(0), 2u);
    EXPECT_EQ(b1.GetSortingGroupOrder(0), 3u);
    for (MeshRenderer* renderer : {&own, &b1, &b2})
        EXPECT_EQ(renderer->GetSortingGroupID(0), a.GetIndex());
}

// The grandchild hangs below a renderer and not directly below the group, so both handing out and
// clearing the ID must reach through the whole subtree. There is no Pass after the disabling: the
// renderers must not keep an index that another group could take over.
TEST_F(SortingGroupTest, DisablingTheOnlyGroupClearsItsRenderersAtOnce)
{
    SortingGroup& group = Group("Group");
    MeshRenderer& child = Member("Child", Of(group));
    MeshRenderer& grandchild = Member("Grandchild", Of(child));
    Pass();
    ASSERT_EQ(grandchild.GetSortingGroupID(0), group.GetIndex());
    group.SetEnabled(false);
    EXPECT_EQ(child.GetSortingGroupID(0), kSortingGroupNone);
    EXPECT_EQ(grandchild.GetSortingGroupID(0), kSortingGroupNone);
    EXPECT_FALSE(group.IsRegistered());
}

// Indices stay dense: the last group fills the gap that a removed one leaves. With G0, G1 and G2
// at 0, 1 and 2, removing G0 puts G2 at 0 and leaves G1 at 1.
TEST_F(SortingGroupTest, RemovingIndexZeroOfThreeMovesTheLastGroupIntoIt)
{
    SortingGroup& g0 = Group("G0");
    SortingGroup& g1 = Group("G1");
    SortingGroup& g2 = Group("G2");
    MeshRenderer& r2 = Member("R2", Of(g2));
    Pass();
    // The rest of the test depends on this starting layout, so it stops here if the indices are
    // different.
    ASSERT_EQ(g0.GetIndex(), 0u);
    ASSERT_EQ(g2.GetIndex(), 2u);
    ASSERT_EQ(r2.GetSortingGroupID(0), 2u);
    g0.SetEnabled(false);
    EXPECT_EQ(g2.GetIndex(), 0u);
    EXPECT_EQ(g1.GetIndex(), 1u);
    EXPECT_EQ(Manager().GetGroupCount(), 2u);
    EXPECT_EQ(r2.GetSortingGroupID(0), 0u) << "the moved group's renderers take its new index at once";
    // The new index reaches the renderers at once, yet the moved group is also queued, and the
    // next pass clears that state again.
    EXPECT_TRUE(g2.GetNeedsSort());
    EXPECT_FALSE(Manager().IsDirtyListEmpty());
    Pass();
    EXPECT_FALSE(g2.GetNeedsSort());
    EXPECT_EQ(r2.GetSortingGroupOrder(0), 1u);
}

// 70000 is 65536 + 4464, so 4464 remains. In the sorting key the low half is the order plus
// 0x8000, which makes negative orders sort below positive ones as unsigned numbers: -1 gives
// 0x7FFF and 3 gives 0x8003.
TEST_F(SortingGroupTest, TheOrderKeepsItsLow16BitsAndAnEqualOneQueuesNothing)
{
    SortingGroup& group = Group("Group");
    Pass();
    ASSERT_TRUE(Manager().IsDirtyListEmpty());
    group.SetSortingOrder(0);
    EXPECT_TRUE(Manager().IsDirtyListEmpty()) << "the same order does not queue the group";
    group.SetSortingOrder(70000);
    EXPECT_EQ(group.GetSortingOrder(), 4464);
    EXPECT_FALSE(Manager().IsDirtyListEmpty());
    group.SetSortingOrder(-1);
    EXPECT_EQ(group.GetSortingKey(), 0x80007FFFu);
    Pass();
    // The record takes the new key in the pass, so it is read after it.
    ASSERT_EQ(Manager().GetRecords().size(), 1u);
    EXPECT_EQ(Manager().GetRecords()[0].sortingKey, 0x80007FFFu);
}

// Records are indexed by the group's index. The root's centre is its transform's position and its
// extents are 1 on each axis; its order 3 shows as 0x8003 in the low half of the key.
TEST_F(SortingGroupTest, RecordsOfRootGroupsCarryTheirPositionAndKey)
{
    SortingGroup& root = Group("Root", nullptr, 3);
    root.GetGameObject().QueryTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    SortingGroup& nested = Group("Nested", Of(root), 9);
    Pass();
    const dynamic_array<SortingGroupRecord>& records = Manager().GetRecords();
    ASSERT_EQ(records.size(), 2u);
    const SortingGroupRecord& record = records[root.GetIndex()];
    EXPECT_EQ(record.centre, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(record.extents, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(record.sortingKey, 0x80008003u);
    // Held by value, because a reference into the records would follow a change made by the second
    // pass and the comparison could not fail.
    const uint32_t nestedBefore = records[nested.GetIndex()].sortingKey;
    nested.SetSortingOrder(11);
    Pass();
    EXPECT_EQ(Manager().GetRecords()[nested.GetIndex()].sortingKey, nestedBefore) << "a nested group's record is left as it was";
    dynamic_array<SortingGroupRecord> copy;
    Manager().CopyRecords(copy);
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy[root.GetIndex()].sortingKey, record.sortingKey);
}

// Outer is disabled before Inner is created, so Inner is a root group with no group ID. An
// unregistered group has no index either, and the search for groups to queue compares these two
// values, so Inner matches.
TEST_F(SortingGroupTest, AnUnregisteredGroupQueuesTheActiveGroupsOfItsSubtree)
{
    SortingGroup& outer = Group("Outer");
    outer.SetEnabled(false);
    SortingGroup& inner = Group("Inner", Of(outer));
    // Empties the dirty list, so that what is queued later can come from the order change alone.
    Pass();
    ASSERT_TRUE(Manager().IsDirtyListEmpty());
    outer.SetSortingOrder(5);
    EXPECT_TRUE(inner.GetNeedsSort()) << "its sortingGroupID (none) equals the unregistered group's index (none)";
    EXPECT_FALSE(Manager().IsDirtyListEmpty());
}

TEST_F(SortingGroupTest, RendererChangesAndParentingQueueTheGroup)
{
    SortingGroup& group = Group("Group");
    MeshRenderer& member = Member("Member", Of(group));
    Pass();
    ASSERT_TRUE(Manager().IsDirtyListEmpty());
    member.SetSortingOrder(4);
    EXPECT_TRUE(group.GetNeedsSort()) << "a member's key change sorts its group again";
    Pass();
    // Moved out, the renderer's own parent change clears it.
    member.GetGameObject().QueryTransform()->SetParent(nullptr, kSetParentKeepLocalPose);
    // The renderer is no longer below the group, so TearDown would not reach it unless it is
    // listed as a root.
    m_Roots.push_back(&member.GetGameObject());
    EXPECT_EQ(member.GetSortingGroupID(0), kSortingGroupNone);
    // Moved in, the group's children changed: sorted in the next pass.
    MeshRenderer& other = Member("Other", nullptr);
    other.GetGameObject().QueryTransform()->SetParent(group.GetGameObject().QueryTransform(), kSetParentKeepLocalPose);
    // Now destroyed together with the group. Its entry must go, or TearDown would pass on a
    // pointer to an object that no longer exists.
    m_Roots.erase(std::find(m_Roots.begin(), m_Roots.end(), &other.GetGameObject()));
    EXPECT_TRUE(group.GetNeedsSort());
    Pass();
    EXPECT_EQ(other.GetSortingGroupID(0), group.GetIndex());
    // The first member has moved out, so this one is alone in the group and takes position 1.
    EXPECT_EQ(other.GetSortingGroupOrder(0), 1u);
}

// kSortingGroupMemberLimit is the first count that is refused: one less, 4095, still sorts, and
// 4096 does not.
TEST_F(SortingGroupTest, MoreThan4095RenderersAndGroupsAreNotSorted)
{
    SortingGroup& group = Group("Group");
    std::vector<MeshRenderer*> members;
    // Orders fall from 0 to -4094, so the member created last must come first. Position 1 for it
    // shows that the full level was really sorted.
    for (int i = 0; i < kSortingGroupMemberLimit - 1; ++i)
        members.push_back(&Member("Member", Of(group), int16_t(-i)));
    {
        // The block ends this capture before the second one starts, so each sees the messages of
        // its own pass.
        test::LogCapture log;
        Pass();
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(members.back()->GetSortingGroupOrder(0), 1u) << "4095 sort";
    }
    // The 4096th member. Its order of 100 would put it last if the group were sorted, so the
    // position 0 found below means none was given.
    MeshRenderer& extra = Member("Extra", Of(group), 100);
    test::LogCapture log;
    Pass();
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0],
              "Number of renderers and sorting groups handled (4096) is greater than the limit (4095), Sorting Group is disabled.");
    EXPECT_EQ(log.Records()[0].instanceID, 0);
    EXPECT_EQ(extra.GetSortingGroupID(0), group.GetIndex()) << "the IDs are propagated";
    EXPECT_EQ(extra.GetSortingGroupOrder(0), 0u) << "no position assigned";
    EXPECT_EQ(members.back()->GetSortingGroupOrder(0), 1u) << "the old positions stay";
}

// Checks the type tree first and then the bytes, since the two must describe the same order of
// fields.
TEST_F(SortingGroupTest, TheStoredFormIsTheLayerIDThenTheLayerAndOrderAligned)
{
    SortingGroup& group = Group("Group");
    TypeTree tree;
    test::BuildObjectTypeTree(group, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    std::vector<test::NodeRow> own;
    // Keeps direct fields of the object whose names start with the prefix; rfind with position 0
    // tests the start of the name alone.
    for (const test::NodeRow& row : rows)
        if (row.depth == 1 && row.name.rfind("m_Sorting", 0) == 0)
            own.push_back(row);
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(own[0].name, "m_SortingLayerID");
    EXPECT_EQ(own[0].type, "int");
    // Masked, so other flags on the field do not fail the test.
    EXPECT_EQ(own[0].metaFlags & 0x800001u, 0x800001u);
    EXPECT_EQ(own[1].name, "m_SortingLayer");
    EXPECT_EQ(own[1].type, "SInt16");
    EXPECT_EQ(own[2].name, "m_SortingOrder");
    EXPECT_EQ(own[2].type, "SInt16");
    EXPECT_EQ(own[2].metaFlags & 0x4001u, 0x4001u) << "hidden, aligned after";

    // The last eight bytes: ID 0x01020304, layer -2, order 0x0506 (little-endian).
    dynamic_array<uint8_t> bytes = test::WriteObjectBytes(group);
    // The size is unsigned, so with fewer than eight bytes the subtraction below would wrap round.
    ASSERT_GE(bytes.size(), 8u);
    // Each value is stored with its low byte first; -2 as 16 bits is 0xFFFE, hence FE FF.
    const uint8_t tail[8] = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0x06, 0x05};
    for (int i = 0; i < 8; ++i)
        bytes[bytes.size() - 8 + size_t(i)] = tail[i];
    SortingGroup& read = Group("Read");
    // The bytes name the first group's game object: the read one stays on its own.
    GameObject* readOwner = read.GetGameObjectPtr();
    test::ReadObjectBytes(bytes, read);
    read.SetGameObjectInternal(readOwner);
    EXPECT_EQ(read.GetSortingLayerValue(), -2);
    EXPECT_EQ(read.GetSortingOrder(), 0x0506);
    dynamic_array<uint8_t> written = test::WriteObjectBytes(read);
    ASSERT_EQ(written.size(), bytes.size());
    // Compares the tail of a second write, which also covers the layer ID, a value the getters
    // above do not show.
    EXPECT_TRUE(std::equal(tail, tail + 8, written.end() - 8)) << "the stored ID is kept as read";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Random hierarchies against the Python model: orders drawn from three values so that ties are
// common and levels of many members go through the quicksort's partitions, with nested groups
// disabled and enabled and orders changed between frames.
class SortingGroupModelTest : public SortingGroupTest
{
protected:
    // One of group and renderer is set and the other stays null; the code tells the two kinds
    // apart by testing group. The node's place in m_Nodes is its id in the model's text.
    struct Node
    {
        GameObject* object = nullptr;
        SortingGroup* group = nullptr;
        Renderer* renderer = nullptr;
    };

    // Writes the subtree as one line per node, the parent before its children and the children in
    // transform order. A group's line holds id, parent id, enabled, index and key; a renderer's
    // holds id, parent id and key. The root gets parent id -1. Each object below the root must be
    // in m_Nodes, because its id is looked up there.
    void Describe(const Transform& transform, int32_t parentID, std::string& text, std::vector<const Node*>& listed) const
    {
        const GameObject* object = transform.GetGameObjectPtr();
        int32_t id = -1;
        for (size_t i = 0; i < m_Nodes.size(); ++i)
            if (m_Nodes[i].object == object)
                id = int32_t(i);
        const Node& node = m_Nodes[size_t(id)];
        listed.push_back(&node);
        if (node.group != nullptr)
            text += "group " + std::to_string(id) + " " + std::to_string(parentID) + " " + (node.group->GetEnabled() ? "1" : "0") + " " +
                    std::to_string(node.group->GetIndex()) + " " + std::to_string(node.group->GetSortingKey()) + "\n";
        else
            text += "renderer " + std::to_string(id) + " " + std::to_string(parentID) + " " +
                    std::to_string(node.renderer->GetSortingKey(0)) + "\n";
        for (uint32_t c = 0; c < transform.GetChildCount(); ++c)
            Describe(*transform.GetChild(c), id, text, listed);
    }

    // The engine's numbering against the model's; the count of differing nodes.
    int CompareWithModel(const std::string& mode)
    {
        // The mode line comes before the nodes and is left out for an empty mode, which selects
        // the model's normal numbering.
        std::string text = mode.empty() ? std::string() : "mode " + mode + "\n";
        std::vector<const Node*> listed;
        Describe(*m_Nodes[0].object->QueryTransform(), -1, text, listed);
        const std::string program = test::TempFolder::ReadFile(MORIX_RENDERING_TEST_FIXTURES_DIR "/sorting_group_reference.py");
        std::istringstream output(test::RunPythonReference(program, text));
        int differing = 0;
        size_t seen = 0;
        // Reads three integers per node until the output ends or something else turns up. An error
        // text from the model would therefore end the loop early, and the count after the loop
        // catches that.
        for (int id = 0, gid = 0, order = 0; output >> id >> gid >> order; ++seen)
        {
            const Node& node = m_Nodes[size_t(id)];
            if (node.group != nullptr)
            {
                // A disabled group keeps the position it had; only its ID is handed out.
                const bool same = node.group->GetSortingGroupID() == uint32_t(gid) &&
                                  (!node.group->GetEnabled() || node.group->GetSortingGroupOrder() == uint32_t(order));
                differing += same ? 0 : 1;
            }
            else
                differing +=
                    node.renderer->GetSortingGroupID(0) == uint32_t(gid) && node.renderer->GetSortingGroupOrder(0) == uint32_t(order) ? 0
                                                                                                                                      : 1;
        }
        // One listed node has no line in the model's output, hence the 1 added.
        EXPECT_EQ(seen + 1, listed.size()) << "the model printed every node";
        return differing;
    }

    // Makes count nodes including the root, which must be node 0: Describe starts there and
    // ChangeSome leaves it alone. Parents are drawn from nodes that already exist, so the
    // hierarchy has no cycles, and a parent may also be a renderer or a disabled group.
    void MakeScene(std::mt19937& random, int count)
    {
        m_Nodes.clear();
        SortingGroup& root = Group("Root");
        m_Nodes.push_back({&root.GetGameObject(), &root, nullptr});
        for (int i = 1; i < count; ++i)
        {
            // Seven in ten nodes go straight under the root, which gives the large levels; the
            // rest pick any earlier node, the root included, and build depth.
            const bool underRoot = random() % 10 < 7;
            GameObject* parent = m_Nodes[underRoot ? 0 : random() % m_Nodes.size()].object;
            const int16_t order = int16_t(random() % 3);
            if (random() % 4 == 0)
            {
                SortingGroup& group = Group("Group", parent, order);
                if (random() % 5 == 0)
                    group.SetEnabled(false);
                m_Nodes.push_back({&group.GetGameObject(), &group, nullptr});
            }
            else
            {
                MeshRenderer& renderer = Member("Renderer", parent, order);
                m_Nodes.push_back({&renderer.GetGameObject(), nullptr, &renderer});
            }
        }
    }

    // Touches about one node in eight: a group switches its enabled state, and a renderer draws an
    // order that may equal its old one. The loop starts at 1 so that the root group stays enabled.
    void ChangeSome(std::mt19937& random)
    {
        for (size_t i = 1; i < m_Nodes.size(); ++i)
        {
            if (random() % 8 != 0)
                continue;
            Node& node = m_Nodes[i];
            if (node.group != nullptr)
                node.group->SetEnabled(!node.group->GetEnabled());
            else
                static_cast<MeshRenderer*>(node.renderer)->SetSortingOrder(int16_t(random() % 3));
        }
    }

    // Frees a scene in the middle of a test. Both lists are cleared because their pointers are
    // dead afterwards, and TearDown goes through m_Roots again.
    void DestroyScene()
    {
        for (GameObject* root : m_Roots)
            DestroyObjectImmediate(root);
        m_Roots.clear();
        m_Nodes.clear();
    }

    std::vector<Node> m_Nodes;
};

TEST_F(SortingGroupModelTest, RandomHierarchiesAreNumberedAsTheModelNumbersThem)
{
    // The fixed seed makes a failing scene and frame come up again in the next run.
    std::mt19937 random(20270102u);
    for (int scene = 0; scene < 150; ++scene)
    {
        SCOPED_TRACE("scene " + std::to_string(scene));
        // Between 8 and 307 nodes.
        MakeScene(random, 8 + int(random() % 300));
        for (int frame = 0; frame < 3; ++frame)
        {
            Pass();
            // Stops at the first difference, before the changes for the next frame are made. The
            // scene is then still listed in m_Roots, and TearDown destroys it.
            ASSERT_EQ(CompareWithModel(""), 0) << "frame " << frame;
            ChangeSome(random);
        }
        DestroyScene();
    }
}

// Guards the model test itself: if ties came out the same under both sorts, that test could not
// tell a changed sort from the right one. With 200 renderers sharing two orders, each key has many
// equal members. Nothing changes between the two comparisons, so the mode alone makes the
// difference.
TEST_F(SortingGroupModelTest, AStableSortNumbersATieHeavyLevelOtherwise)
{
    std::mt19937 random(7u);
    SortingGroup& root = Group("Root");
    m_Nodes.push_back({&root.GetGameObject(), &root, nullptr});
    for (int i = 0; i < 200; ++i)
    {
        MeshRenderer& renderer = Member("Renderer", &root.GetGameObject(), int16_t(random() % 2));
        m_Nodes.push_back({&renderer.GetGameObject(), nullptr, &renderer});
    }
    Pass();
    EXPECT_EQ(CompareWithModel(""), 0);
    EXPECT_GT(CompareWithModel("stable"), 0) << "equal keys leave the quicksort in another order than a stable sort";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
