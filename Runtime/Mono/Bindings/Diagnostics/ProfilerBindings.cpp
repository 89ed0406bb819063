// The internal calls of the scripting profiler ("MorixEngine.Profiling.Sampler",
// "MorixEngine.Profiling.CustomSampler", "MorixEngine.Profiling.Recorder",
// "MorixEngine.Profiling.Profiler") and of "MorixEngine.PlayerConnectionInternal". The player
// does not run the profiler: every call answers its neutral value or does nothing, the three
// setters that would switch it on or name its output log "Profiler is not supported in this
// build" on every call, and only the five memory queries answer from the memory system. The
// player connection has no implementation here. No call throws.
//
// Main thread for the setters (they log); the others any thread.

#include <cstdint>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
namespace
{
// Answers the profiler's internal calls with fixed neutral values, so that managed code calling
// them runs unchanged. The entries are free functions grouped by managed class; tables pair each
// one's managed name with its address, and the Register functions near the end hand one table at a
// time to the binding registry. Nothing is shared between entries and no state is kept here, so a
// value written through a setter is not seen by its getter. The entries that do real work forward
// to the memory system, which holds the figures.
constexpr const char kNotSupported[] = "Profiler is not supported in this build";

// The source position is that of this helper, because __LINE__ expands here and not at the caller.
// The log lines of the three setters that use it are therefore identical and do not tell which
// setter was called.
void LogNotSupported() { PostLogMessage(kNotSupported, 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError); }

// "MorixEngine.Profiling.Sampler" and "MorixEngine.Profiling.CustomSampler".
MonoString* Sampler_get_name(MonoObject*) { return nullptr; }
// Null stands for "no recorder". The sampler argument is not looked at, so a null sampler gets the
// same answer as a live one.
MonoObject* Sampler_GetRecorderInternal(MonoObject*) { return nullptr; }
// The name is not read either: looking up any name finds nothing, whether or not a sampler was
// created under it before.
MonoObject* Sampler_GetSamplerInternal(MonoString*) { return nullptr; }
// A count of 0 goes with a list that is left as it was: names the caller already had in it are not
// cleared.
int32_t Sampler_GetSamplerNamesInternal(MonoObject*) { return 0; }
// No native sampler is made, so the managed side receives null and Begin and End below have
// nothing to act on.
MonoObject* CustomSampler_CreateInternal(MonoString*) { return nullptr; }
// Begin, BeginWithObject and End keep no nesting depth, so unbalanced pairs go unnoticed.
void CustomSampler_Begin(MonoObject*) {}
void CustomSampler_BeginWithObject(MonoObject*, MonoObject*) {}
void CustomSampler_End(MonoObject*) {}

// "MorixEngine.Profiling.Recorder".
void Recorder_DisposeNative(MonoObject*) {}
// Stays false after set_enabled was called with true, since the setter below drops its value.
bool Recorder_get_enabled(MonoObject*) { return false; }
void Recorder_set_enabled(MonoObject*, uint8_t) {}
// Zero here and in the block count means "not measured"; it does not say that the sampled code
// took no time.
int64_t Recorder_get_elapsedNanoseconds(MonoObject*) { return 0; }
int32_t Recorder_get_sampleBlockCount(MonoObject*) { return 0; }

// "MorixEngine.Profiling.Profiler".
bool Profiler_get_supported() { return false; }
// Null even after set_logFile, which logs the error and does not keep the path.
MonoString* Profiler_get_logFile() { return nullptr; }
void Profiler_set_logFile(MonoString*) { LogNotSupported(); }
bool Profiler_get_enableBinaryLog() { return false; }
// The value is not looked at, so switching the binary log off logs the same error as switching it
// on. The same holds for set_enabled below.
void Profiler_set_enableBinaryLog(uint8_t) { LogNotSupported(); }
bool Profiler_get_enabled() { return false; }
void Profiler_set_enabled(uint8_t) { LogNotSupported(); }
// The file is not opened, so a missing or damaged one goes unreported.
void Profiler_AddFramesFromFile(MonoString*) {}
// The two names are converted to native strings and then dropped; no thread is registered under
// them. The void casts only mark the locals as used, to keep the compiler from warning.
void Profiler_BeginThreadProfiling(MonoString* threadGroupName, MonoString* threadName)
{
    const String group = ConvertManagedStringArgument(threadGroupName);
    const String name = ConvertManagedStringArgument(threadName);
    (void)group;
    (void)name;
}
void Profiler_EndThreadProfiling() {}
// Samples are neither opened nor counted, so EndSample without a matching begin has no effect.
void Profiler_BeginSample(MonoString*, MonoObject*) {}
void Profiler_BeginSampleOnly(MonoString*) {}
void Profiler_EndSample() {}
int32_t Profiler_get_maxNumberOfSamplesPerFrame() { return 0; }
// The limit is dropped, and the getter above goes on answering 0.
void Profiler_set_maxNumberOfSamplesPerFrame(int32_t) {}
// The 32-bit and the 64-bit form agree on 0. Neither asks the memory system, unlike the totals
// further down.
uint32_t Profiler_get_usedHeapSize() { return 0; }
int64_t Profiler_get_usedHeapSizeLong() { return 0; }
int64_t Profiler_GetRuntimeMemorySizeLong(MonoObject*) { return 0; }
int64_t Profiler_GetMonoHeapSizeLong() { return 0; }
int64_t Profiler_GetMonoUsedSizeLong() { return 0; }
// The answer is the memory system's own verdict on the requested size; no range is checked here.
bool Profiler_SetTempAllocatorRequestedSize(uint32_t size) { return GetMemorySystem().SetTempAllocatorRequestedSize(size); }
// The managed signature is 32 bits wide, so a size above 4294967295 would keep only its low 32
// bits. The totals below return 64 bits instead.
uint32_t Profiler_GetTempAllocatorSize() { return static_cast<uint32_t>(GetMemorySystem().GetTempAllocatorSize()); }
int64_t Profiler_GetTotalAllocatedMemoryLong() { return static_cast<int64_t>(GetMemorySystem().GetTotalAllocatedMemory()); }
int64_t Profiler_GetTotalUnusedReservedMemoryLong() { return static_cast<int64_t>(GetMemorySystem().GetTotalUnusedReservedMemory()); }
int64_t Profiler_GetTotalReservedMemoryLong() { return static_cast<int64_t>(GetMemorySystem().GetTotalReservedMemory()); }

// "MorixEngine.PlayerConnectionInternal".
bool PlayerConnectionInternal_IsConnected() { return false; }
void PlayerConnectionInternal_Initialize() {}
void PlayerConnectionInternal_RegisterInternal(MonoString*) {}
void PlayerConnectionInternal_UnregisterInternal(MonoString*) {}
void PlayerConnectionInternal_SendMessage(MonoString*, MonoArray*, int32_t) {}
void PlayerConnectionInternal_PollInternal() {}
void PlayerConnectionInternal_DisconnectAll() {}

// Expands to two initializers, the name and the type-erased address, in the member order of
// NamedCall. Swapping those members would break the rows of all four tables.
#define MORIX_CALL(name, function) name, reinterpret_cast<const void*>(&function)
// One row of a registration table. Keeping name and function together means that adding or
// removing a call cannot shift names against functions, as could happen with two parallel arrays.
struct NamedCall
{
    // The full managed name, written as namespace, class, two colons and method. It must match the
    // managed declaration letter for letter.
    const char* name;
    // The signature is lost here, so the compiler cannot check the parameters against the managed
    // declaration; a changed parameter list has to be changed on both sides.
    const void* function;
};

// clang-format off
const NamedCall kSamplerCalls[] = {
    {MORIX_CALL("MorixEngine.Profiling.Sampler::get_name", Sampler_get_name)},
    {MORIX_CALL("MorixEngine.Profiling.Sampler::GetRecorderInternal", Sampler_GetRecorderInternal)},
    {MORIX_CALL("MorixEngine.Profiling.Sampler::GetSamplerInternal", Sampler_GetSamplerInternal)},
    {MORIX_CALL("MorixEngine.Profiling.Sampler::GetSamplerNamesInternal", Sampler_GetSamplerNamesInternal)},
    {MORIX_CALL("MorixEngine.Profiling.CustomSampler::CreateInternal", CustomSampler_CreateInternal)},
    {MORIX_CALL("MorixEngine.Profiling.CustomSampler::Begin", CustomSampler_Begin)},
    {MORIX_CALL("MorixEngine.Profiling.CustomSampler::BeginWithObject", CustomSampler_BeginWithObject)},
    {MORIX_CALL("MorixEngine.Profiling.CustomSampler::End", CustomSampler_End)},
};
const NamedCall kRecorderCalls[] = {
    {MORIX_CALL("MorixEngine.Profiling.Recorder::DisposeNative", Recorder_DisposeNative)},
    {MORIX_CALL("MorixEngine.Profiling.Recorder::get_enabled", Recorder_get_enabled)},
    {MORIX_CALL("MorixEngine.Profiling.Recorder::set_enabled", Recorder_set_enabled)},
    {MORIX_CALL("MorixEngine.Profiling.Recorder::get_elapsedNanoseconds", Recorder_get_elapsedNanoseconds)},
    {MORIX_CALL("MorixEngine.Profiling.Recorder::get_sampleBlockCount", Recorder_get_sampleBlockCount)},
};
const NamedCall kProfilerCalls[] = {
    {MORIX_CALL("MorixEngine.Profiling.Profiler::get_supported", Profiler_get_supported)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::get_logFile", Profiler_get_logFile)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::set_logFile", Profiler_set_logFile)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::get_enableBinaryLog", Profiler_get_enableBinaryLog)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::set_enableBinaryLog", Profiler_set_enableBinaryLog)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::get_enabled", Profiler_get_enabled)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::set_enabled", Profiler_set_enabled)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::AddFramesFromFile", Profiler_AddFramesFromFile)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::BeginThreadProfiling", Profiler_BeginThreadProfiling)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::EndThreadProfiling", Profiler_EndThreadProfiling)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::BeginSample", Profiler_BeginSample)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::BeginSampleOnly", Profiler_BeginSampleOnly)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::EndSample", Profiler_EndSample)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::get_maxNumberOfSamplesPerFrame", Profiler_get_maxNumberOfSamplesPerFrame)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::set_maxNumberOfSamplesPerFrame", Profiler_set_maxNumberOfSamplesPerFrame)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::get_usedHeapSize", Profiler_get_usedHeapSize)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::get_usedHeapSizeLong", Profiler_get_usedHeapSizeLong)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::GetRuntimeMemorySizeLong", Profiler_GetRuntimeMemorySizeLong)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::GetMonoHeapSizeLong", Profiler_GetMonoHeapSizeLong)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::GetMonoUsedSizeLong", Profiler_GetMonoUsedSizeLong)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::SetTempAllocatorRequestedSize", Profiler_SetTempAllocatorRequestedSize)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::GetTempAllocatorSize", Profiler_GetTempAllocatorSize)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::GetTotalAllocatedMemoryLong", Profiler_GetTotalAllocatedMemoryLong)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::GetTotalUnusedReservedMemoryLong", Profiler_GetTotalUnusedReservedMemoryLong)},
    {MORIX_CALL("MorixEngine.Profiling.Profiler::GetTotalReservedMemoryLong", Profiler_GetTotalReservedMemoryLong)},
};
const NamedCall kPlayerConnectionCalls[] = {
    {MORIX_CALL("MorixEngine.PlayerConnectionInternal::IsConnected", PlayerConnectionInternal_IsConnected)},
    {MORIX_CALL("MorixEngine.PlayerConnectionInternal::Initialize", PlayerConnectionInternal_Initialize)},
    {MORIX_CALL("MorixEngine.PlayerConnectionInternal::RegisterInternal", PlayerConnectionInternal_RegisterInternal)},
    {MORIX_CALL("MorixEngine.PlayerConnectionInternal::UnregisterInternal", PlayerConnectionInternal_UnregisterInternal)},
    {MORIX_CALL("MorixEngine.PlayerConnectionInternal::SendMessage", PlayerConnectionInternal_SendMessage)},
    {MORIX_CALL("MorixEngine.PlayerConnectionInternal::PollInternal", PlayerConnectionInternal_PollInternal)},
    {MORIX_CALL("MorixEngine.PlayerConnectionInternal::DisconnectAll", PlayerConnectionInternal_DisconnectAll)},
};
// clang-format on
#undef MORIX_CALL

// Count is deduced from the array, so the tables need no null terminator, and a new row is
// registered without a number to update. The recorder table, for example, gives Count 5.
template<size_t Count>
void RegisterCalls(const NamedCall (&calls)[Count])
{
    for (const NamedCall& call : calls)
        RegisterInternalCall(call.name, call.function);
}
} // namespace

// Registers the Sampler calls as well as the CustomSampler ones, since both classes share a table.
void RegisterCustomSamplerBindings() { RegisterCalls(kSamplerCalls); }
void RegisterRecorderBindings() { RegisterCalls(kRecorderCalls); }
void RegisterProfilerBindings() { RegisterCalls(kProfilerCalls); }
void RegisterPlayerConnectionInternalBindings() { RegisterCalls(kPlayerConnectionCalls); }
} // namespace morix
