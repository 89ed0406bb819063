// The light probe asset: its stored form against bytes written out by hand and against its
// field table, the tolerant read, slot lists of other lengths, the announcement every transfer
// kind and every change makes, the realtime buffer's length rule, stored cells that name
// things outside their lists, the realtime GI's probe-set lookup, and the set reaching light
// probe sampling through the data source the lighting layer installs.
#include "Runtime/Rendering/LightingData/LightProbes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Counts the runs of the lightProbesUpdated callback list. It is shared by every test of the
// fixture, so SetUp clears it and a test that counts clears it again after its own preparation.
int s_Announcements = 0;
void CountAnnouncement() { ++s_Announcements; }

// Fills the hash with sixteen consecutive byte values: MakeHash(10) holds 10 to 25. Writing
// through a byte pointer fixes the order in memory, whatever the byte order of the hash's words.
Hash128 MakeHash(uint8_t seed)
{
    Hash128 hash;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&hash);
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i);
    return hash;
}

// Writes to the stream the same sixteen bytes that MakeHash puts in memory for that seed. The two
// must change together, or the hand-written form no longer matches the sample.
void HashBytes(test::HandWrittenBytes& bytes, uint8_t seed)
{
    for (int i = 0; i < 16; ++i)
        bytes.UInt8(static_cast<uint8_t>(seed + i));
}

