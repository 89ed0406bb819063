// The heightmap against a NumPy model of the same rules (heightmap_reference.py, single precision
// where the engine computes in it): patch errors, min and max, bounds, interpolated heights,
// normals and steepness, patch vertices read across neighbours; the model with the other cell
// diagonal or without the last-row rule fails, so the comparison can tell. Incremental and
// deferred recomputes against a full one, the rows of resolutions, quantisation and stored level
// counts, the physics height field's samples, rebuilds and out-of-memory path, and a test script
// hearing the changes.
#include "Modules/Terrain/Heightmap.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/Tests/TerrainTestBytes.h"
#include "PlatformLayers/PhysicsEngine/Geometry/PhysicsEngineGeometry.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const std::string kModel = std::string(MORIX_TERRAIN_FIXTURES) + "/heightmap_reference.py";

int32_t Side(int32_t levels) { return 16 * (1 << levels) + 1; }

// Distance in representable floats; a NaN is far from everything.
int64_t UlpDistance(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return INT64_MAX;
    const auto ordered = [](float value) {
        int32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits < 0 ? int64_t(INT32_MIN) - int64_t(bits) : int64_t(bits);
    };
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// Fills a heightmap of the given level count with samples through SetHeights (values s / 32766,
// which quantise back to s).
void Fill(Heightmap& map, int32_t levels, const std::vector<int32_t>& samples)
{
    const int32_t side = Side(levels);
    map.SetResolution(side);
    ASSERT_EQ(map.GetWidth(), side);
    std::vector<float> values(size_t(side) * size_t(side));
    for (int32_t ix = 0; ix < side; ++ix)
        for (int32_t iz = 0; iz < side; ++iz)
            values[size_t(iz) * size_t(side) + size_t(ix)] = float(samples[size_t(ix) * size_t(side) + size_t(iz)]) / 32766.0f;
    map.SetHeights(0, 0, side, side, values.data());
    for (size_t k = 0; k < samples.size(); ++k)
        ASSERT_EQ(map.GetHeights()[k], samples[k]) << k;
}

std::vector<int32_t> RandomSamples(int32_t levels, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> sample(0, 32766);
    std::vector<int32_t> samples(size_t(Side(levels)) * size_t(Side(levels)));
    for (int32_t& s : samples)
        s = sample(random);
    return samples;
}

// The model's description of a map: "map ID L scale multiplier neighbours samples".
void DescribeMap(std::ostringstream& out, int id, const Heightmap& map, const Vector3f& multiplier, const int neighbours[4])
{
    out.precision(9);
    out << "map " << id << " " << map.GetLevels() << " " << map.GetScale().x << " " << map.GetScale().y << " " << map.GetScale().z << " "
        << multiplier.x << " " << multiplier.y << " " << multiplier.z;
    for (int k = 0; k < 4; ++k)
        out << " " << neighbours[k];
    out << "\n";
    for (int16_t s : map.GetHeights())
        out << s << " ";
    out << "\n";
}

struct Query
{
    std::vector<Vector2f> points;
    std::vector<Vector2f> normalPoints;
    std::vector<std::pair<int32_t, int32_t>> samples;
    struct Patch
    {
        int32_t px, pz, level;
    };
    std::vector<Patch> patches;
};

void DescribeQuery(std::ostringstream& out, int id, const Query& query)
{
    out.precision(9);
    out << "query " << id << "\npoints " << query.points.size() << "\n";
    for (const Vector2f& p : query.points)
        out << p.x << " " << p.y << "\n";
    out << "normals " << query.normalPoints.size() << "\n";
    for (const Vector2f& p : query.normalPoints)
        out << p.x << " " << p.y << "\n";
    out << "samples " << query.samples.size() << "\n";
    for (const auto& s : query.samples)
        out << s.first << " " << s.second << "\n";
    out << "patches " << query.patches.size() << "\n";
    for (const Query::Patch& p : query.patches)
        out << p.px << " " << p.pz << " " << p.level << "\n";
    out << "end\n";
}

std::vector<float> RunModel(const std::string& input, const std::vector<std::string>& switches = {})
{
    std::istringstream answer(test::RunPythonFixture(kModel, {}, input, switches));
    std::vector<float> values;
    float value = 0.0f;
    while (answer >> value)
        values.push_back(value);
    return values;
}

// Mismatches per kind of answer, with the first of each named.
struct Mismatches
{
    int errors = 0, minMax = 0, bounds = 0, heights = 0, normals = 0, steepness = 0, sampleNormals = 0, vertices = 0;
    std::string first;
    void Note(int& kind, const std::string& what)
    {
        if (kind++ == 0)
            first += what + "\n";
    }
    int Total() const { return errors + minMax + bounds + heights + normals + steepness + sampleNormals + vertices; }
};

struct NeighborRecord final : HeightmapNeighbors
{
    const Heightmap* map = nullptr;
    const NeighborRecord* slots[4] = {nullptr, nullptr, nullptr, nullptr};
    const HeightmapNeighbors* GetNeighbor(int slot) const override { return slot >= 0 && slot < 4 ? slots[slot] : nullptr; }
    const Heightmap* GetNeighborHeightmap() const override { return map; }
};

Mismatches Compare(const Heightmap& map, const Query& query, const std::vector<float>& expected, const HeightmapNeighbors* record)
{
    Mismatches result;
    size_t at = 0;
    const auto next = [&]() { return at < expected.size() ? expected[at++] : NAN; };
    const auto describe = [](const char* what, size_t index, float got, float want) {
        std::ostringstream text;
        text.precision(9);
        text << what << " " << index << ": " << got << " against " << want;
        return text.str();
    };
    const int32_t patches = map.GetTotalPatchCount();
    for (int32_t k = 0; k < patches; ++k)
    {
        const float want = next();
        if (UlpDistance(map.GetPrecomputedErrors()[size_t(k)], want) > 1)
            result.Note(result.errors, describe("error", size_t(k), map.GetPrecomputedErrors()[size_t(k)], want));
    }
    for (int32_t k = 0; k < 2 * patches; ++k)
    {
        const float want = next();
        if (UlpDistance(map.GetMinMaxPatchHeights()[size_t(k)], want) > 1)
            result.Note(result.minMax, describe("min/max", size_t(k), map.GetMinMaxPatchHeights()[size_t(k)], want));
    }
    for (int32_t k = 0; k < patches; ++k)
    {
        int32_t px = 0, pz = 0, n = 0;
        EXPECT_TRUE(map.GetPatchCoordinates(k, px, pz, n));
        int32_t level = 0;
        while ((1 << (map.GetLevels() - level)) != n)
            ++level;
        EXPECT_EQ(map.GetPatchIndex(px, pz, level), k);
        const AABB box = map.GetPatchBounds(px, pz, level);
        const float got[6] = {box.m_Center.x, box.m_Center.y, box.m_Center.z, box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
        for (float value : got)
        {
            const float want = next();
            if (UlpDistance(value, want) > 1)
                result.Note(result.bounds, describe("bounds of patch", size_t(k), value, want));
        }
    }
    const float heightTolerance = 1e-6f * map.GetScale().y;
    for (size_t k = 0; k < query.points.size(); ++k)
    {
        const float got = map.GetInterpolatedHeight(query.points[k].x, query.points[k].y), want = next();
        if (!(std::fabs(got - want) <= heightTolerance))
            result.Note(result.heights, describe("height at point", k, got, want));
    }
    for (size_t k = 0; k < query.normalPoints.size(); ++k)
    {
        const Vector3f n = map.GetInterpolatedNormal(query.normalPoints[k].x, query.normalPoints[k].y);
        for (float value : {n.x, n.y, n.z})
        {
            const float want = next();
            if (!(std::fabs(value - want) <= 2e-6f))
                result.Note(result.normals, describe("interpolated normal at point", k, value, want));
        }
        const float steep = map.GetSteepness(query.normalPoints[k].x, query.normalPoints[k].y), want = next();
        if (!(std::fabs(steep - want) <= 2e-3f))
            result.Note(result.steepness, describe("steepness at point", k, steep, want));
    }
    for (size_t k = 0; k < query.samples.size(); ++k)
    {
        const Vector3f n = map.GetNormalAt(query.samples[k].first, query.samples[k].second);
        for (float value : {n.x, n.y, n.z})
        {
            const float want = next();
            if (!(std::fabs(value - want) <= 2e-6f))
                result.Note(result.sampleNormals, describe("normal at sample", k, value, want));
        }
    }
    // Each output with its own stride, interleaved with bytes that must stay untouched.
    constexpr size_t kPositionStride = 32, kNormalStride = 12, kUVStride = 20;
    for (const Query::Patch& patch : query.patches)
    {
        std::vector<uint8_t> positions(kPositionStride * 289, 0xAB), normals(kNormalStride * 289, 0xAB), uvs(kUVStride * 289, 0xAB);
        map.GetPatchVerticesWithNeighbors(reinterpret_cast<Vector3f*>(positions.data()), kPositionStride,
                                          reinterpret_cast<Vector3f*>(normals.data()), kNormalStride,
                                          reinterpret_cast<Vector2f*>(uvs.data()), kUVStride, patch.px, patch.pz, patch.level, record);
        std::vector<uint8_t> alone(kPositionStride * 289, 0xAB);
        map.GetPatchPositions(patch.px, patch.pz, patch.level, reinterpret_cast<Vector3f*>(alone.data()), kPositionStride);
        EXPECT_EQ(alone, positions) << "positions alone";
        for (size_t e = 0; e < 289; ++e)
        {
            float got[8];
            std::memcpy(got, positions.data() + e * kPositionStride, 12);
            std::memcpy(got + 3, normals.data() + e * kNormalStride, 12);
            std::memcpy(got + 6, uvs.data() + e * kUVStride, 8);
            for (int c = 0; c < 8; ++c)
            {
                const float want = next();
                const float tolerance = c == 1 ? heightTolerance : 2e-6f;
                if (!(std::fabs(got[c] - want) <= tolerance))
                    result.Note(result.vertices, describe("vertex value", e * 8 + size_t(c), got[c], want));
            }
            for (size_t b = 12; b < kPositionStride; ++b)
                EXPECT_EQ(positions[e * kPositionStride + b], 0xAB) << "a position wrote past its 12 bytes";
            for (size_t b = 8; b < kUVStride; ++b)
                EXPECT_EQ(uvs[e * kUVStride + b], 0xAB) << "a texture coordinate wrote past its 8 bytes";
        }
    }
    EXPECT_EQ(at, expected.size()) << "the model gave another number of values";
    return result;
}

// Points and samples that reach every rule: random points, points on cell diagonals, the far
// corner and points off the grid; edge and random samples and samples off the grid.
Query MakeQuery(const Heightmap& map, uint32_t seed)
{
    Query query;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int32_t side = map.GetWidth();
    for (int k = 0; k < 2000; ++k)
        query.points.push_back(Vector2f(unit(random), unit(random)));
    std::uniform_int_distribution<int32_t> cell(0, side - 2);
    for (int k = 0; k < 100; ++k)
    {
        const float t = unit(random);
        query.points.push_back(Vector2f((float(cell(random)) + t) / float(side - 1), (float(cell(random)) + t) / float(side - 1)));
    }
    for (const Vector2f& p : {Vector2f(1, 1), Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(-0.25f, 0.5f), Vector2f(1.5f, 0.3f),
                              Vector2f(0.4f, 7.0f), Vector2f(-3.0f, -2.0f)})
        query.points.push_back(p);
    for (int k = 0; k < 300; ++k)
        query.normalPoints.push_back(query.points[size_t(k)]);
    query.normalPoints.push_back(Vector2f(1, 1));
    query.normalPoints.push_back(Vector2f(-0.5f, 1.25f));
    std::uniform_int_distribution<int32_t> index(0, side - 1);
    for (int k = 0; k < 200; ++k)
        query.samples.push_back({index(random), index(random)});
    for (int32_t k = 0; k < side; k += 7)
        for (const auto& s : {std::pair<int32_t, int32_t>{0, k}, {side - 1, k}, {k, 0}, {k, side - 1}})
            query.samples.push_back(s);
    for (const auto& s : {std::pair<int32_t, int32_t>{-1, 5}, {side, side + 3}, {-40, -40}})
        query.samples.push_back(s);
    const int32_t n = 1 << map.GetLevels();
    query.patches = {{0, 0, 0}, {n - 1, 0, 0}, {n / 2, n - 1, 0}, {0, 0, map.GetLevels()}, {n / 2 - 1, 0, 1}};
    return query;
}

class HeightmapTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (size_t k = objects.size(); k-- > 0;)
            if (Object* object = FindInInstanceIDMap(objects[k], true))
                DestroyObjectImmediate(object);
        objects.clear();
    }

    TerrainData* MakeTerrainData()
    {
        auto* data = static_cast<TerrainData*>(ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0,
                                                             kMemBaseObject, CreationMode::kRegister));
        objects.push_back(data->GetInstanceID());
        return data;
    }

    std::vector<InstanceID> objects;
};

