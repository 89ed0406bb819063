// The wind asset's class and stored form against speedtree_wind_writer.py, which writes the
// bytes and the tree from the layout's position tables: a new asset's block is the defaults; the
// binary read in both byte orders and the write back byte for byte, options last; the type tree
// row for row; tolerant reads of data without "m_fGustFrequency", without a whole "LeafGroup2",
// with a float stored as a double and with a leaf group stored under another type.
#include "Modules/Terrain/SpeedTreeWindAsset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The block holds 337 floats (1348 bytes) followed by 28 bytes of options.
constexpr size_t kWindBytes = 1376;

// The arguments go into a shell command as they are, so callers have to quote characters such as <
// and >, which would otherwise redirect. Error output is merged into the result, so a failing
// script gives text that does not parse as the expected data, not a separate error.
std::string Writer(const std::string& arguments)
{
    return test::CommandOutput("/usr/bin/python3 " + std::string(MORIX_TERRAIN_FIXTURES) + "/speedtree_wind_writer.py " + arguments +
                               " 2>&1");
}

// Turns the script's hex text into bytes. Nothing is checked here, so callers compare the size or
// the content.
dynamic_array<uint8_t> WriterBytes(const std::string& arguments)
{
    const std::vector<uint8_t> bytes = test::BytesFromHex(Writer(arguments));
    dynamic_array<uint8_t> out;
    out.assign(bytes.data(), bytes.data() + bytes.size());
    return out;
}

// Standard vectors let the test framework compare the bytes and print them when they differ.
std::vector<uint8_t> Vec(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// The writer's pattern: float k of the block (0..336) and option i.
float Pattern(int index) { return float(index + 1) * 0.25f - 41.125f; }
// Options 1, 4, 7 and so on are off and the others on, so a shift by one position shows up.
bool OptionPattern(int index) { return index % 3 != 1; }

// Writes the wind alone, without the asset's fields before it, so the result can be held against
// the writer's block directly. The writer works through a cache, so CompleteWriting has to run
// before the bytes are returned.
dynamic_array<uint8_t> WindBlock(SpeedTreeWind& wind)
{
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);
    wind.Transfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}

dynamic_array<uint8_t> Concat(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    dynamic_array<uint8_t> out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Reads one node per line: depth, name, type, size and flags, separated by white space. A line
// that does not parse is dropped silently, so a script error shows up as missing rows.
std::vector<test::NodeRow> WriterTree(const std::string& variant)
{
    std::vector<test::NodeRow> rows;
    std::istringstream lines(Writer("tree " + variant));
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        test::NodeRow row;
        if (fields >> row.depth >> row.name >> row.type >> row.byteSize >> row.metaFlags)
            rows.push_back(row);
    }
    return rows;
}

// Builds the tree from rows in which a parent stands before its children. The first row has to
// have depth 0, and a row may be at most one level deeper than the one before it, or the parent
// lookup runs past the path.
void BuildTree(TypeTree& tree, const std::vector<test::NodeRow>& rows)
{
    tree.Reset();
    std::vector<TypeTreeCursor> path;
    for (const test::NodeRow& row : rows)
    {
        const TypeTreeCursor node = row.depth == 0 ? tree.Root() : tree.AddChild(path[static_cast<size_t>(row.depth - 1)]);
        tree.SetTypeName(node, row.type.c_str());
        tree.SetFieldName(node, row.name.c_str());
        tree.MutableNode(node).byteSize = row.byteSize;
        tree.MutableNode(node).metaFlags = static_cast<TransferMetaFlags>(row.metaFlags);
        // The path holds the nodes from the root to the current one. For the depths 0, 1, 2, 1 the
        // last row finds its parent in path[0]; the path is then cut to the root and the new node
        // appended, which drops the finished branch.
        path.resize(static_cast<size_t>(row.depth));
        path.push_back(node);
    }
    // Runs after the last node has been added, since it works over the finished tree.
    tree.RecomputeSizesAndIndices();
}

