// The module's life in a process of its own, as the player drives it: the module list
// registers it (and two later modules with script-cache callbacks of their own), the
// initialise list installs its services, script caches made on the real runtime are marked,
// and the clean-up list takes everything out again.
#include "Modules/Animation/AnimationModule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Scripts/ScriptMessageMethods.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Animation/Animator/SkinPoseJob.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Evaluation/HumanCurveChannels.h"
#include "Modules/Animation/Tests/Fixtures/ControllerBlobs.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Both bodies are empty because nothing here depends on the callbacks' effect. They are recognised
// by address alone, in NameOfCacheCallback, so each later module registers a function of its own
// and the printed line can tell the two apart and show their order.
void LaterModuleCacheCallbackA(void*, intptr_t) {}
void LaterModuleCacheCallbackB(void*, intptr_t) {}
// Runs when the module-initialise list is invoked, not when the module is registered. Nothing in
// these modules takes the callback out again, so it is still in the list after the clean-up list
// has run. That is why the last printed state reads "later-a later-b" and lacks only "animation".
void LaterModuleAInitialize() { GetEngineCallbacks().scriptClassCached.Register(&LaterModuleCacheCallbackA); }
void LaterModuleBInitialize() { GetEngineCallbacks().scriptClassCached.Register(&LaterModuleCacheCallbackB); }
// Fills the two callback slots of a later module that have no work to do.
void DoNothing() {}
void RegisterLaterModuleA() { RegisterModuleCallbacks(GetModuleCallbackLists(), &LaterModuleAInitialize, &DoNothing, &DoNothing); }
void RegisterLaterModuleB() { RegisterModuleCallbacks(GetModuleCallbackLists(), &LaterModuleBInitialize, &DoNothing, &DoNothing); }

// Maps a list entry back to a readable name. An address that is none of the three known ones
// becomes "other", which fails the comparison with the expected output instead of going unnoticed.
const char* NameOfCacheCallback(CallbackListBase::AnyFunction function)
{
    using Callback = void (*)(void*, intptr_t);
    // The list hands functions out under a type-erased pointer type. The cast restores the
    // signature the callbacks were registered with, so that the addresses can be compared.
    const Callback callback = reinterpret_cast<Callback>(function);
    if (callback == &AnimationOnScriptCacheCreated)
        return "animation";
    if (callback == &LaterModuleCacheCallbackA)
        return "later-a";
    if (callback == &LaterModuleCacheCallbackB)
        return "later-b";
    return "other";
}

// Prints the names in list order, parted by single spaces. An empty list still prints its label
// and the space after it, and the expected text contains that trailing space.
void PrintCacheCallbacks()
{
    std::string names;
    const CallbackList<void(void*, intptr_t)>& list = GetEngineCallbacks().scriptClassCached;
    for (uint32_t i = 0; i < list.GetCount(); ++i)
    {
        CallbackListBase::Entry entry;
        // "+data" marks an entry registered with user data. The expected lines have none, so an
        // entry that gained user data would make the test fail.
        if (list.ReadEntry(i, entry))
            names += std::string(names.empty() ? "" : " ") + NameOfCacheCallback(entry.function) + (entry.hasUserData ? "+data" : "");
    }
    std::printf("cache callbacks: %s\n", names.c_str());
}

// The layers a tolerant read of two stored under "m_HumanLayerArray" finds.
uint32_t LayersReadFromOldData()
{
    // This one allocator serves the old records, the written bytes' source and the read result,
    // and is declared first so that it is destroyed after all of them.
    BlockBlobAllocator allocator(kMemTempAlloc);
    test::OldControllerConstant old;
    test::MakeRecords(allocator, old.m_LayerArray, 2);
    old.m_LayerArray[1]->m_DefaultWeight = 0.25f;
    const dynamic_array<uint8_t> bytes = test::WriteBlobBinary(old, allocator);
    TypeTree tree;
    // The tree describes the old layout, so the stored field name is the old one. The read into
    // ControllerConstant below can fill m_LayerArray only by way of the rename from
    // "m_HumanLayerArray".
    test::BuildBlobTypeTree(old, tree);
    ControllerConstant read;
    test::ReadBlobWithTypeTree(tree, bytes, read, allocator, kTransferOptionNone);
    return read.m_LayerArray.size() == 2 && read.m_LayerArray[1]->m_DefaultWeight == 0.25f ? 2 : read.m_LayerArray.size();
}

// Takes the type, then the field's current name, then the old one. The set is looked up under the
// current name; with no set for that field the answer is false.
bool HasRename(const char* type, const char* current, const char* old)
{
    const FieldRenameSet* set = FindFieldRenames(GetGlobalFieldRenames(), type, current);
    return set != nullptr && set->Contains(old);
}