// Four probes at the corner of the unit cube, one inner cell over them and one outer cell on
// its slanted face. Matrix element k (column-major) is base + k, so the stored row order shows.
LightProbeData SampleData()
{
    LightProbeData data;
    const Vector3f positions[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    data.m_Positions.assign(positions, positions + 4);
    // One ray for each probe, with x telling them apart: probe 3 gets (1.5, 1, -1), the value
    // ExpectSample looks for.
    for (int p = 0; p < 4; ++p)
        data.m_Tetrahedralization.m_HullRays.push_back(Vector3f(0.5f * float(p), 1.0f, -1.0f));
    Tetrahedron inner;
    for (int i = 0; i < 4; ++i)
        inner.indices[i] = i, inner.neighbors[i] = 1;
    // An index of -1 in the last slot makes this the outer cell, and its last neighbour leads back
    // to inner cell 0. The same -1 in slot 0 of the inner cell is one of the damaged cases further
    // down, so the slot matters and not just the value.
    Tetrahedron outer;
    outer.indices[0] = 0, outer.indices[1] = 2, outer.indices[2] = 1, outer.indices[3] = -1;
    outer.neighbors[0] = outer.neighbors[1] = outer.neighbors[2] = 1;
    outer.neighbors[3] = 0;
    for (int k = 0; k < 12; ++k)
    {
        // The two cells share no matrix value, so a swapped row, column or cell changes the bytes.
        // These numbers are not the inverse of the cell's edges: the matrices serve storage tests
        // only, and CornerCellData replaces them before anything is sampled.
        inner.matrix[k] = 0.5f + float(k);
        outer.matrix[k] = -2.0f - float(k);
    }
    data.m_Tetrahedralization.m_Tetrahedra.push_back(inner);
    data.m_Tetrahedralization.m_Tetrahedra.push_back(outer);
    // One set that covers probes 0 to 3, followed by one map entry under another hash. Different
    // seeds keep the two hashes from being mistaken for each other.
    ProbeSetIndex set;
    set.m_Hash = MakeHash(10);
    set.m_Offset = 0;
    set.m_Size = 4;
    data.m_ProbeSets.push_back(set);
    TransferPair<Hash128, int32_t> unmapped;
    unmapped.first = MakeHash(30);
    unmapped.second = 7;
    data.m_NonTetrahedralizedProbeSetIndexMap.push_back(unmapped);
    return data;
}

// The whole part names the probe and the fraction names the coefficient. Steps of 1/64 are exact
// in a float and the largest fraction is 26/64, so values of two probes never meet and tests may
// compare with plain equality. Probe 3, coefficient 26 is 3.40625.
SphericalHarmonicsL2 SampleCoefficients(int probe)
{
    SphericalHarmonicsL2 sh;
    for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
        sh.sh[k] = float(probe) + float(k) / 64.0f;
    return sh;
}

// Probe 0 sees baked light 2 at 0.25 through channel 1; the others see nothing.
std::vector<LightProbeOcclusion> SampleOcclusion()
{
    // Only slot 0 of probe 0 is written. All other slots keep the record's defaults, which
    // SampleBytes spells out as light -1, occlusion 1 and channel -1.
    std::vector<LightProbeOcclusion> occlusion(4);
    occlusion[0].m_ProbeOcclusionLightIndex[0] = 2;
    occlusion[0].m_Occlusion[0] = 0.25f;
    occlusion[0].m_OcclusionMaskChannel[0] = 1;
    return occlusion;
}

// Gives each test a fresh announcement counter and deletes the objects the test made. Its static
// helpers write the sample's stored bytes by hand and check an asset read from them, so the
// expected form does not come from the code under test.
class LightProbesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Announcements = 0;
        GetEngineCallbacks().lightProbesUpdated.Register(&CountAnnouncement);
    }
    // The callback goes first, so deleting the objects can't count as a change. The manager slot
    // is emptied before the loop because the sampling test puts one of these objects there, and
    // the slot would otherwise keep a pointer to a deleted object.
    void TearDown() override
    {
        GetEngineCallbacks().lightProbesUpdated.Unregister(&CountAnnouncement);
        SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
        for (Object* object : m_Objects)
            Object::Delete(object);
        m_Objects.clear();
    }

    // Produces a registered object and hands its ownership to m_Objects. The reference stays good
    // until TearDown; a test must not delete the object itself, or TearDown would delete it a
    // second time.
    template<class T>
    T& Make()
    {
        auto* object = static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(object);
        return *object;
    }

    // Builds the sample through the public setters, the way other code would fill the asset.
    // Setters announce their changes, so a test that counts announcements has to clear the counter
    // after this call.
    LightProbes& MakeSample()
    {
        LightProbes& probes = Make<LightProbes>();
        probes.SetName("Probes");
        probes.SetData(SampleData());
        SphericalHarmonicsL2 baked[4];
        for (int p = 0; p < 4; ++p)
            baked[p] = SampleCoefficients(p);
        probes.SetBakedCoefficients(baked, 4);
        const std::vector<LightProbeOcclusion> occlusion = SampleOcclusion();
        probes.SetBakedOcclusion(occlusion.data(), occlusion.size());
        return probes;
    }

    // A slot list as stored: the count, then the values.
    static void IntSlots(test::HandWrittenBytes& bytes, std::initializer_list<int32_t> values)
    {
        bytes.Int32(int32_t(values.size()));
        for (int32_t value : values)
            bytes.Int32(value);
    }
    static void FloatSlots(test::HandWrittenBytes& bytes, std::initializer_list<float> values)
    {
        bytes.Int32(int32_t(values.size()));
        for (float value : values)
            bytes.Float(value);
    }
    // One-byte values can end off a four-byte boundary, so this list pads itself where the int and
    // float lists need not. Six values take 4 + 6 bytes and then two of padding; four values need
    // none. The cast stores -1 as 0xFF.
    static void ByteSlots(test::HandWrittenBytes& bytes, std::initializer_list<int8_t> values)
    {
        bytes.Int32(int32_t(values.size()));
        for (int8_t value : values)
            bytes.UInt8(uint8_t(value));
        bytes.Align();
    }

    // The sample as the field table lays it out, up to the occlusion list.
    static test::HandWrittenBytes SampleBytesBeforeOcclusion()
    {
        // The order is name, cells, hull rays, probe sets, positions, unmapped sets, baked
        // coefficients. It stops before the occlusion list so that the slot list test can append
        // records of its own.
        test::HandWrittenBytes bytes;
        bytes.Text("Probes");
        const LightProbeData data = SampleData();
        bytes.Int32(2);
        // A cell takes 4 indices, 4 neighbours and 12 matrix floats, 80 bytes in all, the size the
        // type tree test expects. The stored rows step through memory by three: the inner cell's
        // first row is elements 0, 3, 6 and 9, so 0.5, 3.5, 6.5, 9.5.
        for (const Tetrahedron& cell : data.m_Tetrahedralization.m_Tetrahedra)
        {
            for (int32_t index : cell.indices)
                bytes.Int32(index);
            for (int32_t neighbour : cell.neighbors)
                bytes.Int32(neighbour);
            // Row by row: e_rc is column c, row r, held at 3c + r.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    bytes.Float(cell.matrix[3 * c + r]);
        }
        bytes.Align().Int32(4);
        for (int p = 0; p < 4; ++p)
            bytes.Float(0.5f * float(p)).Float(1.0f).Float(-1.0f);
        // One probe set record: 16 bytes of hash, then offset 0 and size 4, 24 bytes together.
        bytes.Align().Int32(1);
        HashBytes(bytes, 10);
        bytes.Int32(0).Int32(4).Align();
        bytes.Int32(4);
        bytes.Float(1).Float(0).Float(0).Float(0).Float(1).Float(0).Float(0).Float(0).Float(1).Float(0).Float(0).Float(0);
        bytes.Align().Int32(1);
        HashBytes(bytes, 30);
        bytes.Int32(7);
        // No Align stands between the map and this count, matching the map's type tree rows, which
        // carry no align flag. Its single pair is 16 + 4 bytes, so the stream is on a four-byte
        // boundary anyway.
        bytes.Int32(4);
        for (int p = 0; p < 4; ++p)
            for (int k = 0; k < 27; ++k)
                bytes.Float(float(p) + float(k) / 64.0f);
        bytes.Align();
        return bytes;
    }

    // Adds the four occlusion records. Each is three counted lists, of 20, 20 and 8 bytes, so 48
    // bytes a probe. Probe 0 differs from the defaults in its first slot only; probes 1 to 3 are
    // written as defaults in full, since nothing is left out of the stored form.
    static test::HandWrittenBytes SampleBytes()
    {
        test::HandWrittenBytes bytes = SampleBytesBeforeOcclusion();
        bytes.Int32(4);
        IntSlots(bytes, {2, -1, -1, -1});
        FloatSlots(bytes, {0.25f, 1.0f, 1.0f, 1.0f});
        ByteSlots(bytes, {1, -1, -1, -1});
        for (int p = 1; p < 4; ++p)
        {
            IntSlots(bytes, {-1, -1, -1, -1});
            FloatSlots(bytes, {1.0f, 1.0f, 1.0f, 1.0f});
            ByteSlots(bytes, {-1, -1, -1, -1});
        }
        return bytes.Align();
    }

    // Checks an asset read from the sample's bytes, whether by the strict or the tolerant read. A
    // failed ASSERT here leaves only this helper, so the calling test goes on with its own
    // remaining checks.
    static void ExpectSample(const LightProbes& read)
    {
        EXPECT_STREQ(read.GetName(), "Probes");
        const LightProbeData expected = SampleData();
        const LightProbeData& data = read.GetData();
        ASSERT_EQ(data.GetProbeCount(), 4);
        ASSERT_EQ(data.GetTetrahedronCount(), 2);
        // Comparing memory covers every index, neighbour and matrix element at once. That works as
        // long as Tetrahedron has no padding bytes, whose content would be arbitrary.
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(std::memcmp(&data.m_Tetrahedralization.m_Tetrahedra[c], &expected.m_Tetrahedralization.m_Tetrahedra[c],
                                  sizeof(Tetrahedron)),
                      0)
                << "cell " << c;
        ASSERT_EQ(data.m_Tetrahedralization.m_HullRays.size(), 4u);
        EXPECT_EQ(data.m_Tetrahedralization.m_HullRays[3], Vector3f(1.5f, 1.0f, -1.0f));
        EXPECT_EQ(data.m_Positions[2], Vector3f(0, 0, 1));
        ASSERT_EQ(data.m_ProbeSets.size(), 1u);
        EXPECT_EQ(data.m_ProbeSets[0].m_Hash, MakeHash(10));
        EXPECT_EQ(data.m_ProbeSets[0].m_Size, 4);
        ASSERT_EQ(data.m_NonTetrahedralizedProbeSetIndexMap.size(), 1u);
        EXPECT_EQ(data.m_NonTetrahedralizedProbeSetIndexMap[0].first, MakeHash(30));
        EXPECT_EQ(data.m_NonTetrahedralizedProbeSetIndexMap[0].second, 7);
        ASSERT_EQ(read.GetBakedCoefficients().size(), 4u);
        // The last coefficient of the last probe, 3.40625: a count or stride that is wrong
        // anywhere in the list shows up here.
        EXPECT_EQ(read.GetBakedCoefficients()[3].sh[26], 3.0f + 26.0f / 64.0f);
        ASSERT_EQ(read.GetBakedLightOcclusion().size(), 4u);
        const LightProbeOcclusion& first = read.GetBakedLightOcclusion()[0];
        EXPECT_EQ(first.m_ProbeOcclusionLightIndex[0], 2);
        EXPECT_EQ(first.m_Occlusion[0], 0.25f);
        EXPECT_EQ(first.m_OcclusionMaskChannel[0], 1);
        EXPECT_EQ(first.m_OcclusionMaskChannel[1], -1);
        // The view sampling reads follows the arrays read.
        const LightProbeSetView& view = read.GetSetView();
        EXPECT_EQ(view.probeCount, 4);
        EXPECT_EQ(view.tetrahedronCount, 2);
        // Addresses are compared, not contents. The view borrows the asset's arrays, so a read
        // that replaced an array without refreshing the view would leave sampling with a stale
        // pointer.
        EXPECT_EQ(view.positions, data.m_Positions.data());
        EXPECT_EQ(view.bakedCoefficients, read.GetBakedCoefficients().data());
        EXPECT_EQ(view.occlusionCount, 4);
    }

    // Owns everything Make produced, in order of creation, until TearDown deletes it.
    std::vector<Object*> m_Objects;
};

