/*
 * Checks how a pass swaps the names in its sub-programs for numbers in one shared table and gets
 * them back. BuildNameIndices fills m_NameIndices and gives parameters and keywords their index;
 * ResolveNameIndices goes the other way, from index to text. Writing a pass numbers it first and
 * reading one resolves it, so the round-trip test calls neither method itself. Both directions
 * skip a stage whose bit in m_ProgramMask is clear. The tests compare tables and keyword sets as
 * standard containers, which the small helpers produce.
 */
#include "Runtime/GraphicsAssets/Shaders/SerializedPass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRecordBytes.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string Text(const String& text) { return std::string(text.c_str(), text.length()); }

// Copies the table into a std::map, so a comparison depends on names and numbers and not on the
// order the pass keeps. If the pass held a name twice, the later entry would overwrite the earlier
// one here.
std::map<std::string, int32_t> NameTable(const SerializedPass& pass)
{
    std::map<std::string, int32_t> table;
    for (const SerializedPass::NameIndexMap::value_type& entry : pass.m_NameIndices)
        table[Text(entry.first)] = entry.second;
    return table;
}

// Sets m_Name and leaves the other fields at their defaults, so an index seen later in such a
// record comes from the numbering or from an explicit assignment.
template<class Record>
Record Named(const char* name)
{
    Record record;
    record.m_Name = name;
    return record;
}

std::vector<std::string> KeywordNames(const ShaderKeywordSet& set)
{
    dynamic_array<String> names;
    set.GetNames(names);
    std::vector<std::string> result;
    for (const String& name : names)
        result.push_back(Text(name));
    return result;
}

TEST(SerializedPass, NamesAreNumberedInRecordOrderThenKeywords)
{
    SerializedPass pass;
    pass.m_ProgramMask = 1u << kShaderStageVertex;
    SerializedSubProgram& subProgram = pass.m_Programs[kShaderStageVertex].m_SubPrograms.emplace_back();
    subProgram.m_VectorParams.push_back(Named<VectorParameter>("A"));
    subProgram.m_VectorParams.push_back(Named<VectorParameter>("B"));
    // A repeats the name of a vector parameter in another record kind. It takes over index 0 and
    // uses up no number, so the first keyword gets 2 and not 3.
    subProgram.m_TextureParams.push_back(Named<TextureParameter>("A"));
    // K2 is registered before K1 so that registration order and alphabetical order differ. The
    // names should stay unique to this test: if K1 were registered earlier elsewhere, the two
    // keywords would swap numbers.
    subProgram.m_KeywordSet.Enable(GetOrCreateShaderKeyword("NAMES_K2"));
    subProgram.m_KeywordSet.Enable(GetOrCreateShaderKeyword("NAMES_K1"));
    pass.BuildNameIndices();
    EXPECT_EQ(subProgram.m_VectorParams[0].m_NameIndex, 0);
    EXPECT_EQ(subProgram.m_VectorParams[1].m_NameIndex, 1);
    EXPECT_EQ(subProgram.m_TextureParams[0].m_NameIndex, 0);
    // Keywords in ascending global index: K2 was registered first.
    EXPECT_EQ(std::vector<uint16_t>(subProgram.m_KeywordIndices.begin(), subProgram.m_KeywordIndices.end()), (std::vector<uint16_t>{2, 3}));
    EXPECT_EQ(NameTable(pass), (std::map<std::string, int32_t>{{"A", 0}, {"B", 1}, {"NAMES_K2", 2}, {"NAMES_K1", 3}}));
}

