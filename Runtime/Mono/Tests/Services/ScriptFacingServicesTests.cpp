// Game objects made by scripts and components added by class name or managed type, with the
// refusals scripts get as log entries and null.
#include "Runtime/Mono/Services/ScriptFacingServices.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptingTestClasses.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Calls the services behind a script's new GameObject and AddComponent, partly from native code
// and partly through managed test methods, and checks the native object, the managed wrapper and
// the log entries. Each fixture test works on a fresh "Target" game object that has a Transform.
// Adding a script class can create a script asset that outlives the game object, so the fixture
// notes beforehand which classes had one and removes the new ones afterwards. The last test stands
// apart and checks the names under which the bindings are registered.
MonoReflectionType* TypeOf(MonoClass* klass) { return GetSystemTypeOfClass(klass); }

class ScriptFacingServicesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_GameObject = CreateGameObject("Target", "Transform", static_cast<const char*>(nullptr));
        // One flag per class, in the order of kScriptedClasses; TearDown pairs them by index. The
        // fixture is built anew for each test, so the vector starts empty.
        for (const char* name : kScriptedClasses)
            m_HadScript.push_back(test::BootManager().FindScriptForClass(test::ScriptClass(name)) != nullptr);
    }
    void TearDown() override
    {
        // The game object goes first, so that no behaviour on it is left when its script asset is
        // deleted.
        DestroyObjectImmediate(m_GameObject);
        // Script assets the adds made for classes that had none go too: later tests (an
        // assembly reload among them) expect no script objects they did not make.
        for (size_t i = 0; i < std::size(kScriptedClasses); ++i)
        {
            MonoScript* made = test::BootManager().FindScriptForClass(test::ScriptClass(kScriptedClasses[i]));
            if (made != nullptr && !m_HadScript[i])
                DestroyObjectImmediate(made);
        }
    }

    // A test that adds another script class without an asset must list it here, or the asset it
    // makes stays behind for later tests.
    static constexpr const char* kScriptedClasses[] = {"AddedWithoutAsset", "QueryScript"};
    GameObject* m_GameObject = nullptr;
    std::vector<bool> m_HadScript;
    test::ScopedScriptingManager m_Scripting;
};

// A null name is "New Game Object", an empty one stays empty; the script's object is the wrapper.
TEST_F(ScriptFacingServicesTest, ScriptsMakeActiveGameObjectsWithATransform)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    for (const Case& c : {Case{nullptr, "New Game Object"}, Case{"", ""}, Case{"Named", "Named"}})
    {
        // A null name goes in as a null reference and not as an empty string, because the two give
        // different results.
        void* arguments[] = {c.name != nullptr ? NewManagedString(c.name) : nullptr};
        MonoObject* managed = test::CallTestMethod("ObjectScripts", "NewGameObject", arguments, 1);
        GameObject* gameObject = static_cast<GameObject*>(GetManagedObjectNativePointer(managed));
        ASSERT_NE(gameObject, nullptr);
        EXPECT_STREQ(gameObject->GetName(), c.expected);
        EXPECT_TRUE(gameObject->IsActive());
        EXPECT_NE(gameObject->QueryTransform(), nullptr);
        // Asking for the wrapper of the native object must give back the very object the script
        // constructed; a second wrapper would mean the two were never tied together.
        EXPECT_EQ(GetOrCreateManagedObject(gameObject), managed) << "the constructed object is the wrapper";
        DestroyObjectImmediate(gameObject);
    }
}

// "MorixEngine." is dropped; what cannot be added is posted as a plain entry with the game
// object and answered with null.
TEST_F(ScriptFacingServicesTest, ComponentsByClassName)
{
    test::LogCapture log;
    // The first call uses the full name, the one on the other game object the short name, and both
    // must end at the same native type.
    MonoObject* camera = AddComponentFromScriptByName(*m_GameObject, "MorixEngine.Camera");
    ASSERT_NE(camera, nullptr);
    EXPECT_NE(m_GameObject->FindComponentOfType(test::CoreTestCamera::GetStaticTypeRecord()), nullptr);
    // Needs a game object of its own: the first already has a camera, so a search there would
    // succeed whatever the second call did.
    GameObject* other = CreateGameObject("Other", "Transform", static_cast<const char*>(nullptr));
    EXPECT_NE(AddComponentFromScriptByName(*other, "Camera"), nullptr);
    EXPECT_NE(other->FindComponentOfType(test::CoreTestCamera::GetStaticTypeRecord()), nullptr)
        << "the native class before the script of that name";
    DestroyObjectImmediate(other);
    EXPECT_TRUE(log.Records().empty());

    EXPECT_EQ(AddComponentFromScriptByName(*m_GameObject, "NoSuchThing"), nullptr);
    // This class exists but is no component, which gives a different message from an unknown name.
    EXPECT_EQ(AddComponentFromScriptByName(*m_GameObject, "GameObject"), nullptr);
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "Can't add component because class 'NoSuchThing' doesn't exist!");
    EXPECT_EQ(records[1].message, "Can't add component because 'GameObject' is not derived from Component.");
    for (const test::CapturedRecord& record : records)
    {
        EXPECT_EQ(record.mode, kLogModeInfo);
        EXPECT_EQ(record.instanceID, m_GameObject->GetInstanceID());
    }
}

