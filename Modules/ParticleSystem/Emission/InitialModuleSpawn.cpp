// The main spawn kernel: the start values of freshly reserved slots, four at a time, every draw
// from the module's four generators in the fixed order seed, lifetime, size x, [size y, size z],
// rotation z, [rotation x, rotation y], colour.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/Emission/InitialModule.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"

namespace morix
{
namespace
{
// One step of the four generators, kept in both forms: the raw words serve as particle seeds, the
// floats as the random input of curves and gradients.
struct Draw4
{
    UInt4 words;
    float values[4];
};

// Advances each of the four generators once. Every random value in these kernels passes through
// here, so adding, dropping or moving a call shifts all later draws and changes how a seeded
// system looks.
Draw4 Draw(XorshiftRandom4& random)
{
    Draw4 draw;
    uint32_t words[4];
    random.Get(words);
    std::memcpy(&draw.words, words, sizeof(words));
    ParticleRandomToFloat01x4(words, draw.values);
    return draw;
}

// The draw is taken before the curve is looked at, so a constant curve uses up a step just as a
// random one does, and changing a curve's mode leaves the later draws where they were.
Float4 Evaluate(const MinMaxCurve& curve, const float times[4], XorshiftRandom4& random)
{
    const Draw4 draw = Draw(random);
    float out[4];
    curve.Evaluate4(times, draw.values, out);
    return Load4(out);
}

// Writes the value to the column when the store has it.
void StreamColumn(ParticleStore& store, ParticleArrayId id, size_t i, Float4 value)
{
    // Columns the store lacks come back null and are skipped, so callers may name optional arrays
    // without testing for them. The column is written a whole group at a time, hence i has to be a
    // multiple of four.
    if (float* column = store.Floats(id))
        StreamStore4(column + i, value);
}
// A group's start sizes, and their size scales: x from its curve, y and z (3D-sized stores)
// from theirs or from x.
inline void SpawnStartSizes(ParticleStore& store, size_t i, const float times[4], XorshiftRandom4& random, const MinMaxCurve& startSize,
                            const MinMaxCurve& startSizeY, const MinMaxCurve& startSizeZ, const Vector3f& multiplier, bool sizes3D,
                            bool drawSizes3D)
{
    const Float4 zero = Splat4(0.0f);
    // The curve is clamped at zero before the multiplier is applied, so a curve dipping below zero
    // gives size 0.
    const Float4 sx = Splat4(multiplier.x) * Max4(zero, Evaluate(startSize, times, random));
    StreamColumn(store, kParticleStartSizeX, i, sx);
    Float4 sy = zero;
    Float4 sz = zero;
    if (sizes3D)
    {
        if (drawSizes3D)
        {
            // Y and z each take their own draw, so with random curves the three sizes of a
            // particle vary independently.
            sy = Max4(zero, Evaluate(startSizeY, times, random)) * multiplier.y;
            sz = Max4(zero, Evaluate(startSizeZ, times, random)) * multiplier.z;
        }
        else
        {
            // The x multiplier reaches y and z too: stored scenes look this way.
            sy = Max4(zero, sx) * multiplier.y;
            // With a drawn x size of 2 and a multiplier of (3, 0.5, 1), x is 6, y is 6 x 0.5 = 3
            // and z is 6.
            sz = Max4(zero, sx) * multiplier.z;
        }
        StreamColumn(store, kParticleStartSizeY, i, sy);
        StreamColumn(store, kParticleStartSizeZ, i, sz);
    }
    // The size scale starts out equal to the start size, multiplier included.
    if (store.hasSizeScale)
    {
        StreamColumn(store, kParticleSizeScaleX, i, sx);
        if (sizes3D)
        {
            StreamColumn(store, kParticleSizeScaleY, i, sy);
            StreamColumn(store, kParticleSizeScaleZ, i, sz);
        }
    }
}

// A group's start rotations: z always, x and y (3D-rotated stores) drawn or zero; each turned
// by the group's rotation direction.
inline void SpawnStartRotations(ParticleStore& store, size_t i, const float times[4], XorshiftRandom4& random,
                                const MinMaxCurve& startRotation, const MinMaxCurve& startRotationX, const MinMaxCurve& startRotationY,
                                const Vector3f& offset, const Float4& sign, bool rotations3D, bool drawRotations3D)
{
    const Float4 zero = Splat4(0.0f);
    // The offset is added before the sign, so a particle that turns the other way has its offset
    // mirrored too: rotation 0.5 with offset 0.25 and sign -1 gives -0.75.
    StreamColumn(store, kParticleRotationZ, i, (Evaluate(startRotation, times, random) + offset.z) * sign);
    if (rotations3D)
    {
        Float4 rx = zero;
        Float4 ry = zero;
        // Without the module's 3D flag x and y stay zero and take no draws; the x and y offsets
        // are then not applied either.
        if (drawRotations3D)
        {
            rx = (Evaluate(startRotationX, times, random) + offset.x) * sign;
            ry = (Evaluate(startRotationY, times, random) + offset.y) * sign;
        }
        StreamColumn(store, kParticleRotationX, i, rx);
        StreamColumn(store, kParticleRotationY, i, ry);
    }
}
} // namespace

// Each Newton step roughly squares the relative error. For lifetime 4 and an estimate of 0.2499,
// the first step gives (2 - 0.9996) x 0.2499 = 0.24999996, already very close to 0.25.
Float4 ParticleInverseLifetime4(Float4 lifetime)
{
    const Float4 estimate = ReciprocalEstimate4(lifetime);
    const Float4 first = (Splat4(2.0f) - lifetime * estimate) * estimate;
    const Float4 refined = (Splat4(2.0f) - lifetime * first) * first;
    // Only NaN differs from itself. It arises when zero meets infinity in lifetime x estimate, as
    // for an infinite lifetime whose estimate is 0; that lane then keeps the estimate, 0.
    return Select4(refined != refined, estimate, refined);
}

// Works byte by byte, so the channel order doesn't matter as long as both colours are packed
// alike. A tint byte of 255 leaves the channel unchanged and 0 clears it.
uint32_t TintColorBytes(uint32_t color, uint32_t tint)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        // For colour 200 and tint 128, v is 25728, v >> 8 is 100, and (25728 + 100) >> 8 is 100,
        // the rounded value of 100.39. The largest v, 65153, still ends as 255, so no channel
        // spills into the next.
        const uint32_t v = ((color >> shift) & 0xFFu) * ((tint >> shift) & 0xFFu) + 128u;
        result |= (((v + (v >> 8)) >> 8) & 0xFFu) << shift;
    }
    return result;
}

