// The trail module's rings against a NumPy model of the same rules in float32
// (Tests/Fixtures/TrailRingReference.py): 500 steps of moving particles with ratio 0, 0.5 and 1,
// sizes that lengthen the lifetime in 2D and 3D, world-space points in local and world systems,
// rings growing together; indices exactly, points within a float's rounding. Then the rows by
// hand: the first point, a particle at rest, the exact expiry time, growth in order, dead
// particles, the stored form's ranges and reset, and the animated properties.
#include "Modules/ParticleSystem/Trails/TrailModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleBytes.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Reads what is left of a stream, so the caller takes or cuts the line's label first. Each word
// goes through strtod, which also accepts "nan" and "inf"; a word that is no number becomes 0
// instead of ending the read. An exhausted stream gives an empty vector.
std::vector<double> Values(std::istringstream& in)
{
    std::vector<double> out;
    std::string word;
    while (in >> word)
        out.push_back(std::strtod(word.c_str(), nullptr));
    return out;
}

// A store of n particles with trails on, every particle at the origin, age 0, lifetime 1 s.
void MakeStore(ParticleStore& store, size_t n)
{
    store.Reserve(n);
    store.Resize(n);
    // The trail index arrays have to exist before a test reads or writes TrailCount, TrailHead or
    // TrailStart.
    store.EnableTrails();
    for (size_t i = 0; i < n; ++i)
    {
        for (ParticleArrayId id : {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleAgePercent})
            store.Floats(id)[i] = 0.0f;
        store.Floats(kParticleInvStartLifetime)[i] = 1.0f;
        store.Floats(kParticleStartSizeX)[i] = 1.0f;
        // A different, repeatable seed for each particle: 5, 982, 1959 and so on.
        store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(977u * i + 5u);
    }
}

