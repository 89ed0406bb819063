// The obstacle component: its stored forms against bytes written by Python's struct (and the
// two old versions converted), the motion decision's edge cases with closed forms worked by
// Python, the property setters' change bits, the renderer fit's rounding, the world shape of a
// rotated, mirrored box against NumPy, and the roles the manager's obstacle pass gives it in the
// real crowd and carving scheduler.
#include "Modules/AI/Components/NavMeshObstacle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Modules/AI/Manager/NavMeshCarving.h"
#include "Modules/AI/Tests/Components/Support/AgentWorld.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The obstacle's own fields: shape, three extents, threshold, two bools, two bytes of padding,
// three centre values, time (little-endian).
const char* const kObstacleBytesProgram = R"(
import struct, sys
v = open(sys.argv[1]).read().split()
f = float
print(struct.pack("<i3ff??xx3ff", int(v[0]), f(v[1]), f(v[2]), f(v[3]), f(v[4]), v[5] == "1", v[6] == "1",
                  f(v[7]), f(v[8]), f(v[9]), f(v[10])).hex())
)";

// The fields come as text in the struct's order: shape, three extents, threshold, carve,
// stationary-only, three centre values, time. That gives 4 + 12 + 4 + 2 + 2 + 12 + 4 = 40 bytes.
// Python's float also accepts nan and inf, which the consistency test uses.
std::vector<uint8_t> ObstacleBytes(const std::string& fields)
{
    return test::BytesFromHex(test::RunPythonReference(kObstacleBytesProgram, fields));
}

// The obstacle's own fields are the last ones written, so the end of the stream can be compared
// without knowing the size of what precedes them. A stream that is too short gives an empty
// result, which fails the comparison instead of reading before the buffer.
std::vector<uint8_t> Tail(const dynamic_array<uint8_t>& bytes, size_t count)
{
    if (bytes.size() < count)
        return {};
    return std::vector<uint8_t>(bytes.end() - long(count), bytes.end());
}

// Stops at the first word that is not a number, so callers check the count before they index the
// result.
std::vector<double> Numbers(const std::string& text)
{
    std::istringstream in(text);
    std::vector<double> values;
    for (double v; in >> v;)
        values.push_back(v);
    return values;
}

class NavMeshObstacleComponent : public test::AgentWorld
{
protected:
    // An active object at the position with an enabled obstacle: registered with the manager.
    NavMeshObstacle& MakeObstacle(const Vector3f& position)
    {
        Transform& transform = MakeObject(position);
        auto* obstacle = static_cast<NavMeshObstacle*>(AddComponent(transform.GetGameObject(), NavMeshObstacle::GetStaticTypeRecord()));
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function has to return a reference.
        EXPECT_NE(obstacle, nullptr);
        return *obstacle;
    }
    static Transform& T(NavMeshObstacle& obstacle) { return *obstacle.GetObstacleTransform(); }
    // One frame of the motion decision as the manager's call makes it, with the test's time step.
    static void Frame(NavMeshObstacle& obstacle, float deltaTime)
    {
        // The transform's change is taken first, so a move made since the last frame counts in
        // this frame's decision.
        obstacle.TakeTransformChange();
        obstacle.UpdateCarveState(deltaTime);
    }
    // Valid while the obstacle is registered; a disabled one has index -1. The index is read
    // afresh on each call, so callers do not hold on to an old slot.
    const NavigationManager::ObstacleEntry& Entry(NavMeshObstacle& obstacle)
    {
        return manager->GetObstacles()[size_t(obstacle.GetManagerIndex())];
    }
};

