// The particle store against a plain array-of-structs model of its contract, over random
// sequences of group switches, reserves, resizes, copies, trail points, channel writes and script
// records: after every step the two must agree channel by channel on every live slot the model
// knows, and the store's capacities and alignments must hold.
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The model's rings have a fixed length, so it only fits a store that keeps four points per
// particle. Compare asserts that, and every ring index below is taken modulo this number.
constexpr uint64_t kRing = 4;

// Values are compared as bit patterns, not with float equality: 0.0 and -0.0 count as different,
// and a NaN equals itself when its bits match. memcpy does the conversion without breaking the
// aliasing rules.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
float Float(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// One particle as the model sees it. Channels are kept as raw 32-bit words, so float and integer
// arrays share one table indexed by array id.
struct ModelSlot
{
    // nullopt: what the storage holds there is not known (never written since it was made).
    std::array<std::optional<uint32_t>, kParticleArrayCount> words{};
    // Unlike the words, a light bit is always known: Compare checks it on each live slot while
    // lights are on. Slots added by Reserve start with it off, and Resize leaves it alone.
    bool light = false;
    // An empty ring has its head on the last position, so the first point advances it from 3 to 0,
    // which is where start already stands.
    uint64_t head = kRing - 1;
    uint64_t start = 0;
    uint64_t count = 0;
    std::array<float, kRing> ring{};
};

// The store's contract written out plainly, one struct per slot.
struct StoreModel
{
    // Slots below count are live. The vector holds capacity slots, because values past count still
    // matter: they show up again when Resize makes those slots live.
    size_t count = 0;
    size_t capacity = 0;
    // Whether an array exists is kept apart from the group flags below. Switching 3D rotation or
    // 3D size off clears the flag but leaves the arrays, and the two are checked separately.
    std::array<bool, kParticleArrayCount> exists{};
    std::vector<ModelSlot> slots;
    bool hasRotationAxis = false, hasAngularVelocity = false, hasSizeScale = false, has3DRotation = false, has3DSize = false,
         hasInheritedVelocity = false, hasNoiseAccumulated = false, hasNoiseSample = false, hasSpeedModifier = false, hasLights = false,
         hasTrails = false, hasCustomData[2] = {false, false}, hasRibbonGroup = false;
    // How many accumulators are in use. Lowering it removes no array, so an accumulator's array
    // can exist while its index is at or past this count.
    int32_t accumulators = 0;
    // Slots that have a ring, 0 until rings are first laid out. It never shrinks, and Copy uses it
    // rather than hasTrails to decide whether there are rings to copy.
    uint64_t trailCapacity = 0;

    StoreModel()
    {
        for (int id = 0; id < kParticleArrayCount; ++id)
            exists[id] = ParticleStore::GroupOf(static_cast<ParticleArrayId>(id)) == ParticleArrayGroup::kAlways;
    }
    // Fills work on whole groups of four slots, so they reach past the live count: 5 live slots
    // fill 8, and 0 fill none. The capacity is a multiple of 32, so the rounded end stays within
    // it.
    size_t FillEnd() const { return (count + 3) / 4 * 4; }

    // Switching a group on fills the live slots even when the array was already there, so enabling
    // twice resets their values. Past FillEnd a new array's content is unknown, while an existing
    // one keeps what it held.
    void Enable(ParticleArrayId id, uint32_t fill)
    {
        const bool made = !exists[id];
        exists[id] = true;
        for (size_t i = 0; i < slots.size(); ++i)
        {
            if (i < FillEnd())
                slots[i].words[id] = fill;
            else if (made)
                slots[i].words[id].reset();
        }
    }
    // Like Enable, but each slot takes its value from another array. A new array copies the whole
    // source, slots past the live ones included; an existing one is refreshed only up to FillEnd.
    // Unknown source words stay unknown in the copy.
    void EnableCopy(ParticleArrayId id, ParticleArrayId source)
    {
        const bool made = !exists[id];
        exists[id] = true;
        for (size_t i = 0; i < slots.size(); ++i)
        {
            if (i < FillEnd() || made)
                slots[i].words[id] = slots[i].words[source];
        }
    }
    void Reserve(size_t requested)
    {
        // Capacities are multiples of 32: a request for 33 gives 64. A request that rounds to no
        // more than the current capacity changes nothing, so Reserve never shrinks.
        const size_t n = (requested + 31) / 32 * 32;
        if (n <= capacity)
            return;
        capacity = n;
        // Appended slots hold no known words, even in arrays that exist, so their content is not
        // compared until a fill, a write or a copy sets it.
        slots.resize(n);
        for (size_t i = 0; i < n; ++i)
            for (int id = 0; id < kParticleArrayCount; ++id)
                if (!exists[id])
                    slots[i].words[id].reset();
        // Must follow the resize of slots, as the new layout visits all n of them.
        if (hasTrails)
            LayOutRings(n);
    }
    // Rebuilds each ring with its oldest point at position 0. After six points with times 1 to 6 a
    // ring holds 5, 6, 3, 4 with start 2 and head 1; it becomes 3, 4, 5, 6 with start 0 and head
    // 3.
    void LayOutRings(size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            ModelSlot& slot = slots[i];
            std::array<float, kRing> moved{};
            // Slots at or past the old trail capacity had no ring, so they start empty. This reads
            // the old value, which is why trailCapacity is raised only after the loop.
            const uint64_t held = i < trailCapacity ? std::min(slot.count, kRing) : 0;
            for (uint64_t k = 0; k < held; ++k)
                moved[k] = slot.ring[(slot.start + k) % kRing];
            slot.ring = moved;
            slot.count = held;
            slot.start = 0;
            slot.head = held == 0 ? kRing - 1 : held - 1;
        }
        trailCapacity = std::max<uint64_t>(trailCapacity, n);
    }
    void Resize(size_t n)
    {
        if (n == count)
            return;
        // Growth here goes straight to the requested count rounded up to 32, without doubling: 40
        // gives 64.
        if (n > capacity)
            Reserve(n);
        const size_t old = count;
        count = std::min(n, capacity);
        // Only slots that become live are touched, so shrinking changes no content. They get
        // custom data of 0 and an empty trail; the other channels keep what they last held, so
        // going from 10 to 5 and back to 10 brings the old positions of slots 5 to 9 back.
        for (size_t i = old; i < count; ++i)
        {
            for (ParticleArrayId id : {kParticleCustomData1X, kParticleCustomData1Y, kParticleCustomData1Z, kParticleCustomData1W,
                                       kParticleCustomData2X, kParticleCustomData2Y, kParticleCustomData2Z, kParticleCustomData2W})
                if (exists[id])
                    slots[i].words[id] = 0u;
            if (hasTrails && i < trailCapacity)
            {
                // The old points are not cleared. A count of 0 is enough, as only held points are
                // ever compared or copied.
                slots[i].head = kRing - 1;
                slots[i].start = 0;
                slots[i].count = 0;
            }
        }
    }
    void Copy(size_t to, size_t from)
    {
        if (to == from)
            return;
        // Goes by existence, not by group flags: the arrays of a 3D group that is switched off are
        // copied too.
        for (int id = 0; id < kParticleArrayCount; ++id)
            if (exists[id])
                slots[to].words[id] = slots[from].words[id];
        if (hasLights)
            slots[to].light = slots[from].light;
        if (trailCapacity != 0)
        {
            slots[to].head = slots[from].head;
            slots[to].start = slots[from].start;
            slots[to].count = slots[from].count;
            // Points keep their positions in the ring, which matches the start and head copied
            // above. Positions that hold no point are left as they were in the target.
            for (uint64_t k = 0; k < slots[from].count; ++k)
                slots[to].ring[(k + slots[from].start) % kRing] = slots[from].ring[(k + slots[from].start) % kRing];
        }
    }
};

