/*
 * Pushes particles through a scrolling noise field and applies the result to their velocity,
 * rotation and size. Update advances the scroll, splits the particles into jobs and waits for
 * them; each job runs a worker compiled for the chosen dimensions, octaves and axis mode. The
 * worker samples noise at each position, combines the slopes into a swirling vector, optionally
 * remaps it, and scales it by strength. It can also store that vector per particle, and the later
 * size pass reads it from there, so that pass must follow Update. Settings are held within fixed
 * limits on transfer, on animated writes and by ClampSettings.
 */
#include "Modules/ParticleSystem/Noise/NoiseModule.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Noise/ParticleNoiseField.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"
#include "Modules/ParticleSystem/Particles/ParticleUpdateRecord.h"

namespace morix
{
namespace
{
// Bounds scalar and minScalar of the strength, scroll and remap curves on both sides of zero.
constexpr float kNoiseCurveLimit = 100000.0f;
constexpr float kHalfDegreeInRadians = 0.008726646192371845f;
// Job tables and records live on the stack while they stay below this many bytes.
constexpr size_t kNoiseStackBytes = 2000;
// Subtracting 1 keeps the array strictly below the limit. For a record of 80 bytes, 1999 / 80
// gives 24 records or 1920 bytes, where 2000 / 80 would give 25 and reach the limit exactly.
constexpr size_t kNoiseStackJobs = (kNoiseStackBytes - 1) / sizeof(NoiseJobData);

// Evaluate4 works on plain float arrays, so the vectors pass through 16-byte aligned buffers. The
// curve's mode is resolved inside that call, which is why the workers are not compiled per curve
// mode.
Float4 EvaluateNoiseCurve(const MinMaxCurve& curve, Float4 t, Float4 r)
{
    alignas(16) float times[4], draws[4], out[4];
    Store4(times, t);
    Store4(draws, r);
    curve.Evaluate4(times, draws, out);
    return Load4(out);
}

void ClampNoiseCurve(MinMaxCurve& curve)
{
    // min(hi, max(lo, v)) in this order also turns a NaN into the lower limit.
    curve.scalar = std::min(kNoiseCurveLimit, std::max(-kNoiseCurveLimit, curve.scalar));
    curve.UpdatePolynomialReady();
    curve.minScalar = std::min(kNoiseCurveLimit, std::max(-kNoiseCurveLimit, curve.minScalar));
}

// The value is the second argument of std::max, so a NaN compares false and the lower limit is
// returned: a NaN frequency becomes 0.0001.
float ClampNoiseFloat(float value, float lo, float hi) { return std::min(hi, std::max(lo, value)); }
int32_t ClampNoiseInt(int32_t value, int32_t lo, int32_t hi) { return std::min(hi, std::max(lo, value)); }

void SetDefaultRemap(MinMaxCurve& curve)
{
    curve.Reset(kMinMaxCurveScaledCurve, 1.0f);
    // The keys are written through maxCurve, so it has to exist first.
    curve.EnsureMaxCurve();
    Keyframe keys[2];
    keys[0].time = 0.0f;
    keys[0].value = -1.0f;
    keys[0].inSlope = keys[0].outSlope = 2.0f;
    keys[1].time = 1.0f;
    keys[1].value = 1.0f;
    keys[1].inSlope = keys[1].outSlope = 2.0f;
    curve.maxCurve->curve.Assign(keys, keys + 2);
    // New keys make cached evaluation data stale, so the cache is dropped before the polynomial
    // form is worked out from the curve.
    curve.maxCurve->curve.InvalidateCache();
    curve.UpdatePolynomialReady();
}

// Both choices are template parameters, so each worker contains one noise function and does not
// branch per group. The octave arguments are ignored when kOctaves is false.
template<int kDimensions, bool kOctaves>
NoiseGradientPair4 Sample(const NoiseCoordinates4& c, Float4 frequency, int32_t octaves, Float4 scale, Float4 multiplier)
{
    if constexpr (kDimensions == 1)
        return kOctaves ? OctaveNoiseGradient1D(c, frequency, octaves, scale, multiplier) : NoiseGradient1D(c, frequency);
    else if constexpr (kDimensions == 2)
        return kOctaves ? OctaveNoiseGradient2D(c, frequency, octaves, scale, multiplier) : NoiseGradient2D(c, frequency);
    else
        return kOctaves ? OctaveNoiseGradient3D(c, frequency, octaves, scale, multiplier) : NoiseGradient3D(c, frequency);
}

// The scroll goes into the last coordinate the noise uses.
template<int kDimensions>
NoiseCoordinates4 Scrolled(NoiseCoordinates4 c, Float4 scroll)
{
    // The last used coordinate depends on the dimensions, since scrolling one that the noise
    // ignores would have no effect.
    if constexpr (kDimensions == 1)
        c.c0 = c.c0 + scroll;
    else if constexpr (kDimensions == 2)
        c.c1 = c.c1 + scroll;
    else
        c.c2 = c.c2 + scroll;
    return c;
}

// Processes one job's range in groups of four. It adds to velocity, rotation and the accumulated
// noise, and overwrites the stored sample, so a range must be run once per step. The last group
// may reach past job.end into the padding lanes.
template<int kDimensions, bool kOctaves, bool kSeparate>
void RunWorker(const NoiseModule& module, const NoiseJobData& job)
{
    ParticleStore& store = *job.store;
    // Keeps the division below finite. The floor lies under the 0.0001 that the clamped setters
    // allow, so it only matters for a smaller frequency written straight to the field.
    const float fc = std::max(module.frequency, 0.000001f);
    const float inverse = 1.0f / fc;
    // With damping the strength is divided by the frequency: at 0.5 the noise is doubled and at 2
    // it is halved.
    const Float4 kd = Splat4(module.damping ? inverse : 1.0f);
    // Half the inverse frequency scales the raw noise for the remap, and the factor 2 * fc applied
    // after the remap undoes it.
    const Float4 h = Splat4(0.5f * inverse);
    const Float4 frequency = Splat4(fc);
    const Float4 octaveScale = Splat4(module.octaveScale);
    const Float4 octaveMultiplier = Splat4(module.octaveMultiplier);
    // The three draws are shared by the whole system and stretched by 100, so systems with
    // different seeds read different regions of the field.
    const Float4 ox = Splat4(100.0f * job.offsets[0]), oy = Splat4(100.0f * job.offsets[1]), oz = Splat4(100.0f * job.offsets[2]);
    const Float4 scroll = Splat4(module.GetScrollOffset());
    // One step length per lane; the same four values serve every group of the job.
    const Float4 dt = Load4(job.steps);
    const Float4 rotationFactor = dt * kHalfDegreeInRadians;
    const Float4 one = Splat4(1.0f);
    const MinMaxCurve* const remaps[3] = {&module.remap, kSeparate ? &module.remapY : &module.remap, kSeparate ? &module.remapZ : &module.remap};
    // A NaN scalar counts as not 0.
    const bool rotate = !(module.rotationAmount.scalar == 0.0f);
    // Rotation about x and y needs both the store's flag and the arrays. Without them the loop
    // further down starts at axis 2 and only z turns.
    const bool rotate3D = store.has3DRotation && store.Floats(kParticleRotationX) != nullptr && store.Floats(kParticleRotationY) != nullptr;
    const float* px = store.Floats(kParticlePositionX);
    const float* py = store.Floats(kParticlePositionY);
    const float* pz = store.Floats(kParticlePositionZ);
    const float* ages = store.Floats(kParticleAgePercent);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    float* velocity[3] = {store.Floats(kParticleModuleVelocityX), store.Floats(kParticleModuleVelocityY), store.Floats(kParticleModuleVelocityZ)};
    float* rotation[3] = {store.Floats(kParticleRotationX), store.Floats(kParticleRotationY), store.Floats(kParticleRotationZ)};
    float* accumulated[3] = {store.Floats(kParticleNoiseAccumulatedX), store.Floats(kParticleNoiseAccumulatedY),
                             store.Floats(kParticleNoiseAccumulatedZ)};
    float* sample[3] = {store.Floats(kParticleNoiseSampleX), store.Floats(kParticleNoiseSampleY), store.Floats(kParticleNoiseSampleZ)};
    const bool accumulate = store.hasNoiseAccumulated && accumulated[0] != nullptr;
    const bool keepSample = store.hasNoiseSample && sample[0] != nullptr;
    const int32_t octaves = module.octaves;
    for (size_t i = job.first; i < job.end; i += 4)
    {
        const Float4 t = ParticleAge4(ages + i);
        Float4 s[3];
        if constexpr (kSeparate)
        {
            // The axes take the draws in reverse order: x the third, y the second and z the first.
            // The branch for a single strength uses the first draw for all axes.
            const ParticleDraws4 draws = DrawParticleRandom4(seeds + i, NoiseModule::kStrengthRandomConstant, 3);
            s[0] = EvaluateNoiseCurve(module.strength, t, draws.third) * kd;
            s[1] = EvaluateNoiseCurve(module.strengthY, t, draws.second) * kd;
            s[2] = EvaluateNoiseCurve(module.strengthZ, t, draws.first) * kd;
        }
        else
        {
            s[0] = s[1] = s[2] = EvaluateNoiseCurve(module.strength, t, DrawParticleRandomFirst4(seeds + i, NoiseModule::kStrengthRandomConstant)) * kd;
        }
        const Float4 x = Load4(px + i) + ox, y = Load4(py + i) + oy, z = Load4(pz + i) + oz;
        // The second and third samples read x 100 units further on than the first, which sets
        // their place in the field apart from it.
        const Float4 shifted = x + 100.0f;
        // Each sample gets the coordinates in a different order, so even one-dimensional noise
        // depends on all of the position: the first sample uses z, the second the shifted x and
        // the third y.
        const NoiseGradientPair4 n1 =
            Sample<kDimensions, kOctaves>(Scrolled<kDimensions>({z, y, x}, scroll), frequency, octaves, octaveScale, octaveMultiplier);
        const NoiseGradientPair4 n2 =
            Sample<kDimensions, kOctaves>(Scrolled<kDimensions>({shifted, z, y}, scroll), frequency, octaves, octaveScale, octaveMultiplier);
        const NoiseGradientPair4 n3 =
            Sample<kDimensions, kOctaves>(Scrolled<kDimensions>({y, shifted, z}, scroll), frequency, octaves, octaveScale, octaveMultiplier);
        // With a and b as the slopes along a sample's first and second coordinate, these
        // differences are the curl of a three-part potential. Such a field has no sources or
        // sinks, so particles swirl instead of bunching up, until a remap or unequal axis
        // strengths alter it. The pairing depends on the coordinate orders above, so neither can
        // be changed alone.
        Float4 n[3] = {n3.a - n2.b, n1.a - n3.b, n2.a - n1.b};
        for (int axis = 0; axis < 3; ++axis)
        {
            if (module.remapEnabled)
            {
                // Maps the scaled noise from [-1, 1] to curve time [0, 1] and clamps the rest. At
                // frequency 0.5, h is 1, so noise of 0.6 gives u = 0.8; the default remap returns
                // 0.6, and 2 * 0.5 leaves it at 0.6.
                const Float4 u = Min4(one, Max4(Splat4(0.0f), n[axis] * h * 0.5f + 0.5f));
                // The fixed draw of 1 keeps the remap free of per-particle randomness.
                n[axis] = EvaluateNoiseCurve(*remaps[axis], u, one) * 2.0f * fc;
            }
            // Strength comes after the remap, so it cannot push the noise out of the remap's input
            // range.
            n[axis] = n[axis] * s[axis];
        }
        // The position amount affects only the velocity. Rotation, accumulated noise and the
        // stored sample use the noise before this factor.
        const Float4 p = EvaluateNoiseCurve(module.positionAmount, t, DrawParticleRandomFirst4(seeds + i, NoiseModule::kPositionRandomConstant));
        for (int axis = 0; axis < 3; ++axis)
            Store4(velocity[axis] + i, Load4(velocity[axis] + i) + p * n[axis]);
        if (rotate)
        {
            // The factor already contains the step length, so the product is an angle to add, not
            // an angular speed. An amount of 90 with noise 1 over 0.02 seconds gives about 0.0157
            // radians, or 0.9 degrees.
            const Float4 q =
                EvaluateNoiseCurve(module.rotationAmount, t, DrawParticleRandomFirst4(seeds + i, NoiseModule::kRotationRandomConstant)) * rotationFactor;
            for (int axis = rotate3D ? 0 : 2; axis < 3; ++axis)
                Store4(rotation[axis] + i, Load4(rotation[axis] + i) + q * n[axis]);
        }
        // Sums noise times step length, the displacement that the noise alone would cause.
        if (accumulate)
            for (int axis = 0; axis < 3; ++axis)
                Store4(accumulated[axis] + i, Load4(accumulated[axis] + i) + n[axis] * dt);
        // Stored without the step length and replaced each time; ScaleSizes reads it as the
        // current noise.
        if (keepSample)
            for (int axis = 0; axis < 3; ++axis)
                Store4(sample[axis] + i, n[axis]);
    }
}

using NoiseWorker = void (*)(const NoiseModule&, const NoiseJobData&);

// Twelve workers by (dimensions, more than one octave, separate axes).
template<int kDimensions>
NoiseWorker ChooseWorkerOf(bool layered, bool separate)
{
    if (layered)
        return separate ? &RunWorker<kDimensions, true, true> : &RunWorker<kDimensions, true, false>;
    return separate ? &RunWorker<kDimensions, false, true> : &RunWorker<kDimensions, false, false>;
}

// Quality 0, 1 and 2 select one, two and three dimensions. Any other value gives null, which
// callers have to test before the call.
NoiseWorker ChooseWorker(int32_t quality, int32_t octaves, bool separate)
{
    switch (quality)
    {
        case 0: return ChooseWorkerOf<1>(octaves > 1, separate);
        case 1: return ChooseWorkerOf<2>(octaves > 1, separate);
        case 2: return ChooseWorkerOf<3>(octaves > 1, separate);
        default: return nullptr;
    }
}

// Plain function the job table can point to. It reads the record through the pointer, so the
// record must outlive the job.
void RunNoiseJob(void* userData)
{
    const NoiseJobData& job = *static_cast<const NoiseJobData*>(userData);
    job.module->RunJob(job);
}

// Multiplies a size by 1 plus half the amount times the stored noise, with a floor of 0. An amount
// of 1 and noise of -0.5 give 0.75, while noise of -3 would give -0.5 and so becomes 0.
template<class Evaluator>
void ScaleSizes(const Evaluator& evaluate, ParticleStore& store, size_t first, size_t end, bool earlierPass, int axes)
{
    const float* ages = store.Floats(kParticleAgePercent);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    const ParticleArrayId scales[3] = {kParticleSizeScaleX, kParticleSizeScaleY, kParticleSizeScaleZ};
    const ParticleArrayId starts[3] = {kParticleStartSizeX, kParticleStartSizeY, kParticleStartSizeZ};
    const ParticleArrayId noise[3] = {kParticleNoiseSampleX, kParticleNoiseSampleY, kParticleNoiseSampleZ};
    for (int axis = 0; axis < axes; ++axis)
    {
        float* out = store.Floats(scales[axis]);
        // After an earlier size pass the current sizeScale is the base, so the factors multiply
        // and a repeat would compound them. Otherwise the start size is the base and old contents
        // of sizeScale do not matter.
        const float* source = earlierPass ? out : store.Floats(starts[axis]);
        const float* sampled = store.Floats(noise[axis]);
        if (out == nullptr || source == nullptr || sampled == nullptr)
            continue;
        for (size_t i = first; i < end; i += 4)
        {
            const Float4 r = Evaluator::kUsesRandom ? DrawParticleRandomFirst4(seeds + i, NoiseModule::kSizeRandomConstant) : Splat4(0.0f);
            const Float4 a = evaluate(Evaluator::kUsesTime ? ParticleAge4(ages + i) : Splat4(0.0f), r);
            const Float4 factor = Max4(Splat4(0.0f), a * 0.5f * Load4(sampled + i) + 1.0f);
            StreamStore4(out + i, factor * Load4(source + i));
        }
    }
    // One fence after all axes orders the streamed sizes before the thread's later writes.
    StreamFence();
}
} // namespace

// Shares the particles out evenly instead of filling each job to its limit, and rounds the share
// up to whole groups of four. If the limit were 256, 1000 particles would need 4 jobs of 252, the
// last one holding 244.
NoiseJobSplit SplitNoiseJobs(size_t n)
{
    // Returns early because a count of 0 would be a divisor below.
    if (n == 0)
        return {0, 0};
    const size_t count = (n + NoiseModule::kParticlesPerJob - 1) / NoiseModule::kParticlesPerJob;
    const size_t perJob = ((n + count - 1) / count + 3) & ~size_t(3);
    return {count, perJob};
}

NoiseModule::NoiseModule(MemoryLabel label)
    : ParticleSystemModule(false), strength(label), strengthY(label), strengthZ(label), scrollSpeed(label), remap(label), remapY(label),
      remapZ(label), positionAmount(label), rotationAmount(label), sizeAmount(label)
{
    Reset();
}

// Also rewinds the scroll, so a reset module starts from the same place in the field as a new one.
void NoiseModule::Reset()
{
    enabled = false;
    strength.Reset(kMinMaxCurveScalar, 1.0f);
    strengthY.Reset(kMinMaxCurveScalar, 1.0f);
    strengthZ.Reset(kMinMaxCurveScalar, 1.0f);
    frequency = 0.5f;
    separateAxes = false;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5f;
    octaveScale = 2.0f;
    quality = 2;
    scrollSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    SetDefaultRemap(remap);
    SetDefaultRemap(remapY);
    SetDefaultRemap(remapZ);
    remapEnabled = false;
    positionAmount.Reset(kMinMaxCurveScalar, 1.0f);
    rotationAmount.Reset(kMinMaxCurveScalar, 0.0f);
    sizeAmount.Reset(kMinMaxCurveScalar, 0.0f);
    scrollOffset = 0.0f;
}

// Copies settings only: scrollOffset is left out, so the target continues from its own scroll
// position.
void NoiseModule::CopyFrom(const NoiseModule& other)
{
    enabled = other.enabled;
    strength.CopyFrom(other.strength);
    strengthY.CopyFrom(other.strengthY);
    strengthZ.CopyFrom(other.strengthZ);
    frequency = other.frequency;
    separateAxes = other.separateAxes;
    damping = other.damping;
    octaves = other.octaves;
    octaveMultiplier = other.octaveMultiplier;
    octaveScale = other.octaveScale;
    quality = other.quality;
    scrollSpeed.CopyFrom(other.scrollSpeed);
    remap.CopyFrom(other.remap);
    remapY.CopyFrom(other.remapY);
    remapZ.CopyFrom(other.remapZ);
    remapEnabled = other.remapEnabled;
    positionAmount.CopyFrom(other.positionAmount);
    rotationAmount.CopyFrom(other.rotationAmount);
    sizeAmount.CopyFrom(other.sizeAmount);
}

// Brings fields that were set directly back within limits. The same numbers appear in Transfer and
// SetAnimatedProperty, so a changed limit has to be changed in all three.
void NoiseModule::ClampSettings()
{
    for (MinMaxCurve* curve : {&strength, &strengthY, &strengthZ, &scrollSpeed, &remap, &remapY, &remapZ})
        ClampNoiseCurve(*curve);
    frequency = ClampNoiseFloat(frequency, 0.0001f, 100000.0f);
    octaves = ClampNoiseInt(octaves, 1, 4);
    octaveMultiplier = ClampNoiseFloat(octaveMultiplier, 0.0f, 1.0f);
    octaveScale = ClampNoiseFloat(octaveScale, 1.0f, 4.0f);
    quality = ClampNoiseInt(quality, 0, 2);
    // The amounts have no limits, but their readiness flags still have to match the curves.
    for (MinMaxCurve* curve : {&positionAmount, &rotationAmount, &sizeAmount})
        curve->UpdatePolynomialReady();
}

// Each value is limited right after its transfer, so out-of-range data never stays in the module.
// The calls fix the serialised order, and Align follows the bools to pad the stream before the
// next wider field.
template<class TransferFunction>
void NoiseModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(strength, "strength");
    ClampNoiseCurve(strength);
    transfer.Transfer(strengthY, "strengthY");
    ClampNoiseCurve(strengthY);
    transfer.Transfer(strengthZ, "strengthZ");
    ClampNoiseCurve(strengthZ);
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
    transfer.Transfer(frequency, "frequency");
    frequency = ClampNoiseFloat(frequency, 0.0001f, 100000.0f);
    transfer.Transfer(damping, "damping");
    transfer.Align();
    transfer.Transfer(octaves, "octaves");
    octaves = ClampNoiseInt(octaves, 1, 4);
    transfer.Transfer(octaveMultiplier, "octaveMultiplier");
    octaveMultiplier = ClampNoiseFloat(octaveMultiplier, 0.0f, 1.0f);
    transfer.Transfer(octaveScale, "octaveScale");
    octaveScale = ClampNoiseFloat(octaveScale, 1.0f, 4.0f);
    transfer.Transfer(quality, "quality");
    quality = ClampNoiseInt(quality, 0, 2);
    transfer.Transfer(scrollSpeed, "scrollSpeed");
    ClampNoiseCurve(scrollSpeed);
    transfer.Transfer(remap, "remap");
    ClampNoiseCurve(remap);
    transfer.Transfer(remapY, "remapY");
    ClampNoiseCurve(remapY);
    transfer.Transfer(remapZ, "remapZ");
    ClampNoiseCurve(remapZ);
    transfer.Transfer(remapEnabled, "remapEnabled");
    transfer.Align();
    transfer.Transfer(positionAmount, "positionAmount");
    positionAmount.UpdatePolynomialReady();
    transfer.Transfer(rotationAmount, "rotationAmount");
    rotationAmount.UpdatePolynomialReady();
    transfer.Transfer(sizeAmount, "sizeAmount");
    sizeAmount.UpdatePolynomialReady();
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(NoiseModule);

void NoiseModule::Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, size_t end, const ParticleStepLengths& steps,
                         float systemTime, bool regularStep) const
{
    const ParticleSystemSettings& settings = *update.settings;
    // The scroll moves before any job starts, because the workers read it, and before the check
    // for an empty range, so it advances even without particles. Steps that are not regular leave
    // it alone.
    if (regularStep)
    {
        // Scroll speed is a curve over the system's duration: 2 seconds into a length of 5 reads
        // it at 0.4.
        const float t = systemTime / settings.lengthInSec;
        // One value is needed for the whole system, so only lane 0 of the result and of the step
        // lengths is used.
        scrollOffset += EvaluateNoiseCurve(scrollSpeed, Splat4(t), Splat4(1.0f))[0] * steps.values[0];
    }
    const NoiseWorker worker = ChooseWorker(quality, octaves, separateAxes);
    if (worker == nullptr)
    {
        MORIX_LOG_ERROR("Unexpected number of dimensions passed to particle noise");
        return;
    }
    if (end <= first)
        return;
    const NoiseJobSplit split = SplitNoiseJobs(end - first);
    float offsets[3];
    ParticleRandom01Draws(settings.randomSeed, 0u, 3, offsets);
    NoiseJobData stackJobs[kNoiseStackJobs];
    JobFunctionAndData stackTable[kNoiseStackJobs];
    // Both arrays have one entry per job, so a single test decides where both live and whether
    // they are freed at the end.
    const bool onStack = split.count <= kNoiseStackJobs;
    NoiseJobData* jobs = onStack ? stackJobs : static_cast<NoiseJobData*>(MORIX_MALLOC(kMemTempAlloc, split.count * sizeof(NoiseJobData)));
    JobFunctionAndData* table =
        onStack ? stackTable : static_cast<JobFunctionAndData*>(MORIX_MALLOC(kMemTempAlloc, split.count * sizeof(JobFunctionAndData)));
    for (size_t k = 0; k < split.count; ++k)
    {
        NoiseJobData& job = jobs[k];
        job.module = this;
        job.store = &store;
        // Ranges follow each other without gaps and the last is cut at end. As perJob is a
        // multiple of four, a first that is one too keeps groups of different jobs from
        // overlapping.
        job.first = first + k * split.perJob;
        job.end = std::min(first + (k + 1) * split.perJob, end);
        for (int axis = 0; axis < 3; ++axis)
            job.offsets[axis] = offsets[axis];
        for (int lane = 0; lane < 4; ++lane)
            job.steps[lane] = steps.values[lane];
        table[k] = JobFunctionAndData{&RunNoiseJob, &job};
    }
    // Without a job system (a tool, a synchronous test) the jobs run one after another here.
    if (split.count == 1 || GetJobQueue() == nullptr)
    {
        for (size_t k = 0; k < split.count; ++k)
            worker(*this, jobs[k]);
    }
    else
    {
        // Waiting helps run the group's ready jobs, so this worker is not lost meanwhile.
        JobGroupHandle group;
        group.SubmitMultiple(table, static_cast<uint32_t>(split.count), kJobFlagStartAtOnce);
        // The wait is required, since the jobs point into arrays that this call owns. If the
        // submission yields no group, the same records are run here.
        if (group.IsSet())
            SyncJobGroup(group);
        else
            for (size_t k = 0; k < split.count; ++k)
                worker(*this, jobs[k]);
    }
    // Freed only after every job has finished, in reverse order of allocation.
    if (!onStack)
    {
        MORIX_FREE(kMemTempAlloc, table);
        MORIX_FREE(kMemTempAlloc, jobs);
    }
}

