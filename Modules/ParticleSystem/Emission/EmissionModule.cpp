/*
 * Turns playback windows and travelled distance into particle counts, and keeps the settings
 * behind them within limits. EmitOverTime and EmitOverDistance work out a fractional amount and
 * hand it to Accumulate, which returns whole particles and carries the remainder in the
 * EmissionState from step to step. Bursts bypass that accumulator: BurstFires tests a slot against
 * the window and BurstCount sizes one firing. Settings arrive through Transfer, CopyFrom or an
 * animation index. On a transfer the burst count must come before the slots, since it decides
 * which of them are filled, and conversion of older layouts comes last because it overwrites both.
 */
#include "Modules/ParticleSystem/Emission/EmissionModule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"
#include "Modules/ParticleSystem/Values/ParticleRandom.h"
#include "Modules/ParticleSystem/Values/ValueTransferSupport.h"

namespace morix
{
namespace
{
// Truncation toward zero into int32, saturating (NaN gives 0) so huge settings never overflow.
int32_t TruncateToInt32(float value)
{
    // NaN is the one value unequal to itself. It would fail both range tests below and reach the
    // cast, which is undefined for it.
    if (!(value == value))
        return 0;
    // As a float this literal rounds up to 2147483648, so any float below it fits the cast.
    if (value >= 2147483647.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The rebuild comes last because it has to see the limited scalars. Code that changes a scalar
// directly has to repeat this pair of steps.
void ClampCountCurve(MinMaxCurve& curve)
{
    curve.scalar = RaiseSetting(curve.scalar, 0.0f);
    curve.minScalar = RaiseSetting(curve.minScalar, 0.0f);
    curve.UpdatePolynomialReady();
}

// The limits follow the field in both directions, so reading and writing alike leave the curve in
// memory limited.
template<class TransferFunction>
void TransferRate(TransferFunction& transfer, MinMaxCurve& curve, const char* name)
{
    transfer.Transfer(curve, name);
    ClampCountCurve(curve);
}

// A stored count pair as the count's curve: one constant when equal, else the two constants.
void SetCountPair(MinMaxCurve& curve, float lo, float hi)
{
    // A pair of 5 and 5 becomes the constant 5, which BurstCount returns without a random draw. A
    // pair of 5 and 10 becomes a range with scalar 10 and minScalar 5.
    if (lo == hi)
        curve.Reset(kMinMaxCurveScalar, lo);
    else
    {
        curve.Reset(kMinMaxCurveScalarRange, hi);
        curve.minScalar = lo;
    }
    ClampCountCurve(curve);
}

// Whether a burst fires in [lo, hi): its first shot there, or a repeat shot in (lo, hi].
bool BurstFires(const ParticleSystemEmissionBurst& burst, float lo, float hi)
{
    // The window is half open so that adjoining windows share no first shot: a burst at 1.0 fires
    // in [1.0, 1.1) but not in [0.9, 1.0).
    if (lo <= burst.time && burst.time < hi)
        return true;
    // Repeats are looked for only when the window starts after the first shot, which also keeps k0
    // above 0.
    if (burst.cycleCount == 1 || !(lo > burst.time))
        return false;
    // k0 and k1 place the two window ends in repeat intervals since the first shot, so their whole
    // parts are the index of the latest shot reached. The division relies on the lower limit that
    // Clamp and Transfer put on repeatInterval.
    const float k0 = (lo - burst.time) / burst.repeatInterval;
    // The last shot has index cycleCount - 1. With 3 cycles nothing is left once k0 reaches 2. A
    // cycleCount of 0 skips this test and repeats without end.
    if (burst.cycleCount != 0 && !(k0 < static_cast<float>(burst.cycleCount - 1)))
        return false;
    const float k1 = (hi - burst.time) / burst.repeatInterval;
    // A shot lies in between when the whole part grows. With time 1, interval 0.5 and 3 cycles,
    // the window 1.2 to 1.6 gives k0 = 0.4 and k1 = 1.2, so 0 < 1 and the shot at 1.5 fires.
    return TruncateToInt32(k0) < TruncateToInt32(k1);
}

// The amount into the accumulator; the whole particles it now holds come out.
uint64_t Accumulate(EmissionState& state, float amount)
{
    state.accumulator += amount;
    uint64_t n = 0;
    // The literal rounds to 2 to the power 64 as a float, the first value the cast to uint64 could
    // not hold. NaN fails both tests and leaves n at 0.
    if (state.accumulator >= 18446744073709551615.0f)
        n = std::numeric_limits<uint64_t>::max();
    else if (state.accumulator >= 1.0f)
        n = static_cast<uint64_t>(state.accumulator);
    state.accumulator -= static_cast<float>(n);
    // Normally a fraction in [0, 1) stays behind: 0.4 held plus 2.5 gives 2.9, so 2 come out and
    // about 0.9 remains. Anything else, such as NaN or what is left of a saturated amount, is
    // dropped so that it cannot spoil later steps.
    if (!(state.accumulator >= 0.0f) || state.accumulator >= 1.0f)
        state.accumulator = 0.0f;
    // The share of the step between two rate particles: an amount of 2.5 gives 0.4. Tiny amounts
    // use 1 instead of dividing by almost nothing.
    state.interval = amount >= 0.0001f ? 1.0f / amount : 1.0f;
    return n;
}

// The store's view of the burst slots as a stored array: elements past the slots in use go into
// a scratch slot and are dropped.
class BurstSlotArray
{
public:
    using value_type = ParticleSystemEmissionBurst;
    // The view borrows both slots and scratch, so they must outlive it. The size is what the store
    // sees and may differ from inUse.
    BurstSlotArray(ParticleSystemEmissionBurst* slots, int32_t inUse, ParticleSystemEmissionBurst* scratch, size_t size)
        : m_Slots(slots)
        , m_InUse(static_cast<size_t>(inUse))
        , m_Scratch(scratch)
        , m_Size(size)
    {
    }
    // Walks by index instead of by pointer, because the elements past the slots in use all resolve
    // to the same scratch object.
    class iterator
    {
    public:
        iterator(BurstSlotArray* array, size_t index) : m_Array(array), m_Index(index) {}
        ParticleSystemEmissionBurst& operator*() const { return (*m_Array)[m_Index]; }
        iterator& operator++()
        {
            ++m_Index;
            return *this;
        }
        bool operator!=(const iterator& other) const { return m_Index != other.m_Index; }
        bool operator==(const iterator& other) const { return m_Index == other.m_Index; }

    private:
        BurstSlotArray* m_Array;
        size_t m_Index;
    };
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    // Only the reported size changes; no slot is created and m_InUse stays. With 3 slots in use
    // and a stored array of 5, elements 0 to 2 land in slots and the last two overwrite the
    // scratch in turn.
    void resize(size_t size) { m_Size = size; }
    void clear() { m_Size = 0; }
    ParticleSystemEmissionBurst& operator[](size_t index) { return index < m_InUse ? m_Slots[index] : *m_Scratch; }
    ParticleSystemEmissionBurst* data() { return m_Slots; }
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, m_Size); }

private:
    ParticleSystemEmissionBurst* m_Slots;
    // Fixed at construction, so a size taken from the stream can never widen the range of slots
    // that operator[] reaches.
    size_t m_InUse;
    ParticleSystemEmissionBurst* m_Scratch;
    size_t m_Size;
};
} // namespace

// Presents the view to the transfer code as an array of bursts. It stands outside the unnamed
// namespace because a specialisation has to be declared in a namespace that encloses its template.
template<>
struct TransferArrayTraits<BurstSlotArray>
{
    static constexpr bool kIsArray = true;
    using Element = ParticleSystemEmissionBurst;
};

// The defaults describe a single shot of 30 particles at the start of playback; repeatInterval has
// no effect until cycleCount is something other than 1.
void ParticleSystemEmissionBurst::Reset()
{
    time = 0.0f;
    countCurve.Reset(kMinMaxCurveScalar, 30.0f);
    cycleCount = 1;
    repeatInterval = 0.01f;
}

void ParticleSystemEmissionBurst::CopyFrom(const ParticleSystemEmissionBurst& other)
{
    time = other.time;
    countCurve.CopyFrom(other.countCurve);
    cycleCount = other.cycleCount;
    repeatInterval = other.repeatInterval;
}

// Gives code outside this file the same limits that the file-local helper applies here.
void ClampEmissionCountCurve(MinMaxCurve& curve) { ClampCountCurve(curve); }

// Applies the limits that Transfer applies field by field, for values that were set some other
// way. It knows no duration, so the upper limit on time is left to
// EmissionModule::CheckConsistency.
void ParticleSystemEmissionBurst::Clamp()
{
    time = RaiseSetting(time, 0.0f);
    cycleCount = std::max(cycleCount, 0);
    repeatInterval = RaiseSetting(repeatInterval, 0.0001f);
    ClampCountCurve(countCurve);
}

template<class TransferFunction>
void ParticleSystemEmissionBurst::Transfer(TransferFunction& transfer)
{
    // Only transfer kinds that offer SetVersion are told the version; for the others the call is
    // not compiled at all.
    if constexpr (requires { transfer.SetVersion(kVersion); })
        transfer.SetVersion(kVersion);
    transfer.Transfer(time, "time");
    time = RaiseSetting(time, 0.0f);
    transfer.Transfer(countCurve, "countCurve");
    ClampCountCurve(countCurve);
    transfer.Transfer(cycleCount, "cycleCount");
    cycleCount = std::max(cycleCount, 0);
    transfer.Transfer(repeatInterval, "repeatInterval");
    repeatInterval = RaiseSetting(repeatInterval, 0.0001f);
    if constexpr (TransferFunction::IsReading())
    {
        // Version 1 elements held the count as two whole numbers. They are read after countCurve
        // and replace it, so a stored 5 and 10 ends up as a range from 5 to 10.
        if (StoredVersionAtMost(transfer, 1))
        {
            uint32_t minCount = 0;
            uint32_t maxCount = 0;
            transfer.Transfer(minCount, "minCount");
            transfer.Transfer(maxCount, "maxCount");
            SetCountPair(countCurve, static_cast<float>(minCount), static_cast<float>(maxCount));
        }
    }
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(ParticleSystemEmissionBurst);

// Each slot needs the label for its curve and has no default constructor, so the list must hold
// exactly kMaxBursts entries; raising that constant without extending the list does not compile.
EmissionModule::EmissionModule(MemoryLabel label)
    : ParticleSystemModule(true)
    , rateOverTime(label)
    , rateOverDistance(label)
    , bursts{ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label),
             ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label),
             ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label)}
{
    Reset();
}

