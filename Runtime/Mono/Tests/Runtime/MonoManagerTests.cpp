/*
 * Checks how the Mono scripting runtime is booted, shut down and handed the game's assemblies, and
 * how the manager then answers questions about images, classes and script caches. Tests that need
 * a fresh process run a child scenario through RunChild and compare what it printed; with the
 * recording runtime that includes the list of runtime calls it received. The other tests work on
 * the runtime already running in this process, either through the boot manager or through a
 * manager made for the one test. Because the manager slot, current folder, boot configuration,
 * runtime version and function table are shared by the process, tests that change them put them
 * back, usually through scoped helpers whose declaration order matters.
 */
#include "Runtime/Mono/Runtime/MonoManager.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Startup/BootConfig.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeSteps.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptingTestClasses.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RunChild;
using test::TemporaryDataFolder;

// Only the address of this empty function is used; the tests look for its registered name in the
// recorded calls and do not run it.
void ModuleInternalCall() {}
// The name given here must match the last mono_add_internal_call line expected in
// BootMakesItsCallsInOrder, which proves that module bindings follow the core ones.
void RegisterModuleBindings() { RegisterInternalCall("Morix.Tests.Module::Call", reinterpret_cast<const void*>(&ModuleInternalCall)); }
void RegisterTestModule()
{
    // Of the three callbacks only the middle one does something, so the single trace this module
    // leaves in a boot is its one registered binding.
    RegisterModuleCallbacks(
        GetModuleCallbackLists(), [] {}, &RegisterModuleBindings, [] {});
}
const ModuleRegistrationFunction kTestModules[] = {&RegisterTestModule};
// The 1 is the length of kTestModules and has to grow with it, or an added module would not be
// registered.
const ModuleRegistrationTable kTestModuleTable = {kTestModules, 1};

// Fetches the call list by symbol name from the loaded runtime library. With a library that lacks
// the symbol the result is a fixed text, so a comparison fails with a readable message instead of
// calling a null pointer.
const char* RecordedCalls()
{
    using CallsFunction = const char* (*)();
    // Both scenarios get here after CleanupScriptingRuntime, so the library handle has to remain
    // usable beyond the shutdown.
    auto calls = reinterpret_cast<CallsFunction>(dlsym(GetScriptingRuntimeLibraryHandle(), "morix_recording_runtime_calls"));
    return calls != nullptr ? calls() : "(no recording runtime)";
}

// The boot and the shutdown over the recording runtime, with one engine module that
// registers a binding; prints the calls the runtime received.
MORIX_CHILD_SCENARIO(BootWithRecordingRuntime)
{
    // The table must be in place before the start, because the boot itself registers the modules'
    // bindings.
    SetModuleRegistrationTable(&kTestModuleTable);
    std::printf("initialized before %d\n", IsScriptingRuntimeInitialized() ? 1 : 0);
    const bool started = StartScriptingRuntime(argc, argv);
    std::printf("initialized after %d\n", IsScriptingRuntimeInitialized() ? 1 : 0);
    // The clean-up runs only after a successful start, while the state is printed either way, so a
    // failed boot still shows its three lines and its calls.
    if (started)
        CleanupScriptingRuntime();
    std::printf("initialized after cleanup %d\n", IsScriptingRuntimeInitialized() ? 1 : 0);
    // Between cuts the output at these two markers. No newline is printed ahead of the end marker,
    // because each recorded call already ends with its own.
    std::printf("--- calls\n%s--- end\n", RecordedCalls());
    return started ? 0 : 1;
}

// The boot entry called as the player does, but without an argument vector, and with steps of
// its own, which say when they run.
MORIX_CHILD_SCENARIO(BootWithoutArguments)
{
    // Static, because the boot receives only the address and the remove step is still called
    // through it at shutdown, after InitializeScriptingRuntime has returned.
    static const ScriptingRuntimeSteps steps = {
        .installRuntimeServices = [] { std::printf("step: install services\n"); },
        .registerBindings = [] { std::printf("step: register bindings\n"); },
        .removeRuntimeServices = [] { std::printf("step: remove services\n"); },
    };
    String libraryPath;
    String runtimeFolder;
    // Both arguments are filled by the call; the library path is then handed to the boot so that
    // it opens the same library a normal start would.
    GetScriptingRuntimeLibraryPath(libraryPath, runtimeFolder);
    dynamic_array<String> paths;
    paths.push_back(String("/assemblies"));
    // The count 0 and the null vector are the case under test; the parent expects the recorded
    // line "mono_morix_runtime_set_main_args 0 ''" for them.
    const bool started = InitializeScriptingRuntime(paths, String("/config"), String("/managed"), libraryPath, 0, nullptr, nullptr, &steps);
    // This line and "shut down" bracket the clean-up, so the parent can tell from their order that
    // the remove step ran during the shutdown and not during the boot.
    std::printf("booted\n");
    if (started)
        CleanupScriptingRuntime();
    std::printf("shut down\n");
    std::printf("--- calls\n%s--- end\n", RecordedCalls());
    return started ? 0 : 1;
}

// After the runtime's shutdown the engine's handlers have the faults the runtime took.
MORIX_CHILD_SCENARIO(RaiseAfterCleanup)
{
    // The exit codes tell the outcomes apart: 1 means the runtime did not start, 3 means the raise
    // came back. The parent expects death by a signal, so either code fails its test.
    if (!StartScriptingRuntime(argc, argv))
        return 1;
    CleanupScriptingRuntime();
    std::printf("raising %s\n", argv[argc - 1]);
    // A process killed by a signal does not flush its stdio buffers, so without this the "raising"
    // line could be lost and the parent could not find it.
    std::fflush(stdout);
    // The last argument picks the signal: "SIGFPE" raises that one, and any other text raises
    // SIGSEGV.
    raise(std::string(argv[argc - 1]) == "SIGFPE" ? SIGFPE : SIGSEGV);
    return 3;
}

// Returns the text between two markers, both left out, or an empty string when either is absent.
// With "x--- calls\nA\n--- end" and the markers used here the result is "A\n".
std::string Between(const std::string& text, const std::string& begin, const std::string& end)
{
    const size_t start = text.find(begin);
    // The search starts at the begin marker and not behind it, so the end marker must not be
    // contained in the begin marker. If the begin marker was not found, start is npos and this
    // search finds nothing either.
    const size_t stop = text.find(end, start);
    return start == std::string::npos || stop == std::string::npos ? std::string()
                                                                   : text.substr(start + begin.size(), stop - start - begin.size());
}

// Reads the running executable's path from the link that Linux keeps in /proc. The tests compare
// it with what the child reports, which works because the child runs the same executable.
std::string Program() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// The core registrars' names in registration order, as the registrars register them (each
// binding group's own test holds its names to the list they must be).
std::string CoreRegistrarCalls()
{
    // Each name is wrapped in the exact text the recording runtime prints for a registration, so
    // the result can be spliced into the expected call list as it is.
    std::string calls;
    for (const std::string& name : test::RecordCoreBindingNames())
        calls += "mono_add_internal_call '" + name + "'\n";
    return calls;
}

