// The billboard quad writers against a NumPy model of the same rules in float32
// (Tests/Fixtures/BillboardQuadReference.py): every member, both layouts, random pivots, sizes,
// rotations, scales, cameras, sheets, flips, sort orders and stream lists, compared value by value
// (positions and normals within 2e-5 of the case's size, colours and corner indices exactly, the
// filler's values exactly); and a negative control: a model that scales the aligned axes the plain
// way must be told apart.
#include "Modules/ParticleSystem/Geometry/BillboardQuadWriters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Geometry/ParticleRenderScratch.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Replays cases produced by a Python model through WriteParticleQuads and compares the output word
// by word. ReadCase parses one case from the model's text file, with a Reader for each tagged
// line; RunCase loads it into a store with FillStore, runs one member and returns the number of
// differing values. One test demands no differences in any case, and the other feeds in a
// deliberately altered model and demands some. The fields must be read in the order the model
// prints them, and the tag at the head of a line is what shows that the two are out of step.
struct Reader
{
    std::istringstream stream;
    // A wrong tag is recorded as a failure but does not stop the parse, so the values after it may
    // be meaningless.
    explicit Reader(const std::string& line, const char* tag) : stream(line)
    {
        std::string word;
        stream >> word;
        EXPECT_EQ(word, tag);
    }
    // Parsed with strtof rather than by the stream, because strtof also takes nan, inf and
    // hexadecimal floats. Past the end of the line the word is empty and the result is 0.
    float F()
    {
        std::string word;
        stream >> word;
        return std::strtof(word.c_str(), nullptr);
    }
    // A failed read gives 0 and leaves the stream failed, so the later reads on that line give 0
    // as well.
    uint64_t U()
    {
        uint64_t value = 0;
        stream >> value;
        return value;
    }
    // The values in the order they stand: a constructor's arguments have no order of evaluation.
    Vector3f V()
    {
        const float x = F();
        const float y = F();
        const float z = F();
        return Vector3f(x, y, z);
    }
    Vector4f V4()
    {
        const float x = F();
        const float y = F();
        const float z = F();
        const float w = F();
        return Vector4f(x, y, z, w);
    }
    // Fills the matrix in its storage order, so the model has to print the elements in that order
    // too.
    void M(Matrix4x4f& m)
    {
        for (float& value : m.m_Data)
            value = F();
    }
};

// One expected word of a vertex. The kind picks the comparison: C compares the integer word, X the
// float's exact bits, P and N use their own tolerances, and other kinds use a relative 1e-5.
struct ExpectedValue
{
    char kind;
    float value;
    uint32_t word;
};

// One parsed case. Parsing appends to the vectors, so each case needs a fresh object; the test
// loops assign QuadCase() after every round.
struct QuadCase
{
    // From 0 to 5, with the same numbering as BillboardQuadRule, to which it is cast later.
    int rule = 0;
    bool general = false;
    bool threeAxis = false;
    bool custom = false;
    size_t count = 0;
    bool sorted = false;
    ParticleRenderSnapshot render;
    ParticleParameterSnapshot parameters;
    ParticleTextureSheetView sheet;
    std::vector<float> sprites;
    // Which optional array groups the store enables, in the order FillStore tests them.
    bool flags[9] = {};
    // 39 floats a particle: 0 to 23 for the main arrays, 24 for the animation value and 25 to 38
    // for custom data and noise.
    std::vector<std::vector<float>> particles;
    std::vector<uint32_t> seeds;
    std::vector<uint32_t> colors;
    std::vector<uint32_t> sort;
    std::vector<std::vector<ExpectedValue>> vertices;
    std::string header;
};

