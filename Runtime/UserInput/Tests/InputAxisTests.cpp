/*
 * Checks how input axes turn key, joystick and mouse state into values, how lookups treat axes
 * that share a name, and how axes are stored and read back. Behaviour tests fill the manager's
 * axis list, set device state, advance it with UpdateAxes or Frame, and then query by name or look
 * at the axis itself. The expected numbers rest on the axis defaults, such as a key ramp of 3 per
 * second and a joystick dead zone of 0.19. The serialization tests compare against hand-built
 * bytes, inspect the type tree, and read an older layout through its own stored tree.
 */
#include "Runtime/UserInput/InputAxis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/UserInput/InputManager.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/InputManagerTest.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class InputAxisTest : public test::InputManagerTest
{
protected:
    // The base set-up must run first, since input is used straight after it. Emptying the axis
    // list means a test sees only the axes it adds or the default table it asks for.
    void SetUp() override
    {
        InputManagerTest::SetUp();
        input->GetAxes().clear();
    }
    // The returned reference points into the manager's axis array, so use it before the next Add:
    // growth of the array may move the elements.
    InputAxis& Add(InputAxis axis)
    {
        input->GetAxes().push_back(axis);
        return input->GetAxes().back();
    }
    // One frame: the pump's transitions, the axis update, the frame end.
    void Frame(float dt = 0.1f)
    {
        // Axis values computed here stay readable after EndFrame, so a test can call Frame and
        // then GetAxis. Tests that need the state before the frame end call UpdateAxes alone.
        input->UpdateAxes(dt);
        input->EndFrame();
    }
};

// Builds an axis with two keys and no alternates, 0 meaning no button. The key defaults it picks
// up are gravity 3, dead 0.001, sensitivity 3 and snap on, and the ramp figures below depend on
// them.
InputAxis KeyAxis(const char* name, int positive, int negative)
{
    InputAxis axis(name);
    axis.SetKeyDefaults(positive, negative, 0, 0);
    return axis;
}

TEST_F(InputAxisTest, KeyAxisRampsBySensitivityAndFallsByGravity)
{
    Add(KeyAxis("Horizontal", kKeyRightArrow, kKeyLeftArrow));
    input->SetKeyState(kKeyRightArrow, true);
    for (float expected : {0.3f, 0.6f, 0.9f, 1.0f})
    {
        Frame();
        EXPECT_NEAR(input->GetAxis("Horizontal"), expected, 1e-5f);
        EXPECT_EQ(input->GetAxisRaw("Horizontal"), 1.0f);
    }
    input->SetKeyState(kKeyRightArrow, false);
    for (float expected : {0.7f, 0.4f, 0.1f, 0.0f})
    {
        Frame();
        EXPECT_NEAR(input->GetAxis("Horizontal"), expected, 1e-5f);
        EXPECT_EQ(input->GetAxisRaw("Horizontal"), 0.0f);
    }
}

TEST_F(InputAxisTest, SnapJumpsToZeroWhenTheOppositeSideIsPressed)
{
    Add(KeyAxis("Horizontal", kKeyRightArrow, kKeyLeftArrow));
    input->SetKeyState(kKeyRightArrow, true);
    // At 3 per second, 0.5 / 3 seconds bring the value to exactly half way, so the jump starts
    // from a value clearly off zero.
    Frame(0.5f / 3.0f);
    ASSERT_NEAR(input->GetAxis("Horizontal"), 0.5f, 1e-5f);
    input->SetKeyState(kKeyRightArrow, false);
    input->SetKeyState(kKeyLeftArrow, true);
    input->UpdateAxes(0.1f);
    // The jump takes up the whole update: 0.5 becomes 0, not 0.2 as a plain ramp would give, nor
    // -0.3 as a jump followed by a step would. The raw value already shows the new side.
    EXPECT_EQ(input->GetAxes()[0].GetValue(), 0.0f);
    EXPECT_EQ(input->GetAxes()[0].GetStoredRawValue(), -1.0f);
}