// Writing and reading are each held against the hand-written bytes. A round trip alone would also
// pass if both directions had the same field in the wrong place.
TEST_F(LightProbesTest, TheBinaryFormIsTheFieldTableInOrder)
{
    LightProbes& probes = MakeSample();
    const test::HandWrittenBytes expected = SampleBytes();
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(probes);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());

    LightProbes& read = Make<LightProbes>();
    // The byte count has to match too, so a read that stops early or runs past the last field
    // fails even when the values look right.
    EXPECT_EQ(test::ReadObjectBytes(expected.ToArray(), read), expected.Size());
    ExpectSample(read);
}

// Compares the flattened tree at both ends: a prefix down to the first baked coefficient and a
// suffix with the occlusion record. The 26 coefficient rows between them are not compared.
TEST_F(LightProbesTest, TheTypeTreeDescribesTheStoredFields)
{
    LightProbes& probes = MakeSample();
    TypeTree tree;
    test::BuildObjectTypeTree(probes, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    constexpr uint32_t kAlign = 0x4000, kChildAligns = 0x8000, kVector = 0x200000;
    // The rows down to the first baked probe, then the occlusion record's; a cell's matrix
    // names its elements row by row.
    std::vector<test::NodeRow> expected = {
        {0, "Base", "LightProbes", -1, kChildAligns},
        {1, "m_Name", "string", -1, 0x1 | kChildAligns},
        {2, "Array", "Array", -1, 0x1 | kAlign},
        {3, "size", "int", 4, 0x1},
        {3, "data", "char", 1, 0x1},
        {1, "m_Data", "LightProbeData", -1, kChildAligns},
        {2, "m_Tetrahedralization", "ProbeSetTetrahedralization", -1, kChildAligns},
        {3, "m_Tetrahedra", "vector", -1, kAlign | kChildAligns},
        {4, "Array", "Array", -1, kAlign},
        {5, "size", "int", 4, 0},
        {5, "data", "Tetrahedron", 80, 0},
    };
    // The eight ints and the matrix are direct children of the cell, one row each, and carry no
    // align flag because each element is four bytes wide.
    for (const char* name :
         {"indices[0]", "indices[1]", "indices[2]", "indices[3]", "neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"})
        expected.push_back({6, name, "int", 4, 0});
    expected.push_back({6, "matrix", "Matrix3x4f", 48, 0});
    for (const char* name : {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23"})
        expected.push_back({7, name, "float", 4, 0});
    // The rows of a Vector3f list as they stand under m_HullRays, with the array at depth 4.
    // m_Positions uses them again one level higher.
    const std::vector<test::NodeRow> vectorList = {
        {4, "Array", "Array", -1, kAlign}, {5, "size", "int", 4, 0},      {5, "data", "Vector3f", 12, kVector},
        {6, "x", "float", 4, kVector},     {6, "y", "float", 4, kVector}, {6, "z", "float", 4, kVector},
    };
    expected.push_back({3, "m_HullRays", "vector", -1, kAlign | kChildAligns});
    expected.insert(expected.end(), vectorList.begin(), vectorList.end());
    const std::vector<test::NodeRow> afterRays = {
        {2, "m_ProbeSets", "vector", -1, kAlign | kChildAligns},
        {3, "Array", "Array", -1, kAlign},
        {4, "size", "int", 4, 0},
        {4, "data", "ProbeSetIndex", 24, 0},
        {5, "m_Hash", "Hash128", 16, 0},
    };
    expected.insert(expected.end(), afterRays.begin(), afterRays.end());
    // A hash is described byte by byte, sixteen rows of one byte each. With the two ints after it,
    // that makes the 24 bytes given for ProbeSetIndex.
    for (int i = 0; i < 16; ++i)
        expected.push_back({6, "bytes[" + std::to_string(i) + "]", "UInt8", 1, 0});
    const std::vector<test::NodeRow> afterSets = {
        {5, "m_Offset", "int", 4, 0},
        {5, "m_Size", "int", 4, 0},
        {2, "m_Positions", "vector", -1, kAlign | kChildAligns},
    };
    expected.insert(expected.end(), afterSets.begin(), afterSets.end());
    // Each row is taken by value, so lifting it one level leaves the shared list as it was. The
    // array moves from depth 4 to depth 3, since m_Positions lies directly in m_Data while
    // m_HullRays lies inside m_Tetrahedralization.
    for (test::NodeRow row : vectorList)
    {
        --row.depth;
        expected.push_back(row);
    }
    const std::vector<test::NodeRow> map = {
        {2, "m_NonTetrahedralizedProbeSetIndexMap", "map", -1, 0},
        {3, "Array", "Array", -1, 0},
        {4, "size", "int", 4, 0},
        {4, "data", "pair", 20, 0},
        {5, "first", "Hash128", 16, 0},
    };
    expected.insert(expected.end(), map.begin(), map.end());
    for (int i = 0; i < 16; ++i)
        expected.push_back({6, "bytes[" + std::to_string(i) + "]", "UInt8", 1, 0});
    const std::vector<test::NodeRow> baked = {
        {5, "second", "int", 4, 0},
        {1, "m_BakedCoefficients", "vector", -1, kAlign | kChildAligns},
        {2, "Array", "Array", -1, kAlign},
        {3, "size", "int", 4, 0},
        {3, "data", "SphericalHarmonicsL2", 108, 0},
        {4, "sh[ 0]", "float", 4, 0},
    };
    expected.insert(expected.end(), baked.begin(), baked.end());
    // Guards the iterator arithmetic on the next line: with fewer rows than expected, the end of
    // the prefix would lie past the end of the vector.
    ASSERT_GE(rows.size(), expected.size());
    EXPECT_EQ(std::vector<test::NodeRow>(rows.begin(), rows.begin() + std::ptrdiff_t(expected.size())), expected);

    // These rows are taken from the end of the tree, so the comparison holds only while the
    // occlusion list is the last stored field. A field added after it needs its rows added here.
    std::vector<test::NodeRow> occlusion = {
        {1, "m_BakedLightOcclusion", "vector", -1, kAlign | kChildAligns},
        {2, "Array", "Array", -1, kAlign | kChildAligns},
        {3, "size", "int", 4, 0},
        {3, "data", "LightProbeOcclusion", -1, kChildAligns},
    };
    const char* const slotTypes[3][2] = {
        {"m_ProbeOcclusionLightIndex", "int"}, {"m_Occlusion", "float"}, {"m_OcclusionMaskChannel", "SInt8"}};
    // Each slot list adds four rows of the same shape, which differ in name, element type and
    // element size. The lists are counted arrays in the stored form although memory holds exactly
    // four slots; that is how a file can carry a list of another length.
    for (const auto& slot : slotTypes)
    {
        occlusion.push_back({4, slot[0], "staticvector", -1, kChildAligns});
        occlusion.push_back({5, "Array", "Array", -1, kAlign});
        occlusion.push_back({6, "size", "int", 4, 0});
        occlusion.push_back({6, "data", slot[1], std::strcmp(slot[1], "SInt8") == 0 ? 1 : 4, 0});
    }
    ASSERT_GE(rows.size(), occlusion.size());
    EXPECT_EQ(std::vector<test::NodeRow>(rows.end() - std::ptrdiff_t(occlusion.size()), rows.end()), occlusion);
    EXPECT_EQ(tree.Root().Node().version, 1);
}

// The stored tree equals the current one here, so the tolerant read has nothing to convert and
// must end where the binary read does.
TEST_F(LightProbesTest, TheTolerantReadOfTheCurrentTreeGivesTheSameSet)
{
    LightProbes& probes = MakeSample();
    TypeTree tree;
    test::BuildObjectTypeTree(probes, tree);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(probes);
    LightProbes& read = Make<LightProbes>();
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, written, read), written.size());
    ExpectSample(read);
    // Writing the result back and comparing all bytes reaches the values ExpectSample doesn't look
    // at, such as the positions of probes 0, 1 and 3.
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(read);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(written.begin(), written.end()));
}

