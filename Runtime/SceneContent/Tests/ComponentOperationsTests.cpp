#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/Tests/Fixtures/DestroyTestObjects.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/RecordingComponents.h"
#include "Runtime/SceneContent/Tests/Fixtures/RequirementTestClasses.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::EventLog;
using test::RecordingComponent;

class ComponentOperationsTest : public test::RecordingGameObjectTest
{
};

TEST_F(ComponentOperationsTest, AddComponentUncheckedRunsTheStepsInOrderWithoutAddMessage)
{
    struct Case
    {
        bool active;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, {"component Reset", "component Awake 8", "component Reset", "component ResetDefaults", "component Awake 4"}},
        {false, {"component Reset", "component Awake 0", "component Reset", "component ResetDefaults", "component Awake 4"}},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.active);
        GameObject* gameObject = m_Builder.MakeGameObject("owner", entry.active);
        m_Builder.Append<RecordingComponent>(*gameObject, "listener");
        EventLog().clear();
        Component* added = AddComponentUnchecked(*gameObject, RecordingComponent::GetStaticTypeRecord());
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(gameObject->GetComponentIndex(added), 1);
        EXPECT_EQ(added->GetGameObjectPtr(), gameObject);
        EXPECT_EQ(added->GetMemoryLabel(), kMemBaseObject);
        // No "OnDidAddComponent" reaches the listener.
        EXPECT_EQ(EventLog(), entry.expected);
    }
}

TEST_F(ComponentOperationsTest, AddComponentUncheckedRefusesWhatIsNotAConcreteComponent)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner", false);
    const TypeRecord* refused[] = {nullptr, Behaviour::GetStaticTypeRecord(), GameObject::GetStaticTypeRecord()};
    for (const TypeRecord* type : refused)
    {
        SCOPED_TRACE(type != nullptr ? type->className : "null");
        EXPECT_EQ(AddComponentUnchecked(*gameObject, type), nullptr);
        EXPECT_EQ(gameObject->GetComponentCount(), 0);
    }
}

const TypeRecord* ClassNamed(const char* name)
{
    const TypeRecord* type = FindTypeByName(name, false);
    EXPECT_NE(type, nullptr) << name;
    return type;
}

// Game objects named "owner" with a transform and components appended as loading leaves them
// (not awakened), and the class names and pointers of their component lists.
class AddComponentTest : public testing::Test
{
public:
    void MarkBeingDestroyed(GameObject& gameObject) { gameObject.WillDestroyGameObject(); }
    void MarkGeneratedPrefab(GameObject& gameObject)
    {
        MarkPersistent(gameObject);
        gameObject.SetHideFlags(kHideFlagGeneratedPrefab);
    }

protected:
    void SetUp() override { test::RequirementEventLog().clear(); }
    void TearDown() override
    {
        test::DidAddComponentHook() = nullptr;
        for (GameObject* gameObject : m_Persistent)
            gameObject->SetPersistent(false);
        m_Builder.DeleteAll();
        test::RequirementEventLog().clear();
    }

    GameObject* MakeOwner(const std::vector<std::string>& classes, bool withTransform = true)
    {
        GameObject* owner = withTransform ? m_Builder.MakeNode("owner") : m_Builder.MakeGameObject("owner");
        for (const std::string& name : classes)
            Append(*owner, name.c_str());
        return owner;
    }

    Component* Append(GameObject& owner, const char* className)
    {
        Object* object = ProduceObject(Component::GetStaticTypeRecord(), ClassNamed(className), 0, kMemBaseObject, CreationMode::kRegister);
        EXPECT_NE(object, nullptr) << className;
        Component* component = static_cast<Component*>(object);
        owner.AppendComponentPair(component);
        return component;
    }

    Component* AppendScript(GameObject& owner, const ScriptingClass* scriptClass)
    {
        test::MonoBehaviourProbe* behaviour = static_cast<test::MonoBehaviourProbe*>(Append(owner, "MonoBehaviour"));
        behaviour->scriptClass = scriptClass;
        return behaviour;
    }