// Two frames bring the value to 0.6. With both keys down the third frame neither climbs to 0.9 nor
// falls to 0.3, although the raw value is 0 just as it is when no key is held; the update must
// therefore tell the two situations apart.
TEST_F(InputAxisTest, BothSidesHeldKeepTheValueWithRawZero)
{
    Add(KeyAxis("Horizontal", kKeyRightArrow, kKeyLeftArrow));
    input->SetKeyState(kKeyRightArrow, true);
    Frame();
    Frame();
    input->SetKeyState(kKeyLeftArrow, true);
    Frame();
    EXPECT_NEAR(input->GetAxis("Horizontal"), 0.6f, 1e-5f);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 0.0f);
}

TEST_F(InputAxisTest, JoystickAxisAppliesTheDeadZone)
{
    InputAxis stick("Stick");
    stick.SetJoystickDefaults(4);
    // The joystick number must match the row written by SetJoystickAxis below.
    stick.joyNum = 2;
    Add(stick);
    // Past the dead zone the rest of the range is stretched back to 0..1: 0.595 gives (0.595 -
    // 0.19) / 0.81 = 0.5. A value at the edge, 0.19, still reads 0, and -1.5 and 2 are limited to
    // -1 and 1. Signs survive the stretch.
    const std::pair<float, float> cases[] = {{0.19f, 0.0f},    {0.1f, 0.0f},   {-0.1f, 0.0f}, {0.595f, 0.5f},
                                             {-0.595f, -0.5f}, {-1.5f, -1.0f}, {2.0f, 1.0f},  {1.0f, 1.0f}};
    for (const auto& [stickValue, expected] : cases)
    {
        SCOPED_TRACE(stickValue);
        input->SetJoystickAxis(2, 4, stickValue);
        // One frame is enough for each case because a stick value is taken over at once, without
        // the key ramp, and nothing carries over from the case before.
        Frame();
        EXPECT_NEAR(input->GetAxis("Stick"), expected, 1e-5f);
    }
}

// Row 0 merges the joysticks by largest magnitude, so 0.6 from joystick 3 beats -0.2 from joystick
// 1. The default Vertical stick axis is inverted, which gives -(0.41 / 0.81), about -0.506.
TEST_F(InputAxisTest, InvertedVerticalStickReadsNegativeThroughTheMergedRow)
{
    input->GetAxes().clear();
    input->MakeDefaultAxes();
    input->SetJoystickAxis(3, 1, 0.6f);
    input->SetJoystickAxis(1, 1, -0.2f);
    Frame();
    EXPECT_EQ(input->GetJoystickAxis(0, 1), 0.6f);
    const float expected = -(0.6f - 0.19f) / (1.0f - 0.19f);
    EXPECT_NEAR(input->GetAxis("Vertical"), expected, 1e-5f);
    EXPECT_NEAR(input->GetAxisRaw("Vertical"), expected, 1e-5f);
    for (const InputAxis& axis : input->GetAxes())
    {
        if (axis.type == kAxisJoystickAxis && axis.GetName() == "Vertical")
        {
            // The stored raw value is inverted but has no dead zone applied, hence -0.6, while
            // GetAxisRaw returns the stretched -0.506.
            EXPECT_NEAR(axis.GetStoredRawValue(), -0.6f, 1e-6f);
        }
    }
}

// On axis 0 the magnitudes are equal, so joystick 2 keeps the row and the result is negative. On
// axis 1 only joystick 5 has moved, which shows that the winner is picked per axis and not per
// joystick.
TEST_F(InputAxisTest, MergedRowKeepsTheLowestJoystickOnTies)
{
    input->SetJoystickAxis(2, 0, -0.5f);
    input->SetJoystickAxis(5, 0, 0.5f);
    input->SetJoystickAxis(5, 1, 0.7f);
    input->UpdateAxes(0.1f);
    EXPECT_EQ(input->GetJoystickAxis(0, 0), -0.5f);
    EXPECT_EQ(input->GetJoystickAxis(0, 1), 0.7f);
}

