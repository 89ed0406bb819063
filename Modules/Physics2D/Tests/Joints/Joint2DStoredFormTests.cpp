// The joints' stored forms: Reset values, streams against the independent writer, the type
// tree's rows, the consistency repairs, the upgrade of version 3 and the old field name.
#include "Modules/Physics2D/Joints/Joint2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics2D/Joints/DistanceJoint2D.h"
#include "Modules/Physics2D/Joints/FixedJoint2D.h"
#include "Modules/Physics2D/Joints/FrictionJoint2D.h"
#include "Modules/Physics2D/Joints/RelativeJoint2D.h"
#include "Modules/Physics2D/Joints/SliderJoint2D.h"
#include "Modules/Physics2D/Joints/SpringJoint2D.h"
#include "Modules/Physics2D/Joints/TargetJoint2D.h"
#include "Modules/Physics2D/Joints/WheelJoint2D.h"
#include "Modules/Physics2D/Joints/ZezuzOriro2D.h"
#include "Modules/Physics2D/Tests/Support/StoredForms.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Fixture for joints that live outside a world. Tests get raw pointers from Make; the fixture
// keeps the same pointers in m_Made and deletes them in TearDown, so a test that leaves early
// through a failed ASSERT still releases what it made.
class Joint2DStoredFormTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Deletion waits until the test body has ended, so pointers from several Make calls stay
        // valid side by side, as when one joint is written and another read.
        for (Object* object : m_Made)
            Object::Delete(object);
    }
    // A component of no game object, so without a solver joint.
    template<class Kind>
    Kind* Make()
    {
        // The object is produced from Kind's own type record, which is what makes the static_cast
        // below valid.
        Object* object = ProduceObject(nullptr, Kind::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        m_Made.push_back(object);
        Kind* joint = static_cast<Kind*>(object);
        // Reset gives the joint its default values. Tests rely on this: a field they don't set is
        // expected to hold its Reset value.
        joint->Reset();
        return joint;
    }
    // Builds the object's type tree, flattens it in stream order and drops the leading rows that
    // belong to the base classes, so that tests compare just the joint's own rows. The root node's
    // version goes out through the reference parameter.
    static std::vector<test::NodeRow> RowsAfterBehaviour(Object& object, int& version)
    {
        TypeTree tree;
        test::BuildObjectTypeTree(object, tree);
        std::vector<test::NodeRow> rows;
        test::Flatten(tree.Root(), 0, rows);
        version = tree.Root().Node().version;
        EXPECT_GE(rows.size(), 5u);
        // Pins where the cut is made: the root is row 0 and m_Enabled must be row 4, the last one
        // dropped. A row added to or removed from the bases shows up here by name.
        EXPECT_EQ(rows[4].name, "m_Enabled");
        return std::vector<test::NodeRow>(rows.begin() + 5, rows.end());
    }

private:
    std::vector<Object*> m_Made;
};

// An infinite break force or torque stands for no limit; it is the value Reset leaves in both
// fields.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Flag expected on the rows of bools, which are followed by padding in the stream. It can be
// combined with other bits, as in the target joint's rows.
constexpr uint32_t kAligned = 0x4000;

// Rows shared by the joints derived from AnchoredJoint2D, in stream order. The columns are depth,
// name, type, byte size and flags. A compound row is followed by its members one level deeper and
// its size is their sum: the PPtr's 12 is 4 for the file ID plus 8 for the path ID. Changing the
// order here means changing the stored form.
const std::vector<test::NodeRow> kAnchoredRows = {
    {1, "m_EnableCollision", "bool", 1, kAligned},
    {1, "m_ConnectedRigidBody", "PPtr<Rigidbody2D>", 12, 0},
    {2, "m_FileID", "int", 4, 0x800001},
    {2, "m_PathID", "SInt64", 8, 0x800001},
    {1, "m_BreakForce", "float", 4, 1},
    {1, "m_BreakTorque", "float", 4, 1},
    {1, "m_AutoConfigureConnectedAnchor", "bool", 1, kAligned},
    {1, "m_Anchor", "Vector2f", 8, 0},
    {2, "x", "float", 4, 0},
    {2, "y", "float", 4, 0},
    {1, "m_ConnectedAnchor", "Vector2f", 8, 0x800000},
    {2, "x", "float", 4, 0x800000},
    {2, "y", "float", 4, 0x800000},
};