void InitialModule::Spawn(ParticleStore& store, const Matrix4x4f& emission, size_t first, const float times[4])
{
    // The count is rounded up to whole groups: with first 8 and count 10, slots 8 to 11 are
    // written. The store therefore needs room up to the next multiple of four, and the slots past
    // the count hold filler values.
    const size_t end = (store.GetCount() + 3) & ~size_t(3);
    // With no new slots nothing is drawn, so the generators stay where they are.
    if (first >= end)
        return;
    const ParticleSpawnOverrides& o = overrides;
    const Float4 positionX = Splat4(emission.Get(0, 3));
    const Float4 positionY = Splat4(emission.Get(1, 3));
    const Float4 positionZ = Splat4(emission.Get(2, 3));
    Vector3f direction(emission.Get(0, 2), emission.Get(1, 2), emission.Get(2, 2));
    const float squared = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // A matrix whose z axis has collapsed to almost nothing gives a zero direction instead of a
    // division by zero. The velocity columns get this direction alone; startSpeed is not read in
    // this kernel.
    direction = squared > 1e-30f ? direction / std::sqrt(squared) : Vector3f(0.0f, 0.0f, 0.0f);
    const bool sizes3D = store.has3DSize && store.HasArray(kParticleStartSizeY);
    // The store decides whether the y and z columns are filled, the module's flag whether they get
    // draws of their own. Switching size3D therefore also shifts every later draw, even while the
    // columns exist.
    const bool drawSizes3D = sizes3D && size3D;
    const bool rotations3D = store.has3DRotation && store.HasArray(kParticleRotationX);
    const bool drawRotations3D = rotations3D && rotation3D;
    const bool angular = store.hasAngularVelocity && store.HasArray(kParticleAngularVelocityZ);
    const bool angular3D = angular && rotations3D && store.HasArray(kParticleAngularVelocityX);
    const Float4 zero = Splat4(0.0f);
    const Float4 threshold = Splat4(randomizeRotationDirection);
    Vector3f axis = o.rotationAxis;
    // An axis shorter than about 0.003, which includes the default zero override, falls back to z.
    // A longer one is stored as given, without normalising.
    if (axis.x * axis.x + axis.y * axis.y + axis.z * axis.z <= 1e-5f)
        axis = Vector3f(0.0f, 0.0f, 1.0f);
    uint32_t tint;
    std::memcpy(&tint, &o.tint, sizeof(tint));
    // Seeds and colours are written without a null test below, so the store must have both
    // columns; the ribbon column is optional.
    uint32_t* seeds = store.Words(kParticleRandomSeed);
    uint32_t* colors = store.Words(kParticleColor);
    uint32_t* ribbons = store.Words(kParticleRibbonGroup);

    for (size_t i = first; i < end; i += 4)
    {
        const Draw4 seed = Draw(random);
        StreamStoreWords4(seeds + i, seed.words);
        uint32_t seedWords[4];
        std::memcpy(seedWords, &seed.words, sizeof(seedWords));
        // The sign comes from the seed words just drawn, so choosing the turn direction costs no
        // draw of its own, and raising the share of reversed particles leaves the other start
        // values alone.
        const Float4 sign = ParticleRotationSign4(seedWords, threshold);

        StreamColumn(store, kParticlePositionX, i, positionX);
        StreamColumn(store, kParticlePositionY, i, positionY);
        StreamColumn(store, kParticlePositionZ, i, positionZ);
        StreamColumn(store, kParticleVelocityX, i, Splat4(direction.x));
        StreamColumn(store, kParticleVelocityY, i, Splat4(direction.y));
        StreamColumn(store, kParticleVelocityZ, i, Splat4(direction.z));
        StreamColumn(store, kParticleModuleVelocityX, i, zero);
        StreamColumn(store, kParticleModuleVelocityY, i, zero);
        StreamColumn(store, kParticleModuleVelocityZ, i, zero);
        StreamColumn(store, kParticleAgePercent, i, zero);

        // The floor comes after the multiplier, so a lifetime multiplier of 0 still gives 1e-5 and
        // a finite inverse of about 100000. The inverse is what the store keeps: a lifetime of 5
        // is stored as 0.2.
        const Float4 lifetime = Max4(Splat4(1e-5f), Evaluate(startLifetime, times, random) * o.lifetimeMultiplier);
        StreamColumn(store, kParticleInvStartLifetime, i, ParticleInverseLifetime4(lifetime));

        SpawnStartSizes(store, i, times, random, startSize, startSizeY, startSizeZ, o.sizeMultiplier, sizes3D, drawSizes3D);

        SpawnStartRotations(store, i, times, random, startRotation, startRotationX, startRotationY, o.rotationOffset, sign, rotations3D,
                            drawRotations3D);
        if (angular)
        {
            StreamColumn(store, kParticleAngularVelocityZ, i, zero);
            if (angular3D)
            {
                StreamColumn(store, kParticleAngularVelocityX, i, zero);
                StreamColumn(store, kParticleAngularVelocityY, i, zero);
            }
        }
        for (ParticleArrayId id :
             {kParticleInheritedVelocityX, kParticleInheritedVelocityY, kParticleInheritedVelocityZ, kParticleNoiseAccumulatedX,
              kParticleNoiseAccumulatedY, kParticleNoiseAccumulatedZ, kParticleNoiseSampleX, kParticleNoiseSampleY, kParticleNoiseSampleZ})
            StreamColumn(store, id, i, zero);
        // This column starts at 1, unlike the zeroed ones around it.
        StreamColumn(store, kParticleSpeedModifier, i, Splat4(1.0f));

        // The colour draw closes the group's sequence. One value per lane picks the whole colour,
        // and the tint is multiplied in afterwards.
        const Draw4 colorDraw = Draw(random);
        ColorRGBA32 color[4];
        startColor.Evaluate4(times, colorDraw.values, color);
        uint32_t packed[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            std::memcpy(&packed[lane], &color[lane], sizeof(uint32_t));
            packed[lane] = TintColorBytes(packed[lane], tint);
        }
        StreamStoreWords4(colors + i, LoadWords4(packed));

        if (store.hasRotationAxis)
        {
            StreamColumn(store, kParticleRotationAxisX, i, Splat4(axis.x));
            StreamColumn(store, kParticleRotationAxisY, i, Splat4(axis.y));
            StreamColumn(store, kParticleRotationAxisZ, i, Splat4(axis.z));
        }
        StreamColumn(store, kParticleEmitAccumulator0, i, zero);
        StreamColumn(store, kParticleEmitAccumulator1, i, zero);
        // Whatever these bits held before is cleared, so no new particle takes over a light or a
        // trigger state from its slot.
        for (int lane = 0; lane < 4; ++lane)
        {
            store.SetLightBit(i + lane, false);
            store.SetTriggerInsideBit(i + lane, false);
        }
        // All four lanes are written, so the whole group has to lie within the trail capacity.
        if (store.hasTrails && store.TrailHead() != nullptr && i + 4 <= store.GetTrailCapacity())
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                // An empty trail has its head on the last point: with 8 points per particle it
                // starts at 7, and one step on, wrapped round, is point 0.
                store.TrailHead()[i + lane] = store.GetTrailPointsPerParticle() - 1;
                store.TrailStart()[i + lane] = 0;
                store.TrailCount()[i + lane] = 0;
            }
        }
        if (ribbons != nullptr)
        {
            const uint32_t group[4] = {o.ribbonGroup, o.ribbonGroup, o.ribbonGroup, o.ribbonGroup};
            StreamStoreWords4(ribbons + i, LoadWords4(group));
        }
        for (ParticleArrayId id : {kParticleCustomData1X, kParticleCustomData1Y, kParticleCustomData1Z, kParticleCustomData1W,
                                   kParticleCustomData2X, kParticleCustomData2Y, kParticleCustomData2Z, kParticleCustomData2W})
            StreamColumn(store, id, i, zero);
    }
    // Streaming stores are weakly ordered. The fence has to follow the last of them, so that they
    // are complete before any later store tells other code that the particles are ready.
    StreamFence();
}

