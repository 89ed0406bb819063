// MorixEngine.GameObject from C# scripts (ObjectModelScripts.cs): on a scene the asset writer
// made, loaded through the scene manager, the searches by tag skip inactive and untagged game
// objects and keep the tagged list's order, paths find game objects, each reports its scene
// and DontDestroyOnLoad moves a root to the kept scene. On game objects made here: the layer
// range, tags defined and undefined on live and destroyed game objects, the static flags,
// primitives, activation, the query flags of each GetComponent form, the fast path's slot,
// components by name and the message sends.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/Scenes/SceneLoading.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Assets/AsyncOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/SceneLoadOperation.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/BuildScenesWorld.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptingTestClasses.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const char kNullReference[] = "System.NullReferenceException|";
constexpr uint16_t kRespawnTag = 1;
constexpr uint16_t kPlayerTag = 6;

// The first game object of the name.
GameObject* GameObjectOf(const char* name)
{
    dynamic_array<Object*> all(kMemTempAlloc);
    Object::FindAllOfType(GameObject::GetStaticTypeRecord(), all, false);
    for (Object* object : all)
        if (std::string(object->GetName()) == name)
            return static_cast<GameObject*>(object);
    return nullptr;
}

class GameObjectBindingsTest : public test::ObjectModelBindingTest
{
};

// Build index 0 is "Assets/Tagged.morix": roots Leader (Player) with the children Scout
// (Player) and Hidden (Player, inactive), Plain (untagged), Benched (Player, inactive) and
// Medic (Respawn).
class GameObjectSceneTest : public GameObjectBindingsTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        m_World.Start({"Assets/Tagged.morix"});
        m_Manager = m_World.manager;
        WriteScene();
    }

    void TearDown() override { m_World.Stop(); }

    // The transforms first in the file, so that the game objects find them read.
    void WriteScene()
    {
        GameObject* leader = Node("Leader", kPlayerTag, nullptr, true);
        GameObject* scout = Node("Scout", kPlayerTag, leader, true);
        GameObject* hidden = Node("Hidden", kPlayerTag, leader, false);
        std::vector<GameObject*> all = {leader,
                                        scout,
                                        hidden,
                                        Node("Plain", 0, nullptr, true),
                                        Node("Benched", kPlayerTag, nullptr, false),
                                        Node("Medic", kRespawnTag, nullptr, true)};
        AssetFileWriter writer;
        for (GameObject* gameObject : all)
            EXPECT_NE(writer.AddObject(*gameObject->QueryTransform()), 0);
        for (GameObject* gameObject : all)
            EXPECT_NE(writer.AddObject(*gameObject), 0);
        const std::string path = m_Folder.Join("level0");
        EXPECT_TRUE(writer.WriteFile(path.c_str()));
        GetObjectStore().SetPathRemap(String("level0"), String(path.c_str()));
        // Roots only (their children go with them), each looked up by ID: an earlier root
        // may have taken it along.
        std::vector<std::pair<GameObject*, InstanceID>> roots;
        for (GameObject* gameObject : all)
            if (gameObject->QueryTransform()->GetParent() == nullptr)
                roots.emplace_back(gameObject, gameObject->GetInstanceID());
        for (const auto& [gameObject, id] : roots)
            if (FindInInstanceIDMap(id, false) == gameObject)
                DestroyObjectImmediate(gameObject);
    }

    static GameObject* Node(const char* name, uint16_t tag, GameObject* parent, bool active)
    {
        GameObject* gameObject = test::MakeHierarchyNode(name, parent, active);
        gameObject->SetTag(tag);
        return gameObject;
    }

    Scene* Load()
    {
        AsyncOperation* operation = m_Manager->LoadSceneByNameOrIndex(String(""), 0, SceneLoadMode::FirstScene, false);
        EXPECT_NE(operation, nullptr);
        if (operation == nullptr)
            return nullptr;
        Scene* scene = static_cast<SceneLoadOperation*>(operation)->GetScene();
        GetPreloadQueue().WaitForAllOperations();
        operation->Release();
        return scene;
    }

    test::TempFolder m_Folder;
    test::BuildScenesWorld m_World;
    SceneManager* m_Manager = nullptr;
};