    static std::vector<std::string> ClassesOf(const GameObject& owner)
    {
        std::vector<std::string> names;
        for (int index = 0; index < owner.GetComponentCount(); ++index)
            names.push_back(owner.GetComponentPtrAtIndex(index)->GetTypeRecord()->className);
        return names;
    }

    static std::vector<Component*> ComponentsOf(const GameObject& owner)
    {
        std::vector<Component*> components;
        for (int index = 0; index < owner.GetComponentCount(); ++index)
            components.push_back(owner.GetComponentPtrAtIndex(index));
        return components;
    }

    void MarkPersistent(GameObject& gameObject)
    {
        gameObject.SetPersistent(true);
        m_Persistent.push_back(&gameObject);
    }

    test::GameObjectBuilder m_Builder;
    std::vector<GameObject*> m_Persistent;
};

std::vector<std::string> CreationEvents(const std::vector<std::string>& created)
{
    std::vector<std::string> events;
    for (const std::string& name : created)
    {
        events.insert(events.end(), {name + " Reset", name + " Awake 8", name + " Reset", name + " ResetDefaults",
                                     "AddListener OnDidAddComponent " + name, name + " Awake 4"});
    }
    return events;
}

TEST_F(AddComponentTest, RequirementsAreCreatedFirstEachAttachedMessagedAndAwakeBeforeTheNext)
{
    struct Case
    {
        std::vector<std::string> existing;
        const char* requested;
        std::vector<std::string> created;
    };
    const Case cases[] = {
        {{"AddListener"}, "ZezuzOriro2D", {"Rigidbody2D", "ZezuzOriro2D"}},
        {{"AddListener", "Rigidbody2D"}, "ZezuzOriro2D", {"ZezuzOriro2D"}},
        // Inherited from the Joint base.
        {{"AddListener"}, "HingeJoint", {"Rigidbody", "HingeJoint"}},
        {{"AddListener"}, "ConstantForce2D", {"Rigidbody2D", "ConstantForce2D"}},
        // An abstract requirement met by a derived component.
        {{"AddListener", "AudioSource"}, "AudioLowPassFilter", {"AudioLowPassFilter"}},
        {{"AddListener"}, "Rigidbody", {"Rigidbody"}},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.requested);
        GameObject* owner = MakeOwner(entry.existing);
        std::vector<std::string> expectedClasses = ClassesOf(*owner);
        expectedClasses.insert(expectedClasses.end(), entry.created.begin(), entry.created.end());
        test::RequirementEventLog().clear();

        String error("untouched", kMemString);
        Component* added = AddComponent(*owner, ClassNamed(entry.requested), nullptr, &error);

        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->GetTypeRecord(), ClassNamed(entry.requested));
        EXPECT_EQ(owner->GetComponentPtrAtIndex(owner->GetComponentCount() - 1), added);
        EXPECT_EQ(added->GetGameObjectPtr(), owner);
        EXPECT_EQ(ClassesOf(*owner), expectedClasses);
        EXPECT_EQ(test::RequirementEventLog(), CreationEvents(entry.created));
        EXPECT_STREQ(error.c_str(), "untouched");
    }
}

TEST_F(AddComponentTest, ARequirementSharedByTheRequestIsCreatedOnceAndATransformGoesToTheFront)
{
    GameObject* owner = MakeOwner({}, false);
    Component* added = AddComponent(*owner, ClassNamed("ZezuzOriro2D"));
    ASSERT_NE(added, nullptr);
    // Both the joint and its Rigidbody2D require a Transform; one is made, at index 0.
    EXPECT_EQ(ClassesOf(*owner), (std::vector<std::string>{"Transform", "Rigidbody2D", "ZezuzOriro2D"}));
    EXPECT_EQ(owner->QueryTransform(), owner->GetComponentPtrAtIndex(0));
}