// Returns false when no further case line can be read. A malformed case still returns true and
// shows itself through the failed expectations.
bool ReadCase(std::istream& in, QuadCase& c)
{
    std::string line;
    if (!std::getline(in, line))
        return false;
    c.header = line;
    {
        Reader r(line, "case");
        c.rule = static_cast<int>(r.U());
        c.general = r.U() != 0;
        c.threeAxis = r.U() != 0;
        c.custom = r.U() != 0;
        c.count = static_cast<size_t>(r.U());
        c.sorted = r.U() != 0;
    }
    std::getline(in, line);
    {
        Reader r(line, "render");
        r.M(c.render.cameraToWorld);
        r.M(c.render.particleToWorld);
        r.M(c.render.particleToCamera);
        r.M(c.render.localAlignment);
        c.render.cameraVelocity = r.V();
        c.render.systemScale = r.V();
        c.render.depthRow = r.V4();
        c.render.minSizeSlope = r.F();
        c.render.maxSizeSlope = r.F();
        c.render.minSizeConstant = r.F();
        c.render.maxSizeConstant = r.F();
        c.render.frameCount = r.F();
        c.render.tileWidth = r.F();
        c.render.tileHeight = r.F();
        // The counts and flags on this line are printed as floats, so they are read as floats and
        // converted.
        const uint32_t columns = static_cast<uint32_t>(r.F());
        const uint32_t channels = static_cast<uint32_t>(r.F());
        const bool animated = r.F() != 0.0f;
        const bool flips = r.F() != 0.0f;
        // The row count is not in the file and is derived from the tile height. Rounding matters:
        // with three rows the quotient may come out just under 3, and a plain cast would give 2.
        const uint32_t rows = static_cast<uint32_t>(std::lround(1.0f / c.render.tileHeight));
        // Packs the word as the writers expect it. Four columns, two rows and three channel bits
        // give 0x03002004 before the flags are added.
        c.render.sheetWord = columns | (rows << 12) | (channels << 24) | (animated ? kParticleSheetAnimated : 0u) | (flips ? kParticleSheetFlips : 0u);
        c.render.axisA = r.V();
        c.render.axisB = r.V();
        c.render.normalBend = r.F();
        c.render.baseNormal = r.V();
    }
    std::getline(in, line);
    {
        Reader r(line, "params");
        c.parameters.renderAlignment = static_cast<int32_t>(r.U());
        c.parameters.pivot = r.V();
        c.parameters.cameraVelocityScale = r.F();
        c.parameters.velocityScale = r.F();
        c.parameters.lengthScale = r.F();
        // The whole array is read, whether or not the case uses a custom layout.
        for (uint8_t& code : c.parameters.activeVertexStreams)
            code = static_cast<uint8_t>(r.U());
        c.parameters.useCustomVertexStreams = c.custom;
        // Rules 0 to 2 share the billboard mode and differ in their alignment; 3, 4 and 5 have
        // modes of their own.
        static const uint16_t kModes[6] = {kParticleSystemRenderBillboard, kParticleSystemRenderBillboard, kParticleSystemRenderBillboard,
                                           kParticleSystemRenderStretched, kParticleSystemRenderHorizontal, kParticleSystemRenderVertical};
        c.parameters.renderMode = kModes[c.rule];
        // Rules 1 and 2 fix the alignment and replace the value read above, while rule 0 keeps the
        // file's value.
        if (c.rule == 1)
            c.parameters.renderAlignment = kParticleAlignFacing;
        if (c.rule == 2)
            c.parameters.renderAlignment = kParticleAlignVelocity;
    }
    std::getline(in, line);
    {
        Reader r(line, "sheet");
        c.sheet.enabled = true;
        c.sheet.mode = r.U() == 1 ? ParticleTextureSheetMode::kSprites : ParticleTextureSheetMode::kGrid;
        c.sheet.flipU = r.F();
        c.sheet.flipV = r.F();
        c.sheet.spriteCount = static_cast<int32_t>(r.U());
        // Eight floats a sprite. With no sprites the vector stays empty, and RunCase then passes a
        // null table.
        c.sprites.resize(static_cast<size_t>(c.sheet.spriteCount) * 8);
        for (float& value : c.sprites)
            value = r.F();
    }
    std::getline(in, line);
    {
        Reader r(line, "flags");
        for (bool& flag : c.flags)
            flag = r.U() != 0;
    }
    for (size_t i = 0; i < c.count; ++i)
    {
        std::getline(in, line);
        Reader r(line, "particle");
        std::vector<float> values;
        // The seed and colour stand between the two runs of floats. They are read as integers
        // because a float cannot hold every 32-bit value.
        for (int k = 0; k < 24; ++k)
            values.push_back(r.F());
        c.seeds.push_back(static_cast<uint32_t>(r.U()));
        c.colors.push_back(static_cast<uint32_t>(r.U()));
        for (int k = 0; k < 1 + 4 + 4 + 3 + 3; ++k)
            values.push_back(r.F());
        c.particles.push_back(values);
    }
    std::getline(in, line);
    // The sort line exists in sorted cases alone. Its length is the count rounded up to a group of
    // four, so 5 particles have 8 entries. The extra getline afterwards leaves the first vertex
    // line in the variable, as in the unsorted case.
    if (c.sorted)
    {
        Reader r(line, "sort");
        for (size_t i = 0; i < (c.count + 3) / 4 * 4; ++i)
            c.sort.push_back(static_cast<uint32_t>(r.U()));
        std::getline(in, line);
    }
    // Takes lines as long as they begin with the vertex tag; the first other line must be the end
    // mark.
    while (line.rfind("vertex", 0) == 0)
    {
        std::istringstream stream(line);
        std::string word;
        stream >> word;
        std::vector<ExpectedValue> vertex;
        while (stream >> word)
        {
            // A value is a kind letter, one separator character and the number, so the digits
            // start at offset 2.
            ExpectedValue value{word[0], 0.0f, 0};
            if (value.kind == 'C')
                value.word = static_cast<uint32_t>(std::strtoull(word.c_str() + 2, nullptr, 10));
            else
                value.value = std::strtof(word.c_str() + 2, nullptr);
            vertex.push_back(value);
        }
        c.vertices.push_back(vertex);
        std::getline(in, line);
    }
    EXPECT_EQ(line, "end");
    return true;
}