// Takes the first list by value and appends to that copy, so the shared kAnchoredRows stays the
// same for the next comparison.
std::vector<test::NodeRow> Concatenated(std::vector<test::NodeRow> rows, const std::vector<test::NodeRow>& more)
{
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

TEST_F(Joint2DStoredFormTest, ResetValues)
{
    DistanceJoint2D* distance = Make<DistanceJoint2D>();
    EXPECT_TRUE(distance->HasEnabledState());
    EXPECT_FALSE(distance->GetEnableCollision());
    // ID 0 means that no body is connected.
    EXPECT_EQ(distance->GetConnectedBodyID(), 0);
    EXPECT_EQ(distance->GetBreakForce(), kInfinity);
    EXPECT_EQ(distance->GetBreakTorque(), kInfinity);
    // The distance joint's Reset turns the automatic connected anchor off, whereas the fixed joint
    // below keeps it on. The stream tests depend on this difference.
    EXPECT_FALSE(distance->GetAutoConfigureConnectedAnchor());
    EXPECT_TRUE(distance->GetAutoConfigureDistance());
    EXPECT_EQ(distance->GetDistance(), 1.0f);
    EXPECT_FALSE(distance->GetMaxDistanceOnly());
    FixedJoint2D* fixed = Make<FixedJoint2D>();
    EXPECT_TRUE(fixed->GetAutoConfigureConnectedAnchor());
    EXPECT_EQ(fixed->GetAnchor(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(fixed->GetConnectedAnchor(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(fixed->GetDampingRatio(), 0.0f);
    EXPECT_EQ(fixed->GetFrequency(), 0.0f);
}

// Checks both directions against streams composed from field names: joint to bytes after Reset and
// after setters, then bytes to joint and back to bytes.
TEST_F(Joint2DStoredFormTest, TheStreamsMatchTheIndependentWriter)
{
    DistanceJoint2D* distance = Make<DistanceJoint2D>();
    // The writer is told to store the flag as 0 because its default is 1, as the fixed joint's
    // comparison below shows by passing no fields at all.
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*distance)),
              test::Physics2DBytes(test::Physics2DWrittenStream("distance", "auto_configure_connected_anchor=0")));
    FixedJoint2D* fixed = Make<FixedJoint2D>();
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*fixed)), test::Physics2DBytes(test::Physics2DWrittenStream("fixed")));

    // Every field distinct, so that no two can trade places unnoticed.
    const std::string shared = "enable_collision=1 break_force=2.5 break_torque=3.5 auto_configure_connected_anchor=0 "
                               "anchor_x=0.25 anchor_y=-0.75 connected_anchor_x=1.25 connected_anchor_y=-1.75 ";
    const dynamic_array<uint8_t> expected =
        test::Physics2DWrittenStream("distance", shared + "auto_configure_distance=0 distance=2.75 max_distance_only=1");
    // Counted from the row sizes with bools padded to 4: the anchored part is 4 + 12 + 4 + 4 + 4 +
    // 8 + 8 = 44, the distance part 4 + 4 + 4 = 12, and 16 remain for the Behaviour part, together
    // 72.
    ASSERT_EQ(expected.size(), 72u);
    // The setters repeat the values of the field string above. There is no call for the automatic
    // connected anchor since Reset has already turned it off for this kind.
    distance->SetEnableCollision(true);
    distance->SetBreakForce(2.5f);
    distance->SetBreakTorque(3.5f);
    distance->SetAnchor(Vector2f(0.25f, -0.75f));
    distance->SetConnectedAnchor(Vector2f(1.25f, -1.75f));
    distance->SetAutoConfigureDistance(false);
    distance->SetDistance(2.75f);
    distance->SetMaxDistanceOnly(true);
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*distance)), test::Physics2DBytes(expected));

    DistanceJoint2D* read = Make<DistanceJoint2D>();
    // The read reports how many bytes it used. Equality with the stream's size proves that no
    // field was skipped at the end. The target is a fresh joint, whose Reset values, such as
    // distance 1 and collision off, differ from what is expected next.
    EXPECT_EQ(test::ReadObjectBytes(expected, *read), expected.size());
    EXPECT_TRUE(read->GetEnableCollision());
    EXPECT_EQ(read->GetBreakTorque(), 3.5f);
    EXPECT_EQ(read->GetConnectedAnchor(), Vector2f(1.25f, -1.75f));
    EXPECT_EQ(read->GetDistance(), 2.75f);
    EXPECT_TRUE(read->GetMaxDistanceOnly());

    // For the fixed joint the shared string's auto_configure_connected_anchor=0 differs from
    // Reset, so writing the joint back also shows that this flag was taken from the stream.
    const dynamic_array<uint8_t> weld = test::Physics2DWrittenStream("fixed", shared + "damping_ratio=0.5 frequency=4");
    FixedJoint2D* readFixed = Make<FixedJoint2D>();
    EXPECT_EQ(test::ReadObjectBytes(weld, *readFixed), weld.size());
    EXPECT_EQ(readFixed->GetDampingRatio(), 0.5f);
    EXPECT_EQ(readFixed->GetFrequency(), 4.0f);
    EXPECT_EQ(readFixed->GetAnchor(), Vector2f(0.25f, -0.75f));
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*readFixed)), test::Physics2DBytes(weld));
}

