#pragma once
// The scripting runtime as the tests use it. The test program boots the real runtime once,
// from the data folder the build lays out beside it (morix_mono_tests_Data), as the player's
// start-up does, and has a scripting manager (the boot manager) load the engine's assemblies
// and the fixtures; every test then calls into it. The boot manager stays out of its manager
// slot unless a test puts it there (ScopedScriptingManager), so that by default the code
// under test sees no scripting manager.
//
// Start-up paths that fail, or that need a fresh process (a second boot, another runtime
// library, a crash), run as child scenarios: the test program started again with the
// scenario's name in its environment runs that function instead of the tests, after the same
// start-up (layer, data folder, boot configuration), and its exit status and output (standard
// output and error together) come back to the test.

#include <atomic>
#include <chrono>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Tools/TestSupport/ChildProgram.h"

namespace morix
{
class MonoManager;
class Object;
} // namespace morix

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
                     const std::vector<std::pair<std::string, std::string>>& environment = {},
                     std::chrono::milliseconds timeLimit = kChildTimeLimit);

// The program's own entry: runs a child scenario when asked to (answering true and its
// status), else boots the runtime for the tests.
bool RunChildScenarioIfRequested(int argc, char** argv, int& status);
bool BootTestRuntime(int argc, char** argv);
void ShutDownTestRuntime();
// A test program's whole main: a child scenario when asked for, else the runtime booted, every
// test run and the runtime shut down; the exit status.
int RunScriptingTestProgram(int argc, char** argv);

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

    // The folder's "Managed" becomes a folder of links to the built assemblies but for the core
    // module, which links to the given variant.
    void UseCoreModule(const std::string& coreModulePath) const;
    // The same for any assembly of the folder, by file name.
    void UseModule(const std::string& fileName, const std::string& modulePath) const;

private:
    std::string m_Root;
    std::string m_Path;
};

// The boot manager's assembly list: the engine's two assemblies in slots 0 and 1, the test
// module in 2, the input module in 3, the occlusion module in 4, the director module in 5, the
// physics module in 6, the animation module in 7 with its test behaviours in 8, the audio module
// in 9 with its test handlers in 10, the physics module's test scripts in 11, the 2D physics
// module in 12 with its test scripts in 13, the vehicles module in 24 with its test scripts in
// 25, the cloth module in 26 with its test scripts in 27, the legacy particles module in 28
// with its test scripts in 29, the particle system module in 32 with its test scripts in 33, the
// UI module in 34 with its test scripts in 35, the sprite-shape module in 36 with its test
// scripts in 37, the flexbox layout's test scripts in 38, the sprite mask module in 20 with its
// test scripts in 21, the navigation module in 16 with its test scripts in 17, the behaviour
// corpus ("Morix.Corpus.dll") in 46, the game's scripts ("TestScripts.dll") in 48 and the
// fixtures in 49. A program whose data folder lacks
// one of them runs without it.
constexpr int32_t kTestModuleSlot = 2;
// The web request module, whose managed code resolves redirect targets.
constexpr int32_t kMorixWebRequestModuleSlot = 39;
// Its test scripts.
constexpr int32_t kMorixWebRequestTestScriptsSlot = 19;
constexpr int32_t kInputModuleSlot = 3;
constexpr int32_t kUmbraModuleSlot = 4;
constexpr int32_t kDirectorModuleSlot = 5;
constexpr int32_t kPhysicsModuleSlot = 6;
constexpr int32_t kAnimationModuleSlot = 7;
constexpr int32_t kAnimationTestScriptsSlot = 8;
constexpr int32_t kAudioModuleSlot = 9;
constexpr int32_t kAudioTestScriptsSlot = 10;
constexpr int32_t kPhysicsTestScriptsSlot = 11;
constexpr int32_t kPhysics2DModuleSlot = 12;
constexpr int32_t kPhysics2DTestScriptsSlot = 13;
constexpr int32_t kVehiclesModuleSlot = 24;
constexpr int32_t kVehiclesTestScriptsSlot = 25;
// The cloth module and its test scripts.
constexpr int32_t kClothModuleSlot = 26;
constexpr int32_t kClothTestScriptsSlot = 27;
// The legacy particles module and its test scripts.
constexpr int32_t kParticlesLegacyModuleSlot = 28;
constexpr int32_t kParticlesLegacyTestScriptsSlot = 29;
// The particle system module and its test scripts.
constexpr int32_t kParticleSystemModuleSlot = 32;
constexpr int32_t kParticleSystemTestScriptsSlot = 33;
// The grid module and its test scripts.
constexpr int32_t kGridModuleSlot = 40;
constexpr int32_t kGridTestScriptsSlot = 41;
// The tilemap module and its test tiles.
constexpr int32_t kTilemapModuleSlot = 42;
constexpr int32_t kTilemapTestScriptsSlot = 43;
// The immediate-mode GUI module and its test behaviours.
constexpr int32_t kIMGUIModuleSlot = 30;
constexpr int32_t kIMGUITestScriptsSlot = 31;
// The UI module and its test scripts.
constexpr int32_t kUIModuleSlot = 34;
constexpr int32_t kUITestScriptsSlot = 35;
// The sprite-shape module and its test scripts.
constexpr int32_t kSpriteShapeModuleSlot = 36;
constexpr int32_t kSpriteShapeTestScriptsSlot = 37;
// The sprite mask module and its test scripts.
constexpr int32_t kSpriteMaskModuleSlot = 20;
constexpr int32_t kSpriteMaskTestScriptsSlot = 21;
// The wind module and its test scripts.
constexpr int32_t kWindModuleSlot = 22;
constexpr int32_t kWindTestScriptsSlot = 23;
// The terrain module and its test scripts.
constexpr int32_t kTerrainModuleSlot = 14;
constexpr int32_t kTerrainTestScriptsSlot = 15;
// The navigation module and its test scripts.
constexpr int32_t kAIModuleSlot = 16;
constexpr int32_t kAITestScriptsSlot = 17;
// The flexbox layout's test scripts (the layout classes are the core module's).
constexpr int32_t kFlexboxTestScriptsSlot = 38;
// The text rendering module and its test scripts.
constexpr int32_t kTextRenderingModuleSlot = 44;
constexpr int32_t kTextRenderingTestScriptsSlot = 45;
// The video module (its test program opens its scripts itself: the engine slots are full).
constexpr int32_t kVideoModuleSlot = 18;
// The corpus of ordinary behaviours (Managed/Tests/Corpus), a user assembly.
constexpr int32_t kScriptCorpusSlot = 46;
constexpr int32_t kTestScriptsSlot = 48;
constexpr int32_t kTestFixturesSlot = 49;
MonoManager& BootManager();

