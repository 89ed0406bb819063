/*
 * Runs a test program around one scripting runtime: the process boots it once, keeps the manager
 * that loaded the script assemblies in s_BootManager, and the helpers below look up classes and
 * call methods through that manager. A test that needs a process of its own starts the same
 * executable again through RunChild, with the scenario's name in the environment, and the child
 * branches off before Google Test is set up. The scoped types swap one piece of process-wide state
 * each, such as the manager slot, the console hook or the runtime hooks, and put it back when
 * destroyed. BootTestRuntime must have succeeded before the lookups and calls can work, and
 * ShutDownTestRuntime ends their use.
 */
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "Foundation/Logging/Log.h"
#include "Foundation/Startup/BootConfig.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"
#include "Tools/TestSupport/ScriptingManagerSetup.h"

namespace morix::test
{
namespace
{
// The mere presence of this variable makes a process a child: RunChild sets it and
// RunChildScenarioIfRequested looks for it.
constexpr const char kScenarioVariable[] = "MORIX_MONO_TEST_CHILD";
constexpr const char kDataFolderVariable[] = "MORIX_MONO_TEST_DATA";
constexpr const char kTestNamespace[] = "Morix.Tests";

// The map is a local static so that it exists at its first use: a registration object built during
// the static initialisation of another source file finds it ready, whatever order the files are
// initialised in.
std::map<std::string, ChildScenario>& Scenarios()
{
    static std::map<std::string, ChildScenario> scenarios;
    return scenarios;
}

// Null before BootTestRuntime and again after ShutDownTestRuntime. The image lookups answer null
// in those times, while BootManager() dereferences it unchecked.
MonoManager* s_BootManager = nullptr;

// Guards s_Printed, which the console hook appends to and PrintedLines clears and copies.
std::mutex s_PrintedMutex;
std::string s_Printed;

// Keeps the text of plain lines only, but returns true for every kind of line.
bool CapturePlainLine(ConsoleKind kind, const char* format, va_list arguments)
{
    if (kind == kConsolePlain)
    {
        // vsnprintf cuts a longer line to 8191 characters and a terminator. The formatting is done
        // before the lock is taken, so the lock covers only the append.
        char text[8192];
        std::vsnprintf(text, sizeof(text), format, arguments);
        std::lock_guard<std::mutex> lock(s_PrintedMutex);
        s_Printed += text;
    }
    return true;
}

// The player's start-up before the runtime: the executable's path, the data folder, then
// "boot.config" merged with the arguments after the program's name.
void PrepareStartup(const std::string& dataFolder, int argc, char** argv)
{
    // The link is resolved to the executable's absolute path, so the change of the current
    // directory below does not affect it.
    SetApplicationPath(String(std::filesystem::read_symlink("/proc/self/exe").c_str()));
    LocalFileSystem::SetDataFolder(dataFolder.c_str());
    // The player runs from its data folder: the scripting manager finds "Managed" there.
    SetCurrentDirectory(String(dataFolder.c_str()));
    BootConfigData& bootConfig = GetBootConfigData();
    // Emptied first, so that no setting from earlier in the process mixes with those of this data
    // folder.
    bootConfig.Clear();
    // Skipping the program's name turns an argc of 3 into 2 arguments. When the file cannot be
    // used, the arguments alone make up the configuration.
    if (!bootConfig.InitFromFileFormatted(argv + 1, argc - 1, "%s/%s", dataFolder.c_str(), "boot.config"))
        bootConfig.InitFromArgs(argv + 1, argc - 1);
}

// Loads each assembly into a fixed slot. EngineImage and CoreModuleImage ask for slots 0 and 1 by
// number, and TestScriptsImage and TestFixturesImage for their named slots, so a change of slot
// here must be matched there. The last three entries are marked as user assemblies.
MonoManager* MakeBootManager()
{
    return LoadScriptingManager({{0, "MorixEngine.dll"},
                                 {1, "MorixEngine.CoreModule.dll"},
                                 {kTestModuleSlot, "MorixEngine.TestModule.dll"},
                                 {kInputModuleSlot, "MorixEngine.InputModule.dll"},
                                 {kUmbraModuleSlot, "MorixEngine.UmbraModule.dll"},
                                 {kDirectorModuleSlot, "MorixEngine.DirectorModule.dll"},
                                 {kPhysicsModuleSlot, "MorixEngine.PhysicsModule.dll"},
                                 {kAnimationModuleSlot, "MorixEngine.AnimationModule.dll"},
                                 {kAnimationTestScriptsSlot, "Morix.AnimationTestScripts.dll"},
                                 {kAudioModuleSlot, "MorixEngine.AudioModule.dll"},
                                 {kAudioTestScriptsSlot, "Morix.AudioTestScripts.dll"},
                                 {kPhysicsTestScriptsSlot, "Morix.PhysicsTestScripts.dll"},
                                 {kPhysics2DModuleSlot, "MorixEngine.Physics2DModule.dll"},
                                 {kPhysics2DTestScriptsSlot, "Morix.Physics2DTestScripts.dll"},
                                 {kVehiclesModuleSlot, "MorixEngine.VehiclesModule.dll"},
                                 {kVehiclesTestScriptsSlot, "Morix.VehiclesTestScripts.dll"},
                                 {kClothModuleSlot, "MorixEngine.ClothModule.dll"},
                                 {kClothTestScriptsSlot, "Morix.ClothTestScripts.dll"},
                                 {kParticlesLegacyModuleSlot, "MorixEngine.ParticlesLegacyModule.dll"},
                                 {kParticlesLegacyTestScriptsSlot, "Morix.ParticlesLegacyTestScripts.dll"},
                                 {kParticleSystemModuleSlot, "MorixEngine.ParticleSystemModule.dll"},
                                 {kParticleSystemTestScriptsSlot, "Morix.ParticleSystemTestScripts.dll"},
                                 {kGridModuleSlot, "MorixEngine.GridModule.dll"},
                                 {kGridTestScriptsSlot, "Morix.GridTestScripts.dll"},
                                 {kTilemapModuleSlot, "MorixEngine.TilemapModule.dll"},
                                 {kTilemapTestScriptsSlot, "Morix.TilemapTestScripts.dll"},
                                 {kIMGUIModuleSlot, "MorixEngine.IMGUIModule.dll"},
                                 {kIMGUITestScriptsSlot, "Morix.IMGUITestScripts.dll"},
                                 {kUIModuleSlot, "MorixEngine.UIModule.dll"},
                                 {kUITestScriptsSlot, "Morix.UITestScripts.dll"},
                                 {kSpriteShapeModuleSlot, "MorixEngine.SpriteShapeModule.dll"},
                                 {kSpriteShapeTestScriptsSlot, "Morix.SpriteShapeTestScripts.dll"},
                                 {kSpriteMaskModuleSlot, "MorixEngine.SpriteMaskModule.dll"},
                                 {kSpriteMaskTestScriptsSlot, "Morix.SpriteMaskTestScripts.dll"},
                                 {kWindModuleSlot, "MorixEngine.WindModule.dll"},
                                 {kWindTestScriptsSlot, "Morix.WindTestScripts.dll"},
                                 {kTerrainModuleSlot, "MorixEngine.TerrainModule.dll"},
                                 {kTerrainTestScriptsSlot, "Morix.TerrainTestScripts.dll"},
                                 {kAIModuleSlot, "MorixEngine.AIModule.dll"},
                                 {kAITestScriptsSlot, "Morix.AITestScripts.dll"},
                                 {kFlexboxTestScriptsSlot, "Morix.FlexboxTestScripts.dll"},
                                 {kTextRenderingModuleSlot, "MorixEngine.TextRenderingModule.dll"},
                                 {kTextRenderingTestScriptsSlot, "Morix.TextRenderingTestScripts.dll"},
                                 {kVideoModuleSlot, "MorixEngine.VideoModule.dll"},
                                 {kMorixWebRequestModuleSlot, "MorixEngine.MorixWebRequestModule.dll"},
                                 {kMorixWebRequestTestScriptsSlot, "Morix.WebRequestTestScripts.dll"},
                                 {kScriptCorpusSlot, "Morix.Corpus.dll", kUserAssemblyType},
                                 {kTestScriptsSlot, "TestScripts.dll", kUserAssemblyType},
                                 {kTestFixturesSlot, "Morix.TestFixtures.dll", kUserAssemblyType}},
                                kAwakeModeDefault);
}
} // namespace

// A second registration under the same name replaces the first.
ChildScenarioRegistration::ChildScenarioRegistration(const char* name, ChildScenario scenario) { Scenarios()[name] = scenario; }

// Returns false in an ordinary test process. In a child it returns only when the scenario is
// unknown, with status 100; otherwise the process ends here with the scenario's own status. The
// scripting runtime is not started on this path: the scenario gets the prepared start-up state and
// does the rest itself.
bool RunChildScenarioIfRequested(int argc, char** argv, int& status)
{
    const char* scenario = std::getenv(kScenarioVariable);
    if (scenario == nullptr)
        return false;
    auto found = Scenarios().find(scenario);
    if (found == Scenarios().end())
    {
        std::fprintf(stderr, "no child scenario %s\n", scenario);
        status = 100;
        return true;
    }
    // RunChild always sets this variable, so the built folder is used only for a child started
    // some other way, such as by hand with just the scenario's name.
    const char* dataFolder = std::getenv(kDataFolderVariable);
    InitializeMonoLayer(argc, argv);
    PrepareStartup(dataFolder != nullptr ? dataFolder : BuiltDataFolder(), argc, argv);
    status = found->second(argc, argv);
    // _Exit runs no destructors or exit handlers and does not write out buffered output, so
    // without these flushes the last lines of a child writing to a pipe could be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    // Straight out: a runtime left running (or failed half-way) is not taken down.
    std::_Exit(status);
}

// Starts this same executable with the two variables that lead its RunScriptingTestProgram into
// the scenario. The caller's own variables follow them in the list.
ChildResult RunChild(const char* scenario, const std::string& dataFolder, const std::vector<std::string>& arguments,
                     const std::vector<std::pair<std::string, std::string>>& environment, std::chrono::milliseconds timeLimit)
{
    std::vector<std::pair<std::string, std::string>> settings = {{kScenarioVariable, scenario}, {kDataFolderVariable, dataFolder}};
    settings.insert(settings.end(), environment.begin(), environment.end());
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    // The program's path comes first because the child skips its argument zero: two arguments
    // given here arrive as an argc of 3.
    std::vector<std::string> argumentText{program};
    argumentText.insert(argumentText.end(), arguments.begin(), arguments.end());
    return RunProgram(program, argumentText, settings, {}, timeLimit);
}

// The start-up state must be in place before the runtime starts, and the runtime must run before
// the manager can load assemblies into it. On false nothing is taken down; the caller is expected
// to end the program.
bool BootTestRuntime(int argc, char** argv)
{
    InitializeMonoLayer(argc, argv);
    PrepareStartup(BuiltDataFolder(), argc, argv);
    if (!StartScriptingRuntime(argc, argv))
        return false;
    s_BootManager = MakeBootManager();
    RegisterTestGUIStyleBindings();
    // Out of its slot until a test asks for it.
    SetGameManagerByIndex(kManagerSlotMonoManager, nullptr);
    // Only the images that the lookups of this file serve are checked. A missing assembly in
    // another slot shows up later, when CallScriptMethod asks for it.
    return s_BootManager != nullptr && CoreModuleImage() != nullptr && EngineImage() != nullptr && TestFixturesImage() != nullptr &&
           TestScriptsImage() != nullptr;
}

// The manager goes before the layer it was built on, and the pointer is cleared in between so that
// the image lookups answer null from then on.
void ShutDownTestRuntime()
{
    Object::Delete(s_BootManager);
    s_BootManager = nullptr;
    CleanupMonoLayer();
}

int RunScriptingTestProgram(int argc, char** argv)
{
    int status = 0;
    // Asked before anything else, so that a child neither hands its arguments to Google Test nor
    // boots the shared runtime.
    if (RunChildScenarioIfRequested(argc, argv, status))
        return status;
    // Google Test removes its own flags from argv here, which keeps them out of the boot
    // configuration that BootTestRuntime fills from the rest.
    testing::InitGoogleTest(&argc, argv);
    if (!BootTestRuntime(argc, argv))
    {
        std::fprintf(stderr, "The scripting runtime did not start from %s\n", BuiltDataFolder().c_str());
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    ShutDownTestRuntime();
    return result;
}

// Valid only between a successful BootTestRuntime and ShutDownTestRuntime.
MonoManager& BootManager() { return *s_BootManager; }

// Builds a data folder out of links to the built one, with its own "boot.config". A null
// runtimeLibrary links the built runtime folders whole, an empty string makes runtime folders that
// hold no library, and a path is linked as the library in both of them.
TemporaryDataFolder::TemporaryDataFolder(const std::string& bootConfig, const char* runtimeLibrary)
{
    // The separator is added only where it is missing: "/tmp" and "/tmp/" both lead to
    // "/tmp/morix_mono_XXXXXX".
    std::string pattern = testing::TempDir();
    if (pattern.empty() || pattern.back() != '/')
        pattern += '/';
    pattern += "morix_mono_XXXXXX";
    // mkdtemp writes the chosen name over the six X characters in place, so pattern holds the real
    // path afterwards. On failure m_Root is not set, and the destructor has nothing to remove.
    if (mkdtemp(pattern.data()) == nullptr)
        return;
    m_Root = pattern;
    m_Path = m_Root + "/Game_Data";
    namespace fs = std::filesystem;
    fs::create_directories(m_Path);
    const fs::path built(BuiltDataFolder());
    fs::create_directory_symlink(built / "Managed", fs::path(m_Path) / "Managed");
    for (const char* runtimeFolder : {"Mono", "MonoBleedingEdge"})
    {
        const fs::path folder = fs::path(m_Path) / runtimeFolder;
        if (runtimeLibrary == nullptr)
        {
            fs::create_directory_symlink(built / runtimeFolder, folder);
            continue;
        }
        fs::create_directories(folder / "x86_64");
        fs::create_directory_symlink(built / runtimeFolder / "etc", folder / "etc");
        if (runtimeLibrary[0] != '\0')
        {
            // Each runtime folder has its own file name for the library, and both links lead to
            // the same runtimeLibrary.
            const char* libraryName = std::strcmp(runtimeFolder, "Mono") == 0 ? "libmono.so" : "libmonobdwgc-2.0.so";
            fs::create_symlink(runtimeLibrary, folder / "x86_64" / libraryName);
        }
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a child can be started on the folder.
    std::ofstream(m_Path + "/boot.config") << bootConfig;
}

void TemporaryDataFolder::UseCoreModule(const std::string& coreModulePath) const
{
    UseModule("MorixEngine.CoreModule.dll", coreModulePath);
}

// Turns the single "Managed" link into a real folder with one link per built file, so that one
// module can differ while the built folder stays untouched. fileName must match a built file, as
// no link is made for any other name. Call it at most once per folder: the remove below takes a
// link or an empty folder, and throws on the filled one a first call leaves.
void TemporaryDataFolder::UseModule(const std::string& fileName, const std::string& modulePath) const
{
    namespace fs = std::filesystem;
    const fs::path managed = fs::path(m_Path) / "Managed";
    // Removes the link itself, not the built folder it points to.
    fs::remove(managed);
    fs::create_directory(managed);
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(BuiltDataFolder()) / "Managed"))
    {
        const fs::path name = entry.path().filename();
        fs::create_symlink(name == fileName ? fs::path(modulePath) : entry.path(), managed / name);
    }
}

TemporaryDataFolder::~TemporaryDataFolder()
{
    // remove_all deletes links without following them, so the built folders survive. The error
    // code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!m_Root.empty())
        std::filesystem::remove_all(m_Root, ignored);
}

// Puts the boot manager in its slot for the object's lifetime and remembers what was there, so
// these objects can be nested.
ScopedScriptingManager::ScopedScriptingManager() : m_PreviousManager(GetGameManagerByIndex(kManagerSlotMonoManager))
{
    SetGameManagerByIndex(kManagerSlotMonoManager, s_BootManager);
}

ScopedScriptingManager::~ScopedScriptingManager()
{
    // The entry count stands for "nothing replaced", as it is no entry's index. The table is
    // written to only if it still exists, and while the boot manager is still in the slot.
    if (m_ReplacedEntry != kManagedClassTableEntryCount && HasManagedClassTable())
        GetManagedClassTable()->entries[m_ReplacedEntry] = m_ReplacedValue;
    SetGameManagerByIndex(kManagerSlotMonoManager, m_PreviousManager);
}

// Remembers a single entry: a second call on the same object would forget the first one, which
// then stays replaced. Use one object per entry.
void ScopedScriptingManager::Replace(ManagedClassTableEntry entry, void* replacement)
{
    ManagedClassTable* table = GetManagedClassTable();
    m_ReplacedEntry = entry;
    m_ReplacedValue = table->entries[entry];
    table->entries[entry] = replacement;
}

ScopedManagerSlot::ScopedManagerSlot() : m_Previous(GetGameManagerByIndex(kManagerSlotMonoManager)) {}
ScopedManagerSlot::~ScopedManagerSlot()
{
    // A test's manager may have cleared the engine class table or rebuilt it from its own
    // assemblies (a reload does): it is made again from the boot manager's, as at boot.
    if (s_BootManager != nullptr)
    {
        // The boot manager has to be in the slot first, because the class table is made from the
        // manager found there.
        SetGameManagerByIndex(kManagerSlotMonoManager, s_BootManager);
        if (HasManagedClassTable())
            RebuildManagedClassTable();
        else
            GetManagedClassTable();
    }
    SetGameManagerByIndex(kManagerSlotMonoManager, m_Previous);
}

// Starts from empty text. The text and the hook are shared by the whole process, so only one of
// these may exist at a time: a second would clear the first one's lines, and its destructor would
// remove the hook for both.
PrintedLines::PrintedLines()
{
    std::lock_guard<std::mutex> lock(s_PrintedMutex);
    s_Printed.clear();
    SetConsoleHook(&CapturePlainLine);
}

PrintedLines::~PrintedLines() { SetConsoleHook(nullptr); }

// Returns a copy made under the lock, so lines printed later do not change it.
std::string PrintedLines::Text() const
{
    std::lock_guard<std::mutex> lock(s_PrintedMutex);
    return s_Printed;
}

MonoImage* TestFixturesImage() { return s_BootManager != nullptr ? s_BootManager->GetAssemblyImage(kTestFixturesSlot) : nullptr; }
MonoImage* CoreModuleImage() { return s_BootManager != nullptr ? s_BootManager->GetAssemblyImage(1) : nullptr; }
MonoImage* EngineImage() { return s_BootManager != nullptr ? s_BootManager->GetAssemblyImage(0) : nullptr; }
MonoImage* TestScriptsImage() { return s_BootManager != nullptr ? s_BootManager->GetAssemblyImage(kTestScriptsSlot) : nullptr; }

MonoClass* TestClass(const char* name) { return g_ScriptingRuntime.mono_class_from_name(TestFixturesImage(), kTestNamespace, name); }

// Null when the class is missing or has no method of that name with that many parameters;
// CallTestMethod turns this into a test failure.
MonoMethod* TestMethod(const char* className, const char* methodName, int parameterCount)
{
    MonoClass* klass = TestClass(className);
    return klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, methodName, parameterCount) : nullptr;
}