// Every answer of heightmaps of one to four levels, a flat one, a spike on a patch corner, a
// ramp and the two extremes, one of them with a patch-bounds multiplier, as the model gives it.
TEST_F(HeightmapTest, AnswersAsTheNumPyModel)
{
    struct Case
    {
        const char* name;
        int32_t levels;
        Vector3f size;
        Vector3f multiplier;
        std::vector<int32_t> (*samples)(int32_t levels);
    };
    const auto random = [](int32_t levels) { return RandomSamples(levels, 4320u + uint32_t(levels)); };
    const auto flat = [](int32_t levels) { return std::vector<int32_t>(size_t(Side(levels)) * size_t(Side(levels)), 12000); };
    const auto spike = [](int32_t levels) {
        std::vector<int32_t> samples(size_t(Side(levels)) * size_t(Side(levels)), 0);
        samples[size_t(16) * size_t(Side(levels)) + 16] = 32766;
        return samples;
    };
    const auto ramp = [](int32_t levels) {
        std::vector<int32_t> samples(size_t(Side(levels)) * size_t(Side(levels)));
        for (int32_t ix = 0; ix < Side(levels); ++ix)
            for (int32_t iz = 0; iz < Side(levels); ++iz)
                samples[size_t(ix) * size_t(Side(levels)) + size_t(iz)] = ix * 200 + iz * 37;
        return samples;
    };
    const auto extremes = [](int32_t levels) {
        std::vector<int32_t> samples(size_t(Side(levels)) * size_t(Side(levels)));
        for (int32_t ix = 0; ix < Side(levels); ++ix)
            for (int32_t iz = 0; iz < Side(levels); ++iz)
                samples[size_t(ix) * size_t(Side(levels)) + size_t(iz)] = ((ix + iz) % 2 == 0 || ix > 40) ? 32766 : 0;
        return samples;
    };
    const Case cases[] = {
        {"random L1", 1, Vector3f(500, 600, 500), Vector3f(1, 1, 1), random},
        {"random L2", 2, Vector3f(300, 80, 700), Vector3f(1, 1, 1), random},
        {"random L3 with a multiplier", 3, Vector3f(1000, 250, 1000), Vector3f(1.5f, 2.0f, 0.75f), random},
        {"random L4", 4, Vector3f(2000, 1200, 1500), Vector3f(1, 1, 1), random},
        {"flat", 2, Vector3f(100, 50, 100), Vector3f(1, 1, 1), flat},
        {"spike on a patch corner", 2, Vector3f(64, 30, 64), Vector3f(1, 1, 1), spike},
        {"ramp", 3, Vector3f(512, 400, 256), Vector3f(1, 1, 1), ramp},
        {"extremes", 2, Vector3f(64, 600, 64), Vector3f(1, 1, 1), extremes},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TerrainData* data = MakeTerrainData();
        Heightmap& map = data->GetHeightmap();
        ASSERT_NO_FATAL_FAILURE(Fill(map, c.levels, c.samples(c.levels)));
        map.SetSize(c.size);
        data->SetPatchBoundsMultiplier(c.multiplier);
        const Query query = MakeQuery(map, 77u + uint32_t(c.levels));
        std::ostringstream input;
        const int none[4] = {-1, -1, -1, -1};
        DescribeMap(input, 0, map, c.multiplier, none);
        DescribeQuery(input, 0, query);
        const std::vector<float> expected = RunModel(input.str());
        ASSERT_FALSE(expected.empty());
        const Mismatches mismatches = Compare(map, query, expected, nullptr);
        EXPECT_EQ(mismatches.Total(), 0) << mismatches.first;
        // Heights come back normalised by the float nearest 1/32766.
        std::vector<float> back(size_t(map.GetWidth()) * size_t(map.GetHeight()));
        map.GetHeights(0, 0, map.GetWidth(), map.GetHeight(), back.data());
        for (int32_t ix = 0; ix < map.GetWidth(); ix += 5)
            for (int32_t iz = 0; iz < map.GetHeight(); iz += 3)
                ASSERT_EQ(back[size_t(iz) * size_t(map.GetWidth()) + size_t(ix)],
                          float(map.GetHeights()[size_t(ix) * size_t(map.GetHeight()) + size_t(iz)]) * (1.0f / 32766.0f));
    }
}