// Numbering runs level by level: vectors, matrices, textures and UAVs, then the names of both
// constant buffers, then the contents of the filled one, and at the end the bindings and buffers.
// That is why cb2 gets 5 before cbVector gets 6, and struct2 gets 9 before struct.v gets 10.
// Within each level the vectors come before the matrices.
TEST(SerializedPass, EveryRecordKindIsNumberedInThePartsOrder)
{
    SerializedPass pass;
    pass.m_ProgramMask = 1u << kShaderStageFragment;
    SerializedSubProgram& subProgram = pass.m_Programs[kShaderStageFragment].m_SubPrograms.emplace_back();
    // The records go in in another order than they are numbered: this first one ends up with 13,
    // while the vector added near the end gets 0.
    subProgram.m_BufferParams.push_back(Named<BufferBinding>("buffer"));
    subProgram.m_ConstantBufferBindings.push_back(Named<BufferBinding>("binding"));
    ConstantBuffer buffer = Named<ConstantBuffer>("cb");
    buffer.m_MatrixParams.push_back(Named<MatrixParameter>("cbMatrix"));
    buffer.m_VectorParams.push_back(Named<VectorParameter>("cbVector"));
    StructParameter structure = Named<StructParameter>("struct");
    structure.m_MatrixMembers.push_back(Named<MatrixParameter>("struct.m"));
    structure.m_VectorMembers.push_back(Named<VectorParameter>("struct.v"));
    buffer.m_StructParams.push_back(structure);
    buffer.m_StructParams.push_back(Named<StructParameter>("struct2"));
    subProgram.m_ConstantBuffers.push_back(buffer);
    subProgram.m_ConstantBuffers.push_back(Named<ConstantBuffer>("cb2"));
    subProgram.m_UAVParams.push_back(Named<UAVParameter>("uav"));
    subProgram.m_TextureParams.push_back(Named<TextureParameter>("texture"));
    subProgram.m_MatrixParams.push_back(Named<MatrixParameter>("matrix"));
    subProgram.m_VectorParams.push_back(Named<VectorParameter>("vector"));
    subProgram.m_Samplers.push_back(SamplerParameter{5, 1});
    pass.BuildNameIndices();
    EXPECT_EQ(NameTable(pass), (std::map<std::string, int32_t>{{"vector", 0},
                                                               {"matrix", 1},
                                                               {"texture", 2},
                                                               {"uav", 3},
                                                               {"cb", 4},
                                                               {"cb2", 5},
                                                               {"cbVector", 6},
                                                               {"cbMatrix", 7},
                                                               {"struct", 8},
                                                               {"struct2", 9},
                                                               {"struct.v", 10},
                                                               {"struct.m", 11},
                                                               {"binding", 12},
                                                               {"buffer", 13}}));
    EXPECT_EQ(subProgram.m_ConstantBuffers[0].m_StructParams[0].m_MatrixMembers[0].m_NameIndex, 11);
    EXPECT_EQ(subProgram.m_Samplers[0].sampler, 5u);
}

