// The agent component: its stored form against bytes written by Python's struct from the field
// table, its settings reaching the real crowd clamped and scaled, the renderer fit, the
// placement and its warnings, and the class's systems, awake order and manager calls.
#include "Modules/AI/Components/NavMeshAgent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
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
using test::AgentWorld;

// These are matched as parts of a logged message. The first belongs to a world without any mesh
// data, the second to data that lies out of the agent's reach. They part after "because", so a
// search for one cannot find the other.
constexpr const char* kNoMesh = "Failed to create agent because there is no valid NavMesh";
constexpr const char* kNotClose = "Failed to create agent because it is not close enough to the NavMesh";

// The agent's own fields as the field table lays them out: seven four-byte values, three bytes,
// one byte of padding, four four-byte values (little-endian).
const char* const kAgentBytesProgram = R"(
import struct, sys
v = open(sys.argv[1]).read().split()
i, f = int, float
b = lambda s: s == "1"
data = struct.pack("<ifffiff???xffIi", i(v[0]), f(v[1]), f(v[2]), f(v[3]), i(v[4]), f(v[5]), f(v[6]),
                   b(v[7]), b(v[8]), b(v[9]), f(v[10]), f(v[11]), int(v[12], 16), i(v[13]))
print(data.hex())
)";

// The fields come as one blank-separated text in stored order, with bools as 1 or 0 and the mask
// in hex without a prefix. Because the expected bytes are packed outside the engine's serializer,
// a mistake made alike in its writing and reading cannot cancel itself out.
std::vector<uint8_t> AgentBytes(const std::string& fields)
{
    return test::BytesFromHex(test::RunPythonReference(kAgentBytesProgram, fields));
}

// The agent's own fields are the last ones written, behind those of its base classes, so they can
// be cut from the end without knowing how long the head is. A stream shorter than count gives an
// empty vector, which fails the caller's comparison instead of reading before the start.
std::vector<uint8_t> Tail(const dynamic_array<uint8_t>& bytes, size_t count)
{
    if (bytes.size() < count)
        return {};
    return std::vector<uint8_t>(bytes.end() - long(count), bytes.end());
}

class NavMeshAgentComponent : public AgentWorld
{
};

// Type ID, radius, speed, acceleration, priority, angular speed, stopping distance, the three
// bools, height, base offset, mask, avoidance type.
TEST_F(NavMeshAgentComponent, StoredFormMatchesTheFieldTableForDefaultsAndChangedValues)
{
    NavMeshAgent& agent = MakeDisabledAgent(Vector3f(0, 0, 0));
    const std::vector<uint8_t> defaults = AgentBytes("0 0.5 3.5 8 50 120 0 1 1 1 2 0 ffffffff 4");
    // Seven four-byte values make 28 bytes, three bools and one byte of padding bring that to 32,
    // and four more values end at 48. The same 48 is used below to cut off the tail and to keep
    // the head.
    ASSERT_EQ(defaults.size(), 48u);
    EXPECT_EQ(Tail(test::WriteObjectBytes(agent), 48), defaults) << "the constructor's values";

    // The values set here differ from the constructor's, so a field that is not written shows up.
    // They also lie inside the setters' ranges, so no clamp changes them, and the floats are exact
    // in binary, which lets the bytes and the read-back values be compared without a tolerance.
    agent.SetAgentTypeID(7);
    agent.SetRadius(0.75f);
    agent.SetSpeed(5.25f);
    agent.SetAcceleration(9.5f);
    agent.SetAvoidancePriority(33);
    agent.SetAngularSpeed(200.0f);
    agent.SetStoppingDistance(1.25f);
    agent.SetAutoBraking(false);
    agent.SetHeight(3.5f);
    agent.SetBaseOffset(0.25f);
    agent.SetWalkableMask(0x0000F00Fu);
    agent.SetObstacleAvoidanceType(2);
    const std::vector<uint8_t> changed = AgentBytes("7 0.75 5.25 9.5 33 200 1.25 1 0 1 3.5 0.25 0000f00f 2");
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(agent);
    EXPECT_EQ(Tail(written, 48), changed);

    // Read back from the hand-written bytes: every field lands in its own place.
    NavMeshAgent& other = MakeDisabledAgent(Vector3f(0, 0, 0));
    dynamic_array<uint8_t> stream;
    // The head with the base classes' fields is taken over from the real stream, and only the
    // agent's 48 bytes are replaced by the packed ones.
    stream.assign(written.begin(), written.end() - 48);
    for (uint8_t byte : changed)
        stream.push_back(byte);
    // The result is the number of bytes consumed. Matching the whole stream shows that the read
    // neither stops early nor runs past the end, which equal field values alone would not prove.
    EXPECT_EQ(test::ReadObjectBytes(stream, other), uint64_t(stream.size()));
    EXPECT_EQ(other.GetAgentTypeID(), 7);
    EXPECT_EQ(other.GetRadius(), 0.75f);
    EXPECT_EQ(other.GetSpeed(), 5.25f);
    EXPECT_EQ(other.GetAcceleration(), 9.5f);
    EXPECT_EQ(other.GetAvoidancePriority(), 33);
    EXPECT_EQ(other.GetAngularSpeed(), 200.0f);
    EXPECT_EQ(other.GetStoppingDistance(), 1.25f);
    EXPECT_TRUE(other.GetAutoTraverseOffMeshLink());
    EXPECT_FALSE(other.GetAutoBraking());
    EXPECT_TRUE(other.GetAutoRepath());
    EXPECT_EQ(other.GetHeight(), 3.5f);
    EXPECT_EQ(other.GetBaseOffset(), 0.25f);
    EXPECT_EQ(other.GetWalkableMask(), 0x0000F00Fu);
    EXPECT_EQ(other.GetObstacleAvoidanceType(), 2);
    EXPECT_EQ(other.GetUpdateFlags(), kAgentUpdatePosition | kAgentUpdateRotation | kAgentUpdateUpAxis) << "run-time state";
}

