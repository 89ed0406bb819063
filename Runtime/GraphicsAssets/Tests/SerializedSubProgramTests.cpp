/*
 * Checks that a sub-program keeps its stored form, its defaults and its exact list sizes.
 * SubProgramBytes writes the expected bytes by hand; the main test reads them, checks the fields
 * and writes them back to the same bytes. Other tests fix the bytes of an untouched record, the
 * room a list holds after a read, and the way a type tree lets an older layout fill the current
 * class. The order of calls in SubProgramBytes is the order of the stored fields, so the two have
 * to change together.
 */
#include "Runtime/GraphicsAssets/Shaders/SerializedSubProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRecordBytes.h"
#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HandWrittenBytes;

// A sub-program's stored bytes written out field by field, with the given keyword indices.
HandWrittenBytes SubProgramBytes(const std::vector<uint16_t>& keywordIndices)
{
    HandWrittenBytes bytes;
    bytes.Word(7);
    // Three channel bindings: count, six bytes, two of padding, then the source map.
    bytes.Word(3).Bytes({0, 1, 2, 3, 0xFF, 0xFF}).Align().Int32(0x5);
    bytes.Word(static_cast<uint32_t>(keywordIndices.size()));
    // Each index goes out low byte first, so 0x0102 becomes 02 01. Two indices fill four bytes and
    // need no padding; three take six bytes and get two more. The main test runs with both
    // lengths.
    for (uint16_t index : keywordIndices)
        bytes.UInt8(static_cast<uint8_t>(index)).UInt8(static_cast<uint8_t>(index >> 8));
    bytes.Align();
    // Tier -1, program type 25.
    bytes.UInt8(0xFF).UInt8(25).Align();
    // Vectors and matrices share this pattern: name index, position, array size, then the type and
    // the dimension or row count as single bytes. With two bytes of padding an entry takes 16
    // bytes.
    bytes.Word(1).Int32(0).Int32(16).Int32(0).UInt8(1).UInt8(4).Align();
    bytes.Word(1).Int32(1).Int32(32).Int32(2).UInt8(0).UInt8(4).Align();
    // The dimension is a signed byte, so 0xFE comes back as -2.
    bytes.Word(1).Int32(2).Int32(0).Int32(1).UInt8(1).UInt8(0xFE).Align();
    bytes.Word(1).Int32(3).Int32(5);
    // One constant buffer: its matrices first, then vectors, then a structure.
    bytes.Word(1).Int32(4);
    bytes.Word(1).Int32(5).Int32(0).Int32(0).UInt8(0).UInt8(3).Align();
    bytes.Word(1).Int32(6).Int32(64).Int32(0).UInt8(2).UInt8(2).Align();
    bytes.Word(1).Int32(7).Int32(80).Int32(2).Int32(32);
    // Inside a structure the vectors come first and the matrices second, the reverse of the
    // constant buffer around it. The zero count on the next line is the empty matrix list.
    bytes.Word(1).Int32(8).Int32(0).Int32(0).UInt8(0).UInt8(4).Align();
    bytes.Word(0);
    bytes.Int32(256);
    // Name index 4 again: the binding refers to the same name as the constant buffer above.
    bytes.Word(1).Int32(4).Int32(1);
    bytes.Word(1).Int32(9).Int32(1).Int32(7);
    bytes.Word(1).UInt32(0x1234).Int32(3);
    bytes.Int32(0x12);
    return bytes;
}

