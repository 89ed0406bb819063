// Particle trail geometry against a NumPy model (Tests/Fixtures/ParticleTrailReference.py, on the
// line renderers' strip model): per-particle trails from random rings, heads, dead particles and
// world-space heads, ribbons by group and age with splits and fillers, every texture mode, both
// vertex formats; positions within 2e-5 of the case's size, colours and v exactly, u within 1e-6,
// and the reserved range written to its end (zeroes after the last strip). Then the edge cases
// the model's hand rows cover are checked for their counts, and a damaged ring or a count that
// disagrees with the reservation never writes past the range.
#include "Modules/ParticleSystem/Renderer/ParticleTrailGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Rendering/Lines/StripBuilder.h"
#include "Modules/ParticleSystem/Core/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The first word, the line's tag, is read and dropped, so index 0 is the first number after it:
// "ring 5" gives {5}. A word that does not parse becomes 0 through strtod instead of failing.
std::vector<double> Numbers(const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::vector<double> out;
    while (in >> word)
        out.push_back(std::strtod(word.c_str(), nullptr));
    return out;
}

// Takes four numbers from 0 to 255 starting at the given index. The vector must reach at + 3, as
// nothing here checks its length.
ColorRGBA ByteColor(const std::vector<double>& v, size_t at)
{
    return ColorRGBA(static_cast<float>(v[at] / 255.0), static_cast<float>(v[at + 1] / 255.0), static_cast<float>(v[at + 2] / 255.0),
                     static_cast<float>(v[at + 3] / 255.0));
}

// Expects nine numbers: the mode, then four bytes of the minimum colour (1 to 4) and four of the
// maximum (5 to 8). The colours are assigned after Reset so that they are the values that remain.
void SetGradient(MinMaxGradient& gradient, const std::vector<double>& v)
{
    gradient.Reset(static_cast<MinMaxGradientState>(static_cast<int>(v[0])));
    gradient.minColor = ByteColor(v, 1);
    gradient.maxColor = ByteColor(v, 5);
}

// One case with everything it needs to stay alive. The record holds plain pointers to the store
// and modules owned here, so it must not be used after the scene is gone.
struct TrailScene
{
    std::unique_ptr<ParticleStore> store = std::make_unique<ParticleStore>(kMemParticles);
    std::unique_ptr<ParticleSystemModules> modules = std::make_unique<ParticleSystemModules>(kMemParticles);
    ParticleTrailJobRecord record;
    // Vertices the model reserves for the case: compared with the engine's own count, then passed
    // to the writer as the size of its range.
    uint32_t reserve = 0;
    bool lit = false;
    // One line per vertex in buffer order, so line i describes vertex i: "v" lines carry values,
    // "z" lines stand for a zeroed vertex.
    std::vector<std::string> expected;
    std::string header;
};

