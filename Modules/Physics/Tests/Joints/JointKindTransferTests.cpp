// The stored forms of the hinge, spring and character joints: binary bytes against Python's
// struct writer both ways, the type trees (fields, record types, meta flags, versions), and the
// tolerant reads of older data (the hinge's per-end bounces, the spring joint's ignored axis,
// the character joint's version-1 limit records).

#include "Modules/Physics/Joints/HingeJoint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics/Joints/CharacterJoint.h"
#include "Modules/Physics/Joints/SpringJoint.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds a T through the object factory and resets it, with no game object attached by this
// helper. The caller owns the result and ends its life with Object::Delete, as the tests here do.
// Reset matters to the tests of older data, which expect default values in fields the data lacks.
template<class T>
T* Detached()
{
    T* object = static_cast<T*>(ProduceObject(nullptr, T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    object->Reset();
    return object;
}

// Decodes two hex digits per byte, so "0aff" gives 10 and 255. The bound i + 1 < size drops a lone
// last character, such as a newline after the digits, and makes empty input give no bytes.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

void Append(std::vector<float>& out, const Vector3f& v) { out.insert(out.end(), {v.x, v.y, v.z}); }

// The joint's head and tail values in layout order; the middle comes from the caller.
std::vector<float> Head(const Joint& joint, bool withAxis)
{
    // Each value, bools included, becomes one float, so a joint can be compared with the flat list
    // the Python writer was given. With the axis the list is 10 long and the auto-configure flag
    // sits at index 6; without it the list is 7 long and the flag sits at index 3.
    std::vector<float> out;
    Append(out, joint.GetAnchor());
    if (withAxis)
        Append(out, joint.GetAxis());
    out.push_back(joint.GetAutoConfigureConnectedAnchor() ? 1.0f : 0.0f);
    Append(out, joint.GetConnectedAnchor());
    return out;
}

// Adds the six values in the order of kTailFields. Collision and preprocessing are neighbours
// here, which is why the size checks count them as one padded group.
void AppendTail(std::vector<float>& out, const Joint& joint)
{
    out.insert(out.end(), {joint.GetBreakForce(), joint.GetBreakTorque(), joint.GetEnableCollision() ? 1.0f : 0.0f,
                           joint.GetEnablePreprocessing() ? 1.0f : 0.0f, joint.GetMassScale(), joint.GetConnectedMassScale()});
}

// Reads the hinge back through its getters in stored order. The order is a contract with the index
// lists given to LayoutValues: after the 10 head values come the spring switch at 10, the motor
// switch at 14, freeSpin at 17 and the limit switch at 18. A value added or moved here shifts the
// later indices.
std::vector<float> StoredValues(const HingeJoint& joint)
{
    std::vector<float> out = Head(joint, true);
    const JointSpring& s = joint.GetSpring();
    const JointMotor& m = joint.GetMotor();
    const JointLimits& l = joint.GetLimits();
    out.insert(out.end(), {joint.GetUseSpring() ? 1.0f : 0.0f, s.spring, s.damper, s.targetPosition});
    out.insert(out.end(), {joint.GetUseMotor() ? 1.0f : 0.0f, m.targetVelocity, m.force, static_cast<float>(m.freeSpin)});
    out.insert(out.end(), {joint.GetUseLimits() ? 1.0f : 0.0f, l.min, l.max, l.bounciness, l.bounceMinVelocity, l.contactDistance});
    AppendTail(out, joint);
    return out;
}

// Ten head values less three for the missing axis, five floats and six tail values make the 18
// that the spring test asks LayoutValues for. The first of the five floats is therefore at index
// 7.
std::vector<float> StoredValues(const SpringJoint& joint)
{
    std::vector<float> out = Head(joint, false);
    out.insert(out.end(), {joint.GetSpring(), joint.GetDamper(), joint.GetMinDistance(), joint.GetMaxDistance(), joint.GetTolerance()});
    AppendTail(out, joint);
    return out;
}

// These overloads flatten a record in its stored order. The spring record adds two values and the
// limit record three, and the index lists in the tests depend on those counts.
void Append(std::vector<float>& out, const SoftJointLimit& l) { out.insert(out.end(), {l.limit, l.bounciness, l.contactDistance}); }
void Append(std::vector<float>& out, const SoftJointLimitSpring& s) { out.insert(out.end(), {s.spring, s.damper}); }

// Each shared spring comes before the two limits it serves: twist spring, low, high, then swing
// spring, swing 1, swing 2. That puts the projection flag at index 29 and the whole list at 38
// values.
std::vector<float> StoredValues(const CharacterJoint& joint)
{
    std::vector<float> out = Head(joint, true);
    Append(out, joint.GetSwingAxis());
    Append(out, joint.GetTwistLimitSpring());
    Append(out, joint.GetLowTwistLimit());
    Append(out, joint.GetHighTwistLimit());
    Append(out, joint.GetSwingLimitSpring());
    Append(out, joint.GetSwing1Limit());
    Append(out, joint.GetSwing2Limit());
    out.insert(out.end(), {joint.GetEnableProjection() ? 1.0f : 0.0f, joint.GetProjectionDistance(), joint.GetProjectionAngle()});
    AppendTail(out, joint);
    return out;
}

// Distinct values per field, the bools (and the int) at the given positions as small whole
// numbers; the bytes Python writes from them.
std::vector<float> LayoutValues(size_t count, std::initializer_list<int> whole)
{
    std::vector<float> values;
    // Quarter steps are exact both as floats and in the six decimals std::to_string prints, so the
    // later comparisons can ask for equality. Different values also reveal two swapped fields.
    for (size_t i = 0; i < count; ++i)
        values.push_back(0.25f + static_cast<float>(i));
    // Even positions become 1 and odd ones 0: for the hinge, collision at 26 is 1 and
    // preprocessing at 27 is 0, so exchanging these neighbours would show. Every index must be
    // below count, since the access is unchecked.
    for (int index : whole)
        values[index] = static_cast<float>((index + 1) % 2);
    return values;
}

// Has the reference script pack the values under the named layout and return them as hex, which
// gives expected bytes that do not come from the engine's own writer. The values travel as decimal
// text with six places, so a finer fraction would not arrive intact.
std::vector<uint8_t> PythonBytes(const char* layout, const std::vector<float>& values)
{
    std::string arguments;
    for (float value : values)
        arguments += " " + std::to_string(value);
    return FromHex(test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_JOINT_REFERENCE_SCRIPT + " bytes " + layout + arguments));
}

// Reads the expected bytes into a fresh joint, compares its fields, then writes that same joint
// and compares the bytes. Checking the fields in between matters: a reader and writer that mixed
// up two fields in the same way would still reproduce the bytes.
template<class T>
void ExpectBytesBothWays(const std::vector<uint8_t>& expected, const std::vector<float>& values)
{
    T* joint = Detached<T>();
    dynamic_array<uint8_t> stored;
    stored.assign(expected.data(), expected.data() + expected.size());
    // The count returned must equal the input size, so a reader that stops early fails even if the
    // fields it did reach are right.
    ASSERT_EQ(test::ReadObjectBytes(stored, *joint), stored.size());
    const std::vector<float> read = StoredValues(*joint);
    // Fatal, because the loop below indexes both lists by the same i.
    ASSERT_EQ(read.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(read[i], values[i]) << "field value " << i;
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*joint);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected);
    Object::Delete(joint);
}