// Each kind's Reset stream, and a stream of distinct values read and written back unchanged.
TEST_F(Joint2DStoredFormTest, EveryKindsStreamMatchesTheIndependentWriter)
{
    // One joint kind: the form name the writer knows, the type to produce, the fields where Reset
    // departs from the writer's defaults, the fields for the round trip and the byte count of that
    // second stream.
    struct Row
    {
        const char* form;
        const TypeRecord* type;
        const char* resetFields;
        const char* distinctFields;
        size_t size;
    };
    // Holds just the fields that belong to Joint2D itself. The relative and target joints derive
    // from it directly and lack the shared anchor fields, so anchors are given per row.
    const std::string joint = "enable_collision=1 break_force=2.5 break_torque=3.5 ";
    // The sizes follow from the parts: 16 for Behaviour, 24 for Joint2D, 20 for AnchoredJoint2D,
    // then the kind's own fields. The spring adds 4 + 4 + 4 + 4 = 16 and gets 76; the relative
    // joint has no anchored part and gets 16 + 24 + 28 = 68. The hinge's lower angle 30 above its
    // upper angle -30 must survive, because this round trip runs no consistency check.
    const Row rows[] = {
        {"spring", SpringJoint2D::GetStaticTypeRecord(), "auto_configure_connected_anchor=0",
         "anchor_x=0.5 connected_anchor_y=-2 auto_configure_distance=0 distance=2.25 damping_ratio=0.75 frequency=3", 76},
        {"hinge", ZezuzOriro2D::GetStaticTypeRecord(), "",
         "anchor_x=1.5 use_motor=1 motor_speed=-45 maximum_motor_force=12.5 use_limits=1 lower_angle=30 upper_angle=-30", 84},
        {"slider", SliderJoint2D::GetStaticTypeRecord(), "auto_configure_connected_anchor=0",
         "auto_configure_angle=0 angle=33 use_motor=1 motor_speed=1.5 maximum_motor_force=7 use_limits=1 lower_translation=-2 "
         "upper_translation=4",
         92},
        {"wheel", WheelJoint2D::GetStaticTypeRecord(), "",
         "suspension_damping_ratio=0.25 suspension_frequency=6 suspension_angle=45 use_motor=1 motor_speed=-30 maximum_motor_force=8", 84},
        {"friction", FrictionJoint2D::GetStaticTypeRecord(), "", "anchor_y=0.5 max_force=4.5 max_torque=6.5", 68},
        {"relative", RelativeJoint2D::GetStaticTypeRecord(), "",
         "max_force=1.5 max_torque=2.5 correction_scale=0.125 auto_configure_offset=0 linear_offset_x=-1 linear_offset_y=2 "
         "angular_offset=45",
         68},
        {"target", TargetJoint2D::GetStaticTypeRecord(), "",
         "anchor_x=0.25 anchor_y=-0.5 target_x=7 target_y=-8 auto_configure_target=0 max_force=9 damping_ratio=0.5 frequency=2.5", 72},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.form);
        // The kind is known here just through its type record, so Make can't be used; the object
        // isn't in m_Made and is deleted at the end of the pass. The checks in this loop are
        // EXPECTs, which let a failing row still reach that deletion.
        Object* object = ProduceObject(nullptr, row.type, 0, kMemBaseObject, CreationMode::kRegister);
        object->Reset();
        EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*object)),
                  test::Physics2DBytes(test::Physics2DWrittenStream(row.form, row.resetFields)));
        const dynamic_array<uint8_t> distinct = test::Physics2DWrittenStream(row.form, joint + row.distinctFields);
        EXPECT_EQ(distinct.size(), row.size);
        // Reads over the same object that was just compared in its Reset state; the stream holds a
        // value for each stored field.
        EXPECT_EQ(test::ReadObjectBytes(distinct, *object), distinct.size());
        EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*object)), test::Physics2DBytes(distinct));
        Object::Delete(object);
    }
    SpringJoint2D* spring = Make<SpringJoint2D>();
    const dynamic_array<uint8_t> clamped = test::Physics2DWrittenStream("spring", "damping_ratio=2 frequency=-1 distance=0");
    ASSERT_EQ(test::ReadObjectBytes(clamped, *spring), clamped.size());
    // Out-of-range values are repaired by this explicit call after the read. Damping 2 comes down
    // to 1, frequency -1 up to 0 and distance 0 up to the minimum of 0.005.
    spring->CheckConsistency();
    EXPECT_EQ(spring->GetDampingRatio(), 1.0f);
    EXPECT_EQ(spring->GetFrequency(), 0.0f);
    EXPECT_EQ(spring->GetDistance(), 0.005f);
    RelativeJoint2D* relative = Make<RelativeJoint2D>();
    const dynamic_array<uint8_t> repaired =
        test::Physics2DWrittenStream("relative", "linear_offset_x=nan angular_offset=inf correction_scale=3");
    ASSERT_EQ(test::ReadObjectBytes(repaired, *relative), repaired.size());
    // Non-finite offsets fall back to zero instead of being clamped, while the finite but too
    // large correction scale 3 is capped at 1.
    relative->CheckConsistency();
    EXPECT_EQ(relative->GetLinearOffset(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(relative->GetAngularOffset(), 0.0f);
    EXPECT_EQ(relative->GetCorrectionScale(), 1.0f);
    // The target joint's check takes the connection away whatever the data says.
    TargetJoint2D* target = Make<TargetJoint2D>();
    const dynamic_array<uint8_t> connected = test::Physics2DWrittenStream("target", "enable_collision=0 target_x=inf");
    ASSERT_EQ(test::ReadObjectBytes(connected, *target), connected.size());
    // The stored collision flag 0 turns into true, and the infinite x makes the target fall back
    // to (0, 0).
    target->CheckConsistency();
    EXPECT_TRUE(target->GetEnableCollision());
    EXPECT_EQ(target->GetTarget(), Vector2f(0.0f, 0.0f));
}

TEST_F(Joint2DStoredFormTest, TheTypeTreesHaveTheRowsOfTheStoredForms)
{
    // Filled anew by each RowsAfterBehaviour call, so the version check must directly follow the
    // rows it belongs to.
    int version = 0;
    EXPECT_EQ(RowsAfterBehaviour(*Make<FixedJoint2D>(), version),
              Concatenated(kAnchoredRows, {{1, "m_DampingRatio", "float", 4, 0}, {1, "m_Frequency", "float", 4, 0}}));
    EXPECT_EQ(version, 4);
    EXPECT_EQ(RowsAfterBehaviour(*Make<DistanceJoint2D>(), version),
              Concatenated(kAnchoredRows, {{1, "m_AutoConfigureDistance", "bool", 1, kAligned},
                                           {1, "m_Distance", "float", 4, 0},
                                           {1, "m_MaxDistanceOnly", "bool", 1, kAligned}}));
    EXPECT_EQ(version, 4);
    // The motor and the limits are nested structures: each has one row of 8 bytes followed by its
    // two floats at depth 2.
    EXPECT_EQ(RowsAfterBehaviour(*Make<ZezuzOriro2D>(), version),
              Concatenated(kAnchoredRows, {{1, "m_UseMotor", "bool", 1, kAligned},
                                           {1, "m_Motor", "JointMotor2D", 8, 0},
                                           {2, "m_MotorSpeed", "float", 4, 0},
                                           {2, "m_MaximumMotorForce", "float", 4, 0},
                                           {1, "m_UseLimits", "bool", 1, kAligned},
                                           {1, "m_AngleLimits", "JointAngleLimits2D", 8, 0},
                                           {2, "m_LowerAngle", "float", 4, 0},
                                           {2, "m_UpperAngle", "float", 4, 0}}));
    EXPECT_EQ(version, 4);
    // Without a connected body the two connection fields are hidden.
    const std::vector<test::NodeRow> target = RowsAfterBehaviour(*Make<TargetJoint2D>(), version);
    // An ASSERT, because the two lines below index into the vector.
    ASSERT_GE(target.size(), 2u);
    // The same two leading rows as in kAnchoredRows, with bit 1 added to the flags to mark them
    // hidden.
    EXPECT_EQ(target[0], (test::NodeRow{1, "m_EnableCollision", "bool", 1, kAligned | 1}));
    EXPECT_EQ(target[1], (test::NodeRow{1, "m_ConnectedRigidBody", "PPtr<Rigidbody2D>", 12, 1}));
    EXPECT_EQ(version, 4);
}

TEST_F(Joint2DStoredFormTest, TheConsistencyCheckRepairs)
{
    // The fields to store and the values expected after the repair.
    struct Row
    {
        const char* fields;
        float breakForce, breakTorque;
        Vector2f anchor, connectedAnchor;
        float distance;
    };
    // A negative limit becomes 0, which is the weakest limit and not the same as none. One bad
    // component discards the whole vector: (nan, 2) gives (0, 0), while (3, 4) beside it is kept.
    // Distance is held between 0.005 and 1e6, so 2e6 gives 1e6, and NaN ends at the lower bound.
    // Limits not named stay infinite; infinity is legal there, unlike in an anchor.
    const Row rows[] = {
        {"break_force=-1 break_torque=-0.5 distance=0", 0.0f, 0.0f, {0, 0}, {0, 0}, 0.005f},
        {"anchor_x=nan anchor_y=2 connected_anchor_x=3 connected_anchor_y=4 distance=2e6", kInfinity, kInfinity, {0, 0}, {3, 4}, 1e6f},
        {"anchor_x=1 anchor_y=2 connected_anchor_y=inf distance=nan break_force=7", 7.0f, kInfinity, {1, 2}, {0, 0}, 0.005f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.fields);
        const dynamic_array<uint8_t> stream = test::Physics2DWrittenStream("distance", row.fields);
        DistanceJoint2D* read = Make<DistanceJoint2D>();
        ASSERT_EQ(test::ReadObjectBytes(stream, *read), stream.size());
        read->CheckConsistency();
        EXPECT_EQ(read->GetBreakForce(), row.breakForce);
        EXPECT_EQ(read->GetBreakTorque(), row.breakTorque);
        EXPECT_EQ(read->GetAnchor(), row.anchor);
        EXPECT_EQ(read->GetConnectedAnchor(), row.connectedAnchor);
        EXPECT_EQ(read->GetDistance(), row.distance);
    }
    const dynamic_array<uint8_t> weld = test::Physics2DWrittenStream("fixed", "damping_ratio=2 frequency=-1");
    FixedJoint2D* fixed = Make<FixedJoint2D>();
    ASSERT_EQ(test::ReadObjectBytes(weld, *fixed), weld.size());
    // The fixed joint has the same ranges as the spring: damping from 0 to 1, frequency not below
    // 0.
    fixed->CheckConsistency();
    EXPECT_EQ(fixed->GetDampingRatio(), 1.0f);
    EXPECT_EQ(fixed->GetFrequency(), 0.0f);
}

// Older data: a version and the automatic flags, the collision flag under either name.
struct OldJointLayout
{
    // The version the layout declares for itself, which selects the upgrade when the data is read.
    int version = 3;
    // The name is data, so one layout can produce both the current and the old spelling of the
    // collision flag.
    const char* collisionName = "m_EnableCollision";
    bool enableCollision = true;
    bool autoConnectedAnchor = true;
    bool autoDistance = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(enableCollision, collisionName);
        // Each bool is padded before the next field, as in the joints' own stored form.
        transfer.Align();
        transfer.Transfer(autoConnectedAnchor, "m_AutoConfigureConnectedAnchor");
        transfer.Align();
        transfer.Transfer(autoDistance, "m_AutoConfigureDistance");
        transfer.Align();
    }
};