TEST_F(AddComponentTest, AComponentDeletedByTheAddMessageIsNeitherAwakenedNorReturned)
{
    struct Case
    {
        const char* deletedClass;
        bool resultSurvives;
        std::vector<std::string> remaining;
    };
    const Case cases[] = {
        // The requirement goes; the requiring component is still created after it.
        {"Rigidbody2D", true, {"Transform", "AddListener", "ZezuzOriro2D"}},
        {"ZezuzOriro2D", false, {"Transform", "AddListener", "Rigidbody2D"}},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.deletedClass);
        GameObject* owner = MakeOwner({"AddListener"});
        const std::string deletedClass = entry.deletedClass;
        test::DidAddComponentHook() = [deletedClass](Component& added) {
            if (deletedClass != added.GetTypeRecord()->className)
                return;
            added.DetachFromGameObject();
            Object::Delete(&added);
        };
        test::RequirementEventLog().clear();
        Component* result = AddComponent(*owner, ClassNamed("ZezuzOriro2D"));
        test::DidAddComponentHook() = nullptr;

        EXPECT_EQ(result != nullptr, entry.resultSurvives);
        EXPECT_EQ(ClassesOf(*owner), entry.remaining);
        for (const std::string& event : test::RequirementEventLog())
            EXPECT_NE(event, deletedClass + " Awake 4");
    }
}

TEST_F(AddComponentTest, DecidesDuplicatesAndConflictsAndARefusalChangesNothing)
{
    struct Case
    {
        std::vector<std::string> existing;
        const char* requested;
        const char* refusal; // null when the component is added
    };
    const Case cases[] = {
        {{"BoxCollider2D"},
         "Rigidbody",
         "Can't add component 'Rigidbody' to owner because it conflicts with the existing 'BoxCollider2D' derived component!"},
        {{"Rigidbody"},
         "ZezuzOriro2D",
         "Can't add component 'ZezuzOriro2D' to owner because it conflicts with the existing 'Rigidbody' derived component!"},
        {{"CharacterController"},
         "BoxCollider2D",
         "Can't add component 'BoxCollider2D' to owner because it conflicts with the existing 'CharacterController' derived component!"},
        {{"PointEffector2D"},
         "AreaEffector2D",
         "Can't add component 'AreaEffector2D' to owner because it conflicts with the existing 'PointEffector2D' derived component!"},
        // One-sided: a physics update behaviour refuses a Rigidbody, not the other way round.
        {{"Rigidbody"},
         "ConstantForce2D",
         "Can't add component 'ConstantForce2D' to owner because it conflicts with the existing 'Rigidbody' derived component!"},
        {{"ConstantForce2D"}, "Rigidbody", nullptr},
        {{"BoxCollider2D"}, "BoxCollider2D", nullptr},
        {{"CharacterController"},
         "CharacterController",
         "Can't add component 'CharacterController' to owner because such a component is already added to the game object!"},
        {{"Rigidbody2D"},
         "Rigidbody2D",
         "Can't add component 'Rigidbody2D' to owner because such a component is already added to the game object!"},
        {{}, "Transform", "Can't add component 'Transform' to owner because such a component is already added to the game object!"},
        {{},
         "Collider",
         "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from 'Collider' instead."},
        {{}, "NotAComponent", "Can't add component because 'NotAComponent' is not derived from Component."},
        {{}, "GameObject", "Can't add component because 'GameObject' is not derived from Component."},
    };
    for (const Case& entry : cases)
    {
        for (bool withError : {true, false})
        {
            SCOPED_TRACE(std::string(entry.requested) + (withError ? " with error text" : " without error text"));
            GameObject* owner = MakeOwner(entry.existing);
            const std::vector<Component*> before = ComponentsOf(*owner);
            test::RequirementEventLog().clear();

            String error("stale text", kMemString);
            Component* added = AddComponent(*owner, ClassNamed(entry.requested), nullptr, withError ? &error : nullptr);

            if (entry.refusal == nullptr)
            {
                ASSERT_NE(added, nullptr);
                EXPECT_EQ(owner->GetComponentCount(), static_cast<int>(before.size()) + 1);
                EXPECT_STREQ(error.c_str(), "stale text");
                continue;
            }
            EXPECT_EQ(added, nullptr);
            EXPECT_EQ(ComponentsOf(*owner), before);
            EXPECT_TRUE(test::RequirementEventLog().empty());
            EXPECT_STREQ(error.c_str(), withError ? entry.refusal : "stale text");
        }
    }
}