TEST_F(NavMeshObstacleComponent, StoredFormMatchesTheFieldTableAndReadsBack)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.5f, 0.5f, 0.5f)) << "a new component is fitted: a box without a renderer";
    // Reset gives the serialized defaults, which differ from the fitted ones: half height 1
    // instead of 0.5.
    obstacle.Reset();
    const std::vector<uint8_t> defaults = ObstacleBytes("1 0.5 1 0.5 0.1 0 1 0 0 0 0.5");
    ASSERT_EQ(defaults.size(), 40u);
    EXPECT_EQ(Tail(test::WriteObjectBytes(obstacle), 40), defaults) << "the serialized defaults";

    // The shape goes first because changing it fits the extents and centre again, which would
    // overwrite a radius, height or centre set earlier.
    obstacle.SetShape(kObstacleShapeCapsule);
    obstacle.SetRadius(0.75f);
    obstacle.SetHeight(3.0f);
    obstacle.SetCarvingMoveThreshold(0.25f);
    obstacle.SetCarving(true);
    obstacle.SetCarveOnlyStationary(false);
    obstacle.SetCenter(Vector3f(1.5f, -2.0f, 0.125f));
    obstacle.SetCarvingTimeToStationary(2.5f);
    // Radius 0.75 fills x and z, and height 3 is stored as the half extent 1.5.
    const std::vector<uint8_t> changed = ObstacleBytes("0 0.75 1.5 0.75 0.25 1 0 1.5 -2 0.125 2.5");
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(obstacle);
    EXPECT_EQ(Tail(written, 40), changed);

    // Read into another component after its own Behaviour fields (its own game object).
    NavMeshObstacle& other = MakeObstacle(Vector3f(0, 0, 0));
    const dynamic_array<uint8_t> head = test::WriteObjectBytes(other);
    dynamic_array<uint8_t> stream;
    // Keeps the other component's leading fields, including the reference to its own game object,
    // and swaps just the last 40 bytes.
    stream.assign(head.begin(), head.end() - 40);
    for (uint8_t byte : changed)
        stream.push_back(byte);
    // The returned count equals the stream's size when the reader has consumed every byte, so a
    // field of the wrong width would show here.
    EXPECT_EQ(test::ReadObjectBytes(stream, other), uint64_t(stream.size()));
    EXPECT_EQ(other.GetShape(), kObstacleShapeCapsule);
    EXPECT_EQ(other.GetExtents(), Vector3f(0.75f, 1.5f, 0.75f));
    EXPECT_EQ(other.GetCarvingMoveThreshold(), 0.25f);
    EXPECT_TRUE(other.GetCarving());
    EXPECT_FALSE(other.GetCarveOnlyStationary());
    EXPECT_EQ(other.GetCenter(), Vector3f(1.5f, -2.0f, 0.125f));
    EXPECT_EQ(other.GetCarvingTimeToStationary(), 2.5f);
}

// Older stored layouts: version 1 (a capsule by radius and height), version 2 (full sizes).
struct OldObstacleLayout
{
    int16_t version = 1;
    int32_t shape = 1;
    Vector3f size{1, 1, 1};
    float radius = 0.3f;
    float height = 1.8f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        PPtr<GameObject> gameObject;
        uint8_t enabled = 1;
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        // The single enabled byte is padded before the four-byte values that follow.
        transfer.Align();
        float threshold = 0.2f;
        bool carve = true;
        bool onlyStationary = true;
        // Version 1 stores no shape and no size vector, so the shape and size of a test case have
        // no effect on it.
        if (version == 1)
        {
            transfer.Transfer(radius, "m_Radius");
            transfer.Transfer(height, "m_Height");
        }
        else
        {
            transfer.Transfer(shape, "m_Shape");
            transfer.Transfer(size, "m_Size");
        }
        transfer.Transfer(threshold, "m_MoveThreshold");
        transfer.Transfer(carve, "m_Carve");
        transfer.Transfer(onlyStationary, "m_CarveOnlyStationary");
        // Pads the two bools to a four-byte boundary.
        transfer.Align();
    }
};

TEST_F(NavMeshObstacleComponent, OlderVersionsAreConvertedAfterTheFieldsByName)
{
    struct Case
    {
        int16_t version;
        int32_t shape;
        Vector3f size;
        Vector3f extents;
        float centreY;
    };
    // Worked by hand from the conversion rules: v1 (0.3, 1.8) gives (0.3, 0.9, 0.3) and y 0.9.
    const Case cases[] = {
        {1, 1, Vector3f(1, 1, 1), Vector3f(0.3f, 0.9f, 0.3f), 0.9f},
        {2, 1, Vector3f(1, 2, 3), Vector3f(0.5f, 1.0f, 1.5f), 0.0f},
        {2, 0, Vector3f(0.4f, 3, 0.6f), Vector3f(0.4f, 1.5f, 0.6f), 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " shape " << c.shape);
        OldObstacleLayout layout;
        layout.version = c.version;
        layout.shape = c.shape;
        layout.size = c.size;
        test::StoredLayoutImage image(layout, "NavMeshObstacle");
        NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
        // All bits set is the reader's failure value.
        ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, obstacle), ~uint64_t(0));
        // Version 1 must come out as a capsule although the layout's shape member says box,
        // because that member is not written.
        EXPECT_EQ(obstacle.GetShape(), c.version == 1 ? kObstacleShapeCapsule : c.shape);
        EXPECT_FLOAT_EQ(obstacle.GetExtents().x, c.extents.x);
        EXPECT_FLOAT_EQ(obstacle.GetExtents().y, c.extents.y);
        EXPECT_FLOAT_EQ(obstacle.GetExtents().z, c.extents.z);
        EXPECT_FLOAT_EQ(obstacle.GetCenter().y, c.centreY);
        // The layout stores true for this field, so the conversion has to overrule a value that
        // was read correctly.
        EXPECT_FALSE(obstacle.GetCarveOnlyStationary()) << "every old version carves while moving";
        // A new obstacle has threshold 0.1 and carving off, so 0.2 and true can only have come
        // from the stored data.
        EXPECT_EQ(obstacle.GetCarvingMoveThreshold(), 0.2f);
        EXPECT_TRUE(obstacle.GetCarving());
    }
}

