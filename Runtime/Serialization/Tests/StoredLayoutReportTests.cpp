/*
 * Checks the comparison of a class's current type tree with a stored one, and the warning made
 * from its result. GapsAfter builds the same probe tree twice, lets a case damage the second and
 * returns the lines FindStoredLayoutGaps adds for it; a line stands for a field that objects can't
 * take from the stored data. ReportStoredLayoutGaps is tested apart from that, with made-up lines.
 * The table needs the type conversions and the field rename registered before its first case runs.
 */
#include "Runtime/Serialization/AssetFile/StoredLayoutReport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Three floats and nothing else, so its node is 12 bytes, the size the cases compare 16 with.
struct LayoutOffset
{
    float x = 0;
    float y = 0;
    float z = 0;

    static const char* GetTypeString() { return "LayoutOffset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

// A class layout of each kind of field: plain values, a struct, a container and a string.
struct LayoutProbe
{
    int32_t m_Count = 0;
    float m_Scale = 0;
    LayoutOffset m_Offset;
    dynamic_array<float> m_Weights;
    String m_Label;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version cases are set around this 2: a stored 3 is reported as newer, while a stored
        // 1 gives no line even with m_Count renamed.
        transfer.SetVersion(2);
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_Label, "m_Label");
        // Sets the align flag on the field just transferred, m_Label, which one case clears again.
        transfer.Align();
    }
};

void BuildProbeTree(TypeTree& tree)
{
    LayoutProbe probe;
    TypeTreeBuildTransfer build(tree);
    // The type name here is the one field renames are looked up under, so it has to match the name
    // given to RegisterFieldRename.
    build.TransferWithTypeString(probe, "Base", "StoredLayoutProbe");
}

// The damage is done to the stored tree only. The lines are copied to std::string so that a case
// can compare them with plain literals.
std::vector<std::string> GapsAfter(const std::function<void(TypeTree&)>& damage)
{
    TypeTree current;
    TypeTree stored;
    BuildProbeTree(current);
    BuildProbeTree(stored);
    damage(stored);
    dynamic_array<String> gaps(kMemTempAlloc);
    FindStoredLayoutGaps(current.Root(), stored.Root(), gaps);
    std::vector<std::string> lines;
    for (const String& gap : gaps)
        lines.emplace_back(gap.c_str());
    return lines;
}

// The path has to name a node of the tree as it is at that moment: once a case has renamed
// m_Count, only the new name finds it.
TypeTreeCursor At(TypeTree& tree, const char* path) { return tree.Root().FindByPath(path); }

