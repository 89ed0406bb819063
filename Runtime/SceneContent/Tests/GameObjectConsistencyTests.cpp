// Game objects with damaged component lists written to asset files and loaded back: the
// repairs after loading, their order and their messages.
#include "Runtime/SceneContent/GameObjects/GameObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/LoadedGameObjectFile.h"
#include "Runtime/SceneContent/Tests/Fixtures/RecordingComponents.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::LoadKind;
using test::RecordingComponent;

// A transform of a more specific class, as a RectTransform is.
class ConsistencyTestTransform : public Transform
{
public:
    explicit ConsistencyTestTransform(MemoryLabel label) : Transform(label) {}

    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

void RegisterConsistencyTestClasses()
{
    // Naming Transform's record as the base makes the repairs count this class as a transform,
    // while its own record sets it apart from a plain one. Both facts are needed to have a "more
    // specific" transform that is not a RectTransform.
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&ConsistencyTestTransform::s_TypeRecord, &Transform::s_TypeRecord,
                                                       "ConsistencyTestTransform", 776101, &ProduceObjectOfClass<ConsistencyTestTransform>,
                                                       sizeof(ConsistencyTestTransform), false));
}

test::TestClassRegistration s_ConsistencyTestClassesRegistration(&RegisterConsistencyTestClasses);

// These texts are compared in full with the logged messages, so a change of wording in the repairs
// has to be repeated here, and in the literals that the tests pass to ExpectedLogRecords.
constexpr const char* kMissingTransform = "Transform component could not be found on game object. Adding one!";
constexpr const char* kMergedTransforms = "GameObject has multiple Transform components! Merged into single one.";
constexpr const char* kPrefabTransforms = "Prefab has multiple Transform components! Removing them automatically would not be safe.";
constexpr const char* kUnloadable = "Component could not be loaded when loading game object. Cleaning up!";
// The object name is part of the text, so a test that expects this message has to call its game
// object "holder".
constexpr const char* kDuplicate =
    "Object GameObject (named 'holder') has multiple entries of the same RecordingComponent component. Removing it!";
constexpr const char* kDerivedDuplicate =
    "Object GameObject (named 'holder') has multiple entries of the same DerivedRecordingComponent component. Removing it!";
constexpr const char* kBrokenLink = "Component (RecordingComponent) has a broken GameObject reference. Fixing!";
constexpr const char* kForeign = "Failed to load component (RecordingComponent)! Removing it!";
constexpr const char* kNotReferenced = "CheckConsistency: GameObject does not reference component RecordingComponent. Fixing.";

// The repair messages logged, in order, with the instance ID each one carries.
struct Repair
{
    std::string message;
    InstanceID instanceID;
    // Comparing both fields lets a vector comparison check the number of repairs, their order,
    // their wording and the object that each one blames.
    bool operator==(const Repair& other) const { return message == other.message && instanceID == other.instanceID; }
};

// Keeps the records that are repair messages and drops the rest, so that other messages logged
// while loading do not disturb the comparison. The order of the log is preserved.
std::vector<Repair> RepairsLogged(const test::LogCapture& log)
{
    // The two duplicate messages are absent because they vary with object and class name. They are
    // recognised by their common middle part below, and their exact text is checked when a test
    // compares the result.
    const char* repairs[] = {kMissingTransform, kMergedTransforms, kPrefabTransforms, kUnloadable, kBrokenLink, kForeign, kNotReferenced};
    std::vector<Repair> found;
    for (const test::CapturedRecord& record : log.Records())
    {
        const bool isRepair = record.message.find("has multiple entries of the same") != std::string::npos ||
                              std::any_of(std::begin(repairs), std::end(repairs), [&](const char* text) { return record.message == text; });
        if (isRepair)
            found.push_back(Repair{record.message, record.instanceID});
    }
    return found;
}

// Lets GoogleTest print the messages and IDs when a comparison fails. It has to stay in the
// namespace of Repair, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& stream, const Repair& repair)
{
    return stream << repair.message << " (" << repair.instanceID << ")";
}