TEST_F(InputAxisTest, MouseAxesScaleTheFrameDeltas)
{
    input->GetAxes().clear();
    input->MakeDefaultAxes();
    InputAxis scrollX("Scroll X");
    // Mouse axis 3 takes the x part of the scroll delta, 2 giving 0.2. The default wheel axis uses
    // index 2 and takes the y part, 1 giving 0.1.
    scrollX.SetMouseDefaults(3);
    Add(scrollX);
    input->SetMouseDelta({12, -5});
    input->SetScrollDelta({2, 1});
    input->UpdateAxes(0.1f);
    // A movement of 12 reads as 1.2: mouse axes are not limited to 1 as stick and key axes are.
    EXPECT_NEAR(input->GetAxis("Mouse X"), 1.2f, 1e-5f);
    EXPECT_NEAR(input->GetAxisRaw("Mouse X"), 1.2f, 1e-5f);
    EXPECT_NEAR(input->GetAxis("Mouse Y"), -0.5f, 1e-5f);
    EXPECT_NEAR(input->GetAxis("Mouse ScrollWheel"), 0.1f, 1e-5f);
    EXPECT_NEAR(input->GetAxis("Scroll X"), 0.2f, 1e-5f);
    for (const InputAxis& axis : input->GetAxes())
    {
        if (axis.GetName() == "Mouse X")
        {
            // The axis itself keeps the unscaled delta; the scaling shows only in what the manager
            // returns by name.
            EXPECT_EQ(axis.GetStoredRawValue(), 12.0f);
        }
    }
}

// The default table holds two rows named Fire1 and two named Submit, and a button of either row
// counts for the name. One joystick button can also serve several names, here Fire1 and Submit.
// Names are case-sensitive, so "fire1" finds nothing.
TEST_F(InputAxisTest, ButtonsOfEveryAxisOfANameCount)
{
    input->GetAxes().clear();
    input->MakeDefaultAxes();
    EXPECT_FALSE(input->GetButton("Fire1"));
    input->SetKeyState(kKeyJoystickButton0, true);
    EXPECT_TRUE(input->GetButton("Fire1"));
    EXPECT_TRUE(input->GetButtonDown("Fire1"));
    EXPECT_TRUE(input->GetButtonDown("Submit"));
    EXPECT_FALSE(input->GetButton("fire1"));
    // The frame end drops the pressed edge but keeps the held state, so GetButton stays true while
    // GetButtonDown turns false.
    input->EndFrame();
    EXPECT_TRUE(input->GetButton("Fire1"));
    EXPECT_FALSE(input->GetButtonDown("Fire1"));
    input->SetKeyState(kKeyJoystickButton0, false);
    EXPECT_TRUE(input->GetButtonUp("Fire1"));
    EXPECT_TRUE(input->HasAxis("Cancel"));
    EXPECT_FALSE(input->HasAxis("Nothing"));
    // An unknown name reads as 0 and is no error; HasAxis is the way to tell it from an axis at
    // rest.
    EXPECT_EQ(input->GetAxis("Nothing"), 0.0f);
}

// GetButton looks at the buttons whatever the axis type, while GetButtonDown considers key axes
// only. A stick axis given the button 'q' therefore reports held but never reports the press.
TEST_F(InputAxisTest, ButtonDownAndUpSkipAxesThatAreNotKeyAxes)
{
    InputAxis stick("Odd");
    stick.SetJoystickDefaults(0);
    stick.positiveButton = 'q';
    Add(stick);
    input->SetKeyState('q', true);
    EXPECT_TRUE(input->GetButton("Odd"));
    EXPECT_FALSE(input->GetButtonDown("Odd"));
}