TEST_F(AddComponentTest, AnAbstractRequirementNamesEveryConcreteDerivedClass)
{
    GameObject* owner = MakeOwner({"Rigidbody"});
    const std::vector<Component*> before = ComponentsOf(*owner);
    const TypeRecord* source = ClassNamed("AudioSource");
    const TypeRecord* listener = ClassNamed("AudioListener");
    const bool sourceFirst = source->typeIndex < listener->typeIndex;
    const std::string classes = sourceFirst ? "'AudioSource' or 'AudioListener'" : "'AudioListener' or 'AudioSource'";

    String error(kMemString);
    EXPECT_EQ(AddComponent(*owner, ClassNamed("AudioLowPassFilter"), nullptr, &error), nullptr);
    EXPECT_EQ(std::string(error.c_str()),
              "Adding component failed. Add required component of type " + classes + " to the game object 'owner' first.");
    EXPECT_EQ(ComponentsOf(*owner), before);
}

TEST_F(AddComponentTest, AGameObjectBeingDestroyedOrAGeneratedPrefabTakesNoComponent)
{
    struct Case
    {
        const char* name;
        void (AddComponentTest::*prepare)(GameObject&);
        const char* refusal;
    };
    const Case cases[] = {
        {"being destroyed", &AddComponentTest::MarkBeingDestroyed, "Can't add component to object that is being destroyed."},
        {"generated prefab", &AddComponentTest::MarkGeneratedPrefab,
         "Can't add component 'Rigidbody' to owner because the game object is a generated prefab and can only be modified through an "
         "AssetPostprocessor."},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        GameObject* owner = MakeOwner({});
        (this->*entry.prepare)(*owner);
        const std::vector<Component*> before = ComponentsOf(*owner);
        String error(kMemString);
        EXPECT_EQ(AddComponent(*owner, ClassNamed("Rigidbody"), nullptr, &error), nullptr);
        EXPECT_STREQ(error.c_str(), entry.refusal);
        EXPECT_EQ(ComponentsOf(*owner), before);
    }
    // A persistent game object without the generated flag, and one with the flag that is not
    // persistent, both take the component.
    for (bool persistent : {true, false})
    {
        GameObject* owner = MakeOwner({});
        if (persistent)
            MarkPersistent(*owner);
        else
            owner->SetHideFlags(kHideFlagGeneratedPrefab);
        EXPECT_NE(AddComponent(*owner, ClassNamed("Rigidbody")), nullptr) << persistent;
    }
}