// The record does not carry the worker, so it is chosen again from the settings, which must not
// change between Update and the job.
void NoiseModule::RunJob(const NoiseJobData& job) const
{
    if (const NoiseWorker worker = ChooseWorker(quality, octaves, separateAxes))
        worker(*this, job);
}

// Needs the samples that Update stored for the same particles. On an early return sizeScale keeps
// what it held.
void NoiseModule::UpdateSize(ParticleStore& store, size_t first, size_t end, bool earlierPass) const
{
    if (sizeAmount.scalar == 0.0f || !store.hasNoiseSample || !store.hasSizeScale || first >= end)
        return;
    const int axes = store.has3DSize ? 3 : 1;
    WithCurveEvaluator(sizeAmount, [&](const auto& evaluate) { ScaleSizes(evaluate, store, first, end, earlierPass, axes); });
}

float NoiseModule::GetAnimatedProperty(int32_t index) const
{
    const MinMaxCurve* const curves[] = {&strength, &strengthY, &strengthZ};
    const MinMaxCurve* const later[] = {&scrollSpeed, &remap, &remapY, &remapZ, &positionAmount, &rotationAmount, &sizeAmount};
    if (index == 0)
        return enabled ? 1.0f : 0.0f;
    if (index >= 1 && index <= 6)
        return (index & 1) != 0 ? curves[(index - 1) / 2]->scalar : curves[(index - 1) / 2]->minScalar;
    // These four are plain fields with a single row each, so the pairs of scalar and minScalar
    // resume at index 11.
    switch (index)
    {
        case 7: return frequency;
        case 8: return damping ? 1.0f : 0.0f;
        case 9: return octaveMultiplier;
        case 10: return octaveScale;
        default: break;
    }
    // Odd indices are again the scalars: 11 reads scrollSpeed.scalar, and 14 gives 3 / 2 = 1 and
    // reads remap.minScalar.
    if (index >= 11 && index <= 24)
        return (index & 1) != 0 ? later[(index - 11) / 2]->scalar : later[(index - 11) / 2]->minScalar;
    return 0.0f;
}

