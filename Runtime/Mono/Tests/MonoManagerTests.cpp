/*
 * Checks how the scripting runtime is booted and shut down, which folders it searches, and how
 * native libraries and plug-ins are found for it. Work that needs a fresh process sits in child
 * scenarios: a test prepares a data folder, RunChild runs one scenario by name, and the test
 * judges the exit code or signal and the printed text. With the recording runtime in the data
 * folder, the text between the "--- calls" and "--- end" markers is the list of calls the boot
 * made. The later tests run in the test process itself and rely on a runtime that is already
 * booted there.
 */
#include "Runtime/Mono/MonoManager.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Runtime/Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeLoader.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace
{
using test::RunChild;
using test::TemporaryDataFolder;

void ModuleInternalCall() {}
// The name given here is the text expected as the last mono_add_internal_call line of the boot,
// after the engine's own log bindings.
void RegisterModuleBindings() { RegisterInternalCall("Morix.Tests.Module::Call", reinterpret_cast<const void*>(&ModuleInternalCall)); }
void RegisterTestModule()
{
    // Of the three callbacks only the middle one does anything; it is the one that must run during
    // the boot for the binding to appear among the calls.
    RegisterModuleCallbacks(
        GetModuleCallbackLists(), [] {}, &RegisterModuleBindings, [] {});
}
const ModuleRegistrationFunction kTestModules[] = {&RegisterTestModule};
const ModuleRegistrationTable kTestModuleTable = {kTestModules, 1};

// Gets the call list from a function that the recording runtime exports. Another runtime library
// lacks that symbol, so the fixed text comes back and a comparison fails with a readable reason
// instead of a crash. The boot scenario calls this after the clean-up, so the library handle must
// still be usable then.
const char* RecordedCalls()
{
    using CallsFunction = const char* (*)();
    auto calls = reinterpret_cast<CallsFunction>(dlsym(GetScriptingRuntimeLibraryHandle(), "morix_recording_runtime_calls"));
    return calls != nullptr ? calls() : "(no recording runtime)";
}

// The boot and the shutdown over the recording runtime, with one engine module that
// registers a binding; prints the calls the runtime received.
MORIX_CHILD_SCENARIO(BootWithRecordingRuntime)
{
    // The table has to be in place before the start, because module bindings are registered during
    // the boot. It is a namespace-level constant, so the pointer stays valid for the whole
    // process.
    SetModuleRegistrationTable(&kTestModuleTable);
    std::printf("initialized before %d\n", IsScriptingRuntimeInitialized() ? 1 : 0);
    const bool started = StartScriptingRuntime(argc, argv);
    std::printf("initialized after %d\n", IsScriptingRuntimeInitialized() ? 1 : 0);
    // The clean-up runs only after a successful start. After a failed one the state and the calls
    // are still printed, so the test's failure message shows how far the boot came.
    if (started)
        CleanupScriptingRuntime();
    std::printf("initialized after cleanup %d\n", IsScriptingRuntimeInitialized() ? 1 : 0);
    // Each recorded call ends in its own newline, so the end marker starts a line without one
    // being added here.
    std::printf("--- calls\n%s--- end\n", RecordedCalls());
    return started ? 0 : 1;
}

// The boot entry called as the player does, but without an argument vector.
MORIX_CHILD_SCENARIO(BootWithoutArguments)
{
    // Both strings are filled by the call, but only the library path is passed on; the folders
    // given to the boot below are made-up ones that the test can recognise in the recorded calls.
    String libraryPath;
    String runtimeFolder;
    GetScriptingRuntimeLibraryPath(libraryPath, runtimeFolder);
    dynamic_array<String> paths;
    paths.push_back(String("/assemblies"));
    // Calls the inner boot entry directly, with a count of 0 and a null vector, since
    // StartScriptingRuntime would pass on this process's real arguments.
    const bool started = InitializeScriptingRuntime(paths, String("/config"), String("/managed"), libraryPath, 0, nullptr, nullptr);
    std::printf("--- calls\n%s--- end\n", RecordedCalls());
    return started ? 0 : 1;
}

// After the runtime's shutdown the engine's handlers have the faults the runtime took.
MORIX_CHILD_SCENARIO(RaiseAfterCleanup)
{
    // Exit code 1 stands for a failed boot and 3 for a raise that returned, so neither can be
    // mistaken for death by a signal.
    if (!StartScriptingRuntime(argc, argv))
        return 1;
    CleanupScriptingRuntime();
    std::printf("raising %s\n", argv[argc - 1]);
    // The signal is expected to kill the process, which would discard text still held in the
    // stdout buffer.
    std::fflush(stdout);
    // The signal's name is the last argument, as the test passes it; anything other than SIGFPE
    // raises SIGSEGV.
    raise(std::string(argv[argc - 1]) == "SIGFPE" ? SIGFPE : SIGSEGV);
    return 3;
}

// Returns the text between the first begin marker and the first end marker found from there on, or
// an empty text when either is absent. With a 10-character begin marker at 40 and the end marker
// at 65, it copies 15 characters from 50. The end marker must not occur inside the begin marker,
// or the length would wrap around.
std::string Between(const std::string& text, const std::string& begin, const std::string& end)
{
    const size_t start = text.find(begin);
    const size_t stop = text.find(end, start);
    return start == std::string::npos || stop == std::string::npos ? std::string()
                                                                   : text.substr(start + begin.size(), stop - start - begin.size());
}

// The child is expected to report this same executable as its program, so the parent can work out
// the paths in the expected calls from its own link. The link exists on Linux only.
std::string Program() { return std::filesystem::read_symlink("/proc/self/exe").string(); }
} // namespace

