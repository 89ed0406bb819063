// MorixEngine.Object from C# scripts (ObjectModelScripts.cs), and what the five object-model
// classes share: every name registered once in its registrar's order, every call made on a
// null and on a destroyed object (the NullReferenceException without a message, or nothing
// for the calls that take any object), and the instance ID scripts read in place from every
// kind of native object. Then Object's own calls: the main-thread check, the existence of an
// instance ID (a file's object unloaded from memory still exists), names, hide flags, the text
// form, destruction, the searches by type and copies with and without a parent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Math/VectorOperations.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Mono/Behaviours/DelayedInvocation.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/TextAsset.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Outcome texts join the exception's class and its message with a bar, so nothing after the bar
// means no message. Comparing for equality thus checks the missing message as well as the class.
const char kNullReference[] = "System.NullReferenceException|";

// Copies a managed string array into native strings, so the caller's loop can call into scripts
// without reading the array again. The object must be an array of strings: both casts are
// unchecked.
std::vector<std::string> Strings(MonoObject* array)
{
    MonoArray* elements = reinterpret_cast<MonoArray*>(array);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < ManagedArrayLength(elements); ++i)
        texts.push_back(test::ToStdString(reinterpret_cast<MonoString*>(ManagedArrayObjectElement(elements, i))));
    return texts;
}

// The count takes in whatever the fixture made too, so only the difference between two calls means
// anything. The tests take it before and after calls that must make nothing.
size_t GameObjectCount()
{
    dynamic_array<Object*> all(kMemTempAlloc);
    Object::FindAllOfType(GameObject::GetStaticTypeRecord(), all, false);
    return all.size();
}

class ObjectBindingsTest : public test::ObjectModelBindingTest
{
};

TEST(ObjectModelBindings, EveryCallIsRegisteredOnceInItsClassOrder)
{
    std::vector<std::string> names;
    // Appends in call order, so the order of the add calls and the order within each list together
    // form the expected order. For example, klass "Object" with method "get_name" gives
    // "MorixEngine.Object::get_name".
    auto add = [&names](const char* klass, std::initializer_list<const char*> methods) {
        for (const char* method : methods)
            names.push_back(std::string("MorixEngine.") + klass + "::" + method);
    };
    add("Object", {"GetOffsetOfInstanceIDInCPlusPlusObject", "EnsureRunningOnMainThread", "Destroy", "DestroyObject", "DestroyImmediate",
                   "FindObjectsOfType", "FindSceneObjectsOfType", "FindObjectsOfTypeIncludingAssets", "DontDestroyOnLoad",
                   "DoesObjectWithInstanceIDExist", "get_hideFlags", "set_hideFlags", "get_name", "set_name", "ToString",
                   "Internal_CloneSingle", "Internal_CloneSingleWithParent", "INTERNAL_CALL_Internal_InstantiateSingle",
                   "INTERNAL_CALL_Internal_InstantiateSingleWithParent"});
    add("Component", {"get_gameObject", "get_transform", "GetComponent", "GetComponentFastPath", "GetComponentsForListInternal",
                      "SendMessage", "SendMessageUpwards", "BroadcastMessage"});
    add("GameObject", {"Internal_CreateGameObject", "CreatePrimitive", "get_transform", "INTERNAL_get_scene", "get_layer", "set_layer",
                       "get_activeSelf", "get_activeInHierarchy", "get_active", "SetActive", "set_active", "SetActiveRecursively",
                       "get_isStatic", "get_isStaticBatchable", "set_isStatic", "get_tag", "set_tag", "CompareTag",
                       "FindGameObjectWithTag", "FindGameObjectsWithTag", "Find", "GetComponent", "GetComponentInChildren",
                       "GetComponentInParent", "GetComponentsInternal", "GetComponentFastPath", "GetComponentByName",
                       "Internal_AddComponentWithType", "AddComponentInternal", "SendMessage", "SendMessageUpwards", "BroadcastMessage"});
    add("MonoBehaviour", {"Invoke", "InvokeRepeating", "CancelInvoke", "Internal_CancelInvokeAll", "IsInvoking", "Internal_IsInvokingAll",
                          "StartCoroutine", "StartCoroutine_Auto_Internal", "StopCoroutine", "StopCoroutineViaEnumerator_Auto",
                          "StopCoroutine_Auto", "StopAllCoroutines", "get_useGUILayout", "set_useGUILayout", "GetScriptClassName"});
    add("Behaviour", {"get_enabled", "set_enabled", "get_isActiveAndEnabled"});
    // 19 for Object, 8 for Component, 32 for GameObject, 15 for MonoBehaviour and 3 for Behaviour
    // make 77. A call added to or dropped from a list has to change this number too.
    ASSERT_EQ(names.size(), 77u) << "the list above is the five classes' calls";
    test::ExpectRegisteredOnceInOrder(names);
}

