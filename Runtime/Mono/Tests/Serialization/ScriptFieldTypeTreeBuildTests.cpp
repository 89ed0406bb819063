// The type-tree build of script fields: the nodes of each field kind as the stored layout
// gives them, offsets from the fields' real addresses, and trees that walk the bytes the
// binary write makes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"
#include "Tools/AssetFileWriter/TypeTreeByteWalker.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::NodeRow;
using test::ScriptInstance;
using Rows = std::vector<NodeRow>;

// Checks the type trees that BuildScriptTree makes for managed test scripts against expected rows,
// type names, versions, offsets and the bytes of a binary write. Each test makes a ScriptInstance,
// builds a tree from it and its class, and then flattens nodes into rows, looks nodes up by dotted
// path, or lets a byte walker step through the written data. The two parameterised fixtures hold a
// scripting manager of their own, since they derive from TestWithParam and not from this class. A
// build can write into the instance it is given, so the order of writing and building matters
// where both are done.
class ScriptFieldTypeTreeBuild : public testing::Test
{
protected:
    // googletest makes a new fixture object for each test, so the manager exists before the body
    // runs and outlives the script instances and trees, which are locals of the body.
    test::ScopedScriptingManager m_Manager;
};

// The rows of one field of the script's tree (the field and everything below it).
Rows FieldRows(const TypeTree& tree, const char* field)
{
    Rows rows;
    const TypeTreeCursor node = tree.Root().FindByPath(field);
    EXPECT_TRUE(node.IsValid()) << field;
    // The check above does not end the test, so an unknown path must not reach Flatten. The caller
    // gets empty rows and its own comparison fails as well. Depth starts at 1 wherever the field
    // lies: "buffers.chars" is reported at 1 although it sits one level below "buffers".
    if (node.IsValid())
        test::Flatten(node, 1, rows);
    return rows;
}

// The tree lives only for this call, so just rows leave it. A test that needs cursors has to keep
// a tree of its own, as the tests below do.
Rows ScriptRows(const ScriptInstance& script, const char* field)
{
    TypeTree tree;
    test::BuildScriptTree(tree, script.Get(), script.Class());
    return FieldRows(tree, field);
}

// Taking the log is expected to empty it too: NoCallbacksAndDefaultInstances calls this once to
// drop earlier entries and again to see what the build added.
std::string CallbackLog() { return test::CallSerializedForString("CallbackLog", "Take"); }

TEST_F(ScriptFieldTypeTreeBuild, BooleanThenIntegerUnderTheRoot)
{
    ScriptInstance script("FlagThenNumber");
    TypeTree tree;
    test::BuildScriptTree(tree, script.Get(), script.Class());
    Rows rows;
    test::Flatten(tree.Root(), 0, rows);
    // The root's size of 5 is 1 + 4. The padding between the boolean and the integer is not
    // counted in it; it shows only as 0x4000 on the flag and 0x8000 on the root above it.
    EXPECT_EQ(rows, (Rows{{0, "Base", "MonoBehaviour", 5, 0x8000}, {1, "flag", "UInt8", 1, 0x4100}, {1, "number", "int", 4, 0}}));
}

struct KindCase
{
    // A path from the root, with dots between the levels, as FindByPath takes it.
    const char* field;
    // Parents come before their children. A row holds depth, field name, type name, byte size and
    // meta flags; a size of -1 marks a node whose length varies because an array lies at or below
    // it.
    Rows rows;
};

class ScriptFieldKindNodes : public testing::TestWithParam<KindCase>
{
protected:
    test::ScopedScriptingManager m_Manager;
};

// Each field kind's nodes: type names, sizes and meta flags (inherited from the parent,
// alignment 0x4000 and 0x8000 as the layout pads).
TEST_P(ScriptFieldKindNodes, MatchTheLayout)
{
    // Fill is not called, so the rows describe the declared fields. An array has one "data" node
    // for its element type, whatever number of elements it holds.
    ScriptInstance script("AllKinds");
    EXPECT_EQ(ScriptRows(script, GetParam().field), GetParam().rows);
}

