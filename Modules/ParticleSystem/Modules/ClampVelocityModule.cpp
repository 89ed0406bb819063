/*
 * Slows particles in two optional passes over the particle store: first a limit on speed, then
 * drag. Both work on the total velocity, the particle's own plus the part added by other modules,
 * and store the result minus that added part, so the sum of the two columns is what ends up
 * limited. The limit works per axis, if needed in another space, or on the length of the vector.
 * Drag reads the velocities the limit has just stored, so the order of the passes matters. The
 * validation methods keep the settings in the ranges this arithmetic relies on, after loading and
 * after animation.
 */
#include "Modules/ParticleSystem/Modules/ClampVelocityModule.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <type_traits>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"
#include "Modules/ParticleSystem/Particles/ParticleUpdateRecord.h"

namespace morix
{
namespace
{
// The limits are evaluated a chunk at a time into the stack, one axis after another.
constexpr size_t kClampChunk = 64;
constexpr float kClampPi = 3.14159265358979f;

// Pointers into the store's arrays, gathered once per update. Only the own velocities vx, vy and
// vz are written; mx, my and mz hold the modules' share and stay unchanged.
struct ClampColumns
{
    float* vx;
    float* vy;
    float* vz;
    const float* mx;
    const float* my;
    const float* mz;
    const float* ages;
    const uint32_t* seeds;
};

// A component's new magnitude: s + (L - s) x f where the limit is below it, with its sign.
inline Float4 LimitComponent(Float4 v, Float4 limit, Float4 share)
{
    // For v = -10, limit 4 and share 0.5: s is 10, the limited size 10 + (4 - 10) * 0.5 = 7, and
    // the result -7. A component of 0 gets sign 0 and stays 0.
    const Float4 s = Abs4(v);
    const Float4 limited = Select4(limit < s, s + (limit - s) * share, s);
    const Float4 sign = Select4(v > 0.0f, Splat4(1.0f), Select4(v < 0.0f, Splat4(-1.0f), Splat4(0.0f)));
    return limited * sign;
}

inline Float4 Rotate(const float m[12], int row, Float4 x, Float4 y, Float4 z)
{
    // The matrix is stored by columns of four floats, so one result row takes elements row, 4 +
    // row and 8 + row. No translation is added, as velocities are directions.
    return Splat4(m[row]) * x + Splat4(m[4 + row]) * y + Splat4(m[8 + row]) * z;
}

void LimitSeparateAxes(const ClampVelocityModule& module, const ClampColumns& c, size_t first, size_t end, Float4 share, bool convert,
                       const float in[12], const float out[12])
{
    // The chunk size is a multiple of four, so the last four-wide load stays inside the buffer
    // even when the chunk ends between lanes.
    alignas(16) float limits[3][kClampChunk];
    const MinMaxCurve* axes[3] = {&module.x, &module.y, &module.z};
    // x takes the third draw, y the second, z the first.
    const int draws[3] = {2, 1, 0};
    for (size_t chunk = first; chunk < end; chunk += kClampChunk)
    {
        const size_t chunkEnd = std::min(end, chunk + kClampChunk);
        for (int axis = 0; axis < 3; ++axis)
            EvaluateCurveAtAges(*axes[axis], c.ages, c.seeds, ClampVelocityModule::kLimitRandomConstant, draws[axis], chunk, chunkEnd,
                                limits[axis]);
        for (size_t i = chunk; i < chunkEnd; i += 4)
        {
            const Float4 mx = Load4(c.mx + i), my = Load4(c.my + i), mz = Load4(c.mz + i);
            // The limit applies to the total velocity, so the modules' share is added here and
            // taken off again before storing.
            Float4 vx = Load4(c.vx + i) + mx, vy = Load4(c.vy + i) + my, vz = Load4(c.vz + i) + mz;
            if (convert)
            {
                // All three results are computed before any is assigned, since each row needs the
                // unrotated x, y and z.
                const Float4 rx = Rotate(in, 0, vx, vy, vz), ry = Rotate(in, 1, vx, vy, vz), rz = Rotate(in, 2, vx, vy, vz);
                vx = rx, vy = ry, vz = rz;
            }
            // The limits are indexed from the start of the chunk, the store's columns from
            // particle 0.
            const size_t k = i - chunk;
            vx = LimitComponent(vx, Load4(limits[0] + k), share);
            vy = LimitComponent(vy, Load4(limits[1] + k), share);
            vz = LimitComponent(vz, Load4(limits[2] + k), share);
            if (convert)
            {
                // Back to the space of the store before mx, my and mz are subtracted, because
                // those were never rotated.
                const Float4 rx = Rotate(out, 0, vx, vy, vz), ry = Rotate(out, 1, vx, vy, vz), rz = Rotate(out, 2, vx, vy, vz);
                vx = rx, vy = ry, vz = rz;
            }
            Store4(c.vx + i, vx - mx);
            Store4(c.vy + i, vy - my);
            Store4(c.vz + i, vz - mz);
        }
    }
}

// Scales the whole vector, so its direction is kept. A total of (3, 0, 4) has speed 5; with limit
// 2 and share 0.5 the new speed is 3.5, the factor 0.7 and the result (2.1, 0, 2.8).
template<class Evaluator>
void LimitMagnitude(const Evaluator& evaluate, const ClampColumns& c, size_t first, size_t end, Float4 share)
{
    const Float4 estimateScale = Splat4(std::bit_cast<float>(0x3F7FFFFDu));
    const Float4 newtonConstant = Splat4(std::bit_cast<float>(0x40400001u));
    const bool drawn = evaluate.NeedsRandom();
    for (size_t i = first; i < end; i += 4)
    {
        Float4 r = Splat4(0.0f);
        // The random is drawn only when this kind of curve can use it and this curve asks for it;
        // otherwise the evaluator gets 0.
        if (Evaluator::kUsesRandom && drawn)
            r = DrawParticleRandomFirst4(c.seeds + i, ClampVelocityModule::kLimitRandomConstant);
        const Float4 limit = evaluate(Evaluator::kUsesTime ? ParticleAge4(c.ages + i) : Splat4(0.0f), r);
        const Float4 mx = Load4(c.mx + i), my = Load4(c.my + i), mz = Load4(c.mz + i);
        const Float4 vx = Load4(c.vx + i) + mx, vy = Load4(c.vy + i) + my, vz = Load4(c.vz + i) + mz;
        const Float4 q = vx * vx + vy * vy + vz * vz;
        // The estimate for q = 0 is infinite, and 0 times infinity would give NaN in the next
        // step; the cap keeps the value finite.
        Float4 reciprocal = Min4(ReciprocalSqrtEstimate4(q) * estimateScale, Splat4(FLT_MAX));
        // One Newton step for 1 / sqrt(q), y * 0.5 * (3 - q * y * y), with constants slightly off
        // 1 and 3. Changing them changes the rounding of every limited velocity.
        reciprocal = reciprocal * 0.5f * (newtonConstant - q * reciprocal * reciprocal);
        const Float4 speed = Sqrt4(q);
        const Float4 newSpeed = Select4(limit < speed, speed + (limit - speed) * share, speed);
        // At a speed of about 1e-15 or less the reciprocal is useless, so the factor becomes 0 and
        // the stored velocity exactly cancels the modules' share.
        const Int4 moving = q > 1e-30f;
        const Float4 factor = Select4(moving, reciprocal, Splat4(0.0f)) * newSpeed;
        Store4(c.vx + i, vx * factor - mx);
        Store4(c.vy + i, vy * factor - my);
        Store4(c.vz + i, vz * factor - mz);
    }
}

// Sizes that set the drag area. y and z are either both set or both null, so testing y is enough.
struct DragSizes
{
    const float* x;
    const float* y;
    const float* z;
};

// Takes area * k * w * dt off the speed and keeps the direction. With size 2 the area is pi; with
// k = 1, speed 2 and both multipliers on, a step of 0.1 removes pi * 4 * 0.1, about 1.257, and
// leaves about 0.743.
template<class Evaluator>
void ApplyDrag(const ClampVelocityModule& module, const Evaluator& evaluate, const ClampColumns& c, const DragSizes& sizes, size_t first,
               size_t end, Float4 dt)
{
    const bool drawn = evaluate.NeedsRandom();
    for (size_t i = first; i < end; i += 4)
    {
        Float4 r = Splat4(0.0f);
        if (Evaluator::kUsesRandom && drawn)
            r = DrawParticleRandomFirst4(c.seeds + i, ClampVelocityModule::kDragRandomConstant);
        const Float4 k = evaluate(Evaluator::kUsesTime ? ParticleAge4(c.ages + i) : Splat4(0.0f), r);
        const Float4 mx = Load4(c.mx + i), my = Load4(c.my + i), mz = Load4(c.mz + i);
        const Float4 vx = Load4(c.vx + i) + mx, vy = Load4(c.vy + i) + my, vz = Load4(c.vz + i) + mz;
        const Float4 q = vx * vx + vy * vy + vz * vz;
        const Float4 u = Sqrt4(q);
        Float4 area = Splat4(1.0f);
        if (module.multiplyDragByParticleSize)
        {
            Float4 size = Load4(sizes.x + i);
            // The largest axis counts as the diameter, so a long thin particle is dragged like a
            // disc of its full length.
            if (sizes.y != nullptr)
                size = Max4(size, Max4(Load4(sizes.y + i), Load4(sizes.z + i)));
            const Float4 half = size * 0.5f;
            area = Splat4(kClampPi) * (half * half);
        }
        const Float4 w = module.multiplyDragByParticleVelocity ? q : Splat4(1.0f);
        // Held at 0, so strong drag or a long step stops the particle and cannot turn it round.
        const Float4 slowed = Max4(Splat4(0.0f), u - area * k * w * dt);
        const Int4 moving = u > 1e-15f;
        // The division runs in all four lanes, and the selection drops the results of lanes at
        // rest, where u may be 0.
        const Float4 dx = Select4(moving, vx / u, Splat4(0.0f));
        const Float4 dy = Select4(moving, vy / u, Splat4(0.0f));
        const Float4 dz = Select4(moving, vz / u, Splat4(0.0f));
        Store4(c.vx + i, dx * slowed - mx);
        Store4(c.vy + i, dy * slowed - my);
        Store4(c.vz + i, dz * slowed - mz);
    }
}
} // namespace

ClampVelocityModule::ClampVelocityModule(MemoryLabel label) : ParticleSystemModule(false), x(label), y(label), z(label), magnitude(label), drag(label)
{
    // With a scalar of 0, Update skips the drag pass.
    drag.Reset(kMinMaxCurveScalar, 0.0f);
}

// With dampen and drag at 0, a module that is enabled after this leaves velocities untouched until
// one of them is set.
void ClampVelocityModule::Reset()
{
    enabled = false;
    x.Reset(kMinMaxCurveScalar, 1.0f);
    y.Reset(kMinMaxCurveScalar, 1.0f);
    z.Reset(kMinMaxCurveScalar, 1.0f);
    magnitude.Reset(kMinMaxCurveScalar, 1.0f);
    drag.Reset(kMinMaxCurveScalar, 0.0f);
    inWorldSpace = false;
    separateAxis = false;
    multiplyDragByParticleSize = true;
    multiplyDragByParticleVelocity = true;
    dampen = 0.0f;
}

// Copies the values as they are, without validating them, so the ranges hold only if they held in
// other.
void ClampVelocityModule::CopyFrom(const ClampVelocityModule& other)
{
    enabled = other.enabled;
    x.CopyFrom(other.x);
    y.CopyFrom(other.y);
    z.CopyFrom(other.z);
    magnitude.CopyFrom(other.magnitude);
    drag.CopyFrom(other.drag);
    inWorldSpace = other.inWorldSpace;
    separateAxis = other.separateAxis;
    multiplyDragByParticleSize = other.multiplyDragByParticleSize;
    multiplyDragByParticleVelocity = other.multiplyDragByParticleVelocity;
    dampen = other.dampen;
}

void ClampVelocityModule::ValidateLimit(MinMaxCurve& limit)
{
    // max(0, v) in this order also turns a NaN into 0.
    limit.scalar = std::max(0.0f, limit.scalar);
    limit.UpdatePolynomialReady();
    limit.minScalar = std::max(0.0f, limit.minScalar);
}

// A NaN becomes 0 because max returns its first argument when the comparison fails. Above 1 the
// base 1 - dampen in Update would be negative, and its fractional power NaN.
void ClampVelocityModule::ValidateDampen() { dampen = std::min(1.0f, std::max(0.0f, dampen)); }

void ClampVelocityModule::ValidateDrag()
{
    // A negative drag would add speed in ApplyDrag, so 0 is the lower bound.
    drag.scalar = std::min(kMaximumDrag, std::max(0.0f, drag.scalar));
    drag.UpdatePolynomialReady();
    drag.minScalar = std::min(kMaximumDrag, std::max(0.0f, drag.minScalar));
}

// Each value is validated right after its transfer, so out-of-range data does not reach Update.
// The order of the calls matters to any format that is read by position.
template<class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    MinMaxCurve* const limits[4] = {&x, &y, &z, &magnitude};
    const char* const names[4] = {"x", "y", "z", "magnitude"};
    for (int i = 0; i < 4; ++i)
    {
        transfer.Transfer(*limits[i], names[i]);
        ValidateLimit(*limits[i]);
    }
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(multiplyDragByParticleSize, "multiplyDragByParticleSize");
    transfer.Transfer(multiplyDragByParticleVelocity, "multiplyDragByParticleVelocity");
    transfer.Align();
    transfer.Transfer(dampen, "dampen");
    ValidateDampen();
    transfer.Transfer(drag, "drag");
    ValidateDrag();
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(ClampVelocityModule);

void ClampVelocityModule::Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, size_t end,
                                 const ParticleStepLengths& steps) const
{
    // Nothing to do for an empty range. The loops work in groups of four from first, so the last
    // group can also load and store lanes past end.
    if (first >= end)
        return;
    // The order must match the fields of ClampColumns; swapped float columns would still compile.
    const ClampColumns columns{store.Floats(kParticleVelocityX),       store.Floats(kParticleVelocityY),
                               store.Floats(kParticleVelocityZ),       store.Floats(kParticleModuleVelocityX),
                               store.Floats(kParticleModuleVelocityY), store.Floats(kParticleModuleVelocityZ),
                               store.Floats(kParticleAgePercent),      store.Words(kParticleRandomSeed)};
    // One step length per lane, and the same four serve every group of four particles.
    const Float4 dt = Load4(steps.values);
    if (dampen > 0.0f)
    {
        // The share of the excess removed in this step: 1 - (1 - dampen)^(30 dt), the power
        // taken in double precision so that it rounds the same on every C library.
        Float4 share;
        for (int lane = 0; lane < 4; ++lane)
        {
            const float base = 1.0f - dampen;
            const float exponent = 30.0f * steps.values[lane];
            // With dampen 0.5, a step of 1/30 s gives exponent 1 and share 0.5. Two steps of 1/60
            // s each leave 0.7071 of the excess, together 0.5 again, so the result does not depend
            // on the frame rate. With dampen 1 the share is 1, but a zero step gives pow(0, 0) = 1
            // and share 0.
            share[lane] = 1.0f - static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
        }
        if (separateAxis)
        {
            float in[12], out[12];
            const ParticleSystemState& state = *update.state;
            // Reports whether the velocities have to be rotated at all; in leads to the space of
            // the limits, out back again.
            const bool convert = BuildSpaceConversionRotations(update.settings->moveWithTransform == kParticleSimulationWorld, inWorldSpace,
                                                               state.localToWorld, state.worldToLocal, in, out);
            LimitSeparateAxes(*this, columns, first, end, share, convert, in, out);
        }
        else
            WithCurveEvaluator(magnitude, [&](const auto& evaluate) { LimitMagnitude(evaluate, columns, first, end, share); });
    }
    if (drag.scalar != 0.0f)
    {
        // The current size is used when the store has one, the start size otherwise. The choice is
        // made once from x and applies to y and z too.
        const bool scaled = store.hasSizeScale && store.Floats(kParticleSizeScaleX) != nullptr;
        DragSizes sizes{store.Floats(scaled ? kParticleSizeScaleX : kParticleStartSizeX), nullptr, nullptr};
        if (store.has3DSize)
        {
            sizes.y = store.Floats(scaled ? kParticleSizeScaleY : kParticleStartSizeY);
            sizes.z = store.Floats(scaled ? kParticleSizeScaleZ : kParticleStartSizeZ);
            // If either array is missing, both are dropped and the area follows from x alone.
            if (sizes.y == nullptr || sizes.z == nullptr)
                sizes.y = sizes.z = nullptr;
        }
        WithCurveEvaluator(drag, [&](const auto& evaluate) { ApplyDrag(*this, evaluate, columns, sizes, first, end, dt); });
    }
}

