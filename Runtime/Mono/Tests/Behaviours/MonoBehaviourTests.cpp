// The script component: its own stored fields against bytes written by hand, its type tree,
// binding a script (refusals, the same script again, rebinding, by class), its names, the
// enabled binding of the animation module, cloning, the execution-order queries and the
// component rules that reach it through the scripting runtime.
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Managers/PropertyBinder.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/CloneObject.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives a script component from binding to cloning and checks what comes out: serialized bytes,
// type tree rows, the managed instance, log messages and the calls a script records. Tests make a
// script for a managed class, make a behaviour with or without a game object, bind one to the
// other and then inspect the behaviour. The script log is shared between tests, so it is emptied
// before a test starts, and reading it empties it again, which lets a test check one step at a
// time. The animation interface and the awake order of a type also outlive a test body, so the
// tests that change them put them back.
class MonoBehaviourTest : public testing::Test
{
protected:
    void SetUp() override
    {
        test::RegisterScriptHooks();
        // Taking the log also clears it, so calls recorded by an earlier test cannot show up in
        // the first comparison of this one.
        test::TakeScriptLog();
    }

    MonoScript* Script(const char* className) { return test::MakeScript(m_Objects, test::ScriptClass(className)); }

    // The name "Holder" is relied on later: the missing-script warning quotes it, and an attached
    // behaviour returns it as its own name.
    MonoBehaviour* Attached(bool active = true)
    {
        GameObject* gameObject = m_Objects.MakeGameObject(active);
        gameObject->SetName("Holder");
        MonoBehaviour* behaviour = m_Objects.MakeComponent<MonoBehaviour>(gameObject);
        behaviour->Reset();
        return behaviour;
    }

    // With no game object the behaviour uses its own stored name, and it accepts scriptable object
    // classes that an attached one refuses.
    MonoBehaviour* Detached() { return m_Objects.Make<MonoBehaviour>(); }

    // Declared before the objects on purpose: members are destroyed in reverse order, so the test
    // objects go while the scripting manager scope still exists.
    test::ScopedScriptingManager m_Scope;
    test::TestObjects m_Objects;
};

// Copies the last count bytes, so a test can compare the behaviour's own fields without spelling
// out the base class bytes before them. The count must not exceed the size, or the start iterator
// would lie before the buffer.
std::vector<uint8_t> Tail(const dynamic_array<uint8_t>& bytes, size_t count)
{
    return std::vector<uint8_t>(bytes.end() - static_cast<std::ptrdiff_t>(count), bytes.end());
}

// Holds the arguments of one registration call. Type and binder are kept as addresses, so the
// binder may be used only while its owner keeps it; the test calls CleanupClass after its last
// use.
struct BindingRecord
{
    const TypeRecord* type = nullptr;
    BoundPropertyKind kind = kBoundPropertyNone;
    PropertyBinder* binder = nullptr;
};
// The callback receives no context argument, so its result has to travel through a variable at
// file level.
BindingRecord s_Binding;
void RecordBinding(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder) { s_Binding = BindingRecord{&type, kind, &binder}; }

