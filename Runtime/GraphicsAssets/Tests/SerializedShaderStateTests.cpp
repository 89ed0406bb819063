/*
 * Checks the stored form of shader states and shader properties, both byte by byte and as round
 * trips. Expected bytes are built by hand and compared with what WriteRecord gives, then read into
 * objects that partly hold other values, so that a field the read leaves out shows up. Reading is
 * covered in two ways: straight through the bytes, and guided by a type tree, which also lets an
 * older layout fill the current state. StateVersion1 plays the part of that layout.
 */
#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedProperty.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRecordBytes.h"
#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HandWrittenBytes;

// Gives the id by which the tests compare bound names, since a value keeps its name as a
// FastPropertyName. An unbound value has id -1.
int32_t IdOf(const char* name)
{
    FastPropertyName property;
    property.SetName(name);
    return property.GetId();
}

void ExpectDefaultBlend(const SerializedShaderRTBlendState& blend, int target)
{
    // Same order as the pointer list below: source 1 and destination 0 for colour and alpha, both
    // operations 0, and a colour mask of 15. The two arrays must be kept in step.
    const float expected[] = {1, 0, 1, 0, 0, 0, 15};
    const SerializedShaderFloatValue* values[] = {&blend.srcBlend, &blend.destBlend,    &blend.srcBlendAlpha, &blend.destBlendAlpha,
                                                  &blend.blendOp,  &blend.blendOpAlpha, &blend.colMask};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(values[i]->val, expected[i]) << "rtBlend" << target << " value " << i;
        EXPECT_FALSE(values[i]->IsBound()) << "rtBlend" << target << " value " << i;
    }
}

TEST(SerializedShaderState, ADefaultStateIsItsHandWritten1744Bytes)
{
    SerializedShaderState state;
    const std::vector<uint8_t> written = test::WriteRecord(state);
    const HandWrittenBytes expected = test::DefaultStateBytes();
    // Eight blend targets with seven values of 20 bytes each take up 1120 of these bytes.
    ASSERT_EQ(expected.Size(), 1744u);
    EXPECT_EQ(written, expected.Get());

    SerializedShaderState read;
    // Both fields are moved off their defaults, so the read itself has to bring back -1 and 15.
    read.fogMode = 3;
    read.rtBlend[5].colMask.val = 2;
    EXPECT_EQ(test::ReadRecord(expected.Get(), read), 1744u);
    EXPECT_EQ(read.fogMode, -1);
    EXPECT_EQ(read.gpuProgramID, -1);
    for (int target = 0; target < 8; ++target)
        ExpectDefaultBlend(read.rtBlend[target], target);
    EXPECT_FALSE(read.fogColor.name.IsValid());
    EXPECT_TRUE(read.m_Tags.tags.empty());
    EXPECT_EQ(test::WriteRecord(read), expected.Get());
}

TEST(SerializedShaderState, ValuesTravelAsTwentyByteRecordsAndBoundNamesAsText)
{
    SerializedShaderFloatValue unbound(0.5f);
    HandWrittenBytes expected;
    test::StateValue(expected, 0.5f);
    // Four bytes for the number, four for the length of the name, nine for the unbound marker and
    // three of padding. _SrcBlend below also has nine characters; a longer name can make the
    // record longer.
    ASSERT_EQ(expected.Size(), 20u);
    EXPECT_EQ(test::WriteRecord(unbound), expected.Get());

    // "<noninit>" reads as unbound, any other name binds the value.
    SerializedShaderFloatValue read;
    // The unbound record must clear a name that is already there.
    read.name.SetName("_Previous");
    test::ReadRecord(expected.Get(), read);
    EXPECT_EQ(read.name.GetId(), -1);
    EXPECT_EQ(read.val, 0.5f);

    HandWrittenBytes bound;
    test::StateValue(bound, 7.0f, "_SrcBlend");
    SerializedShaderFloatValue value;
    test::ReadRecord(bound.Get(), value);
    EXPECT_TRUE(value.IsBound());
    EXPECT_EQ(value.name.GetId(), IdOf("_SrcBlend"));
    EXPECT_EQ(value.val, 7.0f);
    EXPECT_EQ(test::WriteRecord(value), bound.Get());
}

