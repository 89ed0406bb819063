// The object operations scripts reach: messages across hierarchies with inactive branches and
// receivers that destroy their game objects, destruction after a delay or at once, unloading
// one asset (and reading it again on the next access), and scriptable objects made by name, by
// type and by the managed constructor.
#include "Runtime/Mono/Services/ScriptObjectOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Scripts/TextAsset.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A script component with its "label" field set, added as code adds one.
MonoBehaviour* AddReceiver(GameObject* gameObject, const char* className = "MessageReceiver")
{
    // A null component passes through the cast below as null. The cast needs no check, because the
    // type record asked for is MonoBehaviour's own.
    String error;
    Component* component =
        AddComponent(*gameObject, MonoBehaviour::GetStaticTypeRecord(), AsScriptingClass(test::ScriptClass(className)), &error);
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
    // A behaviour without a script instance has no managed object to hold a label, so it goes back
    // as it is. Callers get null only when no component was added.
    if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
        return behaviour;
    MonoClassField* label = g_ScriptingRuntime.mono_class_get_field_from_name(behaviour->GetScriptClass(), "label");
    // For a field of a reference type Mono takes the object pointer itself as the value, so the
    // new string is passed directly and not by address. The label is the game object's name at
    // this moment, and it is what tells the receivers apart in log entries such as "Ping Root".
    if (label != nullptr)
        g_ScriptingRuntime.mono_field_set_value(behaviour->GetInstance(), label, NewManagedString(gameObject->GetName()));
    return behaviour;
}

// Asks only for the object in memory. An unloaded asset answers false here even though
// DereferenceInstanceID would read it from its file again.
bool Exists(InstanceID instanceID) { return FindInInstanceIDMap(instanceID, false) != nullptr; }

// The method is looked up by name and parameter count, so count must equal the number of entries
// in arguments. It is invoked without a target object and therefore has to be static. A result of
// a value type comes back boxed, which is why callers go through test::Unboxed.
MonoObject* CallScriptStatic(const char* nameSpace, const char* className, const char* method, void** arguments, int count)
{
    MonoClass* klass = test::ScriptClass(className, nameSpace);
    MonoMethod* found = g_ScriptingRuntime.mono_class_get_method_from_name(klass, method, count);
    EXPECT_NE(found, nullptr) << method;
    // With this out parameter Mono hands a managed exception back instead of letting it pass
    // through native frames, and the check below turns it into a test failure that names the
    // method.
    MonoObject* exception = nullptr;
    MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(found, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr) << method;
    return result;
}

// Message and destruction tests share this fixture. Every test gets a fresh instance with its own
// scripting manager, starts with an empty script log, and builds its hierarchies under nodes made
// by Root so that the teardown can find them.
class ScriptMessageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        test::RegisterScriptHooks();
        test::TakeScriptLog();
    }
    void TearDown() override
    {
        // Roots are looked up by ID because a test may already have destroyed them. "Lone", for
        // example, is gone after its receiver ran, so its lookup gives null and it is skipped. The
        // log is emptied last, so that nothing written during the destruction reaches the next
        // test.
        for (InstanceID root : m_Roots)
            if (Object* object = FindInInstanceIDMap(root, false))
                DestroyObjectImmediate(object);
        test::TakeScriptLog();
    }
    // Only parentless nodes are recorded. Nodes placed below them come straight from
    // MakeHierarchyNode and are left to the destruction of their root.
    GameObject* Root(const char* name, bool active = true)
    {
        GameObject* root = test::MakeHierarchyNode(name, nullptr, active);
        m_Roots.push_back(root->GetInstanceID());
        return root;
    }

    test::ScopedScriptingManager m_Scripting;
    // Holds IDs and not pointers, since a pointer to a destroyed root would dangle while its ID
    // simply finds nothing.
    std::vector<InstanceID> m_Roots;
};