TEST_F(ScriptFacingServicesTest, ComponentsByManagedType)
{
    test::LogCapture log;
    test::TakeScriptLog();

    // A script class without a script asset gets one, then its component.
    MonoClass* added = test::ScriptClass("AddedWithoutAsset");
    // The case means something only if the class has no asset yet, which relies on TearDown having
    // removed the one from an earlier run.
    ASSERT_EQ(test::BootManager().FindScriptForClass(added), nullptr);
    MonoObject* component = AddComponentFromScriptByType(*m_GameObject, TypeOf(added));
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(GetClassOfManagedObject(component), added);
    EXPECT_NE(test::BootManager().FindScriptForClass(added), nullptr);
    // Awake has already run when the add returns, and the log was emptied at the start, so the
    // text must match exactly.
    EXPECT_EQ(test::TakeScriptLog(), "AddedWithoutAsset.Awake");

    // A plain class named like an engine component adds that component, whatever its namespace.
    MonoObject* camera = AddComponentFromScriptByType(*m_GameObject, TypeOf(test::ScriptClass("Camera", "Morix.Services")));
    ASSERT_NE(camera, nullptr);
    // The wrapper's native pointer shows which component was really made: the engine's camera and
    // not an instance of the plain managed class.
    EXPECT_EQ(static_cast<Object*>(GetManagedObjectNativePointer(camera))->GetTypeRecord(), test::CoreTestCamera::GetStaticTypeRecord());
    EXPECT_TRUE(log.Records().empty());

    // Four refusals, each for its own reason: the MonoBehaviour base itself, a plain class with no
    // matching component, a null type, and a Transform on a game object that already has one. They
    // must log in this order, since the records are checked by position.
    EXPECT_EQ(AddComponentFromScriptByType(*m_GameObject, TypeOf(test::CoreClass("MonoBehaviour"))), nullptr);
    EXPECT_EQ(AddComponentFromScriptByType(*m_GameObject, TypeOf(test::ScriptClass("PlainQueryClass"))), nullptr);
    EXPECT_EQ(AddComponentFromScriptByType(*m_GameObject, nullptr), nullptr);
    EXPECT_EQ(AddComponentFromScriptByType(*m_GameObject, TypeOf(test::CoreClass("Transform"))), nullptr);
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].message,
              "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.");
    EXPECT_EQ(records[0].mode, kLogModeError);
    EXPECT_EQ(records[1].message, "AddComponent asking for \"PlainQueryClass\" which is not a Morix engine type.");
    EXPECT_EQ(records[1].mode, kLogModeWarning);
    EXPECT_EQ(records[2].message, "AddComponent asking for invalid type");
    EXPECT_EQ(records[2].mode, kLogModeWarning);
    // Only the mode is checked here, because the text belongs to the object model and not to this
    // service.
    EXPECT_EQ(records[3].mode, kLogModeInfo) << "the object model's reason, as a plain entry";
    for (const test::CapturedRecord& record : records)
        EXPECT_EQ(record.instanceID, m_GameObject->GetInstanceID());
}

// The script's AddComponent reaches the same service through the binding.
TEST_F(ScriptFacingServicesTest, AddComponentThroughTheBinding)
{
    // The arguments are managed objects: the game object's wrapper, created if it has none yet,
    // and the System.Type of the class.
    void* arguments[] = {GetOrCreateManagedObject(m_GameObject), TypeOf(test::ScriptClass("QueryScript"))};
    MonoObject* component = test::CallTestMethod("ObjectScripts", "AddByType", arguments, 2);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(GetClassOfManagedObject(component), test::ScriptClass("QueryScript"));
}

// Mono finds an internal call by its full "Namespace.Class::Method" text, so a misspelt name would
// otherwise show up only when a script first calls it. A call that is added, renamed or moved in
// the registration needs the same change in this list.
TEST(GameObjectAndMonoBehaviourBindings, RegisterEveryCallOnceInOrder)
{
    test::ExpectRegisteredOnceInOrder({
        "MorixEngine.ScriptableObject::CreateInstance",
        "MorixEngine.ScriptableObject::CreateInstanceFromType",
        "MorixEngine.ScriptableObject::Internal_CreateScriptableObject",
        "MorixEngine.GameObject::Internal_CreateGameObject",
        "MorixEngine.GameObject::Internal_AddComponentWithType",
        "MorixEngine.GameObject::AddComponentInternal",
        "MorixEngine.MonoBehaviour::Invoke",
        "MorixEngine.MonoBehaviour::InvokeRepeating",
        "MorixEngine.MonoBehaviour::CancelInvoke",
        "MorixEngine.MonoBehaviour::Internal_CancelInvokeAll",
        "MorixEngine.MonoBehaviour::IsInvoking",
        "MorixEngine.MonoBehaviour::Internal_IsInvokingAll",
    });
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