// The managed fixtures (namespace "Morix.Tests" of "Morix.TestFixtures.dll") and the
// engine's assemblies.
MonoImage* TestFixturesImage();
MonoImage* CoreModuleImage();
MonoImage* EngineImage();
MonoImage* TestScriptsImage();
MonoClass* TestClass(const char* name);
MonoMethod* TestMethod(const char* className, const char* methodName, int parameterCount = -1);
// A static method of a fixture class with the runtime's argument pointers; fails the test
// when it throws.
MonoObject* CallTestMethod(const char* className, const char* methodName, void** arguments = nullptr, int parameterCount = -1);
// Counts the strong handles the engine holds on script objects while it lives: it stands
// between the engine and the runtime's handle hooks and restores them when it goes. A test
// of "the engine lets the object go" asks it instead of a collection, whose conservative
// scan of native stacks may keep an object alive or not as frames happen to be laid out.
class StrongHandleTracker
{
public:
    StrongHandleTracker();
    ~StrongHandleTracker();
    StrongHandleTracker(const StrongHandleTracker&) = delete;
    StrongHandleTracker& operator=(const StrongHandleTracker&) = delete;

    // Strong handles made since the tracker started and not freed yet, on objects of the
    // managed class of that name, or on the object itself.
    int LiveOfClass(const char* className) const;
    int LiveOf(const void* scriptObject) const;
};

std::string ToStdString(MonoString* text);
std::string CallForString(const char* className, const char* methodName, void** arguments = nullptr, int parameterCount = -1);
// A static method of a class ("" for the global namespace) of the assembly in the boot
// manager's slot, called with the runtime's argument pointers, one per parameter. Fails the
// test when the assembly or the method is missing (null then) or when the method throws.
MonoObject* CallScriptMethod(int32_t slot, const char* nameSpace, const char* className, const char* methodName,
                             std::vector<void*> arguments);
// The text of a string result; "(null)" for none.
std::string ResultText(MonoObject* result);

// The boot manager in its slot while the scope lives (the slot's previous object after).
class ScopedScriptingManager
{
public:
    ScopedScriptingManager();
    ~ScopedScriptingManager();
    ScopedScriptingManager(const ScopedScriptingManager&) = delete;
    ScopedScriptingManager& operator=(const ScopedScriptingManager&) = delete;
    // Replaces one entry of the engine managed class table while the scope lives.
    void Replace(ManagedClassTableEntry entry, void* replacement);

private:
    Object* m_PreviousManager;
    ManagedClassTableEntry m_ReplacedEntry = kManagedClassTableEntryCount;
    void* m_ReplacedValue = nullptr;
};

// The manager slot as it was when the scope began, back when it ends: for tests that make
// scripting managers of their own (each takes the slot when it is made).
class ScopedManagerSlot
{
public:
    ScopedManagerSlot();
    ~ScopedManagerSlot();
    ScopedManagerSlot(const ScopedManagerSlot&) = delete;
    ScopedManagerSlot& operator=(const ScopedManagerSlot&) = delete;

private:
    Object* m_Previous;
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
