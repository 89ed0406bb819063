// The stored forms of the joints: the configurable joint's type tree (field order, types, meta
// flags, versions), its binary bytes against Python's struct writer both ways, the tolerant
// read of version-1 data with the legacy limit records and drives, and the fixed joint's
// layout without anchor and axis.

#include "Modules/Physics/Joints/ConfigurableJoint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics/Joints/FixedJoint.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds a registered object that belongs to no game object and puts it in its default state with
// Reset, so a test can transfer it without a scene. The caller owns the result and ends with
// Object::Delete.
template<class T>
T* Detached()
{
    T* object = static_cast<T*>(ProduceObject(nullptr, T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    object->Reset();
    return object;
}

// These overloads flatten one record into floats, member by member in the order the bytes carry
// them. StoredValues relies on that order: a swapped pair here would show up as two wrong field
// values in the byte test.
void Append(std::vector<float>& out, const Vector3f& v) { out.insert(out.end(), {v.x, v.y, v.z}); }
void Append(std::vector<float>& out, const SoftJointLimit& l) { out.insert(out.end(), {l.limit, l.bounciness, l.contactDistance}); }
void Append(std::vector<float>& out, const SoftJointLimitSpring& s) { out.insert(out.end(), {s.spring, s.damper}); }
void Append(std::vector<float>& out, const JointDrive& d) { out.insert(out.end(), {d.positionSpring, d.positionDamper, d.maximumForce}); }

// Every stored value of the joint in layout order (references left out), as floats.
std::vector<float> StoredValues(const ConfigurableJoint& joint)
{
    // Positions in this list matter, because the byte test addresses its bools and ints by index.
    // The anchor takes 0 to 2, the axis 3 to 5, the auto-configure flag 6, and the last mass scale
    // 82, which makes 83 values. A field added or moved here shifts every index after it.
    std::vector<float> out;
    Append(out, joint.GetAnchor());
    Append(out, joint.GetAxis());
    out.push_back(joint.GetAutoConfigureConnectedAnchor() ? 1.0f : 0.0f);
    Append(out, joint.GetConnectedAnchor());
    Append(out, joint.GetSecondaryAxis());
    // The six motions land at positions 13 to 18, after two vectors, a flag and two more vectors
    // (3 + 3 + 1 + 3 + 3 = 13).
    for (int motion : {joint.GetXMotion(), joint.GetYMotion(), joint.GetZMotion(), joint.GetAngularXMotion(), joint.GetAngularYMotion(),
                       joint.GetAngularZMotion()})
        out.push_back(static_cast<float>(motion));
    Append(out, joint.GetLinearLimitSpring());
    Append(out, joint.GetLinearLimit());
    Append(out, joint.GetAngularXLimitSpring());
    Append(out, joint.GetLowAngularXLimit());
    Append(out, joint.GetHighAngularXLimit());
    Append(out, joint.GetAngularYZLimitSpring());
    Append(out, joint.GetAngularYLimit());
    Append(out, joint.GetAngularZLimit());
    Append(out, joint.GetTargetPosition());
    Append(out, joint.GetTargetVelocity());
    Append(out, joint.GetXDrive());
    Append(out, joint.GetYDrive());
    Append(out, joint.GetZDrive());
    // The quaternion goes out as x, y, z, w and takes positions 55 to 58. The byte test feeds it
    // values far from unit length, so its comparison also requires that reading does not normalise
    // the rotation.
    const Quaternionf& q = joint.GetTargetRotation();
    out.insert(out.end(), {q.x, q.y, q.z, q.w});
    Append(out, joint.GetTargetAngularVelocity());
    // Position 62; the three drives after it take nine values, which puts the projection mode at
    // 72.
    out.push_back(static_cast<float>(joint.GetRotationDriveMode()));
    Append(out, joint.GetAngularXDrive());
    Append(out, joint.GetAngularYZDrive());
    Append(out, joint.GetSlerpDrive());
    out.push_back(static_cast<float>(joint.GetProjectionMode()));
    out.push_back(joint.GetProjectionDistance());
    out.push_back(joint.GetProjectionAngle());
    // The two flags stand at 75 and 76, and the collision and preprocessing flags at 79 and 80,
    // with the two break limits between the pairs.
    out.push_back(joint.GetConfiguredInWorldSpace() ? 1.0f : 0.0f);
    out.push_back(joint.GetSwapBodies() ? 1.0f : 0.0f);
    out.push_back(joint.GetBreakForce());
    out.push_back(joint.GetBreakTorque());
    out.push_back(joint.GetEnableCollision() ? 1.0f : 0.0f);
    out.push_back(joint.GetEnablePreprocessing() ? 1.0f : 0.0f);
    out.push_back(joint.GetMassScale());
    out.push_back(joint.GetConnectedMassScale());
    return out;
}

// Turns each pair of hex digits into one byte, so "0a10" gives 10 and 16. An odd last character,
// such as a line end, is dropped, and empty text gives no bytes. A pair that does not start like a
// number makes std::stoi throw.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Bytes written by Python's struct module from a value per field read into exactly those fields,
// and the joint writes the same bytes back (both bools before an alignment included).
TEST(ConfigurableJointTransfer, BinaryBytesMatchAnIndependentWriter)
{
    // One float for each entry of StoredValues, in the same order. The pattern 0.25 + i makes
    // neighbouring fields differ, so a swapped or skipped field is noticed, and quarters are exact
    // in a float.
    std::vector<float> values;
    // Distinct values; bools and the int fields as small whole numbers.
    for (int i = 0; i < 83; ++i)
        values.push_back(0.25f + static_cast<float>(i));
    // Layout positions of the bools (auto-configure, world space, swap, collision, preprocessing)
    // and of the ints (six motions, the two modes).
    const int boolIndices[] = {6, 75, 76, 79, 80};
    // These positions must follow StoredValues. An int field cannot hold a fraction such as 13.25,
    // so the loop below replaces it with 0, 1 or 2: position 13 becomes 1, 14 becomes 2 and 15
    // becomes 0.
    const int intIndices[] = {13, 14, 15, 16, 17, 18, 62, 72};
    for (int index : intIndices)
        values[index] = static_cast<float>(index % 3);
    // The flags alternate with the parity of their position: 6 gives 1, 75 gives 0, 76 gives 1, 79
    // gives 0 and 80 gives 1. Within each pair of adjacent flags the two differ, so reading them
    // in the wrong order fails.
    for (int index : boolIndices)
        values[index] = static_cast<float>((index + 1) % 2);
    // The values travel as command-line text. std::to_string prints six decimals, which is enough
    // to write quarters without loss, so the script receives exactly the numbers compared later.
    std::string arguments;
    for (float value : values)
        arguments += " " + std::to_string(value);
    const std::vector<uint8_t> expected =
        FromHex(test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_CONFIGURABLE_JOINT_BYTES_SCRIPT + arguments));
    // The sum is 24 + 312 + 12 = 348 bytes. The 78 fields are the 83 values less the five bools;
    // those form three groups (position 6 alone, 75 with 76, 79 with 80), each filled up to four
    // bytes. A script that printed nothing stops the test here, before the bytes are read.
    ASSERT_EQ(expected.size(), 24u + 4u * 78 + 3 * 4) << "two references, 78 four-byte fields, three bool groups padded to 4";

    ConfigurableJoint* joint = Detached<ConfigurableJoint>();
    dynamic_array<uint8_t> stored;
    stored.assign(expected.data(), expected.data() + expected.size());
    // The count of bytes consumed must equal the input's length, so a field the joint fails to
    // read, or reads too wide, is caught even before the values are compared.
    ASSERT_EQ(test::ReadObjectBytes(stored, *joint), stored.size());
    const std::vector<float> read = StoredValues(*joint);
    ASSERT_EQ(read.size(), values.size());
    // The comparison is exact and the inputs lie outside sensible ranges, for instance a
    // bounciness of 22.25 at position 22. It therefore also pins that reading stores the raw
    // values, without the clamps the setters apply.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(read[i], values[i]) << "field value " << i;
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*joint);
    // Comparing the whole buffer covers the padding after the bools and the two references as
    // well, which StoredValues leaves out.
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected);
    Object::Delete(joint);
}