TEST(SerializedPass, AWrittenPassReadsBackItsNamesAndKeywordsForTheMaskedStagesOnly)
{
    SerializedPass pass;
    pass.m_Name = "FORWARD";
    pass.m_ProgramMask = (1u << kShaderStageVertex) | (1u << kShaderStageFragment);
    SerializedSubProgram& vertex = pass.m_Programs[kShaderStageVertex].m_SubPrograms.emplace_back();
    vertex.m_VectorParams.push_back(Named<VectorParameter>("_Color"));
    vertex.m_KeywordSet.SetFromString("SPOT FOG_EXP");
    SerializedSubProgram& fragment = pass.m_Programs[kShaderStageFragment].m_SubPrograms.emplace_back();
    // A name used by both stages keeps one index.
    fragment.m_TextureParams.push_back(Named<TextureParameter>("_Color"));
    fragment.m_VectorParams.push_back(Named<VectorParameter>("_Tint"));
    fragment.m_KeywordSet.SetFromString("FOG_EXP ROUND_TRIP_KEYWORD");
    // The geometry stage's bit is clear: its sub-program is stored but neither numbered nor resolved.
    SerializedSubProgram& geometry = pass.m_Programs[kShaderStageGeometry].m_SubPrograms.emplace_back();
    geometry.m_VectorParams.push_back(Named<VectorParameter>("_Unlisted"));
    // Index 1 belongs to SPOT in the finished table. If the read resolved this stage, the name
    // would come back as SPOT; instead it has to stay empty while the stored 1 survives.
    geometry.m_VectorParams[0].m_NameIndex = 1;

    // Writing fills the name table of pass itself, so the table and the fragment's index can be
    // checked right after. The vertex stage is numbered completely, keywords included, before the
    // fragment stage: _Color 0, SPOT 1, FOG_EXP 2, then _Tint 3 and ROUND_TRIP_KEYWORD 4.
    const std::vector<uint8_t> written = test::WriteRecord(pass);
    EXPECT_EQ(NameTable(pass),
              (std::map<std::string, int32_t>{{"_Color", 0}, {"SPOT", 1}, {"FOG_EXP", 2}, {"_Tint", 3}, {"ROUND_TRIP_KEYWORD", 4}}));
    EXPECT_EQ(fragment.m_TextureParams[0].m_NameIndex, 0);

    TypeTree tree(kMemTypeTree);
    test::BuildRecordTree(pass, tree);
    // Kind 0 reads straight through the bytes and must consume all of them; kind 1 is guided by
    // the type tree. Both have to give the same result, each in a fresh pass.
    for (int kind = 0; kind < 2; ++kind)
    {
        SerializedPass read;
        if (kind == 0)
            EXPECT_EQ(test::ReadRecord(written, read), written.size());
        else
            EXPECT_TRUE(test::ReadRecordWithTree(tree, written, read));
        const SerializedSubProgram& readVertex = read.m_Programs[kShaderStageVertex].m_SubPrograms[0];
        const SerializedSubProgram& readFragment = read.m_Programs[kShaderStageFragment].m_SubPrograms[0];
        // The parameter records store the index without the text, so this name was looked up in
        // the table; index 0 gives _Color for both stages.
        EXPECT_EQ(Text(readVertex.m_VectorParams[0].m_Name), "_Color");
        EXPECT_EQ(Text(readFragment.m_TextureParams[0].m_Name), "_Color");
        EXPECT_EQ(Text(readFragment.m_VectorParams[0].m_Name), "_Tint");
        EXPECT_EQ(KeywordNames(readVertex.m_KeywordSet), (std::vector<std::string>{"FOG_EXP", "SPOT"}));
        EXPECT_EQ(KeywordNames(readFragment.m_KeywordSet), (std::vector<std::string>{"FOG_EXP", "ROUND_TRIP_KEYWORD"}));
        // The stored indices stay as they were read.
        EXPECT_EQ(readFragment.m_KeywordIndices.size(), 2u);
        const SerializedSubProgram& readGeometry = read.m_Programs[kShaderStageGeometry].m_SubPrograms[0];
        EXPECT_EQ(Text(readGeometry.m_VectorParams[0].m_Name), "");
        EXPECT_EQ(readGeometry.m_VectorParams[0].m_NameIndex, 1);
        EXPECT_EQ(Text(read.m_Name), "FORWARD");
    }
}