class GameObjectConsistencyTest : public test::LoadedGameObjectTest
{
protected:
    // Appends to whatever the list already holds and does not look for an existing transform,
    // which is how the tests give one game object two of them. The pose is set after Reset so that
    // it is the one written to the file.
    template<class T = Transform>
    T* AddTransform(GameObject& gameObject, const Vector3f& position)
    {
        T* transform = test::ProduceForTest<T>();
        transform->Reset();
        transform->SetSerializedLocalTRS(position, Quaternionf::identity(), Vector3f(1.0f, 1.0f, 1.0f));
        gameObject.AppendComponentPair(transform);
        return transform;
    }

    // A link has two halves, the child's parent pointer and the parent's child list, and both are
    // set here. No hierarchy storage is built; a test that needs it calls
    // RebuildTransformHierarchy.
    static void Link(Transform& parent, Transform& child)
    {
        child.SetParentInternal(&parent);
        parent.GetChildrenInternal().push_back(&child);
    }

    // Adds the objects in order (path IDs 1, 2, ...), writes the file, drops the run-time
    // objects and loads the file.
    std::vector<InstanceID> WriteAndLoad(const std::vector<Object*>& objects, const std::string& name, LoadKind kind,
                                         AssetFileWriter* prepared = nullptr)
    {
        // A test passes its own writer when it has to prepare it first, for example with a
        // reference into another file. The caller keeps that writer; otherwise this local one is
        // used.
        AssetFileWriter ownWriter;
        AssetFileWriter& writer = prepared != nullptr ? *prepared : ownWriter;
        // The order given here is also the order of the returned IDs: ids[i] belongs to
        // objects[i], which is how the tests find the loaded counterpart of each object.
        for (Object* object : objects)
            EXPECT_NE(writer.AddObject(*object), 0);
        // The file must be written before the lists are thinned out below, as the repeated entries
        // are the damage that loading is meant to find.
        const std::string path = WriteFile(writer, name);
        // The builder deletes what the lists hold, so each run-time component once.
        for (Object* object : objects)
        {
            // The vector mixes game objects with their components, and only the former have a
            // component list.
            if (!object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
                continue;
            GameObject::ComponentContainer& list = static_cast<GameObject*>(object)->GetComponentContainerInternal();
            // The inner loop runs from the back down to i + 1, so erasing shifts only entries that
            // were already compared. For [T, C, O, C, O, C], i = 1 removes indices 5 and 3,
            // leaving [T, C, O, O]; i = 2 then removes index 3, leaving [T, C, O].
            for (size_t i = 0; i < list.size(); ++i)
                for (size_t j = list.size(); j-- > i + 1;)
                    if (list[j].component == list[i].component)
                        list.erase(list.begin() + j);
        }
        m_Builder.DeleteAll();
        return Load(path, static_cast<int64_t>(objects.size()), kind);
    }
};

TEST_F(GameObjectConsistencyTest, GameObjectWithoutTransformGetsOneAtTheFront)
{
    test::ExpectedLogRecords expected({"Transform component could not be found on game object. Adding one!"});
    // MakeGameObject, unlike MakeNode, adds no transform. The list written is [component], and the
    // list expected after loading is [transform, component].
    GameObject* holder = m_Builder.MakeGameObject("holder");
    RecordingComponent* component = m_Builder.Append<RecordingComponent>(*holder, "component");
    test::LogCapture log;
    const std::vector<InstanceID> ids = WriteAndLoad({holder, component}, "no_transform.assets", LoadKind::kScene);

    GameObject* loaded = Find<GameObject>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetComponentCount(), 2);
    Component* front = loaded->GetComponentPtrAtIndex(0);
    ASSERT_NE(front, nullptr);
    // Compares the record itself and not derivation: the transform that is added has to be a plain
    // Transform.
    EXPECT_EQ(front->GetTypeRecord(), Transform::GetStaticTypeRecord());
    // The list keeps a type index beside the pointer, so an entry inserted by a repair has to
    // carry the index that matches its component.
    EXPECT_EQ(loaded->GetComponentTypeIndexAtIndex(0), static_cast<int32_t>(Transform::GetStaticTypeRecord()->typeIndex));
    EXPECT_EQ(front->GetGameObjectPtr(), loaded);
    EXPECT_EQ(loaded->GetComponentPtrAtIndex(1), Find<RecordingComponent>(ids[1]));
    EXPECT_EQ(loaded->QueryTransform(), front);
    EXPECT_EQ(RepairsLogged(log), (std::vector<Repair>{{kMissingTransform, ids[0]}}));
}

