// The particle store's contract beyond its groups: the edge rows of its operations (resizes,
// reserves, late groups, script records, custom data, trail rings, bit sets), refused ring
// storage, and the last reference to a store given up on a worker thread.
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/Tests/Fixtures/CountingTestHeap.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each vector component is the seed plus its own offset, so a value stored in the wrong array
// reads back as a wrong number. With seed 10, position.y is 11, moduleVelocity.z is 18 and
// startSize.x is 31. The lifetimes do not depend on the seed: 1.5 left of 2.0 means a quarter of
// the life is over, which the store holds as an age of 25 percent.
ParticleSystemParticle MakeRecord(float seed)
{
    ParticleSystemParticle record;
    record.position = Vector3f(seed, seed + 1, seed + 2);
    record.velocity = Vector3f(seed + 3, seed + 4, seed + 5);
    record.moduleVelocity = Vector3f(seed + 6, seed + 7, seed + 8);
    record.inheritedVelocity = Vector3f(seed + 9, seed + 10, seed + 11);
    record.rotationAxis = Vector3f(seed + 12, seed + 13, seed + 14);
    record.rotation = Vector3f(seed + 15, seed + 16, seed + 17);
    record.angularVelocity = Vector3f(seed + 18, seed + 19, seed + 20);
    record.startSize = Vector3f(seed + 21, seed + 22, seed + 23);
    record.color = ColorRGBA32(1, 2, 3, 4);
    record.randomSeed = 77;
    record.remainingLifetime = 1.5f;
    record.startLifetime = 2.0f;
    record.emitAccumulator[0] = seed + 30;
    record.emitAccumulator[1] = seed + 31;
    return record;
}

// One edge case: the name labels its failures, and the check receives a store that no other row
// has touched.
struct EdgeRow
{
    const char* name;
    std::function<void(ParticleStore&)> check;
};

