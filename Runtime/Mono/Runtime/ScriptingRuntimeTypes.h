#pragma once
// The managed runtime's handles as the engine sees them: opaque records it only points to,
// named as the Mono embedding interface names them. Engine code never includes the
// runtime's own headers (they stay inside PlatformLayers/MonoRuntime).
//
// Managed objects share one base so that a string, an array or an exception converts to an
// object without a cast. The layouts the engine reads directly (the object header, a
// string's length and characters, an array's count and elements) are in ManagedStrings.h
// and ManagedArrays.h.

#include <cstdarg>
#include <cstdint>

namespace morix
{
using mono_bool = int32_t;

struct MonoDomain;
struct MonoAssembly;
struct MonoAssemblyName;
struct MonoImage;
struct MonoClass;
struct MonoClassField;
struct MonoMethod;
struct MonoMethodSignature;
struct MonoProperty;
struct MonoType;
struct MonoVTable;
struct MonoJitInfo;
struct MonoCustomAttrInfo;
struct MonoDebugSourceLocation;
struct MonoDlFallbackHandler;
struct MonoError;
struct MonoProfiler;
struct MonoLivenessState;

struct MonoObject
{
};
struct MonoString : MonoObject
{
};
struct MonoArray : MonoObject
{
};
struct MonoException : MonoObject
{
};
struct MonoThread : MonoObject
{
};
struct MonoReflectionType : MonoObject
{
};
struct MonoReflectionMethod : MonoObject
{
};
struct MonoReflectionAssembly : MonoObject
{
};

// Callbacks the engine hands to the runtime.
using MonoForeachCallback = void (*)(void* item, void* userData);
using MonoStackWalkCallback = mono_bool (*)(MonoMethod* method, int32_t nativeOffset, int32_t ilOffset, mono_bool managed, void* userData);
using MonoPlatformAssemblyCallback = mono_bool (*)(const char* imageName);
// The path to load for a native library a managed import names, or null.
using MonoFindPluginCallback = const char* (*)(const char* name);
using MonoDlFallbackLoad = void* (*)(const char* name, int32_t flags, char** error, void* userData);
using MonoDlFallbackSymbol = void* (*)(void* handle, const char* name, char** error, void* userData);
using MonoDlFallbackClose = void* (*)(void* handle, void* userData);
using MonoVprintfFunction = void (*)(const char* format, va_list arguments);
// A batch of live objects of the walk's filter class; called with the world stopped.
using MonoLivenessReportCallback = void (*)(MonoObject** objects, int32_t count, void* userData);
using MonoWorldChangedCallback = void (*)();
using MonoProfilerShutdownCallback = void (*)(MonoProfiler* profiler);
using MonoProfilerGCCallback = void (*)(MonoProfiler* profiler, int32_t event, int32_t generation);
using MonoProfilerGCResizeCallback = void (*)(MonoProfiler* profiler, int64_t newSize);
} // namespace morix