TEST_F(GameObjectSceneTest, TagSearchesPathsAndScenesOnALoadedScene)
{
    Scene* scene = Load();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->IsLoaded());

    // The tagged list's order, which only active tagged game objects are in.
    std::string expected = "GameObject[";
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    for (const GameObjectListNode* node = lists->tagged.First(); node != lists->tagged.End(); node = node->next)
        if (node->gameObject->GetTag() == kPlayerTag)
            expected += std::string(expected.back() == '[' ? "" : ",") + node->gameObject->GetName();
    expected += "]";
    EXPECT_TRUE(expected == "GameObject[Leader,Scout]" || expected == "GameObject[Scout,Leader]") << expected;
    EXPECT_EQ(Script("FindAllWithTag", S("Player")), expected);
    EXPECT_EQ(Script("FindAllWithTag", S("Respawn")), "GameObject[Medic]");
    EXPECT_EQ(Script("FindAllWithTag", S("Untagged")), "GameObject[]");
    const std::string first = expected.substr(11, expected.find(',') - 11);
    EXPECT_EQ(Script("FindWithTag", S("Player")), first + " (MorixEngine.GameObject)");
    EXPECT_EQ(Script("FindWithTag", S("Untagged")), "null");

    EXPECT_EQ(Script("FindByPath", S("Leader/Scout")), "Scout (MorixEngine.GameObject)");
    EXPECT_EQ(Script("FindByPath", S("/Medic")), "Medic (MorixEngine.GameObject)");
    EXPECT_EQ(Script("FindByPath", S("Leader/Nobody")), "null");
    EXPECT_EQ(Script("FindByPath", static_cast<MonoObject*>(nullptr)), "null");

    MonoObject* medic = M(GameObjectOf("Medic"));
    ASSERT_NE(medic, nullptr);
    EXPECT_EQ(test::Unboxed<int32_t>(ScriptObject("SceneHandle", medic)), scene->GetHandle());
    EXPECT_EQ(test::Unboxed<int32_t>(ScriptObject("SceneHandle", M(GameObjectOf("Scout")))), scene->GetHandle());
    EXPECT_EQ(Script("DontDestroyOnLoad", medic), "returned");
    EXPECT_EQ(test::Unboxed<int32_t>(ScriptObject("SceneHandle", medic)), m_Manager->GetDontDestroyOnLoadScene().GetHandle());

    // A game object without a transform is in no scene.
    test::TestObjects objects;
    GameObject* bare = objects.MakeGameObject(true);
    EXPECT_EQ(test::Unboxed<int32_t>(ScriptObject("SceneHandle", M(bare))), 0);
}


// 0 to 31 are taken; 32 and -1 log the range error and keep the layer.
TEST_F(GameObjectBindingsTest, LayersOutsideTheRangeAreRefused)
{
    GameObject* gameObject = Make("Layered");
    const char* kRangeError = "A game object can only be in one layer. The layer needs to be in the range [0...31]";
    struct Case
    {
        int32_t layer;
        int32_t after;
        bool refused;
    };
    for (const Case& c : {Case{5, 5, false}, Case{32, 5, true}, Case{-1, 5, true}, Case{31, 31, false}, Case{0, 0, false}})
    {
        test::LogCapture log;
        int32_t layer = c.layer;
        EXPECT_EQ(Script("SetLayer", M(gameObject), &layer), "returned") << c.layer;
        EXPECT_EQ(test::Unboxed<int32_t>(ScriptObject("Layer", M(gameObject))), c.after) << c.layer;
        EXPECT_EQ(gameObject->GetLayer(), static_cast<uint32_t>(c.after));
        ASSERT_EQ(log.Records().size(), c.refused ? 1u : 0u) << c.layer;
        if (c.refused)
        {
            EXPECT_EQ(log.Records()[0].message, kRangeError);
            EXPECT_EQ(log.Records()[0].mode & kLogModeError, kLogModeError);
        }
    }
}