// The quality settings' properties, getter then setter per field, then the two colour-space
// getters; then the time's and the log handler's calls, the Debug registrar coming after the
// Time registrar in the table.
TEST(MonoManager, SettingsTimeAndLogHandlerCallsAreRegisteredInOrder)
{
    std::vector<std::string> names;
// The included list invokes this macro for each field. The expansion uses only the property,
// turned into text, so a field whose property is "x" adds "get_x" and then "set_x"; a field added
// to the list is covered here without a change.
#define MORIX_QUALITY_FIELD(property, field, Type, Setter)                                                                                 \
    names.push_back("MorixEngine.QualitySettings::get_" #property);                                                                        \
    names.push_back("MorixEngine.QualitySettings::set_" #property);
#include "Runtime/Settings/QualitySettingsFields.inc"
#undef MORIX_QUALITY_FIELD
    // These two properties are read-only in the bindings and are not part of the field list, so
    // they are added by hand behind it.
    names.push_back("MorixEngine.QualitySettings::get_desiredColorSpace");
    names.push_back("MorixEngine.QualitySettings::get_activeColorSpace");
// The same technique for the time bindings: the method's name becomes the end of the managed name,
// and the native function is ignored.
#define MORIX_TIME_BINDING(method, function) names.push_back("MorixEngine.Time::" #method);
#include "Runtime/Mono/Bindings/Application/TimeBindings.inc"
#undef MORIX_TIME_BINDING
    names.push_back("MorixEngine.DebugLogHandler::Internal_Log");
    names.push_back("MorixEngine.DebugLogHandler::Internal_LogException");
    test::ExpectRegisteredOnceInOrder(names);
}

// The boot's steps in their order and with their values, for both runtime versions: the core
// module's registrars before the modules'.
TEST(MonoManager, BootMakesItsCallsInOrder)
{
    // One row pairs the text of the boot configuration with the folder and version it must lead
    // to.
    struct Case
    {
        const char* bootConfig;
        const char* runtimeFolder;
        const char* runtimeVersion;
    };
    // The second row has an empty configuration, which shows that a boot without the version key
    // takes the legacy folder "Mono" and version v2.0.50727.
    for (const Case& c : {Case{"scripting-runtime-version=latest\n", "MonoBleedingEdge", "v4.0.30319"}, Case{"", "Mono", "v2.0.50727"}})
    {
        // The second argument puts the recording runtime in place of the real one, so the child
        // boots without running any managed code.
        TemporaryDataFolder folder(c.bootConfig, MORIX_RECORDING_RUNTIME);
        const test::ChildResult result = RunChild("BootWithRecordingRuntime", folder.Path());
        ASSERT_EQ(result.exitCode, 0) << result.output;
        const std::string data = folder.Path();
        // The child is handed no path to itself, so the expected program path and its folder are
        // worked out here in the parent.
        const std::string program = Program();
        const std::string programFolder = std::filesystem::path(program).parent_path().string();
        // The whole call list is compared as one text, so an extra, absent or moved call fails.
        // Only the data folder, runtime folder, version and program path vary. The "\\0" is a
        // backslash and a zero as the recorder prints them, not a null byte: one ends the last
        // path and the second ends the list.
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
                                     "mono_runtime_unhandled_exception_policy_set 0\n" +
                                     CoreRegistrarCalls() +
                                     "mono_add_internal_call 'Morix.Tests.Module::Call'\n"
                                     "mono_get_root_domain\n"
                                     "mono_morix_jit_cleanup root\n";
        // If the child printed no markers, Between gives an empty string and the comparison fails
        // here.
        EXPECT_EQ(Between(result.output, "--- calls\n", "--- end"), expected);
        // The state has to go from 0 to 1 and back to 0, which shows that the clean-up resets it.
        EXPECT_TRUE(test::HasLinesInOrder(result.output, {"initialized before 0", "initialized after 1", "initialized after cleanup 0"}))
            << result.output;
        EXPECT_TRUE(test::HasLinesInOrder(
            result.output, {"Mono path[0] = '" + data + "/Managed'\n", "Mono config path = '" + data + "/" + c.runtimeFolder + "/etc'\n"}))
            << result.output;
        // Without an override on the command line the search list has a single entry, so an index
        // of 1 must not appear.
        EXPECT_EQ(result.output.find("Mono path[1]"), std::string::npos) << result.output;
    }
}

// Boots with an argument count of 0 and a null vector. The runtime must still be given one
// argument, an empty text, while the count stays 0.
TEST(MonoManager, NullArgumentVectorBecomesOneEmptyText)
{
    TemporaryDataFolder folder("scripting-runtime-version=latest\n", MORIX_RECORDING_RUNTIME);
    const test::ChildResult result = RunChild("BootWithoutArguments", folder.Path());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("mono_morix_runtime_set_main_args 0 ''\n"), std::string::npos) << result.output;
    // The only folder handed over was "/assemblies", so the list is that one path, its own
    // terminator and the one that ends the list.
    EXPECT_NE(result.output.find("mono_set_assemblies_path_null_separated /assemblies\\0\\0\n"), std::string::npos) << result.output;
    // The runtime keeps the steps its caller handed the boot until its shutdown.
    EXPECT_TRUE(test::HasLinesInOrder(result.output, {"step: install services\n", "step: register bindings\n", "booted\n",
                                                      "step: remove services\n", "shut down\n"}))
        << result.output;
}

// The command line's override folder is searched first, only when it exists.
TEST(MonoManager, OverrideSearchFolderComesFirstWhenItExists)
{
    TemporaryDataFolder folder("scripting-runtime-version=latest\n", MORIX_RECORDING_RUNTIME);
    const std::string data = folder.Path();
    const std::string existing = data + "/Managed";
    const std::string managed = data + "/Managed";
    // This folder exists in the built data but is not the data folder's own "Managed", so finding
    // it at index 0 can only come from the command line.
    const std::string other = test::BuiltDataFolder() + "/Mono";

    const test::ChildResult overridden = RunChild("BootWithRecordingRuntime", data, {"-overrideMonoSearchPath", other});
    ASSERT_EQ(overridden.exitCode, 0) << overridden.output;
    // With the override accepted, the normal folder is not replaced but moves from index 0 to
    // index 1.
    EXPECT_TRUE(test::HasLinesInOrder(overridden.output,
                                      {"Mono path[0] = '" + other + "'\n", "Mono path[1] = '" + managed + "'\n", "Mono config path = '"}))
        << overridden.output;
    // The runtime's assembly directory takes only the first search folder, so the override shows
    // up here alone.
    EXPECT_NE(overridden.output.find("mono_set_dirs '" + other + "' '"), std::string::npos) << overridden.output;
    // The path list carries both folders in search order: the override, a separator, the normal
    // folder, and then the two terminators.
    EXPECT_NE(overridden.output.find("mono_set_assemblies_path_null_separated " + other + "\\0" + managed + "\\0\\0\n"), std::string::npos)
        << overridden.output;

    // The same option with a folder that does not exist must leave the list as if the option had
    // not been given, with one entry and the boot still succeeding.
    const test::ChildResult missing = RunChild("BootWithRecordingRuntime", data, {"-overrideMonoSearchPath", data + "/NoSuchFolder"});
    ASSERT_EQ(missing.exitCode, 0) << missing.output;
    EXPECT_TRUE(test::HasLinesInOrder(missing.output, {"Mono path[0] = '" + managed + "'\n", "Mono config path = '"})) << missing.output;
    EXPECT_EQ(missing.output.find("Mono path[1]"), std::string::npos) << missing.output;
}

// The runtime's clean-up leaves SIGFPE on a freed handler of its own; the engine's takes it
// back, while SIGSEGV ends the process by the default action. Only the SIGFPE half goes
// through the engine's crash report.
TEST(MonoManager, AfterCleanupFaultsReachTheEngineHandlerOrTheDefault)
{
    // These children use the built data folder and with it the real runtime, since what its
    // shutdown does to the signal handlers is the thing being tested.
    const test::ChildResult segv = RunChild("RaiseAfterCleanup", test::BuiltDataFolder(), {"SIGSEGV"});
    EXPECT_EQ(segv.signal, SIGSEGV) << segv.output;
    // The absence of the report's text shows that the engine's handler did not run for this
    // signal.
    EXPECT_EQ(segv.output.find("Receiving unhandled NULL exception"), std::string::npos) << segv.output;

    const test::ChildResult fpe = RunChild("RaiseAfterCleanup", test::BuiltDataFolder(), {"SIGFPE"});
    // The signal raised is SIGFPE, but the process ends with SIGABRT, which tells the engine's
    // handling apart from the default action, where it would have ended with SIGFPE.
    EXPECT_EQ(fpe.signal, SIGABRT) << fpe.output;
    // "#0  0x" is the start of the first stack frame, so this also checks that the report comes
    // with a stack trace.
    EXPECT_TRUE(test::HasLinesInOrder(fpe.output, {"raising SIGFPE", "Receiving unhandled NULL exception\n", "#0  0x"})) << fpe.output;
}

// Reads the state that the boot of this test process left behind. It therefore needs the real
// runtime to be running with the built data folder before the tests start.
TEST(MonoManager, BootLeavesItsFoldersAndOffset)
{
    EXPECT_TRUE(IsScriptingRuntimeInitialized());
    ASSERT_EQ(GetRuntimeSearchPaths().size(), 1u);
    const std::string managed = test::BuiltDataFolder() + "/Managed";
    EXPECT_EQ(std::string(GetRuntimeSearchPaths()[0].c_str()), managed);
    // The same folder written in another way must be recognised, so a plain comparison of the
    // texts would not pass.
    EXPECT_TRUE(IsAssemblySearchFolder(String((managed + "/../Managed").c_str())));
    // An existing folder that is not on the search list is refused, and so is one that does not
    // exist at all.
    EXPECT_FALSE(IsAssemblySearchFolder(String((test::BuiltDataFolder() + "/Mono").c_str())));
    EXPECT_FALSE(IsAssemblySearchFolder(String("/no/such/folder")));
    EXPECT_EQ(std::string(GetRuntimeFallbackLibraryFolder()), test::BuiltDataFolder() + "/Mono/x86_64");
    // Mono keeps no user-data slot in its classes (the value lives beside them).
    EXPECT_EQ(GetClassUserDataOffset(), -1);
}

// Drives the runtime's library fallback by hand: a bare file name is looked up in the runtime's
// fallback folder, and a failure returns null, with a printed line only if an error pointer was
// given.
TEST(MonoManager, LibraryFallbackOpensFromTheFallbackFolder)
{
    char* error = nullptr;
    test::PrintedLines printed;
    // A name that is an existing path is the runtime's own business.
    EXPECT_EQ(RuntimeFallbackLoadLibrary(MORIX_FALLBACK_PROBE, 0, &error, nullptr), nullptr);

    // This bare name is no path that exists from the current folder, so the call goes on to the
    // fallback folder and opens the copy there.
    void* library = RuntimeFallbackLoadLibrary("morix_fallback_probe.so", 0, &error, nullptr);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(RuntimeFallbackLookupSymbol(library, "morix_fallback_probe_value", &error, nullptr), nullptr);
    // The same failing lookup is made twice, first with a null error pointer and then with a real
    // one; only the second may add to the printed lines.
    EXPECT_EQ(RuntimeFallbackLookupSymbol(library, "no_such_symbol", nullptr, nullptr), nullptr);
    EXPECT_EQ(RuntimeFallbackLookupSymbol(library, "no_such_symbol", &error, nullptr), nullptr);
    // The library stays open until here because both symbol lookups need its handle.
    EXPECT_EQ(RuntimeFallbackCloseLibrary(library, nullptr), nullptr);

    // The same pair for a library that does not exist. Four failures in all, two of them with an
    // error pointer, give the two expected lines.
    EXPECT_EQ(RuntimeFallbackLoadLibrary("libno_such_library.so", 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(RuntimeFallbackLoadLibrary("libno_such_library.so", 0, &error, nullptr), nullptr);
    // Lines only where the runtime asked for an error.
    EXPECT_EQ(printed.Text(), "Fallback handler could not load symbol no_such_symbol\n"
                              "Fallback handler could not load library " +
                                  test::BuiltDataFolder() + "/Mono/x86_64/libno_such_library.so\n");

    // A managed import that only the fallback folder holds.
    const MonoObject* boxed = test::CallTestMethod("NativeLibraries", "FallbackValue");
    // Stops before the next line would read through a null pointer if the managed call gave no
    // result.
    ASSERT_NE(boxed, nullptr);
    // A boxed value starts behind Mono's object header, which is two pointers, so 16 bytes in a
    // 64-bit process.
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(boxed) + 16), 4242);
}

// The runtime's plug-in callback asks the plug-in loader for the last path component under
// the latest runtime and for the whole name under the legacy one.
TEST(MonoManager, PluginCallbackMapsNamesByRuntimeVersion)
{
    // The version is a setting of the whole process. It is put back before the managed call below,
    // so that the call runs under the version the runtime was booted with.
    const int32_t saved = GetScriptingRuntimeVersion();
    const std::string plugins = test::BuiltDataFolder() + "/Plugins/x86_64/";
    SetScriptingRuntimeVersion(kScriptingRuntimeLatest);
    // Under the latest version "sub/folder/MorixPluginProbe" is cut to "MorixPluginProbe", which
    // the loader then finds as "libMorixPluginProbe.so" in the plug-in folder.
    EXPECT_EQ(std::string(FindNativePluginForRuntime("sub/folder/MorixPluginProbe")), plugins + "libMorixPluginProbe.so");
    SetScriptingRuntimeVersion(kScriptingRuntimeLegacy);
    // Under the legacy version the folders stay in the name, no plug-in matches it, and the name
    // comes back unchanged.
    EXPECT_EQ(std::string(FindNativePluginForRuntime("other/folder/MorixPluginProbe")), "other/folder/MorixPluginProbe");
    // The runtime's own folder comes before the plug-in folder.
    EXPECT_EQ(std::string(FindNativePluginForRuntime("RuntimeFolderProbe")), test::BuiltDataFolder() + "/Mono/x86_64/RuntimeFolderProbe");
    // The checks above are all of the kind that carries on after a failure, so this line is
    // reached even if one of them fails.
    SetScriptingRuntimeVersion(saved);

    // A managed import that only the plug-in folder can resolve.
    const MonoObject* boxed = test::CallTestMethod("NativeLibraries", "PluginValue");
    ASSERT_NE(boxed, nullptr);
    // The number sits behind the 16-byte object header, as in the fallback library test.
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(boxed) + 16), 4242);
}