// The model writes one text file and this test replays it. Each scenario has a line of settings, a
// matrix line and one line per particle, then "step" lines that drive the module and "check" lines
// that compare its rings, until "end". The reads must follow that order exactly, since most lines
// are told apart only by their position.
TEST(TrailModule, RingsFollowTheNumPyModelOverFiveHundredSteps)
{
    test::TempFolder folder;
    const std::string path = folder.Path() + "/rings.txt";
    const test::PythonModelRun result =
        test::RunPythonModel({MORIX_PARTICLE_FIXTURES "/TrailRingReference.py", "20270102", path}, {.outputFile = path});
    // Stops here when the model did not run, as there would be no rings to compare with.
    ASSERT_TRUE(result.ran);
    std::ifstream in(path);
    std::string line;
    int scenarios = 0;
    int checks = 0;
    int recorded = 0;
    while (std::getline(in, line))
    {
        std::istringstream head(line);
        std::string word;
        head >> word;
        ASSERT_EQ(word, "scenario");
        // The numbers after the label, by index: 1 particle count, 3 step length, 4 ratio, 5
        // minimum distance, 6 and 7 lower and upper lifetime, 8 to 11 flags where anything but 0
        // means on. Indices 0 and 2 are not used here.
        const std::vector<double> s = Values(head);
        const size_t n = static_cast<size_t>(s[1]);
        const float dt = static_cast<float>(s[3]);
        // Module and store are made anew for every scenario, so no ring or pending reset carries
        // over from the one before.
        TrailModule trail(kMemParticles);
        trail.enabled = true;
        trail.ratio = static_cast<float>(s[4]);
        trail.minVertexDistance = static_cast<float>(s[5]);
        // Equal bounds make a constant lifetime; different ones make a random range, with the
        // upper bound in scalar and the lower in minScalar.
        if (s[6] == s[7])
            trail.lifetime.Reset(kMinMaxCurveScalar, static_cast<float>(s[7]));
        else
        {
            trail.lifetime.Reset(kMinMaxCurveScalarRange, static_cast<float>(s[7]));
            trail.lifetime.minScalar = static_cast<float>(s[6]);
        }
        trail.sizeAffectsLifetime = s[8] != 0.0;
        const bool size3D = s[9] != 0.0;
        trail.worldSpace = s[10] != 0.0;
        const bool systemInWorld = s[11] != 0.0;
        std::getline(in, line);
        // The first seven characters are the line's label; the sixteen numbers after it fill
        // m_Data in the order they are written.
        std::istringstream matrixLine(line.substr(7));
        const std::vector<double> m = Values(matrixLine);
        Matrix4x4f localToWorld;
        for (int k = 0; k < 16; ++k)
            localToWorld.m_Data[k] = static_cast<float>(m[k]);
        ParticleStore store(kMemParticles);
        MakeStore(store, n);
        // With this array present the module takes its sizes from the size scale. The tests by
        // hand below leave it out and set the start size instead.
        store.EnableSizeScale();
        // Must come before the particle loop, which writes the Y and Z sizes only in 3D scenarios.
        if (size3D)
            store.Enable3DSize();
        for (size_t i = 0; i < n; ++i)
        {
            std::getline(in, line);
            std::istringstream p(line.substr(9));
            const std::vector<double> v = Values(p);
            // A double holds every 32-bit integer exactly, so the seed survives being read as one.
            store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(v[0]);
            store.Floats(kParticleInvStartLifetime)[i] = static_cast<float>(v[1]);
            store.Floats(kParticleSizeScaleX)[i] = static_cast<float>(v[2]);
            if (size3D)
            {
                store.Floats(kParticleSizeScaleY)[i] = static_cast<float>(v[3]);
                store.Floats(kParticleSizeScaleZ)[i] = static_cast<float>(v[4]);
            }
            // The start size is not the size the module reads.
            store.Floats(kParticleStartSizeX)[i] = 100.0f;
        }
        // The getline here reads only "step", "check" and "end" lines; the ring lines after a
        // "check" are consumed inside its own loop.
        while (std::getline(in, line) && line != "end")
        {
            std::istringstream stream(line);
            stream >> word;
            if (word == "step")
            {
                // Four numbers per particle: x, y, z and the age in percent. Particle 1 therefore
                // starts at v[4] and has its age at v[7].
                const std::vector<double> v = Values(stream);
                for (size_t i = 0; i < n; ++i)
                {
                    store.Floats(kParticlePositionX)[i] = static_cast<float>(v[4 * i]);
                    store.Floats(kParticlePositionY)[i] = static_cast<float>(v[4 * i + 1]);
                    store.Floats(kParticlePositionZ)[i] = static_cast<float>(v[4 * i + 2]);
                    store.Floats(kParticleAgePercent)[i] = static_cast<float>(v[4 * i + 3]);
                }
                trail.UpdateRings(store, 0, dt, systemInWorld, localToWorld);
                continue;
            }
            ASSERT_EQ(word, "check");
            const std::vector<double> c = Values(stream);
            ++checks;
            // c[0] is the step number, used only in messages; c[1] is the number of slots each
            // particle's ring should have by then, which shows whether the rings grew at the same
            // time as the model's.
            EXPECT_EQ(store.GetTrailPointsPerParticle(), static_cast<uint64_t>(c[1])) << "scenario " << scenarios << " step " << c[0];
            for (size_t i = 0; i < n; ++i)
            {
                std::getline(in, line);
                std::istringstream r(line.substr(5));
                // After the five-character label: index 1 is the head, 2 the start, 3 the count,
                // and from index 4 on four numbers per point, oldest first. Index 0 is not
                // compared.
                const std::vector<double> v = Values(r);
                const uint64_t ring = store.GetTrailPointsPerParticle();
                const std::string where =
                    "scenario " + std::to_string(scenarios) + " step " + std::to_string(int(c[0])) + " particle " + std::to_string(i);
                // These three are asserted, not just expected: the loop below indexes v by the
                // store's own count, and a count larger than the model's would read past the end
                // of v.
                ASSERT_EQ(store.TrailHead()[i], static_cast<uint64_t>(v[1])) << where;
                ASSERT_EQ(store.TrailStart()[i], static_cast<uint64_t>(v[2])) << where;
                ASSERT_EQ(store.TrailCount()[i], static_cast<uint64_t>(v[3])) << where;
                recorded += static_cast<int>(v[3]);
                for (uint64_t k = 0; k < store.TrailCount()[i]; ++k)
                {
                    // All rings lie in one array, a block of ring slots per particle, and wrap
                    // inside their block. With 4 slots, particle 2, start 3 and k = 2 the slot is
                    // 8 + (5 % 4) = 9. An empty ring skips the loop, so the modulo never sees a
                    // ring size of 0.
                    const ParticleTrailPoint& point = store.TrailPoints()[i * ring + (store.TrailStart()[i] + k) % ring];
                    const float actual[4] = {point.position.x, point.position.y, point.position.z, point.time};
                    // The tolerance is relative above 1 and absolute below it: 1e-4 for a
                    // coordinate of 50, 2e-6 for one of 0.3.
                    for (int e = 0; e < 4; ++e)
                        ASSERT_NEAR(actual[e], v[4 + 4 * k + e], 2e-6 * std::max(1.0, std::fabs(v[4 + 4 * k + e])))
                            << where << " point " << k;
                }
            }
        }
        ++scenarios;
    }
    // The loops above pass without comparing anything when the file is empty or cut short, or when
    // all rings stay empty. These totals make such a run fail.
    EXPECT_EQ(scenarios, 27);
    EXPECT_GT(checks, 27 * 10);
    EXPECT_GT(recorded, 1000);
}

