/*
 * Keeps one record of the last pass a script set, overwritten whole by each call and marked failed
 * when its shader goes.
 */
#include "Runtime/GfxDevice/Programs/LastScriptSetPass.h"

namespace morix
{
namespace
{
constinit LastScriptSetPass s_LastScriptSetPass;
} // namespace

LastScriptSetPass& GetLastScriptSetPass() { return s_LastScriptSetPass; }

void RecordLastScriptSetPass(InstanceID shader, int32_t result, InstanceID material)
{
    s_LastScriptSetPass.shader = shader;
    s_LastScriptSetPass.result = result;
    s_LastScriptSetPass.material = material;
}

void ResetLastScriptSetPassFor(InstanceID shader)
{
    // Without the test for 0, a reset for shader 0 would match the initial record.
    if (shader != 0 && s_LastScriptSetPass.shader == shader)
        s_LastScriptSetPass.result = -1;
}
} // namespace morix
