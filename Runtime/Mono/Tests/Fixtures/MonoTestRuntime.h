#pragma once
// The scripting runtime as the tests use it. The test program boots the real runtime once,
// from the data folder the build lays out beside it (morix_mono_tests_Data), as the player's
// start-up does, and loads the managed fixtures; every test then calls into it.
//
// Start-up paths that fail, or that need a fresh process (a second boot, another runtime
// library, a crash), run as child scenarios: the test program started again with the
// scenario's name in its environment runs that function instead of the tests, after the same
// start-up (layer, data folder, boot configuration), and its exit status and output (standard
// output and error together) come back to the test.

#include <atomic>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Mono/ScriptingManagerHooks.h"
#include "Runtime/Mono/ScriptingRuntimeFunctionTable.h"
#include "Tools/TestSupport/ChildProgram.h"

namespace morix::test
{
// Child scenarios.
using ChildScenario = int (*)(int argc, char** argv);
struct ChildScenarioRegistration
{
    ChildScenarioRegistration(const char* name, ChildScenario scenario);
};
#define MORIX_CHILD_SCENARIO(name)                                                                                                         \
    int name(int argc, char** argv);                                                                                                       \
    ::morix::test::ChildScenarioRegistration name##Registration(#name, &name);                                                             \
    int name([[maybe_unused]] int argc, [[maybe_unused]] char** argv)

ChildResult RunChild(const char* scenario, const std::string& dataFolder, const std::vector<std::string>& arguments = {},
                     const std::vector<std::pair<std::string, std::string>>& environment = {});

// The program's own entry: runs a child scenario when asked to (answering true and its
// status), else boots the runtime for the tests.
bool RunChildScenarioIfRequested(int argc, char** argv, int& status);
bool BootTestRuntime(int argc, char** argv);
void ShutDownTestRuntime();

// The built data folder, and a temporary one made of its parts with its own "boot.config"
// and, when given, another runtime library (an empty path leaves the library out).
const std::string& BuiltDataFolder();
class TemporaryDataFolder
{
public:
    explicit TemporaryDataFolder(const std::string& bootConfig, const char* runtimeLibrary = nullptr);
    ~TemporaryDataFolder();
    TemporaryDataFolder(const TemporaryDataFolder&) = delete;
    TemporaryDataFolder& operator=(const TemporaryDataFolder&) = delete;
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Root;
    std::string m_Path;
};

// The managed fixtures (namespace "Morix.Tests" of "Morix.TestFixtures.dll") and the
// engine's assemblies.
MonoImage* TestFixturesImage();
MonoImage* CoreModuleImage();
MonoImage* EngineImage();
MonoClass* TestClass(const char* name);
MonoMethod* TestMethod(const char* className, const char* methodName, int parameterCount = -1);
// A static method of a fixture class with the runtime's argument pointers; fails the test
// when it throws.
MonoObject* CallTestMethod(const char* className, const char* methodName, void** arguments = nullptr, int parameterCount = -1);
std::string ToStdString(MonoString* text);
std::string CallForString(const char* className, const char* methodName, void** arguments = nullptr, int parameterCount = -1);

// A scripting manager record for the tests: the engine assembly slot 0 is "MorixEngine.dll",
// classes are found in the core module and the fixtures, and the engine methods come from
// the core module (or, for the given entry, from the fixture method that stands in for it).
const ScriptingManagerHooks& TestScriptingManager();
class ScopedScriptingManager
{
public:
    ScopedScriptingManager();
    ~ScopedScriptingManager();
    ScopedScriptingManager(const ScopedScriptingManager&) = delete;
    ScopedScriptingManager& operator=(const ScopedScriptingManager&) = delete;
    // Replaces one engine method entry while the scope lives.
    void Replace(EngineManagedMethod entry, MonoMethod* method);
};

// The plain lines (LogPrintf) written while it lives, which still go to the output too. One
// at a time.
class PrintedLines
{
public:
    PrintedLines();
    ~PrintedLines();
    PrintedLines(const PrintedLines&) = delete;
    PrintedLines& operator=(const PrintedLines&) = delete;
    std::string Text() const;
};

// Replaces one slot of the function table with a counting forwarder while it lives:
//     SlotCounter<&ScriptingRuntimeFunctionTable::mono_thread_attach> attaches;
template<auto Slot>
class SlotCounter
{
    using Function = std::remove_reference_t<decltype(g_ScriptingRuntime.*Slot)>;
    template<class F>
    struct Forward;
    template<class R, class... A>
    struct Forward<R (*)(A...)>
    {
        static R Call(A... arguments)
        {
            s_Calls.fetch_add(1);
            return s_Original(arguments...);
        }
    };
    static inline Function s_Original = nullptr;
    static inline std::atomic<int> s_Calls{0};

public:
    SlotCounter()
    {
        s_Original = g_ScriptingRuntime.*Slot;
        s_Calls = 0;
        g_ScriptingRuntime.*Slot = &Forward<Function>::Call;
    }
    ~SlotCounter() { g_ScriptingRuntime.*Slot = s_Original; }
    SlotCounter(const SlotCounter&) = delete;
    SlotCounter& operator=(const SlotCounter&) = delete;
    int Calls() const { return s_Calls.load(); }
};
} // namespace morix::test