// The loop at the end builds a new store for each row, so a check must do its own Reserve and
// Resize and may leave the store in any state. A fatal assertion inside a check returns from that
// lambda only, and the rows after it still run.
TEST(ParticleStoreContract, EdgeRows)
{
    const EdgeRow rows[] = {
        {"a resize to the same count changes nothing, a smaller one keeps every capacity",
         [](ParticleStore& store) {
             store.Reserve(64);
             store.Resize(40);
             // Slot 39 is the last live one at count 40. Its value is the marker that shows
             // whether a resize moved, cleared or kept the storage.
             store.Floats(kParticlePositionX)[39] = 5.0f;
             const float* before = store.Floats(kParticlePositionX);
             store.Resize(40);
             EXPECT_EQ(store.GetCount(), 40u);
             EXPECT_EQ(store.Floats(kParticlePositionX)[39], 5.0f);
             store.Resize(3);
             EXPECT_EQ(store.GetCount(), 3u);
             EXPECT_EQ(store.GetCapacity(), 64u);
             // The same address means the smaller count did not reallocate, so pointers taken
             // before a shrink still hold.
             EXPECT_EQ(store.Floats(kParticlePositionX), before);
             // What the storage held comes back with a larger count.
             store.Resize(40);
             EXPECT_EQ(store.Floats(kParticlePositionX)[39], 5.0f);
         }},
        {"a reserve not above the capacity changes nothing, rings included",
         [](ParticleStore& store) {
             store.Reserve(32);
             store.EnableTrails();
             // Both pointers are taken after the first Reserve and after trails are on, so a later
             // reallocation of either block would show as a changed address.
             const ParticleTrailPoint* rings = store.TrailPoints();
             const float* positions = store.Floats(kParticlePositionX);
             store.Reserve(32);
             // A request below the capacity is no request to shrink: 1 leaves all 32 slots in
             // place.
             store.Reserve(1);
             EXPECT_EQ(store.GetCapacity(), 32u);
             EXPECT_EQ(store.TrailPoints(), rings);
             EXPECT_EQ(store.Floats(kParticlePositionX), positions);
             EXPECT_EQ(store.GetTrailPointsPerParticle(), 4u);
         }},
        {"3D size enabled late gives (x, x, x); the current size starts at 0",
         [](ParticleStore& store) {
             store.Reserve(32);
             store.Resize(6);
             for (int i = 0; i < 6; ++i)
                 store.Floats(kParticleStartSizeX)[i] = 0.5f + i;
             // The size scale goes on before 3D size here. Floats gives null for an absent array,
             // so the reads of the Y scale below need both calls to have been made.
             store.EnableSizeScale();
             store.Enable3DSize();
             for (int i = 0; i < 6; ++i)
             {
                 EXPECT_EQ(store.Floats(kParticleStartSizeY)[i], 0.5f + i);
                 EXPECT_EQ(store.Floats(kParticleStartSizeZ)[i], 0.5f + i);
                 EXPECT_EQ(store.Floats(kParticleSizeScaleX)[i], 0.0f);
                 EXPECT_EQ(store.Floats(kParticleSizeScaleY)[i], 0.0f);
             }
         }},
        {"3D rotation with rotational speed on resets all three speeds, z too",
         [](ParticleStore& store) {
             store.Reserve(32);
             store.Resize(5);
             store.EnableAngularVelocity();
             // Only z is written, because the x and y speeds have no arrays until 3D rotation is
             // on. Enable3DRotation then has to fill two new arrays and also overwrite the 3.0 in
             // the existing one.
             for (int i = 0; i < 5; ++i)
                 store.Floats(kParticleAngularVelocityZ)[i] = 3.0f;
             store.Enable3DRotation();
             // Fatal on purpose: the loop below reads through these pointers, which are null if
             // the arrays were not made.
             for (ParticleArrayId id : {kParticleAngularVelocityX, kParticleAngularVelocityY})
                 ASSERT_TRUE(store.HasArray(id));
             for (int i = 0; i < 5; ++i)
                 for (ParticleArrayId id : {kParticleAngularVelocityX, kParticleAngularVelocityY, kParticleAngularVelocityZ})
                     EXPECT_EQ(store.Floats(id)[i], 0.0f) << id << " " << i;
         }},
        {"a group switched on again starts from its defaults",
         [](ParticleStore& store) {
             store.Reserve(32);
             store.Resize(7);
             store.EnableSpeedModifier();
             for (int i = 0; i < 7; ++i)
                 store.Floats(kParticleSpeedModifier)[i] = 9.0f;
             // Clearing the flag by hand leaves the array allocated with its 9s, so the second
             // enable must fill it again and not merely find it present.
             store.hasSpeedModifier = false;
             store.EnableSpeedModifier();
             // Seven particles round up to 8, so the fill has to reach slot 7, one past the live
             // count. Code that handles four particles at a time reads that slot as well.
             for (int i = 0; i < 8; ++i)
                 EXPECT_EQ(store.Floats(kParticleSpeedModifier)[i], 1.0f) << "over the count rounded up to 4";
         }},
        {"a script particle of lifetime 0 is at age 0 and reads back with no time left",
         [](ParticleStore& store) {
             store.Reserve(32);
             store.Resize(1);
             ParticleSystemParticle record = MakeRecord(1.0f);
             // With both times at 0 the age would be 0 / 0, which is not a number. The store has
             // to choose 0 for it.
             record.startLifetime = 0.0f;
             record.remainingLifetime = 0.0f;
             EXPECT_EQ(store.SetParticles(&record, 1, 0), 1);
             EXPECT_EQ(store.Floats(kParticleAgePercent)[0], 0.0f);
             // The inverse of a lifetime of 0 is kept as infinity. That agrees with the lifetime
             // of 0 read back below, since 1 / infinity is 0.
             EXPECT_TRUE(std::isinf(store.Floats(kParticleInvStartLifetime)[0]));
             ParticleSystemParticle back;
             EXPECT_EQ(store.GetParticles(&back, 1, 0), 1);
             EXPECT_EQ(back.remainingLifetime, 0.0f);
             EXPECT_EQ(back.startLifetime, 0.0f);
             // The remaining time is still 0 here, so 100 * (1 - 0 / infinity) would come to 100.
             // The expected age is 0 all the same.
             record.startLifetime = std::numeric_limits<float>::infinity();
             store.SetParticles(&record, 1, 0);
             EXPECT_EQ(store.Floats(kParticleAgePercent)[0], 0.0f) << "a lifetime past the largest float has no age either";
         }},
        {"a record round trip: absent groups read as a particle without them and are not written",
         [](ParticleStore& store) {
             store.Reserve(32);
             store.Resize(2);
             // With seed 10 every expected number below is 10 plus the offset in MakeRecord. The
             // last argument of SetParticles and GetParticles is the first slot, here 1, so slot 0
             // is left alone.
             const ParticleSystemParticle record = MakeRecord(10.0f);
             store.SetParticles(&record, 1, 1);
             ParticleSystemParticle back;
             store.GetParticles(&back, 1, 1);
             EXPECT_EQ(back.position.y, 11.0f);
             EXPECT_EQ(back.moduleVelocity.z, 18.0f);
             // The record carried 19 here. The group is off, so the value was dropped and a
             // default is read.
             EXPECT_EQ(back.inheritedVelocity.x, 0.0f);
             // Without the rotation axis group a particle reads the axis (0, 1, 0), whatever the
             // record said.
             EXPECT_EQ(back.rotationAxis.y, 1.0f);
             EXPECT_EQ(back.rotationAxis.x, 0.0f);
             EXPECT_EQ(back.rotation.x, 0.0f);
             // Rotation about z is stored even without 3D rotation, so 10 + 17 survives while x
             // reads as 0.
             EXPECT_EQ(back.rotation.z, 27.0f);
             EXPECT_EQ(back.angularVelocity.z, 0.0f);
             EXPECT_EQ(back.startSize.y, 31.0f) << "y and z read as x";
             EXPECT_EQ(back.startSize.z, 31.0f);
             EXPECT_EQ(back.color, ColorRGBA32(1, 2, 3, 4));
             EXPECT_EQ(back.randomSeed, 77u);
             // 100 * (1 - 1.5 / 2.0) = 25: the store keeps the age in percent and works out the
             // remaining time when a record is read.
             EXPECT_FLOAT_EQ(store.Floats(kParticleAgePercent)[1], 25.0f);
             EXPECT_FLOAT_EQ(back.remainingLifetime, 1.5f);
             EXPECT_EQ(back.startLifetime, 2.0f);
             store.Enable3DRotation();
             store.EnableAngularVelocity();
             store.EnableRotationAxis();
             store.Enable3DSize();
             store.EnableInheritedVelocity();
             // The first write discarded the fields of the absent groups, so turning the groups on
             // cannot bring them back. The record has to be written again before the values can
             // appear.
             store.SetParticles(&record, 1, 1);
             store.GetParticles(&back, 1, 1);
             EXPECT_EQ(back.rotation.x, 25.0f);
             EXPECT_EQ(back.angularVelocity.y, 29.0f);
             EXPECT_EQ(back.rotationAxis.z, 24.0f);
             EXPECT_EQ(back.startSize.z, 33.0f);
             EXPECT_EQ(back.inheritedVelocity.y, 20.0f);
         }},
        {"with one accumulator the second reads as 0",
         [](ParticleStore& store) {
             store.Reserve(32);
             store.Resize(1);
             // The record holds 30 and 31 in its accumulators. With a count of 1 only the 30 has
             // an array to go to, and the 31 is lost without an error.
             store.SetEmitAccumulatorCount(1);
             const ParticleSystemParticle record = MakeRecord(0.0f);
             store.SetParticles(&record, 1, 0);
             ParticleSystemParticle back;
             store.GetParticles(&back, 1, 0);
             EXPECT_EQ(back.emitAccumulator[0], 30.0f);
             EXPECT_EQ(back.emitAccumulator[1], 0.0f);
             EXPECT_FALSE(store.HasArray(kParticleEmitAccumulator1));
         }},
        {"script ranges are clamped to the live particles",
         [](ParticleStore& store) {
             store.Reserve(32);
             store.Resize(3);
             std::vector<ParticleSystemParticle> records(10, MakeRecord(5.0f));
             test::LogCapture log;
             // Ten records from slot 1 on meet only slots 1 and 2, so two are written and the
             // return value says so.
             EXPECT_EQ(store.SetParticles(records.data(), 10, 1), 2);
             EXPECT_TRUE(log.Contains("past the 3 particles"));
             // Slot 3 lies past the count but inside the capacity of 32, so it can be read to
             // prove that the write stopped in time.
             EXPECT_EQ(store.Floats(kParticlePositionX)[3], 0.0f) << "nothing past the count";
             // A negative first slot refuses the whole call. It is not clamped to 0, which would
             // have written two records to the wrong place.
             EXPECT_EQ(store.SetParticles(records.data(), 2, -1), 0);
             EXPECT_TRUE(log.Contains("negative"));
             // A first slot equal to the count leaves no particle to read, so the result is 0.
             EXPECT_EQ(store.GetParticles(records.data(), 5, 3), 0);
             EXPECT_EQ(store.GetParticles(records.data(), 0, 0), 0);
         }},
        {"custom data writes no more values than there are particles",
         [](ParticleStore& store) {
             store.Reserve(32);
             store.Resize(3);
             store.EnableCustomData(1);
             std::vector<Vector4f> values(8, Vector4f(1, 2, 3, 4));
             EXPECT_EQ(store.SetCustomData(1, values.data(), 8), 3);
             EXPECT_EQ(store.Floats(kParticleCustomData1W)[2], 4.0f);
             EXPECT_EQ(store.Floats(kParticleCustomData1X)[3], 0.0f);
             // The 9s mark entries that the call must leave alone: three are overwritten, and
             // entry 3 still holds 9 afterwards.
             std::vector<Vector4f> back(8, Vector4f(9, 9, 9, 9));
             EXPECT_EQ(store.GetCustomData(1, back.data(), 8), 3);
             EXPECT_EQ(back[1].z, 3.0f);
             EXPECT_EQ(back[3].x, 9.0f);
             // Reading an absent stream still reports the two values asked for and writes zeros
             // over them. Entry 0 held 1 from the read before, so the 0 below was really written.
             // Writing to an absent stream, in contrast, stores nothing and returns 0.
             EXPECT_EQ(store.GetCustomData(2, back.data(), 2), 2);
             EXPECT_EQ(back[0].x, 0.0f) << "a stream the store lacks reads 0";
             EXPECT_EQ(store.SetCustomData(2, values.data(), 2), 0);
             // Custom data of slots a resize adds starts at 0.
             store.Resize(2);
             // Slot 2 held 2 in its y lane before the count dropped. Unlike the positions in the
             // first row, custom data is cleared when a slot comes back.
             store.Resize(3);
             EXPECT_EQ(store.Floats(kParticleCustomData1Y)[2], 0.0f);
         }},
        {"a copied four-entry ring with start 3 keeps its ring positions",
         [](ParticleStore& store) {
             store.Reserve(32);
             store.EnableTrails();
             store.Resize(2);
             // The ring of slot s begins at s * 4. The pointer stays good through the copy, since
             // nothing after this line grows the store.
             ParticleTrailPoint* points = store.TrailPoints();
             for (int k = 0; k < 4; ++k)
                 points[4 + k] = ParticleTrailPoint{Vector3f(0, 0, 0), 10.0f + k};
             // Start 3 with two points uses entries 3 and 0, so the ring wraps and the newest is
             // (3 + 2 - 1) % 4 = 0. The times in those entries are 13 and 10.
             store.TrailStart()[1] = 3;
             store.TrailCount()[1] = 2;
             store.TrailHead()[1] = 0;
             // The target comes first and the source second: slot 0 receives slot 1. The copy does
             // not straighten the ring, so the points must land in the same entries, 3 and 0.
             store.CopyParticle(0, 1);
             EXPECT_EQ(store.TrailStart()[0], 3u);
             EXPECT_EQ(store.TrailCount()[0], 2u);
             EXPECT_EQ(store.TrailHead()[0], 0u);
             EXPECT_EQ(points[3].time, 13.0f);
             EXPECT_EQ(points[0].time, 10.0f);
         }},
        {"trails enabled on 64 slots lay out 64 x 4 empty rings with head 3",
         [](ParticleStore& store) {
             store.Reserve(64);
             store.EnableTrails();
             EXPECT_EQ(store.GetTrailCapacity(), 64u);
             EXPECT_EQ(store.GetTrailPointsPerParticle(), 4u);
             for (int i = 0; i < 64; ++i)
             {
                 // The newest position is start + count - 1. For an empty ring counted from 0 that
                 // is -1, which wraps to 3 in a ring of four.
                 EXPECT_EQ(store.TrailHead()[i], 3u);
                 EXPECT_EQ(store.TrailCount()[i], 0u);
             }
             EXPECT_EQ(reinterpret_cast<uintptr_t>(store.TrailHead()) % 8, 0u);
             // New slots of a larger count hold empty rings.
             store.Resize(2);
             // This leaves a stale count in slot 1. Dropping the slot and taking it back must not
             // hand the old trail to a new particle.
             store.TrailCount()[1] = 2;
             store.Resize(1);
             store.Resize(2);
             EXPECT_EQ(store.TrailCount()[1], 0u);
             EXPECT_EQ(store.TrailHead()[1], 3u);
         }},
        {"lights take one clear bit per slot of the capacity; a copy carries the bit",
         [](ParticleStore& store) {
             store.Reserve(64);
             store.Resize(40);
             store.EnableLights();
             // The set is sized by the capacity of 64 and not by the count of 40. At 32 bits a
             // word, that takes two words.
             EXPECT_EQ(store.GetLightBits().GetBitCount(), 64u);
             EXPECT_EQ(store.GetLightBits().GetWordCount(), 2u);
             store.SetLightBit(39, true);
             store.CopyParticle(2, 39);
             EXPECT_TRUE(store.GetLightBit(2));
             // Slot 3 has a clear bit and slot 39 a set one, so a copy has to write the bit both
             // ways and not only set it.
             store.CopyParticle(39, 3);
             EXPECT_FALSE(store.GetLightBit(39)) << "cleared to match";
             EXPECT_FALSE(store.GetLightBit(100)) << "past the set reads 0";
         }},
        {"trigger bits follow the count, and a written record clears its bit",
         [](ParticleStore& store) {
             store.Reserve(32);
             store.Resize(5);
             store.SetTriggerBits(true);
             // Here the size is the count of 5, where the light bits above use the capacity.
             EXPECT_EQ(store.GetTriggerInsideBits().GetBitCount(), 5u);
             store.SetTriggerInsideBit(4, true);
             const ParticleSystemParticle record = MakeRecord(0.0f);
             // Slot 4 becomes a new particle in effect, so what was known about the old one being
             // inside a trigger no longer applies.
             store.SetParticles(&record, 1, 4);
             EXPECT_FALSE(store.GetTriggerInsideBit(4));
             store.SetTriggerBits(false);
             EXPECT_EQ(store.GetTriggerInsideBits().GetWordCount(), 0u);
         }},
    };
    for (const EdgeRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        ParticleStore store(kMemParticles);
        row.check(store);
    }
}