// Plain fields are written at once, while curve rows only select a target that the common tail
// writes. An unknown index selects none and changes nothing.
void NoiseModule::SetAnimatedProperty(int32_t index, float value)
{
    MinMaxCurve* const curves[] = {&strength, &strengthY, &strengthZ};
    MinMaxCurve* const later[] = {&scrollSpeed, &remap, &remapY, &remapZ, &positionAmount, &rotationAmount, &sizeAmount};
    MinMaxCurve* curve = nullptr;
    bool clamped = false;
    bool isScalar = false;
    if (index == 0)
        enabled = AnimatedBoolValue(value);
    else if (index >= 1 && index <= 6)
    {
        curve = curves[(index - 1) / 2];
        clamped = true;
        isScalar = (index & 1) != 0;
    }
    else if (index == 7)
        frequency = ClampNoiseFloat(value, 0.0001f, 100000.0f);
    else if (index == 8)
        damping = value != 0.0f;
    else if (index == 9)
        octaveMultiplier = ClampNoiseFloat(value, 0.0f, 1.0f);
    else if (index == 10)
        octaveScale = ClampNoiseFloat(value, 1.0f, 4.0f);
    else if (index >= 11 && index <= 24)
    {
        // Index 18 gives 7 / 2 = 3, the minScalar of remapZ and the last clamped row; 19 is the
        // scalar of positionAmount.
        curve = later[(index - 11) / 2];
        // The scroll and remap curves are clamped; the amounts are not.
        clamped = index <= 18;
        isScalar = (index & 1) != 0;
    }
    if (curve == nullptr)
        return;
    if (isScalar)
        curve->scalar = value;
    else
        curve->minScalar = value;
    if (clamped)
    {
        curve->scalar = std::min(kNoiseCurveLimit, std::max(-kNoiseCurveLimit, curve->scalar));
        curve->minScalar = std::min(kNoiseCurveLimit, std::max(-kNoiseCurveLimit, curve->minScalar));
    }
    // Comes last so that the flag is worked out from the final, limited values.
    curve->UpdatePolynomialReady();
}
} // namespace morix