// The parts of a type tree that the tests compare: the version on the root node, the direct fields
// as text, and the flattened nodes for looking at nested records and meta flags.
struct TreeRows
{
    int version = 0;
    std::vector<std::string> fields; // depth 1, name:type
    std::vector<test::NodeRow> nodes;
};

// Builds the tree from a temporary joint, which is deleted before the rows are returned.
template<class T>
TreeRows TreeOf()
{
    T* joint = Detached<T>();
    TypeTree tree;
    test::BuildObjectTypeTree(*joint, tree);
    TreeRows rows;
    rows.version = tree.Root().Node().version;
    test::Flatten(tree.Root(), 0, rows.nodes);
    // The root is flattened at depth 0, so depth 1 holds the joint's own fields and deeper nodes
    // belong to records and vectors.
    for (const test::NodeRow& node : rows.nodes)
        if (node.depth == 1)
            rows.fields.push_back(node.name + ":" + node.type);
    Object::Delete(joint);
    return rows;
}

// Gives the first node of that name at any depth, or null when there is none, so callers assert on
// the result before using it. The pointer refers into rows and is valid only as long as rows is.
const test::NodeRow* FindNode(const TreeRows& rows, const std::string& name)
{
    for (const test::NodeRow& node : rows.nodes)
        if (node.name == name)
            return &node;
    return nullptr;
}