// Returns false only when there is no header line left. A file that could not be opened therefore
// reads as no cases at all, which the caller notices by the number of cases.
bool ReadTrailCase(std::istream& in, TrailScene& scene)
{
    std::string line;
    if (!std::getline(in, line))
        return false;
    scene.header = line;
    const std::vector<double> c = Numbers(line);
    const bool ribbons = c[1] != 0.0;
    scene.lit = c[2] != 0.0;
    TrailModule& trail = scene.modules->trail;
    trail.enabled = true;
    trail.mode = ribbons ? kParticleTrailRibbon : kParticleTrailPerParticle;
    trail.generateLightingData = scene.lit;
    trail.textureMode = static_cast<int32_t>(c[3]);
    trail.ribbonCount = static_cast<int32_t>(c[4]);
    trail.splitSubEmitterRibbons = c[5] != 0.0;
    trail.sizeAffectsWidth = c[6] != 0.0;
    trail.inheritParticleColor = c[7] != 0.0;
    scene.record.meshMode = c[8] != 0.0;
    const bool size3D = c[9] != 0.0;
    const bool current = c[10] != 0.0;
    std::vector<std::vector<double>> particles;
    // Ring length for a case without a "ring" line. Particle lines are only collected in the loop
    // and applied after it, because their layout depends on this value and on the size flags.
    uint64_t ring = 4;
    while (std::getline(in, line) && line != "end")
    {
        const std::string name = line.substr(0, line.find(' '));
        const std::vector<double> v = Numbers(line);
        if (name == "matrices")
            for (int k = 0; k < 16; ++k)
            {
                // The line holds 48 numbers, 16 for each matrix, copied in the element order of
                // m_Data without transposing.
                scene.record.stripSpace.m_Data[k] = static_cast<float>(v[k]);
                scene.record.output.m_Data[k] = static_cast<float>(v[16 + k]);
                scene.record.localToWorld.m_Data[k] = static_cast<float>(v[32 + k]);
            }
        else if (name == "head")
            scene.record.headTransform = v[0] != 0.0;
        else if (name == "scale")
            scene.record.emitterScale = Vector3f(float(v[0]), float(v[1]), float(v[2]));
        else if (name == "ring")
            ring = static_cast<uint64_t>(v[0]);
        else if (name == "width")
        {
            // The first number picks a constant (0) or a range between two constants, the second
            // is the scalar and the third the minimum. The minimum is changed after Reset, so the
            // curve's ready state is updated last.
            trail.widthOverTrail.Reset(v[0] == 0.0 ? kMinMaxCurveScalar : kMinMaxCurveScalarRange, static_cast<float>(v[1]));
            trail.widthOverTrail.minScalar = static_cast<float>(v[2]);
            trail.widthOverTrail.UpdatePolynomialReady();
        }
        else if (name == "trailcolor")
            SetGradient(trail.colorOverTrail, v);
        else if (name == "lifecolor")
            SetGradient(trail.colorOverLifetime, v);
        else if (name == "startsize")
        {
            scene.modules->initial.startSize.Reset(kMinMaxCurveScalar, static_cast<float>(v[0]));
            scene.modules->initial.startSizeY.Reset(kMinMaxCurveScalar, static_cast<float>(v[1]));
            scene.modules->initial.startSizeZ.Reset(kMinMaxCurveScalar, static_cast<float>(v[2]));
        }
        else if (name == "p")
            particles.push_back(v);
        else if (name == "reserve")
            scene.reserve = static_cast<uint32_t>(v[0]);
        else
            scene.expected.push_back(line);
    }
    ParticleStore& store = *scene.store;
    const size_t n = particles.size();
    // The particle count is set before the optional arrays are enabled, and all of them exist
    // before the loop below writes into them.
    store.Reserve(n);
    store.Resize(n);
    if (current)
        store.EnableSizeScale();
    if (size3D)
        store.Enable3DSize();
    store.EnableRibbonGroup();
    store.EnableTrails();
    store.SetTrailPointsPerParticle(ring);
    // The loop below finds trail points at i * ring + k with the requested length. If the store
    // kept another length, the points would land in the wrong particle's ring.
    EXPECT_EQ(store.GetTrailPointsPerParticle(), ring);
    for (size_t i = 0; i < n; ++i)
    {
        // Layout of a particle line: position 0 to 2, age 3, inverse lifetime 4, seed 5, packed
        // colour 6, sizes 7 to 9, ribbon group 10, trail count 11 and start 12, then four numbers
        // per ring slot. A ring of 4 needs 29 numbers.
        const std::vector<double>& p = particles[i];
        store.Floats(kParticlePositionX)[i] = float(p[0]);
        store.Floats(kParticlePositionY)[i] = float(p[1]);
        store.Floats(kParticlePositionZ)[i] = float(p[2]);
        store.Floats(kParticleAgePercent)[i] = float(p[3]);
        store.Floats(kParticleInvStartLifetime)[i] = float(p[4]);
        store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(p[5]);
        store.Words(kParticleColor)[i] = static_cast<uint32_t>(p[6]);
        const ParticleArrayId sizes[3] = {current ? kParticleSizeScaleX : kParticleStartSizeX,
                                          current ? kParticleSizeScaleY : kParticleStartSizeY,
                                          current ? kParticleSizeScaleZ : kParticleStartSizeZ};
        // An axis for which the store returns no array is skipped, so its number in the line has
        // no effect.
        for (int k = 0; k < 3; ++k)
            if (float* array = store.Floats(sizes[k]))
                array[i] = float(p[7 + k]);
        store.Words(kParticleRibbonGroup)[i] = static_cast<uint32_t>(p[10]);
        const uint64_t count = static_cast<uint64_t>(p[11]);
        const uint64_t start = static_cast<uint64_t>(p[12]);
        store.TrailCount()[i] = count;
        store.TrailStart()[i] = start;
        // The head is the slot of the newest entry. With ring 4, start 3 and count 2 the entries
        // sit in slots 3 and 0, and (3 + 2 + 4 - 1) % 4 = 0. Adding ring keeps the unsigned sum
        // from wrapping below zero when start and count are both 0.
        store.TrailHead()[i] = (start + count + ring - 1) % ring;
        // Fills every slot, including those outside the live count, so a reader that strays past
        // the count picks up the model's numbers for them.
        for (uint64_t k = 0; k < ring; ++k)
        {
            ParticleTrailPoint& point = store.TrailPoints()[i * ring + k];
            point.position = Vector3f(float(p[13 + 4 * k]), float(p[14 + 4 * k]), float(p[15 + 4 * k]));
            point.time = float(p[16 + 4 * k]);
        }
    }
    scene.record.store = scene.store.get();
    scene.record.modules = scene.modules.get();
    return true;
}

