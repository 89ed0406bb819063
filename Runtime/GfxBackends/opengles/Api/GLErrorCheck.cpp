/*
 * Reports GL errors and a missing context as assert-mode log messages that carry the caller's
 * context, file and line. CheckGLErrors empties the driver's error queue through the text lookup,
 * while CheckCurrentContext first records the call site, which the debug-output callback reads,
 * and then tests for a context.
 */
#include "Runtime/GfxBackends/opengles/Api/GLErrorCheck.h"

#include <string>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"

namespace morix
{
namespace
{
struct GLErrorName
{
    GLenum value;
    const char* text;
};
constexpr GLErrorName kGLErrorNames[] = {
    {0x0500, "GL_INVALID_ENUM: enum argument out of range"},
    {0x0501, "GL_INVALID_VALUE: Numeric argument out of range"},
    {0x0502, "GL_INVALID_OPERATION: Operation illegal in current state"},
    {0x0503, "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow"},
    {0x0504, "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow"},
    {0x0505, "GL_OUT_OF_MEMORY: Not enough memory left to execute command"},
    {0x0506, "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command"},
};
// The eleventh error in one check is still logged and then ends it, hence the "exceeds 10" in the
// message.
constexpr int kGLErrorBudget = 11;

void PostGLMessage(const char* context, const char* text, const char* file, long line)
{
    std::string message;
    // A null context only drops the "context: " prefix.
    if (context != nullptr)
    {
        message = context;
        message += ": ";
    }
    message += text;
    PostLogMessage(message.c_str(), 0, file, int32_t(line), kLogModeAssert);
}
} // namespace

const char* GetGLErrorText(unsigned int error)
{
    for (const GLErrorName& entry : kGLErrorNames)
        if (entry.value == error)
            return entry.text;
    return "Unknown error";
}

void LogGLError(const char* context, const char* errorText, const char* file, long line) { PostGLMessage(context, errorText, file, line); }

bool CheckGLErrors(GLApi& api, const char* context, const char* file, long line)
{
    // With no glGetError loaded there is nothing to ask, which counts as no error.
    if (api.gl.glGetError == nullptr)
        return true;
    GLenum error = api.gl.glGetError();
    int budget = kGLErrorBudget;
    bool seen = false;
    // glGetError hands out one error per call, so it is repeated until it gives 0. The budget ends
    // the loop if the driver keeps reporting errors.
    while (error != 0)
    {
        LogGLError(context, GetGLErrorText(error), file, line);
        if (--budget == 0)
        {
            LogPrintf("GLES: error count exceeds %i, stop reporting errors\n", kGLErrorBudget - 1);
            return false;
        }
        seen = true;
        error = api.gl.glGetError();
    }
    return !seen;
}

void CheckCurrentContext(GLApi& api, const char* context, const char* file, long line)
{
    // Set before the test, so the record names this call even when no context is current.
    if (api.callSite != nullptr)
        api.callSite->Set(context, file, line);
    if (GLApi::GetCurrentGLContext() == kGLNoContext)
        PostGLMessage(context, "no current context", file, line);
}
} // namespace morix