// The comparison can tell: the model with the other cell diagonal fails the heights of a random
// map, the model without the last-row rule fails the errors of a ramp.
TEST_F(HeightmapTest, TheWrongModelsFailTheComparison)
{
    const int none[4] = {-1, -1, -1, -1};
    Heightmap randomMap(nullptr);
    randomMap.SetSize(Vector3f(300, 200, 300));
    ASSERT_NO_FATAL_FAILURE(Fill(randomMap, 2, RandomSamples(2, 99u)));
    Query query = MakeQuery(randomMap, 5u);
    std::ostringstream input;
    DescribeMap(input, 0, randomMap, Vector3f(1, 1, 1), none);
    DescribeQuery(input, 0, query);
    const Mismatches diagonal = Compare(randomMap, query, RunModel(input.str(), {"--other-diagonal"}), nullptr);
    EXPECT_GT(diagonal.heights, 100);
    EXPECT_EQ(diagonal.errors, 0);

    Heightmap ramp(nullptr);
    std::vector<int32_t> samples(size_t(Side(2)) * size_t(Side(2)));
    for (int32_t ix = 0; ix < Side(2); ++ix)
        for (int32_t iz = 0; iz < Side(2); ++iz)
            samples[size_t(ix) * size_t(Side(2)) + size_t(iz)] = ix * 300 + iz * 11 + (ix * iz) % 7;
    ASSERT_NO_FATAL_FAILURE(Fill(ramp, 2, samples));
    query = MakeQuery(ramp, 6u);
    std::ostringstream rampInput;
    DescribeMap(rampInput, 0, ramp, Vector3f(1, 1, 1), none);
    DescribeQuery(rampInput, 0, query);
    const Mismatches lastRow = Compare(ramp, query, RunModel(rampInput.str(), {"--no-last-row-rule"}), nullptr);
    EXPECT_GT(lastRow.errors, 0);
    EXPECT_EQ(lastRow.heights, 0);
}