namespace
{
// What was known when the handle was made. The address is only compared later, never followed, and
// the class name is copied, so counting does not touch an object that may be gone.
struct TrackedHandle
{
    const void* scriptObject;
    std::string className;
};

// The runtime's own hook table, and a copy of it with two functions exchanged. The copy is
// installed by address, so this object must outlive its installation.
struct StrongHandleTracking
{
    std::mutex mutex;
    std::map<int32_t, TrackedHandle> live;
    const ScriptingRuntimeHooks* runtimeHooks = nullptr;
    ScriptingRuntimeHooks hooks;
};

// The hooks are plain functions with no context argument, so they reach the tracking through this
// pointer, which is why there can be one tracker at a time.
StrongHandleTracking* s_Tracking = nullptr;

int32_t CreateTrackedHandle(void* scriptObject, ManagedObjectHandle::Kind kind)
{
    const int32_t handle = s_Tracking->runtimeHooks->createHandle(scriptObject, kind);
    // Weak handles do not keep an object alive and are left out, as are failed handles and those
    // made for null.
    if (handle != ManagedObjectHandle::kNoHandle && kind != ManagedObjectHandle::kWeak && scriptObject != nullptr)
    {
        const char* name = GetManagedClassName(GetClassOfManagedObject(static_cast<MonoObject*>(scriptObject)));
        std::lock_guard<std::mutex> lock(s_Tracking->mutex);
        s_Tracking->live[handle] = TrackedHandle{scriptObject, name != nullptr ? name : ""};
    }
    return handle;
}

// Handles the table does not hold, such as weak ones or those made before the tracker, are simply
// passed on, since erasing an absent key does nothing.
void FreeTrackedHandle(int32_t handle)
{
    {
        std::lock_guard<std::mutex> lock(s_Tracking->mutex);
        // Erased before the runtime frees the handle: once freed, its number may be given out
        // again on another thread, and a later erase would drop that new handle's record.
        s_Tracking->live.erase(handle);
    }
    s_Tracking->runtimeHooks->freeHandle(handle);
}
} // namespace