// After the behaviour's fields: the 12-byte reference, the name's length and bytes, padding.
TEST_F(MonoBehaviourTest, OwnBytesAreReferenceNameAndPadding)
{
    MonoScript* script = Script("TableDerived");
    MonoBehaviour* behaviour = Detached();
    behaviour->SetScript(script->GetInstanceID());
    const dynamic_array<uint8_t> empty = test::WriteObjectBytes(*behaviour);
    test::HandWrittenBytes emptyTail;
    emptyTail.Reference(script->GetInstanceID(), 0).Text("");
    // 16 is the smallest tail: 12 bytes of reference plus a 4-byte length of 0 for the empty name,
    // which needs no padding. The check is fatal because Tail would otherwise reach before the
    // buffer.
    ASSERT_GE(empty.size(), 16u);
    EXPECT_EQ(Tail(empty, 16), emptyTail.Get());

    behaviour->SetName("Hello");
    const dynamic_array<uint8_t> named = test::WriteObjectBytes(*behaviour);
    test::HandWrittenBytes namedTail;
    namedTail.Reference(script->GetInstanceID(), 0).Text("Hello");
    // "Hello" adds its 5 bytes and 3 of padding, so the object grows by 8. The length field was
    // already there for the empty name, which makes the new tail 12 + 4 + 8 = 24 bytes.
    EXPECT_EQ(named.size(), empty.size() + 8);
    EXPECT_EQ(Tail(named, 24), namedTail.Get());

    // Read back into a fresh behaviour: the script is bound by the read.
    MonoBehaviour* read = Detached();
    // The returned count equals the full size, so the read consumed the name's padding too and
    // stopped exactly where the write did.
    EXPECT_EQ(test::ReadObjectBytes(named, *read), named.size());
    EXPECT_EQ(read->GetScriptInstanceID(), script->GetInstanceID());
    EXPECT_EQ(read->GetScriptClass(), test::ScriptClass("TableDerived"));
    EXPECT_NE(read->GetInstance(), nullptr);
    EXPECT_STREQ(read->GetName(), "Hello");
}

TEST_F(MonoBehaviourTest, TypeTreeOfTheReferenceAndTheName)
{
    TypeTree tree;
    GenerateTypeTree(*Detached(), tree, kTransferOptionNone);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // Rows of the base class come first, so the position of the reference is searched for rather
    // than fixed.
    size_t at = 0;
    while (at < rows.size() && rows[at].name != "m_Script")
        ++at;
    // Covers both ways of failing: if the name was not found, the index equals the row count and
    // adding 4 exceeds it; if it was found too near the end, the three rows after it would be
    // missing. Without this stop the indexing below would run past the vector.
    ASSERT_LE(at + 4, rows.size());
    EXPECT_EQ(rows[0].type, "MonoBehaviour");
    // The reference is 12 bytes because its two children, one level deeper, take 4 and 8.
    // Flattening puts the children right after their parent, so they are the next two rows and the
    // name is the third.
    EXPECT_EQ(rows[at], (test::NodeRow{1, "m_Script", "PPtr<MonoScript>", 12, 0}));
    EXPECT_EQ(rows[at + 1], (test::NodeRow{2, "m_FileID", "int", 4, 0x800001}));
    EXPECT_EQ(rows[at + 2], (test::NodeRow{2, "m_PathID", "SInt64", 8, 0x800001}));
    EXPECT_EQ(rows[at + 3].name, "m_Name");
    EXPECT_EQ(rows[at + 3].type, "string");
    // Only bit 0 of the flags is compared, so other bits on the name's node may change without
    // failing this test.
    EXPECT_EQ(rows[at + 3].metaFlags & 0x1u, 0x1u);
}

// The script's fields follow the native ones in the behaviour's tree, their byte offsets taken
// in the script instance (bit 31 set) while the native fields' are taken in the behaviour.
TEST_F(MonoBehaviourTest, TypeTreeOffsetsOfScriptFieldsLieInTheInstance)
{
    MonoClass* klass = test::SerializedClass("SceneFields");
    MonoBehaviour* behaviour = Attached();
    behaviour->SetScript(test::MakeScript(m_Objects, klass)->GetInstanceID());
    // The script fields' addresses are measured from this instance, so without one there is
    // nothing to compare with.
    ASSERT_NE(behaviour->GetInstance(), nullptr);
    TypeTree tree;
    GenerateTypeTree(*behaviour, tree, kTransferOptionNone);
    const TypeTreeCursor count = tree.Root().FindByPath("count");
    const TypeTreeCursor label = tree.Root().FindByPath("label");
    ASSERT_TRUE(count.IsValid());
    ASSERT_TRUE(label.IsValid());
    const test::ScriptInstance fields(behaviour->GetInstance(), klass);
    const uint8_t* instance = reinterpret_cast<const uint8_t*>(behaviour->GetInstance());
    // The expected value is the field's distance from the start of the instance with bit 31 added:
    // a field 24 bytes in would give 0x80000018. The offset is signed and therefore negative here,
    // so both sides are compared as unsigned.
    EXPECT_EQ(static_cast<uint32_t>(count.ByteOffset()), 0x80000000u | static_cast<uint32_t>(fields.FieldAddress("count") - instance));
    EXPECT_EQ(static_cast<uint32_t>(label.ByteOffset()), 0x80000000u | static_cast<uint32_t>(fields.FieldAddress("label") - instance));
    const TypeTreeCursor name = tree.Root().FindByPath("m_Name");
    ASSERT_TRUE(name.IsValid());
    // Not negative means bit 31 is clear, which is how a reader of the tree tells a native offset
    // from one in the script instance.
    EXPECT_GE(name.ByteOffset(), 0) << "a native field's offset lies in the behaviour";
}