// An inactive game object gets nothing and logs nothing, even while sends are restricted; a
// restricted send to an active one warns and goes on.
TEST_F(ScriptMessageTest, InactiveObjectsGetNothingAndRestrictedSendsWarnAndGoOn)
{
    GameObject* asleep = Root("Asleep", false);
    AddReceiver(asleep);
    GameObject* awake = Root("Awake");
    AddReceiver(awake);
    test::TakeScriptLog();

    test::LogCapture log;
    // The call returns the state it replaces. That state is put back by hand below, because the
    // restriction would otherwise still be in force for whatever runs next in this process.
    const ObjectCallbackRestrictions previous = SetObjectCallbackRestrictions(kObjectCallbackRestrictSendMessage);
    // Activity is decided before the restriction is reported: this send returns false and leaves
    // no warning, although the restriction is already on.
    EXPECT_FALSE(SendScriptMessage(*asleep, "Ping", nullptr, 0));
    EXPECT_TRUE(log.Records().empty());
    EXPECT_TRUE(SendScriptMessage(*awake, "Ping", nullptr, 1));
    SetObjectCallbackRestrictions(previous);
    // The whole list is compared, so the send to the active object must have given this one
    // warning and nothing else.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"SendMessage cannot be called during Awake, CheckConsistency, or OnValidate."});
    EXPECT_EQ(log.Records()[0].type, kLogTypeWarning);
    EXPECT_EQ(test::TakeScriptLog(), "Ping Awake");
}

// Components receive in list order, a base class's method counts, static methods never do,
// a missing receiver is silent whatever the send option, and the value reaches the parameter.
TEST_F(ScriptMessageTest, ScriptComponentsReceiveInOrder)
{
    GameObject* root = Root("Root");
    AddReceiver(root);
    AddReceiver(root, "DerivedReceiver");
    test::LogCapture log;
    EXPECT_TRUE(SendScriptMessage(*root, "Ping", nullptr, 0));
    // Both components sit on the same game object and carry the same label, so it is the number of
    // entries that shows both ran. The log was not emptied after they were added, so this also
    // requires that adding them writes nothing.
    EXPECT_EQ(test::TakeScriptLog(), "Ping Root Ping Root");
    EXPECT_FALSE(SendScriptMessage(*root, "Quiet", nullptr, 0));
    EXPECT_FALSE(SendScriptMessage(*root, "NoSuchMessage", nullptr, 1));
    // A managed string is itself an object, so its pointer can serve as the message value without
    // boxing.
    EXPECT_TRUE(SendScriptMessage(*root, "Echo", reinterpret_cast<MonoObject*>(NewManagedString("v")), 0));
    EXPECT_EQ(test::TakeScriptLog(), "Echo Root v Echo Root v");
    EXPECT_TRUE(log.Records().empty());
}

// Upwards from an inactive child: the child and an inactive ancestor are passed over, the
// active ancestors above them receive, nearest first.
TEST_F(ScriptMessageTest, UpwardsSkipsInactiveLevelsAndGoesOn)
{
    GameObject* root = Root("Root");
    GameObject* middle = test::MakeHierarchyNode("Middle", root);
    GameObject* upper = test::MakeHierarchyNode("Upper", middle, false);
    // The leaf's own flag is on, but it hangs below the inactive "Upper" and so counts as
    // inactive. Going up from it, Leaf and Upper are passed over, then Middle and Root receive.
    GameObject* leaf = test::MakeHierarchyNode("Leaf", upper);
    for (GameObject* gameObject : {root, middle, upper, leaf})
        AddReceiver(gameObject);
    test::TakeScriptLog();
    EXPECT_TRUE(SendScriptMessageUpwards(*leaf, "Ping", nullptr, 0));
    EXPECT_EQ(test::TakeScriptLog(), "Ping Middle Ping Root");
    EXPECT_FALSE(SendScriptMessageUpwards(*leaf, "NoSuchMessage", nullptr, 0));
}