// Makes a new script cache on every call and releases it at the end, because the flags depend on
// which cache callbacks are registered when the cache is created. The same class therefore prints
// "1 0" after initialise and "0 0" before it and after clean-up.
void PrintFlags(MonoManager& manager, const char* className)
{
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(manager.GetAssemblyImage(test::kAnimationTestScriptsSlot),
                                                               "Morix.AnimationTests", className);
    // A class that is not found skips the creation and ends in the "no cache" line, as a failed
    // creation does.
    MonoScriptCache* cache = klass != nullptr ? CreateScriptCache(klass, nullptr, 0) : nullptr;
    if (cache == nullptr)
    {
        std::printf("%s: no cache\n", className);
        return;
    }
    std::printf("%s: %d %d\n", className, cache->isStateMachineBehaviour, cache->sharedBetweenAnimators);
    ReleaseScriptCache(cache);
}

// Called at three moments with the same lines in the same order, so that the blocks can be
// compared. The expected string in the test below repeats this layout exactly; a change to a line
// here needs the same change there, three times.
void PrintState(const char* moment, MonoManager& manager)
{
    std::printf("== %s\n", moment);
    const AnimationModuleInterface* record = GetAnimationInterface();
    // The null record has to be tested first, since the later arms read through it.
    std::printf("service record: %s\n", record == nullptr                                 ? "none"
                                        : record->AnimatorPoseJob == nullptr              ? "set, no pose job"
                                        : record->AnimatorPoseJob == &AnimatorSkinPoseJob ? "set, skin pose job"
                                                                                          : "set, other pose job");
    PrintCacheCallbacks();
    // With an empty name the hash lookup is skipped and -1 is printed directly. After initialise
    // the name is "MotionT.x", and looking up its CRC32 has to lead back to index 0, the index it
    // was read from.
    const String& firstChannel = GetHumanCurveChannelName(0);
    std::printf("first channel: '%s', found by its hash: %d\n", firstChannel.c_str(),
                firstChannel.empty() ? -1 : FindHumanCurveChannelByID(ComputeCrc32(firstChannel.c_str(), firstChannel.size())));
    std::printf("renames: m_HumanLayerArray %d m_Skeleton %d, old layers read %u\n",
                HasRename("ControllerConstant", "m_LayerArray", "m_HumanLayerArray"),
                HasRename("AvatarConstant", "m_AvatarSkeleton", "m_Skeleton"), LayersReadFromOldData());
    // The order of these names is the order of the lines in noFlags and flagsAfterStart.
    for (const char* name : {"RecordingBehaviour", "DerivedRecordingBehaviour", "SharedBehaviour", "SharedDerivedBehaviour",
                             "PlainScriptableObject", "SharedPlainScriptableObject"})
        PrintFlags(manager, name);
}