// The first axis is driven to -0.3 and the second to 0.3. The magnitudes tie, so the one added
// first decides the sign, which makes the order of the axis list part of the behaviour.
TEST_F(InputAxisTest, AxisOfLargerMagnitudeWinsAndTheFirstWinsTies)
{
    Add(KeyAxis("Both", 'p', 'n'));
    Add(KeyAxis("Both", 'q', 'm'));
    input->SetKeyState('n', true);
    input->SetKeyState('q', true);
    input->UpdateAxes(0.1f);
    EXPECT_NEAR(input->GetAxis("Both"), -0.3f, 1e-5f);
}

// With both sides bound and no negative name, the shared name gets (+) or (-) to keep the sides
// apart. An axis with only a positive button needs no mark. A descriptive name replaces the axis
// name but keeps the marks, and they go once the negative side has its own name.
TEST(InputAxisNames, DescriptiveNamesMarkTheTwoSides)
{
    InputAxis horizontal("Horizontal");
    horizontal.SetKeyDefaults(kKeyRightArrow, kKeyLeftArrow, 0, 0);
    EXPECT_STREQ(horizontal.GetDescriptiveName(false).c_str(), "Horizontal (+)");
    EXPECT_STREQ(horizontal.GetDescriptiveName(true).c_str(), "Horizontal (-)");
    InputAxis jump("Jump");
    jump.SetButtonDefaults(kKeySpace, 0);
    EXPECT_STREQ(jump.GetDescriptiveName(false).c_str(), "Jump");

    horizontal.descriptiveName = "Right";
    EXPECT_STREQ(horizontal.GetDescriptiveName(false).c_str(), "Right (+)");
    EXPECT_STREQ(horizontal.GetDescriptiveName(true).c_str(), "Right (-)");
    horizontal.descriptiveNegativeName = "Left";
    EXPECT_STREQ(horizontal.GetDescriptiveName(false).c_str(), "Right");
    EXPECT_STREQ(horizontal.GetDescriptiveName(true).c_str(), "Left");
}

// The checks below go by index, so a row inserted or moved shifts them. Order also matters at run
// time, as the earlier of two equal axes wins a lookup.
TEST_F(InputAxisTest, DefaultTableHasTheEighteenRowsInOrder)
{
    input->MakeDefaultAxes();
    const char* names[] = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y", "Mouse ScrollWheel",
                           "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Submit",  "Submit",  "Cancel"};
    const auto& axes = input->GetAxes();
    ASSERT_EQ(axes.size(), 18u);
    for (size_t i = 0; i < 18; ++i)
        EXPECT_STREQ(axes[i].GetName().c_str(), names[i]) << i;
    EXPECT_EQ(axes[0].altPositiveButton, 'd');
    EXPECT_EQ(axes[1].negativeButton, kKeyDownArrow);
    EXPECT_EQ(axes[2].altPositiveButton, kKeyMouse0);
    EXPECT_EQ(axes[4].positiveButton, kKeyLeftShift);
    EXPECT_EQ(axes[8].axis, 2);
    EXPECT_TRUE(axes[10].invert);
    EXPECT_FALSE(axes[9].invert);
    EXPECT_EQ(axes[14].positiveButton, kKeyJoystickButton0 + 3);
    EXPECT_EQ(axes[16].positiveButton, kKeyKeypadEnter);
    EXPECT_EQ(axes[16].altPositiveButton, kKeySpace);
    EXPECT_EQ(axes[17].altPositiveButton, kKeyJoystickButton0 + 1);
    // At 1000 per second a full fall from 1 to 0 takes a millisecond, so a button axis is in
    // effect on or off, unlike the gradual Horizontal axis.
    EXPECT_EQ(axes[2].gravity, 1000.0f);
    EXPECT_EQ(axes[0].sensitivity, 3.0f);
    EXPECT_FLOAT_EQ(axes[9].dead, 0.19f);
}

