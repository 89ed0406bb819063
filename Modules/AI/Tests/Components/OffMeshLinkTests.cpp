// The off-mesh link component: its stored form against bytes written by Python's struct, its
// field table and references, the version-2 area name, and its link in the real mesh through
// the life the manager gives it: made on awake, re-made on request, on motion beyond the
// threshold and after the mesh changed, dropped when disabled; and agents crossing it.
#include "Modules/AI/Components/OffMeshLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/Settings/NavMeshProjectSettings.h"
#include "Modules/AI/Tests/Components/Support/AgentWorld.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Area, agent type, two references (file ID, path ID), cost, three bools (little-endian).
const char* const kLinkBytesProgram = R"(
import struct, sys
v = open(sys.argv[1]).read().split()
i, f = int, float
print(struct.pack("<Iiiqiqf???", i(v[0]), i(v[1]), i(v[2]), 0, i(v[3]), 0, f(v[4]),
                  v[5] == "1", v[6] == "1", v[7] == "1").hex())
)";

// Takes eight space-separated values in stored order: area, agent type, start path ID, end path
// ID, cost and three flags given as 1 or 0. Both file IDs are packed as 0. The "<" format adds no
// padding, so a result has 4 + 4 + 12 + 12 + 4 + 3 = 39 bytes.
std::vector<uint8_t> LinkBytes(const std::string& fields)
{
    return test::BytesFromHex(test::RunPythonReference(kLinkBytesProgram, fields));
}

// Cuts off whatever precedes the link's own fields, so the tests need not spell out the base part
// of the object. Input shorter than count gives an empty vector, which makes the comparison fail
// instead of forming an iterator before the beginning.
std::vector<uint8_t> Tail(const dynamic_array<uint8_t>& bytes, size_t count)
{
    if (bytes.size() < count)
        return {};
    return std::vector<uint8_t>(bytes.end() - long(count), bytes.end());
}

// Adds to the agent world a project settings manager holding one agent type. Links, tile data and
// agents in these tests have to share that type to work together.
class OffMeshLinkComponent : public test::AgentWorld
{
protected:
    void SetUp() override
    {
        AgentWorld::SetUp();
        // An agent type whose link search box gives the threshold 0.4 (its climb; radius 0.45).
        NavMeshBuildSettings* settings = m_Project->CreateSettings();
        ASSERT_NE(settings, nullptr);
        // The radius is kept above the climb so that the smaller value, 0.4, can be told apart
        // both from the radius and from the 0.5 a component reports before it has made a link.
        settings->agentRadius = 0.45f;
        settings->agentClimb = 0.4f;
        agentType = settings->agentTypeID;
    }

    // An active object carrying a link component between the two transforms, set before the
    // component wakes (inactive while it is added).
    OffMeshLink& MakeLink(Transform* start, Transform* end, bool enabled = true, uint32_t area = 0)
    {
        Transform& holder = MakeObject(Vector3f(0, 0, 0));
        GameObject& gameObject = holder.GetGameObject();
        // With the object inactive, the setters below run before the component awakes. Awake then
        // sees the final ends, area and agent type, and can make the link in one go.
        gameObject.SetActive(false);
        auto* link = static_cast<OffMeshLink*>(AddComponent(gameObject, OffMeshLink::GetStaticTypeRecord()));
        EXPECT_NE(link, nullptr);
        link->SetAgentTypeID(agentType);
        link->SetStartTransform(start);
        link->SetEndTransform(end);
        link->SetArea(area);
        link->SetEnabled(enabled);
        // This call wakes the component. If it is enabled, has both ends and finds a mesh, the
        // link exists when MakeLink returns. With enabled false nothing is made here, and a later
        // SetEnabled(true) only marks an update as pending.
        gameObject.SetActive(true);
        return *link;
    }
    // Looks the entry up afresh through the component's current reference. Re-making a link
    // changes that reference, so tests call this after each change instead of holding on to the
    // pointer. The mesh has to exist already, which AddGapData ensures.
    const OffMeshLinkEntry* Entry(const OffMeshLink& link) { return manager->m_NavMesh->GetOffMeshLinkEntry(link.GetLinkRef()); }
    // Two tiles with a gap between x 6 and 12 (a tile is 6 units, at height 0).
    void AddGapData() { AddData({0, 2}, Vector3f(0, 0, 0), Quaternionf::identity(), agentType); }