// Appends a point through the store's own arrays, which are passed in by reference. The points of
// all slots lie in one flat array: slot 2 with its head moving from 3 to 0 writes element 8. Once
// the ring is full, start moves on and the oldest point is overwritten.
void AddTrailPoint(ParticleTrailPoint* points, uint64_t& head, uint64_t& start, uint64_t& count, size_t slot, float time)
{
    head = (head + 1) % kRing;
    if (count < kRing)
        ++count;
    else
        start = (start + 1) % kRing;
    points[slot * kRing + head].time = time;
}

// Holds a store and its model and puts both through the same operation. Each random value is drawn
// once and used for both, so a difference can only come from how they react to it.
class StoreAgainstModel
{
public:
    StoreAgainstModel() : m_Store(kMemParticles) {}

    void Step(std::mt19937& random, int stepIndex)
    {
        // Resizes, channel writes and script writes have two case labels each and so come up twice
        // as often as the others.
        const int operation = static_cast<int>(random() % 13);
        switch (operation)
        {
            case 0: EnableGroup(random); break;
            case 1:
            {
                // At most 119, which rounds to 128, while the resizes below stop at 69. Some
                // sequences therefore have spare capacity and others grow inside Resize.
                const size_t n = random() % 120;
                m_Store.Reserve(n);
                m_Model.Reserve(n);
                break;
            }
            case 2:
            case 3:
            {
                const size_t n = random() % 70;
                m_Store.Resize(n);
                m_Model.Resize(n);
                break;
            }
            case 4:
            {
                if (m_Model.count == 0)
                    break;
                const size_t to = random() % m_Model.count;
                const size_t from = random() % m_Model.count;
                m_Store.CopyParticle(to, from);
                m_Model.Copy(to, from);
                break;
            }
            case 5:
            case 6:
            {
                // A module writing a channel.
                if (m_Model.count == 0)
                    break;
                // An id whose array does not exist makes the step do nothing. An array whose group
                // flag is off may still be written, as it exists.
                const int id = static_cast<int>(random() % kParticleArrayCount);
                if (!m_Model.exists[id])
                    break;
                const size_t slot = random() % m_Model.count;
                // Multiples of a quarter up to 249.75, which a float holds exactly. In an integer
                // array the word is just a bit pattern.
                const uint32_t word = Bits(static_cast<float>(random() % 1000) * 0.25f);
                m_Store.Words(static_cast<ParticleArrayId>(id))[slot] = word;
                m_Model.slots[slot].words[id] = word;
                break;
            }
            case 7:
            {
                if (m_Model.count == 0 || !m_Model.hasLights)
                    break;
                const size_t slot = random() % m_Model.count;
                const bool on = (random() & 1) != 0;
                m_Store.SetLightBit(slot, on);
                m_Model.slots[slot].light = on;
                break;
            }
            case 8:
            {
                if (m_Model.count == 0 || !m_Model.hasTrails)
                    break;
                const size_t slot = random() % m_Model.count;
                // The step number differs for every point in a sequence, so points that end up in
                // the wrong order or position are noticed.
                const float time = static_cast<float>(stepIndex);
                AddTrailPoint(m_Store.TrailPoints(), m_Store.TrailHead()[slot], m_Store.TrailStart()[slot], m_Store.TrailCount()[slot],
                              slot, time);
                ModelSlot& model = m_Model.slots[slot];
                model.head = (model.head + 1) % kRing;
                if (model.count < kRing)
                    ++model.count;
                else
                    model.start = (model.start + 1) % kRing;
                model.ring[model.head] = time;
                break;
            }
            case 9:
            case 10: WriteRecords(random); break;
            case 11: ReadRecords(random); break;
            case 12:
            {
                const int32_t n = static_cast<int32_t>(random() % 3);
                m_Store.SetEmitAccumulatorCount(n);
                // Only accumulators above the current count are enabled. Going from 2 to 1 leaves
                // the second array in place, and going back to 2 fills its live slots with 0
                // again.
                for (int32_t k = m_Model.accumulators; k < n; ++k)
                    m_Model.Enable(k == 0 ? kParticleEmitAccumulator0 : kParticleEmitAccumulator1, 0);
                m_Model.accumulators = n;
                break;
            }
        }
    }