TEST_F(NavMeshAgentComponent, TypeTreeNamesTheFieldsInOrderWithTheirFlags)
{
    NavMeshAgent& agent = MakeDisabledAgent(Vector3f(0, 0, 0));
    TypeTree tree;
    test::BuildObjectTypeTree(agent, tree);
    // The rows start at the agent's first own field, so the fields of its base classes stay out of
    // the comparison and index 0 is the type ID.
    const std::vector<test::NodeRow> rows = test::TopFieldsFrom(tree, "m_AgentTypeID");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"m_AgentTypeID", "int"},
        {"m_Radius", "float"},
        {"m_Speed", "float"},
        {"m_Acceleration", "float"},
        {"avoidancePriority", "int"},
        {"m_AngularSpeed", "float"},
        {"m_StoppingDistance", "float"},
        {"m_AutoTraverseOffMeshLink", "bool"},
        {"m_AutoBraking", "bool"},
        {"m_AutoRepath", "bool"},
        {"m_Height", "float"},
        {"m_BaseOffset", "float"},
        {"m_WalkableMask", "unsigned int"},
        {"m_ObstacleAvoidanceType", "int"},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(rows[i].name, expected[i].first) << i;
        EXPECT_EQ(rows[i].type, expected[i].second) << i;
        EXPECT_EQ(rows[i].byteSize, rows[i].type == "bool" ? 1 : 4) << rows[i].name;
        // Both flag checks compare truth values, so they also fail when a flag turns up on a field
        // that should not have it. Only the first field, the type ID, is not animatable.
        EXPECT_EQ((rows[i].metaFlags & kMetaFlagNotAnimatable) != 0, i == 0) << rows[i].name;
        // The align flag sits on the last of the three bools: they end at byte 31 of the agent's
        // fields, and aligning there moves m_Height to byte 32.
        EXPECT_EQ((rows[i].metaFlags & kMetaFlagAlignBytes) != 0, rows[i].name == "m_AutoRepath") << rows[i].name;
    }

    // The remapping sees the game object reference of the behaviour, nothing of the agent's.
    test::RecordingRemap remap;
    PPtrRemapTransfer transfer(kTransferOptionNone, remap, false);
    agent.VirtualTransfer(transfer);
    ASSERT_EQ(remap.visits.size(), 1u);
    EXPECT_EQ(remap.visits[0].first, agent.GetGameObject().GetInstanceID());
}

