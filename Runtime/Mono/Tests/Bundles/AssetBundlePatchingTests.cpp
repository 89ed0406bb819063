// Bundle patching over writer-made bundles and the real scripting runtime: a bundle "CAB-items"
// holds two text assets, a script asset and a game object with a transform and a script
// component; its patch versions change the texts, a class or a script. The objects in memory
// before a patch come back under their instance IDs with their script-side objects, the others
// stay unloaded, and each refusal of the patch is logged as it says.
#include "Runtime/Mono/Bundles/AssetBundlePatching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadFromStreamOperation.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Bindings/ModuleBindingRegistrars.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Scripts/TextAsset.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Local identifiers in the main file of every version.
constexpr int64_t kFirstText = 2;
constexpr int64_t kSecondText = 3;
constexpr int64_t kScript = 4;
constexpr int64_t kTransform = 5;
constexpr int64_t kGameObject = 6;
constexpr int64_t kBehaviour = 7;

// Makes a registered object of exactly type T and resets it. Write uses it for the objects it puts
// into a bundle and has to delete them itself once the bundle is on disk.
template<class T>
T* Produce()
{
    T* object =
        static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    object->Reset();
    return object;
}

// Every logged message, one a line; the errors alone when asked.
std::string Logged(const test::LogCapture& log, bool errorsOnly = false)
{
    // Only kLogTypeError counts when errors alone are asked for, so an empty result then still
    // allows warnings and plain messages in the log.
    std::string text;
    for (const test::CapturedRecord& record : log.Records())
        if (!errorsOnly || record.type == kLogTypeError)
            text += record.message + "\n";
    return text;
}

// Sets the wanted local identifier and leaves the other options at their defaults; the behaviour's
// options get a script index on top.
AssetFileObjectOptions At(int64_t pathID)
{
    AssetFileObjectOptions options;
    options.pathID = pathID;
    return options;
}

// What one version of the bundle holds.
struct BundleVersion
{
    // The defaults describe the original bundle, so a test names only what its patch changes. The
    // designated initializers have to follow the order in which the fields are declared.
    const char* internalName = "CAB-items";
    const char* firstText = "first";
    // The first text's slot holds a game object instead.
    bool firstIsGameObject = false;
    const char* scriptClass = "LifeCycleRecorder";
    // The script asset at another local identifier, where the first version has none.
    int64_t scriptPathID = kScript;
};