    // Groups depend on each other: angular velocity needs X and Y only with 3D rotation, and size
    // scale needs Y and Z only with 3D size. Both orders of switching on must be modelled, so each
    // side checks the other's flag.
    void EnableGroup(std::mt19937& random)
    {
        StoreModel& m = m_Model;
        switch (random() % 13)
        {
            case 0:
                m_Store.EnableRotationAxis();
                m.hasRotationAxis = true;
                m.Enable(kParticleRotationAxisX, 0);
                // The axis starts as (0, 1, 0), and ReadRecords expects the same Y of 1 when the
                // group is off.
                m.Enable(kParticleRotationAxisY, Bits(1.0f));
                m.Enable(kParticleRotationAxisZ, 0);
                break;
            case 1:
                m_Store.EnableAngularVelocity();
                EnableAngularVelocityInModel();
                break;
            case 2:
                m_Store.Enable3DRotation();
                m.has3DRotation = true;
                m.Enable(kParticleRotationX, 0);
                m.Enable(kParticleRotationY, 0);
                // Angular velocity is enabled anew to gain X and Y, which also sets its live Z
                // values back to 0. has3DRotation must already be true here, because the helper
                // tests it.
                if (m.hasAngularVelocity)
                    EnableAngularVelocityInModel();
                break;
            case 3:
                m_Store.EnableSizeScale();
                m.hasSizeScale = true;
                m.Enable(kParticleSizeScaleX, 0);
                if (m.has3DSize)
                {
                    m.Enable(kParticleSizeScaleY, 0);
                    m.Enable(kParticleSizeScaleZ, 0);
                }
                break;
            case 4:
                m_Store.Enable3DSize();
                m.has3DSize = true;
                // Y and Z start from X rather than from a constant, so a particle of size 3
                // becomes 3 by 3 by 3. Size scale is treated the same way when it is already on.
                m.EnableCopy(kParticleStartSizeY, kParticleStartSizeX);
                m.EnableCopy(kParticleStartSizeZ, kParticleStartSizeX);
                if (m.hasSizeScale)
                {
                    m.EnableCopy(kParticleSizeScaleY, kParticleSizeScaleX);
                    m.EnableCopy(kParticleSizeScaleZ, kParticleSizeScaleX);
                }
                break;
            case 5:
                m_Store.EnableInheritedVelocity();
                m.hasInheritedVelocity = true;
                for (ParticleArrayId id : {kParticleInheritedVelocityX, kParticleInheritedVelocityY, kParticleInheritedVelocityZ})
                    m.Enable(id, 0);
                break;
            case 6:
                m_Store.EnableNoiseAccumulated();
                m.hasNoiseAccumulated = true;
                for (ParticleArrayId id : {kParticleNoiseAccumulatedX, kParticleNoiseAccumulatedY, kParticleNoiseAccumulatedZ})
                    m.Enable(id, 0);
                break;
            case 7:
                m_Store.EnableSpeedModifier();
                m.hasSpeedModifier = true;
                m.Enable(kParticleSpeedModifier, Bits(1.0f));
                break;
            case 8:
                m_Store.EnableLights();
                m.hasLights = true;
                // Clears the bits of all slots, not just the live ones, so enabling lights again
                // also wipes bits that a later Resize would bring back.
                for (ModelSlot& slot : m.slots)
                    slot.light = false;
                break;
            case 9:
                if (m.hasTrails)
                    break; // switched on only while off
                m_Store.EnableTrails();
                m.hasTrails = true;
                // With a capacity of 0 there is nothing to lay out and trailCapacity stays 0. The
                // first Reserve that grows the store then makes the rings, since hasTrails is
                // already set.
                if (m.trailCapacity < m.capacity || m.trailCapacity == 0)
                    m.LayOutRings(m.capacity);
                break;
            case 10:
            {
                // Streams are numbered from 1, the flags from 0. The loop below relies on the four
                // ids of a stream following one another.
                const int stream = 1 + static_cast<int>(random() % 2);
                m_Store.EnableCustomData(stream);
                m.hasCustomData[stream - 1] = true;
                const ParticleArrayId first = stream == 1 ? kParticleCustomData1X : kParticleCustomData2X;
                for (int k = 0; k < 4; ++k)
                    m.Enable(static_cast<ParticleArrayId>(first + k), 0);
                break;
            }
            case 11:
                // The update's reconfiguration switching 3D groups off, arrays kept.
                m_Store.Disable3DRotation();
                m_Store.Disable3DSize();
                // Only the flags change. Channel comparisons still cover the kept arrays, while
                // script records stop reading and writing them.
                m.has3DRotation = false;
                m.has3DSize = false;
                break;
            case 12:
                m_Store.EnableRibbonGroup();
                m.hasRibbonGroup = true;
                m.Enable(kParticleRibbonGroup, 0);
                break;
        }
    }

