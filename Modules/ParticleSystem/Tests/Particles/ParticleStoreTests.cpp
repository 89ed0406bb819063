// The particle store: its groups and their fill values, growth, copies, the trail rings, and
// the sweep of expired particles against a NumPy model (Tests/Fixtures/particle_reference.py),
// slot by slot through every array.
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Tests/Support/ParticleStateDump.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
float BitsToFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// HasArray is already true for the always-present group while the capacity is 0, so it tells which
// arrays the store carries and not whether they have room. The reference count starts at 1:
// whoever creates a store holds the first reference.
TEST(ParticleStore, ANewStoreIsEmptyWithTheAlwaysPresentArrays)
{
    ParticleStore store(kMemParticles);
    EXPECT_EQ(store.GetCount(), 0u);
    EXPECT_EQ(store.GetCapacity(), 0u);
    EXPECT_EQ(store.refCount.load(), 1);
    for (int id = 0; id < kParticleArrayCount; ++id)
        EXPECT_EQ(store.HasArray(static_cast<ParticleArrayId>(id)),
                  ParticleStore::GroupOf(static_cast<ParticleArrayId>(id)) == ParticleArrayGroup::kAlways)
            << id;
    for (const bool flag : {store.hasRotationAxis, store.hasAngularVelocity, store.hasSizeScale, store.has3DRotation, store.has3DSize,
                            store.hasInheritedVelocity, store.hasNoiseAccumulated, store.hasNoiseSample, store.hasSpeedModifier,
                            store.hasLights, store.hasTrails, store.hasCustomData[0], store.hasCustomData[1], store.hasCollisionEvents,
                            store.hasTriggerBits, store.hasRibbonGroup})
        EXPECT_FALSE(flag);
}

// Capacity is the request rounded up to a multiple of 32: 40 gives 64, and 70 gives 96 and not a
// doubled 128. Resize grows the storage by itself when the count passes the capacity. The final
// write goes to slot 71, the last of 70 rounded up to 72, still below 96.
TEST(ParticleStore, ArraysAreAlignedAndGrowInStepsOf32)
{
    ParticleStore store(kMemParticles);
    store.Reserve(40);
    EXPECT_EQ(store.GetCapacity(), 64u);
    store.Resize(70);
    EXPECT_EQ(store.GetCapacity(), 96u);
    EXPECT_EQ(store.GetCount(), 70u);
    for (int id = 0; id < kParticleArrayCount; ++id)
        if (const float* array = store.Floats(static_cast<ParticleArrayId>(id)))
        {
            // Sixteen bytes are four floats, the unit that aligned vector loads need. Absent
            // arrays give null and are passed over by the condition above.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(array) % 16, 0u) << id;
        }
    // The count rounded up to four stays inside the capacity.
    store.Floats(kParticleAgePercent)[71] = 1.0f;
}

TEST(ParticleStore, GroupsMadeLateTakeTheirFillValues)
{
    ParticleStore store(kMemParticles);
    store.Reserve(32);
    store.Resize(5);
    // The x sizes differ per slot and are written before Enable3DSize, so y and z can match only
    // if they were copied slot by slot.
    for (int i = 0; i < 5; ++i)
        store.Floats(kParticleStartSizeX)[i] = 1.0f + i;
    store.EnableRotationAxis();
    store.EnableSpeedModifier();
    store.Enable3DSize();
    store.EnableSizeScale();
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(store.Floats(kParticleRotationAxisX)[i], 0.0f);
        EXPECT_EQ(store.Floats(kParticleRotationAxisY)[i], 1.0f);
        EXPECT_EQ(store.Floats(kParticleRotationAxisZ)[i], 0.0f);
        EXPECT_EQ(store.Floats(kParticleSpeedModifier)[i], 1.0f);
        EXPECT_EQ(store.Floats(kParticleStartSizeY)[i], 1.0f + i) << "3D sizes copy x";
        EXPECT_EQ(store.Floats(kParticleStartSizeZ)[i], 1.0f + i);
        EXPECT_EQ(store.Floats(kParticleSizeScaleX)[i], 0.0f) << "current sizes are 0 until the size modules run";
        EXPECT_EQ(store.Floats(kParticleSizeScaleY)[i], 0.0f);
    }
    EXPECT_FALSE(store.HasArray(kParticleAngularVelocityX));
    // The x and y speeds need two groups, rotational speed and 3D rotation. Rotational speed alone
    // adds neither, and the arrays appear when the second group goes on.
    store.EnableAngularVelocity();
    EXPECT_FALSE(store.HasArray(kParticleAngularVelocityX)) << "x and y wait for 3D rotation";
    store.Enable3DRotation();
    EXPECT_TRUE(store.HasArray(kParticleAngularVelocityX));
    EXPECT_TRUE(store.HasArray(kParticleAngularVelocityY));
    // Switching a group off keeps its arrays.
    store.Disable3DRotation();
    // Off is a matter of the flag only. Code that asks whether a group is in use must read the
    // flag, because HasArray stays true.
    EXPECT_FALSE(store.has3DRotation);
    EXPECT_TRUE(store.HasArray(kParticleRotationX));
    // Five is clamped to 2, the number of accumulators a store can hold.
    store.SetEmitAccumulatorCount(5);
    EXPECT_EQ(store.emitAccumulatorCount, 2);
    EXPECT_TRUE(store.HasArray(kParticleEmitAccumulator1));
}