// Parents before children, children in order; inactive branches receive nothing.
TEST_F(ScriptMessageTest, BroadcastReachesTheActiveObjectsDepthFirst)
{
    GameObject* root = Root("Root");
    GameObject* a = test::MakeHierarchyNode("A", root);
    test::MakeHierarchyNode("A1", a);
    GameObject* b = test::MakeHierarchyNode("B", root, false);
    test::MakeHierarchyNode("B1", b);
    test::MakeHierarchyNode("C", root);
    const char* names[] = {"Root", "A", "A1", "B", "B1", "C"};
    std::vector<GameObject*> all = {root};
    // The list grows while it is walked, so the loop uses an index and reads the size again each
    // time; iterators would not survive the push_back. Receivers are added breadth first, as Root,
    // A, B, C, A1, B1. The broadcast is expected to put A1 before C, so the logged order cannot
    // come from the order of adding.
    for (size_t i = 0; i < all.size(); ++i)
    {
        AddReceiver(all[i]);
        const Transform* transform = all[i]->QueryTransform();
        for (uint32_t child = 0; child < transform->GetChildCount(); ++child)
            all.push_back(transform->GetChild(child)->GetGameObjectPtr());
    }
    // Only the number of names is used: six nodes must have been reached, which includes the two
    // in the inactive branch.
    EXPECT_EQ(all.size(), std::size(names));
    test::TakeScriptLog();
    EXPECT_TRUE(BroadcastScriptMessage(*root, "Ping", nullptr, 0));
    EXPECT_EQ(test::TakeScriptLog(), "Ping Root Ping A Ping A1 Ping C");
    // Starting the broadcast at the inactive node itself reaches neither it nor its child B1,
    // hence false.
    EXPECT_FALSE(BroadcastScriptMessage(*b, "Ping", nullptr, 0));
}

// A receiver that destroys its game object at once ends the send to that object; the
// broadcast goes no further below it and on with its siblings.
TEST_F(ScriptMessageTest, AReceiverDestroyingItsGameObjectEndsItsSend)
{
    GameObject* root = Root("Root");
    AddReceiver(root);
    GameObject* doomed = test::MakeHierarchyNode("Doomed", root);
    // The destroying receiver has to be added before the plain one. Components receive in list
    // order, so the other way round "Ping Doomed" would be logged before the object went.
    AddReceiver(doomed, "DestroyingReceiver");
    AddReceiver(doomed);
    AddReceiver(test::MakeHierarchyNode("Below", doomed));
    AddReceiver(test::MakeHierarchyNode("Sibling", root));
    // Taken before the broadcast, because the pointer is no longer usable once the receiver has
    // destroyed the object.
    const InstanceID doomedID = doomed->GetInstanceID();
    test::TakeScriptLog();
    EXPECT_TRUE(BroadcastScriptMessage(*root, "Ping", nullptr, 0));
    // Two entries are absent on purpose: "Ping Doomed" from the second component of the destroyed
    // object, and "Ping Below" from its child.
    EXPECT_EQ(test::TakeScriptLog(), "Ping Root Destroy Doomed Ping Sibling");
    EXPECT_FALSE(Exists(doomedID));

    GameObject* lone = Root("Lone");
    AddReceiver(lone, "DestroyingReceiver");
    AddReceiver(lone);
    test::TakeScriptLog();
    // The send still reports true, since one receiver ran, although the game object no longer
    // exists when the call returns. The pointer must not be used after this.
    EXPECT_TRUE(SendScriptMessage(*lone, "Ping", nullptr, 0));
    EXPECT_EQ(test::TakeScriptLog(), "Destroy Lone");
}

