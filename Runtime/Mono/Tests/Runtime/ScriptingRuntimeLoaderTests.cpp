/*
 * Exercises the steps from the boot option to a running scripting runtime: choosing the library
 * path, opening the library, filling the function table and creating the root domain. The test
 * process already has a booted runtime, so each boot from a different data folder happens in a
 * child process that runs one of the two scenarios. The parent then judges the child by its exit
 * code and printed text. The remaining tests look directly at the loader state of the running
 * process.
 */
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Foundation/Platform/DynamicLibrary.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RunChild;
using test::TemporaryDataFolder;

// The player's step: start the runtime from the data folder, else exit with status 1.
MORIX_CHILD_SCENARIO(StartRuntimeOrExit)
{
    if (!StartScriptingRuntime(argc, argv))
        return 1;
    String libraryPath;
    String runtimeFolder;
    GetScriptingRuntimeLibraryPath(libraryPath, runtimeFolder);
    // The parent searches for this text, followed by the folder and library path, so its wording
    // must change together with the expectations in BootOptionChoosesTheRuntimeBuild.
    std::printf("started version %d from %s\n", GetScriptingRuntimeVersion(), libraryPath.c_str());
    return 0;
}

// Only the library and the function table, without booting.
MORIX_CHILD_SCENARIO(LoadRuntimeLibraryOnly)
{
    String libraryPath;
    String runtimeFolder;
    GetScriptingRuntimeLibraryPath(libraryPath, runtimeFolder);
    const bool loaded = LoadScriptingRuntimeLibrary(libraryPath);
    // Handle and first slot are printed whatever the result, because the parent also checks what a
    // failed load leaves behind.
    std::printf("loaded %d handle %s first slot %s\n", loaded ? 1 : 0, GetScriptingRuntimeLibraryHandle() != nullptr ? "set" : "null",
                g_ScriptingRuntime.mono_thread_suspend_all_other_threads != nullptr ? "set" : "null");
    return loaded ? 0 : 1;
}

TEST(ScriptingRuntimeLoader, TheBootedRuntimeHasEverySlotOfTheTable)
{
    ASSERT_NE(GetScriptingRuntimeLibraryHandle(), nullptr);
    // The table is walked as a plain array of pointers. The static_assert below keeps that valid:
    // a member of another size, or one without an entry in the count, stops the build instead of
    // shifting the slots against their names.
    const void* const* slots = reinterpret_cast<const void* const*>(&g_ScriptingRuntime);
    static_assert(sizeof(ScriptingRuntimeFunctionTable) == kScriptingRuntimeFunctionCount * sizeof(void*));
    for (int i = 0; i < kScriptingRuntimeFunctionCount; ++i)
        EXPECT_NE(slots[i], nullptr) << GetScriptingRuntimeFunctionName(i);
    // The count and both end names are pinned, so a slot added, dropped or moved to either end
    // shows up here; with 217 entries the last index is 216.
    EXPECT_EQ(kScriptingRuntimeFunctionCount, 217);
    EXPECT_STREQ(GetScriptingRuntimeFunctionName(0), "mono_thread_suspend_all_other_threads");
    EXPECT_STREQ(GetScriptingRuntimeFunctionName(216), "mono_trace_set_mask_string");
}

TEST(ScriptingRuntimeLoader, LibraryPathFollowsTheVersion)
{
    // The version is process-wide state that later tests also read, so it is put back at the end.
    // The checks in the loop are EXPECT and not ASSERT, since an early return would skip that last
    // line.
    const int32_t saved = GetScriptingRuntimeVersion();
    const std::string data = test::BuiltDataFolder();
    struct Case
    {
        int32_t version;
        const char* library;
        const char* folder;
    };
    // Version 7 stands for a value that is neither of the known ones: it gets the same path as 0,
    // so only 1 leads to the MonoBleedingEdge folder.
    for (const Case& c :
         {Case{0, "/Mono/x86_64/libmono.so", "/Mono"}, Case{1, "/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so", "/MonoBleedingEdge"},
          Case{7, "/Mono/x86_64/libmono.so", "/Mono"}})
    {
        SetScriptingRuntimeVersion(c.version);
        String libraryPath;
        String runtimeFolder;
        GetScriptingRuntimeLibraryPath(libraryPath, runtimeFolder);
        EXPECT_EQ(std::string(libraryPath.c_str()), data + c.library);
        EXPECT_EQ(std::string(runtimeFolder.c_str()), data + c.folder);
    }
    SetScriptingRuntimeVersion(saved);
}