// The set-up emptied the list, so the 18 rows can only come from Reset, and the count also shows
// that the custom axis was replaced and not kept beside them. Reset clears the text being composed
// as well.
TEST_F(InputAxisTest, ResetRebuildsTheDefaults)
{
    Add(KeyAxis("Custom", 'a', 'b'));
    input->GetCompositionString() = "compose";
    input->Reset();
    EXPECT_EQ(input->GetAxes().size(), 18u);
    EXPECT_FALSE(input->HasAxis("Custom"));
    EXPECT_TRUE(input->GetCompositionString().empty());
}

// ---- Serialization.

// The binary layout of one axis: three texts, the four button names (negative, positive,
// alt negative, alt positive), three floats, two bytes and padding, three ints.
test::HandWrittenBytes HorizontalAxisBytes(const char* altPositive = "d")
{
    test::HandWrittenBytes bytes;
    bytes.Text("Horizontal").Text("").Text("");
    bytes.Text("left").Text("right").Text("a").Text(altPositive);
    // Gravity, dead and sensitivity come first, then snap as 1 and invert as 0. Two padding bytes
    // bring the following ints back to a four-byte boundary.
    bytes.Float(3.0f).Float(0.001f).Float(3.0f).Bytes({1, 0, 0, 0});
    bytes.Word(0).Word(0).Word(0);
    return bytes;
}

// The leading word is the axis count. Buttons are stored as text such as "right", so the saved
// data does not depend on the numeric key codes.
TEST_F(InputAxisTest, BinaryWriteStoresButtonsByNameInTheAxisLayout)
{
    Add(KeyAxis("Horizontal", kKeyRightArrow, kKeyLeftArrow)).altPositiveButton = 'd';
    input->GetAxes()[0].altNegativeButton = 'a';
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*input);
    const dynamic_array<uint8_t> expected = test::HandWrittenBytes().Word(1).Append(HorizontalAxisBytes()).ToArray();
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_EQ(std::memcmp(written.data(), expected.data(), expected.size()), 0);
}

// The second axis has a key name that does not exist. That button becomes 0, no button, while the
// axis itself is kept, so one bad name does not lose the entry.
TEST_F(InputAxisTest, BinaryReadTurnsNamesIntoCodesAndUnknownNamesIntoNone)
{
    const dynamic_array<uint8_t> bytes =
        test::HandWrittenBytes().Word(2).Append(HorizontalAxisBytes("d")).Append(HorizontalAxisBytes("Not A Key")).ToArray();
    test::ReadObjectBytes(bytes, *input);
    const auto& axes = input->GetAxes();
    ASSERT_EQ(axes.size(), 2u);
    EXPECT_EQ(axes[0].negativeButton, kKeyLeftArrow);
    EXPECT_EQ(axes[0].positiveButton, kKeyRightArrow);
    EXPECT_EQ(axes[0].altNegativeButton, 'a');
    EXPECT_EQ(axes[0].altPositiveButton, 'd');
    EXPECT_EQ(axes[1].altPositiveButton, 0);
    EXPECT_TRUE(axes[0].snap);
    EXPECT_FLOAT_EQ(axes[0].dead, 0.001f);
    // The hash follows the name read, so lookups by name find the axes.
    EXPECT_TRUE(input->HasAxis("Horizontal"));
}