// The mismatching values of one case.
int CompareTrailCase(TrailScene& scene, bool report)
{
    int mismatches = 0;
    // Counts every mismatch but prints only the first four, so one broken case does not flood the
    // log.
    const auto fail = [&](const std::string& what) {
        if (report && mismatches < 4)
            ADD_FAILURE() << scene.header << ": " << what;
        ++mismatches;
    };
    EXPECT_EQ(CountParticleTrailVertices(*scene.store, scene.modules->trail), scene.reserve) << scene.header;
    const uint32_t stride = scene.lit ? kStripVertexLitSize : kStripVertexSize;
    // The 0xAB fill serves two checks: a vertex expected to be zero must really have been written,
    // and the 64 extra bytes behind the range must keep their value.
    std::vector<uint8_t> memory(static_cast<size_t>(stride) * scene.reserve + 64, 0xAB);
    WriteParticleTrails(scene.record, memory.data(), scene.reserve);
    if (scene.expected.size() != scene.reserve)
        fail("the model wrote " + std::to_string(scene.expected.size()) + " of " + std::to_string(scene.reserve));
    // Scale for the position tolerance: the largest absolute coordinate in the case, but at least
    // 1. With a coordinate of 50 the usual limit becomes 50 * 2e-5 = 0.001. Index 0 of a vertex
    // line is a flag, so the loop starts at 1.
    double size = 1.0;
    for (const std::string& line : scene.expected)
        if (line[0] == 'v')
        {
            const std::vector<double> v = Numbers(line);
            for (int k = 1; k < 4; ++k)
                size = std::max(size, std::fabs(v[k]));
        }
    for (size_t i = 0; i < scene.expected.size() && i < scene.reserve; ++i)
    {
        const uint8_t* vertex = memory.data() + i * stride;
        const std::string& line = scene.expected[i];
        if (line[0] == 'z')
        {
            for (uint32_t b = 0; b < stride; ++b)
                if (vertex[b] != 0)
                {
                    fail("vertex " + std::to_string(i) + " is not zeroed");
                    break;
                }
            continue;
        }
        const std::vector<double> v = Numbers(line);
        // The model flags vertices that get wider limits: 1e-3 instead of 2e-5 for positions, 1e-2
        // instead of 1e-4 for tangents.
        const bool loose = v[0] != 0.0;
        // Thirteen words cover the lit layout: position 3, normal 3, colour 1, u, v and tangent 4.
        // The unlit one uses six. The array must hold a full stride, or the copy runs over its
        // end.
        float floats[13];
        std::memcpy(floats, vertex, stride);
        size_t at = 1;
        // Written as a negated "<=" so that a NaN counts as a mismatch; a plain ">" would let it
        // pass.
        for (int k = 0; k < 3; ++k, ++at)
            if (!(std::fabs(floats[k] - v[at]) <= (loose ? 1e-3 : 2e-5) * size))
                fail("vertex " + std::to_string(i) + " position " + std::to_string(k) + " expected " + std::to_string(v[at]) + " got " +
                     std::to_string(floats[k]));
        // Two cursors run from here: word steps through the vertex in 4-byte units, at through the
        // model's numbers. They drift apart at the colour, which is one word but four numbers.
        size_t word = 3;
        if (scene.lit)
        {
            for (int k = 0; k < 3; ++k, ++at, ++word)
                if (!(std::fabs(floats[word] - v[at]) <= 1e-5))
                    fail("vertex " + std::to_string(i) + " normal");
        }
        // Colour is compared as raw bytes, not through the float copy. It starts at byte 12 in an
        // unlit vertex and at byte 24 in a lit one.
        for (int k = 0; k < 4; ++k, ++at)
            if (vertex[4 * word + k] != static_cast<uint8_t>(v[at]))
                fail("vertex " + std::to_string(i) + " colour " + std::to_string(k) + " expected " + std::to_string(v[at]) + " got " +
                     std::to_string(vertex[4 * word + k]));
        ++word;
        // The limit is absolute up to a u of 1 and relative above it: for u = 40 it is 4e-5.
        if (!(std::fabs(floats[word] - v[at]) <= 1e-6 * std::max(1.0, std::fabs(v[at]))))
            fail("vertex " + std::to_string(i) + " u expected " + std::to_string(v[at]) + " got " + std::to_string(floats[word]));
        ++word;
        ++at;
        // The expected value is narrowed to float first, since an exact comparison against the
        // parsed double would fail for values such as 0.1.
        if (floats[word] != static_cast<float>(v[at]))
            fail("vertex " + std::to_string(i) + " v");
        ++word;
        ++at;
        if (scene.lit)
            for (int k = 0; k < 4; ++k, ++at, ++word)
                if (!(std::fabs(floats[word] - v[at]) <= (loose ? 1e-2 : 1e-4)))
                    fail("vertex " + std::to_string(i) + " tangent " + std::to_string(k));
    }
    for (size_t b = static_cast<size_t>(stride) * scene.reserve; b < memory.size(); ++b)
        if (memory[b] != 0xAB)
        {
            fail("written past the reserved vertices");
            break;
        }
    return mismatches;
}