// ---- The scripting manager.

// A manager made for one test; the manager slot is as before once it is gone.
class MadeManager
{
public:
    // Making the manager also enters it in the manager slot, so GetMonoManagerInstance answers
    // with it from here on. That is why the slot's earlier content has to be held by m_Slot first.
    MadeManager()
        : m_Manager(static_cast<MonoManager*>(ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister)))
    {
    }
    ~MadeManager() { Object::Delete(m_Manager); }
    // A copy would delete the same manager a second time, so copying is ruled out.
    MadeManager(const MadeManager&) = delete;
    MadeManager& operator=(const MadeManager&) = delete;
    MonoManager* operator->() const { return m_Manager; }
    MonoManager& operator*() const { return *m_Manager; }

private:
    // Must be declared before m_Manager. Members are built in declaration order, so the slot is
    // saved before the new manager takes it, and the destructor's body deletes the manager before
    // this member puts the old one back.
    test::ScopedManagerSlot m_Slot;
    MonoManager* m_Manager;
};

// One entry of a sparse assembly list, which SetSlots spreads into the dense arrays the manager
// takes.
struct Slot
{
    int32_t index;
    const char* name;
    // Zero is the kind of the engine's own assemblies, so only user assemblies have to name a
    // kind.
    int32_t type = 0;
};

// Builds the two parallel arrays from a list with gaps. Slots that are not listed get an empty
// name and kind 0: {0, "A"} and {48, "B"} give 49 entries, of which 1 to 47 are empty. If an index
// is given twice, the later entry wins.
void SetSlots(MonoManager& manager, std::initializer_list<Slot> slots)
{
    size_t count = 0;
    // The length follows from the highest index and not from the number of entries, and the
    // entries may come in any order.
    for (const Slot& slot : slots)
        count = std::max(count, static_cast<size_t>(slot.index) + 1);
    dynamic_array<String> names;
    dynamic_array<int32_t> types;
    names.resize(count);
    types.resize_initialized(count, 0);
    for (const Slot& slot : slots)
    {
        names[static_cast<size_t>(slot.index)] = slot.name;
        types[static_cast<size_t>(slot.index)] = slot.type;
    }
    // Both arrays have the same length, so an index means the same slot in each.
    manager.SetAssemblyNames(names, types);
}

// A data folder of the player's layout whose "Managed" holds links to built assemblies and
// files of its own; the file system's current folder is the data folder while it lives.
class LoadFolder
{
public:
    explicit LoadFolder(std::initializer_list<const char*> builtAssemblies)
    {
        // The folder name is built with a separator in every case, because the test framework's
        // temporary path may or may not end in one.
        std::string pattern = testing::TempDir();
        if (pattern.empty() || pattern.back() != '/')
            pattern += '/';
        pattern += "morix_load_XXXXXX";
        // The call replaces the six X characters in the string's own buffer, so the buffer must be
        // writable. On failure m_Root stays empty and the destructor then removes nothing.
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        m_Root = pattern;
        // The data folder is one level below the temporary root, so removing the root also removes
        // anything a test places beside the data folder.
        m_Path = m_Root + "/Game_Data";
        std::filesystem::create_directories(m_Path + "/Managed");
        for (const char* name : builtAssemblies)
            std::filesystem::create_symlink(test::BuiltDataFolder() + "/Managed/" + name, m_Path + "/Managed/" + name);
        // Comes after the folders exist. From here relative paths such as "Managed/Corrupt.dll",
        // as they appear in the load messages, lead into this folder.
        SetCurrentDirectory(String(m_Path.c_str()));
    }
    ~LoadFolder()
    {
        // The process leaves the folder before it is removed, and later tests find the built data
        // folder as their current one again.
        SetCurrentDirectory(String(test::BuiltDataFolder().c_str()));
        std::error_code ignored;
        // Removes the links themselves and not the built assemblies they lead to. The error code
        // keeps a failed removal from throwing out of the destructor.
        if (!m_Root.empty())
            std::filesystem::remove_all(m_Root, ignored);
    }
    LoadFolder(const LoadFolder&) = delete;
    LoadFolder& operator=(const LoadFolder&) = delete;

    // The name must not be one of the linked assemblies: opening a link for writing follows it and
    // would overwrite the built file.
    void AddManagedFile(const char* name, const std::string& contents) const
    {
        std::ofstream(m_Path + "/Managed/" + name, std::ios::binary) << contents;
    }
    // The result is the data folder itself and not the temporary root above it.
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Root;
    std::string m_Path;
};

// Reads a static managed property that counts the runs of the class library's initialisation. The
// count goes on through the whole process, so callers compare the values before and after a load.
// A class or getter that is not found, or a managed exception, gives -1.
int32_t ClassLibraryInitializationCount()
{
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(test::CoreModuleImage(), "MorixEngine", "ClassLibraryInitializer");
    MonoMethod* getter =
        klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, "get_InitializationCount", 0) : nullptr;
    if (getter == nullptr)
        return -1;
    MonoObject* exception = nullptr;
    // The getter is static and takes no arguments, so both the object and the argument list are
    // null.
    MonoObject* boxed = g_ScriptingRuntime.mono_runtime_invoke(getter, nullptr, nullptr, &exception);
    return boxed != nullptr && exception == nullptr ? *static_cast<int32_t*>(g_ScriptingRuntime.mono_object_unbox(boxed)) : -1;
}

// Counts only errors and exceptions, so warnings and plain messages do not disturb a test that
// expects a clean load.
size_t CountErrors(const test::LogCapture& capture)
{
    size_t errors = 0;
    for (const test::CapturedRecord& record : capture.Records())
        if (record.type == kLogTypeError || record.type == kLogTypeException)
            ++errors;
    return errors;
}

// The stored form of the manager, written out by hand: "m_Scripts" as {file ID, path ID}
// pairs, then the names (length, bytes, padding) and the kinds.
test::HandWrittenBytes StoredManager(std::initializer_list<int32_t> scripts, std::initializer_list<const char*> names,
                                     std::initializer_list<int32_t> types)
{
    test::HandWrittenBytes bytes;
    bytes.Word(static_cast<uint32_t>(scripts.size()));
    // An entry takes twelve bytes: the given ID in the file ID's word, then two zero words that
    // make up the 64-bit path ID. The ID -12 is written as 0xFFFFFFF4 followed by eight zero
    // bytes.
    for (int32_t script : scripts)
        bytes.Word(static_cast<uint32_t>(script)).Word(0).Word(0);
    bytes.Word(static_cast<uint32_t>(names.size()));
    for (const char* name : names)
        bytes.Text(name);
    // The kinds carry a count of their own, separate from the names' count, though both describe
    // the same slots.
    bytes.Word(static_cast<uint32_t>(types.size()));
    for (int32_t type : types)
        bytes.Word(static_cast<uint32_t>(type));
    return bytes;
}