// A stored slot list holds four entries. The binary read refuses lists of six and of two (their
// slots stay unoccluded, with one error naming the asset) and the record after them still reads
// right; the tolerant read keeps the first four of six and replaces two of a list of two.
TEST_F(LightProbesTest, SlotListsOfOtherLengthsAreRefusedByTheBinaryReadAndCutByTheTolerantRead)
{
    // The first record has three lists of a wrong length: six ints, two floats and six bytes. They
    // take 28, 12 and 12 bytes, the last with two of padding.
    test::HandWrittenBytes bytes = SampleBytesBeforeOcclusion();
    bytes.Int32(2);
    IntSlots(bytes, {5, 6, 7, 8, 9, 10});
    FloatSlots(bytes, {0.5f, 0.25f});
    ByteSlots(bytes, {0, 1, 2, 3, 2, 1});
    // The second record is well formed. It reads right only if the refused lists were stepped over
    // by their stored lengths; stepping by four slots instead would start this record in the wrong
    // place.
    IntSlots(bytes, {3, 1, -1, -1});
    FloatSlots(bytes, {0.75f, 1.0f, 1.0f, 1.0f});
    ByteSlots(bytes, {2, -1, -1, -1});
    bytes.Align();
    auto expectSecond = [](const LightProbeOcclusion& second) {
        EXPECT_EQ(second.m_ProbeOcclusionLightIndex[0], 3);
        EXPECT_EQ(second.m_ProbeOcclusionLightIndex[1], 1);
        EXPECT_EQ(second.m_Occlusion[0], 0.75f);
        EXPECT_EQ(second.m_OcclusionMaskChannel[0], 2);
    };

    LightProbes& read = Make<LightProbes>();
    // The name set here differs from the stored one. The error has to say 'Probes', so it must be
    // reported after the name has been read, not with the name the object had before.
    read.SetName("Damaged");
    {
        // The capture lasts for this block only. Three refused lists must produce one record that
        // gives their count, not one record each.
        test::LogCapture log;
        EXPECT_EQ(test::ReadObjectBytes(bytes.ToArray(), read), bytes.Size());
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].type, kLogTypeError);
        EXPECT_NE(log.Records()[0].message.find("'Probes'"), std::string::npos) << log.Records()[0].message;
        EXPECT_NE(log.Records()[0].message.find("3 occlusion lists"), std::string::npos) << log.Records()[0].message;
    }
    ASSERT_EQ(read.GetBakedLightOcclusion().size(), 2u);
    // A fresh record supplies the expected light indices, so the check follows the defaults of the
    // type: a refused list must leave its slots as constructed.
    const LightProbeOcclusion defaults;
    const LightProbeOcclusion& first = read.GetBakedLightOcclusion()[0];
    EXPECT_EQ(std::vector<int32_t>(first.m_ProbeOcclusionLightIndex, first.m_ProbeOcclusionLightIndex + 4),
              std::vector<int32_t>(defaults.m_ProbeOcclusionLightIndex, defaults.m_ProbeOcclusionLightIndex + 4));
    EXPECT_EQ(std::vector<float>(first.m_Occlusion, first.m_Occlusion + 4), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(std::vector<int8_t>(first.m_OcclusionMaskChannel, first.m_OcclusionMaskChannel + 4), (std::vector<int8_t>{-1, -1, -1, -1}));
    expectSecond(read.GetBakedLightOcclusion()[1]);

    TypeTree tree;
    // The tree describes fields, not lengths, so one built from the asset just read also fits the
    // bytes with the odd lists.
    test::BuildObjectTypeTree(read, tree);
    LightProbes& tolerant = Make<LightProbes>();
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes.ToArray(), tolerant), bytes.Size());
    ASSERT_EQ(tolerant.GetBakedLightOcclusion().size(), 2u);
    const LightProbeOcclusion& cut = tolerant.GetBakedLightOcclusion()[0];
    EXPECT_EQ(std::vector<int32_t>(cut.m_ProbeOcclusionLightIndex, cut.m_ProbeOcclusionLightIndex + 4), (std::vector<int32_t>{5, 6, 7, 8}));
    // The two stored floats replace slots 0 and 1, and the last two slots keep the default 1. The
    // lists of six around it lose their fifth and sixth values.
    EXPECT_EQ(std::vector<float>(cut.m_Occlusion, cut.m_Occlusion + 4), (std::vector<float>{0.5f, 0.25f, 1.0f, 1.0f}));
    EXPECT_EQ(std::vector<int8_t>(cut.m_OcclusionMaskChannel, cut.m_OcclusionMaskChannel + 4), (std::vector<int8_t>{0, 1, 2, 3}));
    expectSecond(tolerant.GetBakedLightOcclusion()[1]);

    // Written back, every list holds four again.
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(tolerant);
    // The binary read takes the rewritten bytes, and slot 1 still holds 0.25. Had the list been
    // written with two entries again, this read would have refused it and left 1.
    LightProbes& again = Make<LightProbes>();
    EXPECT_EQ(test::ReadObjectBytes(written, again), written.size());
    EXPECT_EQ(again.GetBakedLightOcclusion()[0].m_Occlusion[1], 0.25f);
}