// A stored layout of a few fields in another order, one of them under a name the agent does not
// use: the tolerant read takes each field by its name and leaves the rest as they are.
struct PartialAgentLayout
{
    // The values in this layout differ from the agent's defaults, such as 1.25 against a radius of
    // 0.5, so a field that was not matched by name is seen to have kept its old value.
    float m_Radius = 1.25f;
    uint32_t m_WalkableMask = 0x0000000Fu;
    int32_t m_AvoidancePriority = 7; // not the agent's name for it
    bool m_AutoBraking = false;
    int32_t avoidancePriority = 12;
    float m_Speed = 6.5f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_WalkableMask, "m_WalkableMask");
        transfer.Transfer(m_AvoidancePriority, "m_AvoidancePriority");
        transfer.Transfer(m_AutoBraking, "m_AutoBraking");
        // The single bool ends at byte 13, after three four-byte values, and the align moves the
        // next field to byte 16. The stored tree describes this padding, and the read has to skip
        // it to find the priority and speed behind it.
        transfer.Align();
        transfer.Transfer(avoidancePriority, "avoidancePriority");
        transfer.Transfer(m_Speed, "m_Speed");
    }
};

TEST_F(NavMeshAgentComponent, TheTolerantReadMatchesFieldsByNameOnly)
{
    NavMeshAgent& agent = MakeDisabledAgent(Vector3f(0, 0, 0));
    // Height is absent from the stored layout. Setting it to 3 rather than leaving the default 2
    // tells a field that keeps its value from one that is put back to its default.
    agent.SetHeight(3.0f);
    PartialAgentLayout layout;
    test::StoredLayoutImage<PartialAgentLayout> image(layout, "NavMeshAgent");
    // The full size must be consumed even though the agent has no field named m_AvoidancePriority:
    // its 7 is passed over, and the 12 stored under the agent's own name arrives.
    EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, image.bytes, agent), uint64_t(image.bytes.size()));
    EXPECT_EQ(agent.GetRadius(), 1.25f);
    EXPECT_EQ(agent.GetWalkableMask(), 0x0000000Fu);
    EXPECT_FALSE(agent.GetAutoBraking());
    EXPECT_EQ(agent.GetAvoidancePriority(), 12) << "only the unprefixed name is the agent's";
    EXPECT_EQ(agent.GetSpeed(), 6.5f);
    EXPECT_EQ(agent.GetHeight(), 3.0f) << "a missing field keeps its value";
    EXPECT_EQ(agent.GetAngularSpeed(), 120.0f);
    EXPECT_TRUE(agent.GetAutoRepath());
}

TEST_F(NavMeshAgentComponent, ResetRestoresTheDefaultsAndTheThreeUpdateBits)
{
    NavMeshAgent& agent = MakeDisabledAgent(Vector3f(0, 0, 0));
    agent.SetSpeed(9.0f);
    agent.SetAvoidancePriority(3);
    agent.SetAutoRepath(false);
    agent.SetWalkableMask(5u);
    agent.SetUpdatePosition(false);
    agent.SetUpdateRotation(false);
    agent.SetUpdateUpAxis(false);
    // Zero shows that the three setters cleared the three bits and that no other bit is set, so
    // the flags found after Reset must come from Reset itself.
    EXPECT_EQ(agent.GetUpdateFlags(), 0);
    agent.Reset();
    EXPECT_EQ(agent.GetSpeed(), 3.5f);
    EXPECT_EQ(agent.GetAvoidancePriority(), 50);
    EXPECT_TRUE(agent.GetAutoRepath());
    EXPECT_EQ(agent.GetWalkableMask(), 0xFFFFFFFFu);
    EXPECT_EQ(agent.GetUpdateFlags(), kAgentUpdatePosition | kAgentUpdateRotation | kAgentUpdateUpAxis);
}

// One row: what is set, what the field then holds, and what the crowd agent then has.
struct SettingRow
{
    const char* what;
    std::function<void(NavMeshAgent&, Transform&)> set;
    std::function<double(const NavMeshAgent&)> stored;
    // The getters' floats are widened to double without loss and compared exactly. An expectation
    // that is not exact in binary therefore has to be written as a widened float: double(1e-5f) is
    // not the same number as 1e-5.
    double expectedStored;
    std::function<double(const CrowdAgentParams&)> crowd;
    double expectedCrowd;
};

