// The recording runtime's other names (see RecordingRuntime.cpp): weak definitions, which the
// recording ones replace at link time, each recording itself as unexpected.
#include <string>

void RecordRuntimeCall(const std::string& line);

#define MORIX_SCRIPTING_RUNTIME_FUNCTION(result, name, parameters)                                                                         \
    extern "C" __attribute__((weak, visibility("default"))) void name() { RecordRuntimeCall("unexpected " #name); }
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctions.inc"
#undef MORIX_SCRIPTING_RUNTIME_FUNCTION