class WindAssetTest : public testing::Test
{
protected:
    // Finds the bytes that stand before the wind by cutting the last 1376 from a new asset's
    // stored form. This holds as long as the wind is the last field, which the type tree test
    // checks.
    void SetUp() override
    {
        m_Asset = test::ProduceForTest<SpeedTreeWindAsset>();
        const dynamic_array<uint8_t> fresh = test::WriteObjectBytes(*m_Asset);
        // A shorter form would make the subtraction below go past the start of the data.
        ASSERT_GE(fresh.size(), kWindBytes);
        m_Prefix.assign(fresh.data(), fresh.data() + fresh.size() - kWindBytes);
    }
    void TearDown() override { Object::Delete(m_Asset); }

    SpeedTreeWindAsset* m_Asset = nullptr;
    dynamic_array<uint8_t> m_Prefix; // NamedObject's fields of an asset without a name
};

TEST(SpeedTreeWindAsset, TheClassRegistersWithItsIDAndANewAssetIsAligned)
{
    const TypeRecord* type = FindTypeByName("SpeedTreeWindAsset");
    ASSERT_NE(type, nullptr);
    // The lookup by name has to give the very same record as the class, so the pointers are
    // compared.
    EXPECT_EQ(type, SpeedTreeWindAsset::GetStaticTypeRecord());
    EXPECT_EQ(type->classID, 228);
    EXPECT_STREQ(type->module, "Terrain");
    EXPECT_TRUE(type->IsDerivedFrom(NamedObject::GetStaticTypeRecord()));
    EXPECT_EQ(type->isAbstract, 0);
    for (int i = 0; i < 4; ++i)
    {
        SpeedTreeWindAsset* asset = test::ProduceForTest<SpeedTreeWindAsset>();
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(asset) % 16, 0u);
        EXPECT_EQ(asset->GetWind().GetLastTime(), -1.0) << "the wind in its rest state";
        EXPECT_STREQ(asset->GetName(), "");
        Object::Delete(asset);
    }
}

// The prefix was cut from an asset in the same state, so what is really tested is the block of
// defaults behind it.
TEST_F(WindAssetTest, ANewAssetStoresTheDefaults)
{
    const dynamic_array<uint8_t> fresh = test::WriteObjectBytes(*m_Asset);
    const dynamic_array<uint8_t> defaults = WriterBytes("defaults");
    ASSERT_EQ(defaults.size(), kWindBytes);
    EXPECT_EQ(Vec(fresh), Vec(Concat(m_Prefix, defaults)));
}