TEST(StoredLayoutReport, NamesEachFieldTheStoredLayoutCannotGive)
{
    // Both the case that converts int to float and the one under the old name count on these;
    // without them each would report a line.
    RegisterTypeConversions();
    RegisterFieldRename("StoredLayoutProbe", "m_OldScale", "m_Scale");
    struct Case
    {
        const char* description;
        std::function<void(TypeTree&)> damage;
        std::vector<std::string> gaps;
    };
    // Conversion goes one way here: a float field accepts a stored int, an int field doesn't
    // accept a stored float. Raising a node's level by one makes it a child of the sibling before
    // it, so m_Scale leaves the root's children and counts as not stored. Missing fields are
    // listed in the order of the current layout, with nested ones under their dotted path.
    const Case cases[] = {
        {"the same layout", [](TypeTree&) {}, {}},
        {"a field renamed", [](TypeTree& t) { t.SetFieldName(At(t, "m_Scale"), "m_Scal"); }, {"'m_Scale' (float) is not stored"}},
        {"a field under its old name", [](TypeTree& t) { t.SetFieldName(At(t, "m_Scale"), "m_OldScale"); }, {}},
        {"a value of a type that does not convert",
         [](TypeTree& t) { t.SetTypeName(At(t, "m_Count"), "float"); },
         {"'m_Count' (int) is stored as 'float', which does not convert to it"}},
        {"a value of a type that converts", [](TypeTree& t) { t.SetTypeName(At(t, "m_Scale"), "int"); }, {}},
        {"a struct's value of another size",
         [](TypeTree& t) { t.MutableNode(At(t, "m_Offset.y")).byteSize = 8; },
         {"'m_Offset.y' (float) is stored in 8 bytes, not 4"}},
        {"a struct of another size than its fields",
         [](TypeTree& t) { t.MutableNode(At(t, "m_Offset")).byteSize = 16; },
         {"'m_Offset' (LayoutOffset) is stored as 16 bytes, not 12 bytes"}},
        {"a container's array of fixed size",
         [](TypeTree& t) { t.MutableNode(At(t, "m_Weights.Array")).byteSize = 0; },
         {"'m_Weights' (Array) is stored as 0 bytes, not of variable size"}},
        {"a container's elements renamed",
         [](TypeTree& t) { t.SetFieldName(At(t, "m_Weights.Array.data"), "date"); },
         {"'m_Weights[]' (float) is not stored"}},
        {"a container's array that is not one",
         [](TypeTree& t) { t.MutableNode(At(t, "m_Weights.Array")).isArray = 0; },
         {"'m_Weights' (Array) is stored as no array"}},
        {"the alignment after a field dropped",
         [](TypeTree& t) { t.MutableNode(At(t, "m_Label")).metaFlags &= ~kMetaFlagAlignBytes; },
         {"'m_Label' (string) is stored without the alignment that follows it"}},
        {"a field moved below its sibling",
         [](TypeTree& t) { ++t.MutableNode(At(t, "m_Scale")).level; },
         {"'m_Scale' (float) is not stored"}},
        {"a struct of a newer version",
         [](TypeTree& t) { t.MutableNode(At(t, "m_Offset")).version = 2; },
         {"'m_Offset' (LayoutOffset) is stored at version 2, newer than the 1 this player reads"}},
        {"the type at a newer version",
         [](TypeTree& t) { t.MutableNode(t.Root()).version = 3; },
         {"the type is stored at version 3, newer than the 2 this player reads"}},
        // An older version is the class's to read, in its own older layout.
        {"the type at an older version, its fields renamed",
         [](TypeTree& t) {
             t.MutableNode(t.Root()).version = 1;
             t.SetFieldName(At(t, "m_Count"), "count");
         },
         {}},
        {"two fields missing",
         [](TypeTree& t) {
             t.SetFieldName(At(t, "m_Count"), "m_C");
             t.SetFieldName(At(t, "m_Offset.z"), "w");
         },
         {"'m_Count' (int) is not stored", "'m_Offset.z' (float) is not stored"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GapsAfter(c.damage), c.gaps) << c.description;
}

TEST(StoredLayoutReport, WarnsOnceWithTheClassTheFileAndTheFirstGaps)
{
    test::ExpectedLogRecords expected(
        {"The stored layout of Transform in \"level1\" differs from the one this player reads, and its objects keep their defaults where "
         "it does: gap 0; gap 1; gap 2; gap 3; gap 4; gap 5; gap 6; gap 7; and 2 more."});
    test::LogCapture log;
    dynamic_array<String> gaps(kMemTempAlloc);
    ReportStoredLayoutGaps("Transform", String("level1"), gaps);
    EXPECT_TRUE(log.Records().empty()) << "no gaps, no warning";
    // Ten lines against the eight the message quotes, so the rest becomes "and 2 more".
    for (int i = 0; i < 10; ++i)
        gaps.push_back(String(("gap " + std::to_string(i)).c_str()));
    ReportStoredLayoutGaps("Transform", String("level1"), gaps);
    const std::vector<test::CapturedRecord> records = log.Records();
    // An assertion that stops the test, since records[0] is read next.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, kLogTypeWarning);
    EXPECT_EQ(records[0].message,
              "The stored layout of Transform in \"level1\" differs from the one this player reads, and its objects keep "
              "their defaults where it does: gap 0; gap 1; gap 2; gap 3; gap 4; gap 5; gap 6; gap 7; and 2 more.");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