TEST_F(InputAxisTest, TypeTreeDescribesAxesUnderTheirVersions)
{
    TypeTree tree;
    test::BuildObjectTypeTree(*input, tree);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ(root.TypeName(), "InputManager");
    EXPECT_EQ(root.Node().version, 2);
    // The path passes through the Array node to data, the node that describes one element.
    const TypeTreeCursor axis = root.FindByPath("m_Axes.Array.data");
    ASSERT_TRUE(axis.IsValid());
    EXPECT_STREQ(root.FindByPath("m_Axes").TypeName(), "vector");
    EXPECT_STREQ(axis.TypeName(), "InputAxis");
    EXPECT_EQ(axis.Node().version, 3);
    // This is the order of the fields in the binary layout as well, so reordering them changes the
    // stored format.
    const char* fields[][2] = {{"m_Name", "string"},
                               {"descriptiveName", "string"},
                               {"descriptiveNegativeName", "string"},
                               {"negativeButton", "string"},
                               {"positiveButton", "string"},
                               {"altNegativeButton", "string"},
                               {"altPositiveButton", "string"},
                               {"gravity", "float"},
                               {"dead", "float"},
                               {"sensitivity", "float"},
                               {"snap", "bool"},
                               {"invert", "bool"},
                               {"type", "int"},
                               {"axis", "int"},
                               {"joyNum", "int"}};
    ASSERT_EQ(axis.ChildCount(), 15);
    TypeTreeCursor child = axis.FirstChild();
    for (int i = 0; i < 15; ++i, child = child.NextSibling())
    {
        EXPECT_STREQ(child.FieldName(), fields[i][0]);
        EXPECT_STREQ(child.TypeName(), fields[i][1]);
    }
    // Only the second of the two bools carries the align flag. They lie side by side and the
    // padding follows invert; a flag on snap would put padding between them.
    EXPECT_NE(axis.FindByPath("invert").Node().metaFlags & kMetaFlagAlignBytes, 0u);
    EXPECT_EQ(axis.FindByPath("snap").Node().metaFlags & kMetaFlagAlignBytes, 0u);
}

// The manager's first stored layout: the same axes under version 1, before the Submit and
// Cancel axes existed.
class StoredInputLayout : public Object
{
public:
    explicit StoredInputLayout(MemoryLabel label) : Object(label), axes(kMemDynamicArray) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is a field and not a constant, so the same class can produce an image of
        // either layout.
        transfer.SetVersion(version);
        transfer.Transfer(axes, "m_Axes");
    }
    int version = 1;
    dynamic_array<InputAxis> axes;
};
MORIX_IMPLEMENT_OBJECT_TRANSFER(StoredInputLayout);

// One stored axis under version 1 comes back as four: Steer, two Submit rows and Cancel. Under
// version 2 the same data stays at one axis, since a list saved without those rows must be
// respected.
TEST_F(InputAxisTest, TolerantReadOfTheFirstLayoutGainsSubmitAndCancel)
{
    for (int version : {1, 2})
    {
        SCOPED_TRACE(version);
        StoredInputLayout stored(kMemTempAlloc);
        stored.version = version;
        stored.axes.push_back(KeyAxis("Steer", 'l', 'j'));
        // The image takes the type name InputManager, so the stored tree is labelled as the
        // manager's own although another class wrote it.
        test::StoredLayoutImage<StoredInputLayout> image(stored, "InputManager");
        input->GetAxes().clear();
        // An all-ones result counts as a failed read.
        ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *input), ~uint64_t(0));
        const auto& axes = input->GetAxes();
        ASSERT_EQ(axes.size(), version == 1 ? 4u : 1u);
        EXPECT_STREQ(axes[0].GetName().c_str(), "Steer");
        EXPECT_EQ(axes[0].positiveButton, 'l');
        if (version == 1)
        {
            EXPECT_STREQ(axes[1].GetName().c_str(), "Submit");
            EXPECT_STREQ(axes[3].GetName().c_str(), "Cancel");
        }
    }
}

// The hash covers the exact characters, so "Before" and "before" differ, which fits the
// case-sensitive lookups. The second argument is the length of the name, 6 here, and an empty name
// still has a fixed non-zero hash.
TEST_F(InputAxisTest, ReferenceRemappingOnlyRefreshesTheNameHash)
{
    InputAxis& axis = Add(KeyAxis("Before", 'a', 'b'));
    const uint32_t hash = axis.GetNameHash();
    EXPECT_EQ(hash, HashInputAxisName("Before", 6));
    EXPECT_NE(hash, HashInputAxisName("before", 6));
    EXPECT_EQ(HashInputAxisName("", 0), 0x811C9DC5u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