// The order is part of the check. The spring joint's test removes the entry at index 3, the axis,
// so moving entries here means changing that erase too.
const std::vector<std::string> kHeadFields = {"m_GameObject:PPtr<GameObject>", "m_ConnectedBody:PPtr<Rigidbody>", "m_Anchor:Vector3f",
                                              "m_Axis:Vector3f", "m_AutoConfigureConnectedAnchor:bool", "m_ConnectedAnchor:Vector3f"};
const std::vector<std::string> kTailFields = {"m_BreakForce:float",         "m_BreakTorque:float", "m_EnableCollision:bool",
                                              "m_EnablePreprocessing:bool", "m_MassScale:float",   "m_ConnectedMassScale:float"};

// Takes the head by value, so the insertions work on a copy and the shared kHeadFields stays as it
// is for the other tests.
std::vector<std::string> Fields(std::vector<std::string> head, std::initializer_list<std::string> middle)
{
    head.insert(head.end(), middle);
    head.insert(head.end(), kTailFields.begin(), kTailFields.end());
    return head;
}

// The hinge: three switches each padded to 4 before its record, the int "freeSpin".
TEST(JointKindTransfer, HingeBytesMatchAnIndependentWriter)
{
    // Positions of the auto-configure flag, the three switches, freeSpin, collision and
    // preprocessing.
    const std::vector<float> values = LayoutValues(30, {6, 10, 14, 17, 18, 26, 27});
    const std::vector<uint8_t> expected = PythonBytes("hinge", values);
    // Of the 30 values six are bools, which leaves 24 of four bytes, the int among them. Collision
    // and preprocessing share one padded group, so six bools make five groups: 24 + 96 + 20 = 140
    // bytes.
    ASSERT_EQ(expected.size(), 24u + 4u * 24 + 5 * 4) << "two references, 24 four-byte fields, five one-byte groups padded to 4";
    ExpectBytesBothWays<HingeJoint>(expected, values);
}