// The type tree: version 2, the 28 fields in order with their types, the not-animatable meta
// flag on the motions, the two modes, the connected anchor and the mass scales; JointDrive at
// version 3.
TEST(ConfigurableJointTransfer, TheTypeTreeListsTheLayout)
{
    ConfigurableJoint* joint = Detached<ConfigurableJoint>();
    TypeTree tree;
    test::BuildObjectTypeTree(*joint, tree);
    EXPECT_EQ(tree.Root().Node().version, 2);
    std::vector<test::NodeRow> nodes;
    test::Flatten(tree.Root(), 0, nodes);
    std::vector<std::string> fields;
    for (const test::NodeRow& node : nodes)
    {
        // The root has depth 0, so depth 1 keeps the joint's own fields and skips the members
        // inside vectors, limits and drives.
        if (node.depth != 1)
            continue;
        fields.push_back(node.name + ":" + node.type);
        const bool notAnimatable = (node.metaFlags & 0x800000u) != 0;
        const bool wanted = node.name.find("Motion") != std::string::npos || node.name == "m_RotationDriveMode" ||
                            node.name == "m_ProjectionMode" || node.name == "m_ConnectedAnchor" || node.name == "m_MassScale" ||
                            node.name == "m_ConnectedMassScale";
        // Equality checks both directions: a listed field without the flag fails, and so does any
        // other field that carries it. The search for "Motion" matches just the six motion fields.
        EXPECT_EQ(notAnimatable, wanted) << node.name;
    }
    // The order is part of the stored format. After the two references it runs parallel to
    // StoredValues, so a change to the layout has to be made in both places, and in the byte
    // test's index arrays.
    const std::vector<std::string> expected = {
        "m_GameObject:PPtr<GameObject>",
        "m_ConnectedBody:PPtr<Rigidbody>",
        "m_Anchor:Vector3f",
        "m_Axis:Vector3f",
        "m_AutoConfigureConnectedAnchor:bool",
        "m_ConnectedAnchor:Vector3f",
        "m_SecondaryAxis:Vector3f",
        "m_XMotion:int",
        "m_YMotion:int",
        "m_ZMotion:int",
        "m_AngularXMotion:int",
        "m_AngularYMotion:int",
        "m_AngularZMotion:int",
        "m_LinearLimitSpring:SoftJointLimitSpring",
        "m_LinearLimit:SoftJointLimit",
        "m_AngularXLimitSpring:SoftJointLimitSpring",
        "m_LowAngularXLimit:SoftJointLimit",
        "m_HighAngularXLimit:SoftJointLimit",
        "m_AngularYZLimitSpring:SoftJointLimitSpring",
        "m_AngularYLimit:SoftJointLimit",
        "m_AngularZLimit:SoftJointLimit",
        "m_TargetPosition:Vector3f",
        "m_TargetVelocity:Vector3f",
        "m_XDrive:JointDrive",
        "m_YDrive:JointDrive",
        "m_ZDrive:JointDrive",
        "m_TargetRotation:Quaternionf",
        "m_TargetAngularVelocity:Vector3f",
        "m_RotationDriveMode:int",
        "m_AngularXDrive:JointDrive",
        "m_AngularYZDrive:JointDrive",
        "m_SlerpDrive:JointDrive",
        "m_ProjectionMode:int",
        "m_ProjectionDistance:float",
        "m_ProjectionAngle:float",
        "m_ConfiguredInWorldSpace:bool",
        "m_SwapBodies:bool",
        "m_BreakForce:float",
        "m_BreakTorque:float",
        "m_EnableCollision:bool",
        "m_EnablePreprocessing:bool",
        "m_MassScale:float",
        "m_ConnectedMassScale:float",
    };
    EXPECT_EQ(fields, expected);
    // Type names alone do not show a record's version, so the six drive fields are visited again
    // through the cursor. The field list above already guarantees that they exist.
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
        if (std::string(child.TypeName()) == "JointDrive")
        {
            EXPECT_EQ(child.Node().version, 3) << child.FieldName();
        }
    Object::Delete(joint);
}