TEST_F(NavMeshAgentComponent, SettingsReachTheCrowdClampedAndScaled)
{
    AddData({0, 1});
    // NaN compares false with every number, so a clamp has to be built to catch it. The rows
    // expect it to land at the bottom of the range: 0 for speed, acceleration and angular speed,
    // 1e-5 for height.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto priority = [](const NavMeshAgent& a) { return double(a.GetAvoidancePriority()); };
    auto speed = [](const NavMeshAgent& a) { return double(a.GetSpeed()); };
    auto radius = [](const NavMeshAgent& a) { return double(a.GetRadius()); };
    auto height = [](const NavMeshAgent& a) { return double(a.GetHeight()); };
    // This serves the rows that check only the crowd's side; their stored expectation is 0, so
    // that comparison holds by itself.
    auto none = [](const NavMeshAgent&) { return 0.0; };
    // Priority is clamped to 0..99 and reversed for the crowd: 120 is stored as 99 and arrives as
    // 0, while -5 is stored as 0 and arrives as 99. Scale changes only the crowd's copy. The
    // radius takes the larger horizontal scale by magnitude, so (2, 1, 3) gives 0.5 * 3 = 1.5 and
    // (-2, 0, 1) gives 0.5 * 2 = 1. The height takes the y scale, and 2 * 0 is raised to the
    // minimum of 1e-5. The angular speed row reads the crowd's maxSpeed to show that it stays at
    // 3.5.
    const std::vector<SettingRow> rows = {
        {"priority 120", [](NavMeshAgent& a, Transform&) { a.SetAvoidancePriority(120); }, priority, 99,
         [](const CrowdAgentParams& p) { return double(p.priority); }, 0},
        {"priority -5", [](NavMeshAgent& a, Transform&) { a.SetAvoidancePriority(-5); }, priority, 0,
         [](const CrowdAgentParams& p) { return double(p.priority); }, 99},
        {"speed -1", [](NavMeshAgent& a, Transform&) { a.SetSpeed(-1.0f); }, speed, 0,
         [](const CrowdAgentParams& p) { return double(p.maxSpeed); }, 0},
        {"speed 1e20", [](NavMeshAgent& a, Transform&) { a.SetSpeed(1e20f); }, speed, double(1e15f),
         [](const CrowdAgentParams& p) { return double(p.maxSpeed); }, double(1e15f)},
        {"speed NaN", [nan](NavMeshAgent& a, Transform&) { a.SetSpeed(nan); }, speed, 0,
         [](const CrowdAgentParams& p) { return double(p.maxSpeed); }, 0},
        {"radius 0", [](NavMeshAgent& a, Transform&) { a.SetRadius(0.0f); }, radius, double(1e-5f),
         [](const CrowdAgentParams& p) { return double(p.radius); }, double(1e-5f)},
        {"height NaN", [nan](NavMeshAgent& a, Transform&) { a.SetHeight(nan); }, height, double(1e-5f),
         [](const CrowdAgentParams& p) { return double(p.height); }, double(1e-5f)},
        {"acceleration NaN", [nan](NavMeshAgent& a, Transform&) { a.SetAcceleration(nan); },
         [](const NavMeshAgent& a) { return double(a.GetAcceleration()); }, 0,
         [](const CrowdAgentParams& p) { return double(p.maxAcceleration); }, 0},
        {"stopping distance -2", [](NavMeshAgent& a, Transform&) { a.SetStoppingDistance(-2.0f); },
         [](const NavMeshAgent& a) { return double(a.GetStoppingDistance()); }, 0,
         [](const CrowdAgentParams& p) { return double(p.stoppingDistance); }, 0},
        {"angular speed NaN", [nan](NavMeshAgent& a, Transform&) { a.SetAngularSpeed(nan); },
         [](const NavMeshAgent& a) { return double(a.GetAngularSpeed()); }, 0, [](const CrowdAgentParams& p) { return double(p.maxSpeed); },
         3.5},
        {"avoidance off", [](NavMeshAgent& a, Transform&) { a.SetObstacleAvoidanceType(0); }, none, 0,
         [](const CrowdAgentParams& p) { return double(p.updateFlags); }, kAutoTraverseOffMeshLink | kAutoBraking | kAutoRepath},
        {"auto braking off", [](NavMeshAgent& a, Transform&) { a.SetAutoBraking(false); }, none, 0,
         [](const CrowdAgentParams& p) { return double(p.updateFlags); }, kAvoidance | kAutoTraverseOffMeshLink | kAutoRepath},
        {"avoidance type 3", [](NavMeshAgent& a, Transform&) { a.SetObstacleAvoidanceType(3); }, none, 0,
         [](const CrowdAgentParams& p) { return double(p.obstacleAvoidanceType); }, 3},
        // The scale reaches the crowd through the frame step's scale dispatch.
        {"scale (2, 1, 3) radius", [](NavMeshAgent&, Transform& t) { t.SetLocalScale(Vector3f(2, 1, 3)); }, radius, 0.5,
         [](const CrowdAgentParams& p) { return double(p.radius); }, 1.5},
        {"scale (2, 1, 3) height", [](NavMeshAgent&, Transform& t) { t.SetLocalScale(Vector3f(2, 1, 3)); }, height, 2,
         [](const CrowdAgentParams& p) { return double(p.height); }, 2},
        {"scale (-2, 0, 1) radius", [](NavMeshAgent&, Transform& t) { t.SetLocalScale(Vector3f(-2, 0, 1)); }, radius, 0.5,
         [](const CrowdAgentParams& p) { return double(p.radius); }, 1},
        {"scale (-2, 0, 1) height", [](NavMeshAgent&, Transform& t) { t.SetLocalScale(Vector3f(-2, 0, 1)); }, height, 2,
         [](const CrowdAgentParams& p) { return double(p.height); }, double(1e-5f)},
    };
    for (const SettingRow& row : rows)
    {
        // Each row gets an agent of its own with default settings and destroys it at the end, so
        // no row sees an earlier row's values or has an earlier agent as a neighbour at the same
        // spot.
        NavMeshAgent& agent = MakeAgent(Vector3f(3, 0, 3));
        ASSERT_TRUE(agent.IsOnNavMesh()) << row.what;
        row.set(agent, T(agent));
        // The step comes before both checks because a changed scale reaches the crowd only in it.
        // It also runs the crowd with the extreme values, which gives the finite-position check
        // below something to test.
        Step(0.02f);
        EXPECT_EQ(row.stored(agent), row.expectedStored) << row.what;
        const CrowdAgent* crowdAgent = CrowdOf(agent);
        ASSERT_NE(crowdAgent, nullptr) << row.what;
        EXPECT_EQ(row.crowd(crowdAgent->params), row.expectedCrowd) << row.what;
        EXPECT_TRUE(std::isfinite(crowdAgent->position.x) && std::isfinite(crowdAgent->position.z)) << row.what;
        Destroy(&agent.GetGameObject());
    }
}