TEST(SerializedSubProgram, ReadsTheHandWrittenFormAndWritesItBack)
{
    for (const std::vector<uint16_t>& keywords : {std::vector<uint16_t>{2, 3}, std::vector<uint16_t>{2, 3, 0x0102}})
    {
        const HandWrittenBytes stored = SubProgramBytes(keywords);
        SerializedSubProgram read;
        // Stops the test on a mismatch, since the checks below index into lists that a failed read
        // could leave empty.
        ASSERT_EQ(test::ReadRecord(stored.Get(), read), stored.Size()) << keywords.size() << " keywords";
        EXPECT_EQ(read.m_BlobIndex, 7u);
        ASSERT_EQ(read.m_Channels.m_Channels.size(), 3u);
        EXPECT_EQ(read.m_Channels.m_Channels[1].source, 2);
        EXPECT_EQ(read.m_Channels.m_Channels[2].source, -1);
        EXPECT_EQ(read.m_Channels.m_Channels[2].target, -1);
        EXPECT_EQ(read.m_Channels.m_SourceMap, 5);
        EXPECT_EQ(std::vector<uint16_t>(read.m_KeywordIndices.begin(), read.m_KeywordIndices.end()), keywords);
        EXPECT_EQ(read.m_ShaderHardwareTier, -1);
        EXPECT_EQ(read.m_GpuProgramType, 25);
        ASSERT_EQ(read.m_VectorParams.size(), 1u);
        EXPECT_EQ(read.m_VectorParams[0].m_Index, 16);
        EXPECT_EQ(read.m_VectorParams[0].m_Type, 1);
        EXPECT_EQ(read.m_VectorParams[0].m_Dim, 4);
        EXPECT_EQ(read.m_MatrixParams[0].m_ArraySize, 2);
        EXPECT_TRUE(read.m_TextureParams[0].m_MultiSampled);
        EXPECT_EQ(read.m_TextureParams[0].m_Dim, -2);
        EXPECT_EQ(read.m_BufferParams[0].m_Index, 5);
        ASSERT_EQ(read.m_ConstantBuffers.size(), 1u);
        const ConstantBuffer& buffer = read.m_ConstantBuffers[0];
        EXPECT_EQ(buffer.m_NameIndex, 4);
        EXPECT_EQ(buffer.m_MatrixParams[0].m_RowCount, 3);
        EXPECT_EQ(buffer.m_VectorParams[0].m_Index, 64);
        EXPECT_EQ(buffer.m_VectorParams[0].m_Type, 2);
        EXPECT_EQ(buffer.m_StructParams[0].m_StructSize, 32);
        EXPECT_EQ(buffer.m_StructParams[0].m_VectorMembers[0].m_NameIndex, 8);
        EXPECT_TRUE(buffer.m_StructParams[0].m_MatrixMembers.empty());
        EXPECT_EQ(buffer.m_Size, 256);
        EXPECT_EQ(read.m_ConstantBufferBindings[0].m_Index, 1);
        EXPECT_EQ(read.m_UAVParams[0].m_OriginalIndex, 7);
        EXPECT_EQ(read.m_Samplers[0].sampler, 0x1234u);
        EXPECT_EQ(read.m_Samplers[0].bindPoint, 3);
        EXPECT_EQ(read.m_ShaderRequirements, 0x12);
        // Only the stream form comes back: the code is held in memory only.
        read.m_Code.push_back(0xAB);
        EXPECT_EQ(test::WriteRecord(read), stored.Get()) << keywords.size() << " keywords";
    }
}