    test::ManagerInSlot<NavMeshProjectSettings> m_Project{kManagerSlotNavMeshProjectSettings};
    int32_t agentType = 0;
};

TEST_F(OffMeshLinkComponent, StoredFormMatchesTheFieldTableAndReadsBack)
{
    Transform& a = MakeObject(Vector3f(1, 0, 1));
    Transform& b = MakeObject(Vector3f(2, 0, 1));
    // Both ends are null and the component is disabled, so no link is involved and only the stored
    // values matter.
    OffMeshLink& link = MakeLink(nullptr, nullptr, false);
    // MakeLink has put in the fixture's agent type; 0 brings back the construction value expected
    // below.
    link.SetAgentTypeID(0);
    const std::vector<uint8_t> defaults = LinkBytes("0 0 0 0 -1 1 1 0");
    ASSERT_EQ(defaults.size(), 39u);
    EXPECT_EQ(Tail(test::WriteObjectBytes(link), 39), defaults) << "the construction values";

    // Each field now differs from its default, so a field that is skipped or swapped shows up in
    // the bytes.
    link.SetArea(5);
    link.SetAgentTypeID(3);
    link.SetStartTransform(&a);
    link.SetEndTransform(&b);
    link.SetCostOverride(2.5f);
    link.SetBiDirectional(false);
    link.SetActivated(false);
    link.SetAutoUpdatePositions(true);
    // The expected path IDs are the transforms' instance IDs, paired with file ID 0.
    const std::string fields = "5 3 " + std::to_string(a.GetInstanceID()) + " " + std::to_string(b.GetInstanceID()) + " 2.5 0 0 1";
    const std::vector<uint8_t> changed = LinkBytes(fields);
    EXPECT_EQ(Tail(test::WriteObjectBytes(link), 39), changed);

    OffMeshLink& other = MakeLink(nullptr, nullptr, false);
    const dynamic_array<uint8_t> head = test::WriteObjectBytes(other);
    dynamic_array<uint8_t> stream;
    // Keeps the second object's own base part, with its own game object reference, and replaces
    // just the last 39 bytes by the reference bytes. The read is thus checked against Python's
    // output, not against what the component wrote.
    stream.assign(head.begin(), head.end() - 39);
    for (uint8_t byte : changed)
        stream.push_back(byte);
    // The result is compared with the stream size to show that the read consumed every byte.
    EXPECT_EQ(test::ReadObjectBytes(stream, other), uint64_t(stream.size()));
    EXPECT_EQ(other.GetArea(), 5u);
    EXPECT_EQ(other.GetAgentTypeID(), 3);
    EXPECT_EQ(other.GetStartTransform(), &a);
    EXPECT_EQ(other.GetEndTransform(), &b);
    EXPECT_EQ(other.GetCostOverride(), 2.5f);
    EXPECT_FALSE(other.GetBiDirectional());
    EXPECT_FALSE(other.GetActivated());
    EXPECT_TRUE(other.GetAutoUpdatePositions());
    // Threshold and positions are not among the 39 bytes. They still hold the values of a
    // component that has made no link: 0.5 and infinity.
    EXPECT_EQ(other.GetUpdateThreshold(), 0.5f) << "run-time state";
    EXPECT_TRUE(std::isinf(other.GetStartPosition().x));
}