// All the slots are reset although none is in use afterwards, so raising the count later brings up
// default bursts and not old ones.
void EmissionModule::Reset()
{
    enabled = true;
    rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
    m_BurstCount = 0;
    for (ParticleSystemEmissionBurst& burst : bursts)
        burst.Reset();
}

// Copies the slots past m_BurstCount as well, so that the values they keep for a later raise of
// the count carry over too.
void EmissionModule::CopyFrom(const EmissionModule& other)
{
    enabled = other.enabled;
    rateOverTime.CopyFrom(other.rateOverTime);
    rateOverDistance.CopyFrom(other.rateOverDistance);
    m_BurstCount = other.m_BurstCount;
    for (int i = 0; i < kMaxBursts; ++i)
        bursts[i].CopyFrom(other.bursts[i]);
}

// Counts outside 0 to kMaxBursts are pulled to the nearer end, which keeps the loops over
// m_BurstCount inside the bursts array. The slots themselves are not touched.
void EmissionModule::SetBurstCount(int32_t count) { m_BurstCount = std::clamp(count, 0, kMaxBursts); }

// Runs over all slots, in use or not, so one brought back later already fits the duration. A burst
// at 7 in a system lasting 5 moves to 5, where EmitOverTime still fires it as the cycle wraps.
void EmissionModule::CheckConsistency(float duration)
{
    for (ParticleSystemEmissionBurst& burst : bursts)
    {
        burst.time = burst.time < 0.0f ? 0.0f : std::min(burst.time, duration);
        // A negative duration would have come through std::min as a negative time.
        if (burst.time < 0.0f)
            burst.time = 0.0f;
        // Stricter than the 0.0001 that Clamp and Transfer allow.
        if (burst.repeatInterval < 0.01f)
            burst.repeatInterval = 0.01f;
    }
}