// Destroy with delay 0 disables the behaviours of the object and of its direct children at
// once, a grandchild's not; a positive (or NaN) delay disables nothing; the object goes at the
// next pass after its time.
TEST_F(ScriptMessageTest, DestroyDisablesBehavioursOnlyForADelayOfZeroOrLess)
{
    test::ScriptFrames frames(false);
    GameObject* root = Root("Root");
    GameObject* child = test::MakeHierarchyNode("Child", root);
    GameObject* grandchild = test::MakeHierarchyNode("Grandchild", child);
    MonoBehaviour* behaviours[] = {AddReceiver(root), AddReceiver(child), AddReceiver(grandchild)};
    const InstanceID rootID = root->GetInstanceID();

    test::LogCapture log;
    // The disabling happens inside this call and the destruction only in the next frame's pass, so
    // the behaviours can still be read in between. After that frame the pointers in the array are
    // dead.
    DestroyObjectFromScript(rootID, 0.0f);
    EXPECT_FALSE(behaviours[0]->GetEnabled());
    EXPECT_FALSE(behaviours[1]->GetEnabled());
    EXPECT_TRUE(behaviours[2]->GetEnabled());
    EXPECT_TRUE(Exists(rootID)) << "destroyed by the delayed-call pass";
    frames.RunFrame();
    EXPECT_FALSE(Exists(rootID));

    GameObject* other = Root("Other");
    MonoBehaviour* later = AddReceiver(other);
    MonoBehaviour* never = AddReceiver(other);
    const InstanceID laterID = later->GetInstanceID();
    // The two frames below advance the time by 2.0 and then 1.0. After the first, 2.0 is short of
    // 2.5 and the component stays; after the second, 3.0 is past it and the component goes.
    DestroyObjectFromScript(laterID, 2.5f);
    // Every ordered comparison with NaN is false, so it does not count as zero or less and nothing
    // is disabled.
    DestroyObjectFromScript(never->GetInstanceID(), std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(later->GetEnabled());
    EXPECT_TRUE(never->GetEnabled()) << "a NaN delay counts as positive";
    frames.RunFrame(2.0);
    EXPECT_TRUE(Exists(laterID));
    frames.RunFrame(1.0);
    EXPECT_FALSE(Exists(laterID));

    // An ID of 0, an ID that belongs to no object and a null pointer are all ignored quietly. The
    // log capture was opened before the first destruction, so the empty list speaks for all the
    // calls of this test.
    DestroyObjectFromScript(0, 0.0f);
    DestroyObjectFromScript(-987654, 0.0f);
    DestroyObjectImmediateFromScript(nullptr);
    EXPECT_TRUE(log.Records().empty());
}

// An object whose destruction is forbidden stays, after the message, with its behaviours
// disabled by the zero delay.
TEST_F(ScriptMessageTest, ForbiddenDestructionIsRefusedAfterTheDisabling)
{
    test::ScriptFrames frames(false);
    GameObject* root = Root("Kept");
    MonoBehaviour* behaviour = AddReceiver(root);
    root->SetHideFlags(static_cast<HideFlags>(64));
    test::LogCapture log;
    DestroyObjectFromScript(root->GetInstanceID(), 0.0f);
    DestroyObjectImmediateFromScript(root);
    // The behaviour is off although its object is kept: disabling belongs to the request and is
    // not undone when the destruction is refused.
    EXPECT_FALSE(behaviour->GetEnabled());
    frames.RunFrame();
    EXPECT_TRUE(Exists(root->GetInstanceID()));
    // One delayed and one immediate request were made, and each is refused with one record.
    ASSERT_EQ(log.Records().size(), 2u);
    EXPECT_EQ(log.Records()[0].message, "Destroying object \"Kept\" is not allowed at this time.");
    EXPECT_EQ(log.Records()[0].instanceID, root->GetInstanceID());
    // Cleared so that the teardown, which destroys the root for good, is not refused in the same
    // way.
    root->SetHideFlags(kHideFlagNone);
}

// Adds an object store and a scripting manager to the temporary folder of the base fixture, so
// that a test can write an asset file, load it, unload the object and load it again.
class UnloadAssetTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // folder to write to.
        ASSERT_FALSE(m_Folder.Path().empty());
        CreateObjectStore();
        test::TakeScriptLog();
    }
    // Runs before the fixture's members are destroyed, so the store is closed while the scripting
    // manager and the folder are still there.
    void TearDown() override { DestroyObjectStore(); }

    test::ScopedScriptingManager m_Scripting;
};

