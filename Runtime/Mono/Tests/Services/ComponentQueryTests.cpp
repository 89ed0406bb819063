// Components found by managed type over a small hierarchy with an inactive branch: the three
// kinds of type, the shapes the scripting API's callers ask for, result lists reused or
// replaced, the fast path for engine classes, and a hierarchy 10,000 levels deep.
#include "Runtime/Mono/Services/ComponentQuery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Services/ScriptObjectOperations.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds a small tree of scripted game objects, runs component queries over it and compares the
// answers as text. The fixture makes the tree, Run fills a query from its arguments, and Owners
// turns the managed result into game object names, so order, duplicates and null elements all show
// in one string comparison. A query given a result list returns null and writes into that list, so
// those tests read the list's memory through its layout offsets. The scripting manager has to
// outlive the objects in each test. The last test leaves the fixture aside and builds its own deep
// chain.
Component* AddScript(GameObject* gameObject, const char* className)
{
    return AddComponent(*gameObject, MonoBehaviour::GetStaticTypeRecord(), AsScriptingClass(test::ScriptClass(className)));
}

MonoReflectionType* TypeOf(MonoClass* klass) { return GetSystemTypeOfClass(klass); }

// The game objects of the found components, space-separated; "-" for a null element.
std::string Owners(MonoObject* result)
{
    // A first-only search that found nothing gives "null", while an all-search that found nothing
    // gives an empty array and so "(none)"; the expected strings depend on that difference.
    if (result == nullptr)
        return "null";
    MonoClass* klass = g_ScriptingRuntime.mono_object_get_class(result);
    // A result that is not an array is the single component of a first-only search. "dead" marks a
    // managed object whose native pointer is null, which is a different outcome from finding
    // nothing.
    if (!IsManagedSubclassOf(klass, g_ScriptingRuntime.mono_get_array_class()))
    {
        Component* component = static_cast<Component*>(GetManagedObjectNativePointer(result));
        return component != nullptr ? component->GetGameObjectPtr()->GetName() : "dead";
    }
    MonoArray* array = reinterpret_cast<MonoArray*>(result);
    std::string text;
    for (int32_t i = 0; i < ManagedArrayLength(array); ++i)
    {
        MonoObject* element = ManagedArrayObjectElement(array, i);
        Component* component = element != nullptr ? static_cast<Component*>(GetManagedObjectNativePointer(element)) : nullptr;
        text += (text.empty() ? "" : " ") + std::string(component != nullptr ? component->GetGameObjectPtr()->GetName() : "-");
    }
    return text.empty() ? "(none)" : text;
}

// Reads a field straight from the object's memory at a byte offset taken from ManagedListLayout,
// so checking the size or version runs no managed code that could change them.
int32_t ReadInt(MonoObject* object, uint32_t offset)
{
    int32_t value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(value));
    return value;
}