// Samples the curve once, at the end of the span, and treats that rate as constant across it: a
// rate of 10 over a span of 0.1 gives an amount of 1.
float EvaluateRateOverSpan(const MinMaxCurve& curve, float duration, float tEnd, float span, float r)
{
    float rate = curve.Evaluate(tEnd / duration, r);
    // Written as a negated test so that NaN ends up as 0 too.
    if (!(rate > 0.0f))
        rate = 0.0f;
    return rate * span;
}

// The size of one firing. A constant count takes no number from the generator and every other
// state takes one, so changing a count's state shifts the numbers that later draws receive.
int32_t EmissionModule::BurstCount(EmissionState& state, const ParticleSystemEmissionBurst& burst, float t)
{
    const MinMaxCurve& curve = burst.countCurve;
    switch (curve.GetEffectiveState())
    {
        case kMinMaxCurveScalar: return std::max(0, TruncateToInt32(curve.scalar));
        case kMinMaxCurveScalarRange:
        {
            // Kept within int32 so that hi stays above lo and the modulo never divides by 0.
            const uint32_t lo = static_cast<uint32_t>(std::max(0, TruncateToInt32(std::min(curve.scalar, curve.minScalar))));
            // The larger scalar is the top of the range whichever of the two fields holds it, so a
            // swapped pair gives the same result.
            const uint32_t top = static_cast<uint32_t>(std::max(0, TruncateToInt32(std::max(curve.scalar, curve.minScalar))));
            // The added 1 makes the top value reachable. Scalars 5 and 10 give lo 5 and hi 11, a
            // span of 6; a draw of 20 leaves 20 % 6 = 2 and the burst has 7 particles.
            const uint32_t hi = std::min<uint32_t>(top, 0x7FFFFFFEu) + 1u;
            const uint32_t w = state.random.Get();
            const uint32_t span = hi > lo ? hi - lo : 1u;
            return static_cast<int32_t>(std::min<uint32_t>(lo + w % span, 0x7FFFFFFFu));
        }
        // The remaining states go through the curve, with t as the position on it and the draw
        // choosing between its limits where it has two.
        default:
        {
            const float r = DrawParticleRandom01(state.random);
            return std::max(0, TruncateToInt32(curve.Evaluate(t, r)));
        }
    }
}

