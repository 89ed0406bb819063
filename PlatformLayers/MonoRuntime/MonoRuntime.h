#pragma once
// The managed runtime library the player loads from its data folder: Debian's Mono 6.8
// (libmonosgen-2.0), which this library names as a needed library, so that a symbol lookup
// on this library's handle finds Mono's own exports, plus the functions the engine's table
// names that Mono 6.8 lacks, defined here over Mono's public interface.
//
// Only this library includes Mono's headers. Its exports use C linkage and the signatures
// the engine's function table declares (Runtime/Mono/Runtime/ScriptingRuntimeFunctions.inc).

#include <mono/metadata/object.h>

#define MORIX_RUNTIME_EXPORT extern "C" __attribute__((visibility("default")))

namespace morix::monoruntime
{
// Mono's own definition of a name this library also exports (mono_assembly_loaded,
// mono_thread_current);
// looked up in libmonosgen-2.0 itself, so the call never comes back here.
void* FindMonoSymbol(const char* name);
} // namespace morix::monoruntime