// Every kind runs the list once; a remapping meets no reference.
TEST_F(LightProbesTest, EveryTransferKindAnnouncesTheChangeOnce)
{
    // The sample, its bytes and its tree are prepared before the loop. These steps announce as
    // well, which is why the counter is cleared for each case and not once at the top.
    LightProbes& probes = MakeSample();
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(probes);
    TypeTree tree;
    test::BuildObjectTypeTree(probes, tree);
    LightProbes& target = Make<LightProbes>();
    // Each case is a label for the failure message and a closure to run. The closures capture by
    // reference, so the objects declared above must stay alive until the loop is done.
    const struct
    {
        const char* kind;
        std::function<void()> run;
    } cases[] = {
        {"binary write", [&] { test::WriteObjectBytes(probes); }},
        {"binary read", [&] { test::ReadObjectBytes(written, target); }},
        {"type-tree build",
         [&] {
             // Builds into a tree of its own, because the tolerant read case after it still needs
             // the shared tree unchanged.
             TypeTree built;
             test::BuildObjectTypeTree(probes, built);
         }},
        {"tolerant read", [&] { test::ReadObjectWithStoredTree(tree, written, target); }},
        {"reference remapping",
         [&] {
             test::RecordingRemap remapper;
             PPtrRemapTransfer remap(kTransferOptionNone, remapper, true);
             probes.VirtualTransfer(remap);
             EXPECT_TRUE(remapper.visits.empty());
         }},
    };
    for (const auto& c : cases)
    {
        s_Announcements = 0;
        c.run();
        EXPECT_EQ(s_Announcements, 1) << c.kind;
    }
}

