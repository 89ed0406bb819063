#pragma once
// The receiver of GL debug-output messages. GLApi::SetupDebugOutput installs it with the
// call-site record of the GL call in progress as its user pointer; it names the message's
// source, type and severity, drops the known driver chatter of a few GPU families, and writes
// everything else to the log as one "OPENGL DEBUG" line.
//
// Threads: called by the driver on the thread that made the GL call (output is synchronous).

#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"

namespace morix
{
struct GraphicsCapabilitiesGL;

const char* GetGLDebugSourceName(GLenum source);
const char* GetGLDebugTypeName(GLenum type);
const char* GetGLDebugSeverityName(GLenum severity);

// True when the message is driver chatter this GPU family is known to send: Tegra's id 131222
// during glClear; Adreno's performance notes on buffer namespaces, unsynchronised maps and
// debug-group waits.
bool IsIgnoredGLDebugMessage(const GraphicsCapabilitiesGL& caps, GLenum type, GLuint id, const char* message,
                             const char* functionName);

// The driver's callback; `callRecord` is the GLCallSiteRecord of the call in progress (or null).
void OnGLDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar* message,
                      const void* callRecord);
} // namespace morix