TEST(SerializedPass, ResolvingKeepsTheFirstNameOfAnIndexAndSkipsUnknownIndices)
{
    SerializedPass pass;
    pass.m_ProgramMask = 1u << kShaderStageVertex;
    // Two names share index 0. B_SHARED goes in first, yet A_SHARED is the one found, so the order
    // of the map's entries decides and not the order of insertion.
    pass.m_NameIndices.emplace(String("B_SHARED"), 0);
    pass.m_NameIndices.emplace(String("A_SHARED"), 0);
    pass.m_NameIndices.emplace(String("RESOLVE_KEYWORD"), 1);
    SerializedSubProgram& subProgram = pass.m_Programs[kShaderStageVertex].m_SubPrograms.emplace_back();
    subProgram.m_VectorParams.push_back(Named<VectorParameter>("kept"));
    subProgram.m_VectorParams.push_back(Named<VectorParameter>("missing"));
    subProgram.m_VectorParams.push_back(Named<VectorParameter>("none"));
    subProgram.m_VectorParams[0].m_NameIndex = 0;
    // The table has no entry for 9, and -1 is the default of an unnumbered parameter. In both
    // cases resolving leaves the existing name alone and doesn't clear it.
    subProgram.m_VectorParams[1].m_NameIndex = 9;
    subProgram.m_VectorParams[2].m_NameIndex = -1;
    subProgram.m_KeywordIndices.push_back(1);
    subProgram.m_KeywordIndices.push_back(9);
    // Enabled beforehand to show that resolving replaces the keyword set: SPOT must be gone
    // afterwards, and the unknown index 9 adds nothing.
    subProgram.m_KeywordSet.Enable(kShaderKeywordSpot);
    pass.ResolveNameIndices();
    EXPECT_EQ(Text(subProgram.m_VectorParams[0].m_Name), "A_SHARED");
    EXPECT_EQ(Text(subProgram.m_VectorParams[1].m_Name), "missing");
    EXPECT_EQ(Text(subProgram.m_VectorParams[2].m_Name), "none");
    EXPECT_EQ(KeywordNames(subProgram.m_KeywordSet), (std::vector<std::string>{"RESOLVE_KEYWORD"}));

    // An empty table leaves every keyword set empty.
    pass.m_NameIndices.clear();
    pass.ResolveNameIndices();
    EXPECT_TRUE(subProgram.m_KeywordSet.IsEmpty());
}

TEST(SerializedPass, AStoredNameTableKeepsTheFirstOfARepeatedNameAndHasNoAlignOfItsOwn)
{
    SerializedPass pass;
    std::vector<uint8_t> bytes = test::WriteRecord(pass);
    // The table is the pass's first field: replace its empty count by a repeated name.
    test::HandWrittenBytes table;
    // X is stored twice, as 4 and then as 5. The first one is kept, so three stored entries give a
    // table of two.
    table.Word(3).Text("X").Int32(4).Text("X").Int32(5).Text("Y").Int32(6);
    // An empty table is just its four-byte count. Removing more than that would cut into m_Type,
    // the field that follows.
    bytes.erase(bytes.begin(), bytes.begin() + 4);
    bytes.insert(bytes.begin(), table.Get().begin(), table.Get().end());
    SerializedPass read;
    EXPECT_EQ(test::ReadRecord(bytes, read), bytes.size());
    EXPECT_EQ(NameTable(read), (std::map<std::string, int32_t>{{"X", 4}, {"Y", 6}}));

    TypeTree tree(kMemTypeTree);
    test::BuildRecordTree(pass, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    ASSERT_GT(rows.size(), 9u);
    // The map and its array carry no align of their own; the name inside does.
    EXPECT_EQ(rows[1].name, "m_NameIndices");
    EXPECT_EQ(rows[1].type, "map");
    EXPECT_EQ(rows[1].metaFlags & 0x4000u, 0u);
    EXPECT_EQ(rows[2].name, "Array");
    EXPECT_EQ(rows[2].metaFlags & 0x4000u, 0u);
    EXPECT_EQ(rows[4].type, "pair");
    EXPECT_EQ(rows[5].name, "first");
    EXPECT_EQ(rows[5].type, "string");
    // The align flag belongs to the string inside the pair: padding follows each name, so the int
    // after it starts on a four-byte boundary.
    EXPECT_EQ(rows[6].metaFlags & 0x4000u, 0x4000u);
    // Comparing the whole row fixes the depth too: field, Array, pair and then second, four levels
    // below the root.
    EXPECT_EQ(rows[9], (test::NodeRow{4, "second", "int", 4, 0}));
    EXPECT_EQ(rows[10].name, "m_Type");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