float ClampVelocityModule::GetAnimatedProperty(int32_t index) const
{
    const MinMaxCurve* const curves[5] = {&x, &y, &z, &magnitude, &drag};
    if (index == 0)
        return enabled ? 1.0f : 0.0f;
    // Indices 1 to 8 are pairs for x, y, z and magnitude, the odd one being scalar and the even
    // one minScalar: 5 gives curve (5 - 1) / 2 = 2, z's scalar, and 6 z's minScalar.
    if (index >= 1 && index <= 8)
        return (index & 1) != 0 ? curves[(index - 1) / 2]->scalar : curves[(index - 1) / 2]->minScalar;
    if (index == 9)
        return dampen;
    if (index == 10)
        return drag.scalar;
    if (index == 11)
        return drag.minScalar;
    return 0.0f;
}

// Uses the same index mapping as GetAnimatedProperty, and the two must change together. Unknown
// indices are ignored here and read as 0 there.
void ClampVelocityModule::SetAnimatedProperty(int32_t index, float value)
{
    MinMaxCurve* const limits[4] = {&x, &y, &z, &magnitude};
    if (index == 0)
        enabled = AnimatedBoolValue(value);
    else if (index >= 1 && index <= 8)
    {
        MinMaxCurve& limit = *limits[(index - 1) / 2];
        if ((index & 1) != 0)
            WriteAnimatedScalar(limit, value);
        else
            WriteAnimatedMinScalar(limit, value);
        // Validated after every write, so a property may read back differently: a limit set to -3
        // reads 0, a dampen set to 1.5 reads 1.
        ValidateLimit(limit);
    }
    else if (index == 9)
    {
        dampen = value;
        ValidateDampen();
    }
    else if (index == 10 || index == 11)
    {
        if (index == 10)
            WriteAnimatedScalar(drag, value);
        else
            WriteAnimatedMinScalar(drag, value);
        ValidateDrag();
    }
}
} // namespace morix