// Fills a store of the case's particles (groups first, so that their defaults do not overwrite).
void FillStore(const QuadCase& c, ParticleStore& store)
{
    // The particles must exist before the arrays are indexed below.
    store.Reserve(c.count);
    store.Resize(c.count);
    if (c.flags[0])
        store.EnableSizeScale();
    if (c.flags[1])
        store.Enable3DSize();
    if (c.flags[2])
        store.Enable3DRotation();
    if (c.flags[3])
        store.EnableAngularVelocity();
    if (c.flags[4])
        store.EnableSpeedModifier();
    if (c.flags[5])
        store.EnableCustomData(1);
    if (c.flags[6])
        store.EnableCustomData(2);
    if (c.flags[7])
        store.EnableNoiseAccumulated();
    if (c.flags[8])
        store.EnableNoiseSample();
    // Entry k receives float k of the particle line, so this order must match what the model
    // prints.
    const ParticleArrayId layout[] = {kParticlePositionX,       kParticlePositionY,       kParticlePositionZ,       kParticleVelocityX,
                                      kParticleVelocityY,       kParticleVelocityZ,       kParticleModuleVelocityX, kParticleModuleVelocityY,
                                      kParticleModuleVelocityZ, kParticleRotationX,       kParticleRotationY,       kParticleRotationZ,
                                      kParticleAngularVelocityX, kParticleAngularVelocityY, kParticleAngularVelocityZ, kParticleStartSizeX,
                                      kParticleStartSizeY,      kParticleStartSizeZ,      kParticleSizeScaleX,      kParticleSizeScaleY,
                                      kParticleSizeScaleZ,      kParticleSpeedModifier,   kParticleAgePercent,      kParticleInvStartLifetime};
    // Starts at float 25, because float 24 is the animation value, which goes to the scratch and
    // not to the store.
    const ParticleArrayId tail[] = {kParticleCustomData1X, kParticleCustomData1Y, kParticleCustomData1Z, kParticleCustomData1W,
                                    kParticleCustomData2X, kParticleCustomData2Y, kParticleCustomData2Z, kParticleCustomData2W,
                                    kParticleNoiseAccumulatedX, kParticleNoiseAccumulatedY, kParticleNoiseAccumulatedZ,
                                    kParticleNoiseSampleX, kParticleNoiseSampleY, kParticleNoiseSampleZ};
    for (size_t i = 0; i < c.count; ++i)
    {
        const std::vector<float>& p = c.particles[i];
        // An array that comes back null is skipped, so the file can carry values for groups that a
        // case leaves disabled.
        for (size_t k = 0; k < 24; ++k)
            if (float* array = store.Floats(layout[k]))
                array[i] = p[k];
        for (size_t k = 0; k < 14; ++k)
            if (float* array = store.Floats(tail[k]))
                array[i] = p[25 + k];
        store.Words(kParticleRandomSeed)[i] = c.seeds[i];
        store.Words(kParticleColor)[i] = c.colors[i];
    }
}