    void EnableAngularVelocityInModel()
    {
        m_Model.hasAngularVelocity = true;
        m_Model.Enable(kParticleAngularVelocityZ, 0);
        if (m_Model.has3DRotation)
        {
            m_Model.Enable(kParticleAngularVelocityX, 0);
            m_Model.Enable(kParticleAngularVelocityY, 0);
        }
    }

    // A range of live slots, or an empty one (the clamping of ranges past them has its own rows).
    bool ScriptRange(std::mt19937& random, int32_t& count, int32_t& first, size_t& begin, size_t& end) const
    {
        first = m_Model.count == 0 ? 0 : static_cast<int32_t>(random() % m_Model.count);
        // first is below the live count, so the divisor is at least 2. With 10 live slots and
        // first 7, count is 0 to 3 and the range never runs past the end.
        count = m_Model.count == 0 ? 0 : static_cast<int32_t>(random() % (m_Model.count - first + 1));
        begin = static_cast<size_t>(first);
        end = begin + static_cast<size_t>(count);
        return count > 0;
    }

    void WriteRecords(std::mt19937& random)
    {
        int32_t count;
        int32_t first;
        size_t begin;
        size_t end;
        const bool any = ScriptRange(random, count, first, begin, end);
        // One record more than needed, so data() points at a real record even when count is 0.
        std::vector<ParticleSystemParticle> records(static_cast<size_t>(count) + 1);
        for (ParticleSystemParticle& record : records)
        {
            float* words = reinterpret_cast<float*>(&record);
            // Fills the record as raw words, so every field in them gets a value without being
            // named. startLifetime is set afterwards and so keeps its own value.
            for (int w = 0; w < 30; ++w)
                words[w] = static_cast<float>(random() % 64) * 0.5f;
            record.startLifetime = (random() % 4 == 0) ? 0.0f : static_cast<float>(1 + random() % 8);
        }
        const int32_t written = m_Store.SetParticles(records.data(), count, first);
        // A failed ASSERT leaves only this function, so the test body asks for fatal failures
        // after each step.
        ASSERT_EQ(written, any ? static_cast<int32_t>(end - begin) : 0);
        if (!any)
            return;
        // Size scale, noise, speed modifier, custom data, ribbon group, lights and trails do not
        // appear below: the model expects a script write to leave them unchanged.
        StoreModel& m = m_Model;
        for (size_t i = begin; i < end; ++i)
        {
            const ParticleSystemParticle& r = records[i - begin];
            auto& w = m.slots[i].words;
            const auto set = [&](ParticleArrayId id, float value) {
                if (m.exists[id])
                    w[id] = Bits(value);
            };
            set(kParticlePositionX, r.position.x);
            set(kParticlePositionY, r.position.y);
            set(kParticlePositionZ, r.position.z);
            set(kParticleVelocityX, r.velocity.x);
            set(kParticleVelocityY, r.velocity.y);
            set(kParticleVelocityZ, r.velocity.z);
            set(kParticleModuleVelocityX, r.moduleVelocity.x);
            set(kParticleModuleVelocityY, r.moduleVelocity.y);
            set(kParticleModuleVelocityZ, r.moduleVelocity.z);
            set(kParticleRotationZ, r.rotation.z);
            set(kParticleStartSizeX, r.startSize.x);
            uint32_t color;
            std::memcpy(&color, &r.color, sizeof(color));
            w[kParticleColor] = color;
            w[kParticleRandomSeed] = r.randomSeed;
            // The flag decides, not the array. After 3D rotation is switched off its X and Y
            // arrays still exist, and a write must leave their old values alone.
            if (m.has3DRotation)
            {
                set(kParticleRotationX, r.rotation.x);
                set(kParticleRotationY, r.rotation.y);
            }
            if (m.hasAngularVelocity)
            {
                set(kParticleAngularVelocityZ, r.angularVelocity.z);
                if (m.has3DRotation)
                {
                    set(kParticleAngularVelocityX, r.angularVelocity.x);
                    set(kParticleAngularVelocityY, r.angularVelocity.y);
                }
            }
            if (m.hasRotationAxis)
            {
                set(kParticleRotationAxisX, r.rotationAxis.x);
                set(kParticleRotationAxisY, r.rotationAxis.y);
                set(kParticleRotationAxisZ, r.rotationAxis.z);
            }
            if (m.hasInheritedVelocity)
            {
                set(kParticleInheritedVelocityX, r.inheritedVelocity.x);
                set(kParticleInheritedVelocityY, r.inheritedVelocity.y);
                set(kParticleInheritedVelocityZ, r.inheritedVelocity.z);
            }
            if (m.has3DSize)
            {
                set(kParticleStartSizeY, r.startSize.y);
                set(kParticleStartSizeZ, r.startSize.z);
            }
            // Lifetimes are stored as an age in percent and an inverse: start 8 with 6 remaining
            // gives 25 and 0.125. A start of 0 gives age 0 and an infinite inverse, which reads
            // back as 0 for both lifetimes. The bits must match, so the order of the float
            // operations matters.
            const float s = r.startLifetime;
            set(kParticleAgePercent, s == 0.0f ? 0.0f : (s - r.remainingLifetime) / s * 100.0f);
            set(kParticleInvStartLifetime, 1.0f / s);
            if (m.accumulators > 0)
                set(kParticleEmitAccumulator0, r.emitAccumulator[0]);
            if (m.accumulators > 1)
                set(kParticleEmitAccumulator1, r.emitAccumulator[1]);
        }
    }