// Patch vertices across the four neighbours and a diagonal reached through the x neighbour's own
// z neighbour, as the model walks them.
TEST_F(HeightmapTest, PatchVerticesReadAcrossNeighbours)
{
    // 0 centre, 1 before x, 2 after x, 3 before z, 4 after z, 5 before x and z (through 1),
    // 6 after x and z (through 2).
    std::vector<std::unique_ptr<Heightmap>> maps;
    NeighborRecord records[7];
    for (int k = 0; k < 7; ++k)
    {
        maps.push_back(std::make_unique<Heightmap>(nullptr));
        ASSERT_NO_FATAL_FAILURE(Fill(*maps.back(), 2, RandomSamples(2, 500u + uint32_t(k))));
        maps.back()->SetSize(Vector3f(128, 100.0f + 10.0f * float(k), 128));
        records[k].map = maps.back().get();
    }
    const int slots[7][4] = {{4, 2, 3, 1},     {-1, -1, 5, -1},  {6, -1, -1, -1}, {-1, -1, -1, -1},
                             {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}};
    std::ostringstream input;
    for (int k = 0; k < 7; ++k)
    {
        for (int s = 0; s < 4; ++s)
            records[k].slots[s] = slots[k][s] >= 0 ? &records[slots[k][s]] : nullptr;
        DescribeMap(input, k, *maps[size_t(k)], Vector3f(1, 1, 1), slots[k]);
    }
    Query query;
    query.patches = {{0, 0, 0}, {3, 3, 0}, {0, 3, 0}, {3, 0, 0}, {0, 0, 2}, {1, 1, 1}};
    DescribeQuery(input, 0, query);
    const Mismatches mismatches = Compare(*maps[0], query, RunModel(input.str()), &records[0]);
    EXPECT_EQ(mismatches.Total(), 0) << mismatches.first;

    // The diagonal sample itself: (-1, -1) of the centre is (W - 2, H - 2) of map 5.
    EXPECT_EQ(maps[0]->GetHeightRespectingNeighbors(-1, -1, &records[0]), maps[5]->GetHeight(Side(2) - 2, Side(2) - 2));
    EXPECT_EQ(maps[0]->GetHeightRespectingNeighbors(Side(2), Side(2), &records[0]), maps[6]->GetHeight(1, 1));
}

// The rows of the resolution rule: L = max(1, floor(log2 P)), P the smallest power of two not
// below r / 17, 0 counting as 1, and at most 4097 samples.
TEST(HeightmapRows, ResolutionsAdjustToTheGrid)
{
    const struct
    {
        int32_t requested, adjusted;
    } rows[] = {{513, 513}, {512, 513}, {400, 513}, {257, 257}, {100, 129}, {33, 33},     {16, 33},     {10, 33},
                {0, 33},    {-5, 33},   {34, 33},   {35, 33},   {51, 65},   {4097, 4097}, {5000, 4097}, {1 << 30, 4097}};
    for (const auto& row : rows)
        EXPECT_EQ(Heightmap::GetAdjustedResolution(row.requested), row.adjusted) << row.requested;
    Heightmap map(nullptr);
    map.SetResolution(513);
    EXPECT_EQ(map.GetLevels(), 5);
    EXPECT_EQ(map.GetWidth(), 513);
    EXPECT_EQ(map.GetHeight(), 513);
    // O_L + 1 = (4^6 - 1) / 3 patches.
    EXPECT_EQ(map.GetPrecomputedErrors().size(), 1365u);
    EXPECT_EQ(map.GetMinMaxPatchHeights().size(), 2730u);
}

// Quantisation: clamp(floor(v x 32766 + 0.5), 0, 32766), NaN as 0.
TEST(HeightmapRows, HeightsQuantize)
{
    const struct
    {
        float value;
        int16_t stored;
    } rows[] = {{1.0f, 32766}, {1.5f, 32766}, {-0.2f, 0}, {0.5f, 16383}, {NAN, 0}, {INFINITY, 32766}, {-INFINITY, 0}, {0.25f, 8192}};
    Heightmap map(nullptr);
    map.SetResolution(33);
    for (const auto& row : rows)
    {
        map.SetHeights(3, 4, 1, 1, &row.value);
        EXPECT_EQ(map.GetHeights()[3 * 33 + 4], row.stored) << row.value;
    }
}

// After SetResolution every sample, error and bound is 0, also over a grid that held heights.
TEST(HeightmapRows, SetResolutionZeroesEverything)
{
    Heightmap map(nullptr);
    ASSERT_NO_FATAL_FAILURE(Fill(map, 2, RandomSamples(2, 3u)));
    map.SetResolution(129);
    EXPECT_EQ(map.GetWidth(), 129);
    for (int16_t s : map.GetHeights())
        ASSERT_EQ(s, 0);
    for (float e : map.GetPrecomputedErrors())
        ASSERT_EQ(e, 0.0f);
    for (float m : map.GetMinMaxPatchHeights())
        ASSERT_EQ(m, 0.0f);
    // A flat patch keeps a y half-size of 0.0001, not 0.
    const AABB box = map.GetPatchBounds(2, 3, 1);
    EXPECT_EQ(box.m_Extent.y, 0.0001f);
    EXPECT_EQ(box.m_Center.y, 0.0f);
    EXPECT_EQ(map.GetSteepness(0.3f, 0.7f), 0.0f);
    const Vector3f n = map.GetInterpolatedNormal(0.3f, 0.7f);
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 1.0f);
    EXPECT_EQ(n.z, 0.0f);
}

// (-1, 5) without a neighbour is (0, 5); with a neighbour before x of the same resolution it is
// that neighbour's (W - 2, 5); a neighbour whose data does not load is none.
TEST(HeightmapRows, HeightsAcrossTheEdgeBeforeX)
{
    Heightmap centre(nullptr), before(nullptr);
    ASSERT_NO_FATAL_FAILURE(Fill(centre, 1, RandomSamples(1, 11u)));
    ASSERT_NO_FATAL_FAILURE(Fill(before, 1, RandomSamples(1, 12u)));
    NeighborRecord alone, withNeighbor, unloaded, neighbor, missing;
    alone.map = withNeighbor.map = unloaded.map = &centre;
    neighbor.map = &before;
    withNeighbor.slots[HeightmapNeighbors::kBeforeX] = &neighbor;
    unloaded.slots[HeightmapNeighbors::kBeforeX] = &missing;
    EXPECT_EQ(centre.GetHeightRespectingNeighbors(-1, 5, nullptr), centre.GetHeight(0, 5));
    EXPECT_EQ(centre.GetHeightRespectingNeighbors(-1, 5, &alone), centre.GetHeight(0, 5));
    EXPECT_EQ(centre.GetHeightRespectingNeighbors(-1, 5, &unloaded), centre.GetHeight(0, 5));
    EXPECT_EQ(centre.GetHeightRespectingNeighbors(-1, 5, &withNeighbor), before.GetHeight(31, 5));
    EXPECT_NE(before.GetHeight(31, 5), centre.GetHeight(0, 5));
}