TEST_F(OffMeshLinkComponent, TypeTreeFlagsAndReferenceOrder)
{
    Transform& a = MakeObject(Vector3f(1, 0, 1));
    Transform& b = MakeObject(Vector3f(2, 0, 1));
    OffMeshLink& link = MakeLink(&a, &b, false);
    TypeTree tree;
    test::BuildObjectTypeTree(link, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // Skips the rows of the base part, so the table below starts at the link's first own field.
    size_t first = 0;
    while (first < rows.size() && rows[first].name != "m_AreaIndex")
        ++first;
    ASSERT_LT(first, rows.size());
    struct Expected
    {
        int depth;
        const char* name;
        const char* type;
        uint32_t flags; // meta flags without the alignment bits
    };
    const Expected expected[] = {
        {1, "m_AreaIndex", "unsigned int", 0}, {1, "m_AgentTypeID", "int", 0x800000}, {1, "m_Start", "PPtr<Transform>", 0},
        {2, "m_FileID", "int", 0x800001},      {2, "m_PathID", "SInt64", 0x800001},   {1, "m_End", "PPtr<Transform>", 0},
        {2, "m_FileID", "int", 0x800001},      {2, "m_PathID", "SInt64", 0x800001},   {1, "m_CostOverride", "float", 0},
        {1, "m_BiDirectional", "bool", 0},     {1, "m_Activated", "bool", 0},         {1, "m_AutoUpdatePositions", "bool", 0},
    };
    // Fatal, because the loop indexes rows by the table's length. Equality also proves that no
    // further field follows the last flag.
    ASSERT_EQ(rows.size() - first, std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const test::NodeRow& row = rows[first + i];
        EXPECT_EQ(row.depth, expected[i].depth) << i;
        EXPECT_EQ(row.name, expected[i].name) << i;
        EXPECT_EQ(row.type, expected[i].type) << i;
        // Alignment bits are masked out here so that the table stays readable; the one that
        // matters is checked on its own below.
        EXPECT_EQ(row.metaFlags & ~uint32_t(kMetaFlagAlignBytes | kMetaFlagAnyChildAligns), expected[i].flags) << i;
    }
    // Row 8 is the cost, counting the two child rows of each reference. The fields up to and
    // including it take 36 bytes, already a multiple of four, so the alignment adds no padding and
    // shows only in the flag.
    EXPECT_NE(rows[first + 8].metaFlags & kMetaFlagAlignBytes, 0u) << "the cost is followed by an alignment";

    test::RecordingRemap remap;
    PPtrRemapTransfer transfer(kTransferOptionNone, remap, false);
    link.VirtualTransfer(transfer);
    // The remap visits references only: the game object from the base part, then the two ends.
    // Area and agent type are plain numbers and do not appear.
    ASSERT_EQ(remap.visits.size(), 3u);
    EXPECT_EQ(remap.visits[0].first, link.GetGameObject().GetInstanceID());
    EXPECT_EQ(remap.visits[1].first, a.GetInstanceID()) << "start first";
    EXPECT_EQ(remap.visits[2].first, b.GetInstanceID());
}

// Version 2 stored the area as "m_NavMeshLayer".
struct Version2LinkLayout
{
    int32_t layer = 6;
    // Stands in for the old component when the stored image is built. Its fields must be
    // transferred in the old order and under the old names, since the reader matches them through
    // the stored tree.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version recorded with the layout is what tells the reader that the area is found
        // under its old name.
        transfer.SetVersion(2);
        PPtr<GameObject> gameObject;
        uint8_t enabled = 1;
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        // The enabled flag takes one byte; aligning puts the area that follows back on a four-byte
        // boundary.
        transfer.Align();
        uint32_t area = uint32_t(layer);
        // Cost 4 and a false direction flag both differ from the construction values -1 and true,
        // so the test can tell that they were really read.
        float cost = 4.0f;
        bool flag = false;
        transfer.Transfer(area, "m_NavMeshLayer");
        transfer.Transfer(cost, "m_CostOverride");
        transfer.Transfer(flag, "m_BiDirectional");
        transfer.Align();
    }
};

TEST_F(OffMeshLinkComponent, Version2AreaIsReadFromTheLayerField)
{
    Version2LinkLayout layout;
    test::StoredLayoutImage image(layout, "OffMeshLink");
    OffMeshLink& link = MakeLink(nullptr, nullptr, false);
    // All bits set is the result that stands for a failed read.
    ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, link), ~uint64_t(0));
    EXPECT_EQ(link.GetArea(), 6u);
    EXPECT_EQ(link.GetCostOverride(), 4.0f);
    EXPECT_FALSE(link.GetBiDirectional());
}