// Scene objects, game objects and components are refused with their messages; a loaded text
// asset leaves memory and comes back from its file at the next access through its ID.
TEST_F(UnloadAssetTest, AssetsLeaveMemoryAndLoadAgainOthersAreRefused)
{
    TextAsset* written = static_cast<TextAsset*>(
        ProduceObject(TextAsset::GetStaticTypeRecord(), TextAsset::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    written->SetName("notes");
    written->SetScript(String("the text"));
    AssetFileWriter writer;
    // The writer hands out the path ID, and 1 is the ID by which the object is requested from the
    // file below.
    EXPECT_EQ(writer.AddObject(*written), 1);
    const std::string path = m_Folder.Join("notes.assets");
    ASSERT_TRUE(writer.WriteFile(path.c_str()));
    // The original is deleted before loading, so the text checked later can only have come from
    // the file.
    Object::Delete(written);

    int64_t pathIDs[] = {1};
    InstanceID instanceIDs[1] = {};
    // The call returns false on success. It fills in the instance IDs, through which the object is
    // then fetched.
    ASSERT_FALSE(GetObjectStore().LoadFileObjects(String(path.c_str()), pathIDs, instanceIDs, 1, false, nullptr));
    Object* loaded = DereferenceInstanceID(instanceIDs[0]);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsPersistent());

    test::LogCapture log;
    UnloadAssetFromScript(loaded);
    // From here on the loaded pointer is dead. Only the ID remains usable, and dereferencing it
    // makes the store read the object from the file again.
    EXPECT_EQ(FindInInstanceIDMap(instanceIDs[0], false), nullptr);
    Object* again = DereferenceInstanceID(instanceIDs[0]);
    ASSERT_NE(again, nullptr) << "the file reference is kept";
    EXPECT_STREQ(static_cast<TextAsset*>(again)->GetScript().c_str(), "the text");

    // The refusals are met one after the other. As an ordinary scene object it fails the asset
    // check; marked persistent it passes that one and is stopped for being a game object; its
    // transform, also marked, is stopped for being a component.
    GameObject* sceneObject = CreateGameObject("Scene", "Transform", static_cast<const char*>(nullptr));
    UnloadAssetFromScript(sceneObject);
    sceneObject->SetPersistent(true);
    UnloadAssetFromScript(sceneObject);
    Component* transform = sceneObject->QueryTransform();
    transform->SetPersistent(true);
    UnloadAssetFromScript(transform);
    UnloadAssetFromScript(nullptr);
    const std::vector<test::CapturedRecord> records = log.Records();
    // Five unload calls were made under this capture. The successful one and the null one leave no
    // record, which gives three.
    ASSERT_EQ(records.size(), 3u);
    const char* kNotAnAsset =
        "UnloadAsset may only be used on individual assets and can not be used on GameObject's / Components or AssetBundles";
    EXPECT_EQ(records[0].message, "UnloadAsset can only be used on assets;");
    EXPECT_EQ(records[1].message, kNotAnAsset);
    EXPECT_EQ(records[2].message, kNotAnAsset);
    EXPECT_EQ(records[0].instanceID, sceneObject->GetInstanceID());
    EXPECT_EQ(records[2].instanceID, transform->GetInstanceID());
    EXPECT_TRUE(Exists(sceneObject->GetInstanceID()));
    transform->SetPersistent(false);
    sceneObject->SetPersistent(false);
    DestroyObjectImmediate(sceneObject);
    Object::Delete(again);
}

// A scriptable-object asset is disabled, then unloaded.
TEST_F(UnloadAssetTest, ScriptableObjectAssetsAreDisabledFirst)
{
    // Creation by name searches the registered scripts, so a script for the class has to exist
    // first. It is deleted at the end, after the asset that was made from it.
    MonoScript* script = CreateMonoScriptForClass(test::ScriptClass("GlobalSettingsAsset"));
    MonoObject* instance = CreateScriptableObjectByName("GlobalSettingsAsset");
    ASSERT_NE(instance, nullptr);
    Object* asset = static_cast<Object*>(GetManagedObjectNativePointer(instance));
    ASSERT_NE(asset, nullptr);
    // The mark alone makes the object count as an asset, as no file stands behind it. Without it
    // the unload would be refused as for a scene object.
    asset->SetPersistent(true);
    const InstanceID assetID = asset->GetInstanceID();
    // Drops what creation wrote, so that the disabling is the only entry left to compare.
    test::TakeScriptLog();
    UnloadAssetFromScript(asset);
    EXPECT_EQ(test::TakeScriptLog(), "GlobalSettingsAsset.OnDisable");
    EXPECT_FALSE(Exists(assetID));
    Object::Delete(script);
}

// Keeps the scripts that creation by name can find, and tracks each object made from them so that
// the teardown can delete it.
class ScriptableObjectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Two of the classes share a bare name in different namespaces. The global
        // GlobalSettingsAsset can be created, while the one in Morix.Services is there to be
        // refused for its base class. Each pair holds the namespace first, whereas ScriptClass
        // takes the class name first.
        for (const auto& [nameSpace, name] : {std::pair{"Morix.Services", "NamespacedSettings"}, std::pair{"", "GlobalSettingsAsset"},
                                              std::pair{"Morix.Services", "GlobalSettingsAsset"}})
            m_Scripts.push_back(CreateMonoScriptForClass(test::ScriptClass(name, nameSpace)));
        test::TakeScriptLog();
    }
    void TearDown() override
    {
        // An object is deleted only if its ID still leads to the same pointer, so one that has
        // already gone is not deleted twice. The made objects go before the scripts they were
        // created from.
        for (const auto& [made, id] : m_Made)
            if (FindInInstanceIDMap(id, false) == made)
                Object::Delete(made);
        for (MonoScript* script : m_Scripts)
            Object::Delete(script);
    }
    // Returns null both for a null instance and for an instance without a native object, so a
    // single check on the result covers the two cases.
    Object* Keep(MonoObject* instance)
    {
        Object* native = instance != nullptr ? static_cast<Object*>(GetManagedObjectNativePointer(instance)) : nullptr;
        if (native != nullptr)
            m_Made.emplace_back(native, native->GetInstanceID());
        return native;
    }
    // Counts all behaviours in memory, whoever made them, so it is only useful as a difference
    // between two moments.
    static size_t BehaviourCount()
    {
        dynamic_array<Object*> behaviours(kMemTempAlloc);
        Object::FindAllOfType(MonoBehaviour::GetStaticTypeRecord(), behaviours, false);
        return behaviours.size();
    }

    test::ScopedScriptingManager m_Scripting;
    std::vector<MonoScript*> m_Scripts;
    std::vector<std::pair<Object*, InstanceID>> m_Made;
};