// The boot option chooses the build; case is ignored; other text is reported and the
// legacy default stays.
TEST(ScriptingRuntimeLoader, BootOptionChoosesTheRuntimeBuild)
{
    struct Case
    {
        const char* bootConfig;
        const char* expected;
        const char* invalidLine;
    };
    // The accepted values also vary in letter case and in the spaces around the equals sign. The
    // rejected one still starts the runtime, with version 0, after its message.
    const Case cases[] = {
        {"", "started version 0 from ", nullptr},
        {"scripting-runtime-version=LATEST\n", "started version 1 from ", nullptr},
        {"scripting-runtime-version = Legacy\n", "started version 0 from ", nullptr},
        {"scripting-runtime-version=newest\n", "started version 0 from ",
         "Invalid argument 'newest' specified for boot config option 'scripting-runtime-version'"},
    };
    for (const Case& c : cases)
    {
        TemporaryDataFolder folder(c.bootConfig);
        const test::ChildResult result = RunChild("StartRuntimeOrExit", folder.Path());
        EXPECT_EQ(result.exitCode, 0) << result.output;
        // The library is derived from the expected version text, so each case has to state the
        // version only once: "version 1" selects the MonoBleedingEdge library and anything else
        // the Mono one.
        const std::string library = std::string(c.expected).find("version 1") != std::string::npos
                                        ? "/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so"
                                        : "/Mono/x86_64/libmono.so";
        EXPECT_NE(result.output.find(std::string(c.expected) + folder.Path() + library), std::string::npos) << result.output;
        // A rejected option must be reported before the start line. For the other cases the
        // message must be absent altogether, which an exit code of 0 would not show.
        if (c.invalidLine != nullptr)
            EXPECT_TRUE(test::HasLinesInOrder(result.output, {c.invalidLine, "started version 0"})) << result.output;
        else
            EXPECT_EQ(result.output.find("Invalid argument"), std::string::npos) << result.output;
    }
}

TEST(ScriptingRuntimeLoader, MissingLibraryPrintsOnlyItsPath)
{
    // The option selects the latest build, so the path in the error must be the MonoBleedingEdge
    // one.
    TemporaryDataFolder folder("scripting-runtime-version=latest\n", "");
    const test::ChildResult result = RunChild("StartRuntimeOrExit", folder.Path());
    EXPECT_EQ(result.exitCode, 1) << result.output;
    const std::string path = folder.Path() + "/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so";
    EXPECT_TRUE(test::HasLinesInOrder(result.output, {"Unable to load mono library from " + path + "\n", "Failed to load mono\n"}))
        << result.output;
    // When the library cannot be opened the function lookup must not run, or its messages would
    // bury the real cause.
    EXPECT_EQ(result.output.find("mono: function"), std::string::npos) << result.output;
}

// Every missing name is reported in table order before the verdict; the library is closed.
TEST(ScriptingRuntimeLoader, MissingFunctionsAreReportedInTableOrder)
{
    TemporaryDataFolder folder("scripting-runtime-version=latest\n", MORIX_INCOMPLETE_RUNTIME);
    const test::ChildResult result = RunChild("StartRuntimeOrExit", folder.Path());
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(test::HasLinesInOrder(result.output,
                                      {
                                          "Could not load symbol mono_thread_pool_cleanup : ",
                                          "mono: function mono_thread_pool_cleanup not found\n",
                                          "Could not load symbol mono_morix_g_free : ",
                                          "mono: function mono_morix_g_free not found\n",
                                          "mono: function lookup failed\n",
                                          "Failed to load mono\n",
                                      }))
        << result.output;
    // A failed lookup ends the start before the root domain step, so that step's message must not
    // appear.
    EXPECT_EQ(result.output.find("mono: initialization failed"), std::string::npos) << result.output;

    // The second child stops after loading, so the loader state can be seen before the process
    // ends. The first slot must be null again even though other functions are the ones reported as
    // not found.
    const test::ChildResult only = RunChild("LoadRuntimeLibraryOnly", folder.Path());
    EXPECT_NE(only.output.find("loaded 0 handle null first slot null"), std::string::npos) << only.output;
}

TEST(ScriptingRuntimeLoader, FailedRootDomainPrintsInitializationFailed)
{
    TemporaryDataFolder folder("scripting-runtime-version=latest\n", MORIX_RECORDING_RUNTIME);
    // The variable is set for the child only. Reaching the initialization message means that the
    // library and its functions were accepted first.
    const test::ChildResult result = RunChild("StartRuntimeOrExit", folder.Path(), {}, {{"MORIX_RECORDING_RUNTIME_FAIL_INIT", "1"}});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(test::HasLinesInOrder(result.output, {"mono: initialization failed\n", "Failed to load mono\n"})) << result.output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