TEST_F(OffMeshLinkComponent, AwakeMakesTheLinkBetweenTheEndsWithItsSettings)
{
    // The mesh data has to be there before MakeLink, because awake tries to make the link only
    // once.
    AddGapData();
    // The tiles cover x 0 to 6 and 12 to 18, so x 5 and x 13 each lie one unit inside a tile, on
    // opposite sides of the gap.
    Transform& a = MakeObject(Vector3f(5, 0, 3));
    Transform& b = MakeObject(Vector3f(13, 0, 3));
    test::LogCapture log;
    OffMeshLink& link = MakeLink(&a, &b);
    ASSERT_NE(link.GetLinkRef(), 0u);
    EXPECT_FALSE(link.GetNeedsUpdate()) << "awake made it at once";
    const OffMeshLinkEntry* entry = Entry(link);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->userId, uint32_t(link.GetInstanceID()));
    EXPECT_EQ(entry->bidirectional, 1);
    EXPECT_EQ(entry->area, 0);
    EXPECT_EQ(entry->costOverride, -1.0f);
    EXPECT_EQ(entry->agentTypeID, agentType);
    EXPECT_EQ(link.GetUpdateThreshold(), 0.4f) << "min(climb 0.4, radius 0.45)";
    EXPECT_EQ(link.GetStartPosition(), Vector3f(5, 0, 3));
    EXPECT_EQ(link.GetEndPosition(), Vector3f(13, 0, 3));
    EXPECT_TRUE(log.Records().empty());

    // Area 1 makes none, silently; an area above 31 keeps its low bits.
    log.Clear();
    // The area is set before the object is activated, so it is awake itself that declines to make
    // the link.
    OffMeshLink& blocked = MakeLink(&a, &b, true, 1);
    EXPECT_EQ(blocked.GetLinkRef(), 0u);
    EXPECT_TRUE(log.Records().empty());
    // 0x103 is 259, whose low bits give 3.
    OffMeshLink& wide = MakeLink(&a, &b, true, 0x103);
    ASSERT_NE(wide.GetLinkRef(), 0u);
    EXPECT_EQ(Entry(wide)->area, 3);

    // One end missing: nothing made, nothing logged.
    OffMeshLink& loose = MakeLink(&a, nullptr);
    EXPECT_EQ(loose.GetLinkRef(), 0u);
    EXPECT_TRUE(log.Records().empty());

    // The same transform at both ends: a link of zero length, made as asked.
    OffMeshLink& loop = MakeLink(&a, &a);
    EXPECT_NE(loop.GetLinkRef(), 0u);
}

TEST_F(OffMeshLinkComponent, SettersTellTheMeshOnlyWhatChanged)
{
    AddGapData();
    Transform& a = MakeObject(Vector3f(5, 0, 3));
    Transform& b = MakeObject(Vector3f(13, 0, 3));
    OffMeshLink& link = MakeLink(&a, &b);
    ASSERT_NE(link.GetLinkRef(), 0u);

    link.SetCostOverride(3.0f);
    EXPECT_EQ(Entry(link)->costOverride, 3.0f);
    // Writes 7 to the mesh behind the component's back. The component still remembers 3, so if
    // setting 3 again were sent on, it would overwrite the 7.
    manager->SetOffMeshLinkCostModifier(link.GetLinkRef(), 7.0f);
    link.SetCostOverride(3.0f);
    EXPECT_EQ(Entry(link)->costOverride, 7.0f) << "the same cost again is not sent";
    // NaN compares unequal even to itself, so the check for an unchanged cost cannot filter it
    // out.
    link.SetCostOverride(std::numeric_limits<float>::quiet_NaN());
    link.SetCostOverride(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(link.GetCostOverride())) << "NaN always counts as a change";

    // Deactivating clears the flags of the existing entry but leaves the entry in place, so it can
    // be switched on again without making a new link.
    link.SetActivated(false);
    EXPECT_EQ(Entry(link)->flags, 0u);
    link.SetActivated(true);
    EXPECT_NE(Entry(link)->flags, 0u);

    const PolygonRef before = link.GetLinkRef();
    // The direction is handed over only when a link is made. Changing it leaves both the reference
    // and the live entry alone until UpdatePositions re-makes the link.
    link.SetBiDirectional(false);
    EXPECT_EQ(link.GetLinkRef(), before);
    EXPECT_EQ(Entry(link)->bidirectional, 1) << "the live link keeps its direction";
    link.SetCostOverride(2.0f);
    link.UpdatePositions();
    ASSERT_NE(link.GetLinkRef(), 0u);
    EXPECT_EQ(Entry(link)->bidirectional, 0);
    EXPECT_EQ(Entry(link)->costOverride, 2.0f) << "the cost is pushed on creation";

    // Unlike the direction, a new area takes effect at once, with no call to UpdatePositions.
    // References read before this call should not be used after it.
    link.SetArea(4);
    ASSERT_NE(link.GetLinkRef(), 0u);
    EXPECT_EQ(Entry(link)->area, 4) << "the area re-makes the link";
}