StrongHandleTracker::StrongHandleTracker()
{
    EXPECT_EQ(s_Tracking, nullptr) << "one tracker at a time";
    s_Tracking = new StrongHandleTracking;
    s_Tracking->runtimeHooks = GetScriptingRuntimeHooks();
    EXPECT_NE(s_Tracking->runtimeHooks, nullptr) << "the runtime's hooks are installed";
    // An expectation does not stop the constructor, hence the explicit return. The tracker then
    // stays uninstalled and its counts are 0.
    if (s_Tracking->runtimeHooks == nullptr)
        return;
    // The whole table is copied so that every hook other than the two set below keeps its runtime
    // function. It is installed only once complete.
    s_Tracking->hooks = *s_Tracking->runtimeHooks;
    s_Tracking->hooks.createHandle = &CreateTrackedHandle;
    s_Tracking->hooks.freeHandle = &FreeTrackedHandle;
    SetScriptingRuntimeHooks(&s_Tracking->hooks);
}

StrongHandleTracker::~StrongHandleTracker()
{
    // Handles made meanwhile are freed by the runtime's own hook later, which needs no table.
    if (s_Tracking->runtimeHooks != nullptr)
        SetScriptingRuntimeHooks(s_Tracking->runtimeHooks);
    // Deleted after the runtime's hooks are back, because the tracking hooks dereference
    // s_Tracking.
    delete s_Tracking;
    s_Tracking = nullptr;
}

