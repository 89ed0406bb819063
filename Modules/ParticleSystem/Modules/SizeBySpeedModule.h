#pragma once
// The size-by-speed module: a particle's size scaled per axis by a factor at its speed remapped
// through range (range.x to curve time 0, range.y to 1, clamped; y below x inverts), written
// into sizeScale from the sizes the size over lifetime wrote in the same pass, or from the start
// sizes when that module did not run; and the same factor for one script-side record. Both
// range components are kept at 0 or above by every transfer, script set and animated write.
//
// The kernel is chosen per axis, once per call; only the curve kernels compute speeds.
// Settings are written on the main thread once the system's jobs are waited for; Update runs in
// the system's update job, EvaluateParticle on the main thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Vector2.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
class ParticleStore;

class SizeBySpeedModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "SizeBySpeedModule";
    static constexpr uint32_t kRandomConstant = 0xF3857F6Fu;

    explicit SizeBySpeedModule(MemoryLabel label);
    void Reset();
    void CopyFrom(const SizeBySpeedModule& other);

    // sizeScale of the particles [0, end) = max(0, factor) x base, the base sizeScale when
    // sizeModuleRan, else startSize.
    void Update(ParticleStore& store, size_t first, size_t end, bool sizeModuleRan) const;
    // size scaled at the record's speed (velocity plus animated velocity): x only, or all three
    // with threeD.
    void EvaluateParticle(const ParticleRecordView& record, bool threeD, float size[3]) const;
    float GetUpperSizeFactor(bool threeD) const;
    const MinMaxCurve& AxisCurve(int axis) const { return !separateAxes || axis == 0 ? curve : (axis == 1 ? y : z); }
    // Scripts' set of the range: both components kept at 0 or above.
    void SetRange(float x, float y);

    // "curve", "y", "z" (polynomialReady rebuilt after each), "range" (a vector field), the
    // range rule, then "separateAxes" and alignment.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"SizeBySpeedModule.enabled", ModulePropertyKind::kBool},          {"SizeBySpeedModule.curve.scalar", ModulePropertyKind::kFloat},
        {"SizeBySpeedModule.curve.minScalar", ModulePropertyKind::kFloat}, {"SizeBySpeedModule.y.scalar", ModulePropertyKind::kFloat},
        {"SizeBySpeedModule.y.minScalar", ModulePropertyKind::kFloat},     {"SizeBySpeedModule.z.scalar", ModulePropertyKind::kFloat},
        {"SizeBySpeedModule.z.minScalar", ModulePropertyKind::kFloat},     {"SizeBySpeedModule.range.x", ModulePropertyKind::kFloat},
        {"SizeBySpeedModule.range.y", ModulePropertyKind::kFloat},
    };
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    Vector2f range{0.0f, 1.0f};
    bool separateAxes = false;
};

// A record's speed parameter through a by-speed module's range.
float RecordSpeedParameter(const ParticleRecordView& record, const Vector2f& range);
} // namespace morix