TEST_F(GameObjectConsistencyTest, SecondPlainTransformIsMergedIntoTheFirstWithoutItsPose)
{
    test::ExpectedLogRecords expected({"GameObject has multiple Transform components! Merged into single one."});
    // holder: [first, component, second]; second has a child that must survive the merge.
    GameObject* holder = m_Builder.MakeGameObject("holder");
    Transform* first = AddTransform(*holder, Vector3f(1.0f, 2.0f, 3.0f));
    RecordingComponent* component = m_Builder.Append<RecordingComponent>(*holder, "component");
    // Both transforms are plain, so neither is more specific and the earlier entry stays. The
    // different poses show which one survives: (1, 2, 3) is kept and (7, 7, 7) is lost.
    Transform* second = AddTransform(*holder, Vector3f(7.0f, 7.0f, 7.0f));
    GameObject* child = m_Builder.MakeGameObject("child");
    Transform* childTransform = AddTransform(*child, Vector3f(0.0f, 1.0f, 0.0f));
    Link(*second, *childTransform);

    test::EventLog().clear();
    test::LogCapture log;
    const std::vector<InstanceID> ids =
        WriteAndLoad({holder, first, component, second, child, childTransform}, "two_transforms.assets", LoadKind::kScene);

    GameObject* loaded = Find<GameObject>(ids[0]);
    Transform* kept = Find<Transform>(ids[1]);
    Transform* loadedChild = Find<Transform>(ids[5]);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(loadedChild, nullptr);
    EXPECT_EQ(Find<Transform>(ids[3]), nullptr) << "the merged transform is deleted";
    ASSERT_EQ(loaded->GetComponentCount(), 2);
    EXPECT_EQ(loaded->GetComponentPtrAtIndex(0), kept);
    EXPECT_EQ(loaded->GetComponentPtrAtIndex(1), Find<RecordingComponent>(ids[2]));
    const Vector3f position = kept->GetLocalPosition();
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.z, 3.0f);
    // The child was linked under the transform that is deleted. It has to be moved to the kept one
    // in both directions, child list and parent pointer, or it would be left with a parent that no
    // longer exists.
    ASSERT_EQ(kept->GetChildCount(), 1u);
    EXPECT_EQ(kept->GetChild(0), loadedChild);
    EXPECT_EQ(loadedChild->GetParent(), kept);
    EXPECT_EQ(RepairsLogged(log), (std::vector<Repair>{{kMergedTransforms, ids[0]}}));
    const std::vector<std::string>& events = test::EventLog();
    // Searched for instead of compared as a whole, since this check is about one event only: the
    // remaining component is told that a component was removed.
    EXPECT_NE(std::find(events.begin(), events.end(), "component Message OnDidRemoveComponent ?"), events.end());
}

