// The module's class table over the real module assembly, and the name hash as scripts call it.
#include "Modules/Animation/Records/AnimationModuleClassTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Modules/Animation/Values/StringToHash.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One expected entry: the slot number and the managed class that must be found there. The numbers
// are cast straight to the slot enumeration, so a renumbered enumeration shows up as a mismatch.
struct ClassRow
{
    int32_t slot;
    const char* nameSpace;
    const char* name;
};

// The module's numbering, written out apart from the table's own list.
constexpr ClassRow kRows[] = {
    {0, "MorixEngine", "AnimationEvent"},
    {1, "MorixEngine.Animations", "AnimationClipPlayable"},
    {2, "MorixEngine.Animations", "AnimationLayerMixerPlayable"},
    {3, "MorixEngine.Animations", "AnimationMixerPlayable"},
    {4, "MorixEngine.Animations", "AnimationMotionXToDeltaPlayable"},
    {5, "MorixEngine.Animations", "AnimationOffsetPlayable"},
    {6, "MorixEngine.Animations", "AnimationPlayableOutput"},
    {7, "MorixEngine.Animations", "AnimatorControllerPlayable"},
    {8, "MorixEngine", "AnimationState"},
    {9, "MorixEngine", "Animator"},
    {10, "MorixEngine", "AnimatorClipInfo"},
    {11, "MorixEngine", "AnimatorControllerParameter"},
    {12, "MorixEngine", "AnimatorStateInfo"},
    {13, "MorixEngine", "AnimatorTransitionInfo"},
    {14, "MorixEngine", "HumanBone"},
    {15, "MorixEngine", "SharedBetweenAnimatorsAttribute"},
    {16, "MorixEngine", "SkeletonBone"},
    {17, "MorixEngine", "StateMachineBehaviour"},
};

// Compares pointers: each class is looked up again by name and must be the very class the table
// holds. A failed ASSERT leaves just this helper, and the calling test goes on.
void ExpectEveryRowFilled(const AnimationModuleClassTable& table)
{
    for (const ClassRow& row : kRows)
    {
        MonoClass* fresh = FindManagedClassByPath("MorixEngine.AnimationModule.dll", row.nameSpace, row.name);
        ASSERT_NE(fresh, nullptr) << row.name;
        EXPECT_EQ(table.Get(static_cast<AnimationModuleClassSlot>(row.slot)), fresh) << row.slot << " " << row.name;
    }
}

TEST(AnimationModuleClassTable, EverySlotHoldsItsClassOfTheModuleAssemblyWithoutLogging)
{
    test::ScopedScriptingManager scope;
    // Drops any table built earlier, so that the next Get has to build one while the log capture
    // is watching. Without this an earlier build's messages would go unseen.
    FreeAnimationModuleClassTable();
    test::LogCapture capture;
    const AnimationModuleClassTable* table = GetAnimationModuleClassTable();
    ASSERT_NE(table, nullptr);
    ExpectEveryRowFilled(*table);
    EXPECT_FALSE(capture.Contains("Unable to find type"));
}

// Unloading a domain frees the table through the registered pair; creating one builds it again,
// and every slot then equals a fresh lookup.
TEST(AnimationModuleClassTable, FreedBeforeADomainUnloadsAndRebuiltAfterOneIsCreated)
{
    test::ScopedScriptingManager scope;
    ASSERT_NE(GetAnimationModuleClassTable(), nullptr);
    // A table of the test's own runs the registered callback pair: clearing it triggers the free
    // and setting it up triggers the build, without replacing the domain the tests run in.
    CorlibClassTable scratch{};
    ClearCorlibClassTable(scratch);
    {
        // At least 18, one for each row above, and not exactly 18, because setting up the corlib
        // table may look up classes of its own through the same function.
        test::SlotCounter<&ScriptingRuntimeFunctionTable::mono_class_from_name> lookups;
        SetupCorlibClassTable(scratch);
        EXPECT_GE(lookups.Calls(), 18) << "the created callback looks the module's classes up again";
    }
    {
        // A second counter in its own scope starts from zero, so the lookups made by the callback
        // are not counted here.
        test::SlotCounter<&ScriptingRuntimeFunctionTable::mono_class_from_name> lookups;
        // The count is checked before ExpectEveryRowFilled runs, because that helper makes lookups
        // of its own.
        const AnimationModuleClassTable* rebuilt = GetAnimationModuleClassTable();
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_EQ(lookups.Calls(), 0) << "built by the domain callback, not on this use";
        ExpectEveryRowFilled(*rebuilt);
    }
}