TEST_F(WindAssetTest, TheBinaryFormReadsInBothByteOrdersAndWritesBackTheSameBytes)
{
    // The quotes keep the shell from taking < and > as redirections.
    const dynamic_array<uint8_t> little = WriterBytes("bytes '<' full");
    const dynamic_array<uint8_t> big = WriterBytes("bytes '>' full");
    ASSERT_EQ(little.size(), kWindBytes);
    ASSERT_EQ(big.size(), kWindBytes);
    const dynamic_array<uint8_t> stored = Concat(m_Prefix, little);
    // The read has to use up the whole input; a smaller count would mean that a field was passed
    // over.
    ASSERT_EQ(test::ReadObjectBytes(stored, *m_Asset), stored.size());
    const SpeedTreeWind& wind = m_Asset->GetWind();
    // Fields by name against the writer's positions (float index = byte position / 4).
    const struct
    {
        const char* name;
        float value;
        // For Oscillation3_7 the byte position is 16 + 120 + 28 = 164, which is float 41. The two
        // branch levels take 132 bytes each from 504, and the two leaf groups 224 bytes each from
        // 768.
        int index;
    } fields[] = {
        {"m_fStrengthResponse", wind.m_sParams.m_fStrengthResponse, 0},
        {"m_fAnchorDistanceScale", wind.m_sParams.m_fAnchorDistanceScale, 3},
        {"Oscillation0_1", wind.m_sParams.m_afOscillation[0][1], 5},
        {"Oscillation3_7", wind.m_sParams.m_afOscillation[3][7], (16 + 40 * 3 + 4 * 7) / 4},
        {"Oscillation9_9", wind.m_sParams.m_afOscillation[9][9], (16 + 40 * 9 + 4 * 9) / 4},
        {"m_fGlobalHeight", wind.m_sParams.m_fGlobalHeight, 416 / 4},
        {"m_afGlobalDirectionAdherence_9", wind.m_sParams.m_afGlobalDirectionAdherence[9], (464 + 36) / 4},
        {"BranchLevel1.m_afWhip_2", wind.m_sParams.m_sBranches[0].m_afWhip[2], (504 + 80 + 8) / 4},
        {"BranchLevel2.m_fTwitchFreqScale", wind.m_sParams.m_sBranches[1].m_fTwitchFreqScale, (636 + 128) / 4},
        {"LeafGroup1.m_afTumbleDirectionAdherence_0", wind.m_sParams.m_sGroups[0].m_afTumbleDirectionAdherence[0], (768 + 120) / 4},
        {"LeafGroup2.m_fRollSpeed", wind.m_sParams.m_sGroups[1].m_fRollSpeed, (992 + 212) / 4},
        {"LeafGroup2.m_fLeewardScalar", wind.m_sParams.m_sGroups[1].m_fLeewardScalar, (992 + 220) / 4},
        {"m_afFrondRippleDistance_4", wind.m_sParams.m_afFrondRippleDistance[4], (1216 + 16) / 4},
        {"m_fRollingBranchVerticalOffset", wind.m_sParams.m_fRollingBranchVerticalOffset, 1292 / 4},
        {"m_fGustFrequency", wind.m_sParams.m_fGustFrequency, 1304 / 4},
        {"m_fGustFallScalar", wind.m_sParams.m_fGustFallScalar, 1328 / 4},
        {"BranchWindAnchor0", wind.m_afBranchWindAnchor[0], 333},
        {"BranchWindAnchor2", wind.m_afBranchWindAnchor[2], 335},
        {"m_fMaxBranchLevel1Length", wind.m_fMaxBranchLevel1Length, 336},
    };
    // The comparison can be exact, because the pattern's values are multiples of 0.125 and floats
    // hold them without rounding: index 41 gives 42 * 0.25 - 41.125 = -30.625.
    for (const auto& field : fields)
        EXPECT_EQ(field.value, Pattern(field.index)) << field.name;
    for (int option = 0; option < SpeedTreeWind::NUM_WIND_OPTIONS; ++option)
        EXPECT_EQ(wind.IsOptionEnabled(static_cast<SpeedTreeWind::WindOption>(option)), OptionPattern(option)) << option;
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*m_Asset);
    EXPECT_EQ(Vec(written), Vec(stored));
    // Option i is a single byte, 0 or 1, at position 1348 + i of the block.
    for (int option = 0; option < SpeedTreeWind::NUM_WIND_OPTIONS; ++option)
        EXPECT_EQ(written[written.size() - 28 + static_cast<size_t>(option)], OptionPattern(option) ? 1 : 0) << "the options come last";

    SpeedTreeWindAsset* swapped = test::ProduceForTest<SpeedTreeWindAsset>();
    // The prefix is used unswapped in front of the swapped block, which works only while its bytes
    // read the same in both orders. The result is written back in the order of the first form, so
    // both reads are compared with the same bytes.
    const dynamic_array<uint8_t> storedBig = Concat(m_Prefix, big);
    EXPECT_EQ(test::ReadObjectBytes<SwappedBinaryReadTransfer>(storedBig, *swapped, kTransferOptionSwapEndianess), storedBig.size());
    EXPECT_EQ(Vec(test::WriteObjectBytes(*swapped)), Vec(stored));
    Object::Delete(swapped);

    // A block cut short leaves the reader out of bounds and reads no further.
    dynamic_array<uint8_t> cut = stored;
    // The cut falls into the 28 option bytes, so the floats are still whole and the read runs out
    // among the options.
    cut.resize_uninitialized(cut.size() - 10);
    SpeedTreeWindAsset* truncated = test::ProduceForTest<SpeedTreeWindAsset>();
    // The capture has to be in place before the read that logs the message.
    test::LogCapture log;
    EXPECT_LE(test::ReadObjectBytes(cut, *truncated), cut.size() + 10);
    EXPECT_TRUE(log.Contains("Position out of bounds!"));
    Object::Delete(truncated);
}