TEST_F(GameObjectConsistencyTest, PlainTransformGivesWayToAMoreSpecificOneWhichTakesItsPlace)
{
    test::ExpectedLogRecords expected({"GameObject has multiple Transform components! Merged into single one."});
    // parent/holder/grandchild with holder: [plain, component, specific].
    GameObject* parent = m_Builder.MakeGameObject("parent");
    Transform* parentTransform = AddTransform(*parent, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* holder = m_Builder.MakeGameObject("holder");
    Transform* plain = AddTransform(*holder, Vector3f(4.0f, 5.0f, 6.0f));
    RecordingComponent* component = m_Builder.Append<RecordingComponent>(*holder, "component");
    // The specific transform is last in the list and has another pose and no links, so everything
    // it has after loading, its index 0, its pose, its parent and its child, must come from the
    // plain one.
    ConsistencyTestTransform* specific = AddTransform<ConsistencyTestTransform>(*holder, Vector3f(9.0f, 9.0f, 9.0f));
    GameObject* grandchild = m_Builder.MakeGameObject("grandchild");
    Transform* grandchildTransform = AddTransform(*grandchild, Vector3f(0.0f, 0.0f, 0.0f));
    Link(*parentTransform, *plain);
    Link(*plain, *grandchildTransform);

    test::LogCapture log;
    const std::vector<InstanceID> ids =
        WriteAndLoad({parent, parentTransform, holder, plain, component, specific, grandchild, grandchildTransform}, "specific.assets",
                     LoadKind::kScene);

    GameObject* loaded = Find<GameObject>(ids[2]);
    ConsistencyTestTransform* retained = Find<ConsistencyTestTransform>(ids[5]);
    Transform* loadedParent = Find<Transform>(ids[1]);
    Transform* loadedGrandchild = Find<Transform>(ids[7]);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(retained, nullptr);
    ASSERT_NE(loadedParent, nullptr);
    ASSERT_NE(loadedGrandchild, nullptr);
    EXPECT_EQ(Find<Transform>(ids[3]), nullptr);
    ASSERT_EQ(loaded->GetComponentCount(), 2);
    EXPECT_EQ(loaded->GetComponentPtrAtIndex(0), retained);
    EXPECT_EQ(loaded->GetComponentPtrAtIndex(1), Find<RecordingComponent>(ids[4]));
    const Vector3f position = retained->GetLocalPosition();
    // Here the pose is taken over, unlike in the merge of two plain transforms: the surviving
    // transform was not the first, so it moves from (9, 9, 9) to (4, 5, 6), where the object
    // stood.
    EXPECT_EQ(position.x, 4.0f);
    EXPECT_EQ(position.y, 5.0f);
    EXPECT_EQ(position.z, 6.0f);
    EXPECT_EQ(retained->GetParent(), loadedParent);
    // A count of 1 shows that the parent's entry was replaced. Appending the new transform and
    // leaving the old entry would give 2.
    ASSERT_EQ(loadedParent->GetChildCount(), 1u);
    EXPECT_EQ(loadedParent->GetChild(0), retained);
    ASSERT_EQ(retained->GetChildCount(), 1u);
    EXPECT_EQ(retained->GetChild(0), loadedGrandchild);
    EXPECT_EQ(loadedGrandchild->GetParent(), retained);
    // The merged tree has one storage, built after the merge.
    ASSERT_NE(loadedParent->GetHierarchy(), nullptr);
    // The three are the parent, the retained transform and the grandchild; the deleted plain
    // transform must not be counted.
    EXPECT_EQ(loadedParent->GetHierarchyCount(), 3u);
    EXPECT_EQ(retained->GetHierarchy(), loadedParent->GetHierarchy());
    EXPECT_EQ(RepairsLogged(log), (std::vector<Repair>{{kMergedTransforms, ids[2]}}));
}

TEST_F(GameObjectConsistencyTest, ARectTransformTakingAPlainTransformsPoseStartsAtItsPosition)
{
    test::ExpectedLogRecords expected({"GameObject has multiple Transform components! Merged into single one."});
    // holder: [plain, rect]: the RectTransform stays, and its anchored position is the x and y
    // it inherits, so that its layout keeps the transform where it stood.
    GameObject* holder = m_Builder.MakeGameObject("holder");
    Transform* plain = AddTransform(*holder, Vector3f(4.0f, 5.0f, 6.0f));
    RectTransform* rect = AddTransform<RectTransform>(*holder, Vector3f(9.0f, 9.0f, 9.0f));
    test::LogCapture log;
    const std::vector<InstanceID> ids = WriteAndLoad({holder, plain, rect}, "rect.assets", LoadKind::kScene);

    RectTransform* retained = Find<RectTransform>(ids[2]);
    ASSERT_NE(retained, nullptr);
    EXPECT_EQ(Find<Transform>(ids[1]), nullptr);
    EXPECT_EQ(retained->GetAnchoredPosition().x, 4.0f);
    EXPECT_EQ(retained->GetAnchoredPosition().y, 5.0f);
    // The anchored position covers x and y alone, so that the z of 6 was inherited too can be seen
    // only here.
    const Vector3f position = retained->GetLocalPosition();
    EXPECT_EQ(position.x, 4.0f);
    EXPECT_EQ(position.y, 5.0f);
    EXPECT_EQ(position.z, 6.0f);
    EXPECT_EQ(RepairsLogged(log), (std::vector<Repair>{{kMergedTransforms, ids[0]}}));
}

TEST_F(GameObjectConsistencyTest, PrefabWithTwoTransformsKeepsBoth)
{
    test::ExpectedLogRecords expected({"Prefab has multiple Transform components! Removing them automatically would not be safe."});
    GameObject* holder = m_Builder.MakeGameObject("holder");
    Transform* first = AddTransform(*holder, Vector3f(1.0f, 0.0f, 0.0f));
    Transform* second = AddTransform(*holder, Vector3f(2.0f, 0.0f, 0.0f));
    test::LogCapture log;
    const std::vector<InstanceID> ids = WriteAndLoad({holder, first, second}, "prefab_two_transforms.assets", LoadKind::kPrefab);

    GameObject* loaded = Find<GameObject>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    // Confirms that the object was loaded as a prefab, since the persistent state is what
    // separates this case from the scene case, where the second transform would be merged away.
    EXPECT_TRUE(loaded->IsPersistent());
    ASSERT_EQ(loaded->GetComponentCount(), 2);
    EXPECT_EQ(loaded->GetComponentPtrAtIndex(0), Find<Transform>(ids[1]));
    EXPECT_EQ(loaded->GetComponentPtrAtIndex(1), Find<Transform>(ids[2]));
    // One message for the game object is all that happens: the list keeps both entries in their
    // order, and the first transform is not changed into a merged one.
    EXPECT_EQ(RepairsLogged(log), (std::vector<Repair>{{kPrefabTransforms, ids[0]}}));
}

TEST_F(GameObjectConsistencyTest, RepeatedEntriesKeepTheFirstAndLogOncePerRemoval)
{
    test::ExpectedLogRecords expected(
        {"Object GameObject (named 'holder') has multiple entries of the same RecordingComponent component. Removing it!",
         "Object GameObject (named 'holder') has multiple entries of the same DerivedRecordingComponent component. Removing it!"});
    // Repeated entries are removed from prefabs as well as from scene objects, unlike a second
    // transform, which a prefab keeps.
    for (LoadKind kind : {LoadKind::kScene, LoadKind::kPrefab})
    {
        SCOPED_TRACE(test::LoadKindName(kind));
        GameObject* holder = m_Builder.MakeGameObject("holder");
        Transform* transform = AddTransform(*holder, Vector3f(0.0f, 0.0f, 0.0f));
        RecordingComponent* component = m_Builder.Append<RecordingComponent>(*holder, "component");
        test::DerivedRecordingComponent* other = m_Builder.Append<test::DerivedRecordingComponent>(*holder, "other");
        // After these three calls the list is [transform, component, other, component, other,
        // component]. Three entries are surplus, two of component and one of other, which gives
        // the three messages expected below.
        holder->AppendComponentPair(component);
        holder->AppendComponentPair(other);
        holder->AppendComponentPair(component);
        test::LogCapture log;
        // The load kind is part of the file name, so the second pass does not reuse the file of
        // the first.
        const std::vector<InstanceID> ids =
            WriteAndLoad({holder, transform, component, other}, std::string("repeated_") + test::LoadKindName(kind) + ".assets", kind);

        GameObject* loaded = Find<GameObject>(ids[0]);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetComponentCount(), 3);
        EXPECT_EQ(loaded->GetComponentPtrAtIndex(0), Find<Transform>(ids[1]));
        EXPECT_EQ(loaded->GetComponentPtrAtIndex(1), Find<RecordingComponent>(ids[2]));
        EXPECT_EQ(loaded->GetComponentPtrAtIndex(2), Find<test::DerivedRecordingComponent>(ids[3]));
        // By the entry kept first, then by the one removed.
        EXPECT_EQ(RepairsLogged(log), (std::vector<Repair>{{kDuplicate, ids[0]}, {kDuplicate, ids[0]}, {kDerivedDuplicate, ids[0]}}));
    }
}