// Adds the rate particles of the window to the particles of the bursts that fire in it. Only the
// rate part passes through the accumulator and is reported in rateCount, so the caller can tell
// the two apart.
uint64_t EmissionModule::EmitOverTime(EmissionState& state, uint64_t& rateCount, float t0, float t1, float duration) const
{
    // Drawn before the rate is looked at, so a rate of 0 uses up the same number here as any other
    // rate.
    const float r = DrawParticleRandom01(state.random);
    const float a = std::max(t0, 0.0f);
    const float b = std::max(t1, 0.0f);
    // A window that ends before it starts has passed the end of the cycle: it covers a to duration
    // and then 0 to b.
    const bool wrapped = a > b;
    float amount = 0.0f;
    if (rateOverTime.scalar > 0.0f)
    {
        if (!wrapped)
            amount = EvaluateRateOverSpan(rateOverTime, duration, b, b - a, r);
        else
        {
            // The two parts are sampled separately, this one at b and the next at the end of the
            // cycle. With duration 5, a window from 4.9 to 0.1 and a constant rate of 10, each
            // part gives about 1 and the amount is about 2.
            const float first = EvaluateRateOverSpan(rateOverTime, duration, b, b, r);
            amount = first + EvaluateRateOverSpan(rateOverTime, duration, duration, duration - a, r);
        }
    }
    uint64_t burstParticles = 0;
    // After a wrap this pass covers the new cycle only, from 0 to b; the end of the old cycle has
    // its own loop below.
    const float lo = wrapped ? 0.0f : a;
    for (int32_t i = 0; i < m_BurstCount; ++i)
        if (BurstFires(bursts[i], lo, b))
            burstParticles += static_cast<uint64_t>(BurstCount(state, bursts[i], b / duration));
    if (wrapped)
    {
        // The small margin lets a burst placed exactly at the duration fire, which a strict upper
        // bound would exclude.
        const float end = duration + 0.0001f;
        for (int32_t i = 0; i < m_BurstCount; ++i)
            if (a <= bursts[i].time && bursts[i].time < end)
                burstParticles += static_cast<uint64_t>(BurstCount(state, bursts[i], end / duration));
    }
    // Called even for an amount of 0, so the interval is refreshed each time and a fraction from
    // earlier steps stays in place.
    const uint64_t n = Accumulate(state, amount);
    rateCount = n;
    return n + burstParticles;
}

