/*
 * Tests the lookups over live game objects: by tag, by main camera, up and down the transform
 * hierarchy, by script class, and the texts that name an object. It also covers turning tag names
 * into numbers and broadcasting a message to the active game objects. Most tests build a small
 * tree with the fixture's builder, append probe components directly and compare pointers or
 * labels. The tag name tests instead put their own TagManager into the global manager slot and put
 * the former one back afterwards. ScopedScriptObjectHandles stands in for the scripting runtime
 * where exceptions or script objects are involved.
 */
#include "Runtime/SceneContent/GameObjects/GameObjectQueries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/PrimitiveTestClasses.h"
#include "Runtime/SceneContent/Tests/Fixtures/RecordingComponents.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::CameraProbe;
using test::RecordingComponent;

class GameObjectQueriesTest : public test::RecordingGameObjectTest
{
protected:
    // An active game object with a transform, in the active lists under its tag.
    GameObject* MakeActive(const char* name, uint16_t tag, GameObject* parent = nullptr)
    {
        GameObject* gameObject = m_Builder.MakeNode(name, parent);
        // The tag is set before activation, so the game object enters the active lists under its
        // final tag.
        gameObject->SetTag(tag);
        gameObject->Activate();
        return gameObject;
    }
    template<class T>
    T* AddAppended(GameObject& gameObject, const char* label)
    {
        return m_Builder.Append<T>(gameObject, label);
    }
};

// Components of the probe classes carry no label; the builder's Append sets RecordingComponent's.
template<class T>
T* AppendProbe(GameObject& gameObject)
{
    T* component = test::ProduceForTest<T>();
    gameObject.AppendComponentPair(component);
    return component;
}

// The cast is unchecked, so the list may hold only RecordingComponent or classes derived from it.
// A query for Component would also return transforms, which have no label.
std::vector<std::string> Labels(const dynamic_array<Component*>& components)
{
    std::vector<std::string> labels;
    for (Component* component : components)
        labels.push_back(static_cast<RecordingComponent*>(component)->label);
    return labels;
}

TEST_F(GameObjectQueriesTest, FindGameObjectWithTagFindsTheFirstActiveTaggedGameObjectOnly)
{
    constexpr uint16_t kPlayerTag = 6;
    MakeActive("untagged", 0);
    // Made before the active players, so a search that ignored the active state would return this
    // one.
    GameObject* inactive = m_Builder.MakeNode("inactive player", nullptr, false);
    inactive->SetTag(kPlayerTag);
    GameObject* first = MakeActive("first player", kPlayerTag);
    MakeActive("second player", kPlayerTag);

    EXPECT_EQ(FindGameObjectWithTag(kPlayerTag), first);
    // An active game object with tag 0 exists, yet a search for 0 finds nothing: 0 counts as
    // untagged. Tag 7 below is simply not in use.
    EXPECT_EQ(FindGameObjectWithTag(0), nullptr);
    EXPECT_EQ(FindGameObjectWithTag(7), nullptr);
    // Deactivation takes the game object out of the search at once, and the next one with the same
    // tag moves up.
    first->SetActive(false);
    EXPECT_STREQ(FindGameObjectWithTag(kPlayerTag)->GetName(), "second player");
}

TEST_F(GameObjectQueriesTest, FindMainCameraSkipsDisabledCamerasAndOtherTags)
{
    constexpr uint16_t kMainCameraTag = 5;
    EXPECT_EQ(FindMainCamera(), nullptr);
    // Each game object before the enabled one fails a single condition: wrong tag, no camera, or a
    // disabled camera. All come earlier in creation order, so the search has to go on past a
    // tagged game object that doesn't qualify.
    GameObject* otherTag = MakeActive("other", 6);
    AppendProbe<CameraProbe>(*otherTag);
    MakeActive("main without camera", kMainCameraTag);
    GameObject* disabled = MakeActive("disabled main", kMainCameraTag);
    AppendProbe<CameraProbe>(*disabled)->SetEnabled(false);
    GameObject* enabled = MakeActive("enabled main", kMainCameraTag);
    CameraProbe* camera = AppendProbe<CameraProbe>(*enabled);
    camera->SetEnabled(true);

    EXPECT_EQ(FindMainCamera(), camera);
    // The right tag alone isn't enough, and the enabled state is read on each call: the camera
    // found a moment ago is now skipped.
    camera->SetEnabled(false);
    EXPECT_EQ(FindMainCamera(), nullptr);
}