TEST_F(GameObjectConsistencyTest, RepairsRunInTheirOrder)
{
    test::ExpectedLogRecords expected(
        {"The serialized file \"",
         "Object GameObject (named 'holder') has multiple entries of the same RecordingComponent component. Removing it!",
         "Component could not be loaded when loading game object. Cleaning up!",
         "Transform component could not be found on game object. Adding one!"});
    // holder: [component, component, lost (in a file that does not exist)], no transform.
    GameObject* holder = m_Builder.MakeGameObject("holder");
    RecordingComponent* component = m_Builder.Append<RecordingComponent>(*holder, "component");
    RecordingComponent* lost = m_Builder.Append<RecordingComponent>(*holder, "lost");
    // Inserted at index 1 through the container, because appending would put the repeated entry
    // behind the lost one.
    holder->GetComponentContainerInternal().insert(holder->GetComponentContainerInternal().begin() + 1,
                                                   ComponentPair::FromComponent(component));
    AssetFileWriter writer;
    // The lost component is not among the written objects. Mapping it to a file that is never
    // written gives the holder's list a reference that can be stored but not loaded.
    writer.MapExternalReference(lost->GetInstanceID(), m_Folder.Join("missing.assets").c_str(), 5);
    test::LogCapture log;
    const std::vector<InstanceID> ids = WriteAndLoad({holder, component}, "ordered.assets", LoadKind::kScene, &writer);

    GameObject* loaded = Find<GameObject>(ids[0]);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetComponentCount(), 2);
    EXPECT_TRUE(loaded->GetComponentPtrAtIndex(0)->IsDerivedFrom(Transform::GetStaticTypeRecord()));
    EXPECT_EQ(loaded->GetComponentPtrAtIndex(1), Find<RecordingComponent>(ids[1]));
    // Each repair works on the list that the previous one leaves: [component, component, lost]
    // loses the repeat, then the unloadable entry, and [component] finally gets a transform in
    // front. Another order of the repairs would change this sequence of messages.
    EXPECT_EQ(RepairsLogged(log), (std::vector<Repair>{{kDuplicate, ids[0]}, {kUnloadable, ids[0]}, {kMissingTransform, ids[0]}}));
}