// The amount is rate times distance covered: rate 2, speed 4 and dt 0.25 give 2 particles. It uses
// the same accumulator and interval fields as EmitOverTime, so with a shared state the fraction
// carries from one to the other and the later call decides the interval.
uint64_t EmissionModule::EmitOverDistance(EmissionState& state, const Vector3f& emitterVelocity, float t1, float dt, float duration) const
{
    // Leaves the state entirely untouched, including the interval that an earlier EmitOverTime
    // call may have set.
    if (rateOverDistance.scalar == 0.0f)
        return 0;
    const float r = DrawParticleRandom01(state.random);
    const float rate = rateOverDistance.Evaluate(t1 / duration, r);
    const float speed =
        std::sqrt(emitterVelocity.x * emitterVelocity.x + emitterVelocity.y * emitterVelocity.y + emitterVelocity.z * emitterVelocity.z);
    return Accumulate(state, dt * std::max(rate, 0.0f) * speed);
}

uint64_t EmissionModule::EstimateBurstPeak(float lifetime) const
{
    uint64_t peak = 0;
    for (int32_t i = 0; i < m_BurstCount; ++i)
    {
        const ParticleSystemEmissionBurst& burst = bursts[i];
        const uint64_t count = static_cast<uint64_t>(std::max(0, TruncateToInt32(burst.countCurve.GetValueRange().max)));
        uint64_t shots = 1;
        if (burst.cycleCount != 1)
        {
            // The 1 added is the shot at the start of the lifetime. A lifetime of 1 with an
            // interval of 0.25 has room for 5 shots; a cycleCount of 3 cuts that to 3, so a
            // largest count of 10 adds 30 to the peak.
            shots = static_cast<uint64_t>(std::max(0, TruncateToInt32(lifetime / burst.repeatInterval))) + 1;
            if (burst.cycleCount != 0)
                shots = std::min<uint64_t>(shots, static_cast<uint64_t>(burst.cycleCount));
        }
        peak += count * shots;
    }
    return peak;
}

// Expects m_BurstCount to be read and limited already, because it decides which elements reach
// real slots. If the stored array is shorter than the count, the slots it does not reach keep
// their values.
template<class TransferFunction>
void EmissionModule::TransferBursts(TransferFunction& transfer)
{
    // Takes the elements past the slots in use. It also serves the type tree build when no slot is
    // in use, since one element is still described then.
    ParticleSystemEmissionBurst scratch(rateOverTime.GetLabel());
    size_t size = static_cast<size_t>(m_BurstCount);
    // One element describes them all, whatever the count.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
        size = 1;
    BurstSlotArray slots(bursts, m_BurstCount, &scratch, size);
    transfer.Transfer(slots, "m_Bursts");
    transfer.Align();
    for (int32_t i = 0; i < m_BurstCount; ++i)
    {
        bursts[i].Clamp();
        // The fast form is rebuilt once more after this call, because Clamp built it before the
        // curves the state needs were ensured.
        bursts[i].countCurve.EnsureCurvesForState();
        bursts[i].countCurve.UpdatePolynomialReady();
    }
}