// Expected hashes from zlib.crc32 of the UTF-8 bytes, as signed 32-bit integers.
struct HashRow
{
    const char* name; // null for a null string
    // Signed, as scripts see it: -823668238 for "Speed" is 3471299058 as an unsigned CRC.
    int32_t hash;
};

// AsciiNamesTakeNoConversion picks rows 7 and 8 by index, so new rows belong at the end. A null
// name and an empty one both hash to 0. The literal ending in \x9F is split before its "e" because
// a hex escape would otherwise take the letter in as another digit.
constexpr HashRow kHashes[] = {
    {nullptr, 0},
    {"", 0},
    {"Speed", -823668238},
    {"Base Layer.Idle", 1432961145},
    {"Jump_01", -987945697},
    {"Gr\xC3\xBC\xC3\x9F"
     "e",
     -70029199},
    {"\xE5\x90\x8D\xE5\x89\x8D", -283136848},
    // Past the first chunk of low bytes: a unit above 127 after 70 ASCII ones.
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xC3\xA9", 1341065679},
    {"!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz!\"#$%&'()*+,-./"
     "0123456789:;<=>?@ABCDEFGH",
     1831492345},
};

TEST(AnimationStringToHash, ScriptsGetTheCrc32OfTheUtf8BytesFromBothClasses)
{
    // The native side of the call has to be registered before a script method that uses it is
    // invoked.
    RegisterAnimationModuleBindings();
    MonoImage* scripts = test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot);
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(scripts, "Morix.AnimationTests", "ModuleCalls");
    ASSERT_NE(klass, nullptr);
    MonoMethod* hash = g_ScriptingRuntime.mono_class_get_method_from_name(klass, "StringToHash", 1);
    ASSERT_NE(hash, nullptr);
    for (const HashRow& row : kHashes)
    {
        MonoString* name = row.name == nullptr ? nullptr : NewManagedString(row.name);
        // For a reference type the argument is the object pointer itself, so the null row passes a
        // null string to the script.
        void* arguments[] = {name};
        MonoObject* exception = nullptr;
        MonoObject* text = g_ScriptingRuntime.mono_runtime_invoke(hash, nullptr, arguments, &exception);
        // Checked first, because the returned text means nothing once the script has thrown.
        ASSERT_EQ(exception, nullptr) << (row.name ? row.name : "null");
        // The script method returns both classes' results in one string, separated by a space, so
        // "Speed" must give "-823668238 -823668238".
        const std::string expected = std::to_string(row.hash) + " " + std::to_string(row.hash);
        EXPECT_EQ(test::ToStdString(reinterpret_cast<MonoString*>(text)), expected) << (row.name ? row.name : "null");
        // The native overload takes a pointer and a byte count. The null row passes a length of 0,
        // since measuring a null pointer is not allowed.
        EXPECT_EQ(static_cast<int32_t>(StringToHash(row.name, row.name ? std::char_traits<char>::length(row.name) : 0)), row.hash);
    }
}