TEST_F(NavMeshObstacleComponent, ConsistencyRepairsStoredShapeSizesAndNonFiniteValues)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(obstacle);
    dynamic_array<uint8_t> stream;
    stream.assign(written.begin(), written.end() - 40);
    // Shape 7, extents (-1, 0, nan), an infinite threshold, centre (nan, 0, 0) and time -3. One
    // bad component condemns its whole vector: the extents become the capsule's defaults instead
    // of being clamped one by one.
    for (uint8_t byte : ObstacleBytes("7 -1 0 nan inf 0 1 nan 0 0 -3"))
        stream.push_back(byte);
    ASSERT_EQ(test::ReadObjectBytes(stream, obstacle), uint64_t(stream.size()));
    obstacle.CheckConsistency();
    EXPECT_EQ(obstacle.GetShape(), kObstacleShapeCapsule) << "a shape other than a box becomes a capsule";
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.5f, 1.0f, 0.5f)) << "a non-finite size takes the defaults";
    EXPECT_EQ(obstacle.GetCarvingMoveThreshold(), 0.1f);
    EXPECT_EQ(obstacle.GetCenter(), Vector3f(0, 0, 0));
    EXPECT_EQ(obstacle.GetCarvingTimeToStationary(), 0.0f) << "negative times become 0";

    // Drops the previous obstacle fields and keeps the leading ones for the second read.
    stream.resize_uninitialized(stream.size() - 40);
    // Everything is finite this time, so the extents are clamped one by one: -1 and 0 rise to 1e-5
    // and 0.25 stays. The threshold of -2 becomes 0, not the default of 0.1.
    for (uint8_t byte : ObstacleBytes("1 -1 0 0.25 -2 0 1 0 0 0 0.5"))
        stream.push_back(byte);
    ASSERT_EQ(test::ReadObjectBytes(stream, obstacle), uint64_t(stream.size()));
    obstacle.CheckConsistency();
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(1e-5f, 1e-5f, 0.25f));
    EXPECT_EQ(obstacle.GetCarvingMoveThreshold(), 0.0f);
}

TEST_F(NavMeshObstacleComponent, SettersRefuseNonFiniteValuesAndKeepTheOldOnes)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Started after the obstacle is made, so the count below covers the setters alone.
    test::LogCapture log;
    obstacle.SetCenter(Vector3f(nan, 0, 0));
    // A single infinite component refuses the whole vector. Unlike the consistency check, which
    // falls back to defaults, a setter leaves the value that was there.
    obstacle.SetSize(Vector3f(1, inf, 1));
    obstacle.SetRadius(nan);
    obstacle.SetHeight(-inf);
    obstacle.SetCarvingMoveThreshold(nan);
    obstacle.SetCarvingTimeToStationary(inf);
    EXPECT_EQ(log.Records().size(), 6u) << "one error per refused value";
    EXPECT_TRUE(log.ContainsFor("must be finite", obstacle.GetInstanceID()));
    EXPECT_EQ(obstacle.GetCenter(), Vector3f(0, 0, 0));
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(obstacle.GetCarvingMoveThreshold(), 0.1f);
    EXPECT_EQ(obstacle.GetCarvingTimeToStationary(), 0.5f);
}