// Root { A { A1 }, B (inactive) { B1 } }: QueryScript on Root, A1, B and B1, DerivedQueryScript
// and OtherQueryScript on A, MessageReceiver on B1 only.
class ComponentQueryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Root = test::MakeHierarchyNode("Root", nullptr);
        m_A = test::MakeHierarchyNode("A", m_Root);
        m_A1 = test::MakeHierarchyNode("A1", m_A);
        // Only B is made inactive itself; B1 is inactive through its parent. Searches without
        // inactive objects must therefore drop both, giving "Root A A1" from Root.
        m_B = test::MakeHierarchyNode("B", m_Root, false);
        m_B1 = test::MakeHierarchyNode("B1", m_B);
        for (GameObject* gameObject : {m_Root, m_A1, m_B, m_B1})
            AddScript(gameObject, "QueryScript");
        // A carries no plain QueryScript: it appears in QueryScript searches through the derived
        // class alone. It appears there once, so OtherQueryScript must not count as a QueryScript.
        AddScript(m_A, "DerivedQueryScript");
        AddScript(m_A, "OtherQueryScript");
        AddScript(m_B1, "MessageReceiver");
    }
    // The children are destroyed with Root. An object made outside this tree has to be destroyed
    // by the test that made it.
    void TearDown() override { DestroyObjectImmediate(m_Root); }

    // Direction 0 searches the start and its descendants, 1 the start and its ancestors. With a
    // list given, the return value is null and the answer is in the list.
    MonoObject* Run(GameObject* start, MonoClass* klass, bool firstOnly, bool recursive, bool includeInactive, int32_t direction,
                    MonoObject* list = nullptr, bool typed = true)
    {
        ComponentQuery query;
        query.gameObject = start;
        query.type = TypeOf(klass);
        query.firstOnly = firstOnly;
        query.recursive = recursive;
        query.includeInactive = includeInactive;
        query.direction = direction;
        query.resultList = list;
        query.elementTypeIsSearchType = typed;
        return query.Run();
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the scripting
    // manager exists for the whole life of the tree.
    test::ScopedScriptingManager m_Scripting;
    GameObject* m_Root = nullptr;
    GameObject* m_A = nullptr;
    GameObject* m_A1 = nullptr;
    GameObject* m_B = nullptr;
    GameObject* m_B1 = nullptr;
};