TEST(ParticleTrailGeometry, TrailsAndRibbonsFollowTheNumPyModel)
{
    test::TempFolder folder;
    const std::string path = folder.Path() + "/trails.txt";
    const test::PythonModelRun result =
        test::RunPythonModel({MORIX_PARTICLE_FIXTURES "/ParticleTrailReference.py", "20270102", path}, {.outputFile = path});
    // Stops here if the model did not run, as there would be no output to compare.
    ASSERT_TRUE(result.ran);
    std::ifstream in(path);
    int cases = 0;
    int vertices = 0;
    while (true)
    {
        // A new scene for each case, so no enabled array, module setting or record state carries
        // over.
        TrailScene scene;
        if (!ReadTrailCase(in, scene))
            break;
        EXPECT_EQ(CompareTrailCase(scene, true), 0) << scene.header;
        vertices += static_cast<int>(scene.reserve);
        ++cases;
    }
    // The fixed number catches an output file that is missing or cut short, which would otherwise
    // pass with few or no comparisons. The vertex total below does the same for cases that reserve
    // next to nothing.
    EXPECT_EQ(cases, 204);
    EXPECT_GT(vertices, 3000);
}

// A per-particle scene of n particles with the given ring counts (ring length 8).
void MakeRingScene(TrailScene& scene, const std::vector<uint64_t>& counts)
{
    // Counts may not exceed the ring length of 8. Slot k of particle i lies at (i, k + 1, 0), so
    // each point can be told apart.
    ParticleStore& store = *scene.store;
    store.Reserve(counts.size());
    store.Resize(counts.size());
    store.EnableTrails();
    store.SetTrailPointsPerParticle(8);
    for (size_t i = 0; i < counts.size(); ++i)
    {
        store.Floats(kParticleInvStartLifetime)[i] = 1.0f;
        store.Floats(kParticleAgePercent)[i] = 10.0f;
        store.Floats(kParticleStartSizeX)[i] = 1.0f;
        store.Floats(kParticlePositionX)[i] = static_cast<float>(i);
        store.TrailCount()[i] = counts[i];
        store.TrailStart()[i] = 0;
        // Newest slot for a ring that starts at 0; an empty ring gets 7, which is what (0 + 0 + 8
        // - 1) % 8 gives.
        store.TrailHead()[i] = counts[i] == 0 ? 7 : counts[i] - 1;
        for (uint64_t k = 0; k < 8; ++k)
            store.TrailPoints()[i * 8 + k].position = Vector3f(static_cast<float>(i), static_cast<float>(k + 1), 0.0f);
    }
    scene.modules->trail.enabled = true;
    // With identity matrices the ring positions reach the output without a change of space.
    scene.record.stripSpace.SetIdentity();
    scene.record.output.SetIdentity();
    scene.record.localToWorld.SetIdentity();
    scene.record.store = scene.store.get();
    scene.record.modules = scene.modules.get();
}