TEST_F(GameObjectQueriesTest, FindComponentInParentsLooksAtTheGameObjectFirstThenUpward)
{
    GameObject* root = MakeActive("root", 0);
    GameObject* middle = MakeActive("middle", 0, root);
    GameObject* leaf = MakeActive("leaf", 0, middle);
    RecordingComponent* onRoot = AddAppended<RecordingComponent>(*root, "root");
    // Neither leaf nor middle has the component, so the search climbs two levels. Once leaf has
    // its own, that one hides the root's.
    EXPECT_EQ(leaf->FindComponentInParents(RecordingComponent::GetStaticTypeRecord()), onRoot);
    RecordingComponent* onLeaf = AddAppended<RecordingComponent>(*leaf, "leaf");
    EXPECT_EQ(leaf->FindComponentInParents(RecordingComponent::GetStaticTypeRecord()), onLeaf);
    // The root's component is of the base class, which doesn't satisfy a query for the derived
    // class.
    EXPECT_EQ(middle->FindComponentInParents(test::DerivedRecordingComponent::GetStaticTypeRecord()), nullptr);

    // The component sits on the queried game object itself, but without a transform the result is
    // still null.
    GameObject* bare = m_Builder.MakeGameObject("no transform");
    AddAppended<RecordingComponent>(*bare, "bare");
    EXPECT_EQ(bare->FindComponentInParents(RecordingComponent::GetStaticTypeRecord()), nullptr);
}

TEST_F(GameObjectQueriesTest, ComponentsInChildrenComeInPreOrderAndInactiveGameObjectsAddNothingUnlessAsked)
{
    // root { a { a1 }, b (inactive) { b1 } }, with one component each and two on root.
    GameObject* root = MakeActive("root", 0);
    GameObject* a = MakeActive("a", 0, root);
    GameObject* a1 = MakeActive("a1", 0, a);
    GameObject* b = m_Builder.MakeNode("b", root, false);
    GameObject* b1 = m_Builder.MakeNode("b1", b);
    // Labels name the owner, so the expected lists can be read against the tree above. Components
    // on one game object come in the order they were appended.
    AddAppended<RecordingComponent>(*root, "root 1");
    AddAppended<test::DerivedRecordingComponent>(*root, "root 2");
    AddAppended<RecordingComponent>(*a, "a");
    AddAppended<test::DerivedRecordingComponent>(*a1, "a1");
    AddAppended<RecordingComponent>(*b, "b");
    AddAppended<RecordingComponent>(*b1, "b1");

    struct Case
    {
        const char* what;
        bool includeInactive;
        const TypeRecord* type;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"active only", false, RecordingComponent::GetStaticTypeRecord(), {"root 1", "root 2", "a", "a1"}},
        {"with inactive", true, RecordingComponent::GetStaticTypeRecord(), {"root 1", "root 2", "a", "a1", "b", "b1"}},
        {"derived class", true, test::DerivedRecordingComponent::GetStaticTypeRecord(), {"root 2", "a1"}},
    };
    // Without inactive ones, b drops out together with its child b1. The derived query visits the
    // whole tree but keeps only "root 2" and "a1", the two derived components.
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.what);
        dynamic_array<Component*> found(kMemTempAlloc);
        root->GetComponentsInChildren(entry.includeInactive, entry.type, found);
        EXPECT_EQ(Labels(found), entry.expected);
    }

    // This variant has no flag for inactive game objects and collects from them as well, starting
    // with b itself.
    dynamic_array<Component*> collected(kMemTempAlloc);
    b->CollectComponentsInHierarchy(RecordingComponent::GetStaticTypeRecord(), collected);
    EXPECT_EQ(Labels(collected), (std::vector<std::string>{"b", "b1"}));
    // The starting point gets no exception: asked on the inactive b, the filtered query returns
    // nothing, not even b's own component.
    dynamic_array<Component*> fromInactive(kMemTempAlloc);
    b->GetComponentsInChildren(false, RecordingComponent::GetStaticTypeRecord(), fromInactive);
    EXPECT_TRUE(fromInactive.empty());
}

TEST_F(GameObjectQueriesTest, GetTransformOfAnswersForGameObjectsAndComponentsOnly)
{
    GameObject* node = MakeActive("node", 0);
    RecordingComponent* component = AddAppended<RecordingComponent>(*node, "component");
    // Neither a game object nor a component, so it has no transform to give. The builder doesn't
    // know it, and the test deletes it at the end.
    test::MaterialProbe* material = test::ProduceForTest<test::MaterialProbe>();
    EXPECT_EQ(GetTransformOf(node), node->QueryTransform());
    EXPECT_EQ(GetTransformOf(component), node->QueryTransform());
    EXPECT_EQ(GetTransformOf(material), nullptr);
    EXPECT_EQ(GetTransformOf(nullptr), nullptr);
    // A component whose game object has no transform gives null as well.
    GameObject* bare = m_Builder.MakeGameObject("bare");
    EXPECT_EQ(GetTransformOf(AddAppended<RecordingComponent>(*bare, "bare")), nullptr);
    Object::Delete(material);
}

