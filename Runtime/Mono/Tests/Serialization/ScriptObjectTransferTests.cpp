/*
 * Checks that the fields of a script instance survive being written to bytes and read back. Most
 * tests fill a managed object, write it with test::WriteScript, read the bytes into another
 * instance and compare descriptions, chosen fields or the bytes of a second write. The read
 * varies: binary, byte-swapped, tolerant along a type tree, with or without a cache, on a worker
 * thread, or out of an asset file through the object store. Two tests also force garbage
 * collections between reads, to see that what was stored stays reachable.
 */
#include "Runtime/Mono/Serialization/ScriptObjectTransfer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldHolder.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ScriptInstance;

class ScriptObjectTransfer : public testing::Test
{
protected:
    // Built before a test body runs and destroyed after it, so the instances and caches local to a
    // body are gone before the scripting manager is.
    test::ScopedScriptingManager m_Manager;
};

// Runs the script's own one-argument "Fill", so the seed decides the field values. A failed ASSERT
// returns from this helper only, and the calling test goes on.
void Fill(const ScriptInstance& script, int32_t seed)
{
    MonoMethod* fill = SearchManagedMethod(script.Class(), "Fill", 1);
    ASSERT_NE(fill, nullptr);
    // mono_runtime_invoke takes a value-type argument as a pointer to the raw value, so the array
    // holds the address of seed and no boxed object.
    void* arguments[] = {&seed};
    // A managed exception is handed back here instead of passing through native frames. Null after
    // the call means that Fill ran to its end.
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(fill, script.Get(), arguments, &exception);
    ASSERT_EQ(exception, nullptr);
}

// The text comes from the script's own "Describe", so two instances can be compared without naming
// their fields here.
std::string Describe(const ScriptInstance& script) { return test::ToStdString(static_cast<MonoString*>(script.Call("Describe"))); }

// Every field kind comes back as it was written, and writes the same bytes again; with or
// without a script cache.
TEST_F(ScriptObjectTransfer, WriteThenReadRestoresEveryKind)
{
    test::TestObjects objects;
    GameObject* gameObject = objects.MakeGameObject(true);
    MonoObject* wrapper = GetOrCreateManagedObject(gameObject);
    ScriptInstance source("AllKinds");
    Fill(source, 7);
    // Fill is given only a number, so the references to this test's game object are set
    // separately.
    source.SetObject("reference", wrapper);
    // Only index 1 gets the wrapper. A new managed array starts out zeroed, so index 0 is a null
    // reference that has to come back as null too.
    MonoArray* references = NewManagedArray(GetClassOfManagedObject(wrapper), 8, 2);
    SetManagedArrayObjectElement(references, 1, wrapper);
    source.SetObject("references", references);

    MonoScriptCache* cache = NewScriptCacheRecord(source.Class(), 0);
    const dynamic_array<uint8_t> bytes = test::WriteScript(source.Get(), source.Class());
    // The write with the cache must match the write without it, byte for byte. The loop below can
    // then use one set of bytes for both reads.
    EXPECT_EQ(test::ToVector(test::WriteScript(source.Get(), source.Class(), cache)), test::ToVector(bytes));

    // The cast gives both list elements one type: a bare nullptr beside a MonoScriptCache* would
    // not let the range's initializer list be deduced.
    for (MonoScriptCache* used : {static_cast<MonoScriptCache*>(nullptr), cache})
    {
        ScriptInstance target("AllKinds");
        const test::ScriptReadResult result = test::ReadScript(bytes, target.Get(), target.Class(), used);
        // Consuming exactly the written size shows that the read and the write agree on the
        // layout. A read that skipped a field would end short of it.
        EXPECT_EQ(result.consumed, bytes.size());
        EXPECT_FALSE(result.outOfBounds);
        EXPECT_EQ(Describe(target), Describe(source));
        // This compares pointers: the stored reference must lead back to the very wrapper that was
        // set, not to a second object for the same game object.
        EXPECT_EQ(target.Object("reference"), wrapper);
        MonoArray* read = static_cast<MonoArray*>(target.Object("references"));
        ASSERT_EQ(ManagedArrayLength(read), 2);
        EXPECT_EQ(ManagedArrayObjectElement(read, 0), nullptr);
        EXPECT_EQ(ManagedArrayObjectElement(read, 1), wrapper);
        // Writing the target again also covers values that the described text may not show.
        EXPECT_EQ(test::ToVector(test::WriteScript(target.Get(), target.Class(), used)), test::ToVector(bytes));
    }
    ReleaseScriptCache(cache);
}