TEST_F(GameObjectConsistencyTest, BackLinksAreFixedOrForeignComponentsMoveToTheirOwner)
{
    test::ExpectedLogRecords expected({"Component (RecordingComponent) has a broken GameObject reference. Fixing!",
                                       "Failed to load component (RecordingComponent)! Removing it!",
                                       "CheckConsistency: GameObject does not reference component RecordingComponent. Fixing."});
    // first: [transform, unlinked, foreign]; second: [its transform]; foreign names second.
    GameObject* first = m_Builder.MakeGameObject("first");
    Transform* firstTransform = AddTransform(*first, Vector3f(0.0f, 0.0f, 0.0f));
    RecordingComponent* unlinked = m_Builder.Append<RecordingComponent>(*first, "unlinked");
    RecordingComponent* foreign = m_Builder.Append<RecordingComponent>(*first, "foreign");
    GameObject* second = m_Builder.MakeGameObject("second");
    Transform* secondTransform = AddTransform(*second, Vector3f(0.0f, 0.0f, 0.0f));
    // Two kinds of wrong back link are set up. A component that names no game object can be
    // claimed by the list it is in, while one that names another game object belongs there and has
    // to leave this list.
    unlinked->SetGameObjectInternal(nullptr);
    foreign->SetGameObjectInternal(second);
    test::LogCapture log;
    const std::vector<InstanceID> ids =
        WriteAndLoad({first, firstTransform, unlinked, foreign, second, secondTransform}, "links.assets", LoadKind::kScene);

    GameObject* loadedFirst = Find<GameObject>(ids[0]);
    GameObject* loadedSecond = Find<GameObject>(ids[4]);
    RecordingComponent* loadedUnlinked = Find<RecordingComponent>(ids[2]);
    RecordingComponent* loadedForeign = Find<RecordingComponent>(ids[3]);
    ASSERT_NE(loadedFirst, nullptr);
    ASSERT_NE(loadedSecond, nullptr);
    ASSERT_NE(loadedUnlinked, nullptr);
    ASSERT_NE(loadedForeign, nullptr);
    ASSERT_EQ(loadedFirst->GetComponentCount(), 2);
    EXPECT_EQ(loadedFirst->GetComponentPtrAtIndex(1), loadedUnlinked);
    EXPECT_EQ(loadedUnlinked->GetGameObjectPtr(), loadedFirst);
    // The foreign component's own repair appends it to the game object it names.
    ASSERT_EQ(loadedSecond->GetComponentCount(), 2);
    EXPECT_EQ(loadedSecond->GetComponentPtrAtIndex(0), Find<Transform>(ids[5]));
    // The foreign component ends up behind the transform that the second game object already had,
    // and its back link stays as it was written; it is the lists that change.
    EXPECT_EQ(loadedSecond->GetComponentPtrAtIndex(1), loadedForeign);
    EXPECT_EQ(loadedForeign->GetGameObjectPtr(), loadedSecond);
    // The first two messages carry the ID of the first game object, whose list was repaired. The
    // third carries that of the second, which had lacked the entry.
    EXPECT_EQ(RepairsLogged(log), (std::vector<Repair>{{kBrokenLink, ids[0]}, {kForeign, ids[0]}, {kNotReferenced, ids[4]}}));
}