    void ReadRecords(std::mt19937& random)
    {
        int32_t count;
        int32_t first;
        size_t begin;
        size_t end;
        const bool any = ScriptRange(random, count, first, begin, end);
        std::vector<ParticleSystemParticle> records(static_cast<size_t>(count) + 1);
        // A known byte pattern in every record, the spare one included, shows afterwards which
        // bytes were written.
        std::memset(static_cast<void*>(records.data()), 0xEE, records.size() * sizeof(ParticleSystemParticle));
        const int32_t read = m_Store.GetParticles(records.data(), count, first);
        ASSERT_EQ(read, any ? static_cast<int32_t>(end - begin) : 0);
        const StoreModel& m = m_Model;
        for (size_t i = begin; any && i < end; ++i)
        {
            const ParticleSystemParticle& r = records[i - begin];
            const auto& w = m.slots[i].words;
            // Fields of slots the model does not know are not compared.
            const auto expect = [&](float actual, ParticleArrayId id, bool present, float absent, const char* what) {
                // A field whose group is off must read as its default, whatever a kept array still
                // holds.
                if (!present)
                {
                    EXPECT_EQ(Bits(actual), Bits(absent)) << what << " slot " << i;
                    return;
                }
                if (w[id])
                {
                    EXPECT_EQ(Bits(actual), *w[id]) << what << " slot " << i;
                }
            };
            expect(r.position.x, kParticlePositionX, true, 0, "position x");
            expect(r.velocity.z, kParticleVelocityZ, true, 0, "velocity z");
            expect(r.moduleVelocity.y, kParticleModuleVelocityY, true, 0, "module velocity y");
            expect(r.inheritedVelocity.x, kParticleInheritedVelocityX, m.hasInheritedVelocity, 0, "inherited velocity x");
            expect(r.rotationAxis.y, kParticleRotationAxisY, m.hasRotationAxis, 1.0f, "rotation axis y");
            expect(r.rotation.x, kParticleRotationX, m.has3DRotation, 0, "rotation x");
            expect(r.rotation.z, kParticleRotationZ, true, 0, "rotation z");
            expect(r.angularVelocity.z, kParticleAngularVelocityZ, m.hasAngularVelocity, 0, "angular velocity z");
            expect(r.angularVelocity.x, kParticleAngularVelocityX, m.hasAngularVelocity && m.has3DRotation, 0, "angular velocity x");
            // With 3D size off, Y reads as the X size, so the check needs a known X to compare
            // with.
            if (w[kParticleStartSizeX])
            {
                const float x = Float(*w[kParticleStartSizeX]);
                expect(r.startSize.y, kParticleStartSizeY, m.has3DSize, x, "start size y");
            }
            if (w[kParticleRandomSeed])
            {
                EXPECT_EQ(r.randomSeed, *w[kParticleRandomSeed]);
            }
            // Expected values come from the stored words, not from the record last written,
            // because a channel write may have changed either word since. Both must be known.
            if (w[kParticleAgePercent] && w[kParticleInvStartLifetime])
            {
                const float inverse = Float(*w[kParticleInvStartLifetime]);
                EXPECT_EQ(Bits(r.remainingLifetime), Bits((1.0f - 0.01f * Float(*w[kParticleAgePercent])) / inverse)) << i;
                EXPECT_EQ(Bits(r.startLifetime), Bits(1.0f / inverse)) << i;
            }
            expect(r.emitAccumulator[1], kParticleEmitAccumulator1, m.accumulators > 1, 0, "accumulator 1");
        }
        // Nothing past the records asked for.
        const uint8_t* past = reinterpret_cast<const uint8_t*>(&records[any ? end - begin : 0]);
        // For an empty range this is the first record, so a read of nothing must leave the whole
        // buffer alone.
        for (size_t b = 0; b < sizeof(ParticleSystemParticle); ++b)
            ASSERT_EQ(past[b], 0xEE);
    }