// Setting and comparing log an undefined or empty name with the game object (0 once it is
// gone) and change nothing; the searches throw it; a valid name on a destroyed game object
// is the exception without a message.
TEST_F(GameObjectBindingsTest, TagsDefinedAndUndefinedOnLiveAndDestroyedGameObjects)
{
    GameObject* gameObject = Make("Tagged");
    GameObject* gone = Make("Gone");
    MonoObject* live = M(gameObject);
    MonoObject* destroyed = M(gone);
    const InstanceID liveID = gameObject->GetInstanceID();
    DestroyObjectImmediate(gone);

    EXPECT_EQ(Script("SetTag", live, S("Player")), "returned");
    EXPECT_EQ(gameObject->GetTag(), kPlayerTag);
    EXPECT_EQ(Script("Tag", live), "Player");
    EXPECT_EQ(Script("CompareTag", live, S("Player")), "True");
    EXPECT_EQ(Script("CompareTag", live, S("Respawn")), "False");

    struct Case
    {
        const char* method;
        MonoObject* target;
        const char* tag;
        std::string outcome;
        std::string logged; // with the game object's ID when live, else 0
    };
    const std::string undefined = "Tag: Nope is not defined.";
    const std::string empty = "Tag: tag name is null or empty.";
    const Case cases[] = {
        {"SetTag", live, "Nope", "returned", undefined},       {"SetTag", live, "", "returned", empty},
        {"SetTag", live, nullptr, "returned", empty},          {"CompareTag", live, "Nope", "False", undefined},
        {"CompareTag", live, "", "False", empty},              {"SetTag", destroyed, "Nope", "returned", undefined},
        {"CompareTag", destroyed, "Nope", "False", undefined}, {"SetTag", destroyed, "Player", kNullReference, ""},
        {"CompareTag", destroyed, "Player", kNullReference, ""},
    };
    for (const Case& c : cases)
    {
        test::LogCapture log;
        EXPECT_EQ(Script(c.method, c.target, S(c.tag)), c.outcome) << c.method << " " << (c.tag ? c.tag : "null");
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), c.logged.empty() ? 0u : 1u) << c.method << " " << (c.tag ? c.tag : "null");
        if (!c.logged.empty())
        {
            EXPECT_EQ(records[0].message, c.logged);
            EXPECT_EQ(records[0].instanceID, c.target == live ? liveID : 0);
        }
        EXPECT_EQ(gameObject->GetTag(), kPlayerTag) << "unchanged";
    }

    // A tag number the tag manager does not know.
    gameObject->SetTag(12345);
    EXPECT_EQ(Script("Tag", live), "MorixEngine.MorixException|GameObject has undefined tag!");

    const std::string emptyArgument = "System.ArgumentException|" + empty;
    const std::string undefinedTag = "MorixEngine.MorixException|" + undefined;
    for (const char* method : {"FindWithTag", "FindAllWithTag"})
    {
        test::LogCapture log;
        EXPECT_EQ(Script(method, S("")), emptyArgument) << method;
        EXPECT_EQ(Script(method, S(nullptr)), emptyArgument) << method;
        EXPECT_EQ(Script(method, S("Nope")), undefinedTag) << method;
        EXPECT_TRUE(log.Records().empty()) << "thrown, not logged";
    }
}

TEST_F(GameObjectBindingsTest, IsStaticStaysFalse)
{
    GameObject* gameObject = Make("Static");
    bool value = true;
    EXPECT_EQ(Script("StaticAfterSetting", M(gameObject), &value), "False False");
}

// The six kinds by number, named after their shape; other numbers make nothing. (The test
// program has no mesh, collider or renderer classes: their absence is logged.)
TEST_F(GameObjectBindingsTest, PrimitivesByKind)
{
    test::LogCapture log;
    const char* names[] = {"Sphere", "Capsule", "Cylinder", "Cube", "Plane", "Quad"};
    for (int32_t kind = 0; kind < 6; ++kind)
    {
        MonoObject* made = ScriptObject("Primitive", &kind);
        GameObject* gameObject = made != nullptr ? static_cast<GameObject*>(GetManagedObjectNativePointer(made)) : nullptr;
        ASSERT_NE(gameObject, nullptr) << kind;
        m_Made.push_back(gameObject->GetInstanceID());
        EXPECT_STREQ(gameObject->GetName(), names[kind]);
    }
    const size_t before = m_Made.size();
    for (int32_t kind : {-1, 6})
        EXPECT_EQ(ScriptObject("Primitive", &kind), nullptr) << kind;
    EXPECT_EQ(m_Made.size(), before);
}

// activeSelf is the own flag; activeInHierarchy and the old active property ask the parents too.
TEST_F(GameObjectBindingsTest, ActivationForms)
{
    GameObject* parent = Make("Parent");
    GameObject* child = Make("Child", parent);
    auto set = [](GameObject* gameObject, int32_t form, bool value) { ScriptObject("Activate", M(gameObject), &form, &value); };
    EXPECT_EQ(Script("Activity", M(child)), "True True True");
    set(parent, 0, false);
    EXPECT_EQ(Script("Activity", M(parent)), "False False False");
    EXPECT_EQ(Script("Activity", M(child)), "True False False");
    set(parent, 1, true);
    EXPECT_TRUE(parent->IsActive());
    EXPECT_EQ(Script("Activity", M(child)), "True True True");
    set(parent, 2, false);
    EXPECT_FALSE(parent->IsActive());
    EXPECT_FALSE(child->IsActive()) << "recursively";
    set(parent, 2, true);
    EXPECT_EQ(Script("Activity", M(child)), "True True True");
}