// A block reaching past the grid is clipped: the last sample keeps its own value instead of
// taking the values meant for the samples beyond it.
TEST(HeightmapRows, AClippedBlockLeavesTheLastSampleAlone)
{
    Heightmap map(nullptr);
    map.SetResolution(33);
    // Rows along z: value j x 3 + i is sample (31 + i, 31 + j); only i, j < 2 lie inside.
    const float block[9] = {0.25f, 0.5f, 1.0f, 0.75f, 0.125f, 1.0f, 1.0f, 1.0f, 1.0f};
    map.SetHeights(31, 31, 3, 3, block);
    EXPECT_EQ(map.GetHeights()[31 * 33 + 31], 8192);
    EXPECT_EQ(map.GetHeights()[32 * 33 + 31], 16383);
    EXPECT_EQ(map.GetHeights()[31 * 33 + 32], 24575);
    EXPECT_EQ(map.GetHeights()[32 * 33 + 32], 4096);
    // A block wholly outside changes nothing.
    map.SetHeights(40, -10, 3, 3, block);
    map.SetHeights(-3, -3, 3, 3, block);
    EXPECT_EQ(map.GetHeights()[0], 0);
    // GetHeights reads through the clamped linear index.
    float out[4] = {};
    map.GetHeights(32, 32, 2, 2, out);
    EXPECT_EQ(out[0], 4096.0f * (1.0f / 32766.0f));
    EXPECT_EQ(out[3], 4096.0f * (1.0f / 32766.0f));
}