TEST_F(NavMeshObstacleComponent, PropertiesStoreClampAndSetTheChangeBitAsTheirTableSays)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
    EXPECT_EQ(obstacle.GetChangeFlags(), uint32_t(kObstacleChanged)) << "pending from construction";
    obstacle.SetHeight(2.0f);
    EXPECT_EQ(obstacle.GetHeight(), 2.0f);
    // The radius is clamped to 1e-5 and fills x and z, while y keeps the half extent from the
    // height.
    obstacle.SetRadius(0.0f);
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(1e-5f, 1.0f, 1e-5f)) << "height 2 is half extent 1";
    // Negative and zero sizes go through the setter as they are, unlike a radius of 0.
    obstacle.SetSize(Vector3f(-2, 0, 3));
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(-1, 0, 1.5f)) << "size halves without clamping";

    struct Row
    {
        const char* what;
        void (*set)(NavMeshObstacle&);
        bool changes;
    };
    // The order matters: each row works on the state the earlier ones left, and the two "again"
    // rows show that setting an equal value raises nothing. Threshold, time and velocity steer
    // later decisions but do not alter the carved shape, so they ask for no new carve.
    const Row rows[] = {
        {"center", [](NavMeshObstacle& o) { o.SetCenter(Vector3f(0, 1, 0)); }, true},
        {"size", [](NavMeshObstacle& o) { o.SetSize(Vector3f(1, 1, 1)); }, true},
        {"radius", [](NavMeshObstacle& o) { o.SetRadius(0.25f); }, true},
        {"height", [](NavMeshObstacle& o) { o.SetHeight(3.0f); }, true},
        {"carving on", [](NavMeshObstacle& o) { o.SetCarving(true); }, true},
        {"carving again", [](NavMeshObstacle& o) { o.SetCarving(true); }, false},
        {"carveOnlyStationary off", [](NavMeshObstacle& o) { o.SetCarveOnlyStationary(false); }, true},
        {"carveOnlyStationary again", [](NavMeshObstacle& o) { o.SetCarveOnlyStationary(false); }, false},
        {"carvingMoveThreshold", [](NavMeshObstacle& o) { o.SetCarvingMoveThreshold(0.5f); }, false},
        {"carvingTimeToStationary", [](NavMeshObstacle& o) { o.SetCarvingTimeToStationary(1.0f); }, false},
        {"velocity", [](NavMeshObstacle& o) { o.SetVelocity(Vector3f(1, 0, 0)); }, false},
        {"shape to itself", [](NavMeshObstacle& o) { o.SetShape(o.GetShape()); }, false},
        {"shape", [](NavMeshObstacle& o) { o.SetShape(kObstacleShapeCapsule); }, true},
    };
    for (const Row& row : rows)
    {
        // Uses up whatever the previous row left pending, so the flag seen after the setter
        // belongs to this row.
        Frame(obstacle, 0.02f);
        ASSERT_EQ(obstacle.GetChangeFlags(), 0u) << row.what;
        const uint32_t version = obstacle.GetCarveVersion();
        row.set(obstacle);
        EXPECT_EQ(obstacle.GetChangeFlags() == kObstacleChanged, row.changes) << row.what;
        Frame(obstacle, 0.02f);
        // The version also grows in the rows before carving is switched on, so it counts changes
        // of the obstacle whether or not it carves at the time.
        EXPECT_EQ(obstacle.GetCarveVersion() != version, row.changes) << row.what << ": a new carve";
    }
}

TEST_F(NavMeshObstacleComponent, ShapeChangesRefitAndUnknownShapesAreLoggedAndKept)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
    obstacle.SetCenter(Vector3f(1, 2, 3));
    obstacle.SetShape(kObstacleShapeBox);
    EXPECT_EQ(obstacle.GetCenter(), Vector3f(1, 2, 3)) << "the same shape fits nothing";
    // A real change of shape fits the obstacle again and so discards the centre set above.
    obstacle.SetShape(kObstacleShapeCapsule);
    EXPECT_EQ(obstacle.GetCenter(), Vector3f(0, 0, 0));
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.5f, 1.0f, 0.5f)) << "the capsule's defaults without a renderer";
    obstacle.SetShape(kObstacleShapeBox);
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.5f, 0.5f, 0.5f)) << "the box's defaults without a renderer";

    // Clears the flag raised by the shape changes; otherwise the check after the error would pass
    // without the unknown shape doing anything.
    Frame(obstacle, 0.02f);
    test::LogCapture log;
    obstacle.SetShape(5);
    EXPECT_TRUE(log.ContainsFor("Unknown NavMeshObstacle shape", obstacle.GetInstanceID()));
    EXPECT_EQ(obstacle.GetShape(), 5);
    EXPECT_EQ(obstacle.GetChangeFlags(), uint32_t(kObstacleChanged)) << "set after the error too";
    // Without this, the message from the setter would satisfy the check on the fit below.
    log.Clear();
    obstacle.FitExtents();
    EXPECT_TRUE(log.Contains("Unknown NavMeshObstacle shape"));
    NavMeshObstacleReadout readout;
    obstacle.ReadForManager(readout);
    // The two paths differ: the readout for the manager treats an unknown shape as a box, while
    // the consistency check turns the stored value into a capsule.
    EXPECT_EQ(readout.shape, kObstacleShapeBox) << "read as a box until repaired";
    obstacle.CheckConsistency();
    EXPECT_EQ(obstacle.GetShape(), kObstacleShapeCapsule);
}