TEST(SerializedShaderState, AFilledStateReadsBackThroughEveryKind)
{
    SerializedShaderState state;
    state.m_Name = "FORWARD";
    state.rtBlend[0].srcBlend.name.SetName("_SrcBlend");
    state.rtBlend[3].colMask.val = 4;
    state.rtSeparateBlend = true;
    state.zTest.val = 4;
    state.culling.name.SetName("_Cull");
    state.stencilOpFront.comp.val = 8;
    state.stencilRef.val = 3;
    state.fogColor.w.val = 0.25f;
    state.fogColor.name.SetName("_FogColor");
    state.fogMode = 2;
    state.gpuProgramID = 17;
    // Tag ids ignore case: the value goes in as ForwardBase and is compared below with the id of
    // FORWARDBASE.
    state.m_Tags.tags[ShaderTagToID("LIGHTMODE")] = ShaderTagToID("ForwardBase");
    state.m_LOD = 200;
    state.lighting = true;
    const std::vector<uint8_t> written = test::WriteRecord(state);

    TypeTree tree(kMemTypeTree);
    test::BuildRecordTree(state, tree);
    EXPECT_EQ(tree.Root().Node().version, 2);

    for (int kind = 0; kind < 2; ++kind)
    {
        SerializedShaderState read;
        if (kind == 0)
            EXPECT_EQ(test::ReadRecord(written, read), written.size());
        else
            EXPECT_TRUE(test::ReadRecordWithTree(tree, written, read));
        // Writing the read state again also covers the stored fields that have no check of their
        // own below.
        EXPECT_EQ(test::WriteRecord(read), written) << (kind == 0 ? "binary" : "tolerant");
        EXPECT_EQ(std::string(read.m_Name.c_str()), "FORWARD");
        EXPECT_EQ(read.rtBlend[0].srcBlend.name.GetId(), IdOf("_SrcBlend"));
        EXPECT_EQ(read.rtBlend[3].colMask.val, 4.0f);
        EXPECT_TRUE(read.rtSeparateBlend);
        EXPECT_EQ(read.culling.name.GetId(), IdOf("_Cull"));
        EXPECT_EQ(read.stencilOpFront.comp.val, 8.0f);
        EXPECT_EQ(read.fogColor.name.GetId(), IdOf("_FogColor"));
        EXPECT_EQ(read.fogColor.w.val, 0.25f);
        EXPECT_EQ(read.gpuProgramID, 17);
        EXPECT_EQ(read.m_Tags.Find(kShaderTagLightMode), ShaderTagToID("FORWARDBASE"));
        EXPECT_EQ(read.m_LOD, 200);
        EXPECT_TRUE(read.lighting);
    }
}

// The version-1 layout kept its one set of blend fields beside the other values.
struct StateVersion1
{
    // Uses the type name of the current class, so the tree built from this struct passes for an
    // older SerializedShaderState.
    static const char* GetTypeString() { return "SerializedShaderState"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        // Called directly and not through transfer.Transfer, so the blend fields get no parent
        // node of their own and land beside zTest.
        blend.Transfer(transfer);
        transfer.Transfer(zTest, "zTest");
        transfer.Transfer(gpuProgramID, "gpuProgramID");
    }

    String m_Name{"PASS"};
    SerializedShaderRTBlendState blend;
    SerializedShaderFloatValue zTest{6.0f};
    int32_t gpuProgramID = 9;
};