// Each call of the five classes through its registered name, on null and on a destroyed
// object of its class (a required source or parent counts as the object): the exception
// without a message and nothing else, or, for the calls that take any object, nothing at all.
// A null `this` never reaches the engine: the runtime throws first.
TEST_F(ObjectBindingsTest, EveryCallOnANullOrDestroyedObject)
{
    GameObject* live = Make("Live");
    MonoBehaviour* liveBehaviour = AddScript(live, "CoroutineRecorder");
    GameObject* dead = Make("Dead");
    MonoBehaviour* deadBehaviour = AddScript(dead, "CoroutineRecorder");
    // The managed objects are taken while the native ones still live. They outlast the destruction
    // below and then serve as the destroyed targets.
    MonoObject* deadGameObject = M(dead);
    MonoObject* deadTransform = M(dead->QueryTransform());
    MonoObject* deadScript = deadBehaviour->GetInstance();
    DestroyObjectImmediate(dead);
    // The whole test rests on this: a destroyed object is a managed object whose native pointer
    // has been cleared. The script component went together with its game object, so its instance
    // must show the same.
    ASSERT_EQ(GetManagedObjectNativePointer(deadGameObject), nullptr);
    ASSERT_EQ(GetManagedObjectNativePointer(deadScript), nullptr);
    test::TakeScriptLog();

    // The calls that take any object answer as a void call does ("null"); ToString gives "null".
    const std::set<std::string> takeAnyObject = {"Object::Destroy", "Object::DestroyObject", "Object::DestroyImmediate",
                                                 "Object::DontDestroyOnLoad", "Object::ToString"};
    // The calls that need no object.
    const std::set<std::string> needNoObject = {
        "Object::GetOffsetOfInstanceIDInCPlusPlusObject", "Object::EnsureRunningOnMainThread", "Object::FindObjectsOfType",
        "Object::FindSceneObjectsOfType", "Object::FindObjectsOfTypeIncludingAssets", "Object::DoesObjectWithInstanceIDExist",
        "GameObject::Internal_CreateGameObject", "GameObject::CreatePrimitive", "GameObject::FindGameObjectWithTag",
        "GameObject::FindGameObjectsWithTag", "GameObject::Find"};

    // The keys come from the script side. Each is "Class::Method", with an optional part after a
    // slash when one call is tried in more than one way, as "/parent" does for the parent
    // argument.
    const std::vector<std::string> keys = Strings(test::CallTestMethod("EngineCalls", "Keys"));
    // Starts with the calls that are not tried here, so that the comparison at the end can account
    // for every registered name.
    std::set<std::string> covered = needNoObject;
    const size_t gameObjectsBefore = GameObjectCount();
    test::LogCapture log;
    for (const std::string& key : keys)
    {
        const std::string className = key.substr(0, key.find("::"));
        // "/parent" is seven characters long. The size test comes first because size() is unsigned
        // and size() - 7 would wrap around for a shorter key.
        const bool isParent = key.size() > 7 && key.compare(key.size() - 7, 7, "/parent") == 0;
        // The target has to fit the class the call expects: a transform for a parent or a
        // Component call, the script for the two behaviour classes, and the game object for
        // GameObject and for Object itself.
        MonoObject* destroyed = isParent || className == "Component"                   ? deadTransform
                                : className == "Behaviour" || className == "MonoBehaviour" ? deadScript
                                                                                       : deadGameObject;
        // Without a slash, find gives npos and substr keeps the whole key. With one,
        // "Object::Internal_CloneSingleWithParent/parent" becomes
        // "Object::Internal_CloneSingleWithParent", so variants of a call count as one name.
        const std::string name = key.substr(0, key.find('/'));
        covered.insert(name);
        const std::string expected = takeAnyObject.count(name) != 0 ? "null" : kNullReference;
        void* keyArgument[] = {S(key.c_str())};
        // Decides what null means for this key: in a static call it is an ordinary argument that
        // reaches the engine, in an instance call it is the `this` the runtime refuses.
        const bool isStatic = test::Unboxed<bool>(test::CallTestMethod("EngineCalls", "IsStatic", keyArgument, 1));
        for (MonoObject* target : {static_cast<MonoObject*>(nullptr), destroyed})
        {
            // The live script goes along with every call. The checks after the loop on its game
            // object and its invocations show that no refused call acted on it instead of the
            // target.
            void* arguments[] = {S(key.c_str()), target, liveBehaviour->GetInstance()};
            const std::string outcome = test::CallForString("EngineCalls", "Call", arguments, 3);
            // The runtime refuses a null `this` with its own message before the engine sees the call.
            if (target == nullptr && !isStatic)
                EXPECT_EQ(outcome.rfind(kNullReference, 0), 0u) << key << " on null: " << outcome;
            else
                EXPECT_EQ(outcome, expected) << key << (target == nullptr ? " on null" : " on destroyed");
        }
    }
    // The message after << is evaluated only when the check fails, so Records()[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(log.Records().empty()) << log.Records()[0].message;
    EXPECT_EQ(GameObjectCount(), gameObjectsBefore) << "nothing was made";
    EXPECT_TRUE(live->IsActive());
    // The two are the transform and the CoroutineRecorder script added above.
    EXPECT_EQ(live->GetComponentCount(), 2) << "nothing was added";
    EXPECT_FALSE(IsInvokingAny(liveBehaviour));

    std::set<std::string> registered;
    // rfind with position 0 matches only at the start, and the "::" in the prefix keeps out
    // classes whose names merely begin alike. Cutting "MorixEngine." leaves "Object::Destroy", the
    // form the covered names have.
    for (const std::string& full : test::RecordCoreBindingNames())
        for (const char* klass : {"Object::", "Component::", "Behaviour::", "GameObject::", "MonoBehaviour::"})
            if (full.rfind(std::string("MorixEngine.") + klass, 0) == 0)
                registered.insert(full.substr(std::strlen("MorixEngine.")));
    // Equality works both ways: a newly registered call fails here until the script table or
    // needNoObject has it, and so does a listed name that is no longer registered.
    EXPECT_EQ(covered, registered) << "every call is in the table or needs no object";
    liveBehaviour->StopAllCoroutines();
}

