#pragma once
// One curve field inside a record of its own, as a particle value holds its curves: the tolerant
// read takes it through TransferAnimationCurveField, every other kind through the curve's own
// transfer (so the build writes the stored tree the read is guided by).

#include "Foundation/Math/AnimationCurve.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Modules/ParticleSystem/Values/AnimationCurveFieldTransfer.h"

namespace morix::test
{
struct CurveFieldHolder
{
    static constexpr const char* kTypeName = "CurveFieldHolder";

    AnimationCurve curve{kMemParticles};
    int32_t after = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            TransferAnimationCurveField(transfer, curve, "curve");
        else
            transfer.Transfer(curve, "curve");
        transfer.Transfer(after, "after");
    }
};
} // namespace morix::test