// Bits are packed 32 to a word, and the unused high bits of the last word are kept clear. That
// lets callers work on whole words, and lets growth reveal new bits without clearing old ones by
// hand.
TEST(ParticleStoreContract, ABitSetClearsTheBitsAboveItsCount)
{
    ParticleBitSet bits(kMemParticles);
    bits.Resize(64);
    for (size_t i = 0; i < 64; ++i)
        bits.Set(i, true);
    // Forty bits fill word 0 and the low 8 bits of word 1, which leaves 2^8 - 1 = 255 there.
    bits.Resize(40);
    EXPECT_EQ(bits.GetWordCount(), 2u);
    EXPECT_EQ(bits.GetWords()[1], (1u << 8) - 1u) << "bits 40 to 63 cleared when shrinking";
    // Seventy bits need a third word. Bits 40 to 63 were set once and count as new now, so bit 50
    // has to read false.
    bits.Resize(70);
    EXPECT_EQ(bits.GetWords()[1], (1u << 8) - 1u) << "growth shows the new bits clear";
    EXPECT_EQ(bits.GetWords()[2], 0u);
    EXPECT_FALSE(bits.Get(50));
    bits.Resize(0);
    EXPECT_EQ(bits.GetWords(), nullptr);
}

// The size asked for is 2^5 slots * 2^60 points * 2^4 bytes = 2^69 bytes, beyond a 64-bit size.
// The test covers both ways to reach it: a longer ring for trails already on, and a first
// allocation. In the first the old rings must stay whole, and in the second trails must stay off.
TEST(ParticleStoreContract, RingStorageThatOverflowsIsRefusedAndTheOldRingsStay)
{
    ParticleStore store(kMemParticles);
    store.Reserve(32);
    store.EnableTrails();
    store.Resize(1);
    // Both marks are set before the refused call; the time must still be there afterwards, which
    // shows that the old rings were neither freed nor replaced.
    store.TrailPoints()[1].time = 6.0f;
    store.TrailCount()[0] = 2;
    {
        test::LogCapture log;
        // 32 slots of 2^60 points of 16 bytes: no size_t holds it.
        store.SetTrailPointsPerParticle(uint64_t(1) << 60);
        EXPECT_TRUE(log.Contains("Overflow in memory allocator."));
    }
    EXPECT_EQ(store.GetTrailPointsPerParticle(), 4u);
    EXPECT_EQ(store.TrailPoints()[1].time, 6.0f);
    EXPECT_TRUE(store.hasTrails);

    ParticleStore fresh(kMemParticles);
    fresh.Reserve(32);
    // With trails off there are no rings to rebuild, so the length is only taken down. The capture
    // opens after this call, so the message it finds must come from EnableTrails.
    fresh.SetTrailPointsPerParticle(uint64_t(1) << 60);
    test::LogCapture log;
    fresh.EnableTrails();
    EXPECT_TRUE(log.Contains("Overflow in memory allocator."));
    EXPECT_FALSE(fresh.hasTrails) << "trail history stays off when its rings cannot be had";
    EXPECT_EQ(fresh.TrailPoints(), nullptr);
}