// Writes slot by slot through plain stores, since index need not be a multiple of four. The
// lifetime is drawn first here, ahead of the seed, so the same generator state gives different
// particles than Spawn does.
bool InitialModule::SpawnBatch(const ParticleSystemSettings& settings, ParticleStore& store, const Matrix4x4f& emission,
                               const Vector3f& emitterVelocity, const EmissionBatch& batch, size_t& index)
{
    // The whole batch reads its curves at one point: time 1.5 in a system of length 5 gives 0.3.
    const float t = batch.time / settings.lengthInSec;
    const float times[4] = {t, t, t, t};
    Vector3f direction(emission.Get(0, 2), emission.Get(1, 2), emission.Get(2, 2));
    const float squared = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    direction = squared > 1e-30f ? direction / std::sqrt(squared) : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f origin(emission.Get(0, 3), emission.Get(1, 3), emission.Get(2, 3));
    const bool sizes3D = store.has3DSize && store.HasArray(kParticleStartSizeY);
    const bool rotations3D = store.has3DRotation && store.HasArray(kParticleRotationX);
    // A negative count is treated as 0: the loop doesn't run, index stays put and the result is
    // false.
    const size_t count = static_cast<size_t>(std::max(0, batch.count));
    const uint64_t spaced = static_cast<uint64_t>(std::max(0, batch.spacedCount));
    // Ordinary stores: a batch's slots start anywhere.
    const auto put = [&store](ParticleArrayId id, size_t slot, float value) {
        if (float* column = store.Floats(id))
            column[slot] = value;
    };
    const auto evaluate = [&](const MinMaxCurve& curve, float out[4]) {
        const Draw4 draw = Draw(random);
        curve.Evaluate4(times, draw.values, out);
    };
    bool alive = false;
    for (size_t k = 0; k < count; k += 4)
    {
        const size_t lanes = std::min<size_t>(4, count - k);
        float lifetimes[4];
        // All four lanes are drawn even when the batch ends inside the group, so a group's share
        // of the random sequence doesn't depend on how full it is.
        evaluate(startLifetime, lifetimes);
        float remaining[4];
        bool any = false;
        for (size_t lane = 0; lane < 4; ++lane)
        {
            // Keeps the two divisions by the lifetime further down finite.
            lifetimes[lane] = std::max(1e-6f, lifetimes[lane]);
            const uint64_t j = k + lane;
            // The first spacedCount particles are spread out in age, later ones are not. With age
            // 0.5, spacing 0.1 and offset 0.2, particle 3 is 0.32 older; a lifetime of 2 leaves 2
            // - 0.5 - 0.32 = 1.18.
            const float extra = j < spaced ? (static_cast<float>(j) + batch.spacingOffset) * batch.spacing : 0.0f;
            remaining[lane] = lifetimes[lane] - batch.age - extra;
            // Lanes past the batch's count don't keep a group alive.
            if (lane < lanes && remaining[lane] > 0.0f)
                any = true;
        }
        // A dead group has used one draw, the lifetime, and moves on before taking the rest,
        // leaving index untouched.
        if (!any)
            continue;
        alive = true;
        const size_t at = index;
        // Index moves by the batch's own lanes while four slots are written. With index 10 and 6
        // particles, the groups cover 10 to 13 and 14 to 17 and index ends at 16; the next write
        // starts over slots 16 and 17. This overrun is why three spare slots are needed.
        index += lanes;
        const Draw4 seed = Draw(random);
        uint32_t seedWords[4];
        std::memcpy(seedWords, &seed.words, sizeof(seedWords));
        float sign[4];
        Store4(sign, ParticleRotationSign4(seedWords, Splat4(randomizeRotationDirection)));
        float sx[4];
        float sy[4];
        float sz[4];
        evaluate(startSize, sx);
        // Without draws of their own y and z copy x, so the 3D columns always get a value when the
        // store has them.
        if (sizes3D && size3D)
        {
            evaluate(startSizeY, sy);
            evaluate(startSizeZ, sz);
        }
        else
            for (int lane = 0; lane < 4; ++lane)
                sy[lane] = sz[lane] = sx[lane];
        float rz[4];
        float rx[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float ry[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        evaluate(startRotation, rz);
        if (rotations3D && rotation3D)
        {
            evaluate(startRotationX, rx);
            evaluate(startRotationY, ry);
        }
        const Draw4 colorDraw = Draw(random);
        ColorRGBA32 colors[4];
        startColor.Evaluate4(times, colorDraw.values, colors);
        for (size_t lane = 0; lane < 4; ++lane)
        {
            const size_t slot = at + lane;
            store.Words(kParticleRandomSeed)[slot] = seedWords[lane];
            put(kParticlePositionX, slot, origin.x);
            put(kParticlePositionY, slot, origin.y);
            put(kParticlePositionZ, slot, origin.z);
            put(kParticleVelocityX, slot, direction.x);
            put(kParticleVelocityY, slot, direction.y);
            put(kParticleVelocityZ, slot, direction.z);
            for (ParticleArrayId id :
                 {kParticleModuleVelocityX, kParticleModuleVelocityY, kParticleModuleVelocityZ, kParticleNoiseAccumulatedX,
                  kParticleNoiseAccumulatedY, kParticleNoiseAccumulatedZ, kParticleNoiseSampleX, kParticleNoiseSampleY,
                  kParticleNoiseSampleZ, kParticleAngularVelocityX, kParticleAngularVelocityY, kParticleAngularVelocityZ,
                  kParticleEmitAccumulator0, kParticleEmitAccumulator1})
                put(id, slot, 0.0f);
            put(kParticleInheritedVelocityX, slot, emitterVelocity.x);
            put(kParticleInheritedVelocityY, slot, emitterVelocity.y);
            put(kParticleInheritedVelocityZ, slot, emitterVelocity.z);
            put(kParticleSpeedModifier, slot, 1.0f);
            // The particle is stored part-way through its life: 1.18 left of 2 gives 41 percent.
            // One that has already died but shares a group with a living one is written too, at
            // 100 or more: -0.2 left of 1 gives 120.
            put(kParticleAgePercent, slot, 100.0f * (1.0f - remaining[lane] / lifetimes[lane]));
            put(kParticleInvStartLifetime, slot, 1.0f / lifetimes[lane]);
            const float sizeX = std::max(0.0f, sx[lane]);
            put(kParticleStartSizeX, slot, sizeX);
            if (store.hasSizeScale)
                put(kParticleSizeScaleX, slot, sizeX);
            if (sizes3D)
            {
                put(kParticleStartSizeY, slot, std::max(0.0f, sy[lane]));
                put(kParticleStartSizeZ, slot, std::max(0.0f, sz[lane]));
                if (store.hasSizeScale)
                {
                    put(kParticleSizeScaleY, slot, std::max(0.0f, sy[lane]));
                    put(kParticleSizeScaleZ, slot, std::max(0.0f, sz[lane]));
                }
            }
            // Only the sign is applied; the rotation offset belongs to the overrides, which this
            // path doesn't read.
            put(kParticleRotationZ, slot, rz[lane] * sign[lane]);
            if (rotations3D)
            {
                put(kParticleRotationX, slot, rx[lane] * sign[lane]);
                put(kParticleRotationY, slot, ry[lane] * sign[lane]);
            }
            if (store.hasRotationAxis)
            {
                put(kParticleRotationAxisX, slot, 0.0f);
                put(kParticleRotationAxisY, slot, 0.0f);
                put(kParticleRotationAxisZ, slot, 1.0f);
            }
            uint32_t packed;
            std::memcpy(&packed, &colors[lane], sizeof(packed));
            store.Words(kParticleColor)[slot] = packed;
        }
    }
    // True means that at least one group was written, so dead particles may be among the new
    // slots.
    return alive;
}

void InitialModule::SpawnScriptParticles(const ParticleSystemSettings& settings, const ParticleSystemState& state,
                                         const ParticleStore& store, const Matrix4x4f& emission, const EmitRequest& request,
                                         ParticleSystemParticle* records, size_t count)
{
    // Rounds down, unlike Spawn: a count of 7 fills only 4 records. The caller has to pass the
    // padded size to have each record filled.
    count &= ~size_t(3);
    const float t = state.time / settings.lengthInSec;
    const float times[4] = {t, t, t, t};
    // One curve over every group, one draw a group, before the next step.
    const auto eachGroup = [&](auto&& write) {
        // One step runs over all groups before the next begins. Eight records in a store without
        // 3D arrays, with nothing overridden, take two draws each for rotation, size, colour, seed
        // and lifetime, ten in all. A field the request sets skips its draws, which shifts those
        // of the fields after it.
        for (size_t group = 0; group < count; group += 4)
            write(records + group, Draw(random));
    };
    const auto curveStep = [&](const MinMaxCurve& curve, auto&& write) {
        eachGroup([&](ParticleSystemParticle* four, const Draw4& draw) {
            float values[4];
            curve.Evaluate4(times, draw.values, values);
            for (int lane = 0; lane < 4; ++lane)
                write(four[lane], values[lane]);
        });
    };
    const Vector3f origin(emission.Get(0, 3), emission.Get(1, 3), emission.Get(2, 3));
    // Left at the matrix's own length, so an emission matrix scaled by 2 gives a velocity of
    // length 2.
    const Vector3f axisZ(emission.Get(0, 2), emission.Get(1, 2), emission.Get(2, 2));
    for (size_t i = 0; i < count; ++i)
    {
        if (!request.overridePosition)
            records[i].position = origin;
        if (!request.overrideVelocity)
            records[i].velocity = axisZ;
        // When the store has no rotation axis, the record's field is left as it came in.
        if (!request.overrideRotationAxis && store.hasRotationAxis)
            records[i].rotationAxis = Vector3f(0.0f, 0.0f, 1.0f);
        if (!request.overrideAngularVelocity)
            records[i].angularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    }
    if (!request.overrideRotation)
    {
        // The order z, y, x is part of the random sequence, as is z, y, x for the sizes below;
        // Spawn draws x before y in both cases.
        curveStep(startRotation, [](ParticleSystemParticle& p, float v) { p.rotation.z = v; });
        if (store.has3DRotation)
        {
            curveStep(startRotationY, [](ParticleSystemParticle& p, float v) { p.rotation.y = v; });
            curveStep(startRotationX, [](ParticleSystemParticle& p, float v) { p.rotation.x = v; });
        }
        else
            for (size_t i = 0; i < count; ++i)
                records[i].rotation.x = records[i].rotation.y = 0.0f;
    }
    if (!request.overrideStartSize)
    {
        if (store.has3DSize)
        {
            curveStep(startSizeZ, [](ParticleSystemParticle& p, float v) { p.startSize.z = std::max(0.0f, v); });
            curveStep(startSizeY, [](ParticleSystemParticle& p, float v) { p.startSize.y = std::max(0.0f, v); });
            curveStep(startSize, [](ParticleSystemParticle& p, float v) { p.startSize.x = std::max(0.0f, v); });
        }
        else
            curveStep(startSize, [](ParticleSystemParticle& p, float v) {
                // One draw sets all three axes, so the record stays uniform in size.
                const float size = std::max(0.0f, v);
                p.startSize = Vector3f(size, size, size);
            });
    }
    if (!request.overrideStartColor)
        eachGroup([&](ParticleSystemParticle* four, const Draw4& draw) {
            ColorRGBA32 colors[4];
            startColor.Evaluate4(times, draw.values, colors);
            for (int lane = 0; lane < 4; ++lane)
                four[lane].color = colors[lane];
        });
    // The raw words become the seeds, not the 0 to 1 floats, so all 32 bits are kept.
    if (!request.overrideRandomSeed)
        eachGroup([](ParticleSystemParticle* four, const Draw4& draw) {
            uint32_t words[4];
            std::memcpy(words, &draw.words, sizeof(words));
            for (int lane = 0; lane < 4; ++lane)
                four[lane].randomSeed = words[lane];
        });
    // A lifetime set by the request is taken as it is, without a draw or the 1e-5 floor, and the
    // particle starts with all of it remaining. A drawn lifetime is floored first and then written
    // to both fields, so either way the record starts at age zero.
    if (request.overrideStartLifetime)
        for (size_t i = 0; i < count; ++i)
            records[i].remainingLifetime = records[i].startLifetime;
    else
        curveStep(startLifetime, [](ParticleSystemParticle& p, float v) { p.startLifetime = p.remainingLifetime = std::max(1e-5f, v); });
}
} // namespace morix