// Whether a script is refused depends on the behaviour's state: the same class is turned down on a
// game object and accepted without one. A refusal ends with reference 0, not with the script that
// was bound before.
TEST_F(MonoBehaviourTest, RefusedScriptLeavesNoReference)
{
    MonoScript* settings = Script("GameSettings");
    MonoBehaviour* attached = Attached();
    attached->SetScript(settings->GetInstanceID());
    EXPECT_EQ(attached->GetScriptInstanceID(), 0) << "a scriptable object cannot be a component";
    EXPECT_EQ(settings->GetScriptCache(), nullptr) << "the refused script drops its cache";

    MonoBehaviour* detached = Detached();
    detached->SetScript(Script("GameSettings")->GetInstanceID());
    EXPECT_TRUE(detached->IsScriptableObjectScript());
    // This behaviour already holds a scriptable object script. The refused change drops that one
    // as well, so the ID afterwards is 0 and not the ID of the earlier script.
    detached->SetScript(Script("TableDerived")->GetInstanceID());
    EXPECT_EQ(detached->GetScriptInstanceID(), 0) << "a scriptable object's native half takes no behaviour script";
}

TEST_F(MonoBehaviourTest, SameScriptAgainOnlyWarnsWhenMissing)
{
    MonoScript* script = Script("TableDerived");
    MonoBehaviour* behaviour = Attached();
    behaviour->SetScript(script->GetInstanceID());
    MonoObject* instance = behaviour->GetInstance();
    // Binding the same ID must keep the managed object, since a rebuild would lose the field
    // values held in it and leave other references pointing at the old instance.
    behaviour->SetScript(script->GetInstanceID());
    EXPECT_EQ(behaviour->GetInstance(), instance) << "not rebuilt";

    MonoBehaviour* unbound = Attached();
    test::LogCapture capture;
    // A behaviour that was never bound already has script ID 0, so this counts as setting the same
    // script again. It still has to warn, once, with the behaviour's ID attached to the record.
    unbound->SetScript(0);
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].message, "The referenced script on this Behaviour (Game Object 'Holder') is missing!");
    EXPECT_EQ(capture.Records()[0].type, kLogTypeWarning);
    EXPECT_EQ(capture.Records()[0].instanceID, unbound->GetInstanceID());
    capture.Clear();
    Detached()->SetScript(0);
    EXPECT_NE(capture.Records().at(0).message.find("(Game Object '<null>')"), std::string::npos);
}

// A listed behaviour rebound to another script: OnDisable on the old instance, OnEnable on the
// new one, and no second Awake.
TEST_F(MonoBehaviourTest, RebindingDisablesTheOldInstanceAndEnablesTheNew)
{
    MonoClass* recorder = test::ScriptClass("LifeCycleRecorder");
    MonoBehaviour* behaviour = Attached();
    behaviour->SetScript(Script("LifeCycleRecorder")->GetInstanceID());
    behaviour->AwakeFromLoad(kAwakeModeClone);
    // The constructor entry comes from SetScript and the other two from AwakeFromLoad; the log is
    // read only after both.
    EXPECT_EQ(test::TakeScriptLog(), "ctor Awake OnEnable");
    MonoObject* first = behaviour->GetInstance();
    // A second script object for the same class has a different instance ID, so this is a real
    // rebinding even though the class does not change.
    behaviour->SetScript(test::MakeScript(m_Objects, recorder)->GetInstanceID());
    EXPECT_EQ(test::TakeScriptLog(), "OnDisable ctor OnEnable");
    EXPECT_NE(behaviour->GetInstance(), first);
    EXPECT_EQ(GetManagedObjectNativePointer(first), nullptr) << "the old instance let go of the behaviour";
    // Having been awakened is a state of the behaviour and not of its managed instance. It
    // survives the swap, and that is why the new instance gets OnEnable without Awake.
    EXPECT_TRUE(behaviour->IsAwakeCalled());
}