// Root R [Query], its child M [Query, Derived], M's children A [Query] and the inactive I
// [Query, Other], and A's child B [Derived]. Each form's flags show in what it finds.
TEST_F(GameObjectBindingsTest, EachLookupFormTakesItsQueryFlags)
{
    GameObject* r = Make("R");
    GameObject* m = Make("M", r);
    GameObject* a = Make("A", m);
    GameObject* i = Make("I", m);
    GameObject* b = Make("B", a);
    AddScript(r, "QueryScript");
    AddScript(m, "QueryScript");
    AddScript(m, "DerivedQueryScript");
    AddScript(a, "QueryScript");
    AddScript(i, "QueryScript");
    AddScript(i, "OtherQueryScript");
    AddScript(b, "DerivedQueryScript");
    i->SetActive(false);

    struct Case
    {
        const char* form;
        GameObject* start;
        const char* type;
        bool includeInactive;
        const char* expected;
    };
    const Case cases[] = {
        // Own components only, inactive ones too.
        {"GetComponent", m, "QueryScript", false, "M:QueryScript"},
        {"GetComponent", i, "OtherQueryScript", false, "I:OtherQueryScript"},
        {"GetComponent", a, "OtherQueryScript", false, "null"},
        // Children, the own object first; inactive ones as asked.
        {"GetComponentInChildren", m, "OtherQueryScript", false, "null"},
        {"GetComponentInChildren", m, "OtherQueryScript", true, "I:OtherQueryScript"},
        {"GetComponentInChildren", a, "DerivedQueryScript", false, "B:DerivedQueryScript"},
        // Parents, the own object first; an inactive level is passed over.
        {"GetComponentInParent", b, "QueryScript", false, "B:DerivedQueryScript"},
        {"GetComponentInParent", a, "DerivedQueryScript", false, "M:DerivedQueryScript"},
        {"GetComponentInParent", i, "OtherQueryScript", false, "null"},
        {"GetComponentInParent", i, "QueryScript", false, "M:QueryScript"},
        // All of them: untyped arrays of Component, typed ones of the searched class.
        {"GetComponents", m, "QueryScript", false, "Component[M:QueryScript,M:DerivedQueryScript]"},
        {"GetComponentsTyped", m, "QueryScript", false, "QueryScript[M:QueryScript,M:DerivedQueryScript]"},
        {"GetComponentsInChildren", m, "QueryScript", false, "Component[M:QueryScript,M:DerivedQueryScript,A:QueryScript,B:DerivedQueryScript]"},
        {"GetComponentsInChildren", m, "OtherQueryScript", true, "Component[I:OtherQueryScript]"},
        {"GetComponentsInChildrenTyped", m, "OtherQueryScript", false, "OtherQueryScript[]"},
        {"GetComponentsInParent", b, "QueryScript", false, "Component[B:DerivedQueryScript,A:QueryScript,M:QueryScript,M:DerivedQueryScript,R:QueryScript]"},
        {"GetComponentsInParentTyped", i, "OtherQueryScript", true, "OtherQueryScript[I:OtherQueryScript]"},
        {"GetComponentsInParentTyped", i, "OtherQueryScript", false, "OtherQueryScript[]"},
        {"GetComponentsIntoList", m, "DerivedQueryScript", false, "List[M:DerivedQueryScript]"},
        // By name: an engine class, else a script class.
        {"GetComponentByName", m, "DerivedQueryScript", false, "M:DerivedQueryScript"},
        {"GetComponentByName", b, "QueryScript", false, "null"},
    };
    for (const Case& c : cases)
    {
        bool includeInactive = c.includeInactive;
        EXPECT_EQ(Script("Lookup", S(c.form), M(c.start), ScriptType(c.type), &includeInactive), c.expected)
            << c.form << " from " << c.start->GetName() << " for " << c.type << (c.includeInactive ? " with inactive" : "");
    }
    bool includeInactive = false;
    EXPECT_EQ(Script("Lookup", S("GetComponentByName"), M(m), EngineType("Transform"), &includeInactive), "M:Transform");
    EXPECT_EQ(Script("Lookup", S("GetComponent"), M(m), static_cast<MonoObject*>(nullptr), &includeInactive),
              "System.ArgumentException|Type cannot be null.");
}