// Follows the counter through each change. Baked coefficients may be set to any of the lengths
// tried here, while a realtime buffer needs one entry for each probe. A refused buffer changes
// nothing and so announces nothing.
TEST_F(LightProbesTest, ChangesAnnounceAndARealtimeBufferMustFitTheProbes)
{
    LightProbes& probes = MakeSample();
    s_Announcements = 0;
    probes.ClearBakedCoefficients();
    EXPECT_EQ(s_Announcements, 1);
    EXPECT_EQ(probes.GetBakedCoefficients().size(), 4u) << "cleared, not shortened";
    EXPECT_EQ(probes.GetBakedCoefficients()[2].sh[5], 0.0f);
    probes.ResetBakedOcclusion();
    EXPECT_EQ(s_Announcements, 2);
    EXPECT_EQ(probes.GetBakedLightOcclusion()[0].m_ProbeOcclusionLightIndex[0], -1);
    EXPECT_EQ(probes.GetBakedLightOcclusion()[0].m_Occlusion[0], 1.0f);
    EXPECT_EQ(probes.GetBakedLightOcclusion()[0].m_OcclusionMaskChannel[0], -1);
    // Its own coefficients handed back: the leading ones stay.
    SphericalHarmonicsL2 baked[4];
    for (int p = 0; p < 4; ++p)
        baked[p] = SampleCoefficients(p);
    // Announcement three, and the call after it is the fourth. The fourth passes a pointer into
    // the very array it replaces, so the setter must not release or overwrite those values before
    // it has copied them.
    probes.SetBakedCoefficients(baked, 4);
    probes.SetBakedCoefficients(probes.GetBakedCoefficients().data(), 2);
    ASSERT_EQ(probes.GetBakedCoefficients().size(), 2u);
    EXPECT_EQ(probes.GetBakedCoefficients()[1].sh[7], SampleCoefficients(1).sh[7]);
    EXPECT_EQ(s_Announcements, 4);
    // A list of one for four probes is accepted. The view has to follow in both count and pointer,
    // or sampling would read beyond the shortened list.
    const SphericalHarmonicsL2 one = SampleCoefficients(9);
    probes.SetBakedCoefficients(&one, 1);
    EXPECT_EQ(s_Announcements, 5);
    EXPECT_EQ(probes.GetSetView().bakedCount, 1);
    EXPECT_EQ(probes.GetSetView().bakedCoefficients[0].sh[1], one.sh[1]);

    // The view points at this local array itself and takes no copy, as the pointer comparison
    // below shows. The buffer therefore has to outlive its use by the asset.
    SphericalHarmonicsL2 realtime[5];
    s_Announcements = 0;
    EXPECT_FALSE(probes.SetRealtimeCoefficients(realtime, 5)) << "five for four probes";
    EXPECT_EQ(probes.GetRealtimeCoefficients(), nullptr);
    EXPECT_EQ(s_Announcements, 0);
    EXPECT_TRUE(probes.SetRealtimeCoefficients(realtime, 4));
    EXPECT_EQ(probes.GetSetView().realtimeCoefficients, realtime);
    EXPECT_EQ(probes.GetSetView().realtimeCount, 4);
    // Too short is refused just like too long, and the buffer attached before stays in use. The
    // counter is still at 1 from the accepted call.
    EXPECT_FALSE(probes.SetRealtimeCoefficients(realtime, 3));
    EXPECT_EQ(probes.GetRealtimeCoefficients(), realtime) << "the buffer in place stays";
    EXPECT_EQ(s_Announcements, 1);
    // The count of 17 fits no set here, but it isn't checked when the pointer is null. Detaching
    // also ends the asset's hold on the local array before that goes out of scope; the asset
    // itself lives on until TearDown.
    EXPECT_TRUE(probes.SetRealtimeCoefficients(nullptr, 17)) << "null always detaches";
    EXPECT_EQ(probes.GetSetView().realtimeCoefficients, nullptr);
    EXPECT_EQ(probes.GetSetView().realtimeCount, 0);
    EXPECT_EQ(s_Announcements, 2);
}

// Stored cells that name what the lists do not hold are kept as stored, but the set gives
// sampling no cells, and the read says so once, naming the asset.
TEST_F(LightProbesTest, CellsOutsideTheirListsLeaveTheSetWithoutCells)
{
    // Each case damages one thing in the sample, which has probes 0 to 3 and cells 0 and 1. The
    // values 4 and 2 are the first ones past those lists, so a check that is off by one would let
    // them through.
    const struct
    {
        const char* what;
        int cell;
        int field; // 0-3 indices, 4-7 neighbours
        int32_t value;
        bool dropRays;
    } cases[] = {
        {"a probe past the positions", 0, 2, 4, false},     {"a negative probe", 0, 0, -1, false},
        {"a neighbour past the cells", 0, 5, 2, false},     {"a negative neighbour", 1, 7, -3, false},
        {"an outer cell without hull rays", 1, 0, 0, true},
    };
    for (const auto& c : cases)
    {
        LightProbes& source = MakeSample();
        LightProbeData data = SampleData();
        // Fields 0 to 3 pick an index and 4 to 7 a neighbour: field 5 is neighbors[1], field 7 is
        // neighbors[3]. In the hull ray case the write stores the 0 that is already there, so only
        // the rays are damaged.
        Tetrahedron& cell = data.m_Tetrahedralization.m_Tetrahedra[size_t(c.cell)];
        (c.field < 4 ? cell.indices[c.field] : cell.neighbors[c.field - 4]) = c.value;
        // Two rays remain, for probes 0 and 1, while the outer cell also uses probe 2. The inner
        // cell needs no rays, so the outer cell alone makes the set unusable.
        if (c.dropRays)
            data.m_Tetrahedralization.m_HullRays.resize(2);
        source.SetData(data);
        const dynamic_array<uint8_t> written = test::WriteObjectBytes(source);

        LightProbes& read = Make<LightProbes>();
        read.SetName("Damaged");
        // Opened after the damaged source was filled and written, and anew for each case, so the
        // single expected record can only come from the read that follows.
        test::LogCapture log;
        test::ReadObjectBytes(written, read);
        ASSERT_EQ(log.Records().size(), 1u) << c.what;
        EXPECT_EQ(log.Records()[0].type, kLogTypeError) << c.what;
        EXPECT_NE(log.Records()[0].message.find("'Probes'"), std::string::npos) << log.Records()[0].message;
        EXPECT_EQ(log.Records()[0].instanceID, read.GetInstanceID());
        // One bad cell takes all cells away from sampling, even though the other cell is sound:
        // the view gets a null pointer with a count of 0. The asset's own count stays at 2.
        EXPECT_FALSE(read.HasUsableCells()) << c.what;
        EXPECT_EQ(read.GetSetView().tetrahedronCount, 0) << c.what;
        EXPECT_EQ(read.GetSetView().tetrahedra, nullptr) << c.what;
        EXPECT_EQ(read.GetSetView().probeCount, 4) << "the probes stay";
        EXPECT_EQ(read.GetTetrahedronCount(), 2) << "the stored cells stay";
        // Reading and writing a damaged asset must not alter it. If the cells were dropped or
        // repaired on read, these bytes would differ from the stored ones.
        const dynamic_array<uint8_t> again = test::WriteObjectBytes(read);
        EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(written.begin(), written.end())) << c.what;
    }
    // The sample itself reads without a word.
    LightProbes& sound = MakeSample();
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(sound);
    LightProbes& read = Make<LightProbes>();
    test::LogCapture log;
    test::ReadObjectBytes(written, read);
    EXPECT_TRUE(log.Records().empty());
    EXPECT_TRUE(read.HasUsableCells());
}