// q(v) = floor(v / 0.001 + 0.5) * 0.001 worked in Python over the bounds the mesh gives.
TEST_F(NavMeshObstacleComponent, FitExtentsRoundsTheRendererBoundsToThousandths)
{
    const char* const program = R"(
import math, sys
c = [float(x) for x in open(sys.argv[1]).read().split()]
q = lambda v: math.floor(v / 0.001 + 0.5) * 0.001
centre, ext = c[0:3], c[3:6]
box = [q(v) for v in centre] + [q(v) for v in ext]
r = q(max(q(ext[0]), q(ext[2])))
capsule = [q(v) for v in centre] + [r, q(ext[1]), r]
print(" ".join("%.6f" % v for v in box + capsule))
)";
    const Vector3f centre(0.12349f, -1.00051f, 2.0004f);
    // Chosen around the rounding step. The extent 0.3337 goes up to 0.334, 1.2494 goes down to
    // 1.249, and the centre's y of -1.00051 becomes floor(-1000.01) / 1000 = -1.001. Both
    // horizontal extents round to 0.334, which is then the capsule's radius.
    const Vector3f extent(0.3337f, 1.2494f, 0.3342f);
    std::ostringstream input;
    input.precision(9);
    input << centre.x << " " << centre.y << " " << centre.z << " " << extent.x << " " << extent.y << " " << extent.z;
    const std::vector<double> expected = Numbers(test::RunPythonReference(program, input.str()));
    ASSERT_EQ(expected.size(), 12u);

    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    // The bounds are set directly, so the mesh needs no vertices for the fit to have something to
    // read.
    mesh->SetBounds(AABB(centre, extent));
    GameObject* gameObject = CreateGameObject("Crate", "Transform", "MeshRenderer", nullptr);
    gameObject->QueryComponent<MeshRenderer>()->SetMeshID(mesh->GetInstanceID());
    auto* obstacle = static_cast<NavMeshObstacle*>(AddComponent(*gameObject, NavMeshObstacle::GetStaticTypeRecord()));
    ASSERT_NE(obstacle, nullptr);
    // The program prints six numbers for the box and then six for the capsule, centre before
    // extents, which is what the offset below selects.
    for (int shape : {kObstacleShapeBox, kObstacleShapeCapsule})
    {
        SCOPED_TRACE(shape);
        // Setting the shape fits as well; the explicit call below also covers the box, whose shape
        // does not change.
        if (obstacle->GetShape() != shape)
            obstacle->SetShape(shape);
        obstacle->FitExtents();
        const size_t at = shape == kObstacleShapeBox ? 0 : 6;
        EXPECT_NEAR(obstacle->GetCenter().x, expected[at + 0], 1e-6);
        EXPECT_NEAR(obstacle->GetCenter().y, expected[at + 1], 1e-6);
        EXPECT_NEAR(obstacle->GetCenter().z, expected[at + 2], 1e-6);
        EXPECT_NEAR(obstacle->GetExtents().x, expected[at + 3], 1e-6);
        EXPECT_NEAR(obstacle->GetExtents().y, expected[at + 4], 1e-6);
        EXPECT_NEAR(obstacle->GetExtents().z, expected[at + 5], 1e-6);
        EXPECT_EQ(obstacle->GetChangeFlags() & kObstacleChanged, uint32_t(kObstacleChanged));
    }
    // The object goes first because its renderer still refers to the mesh.
    DestroyObjectImmediate(gameObject);
    Object::Delete(mesh);
}

