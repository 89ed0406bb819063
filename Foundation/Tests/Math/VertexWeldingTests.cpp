/*
 * Checks vertex welding, which merges vertices with equal positions and nearly equal attributes,
 * keeps the first of each group and redirects the index list through a remap table from old to new
 * vertex numbers. Hand-written tables cover one rule at a time: matching, order, unchanged lists,
 * rejected input and the hash bucket. The last test generates meshes, writes them as text before
 * the weld changes them, and compares the results line by line with those of a Python script.
 * Floats are written as bit patterns, because == cannot tell -0 from +0 and a NaN equals nothing.
 */
#include "Foundation/Math/VertexWelding.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
uint32_t Bits(float value)
{
    // memcpy reads the pattern without the undefined behaviour of a pointer cast between types.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Callers name T because it cannot be deduced from a braced list.
template<class T>
dynamic_array<T> ArrayOf(const std::vector<T>& values)
{
    dynamic_array<T> array;
    for (const T& value : values)
        array.push_back(value);
    return array;
}

template<class T>
std::vector<T> VectorOf(const dynamic_array<T>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

// Only the first float and the first integer vary, so a failing row points at one field.
VertexWeldAttributes Attributes(float f0, int32_t i0 = 0) { return VertexWeldAttributes{{f0, 0.5f, -0.25f, 1.0f}, {i0, 7, -3, 0}}; }

// Stricter than ==, which accepts -0 for +0, and unlike it true for two NaNs with the same bits.
bool SameBits(const Vector3f& a, const Vector3f& b) { return Bits(a.x) == Bits(b.x) && Bits(a.y) == Bits(b.y) && Bits(a.z) == Bits(b.z); }
bool SameBits(const VertexWeldAttributes& a, const VertexWeldAttributes& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Two vertices at one position whose attribute records differ as a row says: merged or not.
TEST(VertexWelding, AttributesDecideBetweenVerticesAtOnePosition)
{
    struct Case
    {
        const char* name;
        VertexWeldAttributes second;
        bool merged;
    };
    // The rows place the float tolerance between 5e-7 and 2e-6 and try both signs of the larger
    // gap. Integers get none: a difference of one keeps the vertices apart.
    const Case cases[] = {
        {"equal", Attributes(0.1f), true},
        {"float 5e-7 apart", Attributes(0.1f + 5e-7f), true},
        {"float 2e-6 apart", Attributes(0.1f + 2e-6f), false},
        {"float 2e-6 apart the other way", Attributes(0.1f - 2e-6f), false},
        {"integer differs by one", Attributes(0.1f, 1), false},
        {"float is NaN", Attributes(kNaN), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<Vector3f> positions = ArrayOf<Vector3f>({{1, 2, 3}, {1, 2, 3}});
        dynamic_array<VertexWeldAttributes> attributes = ArrayOf<VertexWeldAttributes>({Attributes(0.1f), c.second});
        // The second vertex is named first and last, so a weld has two entries to redirect, while
        // an unmerged list must keep its order.
        dynamic_array<uint32_t> indices = ArrayOf<uint32_t>({1, 0, 1});
        dynamic_array<uint32_t> remap;
        EXPECT_EQ(WeldVertices(positions, attributes, indices, remap), c.merged);
        if (c.merged)
        {
            EXPECT_EQ(positions.size(), 1u);
            ASSERT_EQ(attributes.size(), 1u);
            EXPECT_TRUE(SameBits(attributes[0], Attributes(0.1f))) << "the first occurrence's record is kept";
            EXPECT_EQ(VectorOf(remap), (std::vector<uint32_t>{0, 0}));
            EXPECT_EQ(VectorOf(indices), (std::vector<uint32_t>{0, 0, 0}));
        }
        else
        {
            EXPECT_EQ(positions.size(), 2u);
            EXPECT_EQ(attributes.size(), 2u);
            EXPECT_EQ(VectorOf(remap), (std::vector<uint32_t>{0, 1}));
            EXPECT_EQ(VectorOf(indices), (std::vector<uint32_t>{1, 0, 1}));
        }
    }
}

// Positions match only when equal as floats: signed zeros meet, NaNs never do.
TEST(VertexWelding, PositionsMatchByFloatEquality)
{
    struct Case
    {
        const char* name;
        Vector3f first;
        Vector3f second;
        bool merged;
    };
    // Positions get no tolerance: the float next to 1.0 is already a different position. The NaN
    // row has identical bits, so matching by bits would merge it.
    const Case cases[] = {
        {"-0 and +0 in x", {0.0f, 1, 2}, {-0.0f, 1, 2}, true},
        {"+0 and -0 in y", {5, 0.0f, 2}, {5, -0.0f, 2}, true},
        {"-0 and +0 in z", {5, 1, -0.0f}, {5, 1, 0.0f}, true},
        {"all three signed zeros", {-0.0f, -0.0f, -0.0f}, {0.0f, 0.0f, 0.0f}, true},
        {"NaN with the same bits", {kNaN, 1, 2}, {kNaN, 1, 2}, false},
        {"one unit in the last place apart", {1, 1, 1}, {std::nextafter(1.0f, 2.0f), 1, 1}, false},
        {"coordinates swapped", {1, 2, 3}, {2, 1, 3}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<Vector3f> positions = ArrayOf<Vector3f>({c.first, c.second});
        dynamic_array<uint32_t> indices = ArrayOf<uint32_t>({0, 1});
        dynamic_array<uint32_t> remap;
        EXPECT_EQ(WeldVertexPositions(positions, indices, remap), c.merged);
        EXPECT_EQ(positions.size(), c.merged ? 1u : 2u);
        // The zero rows need the bit check, since a survivor whose zero changed sign would still
        // pass ==.
        EXPECT_TRUE(SameBits(positions[0], c.first)) << "the first occurrence is kept bit for bit";
        EXPECT_EQ(VectorOf(indices), c.merged ? (std::vector<uint32_t>{0, 0}) : (std::vector<uint32_t>{0, 1}));
    }
}

TEST(VertexWelding, KeepsFirstOccurrencesInTheirOrderAndCompactsInPlace)
{
    const Vector3f a(1, 0, 0), b(0, 1, 0), c(0, 0, 1), d(-4, 8, 0.5f);
    // Duplicates lie between the first occurrences, so later survivors must move down: d goes from
    // slot 6 to slot 3.
    dynamic_array<Vector3f> positions = ArrayOf<Vector3f>({a, b, a, c, b, b, d, a});
    dynamic_array<VertexWeldAttributes> attributes;
    // Steps of 1e-7 add up to 7e-7 at most, near enough to merge, yet each record has its own bits
    // and shows which vertex it came from.
    for (int i = 0; i < 8; ++i)
        attributes.push_back(Attributes(0.25f + 1e-7f * static_cast<float>(i)));
    dynamic_array<uint32_t> indices = ArrayOf<uint32_t>({7, 6, 5, 4, 3, 2, 1, 0});
    dynamic_array<uint32_t> remap;
    // An unchanged address after the weld shows that the list was not moved to new storage.
    const Vector3f* storage = positions.data();

    ASSERT_TRUE(WeldVertices(positions, attributes, indices, remap));
    EXPECT_EQ(positions.data(), storage) << "compacted in place";
    ASSERT_EQ(positions.size(), 4u);
    EXPECT_TRUE(SameBits(positions[0], a) && SameBits(positions[1], b) && SameBits(positions[2], c) && SameBits(positions[3], d));
    ASSERT_EQ(attributes.size(), 4u);
    const int firstOccurrence[] = {0, 1, 3, 6};
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(SameBits(attributes[k], Attributes(0.25f + 1e-7f * static_cast<float>(firstOccurrence[k])))) << k;
    // Entry k holds the new number of old vertex k: vertex 6 was d and is now 3. The indices go
    // through this table, so 7, 6, 5 become 0, 3, 1.
    EXPECT_EQ(VectorOf(remap), (std::vector<uint32_t>{0, 1, 0, 2, 1, 1, 3, 0}));
    EXPECT_EQ(VectorOf(indices), (std::vector<uint32_t>{0, 3, 1, 1, 2, 0, 1, 0}));
}

TEST(VertexWelding, UniqueVerticesAnswerFalseAndLeaveTheListsAlone)
{
    dynamic_array<Vector3f> positions = ArrayOf<Vector3f>({{1, 2, 3}, {3, 2, 1}, {0, 0, 0}, {-1, -2, -3}});
    dynamic_array<VertexWeldAttributes> attributes =
        ArrayOf<VertexWeldAttributes>({Attributes(1), Attributes(1), Attributes(1), Attributes(1)});
    dynamic_array<uint32_t> indices = ArrayOf<uint32_t>({3, 3, 0, 2});
    // Stale entries: the table has to be replaced, not appended to, even when nothing merges.
    dynamic_array<uint32_t> remap = ArrayOf<uint32_t>({9, 9});

    EXPECT_FALSE(WeldVertices(positions, attributes, indices, remap));
    EXPECT_EQ(positions.size(), 4u);
    EXPECT_TRUE(SameBits(positions[1], Vector3f(3, 2, 1)));
    EXPECT_EQ(attributes.size(), 4u);
    EXPECT_EQ(VectorOf(indices), (std::vector<uint32_t>{3, 3, 0, 2}));
    EXPECT_EQ(VectorOf(remap), (std::vector<uint32_t>{0, 1, 2, 3})) << "the remap table is the identity";
}

TEST(VertexWelding, NoVerticesAnswersFalseWithAnEmptyRemapTable)
{
    dynamic_array<Vector3f> positions;
    dynamic_array<uint32_t> indices;
    // A leftover entry shows that the table is cleared for an empty mesh.
    dynamic_array<uint32_t> remap = ArrayOf<uint32_t>({4});
    EXPECT_FALSE(WeldVertexPositions(positions, indices, remap));
    EXPECT_TRUE(remap.empty());
}

// Mesh data is outside input: a bad index or a mismatched attribute list changes nothing.
TEST(VertexWelding, RejectsBadIndicesAndAttributeCountsBeforeChangingAnything)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> indices;
        size_t attributeCount;
        const char* message;
    };
    // The first row tests the limit: 3 is the first index past vertices 0 to 2. The second row
    // also has no attribute records for its three vertices, yet the index message must be logged.
    const Case cases[] = {
        {"index equal to the vertex count", {0, 1, 3}, 3, "index 3 at position 2 is out of range for 3 vertices"},
        {"index far out of range", {0xFFFFFFFFu}, 0, "index 4294967295 at position 0 is out of range for 3 vertices"},
        {"too few attribute records", {0, 1, 2}, 2, "2 attribute records for 3 vertices"},
        {"too many attribute records", {0, 1, 2}, 4, "4 attribute records for 3 vertices"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Vertices 0 and 2 are duplicates, so a weld that went ahead would show.
        dynamic_array<Vector3f> positions = ArrayOf<Vector3f>({{1, 1, 1}, {2, 2, 2}, {1, 1, 1}});
        dynamic_array<VertexWeldAttributes> attributes;
        for (size_t i = 0; i < c.attributeCount; ++i)
            attributes.push_back(Attributes(0));
        dynamic_array<uint32_t> indices = ArrayOf<uint32_t>(c.indices);
        // These entries must survive a rejection, whereas a valid mesh without duplicates gets the
        // identity table.
        dynamic_array<uint32_t> remap = ArrayOf<uint32_t>({5, 6});

        test::LogCapture capture;
        EXPECT_FALSE(WeldVertices(positions, attributes, indices, remap));
        EXPECT_TRUE(capture.Contains(c.message)) << (capture.Messages().empty() ? "" : capture.Messages()[0]);
        EXPECT_EQ(positions.size(), 3u);
        EXPECT_EQ(attributes.size(), c.attributeCount);
        EXPECT_EQ(VectorOf(indices), c.indices);
        EXPECT_EQ(VectorOf(remap), (std::vector<uint32_t>{5, 6}));
    }
    dynamic_array<Vector3f> none;
    dynamic_array<uint32_t> indices = ArrayOf<uint32_t>({0});
    dynamic_array<uint32_t> remap;
    test::LogCapture capture;
    EXPECT_FALSE(WeldVertexPositions(none, indices, remap)) << "any index is out of range without vertices";
    EXPECT_TRUE(capture.Contains("out of range for 0 vertices"));
}

// Values worked out by hand from the bit patterns (1.0 is 0x3F800000, 2.0 0x40000000 ...).
TEST(VertexWelding, BucketMixesTheThreeBitPatterns)
{
    struct Case
    {
        Vector3f position;
        uint32_t mask;
        uint32_t bucket;
    };
    // The mask keeps the low bits: 46317 & 7 = 5. Zeros of either sign must share a bucket, since
    // they compare equal and the hash lookup would otherwise miss the match.
    const Case cases[] = {
        {{1, 2, 3}, 0xFFFF, 46317},                                     // h = 0x3B400000
        {{1, 2, 3}, 7, 5},          {{-1.5f, 0.25f, 8}, 0xFFFF, 58489}, // h = 0x1E400000: the sign bit falls to the mask
        {{0, 0, 1}, 0xFFFF, 35106},                                     // h = 0x48800000
        {{0, 0, 0}, 0xFFFF, 0},     {{-0.0f, -0.0f, -0.0f}, 0xFFFF, 0}, {{0, 0, -0.0f}, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VertexWeldBucket(c.position, c.mask), c.bucket) << c.position.x << " " << c.position.y << " " << c.position.z;
}

// Random meshes full of repeated values, welded here and by a Python reference of the same
// rules written without the hash table.
struct RandomMesh
{
    dynamic_array<Vector3f> positions;
    dynamic_array<VertexWeldAttributes> attributes;
    dynamic_array<uint32_t> indices;
};

// Produces the same sequence for a seed on every run. Each call of Next advances the state, so
// adding or moving a call changes the values drawn after it.
class MeshSource
{
public:
    explicit MeshSource(uint32_t seed) : m_State(seed) {}
    // Returns a value from 0 to bound - 1; bound must not be 0, as % would divide by zero.
    uint32_t Next(uint32_t bound)
    {
        m_State = m_State * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so the lowest eight are
        // dropped.
        return (m_State >> 8) % bound;
    }
    float Coordinate()
    {
        // Three of the eight entries are zeros of either sign, and one is NaN, which keeps its
        // vertex from merging with any other.
        static const float kValues[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.25f, kNaN, -0.0f};
        return kValues[Next(8)];
    }
    float AttributeFloat()
    {
        // The values around 0.25 lie up to 2.5e-6 apart, on both sides of the tolerance. A near
        // match is not transitive, so the outcome can depend on which vertex a later one is
        // compared with.
        static const float kValues[] = {0.25f, 0.25f + 5e-7f, 0.25f - 5e-7f, 0.25f + 2e-6f, 0.25f + 1e-6f, 0.25f, 0.0f, -0.0f};
        return kValues[Next(8)];
    }
    RandomMesh Make(bool withAttributes)
    {
        RandomMesh mesh;
        // Gives 0 to 47 vertices, so an empty mesh can occur too.
        const uint32_t count = Next(48);
        for (uint32_t i = 0; i < count; ++i)
        {
            // z is drawn about one time in four and is 1.0 otherwise, which makes equal positions
            // common in so small a mesh.
            mesh.positions.push_back(Vector3f(Coordinate(), Coordinate(), Next(4) == 0 ? Coordinate() : 1.0f));
            if (withAttributes)
            {
                VertexWeldAttributes record = {{AttributeFloat(), 1.0f, Next(6) == 0 ? AttributeFloat() : 0.0f, 2.0f},
                                               {0, static_cast<int32_t>(Next(5) == 0), 0, -1}};
                mesh.attributes.push_back(record);
            }
        }
        // Up to three indices per vertex. The check for 0 keeps Next(count) from being called with
        // a bound of 0.
        const uint32_t indexCount = count == 0 ? 0 : Next(3 * count + 1);
        for (uint32_t i = 0; i < indexCount; ++i)
            mesh.indices.push_back(Next(count));
        return mesh;
    }

private:
    uint32_t m_State;
};

std::string VertexLine(const Vector3f& position, const VertexWeldAttributes* attributes)
{
    // The longest line has 112 characters: 28 for the position, 36 for four floats and 48 for four
    // integers of up to 11 characters with their spaces.
    char text[256];
    int length = std::snprintf(text, sizeof(text), "v %08x %08x %08x", Bits(position.x), Bits(position.y), Bits(position.z));
    if (attributes != nullptr)
        std::snprintf(text + length, sizeof(text) - static_cast<size_t>(length), " %08x %08x %08x %08x %d %d %d %d",
                      Bits(attributes->floats[0]), Bits(attributes->floats[1]), Bits(attributes->floats[2]), Bits(attributes->floats[3]),
                      attributes->integers[0], attributes->integers[1], attributes->integers[2], attributes->integers[3]);
    return text;
}

std::string NumberLine(const char* tag, const dynamic_array<uint32_t>& values)
{
    std::string line = tag;
    for (uint32_t value : values)
        line += " " + std::to_string(value);
    return line;
}

std::string MeshText(const RandomMesh& mesh)
{
    // A mesh without vertices is written as one without attributes, whatever it was made as; the
    // weld loop below decides in the same way.
    const bool withAttributes = !mesh.attributes.empty();
    std::string text = "mesh " + std::to_string(mesh.positions.size()) + (withAttributes ? " 1\n" : " 0\n");
    for (size_t i = 0; i < mesh.positions.size(); ++i)
        text += VertexLine(mesh.positions[i], withAttributes ? &mesh.attributes[i] : nullptr) + "\n";
    return text + NumberLine("i", mesh.indices) + "\n";
}

TEST(VertexWelding, RandomMeshesMatchThePythonReference)
{
    MeshSource source(20240611u);
    std::vector<RandomMesh> meshes;
    std::string input;
    for (int i = 0; i < 300; ++i)
    {
        // Every third mesh, beginning with the first, has positions only.
        meshes.push_back(source.Make(i % 3 != 0));
        // Written out now, since the weld further down changes the meshes in place.
        input += MeshText(meshes.back());
    }
    test::TempFolder folder;
    const std::string path = folder.WriteFile("meshes.txt", input);
    const std::string expected = test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_VERTEX_WELD_REFERENCE + " " + path);
    ASSERT_FALSE(expected.empty()) << "the reference did not run";

    std::string actual;
    int welded = 0;
    for (RandomMesh& mesh : meshes)
    {
        dynamic_array<uint32_t> remap;
        const bool withAttributes = !mesh.attributes.empty();
        const bool result = withAttributes ? WeldVertices(mesh.positions, mesh.attributes, mesh.indices, remap)
                                           : WeldVertexPositions(mesh.positions, mesh.indices, remap);
        welded += result ? 1 : 0;
        actual += std::string("result ") + (result ? "1" : "0") + "\n" + NumberLine("remap", remap) + "\n";
        // The size is read after the weld, so these are the surviving vertices only.
        for (size_t i = 0; i < mesh.positions.size(); ++i)
            actual += VertexLine(mesh.positions[i], withAttributes ? &mesh.attributes[i] : nullptr) + "\n";
        actual += NumberLine("i", mesh.indices) + "\n";
    }
    // Both outcomes must occur among the 300 meshes, or the comparison would leave one of them
    // untried.
    EXPECT_GT(welded, 100) << "the meshes should mostly hold duplicates";
    EXPECT_LT(welded, 300) << "and some should hold none";
    std::istringstream actualLines(actual), expectedLines(expected);
    std::string actualLine, expectedLine;
    int line = 0;
    while (std::getline(expectedLines, expectedLine))
    {
        ++line;
        // The assertions stop at the first difference, as one missing line would shift all those
        // after it.
        ASSERT_TRUE(std::getline(actualLines, actualLine)) << "output ends before line " << line;
        ASSERT_EQ(actualLine, expectedLine) << "line " << line;
    }
    EXPECT_FALSE(std::getline(actualLines, actualLine)) << "output goes on after line " << line;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