// Comparing bits is stricter than comparing floats: 0 and -0 differ, while a NaN matches the same
// NaN.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The case written and compared: the number of values that differ (failures reported up to a few).
int RunCase(QuadCase& c, bool report)
{
    ParticleStore store(kMemParticles);
    FillStore(c, store);
    // The view holds a bare pointer, so it is set here, once the sprite vector has its final size,
    // and holds for as long as the case lives.
    c.sheet.sprites = c.sprites.empty() ? nullptr : c.sprites.data();
    ParticleRenderScratch scratch;
    const bool animated = c.render.IsSheetAnimated();
    EXPECT_TRUE(scratch.Allocate(c.count, animated, c.sorted));
    // The padding entries repeat the last particle, so the case needs at least one: count - 1
    // would wrap at zero.
    for (size_t i = 0; i < scratch.capacity; ++i)
    {
        const size_t from = std::min(i, c.count - 1);
        std::memcpy(static_cast<void*>(&scratch.colors[i]), &c.colors[from], 4);
        if (animated)
            scratch.animationValues[i] = c.particles[from][24];
    }
    if (c.sorted)
    {
        // The order from the file already includes its padding, so it is copied as it stands.
        for (size_t i = 0; i < c.sort.size(); ++i)
            scratch.sortEntries[i] = ParticleSortEntry{c.sort[i], 0.0f};
        scratch.sortedCount = c.sort.size();
    }
    // The buffer is sized from the expected values, one word each. The 16 words added after them
    // keep a marker that shows any write past the last quad.
    size_t floats = 0;
    for (const std::vector<ExpectedValue>& vertex : c.vertices)
        floats += vertex.size();
    std::vector<uint32_t> buffer(floats + 16, 0xDEADBEEFu);
    BillboardQuadInput input;
    input.vertices = reinterpret_cast<uint8_t*>(buffer.data());
    input.render = &c.render;
    input.parameters = &c.parameters;
    input.sheet = c.sheet;
    input.store = &store;
    input.scratch = &scratch;
    BillboardQuadMember member;
    member.rule = static_cast<BillboardQuadRule>(c.rule);
    member.general = c.general;
    member.threeAxis = c.threeAxis;
    member.valid = true;
    WriteParticleQuads(member, input);
    scratch.Release();

    // The largest position coordinate in the case, but at least 1. It scales the tolerance, since
    // float error grows with magnitude: at a coordinate of 100 the limit of 2e-5 becomes 2e-3.
    double size = 1.0;
    for (const std::vector<ExpectedValue>& vertex : c.vertices)
        for (const ExpectedValue& value : vertex)
            if (value.kind == 'P')
                size = std::max(size, std::fabs(static_cast<double>(value.value)));
    // The stretched quad's length comes from the processor's raw estimate (about 12 bits).
    const double positionTolerance = (c.rule == static_cast<int>(BillboardQuadRule::kStretched) ? 1e-3 : 2e-5) * size;
    int mismatches = 0;
    // Runs on across vertices, because every value is one 4-byte word and the vertices are packed
    // without gaps.
    size_t at = 0;
    for (size_t v = 0; v < c.vertices.size(); ++v)
        for (size_t k = 0; k < c.vertices[v].size(); ++k, ++at)
        {
            const ExpectedValue& expected = c.vertices[v][k];
            float actual;
            std::memcpy(&actual, &buffer[at], 4);
            bool same = true;
            switch (expected.kind)
            {
                // Colours are compared as words, since a colour's bits read as a float may be a
                // NaN, which equals nothing. In the tolerance cases below, an unexpected NaN fails
                // every comparison and so counts as a mismatch.
                case 'C': same = buffer[at] == expected.word; break;
                case 'X': same = Bits(actual) == Bits(expected.value); break;
                case 'P': same = std::fabs(actual - expected.value) <= positionTolerance; break;
                // Measured against the value itself, with a floor of 1, and not against the size
                // of the case. The stretched rule gets the wider limit here too.
                case 'N':
                    same = std::fabs(actual - expected.value) <= (c.rule == 3 ? 1e-3 : 2e-5) * std::max(1.0, std::fabs(double(expected.value)));
                    break;
                default: same = std::fabs(actual - expected.value) <= 1e-5 * std::max(1.0, std::fabs(double(expected.value))); break;
            }
            if (!same)
            {
                // At most four differences are printed for a case, but all of them are counted.
                // The negative control turns reporting off, because there a difference is the
                // wanted result and must not fail the test.
                if (report && mismatches < 4)
                    ADD_FAILURE() << c.header << ": vertex " << v << " value " << k << " kind " << expected.kind << " expected " << expected.value
                                  << " (" << expected.word << ") got " << actual << " (" << buffer[at] << ")";
                ++mismatches;
            }
        }
    // Starts at the first word after the expected values. One changed marker is enough, so the
    // scan stops there and adds a single mismatch.
    for (size_t guard = at; guard < buffer.size(); ++guard)
        if (buffer[guard] != 0xDEADBEEFu)
        {
            if (report)
                ADD_FAILURE() << c.header << ": written past the quads at word " << guard;
            ++mismatches;
            break;
        }
    return mismatches;
}