TEST_F(NavMeshObstacleComponent, NewObstacleCarvesInItsFirstFrameAndSlowMotionKeepsItMoving)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
    ASSERT_TRUE(obstacle.GetCarveOnlyStationary());
    // 0.125 is exact in binary, so the sums of frame times in this test can be compared for
    // equality.
    Frame(obstacle, 0.125f);
    EXPECT_EQ(obstacle.GetCarveVersion(), 1u) << "changed from construction";
    EXPECT_EQ(obstacle.GetIsMoving(), 0);

    // 0.06 a frame: the first step stays under 0.1 from the captured place, the second passes it.
    float x = 0.0f;
    const auto step = [&](float dx) {
        x += dx;
        T(obstacle).SetPosition(Vector3f(x, 0, 0));
        Frame(obstacle, 0.125f);
    };
    // No capture happens below the threshold, so the reference place stays at 0 and small steps
    // add up against it.
    step(0.06f);
    EXPECT_EQ(obstacle.GetIsMoving(), 0);
    EXPECT_EQ(obstacle.GetCarveVersion(), 1u);
    step(0.06f);
    EXPECT_EQ(obstacle.GetIsMoving(), 1) << "0.12 from the last capture";
    EXPECT_EQ(obstacle.GetCarveVersion(), 2u);
    // Moving on at 0.06 (above a tenth of the threshold) for far longer than 0.5 s: still moving.
    for (int i = 0; i < 12; ++i)
    {
        step(0.06f);
        EXPECT_EQ(obstacle.GetIsMoving(), 1) << i;
        EXPECT_EQ(obstacle.GetStationaryTime(), 0.0f) << i;
    }
    EXPECT_EQ(obstacle.GetCarveVersion(), 2u) << "the moving state's re-captures make no carve";
    // Still: 4 frames of 0.125 s reach 0.5 (not more), the fifth passes it.
    for (int i = 0; i < 4; ++i)
    {
        Frame(obstacle, 0.125f);
        EXPECT_EQ(obstacle.GetIsMoving(), 1) << i;
    }
    EXPECT_EQ(obstacle.GetStationaryTime(), 0.5f);
    Frame(obstacle, 0.125f);
    EXPECT_EQ(obstacle.GetIsMoving(), 0);
    EXPECT_EQ(obstacle.GetCarveVersion(), 3u) << "coming to rest carves";
    // A twitch below a tenth of the threshold while moving does not reset the clock.
    step(0.2f);
    ASSERT_EQ(obstacle.GetIsMoving(), 1);
    // 0.009 is below 0.01, so this frame already adds 0.125 to the clock and the still frame after
    // it brings the sum to 0.25.
    step(0.009f);
    Frame(obstacle, 0.125f);
    EXPECT_EQ(obstacle.GetStationaryTime(), 0.25f);
}

// The rotation test |s|^2 E^2 a^2 > t^2 with a = 2 acos(|q0 . q1|), evaluated in Python for turns
// about y of a unit-scaled box of half extents 0.5 (the boundary is sqrt(0.01 / 2.25) = 0.0667).
TEST_F(NavMeshObstacleComponent, RotationCountsAsMovementBeyondTheClosedFormAngle)
{
    const char* const program = R"(
import numpy as np, sys
for a in [float(x) for x in open(sys.argv[1]).read().split()]:
    q = np.array([0.0, np.sin(a / 2), 0.0, np.cos(a / 2)])
    angle = 2 * np.arccos(min(1.0, abs(q[3])))
    print(1 if 3.0 * 0.75 * angle * angle > 0.1 * 0.1 else 0)
)";
    // With |s|^2 = 3 and E^2 = 0.75 the factor is 2.25. The angle 0.066 gives 2.25 * 0.004356 =
    // 0.0098, under 0.01, and 0.0675 gives 0.01025, just above it.
    const std::vector<float> angles = {0.03f, 0.066f, 0.0675f, 0.1f, 0.5f};
    std::string input;
    for (float a : angles)
        input += std::to_string(a) + " ";
    const std::vector<double> expected = Numbers(test::RunPythonReference(program, input));
    ASSERT_EQ(expected.size(), angles.size());
    EXPECT_EQ(expected[1], 0.0) << "the table straddles the boundary";
    EXPECT_EQ(expected[2], 1.0);
    for (size_t i = 0; i < angles.size(); ++i)
    {
        NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
        obstacle.SetSize(Vector3f(1, 1, 1));
        // Without stationary-only carving a large enough turn shows up directly as a new carve
        // version, with no moving state in between.
        obstacle.SetCarveOnlyStationary(false);
        // Takes the changes from construction and the setters, and captures the unturned pose that
        // the rotation is measured against.
        Frame(obstacle, 0.02f);
        const uint32_t version = obstacle.GetCarveVersion();
        T(obstacle).SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), angles[i]));
        Frame(obstacle, 0.02f);
        EXPECT_EQ(obstacle.GetCarveVersion() != version, expected[i] != 0.0) << angles[i];
        EXPECT_EQ(obstacle.GetIsMoving(), 0) << "never moving without stationary-only carving";
    }
}