TEST_F(MonoBehaviourTest, BindingByClassReportsWhatCannotBeMade)
{
    // Scripts for both classes have to exist first, so that binding by class finds one. The last
    // part of this test shows the other path, where no script was made.
    Script("AbstractScript");
    Script("PlainData");
    struct Case
    {
        const char* className;
        const char* error;
        const char* warning;
    };
    const Case cases[] = {
        {"AbstractScript", "Can not create instance of abstract class 'AbstractScript'.",
         "The class named 'AbstractScript' is abstract. The script class can't be abstract!"},
        {"PlainData", "Instance of PlainData couldn't be created. The the script class needs to derive from ScriptableObject.",
         "The class named 'PlainData' is not derived from MonoBehaviour or ScriptableObject!"},
    };
    for (const Case& c : cases)
    {
        MonoBehaviour* behaviour = Attached();
        test::LogCapture capture;
        behaviour->SetScriptByClass(test::ScriptClass(c.className));
        std::vector<std::string> messages = capture.Messages();
        // The whole list is compared, so order and number count: first the error about creating
        // the instance, then the warning about the class, and nothing else.
        EXPECT_EQ(messages, (std::vector<std::string>{c.error, c.warning})) << c.className;
        EXPECT_EQ(behaviour->GetInstance(), nullptr);
        EXPECT_FALSE(behaviour->HasMethod(kScriptMethodUpdate));
    }
    // A class without a script: bound through its class alone.
    MonoBehaviour* classOnly = Attached();
    classOnly->SetScriptByClass(test::ScriptClass("OrderedScript"));
    EXPECT_EQ(classOnly->GetScriptInstanceID(), 0);
    EXPECT_NE(classOnly->GetInstance(), nullptr);
    // The execution order is available without a script object, through the class alone.
    EXPECT_EQ(classOnly->GetExecutionOrder(), -30);
    EXPECT_STREQ(classOnly->GetScriptFullClassName().c_str(), "OrderedScript") << "no '.' without a namespace";
}

TEST_F(MonoBehaviourTest, NamesAreTheGameObjectsWhenAttached)
{
    MonoBehaviour* detached = Detached();
    detached->SetName("Settings");
    EXPECT_STREQ(detached->GetName(), "Settings");
    MonoBehaviour* attached = Attached();
    EXPECT_STREQ(attached->GetName(), "Holder");
    attached->SetName("Renamed");
    EXPECT_STREQ(attached->GetGameObjectPtr()->GetName(), "Renamed");

    MonoBehaviour* scripted = Attached();
    scripted->SetScript(test::MakeScript(m_Objects, test::ScriptClass("Player", "Game"))->GetInstanceID());
    EXPECT_STREQ(scripted->GetScriptClassName().c_str(), "Player");
    EXPECT_STREQ(scripted->GetScriptFullClassName().c_str(), "Game.Player");
    // The description uses the short class name, without the namespace "Game".
    EXPECT_EQ(scripted->GetDebugDescription(), FormatString("id:%d, script:Player", scripted->GetInstanceID()));
}