// Fixed sizes are sums over the children: bounds is 12 + 12, an element of references 4 + 8. One
// array below is enough for -1, so an element of inners is -1 because of its label. The 1 and 2
// byte values carry 0x4000, those of 4 and 8 bytes do not. A node above an aligned one gets
// 0x8000, and both can meet: bools has 0xC100, which is 0x4000 + 0x8000 + 0x100. Type names alone
// do not identify a form: color and color32 are both ColorRGBA, and property is a "string" that
// holds one int.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ScriptFieldKindNodes,
    testing::Values(
        KindCase{"int64Value", {{1, "int64Value", "SInt64", 8, 0}}},
        KindCase{"uint16Value", {{1, "uint16Value", "UInt16", 2, 0x4000}}},
        KindCase{"charValue", {{1, "charValue", "UInt16", 2, 0x2004000}}},
        KindCase{"sbyteValue", {{1, "sbyteValue", "SInt8", 1, 0x4000}}},
        KindCase{"doubleValue", {{1, "doubleValue", "double", 8, 0}}},
        KindCase{"text",
                 {{1, "text", "string", -1, 0x8000}, {2, "Array", "Array", -1, 0x4001}, {3, "size", "int", 4, 0x1}, {3, "data", "char", 1, 0x1}}},
        KindCase{"vector2Int", {{1, "vector2Int", "int2_storage", 8, 0x200000}, {2, "x", "int", 4, 0x200000}, {2, "y", "int", 4, 0x200000}}},
        KindCase{"rect",
                 {{1, "rect", "Rectf", 16, 0},
                  {2, "x", "float", 4, 0},
                  {2, "y", "float", 4, 0},
                  {2, "width", "float", 4, 0},
                  {2, "height", "float", 4, 0}}},
        KindCase{"bounds",
                 {{1, "bounds", "AABB", 24, 0},
                  {2, "m_Center", "Vector3f", 12, 0x200000},
                  {3, "x", "float", 4, 0x200000},
                  {3, "y", "float", 4, 0x200000},
                  {3, "z", "float", 4, 0x200000},
                  {2, "m_Extent", "Vector3f", 12, 0x200000},
                  {3, "x", "float", 4, 0x200000},
                  {3, "y", "float", 4, 0x200000},
                  {3, "z", "float", 4, 0x200000}}},
        KindCase{"color",
                 {{1, "color", "ColorRGBA", 16, 0x200000},
                  {2, "r", "float", 4, 0x200001},
                  {2, "g", "float", 4, 0x200001},
                  {2, "b", "float", 4, 0x200001},
                  {2, "a", "float", 4, 0x200001}}},
        KindCase{"color32", {{1, "color32", "ColorRGBA", 4, 0}, {2, "rgba", "unsigned int", 4, 0x1}}},
        KindCase{"layers", {{1, "layers", "BitField", 4, 0}, {2, "m_Bits", "unsigned int", 4, 0x400001}}},
        KindCase{"property", {{1, "property", "string", 4, 0x8000}, {2, "id", "int", 4, 0x4000}}},
        KindCase{"bools",
                 {{1, "bools", "vector", -1, 0xC100}, {2, "Array", "Array", -1, 0x4100}, {3, "size", "int", 4, 0x100}, {3, "data", "UInt8", 1, 0x100}}},
        KindCase{"texts",
                 {{1, "texts", "vector", -1, 0x8000},
                  {2, "Array", "Array", -1, 0xC001},
                  {3, "size", "int", 4, 0x1},
                  {3, "data", "string", -1, 0x8001},
                  {4, "Array", "Array", -1, 0x4001},
                  {5, "size", "int", 4, 0x1},
                  {5, "data", "char", 1, 0x1}}},
        KindCase{"colors",
                 {{1, "colors", "vector", -1, 0x8000},
                  {2, "Array", "Array", -1, 0x4000},
                  {3, "size", "int", 4, 0},
                  {3, "data", "ColorRGBA", 4, 0},
                  {4, "rgba", "unsigned int", 4, 0x1}}},
        KindCase{"references",
                 {{1, "references", "vector", -1, 0},
                  {2, "Array", "Array", -1, 0},
                  {3, "size", "int", 4, 0},
                  {3, "data", "PPtr<$GameObject>", 12, 0},
                  {4, "m_FileID", "int", 4, 0x800001},
                  {4, "m_PathID", "SInt64", 8, 0x800001}}},
        KindCase{"inners",
                 {{1, "inners", "Inner", -1, 0x8000},
                  {2, "Array", "Array", -1, 0x8000},
                  {3, "size", "int", 4, 0},
                  {3, "data", "Inner", -1, 0x8000},
                  {4, "a", "int", 4, 0},
                  {4, "label", "string", -1, 0x8000},
                  {5, "Array", "Array", -1, 0x4001},
                  {6, "size", "int", 4, 0x1},
                  {6, "data", "char", 1, 0x1},
                  {4, "position", "Vector3f", 12, 0x200000},
                  {5, "x", "float", 4, 0x200000},
                  {5, "y", "float", 4, 0x200000},
                  {5, "z", "float", 4, 0x200000}}},
        KindCase{"buffers.chars",
                 {{1, "chars", "vector", -1, 0xA00C000},
                  {2, "Array", "Array", -1, 0xA004000},
                  {3, "size", "int", 4, 0xA000000},
                  {3, "data", "UInt16", 2, 0xA000000}}}));