// The store and the modules come from a counting heap, so a block left behind shows as a live
// block after the last release. The release order between threads differs from run to run, which
// is why the test repeats 50 rounds.
TEST(ParticleStoreContract, TheLastReferenceFreesTheStoreOnceOnAWorker)
{
    test::CountingTestHeap heap;
    const MemoryLabel label = GetMemorySystem().AddCustomAllocator(&heap);
    ASSERT_GE(label, kMemFirstCustomLabel);
    for (int round = 0; round < 50; ++round)
    {
        // The label is given twice: first for the object itself, then to its constructor for the
        // memory it allocates. Both kinds of block are therefore counted by the heap.
        ParticleStore* store = MORIX_NEW(ParticleStore, label, label);
        ParticleSystemModules* modules = MORIX_NEW(ParticleSystemModules, label, label);
        store->Reserve(64);
        store->Resize(64);
        store->EnableTrails();
        store->EnableLights();
        // Proves that the store does use this heap. Without it, the zero at the end of the round
        // could hold simply because nothing was counted.
        ASSERT_GT(heap.LiveBlocks(), 0u);
        // Four jobs hold a reference each; the owner lets go while they run.
        std::vector<ParticleDataReference> held;
        // A new store starts with one reference, the owner's, so four more make five. They are
        // taken before any thread exists, and the vector does not change while the jobs read it.
        for (int i = 0; i < 4; ++i)
            held.push_back(RetainParticleData(*store, *modules));
        std::atomic<int> started{0};
        std::vector<std::thread> jobs;
        // The index is captured by value because the loop variable moves on while the threads run.
        // The rest is captured by reference and outlives them, since they are joined within the
        // round.
        for (int i = 0; i < 4; ++i)
            jobs.emplace_back([&, i] {
                started.fetch_add(1);
                float total = 0.0f;
                // The owner may already have let go by now. Only this job's own reference keeps
                // the arrays readable, so the release must stay the last step.
                for (size_t p = 0; p < held[i].store->GetCount(); ++p)
                    total += held[i].store->Floats(kParticleAgePercent)[p];
                EXPECT_EQ(total, 0.0f);
                ReleaseParticleData(held[i]);
            });
        // Waiting for two jobs makes the owner's release fall among running jobs. Waiting for none
        // could let it pass before any thread had begun.
        while (started.load() < 2)
            std::this_thread::yield();
        // Gives up the reference the store was created with. From here on the owner must not touch
        // either pointer, as any job may free them.
        ReleaseParticleData({store, modules});
        for (std::thread& job : jobs)
            job.join();
        // The count means something only after the joins, when all five references are gone.
        EXPECT_EQ(heap.LiveBlocks(), 0u) << "every block of the store and the modules freed, once";
    }
    // Must come after every block is freed and before the heap goes out of scope, so that the
    // label never refers to a dead allocator.
    GetMemorySystem().RemoveCustomAllocator(label);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