TEST_F(OffMeshLinkComponent, EndChangesAndMotionFollowTheAutoUpdateSetting)
{
    AddGapData();
    Transform& a = MakeObject(Vector3f(5, 0, 3));
    Transform& b = MakeObject(Vector3f(13, 0, 3));
    Transform& c = MakeObject(Vector3f(4, 0, 2));
    OffMeshLink& link = MakeLink(&a, &b, false);
    link.SetEnabled(true);
    ASSERT_TRUE(link.GetNeedsUpdate()) << "enabled later: made at the next update";
    EXPECT_EQ(link.GetLinkRef(), 0u);

    // Without auto update, a new end clears the pending update: the link stays as it was.
    link.SetStartTransform(&c);
    EXPECT_FALSE(link.GetNeedsUpdate());
    link.UpdateLink();
    EXPECT_EQ(link.GetLinkRef(), 0u) << "the pending update was cleared";
    link.SetAutoUpdatePositions(true);
    // The stored positions are still infinite, so the distance to any finite end exceeds the
    // threshold.
    EXPECT_TRUE(link.EndPointsMoved()) << "never made counts as moved once both ends resolve";
    link.UpdateLink();
    EXPECT_NE(link.GetLinkRef(), 0u);
    link.SetAutoUpdatePositions(false);
    // An explicit call re-makes the link even with auto update off, and takes up the end set
    // earlier.
    link.UpdatePositions();
    EXPECT_EQ(link.GetStartPosition(), Vector3f(4, 0, 2));
    link.SetStartTransform(&a);
    link.UpdateLink();
    EXPECT_EQ(link.GetStartPosition(), Vector3f(4, 0, 2)) << "not re-made without auto update";

    // With it, the next update re-makes the link at the new end.
    link.SetAutoUpdatePositions(true);
    // The start is already a at this point, so going through c makes both calls a real change.
    link.SetStartTransform(&c);
    link.SetStartTransform(&a);
    EXPECT_TRUE(link.GetNeedsUpdate());
    link.UpdateLink();
    EXPECT_EQ(link.GetStartPosition(), Vector3f(5, 0, 3));

    // Threshold 0.4: a move of 0.3 keeps the link, one of 0.5 re-makes it.
    const PolygonRef kept = link.GetLinkRef();
    // Motion is measured from the ends the link was made with, not from the last position seen.
    // The later move to 13.5 is only 0.2 from 13.3 but 0.5 from the recorded 13, so it passes the
    // threshold of 0.4. Slow drift therefore adds up until the link is re-made.
    b.SetPosition(Vector3f(13.3f, 0, 3));
    EXPECT_FALSE(link.EndPointsMoved());
    link.UpdateLink();
    EXPECT_EQ(link.GetLinkRef(), kept);
    EXPECT_EQ(link.GetEndPosition(), Vector3f(13, 0, 3));
    b.SetPosition(Vector3f(13.5f, 0, 3));
    EXPECT_TRUE(link.EndPointsMoved());
    link.UpdateLink();
    EXPECT_NE(link.GetLinkRef(), kept);
    EXPECT_EQ(link.GetEndPosition(), Vector3f(13.5f, 0, 3));
    // An ordered comparison with NaN is false, so the test for motion has to be phrased such that
    // this outcome means moved.
    a.SetPosition(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 3));
    EXPECT_TRUE(link.EndPointsMoved()) << "a NaN distance counts as moved";
    a.SetPosition(Vector3f(5, 0, 3));
}