// Copies the set into a vector so that it can be compared with a literal list and printed when a
// check fails.
std::vector<InstanceID> Scripts(const MonoManager& manager)
{
    return std::vector<InstanceID>(manager.GetScripts().begin(), manager.GetScripts().end());
}

// "m_Scripts" stored out of order and with a repeated entry reads back sorted and unique; a
// read replaces every member; the write gives the hand-written layout.
TEST(MonoManager, StoredFormReadsFromHandWrittenBytes)
{
    MadeManager manager;
    // Three names go in and the stored form has only two, so names left over from before the read
    // would show in the size checked below.
    SetSlots(*manager, {{0, "Old.dll"}, {1, "Older.dll"}, {2, "Oldest.dll"}});
    const test::HandWrittenBytes stored = StoredManager({20, -12, 7, 20}, {"MorixEngine.dll", "Game.dll"}, {0, 1});
    // The read must use up every byte; a smaller number would mean that a field was skipped or has
    // another size.
    EXPECT_EQ(test::ReadObjectBytes(stored.ToArray(), *manager), stored.Get().size());
    // The stored order 20, -12, 7, 20 becomes -12, 7, 20: sorted as signed numbers, with the
    // second 20 dropped.
    EXPECT_EQ(Scripts(*manager), (std::vector<InstanceID>{-12, 7, 20}));
    ASSERT_EQ(manager->GetAssemblyNames().size(), 2u);
    EXPECT_STREQ(manager->GetAssemblyNames()[1].c_str(), "Game.dll");
    ASSERT_EQ(manager->GetAssemblyTypes().size(), 2u);
    EXPECT_EQ(manager->GetAssemblyType(1), kUserAssemblyType);

    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*manager);
    // The write follows the cleaned set, so it has three scripts where the input had four, twelve
    // bytes less than what was read.
    const test::HandWrittenBytes expected = StoredManager({-12, 7, 20}, {"MorixEngine.dll", "Game.dll"}, {0, 1});
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());
}

// The remap rewrites the scripts and keeps the set sorted and unique.
TEST(MonoManager, RemappedScriptsStaySortedAndUnique)
{
    // Real script objects are made so that the IDs used below are taken by live objects of the
    // right type.
    Object* scripts[4];
    for (Object*& script : scripts)
        script = ProduceObject(MonoScript::GetStaticTypeRecord(), MonoScript::GetStaticTypeRecord(), 0, kMemBaseObject,
                               CreationMode::kRegister);
    // Made at run time: -12, -14, ... so the first is the highest.
    const InstanceID a = scripts[0]->GetInstanceID();
    const InstanceID b = scripts[1]->GetInstanceID();
    const InstanceID c = scripts[2]->GetInstanceID();
    const InstanceID d = scripts[3]->GetInstanceID();
    {
        MadeManager manager;
        // The IDs go in from highest to lowest, and the next check expects them the other way
        // round.
        const test::HandWrittenBytes stored = StoredManager({a, b, c}, {}, {});
        test::ReadObjectBytes(stored.ToArray(), *manager);
        EXPECT_EQ(Scripts(*manager), (std::vector<InstanceID>{c, b, a}));
        test::RecordingRemap remap;
        // With the IDs -12, -14, -16 and -18 the set {-16, -14, -12} maps to -16, -18, -16,
        // because c has no entry and stays. Sorted and without the repeat that is {-18, -16}, or
        // {d, c}. The mapping thus tests both a new order and a merge.
        remap.mapping = {{a, c}, {b, d}};
        PPtrRemapTransfer visit(kTransferOptionNone, remap, false);
        manager->VirtualTransfer(visit);
        EXPECT_EQ(Scripts(*manager), (std::vector<InstanceID>{c, b, a})) << "a pass that does not apply changes nothing";
        // The same remap as before, now with the flag that lets it write the new IDs back.
        PPtrRemapTransfer apply(kTransferOptionNone, remap, true);
        manager->VirtualTransfer(apply);
        EXPECT_EQ(Scripts(*manager), (std::vector<InstanceID>{d, c}));
    }
    // The manager's scope has ended, so nothing here still lists the scripts when they are
    // deleted.
    for (Object* script : scripts)
        Object::Delete(script);
}

// Flattens the generated type tree into text rows and compares them with the stored layout, so a
// renamed, moved or retyped field is noticed.
TEST(MonoManager, TypeTreeDescribesVersionThreeLayout)
{
    MadeManager manager;
    TypeTree tree;
    GenerateTypeTree(*manager, tree, kTransferOptionNone);
    std::vector<std::string> rows;
    std::vector<std::string> alignedAfter;
    // Walks a node before its children and puts one space per level in front, so "    int
    // m_FileID" is a node at depth 4. The lambda is held in a std::function because it has to call
    // itself by name.
    const std::function<void(const TypeTreeCursor&, int)> walk = [&](const TypeTreeCursor& node, int depth) {
        rows.push_back(std::string(static_cast<size_t>(depth), ' ') + node.TypeName() + " " + node.FieldName());
        // Nodes with this flag bit are collected by field name, and the test wants both the names'
        // and the kinds' vectors among them.
        if (node.Node().metaFlags & 0x4000)
            alignedAfter.push_back(node.FieldName());
        for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
            walk(child, depth + 1);
    };
    walk(tree.Root(), 0);
    EXPECT_EQ(rows,
              (std::vector<std::string>{"MonoManager Base", " set m_Scripts", "  Array Array", "   int size", "   PPtr<MonoScript> data",
                                        "    int m_FileID", "    SInt64 m_PathID", " vector m_AssemblyNames", "  Array Array",
                                        "   int size", "   string data", "    Array Array", "     int size", "     char data",
                                        " vector m_AssemblyTypes", "  Array Array", "   int size", "   int data"}));
    // A change to the layout that raises the version has to be matched here and in the rows above.
    EXPECT_EQ(tree.Root().Node().version, 3);
    EXPECT_NE(std::find(alignedAfter.begin(), alignedAfter.end(), "m_AssemblyNames"), alignedAfter.end());
    EXPECT_NE(std::find(alignedAfter.begin(), alignedAfter.end(), "m_AssemblyTypes"), alignedAfter.end());
}

// A message hook that leaves its three texts alone; the test only asks whether it is still
// installed.
void RewriteNothing(String&, String&, String&) {}

// Before it goes, the manager removes the log dispatcher's message hook and leaves its slot.
TEST(MonoManager, DestroyedManagerRemovesTheMessageHookAndLeavesItsSlot)
{
    // A bare slot guard is used here instead of MadeManager, because the manager has to be deleted
    // in the middle of the test and its destructor would delete it again.
    test::ScopedManagerSlot slot;
    Object* manager =
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    EXPECT_EQ(GetMonoManagerInstance(), manager);
    // The hook is set after the manager was made, so it is the manager's end, and not its
    // creation, that has to clear it.
    SetLogMessageHook(&RewriteNothing);
    Object::Delete(manager);
    EXPECT_EQ(GetLogMessageHook(), nullptr);
    // The slot is expected to be null and not to hold the earlier manager again; that one returns
    // when the guard above goes out of scope.
    EXPECT_EQ(GetMonoManagerInstance(), nullptr);
}