// Checks names, types and order, which a byte comparison cannot see: a renamed field would leave
// the bytes unchanged.
TEST(JointKindTransfer, HingeTypeTreeListsTheLayout)
{
    const TreeRows rows = TreeOf<HingeJoint>();
    EXPECT_EQ(rows.version, 1) << "no version of its own";
    EXPECT_EQ(rows.fields, Fields(kHeadFields, {"m_UseSpring:bool", "m_Spring:JointSpring", "m_UseMotor:bool", "m_Motor:JointMotor",
                                                "m_UseLimits:bool", "m_Limits:JointLimits"}));
    // The records' own fields.
    std::vector<std::string> children;
    // Rows carry a depth but no link to their parent, so the last depth-1 name is remembered. This
    // relies on the flattened order putting a parent ahead of its children.
    std::string parent;
    for (const test::NodeRow& node : rows.nodes)
    {
        if (node.depth == 1)
            parent = node.name;
        else if (node.depth == 2 && (parent == "m_Spring" || parent == "m_Motor" || parent == "m_Limits"))
            children.push_back(node.name + ":" + node.type);
    }
    EXPECT_EQ(children, (std::vector<std::string>{"spring:float", "damper:float", "targetPosition:float", "targetVelocity:float", "force:float",
                                                   "freeSpin:int", "min:float", "max:float", "bounciness:float", "bounceMinVelocity:float",
                                                   "contactDistance:float"}));
    const test::NodeRow* freeSpin = FindNode(rows, "freeSpin");
    ASSERT_NE(freeSpin, nullptr);
    // Masking first means both bits must be set while the node's other flags are left out of the
    // check.
    EXPECT_EQ(freeSpin->metaFlags & 0x800100u, 0x800100u);
}

// Old limits kept a bounciness per end: the larger one is the shared bounciness; the record's
// other fields read as stored, and a joint's defaults stand for what the old data lacks.
struct OldLimits
{
    // The same type name as the present record, so the stored tree differs from today's in its
    // fields and not in the record's name.
    static constexpr const char* kTypeName = "JointLimits";
    float min = -20.0f, max = 50.0f, minBounce = 0.3f, maxBounce = 0.6f;
    // Steers what Transfer emits and is not stored itself.
    bool storesMaxBounce = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min");
        transfer.Transfer(max, "max");
        transfer.Transfer(minBounce, "minBounce");
        if (storesMaxBounce)
            transfer.Transfer(maxBounce, "maxBounce");
    }
};

// Holds only a few of the hinge's fields, under their present names, since a read through the
// stored tree pairs them up by name. What is left out here tests that missing fields are
// tolerated.
struct OldHingeLayout
{
    PPtr<GameObject> m_GameObject;
    PPtr<Object> m_ConnectedBody;
    Vector3f m_Axis = Vector3f(0, 0, 1);
    bool m_UseLimits = true;
    OldLimits m_Limits;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
        transfer.Transfer(m_Axis, "m_Axis");
        transfer.Transfer(m_UseLimits, "m_UseLimits");
        // The switch takes one byte; the padding brings the limit record to a four-byte boundary,
        // as in the present layout.
        transfer.Align();
        transfer.Transfer(m_Limits, "m_Limits");
    }
};

TEST(JointKindTransfer, OldHingeLimitsTakeTheLargerBounce)
{
    struct Row
    {
        bool storesMaxBounce;
        float expected;
    };
    // With both ends stored the result is the larger of 0.3 and 0.6; with only minBounce stored it
    // is 0.3.
    for (const Row& row : {Row{true, 0.6f}, Row{false, 0.3f}})
    {
        OldHingeLayout layout;
        layout.m_Limits.storesMaxBounce = row.storesMaxBounce;
        test::StoredLayoutImage<OldHingeLayout> image(layout, "HingeJoint");
        HingeJoint* joint = Detached<HingeJoint>();
        // Every preset differs from the stored data. The bounciness of 0.9 is above both old
        // bounces, so a result of 0.6 or 0.3 also proves that the joint's earlier value takes no
        // part in the maximum.
        joint->SetLimits(JointLimits{1.0f, 2.0f, 0.9f, 0.7f, 5.0f});
        EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, image.bytes, *joint), image.bytes.size());
        EXPECT_EQ(joint->GetLimits().min, -20.0f);
        EXPECT_EQ(joint->GetLimits().max, 50.0f);
        EXPECT_EQ(joint->GetLimits().bounciness, row.expected) << row.storesMaxBounce;
        EXPECT_EQ(joint->GetLimits().bounceMinVelocity, 0.7f) << "not stored: unchanged";
        EXPECT_EQ(joint->GetLimits().contactDistance, 5.0f);
        EXPECT_TRUE(joint->GetUseLimits());
        EXPECT_EQ(joint->GetAxis(), Vector3f(0, 0, 1));
        Object::Delete(joint);
    }
}