// The fixed joint stores no anchor, axis or auto-configure flag.
TEST(ConfigurableJointTransfer, TheFixedJointStoresTheHeadWithoutAnchorAndAxis)
{
    FixedJoint* joint = Detached<FixedJoint>();
    TypeTree tree;
    test::BuildObjectTypeTree(*joint, tree);
    std::vector<std::string> fields;
    for (TypeTreeCursor child = tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
        fields.push_back(child.FieldName());
    // Names and their order are compared here, not types.
    const std::vector<std::string> expected = {"m_GameObject",     "m_ConnectedBody",      "m_BreakForce", "m_BreakTorque",
                                               "m_EnableCollision", "m_EnablePreprocessing", "m_MassScale",  "m_ConnectedMassScale"};
    EXPECT_EQ(fields, expected);
    Object::Delete(joint);
}

// Version-1 data: limit records with their own spring and damper, drives of record version 1.
struct OldDrive
{
    // The old record takes the current type name, so the stored tree describes it as a JointDrive
    // and the version number is what tells the two apart.
    static constexpr const char* kTypeName = "JointDrive";
    float positionSpring = 0, positionDamper = 0, maximumForce = 0;
    // Kept as a member so that one struct can stand for drives of different versions. It reaches
    // the stored tree through SetVersion and is not written as a field.
    int version = 1;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(positionSpring, "positionSpring");
        transfer.Transfer(positionDamper, "positionDamper");
        transfer.Transfer(maximumForce, "maximumForce");
    }
};