TEST_F(NavMeshAgentComponent, ChangingTheAgentTypeRecreatesTheCrowdAgentOnlyWhenItDiffers)
{
    AddData({0, 1});
    // The second data lies in the same place but is for type 5. Without it the change of type
    // further down would leave the agent off the mesh, and there would be no new crowd agent to
    // look at.
    AddData({0, 1}, Vector3f(0, 0, 0), Quaternionf::identity(), 5);
    NavMeshAgent& agent = MakeAgent(Vector3f(1, 0, 1));
    ASSERT_TRUE(agent.IsOnNavMesh());
    const CrowdHandle first = agent.GetAgentHandle();
    // The path serves as a marker: a crowd agent that was destroyed and made again would have lost
    // it, so a path that is still there proves that setting the same type left the crowd agent
    // alone.
    ASSERT_TRUE(Crowd().RequestMoveTarget(first, Vector3f(10, 0, 4)));
    Step(0.1f);
    ASSERT_TRUE(Crowd().HasPath(first));

    agent.SetAgentTypeID(0);
    EXPECT_EQ(agent.GetAgentHandle(), first) << "the same type does nothing";
    EXPECT_TRUE(Crowd().HasPath(first));

    agent.SetAgentTypeID(5);
    ASSERT_TRUE(agent.IsOnNavMesh()) << "data of type 5 lies under it";
    EXPECT_EQ(Crowd().GetAgent(first), nullptr) << "the old crowd agent is gone";
    EXPECT_FALSE(Crowd().HasPath(agent.GetAgentHandle())) << "its path with it";
    EXPECT_EQ(Crowd().GetAgentFilter(agent.GetAgentHandle())->agentTypeID, 5);
}

