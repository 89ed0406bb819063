/*
 * Turns a GL driver message into at most one log line. OnGLDebugMessage takes the function name,
 * file and line from the call-site record behind the user pointer, asks the filter whether to drop
 * the message, and only then builds the line from the three name lookups. It keeps no state of its
 * own, but the filter reads the global capabilities, so the GPU family flags must be set before it
 * can drop anything.
 */
#include "Runtime/GfxBackends/opengles/Api/GLDebugOutput.h"

#include <cstring>

#include "Foundation/Logging/LogOutput.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLCapabilities.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"

namespace morix
{
// An unlisted value gives an empty string, not null, so the result can go straight to a %s; the
// type and severity lookups do the same.
const char* GetGLDebugSourceName(GLenum source)
{
    switch (source)
    {
        case GL_DEBUG_SOURCE_API: return "OpenGL";
        case GL_DEBUG_SOURCE_WINDOW_SYSTEM: return "Windows";
        case GL_DEBUG_SOURCE_SHADER_COMPILER: return "Shader Compiler";
        case GL_DEBUG_SOURCE_THIRD_PARTY: return "Third Party";
        case GL_DEBUG_SOURCE_APPLICATION: return "Application";
        case GL_DEBUG_SOURCE_OTHER: return "Other";
        default: return "";
    }
}

const char* GetGLDebugTypeName(GLenum type)
{
    switch (type)
    {
        case GL_DEBUG_TYPE_ERROR: return "error";
        case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated behavior";
        case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behavior";
        case GL_DEBUG_TYPE_PORTABILITY: return "portability";
        case GL_DEBUG_TYPE_PERFORMANCE: return "performance";
        case GL_DEBUG_TYPE_OTHER: return "message";
        case GL_DEBUG_TYPE_MARKER: return "marker";
        case GL_DEBUG_TYPE_PUSH_GROUP: return "push group";
        case GL_DEBUG_TYPE_POP_GROUP: return "pop group";
        default: return "";
    }
}

const char* GetGLDebugSeverityName(GLenum severity)
{
    switch (severity)
    {
        case GL_DEBUG_SEVERITY_HIGH: return "high";
        case GL_DEBUG_SEVERITY_MEDIUM: return "medium";
        case GL_DEBUG_SEVERITY_LOW: return "low";
        case GL_DEBUG_SEVERITY_NOTIFICATION: return "notification";
        default: return "";
    }
}

namespace
{
// Null text matches nothing, so a message that lacks its text or function name is logged, not
// dropped.
bool Contains(const char* text, const char* part) { return text != nullptr && std::strstr(text, part) != nullptr; }
bool Is(const char* text, const char* name) { return text != nullptr && std::strcmp(text, name) == 0; }
} // namespace

bool IsIgnoredGLDebugMessage(const GraphicsCapabilitiesGL& caps, GLenum type, GLuint id, const char* message,
                             const char* functionName)
{
    // A Tegra device gets only its own filter.
    if (caps.isTegra)
        return id == 131222 && Is(functionName, "glClear");
    // On a GPU that is neither Tegra nor Adreno every message passes, and so does an Adreno
    // message of another type, such as an error.
    if (!caps.isAdreno || type != GL_DEBUG_TYPE_PERFORMANCE || functionName == nullptr)
        return false;
    // Each text counts only within its own call: "Namespace collision detected" during
    // glMapBufferRange is still logged.
    if (Is(functionName, "glGenBuffers"))
        return Contains(message, "Namespace collision detected");
    if (Is(functionName, "glMapBufferRange") || Is(functionName, "glFlushMappedBufferRange"))
        return Contains(message, "Ignoring EsxBufferMapUnsyncedBit");
    if (Is(functionName, "glPopDebugGroup"))
        return Contains(message, "FreeAllocationOnTimestamp - WaitForTimestamp");
    return false;
}

void OnGLDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar* message, const void* callRecord)
{
    const auto* record = static_cast<const GLCallSiteRecord*>(callRecord);
    const char* functionName = record != nullptr ? record->context : nullptr;
    const char* file = record != nullptr && record->file != nullptr ? record->file : "";
    const long line = record != nullptr ? record->line : 0;
    if (IsIgnoredGLDebugMessage(GraphicsCapabilitiesGLInstance(), type, id, message, functionName))
        return;
    // A null passed to %s is undefined behaviour, hence the empty strings; the id is cast to match
    // %d.
    LogPrintf("OPENGL DEBUG: %s: %s(%s) %d: %s (%s:%ld, %s)\n", GetGLDebugSourceName(source), GetGLDebugTypeName(type),
              GetGLDebugSeverityName(severity), static_cast<int>(id), message != nullptr ? message : "", file, line,
              functionName != nullptr ? functionName : "");
}
} // namespace morix