// Each test runs with its own object store and temporary folder. The store is created in SetUp and
// destroyed in TearDown, so it lives entirely within the life of the scripting manager member.
class AssetBundlePatchingTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        CreateObjectStore();
        // Text left in the script log by earlier work would upset the searches for "ctor", so it
        // is taken out before the test starts.
        test::TakeScriptLog();
    }
    void TearDown() override
    {
        // Bundles are looked up by ID, since a patch destroys the old AssetBundle and puts another
        // object under the same ID. An ID may also have nothing behind it after a patch that
        // failed half way, hence the null check.
        for (InstanceID bundleID : m_Bundles)
        {
            Object* object = FindInInstanceIDMap(bundleID, false);
            if (object != nullptr && object->IsDerivedFrom(AssetBundle::GetStaticTypeRecord()))
                AssetBundle::Unload(static_cast<AssetBundle*>(object), true, true);
        }
        // The store goes last: the lookups and unloads above still need it.
        DestroyObjectStore();
        test::TakeScriptLog();
    }

    // Writes one version of the bundle to the temporary folder and returns its path. The objects
    // are built in memory, added under fixed local identifiers and deleted again, so whatever a
    // test later finds in memory was loaded from a bundle.
    std::string Write(const char* fileName, const BundleVersion& version)
    {
        AssetBundleWriter writer(version.internalName);
        std::vector<Object*> made;
        Object* first = nullptr;
        if (version.firstIsGameObject)
        {
            GameObject* stand = Produce<GameObject>();
            // Both kinds of first object carry the same name, so the type is what differs between
            // the two versions.
            stand->SetName("first");
            first = stand;
        }
        else
        {
            TextAsset* text = Produce<TextAsset>();
            text->SetName("first");
            text->SetScript(String(version.firstText));
            first = text;
        }
        TextAsset* second = Produce<TextAsset>();
        second->SetName("second");
        second->SetScript(String("second"));
        MonoScript* script = CreateMonoScriptForClass(test::ScriptClass(version.scriptClass));
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName("Holder");
        gameObject->SetIsActiveInternal(true);
        Transform* transform = Produce<Transform>();
        gameObject->AppendComponentPair(transform);
        MonoBehaviour* behaviour = Produce<MonoBehaviour>();
        gameObject->AppendComponentPair(behaviour);
        behaviour->SetScript(script->GetInstanceID());

        // AddObject returns the identifier it really used. Each one is checked, because IDOf later
        // finds the objects by these same numbers.
        EXPECT_EQ(writer.AddObject(*first, At(kFirstText)), kFirstText);
        EXPECT_EQ(writer.AddObject(*second, At(kSecondText)), kSecondText);
        EXPECT_EQ(writer.AddObject(*script, At(version.scriptPathID)), version.scriptPathID);
        // The index returned here ties the behaviour to its script asset through its options
        // below, so the reference has to be added before the behaviour is. With scriptPathID 9 it
        // names identifier 9 instead of 4.
        const int16_t scriptIndex = writer.GetMainFile().AddScriptReference(0, version.scriptPathID);
        EXPECT_EQ(writer.AddObject(*transform, At(kTransform)), kTransform);
        EXPECT_EQ(writer.AddObject(*gameObject, At(kGameObject)), kGameObject);
        AssetFileObjectOptions options = At(kBehaviour);
        options.scriptTypeIndex = scriptIndex;
        EXPECT_EQ(writer.AddObject(*behaviour, options), kBehaviour);
        const std::string path = m_Folder.Join(fileName);
        EXPECT_TRUE(writer.Write(path.c_str()));

        // The links between game object and components are cut on both sides first, so no object
        // holds a pointer to one the loop has already deleted.
        gameObject->GetComponentContainerInternal().clear();
        transform->SetGameObjectInternal(nullptr);
        behaviour->SetGameObjectInternal(nullptr);
        // The casts give the braced list a single element type, which the range-based for needs to
        // deduce it; first is an Object pointer already.
        for (Object* object : {static_cast<Object*>(behaviour), static_cast<Object*>(transform), static_cast<Object*>(gameObject),
                               static_cast<Object*>(script), static_cast<Object*>(second), first})
            Object::Delete(object);
        // Building the behaviour can run script code that logs. Taking that text out here leaves
        // the tests only what loading and patching cause, but it also discards anything logged
        // before the call.
        test::TakeScriptLog();
        return path;
    }

    // Loads a bundle synchronously and notes its ID for the teardown. Returns null when the
    // operation ends without a bundle, which it shows by an ID of 0.
    AssetBundle* Load(const std::string& path)
    {
        AssetBundleLoadFromFileOperation* load = MORIX_NEW(AssetBundleLoadFromFileOperation, kMemTempAlloc, kMemTempAlloc);
        load->SetPath(String(path.c_str()));
        load->LoadSync();
        // The ID is read before Release, after which the operation must not be touched.
        const InstanceID bundleID = load->GetAssetBundleInstanceID();
        load->Release();
        if (bundleID == 0)
            return nullptr;
        m_Bundles.push_back(bundleID);
        return static_cast<AssetBundle*>(FindInInstanceIDMap(bundleID, false));
    }

    // Builds the path of the main file inside the mounted archive, where the internal name stands
    // twice: IDOf(2) asks for object 2 of "archive:/CAB-items/CAB-items". The original and its
    // patch share that path, so one ID serves for both, before and after.
    static InstanceID IDOf(int64_t pathID, const char* internalName = "CAB-items")
    {
        const std::string path = std::string("archive:/") + internalName + "/" + internalName;
        return GetObjectStore().InstanceIDForFileObject(String(path.c_str()), pathID);
    }
    // Looks only at what is in memory. An object that is in the bundle but not yet loaded gives
    // null, and asking does not load it.
    static Object* Loaded(InstanceID instanceID) { return FindInInstanceIDMap(instanceID, false); }
    template<class T>
    static T* LoadedAs(InstanceID instanceID)
    {
        // Null stands both for an object that is not loaded and for one of another type, so a
        // patched object of the wrong class cannot be cast by mistake.
        Object* object = Loaded(instanceID);
        return object != nullptr && object->IsDerivedFrom(T::GetStaticTypeRecord()) ? static_cast<T*>(object) : nullptr;
    }

    // Converts the lists to the engine's arrays without checking them: null bundles and lists of
    // different lengths pass through, because the refusals are tested with them.
    void Patch(const std::vector<AssetBundle*>& bundles, const std::vector<std::string>& paths)
    {
        dynamic_array<AssetBundle*> nativeBundles(kMemTempAlloc);
        for (AssetBundle* bundle : bundles)
            nativeBundles.push_back(bundle);
        dynamic_array<String> nativePaths(kMemTempAlloc);
        for (const std::string& path : paths)
            nativePaths.push_back(String(path.c_str()));
        // The patch bundles load under the old bundles' IDs, where the teardown finds them.
        PatchAssetBundles(nativeBundles, nativePaths);
    }

    // Scripts read from files find their classes through the scripting manager.
    test::ScopedScriptingManager m_Scripting;
    // IDs of all bundles loaded through Load. They stay usable across a patch, whereas the
    // AssetBundle pointers do not.
    std::vector<InstanceID> m_Bundles;
};