TEST_F(NavMeshAgentComponent, RendererBoundsFitTheSizeAndPickTheNearestAgentType)
{
    test::ManagerInSlot<NavMeshProjectSettings> slot(kManagerSlotNavMeshProjectSettings);
    NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    ASSERT_EQ(project, slot.Get());
    // Two types of one size nearer than the default: the first of them wins.
    NavMeshBuildSettings* made = project->CreateSettings();
    // 0.45 and 3.9 are close to the fitted radius 0.4 and height 4, but not equal to them, so the
    // type has to be found by nearness and not by an exact match.
    made->agentRadius = 0.45f;
    made->agentHeight = 3.9f;
    // The ID is kept because the pointer is about to be reused for the second type, and both IDs
    // are needed later for the comparison and for removing the types.
    const int32_t firstID = made->agentTypeID;
    made = project->CreateSettings();
    made->agentRadius = 0.45f;
    made->agentHeight = 3.9f;
    const int32_t secondID = made->agentTypeID;
    ASSERT_NE(firstID, secondID);

    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    mesh->SetBounds(AABB(Vector3f(0, 1, 0), Vector3f(0.4f, 1, 0.3f)));
    GameObject* gameObject = CreateGameObject("Walker", "Transform", "MeshRenderer", nullptr);
    gameObject->QueryComponent<MeshRenderer>()->SetMeshID(mesh->GetInstanceID());
    NavMeshAgent* agent = AddAgentComponent(*gameObject);
    ASSERT_NE(agent, nullptr);
    agent->Reset();
    agent->ResetToRendererBounds();
    // The radius comes from the larger of the two horizontal extents, 0.4 in x against 0.3 in z.
    EXPECT_FLOAT_EQ(agent->GetRadius(), 0.4f);
    EXPECT_FLOAT_EQ(agent->GetHeight(), 4.0f);
    EXPECT_FLOAT_EQ(agent->GetBaseOffset(), 2.0f);
    EXPECT_EQ(agent->GetAgentTypeID(), firstID);

    // Without a renderer: the defaults, and the default type (the only one left).
    project->RemoveSettings(firstID);
    project->RemoveSettings(secondID);
    NavMeshAgent& bare = MakeDisabledAgent(Vector3f(0, 0, 0));
    // Radius, base offset and type are moved away from their defaults first, so the checks show
    // that the fit without a renderer writes the defaults and does not merely leave the fields
    // alone.
    bare.SetRadius(3.0f);
    bare.SetBaseOffset(1.0f);
    bare.SetAgentTypeID(9);
    bare.ResetToRendererBounds();
    EXPECT_EQ(bare.GetRadius(), 0.5f);
    EXPECT_EQ(bare.GetHeight(), 2.0f);
    EXPECT_EQ(bare.GetBaseOffset(), 0.0f);
    EXPECT_EQ(bare.GetAgentTypeID(), 0);
    // The mesh was produced by the test and is only referred to by ID, so it does not go with the
    // game object. It is deleted last, once no renderer uses it.
    DestroyObjectImmediate(gameObject);
    Object::Delete(mesh);
}

TEST_F(NavMeshAgentComponent, AnAgentFarAboveTheMeshWarnsWithItselfAsContext)
{
    AddData({0});
    test::LogCapture log;
    NavMeshAgent& agent = MakeDisabledAgent(Vector3f(3, 40, 3));
    // Enabling is the moment at which the placement is tried, so the log capture has to exist
    // before this line.
    agent.SetEnabled(true);
    EXPECT_FALSE(agent.IsOnNavMesh());
    EXPECT_TRUE(log.ContainsFor(kNotClose, agent.GetInstanceID()));
    // Being registered with the manager and being placed on the mesh are separate states: an index
    // other than -1 goes together here with IsOnNavMesh being false.
    EXPECT_NE(agent.GetManagerIndex(), -1) << "registered all the same";
    // 7 units above (inside the half height 7.5 of its search box) it is placed.
    agent.SetEnabled(false);
    // The transform is moved while the agent is disabled, so the next enable makes a fresh attempt
    // from a height of 7, where 40 was out of reach.
    T(agent).SetPosition(Vector3f(3, 7, 3));
    agent.SetEnabled(true);
    EXPECT_TRUE(agent.IsOnNavMesh());
}