struct OldJointLayout
{
    PPtr<GameObject> m_GameObject;
    PPtr<Object> m_ConnectedBody;
    Vector3f m_Anchor = Vector3f(0, 1, 0);
    Vector3f m_Axis = Vector3f(0, 0, 1);
    // The four numbers are limit, bounciness, spring and damper. The current layout keeps the last
    // two in separate spring records, which one or two limits share.
    SoftJointLimitMorix4 m_LinearLimit{2.0f, 0.3f, 10.0f, 1.0f};
    SoftJointLimitMorix4 m_LowAngularXLimit{-30.0f, 0.1f, 50.0f, 5.0f};
    SoftJointLimitMorix4 m_HighAngularXLimit{45.0f, 0.2f, 80.0f, 2.0f};
    SoftJointLimitMorix4 m_AngularYLimit{20.0f, 0.4f, 7.0f, 9.0f};
    SoftJointLimitMorix4 m_AngularZLimit{25.0f, 0.5f, 8.0f, 3.0f};
    // The two drives hold the same numbers and differ only in version, 1 against 3, so any
    // difference after reading comes from the version alone.
    OldDrive m_XDrive{10.0f, 1.0f, 500.0f, 1};
    OldDrive m_YDrive{10.0f, 1.0f, 500.0f, 3};
    // Steers Transfer and is not stored itself. When false, the Z record is absent from the stored
    // tree as well as from the bytes.
    bool storesZLimit = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_Axis, "m_Axis");
        transfer.Transfer(m_LinearLimit, "m_LinearLimit");
        transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
        transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
        transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
        if (storesZLimit)
            transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
        transfer.Transfer(m_XDrive, "m_XDrive");
        transfer.Transfer(m_YDrive, "m_YDrive");
    }
};

