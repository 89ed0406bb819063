#pragma once
// GL error checks at the points where code outside the engine touches the GL context (before
// and after a native plug-in event). Each pending error is logged as an assert-type entry with
// its name, the caller's context text, file and line; one check logs at most 11 errors and
// leaves the rest queued in GL.
//
// Threads: the thread that owns the GL context.

namespace morix
{
class GLApi;

// True when no error was pending (or glGetError is not loaded).
bool CheckGLErrors(GLApi& api, const char* context, const char* file, long line);
void LogGLError(const char* context, const char* errorText, const char* file, long line);
// Records the call site and reports when no GL context is current.
void CheckCurrentContext(GLApi& api, const char* context, const char* file, long line);
// The text logged for a glGetError value ("Unknown error" outside the GL list).
const char* GetGLErrorText(unsigned int error);
} // namespace morix