TEST_F(NavMeshAgentComponent, AnAgentWithoutDataIsPlacedWhenDataArrives)
{
    test::LogCapture log;
    NavMeshAgent& agent = MakeAgent(Vector3f(3, 0.5f, 3));
    EXPECT_FALSE(agent.IsOnNavMesh());
    bool warned = false;
    for (const test::CapturedRecord& record : log.Records())
        if (record.message.find(kNoMesh) != std::string::npos)
        {
            warned = true;
            EXPECT_EQ(record.instanceID, 0) << "no context object";
            EXPECT_EQ(record.mode & kLogModeWarning, kLogModeWarning);
        }
    EXPECT_TRUE(warned);
    // The agent is not touched between the failed attempt and the check below. Adding the data is
    // enough to place it, which works because the agent stayed registered after the failure.
    AddData({0});
    ASSERT_TRUE(agent.IsOnNavMesh()) << "the manager placed it";
    EXPECT_NEAR(CrowdOf(agent)->position.y, 0.0f, 1e-4f);
    // Both systems see the new crowd agent's transform as changed.
    TransformHierarchy* hierarchy = T(agent).GetHierarchy();
    const uint64_t bits = (uint64_t(1) << NavMeshAgent::GetAgentTransformSystem()) | (uint64_t(1) << NavMeshAgent::GetAgentScaleSystem());
    // Masking and comparing with both bits asks for the two together; a plain test for non-zero
    // would pass with only one of them set.
    EXPECT_EQ(hierarchy->elementChanged[T(agent).GetElementIndex()] & bits, bits);
    // Until this step only the crowd agent is at height 0. The transform started at 0.5 and gets
    // the crowd's position when the step writes it back.
    Step(0.1f);
    EXPECT_NEAR(T(agent).GetPosition().y, 0.0f, 1e-4f) << "the first step writes the agent's position";
}

// The project's area costs go to each new crowd agent's own filter (the manager's hand-over of
// a changed cost is held back here, so only the agent's placement can bring it).
TEST_F(NavMeshAgentComponent, APlacedAgentTakesTheProjectsAreaCosts)
{
    test::ManagerInSlot<NavMeshProjectSettings> project(kManagerSlotNavMeshProjectSettings);
    SetNavMeshAreaCostSinkForTests([](int32_t, float) {});
    project->SetAreaCost(3, 2.5f);
    project->SetAreaCost(31, 7.0f);
    // The sink is taken out again before any data or agent exists, so it covers only the two cost
    // changes. Area 4 is left unchanged and serves as the control, with a cost of 1.
    SetNavMeshAreaCostSinkForTests(nullptr);
    AddData({0});
    NavMeshAgent& agent = MakeAgent(Vector3f(3, 0, 3));
    ASSERT_TRUE(agent.IsOnNavMesh());
    const QueryFilter* filter = Crowd().GetAgentFilter(agent.GetAgentHandle());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->areaCost[3], 2.5f);
    EXPECT_EQ(filter->areaCost[31], 7.0f);
    EXPECT_EQ(filter->areaCost[4], 1.0f);
    EXPECT_EQ(Crowd().GetDefaultFilter()->areaCost[3], 1.0f) << "the crowd's own filter never saw the change";
}

// An agent entering the manager on a game object whose obstacle is registered: the manager's
// warning with the game object as context, and both stay registered.
TEST_F(NavMeshAgentComponent, AnAgentBesideARegisteredObstacleWarnsAndBothKeepWorking)
{
    AddData({0});
    // The obstacle is there before the agent is added, so it is the agent's entry that finds the
    // pair and logs. The capture therefore starts between the two.
    GameObject* gameObject = CreateGameObject("Both", "Transform", "NavMeshObstacle", nullptr);
    gameObject->QueryTransform()->SetPosition(Vector3f(3, 0, 3));
    test::LogCapture log;
    auto* agent = static_cast<NavMeshAgent*>(AddComponent(*gameObject, NavMeshAgent::GetStaticTypeRecord()));
    ASSERT_NE(agent, nullptr);
    EXPECT_TRUE(
        log.ContainsFor("NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior.",
                        gameObject->GetInstanceID()));
    EXPECT_NE(agent->GetManagerIndex(), -1);
    EXPECT_TRUE(agent->IsOnNavMesh());
    EXPECT_EQ(manager->GetObstacles().size(), 1u);
    DestroyObjectImmediate(gameObject);
}