// The engine phase loads the engine slots that name a file (never 47), the second phase the
// rest; empty and missing slots stay null without a message; "Init" runs once.
TEST(MonoManager, TwoPhaseLoadSkipsEmptyMissingAndSlot47)
{
    // The fixtures assembly is present in the folder, so slot 47 staying empty later on cannot be
    // put down to a file that was not found.
    LoadFolder folder({"MorixEngine.dll", "MorixEngine.CoreModule.dll", "TestScripts.dll", "Morix.TestFixtures.dll"});
    MadeManager manager;
    SetSlots(*manager, {{0, "MorixEngine.dll"},
                        {1, "MorixEngine.CoreModule.dll"},
                        {2, ""},
                        {3, "Missing.dll"},
                        {47, "Morix.TestFixtures.dll"},
                        {48, "TestScripts.dll", kUserAssemblyType},
                        {49, "AlsoMissing.dll", kUserAssemblyType}});
    std::vector<std::string> events;
    // The callbacks are registered as plain function pointers and so cannot capture the local
    // list; they reach it through this static pointer, which is set before they are registered.
    static std::vector<std::string>* s_Events = nullptr;
    s_Events = &events;
    const auto beforeCheck = [] { s_Events->push_back("before object check"); };
    const auto completed = [] { s_Events->push_back("completed"); };
    // The plus sign turns the lambda into a function pointer. The same lambda gives the same
    // pointer again, which is what Unregister needs to find the entry.
    GetEngineCallbacks().assemblyReloadBeforeObjectCheck.Register(+beforeCheck);
    GetEngineCallbacks().assemblyReloadCompleted.Register(+completed);
    // Read before the load, because the test checks for exactly one more run and not for a total.
    const int32_t initsBefore = ClassLibraryInitializationCount();
    test::LogCapture capture;
    test::PrintedLines printed;
    manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
    // Unregistered right after the load, since the list they write to ends with this test.
    GetEngineCallbacks().assemblyReloadBeforeObjectCheck.Unregister(+beforeCheck);
    GetEngineCallbacks().assemblyReloadCompleted.Unregister(+completed);

    EXPECT_EQ(CountErrors(capture), 0u) << (capture.Records().empty() ? "" : capture.Records()[0].message);
    EXPECT_EQ(manager->GetAssemblyImage(0), test::EngineImage());
    EXPECT_EQ(manager->GetAssemblyImage(1), test::CoreModuleImage());
    // Slot 2 has an empty name, 3 and 49 name files that do not exist, and 47 is the one passed
    // over although its file is there.
    for (int32_t slot : {2, 3, 47, 49})
        EXPECT_EQ(manager->GetAssemblyImage(slot), nullptr) << slot;
    EXPECT_EQ(manager->GetAssemblyImage(48), test::TestScriptsImage());
    EXPECT_EQ(ClassLibraryInitializationCount(), initsBefore + 1);
    EXPECT_EQ(events, (std::vector<std::string>{"before object check", "completed"}));
    EXPECT_TRUE(test::HasLinesInOrder(printed.Text(), {"Begin MonoManager ReloadAssembly\n", "- Completed reload, in "})) << printed.Text();
    EXPECT_EQ(printed.Text().find("Found Assembly:"), std::string::npos) << "without an override folder nothing is searched";
    // The engine tables are filled from the engine assemblies.
    EXPECT_NE(manager->GetCorlibClassTableStorage().int32Class, nullptr);
    // The table's engine image is the core module from slot 1 and not the assembly in slot 0.
    EXPECT_EQ(manager->GetCorlibClassTableStorage().engineImage, test::CoreModuleImage());
    EXPECT_NE(manager->GetManagedClassForTypeIndex(Transform::GetStaticTypeRecord()->typeIndex), nullptr);
    // A configured name is not enough for a loaded name: slot 48 was loaded and gives its file
    // name, while slot 49 was not and gives an empty text.
    EXPECT_STREQ(manager->GetLoadedAssemblyName(48).c_str(), "TestScripts.dll");
    EXPECT_STREQ(manager->GetLoadedAssemblyName(49).c_str(), "");
}

// Kept outside the recorder because its replacement functions cannot capture anything, and because
// the test reads the records after the recorder is gone.
std::vector<std::string> s_SecurityCalls;
MonoPlatformAssemblyCallback s_PlatformCallback = nullptr;

// Stands in for the runtime's security and profiler switches while it lives, recording them;
// each record says whether the engine class table was still there (the core library's clear
// comes first and frees it).
class RecordedSecurityCalls
{
public:
    // The whole table is copied first, and then five of its entries are replaced by functions that
    // only record.
    RecordedSecurityCalls() : m_Saved(g_ScriptingRuntime)
    {
        // Cleared at the start and not at the end, so the records of the last use remain readable
        // afterwards.
        s_SecurityCalls.clear();
        s_PlatformCallback = nullptr;
        // Keeps the callback instead of passing it on to the runtime, so the test can call it
        // directly.
        g_ScriptingRuntime.mono_security_set_core_clr_platform_callback = [](MonoPlatformAssemblyCallback callback) {
            s_PlatformCallback = callback;
            Record("platform callback");
        };
        g_ScriptingRuntime.mono_security_set_mode = [](int32_t mode) { Record("security " + std::to_string(mode)); };
        g_ScriptingRuntime.mono_verifier_set_mode = [](int32_t mode) { Record("verifier " + std::to_string(mode)); };
        g_ScriptingRuntime.mono_morix_socket_security_enabled_set = [](mono_bool on) { Record("sockets " + std::to_string(on)); };
        g_ScriptingRuntime.mono_profiler_set_events = [](int32_t events) { Record("profiler " + std::to_string(events)); };
    }
    ~RecordedSecurityCalls()
    {
        // Only the five replaced entries are put back; any other change made to the table in the
        // meantime stays.
        g_ScriptingRuntime.mono_security_set_core_clr_platform_callback = m_Saved.mono_security_set_core_clr_platform_callback;
        g_ScriptingRuntime.mono_security_set_mode = m_Saved.mono_security_set_mode;
        g_ScriptingRuntime.mono_verifier_set_mode = m_Saved.mono_verifier_set_mode;
        g_ScriptingRuntime.mono_morix_socket_security_enabled_set = m_Saved.mono_morix_socket_security_enabled_set;
        g_ScriptingRuntime.mono_profiler_set_events = m_Saved.mono_profiler_set_events;
    }
    RecordedSecurityCalls(const RecordedSecurityCalls&) = delete;
    RecordedSecurityCalls& operator=(const RecordedSecurityCalls&) = delete;

private:
    // Adds " (table alive)" when the class table still exists at the moment of the call, so a
    // plain record proves that the clear came first.
    static void Record(const std::string& call) { s_SecurityCalls.push_back(call + (HasManagedClassTable() ? " (table alive)" : "")); }
    const ScriptingRuntimeFunctionTable m_Saved;
};

// After the core library's clear the first phase switches the runtime's security off, hands
// it the platform-assembly test and sets the profiler's garbage-collection events.
TEST(MonoManager, FirstPhaseSetsSecurityAndProfilerAfterTheClear)
{
    LoadFolder folder({"MorixEngine.dll", "MorixEngine.CoreModule.dll"});
    MadeManager manager;
    SetSlots(*manager, {{0, "MorixEngine.dll"}, {1, "MorixEngine.CoreModule.dll"}});
    // Without a table to begin with, the absence of "(table alive)" in the records would prove
    // nothing.
    ASSERT_NE(GetManagedClassTable(), nullptr);
    {
        // The inner scope limits the replaced functions to the one ReloadAssembly call; the real
        // ones are back before the results are checked.
        RecordedSecurityCalls recorded;
        ReloadAssemblyState state;
        EXPECT_EQ(manager->ReloadAssembly(state), kReloadAssemblySucceeded);
    }
    EXPECT_EQ(s_SecurityCalls, (std::vector<std::string>{"platform callback", "security 0", "verifier 0", "sockets 0", "profiler 256"}));
    ASSERT_NE(s_PlatformCallback, nullptr);
    // The file does not have to exist: what counts is that its folder is the runtime's managed
    // folder.
    EXPECT_EQ(s_PlatformCallback((test::BuiltDataFolder() + "/Managed/Anything.dll").c_str()), 1);
    EXPECT_EQ(s_PlatformCallback("/usr/lib/Anything.dll"), 0);
}

// A user assembly that cannot be opened is reported (with the manager as the object) unless
// the code generation says "tarvex", when only the plain line remains.
TEST(MonoManager, CorruptUserAssemblyIsAnErrorUnlessTarvex)
{
    LoadFolder folder({"MorixEngine.dll", "MorixEngine.CoreModule.dll"});
    folder.AddManagedFile("Corrupt.dll", "MZ this is no assembly");
    for (const bool tarvex : {false, true})
    {
        // Set before the load, and set to an empty text in the first round so that both rounds
        // start from a known value.
        GetBootConfigData().Set("mono-codegen", tarvex ? "tarvex" : "");
        MadeManager manager;
        SetSlots(*manager, {{0, "MorixEngine.dll"}, {1, "MorixEngine.CoreModule.dll"}, {48, "Corrupt.dll", kUserAssemblyType}});
        test::LogCapture capture;
        test::PrintedLines printed;
        ReloadAssemblyState state;
        // The corrupt file is in user slot 48, so the engine phase does not meet it and succeeds
        // in both rounds.
        ASSERT_EQ(manager->ReloadAssembly(state), kReloadAssemblySucceeded);
        // Drives the steps of a load one by one: the engine phase, this step between the phases,
        // and then the user phase with a mask of the assemblies to load.
        manager->OnEngineAssembliesLoaded();
        // The second phase fails only in the round where the error is reported; with "tarvex" the
        // same file counts as no failure.
        EXPECT_EQ(manager->EndReloadAssembly(state, manager->BuildAssemblyLoadMask()), !tarvex);
        // The plain line is expected in both rounds, and only the logged error depends on the
        // setting.
        EXPECT_NE(printed.Text().find("Failed loading assembly Managed/Corrupt.dll\n"), std::string::npos) << printed.Text();
        const std::vector<test::CapturedRecord> records = capture.Records();
        if (tarvex)
        {
            EXPECT_EQ(CountErrors(capture), 0u);
            continue;
        }
        ASSERT_EQ(CountErrors(capture), 1u);
        EXPECT_EQ(records[0].message, "Loading script assembly \"Managed/Corrupt.dll\" failed!");
        EXPECT_EQ(records[0].file, "Runtime/Mono/MonoManager");
        // The record carries the ID of this test's own manager, so the message leads to the object
        // that was loading.
        EXPECT_EQ(records[0].instanceID, manager->GetInstanceID());
    }
    // The setting belongs to the whole process and would otherwise stay at "tarvex" for the tests
    // that follow.
    GetBootConfigData().Set("mono-codegen", "");
}