// The steps run from newest layout to oldest and a version 1 stream passes through all of them, so
// a later step may overwrite what an earlier one set. Changing their order would change the
// result.
template<class TransferFunction>
void EmissionModule::UpgradeOldData(TransferFunction& transfer)
{
    if (StoredVersionAtMost(transfer, 2))
    {
        int32_t type = 0;
        transfer.Transfer(type, "m_Type");
        // The old layout had one rate and a type telling what it was measured against. Type 0 is a
        // rate over time; any other value is a rate over distance, which emits no bursts. The rate
        // not in use is set to 0.
        if (type == 0)
        {
            TransferRate(transfer, rateOverTime, "rate");
            rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
        }
        else
        {
            TransferRate(transfer, rateOverDistance, "rate");
            rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
            m_BurstCount = 0;
        }
    }
    char name[16];
    if (StoredVersionAtMost(transfer, 3))
    {
        int32_t counts[4] = {};
        int32_t maxima[4] = {};
        float times[4];
        for (int i = 0; i < 4; ++i)
        {
            // Starts from the slot's present time, so that a field absent from the stream does not
            // move the burst.
            times[i] = bursts[i].time;
            std::snprintf(name, sizeof(name), "cnt%d", i);
            transfer.Transfer(counts[i], name);
        }
        for (int i = 0; i < 4; ++i)
        {
            std::snprintf(name, sizeof(name), "cntmax%d", i);
            transfer.Transfer(maxima[i], name);
        }
        for (int i = 0; i < 4; ++i)
        {
            std::snprintf(name, sizeof(name), "time%d", i);
            transfer.Transfer(times[i], name);
        }
        for (int i = 0; i < 4; ++i)
        {
            // These layouts held four bursts in separate numbered fields. SetCountPair limits the
            // count itself, which matters because the clamping in TransferBursts has already run.
            SetCountPair(bursts[i].countCurve, static_cast<float>(counts[i]), static_cast<float>(maxima[i]));
            bursts[i].time = RaiseSetting(times[i], 0.0f);
        }
    }
    if (StoredVersionAtMost(transfer, 1))
    {
        for (int i = 0; i < 4; ++i)
        {
            int32_t count = 0;
            std::snprintf(name, sizeof(name), "cnt%d", i);
            transfer.Transfer(count, name);
            // Version 1 had a single count per burst, so the pair built by the step above is
            // replaced: a cnt0 of 20 becomes the constant 20, whatever was found for cntmax0.
            bursts[i].countCurve.Reset(kMinMaxCurveScalar, static_cast<float>(count));
            bursts[i].countCurve.minScalar = static_cast<float>(count);
            ClampCountCurve(bursts[i].countCurve);
        }
    }
}

// The order of the fields is the stored layout, so moving a line changes the format.
template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    if constexpr (requires { transfer.SetVersion(kVersion); })
        transfer.SetVersion(kVersion);
    ParticleSystemModule::Transfer(transfer);
    TransferRate(transfer, rateOverTime, "rateOverTime");
    TransferRate(transfer, rateOverDistance, "rateOverDistance");
    transfer.Transfer(m_BurstCount, "m_BurstCount");
    // Limited before TransferBursts uses it; a larger value from the stream would let the view and
    // the loop there run past the bursts array.
    m_BurstCount = std::clamp(m_BurstCount, 0, kMaxBursts);
    transfer.Align();
    TransferBursts(transfer);
    // Compiled only for the read that goes by the stored type tree; it looks up old field names
    // that the current layout does not write.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        UpgradeOldData(transfer);
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(EmissionModule);