// A module and a store stepped together, for a system in local space with an identity matrix, so
// local and world positions coincide. Tests change the settings and arrays directly between steps.
struct Stepper
{
    TrailModule trail{kMemParticles};
    ParticleStore store{kMemParticles};
    Matrix4x4f identity;

    explicit Stepper(size_t n)
    {
        trail.enabled = true;
        MakeStore(store, n);
        identity.SetIdentity();
    }
    void Move(size_t i, float x) { store.Floats(kParticlePositionX)[i] = x; }
    void Step(float dt) { trail.UpdateRings(store, 0, dt, false, identity); }
    uint64_t Count(size_t i) const { return store.TrailCount()[i]; }
    // The x of the point at the ring's start slot. It means something only while the particle has
    // at least one point, so check Count first.
    float Oldest(size_t i) const { return store.TrailPoints()[i * store.GetTrailPointsPerParticle() + store.TrailStart()[i]].position.x; }
};

// Each block makes its own Stepper, so the rows do not depend on one another.
TEST(TrailModule, FirstPointsDistancesExpiryAndDeadParticlesByHand)
{
    {
        Stepper s(1);
        s.trail.minVertexDistance = 100.0f;
        s.Step(0.1f);
        EXPECT_EQ(s.Count(0), 1u) << "the first point whatever the distance";
        s.Move(0, 50.0f);
        s.Step(0.1f);
        EXPECT_EQ(s.Count(0), 1u) << "later points need more than the distance";
    }
    {
        Stepper s(1);
        // The distance must be exceeded, not just reached: a particle that has moved 0 does not
        // pass a minimum of 0.
        s.trail.minVertexDistance = 0.0f;
        s.Step(0.1f);
        s.Step(0.1f);
        EXPECT_EQ(s.Count(0), 1u) << "a particle at rest records nothing new with distance 0";
        s.Move(0, 1e-3f);
        s.Step(0.1f);
        EXPECT_EQ(s.Count(0), 2u);
    }
    {
        // Lifetime 0.5 of 4 s: a point lives 2 s; exactly 2 s old it stays.
        Stepper s(1);
        s.trail.lifetime.Reset(kMinMaxCurveScalar, 0.5f);
        s.store.Floats(kParticleInvStartLifetime)[0] = 0.25f;
        s.trail.ratio = 1.0f;
        s.Step(0.5f);
        // At 100 percent the particle is dead and adds no points, so the count can only show the
        // old point's expiry. The steps of 0.5 s are exact in float, so four of them make exactly
        // 2 s and test the boundary itself.
        s.store.Floats(kParticleAgePercent)[0] = 100.0f;
        for (int k = 0; k < 4; ++k)
            s.Step(0.5f);
        EXPECT_EQ(s.Count(0), 1u) << "2 s old";
        s.Step(0.5f);
        EXPECT_EQ(s.Count(0), 0u) << "2.5 s old, and a dead particle records none";
    }
    {
        // Sizes lengthen the lifetime: size 2 doubles it, (1, 3, 2) triples it.
        Stepper s(2);
        // The base lifetime is 1 s and the largest axis multiplies it, giving 3 s for particle 0
        // and 2 s for particle 1. After four steps both points are at most at their limit; at 2.5
        // s only particle 1's has passed it.
        s.trail.sizeAffectsLifetime = true;
        s.store.Enable3DSize();
        s.store.Floats(kParticleStartSizeX)[0] = 1.0f;
        s.store.Floats(kParticleStartSizeY)[0] = 3.0f;
        s.store.Floats(kParticleStartSizeZ)[0] = 2.0f;
        s.store.Floats(kParticleStartSizeX)[1] = 2.0f;
        s.store.Floats(kParticleStartSizeY)[1] = 2.0f;
        s.store.Floats(kParticleStartSizeZ)[1] = 2.0f;
        s.Step(0.5f);
        s.store.Floats(kParticleAgePercent)[0] = s.store.Floats(kParticleAgePercent)[1] = 100.0f;
        for (int k = 0; k < 4; ++k)
            s.Step(0.5f);
        EXPECT_EQ(s.Count(0), 1u);
        EXPECT_EQ(s.Count(1), 1u);
        s.Step(0.5f);
        EXPECT_EQ(s.Count(0), 1u) << "three seconds";
        EXPECT_EQ(s.Count(1), 0u) << "two seconds";
    }
    {
        Stepper s(1);
        s.trail.ratio = 0.0f;
        s.Step(0.1f);
        EXPECT_EQ(s.Count(0), 0u) << "ratio 0 records nothing";
    }
}