TEST(SerializedSubProgram, ANewRecordAndItsParametersHaveThePartsDefaults)
{
    SerializedSubProgram subProgram;
    EXPECT_EQ(subProgram.m_ShaderHardwareTier, 3);
    EXPECT_EQ(subProgram.m_BlobIndex, 0xFFFFFFFFu);
    EXPECT_TRUE(subProgram.m_Code.empty());
    EXPECT_TRUE(subProgram.m_KeywordSet.IsEmpty());
    EXPECT_EQ(VectorParameter().m_NameIndex, -1);
    EXPECT_EQ(ConstantBuffer().m_NameIndex, -1);
    // Unlike the two records above, a structure starts at 0, which is also the number of the first
    // name in a table.
    EXPECT_EQ(StructParameter().m_NameIndex, 0);
    // Channels added by a read's resize are unbound.
    HandWrittenBytes channels;
    channels.Word(1).Bytes({0x80, 0x7F}).Align().Int32(0);
    ParserBindChannels read;
    test::ReadRecord(channels.Get(), read);
    // Source and target are signed bytes, so 0x80 and 0x7F give the two ends of the range.
    EXPECT_EQ(read.m_Channels[0].source, -128);
    EXPECT_EQ(read.m_Channels[0].target, 127);

    HandWrittenBytes empty;
    // The blob index, channel count, source map, keyword count and the padded tier and type take
    // 20 bytes. Eight empty lists add 32 and the requirements 4, which makes 56.
    empty.Word(0xFFFFFFFF).Word(0).Int32(0).Word(0).UInt8(3).UInt8(0).Align();
    for (int list = 0; list < 8; ++list)
        empty.Word(0);
    empty.Int32(0);
    ASSERT_EQ(empty.Size(), 56u);
    EXPECT_EQ(test::WriteRecord(subProgram), empty.Get());
}

TEST(SerializedSubProgram, ListsAreSizedExactlyToTheStoredCount)
{
    HandWrittenBytes two;
    two.Word(2);
    for (int i = 0; i < 2; ++i)
        two.Int32(i).Int32(i).Int32(0).UInt8(0).UInt8(4).Align();
    ASSERT_EQ(two.Size(), 4u + 2 * 16);
    ConstantBuffer buffer;
    HandWrittenBytes stored;
    // In stored order: name index, no matrices, the two vectors, no structures, then the buffer
    // size.
    stored.Int32(0).Word(0).Append(two).Word(0).Int32(0);
    // The list starts with five entries and room for at least nine, against two stored ones. The
    // read has to drop the extra entries and give up the spare room as well.
    buffer.m_VectorParams.resize(5);
    buffer.m_VectorParams.reserve(9);
    test::ReadRecord(stored.Get(), buffer);
    EXPECT_EQ(buffer.m_VectorParams.size(), 2u);
    EXPECT_EQ(buffer.m_VectorParams.capacity(), 2u);
    EXPECT_EQ(buffer.m_VectorParams[1].m_Index, 1);
}

// The version-1 sub-program of an older layout: no tier, an extra field.
struct SubProgramVersion1
{
    static const char* GetTypeString() { return "SerializedSubProgram"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_BlobIndex, "m_BlobIndex");
        // The current class has no such field. It lies between two that do exist there, so a read
        // that failed to step over it would put 99 into m_ShaderRequirements where 6 is expected.
        transfer.Transfer(m_Retired, "m_Retired");
        transfer.Transfer(m_ShaderRequirements, "m_ShaderRequirements");
    }

    uint32_t m_BlobIndex = 4;
    int32_t m_Retired = 99;
    int32_t m_ShaderRequirements = 6;
};

TEST(SerializedSubProgram, ItsTypeTreeIsVersionTwoAndAnOlderLayoutIsReadFieldByField)
{
    SerializedSubProgram current;
    TypeTree tree(kMemTypeTree);
    test::BuildRecordTree(current, tree);
    EXPECT_EQ(tree.Root().Node().version, 2);

    SubProgramVersion1 legacy;
    TypeTree legacyTree(kMemTypeTree);
    test::BuildRecordTree(legacy, legacyTree);
    SerializedSubProgram read;
    const std::vector<uint8_t> bytes = test::WriteRecord(legacy);
    EXPECT_TRUE(test::ReadRecordWithTree(legacyTree, bytes, read));
    EXPECT_EQ(read.m_BlobIndex, 4u);
    EXPECT_EQ(read.m_ShaderRequirements, 6);
    // The old layout stores no tier, so the default of 3 stays.
    EXPECT_EQ(read.m_ShaderHardwareTier, 3);
    EXPECT_TRUE(read.m_Channels.m_Channels.empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