// The fast path writes the pointer-sized slot before the address it is given, and nothing
// around it; without a game object that slot gets null before the exception.
TEST_F(GameObjectBindingsTest, TheFastPathWritesOnePointerBeforeItsAddress)
{
    GameObject* gameObject = Make("Fast");
    MonoBehaviour* script = AddScript(gameObject, "QueryScript");
    GameObject* gone = Make("Gone");
    MonoObject* goneObject = M(gone);
    MonoObject* goneTransform = M(gone->QueryTransform());
    DestroyObjectImmediate(gone);
    test::TestObjects objects;
    MonoObject* detached = M(objects.Make<Transform>());
    MonoObject* preset = M(gameObject);

    const std::string transform = "Fast (MorixEngine.Transform)";
    struct Case
    {
        const char* key;
        MonoObject* target;
        MonoObject* type;
        std::string expected;
    };
    const Case cases[] = {
        {"GameObject::GetComponentFastPath", M(gameObject), EngineType("Transform"), "returned kept " + transform + " kept"},
        {"GameObject::GetComponentFastPath", M(gameObject), ScriptType("IQueryTarget"), "returned kept Fast (QueryScript) kept"},
        {"GameObject::GetComponentFastPath", M(gameObject), EngineType("Camera"), "returned kept null kept"},
        {"Component::GetComponentFastPath", script->GetInstance(), EngineType("Transform"), "returned kept " + transform + " kept"},
        {"GameObject::GetComponentFastPath", goneObject, EngineType("Transform"), std::string(kNullReference) + " kept null kept"},
        {"Component::GetComponentFastPath", goneTransform, EngineType("Transform"), std::string(kNullReference) + " kept null kept"},
        {"Component::GetComponentFastPath", detached, EngineType("Transform"), std::string(kNullReference) + " kept null kept"},
    };
    for (const Case& c : cases)
    {
        void* arguments[] = {S(c.key), c.target, c.type, preset};
        EXPECT_EQ(test::CallForString("FastPathProbes", "Run", arguments, 4), c.expected) << c.key;
    }
    // The public wrapper passes its own slot.
    EXPECT_EQ(ScriptObject("TransformOf", M(gameObject)), M(gameObject->QueryTransform()));
}

TEST_F(GameObjectBindingsTest, ComponentsAddedByClassName)
{
    GameObject* gameObject = Make("Adding");
    test::LogCapture log;
    MonoObject* added = ScriptObject("AddByName", M(gameObject), S("MorixEngine.Camera"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(static_cast<Object*>(GetManagedObjectNativePointer(added)), gameObject->FindComponentOfType(test::CoreTestCamera::GetStaticTypeRecord()));
    EXPECT_EQ(ScriptObject("AddByName", M(gameObject), S("NoSuchThing")), nullptr);
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "Can't add component because class 'NoSuchThing' doesn't exist!");
    EXPECT_EQ(log.Records()[0].instanceID, gameObject->GetInstanceID());
}

// Each send of GameObject and Component goes the way its name says.
TEST_F(GameObjectBindingsTest, MessageSendsFromGameObjectsAndComponents)
{
    GameObject* top = Make("Top");
    GameObject* middle = Make("Middle", top);
    GameObject* bottom = Make("Bottom", middle);
    for (GameObject* gameObject : {top, middle, bottom})
    {
        std::string label = gameObject->GetName();
        label[0] = static_cast<char>(label[0] - 'A' + 'a');
        ScriptObject("SetLabel", AddScript(gameObject, "MessageReceiver")->GetInstance(), S(label.c_str()));
    }
    test::TakeScriptLog();

    MonoObject* middleComponent = M(middle->QueryTransform());
    struct Case
    {
        MonoObject* target;
        int32_t kind;
        const char* log;
    };
    for (const Case& c : {Case{M(middle), 0, "Ping middle"}, Case{M(middle), 1, "Ping middle Ping top"}, Case{M(middle), 2, "Ping middle Ping bottom"},
                          Case{middleComponent, 0, "Ping middle"}, Case{middleComponent, 1, "Ping middle Ping top"},
                          Case{middleComponent, 2, "Ping middle Ping bottom"}})
    {
        int32_t kind = c.kind;
        EXPECT_EQ(Script("Send", c.target, &kind, S("Ping"), static_cast<MonoObject*>(nullptr)), "returned");
        EXPECT_EQ(test::TakeScriptLog(), c.log) << c.kind << (c.target == middleComponent ? " from the component" : "");
    }
    int32_t kind = 0;
    int32_t value = 7;
    MonoObject* boxed = BoxManagedValue(g_ScriptingRuntime.mono_get_int32_class(), &value);
    Script("Send", M(bottom), &kind, S("Echo"), boxed);
    EXPECT_EQ(test::TakeScriptLog(), "Echo bottom 7");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
