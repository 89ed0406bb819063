// The preferences through their script calls: typed values, defaults, the null key as the empty
// key, and, in a child run whose configuration folder is a temporary one, Save writing the file
// and DeleteAll writing it out empty at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerPrefsStore.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScriptingManagerSetup.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks the preferences at three levels: script calls against the store of this process, the
// registration of those calls, and a child process that works on a real file. The fixture empties
// the shared store before and after each test, so values cannot pass from one to the next. For the
// file, the parent makes a temporary configuration folder and hands it to the child through the
// environment; the child saves, deletes and prints what the file held after each step, and the
// parent searches that output.
class PlayerPrefsBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(PlayerPrefs::GetStore(), nullptr);
        PlayerPrefs::GetStore()->DeleteAll();
    }
    void TearDown() override { PlayerPrefs::GetStore()->DeleteAll(); }
};

TEST_F(PlayerPrefsBindings, TypedValuesUnderTheirKeys)
{
    test::LogCapture log;
    // The two escaped bytes are the UTF-8 form of one accented letter, so the text must survive
    // the way into managed strings and back.
    EXPECT_EQ(test::CallForString("PreferenceScripts", "TypedValues"), "7 0.25 Ada Lovelace \xC3\xA9 / -1 -1 fallback 0 / False True");
    // 0.25 has an exact binary form, so comparing the floats for equality is sound.
    EXPECT_EQ(PlayerPrefs::GetFloat(String("volume")), 0.25f) << "the run's store holds what scripts set";
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(PlayerPrefsBindings, ANullKeyIsTheEmptyKey)
{
    EXPECT_EQ(test::CallForString("PreferenceScripts", "NullKey"), "5 True True [] False");
}

TEST(PlayerPrefsBindingsRegistration, TheRegistrarRegistersTheTenCallsInOrder)
{
    // Script calls are bound by their full name as text, so each spelling, TrySetSetString
    // included, has to stay as it is on both sides.
    const std::vector<std::string> names = {
        "MorixEngine.PlayerPrefs::TrySetInt", "MorixEngine.PlayerPrefs::TrySetFloat", "MorixEngine.PlayerPrefs::TrySetSetString",
        "MorixEngine.PlayerPrefs::GetInt",    "MorixEngine.PlayerPrefs::GetFloat",    "MorixEngine.PlayerPrefs::GetString",
        "MorixEngine.PlayerPrefs::HasKey",    "MorixEngine.PlayerPrefs::DeleteKey",   "MorixEngine.PlayerPrefs::DeleteAll",
        "MorixEngine.PlayerPrefs::Save",
    };
    test::ExpectRegisteredOnceInOrder(names);
    EXPECT_EQ(test::RecordCoreRegistrarNames(57), names);
}

// A missing class, a missing method and a thrown exception all end in null, with no test failure
// raised, because this runs in the child process. The scenario ignores the result: a call that
// failed shows in what the file holds afterwards.
MonoObject* CallFixture(MonoImage* fixtures, const char* method, void** arguments, int count)
{
    MonoClass* scripts = g_ScriptingRuntime.mono_class_from_name(fixtures, "Morix.Tests", "PreferenceScripts");
    MonoMethod* found = scripts != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(scripts, method, count) : nullptr;
    if (found == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(found, nullptr, arguments, &exception);
    return exception == nullptr ? result : nullptr;
}

bool FileHoldsKey(const std::string& path, const char* key)
{
    // Reads into a new store, so the answer comes from the file and not from values still in
    // memory. A file that cannot be read counts as not holding the key.
    PlayerPrefsStore written;
    return written.ReadFile(String(path.c_str())) && written.HasKey(String(key));
}

// A run whose configuration folder the parent chose: Save writes the file; DeleteAll writes it
// out empty without a Save.
MORIX_CHILD_SCENARIO(PreferencesSavedAndDeletedByScripts)
{
    const char* prefs = std::getenv("MORIX_TEST_PREFS_FILE");
    // Each failed stage of the setup has its own exit code, 1 for the environment or the runtime
    // and 2 for the fixtures assembly, which the parent's exit code check then shows.
    if (prefs == nullptr || !StartScriptingRuntime(argc, argv))
        return 1;
    MonoManager* manager = test::LoadScriptingManager(
        {{0, "MorixEngine.dll"}, {1, "MorixEngine.CoreModule.dll"}, {test::kTestFixturesSlot, "Morix.TestFixtures.dll", kUserAssemblyType}},
        kAwakeModeLoadedFromFile);
    MonoImage* fixtures = manager != nullptr ? manager->GetAssemblyImage(test::kTestFixturesSlot) : nullptr;
    if (fixtures == nullptr)
        return 2;
    int32_t value = 42;
    // The string goes in as an object and the number by address, so value has to stay alive until
    // the call returns.
    void* saved[] = {NewManagedString("saved"), &value};
    CallFixture(fixtures, "SetAndSave", saved, 2);
    std::printf("after save %d\n", FileHoldsKey(prefs, "saved") ? 1 : 0);
    CallFixture(fixtures, "DeleteAll", nullptr, 0);
    // FileHoldsKey would print 0 for a missing file and for an empty one alike. Keeping the two
    // answers apart gives "1 0": the file is there and readable, and the key is gone.
    PlayerPrefsStore written;
    const bool read = written.ReadFile(String(prefs));
    std::printf("after delete all %d %d\n", read ? 1 : 0, written.HasKey(String("saved")) ? 1 : 0);
    return 0;
}

TEST(PlayerPrefsBindingsFile, SaveWritesTheFileAndDeleteAllWritesItEmpty)
{
    test::TempFolder home;
    const std::string config = home.Join("config");
    std::filesystem::create_directories(config);
    // The child works out its own path below the configuration folder; this one has to agree with
    // it, or the child would look for the key in the wrong file and print 0 after the save.
    const std::string prefs = config + "/morix3d/unknown/unknown/prefs";
    // A process of its own gets these variables from its start, and the parent's environment and
    // preferences stay untouched.
    const test::ChildResult result = test::RunChild("PreferencesSavedAndDeletedByScripts", test::BuiltDataFolder(), {},
                                                    {{"XDG_CONFIG_HOME", config}, {"MORIX_TEST_PREFS_FILE", prefs}});
    // Fatal, because without a completed run the lines searched for below would mean nothing; the
    // child's output is shown on failure.
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("after save 1\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("after delete all 1 0\n"), std::string::npos) << result.output;
    EXPECT_TRUE(std::filesystem::exists(prefs));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