// A dotted name must match namespace and class; a bare one matches any namespace; refusals
// make nothing.
TEST_F(ScriptableObjectTest, CreateInstanceByName)
{
    Object* made = Keep(CreateScriptableObjectByName("Morix.Services.NamespacedSettings"));
    ASSERT_NE(made, nullptr);
    EXPECT_LT(made->GetInstanceID(), 0) << "a new run-time instance ID";
    // Creation by name finishes the managed constructor before Awake. With "new" the two entries
    // come in the opposite order.
    EXPECT_EQ(test::TakeScriptLog(), "NamespacedSettings() NamespacedSettings.Awake");
    EXPECT_NE(Keep(CreateScriptableObjectByName("NamespacedSettings")), nullptr);
    test::TakeScriptLog();

    test::LogCapture log;
    const size_t behaviours = BehaviourCount();
    // The three refusals differ: a known class under the wrong namespace, a class that is found
    // but has the wrong base, and a name that no script has. The first and last share one message.
    EXPECT_EQ(CreateScriptableObjectByName("Other.NamespacedSettings"), nullptr);
    EXPECT_EQ(CreateScriptableObjectByName("Morix.Services.GlobalSettingsAsset"), nullptr);
    EXPECT_EQ(CreateScriptableObjectByName("Nothing"), nullptr);
    EXPECT_EQ(BehaviourCount(), behaviours) << "nothing is made on a refusal";
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{
                  "Instance of Other.NamespacedSettings couldn't be created because there is no script with that name.",
                  "Instance of Morix.Services.GlobalSettingsAsset couldn't be created. The the script class needs to derive "
                  "from ScriptableObject.",
                  "Instance of Nothing couldn't be created because there is no script with that name.",
              }));

    void* arguments[] = {NewManagedString("Morix.Services.NamespacedSettings")};
    EXPECT_NE(Keep(test::CallTestMethod("ObjectScripts", "CreateByName", arguments, 1)), nullptr) << "through the binding";
}