// ASCII names are hashed from their units in place; others go through the runtime's UTF-8 form.
TEST(AnimationStringToHash, AsciiNamesTakeNoConversion)
{
    // Both strings are made before the counter exists, so creating them cannot add to the
    // conversions counted.
    MonoString* ascii = NewManagedString(kHashes[8].name);
    MonoString* other = NewManagedString(kHashes[7].name);
    test::SlotCounter<&ScriptingRuntimeFunctionTable::mono_string_to_utf8> conversions;
    EXPECT_EQ(static_cast<int32_t>(StringToHash(ascii)), kHashes[8].hash);
    EXPECT_EQ(conversions.Calls(), 0);
    // A single unit above 127 at the very end is enough to need the conversion. The counter runs
    // on from the ASCII case, so the total of 1 belongs to this call alone.
    EXPECT_EQ(static_cast<int32_t>(StringToHash(other)), kHashes[7].hash);
    EXPECT_EQ(conversions.Calls(), 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Two builds of the class table over the data folder's module assembly: the errors each logs
// and which slots stay empty.
MORIX_CHILD_SCENARIO(AnimationClassTableOfAVariantAssembly)
{
    if (!StartScriptingRuntime(argc, argv))
        return 1;
    MonoManager* manager = static_cast<MonoManager*>(
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // The names have to be set before AwakeFromLoad, which works from them.
    dynamic_array<String> names;
    names.push_back(String("MorixEngine.dll"));
    names.push_back(String("MorixEngine.CoreModule.dll"));
    names.push_back(String("MorixEngine.AnimationModule.dll"));
    manager->SetAssemblyNames(names, dynamic_array<int32_t>());
    manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
    // Building twice without freeing in between shows whether a missing class is reported again or
    // just the first time. The capture is made anew for each build, so every message is printed
    // with the number of the build that logged it.
    for (int build = 0; build < 2; ++build)
    {
        test::LogCapture capture;
        BuildAnimationModuleClassTable();
        for (const test::CapturedRecord& record : capture.Records())
            std::printf("build %d: %s\n", build, record.message.c_str());
    }
    const AnimationModuleClassTable* table = GetAnimationModuleClassTable();
    // Each number brings its own leading space, so slot 12 alone prints as "empty slots: 12" and a
    // full table prints nothing after the colon.
    std::string empty;
    for (int32_t slot = 0; slot < kAnimationModuleClassSlotCount; ++slot)
        if (table->Get(static_cast<AnimationModuleClassSlot>(slot)) == nullptr)
            empty += " " + std::to_string(slot);
    std::printf("empty slots:%s\n", empty.c_str());
    FreeAnimationModuleClassTable();
    return 0;
}

// Runs the scenario in a child process over a data folder whose animation module is replaced by
// the given assembly, and returns what it printed. The folder object has to outlive the child,
// which reads from it. The exit code is checked with EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::string RunWithModule(const char* modulePath)
{
    test::TemporaryDataFolder folder("scripting-runtime-version=latest\n");
    folder.UseModule("MorixEngine.AnimationModule.dll", modulePath);
    const test::ChildResult result = test::RunChild("AnimationClassTableOfAVariantAssembly", folder.Path());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

// A required class missing is logged at every build and its slot stays empty.
TEST(AnimationModuleClassTable, AModuleWithoutARequiredClassLogsItAtEachBuild)
{
    const std::string output = RunWithModule(MORIX_ANIMATION_MODULE_WITHOUT_STATE_INFO);
    // Starts at the colon so that either build's prefix can be put in front of it.
    const std::string line = ": Unable to find type [MorixEngine.AnimationModule.dll]MorixEngine.AnimatorStateInfo\n";
    EXPECT_NE(output.find("build 0" + line), std::string::npos) << output;
    EXPECT_NE(output.find("build 1" + line), std::string::npos) << output;
    // Searches on from one character past the first match, so any second message of build 0 is
    // found, whatever its text.
    EXPECT_EQ(output.find("build 0: ", output.find("build 0" + line) + 1), std::string::npos) << "one message a build\n" << output;
    // Slot 12 is AnimatorStateInfo in the rows above. The line break directly after the number
    // rules out further empty slots.
    EXPECT_NE(output.find("empty slots: 12\n"), std::string::npos) << output;
}

// An optional class missing leaves its slot empty without a word.
TEST(AnimationModuleClassTable, AModuleWithoutAnOptionalClassLogsNothing)
{
    const std::string output = RunWithModule(MORIX_ANIMATION_MODULE_WITHOUT_CLIP_INFO);
    // The scenario prints this prefix only for captured messages, so its absence means that both
    // builds were silent.
    EXPECT_EQ(output.find("build "), std::string::npos) << output;
    // Slot 10 is AnimatorClipInfo. The empty slot is the one sign that the class is missing, so
    // code that uses it has to expect null.
    EXPECT_NE(output.find("empty slots: 10\n"), std::string::npos) << output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
