#pragma once
// Managed stack traces turned into the engine's form for the log: the managed
// StackTraceUtility rewrites the trace, and the source position that best points into the
// game's own code is taken from it. Frames name their position as "(at <file>:<line>)".
// Main thread and threads attached to the runtime.

#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
// The managed StackTraceUtility.PostprocessStacktrace of the trace; the result is left as it
// was while the scripting manager does not offer it, and empty when the method throws.
void PostprocessManagedStackTrace(const char* stackTrace, String& result);
// The file and line of the first frame (backslashes turned into slashes); when that file lies
// outside the project folder and holds a ':' (a drive letter), the first later frame whose
// file holds none. False, with the outputs untouched, when the trace names no position or
// no file system exists yet.
bool ExtractFileAndLineFromStackTrace(const String& stackTrace, int32_t& line, String& file);

// The managed method that runs at a native code address, for native stack traces.
struct ManagedStackFrame
{
    int32_t line = 0;
    String sourceFile;
    String methodName;
    String fullMethodName; // with its signature
    String imageName;
};
// False, with the frame untouched, when no scripting manager exists, no runtime or domain is
// up, or the address lies outside code the runtime compiled. File and line are filled only
// when the runtime knows the source position.
bool ResolveManagedStackFrame(void* address, ManagedStackFrame& frame);
} // namespace morix
