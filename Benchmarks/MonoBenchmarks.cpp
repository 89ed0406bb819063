// The scripting runtime's hot paths beside the raw runtime calls they wrap: an empty managed
// call, and managed strings turned into engine strings. The binding registration as built is
// timed, and 6,000 raw registrations beside it for scale (no ratio: not the same work). The runtime boots on first use from the
// benchmarks' own data folder.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Foundation/Startup/BootConfig.h"
#include "Runtime/Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Mono/BindingRegistration.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedStrings.h"
#include "Runtime/Mono/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/ScriptingRuntimeLoader.h"
#include "Benchmarks/BenchmarkRuntime.h"

namespace
{
using namespace morix;

// Boots the scripting runtime once and times its call, string and binding paths on it.
// BenchmarkMethod, BenchmarkText and the registration rows reach it through GetRuntime, so the
// first one to run pays for the boot, before its timed loop. A failed boot leaves these members at
// false and null, which the rows turn into a skip. StartBenchmarkRuntime offers the same boot to
// other benchmark files. The runtime can be started while calls is still null, when the assembly
// or class was not found; the registration rows need only started.
struct BenchmarkRuntime
{
    bool started = false;
    MonoClass* calls = nullptr;
};

// The player's start-up of the runtime, once.
const BenchmarkRuntime& GetRuntime()
{
    // A static local is initialised once, so a failed boot is remembered and not tried again.
    static BenchmarkRuntime runtime = [] {
        BenchmarkRuntime booted;
        const std::string data = MORIX_BENCHMARK_DATA_FOLDER;
        // On Linux this link names the running executable. The paths and boot settings come before
        // StartScriptingRuntime, which is itself given nothing but the program name.
        SetApplicationPath(String(std::filesystem::read_symlink("/proc/self/exe").c_str()));
        LocalFileSystem::SetDataFolder(data.c_str());
        GetBootConfigData().InitFromFileFormatted(nullptr, 0, "%s/%s", data.c_str(), "boot.config");
        // An array and not a literal, because the argument list takes writable char pointers. The
        // null after it ends the list and is not in the count of 1.
        char program[] = "morix_foundation_benchmarks";
        char* arguments[] = {program, nullptr};
        booted.started = StartScriptingRuntime(1, arguments);
        if (!booted.started)
            return booted;
        const std::string assemblyPath = data + "/Managed/Morix.Benchmarks.dll";
        MonoAssembly* assembly = g_ScriptingRuntime.mono_domain_assembly_open(g_ScriptingRuntime.mono_domain_get(), assemblyPath.c_str());
        // Each step tests the one before, so a missing assembly ends as a null class and not as a
        // call on a null pointer.
        MonoImage* image = assembly != nullptr ? g_ScriptingRuntime.mono_assembly_get_image(assembly) : nullptr;
        booted.calls = image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, "Morix.Benchmarks", "Calls") : nullptr;
        return booted;
    }();
    return runtime;
}

// Looks the method up by name and parameter count. A null return has already marked the row as
// skipped, so callers just return.
MonoMethod* BenchmarkMethod(benchmark::State& state, const char* name, int parameterCount)
{
    const BenchmarkRuntime& runtime = GetRuntime();
    MonoMethod* method =
        runtime.calls != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(runtime.calls, name, parameterCount) : nullptr;
    if (method == nullptr)
        state.SkipWithError("the scripting runtime did not start");
    return method;
}

MonoString* BenchmarkText(benchmark::State& state)
{
    MonoMethod* text = BenchmarkMethod(state, "Text", 1);
    if (text == nullptr)
        return nullptr;
    // The length comes from the Arg given at registration, 15 or 256, and is passed by address as
    // the runtime expects for value types.
    int32_t length = static_cast<int32_t>(state.range(0));
    void* arguments[] = {&length};
    MonoObject* exception = nullptr;
    return static_cast<MonoString*>(g_ScriptingRuntime.mono_runtime_invoke(text, nullptr, arguments, &exception));
}