TEST_F(AddComponentTest, AFailedCreationIsReportedAndTheRequestAnswersNull)
{
    GameObject* owner = MakeOwner({});
    const std::vector<Component*> before = ComponentsOf(*owner);
    String error("kept ", kMemString);
    EXPECT_EQ(AddComponent(*owner, ClassNamed("UnproducibleComponent"), nullptr, &error), nullptr);
    // Creation failures are appended to the caller's text.
    EXPECT_STREQ(error.c_str(), "kept Failure to create component of type 'UnproducibleComponent' (0x000BE56A)");
    EXPECT_EQ(ComponentsOf(*owner), before);

    error.clear();
    EXPECT_EQ(CreateAndAttachComponent(*owner, Transform::GetStaticTypeRecord(), nullptr, nullptr, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add a Transform component because one is already added.");
    EXPECT_EQ(ComponentsOf(*owner), before);
}

TEST_F(AddComponentTest, ADerivedTransformReplacesTheTransformKeepingParentAndChildren)
{
    GameObject* parent = m_Builder.MakeNode("parent");
    GameObject* owner = m_Builder.MakeNode("owner", parent);
    GameObject* child = m_Builder.MakeNode("child", owner);
    Append(*owner, "Rigidbody");
    const InstanceID oldID = owner->QueryTransform()->GetInstanceID();

    Component* added = AddComponent(*owner, test::DerivedTestTransform::GetStaticTypeRecord());
    ASSERT_NE(added, nullptr);
    EXPECT_FALSE(Object::IsAvailable(oldID));
    EXPECT_EQ(ClassesOf(*owner), (std::vector<std::string>{"DerivedTestTransform", "Rigidbody"}));
    Transform* replacement = owner->QueryTransform();
    EXPECT_EQ(replacement, added);
    EXPECT_EQ(replacement->GetParent(), parent->QueryTransform());
    EXPECT_EQ(child->QueryTransform()->GetParent(), replacement);

    // A plain Transform next to the derived one is a second transform.
    String error(kMemString);
    EXPECT_EQ(AddComponent(*owner, Transform::GetStaticTypeRecord(), nullptr, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component 'Transform' to owner because such a component is already added to the game object!");
    EXPECT_EQ(owner->QueryTransform(), replacement);
}

TEST_F(AddComponentTest, AddComponentByNameResolvesEngineNamesAndReportsTheRest)
{
    struct Case
    {
        const char* name;
        const char* addedClass; // null when refused
        const char* refusal;
    };
    const Case cases[] = {
        {"Rigidbody", "Rigidbody", nullptr},
        {"MorixEngine.Rigidbody", "Rigidbody", nullptr},
        {"NotAComponent", nullptr, "Can't add component because 'NotAComponent' is not derived from Component."},
        {"MorixEngine.NoSuchClass", nullptr, "Can't add component because class 'NoSuchClass' doesn't exist!"},
        // The prefix is matched case-sensitively.
        {"morixengine.Rigidbody", nullptr, "Can't add component because class 'morixengine.Rigidbody' doesn't exist!"},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        GameObject* owner = MakeOwner({});
        String error(kMemString);
        Component* added = AddComponentByName(*owner, entry.name, &error);
        if (entry.addedClass == nullptr)
        {
            EXPECT_EQ(added, nullptr);
            EXPECT_STREQ(error.c_str(), entry.refusal);
            EXPECT_EQ(owner->GetComponentCount(), 1);
            continue;
        }
        ASSERT_NE(added, nullptr);
        EXPECT_STREQ(added->GetTypeRecord()->className, entry.addedClass);
        EXPECT_TRUE(error.empty());
    }
}

TEST_F(AddComponentTest, AddComponentsByNameLogsEachFailureWithoutAnInstanceID)
{
    test::ExpectedLogRecords expected(
        {"Can't add component because class 'NoSuchClass' doesn't exist!",
         "Can't add component 'Rigidbody' to owner because such a component is already added to the game object!"});
    GameObject* owner = MakeOwner({});
    test::LogCapture capture;
    AddComponentsByName(*owner, "Rigidbody", "NoSuchClass", "MorixEngine.Rigidbody", "AddListener", static_cast<const char*>(nullptr));

    EXPECT_EQ(ClassesOf(*owner), (std::vector<std::string>{"Transform", "Rigidbody", "AddListener"}));
    const std::vector<test::CapturedRecord> records = capture.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "Can't add component because class 'NoSuchClass' doesn't exist!");
    EXPECT_EQ(records[1].message, "Can't add component 'Rigidbody' to owner because such a component is already added to the game object!");
    for (const test::CapturedRecord& record : records)
    {
        EXPECT_EQ(record.instanceID, 0);
        EXPECT_EQ(record.mode & kLogModeError, kLogModeError);
    }

    // A list that starts with the end marker does nothing.
    AddComponentsByName(*owner, static_cast<const char*>(nullptr));
    EXPECT_EQ(owner->GetComponentCount(), 3);
}

TEST_F(AddComponentTest, CanRemoveComponentRefusesWhatOthersRequireUnlessAnotherOfItsKindRemains)
{
    struct Case
    {
        std::vector<std::string> existing; // after the transform
        int removed;                       // index in the list, the transform being 0
        const char* refusal;               // null when allowed
    };
    const Case cases[] = {
        {{"Rigidbody2D", "ZezuzOriro2D"}, 1, "Can't remove Rigidbody2D because ZezuzOriro2D depends on it"},
        {{"Rigidbody2D", "ZezuzOriro2D", "Rigidbody2D"}, 1, nullptr},
        {{"Rigidbody2D", "ZezuzOriro2D", "CompositeCollider2D"},
         1,
         "Can't remove Rigidbody2D because ZezuzOriro2D, CompositeCollider2D depends on it"},
        // A requirement inherited from a base class counts.
        {{"Rigidbody", "HingeJoint"}, 1, "Can't remove Rigidbody because HingeJoint depends on it"},
        {{"Rigidbody2D", "ZezuzOriro2D"}, 2, nullptr},
        {{"Rigidbody"}, 1, nullptr},
        {{"Rigidbody"},
         0,
         "Can't destroy Transform component of 'owner'. If you want to destroy the game object, please call 'Destroy' on the game object "
         "instead. Destroying the transform component is not allowed."},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(::testing::Message() << entry.existing.size() << " components, removing " << entry.removed);
        GameObject* owner = MakeOwner(entry.existing);
        const Component* removed = owner->GetComponentPtrAtIndex(entry.removed);
        String error("kept", kMemString);
        EXPECT_EQ(CanRemoveComponent(*removed, &error), entry.refusal == nullptr);
        EXPECT_STREQ(error.c_str(), entry.refusal != nullptr ? entry.refusal : "kept");
        EXPECT_EQ(CanRemoveComponent(*removed), entry.refusal == nullptr);
    }
}

TEST_F(AddComponentTest, CanRemoveComponentAnswersFalseSilentlyForAComponentOutsideItsList)
{
    GameObject* owner = MakeOwner({"Rigidbody"});
    Component* loose = test::ProduceForTest<test::RigidbodyProbe>();
    String error("kept", kMemString);
    EXPECT_FALSE(CanRemoveComponent(*loose, &error));
    // Linked to the game object, but not in its list.
    loose->SetGameObjectInternal(owner);
    EXPECT_FALSE(CanRemoveComponent(*loose, &error));
    EXPECT_STREQ(error.c_str(), "kept");
    loose->SetGameObjectInternal(nullptr);
    Object::Delete(loose);
}

// The managed classes of the tests' scripting runtime.
ScriptingClass g_EngineRigidbody{"Rigidbody", "MorixEngine", nullptr, false, {}};
ScriptingClass g_EngineRigidbody2D{"Rigidbody2D", "MorixEngine.Physics2D", nullptr, false, {}};
ScriptingClass g_PlayerScript{"PlayerScript", "Game", nullptr, false, {&g_EngineRigidbody}};
ScriptingClass g_TwoBodies{"TwoBodies", "Game", nullptr, false, {&g_EngineRigidbody2D, &g_EngineRigidbody}};
ScriptingClass g_HelperScript{"HelperScript", "Game", nullptr, false, {}};
ScriptingClass g_NeedsHelper{"NeedsHelper", "Game", nullptr, false, {nullptr, &g_HelperScript}};
ScriptingClass g_SingleBase{"SingleBase", "Game", nullptr, true, {}};
ScriptingClass g_SingleDerived{"SingleDerived", "Game", &g_SingleBase, false, {}};

class ScriptComponentTest : public AddComponentTest
{
protected:
    void SetUp() override
    {
        AddComponentTest::SetUp();
        m_Runtime.MapNativeClass(ClassNamed("Rigidbody"), &g_EngineRigidbody);
        m_Runtime.MapNativeClass(ClassNamed("Rigidbody2D"), &g_EngineRigidbody2D);
    }

    // A named object standing in for the script asset of the class.
    Object* AddScript(const ScriptingClass& scriptClass, int32_t state = 0, bool isEditorScript = false)
    {
        GameObject* script = m_Builder.MakeGameObject(scriptClass.name);
        m_Runtime.scripts[script] = test::TestScript{&scriptClass, state, isEditorScript};
        return script;
    }

    static std::vector<const ScriptingClass*> ScriptClassesOf(const GameObject& owner)
    {
        std::vector<const ScriptingClass*> classes;
        for (int index = 0; index < owner.GetComponentCount(); ++index)
            if (ScriptingClassPtr scriptClass = GetBehaviourScriptClass(*owner.GetComponentPtrAtIndex(index)))
                classes.push_back(scriptClass);
        return classes;
    }

    const TypeRecord* ScriptType() { return ClassNamed("MonoBehaviour"); }

    test::ScopedTestScriptingRuntime m_Runtime;
};

TEST_F(ScriptComponentTest, AScriptsDeclaredRequirementsAreAddedBeforeIt)
{
    AddScript(g_HelperScript);
    struct Case
    {
        std::vector<std::string> existing;
        const ScriptingClass* scriptClass;
        std::vector<std::string> expectedClasses;
        std::vector<const ScriptingClass*> expectedScripts;
    };
    const Case cases[] = {
        {{}, &g_PlayerScript, {"Transform", "Rigidbody", "MonoBehaviour"}, {&g_PlayerScript}},
        {{"Rigidbody"}, &g_PlayerScript, {"Transform", "Rigidbody", "MonoBehaviour"}, {&g_PlayerScript}},
        // A script requirement becomes a script component of its own, before the requiring one.
        {{}, &g_NeedsHelper, {"Transform", "MonoBehaviour", "MonoBehaviour"}, {&g_HelperScript, &g_NeedsHelper}},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.scriptClass->name);
        GameObject* owner = MakeOwner(entry.existing);
        String error(kMemString);
        Component* added = AddComponent(*owner, ScriptType(), entry.scriptClass, &error);
        ASSERT_NE(added, nullptr) << error.c_str();
        EXPECT_EQ(GetBehaviourScriptClass(*added), entry.scriptClass);
        EXPECT_EQ(ClassesOf(*owner), entry.expectedClasses);
        EXPECT_EQ(ScriptClassesOf(*owner), entry.expectedScripts);
    }
}

TEST_F(ScriptComponentTest, ScriptRefusalsChangeNothing)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> existing;
        std::vector<const ScriptingClass*> existingScripts;
        const ScriptingClass* scriptClass;
        const char* refusal;
    };
    const Case cases[] = {
        // The Rigidbody the script needs conflicts with the Rigidbody2D collected before it.
        {"conflict inside the request",
         {},
         {},
         &g_TwoBodies,
         "Can't add component 'Rigidbody' to owner because it conflicts with the 'Rigidbody2D' derived component!"},
        // The script itself is acceptable; its requirement is not.
        {"requirement conflicting with an existing component",
         {"BoxCollider2D"},
         {},
         &g_PlayerScript,
         "Can't add component 'Rigidbody' to owner because it conflicts with the existing 'BoxCollider2D' derived component!"},
        {"same class forbidding several",
         {},
         {&g_SingleBase},
         &g_SingleDerived,
         "Can't add 'SingleDerived' to owner because a 'SingleBase' is already added to the game object!"},
        {"base class forbidding several",
         {},
         {&g_SingleDerived},
         &g_SingleBase,
         "Can't add 'SingleBase' to owner because a 'SingleDerived' is already added to the game object!\nA GameObject can only contain "
         "one 'SingleBase' component."},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        GameObject* owner = MakeOwner(entry.existing);
        for (const ScriptingClass* existing : entry.existingScripts)
            AppendScript(*owner, existing);
        const std::vector<Component*> before = ComponentsOf(*owner);
        String error(kMemString);
        EXPECT_EQ(AddComponent(*owner, ScriptType(), entry.scriptClass, &error), nullptr);
        EXPECT_STREQ(error.c_str(), entry.refusal);
        EXPECT_EQ(ComponentsOf(*owner), before);
    }

    // A second instance of a class nobody forbids is fine.
    GameObject* owner = MakeOwner({});
    AppendScript(*owner, &g_HelperScript);
    EXPECT_NE(AddComponent(*owner, ScriptType(), &g_HelperScript), nullptr);
}