// The world shape of a rotated, mirrored box: centre, columns of the rotation, half sizes and
// bounds, from NumPy over the same pose.
TEST_F(NavMeshObstacleComponent, CarveShapeOfARotatedNegativelyScaledBoxMatchesNumPy)
{
    const char* const program = R"(
import numpy as np, sys
v = [float(x) for x in open(sys.argv[1]).read().split()]
x, y, z, w = v[0:4]
p, s, c, e = np.array(v[4:7]), np.array(v[7:10]), np.array(v[10:13]), np.array(v[13:16])
R = np.array([[1 - 2*(y*y + z*z), 2*(x*y - z*w), 2*(x*z + y*w)],
              [2*(x*y + z*w), 1 - 2*(x*x + z*z), 2*(y*z - x*w)],
              [2*(x*z - y*w), 2*(y*z + x*w), 1 - 2*(x*x + y*y)]])
centre = p + R @ (s * c)
ext = e * np.abs(s)
half = np.abs(R) @ ext
out = list(centre) + list(ext) + list(R[:, 0]) + list(R[:, 1]) + list(R[:, 2]) + list(centre - half) + list(centre + half)
print(" ".join("%.9f" % t for t in out))
)";
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(2, 0.5f, -3));
    const Quaternionf rotation = AxisAngleToQuaternion(Normalize(Vector3f(1, 2, 0.5f)), 0.9f);
    T(obstacle).SetRotation(rotation);
    // The negative x scale moves the centre to the other side but must not make an extent
    // negative. Before the rotation the centre offset is (-0.5, -0.75, 0.5), and the half sizes
    // are (0.5, 1, 1.5) times |s| = (1, 1.5, 0.75).
    T(obstacle).SetLocalScale(Vector3f(-2, 1.5f, 0.5f));
    obstacle.SetSize(Vector3f(1, 2, 3));
    obstacle.SetCenter(Vector3f(0.25f, -0.5f, 1));
    // The program is given the scale as written out below, so the transform has to report the same
    // one for the comparison to hold.
    const Vector3f lossy = T(obstacle).GetWorldScaleLossy();
    ASSERT_NEAR(lossy.x, -2.0f, 1e-5f) << "a root's lossy scale is its own";
    ASSERT_NEAR(lossy.y, 1.5f, 1e-5f);
    ASSERT_NEAR(lossy.z, 0.5f, 1e-5f);
    // Read back from the transform, so NumPy starts from the rotation that is really stored there.
    const Quaternionf q = T(obstacle).GetRotation();
    std::ostringstream input;
    input.precision(9);
    // After the quaternion come position, scale, local centre and half extents, in the order in
    // which the program slices them.
    input << q.x << " " << q.y << " " << q.z << " " << q.w << " 2 0.5 -3 -2 1.5 0.5 0.25 -0.5 1 0.5 1 1.5";
    const std::vector<double> expected = Numbers(test::RunPythonReference(program, input.str()));
    ASSERT_EQ(expected.size(), 21u);

    CarveShape shape;
    obstacle.GetCarveShape(shape);
    EXPECT_EQ(shape.shape, kObstacleShapeBox);
    // Same order as the program's output, three numbers each, 21 in all. The axes are the plain
    // columns of the rotation; the mirroring does not flip them.
    const Vector3f got[] = {shape.center, shape.extents, shape.axisX, shape.axisY, shape.axisZ, shape.boundsMin, shape.boundsMax};
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_NEAR(got[i].x, expected[3 * i + 0], 2e-5) << i;
        EXPECT_NEAR(got[i].y, expected[3 * i + 1], 2e-5) << i;
        EXPECT_NEAR(got[i].z, expected[3 * i + 2], 2e-5) << i;
    }
    EXPECT_EQ(obstacle.GetWorldExtents(), shape.extents);
}