TEST(TrailModule, TheFifthPointGrowsEveryRingKeepingTheOrder)
{
    Stepper s(3);
    s.trail.minVertexDistance = 0.0f;
    // Particle 0 moves at every step and gets five points, at x = 1 to 5. Particle 1 moves to 10
    // and 11, then rests with two. The 0.05 s in total is far too short for a point to expire.
    for (int k = 0; k < 5; ++k)
    {
        s.Move(0, static_cast<float>(k + 1));
        if (k < 2)
            s.Move(1, static_cast<float>(10 + k));
        s.Step(0.01f);
    }
    ASSERT_EQ(s.store.GetTrailPointsPerParticle(), 8u);
    ASSERT_EQ(s.Count(0), 5u);
    EXPECT_EQ(s.store.TrailStart()[0], 0u);
    EXPECT_EQ(s.store.TrailHead()[0], 4u);
    // Particle 0's ring is the first block and starts at slot 0, so slot k holds its k-th oldest
    // point.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(s.store.TrailPoints()[k].position.x, static_cast<float>(k + 1));
    // The other rings moved along: particle 1 oldest first at its ring's start.
    EXPECT_EQ(s.Count(1), 2u);
    // With 8 slots per ring, particle 1's block begins at slot 8. Had growth left its points where
    // they were, this would read something other than 10.
    EXPECT_EQ(s.Oldest(1), 10.0f);
    EXPECT_EQ(s.store.TrailHead()[1], 1u);
}

// The module's stored form field by field; order and alignment must match what the module reads.
// The seven single bytes after the ribbon count are flags, worldSpace first, and Align pads them
// before the next value.
test::HandWrittenBytes TrailBytes(int32_t storedTrail, float ratio, float lifetime, float distance, int32_t texture, int32_t ribbons,
                                  bool worldSpace)
{
    test::HandWrittenBytes bytes;
    bytes.UInt8(1).Align().Int32(storedTrail).Float(ratio);
    test::ScalarCurveBytes(bytes, 0, lifetime, lifetime);
    bytes.Float(distance).Int32(texture).Int32(ribbons);
    bytes.UInt8(worldSpace ? 1 : 0).UInt8(1).UInt8(1).UInt8(0).UInt8(1).UInt8(0).UInt8(0).Align();
    test::DefaultGradientValueBytes(bytes, 0);
    // The width curve gets scalar -3 and minScalar 2. Reading raises only the negative scalar to
    // 0, which the test below checks.
    test::ScalarCurveBytes(bytes, 0, -3.0f, 2.0f);
    test::DefaultGradientValueBytes(bytes, 0);
    return bytes;
}