TEST_F(MonoBehaviourTest, EnabledBindingDrivesTheEnabledFlag)
{
    AnimationModuleInterface animation;
    animation.RegisterBindingInterface = &RecordBinding;
    SetAnimationInterface(&animation);
    // Cleared first so that a binder recorded earlier cannot satisfy the null check below when
    // InitializeClass registers nothing.
    s_Binding = BindingRecord();
    MonoBehaviour::InitializeClass();
    // The interface is a local object, so the global pointer to it is taken back before the test
    // can leave this scope, even through a failed assertion.
    SetAnimationInterface(nullptr);
    ASSERT_NE(s_Binding.binder, nullptr);
    EXPECT_EQ(s_Binding.type, MonoBehaviour::GetStaticTypeRecord());
    EXPECT_EQ(s_Binding.kind, kBoundPropertyMonoBehaviour);

    PropertyBinder& binder = *s_Binding.binder;
    GenericBinding generic;
    EXPECT_TRUE(binder.GenerateBinding(String("m_Enabled"), false, generic));
    // A matching name is not enough: the same property is refused when the second argument is
    // true.
    EXPECT_FALSE(binder.GenerateBinding(String("m_Enabled"), true, generic));
    EXPECT_FALSE(binder.GenerateBinding(String("m_Other"), false, generic));
    MonoBehaviour* behaviour = Attached();
    BoundProperty bound;
    bound.target = behaviour;
    EXPECT_EQ(binder.BindValue(*behaviour, generic, bound), &pseudo_types::kBool);
    // The float is turned into a flag by size and not by sign: 0.0005 is close enough to zero to
    // mean off, while -0.5 means on. Reading back gives exactly 0 or 1, never the number that was
    // written.
    binder.SetFloatValue(bound, 0.0005f);
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_EQ(binder.GetFloatValue(bound), 0.0f);
    binder.SetFloatValue(bound, -0.5f);
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_EQ(binder.GetFloatValue(bound), 1.0f);
    MonoBehaviour::CleanupClass();
}

// A cloned script component has its script and a class of its own before its state is copied.
TEST_F(MonoBehaviourTest, CloneKeepsTheScriptAndMakesAnInstance)
{
    // The script must exist before the game object is created, because the component is requested
    // by name; the null pointer ends the list of names.
    Script("Mover");
    GameObject* source = CreateGameObject("Source", "Transform", "Mover", nullptr);
    ASSERT_NE(source, nullptr);
    MonoBehaviour* original = static_cast<MonoBehaviour*>(source->FindComponentOfType(MonoBehaviour::GetStaticTypeRecord()));
    ASSERT_NE(original, nullptr) << "added by its script's name";
    EXPECT_EQ(original->GetScriptClass(), test::ScriptClass("Mover"));

    GameObject* copy = static_cast<GameObject*>(CloneObject(*source));
    ASSERT_NE(copy, nullptr);
    MonoBehaviour* cloned = static_cast<MonoBehaviour*>(copy->FindComponentOfType(MonoBehaviour::GetStaticTypeRecord()));
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->GetScriptInstanceID(), original->GetScriptInstanceID());
    EXPECT_EQ(cloned->GetScriptClass(), original->GetScriptClass());
    ASSERT_NE(cloned->GetInstance(), nullptr);
    // Sharing one managed object would make a change to the copy's fields appear in the source.
    EXPECT_NE(cloned->GetInstance(), original->GetInstance());
    EXPECT_EQ(cloned->GetExecutionOrder(), 120);
    // These objects were not made through the fixture's object holder, so the test destroys them
    // itself.
    DestroyObjectImmediate(copy);
    DestroyObjectImmediate(source);
}