// Counts handles, not objects: one object held by two strong handles counts as 2. The name must
// match exactly, so objects of derived classes are not included.
int StrongHandleTracker::LiveOfClass(const char* className) const
{
    std::lock_guard<std::mutex> lock(s_Tracking->mutex);
    int count = 0;
    for (const auto& entry : s_Tracking->live)
        count += entry.second.className == className ? 1 : 0;
    return count;
}

int StrongHandleTracker::LiveOf(const void* scriptObject) const
{
    std::lock_guard<std::mutex> lock(s_Tracking->mutex);
    int count = 0;
    for (const auto& entry : s_Tracking->live)
        count += entry.second.scriptObject == scriptObject ? 1 : 0;
    return count;
}

// Invokes a static method, hence the null instance. A missing method or an exception fails the
// test without stopping it. The null returned for a missing method looks the same as a null
// result, so callers must cope with null.
MonoObject* CallTestMethod(const char* className, const char* methodName, void** arguments, int parameterCount)
{
    MonoMethod* method = TestMethod(className, methodName, parameterCount);
    EXPECT_NE(method, nullptr) << className << "." << methodName;
    if (method == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    // Given a place for the exception, Mono stores it there instead of letting it go unhandled, so
    // it can be reported as a test failure.
    MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr) << className << "." << methodName << " threw";
    return result;
}