TEST_F(NavMeshAgentComponent, EnablingAndDisablingLeavesNoCrowdSlot)
{
    AddData({0});
    NavMeshAgent& agent = MakeAgent(Vector3f(3, 0, 3));
    ASSERT_TRUE(agent.IsOnNavMesh());
    // The capacity is read while one agent is placed. A slot left behind in each of the 100 rounds
    // would use up the free ones and force the crowd to grow, so the same capacity afterwards
    // shows that slots are given back.
    const int32_t capacity = Crowd().GetAgentCapacity();
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    for (int i = 0; i < 100; ++i)
    {
        agent.SetEnabled(false);
        EXPECT_FALSE(agent.IsOnNavMesh());
        agent.SetEnabled(true);
        ASSERT_TRUE(agent.IsOnNavMesh());
    }
    agent.SetEnabled(false);
    EXPECT_EQ(agent.GetManagerIndex(), -1);
    int32_t active = 0;
    // The loop walks all slots, free ones included, and adds 1 for each with the active flag. The
    // last disable must bring the sum to 0.
    for (int32_t slot = 0; slot < Crowd().GetAgentCapacity(); ++slot)
        active += (Crowd().AgentAt(slot).agentFlags & kAgentActive) != 0;
    EXPECT_EQ(active, 0);
    EXPECT_EQ(Crowd().GetAgentCapacity(), capacity);
    const Transform& transform = T(agent);
    // Disabling must also withdraw the transform's interest in both systems, or its later changes
    // would still be collected for an agent that has left the manager.
    EXPECT_FALSE(
        dispatch.IsSystemInterested(*transform.GetHierarchy(), transform.GetElementIndex(), NavMeshAgent::GetAgentTransformSystem()));
    EXPECT_FALSE(dispatch.IsSystemInterested(*transform.GetHierarchy(), transform.GetElementIndex(), NavMeshAgent::GetAgentScaleSystem()));
}

TEST_F(NavMeshAgentComponent, BaseOffsetPlacesTheTransformAtOnceOnlyWithUpdatePosition)
{
    AddData({0});
    NavMeshAgent& agent = MakeAgent(Vector3f(3, 0, 3));
    ASSERT_TRUE(agent.IsOnNavMesh());
    // The crowd position is the point on the mesh and the transform sits the base offset above it.
    // No step runs in this test, so what the transform shows comes straight from the setter.
    const Vector3f foot = CrowdOf(agent)->position;
    agent.SetBaseOffset(1.5f);
    EXPECT_NEAR(T(agent).GetPosition().y, foot.y + 1.5f, 1e-5f);
    EXPECT_NEAR(T(agent).GetPosition().x, foot.x, 1e-5f);
    agent.SetUpdatePosition(false);
    agent.SetBaseOffset(0.5f);
    // The transform stays at 1.5 above the foot from the earlier call, although the offset now
    // stored is 0.5.
    EXPECT_NEAR(T(agent).GetPosition().y, foot.y + 1.5f, 1e-5f) << "stored only";
    EXPECT_EQ(agent.GetBaseOffset(), 0.5f);
}

TEST_F(NavMeshAgentComponent, TheClassRegistersItsSystemsAwakeOrderAndManagerCalls)
{
    const int32_t moved = NavMeshAgent::GetAgentTransformSystem();
    const int32_t scaled = NavMeshAgent::GetAgentScaleSystem();
    // Both indices are checked before they are used as shift counts, as shifting by a negative
    // count is undefined.
    ASSERT_GE(moved, 0);
    ASSERT_GE(scaled, 0);
    EXPECT_NE(moved, scaled);
    const TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const uint64_t movedBit = uint64_t(1) << moved, scaledBit = uint64_t(1) << scaled;
    // Masking with the agent's two bits leaves out the interest of other systems. Position and
    // rotation changes must go to the first system alone and scale changes to the second alone.
    EXPECT_EQ(dispatch.GetCombinedInterestMask(kTransformChangePosition) & (movedBit | scaledBit), movedBit);
    EXPECT_EQ(dispatch.GetCombinedInterestMask(kTransformChangeRotation) & (movedBit | scaledBit), movedBit);
    EXPECT_EQ(dispatch.GetCombinedInterestMask(kTransformChangeScale) & (movedBit | scaledBit), scaledBit);
    EXPECT_EQ(GetTypeAwakeBucket(NavMeshAgent::GetStaticTypeRecord()), 17);
    EXPECT_EQ(GetTypeExecutionOrder(NavMeshAgent::GetStaticTypeRecord()), -100);
    const NavigationComponentCalls* calls = GetNavigationComponentCalls();
    ASSERT_NE(calls, nullptr);
    // Here the entry has to be this very function, while the others only have to be filled in.
    EXPECT_EQ(calls->HandOverAgentTransforms, &SynchronizeNavMeshAgents);
    EXPECT_NE(calls->CreateCrowdAgent, nullptr);
    EXPECT_NE(calls->DestroyCrowdAgent, nullptr);
    EXPECT_NE(calls->UpdateBuildOperations, nullptr) << "the builder's entries share the record";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