// Stored level counts: a count out of 0 .. 8 logs an error and gives the flat 33 x 33 grid; a
// count of 1 gives 33 x 33 samples, 5 errors and 10 bounds; stored errors of the right counts are
// kept; heights of the wrong count become zeros.
TEST_F(HeightmapTest, StoredLevelCountsAreCheckedAfterLoad)
{
    struct Row
    {
        const char* name;
        int32_t levels;
        int32_t heights;
        int32_t errors;
        bool logged;
        int32_t side;
        bool heightsKept;
        bool errorsKept;
    };
    const Row rows[] = {
        {"levels below 0", -1, 1089, 5, true, 33, false, false},
        {"levels above 8", 9, 1089, 5, true, 33, false, false},
        {"a huge level count", 0x7FFFFFFF, 4, 0, true, 33, false, false},
        {"one level, all counts right", 1, 1089, 5, false, 33, true, true},
        {"one level, no errors stored", 1, 1089, 0, false, 33, true, false},
        {"one level, short heights", 1, 1000, 5, false, 33, false, true},
        {"no levels", 0, 289, 1, false, 17, true, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        test::HandWrittenBytes bytes;
        test::EmptyTerrainDatabases(bytes.Int32(0)).Int32(row.heights);
        for (int32_t k = 0; k < row.heights; ++k)
            bytes.Int16(int16_t(1000 + k % 7));
        bytes.Align().Int32(row.errors);
        for (int32_t k = 0; k < row.errors; ++k)
            bytes.Float(0.5f);
        bytes.Int32(2 * row.errors);
        for (int32_t k = 0; k < 2 * row.errors; ++k)
            bytes.Float(0.25f);
        bytes.Int32(7).Int32(7).Float(1.0f).Int32(row.levels).Float(1).Float(1).Float(1);
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        stored.assign(bytes.Get().data(), bytes.Get().data() + bytes.Get().size());
        TerrainData* data = MakeTerrainData();
        ASSERT_EQ(test::ReadObjectBytes(stored, *data), stored.size());
        test::LogCapture capture;
        data->CheckConsistency();
        EXPECT_EQ(!capture.Records().empty(), row.logged);
        const Heightmap& map = data->GetHeightmap();
        EXPECT_EQ(map.GetWidth(), row.side);
        EXPECT_EQ(map.GetHeight(), row.side);
        ASSERT_EQ(map.GetHeights().size(), size_t(row.side) * size_t(row.side));
        const size_t patches = row.side == 33 ? 5 : 1;
        ASSERT_EQ(map.GetPrecomputedErrors().size(), patches);
        ASSERT_EQ(map.GetMinMaxPatchHeights().size(), 2 * patches);
        EXPECT_EQ(map.GetHeights()[7], row.heightsKept ? 1000 : 0);
        EXPECT_EQ(map.GetPrecomputedErrors()[0], row.errorsKept ? 0.5f : 0.0f);
        if (!row.errorsKept)
        {
            // Recomputed from the samples: level 0 patches have no error, bounds follow them.
            const float low = row.heightsKept ? 1000.0f / 32766.0f : 0.0f;
            EXPECT_EQ(map.GetMinMaxPatchHeights()[0], low);
        }
        // Queries over the repaired grid stay inside it.
        EXPECT_GE(map.GetInterpolatedHeight(0.5f, 0.5f), 0.0f);
    }
}

// Before the check, a grid whose arrays do not match its counts answers without reading past them.
TEST_F(HeightmapTest, QueriesOverAnUncheckedShortGridStayInside)
{
    test::HandWrittenBytes bytes;
    test::EmptyTerrainDatabases(bytes.Int32(0)).Int32(10);
    for (int k = 0; k < 10; ++k)
        bytes.Int16(500);
    bytes.Align().Int32(1).Float(0.5f).Int32(0).Int32(4097).Int32(4097).Float(1.0f).Int32(8).Float(1).Float(1).Float(1);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.assign(bytes.Get().data(), bytes.Get().data() + bytes.Get().size());
    TerrainData* data = MakeTerrainData();
    ASSERT_EQ(test::ReadObjectBytes(stored, *data), stored.size());
    Heightmap& map = data->GetHeightmap();
    EXPECT_EQ(map.GetInterpolatedHeight(0.9f, 0.9f), 0.0f);
    EXPECT_EQ(map.GetHeight(4000, 4000), 0.0f);
    EXPECT_EQ(map.GetPatchBounds(0, 0, 8).m_Extent.x, 0.0f);
    EXPECT_EQ(map.GetPrecomputedError(0, 0, 8), 0.0f);
    dynamic_array<int32_t> listed(kMemTempAlloc);
    map.RecomputeInvalidPatches(listed);
    EXPECT_TRUE(listed.empty());
    const float values[4] = {1, 1, 1, 1};
    map.SetHeights(0, 0, 2, 2, values);
    float out[4] = {};
    map.GetHeights(4000, 4000, 2, 2, out);
    EXPECT_EQ(out[0], 500.0f * (1.0f / 32766.0f));
    Vector3f positions[289];
    map.GetPatchPositions(0, 0, 0, positions, sizeof(Vector3f));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The patches a block reaches by the four inequalities, every patch tested.
std::set<int32_t> PatchesReached(const Heightmap& map, int32_t ix0, int32_t iz0, int32_t cx, int32_t cz)
{
    std::set<int32_t> reached;
    for (int32_t level = 0; level <= map.GetLevels(); ++level)
    {
        const int32_t d = 1 << level, n = 1 << (map.GetLevels() - level);
        for (int32_t pz = 0; pz < n; ++pz)
            for (int32_t px = 0; px < n; ++px)
                if (px * 16 * d + 17 * d >= ix0 && ix0 + cx >= px * 16 * d && pz * 16 * d + 17 * d >= iz0 && iz0 + cz >= pz * 16 * d)
                    reached.insert(map.GetPatchIndex(px, pz, level));
    }
    return reached;
}

std::vector<int32_t> SamplesOf(const Heightmap& map) { return std::vector<int32_t>(map.GetHeights().begin(), map.GetHeights().end()); }

void ExpectSamePyramid(const Heightmap& map, const Heightmap& full)
{
    ASSERT_EQ(map.GetPrecomputedErrors().size(), full.GetPrecomputedErrors().size());
    for (size_t k = 0; k < full.GetPrecomputedErrors().size(); ++k)
        ASSERT_EQ(map.GetPrecomputedErrors()[k], full.GetPrecomputedErrors()[k]) << "error of patch " << k;
    for (size_t k = 0; k < full.GetMinMaxPatchHeights().size(); ++k)
        ASSERT_EQ(map.GetMinMaxPatchHeights()[k], full.GetMinMaxPatchHeights()[k]) << "min/max " << k;
}

// 200 edits of random blocks on patch borders, one sample wide, at the grid's edge and past it
// leave every error and bound as a full recompute of the final samples gives them, and as the
// model gives them.
TEST_F(HeightmapTest, IncrementalRecomputesMatchAFullOne)
{
    Heightmap map(nullptr);
    ASSERT_NO_FATAL_FAILURE(Fill(map, 3, RandomSamples(3, 21u)));
    const int32_t side = map.GetWidth();
    std::mt19937 random(2027u);
    const auto uniform = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };
    std::uniform_real_distribution<float> value(-0.1f, 1.1f);
    for (int k = 0; k < 200; ++k)
    {
        int32_t ix0 = 0, iz0 = 0, cx = 1, cz = 1;
        switch (k % 4)
        {
            case 0: // on patch borders
                ix0 = 16 * uniform(0, 8);
                iz0 = 16 * uniform(0, 8);
                cx = uniform(1, 20);
                cz = uniform(1, 20);
                break;
            case 1: // one sample wide
                ix0 = uniform(0, side - 1);
                iz0 = uniform(0, side - 1);
                (k % 8 == 1 ? cx : cz) = uniform(1, side);
                break;
            case 2: // ending on the grid's last sample
                cx = uniform(1, 30);
                cz = uniform(1, 30);
                ix0 = side - cx;
                iz0 = k % 8 == 2 ? 0 : side - cz;
                break;
            default: // reaching past the grid
                ix0 = uniform(-20, side + 4);
                iz0 = uniform(-20, side + 4);
                cx = uniform(1, 50);
                cz = uniform(1, 50);
                break;
        }
        std::vector<float> values(size_t(cx) * size_t(cz));
        for (float& v : values)
            v = value(random);
        map.SetHeights(ix0, iz0, cx, cz, values.data());
    }
    Heightmap full(nullptr);
    ASSERT_NO_FATAL_FAILURE(Fill(full, 3, SamplesOf(map)));
    ExpectSamePyramid(map, full);

    std::ostringstream input;
    const int none[4] = {-1, -1, -1, -1};
    DescribeMap(input, 0, map, Vector3f(1, 1, 1), none);
    DescribeQuery(input, 0, Query());
    const Mismatches mismatches = Compare(map, Query(), RunModel(input.str()), nullptr);
    EXPECT_EQ(mismatches.Total(), 0) << mismatches.first;
}

// A deferred edit marks the patches it reaches with +infinity and keeps their bounds current;
// RecomputeInvalidPatches then lists each of them once, level 0 included, and returns L.
TEST_F(HeightmapTest, DeferredEditsAreRecomputedOnRequest)
{
    Heightmap map(nullptr);
    ASSERT_NO_FATAL_FAILURE(Fill(map, 3, RandomSamples(3, 31u)));
    struct Block
    {
        int32_t ix0, iz0, cx, cz;
    };
    // Blocks starting one sample, or one coarse step of level 1, past a patch's end and one ending
    // a sample before a patch begins: those patches are reached too.
    const Block blocks[] = {{10, 20, 5, 3}, {64, 64, 1, 1}, {120, 0, 9, 9}, {-5, 100, 8, 40},
                            {17, 49, 2, 2}, {98, 66, 3, 3}, {30, 94, 2, 2}};
    std::set<int32_t> reached;
    std::mt19937 random(8u);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (const Block& b : blocks)
    {
        std::vector<float> values(size_t(b.cx) * size_t(b.cz));
        for (float& v : values)
            v = value(random);
        map.SetHeights(b.ix0, b.iz0, b.cx, b.cz, values.data(), true);
        // The clipped block is what counts.
        const int32_t x0 = std::max(b.ix0, 0), z0 = std::max(b.iz0, 0);
        const int32_t x1 = std::min(b.ix0 + b.cx, map.GetWidth()), z1 = std::min(b.iz0 + b.cz, map.GetHeight());
        const std::set<int32_t> these = PatchesReached(map, x0, z0, x1 - x0, z1 - z0);
        reached.insert(these.begin(), these.end());
    }
    Heightmap full(nullptr);
    ASSERT_NO_FATAL_FAILURE(Fill(full, 3, SamplesOf(map)));
    for (int32_t k = 0; k < map.GetTotalPatchCount(); ++k)
    {
        const bool marked = reached.count(k) != 0;
        EXPECT_EQ(std::isinf(map.GetPrecomputedErrors()[size_t(k)]), marked) << k;
        EXPECT_EQ(map.GetMinMaxPatchHeights()[2 * size_t(k)], full.GetMinMaxPatchHeights()[2 * size_t(k)]) << k;
        EXPECT_EQ(map.GetMinMaxPatchHeights()[2 * size_t(k) + 1], full.GetMinMaxPatchHeights()[2 * size_t(k) + 1]) << k;
    }
    EXPECT_LT(*reached.begin(), 64) << "a level 0 patch is among the marked";
    dynamic_array<int32_t> listed(kMemTempAlloc);
    listed.push_back(-7);
    EXPECT_EQ(map.RecomputeInvalidPatches(listed), 3);
    const std::vector<int32_t> got(listed.begin(), listed.end());
    const std::vector<int32_t> want(reached.begin(), reached.end());
    EXPECT_EQ(got, want);
    ExpectSamePyramid(map, full);
    EXPECT_EQ(map.RecomputeInvalidPatches(listed), 3);
    EXPECT_TRUE(listed.empty());
}

// The region record: start and counts rounded from the normalised rectangle, the border flags,
// and the samples of the block widened by the borders it has.
TEST(HeightmapRegions, ExtractRegionCopiesTheBlockWithItsBorders)
{
    Heightmap map(nullptr);
    ASSERT_NO_FATAL_FAILURE(Fill(map, 1, RandomSamples(1, 41u)));
    map.SetSize(Vector3f(64, 10, 96));
    struct Row
    {
        float rect[4];
        int32_t ix0, iz0, cx, cz;
        bool before[2], after[2];
    };
    const Row rows[] = {
        {{0.25f, 0.5f, 0.125f, 0.25f}, 8, 16, 5, 9, {true, true}, {true, true}},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 0, 0, 33, 33, {false, false}, {false, false}},
        {{0.9f, 0.0f, 0.5f, 0.1f}, 29, 0, 4, 4, {true, false}, {false, true}},
    };
    for (const Row& row : rows)
    {
        HeightmapRegion region;
        map.ExtractRegion(row.rect, region);
        EXPECT_EQ(region.ix0, row.ix0);
        EXPECT_EQ(region.iz0, row.iz0);
        EXPECT_EQ(region.cx, row.cx);
        EXPECT_EQ(region.cz, row.cz);
        EXPECT_EQ(region.borderBeforeX, row.before[0]);
        EXPECT_EQ(region.borderBeforeZ, row.before[1]);
        EXPECT_EQ(region.borderAfterX, row.after[0]);
        EXPECT_EQ(region.borderAfterZ, row.after[1]);
        const int32_t firstX = row.ix0 - (row.before[0] ? 1 : 0), firstZ = row.iz0 - (row.before[1] ? 1 : 0);
        ASSERT_EQ(region.rows, row.cx + int32_t(row.before[0]) + int32_t(row.after[0]));
        ASSERT_EQ(region.columns, row.cz + int32_t(row.before[1]) + int32_t(row.after[1]));
        for (int32_t r = 0; r < region.rows; ++r)
            for (int32_t c = 0; c < region.columns; ++c)
                ASSERT_EQ(region.samples[size_t(r) * size_t(region.columns) + size_t(c)],
                          map.GetHeights()[size_t(firstX + r) * 33 + size_t(firstZ + c)]);
        float rect[4];
        Heightmap::GetRegionRect(region, rect);
        EXPECT_EQ(rect[0], float(row.ix0) * 2.0f);
        EXPECT_EQ(rect[1], float(row.iz0) * 3.0f);
        EXPECT_EQ(rect[2], float(row.cx - 1) * 2.0f);
        EXPECT_EQ(rect[3], float(row.cz - 1) * 3.0f);
    }
}