std::string ToStdString(MonoString* text)
{
    const String converted = ManagedStringToEngineString(text);
    // The length is passed along so that a zero character inside the text does not cut it short.
    return std::string(converted.c_str(), converted.length());
}

// The cast is unchecked, so the named method must return a string.
std::string CallForString(const char* className, const char* methodName, void** arguments, int parameterCount)
{
    return ToStdString(static_cast<MonoString*>(CallTestMethod(className, methodName, arguments, parameterCount)));
}

// Like CallTestMethod, but for a class in any loaded slot and namespace, with the parameter count
// taken from the list of arguments.
MonoObject* CallScriptMethod(int32_t slot, const char* nameSpace, const char* className, const char* methodName,
                             std::vector<void*> arguments)
{
    MonoImage* image = BootManager().GetAssemblyImage(slot);
    EXPECT_NE(image, nullptr) << "the scripts of slot " << slot << " are loaded";
    // Each lookup passes a null on to the next, and the single check below stops the call. An
    // assembly that is not loaded therefore reports two failures, one for the image and one for
    // the method.
    MonoClass* klass = image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, nameSpace, className) : nullptr;
    MonoMethod* method = klass != nullptr
                             ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, methodName, static_cast<int>(arguments.size()))
                             : nullptr;
    EXPECT_NE(method, nullptr) << className << "." << methodName;
    if (method == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments.data(), &exception);
    EXPECT_EQ(exception, nullptr) << className << "." << methodName << " threw";
    return result;
}

// Spells out null, so that a test can tell it from an empty string.
std::string ResultText(MonoObject* result) { return result != nullptr ? ToStdString(reinterpret_cast<MonoString*>(result)) : "(null)"; }
} // namespace morix::test