// The position in this table is the index that GetAnimatedProperty and SetAnimatedProperty take,
// so entries cannot be moved without changing the ranges there: 0 enabled, 1 to 4 rates, 5 to 20
// burst counts, then eight each of time, cycleCount and repeatInterval, and 45 the burst count.
// Whole numbers travel as floats too.
const ModuleAnimatedProperty EmissionModule::kAnimatedProperties[46] = {
    {"EmissionModule.enabled", ModulePropertyKind::kBool},
    {"EmissionModule.rateOverTime.scalar", ModulePropertyKind::kFloat},
    {"EmissionModule.rateOverTime.minScalar", ModulePropertyKind::kFloat},
    {"EmissionModule.rateOverDistance.scalar", ModulePropertyKind::kFloat},
    {"EmissionModule.rateOverDistance.minScalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[0].countCurve.scalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[0].countCurve.minScalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[1].countCurve.scalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[1].countCurve.minScalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[2].countCurve.scalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[2].countCurve.minScalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[3].countCurve.scalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[3].countCurve.minScalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[4].countCurve.scalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[4].countCurve.minScalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[5].countCurve.scalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[5].countCurve.minScalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[6].countCurve.scalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[6].countCurve.minScalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[7].countCurve.scalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[7].countCurve.minScalar", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[0].time", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[1].time", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[2].time", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[3].time", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[4].time", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[5].time", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[6].time", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[7].time", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[0].cycleCount", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[1].cycleCount", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[2].cycleCount", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[3].cycleCount", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[4].cycleCount", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[5].cycleCount", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[6].cycleCount", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[7].cycleCount", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[0].repeatInterval", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[1].repeatInterval", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[2].repeatInterval", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[3].repeatInterval", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[4].repeatInterval", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[5].repeatInterval", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[6].repeatInterval", ModulePropertyKind::kFloat},
    {"EmissionModule.m_Bursts.Array.data[7].repeatInterval", ModulePropertyKind::kFloat},
    {"EmissionModule.m_BurstCount", ModulePropertyKind::kFloat},
};

// Reads slots beyond the burst count as well, and gives 0 for an index outside the table.
float EmissionModule::GetAnimatedProperty(int32_t index) const
{
    if (index == 0)
        return enabled ? 1.0f : 0.0f;
    if (index >= 1 && index <= 4)
    {
        const MinMaxCurve& curve = index <= 2 ? rateOverTime : rateOverDistance;
        return (index & 1) != 0 ? curve.scalar : curve.minScalar;
    }
    if (index >= 5 && index <= 20)
    {
        // Two indices per slot, scalar on the odd one: index 8 gives (8 - 5) / 2 = 1 and is even,
        // so it is the minScalar of slot 1.
        const MinMaxCurve& curve = bursts[(index - 5) / 2].countCurve;
        return (index & 1) != 0 ? curve.scalar : curve.minScalar;
    }
    if (index >= 21 && index <= 28)
        return bursts[index - 21].time;
    if (index >= 29 && index <= 36)
        return static_cast<float>(bursts[index - 29].cycleCount);
    if (index >= 37 && index <= 44)
        return bursts[index - 37].repeatInterval;
    if (index == 45)
        return static_cast<float>(m_BurstCount);
    return 0.0f;
}

// Puts each value through limits like those of Transfer, so animation cannot bring in a negative
// time or count. An index outside the table changes nothing. Burst times are not held to the
// duration here.
void EmissionModule::SetAnimatedProperty(int32_t index, float value)
{
    if (index == 0)
        enabled = AnimatedBoolValue(value);
    else if (index >= 1 && index <= 20)
    {
        MinMaxCurve& curve = index <= 2 ? rateOverTime : (index <= 4 ? rateOverDistance : bursts[(index - 5) / 2].countCurve);
        if ((index & 1) != 0)
            WriteAnimatedScalar(curve, value);
        else
            WriteAnimatedMinScalar(curve, value);
        // Needed after either write, to limit the scalar and rebuild the fast form from it.
        ClampCountCurve(curve);
    }
    else if (index >= 21 && index <= 28)
        bursts[index - 21].time = RaiseSetting(value, 0.0f);
    else if (index >= 29 && index <= 36)
        bursts[index - 29].cycleCount = std::max(TruncateToInt32(value), 0);
    else if (index >= 37 && index <= 44)
        bursts[index - 37].repeatInterval = RaiseSetting(value, 0.0001f);
    else if (index == 45)
        m_BurstCount = std::clamp(TruncateToInt32(value), 0, kMaxBursts);
}
} // namespace morix