// A collider stand-in counting what the heightmap tells it.
struct CountingLink : HeightmapColliderLink
{
    int refreshes = 0, recreates = 0;
    CountingLink()
    {
        refreshGeometry = [](HeightmapColliderLink& link) { ++static_cast<CountingLink&>(link).refreshes; };
        recreateShape = [](HeightmapColliderLink& link) { ++static_cast<CountingLink&>(link).recreates; };
    }
};

// Forwards small requests to the allocator it stands for and refuses large ones, as a machine out
// of memory does.
class RefusingHeap final : public AllocatorBase
{
public:
    explicit RefusingHeap(AllocatorBase* inner) : AllocatorBase("TEST_REFUSING_HEAP"), m_Inner(inner) {}
    void* Allocate(size_t size, size_t alignment) override { return size >= kRefused ? nullptr : m_Inner->Allocate(size, alignment); }
    void* Reallocate(void* block, size_t size, size_t alignment) override
    {
        return size >= kRefused ? nullptr : m_Inner->Reallocate(block, size, alignment);
    }
    void Deallocate(void* block) override { m_Inner->Deallocate(block); }
    bool Contains(const void* pointer) const override { return m_Inner->Contains(pointer); }
    bool IsActiveOnThread() const override { return m_Inner->IsActiveOnThread(); }
    size_t GetBlockSize(const void* block) const override { return m_Inner->GetBlockSize(block); }

    static constexpr size_t kRefused = 2 * 1024 * 1024;

private:
    AllocatorBase* m_Inner;
};

// The temporary label refuses large blocks while the scope lives: its thread-local front and the
// overflow route behind it.
class RefusedTemporaryMemory
{
public:
    RefusedTemporaryMemory()
        : m_Front(GetMemorySystem().GetTLSFront())
        , m_Overflow(GetMemorySystem().GetAllocator(kMemTempOverflow))
        , m_Variant(GetMemorySystem().GetThreadVariantLabel(kMemTempOverflow))
        , m_RefusingFront(m_Front)
        , m_RefusingOverflow(m_Overflow)
    {
        GetMemorySystem().SetTLSFront(&m_RefusingFront);
        GetMemorySystem().SetRoute(kMemTempOverflow, &m_RefusingOverflow, m_Variant == kMemTempOverflow ? 0 : m_Variant);
    }
    ~RefusedTemporaryMemory()
    {
        GetMemorySystem().SetTLSFront(m_Front);
        GetMemorySystem().SetRoute(kMemTempOverflow, m_Overflow, m_Variant == kMemTempOverflow ? 0 : m_Variant);
    }

private:
    AllocatorBase* m_Front;
    AllocatorBase* m_Overflow;
    MemoryLabel m_Variant;
    RefusingHeap m_RefusingFront;
    RefusingHeap m_RefusingOverflow;
};