TEST_F(AssetBundlePatchingTest, ObjectsInMemoryComeBackFromThePatchUnderTheirIDsWithTheirScriptObjects)
{
    AssetBundle* bundle = Load(Write("items.bundle", {}));
    // Written before the game object is loaded: Write ends by emptying the script log and would
    // take away the "ctor" text expected below.
    const std::string patch = Write("items-2.bundle", BundleVersion{.firstText = "first, patched"});
    ASSERT_NE(bundle, nullptr);
    // The bundle, text and behaviour pointers taken here die with the patch. Afterwards objects
    // are found again by ID, and only the script-side objects are compared by address.
    const InstanceID bundleID = bundle->GetInstanceID();
    MonoObject* managedBundle = GetOrCreateManagedObject(bundle);
    ASSERT_NE(managedBundle, nullptr);
    TextAsset* first = static_cast<TextAsset*>(LoadObjectByInstanceID(IDOf(kFirstText)));
    ASSERT_NE(first, nullptr);
    MonoObject* managedFirst = GetOrCreateManagedObject(first);
    // Loading the game object brings its components into memory too, which is why the behaviour
    // can be found next without a load of its own.
    ASSERT_NE(LoadObjectByInstanceID(IDOf(kGameObject)), nullptr);
    MonoBehaviour* behaviour = LoadedAs<MonoBehaviour>(IDOf(kBehaviour));
    ASSERT_NE(behaviour, nullptr);
    MonoObject* instance = behaviour->GetInstance();
    ASSERT_NE(instance, nullptr);
    // Taking the log also empties it, so the later search for "ctor" sees only what the patch
    // itself ran.
    EXPECT_EQ(test::TakeScriptLog().find("ctor"), 0u) << "the behaviour made its instance when it was loaded";
    // Nothing loaded so far may have pulled in the second text, or the check that the patch leaves
    // it unloaded would prove nothing.
    ASSERT_EQ(Loaded(IDOf(kSecondText)), nullptr);

    test::LogCapture log;
    Patch({bundle}, {patch});
    EXPECT_EQ(Logged(log, true), "");

    TextAsset* patched = LoadedAs<TextAsset>(IDOf(kFirstText));
    ASSERT_NE(patched, nullptr);
    EXPECT_STREQ(patched->GetScript().c_str(), "first, patched");
    EXPECT_EQ(GetOrCreateManagedObject(patched), managedFirst) << "scripts holding the old text now reach the new one";
    // The link is checked in both directions: from the new native object to the old script object
    // above, and back again here.
    EXPECT_EQ(GetManagedObjectNativePointer(managedFirst), patched);

    MonoBehaviour* patchedBehaviour = LoadedAs<MonoBehaviour>(IDOf(kBehaviour));
    ASSERT_NE(patchedBehaviour, nullptr);
    EXPECT_EQ(patchedBehaviour->GetInstance(), instance);
    EXPECT_TRUE(patchedBehaviour->IsInstanceAlive());
    EXPECT_EQ(test::TakeScriptLog().find("ctor"), std::string::npos) << "the old instance is taken over, no new one made";
    ASSERT_NE(LoadedAs<GameObject>(IDOf(kGameObject)), nullptr);
    // The game object and the behaviour are both new objects, so the pointer between them has to
    // lead to the reloaded game object.
    EXPECT_EQ(patchedBehaviour->GetGameObjectPtr(), LoadedAs<GameObject>(IDOf(kGameObject)));

    AssetBundle* patchBundle = LoadedAs<AssetBundle>(bundleID);
    ASSERT_NE(patchBundle, nullptr) << "the patch bundle's object has the old bundle's ID";
    EXPECT_EQ(GetOrCreateManagedObject(patchBundle), managedBundle);
    EXPECT_EQ(GetAssetBundleRegistry()->FindAssetBundleByName("CAB-items"), nullptr) << "no bundle name was set";
    EXPECT_EQ(Loaded(IDOf(kSecondText)), nullptr) << "what was not in memory is not loaded by the patch";

    // The hook went with the patch: loading from the bundle now runs without its context.
    EXPECT_EQ(GetObjectStore().GetProduceHook(), nullptr);
    // The second text reads "second" in both versions. This shows that loading on demand still
    // works after the patch, not which version the text came from.
    TextAsset* second = static_cast<TextAsset*>(LoadObjectByInstanceID(IDOf(kSecondText)));
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetScript().c_str(), "second");
}