// An engine slot that fails takes every engine image and the tables with it; the second
// phase and the callbacks do not run.
TEST(MonoManager, FailedEnginePhaseClearsImagesAndTables)
{
    LoadFolder folder({"MorixEngine.dll", "MorixEngine.CoreModule.dll", "TestScripts.dll"});
    // Sixty-four bytes of plain text, so the file exists and can be read but is no assembly.
    folder.AddManagedFile("Broken.dll", std::string(64, 'x'));
    MadeManager manager;
    // Slot 5 belongs to the engine's range, unlike the corrupt file in slot 48 of the test above,
    // so here the failure ends the load.
    SetSlots(*manager,
             {{0, "MorixEngine.dll"}, {1, "MorixEngine.CoreModule.dll"}, {5, "Broken.dll"}, {48, "TestScripts.dll", kUserAssemblyType}});
    static int s_Completed = 0;
    // The counter is static so that the lambda can reach it without a capture; it is set to zero
    // again for the case that the test runs repeatedly in one process.
    s_Completed = 0;
    const auto completed = [] { ++s_Completed; };
    GetEngineCallbacks().assemblyReloadCompleted.Register(+completed);
    test::LogCapture capture;
    ReloadAssemblyState state;
    EXPECT_EQ(manager->ReloadAssembly(state), kReloadAssemblyEngineFailed);
    // Slots 0 and 1 name good assemblies, and their images must be gone as well.
    for (int32_t slot = 0; slot < kEngineAssemblySlotCount; ++slot)
        EXPECT_EQ(manager->GetAssemblyImage(slot), nullptr) << slot;
    EXPECT_TRUE(manager->GetClassesByTypeIndex().empty());
    EXPECT_EQ(manager->GetCorlibClassTableStorage().stringClass, nullptr);
    EXPECT_TRUE(capture.Contains("Loading script assembly \"Managed/Broken.dll\" failed!"));

    // Goes through the complete load now, where ReloadAssembly alone ran only the first phase, to
    // see that the failure keeps both the second phase and the callback from running.
    manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
    GetEngineCallbacks().assemblyReloadCompleted.Unregister(+completed);
    EXPECT_EQ(s_Completed, 0);
    EXPECT_EQ(manager->GetAssemblyImage(48), nullptr) << "the user assemblies wait for the engine's";
}

// A second load logs that the player loads once, and still loads.
TEST(MonoManager, SecondAwakeLogsAndReloads)
{
    LoadFolder folder({"MorixEngine.dll", "MorixEngine.CoreModule.dll", "TestScripts.dll"});
    MadeManager manager;
    SetSlots(*manager, {{0, "MorixEngine.dll"}, {1, "MorixEngine.CoreModule.dll"}, {48, "TestScripts.dll", kUserAssemblyType}});
    manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
    ASSERT_NE(manager->GetAssemblyImage(48), nullptr);
    // Taken after the first load, so the difference below belongs to the second one alone.
    const int32_t initsBefore = ClassLibraryInitializationCount();
    // The capture starts between the two loads, so its single error can only come from the second.
    test::LogCapture capture;
    manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
    ASSERT_EQ(CountErrors(capture), 1u);
    EXPECT_EQ(capture.Records()[0].message, "Reload Assembly may not be called multiple times in the player");
    EXPECT_EQ(capture.Records()[0].instanceID, manager->GetInstanceID());
    EXPECT_EQ(manager->GetAssemblyImage(48), test::TestScriptsImage());
    EXPECT_EQ(ClassLibraryInitializationCount(), initsBefore + 1);
}

// Script objects alive after the load are reported once.
TEST(MonoManager, ScriptObjectsAliveAfterTheLoadAreReported)
{
    LoadFolder folder({"MorixEngine.dll", "MorixEngine.CoreModule.dll"});
    MadeManager manager;
    SetSlots(*manager, {{0, "MorixEngine.dll"}, {1, "MorixEngine.CoreModule.dll"}});
    // One live script object is enough to cause the message, and it must exist before the load
    // starts.
    Object* script = ProduceObject(MonoScript::GetStaticTypeRecord(), MonoScript::GetStaticTypeRecord(), 0,
                                   kMemBaseObject, CreationMode::kRegister);
    test::LogCapture capture;
    manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
    Object::Delete(script);
    // The full list of messages is compared, so the load may log this one text and nothing else.
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Instances of MonoBehaviour or MonoScript found during assembly reload."});
}

// The load leaves the main thread with the engine's synchronization context: work posted from
// another thread waits for the engine's ExecuteTasks and then runs.
TEST(MonoManager, LoadInstallsTheEngineSynchronizationContext)
{
    test::ScopedScriptingManager scope;
    const MonoObject* engineContext = test::CallTestMethod("PostedWork", "HasEngineContext");
    ASSERT_NE(engineContext, nullptr);
    // The boxed flag is read behind the 16-byte object header, like the numbers in the native
    // library tests.
    EXPECT_TRUE(*reinterpret_cast<const bool*>(reinterpret_cast<const char*>(engineContext) + 16));
    // The managed side keeps adding to one text, so each check is made against what was there
    // before this test.
    const std::string before = test::CallForString("PostedWork", "Ran");
    // A managed argument list is an array of pointers, and a string is passed as the object
    // itself.
    void* name[] = {NewManagedString("posted")};
    // The call has to return only after the worker has posted, or the check and the ExecuteTasks
    // call below would race with it.
    test::CallTestMethod("PostedWork", "PostFromWorker", name);
    EXPECT_EQ(test::CallForString("PostedWork", "Ran"), before) << "nothing runs before the engine asks";
    InvokeMorixSynchronizationContextExecuteTasks::Invoke();
    EXPECT_EQ(test::CallForString("PostedWork", "Ran"), before + "posted;");
    // The second round finds nothing queued, so the text must stay as it is.
    InvokeMorixSynchronizationContextExecuteTasks::Invoke();
    EXPECT_EQ(test::CallForString("PostedWork", "Ran"), before + "posted;") << "each task runs once";
}

// A manager read from a file made by the asset writer and loaded through the object store
// awakes there and loads its assemblies.
TEST(MonoManager, ManagerFromWriterMadeFileLoadsItsAssemblies)
{
    LoadFolder folder({"MorixEngine.dll", "MorixEngine.CoreModule.dll", "TestScripts.dll"});
    const std::string path = folder.Path() + "/globalgamemanagers";
    {
        // The inner scope ends the stored manager before the load, so the manager found later can
        // only be the one made from the file.
        AssetFileWriter writer;
        MadeManager stored;
        SetSlots(*stored, {{0, "MorixEngine.dll"}, {1, "MorixEngine.CoreModule.dll"}, {48, "TestScripts.dll", kUserAssemblyType}});
        // The writer hands out 1 for the first object, and the same number names the object in the
        // file when it is looked up below.
        ASSERT_EQ(writer.AddObject(*stored), 1);
        ASSERT_TRUE(writer.WriteFile(path.c_str()));
    }
    // The loaded manager takes the manager slot by itself and is deleted by hand, so only the slot
    // needs a guard here.
    test::ScopedManagerSlot slot;
    CreateObjectStore();
    const InstanceID instanceID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), 1);
    // Turning the ID into an object makes the store read it from the file and awake it, and that
    // awakening is what loads the assemblies checked below.
    Object* loaded = DereferenceInstanceID(instanceID);
    ASSERT_NE(loaded, nullptr);
    // The type is checked before the cast, because the store returns a plain Object.
    ASSERT_TRUE(loaded->IsDerivedFrom(MonoManager::GetStaticTypeRecord()));
    MonoManager* manager = static_cast<MonoManager*>(loaded);
    EXPECT_EQ(GetMonoManagerInstance(), manager);
    EXPECT_EQ(manager->GetAssemblyImage(1), test::CoreModuleImage());
    EXPECT_EQ(manager->GetAssemblyImage(48), test::TestScriptsImage());
    EXPECT_EQ(manager->GetAssemblyType(48), kUserAssemblyType);
    // The store goes first, so the object that outlives it is deleted through the call that does
    // without a store.
    DestroyObjectStore();
    Object::DeleteWithoutStore(loaded);
}