void ManagedCallMorix(benchmark::State& state)
{
    MonoMethod* empty = BenchmarkMethod(state, "Empty", 0);
    if (empty == nullptr)
        return;
    // Prepared once, so the loop times the invocation alone.
    ManagedMethodCall call;
    call.InitStatic(empty);
    for (auto _ : state)
        benchmark::DoNotOptimize(call.InvokeNoResult());
}

void ManagedCallPeer(benchmark::State& state)
{
    MonoMethod* empty = BenchmarkMethod(state, "Empty", 0);
    if (empty == nullptr)
        return;
    for (auto _ : state)
    {
        // With this address supplied, the runtime hands a managed exception back here instead of
        // treating it as unhandled.
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(empty, nullptr, nullptr, &exception));
    }
}

void ManagedStringMorix(benchmark::State& state)
{
    MonoString* text = BenchmarkText(state);
    if (text == nullptr)
        return;
    for (auto _ : state)
    {
        // Made and destroyed within the pass, so releasing the string is timed, as the free is in
        // ManagedStringPeer.
        String converted = ManagedStringToEngineString(text);
        benchmark::DoNotOptimize(converted.c_str());
    }
}

void ManagedStringPeer(benchmark::State& state)
{
    MonoString* text = BenchmarkText(state);
    if (text == nullptr)
        return;
    for (auto _ : state)
    {
        char* converted = g_ScriptingRuntime.mono_string_to_utf8(text);
        benchmark::DoNotOptimize(converted);
        // The caller owns the buffer from mono_string_to_utf8, and without this each pass would
        // leak one.
        g_ScriptingRuntime.mono_morix_g_free(converted);
    }
}

// The registration as the boot runs it, over a fresh set of module lists each time.
void BindingRegistrationMorix(benchmark::State& state)
{
    if (!GetRuntime().started)
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    for (auto _ : state)
    {
        ModuleCallbackLists lists;
        RegisterBindings(GetCoreBindingRegistrars(), GetCoreBindingRegistrarCount(), lists);
    }
}

// Only its address is used, as the target of the raw registrations.
void NoInternalCall() {}

void BindingRegistrationPeer(benchmark::State& state)
{
    if (!GetRuntime().started)
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    std::vector<std::string> names;
    // Fifty calls per class name give 120 classes; i = 149 makes "Morix.Benchmarks.Raw2::Call149".
    // Building the names here keeps string work out of the loop.
    for (int i = 0; i < 6000; ++i)
        names.push_back("Morix.Benchmarks.Raw" + std::to_string(i / 50) + "::Call" + std::to_string(i));
    // From the second pass on, the same names are registered again over the existing entries.
    for (auto _ : state)
        for (const std::string& name : names)
            g_ScriptingRuntime.mono_add_internal_call(name.c_str(), reinterpret_cast<const void*>(&NoInternalCall));
}
} // namespace

BENCHMARK(ManagedCallMorix)->Name("BM_ManagedInvokeEmpty/Morix");
BENCHMARK(ManagedCallPeer)->Name("BM_ManagedInvokeEmpty/Peer");
// Arg must agree with the length in the row's name, since BenchmarkText reads only Arg.
BENCHMARK(ManagedStringMorix)->Name("BM_ManagedStringToEngineString15/Morix")->Arg(15);
BENCHMARK(ManagedStringPeer)->Name("BM_ManagedStringToEngineString15/Peer")->Arg(15);
BENCHMARK(ManagedStringMorix)->Name("BM_ManagedStringToEngineString256/Morix")->Arg(256);
BENCHMARK(ManagedStringPeer)->Name("BM_ManagedStringToEngineString256/Peer")->Arg(256);
BENCHMARK(BindingRegistrationMorix)->Name("BM_RegisterAllBindings/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BindingRegistrationPeer)->Name("BM_RawInternalCalls6000")->Unit(benchmark::kMillisecond);

namespace morix::bench
{
// Boots the runtime if nothing has yet, and returns false if that boot failed.
bool StartBenchmarkRuntime() { return GetRuntime().started; }
} // namespace morix::bench