// The consistency check's clamps, and a new hinge's values (Reset leaves the hinge's own fields).
TEST(JointKindTransfer, HingeDefaultsAndConsistencyClamps)
{
    HingeJoint* joint = Detached<HingeJoint>();
    EXPECT_EQ(joint->GetLimits().bounceMinVelocity, 0.2f);
    EXPECT_FALSE(joint->GetUseSpring() || joint->GetUseMotor() || joint->GetUseLimits());
    // A spring of 5 set before a second Reset shows whether Reset touches the hinge's own fields.
    joint->SetSpring(JointSpring{5.0f, 1.0f, 20.0f});
    joint->Reset();
    EXPECT_EQ(joint->GetSpring().spring, 5.0f) << "the hinge keeps the joint's Reset";
    // Stored values out of range, as a file could bring them.
    const std::vector<float> values = {0, 0, 0, 1, 0, 0, 1, 0, 0, 0,
                                       1, -5.0f, -1.0f, 270.0f,
                                       1, 3.4028235e38f, -3.0f, 1,
                                       1, 60.0f, -60.0f, -1.0f, -2.0f, -3.0f,
                                       1, 1, 0, 1, 1, 1};
    // The values go in as bytes because the setters would get in first: SetSpring already limits
    // the damper and target, and SetLimits already sorts the ends.
    dynamic_array<uint8_t> stored;
    const std::vector<uint8_t> bytes = PythonBytes("hinge", values);
    stored.assign(bytes.data(), bytes.data() + bytes.size());
    ASSERT_EQ(test::ReadObjectBytes(stored, *joint), stored.size());
    joint->CheckConsistency();
    EXPECT_EQ(joint->GetSpring().spring, 0.0f);
    EXPECT_EQ(joint->GetSpring().damper, 0.0f);
    // A target of 270 is cut to the bound of 180, not wrapped round to -90.
    EXPECT_EQ(joint->GetSpring().targetPosition, 180.0f);
    // The largest finite float went in; the expected value is the next float below it.
    EXPECT_EQ(joint->GetMotor().targetVelocity, 3.4028233e38f);
    EXPECT_EQ(joint->GetMotor().force, 0.0f);
    // The ends were stored as min 60 and max -60 and come out in ascending order.
    EXPECT_EQ(joint->GetLimits().min, -60.0f);
    EXPECT_EQ(joint->GetLimits().max, 60.0f);
    EXPECT_EQ(joint->GetLimits().bounciness, 0.0f);
    EXPECT_EQ(joint->GetLimits().bounceMinVelocity, 0.0f);
    EXPECT_EQ(joint->GetLimits().contactDistance, 0.0f);
    Object::Delete(joint);
}
// The spring joint: the head without an axis, the five floats.
TEST(JointKindTransfer, SpringBytesMatchAnIndependentWriter)
{
    // Positions of the auto-configure flag, collision and preprocessing.
    const std::vector<float> values = LayoutValues(18, {3, 14, 15});
    const std::vector<uint8_t> expected = PythonBytes("spring", values);
    // Three of the 18 values are bools, leaving 15 of four bytes. The auto-configure flag is one
    // padded group and collision with preprocessing the other: 24 + 60 + 8 = 92 bytes.
    ASSERT_EQ(expected.size(), 24u + 4u * 15 + 2 * 4);
    ExpectBytesBothWays<SpringJoint>(expected, values);

    const TreeRows rows = TreeOf<SpringJoint>();
    EXPECT_EQ(rows.version, 2);
    std::vector<std::string> head = kHeadFields;
    // Index 3 is the axis, which this joint does not store.
    head.erase(head.begin() + 3);
    EXPECT_EQ(rows.fields,
              Fields(head, {"m_Spring:float", "m_Damper:float", "m_MinDistance:float", "m_MaxDistance:float", "m_Tolerance:float"}));
    const test::NodeRow* connected = FindNode(rows, "m_ConnectedAnchor");
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->metaFlags & 0x800000u, 0x800000u) << "not animatable";
}