TEST_F(ScriptableObjectTest, CreateInstanceFromType)
{
    MonoObject* instance = CreateScriptableObjectFromType(GetSystemTypeOfClass(test::ScriptClass("NamespacedSettings", "Morix.Services")));
    ASSERT_NE(Keep(instance), nullptr);
    void* arguments[] = {instance};
    // Managed code gets the instance and reads its value, which shows that the object is usable
    // from scripts and not merely allocated.
    EXPECT_EQ(test::Unboxed<int32_t>(CallScriptStatic("Morix.Services", "ScriptableMaker", "ValueOf", arguments, 1)), 7);
    EXPECT_EQ(CreateScriptableObjectFromType(nullptr), nullptr);

    // A class that is no script is reported by the binding of the class, and the native object
    // is made all the same, without a script instance.
    test::LogCapture log;
    const size_t behaviours = BehaviourCount();
    EXPECT_EQ(CreateScriptableObjectFromType(GetSystemTypeOfClass(test::ScriptClass("PlainQueryClass"))), nullptr);
    EXPECT_EQ(BehaviourCount(), behaviours + 1);
    // Only the presence of a report is required here, not its wording.
    EXPECT_FALSE(log.Records().empty());
    // The call gave back no managed instance that would lead to the new native object, so it is
    // picked from the front of the full list and recorded for the teardown.
    dynamic_array<Object*> all(kMemTempAlloc);
    Object::FindAllOfType(MonoBehaviour::GetStaticTypeRecord(), all, true);
    m_Made.emplace_back(all.front(), all.front()->GetInstanceID());
}

// "new" gets the native object after the warning, with a dot only for a namespace.
TEST_F(ScriptableObjectTest, NewOfAScriptableObjectWarnsAndStillWorks)
{
    test::LogCapture log;
    // Both objects are made before anything is checked, so the warnings must appear in this order,
    // and both must be passed to Keep to be deleted later.
    MonoObject* namespaced = CallScriptStatic("Morix.Services", "ScriptableMaker", "MakeNamespaced", nullptr, 0);
    MonoObject* global = CallScriptStatic("Morix.Services", "ScriptableMaker", "MakeGlobal", nullptr, 0);
    ASSERT_NE(Keep(namespaced), nullptr);
    ASSERT_NE(Keep(global), nullptr);
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{
                  "Morix.Services.NamespacedSettings must be instantiated using the ScriptableObject.CreateInstance method "
                  "instead of new NamespacedSettings.",
                  "GlobalSettingsAsset must be instantiated using the ScriptableObject.CreateInstance method instead of new "
                  "GlobalSettingsAsset.",
              }));
    EXPECT_EQ(log.Records()[0].type, kLogTypeWarning);
    MonoBehaviour* native = static_cast<MonoBehaviour*>(GetManagedObjectNativePointer(namespaced));
    EXPECT_EQ(native->GetInstance(), namespaced) << "the constructed object is connected, not replaced";
    void* arguments[] = {namespaced};
    EXPECT_EQ(test::Unboxed<int32_t>(CallScriptStatic("Morix.Services", "ScriptableMaker", "ValueOf", arguments, 1)), 7);
    // The base constructor makes the native object, so Awake runs before the derived body.
    EXPECT_EQ(test::TakeScriptLog(), "NamespacedSettings.Awake NamespacedSettings() GlobalSettingsAsset.OnEnable");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