// The height field holds the samples {s, 0x80, 0}, follows edits in place (thin ones too) and is
// rebuilt for a new resolution, size or thickness; users are told to refresh after edits and to
// recreate their shapes after rebuilds, and only then.
TEST_F(HeightmapTest, ThePhysicsFieldFollowsTheSamples)
{
    if (GetPhysicsInterface() == nullptr)
        GTEST_SKIP() << "the physics module is not installed";
    TerrainData* data = MakeTerrainData();
    Heightmap& map = data->GetHeightmap();
    map.SetResolution(33);
    map.SetSize(Vector3f(32, 10, 32));
    CountingLink link;
    map.GetColliders().PushBack(link);
    physx::PxHeightField* field = map.GetPhysicsHeightField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(map.GetPhysicsHeightField(), field);
    EXPECT_EQ(field->getNbRows(), 33u);
    EXPECT_EQ(field->getNbColumns(), 33u);
    EXPECT_EQ(field->getThickness(), -1.0f);

    const float block[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    map.SetHeights(5, 7, 3, 2, block);
    const float edge = 0.9f;
    map.SetHeights(32, 0, 1, 1, &edge);
    EXPECT_EQ(link.refreshes, 2);
    EXPECT_EQ(link.recreates, 0);
    for (int32_t ix = 0; ix < 33; ++ix)
        for (int32_t iz = 0; iz < 33; ++iz)
        {
            const physx::PxHeightFieldSample sample = field->getSample(physx::PxU32(ix), physx::PxU32(iz));
            ASSERT_EQ(sample.height, map.GetHeights()[size_t(ix) * 33 + size_t(iz)]) << ix << " " << iz;
            ASSERT_EQ(sample.materialIndex0, 0x80);
            ASSERT_EQ(sample.materialIndex1, 0);
        }
    EXPECT_EQ(field->getSample(6, 8).height, 16383);
    EXPECT_EQ(field->getSample(32, 0).height, 29489);

    map.SetThickness(1.0f);
    EXPECT_EQ(link.recreates, 0) << "the same thickness changes nothing";
    map.SetThickness(2.5f);
    EXPECT_EQ(link.recreates, 1);
    ASSERT_NE(map.GetPhysicsHeightField(), nullptr);
    EXPECT_EQ(map.GetPhysicsHeightField()->getThickness(), -2.5f);
    map.SetResolution(65);
    EXPECT_EQ(link.recreates, 2);
    EXPECT_EQ(map.GetPhysicsHeightField()->getNbRows(), 65u);
    EXPECT_EQ(map.GetPhysicsHeightField()->getSample(6, 8).height, 0);
    map.SetSize(Vector3f(64, 10, 64));
    EXPECT_EQ(link.recreates, 3);
    map.RebuildPhysics();
    EXPECT_EQ(link.recreates, 4);
    map.CreatePhysicsHeightField();
    EXPECT_EQ(link.recreates, 4) << "CreatePhysicsHeightField tells no one";
    map.ReleasePhysicsHeightField();
    map.RebuildPhysicsIfPresent();
    map.SetThickness(3.0f);
    EXPECT_EQ(link.recreates, 5);
    EXPECT_EQ(link.refreshes, 2);
    link.RemoveFromList();
}

// Out of memory for the samples: the error names the bytes, no field is made, the colliders are
// still told to recreate their shapes, and the field comes back once memory does.
TEST_F(HeightmapTest, OutOfMemoryLeavesNoHeightField)
{
    if (GetPhysicsInterface() == nullptr)
        GTEST_SKIP() << "the physics module is not installed";
    TerrainData* data = MakeTerrainData();
    Heightmap& map = data->GetHeightmap();
    map.SetResolution(1025);
    CountingLink link;
    map.GetColliders().PushBack(link);
    test::LogCapture capture;
    {
        RefusedTemporaryMemory refused;
        map.RebuildPhysics();
    }
    EXPECT_TRUE(capture.Contains("Insufficient memory for allocating terrain physics data of 4202500 bytes"));
    bool named = false;
    for (const test::CapturedRecord& record : capture.Records())
        named = named || record.instanceID == data->GetInstanceID();
    EXPECT_TRUE(named) << "the error names the terrain data";
    EXPECT_EQ(link.recreates, 1);
    {
        RefusedTemporaryMemory refused;
        EXPECT_EQ(map.GetPhysicsHeightField(), nullptr);
    }
    EXPECT_NE(map.GetPhysicsHeightField(), nullptr);
    link.RemoveFromList();
}

// A test script on a user of the terrain data hears every change with its flags: 1 for a resize,
// an edit, a size (also the same one) and a bounds multiplier, 4 for a deferred edit, nothing for
// a thickness.
TEST_F(HeightmapTest, AScriptHearsTheChanges)
{
    // The scripting manager in its slot, so that messages with a parameter reach scripts.
    test::ScopedManagerSlot slot;
    SetGameManagerByIndex(kManagerSlotMonoManager, &test::BootManager());
    TerrainData* data = MakeTerrainData();
    test::TestObjects scripts;
    GameObject* user = test::MakeHierarchyNode("Terrain", nullptr);
    objects.push_back(user->GetInstanceID());
    test::AddScriptComponent(scripts, user, test::ScriptClass("TerrainChangeLogScript"));
    data->AddUser(*user);
    test::TakeScriptLog();
    Heightmap& map = data->GetHeightmap();
    map.SetResolution(33);
    const float values[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    map.SetHeights(1, 1, 2, 2, values);
    map.SetHeights(3, 3, 2, 2, values, true);
    map.SetHeights(40, 40, 2, 2, values);
    map.SetSize(Vector3f(32, 10, 32));
    map.SetSize(Vector3f(32, 10, 32));
    map.SetThickness(4.0f);
    data->SetPatchBoundsMultiplier(Vector3f(1, 1, 1));
    EXPECT_EQ(test::TakeScriptLog(), "Terrain 1 Terrain 1 Terrain 4 Terrain 1 Terrain 1 Terrain 1");
    data->RemoveUser(*user);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