// Runs the model script, which leaves its cases in the given folder, and returns the file's path.
// Both tests pass the same arguments apart from the file name and the last word, which selects the
// altered axis scaling.
std::string ModelCases(const std::string& folder, const char* name, bool unswapped)
{
    const std::string path = folder + "/" + name;
    std::vector<std::string> arguments{MORIX_PARTICLE_FIXTURES "/BillboardQuadReference.py", "cases", "20260308", path};
    if (unswapped)
        arguments.push_back("unswapped");
    test::RunPythonModel(arguments, {.outputFile = path});
    return path;
}

TEST(BillboardQuadWriters, EveryMemberAndLayoutFollowsTheNumPyModel)
{
    // Declared before the stream, so it is destroyed after it and the file is closed before the
    // folder goes.
    test::TempFolder folder;
    std::ifstream in(ModelCases(folder.Path(), "quads.txt", false));
    QuadCase c;
    int cases = 0;
    // Cases seen by layout, member kind and rule: 2 * 2 * 6 = 24 combinations. The loops at the
    // end require each of them at least once, so a rule missing from the model's output cannot
    // pass unnoticed.
    int members[2][2][6] = {};
    while (ReadCase(in, c))
    {
        EXPECT_EQ(RunCase(c, true), 0) << c.header;
        ++members[c.custom][c.general][c.rule];
        ++cases;
        c = QuadCase();
    }
    // An exact count also catches a missing or truncated file, for which the loop above would run
    // too few times or not at all and report nothing.
    EXPECT_EQ(cases, 288);
    for (int custom = 0; custom < 2; ++custom)
        for (int general = 0; general < 2; ++general)
            for (int rule = 0; rule < 6; ++rule)
                EXPECT_GT(members[custom][general][rule], 0) << custom << general << rule;
}

TEST(BillboardQuadWriters, AModelThatScalesTheAlignedAxesThePlainWayIsToldApart)
{
    test::TempFolder folder;
    std::ifstream in(ModelCases(folder.Path(), "unswapped.txt", true));
    QuadCase c;
    int failedScaledCases = 0;
    while (ReadCase(in, c))
    {
        const Vector3f& s = c.render.systemScale;
        // The two models can be told apart where the y and z scales differ, as with (1, 2, 3),
        // where the height takes 3 in one and 2 in the other. Nearly equal scales could hide
        // within the tolerance, so those cases are passed over without being run.
        if (c.rule == 0 && std::fabs(s.y - s.z) > 0.1f && RunCase(c, false) > 0)
            ++failedScaledCases;
        c = QuadCase();
    }
    EXPECT_GT(failedScaledCases, 0) << "the comparison can fail: y takes s.z in the aligned axes";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
