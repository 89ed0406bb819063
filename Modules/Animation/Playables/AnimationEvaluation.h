#pragma once
// The records an animation evaluation pass takes and writes: the animator's constant (the bound
// values' layout and rest pose), the input copied and changed on the way down the tree, and the
// output a playable's result is written into. Root motion and human poses join these with the
// passes that carry them.
//
// Threads: a pass's records belong to the job running it.

#include <cstdint>

#include "Modules/Animation/Evaluation/ValueArray.h"

namespace morix
{
struct AnimationEvaluationConstant
{
    const ValueArrayConstant* valueConstant = nullptr;
    // The rest pose: where no input writes a value.
    const ValueArray* defaultValues = nullptr;
};

struct AnimationEvaluationInput
{
    bool writeValues = true;
    const ValueArrayMask* valueWriteMask = nullptr;
    // The current layer is additive: mixes are not completed with defaults.
    bool additive = false;
    // Replaces the constant's default values when set.
    const ValueArray* defaultValuesOverride = nullptr;
};

struct AnimationEvaluationOutput
{
    ValueArray* values = nullptr;
    // Written by this result, one entry per value.
    ValueArrayMask* mask = nullptr;
    int32_t humanPoseValid = 0;
};
} // namespace morix