// A reference's type name carries the managed class name whole, without namespace; a list of
// references is described as an array of them.
TEST_F(ScriptFieldTypeTreeBuild, ReferenceTypeNamesCarryTheManagedClassName)
{
    ScriptInstance references("ReferenceFields");
    TypeTree tree;
    test::BuildScriptTree(tree, references.Get(), references.Class());
    EXPECT_STREQ(tree.Root().FindByPath("gameObject").TypeName(), "PPtr<$GameObject>");
    EXPECT_STREQ(tree.Root().FindByPath("script").TypeName(), "PPtr<$ReferenceFields>");
    // The list's own node says only "vector"; the class name sits on the element node, which
    // ArrayData reaches.
    EXPECT_STREQ(tree.Root().FindByPath("transforms").TypeName(), "vector");
    EXPECT_STREQ(tree.Root().FindByPath("transforms").ArrayData().TypeName(), "PPtr<$Transform>");
    // 4 bytes of m_FileID and 8 of m_PathID follow each other without padding, although the second
    // is an 8 byte value.
    EXPECT_EQ(tree.Root().FindByPath("gameObject").Node().byteSize, 12);

    ScriptInstance longName("LongReference");
    TypeTree longTree;
    test::BuildScriptTree(longTree, longName.Get(), longName.Class());
    const std::string typeName = longTree.Root().FindByPath("target").TypeName();
    // 6 characters of "PPtr<$", a class name of 200 and the closing bracket: 207. A name cut to a
    // fixed length would fail here.
    EXPECT_EQ(typeName.size(), 207u);
    EXPECT_EQ(typeName.substr(0, 6), "PPtr<$");
    EXPECT_EQ(typeName.back(), '>');
}

// Versions: a float colour 1, Color32 2; a rect, a curve and its keys, a gradient 2.
TEST_F(ScriptFieldTypeTreeBuild, VersionsOfTheValueTypes)
{
    ScriptInstance all("AllKinds");
    TypeTree tree;
    test::BuildScriptTree(tree, all.Get(), all.Class());
    // Both colour nodes have the type name ColorRGBA, so a reader needs the version to tell four
    // floats from one packed integer.
    EXPECT_EQ(tree.Root().FindByPath("color").Node().version, 1);
    EXPECT_EQ(tree.Root().FindByPath("color32").Node().version, 2);
    EXPECT_EQ(tree.Root().FindByPath("rect").Node().version, 2);
    // The version decides how stored masks are read. The read tests store 0x21 under version 1 and
    // get 0xFFFF0021, but under version 2 they get 0x21 unchanged, so a wrong number here would
    // alter masks when they are loaded.
    EXPECT_EQ(tree.Root().FindByPath("layers").Node().version, 2);

    ScriptInstance backed("EngineBacked");
    TypeTree backedTree;
    test::BuildScriptTree(backedTree, backed.Get(), backed.Class());
    const TypeTreeCursor curve = backedTree.Root().FindByPath("curve");
    EXPECT_EQ(curve.Node().version, 2);
    // The keys' version is kept on the array's element node, not on m_Curve.
    EXPECT_EQ(curve.FindByPath("m_Curve").ArrayData().Node().version, 2);
    EXPECT_EQ(curve.FindByPath("m_PreInfinity").Node().metaFlags, 0x1u);
    const TypeTreeCursor gradient = backedTree.Root().FindByPath("gradient");
    EXPECT_EQ(gradient.Node().version, 2);
    // Eight float colours of 16 bytes make 128, sixteen times of 2 bytes 32, the mode 4 and the
    // two key counts 1 each: 166. The padding that follows is left out of the size and appears as
    // 0x4000 on the last count, checked below.
    EXPECT_EQ(gradient.Node().byteSize, 166);
    EXPECT_EQ(gradient.FindByPath("key3").Node().metaFlags, 0x200001u);
    EXPECT_EQ(gradient.FindByPath("m_NumAlphaKeys").Node().metaFlags, 0x4001u);
}