TEST_F(GameObjectQueriesTest, HierarchyPathsRunFromTheRootDown)
{
    GameObject* root = MakeActive("Root", 0);
    GameObject* middle = MakeActive("Mid", 0, root);
    GameObject* leaf = MakeActive("Leaf", 0, middle);
    test::BoxColliderProbe* collider = AppendProbe<test::BoxColliderProbe>(*leaf);
    test::MaterialProbe* material = test::ProduceForTest<test::MaterialProbe>();
    GameObject* bare = m_Builder.MakeGameObject("bare");

    struct Case
    {
        const char* what;
        Object* object;
        std::string path;
        std::string description;
    };
    // A component has the path of its game object, without a part for itself. Where there is no
    // path, the description is empty too, rather than the prefix with empty quotes.
    const Case cases[] = {
        {"component", collider, "Root/Mid/Leaf", "Scene hierarchy path \"Root/Mid/Leaf\""},
        {"root", root, "Root", "Scene hierarchy path \"Root\""},
        {"material", material, "", ""},
        {"no transform", bare, "", ""},
        {"null", nullptr, "", ""},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.what);
        EXPECT_EQ(std::string(GetHierarchyPath(entry.object).c_str()), entry.path);
        EXPECT_EQ(std::string(GetHierarchyPathDescription(entry.object).c_str()), entry.description);
    }
    Object::Delete(material);
}

// The scripting runtime's handles for script objects: any pointer gets handle 1.
class ScopedScriptObjectHandles
{
public:
    ScopedScriptObjectHandles()
    {
        // Script objects in these tests are only addresses, so one fixed handle will do and
        // freeing it has nothing to release.
        m_Hooks.createHandle = [](void*, ManagedObjectHandle::Kind) { return int32_t{1}; };
        m_Hooks.freeHandle = [](int32_t) {};
        // Records the exception and returns instead of throwing, so the function that raised it
        // runs on and its return value can be checked.
        m_Hooks.raiseException = [](const char* exceptionClass, const char* message) {
            s_Raised.push_back(std::string(exceptionClass) + ": " + message);
        };
        s_Raised.clear();
        // The runtime keeps the address of m_Hooks. The object must therefore stay where it is
        // while installed, which is why copying is deleted.
        SetScriptingRuntimeHooks(&m_Hooks);
    }
    // Installs null rather than the hooks that were there before, so two of these must not be
    // nested.
    ~ScopedScriptObjectHandles() { SetScriptingRuntimeHooks(nullptr); }
    ScopedScriptObjectHandles(const ScopedScriptObjectHandles&) = delete;
    ScopedScriptObjectHandles& operator=(const ScopedScriptObjectHandles&) = delete;

    // Static, so that the callback can reach it without a capture. It outlives the object, so the
    // constructor clears it.
    static inline std::vector<std::string> s_Raised;

private:
    ScriptingRuntimeHooks m_Hooks;
};

