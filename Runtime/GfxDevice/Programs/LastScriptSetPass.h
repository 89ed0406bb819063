#pragma once
// The last pass a script set for immediate drawing ("Material.SetPass"): the instance IDs of the
// material and of its shader, and the call's result, the vertex channel mask of the chosen
// programs or -1 for a failure (all 0 before the first call). The immediate drawing calls
// refuse to draw without a successful one. When the recorded shader loses its runtime form the
// result turns to -1, so no draw uses a pass that is gone.
//
// Threads: main thread (script calls and shader clean-up).

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct LastScriptSetPass
{
    InstanceID shader = 0;
    int32_t result = 0;
    InstanceID material = 0;
};

LastScriptSetPass& GetLastScriptSetPass();
void RecordLastScriptSetPass(InstanceID shader, int32_t result, InstanceID material = 0);
// Sets the result to -1 when the shader is the recorded one (0 never is).
void ResetLastScriptSetPassFor(InstanceID shader);
} // namespace morix