    void Compare(int sequence, int step) const
    {
        SCOPED_TRACE(testing::Message() << "sequence " << sequence << " step " << step);
        const StoreModel& m = m_Model;
        ASSERT_EQ(m_Store.GetCount(), m.count);
        ASSERT_EQ(m_Store.GetCapacity(), m.capacity);
        ASSERT_EQ(m_Store.GetCapacity() % 32, 0u);
        // A failure prints only the index, so the order here is the key to it: 0 is the rotation
        // axis, 9 the trails, 13 the accumulator count.
        const bool flags[] = {m_Store.hasRotationAxis == m.hasRotationAxis,
                              m_Store.hasAngularVelocity == m.hasAngularVelocity,
                              m_Store.hasSizeScale == m.hasSizeScale,
                              m_Store.has3DRotation == m.has3DRotation,
                              m_Store.has3DSize == m.has3DSize,
                              m_Store.hasInheritedVelocity == m.hasInheritedVelocity,
                              m_Store.hasNoiseAccumulated == m.hasNoiseAccumulated,
                              m_Store.hasSpeedModifier == m.hasSpeedModifier,
                              m_Store.hasLights == m.hasLights,
                              m_Store.hasTrails == m.hasTrails,
                              m_Store.hasCustomData[0] == m.hasCustomData[0],
                              m_Store.hasCustomData[1] == m.hasCustomData[1],
                              m_Store.hasRibbonGroup == m.hasRibbonGroup,
                              m_Store.emitAccumulatorCount == m.accumulators};
        // sizeof gives the number of entries only because a bool takes one byte.
        for (size_t f = 0; f < sizeof(flags); ++f)
            ASSERT_TRUE(flags[f]) << "flag " << f;
        for (int id = 0; id < kParticleArrayCount; ++id)
        {
            const ParticleArrayId array = static_cast<ParticleArrayId>(id);
            ASSERT_EQ(m_Store.HasArray(array), m.exists[id]) << id;
            if (!m.exists[id])
                continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(m_Store.Words(array)) % 16, 0u) << id;
            const uint32_t* words = m_Store.Words(array);
            // Words past the live count are tracked by the model but compared only once a Resize
            // makes their slots live.
            for (size_t i = 0; i < m.count; ++i)
                if (m.slots[i].words[id])
                {
                    ASSERT_EQ(words[i], *m.slots[i].words[id]) << "array " << id << " slot " << i;
                }
        }
        if (m.hasLights)
        {
            // The bit set may be larger than needed, so only a lower bound is required.
            ASSERT_GE(m_Store.GetLightBits().GetBitCount(), m.count);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(m_Store.GetLightBits().GetWords()) % 4, 0u);
            for (size_t i = 0; i < m.count; ++i)
                ASSERT_EQ(m_Store.GetLightBit(i), m.slots[i].light) << "light " << i;
        }
        if (m.hasTrails)
        {
            ASSERT_EQ(m_Store.GetTrailCapacity(), m.trailCapacity);
            ASSERT_EQ(m_Store.GetTrailPointsPerParticle(), kRing);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(m_Store.TrailHead()) % 8, 0u);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(m_Store.TrailPoints()) % 4, 0u);
            for (size_t i = 0; i < m.count && i < m.trailCapacity; ++i)
            {
                const ModelSlot& slot = m.slots[i];
                ASSERT_EQ(m_Store.TrailHead()[i], slot.head) << i;
                ASSERT_EQ(m_Store.TrailStart()[i], slot.start) << i;
                ASSERT_EQ(m_Store.TrailCount()[i], slot.count) << i;
                // Walks from the oldest point: start 2 with four points visits positions 2, 3, 0,
                // 1. Positions without a point are not compared.
                for (uint64_t k = 0; k < slot.count; ++k)
                {
                    const uint64_t position = (slot.start + k) % kRing;
                    ASSERT_EQ(m_Store.TrailPoints()[i * kRing + position].time, slot.ring[position]) << i << " " << k;
                }
            }
        }
    }

private:
    ParticleStore m_Store;
    StoreModel m_Model;
};

TEST(ParticleStoreDifferential, RandomSequencesFollowThePlainModel)
{
    // A fixed seed, and plain remainders instead of library distributions, give the same sequences
    // on every run. One generator serves them all, so a single sequence can only be repeated by
    // running those before it.
    std::mt19937 random(20240611u);
    for (int sequence = 0; sequence < 10000; ++sequence)
    {
        StoreAgainstModel pair;
        const int steps = 4 + static_cast<int>(random() % 10);
        for (int step = 0; step < steps; ++step)
        {
            pair.Step(random, step);
            // Stops at the first fatal failure, before later steps build on a state that already
            // differs. The EXPECT checks in ReadRecords are not fatal and let the run go on.
            if (testing::Test::HasFatalFailure())
                return;
            pair.Compare(sequence, step);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