TEST(ParticleStore, CopiesCarryEveryGroupAndTheTrailRing)
{
    ParticleStore store(kMemParticles);
    // Set before trails go on, so the rings are laid out with six points from the start and slot 2
    // begins at entry 12.
    store.SetTrailPointsPerParticle(6);
    store.EnableTrails();
    store.EnableLights();
    store.EnableCustomData(2);
    store.Reserve(32);
    store.Resize(3);
    // Every array present gets its own word in slot 2, so an array that the copy skips or mixes up
    // with another is named by its id. Words gives the raw 32 bits, which suits the float arrays
    // as well as the integer ones.
    for (int id = 0; id < kParticleArrayCount; ++id)
        if (uint32_t* words = store.Words(static_cast<ParticleArrayId>(id)))
            words[2] = 1000u + id;
    store.SetLightBit(2, true);
    // Entry 1 is the oldest of the three points held, at 2 * 6 + 1 = 13. The copy must place it at
    // entry 1 of slot 0, in the same ring position.
    store.TrailPoints()[2 * 6 + 1].time = 7.0f;
    store.TrailCount()[2] = 3;
    store.TrailStart()[2] = 1;
    store.CopyParticle(0, 2);
    for (int id = 0; id < kParticleArrayCount; ++id)
        if (const uint32_t* words = store.Words(static_cast<ParticleArrayId>(id)))
        {
            EXPECT_EQ(words[0], 1000u + id) << id;
        }
    EXPECT_TRUE(store.GetLightBit(0));
    EXPECT_EQ(store.TrailPoints()[1].time, 7.0f);
    EXPECT_EQ(store.TrailCount()[0], 3u);
    EXPECT_EQ(store.TrailStart()[0], 1u);
}