TEST_F(GameObjectConsistencyTest, MergeOfBuiltTreesLeavesOneStorageForTheMergedTree)
{
    // holder: [kept (child a), extra (child b, at 3 on x)]; both trees have their storage.
    GameObject* holder = m_Builder.MakeNode("holder");
    GameObject* a = m_Builder.MakeNode("a", holder);
    Transform* kept = holder->QueryTransform();
    Transform* extra = AddTransform(*holder, Vector3f(3.0f, 0.0f, 0.0f));
    GameObject* b = m_Builder.MakeGameObject("b");
    Transform* bTransform = AddTransform(*b, Vector3f(0.0f, 2.0f, 0.0f));
    Link(*extra, *bTransform);
    // Each root is rebuilt on its own, so two storages exist before the merge: one for kept and a,
    // one for extra and b. This is the case that loading does not give, where storage is built
    // after the merge.
    kept->RebuildTransformHierarchy();
    extra->RebuildTransformHierarchy();
    ASSERT_NE(kept->GetHierarchy(), nullptr);
    ASSERT_NE(extra->GetHierarchy(), nullptr);

    test::LogCapture log;
    // The result tells what was found and not what is left: it is false although the call has
    // already merged the two into one.
    EXPECT_FALSE(holder->EnsureUniqueTransform()) << "two were found";
    ASSERT_EQ(holder->GetComponentCount(), 1);
    EXPECT_EQ(holder->GetComponentPtrAtIndex(0), kept);
    ASSERT_EQ(kept->GetChildCount(), 2u);
    // The children of the kept transform stay in front and those of the merged one follow, so a
    // remains at index 0 and b arrives at index 1.
    EXPECT_EQ(kept->GetChild(0), a->QueryTransform());
    EXPECT_EQ(kept->GetChild(1), bTransform);
    EXPECT_EQ(bTransform->GetParent(), kept);
    ASSERT_NE(kept->GetHierarchy(), nullptr);
    // Kept, a and b make three. The comparisons that follow check that b and a share the storage
    // of kept, so no part of the merged tree still uses a separate one.
    EXPECT_EQ(kept->GetHierarchyCount(), 3u);
    EXPECT_EQ(bTransform->GetHierarchy(), kept->GetHierarchy());
    EXPECT_EQ(a->QueryTransform()->GetHierarchy(), kept->GetHierarchy());
    // Without the pose of the merged transform, b now sits below the origin.
    const Vector3f position = bTransform->GetPosition();
    // With its old parent at x = 3, b stood at (3, 2, 0). Its local position (0, 2, 0) is
    // unchanged, and under the kept transform at the origin that is also its world position.
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 2.0f);
    EXPECT_TRUE(RepairsLogged(log).empty()) << "the repair's caller logs";
    kept->DetachAllFromHierarchy();
}

