#pragma once
// The limit-velocity module: every sub-step it pulls each particle's speed (or each velocity
// component, with separateAxis) towards a limit over the particle's lifetime, and applies a
// drag that may grow with the particle's cross-section and squared speed. It works on the sum
// of velocity and moduleVelocity, the velocity the particle moves with, and writes velocity
// only, so that the sum obeys the limit.
//
// With the defaults nothing changes even when enabled: dampen 0 switches the limit off, a drag
// scalar of 0 switches the drag off. dampen d removes the share d of a particle's excess speed
// every 1/30 s whatever the step length.
//
// Settings are written on the main thread once the system's jobs are waited for; Update runs
// in the system's update job.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
class ParticleStore;
struct ParticleUpdateRecord;

class ClampVelocityModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "ClampVelocityModule";
    // The draws' constants: the limits (x third, y second, z first; the magnitude first) and
    // the drag (first).
    static constexpr uint32_t kLimitRandomConstant = 0x13371337u;
    static constexpr uint32_t kDragRandomConstant = 0xA6790296u;
    static constexpr float kMaximumDrag = 100000.0f;

    explicit ClampVelocityModule(MemoryLabel label);
    void Reset();
    void CopyFrom(const ClampVelocityModule& other);

    // The particles [first, end) (first a multiple of four), each group with its four step
    // lengths.
    void Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, size_t end, const ParticleStepLengths& steps) const;
    // A drag that is not 0 and grows with the particle's size: the sizes are needed in the step.
    bool DragUsesParticleSize() const { return drag.scalar != 0.0f && multiplyDragByParticleSize; }

    // "x", "y", "z", "magnitude", "separateAxis", "inWorldSpace", "multiplyDragByParticleSize",
    // "multiplyDragByParticleVelocity", alignment, "dampen", "drag"; the limits applied after
    // each field in every kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The limits: a limit's scalars are at least 0, dampen in [0, 1], the drag's scalars in
    // [0, 100000]; each curve's polynomialReady rebuilt.
    static void ValidateLimit(MinMaxCurve& limit);
    void ValidateDampen();
    void ValidateDrag();

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"ClampVelocityModule.enabled", ModulePropertyKind::kBool},
        {"ClampVelocityModule.x.scalar", ModulePropertyKind::kFloat},
        {"ClampVelocityModule.x.minScalar", ModulePropertyKind::kFloat},
        {"ClampVelocityModule.y.scalar", ModulePropertyKind::kFloat},
        {"ClampVelocityModule.y.minScalar", ModulePropertyKind::kFloat},
        {"ClampVelocityModule.z.scalar", ModulePropertyKind::kFloat},
        {"ClampVelocityModule.z.minScalar", ModulePropertyKind::kFloat},
        {"ClampVelocityModule.magnitude.scalar", ModulePropertyKind::kFloat},
        {"ClampVelocityModule.magnitude.minScalar", ModulePropertyKind::kFloat},
        {"ClampVelocityModule.dampen", ModulePropertyKind::kFloat},
        {"ClampVelocityModule.drag.scalar", ModulePropertyKind::kFloat},
        {"ClampVelocityModule.drag.minScalar", ModulePropertyKind::kFloat},
    };
    // 0 for an index outside the table.
    float GetAnimatedProperty(int32_t index) const;
    // The value written with the setting's limits; an index outside the table writes nothing.
    void SetAnimatedProperty(int32_t index, float value);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    MinMaxCurve drag;
    bool inWorldSpace = false;
    bool separateAxis = false;
    bool multiplyDragByParticleSize = true;
    bool multiplyDragByParticleVelocity = true;
    float dampen = 0.0f;
};
} // namespace morix