// Data with an "m_Axis" (as the joint's head has it) loads without touching the axis.
struct SpringWithAxisLayout
{
    PPtr<GameObject> m_GameObject;
    PPtr<Object> m_ConnectedBody;
    Vector3f m_Anchor = Vector3f(0, 2, 0);
    // Differs from the (1, 0, 0) the test expects afterwards, so a reader that took the stored
    // axis would be caught.
    Vector3f m_Axis = Vector3f(0, 0, 1);
    float m_Spring = 30.0f, m_MaxDistance = 4.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marks the data as older than the joint's present version 2.
        transfer.SetVersion(1);
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_Axis, "m_Axis");
        transfer.Transfer(m_Spring, "m_Spring");
        transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    }
};

TEST(JointKindTransfer, ASpringJointIgnoresAStoredAxis)
{
    SpringWithAxisLayout layout;
    test::StoredLayoutImage<SpringWithAxisLayout> image(layout, "SpringJoint");
    SpringJoint* joint = Detached<SpringJoint>();
    // The full size must be consumed although one stored field has no taker, so the axis bytes are
    // passed over and the fields after them still land correctly.
    EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, image.bytes, *joint), image.bytes.size());
    EXPECT_EQ(joint->GetAxis(), Vector3f(1, 0, 0));
    EXPECT_EQ(joint->GetAnchor(), Vector3f(0, 2, 0));
    EXPECT_EQ(joint->GetSpring(), 30.0f);
    EXPECT_EQ(joint->GetMaxDistance(), 4.0f);
    EXPECT_EQ(joint->GetDamper(), 0.2f) << "not stored: the Reset value";
    EXPECT_EQ(joint->GetTolerance(), 0.025f);
    Object::Delete(joint);
}
// The character joint: version 2, the swing axis, the six limit records, the projection group.
TEST(JointKindTransfer, CharacterBytesMatchAnIndependentWriter)
{
    // Positions of the auto-configure flag, the projection flag, collision and preprocessing.
    const std::vector<float> values = LayoutValues(38, {6, 29, 34, 35});
    const std::vector<uint8_t> expected = PythonBytes("character", values);
    // Four bools among 38 values leave 34 of four bytes, and the last two bools share a group: 24
    // + 136 + 12 = 172 bytes.
    ASSERT_EQ(expected.size(), 24u + 4u * 34 + 3 * 4);
    ExpectBytesBothWays<CharacterJoint>(expected, values);

    const TreeRows rows = TreeOf<CharacterJoint>();
    EXPECT_EQ(rows.version, 2);
    EXPECT_EQ(rows.fields, Fields(kHeadFields, {"m_SwingAxis:Vector3f", "m_TwistLimitSpring:SoftJointLimitSpring", "m_LowTwistLimit:SoftJointLimit",
                                                "m_HighTwistLimit:SoftJointLimit", "m_SwingLimitSpring:SoftJointLimitSpring",
                                                "m_Swing1Limit:SoftJointLimit", "m_Swing2Limit:SoftJointLimit", "m_EnableProjection:bool",
                                                "m_ProjectionDistance:float", "m_ProjectionAngle:float"}));
}