TEST_F(ScriptComponentTest, AScriptThatCannotBeAttachedIsRefusedWithItsReason)
{
    struct Case
    {
        int32_t state;
        bool isEditorScript;
        const char* refusal;
        bool refusedWithoutErrorText;
    };
    const Case cases[] = {
        {-3, false,
         "Can't add script behaviour PlayerScript. The scripts file name does not match the name of the class defined in the script!",
         true},
        {-1, false,
         "Script PlayerScript has not finished compilation yet. Please wait until compilation of the script has finished and try again.",
         true},
        {-4, false, "Can't add script behaviour PlayerScript. The script class can't be abstract!", true},
        {-5, false, "Can't add script behaviour PlayerScript. The script can't be an interface!", true},
        {-6, false, "Can't add script behaviour PlayerScript. Generic MonoBehaviours are not supported!", true},
        {-2, false, "Can't add script behaviour PlayerScript. The script needs to derive from MonoBehaviour!", true},
        {-4, true,
         "Can't add script behaviour PlayerScript because it is an editor script. To attach a script it needs to be outside the 'Editor' "
         "folder.",
         true},
        // The name check comes before the editor-folder check.
        {-3, true,
         "Can't add script behaviour PlayerScript. The scripts file name does not match the name of the class defined in the script!",
         true},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(::testing::Message() << "state " << entry.state << (entry.isEditorScript ? " editor" : ""));
        m_Runtime.scripts.clear();
        Object* script = AddScript(g_PlayerScript, entry.state, entry.isEditorScript);
        String error(kMemString);
        EXPECT_FALSE(ValidateScriptForAdding(script, &error));
        EXPECT_STREQ(error.c_str(), entry.refusal);
        EXPECT_FALSE(ValidateScriptForAdding(script, nullptr));

        GameObject* owner = MakeOwner({});
        const std::vector<Component*> before = ComponentsOf(*owner);
        error.clear();
        EXPECT_EQ(AddComponent(*owner, ScriptType(), &g_PlayerScript, &error), nullptr);
        EXPECT_STREQ(error.c_str(), entry.refusal);
        EXPECT_EQ(ComponentsOf(*owner), before);
    }

    String error(kMemString);
    EXPECT_FALSE(ValidateScriptForAdding(nullptr, &error));
    EXPECT_STREQ(error.c_str(), "Can't add script behaviour because the script couldn't be found.");
    m_Runtime.scripts.clear();
    EXPECT_TRUE(ValidateScriptForAdding(AddScript(g_PlayerScript, 0), &error));
}