// A cloned script component's fields name the copies of what the clone copied (its game
// object, its transform, itself) and keep naming what lies outside it.
TEST_F(MonoBehaviourTest, ClonedFieldsNameTheCopiesInsideAndKeepTheObjectsOutside)
{
    MonoClass* klass = test::SerializedClass("CloneFields");
    MonoScript* script = test::MakeScript(m_Objects, klass);
    GameObject* source = CreateGameObject("Source", "Transform", nullptr);
    GameObject* outside = CreateGameObject("Outside", "Transform", nullptr);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(outside, nullptr);
    MonoBehaviour* original = static_cast<MonoBehaviour*>(AddComponentUnchecked(*source, MonoBehaviour::GetStaticTypeRecord()));
    ASSERT_NE(original, nullptr);
    original->SetScript(script->GetInstanceID());
    ASSERT_NE(original->GetInstance(), nullptr);
    {
        test::ScriptInstance fields(original->GetInstance(), klass);
        fields.SetObject("self", GetOrCreateManagedObject(source));
        fields.SetObject("ownTransform", GetOrCreateManagedObject(source->QueryTransform()));
        fields.SetObject("outside", GetOrCreateManagedObject(outside));
        MonoArray* both = NewManagedArray(GetClassOfManagedObject(GetOrCreateManagedObject(source)), 8, 2);
        SetManagedArrayObjectElement(both, 0, GetOrCreateManagedObject(source));
        // One element lies inside the cloned hierarchy and one outside, so the array shows that
        // references are redirected element by element and not for the field as a whole.
        SetManagedArrayObjectElement(both, 1, GetOrCreateManagedObject(outside));
        fields.SetObject("both", reinterpret_cast<MonoObject*>(both));
        // The component refers to itself here, so the clone can only pass if its own instance
        // exists when its fields are redirected.
        fields.SetObject("me", original->GetInstance());
        fields.SetValue<int32_t>("number", 5);
    }

    GameObject* copy = static_cast<GameObject*>(CloneObject(*source));
    ASSERT_NE(copy, nullptr);
    MonoBehaviour* cloned = static_cast<MonoBehaviour*>(copy->FindComponentOfType(MonoBehaviour::GetStaticTypeRecord()));
    ASSERT_NE(cloned, nullptr);
    ASSERT_NE(cloned->GetInstance(), nullptr);
    test::ScriptInstance fields(cloned->GetInstance(), klass);
    // Comparing pointers works because asking for the managed object of the same native object
    // again returns the same one.
    EXPECT_EQ(fields.Object("self"), GetOrCreateManagedObject(copy));
    EXPECT_EQ(fields.Object("ownTransform"), GetOrCreateManagedObject(copy->QueryTransform()));
    EXPECT_EQ(fields.Object("outside"), GetOrCreateManagedObject(outside));
    MonoArray* both = static_cast<MonoArray*>(fields.Object("both"));
    ASSERT_EQ(ManagedArrayLength(both), 2);
    EXPECT_EQ(ManagedArrayObjectElement(both, 0), GetOrCreateManagedObject(copy));
    EXPECT_EQ(ManagedArrayObjectElement(both, 1), GetOrCreateManagedObject(outside));
    EXPECT_EQ(fields.Object("me"), cloned->GetInstance());
    EXPECT_EQ(fields.Value<int32_t>("number"), 5);
    test::ScriptInstance sourceFields(original->GetInstance(), klass);
    EXPECT_EQ(sourceFields.Object("self"), GetOrCreateManagedObject(source)) << "the source is left as it was";
    DestroyObjectImmediate(copy);
    DestroyObjectImmediate(source);
    DestroyObjectImmediate(outside);
}

TEST_F(MonoBehaviourTest, ExecutionOrderQueries)
{
    MonoBehaviour* ordered = Attached();
    ordered->SetScriptByClass(test::ScriptClass("OrderedScript"));
    MonoBehaviour* plain = Attached();
    plain->SetScriptByClass(test::ScriptClass("TableDerived"));
    EXPECT_EQ(GetInstanceExecutionOrder(ordered->GetInstanceID()), -30);
    EXPECT_EQ(GetInstanceExecutionOrder(0), 0);
    EXPECT_EQ(GetScriptExecutionOrder(ordered), -30) << "the awake-order queue's hook";
    EXPECT_TRUE(CompareInstancesByExecutionOrder(ordered->GetInstanceID(), plain->GetInstanceID()));
    // An instance does not come before itself. The comparison has to be strict, as sorting with it
    // requires.
    EXPECT_FALSE(CompareInstancesByExecutionOrder(plain->GetInstanceID(), plain->GetInstanceID()));

    const TypeRecord* gameObjectType = GameObject::GetStaticTypeRecord();
    const int32_t bucket = GetTypeAwakeBucket(gameObjectType);
    EXPECT_EQ(bucket, 18);
    // Gives the game object type an order of its own, so that the queries below can tell an order
    // taken from the type (55) from one taken from the script (-30).
    SetTypeAwakeOrder(gameObjectType, 1, 55);
    EXPECT_EQ(GetInstanceExecutionOrder(plain->GetGameObjectPtr()->GetInstanceID()), 55);
    EXPECT_EQ(GetExecutionOrderForObject(0, gameObjectType), 55);
    // The instance wins over the type passed with it: the ID leads to a script with order -30, so
    // the type's 55 is not used. With ID 0, as in the line before, only the type is left to ask.
    EXPECT_EQ(GetExecutionOrderForObject(ordered->GetInstanceID(), gameObjectType), -30);
    // The order belongs to the type and outlives the fixture, so the bucket read above, 18, is
    // restored for the tests that follow.
    SetTypeAwakeOrder(gameObjectType, 18, 0);
}