// Every field kind reads alike from the bytes the write made, from their big-endian copy (the
// byte-swapped read), and along the type tree the build made, from either byte order (the
// tolerant read, with option 0x200 for the big-endian copy): the instance then writes the
// same bytes again.
TEST_F(ScriptObjectTransfer, EveryKindReadsAlikeInEveryReadKind)
{
    test::ScopedTestGUIModule gui;
    test::TestObjects objects;
    MonoObject* wrapper = GetOrCreateManagedObject(objects.MakeGameObject(true));
    for (const char* className : {"AllKinds", "EngineBacked", "StyleFields"})
    {
        ScriptInstance source(className);
        // StyleFields gets its values by hand, and further down it is not described either: the
        // bytes alone judge it.
        if (std::string(className) != "StyleFields")
            Fill(source, 3);
        else
        {
            MonoClass* styleClass = test::SerializedClass("TestGUIStyle");
            // Of the two slots only the first gets a style. The second stays null, so every read
            // kind also meets whatever the write makes of a null element.
            MonoArray* styles = NewManagedArray(styleClass, 8, 2);
            SetManagedArrayObjectElement(styles, 0, CreateManagedObjectAndConstruct(styleClass));
            source.SetObject("styles", styles);
            source.SetValue<int32_t>("after", 17);
        }
        if (std::string(className) == "AllKinds")
            source.SetObject("reference", wrapper);
        const dynamic_array<uint8_t> bytes = test::WriteScript(source.Get(), source.Class());
        TypeTree tree;
        // The tree comes from the same instance as the bytes. Swapping needs it, because raw bytes
        // do not tell where a multi-byte value begins or how wide it is: the int32 17 in "after"
        // goes from 11 00 00 00 to 00 00 00 11 in hex.
        test::BuildScriptTree(tree, source.Get(), source.Class());
        const dynamic_array<uint8_t> bigEndian = test::ToBigEndian(bytes, tree);
        // Swapping reorders bytes inside values and adds none, so the size must hold. The contents
        // must differ, or the two big-endian reads would prove nothing.
        ASSERT_EQ(bigEndian.size(), bytes.size()) << className;
        EXPECT_NE(test::ToVector(bigEndian), test::ToVector(bytes)) << className;

        struct Read
        {
            const char* kind;
            // std::function lets lambdas of four different types share one array. They capture by
            // reference, so they are valid only within this pass of the class loop, while bytes,
            // bigEndian and tree live.
            std::function<test::ScriptReadResult(const ScriptInstance&)> run;
        };
        const Read reads[] = {
            {"binary", [&](const ScriptInstance& target) { return test::ReadScript(bytes, target.Get(), target.Class()); }},
            {"swapped", [&](const ScriptInstance& target) { return test::ReadScriptSwapped(bigEndian, target.Get(), target.Class()); }},
            {"tolerant", [&](const ScriptInstance& target) { return test::ReadScriptTolerant(bytes, tree, target.Get(), target.Class()); }},
            {"tolerant big-endian",
             [&](const ScriptInstance& target) {
                 // The same tree serves both byte orders, since it describes types and not the
                 // order of their bytes. The option is what tells the read to swap.
                 return test::ReadScriptTolerant(bigEndian, tree, target.Get(), target.Class(), nullptr, kTransferOptionSwapEndianess);
             }},
        };
        for (const Read& read : reads)
        {
            ScriptInstance target(className);
            const test::ScriptReadResult result = read.run(target);
            EXPECT_FALSE(result.outOfBounds) << className << " " << read.kind;
            // The target is written in the ordinary order whichever way it was read, so the
            // big-endian reads are held to the same bytes as the others.
            EXPECT_EQ(test::ToVector(test::WriteScript(target.Get(), target.Class())), test::ToVector(bytes))
                << className << " " << read.kind;
            if (std::string(className) != "StyleFields")
            {
                EXPECT_EQ(Describe(target), Describe(source)) << className << " " << read.kind;
            }
        }
    }
}