// The offset scripts read the instance ID at: the 32-bit value there is the ID in an object of
// every class that can be made, and the managed GetInstanceID of its wrapper reads the same.
TEST_F(ObjectBindingsTest, TheInstanceIDLiesAtTheReportedOffsetOfEveryKindOfObject)
{
    const int32_t offset = test::Unboxed<int32_t>(ScriptObject("InstanceIDOffset"));
    // Scripts add this number to the native address, so it is a contract between the native layout
    // and the managed code. Moving the member within Object changes what every wrapper reads as
    // its ID.
    EXPECT_EQ(offset, 8);
    test::ScopedManagerSlot managerSlot;
    std::set<std::string> kinds;
    std::set<std::string> wrapped;
    const TypeRegistry& registry = GetTypeRegistry();
    for (uint32_t index = 0; index < registry.GetTypeIndexCount(); ++index)
    {
        // An index may have no type, and a type without a factory or an abstract one cannot be
        // made, so the check below passes over these before anything is produced.
        const TypeRecord* type = registry.GetTypeByIndex(index);
        // A scripting manager's teardown takes the class tables with it.
        if (type == nullptr || type->factory == nullptr || type->isAbstract != 0 || type == MonoManager::GetStaticTypeRecord())
            continue;
        Object* object = ProduceObject(nullptr, type, 0, kMemBaseObject, CreationMode::kRegister);
        if (object == nullptr)
            continue;
        int32_t stored = 0;
        // Reads the raw bytes as a script would, not through the accessor. The pointer is an
        // Object*, so the offset counts from the Object part whatever the class made.
        std::memcpy(&stored, reinterpret_cast<const char*>(object) + offset, sizeof(stored));
        EXPECT_EQ(stored, object->GetInstanceID()) << type->className;
        kinds.insert(type->className);
        // Not every kind need have a managed counterpart. One without is still checked natively
        // and counted in kinds, but not in wrapped.
        if (MonoObject* wrapper = GetOrCreateManagedObject(object))
        {
            EXPECT_EQ(test::Unboxed<int32_t>(ScriptObject("InstanceID", wrapper)), object->GetInstanceID()) << type->className;
            wrapped.insert(type->className);
        }
        // Each object is deleted before the next type is made, so these objects never live side by
        // side.
        Object::Delete(object);
    }
    // The loop skips quietly whatever it cannot make, and would pass even if it made nothing.
    // These names prove that the kinds that matter went through it.
    for (const char* kind : {"GameObject", "Transform", "RectTransform", "MonoBehaviour", "MonoScript", "TextAsset", "TagManager"})
        EXPECT_EQ(kinds.count(kind), 1u) << kind;
    for (const char* kind : {"GameObject", "Transform", "TextAsset", "TagManager"})
        EXPECT_EQ(wrapped.count(kind), 1u) << kind;

    // A script component's managed object is its script instance.
    GameObject* holder = Make("Holder");
    // MonoBehaviour is left out of the wrapped kinds above because its managed side needs a script
    // class. It is tested here on a component that has one.
    MonoBehaviour* script = AddScript(holder, "QueryScript");
    EXPECT_EQ(test::Unboxed<int32_t>(ScriptObject("InstanceID", script->GetInstance())), script->GetInstanceID());
}