// The boot's steps in their order and with their values, for both runtime versions.
TEST(MonoManager, BootMakesItsCallsInOrder)
{
    // One boot configuration with what must follow from it: the folder whose etc goes to
    // mono_set_dirs, and the version text given to mono_jit_init_version. An empty configuration
    // selects the legacy pair.
    struct Case
    {
        const char* bootConfig;
        const char* runtimeFolder;
        const char* runtimeVersion;
    };
    for (const Case& c : {Case{"scripting-runtime-version=latest\n", "MonoBleedingEdge", "v4.0.30319"}, Case{"", "Mono", "v2.0.50727"}})
    {
        // Made anew for each case, since the configuration differs, and kept alive until the child
        // has ended and its output has been checked.
        TemporaryDataFolder folder(c.bootConfig, MORIX_RECORDING_RUNTIME);
        const test::ChildResult result = RunChild("BootWithRecordingRuntime", folder.Path());
        ASSERT_EQ(result.exitCode, 0) << result.output;
        const std::string data = folder.Path();
        const std::string program = Program();
        const std::string programFolder = std::filesystem::path(program).parent_path().string();
        // The search path list is written with its separators visible: one \0 ends each path and a
        // further one ends the list, so a single folder is followed by two. The domain's
        // configuration is derived from the program: for /opt/t/tests it is the folder /opt/t and
        // the file /opt/t/tests.config.
        const std::string expected = "mono_set_find_plugin_callback set\n"
                                     "mono_dl_fallback_register set nodata\n"
                                     "mono_class_get_userdata_offset\n"
                                     "mono_set_dirs '" +
                                     data + "/Managed' '" + data + "/" + c.runtimeFolder +
                                     "/etc'\n"
                                     "mono_set_assemblies_path_null_separated " +
                                     data +
                                     "/Managed\\0\\0\n"
                                     "mono_set_signal_chaining 1 after-handlers\n"
                                     "mono_parse_default_optimizations null\n"
                                     "mono_set_defaults 0 90\n"
                                     "mono_morix_runtime_set_main_args 1 '" +
                                     program +
                                     "'\n"
                                     "mono_morix_set_data_dir '" +
                                     data +
                                     "/Managed'\n"
                                     "mono_jit_init_version 'Morix Root Domain' '" +
                                     c.runtimeVersion +
                                     "'\n"
                                     "mono_config_parse null\n"
                                     "mono_thread_current\n"
                                     "mono_thread_set_main current\n"
                                     "mono_morix_domain_set_config root '" +
                                     programFolder + "' '" + program +
                                     ".config'\n"
                                     "mono_morix_set_embeddinghostname 'Morix'\n"
                                     "mono_runtime_unhandled_exception_policy_set 0\n"
                                     "mono_add_internal_call 'MorixEngine.DebugLogHandler::Internal_Log'\n"
                                     "mono_add_internal_call 'MorixEngine.DebugLogHandler::Internal_LogException'\n"
                                     "mono_add_internal_call 'Morix.Tests.Module::Call'\n"
                                     "mono_get_root_domain\n"
                                     "mono_morix_jit_cleanup root\n";
        // The whole text is compared, so an additional, missing or moved call fails as well as a
        // wrong value.
        EXPECT_EQ(Between(result.output, "--- calls\n", "--- end"), expected);
        EXPECT_TRUE(test::HasLinesInOrder(result.output, {"initialized before 0", "initialized after 1", "initialized after cleanup 0"}))
            << result.output;
        EXPECT_TRUE(test::HasLinesInOrder(
            result.output, {"Mono path[0] = '" + data + "/Managed'\n", "Mono config path = '" + data + "/" + c.runtimeFolder + "/etc'\n"}))
            << result.output;
        // Without an override on the command line there is one search folder, so no second entry
        // may be printed.
        EXPECT_EQ(result.output.find("Mono path[1]"), std::string::npos) << result.output;
    }
}