TEST_F(GameObjectConsistencyTest, KeptTransformTakesTheSceneAndTheParentEntryOfTheMergedOne)
{
    Scene* sourceScene = Scene::Create(-2);
    Scene* keptScene = Scene::Create(-2);
    ASSERT_NE(sourceScene, nullptr);
    ASSERT_NE(keptScene, nullptr);

    // A root of another scene: the kept root moves to the merged one's scene.
    GameObject* holder = m_Builder.MakeNode("holder");
    Transform* kept = holder->QueryTransform();
    Transform* extra = AddTransform(*holder, Vector3f(0.0f, 0.0f, 0.0f));
    // Two transforms of one game object are made roots of different scenes, so the result shows
    // whose scene wins.
    keptScene->AddRootTransform(*kept);
    sourceScene->AddRootTransform(*extra);
    EXPECT_FALSE(holder->EnsureUniqueTransform());
    EXPECT_EQ(kept->GetScene(), sourceScene);
    // The merged transform has left the list and the kept one has entered it, so the count is 1
    // and not 2; the scene that the kept transform came from is empty.
    EXPECT_EQ(sourceScene->GetRootCount(), 1u);
    EXPECT_EQ(keptScene->GetRootCount(), 0u);

    // A child: the kept root leaves its root list and takes the merged one's entry in place.
    GameObject* parent = m_Builder.MakeNode("parent");
    GameObject* before = m_Builder.MakeNode("before", parent);
    GameObject* other = m_Builder.MakeNode("other");
    Transform* otherKept = other->QueryTransform();
    Transform* otherExtra = AddTransform(*other, Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* after = m_Builder.MakeNode("after", parent);
    Transform* parentTransform = parent->QueryTransform();
    // otherExtra goes between before and after in the parent's children.
    otherExtra->SetParentInternal(parentTransform);
    // The parent's children are [before, after] at this point, so inserting at index 1 gives
    // [before, otherExtra, after]. A middle position shows whether the entry is replaced in place
    // or appended at the end.
    parentTransform->GetChildrenInternal().insert(parentTransform->GetChildrenInternal().begin() + 1, otherExtra);
    keptScene->AddRootTransform(*otherKept);
    EXPECT_FALSE(other->EnsureUniqueTransform());
    EXPECT_EQ(otherKept->GetParent(), parentTransform);
    ASSERT_EQ(parentTransform->GetChildCount(), 3u);
    EXPECT_EQ(parentTransform->GetChild(0), before->QueryTransform());
    // The kept transform is found at index 1, where the merged one was, and the siblings on both
    // sides have not moved.
    EXPECT_EQ(parentTransform->GetChild(1), otherKept);
    EXPECT_EQ(parentTransform->GetChild(2), after->QueryTransform());
    // A transform with a parent must not remain in a scene's root list, so taking over the parent
    // entry includes leaving the old list.
    EXPECT_FALSE(otherKept->GetSceneRootNode().IsInList());
    EXPECT_EQ(keptScene->GetRootCount(), 0u);

    // The scenes were created by this test and are released by it, after the last checks that read
    // their root counts.
    sourceScene->Release();
    keptScene->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