// Offsets come from the fields' addresses in the instance; matrix element R,C lies at float
// R + 4 x C of the managed matrix.
TEST_F(ScriptFieldTypeTreeBuild, OffsetsFromTheFieldsAddresses)
{
    ScriptInstance script("AllKinds");
    TypeTree tree;
    test::BuildScriptTree(tree, script.Get(), script.Class());
    // Measured from the start of the managed object, so the object header is part of each offset.
    const auto offsetOf = [&script](const char* field) { return static_cast<int32_t>(script.FieldAddress(field) - reinterpret_cast<uint8_t*>(script.Get())); };
    EXPECT_EQ(tree.Root().FindByPath("int32Value").ByteOffset(), offsetOf("int32Value"));
    // e01 is row 0, column 1: float 0 + 4 x 1 = 4, hence byte 16. e10 is float 1, hence byte 4.
    // Mixing up rows and columns would swap the two.
    EXPECT_EQ(tree.Root().FindByPath("matrix.e01").ByteOffset(), offsetOf("matrix") + 16);
    EXPECT_EQ(tree.Root().FindByPath("matrix.e10").ByteOffset(), offsetOf("matrix") + 4);
    MonoClass* innerClass = test::SerializedClass("Inner");
    // The offset of a struct's field counts the 16 byte header that a boxed object has. A struct
    // held inside another object has no header of its own, so those 16 bytes come off again.
    EXPECT_EQ(tree.Root().FindByPath("inner.a").ByteOffset(),
              offsetOf("inner") + static_cast<int32_t>(GetManagedFieldOffset(test::SerializedField(innerClass, "a"))) - 16);
}

// The build fills null nested class fields with default instances and runs no callback.
TEST_F(ScriptFieldTypeTreeBuild, NoCallbacksAndDefaultInstances)
{
    ScriptInstance script("CallbackScript");
    // Empties the log, so that entries from making the script or from earlier tests are not blamed
    // on the build.
    CallbackLog();
    TypeTree tree;
    test::BuildScriptTree(tree, script.Get(), script.Class());
    EXPECT_EQ(CallbackLog(), "");
    // The build changes the instance it describes: the default object is stored in the script's
    // own field, not in a temporary copy.
    EXPECT_NE(script.Object("nested"), nullptr);
    EXPECT_TRUE(tree.Root().FindByPath("nested.inner").IsValid());

    // Without an instance the class is described all the same.
    TypeTree withoutInstance;
    test::BuildScriptTree(withoutInstance, nullptr, script.Class());
    // The instance has been filled by now, yet both trees agree, so the nodes follow from the
    // class and not from the values held.
    EXPECT_TRUE(TypeTreeEqual(tree.Root(), withoutInstance.Root()));
}

struct WalkCase
{
    const char* className;
    // Calls the class's one-argument Fill before writing. Of the cases below only AllKinds sets
    // it; a class without such a method must leave it false.
    bool fill;
};

class ScriptFieldTreeOverBytes : public testing::TestWithParam<WalkCase>
{
protected:
    test::ScopedScriptingManager m_Manager;
};