// The component rules read a script's state and refuse what cannot be added.
TEST_F(MonoBehaviourTest, ComponentRulesReadTheScriptState)
{
    Script("AbstractScript")->SetName("AbstractScript");
    GameObject* gameObject = CreateGameObject("Rules", "Transform", nullptr);
    String error;
    EXPECT_EQ(AddComponentByName(*gameObject, "AbstractScript", &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add script behaviour AbstractScript. The script class can't be abstract!");
    Component* player = AddComponentByName(*gameObject, "Game.Player", &error);
    EXPECT_EQ(player, nullptr) << "no script of that name is known yet";
    test::MakeScript(m_Objects, test::ScriptClass("Player", "Game"));
    // The same call failed two steps earlier. It works now because the script has since been made,
    // so a failed lookup by name must not be remembered.
    player = AddComponentByName(*gameObject, "Game.Player", &error);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(static_cast<MonoBehaviour*>(player)->GetScriptClass(), test::ScriptClass("Player", "Game"));
    DestroyObjectImmediate(gameObject);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The set-up step of a newly added script component: a script wins over a class, a class
// alone binds the component to it, and a null component sets nothing.
TEST_F(MonoBehaviourTest, NewComponentTakesItsScriptOrItsClass)
{
    test::TakeScriptLog();
    // The class is valid on purpose: only the null component can be the reason for the false
    // result and for the missing constructor entry in the log.
    EXPECT_FALSE(SetScriptOfNewComponent(nullptr, test::ScriptClass("LifeCycleRecorder"), nullptr));
    EXPECT_EQ(test::TakeScriptLog(), "") << "no instance was made for a null component";

    struct Case
    {
        bool withScript;
        const char* className;
        const char* boundClass;
    };
    // In the first row both are given and differ, so the bound name shows which one won:
    // TableDerived from the script, not OrderedScript from the class. The last row has no script,
    // so the ID stays 0 while the class still yields an instance.
    const Case cases[] = {
        {true, "OrderedScript", "TableDerived"},
        {true, nullptr, "TableDerived"},
        {false, "OrderedScript", "OrderedScript"},
    };
    for (const Case& c : cases)
    {
        MonoBehaviour* behaviour = Attached();
        MonoScript* script = c.withScript ? Script("TableDerived") : nullptr;
        MonoClass* klass = c.className != nullptr ? test::ScriptClass(c.className) : nullptr;
        EXPECT_TRUE(SetScriptOfNewComponent(behaviour, klass, script)) << c.boundClass;
        EXPECT_EQ(behaviour->GetScriptInstanceID(), script != nullptr ? script->GetInstanceID() : 0);
        ASSERT_NE(behaviour->GetInstance(), nullptr) << c.boundClass;
        EXPECT_STREQ(behaviour->GetScriptFullClassName().c_str(), c.boundClass);
    }

    // Neither: the component stays without a script (the missing script is reported by the
    // script set-up itself) and still exists.
    MonoBehaviour* bare = Attached();
    test::LogCapture capture;
    // The result says that there was a component to set up, not that a script was bound: it is
    // true here although no instance exists.
    EXPECT_TRUE(SetScriptOfNewComponent(bare, nullptr, nullptr));
    EXPECT_EQ(bare->GetInstance(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