TEST_F(AssetBundlePatchingTest, ChangedClassesAndScriptsKeepTheOldScriptObjectsOut)
{
    // In every case the patched object is loaded, the mismatch is logged, and the old script
    // object is not handed to it. refusedObject is the local identifier at which the versions
    // differ.
    struct Case
    {
        const char* name;
        BundleVersion patch;
        const char* error;
        int64_t refusedObject;
    };
    // The first case turns object 2 from a text into a game object. The second keeps behaviour 7
    // but gives it another script class. The third keeps the class and moves the script asset from
    // 4 to 9.
    const Case cases[] = {
        {"class", BundleVersion{.firstIsGameObject = true},
         "Object at local file identifier 2 in asset bundle with internal name 'CAB-items' was of type 'TextAsset', but in the patch asset "
         "bundle is of type 'GameObject'",
         kFirstText},
        {"script class", BundleVersion{.scriptClass = "StartOnly"},
         "Object at local file identifier 7 in asset bundle with internal name 'CAB-items' was of type 'LifeCycleRecorder', but in the "
         "patch asset bundle is of type 'StartOnly'",
         kBehaviour},
        {"script not found", BundleVersion{.scriptPathID = 9},
         "Could not find MonoScript for MonoBehavior or ScriptableObject at local file identifier 7 in asset bundle with internal name "
         "'CAB-items'. Expected MonoScript of type 'LifeCycleRecorder'",
         kBehaviour},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string original = Write((std::string(c.name) + ".bundle").c_str(), {});
        const std::string patch = Write((std::string(c.name) + "-2.bundle").c_str(), c.patch);
        AssetBundle* bundle = Load(original);
        ASSERT_NE(bundle, nullptr);
        // The object must be in memory before the patch, since only such objects come back from it
        // and are compared with their old type.
        Object* before = LoadObjectByInstanceID(IDOf(c.refusedObject));
        ASSERT_NE(before, nullptr);
        ASSERT_NE(LoadObjectByInstanceID(IDOf(kGameObject)), nullptr);
        MonoObject* managedBefore = GetOrCreateManagedObject(before);
        // The script object of a behaviour is the instance it holds, so GetInstance is the second
        // try when the general call yields none.
        if (managedBefore == nullptr)
            managedBefore = static_cast<MonoBehaviour*>(before)->GetInstance();
        ASSERT_NE(managedBefore, nullptr);

        test::LogCapture log;
        Patch({bundle}, {patch});
        EXPECT_TRUE(log.Contains(c.error)) << Logged(log);

        Object* after = Loaded(IDOf(c.refusedObject));
        ASSERT_NE(after, nullptr) << "the patched object is loaded all the same";
        // A cleared native pointer shows that the old script object was neither kept alive nor
        // bound to the replacement.
        EXPECT_EQ(GetManagedObjectNativePointer(managedBefore), nullptr) << "the old script object stays with the destroyed object";
        // The type is asked again after the patch, because in the first case the object under this
        // ID is no longer a text but a game object.
        MonoObject* managedAfter = after->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord())
                                       ? static_cast<MonoBehaviour*>(after)->GetInstance()
                                       : GetOrCreateManagedObject(after);
        // Null counts as different too, so a behaviour that comes back without an instance also
        // passes.
        EXPECT_NE(managedAfter, managedBefore);

        // All cases use the internal name "CAB-items", so the bundle is unloaded before the next
        // case loads its own. Clearing the list keeps the old IDs from piling up.
        for (InstanceID bundleID : m_Bundles)
            if (AssetBundle* loaded = LoadedAs<AssetBundle>(bundleID))
                AssetBundle::Unload(loaded, true, true);
        m_Bundles.clear();
    }
}