TEST(SerializedShaderState, AVersionOneStateFillsTheFirstTargetAndTurnsSeparateBlendingOff)
{
    StateVersion1 legacy;
    legacy.blend.srcBlend.val = 5;
    legacy.blend.destBlend.val = 10;
    legacy.blend.blendOp.name.SetName("_BlendOp");
    legacy.blend.colMask.val = 7;
    TypeTree tree(kMemTypeTree);
    test::BuildRecordTree(legacy, tree);
    // StateVersion1 sets no version in its Transfer, and its tree is then numbered 1.
    ASSERT_EQ(tree.Root().Node().version, 1);
    const std::vector<uint8_t> bytes = test::WriteRecord(legacy);

    SerializedShaderState read;
    // Starts as true, so the false expected below has to come from reading the old layout, which
    // stores no such field.
    read.rtSeparateBlend = true;
    EXPECT_TRUE(test::ReadRecordWithTree(tree, bytes, read));
    EXPECT_EQ(std::string(read.m_Name.c_str()), "PASS");
    EXPECT_EQ(read.rtBlend[0].srcBlend.val, 5.0f);
    EXPECT_EQ(read.rtBlend[0].destBlend.val, 10.0f);
    EXPECT_EQ(read.rtBlend[0].blendOp.name.GetId(), IdOf("_BlendOp"));
    EXPECT_EQ(read.rtBlend[0].colMask.val, 7.0f);
    EXPECT_FALSE(read.rtSeparateBlend);
    for (int target = 1; target < 8; ++target)
        ExpectDefaultBlend(read.rtBlend[target], target);
    EXPECT_EQ(read.zTest.val, 6.0f);
    EXPECT_EQ(read.gpuProgramID, 9);
    // Fields the old layout lacks keep their defaults.
    EXPECT_EQ(read.fogMode, -1);
}

TEST(SerializedProperty, ADefaultPropertyIsItsHandWritten44Bytes)
{
    SerializedProperty property;
    HandWrittenBytes expected;
    // Three empty texts, the empty attribute list, the type, the flags, four default values and
    // the texture dimension take four bytes each: 11 times 4 is 44.
    expected.Text("").Text("").Word(0).Int32(0).UInt32(0).Float(0).Float(0).Float(0).Float(0).Text("").Int32(1);
    ASSERT_EQ(expected.Size(), 44u);
    EXPECT_EQ(test::WriteRecord(property), expected.Get());

    SerializedProperty read;
    read.m_DefTexture.m_TexDim = 4;
    EXPECT_EQ(test::ReadRecord(expected.Get(), read), 44u);
    EXPECT_EQ(read.m_DefTexture.m_TexDim, 1);
}

TEST(SerializedProperty, AFullPropertyAndAKindTheRuntimeSkipsTravelUnchanged)
{
    HandWrittenBytes stored;
    // A read takes attributes and flags as they are stored. NoScaleOffset stays in the attribute
    // list, where Init would have turned it into a flag, and 0x25 (32 + 4 + 1) arrives unchanged.
    stored.Text("_MainTex").Text("Base (RGB)").Texts({"NoScaleOffset", "Tooltip(main)"}).Int32(7).UInt32(0x25);
    stored.Float(0.5f).Float(1).Float(2).Float(-3).Text("white").Int32(2);
    SerializedProperties read;
    HandWrittenBytes list;
    list.Word(1).Append(stored);
    EXPECT_EQ(test::ReadRecord(list.Get(), read), list.Size());
    ASSERT_EQ(read.m_Props.size(), 1u);
    // The list is allocated for the stored count with no spare room.
    EXPECT_EQ(read.m_Props.capacity(), 1u);
    const SerializedProperty& property = read.m_Props[0];
    EXPECT_EQ(std::string(property.m_Name.c_str()), "_MainTex");
    ASSERT_EQ(property.m_Attributes.size(), 2u);
    EXPECT_EQ(std::string(property.m_Attributes[1].c_str()), "Tooltip(main)");
    EXPECT_EQ(property.m_Type, 7);
    EXPECT_EQ(property.m_Flags, 0x25u);
    EXPECT_EQ(property.m_DefValue[3], -3.0f);
    EXPECT_EQ(std::string(property.m_DefTexture.m_DefaultName.c_str()), "white");
    EXPECT_EQ(property.m_DefTexture.m_TexDim, 2);
    EXPECT_EQ(test::WriteRecord(read), list.Get());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