MORIX_CHILD_SCENARIO(AnimationModuleLifeInThePlayersLists)
{
    // As the player's layer does, the module list is in place before the runtime starts: the
    // runtime's binding registration registers the modules.
    static const ModuleRegistrationFunction kModules[] = {&RegisterAnimationModule, &RegisterLaterModuleA, &RegisterLaterModuleB};
    // The table holds the address of the module array and is itself installed by address, so both
    // are static. The count has to equal the array's length. The array's order shows in the
    // output: the animation module comes first, so its entries are read at index 0 below and its
    // cache callback is printed before the later modules'.
    static const ModuleRegistrationTable kTable{kModules, 3};
    SetModuleRegistrationTable(&kTable);
    if (!StartScriptingRuntime(argc, argv))
        return 1;
    MonoManager* manager = static_cast<MonoManager*>(
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    dynamic_array<String> names;
    dynamic_array<int32_t> types;
    // Sized by the test scripts' slot, so the module's own slot has to lie below it. Slots not
    // named below keep an empty name, and the types are all 0.
    names.resize(static_cast<size_t>(test::kAnimationTestScriptsSlot) + 1);
    types.resize_initialized(names.size(), 0);
    names[0] = "MorixEngine.dll";
    names[1] = "MorixEngine.CoreModule.dll";
    names[test::kAnimationModuleSlot] = "MorixEngine.AnimationModule.dll";
    names[test::kAnimationTestScriptsSlot] = "Morix.AnimationTestScripts.dll";
    // PrintFlags later asks this manager for the image in kAnimationTestScriptsSlot, so the names
    // have to be set and the manager awakened before the first PrintState.
    manager->SetAssemblyNames(names, types);
    manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
    SetGameManagerByIndex(kManagerSlotMonoManager, manager);

    // The classes came up with the layers, from the module's one ordered list.
    const ClassRegistrationEntry* entry = ClassRegistrationEntry::Find("RuntimeAnimatorController");
    // True when neither of two other classes of the module has an entry under its own name, which
    // leaves the entry found above as the one standing for them.
    const bool alone = ClassRegistrationEntry::Find("AnimatorController") == nullptr && ClassRegistrationEntry::Find("Motion") == nullptr;
    std::printf("class list entry: %s %s\n", entry != nullptr ? entry->GetModuleName() : "none",
                alone ? "alone" : "beside per-class entries");
    for (const char* name : {"Animation", "AnimationClip", "RuntimeAnimatorController", "AnimatorController", "Animator", "Avatar",
                             "AvatarMask", "Motion", "AnimatorOverrideController"})
    {
        const TypeRecord* type = FindTypeByName(name);
        // A type that is not registered prints no line. The expected text lists all nine, so a
        // missing class still fails the test.
        if (type != nullptr)
            std::printf("class %s %d %s\n", name, type->classID, type->module);
    }

    PrintState("before the engine's initialisation", *manager);
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    // Exit codes tell the failures apart: 1 when the runtime did not start, 3 here. The test
    // prints the child's output with either.
    if (!lists.modulesInitialized)
        return 3;
    CallbackListBase::Entry first;
    // Without a first entry in these lists the "callbacks:" line is left out, and the expected
    // text no longer matches.
    if (lists.moduleRegisterBindings.ReadEntry(0, first) && lists.moduleInitialize.ReadEntry(0, first))
    {
        CallbackListBase::Entry bindings, initialize, cleanup;
        lists.moduleRegisterBindings.ReadEntry(0, bindings);
        lists.moduleInitialize.ReadEntry(0, initialize);
        lists.moduleCleanup.ReadEntry(0, cleanup);
        // Prints "1 1 1" when the first entry of each list is the animation module's function, and
        // "user data 0" when none of the three was registered with data.
        std::printf("callbacks: %d %d %d, user data %d\n",
                    bindings.function == reinterpret_cast<CallbackListBase::AnyFunction>(&RegisterAnimationModuleBindings),
                    initialize.function == reinterpret_cast<CallbackListBase::AnyFunction>(&AnimationModuleInitialize),
                    cleanup.function == reinterpret_cast<CallbackListBase::AnyFunction>(&AnimationModuleCleanup),
                    bindings.hasUserData || initialize.hasUserData || cleanup.hasUserData);
    }
    std::string messages;
    // Seven table positions, both ends included. Each item ends with a space, the last one too, so
    // the expected line has a space before its newline.
    for (int32_t position = 22; position <= 28; ++position)
    {
        const char* name = GetScriptMessageTableEntry(position).name;
        messages += std::to_string(position) + "=" + (name != nullptr ? name : "(none)") + " ";
    }
    std::printf("messages: %s\n", messages.c_str());
    // Runs the initialisers of all three modules. The lists were filled while the runtime started,
    // but the cache callbacks join their list only now, which is why the earlier state printed
    // none.
    lists.moduleInitialize.Invoke();
    PrintState("after initialise", *manager);
    lists.moduleCleanup.Invoke();
    PrintState("after clean-up", *manager);
    SetModuleRegistrationTable(nullptr);
    return 0;
}

// A game without the module's assembly: the module's callbacks meet its script classes without
// looking the module's classes up, so nothing is logged and no flag is set.
MORIX_CHILD_SCENARIO(AnimationModuleWithoutItsAssembly)
{
    static const ModuleRegistrationFunction kModules[] = {&RegisterAnimationModule};
    static const ModuleRegistrationTable kTable{kModules, 1};
    SetModuleRegistrationTable(&kTable);
    if (!StartScriptingRuntime(argc, argv))
        return 1;
    MonoManager* manager = static_cast<MonoManager*>(
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    dynamic_array<String> names;
    dynamic_array<int32_t> types;
    // No slot is given the animation module's assembly, which is the condition under test.
    names.resize(static_cast<size_t>(test::kTestScriptsSlot) + 1);
    types.resize_initialized(names.size(), 0);
    names[0] = "MorixEngine.dll";
    names[1] = "MorixEngine.CoreModule.dll";
    names[test::kTestScriptsSlot] = "TestScripts.dll";
    types[test::kTestScriptsSlot] = kUserAssemblyType;
    manager->SetAssemblyNames(names, types);
    manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
    // Has to come before the cache is created. Otherwise the module's callback would not be
    // registered, and the zero flags and the empty log would say nothing about how it behaves.
    GetModuleCallbackLists().moduleInitialize.Invoke();
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(manager->GetAssemblyImage(test::kTestScriptsSlot), "", "LifeCycleRecorder");
    if (klass == nullptr)
        return 2;
    // Capturing starts only here, so that messages logged while the runtime and the manager came
    // up are not counted.
    test::LogCapture log;
    MonoScriptCache* cache = CreateScriptCache(klass, nullptr, 0);
    if (cache == nullptr)
        return 3;
    // The count goes on the same line as the flags, so one search in the test covers both. The
    // messages themselves follow, to be seen in the failure text.
    std::printf("flags %d %d, %zu messages\n", cache->isStateMachineBehaviour, cache->sharedBetweenAnimators, log.Messages().size());
    for (const std::string& message : log.Messages())
        std::printf("message: %s\n", message.c_str());
    ReleaseScriptCache(cache);
    GetModuleCallbackLists().moduleCleanup.Invoke();
    return 0;
}

TEST(AnimationModule, AGameWithoutTheModulesAssemblyHearsNothingOfIt)
{
    // The scenario is chosen by this string, which has to match the name given to
    // MORIX_CHILD_SCENARIO.
    const test::ChildResult result = test::RunChild("AnimationModuleWithoutItsAssembly", test::BuiltDataFolder());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("flags 0 0, 0 messages\n"), std::string::npos) << result.output;
}

TEST(AnimationModule, StartsAndStopsWithThePlayersModuleLists)
{
    const test::ChildResult result = test::RunChild("AnimationModuleLifeInThePlayersLists", test::BuiltDataFolder());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The first number is isStateMachineBehaviour, the second sharedBetweenAnimators. The two are
    // independent: SharedPlainScriptableObject gets "0 1", shared without being a state machine
    // behaviour.
    const std::string flagsAfterStart = "RecordingBehaviour: 1 0\n"
                                        "DerivedRecordingBehaviour: 1 0\n"
                                        "SharedBehaviour: 1 1\n"
                                        "SharedDerivedBehaviour: 1 1\n"
                                        "PlainScriptableObject: 0 0\n"
                                        "SharedPlainScriptableObject: 0 1\n";
    // Used for two of the three states: before initialise, and after clean-up, when newly made
    // caches must be unmarked again.
    const std::string noFlags = "RecordingBehaviour: 0 0\n"
                                "DerivedRecordingBehaviour: 0 0\n"
                                "SharedBehaviour: 0 0\n"
                                "SharedDerivedBehaviour: 0 0\n"
                                "PlainScriptableObject: 0 0\n"
                                "SharedPlainScriptableObject: 0 0\n";
    // One unbroken block from the class list entry to the last flags. Other output may come before
    // or after it, but a line printed in between breaks the match.
    const std::string expected =
        "class list entry: Animation alone\n"
        "class Animation 111 Animation\n"
        "class AnimationClip 74 Animation\n"
        "class RuntimeAnimatorController 93 Animation\n"
        "class AnimatorController 91 Animation\n"
        "class Animator 95 Core\n"
        "class Avatar 90 Animation\n"
        "class AvatarMask 319 Animation\n"
        "class Motion 207 Animation\n"
        "class AnimatorOverrideController 221 Animation\n"
        "== before the engine's initialisation\n"
        "service record: none\n"
        "cache callbacks: \n"
        "first channel: '', found by its hash: -1\n"
        // The Animator's class initialisation registers them.
        "renames: m_HumanLayerArray 1 m_Skeleton 1, old layers read 2\n" +
        noFlags +
        "callbacks: 1 1 1, user data 0\n"
        "messages: 22=OnStateEnter 23=OnStateExit 24=OnStateUpdate 25=OnStateMove 26=OnStateIK 27=OnStateMachineEnter "
        "28=OnStateMachineExit \n"
        "== after initialise\n"
        "service record: set, skin pose job\n"
        "cache callbacks: animation later-a later-b\n"
        "first channel: 'MotionT.x', found by its hash: 0\n"
        "renames: m_HumanLayerArray 1 m_Skeleton 1, old layers read 2\n" +
        flagsAfterStart +
        "== after clean-up\n"
        "service record: none\n"
        "cache callbacks: later-a later-b\n"
        "first channel: '', found by its hash: -1\n"
        "renames: m_HumanLayerArray 1 m_Skeleton 1, old layers read 2\n" +
        noFlags;
    EXPECT_NE(result.output.find(expected), std::string::npos) << result.output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