TEST_F(Joint2DStoredFormTest, Version3TurnsAutomaticConfigurationOffAndTheOldCollisionNameLoads)
{
    struct Row
    {
        const char* name;
        OldJointLayout layout;
        bool autoConnectedAnchor, autoDistance;
    };
    // The version 3 row stores both automatic flags as true, so false can't come from the data.
    // The third row stores false under version 4 and gets false back, which shows that version 4
    // keeps what is stored and doesn't simply switch the flags on.
    const Row rows[] = {
        {"version 3", {3, "m_EnableCollision", true, true, true}, false, false},
        {"version 4 keeps them", {4, "m_EnableCollision", true, true, true}, true, true},
        {"version 4 stored false", {4, "m_EnableCollision", true, false, false}, false, false},
        {"the old name of the collision flag", {4, "m_CollideConnected", true, true, true}, true, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A copy, because the row is const and the layout's Transfer is not a const method.
        OldJointLayout layout = row.layout;
        test::StoredLayoutImage<OldJointLayout> image(layout, "DistanceJoint2D");
        DistanceJoint2D* read = Make<DistanceJoint2D>();
        // The read goes by the stored tree's names and may use fewer bytes than the image has, so
        // this is an upper bound where the stream tests ask for equality.
        EXPECT_LE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *read), image.bytes.size());
        // Reset leaves this flag false and each row stores true, so true here means the field was
        // found under its stored name.
        EXPECT_TRUE(read->GetEnableCollision());
        EXPECT_EQ(read->GetAutoConfigureConnectedAnchor(), row.autoConnectedAnchor);
        EXPECT_EQ(read->GetAutoConfigureDistance(), row.autoDistance);
        // Fields the old data lacks keep their Reset values.
        EXPECT_EQ(read->GetDistance(), 1.0f);
        EXPECT_EQ(read->GetBreakForce(), kInfinity);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Older slider data: the angle and the motor speed under the version they were written with.
struct OldSliderLayout
{
    // Replaced for each row of the test; the three values below stay the same, so differences
    // between the results come from the version alone.
    int version = 1;
    bool autoConfigureAngle = true;
    float angle = 90.0f;
    float motorSpeed = 180.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(autoConfigureAngle, "m_AutoConfigureAngle");
        transfer.Align();
        transfer.Transfer(angle, "m_Angle");
        // The speed is stored inside a whole JointMotor2D under m_Motor, which gives the stored
        // tree the nesting of the current form. The motor's other member keeps its default.
        JointMotor2D motor;
        motor.motorSpeed = motorSpeed;
        transfer.Transfer(motor, "m_Motor");
    }
};