TEST(ParticleTrailGeometry, CountsForTrailsAndRibbons)
{
    {
        TrailScene scene;
        MakeRingScene(scene, {3, 0});
        EXPECT_EQ(CountParticleTrailVertices(*scene.store, scene.modules->trail), 10u) << "3 entries: 4 points, 10 vertices; none: none";
    }
    TrailScene scene;
    MakeRingScene(scene, {0, 0, 0, 0, 0});
    TrailModule& trail = scene.modules->trail;
    trail.mode = kParticleTrailRibbon;
    trail.ribbonCount = 2;
    // Five particles over two ribbons: two vertices per particle and two more per ribbon, 10 + 4 =
    // 14.
    EXPECT_EQ(CountParticleTrailVertices(*scene.store, trail), 14u);
    trail.splitSubEmitterRibbons = true;
    // The same five particles reserve twice as much once splitting is on.
    EXPECT_EQ(CountParticleTrailVertices(*scene.store, trail), 28u);
}

TEST(ParticleTrailGeometry, DamagedRingsAndShortReservationsStayInsideTheRange)
{
    TrailScene scene;
    MakeRingScene(scene, {3, 2, 4});
    // A ring whose start lies past its length is left out of the count and the drawing.
    scene.store->TrailStart()[1] = 9;
    const uint64_t counted = CountParticleTrailVertices(*scene.store, scene.modules->trail);
    // Rings of 3 and 4 entries take 10 and 12 vertices; the damaged ring of 2 would have added 8.
    EXPECT_EQ(counted, 10u + 12u);
    // Room for all three trails, 10 + 8 + 12 = 30, so even a writer that ignored its range would
    // stay inside the buffer and show up as changed bytes.
    std::vector<uint8_t> memory(kStripVertexSize * 30, 0xAB);
    EXPECT_EQ(WriteParticleTrails(scene.record, memory.data(), static_cast<uint32_t>(counted)), counted);

    // Rings that grew after the reservation: the trails that fit are written, the rest of the
    // range zeroed, nothing past it, one error.
    std::fill(memory.begin(), memory.end(), 0xAB);
    scene.store->TrailStart()[1] = 0;
    // Fits the first trail of 10, but not the second, which would end at vertex 18. Vertices 10 to
    // 13 are left for the zero fill.
    const uint32_t reserved = 14;
    EXPECT_EQ(WriteParticleTrails(scene.record, memory.data(), reserved), 10u);
    for (size_t b = 10 * kStripVertexSize; b < reserved * kStripVertexSize; ++b)
        ASSERT_EQ(memory[b], 0) << b;
    // Vertices 14 to 29 belong to the buffer but not to the reservation, so their fill must be
    // intact.
    for (size_t b = reserved * kStripVertexSize; b < memory.size(); ++b)
        ASSERT_EQ(memory[b], 0xAB) << b;
    EXPECT_TRUE(scene.record.reported);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