// The cached lists run on a thread attached to the runtime as on the main thread.
TEST_F(ScriptObjectTransfer, ListsRunOnAnAttachedWorker)
{
    ScriptInstance source("AllKinds");
    Fill(source, 2);
    MonoScriptCache* cache = NewScriptCacheRecord(source.Class(), 0);
    const dynamic_array<uint8_t> onMain = test::WriteScript(source.Get(), source.Class(), cache);
    ScriptInstance target("AllKinds");
    // The domain is fetched here because a new native thread has no current domain until it is
    // attached.
    MonoDomain* domain = GetCurrentManagedDomain();
    std::vector<uint8_t> onWorker;
    test::ScriptReadResult read;
    std::thread worker([&] {
        // Managed objects may be touched only between attaching and detaching, so both transfers
        // sit inside that span and only native results leave it.
        AttachThreadToScripting(domain);
        onWorker = test::ToVector(test::WriteScript(source.Get(), source.Class(), cache));
        read = test::ReadScript(onMain, target.Get(), target.Class(), cache);
        DetachThreadFromScripting();
    });
    // The join comes before the results are read: it makes the worker's stores to onWorker and
    // read visible here, and the locals it captured by reference stay alive until then.
    worker.join();
    EXPECT_EQ(onWorker, test::ToVector(onMain));
    EXPECT_EQ(read.consumed, onMain.size());
    EXPECT_EQ(Describe(target), Describe(source));
    ReleaseScriptCache(cache);
}

// Strings and references stored by reads into objects that have aged survive the nursery
// collections that follow: every store goes through the write barrier.
TEST_F(ScriptObjectTransfer, ReadStoresSurviveNurseryCollections)
{
    constexpr int32_t kCount = 10000;
    test::TestObjects objects;
    std::vector<MonoObject*> wrappers;
    for (int i = 0; i < 3; ++i)
        wrappers.push_back(GetOrCreateManagedObject(objects.MakeGameObject(true)));

    MonoClass* stressClass = test::SerializedClass("StressScript");
    // The source's bytes: three names, two targets, two tags and a nested class.
    ScriptInstance source("StressScript");
    MonoArray* names = NewManagedArray(g_ScriptingRuntime.mono_get_string_class(), 8, 3);
    MonoArray* targets = NewManagedArray(GetClassOfManagedObject(wrappers[0]), 8, 2);
    for (int32_t i = 0; i < 3; ++i)
        SetManagedArrayObjectElement(names, i, NewManagedString(("name " + std::to_string(i)).c_str()));
    SetManagedArrayObjectElement(targets, 0, wrappers[1]);
    SetManagedArrayObjectElement(targets, 1, wrappers[2]);
    source.SetObject("names", names);
    source.SetObject("targets", targets);
    MonoScriptCache* cache = NewScriptCacheRecord(stressClass, 0);
    const dynamic_array<uint8_t> bytes = test::WriteScript(source.Get(), stressClass, cache);

    // One managed array keeps all the instances reachable. They are fetched from it again on each
    // use, because a collection may move young objects and would not update pointers kept in
    // native heap memory.
    ScriptInstance holder(NewManagedArray(g_ScriptingRuntime.mono_get_object_class(), 8, kCount), nullptr);
    MonoArray* instances = static_cast<MonoArray*>(holder.Get());
    for (int32_t i = 0; i < kCount; ++i)
        SetManagedArrayObjectElement(instances, i, CreateManagedObjectAndConstruct(stressClass));
    // The instances age: the stores into them below are old-to-young.
    CollectManagedGarbage(0);
    // A second pass gives an object that the first one left in the nursery, for instance because
    // it was pinned, another chance to be promoted.
    CollectManagedGarbage(0);
    for (int32_t i = 0; i < kCount; ++i)
    {
        // Each read stores new strings and arrays into an old instance. A nursery collection finds
        // such young objects only through what the write barrier recorded; without it they would
        // be reclaimed or moved while the old fields kept stale pointers. Collections run at i =
        // 0, 500, up to 9500, which makes 20 in all.
        test::ReadScript(bytes, ManagedArrayObjectElement(instances, i), stressClass, cache);
        if (i % 500 == 0)
            CollectManagedGarbage(0);
    }
    // The last collection in the loop is at i = 9500, so the stores of the 499 reads after it are
    // first put to the test here.
    CollectManagedGarbage(0);
    CollectManagedGarbage(0);
    // Failures are counted, so a broken barrier gives one number instead of thousands of messages.
    int32_t wrong = 0;
    for (int32_t i = 0; i < kCount; ++i)
    {
        ScriptInstance read(ManagedArrayObjectElement(instances, i), stressClass);
        MonoArray* readNames = static_cast<MonoArray*>(read.Object("names"));
        MonoArray* readTargets = static_cast<MonoArray*>(read.Object("targets"));
        // The length tests come first, so a short array makes the result false before its elements
        // are touched. "nested" was not set on the source by this test, yet it must be there after
        // the read.
        const bool right = ManagedArrayLength(readNames) == 3 &&
                           test::ToStdString(static_cast<MonoString*>(ManagedArrayObjectElement(readNames, 2))) == "name 2" &&
                           ManagedArrayLength(readTargets) == 2 && ManagedArrayObjectElement(readTargets, 1) == wrappers[2] &&
                           read.Object("nested") != nullptr;
        wrong += right ? 0 : 1;
        // The written bytes are the read ones.
        if (i % 1000 == 0)
        {
            // Ten of the 10000 instances are compared byte for byte; the rest are judged by the
            // chosen fields above.
            EXPECT_EQ(test::ToVector(test::WriteScript(read.Get(), stressClass, cache)), test::ToVector(bytes));
        }
    }
    EXPECT_EQ(wrong, 0);
    ReleaseScriptCache(cache);
}