// Version 1 kept spring and damper in each limit record: the shared springs take the larger
// spring and the larger damper of each pair, contact distances 0; a record the data lacks counts
// as zeros.
struct OldCharacterLayout
{
    PPtr<GameObject> m_GameObject;
    PPtr<Object> m_ConnectedBody;
    Vector3f m_SwingAxis = Vector3f(0, 0, 1);
    // Each record reads limit, bounciness, spring, damper. In both pairs one record has the larger
    // spring and the other the larger damper, so choosing a whole record instead of comparing
    // field by field would give a wrong result.
    SoftJointLimitMorix4 m_LowTwistLimit{-30.0f, 0.1f, 5.0f, 1.0f};
    SoftJointLimitMorix4 m_HighTwistLimit{60.0f, 0.2f, 3.0f, 2.0f};
    SoftJointLimitMorix4 m_Swing1Limit{20.0f, 0.3f, 7.0f, 9.0f};
    SoftJointLimitMorix4 m_Swing2Limit{25.0f, 0.4f, 8.0f, 4.0f};
    bool storesSwing2 = true;
    float m_ProjectionAngle = 90.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
        transfer.Transfer(m_SwingAxis, "m_SwingAxis");
        transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
        transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
        transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
        // Leaving the record out of the transfer removes it from the stored tree as well as from
        // the bytes.
        if (storesSwing2)
            transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
        transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    }
};

TEST(JointKindTransfer, VersionOneCharacterLimitsAreUpgraded)
{
    // The two lambdas turn records into vectors, so one comparison covers a whole record and a
    // failure prints all of its values.
    auto spring = [](const SoftJointLimitSpring& s) { return std::vector<float>{s.spring, s.damper}; };
    auto limit = [](const SoftJointLimit& l) { return std::vector<float>{l.limit, l.bounciness, l.contactDistance}; };
    OldCharacterLayout layout;
    test::StoredLayoutImage<OldCharacterLayout> image(layout, "CharacterJoint");
    CharacterJoint* joint = Detached<CharacterJoint>();
    // A contact distance of 0.7 is set beforehand, so the 0 expected below has to come from the
    // upgrade and not from a default.
    joint->SetLowTwistLimit(SoftJointLimit{-10.0f, 0.0f, 0.7f});
    EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, image.bytes, *joint), image.bytes.size());
    // Spring 5 comes from the low record and damper 2 from the high one.
    EXPECT_EQ(spring(joint->GetTwistLimitSpring()), (std::vector<float>{5.0f, 2.0f}));
    EXPECT_EQ(limit(joint->GetLowTwistLimit()), (std::vector<float>{-30.0f, 0.1f, 0.0f}));
    EXPECT_EQ(limit(joint->GetHighTwistLimit()), (std::vector<float>{60.0f, 0.2f, 0.0f}));
    // Spring 8 comes from swing 2 and damper 9 from swing 1.
    EXPECT_EQ(spring(joint->GetSwingLimitSpring()), (std::vector<float>{8.0f, 9.0f}));
    EXPECT_EQ(limit(joint->GetSwing1Limit()), (std::vector<float>{20.0f, 0.3f, 0.0f}));
    EXPECT_EQ(limit(joint->GetSwing2Limit()), (std::vector<float>{25.0f, 0.4f, 0.0f}));
    EXPECT_EQ(joint->GetSwingAxis(), Vector3f(0, 0, 1));
    EXPECT_EQ(joint->GetProjectionAngle(), 90.0f);
    EXPECT_EQ(joint->GetProjectionDistance(), 0.1f) << "not stored: the Reset value";

    // The second read goes into the same joint, which still holds 25 and 0.4 for swing 2 and a
    // swing spring of 8. The missing record must replace these with zeros, and the shared spring
    // becomes max(7, 0) = 7 with damper max(9, 0) = 9.
    layout.storesSwing2 = false;
    test::StoredLayoutImage<OldCharacterLayout> partial(layout, "CharacterJoint");
    EXPECT_EQ(test::ReadObjectWithStoredTree(partial.tree, partial.bytes, *joint), partial.bytes.size());
    EXPECT_EQ(spring(joint->GetSwingLimitSpring()), (std::vector<float>{7.0f, 9.0f}));
    EXPECT_EQ(limit(joint->GetSwing2Limit()), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    Object::Delete(joint);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
