#pragma once
// The rotation-by-speed module: an angular speed per axis (z only unless separateAxes) at the
// particle's speed remapped through range, added to angularVelocity every sub-step with the
// particle's direction sign, as RotationModule does over age. Both range components are kept at
// 0 or above by every transfer, script set and animated write. No closed form: the procedural
// test refuses systems with this module.
//
// The kernel is chosen per axis, once per call; only the curve kernels compute speeds.
// Settings are written on the main thread once the system's jobs are waited for; Update runs in
// the system's update job.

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
struct ParticleUpdateRecord;

class RotationBySpeedModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "RotationBySpeedModule";
    static constexpr uint32_t kRandomConstant = 0xDEC4AEA1u;

    explicit RotationBySpeedModule(MemoryLabel label);
    void Reset();
    void CopyFrom(const RotationBySpeedModule& other);

    void Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, size_t end, const ParticleStepLengths& steps,
                const float threshold[4]) const;
    const MinMaxCurve& AxisCurve(int axis) const { return axis == 2 ? curve : (axis == 1 ? y : x); }
    // Scripts' set of the range: both components kept at 0 or above.
    void SetRange(float x, float y);

    // "x", "y", "curve" (polynomialReady rebuilt after each), "separateAxes", alignment,
    // "range" (a vector field), then the range rule.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"RotationBySpeedModule.enabled", ModulePropertyKind::kBool},
        {"RotationBySpeedModule.x.scalar", ModulePropertyKind::kFloat},
        {"RotationBySpeedModule.x.minScalar", ModulePropertyKind::kFloat},
        {"RotationBySpeedModule.y.scalar", ModulePropertyKind::kFloat},
        {"RotationBySpeedModule.y.minScalar", ModulePropertyKind::kFloat},
        {"RotationBySpeedModule.curve.scalar", ModulePropertyKind::kFloat},
        {"RotationBySpeedModule.curve.minScalar", ModulePropertyKind::kFloat},
        {"RotationBySpeedModule.range.x", ModulePropertyKind::kFloat},
        {"RotationBySpeedModule.range.y", ModulePropertyKind::kFloat},
    };
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes = false;
    Vector2f range{0.0f, 1.0f};
};
} // namespace morix