TEST_F(WindAssetTest, TheTypeTreeIsTheWritersRowForRow)
{
    TypeTree tree;
    test::BuildObjectTypeTree(*m_Asset, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    size_t first = 0;
    // Looks for the wind among the asset's direct fields; a node of the same name deeper in the
    // tree does not count.
    while (first < rows.size() && !(rows[first].depth == 1 && rows[first].name == "m_Wind"))
        ++first;
    ASSERT_LT(first, rows.size());
    std::vector<test::NodeRow> wind;
    // The wind's own row has depth 1 and would end the loop at once, hence the separate test for
    // the first row. After it, the next row of depth 1 would mark another field.
    for (size_t i = first; i < rows.size() && (i == first || rows[i].depth > 1); ++i)
    {
        test::NodeRow row = rows[i];
        // The writer's tree has the wind as its root at depth 0, so the rows move up one level.
        row.depth -= 1;
        wind.push_back(row);
    }
    std::vector<test::NodeRow> expected = WriterTree("full");
    // The count also catches a script that failed and left no rows to compare.
    ASSERT_EQ(expected.size(), 371u);
    expected[0].name = "m_Wind";
    EXPECT_EQ(wind, expected);
    EXPECT_EQ(first + wind.size(), rows.size()) << "m_Wind is the last field";
}

// The tolerant read of the writer's variant in either byte order gives the writer's expected block.
TEST(SpeedTreeWindStoredForm, TolerantReadsKeepTheDefaultsOfExactlyWhatIsMissing)
{
    // The conversions the player's object store registers at its start (a double to a float).
    RegisterTypeConversions();
    for (const char* variant : {"full", "nogust", "noleafgroup2", "double", "othertype"})
        for (const bool bigEndian : {false, true})
        {
            // The tree describes the stored data, not the class, and comes from the writer's rows.
            // It is the same for both byte orders; the bytes alone change.
            TypeTree tree;
            BuildTree(tree, WriterTree(variant));
            const dynamic_array<uint8_t> stored = WriterBytes(std::string("bytes '") + (bigEndian ? ">" : "<") + "' " + variant);
            ASSERT_FALSE(stored.empty()) << variant;
            // A new wind for each read, so a field missing from the data still holds its default
            // and not a value from the variant before.
            SpeedTreeWind wind;
            MemoryStreamCacheReader cache(stored);
            // Starts as true, so the check below passes only if the read itself sets it to false.
            bool outOfBounds = true;
            const uint64_t consumed =
                ReadWithTypeTree(wind, SpeedTreeWind::kTypeName, cache, 0, stored.size(), tree.Root(),
                                 bigEndian ? kTransferOptionSwapEndianess : kTransferOptionNone, kMemTempAlloc, &outOfBounds);
            EXPECT_FALSE(outOfBounds) << variant;
            EXPECT_LE(consumed, stored.size()) << variant;
            // The wind is written out again as a complete block in one byte order, whatever the
            // variant left out or stored under another type, and so one expected block serves both
            // reads.
            EXPECT_EQ(Vec(WindBlock(wind)), Vec(WriterBytes(std::string("expected ") + variant)))
                << variant << (bigEndian ? " big" : " little");
        }
}

// Here the tree comes from the class itself, while the data still comes from the writer. The read
// goes into a second asset that starts with the defaults, so a field that was not matched would be
// written back with its default in place of the pattern.
TEST_F(WindAssetTest, TheTolerantReadUnderItsOwnTreeReadsEveryField)
{
    const dynamic_array<uint8_t> stored = Concat(m_Prefix, WriterBytes("bytes '<' full"));
    TypeTree tree;
    test::BuildObjectTypeTree(*m_Asset, tree);
    SpeedTreeWindAsset* read = test::ProduceForTest<SpeedTreeWindAsset>();
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, stored, *read), stored.size());
    EXPECT_EQ(Vec(test::WriteObjectBytes(*read)), Vec(stored));
    Object::Delete(read);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