TEST(ProbeSetLookup, SortsByTheHashWordsAsUnsignedNumbersAndFindsOffsets)
{
    LightProbeData data;
    // Adds a set of size 1. The offsets double as the expected rank, 0, 10, 20, 30, while the
    // calls below add them as 30, 20, 10, 0. The first word with its top bit set would sort first
    // if compared as signed, and the entry with first word 1 shows that a huge second word doesn't
    // outweigh the first.
    auto set = [&](uint64_t first, uint64_t second, int32_t offset) {
        ProbeSetIndex entry;
        entry.m_Hash.hash1 = first;
        entry.m_Hash.hash2 = second;
        entry.m_Offset = offset;
        entry.m_Size = 1;
        data.m_ProbeSets.push_back(entry);
    };
    set(0x8000000000000000ull, 0, 30);
    set(5, 9, 20);
    set(5, 2, 10);
    set(1, 0xFFFFFFFFFFFFFFFFull, 0);
    ProbeSetLookup lookup;
    // A leftover entry from an earlier build. The builder has to clear the lookup, not append to
    // it.
    lookup.push_back(ProbeSetLookupEntry{});
    BuildProbeSetLookup(data, lookup);
    ASSERT_EQ(lookup.size(), 4u) << "the old entries are gone";
    std::vector<int32_t> order;
    for (const ProbeSetLookupEntry& entry : lookup)
    {
        order.push_back(entry.value.m_Offset);
        EXPECT_EQ(entry.key, entry.value.m_Hash);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{0, 10, 20, 30}));
    Hash128 key;
    key.hash1 = 5, key.hash2 = 9;
    EXPECT_EQ(FindProbeSetOffset(lookup, key), 20);
    // The hash (5, 3) would sort between the stored (5, 2) and (5, 9). A search that stops at the
    // nearest entry without comparing the whole hash would return 10 or 20 here.
    key.hash2 = 3;
    EXPECT_EQ(FindProbeSetOffset(lookup, key), -1);
    // The last entry in sorted order. It is found only if the search compares words as unsigned,
    // just as the sort does.
    key.hash1 = 0x8000000000000000ull, key.hash2 = 0;
    EXPECT_EQ(FindProbeSetOffset(lookup, key), 30);
    EXPECT_EQ(FindProbeSetOffset(ProbeSetLookup(), key), -1);
}

TEST(LightProbeDataPositions, AnIndexOutsideTheProbesHasNoPosition)
{
    const LightProbeData data = SampleData();
    const Vector3f* position = nullptr;
    EXPECT_TRUE(data.GetPosition(3, position));
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(*position, Vector3f(0, 0, 0));
    // Cleared so that the checks below can tell whether a refused index wrote to the output. 4 is
    // the first index past the four probes.
    position = nullptr;
    EXPECT_FALSE(data.GetPosition(4, position));
    EXPECT_FALSE(data.GetPosition(-1, position));
    EXPECT_EQ(position, nullptr);
}

// The weights of p in the tetrahedron of probes a, b, c, d (sum 1), by Cramer's rule.
std::array<double, 4> Barycentric(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d)
{
    // Determinant of a 3x3 matrix, expanded along its first row.
    auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    // The columns are the edges from d to a, b and c, and r is p as seen from d. The weights solve
    // m * w = r. The four points must not lie in one plane, since the determinant would then be 0
    // and the division below meaningless. Doubles keep this reference finer than the float results
    // it judges.
    const double m[3][3] = {{a.x - d.x, b.x - d.x, c.x - d.x}, {a.y - d.y, b.y - d.y, c.y - d.y}, {a.z - d.z, b.z - d.z, c.z - d.z}};
    const double r[3] = {p.x - d.x, p.y - d.y, p.z - d.z};
    std::array<double, 4> w{};
    // Weight i is the determinant with column i replaced by r, over the plain determinant. For the
    // corner probes m is the identity, so p = (0.2, 0.3, 0.1) gives 0.2, 0.3 and 0.1, and the
    // remainder 0.4 goes to d.
    for (int column = 0; column < 3; ++column)
    {
        double replaced[3][3];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                replaced[row][col] = col == column ? r[row] : m[row][col];
        w[size_t(column)] = det(replaced) / det(m);
    }
    w[3] = 1.0 - w[0] - w[1] - w[2];
    return w;
}