TEST(TrailModule, TheStoredFormKeepsTheRangesAndFlagsResets)
{
    TrailModule trail(kMemParticles);
    // Nearly every value is out of range: mode 5 is read as 1, ratio 1.5 and lifetime 2 come down
    // to 1, distance -1 and texture mode -1 go up to 0, and 0 ribbons become 1.
    ASSERT_TRUE(test::ReadValueBytes(TrailBytes(5, 1.5f, 2.0f, -1.0f, -1, 0, false).ToArray(), trail));
    EXPECT_EQ(trail.mode, 1);
    EXPECT_TRUE(trail.trailResetPending) << "the mode changed";
    EXPECT_EQ(trail.ratio, 1.0f);
    EXPECT_EQ(trail.lifetime.scalar, 1.0f);
    EXPECT_EQ(trail.minVertexDistance, 0.0f);
    EXPECT_EQ(trail.textureMode, 0);
    EXPECT_EQ(trail.ribbonCount, 1);
    EXPECT_EQ(trail.widthOverTrail.scalar, 0.0f);
    EXPECT_EQ(trail.widthOverTrail.minScalar, 2.0f);

    // The same settings again flag nothing; a changed worldSpace does, and the next update
    // empties every ring before it records.
    trail.trailResetPending = false;
    // These are the values as the first read limited them, so the module meets its own settings
    // again.
    ASSERT_TRUE(test::ReadValueBytes(TrailBytes(1, 1.0f, 1.0f, 0.0f, 0, 1, false).ToArray(), trail));
    EXPECT_FALSE(trail.trailResetPending);
    ASSERT_TRUE(test::ReadValueBytes(TrailBytes(0, 1.0f, 1.0f, 0.0f, 0, 1, true).ToArray(), trail));
    EXPECT_TRUE(trail.trailResetPending);
    Stepper s(2);
    s.trail.CopyFrom(trail);
    // Set by hand, so the step below does not depend on whether CopyFrom carries the flag.
    s.trail.trailResetPending = true;
    // Pretends that particle 1 already has three points, with the newest in slot 2. After the
    // reset the new point must land in slot 0 with a count of 1.
    s.store.TrailCount()[1] = 3;
    s.store.TrailHead()[1] = 2;
    s.Step(0.1f);
    EXPECT_FALSE(s.trail.trailResetPending);
    EXPECT_EQ(s.Count(1), 1u) << "emptied, then the new point";
    EXPECT_EQ(s.store.TrailHead()[1], 0u);

    // A default module writes the bytes a default module is made of.
    TrailModule written(kMemParticles);
    test::HandWrittenBytes expected;
    test::DefaultModuleBytes(expected, "TrailModule", false);
    const dynamic_array<uint8_t> bytes = test::WriteValueBytes(written);
    // Compares length as well as content, so a missing or extra field at the end fails too.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected.Get());
}

// A NaN animated minimum vertex distance or width scalar takes 0.
TEST(TrailModule, NaNAnimatedLowerBoundedValuesTakeZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TrailModule trail(kMemParticles);
    for (const int32_t index : {3, 4})
    {
        // The 2 goes in first so that the 0 read back must come from writing NaN and not from a
        // value that was there before. NaN needs its own case because every ordered comparison
        // with it is false, so a plain "below 0" test lets it through.
        trail.SetAnimatedProperty(index, 2.0f);
        trail.SetAnimatedProperty(index, nan);
        EXPECT_EQ(trail.GetAnimatedProperty(index), 0.0f) << index;
    }
}

TEST(TrailModule, AnimatedPropertiesReadAndWriteInIndexOrder)
{
    TrailModule trail(kMemParticles);
    // The indices used below are positions in this table; its size and its first and last paths
    // pin the order at both ends.
    ASSERT_EQ(std::size(TrailModule::kAnimatedProperties), 27u);
    EXPECT_STREQ(TrailModule::kAnimatedProperties[0].path, "TrailModule.enabled");
    EXPECT_STREQ(TrailModule::kAnimatedProperties[26].path, "TrailModule.colorOverTrail.maxColor.a");
    struct Row
    {
        int32_t index;
        float written;
        float read;
    };
    // Index 0, 5 and 7 read back as 0 or 1: 0.5 and -0.5 count as on, 0.0005 as off. Ratio and
    // lifetime stop at 1, and 3, 4 and 17 stop at 0 from below. Colour channels have no limits, so
    // 3 and -1 come back unchanged.
    const Row rows[] = {
        {0, 0.5f, 1.0f},   {1, 1.5f, 1.0f},  {2, 2.0f, 1.0f},   {3, -1.0f, 0.0f}, {4, -1.0f, 0.0f},   {5, 0.0005f, 0.0f}, {7, -0.5f, 1.0f},
        {9, 0.25f, 0.25f}, {16, 3.0f, 3.0f}, {17, -2.0f, 0.0f}, {18, 4.0f, 4.0f}, {23, -1.0f, -1.0f}, {26, 0.75f, 0.75f},
    };
    for (const Row& row : rows)
    {
        trail.SetAnimatedProperty(row.index, row.written);
        EXPECT_EQ(trail.GetAnimatedProperty(row.index), row.read) << row.index;
    }
    // Looks at the fields themselves: a getter and setter that agreed on the wrong channel would
    // pass the loop above. Index 9 is the first colour's minimum red, 16 its maximum alpha.
    EXPECT_EQ(trail.colorOverLifetime.minColor.r, 0.25f);
    EXPECT_EQ(trail.colorOverLifetime.maxColor.a, 3.0f);
    EXPECT_EQ(trail.colorOverTrail.maxColor.r, -1.0f);
    // One past the last index: it reads as 0 even after a write.
    trail.SetAnimatedProperty(27, 5.0f);
    EXPECT_EQ(trail.GetAnimatedProperty(27), 0.0f);
    EXPECT_FALSE(trail.trailResetPending) << "animation never asks for a reset";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