TEST(ParticleStore, GrowingRebuildsTheTrailRingsOldestFirst)
{
    ParticleStore store(kMemParticles);
    store.SetTrailPointsPerParticle(4);
    store.EnableTrails();
    store.Reserve(32);
    store.Resize(1);
    // Points 10, 11, 12 held from ring position 2 on, wrapping.
    for (uint64_t k = 0; k < 3; ++k)
        store.TrailPoints()[(2 + k) % 4].time = 10.0f + k;
    store.TrailStart()[0] = 2;
    store.TrailCount()[0] = 3;
    store.TrailHead()[0] = 0;
    // The length changes from 4 to 5, which moves the wrap point. Ring positions from the old
    // length would no longer follow each other, so the points are laid out again from entry 0.
    store.SetTrailPointsPerParticle(5);
    store.Reserve(64);
    EXPECT_EQ(store.GetTrailPointsPerParticle(), 5u);
    EXPECT_EQ(store.GetTrailCapacity(), 64u);
    EXPECT_EQ(store.TrailStart()[0], 0u);
    EXPECT_EQ(store.TrailCount()[0], 3u);
    // Three points from entry 0 on put the newest at 3 - 1 = 2.
    EXPECT_EQ(store.TrailHead()[0], 2u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(store.TrailPoints()[k].time, 10.0f + k);
    EXPECT_EQ(store.TrailHead()[40], 4u) << "a new slot's head is the ring length minus one";
}

// Only an age above 100 counts as expired, so 100.0 stays and 100.001 goes. The gap at slot 1 is
// closed by the particle from slot 2, which leaves ages 100 and 50.
TEST(ParticleStore, AnAgeOfExactlyOneHundredSurvives)
{
    ParticleStore store(kMemParticles);
    store.Reserve(32);
    store.Resize(3);
    float* ages = store.Floats(kParticleAgePercent);
    ages[0] = 100.0f;
    ages[1] = 100.001f;
    ages[2] = 50.0f;
    store.RemoveExpired(0);
    ASSERT_EQ(store.GetCount(), 2u);
    EXPECT_EQ(store.Floats(kParticleAgePercent)[0], 100.0f);
    EXPECT_EQ(store.Floats(kParticleAgePercent)[1], 50.0f);
}

// Every array of slot i holds a value of its own made from the slot.
uint32_t SlotValue(int id, int slot) { return static_cast<uint32_t>(slot * 131 + id * 7 + 1); }

// Each case is written as a line of text, run through the Python model, and then replayed on a
// real store. The model answers with the old slot numbers in their new order, so every surviving
// value can be traced to the slot it came from. This checks the order of the survivors as well as
// their number.
TEST(ParticleStore, TheSweepFollowsTheNumPyModelSlotBySlot)
{
    // A fixed seed gives the same numbers on every run, so a failing case can be repeated.
    std::mt19937 random(20270101u);
    struct Case
    {
        // The first slot the sweep looks at. It is drawn below the count, and stays 0 in about two
        // of three cases.
        int start;
        // Alternates with the case number, so 60 of the 120 cases run with each setting.
        bool keepTrails;
        std::vector<float> ages;
        std::vector<uint64_t> trails;
    };
    // The values sit close to the limit on both sides. Near 100 neighbouring floats are about
    // 0.0000076 apart, so the last entry is the first float above 100 and must count as expired.
    const float agesAroundTheEnd[] = {99.999f, 100.0f, 100.001f, 150.0f, 20.0f, 100.0f + 1e-5f};
    std::vector<Case> cases;
    for (int c = 0; c < 120; ++c)
    {
        Case row;
        const int count = 1 + static_cast<int>(random() % 200);
        row.start = static_cast<int>(random() % 3 == 0 ? random() % count : 0);
        row.keepTrails = c % 2 == 1;
        for (int i = 0; i < count; ++i)
        {
            row.ages.push_back(agesAroundTheEnd[random() % 6]);
            row.trails.push_back(random() % 3 == 0 ? 2u : 0u);
        }
        cases.push_back(row);
    }
    test::TempFolder folder;
    const std::string input = folder.Join("sweep-in.txt");
    const std::string output = folder.Join("sweep-out.txt");
    {
        std::ofstream out(input);
        // Nine significant digits are enough to bring any float back exactly. With fewer, the ages
        // just above 100 could reach the model as 100 and change its answer.
        out.precision(9);
        for (const Case& row : cases)
        {
            // A line holds the start, the trail flag and the count, followed by that many ages and
            // then that many trail counts. The stream closes at the end of this block, so the file
            // is complete before the model opens it.
            out << row.start << " " << (row.keepTrails ? 1 : 0) << " " << row.ages.size();
            for (const float age : row.ages)
                out << " " << age;
            for (const uint64_t trail : row.trails)
                out << " " << trail;
            out << "\n";
        }
    }
    const test::PythonModelRun model =
        test::RunPythonModel({MORIX_PARTICLE_FIXTURES "/particle_reference.py", "sweep", input, output}, {.outputFile = output});
    ASSERT_TRUE(model.ran);
    std::ifstream in(output);
    for (const Case& row : cases)
    {
        std::string line;
        // Output lines pair with cases by position alone, so a missing line has to stop the test.
        ASSERT_TRUE(std::getline(in, line));
        std::istringstream words(line);
        std::vector<int> expected;
        for (int slot; words >> slot;)
            expected.push_back(slot);

        ParticleStore store(kMemParticles);
        store.EnableTrails();
        store.EnableRotationAxis();
        store.Enable3DSize();
        store.EnableCustomData(1);
        store.SetEmitAccumulatorCount(1);
        const int count = static_cast<int>(row.ages.size());
        store.Reserve(static_cast<size_t>(count));
        store.Resize(static_cast<size_t>(count));
        // Fills every array present with values made from the array and the slot: array 3 of slot
        // 2 gets 2 * 131 + 3 * 7 + 1 = 284. It has to run before the ages are written, since it
        // covers the age array too.
        for (int id = 0; id < kParticleArrayCount; ++id)
            if (uint32_t* words32 = store.Words(static_cast<ParticleArrayId>(id)))
                for (int i = 0; i < count; ++i)
                    words32[i] = SlotValue(id, i);
        for (int i = 0; i < count; ++i)
        {
            store.Floats(kParticleAgePercent)[i] = row.ages[i];
            store.TrailCount()[i] = row.trails[i];
        }
        store.RemoveExpired(static_cast<size_t>(row.start), row.keepTrails);
        const test::ParticleStoreDump dump = test::DumpStore(store);
        // Fatal because the loops below index the dump by the expected slots and would read past
        // its end if the counts differed.
        ASSERT_EQ(dump.count, expected.size()) << line;
        for (const auto& [id, values] : dump.arrays)
        {
            for (size_t slot = 0; slot < expected.size(); ++slot)
            {
                // Ages are compared by their bits, so a sweep that recomputed or rounded one would
                // fail even if the result looked equal.
                const uint32_t want =
                    id == kParticleAgePercent ? std::bit_cast<uint32_t>(row.ages[expected[slot]]) : SlotValue(id, expected[slot]);
                ASSERT_EQ(values[slot], want) << "array " << id << " slot " << slot;
            }
        }
        for (size_t slot = 0; slot < expected.size(); ++slot)
            EXPECT_EQ(dump.trailCounts[slot], row.trails[expected[slot]]) << slot;
        (void)BitsToFloat;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