// The corner tetrahedron with the matrix a baker stores: the inverse of its edges to probe 3,
// which for these probes is the identity.
LightProbeData CornerCellData()
{
    LightProbeData data = SampleData();
    Tetrahedron& inner = data.m_Tetrahedralization.m_Tetrahedra[0];
    // Clears the storage pattern first. Held by columns, elements 0, 4 and 8 are the diagonal of
    // the 3x3 part, and the last column, 9 to 11, stays zero.
    for (int k = 0; k < 12; ++k)
        inner.matrix[k] = 0.0f;
    inner.matrix[0] = inner.matrix[4] = inner.matrix[8] = 1.0f;
    // Drops the outer cell. The neighbours have to be redirected to 0 afterwards: they named cell
    // 1, which would now lie outside the list and cost the set its cells. The reference is used
    // again after shrinking, which relies on resize leaving the first element in place.
    data.m_Tetrahedralization.m_Tetrahedra.resize(1);
    inner.neighbors[0] = inner.neighbors[1] = inner.neighbors[2] = inner.neighbors[3] = 0;
    return data;
}

// The set's view hands sampling the asset's arrays: the lightmap settings see its probes and
// cells, and a context filled from them blends the probes with the position's own barycentric
// weights.
TEST_F(LightProbesTest, TheSetIsServedToSampling)
{
    // Only the geometry is replaced. The baked coefficients and occlusion from MakeSample stay,
    // and the blending below is checked against them.
    LightProbes& probes = MakeSample();
    probes.SetData(CornerCellData());
    // The same address, not an equal copy: sampling sees later changes of the asset through this
    // view.
    EXPECT_EQ(GetLightProbeSetView(&probes), &probes.GetSetView());
    Texture2D& texture = Make<Texture2D>();
    EXPECT_EQ(GetLightProbeSetView(&texture), nullptr) << "no probe set";

    LightmapSettings& settings = Make<LightmapSettings>();
    // The lookup has to cope with each missing link in turn: no settings in the manager slot,
    // settings without a set, and settings that refer to an object of another type.
    EXPECT_EQ(GetActiveLightProbes(), nullptr) << "no lightmap settings";
    SetGameManagerByIndex(kManagerSlotLightmapSettings, &settings);
    EXPECT_EQ(GetActiveLightProbes(), nullptr);
    settings.SetLightProbes(&texture);
    EXPECT_FALSE(settings.HasLightProbePositions());
    EXPECT_EQ(GetActiveLightProbes(), nullptr) << "not a probe set";
    settings.SetLightProbes(&probes);
    EXPECT_EQ(GetActiveLightProbes(), &probes);
    EXPECT_TRUE(settings.HasLightProbePositions());
    EXPECT_TRUE(settings.HasLightProbeTetrahedra());

    SphericalHarmonicsL2 ambient;
    // A value no blend of the sample can reach, since its coefficients stay below 4. Seeing 42
    // later means the result came from the ambient term.
    ambient.sh[0] = 42.0f;
    ProbeSamplingContext context;
    context.Init(&settings, ambient);
    ASSERT_EQ(context.flags, kProbeContextHasPositions | kProbeContextHasTetrahedra);
    const Vector3f p(0.2f, 0.3f, 0.1f);
    ProbeInterpolation where;
    // The second argument, 7, names no cell of this one-cell set, and the search must still end in
    // cell 0.
    ASSERT_TRUE(context.FindTetrahedron(p, 7, where));
    EXPECT_EQ(where.tetrahedron, 0);
    const LightProbeData& data = probes.GetData();
    // The weights come out as 0.2, 0.3, 0.1 and 0.4. Light 2 is thus seen at 0.2 * 0.25 + 0.3 +
    // 0.1 + 0.4 = 0.85.
    const std::array<double, 4> w = Barycentric(p, data.m_Positions[0], data.m_Positions[1], data.m_Positions[2], data.m_Positions[3]);
    SphericalHarmonicsL2 blended;
    context.InterpolateSHOrAmbient(where, kProbeSHAll, blended);
    for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
    {
        // Coefficient k should be 0.3 * 1 + 0.1 * 2 + 0.4 * 3 = 1.7, plus k / 64, because the
        // weights sum to 1. Weights given to the wrong probes would shift the 1.7.
        double expected = 0.0;
        for (int probe = 0; probe < 4; ++probe)
            expected += w[size_t(probe)] * SampleCoefficients(probe).sh[k];
        EXPECT_NEAR(blended.sh[k], expected, 1e-5) << k;
    }
    // Probe 0's occlusion of light 2, blended; 1 from the others.
    EXPECT_NEAR(context.InterpolateLightOcclusionByIndex(where, 2), w[0] * 0.25 + w[1] + w[2] + w[3], 1e-5);

    // The stored form's walk gives the same cell and weights.
    int32_t cell = 3;
    // Starting values the call could not produce for this point, so an output left unwritten is
    // noticed. The ray parameter is the one that must keep its value. The start cell 3 also lies
    // outside the one-cell list.
    Vector4f weights(9, 9, 9, 9);
    float ray = 5.0f;
    EXPECT_TRUE(FindTetrahedronWeights(data, p, cell, weights, ray));
    EXPECT_EQ(cell, 0);
    EXPECT_NEAR(weights.x, w[0], 1e-5);
    EXPECT_NEAR(weights.w, w[3], 1e-5);
    EXPECT_EQ(ray, 5.0f) << "an inner cell writes no ray parameter";

    // A set without probes is no set to sampling.
    probes.SetData(LightProbeData());
    // The context was filled from the arrays just replaced, so it has to be initialised again
    // before use. With no flags set, interpolation falls back to the ambient term, even though the
    // position passed in still holds the earlier cell and weights.
    context.Init(&settings, ambient);
    EXPECT_EQ(context.flags, 0);
    context.InterpolateSHOrAmbient(where, kProbeSHAll, blended);
    EXPECT_EQ(blended.sh[0], 42.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