TEST_F(OffMeshLinkComponent, DisablingDropsTheLinkAndDataArrivingLaterMakesIt)
{
    Transform& a = MakeObject(Vector3f(5, 0, 3));
    Transform& b = MakeObject(Vector3f(13, 0, 3));
    // Without a mesh (its creation failing) the awake makes nothing.
    ASSERT_FALSE(manager->HasNavMesh()) << "another test left the mesh behind";
    SetNavMeshCreationFailureForTests(kNavMeshCreateMesh);
    OffMeshLink& link = MakeLink(&a, &b);
    // The switch outlives the call it is meant for, so it is reset at once; otherwise AddGapData
    // below could not create the mesh.
    SetNavMeshCreationFailureForTests(kNavMeshCreateNone);
    EXPECT_EQ(link.GetLinkRef(), 0u) << "no mesh";
    EXPECT_EQ(link.GetStartPosition(), Vector3f(5, 0, 3)) << "a failed link keeps the ends it tried";
    // The component is registered with the manager although it has no link. That is how it gets
    // its chance when the mesh changes.
    ASSERT_GE(link.GetManagerIndex(), 0);
    // Auto update is off and nothing is pending, so an ordinary update passes this component by.
    manager->Update();
    EXPECT_EQ(link.GetLinkRef(), 0u) << "not retried by the update";

    AddGapData();
    ASSERT_NE(link.GetLinkRef(), 0u) << "made when the mesh changed";
    const PolygonRef made = link.GetLinkRef();
    const NavigationComponentCalls* calls = GetNavigationComponentCalls();
    ASSERT_NE(calls, nullptr);
    ASSERT_NE(calls->LinkRefOfInstance, nullptr);
    // The table finds the link by instance ID. An ID that belongs to some other kind of object,
    // such as a transform, gives 0.
    EXPECT_EQ(calls->LinkRefOfInstance(link.GetInstanceID()), made);
    EXPECT_EQ(calls->LinkRefOfInstance(a.GetInstanceID()), 0u) << "not a link component";

    // Disabling undoes both halves: the entry leaves the mesh and the component leaves the
    // manager, whose index becomes -1.
    link.SetEnabled(false);
    EXPECT_EQ(link.GetLinkRef(), 0u);
    EXPECT_EQ(link.GetManagerIndex(), -1);
    EXPECT_EQ(manager->m_NavMesh->GetOffMeshLinkEntry(made), nullptr) << "removed from the mesh";
    // Enabling again registers the component but leaves the making of the link to the next manager
    // update.
    link.SetEnabled(true);
    EXPECT_EQ(link.GetLinkRef(), 0u);
    EXPECT_TRUE(link.GetNeedsUpdate());
    manager->Update();
    EXPECT_NE(link.GetLinkRef(), 0u) << "the navigation update made it";
    EXPECT_FALSE(link.GetNeedsUpdate());

    // The manager dropping its link: ClearLink.
    calls->ClearLink(&link);
    EXPECT_EQ(link.GetLinkRef(), 0u);
}

// An agent plans over the component's link across the gap; with the link closed it cannot.
TEST_F(OffMeshLinkComponent, AnAgentCrossesTheLinkAndStopsWhenItIsClosed)
{
    AddGapData();
    Transform& a = MakeObject(Vector3f(5, 0, 3));
    Transform& b = MakeObject(Vector3f(13, 0, 3));
    OffMeshLink& link = MakeLink(&a, &b);
    ASSERT_NE(link.GetLinkRef(), 0u);
    // The agent starts disabled so that its type can be set before it is placed on the mesh; the
    // tiles were built for the fixture's agent type.
    NavMeshAgent& agent = MakeDisabledAgent(Vector3f(2, 0, 3));
    agent.SetAgentTypeID(agentType);
    agent.SetEnabled(true);
    ASSERT_TRUE(agent.IsOnNavMesh());
    ASSERT_TRUE(agent.SetDestination(Vector3f(16, 0, 3)));
    bool crossed = false;
    // Allows up to 600 steps of 0.05, or 30 simulated seconds, and stops early once x passes 12.5,
    // half a unit inside the far tile.
    for (int i = 0; i < 600 && !crossed; ++i)
    {
        Step(0.05f);
        crossed = T(agent).GetPosition().x > 12.5f;
    }
    EXPECT_TRUE(crossed) << "at " << T(agent).GetPosition().x;

    // Closed: a new request from the near side finds no way over.
    agent.Warp(Vector3f(2, 0, 3));
    link.SetActivated(false);
    agent.SetDestination(Vector3f(16, 0, 3));
    // 200 steps of 0.05 give the agent 10 simulated seconds to try. The limit of 6.5 below allows
    // half a unit beyond the near tile's edge at 6.
    for (int i = 0; i < 200; ++i)
        Step(0.05f);
    EXPECT_LT(T(agent).GetPosition().x, 6.5f) << "it stays on its own tile";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