// The tolerant read of version 1: the shared limit springs take each old record's spring and
// damper (the larger of two), the limits keep limit and bounciness with contact distance 0; a
// version-1 drive's force limit becomes the largest float, a version-3 one keeps its 500.
TEST(ConfigurableJointTransfer, VersionOneLimitsAndDrivesAreUpgraded)
{
    OldJointLayout layout;
    test::StoredLayoutImage<OldJointLayout> image(layout, "ConfigurableJoint");
    ConfigurableJoint* joint = Detached<ConfigurableJoint>();
    // The contact distance of 0.7 is there to be overwritten: old records have no such value, and
    // the read must leave 0 rather than what the joint held before.
    joint->SetLinearLimit(SoftJointLimit{5.0f, 0.0f, 0.7f});
    EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, image.bytes, *joint), image.bytes.size());
    auto spring = [](const SoftJointLimitSpring& s) { return std::vector<float>{s.spring, s.damper}; };
    auto limit = [](const SoftJointLimit& l) { return std::vector<float>{l.limit, l.bounciness, l.contactDistance}; };
    EXPECT_EQ(spring(joint->GetLinearLimitSpring()), (std::vector<float>{10.0f, 1.0f}));
    EXPECT_EQ(limit(joint->GetLinearLimit()), (std::vector<float>{2.0f, 0.3f, 0.0f}));
    // The larger value is taken for spring and damper separately, not from one winning record:
    // springs 50 and 80 give 80, dampers 5 and 2 give 5. Likewise Y and Z below combine 7 and 8
    // into 8, and 9 and 3 into 9.
    EXPECT_EQ(spring(joint->GetAngularXLimitSpring()), (std::vector<float>{80.0f, 5.0f}));
    EXPECT_EQ(limit(joint->GetLowAngularXLimit()), (std::vector<float>{-30.0f, 0.1f, 0.0f}));
    EXPECT_EQ(limit(joint->GetHighAngularXLimit()), (std::vector<float>{45.0f, 0.2f, 0.0f}));
    EXPECT_EQ(spring(joint->GetAngularYZLimitSpring()), (std::vector<float>{8.0f, 9.0f}));
    EXPECT_EQ(limit(joint->GetAngularYLimit()), (std::vector<float>{20.0f, 0.4f, 0.0f}));
    EXPECT_EQ(limit(joint->GetAngularZLimit()), (std::vector<float>{25.0f, 0.5f, 0.0f}));
    EXPECT_EQ(joint->GetXDrive().maximumForce, 3.4028235e38f);
    EXPECT_EQ(joint->GetXDrive().positionSpring, 10.0f);
    EXPECT_EQ(joint->GetYDrive().maximumForce, 500.0f);
    EXPECT_EQ(joint->GetAnchor(), Vector3f(0, 1, 0));
    EXPECT_EQ(joint->GetAxis(), Vector3f(0, 0, 1));
    EXPECT_EQ(joint->GetSecondaryAxis(), Vector3f(0, 1, 0)) << "missing fields keep their values";

    // Old data without one of the five records: the missing one counts as zeros.
    layout.storesZLimit = false;
    // A new image is built because the first one was made from the layout with the Z record in it.
    test::StoredLayoutImage<OldJointLayout> partial(layout, "ConfigurableJoint");
    // The joint is reused with values that must not survive. A spring of 60 exceeds both old
    // records, so it would win if the joint's present spring took part in the maximum; instead 7
    // and 9 come from Y against zeros, and the Z limit drops from 40 to 0.
    joint->SetAngularZLimit(SoftJointLimit{40.0f, 0.5f, 1.0f});
    joint->SetAngularYZLimitSpring(SoftJointLimitSpring{60.0f, 60.0f});
    EXPECT_EQ(test::ReadObjectWithStoredTree(partial.tree, partial.bytes, *joint), partial.bytes.size());
    EXPECT_EQ(spring(joint->GetAngularYZLimitSpring()), (std::vector<float>{7.0f, 9.0f}));
    EXPECT_EQ(limit(joint->GetAngularZLimit()), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    Object::Delete(joint);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