TEST(MonoManager, NullArgumentVectorBecomesOneEmptyText)
{
    TemporaryDataFolder folder("scripting-runtime-version=latest\n", MORIX_RECORDING_RUNTIME);
    const test::ChildResult result = RunChild("BootWithoutArguments", folder.Path());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The count stays 0 although one empty text is handed over, so the runtime never receives a
    // null vector.
    EXPECT_NE(result.output.find("mono_morix_runtime_set_main_args 0 ''\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("mono_set_assemblies_path_null_separated /assemblies\\0\\0\n"), std::string::npos) << result.output;
}

// The command line's override folder is searched first, only when it exists.
TEST(MonoManager, OverrideSearchFolderComesFirstWhenItExists)
{
    TemporaryDataFolder folder("scripting-runtime-version=latest\n", MORIX_RECORDING_RUNTIME);
    const std::string data = folder.Path();
    const std::string existing = data + "/Managed";
    const std::string managed = data + "/Managed";
    // Any folder that exists and differs from Managed will do as the override; this one comes with
    // the built test data.
    const std::string other = test::BuiltDataFolder() + "/Mono";

    const test::ChildResult overridden = RunChild("BootWithRecordingRuntime", data, {"-overrideMonoSearchPath", other});
    ASSERT_EQ(overridden.exitCode, 0) << overridden.output;
    EXPECT_TRUE(test::HasLinesInOrder(overridden.output,
                                      {"Mono path[0] = '" + other + "'\n", "Mono path[1] = '" + managed + "'\n", "Mono config path = '"}))
        << overridden.output;
    // The first search folder is also the assembly folder given to mono_set_dirs, so the override
    // changes that call too.
    EXPECT_NE(overridden.output.find("mono_set_dirs '" + other + "' '"), std::string::npos) << overridden.output;
    EXPECT_NE(overridden.output.find("mono_set_assemblies_path_null_separated " + other + "\\0" + managed + "\\0\\0\n"), std::string::npos)
        << overridden.output;

    // A missing override folder is dropped without failing the boot: Managed moves back to index 0
    // and no index 1 is printed.
    const test::ChildResult missing = RunChild("BootWithRecordingRuntime", data, {"-overrideMonoSearchPath", data + "/NoSuchFolder"});
    ASSERT_EQ(missing.exitCode, 0) << missing.output;
    EXPECT_TRUE(test::HasLinesInOrder(missing.output, {"Mono path[0] = '" + managed + "'\n", "Mono config path = '"})) << missing.output;
    EXPECT_EQ(missing.output.find("Mono path[1]"), std::string::npos) << missing.output;
}

// The runtime's clean-up leaves SIGFPE on a freed handler of its own; the engine's takes it
// back, while SIGSEGV ends the process by the default action.
TEST(MonoManager, AfterCleanupFaultsReachTheEngineHandlerOrTheDefault)
{
    // Uses the built data folder instead of a temporary one with the recording runtime, because
    // the signal handlers of a real runtime are what is tested.
    const test::ChildResult fpe = RunChild("RaiseAfterCleanup", test::BuiltDataFolder(), {"SIGFPE"});
    // The engine's handler prints its message and a stack trace and then aborts, so the process
    // ends by SIGABRT and not by the SIGFPE that was raised.
    EXPECT_EQ(fpe.signal, SIGABRT) << fpe.output;
    EXPECT_TRUE(test::HasLinesInOrder(fpe.output, {"raising SIGFPE", "Receiving unhandled NULL exception\n", "#0  0x"})) << fpe.output;

    const test::ChildResult segv = RunChild("RaiseAfterCleanup", test::BuiltDataFolder(), {"SIGSEGV"});
    EXPECT_EQ(segv.signal, SIGSEGV) << segv.output;
    EXPECT_EQ(segv.output.find("Receiving unhandled NULL exception"), std::string::npos) << segv.output;
}

// Starts nothing itself; it reads what the boot of this test process left behind.
TEST(MonoManager, BootLeavesItsFoldersAndOffset)
{
    EXPECT_TRUE(IsScriptingRuntimeInitialized());
    ASSERT_EQ(GetRuntimeSearchPaths().size(), 1u);
    const std::string managed = test::BuiltDataFolder() + "/Managed";
    EXPECT_EQ(std::string(GetRuntimeSearchPaths()[0].c_str()), managed);
    // The same folder spelled with a detour through its parent must match, so a plain text
    // comparison of paths would not be enough.
    EXPECT_TRUE(IsAssemblySearchFolder(String((managed + "/../Managed").c_str())));
    // A folder that exists but is not searched, and below it one that does not exist, both give
    // false.
    EXPECT_FALSE(IsAssemblySearchFolder(String((test::BuiltDataFolder() + "/Mono").c_str())));
    EXPECT_FALSE(IsAssemblySearchFolder(String("/no/such/folder")));
    EXPECT_EQ(std::string(GetRuntimeFallbackLibraryFolder()), test::BuiltDataFolder() + "/Mono/x86_64");
    // Mono keeps no user-data slot in its classes (the value lives beside them).
    EXPECT_EQ(GetClassUserDataOffset(), -1);
}

TEST(MonoManager, LibraryFallbackOpensFromTheFallbackFolder)
{
    char* error = nullptr;
    // Captures the printed lines from here on, so that the full text can be compared after all the
    // failing calls.
    test::PrintedLines printed;
    // A name that is an existing path is the runtime's own business.
    EXPECT_EQ(RuntimeFallbackLoadLibrary(MORIX_FALLBACK_PROBE, 0, &error, nullptr), nullptr);

    // A bare file name is looked up in the fallback folder, as the path in the failure message
    // further down shows.
    void* library = RuntimeFallbackLoadLibrary("morix_fallback_probe.so", 0, &error, nullptr);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(RuntimeFallbackLookupSymbol(library, "morix_fallback_probe_value", &error, nullptr), nullptr);
    // Each failure is provoked twice, with and without a place for the error. Both return null,
    // but only the call with one prints a line, hence two lines for four failures.
    EXPECT_EQ(RuntimeFallbackLookupSymbol(library, "no_such_symbol", nullptr, nullptr), nullptr);
    EXPECT_EQ(RuntimeFallbackLookupSymbol(library, "no_such_symbol", &error, nullptr), nullptr);
    EXPECT_EQ(RuntimeFallbackCloseLibrary(library, nullptr), nullptr);

    EXPECT_EQ(RuntimeFallbackLoadLibrary("libno_such_library.so", 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(RuntimeFallbackLoadLibrary("libno_such_library.so", 0, &error, nullptr), nullptr);
    // Lines only where the runtime asked for an error.
    EXPECT_EQ(printed.Text(), "Fallback handler could not load symbol no_such_symbol\n"
                              "Fallback handler could not load library " +
                                  test::BuiltDataFolder() + "/Mono/x86_64/libno_such_library.so\n");

    // A managed import that only the fallback folder holds.
    const MonoObject* boxed = test::CallTestMethod("NativeLibraries", "FallbackValue");
    ASSERT_NE(boxed, nullptr);
    // The integer of a boxed object follows the object's header, taken here as 16 bytes, which is
    // two pointers on a 64-bit build.
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(boxed) + 16), 4242);
}

// The runtime's plug-in callback asks the plug-in loader for the last path component under
// the latest runtime and for the whole name under the legacy one.
TEST(MonoManager, PluginCallbackMapsNamesByRuntimeVersion)
{
    // The version is a process-wide setting that other tests depend on. It is put back before the
    // managed call below, and the checks between are EXPECTs, which do not leave the test early.
    const int32_t saved = GetScriptingRuntimeVersion();
    const std::string plugins = test::BuiltDataFolder() + "/Plugins/x86_64/";
    SetScriptingRuntimeVersion(kScriptingRuntimeLatest);
    // The folders in the name are dropped, then the loader adds the lib prefix and the .so ending
    // and finds the file in the plug-in folder.
    EXPECT_EQ(std::string(FindNativePluginForRuntime("sub/folder/MorixPluginProbe")), plugins + "libMorixPluginProbe.so");
    SetScriptingRuntimeVersion(kScriptingRuntimeLegacy);
    // The whole name matches no plug-in here, so it comes back unchanged and the runtime can try
    // it itself.
    EXPECT_EQ(std::string(FindNativePluginForRuntime("other/folder/MorixPluginProbe")), "other/folder/MorixPluginProbe");
    // The runtime's own folder comes before the plug-in folder.
    EXPECT_EQ(std::string(FindNativePluginForRuntime("RuntimeFolderProbe")), test::BuiltDataFolder() + "/Mono/x86_64/RuntimeFolderProbe");
    SetScriptingRuntimeVersion(saved);

    // A managed import that only the plug-in folder can resolve.
    const MonoObject* boxed = test::CallTestMethod("NativeLibraries", "PluginValue");
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(boxed) + 16), 4242);
}
} // namespace morix