TEST_F(ObjectBindingsTest, EnsureRunningOnMainThreadThrowsOnOtherThreads)
{
    EXPECT_EQ(Script("EnsureRunningOnMainThread"), "returned");
    EXPECT_EQ(Script("EnsureRunningOnMainThreadFromWorker"),
              "System.InvalidOperationException|EnsureRunningOnMainThread can only be called from the main thread");
}

// Loaded objects exist, and so does an object unloaded from memory whose file still holds it;
// 0, destroyed objects and IDs nothing knows do not.
TEST_F(ObjectBindingsTest, InstanceIDsExistWhileLoadedOrHeldByAFile)
{
    // The ID is taken by value so that the lambda has a variable whose address it can pass: value
    // type arguments go to the runtime by pointer.
    auto exists = [](InstanceID instanceID) { return test::Unboxed<bool>(ScriptObject("Exists", &instanceID)); };
    GameObject* gameObject = Make("Exists");
    const InstanceID liveID = gameObject->GetInstanceID();
    EXPECT_FALSE(exists(0));
    EXPECT_TRUE(exists(liveID));
    DestroyObjectImmediate(gameObject);
    EXPECT_FALSE(exists(liveID));
    // A freshly taken ID that no object was made with.
    EXPECT_FALSE(exists(static_cast<InstanceID>(TakeRuntimeInstanceID())));

    test::TempFolder folder;
    // The store is what ties an ID to a file. The test creates it here and destroys it before the
    // last check, which needs it gone.
    CreateObjectStore();
    TextAsset* written = static_cast<TextAsset*>(
        ProduceObject(TextAsset::GetStaticTypeRecord(), TextAsset::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    written->SetScript(String("text"));
    AssetFileWriter writer;
    // The first object added gets the path ID 1, which pathIDs asks for below.
    EXPECT_EQ(writer.AddObject(*written), 1);
    const std::string path = folder.Join("notes.assets");
    ASSERT_TRUE(writer.WriteFile(path.c_str()));
    // The written object goes before the load, so what is found afterwards can only have come from
    // the file.
    Object::Delete(written);
    int64_t pathIDs[] = {1};
    InstanceID instanceIDs[1] = {};
    // The path ID goes in through pathIDs, and the instance ID the store gave that object comes
    // back at the same index of instanceIDs. Success is a false result here.
    ASSERT_FALSE(GetObjectStore().LoadFileObjects(String(path.c_str()), pathIDs, instanceIDs, 1, false, nullptr));
    ASSERT_NE(DereferenceInstanceID(instanceIDs[0]), nullptr);
    EXPECT_TRUE(exists(instanceIDs[0]));
    // Takes the object out of memory but leaves the store's knowledge of its ID, the one state in
    // which an ID exists without a loaded object.
    Object::DeleteWithoutStore(FindInInstanceIDMap(instanceIDs[0], false));
    // The map lookup does not load from the file, so it can show that the object is gone while the
    // ID stays known.
    ASSERT_EQ(FindInInstanceIDMap(instanceIDs[0], false), nullptr);
    EXPECT_TRUE(exists(instanceIDs[0])) << "the file still holds it";
    DestroyObjectStore();
    // With the store gone nothing links the ID to the file any more, though the file itself is
    // still on disk.
    EXPECT_FALSE(exists(instanceIDs[0]));
}

TEST_F(ObjectBindingsTest, NamesHideFlagsAndTheTextForm)
{
    GameObject* gameObject = Make("Before");
    MonoBehaviour* script = AddScript(gameObject, "QueryScript");
    Script("Rename", M(gameObject), S("After"));
    EXPECT_STREQ(gameObject->GetName(), "After");
    EXPECT_EQ(Script("Name", M(gameObject->QueryTransform())), "After") << "a component is named after its game object";
    Script("Rename", M(gameObject), static_cast<MonoObject*>(nullptr));
    EXPECT_STREQ(gameObject->GetName(), "") << "a null name is the empty name";
    // Gives the game object a name again, since the text forms below begin with it.
    Script("Rename", M(gameObject), S("Node"));

    // Seven bits are kept.
    int32_t flags = 0xFF;
    // 0xFF has eight bits set and 0x7F the lower seven, so the highest bit sent is dropped.
    EXPECT_EQ(test::Unboxed<int32_t>(ScriptObject("HideFlagsAfterSetting", M(gameObject), &flags)), 0x7F);
    // Asking the native object shows that the setter itself dropped the bit, not just the getter
    // that scripts read through.
    EXPECT_EQ(static_cast<uint32_t>(gameObject->GetHideFlags()), 0x7Fu);
    flags = 0;
    ScriptObject("HideFlagsAfterSetting", M(gameObject), &flags);

    // The text is the name, then the managed class in parentheses: with its namespace for engine
    // classes, and plain "QueryScript" for a script class that has none.
    EXPECT_EQ(Script("Text", M(gameObject)), "Node (MorixEngine.GameObject)");
    EXPECT_EQ(Script("Text", M(gameObject->QueryTransform())), "Node (MorixEngine.Transform)");
    EXPECT_EQ(Script("Text", script->GetInstance()), "Node (QueryScript)");
    MonoObject* wrapper = M(gameObject);
    DestroyObjectImmediate(gameObject);
    EXPECT_EQ(Script("Text", wrapper), "null");
}

// Destroy waits for its delay, DestroyObject is Destroy, DestroyImmediate is at once; a
// component goes alone.
TEST_F(ObjectBindingsTest, DestroyFormsReachTheEngine)
{
    GameObject* later = Make("Later");
    GameObject* next = Make("Next");
    GameObject* now = Make("Now");
    GameObject* holder = Make("Holder");
    MonoBehaviour* script = AddScript(holder, "QueryScript");
    // The IDs are kept because the pointers dangle once the objects are destroyed, while an ID can
    // still be looked up safely.
    const InstanceID laterID = later->GetInstanceID();
    const InstanceID nextID = next->GetInstanceID();
    const InstanceID scriptID = script->GetInstanceID();
    const InstanceID nowID = now->GetInstanceID();
    float delay = 0.5f;
    EXPECT_EQ(Script("Destroy", M(later), &delay), "returned");
    EXPECT_EQ(Script("DestroyObject", M(next)), "returned");
    delay = 0.0f;
    EXPECT_EQ(Script("Destroy", script->GetInstance(), &delay), "returned");
    EXPECT_EQ(Script("DestroyImmediate", M(now)), "returned");
    // Gone before any frame has run, unlike the objects given to Destroy and DestroyObject.
    EXPECT_EQ(FindInInstanceIDMap(nowID, false), nullptr);
    EXPECT_NE(FindInInstanceIDMap(nextID, false), nullptr) << "a delay of 0 still waits for the delayed pass";

    m_Frames.RunFrame(0.2);
    EXPECT_EQ(FindInInstanceIDMap(nextID, false), nullptr);
    EXPECT_EQ(FindInInstanceIDMap(scriptID, false), nullptr);
    EXPECT_EQ(holder->GetComponentCount(), 1) << "the game object keeps its transform";
    // The delay is 0.5 and each frame adds 0.2: at 0.2 and 0.4 the object must still be there, at
    // 0.6 it must be gone.
    EXPECT_NE(FindInInstanceIDMap(laterID, false), nullptr);
    m_Frames.RunFrame(0.2);
    EXPECT_NE(FindInInstanceIDMap(laterID, false), nullptr);
    m_Frames.RunFrame(0.2);
    EXPECT_EQ(FindInInstanceIDMap(laterID, false), nullptr);
}

// FindObjectsOfType and FindSceneObjectsOfType list what is active in the scenes;
// FindObjectsOfTypeIncludingAssets adds inactive objects and assets.
TEST_F(ObjectBindingsTest, TheSearchesByTypeTakeTheirFlags)
{
    Make("FoundActive");
    Make("FoundInactive", nullptr, false);
    GameObject* asset = Make("FoundAsset");
    // Being persistent is what makes this game object count as an asset, which the two scene
    // searches leave out although it is active.
    asset->SetPersistent(true);
    // Turns a listing such as "GameObject[X,FoundActive]" into the set of this test's names. A
    // set, because the order of the search results is not part of what is tested.
    auto names = [](const char* form) {
        const std::string listed = Script("Find", S(form), EngineType("GameObject"));
        std::set<std::string> found;
        const size_t open = listed.find('[');
        EXPECT_EQ(listed.substr(0, open), "GameObject") << "an array of GameObject";
        // Drops the class name and both brackets. In "GameObject[X,FoundActive]" open is 10 and
        // the size 25, so 13 characters from position 11 remain: "X,FoundActive".
        std::string rest = listed.substr(open + 1, listed.size() - open - 2);
        for (size_t start = 0; start <= rest.size();)
        {
            // After the last name find gives npos, which min turns into the end of the text. The
            // next start then lies past the end and the loop stops; an empty listing gives one
            // empty name, which the prefix test drops.
            const size_t comma = std::min(rest.find(',', start), rest.size());
            const std::string name = rest.substr(start, comma - start);
            // Other game objects may be alive besides the ones made here, so only names with the
            // test's own prefix count.
            if (name.rfind("Found", 0) == 0)
                found.insert(name);
            start = comma + 1;
        }
        return found;
    };
    const std::set<std::string> active = {"FoundActive"};
    const std::set<std::string> all = {"FoundActive", "FoundAsset", "FoundInactive"};
    EXPECT_EQ(names("scene"), active);
    EXPECT_EQ(names("sceneObjects"), active);
    EXPECT_EQ(names("includingAssets"), all);
    test::LogCapture log;
    // A null type is no exception here: the search logs the message checked below and answers
    // null.
    EXPECT_EQ(Script("Find", S("scene"), static_cast<MonoObject*>(nullptr)), "null");
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "FindAllObjectsOfType: Invalid Type");
    asset->SetPersistent(false);
}

// Copies at the root and under a parent: the local pose kept, or the world pose kept, or the
// given pose; a component's copy is the copy of it on the copied game object.
TEST_F(ObjectBindingsTest, CopiesWithAndWithoutAParent)
{
    GameObject* original = Make("Original");
    // The two positions differ so that the ways of keeping the pose can be told apart: under a
    // holder at x = 10, a kept local x of 1 gives a world x of 11, a kept world x stays 1.
    original->QueryTransform()->SetLocalPosition(Vector3f(1, 2, 3));
    GameObject* holder = Make("Holder");
    holder->QueryTransform()->SetLocalPosition(Vector3f(10, 0, 0));
    Transform* parent = holder->QueryTransform();
    std::vector<Object*> copies;
    Vector3f at(5, 5, 5);
    Quaternionf rotation = Quaternionf::identity();

    struct Case
    {
        int32_t form;
        bool worldPositionStays;
        bool underParent;
        // The expected position in the world, not relative to the parent.
        Vector3f position;
    };
    // Forms 1 and 2 without worldPositionStays keep the local pose: 10 + 1 = 11 in x. Form 2 with
    // it stays at (1, 2, 3). Forms 3 and 4 take the given pose as a world pose, so the holder's
    // offset does not show in form 4.
    const Case cases[] = {
        {0, false, false, Vector3f(1, 2, 3)},  {1, false, true, Vector3f(11, 2, 3)}, {2, false, true, Vector3f(11, 2, 3)},
        {2, true, true, Vector3f(1, 2, 3)},    {3, false, false, Vector3f(5, 5, 5)}, {4, false, true, Vector3f(5, 5, 5)},
    };
    for (const Case& c : cases)
    {
        int32_t form = c.form;
        bool stays = c.worldPositionStays;
        // Every form is handed the full set of arguments and uses its own. Forms 0 and 3 therefore
        // receive the parent too, and must still copy at the root.
        MonoObject* copy = ScriptObject("Copy", &form, M(original), M(parent), &stays, &at, &rotation);
        GameObject* made = copy != nullptr ? static_cast<GameObject*>(GetManagedObjectNativePointer(copy)) : nullptr;
        ASSERT_NE(made, nullptr) << c.form;
        copies.push_back(made);
        EXPECT_STREQ(made->GetName(), "Original(Clone)") << c.form;
        EXPECT_EQ(made->QueryTransform()->GetParent(), c.underParent ? parent : nullptr) << c.form;
        EXPECT_LT(Magnitude(made->QueryTransform()->GetPosition() - c.position), 1e-5f) << c.form << " " << stays;
    }

    // Without a parent the parented forms copy at the root; the generic form answers its type.
    int32_t form = 1;
    bool stays = false;
    MonoObject* rootCopy = ScriptObject("Copy", &form, M(original), static_cast<MonoObject*>(nullptr), &stays, &at, &rotation);
    ASSERT_NE(rootCopy, nullptr);
    copies.push_back(static_cast<Object*>(GetManagedObjectNativePointer(rootCopy)));
    EXPECT_EQ(static_cast<GameObject*>(copies.back())->QueryTransform()->GetParent(), nullptr);
    MonoObject* typed = ScriptObject("CopyTyped", M(original));
    ASSERT_NE(typed, nullptr);
    copies.push_back(static_cast<Object*>(GetManagedObjectNativePointer(typed)));

    form = 0;
    // Copying a component copies its whole game object and answers the matching component on the
    // copy, hence the checks that the transform is a new one and that its game object carries the
    // "(Clone)" name.
    MonoObject* transformCopy = ScriptObject("Copy", &form, M(original->QueryTransform()), M(parent), &stays, &at, &rotation);
    Transform* copiedTransform = transformCopy != nullptr ? static_cast<Transform*>(GetManagedObjectNativePointer(transformCopy)) : nullptr;
    ASSERT_NE(copiedTransform, nullptr);
    ASSERT_NE(copiedTransform, original->QueryTransform());
    EXPECT_STREQ(copiedTransform->GetGameObject().GetName(), "Original(Clone)");
    // Keeps the game object rather than the transform, so that the cleanup at the end destroys the
    // whole copy.
    copies.push_back(copiedTransform->GetGameObjectPtr());

    // A destroyed parent or source is refused, with nothing copied.
    GameObject* gone = Make("Gone");
    MonoObject* goneTransform = M(gone->QueryTransform());
    MonoObject* goneObject = M(gone);
    DestroyObjectImmediate(gone);
    // Counted only after Gone is destroyed, so that its removal does not hide a copy made by
    // mistake.
    const size_t before = GameObjectCount();
    // The forms that take a parent, each tried with a destroyed parent and then with a destroyed
    // source. A destroyed parent is not treated like the null one above, which was accepted as a
    // copy at the root.
    for (int32_t refused : {1, 2, 4})
    {
        form = refused;
        EXPECT_EQ(Script("CopyOutcome", &form, M(original), goneTransform, &stays, &at, &rotation), kNullReference) << refused;
        EXPECT_EQ(Script("CopyOutcome", &form, goneObject, M(parent), &stays, &at, &rotation), kNullReference) << refused;
    }
    // The forms without a parent can only fail by their source, so they are tried with a destroyed
    // and with a null one.
    for (int32_t refused : {0, 3})
    {
        form = refused;
        EXPECT_EQ(Script("CopyOutcome", &form, goneObject, static_cast<MonoObject*>(nullptr), &stays, &at, &rotation), kNullReference);
        EXPECT_EQ(Script("CopyOutcome", &form, static_cast<MonoObject*>(nullptr), static_cast<MonoObject*>(nullptr), &stays, &at, &rotation),
                  kNullReference);
    }
    EXPECT_EQ(GameObjectCount(), before);
    // The copies came from the scripts and not from Make, so the test destroys them itself. None
    // is a child of another, so every pointer is still valid when its turn comes.
    for (Object* copy : copies)
        DestroyObjectImmediate(copy);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