// The override folder is searched first: an assembly it holds is taken from there and its
// path is printed.
MORIX_CHILD_SCENARIO(LoadWithOverrideFolder)
{
    // Exit code 1 means that the runtime did not start and 2 that slot 48 has no image, so the
    // parent's failure message shows how far the child got.
    if (!StartScriptingRuntime(argc, argv))
        return 1;
    // The manager is not deleted; it lasts until the child process ends.
    MonoManager* manager = static_cast<MonoManager*>(
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    SetSlots(*manager, {{0, "MorixEngine.dll"},
                        {1, "MorixEngine.CoreModule.dll"},
                        {48, "TestScripts.dll", kUserAssemblyType},
                        {49, "Nowhere.dll", kUserAssemblyType}});
    manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
    std::printf("path 1 %s\npath 48 %s\n", manager->GetAssemblyPath(1).c_str(), manager->GetAssemblyPath(48).c_str());
    // Prints which search folder each slot was found in, as an index into the runtime's search
    // list, with -1 for a slot that was found nowhere.
    for (int32_t index : {1, 48, 49})
        std::printf("folder %d %d\n", index, manager->GetSearchFolderIndices()[static_cast<size_t>(index)]);
    std::printf("image 48 %s\n", g_ScriptingRuntime.mono_image_get_filename(manager->GetAssemblyImage(48)));
    return manager->GetAssemblyImage(48) != nullptr ? 0 : 2;
}

TEST(MonoManager, OverrideFolderCopyIsFoundFirst)
{
    // No recording runtime is named here, because the child has to load assemblies for real.
    TemporaryDataFolder folder("scripting-runtime-version=latest\n");
    const std::string overrideFolder = folder.Path() + "/../Override";
    std::filesystem::create_directories(overrideFolder);
    std::filesystem::copy_file(test::BuiltDataFolder() + "/Managed/TestScripts.dll", overrideFolder + "/TestScripts.dll");
    // The path above contains "..", while the child's output is compared as text, so the resolved
    // form is used for the option and for the expectations alike.
    const std::string canonicalOverride = std::filesystem::canonical(overrideFolder).string();
    const test::ChildResult result = RunChild("LoadWithOverrideFolder", folder.Path(), {"-overrideMonoSearchPath", canonicalOverride});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string managed = folder.Path() + "/Managed";
    // The override holds only TestScripts.dll, so the core module is still taken from the normal
    // folder: the folders are searched anew for each assembly.
    EXPECT_TRUE(test::HasLinesInOrder(result.output, {"Found Assembly:" + managed + "/MorixEngine.CoreModule.dll\n",
                                                      "Found Assembly:" + canonicalOverride + "/TestScripts.dll\n"}))
        << result.output;
    EXPECT_NE(result.output.find("path 48 " + canonicalOverride + "/TestScripts.dll\n"), std::string::npos) << result.output;
    // Index 0 is the override, index 1 the normal folder, and -1 stands for "Nowhere.dll", which
    // neither of them holds.
    EXPECT_NE(result.output.find("folder 1 1\nfolder 48 0\nfolder 49 -1\n"), std::string::npos) << result.output;
    // Asks the runtime itself which file the image was opened from, so the answer does not rest on
    // the manager's own record of the path.
    EXPECT_NE(result.output.find("image 48 " + canonicalOverride + "/TestScripts.dll\n"), std::string::npos) << result.output;
    // The normal folder also holds this assembly, so its absence from the output shows that the
    // search stops at the first hit.
    EXPECT_EQ(result.output.find("Found Assembly:" + managed + "/TestScripts.dll"), std::string::npos) << result.output;
}

// Classes by assembly file name: the listed slot, the module slots after a miss in slot 0,
// the core library by its exact name, an unlisted name as an assembly loaded under it.
TEST(MonoManager, FindClassInAssemblyFallsBack)
{
    test::ScopedScriptingManager scope;
    const MonoManager& manager = test::BootManager();
    // A class that exists only in a module's image, which makes it possible to tell a hit in slot
    // 0 from a hit in a later slot.
    MonoClass* audioOnly =
        g_ScriptingRuntime.mono_class_from_name(manager.GetAssemblyImage(test::kTestModuleSlot), "MorixEngine.Audio", "AudioOnlyThing");
    ASSERT_NE(audioOnly, nullptr);
    EXPECT_EQ(manager.FindClassInAssembly("AudioOnlyThing", "MorixEngine.Audio", "MorixEngine.dll"), audioOnly);
    EXPECT_EQ(manager.FindClassInAssembly("AudioOnlyThing", "MorixEngine.Audio", "MorixEngine.CoreModule.dll"), nullptr)
        << "only slot 0 goes on to the others";
    // The core library is in none of the manager's slots, and its classes are found all the same.
    EXPECT_EQ(manager.FindClassInAssembly("String", "System", "mscorlib.dll"), g_ScriptingRuntime.mono_get_string_class());
    EXPECT_EQ(manager.FindClassInAssembly("Plain", "Morix.Tests", "Morix.TestFixtures.dll"), test::TestClass("Plain"));

    // This manager has a name in slot 0 but has loaded nothing, so any class it finds comes from
    // the runtime's own list of loaded assemblies.
    MadeManager unlisted;
    SetSlots(*unlisted, {{0, "MorixEngine.dll"}});
    EXPECT_EQ(unlisted->FindClassInAssembly("Plain", "Morix.Tests", "Morix.TestFixtures.dll"), test::TestClass("Plain"));
    // The name works with and without its ".dll" ending when it is looked up as a loaded assembly.
    EXPECT_EQ(unlisted->FindClassInAssembly("Plain", "Morix.Tests", "Morix.TestFixtures"), test::TestClass("Plain"));
    EXPECT_EQ(unlisted->FindClassInAssembly("Plain", "Morix.Tests", "NotLoaded.dll"), nullptr);
    EXPECT_EQ(unlisted->FindClassInAssembly("Object", "MorixEngine", "MorixEngine.dll"), nullptr) << "slot 0 is not loaded";
    // No slot has an image here, so the class has to come from the core library.
    EXPECT_EQ(unlisted->FindClassInAllImages("Int32", "System"), g_ScriptingRuntime.mono_get_int32_class());
}

// Covers the lookups by index on both sides of the valid range and for a slot that is within it
// but has no assembly.
TEST(MonoManager, AssemblyQueriesByIndex)
{
    const MonoManager& manager = test::BootManager();
    EXPECT_EQ(manager.GetAssemblyIndexOfImage(test::TestFixturesImage()), test::kTestFixturesSlot);
    // The core library is loaded but is in no slot, so its index is -1.
    EXPECT_EQ(manager.GetAssemblyIndexOfImage(g_ScriptingRuntime.mono_get_corlib()), -1);
    // Index -1 is below the list and 50 is past its end; both give the unknown kind and an empty
    // name. The slot after the director module lies inside the list, so it keeps kind 0 although
    // its name is empty.
    const struct
    {
        int32_t index;
        int32_t type;
        const char* loadedName;
    } cases[] = {{-1, kUnknownAssemblyType, ""},
                 {0, 0, "MorixEngine.dll"},
                 {test::kInputModuleSlot, 0, "MorixEngine.InputModule.dll"},
                 {test::kDirectorModuleSlot, 0, "MorixEngine.DirectorModule.dll"},
                 {test::kDirectorModuleSlot + 1, 0, ""},
                 {48, kUserAssemblyType, "TestScripts.dll"},
                 {50, kUnknownAssemblyType, ""}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(manager.GetAssemblyType(c.index), c.type) << c.index;
        EXPECT_STREQ(manager.GetLoadedAssemblyName(c.index).c_str(), c.loadedName) << c.index;
    }
}

// The runtime's platform-assembly callback, called directly: stock Mono never calls it.
TEST(MonoManager, PlatformAssemblyPathComparesFolderIdentity)
{
    const std::string managed = test::BuiltDataFolder() + "/Managed";
    // The replacement turns "/data/Managed/Thing.dll" into "\\data\\Managed\\Thing.dll", and the
    // line after it restores the first character so that the path still begins at the root.
    std::string backslashed = managed + "/Thing.dll";
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    backslashed[0] = '/';
    std::filesystem::path alias = std::filesystem::path(testing::TempDir()) / "morix_managed_alias";
    std::error_code ignored;
    // A link left by an earlier run would make the creation below throw, so it is removed first;
    // it does not matter if there is none.
    std::filesystem::remove(alias, ignored);
    std::filesystem::create_directory_symlink(managed, alias);
    const struct
    {
        // "NotThere.dll" and the path through the link are accepted because only the folder is
        // compared, and by identity rather than by its text. A bare file name has no folder and is
        // refused.
        std::string path;
        bool platform;
    } cases[] = {
        {managed + "/MorixEngine.dll", true},
        {managed + "/NotThere.dll", true},
        {backslashed, true},
        {alias.string() + "/MorixEngine.dll", true},
        {test::BuiltDataFolder() + "/Mono/x86_64/libmono.so", false},
        {"MorixEngine.dll", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlatformAssemblyPath(c.path.c_str()), c.platform) << c.path;
    EXPECT_FALSE(IsPlatformAssemblyPath(nullptr));
    // Removes only the link, not the managed folder it leads to.
    std::filesystem::remove(alias, ignored);
}

// ---- The managed type tables.

TEST(MonoManager, TypeTablesFallBackToAncestorsAndMapPseudoTypes)
{
    test::ScopedScriptingManager scope;
    const MonoManager& manager = test::BootManager();
    MonoImage* core = test::CoreModuleImage();
    MonoImage* module = manager.GetAssemblyImage(test::kTestModuleSlot);
    MonoClass* managedTransform = g_ScriptingRuntime.mono_class_from_name(core, "MorixEngine", "Transform");
    MonoClass* managedBehaviour = g_ScriptingRuntime.mono_class_from_name(core, "MorixEngine", "Behaviour");
    // The flag says whether the class maps back to the same type. A type without a managed class
    // of its own borrows an ancestor's: UnmappedTestThing gives the managed Behaviour, but
    // Behaviour maps back to the native Behaviour, so the flag is false.
    const struct
    {
        const TypeRecord* type;
        MonoClass* klass;
        bool hasEntry;
    } cases[] = {
        {Transform::GetStaticTypeRecord(), managedTransform, true},
        {test::UnmappedTestThing::GetStaticTypeRecord(), managedBehaviour, false},
        {test::UnrelatedTestThing::GetStaticTypeRecord(), managedBehaviour, false},
        {test::AudioOnlyThing::GetStaticTypeRecord(),
         g_ScriptingRuntime.mono_class_from_name(module, "MorixEngine.Audio", "AudioOnlyThing"), true},
        {test::TwiceListed::GetStaticTypeRecord(), g_ScriptingRuntime.mono_class_from_name(module, "MorixEngine", "TwiceListed"), true},
        {Object::GetStaticTypeRecord(), g_ScriptingRuntime.mono_class_from_name(core, "MorixEngine", "Object"), true},
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(c.klass, nullptr) << c.type->className;
        EXPECT_EQ(manager.GetManagedClassForTypeIndex(c.type->typeIndex), c.klass) << c.type->className;
        // Compares the outcome of the lookup with the flag, so a false entry also fails if a
        // borrowed class were to map back to the borrowing type.
        EXPECT_EQ(manager.FindNativeTypeForClass(c.klass) == c.type, c.hasEntry) << c.type->className;
    }
    // The class's user data and the lookup table must name the same native type.
    EXPECT_EQ(GetManagedClassUserData(managedTransform), Transform::GetStaticTypeRecord());
    EXPECT_EQ(manager.FindNativeTypeForClass(managedBehaviour), Behaviour::GetStaticTypeRecord());
    // The basic types are mapped in one direction only: the managed Int32 leads to kInt, but kInt
    // has no managed class in the table by type index.
    EXPECT_EQ(manager.GetManagedClassForTypeIndex(pseudo_types::kInt.typeIndex), nullptr);
    EXPECT_EQ(manager.FindNativeTypeForClass(g_ScriptingRuntime.mono_get_int32_class()), &pseudo_types::kInt);
    EXPECT_EQ(manager.FindNativeTypeForClass(g_ScriptingRuntime.mono_get_boolean_class()), &pseudo_types::kBool);
    EXPECT_EQ(manager.FindNativeTypeForClass(g_ScriptingRuntime.mono_get_single_class()), &pseudo_types::kFloat);
    // The basic types are known through the lookup table alone; nothing is stored as user data for
    // their classes.
    EXPECT_EQ(GetManagedClassUserData(g_ScriptingRuntime.mono_get_int32_class()), nullptr);
    EXPECT_EQ(manager.FindNativeTypeForClass(nullptr), nullptr);
    for (const ManagedClassTypePair& pair : manager.GetClassToTypeTable())
        EXPECT_NE(std::strcmp(pair.type->className, "Collision"), 0) << "no physics module is loaded";

    const dynamic_array<ManagedClassTypePair>& table = manager.GetClassToTypeTable();
    // A strict less-than between neighbours checks two rules at once: the table is sorted by class
    // address, and no class appears twice.
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LT(reinterpret_cast<uintptr_t>(table[i - 1].klass), reinterpret_cast<uintptr_t>(table[i].klass));
}

// Every engine class the program registers has a managed twin of its own, found in its
// module and mapped back to it.
TEST(MonoManager, EveryEngineClassHasAManagedTwinOfItsOwn)
{
    test::ScopedScriptingManager scope;
    const MonoManager& manager = test::BootManager();
    // Guards against an empty or incomplete registration list, with which the loop would pass
    // without having checked much.
    bool sawManager = false;
    for (const ClassRegistrationEntry* entry = ClassRegistrationEntry::GetFirst(); entry != nullptr; entry = entry->GetNext())
    {
        const TypeRecord* type = FindTypeByName(entry->GetClassName());
        ASSERT_NE(type, nullptr) << entry->GetClassName();
        MonoClass* twin = manager.GetManagedClassForTypeIndex(type->typeIndex);
        ASSERT_NE(twin, nullptr) << entry->GetClassName();
        // A type without a class of its own would get its ancestor's here, and the ancestor's name
        // would differ, so equal names prove that the twin is its own.
        EXPECT_STREQ(GetManagedClassName(twin), entry->GetClassName());
        EXPECT_EQ(manager.FindNativeTypeForClass(twin), type) << entry->GetClassName();
        sawManager = sawManager || type == MonoManager::GetStaticTypeRecord();
    }
    EXPECT_TRUE(sawManager);
}

// The sort keeps equal handles in their order and the first of them.
TEST(MonoManager, ClassToTypeSortKeepsTheFirstOfEqualClasses)
{
    // Invented addresses and not real classes, so the sort may compare the handles but must not
    // read through them.
    MonoClass* low = reinterpret_cast<MonoClass*>(0x1000);
    MonoClass* high = reinterpret_cast<MonoClass*>(0x2000);
    dynamic_array<ManagedClassTypePair> table;
    table.push_back({high, Transform::GetStaticTypeRecord()});
    table.push_back({low, Behaviour::GetStaticTypeRecord()});
    table.push_back({high, &pseudo_types::kInt});
    table.push_back({low, Component::GetStaticTypeRecord()});
    // Sorted with equal handles kept in order, the rows are low Behaviour, low Component, high
    // Transform, high kInt. Keeping the first of each handle leaves low Behaviour and high
    // Transform.
    SortClassToTypeTable(table);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].klass, low);
    EXPECT_EQ(table[0].type, Behaviour::GetStaticTypeRecord());
    EXPECT_EQ(table[1].type, Transform::GetStaticTypeRecord());
}