TEST_F(GameObjectQueriesTest, ScriptComponentsAreFoundByScriptClassIncludingSubclasses)
{
    test::ScopedTestScriptingRuntime runtime;
    ScopedScriptObjectHandles handles;
    const ScriptingClass enemy{"Enemy", "Game", nullptr, false, {}};
    // Boss names Enemy as its base class, while Other is unrelated and has an empty namespace.
    const ScriptingClass boss{"Boss", "Game", &enemy, false, {}};
    const ScriptingClass other{"Other", "", nullptr, false, {}};
    GameObject* holder = MakeActive("holder", 0);
    GameObject* enemyScript = m_Builder.MakeGameObject("Enemy");
    GameObject* unresolvedScript = m_Builder.MakeGameObject("Unresolved");
    // Plain game objects serve as the script assets here; the map ties each to the class it
    // defines. The second one has no class, like a script that couldn't be resolved.
    runtime.scripts[enemyScript] = test::TestScript{&enemy};
    runtime.scripts[unresolvedScript] = test::TestScript{nullptr};

    // Has a matching class but never gets a script object. It is appended first, so the lookup
    // must pass over it to reach bossBehaviour.
    test::MonoBehaviourProbe* withoutObject = AppendProbe<test::MonoBehaviourProbe>(*holder);
    withoutObject->scriptClass = &boss;
    test::MonoBehaviourProbe* otherClass = AppendProbe<test::MonoBehaviourProbe>(*holder);
    otherClass->scriptClass = &other;
    // Only the addresses are used, as two distinct script objects; the values are never read.
    int managedObjects[2];
    otherClass->SetCachedScriptObject(&managedObjects[0]);
    test::MonoBehaviourProbe* bossBehaviour = AppendProbe<test::MonoBehaviourProbe>(*holder);
    bossBehaviour->scriptClass = &boss;
    bossBehaviour->SetCachedScriptObject(&managedObjects[1]);

    const TypeRecord* scriptType = test::MonoBehaviourProbe::GetStaticTypeRecord();
    // The first behaviour has no script object, the second has an unrelated class, and the third
    // matches because Boss derives from Enemy.
    EXPECT_EQ(holder->FindComponentByTypeOrScript(scriptType, enemyScript), bossBehaviour);
    EXPECT_EQ(holder->FindComponentByTypeOrScript(scriptType, unresolvedScript), nullptr);
    EXPECT_EQ(holder->FindComponentByTypeOrScript(scriptType, nullptr), nullptr);
    // Any other type is the plain lookup by type.
    EXPECT_EQ(holder->FindComponentByTypeOrScript(Component::GetStaticTypeRecord(), enemyScript), holder->QueryTransform());

    // The name is that of the owning game object. The namespace and its dot appear only if the
    // namespace isn't empty, hence "Other" alone below.
    EXPECT_EQ(std::string(ObjectToString(bossBehaviour).c_str()), "holder (Game.Boss)");
    EXPECT_EQ(std::string(ObjectToString(otherClass).c_str()), "holder (Other)");
}

TEST_F(GameObjectQueriesTest, ObjectToStringNamesTheObjectAndItsEngineClass)
{
    GameObject* owner = MakeActive("Crate", 0);
    test::BoxColliderProbe* collider = AppendProbe<test::BoxColliderProbe>(*owner);
    // The text shows the engine's class name with its namespace, not the name of the probe class.
    // Null gives a text too, so the result can be printed without a check.
    EXPECT_EQ(std::string(ObjectToString(collider).c_str()), "Crate (MorixEngine.BoxCollider)");
    EXPECT_EQ(std::string(ObjectToString(owner).c_str()), "Crate (MorixEngine.GameObject)");
    EXPECT_EQ(std::string(ObjectToString(nullptr).c_str()), "null");
}

class TagFromNameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = test::ProduceForTest<TagManager>();
        m_Manager->Reset();
        // The slot is global, so the manager found there is kept and put back after each test.
        m_Saved = GetGameManagerByIndex(kManagerSlotTagManager);
        SetGameManagerByIndex(kManagerSlotTagManager, m_Manager);
    }
    void TearDown() override
    {
        // The slot is restored before the manager is deleted, so it never points to a deleted
        // object.
        SetGameManagerByIndex(kManagerSlotTagManager, m_Saved);
        Object::Delete(m_Manager);
    }

    TagManager* m_Manager = nullptr;
    Object* m_Saved = nullptr;
};

TEST_F(TagFromNameTest, KnownNamesGiveTheirNumbersAndBadNamesRaiseOrLogWithTheContext)
{
    test::ExpectedLogRecords expected({"Tag: tag name is null or empty.", "Tag: Nonexistent is not defined."});
    ScopedScriptObjectHandles runtime;
    test::LogCapture log;
    // A known name gives its number from both functions, with nothing raised and nothing logged.
    EXPECT_EQ(TagFromNameOrThrow("MainCamera"), 5);
    EXPECT_EQ(TagFromNameOrLog("MainCamera", nullptr), 5);
    EXPECT_TRUE(ScopedScriptObjectHandles::s_Raised.empty());
    EXPECT_TRUE(log.Records().empty());

    struct Case
    {
        const char* name;
        std::string raised;
        std::string logged;
    };
    // Null and the empty string are treated alike. An undefined name raises a different exception
    // class, but the logged text is in each case the raised message without the class.
    const Case cases[] = {
        {nullptr, "ArgumentException: Tag: tag name is null or empty.", "Tag: tag name is null or empty."},
        {"", "ArgumentException: Tag: tag name is null or empty.", "Tag: tag name is null or empty."},
        {"Nonexistent", "MorixException: Tag: Nonexistent is not defined.", "Tag: Nonexistent is not defined."},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.raised);
        // Both records are emptied for each case, because the checks below compare the whole list
        // and the exact count.
        ScopedScriptObjectHandles::s_Raised.clear();
        log.Clear();
        EXPECT_EQ(TagFromNameOrThrow(entry.name), -1);
        EXPECT_EQ(ScopedScriptObjectHandles::s_Raised, std::vector<std::string>{entry.raised});
        EXPECT_TRUE(log.Records().empty());

        // Any object with an instance ID would do as the context; the manager is simply at hand.
        // The record must carry its ID.
        EXPECT_EQ(TagFromNameOrLog(entry.name, m_Manager), -1);
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, entry.logged);
        EXPECT_EQ(records[0].instanceID, m_Manager->GetInstanceID());
        EXPECT_EQ(records[0].type, kLogTypeError);
    }
}