// Both refusals have to come before the first unload. The cases share one bundle and one loaded
// text, so a case that unloaded anything would also break the one after it.
TEST_F(AssetBundlePatchingTest, RefusedCallsUnloadNothing)
{
    AssetBundle* bundle = Load(Write("items.bundle", {}));
    const std::string patch = Write("items-2.bundle", BundleVersion{.firstText = "patched"});
    ASSERT_NE(bundle, nullptr);
    const InstanceID bundleID = bundle->GetInstanceID();
    TextAsset* first = static_cast<TextAsset*>(LoadObjectByInstanceID(IDOf(kFirstText)));
    ASSERT_NE(first, nullptr);

    struct Case
    {
        const char* name;
        std::vector<AssetBundle*> bundles;
        std::vector<std::string> paths;
        const char* error;
    };
    // The second case passes two paths for two bundles, so the counts agree and the null check is
    // what refuses it. The valid bundle at index 0 must stay untouched as well.
    const Case cases[] = {
        {"two bundles, one path",
         {bundle, bundle},
         {patch},
         "Incorrect number of patch bundles. 2 asset bundles were provided, but 1 patch bundles were"},
        {"a null bundle", {bundle, nullptr}, {patch, patch}, "Asset bundle at index 1 is null; no asset bundle was patched"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        Patch(c.bundles, c.paths);
        EXPECT_TRUE(log.Contains(c.error)) << Logged(log);
        EXPECT_EQ(Loaded(bundleID), bundle);
        EXPECT_EQ(Loaded(IDOf(kFirstText)), first);
        // The text is compared as well as the pointers, so a change made to the object in place
        // would also show.
        EXPECT_STREQ(first->GetScript().c_str(), "first");
    }
}

TEST_F(AssetBundlePatchingTest, APatchBundleOfAnotherNameIsUnloadedAndTheOldOneStaysUnloaded)
{
    AssetBundle* bundle = Load(Write("items.bundle", {}));
    const std::string other = Write("other.bundle", BundleVersion{.internalName = "CAB-other"});
    ASSERT_NE(bundle, nullptr);
    const InstanceID bundleID = bundle->GetInstanceID();
    // Brings one object into memory, so that there is something besides the bundle itself to find
    // unloaded at the end.
    ASSERT_NE(LoadObjectByInstanceID(IDOf(kFirstText)), nullptr);

    test::LogCapture log;
    Patch({bundle}, {other});
    EXPECT_TRUE(log.Contains("Bundle at index 0 has internal name 'CAB-items', but patch bundle has internal name 'CAB-other'"))
        << Logged(log);
    // The names are compared only once the patch bundle is loaded, and by then the old one is
    // gone. The ID therefore leads to neither of them, and the teardown finds nothing to unload
    // for it.
    EXPECT_EQ(Loaded(bundleID), nullptr);
    EXPECT_EQ(Loaded(IDOf(kFirstText)), nullptr);
    EXPECT_FALSE(GetObjectStore().IsFileOpen(String("archive:/CAB-other/CAB-other"))) << "the patch bundle's files went with it";
    EXPECT_FALSE(GetObjectStore().IsFileOpen(String("archive:/CAB-items/CAB-items")));
}

TEST_F(AssetBundlePatchingTest, APathThatYieldsNoBundleIsSkippedAndTheNextIsPatched)
{
    AssetBundle* broken = Load(Write("items.bundle", {}));
    AssetBundle* kept = Load(Write("kept.bundle", BundleVersion{.internalName = "CAB-kept"}));
    const std::string keptPatch = Write("kept-2.bundle", BundleVersion{.internalName = "CAB-kept", .firstText = "kept, patched"});
    ASSERT_NE(broken, nullptr);
    ASSERT_NE(kept, nullptr);
    // Both bundles have a first text at identifier 2. The internal name in the path keeps their
    // instance IDs apart.
    ASSERT_NE(LoadObjectByInstanceID(IDOf(kFirstText, "CAB-kept")), nullptr);

    test::LogCapture log;
    // The first path was never written, so index 0 yields no bundle. Index 1 must still be paired
    // with its own patch, not with the failed entry.
    Patch({broken, kept}, {m_Folder.Join("missing.bundle"), keptPatch});
    EXPECT_NE(Logged(log, true), "") << "the load reports the missing file";
    TextAsset* patched = LoadedAs<TextAsset>(IDOf(kFirstText, "CAB-kept"));
    ASSERT_NE(patched, nullptr);
    EXPECT_STREQ(patched->GetScript().c_str(), "kept, patched");
}

TEST_F(AssetBundlePatchingTest, EmptyListsChangeNothing)
{
    AssetBundle* bundle = Load(Write("items.bundle", {}));
    ASSERT_NE(bundle, nullptr);
    const InstanceID bundleID = bundle->GetInstanceID();
    test::LogCapture log;
    // Zero bundles and zero paths agree in number, so this is no refusal and no error may be
    // logged.
    Patch({}, {});
    EXPECT_EQ(Logged(log, true), "");
    EXPECT_EQ(Loaded(bundleID), bundle);
}
// Through the script call: the arrays are converted element by element, a null element
// being a null bundle or an empty path, and a null array an empty list.
TEST_F(AssetBundlePatchingTest, ScriptsPatchThroughAssetBundleUtility)
{
    // The script methods reach the native patch call through these bindings, so they are
    // registered before any of them runs.
    RegisterAssetBundleUtilityBindings();
    AssetBundle* bundle = Load(Write("items.bundle", {}));
    const std::string patch = Write("items-2.bundle", BundleVersion{.firstText = "from a script"});
    ASSERT_NE(bundle, nullptr);
    const InstanceID bundleID = bundle->GetInstanceID();
    ASSERT_NE(LoadObjectByInstanceID(IDOf(kFirstText)), nullptr);
    MonoObject* managedBundle = GetOrCreateManagedObject(bundle);
    ASSERT_NE(managedBundle, nullptr);
    // The same two arguments serve the refused calls and the final patch. That works because a
    // refused call leaves the bundle, and so its script object, as it was.
    void* arguments[] = {managedBundle, NewManagedString(patch.c_str())};

    struct Case
    {
        const char* method;
        const char* error;
    };
    const Case refused[] = {
        {"PatchWithNulls", "Asset bundle at index 1 is null; no asset bundle was patched"},
        {"PatchOneBundleWithTwoPaths", "Incorrect number of patch bundles. 1 asset bundles were provided, but 2 patch bundles were"},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.method);
        test::LogCapture log;
        test::CallTestMethod("BundlePatchScripts", c.method, arguments, 2);
        EXPECT_TRUE(log.Contains(c.error)) << Logged(log);
        EXPECT_EQ(Loaded(bundleID), bundle);
    }
    {
        // The block ends this capture before the one for the real patch begins.
        test::LogCapture log;
        test::CallTestMethod("BundlePatchScripts", "PatchNullArrays");
        EXPECT_EQ(Logged(log, true), "");
        EXPECT_EQ(Loaded(bundleID), bundle);
    }

    // The successful call comes last, as it destroys the object that bundle points to; from here
    // on only bundleID and managedBundle are used.
    test::LogCapture log;
    test::CallTestMethod("BundlePatchScripts", "Patch", arguments, 2);
    EXPECT_EQ(Logged(log, true), "");
    TextAsset* patched = LoadedAs<TextAsset>(IDOf(kFirstText));
    ASSERT_NE(patched, nullptr);
    EXPECT_STREQ(patched->GetScript().c_str(), "from a script");
    EXPECT_EQ(GetManagedObjectNativePointer(static_cast<MonoObject*>(managedBundle)), Loaded(bundleID))
        << "the script's bundle is the patch bundle now";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