// The tolerant read's and the remap's stores into aged objects survive the nursery collections
// that follow, as the binary read's do.
TEST_F(ScriptObjectTransfer, TolerantAndRemapStoresSurviveNurseryCollections)
{
    constexpr int32_t kCount = 3000;
    test::TestObjects objects;
    std::vector<MonoObject*> wrappers;
    for (int i = 0; i < 3; ++i)
        wrappers.push_back(GetOrCreateManagedObject(objects.MakeGameObject(true)));
    MonoClass* stressClass = test::SerializedClass("StressScript");
    ScriptInstance source("StressScript");
    MonoArray* names = NewManagedArray(g_ScriptingRuntime.mono_get_string_class(), 8, 2);
    MonoArray* targets = NewManagedArray(GetClassOfManagedObject(wrappers[0]), 8, 2);
    SetManagedArrayObjectElement(names, 0, NewManagedString("first name"));
    SetManagedArrayObjectElement(names, 1, NewManagedString("second name"));
    SetManagedArrayObjectElement(targets, 0, wrappers[1]);
    SetManagedArrayObjectElement(targets, 1, wrappers[2]);
    source.SetObject("names", reinterpret_cast<MonoObject*>(names));
    source.SetObject("targets", reinterpret_cast<MonoObject*>(targets));
    const dynamic_array<uint8_t> bytes = test::WriteScript(source.Get(), stressClass);
    TypeTree tree;
    test::BuildScriptTree(tree, source.Get(), stressClass);

    ScriptInstance holder(reinterpret_cast<MonoObject*>(NewManagedArray(g_ScriptingRuntime.mono_get_object_class(), 8, kCount)), nullptr);
    MonoArray* instances = reinterpret_cast<MonoArray*>(holder.Get());
    for (int32_t i = 0; i < kCount; ++i)
        SetManagedArrayObjectElement(instances, i, CreateManagedObjectAndConstruct(stressClass));
    CollectManagedGarbage(0);
    CollectManagedGarbage(0);
    test::RecordingRemap remap;
    // Only the ID of wrappers[2] is mapped. The targets read as {wrappers[1], wrappers[2]} must
    // end as {wrappers[1], wrappers[0]}: the second replaced, the first, which has no mapping,
    // left alone.
    remap.mapping = {{GetInstanceIDOfManagedObject(wrappers[2]), GetInstanceIDOfManagedObject(wrappers[0])}};
    for (int32_t i = 0; i < kCount; ++i)
    {
        MonoObject* instance = ManagedArrayObjectElement(instances, i);
        test::ReadScriptTolerant(bytes, tree, instance, stressClass);
        // At i = 0, 300, 600 and so on the collection falls between the read and the remap, so the
        // remap works on objects that have already been through one. At i = 150, 450 and so on it
        // comes right after the remap's own stores.
        if (i % 300 == 0)
            CollectManagedGarbage(0);
        test::RemapScript(instance, stressClass, remap, true);
        if (i % 300 == 150)
            CollectManagedGarbage(0);
    }
    CollectManagedGarbage(0);
    CollectManagedGarbage(0);
    int32_t wrong = 0;
    for (int32_t i = 0; i < kCount; ++i)
    {
        ScriptInstance read(ManagedArrayObjectElement(instances, i), stressClass);
        MonoArray* readNames = static_cast<MonoArray*>(read.Object("names"));
        MonoArray* readTargets = static_cast<MonoArray*>(read.Object("targets"));
        const bool right = ManagedArrayLength(readNames) == 2 &&
                           test::ToStdString(static_cast<MonoString*>(ManagedArrayObjectElement(readNames, 1))) == "second name" &&
                           ManagedArrayLength(readTargets) == 2 && ManagedArrayObjectElement(readTargets, 0) == wrappers[1] &&
                           ManagedArrayObjectElement(readTargets, 1) == wrappers[0] && read.Object("nested") != nullptr &&
                           read.Object("tags") != nullptr;
        wrong += right ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
}

// A script object written into an asset file by the writer (through the type-tree build and
// the binary write) is read back through the object store with every field, its references
// resolved to the file's objects.
TEST_F(ScriptObjectTransfer, WriterMadeFilesReadBackThroughTheStore)
{
    test::TempFolder folder;
    const std::string path = folder.Join("level.assets");
    MonoClass* allKinds = test::SerializedClass("AllKinds");
    // Only this text and the two path IDs leave the block below, so the later checks rest on what
    // the file holds.
    std::string expected;
    int64_t gameObjectPathID = 0;
    int64_t holderPathID = 0;
    {
        test::TestObjects objects;
        GameObject* gameObject = objects.MakeGameObject(true);
        test::ScriptFieldHolder* holder = objects.Make<test::ScriptFieldHolder>();
        // The holder is bound to its class before GetInstance is asked for the script object of
        // that class.
        holder->Bind(allKinds);
        holder->m_Before = 41;
        // The view wraps the holder's own instance, so filling it changes what the writer will
        // save.
        ScriptInstance view(holder->GetInstance(), allKinds);
        Fill(view, 11);
        view.SetObject("reference", GetOrCreateManagedObject(gameObject));
        expected = Describe(view);
        AssetFileWriter writer;
        // Both objects go into the same writer before WriteFile, so the holder's reference can be
        // saved as one to an object of this file.
        gameObjectPathID = writer.AddObject(*gameObject);
        holderPathID = writer.AddObject(*holder);
        ASSERT_NE(holderPathID, 0);
        ASSERT_TRUE(writer.WriteFile(path.c_str()));
    }

    CreateObjectStore();
    // New holders take their class from this setting, and the load makes one, so it has to be set
    // before the dereference. It is cleared before the first ASSERT, so a failed load cannot leave
    // it set for later tests.
    test::ScriptFieldHolder::SetClassForNewHolders(allKinds);
    const InstanceID holderID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), holderPathID);
    Object* loaded = DereferenceInstanceID(holderID);
    test::ScriptFieldHolder::SetClassForNewHolders(nullptr);
    ASSERT_NE(loaded, nullptr);
    // The static_cast below does no checking, so the type is confirmed first.
    ASSERT_TRUE(loaded->IsDerivedFrom(test::ScriptFieldHolder::GetStaticTypeRecord()));
    test::ScriptFieldHolder* holder = static_cast<test::ScriptFieldHolder*>(loaded);
    EXPECT_EQ(holder->m_Before, 41);
    ScriptInstance view(holder->GetInstance(), allKinds);
    EXPECT_EQ(Describe(view), expected);
    // The reference is compared by instance ID, the one the store gives for this path and path ID,
    // since the wrapper set before the write belonged to another game object.
    const InstanceID gameObjectID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), gameObjectPathID);
    EXPECT_EQ(GetInstanceIDOfManagedObject(view.Object("reference")), gameObjectID);
    // Looked up while the store still exists. Find may give null, hence the test before the delete
    // below.
    Object* loadedGameObject = GetInstanceIDMap()->Find(gameObjectID);
    DestroyObjectStore();
    Object::DeleteWithoutStore(loaded);
    if (loadedGameObject != nullptr)
        Object::DeleteWithoutStore(loadedGameObject);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