TEST_F(Joint2DStoredFormTest, SliderUpgradesOfVersions1And3)
{
    struct Row
    {
        const char* name;
        int version;
        float angle, motorSpeed;
        bool autoConfigureAngle;
    };
    // The upgrades don't add up. Version 1 gets 90 - 90 = 0 for the angle but keeps the speed 180
    // and the automatic flag. Version 3 gets 180 degrees as 3.1415927 radians and loses the flag,
    // with its angle untouched.
    const Row rows[] = {
        {"version 1: the angle 90 lower, nothing else", 1, 0.0f, 180.0f, true},
        {"version 3: speed in radians, no automatic angle", 3, 90.0f, 3.1415927f, false},
        {"version 4 as stored", 4, 90.0f, 180.0f, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        OldSliderLayout layout;
        layout.version = row.version;
        test::StoredLayoutImage<OldSliderLayout> image(layout, "SliderJoint2D");
        SliderJoint2D* read = Make<SliderJoint2D>();
        EXPECT_LE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *read), image.bytes.size());
        EXPECT_EQ(read->GetAngle(), row.angle);
        // Compared with a tolerance since the converted speed is a rounded product; the angles are
        // small whole numbers and compare exactly.
        EXPECT_NEAR(read->GetMotor().motorSpeed, row.motorSpeed, 1e-5f);
        EXPECT_EQ(read->GetAutoConfigureAngle(), row.autoConfigureAngle);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