// The tree of the type-tree build walks exactly the bytes the binary write makes.
TEST_P(ScriptFieldTreeOverBytes, TreeWalksTheWrittenBytes)
{
    ScriptInstance script(GetParam().className);
    if (GetParam().fill)
    {
        int32_t seed = 3;
        // Mono takes value type arguments by address, so the array holds a pointer to the seed and
        // not the seed itself.
        void* arguments[] = {&seed};
        MonoObject* exception = nullptr;
        g_ScriptingRuntime.mono_runtime_invoke(SearchManagedMethod(script.Class(), "Fill", 1), script.Get(), arguments, &exception);
        // A managed exception comes back through the last argument and does not unwind into C++.
        // The test stops here, as a partly filled script would not be the case it means to cover.
        ASSERT_EQ(exception, nullptr);
    }
    // Written before the tree is built, because the build may put default objects into null
    // fields. The bytes thus come from the script as it was, and the tree must still fit them.
    dynamic_array<uint8_t> bytes = test::WriteScript(script.Get(), script.Class());
    TypeTree tree;
    test::BuildScriptTree(tree, script.Get(), script.Class());
    TypeTreeByteWalker walker(bytes.data(), bytes.size(), false, nullptr);
    EXPECT_TRUE(walker.Walk(tree)) << GetParam().className << " stopped at " << walker.GetPosition() << " of " << bytes.size();
}

// AllKinds runs twice since the tree stays the same while strings and arrays change the byte
// count: filled, the walker has to step over elements; unfilled, it meets the fields as the
// constructor left them.
INSTANTIATE_TEST_SUITE_P(Classes, ScriptFieldTreeOverBytes,
                         testing::Values(WalkCase{"AllKinds", true}, WalkCase{"AllKinds", false}, WalkCase{"EngineBacked", false},
                                         WalkCase{"NestedFields", false}, WalkCase{"EnumFields", false}, WalkCase{"ReferenceFields", false},
                                         WalkCase{"CallbackScript", false}, WalkCase{"Exposed", false}, WalkCase{"CycleHolder", false},
                                         WalkCase{"BufferHolder", false}, WalkCase{"TextFields", false}));

// With the GUI module's interface the tables take its style class as row 32: a style field
// is described and written in the style's form, and the tree walks the bytes.
TEST_F(ScriptFieldTypeTreeBuild, GuiStyleRowFollowsTheModule)
{
    ScriptInstance script("StyleHolder");
    {
        // The module is in place only inside this block, so the write and the build both have to
        // happen here to agree on the style's form.
        test::ScopedTestGUIModule gui;
        dynamic_array<uint8_t> bytes = test::WriteScript(script.Get(), script.Class());
        TypeTree tree;
        test::BuildScriptTree(tree, script.Get(), script.Class());
        const TypeTreeCursor style = tree.Root().FindByPath("style");
        EXPECT_STREQ(style.TypeName(), "GUIStyle");
        // The style's own references are named without the "$" that references declared in scripts
        // carry, as in "PPtr<$GameObject>".
        EXPECT_STREQ(style.FindByPath("m_Normal.m_Background").TypeName(), "PPtr<Texture2D>");
        EXPECT_STREQ(style.FindByPath("m_Font").TypeName(), "PPtr<Font>");
        // Only the alignment bit is compared, so other flags on the name do not matter.
        EXPECT_EQ(style.FindByPath("m_Name").Node().metaFlags & 0x4000u, 0x4000u);
        TypeTreeByteWalker walker(bytes.data(), bytes.size(), false, nullptr);
        EXPECT_TRUE(walker.Walk(tree)) << "stopped at " << walker.GetPosition() << " of " << bytes.size();
        // The default style: empty name, eight states of a null background and opaque black text,
        // four zero offsets, no font, then the settings.
        EXPECT_EQ(bytes.size(), 4u + 8u * 28u + 4u * 16u + 12u + 12u + 4u + 8u + 16u + 4u + 4u);
    }
    // The same instance is described again after the module is gone, and now has no style node at
    // all. A tree and bytes made on different sides of this change do not belong together.
    TypeTree withoutModule;
    test::BuildScriptTree(withoutModule, script.Get(), script.Class());
    EXPECT_FALSE(withoutModule.Root().FindByPath("style").IsValid()) << "without the module the style class is an ordinary class";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