// ---- The script-cache registry.

std::atomic<int> s_CachesMade{0};

// A cache factory for AcquireScriptCache that counts its calls and takes its time; the object it
// is handed is ignored.
MonoScriptCache* MakeCacheSlowly(MonoClass* klass, Object*, int32_t executionOrder)
{
    // Counted before the wait, so a second thread that got in here too would be counted even while
    // the first is still asleep.
    s_CachesMade.fetch_add(1);
    // Long enough that a second thread arrives while the first makes the cache.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return NewScriptCacheRecord(klass, executionOrder);
}

TEST(MonoManager, RegistryKeepsTheFirstCacheAndDropsOnlyItsOwn)
{
    test::ScopedScriptingManager scope;
    MonoManager& manager = test::BootManager();
    // An invented handle is enough, since this test uses the class only to derive a key and not to
    // read from it.
    MonoClass* klass = reinterpret_cast<MonoClass*>(0x4440);
    const int64_t key = GetScriptCacheKey(klass);
    // The key is the handle's bits inverted: 0x4440 is 17472, so the key is -17473.
    EXPECT_EQ(key, ~static_cast<int64_t>(0x4440));

    // Making the record also enters it in the registry, as the lookup below finds it without a
    // separate registration.
    MonoScriptCache* first = NewScriptCacheRecord(klass, 0);
    RetainScriptCache(first); // the first holder; the registry keeps the creator's reference
    EXPECT_EQ(manager.FindScriptCache(key), first);
    EXPECT_EQ(MonoScriptCache::GetRefCount(*first), 2);

    // A second record for the same class. Neither making it nor registering it explicitly may push
    // out the first.
    MonoScriptCache* second = NewScriptCacheRecord(klass, 0);
    manager.RegisterScriptCache(second);
    EXPECT_EQ(manager.FindScriptCache(key), first) << "a cache under the key stays";
    // Ends the second record, whose key is the same as the first's. The registry's entry belongs
    // to the first and has to survive this, which the next lookup confirms.
    ReleaseScriptCache(second);

    RetainScriptCache(first);
    // The count goes from 2 to 3 and back to 2, and since a holder besides the registry is left,
    // the entry stays.
    ReleaseScriptCache(first);
    EXPECT_EQ(manager.FindScriptCache(key), first) << "another holder remains";
    manager.ReleaseScriptCacheIfUnused(key);
    EXPECT_EQ(manager.FindScriptCache(key), first) << "count 2: someone besides the registry";
    // The count drops from 2 to 1. Only the registry's own reference is left then, so the entry is
    // removed and the cache goes with it.
    ReleaseScriptCache(first);
    EXPECT_EQ(manager.FindScriptCache(key), nullptr) << "the last holder's release drops it from the registry";
    // The key is no longer known, and the call must simply do nothing.
    manager.ReleaseScriptCacheIfUnused(key);
}

// Two threads resolving one class get one cache, entered once, with a reference each.
TEST(MonoManager, AcquiringOneClassFromTwoThreadsMakesOneCache)
{
    test::ScopedScriptingManager scope;
    MonoManager& manager = test::BootManager();
    MonoClass* klass = reinterpret_cast<MonoClass*>(0x5550);
    // The boot manager may already hold caches of real scripts, so the counts below are relative
    // to this one.
    const size_t registeredBefore = manager.GetScriptCacheCount();
    s_CachesMade = 0;
    MonoScriptCache* results[2] = {};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            // A small starting gate: each thread reports in and waits until both are there, so the
            // two acquire calls begin as close together as possible.
            ready.fetch_add(1);
            while (ready.load() < 2)
                std::this_thread::yield();
            // Each thread writes only to its own element, and i is captured by value because the
            // loop goes on changing it.
            results[i] = manager.AcquireScriptCache(klass, nullptr, 7, &MakeCacheSlowly);
        });
    // Both threads must have ended before the results are read, and a running std::thread must not
    // be destroyed.
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(results[0], nullptr);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(s_CachesMade.load(), 1);
    // One reference belongs to the registry and one to each of the two threads.
    EXPECT_EQ(MonoScriptCache::GetRefCount(*results[0]), 3);
    EXPECT_EQ(results[0]->executionOrder, 7);
    EXPECT_EQ(manager.GetScriptCacheCount(), registeredBefore + 1);
    // A later acquire returns the same cache, adds a fourth reference and replaces the execution
    // order 7 with 100.
    EXPECT_EQ(manager.AcquireScriptCache(klass, nullptr, 100, &MakeCacheSlowly), results[0]);
    EXPECT_EQ(results[0]->executionOrder, 100);
    // Three releases, for the two threads and the later acquire, take the count from 4 to 1. That
    // leaves the registry as the only holder, and the cache is dropped.
    for (int i = 0; i < 3; ++i)
        ReleaseScriptCache(results[0]);
    EXPECT_EQ(manager.GetScriptCacheCount(), registeredBefore);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