TEST_F(TagFromNameTest, WithoutAScriptingRuntimeTheExceptionIsLogged)
{
    // With no hooks installed there is nothing to raise the exception, so its class and message go
    // to the log as one text. The result is still -1.
    test::ExpectedLogRecords expected({"MorixException: Tag: Nonexistent is not defined."});
    test::LogCapture log;
    EXPECT_EQ(TagFromNameOrThrow("Nonexistent"), -1);
    EXPECT_TRUE(log.Contains("MorixException: Tag: Nonexistent is not defined."));
}

// Receivers of the broadcast record their game object's name; the first one reached destroys
// every other "victim" still alive and creates a new active game object. Whatever the
// registry's order, at least one victim is destroyed before its turn.
TEST_F(GameObjectQueriesTest, BroadcastReachesActiveGameObjectsThatExistedAtTheStartAndStillLive)
{
    std::vector<std::string> reached;
    std::vector<GameObject*> made;
    std::vector<GameObject*> victims;
    auto listen = [&](GameObject& gameObject, const char* label) {
        RecordingComponent* component = AddAppended<RecordingComponent>(gameObject, label);
        component->supportedMessages = ~0u;
        // Must follow the change of the mask, so that the game object takes the component's new
        // set of messages into account.
        gameObject.UpdateSupportedMessages();
        // The handler refers to this test's local vectors, so it may only run while they exist.
        component->onMessage = [&](RecordingComponent& self, const MessageId& message) {
            // Messages are told apart by address. The mask lets everything through, so other
            // messages have to be dropped here.
            if (&message != &test::kRecordedTestMessage)
                return;
            reached.push_back(self.GetGameObject().GetName());
            // A non-empty list also marks that the first receiver has done its work, so creating
            // and destroying happen once.
            if (!made.empty())
                return;
            made.push_back(CreateGameObject("made by handler", "MeshFilter", static_cast<const char*>(nullptr)));
            // The receiver spares itself, since it is still running its own handler.
            for (GameObject* victim : victims)
                if (victim != &self.GetGameObject())
                    DestroyObjectImmediate(victim);
            // Some of these pointers are dead now, so none are kept.
            victims.clear();
        };
    };
    listen(*MakeActive("a", 0), "a");
    listen(*MakeActive("b", 0), "b");
    listen(*m_Builder.MakeNode("inactive", nullptr, false), "inactive");
    // Made outside the builder: a handler destroys them.
    for (int i = 0; i < 2; ++i)
    {
        victims.push_back(CreateGameObject("victim", "MeshFilter", static_cast<const char*>(nullptr)));
        listen(*victims.back(), "victim");
    }
    // Taken before the broadcast, because the handler empties the list and destroyed game objects
    // can't be asked for their ID.
    const InstanceID victimIDs[] = {victims[0]->GetInstanceID(), victims[1]->GetInstanceID()};

    SendMessageToAllActiveGameObjects(test::kRecordedTestMessage, MessageData{});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(std::count(reached.begin(), reached.end(), "a"), 1);
    EXPECT_EQ(std::count(reached.begin(), reached.end(), "b"), 1);
    EXPECT_EQ(std::count(reached.begin(), reached.end(), "inactive"), 0);
    EXPECT_EQ(std::count(reached.begin(), reached.end(), "made by handler"), 0);
    // Only a victim that came first (and so destroyed the other) was reached.
    const long victimsReached = std::count(reached.begin(), reached.end(), "victim");
    ASSERT_LE(victimsReached, 1);
    // If "a" came first, both victims are gone and only the new game object needs cleaning up. If
    // a victim came first, it survived: its ID still resolves, the other's gives null, and the
    // list grows to two.
    if (victimsReached == 1)
    {
        EXPECT_EQ(reached.front(), "victim");
        for (InstanceID victimID : victimIDs)
            if (Object* survivor = FindInInstanceIDMap(victimID, false))
                made.push_back(static_cast<GameObject*>(survivor));
    }
    // These were made outside the builder, so the test has to destroy them itself.
    for (GameObject* gameObject : made)
        DestroyObjectImmediate(gameObject);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