TEST_F(ScriptComponentTest, AddComponentByNameFindsAScriptByItsClassName)
{
    AddScript(g_PlayerScript);
    GameObject* owner = MakeOwner({});
    Component* added = AddComponentByName(*owner, "PlayerScript");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(GetBehaviourScriptClass(*added), &g_PlayerScript);
    EXPECT_EQ(ClassesOf(*owner), (std::vector<std::string>{"Transform", "Rigidbody", "MonoBehaviour"}));
}

TEST_F(ScriptComponentTest, AScriptsRequirementBlocksRemovingTheOnlyComponentThatMeetsIt)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> layout; // class names, "script:<name>" for script components
        int removed;
        const char* refusal;
    };
    const Case cases[] = {
        {"only rigidbody", {"Rigidbody", "script:PlayerScript"}, 1, "Can't remove Rigidbody because PlayerScript (Script) depends on it"},
        {"second rigidbody", {"Rigidbody", "script:PlayerScript", "Rigidbody"}, 1, nullptr},
        {"required script",
         {"script:HelperScript", "script:NeedsHelper"},
         1,
         "Can't remove HelperScript (Script) because NeedsHelper (Script) depends on it"},
        {"second required script", {"script:HelperScript", "script:NeedsHelper", "script:HelperScript"}, 1, nullptr},
        {"requiring script", {"Rigidbody", "script:PlayerScript"}, 2, nullptr},
    };
    const std::pair<const char*, const ScriptingClass*> scripts[] = {
        {"script:PlayerScript", &g_PlayerScript}, {"script:HelperScript", &g_HelperScript}, {"script:NeedsHelper", &g_NeedsHelper}};
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        GameObject* owner = MakeOwner({});
        for (const char* item : entry.layout)
        {
            const ScriptingClass* scriptClass = nullptr;
            for (const auto& [name, managedClass] : scripts)
                if (std::string(item) == name)
                    scriptClass = managedClass;
            if (scriptClass != nullptr)
                AppendScript(*owner, scriptClass);
            else
                Append(*owner, item);
        }
        String error("kept", kMemString);
        EXPECT_EQ(CanRemoveComponent(*owner->GetComponentPtrAtIndex(entry.removed), &error), entry.refusal == nullptr);
        EXPECT_STREQ(error.c_str(), entry.refusal != nullptr ? entry.refusal : "kept");
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