// The manager's pass with the real crowd and scheduler: (carve, moving) picks the role.
TEST_F(NavMeshObstacleComponent, ObstaclePassGivesEachCarveAndMotionStateItsRole)
{
    struct Row
    {
        const char* what;
        bool carve;
        bool onlyStationary;
        bool move;
        bool inCrowd;
        bool inScheduler;
    };
    // With carving off the obstacle is avoided by the crowd. With carving on it is in the
    // scheduler, except while it moves under stationary-only carving, when it returns to the
    // crowd. No row ends with both roles or with neither.
    const Row rows[] = {
        {"avoidance only", false, true, false, true, false},
        {"carving while moving too", true, false, true, false, true},
        {"stationary carving, moving", true, true, true, true, false},
        {"stationary carving, at rest", true, true, false, false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        NavMeshObstacle& obstacle = MakeObstacle(Vector3f(1, 0, 1));
        ASSERT_NE(manager->m_Crowd, nullptr) << "registering made the mesh objects";
        ASSERT_NE(manager->m_Carving, nullptr);
        obstacle.SetCarving(row.carve);
        obstacle.SetCarveOnlyStationary(row.onlyStationary);
        obstacle.SetVelocity(Vector3f(0.5f, 0, 0));
        // The first pass uses up the changes from construction and captures the starting place;
        // the move in the next step is measured from there.
        manager->UpdateObstacles();
        if (row.move)
        {
            // One unit is ten times the default threshold of 0.1, so a stationary-only obstacle
            // counts as moving after the next pass.
            T(obstacle).SetPosition(Vector3f(2, 0, 1));
            manager->UpdateObstacles();
        }
        const NavigationManager::ObstacleEntry& entry = Entry(obstacle);
        // The two handles mark absence differently: 0 for the crowd and -1 for the scheduler.
        EXPECT_EQ(entry.crowdHandle != 0, row.inCrowd);
        EXPECT_EQ(entry.carveHandle != -1, row.inScheduler);
        if (entry.crowdHandle != 0)
        {
            const CrowdObstacle* crowdObstacle = manager->m_Crowd->GetObstacle(entry.crowdHandle);
            ASSERT_NE(crowdObstacle, nullptr);
            EXPECT_EQ(crowdObstacle->position, T(obstacle).GetPosition()) << "the centre follows the transform";
            EXPECT_EQ(crowdObstacle->velocity, Vector3f(0.5f, 0, 0));
            // The crowd's size holds half extents, so the unit box reads 0.5 on each side.
            EXPECT_EQ(crowdObstacle->size, Vector3f(0.5f, 0.5f, 0.5f)) << "the fitted box";
        }
        if (entry.carveHandle != -1)
            EXPECT_EQ(manager->m_Carving->GetRecords()[size_t(entry.carveHandle)].obstacle, &obstacle);
        // Taking the object away must also take its entry out of the manager, which the check
        // after the loop confirms for all rows.
        Destroy(&obstacle.GetGameObject());
    }
    EXPECT_TRUE(manager->GetObstacles().empty());
}

TEST_F(NavMeshObstacleComponent, ACarvingObstacleMovedBeyondItsThresholdGetsANewVersionThroughThePass)
{
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
    obstacle.SetCarving(true);
    obstacle.SetCarveOnlyStationary(false);
    manager->UpdateObstacles();
    const uint32_t version = obstacle.GetCarveVersion();
    // 0.05 is under the threshold of 0.1 and captures nothing. The next place, 0.15, is therefore
    // measured from 0 and passes it, although the second step alone is just 0.1.
    T(obstacle).SetPosition(Vector3f(0.05f, 0, 0));
    manager->UpdateObstacles();
    EXPECT_EQ(obstacle.GetCarveVersion(), version) << "within the threshold";
    T(obstacle).SetPosition(Vector3f(0.15f, 0, 0));
    manager->UpdateObstacles();
    EXPECT_EQ(obstacle.GetCarveVersion(), version + 1) << "the transform system told the pass";
    EXPECT_NE(Entry(obstacle).carveHandle, -1);
    EXPECT_EQ(Entry(obstacle).crowdHandle, 0u);
}

TEST_F(NavMeshObstacleComponent, ClassHooksReceiveTheVelocityMessageAndFollowTheManager)
{
    ASSERT_GE(NavMeshObstacle::GetObstacleTransformSystem(), 0);
    const MessageId* velocityMessage = nullptr;
    // The message object is looked up by name among the registered ones, because sending needs the
    // object itself.
    for (const MessageId* message : GetRegisteredMessages())
        if (std::string(message->messageName) == "OnDidVelocityChange")
            velocityMessage = message;
    ASSERT_NE(velocityMessage, nullptr);
    NavMeshObstacle& obstacle = MakeObstacle(Vector3f(0, 0, 0));
    Vector3f velocity(1.5f, -2, 0.25f);
    // The message carries the address of the local vector, which has to stay alive until the call
    // returns.
    obstacle.GetGameObject().SendMessage(*velocityMessage,
                                         MessageData{velocityMessage->parameterType, reinterpret_cast<intptr_t>(&velocity), 0});
    EXPECT_EQ(obstacle.GetVelocity(), velocity);

    const int32_t index = obstacle.GetManagerIndex();
    ASSERT_GE(index, 0);
    Transform& transform = T(obstacle);
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    // Interest is kept per transform, by hierarchy and element index, so it must follow the
    // component's registration and not merely the existence of the object.
    EXPECT_TRUE(dispatch->IsSystemInterested(*transform.GetHierarchy(), transform.GetElementIndex(),
                                             NavMeshObstacle::GetObstacleTransformSystem()));
    // Clears the flag from construction, so the one seen at the end comes from enabling the
    // component again.
    Frame(obstacle, 0.02f);
    obstacle.SetEnabled(false);
    EXPECT_EQ(obstacle.GetManagerIndex(), -1);
    EXPECT_FALSE(dispatch->IsSystemInterested(*transform.GetHierarchy(), transform.GetElementIndex(),
                                              NavMeshObstacle::GetObstacleTransformSystem()));
    obstacle.SetEnabled(true);
    // Any valid slot will do; the obstacle need not get its former index back.
    EXPECT_GE(obstacle.GetManagerIndex(), 0);
    EXPECT_EQ(obstacle.GetChangeFlags(), uint32_t(kObstacleChanged)) << "registration asks for a new carve";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