// The shapes the callers ask for, by kind of type.
TEST_F(ComponentQueryTest, SearchesByKindAndShape)
{
    MonoClass* query = test::ScriptClass("QueryScript");
    MonoClass* receiver = test::ScriptClass("MessageReceiver");
    MonoClass* target = test::ScriptClass("IQueryTarget");
    MonoClass* transform = test::CoreClass("Transform");
    MonoClass* enumerable = GetManagedClassFromName(GetCorlibImage(), "System.Collections", "IEnumerable");
    struct Case
    {
        const char* what;
        GameObject* start;
        MonoClass* klass;
        bool firstOnly, recursive, includeInactive;
        int32_t direction;
        const char* expected;
    };
    // An inactive start is treated differently by direction. Searching down from B without
    // inactive objects still answers B, because the start itself is searched; searching up from B1
    // passes over B1 and B, though both carry a QueryScript, and answers Root. Direction 2 matches
    // nothing, whether or not the search is recursive.
    const Case cases[] = {
        {"GetComponent", m_A, query, true, false, true, 0, "A"},
        {"GetComponent on an inactive object", m_B, query, true, false, true, 0, "B"},
        {"GetComponentInChildren", m_Root, query, true, true, false, 0, "Root"},
        {"InChildren never enters an inactive child", m_Root, receiver, true, true, false, 0, "null"},
        {"InChildren with inactive ones", m_Root, receiver, true, true, true, 0, "B1"},
        {"InChildren from an inactive start searches the start", m_B, query, true, true, false, 0, "B"},
        {"GetComponentInParent skips inactive levels", m_B1, query, true, true, false, 1, "Root"},
        {"InParent of a script only on an inactive level", m_B1, receiver, true, true, false, 1, "null"},
        {"all, own", m_A, query, false, false, true, 0, "A"},
        {"all, descendants", m_Root, query, false, true, false, 0, "Root A A1"},
        {"all, descendants with inactive ones", m_Root, query, false, true, true, 0, "Root A A1 B B1"},
        {"all, ancestors nearest first", m_A1, query, false, true, false, 1, "A1 A Root"},
        {"native type, descendants", m_Root, transform, false, true, true, 0, "Root A A1 B B1"},
        {"interface on scripts", m_Root, target, false, true, true, 0, "Root A A1 B B1"},
        {"interface of an engine class's managed class", m_A, enumerable, false, false, true, 0, "A"},
        {"plain class", m_Root, test::ScriptClass("PlainQueryClass"), false, true, true, 0, "(none)"},
        {"direction 2, first", m_Root, query, true, true, true, 2, "null"},
        {"direction 2, own", m_Root, query, true, false, true, 2, "null"},
        {"direction 2, all", m_Root, query, false, false, true, 2, "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Owners(Run(c.start, c.klass, c.firstOnly, c.recursive, c.includeInactive, c.direction)), c.expected) << c.what;
}

// Queries remember how they classified the last class and the last class relation they asked
// about: a class whose user data changes in between is classified anew, and alternating
// classes and bases each get their own answer.
TEST_F(ComponentQueryTest, ClassesAreClassifiedAnewWhenTheirUserDataChanges)
{
    MonoClass* receiver = test::ScriptClass("MessageReceiver");
    ASSERT_EQ(GetManagedClassUserData(receiver), nullptr);
    EXPECT_EQ(Owners(Run(m_Root, receiver, false, true, true, 0)), "B1");
    // With a type record as its user data the script class is searched as Transform. Each of the
    // five objects has one, so the answer grows from "B1" to all five names.
    SetManagedClassUserData(receiver, const_cast<TypeRecord*>(Transform::GetStaticTypeRecord()));
    EXPECT_EQ(Owners(Run(m_Root, receiver, false, true, true, 0)), "Root A A1 B B1") << "searched as the engine class now";
    SetManagedClassUserData(receiver, nullptr);
    EXPECT_EQ(Owners(Run(m_Root, receiver, false, true, true, 0)), "B1");

    MonoClass* query = test::ScriptClass("QueryScript");
    MonoClass* derived = test::ScriptClass("DerivedQueryScript");
    MonoClass* other = test::ScriptClass("OtherQueryScript");
    // The second round asks the same questions after other classes have been asked about, so an
    // answer remembered for the wrong class or base would show up here.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(Owners(Run(m_A, query, false, false, true, 0)), "A") << "the derived script counts, round " << round;
        EXPECT_EQ(Owners(Run(m_A, other, false, false, true, 0)), "A") << round;
        EXPECT_EQ(Owners(Run(m_Root, derived, false, true, true, 0)), "A") << round;
        // The relation holds one way only: A1 has the base QueryScript, which does not satisfy a
        // search for DerivedQueryScript.
        EXPECT_EQ(Owners(Run(m_A1, derived, true, false, true, 0)), "null") << round;
    }
}

// A created array holds the searched class or Component; a behaviour without a script instance
// gives a null element.
TEST_F(ComponentQueryTest, CreatedArraysAndNullElements)
{
    MonoClass* query = test::ScriptClass("QueryScript");
    MonoObject* typed = Run(m_Root, query, false, true, false, 0, nullptr, true);
    MonoObject* untyped = Run(m_Root, query, false, true, false, 0, nullptr, false);
    EXPECT_EQ(g_ScriptingRuntime.mono_class_get_element_class(g_ScriptingRuntime.mono_object_get_class(typed)), query);
    EXPECT_EQ(g_ScriptingRuntime.mono_class_get_element_class(g_ScriptingRuntime.mono_object_get_class(untyped)),
              GetEngineClass(kEngineClassComponent));

    // The null scripting class makes a behaviour with no script instance. The search for
    // MonoBehaviour still counts it, so the array has two elements and the second is null, written
    // "-".
    AddComponent(*m_A1, MonoBehaviour::GetStaticTypeRecord(), nullptr);
    EXPECT_EQ(Owners(Run(m_A1, test::CoreClass("MonoBehaviour"), false, false, true, 0)), "A1 -");
}

// An item array long enough is reused (its items past the found ones left alone), size set and
// version bumped; a shorter one is replaced by one of exactly the found length.
TEST_F(ComponentQueryTest, ResultListsReuseOrReplaceTheirItemArray)
{
    MonoClass* query = test::ScriptClass("QueryScript");
    // B's transform can't be among the results, since it is no QueryScript, so a slot still
    // holding it was not written by the query.
    Component* filler = m_B->QueryTransform();
    int32_t count = 8;
    // The runtime takes value-type arguments by address and objects directly, so count must stay
    // alive until the call returns.
    void* arguments[] = {&count, GetOrCreateManagedObject(filler)};
    MonoObject* list = test::CallTestMethod("QueryLists", "Filled", arguments, 2);
    ManagedListLayout layout;
    ASSERT_TRUE(GetManagedListLayout(list, layout));
    MonoArray* items = GetManagedListItems(list, layout);
    // Taken after the list has been filled, so later differences come from the queries alone.
    const int32_t version = ReadInt(list, layout.versionOffset);

    EXPECT_EQ(Run(m_Root, query, false, true, false, 0, list), nullptr);
    EXPECT_EQ(GetManagedListItems(list, layout), items) << "8 slots hold 3";
    EXPECT_EQ(ReadInt(list, layout.sizeOffset), 3);
    EXPECT_EQ(ReadInt(list, layout.versionOffset), version + 1);
    // Slots 0 to 2 now hold Root, A and A1; slots 3 to 7 must still hold the filler, which only
    // the list's size hides from scripts.
    for (int32_t i = 3; i < 8; ++i)
        EXPECT_EQ(ManagedArrayObjectElement(items, i), GetOrCreateManagedObject(filler)) << i;

    GameObject* many = test::MakeHierarchyNode("Many", nullptr);
    // Twelve scripts on one object exceed the 8 slots, which forces a new item array.
    for (int i = 0; i < 12; ++i)
        AddScript(many, "QueryScript");
    EXPECT_EQ(Run(many, query, false, false, true, 0, list), nullptr);
    MonoArray* replaced = GetManagedListItems(list, layout);
    EXPECT_NE(replaced, items);
    // The new array has exactly 12 slots, with no spare capacity for growth.
    EXPECT_EQ(ManagedArrayLength(replaced), 12);
    EXPECT_EQ(ReadInt(list, layout.sizeOffset), 12);
    // One bump for each query, whether the array was reused or replaced.
    EXPECT_EQ(ReadInt(list, layout.versionOffset), version + 2);
    DestroyObjectImmediate(many);
}

// A list asked again keeps the slots that already hold a found object and replaces the others:
// each answer lists exactly its own components, whatever the list held before.
TEST_F(ComponentQueryTest, ReusedListsHoldEachAnswerWhateverTheyHeldBefore)
{
    MonoClass* query = test::ScriptClass("QueryScript");
    int32_t capacity = 8;
    void* arguments[] = {&capacity, GetOrCreateManagedObject(m_B->QueryTransform())};
    MonoObject* list = test::CallTestMethod("QueryLists", "Filled", arguments, 2);
    ManagedListLayout layout;
    ASSERT_TRUE(GetManagedListLayout(list, layout));
    // Fetches the item array anew on each call, since a query may replace it, and stops at the
    // list's size, because slots past it can hold components from an earlier answer.
    const auto listed = [&] {
        MonoArray* items = GetManagedListItems(list, layout);
        std::string text;
        for (int32_t i = 0; i < ReadInt(list, layout.sizeOffset); ++i)
        {
            MonoObject* element = ManagedArrayObjectElement(items, i);
            Component* component = element != nullptr ? static_cast<Component*>(GetManagedObjectNativePointer(element)) : nullptr;
            text += (text.empty() ? "" : " ") + std::string(component != nullptr ? component->GetGameObjectPtr()->GetName() : "-");
        }
        return text;
    };
    // The first round fills slots 0 to 4. The second puts A and A1 in slots 0 and 1, which held
    // Root and A, and shrinks the size to 2. The last two rounds are equal, so the final query
    // finds both slots already right.
    const struct
    {
        GameObject* start;
        const char* expected;
    } rounds[] = {{m_Root, "Root A A1 B B1"}, {m_A, "A A1"}, {m_Root, "Root A A1 B B1"}, {m_B, "B B1"}, {m_B, "B B1"}};
    for (const auto& round : rounds)
    {
        EXPECT_EQ(Run(round.start, query, false, true, true, 0, list), nullptr);
        EXPECT_EQ(listed(), round.expected) << round.start->GetName();
    }
}

// Engine classes are answered from the component list directly; other types as GetComponent.
TEST_F(ComponentQueryTest, FastPathForEngineClasses)
{
    // Compares object identity: the fast path must return the same managed object that the
    // transform already has, not a second wrapper.
    EXPECT_EQ(FindComponentFastPath(*m_A, TypeOf(test::CoreClass("Transform"))), GetOrCreateManagedObject(m_A->QueryTransform()));
    EXPECT_EQ(Owners(FindComponentFastPath(*m_A, TypeOf(test::ScriptClass("IQueryTarget")))), "A");
    EXPECT_EQ(FindComponentFastPath(*m_A, TypeOf(test::ScriptClass("MessageReceiver"))), nullptr);
    // A has a plain Transform, which must not answer a search for the more derived RectTransform.
    EXPECT_EQ(FindComponentFastPath(*m_A, TypeOf(test::CoreClass("RectTransform"))), nullptr);
}

// Runs as an internal call, so an exception raised by the query surfaces in the calling script.
// The fields not set here keep their defaults.
MonoObject* QueryWithNullType(MonoObject* gameObject, MonoReflectionType* type)
{
    ComponentQuery query;
    query.gameObject = static_cast<GameObject*>(GetManagedObjectNativePointer(gameObject));
    query.type = type;
    query.firstOnly = true;
    return query.Run();
}

TEST_F(ComponentQueryTest, ANullTypeThrowsIntoTheScript)
{
    RegisterInternalCall("Morix.Tests.QueryBindings::Run", reinterpret_cast<const void*>(&QueryWithNullType));
    void* arguments[] = {GetOrCreateManagedObject(m_Root)};
    EXPECT_EQ(test::CallForString("QueryBindings", "RunWithNull", arguments, 1), "System.ArgumentException|Type cannot be null.");
}

// Walks and sends keep their own stacks: a chain 10,000 game objects deep is searched from
// both ends and broadcast to.
TEST(ComponentQueryDepth, TenThousandLevelsDeep)
{
    test::ScopedScriptingManager scripting;
    GameObject* root = test::MakeHierarchyNode("Level", nullptr);
    GameObject* leaf = root;
    // Starts at 1 because the root is the first level: 9,999 children and the root make 10,000.
    for (int level = 1; level < 10000; ++level)
        leaf = test::MakeHierarchyNode("Level", leaf);
    AddScript(leaf, "MessageReceiver");
    AddScript(root, "QueryScript");

    ComponentQuery down;
    down.gameObject = root;
    down.type = TypeOf(test::CoreClass("Transform"));
    down.recursive = true;
    down.includeInactive = true;
    // firstOnly is not set, so the result is an array, and with one Transform on each object its
    // length equals the depth.
    MonoObject* transforms = down.Run();
    EXPECT_EQ(ManagedArrayLength(reinterpret_cast<MonoArray*>(transforms)), 10000);

    ComponentQuery up;
    up.gameObject = leaf;
    up.type = TypeOf(test::ScriptClass("QueryScript"));
    up.firstOnly = true;
    up.recursive = true;
    // The only QueryScript is on the root, so a search starting at the leaf has to climb the whole
    // chain to find it.
    up.direction = kComponentQueryParents;
    EXPECT_NE(up.Run(), nullptr);

    // Empties the log first, so that the text read after the broadcast comes from the broadcast
    // alone. A single "Ping " shows that the message reached the one receiver, at the leaf.
    test::TakeScriptLog();
    EXPECT_TRUE(BroadcastScriptMessage(*root, "Ping", nullptr, 0));
    EXPECT_EQ(test::TakeScriptLog(), "Ping ");
    DestroyObjectImmediate(root);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
